// Building demo scenes from the loaded modules: the class ids of the
// operators and sub-operators a scene uses, the parameter values it sets, and
// GraphBuilder, which puts one operator's graph together through the
// operator's editing operations, as the Data View does: items join their
// operator through the operator's editing interface (which names them and
// keeps the output orders apart), wires are made with the items' own socket
// operations and names go through the items' script interface. The host
// library does not link the modules' code: all of this goes through pure
// interfaces found with GetInterface, and plain values are set in the items'
// parameter blocks by id.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "core/ICVNDataExposure.h"
#include "core/ICVNDataOperator.h"
#include "core/IPDViewItem.h"
#include "host/base/Strings.h"
#include "host/object/ClassDirectory.h"
#include "host/object/FPInterface.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/particles/PFDisplayOperators.h"
#include "host/particles/PFSimpleAction.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"

namespace demo {

inline constexpr SClass_ID kOperatorSuper = 0x50;
inline constexpr SClass_ID kSubOperatorSuper = 0x200;
inline constexpr Class_ID kDataOperatorID(0x73626c01, 0x1eb34200);
inline constexpr Class_ID kDataTestID(0x73626c03, 0x1eb34200);
inline constexpr Class_ID kDataIconID(0x73626c02, 0x1eb34200);
inline constexpr Class_ID kInputStandardID(0x43ca0701, 0x21083d00);
inline constexpr Class_ID kInputCustomID(0x43ca0702, 0x21083d00);
inline constexpr Class_ID kOutputStandardID(0x43ca0704, 0x21083d00);
inline constexpr Class_ID kOutputNewID(0x43ca0706, 0x21083d00);
inline constexpr Class_ID kOutputTestID(0x43ca0707, 0x21083d00);
inline constexpr Class_ID kFunctionID(0x43ca0709, 0x21083d00);
inline constexpr Class_ID kRandomID(0x43ca070b, 0x21083d00);
inline constexpr Class_ID kVectorID(0x43ca070c, 0x21083d00);
inline constexpr Class_ID kConditionID(0x43ca0710, 0x21083d00);
// The "setName" function of the items' "DataViewItem" script interface.
inline constexpr FunctionID kItemSetName = 4;

// Values of the items' parameter blocks.
inline constexpr int kInputNewInEvent = 14, kInputPosition = 2, kInputSpeed = 3;
inline constexpr int kPositionTypeZ = 6;
inline constexpr int kOutputPosition = 1, kOutputSpeed = 2;
inline constexpr ParamID kFunctionSecondFactor = 10;
inline constexpr ParamID kRandomSeedParam = 14;

// The interfaces of the plug-ins are called through their virtual tables
// only; their type information lives in the core library, which the host
// does not link, so the sanitizer's dynamic type check is left out of the
// few functions that call them.
#define PLUGIN_INTERFACE_CALLS __attribute__((no_sanitize("vptr")))

PLUGIN_INTERFACE_CALLS inline IPDViewItem* ItemOf(ReferenceTarget* t) {
    return t ? static_cast<IPDViewItem*>(t->GetInterface(PDVIEWITEM_INTERFACE)) : nullptr;
}

// Where a box stands in its operator's Data View: a grid of 140-pixel
// columns and 80-pixel rows, sources above the boxes that read them, so that
// no two boxes (120 by 39 pixels) overlap. The host does not link the item's
// own setter; the location is the item's AppData entry as a scene file holds
// it (x and y, little-endian 32-bit), which the item reads on its next look.
PLUGIN_INTERFACE_CALLS inline void Place(ReferenceTarget* item, int column, int row) {
    if (!item) return;
    const int32_t at[2] = {20 + 140 * column, 20 + 80 * row};
    auto* data = static_cast<unsigned char*>(std::malloc(sizeof at));
    if (!data) return;
    for (int i = 0; i < 2; ++i)
        for (int b = 0; b < 4; ++b) data[4 * i + b] = static_cast<unsigned char>(uint32_t(at[i]) >> (8 * b));
    item->RemoveAppDataChunk(item->ClassID(), item->SuperClassID(), PDViewItemChunk::kLocation);
    item->AddAppDataChunk(item->ClassID(), item->SuperClassID(), PDViewItemChunk::kLocation, sizeof at, data);
}

// Picks `nodes` in a Select Object (several objects).
PLUGIN_INTERFACE_CALLS inline void PickNodes(ReferenceTarget* select, std::initializer_list<INode*> nodes) {
    auto* exposure = select ? static_cast<ICVNDataExposure*>(select->GetInterface(CVNDATAEXPOSURE_INTERFACE)) : nullptr;
    if (!exposure) return;
    select->GetParamBlock(0)->SetValue(1, 0, 1);  // Single_Or_Multiple: several
    Tab<INode*> list;
    for (INode* node : nodes) list.Append(1, &node);
    exposure->SetNodeList(list);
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
    // A vector drawn per particle, uniform in the box of the half extents,
    // from the given seed: a new Random draws its seed from the clock, and
    // a demo scene is the same on every run.
    ReferenceTarget* RandomVector(const char* name, float x, float y, float z, int seed) {
        ReferenceTarget* r = Add(kRandomID, "Random", name);
        Set(r, 0, 2);  // a vector
        Set(r, 3, 3);  // uniform in a box
        Set(r, 7, x);
        Set(r, 8, y);
        Set(r, 9, z);
        Set(r, kRandomSeedParam, seed);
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
    // The Output Test of a Data Test: the particles `condition` holds true
    // for go on to the next event.
    ReferenceTarget* OutputTest(ReferenceTarget* condition) {
        ReferenceTarget* decide = Add(kOutputTestID, "Output Test");
        Wire(decide, 0, condition);
        return decide;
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

    // The operator object (null when its class is not loaded).
    Object* Operator() const { return m_object; }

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

// A Data Operator "Stop" whose particles' speed becomes zero: the second
// event of a scene whose particles stop where its test caught them.
inline INode* StopOperator(std::string& error) {
    GraphBuilder g(kDataOperatorID, "Data Operator", error);
    ReferenceTarget* zero = g.Vector("Zero", 0, 0, 0);
    ReferenceTarget* still = g.Output(kOutputSpeed, zero, nullptr);
    Place(zero, 0, 0);
    Place(still, 0, 1);
    return g.Finish("Stop");
}

// False when a part of the scene failed (an error given or a part missing):
// the system object goes, and `error` says why (`failure` when no part said).
inline bool SystemBuilt(PFSystemObject* system, std::initializer_list<INode*> parts, std::string& error,
                        const char* failure = "the demo scene could not be built") {
    bool built = error.empty();
    for (INode* part : parts) built = built && part;
    if (built) return true;
    if (error.empty()) error = failure;
    system->DeleteThis();
    return false;
}

// Birth at `perFrame` particles a frame over the first half of the frames.
inline ParticleBirth HalfRunBirth(int frames, int perFrame) {
    ParticleBirth birth;
    birth.enabled = true;
    birth.useRate = true;
    birth.ratePerFrame = float(perFrame);
    birth.emitStart = 0;
    birth.emitStop = (frames / 2) * GetCOREInterface()->GetTicksPerFrame();
    return birth;
}

// The node of the host's display operator, which closes an event so that its
// particles show as markers.
inline INode* DisplayAction() {
    return GetCOREInterface()->CreateObjectNode(static_cast<Object*>(GetPFDisplayOperatorDesc()->Create(FALSE)),
                                                "Display");
}

// The block ids of a cache operator's Update range.
struct CacheUpdateRange {
    ParamID type, start, end;
};

// The node of a cache operator (`name`, made by its class id from the loaded
// module, as a loaded scene makes it) whose Update records frames 0 to 30.
// Null, with the reason in `error`, when the class is not loaded.
inline INode* UpdatingCacheNode(Class_ID id, const char* name, CacheUpdateRange range, std::string& error) {
    Interface* ip = GetCOREInterface();
    auto* cache = static_cast<Object*>(CreateInstance(HELPER_CLASS_ID, id));
    IParamBlock2* block = cache ? cache->GetParamBlock(0) : nullptr;
    if (!block) {
        error = FormatText("the %s class (CorvaneKestrum.so) is not loaded", name);
        if (cache) cache->DeleteThis();
        return nullptr;
    }
    HoldSuspendGuard guard;
    constexpr int kCustomRange = 1;
    block->SetValue(range.type, 0, kCustomRange);
    block->SetValue(range.start, 0, 0);
    block->SetValue(range.end, 0, 30 * ip->GetTicksPerFrame());
    return ip->CreateObjectNode(cache, name);
}

// Puts a demo scene's system together: the operators `first` in Event 1,
// whose Data Test `test` sends particles on to Event 2 with the operators
// `second`; the host's display operator closes both events, so the
// particles show as markers in its wire colour; Birth fills Event 1. The
// system's node is named `name`. `afterTest`, when given, follows the test in
// Event 1 (a cache operator).
inline INode* TwoEventSystem(PFSystemObject* system, const char* name, std::initializer_list<INode*> first, INode* test,
                             std::initializer_list<INode*> second, const ParticleBirth& birth,
                             INode* afterTest = nullptr) {
    Interface* ip = GetCOREInterface();
    INode* systemNode = ip->CreateObjectNode(system, name);
    system->SetSystemNode(systemNode);
    auto* list1 = new PFActionListObject;
    auto* list2 = new PFActionListObject;
    INode* event1 = ip->CreateObjectNode(list1, "Event 1");
    INode* event2 = ip->CreateObjectNode(list2, "Event 2");
    for (INode* action : first) list1->AppendAction(action);
    list1->AppendAction(test);
    if (afterTest) list1->AppendAction(afterTest);
    if (auto* simple = dynamic_cast<PFSimpleTest*>(test->GetObjectRef())) simple->SetNextActionList(event2, test);
    for (INode* action : second) list2->AppendAction(action);
    for (PFActionListObject* list : {list1, list2}) list->AppendAction(DisplayAction());
    system->AddEvent(event1, birth, "Event 1 Particles");
    system->AddEvent(event2, ParticleBirth(), "Event 2 Particles");
    return systemNode;
}

}  // namespace demo
