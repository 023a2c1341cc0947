// One frame of a disk cache: the cache-file object and the memory budget of
// its operator.
//
// A Cache Disk keeps one CVNCacheFile per frame it has looked up or recorded
// into, backed by one ".pfc" file. The object holds one frame store per event
// (keyed by the event's group-node handle) with times relative to the start
// of its frame, reads its file only when data is first needed, and keeps a
// per-event index of its state-frame times that survives an unload, so a
// lookup of an unloaded frame answers without reading the file again. What
// the file holds is the object itself: one chunk 6000 per store.
//
// The budget bounds the memory of the loaded frames of one operator: it
// counts the state frames' sizes in 4-byte words (records are not counted)
// and unloads the oldest loaded objects first, never the newest.
//
// Data is never lost silently. An object with unsaved data is written when
// it is flushed, unloaded or destroyed. A write that fails keeps the data and
// the unsaved flag, is reported once (the log and the status line, naming
// the native path) and is not tried again until an explicit retry point (the
// end of an update, Clear Memory, destruction): until then the budget passes
// the object over instead of writing it again for every frame loaded after
// it. A file that does not exist yet is an empty frame, so what is recorded
// into it is visible at once. A file that cannot be opened (and why), or is
// damaged or truncated, or lacks what every written frame holds (a store
// without its event or without any entry, a state without particles or
// outside the frame), is no data: reported once as a warning naming the native path
// and what is wrong, not read again, and replaced by the next write.
#pragma once

#include "core/CVNFiles.h"
#include "dataoperator/cache/CacheStore.h"
#include "host/object/ClassDesc.h"
#include "host/object/ReferenceTarget.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace RADudeda {

constexpr Class_ID kCVNCacheFileClassID(0x713c6498, 0x19de702c);

class CVNCacheFile;

class CacheFileBudget {
public:
    explicit CacheFileBudget(std::int64_t limitWords = 0) : limit_(limitWords) {}
    CacheFileBudget(const CacheFileBudget&) = delete;
    CacheFileBudget& operator=(const CacheFileBudget&) = delete;

    // Stores the limit in words and trims to it.
    void SetLimit(std::int64_t words);
    // Lists a loaded object as the newest, with its size now, and trims.
    bool AddLoadedFile(CVNCacheFile* file);
    // Takes the object off the list (true whether or not it was listed).
    bool RemoveFile(CVNCacheFile* file);
    // Measures a listed object again after data was added to it; it becomes
    // the newest, and the budget trims.
    void Refresh(CVNCacheFile* file);
    // Unloads the oldest objects while the total exceeds the limit, keeping
    // the newest; an object whose write failed (it cannot be unloaded without
    // losing data) is passed over, loaded and listed, without a new attempt.
    // Nothing while a TrimLater lives.
    void Trim();

    // While one lives, the budget does not trim; it trims when the last one
    // goes. An object whose data is being replaced is read first (it keeps
    // what it holds of other events): what it is about to lose must not
    // unload other objects.
    class TrimLater {
    public:
        explicit TrimLater(CacheFileBudget* budget) : budget_(budget) {
            if (budget_) ++budget_->held_;
        }
        ~TrimLater() {
            if (budget_ && --budget_->held_ == 0) budget_->Trim();
        }
        TrimLater(const TrimLater&) = delete;
        TrimLater& operator=(const TrimLater&) = delete;

    private:
        CacheFileBudget* budget_;
    };

    std::int64_t Limit() const { return limit_; }
    std::int64_t Total() const { return total_; }
    const std::vector<CVNCacheFile*>& Loaded() const { return loaded_; }

private:
    std::int64_t limit_ = 0;
    std::int64_t total_ = 0;
    std::vector<CVNCacheFile*> loaded_;
    std::vector<std::int64_t> sizes_;
    int held_ = 0;  // live TrimLater guards
};

enum CacheFileLoadState { kCacheFileNeverLoaded = 0, kCacheFileUnloaded = 1, kCacheFileLoaded = 2 };

class CVNCacheFile : public ReferenceTarget {
public:
    // What the host's loader makes.
    CVNCacheFile() = default;
    CVNCacheFile(std::string readName, std::string writeName, int frameIndex, CacheFileBudget* budget,
                 Corvane::CacheFileForm form = Corvane::CacheFileForm::StoreOnly);
    ~CVNCacheFile() override;

    void GetClassName(TSTR& s) override { s = "Cache File"; }
    Class_ID ClassID() override { return kCVNCacheFileClassID; }
    SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override { return REF_SUCCEED; }
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

    // ---- what the operator calls; times are absolute ticks ----
    // True for an exact state-frame time of the event (event 0: of any event);
    // otherwise false with t moved to the latest earlier state-frame time of
    // this frame, or negative infinity.
    bool HasCachedData(int eventID, TimeValue& t);
    IObject* GetCachedContainer(int eventID, TimeValue t, Tab<IObject*>& actionStates, int& aux);
    std::int64_t RecordCacheFrame(int eventID, TimeValue t, INode* node, IObject* container, std::int64_t size);
    std::int64_t RemoveCacheRecord(int eventID, TimeValue t);
    void ResetRecordCursor(int eventID, TimeValue t);
    IObject* GetRecordedContainer(int eventID, TimeValue t, INode* node);
    // What an update adds: a state frame (taken over) and the record of the
    // waiting particles (copied) at t, replacing what was there; both mark
    // the object unsaved.
    void AddStateFrame(int eventID, TimeValue t, IObject* container, const std::vector<IObject*>& states, int aux,
                       std::int64_t sizeWords);
    void AddRecord(int eventID, TimeValue t, INode* node, IObject* waiting);

    bool LoadFromFile();
    // What the owner knows of the scene: for one store read from the file,
    // its event and its states' times (absolute ticks), why the owner cannot
    // play them back ("" when it can). The first store that fails it is
    // named in one warning per object (what it holds cannot be used: a
    // damaged word, or a file of another scene or recorder); the rest of
    // the file plays.
    using StoreCheck = std::function<std::string(unsigned event, const std::vector<std::int64_t>& stateTimes)>;
    void SetStoreCheck(StoreCheck check) { storeCheck_ = std::move(check); }
    // What the owner knows of the whole file: given the events it holds
    // stores of, why it lacks one a written file would hold ("" when it
    // lacks none). Said in the same one warning per object; the event
    // without a store has no cached data at the frame.
    using FileCheck = std::function<std::string(const std::vector<unsigned>& events)>;
    void SetFileCheck(FileCheck check) { fileCheck_ = std::move(check); }
    // While an Update records, what a read says of the file (damaged, a
    // store the owner cannot use) is held, not told: the Update reads frame
    // files it passes over only to take its own systems' states out of them,
    // and rewrites the ones it records into. What a read of a file this
    // object wrote while holding says is dropped (that file is the Update's
    // own, part way through). TellHeldReports tells what was held (a frame
    // the Update wrote: its old file was damaged), DropHeldReports forgets it
    // (a frame the Update did not write) so that a later read may tell it.
    void HoldReports();
    void TellHeldReports();
    void DropHeldReports();
    // Writes unsaved data first; false (nothing freed) when that failed.
    bool Unload();
    // Writes the object when it holds unsaved data; false when the write
    // failed, now or before (a failed write is not tried again here).
    bool SaveIfChanged();
    // An explicit retry point: a failed write is tried once more.
    bool RetryWrite();
    // Removes the event's state frames and records in [from, to] (absolute
    // ticks), reading the file first when needed; true when anything went
    // (the object is then unsaved).
    bool RemoveTimes(int eventID, TimeValue from, TimeValue to);
    // Whether the loaded object holds no state frame and no record.
    bool IsEmpty() const;
    // Sum of the state frames' sizes in words while loaded, else 0.
    std::int64_t GetLoadedSize() const;

    int LoadState() const { return loadState_; }
    // Its file was there but gave no data (reported when it was read).
    bool Unreadable() const { return unreadable_; }
    bool HasUnsavedData() const { return unsaved_; }
    // Its last write failed and no retry point has come since.
    bool WriteFailed() const { return writeFailed_; }
    // Why the last write failed, in the system's words ("Permission denied").
    const std::string& WriteFailureCause() const { return writeCause_; }
    void MarkUnsaved() { unsaved_ = true; }
    // The frame is being cleared: what it holds unwritten is not written.
    void DiscardChanges() {
        unsaved_ = false;
        writeFailed_ = false;
    }
    int FrameIndex() const { return frameIndex_; }
    const std::string& ReadFileName() const { return readName_; }
    const std::string& WriteFileName() const { return writeName_; }
    const std::map<unsigned, CacheStore*>& Stores() const { return stores_; }
    const std::map<unsigned, std::vector<TimeValue>>& TimeIndex() const { return timeIndex_; }

private:
    std::int64_t FrameStart() const;
    CacheStore* StoreOf(int eventID) const;
    CacheStore* EnsureStore(int eventID);
    void RebuildTimeIndex(int eventID);
    void DeleteStores();
    void ReportUnreadable(const std::string& what);
    // A warning of the file's read, with its status-line text ("" for none).
    void Report(const std::string& text, const std::string& status);
    void EndHolding();

    std::map<unsigned, CacheStore*> stores_;
    int loadState_ = kCacheFileNeverLoaded;
    std::string readName_;
    std::string writeName_;
    int frameIndex_ = 0;
    bool unsaved_ = false;
    std::map<unsigned, std::vector<TimeValue>> timeIndex_;
    CacheFileBudget* budget_ = nullptr;
    Corvane::CacheFileForm form_ = Corvane::CacheFileForm::StoreOnly;
    bool unreadable_ = false;     // the file was damaged: not read again
    bool sizesReported_ = false;  // its damaged frame sizes were logged
    bool writeReported_ = false;  // a failed write was reported
    bool writeFailed_ = false;    // not written again before a retry point
    std::string writeCause_;      // why the last write failed
    StoreCheck storeCheck_;
    FileCheck fileCheck_;
    bool partReported_ = false;  // a store the owner cannot use was reported
    bool holding_ = false;       // reports are held (HoldReports)
    bool wroteWhileHolding_ = false;
    std::vector<std::pair<std::string, std::string>> held_;  // warning and status texts
};

ClassDesc* GetCVNCacheFileDesc();

}  // namespace RADudeda
