// The cache-file object and the budget (CVNCacheFile.h): lazy loading, the
// time index, writing back and unloading, and the object's chunks.
#include "dataoperator/cache/CVNCacheFile.h"

#include "common/PluginCommon.h"
#include "host/base/Assert.h"
#include "host/base/FileSystem.h"
#include "host/base/Log.h"
#include "host/object/Hold.h"
#include "host/object/ILoad.h"
#include "host/object/ISave.h"
#include "host/scene/Interface.h"

#include "core/CVNFileReports.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <utility>

namespace RADudeda {

namespace {

constexpr const char* kLogTitle = "Cache Disk";

std::int64_t TicksPerFrame() {
    Interface* ip = GetCOREInterface();
    return ip ? std::max(ip->GetTicksPerFrame(), 1) : 160;
}

TimeValue ClampTime(std::int64_t t) {
    return static_cast<TimeValue>(
        std::clamp<std::int64_t>(t, std::numeric_limits<TimeValue>::min(), std::numeric_limits<TimeValue>::max()));
}

// The largest entry below r of an ascending list, or negative infinity; true
// when r is an entry.
bool FindCachedTime(const std::vector<TimeValue>& times, std::int64_t r, std::int64_t& below) {
    below = TIME_NegInfinity;
    auto it = std::lower_bound(times.begin(), times.end(), r,
                               [](TimeValue a, std::int64_t b) { return static_cast<std::int64_t>(a) < b; });
    if (it != times.end() && *it == r) return true;
    if (it != times.begin()) below = *(it - 1);
    return false;
}

class CVNCacheFileDesc : public ClassDesc {
public:
    int IsPublic() override { return 0; }
    void* Create(BOOL) override { return new CVNCacheFile; }
    const TCHAR* ClassName() override { return "Cache File"; }
    SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
    Class_ID ClassID() override { return kCVNCacheFileClassID; }
    const TCHAR* Category() override { return "Riredove Zava"; }
    const TCHAR* InternalName() override { return "CacheFile"; }
    HINSTANCE HInstance() override { return CorvaneShared::PluginModuleHandle(); }
};

}  // namespace

ClassDesc* GetCVNCacheFileDesc() {
    static CVNCacheFileDesc desc;
    return &desc;
}

// ---- budget ----

void CacheFileBudget::SetLimit(std::int64_t words) {
    limit_ = words;
    Trim();
}

bool CacheFileBudget::AddLoadedFile(CVNCacheFile* file) {
    if (!file) return false;
    const std::int64_t size = file->GetLoadedSize();
    total_ += size;
    loaded_.push_back(file);
    sizes_.push_back(size);
    Trim();
    return true;
}

bool CacheFileBudget::RemoveFile(CVNCacheFile* file) {
    if (!file) return false;
    auto it = std::find(loaded_.begin(), loaded_.end(), file);
    if (it != loaded_.end()) {
        const auto i = it - loaded_.begin();
        total_ -= sizes_[static_cast<size_t>(i)];
        sizes_.erase(sizes_.begin() + i);
        loaded_.erase(it);
    }
    return true;
}

void CacheFileBudget::Refresh(CVNCacheFile* file) {
    if (!file) return;
    RemoveFile(file);
    AddLoadedFile(file);
}

void CacheFileBudget::Trim() {
    if (held_ > 0) return;
    size_t i = 0;
    while (total_ > limit_ && i + 1 < loaded_.size()) {
        // Data that could not be written stays loaded, and is not written
        // again here: each trim would otherwise retry (and report) it.
        if (loaded_[i]->WriteFailed() || !loaded_[i]->Unload()) {
            ++i;
            continue;
        }
        total_ -= sizes_[i];
        loaded_.erase(loaded_.begin() + static_cast<long>(i));
        sizes_.erase(sizes_.begin() + static_cast<long>(i));
    }
}

// ---- the object ----

CVNCacheFile::CVNCacheFile(std::string readName, std::string writeName, int frameIndex, CacheFileBudget* budget,
                           Corvane::CacheFileForm form)
    : readName_(std::move(readName)),
      writeName_(std::move(writeName)),
      frameIndex_(frameIndex),
      budget_(budget),
      form_(form) {}

CVNCacheFile::~CVNCacheFile() {
    if (unsaved_ && !RetryWrite()) {
        size_t frames = 0;
        for (auto& [event, store] : stores_) frames += store ? store->stateFrames.size() : 0;
        GetHostLog().LogEntry(SYSLOG_ERROR, NO_DIALOG, kLogTitle,
                              "The cached frame %d (%zu state frames) could not be written to \"%s\" and is lost",
                              frameIndex_, frames, HostPath(writeName_.c_str()).c_str());
    }
    {
        const bool holding = theHold.Holding();
        if (holding) theHold.Suspend();
        DeleteAllRefs();
        if (holding) theHold.Resume();
    }
    DeleteStores();
    timeIndex_.clear();
}

std::int64_t CVNCacheFile::FrameStart() const { return static_cast<std::int64_t>(frameIndex_) * TicksPerFrame(); }

void CVNCacheFile::DeleteStores() {
    for (auto& [event, store] : stores_) delete store;
    stores_.clear();
}

CacheStore* CVNCacheFile::StoreOf(int eventID) const {
    auto it = stores_.find(static_cast<unsigned>(eventID));
    return it == stores_.end() ? nullptr : it->second;
}

CacheStore* CVNCacheFile::EnsureStore(int eventID) {
    CacheStore*& store = stores_[static_cast<unsigned>(eventID)];
    if (!store) store = new CacheStore(eventID);
    return store;
}

void CVNCacheFile::RebuildTimeIndex(int eventID) {
    std::vector<TimeValue>& times = timeIndex_[static_cast<unsigned>(eventID)];
    times.clear();
    if (CacheStore* store = StoreOf(eventID))
        for (const CacheStateFrame* frame : store->stateFrames) times.push_back(frame->time);
}

void CVNCacheFile::Report(const std::string& text, const std::string& status) {
    if (holding_) {
        if (!wroteWhileHolding_) held_.emplace_back(text, status);
        return;
    }
    GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, kLogTitle, "%s", text.c_str());
    if (!status.empty()) ShowTempStatus(status.c_str(), 5000);
}

void CVNCacheFile::HoldReports() { holding_ = true; }

void CVNCacheFile::EndHolding() {
    // What was judged while holding was told now or not at all: a later
    // read judges the file as it then is.
    if (holding_) partReported_ = sizesReported_ = false;
    holding_ = false;
    wroteWhileHolding_ = false;
    held_.clear();
}

void CVNCacheFile::TellHeldReports() {
    auto held = std::move(held_);
    EndHolding();
    for (const auto& [text, status] : held) Report(text, status);
}

void CVNCacheFile::DropHeldReports() { EndHolding(); }

void CVNCacheFile::ReportUnreadable(const std::string& what) {
    // A warning (a loss the headless commands print), one per file.
    const std::string path = HostPath(readName_.c_str());
    Report("The cache file \"" + path + "\" " + what + "; frame " + std::to_string(frameIndex_) + " has no cached data",
           "Cache Disk: unreadable cache file " + path);
}

namespace {

// Why the file cannot be opened for reading ("" when it can). Opened without
// waiting: something that is no file (a pipe) must not hold the playback.
std::string OpenFailure(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    struct stat st {};
    std::string why;
    if (::fstat(fd, &st) != 0)
        why = std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        why = std::strerror(EISDIR);
    else if (!S_ISREG(st.st_mode))
        why = "not a regular file";
    ::close(fd);
    return why;
}

// What a read cache-file object lacks that a written one always has: every
// store names its event and holds state frames or records, each state with
// its particles at a time of the object's frame ("" when nothing is
// missing). A damaged word the reader could pass over (a chunk id, a class
// id, a time) shows here.
std::string MissingData(const std::map<unsigned, CacheStore*>& stores, std::int64_t frameTicks) {
    if (stores.empty()) return "holds no cached particles";
    for (const auto& [event, store] : stores) {
        if (!store || store->eventID == 0) return "holds a store of no event";
        if (store->stateFrames.empty() && store->records.empty())
            return "holds an empty store of event " + std::to_string(event);
        for (const CacheStateFrame* frame : store->stateFrames) {
            if (!frame->container) return "holds a state of event " + std::to_string(event) + " without particles";
            // Relative times of a frame: after the previous frame's end, up to its own.
            if (frame->time > 0 || frame->time <= -frameTicks)
                return "holds a state of event " + std::to_string(event) +
                       " outside its frame (damaged, or written at another frame rate)";
        }
    }
    return "";
}

}  // namespace

bool CVNCacheFile::LoadFromFile() {
    // What is held in memory and not yet written is never replaced.
    if (unsaved_) {
        loadState_ = kCacheFileLoaded;
        return true;
    }
    if (unreadable_) return false;
    // No data from the file: reported once, not read again until the object
    // goes or its file is rewritten. Nothing is held, so the frame counts as
    // loaded and empty: what is recorded next replaces the file.
    auto unreadable = [&](const std::string& what) {
        unreadable_ = true;
        ReportUnreadable(what);
        DeleteStores();
        timeIndex_.clear();
        const bool wasLoaded = loadState_ == kCacheFileLoaded;
        loadState_ = kCacheFileLoaded;
        if (budget_ && !wasLoaded) budget_->AddLoadedFile(this);
        return false;
    };
    const std::string native = HostPath(readName_.c_str());
    std::error_code ec;
    if (!DoesFileExist(readName_.c_str())) {
        // Something else in the file's place (a folder) cannot be read.
        if (std::filesystem::exists(std::filesystem::symlink_status(native, ec)))
            return unreadable("could not be opened (" + OpenFailure(native) + ")");
        // An unloaded frame had its file: gone now, it has no data to give.
        if (loadState_ == kCacheFileUnloaded) return false;
        // A frame not written yet: loaded and empty, so what is recorded into
        // it is seen.
        DeleteStores();
        timeIndex_.clear();
        const bool wasLoaded = loadState_ == kCacheFileLoaded;
        loadState_ = kCacheFileLoaded;
        if (budget_ && !wasLoaded) budget_->AddLoadedFile(this);
        return true;
    }
    if (const std::string why = OpenFailure(native); !why.empty())
        return unreadable("could not be opened (" + why + ")");
    ReferenceTarget* read = nullptr;
    IOResult result;
    std::string readerSaid;
    {
        // What the reader has to say goes into the one report of the file.
        Corvane::FileReportCapture capture;
        result = Corvane::LoadCVNCacheFromFile(read, readName_.c_str());
        readerSaid = capture.Text();
    }
    auto* loaded = result == IO_OK ? dynamic_cast<CVNCacheFile*>(read) : nullptr;
    if (!loaded) {
        if (result == IO_OK) {
            HostAssert("CVNCacheFile", __LINE__);
            if (read) read->DeleteThis();
        }
        return unreadable("is damaged or truncated" + (readerSaid.empty() ? std::string() : " (" + readerSaid + ")"));
    }
    if (const std::string missing = MissingData(loaded->stores_, TicksPerFrame()); !missing.empty()) {
        loaded->DeleteThis();
        return unreadable("is damaged: it " + missing);
    }
    // A part the owner cannot use is said once per object; the rest plays.
    if (storeCheck_ && !partReported_)
        for (const auto& [event, store] : loaded->stores_) {
            std::vector<std::int64_t> times;
            for (const CacheStateFrame* frame : store->stateFrames) times.push_back(FrameStart() + frame->time);
            if (const std::string why = storeCheck_(event, times); !why.empty()) {
                partReported_ = true;
                Report("The cache file \"" + HostPath(readName_.c_str()) + "\" " + why + "; that part of frame " +
                           std::to_string(frameIndex_) + " is not played back",
                       "");
                break;
            }
        }
    if (fileCheck_ && !partReported_) {
        std::vector<unsigned> events;
        for (const auto& [event, store] : loaded->stores_)
            if (store) events.push_back(event);
        if (const std::string why = fileCheck_(events); !why.empty()) {
            partReported_ = true;
            Report("The cache file \"" + HostPath(readName_.c_str()) + "\" " + why +
                       "; that event has no cached data at frame " + std::to_string(frameIndex_),
                   "");
        }
    }
    DeleteStores();
    timeIndex_.clear();
    int repaired = 0;
    for (auto& [event, store] : loaded->stores_) {
        if (!store) continue;
        repaired += store->repairedSizes;
        stores_[event] = store;
        store = nullptr;
        RebuildTimeIndex(static_cast<int>(event));
    }
    loaded->stores_.clear();
    loaded->DeleteThis();
    // Damaged sizes are said once per file, not at every reload.
    if (repaired > 0 && !sizesReported_) {
        sizesReported_ = true;
        Report("The cache file \"" + native + "\" held " + std::to_string(repaired) + " damaged size" +
                   (repaired == 1 ? "; it counts" : "s; they count") + " what the particles measure",
               "");
    }
    const bool wasLoaded = loadState_ == kCacheFileLoaded;
    loadState_ = kCacheFileLoaded;
    if (budget_) {
        if (wasLoaded) budget_->RemoveFile(this);
        budget_->AddLoadedFile(this);
    }
    return true;
}

bool CVNCacheFile::Unload() {
    if (unsaved_ && !SaveIfChanged()) return false;
    DeleteStores();
    loadState_ = kCacheFileUnloaded;
    return true;
}

bool CVNCacheFile::SaveIfChanged() {
    if (!unsaved_) return true;
    if (writeFailed_) return false;  // tried again only at a retry point
    const IOResult result = Corvane::SaveCVNCacheToFile(this, writeName_.c_str(), false, form_, &writeCause_);
    if (result == IO_OK) {
        if (holding_) wroteWhileHolding_ = true;
        writeCause_.clear();
        unsaved_ = false;
        writeReported_ = false;
        unreadable_ = false;  // the file is ours again
        return true;
    }
    // The data stays, and so does the flag: a retry point tries again.
    writeFailed_ = true;
    if (!writeReported_) {
        writeReported_ = true;
        const std::string path = HostPath(writeName_.c_str());
        GetHostLog().LogEntry(SYSLOG_ERROR, NO_DIALOG, kLogTitle,
                              "The cached frame %d could not be written to \"%s\"; it is kept in memory and "
                              "written again later",
                              frameIndex_, path.c_str());
        const std::string status = "Cache Disk: could not write " + path;
        ShowTempStatus(status.c_str(), 5000);
    }
    return false;
}

bool CVNCacheFile::RetryWrite() {
    writeFailed_ = false;
    return SaveIfChanged();
}

bool CVNCacheFile::RemoveTimes(int eventID, TimeValue from, TimeValue to) {
    if (loadState_ != kCacheFileLoaded) LoadFromFile();
    CacheStore* store = StoreOf(eventID);
    if (!store) return false;
    const std::int64_t start = FrameStart();
    const std::int64_t lo = static_cast<std::int64_t>(from) - start, hi = static_cast<std::int64_t>(to) - start;
    auto drop = [&](auto& list) {
        bool any = false;
        for (auto*& entry : list)
            if (entry->time >= lo && entry->time <= hi) {
                delete entry;
                entry = nullptr;
                any = true;
            }
        list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
        return any;
    };
    const bool frames = drop(store->stateFrames);
    const bool records = drop(store->records);
    if (!frames && !records) return false;
    RebuildTimeIndex(eventID);
    unsaved_ = true;
    return true;
}

bool CVNCacheFile::IsEmpty() const {
    for (const auto& [event, store] : stores_)
        if (store && (!store->stateFrames.empty() || !store->records.empty())) return false;
    return true;
}

std::int64_t CVNCacheFile::GetLoadedSize() const {
    if (loadState_ != kCacheFileLoaded) return 0;
    std::int64_t sum = 0;
    for (const auto& [event, store] : stores_)
        if (store)
            for (const CacheStateFrame* frame : store->stateFrames) sum += frame->sizeWords;
    return sum;
}

bool CVNCacheFile::HasCachedData(int eventID, TimeValue& t) {
    if (loadState_ == kCacheFileNeverLoaded && !LoadFromFile()) {
        t = TIME_NegInfinity;
        return false;
    }
    const std::int64_t start = FrameStart();
    const std::int64_t r = static_cast<std::int64_t>(t) - start;
    std::int64_t below = TIME_NegInfinity;
    if (eventID == 0) {
        std::int64_t latest = TIME_NegInfinity;
        for (const auto& [event, times] : timeIndex_) {
            std::int64_t b = TIME_NegInfinity;
            if (FindCachedTime(times, r, b)) return true;
            latest = std::max(latest, b);
        }
        below = latest;
    } else {
        auto it = timeIndex_.find(static_cast<unsigned>(eventID));
        if (it == timeIndex_.end()) {
            t = TIME_NegInfinity;
            return false;
        }
        if (FindCachedTime(it->second, r, below)) {
            CacheStore* store = StoreOf(eventID);
            if (!store) return true;  // unloaded: the index answers
            TimeValue rel = ClampTime(r);
            if (store->HasFrame(rel)) return true;
            below = rel;
        }
    }
    t = below == TIME_NegInfinity ? TIME_NegInfinity : ClampTime(below + start);
    return false;
}

IObject* CVNCacheFile::GetCachedContainer(int eventID, TimeValue t, Tab<IObject*>& actionStates, int& aux) {
    if (eventID == 0) {
        HostAssert("CVNCacheFile", __LINE__);
        return nullptr;
    }
    if (loadState_ != kCacheFileLoaded && !LoadFromFile()) return nullptr;
    CacheStore* store = StoreOf(eventID);
    if (!store) return nullptr;
    return store->GetFrame(ClampTime(static_cast<std::int64_t>(t) - FrameStart()), actionStates, aux);
}

std::int64_t CVNCacheFile::RecordCacheFrame(int eventID, TimeValue t, INode* node, IObject* container,
                                            std::int64_t size) {
    const TimeValue rel = ClampTime(static_cast<std::int64_t>(t) - FrameStart());
    if (loadState_ != kCacheFileLoaded) LoadFromFile();
    if (!StoreOf(eventID)) {
        EnsureStore(eventID);
        RebuildTimeIndex(eventID);
    }
    return StoreOf(eventID)->AddRecord(rel, node, container, size);
}

std::int64_t CVNCacheFile::RemoveCacheRecord(int eventID, TimeValue t) {
    if (loadState_ != kCacheFileLoaded && !LoadFromFile()) return 0;
    CacheStore* store = StoreOf(eventID);
    return store ? store->RemoveRecord(ClampTime(static_cast<std::int64_t>(t) - FrameStart())) : 0;
}

void CVNCacheFile::ResetRecordCursor(int eventID, TimeValue t) {
    if (loadState_ != kCacheFileLoaded && !LoadFromFile()) return;
    if (CacheStore* store = StoreOf(eventID))
        store->ResetRecordCursor(ClampTime(static_cast<std::int64_t>(t) - FrameStart()));
}

IObject* CVNCacheFile::GetRecordedContainer(int eventID, TimeValue t, INode* node) {
    if (loadState_ != kCacheFileLoaded && !LoadFromFile()) return nullptr;
    CacheStore* store = StoreOf(eventID);
    return store ? store->GetRecordedContainer(ClampTime(static_cast<std::int64_t>(t) - FrameStart()), node) : nullptr;
}

void CVNCacheFile::AddStateFrame(int eventID, TimeValue t, IObject* container, const std::vector<IObject*>& states,
                                 int aux, std::int64_t sizeWords) {
    // The budget measures this object once its frame is replaced.
    const CacheFileBudget::TrimLater later(budget_);
    if (loadState_ != kCacheFileLoaded) LoadFromFile();
    CacheStore* store = EnsureStore(eventID);
    const TimeValue rel = ClampTime(static_cast<std::int64_t>(t) - FrameStart());
    store->RemoveStateFrame(rel);
    store->AddStateFrame(rel, container, states, aux, sizeWords);
    RebuildTimeIndex(eventID);
    unsaved_ = true;
    if (budget_) budget_->Refresh(this);
}

void CVNCacheFile::AddRecord(int eventID, TimeValue t, INode* node, IObject* waiting) {
    if (loadState_ != kCacheFileLoaded) LoadFromFile();
    CacheStore* store = EnsureStore(eventID);
    const TimeValue rel = ClampTime(static_cast<std::int64_t>(t) - FrameStart());
    store->RemoveRecord(rel);
    store->AddRecord(rel, node, waiting, 0);
    unsaved_ = true;
}

// ---- the object's chunks ----

IOResult CVNCacheFile::Save(ISave* isave) {
    for (const auto& [event, store] : stores_) {
        // A store that holds nothing (an update removed its times) is not
        // written: read back, an empty store is a damaged one.
        if (!store || (store->stateFrames.empty() && store->records.empty())) continue;
        isave->BeginChunk(kCacheChunks::kStore);
        const IOResult result = store->Save(isave);
        if (result != IO_OK) return result;
        isave->EndChunk();
    }
    return IO_OK;
}

IOResult CVNCacheFile::Load(ILoad* iload) {
    IOResult result;
    while ((result = iload->OpenChunk()) == IO_OK) {
        IOResult stored = IO_OK;
        if (iload->CurChunkID() == kCacheChunks::kStore) {
            auto* store = new CacheStore;
            stored = store->Load(iload);
            if (stored == IO_OK) {
                // Two stores of one event: the later one stays, the earlier goes.
                CacheStore*& slot = stores_[static_cast<unsigned>(store->eventID)];
                delete slot;
                slot = store;
            } else {
                delete store;
            }
        }
        iload->CloseChunk();
        if (stored != IO_OK) return stored;
    }
    if (result == IO_ERROR) return IO_ERROR;
    loadState_ = kCacheFileLoaded;
    return IO_OK;
}

}  // namespace RADudeda
