// A running particle system whose values are wired to Parameters: the
// fixture of the wiring tests. One event runs a Data Operator holding World
// Parameters (P1, P2, ...), a Vector given as a speed per second that can read
// one of them through its E1 socket, and an Output Standard writing the
// Vector into the particles' speeds; the particles show what the Vector reads.
// Edits are made as the rollouts and the Data View make them, each one undo
// step; sub-operators come from the loaded module and are set up through
// their blocks and interfaces only.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/ICVNDataOperator.h"
#include "core/IPDViewItem.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "dataoperator/operator/ExposureRules.h"
#include "host/base/Log.h"
#include "host/object/ClassDirectory.h"
#include "host/object/Control.h"
#include "host/object/DllDir.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamWire.h"
#include "host/params/ParamWireDialog.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneClasses.h"
#include "host/scene/SceneFile.h"
#include "host/ui/Dialog.h"
#include "host/ui/Window.h"
#include "tests/dataoperator/DataOpTestSupport.h"
#include "tests/support/DialogInput.h"
#include "tests/support/SceneStreams.h"

namespace paramwire_test {

// Public: the table's edits reach the scene through a reference to it.
class WiredSystem : public ::testing::Test {
public:
    static inline const Class_ID kParameterClass{0x43ca0715, 0x21083d00};
    static inline const Class_ID kVectorClass{0x43ca070c, 0x21083d00};
    static inline const Class_ID kOutputStandardClass{0x43ca0704, 0x21083d00};

    // The Parameter's block.
    static constexpr ParamID kWorldValue = 6, kUseAsModifier = 11, kModifierType = 12, kWorldOffset = 18,
                             kRealFactor = 19;
    // World_Value's sub-animatable number (the eight animatable values in id order).
    static constexpr int kWorldValueSub = 5;
    // The Vector's block.
    static constexpr ParamID kVectorType = 0, kAxialRadius = 4, kCoordX = 6, kUseAsSpeed = 24, kUseE1 = 28;
    static constexpr int kCylindrical = 3;
    // The first world-unit value slot of the operator's exposed parameters.
    static constexpr ParamID kFirstWorldSlot = 55;
    // No exposed slot to check.
    static constexpr float kNoSlot = std::numeric_limits<float>::quiet_NaN();

    static IPDViewItem* Item(ReferenceTarget* t) {
        return static_cast<IPDViewItem*>(t->GetInterface(PDVIEWITEM_INTERFACE));
    }
    static IParamBlock2* Block(ReferenceTarget* t) { return t->GetParamBlockByID(0); }

    static bool Near(float got, float want) { return std::fabs(got - want) <= 1e-5f * std::max(1.0f, std::fabs(want)); }

    static std::string Text(HWND dlg, int id) {
        char buf[512] = {};
        GetDlgItemText(dlg, id, buf, sizeof buf);
        return buf;
    }

    // The particles as a run leaves them.
    struct Particles {
        std::vector<Point3> positions, speeds;
    };

    static void SetUpTestSuite() {
        RegisterParamClasses();
        RegisterControllerClasses();
        RegisterSceneClasses();
        ClassDesc* opDesc = RADudeda::GetPFDataOperatorDesc();
        if (!GetClassDirectory().FindClass(opDesc->SuperClassID(), opDesc->ClassID()))
            GetClassDirectory().AddClass(opDesc);
        std::filesystem::path plugins = std::filesystem::path(ZAVA_BUILD_DIR) / "plugins";
        GetDllDir().LoadADll((plugins / "CorvaneSubops.so").c_str());
    }
    void SetUp() override { Fresh(); }
    void TearDown() override {
        ui::ResetForTests();
        GetCOREInterface()->ResetScene();
        theHold.Reset();
    }

    // A particle system (six particles born over the first frames, a step of
    // 40 ticks) whose one event runs the operator of `opNode`.
    void AddSystem(Interface* ip, INode* opNode) {
        auto* system = new PFSystemObject;
        systemNode = ip->CreateObjectNode(system, "System");
        system->SetSystemNode(systemNode);
        system->Engine().SetIntegrationStep(40);
        auto* list = new PFActionListObject;
        INode* eventNode = ip->CreateObjectNode(list, "Event");
        list->AppendAction(opNode);
        ParticleBirth birth;
        birth.enabled = true;
        birth.amount = 6;
        birth.emitStart = 0;
        birth.emitStop = 50;
        system->AddEvent(eventNode, birth, "Group");
    }

    // An empty scene with a particle system whose one event runs a Data
    // Operator holding `parameters` World Parameters (P1, P2, ...), a Vector
    // given as a speed per second (not yet wired) and an Output Standard
    // writing it into the particles' speeds. The operator updates the particles
    // after every edit (Auto Update).
    void Fresh(int parameters = 3, int vectorType = 1) {
        ui::ResetForTests();
        GetCOREInterface()->ResetScene();
        theHold.Reset();
        ASSERT_NE(GetClassDirectory().FindClass(0x200, kParameterClass), nullptr);
        Interface* ip = GetCOREInterface();
        op = dataop_test::Make(RADudeda::GetPFDataOperatorDesc());
        INode* opNode = ip->CreateObjectNode(op, "Operator");
        HoldSuspendGuard quiet;
        // Every edit reaches the particles at once (with Auto Update off an
        // edit waits for the operator's Update).
        op->ControlBlock()->SetValue(RADudeda::kCtl_AutoUpdate, 0, 1);
        p.clear();
        for (int i = 0; i < parameters; ++i) p.push_back(Add(kParameterClass));
        vector = Add(kVectorClass);
        Block(vector)->SetValue(kVectorType, 0, vectorType);
        Block(vector)->SetValue(kUseAsSpeed, 0, 1);
        output = Add(kOutputStandardClass);
        Block(output)->SetValue(0, 0, 2);   // Speed
        Block(output)->SetValue(3, 0, 0);   // set the speed
        Block(output)->SetValue(12, 0, 2);  // post phase
        Item(output)->SetInputNode(0, vector);

        AddSystem(ip, opNode);
    }
    ReferenceTarget* Add(Class_ID cid) {
        auto* t = static_cast<ReferenceTarget*>(static_cast<Animatable*>(CreateInstance(0x200, cid)));
        op->AddSubOperator(t);
        return t;
    }

    // The particles after running the system of the open scene to tick t.
    static Particles Run(TimeValue t = 160) {
        Particles out;
        INode* node = GetCOREInterface()->GetINodeByName("System");
        auto* system = node ? dynamic_cast<PFSystemObject*>(node->GetObjectRef()) : nullptr;
        EXPECT_NE(system, nullptr);
        if (!system) return out;
        node->EvalWorldState(t);
        ParticleEvent* event = system->Engine().NumEvents() > 0 ? system->Engine().GetEvent(0) : nullptr;
        IObject* container = event ? event->GetContainer() : nullptr;
        auto* positions = container ? dynamic_cast<IParticleChannelPoint3R*>(
                                          container->GetInterface(ParticleReadID(PARTICLECHANNEL_POSITION)))
                                    : nullptr;
        auto* speeds =
            container
                ? dynamic_cast<IParticleChannelPoint3R*>(container->GetInterface(ParticleReadID(PARTICLECHANNEL_SPEED)))
                : nullptr;
        EXPECT_TRUE(positions && speeds);
        if (!positions || !speeds) return out;
        EXPECT_EQ(event->GetContainer()->Count(), 6);
        for (int i = 0; i < event->GetContainer()->Count(); ++i) {
            out.positions.push_back(positions->GetValue(i));
            out.speeds.push_back(speeds->GetValue(i));
        }
        return out;
    }
    // The value the Vector reads, as the particles carry it: their speed per
    // tick times the ticks of a second. Every particle has the same.
    static Point3 VectorReads(TimeValue t = 160) {
        Particles now = Run(t);
        if (now.speeds.empty()) return Point3(NAN, NAN, NAN);
        for (const Point3& s : now.speeds) EXPECT_EQ(s, now.speeds[0]);
        return now.speeds[0] * 4800.0f;
    }

    // ---- edits, each one undo step as the rollout or the Data View makes it ----
    static void Set(ReferenceTarget* item, ParamID id, float v) {
        theHold.Begin();
        Block(item)->SetValue(id, 0, v);
        theHold.Accept("Parameter Change");
    }
    // The last warning logged since `from` (entries counted), or "".
    static std::string WarnedSince(unsigned long long from) {
        const HostLog& log = GetHostLog();
        const auto& entries = log.Entries();
        const size_t fresh = size_t(std::min<unsigned long long>(log.Logged() - from, entries.size()));
        for (size_t k = 0; k < fresh; ++k)
            if (const LogRecord& e = entries[entries.size() - 1 - k]; e.type & SYSLOG_WARN) return e.text;
        return "";
    }

    // `modifier` follows `source`, adding its offset (or multiplying by its factor).
    static void MakeModifier(ReferenceTarget* modifier, ReferenceTarget* source, int type = 0) {
        theHold.Begin();
        Block(modifier)->SetValue(kModifierType, 0, type);
        Block(modifier)->SetValue(kUseAsModifier, 0, 1);
        Item(modifier)->SetInputNode(0, source);
        theHold.Accept("Parameter Change");
    }
    // The Vector's first component (its E1 socket) reads `source`.
    void VectorReadsFrom(ReferenceTarget* source) {
        theHold.Begin();
        Block(vector)->SetValue(kUseE1, 0, 1);
        Item(vector)->SetInputNode(0, source);
        theHold.Accept("Wire");
    }
    // The operator's rollout shows P's value (one undo step of its own).
    bool Expose(ReferenceTarget* item) {
        for (int i = 0; i < op->NumSubOperators(); ++i)
            if (op->GetSubOperator(i) == item)
                return op->ExposeParameter((i << 8) | 1, "Value", 50, 0, 0, false, -1, 0, 0.0f, 0.0f, false);
        return false;
    }
    float Slot() { return op->ParametersBlock()->GetFloat(kFirstWorldSlot, 0); }

    // Runs `edit`, which must make exactly one undo step; checks that the
    // Vector then reads `after`, that undo brings back what it read before,
    // and that redo brings `after` back again. `slot` (not NaN) is what the
    // exposed slot must show after the edit.
    void CheckEdit(const std::string& what, const std::function<void()>& edit, float after,
                   float slot = std::numeric_limits<float>::quiet_NaN()) {
        SCOPED_TRACE(what);
        const float before = VectorReads().x;
        const bool slotted = !std::isnan(slot);
        const float slotBefore = slotted ? Slot() : 0.0f;
        const int steps = theHold.NumUndoSteps();
        edit();
        ASSERT_EQ(theHold.NumUndoSteps(), steps + 1);
        float got = VectorReads().x;
        EXPECT_TRUE(Near(got, after)) << "after the edit: " << got << ", expected " << after;
        if (slotted) {
            EXPECT_TRUE(Near(Slot(), slot)) << "slot after the edit: " << Slot() << ", expected " << slot;
        }
        ASSERT_TRUE(theHold.Undo());
        got = VectorReads().x;
        EXPECT_TRUE(Near(got, before)) << "after undo: " << got << ", expected " << before;
        if (slotted) {
            EXPECT_TRUE(Near(Slot(), slotBefore)) << "slot after undo: " << Slot();
        }
        ASSERT_TRUE(theHold.Redo());
        got = VectorReads().x;
        EXPECT_TRUE(Near(got, after)) << "after redo: " << got << ", expected " << after;
        if (slotted) {
            EXPECT_TRUE(Near(Slot(), slot)) << "slot after redo: " << Slot();
        }
    }

    // Saves the open scene (its system at tick 160), loads it back and runs
    // both on to tick 240 (the saved running state goes on from 160): the
    // loaded graph must move the particles as the saved one does.
    static void SaveLoadRunsAlike() {
        Run(160);
        const std::string path =
            (std::filesystem::temp_directory_path() / ("wired_values_" + std::to_string(getpid()) + ".zvs")).string();
        ASSERT_EQ(SaveSceneFile(path), IO_OK);
        const Particles saved = Run(240);
        GetCOREInterface()->ResetScene();
        ASSERT_EQ(LoadSceneFile(path), IO_OK);
        std::filesystem::remove(path);
        const Particles loaded = Run(240);
        ASSERT_EQ(loaded.speeds.size(), saved.speeds.size());
        for (size_t i = 0; i < saved.speeds.size(); ++i) {
            EXPECT_EQ(loaded.speeds[i], saved.speeds[i]) << i;
            EXPECT_EQ(loaded.positions[i], saved.positions[i]) << i;
        }
    }
    // The loaded operator's sub-operator i (the graph keeps its order).
    static ReferenceTarget* Loaded(int i) {
        INode* node = GetCOREInterface()->GetINodeByName("Operator");
        auto* loaded =
            node ? static_cast<ICVNDataOperator*>(node->GetObjectRef()->GetInterface(CVNDATAOPERATOR_INTERFACE))
                 : nullptr;
        return loaded && i < loaded->NumSubOperators() ? loaded->GetSubOperator(i) : nullptr;
    }

    RADudeda::PFDataOperator* op = nullptr;
    std::vector<ReferenceTarget*> p;
    ReferenceTarget* vector = nullptr;
    ReferenceTarget* output = nullptr;
    INode* systemNode = nullptr;
};

}  // namespace paramwire_test
