// Geometry as a graph item: the sockets, output types and exposure of all 37
// Types under every socket switch, the names, the seed shared through E7, a
// Type change dropping wires, and the rollout on the headless window layer
// (subops-geometry-rollout.png in the build folder).
#include <set>

#include "host/params/IParamMap2.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "suboperators/values/PFSubopParameter.h"
#include "tests/suboperators/scene/GeometryTestSupport.h"
#include "tests/support/TestFolder.h"

using namespace SubOperators;
using namespace GeometryTest;

namespace {

using GeometryItem = GeometryFixture;
using GeometrySeed = GeometryFixture;
using GeometryRollout = GeometryFixture;

const CVNRawDataType U = CVNRawDataType::Undef;

// Which Types may use each socket, from the socket table.
const std::set<int> kP4Types = {6, 7, 14, 16, 18, 19, 20, 21, 22, 23, 24, 25, 26};
// Here I3 carries a compound index and the socket exists whether or not its switch is on; no Type
// is in both this set and kI3Types.
const std::set<int> kVertexTypes = {29, 30, 31, 32, 33, 34, 35};
const std::set<int> kI3Types = {2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 15, 17, 27, 28, 36};
// V4 shares socket 3 with P4, and no Type appears in both sets, so the order in which the test
// below asks for them does not decide a real case.
const std::set<int> kV4Types = {0, 1, 2, 3, 4, 5, 8, 15, 17, 36};
const std::set<int> kV5Types = {5, 16, 17, 20};
const std::set<int> kR6Types = {16, 17};
const std::set<int> kE7Types = {27, 28};

}  // namespace

// Builds the expected socket row from the sets above and compares it for all 37 * 64 = 2368
// settings.
TEST_F(GeometryItem, SocketsOfEveryTypeUnderEverySwitch) {
    const ParamID switches[6] = {kGeomUseT2, kGeomUseI3, kGeomUseV4, kGeomUseV5, kGeomUseR6, kGeomUseE7};
    HoldSuspendGuard guard;
    for (int type = 0; type < 37; ++type) {
        for (int bits = 0; bits < 64; ++bits) {
            IParamBlock2* block = item->GetParamBlock(0);
            block->SetValue(kGeomType, 0, type);
            // Bit s drives switches[s], so the array's order must match the masks on the next
            // line. For bits = 37 (1 + 4 + 32) T2, V4 and E7 are on.
            for (int s = 0; s < 6; ++s) block->SetValue(switches[s], 0, (bits >> s) & 1);
            const bool t2 = bits & 1, i3 = bits & 2, v4 = bits & 4, v5 = bits & 8, r6 = bits & 16, e7 = bits & 32;
            CVNRawDataType want[7] = {CVNRawDataType::Object, U, U, U, U, U, U};
            // Type 5 offers no time socket even with the switch on.
            if (t2 && type != 5) want[1] = CVNRawDataType::Time;
            if (kVertexTypes.count(type) || (i3 && kI3Types.count(type))) want[2] = CVNRawDataType::Int;
            if (kP4Types.count(type))
                want[3] = CVNRawDataType::Pair;
            else if (v4 && kV4Types.count(type))
                want[3] = CVNRawDataType::Vector;
            if (v5 && kV5Types.count(type)) want[4] = CVNRawDataType::Vector;
            if (r6 && kR6Types.count(type)) want[5] = CVNRawDataType::Real;
            if (e7 && kE7Types.count(type)) want[6] = CVNRawDataType::EqualSeed;
            int inputs = 1;
            // The count runs to the last socket in use, and unused ones before it stay as Undef
            // gaps. Type 27 with only E7 on has 7 inputs, of which 1 to 5 are Undef.
            for (int i = 6; i >= 1; --i)
                if (want[i] != U) {
                    inputs = i + 1;
                    break;
                }
            ASSERT_EQ(item->NumInputs(), inputs) << "type " << type << " switches " << bits;
            // Asks up to index 7, one past the highest socket, so an index beyond the inputs must
            // answer Undef as well.
            for (int i = 0; i < 8; ++i)
                ASSERT_EQ(item->GetInputType(i), i < inputs ? want[i] : U)
                    << "type " << type << " switches " << bits << " socket " << i;
        }
    }
    // The Part's edge cases, read off the same answers.
    {
        IParamBlock2* block = item->GetParamBlock(0);
        for (int s = 0; s < 6; ++s) block->SetValue(switches[s], 0, 0);
        block->SetValue(kGeomType, 0, 31);
        EXPECT_EQ(item->NumInputs(), 3);  // vertex Types always have I3
        block->SetValue(kGeomType, 0, 24);
        block->SetValue(kGeomUseV4, 0, 1);
        EXPECT_EQ(item->GetInputType(3), CVNRawDataType::Pair);  // V4 does nothing where P4 is
        block->SetValue(kGeomType, 0, 27);
        block->SetValue(kGeomUseE7, 0, 1);
        EXPECT_EQ(item->NumInputs(), 7);
        EXPECT_EQ(item->GetInputType(1), U);
        EXPECT_EQ(item->GetInputType(5), U);
    }
    EXPECT_EQ(item->MaxInputs(), 7);
}

TEST_F(GeometryItem, OutputTypesNamesAndExposure) {
    using T = CVNRawDataType;
    // Indexed by Type number; the position in the list is the only link, so an entry inserted in
    // the middle shifts the ones after it.
    const T outputs[37] = {T::Int,    T::Int,    T::Pair,   T::Real,   T::Int,    T::Complex, T::Real,   T::Bool,
                           T::Bool,   T::Int,    T::Int,    T::Vector, T::Real,   T::Real,    T::Vector, T::Vector,
                           T::Vector, T::Vector, T::Vector, T::Vector, T::Vector, T::Int,     T::Vector, T::Vector,
                           T::Vector, T::Real,   T::Vector, T::Pair,   T::Pair,   T::Vector,  T::Vector, T::Vector,
                           T::Vector, T::Vector, T::Bool,   T::Vector, T::Pair};
    for (int type = 0; type < 37; ++type) {
        Set(kGeomType, type);
        EXPECT_EQ(item->GetOutputType(), outputs[type]) << type;
    }
    CStr name;
    // Starts as true so that the check for false proves the call wrote it.
    bool extra = true;
    Set(kGeomType, 36);
    EXPECT_TRUE(item->GetDynamicName(name, extra));
    EXPECT_FALSE(extra);
    EXPECT_STREQ(name.data(), "Closest Point By Normal");
    Set(kGeomType, 3);
    item->GetDynamicName(name, extra);
    EXPECT_STREQ(name.data(), "Closest Point Distance");
    EXPECT_STREQ(item->GetDefaultName(), "Geometry ");
    EXPECT_TRUE(item->SupportRand());

    // Exposure: (Type, sub-material, R6, E7) -> the exposed parameter ids in order.
    struct Row {
        int type;
        bool subMaterial, r6, e7;
        std::vector<ParamID> ids;
    };
    // The ids come in a fixed order, sub-material index before gradient delta. A socket that
    // supplies a value takes its parameter away (R6 the gradient delta, E7 the seed), and a switch
    // the Type does not use exposes nothing, as in the rows for 20 and 2.
    const Row rows[] = {
        {14, false, false, false, {}},
        {18, true, false, false, {kGeomSubMaterialIndex}},
        {16, false, false, false, {kGeomGradientDelta}},
        {16, true, true, false, {kGeomSubMaterialIndex}},
        {17, true, false, false, {kGeomSubMaterialIndex, kGeomGradientDelta}},
        {17, false, true, false, {}},
        {19, false, false, false, {kGeomMapChannel}},
        {20, true, false, false, {kGeomMapChannel}},
        {27, false, false, false, {kGeomRandomSeed}},
        {28, false, false, true, {}},
        {2, true, false, false, {}},
    };
    for (const Row& r : rows) {
        Set(kGeomType, r.type);
        Set(kGeomUseSubMaterial, r.subMaterial);
        Set(kGeomUseR6, r.r6);
        Set(kGeomUseE7, r.e7);
        ASSERT_EQ(item->NumExposedParams(), int(r.ids.size())) << r.type;
        for (size_t i = 0; i < r.ids.size(); ++i) {
            // Block 7 is not the expected 0, so a call that leaves it untouched is noticed.
            BlockID block = 7;
            ParamID id = 99;
            EXPECT_NE(item->GetExposedParam(int(i), block, id), nullptr);
            EXPECT_EQ(block, 0);
            EXPECT_EQ(id, r.ids[i]) << r.type << " " << i;
        }
        BlockID block = 0;
        ParamID id = 0;
        // One past the last exposed parameter gives null, which also covers the rows with none.
        EXPECT_EQ(item->GetExposedParam(int(r.ids.size()), block, id), nullptr);
    }
    // A Type outside the list: Undef, no name change.
    Set(kGeomType, 37);
    EXPECT_EQ(item->GetOutputType(), CVNRawDataType::Undef);
    // Filled beforehand, because the call reports success yet has to leave the name alone.
    name = "kept";
    EXPECT_TRUE(item->GetDynamicName(name, extra));
    EXPECT_STREQ(name.data(), "kept");
}

TEST_F(GeometryItem, ATypeChangeInsideAnEditDropsWiresThatNoLongerFit) {
    Set(kGeomType, kGeomClosestPointBySurface);
    Set(kGeomUseI3, 1);
    Feed(2, CVNRawDataType::Int, [] { return IntChannel({0}); });
    ASSERT_NE(item->GetInputNode(2), nullptr);
    // Outside an edit the wire stays even where the socket is gone.
    Set(kGeomType, kGeomClosestObjectBySurface);
    EXPECT_NE(item->GetInputNode(2), nullptr);
    // Back to a Type that uses I3, so the wire fits again when the edit begins.
    Set(kGeomType, kGeomClosestVertex);
    // Dropping the wire has to be recorded between Begin and Accept together with the Type, so
    // that one Undo brings both back.
    theHold.Begin();
    item->GetParamBlock(0)->SetValue(kGeomType, 0, kGeomFaceArea);  // I3 no longer in use
    theHold.Accept("Type");
    EXPECT_EQ(item->GetInputNode(2), nullptr);
    theHold.Undo();
    EXPECT_EQ(item->GetParamBlock(0)->GetInt(kGeomType, 0), kGeomClosestVertex);
    EXPECT_NE(item->GetInputNode(2), nullptr);
}

TEST_F(GeometrySeed, NewItemsDrawSeedsAndE7SharesTheController) {
    auto* other = owned(new PFSubopGeometry);
    EXPECT_GE(item->GetRand(), 1);
    EXPECT_NE(item->GetRand(), other->GetRand());

    auto* parameter = owned(new PFSubopParameter);
    {
        HoldSuspendGuard guard;
        Set(kGeomType, kGeomRandomSurfacePoint);
        // Socket 6 exists for this Type only while E7 is on, so both settings come before
        // SetInputNode.
        Set(kGeomUseE7, 1);
        parameter->GetParamBlock(0)->SetValue(kParamRandomSeed, 0, 4242);
        item->SetInputNode(6, parameter);
    }
    IParamBlock2* own = item->GetParamBlock(0);
    IParamBlock2* upstream = parameter->GetParamBlock(0);
    // Wiring replaces the item's own seed controller with the upstream one. Sharing the controller
    // and not copying its value is what lets the later change to 777 be read here with no further
    // call.
    ASSERT_NE(own->GetController(kGeomRandomSeed), nullptr);
    EXPECT_EQ(own->GetController(kGeomRandomSeed), upstream->GetController(kParamRandomSeed));
    EXPECT_EQ(item->GetRand(), 4242);
    {
        HoldSuspendGuard guard;
        upstream->SetValue(kParamRandomSeed, 0, 777);
    }
    EXPECT_EQ(item->GetRand(), 777);
    {
        HoldSuspendGuard guard;
        item->SetInputNode(6, nullptr);
    }
    // Unplugging leaves the item with a controller of its own that starts from the last shared
    // value: it still reads 777 after the upstream seed becomes 31.
    ASSERT_NE(own->GetController(kGeomRandomSeed), nullptr);
    EXPECT_NE(own->GetController(kGeomRandomSeed), upstream->GetController(kParamRandomSeed));
    {
        HoldSuspendGuard guard;
        upstream->SetValue(kParamRandomSeed, 0, 31);
    }
    EXPECT_EQ(item->GetRand(), 777);

    // A clone keeps the settings and the seed.
    Set(kGeomType, kGeomObjectVolume);
    RemapDir* remap = NewRemapDir();
    auto* copy = owned(static_cast<PFSubopGeometry*>(item->Clone(*remap)));
    remap->DeleteThis();
    EXPECT_EQ(copy->GetParamBlock(0)->GetInt(kGeomType, 0), kGeomObjectVolume);
    EXPECT_EQ(copy->GetRand(), 777);
}

namespace {
// A missing control records a failure and returns false, so an EXPECT_FALSE on a wrong id does not
// pass unnoticed.
bool ControlEnabled(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    EXPECT_NE(control, nullptr) << id;
    return control && IsWindowEnabled(control);
}
// Reads the control's own style bit. IsWindowVisible would also require every parent to be shown,
// and the dialog is shown only at the end of the test.
bool ControlVisible(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    EXPECT_NE(control, nullptr) << id;
    return control && (GetWindowLong(control, GWL_STYLE) & WS_VISIBLE) != 0;
}
// Holds up to 255 characters; longer text would be cut.
std::string ControlText(HWND dialog, int id) {
    char text[256] = {};
    GetWindowText(GetDlgItem(dialog, id), text, sizeof text);
    return text;
}
}  // namespace

TEST_F(GeometryRollout, TypesEnableAndNameTheirControls) {
    // The parameter map and its dialog belong to the stretch between BeginEditParams and
    // EndEditParams, so neither may be used past the end call.
    item->BeginEditParams(static_cast<IObjParam*>(GetCOREInterface()), 0, nullptr);
    IParamMap2* map = item->GetParamBlock(0)->GetMap(0);
    ASSERT_NE(map, nullptr);
    HWND dialog = map->GetHWnd();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(ControlText(dialog, 1417), "Integer");
    EXPECT_EQ(ControlText(dialog, 1135),
              "Index of the object closest to a particle by the particle / object's-closest-point distance.");

    // The combo lists the Types alphabetically: "Closest Point By Normal" third.
    HWND combo = GetDlgItem(dialog, 1418);
    ASSERT_NE(combo, nullptr);
    char entry[128] = {};
    // The combo index is a row of the sorted list, not a Type number: row 2 is Type 36.
    SendMessage(combo, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(entry));
    EXPECT_STREQ(entry, "Closest Point By Normal");
    SendMessage(combo, CB_GETLBTEXT, 3, reinterpret_cast<LPARAM>(entry));
    EXPECT_STREQ(entry, "Closest Point By Surface");
    EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 37);
    SendMessage(combo, CB_SETCURSEL, 2, 0);
    // CB_SETCURSEL sends no notification of its own, so the selection change is announced by hand,
    // as a user's pick would do.
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(1418, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    EXPECT_EQ(item->GetParamBlock(0)->GetInt(kGeomType, 0), kGeomClosestPointByNormal);
    EXPECT_EQ(ControlText(dialog, 1417), "Pair");

    // The flags tell which controls a Type offers, not which are switched on. The V5 label is
    // checked for every row, also where the control is disabled, and shows the particle speed text
    // there.
    struct Row {
        int type;
        const char* output;
        bool subMaterial, gradient, mapping, safeMode, t2, i3, p4, v4, v5, r6, seed;
        const char* v5Text;
    };
    const Row rows[] = {
        {0, "Integer", false, false, false, true, true, false, false, true, false, false, false, "V5 As Particle Speed"},
        {5, "Complex", false, false, false, false, false, true, false, true, true, false, false, "V5 As Particle Speed"},
        {6, "Real", false, false, false, false, true, false, true, false, false, false, false, "V5 As Particle Speed"},
        {8, "Boolean", false, false, false, false, true, true, false, true, false, false, false, "V5 As Particle Speed"},
        {14, "Vector", true, false, false, false, true, false, true, false, false, false, false, "V5 As Particle Speed"},
        {16, "Vector", true, true, false, false, true, false, true, false, true, true, false, "V5 As RGB Mask"},
        {20, "Vector", false, false, true, false, true, false, true, false, true, false, false, "V5 As UVW Mask"},
        {27, "Pair", false, false, false, false, true, true, false, false, false, false, true, "V5 As Particle Speed"},
        {36, "Pair", false, false, false, true, true, true, false, true, false, false, false, "V5 As Particle Speed"},
    };
    for (const Row& r : rows) {
        // Set on the item and not through the combo, so the checks also show that the open dialog
        // follows changes made outside its own controls.
        Set(kGeomType, r.type);
        EXPECT_EQ(ControlText(dialog, 1417), r.output) << r.type;
        EXPECT_EQ(ControlEnabled(dialog, 1353), r.subMaterial) << r.type;
        EXPECT_EQ(ControlEnabled(dialog, 1132), r.gradient) << r.type;
        // Both gradient controls go together here because R6 is off; further down R6 separates
        // them.
        EXPECT_EQ(ControlEnabled(dialog, 1105), r.gradient) << r.type;
        EXPECT_EQ(ControlEnabled(dialog, 1103), r.mapping) << r.type;
        EXPECT_EQ(ControlEnabled(dialog, 1271), r.safeMode) << r.type;
        EXPECT_EQ(ControlEnabled(dialog, 1455), r.t2) << r.type;
        EXPECT_EQ(ControlEnabled(dialog, 1273), r.i3) << r.type;
        EXPECT_EQ(ControlEnabled(dialog, 1464), r.p4) << r.type;
        EXPECT_EQ(ControlEnabled(dialog, 1275), r.v4) << r.type;
        EXPECT_EQ(ControlEnabled(dialog, 1280), r.v5) << r.type;
        EXPECT_EQ(ControlText(dialog, 1280), r.v5Text) << r.type;
        EXPECT_EQ(ControlEnabled(dialog, 1281), r.r6) << r.type;
        EXPECT_EQ(ControlEnabled(dialog, 1042), r.seed) << r.type;
        EXPECT_EQ(ControlEnabled(dialog, 1505), r.seed) << r.type;
        EXPECT_FALSE(ControlEnabled(dialog, 1463));
        // 1273 and 1269 take turns at showing I3: the switch for these Types, the greyed
        // compound-index box for the vertex Types.
        EXPECT_TRUE(ControlVisible(dialog, 1273)) << r.type;
        EXPECT_FALSE(ControlVisible(dialog, 1269)) << r.type;
    }
    // The vertex Types show the greyed compound-index box over I3.
    Set(kGeomType, 33);
    EXPECT_FALSE(ControlVisible(dialog, 1273));
    EXPECT_TRUE(ControlVisible(dialog, 1269));
    EXPECT_TRUE(ControlVisible(dialog, 1140));
    EXPECT_FALSE(ControlEnabled(dialog, 1269));
    EXPECT_EQ(ControlText(dialog, 1269), "I3 As Compound Index");
    // Sub-material index follows its box; R6 takes over the gradient delta;
    // static objects have no subframe placement; animated surfaces have subframe geometry.
    Set(kGeomType, 17);
    // Type 17 alone does not enable the index; it takes kGeomUseSubMaterial as well.
    EXPECT_FALSE(ControlEnabled(dialog, 1101));
    Set(kGeomUseSubMaterial, 1);
    EXPECT_TRUE(ControlEnabled(dialog, 1101));
    Set(kGeomUseR6, 1);
    EXPECT_FALSE(ControlEnabled(dialog, 1105));
    EXPECT_TRUE(ControlEnabled(dialog, 1132));
    EXPECT_TRUE(ControlEnabled(dialog, 1266));
    EXPECT_FALSE(ControlEnabled(dialog, 1267));
    Set(kGeomStatic, 1);
    Set(kGeomAnimatedSurface, 1);
    EXPECT_FALSE(ControlEnabled(dialog, 1266));
    EXPECT_TRUE(ControlEnabled(dialog, 1267));

    // The seed: New draws one in one undo step; E7 takes the seed out of the rollout.
    Set(kGeomType, 28);
    Set(kGeomRandomSeed, 5);
    EXPECT_FALSE(ControlVisible(dialog, 1041));
    // Counted after the settings above, so the difference is the button's step alone.
    const int undoSteps = theHold.NumUndoSteps();
    // A word parameter holding only the id has notification code 0, which is BN_CLICKED.
    SendMessage(dialog, WM_COMMAND, 1042, 0);
    EXPECT_NE(item->GetRand(), 5);
    EXPECT_EQ(theHold.NumUndoSteps(), undoSteps + 1);
    Set(kGeomUseE7, 1);
    // E7 disables the value and the New button but leaves 1505 itself enabled, or the socket could
    // not be switched off again from the rollout.
    EXPECT_FALSE(ControlEnabled(dialog, 1040));
    EXPECT_FALSE(ControlEnabled(dialog, 1042));
    EXPECT_TRUE(ControlEnabled(dialog, 1505));
    ICustButton* e7 = GetICustButton(GetDlgItem(dialog, 1505));
    ASSERT_NE(e7, nullptr);
    EXPECT_EQ(e7->GetHighlightColor(), CVNRawDataType::EqualSeed.FillColor());
    // Each GetICustButton has to be matched by a release.
    ReleaseICustButton(e7);

    // The windows above the dialog are shown too, since a child of a hidden parent would not be
    // visible. This comes after the ControlVisible checks.
    for (HWND w = dialog; w; w = GetParent(w)) ShowWindow(w, SW_SHOW);
    EXPECT_TRUE(ui::WriteWindowPng(dialog, TestFolder::InProcess("subops-geometry-rollout.png")));
    item->EndEditParams(static_cast<IObjParam*>(GetCOREInterface()), 0, nullptr);
}
