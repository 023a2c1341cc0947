// The demo scene and the frame loop shared by "zavahost demo" and
// "zavahost run" (see DemoScene.h). Every sub-operator and operator comes
// from the loaded modules by class id, and the graphs are edited the way the
// Data View edits them: items join their operator through the operator's
// editing interface (which names them and keeps the output orders apart),
// wires are made with the items' own socket operations and names go through
// the items' script interface. The host library does not link the modules'
// code: all of this goes through pure interfaces found with GetInterface,
// and plain values are set in the items' parameter blocks by id.
#include "app/DemoScene.h"

#include <filesystem>

#include "core/ICVNDataExposure.h"
#include "core/ICVNDataOperator.h"
#include "core/IPDViewItem.h"
#include "dataoperator/operator/ICVNProfileTools.h"
#include "host/base/Strings.h"
#include "host/object/ClassDirectory.h"
#include "host/object/Control.h"
#include "host/object/DllDir.h"
#include "host/object/GlobalUtility.h"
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
const Class_ID kFunctionID(0x43ca0709, 0x21083d00);
const Class_ID kRandomID(0x43ca070b, 0x21083d00);
const Class_ID kVectorID(0x43ca070c, 0x21083d00);
const Class_ID kConditionID(0x43ca0710, 0x21083d00);
// The "setName" function of the items' "DataViewItem" script interface.
constexpr FunctionID kItemSetName = 4;

// Block values used below.
constexpr int kInputNewInEvent = 14, kInputPosition = 2, kInputSpeed = 3;
constexpr int kPositionTypeZ = 6;
constexpr int kOutputPosition = 1, kOutputSpeed = 2;
constexpr ParamID kFunctionSecondFactor = 10;
// Speeds are in units per tick, the gravity in units per tick per tick: a
// launch speed of 0.05 +- 0.02 upward turns after 6 to 14 frames of 160
// ticks and the particle lands twice as late.
constexpr float kLaunchSpeed = 0.05f;
constexpr float kLaunchSpread = 0.02f, kSideSpread = 0.01f;
constexpr float kGravity = 0.005f / 160.0f;

// The interfaces of the plug-ins are called through their virtual tables
// only; their type information lives in the core library, which the host
// does not link, so the sanitizer's dynamic type check is left out of the
// few functions that call them.
#define PLUGIN_INTERFACE_CALLS __attribute__((no_sanitize("vptr")))

PLUGIN_INTERFACE_CALLS IPDViewItem* ItemOf(ReferenceTarget* t) {
    return t ? static_cast<IPDViewItem*>(t->GetInterface(PDVIEWITEM_INTERFACE)) : nullptr;
}

// Builds one operator's graph through the operator's editing operations.
class GraphBuilder {
public:
    PLUGIN_INTERFACE_CALLS GraphBuilder(Class_ID operatorID, const char* what, std::string& error) : m_error(error) {
        m_object = static_cast<Object*>(static_cast<Animatable*>(CreateInstance(kOperatorSuper, operatorID)));
        m_op = m_object ? static_cast<ICVNDataOperator*>(m_object->GetInterface(CVNDATAOPERATOR_INTERFACE)) : nullptr;
        if (!m_op) Fail(FormatText("the operator class \"%s\" is not loaded", what));
    }
    // An operator that never got its node goes with its graph.
    ~GraphBuilder() {
        if (m_object && !m_finished) m_object->DeleteMe();
    }
    GraphBuilder(const GraphBuilder&) = delete;
    GraphBuilder& operator=(const GraphBuilder&) = delete;
    bool Ok() const { return m_op && m_error.empty(); }

    // A new item of the graph. With a name, the name is made unique among
    // the graph's items; without one the operator gives the class's default
    // name, made unique.
    PLUGIN_INTERFACE_CALLS ReferenceTarget* Add(Class_ID id, const char* what, const char* name = nullptr) {
        if (!m_op) return nullptr;
        auto* item = static_cast<ReferenceTarget*>(static_cast<Animatable*>(CreateInstance(kSubOperatorSuper, id)));
        if (!item || !ItemOf(item)) {
            Fail(FormatText("the sub-operator class \"%s\" is not loaded", what));
            return nullptr;
        }
        if (name) {
            CStr unique(name);
            m_op->MakeUniqueSubOperatorName(unique);
            auto* script = static_cast<FPInterface*>(item->GetInterface(PDVIEWITEM_INTERFACE));
            FPValue ignored;
            FPParams text{FPValue::String(unique.data())};
            if (script->Invoke(kItemSetName, ignored, &text) != FPS_OK) Fail("an item refused its name");
        }
        if (!m_op->AddSubOperator(item)) Fail(FormatText("the operator refused a \"%s\"", what));
        return item;
    }
    static void Set(ReferenceTarget* item, ParamID id, int value) {
        if (item) item->GetParamBlock(0)->SetValue(id, 0, value);
    }
    static void Set(ReferenceTarget* item, ParamID id, float value) {
        if (item) item->GetParamBlock(0)->SetValue(id, 0, value);
    }
    PLUGIN_INTERFACE_CALLS static void Wire(ReferenceTarget* item, int socket, ReferenceTarget* source) {
        if (IPDViewItem* target = ItemOf(item); target && source) target->SetInputNode(socket, source);
    }
    PLUGIN_INTERFACE_CALLS static void Filter(ReferenceTarget* item, ReferenceTarget* source) {
        if (IPDViewItem* target = ItemOf(item); target && source) target->SetFilterNode(source);
    }

    // A constant vector value (float triplet).
    ReferenceTarget* Vector(const char* name, float x, float y, float z) {
        ReferenceTarget* v = Add(kVectorID, "Vector", name);
        Set(v, 0, 0);  // float triplet
        Set(v, 9, x);
        Set(v, 10, y);
        Set(v, 11, z);
        return v;
    }
    ReferenceTarget* Input(int dataType, const char* name = nullptr) {
        ReferenceTarget* in = Add(kInputStandardID, "Input Standard", name);
        Set(in, 0, dataType);
        if (dataType == kInputSpeed) Set(in, 4, 0);  // as a vector
        return in;
    }
    // A vector drawn per particle, uniform in the box of the half extents.
    ReferenceTarget* RandomVector(const char* name, float x, float y, float z) {
        ReferenceTarget* r = Add(kRandomID, "Random", name);
        Set(r, 0, 2);  // a vector
        Set(r, 3, 3);  // uniform in a box
        Set(r, 7, x);
        Set(r, 8, y);
        Set(r, 9, z);
        return r;
    }
    // x + y * factor, of two vectors (a new Function adds two vectors).
    ReferenceTarget* Sum(const char* name, ReferenceTarget* x, ReferenceTarget* y, float factor = 1.0f) {
        ReferenceTarget* f = Add(kFunctionID, "Function", name);
        Set(f, kFunctionSecondFactor, factor);
        Wire(f, 0, x);
        Wire(f, 1, y);
        return f;
    }
    // The height (z of the position) of the particles as a real.
    ReferenceTarget* Height() {
        ReferenceTarget* in = Input(kInputPosition, "Height");
        Set(in, 3, kPositionTypeZ);
        return in;
    }
    // Writes `value` into a vector channel of Output Standard, only for the
    // particles `filter` passes when it is given.
    ReferenceTarget* Output(int dataType, ReferenceTarget* value, ReferenceTarget* filter) {
        ReferenceTarget* out = Add(kOutputStandardID, "Output Standard");
        Set(out, 0, dataType);
        Set(out, 3, 0);  // speed as a vector
        Wire(out, 0, value);
        Filter(out, filter);
        return out;
    }

    // Links an Input Custom to the Output New that stores its data, as a
    // pick links it: the reference in one hold (which gives the reader the
    // Output New's type), then the data handle that keeps the link checked.
    PLUGIN_INTERFACE_CALLS static void LinkDataChannel(ReferenceTarget* reader, ReferenceTarget* creator) {
        auto* link = reader ? static_cast<ICVNDataExposure*>(reader->GetInterface(CVNDATAEXPOSURE_INTERFACE)) : nullptr;
        if (!link || !creator) return;
        const bool suspended = theHold.IsSuspended();
        if (suspended) theHold.Resume();
        theHold.Begin();
        link->SetDataChannelLink(0, creator);
        link->UpdateDataChannelLink(0, nullptr);
        theHold.Accept("link");
        if (suspended) theHold.Suspend();
    }

    // The operator's node; null (with the reason given) when a part failed.
    INode* Finish(const char* name) {
        if (!Ok()) return nullptr;
        m_finished = true;
        return GetCOREInterface()->CreateObjectNode(m_object, name);
    }

private:
    void Fail(const std::string& reason) {
        if (m_error.empty()) m_error = reason;
    }
    std::string& m_error;
    Object* m_object = nullptr;
    ICVNDataOperator* m_op = nullptr;
    bool m_finished = false;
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
    StartGlobalUtilities();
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
    error.clear();
    auto* system = new PFSystemObject;
    // Gravity changes the speed by its value times the step, once per step.
    const float step = float(system->Engine().GetIntegrationStep());
    INode *launch = nullptr, *gravity = nullptr, *test = nullptr, *stop = nullptr;
    {
        HoldSuspendGuard guard;
        ReferenceTarget* birthHeight = nullptr;
        // Event 1: a random upward speed for each new particle and its birth
        // height kept as custom data (global scope, so it travels with the
        // particle to Event 2).
        {
            GraphBuilder g(kDataOperatorID, "Data Operator", error);
            ReferenceTarget* isNew = g.Input(kInputNewInEvent, "New In Event");
            ReferenceTarget* speed = g.Sum("Launch Speed", g.Vector("Upward", 0, 0, kLaunchSpeed),
                                           g.RandomVector("Spread", kSideSpread, kSideSpread, kLaunchSpread));
            g.Output(kOutputSpeed, speed, isNew);
            birthHeight = g.Add(kOutputNewID, "Output New", "Birth Height");
            g.Set(birthHeight, 0, 3);  // Real
            g.Set(birthHeight, 1, 1);  // global scope
            g.Wire(birthHeight, 0, g.Height());
            g.Filter(birthHeight, isNew);
            launch = g.Finish("Launch");
        }
        // Gravity: speed + gravity x step, every step.
        {
            GraphBuilder g(kDataOperatorID, "Data Operator", error);
            ReferenceTarget* speed =
                g.Sum("Speed + Gravity", g.Input(kInputSpeed, "Speed"), g.Vector("Gravity", 0, 0, -kGravity), step);
            g.Output(kOutputSpeed, speed, nullptr);
            gravity = g.Finish("Gravity");
        }
        // The Data Test: below the ground plane (z < 0) leaves for Event 2.
        {
            GraphBuilder g(kDataTestID, "Data Test", error);
            ReferenceTarget* below = g.Add(kConditionID, "Condition", "Below Ground");
            g.Set(below, 0, 1);     // real values
            g.Set(below, 1, 0);     // less than A
            g.Set(below, 4, 0.0f);  // A = 0
            g.Wire(below, 0, g.Height());
            ReferenceTarget* decide = g.Add(kOutputTestID, "Output Test");
            g.Wire(decide, 0, below);
            test = g.Finish("Below Ground");
        }
        // Event 2: on arrival the birth height read back sets the particle's
        // height (it comes to rest on the level it started from) and its
        // speed becomes zero; the particles that arrived earlier already
        // rest, so they are left alone.
        {
            GraphBuilder g(kDataOperatorID, "Data Operator", error);
            ReferenceTarget* arrived = g.Input(kInputNewInEvent, "Arrived");
            ReferenceTarget* reader = g.Add(kInputCustomID, "Input Custom", "Birth Height");
            g.LinkDataChannel(reader, birthHeight);
            ReferenceTarget* rest = g.Add(kOutputStandardID, "Output Standard", "Rest Height");
            g.Set(rest, 0, kOutputPosition);
            g.Set(rest, 2, 6);  // the z component from a real
            g.Wire(rest, 0, reader);
            g.Filter(rest, arrived);
            g.Output(kOutputSpeed, g.Vector("Zero", 0, 0, 0), arrived);
            stop = g.Finish("Stop");
        }
    }
    if (!error.empty() || !launch || !gravity || !test || !stop) {
        if (error.empty()) error = "the demo scene could not be built";
        system->DeleteThis();
        return nullptr;
    }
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
