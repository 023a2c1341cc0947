// The frame store: time search, records with their cursor, handle remapping,
// and the hardened chunk reader and writer.
#include "dataoperator/cache/CacheStore.h"

#include "host/base/Assert.h"
#include "host/object/ILoad.h"
#include "host/object/ISave.h"
#include "host/particles/PFActionState.h"
#include "host/particles/ParticleContainer.h"
#include "host/particles/ParticleObjectFactory.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"

#include <algorithm>
#include <limits>

namespace {

// Keeps cached particle states in two lists sorted by time, one of whole state frames and one of
// per-node records, and saves and loads both as nested chunks. Lookups, insertions and removals go
// through SearchTime, which relies on sorted lists without duplicate times; insertions keep that
// order, and Load restores it by sorting at the end. Frames take over the objects they are given,
// while records keep clones. Sizes are counted in 4-byte words and returned to the caller for its
// own total. The constant below marks an absent or unreadable class in the chunk stream.
constexpr Class_ID kInvalidClassID(0xFFFFFFFF, 0xFFFFFFFF);

// A null object answers null like one without the interface, so callers need to test only the
// result.
IChannelContainer* ContainerOf(IObject* object) {
    return object ? static_cast<IChannelContainer*>(object->GetInterface(CHANNELCONTAINER_INTERFACE)) : nullptr;
}

IPFActionState* ActionStateOf(IObject* object) {
    return object ? static_cast<IPFActionState*>(object->GetInterface(PFACTIONSTATE_INTERFACE)) : nullptr;
}

// A container a store takes keeps its values and nothing more: its buffers
// may have grown in the system or been read as a whole (spare capacity,
// expansions), and a frame counted by its content must hold what it counts,
// or the cache's memory limit would not bound what it holds.
IObject* HoldContentOnly(IObject* object) {
    if (IChannelContainer* cc = ContainerOf(object)) cc->ShrinkToContent();
    return object;
}

// Takes the pointer by reference and nulls the owner's slot, so clearing the same owner twice does
// not delete an object twice.
void DeleteObject(IObject*& object) {
    if (object) object->DeleteIObject();
    object = nullptr;
}

// Where a time lies in a list sorted by time: found (index of the equal
// entry), or the insertion place `hi` with `lo` the entry before it (-1 when
// none). The first and last entries are compared before the bisection.
struct TimeSearch {
    bool found = false;
    int index = -1;  // the hit
    int lo = -1;     // the latest entry before t (-1: none)
    int hi = 0;      // where an entry for t goes
};

// With entries at 0, 160 and 320, a search for 200 misses with lo = 1 and hi = 2, so a new entry
// goes in at index 2. Entries must be non-null and their times strictly rising.
template <class Entry>
TimeSearch SearchTime(const std::vector<Entry*>& list, TimeValue t) {
    TimeSearch s;
    const int n = static_cast<int>(list.size());
    if (n == 0) return s;
    if (t == list[0]->time) return {true, 0, -1, 0};
    if (t < list[0]->time) return {false, -1, -1, 0};
    if (t == list[n - 1]->time) return {true, n - 1, n - 2, n - 1};
    if (t > list[n - 1]->time) return {false, -1, n - 1, n};
    int lo = 0, hi = n - 1;
    // The end checks above guarantee that list[lo] is before t and list[hi] after it. Both halves
    // keep that true, so when the two are neighbours t lies between them.
    while (hi - lo > 1) {
        int mid = (lo + hi) / 2;
        if (list[mid]->time == t) return {true, mid, mid - 1, mid};
        if (list[mid]->time < t)
            lo = mid;
        else
            hi = mid;
    }
    return {false, -1, lo, hi};
}

// Sizes are 64-bit in memory but 32-bit in the file; a plain cast could wrap a large one into a
// negative number.
std::int32_t ClampWords(std::int64_t words) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(words, 0, std::numeric_limits<std::int32_t>::max()));
}

// Chunk writing helpers: each answers the first failing result.
IOResult WriteValueChunk(ISave* isave, USHORT id, const void* data, ULONG size) {
    isave->BeginChunk(id);
    ULONG written = 0;
    IOResult result = isave->Write(data, size, &written);
    // A short write counts as a failure even when the stream reports success.
    if (result == IO_OK && written != size) result = IO_ERROR;
    if (result != IO_OK) return result;
    isave->EndChunk();
    return IO_OK;
}

IOResult WriteInt(ISave* isave, USHORT id, std::int32_t value) {
    return WriteValueChunk(isave, id, &value, sizeof value);
}

// Stores the two halves as 32-bit words, A before B, whatever width the parts have in memory;
// ReadClassID depends on the same order.
IOResult WriteClassID(ISave* isave, USHORT id, Class_ID cid) {
    std::uint32_t words[2] = {static_cast<std::uint32_t>(cid.PartA()), static_cast<std::uint32_t>(cid.PartB())};
    return WriteValueChunk(isave, id, words, sizeof words);
}

bool ReadInt(ILoad* iload, std::int32_t& value) { return ReadRaw(iload, value); }

bool ReadClassID(ILoad* iload, Class_ID& cid) {
    std::uint32_t words[2] = {};
    // On failure cid keeps its old value, so the loaders set it to the invalid id themselves;
    // otherwise a body could be made with the class of an earlier object.
    if (!ReadRaw(iload, words)) return false;
    cid = Class_ID(words[0], words[1]);
    return true;
}

// The object a body chunk describes: made from the class id of the chunk
// before it, null when the class is invalid or cannot be made as a plain
// object (the body is then skipped).
IObject* MakeBodyObject(Class_ID cid) { return cid == kInvalidClassID ? nullptr : CreateParticleIObject(cid); }

// Reads chunks until none is left: `onChunk` acts on the open chunk and
// answers its result; every chunk is closed before the next or the return.
template <class OnChunk>
IOResult ReadChunks(ILoad* iload, OnChunk onChunk) {
    IOResult result;
    while ((result = iload->OpenChunk()) == IO_OK) {
        IOResult chunkResult = onChunk(iload->CurChunkID());
        iload->CloseChunk();
        // The chunk is closed before the result is looked at. An unknown chunk can therefore be
        // skipped by answering IO_OK without reading it.
        if (chunkResult != IO_OK) return chunkResult;
    }
    // IO_END is the normal way out of the loop and becomes IO_OK; other results are passed on as
    // failures.
    return result == IO_END ? IO_OK : result;
}

// Keeps one entry per time, sorted: of equal times the later one in the list.
template <class Entry>
void SortKeepingLater(std::vector<Entry*>& list) {
    // The sort has to be stable: it leaves equal times in list order, which is what makes "later"
    // meaningful in the loop below.
    std::stable_sort(list.begin(), list.end(), [](const Entry* a, const Entry* b) { return a->time < b->time; });
    std::vector<Entry*> kept;
    kept.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        // An entry followed by one of the same time is deleted, so of three entries at 160 only
        // the third survives.
        if (i + 1 < list.size() && list[i + 1]->time == list[i]->time)
            delete list[i];
        else
            kept.push_back(list[i]);
    }
    list.swap(kept);
}

}  // namespace

std::int64_t ContainerSizeWords(IObject* container) {
    IChannelContainer* cc = ContainerOf(container);
    // The shift turns bytes into words and rounds down: 10 bytes count as 2 words.
    return cc ? static_cast<std::int64_t>(cc->ContentBytes()) >> 2 : 0;
}

// ---- state frame ----

void CacheStateFrame::Clear() {
    DeleteObject(container);
    for (IObject*& state : actionStates) DeleteObject(state);
    actionStates.clear();
}

// Sets the container's particle count from its first channel, which stands for the rest. Load
// calls this after the channels are read and treats false as a failed load.
bool CacheStateFrame::SyncParticleCount(IObject* object) {
    IChannelContainer* cc = ContainerOf(object);
    auto* amountW =
        object ? static_cast<IParticleChannelAmountW*>(object->GetInterface(PARTICLECHANNELAMOUNTW_INTERFACE)) : nullptr;
    if (!cc || !amountW) return false;
    // Without channels there is nothing to take a count from, and that is not an error.
    if (cc->NumChannels() == 0) return true;
    IObject* first = cc->GetChannel(0);
    auto* amountR =
        first ? static_cast<IParticleChannelAmountR*>(first->GetInterface(PARTICLECHANNELAMOUNTR_INTERFACE)) : nullptr;
    if (!amountR) return false;
    return amountW->SetCount(amountR->Count());
}

IOResult CacheStateFrame::Save(ISave* isave) const {
    using namespace kCacheChunks;
    IOResult result = WriteInt(isave, kFrameTime, time);
    if (result != IO_OK) return result;
    if (IChannelContainer* cc = ContainerOf(container)) {
        // The class goes out before the body because Load makes the object from the last class id
        // it has seen. A frame without a container writes neither chunk.
        if ((result = WriteClassID(isave, kFrameContainerClass, cc->GetClassID())) != IO_OK) return result;
        isave->BeginChunk(kFrameContainer);
        if ((result = cc->Save(isave)) != IO_OK) return result;
        isave->EndChunk();
    }
    if ((result = WriteInt(isave, kFrameAux, auxValue)) != IO_OK) return result;
    if ((result = WriteInt(isave, kFrameSize, ClampWords(sizeWords))) != IO_OK) return result;
    for (IObject* object : actionStates) {
        IPFActionState* state = ActionStateOf(object);
        // Objects without the action state interface are left out of the file, so a loaded frame
        // can hold fewer states than the saved one.
        if (!state) continue;
        if ((result = WriteClassID(isave, kFrameStateClass, state->GetClassID())) != IO_OK) return result;
        isave->BeginChunk(kFrameState);
        if ((result = state->Save(isave)) != IO_OK) return result;
        isave->EndChunk();
    }
    return IO_OK;
}

IOResult CacheStateFrame::Load(ILoad* iload) {
    using namespace kCacheChunks;
    // Carries the class from its chunk to the body chunk that follows; container and action states
    // share this one variable.
    Class_ID current = kInvalidClassID;
    const IOResult result = ReadChunks(iload, [&](USHORT id) -> IOResult {
        switch (id) {
        case kFrameTime:
            return ReadInt(iload, time) ? IO_OK : IO_ERROR;
        case kFrameAux:
            return ReadInt(iload, auxValue) ? IO_OK : IO_ERROR;
        case kFrameSize: {
            std::int32_t words = 0;
            if (!ReadInt(iload, words)) return IO_ERROR;
            sizeWords = words;
            return IO_OK;
        }
        case kFrameContainerClass:
        case kFrameStateClass:
            // An unreadable class does not fail the load; the invalid id makes the body after it
            // be skipped.
            if (!ReadClassID(iload, current)) current = kInvalidClassID;
            return IO_OK;
        case kFrameContainer: {
            IObject* object = MakeBodyObject(current);
            if (!object) return IO_OK;  // a class this host cannot make: the frame has no container
            IChannelContainer* cc = ContainerOf(object);
            if (!cc) {
                object->DeleteIObject();
                return IO_ERROR;
            }
            IOResult result = cc->Load(iload);
            if (result != IO_OK) {
                object->DeleteIObject();
                return result;
            }
            // The old container goes only now, after the new one has loaded, so a failed load
            // leaves it in place.
            DeleteObject(container);  // a second container replaces the first
            container = HoldContentOnly(object);
            return SyncParticleCount(container) ? IO_OK : IO_ERROR;
        }
        case kFrameState: {
            IObject* object = MakeBodyObject(current);
            IPFActionState* state = ActionStateOf(object);
            // One test covers two cases, a class that could not be made and an object that is not
            // an action state. Either way the state is dropped and loading goes on.
            if (!state) {
                if (object) object->DeleteIObject();
                return IO_OK;
            }
            IOResult result = state->Load(iload);
            if (result != IO_OK) {
                object->DeleteIObject();
                return result;
            }
            actionStates.push_back(object);
            return IO_OK;
        }
        default:
            return IO_OK;
        }
    });
    // A frame is counted by one measure: the size measured when it was
    // recorded, stored with it (the loaded container measures less, without
    // the room the live one had), so a cache counts the same before a save
    // and after the load. A word no container can measure (negative, or
    // more than the most one can) is damaged: the frame counts what its
    // container measures, and says so (a huge word would count gigabytes).
    if (!container) {
        // A stored size means nothing without a container, so the frame adds nothing to the
        // cache's total.
        sizeWords = 0;
    } else if (sizeWords < 0 || sizeWords > kMaxContainerWords) {
        sizeWords = ContainerSizeWords(container);
        // CacheStore::Load adds this flag to its repairedSizes count.
        sizeRepaired = true;
    }
    return result;
}

// ---- record ----

CacheRecord::CacheRecord(TimeValue t, INode* node, IObject* container, std::int64_t size) : time(t) {
    // AddEntry already adds to sizeWords; assigning its result sets the total to exactly this
    // first entry's words.
    sizeWords = AddEntry(node, container, size);
}

void CacheRecord::Clear() {
    for (IObject*& container : containers) DeleteObject(container);
    containers.clear();
    nodeHandles.clear();
    sizeWords = 0;
}

std::int64_t CacheRecord::AddEntry(INode* node, IObject* container, std::int64_t size) {
    // Handles and containers are parallel lists, so both get an entry even when the node or the
    // container is missing; a null node is stored as handle 0.
    nodeHandles.push_back(node ? static_cast<std::int32_t>(node->GetHandle()) : 0);
    IChannelContainer* cc = ContainerOf(container);
    // The record keeps a shrunken clone, and the caller's container stays the caller's.
    containers.push_back(cc ? HoldContentOnly(cc->Clone()) : nullptr);
    // A size of 0 asks for a measurement, taken from the source rather than the clone. A given
    // size is used as it is: 500 counts 500 words whatever the container holds.
    std::int64_t words = size != 0 ? size : ContainerSizeWords(container);
    sizeWords += words;
    return words;
}

// Hands out a node's containers one after another by searching forward from the cursor. With
// handles 7, 9, 7, asking for 7 gives entry 0, then entry 2, then null. Asking for 9 after the
// second 7 also gives null, because the cursor has passed it. The record still owns what it
// returns.
IObject* CacheRecord::FindContainer(INode* node) {
    if (!node) return nullptr;
    const int n = static_cast<int>(nodeHandles.size());
    // A cursor at the end stays there: once the last entry was handed out the
    // record answers null until its cursor is reset (it never wraps around).
    if (cursor > n || cursor < 0) cursor = 0;
    const auto handle = static_cast<std::int32_t>(node->GetHandle());
    for (int i = cursor; i < n; ++i) {
        if (nodeHandles[static_cast<size_t>(i)] != handle) continue;
        // Only a hit moves the cursor; a miss leaves it where it was, so another node can still be
        // found from there.
        cursor = i + 1;
        return i < static_cast<int>(containers.size()) ? containers[static_cast<size_t>(i)] : nullptr;
    }
    return nullptr;
}

IOResult CacheRecord::Save(ISave* isave) const {
    using namespace kCacheChunks;
    IOResult result = WriteInt(isave, kRecordTime, time);
    if (result != IO_OK) return result;
    const auto n = static_cast<std::int32_t>(nodeHandles.size());
    // The count is written before the handles because Load uses it to limit how many it reads.
    if ((result = WriteInt(isave, kRecordCount, n)) != IO_OK) return result;
    if (n > 0 && (result = WriteValueChunk(isave, kRecordHandles, nodeHandles.data(),
                                           static_cast<ULONG>(nodeHandles.size() * sizeof(std::int32_t)))) != IO_OK)
        return result;
    for (IObject* container : containers) {
        IChannelContainer* cc = ContainerOf(container);
        // A missing container is written as the invalid class with no body. This keeps its place
        // in the list, so later containers still match their handles.
        if ((result = WriteClassID(isave, kRecordContainerClass, cc ? cc->GetClassID() : kInvalidClassID)) != IO_OK)
            return result;
        if (!cc) continue;
        isave->BeginChunk(kRecordContainer);
        if ((result = cc->Save(isave)) != IO_OK) return result;
        isave->EndChunk();
    }
    return WriteInt(isave, kRecordSize, ClampWords(sizeWords));
}

IOResult CacheRecord::Load(ILoad* iload) {
    using namespace kCacheChunks;
    Class_ID current = kInvalidClassID;
    std::int32_t count = 0;  // the handles 4010 announces; 4020 holds at most its own bytes' worth
    IOResult result = ReadChunks(iload, [&](USHORT id) -> IOResult {
        switch (id) {
        case kRecordTime:
            return ReadInt(iload, time) ? IO_OK : IO_ERROR;
        case kRecordSize: {
            std::int32_t words = 0;
            if (!ReadInt(iload, words)) return IO_ERROR;
            sizeWords = words;
            return IO_OK;
        }
        case kRecordCount:
            if (!ReadInt(iload, count) || count < 0) return IO_ERROR;
            nodeHandles.clear();
            return IO_OK;
        case kRecordHandles: {
            // The shorter of the two wins, so a damaged count cannot cause a huge allocation: a
            // count of 5 with a 12-byte chunk reads 3 handles. A handle chunk that comes before
            // any count reads none.
            const size_t n = std::min<size_t>(static_cast<size_t>(count), iload->CurChunkLength() / sizeof(std::int32_t));
            nodeHandles.assign(n, 0);
            const auto bytes = static_cast<ULONG>(n * sizeof(std::int32_t));
            ULONG read = 0;
            if (n > 0 && (iload->Read(nodeHandles.data(), bytes, &read) != IO_OK || read != bytes)) return IO_ERROR;
            return IO_OK;
        }
        case kRecordContainerClass:
            if (!ReadClassID(iload, current)) {
                current = kInvalidClassID;
                return IO_OK;
            }
            // Save writes the invalid class for an entry without a container, and no body follows
            // it, so the null entry is added here.
            if (current == kInvalidClassID) containers.push_back(nullptr);
            return IO_OK;
        case kRecordContainer: {
            if (current == kInvalidClassID) return IO_OK;
            // The place is taken before the object is made. If its class cannot be made, the entry
            // stays null and the containers after it keep their positions.
            containers.push_back(nullptr);
            IObject* object = MakeBodyObject(current);
            IChannelContainer* cc = ContainerOf(object);
            if (!cc) {
                if (object) object->DeleteIObject();
                return IO_OK;
            }
            IOResult loaded = cc->Load(iload);
            if (loaded != IO_OK) {
                object->DeleteIObject();
                return loaded;
            }
            containers.back() = HoldContentOnly(object);
            return IO_OK;
        }
        default:
            return IO_OK;
        }
    });
    // One container entry per node handle: extras go, missing ones are null.
    for (size_t i = nodeHandles.size(); i < containers.size(); ++i) DeleteObject(containers[i]);
    // The loop above has already deleted the surplus objects, since shrinking a vector of raw
    // pointers would only drop the pointers. With 3 handles and 2 containers, a null is added
    // instead.
    containers.resize(nodeHandles.size(), nullptr);
    // The size as recorded (as for a frame); one its copies cannot measure
    // is damaged: the record counts what they measure.
    std::int64_t most = 0, measured = 0;
    for (IObject* copy : containers)
        if (copy) {
            // The upper limit grows with the number of copies held, because the stored size is the
            // sum over all of them.
            most += kMaxContainerWords;
            measured += ContainerSizeWords(copy);
        }
    if (most == 0) {
        sizeWords = 0;
    } else if (sizeWords < 0 || sizeWords > most) {
        sizeWords = measured;
        sizeRepaired = true;
    }
    return result;
}

// ---- store ----

bool CacheStore::HasFrame(TimeValue& t) const {
    TimeSearch s = SearchTime(stateFrames, t);
    if (s.found) return true;
    // A miss changes the caller's t to the nearest earlier cached time: with frames at 0 and 160,
    // asking for 200 returns false and sets t to 160.
    t = s.lo >= 0 ? stateFrames[static_cast<size_t>(s.lo)]->time : TIME_NegInfinity;
    return false;
}

// Fills actionStates and aux and returns the container; the objects still belong to the frame and
// must not be deleted by the caller.
IObject* CacheStore::GetFrame(TimeValue t, Tab<IObject*>& actionStates, int& aux) const {
    TimeSearch s = SearchTime(stateFrames, t);
    const CacheStateFrame* frame = nullptr;
    if (s.found) {
        frame = stateFrames[static_cast<size_t>(s.index)];
    } else if (s.lo >= 0 && s.hi < static_cast<int>(stateFrames.size())) {
        // Only a time between two cached frames gets here; one before the first or after the last
        // stays a miss.
        const CacheStateFrame* before = stateFrames[static_cast<size_t>(s.lo)];
        Interface* ip = GetCOREInterface();
        // During real-time playback a frame less than one scene frame old may stand in. With 160
        // ticks per frame and entries at 0 and 320, time 100 gets the entry at 0 and time 200 gets
        // nothing. The subtraction is done in 64 bits so that distant times cannot overflow.
        if (ip && static_cast<std::int64_t>(t) - before->time < ip->GetTicksPerFrame() && ip->IsAnimPlaying() &&
            ip->GetRealTimePlayback())
            frame = before;
    }
    // On a miss the two output arguments are left as they were.
    if (!frame) return nullptr;
    actionStates.SetCount(static_cast<int>(frame->actionStates.size()));
    for (size_t i = 0; i < frame->actionStates.size(); ++i) actionStates[static_cast<int>(i)] = frame->actionStates[i];
    aux = frame->auxValue;
    return frame->container;
}

// Takes ownership of the container and the action states without cloning them. The result is the
// size passed in, whether the frame is new or replaces one of the same time.
std::int64_t CacheStore::AddStateFrame(TimeValue t, IObject* container, const std::vector<IObject*>& actionStates,
                                       int aux, std::int64_t sizeWords) {
    auto* frame = new CacheStateFrame;
    frame->time = t;
    frame->container = HoldContentOnly(container);
    frame->actionStates = actionStates;
    frame->auxValue = aux;
    frame->sizeWords = sizeWords;
    TimeSearch s = SearchTime(stateFrames, t);
    if (s.found) {
        delete stateFrames[static_cast<size_t>(s.index)];
        stateFrames[static_cast<size_t>(s.index)] = frame;
    } else {
        // Inserting at hi keeps the list sorted, which later searches need.
        stateFrames.insert(stateFrames.begin() + s.hi, frame);
    }
    return sizeWords;
}

std::int64_t CacheStore::RemoveStateFrame(TimeValue t) {
    TimeSearch s = SearchTime(stateFrames, t);
    if (!s.found) return 0;
    CacheStateFrame* frame = stateFrames[static_cast<size_t>(s.index)];
    // Read before the delete; the caller gets back how many words were freed, or 0 when no frame
    // has that time.
    std::int64_t words = frame->sizeWords;
    delete frame;
    stateFrames.erase(stateFrames.begin() + s.index);
    return words;
}

std::int64_t CacheStore::AddRecord(TimeValue t, INode* node, IObject* container, std::int64_t sizeWords) {
    TimeSearch s = SearchTime(records, t);
    if (s.found) {
        CacheRecord* record = records[static_cast<size_t>(s.index)];
        // A record that already exists answers only its growth: adding 200 words to one of 300
        // returns 200, not 500.
        std::int64_t before = record->sizeWords;
        record->AddEntry(node, container, sizeWords);
        return record->sizeWords - before;
    }
    auto* record = new CacheRecord(t, node, container, sizeWords);
    records.insert(records.begin() + s.hi, record);
    return record->sizeWords;
}

std::int64_t CacheStore::RemoveRecord(TimeValue t) {
    TimeSearch s = SearchTime(records, t);
    if (!s.found) return 0;
    CacheRecord* record = records[static_cast<size_t>(s.index)];
    std::int64_t words = record->sizeWords;
    delete record;
    records.erase(records.begin() + s.index);
    return words;
}

void CacheStore::ResetRecordCursor(TimeValue t) {
    TimeSearch s = SearchTime(records, t);
    // Rewinds the record so that its containers can be handed out from the first entry again; a
    // time without a record is ignored.
    if (s.found) records[static_cast<size_t>(s.index)]->cursor = 0;
}

// Not const, because a hit moves the record's cursor: repeating the same call can give a different
// container.
IObject* CacheStore::GetRecordedContainer(TimeValue t, INode* node) {
    TimeSearch s = SearchTime(records, t);
    return s.found ? records[static_cast<size_t>(s.index)]->FindContainer(node) : nullptr;
}

// Translates the stored handles in place after a merge: the event, channel creators, action states
// and record nodes. Run it once per merge, as a second pass would look up new handles as if they
// were old ones.
void CacheStore::RemapHandles(IMergeManager* merge) {
    if (!merge) return;
    eventID = static_cast<int>(merge->GetNewHandle(static_cast<ULONG>(eventID)));
    for (CacheStateFrame* frame : stateFrames) {
        if (IChannelContainer* cc = ContainerOf(frame->container)) {
            for (int i = 0; i < cc->NumChannels(); ++i) {
                IObject* object = cc->GetChannel(i);
                auto* channel =
                    object ? static_cast<IParticleChannel*>(object->GetInterface(PARTICLECHANNEL_INTERFACE)) : nullptr;
                if (channel) channel->SetCreatorHandle(merge->GetNewHandle(channel->GetCreatorHandle()));
            }
        }
        for (IObject* object : frame->actionStates)
            if (IPFActionState* state = ActionStateOf(object))
                state->SetActionHandle(merge->GetNewHandle(state->GetActionHandle()));
    }
    for (CacheRecord* record : records)
        for (std::int32_t& handle : record->nodeHandles)
            handle = static_cast<std::int32_t>(merge->GetNewHandle(static_cast<ULONG>(handle)));
}

void CacheStore::Clear() {
    for (CacheStateFrame* frame : stateFrames) delete frame;
    for (CacheRecord* record : records) delete record;
    stateFrames.clear();
    records.clear();
    eventID = 0;
}

// Writes the event first, then one chunk per frame and one per record, and stops at the first
// failure.
IOResult CacheStore::Save(ISave* isave) const {
    using namespace kCacheChunks;
    IOResult result = WriteInt(isave, kEventID, eventID);
    if (result != IO_OK) return result;
    for (const CacheStateFrame* frame : stateFrames) {
        isave->BeginChunk(kStateFrame);
        if ((result = frame->Save(isave)) != IO_OK) return result;
        isave->EndChunk();
    }
    for (const CacheRecord* record : records) {
        isave->BeginChunk(kRecord);
        if ((result = record->Save(isave)) != IO_OK) return result;
        isave->EndChunk();
    }
    return IO_OK;
}

// Adds to what the store already holds. A loaded entry comes later in the list, so it replaces an
// existing one of the same time when the lists are sorted.
IOResult CacheStore::Load(ILoad* iload) {
    using namespace kCacheChunks;
    IOResult result = ReadChunks(iload, [&](USHORT id) -> IOResult {
        if (id == kEventID) {
            std::int32_t event = 0;
            if (!ReadInt(iload, event)) return IO_ERROR;
            eventID = event;
            return IO_OK;
        }
        if (id == kStateFrame) {
            auto* frame = new CacheStateFrame;
            IOResult loaded = frame->Load(iload);
            if (loaded != IO_OK) {
                delete frame;
                return loaded;
            }
            repairedSizes += frame->sizeRepaired ? 1 : 0;
            // The list takes the frame only after it has loaded completely; a failed one is
            // deleted above.
            stateFrames.push_back(frame);
            return IO_OK;
        }
        if (id == kRecord) {
            auto* record = new CacheRecord;
            IOResult loaded = record->Load(iload);
            if (loaded != IO_OK) {
                delete record;
                return loaded;
            }
            repairedSizes += record->sizeRepaired ? 1 : 0;
            records.push_back(record);
            return IO_OK;
        }
        return IO_OK;
    });
    // Runs after a failed load too, because the entries read before the failure stay in the store
    // and searches need them in order.
    SortAfterLoad();
    return result;
}

void CacheStore::SortAfterLoad() {
    SortKeepingLater(stateFrames);
    SortKeepingLater(records);
}
