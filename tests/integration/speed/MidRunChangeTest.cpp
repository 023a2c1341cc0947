// Settings changed between two steps of a running graph take effect in the
// very next step. Sub-operators keep the settings they read from their blocks
// across steps (their types and layouts are asked for many times a step) and
// drop them when the block announces a change; these tests change every
// kind of setting between steps, and save and load the scene mid-run, and
// compare the running operator with a fresh operator that has the new
// setting from the start, run over an identical container: the particles
// must be the same, bit for bit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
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
            ReferenceTarget* out = Make(kOutputStandardID);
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

class MidRunChange : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterParamClasses();
        RegisterControllerClasses();
        RegisterSceneClasses();
        RegisterParticleEngineClasses();
        GetDllDir().LoadDllsFromDir((std::filesystem::path(ZAVA_BUILD_DIR) / "plugins").string());
    }
    void TearDown() override { GetCOREInterface()->ResetScene(); }

    // The running graph takes a step with the starting settings, gets the
    // change, and takes the next step. The fresh graph gets the change before
    // it ever evaluates and takes that next step from the same particles
    // (copied from a third graph that took the first step as the running one
    // did). The third graph, which never changes, shows the change mattered.
    void ExpectSameAsFresh(const std::function<void(GraphRun&)>& change) {
        GraphRun running, prepared, fresh;
        ASSERT_TRUE(running.Step());
        ASSERT_TRUE(prepared.Step());
        // The fresh graph's container takes the first step's particles.
        ASSERT_EQ(prepared.Positions(), running.Positions());
        fresh.TakePositions(prepared);

        change(running);
        change(fresh);
        ASSERT_TRUE(running.Step());
        ASSERT_TRUE(fresh.Step());
        EXPECT_EQ(running.Positions(), fresh.Positions());
        // And the change did change something.
        ASSERT_TRUE(prepared.Step());
        EXPECT_NE(running.Positions(), prepared.Positions());
    }
};

TEST_F(MidRunChange, EveryKindOfSettingTakesEffectInTheNextStep) {
    struct Case {
        const char* what;
        std::function<void(GraphRun&)> change;
    };
    const std::vector<Case> cases = {
        {"a value the layout depends on (the second input's data)",
         [](GraphRun& r) { r.second->GetParamBlock(0)->SetValue(kInputData, 0, 2); }},
        {"a value read at the step's time (the factor)",
         [](GraphRun& r) { r.add->GetParamBlock(0)->SetValue(kSecondFactor, 0, 3.0f * float(kStep)); }},
        {"an animated value (a key at the second step's end)",
         [](GraphRun& r) {
             AnimateOnGuard animate;
             r.add->GetParamBlock(0)->SetValue(kSecondFactor, 2 * kStep, 5.0f * float(kStep));
         }},
        {"a controller assigned to the factor",
         [](GraphRun& r) {
             Control* c = NewDefaultFloatController();
             float value = -2.0f * float(kStep);
             c->SetValue(0, &value);
             r.add->GetParamBlock(0)->SetController(kSecondFactor, 0, c, FALSE);
         }},
        {"a wire moved to another input",
         [](GraphRun& r) { ItemOf(r.add)->SetInputNode(1, r.other); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectSameAsFresh(c.change);
        GetCOREInterface()->ResetScene();
    }
}

TEST_F(MidRunChange, AnUndoneChangeIsUndoneInTheNextStep) {
    GraphRun running, fresh;
    ASSERT_TRUE(running.Step());
    ASSERT_TRUE(fresh.Step());
    theHold.Begin();
    running.second->GetParamBlock(0)->SetValue(kInputData, 0, 2);
    theHold.Accept("Parameter Change");
    ASSERT_TRUE(running.Step());
    ASSERT_TRUE(fresh.Step());
    EXPECT_NE(running.Positions(), fresh.Positions());
    // Undone: the graph reads the speed again, as the run that never
    // changed, from the particles the changed step left.
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(running.second->GetParamBlock(0)->GetInt(kInputData, 0), 3);
    const std::vector<Point3> before = running.Positions();
    ASSERT_TRUE(running.Step());
    const std::vector<Point3> after = running.Positions();
    for (int i = 0; i < kCount; ++i) {
        const Point3 expected = before[std::size_t(i)] + StartSpeed(i) * float(kStep);
        EXPECT_EQ(after[std::size_t(i)], expected) << i;
    }
}

// An Input Standard left at its defaults gives Position as a vector, and a
// vector Function fed by it computes from the first step on: position +
// speed x factor, per particle, as the numbers of the setup give it.
TEST_F(MidRunChange, AnInputAtItsDefaultsFeedsAVectorFunction) {
    GraphRun run(true);
    EXPECT_EQ(run.first->GetParamBlock(0)->GetInt(kInputData, 0), 2);
    EXPECT_EQ(run.first->GetParamBlock(0)->GetInt(kInputPositionAs, 0), 0);
    for (int step = 1; step <= 2; ++step) {
        const std::vector<Point3> before = run.Positions();
        ASSERT_TRUE(run.Step());
        const std::vector<Point3> after = run.Positions();
        ASSERT_EQ(after.size(), std::size_t(kCount));
        for (int i = 0; i < kCount; ++i)
            EXPECT_EQ(after[std::size_t(i)], before[std::size_t(i)] + StartSpeed(i) * float(kStep)) << step << " " << i;
    }
}

// The operator node of the open scene named "Graph" (the first one).
INode* FindGraphNode(INode* node) {
    if (!node) return nullptr;
    if (std::string(node->GetName()) == "Graph" && node->GetObjectRef()) return node;
    for (int i = 0; i < node->NumberOfChildren(); ++i)
        if (INode* found = FindGraphNode(node->GetChildNode(i))) return found;
    return nullptr;
}

// Loading builds new sub-operators with new blocks: what the running ones
// read of settings changed after the save must not reach the loaded graph,
// which runs as a fresh graph does, unchanged or changed after loading.
TEST_F(MidRunChange, ALoadedSceneRunsAsAFreshGraph) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("midrun_load_" + std::to_string(getpid()) + ".zvs"))
                                 .string();
    // Changes made to the running graph after the save (and run with).
    auto afterSave = [](GraphRun& r) {
        r.second->GetParamBlock(0)->SetValue(kInputData, 0, 2);
        r.add->GetParamBlock(0)->SetValue(kSecondFactor, 0, 7.0f * float(kStep));
    };
    struct Case {
        const char* what;
        std::function<void(GraphRun&)> change;
    };
    const std::vector<Case> cases = {
        {"nothing changed after loading", [](GraphRun&) {}},
        {"the factor changed after loading",
         [](GraphRun& r) { r.add->GetParamBlock(0)->SetValue(kSecondFactor, 0, -3.0f * float(kStep)); }},
        {"the second operand's wire moved after loading",
         [](GraphRun& r) { ItemOf(r.add)->SetInputNode(1, r.other); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Point3> afterFirst;
        {
            GraphRun running;
            ASSERT_TRUE(running.Step());
            afterFirst = running.Positions();
            ASSERT_EQ(SaveSceneFile(path), IO_OK);
            afterSave(running);
            ASSERT_TRUE(running.Step());
            ASSERT_EQ(LoadSceneFile(path), IO_OK);
            running.Detach();
        }
        {
            GraphRun loaded(FindGraphNode(GetCOREInterface()->GetRootNode()));
            ASSERT_NE(loaded.object, nullptr);
            loaded.TakePositions(afterFirst, 1);
            GraphRun fresh, leaked;
            fresh.TakePositions(afterFirst, 1);
            leaked.TakePositions(afterFirst, 1);
            afterSave(leaked);
            for (GraphRun* r : {&loaded, &fresh, &leaked}) {
                c.change(*r);
                ASSERT_TRUE(r->Step());
            }
            EXPECT_EQ(loaded.Positions(), fresh.Positions());
            // What the changes after the save give is another result.
            EXPECT_NE(loaded.Positions(), leaked.Positions());
        }
        GetCOREInterface()->ResetScene();
    }
    std::filesystem::remove(path);
}

}  // namespace
