// Input Proxy as an item: sockets and output types per choice, the E4
// controller sharing, validity, exposure and the box labels.
#include "InputTestSupport.h"
#include "host/object/Control.h"
#include "host/object/RemapDir.h"
#include "host/scene/Interface.h"
#include "suboperators/inputs/PFSubopInputProxy.h"
#include "suboperators/values/PFSubopParameter.h"

using namespace SubOperators;

namespace {

// A group-selecting operator object.
class GroupSelector : public HelperObject, public IPFGroupSelection {
public:
    // Answers for the group selection interface itself and leaves other IDs to HelperObject.
    // Without this branch the object would look like a plain helper to code that asks by interface
    // ID.
    BaseInterface* GetInterface(Interface_ID id) override {
        if (id == PFGROUPSELECTION_INTERFACE) return static_cast<IPFGroupSelection*>(this);
        return HelperObject::GetInterface(id);
    }
    using HelperObject::GetInterface;
    Class_ID ClassID() override { return Class_ID(0x7e57, 0x12); }
    int GetSelectionHandle() override { return 5; }
};

struct InputProxyItem : ::testing::Test {
    // Runs before the fixture's members are destroyed, so the scene is emptied while the items in
    // own still exist.
    void TearDown() override { GetCOREInterface()->ResetScene(); }
    PFSubopInputProxy* NewItem() {
        HoldSuspendGuard guard;
        return own(new PFSubopInputProxy);
    }
    // Each call suspends the hold for just its own change, so tests can mix these helpers with
    // direct calls that open a guard themselves.
    void Set(PFSubopInputProxy* item, ParamID id, int value) {
        HoldSuspendGuard guard;
        item->GetParamBlock(0)->SetValue(id, 0, value);
    }
    void Wire(PFSubopInputProxy* item, int socket, ReferenceTarget* source) {
        HoldSuspendGuard guard;
        item->SetInputNode(socket, source);
    }
    Owned own;
};

// Expects the item to supply a name and returns it; the animated flag is handed out only when the
// caller passes a place for it.
CStr Label(PFSubopInputProxy* item, bool* animated = nullptr) {
    CStr label;
    bool flag = false;
    EXPECT_TRUE(item->GetDynamicName(label, flag));
    if (animated) *animated = flag;
    return label;
}

// Short names that keep the tables below in columns. In the socket table kU stands for a socket
// that the settings leave out of use.
const CVNRawDataType kU = CVNRawDataType::Undef, kI = CVNRawDataType::Int, kO = CVNRawDataType::Object,
                     kE = CVNRawDataType::EqualInt, kV = CVNRawDataType::Vector, kR = CVNRawDataType::Real,
                     kB = CVNRawDataType::Bool, kT = CVNRawDataType::Time, kQ = CVNRawDataType::Quat,
                     kM = CVNRawDataType::Matrix;

}  // namespace

TEST_F(InputProxyItem, OutputTypeOfEveryPropertyAndSubType) {
    struct Row {
        int dataType;
        // Properties without a choice of sub-type carry 0 here, and the loop then leaves the
        // sub-type parameters alone.
        ParamID subParam;  // 0: none
        int sub;
        CVNRawDataType type;
    };
    // The same code gives different types under different properties: 0 is a vector for Position,
    // an integer for Script and a matrix for TM. The type therefore has to be worked out from the
    // property first and its own sub-type second.
    const Row rows[] = {
        {kProxyID, kProxyParticleIDType, 2, kI},         {kProxyTime, kProxyTimeType, 5, kT},
        {kProxyPosition, kProxyPositionType, 0, kV},     {kProxyPosition, kProxyPositionType, 5, kR},
        {kProxySpeed, kProxySpeedType, 0, kV},           {kProxySpeed, kProxySpeedType, 7, kR},
        {kProxyRotation, kProxyRotationType, 12, kR},    {kProxyRotation, kProxyRotationType, 14, kQ},
        {kProxyRotation, kProxyRotationType, 11, kV},    {kProxyRotation, kProxyRotationType, 13, kV},
        {kProxySpin, kProxySpinType, 11, kV},            {kProxySpin, kProxySpinType, 14, kQ},
        {kProxySpin, kProxySpinType, 15, kR},            {kProxyScale, kProxyScaleType, 0, kV},
        {kProxyScale, kProxyScaleType, 8, kR},           {kProxySize, kProxySizeType, 0, kV},
        {kProxySize, kProxySizeType, 10, kR},            {kProxyShape, kProxyShapeType, 0, kI},
        {kProxyShape, kProxyShapeType, 1, kI},           {kProxyShape, kProxyShapeType, 4, kR},
        {kProxyScript, kProxyScriptType, 0, kI},         {kProxyScript, kProxyScriptType, 1, kR},
        {kProxyScript, kProxyScriptType, 2, kV},         {kProxyScript, kProxyScriptType, 4, kR},
        {kProxyScript, kProxyScriptType, 6, kM},         {kProxyScript, kProxyScriptType, 10, kV},
        {kProxyTM, kProxyTMType, 0, kM},                 {kProxyTM, kProxyTMType, 2, kV},
        {kProxyMaterialIndex, 0, 0, kI},                 {kProxyMapping, kProxyMappingType, 0, kV},
        {kProxyMapping, kProxyMappingType, 3, kR},       {kProxyVertexColor, 0, 0, kV},
        {kProxySelected, 0, 0, kB},                      {kProxySelectedByGroup, kProxyGroupType, 1, kB},
        {kProxySelectedByGroup, kProxyGroupType, 2, kT}, {kProxyAccel, kProxyAccelerationType, 0, kV},
        {kProxyAccel, kProxyAccelerationType, 7, kR},    {kProxyMass, 0, 0, kR},
    };
    // One item goes through all rows and keeps the sub-types set by earlier ones. Material Index,
    // for example, must give an integer although TM was left on sub-type 2 just before.
    PFSubopInputProxy* item = NewItem();
    EXPECT_EQ(item->GetOutputType(), kV);  // a new item reads Position as a vector
    for (const Row& r : rows) {
        Set(item, kProxyDataType, r.dataType);
        if (r.subParam) Set(item, r.subParam, r.sub);
        EXPECT_EQ(item->GetOutputType(), r.type) << r.dataType << " " << r.sub;
    }
}

TEST_F(InputProxyItem, SocketsFollowIndexingAndProperty) {
    struct Row {
        bool useI2;
        int i3Usage;
        int dataType;
        int shapeType;
        bool useE4;
        // The position of the last socket in use plus one, not how many are in use. Shape Extent
        // uses only the first and the fifth socket, yet its count is 5.
        int count;
        CVNRawDataType types[5];
    };
    // The rows also show what does not add a socket: Shape Volume stays at 1 where Shape Extent
    // needs the vector on the fifth, and Mapping reaches the fourth only when E4 is switched on.
    // In the last row I3 alone gives a count of 3, with the unused I2 in between reported as
    // Undef.
    const Row rows[] = {
        {false, 0, kProxyPosition, 0, false, 1, {kO, kU, kU, kU, kU}},
        {true, 0, kProxyPosition, 0, false, 2, {kO, kI, kU, kU, kU}},
        {true, 1, kProxyPosition, 0, false, 3, {kO, kI, kI, kU, kU}},
        {true, 2, kProxyPosition, 0, false, 3, {kO, kU, kI, kU, kU}},  // a compound index takes no IDs
        {false, 0, kProxyShape, kShapeExtent, false, 5, {kO, kU, kU, kU, kV}},
        {false, 0, kProxyShape, kShapeVolume, false, 1, {kO, kU, kU, kU, kU}},
        {false, 0, kProxyMapping, 0, true, 4, {kO, kU, kU, kE, kU}},
        {false, 1, kProxyMapping, 0, false, 3, {kO, kU, kI, kU, kU}},
    };
    PFSubopInputProxy* item = NewItem();
    EXPECT_EQ(item->MaxInputs(), 5);
    for (const Row& r : rows) {
        // All five settings are written for each row, so no row depends on what the one before it
        // left behind.
        Set(item, kProxyUseI2, r.useI2);
        Set(item, kProxyI3Usage, r.i3Usage);
        Set(item, kProxyDataType, r.dataType);
        Set(item, kProxyShapeType, r.shapeType);
        Set(item, kProxyUseE4, r.useE4);
        // The pointer difference is the row's index, which names the failing row in the message.
        EXPECT_EQ(item->NumInputs(), r.count) << &r - rows;
        // Sockets beyond the count are asked too and must answer Undef.
        for (int i = 0; i < 5; ++i) EXPECT_EQ(item->GetInputType(i), r.types[i]) << &r - rows << " input " << i;
    }
}

TEST_F(InputProxyItem, SocketE4SharesTheMapChannelController) {
    PFSubopInputProxy* item = NewItem();
    PFSubopParameter* parameter;
    {
        HoldSuspendGuard guard;
        parameter = own(new PFSubopParameter);
        parameter->GetParamBlock(0)->SetValue(kParamIntegerValue, 0, 7);
    }
    Set(item, kProxyDataType, kProxyMapping);
    Set(item, kProxyUseE4, 1);
    // Sockets are numbered from 0, so 3 is E4.
    Wire(item, 3, parameter);
    IParamBlock2* source = parameter->GetParamBlock(0);
    IParamBlock2* mine = item->GetParamBlock(0);
    Control* shared = source->GetController(kParamIntegerValue);
    // Without this check two missing controllers would compare equal on the next line and pass as
    // shared.
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(mine->GetController(kProxyMapChannel), shared);
    EXPECT_EQ(mine->GetInt(kProxyMapChannel), 7);  // the new controller kept the source's value
    {
        HoldSuspendGuard guard;
        source->SetValue(kParamIntegerValue, 0, 9);
    }
    // The change was made on the Parameter alone and shows here without rewiring, because both
    // blocks read one controller: 7 became 9 in both.
    EXPECT_EQ(mine->GetInt(kProxyMapChannel), 9);
    EXPECT_EQ(Label(item), CStr("Mapping ch# 9 Vector"));

    // Wiring the same source again shares nothing anew: a controller the
    // map channel was given in between stays.
    Control* given = nullptr;
    {
        HoldSuspendGuard guard;
        DefaultRemapDir remap;
        // The clone holds the same value but is another object, so comparing pointers tells
        // whether the wiring below replaced it.
        given = shared->CloneControl(&remap);
        mine->SetController(kProxyMapChannel, 0, given, FALSE);
    }
    Wire(item, 3, parameter);
    EXPECT_EQ(mine->GetController(kProxyMapChannel), given);
    // Takes the source off, so that the next wiring counts as a new one and shares the controller
    // again.
    Wire(item, 3, nullptr);

    // Unwiring leaves an independent copy that keeps the value.
    Wire(item, 3, parameter);
    EXPECT_EQ(mine->GetController(kProxyMapChannel), shared);
    Wire(item, 3, nullptr);
    EXPECT_NE(mine->GetController(kProxyMapChannel), shared);
    EXPECT_EQ(mine->GetInt(kProxyMapChannel), 9);
    {
        HoldSuspendGuard guard;
        // The source goes to 4 while the item must stay at 9, which shows that the copy no longer
        // follows it.
        source->SetValue(kParamIntegerValue, 0, 4);
    }
    EXPECT_EQ(mine->GetInt(kProxyMapChannel), 9);
}

TEST_F(InputProxyItem, ValidityNeedsO1AndAGroupSelectionOperator) {
    PFSubopInputProxy* item = NewItem();
    EXPECT_FALSE(item->IsValid());  // nothing on O1
    // Supplies the object input; with I2 and I3 unused, O1 is all that a Position reading needs.
    auto* lister = own(new NodeLister);
    Wire(item, 0, lister);
    EXPECT_TRUE(item->IsValid());
    Set(item, kProxyUseI2, 1);  // I2 in use and unwired
    EXPECT_FALSE(item->IsValid());
    Set(item, kProxyI3Usage, 2);  // a compound index does not use I2, but I3
    EXPECT_FALSE(item->IsValid());
    auto* index = own(new TestSubOp(0));
    // The type is set before wiring, so the operator already offers an integer when it is
    // connected to I3.
    index->outputType = kI;
    Wire(item, 2, index);
    EXPECT_TRUE(item->IsValid());

    Set(item, kProxyDataType, kProxySelectedByGroup);
    // The inputs are still complete; the item is invalid now only because no group selection
    // operator has been picked.
    EXPECT_FALSE(item->IsValid());
    Interface* ip = GetCOREInterface();
    INode* plain = ip->CreateObjectNode(new GroupSelector, "Selector");
    // A node without an object, so there is nothing that could offer the group selection
    // interface.
    INode* other = ip->CreateObjectNode(nullptr, "Not a selector");
    {
        HoldSuspendGuard guard;
        item->GetParamBlock(0)->SetValue(kProxyGroupSelectionOperator, 0, static_cast<ReferenceTarget*>(other));
    }
    // A picked node is not enough: what it holds must be a group selection operator.
    EXPECT_FALSE(item->IsValid());
    {
        HoldSuspendGuard guard;
        item->GetParamBlock(0)->SetValue(kProxyGroupSelectionOperator, 0, static_cast<ReferenceTarget*>(plain));
    }
    EXPECT_TRUE(item->IsValid());
}

TEST_F(InputProxyItem, ExposesTheMapChannelOrTheGroupSelectionOperator) {
    struct Row {
        int dataType;
        bool useE4;
        int count;
        ParamID id;
        const char* name;
    };
    // Mapping exposes its channel only while the channel is a plain parameter; with E4 in use the
    // value comes through the socket and nothing is exposed. The last row leaves the item on
    // Selected By Group, the state in which the node list is tested below.
    const Row rows[] = {
        {kProxyPosition, false, 0, 0, nullptr},
        {kProxyMapping, false, 1, kProxyMapChannel, "Map Channel"},
        {kProxyMapping, true, 0, 0, nullptr},
        {kProxySelectedByGroup, false, 1, kProxyGroupSelectionOperator, "Group Selection Operator"},
    };
    PFSubopInputProxy* item = NewItem();
    for (const Row& r : rows) {
        Set(item, kProxyDataType, r.dataType);
        Set(item, kProxyUseE4, r.useE4);
        EXPECT_EQ(item->NumExposedParams(), r.count) << r.dataType;
        // Rows that expose nothing have no name or ID to compare, so index 0 is not asked for.
        if (!r.count) continue;
        // Starts at a value other than the expected 0, so a call that fails to write the block ID
        // is noticed.
        BlockID block = 9;
        ParamID id = 99;
        EXPECT_STREQ(item->GetExposedParam(0, block, id), r.name);
        EXPECT_EQ(block, 0);
        EXPECT_EQ(id, r.id);
    }
    // The node list is the group-selection operator; setting the same node
    // again makes no change.
    INode* selector = GetCOREInterface()->CreateObjectNode(new GroupSelector, "Selector");
    Tab<INode*> nodes;
    nodes.Append(1, &selector);
    {
        HoldSuspendGuard guard;
        EXPECT_TRUE(item->SetNodeList(nodes));
    }
    // Attached after the first SetNodeList, so it counts only what the repeated call sends.
    MessageListener hears(item);
    // Setting the same node again still reports success; only the change message is left out.
    EXPECT_TRUE(item->SetNodeList(nodes));
    EXPECT_EQ(hears.Count(kMsgItemBoxChanged), 0);
    Tab<INode*> back;
    EXPECT_TRUE(item->GetNodeList(back, 0));
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back[0], selector);
    {
        HoldSuspendGuard guard;
        item->ClearExternalLinks();
    }
    // Clearing the external links must drop the picked node as well, as it lies outside the item.
    EXPECT_EQ(item->GetParamBlock(0)->GetReferenceTarget(kProxyGroupSelectionOperator), nullptr);
}

TEST_F(InputProxyItem, BoxLabelsNameThePropertyAndSubType) {
    struct Row {
        int dataType;
        ParamID subParam;
        int sub;
        // Matters only to some labels: Size and Shape Volume gain the suffix, while Position,
        // Scale and the vertex count read the same with it on.
        bool adjusted;
        const char* label;
    };
    // "unchanged" is the text the label holds before the call. A sub-type without a name leaves it
    // alone, and the suffix is appended to whatever is there, so Size with sub-type 3 ends as
    // "unchanged (scale adjusted)".
    const Row rows[] = {
        {kProxyPosition, kProxyPositionType, 0, true, "Position Vector"},
        {kProxyID, kProxyParticleIDType, 0, true, "Birth Index"},
        {kProxyID, kProxyParticleIDType, 1, true, "Uniform Index"},
        {kProxyID, kProxyParticleIDType, 2, true, "Event Index"},
        {kProxyTime, kProxyTimeType, 0, true, "Time Absolute"},
        {kProxyTime, kProxyTimeType, 2, true, "Particle Age"},
        {kProxyTime, kProxyTimeType, 4, true, "Lifespan"},
        {kProxyTime, kProxyTimeType, 6, true, "unchanged"},  // Input Standard's step start: not on this list
        {kProxySpeed, kProxySpeedType, 7, true, "Speed Magnitude"},
        {kProxyRotation, kProxyRotationType, 13, true, "Rotation Euler Angles"},
        {kProxySpin, kProxySpinType, 15, true, "Spin Rate"},
        {kProxyScale, kProxyScaleType, 9, true, "Scale Maximum"},
        {kProxySize, kProxySizeType, 8, true, "Size Average (scale adjusted)"},
        {kProxySize, kProxySizeType, 8, false, "Size Average"},
        {kProxySize, kProxySizeType, 3, true, "unchanged (scale adjusted)"},
        {kProxyShape, kProxyShapeType, 0, true, "Shape # Vertices"},
        {kProxyShape, kProxyShapeType, 3, true, "Shape Volume (scale adjusted)"},
        {kProxyShape, kProxyShapeType, 4, false, "Shape Extent"},
        {kProxyScript, kProxyScriptType, 10, true, "Script Matrix T"},
        {kProxyTM, kProxyTMType, 3, true, "TM Matrix Z"},
        {kProxyMaterialIndex, 0, 0, true, "Material Index"},
        {kProxyMapping, kProxyMappingType, 1, true, "Mapping ch# 1 U Component"},
        {kProxyVertexColor, 0, 0, true, "Vertex Color"},
        {kProxySelected, 0, 0, true, "Selected By System"},
        {kProxySelectedByGroup, kProxyGroupType, 2, true, "Group Selection Operator: None"},
        {kProxyAccel, kProxyAccelerationType, 5, true, "Acceleration Y Component"},
        {kProxyMass, 0, 0, true, "Mass"},
    };
    PFSubopInputProxy* item = NewItem();
    // The trailing space belongs to the name.
    EXPECT_STREQ(item->GetDefaultName(), "Input Proxy ");
    for (const Row& r : rows) {
        Set(item, kProxyDataType, r.dataType);
        if (r.subParam) Set(item, r.subParam, r.sub);
        Set(item, kProxyAdjustedByScale, r.adjusted);
        CStr label = "unchanged";
        // Starts as true, so the check below fails unless the item itself writes false.
        bool animated = true;
        // The result is true even for sub-types that leave the text alone, so callers cannot use
        // it to detect a missing name.
        EXPECT_TRUE(item->GetDynamicName(label, animated));
        EXPECT_EQ(label, CStr(r.label)) << r.dataType << " " << r.sub;
        EXPECT_FALSE(animated);
    }
}

// An animated Parameter value on E4 makes the Mapping label an animated one.
TEST_F(InputProxyItem, MappingLabelFollowsAnAnimatedSharedChannel) {
    PFSubopInputProxy* item = NewItem();
    PFSubopParameter* parameter;
    {
        HoldSuspendGuard guard;
        parameter = own(new PFSubopParameter);
    }
    Set(item, kProxyDataType, kProxyMapping);
    Set(item, kProxyUseE4, 1);
    Set(item, kProxyMappingType, 2);
    // Wired before the value is animated, so the keys set below must reach the item through the
    // connection that already exists.
    Wire(item, 3, parameter);
    Interface* ip = GetCOREInterface();
    // While this is on, setting a value at a time makes a key there. The two calls below thus give
    // 3 at time 0 and 6 at time 4800, and not one constant.
    ip->SetAnimateButtonState(TRUE);
    {
        HoldSuspendGuard guard;
        parameter->GetParamBlock(0)->SetValue(kParamIntegerValue, 0, 3);
        parameter->GetParamBlock(0)->SetValue(kParamIntegerValue, 4800, 6);
    }
    // Switched off before any label is read, so that later Set calls do not create keys.
    ip->SetAnimateButtonState(FALSE);
    bool animated = false;
    EXPECT_EQ(Label(item, &animated), CStr("Mapping ch# 3 V Component"));  // read at time 0
    EXPECT_TRUE(animated);
    // The wire and its animated controller remain, but Mass does not use the channel, so the flag
    // must go back to false.
    Set(item, kProxyDataType, kProxyMass);
    Label(item, &animated);
    EXPECT_FALSE(animated);
}

TEST_F(InputProxyItem, CloneCopiesTheSettings) {
    PFSubopInputProxy* item = NewItem();
    // Makes I3 the last socket in use, which gives the count of 3 expected from the clone.
    Set(item, kProxyI3Usage, 2);
    Set(item, kProxyDataType, kProxyScript);
    Set(item, kProxyScriptType, 8);
    DefaultRemapDir remap;
    ReferenceTarget* copy;
    {
        HoldSuspendGuard guard;
        // The clone is a separate object, so it is handed to the fixture's owner just like the
        // original.
        copy = own(static_cast<ReferenceTarget*>(item->Clone(remap)));
    }
    auto* clone = dynamic_cast<PFSubopInputProxy*>(copy);
    // The cast gives null for a clone of another class, and the checks below would then have
    // nothing to read.
    ASSERT_NE(clone, nullptr);
    // The clone needs a block of its own; with a shared one, a change to either item would alter
    // both.
    EXPECT_NE(clone->GetParamBlock(0), item->GetParamBlock(0));
    EXPECT_EQ(clone->NumInputs(), 3);
    EXPECT_EQ(clone->GetOutputType(), kV);
}
