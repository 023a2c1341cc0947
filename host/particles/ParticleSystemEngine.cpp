// The engine's step loop: births, the three passes over each event's actions,
// tests moving particles between events, integration, and the saved state.
#include "host/particles/ParticleSystemEngine.h"

#include "host/base/Log.h"
#include "host/base/Strings.h"
#include "host/object/ClassDesc.h"
#include "host/object/ILoad.h"
#include "host/object/ISave.h"
#include "host/particles/PFActionState.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/Object.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

constexpr USHORT kEngineHeaderChunk = 0x0400;
constexpr USHORT kEngineEventChunk = 0x0410;
constexpr USHORT kEngineEventStateChunk = 0x0411;
constexpr USHORT kEngineEventContainerChunk = 0x0412;
constexpr USHORT kEngineEventIncomingChunk = 0x0413;
constexpr USHORT kEngineEventActionStatesChunk = 0x0414;
constexpr USHORT kEngineActionStateChunk = 0x0415;
constexpr USHORT kEngineActionStateHeaderChunk = 0x0416;
constexpr USHORT kEngineActionStateDataChunk = 0x0417;
// More actions than any event can hold: a damaged index.
constexpr int32_t kMaxActionIndex = 1 << 20;
constexpr int32_t kEngineVersion = 1;

template <class Interface>
Interface* Find(IObject* object, Interface_ID id) {
    return object ? static_cast<Interface*>(object->GetInterface(id)) : nullptr;
}

// Birth time of particle k of `birth`.
double BirthTime(const ParticleBirth& birth, int k, TimeValue ticksPerFrame) {
    if (birth.useRate) return birth.emitStart + k * (static_cast<double>(ticksPerFrame) / birth.ratePerFrame);
    double span = static_cast<double>(birth.emitStop) - birth.emitStart;
    if (span <= 0.0 || birth.amount <= 0) return birth.emitStart;
    return birth.emitStart + span * k / birth.amount;
}

// One past the largest birth index among the particles of `container` (0
// without any), in 64 bits: a stored index may be the largest int.
int64_t NextBirthIndex(IObject* container) {
    auto* ids = container ? Find<IParticleChannelIDR>(container, ParticleReadID(PARTICLECHANNEL_ID)) : nullptr;
    int64_t next = 0;
    if (ids)
        for (const ParticleID& id : ids->GetValues()) next = std::max<int64_t>(next, int64_t{id.born} + 1);
    return next;
}

}  // namespace

int BirthsDueBefore(const ParticleBirth& birth, double t, TimeValue ticksPerFrame) {
    if (!birth.enabled || t <= birth.emitStart) return 0;
    double start = birth.emitStart;
    double span = static_cast<double>(birth.emitStop) - start;
    if (birth.useRate) {
        // Born at emitStart + k / rate while that is before emitStop, like
        // an amount: K a frame over F frames is K x F particles. The count
        // is taken as (time x rate) / ticks per frame, exact for whole
        // rates, so no birth lands a step early or late by a rounding.
        const double rate = birth.ratePerFrame;
        if (!(rate > 0.0) || span <= 0.0) return 0;
        const double until = std::min(t, static_cast<double>(birth.emitStop));
        double due = std::ceil((until - start) * rate / ticksPerFrame);
        return static_cast<int>(std::clamp(due, 0.0, 2.0e9));
    }
    if (birth.amount <= 0) return 0;
    if (span <= 0.0) return birth.amount;
    double due = std::ceil((t - start) * birth.amount / span);
    return static_cast<int>(std::clamp(due, 0.0, static_cast<double>(birth.amount)));
}

std::string GeneratedCountProblem(int64_t generated, int particleLimit, int64_t nextBirthIndex) {
    const long long count = generated;
    if (count < 0) return FormatText("its count of particles generated (%lld) is negative", count);
    const long long left = INT32_MAX - count;
    if (left < particleLimit)
        return FormatText(
            "its count of particles generated (%lld) leaves %lld birth indexes, fewer than its "
            "particle limit (%d)",
            count, std::max(left, 0LL), particleLimit);
    if (count < nextBirthIndex)
        return FormatText(
            "its count of particles generated (%lld) is not above the birth index of a particle it "
            "holds (%lld)",
            count, static_cast<long long>(nextBirthIndex - 1));
    return {};
}

std::string RunningStateProblem(const RunningStateValues& v, const std::vector<RunningEventValues>& events) {
    const int numEvents = static_cast<int>(events.size());
    if (v.numEvents != numEvents)
        return FormatText("it is saved for %d events; the system has %d", v.numEvents, numEvents);
    if (v.ticksPerFrame < 1 || TIME_TICKSPERSEC % v.ticksPerFrame != 0)
        return FormatText("its frame length (%d ticks) is no whole part of a second (%d ticks)", v.ticksPerFrame,
                          TIME_TICKSPERSEC);
    if (v.integrationStep < 1 || v.integrationStep > kMaxIntegrationStep)
        return FormatText("its integration step (%d ticks) lies outside 1 to %d ticks", v.integrationStep,
                          kMaxIntegrationStep);
    // The step multiplies the work of every frame: steps that do not fall on
    // frames, or more of them a frame than a system takes, are no step the
    // program writes.
    if (v.ticksPerFrame % v.integrationStep != 0 || v.ticksPerFrame / v.integrationStep > kMaxStepsPerFrame)
        return FormatText("its integration step (%d ticks) is no step a frame of %d ticks takes (a whole part of the "
                          "frame, at most %d a frame)",
                          v.integrationStep, v.ticksPerFrame, kMaxStepsPerFrame);
    if (v.particleLimit < 0 || v.particleLimit > kMaxParticleLimit)
        return FormatText("its particle limit (%d) lies outside 0 to %d", v.particleLimit, kMaxParticleLimit);
    if (!std::isfinite(v.currentFraction) || std::fabs(v.currentFraction) > 0.5f)
        return FormatText("its current time (tick %d) has a fraction (%g) more than half a tick from it",
                          v.currentTick, static_cast<double>(v.currentFraction));
    if (PreciseTimeValue(v.currentTick, v.currentFraction) < PreciseTimeValue(v.startTime))
        return FormatText("its current time (tick %d) lies before its start time (tick %d)", v.currentTick,
                          v.startTime);
    // Birth gives an event at most what is due by the time reached; a larger
    // count would hold its births back until the due count caught up.
    const double now = PreciseTimeValue(v.currentTick, v.currentFraction).AsDoubleTicks();
    for (int e = 0; e < numEvents; ++e) {
        const RunningEventValues& event = events[static_cast<size_t>(e)];
        if (event.born < 0)
            return FormatText("event %d has a negative count of particles born (%d)", e + 1, event.born);
        const int due = BirthsDueBefore(event.birth, now, v.ticksPerFrame);
        if (event.born > due)
            return FormatText("event %d's count of particles born (%d) is more than its Birth gives by tick %d (%d)",
                              e + 1, event.born, v.currentTick, due);
    }
    int64_t nextBirthIndex = 0;
    for (const RunningEventValues& event : events) nextBirthIndex = std::max(nextBirthIndex, event.nextBirthIndex);
    return GeneratedCountProblem(v.generated, v.particleLimit, nextBirthIndex);
}

Interval AllowedStartTimes(Interval animRange) {
    if (animRange.Empty()) return Interval(0, 0);
    return Interval(std::min(animRange.Start(), 0), std::max(animRange.End(), 0));
}

// ---- events ----

ParticleEvent::ParticleEvent(INode* node)
    : node_(node), container_(CreateParticleContainer()), incoming_(CreateParticleContainer()) {}

ParticleEvent::~ParticleEvent() {
    container_->DeleteIObject();
    incoming_->DeleteIObject();
    DropRestoredStates();
}

void ParticleEvent::DropRestoredStates() {
    for (auto& [index, state] : restoredStates_) state->ReleaseIObject();
    restoredStates_.clear();
}

void ParticleEvent::AddOperator(IPFOperator* op, IPFAction* action, Object* object, INode* node) {
    actions_.push_back(Action{action, op, nullptr, object, node, nullptr});
}

void ParticleEvent::AddTest(IPFTest* test, ParticleEvent* next, IPFAction* action, Object* object, INode* node) {
    actions_.push_back(Action{action, nullptr, test, object, node, next});
}

// ---- engine ----

ParticleSystemEngine::ParticleSystemEngine() { currentTime_ = PreciseTimeValue(startTime_); }

ParticleSystemEngine::~ParticleSystemEngine() {
    for (auto& event : events_) ReleaseEvent(*event);
}

ParticleEvent* ParticleSystemEngine::AddEvent(INode* node) {
    events_.push_back(std::make_unique<ParticleEvent>(node));
    return events_.back().get();
}

ParticleEvent* ParticleSystemEngine::FindEvent(INode* node) const {
    if (!node) return nullptr;
    for (const auto& event : events_)
        if (event->node_ == node) return event.get();
    return nullptr;
}

void ParticleSystemEngine::RemoveActionsOf(INode* actionNode) {
    if (!actionNode) return;
    for (auto& event : events_) {
        auto& actions = event->actions_;
        for (size_t i = 0; i < actions.size();) {
            if (actions[i].node != actionNode) {
                ++i;
                continue;
            }
            if (event->initialised_ && actions[i].action) actions[i].action->Release(event->container_);
            actions.erase(actions.begin() + static_cast<long>(i));
        }
    }
}

void ParticleSystemEngine::SetStartTime(TimeValue start) {
    startTime_ = start;
    Reset();
}

void ParticleSystemEngine::SetRenderState(bool rendering) {
    if (rendering == rendering_) return;
    rendering_ = rendering;
    // The actions hear of it through their objects' render begin and end.
    TimeValue t = currentTime_.Tick();
    for (auto& event : events_)
        for (auto& action : event->actions_)
            if (action.object) rendering ? action.object->RenderBegin(t, 0) : action.object->RenderEnd(t);
}

bool ParticleSystemEngine::IsActionListSelected(INode* actionList) const {
    return actionList && std::find(selectedLists_.begin(), selectedLists_.end(), actionList) != selectedLists_.end();
}

void ParticleSystemEngine::SetActionListSelected(INode* actionList, bool selected) {
    if (!actionList) return;
    auto it = std::find(selectedLists_.begin(), selectedLists_.end(), actionList);
    if (selected && it == selectedLists_.end()) selectedLists_.push_back(actionList);
    if (!selected && it != selectedLists_.end()) selectedLists_.erase(it);
}

BaseInterface* ParticleSystemEngine::GetInterface(Interface_ID id) {
    if (id == PFSYSTEM_INTERFACE) return static_cast<IPFSystem*>(this);
    if (id == PFSYSTEMVALUES_INTERFACE) return static_cast<IPFSystemValues*>(this);
    if (id == PFINTEGRATOR_INTERFACE) return &integrator_;
    return nullptr;
}

int ParticleSystemEngine::NumParticles() const {
    long long total = 0;
    for (const auto& event : events_) total += event->container_->Count() + event->incoming_->Count();
    return static_cast<int>(std::min<long long>(total, 0x7FFFFFFF));
}

void ParticleSystemEngine::InitEvent(ParticleEvent& event) {
    Tab<Object*> objects;
    Tab<INode*> nodes;
    for (auto& action : event.actions_) {
        objects.Append(1, &action.object);
        nodes.Append(1, &action.node);
    }
    for (auto& action : event.actions_)
        if (action.action) action.action->Init(event.container_, systemObject_, systemNode_, objects, nodes);
    // A loaded event continues where the saved one stood: its actions get
    // their generators' positions back.
    for (auto& [index, state] : event.restoredStates_) {
        if (index < 0 || index >= event.NumActions()) continue;
        if (IPFAction* action = event.actions_[static_cast<size_t>(index)].action)
            action->SetCurrentState(state, event.container_);
    }
    event.DropRestoredStates();
    event.initialised_ = true;
}

void ParticleSystemEngine::ReleaseEvent(ParticleEvent& event) {
    if (!event.initialised_) return;
    for (auto& action : event.actions_)
        if (action.action) action.action->Release(event.container_);
    event.initialised_ = false;
}

void ParticleSystemEngine::Reset() {
    for (auto& event : events_) {
        ReleaseEvent(*event);
        event->container_->DeleteIObject();
        event->incoming_->DeleteIObject();
        event->container_ = CreateParticleContainer();
        event->incoming_ = CreateParticleContainer();
        event->bornSoFar_ = 0;
        event->DropRestoredStates();  // a fresh run starts from the seeds
    }
    generated_ = 0;
    indexesSpentTold_ = false;
    currentTime_ = PreciseTimeValue(startTime_);
}

ParticleEvent* ParticleSystemEngine::NextEventOf(const ParticleEvent::Action& action) const {
    if (action.next) return action.next;
    return action.test ? FindEvent(action.test->GetNextActionList(action.node)) : nullptr;
}

void ParticleSystemEngine::NoteBirthIndexes(ParticleContainer* container) {
    // Operators that spawn give new particles birth indexes from the
    // generated-so-far counter; the counter follows the largest one seen,
    // also when an action deleted as many particles as it spawned. An index
    // of the largest int leaves none: the counter stays there.
    generated_ = static_cast<int>(std::clamp<int64_t>(NextBirthIndex(container), generated_, INT32_MAX));
}

int ParticleSystemEngine::NumParticlesGenerated() const {
    return static_cast<int>(std::clamp<int64_t>(NextBirthIndex(running_), generated_, INT32_MAX));
}

bool ParticleSystemEngine::UpdateToTime(TimeValue t) {
    // Re-entry (a proxy system asking back while this one steps) and an
    // update to the current time answer at once.
    if (updating_) return true;
    if (currentTime_ == PreciseTimeValue(t)) return true;
    // However the start came (a setting, a load), the steps never begin
    // before what the scene allows: a start outside it would have the loop
    // below run from there, millions of steps for a damaged value.
    const Interval allowed = AllowedStartTimes(GetCOREInterface()->GetAnimRange());
    if (!allowed.InInterval(startTime_)) {
        const TimeValue from = std::clamp(startTime_, allowed.Start(), allowed.End());
        GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, "Particle System",
                              "The particle system \"%s\" starts at tick %d, outside ticks %d to %d (the "
                              "scene's time range, taking in time 0); it starts again at tick %d.",
                              systemNode_ ? systemNode_->GetName() : "", startTime_, allowed.Start(), allowed.End(),
                              from);
        startTime_ = from;
        Reset();
    } else if (currentTime_ < PreciseTimeValue(startTime_)) {
        Reset();
    }
    updating_ = true;
    updatingTo_ = t;
    const bool restored = cachePlayback_ && RestoreFromCache(t);
    if (!restored && PreciseTimeValue(t) < currentTime_) Reset();
    bool ok = true;
    const long long step = integrationStep_ < 1 ? 1 : integrationStep_;
    while (ok && currentTime_ < PreciseTimeValue(t)) {
        long long elapsed = static_cast<long long>(currentTime_.Tick()) - startTime_;
        long long boundary = startTime_ + (elapsed / step + 1) * step;
        if (PreciseTimeValue(static_cast<int>(std::min<long long>(boundary, 0x7FFFFFFF))) <= currentTime_)
            boundary += step;
        PreciseTimeValue end(static_cast<int>(std::min<long long>(boundary, t)));
        ok = RunStep(currentTime_, end);
        currentTime_ = end;
    }
    updating_ = false;
    return ok;
}

bool ParticleSystemEngine::RunStep(PreciseTimeValue start, PreciseTimeValue end) {
    bool ok = true;
    for (auto& event : events_) {
        PreciseTimeValue eventEnd = end;
        ok = RunEvent(*event, start, eventEnd) && ok;
    }
    return ok;
}

void ParticleSystemEngine::Birth(ParticleEvent& event, PreciseTimeValue start, PreciseTimeValue end) {
    (void)start;
    const ParticleBirth& birth = event.birth_;
    int due = BirthsDueBefore(birth, end.AsDoubleTicks(), ticksPerFrame_);
    int count = due - event.bornSoFar_;
    int room = particleLimit_ - NumParticles();
    count = std::min(count, std::max(room, 0));
    // Each newcomer takes the next birth index; when the 32-bit indexes are
    // spent the births stop rather than repeat one, and the log says so.
    const int indexesLeft = INT32_MAX - generated_;
    if (count > indexesLeft) {
        count = indexesLeft;
        if (!indexesSpentTold_) {
            indexesSpentTold_ = true;
            GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, "Particle System",
                                  "The particle system \"%s\" has given every birth index (%d particles generated); "
                                  "it gives no more births until it starts again.",
                                  systemNode_ ? systemNode_->GetName() : "", generated_);
        }
    }
    if (count <= 0) return;

    ParticleContainer* container = event.container_;
    auto ensure = [&](ULONG number, ULONG classWord) {
        bool initialise = false;
        return container->EnsureInterface(ParticleWriteID(number), ParticleChannelClassID(classWord), true,
                                          ParticleReadID(number), ParticleWriteID(number), true, nullptr, nullptr,
                                          &initialise);
    };
    // The channels every particle has; created before the amount grows so
    // that the values below are the only ones written for the newcomers.
    auto* newW = static_cast<IParticleChannelNewW*>(ensure(PARTICLECHANNEL_NEW, kNewChannelClassWord));
    auto* idW = static_cast<IParticleChannelIDW*>(ensure(PARTICLECHANNEL_ID, kIDChannelClassWord));
    auto* timeW = static_cast<IParticleChannelPTVW*>(ensure(PARTICLECHANNEL_TIME, kPTVChannelClassWord));
    auto* birthW = static_cast<IParticleChannelPTVW*>(ensure(PARTICLECHANNEL_BIRTHTIME, kPTVChannelClassWord));
    auto* positionW = static_cast<IParticleChannelPoint3W*>(ensure(PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord));
    if (!newW || !idW || !timeW || !birthW || !positionW) return;

    int first = container->Count();
    container->AppendNum(count);
    // Birth writes these five for every newcomer: it takes their report that
    // entries nobody set were added, which is meant for channels it leaves.
    for (auto [number, classWord] : {std::pair{PARTICLECHANNEL_NEW, kNewChannelClassWord},
                                     std::pair{PARTICLECHANNEL_ID, kIDChannelClassWord},
                                     std::pair{PARTICLECHANNEL_TIME, kPTVChannelClassWord},
                                     std::pair{PARTICLECHANNEL_BIRTHTIME, kPTVChannelClassWord},
                                     std::pair{PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord}})
        ensure(number, classWord);
    std::span<bool> isNew = newW->GetWritableValues();
    std::span<ParticleID> ids = idW->GetWritableValues();
    std::span<PreciseTimeValue> times = timeW->GetWritableValues();
    std::span<PreciseTimeValue> births = birthW->GetWritableValues();
    std::span<Point3> positions = positionW->GetWritableValues();
    // Particles are born where the system node is at their birth tick.
    TimeValue placedAt = 0;
    Point3 emitter(0.0f, 0.0f, 0.0f);
    bool placed = false;
    for (int k = 0; k < count; ++k) {
        size_t i = static_cast<size_t>(first + k);
        PreciseTimeValue born(BirthTime(birth, event.bornSoFar_ + k, ticksPerFrame_));
        if (systemNode_ && (!placed || born.Tick() != placedAt)) {
            placedAt = born.Tick();
            emitter = systemNode_->GetNodeTM(placedAt).GetTrans();
            placed = true;
        }
        isNew[i] = true;
        ids[i] = ParticleID{generated_, generated_};
        ++generated_;
        times[i] = born;
        births[i] = born;
        positions[i] = emitter;
    }
    event.bornSoFar_ += count;
}

bool ParticleSystemEngine::RunEvent(ParticleEvent& event, PreciseTimeValue start, PreciseTimeValue& end) {
    ParticleContainer*& container = event.container_;
    if (event.incoming_->Count() > 0) {
        // Newcomers are new in this event.
        bool initialise = false;
        auto* newW = static_cast<IParticleChannelNewW*>(event.incoming_->EnsureInterface(
            ParticleWriteID(PARTICLECHANNEL_NEW), ParticleChannelClassID(kNewChannelClassWord), true,
            ParticleReadID(PARTICLECHANNEL_NEW), ParticleWriteID(PARTICLECHANNEL_NEW), true, nullptr, nullptr,
            &initialise));
        if (newW) newW->SetAllNew();
        container->Append(event.incoming_);
        event.incoming_->DeleteIObject();
        event.incoming_ = CreateParticleContainer();
    }
    if (!event.initialised_) InitEvent(event);
    Birth(event, start, end);

    bool ok = true;
    running_ = container;
    auto afterAction = [&]() { NoteBirthIndexes(container); };

    for (auto& action : event.actions_) {
        if (!action.op || !action.op->HasPreProceed(container, end)) continue;
        PreciseTimeValue actionEnd = end;
        action.op->PreProceedBegin(container, start, end);
        ok = action.op->Proceed(container, start, actionEnd, systemObject_, systemNode_, action.node, &integrator_) &&
             ok;
        action.op->PreProceedEnd(container, end);
        afterAction();
    }

    for (auto& action : event.actions_) {
        PreciseTimeValue actionEnd = end;
        if (action.op) {
            ok = action.op->Proceed(container, start, actionEnd, systemObject_, systemNode_, action.node,
                                    &integrator_) &&
                 ok;
            afterAction();
            continue;
        }
        if (!action.test) continue;
        int n = container->Count();
        if (n == 0) continue;
        BitArray passed(n);
        Tab<float> testTimes;
        testTimes.SetCount(n);
        for (int i = 0; i < n; ++i) testTimes[i] = 0.0f;
        ok = action.test->Proceed(container, start, actionEnd, systemObject_, systemNode_, action.node, &integrator_,
                                  passed, testTimes) &&
             ok;
        afterAction();
        if (passed.GetSize() > container->Count()) passed.SetSize(container->Count(), 1);
        ParticleEvent* next = NextEventOf(action);
        if (!next || next == &event || passed.NumberSet() == 0) continue;
        IObject* leaving = container->Split(passed);
        if (!leaving) continue;
        if (next->incoming_->Count() == 0 && next->incoming_->NumChannels() == 0) {
            next->incoming_->DeleteIObject();
            next->incoming_ = static_cast<ParticleContainer*>(leaving);
        } else {
            next->incoming_->Append(leaving);
            leaving->DeleteIObject();
        }
    }

    integrator_.Proceed(container, end);

    for (auto& action : event.actions_) {
        if (!action.op || !action.op->HasPostProceed(container, end)) continue;
        PreciseTimeValue actionEnd = end;
        action.op->PostProceedBegin(container, end);
        ok = action.op->Proceed(container, start, actionEnd, systemObject_, systemNode_, action.node, &integrator_) &&
             ok;
        action.op->PostProceedEnd(container, end);
        afterAction();
    }

    if (auto* newW = Find<IParticleChannelNewW>(container, ParticleWriteID(PARTICLECHANNEL_NEW))) newW->SetAllOld();
    running_ = nullptr;
    return ok;
}

// ---- states for caches ----

bool ParticleSystemEngine::CaptureEventState(int index, PFEventState& state) const {
    if (index < 0 || index >= NumEvents()) return false;
    const ParticleEvent& event = *events_[static_cast<size_t>(index)];
    state.container = event.container_->Clone();
    state.waiting = event.incoming_->Clone();
    state.generated = NumParticlesGenerated();
    state.actionStates.SetCount(0);
    for (auto [a, object] : CurrentActionStates(event)) {
        // The state names its action by the action's node, so a restore
        // finds the action again whatever the order of the saved states.
        INode* node = event.actions_[static_cast<size_t>(a)].node;
        if (auto* actionState = Find<IPFActionState>(object, PFACTIONSTATE_INTERFACE))
            actionState->SetActionHandle(node ? node->GetHandle() : 0);
        state.actionStates.Append(1, &object);
    }
    return true;
}

namespace {

// The action a cached state belongs to: the action whose node has the
// state's handle; states without a handle go, in order, to the actions
// without a node. -1 when none is left.
int ActionOfState(const ParticleEvent& event, IObject* object, std::vector<bool>& taken) {
    auto* state = Find<IPFActionState>(object, PFACTIONSTATE_INTERFACE);
    if (!state) return -1;
    const ULONG handle = state->GetActionHandle();
    for (int a = 0; a < event.NumActions(); ++a) {
        if (taken[static_cast<size_t>(a)]) continue;
        INode* node = event.GetAction(a).node;
        if (handle != 0 ? node && node->GetHandle() == handle : !node) {
            taken[static_cast<size_t>(a)] = true;
            return a;
        }
    }
    return -1;
}

}  // namespace

bool ParticleSystemEngine::CachedStateAt(TimeValue t) const {
    if (events_.empty()) return false;
    std::vector<IPFStateCache*> caches;
    for (const auto& event : events_) {
        if (!event->groupNode_) return false;
        for (const auto& action : event->actions_) {
            auto* cache = action.object ? static_cast<IPFStateCache*>(action.object->GetInterface(PFSTATECACHE_INTERFACE))
                                        : nullptr;
            if (cache && std::find(caches.begin(), caches.end(), cache) == caches.end()) caches.push_back(cache);
        }
    }
    for (IPFStateCache* cache : caches) {
        bool all = true;
        for (const auto& event : events_) {
            TimeValue found = TIME_NegInfinity;
            if (!cache->LatestStateTime(event->groupNode_->GetHandle(), t, found) || found != t) {
                all = false;
                break;
            }
        }
        if (all) return true;
    }
    return false;
}

bool ParticleSystemEngine::RestoreFromCache(TimeValue t) {
    if (events_.empty()) return false;
    std::vector<ULONG> handles;
    for (const auto& event : events_) {
        if (!event->groupNode_) return false;  // an event no cache can name
        handles.push_back(event->groupNode_->GetHandle());
    }
    // The caches among the actions, each once, with the action they are.
    std::vector<IPFStateCache*> caches;
    std::vector<const ParticleEvent::Action*> cacheActions;
    for (const auto& event : events_)
        for (const auto& action : event->actions_) {
            auto* cache = action.object ? static_cast<IPFStateCache*>(action.object->GetInterface(PFSTATECACHE_INTERFACE))
                                        : nullptr;
            if (cache && std::find(caches.begin(), caches.end(), cache) == caches.end()) {
                caches.push_back(cache);
                cacheActions.push_back(&action);
            }
        }
    if (caches.empty()) return false;
    // While a cache records, no cache restores a state at or after where it
    // started: what another cache holds there may come from before an edit.
    TimeValue latest = t;
    for (IPFStateCache* cache : caches) {
        TimeValue from = 0;
        if (!cache->RecordingFrom(from)) continue;
        if (from == TIME_NegInfinity) return false;
        latest = std::min<TimeValue>(latest, from - 1);
    }

    // Per cache the latest time at or before t that it holds for every event:
    // each event's latest time bounds the others' until they agree.
    IPFStateCache* best = nullptr;
    TimeValue bestTime = TIME_NegInfinity;
    for (IPFStateCache* cache : caches) {
        TimeValue at = latest;
        bool held = true;
        for (int round = 0; held && round < 1000; ++round) {
            TimeValue earliest = at;
            for (ULONG handle : handles) {
                TimeValue found = TIME_NegInfinity;
                if (!cache->LatestStateTime(handle, at, found) || found > at) {
                    held = false;
                    break;
                }
                earliest = std::min(earliest, found);
            }
            if (!held || earliest == at) break;
            at = earliest;
        }
        if (held && (!best || at > bestTime)) {
            best = cache;
            bestTime = at;
        }
    }
    if (!best) return false;
    // Worth it only when it saves steps: ahead of where the system stands, or
    // instead of starting again from the start.
    const PreciseTimeValue at(bestTime);
    if (!(at > currentTime_ || PreciseTimeValue(t) < currentTime_)) return false;
    if (at < PreciseTimeValue(startTime_)) return false;

    std::vector<PFEventState> states(events_.size());
    for (size_t e = 0; e < events_.size(); ++e) {
        if (!best->GetState(handles[e], events_[e]->node_, bestTime, states[e])) return false;
        if (states[e].container && !dynamic_cast<ParticleContainer*>(states[e].container)) return false;
        if (states[e].waiting && !dynamic_cast<ParticleContainer*>(states[e].waiting)) return false;
    }
    // A state holding a count the system could not have reached (a damaged
    // frame) is not continued from: the system steps there instead, and the
    // log names the system, the cache and the frame, once per state.
    for (size_t e = 0; e < events_.size(); ++e) {
        const PFEventState& state = states[e];
        const std::string problem = GeneratedCountProblem(
            state.generated, particleLimit_, std::max(NextBirthIndex(state.container), NextBirthIndex(state.waiting)));
        if (problem.empty()) continue;
        const RefusedState refused{best, bestTime, state.generated};
        if (std::find(refusedStates_.begin(), refusedStates_.end(), refused) != refusedStates_.end()) return false;
        refusedStates_.push_back(refused);
        const ParticleEvent::Action& cacheAction =
            *cacheActions[static_cast<size_t>(std::find(caches.begin(), caches.end(), best) - caches.begin())];
        TSTR cacheClass;
        if (cacheAction.object) cacheAction.object->GetClassName(cacheClass);
        // The frame whose span (after the previous frame, up to its own
        // tick) holds the state's time.
        const long long tpf = std::max(ticksPerFrame_, 1), time = bestTime;
        const long long frame = time > 0 ? (time - 1) / tpf + 1 : time / tpf;
        // Under the cache's own title, as its other reports of frames it
        // cannot give.
        GetHostLog().LogEntry(
            SYSLOG_WARN, NO_DIALOG, cacheClass.data(),
            "The particle system \"%s\" does not continue from the state of \"%s\" cached by "
            "\"%s\" at tick %d: %s; frame %lld has no cached data, and the system steps there "
            "itself",
            systemNode_ ? systemNode_->GetName() : "", events_[e]->node_ ? events_[e]->node_->GetName() : "",
            cacheAction.node ? cacheAction.node->GetName() : cacheClass.data(), bestTime, problem.c_str(), frame);
        return false;
    }

    int generated = 0;
    for (size_t e = 0; e < events_.size(); ++e) {
        ParticleEvent& event = *events_[e];
        const PFEventState& state = states[e];
        ReleaseEvent(event);
        event.container_->DeleteIObject();
        event.incoming_->DeleteIObject();
        auto clone = [](IObject* cached) {
            auto* container = dynamic_cast<ParticleContainer*>(cached);
            return container ? static_cast<ParticleContainer*>(container->Clone()) : CreateParticleContainer();
        };
        event.container_ = clone(state.container);
        event.incoming_ = clone(state.waiting);
        // Births follow time: by T the Birth has emitted what was due.
        event.bornSoFar_ = BirthsDueBefore(event.birth_, at.AsDoubleTicks(), ticksPerFrame_);
        // The actions get their states right after their next Init, as after
        // a scene load.
        event.DropRestoredStates();
        std::vector<bool> taken(event.actions_.size(), false);
        for (int i = 0; i < state.actionStates.Count(); ++i) {
            IObject* object = state.actionStates[i];
            int a = ActionOfState(event, object, taken);
            if (a < 0) continue;
            object->AcquireIObject();
            event.restoredStates_.emplace_back(a, object);
        }
        generated = std::max(generated, state.generated);
    }
    generated_ = generated;
    currentTime_ = at;
    ++restoredFrames_;
    return true;
}

// ---- persistence ----

IOResult ParticleSystemEngine::Save(ISave* isave) const {
    isave->BeginChunk(kEngineHeaderChunk);
    int32_t header[8] = {kEngineVersion, integrationStep_,    ticksPerFrame_, startTime_,
                         particleLimit_, currentTime_.Tick(), generated_,     NumEvents()};
    float fraction = currentTime_.Fraction();
    bool ok = WriteRaw(isave, header) && WriteRaw(isave, fraction);
    isave->EndChunk();
    if (!ok) return IO_ERROR;
    for (const auto& event : events_) {
        isave->BeginChunk(kEngineEventChunk);
        isave->BeginChunk(kEngineEventStateChunk);
        int32_t born = event->bornSoFar_;
        ok = WriteRaw(isave, born);
        isave->EndChunk();
        IOResult result = ok ? IO_OK : IO_ERROR;
        if (result == IO_OK) {
            isave->BeginChunk(kEngineEventContainerChunk);
            result = event->container_->Save(isave);
            isave->EndChunk();
        }
        if (result == IO_OK) {
            isave->BeginChunk(kEngineEventIncomingChunk);
            result = event->incoming_->Save(isave);
            isave->EndChunk();
        }
        if (result == IO_OK) result = SaveActionStates(isave, *event);
        isave->EndChunk();
        if (result != IO_OK) return result;
    }
    return IO_OK;
}

std::vector<std::pair<int, IObject*>> ParticleSystemEngine::CurrentActionStates(const ParticleEvent& event) const {
    // An event that never ran has no per-container state; nor does one whose
    // states were loaded and not yet handed out, which go out again as read.
    std::vector<std::pair<int, IObject*>> states;
    if (event.initialised_) {
        for (int a = 0; a < event.NumActions(); ++a) {
            IPFAction* action = event.actions_[static_cast<size_t>(a)].action;
            IObject* state = action ? action->GetCurrentState(event.container_) : nullptr;
            if (state) states.emplace_back(a, state);
        }
    } else {
        for (auto [index, state] : event.restoredStates_) {
            state->AcquireIObject();
            states.emplace_back(index, state);
        }
    }
    return states;
}

IOResult ParticleSystemEngine::SaveActionStates(ISave* isave, const ParticleEvent& event) const {
    std::vector<std::pair<int, IObject*>> states = CurrentActionStates(event);
    bool ok = true;
    isave->BeginChunk(kEngineEventActionStatesChunk);
    for (auto [index, object] : states) {
        auto* state = static_cast<IPFActionState*>(object->GetInterface(PFACTIONSTATE_INTERFACE));
        if (!ok || !state) continue;  // a state that cannot save itself is left out
        Class_ID cid = state->GetClassID();
        int32_t header[3] = {index, static_cast<int32_t>(cid.PartA()), static_cast<int32_t>(cid.PartB())};
        isave->BeginChunk(kEngineActionStateChunk);
        isave->BeginChunk(kEngineActionStateHeaderChunk);
        ok = WriteRaw(isave, header);
        isave->EndChunk();
        isave->BeginChunk(kEngineActionStateDataChunk);
        ok = ok && state->Save(isave) == IO_OK;
        isave->EndChunk();
        isave->EndChunk();
    }
    isave->EndChunk();
    for (auto [index, state] : states) state->ReleaseIObject();
    return ok ? IO_OK : IO_ERROR;
}

// Reads the states of one event's actions into `states` (the caller releases
// them). Unknown state classes and damaged chunks answer IO_ERROR.
static IOResult LoadActionStates(ILoad* iload, std::vector<std::pair<int, IObject*>>& states) {
    IOResult result;
    while ((result = iload->OpenChunk()) == IO_OK) {
        IOResult chunkResult = IO_OK;
        if (iload->CurChunkID() == kEngineActionStateChunk) {
            int32_t header[3] = {};
            bool haveHeader = false;
            IObject* object = nullptr;
            IOResult sub = IO_END;
            while (chunkResult == IO_OK && (sub = iload->OpenChunk()) == IO_OK) {
                if (iload->CurChunkID() == kEngineActionStateHeaderChunk) {
                    haveHeader = iload->CurChunkLength() == sizeof header && ReadRaw(iload, header) &&
                                 header[0] >= 0 && header[0] < kMaxActionIndex;
                    if (!haveHeader) chunkResult = IO_ERROR;
                } else if (iload->CurChunkID() == kEngineActionStateDataChunk) {
                    Class_ID cid(static_cast<ULONG>(header[1]), static_cast<ULONG>(header[2]));
                    // Only the host's own state class is made from a file:
                    // another class under this super class need not be an
                    // IObject at all.
                    if (haveHeader && !object && cid == kPFSimpleActionStateClassID)
                        object = static_cast<IObject*>(GetPFSimpleActionStateDesc()->Create(FALSE));
                    auto* state =
                        object ? static_cast<IPFActionState*>(object->GetInterface(PFACTIONSTATE_INTERFACE)) : nullptr;
                    if (!state || state->Load(iload) != IO_OK) chunkResult = IO_ERROR;
                }
                iload->CloseChunk();
            }
            if (chunkResult == IO_OK && (sub != IO_END || !object)) chunkResult = IO_ERROR;
            if (object) {
                if (chunkResult == IO_OK)
                    states.emplace_back(header[0], object);
                else
                    object->ReleaseIObject();
            }
        }
        iload->CloseChunk();
        if (chunkResult != IO_OK) return chunkResult;
    }
    return result == IO_END ? IO_OK : IO_ERROR;
}

IOResult ParticleSystemEngine::Load(ILoad* iload) {
    struct LoadedEvent {
        int born = 0;
        ParticleContainer* container = nullptr;
        ParticleContainer* incoming = nullptr;
        std::vector<std::pair<int, IObject*>> states;
    };
    std::vector<LoadedEvent> loaded;
    auto discard = [&loaded]() {
        for (LoadedEvent& e : loaded) {
            if (e.container) e.container->DeleteIObject();
            if (e.incoming) e.incoming->DeleteIObject();
            for (auto& [index, state] : e.states) state->ReleaseIObject();
        }
    };
    int32_t header[8] = {};
    float fraction = 0.0f;
    bool haveHeader = false;
    IOResult result;
    while ((result = iload->OpenChunk()) == IO_OK) {
        IOResult chunkResult = IO_OK;
        USHORT id = iload->CurChunkID();
        if (id == kEngineHeaderChunk) {
            // A stream that cannot be read fails; values no system has drop
            // the state (checked once the whole stream is read).
            if (!ReadRaw(iload, header) || !ReadRaw(iload, fraction) || header[0] != kEngineVersion)
                chunkResult = IO_ERROR;
            else
                haveHeader = true;
        } else if (id == kEngineEventChunk) {
            LoadedEvent event;
            event.container = CreateParticleContainer();
            event.incoming = CreateParticleContainer();
            loaded.push_back(event);
            LoadedEvent& e = loaded.back();
            while (chunkResult == IO_OK && (chunkResult = iload->OpenChunk()) == IO_OK) {
                USHORT sub = iload->CurChunkID();
                if (sub == kEngineEventStateChunk) {
                    int32_t born = 0;
                    chunkResult = ReadRaw(iload, born) ? IO_OK : IO_ERROR;
                    e.born = born;
                } else if (sub == kEngineEventContainerChunk) {
                    chunkResult = e.container->Load(iload);
                } else if (sub == kEngineEventIncomingChunk) {
                    chunkResult = e.incoming->Load(iload);
                } else if (sub == kEngineEventActionStatesChunk) {
                    chunkResult = LoadActionStates(iload, e.states);
                }
                iload->CloseChunk();
            }
            if (chunkResult == IO_END) chunkResult = IO_OK;
        }
        iload->CloseChunk();
        if (chunkResult != IO_OK) {
            discard();
            return chunkResult;
        }
    }
    if (result != IO_END || !haveHeader || static_cast<int>(loaded.size()) != NumEvents()) {
        discard();
        return IO_ERROR;
    }
    const RunningStateValues values{header[1], header[2], header[3], header[4], header[5], header[6], header[7],
                                    fraction};
    std::vector<RunningEventValues> eventValues;
    for (size_t i = 0; i < loaded.size(); ++i)
        eventValues.push_back({loaded[i].born, events_[i]->birth_,
                               std::max(NextBirthIndex(loaded[i].container), NextBirthIndex(loaded[i].incoming))});
    const std::string problem = RunningStateProblem(values, eventValues);
    beforeLoad_.reset();
    droppedState_.clear();
    if (!problem.empty()) {
        discard();
        droppedState_ = problem;
        return IO_OK;
    }
    beforeLoad_ = CurrentSettings();
    for (auto& event : events_) ReleaseEvent(*event);
    for (size_t i = 0; i < events_.size(); ++i) {
        ParticleEvent& event = *events_[i];
        event.container_->DeleteIObject();
        event.incoming_->DeleteIObject();
        event.container_ = loaded[i].container;
        event.incoming_ = loaded[i].incoming;
        event.bornSoFar_ = loaded[i].born;
        event.DropRestoredStates();
        event.restoredStates_ = std::move(loaded[i].states);
    }
    integrationStep_ = header[1];
    ticksPerFrame_ = header[2];
    startTime_ = header[3];
    particleLimit_ = header[4];
    currentTime_ = PreciseTimeValue(header[5], fraction);
    generated_ = header[6];
    return IO_OK;
}

std::string ParticleSystemEngine::CheckLoadedState(Interval animRange, TimeValue sceneTicksPerFrame) {
    std::string why = std::exchange(droppedState_, std::string());
    const std::optional<Settings> before = std::exchange(beforeLoad_, std::nullopt);
    const Interval allowed = AllowedStartTimes(animRange);
    if (!before) return why;
    // The program saves a running state with the scene's frame length. A
    // state of another frame length is not run: the system takes the
    // scene's frame as it next steps and starts again, keeping its step. A
    // step no system takes at the scene's frame is dropped with the state
    // and told of: one the frame check passed at the stored frame (one
    // tick in a frame of one tick) would have stepped every tick of every
    // frame. A state that differs only in its frame length starts again
    // without a word, as it always did.
    if (ticksPerFrame_ != sceneTicksPerFrame &&
        (sceneTicksPerFrame % integrationStep_ != 0 ||
         integrationStep_ < std::min(before->integrationStep, sceneTicksPerFrame / kMaxStepsPerFrame))) {
        why = FormatText("its frame length (%d ticks) is not the scene's (%d ticks), and a frame of %d ticks takes "
                         "no step of %d ticks",
                         ticksPerFrame_, sceneTicksPerFrame, sceneTicksPerFrame, integrationStep_);
        integrationStep_ = before->integrationStep;
        ticksPerFrame_ = sceneTicksPerFrame;
        Reset();
    }
    if (allowed.InInterval(startTime_)) return why;
    if (why.empty())
        why = FormatText("its start time (tick %d) lies outside ticks %d to %d (the scene's time range, taking in "
                         "time 0)",
                         startTime_, allowed.Start(), allowed.End());
    integrationStep_ = before->integrationStep;
    ticksPerFrame_ = before->ticksPerFrame;
    startTime_ = before->startTime;
    particleLimit_ = before->particleLimit;
    Reset();
    return why;
}
