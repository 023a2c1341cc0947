// Cache Disk: the particle cache that keeps one file per frame.
//
// Dropped into an event, it holds the particle states of every event of its
// system per frame in a CVNCacheFile backed by <folder>\<base><nnnn>.pfc
// (CacheDiskNaming.h), made the first time the frame is looked up or recorded
// into, read from disk only when data is needed and unloaded again, oldest
// first, when the loaded frames pass Memory_Limit (K). The scene holds only
// the operator's parameters and its memory limit, so caches outlive the
// session and the memory, and can be shared or cleared by range.
//
// Update (and Update All, for every Cache Disk of the scene) runs the shared
// recorder over the Update/Clear range: the sink adds each sampled time's
// state frame and record to the frame's object, marks it unsaved and moves
// the write mark to it, so a frame is written as soon as the recorder moves
// to the next one (and the last at the end). The times the recorder passes
// without a frame lose what they held (a frame file left empty is deleted),
// so an Update replaces its range. Without a file name, or while Use_At keeps
// the cache from recording, an Update records nothing and deletes nothing
// (CannotRecordReason). A frame file that cannot be written (or a
// stale one that cannot be deleted) stops the Update with a reason naming
// the path; what was recorded stays in memory and is written at the next
// retry point. Playback is the engine's, through the state-cache interface,
// frame file by frame file. Frame files are store-only unless [Cache]
// CompressFrameFiles=1 in the configuration file.
//
// Clear deletes the frame files (and frame objects) of the Update/Clear range,
// Clear All those of every Cache Disk over this one's range; Clear Memory
// drops the frame objects (writing unsaved data first) and keeps the files.
// A new Write_To_File is checked: a missing base name, trailing digits
// (trimmed), and another Cache Disk writing the same files are warned about.
#pragma once

#include "dataoperator/cache/CVNCacheFile.h"
#include "dataoperator/cache/CacheDiskNaming.h"
#include "dataoperator/cache/CacheUpdate.h"
#include "dataoperator/cache/ICVNCache.h"
#include "host/params/IParamMap2.h"
#include "host/particles/PFSimpleAction.h"
#include "host/particles/PFStateCache.h"
#include "host/scene/Interface.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class IParamBlock2;
class ClassDesc2;
class PostLoadCallback;

namespace RADudeda {

constexpr Class_ID kCacheDiskClassID(0x73626c0d, 0x1eb34200);

enum CacheDiskParam : short {
    kCD_UseAt = 0,
    kCD_RangeType = 1,
    kCD_StartTime = 2,
    kCD_EndTime = 3,
    kCD_SamplingType = 4,
    kCD_EveryNthFrame = 5,
    kCD_CacheTestResults = 6,
    kCD_WriteToFile = 7,
    kCD_Reserved8 = 8,
    kCD_Reserved9 = 9,
    kCD_FileNumberBase = 10,
    kCD_Reserved11 = 11,
    kCD_UpdateRangeType = 12,
    kCD_UpdateStartTime = 13,
    kCD_UpdateEndTime = 14,
    kCD_UpdateViewports = 15,
    kCD_ExcludeShape = 16,
    kCD_ExcludeScale = 17,
    kCD_ExcludeMapping = 18,
    kCD_ExcludeScriptData = 19,
    kCD_ExcludeMaterialID = 20,
    kCD_ExcludeRotation = 21,
    kCD_UsePostCacheOperators = 22,
    kCD_PostCacheOperators = 23,
    kCD_Reserved24 = 24,
    kCD_MemoryLimit = 25,
    kCD_Reserved26 = 26,
    kCD_Reserved27 = 27,
    kCD_Reserved28 = 28,
    kCD_Reserved29 = 29,
    kCD_Reserved30 = 30,
    kCD_Reserved31 = 31,
    kCD_Reserved32 = 32,
    kCD_Reserved33 = 33,
};

// Choices of the lists.
enum CacheDiskUseAt { kDiskUseAtViewport = 0, kDiskUseAtRender = 1, kDiskUseAtBoth = 2 };
enum CacheDiskRangeType { kDiskRangeActiveSegment = 0, kDiskRangeCustom = 1 };
enum CacheDiskSampling { kDiskSampleEveryFrame = 0, kDiskSampleIntegrationStep = 1, kDiskSampleNthFrame = 2 };

// Rollout messages (sent by the rollout through the block).
enum CacheDiskMessage : int {
    kMsgCacheDiskRolloutOpen = 78815,
    kMsgCacheDiskRolloutClose = 78816,
    kMsgCacheDiskClear = 78817,
    kMsgCacheDiskUpdate = 78818,
    kMsgCacheDiskClearAll = 78819,
    kMsgCacheDiskUpdateAll = 78820,
    kMsgCacheDiskAddByList = 78821,
    kMsgCacheDiskClearMemory = 78822,
    kMsgCacheDiskClearMemoryAll = 78823,
};
constexpr int kCacheDiskDialog = 423;
constexpr int kCacheDiskUpdateCommand = 100;
// The depot picture and the Particle View icons.
constexpr int kCacheDiskDepotBitmap = 466;
constexpr int kCacheDiskActiveIcon = 470;
constexpr int kCacheDiskInactiveIcon = 467;
// Chunk of the scene data: the budget's limit in words.
constexpr unsigned short kCacheDiskLimitChunk = 6000;

class PFOperatorCacheDiskDlgProc : public ParamMap2UserDlgProc {
public:
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    void DeleteThis() override {}
    static void UpdateControls(HWND hWnd, IParamBlock2* block);
};

class PFOperatorCacheDisk : public PFSimpleOperator,
                            public ICVNCache,
                            public ICVNCacheScript,
                            public IPFStateCache,
                            public ICacheUpdateSink,
                            public ICacheUpdateReport,
                            public HitByNameDlgCallback {
public:
    PFOperatorCacheDisk();
    // A loaded operator gets its block from the scene.
    explicit PFOperatorCacheDisk(bool loading);
    ~PFOperatorCacheDisk() override;

    ClassDesc* GetClassDesc() const override;
    Class_ID ClassID() override { return kCacheDiskClassID; }
    SClass_ID SuperClassID() override { return HELPER_CLASS_ID; }
    void GetClassName(TSTR& s) override { s = "Cache Disk"; }
    BaseInterface* GetInterface(Interface_ID id) override;
    using PFSimpleOperator::GetInterface;
    FPInterfaceDesc* GetDescByID(Interface_ID id) override;

    // ---- references and blocks ----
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

    // ---- IPFAction / IPFOperator: no work in the step ----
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

    // ---- ICVNCache ----
    bool HasCachedData(int eventID, TimeValue& t) override;
    IObject* GetCachedContainer(int eventID, TimeValue t, Tab<IObject*>& actionStates, int& aux) override;
    bool ValidateCacheTime(int eventID, TimeValue t, void* pointer) override;
    bool ClearCachedInterval(int flag, Interval interval, int mode) override;
    bool RemoveCacheRecord(int eventID, TimeValue t) override;
    bool RecordCacheFrame(int eventID, TimeValue t, INode* node, IObject* container) override;
    void ResetRecordCursor(int eventID, TimeValue t) override;
    IObject* GetRecordedContainer(int eventID, TimeValue t, INode* node) override;

    // ---- ICVNCacheScript: the commands ----
    bool Update() override;
    bool Clear() override;
    bool UpdateAll() override;
    bool ClearAll() override;
    bool ClearMemory() override { return ClearMemory(true); }
    bool ClearMemoryAll() override;
    bool ClearMemory(bool notify);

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
    bool AddRecord(int eventID, TimeValue t, INode* eventNode, IObject* waiting) override;
    bool ClearPassedTimes(int eventID, TimeValue from, TimeValue to) override;
    void BeginRecording(TimeValue from) override;
    bool EndRecording() override;
    std::string RefusalText() override;
    bool RefusedForWriting() override { return !failedPath_.empty(); }
    // The frame whose file could not be written (or deleted), by its time.
    bool RefusedAt(TimeValue& at) override;
    std::string CannotRecordReason() override;
    bool EarliestStateIn(int eventID, TimeValue from, TimeValue to, TimeValue& at) override;
    // The state times its frames hold in [from, to] (reading files on demand).
    std::vector<TimeValue> StateTimesIn(int eventID, TimeValue from, TimeValue to) override;
    bool KeptAt(TimeValue t) override;
    bool EarlierDataAt(TimeValue t) override;
    // Whether the sampling grid holds t (for recording through ICVNCache).
    virtual bool IsSampledTime(int eventID, TimeValue t);

    // ---- Particle View item: icons 470 and 467, the Use_At choice as suffix ----
    HBITMAP GetActivePViewIcon() override;
    HBITMAP GetInactivePViewIcon() override;
    bool HasDynamicName(TSTR& nameSuffix) override;

    // ---- Add By List (the select-by-name callback) ----
    const char* dialogTitle() override { return "Select Post-Cache Operators"; }
    const char* buttonText() override { return "Select"; }
    BOOL singleSelect() override { return FALSE; }
    BOOL useFilter() override { return TRUE; }
    int filter(INode* node) override;
    BOOL useProc() override { return TRUE; }
    void proc(INodeTab& nodeTab) override;
    BOOL doCustomHilite() override { return FALSE; }
    BOOL showHiddenAndFrozen() override { return FALSE; }

    // ---- naming, clearing, checks ----
    // Write_To_File taken apart, its missing folder resolved.
    CacheFileParts FileParts() const;
    std::string CacheFileNameOfFrame(std::int64_t frame) const;
    std::int64_t FrameIndexOf(TimeValue t) const;
    bool ClearFilesInInterval(Interval interval);
    void ValidateCacheFileName();
    void RefreshUI(IParamMap2* map = nullptr);
    Interval UpdateClearInterval() const;
    CacheUpdateResult RunUpdate(const CacheUpdateOptions& base);
    const CacheUpdateResult& LastUpdate() const override { return lastUpdate_; }

    // Inspection.
    CVNCacheFile* FrameObject(std::int64_t frame) const;
    const std::map<int, CVNCacheFile*>& Frames() const { return frames_; }
    CacheFileBudget& Budget() { return *budget_; }
    TimeValue WriteMark() const { return writeMark_; }
    int NumPostCacheCopies() const { return static_cast<int>(postCacheCopies_.size()); }
    void UpdateExclusionMask();
    // The files ClearFilesInInterval could not delete at its last run.
    const std::vector<std::string>& UndeletedFiles() const { return undeleted_; }

private:
    // Tells `visit` each frame's state times of the event in [from, to],
    // frame by frame in order, until it answers false (then true is returned).
    bool ForEachStateTimeIn(int eventID, TimeValue from, TimeValue to,
                            const std::function<bool(std::vector<TimeValue>&)>& visit);
    bool UseAtPasses() const;
    bool CustomRangePasses(TimeValue t) const;
    void FlushWriteMark(TimeValue t);
    // The latest time at or before t at which the cache holds a state of
    // the event, whatever the time.
    bool LatestCachedTime(int event, TimeValue t, TimeValue& stateTime);
    CVNCacheFile* CreateFrameObject(TimeValue t);
    void DropFrameObject(std::map<int, CVNCacheFile*>::iterator it);
    IObject* RunPostCacheOperators(int eventID, TimeValue t, IObject* container);
    void DeletePostCacheCopies();
    // Clear and Clear All: a current time inside the cleared interval goes
    // to its start, held to the times a saved scene opens at.
    void MoveTimeOutOf(Interval interval);
    Corvane::CacheFileForm FileForm() const;
    // Notes the first file of the update that could not be written (or
    // deleted); RefusalText names it.
    void NoteFailure(const char* what, const std::string& path, const std::string& cause,
                     TimeValue at = TIME_NegInfinity);

    // After a load: the range times and the sampling held to what the
    // controls set (HoldLoadedTimes), once every block has its values.
    void HoldLoadedTimes();
    std::unique_ptr<PostLoadCallback> timesCheck_;

    IParamBlock2* pblock_ = nullptr;
    int rendering_ = 0;
    std::map<int, CVNCacheFile*> frames_;
    unsigned exclusionMask_ = 0;
    std::unique_ptr<CacheFileBudget> budget_;
    std::map<IObject*, IObject*> postCacheCopies_;
    TimeValue postCacheTime_ = 0;
    TimeValue writeMark_ = TIME_NegInfinity;
    bool recording_ = false;
    TimeValue recordingFrom_ = 0;
    CacheUpdateResult lastUpdate_;
    // While recording: the frames that had a file when it began.
    std::set<std::int64_t> framesOnDisk_;
    // The frames this Update recorded into: what a read of their old files
    // said is told when it ends; the rest is not judged (HoldReports).
    std::set<std::int64_t> framesWritten_;
    // Whether an Update holds what a read of this frame's file says: a frame
    // of its range while it records.
    bool HoldsReportsOf(std::int64_t frame) const;
    std::string failedWhat_, failedPath_, failedCause_;
    TimeValue failedAt_ = TIME_NegInfinity;  // a time of the frame that failed
    // After an update: the frames whose data it could not write, each with
    // whether its file (of an earlier update) was there when it began.
    std::map<std::int64_t, bool> lostFrames_;
    // The frames' folder a replay found to be a plain file (said once).
    std::string warnedFolder_;
    std::string dropReason_;
    std::vector<std::string> undeleted_;
    HBITMAP activeIcon_ = nullptr;
    HBITMAP inactiveIcon_ = nullptr;
};

ClassDesc2* GetPFOperatorCacheDiskDesc();

// Every Cache Disk below the node (depth first, children in order), once per
// node that holds one; and those nodes.
void CollectCacheDiskOperators(INode* node, std::vector<PFOperatorCacheDisk*>& list);
void CollectCacheDiskNodes(INode* node, std::vector<INode*>& list);

}  // namespace RADudeda
