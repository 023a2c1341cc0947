// Dragging a new source onto a wired input when no wire or converter can be
// made: the gesture is refused as a whole (the old wire stays, no step) and
// the user is told once.
#include <gtest/gtest.h>

#include "dataoperator/dataview/modes/DMMouseMode.h"
#include "host/object/ClassDirectory.h"
#include "tests/dataoperator/dataview/linking/LinkingSupport.h"
#include "tests/dataoperator/dataview/support/Gestures.h"

namespace dataview_test {
namespace {

using Rewiring = DataViewTest;

TEST_F(Rewiring, AConverterThatCannotBeMadeKeepsTheOldWireAndShowsOneBox) {
    Scene s;
    ReferenceTarget* condition = s.Add(kCondition, 20, 0);
    ReferenceTarget* fresh = ValueOfKind(s, kValueReal, 220, 0);
    ReferenceTarget* target = ConvertOf(s, T::Real, T::Undef, 100, 200);
    WireFilter(condition, target);
    DataMap* map = s.Open();
    DMHook* filter = s.Box(target)->GetFilterHook();
    ASSERT_EQ(filter->GetLinkedSubOperator(0), condition);
    const POINT from = OnMarker(map, s.Box(fresh)->GetOutputHook());
    const POINT to = OnMarker(map, filter);
    ASSERT_NE(from.x, -1000);
    ASSERT_NE(to.x, -1000);

    // A Real feeds a filter through a Condition converter; its class makes
    // nothing.
    ClassEntry* entry = GetClassDirectory().FindClassEntry(0x200, kCondition);
    ASSERT_NE(entry, nullptr);
    ClassDesc* desc = entry->FullCD();
    const int dll = entry->DllNumber();
    entry->Set(desc, dll, false);
    MoveTo(map, from);
    Press(map, from);
    MoveTo(map, POINT{(from.x + to.x) / 2 + 40, (from.y + to.y) / 2}, MK_LBUTTON);
    MoveTo(map, to, MK_LBUTTON);
    Release(map, to);
    entry->Set(desc, dll, true);

    ASSERT_EQ(Recorded().messageBoxes.size(), 1u) << "one error box";
    EXPECT_EQ(Recorded().messageBoxes[0].text, "Can not create object");
    EXPECT_EQ(ModeId(map), kNormalMode);
    EXPECT_EQ(theHold.GetBeginDepth(), 0);
    EXPECT_TRUE(UndoLabels().empty()) << "nothing changed, no step";
    EXPECT_EQ(Item(target)->GetFilterNode(), condition) << "the old wire stays";
    EXPECT_EQ(s.op->NumSubOperators(), 3);
    ui::PumpMessages();
    DMHook* shown = s.Box(target)->GetFilterHook();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetLinkedSubOperator(0), condition) << "and the view shows it";
    ExpectEveryBoxInOneEntry(s, {condition, target});
}

}  // namespace
}  // namespace dataview_test
