// The particle system engine: events (action lists) of operators and tests,
// each with its particle container, run step by step through time.
//
// An update to time t steps from the last evaluated time in integration
// steps of at least one tick (the last step may be shorter). A step runs
// every event in order: newcomers sent by tests join the container (marked
// new), the host's own Birth adds the particles due in the step, then the
// pre-proceed pass, the normal pass (operators, then tests sending passing
// particles to their next event), the integration of every particle to the
// step's end, the post-proceed pass, and every particle becomes old.
// An update to an earlier time starts again from the start time, so results
// never depend on the order of updates. Before stepping, an update asks the
// actions that hold recorded states (PFStateCache.h) for the latest time
// T <= t at which one of them holds every event, and restores the whole
// system at T when that saves work (T after the current time, or t before
// it); the run then continues from T exactly as if it had stepped there. An update to a time the system is
// already updating to, or is at, returns at once (two systems that update
// each other cannot recurse).
//
// The engine answers the system values (particles now, particles generated
// so far, the particle limit) and saves its whole running state (time,
// counters, births, containers) so that a loaded system continues exactly.
//
// A loaded running state is taken only when every stored value is one a
// system can have and its start is one the scene allows (the animation range,
// widened to take in time 0, where every new system starts); otherwise it is
// dropped and the system starts afresh. An update never steps from a start
// the scene does not allow, however the start came, so no stored value makes
// the step loop run longer than the scene's own range asks. The stored
// counts are held to what the system could have reached: an event's count
// born to what its Birth gives by the current time (a larger one would stop
// its births), the count generated to the birth indexes the particles hold
// and to one that leaves the system room to go on. A cached state is held to
// the same before the system continues from it; one refused is told once
// (naming the system, the cache and its frame) and the system steps instead.
// Birth indexes are 32-bit: when they are spent, births stop (and the log
// says so) rather than repeat an index.
#pragma once

#include "host/particles/PFActions.h"
#include "host/particles/ParticleContainer.h"
#include "host/particles/ParticleIntegrator.h"
#include "host/particles/PFStateCache.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ISave;
class ILoad;

// The largest integration step (one second) a system takes; the largest
// particle limit is kMaxParticleLimit (ParticleContainer.h).
constexpr TimeValue kMaxIntegrationStep = TIME_TICKSPERSEC;
// A saved running state's step falls on its frames, at most this many steps
// a frame (a step of one tick would multiply every frame's work by 160).
constexpr int kMaxStepsPerFrame = 8;

// The host's own Birth of an event: `amount` particles emitted evenly over
// [emitStart, emitStop) (all at emitStart when the two are equal), or, with
// a per-frame rate, ratePerFrame particles per frame over [emitStart,
// emitStop) (none when the two are equal). Particles are
// born at the system node's position at their birth tick (the origin without
// a node).
struct ParticleBirth {
    bool enabled = false;
    int amount = 0;
    TimeValue emitStart = 0;
    TimeValue emitStop = 0;
    bool useRate = false;
    float ratePerFrame = 0.0f;
};

// The values of a running state's header chunk besides its version
// (docs/formats.md, "Particle system running state").
struct RunningStateValues {
    int32_t integrationStep = 0;
    int32_t ticksPerFrame = 0;
    int32_t startTime = 0;
    int32_t particleLimit = 0;
    int32_t currentTick = 0;
    int32_t generated = 0;
    int32_t numEvents = 0;
    float currentFraction = 0.0f;
};

// What a running state holds of one event besides its particles' values:
// the count its Birth gave, the system's Birth settings of the event, and one
// past the largest birth index among the particles stored with it (in its
// container and waiting to join; 0 without any).
struct RunningEventValues {
    int32_t born = 0;
    ParticleBirth birth;
    int64_t nextBirthIndex = 0;
};

// The first of `values` that no system with these `events` can have, named
// with its value ("" when all fit): the number of events, a frame length that
// is no whole part of a second, a step outside 1 tick to a second, a limit
// outside 0 to kMaxParticleLimit, a count generated that GeneratedCountProblem
// refuses, a current time whose fraction lies more than half a tick from its
// tick or that lies before the start, a count born that is negative or more
// than the event's Birth gives by the current time.
std::string RunningStateProblem(const RunningStateValues& values, const std::vector<RunningEventValues>& events);
// Why `generated` cannot be the count of particles generated of a system with
// this particle limit whose stored particles reach birth index
// `nextBirthIndex` - 1 ("" when it can). Every new particle takes the next
// birth index from the count, so the count is never below one past an index
// a particle holds; and a count that leaves fewer indexes than the limit
// (the particles a system may add at once) is one the system could not go on
// from without running out of 32-bit indexes: births would stop, or indexes
// repeat.
std::string GeneratedCountProblem(int64_t generated, int particleLimit, int64_t nextBirthIndex);
// Births of `birth` due strictly before time t (ticks, with fraction): what
// the host's Birth has given by then.
int BirthsDueBefore(const ParticleBirth& birth, double t, TimeValue ticksPerFrame);
// The start times a scene with this animation range allows a system: the
// range widened to take in time 0 (time 0 alone for an empty range).
Interval AllowedStartTimes(Interval animRange);

class ParticleEvent {
public:
    struct Action {
        IPFAction* action = nullptr;
        IPFOperator* op = nullptr;
        IPFTest* test = nullptr;
        Object* object = nullptr;
        INode* node = nullptr;
        // Where a test's passing particles go; when null the test's own
        // GetNextActionList is asked, and the node is looked up among the
        // system's events.
        ParticleEvent* next = nullptr;
    };

    explicit ParticleEvent(INode* node = nullptr);
    ~ParticleEvent();
    ParticleEvent(const ParticleEvent&) = delete;
    ParticleEvent& operator=(const ParticleEvent&) = delete;

    INode* GetNode() const { return node_; }
    // The event's particle-group node: caches name the event by its handle.
    INode* GetGroupNode() const { return groupNode_; }
    void SetGroupNode(INode* node) { groupNode_ = node; }
    // The event's action list node (a loaded system learns it after load).
    void SetNode(INode* node) { node_ = node; }
    ParticleContainer* GetContainer() const { return container_; }
    int NumActions() const { return static_cast<int>(actions_.size()); }
    const Action& GetAction(int index) const { return actions_[static_cast<size_t>(index)]; }

    void AddOperator(IPFOperator* op, IPFAction* action = nullptr, Object* object = nullptr, INode* node = nullptr);
    void AddTest(IPFTest* test, ParticleEvent* next, IPFAction* action = nullptr, Object* object = nullptr,
                 INode* node = nullptr);
    void SetBirth(const ParticleBirth& birth) { birth_ = birth; }
    const ParticleBirth& GetBirth() const { return birth_; }

private:
    friend class ParticleSystemEngine;
    INode* node_ = nullptr;
    INode* groupNode_ = nullptr;
    std::vector<Action> actions_;
    ParticleContainer* container_ = nullptr;
    // Particles sent by tests of other events, waiting to join.
    ParticleContainer* incoming_ = nullptr;
    bool initialised_ = false;
    ParticleBirth birth_;
    int bornSoFar_ = 0;
    // Action states read with a saved system (action index, state), handed
    // to the actions when the event is next initialised, then released.
    std::vector<std::pair<int, IObject*>> restoredStates_;
    void DropRestoredStates();
};

class ParticleSystemEngine : public IPFSystem, public IPFSystemValues {
public:
    ParticleSystemEngine();
    ~ParticleSystemEngine() override;
    ParticleSystemEngine(const ParticleSystemEngine&) = delete;
    ParticleSystemEngine& operator=(const ParticleSystemEngine&) = delete;

    // ---- building ----
    ParticleEvent* AddEvent(INode* node = nullptr);
    int NumEvents() const { return static_cast<int>(events_.size()); }
    ParticleEvent* GetEvent(int index) const { return events_[static_cast<size_t>(index)].get(); }
    ParticleEvent* FindEvent(INode* node) const;
    // Drops the actions placed on `actionNode` from every event, releasing
    // their containers first (the node is going away).
    void RemoveActionsOf(INode* actionNode);
    // What the actions receive as the system object and node.
    void SetSystemObject(Object* system, INode* systemNode) {
        systemObject_ = system;
        systemNode_ = systemNode;
    }

    // ---- settings ----
    // The integration step in ticks, held in 1 tick to kMaxIntegrationStep.
    void SetIntegrationStep(TimeValue ticks) { integrationStep_ = std::clamp(ticks, 1, kMaxIntegrationStep); }
    TimeValue GetIntegrationStep() const override { return integrationStep_; }
    void SetTicksPerFrame(TimeValue ticks) { ticksPerFrame_ = ticks < 1 ? 1 : ticks; }
    TimeValue GetTicksPerFrame() const { return ticksPerFrame_; }
    void SetStartTime(TimeValue start);
    TimeValue GetStartTime() const { return startTime_; }
    // Held in 0 to kMaxParticleLimit.
    void SetParticleLimit(int limit) { particleLimit_ = std::clamp(limit, 0, kMaxParticleLimit); }
    int GetParticleLimit() const override { return particleLimit_; }
    bool IsRenderState() const override { return rendering_; }
    void SetRenderState(bool rendering) override;
    // The events selected at the system's event sub-object level.
    bool IsActionListSelected(INode* actionList) const override;
    void SetActionListSelected(INode* actionList, bool selected);

    // ---- running ----
    // Brings every event to time t (see the file comment). False when an
    // action failed; the system is then at the end of the last whole step.
    bool UpdateToTime(TimeValue t);
    // The time the system was last brought to.
    PreciseTimeValue GetCurrentTime() const { return currentTime_; }
    bool IsUpdating() const { return updating_; }
    // Lets every container go (actions' Release) and returns to the start.
    void Reset();
    // How many times an update restored the system from a cache.
    int NumRestoredFrames() const { return restoredFrames_; }
    // Whether one of the system's caches holds the state of every event at
    // exactly t (a frame a playback shows from the cache, whether it
    // restores there or already stands there).
    bool CachedStateAt(TimeValue t) const;
    // Whether updates may restore from caches (on by default).
    void SetCachePlayback(bool on) { cachePlayback_ = on; }

    // ---- states for caches ----
    // The state of event `index` now, all of it new objects the caller owns:
    // a clone of the container (values shared until either side writes), the
    // actions' states (GetCurrentState, each carrying its action node's
    // handle), a clone of the particles waiting to join, the particles
    // generated so far. False for an index outside the events.
    bool CaptureEventState(int index, PFEventState& state) const;

    // ---- system values ----
    int NumParticles() const override;
    // The next birth index: one past the largest given so far. Noted after
    // every action; while an event runs it also counts the indexes in that
    // event's container, so spawns made earlier within the same action count.
    int NumParticlesGenerated() const override;

    // The engine's interfaces by id (system, system values, integrator).
    BaseInterface* GetInterface(Interface_ID id);
    IPFIntegrator* GetIntegrator() { return &integrator_; }

    // ---- persistence ----
    // The running state: settings, time, counters, per event its birth count,
    // its container and the states of its actions (their random generators'
    // positions, IPFAction::GetCurrentState). The actions themselves belong
    // to the scene; a loaded event gives each action its state back right
    // after the action's Init, so random actions continue their sequences.
    IOResult Save(ISave* isave) const;
    // Reads what Save wrote into a system built with the same events. A
    // corrupt stream answers IO_ERROR and leaves the system as it was. A
    // sound stream holding a value no system has (RunningStateProblem, with
    // the events' Birth settings as they stand) answers IO_OK without taking
    // the state: the system stays as it was and CheckLoadedState tells why.
    IOResult Load(ILoad* iload);
    // After a load, with the scene's animation range in place: why the
    // loaded running state was dropped, "" when it was kept (or none was
    // loaded). A state taken by Load whose start the scene does not allow
    // (AllowedStartTimes) is dropped here: the system takes back the
    // settings it had before the load and starts again from its start. One
    // whose frame length is not the scene's (`sceneTicksPerFrame`) and whose
    // step that frame does not take is dropped and takes back its step.
    std::string CheckLoadedState(Interval animRange, TimeValue sceneTicksPerFrame);

private:
    using IPFSystem::GetID;
    bool RunStep(PreciseTimeValue start, PreciseTimeValue end);
    bool RunEvent(ParticleEvent& event, PreciseTimeValue start, PreciseTimeValue& end);
    void Birth(ParticleEvent& event, PreciseTimeValue start, PreciseTimeValue end);
    void InitEvent(ParticleEvent& event);
    void ReleaseEvent(ParticleEvent& event);
    ParticleEvent* NextEventOf(const ParticleEvent::Action& action) const;
    void NoteBirthIndexes(ParticleContainer* container);
    IOResult SaveActionStates(ISave* isave, const ParticleEvent& event) const;
    // The action states to write or capture for an event: its actions' current
    // states, or those loaded and not yet handed out (acquired for the caller).
    std::vector<std::pair<int, IObject*>> CurrentActionStates(const ParticleEvent& event) const;
    // Restores the system from the best cache state at or before t (see the
    // file comment); false when none applies or its states hold a count the
    // system could not have reached (told once per state).
    bool RestoreFromCache(TimeValue t);

    // The settings the running state holds besides time and counters.
    struct Settings {
        TimeValue integrationStep, ticksPerFrame, startTime;
        int particleLimit;
    };
    Settings CurrentSettings() const { return {integrationStep_, ticksPerFrame_, startTime_, particleLimit_}; }

    std::vector<std::unique_ptr<ParticleEvent>> events_;
    std::vector<INode*> selectedLists_;
    ParticleIntegrator integrator_;
    Object* systemObject_ = nullptr;
    INode* systemNode_ = nullptr;
    TimeValue integrationStep_ = 160;
    TimeValue ticksPerFrame_ = 160;
    TimeValue startTime_ = 0;
    int particleLimit_ = 10000000;
    bool rendering_ = false;

    PreciseTimeValue currentTime_;
    bool updating_ = false;
    TimeValue updatingTo_ = 0;
    int generated_ = 0;
    ParticleContainer* running_ = nullptr;  // the container of the event being run
    int restoredFrames_ = 0;
    bool cachePlayback_ = true;
    // From a Load until CheckLoadedState: why the state was dropped, or the
    // settings the system had before it took the state.
    std::string droppedState_;
    std::optional<Settings> beforeLoad_;
    // Whether the log was told that births stopped for want of birth indexes
    // (once until the system starts again).
    bool indexesSpentTold_ = false;
    // The cached states refused (cache, time, count generated), so that each
    // is told once and not tried again; a state recorded again there holds
    // another count.
    struct RefusedState {
        const IPFStateCache* cache;
        TimeValue time;
        int generated;
        bool operator==(const RefusedState&) const = default;
    };
    std::vector<RefusedState> refusedStates_;
};
