// The delete catcher: made once per operator, it finds the operator's node
// and, while the Data View is open (the watch on), closes the operator's item
// windows and tells the node's dependents when the node is deleted.
#include "tests/dataoperator/hosting/HostingTestSupport.h"

#include "core/CVNSimpleSubOperator.h"
#include "dataoperator/dataview/frame/ParticleDataView.h"
#include "host/scene/INode.h"
#include "host/ui/Window.h"

namespace hosting_test {

using namespace RADudeda;

namespace {

std::vector<DataOpDeleteCatcher*> CatchersOf(ReferenceTarget* op) {
    std::vector<DataOpDeleteCatcher*> found;
    for (int i = 0; i < op->NumDependents(); ++i)
        if (auto* c = dynamic_cast<DataOpDeleteCatcher*>(op->GetDependent(i))) found.push_back(c);
    return found;
}

// Stands for a Show Data window of a sub-operator.
HWND OpenShowDataWindow(ReferenceTarget* item) {
    auto* subOperator = dynamic_cast<CVNSimpleSubOperator*>(item);
    if (!subOperator) return nullptr;
    HWND frame = CreateWindowEx(0, "STATIC", "Show Data", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                                nullptr, nullptr);
    subOperator->m_showDataWnds.Append(1, &frame);
    HWND none = nullptr;
    subOperator->m_showDataDlgs.Append(1, &none);
    return frame;
}

// Stands for a window of the exposure code, handed to the operator.
HWND OpenExposeWindow(PFDataOperator* op, int which) {
    HWND window = CreateWindowEx(0, "STATIC", "Expose", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                                 nullptr, nullptr);
    op->SetExposeWindow(which, window);
    return window;
}

class Catcher : public Editing {
protected:
    void SetUp() override {
        Editing::SetUp();
        RegisterHostingClasses();
        GetCOREInterface()->ResetScene();
    }
    void TearDown() override {
        GetCOREInterface()->ResetScene();
        ui::ResetForTests();
        Editing::TearDown();
    }
    // An operator on a node of the scene, with one Value sub-operator.
    PFDataOperator* Placed(INode*& node, ReferenceTarget*& item, const char* name = "Operator") {
        PFDataOperator* op = MakeOperator().release();
        node = GetCOREInterface()->CreateObjectNode(op, name);
        item = Add(op, kValue);
        return op;
    }
};

}  // namespace

TEST_F(Catcher, OneCatcherPerOperatorThatFindsTheNode) {
    INode* node = nullptr;
    ReferenceTarget* item = nullptr;
    PFDataOperator* op = Placed(node, item);
    const int steps = theHold.NumUndoSteps();
    theHold.Begin();
    op->EnsureDeleteCatcher();
    op->EnsureDeleteCatcher();
    theHold.Accept("Open");
    auto catchers = CatchersOf(op);
    ASSERT_EQ(catchers.size(), 1u);
    EXPECT_EQ(catchers[0]->Operator(), op);
    EXPECT_EQ(catchers[0]->Node(), node);
    EXPECT_FALSE(catchers[0]->Watching());
    EXPECT_EQ(theHold.NumUndoSteps(), steps) << "making the catcher is no edit";
    op->EnableDeleteCatcher();
    EXPECT_TRUE(catchers[0]->Watching());
    op->DisableDeleteCatcher();
    EXPECT_FALSE(catchers[0]->Watching());
}

TEST_F(Catcher, DeletingTheNodeClosesItemWindowsAndTellsOnlyWhileWatching) {
    for (bool watching : {false, true}) {
        SCOPED_TRACE(watching ? "watching" : "not watching");
        INode* node = nullptr;
        ReferenceTarget* item = nullptr;
        PFDataOperator* op = Placed(node, item);
        op->EnsureDeleteCatcher();
        if (watching) op->EnableDeleteCatcher();
        HWND window = OpenShowDataWindow(item);
        ASSERT_NE(window, nullptr);
        HWND expose = OpenExposeWindow(op, 0);
        HWND second = OpenExposeWindow(op, 1);
        // A dependent of the node, as an operator that takes it as its
        // activity master is; and one that keeps the operator (an undo
        // record would), so that its sub-operators outlive the node.
        Watcher listener(node);
        Watcher keeper(op);

        GetCOREInterface()->DeleteNode(node);
        EXPECT_EQ(listener.Count(kMsgOperatorNodeDeleted), watching ? 1 : 0);
        EXPECT_EQ(IsWindow(window) != FALSE, !watching);
        EXPECT_EQ(IsWindow(expose) != FALSE, !watching);
        EXPECT_EQ(IsWindow(second) != FALSE, !watching);
        EXPECT_EQ(op->GetExposeWindow(0) == nullptr, watching) << "a closed window is forgotten";
        EXPECT_EQ(op->GetExposeWindow(1) == nullptr, watching);
        EXPECT_TRUE(CatchersOf(op).empty()) << "the catcher goes with the node";
    }
}

TEST_F(Catcher, ClosingTheItemWindowsSkipsAnExposeWindowThatIsAlreadyGone) {
    auto owned = MakeOperator();
    PFDataOperator* op = owned.get();
    HWND gone = OpenExposeWindow(op, 0);
    HWND open = OpenExposeWindow(op, 1);
    DestroyWindow(gone);  // closed by the user; its handle is still held
    HWND other = CreateWindowEx(0, "STATIC", "Other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                                nullptr, nullptr);
    op->CloseItemDialogs();
    EXPECT_FALSE(IsWindow(open));
    EXPECT_TRUE(IsWindow(other)) << "only the operator's windows close";
    EXPECT_EQ(op->GetExposeWindow(0), nullptr);
    EXPECT_EQ(op->GetExposeWindow(1), nullptr);
    EXPECT_EQ(op->GetExposeWindow(2), nullptr) << "there are two";
    op->CloseItemDialogs();  // nothing left to close
    DestroyWindow(other);
}

TEST_F(Catcher, DeletingTheNodeClosesTheOpenDataView) {
    INode* node = nullptr;
    ReferenceTarget* item = nullptr;
    PFDataOperator* op = Placed(node, item);
    Watcher keeper(op);
    op->OpenDataView();
    ASSERT_TRUE(op->GetDataView()->IsOpen());
    ASSERT_EQ(CatchersOf(op).size(), 1u) << "the opening view makes the catcher";
    EXPECT_TRUE(CatchersOf(op)[0]->Watching());
    const int steps = theHold.NumUndoSteps();
    GetCOREInterface()->DeleteNode(node);
    EXPECT_FALSE(op->GetDataView()->IsOpen());
    EXPECT_EQ(theHold.NumUndoSteps(), steps) << "closed without an undo step";
}

TEST_F(Catcher, TheOperatorGoesWithItsNode) {
    INode* node = nullptr;
    ReferenceTarget* item = nullptr;
    PFDataOperator* op = Placed(node, item);
    op->EnsureDeleteCatcher();
    op->EnableDeleteCatcher();
    ObjectLifeToken life = op->GetLifeToken();
    GetCOREInterface()->DeleteNode(node);
    EXPECT_FALSE(life.Alive()) << "the catcher's reference must not keep the operator";
}

TEST_F(Catcher, ACatcherWithoutNodeLooksAgainAtTheNextQuery) {
    PFDataOperator* op = MakeOperator().release();
    op->EnsureDeleteCatcher();
    auto catchers = CatchersOf(op);
    ASSERT_EQ(catchers.size(), 1u);
    EXPECT_EQ(catchers[0]->Node(), nullptr);
    INode* node = GetCOREInterface()->CreateObjectNode(op, "Later");
    op->EnsureDeleteCatcher();
    ASSERT_EQ(CatchersOf(op).size(), 1u);
    EXPECT_EQ(catchers[0]->Node(), node);
}

TEST_F(Catcher, CatchersGoWithTheirOperator) {
    // Destroyed directly, the operator releases its catcher (the leak checker
    // reports a catcher left behind).
    auto op = MakeOperator();
    op->EnsureDeleteCatcher();
    ASSERT_EQ(CatchersOf(op.get()).size(), 1u);
    op.reset();

    // Deleted as a target, the operator's message makes the catcher go.
    PFDataOperator* other = MakeOperator().release();
    other->EnsureDeleteCatcher();
    other->DeleteMe();
}

}  // namespace hosting_test
