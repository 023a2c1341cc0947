// The per-event frame store shared by both cache operators and the
// cache-file object.
//
// A store holds the cached particles of one event (keyed by the handle of
// the event's particle-group node) as two lists of timed entries:
//   - state frames: a whole particle container with the action states that go
//     with it and one integer (the particles generated so far), from which the
//     event can be restored at that time;
//   - records: at one time, (node handle, container copy) pairs, handed back
//     node by node through a cursor (the waiting newcomers of an event are
//     kept under the event's node).
// Both lists are sorted by time and searched by bisection. The store owns
// everything it holds; containers and action states are the particle
// engine's plain objects, deleted through their own DeleteIObject.
//
// The store is written inside a chunk its owner opens (chunk 6000, one store
// each); docs/formats.md lists the chunks. Files are exchanged between users,
// so the reader trusts nothing: counts are bounded by the bytes that follow,
// classes are made only when they make plain objects, lists come out sorted
// with one entry per time, and a record's two lists are equally long.
#pragma once

#include "host/base/Tab.h"
#include "host/base/Time.h"
#include "host/object/IOResult.h"

#include <cstdint>
#include <vector>

class IObject;
class INode;
class ISave;
class ILoad;
class IMergeManager;

// Chunk ids of a stored store.
namespace kCacheChunks {
constexpr unsigned short kStore = 6000;
constexpr unsigned short kEventID = 5000;
constexpr unsigned short kStateFrame = 5010;
constexpr unsigned short kRecord = 5020;
constexpr unsigned short kFrameTime = 3000;
constexpr unsigned short kFrameContainerClass = 3009;
constexpr unsigned short kFrameContainer = 3010;
constexpr unsigned short kFrameAux = 3020;
constexpr unsigned short kFrameStateClass = 3029;
constexpr unsigned short kFrameState = 3030;
constexpr unsigned short kFrameSize = 3040;
constexpr unsigned short kRecordTime = 4000;
constexpr unsigned short kRecordCount = 4010;
constexpr unsigned short kRecordHandles = 4020;
constexpr unsigned short kRecordContainerClass = 4029;
constexpr unsigned short kRecordContainer = 4030;
constexpr unsigned short kRecordSize = 4040;
}  // namespace kCacheChunks

// A container's memory size in 4-byte words (0 for null or a non-container),
// measured from its content (counts and element sizes, not the room its
// buffers have to grow or whether they are shared with a copy), so the same
// particles give the same size, and the same frame file, in every history.
// It is kept with the frame or record (and in its file), so a cache counts
// the same before a save and after the load.
std::int64_t ContainerSizeWords(IObject* container);
// The most a container can measure: its size in bytes is an int.
constexpr std::int64_t kMaxContainerWords = 0x7FFFFFFF >> 2;

class CacheStateFrame {
public:
    CacheStateFrame() = default;
    ~CacheStateFrame() { Clear(); }
    CacheStateFrame(const CacheStateFrame&) = delete;
    CacheStateFrame& operator=(const CacheStateFrame&) = delete;

    // Deletes the container and every action state.
    void Clear();
    IOResult Save(ISave* isave) const;
    IOResult Load(ILoad* iload);
    // Sets a just-loaded container's particle count to its first channel's.
    static bool SyncParticleCount(IObject* container);

    TimeValue time = TIME_NegInfinity;
    IObject* container = nullptr;
    int auxValue = 0;
    std::vector<IObject*> actionStates;
    // Kept 64-bit in memory; the file holds 32 bits (clamped).
    std::int64_t sizeWords = 0;
    // Load read a size no frame can have (damaged): it counts what its
    // container measures instead.
    bool sizeRepaired = false;
};

class CacheRecord {
public:
    CacheRecord() = default;
    // Takes a copy of the container (its own clone); size 0 measures it.
    CacheRecord(TimeValue t, INode* node, IObject* container, std::int64_t size);
    ~CacheRecord() { Clear(); }
    CacheRecord(const CacheRecord&) = delete;
    CacheRecord& operator=(const CacheRecord&) = delete;

    void Clear();
    // Appends (node handle, copy of container); answers the entry's size.
    std::int64_t AddEntry(INode* node, IObject* container, std::int64_t size);
    // The next entry of the node from the cursor on (no wrap-around).
    IObject* FindContainer(INode* node);
    IOResult Save(ISave* isave) const;
    IOResult Load(ILoad* iload);

    TimeValue time = TIME_NegInfinity;
    std::vector<std::int32_t> nodeHandles;
    std::vector<IObject*> containers;
    // Kept 64-bit in memory; the file holds 32 bits (clamped).
    std::int64_t sizeWords = 0;
    int cursor = 0;
    // Load read a size no record can have (as for a frame).
    bool sizeRepaired = false;
};

class CacheStore {
public:
    CacheStore() = default;
    explicit CacheStore(int event) : eventID(event) {}
    ~CacheStore() { Clear(); }
    CacheStore(const CacheStore&) = delete;
    CacheStore& operator=(const CacheStore&) = delete;

    // True for an exact frame (t unchanged); otherwise t snaps to the latest
    // frame before it, or negative infinity when there is none.
    bool HasFrame(TimeValue& t) const;
    // The frame at t (or, during real-time playback, the one less than a frame
    // before t): its container, with its action states and integer. The store
    // keeps ownership.
    IObject* GetFrame(TimeValue t, Tab<IObject*>& actionStates, int& aux) const;
    // Takes the container and the action states; an equal time replaces (and
    // deletes) the old frame. Answers the frame's size in words.
    std::int64_t AddStateFrame(TimeValue t, IObject* container, const std::vector<IObject*>& actionStates, int aux,
                               std::int64_t sizeWords);
    // Removes the frame at exactly t; answers its size (0: none).
    std::int64_t RemoveStateFrame(TimeValue t);
    std::int64_t AddRecord(TimeValue t, INode* node, IObject* container, std::int64_t sizeWords);
    std::int64_t RemoveRecord(TimeValue t);
    void ResetRecordCursor(TimeValue t);
    IObject* GetRecordedContainer(TimeValue t, INode* node);
    void RemapHandles(IMergeManager* merge);
    void Clear();
    IOResult Save(ISave* isave) const;
    // Reads one store. On failure the frame or record being read is deleted;
    // those read before it stay. Either way the lists come out sorted by time,
    // one entry per time (of equal times the later one read stays).
    IOResult Load(ILoad* iload);

    int eventID = 0;
    std::vector<CacheStateFrame*> stateFrames;
    std::vector<CacheRecord*> records;
    // The frames and records Load read with a damaged size (their owner
    // says so once).
    int repairedSizes = 0;

private:
    void SortAfterLoad();
};
