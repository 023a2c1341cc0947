// The cache recorder: systems holding the operator, the sampling grids and
// the sampled times of the range, the state frames and records handed to the
// operator, the times passed without a frame dropped, progress and stopping.
#include "dataoperator/cache/CacheUpdate.h"

#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/base/Log.h"
#include "host/base/Tab.h"
#include "host/object/ObjectStreamSave.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/params/ParamWire.h"
#include "host/particles/PFStateCache.h"
#include "host/particles/ParticleContainer.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneFile.h"
#include "host/ui/Modal.h"
#include "host/ui/Progress.h"
#include "host/ui/WinDefs.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <set>

namespace RADudeda {

namespace {

constexpr const char* kProgressTitle = "Cache Update Progress";
constexpr const char* kProgressText = "Cache update";
constexpr const char* kCancelQuestion = "Cancel cache update?";

PFSystemObject* SystemObjectOf(INode* node) {
    return node ? dynamic_cast<PFSystemObject*>(GetPFObject(node->GetObjectRef())) : nullptr;
}

bool HoldsAction(ParticleSystemEngine& engine, Object* action) {
    for (int e = 0; e < engine.NumEvents(); ++e) {
        ParticleEvent* event = engine.GetEvent(e);
        for (int a = 0; a < event->NumActions(); ++a)
            if (event->GetAction(a).object == action) return true;
    }
    return false;
}

void ReleaseObjects(PFEventState& state) {
    if (state.container) state.container->DeleteIObject();
    if (state.waiting) state.waiting->DeleteIObject();
    for (int i = 0; i < state.actionStates.Count(); ++i)
        if (state.actionStates[i]) state.actionStates[i]->DeleteIObject();
    state = PFEventState();
}


bool g_outcomeOnScreen = false;

}  // namespace

CacheOutcomeOnScreen::CacheOutcomeOnScreen() : was_(g_outcomeOnScreen) { g_outcomeOnScreen = true; }
CacheOutcomeOnScreen::~CacheOutcomeOnScreen() { g_outcomeOnScreen = was_; }
bool CacheOutcomeOnScreen::Active() { return g_outcomeOnScreen; }

bool CacheSamplingGrid::Contains(std::int64_t t) const {
    const std::int64_t offset = t - base;
    return offset % std::max<std::int64_t>(step, 1) == 0;
}

std::int64_t CacheSamplingGrid::FirstAtOrAfter(std::int64_t t) const {
    const std::int64_t s = std::max<std::int64_t>(step, 1);
    const std::int64_t offset = t - base;
    std::int64_t k = offset / s;  // toward zero
    if (k * s < offset) ++k;
    return base + k * s;
}

std::int64_t CacheSamplingGrid::CountIn(std::int64_t from, std::int64_t to) const {
    const std::int64_t first = FirstAtOrAfter(from);
    if (first > to) return 0;
    return (to - first) / std::max<std::int64_t>(step, 1) + 1;
}

CacheSamplingGrid SamplingGridOf(int samplingType, std::int64_t everyNthFrame, std::int64_t ticksPerFrame,
                                 std::int64_t integrationStep, std::int64_t startTime) {
    CacheSamplingGrid grid;
    switch (samplingType) {
        case kSamplingEveryFrame: grid.step = ticksPerFrame; break;
        case kSamplingIntegrationStep: grid.step = integrationStep; break;
        case kSamplingNthFrame:
            grid.step = everyNthFrame * ticksPerFrame;
            grid.base = startTime;
            break;
        default: grid.step = 1; break;
    }
    grid.step = std::max<std::int64_t>(grid.step, 1);
    return grid;
}

namespace {

// Brings the engine to t. A long stretch goes in pieces that end on the
// engine's integration steps (so the steps run exactly as in one call),
// growing while they are quick, and `goOn` is asked between them about
// every tenth of a second; false from it stops the stepping (false). A frame
// that falls between two steps is a stop of its own, as in a run played
// frame by frame: the states on the way are then those of such a run.
template <class GoOn>
bool StepEngineTo(ParticleSystemEngine& engine, TimeValue t, std::int64_t ticksPerFrame, const GoOn& goOn) {
    using Clock = std::chrono::steady_clock;
    const std::int64_t step = std::max<std::int64_t>(engine.GetIntegrationStep(), 1);
    const std::int64_t tpf = std::max<std::int64_t>(ticksPerFrame, 1);
    const std::int64_t start = engine.GetStartTime();
    const std::int64_t target = t;
    // The first multiple of `every` from `origin` at or after `at`.
    auto firstFrom = [](std::int64_t at, std::int64_t origin, std::int64_t every) {
        const std::int64_t offset = at - origin;
        std::int64_t k = offset / every;
        if (k * every < offset) ++k;
        return origin + k * every;
    };
    // Frames fall on steps when a frame is whole steps and the start is on a frame.
    const bool framesOnSteps = tpf % step == 0 && ((start % step) + step) % step == 0;
    std::int64_t piece = std::max<std::int64_t>(step, tpf);
    // Going back, the engine restarts (or restores from a cache) first.
    std::int64_t current = engine.GetCurrentTime() > PreciseTimeValue(t)
                               ? std::numeric_limits<std::int64_t>::min()
                               : static_cast<std::int64_t>(engine.GetCurrentTime().Tick());
    auto lastAsked = Clock::now();
    for (;;) {
        const std::int64_t from = current == std::numeric_limits<std::int64_t>::min() ? start : current;
        std::int64_t end = std::min(target, firstFrom(from + piece, start, step));
        if (!framesOnSteps) end = std::min(end, firstFrom(from + 1, 0, tpf));
        const auto began = Clock::now();
        engine.UpdateToTime(static_cast<TimeValue>(end));
        if (end >= target) return true;
        const auto now = Clock::now();
        if (now - began < std::chrono::milliseconds(20) && piece < (std::int64_t(1) << 40)) piece *= 2;
        if (now - lastAsked >= std::chrono::milliseconds(100)) {
            if (!goOn()) return false;
            lastAsked = Clock::now();
        }
        current = std::max<std::int64_t>(end, engine.GetCurrentTime().Tick());
    }
}

// The frame that holds t (frames end on their last tick): one more than the
// frame before it, by floor division.
std::int64_t FrameHolding(std::int64_t t, std::int64_t tpf) {
    const std::int64_t before = t - 1;
    return (before >= 0 ? before / tpf : -((-before + tpf - 1) / tpf)) + 1;
}

// What an update that stopped at the memory limit did not reach of one
// event: from `countFrom` on the cache holds an earlier update's frames;
// from `clearFrom` on (the time it stopped at, for an event whose frame went
// in there before another event's was refused) everything goes.
struct UnreachedPart {
    std::size_t system = 0;  // the index of the event's system in the update
    int handle = 0;
    std::int64_t countFrom = 0;
    std::int64_t clearFrom = 0;
};

// Clears the parts up to `to`. Left in place, the earlier frames would keep
// the cache over its limit (the limit did not count them, as the update was
// to replace them) and, after an edit, play stale particles; a time some of
// whose events' frames went in would be kept in part and never play.
// `cleared` gets the earlier update's frames cleared (sampled times, each
// once per system) and `earliest` the first of them. False when the sink
// could not clear.
bool ClearUnreached(ICacheUpdateSink& sink, const std::vector<UnreachedPart>& parts, std::int64_t to, int& cleared,
                    std::int64_t& earliest) {
    std::map<std::size_t, std::set<TimeValue>> earlier;
    for (const UnreachedPart& part : parts) {
        std::set<TimeValue>& times = earlier[part.system];
        if (part.countFrom <= to)
            for (TimeValue t : sink.StateTimesIn(part.handle, static_cast<TimeValue>(part.countFrom),
                                                 static_cast<TimeValue>(to)))
                times.insert(t);
    }
    for (const UnreachedPart& part : parts)
        if (part.clearFrom <= to &&
            !sink.ClearPassedTimes(part.handle, static_cast<TimeValue>(part.clearFrom), static_cast<TimeValue>(to)))
            return false;
    for (const auto& [system, times] : earlier) {
        cleared += static_cast<int>(times.size());
        if (!times.empty()) earliest = std::min<std::int64_t>(earliest, *times.begin());
    }
    return true;
}

}  // namespace

CacheSteppedTimes SteppedTimesOf(std::int64_t from, std::int64_t to, Interval recordable, std::int64_t systemStart) {
    // A cache records nothing outside its own range: stepping a system to a
    // time there (an Update End at its spinner's limit, millions of frames
    // on) would cost hours and keep nothing.
    CacheSteppedTimes times;
    if (recordable.Empty()) return times;
    times.first = std::max({from, std::int64_t(recordable.Start()), -std::int64_t(kMaxSceneTicks), systemStart});
    times.last = std::min({to, std::int64_t(recordable.End()), std::int64_t(kMaxSceneTicks)});
    return times;
}

namespace {

// The sampled times of [from, to] outside the times stepped, by why: the
// cache's range first (the reason a user can change), then the scene's time
// bound, then the system's start. They are times the Update does not record,
// counted as not reachable without being stepped to.
struct Unstepped {
    std::int64_t outsideRange = 0;
    std::int64_t beyondBound = 0;
    std::int64_t beforeStart = 0;
};
Unstepped UnsteppedTimes(const std::vector<CacheSamplingGrid>& grids, std::int64_t from, std::int64_t to,
                         Interval recordable, std::int64_t systemStart) {
    Unstepped unstepped;
    if (from > to) return unstepped;
    const std::int64_t bound = kMaxSceneTicks;
    for (const CacheSamplingGrid& grid : grids) {
        auto count = [&](std::int64_t a, std::int64_t b) { return a > b ? 0 : grid.CountIn(a, b); };
        if (recordable.Empty()) {
            unstepped.outsideRange += count(from, to);
            continue;
        }
        const std::int64_t rs = std::max<std::int64_t>(from, recordable.Start());
        const std::int64_t re = std::min<std::int64_t>(to, recordable.End());
        if (rs > re) {
            unstepped.outsideRange += count(from, to);
            continue;
        }
        unstepped.outsideRange += count(from, rs - 1) + count(re + 1, to);
        const std::int64_t bs = std::max(rs, -bound), be = std::min(re, bound);
        if (bs > be) {
            unstepped.beyondBound += count(rs, re);
            continue;
        }
        unstepped.beyondBound += count(rs, bs - 1) + count(be + 1, re);
        unstepped.beforeStart += count(bs, std::min(be, systemStart - 1));
    }
    return unstepped;
}

// Whether a grid's times are all frames.
bool SamplesFrames(const CacheSamplingGrid& grid, std::int64_t tpf) {
    return grid.step % tpf == 0 && grid.base % tpf == 0;
}

}  // namespace

bool IsResumableTime(const ParticleSystemEngine& engine, std::int64_t t, std::int64_t ticksPerFrame) {
    const std::int64_t step = std::max<std::int64_t>(engine.GetIntegrationStep(), 1);
    const std::int64_t tpf = std::max<std::int64_t>(ticksPerFrame, 1);
    return (t - engine.GetStartTime()) % step == 0 || t % tpf == 0;
}

std::vector<unsigned long> ExcludedChannelNumbers(unsigned mask) {
    std::vector<unsigned long> numbers;
    if (mask & kExcludeShape) numbers.push_back(PARTICLECHANNEL_SHAPE);
    if (mask & kExcludeScale) numbers.push_back(PARTICLECHANNEL_SCALE);
    if (mask & kExcludeMapping) numbers.push_back(PARTICLECHANNEL_MAPPING);
    if (mask & kExcludeScriptData)
        for (unsigned long n : {PARTICLECHANNEL_SCRIPTINTEGER, PARTICLECHANNEL_SCRIPTFLOAT, PARTICLECHANNEL_SCRIPTVECTOR,
                                PARTICLECHANNEL_SCRIPTMATRIX})
            numbers.push_back(n);
    if (mask & kExcludeMaterialID) numbers.push_back(PARTICLECHANNEL_MTLINDEX);
    if (mask & kExcludeRotation) numbers.push_back(PARTICLECHANNEL_ORIENTATION);
    return numbers;
}

void RemoveExcludedChannels(IObject* container, unsigned mask) {
    auto* cc = container ? static_cast<IChannelContainer*>(container->GetInterface(CHANNELCONTAINER_INTERFACE))
                         : nullptr;
    if (!cc || mask == 0) return;
    const std::vector<unsigned long> numbers = ExcludedChannelNumbers(mask);
    for (int i = cc->NumChannels() - 1; i >= 0; --i) {
        IObject* object = cc->GetChannel(i);
        auto* channel =
            object ? static_cast<IParticleChannel*>(object->GetInterface(PARTICLECHANNEL_INTERFACE)) : nullptr;
        if (!channel || channel->IsPrivateChannel()) continue;
        const Interface_ID id = channel->GetReadID();
        if (id.PartB() != kParticleReadWord) continue;
        if (std::find(numbers.begin(), numbers.end(), id.PartA()) != numbers.end()) cc->RemoveChannel(i);
    }
}

std::vector<INode*> SystemsHoldingAction(Object* action) {
    std::vector<INode*> systems;
    Interface* ip = GetCOREInterface();
    if (!action || !ip) return systems;
    Tab<INode*> nodes;
    CollectParticleSystemNodes(ip->GetRootNode(), nodes);
    for (int i = 0; i < nodes.Count(); ++i) {
        PFSystemObject* system = SystemObjectOf(nodes[i]);
        if (system && HoldsAction(system->Engine(), action) &&
            std::find(systems.begin(), systems.end(), nodes[i]) == systems.end())
            systems.push_back(nodes[i]);
    }
    return systems;
}

CacheUpdateResult RunCacheUpdate(Object* cacheOperator, ICacheUpdateSink& sink, const CacheUpdateOptions& options) {
    CacheUpdateResult result;
    Interface* ip = GetCOREInterface();
    // The window opens before anything else, so Cancel works from the start.
    const bool window = options.progressWindow && ip && ip->ProgressStart(kProgressTitle, true);
    // Cancel asks first; "No" goes on.
    auto confirmCancel = [&] {
        if (MessageBox(ui::ProgressWindow(), kCancelQuestion, kProgressText, MB_YESNO | MB_ICONQUESTION) == IDYES)
            return true;
        ip->SetCancel(false);
        return false;
    };
    auto report = [&](int percent, const std::string& text) {
        if (options.progressLine) options.progressLine(text);
        if (!window || ip->ProgressUpdate(percent, text)) return true;
        return !confirmCancel();
    };
    // Between two reports: the bar and the text stay, Cancel is asked.
    auto poll = [&](int percent) {
        if (!window || ip->ProgressUpdate(percent, std::string())) return true;
        return !confirmCancel();
    };
    // The last line: the outcome, shown without asking anything. Asked for
    // from a rollout, an outcome other than success then stays on screen
    // until the user dismisses it.
    auto finish = [&](int percent) {
        const std::string text = result.OutcomeText();
        if (options.progressLine) options.progressLine(text);
        if (window) {
            ip->ProgressUpdate(percent, text);
            ip->ProgressEnd();
            if (CacheOutcomeOnScreen::Active() && result.OutcomeToShow() && !ip->GetQuietMode())
                MessageBox(ip->GetMAXHWnd(), text.c_str(), kProgressTitle,
                           MB_OK | (result.Failed() ? MB_ICONWARNING : MB_ICONINFORMATION));
        }
        return result;
    };

    const std::vector<INode*> systems = SystemsHoldingAction(cacheOperator);
    result.systems = static_cast<int>(systems.size());
    // A cache that can take no frame now, or a range that holds no time:
    // nothing is recorded and nothing the cache holds is touched.
    result.cannotRecord = sink.CannotRecordReason();
    if (result.cannotRecord.empty() && options.to < options.from)
        result.cannotRecord = "the Update range ends before it starts";
    if (result.cannotRecord.empty() && systems.empty()) result.cannotRecord = "the cache is in no particle system";
    if (!result.cannotRecord.empty()) return finish(0);

    // Per system its events' grids; the sampled times are generated from
    // them as the update goes, and counted for the progress total.
    struct EventPlan {
        int index = 0;
        int handle = 0;
        CacheSamplingGrid grid;
        std::int64_t unrecordedFrom = 0;  // the first time not yet recorded or cleared
    };
    struct Plan {
        ParticleSystemEngine* engine = nullptr;
        CacheSteppedTimes stepped;             // the times its system is stepped over
        std::vector<EventPlan> events;
        std::vector<CacheSamplingGrid> grids;  // the events' grids, each once
        std::vector<TimeValue> taken;          // the times whose frames the sink took
    };
    const std::int64_t from = options.from, to = options.to;
    const Interval recordable = sink.RecordableTimes();
    std::vector<Plan> plans;
    std::int64_t total = 0;
    for (INode* node : systems) {
        ParticleSystemEngine& engine = SystemObjectOf(node)->Engine();
        Plan plan;
        plan.engine = &engine;
        for (int e = 0; e < engine.NumEvents(); ++e) {
            INode* group = engine.GetEvent(e)->GetGroupNode();
            EventPlan event;
            event.index = e;
            event.handle = group ? static_cast<int>(group->GetHandle()) : 0;
            event.unrecordedFrom = from;
            if (event.handle == 0 || !sink.SamplingGrid(event.handle, event.grid)) continue;
            plan.events.push_back(event);
            if (std::find(plan.grids.begin(), plan.grids.end(), event.grid) == plan.grids.end())
                plan.grids.push_back(event.grid);
        }
        plan.stepped = SteppedTimesOf(from, to, recordable, engine.GetStartTime());
        if (!plan.stepped.Empty())
            for (const CacheSamplingGrid& grid : plan.grids) total += grid.CountIn(plan.stepped.first, plan.stepped.last);
        plans.push_back(std::move(plan));
    }

    std::int64_t done = 0;
    auto percentDone = [&] {
        return total > 0 ? static_cast<int>(std::min<std::int64_t>(done * 100 / total, 100)) : 100;
    };
    bool stop = false;
    auto timeText = [&](TimeValue t) { return ip ? ip->TimeToString(t) : std::to_string(t); };
    // A stop at a sampled time names it.
    auto cancel = [&](const TimeValue* at) {
        result.cancelled = true;
        result.stopReason = "cancelled";
        result.stopFrame = at ? timeText(*at) : std::string();
        stop = true;
    };
    // A refusal names the frame it is about: a frame file that could not be
    // written is that of an earlier frame than the one offered.
    auto refuse = [&](const TimeValue* at) {
        result.refused = true;
        result.notWritten = sink.RefusedForWriting();
        result.stopReason = sink.RefusalText();
        TimeValue failedAt = 0;
        if (sink.RefusedAt(failedAt))
            result.stopFrame = timeText(failedAt);
        else
            result.stopFrame = at ? timeText(*at) : std::string();
        stop = true;
    };
    if (!report(0, kProgressText)) cancel(nullptr);

    // Why sampled times went without a frame, each reason once.
    auto noteDropped = [&](const std::string& why) {
        if (why.empty()) return;
        for (std::size_t at = 0; at <= result.dropReason.size();) {
            const std::size_t next = std::min(result.dropReason.find("; ", at), result.dropReason.size());
            if (result.dropReason.compare(at, next - at, why) == 0) return;
            at = next + 2;
        }
        result.dropReason += (result.dropReason.empty() ? "" : "; ") + why;
    };
    const std::int64_t tpf = ip ? std::max(ip->GetTicksPerFrame(), 1) : 160;
    for (const Plan& plan : plans)
        for (const CacheSamplingGrid& grid : plan.grids)
            if (!SamplesFrames(grid, tpf)) result.samplesFrames = false;
    // What the update will still replace, event by event (the sink's limit
    // does not count it).
    std::vector<CacheReplacedRange> stillToReplace;
    auto tellStillToReplace = [&] {
        stillToReplace.clear();
        for (const Plan& plan : plans)
            for (const EventPlan& event : plan.events)
                if (event.unrecordedFrom <= to)
                    stillToReplace.push_back({event.handle, static_cast<TimeValue>(event.unrecordedFrom),
                                              static_cast<TimeValue>(to)});
        sink.StillToReplace(stillToReplace);
    };

    // Where the sink refused a frame (the memory limit or a file that could
    // not be written): the system and the time.
    const Plan* stoppedIn = nullptr;
    std::int64_t stoppedAt = 0;
    sink.BeginRecording(options.from);
    for (Plan& plan : plans) {
        if (stop) break;
        ParticleSystemEngine& engine = *plan.engine;
        // Sampled times outside those stepped are cleared with the rest of
        // the range and counted as not reachable, without stepping there.
        const Unstepped unstepped = UnsteppedTimes(plan.grids, from, to, recordable, engine.GetStartTime());
        result.outsideRange += unstepped.outsideRange;
        result.beyondBound += unstepped.beyondBound;
        result.beforeStart += unstepped.beforeStart;
        std::int64_t cursor = plan.stepped.first;
        while (!stop) {
            std::int64_t t64 = std::numeric_limits<std::int64_t>::max();
            for (const CacheSamplingGrid& grid : plan.grids) t64 = std::min(t64, grid.FirstAtOrAfter(cursor));
            if (t64 > plan.stepped.last) break;
            const auto t = static_cast<TimeValue>(t64);
            // A time between two integration steps that is no frame: a state
            // there would not continue as a straight run does, and stopping
            // the system there would change what follows.
            const bool resumable = IsResumableTime(engine, t64, tpf);
            if (resumable && !StepEngineTo(engine, t, tpf, [&] { return poll(percentDone()); })) {
                cancel(&t);
                break;
            }
            bool taken = false, dropped = false;
            for (EventPlan& event : plan.events) {
                if (stop) break;
                if (!event.grid.Contains(t)) continue;
                // What the event held between its last sampled time and this
                // one is not part of the cache any more.
                if (event.unrecordedFrom < t64 &&
                    !sink.ClearPassedTimes(event.handle, static_cast<TimeValue>(event.unrecordedFrom), t - 1)) {
                    refuse(&t);
                    break;
                }
                event.unrecordedFrom = t64;
                if (!resumable) {
                    dropped = true;
                    noteDropped("the sampled times fall between the system's integration steps (every " +
                                std::to_string(engine.GetIntegrationStep()) + " ticks from " +
                                std::to_string(engine.GetStartTime()) + ")");
                    continue;
                }
                PFEventState state;
                if (!engine.CaptureEventState(event.index, state)) continue;
                RemoveExcludedChannels(state.container, sink.ExclusionMask());
                std::vector<IObject*> states;
                for (int i = 0; i < state.actionStates.Count(); ++i) states.push_back(state.actionStates[i]);
                tellStillToReplace();
                switch (sink.AddStateFrame(event.handle, t, state.container, states, state.generated)) {
                    case kFrameTaken:
                        state.container = nullptr;  // the sink's now
                        state.actionStates.SetCount(0);
                        sink.AddRecord(event.handle, t, engine.GetEvent(event.index)->GetNode(), state.waiting);
                        // Recorded: the next time to replace follows it.
                        event.unrecordedFrom = t64 + 1;
                        taken = true;
                        break;
                    case kFrameDropped:
                        // The sink deleted them. What the cache held at t
                        // goes with the next clearing.
                        state.container = nullptr;
                        state.actionStates.SetCount(0);
                        dropped = true;
                        noteDropped(sink.DropReason());
                        break;
                    default:
                        stoppedIn = &plan;
                        stoppedAt = t64;
                        refuse(&t);
                        break;
                }
                ReleaseObjects(state);
            }
            if (stop) break;
            if (taken) {
                ++result.framesRecorded;
                plan.taken.push_back(t);
            } else if (dropped) {
                ++result.framesDropped;
            }
            ++done;
            const std::string text = std::string(kProgressText) + ": " + (ip ? ip->TimeToString(t) : std::to_string(t));
            if (!report(percentDone(), text)) {
                cancel(&t);
                break;
            }
            cursor = t64 + 1;
        }
        // The rest of the range holds no sampled time of the event.
        for (EventPlan& event : plan.events) {
            if (stop) break;
            if (event.unrecordedFrom <= to &&
                !sink.ClearPassedTimes(event.handle, static_cast<TimeValue>(event.unrecordedFrom),
                                       static_cast<TimeValue>(to)))
                refuse(nullptr);
        }
    }
    // A stop at the memory limit clears what the update did not reach of its
    // range, and the time it stopped at, in every system; the outcome counts
    // the earlier update's frames among them. So does a cancel after frames
    // went in that leaves the cache over its limit (a cancel stops between
    // two times, so no time is kept in part).
    bool tookFrames = false;
    for (const Plan& plan : plans) tookFrames = tookFrames || !plan.taken.empty();
    const bool clearUnreached =
        !result.notWritten && (result.cancelled ? tookFrames && sink.OverLimit() : stoppedIn != nullptr);
    if (clearUnreached) {
        std::vector<UnreachedPart> parts;
        for (std::size_t p = 0; p < plans.size(); ++p)
            for (const EventPlan& event : plans[p].events) {
                const std::int64_t clearFrom =
                    &plans[p] == stoppedIn ? std::min(event.unrecordedFrom, stoppedAt) : event.unrecordedFrom;
                if (clearFrom <= to) parts.push_back({p, event.handle, event.unrecordedFrom, clearFrom});
            }
        std::int64_t first = std::numeric_limits<std::int64_t>::max();
        if (ClearUnreached(sink, parts, to, result.framesCleared, first) && result.framesCleared > 0)
            result.clearedFrom = std::to_string(FrameHolding(first, tpf));
    }
    // A stopped update leaves the rest of its range as it was: where that
    // holds frames of an earlier update, the outcome says from which frame
    // on (the frame of the earliest of them, over all events, including
    // those of systems the update did not reach).
    std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
    if (stop) {
        for (const Plan& plan : plans) {
            // The sampled times it still holds, each once per system.
            std::set<TimeValue> kept;
            for (const EventPlan& event : plan.events) {
                TimeValue at = 0;
                if (event.unrecordedFrom <= to &&
                    sink.EarliestStateIn(event.handle, static_cast<TimeValue>(event.unrecordedFrom),
                                         static_cast<TimeValue>(to), at))
                    earliest = std::min<std::int64_t>(earliest, at);
                if (event.unrecordedFrom <= to)
                    for (TimeValue t : sink.StateTimesIn(event.handle, static_cast<TimeValue>(event.unrecordedFrom),
                                                         static_cast<TimeValue>(to)))
                        if (std::any_of(plan.grids.begin(), plan.grids.end(),
                                        [&](const CacheSamplingGrid& grid) { return grid.Contains(t); }))
                            kept.insert(t);
            }
            result.framesKept += static_cast<std::int64_t>(kept.size());
        }
    }
    if (!sink.EndRecording()) {
        // A write that still fails at the end is the update's outcome too.
        const std::string reason = sink.RefusalText();
        // The frame whose file failed is named, as for a failure on the
        // way (the last frame's file is written here).
        TimeValue failedAt = 0;
        if (result.stopReason.empty() && sink.RefusedAt(failedAt)) result.stopFrame = timeText(failedAt);
        if (result.stopReason.empty() || result.cancelled)
            result.stopReason = result.stopReason.empty() ? reason : result.stopReason + "; " + reason;
        result.refused = true;
        result.notWritten = result.notWritten || sink.RefusedForWriting();
        stop = true;
    }
    // Frames whose data could not be kept were not recorded; where their
    // file still holds an earlier update's, that is what plays there.
    for (const Plan& plan : plans)
        for (TimeValue t : plan.taken)
            if (!sink.KeptAt(t)) {
                --result.framesRecorded;
                if (sink.EarlierDataAt(t)) {
                    earliest = std::min<std::int64_t>(earliest, t);
                    ++result.framesKept;
                }
            }
    if (earliest != std::numeric_limits<std::int64_t>::max()) {
        // The frame that holds `earliest` (frames end on their last tick):
        // one more than the frame before it, by floor division.
        const std::int64_t before = earliest - 1;
        const std::int64_t frame = (before >= 0 ? before / tpf : -((-before + tpf - 1) / tpf)) + 1;
        result.earlierFrom = std::to_string(frame);
    }
    // What a stop left of the range besides: the sampled times not reached
    // that neither held an earlier frame nor were cleared of one.
    if (stop) {
        std::int64_t sampled = 0;
        for (const Plan& plan : plans)
            for (const CacheSamplingGrid& grid : plan.grids) sampled += from <= to ? grid.CountIn(from, to) : 0;
        const std::int64_t accounted = std::int64_t(result.framesRecorded) + result.framesDropped +
                                       result.NotReachable() + result.framesCleared + result.framesKept;
        result.framesEmpty = std::max<std::int64_t>(sampled - accounted, 0);
    }
    return finish(stop ? percentDone() : 100);
}

void HoldLoadedRangeTimes(ReferenceMaker* owner, IParamBlock2* block, std::initializer_list<ParamID> times,
                          const char* title) {
    if (!block) return;
    for (ParamID id : times) {
        const ParamDef& def = block->GetParamDef(id);
        const TimeValue stored = block->GetTimeValue(id, 0);
        const TimeValue low = def.range_low.i, high = def.range_high.i;
        if (stored >= low && stored <= high) continue;
        const TimeValue fallback = def.def.i;
        // A wire that gave the value ignores sets: it is cut, so that the
        // default said is the one in effect.
        const bool cut = SetLoadedValue(block, id, fallback);
        GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, title,
                              "%s: its stored %s (tick %d) lies outside ticks %d to %d, which no setting "
                              "gives; it has its default (tick %d)%s",
                              ObjectNameForUser(owner).c_str(), def.int_name.c_str(), stored, low, high, fallback,
                              cut ? " and no longer follows the wire that gave it" : "");
    }
}

void HoldLoadedSettings(ReferenceMaker* owner, IParamBlock2* block, std::initializer_list<ParamID> settings,
                        const char* title) {
    if (!block) return;
    for (ParamID id : settings) {
        const ParamDef& def = block->GetParamDef(id);
        const int stored = block->GetInt(id, 0);
        const int low = def.range_low.i, high = def.range_high.i;
        if (stored >= low && stored <= high) continue;
        const int fallback = def.def.i;
        const bool cut = SetLoadedValue(block, id, fallback);
        GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, title,
                              "%s: its stored %s (%d) lies outside %d to %d, which no setting gives; it has its "
                              "default (%d)%s",
                              ObjectNameForUser(owner).c_str(), def.int_name.c_str(), stored, low, high, fallback,
                              cut ? " and no longer follows the wire that gave it" : "");
    }
}

}  // namespace RADudeda
