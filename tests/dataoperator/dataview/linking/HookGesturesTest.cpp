// The hook and wire gestures with the mouse: drawing a wire (from either
// end, refused snaps, replacing an input's wire), the filter sockets shown
// while an output able to feed them is hovered, cutting a wire with the
// right button, sliding a socket along its box, and the rubber line.
#include <gtest/gtest.h>

#include "dataoperator/dataview/modes/LinkHookMode.h"
#include "host/ui/AfxWin.h"
#include "tests/dataoperator/dataview/linking/LinkingSupport.h"
#include "tests/dataoperator/dataview/support/Gestures.h"

namespace dataview_test {
namespace {

using HookGestures = DataViewTest;

// A point of empty space in the scenes below.
constexpr POINT kEmpty{190, 110};

// Integer division truncates, so the result is a whole pixel. From (40, 10) to kEmpty it is (115,
// 60). On a horizontal or vertical segment the point stays exactly on the line, which OnWire
// relies on.
POINT Mid(POINT a, POINT b) { return POINT{(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// Hover, press, drag to the end marker with the button held; the release is
// left to the caller.
void DragToHook(DataMap* map, POINT from, POINT to) {
    // The hover has to come first: over an output's marker it puts the map into kPreLinkHookMode,
    // and the press then lands in that mode.
    MoveTo(map, from);
    Press(map, from);
    // A stop on the way, so that the end marker is reached by a second move of the drag and not by
    // the first one after the press.
    MoveTo(map, Mid(from, kEmpty), MK_LBUTTON);
    MoveTo(map, to, MK_LBUTTON);
}

// A client point on the middle of a wire's first segment of some length.
POINT OnWire(DataMap* map, DMWire* wire) {
    const auto& p = wire->Points();
    // Looks at the pairs p[i - 1], p[i] and skips pairs of equal points, whose middle would be a
    // bare corner or end of the wire. With fewer than two points the body does not run.
    for (size_t i = 1; i < p.size(); ++i)
        if (p[i].x != p[i - 1].x || p[i].y != p[i - 1].y) return ClientOf(map, Mid(p[i - 1], p[i]));
    // The answer when no segment has a length. It lies far outside the scene, so callers must
    // check x against -1000 before they aim the mouse at it.
    return POINT{-1000, -1000};
}

// Two Convert boxes differ only in whether their filter is wired. One hover over a Bool output
// must show the open socket, and leaving must hide that one alone.
TEST_F(HookGestures, HoveringABoolOutputShowsTheFilterSocketsAndLeavingHidesTheUnwiredOnes) {
    Scene s;
    ReferenceTarget* flag = ValueOfKind(s, kValueBool, 40, 0);
    ReferenceTarget* other = ValueOfKind(s, kValueBool, 250, 0);
    ReferenceTarget* open = ConvertOf(s, T::Real, T::Undef, 40, 150);
    ReferenceTarget* wired = ConvertOf(s, T::Real, T::Undef, 250, 150);
    // Wired before Open, so the items are built with this wire in place and its filter socket is
    // on show from the start.
    WireFilter(other, wired);
    DataMap* map = s.Open();
    DMHook* openFilter = s.Box(open)->GetFilterHook();
    DMHook* wiredFilter = s.Box(wired)->GetFilterHook();
    // The starting state matters: a socket already shown here would let the check after the hover
    // pass without the hover having done anything.
    ASSERT_FALSE(openFilter->IsShown());
    ASSERT_TRUE(wiredFilter->IsShown());

    MoveTo(map, OnMarker(map, s.Box(flag)->GetOutputHook()));
    EXPECT_EQ(ModeId(map), kPreLinkHookMode);
    EXPECT_EQ(ModeCursorId(map), kCursorPreLinkHook);
    EXPECT_TRUE(openFilter->IsShown());
    MoveTo(map, kEmpty);
    EXPECT_EQ(ModeId(map), kNormalMode);
    EXPECT_FALSE(openFilter->IsShown());
    EXPECT_TRUE(wiredFilter->IsShown()) << "a filter socket with a wire stays";
}

// Runs the same gesture from both ends and expects one result, so the direction of the wire must
// follow from the kinds of the hooks and not from where the drag began.
TEST_F(HookGestures, DraggingFromTheInputWiresLikeDraggingFromTheOutput) {
    for (bool fromInput : {false, true}) {
        SCOPED_TRACE(fromInput ? "input to output" : "output to input");
        Scene s;
        ReferenceTarget* source = ValueOfKind(s, kValueReal, 40, 0);
        ReferenceTarget* target = ConvertOf(s, T::Real, T::Undef, 40, 200);
        DataMap* map = s.Open();
        POINT out = OnMarker(map, s.Box(source)->GetOutputHook());
        POINT in = OnMarker(map, s.Box(target)->GetInputHook(0));
        ASSERT_NE(out.x, -1000);
        ASSERT_NE(in.x, -1000);
        const POINT from = fromInput ? in : out, to = fromInput ? out : in;
        // The count is taken before the gesture because the loop runs twice within one test. The
        // check below then asks for exactly one more step, whatever the list already held.
        const size_t steps = UndoLabels().size();

        MoveTo(map, from);
        Press(map, from);
        // The press alone starts the link and captures the mouse, so that the map's window keeps
        // getting the moves and the release even when the pointer leaves it.
        EXPECT_EQ(ModeId(map), kLinkHookMode);
        EXPECT_EQ(CaptureOwner(), map->m_hWnd);
        MoveTo(map, Mid(from, kEmpty), MK_LBUTTON);
        EXPECT_EQ(ModeId(map), kLinkHookMode);
        MoveTo(map, to, MK_LBUTTON);
        // Over a hook that accepts the link the mode changes once more. A release in
        // kDoLinkHookMode makes the wire, while one in kLinkHookMode only ends the drag, as the
        // test of refused snaps shows.
        EXPECT_EQ(ModeId(map), kDoLinkHookMode);
        EXPECT_EQ(ModeCursorId(map), kCursorDoLinkHook);
        Release(map, to);

        EXPECT_EQ(ModeId(map), kNormalMode);
        EXPECT_EQ(CaptureOwner(), nullptr);
        EXPECT_EQ(Item(target)->GetInputNode(0), source);
        ASSERT_EQ(UndoLabels().size(), steps + 1);
        EXPECT_EQ(UndoLabels().back(), "Wire Sub-Operators");
        // The two boxes were separate components; the wire joins them, so the table of entries
        // shrinks to one.
        EXPECT_EQ(map->NumItemGraphs(), 1);
        EXPECT_EQ(s.Box(target)->GetInputHook(0)->NumLinkedItems(), 1);
        // The pending link lives in state outside the map, so a hook left there would outlast this
        // gesture and could be met by the next one.
        EXPECT_EQ(GetDataViewState().link.sourceHook, nullptr);
        EXPECT_TRUE(Recorded().messageBoxes.empty());
    }
}

TEST_F(HookGestures, RefusedSnapsKeepTheDragCursorAndTheirReleaseDoesNothing) {
    Scene s;
    ReferenceTarget* real = ValueOfKind(s, kValueReal, 20, 0);
    ReferenceTarget* real2 = ValueOfKind(s, kValueReal, 150, 0);
    ReferenceTarget* vector = ConvertOf(s, T::Real, T::Vector, 280, 0);
    ReferenceTarget* upper = ConvertOf(s, T::Real, T::Int, 20, 130);
    ReferenceTarget* lower = ConvertOf(s, T::Real, T::Int, 150, 130);
    // This wire makes the loop case possible: upper feeds lower, so a wire from lower back into
    // upper would close a cycle. It also leaves five boxes in four entries, the number checked
    // after each refusal.
    Wire(upper, lower, 0);
    DataMap* map = s.Open();
    DMHook* lowerFilter = s.Box(lower)->GetFilterHook();
    struct Case {
        const char* name;
        DMHook* from;
        DMHook* to;
    };
    const Case cases[] = {
        {"a socket of the same box", s.Box(upper)->GetInputHook(0), s.Box(upper)->GetOutputHook()},
        {"an output onto an output", s.Box(real)->GetOutputHook(), s.Box(real2)->GetOutputHook()},
        {"a Vector output onto a filter", s.Box(vector)->GetOutputHook(), lowerFilter},
        {"a wire closing a loop", s.Box(lower)->GetOutputHook(), s.Box(upper)->GetInputHook(0)},
    };
    // All cases share one scene. That works only because each refused release must leave the map
    // in kNormalMode with nothing wired, which the checks at the end of each round confirm before
    // the next begins.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Shown as for a Bool output, so that only the type refuses it.
        lowerFilter->SetShown(true);
        POINT from = OnMarker(map, c.from), to = OnMarker(map, c.to);
        ASSERT_NE(from.x, -1000);
        ASSERT_NE(to.x, -1000);
        DragToHook(map, from, to);
        // The pointer is on the target marker now, where an accepted link would have switched to
        // kDoLinkHookMode.
        EXPECT_EQ(ModeId(map), kLinkHookMode);
        EXPECT_EQ(ModeCursorId(map), kCursorLinkHook);
        Release(map, to);
        EXPECT_EQ(ModeId(map), kNormalMode);
        EXPECT_TRUE(UndoLabels().empty());
        // These two inputs are the ones that the loop case and the Vector case would have filled.
        EXPECT_EQ(Item(upper)->GetInputNode(0), nullptr);
        EXPECT_EQ(Item(lower)->GetFilterNode(), nullptr);
        EXPECT_EQ(map->NumItemGraphs(), 4);
        EXPECT_TRUE(Recorded().messageBoxes.empty());
    }
}

TEST_F(HookGestures, ReleasingOverAWiredInputReplacesItsWire) {
    Scene s;
    ReferenceTarget* old = ValueOfKind(s, kValueReal, 20, 0);
    ReferenceTarget* fresh = ValueOfKind(s, kValueReal, 200, 0);
    ReferenceTarget* target = ConvertOf(s, T::Real, T::Undef, 100, 200);
    Wire(old, target, 0);
    DataMap* map = s.Open();
    DMHook* in = s.Box(target)->GetInputHook(0);
    // The input already has a wire, yet the drag must still snap to it: being occupied is no
    // reason for refusal.
    DragToHook(map, OnMarker(map, s.Box(fresh)->GetOutputHook()), OnMarker(map, in));
    EXPECT_EQ(ModeId(map), kDoLinkHookMode);
    Release(map, OnMarker(map, in));
    EXPECT_EQ(Item(target)->GetInputNode(0), fresh);
    // One link on the input and none on the old output mean that the old wire was removed, not
    // joined by a second one.
    EXPECT_EQ(in->NumLinkedItems(), 1);
    EXPECT_EQ(s.Box(old)->GetOutputHook()->NumLinkedItems(), 0);
    EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Wire Sub-Operators"});
    ExpectEveryBoxInOneEntry(s, {old, fresh, target});
    // The old source lost its only link and needs an entry of its own, placed before the target's.
    // The new source has no root here because its box was merged into the target's entry.
    EXPECT_EQ(Roots(map), (std::vector<DMItem*>{s.Box(old), s.Box(target)}));
}

TEST_F(HookGestures, ARightDragOverAWireCutsItAndALeftPressCancels) {
    Scene s;
    ReferenceTarget* source = ValueOfKind(s, kValueReal, 40, 0);
    ReferenceTarget* target = ConvertOf(s, T::Real, T::Undef, 240, 200);
    Wire(source, target, 0);
    DataMap* map = s.Open();
    POINT on = OnWire(map, s.WireFrom(source));
    ASSERT_NE(on.x, -1000);

    RightPress(map, on);
    EXPECT_EQ(ModeId(map), kCutWireMode);
    EXPECT_EQ(ModeCursorId(map), kCursorCutWire);
    // The flag says that the right button is still down, so this is a left press in the middle of
    // the cutting gesture.
    Press(map, on, MK_RBUTTON);
    EXPECT_EQ(ModeId(map), kNormalMode) << "a left press cancels";
    // Both buttons are let go over empty space to finish the cancelled gesture. Any menu this
    // opens is cleared from the record, so that the later check on menus speaks for the cut alone.
    Release(map, kEmpty, MK_RBUTTON);
    RightRelease(map, kEmpty);
    Recorded().menus.clear();
    EXPECT_EQ(Item(target)->GetInputNode(0), source);
    EXPECT_TRUE(UndoLabels().empty());

    // The same point can be used again because the cancelled attempt left the wire where it was.
    RightPress(map, on);
    RightRelease(map, on);
    EXPECT_EQ(ModeId(map), kNormalMode);
    EXPECT_EQ(Item(target)->GetInputNode(0), nullptr);
    EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Delete Wire"});
    EXPECT_TRUE(Recorded().menus.empty()) << "the cut opens no background menu";
    // The wire was the only connection between the boxes, so the cut splits their entry in two,
    // the source's first and then the target's.
    EXPECT_EQ(Roots(map), (std::vector<DMItem*>{s.Box(source), s.Box(target)}));
}

TEST_F(HookGestures, ASocketSlidesAlongItsBoxAndARightReleaseCancels) {
    Scene s;
    ReferenceTarget* box = ConvertOf(s, T::Real, T::Undef, 40, 60);
    DataMap* map = s.Open();
    DMOperator* item = s.Box(box);
    // The socket's rectangle is in the box's layout coordinates; AtLayout turns its centre into
    // the client point that the mouse helpers take.
    RECT socket = item->GetInputSocket(0);
    const POINT on = AtLayout(item, POINT{(socket.left + socket.right) / 2, (socket.top + socket.bottom) / 2});
    DMHook* hook = item->GetInputHook(0);
    const POINT before = hook->GetLocation();

    // Cancelled: the hook stays and the items are rebuilt.
    MoveTo(map, on);
    ASSERT_EQ(ModeId(map), kPreMoveHookMode);
    EXPECT_EQ(ModeCursorId(map), kCursorMoveHook);
    Press(map, on);
    ASSERT_EQ(ModeId(map), kMoveHookMode);
    EXPECT_EQ(CaptureOwner(), map->m_hWnd);
    MoveTo(map, POINT{on.x + 30, on.y}, MK_LBUTTON);
    // Read after the drag has begun, so that the difference of one below belongs to the cancelling
    // release and not to earlier steps.
    const int rebuilds = s.counting()->rebuilds;
    RightPress(map, POINT{on.x + 30, on.y}, MK_LBUTTON);
    EXPECT_EQ(ModeId(map), kMoveHookMode) << "a right press only repaints";
    RightRelease(map, POINT{on.x + 30, on.y}, MK_LBUTTON);
    EXPECT_EQ(ModeId(map), kNormalMode);
    EXPECT_TRUE(Recorded().menus.empty());
    Release(map, kEmpty);
    EXPECT_EQ(s.counting()->rebuilds, rebuilds + 1);
    // The rebuild may have replaced the items, so the box and hook pointers fetched before it must
    // not be used again; both are looked up anew from the sub-operator.
    item = s.Box(box);
    hook = item->GetInputHook(0);
    EXPECT_EQ(hook->GetLocation().x, before.x);
    EXPECT_TRUE(UndoLabels().empty());

    // Done: the socket follows the pointer along the edge.
    MoveTo(map, on);
    Press(map, on);
    MoveTo(map, POINT{on.x + 10, on.y}, MK_LBUTTON);
    MoveTo(map, POINT{on.x + 20, on.y}, MK_LBUTTON);
    Release(map, POINT{on.x + 20, on.y});
    EXPECT_EQ(ModeId(map), kNormalMode);
    EXPECT_EQ(CaptureOwner(), nullptr);
    hook = s.Box(box)->GetInputHook(0);
    EXPECT_GT(hook->GetLocation().x, before.x) << "moved right along the edge";
    EXPECT_EQ(hook->GetLocation().y, before.y);
    // A single label also proves that the cancelled slide before it recorded no step.
    EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Input Move"});

    // A press beside the sockets leaves the box no socket to slide: the
    // release moves nothing.
    const POINT moved = hook->GetLocation();
    // The finished slide moved the socket, so its rectangle is read again; the old centre may no
    // longer lie on it.
    socket = s.Box(box)->GetInputSocket(0);
    MoveTo(map, AtLayout(s.Box(box), POINT{(socket.left + socket.right) / 2, (socket.top + socket.bottom) / 2}));
    ASSERT_EQ(ModeId(map), kPreMoveHookMode);
    // No move comes between the hover and this press, so the map is still in kPreMoveHookMode
    // although the press falls on the label. kMoveHookMode is entered all the same, and only the
    // box's pressed socket tells the two presses apart.
    Press(map, s.At(box, kOnLabel));
    ASSERT_EQ(ModeId(map), kMoveHookMode);
    EXPECT_EQ(s.Box(box)->GetPressedSocket(), -3);
    MoveTo(map, POINT{on.x + 10, on.y}, MK_LBUTTON);
    Release(map, POINT{on.x + 10, on.y});
    EXPECT_EQ(ModeId(map), kNormalMode);
    EXPECT_EQ(s.Box(box)->GetInputHook(0)->GetLocation().x, moved.x);
    // The one step is the "Input Move" of the slide before; this release added none.
    EXPECT_EQ(UndoLabels().size(), 1u);
}

TEST_F(HookGestures, TheRubberLineIsDottedGreyAlongTheSegment) {
    LinkHookMode mode(nullptr, POINT{10, 20}, POINT{110, 20});
    OffscreenDC off(130, 40);
    mode.DrawFeedback(off.dc());
    // The dots are grey; the gaps take the device context's background
    // colour (white), as a styled pen paints them.
    int grey = 0;
    // The segment runs from x 10 to 110 at y 20. The end pixel is left out, as GDI lines omit it,
    // which makes 100 pixels to look at.
    for (int x = 10; x < 110; ++x) {
        COLORREF c = off.Pixel(x, 20);
        EXPECT_TRUE(c == RGB(100, 100, 100) || c == RGB(255, 255, 255)) << x << " " << std::hex << c;
        grey += c == RGB(100, 100, 100);
    }
    // Half of 100 pixels would be 50; the limits of 40 and 60 leave room for the exact dot pattern
    // but fail for a solid or an empty line.
    EXPECT_GE(grey, 40) << "dotted: about every other pixel";
    EXPECT_LE(grey, 60);
    // The rows two pixels above and below must keep the bitmap's grey over its whole width, so the
    // line cannot be thick or stray from its row.
    for (int x = 0; x < 130; ++x) {
        EXPECT_EQ(off.Pixel(x, 18), RGB(197, 197, 197));
        EXPECT_EQ(off.Pixel(x, 22), RGB(197, 197, 197));
    }
    off.WritePng("rubber_line.png");
}

}  // namespace
}  // namespace dataview_test
