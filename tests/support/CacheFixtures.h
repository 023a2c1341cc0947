// Shared pieces of the cache tests and the cache benchmark (header-only):
//   - FillParticles: n particles in five channels (position, speed, time, id
//     and one float, 44 bytes a particle), values made from the index and a
//     salt so that two fills can be told apart;
//   - SameParticles: two containers compared channel by channel, byte for
//     byte, with the first difference described;
//   - TestStateCacheAction: an operator that answers the engine's state-cache
//     interface from states it keeps per event and time (captured through the
//     engine, as a cache's Update would), so playback can be tested without a
//     cache operator.
#pragma once

#include "host/particles/IObject.h"
#include "host/particles/PFActionState.h"
#include "host/particles/PFSimpleAction.h"
#include "host/particles/PFStateCache.h"
#include "host/particles/ParticleContainer.h"
#include "host/particles/ParticleSystemEngine.h"
#include "host/scene/INode.h"
#include "host/base/Interval.h"
#include "dataoperator/cache/CacheUpdate.h"
#include "dataoperator/cache/ICVNCache.h"
#include "tests/support/MemoryStreams.h"

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace CacheFixtures {

template <class W>
W* EnsureChannel(IObject* container, ULONG number, ULONG classWord) {
    auto* cc = static_cast<IChannelContainer*>(container->GetInterface(CHANNELCONTAINER_INTERFACE));
    bool initialise = false;
    return static_cast<W*>(cc->EnsureInterface(ParticleWriteID(number), ParticleChannelClassID(classWord), true,
                                               ParticleReadID(number), ParticleWriteID(number), true, nullptr,
                                               nullptr, &initialise));
}

// n particles in position, speed, time, id and mass (44 bytes each).
inline void FillParticles(IObject* container, int n, float salt = 0.0f) {
    auto* amount = static_cast<IParticleChannelAmountW*>(container->GetInterface(PARTICLECHANNELAMOUNTW_INTERFACE));
    auto* position = EnsureChannel<IParticleChannelPoint3W>(container, PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord);
    auto* speed = EnsureChannel<IParticleChannelPoint3W>(container, PARTICLECHANNEL_SPEED, kPoint3ChannelClassWord);
    auto* time = EnsureChannel<IParticleChannelPTVW>(container, PARTICLECHANNEL_TIME, kPTVChannelClassWord);
    auto* id = EnsureChannel<IParticleChannelIDW>(container, PARTICLECHANNEL_ID, kIDChannelClassWord);
    auto* mass = EnsureChannel<IParticleChannelFloatW>(container, PARTICLECHANNEL_MASS, kFloatChannelClassWord);
    amount->SetCount(n);
    std::span<Point3> p = position->GetWritableValues();
    std::span<Point3> v = speed->GetWritableValues();
    std::span<PreciseTimeValue> t = time->GetWritableValues();
    std::span<ParticleID> ids = id->GetWritableValues();
    std::span<float> m = mass->GetWritableValues();
    for (int i = 0; i < n; ++i) {
        const float f = static_cast<float>(i) + salt;
        const auto k = static_cast<size_t>(i);
        p[k] = Point3(f, 2 * f, 3 * f);
        v[k] = Point3(-f, 0.5f, salt);
        t[k] = PreciseTimeValue(i % 4800, 0.25f);
        ids[k] = ParticleID{i, i};
        m[k] = f * 0.125f;
    }
}

// A channel's saved bytes.
inline std::vector<unsigned char> ChannelBytes(IObject* channelObject) {
    auto* channel = static_cast<IParticleChannel*>(channelObject->GetInterface(PARTICLECHANNEL_INTERFACE));
    MemorySave save;
    save.BeginChunk(1);
    channel->Save(&save);
    save.EndChunk();
    return save.Bytes();
}

// "" when both containers hold the same channels (by read id, in order) with
// the same count and the same bytes; otherwise the first difference.
inline std::string SameParticles(IObject* a, IObject* b) {
    auto* ca = static_cast<IChannelContainer*>(a->GetInterface(CHANNELCONTAINER_INTERFACE));
    auto* cb = static_cast<IChannelContainer*>(b->GetInterface(CHANNELCONTAINER_INTERFACE));
    if (!ca || !cb) return "not a container";
    auto count = [](IObject* c) {
        return static_cast<IParticleChannelAmountR*>(c->GetInterface(PARTICLECHANNELAMOUNTR_INTERFACE))->Count();
    };
    if (count(a) != count(b)) return "counts " + std::to_string(count(a)) + " and " + std::to_string(count(b));
    if (ca->NumChannels() != cb->NumChannels())
        return "channel counts " + std::to_string(ca->NumChannels()) + " and " + std::to_string(cb->NumChannels());
    for (int i = 0; i < ca->NumChannels(); ++i) {
        auto* x = static_cast<IParticleChannel*>(ca->GetChannel(i)->GetInterface(PARTICLECHANNEL_INTERFACE));
        auto* y = static_cast<IParticleChannel*>(cb->GetChannel(i)->GetInterface(PARTICLECHANNEL_INTERFACE));
        if (x->GetReadID() != y->GetReadID() || x->GetClassID() != y->GetClassID())
            return "channel " + std::to_string(i) + " differs in kind";
        // Every channel saves its values; equal saves are equal bytes.
        std::vector<unsigned char> bx = ChannelBytes(ca->GetChannel(i)), by = ChannelBytes(cb->GetChannel(i));
        if (bx != by) return "channel " + std::to_string(i) + " differs in its values";
    }
    return "";
}

// Releases what a captured state holds.
inline void ReleaseState(PFEventState& state) {
    if (state.container) state.container->DeleteIObject();
    if (state.waiting) state.waiting->DeleteIObject();
    for (int i = 0; i < state.actionStates.Count(); ++i) state.actionStates[i]->DeleteIObject();
    state = PFEventState();
}

// An operator that does nothing in its step and keeps states per event (by
// the group node's handle) and time: filled by Record (captured through the
// engine) or by the recorder (as the recorder's sink, sampling every
// `sampleStep` ticks), answered to the engine's playback (IPFStateCache) and
// through the cache interface (ICVNCache). Place it in an event.
class TestStateCacheAction : public HelperObject,
                             public IPFAction,
                             public IPFOperator,
                             public IPFStateCache,
                             public RADudeda::ICVNCache,
                             public RADudeda::ICacheUpdateSink {
public:
    ~TestStateCacheAction() override {
        ClearStates();
        for (auto& [key, list] : records)
            for (IObject* c : list.second)
                if (c) c->DeleteIObject();
    }
    Class_ID ClassID() override { return Class_ID(0x7e57cac4, 0x7e57cac4); }
    BaseInterface* GetInterface(Interface_ID id) override {
        if (id == PFACTION_INTERFACE) return static_cast<IPFAction*>(this);
        if (id == PFOPERATOR_INTERFACE) return static_cast<IPFOperator*>(this);
        if (id == PFSTATECACHE_INTERFACE) return answers ? static_cast<IPFStateCache*>(this) : nullptr;
        if (id == RADudeda::CVNCACHE_INTERFACE) return static_cast<RADudeda::ICVNCache*>(this);
        return HelperObject::GetInterface(id);
    }
    using HelperObject::GetInterface;

    bool Init(IObject*, Object*, INode*, Tab<Object*>&, Tab<INode*>&) override { return true; }
    bool Release(IObject*) override { return true; }
    bool Proceed(IObject*, PreciseTimeValue, PreciseTimeValue&, Object*, INode*, INode*, IPFIntegrator*) override {
        return true;
    }

    // Captures every event of the engine at its current time (a whole tick);
    // replaces what was held at that time.
    void Record(const ParticleSystemEngine& engine) {
        const TimeValue t = engine.GetCurrentTime().Tick();
        for (int e = 0; e < engine.NumEvents(); ++e) {
            INode* group = engine.GetEvent(e)->GetGroupNode();
            PFEventState state;
            if (group && engine.CaptureEventState(e, state)) Put(group->GetHandle(), t, state);
        }
    }
    void Put(ULONG handle, TimeValue t, const PFEventState& state) {
        auto key = std::make_pair(handle, t);
        auto found = states.find(key);
        if (found != states.end()) ReleaseState(found->second);
        states[key] = state;
    }
    void ClearStates() {
        for (auto& [key, state] : states) ReleaseState(state);
        states.clear();
    }

    // ---- IPFStateCache ----
    bool LatestStateTime(ULONG groupHandle, TimeValue t, TimeValue& stateTime) override {
        ++asked;
        bool found = false;
        for (const auto& [key, state] : states)
            if (key.first == groupHandle && key.second <= t && (!recording || key.second < recordingFrom)) {
                stateTime = key.second;
                found = true;
            }
        return found;
    }
    bool GetState(ULONG groupHandle, INode*, TimeValue stateTime, PFEventState& state) override {
        auto found = states.find(std::make_pair(groupHandle, stateTime));
        if (found == states.end()) return false;
        state = found->second;
        return true;
    }

    // ---- ICVNCache ----
    bool HasCachedData(int eventID, TimeValue& t) override {
        if (states.count(std::make_pair(ULONG(eventID), t))) return true;
        t = TIME_NegInfinity;
        return false;
    }
    IObject* GetCachedContainer(int eventID, TimeValue t, Tab<IObject*>& actionStates, int& aux) override {
        auto found = states.find(std::make_pair(ULONG(eventID), t));
        if (found == states.end()) return nullptr;
        actionStates = found->second.actionStates;
        aux = found->second.generated;
        return found->second.container;
    }
    bool ValidateCacheTime(int, TimeValue, void* pointer) override { return pointer != nullptr; }
    bool ClearCachedInterval(int flag, Interval interval, int) override {
        if (flag) return false;
        bool any = false;
        for (auto it = states.begin(); it != states.end();) {
            if (interval.InInterval(it->first.second)) {
                ReleaseState(it->second);
                it = states.erase(it);
                any = true;
            } else {
                ++it;
            }
        }
        return any;
    }
    bool RemoveCacheRecord(int eventID, TimeValue t) override {
        auto found = records.find(std::make_pair(ULONG(eventID), t));
        if (found == records.end()) return false;
        for (IObject* c : found->second.second)
            if (c) c->DeleteIObject();
        records.erase(found);
        return true;
    }
    bool RecordCacheFrame(int eventID, TimeValue t, INode* node, IObject* container) override {
        auto& list = records[std::make_pair(ULONG(eventID), t)];
        auto* cc = container ? static_cast<IChannelContainer*>(container->GetInterface(CHANNELCONTAINER_INTERFACE))
                             : nullptr;
        list.second.push_back(cc ? cc->Clone() : nullptr);
        nodesOf[std::make_pair(ULONG(eventID), t)].push_back(node ? node->GetHandle() : 0);
        return true;
    }
    void ResetRecordCursor(int eventID, TimeValue t) override { records[std::make_pair(ULONG(eventID), t)].first = 0; }
    IObject* GetRecordedContainer(int eventID, TimeValue t, INode* node) override {
        auto key = std::make_pair(ULONG(eventID), t);
        auto& list = records[key];
        const auto& handles = nodesOf[key];
        for (size_t i = list.first; node && i < handles.size(); ++i)
            if (handles[i] == node->GetHandle()) {
                list.first = i + 1;
                return list.second[i];
            }
        return nullptr;
    }

    // ---- the recorder's sink ----
    bool SamplingGrid(int, RADudeda::CacheSamplingGrid& grid) override {
        grid.step = sampleStep;
        grid.base = 0;
        return true;
    }
    unsigned ExclusionMask() override { return exclusionMask; }
    RADudeda::CacheFrameTake AddStateFrame(int eventID, TimeValue t, IObject* container,
                                           const std::vector<IObject*>& frameStates, int generated) override {
        if (frameLimit >= 0 && framesTaken >= frameLimit) return RADudeda::kFrameRefused;
        ++framesTaken;
        PFEventState state;
        state.container = container;
        for (IObject* s : frameStates) state.actionStates.Append(1, &s);
        state.generated = generated;
        Put(ULONG(eventID), t, state);
        return RADudeda::kFrameTaken;
    }
    bool AddRecord(int eventID, TimeValue t, INode* eventNode, IObject* waiting) override {
        // The waiting particles go with the state (the engine's playback
        // takes them from there) and into the records.
        RecordCacheFrame(eventID, t, eventNode, waiting);
        auto found = states.find(std::make_pair(ULONG(eventID), t));
        auto* cc = waiting ? static_cast<IChannelContainer*>(waiting->GetInterface(CHANNELCONTAINER_INTERFACE)) : nullptr;
        if (found != states.end() && cc && !found->second.waiting) found->second.waiting = cc->Clone();
        return true;
    }
    void BeginRecording(TimeValue from) override {
        recording = true;
        recordingFrom = from;
    }
    bool EndRecording() override {
        recording = false;
        return true;
    }

    std::map<std::pair<ULONG, TimeValue>, PFEventState> states;
    std::map<std::pair<ULONG, TimeValue>, std::pair<size_t, std::vector<IObject*>>> records;
    std::map<std::pair<ULONG, TimeValue>, std::vector<ULONG>> nodesOf;
    bool answers = true;
    int asked = 0;
    TimeValue sampleStep = 160;
    unsigned exclusionMask = 0;
    int frameLimit = -1;  // state frames the sink takes before it refuses (-1: no limit)
    int framesTaken = 0;
    bool recording = false;
    TimeValue recordingFrom = 0;
};

}  // namespace CacheFixtures
