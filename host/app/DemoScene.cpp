// The demo scene built in code and the frame loop that runs a scene's
// particle system and tabulates it (see DemoScene.h). Every sub-operator and
// operator comes from the loaded modules by class id and is set up through
// the host's own means only (parameter blocks by id and published
// functions), as a loaded scene is: the host library does not link the
// modules' code. An item's block 1 holds its wires: parameter 0 the filter,
// parameter 1 + i the source of socket i.
#include "host/app/DemoScene.h"

#include <filesystem>

#include "dataoperator/ICVNProfileTools.h"
#include "host/base/Strings.h"
#include "host/object/ClassDirectory.h"
#include "host/object/Control.h"
#include "host/object/DllDir.h"
#include "host/object/FPInterface.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamWire.h"
#include "host/particles/PFSimpleAction.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneClasses.h"

namespace {

constexpr SClass_ID kOperatorSuper = 0x50;
constexpr SClass_ID kSubOperatorSuper = 0x200;
const Class_ID kDataOperatorID(0x73626c01, 0x1eb34200);
const Class_ID kDataTestID(0x73626c03, 0x1eb34200);
const Class_ID kInputStandardID(0x43ca0701, 0x21083d00);
const Class_ID kInputCustomID(0x43ca0702, 0x21083d00);
const Class_ID kOutputStandardID(0x43ca0704, 0x21083d00);
const Class_ID kOutputNewID(0x43ca0706, 0x21083d00);
const Class_ID kOutputTestID(0x43ca0707, 0x21083d00);
const Class_ID kConvertID(0x43ca0708, 0x21083d00);
const Class_ID kVectorID(0x43ca070c, 0x21083d00);
const Class_ID kConditionID(0x43ca0710, 0x21083d00);
constexpr ParamID kSubOperators = 9;  // the operator's graph in its Control block

// Block values used below.
constexpr int kInputNewInEvent = 14, kInputPosition = 2, kInputAge = 1;
constexpr int kOutputPosition = 1, kOutputSpeed = 2;
// Speeds are in units per tick.
constexpr float kLaunchSpeed = 0.05f;
constexpr int kRiseFrames = 8;
constexpr int kConvertVectorToReal = 10, kMeasureZ = 7;

// Builds each operator's graph: every item made since the last operator
// belongs to the next one.
struct Builder {
    std::string error;
    std::vector<ReferenceTarget*> pending;

    ReferenceTarget* Make(Class_ID id, const char* what) {
        auto* made = static_cast<ReferenceTarget*>(static_cast<Animatable*>(CreateInstance(kSubOperatorSuper, id)));
        if (!made && error.empty()) error = FormatText("the sub-operator class \"%s\" is not loaded", what);
        if (made) pending.push_back(made);
        return made;
    }
    static void Set(ReferenceTarget* item, ParamID id, int value) { item->GetParamBlock(0)->SetValue(id, 0, value); }
    static void Set(ReferenceTarget* item, ParamID id, float value) { item->GetParamBlock(0)->SetValue(id, 0, value); }
    static void Wire(ReferenceTarget* item, int socket, ReferenceTarget* source) {
        IParamBlock2* wires = item ? item->GetParamBlockByID(1) : nullptr;
        if (wires && source) wires->SetValue(ParamID(socket + 1), 0, source);
    }
    static void Filter(ReferenceTarget* item, ReferenceTarget* source) {
        IParamBlock2* wires = item ? item->GetParamBlockByID(1) : nullptr;
        if (wires && source) wires->SetValue(ParamID(0), 0, source);
    }
    // A vector value (float triplet), optionally varied per particle.
    ReferenceTarget* Vector(float x, float y, float z, float variation = 0) {
        ReferenceTarget* v = Make(kVectorID, "Vector");
        if (!v) return nullptr;
        Set(v, 0, 0);  // float triplet
        Set(v, 9, x);
        Set(v, 10, y);
        Set(v, 11, z);
        Set(v, 17, variation > 0 ? 1 : 0);  // vary per particle
        Set(v, 20, variation);
        return v;
    }
    ReferenceTarget* Input(int dataType) {
        ReferenceTarget* in = Make(kInputStandardID, "Input Standard");
        if (in) Set(in, 0, dataType);
        return in;
    }
    // Writes `value` into a vector channel of Output Standard, only for the
    // particles `filter` passes when it is given.
    ReferenceTarget* Output(int dataType, ReferenceTarget* value, ReferenceTarget* filter) {
        ReferenceTarget* out = Make(kOutputStandardID, "Output Standard");
        if (!out) return nullptr;
        Set(out, 0, dataType);
        Set(out, 3, 0);  // speed as a vector
        Wire(out, 0, value);
        Filter(out, filter);
        return out;
    }
    // The height (z) of the particles' positions as a real.
    ReferenceTarget* Height() {
        ReferenceTarget* convert = Make(kConvertID, "Convert");
        if (!convert) return nullptr;
        Set(convert, 0, kConvertVectorToReal);
        Set(convert, 11, kMeasureZ);
        Wire(convert, 0, Input(kInputPosition));
        return convert;
    }
    INode* Operator(Class_ID id, const char* name) {
        std::vector<ReferenceTarget*> graph;
        graph.swap(pending);
        auto* op = static_cast<Object*>(static_cast<Animatable*>(CreateInstance(kOperatorSuper, id)));
        IParamBlock2* control = op ? op->GetParamBlockByID(0) : nullptr;
        if (!control) {
            if (error.empty()) error = FormatText("the operator class \"%s\" is not loaded", name);
            return nullptr;
        }
        for (ReferenceTarget* item : graph)
            if (item) control->Append(kSubOperators, 1, &item);
        return GetCOREInterface()->CreateObjectNode(op, name);
    }
};

// The published profiling interface of every Data Operator in the scene.
void CollectOperators(INode* node, std::vector<FPInterface*>& found) {
    if (!node) return;
    if (Object* object = node->GetObjectRef())
        if (BaseInterface* tools = object->GetInterface(RADudeda::CVNPROFILETOOLS_INTERFACE))
            found.push_back(static_cast<FPInterface*>(tools));
    for (int i = 0; i < node->NumberOfChildren(); ++i) CollectOperators(node->GetChildNode(i), found);
}

INode* FindSystem(INode* node) {
    if (!node) return nullptr;
    if (Object* object = node->GetObjectRef())
        if (dynamic_cast<PFSystemObject*>(object)) return node;
    for (int i = 0; i < node->NumberOfChildren(); ++i)
        if (INode* found = FindSystem(node->GetChildNode(i))) return found;
    return nullptr;
}

}  // namespace

bool PrepareDemoHost(const std::string& pluginFolder, std::string& error) {
    RegisterParamClasses();
    RegisterControllerClasses();
    RegisterSceneClasses();
    RegisterParticleEngineClasses();
    std::filesystem::path folder = pluginFolder.empty() ? DefaultPluginFolder() : std::filesystem::path(pluginFolder);
    GetDllDir().LoadDllsFromDir(folder);
    for (Class_ID id : {kDataOperatorID, kDataTestID})
        if (!GetClassDirectory().FindClass(kOperatorSuper, id)) {
            error = "the Data Operator module (CorvaneKestrum.so) is not in " + folder.string();
            return false;
        }
    if (!GetClassDirectory().FindClass(kSubOperatorSuper, kOutputStandardID)) {
        error = "the sub-operator module (CorvaneSubops.so) is not in " + folder.string();
        return false;
    }
    return true;
}

INode* BuildDemoScene(int frames, int perFrame, std::string& error) {
    Interface* ip = GetCOREInterface();
    Builder b;
    INode *launch, *gravity, *test, *stop;
    ReferenceTarget *birthHeight = nullptr, *reader = nullptr, *rest = nullptr;
    {
        HoldSuspendGuard guard;
        // Event 1: a random upward speed for each new particle, gravity every
        // step, and the birth height kept as custom data (global scope, so it
        // travels with the particle to Event 2).
        b.Output(kOutputSpeed, b.Vector(0, 0, kLaunchSpeed, kLaunchSpeed / 2), b.Input(kInputNewInEvent));
        launch = b.Operator(kDataOperatorID, "Launch");
        birthHeight = b.Make(kOutputNewID, "Output New");
        if (birthHeight) {
            b.Set(birthHeight, 0, 3);  // Real
            b.Set(birthHeight, 1, 1);  // global scope
            b.Wire(birthHeight, 0, b.Height());
            b.Filter(birthHeight, b.Input(kInputNewInEvent));
        }
        // Gravity: from the top of the flight on (an age of kRiseFrames)
        // the particles fall at the launch speed.
        ReferenceTarget* falling = b.Make(kConditionID, "Condition");
        if (falling) {
            b.Set(falling, 0, 2);  // times
            b.Set(falling, 1, 1);  // greater than A
            b.Set(falling, 5, kRiseFrames * ip->GetTicksPerFrame());
            b.Wire(falling, 0, b.Input(kInputAge));
        }
        b.Output(kOutputSpeed, b.Vector(0, 0, -kLaunchSpeed), falling);
        gravity = b.Operator(kDataOperatorID, "Gravity");
        // The Data Test: below the ground plane (z < 0) leaves for Event 2.
        ReferenceTarget* below = b.Make(kConditionID, "Condition");
        ReferenceTarget* decide = b.Make(kOutputTestID, "Output Test");
        if (below && decide) {
            b.Set(below, 0, 1);     // real values
            b.Set(below, 1, 0);     // less than A
            b.Set(below, 4, 0.0f);  // A = 0
            b.Wire(below, 0, b.Height());
            b.Wire(decide, 0, below);
        }
        test = b.Operator(kDataTestID, "Below Ground");
        // Event 2: the birth height read back sets the particle's height (it
        // comes to rest on the level it started from) and its speed and
        // acceleration are zero.
        reader = b.Make(kInputCustomID, "Input Custom");
        rest = b.Make(kOutputStandardID, "Output Standard");
        if (rest) {
            b.Set(rest, 0, kOutputPosition);
            b.Set(rest, 2, 6);  // the z component from a real
        }
        if (reader && birthHeight && rest) {
            // Linked as a pick links it: the data handle, then the reference,
            // in one hold (which gives the reader the Output New's type).
            theHold.Resume();
            theHold.Begin();
            reader->GetParamBlock(0)->SetValue(2, 0, birthHeight->GetParamBlock(0)->GetInt(2, 0));
            reader->GetParamBlock(0)->SetValue(1, 0, birthHeight);
            theHold.Accept("link");
            theHold.Suspend();
        }
        b.Wire(rest, 0, reader);
        b.Output(kOutputSpeed, b.Vector(0, 0, 0), nullptr);
        stop = b.Operator(kDataOperatorID, "Stop");
    }
    if (!b.error.empty() || !launch || !gravity || !test || !stop) {
        error = b.error.empty() ? "the demo scene could not be built" : b.error;
        return nullptr;
    }
    auto* system = new PFSystemObject;
    INode* systemNode = ip->CreateObjectNode(system, "Demo System");
    system->SetSystemNode(systemNode);
    auto* list1 = new PFActionListObject;
    auto* list2 = new PFActionListObject;
    INode* event1 = ip->CreateObjectNode(list1, "Event 1");
    INode* event2 = ip->CreateObjectNode(list2, "Event 2");
    list1->AppendAction(launch);
    list1->AppendAction(gravity);
    list1->AppendAction(test);
    if (auto* simple = dynamic_cast<PFSimpleTest*>(test->GetObjectRef())) simple->SetNextActionList(event2, test);
    list2->AppendAction(stop);
    ParticleBirth birth;
    birth.enabled = true;
    birth.useRate = true;
    birth.ratePerFrame = float(perFrame);
    birth.emitStart = 0;
    birth.emitStop = (frames / 2) * ip->GetTicksPerFrame();
    system->AddEvent(event1, birth, "Event 1 Particles");
    system->AddEvent(event2, ParticleBirth(), "Event 2 Particles");
    return systemNode;
}

INode* FindParticleSystemNode() { return FindSystem(GetCOREInterface()->GetRootNode()); }

std::vector<DemoFrame> RunDemoFrames(INode* systemNode, int frames, std::ostream* out) {
    std::vector<DemoFrame> rows;
    auto* system = systemNode ? dynamic_cast<PFSystemObject*>(systemNode->GetObjectRef()) : nullptr;
    if (!system) return rows;
    std::vector<FPInterface*> operators;
    CollectOperators(GetCOREInterface()->GetRootNode(), operators);
    for (FPInterface* tools : operators) {
        FPParams on{FPValue::Bool(true)};
        tools->Invoke(RADudeda::kProfileSetUse, &on);
    }
    const int tpf = GetCOREInterface()->GetTicksPerFrame();
    if (out) {
        *out << "frame";
        for (int g = 0; g < system->NumGroups(); ++g) *out << "  event" << g + 1;
        *out << "  passed  dataop-ms\n";
    }
    int leftBefore = 0;
    for (int f = 0; f <= frames; ++f) {
        const TimeValue t = f * tpf;
        systemNode->EvalWorldState(t);
        DemoFrame row;
        row.frame = f;
        int left = 0;
        for (int g = 0; g < system->NumGroups(); ++g) {
            INode* group = system->GetGroupNode(g);
            auto* particles =
                group && group->GetObjectRef()
                    ? static_cast<IParticleGroup*>(group->GetObjectRef()->GetInterface(PARTICLEGROUP_INTERFACE))
                    : nullptr;
            IObject* container = particles ? particles->GetParticleContainer() : nullptr;
            int count = 0;
            if (container)
                if (auto* amount = static_cast<IParticleChannelAmountR*>(
                        container->GetInterface(PARTICLECHANNELAMOUNTR_INTERFACE)))
                    count = amount->Count();
            row.perEvent.push_back(count);
            if (g > 0) left += count;
        }
        row.passed = left - leftBefore;
        leftBefore = left;
        double seconds = 0;
        for (FPInterface* tools : operators) {
            FPValue spent;
            FPParams range{FPValue::Time(f == 0 ? t : t - tpf + 1), FPValue::Time(t)};
            if (tools->Invoke(RADudeda::kProfileGetCalcTimeForInterval, spent, &range) == FPS_OK)
                seconds += spent.AsFloat();
        }
        row.dataOperatorMs = seconds * 1000.0;
        if (out) {
            *out << FormatText("%5d", f);
            for (int count : row.perEvent) *out << FormatText("  %6d", count);
            *out << FormatText("  %6d  %9.3f\n", row.passed, row.dataOperatorMs);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void PrintDemoSummary(const std::vector<DemoFrame>& rows, std::ostream& out) {
    if (rows.empty()) return;
    const DemoFrame& last = rows.back();
    int total = 0, passed = 0;
    double ms = 0;
    for (int count : last.perEvent) total += count;
    for (const DemoFrame& row : rows) {
        passed += row.passed;
        ms += row.dataOperatorMs;
    }
    out << "\nframes " << rows.size() << ", particles " << total << " (";
    for (std::size_t g = 0; g < last.perEvent.size(); ++g)
        out << (g ? ", " : "") << "event " << g + 1 << ": " << last.perEvent[g];
    out << "), passed the test " << passed
        << FormatText(", Data Operator time %.3f ms in all, %.3f ms per frame\n", ms, ms / double(rows.size()));
}
