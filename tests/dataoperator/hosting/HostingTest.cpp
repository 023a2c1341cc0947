// The operator's side of its Data View: the window-state answers without a
// block, opening, the rollout suspension and its undo records, and the update
// held back until the view closes.
#include "tests/dataoperator/hosting/HostingTestSupport.h"

namespace hosting_test {

using namespace RADudeda;

TEST(Hosting, WithoutBlockTheWindowStateHasItsDefaults) {
    HostPtr<PFDataOperator> op(new PFDataOperator(false, false, false, true));
    ASSERT_EQ(op->ControlBlock(), nullptr);
    EXPECT_EQ(op->GetPDViewOriginX(), 0);
    EXPECT_EQ(op->GetPDViewOriginY(), 0);
    EXPECT_EQ(op->GetPDViewWidth(), 751);
    EXPECT_EQ(op->GetPDViewHeight(), 620);
    EXPECT_EQ(op->GetPDViewDivider(), 110);
    EXPECT_TRUE(op->GetPDViewShowDepot());
    EXPECT_EQ(op->GetPDViewDescriptionType(), 0);
    EXPECT_TRUE(op->GetPDViewShowParameters());
    EXPECT_EQ(op->GetPDViewScrollX(), 0);
    EXPECT_EQ(op->GetPDViewScrollY(), 0);
    EXPECT_EQ(op->GetPDViewZoom(), 1.0f);
    EXPECT_TRUE(op->GetUseDynamicNamesForNew());
    EXPECT_TRUE(op->GetAutoUpdateOnDataViewClose());
    EXPECT_FALSE(op->SaveDataViewPreferences());
    op->OpenDataView();
    op->AutoUpdateOnDataViewClose();
    op->EnsureDeleteCatcher();
    op->CloseItemDialogs();
}

TEST(Hosting, OpeningMarksTheFirstOpening) {
    auto op = MakeOperator();
    ASSERT_EQ(op->ControlBlock()->GetInt(kCtl_DataViewOpened), 0);
    PartID none = PART_NONE;
    EXPECT_EQ(op->NotifyRefChanged(FOREVER, op->ControlBlock(), none, kMsgDataOperatorRolloutBase + 1), REF_STOP);
    EXPECT_EQ(op->ControlBlock()->GetInt(kCtl_DataViewOpened), 1);
    op->OpenDataView();
    EXPECT_EQ(op->ControlBlock()->GetInt(kCtl_DataViewOpened), 1) << "stays true";
}

TEST(Hosting, RolloutSuspensionRecordsReplayTheBracket) {
    theHold.Reset();
    auto op = MakeOperator();
    // Outside a hold nothing is recorded.
    op->SuspendRolloutUpdate();
    EXPECT_TRUE(op->IsRolloutUpdateSuspended());
    op->ResumeRolloutUpdate();
    EXPECT_FALSE(op->IsRolloutUpdateSuspended());
    EXPECT_EQ(theHold.NumUndoSteps(), 0);

    // Suspend: undo resumes, redo suspends again.
    theHold.Begin();
    op->SuspendRolloutUpdate();
    theHold.Accept("Select");
    EXPECT_TRUE(op->IsRolloutUpdateSuspended());
    ASSERT_TRUE(theHold.Undo());
    EXPECT_FALSE(op->IsRolloutUpdateSuspended());
    ASSERT_TRUE(theHold.Redo());
    EXPECT_TRUE(op->IsRolloutUpdateSuspended());

    // Resume: undo suspends, redo resumes again.
    theHold.Begin();
    op->ResumeRolloutUpdate();
    theHold.Accept("Select");
    EXPECT_FALSE(op->IsRolloutUpdateSuspended());
    ASSERT_TRUE(theHold.Undo());
    EXPECT_TRUE(op->IsRolloutUpdateSuspended());
    ASSERT_TRUE(theHold.Redo());
    EXPECT_FALSE(op->IsRolloutUpdateSuspended());

    // A selection change brackets both: either direction ends resumed.
    theHold.Begin();
    op->SuspendRolloutUpdate();
    op->ResumeRolloutUpdate();
    theHold.Accept("Select");
    ASSERT_TRUE(theHold.Undo());
    EXPECT_FALSE(op->IsRolloutUpdateSuspended());
    ASSERT_TRUE(theHold.Redo());
    EXPECT_FALSE(op->IsRolloutUpdateSuspended());

    // Records that outlive their operator do nothing.
    op.reset();
    EXPECT_TRUE(theHold.Undo());
    EXPECT_TRUE(theHold.Redo());
    theHold.Reset();
}

TEST(Hosting, ClosingTheViewLetsAHeldBackUpdateThroughOnce) {
    theHold.Reset();
    PFDataOperator* op = MakeOperator().release();
    ASSERT_EQ(op->ControlBlock()->GetInt(kCtl_AutoUpdate), 0);
    Watcher watcher(op);  // holds the operator's last reference
    ReferenceTarget* entry = new PlainItem;
    theHold.Begin();
    op->ControlBlock()->Append(kCtl_SubOperators, 1, &entry);
    theHold.Accept("Add");
    ASSERT_TRUE(op->IsUpdatePending());
    ASSERT_EQ(watcher.Count(REFMSG_CHANGE), 0);
    int steps = theHold.NumUndoSteps();

    // With the option off nothing happens.
    op->SetAutoUpdateOnDataViewClose(false);
    watcher.received.clear();
    op->AutoUpdateOnDataViewClose();
    EXPECT_TRUE(op->IsUpdatePending());
    EXPECT_EQ(watcher.Count(REFMSG_CHANGE), 0);

    op->SetAutoUpdateOnDataViewClose(true);
    steps = theHold.NumUndoSteps();
    watcher.received.clear();
    op->AutoUpdateOnDataViewClose();
    EXPECT_GE(watcher.Count(REFMSG_CHANGE), 1) << "the held-back change goes through";
    EXPECT_FALSE(op->IsUpdatePending());
    EXPECT_EQ(op->ControlBlock()->GetInt(kCtl_AutoUpdate), 0) << "Auto_Update is put back";
    EXPECT_EQ(theHold.NumUndoSteps(), steps) << "no undo entry";

    // Nothing pending: the next close changes nothing.
    watcher.received.clear();
    op->AutoUpdateOnDataViewClose();
    EXPECT_EQ(watcher.Count(REFMSG_CHANGE), 0);
    theHold.Reset();
}

}  // namespace hosting_test
