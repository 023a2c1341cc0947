// The graph the speed tests run: position = first input + second input x
// factor, built as Input Standard (Position) and Input Standard (Speed) into a
// Function (vector addition, the step as the second operand's factor) into
// Output Standard (Position), and run by a real Data Operator over a
// container of its own, step after step. A third Input Standard (Position)
// stands unwired for the tests that move a wire to it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/ICVNDataOperator.h"
#include "core/IPDViewItem.h"
#include "host/math/Point3.h"
#include "host/object/ClassDirectory.h"
#include "host/object/Control.h"
#include "host/object/DllDir.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamWire.h"
#include "host/particles/PFActions.h"
#include "host/particles/ParticleContainer.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneClasses.h"
#include "host/scene/SceneFile.h"

namespace {

constexpr SClass_ID kSubOperatorSuper = 0x200;
const Class_ID kDataOperatorID(0x73626c01, 0x1eb34200);
const Class_ID kInputStandardID(0x43ca0701, 0x21083d00);
const Class_ID kOutputStandardID(0x43ca0704, 0x21083d00);
const Class_ID kFunctionID(0x43ca0709, 0x21083d00);
constexpr TimeValue kStep = 160;
constexpr int kCount = 50;
// Input Standard: parameter 0 picks the data (2 Position, 3 Speed).
constexpr ParamID kInputData = 0;
// Input Standard: how Position (3) and Speed (4) are given (0 as vectors).
constexpr ParamID kInputPositionAs = 3;
constexpr ParamID kInputSpeedAs = 4;
// Function: the second operand's factor.
constexpr ParamID kSecondFactor = 10;
// Output Standard: parameter 0 picks the data written (1 Position, 2 Speed).
constexpr ParamID kOutputData = 0;
// The operator's "Control" block (block 0): when it is active (1: in an
// interval that ends at "Time_Off") and how often a step repeats.
constexpr ParamID kActivityType = 21;
constexpr ParamID kTimeOff = 23;
constexpr ParamID kRepeats = 53;

ReferenceTarget* Make(Class_ID id) {
    return static_cast<ReferenceTarget*>(static_cast<Animatable*>(CreateInstance(kSubOperatorSuper, id)));
}
IPDViewItem* ItemOf(ReferenceTarget* t) { return static_cast<IPDViewItem*>(t->GetInterface(PDVIEWITEM_INTERFACE)); }

Point3 StartPosition(int i) { return Point3(float(i % 11), float(i % 7) * 0.5f, float(i % 3)); }
Point3 StartSpeed(int i) { return Point3(0.01f * float(i % 5), -0.02f * float(i % 3), 0.005f * float(i % 4)); }

template <class W>
W* Ensure(IChannelContainer* cc, ULONG channel, ULONG classWord) {
    return static_cast<W*>(cc->EnsureInterface(ParticleWriteID(channel), ParticleChannelClassID(classWord), true,
                                               ParticleReadID(channel), ParticleWriteID(channel), true, nullptr,
                                               nullptr, nullptr));
}

// A graph position = first input + second input x factor, run by a real
// Data Operator on its own container of old particles.
struct GraphRun {
    Object* object = nullptr;
    INode* node = nullptr;
    ReferenceTarget* first = nullptr;   // Input Standard (Position)
    ReferenceTarget* second = nullptr;  // Input Standard (Speed)
    ReferenceTarget* other = nullptr;   // Input Standard (Position), unwired at first
    ReferenceTarget* add = nullptr;     // Function
    ReferenceTarget* out = nullptr;     // Output Standard (Position)
    ParticleContainer* container = nullptr;
    int steps = 0;
    bool detached = false;

    // With untouched, the first input keeps every setting at its default
    // (Position, as a vector) and no setting of it is ever written.
    explicit GraphRun(bool untouched = false) {
        {
            HoldSuspendGuard guard;
            object = static_cast<Object*>(static_cast<Animatable*>(CreateInstance(0x50, kDataOperatorID)));
            auto* op = static_cast<ICVNDataOperator*>(object->GetInterface(CVNDATAOPERATOR_INTERFACE));
            first = Make(kInputStandardID);
            if (!untouched) {
                first->GetParamBlock(0)->SetValue(kInputData, 0, 2);
                first->GetParamBlock(0)->SetValue(kInputPositionAs, 0, 0);
            }
            second = Make(kInputStandardID);
            second->GetParamBlock(0)->SetValue(kInputData, 0, 3);
            second->GetParamBlock(0)->SetValue(kInputSpeedAs, 0, 0);
            other = Make(kInputStandardID);
            other->GetParamBlock(0)->SetValue(kInputData, 0, 2);
            other->GetParamBlock(0)->SetValue(kInputPositionAs, 0, 0);
            add = Make(kFunctionID);
            add->GetParamBlock(0)->SetValue(kSecondFactor, 0, float(kStep));
            out = Make(kOutputStandardID);
            out->GetParamBlock(0)->SetValue(0, 0, 1);  // Position
            out->GetParamBlock(0)->SetValue(2, 0, 0);  // as a vector
            for (ReferenceTarget* item : {first, second, other, add, out}) op->AddSubOperator(item);
            ItemOf(add)->SetInputNode(0, first);
            ItemOf(add)->SetInputNode(1, second);
            ItemOf(out)->SetInputNode(0, add);
        }
        node = GetCOREInterface()->CreateObjectNode(object, "Graph");
        Attach();
    }
    // The graph of a loaded scene's operator node, on a container of its own.
    explicit GraphRun(INode* loaded) : node(loaded) {
        object = loaded ? loaded->GetObjectRef() : nullptr;
        auto* op = object ? static_cast<ICVNDataOperator*>(object->GetInterface(CVNDATAOPERATOR_INTERFACE)) : nullptr;
        if (!op || op->NumSubOperators() != 5) {
            object = nullptr;
            return;
        }
        first = op->GetSubOperator(0);
        second = op->GetSubOperator(1);
        other = op->GetSubOperator(2);
        add = op->GetSubOperator(3);
        out = op->GetSubOperator(4);
        Attach();
    }
    // A new container of kCount old particles at their start, given to the operator.
    void Attach() {
        container = CreateParticleContainer();
        container->SetCount(kCount);
        auto* cc = static_cast<IChannelContainer*>(container);
        Ensure<IParticleChannelNewW>(cc, PARTICLECHANNEL_NEW, kNewChannelClassWord)->SetAllOld();
        Ensure<IParticleChannelPTVW>(cc, PARTICLECHANNEL_TIME, kPTVChannelClassWord)->SetValue(PreciseTimeValue(0));
        Ensure<IParticleChannelPTVW>(cc, PARTICLECHANNEL_BIRTHTIME, kPTVChannelClassWord)
            ->SetValue(PreciseTimeValue(0));
        auto position =
            Ensure<IParticleChannelPoint3W>(cc, PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord)->GetWritableValues();
        auto speed =
            Ensure<IParticleChannelPoint3W>(cc, PARTICLECHANNEL_SPEED, kPoint3ChannelClassWord)->GetWritableValues();
        for (int i = 0; i < kCount; ++i) {
            position[std::size_t(i)] = StartPosition(i);
            speed[std::size_t(i)] = StartSpeed(i);
        }
        Tab<Object*> actions;
        Tab<INode*> nodes;
        actions.SetCount(1);
        actions[0] = object;
        nodes.SetCount(1);
        nodes[0] = node;
        static_cast<IPFAction*>(object->GetInterface(PFACTION_INTERFACE))
            ->Init(container, nullptr, nullptr, actions, nodes);
    }
    ~GraphRun() {
        if (object && !detached) static_cast<IPFAction*>(object->GetInterface(PFACTION_INTERFACE))->Release(container);
        if (container) container->ReleaseIObject();
    }
    ICVNDataOperator* Operator() const {
        return static_cast<ICVNDataOperator*>(object->GetInterface(CVNDATAOPERATOR_INTERFACE));
    }
    // The scene that held the operator was replaced: it is gone.
    void Detach() { detached = true; }
    // The particles of another run after its step `after`, for the next step.
    void TakePositions(const std::vector<Point3>& values, int after) {
        auto* cc = static_cast<IChannelContainer*>(container);
        auto positions =
            Ensure<IParticleChannelPoint3W>(cc, PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord)->GetWritableValues();
        for (int i = 0; i < kCount && i < int(values.size()); ++i) positions[std::size_t(i)] = values[std::size_t(i)];
        steps = after;
    }
    void TakePositions(const GraphRun& from) { TakePositions(from.Positions(), from.steps); }
    GraphRun(const GraphRun&) = delete;
    GraphRun& operator=(const GraphRun&) = delete;

    // The next step of the container, from steps x kStep to one step later.
    bool Step() {
        PreciseTimeValue start(steps * kStep), end((steps + 1) * kStep);
        ++steps;
        auto* op = static_cast<IPFOperator*>(object->GetInterface(PFOPERATOR_INTERFACE));
        return op->Proceed(container, start, end, nullptr, nullptr, node, nullptr);
    }
    std::vector<Point3> Positions() const {
        auto* read =
            static_cast<IParticleChannelPoint3R*>(container->GetInterface(ParticleReadID(PARTICLECHANNEL_POSITION)));
        std::vector<Point3> out;
        for (int i = 0; read && i < kCount; ++i) out.push_back(read->GetValue(i));
        return out;
    }
};

// Loads the plug-in modules once for the program and resets the scene after
// every test.
class SpeedGraphTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterParamClasses();
        RegisterControllerClasses();
        RegisterSceneClasses();
        RegisterParticleEngineClasses();
        GetDllDir().LoadDllsFromDir((std::filesystem::path(ZAVA_BUILD_DIR) / "plugins").string());
    }
    void TearDown() override { GetCOREInterface()->ResetScene(); }
};

}  // namespace
