// Input Custom: sockets, the data channel link (linking, type copy under
// holds, rename, deletion, detaching, repair by handle, preset saving), and
// reading the custom channel in plain mode (local and global scope), by ID
// from the own system and from proxy systems, with the stale-type guard.
#include "../../core/CoreTestSupport.h"
#include "InputTestSupport.h"
#include "core/CompoundIndex.h"
#include "core/ICVNDataCreator.h"
#include "host/particles/PFInterfaces.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "suboperators/inputs/PFSubopInputCustom.h"
#include "suboperators/outputs/PFSubopOutputNew.h"
#include "suboperators/scene/PFSubopPickObject.h"
#include "suboperators/scene/RefObjectValidator.h"

using namespace SubOperators;

namespace {

// An Output New as Input Custom sees it: a handle, a data type, a scope and
// the channel ids built from them.
class FakeOutputNew : public TestSubOp, public ICVNDataCreator {
public:
    FakeOutputNew(int h, int t) : TestSubOp(1), handle(h), type(t) {}
    using TestSubOp::GetInterface;
    BaseInterface* GetInterface(Interface_ID id) override {
        if (id == CVNDATACREATOR_INTERFACE) return static_cast<ICVNDataCreator*>(this);
        return TestSubOp::GetInterface(id);
    }
    FPInterfaceDesc* GetDescByID(Interface_ID) override { return FPInterface::EmptyDesc(); }
    CVNRawDataType GetInputType(int) override { return CVNRawDataType(type); }
    int GetDataHandle() override { return handle; }
    int GetDataChannelID() override { return 0x5500000 + 16 * handle + type; }
    Interface_ID GetReadInterfaceID() override { return Interface_ID(ULONG(GetDataChannelID()), 0x1eb34500); }
    Interface_ID GetWriteInterfaceID() override { return Interface_ID(ULONG(GetDataChannelID()), 0x1eb34501); }
    bool IsLocalScope() override { return local; }
    // A type change as the Output New makes it: its dependents are told.
    void SetType(int t) {
        type = t;
        NotifyDependents(FOREVER, reinterpret_cast<PartID>(static_cast<ReferenceTarget*>(this)), kMsgInputTypesChanged);
    }

    int handle;
    int type;
    bool local = false;
};

// Puts the custom channel of `creator` into the container: one value makes
// it global.
template <class T>
void PutCustom(IObject* container, FakeOutputNew* creator, ULONG classWord, const std::vector<T>& values,
               INode* creatorAction = nullptr) {
    auto* cc = static_cast<IChannelContainer*>(container->GetInterface(CHANNELCONTAINER_INTERFACE));
    auto* write = dynamic_cast<IParticleChannelValueW<T>*>(cc->EnsureInterface(
        creator->GetWriteInterfaceID(), ParticleChannelClassID(classWord), true, creator->GetReadInterfaceID(),
        creator->GetWriteInterfaceID(), !creator->local, creatorAction, nullptr, nullptr));
    ASSERT_NE(write, nullptr);
    if (values.size() == 1)
        write->SetValue(values[0]);
    else
        for (size_t i = 0; i < values.size(); ++i) write->SetValue(int(i), values[i]);
}

// An item whose output is the given Int values.
TestSubOp* IntSource(Owned& own, std::vector<int> values) {
    auto* source = own(new TestSubOp(0));
    source->outputType = CVNRawDataType::Int;
    source->make = [values](IObject*) { return MakeChannel<int>(kIntChannelClassWord, kIntChannelWord, values); };
    return source;
}

// The item with its per-container valid flag open to the test.
struct InspectableInputCustom : PFSubopInputCustom {
    bool Valid(IObject* container) const { return validData(container); }
};

struct InputCustom : ::testing::Test {
    void TearDown() override { GetCOREInterface()->ResetScene(); }

    InspectableInputCustom* NewItem() {
        HoldSuspendGuard guard;
        return own(new InspectableInputCustom);
    }
    IParamBlock2* Params(PFSubopInputCustom* item) { return item->GetParamBlock(0); }
    void Set(PFSubopInputCustom* item, ParamID id, int value) {
        HoldSuspendGuard guard;
        Params(item)->SetValue(id, 0, value);
    }
    bool Link(PFSubopInputCustom* item, ReferenceTarget* creator) { return item->LinkDataChannel(creator); }

    Owned own;
    TestGlobals globals;
};

}  // namespace

TEST_F(InputCustom, SocketsFollowTheModeParameters) {
    struct Row {
        int proxy, useI2, i3;
        int inputs;
        CVNRawDataType o1, i2, i3Type;
    };
    const CVNRawDataType U = CVNRawDataType::Undef, I = CVNRawDataType::Int, O = CVNRawDataType::Object;
    const Row rows[] = {
        {0, 0, 0, 0, U, U, I}, {0, 1, 1, 2, U, I, I}, {1, 0, 0, 1, O, U, I}, {1, 1, 0, 2, O, I, I},
        {1, 0, 1, 3, O, U, I}, {1, 1, 1, 3, O, I, I}, {1, 1, 2, 3, O, U, I},
    };
    InspectableInputCustom* item = NewItem();
    EXPECT_EQ(item->GetOutputType(), CVNRawDataType::Undef);
    EXPECT_FALSE(item->IsValid());
    EXPECT_STREQ(item->GetDefaultName(), "Input Custom ");
    Set(item, kCustomDataType, 5);
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.proxy << r.useI2 << r.i3);
        Set(item, kCustomUseProxyParticles, r.proxy);
        Set(item, kCustomUseI2, r.useI2);
        Set(item, kCustomI3Usage, r.i3);
        EXPECT_EQ(item->NumInputs(), r.inputs);
        EXPECT_EQ(item->GetInputType(0), r.o1);
        EXPECT_EQ(item->GetInputType(1), r.i2);
        EXPECT_EQ(item->GetInputType(2), r.i3Type);
    }
    Set(item, kCustomDataType, 10);  // Object: no sockets at all
    EXPECT_EQ(item->NumInputs(), 0);
    EXPECT_EQ(item->GetInputType(2), CVNRawDataType::Undef);
}

TEST_F(InputCustom, LinkingCopiesHandleReferenceAndTypeInOneUndoStep) {
    InspectableInputCustom* item = NewItem();
    auto* creator = own(new FakeOutputNew(77, 5));
    creator->SetName("Heat");
    int stepsBefore = theHold.NumUndoSteps();
    ASSERT_TRUE(Link(item, creator));
    EXPECT_EQ(theHold.NumUndoSteps(), stepsBefore + 1);
    EXPECT_EQ(theHold.LastUndoLabel(), "Parameter Change");
    EXPECT_EQ(item->GetDataChannel(), creator);
    EXPECT_EQ(item->GetLinkedDataHandle(0), 77);
    EXPECT_EQ(item->NumDataChannelLinks(), 1);
    EXPECT_EQ(item->GetOutputType(), CVNRawDataType::Vector);
    CStr name;
    EXPECT_TRUE(item->GetDynamicName(name));
    EXPECT_EQ(CStr(name), CStr("Heat"));
    item->InvalidateValid();
    EXPECT_TRUE(item->IsValid());

    theHold.Undo();
    EXPECT_EQ(item->GetDataChannel(), nullptr);
    EXPECT_EQ(item->GetLinkedDataHandle(0), 0);
    EXPECT_EQ(item->GetOutputType(), CVNRawDataType::Undef);

    // A choice that is no Output New with a handle changes nothing.
    auto* noHandle = own(new FakeOutputNew(0, 5));
    EXPECT_FALSE(Link(item, noHandle));
    EXPECT_FALSE(Link(item, own(new TestSubOp(0))));
    EXPECT_EQ(item->GetDataChannel(), nullptr);
}

TEST_F(InputCustom, TypeFollowsTheOutputNewOnlyInsideAHoldAndRenameShows) {
    InspectableInputCustom* item = NewItem();
    auto* creator = own(new FakeOutputNew(5, 5));
    ASSERT_TRUE(Link(item, creator));
    MessageListener listener(item);
    theHold.Begin();
    creator->SetType(3);
    theHold.Accept("type");
    EXPECT_EQ(item->GetOutputType(), CVNRawDataType::Real);
    EXPECT_GE(listener.Count(kMsgInputTypesChanged), 1);
    {
        HoldSuspendGuard guard;
        creator->SetType(2);  // outside a hold: the copy stays Real
    }
    EXPECT_EQ(item->GetOutputType(), CVNRawDataType::Real);

    creator->SetName("Renamed");
    CStr name;
    item->GetDynamicName(name);
    EXPECT_EQ(name, CStr("Renamed"));
}

TEST_F(InputCustom, StaleTypeIsValidWithoutOutput) {
    InspectableInputCustom* item = NewItem();
    auto* creator = own(new FakeOutputNew(9, 3));
    ASSERT_TRUE(Link(item, creator));
    Particles particles(2);
    PutCustom<float>(particles, creator, kFloatChannelClassWord, {1.5f, 2.5f});
    IObject* out = item->GetData(particles, &globals);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(Floats(out), (std::vector<float>{1.5f, 2.5f}));
    item->ReleaseData(particles);

    {
        HoldSuspendGuard guard;
        creator->SetType(5);  // the link still says Real
    }
    EXPECT_EQ(item->GetOutputType(), CVNRawDataType::Real);
    EXPECT_EQ(item->GetData(particles, &globals), nullptr);
    EXPECT_TRUE(item->Valid(particles));
}

TEST_F(InputCustom, DeletionDetachingAndRepairKeepTheLinkByHandle) {
    InspectableInputCustom* item = NewItem();
    auto* creator = own(new FakeOutputNew(41, 1));
    auto* other = own(new FakeOutputNew(42, 1));
    ASSERT_TRUE(Link(item, creator));

    // Repair operations of the data operator.
    int handle = 0;
    EXPECT_TRUE(item->IsDataChannelLinkValid(0, handle));
    EXPECT_EQ(handle, 41);
    item->SetDataChannelLink(0, other);  // an existing link is never replaced here
    EXPECT_EQ(item->GetDataChannel(), creator);
    item->UpdateDataChannelLink(0, other);  // re-links without touching the handle
    EXPECT_EQ(item->GetDataChannel(), other);
    EXPECT_EQ(item->GetLinkedDataHandle(0), 41);
    EXPECT_FALSE(item->IsDataChannelLinkValid(0, handle));
    item->UpdateDataChannelLink(0, nullptr);  // copies the linked handle
    EXPECT_EQ(item->GetLinkedDataHandle(0), 42);
    item->UpdateDataChannelLink(1, creator);  // a link the item does not have: nothing changes
    EXPECT_EQ(item->GetDataChannel(), other);
    EXPECT_EQ(item->GetLinkedDataHandle(1), 0);

    // Detaching from an Output New of another operator keeps the handle.
    TestDataOperator op;
    op.Add(item);
    item->ClearExternalLinks();
    EXPECT_EQ(item->GetDataChannel(), nullptr);
    EXPECT_EQ(item->NumDataChannelLinks(), 1);
    EXPECT_TRUE(item->IsDataChannelLinkValid(0, handle));
    item->SetDataChannelLink(0, other);
    EXPECT_EQ(item->GetDataChannel(), other);
    op.Add(other);
    item->ClearExternalLinks();  // same operator: kept
    EXPECT_EQ(item->GetDataChannel(), other);

    // Deletion of the linked Output New empties the link; the type stays.
    other->NotifyDependents(FOREVER, reinterpret_cast<PartID>(static_cast<ReferenceTarget*>(other)), kMsgItemDeleted);
    EXPECT_EQ(item->GetDataChannel(), nullptr);
    EXPECT_EQ(item->NumDataChannelLinks(), 0);
    EXPECT_EQ(item->GetOutputType(), CVNRawDataType::Bool);
}

TEST_F(InputCustom, PresetSavingLeavesTheLinkChangeUnanswered) {
    InspectableInputCustom* item = NewItem();
    auto* creator = own(new FakeOutputNew(3, 2));
    ASSERT_TRUE(Link(item, creator));
    MessageListener listener(item);
    item->SetPresetSaveMode(true);
    {
        HoldSuspendGuard guard;
        Params(item)->SetValue(kCustomDataChannel, 0, static_cast<ReferenceTarget*>(nullptr));
    }
    item->SetPresetSaveMode(false);
    EXPECT_TRUE(listener.OwnMessages().empty());
    EXPECT_EQ(item->GetLinkedDataHandle(0), 3);
    item->SetDataChannelLink(0, creator);  // as the data operator refills it after loading the preset
    EXPECT_EQ(item->GetDataChannel(), creator);
}

TEST_F(InputCustom, PlainModeReadsLocalAndGlobalChannels) {
    InspectableInputCustom* item = NewItem();
    auto* creator = own(new FakeOutputNew(12, 5));
    creator->local = true;
    ASSERT_TRUE(Link(item, creator));
    INode* action = GetCOREInterface()->CreateObjectNode(nullptr, "Action");
    globals.actionNode = action;

    Particles empty(3);  // not written yet: the origin as one global value
    IObject* none = item->GetData(empty, &globals);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(Points(none), (std::vector<Point3>{Point3(0, 0, 0)}));

    Particles local(3);
    PutCustom<Point3>(local, creator, kPoint3ChannelClassWord, {Point3(1, 0, 0), Point3(2, 0, 0), Point3(3, 0, 0)},
                      action);
    EXPECT_EQ(Points(item->GetData(local, &globals)),
              (std::vector<Point3>{Point3(1, 0, 0), Point3(2, 0, 0), Point3(3, 0, 0)}));

    // A per-particle filter: filtered-out particles get the default, a global
    // channel gives its value to every particle.
    auto* filterSource = own(new TestSubOp(0));
    filterSource->outputType = CVNRawDataType::Bool;
    filterSource->make = [](IObject*) { return MakeBools({true, false, true}); };
    {
        HoldSuspendGuard guard;
        item->SetFilterNode(filterSource);
    }
    item->ReleaseData(local);
    EXPECT_EQ(Points(item->GetData(local, &globals)),
              (std::vector<Point3>{Point3(1, 0, 0), Point3(0, 0, 0), Point3(3, 0, 0)}));

    auto* matrixCreator = own(new FakeOutputNew(13, 7));
    InspectableInputCustom* matrixItem = NewItem();
    ASSERT_TRUE(Link(matrixItem, matrixCreator));
    {
        HoldSuspendGuard guard;
        matrixItem->SetFilterNode(filterSource);
    }
    Matrix3 moved;
    moved.SetTrans(Point3(1, 2, 3));
    PutCustom<Matrix3>(local, matrixCreator, kMatrix3ChannelClassWord, {moved, moved, moved});
    std::vector<Matrix3> matrices = ValuesOf<Matrix3>(matrixItem->GetData(local, &globals), kMatrix3ChannelWord);
    EXPECT_EQ(matrices, (std::vector<Matrix3>{moved, Matrix3(), moved}));
    Particles global(3);
    PutCustom<Matrix3>(global, matrixCreator, kMatrix3ChannelClassWord, {moved});
    EXPECT_EQ(ValuesOf<Matrix3>(matrixItem->GetData(global, &globals), kMatrix3ChannelWord),
              (std::vector<Matrix3>{moved}));
}

TEST_F(InputCustom, NotComputedAndValidWithoutOutputCases) {
    InspectableInputCustom* item = NewItem();
    Particles particles(2);
    Particles none(0);
    EXPECT_EQ(item->GetData(particles, &globals), nullptr);  // no link: valid without output
    EXPECT_TRUE(item->Valid(particles));
    EXPECT_EQ(item->GetData(none, &globals), nullptr);
    EXPECT_FALSE(item->Valid(none));
    EXPECT_FALSE(item->Valid(nullptr));

    auto* creator = own(new FakeOutputNew(8, 2));
    ASSERT_TRUE(Link(item, creator));
    item->ReleaseData(particles);
    // Use_I2 without I2: not computed.
    Set(item, kCustomUseI2, 1);
    EXPECT_EQ(item->GetData(particles, &globals), nullptr);
    EXPECT_FALSE(item->Valid(particles));
}

TEST_F(InputCustom, ProxyAndOwnSystemLookupsMatchByBirthIndex) {
    Interface* ip = GetCOREInterface();
    INode* ownSystem = ip->CreateObjectNode(new PFSystemObject, "Own");
    INode* proxyA = ip->CreateObjectNode(new PFSystemObject, "Proxy A");
    INode* proxyB = ip->CreateObjectNode(new PFSystemObject, "Proxy B");
    auto* creator = own(new FakeOutputNew(21, 2));

    // Proxy A has two events; particle 7 lives in the second one.
    auto* a1 = new TestGroup(proxyA, 2);
    auto* a2 = new TestGroup(proxyA, 2);
    auto* b1 = new TestGroup(proxyB, 1);
    ip->CreateObjectNode(a1, "A1");
    ip->CreateObjectNode(a2, "A2");
    ip->CreateObjectNode(b1, "B1");
    a1->SetBirths({3, 4});
    a2->SetBirths({7, 3});  // birth index 3 twice: the later group wins
    b1->SetBirths({7});
    PutCustom<int>(a1->particles, creator, kIntChannelClassWord, {30, 40});
    // Channels made by an action of the proxy system's event (local scope)
    // are found too: the lookup names no creator, and none matches any.
    INode* proxyAction = ip->CreateObjectNode(nullptr, "Proxy Action");
    PutCustom<int>(a2->particles, creator, kIntChannelClassWord, {70, 33}, proxyAction);
    PutCustom<int>(b1->particles, creator, kIntChannelClassWord, {700}, proxyAction);

    InspectableInputCustom* item = NewItem();
    ASSERT_TRUE(Link(item, creator));
    auto* lister = own(new NodeLister);
    lister->nodes = {ip->CreateObjectNode(nullptr, "not a system"), proxyA, proxyB};
    Set(item, kCustomUseProxyParticles, 1);
    {
        HoldSuspendGuard guard;
        item->SetInputNode(0, lister);
    }
    Particles mine(3);
    mine.Put<ParticleID>(PARTICLECHANNEL_ID, kIDChannelClassWord, {{0, 7}, {1, 3}, {2, 9}});
    globals.systemNode = ownSystem;

    // Single proxy system: the first system of the list. Its groups are asked
    // to update to the step's end before they are read.
    MessageListener hearsA1(GetCOREInterface()->GetINodeByName("A1"));
    MessageListener hearsB1(GetCOREInterface()->GetINodeByName("B1"));
    EXPECT_EQ(Ints(item->GetData(mine, &globals)), (std::vector<int>{70, 33, 0}));
    EXPECT_EQ(hearsA1.Count(kMsgPFUpdateToTime), 1);
    EXPECT_EQ(hearsB1.Count(kMsgPFUpdateToTime), 0);  // not in use
    lister->dependent = true;
    item->ReleaseData(mine);
    EXPECT_EQ(Ints(item->GetData(mine, &globals)), (std::vector<int>{70, 33, 0}));
    EXPECT_EQ(hearsA1.Count(kMsgPFUpdateToTime), 1);
    lister->dependent = false;

    // I3 as system index: particle 0 reads proxy B, 1 an index past the list, 2 proxy A.
    Set(item, kCustomI3Usage, 1);
    {
        HoldSuspendGuard guard;
        item->SetInputNode(2, IntSource(own, {1, 2, 0}));
    }
    item->ReleaseData(mine);
    EXPECT_EQ(Ints(item->GetData(mine, &globals)), (std::vector<int>{700, 0, 0}));

    // I3 as compound index: the object part picks the system, the face part
    // is the birth index; Use_I2 is not needed there even when on.
    Set(item, kCustomI3Usage, 2);
    Set(item, kCustomUseI2, 1);
    {
        HoldSuspendGuard guard;
        item->SetInputNode(
            2, IntSource(own, {CompoundIndexFromFaceObjectIndex(4, 0), CompoundIndexFromFaceObjectIndex(7, 1), -1}));
    }
    item->ReleaseData(mine);
    IObject* compound = item->GetData(mine, &globals);
    ASSERT_NE(compound, nullptr);
    EXPECT_EQ(Ints(compound), (std::vector<int>{40, 700, 0}));

    // Own-system ID mode: I2 names birth indices of the own system's groups.
    auto* own1 = new TestGroup(ownSystem, 2);
    ip->CreateObjectNode(own1, "Own 1");
    own1->SetBirths({5, 6});
    PutCustom<int>(own1->particles, creator, kIntChannelClassWord, {500, 600});
    Set(item, kCustomUseProxyParticles, 0);
    {
        HoldSuspendGuard guard;
        item->SetInputNode(1, IntSource(own, {6, 6, 5}));
    }
    item->ReleaseData(mine);
    EXPECT_EQ(Ints(item->GetData(mine, &globals)), (std::vector<int>{600, 600, 500}));
}

// The real Select Object on O1: in node mode (independent systems) the proxy
// system's groups are brought to the step end; holding the systems by handle
// (the systems it depends on, which the host updates itself) sends nothing.
TEST_F(InputCustom, RealSelectObjectNamesTheProxySystems) {
    Interface* ip = GetCOREInterface();
    INode* proxy = ip->CreateObjectNode(new PFSystemObject, "Proxy");
    auto* creator = own(new FakeOutputNew(22, 2));
    auto* group = new TestGroup(proxy, 2);
    INode* groupNode = ip->CreateObjectNode(group, "Proxy Group");
    group->SetBirths({3, 4});
    PutCustom<int>(group->particles, creator, kIntChannelClassWord, {30, 40});

    InspectableInputCustom* item = NewItem();
    ASSERT_TRUE(Link(item, creator));
    Set(item, kCustomUseProxyParticles, 1);
    PFSubopPickObject* select;
    {
        HoldSuspendGuard guard;
        select = own(new PFSubopPickObject);
        IParamBlock2* pb = select->GetParamBlock(0);
        pb->SetValue(kPickType, 0, int(kSelectSystems));
        pb->SetValue(kPickIndependentSystem, 0, 1);
        pb->SetValue(kPickSingleOrMultiple, 0, 1);
        Tab<INode*> nodes;
        nodes.Append(1, &proxy);
        select->SetNodeList(nodes);
        item->SetInputNode(0, select);
    }
    Particles mine(2);
    mine.Put<ParticleID>(PARTICLECHANNEL_ID, kIDChannelClassWord, {{0, 4}, {1, 3}});
    MessageListener hears(groupNode);
    EXPECT_EQ(Ints(item->GetData(mine, &globals)), (std::vector<int>{40, 30}));
    EXPECT_EQ(hears.Count(kMsgPFUpdateToTime), 1);

    {
        HoldSuspendGuard guard;
        IParamBlock2* pb = select->GetParamBlock(0);
        pb->SetValue(kPickIndependentSystem, 0, 0);
        const int handle = static_cast<int>(proxy->GetHandle());
        pb->Append(kPickSystemHandles, 1, &handle);
    }
    ASSERT_TRUE(select->IsSystemListMode());
    item->ReleaseData(mine);
    EXPECT_EQ(Ints(item->GetData(mine, &globals)), (std::vector<int>{40, 30}));
    EXPECT_EQ(hears.Count(kMsgPFUpdateToTime), 1);
}

// With the module's own Output New: its type change under a hold reaches the
// linked item, its rename shows on the box, and its deletion from the graph
// (the data operator's message) empties the link.
TEST_F(InputCustom, FollowsTheModulesOutputNew) {
    InspectableInputCustom* item = NewItem();
    PFSubopOutputNew* creator;
    {
        HoldSuspendGuard guard;
        creator = own(new PFSubopOutputNew);
    }
    ASSERT_TRUE(Link(item, creator));
    EXPECT_EQ(item->GetOutputType(), creator->GetInputType(0));
    theHold.Begin();
    creator->GetParamBlock(0)->SetValue(kONParamDataType, 0, 6);
    theHold.Accept("type");
    EXPECT_EQ(item->GetOutputType(), CVNRawDataType::Quat);
    creator->SetName("Spin Store");
    CStr name;
    item->GetDynamicName(name);
    EXPECT_EQ(name, CStr("Spin Store"));

    // A Quat channel of the Output New read in plain mode (its scope is local:
    // found with the running action as creator).
    INode* action = GetCOREInterface()->CreateObjectNode(nullptr, "Action");
    globals.actionNode = action;
    Particles particles(2);
    auto* cc = static_cast<IChannelContainer*>(particles->GetInterface(CHANNELCONTAINER_INTERFACE));
    auto* write = dynamic_cast<IParticleChannelQuatW*>(cc->EnsureInterface(
        creator->GetWriteInterfaceID(), ParticleChannelClassID(kQuatChannelClassWord), true,
        creator->GetReadInterfaceID(), creator->GetWriteInterfaceID(), false, action, nullptr, nullptr));
    ASSERT_NE(write, nullptr);
    write->SetValue(Quat(0, 0, 1, 0));
    EXPECT_EQ(ValuesOf<Quat>(item->GetData(particles, &globals), kQuatChannelWord),
              (std::vector<Quat>{Quat(0, 0, 1, 0)}));
}

TEST_F(InputCustom, ObjectTypePassesTheNodeListOnAndReadsNoData) {
    InspectableInputCustom* item = NewItem();
    auto* lister = own(new NodeLister);
    lister->nodes = {GetCOREInterface()->CreateObjectNode(nullptr, "Listed")};
    Set(item, kCustomDataType, 10);
    {
        HoldSuspendGuard guard;
        item->SetDataChannelLink(0, lister);
    }
    Tab<INode*> nodes;
    EXPECT_TRUE(item->GetNodeList(nodes, 0));
    ASSERT_EQ(nodes.Count(), 1);
    EXPECT_EQ(nodes[0], lister->nodes[0]);
    Particles particles(2);
    EXPECT_EQ(item->GetData(particles, &globals), nullptr);
    EXPECT_TRUE(item->Valid(particles));
    Set(item, kCustomDataType, 3);
    EXPECT_FALSE(item->GetNodeList(nodes, 0));
}
