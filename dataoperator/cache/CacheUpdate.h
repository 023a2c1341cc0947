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
// Update replaces its range: the sampled times come from the operator's
// sampling grid (a step and a base, never a test per tick), and as the
// recorder moves on it has the sink drop what it holds of each event between
// two sampled times (and after the last one up to the range's end), and at a
// sampled time whose frame it does not take, so frames of an earlier sampling
// or of an edited system cannot play back. Both cache operators run this one
// path; what lies beyond the point a stopped update reached stays as it was.
//
// A cached state is only worth keeping where continuing from it gives what a
// straight run gives. The engine's result depends on where it stops between
// two of its integration steps (a stop runs a shorter step), so the recorder
// stops a system only where a straight run stops as well: on its integration
// steps (the system's start plus whole steps, where a stop changes nothing)
// and on every frame (where a run played frame by frame stops). A sampled
// time elsewhere (an Nth-frame sampling whose Start_Time falls between two
// steps) is not recorded, and the report says why. Playback offers only
// states at such times: Cache Selective still reads an older recorder's
// states elsewhere but never continues from them; Cache Disk does the same
// and names the frame file that holds one.
//
// A sink answers each frame it is offered as taken, dropped (a setting of
// the cache leaves the time out: the cache's range, Cache Test Results) or
// refused (it cannot take more: the update stops). The update counts only
// the times taken and says why it dropped the others. A cache that can take
// no frame at all (a disk cache without a file name) says so before the
// update starts: the update then records nothing and changes nothing, so
// the frames the cache holds stay as they are. Only a drop at a time means
// that what the cache held there is wrong now. A cache used at render only
// records with the operator in its render state (the frames a render plays),
// and is left in the state it was in.
//
// Progress shows in the host's progress window ("Cache Update Progress"),
// opened before anything else so that Cancel works from the start; long
// stretches of stepping ask for Cancel as they go. Cancel, or a sink that
// refuses more data (a memory limit, a frame file that cannot be written),
// stops the update with its reason. Whatever was recorded stays; after a
// cancel or a file that cannot be written so do the frames of an earlier
// update beyond the point it reached: the outcome says so ("frames from F
// on are from an earlier Update"). A stop at the memory limit clears them
// (below).
//
// A cache with a limit (Cache Selective's memory limit) tests it before a
// frame goes in. An update refreshes its range, so what it is about to
// replace does not count: before each frame it tells the sink, per event of
// its plan, the times it has not recorded or cleared yet up to the range's
// end. From empty, again over an unchanged scene, or over the frames of an
// earlier or edited scene, the update so records what fits the limit from
// empty. When the limit stops it, what it has not reached of its range
// (frames of an earlier update, after an edit stale ones) is cleared, and
// so are the frames the events before the refused one took at the time it
// stopped at: no time is kept for only some events, and the cache's total
// stays within the limit plus the one frame that carried it past. The
// outcome counts the earlier update's frames cleared. A cancel leaves the
// rest of the range as it was while the cache stays within its limit; over
// it (the new frames larger than the earlier ones they replaced), the rest
// is cleared as after a stop at the limit. A frame file that cannot be
// written leaves the rest of the range as it was.
//
// The outcome (CacheUpdateResult) tells every caller, in words a user can
// act on, whether the update did its work: one that could not start, that
// stopped for a reason other than the user's cancel, or that had systems to
// record and recorded no frame, failed; so did one of a cache in no
// particle system. Only frames whose data the cache kept count as recorded
// (a frame file that could not be written does not). The window's last line
// is its outcome; started from a rollout, an outcome other than success
// stays on screen in a message box until the user dismisses it.
#pragma once

#include "host/base/Interval.h"
#include "host/base/Time.h"

#include "host/object/BaseInterface.h"
#include "host/object/ILoad.h"
#include "host/params/ParamTypes.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

class IObject;
class IParamBlock2;
class INode;
class ReferenceMaker;
class Object;
class ParticleSystemEngine;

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

// The times a cache samples: base + k x step, for every whole k.
struct CacheSamplingGrid {
    std::int64_t step = 1;  // at least one tick
    std::int64_t base = 0;
    bool Contains(std::int64_t t) const;
    // The first time of the grid at or after t.
    std::int64_t FirstAtOrAfter(std::int64_t t) const;
    // How many times of the grid lie in [from, to].
    std::int64_t CountIn(std::int64_t from, std::int64_t to) const;
    bool operator==(const CacheSamplingGrid&) const = default;
};

// The sampling choices of both cache operators' Sampling_Type.
enum CacheSamplingType { kSamplingEveryFrame = 0, kSamplingIntegrationStep = 1, kSamplingNthFrame = 2 };

// The grid of a sampling choice: every frame and every integration step
// count from 0, every Nth frame from the cache's Start_Time; any other
// choice samples every tick. A step below one tick (a damaged value) is one
// tick.
CacheSamplingGrid SamplingGridOf(int samplingType, std::int64_t everyNthFrame, std::int64_t ticksPerFrame,
                                 std::int64_t integrationStep, std::int64_t startTime);

// Whether a state of the system at t continues as a straight run would: t is
// on the engine's step grid (its start time plus whole integration steps) or
// on a frame (ticksPerFrame).
bool IsResumableTime(const ParticleSystemEngine& engine, std::int64_t t, std::int64_t ticksPerFrame);

// The times an Update steps one system over: its range [from, to] within
// the times the cache can record, within the most a scene's time reaches
// (kMaxSceneTicks either side of time 0), and from the system's start on
// (before it, a system holds nothing to record). Empty when first > last.
struct CacheSteppedTimes {
    std::int64_t first = 0;
    std::int64_t last = -1;
    bool Empty() const { return first > last; }
};
CacheSteppedTimes SteppedTimesOf(std::int64_t from, std::int64_t to, Interval recordable, std::int64_t systemStart);

// What a sink did with a state frame it was offered. Taken and dropped frames
// are the sink's (it deletes what it drops); a refused one stays the
// caller's, and the update stops.
enum CacheFrameTake : int { kFrameRefused = 0, kFrameTaken = 1, kFrameDropped = 2 };

// What an update will still replace of one event: [from, to].
struct CacheReplacedRange {
    int eventID = 0;
    TimeValue from = 0;
    TimeValue to = 0;
};

class ICacheUpdateSink {
public:
    virtual ~ICacheUpdateSink() = default;
    // Why the cache can take no frame at all now ("the cache has no file
    // name"), or "" when it can. Asked before anything else: with a
    // reason the update records nothing and clears nothing.
    virtual std::string CannotRecordReason() { return std::string(); }
    // The times the operator samples the event at (its sampling rule); false
    // when it records nothing of the event.
    virtual bool SamplingGrid(int eventID, CacheSamplingGrid& grid) = 0;
    virtual unsigned ExclusionMask() = 0;
    // The times the cache can record at all (its own range); an Update
    // steps no system beyond them.
    virtual Interval RecordableTimes() { return FOREVER; }
    // Takes the frame (its container and states), drops it (a setting of the
    // cache leaves the time out; DropReason tells which) or refuses it (the
    // caller then deletes them) and the update stops.
    virtual CacheFrameTake AddStateFrame(int eventID, TimeValue t, IObject* container,
                                         const std::vector<IObject*>& states, int generated) = 0;
    // Why the last frame was dropped ("Cache Test Results is off").
    virtual std::string DropReason() { return "the cache takes no frame at this time"; }
    // Told before each frame is offered: what the update will still replace
    // of every event it records (the times it has not recorded or cleared
    // yet, to the range's end; the offered frame's time among them). A limit
    // tested before the frame goes in leaves that out.
    virtual void StillToReplace(const std::vector<CacheReplacedRange>& ranges) { (void)ranges; }
    // Records a copy of the waiting particles under the event's node.
    virtual bool AddRecord(int eventID, TimeValue t, INode* eventNode, IObject* waiting) = 0;
    // Drops what the cache holds of the event in [from, to]: times the
    // update passed without recording them, whatever the cache's settings
    // (an update replaces its range). False when that could not be
    // done; the update then stops with RefusalText.
    virtual bool ClearPassedTimes(int eventID, TimeValue from, TimeValue to) {
        (void)eventID, (void)from, (void)to;
        return true;
    }
    // Recording starts (playback only before `from`) and ends. The end
    // answers false when data of the update could not be kept (a frame file
    // that still cannot be written); RefusalText then tells why.
    virtual void BeginRecording(TimeValue from) = 0;
    virtual bool EndRecording() = 0;
    // Why the sink refused data.
    virtual std::string RefusalText() { return "Run out of memory"; }
    // The time of the frame the refusal is about, when it is not the frame
    // being offered (a frame file of an earlier time that could not be
    // written); false otherwise.
    virtual bool RefusedAt(TimeValue& at) {
        (void)at;
        return false;
    }
    // The earliest time in [from, to] at which the cache holds a state frame
    // of the event (after a stopped update: what is left of an earlier one);
    // false when it holds none there.
    virtual bool EarliestStateIn(int eventID, TimeValue from, TimeValue to, TimeValue& at) {
        (void)eventID, (void)from, (void)to, (void)at;
        return false;
    }
    // The times in [from, to] at which the cache holds a state frame of the
    // event, each once (what an update that stopped at the limit clears).
    virtual std::vector<TimeValue> StateTimesIn(int eventID, TimeValue from, TimeValue to) {
        (void)eventID, (void)from, (void)to;
        return {};
    }
    // Whether the cache holds more than its limit lets it keep (Cache
    // Selective: its total over its memory limit). Asked after an update the
    // user cancelled: its limit test let frames in because the earlier
    // frames of the range were to be replaced, so when the cache is over its
    // limit those it did not reach are cleared as after a stop at the limit.
    virtual bool OverLimit() { return false; }
    // Whether the refusal was a cache file that could not be written.
    virtual bool RefusedForWriting() { return false; }
    // Asked after EndRecording, of a time whose frame the sink took: whether
    // its data was kept (false: its frame file could not be written), and,
    // where it was not, whether the cache still holds an earlier update's
    // data there.
    virtual bool KeptAt(TimeValue t) {
        (void)t;
        return true;
    }
    virtual bool EarlierDataAt(TimeValue t) {
        (void)t;
        return false;
    }
};

// While one lives, an Update that opens the progress window ends, when it
// failed, stopped short or left frames of an earlier Update, with its outcome
// in a message box the user dismisses (the rollouts' Update buttons); a
// successful one ends as before. Command-line runs print the outcome instead.
class CacheOutcomeOnScreen {
public:
    CacheOutcomeOnScreen();
    ~CacheOutcomeOnScreen();
    CacheOutcomeOnScreen(const CacheOutcomeOnScreen&) = delete;
    CacheOutcomeOnScreen& operator=(const CacheOutcomeOnScreen&) = delete;
    static bool Active();

private:
    bool was_;
};

struct CacheUpdateOptions {
    TimeValue from = 0;
    TimeValue to = 0;
    // Show the progress window (a command-line run prints lines instead).
    bool progressWindow = true;
    // Called with each progress line when not null.
    std::function<void(const std::string&)> progressLine;
};

// Every sampled time of the Update range (per system, summed) is accounted
// once: recorded, dropped (stepped to, no frame kept, and why), not
// reachable (never stepped to, and why), or, after a stop, not reached:
// cleared or kept from an earlier Update, or empty. The counts add up to the
// sampled times of the range, in the unit the cache samples: frames, or
// sampled times when the grid falls between frames (Integration Step).
struct CacheUpdateResult {
    int systems = 0;          // systems holding the operator
    int framesRecorded = 0;   // sampled times whose data the cache kept (per system, summed)
    int framesDropped = 0;    // sampled times passed without a frame taken
    std::string dropReason;   // why they were dropped (distinct reasons, "; " between)
    // Sampled times of the range the systems are never stepped to, by reason.
    std::int64_t beforeStart = 0;     // before the particle system starts
    std::int64_t beyondBound = 0;     // beyond the scene's time bound
    std::int64_t outsideRange = 0;    // outside the cache's range
    // Whether the sampled times are frames ("frames") or fall between them.
    bool samplesFrames = true;
    // Why the update could record nothing at all and did not run ("the cache
    // has no file name", "the Update range ends before it starts").
    std::string cannotRecord;
    bool cancelled = false;
    bool refused = false;
    bool notWritten = false;  // cache files could not be written
    std::string stopReason;   // empty when the update ran to its end
    std::string stopFrame;    // the time it stopped at, as the host shows times; "" when at none
    // After a stop: the sampled times of the range not reached that still
    // hold an earlier update's frames (they were not replaced), and the
    // first frame from which on they lie ("" when none).
    std::int64_t framesKept = 0;
    std::string earlierFrom;
    // After a stop at the memory limit (or a cancel that left the cache over
    // it): the frames of the range the update did not reach that held an
    // earlier update's data and were cleared (sampled times, per system,
    // summed), and the first of them, as the host shows frames ("" when
    // none).
    int framesCleared = 0;
    std::string clearedFrom;
    // After a stop: the sampled times not recorded that hold nothing (not
    // reached, or reached and their data not kept).
    std::int64_t framesEmpty = 0;

    // "N frames" or "N sampled times" (one: "1 frame").
    std::string Count(std::int64_t n) const {
        const char* one = samplesFrames ? " frame" : " sampled time";
        const char* many = samplesFrames ? " frames" : " sampled times";
        return std::to_string(n) + (n == 1 ? one : many);
    }
    std::int64_t NotReachable() const { return beforeStart + beyondBound + outsideRange; }
    // ", N not reachable: why" per reason, or "".
    std::string NotReachableText() const {
        std::string text;
        auto add = [&](std::int64_t n, const char* why) {
            if (n > 0) text += ", " + std::to_string(n) + " not reachable: " + why;
        };
        add(outsideRange, "outside the cache's range");
        add(beyondBound, "beyond the scene's time bound");
        add(beforeStart, "before the particle system starts");
        return text;
    }
    // Had systems to record and took no frame (or could not run at all),
    // without being stopped.
    bool NothingRecorded() const {
        return !cannotRecord.empty() || (systems > 0 && framesRecorded == 0 && stopReason.empty());
    }
    // "nothing recorded: <why>", or "" when something was.
    std::string NothingRecordedText() const {
        if (!NothingRecorded()) return std::string();
        if (!cannotRecord.empty()) return "nothing recorded: " + cannotRecord;
        // Every sampled time dropped: the reason says it all.
        if (NotReachable() == 0 && !dropReason.empty()) return "nothing recorded: " + dropReason;
        std::string text = "nothing recorded";
        if (framesDropped > 0) text += ", " + std::to_string(framesDropped) + " dropped: " + dropReason;
        text += NotReachableText();
        if (framesDropped == 0 && NotReachable() == 0) text += ": no sampled time lies in the Update range";
        return text;
    }
    // "stopped at frame F: <why>" ("stopped at time F: <why>" between
    // frames, "stopped: <why>" at no time), or "".
    std::string StopText() const {
        if (stopReason.empty()) return std::string();
        if (stopFrame.empty()) return "stopped: " + stopReason;
        return (samplesFrames ? "stopped at frame " : "stopped at time ") + stopFrame + ": " + stopReason;
    }
    // "N frames of an earlier Update from frame F on kept", or "".
    std::string EarlierFramesText() const {
        if (earlierFrom.empty() || framesKept <= 0) return std::string();
        return Count(framesKept) + " of an earlier Update from frame " + earlierFrom + " on kept";
    }
    // "N frames of an earlier Update from frame F on cleared", or "".
    std::string ClearedFramesText() const {
        if (framesCleared <= 0) return std::string();
        return Count(framesCleared) + " of an earlier Update from frame " + clearedFrom + " on cleared";
    }
    // "N frames left empty", or "".
    std::string EmptyFramesText() const {
        if (framesEmpty <= 0) return std::string();
        return Count(framesEmpty) + " left empty";
    }
    // The update did not do its work: it could not run, stopped for a reason
    // other than the user's cancel, could not write its files, or had
    // systems to record and recorded no frame.
    bool Failed() const {
        return !cannotRecord.empty() || (!stopReason.empty() && !cancelled) || notWritten ||
               (systems > 0 && framesRecorded == 0);
    }
    // What went wrong and what was left, in words a user can act on ("" when
    // the update did not fail and left nothing of an earlier one).
    std::string FailureText() const {
        if (!Failed() && earlierFrom.empty() && framesCleared == 0) return std::string();
        std::string text;
        for (const std::string& part :
             {NothingRecordedText(), StopText(), ClearedFramesText(), EarlierFramesText(), EmptyFramesText()})
            if (!part.empty()) text += (text.empty() ? "" : "; ") + part;
        return text;
    }
    // The one line per cache of a report: "N frames recorded[, M dropped:
    // why][, M not reachable: why][, stopped ...][; N frames ... cleared]
    // [; N frames ... kept][; N frames left empty]" or "nothing
    // recorded[...]". Its numbers add up to the sampled times of the range.
    std::string SummaryText() const {
        if (NothingRecorded()) return NothingRecordedText();
        std::string text = Count(framesRecorded) + " recorded";
        if (framesDropped > 0) text += ", " + std::to_string(framesDropped) + " dropped: " + dropReason;
        text += NotReachableText();
        if (!stopReason.empty()) text += ", " + StopText();
        for (const std::string& part : {ClearedFramesText(), EarlierFramesText(), EmptyFramesText()})
            if (!part.empty()) text += "; " + part;
        return text;
    }
    // The progress window's last line (and the box a rollout's Update shows):
    // "Cache update complete", or, as a report's line says it, how many
    // frames were recorded, what went wrong and what was left.
    std::string OutcomeText() const {
        if (OutcomeToShow()) return SummaryText();
        return "Cache update complete";  // the progress texts "Cache update" and "complete"
    }
    // Whether the user is shown the outcome until they dismiss it: the
    // update failed, stopped short or left frames of an earlier one.
    bool OutcomeToShow() const { return Failed() || !stopReason.empty() || !earlierFrom.empty(); }
};

// The outcome of a cache operator's last Update, for callers that run it
// through the script interface (zavahost update-caches). An interface of
// this host, answered by both cache operators.
constexpr Interface_ID CACHEUPDATEREPORT_INTERFACE(0x43260e12, 0x030b3a19);
class ICacheUpdateReport : public BaseInterface {
public:
    Interface_ID GetID() override { return CACHEUPDATEREPORT_INTERFACE; }
    virtual const CacheUpdateResult& LastUpdate() const = 0;
};

// Runs Update for the operator object (the object on its nodes).
CacheUpdateResult RunCacheUpdate(Object* cacheOperator, ICacheUpdateSink& sink, const CacheUpdateOptions& options);

// The particle systems whose events hold the object, each once.
std::vector<INode*> SystemsHoldingAction(Object* action);

// A loaded cache's range times (its recording range, its Update/Clear range)
// decide where it records and how far its Update steps. Each of `times`
// stored outside what its spinner sets (the parameter's range; the smallest
// int is the mark of no time at all) is damage: it takes its default, with
// one warning (titled `title`) naming the cache by `owner` and the
// parameter. Run once a load's blocks have their values.
void HoldLoadedRangeTimes(ReferenceMaker* owner, IParamBlock2* block, std::initializer_list<ParamID> times,
                          const char* title);
// The same for integer settings (the sampling type and its Nth frame): one
// outside the range its control sets takes its default, with one warning.
// A sampling type no control sets, or an Nth frame below one, sampled every
// tick, and the Update reported thousands of times dropped.
void HoldLoadedSettings(ReferenceMaker* owner, IParamBlock2* block, std::initializer_list<ParamID> settings,
                        const char* title);
// The post-load callback a cache registers on each load of itself: runs
// `check` once every block of the load has its values (after the blocks'
// own callbacks).
class CacheLoadCheck : public PostLoadCallback {
public:
    explicit CacheLoadCheck(std::function<void()> check) : check_(std::move(check)) {}
    void proc(ILoad*) override { check_(); }
    int Priority() override { return 6; }

private:
    std::function<void()> check_;
};

}  // namespace RADudeda
