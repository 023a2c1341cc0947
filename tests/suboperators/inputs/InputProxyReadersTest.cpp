// Input Proxy's readers: the value each property gives for a proxy particle,
// the default of an entry without the property's channel, and the mends
// (Extent of a scaled shape, TM of an entry without positions, the event
// start channel made in a proxy container).
#include "InputTestSupport.h"
#include "host/particles/KeyedGroupChannel.h"
#include "host/particles/ParticleChannelMaps.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/Interface.h"
#include "host/scene/Mesh.h"
#include "host/scene/MeshPrimitives.h"
#include "suboperators/inputs/PFSubopInputProxy.h"

using namespace SubOperators;

namespace {

class Selector : public HelperObject, public IPFGroupSelection {
public:
    BaseInterface* GetInterface(Interface_ID id) override {
        if (id == PFGROUPSELECTION_INTERFACE) return static_cast<IPFGroupSelection*>(this);
        return HelperObject::GetInterface(id);
    }
    using HelperObject::GetInterface;
    Class_ID ClassID() override { return Class_ID(0x7e57, 0x14); }
    int GetSelectionHandle() override { return 77; }
};

const Point3 kOrigin(0, 0, 0);

void PutMesh(Particles& p, const std::vector<const Mesh*>& meshes) {
    auto* cc = static_cast<IChannelContainer*>(p->GetInterface(CHANNELCONTAINER_INTERFACE));
    auto* shapes = dynamic_cast<IParticleChannelMeshW*>(
        cc->EnsureInterface(ParticleWriteID(PARTICLECHANNEL_SHAPE), ParticleChannelClassID(kMeshChannelClassWord), true,
                            ParticleReadID(PARTICLECHANNEL_SHAPE), ParticleWriteID(PARTICLECHANNEL_SHAPE), true,
                            nullptr, nullptr, nullptr));
    ASSERT_NE(shapes, nullptr);
    for (size_t i = 0; i < meshes.size(); ++i) shapes->SetValue(int(i), meshes[i]);
}

// Proxy system P with group G1 (three particles) and, when asked, G2 (one
// particle); the item reads by own index, or by I3 as system index.
struct InputProxyReaders : ::testing::Test {
    void SetUp() override {
        Interface* ip = GetCOREInterface();
        system = ip->CreateObjectNode(new PFSystemObject, "P");
        g1 = new TestGroup(system, 3);
        ip->CreateObjectNode(g1, "G1");
        g1->SetBirths({5, 6, 7});
        HoldSuspendGuard guard;
        item = own(new PFSubopInputProxy);
        lister = own(new NodeLister);
        lister->nodes = {system};
        item->SetInputNode(0, lister);
    }
    void TearDown() override { GetCOREInterface()->ResetScene(); }
    Particles& P() { return g1->particles; }
    TestGroup* AddSecondGroup() {
        g2 = new TestGroup(system, 1);
        GetCOREInterface()->CreateObjectNode(g2, "G2");
        g2->SetBirths({9});
        return g2;
    }
    void Set(ParamID id, int value) {
        HoldSuspendGuard guard;
        item->GetParamBlock(0)->SetValue(id, 0, value);
    }
    void Choose(int dataType, ParamID subParam = 0, int sub = 0) {
        Set(kProxyDataType, dataType);
        if (subParam) Set(subParam, sub);
    }
    // Own particles read entry I3(i) at position i.
    void BySystemIndex(std::vector<int> entries) {
        Set(kProxyI3Usage, 1);
        auto* source = own(new TestSubOp(0));
        source->outputType = CVNRawDataType::Int;
        source->make = [entries](IObject*) { return MakeChannel<int>(kIntChannelClassWord, kIntChannelWord, entries); };
        HoldSuspendGuard guard;
        item->SetInputNode(2, source);
    }
    IObject* Run(IObject* mine) {
        item->ReleaseData(mine);
        return item->GetData(mine, &globals);
    }
    Owned own;
    TestGlobals globals;
    INode* system = nullptr;
    TestGroup* g1 = nullptr;
    TestGroup* g2 = nullptr;
    PFSubopInputProxy* item = nullptr;
    NodeLister* lister = nullptr;
};

// An output whose values are all equal reaches the reader as one global
// value: the expectations name one value then.
using Fs = std::vector<float>;
using Ps = std::vector<Point3>;

}  // namespace

TEST_F(InputProxyReaders, IDsTimesAndMotion) {
    Particles mine(3);
    g1->particles.Put<ParticleID>(PARTICLECHANNEL_ID, kIDChannelClassWord, {{0, 5}, {1, 6}, {2, 7}});
    Choose(kProxyID, kProxyParticleIDType, 0);
    EXPECT_EQ(Ints(Run(mine)), (std::vector<int>{5, 6, 7}));
    Choose(kProxyID, kProxyParticleIDType, 1);
    EXPECT_EQ(Ints(Run(mine)), (std::vector<int>{0, 1, 2}));

    using PTV = PreciseTimeValue;
    P().Put<PTV>(PARTICLECHANNEL_TIME, kPTVChannelClassWord, {PTV(300), PTV(310), PTV(320)});
    P().Put<PTV>(PARTICLECHANNEL_DEATHTIME, kPTVChannelClassWord, {PTV(900)});
    Choose(kProxyTime, kProxyTimeType, 2);  // age needs the birth time
    EXPECT_EQ(Times(Run(mine)), (std::vector<PTV>{PTV(0)}));
    Choose(kProxyTime, kProxyTimeType, 3);  // no lifespan: the death time
    EXPECT_EQ(Times(Run(mine)), (std::vector<PTV>{PTV(900)}));
    P().Put<PTV>(PARTICLECHANNEL_BIRTHTIME, kPTVChannelClassWord, {PTV(100), PTV(200), PTV(300)});
    P().Put<PTV>(PARTICLECHANNEL_LIFESPAN, kPTVChannelClassWord, {PTV(50)});
    Choose(kProxyTime, kProxyTimeType, 2);
    EXPECT_EQ(Times(Run(mine)), (std::vector<PTV>{PTV(200), PTV(110), PTV(20)}));
    Choose(kProxyTime, kProxyTimeType, 3);
    EXPECT_EQ(Times(Run(mine)), (std::vector<PTV>{PTV(150), PTV(250), PTV(350)}));
    Choose(kProxyTime, kProxyTimeType, 4);  // the lifespan wins over death minus birth
    EXPECT_EQ(Times(Run(mine)), (std::vector<PTV>{PTV(50)}));

    P().Put<Point3>(PARTICLECHANNEL_SPEED, kPoint3ChannelClassWord, {{3, 4, 0}, {0, 0, 2}, {1, 0, 0}});
    Choose(kProxySpeed, kProxySpeedType, 7);
    EXPECT_EQ(Floats(Run(mine)), (Fs{5, 2, 1}));
    Choose(kProxySpeed, kProxySpeedType, 4);
    EXPECT_EQ(Floats(Run(mine)), (Fs{3, 0, 1}));

    // Rotation: the identity's angle is 0; without a rotation channel the
    // quaternion is the identity.
    Choose(kProxyRotation, kProxyRotationType, 14);
    EXPECT_EQ(ValuesOf<Quat>(Run(mine), kQuatChannelWord), (std::vector<Quat>{Quat(0, 0, 0, 1)}));
    P().Put<Quat>(PARTICLECHANNEL_ORIENTATION, kQuatChannelClassWord, {Quat(0, 0, 0, 1)});
    Choose(kProxyRotation, kProxyRotationType, 12);
    EXPECT_EQ(Floats(Run(mine)), (Fs{0}));
}

// "Event Index" counts the own particles written so far from an ID channel.
TEST_F(InputProxyReaders, EventIndexCountsWrittenParticles) {
    Particles mine(4);
    auto* pass = own(new TestSubOp(0));
    pass->outputType = CVNRawDataType::Bool;
    pass->make = [](IObject*) { return MakeBools({false, true, false, true}); };
    auto* ids = own(new TestSubOp(0));
    ids->outputType = CVNRawDataType::Int;
    ids->make = [](IObject*) { return MakeChannel<int>(kIntChannelClassWord, kIntChannelWord, {0, 1, 2, 2}); };
    Set(kProxyUseI2, 1);
    {
        HoldSuspendGuard guard;
        item->SetFilterNode(pass);
        item->SetInputNode(1, ids);
    }
    Choose(kProxyID, kProxyParticleIDType, 2);
    EXPECT_EQ(Ints(Run(mine)), (std::vector<int>{0, 0, 0, 1}));
}

// The event start channel made in a proxy container starts every particle
// at its own time, new in its event or not; the read particle's time in
// event is 0.
TEST_F(InputProxyReaders, InEventMakesTheEventStartOfNewProxyParticles) {
    using PTV = PreciseTimeValue;
    P().Put<PTV>(PARTICLECHANNEL_TIME, kPTVChannelClassWord, {PTV(300), PTV(310), PTV(320)});
    P().Put<bool>(PARTICLECHANNEL_NEW, kNewChannelClassWord, {true, true, false});
    Particles mine(1);
    Choose(kProxyTime, kProxyTimeType, 5);
    EXPECT_EQ(Times(Run(mine)), (std::vector<PTV>{PTV(0)}));
    const auto* start = ChannelPart<IParticleChannelValueR<PTV>>(static_cast<IObject*>(P()),
                                                                  ParticleReadID(PARTICLECHANNEL_EVENTSTART));
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->GetValue(0), PTV(300));
    EXPECT_EQ(start->GetValue(1), PTV(310));  // new but not read: started all the same
    EXPECT_EQ(start->GetValue(2), PTV(320));  // an old particle starts at its own time too
    // The channel names the proxy system as its creator.
    auto* cc = static_cast<IChannelContainer*>(P()->GetInterface(CHANNELCONTAINER_INTERFACE));
    EXPECT_NE(cc->GetPrivateInterface(ParticleReadID(PARTICLECHANNEL_EVENTSTART), nullptr, system), nullptr);
}

TEST_F(InputProxyReaders, SpinScaleAndSize) {
    Particles mine(1);
    // No spin channel: the defaults.
    Choose(kProxySpin, kProxySpinType, 15);
    EXPECT_EQ(Floats(Run(mine)), Fs{0});
    Choose(kProxySpin, kProxySpinType, 14);
    EXPECT_EQ(ValuesOf<Quat>(Run(mine), kQuatChannelWord), (std::vector<Quat>{Quat(0, 0, 0, 1)}));
    Choose(kProxySpin, kProxySpinType, 11);
    EXPECT_EQ(Points(Run(mine)), Ps{kOrigin});

    struct Row {
        int sub;
        float value;
    };
    P().Put<Point3>(PARTICLECHANNEL_SCALE, kPoint3ChannelClassWord, {{1, 2, 6}, {1, 1, 1}, {1, 1, 1}});
    for (Row r : {Row{8, 3}, Row{9, 6}, Row{10, 1}, Row{5, 2}}) {
        Choose(kProxyScale, kProxyScaleType, r.sub);
        EXPECT_EQ(Floats(Run(mine)), Fs{r.value}) << r.sub;
    }
    Choose(kProxyScale, kProxyScaleType, 0);
    EXPECT_EQ(Points(Run(mine)), (Ps{Point3(1, 2, 6)}));

    // Size: a box from (-1, -2, -3) to (1, 2, 3), unscaled and scaled by
    // the proxy particle's (0.5, 0.5, 2).
    Mesh box, empty;
    BuildBoxMesh(box, Point3(-1, -2, -3), Point3(1, 2, 3));
    PutMesh(P(), {&box, &empty, nullptr});
    Particles three(3);
    Set(kProxyAdjustedByScale, 0);
    struct SizeRow {
        int sub;
        float plain, scaled;
    };
    P().Put<Point3>(PARTICLECHANNEL_SCALE, kPoint3ChannelClassWord, {{0.5f, 0.5f, 2}, {1, 1, 1}, {1, 1, 1}});
    for (SizeRow r : {SizeRow{4, 2, 1}, SizeRow{8, 4, 5}, SizeRow{9, 6, 12}, SizeRow{10, 2, 1}}) {
        Choose(kProxySize, kProxySizeType, r.sub);
        Set(kProxyAdjustedByScale, 0);
        // The empty mesh and the missing one give 0.
        EXPECT_EQ(Floats(Run(three)), (Fs{r.plain, 0, 0})) << r.sub;
        Set(kProxyAdjustedByScale, 1);
        EXPECT_EQ(Floats(Run(three)), (Fs{r.scaled, 0, 0})) << r.sub;
    }
    Choose(kProxySize, kProxySizeType, 0);
    EXPECT_EQ(Points(Run(three)), (Ps{Point3(1, 2, 12), kOrigin, kOrigin}));
    // An entry without scales: the extents unscaled, though adjusted.
    Particles& second = AddSecondGroup()->particles;
    PutMesh(second, {&box});
    BySystemIndex({1});
    EXPECT_EQ(Points(Run(mine)), (Ps{Point3(2, 4, 6)}));
}

TEST_F(InputProxyReaders, ShapeMeasuresAndExtent) {
    Mesh cube;
    BuildBoxMesh(cube, Point3(-0.5f, -0.5f, -0.5f), Point3(0.5f, 0.5f, 0.5f));
    PutMesh(P(), {&cube, &cube, &cube});
    P().Put<Point3>(PARTICLECHANNEL_SCALE, kPoint3ChannelClassWord, {{2, 1, 1}, {-1, 1, 1}, {2, 2, 2}});
    Particles mine(3);
    Choose(kProxyShape, kProxyShapeType, 0);
    EXPECT_EQ(Ints(Run(mine)), (std::vector<int>{8}));
    Choose(kProxyShape, kProxyShapeType, 1);
    EXPECT_EQ(Ints(Run(mine)), (std::vector<int>{12}));
    Choose(kProxyShape, kProxyShapeType, 2);
    EXPECT_EQ(Floats(Run(mine)), (Fs{10, 6, 24}));
    Set(kProxyAdjustedByScale, 0);
    EXPECT_EQ(Floats(Run(mine)), (Fs{6}));
    Choose(kProxyShape, kProxyShapeType, 3);
    EXPECT_EQ(Floats(Run(mine)), (Fs{1}));
    Set(kProxyAdjustedByScale, 1);
    EXPECT_EQ(Floats(Run(mine)), (Fs{2, -1, 8}));  // the scale product is not made positive

    // Extent: the support of the placed cube along V5. The cube scaled by 2
    // reaches 1 along z (not 0.25: the shape grows with its scale).
    Choose(kProxyShape, kProxyShapeType, 4);
    EXPECT_EQ(Run(mine), nullptr);  // V5 unwired: valid without output
    auto* direction = own(new TestSubOp(0));
    direction->outputType = CVNRawDataType::Vector;
    direction->make = [](IObject*) {
        return MakeChannel<Point3>(kPoint3ChannelClassWord, kPoint3ChannelWord, {{0, 0, 1}, {0, 0, 5}, {0, 0, 1}});
    };
    {
        HoldSuspendGuard guard;
        item->SetInputNode(4, direction);
    }
    EXPECT_EQ(Floats(Run(mine)), (Fs{0.5f, 0.5f, 1.0f}));
    Set(kProxyAdjustedByScale, 0);  // the extent always follows the scale
    EXPECT_EQ(Floats(Run(mine)), (Fs{0.5f, 0.5f, 1.0f}));
}

TEST_F(InputProxyReaders, ScriptAndTransform) {
    Particles mine(1);
    Matrix3 script;
    script.SetRow(0, Point3(1, 0, 0));
    script.SetRow(3, Point3(7, 8, 9));
    P().Put<Matrix3>(PARTICLECHANNEL_SCRIPTMATRIX, kMatrix3ChannelClassWord, {script});
    P().Put<Point3>(PARTICLECHANNEL_SCRIPTVECTOR, kPoint3ChannelClassWord, {Point3(1, 2, 3)});
    Choose(kProxyScript, kProxyScriptType, 10);
    EXPECT_EQ(Points(Run(mine)), (Ps{Point3(7, 8, 9)}));
    Choose(kProxyScript, kProxyScriptType, 4);
    EXPECT_EQ(Floats(Run(mine)), Fs{2});
    Choose(kProxyScript, kProxyScriptType, 1);  // no script float channel
    EXPECT_EQ(Floats(Run(mine)), Fs{0});

    // TM of a particle at (1, 2, 3) scaled (2, 3, 4) without rotation; G2
    // has no positions and gives the identity to its readers alone.
    P().Put<Point3>(PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord, {{0, 0, 0}, {1, 2, 3}, {0, 0, 0}});
    P().Put<Point3>(PARTICLECHANNEL_SCALE, kPoint3ChannelClassWord, {Point3(2, 3, 4)});
    AddSecondGroup();
    BySystemIndex({1, 0, 1});
    Particles three(3);
    Choose(kProxyTM, kProxyTMType, 0);
    Matrix3 expected;
    expected.SetRow(0, Point3(2, 0, 0));
    expected.SetRow(1, Point3(0, 3, 0));
    expected.SetRow(2, Point3(0, 0, 4));
    expected.SetRow(3, Point3(1, 2, 3));
    const std::vector<Matrix3> tms = ValuesOf<Matrix3>(Run(three), kMatrix3ChannelWord);
    ASSERT_EQ(tms.size(), 3u);
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(tms[1].GetRow(row), expected.GetRow(row)) << row;
        EXPECT_EQ(tms[0].GetRow(row), Matrix3().GetRow(row)) << row;
        EXPECT_EQ(tms[2].GetRow(row), Matrix3().GetRow(row)) << row;
    }
    Choose(kProxyTM, kProxyTMType, 3);
    EXPECT_EQ(Points(Run(three)), (Ps{kOrigin, Point3(0, 0, 4), kOrigin}));
}

TEST_F(InputProxyReaders, MaterialMappingSelectionAccelAndMass) {
    Particles mine(2);
    AddSecondGroup();
    BySystemIndex({1, 0});  // particle 0 reads G2, which carries none of the channels
    P().Put<int>(PARTICLECHANNEL_MTLINDEX, kIntChannelClassWord, {4});
    P().Put<bool>(PARTICLECHANNEL_SELECTION, kBoolChannelClassWord, {false, true, false});
    P().Put<Point3>(PARTICLECHANNEL_ACCELERATION, kPoint3ChannelClassWord, {Point3(0, 3, 4)});
    P().Put<float>(PARTICLECHANNEL_MASS, kFloatChannelClassWord, {2.5f});
    Choose(kProxyMaterialIndex);
    EXPECT_EQ(Ints(Run(mine)), (std::vector<int>{0, 4}));
    Choose(kProxySelected);
    EXPECT_EQ(Bools(Run(mine)), (std::vector<bool>{false, true}));
    Choose(kProxyAccel, kProxyAccelerationType, 7);
    EXPECT_EQ(Floats(Run(mine)), (Fs{0, 5}));
    Choose(kProxyAccel, kProxyAccelerationType, 5);
    EXPECT_EQ(Floats(Run(mine)), (Fs{0, 3}));
    Choose(kProxyMass);
    EXPECT_EQ(Floats(Run(mine)), (Fs{1.0f, 2.5f}));

    // Mapping: the first value of the proxy particle's list, of any length.
    auto* cc = static_cast<IChannelContainer*>(P()->GetInterface(CHANNELCONTAINER_INTERFACE));
    auto* mapping = dynamic_cast<IParticleChannelMappingW*>(
        cc->EnsureInterface(ParticleWriteID(PARTICLECHANNEL_MAPPING), ParticleChannelClassID(kMapChannelClassWord),
                            true, ParticleReadID(PARTICLECHANNEL_MAPPING), ParticleWriteID(PARTICLECHANNEL_MAPPING),
                            true, nullptr, nullptr, nullptr));
    ASSERT_NE(mapping, nullptr);
    mapping->SetMapSupport(3, true);
    mapping->SetMapSupport(0, true);
    const Point3 two[2] = {Point3(1, 2, 3), Point3(4, 5, 6)};
    mapping->GetMapChannel(3)->SetUVVerts(1, 2, two);
    mapping->GetMapChannel(0)->SetUVVert(1, Point3(0.5f, 0.5f, 0.5f));
    Choose(kProxyMapping, kProxyMappingType, 2);
    Set(kProxyMapChannel, 3);
    EXPECT_EQ(Floats(Run(mine)), (Fs{0, 2}));
    Set(kProxyMapChannel, 5);  // not supported
    EXPECT_EQ(Floats(Run(mine)), (Fs{0}));
    Choose(kProxyVertexColor);  // channel 0 whatever the map channel
    EXPECT_EQ(Points(Run(mine)), (Ps{kOrigin, Point3(0.5f, 0.5f, 0.5f)}));
    Choose(kProxyMapping, kProxyMappingType, 4);  // a script's code: no output
    EXPECT_EQ(Run(mine), nullptr);
}

// Pre-step status: a status that switched after the step's start, up to and
// including its end, is reported as it was before.
TEST_F(InputProxyReaders, SelectedByGroupAgainstTheStep) {
    using PTV = PreciseTimeValue;
    Particles mine(4);
    Particles& p = g1->particles;
    p->SetCount(4);
    g1->SetBirths({1, 2, 3, 4});
    Choose(kProxySelectedByGroup, kProxyGroupType, 0);
    EXPECT_EQ(Bools(Run(mine)), (std::vector<bool>{false}));  // no operator: one global false
    Choose(kProxySelectedByGroup, kProxyGroupType, 2);
    EXPECT_EQ(Times(Run(mine)), (std::vector<PTV>{PTV(0)}));

    INode* selector = GetCOREInterface()->CreateObjectNode(new Selector, "Selector");
    {
        HoldSuspendGuard guard;
        item->GetParamBlock(0)->SetValue(kProxyGroupSelectionOperator, 0, static_cast<ReferenceTarget*>(selector));
    }
    auto* cc = static_cast<IChannelContainer*>(p->GetInterface(CHANNELCONTAINER_INTERFACE));
    auto* keyed = dynamic_cast<IParticleChannelKeyedGroup*>(
        cc->EnsureInterface(kKeyedGroupChannelInterfaceID, kKeyedGroupChannelClassID, false,
                            kKeyedGroupChannelInterfaceID, kKeyedGroupChannelInterfaceID, true, nullptr, nullptr, nullptr));
    ASSERT_NE(keyed, nullptr);
    const int entry = keyed->AddEntry();
    keyed->SetKey(entry, 77);
    auto* status = ChannelPart<IParticleChannelValueW<bool>>(keyed->GetBoolChannel(entry), ParticleWriteID(kBoolChannelWord));
    auto* switched =
        ChannelPart<IParticleChannelValueW<PTV>>(keyed->GetTimeChannel(entry), ParticleWriteID(kPTVChannelWord));
    ASSERT_NE(status, nullptr);
    ASSERT_NE(switched, nullptr);
    // The step runs from 160 to 320: switched before, at the start, within, at the end.
    const PTV times[4] = {PTV(100), PTV(160), PTV(200), PTV(320)};
    for (int i = 0; i < 4; ++i) status->SetValue(i, true), switched->SetValue(i, times[i]);
    Choose(kProxySelectedByGroup, kProxyGroupType, 0);
    EXPECT_EQ(Bools(Run(mine)), (std::vector<bool>{true, true, false, false}));
    Choose(kProxySelectedByGroup, kProxyGroupType, 1);
    EXPECT_EQ(Bools(Run(mine)), (std::vector<bool>{true}));
    Choose(kProxySelectedByGroup, kProxyGroupType, 2);
    EXPECT_EQ(Times(Run(mine)), (std::vector<PTV>(times, times + 4)));
}
