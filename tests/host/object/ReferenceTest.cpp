// References: dependents, ownership and automatic deletion, the loop test,
// deletion from either side, and the save enumeration order.
#include "RefTestDoubles.h"

#include "host/base/Assert.h"

namespace {

using ReferenceTest = ObjectModelTest;

TEST_F(ReferenceTest, ReplaceReferenceMovesTheDependencyAndDeletesAnUnreferencedOldTarget) {
    auto* maker = new TestObject("maker", 1);
    auto* a = new TestObject("a");
    auto* b = new TestObject("b");
    ASSERT_EQ(maker->ReplaceReference(0, a), REF_SUCCEED);
    EXPECT_EQ(maker->GetReference(0), a);
    EXPECT_TRUE(a->IsDependent(maker));

    ASSERT_EQ(maker->ReplaceReference(0, b), REF_SUCCEED);
    EXPECT_TRUE(WasDestroyed("a")) << "nothing references a any more";
    EXPECT_TRUE(b->IsDependent(maker));

    // Without deleteOld the old target stays for the caller.
    auto* c = new TestObject("c");
    ASSERT_EQ(maker->ReplaceReference(0, c, FALSE), REF_SUCCEED);
    EXPECT_FALSE(WasDestroyed("b"));
    EXPECT_EQ(b->NumDependents(), 0);
    delete b;
    maker->DeleteMe();
    EXPECT_TRUE(WasDestroyed("c"));
}

TEST_F(ReferenceTest, SharedTargetLivesUntilItsLastDependentLetsGo) {
    auto* x = new TestObject("x", 2);
    auto* y = new TestObject("y", 1);
    auto* shared = new TestObject("shared");
    x->ReplaceReference(0, shared);
    x->ReplaceReference(1, shared);  // two slots of one maker: one dependent
    y->ReplaceReference(0, shared);
    EXPECT_EQ(shared->NumDependents(), 2);

    x->DeleteReference(0);
    EXPECT_TRUE(shared->IsDependent(x)) << "slot 1 still refers to it";
    x->DeleteReference(1);
    EXPECT_FALSE(WasDestroyed("shared"));
    delete y;  // a maker's death drops its references
    EXPECT_TRUE(WasDestroyed("shared"));
    delete x;
}

TEST_F(ReferenceTest, DeletingATargetClearsTheSlotsThatReferToIt) {
    auto* maker = new TestObject("maker", 3);
    auto* t = new TestObject("t");
    maker->ReplaceReference(0, t);
    maker->ReplaceReference(2, t);
    delete t;
    EXPECT_EQ(maker->GetReference(0), nullptr);
    EXPECT_EQ(maker->GetReference(2), nullptr);
    EXPECT_EQ(maker->NumRefsMade(), 0);
    delete maker;
}

TEST_F(ReferenceTest, DeleteMeTellsDependentsAndDropsBothDirections) {
    auto* holder = new TestObject("holder", 1);
    auto* victim = new TestObject("victim", 1);
    auto* child = new TestObject("child");
    holder->ReplaceReference(0, victim);
    victim->ReplaceReference(0, child);

    victim->DeleteMe();
    ASSERT_EQ(holder->CountReceived(REFMSG_TARGET_DELETED), 1);
    EXPECT_EQ(holder->received.back().from, victim);
    EXPECT_EQ(holder->GetReference(0), nullptr);
    EXPECT_TRUE(WasDestroyed("victim"));
    EXPECT_TRUE(WasDestroyed("child"));
    delete holder;
}

TEST_F(ReferenceTest, SlotsAboveNumRefsAreTrackedToo) {
    // A class may answer slots beyond what it counts; the system still keeps
    // the dependency and clears it when the maker dies.
    class WideSlots : public TestObject {
    public:
        WideSlots() : TestObject("wide", 3) {}
        int NumRefs() override { return 1; }
    };
    auto* maker = new WideSlots;
    auto* t = new TestObject("t");
    ASSERT_EQ(maker->ReplaceReference(2, t), REF_SUCCEED);
    EXPECT_TRUE(t->IsDependent(maker));
    EXPECT_EQ(maker->FindRef(t), 2);
    delete maker;
    EXPECT_TRUE(WasDestroyed("t"));
}

TEST_F(ReferenceTest, LoopTestFollowsReferencesTransitively) {
    // A -> B -> C, and a hidden wire: C's block W refers to D.
    auto* a = new TestObject("A", 1);
    auto* b = new TestObject("B", 1);
    auto* c = new TestObject("C", 1);
    auto* w = new RelayBlock("W", 1);
    auto* d = new TestObject("D", 1);
    a->ReplaceReference(0, b);
    b->ReplaceReference(0, c);
    c->ReplaceReference(0, w);
    w->ReplaceReference(0, d);

    struct Case {
        ReferenceTarget* target;
        ReferenceMaker* maker;
        RefResult expected;
    };
    const Case cases[] = {
        {a, c, REF_FAIL},     // C referencing A closes A -> B -> C -> A
        {c, a, REF_SUCCEED},  // A referencing C again is no cycle
        {a, d, REF_FAIL},     // through the block
        {d, a, REF_SUCCEED},
        {b, b, REF_FAIL},  // referencing oneself
    };
    for (const Case& k : cases) EXPECT_EQ(k.target->TestForLoop(FOREVER, k.maker), k.expected);

    // ReplaceReference refuses a loop and changes nothing.
    EXPECT_EQ(d->ReplaceReference(0, a), REF_FAIL);
    EXPECT_EQ(d->GetReference(0), nullptr);
    EXPECT_FALSE(a->IsDependent(d));
    a->DeleteMe();
    EXPECT_TRUE(WasDestroyed("D"));
}

class RecordingEnum : public SaveEnumProc {
public:
    void proc(ReferenceMaker* m) override {
        TSTR n;
        m->GetClassName(n);
        order.push_back(n.str());
    }
    int terminate(ReferenceMaker* m) override {
        TSTR n;
        m->GetClassName(n);
        return n.str() == skip ? 1 : 0;
    }
    std::vector<std::string> order;
    std::string skip;
};

TEST_F(ReferenceTest, SaveEnumVisitsSlotOrderDepthFirstEachObjectOnce) {
    // root -> [B, C, null, D]; B -> [E]; C -> [E, D]
    auto* root = new TestObject("root", 4);
    auto* b = new TestObject("B", 1);
    auto* c = new TestObject("C", 2);
    auto* d = new TestObject("D");
    auto* e = new TestObject("E");
    root->ReplaceReference(0, b);
    root->ReplaceReference(1, c);
    root->ReplaceReference(3, d);
    b->ReplaceReference(0, e);
    c->ReplaceReference(0, e);
    c->ReplaceReference(1, d);

    RecordingEnum all;
    root->SaveEnum(all);
    EXPECT_EQ(all.order, (std::vector<std::string>{"root", "B", "E", "C", "D"}));

    RecordingEnum pruned;
    pruned.skip = "B";  // E is still reached through C
    root->SaveEnum(pruned);
    EXPECT_EQ(pruned.order, (std::vector<std::string>{"root", "C", "E", "D"}));
    root->DeleteMe();
}

TEST_F(ReferenceTest, NegativeSlotIsRefusedThroughTheAssertionRoutine) {
    ResetAssertions();
    auto* maker = new TestObject("maker", 1);
    auto* t = new TestObject("t");
    EXPECT_EQ(maker->ReplaceReference(-1, t), REF_FAIL);
    EXPECT_EQ(AssertionCount(), 1);
    EXPECT_EQ(t->NumDependents(), 0);
    delete t;
    delete maker;
    ResetAssertions();
}

}  // namespace
