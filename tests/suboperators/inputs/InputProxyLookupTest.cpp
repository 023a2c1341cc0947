// Input Proxy's frame: which proxy particle each own particle reads in every
// indexing variant (own index, IDs, system index with and without IDs,
// compound index; per particle and global), the filter, the proxy container
// list (empty groups skipped, the own system included) and the update
// messages to other systems' groups.
#include "InputTestSupport.h"
#include "core/CompoundIndex.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/Interface.h"
#include "suboperators/inputs/PFSubopInputProxy.h"

using namespace SubOperators;

namespace {

struct InspectableInputProxy : PFSubopInputProxy {
    bool Valid(IObject* container) const { return validData(container); }
};

IObject* GlobalInts(int value) {
    IObject* channel = CreateParticleChannel(ParticleChannelClassID(kIntChannelClassWord));
    ChannelPart<IParticleChannelValueW<int>>(channel, ParticleWriteID(kIntChannelWord))->SetValue(value);
    return channel;
}

// Int data: one value is a global channel, more one value per particle.
TestSubOp* ProxyIntSource(Owned& own, std::vector<int> values) {
    auto* source = own(new TestSubOp(0));
    source->outputType = CVNRawDataType::Int;
    source->make = [values](IObject*) {
        return values.size() == 1 ? GlobalInts(values[0])
                                  : MakeChannel<int>(kIntChannelClassWord, kIntChannelWord, values);
    };
    return source;
}

// Proxy system A has groups A1 (3 particles) and A2 (2); proxy system B an
// empty group, then B1 (2). Particle p of the entry c of the proxy container
// list [A1, A2, B1] sits at x = 10 (c + 1) + p, so a read names its source.
struct InputProxyLookup : ::testing::Test {
    void SetUp() override {
        Interface* ip = GetCOREInterface();
        ownSystem = ip->CreateObjectNode(new PFSystemObject, "Own");
        proxyA = ip->CreateObjectNode(new PFSystemObject, "A");
        proxyB = ip->CreateObjectNode(new PFSystemObject, "B");
        AddGroup(proxyA, "A1", 3, 10);
        AddGroup(proxyA, "A2", 2, 20);
        AddGroup(proxyB, "B0", 0, 0);
        AddGroup(proxyB, "B1", 2, 30);
        HoldSuspendGuard guard;
        item = own(new InspectableInputProxy);
        lister = own(new NodeLister);
        lister->nodes = {ip->CreateObjectNode(nullptr, "not a system"), proxyA, proxyB};
        item->SetInputNode(0, lister);
        globals.systemNode = ownSystem;
    }
    void TearDown() override { GetCOREInterface()->ResetScene(); }

    TestGroup* AddGroup(INode* system, const char* name, int n, int base) {
        auto* group = new TestGroup(system, n);
        GetCOREInterface()->CreateObjectNode(group, name);
        std::vector<int> births;
        std::vector<Point3> at;
        for (int p = 0; p < n; ++p) births.push_back(100 + p), at.push_back(Point3(float(base + p), 0.0f, 0.0f));
        group->SetBirths(births);
        if (n > 0) group->particles.Put<Point3>(PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord, at);
        return group;
    }
    void Set(ParamID id, int value) {
        HoldSuspendGuard guard;
        item->GetParamBlock(0)->SetValue(id, 0, value);
    }
    void Wire(int socket, ReferenceTarget* source) {
        HoldSuspendGuard guard;
        item->SetInputNode(socket, source);
    }
    // The x of every own particle's position (one value when global).
    std::vector<float> Read(IObject* container) {
        item->ReleaseData(container);
        std::vector<float> xs;
        for (const Point3& p : Points(item->GetData(container, &globals))) xs.push_back(p.x);
        return xs;
    }

    Owned own;
    TestGlobals globals;
    INode* ownSystem = nullptr;
    INode* proxyA = nullptr;
    INode* proxyB = nullptr;
    InspectableInputProxy* item = nullptr;
    NodeLister* lister = nullptr;
};

using Xs = std::vector<float>;

}  // namespace

TEST_F(InputProxyLookup, EveryIndexingVariantPairsByPosition) {
    const int C10 = CompoundIndexFromFaceObjectIndex(1, 0), C21 = CompoundIndexFromFaceObjectIndex(1, 2);
    const int C02 = CompoundIndexFromFaceObjectIndex(2, 0), C31 = CompoundIndexFromFaceObjectIndex(0, 1);
    const int C05 = CompoundIndexFromFaceObjectIndex(5, 0);
    struct Row {
        const char* name;
        bool useI2;
        int i3Usage;
        std::vector<int> i2, i3;
        Xs expected;
    };
    const Row rows[] = {
        {"own index: three read, two defaults", false, 0, {}, {}, {10, 11, 12, 0, 0}},
        {"IDs per particle", true, 0, {2, 0, -1, 3, 1}, {}, {12, 10, 0, 0, 11}},
        {"IDs global", true, 0, {2}, {}, {12}},
        {"IDs global -1", true, 0, {-1}, {}, {0}},
        {"IDs global past the count", true, 0, {3}, {}, {0}},
        {"system index: the own index in entry I3", false, 1, {}, {0, 1, 2, 3, -1}, {10, 21, 0, 0, 0}},
        {"system index with IDs", true, 1, {1, 0, 1, 0, 2}, {2, 1, 0, 3, 1}, {31, 20, 11, 0, 0}},
        {"system index with IDs, both global", true, 1, {1}, {2}, {31}},
        {"system index global, IDs per particle", true, 1, {0, 1, 2, 2, 9}, {0}, {10, 11, 12, 12, 0}},
        {"compound index", false, 2, {}, {C21, -1, C10, C05, C02}, {31, 0, 11, 0, 12}},
        {"compound index ignores I2", true, 2, {}, {C31}, {20}},
    };
    Particles mine(5);
    for (const Row& r : rows) {
        Set(kProxyUseI2, r.useI2);
        Set(kProxyI3Usage, r.i3Usage);
        Wire(1, r.i2.empty() ? nullptr : ProxyIntSource(own, r.i2));
        Wire(2, r.i3.empty() ? nullptr : ProxyIntSource(own, r.i3));
        EXPECT_EQ(Read(mine), r.expected) << r.name;
        EXPECT_TRUE(item->Valid(mine)) << r.name;
    }
}

// I3 indexes the proxy container list, one entry per group: with one system
// of two groups, 0 and 1 read its groups and 2 is no entry.
TEST_F(InputProxyLookup, SystemIndexCountsParticleGroups) {
    lister->nodes = {proxyA};
    Set(kProxyI3Usage, 1);
    Wire(2, ProxyIntSource(own, {0, 1, 2}));
    Particles mine(3);
    EXPECT_EQ(Read(mine), (Xs{10, 21, 0}));
}

TEST_F(InputProxyLookup, FilterAppliesToThePerParticleFormOnly) {
    auto* pass = own(new TestSubOp(0));
    pass->outputType = CVNRawDataType::Bool;
    pass->make = [](IObject*) { return MakeBools({true, false, true, false, false}); };
    {
        HoldSuspendGuard guard;
        item->SetFilterNode(pass);
    }
    Particles mine(5);
    EXPECT_EQ(Read(mine), (Xs{10, 0, 12, 0, 0}));
    Set(kProxyUseI2, 1);
    Wire(1, ProxyIntSource(own, {1}));
    EXPECT_EQ(Read(mine), (Xs{11}));  // one global value, whatever the filter
}

TEST_F(InputProxyLookup, OutcomesWithoutAProxyParticle) {
    Particles mine(2);
    Particles none(0);
    // No particles: not computed.
    EXPECT_EQ(item->GetData(none, &globals), nullptr);
    EXPECT_FALSE(item->Valid(none));

    // O1 listing no particle system, or systems without particles: valid
    // without output.
    lister->nodes = {GetCOREInterface()->CreateObjectNode(nullptr, "plain")};
    EXPECT_EQ(item->GetData(mine, &globals), nullptr);
    EXPECT_TRUE(item->Valid(mine));
    INode* empty = GetCOREInterface()->CreateObjectNode(new PFSystemObject, "Empty");
    AddGroup(empty, "E0", 0, 0);
    lister->nodes = {empty, proxyB};  // the empty system adds no entry: B1 is entry 0
    EXPECT_EQ(Read(mine), (Xs{30, 31}));

    // An I2 in use but unwired, or Int data missing: valid without output.
    Set(kProxyUseI2, 1);
    item->ReleaseData(mine);
    EXPECT_EQ(item->GetData(mine, &globals), nullptr);
    EXPECT_TRUE(item->Valid(mine));
    auto* vectors = own(new TestSubOp(0));
    vectors->outputType = CVNRawDataType::Int;  // but its data holds vectors
    vectors->make = [](IObject*) { return MakeChannel<Point3>(kPoint3ChannelClassWord, kPoint3ChannelWord, {{}, {}}); };
    Wire(1, vectors);
    item->ReleaseData(mine);
    EXPECT_EQ(item->GetData(mine, &globals), nullptr);
    EXPECT_TRUE(item->Valid(mine));

    // Mapping on E4 with nothing wired there: not computed.
    Set(kProxyUseI2, 0);
    Set(kProxyDataType, kProxyMapping);
    Set(kProxyUseE4, 1);
    item->ReleaseData(mine);
    EXPECT_EQ(item->GetData(mine, &globals), nullptr);
    EXPECT_FALSE(item->Valid(mine));
}

// The own system's groups enter the list like any other and get no update
// message; other systems' groups get one each, unless O1 lists the systems
// the own system depends on (which the host updates itself).
TEST_F(InputProxyLookup, OtherSystemsAreBroughtToTheStepEnd) {
    auto* mineGroup = AddGroup(ownSystem, "Own 1", 2, 90);
    (void)mineGroup;
    lister->nodes = {ownSystem, proxyA};
    Interface* ip = GetCOREInterface();
    MessageListener hearsOwn(ip->GetINodeByName("Own 1"));
    MessageListener hearsA1(ip->GetINodeByName("A1"));
    MessageListener hearsA2(ip->GetINodeByName("A2"));
    MessageListener hearsB1(ip->GetINodeByName("B1"));
    Set(kProxyI3Usage, 1);
    Wire(2, ProxyIntSource(own, {0, 2}));
    Particles mine(2);
    // Entries: Own 1, A1, A2.
    EXPECT_EQ(Read(mine), (Xs{90, 21}));
    EXPECT_EQ(hearsOwn.Count(kMsgPFUpdateToTime), 0);
    EXPECT_EQ(hearsA1.Count(kMsgPFUpdateToTime), 1);
    EXPECT_EQ(hearsA2.Count(kMsgPFUpdateToTime), 1);  // every group, read or not
    EXPECT_EQ(hearsB1.Count(kMsgPFUpdateToTime), 0);  // not a proxy system here
    lister->dependent = true;
    EXPECT_EQ(Read(mine), (Xs{90, 21}));
    EXPECT_EQ(hearsA1.Count(kMsgPFUpdateToTime), 1);
    EXPECT_EQ(hearsA2.Count(kMsgPFUpdateToTime), 1);
}
