// Fixtures of the Icon sub-operator tests: a data operator's global data
// with an icon (a node, and a "Control" block holding the icon's shape and
// sizes under the ids a Data Icon uses), containers with standard channels,
// and source items whose data the test makes.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/ICVNGlobalData.h"
#include "host/object/Control.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/particles/ParticleContainer.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "suboperators/icon/PFSubopIcon.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/suboperators/SubopsTestSupport.h"

namespace IconTest {

// Builds the surroundings an icon item needs, so a test can evaluate it without a real data
// operator. SetUp puts one node and one control block into the globals; a test then changes them
// through Shape and MoveAlongX, fills container channels, and calls Evaluate, which hands the
// globals to the item. The size ids must stay consecutive, since both GetIconParamID and Shape
// count up from kSize1ID: the third size is 4 + 2 = 6, "Icon_Parameter_3".
constexpr ParamID kShapeID = 3, kSize1ID = 4;

// Built on the first call and shared by every block made from it. A test that never calls Shape
// works with the defaults: shape 0 and sizes 10, 10 and 20.
inline ParamBlockDesc2& ControlDesc() {
    static ParamBlockDesc2 desc(0, "Control", 0, nullptr, 0,                                           //
                                kShapeID, "Icon_Type", TYPE_INT, P_ANIMATABLE, 0, p_default, 10, p_end,   //
                                kSize1ID, "Icon_Parameter_1", TYPE_WORLD, P_ANIMATABLE, 0, p_default, 10.0f,
                                p_end,  //
                                ParamID(5), "Icon_Parameter_2", TYPE_WORLD, P_ANIMATABLE, 0, p_default, 10.0f,
                                p_end,  //
                                ParamID(6), "Icon_Parameter_3", TYPE_WORLD, P_ANIMATABLE, 0, p_default, 20.0f,
                                p_end,  //
                                p_end);
    return desc;
}

// The running operator as a sub-operator sees it.
class IconGlobals : public ICVNGlobalData {
public:
    PreciseTimeValue GetTimeStart() override { return start; }
    PreciseTimeValue GetTimeEnd() override { return end; }
    int GetSystemValueA(IObject*) override { return 0; }
    int GetSystemValueB(IObject*) override { return 0; }
    int GetSystemValueC(IObject*) override { return 0; }
    INode* GetActionNode() override { return node; }
    IParamBlock2* GetControlBlock() override { return control; }
    ParamID GetIconTypeParamID() override { return kShapeID; }
    // Counts from 0, so i = 0 gives id 4.
    ParamID GetIconParamID(int i) override { return ParamID(kSize1ID + i); }
    INode* GetSystemNode(IObject*) override { return nullptr; }
    int GetPrivateChannelID() override { return 0; }
    Interface_ID GetPrivateChannelReadID() override { return Interface_ID(0, 0); }
    Interface_ID GetPrivateChannelWriteID() override { return Interface_ID(0, 0); }

    // The step lasts 480 - 320 = 160 ticks, exactly one frame at the rate set in SetUp.
    PreciseTimeValue start = PreciseTimeValue(320);
    PreciseTimeValue end = PreciseTimeValue(480);
    INode* node = nullptr;
    IParamBlock2* control = nullptr;
};

// Gives the container a standard channel of the class, one value per particle.
template <class T>
void SetChannel(IObject* container, ULONG number, ULONG classWord, const std::vector<T>& values) {
    // T and classWord must describe the same value type: the static_cast below checks nothing at
    // run time.
    auto* channels = static_cast<IChannelContainer*>(container->GetInterface(CHANNELCONTAINER_INTERFACE));
    channels->EnsureInterface(ParticleReadID(number), ParticleChannelClassID(classWord), true, ParticleReadID(number),
                              ParticleWriteID(number), true, nullptr, nullptr, nullptr);
    auto* write = static_cast<IParticleChannelValueW<T>*>(container->GetInterface(ParticleWriteID(number)));
    // A failure here leaves only this helper; the calling test runs on.
    ASSERT_NE(write, nullptr);
    std::span<T> out = write->GetWritableValues();
    // Stops at the shorter of the two: three values for two particles write two, and particles
    // beyond the list are not written.
    for (std::size_t i = 0; i < values.size() && i < out.size(); ++i) out[i] = values[i];
}
// These wrappers tie each standard channel to its matching value type and class word.
inline void SetPositions(IObject* container, const std::vector<Point3>& values) {
    SetChannel(container, PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord, values);
}
inline void SetSpeeds(IObject* container, const std::vector<Point3>& values) {
    SetChannel(container, PARTICLECHANNEL_SPEED, kPoint3ChannelClassWord, values);
}
inline void SetTimes(IObject* container, const std::vector<PreciseTimeValue>& values) {
    SetChannel(container, PARTICLECHANNEL_TIME, kPTVChannelClassWord, values);
}

inline ICVNSubOperator* Sub(ReferenceTarget* item) {
    return static_cast<ICVNSubOperator*>(item->GetInterface(CVNSUBOPERATOR_INTERFACE));
}

// The item with access to its stored state.
struct ProbedIcon : SubOperators::PFSubopIcon {
    // Tells a result that is validly empty from one that was not computed, which a null from
    // Evaluate alone cannot show.
    bool Valid(IObject* container) const { return validData(container); }
    IObject* Stored(IObject* container) const { return outputData(container); }
};

// An icon node, a control block and an item, torn down with the test.
struct IconFixture : ::testing::Test {
    void SetUp() override {
        RegisterSubopsClasses();  // the Complex channel is created by class id
        // Comes before the node is created, so that each test starts without nodes left by an
        // earlier one.
        GetCOREInterface()->ResetScene();
        GetCOREInterface()->SetTicksPerFrame(160);
        control = owned(CreateParameterBlock2(&ControlDesc(), nullptr));
        node = GetCOREInterface()->CreateObjectNode(nullptr, "Icon");
        globals.node = node;
        globals.control = control;
        item = owned(new ProbedIcon);
    }
    void TearDown() override { GetCOREInterface()->ResetScene(); }

    void Set(ParamID id, int value) { item->GetParamBlock(0)->SetValue(id, 0, value); }
    void Shape(int shape, float s1, float s2, float s3) {
        control->SetValue(kShapeID, 0, shape);
        control->SetValue(kSize1ID, 0, s1);
        control->SetValue(ParamID(kSize1ID + 1), 0, s2);
        control->SetValue(ParamID(kSize1ID + 2), 0, s3);
    }
    // The node moves along x by `perTick` units per tick from x = 0 at tick 0.
    void MoveAlongX(float perTick) {
        // Keeps the keys out of the undo record.
        HoldSuspendGuard guard;
        // With animation off, the second SetNodeTM would move the whole node instead of adding a
        // key at its time.
        AnimateOn();
        node->SetNodeTM(0, TransMatrix(Point3(0, 0, 0)));
        // With perTick = 0.5 this key lies at x = 24000; the step from 320 to 480 then runs from x
        // = 160 to 240.
        node->SetNodeTM(48000, TransMatrix(Point3(48000.0f * perTick, 0, 0)));
        AnimateOff();
    }
    // The fixture owns the returned item. Whatever `make` captures by reference must outlive the
    // evaluations.
    TestSubOp* Source(CVNRawDataType type, std::function<IObject*(IObject*)> make) {
        auto* s = owned(new TestSubOp(0));
        s->outputType = type;
        s->make = std::move(make);
        return s;
    }
    IObject* Evaluate(IObject* container) {
        // Drops the data kept for this container first, so that changes to parameters, node or
        // sources since the last call take effect.
        Sub(item)->ReleaseData(container);
        return Sub(item)->GetData(container, &globals);
    }
    // Evaluate does not do this; a test that needs initialised state calls it beforehand.
    void Initialise(IObject* container) { Sub(item)->Init(container, nullptr, nullptr); }

    Owned owned;
    IParamBlock2* control = nullptr;
    INode* node = nullptr;
    ProbedIcon* item = nullptr;
    // Holds its own copies of the node and control pointers, so a test that replaces either member
    // must update it here too.
    IconGlobals globals;
};

// Gives an empty vector when the channel cannot be read as T, so a comparison with expected values
// fails instead of crashing. The caller supplies the count; it is not taken from the channel.
template <class T>
std::vector<T> Values(IObject* channel, ULONG word, int count) {
    std::vector<T> values;
    auto* read = ReadOf<T>(channel, word);
    if (!read) return values;
    for (int i = 0; i < count; ++i) values.push_back(read->GetValue(i));
    return values;
}

}  // namespace IconTest
