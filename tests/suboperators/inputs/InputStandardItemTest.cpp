// Input Standard as an item: output types and sockets per choice, box labels,
// the frame of the computation (not computed, valid without output, filter),
// the messages a parameter change sends, the E1 controller sharing, node
// lists and cloning.
#include "../../core/CoreTestSupport.h"
#include "InputTestSupport.h"
#include "host/object/Control.h"
#include "host/object/RemapDir.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "suboperators/inputs/PFSubopInputStandard.h"
#include "suboperators/values/PFSubopParameter.h"

using namespace SubOperators;

namespace {

// GetData returns null both when nothing was computed and when the computation ended without
// output. validData tells the two apart, so this subclass forwards to it.
struct InspectableInputStandard : PFSubopInputStandard {
    bool Valid(IObject* container) const { return validData(container); }
};

struct InputStandardItem : ::testing::Test {
    InspectableInputStandard* NewItem() {
        HoldSuspendGuard guard;
        return own(new InspectableInputStandard);
    }
    // Each call is a change of its own, written at time 0 under its own guard. Two calls in a row
    // therefore pass through an intermediate state, such as a new data type with the old
    // sub-choice.
    void Set(PFSubopInputStandard* item, ParamID id, int value) {
        HoldSuspendGuard guard;
        item->GetParamBlock(0)->SetValue(id, 0, value);
    }
    Owned own;
    TestGlobals globals;
};

CStr StandardLabel(PFSubopInputStandard* item) {
    CStr label;
    EXPECT_TRUE(item->GetDynamicName(label));
    return label;
}

}  // namespace

TEST_F(InputStandardItem, OutputTypesSocketsAndLabelsPerChoice) {
    // sub names the parameter that refines dataType, and code is the value written to it. The
    // label is both an expected result and the trace text of a failing row.
    struct Row {
        int dataType;
        ParamID sub;
        int code;
        CVNRawDataType output;
        int inputs;
        const char* label;
    };
    const CVNRawDataType I = CVNRawDataType::Int, R = CVNRawDataType::Real, V = CVNRawDataType::Vector,
                         T = CVNRawDataType::Time, B = CVNRawDataType::Bool, Q = CVNRawDataType::Quat,
                         M = CVNRawDataType::Matrix;
    // One item runs through all rows, so the order also tests switching back. Shape code 4 gives a
    // Real with 2 inputs, and the next row, Shape code 1, must return to an Int with 0 inputs. The
    // two group rows differ in output type, Time for code 2 and Bool for code 0, but share one
    // label.
    const Row rows[] = {
        {kStdPosition, kStdPositionType, 0, V, 0, "Position Vector"},
        {kStdID, kStdParticleIDType, 2, I, 0, "Filter Index"},
        {kStdTime, kStdTimeType, 2, T, 0, "Particle Age"},
        {kStdTime, kStdTimeType, 0, T, 0, "Time Absolute"},
        {kStdSpeed, kStdSpeedType, 7, R, 0, "Speed Magnitude"},
        {kStdRotation, kStdRotationType, 13, V, 0, "Rotation Euler Angles"},
        {kStdRotation, kStdRotationType, 14, Q, 0, "Rotation Quaternion"},
        {kStdSpin, kStdSpinType, 15, R, 0, "Spin Rate"},
        {kStdShape, kStdShapeType, 4, R, 2, "Shape Extent (scale adjusted)"},
        {kStdShape, kStdShapeType, 1, I, 0, "Shape # Faces"},
        {kStdScript, kStdScriptType, 5, R, 0, "Script Vector Z"},
        {kStdScript, kStdScriptType, 7, V, 0, "Script Matrix X"},
        {kStdScript, kStdScriptType, 6, M, 0, "Script Matrix"},
        {kStdTM, kStdTMType, 2, V, 0, "TM Matrix Y"},
        {kStdSelectedByGroup, kStdGroupType, 2, T, 0, "Group Selection Operator: None"},
        {kStdSelectedByGroup, kStdGroupType, 0, B, 0, "Group Selection Operator: None"},
        {kStdVisibility, kStdVisibilityType, 0, B, 0, "Visibility: None"},
        {kStdMapping, kStdMappingType, 1, R, 0, "Mapping ch# 1 U Component"},
    };
    PFSubopInputStandard* item = NewItem();
    // These two checks need the untouched item, so they stand before the loop. The default name
    // includes its trailing space.
    EXPECT_EQ(item->GetOutputType(), CVNRawDataType::Vector);
    EXPECT_STREQ(item->GetDefaultName(), "Input Standard ");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        // The data type is written first and its sub-choice second; the checks wait until both are
        // in place.
        Set(item, kStdDataType, r.dataType);
        Set(item, r.sub, r.code);
        EXPECT_EQ(item->GetOutputType(), r.output);
        EXPECT_EQ(item->NumInputs(), r.inputs);
        EXPECT_EQ(StandardLabel(item), CStr(r.label));
    }
    // Extent: socket 0 counts but accepts nothing, socket 1 takes the vector.
    Set(item, kStdDataType, kStdShape);
    Set(item, kStdShapeType, kShapeExtent);
    EXPECT_EQ(item->GetInputType(0), CVNRawDataType::Undef);
    EXPECT_EQ(item->GetInputType(1), CVNRawDataType::Vector);
    // Mapping with E1: one EqualInt socket and nothing to expose.
    Set(item, kStdDataType, kStdMapping);
    // Without E1 the map channel is the one exposed parameter. With E1 the socket supplies that
    // channel, so the count drops to 0.
    EXPECT_EQ(item->NumExposedParams(), 1);
    Set(item, kStdUseE1, 1);
    EXPECT_EQ(item->NumInputs(), 1);
    EXPECT_EQ(item->GetInputType(0), CVNRawDataType::EqualInt);
    EXPECT_EQ(item->NumExposedParams(), 0);
    // Shape counts carry no scale suffix.
    Set(item, kStdDataType, kStdShape);
    Set(item, kStdShapeType, kShapeVertices);
    EXPECT_EQ(StandardLabel(item), CStr("Shape # Vertices"));
}

// Three outcomes are kept apart: output present and valid, no output but valid, and no output and
// not valid. Pairing GetData with Valid is what distinguishes the last two.
TEST_F(InputStandardItem, FrameOfTheComputation) {
    InspectableInputStandard* item = NewItem();
    Particles none(0), three(3);
    // A single value makes the channel global, which is why Points below yields one entry for
    // three particles.
    three.Put<Point3>(PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord, {Point3(1, 2, 3)});
    EXPECT_EQ(item->GetData(none, &globals), nullptr);
    EXPECT_FALSE(item->Valid(none));
    IObject* out = item->GetData(three, &globals);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(Points(out), (std::vector<Point3>{Point3(1, 2, 3)}));

    // A wired filter socket whose item gives no data: valid without output.
    auto* silent = own(new TestSubOp(0));
    // No make function is set yet, so this source is wired but delivers nothing. Its output type
    // is Bool to fit the filter socket.
    silent->outputType = CVNRawDataType::Bool;
    {
        HoldSuspendGuard guard;
        item->SetFilterNode(silent);
    }
    // The result of the earlier GetData still belongs to this container. It has to be released
    // before each new GetData here, or the changed filter would not be what is tested.
    item->ReleaseData(three);
    EXPECT_EQ(item->GetData(three, &globals), nullptr);
    EXPECT_TRUE(item->Valid(three));
    // A global false filter: the same.
    silent->make = [](IObject*) { return MakeGlobalBool(false, 3); };
    item->ReleaseData(three);
    EXPECT_EQ(item->GetData(three, &globals), nullptr);
    EXPECT_TRUE(item->Valid(three));
    // A global true filter is no filter.
    silent->make = [](IObject*) { return MakeGlobalBool(true, 3); };
    item->ReleaseData(three);
    EXPECT_EQ(Points(item->GetData(three, &globals)), (std::vector<Point3>{Point3(1, 2, 3)}));

    // Mapping with E1 but nothing wired: not computed.
    Set(item, kStdDataType, kStdMapping);
    Set(item, kStdUseE1, 1);
    item->ReleaseData(three);
    EXPECT_EQ(item->GetData(three, &globals), nullptr);
    EXPECT_FALSE(item->Valid(three));
    // Extent with nothing wired into its input: valid, nothing stored.
    Set(item, kStdDataType, kStdShape);
    Set(item, kStdShapeType, kShapeExtent);
    // No ReleaseData is needed before this call, because the container was just found not valid
    // and so has no result to drop.
    EXPECT_EQ(item->GetData(three, &globals), nullptr);
    EXPECT_TRUE(item->Valid(three));
}

TEST_F(InputStandardItem, ParameterChangesTellDependentsAndRecheckValidity) {
    PFSubopInputStandard* item = NewItem();
    MessageListener listener(item);
    // The item still reads Position, so the time type is a setting not in use: the box message
    // goes out once, but no input types message. The position type, changed next, does send one.
    Set(item, kStdTimeType, 0);
    EXPECT_EQ(listener.Count(kMsgItemBoxChanged), 1);
    EXPECT_EQ(listener.Count(kMsgInputTypesChanged), 0);
    // Clearing here makes the next count cover only the following change.
    listener.heard.clear();
    Set(item, kStdPositionType, 4);
    EXPECT_EQ(listener.Count(kMsgInputTypesChanged), 1);

    // Choosing Extent adds a socket that must be wired: validity is
    // re-evaluated at once.
    EXPECT_TRUE(item->IsValid());
    Set(item, kStdDataType, kStdShape);
    Set(item, kStdShapeType, kShapeExtent);
    // IsValid judges the wiring of the item, not a computation. The same unwired Extent passes
    // Valid(container) in the test above, so the two must not be exchanged. Faces has no sockets,
    // which makes the item valid again.
    EXPECT_FALSE(item->IsValid());
    Set(item, kStdShapeType, kShapeFaces);
    EXPECT_TRUE(item->IsValid());

    // While a preset is saved, a node change makes no notification at all.
    listener.heard.clear();
    item->SetPresetSaveMode(true);
    INode* node = GetCOREInterface()->CreateObjectNode(nullptr, "Selector");
    {
        HoldSuspendGuard guard;
        // The cast selects the reference overload of SetValue for the node.
        item->GetParamBlock(0)->SetValue(kStdGroupSelectionOperator, 0, static_cast<ReferenceTarget*>(node));
    }
    item->SetPresetSaveMode(false);
    // The save mode is already off here, so this also shows that leaving it sends no late message.
    // The node list below proves that the silent write itself took effect.
    EXPECT_TRUE(listener.OwnMessages().empty());
    Tab<INode*> nodes;
    EXPECT_TRUE(item->GetNodeList(nodes, 0));
    EXPECT_EQ(nodes.Count(), 1);
    Tab<INode*> empty;
    EXPECT_TRUE(item->SetNodeList(empty));
    // nodes still holds the entry from the first call, so a count of 0 shows both that SetNodeList
    // cleared the choice and that GetNodeList empties the list it is given.
    EXPECT_TRUE(item->GetNodeList(nodes, 0));
    EXPECT_EQ(nodes.Count(), 0);
    // The node lives in the global scene, which this fixture does not reset by itself.
    GetCOREInterface()->ResetScene();
}

namespace {
// A Parameter stand-in: an integer parameter 3 in its first block.
ParamBlockDesc2& IntegerValueDesc() {
    // The descriptor is static because blocks created from it refer to it beyond this call. The
    // default of 1 differs from every value the test writes.
    static ParamBlockDesc2 desc(0, "Parameters", 0, nullptr, 0, 3, "Integer_Value", TYPE_INT, P_ANIMATABLE, 0,
                                p_default, 1, p_end, p_end);
    return desc;
}
}  // namespace

TEST_F(InputStandardItem, SocketE1SharesTheMapChannelController) {
    PFSubopInputStandard* item = NewItem();
    auto* parameter = own(new TestSubOp(0, nullptr));
    {
        HoldSuspendGuard guard;
        // Reference 0 is the slot of the parameter block, so GetParamBlock(0) finds the new block
        // from here on.
        parameter->ReplaceReference(0, CreateParameterBlock2(&IntegerValueDesc(), parameter));
        parameter->GetParamBlock(0)->SetValue(3, 0, 7);
    }
    Set(item, kStdDataType, kStdMapping);
    // E1 must be switched on before wiring, since socket 0 of Mapping exists only with it.
    Set(item, kStdUseE1, 1);
    {
        HoldSuspendGuard guard;
        item->SetInputNode(0, parameter);
    }
    IParamBlock2* source = parameter->GetParamBlock(0);
    IParamBlock2* mine = item->GetParamBlock(0);
    // Without this check the comparison below would also pass if both controllers were null.
    ASSERT_NE(source->GetController(3), nullptr);
    EXPECT_EQ(source->GetController(3), mine->GetController(kStdMapChannel));
    EXPECT_EQ(source->GetInt(3), 7);  // the new controller kept the value
    EXPECT_EQ(mine->GetInt(kStdMapChannel), 7);
    {
        HoldSuspendGuard guard;
        // The write goes to the source block only. Reading 9 from the item shows that both
        // parameters use one controller and that the value was not merely copied at wiring time.
        source->SetValue(3, 0, 9);
    }
    EXPECT_EQ(mine->GetInt(kStdMapChannel), 9);
    EXPECT_EQ(StandardLabel(item), CStr("Mapping ch# 9 Vector"));

    {
        HoldSuspendGuard guard;
        item->SetInputNode(0, nullptr);
    }
    // Unwiring ends the sharing but keeps the last value: the item stays at 9 while the source
    // moves on to 4.
    EXPECT_NE(mine->GetController(kStdMapChannel), source->GetController(3));
    EXPECT_EQ(mine->GetInt(kStdMapChannel), 9);
    {
        HoldSuspendGuard guard;
        source->SetValue(3, 0, 4);
    }
    EXPECT_EQ(mine->GetInt(kStdMapChannel), 9);
}

TEST_F(InputStandardItem, CloneCopiesTheSettings) {
    PFSubopInputStandard* item = NewItem();
    Set(item, kStdDataType, kStdScript);
    Set(item, kStdScriptType, 8);
    DefaultRemapDir remap;
    ReferenceTarget* copy;
    {
        HoldSuspendGuard guard;
        copy = own(static_cast<ReferenceTarget*>(item->Clone(remap)));
    }
    auto* clone = dynamic_cast<PFSubopInputStandard*>(copy);
    ASSERT_NE(clone, nullptr);
    // The copy needs a block of its own; with a shared one, a change to either item would alter
    // both.
    EXPECT_NE(clone->GetParamBlock(0), item->GetParamBlock(0));
    EXPECT_EQ(clone->GetParamBlock(0)->GetInt(kStdScriptType), 8);
    // Vector is also the type of a fresh item, so the script type 8 read above is what shows that
    // the settings were copied.
    EXPECT_EQ(clone->GetOutputType(), CVNRawDataType::Vector);
    EXPECT_EQ(clone->m_pickMode, 0);
}

// With the module's own Parameter item: its animated integer drives the map
// channel, and the box label says it is animated.
TEST_F(InputStandardItem, ParameterItemDrivesTheMapChannel) {
    PFSubopInputStandard* item = NewItem();
    PFSubopParameter* parameter;
    {
        HoldSuspendGuard guard;
        parameter = own(new PFSubopParameter);
    }
    Set(item, kStdDataType, kStdMapping);
    Set(item, kStdUseE1, 1);
    {
        HoldSuspendGuard guard;
        item->SetInputNode(0, parameter);
    }
    IParamBlock2* source = parameter->GetParamBlock(0);
    Interface* ip = GetCOREInterface();
    // With the animate state on, the two writes become keys, 2 at time 0 and 6 at time 4800,
    // instead of the second replacing the first. The state is global to the host, so it is
    // switched off right after them, before any check can end the test early.
    ip->SetAnimateButtonState(TRUE);
    {
        HoldSuspendGuard guard;
        source->SetValue(kParamIntegerValue, 0, 2);
        source->SetValue(kParamIntegerValue, 4800, 6);
    }
    ip->SetAnimateButtonState(FALSE);
    // The item is read at 4800 and gives 6 through the shared controller, without any write to its
    // own block.
    EXPECT_EQ(item->GetParamBlock(0)->GetInt(kStdMapChannel, 4800), 6);
    CStr label;
    bool animated = false;
    ASSERT_TRUE(item->GetDynamicName(label, animated));
    EXPECT_TRUE(animated);
    // The label shows 2, the key at time 0, not the 6 found at 4800.
    EXPECT_EQ(label, CStr("Mapping ch# 2 Vector"));
}
