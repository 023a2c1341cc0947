// Amount Change: deletion by a Boolean, spawning by an integer with birth
// indexes, age reset and new-in-event marks, the particle limit (also for
// counts that would overflow 32 bits), the spawn records over consecutive
// steps, and the command that creates missing record channels.
#include "tests/suboperators/outputs/OutputsTestSupport.h"

#include "host/ui/Modal.h"
#include "suboperators/outputs/PFSubopAmountChange.h"
#include "suboperators/outputs/PFSubopOutputNew.h"

namespace os = SubOperators;
using os::PFSubopAmountChange;
using os::PFSubopOutputNew;

namespace {

// A container whose particles carry ids (index i, birth index 10 + i), birth
// times 0 and the particle times of SystemContainer (100, 200, ...).
struct SpawnContainer : SystemContainer {
    explicit SpawnContainer(int n) : SystemContainer(n) {
        std::vector<ParticleID> ids;
        for (int i = 0; i < n; ++i) ids.push_back(ParticleID{i, 10 + i});
        SetStandard<ParticleID>(*this, PARTICLECHANNEL_ID, kIDChannelClassWord, ids);
        SetStandard<PreciseTimeValue>(*this, PARTICLECHANNEL_BIRTHTIME, kPTVChannelClassWord,
                                      std::vector<PreciseTimeValue>(std::size_t(n), PreciseTimeValue(0)));
    }
    int Count() const { return holder.container->Count(); }
    std::vector<int> Born() const {
        std::vector<int> born;
        auto* ids = ReadStandard<ParticleID>(*this, PARTICLECHANNEL_ID);
        for (int i = 0; i < Count(); ++i) born.push_back(ids->GetValue(i).born);
        return born;
    }
};

struct Step {
    Owned owned;
    TestGlobals globals;
    PFSubopAmountChange* change = owned(new PFSubopAmountChange);
    std::vector<int> ints;

    Step() {
        globals.generated = 100;
        globals.systemLimit = 1000;
    }
    void Input(const std::vector<int>& values) {
        ints = values;
        change->SetInputNode(0, MakeSource(owned, CVNRawDataType::Int, [this] {
                                 return MakeValues<int>(kIntChannelClassWord, kIntChannelWord, ints, false);
                             }));
    }
    void Filter(const std::vector<bool>& pass) {
        change->SetFilterNode(MakeSource(owned, CVNRawDataType::Bool, [pass] { return MakeBools(pass); }));
    }
    bool Run(IObject* container) {
        globals.systemCount = ParticleCount(container);
        change->ReleaseData(container);
        change->GetData(container, &globals);
        return change->WriteData(container, &globals);
    }
    static int ParticleCount(IObject* c) {
        return ChannelPart<IParticleChannelAmountR>(c, PARTICLECHANNELAMOUNTR_INTERFACE)->Count();
    }
};

TEST(AmountChangeDelete, SenseAndFilterDecideWhichParticlesGo) {
    struct Case {
        int sub;  // 0 false to delete, 1 true to delete
        bool filtered;
        std::vector<int> kept;  // birth indexes left
    };
    // Input {true, false, true, false}; filter passes particles 0 and 1.
    const Case cases[] = {{0, false, {10, 12}}, {1, false, {11, 13}}, {1, true, {11, 12, 13}}, {0, true, {10, 12, 13}}};
    for (const Case& c : cases) {
        Step step;
        SpawnContainer container(4);
        step.change->m_pblock->SetValue(os::kACParamType, 0, 0);
        step.change->m_pblock->SetValue(os::kACParamSubType, 0, c.sub);
        EXPECT_EQ(step.change->GetInputType(0), CVNRawDataType::Bool);
        step.change->SetInputNode(0, MakeSource(step.owned, CVNRawDataType::Bool, [] {
                                      return MakeBools({true, false, true, false});
                                  }));
        if (c.filtered) step.Filter({true, true, false, false});
        ASSERT_TRUE(step.Run(container));
        EXPECT_EQ(container.Born(), c.kept) << "sub " << c.sub << " filtered " << c.filtered;
    }
}

TEST(AmountChangeSpawn, AmountsAdditivesAndNegatives) {
    struct Case {
        const char* name;
        int sub;  // 0 amount, 1 additive
        std::vector<int> input;
        std::vector<int> born;  // birth indexes after the spawn
    };
    const Case cases[] = {
        // A: 3 -> itself and two copies right behind it; B: 0 -> removed.
        {"amount", 0, {3, 0}, {10, 100, 101}},
        {"additive zero keeps all", 1, {0, 0}, {10, 11}},
        {"additive negatives remove", 1, {-1, -5}, {}},
        {"negative amount counts as 0", 0, {-4, 2}, {11, 100}},
        {"all zero empties", 0, {0, 0}, {}},
    };
    for (const Case& c : cases) {
        Step step;
        SpawnContainer container(2);
        step.change->m_pblock->SetValue(os::kACParamSubType, 0, c.sub);
        step.change->m_pblock->SetValue(os::kACParamResetAge, 0, 1);
        step.Input(c.input);
        ASSERT_TRUE(step.Run(container)) << c.name;
        EXPECT_EQ(container.Born(), c.born) << c.name;
        // Copies start their age now and are new in the event.
        if (c.born.size() == 3) {
            auto* births = ReadStandard<PreciseTimeValue>(container, PARTICLECHANNEL_BIRTHTIME);
            auto* isNew = ReadStandard<bool>(container, PARTICLECHANNEL_NEW);
            EXPECT_EQ(births->GetValue(0), PreciseTimeValue(0));
            EXPECT_EQ(births->GetValue(1), PreciseTimeValue(100));
            EXPECT_TRUE(isNew->GetValue(2));
        }
    }
}

TEST(AmountChangeSpawn, LimitRefusesEverythingAndCountsDoNotWrap) {
    struct Case {
        const char* name;
        std::vector<int> input;
        int systemCount;
        int limit;
    };
    const Case cases[] = {
        // 2 particles become 2 + 5: one over the limit of 6.
        {"one over", {1, 6}, 2, 6},
        // Two counts near INT_MAX sum past 2^32 in 32 bits to a small
        // number; in 64 bits they are refused. The 0 would delete particle
        // 0, but nothing happens at all.
        {"overflow", {0x7fffffff, 0x7fffffff, 0x7fffffff, 3}, 4, 100000},
    };
    for (const Case& c : cases) {
        Step step;
        SpawnContainer container(int(c.input.size()));
        step.Input(c.input);
        step.globals.systemLimit = c.limit;
        step.change->ReleaseData(container);
        step.change->GetData(container, &step.globals);
        step.globals.systemCount = c.systemCount;
        ASSERT_TRUE(step.change->WriteData(container, &step.globals)) << c.name;
        EXPECT_EQ(container.Count(), int(c.input.size())) << c.name;
    }
}

// Records over two consecutive spawning steps: the ten records' meaning.
TEST(AmountChangeSpawn, RecordsOverTwoSteps) {
    Step step;
    SpawnContainer container(2);
    std::vector<PFSubopOutputNew*> creators;
    for (int k = 0; k < os::kNumSpawnRecords; ++k) {
        auto* creator = step.owned(new PFSubopOutputNew);
        creator->SetInputType(0, k < 2 ? CVNRawDataType::Bool : CVNRawDataType::Int);
        step.change->m_pblock->SetValue(os::UseSwitchParam(k), 0, 1);
        ASSERT_TRUE(step.change->PickDataChannel(k, creator)) << k;
        creators.push_back(creator);
    }
    EXPECT_FALSE(step.change->PickDataChannel(0, creators[2]));  // an Integer item for a Boolean record
    step.change->VerifyValidity();
    step.Input({3, 1});
    EXPECT_TRUE(step.change->IsValid());

    auto runCreators = [&] {
        for (PFSubopOutputNew* creator : creators) {
            creator->ReleaseData(container);
            creator->GetData(container, &step.globals);
            creator->WriteData(container, &step.globals);
        }
    };
    auto ints = [&](int k) {
        std::vector<int> values;
        auto* read = dynamic_cast<IParticleChannelIntR*>(
            container.holder.container->GetInterface(creators[std::size_t(k)]->GetReadInterfaceID()));
        for (int i = 0; read && i < container.Count(); ++i) values.push_back(read->GetValue(i));
        return values;
    };
    auto bools = [&](int k) {
        std::vector<int> values;
        auto* read = dynamic_cast<IParticleChannelBoolR*>(
            container.holder.container->GetInterface(creators[std::size_t(k)]->GetReadInterfaceID()));
        for (int i = 0; read && i < container.Count(); ++i) values.push_back(read->GetValue(i) ? 1 : 0);
        return values;
    };

    // Step 1: particle 10 spawns 100 and 101; particle 11 stays alone.
    runCreators();
    ASSERT_TRUE(step.Run(container));
    EXPECT_EQ(container.Born(), (std::vector<int>{10, 100, 101, 11}));
    EXPECT_EQ(bools(os::kRecordIsCurrentParent), (std::vector<int>{1, 0, 0, 0}));
    EXPECT_EQ(bools(os::kRecordIsCurrentSpawn), (std::vector<int>{0, 1, 1, 0}));
    EXPECT_EQ(ints(os::kRecordParentID), (std::vector<int>{-1, 10, 10, -1}));
    EXPECT_EQ(ints(os::kRecordLastSpawnID), (std::vector<int>{101, -1, -1, -1}));
    EXPECT_EQ(ints(os::kRecordFirstSpawnID), (std::vector<int>{100, -1, -1, -1}));
    EXPECT_EQ(ints(os::kRecordCurrentFirstSpawnID), (std::vector<int>{100, -1, -1, -1}));
    EXPECT_EQ(ints(os::kRecordOlderSiblingID), (std::vector<int>{0, -1, 100, 0}));
    EXPECT_EQ(ints(os::kRecordCurrentSpawnCount), (std::vector<int>{2, 0, 0, 0}));
    EXPECT_EQ(ints(os::kRecordTotalSpawnCount), (std::vector<int>{2, 0, 0, 0}));
    EXPECT_EQ(ints(os::kRecordCurrentSpawnOrder), (std::vector<int>{0, 0, 1, 0}));

    // Step 2: the system has generated 102; particle 10 spawns one more,
    // whose older sibling is its last spawn of step 1.
    step.globals.generated = 102;
    step.Input({2, 1, 1, 1});
    runCreators();
    ASSERT_TRUE(step.Run(container));
    EXPECT_EQ(container.Born(), (std::vector<int>{10, 102, 100, 101, 11}));
    EXPECT_EQ(ints(os::kRecordOlderSiblingID)[1], 101);
    EXPECT_EQ(ints(os::kRecordFirstSpawnID)[0], 100);  // first spawn ever
    EXPECT_EQ(ints(os::kRecordCurrentFirstSpawnID)[0], 102);
    EXPECT_EQ(ints(os::kRecordTotalSpawnCount)[0], 3);
    EXPECT_EQ(ints(os::kRecordCurrentSpawnCount), (std::vector<int>{1, 0, 0, 0, 0}));
    EXPECT_EQ(ints(os::kRecordParentID), (std::vector<int>{-1, 10, -1, -1, -1}));
    EXPECT_EQ(bools(os::kRecordIsCurrentSpawn), (std::vector<int>{0, 1, 0, 0, 0}));
}

// A record channel of the wrong type (a link restored to an Output New that
// became Real) is skipped, never written as integers.
TEST(AmountChangeSpawn, RecordChannelOfAnotherTypeIsNotWritten) {
    Step step;
    SpawnContainer container(2);
    auto* creator = step.owned(new PFSubopOutputNew);
    creator->SetInputType(0, CVNRawDataType::Int);
    step.change->m_pblock->SetValue(os::UseSwitchParam(os::kRecordParentID), 0, 1);
    ASSERT_TRUE(step.change->PickDataChannel(os::kRecordParentID, creator));
    creator->SetInputType(0, CVNRawDataType::Real);  // outside undo: the link stays
    creator->GetData(container, &step.globals);
    creator->WriteData(container, &step.globals);
    step.Input({2, 1});
    ASSERT_TRUE(step.Run(container));
    auto* real =
        dynamic_cast<IParticleChannelFloatR*>(container.holder.container->GetInterface(creator->GetReadInterfaceID()));
    ASSERT_NE(real, nullptr);
    for (int i = 0; i < container.Count(); ++i) EXPECT_FLOAT_EQ(real->GetValue(i), 0.0f);
    // Under undo the type change drops the mismatched link.
    theHold.Begin();
    creator->SetInputType(0, CVNRawDataType::Bool);
    theHold.Accept("type");
    EXPECT_EQ(step.change->LinkedItem(os::kRecordParentID), nullptr);
    EXPECT_EQ(step.change->GetLinkedDataHandle(os::kRecordParentID), 0);
}

// With the Data View closed the operator offers no location; the new items
// are still placed apart from each other and from the stored items, linked,
// ordered before the Amount Change, and announced once.
TEST(AmountChangeCreate, MissingChannelsAreMadeLinkedAndPlaced) {
    RegisterSubopsClasses();
    Owned owned;
    auto* op = owned(new TestDataOperator);
    auto* change = owned(new PFSubopAmountChange);
    op->Add(change);
    change->SetLocation(10, 20);
    change->m_pblock->SetValue(os::UseSwitchParam(os::kRecordParentID), 0, 1);
    change->m_pblock->SetValue(os::UseSwitchParam(os::kRecordTotalSpawnCount), 0, 1);
    change->SetExecutionOrder(4);
    std::vector<ui::MessageBoxRequest> boxes;
    ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& r) {
        boxes.push_back(r);
        return IDOK;
    });
    EXPECT_EQ(change->CreateMissingDataChannels(), 2);
    ui::SetMessageBoxResponder(nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "2 data channels are created");
    EXPECT_EQ(boxes[0].caption, "Corvane");
    EXPECT_EQ(change->GetExecutionOrder(), 5);
    ASSERT_EQ(op->NumSubOperators(), 3);
    std::vector<std::pair<int, int>> places{{10, 20}};
    for (int k : {os::kRecordParentID, os::kRecordTotalSpawnCount}) {
        auto* linked = dynamic_cast<PFSubopOutputNew*>(change->LinkedItem(k));
        ASSERT_NE(linked, nullptr) << k;
        owned(linked);
        EXPECT_TRUE(op->HasSubOperator(linked));
        EXPECT_EQ(linked->GetInputType(0), CVNRawDataType::Int);
        EXPECT_EQ(linked->GetExecutionOrder(), 4);
        EXPECT_EQ(change->GetLinkedDataHandle(k), linked->GetDataHandle());
        int x = 0, y = 0;
        linked->GetLocation(x, y);
        for (auto [px, py] : places) EXPECT_FALSE(px == x && py == y) << k;
        places.push_back({x, y});
    }
    EXPECT_STREQ(dynamic_cast<PFSubopOutputNew*>(change->LinkedItem(os::kRecordParentID))->GetName().data(),
                 "Parent ID 01");
    EXPECT_EQ(dynamic_cast<PFSubopOutputNew*>(change->LinkedItem(os::kRecordTotalSpawnCount))->GetPriorityOrder(), 2);
    // Nothing missing any more: nothing made, no message.
    EXPECT_EQ(change->CreateMissingDataChannels(), 0);
}

}  // namespace

namespace {

// Switching to Spawn under undo moves a Pre-phase item to the Normal phase;
// Older Sibling ID without Total Spawn Count neither counts for validity nor
// gets written.
TEST(AmountChangeSpawn, SpawnPhaseAndOlderSiblingWithoutTotal) {
    Step step;
    step.change->m_pblock->SetValue(os::kACParamType, 0, 0);
    step.change->m_pblock->SetValue(os::kACParamProceedType, 0, 0);
    theHold.Begin();
    step.change->m_pblock->SetValue(os::kACParamType, 0, 1);
    theHold.Accept("spawn");
    EXPECT_EQ(step.change->GetProceedType(), 1);

    SpawnContainer container(2);
    auto* older = step.owned(new PFSubopOutputNew);
    older->SetInputType(0, CVNRawDataType::Int);
    step.change->m_pblock->SetValue(os::UseSwitchParam(os::kRecordOlderSiblingID), 0, 1);
    step.change->m_pblock->SetValue(os::UseSwitchParam(os::kRecordLastSpawnID), 0, 1);
    step.Input({3, 1});
    step.change->VerifyValidity();
    EXPECT_FALSE(step.change->IsValid());  // Last Spawn ID is on without a link
    step.change->m_pblock->SetValue(os::UseSwitchParam(os::kRecordLastSpawnID), 0, 0);
    step.change->VerifyValidity();
    EXPECT_TRUE(step.change->IsValid());  // link 6 counts only with Total and Last on
    ASSERT_TRUE(step.change->PickDataChannel(os::kRecordOlderSiblingID, older));
    older->GetData(container, &step.globals);
    older->WriteData(container, &step.globals);
    ASSERT_TRUE(step.Run(container));
    auto* read =
        dynamic_cast<IParticleChannelIntR*>(container.holder.container->GetInterface(older->GetReadInterfaceID()));
    ASSERT_NE(read, nullptr);
    for (int i = 0; i < container.Count(); ++i) EXPECT_EQ(read->GetValue(i), 0) << i;
}

}  // namespace
