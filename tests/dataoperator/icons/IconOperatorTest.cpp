// The Data Operator's viewport and naming answers: the icon mesh and when it
// is built again, drawing (colours, white material, render limits), hit
// testing, the boxes, the object names, the Particle View icons, the depot
// picture (preset variants from their colour lists) and the channel mask.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "dataoperator/icons/IconMeshes.h"
#include "dataoperator/icons/WhiteMtl.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/object/Control.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneView.h"
#include "host/scene/Viewport.h"
#include "host/ui/Gdi.h"
#include "tests/dataoperator/DataOpTestSupport.h"

namespace {

using namespace RADudeda;
using dataop_test::Make;

constexpr TimeValue kFrame = 160;

class IconOperatorTest : public ::testing::Test {
protected:
    void TearDown() override {
        GetCOREInterface()->ClearSelection();
        GetCOREInterface()->ResetScene();
    }
    // An operator of the class on a node of its own at `at`.
    INode* NodeOf(ClassDesc* cd, const Point3& at = Point3(0, 0, 0)) {
        PFDataOperator* op = Make(cd);
        INode* node = GetCOREInterface()->CreateObjectNode(op, "Icon");
        node->SetNodeTM(0, TransMatrix(at));
        return node;
    }
    static PFDataOperator* OpOf(INode* node) { return dynamic_cast<PFDataOperator*>(node->GetObjectRef()); }
};

// A top view over the square of half size `half` around the origin.
void FrameTop(ViewExp& vpt, float half = 10.0f) {
    FrameSceneView(vpt.getGW(), SceneViewKind::Top, Box3(Point3(-half, -half, -half), Point3(half, half, half)));
}

std::vector<GWRecord> Polylines(GraphicsWindow* gw) {
    std::vector<GWRecord> lines;
    for (const GWRecord& r : gw->Records())
        if (r.kind == GWRecord::Polyline) lines.push_back(r);
    return lines;
}

Point3 Color01(COLORREF c) { return Point3(GetRValue(c) / 255.0f, GetGValue(c) / 255.0f, GetBValue(c) / 255.0f); }

// ---- the icon mesh ----

TEST_F(IconOperatorTest, TheMeshIsBuiltAgainOnlyWhenTheTimeLeavesItsValidity) {
    INode* node = NodeOf(GetPFDataOperIconDesc());
    PFDataOperator* op = OpOf(node);
    IParamBlock2* control = op->ControlBlock();
    op->UpdateIconMesh(0);
    ASSERT_NE(op->IconMesh(), nullptr);
    EXPECT_EQ(op->IconMesh()->getNumVerts(), 8) << "the default Rectangle";
    for (int f = 1; f <= 4; ++f) op->UpdateIconMesh(f * kFrame);
    EXPECT_EQ(op->IconMeshBuilds(), 1) << "constant sizes: built once";

    // An animated P3 is not read by the Rectangle: one build after the change, then none.
    {
        AnimateOnGuard animate;
        control->SetValue(kCtl_IconParameter3, 30 * kFrame, 50.0f);
    }
    for (int f = 0; f <= 4; ++f) op->UpdateIconMesh(f * kFrame);
    EXPECT_EQ(op->IconMeshBuilds(), 2);

    // An animated P1: every frame builds again, and the icon follows.
    {
        AnimateOnGuard animate;
        control->SetValue(kCtl_IconParameter1, 30 * kFrame, 40.0f);
    }
    const int before = op->IconMeshBuilds();
    for (int f = 0; f <= 4; ++f) {
        op->UpdateIconMesh(f * kFrame);
        op->UpdateIconMesh(f * kFrame);  // the same time again builds nothing
    }
    EXPECT_EQ(op->IconMeshBuilds(), before + 5);
    op->UpdateIconMesh(15 * kFrame);
    const Box3 box = const_cast<Mesh*>(op->IconMesh())->getBoundingBox();
    EXPECT_FLOAT_EQ(box.pmax.x - box.pmin.x, 25.0f) << "halfway between 10 and 40";

    // A new shape builds at once.
    control->SetValue(kCtl_IconType, 0, int(kIconSphere));
    op->UpdateIconMesh(15 * kFrame);
    EXPECT_EQ(op->IconMesh()->getNumVerts(), 196);
}

TEST_F(IconOperatorTest, AShapeOutsideTheListDrawsTheSquareOfSideP1) {
    for (int code : {-2, 12, 400}) {
        INode* node = NodeOf(GetPFDataOperIconDesc());
        PFDataOperator* op = OpOf(node);
        op->ControlBlock()->SetValue(kCtl_IconType, 0, code);  // as a scene file may hold it
        op->ControlBlock()->SetValue(kCtl_IconParameter1, 0, 7.0f);
        Box3 box;
        op->GetLocalBoundBox(0, node, nullptr, box);
        EXPECT_EQ(op->IconMesh()->getNumVerts(), 4) << code;
        EXPECT_EQ(box.pmin, Point3(-3.5f, -3.5f, 0)) << code;
        EXPECT_EQ(box.pmax, Point3(3.5f, 3.5f, 0)) << code;
    }
}

// ---- display ----

TEST_F(IconOperatorTest, DisplayDrawsInTheWireSelectionOrFrozenColour) {
    INode* node = NodeOf(GetPFDataOperIconDesc());
    node->SetWireColor(RGB(10, 200, 30));
    Interface* ip = GetCOREInterface();
    struct Case {
        const char* what;
        bool selected, frozen;
        COLORREF color;
        bool white;
    } cases[] = {
        {"wire", false, false, RGB(10, 200, 30), false},
        {"frozen", false, true, ip->GetUIColor(COLOR_FREEZE), false},
        {"selected", true, false, ip->GetUIColor(COLOR_SELECTION), true},
        {"selected and frozen", true, true, ip->GetUIColor(COLOR_SELECTION), true},
    };
    for (const Case& c : cases) {
        ip->ClearSelection();
        if (c.selected) ip->SelectNode(node);
        node->Freeze(c.frozen);
        for (DWORD saved : {DWORD(GW_ZBUFFER | GW_BACKCULL | 0x4), DWORD(0x8)}) {
            ViewExp vpt(200, 200);
            FrameTop(vpt);
            GraphicsWindow* gw = vpt.getGW();
            gw->setRndLimits(saved);
            EXPECT_EQ(node->GetObjectRef()->Display(0, node, &vpt, 0), 0);
            const std::vector<GWRecord> lines = Polylines(gw);
            ASSERT_EQ(lines.size(), 8u) << c.what << ": the Rectangle's four sides, front and back";
            for (const GWRecord& r : lines) {
                EXPECT_EQ(r.color, Color01(c.color)) << c.what;
                EXPECT_EQ(r.limits, (saved & GW_ZBUFFER) | GW_WIREFRAME | GW_TWO_SIDED) << c.what;
                if (c.white)
                    EXPECT_EQ(r.material, &GetWhiteMtl()) << c.what;
                else
                    EXPECT_EQ(r.material, node->Mtls()) << c.what;
            }
            EXPECT_EQ(gw->getRndLimits(), saved) << c.what << ": the limits are restored";
        }
    }
    node->Freeze(FALSE);
}

TEST_F(IconOperatorTest, TheWhiteMaterial) {
    const WhiteMtl& white = GetWhiteMtl();
    const Material plain;
    EXPECT_EQ(white.Kd, Point3(1, 1, 1));
    EXPECT_EQ(white.Ks, Point3(1, 1, 1));
    EXPECT_EQ(white.shininess, 0.0f);
    EXPECT_EQ(white.selfIllum, 1.0f);
    EXPECT_EQ(white.dblSided, 1);
    EXPECT_EQ(white.shadeLimit, 1);
    EXPECT_EQ(white.Ka, plain.Ka);
    EXPECT_EQ(white.shinStrength, plain.shinStrength);
    EXPECT_EQ(white.opacity, plain.opacity);
}

TEST_F(IconOperatorTest, VariantsWithoutIconDrawAndHitNothing) {
    for (ClassDesc* cd : {static_cast<ClassDesc*>(GetPFDataOperatorDesc()), static_cast<ClassDesc*>(GetPFDataTestDesc())}) {
        INode* node = NodeOf(cd);
        ViewExp vpt(200, 200);
        FrameTop(vpt);
        EXPECT_EQ(node->GetObjectRef()->Display(0, node, &vpt, 0), 0);
        EXPECT_TRUE(Polylines(vpt.getGW()).empty());
        IPoint2 centre(100, 100);
        for (int x = 0; x < 200; x += 5) {
            IPoint2 p(x, x);
            EXPECT_EQ(node->GetObjectRef()->HitTest(0, node, POINT_RGN, FALSE, 0, &p, &vpt), 0);
        }
        // The local box is the default icon's; the world box stays as given.
        Box3 local, world;
        node->GetObjectRef()->GetLocalBoundBox(0, node, &vpt, local);
        EXPECT_EQ(local.pmin, Point3(-5, -5, 0));
        EXPECT_EQ(local.pmax, Point3(5, 5, 0));
        node->GetObjectRef()->GetWorldBoundBox(0, node, &vpt, world);
        EXPECT_TRUE(world.IsEmpty());
    }
}

// ---- hit testing ----

TEST_F(IconOperatorTest, HitTestHitsAnEdgePixelAndMissesTenPixelsAway) {
    INode* node = NodeOf(GetPFDataOperIconDesc(), Point3(30, 0, 0));
    ViewExp vpt(300, 300);
    FrameSceneView(vpt.getGW(), SceneViewKind::Top, Box3(Point3(0, -20, -1), Point3(60, 20, 1)));
    GraphicsWindow* gw = vpt.getGW();
    // The middle of the Rectangle's lower side, in the world (the node is at x = 30).
    const Point3 onEdge(30, -5, 0);
    IPoint3 pixel;
    gw->setTransform(Matrix3());
    gw->wTransPoint(&onEdge, &pixel);
    const DWORD saved = GW_ZBUFFER | 0x4;
    gw->setRndLimits(saved);
    IPoint2 hit(pixel.x, pixel.y);
    EXPECT_TRUE(node->GetObjectRef()->HitTest(0, node, POINT_RGN, FALSE, 0, &hit, &vpt));
    EXPECT_TRUE(node->GetObjectRef()->HitTest(0, node, POINT_RGN, FALSE, 8, &hit, &vpt)) << "stopping at the first hit";
    EXPECT_EQ(gw->getRndLimits(), saved);
    IPoint2 below(pixel.x, pixel.y + 10);  // outside the rectangle, screen y grows downwards
    EXPECT_FALSE(node->GetObjectRef()->HitTest(0, node, POINT_RGN, FALSE, 0, &below, &vpt));
    IPoint2 inside(pixel.x, pixel.y - 10);  // inside, away from every side
    EXPECT_FALSE(node->GetObjectRef()->HitTest(0, node, POINT_RGN, FALSE, 0, &inside, &vpt));
    // At the origin, where the icon would be without its node's transform.
    const Point3 atOrigin(0, -5, 0);
    gw->setTransform(Matrix3());
    gw->wTransPoint(&atOrigin, &pixel);
    IPoint2 untransformed(pixel.x, pixel.y);
    EXPECT_FALSE(node->GetObjectRef()->HitTest(0, node, POINT_RGN, FALSE, 0, &untransformed, &vpt));
}

// ---- boxes ----

TEST_F(IconOperatorTest, LocalAndWorldBoxes) {
    INode* node = NodeOf(GetPFDataOperIconDesc(), Point3(100, 50, 0));
    PFDataOperator* op = OpOf(node);
    op->ControlBlock()->SetValue(kCtl_IconType, 0, int(kIconBox));  // 10 x 10 x 20
    Box3 local;
    op->GetLocalBoundBox(0, node, nullptr, local);
    EXPECT_EQ(local.pmin, Point3(-5, -5, 0));
    EXPECT_EQ(local.pmax, Point3(5, 5, 20));

    Box3 world;
    op->GetWorldBoundBox(0, node, nullptr, world);
    EXPECT_EQ(world.pmin, Point3(95, 45, 0));
    EXPECT_EQ(world.pmax, Point3(105, 55, 20));

    // What the caller collected is already in the world: it is not moved.
    Box3 collected(Point3(0, 0, 0), Point3(1, 1, 1));
    op->GetWorldBoundBox(0, node, nullptr, collected);
    EXPECT_EQ(collected.pmin, Point3(0, 0, 0));
    EXPECT_EQ(collected.pmax, Point3(105, 55, 20));
    // The local box adds to what it is given too.
    Box3 added(Point3(-50, 0, 0), Point3(-40, 1, 1));
    op->GetLocalBoundBox(0, node, nullptr, added);
    EXPECT_EQ(added.pmin, Point3(-50, -5, 0));
    EXPECT_EQ(added.pmax, Point3(5, 5, 20));
}

// ---- names, channels, pictures ----

// A preset variant whose "Control" block is made from its plain variant's
// description (the plain variants bind the icon controls).
PFDataOperator* MakePreset(bool icon, bool test) {
    auto* op = new PFDataOperator(icon, test, true);
    HoldSuspendGuard guard;
    ParamBlockDesc2* desc = DataOperatorDescFor(icon, test, false)->GetParamBlockDescByID(kControlBlockID);
    op->ReplaceReference(kControlRef, CreateParameterBlock2(desc, op));
    return op;
}

TEST_F(IconOperatorTest, ObjectNamesAndTheChannelMask) {
    struct Case {
        ClassDesc* cd;
        const char* name;
    } cases[] = {{GetPFDataOperatorDesc(), "Data Operator "},
                 {GetPFDataOperIconDesc(), "Data Icon "},
                 {GetPFDataTestDesc(), "Data Test "},
                 {GetPFDataTestIconDesc(), "Data Icon Test "}};
    for (const Case& c : cases) {
        INode* node = NodeOf(c.cd);
        EXPECT_STREQ(node->GetObjectRef()->GetObjectName(), c.name);
        EXPECT_EQ(OpOf(node)->ChannelsUsed(FOREVER), ParticleChannelMask(0xB, 0x1800)) << c.name;
    }
    dataop_test::HostPtr<PFDataOperator> preset(MakePreset(true, false));
    preset->ControlBlock()->SetValue(kCtl_PresetName, 0, "Swirl");
    EXPECT_STREQ(preset->GetObjectName(), "Swirl ");
    preset->ControlBlock()->SetValue(kCtl_PresetName, 0, "Other");
    EXPECT_STREQ(preset->GetObjectName(), "Swirl ") << "taken once";
    EXPECT_EQ(preset->ChannelsUsed(FOREVER), ParticleChannelMask(0xB, 0x1800));
}

// The pixels of a bitmap, top row first (0x00RRGGBB), and its size.
std::vector<uint32_t> PixelsOf(HBITMAP bitmap, int& width, int& height) {
    BITMAPINFO info{};
    if (!bitmap || !GetDIBits(nullptr, bitmap, 0, 0, nullptr, &info, DIB_RGB_COLORS)) return {};
    width = info.bmiHeader.biWidth;
    height = std::abs(info.bmiHeader.biHeight);
    info.bmiHeader.biHeight = -height;
    std::vector<uint32_t> pixels(size_t(width) * height);
    GetDIBits(nullptr, bitmap, 0, UINT(height), pixels.data(), &info, DIB_RGB_COLORS);
    for (uint32_t& p : pixels) p &= 0xFFFFFFu;  // the unused byte
    return pixels;
}

// Whether the bitmap shows the module's bitmap `id`.
bool ShowsModuleBitmap(HBITMAP bitmap, int id) {
    HBITMAP expected = LoadBitmap(ModuleHandle(), MAKEINTRESOURCE(id));
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    const std::vector<uint32_t> a = PixelsOf(bitmap, w1, h1), b = PixelsOf(expected, w2, h2);
    DeleteObject(expected);
    return !b.empty() && w1 == w2 && h1 == h2 && a == b;
}

TEST_F(IconOperatorTest, ParticleViewIconsEachFromItsOwnCache) {
    // The module's pictures differ from each other.
    for (int a : {401, 403, 409, 411, 412, 461, 462})
        for (int b : {401, 403, 409, 411, 412, 461, 462}) {
            HBITMAP pa = LoadBitmap(ModuleHandle(), MAKEINTRESOURCE(a));
            ASSERT_NE(pa, nullptr) << a;
            int w = 0, h = 0;
            PixelsOf(pa, w, h);
            EXPECT_EQ(w, 22) << a;
            EXPECT_EQ(h, 22) << a;
            EXPECT_EQ(ShowsModuleBitmap(pa, b), a == b) << a << " " << b;
            DeleteObject(pa);
        }

    // A Data Test asked for its false icon, then for its inactive one.
    INode* test = NodeOf(GetPFDataTestDesc());
    PFDataOperator* op = OpOf(test);
    HBITMAP falseIcon = op->GetFalsePViewIcon();
    HBITMAP inactive = op->GetInactivePViewIcon();
    EXPECT_TRUE(ShowsModuleBitmap(falseIcon, 411));
    EXPECT_TRUE(ShowsModuleBitmap(inactive, 401));
    EXPECT_NE(falseIcon, inactive);
    EXPECT_EQ(op->GetFalsePViewIcon(), falseIcon) << "kept";
    EXPECT_EQ(op->GetInactivePViewIcon(), inactive) << "kept";
    EXPECT_TRUE(ShowsModuleBitmap(op->GetTruePViewIcon(), 409));
    EXPECT_TRUE(ShowsModuleBitmap(op->GetActivePViewIcon(), 412)) << "a test's own active icon";

    // A Data Operator has no active icon of its own: the fallback.
    PFDataOperator* plain = OpOf(NodeOf(GetPFDataOperatorDesc()));
    EXPECT_TRUE(ShowsModuleBitmap(plain->GetActivePViewIcon(), 403));
    EXPECT_TRUE(ShowsModuleBitmap(plain->GetInactivePViewIcon(), 401));

    // Depot pictures of the plain variants come from their classes.
    EXPECT_TRUE(ShowsModuleBitmap(plain->GetDepotBitmap(), 402));
    EXPECT_TRUE(ShowsModuleBitmap(op->GetDepotBitmap(), 410));
    int w = 0, h = 0;
    PixelsOf(op->GetDepotBitmap(), w, h);
    EXPECT_EQ(w, 16);
}

TEST_F(IconOperatorTest, APresetsPicturesComeFromItsColourLists) {
    dataop_test::HostPtr<PFDataOperator> preset(MakePreset(false, true));
    IParamBlock2* control = preset->ControlBlock();
    control->SetValue(kCtl_PresetCustomIcons, 0, 1);
    // Active: longer than the 484 pixels; inactive: three colours; depot: one per pixel.
    std::vector<int> active(494), inactive = {int(RGB(255, 0, 0)), int(RGB(0, 255, 0)), int(RGB(0, 0, 255))}, depot(256);
    for (size_t i = 0; i < active.size(); ++i) active[i] = int(RGB(i % 256, i / 256, 7));
    for (size_t i = 0; i < depot.size(); ++i) depot[i] = int(RGB(0, i, 255 - i));
    control->Append(kCtl_PresetActiveIcon, int(active.size()), active.data());
    control->Append(kCtl_PresetInactiveIcon, int(inactive.size()), inactive.data());
    control->Append(kCtl_PresetDepotIcon, int(depot.size()), depot.data());
    auto asDib = [](int colorref) {
        const COLORREF c = COLORREF(colorref);
        return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
    };

    int w = 0, h = 0;
    std::vector<uint32_t> pixels = PixelsOf(preset->GetActivePViewIcon(), w, h);
    ASSERT_EQ(w, 22);
    ASSERT_EQ(h, 22);
    EXPECT_EQ(pixels[0], asDib(active[0]));
    EXPECT_EQ(pixels[22], asDib(active[22])) << "row by row";
    EXPECT_EQ(pixels[483], asDib(active[483])) << "the last pixel; the rest of the list is not read";

    pixels = PixelsOf(preset->GetInactivePViewIcon(), w, h);
    ASSERT_EQ(pixels.size(), 484u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pixels[size_t(i)], asDib(inactive[size_t(i)]));
    for (size_t i = 3; i < pixels.size(); ++i) ASSERT_EQ(pixels[i], 0u) << "black past the list, " << i;

    HBITMAP depotBitmap = preset->GetDepotBitmap();
    pixels = PixelsOf(depotBitmap, w, h);
    ASSERT_EQ(w, 16);
    for (size_t i = 0; i < 256; ++i) ASSERT_EQ(pixels[i], asDib(depot[i])) << i;
    EXPECT_EQ(preset->GetDepotBitmap(), depotBitmap) << "kept";
    // The fixed icons stay the module's.
    EXPECT_TRUE(ShowsModuleBitmap(preset->GetTruePViewIcon(), 409));

    // Without custom icons: the preset pictures of the module.
    dataop_test::HostPtr<PFDataOperator> plainTest(MakePreset(false, true));
    dataop_test::HostPtr<PFDataOperator> plainOperator(MakePreset(true, false));
    EXPECT_TRUE(ShowsModuleBitmap(plainTest->GetActivePViewIcon(), 461));
    EXPECT_TRUE(ShowsModuleBitmap(plainOperator->GetActivePViewIcon(), 462));
    EXPECT_TRUE(ShowsModuleBitmap(plainTest->GetInactivePViewIcon(), 462));

    // An empty preset operator made by its class, without icons of its own:
    // the preset operator's picture.
    dataop_test::HostPtr<PFDataOperator> bare(new PFDataOperator(false, false, true));
    ASSERT_NE(bare->ControlBlock(), nullptr);
    EXPECT_EQ(bare->ControlBlock()->GetInt(kCtl_PresetCustomIcons), 0);
    EXPECT_TRUE(ShowsModuleBitmap(bare->GetActivePViewIcon(), 462));
}

}  // namespace
