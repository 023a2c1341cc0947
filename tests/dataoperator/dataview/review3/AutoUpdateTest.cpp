// Closing a real operator's Data View with an update held back (Auto Update
// off, "Auto Update On Data View Close" on): the change goes through once and
// Auto_Update ends as it was, whether the close is the user's, an undo of the
// opening, or the item dialogs closing while the hold is suspended.
#include <gtest/gtest.h>

#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "tests/dataoperator/dataview/support/DataViewTestSupport.h"

namespace dataview_test {
namespace {

// A real operator with Auto Update off and an added sub-operator held back.
OperatorPtr OperatorWithHeldBackUpdate() {
    OperatorPtr op = MakeDataOperator();
    {
        HoldSuspendGuard guard;
        op->ControlBlock()->SetValue(kCtl_AutoUpdate, 0, 0);
    }
    auto* sub = static_cast<ReferenceTarget*>(static_cast<Animatable*>(CreateInstance(0x200, kValue)));
    theHold.Begin();
    op->AddSubOperator(sub);
    theHold.Accept("Add");
    return op;
}

using HeldBackUpdate = DataViewTest;

TEST_F(HeldBackUpdate, UndoingTheOpeningReleasesTheUpdateAndLeavesAutoUpdateOff) {
    OperatorPtr op = OperatorWithHeldBackUpdate();
    ASSERT_TRUE(op->GetAutoUpdateOnDataViewClose()) << "the option is on by default";
    ASSERT_TRUE(op->IsUpdatePending());
    ParticleDataView* view = OpenFrame(op.get());
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(theHold.LastUndoLabel(), "Open Data View");
    ASSERT_TRUE(theHold.Undo());
    EXPECT_FALSE(view->IsOpen());
    EXPECT_FALSE(op->IsUpdatePending()) << "the held-back change goes through";
    EXPECT_EQ(op->ControlBlock()->GetInt(kCtl_AutoUpdate), 0) << "Auto_Update stays off";
    // Redoing the opening and undoing it again changes nothing more.
    ASSERT_TRUE(theHold.Redo());
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(op->ControlBlock()->GetInt(kCtl_AutoUpdate), 0);
}

TEST_F(HeldBackUpdate, ClosingTheItemDialogsWithTheViewOpenLeavesAutoUpdateOff) {
    OperatorPtr op = OperatorWithHeldBackUpdate();
    ParticleDataView* view = OpenFrame(op.get());
    ASSERT_NE(view, nullptr);
    const int steps = theHold.NumUndoSteps();
    op->CloseItemDialogs();
    EXPECT_FALSE(view->IsOpen());
    EXPECT_FALSE(op->IsUpdatePending());
    EXPECT_EQ(op->ControlBlock()->GetInt(kCtl_AutoUpdate), 0);
    EXPECT_EQ(theHold.NumUndoSteps(), steps) << "that close is no step";
}

TEST_F(HeldBackUpdate, AUserCloseReleasesTheUpdateAndPutsAutoUpdateBack) {
    OperatorPtr op = OperatorWithHeldBackUpdate();
    ParticleDataView* view = OpenFrame(op.get());
    ASSERT_NE(view, nullptr);
    view->CloseWindow();
    EXPECT_FALSE(view->IsOpen());
    EXPECT_FALSE(op->IsUpdatePending());
    EXPECT_EQ(op->ControlBlock()->GetInt(kCtl_AutoUpdate), 0);
    EXPECT_EQ(theHold.LastUndoLabel(), "Close Data View");
    // Undoing the close opens the view again; redoing it closes it under the
    // playing hold, and Auto_Update still stays off.
    ASSERT_TRUE(theHold.Undo());
    ASSERT_TRUE(theHold.Redo());
    EXPECT_EQ(op->ControlBlock()->GetInt(kCtl_AutoUpdate), 0);
}

}  // namespace
}  // namespace dataview_test
