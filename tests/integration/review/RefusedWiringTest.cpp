// Wiring the Data View cannot make: the host refuses a reference that would
// close a loop, and then nothing changed for the Data View either: no redo
// record, no change of the wire selection, no message. An accepted wire
// still records both ways and announces itself.
#include <algorithm>

#include "ReviewSupport.h"
#include "core/CVNMessages.h"
#include "tests/core/CoreTestSupport.h"

namespace review {
namespace {

class RefusedWiring : public ReviewTest {};

int RecordsNamed(const char* description) {
    int found = 0;
    const int last = theHold.NumUndoSteps() - 1;
    for (int r = 0; r < theHold.UndoStepRecordCount(last); ++r)
        if (theHold.UndoStepRecordDescription(last, r) == description) ++found;
    return found;
}

TEST_F(RefusedWiring, ALoopIsRefusedWithoutTraceAndAnAcceptedWireAnnouncesItself) {
    ReferenceTarget* a = MakeSubOperator(kConvert);
    ReferenceTarget* b = MakeSubOperator(kConvert);
    ReferenceTarget* c = MakeSubOperator(kScalar);
    ASSERT_TRUE(a && b && c);
    IPDViewItem* itemA = ItemOf(a);
    IPDViewItem* itemB = ItemOf(b);
    itemA->SetInputNode(0, b);
    ASSERT_EQ(itemA->GetInputNode(0), b);
    itemB->SetInputWireSelected(0, true);
    MessageListener listener(b);
    MessageListener keepsC(c);  // c outlives the steps that held it

    struct Wiring {
        const char* name;
        void (*wire)(IPDViewItem* into, ReferenceTarget* from);
        ReferenceTarget* (*socket)(IPDViewItem* item);
        bool announcesValidity;
        int itemChanges;  // the input wire was selected: its deselection is announced too
    };
    const Wiring wirings[] = {
        {"input", [](IPDViewItem* i, ReferenceTarget* f) { i->SetInputNode(0, f); },
         [](IPDViewItem* i) { return i->GetInputNode(0); }, true, 2},
        {"filter", [](IPDViewItem* i, ReferenceTarget* f) { i->SetFilterNode(f); },
         [](IPDViewItem* i) { return i->GetFilterNode(); }, false, 1},
    };
    for (const Wiring& w : wirings) {
        SCOPED_TRACE(w.name);
        // A into B while B feeds A: refused.
        listener.heard.clear();
        theHold.Begin();
        w.wire(itemB, a);
        theHold.Accept("Wire");
        EXPECT_EQ(w.socket(itemB), nullptr);
        EXPECT_TRUE(itemB->GetInputWireSelected(0));
        EXPECT_TRUE(listener.OwnMessages().empty());
        EXPECT_EQ(RecordsNamed("PDViewPostUpdateRest"), 0);

        // C into B: accepted, recorded both ways, announced.
        listener.heard.clear();
        theHold.Begin();
        w.wire(itemB, c);
        theHold.Accept("Wire");
        EXPECT_EQ(w.socket(itemB), c);
        EXPECT_EQ(RecordsNamed("PDViewPreUpdateRest"), 1);
        EXPECT_EQ(RecordsNamed("PDViewPostUpdateRest"), 1);
        EXPECT_EQ(listener.Count(kMsgItemChanged), w.itemChanges);
        EXPECT_EQ(listener.Count(kMsgValidityChanged), w.announcesValidity ? 1 : 0);
        ASSERT_TRUE(theHold.Undo());
        EXPECT_EQ(w.socket(itemB), nullptr);
    }
    // A new source on the selected input wire deselected it.
    theHold.Begin();
    itemB->SetInputNode(0, c);
    theHold.Accept("Wire");
    EXPECT_FALSE(itemB->GetInputWireSelected(0));

    DeleteLoose({a, b, c});
}

}  // namespace
}  // namespace review
