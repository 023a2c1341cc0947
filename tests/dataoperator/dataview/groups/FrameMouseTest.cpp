// The group frame: resizing by its sides without cutting into the fitted
// rectangle, flipping, tightening; the hit codes of the mouse handlers; the
// lock toggle and the colour pick with their undo steps.
#include <gtest/gtest.h>

#include "host/object/Hold.h"
#include "host/scene/ColorDialog.h"
#include "host/scene/Interface.h"
#include "host/ui/Window.h"
#include "tests/dataoperator/dataview/groups/GroupTestSupport.h"

namespace dataview_test {
namespace {

using GroupFrame = DataViewTest;

POINT At(DMGroup* g, int x, int y) {
    POINT loc = g->GetLocation();
    return POINT{loc.x + x, loc.y + y};  // the view origin is (0, 0)
}

// One group object around a Value box, as the window builds it.
struct OneGroup {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* value = AddSub(op.get(), kValue, 100, 100);
    ReferenceTarget* object = AddGroup(op.get(), {value});
    MapWindow window{op.get()};
    DMGroup* group = GroupItem(window.map(), object);
    IPDViewGroup* state = Group(object);
};

TEST_F(GroupFrame, SizeCodesFromTheEdgeStrips) {
    struct Row {
        bool n, s, w, e;
        int hover;
    };
    const Row rows[] = {
        {true, false, false, false, 23},  {false, true, false, false, 24}, {false, false, true, false, 25},
        {false, false, false, true, 26},  {true, false, true, false, 27},  {true, false, false, true, 28},
        {false, true, true, false, 29},   {false, true, false, true, 30},
        // Opposite strips overlap on frames no more than 6 pixels across.
        {true, true, false, false, 23},   {false, false, true, true, 26},  {true, false, true, true, 28},
        {true, true, true, true, 28},     {false, true, true, true, 30},   {true, true, true, false, 29},
        {true, true, false, true, 28},
    };
    for (const Row& r : rows) {
        int side = GroupSideFromStrips(r.n, r.s, r.w, r.e);
        EXPECT_EQ(GroupHoverCode(side), r.hover) << r.n << r.s << r.w << r.e;
        EXPECT_EQ(GroupPressCode(side), r.hover + 8);
    }
    EXPECT_EQ(GroupSideFromStrips(false, false, false, false), -1);
}

TEST_F(GroupFrame, MouseCodesOfAnOpenFrame) {
    OneGroup g;
    ASSERT_NE(g.group, nullptr);
    int w = g.state->GetWidth(), h = g.state->GetHeight();
    struct Row {
        int x, y, hover, press;
    };
    const Row rows[] = {
        {w / 2, 1, 23, 31},      {w / 2, h - 1, 24, 32}, {1, h / 2, 25, 33},     {w - 1, h / 2, 26, 34},
        {1, 1, 27, 35},          {w - 2, 1, 28, 36},     {1, h - 2, 29, 37},     {w - 2, h - 2, 30, 38},
        {w / 2, h / 2, 0, 9},    {w - 8, 8, 21, 9},      {w - 22, 10, 22, 9},
    };
    for (const Row& r : rows) {
        HitRecord hover;
        EXPECT_TRUE(g.group->OnMouseMove(0, At(g.group, r.x, r.y), hover));
        EXPECT_EQ(hover.code, r.hover) << r.x << "," << r.y;
        HitRecord press;
        EXPECT_TRUE(g.group->OnLButtonDown(0, At(g.group, r.x, r.y), press));
        EXPECT_EQ(press.code, r.press) << r.x << "," << r.y;
        EXPECT_EQ(g.group->GetHighlight(), r.press == 9 ? 1 : 2);
        g.group->ClearHighlight();
    }
    HitRecord outside;
    outside.code = 5;
    EXPECT_FALSE(g.group->OnMouseMove(0, At(g.group, w, h / 2), outside));
    EXPECT_FALSE(g.group->OnLButtonDown(0, At(g.group, -1, h / 2), outside));
    EXPECT_EQ(outside.code, 5);
    // A release that ends a click in PreMove, and one after anything else.
    HitRecord up;
    up.code = 9;
    EXPECT_TRUE(g.group->OnLButtonUp(0, At(g.group, w / 2, h / 2), up));
    EXPECT_EQ(up.code, -1);
    up.code = 31;
    EXPECT_TRUE(g.group->OnLButtonUp(0, At(g.group, w / 2, h / 2), up));
    EXPECT_EQ(up.code, 0);
    EXPECT_EQ(g.group->GetHighlight(), 0);
    EXPECT_TRUE(UndoLabels().empty());
}

TEST_F(GroupFrame, ClosedAndNestedFramesOnlyMove) {
    Fixture f = NestedGroupsFixture();  // Outer (open) {Value, Inner (closed) {Convert}}
    MapWindow window(f.op.get());
    DMGroup* inner = GroupItem(window.map(), f.groups[1]);
    int w = Group(f.groups[1])->GetWidth();
    // Closed: hovering anywhere but the marks is 0, a press is a move.
    for (POINT p : {POINT{1, 5}, POINT{w / 2, 20}, POINT{w - 1, 20}}) {
        HitRecord hover, press;
        EXPECT_TRUE(inner->OnMouseMove(0, At(inner, p.x, p.y), hover));
        EXPECT_EQ(hover.code, 0);
        EXPECT_TRUE(inner->OnLButtonDown(0, At(inner, p.x, p.y), press));
        EXPECT_EQ(press.code, 9);
    }
    HitRecord mark;
    EXPECT_TRUE(inner->OnMouseMove(0, At(inner, w - 22, 10), mark));
    EXPECT_EQ(mark.code, 22);
    EXPECT_TRUE(inner->OnMouseMove(0, At(inner, w - 8, 8), mark));
    EXPECT_EQ(mark.code, 21);

    // Inside a closed group a press is not the nested group's.
    {
        HoldSuspendGuard guard;
        Group(f.groups[0])->Close();
        Group(f.groups[1])->Open();
    }
    inner->ClearHighlight();
    HitRecord normal;
    EXPECT_FALSE(inner->OnLButtonDown(0, At(inner, 1, 20), normal));
    EXPECT_EQ(inner->GetHighlight(), 1);
    inner->ClearHighlight();
    HitRecord other;
    other.code = 1;
    EXPECT_FALSE(inner->OnLButtonDown(0, At(inner, 1, 20), other));
    EXPECT_EQ(inner->GetHighlight(), 0);
    HitRecord hover;
    EXPECT_TRUE(inner->OnMouseMove(0, At(inner, 1, 20), hover));
    EXPECT_EQ(hover.code, 0);
}

TEST_F(GroupFrame, SocketsOfABoxInAClosedGroupAreNotOffered) {
    Fixture f = NestedGroupsFixture();
    MapWindow window(f.op.get());
    DMOperator* convert = Box(window.map(), f.subs[1]);  // in the closed Inner
    ASSERT_TRUE(convert->IsInClosedGroup());
    ASSERT_GT(convert->NumInputHooks(), 0);
    RECT socket = convert->GetInputSocket(0);
    POINT o = convert->GetLayoutOrigin();
    POINT p{o.x + (socket.left + socket.right) / 2, o.y + (socket.top + socket.bottom) / 2};
    HitRecord hover;
    convert->OnMouseMove(0, p, hover);
    EXPECT_NE(hover.code, 13);
    HitRecord press;
    convert->OnLButtonDown(0, p, press);
    EXPECT_NE(press.code, 13);
    // The hooks of the box ignore the mouse everywhere.
    DMHook* hook = convert->GetInputHook(0);
    auto hookHits = [hook]() {
        RECT r = hook->GetRect();
        int hits = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                HitRecord h;
                hits += hook->OnMouseMove(0, POINT{x, y}, h) ? 1 : 0;
            }
        return hits;
    };
    EXPECT_EQ(hookHits(), 0);
    {
        HoldSuspendGuard guard;
        Group(f.groups[1])->Open();
    }
    HitRecord open;
    convert->OnMouseMove(0, p, open);
    EXPECT_EQ(open.code, 13);
    EXPECT_GT(hookHits(), 0);
}

TEST_F(GroupFrame, ResizingNeverCutsIntoTheFittedRectangle) {
    OneGroup g;
    RECT fitted = g.group->GetFittedRect();
    ASSERT_TRUE(SameRect(StoredFrame(g.state), fitted));  // tightened
    struct Step {
        int side, dx, dy;
        RECT expect;  // relative to the fitted rectangle's edges
    };
    // Each row continues from the one before.
    const Step steps[] = {
        {kGroupWest, 10, 0, {0, 0, 0, 0}},      // inwards: stays
        {kGroupWest, -10, 0, {-10, 0, 0, 0}},   // outwards
        {kGroupWest, 6, 0, {-4, 0, 0, 0}},      // back in, still outside
        {kGroupWest, 4, 0, {-4, 0, 0, 0}},      // would touch: stays, not clamped
        {kGroupNorthEast, 5, -5, {-4, -5, 5, 0}},
        {kGroupSouthEast, -20, 7, {-4, -5, 5, 7}},  // east would cross: only south moves
        {kGroupSouth, 0, -7, {-4, -5, 5, 7}},
    };
    for (const Step& s : steps) {
        g.group->ResizeSide(s.side, POINT{s.dx, s.dy});
        RECT r = g.group->GetResizeRect();
        RECT want{fitted.left + s.expect.left, fitted.top + s.expect.top, fitted.right + s.expect.right,
                  fitted.bottom + s.expect.bottom};
        EXPECT_TRUE(SameRect(r, want)) << s.side << " " << s.dx << "," << s.dy << ": " << r.left << " " << r.top
                                       << " " << r.right << " " << r.bottom;
        EXPECT_TRUE(g.group->IsResizing());
        EXPECT_TRUE(SameRect(g.group->GetRect(), Grown(r, 1)));
    }
    // The size mode's release stores the frame and loosens the group.
    RECT final = g.group->GetResizeRect();
    g.group->EndResize();
    g.group->SetFrameRect(final);
    g.group->Loosen();
    EXPECT_TRUE(SameRect(StoredFrame(g.state), final));
    EXPECT_FALSE(g.state->GetTighten());
    EXPECT_TRUE(UndoLabels().empty());
}

TEST_F(GroupFrame, ResizingANestedGroupPreviewsTheParentsAroundIt) {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* v = AddSub(op.get(), kValue, 100, 100);
    ReferenceTarget* inner = AddGroup(op.get(), {v});
    ReferenceTarget* middle = AddGroup(op.get(), {inner});
    ReferenceTarget* outer = AddGroup(op.get(), {middle});
    MapWindow window(op.get());
    DMGroup* ii = GroupItem(window.map(), inner);
    DMGroup* mi = GroupItem(window.map(), middle);
    DMGroup* oi = GroupItem(window.map(), outer);
    RECT storedOuter = StoredFrame(Group(outer));
    ii->ResizeSide(kGroupWest, POINT{-10, 0});
    ii->ResizeSide(kGroupSouth, POINT{0, 12});
    RECT r = ii->GetResizeRect();
    // Each tightened parent previews the frame fitted around the one inside
    // (whose rectangle is its frame grown by 1); nothing is stored yet.
    ASSERT_TRUE(mi->IsResizing() && oi->IsResizing());
    EXPECT_TRUE(SameRect(mi->GetResizeRect(), Framed(Grown(r, 1))));
    EXPECT_TRUE(SameRect(oi->GetResizeRect(), Framed(Grown(mi->GetResizeRect(), 1))));
    EXPECT_TRUE(SameRect(StoredFrame(Group(outer)), storedOuter));
    // The release stores the inner frame; the parents fit around it.
    for (DMGroup* g : {ii, mi, oi}) g->EndResize();
    ii->SetFrameRect(r);
    EXPECT_TRUE(SameRect(StoredFrame(Group(middle)), Framed(Grown(r, 1))));
    EXPECT_TRUE(SameRect(StoredFrame(Group(outer)), Framed(Grown(StoredFrame(Group(middle)), 1))));
}

TEST_F(GroupFrame, AnEmptyGroupGrowsOutwardsFromItsCorner) {
    Fixture f = NestedGroupsFixture();
    MapWindow window(f.op.get());
    DMGroup* empty = GroupItem(window.map(), f.groups[2]);
    IPDViewGroup* state = Group(f.groups[2]);
    RECT start = StoredFrame(state);
    int width = state->GetWidth();
    ASSERT_EQ(start.bottom - start.top, 36);
    empty->ResizeSide(kGroupWest, POINT{5, 0});
    empty->ResizeSide(kGroupNorth, POINT{0, 5});
    EXPECT_TRUE(SameRect(empty->GetResizeRect(), start));
    empty->ResizeSide(kGroupNorthWest, POINT{-5, -5});
    RECT r = empty->GetResizeRect();
    EXPECT_EQ(r.left, start.left - 5);
    EXPECT_EQ(r.top, start.top - 5);
    for (int i = 0; i < 4; ++i) empty->ResizeSide(kGroupSouthEast, POINT{-3, -20});
    r = empty->GetResizeRect();
    EXPECT_GT(r.right - r.left, width);
    EXPECT_GT(r.bottom - r.top, 36);
    EXPECT_EQ(r.right - r.left, width + 2);  // 5 out, then 3 in; a second 3 would reach the stored width
}

TEST_F(GroupFrame, FlippingATightenedGroupMakesRoomForTheTitleOnBothSides) {
    // A group around a group: its members' rectangle does not depend on
    // which sockets the flip counts.
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* v = AddSub(op.get(), kValue, 100, 100);
    ReferenceTarget* inner = AddGroup(op.get(), {v});
    ReferenceTarget* outer = AddGroup(op.get(), {inner});
    MapWindow window(op.get());
    DMGroup* group = GroupItem(window.map(), outer);
    IPDViewGroup* state = Group(outer);
    RECT members = GroupItem(window.map(), inner)->GetRect();
    RECT before = StoredFrame(state);
    ASSERT_TRUE(SameRect(before, Framed(members)));
    group->Flip();
    EXPECT_TRUE(state->IsFlipped());
    RECT after = StoredFrame(state);
    EXPECT_TRUE(SameRect(after, RECT{before.left, before.top, before.right, before.bottom + 16}));
    EXPECT_EQ(after.bottom, members.bottom + 22);
    // The title bar is now at the bottom.
    EXPECT_EQ(group->GetLayout().title.bottom, after.bottom - after.top);
    EXPECT_EQ(group->GetLayout().title.top, after.bottom - after.top - 16);
    // Fitting again takes the room back.
    group->FitToMembers();
    EXPECT_TRUE(SameRect(StoredFrame(state), Framed(members, true)));
    // Back: the title needs room above, so the frame grows upwards.
    group->Flip();
    EXPECT_FALSE(state->IsFlipped());
    RECT back = StoredFrame(state);
    EXPECT_TRUE(SameRect(back, RECT{members.left - 6, members.top - 22, members.right + 6, members.bottom + 22}));
    // A frame that is large enough keeps its size.
    group->Flip();
    EXPECT_TRUE(SameRect(StoredFrame(state), back));
}

TEST_F(GroupFrame, TightenTogglesAndFitsTheFrame) {
    OneGroup g;
    RECT fitted = g.group->GetFittedRect();
    g.group->Tighten();  // tightened -> loose, the frame stays
    EXPECT_FALSE(g.state->GetTighten());
    RECT larger = Grown(fitted, 30);
    g.group->SetFrameRect(larger);
    g.group->FitToMembers();  // a loose group keeps a frame that holds its members
    EXPECT_TRUE(SameRect(StoredFrame(g.state), larger));
    g.group->Tighten();
    EXPECT_TRUE(g.state->GetTighten());
    EXPECT_TRUE(SameRect(StoredFrame(g.state), fitted));
    EXPECT_TRUE(UndoLabels().empty());
}

TEST_F(GroupFrame, ClosingThroughTheLockClearsTheMembersSelections) {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* v = AddSub(op.get(), kValue, 100, 100);
    ReferenceTarget* c = AddSub(op.get(), kConvert, 100, 200);
    Wire(v, c, 0);
    ReferenceTarget* object = AddGroup(op.get(), {v, c});
    {
        HoldSuspendGuard guard;
        Item(c)->SetBoxSelected(true);
        Item(c)->SetInputWireSelected(0, true);
        Item(v)->SetSelected(true);
    }
    MapWindow window(op.get());
    DMGroup* group = GroupItem(window.map(), object);
    int w = Group(object)->GetWidth();
    HitRecord up;
    EXPECT_TRUE(group->OnLButtonUp(0, At(group, w - 22, 10), up));  // the lock mark
    EXPECT_EQ(up.code, 0);
    EXPECT_TRUE(Group(object)->IsClosed());
    EXPECT_FALSE(Item(c)->GetBoxSelected());
    EXPECT_FALSE(Item(c)->GetInputWireSelected(0));
    EXPECT_TRUE(Item(v)->GetSelected());  // only box selection is cleared
    EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Close Group"});
    {
        HoldSuspendGuard guard;
        Item(c)->SetBoxSelected(true);
    }
    group = GroupItem(window.map(), object);
    EXPECT_TRUE(group->OnLButtonUp(0, At(group, w - 22, 10), up));
    EXPECT_FALSE(Group(object)->IsClosed());
    EXPECT_TRUE(Item(c)->GetBoxSelected());  // opening changes no selection
    EXPECT_EQ(UndoLabels(), (std::vector<std::string>{"Close Group", "Open Group"}));
    theHold.Undo();
    EXPECT_TRUE(Group(object)->IsClosed());
}

TEST_F(GroupFrame, ColourPickKeepsTheColourOnOkAndRestoresItOnCancel) {
    OneGroup g;
    {
        HoldSuspendGuard guard;
        g.state->SetColor(0x112233);
        g.state->SetName(CStr("Mine"));
    }
    std::vector<ColorDialogRequest> asked;
    bool accept = true;
    SetColorDialogResponder([&](const ColorDialogRequest& r, std::vector<COLORREF>& picked) {
        asked.push_back(r);
        picked = {0x0000FF, 0x00FF00};
        return accept;
    });
    int w = g.state->GetWidth();
    HitRecord up;
    up.code = 9;
    EXPECT_TRUE(g.group->OnLButtonUp(0, At(g.group, w - 8, 8), up));
    EXPECT_EQ(up.code, 0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].caption, "Mine Color");
    EXPECT_EQ(asked[0].owner, g.window.parent());
    EXPECT_EQ(asked[0].initial, COLORREF(0x112233));
    EXPECT_EQ(g.state->GetColor(), 0x00FF00);
    EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Color Change"});

    accept = false;
    g.group = GroupItem(g.window.map(), g.object);
    EXPECT_TRUE(g.group->OnLButtonUp(0, At(g.group, w - 8, 8), up));
    EXPECT_EQ(g.state->GetColor(), 0x00FF00);
    EXPECT_EQ(UndoLabels().size(), 1u);
    EXPECT_FALSE(theHold.Holding());

    // Inside a caller's hold the changes stay in that hold.
    accept = true;
    theHold.Begin();
    g.group->PickColor();
    EXPECT_TRUE(theHold.Holding());
    theHold.Accept("Outer");
    EXPECT_EQ(UndoLabels(), (std::vector<std::string>{"Color Change", "Outer"}));
    SetColorDialogResponder(nullptr);
}

TEST_F(GroupFrame, EditsRecordTheirStepsOnlyWhenSomethingChanges) {
    OneGroup g;
    EXPECT_FALSE(g.group->Open(true));  // open already
    g.group->Deselect(true);            // not selected
    EXPECT_TRUE(UndoLabels().empty());
    EXPECT_TRUE(g.group->Close(true));
    EXPECT_FALSE(g.group->Close(true));
    g.group->Select(true, true);
    g.group->Deselect(true);
    g.group->SetTransparent(true);
    g.group->SetTransparent(true);  // a step even when nothing changes
    g.group->SetTransparent(false);
    g.group->SetLocation(POINT{7, 9}, true);
    EXPECT_EQ(UndoLabels(), (std::vector<std::string>{"Close Group", "Select Group", "Deselect Group",
                                                      "Transparent Group", "Transparent Group", "Opaque Group",
                                                      "Move Group"}));
    int x = 0, y = 0;
    g.state->GetLocation(x, y);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 9);
    EXPECT_FALSE(g.state->IsTransparent());
}

TEST_F(GroupFrame, RenamingOverTheTitleAndCommentsWhereTheMouseWas) {
    OneGroup g;
    {
        HoldSuspendGuard guard;
        g.state->SetName(CStr("Old"));
    }
    DMNameEdit* edit = g.group->BeginRename();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->GetWindowTextString(), "Old");
    edit->SetFocus();
    ui::TypeText("Frame");
    ui::KeyPress(VK_RETURN);
    EXPECT_STREQ(g.state->GetName().c_str(), "Frame");
    delete edit;

    // The comments editor opens, with the host's main window as parent,
    // where the last right-button release hit the group.
    HitRecord right;
    EXPECT_TRUE(g.group->OnRButtonUp(0, At(g.group, 30, 20), right));
    EXPECT_EQ(g.group->GetContextPoint().x, 30);
    EXPECT_EQ(g.group->GetContextPoint().y, 20);
    g.group->EditComments(POINT{0, 0});
    HWND comments = g.state->GetCommentsWindow();
    ASSERT_NE(comments, nullptr);
    HWND main = GetCOREInterface()->GetMAXHWnd();
    EXPECT_TRUE(GetParent(comments) == main || GetWindow(comments, GW_OWNER) == main);
    g.state->CloseCommentsWindow();

    // With comments, a press on the comments mark opens the editor too and
    // leaves the mode as it was.
    {
        HoldSuspendGuard guard;
        g.state->SetComments(CStr("note"));
    }
    HitRecord press;
    press.code = 1;
    EXPECT_TRUE(g.group->OnLButtonDown(0, At(g.group, 3, 5), press));
    EXPECT_EQ(press.code, 1);
    EXPECT_NE(g.state->GetCommentsWindow(), nullptr);
    g.state->CloseCommentsWindow();
}

TEST_F(GroupFrame, AMoveDragOnlyMovesTheDragLocation) {
    OneGroup g;
    RECT before = StoredFrame(g.state);
    g.group->MoveBy(POINT{10, 5});
    g.group->MoveBy(POINT{1, 1});
    EXPECT_TRUE(g.group->IsMoving());
    EXPECT_EQ(g.group->GetHighlight(), 2);
    EXPECT_EQ(g.group->GetLocation().x, before.left + 11);
    EXPECT_EQ(g.group->GetLocation().y, before.top + 6);
    EXPECT_TRUE(SameRect(StoredFrame(g.state), before));
    g.group->EndMove();
    EXPECT_EQ(g.group->GetLocation().x, before.left);
}

}  // namespace
}  // namespace dataview_test
