// Cache Selective: the in-memory particle cache. Dropped into an event, it
// keeps one frame store per event of its particle system (keyed by the
// event's particle-group node handle); its Update records the Update/Clear
// range through the shared recorder, and the particle system then plays the
// recorded frames back (the engine's state-cache interface) instead of
// computing them. It computes nothing in its own step.
//
// Gates: Use_At against rendering (Viewport, Render, both) and, with a
// Custom range, [Start_Time, End_Time]; recording also checks the animation
// range under Active Segment, the sampling grid (every frame, every
// integration step, every Nth frame from Start_Time), Cache_Test_Results and
// the memory limit. The memory counters (total and per frame, in 4-byte
// words and in K) live in the block and follow every recording, removal and
// clearing; the per-frame ones are animation keys at the frame's key time.
// An Update that Use_At keeps from recording records and clears nothing; one
// that reaches the memory limit stops there and says so; the limit does not
// count what the Update replaces (the frames of its range it has not reached
// yet), so it records what fits the limit from empty however full the cache
// was, and the stop clears those frames (and the time it stopped at), so
// the cache ends within its limit plus one frame; so does a cancel that
// would leave the cache over its limit.
// Scene save writes the stores (chunk 6000 each) when Save_Cache_With_File
// is on (Save_Cache_With_Hold for the hold's snapshot); a damaged store is
// skipped with a log entry and the rest of the scene loads.
//
// Its rollout (PFOperatorCacheSelectiveRollout.cpp) edits the block, shows
// the total and the current frame's memory (following the time slider while
// it is open), runs Update and Clear, and adds post-cache operators through
// the host's select-by-name dialog ("Add By List"): operators that are
// neither fertile, non-executable nor caches themselves.
#pragma once

#include "dataoperator/cache/CacheStore.h"
#include "dataoperator/cache/CacheUpdate.h"
#include "dataoperator/cache/ICVNCache.h"
#include "host/params/IParamMap2.h"
#include "host/particles/PFSimpleAction.h"
#include "host/particles/PFStateCache.h"
#include "host/scene/Interface.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class IParamBlock2;
class ClassDesc2;

namespace RADudeda {

constexpr Class_ID kCacheSelectiveClassID(0x73626c0c, 0x1eb34200);

enum CacheSelectiveParam : short {
    kCS_UseAt = 0,
    kCS_RangeType = 1,
    kCS_StartTime = 2,
    kCS_EndTime = 3,
    kCS_SamplingType = 4,
    kCS_EveryNthFrame = 5,
    kCS_CacheTestResults = 6,
    kCS_SaveWithFile = 7,
    kCS_SaveWithHold = 8,
    kCS_UpdateRangeType = 9,
    kCS_UpdateStartTime = 10,
    kCS_UpdateEndTime = 11,
    kCS_UpdateViewports = 12,
    kCS_ExcludeShape = 13,
    kCS_ExcludeScale = 14,
    kCS_ExcludeMapping = 15,
    kCS_ExcludeScriptData = 16,
    kCS_ExcludeMaterialID = 17,
    kCS_ExcludeRotation = 18,
    kCS_UsePostCacheOperators = 19,
    kCS_PostCacheOperators = 20,
    kCS_MemoryLimit = 21,
    kCS_TotalWords = 22,
    kCS_FrameWords = 23,
    kCS_TotalK = 24,
    kCS_FrameK = 25,
};
enum CacheUseAt { kUseAtViewport = 0, kUseAtRender = 1, kUseAtBoth = 2 };
enum CacheRangeType { kRangeActiveSegment = 0, kRangeCustom = 1 };
enum CacheSampling { kSampleEveryFrame = 0, kSampleIntegrationStep = 1, kSampleNthFrame = 2 };

// Rollout messages the operator answers (sent by its block).
constexpr int kMsgCacheRolloutInit = 78815;
constexpr int kMsgCacheClear = 78816;
constexpr int kMsgCacheUpdate = 78817;
constexpr int kMsgCacheAddByList = 78820;
constexpr int kMsgCacheRolloutClose = 78821;

// The rollout's dialog and the commands its procedure answers.
constexpr int kCacheSelectiveDialog = 403;
constexpr WPARAM kCacheUpdateControlsCommand = 100;
constexpr WPARAM kCacheShowTotalCommand = 101;
constexpr WPARAM kCacheShowFrameCommand = 102;

// Every time maps to the frame time at or after it, except that 0 maps to
// one frame (the counters' key times).
TimeValue FrameKeyTime(TimeValue t, TimeValue ticksPerFrame);

class PFOperatorCacheSelective : public PFSimpleOperator,
                                 public ICVNCache,
                                 public ICVNCacheScript,
                                 public IPFStateCache,
                                 public ICacheUpdateSink,
                                 public ICacheUpdateReport,
                                 public TimeChangeCallback,
                                 public HitByNameDlgCallback {
public:
    PFOperatorCacheSelective();
    explicit PFOperatorCacheSelective(bool loading);
    ~PFOperatorCacheSelective() override;

    ClassDesc* GetClassDesc() const override;
    Class_ID ClassID() override { return kCacheSelectiveClassID; }
    SClass_ID SuperClassID() override { return HELPER_CLASS_ID; }
    void GetClassName(TSTR& s) override;
    const char* GetObjectName() override;
    BaseInterface* GetInterface(Interface_ID id) override;
    using PFSimpleOperator::GetInterface;
    FPInterfaceDesc* GetDescByID(Interface_ID id) override;

    // ---- references and blocks ----
    // One reference reported (the block); slots 1 and 2 hold the controllers
    // of the per-frame counters (frame words, frame K) once they have keys,
    // so a change of the frame-K keys refreshes the Current Frame label.
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle target) override;
    int NumParamBlocks() override { return 1; }
    IParamBlock2* GetParamBlock(int i) override { return i == 0 ? pblock_ : nullptr; }
    IParamBlock2* GetParamBlockByID(BlockID id) override { return id == 0 ? pblock_ : nullptr; }
    ReferenceTarget* Clone(RemapDir& remap) override;
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;
    int RenderBegin(TimeValue t, ULONG flags) override;
    int RenderEnd(TimeValue t) override;
    void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override;
    void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override;

    // ---- IPFAction / IPFOperator: no per-container state, no work ----
    bool Init(IObject* container, Object* system, INode* systemNode, Tab<Object*>& actions,
              Tab<INode*>& actionNodes) override;
    bool Release(IObject*) override { return true; }
    bool SupportRand() const override { return false; }
    int GetRand() override { return -1; }
    IObject* GetCurrentState(IObject*) override { return nullptr; }
    void SetCurrentState(IObject*, IObject*) override {}
    bool Proceed(IObject*, PreciseTimeValue, PreciseTimeValue&, Object*, INode*, INode*, IPFIntegrator*) override {
        return true;
    }
    const ParticleChannelMask& ChannelsUsed(const Interval& time) const override;

    // ---- IPViewItem ----
    int NumPViewParamBlocks() const override { return 1; }
    IParamBlock2* GetPViewParamBlock(int index) const override { return index == 0 ? pblock_ : nullptr; }
    HBITMAP GetActivePViewIcon() override;
    HBITMAP GetInactivePViewIcon() override;
    // The Use_At choice ("Viewport", "Render", "Viewport/Render").
    bool HasDynamicName(TSTR& nameSuffix) override;

    // ---- ICVNCache ----
    bool HasCachedData(int eventID, TimeValue& t) override;
    IObject* GetCachedContainer(int eventID, TimeValue t, Tab<IObject*>& actionStates, int& aux) override;
    bool ValidateCacheTime(int eventID, TimeValue t, void* pointer) override;
    bool ClearCachedInterval(int flag, Interval interval, int mode) override;
    bool RemoveCacheRecord(int eventID, TimeValue t) override;
    bool RecordCacheFrame(int eventID, TimeValue t, INode* node, IObject* container) override;
    void ResetRecordCursor(int eventID, TimeValue t) override;
    IObject* GetRecordedContainer(int eventID, TimeValue t, INode* node) override;

    // ---- ICVNCacheScript ----
    bool Update() override;
    bool Clear() override;

    // ---- playback (IPFStateCache) ----
    bool LatestStateTime(ULONG groupHandle, TimeValue t, TimeValue& stateTime) override;
    bool GetState(ULONG groupHandle, INode* eventNode, TimeValue stateTime, PFEventState& state) override;
    bool RecordingFrom(TimeValue& from) override {
        from = recordingFrom_;
        return recording_;
    }

    // ---- the recorder's sink ----
    bool SamplingGrid(int eventID, CacheSamplingGrid& grid) override;
    unsigned ExclusionMask() override { return exclusionMask_; }
    CacheFrameTake AddStateFrame(int eventID, TimeValue t, IObject* container, const std::vector<IObject*>& states,
                                 int generated) override;
    std::string DropReason() override { return dropReason_; }
    // Its range: custom, or the scene's animation range.
    Interval RecordableTimes() override;
    void StillToReplace(const std::vector<CacheReplacedRange>& ranges) override { stillToReplace_ = ranges; }
    bool AddRecord(int eventID, TimeValue t, INode* eventNode, IObject* waiting) override;
    bool ClearPassedTimes(int eventID, TimeValue from, TimeValue to) override;
    void BeginRecording(TimeValue from) override;
    bool EndRecording() override;
    std::string CannotRecordReason() override;
    // The memory limit stops an update.
    std::string RefusalText() override { return "the memory limit is reached"; }
    bool EarliestStateIn(int eventID, TimeValue from, TimeValue to, TimeValue& at) override;
    std::vector<TimeValue> StateTimesIn(int eventID, TimeValue from, TimeValue to) override;
    // The total over the memory limit.
    bool OverLimit() override;
    // Whether the sampling grid holds t (for recording through ICVNCache).
    virtual bool IsSampledTime(int eventID, TimeValue t);

    // ---- memory and clearing ----
    void UpdateMemoryCounters(TimeValue t, std::int64_t added, std::int64_t newTotal);
    bool ClearCacheInterval(int eventID, Interval interval);
    void RecountMemory();
    bool TrimToRangeAndSampling();
    bool EnforceMemoryLimit();
    // The counted total in words (64-bit; parameter 22 shows it clamped).
    std::int64_t TotalWords() const { return totalWords_; }
    bool CountersValid() const { return countersValid_; }

    // The Update command over the Update/Clear range; the result of the last
    // one stays readable.
    const CacheUpdateResult& LastUpdate() const override { return lastUpdate_; }
    CacheUpdateResult RunUpdate(const CacheUpdateOptions& base);

    void UpdateExclusionMask();
    CacheStore* FindStore(int eventID) const;
    const std::vector<CacheStore*>& Stores() const { return stores_; }
    int NumPostCacheCopies() const { return static_cast<int>(postCacheCopies_.size()); }

    // ---- rollout ----
    // Sends WM_COMMAND code to the map's window; without a map to the block's
    // own rollout and every Particle View map of the operator.
    void RefreshUI(WPARAM code, IParamMap2* map = nullptr);
    // Add By List: the select-by-name dialog over the operator nodes.
    void AddByList();
    bool FollowsTime() const { return followingTime_; }
    // The label 1173 follows the time slider.
    void TimeChanged(TimeValue t) override;
    // The select-by-name dialog of Add By List.
    const char* dialogTitle() override;
    const char* buttonText() override;
    BOOL singleSelect() override { return FALSE; }
    BOOL useFilter() override { return TRUE; }
    int filter(INode* node) override;
    BOOL useProc() override { return TRUE; }
    void proc(INodeTab& nodeTab) override;
    BOOL doCustomHilite() override { return FALSE; }
    BOOL showHiddenAndFrozen() override { return FALSE; }

private:
    bool UseAtPasses() const;
    bool RangePasses(TimeValue t, bool recording) const;
    Interval UpdateRange() const;
    void WriteTotals(std::int64_t total);
    void DeletePostCacheCopies();
    void ClearAllStores(Interval interval);
    // Holds the counters' controllers as references 1 and 2 once they exist.
    void HoldCounterControllers();
    // The words an Update's frame of the event at t replaces: what the
    // update will still replace (StillToReplace), or, outside an update,
    // the frame and record held at t.
    std::int64_t WordsReplacedBy(int eventID, TimeValue t) const;
    // After a load: the range times held to what the spinners set.
    std::unique_ptr<CacheLoadCheck> timesCheck_;

    IParamBlock2* pblock_ = nullptr;
    ReferenceTarget* frameWordsControl_ = nullptr;
    ReferenceTarget* frameKControl_ = nullptr;
    int inRender_ = 0;
    std::string dropReason_;  // why the recorder's last frame was dropped
    std::vector<CacheStore*> stores_;
    bool countersValid_ = true;
    bool clearing_ = false;
    unsigned exclusionMask_ = 0;
    std::int64_t totalWords_ = 0;
    std::map<IObject*, IObject*> postCacheCopies_;
    TimeValue postCacheTime_ = TIME_NegInfinity;
    bool hasPostCacheTime_ = false;
    bool recording_ = false;
    TimeValue recordingFrom_ = 0;
    std::vector<CacheReplacedRange> stillToReplace_;  // told by the recorder before each frame
    CacheUpdateResult lastUpdate_;
    HBITMAP activeIcon_ = nullptr;
    HBITMAP inactiveIcon_ = nullptr;
    bool followingTime_ = false;
    std::string text_;
};

// The rollout's dialog procedure; UpdateControls enables the controls that
// apply (command 100).
class PFOperatorCacheSelectiveDlgProc : public ParamMap2UserDlgProc {
public:
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    static void UpdateControls(HWND hWnd, IParamBlock2* block);
};

ClassDesc2* GetPFOperatorCacheSelectiveDesc();

}  // namespace RADudeda
