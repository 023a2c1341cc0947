// Clone drags: what is imaged, the options dialog and its remembered
// choice, the paste at the dragged distance, input while the dialog is open,
// and the translucent images on screen.
#include <gtest/gtest.h>

#include <filesystem>

#include "dataoperator/dataview/DataViewState.h"
#include "dataoperator/dataview/modes/CloneMode.h"
#include "host/object/Hold.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "tests/dataoperator/dataview/selection/SelectionScenes.h"
#include "tests/dataoperator/dataview/support/Gestures.h"
#include "tests/support/TestFolder.h"

namespace dataview_test {
namespace {

using CloneDrags = DataViewTest;

// These are the Win32 values of IDOK and IDCANCEL, used as the button that ends a scripted dialog.
constexpr int kOk = 1, kCancel = 2;

// The sub-operators of the operator that the list does not name.
std::vector<ReferenceTarget*> NewSubs(PFDataOperator* op, const std::vector<ReferenceTarget*>& before) {
    std::vector<ReferenceTarget*> out;
    // Compared by pointer, so a copy that looks just like its source still counts as new. The
    // result keeps the operator's own order.
    for (int i = 0; i < op->NumSubOperators(); ++i)
        if (std::find(before.begin(), before.end(), op->GetSubOperator(i)) == before.end())
            out.push_back(op->GetSubOperator(i));
    return out;
}

// Shift held, a press on the point and a drag by (dx, dy) in three moves;
// answers the clone mode's origin: the press.
POINT ShiftDragTo(DataMap* map, POINT from, int dx, int dy) {
    // Shift and the left button are both still down when this returns, so the caller has to end
    // the drag with a release or a right click.
    KeyDown(map, VK_SHIFT);
    Press(map, from, MK_SHIFT);
    MoveTo(map, POINT{from.x + 4, from.y + 4}, MK_SHIFT | MK_LBUTTON);
    MoveTo(map, POINT{from.x + 6, from.y + 6}, MK_SHIFT | MK_LBUTTON);
    // The last move carries the full distance from the press, not from the small moves before it:
    // with dx = 60 the pointer ends at from.x + 60, not at from.x + 66.
    MoveTo(map, POINT{from.x + dx, from.y + dy}, MK_SHIFT | MK_LBUTTON);
    return from;
}

CloneMode* Cloning(DataMap* map) {
    // The id is compared before the cast because static_cast checks nothing at run time. Any other
    // mode gives null, which the tests assert on before they use the result.
    return map->GetMouseMode()->GetId() == kCloneMode ? static_cast<CloneMode*>(map->GetMouseMode()) : nullptr;
}

TEST_F(CloneDrags, AnInstanceIsPastedAtTheDistanceFromPressToReleaseAndTheChoiceIsRemembered) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 40, 40);
    ReferenceTarget* b = s.Add(kValue, 240, 40);
    // The selection lies on the box that is not dragged, so an image count of 1 shows that the
    // pressed box alone decides what is cloned.
    SetSelected(b, true);
    DataMap* map = s.Open();
    const std::vector<ReferenceTarget*> before{a, b};
    // The answers must be in place before the release, since the dialog opens and closes inside
    // that call. The reference stays bound to this script and collects what the dialog showed.
    DialogAnswer& answer = AnswerDialogs({1350, kOk});

    const POINT from = s.At(a, kOnLabel);
    const POINT origin = ShiftDragTo(map, from, 60, 120);
    CloneMode* clone = Cloning(map);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->NumImages(), 1) << "an unselected box is cloned alone";
    EXPECT_EQ(clone->GetOrigin().x, origin.x);
    EXPECT_EQ(clone->GetOrigin().y, origin.y);
    EXPECT_EQ(ModeCursorId(map), kCursorShiftSelect);
    EXPECT_EQ(CaptureOwner(), map->m_hWnd);
    const POINT release{from.x + 60, from.y + 120};
    // The dialog and the paste both run before this returns, so everything below can be read at
    // once.
    Release(map, release, MK_SHIFT);

    ASSERT_EQ(answer.requests.size(), 1u);
    EXPECT_EQ(answer.requests[0].templateId, kCloneOptionsDialog);
    EXPECT_EQ(answer.checkedAtStart[0], std::vector<int>{kCloneOptionsCopy}) << "Copy the first time";
    POINT screen = release;
    // ClientToScreen overwrites its point, hence the copy: the distance checks below still need
    // the release in client coordinates.
    ClientToScreen(map->m_hWnd, &screen);
    EXPECT_EQ(answer.placedAt[0].left, screen.x - 35);
    EXPECT_EQ(answer.placedAt[0].top, screen.y - 80);

    auto added = NewSubs(s.op.get(), before);
    ASSERT_EQ(added.size(), 1u);
    int ax, ay, nx, ny;
    Item(a)->GetLocation(ax, ay);
    Item(added[0])->GetLocation(nx, ny);
    // The press is the origin, so the copy lies exactly (60, 120) from its source. Measuring from
    // the first small move at (4, 4) would give (56, 116) instead.
    EXPECT_EQ(nx - ax, release.x - origin.x);
    EXPECT_EQ(ny - ay, release.y - origin.y);
    EXPECT_TRUE(Item(added[0])->IsInstanced());
    EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Clone"});
    EXPECT_EQ(ModeId(map), kNormalMode);
    EXPECT_EQ(CaptureOwner(), nullptr);
    // The choice lives in the shared view state and not in the mode, which is gone by now; that is
    // how the next drag can find it.
    EXPECT_EQ(GetDataViewState().cloneChoice, 1);
    KeyUp(map, VK_SHIFT);

    // The second dialog starts with the choice made the first time.
    DialogAnswer& again = AnswerDialogs({kCancel});
    ShiftDragTo(map, s.At(a, kOnLabel), 30, 90);
    // The first drag moved only the copy, so the old press point is still right for this box.
    Release(map, POINT{from.x + 30, from.y + 90}, MK_SHIFT);
    ASSERT_EQ(again.requests.size(), 1u);
    EXPECT_EQ(again.checkedAtStart[0], std::vector<int>{kCloneOptionsInstance});
    // The list holds only the two original boxes, so the instance from the first drag is still
    // counted; a second paste would make this 2.
    EXPECT_EQ(NewSubs(s.op.get(), before).size(), 1u) << "Cancel pastes nothing";
    KeyUp(map, VK_SHIFT);
}

TEST_F(CloneDrags, ASelectedItemClonesTheWholeSelectionAndARightReleaseCancels) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 40, 40);
    ReferenceTarget* b = s.Add(kValue, 240, 40);
    ReferenceTarget* c = s.Add(kValue, 40, 200);
    SetSelected(a, true);
    SetSelected(b, true);
    DataMap* map = s.Open();
    // Taken after the window opens, so that only rebuilds caused by the drag and its cancelling
    // are counted below.
    const int rebuilds = s.counting()->rebuilds;
    ShiftDragTo(map, s.At(a, kOnLabel), 50, 50);
    CloneMode* clone = Cloning(map);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->NumImages(), 2);
    const POINT end{s.At(a, kOnLabel).x + 50, s.At(a, kOnLabel).y + 50};
    // The left button is still down here: the right click arrives in the middle of the drag, and
    // must end it without opening a menu.
    RightPress(map, end, MK_SHIFT | MK_LBUTTON);
    RightRelease(map, end, MK_SHIFT | MK_LBUTTON);
    EXPECT_EQ(ModeId(map), kNormalMode);
    EXPECT_EQ(s.counting()->rebuilds, rebuilds + 1);
    EXPECT_TRUE(Recorded().menus.empty());
    // The left button comes up only after the cancel. This late release finds the normal mode and
    // must not paste.
    Release(map, end, MK_SHIFT);
    EXPECT_EQ(s.op->NumSubOperators(), 3) << "nothing pasted";
    EXPECT_TRUE(UndoLabels().empty());
    (void)c;
}

TEST_F(CloneDrags, AnUnselectedBlockPressedOnItsNameBandIsClonedWhole) {
    Scene s;
    auto m = AddBlockOfThree(s, 60, 30);
    DataMap* map = s.Open();
    // The cast is unchecked, so the next line confirms the class before anything is called on the
    // block.
    DMBlock* block = static_cast<DMBlock*>(s.Box(m[0]));
    ASSERT_TRUE(block->IsKindOf(RUNTIME_CLASS(DMBlock)));
    RECT band;
    GetRgnBox(block->BandRegion(), &band);
    // The middle of the band's bounding rectangle is in layout coordinates, while the mouse
    // helpers take client points, so it is converted first.
    const POINT onBand = AtLayout(block, POINT{(band.left + band.right) / 2, (band.top + band.bottom) / 2});
    AnswerDialogs({kOk});
    ShiftDragTo(map, onBand, 150, 20);
    CloneMode* clone = Cloning(map);
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(clone->NumImages(), 1);
    EXPECT_TRUE(clone->GetImage(0).block);
    Release(map, POINT{onBand.x + 150, onBand.y + 20}, MK_SHIFT);
    EXPECT_EQ(s.op->NumSubOperators(), 4 + 3) << "the three members are copied with the block";
    EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Clone"});
}

TEST_F(CloneDrags, InputWhileTheDialogIsOpenChangesNothing) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 40, 40);
    DataMap* map = s.Open();
    DialogAnswer& answer = AnswerDialogs({kCancel});
    // These starting values make the test fail if the callback never runs: busy stays false,
    // modeDuring null and parentEnabled true. The two equal counts of -1 would not reveal it by
    // themselves.
    int rebuildsBefore = -1, rebuildsDuring = -1;
    bool busy = false, parentEnabled = true;
    DMMouseMode* modeDuring = nullptr;
    // Runs inside the release, while the dialog is open. It captures the locals by reference, so
    // they have to be declared before it and outlive that call.
    answer.during = [&] {
        DMMouseMode* mode = map->GetMouseMode();
        busy = mode->IsBusy();
        rebuildsBefore = s.counting()->rebuilds;
        // SendMessage returns only after the window has handled the message, so each request has
        // had its chance to act before the state is read below.
        map->SendMessage(kDataMapNormalMode);
        map->SendMessage(kDataMapCancelMode);
        map->SendMessage(kDataMapPanTool);
        map->SendMessage(kDataMapRebuild);
        map->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
        map->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(20, 20));
        map->SendMessage(WM_KEYUP, VK_SHIFT, 0);
        // Compares the object and not just its id: a clone mode that was replaced by another one
        // would also leave this null.
        modeDuring = map->GetMouseMode() == mode ? mode : nullptr;
        rebuildsDuring = s.counting()->rebuilds;
        parentEnabled = IsWindowEnabled(GetParent(map->m_hWnd)) != FALSE;
    };
    ShiftDragTo(map, s.At(a, kOnLabel), 50, 90);
    const int rebuilds = s.counting()->rebuilds;
    Release(map, POINT{s.At(a, kOnLabel).x + 50, s.At(a, kOnLabel).y + 90}, MK_SHIFT);
    ASSERT_EQ(answer.requests.size(), 1u);
    EXPECT_TRUE(busy);
    EXPECT_NE(modeDuring, nullptr) << "the clone mode stays current while its dialog runs";
    EXPECT_EQ(rebuildsDuring, rebuildsBefore) << "the rebuild waits for the dialog";
    EXPECT_FALSE(parentEnabled) << "the modal dialog disables the window's frame";
    EXPECT_EQ(ModeId(map), kNormalMode);
    EXPECT_EQ(s.op->NumSubOperators(), 1);
    // The rebuild asked for during the dialog is made up for afterwards. Only a lower bound is
    // checked, so further rebuilds at the end of the mode are allowed.
    EXPECT_GE(s.counting()->rebuilds, rebuilds + 1);
    KeyUp(map, VK_SHIFT);
}

TEST_F(CloneDrags, ACloneModeWithoutItemsReportsItAndHasNoImages) {
    Scene s;
    s.Add(kValue, 40, 40);
    s.Open();
    {
        // The cast selects the constructor for a single item; the empty list below goes to the one
        // for several. Each reports with its own text, in this order.
        CloneMode none(static_cast<DMItem*>(nullptr));
        EXPECT_EQ(none.NumImages(), 0);
    }
    {
        CloneMode empty{std::vector<DMItem*>{}};
        EXPECT_EQ(empty.NumImages(), 0);
    }
    ASSERT_EQ(Recorded().messageBoxes.size(), 2u);
    EXPECT_EQ(Recorded().messageBoxes[0].text, "Can not clone item");
    EXPECT_EQ(Recorded().messageBoxes[1].text, "Can not clone items");
}

TEST_F(CloneDrags, GroupImagesComeFirstTheLargerGroupBeforeTheNestedOneAndNothingTwice) {
    Scene s;
    auto m = AddBlockOfThree(s, 60, 30);
    ReferenceTarget* v = s.Add(kValue, 260, 40);
    ReferenceTarget* inner = AddGroup(s.op.get(), {v});
    ReferenceTarget* outer = AddGroup(s.op.get(), {m[0], m[1], m[2], inner});
    DataMap* map = s.Open();
    DMGroup* outerItem = GroupItemOf(map, outer);
    DMGroup* innerItem = GroupItemOf(map, inner);
    ASSERT_NE(outerItem, nullptr);
    ASSERT_NE(innerItem, nullptr);
    DMItem* block = s.Box(m[0]);
    // The nested group and the block are listed too: each is imaged once.
    CloneMode clone(std::vector<DMItem*>{innerItem, block, outerItem});
    // Three items go in and four images come out: the outer group, the nested group, the block,
    // and the Value's box, which is reached only through its group.
    ASSERT_EQ(clone.NumImages(), 4);
    EXPECT_EQ(clone.GetImage(0).group, outerItem);
    EXPECT_EQ(clone.GetImage(1).group, innerItem);
    int blocks = 0, boxes = 0;
    // The order of the last two images is left open, so they are counted by kind. The parentheses
    // choose which counter is raised.
    for (int i = 2; i < 4; ++i) (clone.GetImage(i).block ? blocks : boxes) += 1;
    EXPECT_EQ(blocks, 1);
    EXPECT_EQ(boxes, 1);
}

TEST_F(CloneDrags, TheImagesAreBlendedOverTheItemsOnScreen) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 40, 40);
    DataMap* map = s.Open();
    ui::PaintAll();
    const POINT from = s.At(a, kOnLabel);
    // A point of the box's body away from its text.
    const POINT body = s.At(a, POINT{5, 30});
    // Read before the drag, as the plain colour to which the image is compared.
    const COLORREF boxColour = ui::WindowPixel(map->m_hWnd, body.x, body.y);
    ShiftDragTo(map, from, 90, 130);
    ui::PaintAll();
    // The image keeps the pointer's place on the box from the press.
    const POINT imageBody{body.x + 90, body.y + 130};
    const COLORREF image = ui::WindowPixel(map->m_hWnd, imageBody.x, imageBody.y);
    // A pixel equal to the empty background would mean that no image was drawn, and one equal to
    // the box's colour that it was drawn opaque.
    EXPECT_NE(image, COLORREF(0xC5C5C5));
    EXPECT_NE(image, boxColour);
    EXPECT_TRUE(ui::WriteWindowPng(GetParent(map->m_hWnd),
                                   (TestFolder::Process() / "dataview-clone.png").string()));
    // The drag is cancelled before the left button comes up, so the release opens no dialog, for
    // which this test has no answer.
    RightPress(map, imageBody, MK_SHIFT | MK_LBUTTON);
    RightRelease(map, imageBody, MK_SHIFT | MK_LBUTTON);
    Release(map, imageBody, MK_SHIFT);
    KeyUp(map, VK_SHIFT);
}

}  // namespace
}  // namespace dataview_test
