// Scene files. Stream "ZavaScene" (compressed) holds, at the top level:
//   0x5000 scene header: uint32 version, uint32 ticks per frame, int32 current
//          time, int32 animation start, int32 animation end
//   the host's object section, whose roots are the scene's nodes in
//   depth-first order, the scene root first.
// Each node saves the object indices of its children; the loader rebuilds the
// tree from them, refusing indices that are not nodes, a node with two
// parents, and cycles.
#include "host/scene/SceneFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "host/base/Base.h"
#include "host/base/FileSystem.h"
#include "host/object/Hold.h"
#include "host/object/ObjectStreamLoad.h"
#include "host/object/ObjectStreamSave.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/storage/CompoundFile.h"
#include "host/storage/CompressedStream.h"
#include "host/storage/TemporaryFile.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr USHORT kSceneHeaderChunk = 0x5000;
constexpr const char* kSceneFileTitle = "Scene File";
// A scene stream larger than this is not one this host wrote.
constexpr std::uint64_t kMaxSceneStreamBytes = 1ull << 31;

std::wstring Wide(const std::string& s) {
    WStr w(s.c_str());
    return std::wstring(w.data());
}

IOResult Fail(const char* path, const char* what) {
    GetHostLog().LogEntry(SYSLOG_ERROR, DISPLAY_DIALOG, kSceneFileTitle, "%s: %s", path, what);
    return IO_ERROR;
}

struct SceneHeader {
    std::uint32_t version;
    std::uint32_t ticksPerFrame;
    std::int32_t time;
    std::int32_t animStart;
    std::int32_t animEnd;
};

void CollectNodes(INode* node, std::vector<ReferenceMaker*>& out) {
    out.push_back(node);
    for (int i = 0; i < node->NumberOfChildren(); ++i) CollectNodes(node->GetChildNode(i), out);
}

// Compresses the scene's stream into the file's stream: from memory, or from
// the scratch file it was spilled to, a piece at a time.
bool WriteStream(IStorage* storage, const std::vector<std::uint8_t>& bytes, std::FILE* spilled) {
    IStream* stream = nullptr;
    if (FAILED(storage->CreateStream(kSceneStreamName, STGM_WRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, 0, &stream)))
        return false;
    bool ok = true;
    CompressedStream* writer = CompressedStreamOpen(stream, kSceneStreamName, 0, "wb");
    if (!writer) {
        ok = false;
    } else if (spilled) {
        // Pieces of several blocks, so that the blocks of one piece are
        // compressed on several cores at once.
        std::vector<std::uint8_t> piece(kCompressedBlockSize * 8);
        ok = std::fseek(spilled, 0, SEEK_SET) == 0;
        while (ok) {
            const size_t n = std::fread(piece.data(), 1, piece.size(), spilled);
            if (n == 0) {
                ok = !std::ferror(spilled);
                break;
            }
            ok = CompressedStreamWrite(writer, piece.data(), static_cast<long>(n)) == static_cast<long>(n);
        }
        if (CompressedStreamClose(writer) != 0) ok = false;
    } else {
        size_t done = 0;
        while (ok && done < bytes.size()) {
            const long part = static_cast<long>(std::min<size_t>(bytes.size() - done, 1u << 24));
            ok = CompressedStreamWrite(writer, bytes.data() + done, part) == part;
            done += static_cast<size_t>(part);
        }
        if (CompressedStreamClose(writer) != 0) ok = false;
    }
    stream->Release();
    return ok;
}

// Reads the scene's stream: into `bytes`, or, when `file` is given, into that
// scratch file (`bytes` then stays empty).
// A write to `file` that fails (a full temporary folder, the file-size
// limit) is no fault of the stream: `scratchError` then holds the system's
// error number (or -1 without one), so that the caller reads another way.
bool ReadStream(IStorage* storage, std::vector<std::uint8_t>& bytes, std::FILE* file, int* scratchError = nullptr) {
    IStream* stream = nullptr;
    if (FAILED(storage->OpenStream(kSceneStreamName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream)))
        return false;
    bool ok = true;
    CompressedStream* reader = CompressedStreamOpen(stream, kSceneStreamName, 0, "rb");
    if (!reader) {
        ok = false;
    } else {
        // The stream's length is known up front: one buffer of that size,
        // not a buffer that doubles as it fills (a large cache saved with
        // the scene would cost up to three times its stream while it grew).
        // The header's length is held to what deflate can expand the stored
        // bytes to; reserving leaves the pages untouched until read into.
        const long long declared = CompressedStreamLength(reader);
        if (!file && declared > 0 && static_cast<std::uint64_t>(declared) <= kMaxSceneStreamBytes)
            bytes.reserve(static_cast<size_t>(declared));
        // Pieces of several blocks, decompressed on several cores at once.
        std::vector<std::uint8_t> buffer(file ? kCompressedBlockSize * 8 : std::size_t{1} << 16);
        std::uint64_t total = 0;
        for (;;) {
            const long n = CompressedStreamRead(reader, buffer.data(), static_cast<long>(buffer.size()));
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0) break;
            total += static_cast<std::uint64_t>(n);
            if (total > kMaxSceneStreamBytes) {
                ok = false;
                break;
            }
            if (file) {
                errno = 0;
                if (std::fwrite(buffer.data(), 1, static_cast<size_t>(n), file) != static_cast<size_t>(n)) {
                    if (scratchError) *scratchError = errno ? errno : -1;
                    ok = false;
                    break;
                }
            } else {
                bytes.insert(bytes.end(), buffer.data(), buffer.data() + n);
            }
        }
        CompressedStreamClose(reader);
        if (ok && file && std::fflush(file) != 0) {
            if (scratchError) *scratchError = errno ? errno : -1;
            ok = false;
        }
    }
    stream->Release();
    return ok;
}

// A scratch file mapped for reading. Its pages are the file's: memory the
// loader has read past is let go and, read again, comes back from the file.
class MappedScratch {
public:
    ~MappedScratch() {
        if (data_) munmap(data_, size_);
    }
    bool Map(std::FILE* file) {
        struct stat info {};
        if (fstat(fileno(file), &info) != 0) return false;
        size_ = static_cast<std::size_t>(info.st_size);
        if (size_ == 0) return true;
        void* p = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fileno(file), 0);
        if (p == MAP_FAILED) return false;
        data_ = static_cast<std::uint8_t*>(p);
        return true;
    }
    std::span<const std::uint8_t> Bytes() const { return {data_, size_}; }
    void Release(std::size_t before) {
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t end = std::min(before, size_) / page * page;
        if (data_ && end > 0) madvise(data_, end, MADV_DONTNEED);
    }

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// Rebuilds the node tree from the children each node recorded. Answers the
// root, or null when the stream does not describe one tree.
INode* BuildTree(ObjectStreamLoad& load, std::string& problem) {
    const auto& roots = load.Roots();
    if (roots.empty()) {
        problem = "the file holds no scene root";
        return nullptr;
    }
    auto* root = dynamic_cast<INode*>(roots[0]);
    if (!root || !root->IsRootNode()) {
        problem = "the first object is not a scene root";
        return nullptr;
    }
    // Validate the whole tree before attaching anything, so that a refused
    // stream leaves the loaded objects unlinked for DeleteObjects.
    std::vector<std::pair<INode*, INode*>> links;
    std::vector<INode*> stack{root};
    std::set<INode*> visited{root};
    while (!stack.empty()) {
        INode* node = stack.back();
        stack.pop_back();
        for (int id : node->LoadedChildIds()) {
            auto* child = (id >= 0 && id < load.NumObjects()) ? dynamic_cast<INode*>(load.Object(id)) : nullptr;
            if (!child || child->IsRootNode()) {
                problem = "a node names a child that is not a node";
                return nullptr;
            }
            if (!visited.insert(child).second) {
                problem = "a node is listed as a child twice or inside itself";
                return nullptr;
            }
            links.push_back({node, child});
            stack.push_back(child);
        }
    }
    for (auto& [parent, child] : links) parent->AddChildInternal(child);
    for (INode* node : visited) node->ClearLoadedChildIds();
    return root;
}

// Every object a sound file holds is referenced by the scene; one that nothing
// references after the load (a file damaged in a way the reader could not
// tell) would never be freed, so it is deleted here. Deleting one object may
// delete others it was the last holder of, hence the life tokens.
void DeleteOrphans(ObjectStreamLoad& load) {
    std::vector<std::pair<ReferenceMaker*, ObjectLifeToken>> all;
    for (int i = 0; i < load.NumObjects(); ++i)
        if (ReferenceMaker* obj = load.Object(i)) all.emplace_back(obj, obj->GetLifeToken());
    for (auto& [obj, token] : all) {
        if (!token.Alive()) continue;
        if (auto* node = dynamic_cast<INode*>(obj)) {
            if (!node->InScene()) node->DeleteMe();
            continue;
        }
        auto* target = obj->IsRefTarget() ? static_cast<ReferenceTarget*>(obj) : nullptr;
        if (!target || !target->HasDependents()) obj->DeleteMe();
    }
}

// The path the scene is known by afterwards: absolute, so that it stays
// true when the working folder changes.
std::string AbsolutePath(const std::string& path) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    return ec ? path : full.lexically_normal().string();
}

}  // namespace

std::string AnimRangeDamage(TimeValue start, TimeValue end, int ticksPerFrame) {
    (void)ticksPerFrame;  // the bound is in ticks: a scene's frame length cannot widen it
    if (start > end) return "it ends before it starts";
    const std::int64_t bound = kMaxSceneTicks;
    const std::string ticks = std::to_string(bound) + " ticks (" + std::to_string(kMaxSceneFrames) + " frames of " +
                              std::to_string(kNewSceneTicksPerFrame) + " ticks)";
    if (start < -bound || end > bound) return "it reaches more than " + ticks + " from time 0";
    // Each end within the bound still lets a range twice as long as any run
    // the program takes, and the current time may lie a range's length past
    // its end: the length is bounded too.
    if (std::int64_t(end) - start > bound) return "it spans more than " + ticks;
    return {};
}

Interval DefaultAnimRange(int ticksPerFrame) { return Interval(0, kDefaultSceneFrames * std::max(ticksPerFrame, 1)); }

Interval ReachableSceneTimes(Interval animRange, int ticksPerFrame) {
    const std::int64_t tpf = std::max(ticksPerFrame, 1);
    const std::int64_t start = std::min<std::int64_t>(animRange.Start(), 0);
    const std::int64_t end = std::max<std::int64_t>(animRange.End(), 0);
    const std::int64_t first = std::min<std::int64_t>(start, -std::int64_t(kMaxSceneTicks));
    // A system starts no earlier than `start` (the range widened to take in
    // time 0): the time it is brought to lies within kMaxSceneTicks of it.
    const std::int64_t last =
        std::min({end + std::max<std::int64_t>(end - start, std::int64_t(kDefaultSceneFrames) * tpf),
                  start + std::int64_t(kMaxSceneTicks), std::int64_t(kMaxSceneTicks)});
    auto ticks = [](std::int64_t t) { return TimeValue(std::clamp<std::int64_t>(t, INT32_MIN + 1, INT32_MAX)); };
    return Interval(ticks(first), ticks(last));
}

Interval SceneKeyTimes(Interval animRange) {
    return Interval(std::min<TimeValue>(animRange.Start(), 0), std::max<TimeValue>(animRange.End(), 0));
}

IOResult SaveSceneFile(const std::string& path, std::string* why) {
    // Every refusal is logged and its cause handed to the caller.
    auto refuse = [&](const std::string& cause) {
        if (why) *why = cause;
        return Fail(path.c_str(), cause.c_str());
    };
    Interface* ip = GetCOREInterface();
    BroadcastNotification(NOTIFY_FILE_PRE_SAVE, const_cast<char*>(path.c_str()));
    std::vector<ReferenceMaker*> nodes;
    CollectNodes(ip->GetRootNode(), nodes);

    // The stream goes to a scratch file as it is written: a scene holding a
    // large cache is then in memory once (the cache itself) plus what is
    // compressed, not a second time as one whole buffer. Without a scratch
    // file it is built in memory.
    // A scratch file the temporary folder cannot hold (full, or past the
    // file-size limit) is no reason to refuse the save: the stream is then
    // built again in memory.
    SceneHeader header{kSceneFormatVersion, static_cast<std::uint32_t>(ip->GetTicksPerFrame()), ip->GetTime(),
                       ip->GetAnimRange().Start(), ip->GetAnimRange().End()};
    TemporaryFile scratch;
    bool spilling = scratch.Create("zavascene");
    std::vector<std::uint8_t> bytes;
    for (;;) {
        ObjectStreamSave save;
        if (spilling && !save.SpillTo(scratch.File())) spilling = false;
        save.BeginChunk(kSceneHeaderChunk);
        save.Write(&header, sizeof header, nullptr);
        save.EndChunk();
        IOResult res = save.SaveObjects(std::span<ReferenceMaker* const>(nodes.data(), nodes.size()));
        if (res != IO_OK) return refuse("an object could not be saved");
        if (spilling && !save.FinishSpill()) {
            scratch.Close();
            spilling = false;
            continue;
        }
        bytes = save.TakeBytes();
        break;
    }

    // Written beside the target and renamed into place, so a failed save
    // never leaves a half-written scene where the old one was; the rename
    // would replace a file the user protected, so that is refused first.
    if (std::string cause = WhySaveMayNotReplace(path); !cause.empty()) return refuse(cause);
    std::string cause;
    const std::string temp = ScratchNameBeside(path, cause);
    if (temp.empty()) return refuse(cause);
    IStorage* storage = nullptr;
    if (FAILED(StgCreateDocfile(Wide(temp).c_str(), STGM_WRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, &storage))) {
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        return refuse("the file could not be created");
    }
    bool ok = WriteStream(storage, bytes, spilling ? scratch.File() : nullptr);
    // A file that cannot be completed tells the system's cause (a full disk).
    const bool stored = SUCCEEDED(storage->Commit(0));
    const int error = stored ? 0 : errno;
    if (!stored) ok = false;
    storage->Release();
    if (!ok)
        cause = error ? "the file could not be written: " + std::generic_category().message(error)
                      : std::string("the file could not be written");
    if (ok) cause = ReplaceWithScratch(temp, path);
    if (!cause.empty()) {
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        return refuse(cause);
    }
    ip->SetSceneModified(false);
    ip->SetCurFilePath(AbsolutePath(path));
    BroadcastNotification(NOTIFY_FILE_POST_SAVE, const_cast<char*>(path.c_str()));
    return IO_OK;
}

namespace {

IOResult LoadSceneStream(const std::string& path);

// The errors and warnings logged after `last` (the newest entry before the
// load, or null), as report lines. The log's deque keeps the addresses of the
// entries it keeps, so the new ones are those after `last`; when it has
// dropped `last`, every kept entry is new. The refusal's own entry names the
// file the caller knows already: it is given without the path.
void CollectLoadProblems(const LogRecord* last, const std::string& path, std::vector<std::string>& out) {
    const auto& entries = GetHostLog().Entries();
    std::size_t first = 0;
    for (std::size_t i = entries.size(); last && i-- > 0;)
        if (&entries[i] == last) {
            first = i + 1;
            break;
        }
    const std::string ownPrefix = path + ": ";
    for (std::size_t i = first; i < entries.size(); ++i) {
        const LogRecord& entry = entries[i];
        if (!(entry.type & (SYSLOG_ERROR | SYSLOG_WARN))) continue;
        std::string text = entry.text;
        if (entry.title == kSceneFileTitle && text.rfind(ownPrefix, 0) == 0) text.erase(0, ownPrefix.size());
        out.push_back(entry.title.empty() ? text : entry.title + ": " + text);
    }
}

}  // namespace

IOResult LoadSceneFile(const std::string& path, SceneLoadReport* report) {
    const auto& entries = GetHostLog().Entries();
    const LogRecord* last = entries.empty() ? nullptr : &entries.back();
    const IOResult result = LoadSceneStream(path);
    if (report) CollectLoadProblems(last, path, report->problems);
    return result;
}

namespace {

IOResult LoadSceneStream(const std::string& path) {
    // The stream is decompressed into a scratch file and read where it is
    // mapped, its pages let go behind the loader: a scene with a large cache
    // then costs the cache and a few pieces of its stream, not the cache and
    // its whole stream. Without a scratch file it is read into memory.
    std::vector<std::uint8_t> bytes;
    TemporaryFile scratch;
    MappedScratch mapped;
    bool viaFile = scratch.Create("zavaload");
    {
        IStorage* storage = nullptr;
        if (FAILED(
                StgOpenStorage(Wide(path).c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &storage))) {
            std::error_code ec;
            if (!std::filesystem::exists(std::filesystem::path(path), ec) && !ec)
                return Fail(path.c_str(), "the file does not exist");
            return Fail(path.c_str(), "not a scene file (no compound file)");
        }
        int scratchError = 0;
        bool ok = ReadStream(storage, bytes, viaFile ? scratch.File() : nullptr, &scratchError);
        // A scratch file the temporary folder cannot hold (full, smaller than
        // the stream, or past the file-size limit), or one that cannot be
        // mapped, says nothing of the scene: the stream is read into memory
        // instead. Only a stream that cannot be read there either is damaged.
        if (viaFile && (scratchError != 0 || (ok && !mapped.Map(scratch.File())))) {
            scratch.Close();
            viaFile = false;
            bytes.clear();
            ok = ReadStream(storage, bytes, nullptr);
        }
        storage->Release();
        if (!ok) return Fail(path.c_str(), "the scene stream is missing or damaged");
    }

    HoldSuspendGuard noUndo;
    // The loader takes the stream's buffer over rather than copying it.
    ObjectStreamLoad load = viaFile ? ObjectStreamLoad(mapped.Bytes(), [&](std::size_t at) { mapped.Release(at); })
                                    : ObjectStreamLoad(std::move(bytes));
    SceneHeader header{};
    bool headerOk = false, newer = false;
    if (load.OpenChunk() == IO_OK && load.CurChunkID() == kSceneHeaderChunk &&
        load.CurChunkLength() >= sizeof header.version) {
        // The version comes first; a later version may lay out the rest of
        // its header differently, so its version is all that is read of it.
        ULONG nread = 0;
        headerOk = load.Read(&header.version, sizeof header.version, &nread) == IO_OK && nread == sizeof header.version;
        newer = headerOk && header.version > kSceneFormatVersion;
        headerOk = headerOk && !newer && load.CurChunkLength() == sizeof header &&
                   load.Read(reinterpret_cast<std::uint8_t*>(&header) + sizeof header.version,
                             sizeof header - sizeof header.version, &nread) == IO_OK &&
                   nread == sizeof header - sizeof header.version && header.version == kSceneFormatVersion &&
                   header.ticksPerFrame > 0 && TIME_TICKSPERSEC % header.ticksPerFrame == 0;
        load.CloseChunk();
    }
    if (newer) {
        const std::string what = "written by a newer version of the program (scene format " +
                                 std::to_string(header.version) + "; this one reads format " +
                                 std::to_string(kSceneFormatVersion) + ")";
        return Fail(path.c_str(), what.c_str());
    }
    if (!headerOk) return Fail(path.c_str(), "the scene header is missing or damaged");
    if (load.LoadObjects() != IO_OK) {
        load.DeleteObjects();
        return Fail(path.c_str(), "the scene stream is damaged");
    }
    std::string problem;
    INode* root = BuildTree(load, problem);
    if (!root) {
        load.DeleteObjects();
        return Fail(path.c_str(), problem.c_str());
    }
    // Nodes outside the tree (a stream written by something else) are dropped.
    std::vector<INode*> inTree;
    {
        std::vector<ReferenceMaker*> collected;
        CollectNodes(root, collected);
        for (ReferenceMaker* m : collected) inTree.push_back(static_cast<INode*>(m));
    }

    Interface* ip = GetCOREInterface();
    ip->EditObject(nullptr);  // no rollout outlives its object
    BroadcastNotification(NOTIFY_FILE_PRE_OPEN, const_cast<char*>(path.c_str()));
    ip->InstallScene(root, inTree);
    ip->SetCurFilePath(AbsolutePath(path));
    ip->SetTicksPerFrame(static_cast<int>(header.ticksPerFrame));
    // The range first: the current time and every running state's start
    // are checked against it. A damaged one is replaced by a new scene's.
    const int tpf = static_cast<int>(header.ticksPerFrame);
    const std::string rangeDamage = AnimRangeDamage(header.animStart, header.animEnd, tpf);
    const Interval range = rangeDamage.empty() ? Interval(header.animStart, header.animEnd) : DefaultAnimRange(tpf);
    ip->SetAnimRange(range);
    // A time beyond what the program writes says nothing of where the scene
    // was: it opens at the start of its range, which costs the particle
    // systems nothing to reach.
    const Interval reachable = ReachableSceneTimes(range, tpf);
    const TimeValue time = reachable.InInterval(header.time) ? header.time : range.Start();
    if (!rangeDamage.empty()) {
        // One warning for the range, saying also where the scene opens.
        const std::string at = time == header.time ? std::string()
                                                   : FormatText(
                                                         ", at tick %d (its current time, tick %d, lies "
                                                         "outside ticks %d to %d)",
                                                         time, header.time, reachable.Start(), reachable.End());
        GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, kSceneFileTitle,
                              "%s: the scene's animation range (ticks %d to %d) is damaged: %s; it opens with ticks "
                              "%d to %d%s",
                              path.c_str(), header.animStart, header.animEnd, rangeDamage.c_str(), range.Start(),
                              range.End(), at.c_str());
    } else if (time != header.time) {
        GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, kSceneFileTitle,
                              "%s: the scene's current time (tick %d) lies outside ticks %d to %d (the times its "
                              "animation range, ticks %d to %d, can be saved at); it opens at tick %d, the start of "
                              "its range",
                              path.c_str(), header.time, reachable.Start(), reachable.End(), range.Start(), range.End(),
                              time);
    }
    ip->SetTime(time, FALSE);
    load.RunPostLoadCallbacks();
    DeleteOrphans(load);
    ip->SetSceneModified(false);
    BroadcastNotification(NOTIFY_FILE_POST_OPEN, const_cast<char*>(path.c_str()));
    return IO_OK;
}

}  // namespace
