// The operator's answers that review found wrong: rollout commands whose
// operation is not built claimed to be handled, and the Data View size
// setters stored sizes below the window's floor.
#include "tests/dataoperator/editing/EditingTestSupport.h"

namespace edit_test {

// Every rollout command is handled (answers stop): the exposed parameters'
// messages (80824 to 80840) do nothing on an operator without exposed
// parameters, and the wiring command (80823) opens nothing on an operator
// without sub-operators. A message no command uses passes on and changes
// nothing.
TEST(RolloutCommands, CommandsAnswerStopAndOtherMessagesPassOnChangingNothing) {
    // The watcher holds the operator's last reference: it goes with the watcher.
    PFDataOperator* op = MakeOperator().release();
    Watcher watcher(op);
    theHold.Reset();
    for (RefMessage m = kMsgDataOperatorRolloutBase + 9; m < kMsgDataOperatorRolloutBase + 26; ++m) {
        PartID part = PART_NONE;
        EXPECT_EQ(op->NotifyRefChanged(FOREVER, op->ParametersBlock(), part, m), REF_STOP) << m;
    }
    for (RefMessage m : {kMsgDataOperatorRolloutBase + 8, kMsgDataOperatorRolloutBase + 27, RefMessage(80814)}) {
        const RefResult expected = m == kMsgDataOperatorRolloutBase + 8 ? REF_STOP : REF_SUCCEED;
        PartID part = PART_NONE;
        EXPECT_EQ(op->NotifyRefChanged(FOREVER, nullptr, part, m), expected) << m;
        EXPECT_EQ(op->NotifyRefChanged(FOREVER, op->ControlBlock(), part, m), expected) << m;
    }
    EXPECT_EQ(theHold.NumUndoSteps(), 0);
    EXPECT_EQ(watcher.Count(REFMSG_CHANGE), 0);
    // The commands that are built keep their answers.
    PartID part = PART_NONE;
    EXPECT_EQ(op->NotifyRefChanged(FOREVER, nullptr, part, kMsgDataOperatorRolloutBase + 3), REF_STOP);
    EXPECT_EQ(op->NotifyRefChanged(FOREVER, nullptr, part, kMsgDataOperatorRolloutBase + 4), REF_STOP);
    EXPECT_EQ(op->NotifyRefChanged(FOREVER, nullptr, part, kMsgDataOperatorRolloutBase + 1), REF_STOP);
    // The lock and the master act only on their rollout's own message (from
    // the "Control" block): from elsewhere they ask nothing and change nothing.
    EXPECT_EQ(op->NotifyRefChanged(FOREVER, nullptr, part, kMsgDataOperatorRolloutBase + 5), REF_STOP);
    EXPECT_EQ(op->NotifyRefChanged(FOREVER, nullptr, part, kMsgDataOperatorRolloutBase + 26), REF_STOP);
    EXPECT_EQ(op->NotifyRefChanged(FOREVER, nullptr, part, kMsgDataOperatorRolloutBase + 6), REF_STOP);
    EXPECT_EQ(op->NotifyRefChanged(FOREVER, nullptr, part, kMsgDataOperatorRolloutBase + 7), REF_STOP);
    EXPECT_EQ(op->ControlBlock()->GetInt(RADudeda::kCtl_DataViewLocked), 0);
    EXPECT_EQ(op->ControlBlock()->GetReferenceTarget(RADudeda::kCtl_ActivityMaster), nullptr);
}

TEST(DataViewSize, SettersKeepWidthAndHeightWithinTheirRange) {
    auto op = MakeOperator();
    struct Case {
        int given, stored;
    };
    for (Case c : {Case{10, 50}, Case{-5, 50}, Case{200000, 100000}, Case{50, 50}, Case{100000, 100000}, Case{751, 751}}) {
        op->SetPDViewWidth(c.given);
        op->SetPDViewHeight(c.given);
        EXPECT_EQ(op->GetPDViewWidth(), c.stored) << c.given;
        EXPECT_EQ(op->GetPDViewHeight(), c.stored) << c.given;
    }
}

}  // namespace edit_test
