// The recorder the cache operators' Update commands run.
//
// A cache operator caches every event of the particle systems it is placed
// in. Update finds those systems (the systems one of whose events holds the
// operator's object), steps each to every time of the range that the
// operator samples, and at each such time hands the operator's sink, per
// event, a state frame (a clone of the event's container without the
// excluded channels, the actions' states, the particles generated so far as
// the frame's integer) and a record of the particles waiting to join the
// event, under the event's node. A system starts from the latest state the
// cache holds before the range, else from its start: while it records, the
// operator answers the engine's playback only before the range, so a cache
// Update after a change recomputes the range instead of replaying it.
//
// Progress shows in the host's progress window ("Cache Update Progress");
// Cancel, or a sink that refuses more data (a memory limit), stops the
// update. Whatever was recorded stays.
#pragma once

#include "host/base/Time.h"

#include <functional>
#include <string>
#include <vector>

class IObject;
class INode;
class Object;

namespace RADudeda {

// Bits of the exclusion mask (the Exclude_* parameters).
enum CacheExclusion : unsigned {
    kExcludeShape = 1,
    kExcludeScale = 2,
    kExcludeMapping = 4,
    kExcludeScriptData = 8,
    kExcludeMaterialID = 16,
    kExcludeRotation = 32,
};

// The standard channel numbers an exclusion mask leaves out of a cache.
std::vector<unsigned long> ExcludedChannelNumbers(unsigned mask);
// Removes those channels from a container.
void RemoveExcludedChannels(IObject* container, unsigned mask);

class ICacheUpdateSink {
public:
    virtual ~ICacheUpdateSink() = default;
    // Whether the operator records the event at t (its sampling rule).
    virtual bool IsSampledTime(int eventID, TimeValue t) = 0;
    virtual unsigned ExclusionMask() = 0;
    // Takes the frame (its container and states) and answers true, or
    // refuses it (the caller then deletes them) and the update stops.
    virtual bool AddStateFrame(int eventID, TimeValue t, IObject* container, const std::vector<IObject*>& states,
                               int generated) = 0;
    // Records a copy of the waiting particles under the event's node.
    virtual bool AddRecord(int eventID, TimeValue t, INode* eventNode, IObject* waiting) = 0;
    // Recording starts (playback only before `from`) and ends.
    virtual void BeginRecording(TimeValue from) = 0;
    virtual void EndRecording() = 0;
    // Why the sink refused data.
    virtual const char* RefusalText() { return "Run out of memory"; }
};

struct CacheUpdateOptions {
    TimeValue from = 0;
    TimeValue to = 0;
    // Show the progress window (a command-line run prints lines instead).
    bool progressWindow = true;
    // Called with each progress line when not null.
    std::function<void(const std::string&)> progressLine;
};

struct CacheUpdateResult {
    int systems = 0;          // systems holding the operator
    int framesRecorded = 0;   // sampled times recorded (per system, summed)
    bool cancelled = false;
    bool refused = false;
    std::string stopReason;   // empty when the update ran to its end
};

// Runs Update for the operator object (the object on its nodes).
CacheUpdateResult RunCacheUpdate(Object* cacheOperator, ICacheUpdateSink& sink, const CacheUpdateOptions& options);

// The particle systems whose events hold the object, each once.
std::vector<INode*> SystemsHoldingAction(Object* action);

}  // namespace RADudeda
