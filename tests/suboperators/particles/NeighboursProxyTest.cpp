// The Particles computation over proxy particle systems (particle groups of
// a test scene, listed by a Select Object stand-in on O1): the own system
// among the proxies, the index of a neighbour in the second system, Number
// Of Particles with and without the proxy filter, empty proxy systems, the
// density and custom data of proxy neighbours, and the frame's early ends.
#include "host/particles/ParticleSystemObject.h"
#include "tests/suboperators/particles/NeighboursTestSupport.h"

#include "core/CompoundIndex.h"

using namespace NeighboursTest;

namespace {

struct NeighboursProxy : NeighboursFixture {
    // A particle system node and one group of it with the given positions.
    TestGroup* Group(INode* system, const std::vector<Point3>& positions, int firstBirth, const char* name) {
        auto* group = new TestGroup(system, int(positions.size()));
        GetCOREInterface()->CreateObjectNode(group, name);
        if (positions.empty()) return group;
        std::vector<int> births;
        for (size_t i = 0; i < positions.size(); ++i) births.push_back(firstBirth + int(i));
        group->SetBirths(births);
        group->particles.Put<Point3>(PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord, positions);
        return group;
    }
    INode* System(const char* name) { return GetCOREInterface()->CreateObjectNode(new PFSystemObject, name); }
    // The item in proxy mode, listing the systems.
    PFSubopParticles* ProxyItem(std::vector<INode*> systems) {
        auto* item = New();
        auto* lister = own(new NodeLister);
        lister->nodes = std::move(systems);
        Set(item, kParticlesUseProxyParticles, 1);
        Wire(item, 0, lister);
        return item;
    }
    Point3 Far() { return Point3(500, 0, 0); }
};

}  // namespace

TEST_F(NeighboursProxy, TheOwnSystemAmongTheProxies) {
    INode* mine = System("Own");
    TestGroup* group = Group(mine, {Point3(0, 0, 0), Point3(1, 0, 0), Point3(2, 0, 0)}, 0, "Own Group");
    group->particles.Put<PreciseTimeValue>(PARTICLECHANNEL_TIME, kPTVChannelClassWord, {PreciseTimeValue(320)});
    globals.systemNode = mine;
    auto* item = ProxyItem({mine});
    IObject* container = group->particles;
    for (bool octree : {true, false}) {
        SCOPED_TRACE(octree);
        Set(item, kParticlesType, kParticlesClosestDistance);
        EXPECT_EQ(RunReals(item, container, octree, 3), (std::vector<float>{0, 0, 0}));
        Set(item, kParticlesType, kParticlesNeighbourCount);
        EXPECT_EQ(RunInts(item, container, octree, 3), (std::vector<int>{2, 2, 2}));
    }
}

TEST_F(NeighboursProxy, IndicesOfTheSecondSystemCarryItsNumber) {
    INode* a = System("A");
    INode* b = System("B");
    Group(a, {Far(), Far() + Point3(1, 0, 0)}, 10, "A1");
    Group(b, {Point3(2, 0, 0), Point3(-17, 0, 0)}, 40, "B1");
    Cloud mine({Point3(0, 0, 0)});
    auto* item = ProxyItem({a, b});
    Set(item, kParticlesType, kParticlesClosestIndex);
    for (bool octree : {true, false})
        EXPECT_EQ(RunInts(item, mine, octree, 1), (std::vector<int>{CompoundIndexFromFaceObjectIndex(40, 1)})) << octree;
    // Density of proxy neighbours only: 1 / V for the one within R.
    Set(item, kParticlesType, kParticlesDensity);
    const float expected = float(1.0 / double(((10.0f * 4.1887894f) * 10.0f) * 10.0f));
    for (bool octree : {true, false}) EXPECT_FLOAT_EQ(RunReals(item, mine, octree, 1)[0], expected) << octree;
}

TEST_F(NeighboursProxy, NumberOfParticlesCountsTheProxies) {
    INode* a = System("A");
    Group(a, std::vector<Point3>(10, Point3(1, 1, 1)), 0, "Ten");
    Group(a, {}, 0, "None");
    TestGroup* other = Group(System("B"), {Point3(0, 0, 0), Point3(1, 0, 0), Point3(2, 0, 0)}, 0, "B1");
    Cloud mine({Point3(0, 0, 0), Point3(1, 0, 0)});
    auto* item = ProxyItem({a});
    Set(item, kParticlesType, kParticlesParticleCount);
    EXPECT_EQ(Ints(Run(item, mine, true)), (std::vector<int>{10}));
    // With the proxy filter, a group without the filter channel adds nothing.
    auto* filter = Creator(1);
    ASSERT_TRUE(Link(item, kLinkProxyFilter, filter));
    Set(item, kParticlesUseProxyFilter, 1);
    EXPECT_EQ(Ints(Run(item, mine, true)), (std::vector<int>{0}));
    auto* lister = static_cast<NodeLister*>(item->GetInputNode(0));
    lister->nodes.push_back(other->systemNode);
    PutCustom<bool>(other->particles, filter, kBoolChannelClassWord, {true, false, true});
    EXPECT_EQ(Ints(Run(item, mine, true)), (std::vector<int>{2}));
    // Without proxies: the own particles that pass the filter.
    Set(item, kParticlesUseProxyParticles, 0);
    WireFilter(item, Filter({true, false}));
    EXPECT_EQ(Ints(Run(item, mine, true)), (std::vector<int>{1}));
}

TEST_F(NeighboursProxy, EmptyProxySystemsLeaveTheOwnParticles) {
    INode* a = System("A");
    Group(a, {}, 0, "Empty");
    Cloud mine({Point3(0, 0, 0), Point3(3, 0, 0)});
    auto* item = ProxyItem({a});
    for (bool octree : {true, false}) EXPECT_EQ(RunReals(item, mine, octree, 2), (std::vector<float>{3, 3})) << octree;
    // A list without any particle system gives no output.
    auto* nothing = ProxyItem({GetCOREInterface()->CreateObjectNode(nullptr, "Not a system")});
    EXPECT_EQ(Run(nothing, mine, true), nullptr);
}

TEST_F(NeighboursProxy, CustomDataOfProxiesLeavesTheSearchingParticleOut) {
    INode* a = System("A");
    TestGroup* proxies = Group(a, {Point3(20, 0, 0), Point3(21, 0, 0)}, 0, "A1");
    auto* data = Creator(3);
    PutCustom<float>(proxies->particles, data, kFloatChannelClassWord, {4.0f, 6.0f});
    Cloud mine({Point3(0, 0, 0)});
    PutCustom<float>(mine, data, kFloatChannelClassWord, {100.0f});
    auto* item = ProxyItem({a});
    Set(item, kParticlesType, kParticlesPrevalentData);
    ASSERT_TRUE(Link(item, kLinkPrevalent, data));
    // Nothing within 10: the zero result, not the own 100.
    for (bool octree : {true, false}) EXPECT_EQ(RunReals(item, mine, octree, 1), (std::vector<float>{0})) << octree;
    Set(item, kParticlesOuterRadius, 100.0f);
    for (bool octree : {true, false}) {
        const float value = RunReals(item, mine, octree, 1)[0];
        EXPECT_GT(value, 4.0f) << octree;
        EXPECT_LT(value, 6.0f) << octree;
    }
    // The own container without the data channel: no value at all.
    Cloud bare({Point3(0, 0, 0)});
    EXPECT_EQ(RunReals(item, bare, true, 1), (std::vector<float>{0}));
}

TEST_F(NeighboursProxy, FrameEndsWithoutOutput) {
    // Ending without output marks the container's data valid (its consumers
    // get none); answering false stores nothing: both give no channel, so
    // the stored validity tells them apart.
    struct Probed : PFSubopParticles {
        bool Valid(IObject* container) const { return validData(container); }
    };
    Cloud mine({Point3(0, 0, 0), Point3(1, 0, 0)});
    auto* item = New<Probed>();
    // A global false filter, and a filter item without data: valid, no output.
    WireFilter(item, Filter({false, false}));
    auto* globalFalse = own(new TestSubOp(0));
    globalFalse->outputType = CVNRawDataType::Bool;
    globalFalse->make = [](IObject*) { return MakeGlobalBool(false, 2); };
    WireFilter(item, globalFalse);
    EXPECT_EQ(Run(item, mine, true), nullptr);
    EXPECT_TRUE(item->Valid(mine));
    auto* empty = own(new TestSubOp(0));
    empty->outputType = CVNRawDataType::Bool;
    WireFilter(item, empty);
    EXPECT_EQ(Run(item, mine, true), nullptr);
    EXPECT_TRUE(item->Valid(mine));
    WireFilter(item, nullptr);
    // A container without particles answers false: nothing stored.
    Particles none(0);
    EXPECT_EQ(Run(item, none, true), nullptr);
    EXPECT_FALSE(item->Valid(none));
    // Without the filters the item delivers its output.
    Set(item, kParticlesType, kParticlesNeighbourCount);
    EXPECT_NE(Run(item, mine, true), nullptr);
    EXPECT_TRUE(item->Valid(mine));
    // Type 7 linked to an Int Output New: no data of the prevalent type, valid
    // without output.
    Set(item, kParticlesType, kParticlesPrevalentData);
    ASSERT_TRUE(Link(item, kLinkPrevalent, Creator(2)));
    EXPECT_EQ(Run(item, mine, true), nullptr);
    EXPECT_TRUE(item->Valid(mine));
}
