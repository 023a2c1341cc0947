// Sub-operator boxes: mouse answers by region, selection and the other edits
// with their undo steps, labels, and renaming in place.
#include <gtest/gtest.h>

#include "host/object/Hold.h"
#include "host/scene/Interface.h"
#include "host/ui/Window.h"
#include "tests/dataoperator/dataview/boxes/BoxTestSupport.h"

namespace dataview_test {
namespace {

using BoxEditing = DataViewTest;

// Layout points of an open Value box of width 120 (body from y 7 to 32).
const POINT kBody{60, 20};
// These points fit only an open, upright box of that width. Closed, the box is 25 wide and its
// mark lies elsewhere, so a test that closes it needs another point.
const POINT kSizeGrip{117, 10};
const POINT kOpenClose{118, 30};
const POINT kActivity{10, 20};
const POINT kOutputSocket{12, 35};
const POINT kOutside{60, 60};

// The code in the hit record is both input and output: it carries the gesture from one mouse event
// to the next. A press on the body answers 9, a move with the button down turns 9 into the drag 5,
// and a release after 5 answers 0. The grip goes from 10 to the resize drag 6 in the same way.
TEST_F(BoxEditing, MouseAnswersFollowTheRegionUnderThePoint) {
    BoxScene scene;
    DMSubop* box = scene.Box(kValue);
    struct Row {
        const char* region;
        POINT at;
        int event;  // 0 move, 1 press, 2 release
        UINT flags;
        int code;
        bool hit;
        // Compared only when the call returns true; for the rows that expect false the value here
        // is not checked.
        int answer;
    };
    const Row rows[] = {
        {"body", kBody, 0, 0, 7, true, 0},
        {"size grip", kSizeGrip, 0, 0, 0, true, 10},
        {"open/close mark", kOpenClose, 0, 0, 0, false, 0},
        {"icon", kActivity, 0, 0, 0, true, 11},
        {"socket", kOutputSocket, 0, 0, 0, true, 13},
        {"outside", kOutside, 0, 0, 0, false, 0},
        {"drag from a press", kBody, 0, MK_LBUTTON, 9, true, 5},
        {"drag from the grip", kBody, 0, MK_LBUTTON, 10, true, 6},
        {"drag going on", kBody, 0, MK_LBUTTON, 5, true, 5},
        {"press on the icon", kActivity, 1, MK_LBUTTON, 0, true, 9},
        {"press on the grip", kSizeGrip, 1, MK_LBUTTON, 0, true, 10},
        {"press on a socket", kOutputSocket, 1, MK_LBUTTON, 0, true, 17},
        {"press on the body", kBody, 1, MK_LBUTTON, 0, true, 9},
        {"release after a move", kBody, 2, 0, 5, true, 0},
        {"release away from the icon", kBody, 2, 0, 9, true, -1},
        {"release on the grip", kSizeGrip, 2, 0, 0, true, 10},
        {"release of a hook drag", kBody, 2, 0, 17, false, 17},
    };
    for (const Row& r : rows) {
        // Every row starts from a fresh record holding its own incoming code, so no row depends on
        // the one before it.
        HitRecord hit{r.code, -1};
        POINT p = WindowPointOf(box, r.at);
        bool answer = r.event == 0   ? box->OnMouseMove(r.flags, p, hit)
                      : r.event == 1 ? box->OnLButtonDown(r.flags, p, hit)
                                     : box->OnLButtonUp(r.flags, p, hit);
        EXPECT_EQ(answer, r.hit) << r.region;
        if (r.hit) {
            EXPECT_EQ(hit.code, r.answer) << r.region;
        }
    }
    EXPECT_EQ(theHold.NumUndoSteps(), 0) << "none of these edits anything";
}

TEST_F(BoxEditing, TheMarksToggleOpenAndActivityAsLabelledSteps) {
    BoxScene scene;
    DMSubop* box = scene.Box(kValue);
    IPDViewItem* state = Item(box->GetSubOperator(0));
    HitRecord hit{0, -1};
    // The open/close mark acts on the press itself, unlike the activity icon, which acts on the
    // release.
    EXPECT_TRUE(box->OnLButtonDown(MK_LBUTTON, WindowPointOf(box, kOpenClose), hit));
    EXPECT_FALSE(state->GetOpen());
    EXPECT_EQ(hit.code, 0);
    EXPECT_EQ(box->GetWidth(), 25) << "closed, the box takes its minimum width";
    // Closed: body at the layout origin, mark at (14, 14).
    hit = HitRecord{0, -1};
    EXPECT_TRUE(box->OnLButtonDown(MK_LBUTTON, WindowPointOf(box, POINT{23, 23}), hit));
    EXPECT_TRUE(state->GetOpen());

    // Code 9 is what a press on the icon answers, so this is the release of a plain click. It
    // toggles the activity and leaves the code at 9. Below, 11, the code of hovering over the
    // icon, toggles it back.
    hit = HitRecord{9, -1};
    EXPECT_TRUE(box->OnLButtonUp(0, WindowPointOf(box, kActivity), hit));
    EXPECT_FALSE(state->IsActive());
    EXPECT_EQ(hit.code, 9);
    hit = HitRecord{11, -1};
    box->OnLButtonUp(0, WindowPointOf(box, kActivity), hit);
    EXPECT_TRUE(state->IsActive());
    EXPECT_EQ(UndoLabels(), (std::vector<std::string>{"Rollup Sub-Operator", "Rollout Sub-Operator",
                                                      "Dectivate Sub-Operator", "Activate Sub-Operator"}));
}

TEST_F(BoxEditing, SelectionStepsCarryTheirLabelsAndAnUnselectedBoxRecordsNone) {
    BoxScene scene;
    DMSubop* box = scene.Box(kValue);
    IPDViewItem* state = Item(box->GetSubOperator(0));
    // Nothing is selected yet, so both ways of deselecting change nothing and must not leave an
    // empty undo step.
    box->Deselect(true);
    EXPECT_EQ(theHold.NumUndoSteps(), 0);
    box->BoxDeselect(true);
    EXPECT_EQ(theHold.NumUndoSteps(), 0);
    box->Select(true, true);
    EXPECT_TRUE(box->IsSelected());
    box->Select(false, true);
    // Box selection also selects the box, and its step carries the same label as a plain
    // selection.
    box->SetBoxSelected(true, true);
    EXPECT_TRUE(state->GetBoxSelected());
    EXPECT_TRUE(box->IsSelected());
    box->BoxDeselect(true);
    box->SetBoxSelected(true, true);
    box->Select(true, false);  // no step of its own
    // One Deselect clears both the plain and the box selection, as a single step.
    box->Deselect(true);
    EXPECT_FALSE(state->GetSelected());
    EXPECT_FALSE(state->GetBoxSelected());
    box->Flip(true);
    EXPECT_TRUE(state->IsFlipped());
    EXPECT_EQ(UndoLabels(),
              (std::vector<std::string>{"Select Sub-Operator", "Deselect Sub-Operator", "Select Sub-Operator",
                                        "Box Deselect", "Select Sub-Operator", "Deselect Sub-Operator", "Flip"}));
}

TEST_F(BoxEditing, UndoOfEachEditRestoresTheStateAndRebuildsTheWindowOnce) {
    struct Row {
        const char* edit;
        // The lambdas in the table capture nothing, which is what lets them convert to plain
        // function pointers.
        void (*apply)(DMSubop*);
        bool (*changed)(IPDViewItem*);
    };
    const Row rows[] = {
        {"select", [](DMSubop* b) { b->Select(true, true); }, [](IPDViewItem* s) { return s->GetSelected(); }},
        {"move", [](DMSubop* b) { b->SetLocation(POINT{300, 200}, true); },
         [](IPDViewItem* s) {
             int x, y;
             s->GetLocation(x, y);
             return x == 300;
         }},
        {"resize", [](DMSubop* b) { b->SetWidth(150); }, [](IPDViewItem* s) { return s->GetWidth() == 150; }},
        {"flip", [](DMSubop* b) { b->Flip(true); }, [](IPDViewItem* s) { return s->IsFlipped(); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.edit);
        // A new scene for each edit starts the rebuild count at zero, so 1 after the undo means
        // that the edit itself caused no rebuild.
        BoxScene scene;
        DMSubop* box = scene.Box(kValue);
        IPDViewItem* state = Item(box->GetSubOperator(0));
        r.apply(box);
        ASSERT_TRUE(r.changed(state));
        ASSERT_TRUE(theHold.Undo());
        // From here on only the state is read. It is reached through the sub-operator, so it does
        // not depend on what the rebuild does with the window's items.
        EXPECT_FALSE(r.changed(state));
        EXPECT_EQ(scene.counting()->rebuilds, 1);
        ASSERT_TRUE(theHold.Redo());
        EXPECT_TRUE(r.changed(state));
        EXPECT_EQ(scene.counting()->rebuilds, 2);
        // The undo list outlives the scene, so its steps are dropped before the sub-operator they
        // refer to goes away.
        theHold.Reset();
    }
}

TEST_F(BoxEditing, TheLabelFallsBackFromTheDynamicNameToTheStoredOne) {
    BoxScene scene;
    DMSubop* box = scene.Box(kValue);
    IPDViewItem* state = Item(box->GetSubOperator(0));
    {
        HoldSuspendGuard guard;
        state->SetName(CStr("Speed"));
    }
    CStr dynamic;
    ASSERT_TRUE(state->IsUsingDynamicName());
    ASSERT_TRUE(state->GetDynamicName(dynamic)) << "a Value names itself by its value";
    EXPECT_STREQ(box->GetLabel().data(), dynamic.data());
    // With the dynamic name switched off, the stored name set above shows through; until then it
    // was hidden.
    state->UseDynamicName(false, false);
    EXPECT_STREQ(box->GetLabel().data(), "Speed");
    EXPECT_STREQ(box->GetOutputHook()->GetLabel().data(), "output ofSpeed");

    // A null sub-operator still yields an object, but one without state: it reports once, has a
    // fallback label and offers no hooks.
    DMSubop* missing = new DMSubop(static_cast<ReferenceTarget*>(nullptr), scene.map());
    EXPECT_FALSE(missing->HasState());
    EXPECT_STREQ(missing->GetLabel().data(), "No Name");
    EXPECT_EQ(missing->NumLinks(), 0) << "an item without state has no hooks";
    ASSERT_EQ(Recorded().messageBoxes.size(), 1u);
    EXPECT_EQ(Recorded().messageBoxes[0].text, "Can not create node");
    delete missing;

    // This constructor makes the sub-operator from a class ID, and an ID that yields no object
    // gives a different message. The messages are not cleared in between, so the count goes on to
    // 2.
    DMSubop* unknown = new DMSubop(Class_ID(0x1234, 0x5678), scene.map());
    EXPECT_FALSE(unknown->HasState());
    ASSERT_EQ(Recorded().messageBoxes.size(), 2u);
    EXPECT_EQ(Recorded().messageBoxes[1].text, "Can not create object");
    HitRecord hit{0, -1};
    EXPECT_FALSE(unknown->OnMouseMove(0, POINT{0, 0}, hit));
    delete unknown;
}

TEST_F(BoxEditing, WrappingRaisesAStoredWidthBelowTheMinimum) {
    BoxScene scene;
    ReferenceTarget* sub = AddSub(scene.op.get(), kValue);
    {
        HoldSuspendGuard guard;
        Item(sub)->SetWidth(10);
    }
    DMSubop* box = scene.Wrap(sub);
    // Wrapping writes the minimum back into the stored width; it does not merely draw the box
    // wider.
    EXPECT_EQ(Item(sub)->GetWidth(), box->GetMinWidth());
}

TEST_F(BoxEditing, StoredCoordinatesOutOfRangeAreClamped) {
    BoxScene scene;
    ReferenceTarget* sub = AddSub(scene.op.get(), kValue);
    {
        HoldSuspendGuard guard;
        // Both values are close to the limit of int, so adding such a width to such a location
        // would overflow. Clamping has to come before the sum, and a right edge beyond the left
        // one shows that nothing wrapped round. The - 1 in the expected edges is the rectangle's
        // growth by 1.
        Item(sub)->SetLocation(2147483000, -2147483000);
        Item(sub)->SetWidth(2147483000);
    }
    DMSubop* box = scene.Wrap(sub);
    RECT r = box->GetRect();
    EXPECT_EQ(r.left, kMaxMapCoordinate - 1);
    EXPECT_EQ(r.top, -kMaxMapCoordinate - 1);
    EXPECT_GT(r.right, r.left);
}

// ---- renaming ----

struct RenameScene : BoxScene {
    // Members are initialised in the order of their declaration, after the base scene, so box must
    // stand before state, which is read from it.
    DMSubop* box = Box(kValue);
    IPDViewItem* state = Item(box->GetSubOperator(0));
};

TEST_F(BoxEditing, EnterStoresTheFirstLineAndEndsTheEditing) {
    RenameScene scene;
    {
        HoldSuspendGuard guard;
        scene.state->SetName(CStr("Old"));
    }
    DMNameEdit* edit = scene.box->BeginRename(0);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->GetWindowTextString(), "Old");
    int start = -1, end = -1;
    edit->GetSel(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 3) << "all text selected";
    // Taking the focus switches the application's accelerators off, so that typed letters reach
    // the editor and do not run commands. Ending the editing must switch them on again.
    edit->SetFocus();
    EXPECT_FALSE(GetCOREInterface()->GetAcceleratorsEnabled());
    ui::TypeText("Speed");
    // Enter stores the text and tells the owner once, but does not delete the editor; that stays
    // with the caller.
    ui::KeyPress(VK_RETURN);
    EXPECT_STREQ(scene.state->GetName().data(), "Speed");
    EXPECT_EQ(scene.counting()->endEdits, 1);
    EXPECT_TRUE(GetCOREInterface()->GetAcceleratorsEnabled());
    delete edit;
}

TEST_F(BoxEditing, LosingTheFocusStoresAndEmptyTextRemovesTheName) {
    RenameScene scene;
    {
        HoldSuspendGuard guard;
        scene.state->SetName(CStr("Old"));
    }
    DMNameEdit* edit = scene.box->BeginRename(0);
    ASSERT_NE(edit, nullptr);
    edit->SetFocus();
    // The old name is selected as a whole when editing begins, so one backspace empties the text.
    ui::KeyPress(VK_BACK);
    SetFocus(scene.window->parent());  // a click elsewhere
    EXPECT_STREQ(scene.state->GetName().data(), "");
    EXPECT_TRUE(GetCOREInterface()->GetAcceleratorsEnabled());
    // Losing the focus stores the name without telling the owner that editing has ended; only
    // Enter does that.
    EXPECT_EQ(scene.counting()->endEdits, 0);
    delete edit;
}

TEST_F(BoxEditing, AnEditorDeletedByItsOwnerOnEnterStoresOnce) {
    RenameScene scene;
    DMNameEdit* edit = scene.box->BeginRename(0);
    ASSERT_NE(edit, nullptr);
    // The callback runs inside the Enter key handling, so after it returns the editor may no
    // longer exist and must not touch its own members. The lambda captures edit by reference, so
    // the test sees it become null.
    scene.counting()->onEndEdit = [&] {
        // The owner changes the name, then deletes the editor, whose control
        // loses the focus as it goes: that must not store again.
        scene.state->SetName(CStr("Changed"));
        delete edit;
        edit = nullptr;
    };
    edit->SetFocus();
    ui::TypeText("Typed");
    ui::KeyPress(VK_RETURN);
    EXPECT_EQ(edit, nullptr);
    // The name stays Changed only if the typed text is not stored again after the callback,
    // neither by the key handling nor by the loss of focus.
    EXPECT_STREQ(scene.state->GetName().data(), "Changed");
    EXPECT_TRUE(GetCOREInterface()->GetAcceleratorsEnabled());
}

}  // namespace
}  // namespace dataview_test
