// Fixtures of the input sub-operator tests: the step globals a data operator
// hands to its graph, containers filled with standard channels (global or per
// particle), readers that turn an output channel back into plain values, and
// a scene of particle groups with a Select Object stand-in that lists nodes.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "../../core/CoreTestSupport.h"
#include "core/CVNChannelInterfaces.h"
#include "core/ICVNGlobalData.h"
#include "host/object/Hold.h"
#include "host/particles/PFInterfaces.h"
#include "host/particles/ParticleContainer.h"
#include "host/scene/INode.h"
#include "host/scene/Object.h"

// What a running data operator tells its sub-operators.
class TestGlobals : public ICVNGlobalData {
public:
    PreciseTimeValue GetTimeStart() override { return start; }
    PreciseTimeValue GetTimeEnd() override { return end; }
    int GetSystemValueA(IObject*) override { return 0; }
    int GetSystemValueB(IObject*) override { return 0; }
    int GetSystemValueC(IObject*) override { return 0; }
    INode* GetActionNode() override { return actionNode; }
    IParamBlock2* GetControlBlock() override { return nullptr; }
    ParamID GetIconTypeParamID() override { return 0; }
    ParamID GetIconParamID(int) override { return 0; }
    INode* GetSystemNode(IObject*) override { return systemNode; }
    int GetPrivateChannelID() override { return 0; }
    Interface_ID GetPrivateChannelReadID() override { return Interface_ID(0, 0); }
    Interface_ID GetPrivateChannelWriteID() override { return Interface_ID(0, 0); }

    PreciseTimeValue start = PreciseTimeValue(160);
    PreciseTimeValue end = PreciseTimeValue(320);
    INode* actionNode = nullptr;
    INode* systemNode = nullptr;
};

// A container of n particles, released at the end of the scope.
struct Particles {
    explicit Particles(int n) : c(CreateParticleContainer()) { c->SetCount(n); }
    ~Particles() { c->ReleaseIObject(); }
    Particles(const Particles&) = delete;
    Particles& operator=(const Particles&) = delete;
    operator IObject*() const { return c; }
    ParticleContainer* operator->() const { return c; }

    // Adds channel `number` of class `classWord`: one value makes it global,
    // otherwise one value per particle.
    template <class T>
    void Put(ULONG number, ULONG classWord, const std::vector<T>& values, INode* creator = nullptr) {
        auto* cc = static_cast<IChannelContainer*>(c->GetInterface(CHANNELCONTAINER_INTERFACE));
        auto* write = dynamic_cast<IParticleChannelValueW<T>*>(
            cc->EnsureInterface(ParticleWriteID(number), ParticleChannelClassID(classWord), true,
                                ParticleReadID(number), ParticleWriteID(number), true, creator, nullptr, nullptr));
        ASSERT_NE(write, nullptr);
        if (values.size() == 1) {
            write->SetValue(values[0]);
            return;
        }
        ASSERT_EQ(int(values.size()), c->Count());
        for (size_t i = 0; i < values.size(); ++i) write->SetValue(int(i), values[i]);
    }

    ParticleContainer* c;
};

// The values of an output channel: one entry when it is global.
template <class T>
std::vector<T> ValuesOf(IObject* channel, ULONG word) {
    auto* read = ChannelPart<IParticleChannelValueR<T>>(channel, ParticleReadID(word));
    EXPECT_NE(read, nullptr);
    if (!read) return {};
    if (read->IsGlobal()) return {read->GetValue()};
    std::span<const T> span = read->GetValues();
    return std::vector<T>(span.begin(), span.end());
}

inline std::vector<float> Floats(IObject* channel) { return ValuesOf<float>(channel, kFloatChannelWord); }
inline std::vector<int> Ints(IObject* channel) { return ValuesOf<int>(channel, kIntChannelWord); }
inline std::vector<Point3> Points(IObject* channel) { return ValuesOf<Point3>(channel, kPoint3ChannelWord); }
inline std::vector<PreciseTimeValue> Times(IObject* channel) {
    return ValuesOf<PreciseTimeValue>(channel, kPTVChannelWord);
}
inline std::vector<bool> Bools(IObject* channel) { return ValuesOf<bool>(channel, kBoolChannelWord); }

// Releases an output channel at the end of the scope.
struct Released {
    explicit Released(IObject* o) : object(o) {}
    ~Released() {
        if (object) object->ReleaseIObject();
    }
    Released(const Released&) = delete;
    Released& operator=(const Released&) = delete;
    IObject* get() const { return object; }
    IObject* object;
};

// A particle group of a test scene: a container of its own, tied to a system node.
class TestGroup : public GeomObject, public IParticleGroup {
public:
    TestGroup(INode* system, int n) : systemNode(system), particles(n) {}
    BaseInterface* GetInterface(Interface_ID id) override {
        if (id == PARTICLEGROUP_INTERFACE) return static_cast<IParticleGroup*>(this);
        return GeomObject::GetInterface(id);
    }
    using GeomObject::GetInterface;
    Class_ID ClassID() override { return Class_ID(0x7e57, 0x9); }
    INode* GetParticleSystem() override { return systemNode; }
    IObject* GetParticleContainer() override { return particles.c; }
    INode* GetActionList() override { return nullptr; }
    void SetBirths(const std::vector<int>& births) {
        std::vector<ParticleID> ids;
        for (int b : births) ids.push_back(ParticleID{b, b});
        particles.Put<ParticleID>(PARTICLECHANNEL_ID, kIDChannelClassWord, ids);
    }
    INode* systemNode;
    Particles particles;
};

// A Select Object stand-in: lists the given nodes.
class NodeLister : public TestSubOp {
public:
    NodeLister() : TestSubOp(0) { outputType = CVNRawDataType::Object; }
    bool GetNodeList(Tab<INode*>& list, TimeValue) override {
        list.ZeroCount();
        for (INode* node : nodes) list.Append(1, &node);
        return true;
    }
    // A Select Object listing the systems its own system depends on: the
    // host updates those itself, so no update message is sent.
    bool IsSystemListMode() override { return dependent; }
    std::vector<INode*> nodes;
    bool dependent = false;
};

