// Items painted by the graph window itself: the window's paint fills its
// buffered DC, runs the paint visitor and then the selected-wire pass, and
// copies the buffer to the window, where the pixels are read. What only the
// buffered DC does is checked here: a transparent group's fill blended over
// what lies under it and the padlock drawn through its mask. Also the
// pictures of a scene holding every kind of item and of the demo's "Launch"
// graph with the navigator.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/DemoScene.h"
#include "common/PluginCommon.h"
#include "dataoperator/dataview/DMBufferedDC.h"
#include "dataoperator/dataview/DMNavigator.h"
#include "dataoperator/dataview/items/DMWire.h"
#include "dataoperator/dataview/items/DataMapBlockItem.h"
#include "dataoperator/dataview/items/ItemVisitors.h"
#include "dataoperator/module/PFDataOperatorDesc.h"
#include "host/object/ClassDirectory.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneFile.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "tests/dataoperator/dataview/blocks/BlockTestSupport.h"
#include "tests/dataoperator/dataview/groups/GroupTestSupport.h"
#include "tests/dataoperator/dataview/itemdraw/ItemDrawSupport.h"
#include "tests/support/TestFolder.h"

namespace dataview_test {
namespace {

using WindowPaint = DataViewTest;

constexpr COLORREF kWindowBarGrey = 0x787878;
constexpr COLORREF kWindowSelectedWire = 0x52EBF7;

COLORREF WindowAt(DataMap* map, POINT p) { return ui::WindowPixel(map->m_hWnd, p.x, p.y); }

// A layout rectangle of a group item in client pixels.
RECT WindowGroupRect(DMGroup* group, RECT r) {
    POINT loc = group->GetLocation();
    POINT view = group->GetDataMap()->GetViewOrigin();
    OffsetRect(&r, loc.x - view.x, loc.y - view.y);
    return r;
}

// A colour over another at the constant alpha of a transparency t, (1 - t) x
// 255 truncated, with the host's rounding of a constant-alpha blend.
COLORREF WindowBlend(COLORREF over, COLORREF under, float t) {
    const int a = int((1.0f - t) * 255.0f);
    auto channel = [a](int s, int d) { return (s * a + d * (255 - a) + 127) / 255; };
    return RGB(channel(GetRValue(over), GetRValue(under)), channel(GetGValue(over), GetGValue(under)),
               channel(GetBValue(over), GetBValue(under)));
}

HBITMAP WindowPadlockPicture(int id) {
    return static_cast<HBITMAP>(
        LoadImage(CorvaneShared::PluginModuleHandle(), MAKEINTRESOURCE(id), IMAGE_BITMAP, 16, 12, LR_SHARED));
}

// An open outer group (opaque, one colour) around an open inner group around
// a Value box, in a graph window that has painted once.
struct NestedFrames {
    static constexpr COLORREF kOuter = RGB(200, 120, 40);
    static constexpr COLORREF kInner = RGB(40, 90, 200);
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* inner = nullptr;
    ReferenceTarget* outer = nullptr;
    std::unique_ptr<MapWindow> window;
    DMGroup* innerItem = nullptr;
    NestedFrames(float innerTransparency, bool innerOpen = true, bool innerSelected = false) {
        ReferenceTarget* value = AddSub(op.get(), kValue, 80, 110);
        inner = AddGroup(op.get(), {value}, innerOpen);
        outer = AddGroup(op.get(), {inner}, true);
        {
            HoldSuspendGuard guard;
            Group(outer)->SetColor(int(kOuter));
            Group(inner)->SetColor(int(kInner));
            Group(inner)->SetName(CStr("In"));
            Group(inner)->SetTransparency(innerTransparency);
            if (innerSelected) Group(inner)->SetSelected(true, false);
        }
        window = std::make_unique<MapWindow>(op.get());
        ui::PaintAll();
        innerItem = GroupItem(window->map(), inner);
    }
    DataMap* map() const { return window->map(); }
};

// The fill of a group frame: blended over the outer frame when the group is
// transparent, its own colour when opaque; the title bar stays opaque.
TEST_F(WindowPaint, TransparentFrameIsBlendedOverWhatLiesUnderIt) {
    struct Row {
        const char* name;
        float transparency;
        COLORREF fill;
    };
    const Row rows[] = {
        {"transparent", 0.5f, WindowBlend(NestedFrames::kInner, NestedFrames::kOuter, 0.5f)},
        {"opaque", 1.0f, NestedFrames::kInner},
    };
    for (const Row& r : rows) {
        NestedFrames s(r.transparency);
        ASSERT_NE(s.innerItem, nullptr) << r.name;
        ASSERT_EQ(s.innerItem->GetViewGroup()->IsTransparent(), r.transparency < 0.999f) << r.name;
        RECT frame = WindowGroupRect(s.innerItem, s.innerItem->GetLayout().frame);
        RECT title = WindowGroupRect(s.innerItem, s.innerItem->GetLayout().title);
        // Beside the frame, inside the outer frame: the outer colour it blends over.
        EXPECT_EQ(Hex(WindowAt(s.map(), POINT{frame.left - 2, frame.bottom - 3})), Hex(NestedFrames::kOuter))
            << r.name;
        EXPECT_EQ(Hex(WindowAt(s.map(), POINT{frame.left + 2, frame.bottom - 3})), Hex(r.fill)) << r.name;
        EXPECT_EQ(Hex(WindowAt(s.map(), POINT{frame.right - 3, frame.bottom - 3})), Hex(r.fill)) << r.name;
        EXPECT_EQ(Hex(WindowAt(s.map(), POINT{frame.left, frame.bottom - 3})), Hex(kWindowBarGrey))
            << r.name << ": the outline is drawn over the blend";
        EXPECT_EQ(Hex(WindowAt(s.map(), POINT{title.left + 4, title.bottom - 2})), Hex(kWindowBarGrey))
            << r.name << ": the title bar";
    }
}

// The padlock blended through its mask: where the mask is black the title bar
// shows, elsewhere bar x (1 - w) + picture x w per channel, truncated, w being
// the mask pixel's (R + G + B) / 768.
TEST_F(WindowPaint, PadlockIsDrawnThroughItsMask) {
    struct Row {
        const char* name;
        bool open, selected;
        int picture, mask;
        COLORREF bar;
    };
    const Row rows[] = {
        {"open", true, false, 480, 482, kWindowBarGrey},
        {"closed, selected", false, true, 478, 481, kWhite},
    };
    for (const Row& r : rows) {
        NestedFrames s(1.0f, r.open, r.selected);
        ASSERT_NE(s.innerItem, nullptr) << r.name;
        HBITMAP picture = WindowPadlockPicture(r.picture), mask = WindowPadlockPicture(r.mask);
        ASSERT_NE(picture, nullptr);
        ASSERT_NE(mask, nullptr);
        RECT title = WindowGroupRect(s.innerItem, s.innerItem->GetLayout().title);
        const POINT at{title.right - 33, title.top + 2};
        int wrong = 0, covered = 0, bare = 0;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) {
                const COLORREF m = BitmapPixel(mask, x, y), p = BitmapPixel(picture, x, y);
                const float w = float(GetRValue(m) + GetGValue(m) + GetBValue(m)) * (1.0f / 768.0f);
                COLORREF expected = r.bar;
                if (w > 0.001f) {
                    auto channel = [w](int under, int over) {
                        return int(float(under) * (1.0f - w) + float(over) * w);
                    };
                    expected = RGB(channel(GetRValue(r.bar), GetRValue(p)), channel(GetGValue(r.bar), GetGValue(p)),
                                   channel(GetBValue(r.bar), GetBValue(p)));
                    ++covered;
                } else {
                    ++bare;
                }
                const COLORREF got = WindowAt(s.map(), POINT{at.x + x, at.y + y});
                if (got != expected) {
                    ++wrong;
                    ADD_FAILURE() << r.name << " at " << x << "," << y << ": " << Hex(got) << " not "
                                  << Hex(expected);
                }
            }
        EXPECT_EQ(wrong, 0) << r.name;
        EXPECT_GT(covered, 20) << r.name << ": the mask shows the lock";
        EXPECT_GT(bare, 20) << r.name << ": and leaves the bar around it";
        // The pictures are loaded now: a repaint leaves no GDI object behind.
        const int live = ui::LiveGdiObjectCount();
        s.map()->InvalidateMapRect(RECT{-500, -500, 1000, 1000});
        s.map()->SendMessage(WM_PAINT);
        EXPECT_EQ(ui::LiveGdiObjectCount(), live) << r.name << ": a repaint";
    }
}

// The drag image in the buffered DC always blends the fill with the group's
// transparency: an opaque group (1) leaves what lies under the frame.
TEST_F(WindowPaint, DragImageInTheBufferedDCBlendsEvenAnOpaqueGroup) {
    struct Row {
        const char* name;
        float transparency;
        COLORREF fill;
    };
    const Row rows[] = {
        {"opaque", 1.0f, kBackground},
        {"transparent", 0.5f, WindowBlend(NestedFrames::kInner, kBackground, 0.5f)},
    };
    for (const Row& r : rows) {
        NestedFrames s(r.transparency);
        ASSERT_NE(s.innerItem, nullptr) << r.name;
        DMBufferedDC dc(s.map());
        RECT client;
        s.map()->GetClientRect(&client);
        dc.FillSolidRect(&client, kBackground);
        POINT loc = s.innerItem->GetLocation();
        const POINT shift{30, 20};
        // A first paint into the buffered DC loads the padlock's mask, which
        // the item keeps.
        s.innerItem->DrawAt(&dc, loc);
        dc.FillSolidRect(&client, kBackground);
        Checked(&dc, [&](CDC* d) { s.innerItem->DrawAt(d, POINT{loc.x + shift.x, loc.y + shift.y}); }, r.name);
        RECT frame = WindowGroupRect(s.innerItem, s.innerItem->GetLayout().frame);
        OffsetRect(&frame, shift.x, shift.y);
        EXPECT_EQ(Hex(dc.GetPixel(frame.left + 2, frame.bottom - 3)), Hex(r.fill)) << r.name;
        EXPECT_EQ(Hex(dc.GetPixel(frame.left, frame.bottom - 3)), Hex(kWindowBarGrey)) << r.name << ": outline";
    }
}

// The window's paint puts a selected wire over the box it passes; an
// unselected one stays under it.
TEST_F(WindowPaint, SelectedWireLiesOverTheBoxItCrosses) {
    for (bool selected : {false, true}) {
        Fixture f = ChainFixture();  // A -> B (Convert) -> Output
        if (selected) {
            HoldSuspendGuard guard;
            Item(f.subs[1])->SetInputWireSelected(0, true);
        }
        MapWindow window(f.op.get());
        DataMap* map = window.map();
        ui::PaintAll();
        DMOperator* output = BoxOf(map, f.subs[3]);
        DMOperator* convert = BoxOf(map, f.subs[1]);
        ASSERT_NE(output, nullptr);
        ASSERT_NE(convert, nullptr);
        DMHook* input = convert->GetInputHook(0);
        ASSERT_NE(input, nullptr);
        DMWire* wire = input->GetLinkedItem(0);
        ASSERT_NE(wire, nullptr);
        ASSERT_EQ(wire->IsSelected(), selected);
        // Laid from the right of the Output's box along its body's lowest
        // row (under the title, clear of the open/close mark), then down.
        POINT o = output->GetLocation();
        const int y = o.y + 7 + 23;
        wire->SetPoints({POINT{o.x + 150, y}, POINT{o.x + 40, y}, POINT{o.x + 40, y + 40}});
        map->InvalidateMapRect(RECT{-500, -500, 1000, 1000});
        map->SendMessage(WM_PAINT);
        POINT view = map->GetViewOrigin();
        POINT inBody{o.x + 70 - view.x, y - view.y};
        EXPECT_EQ(Hex(WindowAt(map, inBody)), Hex(selected ? kWindowSelectedWire : kBody)) << selected;
        // Beside the box the wire shows either way: in its type's colour
        // unless selected.
        const COLORREF beside = WindowAt(map, POINT{o.x + 135 - view.x, y - view.y});
        if (selected) {
            EXPECT_EQ(Hex(beside), Hex(kWindowSelectedWire));
        } else {
            EXPECT_NE(Hex(beside), Hex(kWindowSelectedWire));
            EXPECT_NE(Hex(beside), Hex(kBackground));
        }
    }
}

// The Data Operator class registered for scene files, as the host's module
// loading does for the real module.
void WindowRegisterOperatorClasses() {
    ClassDirectory& classes = GetClassDirectory();
    if (!classes.FindClass(GetPFDataOperatorDesc()->SuperClassID(), GetPFDataOperatorDesc()->ClassID())) {
        classes.AddClass(GetPFDataOperatorDesc());
        classes.AddClass(GetPFDataTestDesc());
    }
}

// Client rectangles of every box (sub-operator boxes and blocks) of a window.
std::vector<RECT> WindowBoxRects(DataMap* map) {
    struct Boxes : GraphCallback {
        std::vector<RECT> rects;
        DataMap* map;
        explicit Boxes(DataMap* m) : GraphCallback(RUNTIME_CLASS(DMOperator)), map(m) {}
        BYTE Visit(DMItem* item) override {
            if (dynamic_cast<DMOperator*>(item)) rects.push_back(ClientRectOf(map, item));
            return 0;
        }
    } boxes(map);
    map->ApplyCallback(&boxes);
    return boxes.rects;
}

// How many pairs of rectangles overlap.
int WindowOverlaps(const std::vector<RECT>& rects) {
    int n = 0;
    for (size_t i = 0; i < rects.size(); ++i)
        for (size_t j = i + 1; j < rects.size(); ++j) {
            RECT both;
            if (IntersectRect(&both, &rects[i], &rects[j])) ++n;
        }
    return n;
}

// A scene with every kind of item in several states, painted by the graph
// window and saved beside its picture for a person to open in the editor.
TEST_F(WindowPaint, PictureAndSceneFileOfEveryKindOfItem) {
    WindowRegisterOperatorClasses();
    GetCOREInterface()->ResetScene();
    OperatorPtr made = MakeDataOperator();
    PFDataOperator* op = made.get();
    // A chain with a filter: Value -> Convert (filtered by a Condition) ->
    // Switch (two inputs: numbered half plates) -> Output Standard.
    ReferenceTarget* value = AddSub(op, kValue, 20, 20);
    ReferenceTarget* condition = AddSub(op, kCondition, 170, 20);
    ReferenceTarget* convert = AddSub(op, kConvert, 20, 100);
    ReferenceTarget* second = AddSub(op, kValue, 170, 100);
    ReferenceTarget* sw = AddSub(op, kSwitch, 20, 180);
    ReferenceTarget* output = AddSub(op, kOutputStandard, 20, 260);
    {
        HoldSuspendGuard guard;
        sw->GetParamBlock(0)->SetCount(1, 2);
    }
    Wire(value, convert, 0);
    WireFilter(condition, convert);
    Wire(convert, sw, 0);
    Wire(second, sw, 1);
    Wire(sw, output, 0);
    // A block of three (Value -> Convert -> Convert) feeding an output.
    ReferenceTarget* top = AddSub(op, kValue, 330, 20);
    ReferenceTarget* mid = AddSub(op, kConvert, 330, 60);
    ReferenceTarget* bottom = AddSub(op, kConvert, 330, 100);
    ReferenceTarget* blockOut = AddSub(op, kOutputStandard, 330, 210);
    Wire(top, mid, 0);
    Wire(mid, bottom, 0);
    Wire(bottom, blockOut, 0);
    // A transparent group around a Function, a closed group, and a flipped
    // box switched off.
    ReferenceTarget* function = AddSub(op, kFunction, 560, 60);
    ReferenceTarget* hidden = AddSub(op, kValue, 560, 250);
    ReferenceTarget* flipped = AddSub(op, kConvert, 170, 180);
    ReferenceTarget* glass = AddGroup(op, {function}, true);
    ReferenceTarget* closed = AddGroup(op, {hidden}, false);
    {
        HoldSuspendGuard guard;
        for (ReferenceTarget* m : {top, mid, bottom}) Item(m)->SetBlockName(CStr("01_AB12"));
        Item(mid)->SetLocked(true);
        Item(bottom)->SetLocked(true);
        Item(condition)->SetSelected(true);
        Item(second)->SetComments(CStr("a second value"));
        Item(flipped)->Flip();
        Item(flipped)->Activate(false, nullptr, true);  // wired to nothing, it alone goes grey
        Item(sw)->SetInputWireSelected(1, true);
        Group(glass)->SetColor(int(RGB(90, 160, 230)));
        Group(glass)->SetName(CStr("Glass"));
        Group(glass)->SetTransparency(0.5f);
        Group(glass)->SetComments(CStr("see through"));
        Group(closed)->SetColor(int(RGB(220, 140, 60)));
        Group(closed)->SetName(CStr("Closed"));
    }
    INode* node = GetCOREInterface()->CreateObjectNode(made.release(), "Every Item");
    ASSERT_NE(node, nullptr);
    const int subOperators = op->NumSubOperators(), groups = op->NumGroups();
    {
        MapWindow window(op);
        DataMap* map = window.map();
        SetWindowPos(window.parent(), nullptr, 0, 0, 720, 340, SWP_NOZORDER);
        map->SetWindowPos(nullptr, 0, 0, 720, 340, SWP_NOZORDER);
        map->InvalidateView();
        ui::PaintAll();
        EXPECT_EQ(Blocks(map).size(), 1u) << "the locked members show as one block";
        EXPECT_EQ(WindowOverlaps(WindowBoxRects(map)), 0) << "the boxes stand apart";
        // Pixels that only a painted item gives: the selected wire into the
        // Switch and the transparent frame's blend over the background.
        DMGroup* glassItem = GroupItem(map, glass);
        ASSERT_NE(glassItem, nullptr);
        RECT frame = WindowGroupRect(glassItem, glassItem->GetLayout().frame);
        EXPECT_EQ(Hex(WindowAt(map, POINT{frame.left + 2, frame.bottom - 3})),
                  Hex(WindowBlend(RGB(90, 160, 230), kBackground, 0.5f)));
        const std::filesystem::path dir(TestFolder::Process());
        EXPECT_TRUE(ui::WriteWindowPng(map->m_hWnd, (dir / "dataview-items.png").string()));
    }
    const std::string scene = (TestFolder::Process() / "dataview-items.zvs").string();
    ASSERT_EQ(SaveSceneFile(scene), IO_OK);
    // The file holds the operator whole.
    GetCOREInterface()->ResetScene();
    ASSERT_EQ(LoadSceneFile(scene), IO_OK);
    INode* loaded = GetCOREInterface()->GetINodeByName("Every Item");
    ASSERT_NE(loaded, nullptr);
    auto* again = dynamic_cast<PFDataOperator*>(loaded->GetObjectRef());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->NumSubOperators(), subOperators);
    EXPECT_EQ(again->NumGroups(), groups);
    GetCOREInterface()->ResetScene();
}

// The demo's "Launch" graph as the editor shows it, with the navigator; its
// boxes stand apart.
TEST_F(WindowPaint, PictureOfTheLaunchGraphWithTheNavigator) {
    WindowRegisterOperatorClasses();
    GetCOREInterface()->ResetScene();
    std::string error;
    ASSERT_NE(BuildLaunchScene(4, 10, error), nullptr) << error;
    INode* launch = GetCOREInterface()->GetINodeByName("Launch");
    ASSERT_NE(launch, nullptr);
    auto* op = dynamic_cast<PFDataOperator*>(launch->GetObjectRef());
    ASSERT_NE(op, nullptr);
    {
        MapWindow window(op);
        DataMap* map = window.map();
        ShowNavigator(map);
        ui::PaintAll();
        const std::vector<RECT> boxes = WindowBoxRects(map);
        EXPECT_EQ(int(boxes.size()), op->NumSubOperators()) << "one box per sub-operator, no blocks";
        EXPECT_EQ(WindowOverlaps(boxes), 0) << "no two boxes overlap";
        EXPECT_GT(map->GetNavigator()->GetScale(), 0.0f);
        EXPECT_TRUE(ui::WriteWindowPng(window.parent(),
                                       (TestFolder::Process() / "dataview-graph-launch.png").string()));
    }
    GetCOREInterface()->ResetScene();
}

}  // namespace
}  // namespace dataview_test
