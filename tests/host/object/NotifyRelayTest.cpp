// Notification through relaying blocks: the paths by which the modules'
// messages reach data operators and downstream items.
//
// The fixture is the smallest graph that shows every path: an operator D that
// references items S1..S3 through its "Control" block C, a chain of items in
// which S2 references S1 and S3 references S2 through their "Inputs" blocks,
// and a "Parameters" block P shared by S1 and S3.
#include "RefTestDoubles.h"

namespace {

constexpr RefMessage kMsgCountInstances = 71818;
constexpr RefMessage kMsgQueryOwnerOperator = 71823;
constexpr RefMessage kMsgQueryAnyActive = 71829;
constexpr RefMessage kMsgRolloutInit = 78815;

class RelayTest : public ObjectModelTest {
protected:
    void SetUp() override {
        ObjectModelTest::SetUp();
        D = new TestObject("D", 1, HELPER_CLASS_ID);
        C = new RelayBlock("C", 3);
        for (int i = 0; i < 3; ++i) {
            // Built by appending: GCC's optimiser warns of overlapping copies
            // in a literal joined to a string with +.
            S[i] = new TestObject(std::string("S").append(std::to_string(i + 1)), 2);
            I[i] = new RelayBlock(std::string("I").append(std::to_string(i + 1)), 1);
            ASSERT_EQ(S[i]->ReplaceReference(1, I[i]), REF_SUCCEED);
            ASSERT_EQ(C->ReplaceReference(i, S[i]), REF_SUCCEED);
        }
        ASSERT_EQ(D->ReplaceReference(0, C), REF_SUCCEED);
        ASSERT_EQ(I[1]->ReplaceReference(0, S[0]), REF_SUCCEED);
        ASSERT_EQ(I[2]->ReplaceReference(0, S[1]), REF_SUCCEED);
        P = new RelayBlock("P", 0);
        ASSERT_EQ(S[0]->ReplaceReference(0, P), REF_SUCCEED);
        ASSERT_EQ(S[2]->ReplaceReference(0, P), REF_SUCCEED);
        // Sub-operators stop the owner query so it does not run down the graph.
        for (TestObject* s : S) {
            s->handler = [](RefTargetHandle, PartID&, RefMessage m) {
                return m == kMsgQueryOwnerOperator ? REF_STOP : REF_SUCCEED;
            };
        }
    }
    void TearDown() override {
        D->DeleteMe();  // drops the whole graph
        ObjectModelTest::TearDown();
    }
    void ClearLogs() {
        for (TestObject* o : {D, static_cast<TestObject*>(C), static_cast<TestObject*>(P)}) o->received.clear();
        for (int i = 0; i < 3; ++i) S[i]->received.clear(), I[i]->received.clear();
    }

    TestObject* D = nullptr;
    RelayBlock* C = nullptr;
    RelayBlock* P = nullptr;
    TestObject* S[3] = {};
    RelayBlock* I[3] = {};
};

TEST_F(RelayTest, OwnerQueryReachesOperatorThroughControlBlockAndStopsAtDownstreamItem) {
    D->handler = [this](RefTargetHandle, PartID& part, RefMessage m) {
        if (m != kMsgQueryOwnerOperator) return REF_SUCCEED;
        *reinterpret_cast<TestObject**>(part) = D;  // the operator writes itself through the part
        return REF_STOP;
    };
    TestObject* owner = nullptr;
    S[0]->NotifyDependents(FOREVER, reinterpret_cast<PartID>(&owner), kMsgQueryOwnerOperator);

    EXPECT_EQ(owner, D);
    ASSERT_EQ(D->CountReceived(kMsgQueryOwnerOperator), 1);
    EXPECT_EQ(D->received[0].from, C) << "the owner hears the block as the sender";
    EXPECT_EQ(S[1]->CountReceived(kMsgQueryOwnerOperator), 1);
    EXPECT_EQ(S[2]->CountReceived(kMsgQueryOwnerOperator), 0) << "S2's stop ends the travel down the graph";
}

TEST_F(RelayTest, WithoutPropagationBlocksStillRelayOneHopToTheirOwners) {
    S[1]->handler = [](RefTargetHandle, PartID& part, RefMessage m) {
        if (m == kMsgQueryAnyActive) *reinterpret_cast<bool*>(part) = true;
        return REF_SUCCEED;  // even a continue goes no further without propagation
    };
    bool anyActive = false;
    S[0]->NotifyDependents(FOREVER, reinterpret_cast<PartID>(&anyActive), kMsgQueryAnyActive, NOTIFY_ALL, FALSE);

    EXPECT_TRUE(anyActive);
    EXPECT_EQ(S[1]->CountReceived(kMsgQueryAnyActive), 1);
    EXPECT_EQ(D->CountReceived(kMsgQueryAnyActive), 1);
    EXPECT_EQ(S[2]->CountReceived(kMsgQueryAnyActive), 0);
}

TEST_F(RelayTest, StopEndsOnlyTheBranchOfTheReceiverThatAnsweredIt) {
    // Both sharers of P count themselves although the first answers stop.
    int counter = 0;
    for (int i : {0, 2}) {
        S[i]->handler = [&counter](RefTargetHandle, PartID& part, RefMessage m) {
            if (m != kMsgCountInstances) return REF_SUCCEED;
            ++*reinterpret_cast<int*>(part);
            return REF_STOP;
        };
    }
    P->NotifyDependents(FOREVER, reinterpret_cast<PartID>(&counter), kMsgCountInstances);
    EXPECT_EQ(counter, 2);
    EXPECT_EQ(D->CountReceived(kMsgCountInstances), 0) << "both sharers stopped their branch";
}

TEST_F(RelayTest, RolloutMessageOnABlockReachesItsOwnerWithThePartIntact) {
    int mapStandIn = 0;
    const PartID part = reinterpret_cast<PartID>(&mapStandIn);
    I[1]->NotifyDependents(FOREVER, part, kMsgRolloutInit);
    ASSERT_EQ(S[1]->CountReceived(kMsgRolloutInit), 1);
    EXPECT_EQ(S[1]->received[0].part, part);
    EXPECT_EQ(S[1]->received[0].from, I[1]);
}

TEST_F(RelayTest, ChangePropagatesDownTheChainAndToTheOperator) {
    S[0]->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    EXPECT_EQ(S[1]->CountReceived(REFMSG_CHANGE), 1);
    EXPECT_EQ(S[2]->CountReceived(REFMSG_CHANGE), 1);
    // D hears it from S1 directly and again from S2 and S3 (all are in its Control block).
    EXPECT_EQ(D->CountReceived(REFMSG_CHANGE), 3);
    EXPECT_EQ(I[1]->CountReceived(REFMSG_CHANGE), 1) << "the relay itself sees the message first";
}

TEST_F(RelayTest, SuperClassFilterSkipsOwnersButNeverRelays) {
    // Only helpers (D) pass the filter; the blocks on the way are transparent.
    S[0]->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE, HELPER_CLASS_ID);
    EXPECT_GE(D->CountReceived(REFMSG_CHANGE), 1);
    EXPECT_EQ(S[1]->CountReceived(REFMSG_CHANGE), 0);
}

TEST(RelayChainTest, NestedRelaysAreTransparentWithoutPropagation) {
    // owner -> outer block -> inner block -> target: a non-propagated message
    // from the target crosses both blocks and stops at the owner.
    auto* target = new TestObject("T");
    auto* inner = new RelayBlock("inner");
    auto* outer = new RelayBlock("outer");
    auto* owner = new TestObject("owner", 1);
    auto* above = new TestObject("above", 1);
    ASSERT_EQ(inner->ReplaceReference(0, target), REF_SUCCEED);
    ASSERT_EQ(outer->ReplaceReference(0, inner), REF_SUCCEED);
    ASSERT_EQ(owner->ReplaceReference(0, outer), REF_SUCCEED);
    ASSERT_EQ(above->ReplaceReference(0, owner), REF_SUCCEED);

    int payload = 0;
    target->NotifyDependents(FOREVER, reinterpret_cast<PartID>(&payload), REFMSG_USER + 5, NOTIFY_ALL, FALSE);
    ASSERT_EQ(owner->CountReceived(REFMSG_USER + 5), 1);
    EXPECT_EQ(owner->received[0].part, reinterpret_cast<PartID>(&payload));
    EXPECT_EQ(owner->received[0].from, outer);
    EXPECT_EQ(above->CountReceived(REFMSG_USER + 5), 0);

    // A relay that answers stop swallows the message.
    inner->answer = REF_STOP;
    target->NotifyDependents(FOREVER, PART_ALL, REFMSG_USER + 6, NOTIFY_ALL, FALSE);
    EXPECT_EQ(owner->CountReceived(REFMSG_USER + 6), 0);
    above->DeleteMe();
}

TEST(RelayChainTest, ReceiverThatDropsTheSenderDoesNotBreakTheWalk) {
    // The first dependent drops its reference (the sender's last but one);
    // the second still hears the message; the sender dies after the walk
    // when the second drops it too.
    auto* sender = new TestObject("sender");
    auto* a = new TestObject("a", 1);
    auto* b = new TestObject("b", 1);
    ASSERT_EQ(a->ReplaceReference(0, sender), REF_SUCCEED);
    ASSERT_EQ(b->ReplaceReference(0, sender), REF_SUCCEED);
    a->handler = [a](RefTargetHandle, PartID&, RefMessage) {
        a->DeleteReference(0);
        return REF_SUCCEED;
    };
    b->handler = [b](RefTargetHandle, PartID&, RefMessage) {
        b->DeleteReference(0);
        return REF_SUCCEED;
    };
    DestroyedLog().clear();
    sender->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    EXPECT_EQ(b->CountReceived(REFMSG_CHANGE), 1);
    EXPECT_TRUE(WasDestroyed("sender"));
    delete a;
    delete b;
}

}  // namespace
