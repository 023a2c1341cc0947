// The Particles class: sockets and their types, output types, exposure,
// validity by missing links, the three links to Output New items (pick,
// type change under a hold, deletion, external links, the data operator's
// link calls), the falloff kernel, the clone, and the rollout's layout
// steps with a picture (subops-particles-rollout.png in the build folder).
#include <string>

#include "core/CVNMessages.h"
#include "host/object/Hold.h"
#include "host/params/IParamMap2.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Modal.h"
#include "host/ui/Window.h"
#include "host/object/RemapDir.h"
#include "tests/suboperators/particles/NeighboursTestSupport.h"
#include "tests/support/TestFolder.h"

using namespace NeighboursTest;

namespace {

using NeighboursClass = NeighboursFixture;

constexpr CVNRawDataType U = CVNRawDataType::Undef, R = CVNRawDataType::Real, V = CVNRawDataType::Vector,
                         O = CVNRawDataType::Object, I = CVNRawDataType::Int;

bool Enabled(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    EXPECT_NE(control, nullptr) << id;
    return control && IsWindowEnabled(control);
}
bool Visible(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    EXPECT_NE(control, nullptr) << id;
    return control && (GetWindowLong(control, GWL_STYLE) & WS_VISIBLE) != 0;
}
std::string TextOf(HWND dialog, int id) {
    char text[256] = {};
    GetWindowText(GetDlgItem(dialog, id), text, sizeof text);
    return text;
}

}  // namespace

TEST_F(NeighboursClass, SocketsFollowTheSwitches) {
    struct Row {
        int type, proxy, r2, core, r3, r4, v5, v6;
        int inputs;
        CVNRawDataType types[6];
    };
    const Row rows[] = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0, {U, U, U, U, U, U}},
        {0, 1, 0, 0, 0, 0, 0, 0, 1, {O, U, U, U, U, U}},
        {0, 0, 1, 0, 0, 0, 0, 0, 2, {U, R, U, U, U, U}},
        // Use_R3 without Use_Core_Radius counts the socket, typed Undef.
        {3, 0, 0, 0, 1, 0, 0, 0, 3, {U, U, U, U, U, U}},
        {3, 0, 0, 1, 1, 0, 0, 0, 3, {U, U, R, U, U, U}},
        {0, 0, 0, 1, 1, 0, 0, 0, 0, {U, U, U, U, U, U}},
        {4, 0, 1, 0, 0, 1, 0, 0, 4, {U, R, U, R, U, U}},
        {6, 1, 0, 0, 0, 0, 1, 0, 5, {O, U, U, U, V, U}},
        {5, 0, 0, 0, 0, 1, 1, 0, 0, {U, U, U, U, U, U}},
        {5, 0, 0, 0, 0, 0, 0, 1, 6, {U, U, U, U, U, V}},
        {8, 1, 1, 1, 1, 1, 1, 1, 1, {O, U, U, U, U, U}},
        {2, 0, 0, 0, 0, 0, 0, 1, 6, {U, U, U, U, U, V}},
    };
    auto* item = New();
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "type " << r.type << " inputs " << r.inputs);
        Set(item, kParticlesType, r.type);
        Set(item, kParticlesUseProxyParticles, r.proxy);
        Set(item, kParticlesUseR2, r.r2);
        Set(item, kParticlesUseCoreRadius, r.core);
        Set(item, kParticlesUseR3, r.r3);
        Set(item, kParticlesUseR4, r.r4);
        Set(item, kParticlesFOVDirectionType, r.v5);
        Set(item, kParticlesUseV6, r.v6);
        EXPECT_EQ(item->NumInputs(), r.inputs);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(item->GetInputType(i), r.types[i]) << "socket " << i;
    }
    // Socket 3 counted but Undef needs no wire.
    Set(item, kParticlesType, 3);
    Set(item, kParticlesUseProxyParticles, 0);
    Set(item, kParticlesUseV6, 0);
    Set(item, kParticlesFOVDirectionType, 0);
    Set(item, kParticlesUseR4, 0);
    Set(item, kParticlesUseR2, 0);
    Set(item, kParticlesUseR3, 1);
    Set(item, kParticlesUseCoreRadius, 0);
    EXPECT_TRUE(item->IsValid());
    Set(item, kParticlesUseCoreRadius, 1);
    EXPECT_FALSE(item->IsValid());
    EXPECT_EQ(item->MaxInputs(), 6);
}

TEST_F(NeighboursClass, OutputTypesNamesAndExposure) {
    auto* item = New();
    EXPECT_STREQ(item->GetDefaultName(), "Particles ");
    struct Row {
        int type;
        CVNRawDataType output;
        const char* name;
        std::vector<ParamID> exposed;
    };
    const std::vector<Row> rows = {
        {0, R, "Closest Particle Distance", {kParticlesOuterRadius, kParticlesFieldOfVision}},
        {1, I, "Closest Particle Index", {kParticlesOuterRadius, kParticlesFieldOfVision}},
        {2, V, "Closest Particle Position", {kParticlesOuterRadius, kParticlesFieldOfVision}},
        {3, I, "Number Of Neighbors", {kParticlesOuterRadius, kParticlesFieldOfVision}},
        {4, R, "Density", {kParticlesOuterRadius, kParticlesFieldOfVision}},
        {5, V, "Density Gradient", {kParticlesOuterRadius}},
        {6, V, "Prevalent Speed", {kParticlesOuterRadius, kParticlesFieldOfVision}},
        {7, U, "Prevalent Custom Data", {kParticlesOuterRadius, kParticlesFieldOfVision}},
        {8, I, "Number Of Particles", {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Set(item, kParticlesType, r.type);
        EXPECT_EQ(item->GetOutputType(), r.output);
        CStr name;
        bool extra = true;
        EXPECT_TRUE(item->GetDynamicName(name, extra));
        EXPECT_FALSE(extra);
        EXPECT_EQ(std::string(name.data()), r.name);
        ASSERT_EQ(item->NumExposedParams(), int(r.exposed.size()));
        for (size_t i = 0; i < r.exposed.size(); ++i) {
            BlockID block = -1;
            ParamID id = -1;
            EXPECT_NE(item->GetExposedParam(int(i), block, id), nullptr);
            EXPECT_EQ(block, 0);
            EXPECT_EQ(id, r.exposed[i]);
        }
    }
    // The count becomes Real with a core radius or weights.
    Set(item, kParticlesType, 3);
    Set(item, kParticlesUseCoreRadius, 1);
    EXPECT_EQ(item->GetOutputType(), R);
    BlockID block;
    ParamID id;
    ASSERT_EQ(item->NumExposedParams(), 3);
    item->GetExposedParam(1, block, id);
    EXPECT_EQ(id, kParticlesCoreRadius);
    Set(item, kParticlesUseCoreRadius, 0);
    Set(item, kParticlesUseWeight, 1);
    EXPECT_EQ(item->GetOutputType(), R);
    Set(item, kParticlesUseR2, 1);
    Set(item, kParticlesUseR4, 1);
    EXPECT_EQ(item->NumExposedParams(), 0);
    // Type 7 follows the linked Output New.
    Set(item, kParticlesType, 7);
    auto* vector = Creator(5);
    ASSERT_TRUE(Link(item, kLinkPrevalent, vector));
    EXPECT_EQ(item->GetOutputType(), V);
    Set(item, kParticlesUseProxyParticles, 1);
    CStr name;
    bool extra;
    item->GetDynamicName(name, extra);
    EXPECT_EQ(std::string(name.data()), "Prevalent Custom Data from Proxy");
}

TEST_F(NeighboursClass, MissingLinksMakeTheItemInvalid) {
    auto* item = New();
    EXPECT_TRUE(item->IsValid());
    auto check = [&](bool valid) {
        item->VerifyValidity();
        EXPECT_EQ(item->IsValid(), valid);
    };
    Set(item, kParticlesType, 7);
    check(false);
    ASSERT_TRUE(Link(item, kLinkPrevalent, Creator(3)));
    check(true);
    Set(item, kParticlesUseWeight, 1);
    check(false);
    ASSERT_TRUE(Link(item, kLinkWeight, Creator(3)));
    check(true);
    // The weight only counts from Type 3 on.
    auto* closest = New();
    Set(closest, kParticlesUseWeight, 1);
    closest->VerifyValidity();
    EXPECT_TRUE(closest->IsValid());
    // The proxy filter counts with proxies only; the O1 socket must be wired too.
    Set(closest, kParticlesUseProxyFilter, 1);
    closest->VerifyValidity();
    EXPECT_TRUE(closest->IsValid());
    Set(closest, kParticlesUseProxyParticles, 1);
    closest->VerifyValidity();
    EXPECT_FALSE(closest->IsValid());
    ASSERT_TRUE(Link(closest, kLinkProxyFilter, Creator(1)));
    Wire(closest, 0, own(new NodeLister));
    closest->VerifyValidity();
    EXPECT_TRUE(closest->IsValid());
}

TEST_F(NeighboursClass, LinksLiveAndDieWithTheirOutputNew) {
    auto* item = New();
    auto* filter = Creator(1);
    auto* weight = Creator(3);
    auto* prevalent = Creator(5);
    auto* outsider = Creator(3);
    TestDataOperator op;
    op.Add(item);
    op.Add(filter);
    op.Add(weight);
    op.Add(prevalent);
    {
        HoldSuspendGuard guard;
        weight->SetName("Mass");
    }
    // A pick through the Select Data Channel dialog from the rollout's weight button.
    Set(item, kParticlesType, 3);
    Set(item, kParticlesUseWeight, 1);
    item->BeginEditParams(static_cast<IObjParam*>(GetCOREInterface()), 0, nullptr);
    HWND dialog = item->GetParamBlock(0)->GetMap(0)->GetHWnd();
    ASSERT_NE(dialog, nullptr);
    int runs = 0;
    ui::SetDialogResponder([&](const ui::DialogRequest& r) {
        ++runs;
        EXPECT_EQ(r.caption, "Select Data Channel");
        SendMessage(r.dialog, WM_COMMAND, IDOK, 0);  // the one Real item of the operator
    });
    const int steps = theHold.NumUndoSteps();
    SendMessage(dialog, WM_COMMAND, 1453, 0);
    ui::SetDialogResponder(nullptr);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(item->GetDataChannelLinkCreator(kLinkWeight), weight);
    EXPECT_EQ(item->GetLinkedDataHandle(kLinkWeight), weight->GetDataHandle());
    EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
    EXPECT_EQ(TextOf(dialog, 1453), "Mass");
    item->EndEditParams(static_cast<IObjParam*>(GetCOREInterface()), 0, nullptr);

    ASSERT_TRUE(Link(item, kLinkProxyFilter, filter));
    ASSERT_TRUE(Link(item, kLinkPrevalent, prevalent));
    EXPECT_EQ(item->NumDataChannelLinks(), 3);
    // Link numbers outside 0 to 2 are answered and ignored.
    int handle = 7;
    EXPECT_TRUE(item->IsDataChannelLinkValid(3, handle));
    EXPECT_EQ(handle, 7);
    EXPECT_EQ(item->GetLinkedDataHandle(-1), 0);
    item->SetDataChannelLink(5, nullptr);
    EXPECT_TRUE(item->IsDataChannelLinkValid(kLinkWeight, handle));
    EXPECT_EQ(handle, weight->GetDataHandle());

    // A type change under a hold: the filter link of a Real creator goes,
    // reference and handle; the others stay.
    theHold.Begin();
    filter->GetParamBlock(0)->SetValue(kONParamDataType, 0, 3);
    theHold.Accept("type");
    EXPECT_EQ(item->GetDataChannelLinkCreator(kLinkProxyFilter), nullptr);
    EXPECT_EQ(item->GetLinkedDataHandle(kLinkProxyFilter), 0);
    EXPECT_EQ(item->GetDataChannelLinkCreator(kLinkWeight), weight);
    EXPECT_EQ(item->GetDataChannelLinkCreator(kLinkPrevalent), prevalent);
    // Undo brings the link back.
    theHold.Undo();
    EXPECT_EQ(item->GetDataChannelLinkCreator(kLinkProxyFilter), filter);
    EXPECT_EQ(item->GetLinkedDataHandle(kLinkProxyFilter), filter->GetDataHandle());

    // Deleting the linked item clears only its link.
    {
        HoldSuspendGuard guard;
        weight->NotifyDependents(FOREVER, reinterpret_cast<PartID>(static_cast<ReferenceTarget*>(weight)),
                                 kMsgItemDeleted);
    }
    EXPECT_EQ(item->GetDataChannelLinkCreator(kLinkWeight), nullptr);
    EXPECT_EQ(item->GetLinkedDataHandle(kLinkWeight), 0);
    EXPECT_EQ(item->GetDataChannelLinkCreator(kLinkPrevalent), prevalent);

    // External links go, the handle stays; links inside the operator stay.
    ASSERT_TRUE(Link(item, kLinkWeight, outsider));
    {
        HoldSuspendGuard guard;
        item->ClearExternalLinks();
    }
    EXPECT_EQ(item->GetDataChannelLinkCreator(kLinkWeight), nullptr);
    EXPECT_EQ(item->GetLinkedDataHandle(kLinkWeight), outsider->GetDataHandle());
    EXPECT_EQ(item->GetDataChannelLinkCreator(kLinkPrevalent), prevalent);
    EXPECT_EQ(item->GetDataChannelLinkCreator(kLinkProxyFilter), filter);

    // The clone keeps its settings and links (to the remapped items).
    DefaultRemapDir remap;
    auto* copy = static_cast<PFSubopParticles*>(item->Clone(remap));
    own(copy);
    EXPECT_EQ(copy->GetDataChannelLinkCreator(kLinkPrevalent), remap.FindMapping(prevalent));
    EXPECT_EQ(copy->Type(), 3);
}

TEST_F(NeighboursClass, FalloffKernel) {
    struct Row {
        float x, f;
    };
    for (const Row& r : {Row{0.0f, 1.0f}, Row{0.25f, 0.5f}, Row{0.5f, 7.0f / 36.0f}, Row{1.0f, 0.0f}, Row{3.0f, 0.0f}})
        EXPECT_FLOAT_EQ(ParticlesFalloff(r.x), r.f) << r.x;
}

TEST_F(NeighboursClass, RolloutLaysOutItsControls) {
    auto* item = New();
    item->BeginEditParams(static_cast<IObjParam*>(GetCOREInterface()), 0, nullptr);
    HWND dialog = item->GetParamBlock(0)->GetMap(0)->GetHWnd();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(TextOf(dialog, 1480), "Distance to closest particle in surrounding sphere.");
    EXPECT_EQ(TextOf(dialog, 1136), "Real");
    EXPECT_TRUE(Enabled(dialog, 1492));
    EXPECT_TRUE(Visible(dialog, 1491));
    EXPECT_FALSE(Visible(dialog, 1482));
    EXPECT_FALSE(Enabled(dialog, 1452));
    EXPECT_FALSE(Enabled(dialog, 1485));
    EXPECT_TRUE(Enabled(dialog, 1105));
    EXPECT_EQ(TextOf(dialog, 1454), "None");
    for (int id : {1502, 1501, 1503}) {
        ICustButton* button = GetICustButton(GetDlgItem(dialog, id));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetHighlightColor(), CVNRawDataType::Real.FillColor()) << id;
        ReleaseICustButton(button);
    }
    struct Row {
        int type;
        const char* output;
        bool approx, core, vision, weight, prevalent, outer;
    };
    const Row rows[] = {
        {3, "Integer", false, true, true, true, false, true},   {4, "Real", false, true, true, true, false, true},
        {5, "Vector", false, false, false, true, false, true},  {7, "<Undefined>", false, true, true, true, true, true},
        {8, "Integer", false, false, false, false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        Set(item, kParticlesType, r.type);
        EXPECT_EQ(TextOf(dialog, 1136), r.output);
        EXPECT_EQ(Enabled(dialog, 1492), r.approx);
        EXPECT_EQ(Enabled(dialog, 1485), r.core);
        EXPECT_EQ(Enabled(dialog, 1105), r.vision);
        EXPECT_EQ(Enabled(dialog, 1488), r.vision);
        EXPECT_EQ(Enabled(dialog, 1276), r.weight);
        EXPECT_EQ(Enabled(dialog, 1454), r.prevalent);
        EXPECT_EQ(Enabled(dialog, 1145), r.outer);
        EXPECT_EQ(Enabled(dialog, 1502), r.outer);
    }
    // Proxies: the filter box takes the double-filtering box's place.
    Set(item, kParticlesType, 4);
    Set(item, kParticlesUseProxyParticles, 1);
    EXPECT_FALSE(Visible(dialog, 1491));
    EXPECT_TRUE(Visible(dialog, 1482));
    EXPECT_FALSE(Enabled(dialog, 1452));
    Set(item, kParticlesUseProxyFilter, 1);
    EXPECT_TRUE(Enabled(dialog, 1452));
    // The core and its socket button; R2 takes the spinner's place.
    Set(item, kParticlesUseCoreRadius, 1);
    EXPECT_TRUE(Enabled(dialog, 1501));
    EXPECT_TRUE(Enabled(dialog, 1486));
    Set(item, kParticlesUseR3, 1);
    EXPECT_FALSE(Enabled(dialog, 1486));
    Set(item, kParticlesUseR2, 1);
    EXPECT_FALSE(Enabled(dialog, 1145));
    Set(item, kParticlesUseWeight, 1);
    EXPECT_TRUE(Enabled(dialog, 1453));
    EXPECT_EQ(TextOf(dialog, 1136), "Real");

    for (HWND w = dialog; w; w = GetParent(w)) ShowWindow(w, SW_SHOW);
    EXPECT_TRUE(ui::WriteWindowPng(dialog, TestFolder::InProcess("subops-particles-rollout.png")));
    item->EndEditParams(static_cast<IObjParam*>(GetCOREInterface()), 0, nullptr);
}
