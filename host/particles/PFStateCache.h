// Playing a particle system back from a cache: the interface an action of an
// event answers when it holds recorded states of the system's events.
//
// A state is what the engine needs to continue an event exactly as if it had
// run to that time: the event's container, the states of its actions (their
// random generators' positions), the particles generated so far in the whole
// system, and the particles waiting to join the event at its next step.
// Events are named by the handle of their particle-group node.
//
// When the system is asked for time t, the engine asks every action that
// answers this interface for the latest time T <= t (before the start of
// any of them that is recording) at which it holds a state of every event, and restores the whole system at T when that saves
// work (T after the current time, or t before it); it then steps on to t.
// What a cache hands out stays the cache's: the engine clones containers and
// takes its own use of the action states.
#pragma once

#include "host/base/Tab.h"
#include "host/base/Time.h"
#include "host/object/BaseInterface.h"
#include "host/particles/ParticleIds.h"

class IObject;
class INode;

// This host's id.
constexpr Interface_ID PFSTATECACHE_INTERFACE(0x74f93d0c, kParticleReadWord);

struct PFEventState {
    IObject* container = nullptr;  // the event's particles
    Tab<IObject*> actionStates;    // answering the action-state interface
    int generated = 0;             // particles generated so far in the system
    IObject* waiting = nullptr;    // particles waiting to join; may be null
};

class IPFStateCache : public BaseInterface {
public:
    Interface_ID GetID() override { return PFSTATECACHE_INTERFACE; }
    // The latest time at or before t at which a state of the event is held.
    virtual bool LatestStateTime(ULONG groupHandle, TimeValue t, TimeValue& stateTime) = 0;
    // The state of the event at exactly stateTime; eventNode is the event's
    // action list node (caches keep the waiting particles under it).
    virtual bool GetState(ULONG groupHandle, INode* eventNode, TimeValue stateTime, PFEventState& state) = 0;
    // Whether the cache is recording the system now, and from which time
    // (false when it is not). While one cache of a system records, the
    // engine restores from none of its caches at or after that time: a state
    // another cache kept before an edit would otherwise be recorded again.
    virtual bool RecordingFrom(TimeValue& from) {
        (void)from;
        return false;
    }
};
