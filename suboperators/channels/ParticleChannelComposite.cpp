// The composite channels' amount operations, cloning, saving and loading,
// and their script descriptors.
#include "suboperators/channels/ParticleChannelComposite.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "host/base/Assert.h"

namespace SubOperators {

namespace {

// Keeps one particle count in step with up to three owned host channels that hold the actual
// values. Growing, resizing and spawning can be refused by a sub-channel, so there count_ changes
// only after all have followed; those already changed are put back by RestoreCount or, for Spawn,
// from clones. Deleting reports no refusal and updates the count directly. Saving writes the
// count, each sub-channel present in its own chunk, then ids and flags; loading accepts the chunks
// in any order and compares the counts at the end.
IParticleChannel* ChannelOf(IObject* object) {
    return object ? dynamic_cast<IParticleChannel*>(object->GetInterface(PARTICLECHANNEL_INTERFACE)) : nullptr;
}

template <class T>
IOResult WriteChunk(ISave* isave, USHORT id, const T& value) {
    isave->BeginChunk(id);
    ULONG written = 0;
    IOResult result = isave->Write(&value, sizeof value, &written);
    // A write that reports success but stores fewer bytes than asked counts as a failure, or the
    // chunk would hold a truncated value.
    if (result == IO_OK && written != sizeof value) result = IO_ERROR;
    if (result != IO_OK) return result;  // the chunk is left open: the save has failed
    isave->EndChunk();
    return IO_OK;
}

template <class T>
IOResult ReadChunkValue(ILoad* iload, T& value) {
    ULONG read = 0;
    IOResult result = iload->Read(&value, sizeof value, &read);
    if (result == IO_OK && read != sizeof value) result = IO_ERROR;
    return result;
}

}  // namespace

// ---- script descriptors ----

ChannelScriptDescs::ChannelScriptDescs(ClassDesc* classDesc)
    : channel_(PARTICLECHANNEL_INTERFACE, "channel", 0, classDesc, FP_MIXIN,
               {
                   {0, "clone", TYPE_IOBJECT, {}},
                   {1, "isSimilarChannel", TYPE_BOOL, {{"channel", TYPE_IOBJECT}}},
                   {2, "isTransferable", TYPE_BOOL, {}},
                   {3, "setTransferable", TYPE_VOID, {{"status", TYPE_BOOL}}},
                   {4, "isPrivateChannel", TYPE_BOOL, {}},
                   {5, "getPrivateOwner", TYPE_OBJECT, {}},
                   {6, "setPrivateOwner", TYPE_VOID, {{"action", TYPE_OBJECT}}},
                   {7, "getCreatorAction", TYPE_INODE, {}},
                   {8, "setCreatorAction", TYPE_VOID, {{"action", TYPE_INODE}}},
                   {9, "getReadID_PartA", TYPE_DWORD, {}},
                   {10, "getReadID_PartB", TYPE_DWORD, {}},
                   {11, "getWriteID_PartA", TYPE_DWORD, {}},
                   {12, "getWriteID_PartB", TYPE_DWORD, {}},
                   {13, "setReadID", TYPE_VOID, {{"partA", TYPE_DWORD}, {"partB", TYPE_DWORD}}},
                   {14, "setWriteID", TYPE_VOID, {{"partA", TYPE_DWORD}, {"partB", TYPE_DWORD}}},
               }),
      amountRead_(PARTICLECHANNELAMOUNTR_INTERFACE, "amountRead", 0, classDesc, FP_MIXIN, {{0, "count", TYPE_INT, {}}}),
      amountWrite_(PARTICLECHANNELAMOUNTW_INTERFACE, "amountWrite", 0, classDesc, FP_MIXIN,
                   {
                       {0, "zeroCount", TYPE_VOID, {}},
                       {1, "setCount", TYPE_BOOL, {{"amount", TYPE_INT}}},
                       {2, "delete", TYPE_INT, {{"firstIndex", TYPE_INT}, {"amount", TYPE_INT}}},
                       {3, "delete", TYPE_INT, {{"toDelete", TYPE_BITARRAY_BR}}},
                       {4, "split", TYPE_IOBJECT, {{"toSplit", TYPE_BITARRAY_BR}}},
                       {5, "spawn", TYPE_BOOL, {{"toSpawn", TYPE_INT_TAB_BR}}},
                       {6, "appendNum", TYPE_BOOL, {{"amount", TYPE_INT}}},
                       {7, "append", TYPE_BOOL, {{"channel", TYPE_IOBJECT}}},
                   }) {}

FPInterfaceDesc* ChannelScriptDescs::Find(Interface_ID id) {
    if (id == PARTICLECHANNEL_INTERFACE) return &channel_;
    if (id == PARTICLECHANNELAMOUNTR_INTERFACE) return &amountRead_;
    if (id == PARTICLECHANNELAMOUNTW_INTERFACE) return &amountWrite_;
    return nullptr;
}

// ---- life ----

ParticleChannelComposite::ParticleChannelComposite(const CompositeChannelLayout& layout, ChannelScriptDescs& scripts)
    : IParticleChannel(layout.defaultReadID, layout.defaultWriteID), layout_(layout), scripts_(scripts) {
    // A null answer is stored as it is and marks a missing sub-channel. Slots from numSubs on stay
    // null from their initializer.
    for (int i = 0; i < layout_.numSubs; ++i) subs_[size_t(i)] = CreateParticleChannel(layout_.subClasses[size_t(i)]);
}

ParticleChannelComposite::~ParticleChannelComposite() {
    for (IObject*& sub : subs_) {
        if (sub) sub->DeleteIObject();
        sub = nullptr;
    }
}

IObject* ParticleChannelComposite::SubChannel(int i) const {
    return i >= 0 && i < layout_.numSubs ? subs_[size_t(i)] : nullptr;
}

// Takes ownership of the channel in every case: with an index out of range it is deleted, so the
// caller must not use it afterwards. A null channel empties the slot. Counts are not compared
// here, so the caller has to bring a channel that holds count_ particles.
void ParticleChannelComposite::SetSubChannel(int i, IObject* channel) {
    if (i < 0 || i >= layout_.numSubs) {
        if (channel) channel->DeleteIObject();
        return;
    }
    IObject*& slot = subs_[size_t(i)];
    // Setting the channel that is already there must end here, or it would be deleted and the slot
    // left with a dangling pointer.
    if (slot == channel) return;
    if (slot) slot->DeleteIObject();
    slot = channel;
}

IParticleChannelAmountW* ParticleChannelComposite::SubAmountW(int i) const {
    return SubPart<IParticleChannelAmountW>(i, PARTICLECHANNELAMOUNTW_INTERFACE);
}

// ---- interfaces ----

BaseInterface* ParticleChannelComposite::GetInterfaceAt(int index) const {
    auto* self = const_cast<ParticleChannelComposite*>(this);
    switch (index) {
        case 0:
            return static_cast<IParticleChannel*>(self);
        case 1:
            return static_cast<IParticleChannelAmountR*>(self);
        case 2:
            return static_cast<IParticleChannelAmountW*>(self);
        case 3:
            return self->TypedReadPart();
        case 4:
            return self->TypedWritePart();
        default:
            return nullptr;
    }
}

BaseInterface* ParticleChannelComposite::GetInterface(Interface_ID id) {
    if (id == PARTICLECHANNEL_INTERFACE) return static_cast<IParticleChannel*>(this);
    if (id == PARTICLECHANNELAMOUNTR_INTERFACE) return static_cast<IParticleChannelAmountR*>(this);
    if (id == PARTICLECHANNELAMOUNTW_INTERFACE) return static_cast<IParticleChannelAmountW*>(this);
    // These are the channel's present ids, which can differ from the layout's defaults, as Load
    // sets them from the file. The typed parts answer to the present ones.
    if (id == readID_) return TypedReadPart();
    if (id == writeID_) return TypedWritePart();
    return IObject::GetInterface(id);
}

FPInterfaceDesc* ParticleChannelComposite::GetDescByID(Interface_ID id) { return scripts_.Find(id); }

// ---- channel ----

IObject* ParticleChannelComposite::Clone() const {
    IObject* object = CreateParticleChannel(layout_.classID);
    auto* copy = dynamic_cast<ParticleChannelComposite*>(object);
    // The factory's object may be of another class; it is owned here and has to be deleted before
    // giving up.
    if (!copy) {
        if (object) object->DeleteIObject();
        return nullptr;
    }
    CloneChannelCore(copy);
    copy->count_ = count_;
    for (int i = 0; i < layout_.numSubs; ++i) {
        // The copy's constructor has already made its own sub-channels. Clearing the slot first
        // makes a part that is missing here missing there too, instead of leaving an empty channel
        // beside the copied count.
        copy->SetSubChannel(i, nullptr);
        if (IParticleChannel* sub = ChannelOf(subs_[size_t(i)])) copy->SetSubChannel(i, sub->Clone());
    }
    return copy;
}

// Adds the sub-channels' own figures to a fixed 12, the same start as in ContentBytes: parts
// reporting 400, 100 and 200 give 712. A missing part adds nothing.
int ParticleChannelComposite::MemoryUsed() const {
    int bytes = 12;
    for (int i = 0; i < layout_.numSubs; ++i)
        if (IParticleChannel* sub = ChannelOf(subs_[size_t(i)])) bytes += sub->MemoryUsed();
    return bytes;
}

void ParticleChannelComposite::ShrinkToContent() {
    for (int i = 0; i < layout_.numSubs; ++i)
        if (IParticleChannel* sub = ChannelOf(subs_[size_t(i)])) sub->ShrinkToContent();
}

int ParticleChannelComposite::ContentBytes() const {
    int bytes = 12;
    for (int i = 0; i < layout_.numSubs; ++i)
        if (IParticleChannel* sub = ChannelOf(subs_[size_t(i)])) bytes += sub->ContentBytes();
    return bytes;
}

// The values are written by the sub-channels, each nested in a chunk whose id tells Load its slot.
// The first failure ends the save with its result and leaves the chunk open, as in WriteChunk.
IOResult ParticleChannelComposite::Save(ISave* isave) const {
    IOResult result = WriteChunk(isave, CompositeChunk::kCount, std::int32_t(count_));
    if (result != IO_OK) return result;
    for (int i = 0; i < layout_.numSubs; ++i) {
        IParticleChannel* sub = ChannelOf(subs_[size_t(i)]);
        if (!sub) continue;
        isave->BeginChunk(USHORT(CompositeChunk::kFirstSub + i));
        result = sub->Save(isave);
        if (result != IO_OK) return result;
        isave->EndChunk();
    }
    // The ids go out as 32-bit words whatever the width of the host's own type, so that each chunk
    // has the 8 bytes Load asks for.
    const std::uint32_t readWords[2] = {std::uint32_t(readID_.PartA()), std::uint32_t(readID_.PartB())};
    const std::uint32_t writeWords[2] = {std::uint32_t(writeID_.PartA()), std::uint32_t(writeID_.PartB())};
    if ((result = WriteChunk(isave, CompositeChunk::kReadID, readWords)) != IO_OK) return result;
    if ((result = WriteChunk(isave, CompositeChunk::kWriteID, writeWords)) != IO_OK) return result;
    if ((result = WriteChunk(isave, CompositeChunk::kTransferable, std::uint8_t(transferable_ ? 1 : 0))) != IO_OK)
        return result;
    if ((result = WriteChunk(isave, CompositeChunk::kPrivate, std::uint8_t(private_ ? 1 : 0))) != IO_OK) return result;
    return WriteChunk(isave, CompositeChunk::kCreatorHandle, std::uint32_t(creatorHandle_));
}

IOResult ParticleChannelComposite::Load(ILoad* iload) {
    IOResult result;
    while ((result = iload->OpenChunk()) == IO_OK) {
        const USHORT id = iload->CurChunkID();
        IOResult chunk = IO_OK;
        switch (id) {
            case CompositeChunk::kCount: {
                std::int32_t n = 0;
                chunk = ReadChunkValue(iload, n);
                // Tested before it reaches count_, so that a refused number never becomes the
                // channel's count.
                if (chunk == IO_OK && !IsCountToLoad(n)) chunk = IO_ERROR;
                if (chunk == IO_OK) count_ = n;
                break;
            }
            case CompositeChunk::kReadID:
            case CompositeChunk::kWriteID: {
                std::uint32_t words[2] = {};
                chunk = ReadChunkValue(iload, words);
                if (chunk != IO_OK) break;
                if (id == CompositeChunk::kReadID)
                    SetReadID(Interface_ID(words[0], words[1]));
                else
                    SetWriteID(Interface_ID(words[0], words[1]));
                break;
            }
            case CompositeChunk::kTransferable:
            case CompositeChunk::kPrivate: {
                std::uint8_t flag = 0;
                chunk = ReadChunkValue(iload, flag);
                if (chunk != IO_OK) break;
                if (id == CompositeChunk::kTransferable)
                    SetTransferable(flag != 0);
                else
                    private_ = flag != 0;
                break;
            }
            case CompositeChunk::kCreatorHandle: {
                std::uint32_t handle = 0;
                chunk = ReadChunkValue(iload, handle);
                if (chunk == IO_OK) creatorHandle_ = handle;
                break;
            }
            default:
                // With three sub-channels the ids 1061 to 1063 pass, and 1062 goes to slot 1. The
                // upper bound keeps other ids from indexing past the slots in use.
                if (id >= CompositeChunk::kFirstSub && id < CompositeChunk::kFirstSub + layout_.numSubs) {
                    IParticleChannel* sub = ChannelOf(subs_[size_t(id - CompositeChunk::kFirstSub)]);
                    // A part holds the composite's particles, so its container's count.
                    if (sub) sub->SetCountToLoad(countToLoad_);
                    chunk = sub ? sub->Load(iload) : IO_ERROR;
                }
                break;  // chunks of a later version are skipped
        }
        // Closed before the error is looked at, so that a failed load does not return with this
        // chunk open.
        iload->CloseChunk();
        if (chunk != IO_OK) return chunk;
    }
    if (result != IO_END) return result;
    // A file whose count and sub-channels disagree would let readers index
    // past a sub-channel's end: refuse it.
    for (int i = 0; i < layout_.numSubs; ++i) {
        auto* amount = SubPart<IParticleChannelAmountR>(i, PARTICLECHANNELAMOUNTR_INTERFACE);
        if (amount && amount->Count() != count_) return IO_ERROR;
    }
    return IO_OK;
}

// ---- amounts ----

void ParticleChannelComposite::ZeroCount() {
    count_ = 0;
    for (int i = 0; i < layout_.numSubs; ++i)
        if (IParticleChannelAmountW* sub = SubAmountW(i)) sub->ZeroCount();
}

// Serves SetCount, AppendNum and Append. upTo is the index of the sub-channel that refused; it is
// left out because it is expected to have changed nothing. With 4 particles and 3 being appended,
// a sub-channel already at 7 loses indices 4 to 6; one that SetCount had cut to 2 is resized to 4.
void ParticleChannelComposite::RestoreCount(int upTo, int oldCount) {
    for (int i = 0; i < upTo; ++i) {
        IParticleChannelAmountW* sub = SubAmountW(i);
        if (!sub) continue;
        auto* amount = SubPart<IParticleChannelAmountR>(i, PARTICLECHANNELAMOUNTR_INTERFACE);
        // Particles added at the end are taken away again; a sub-channel that
        // was cut keeps its remaining values and gets defaults after them.
        if (amount && amount->Count() > oldCount)
            sub->Delete(oldCount, INT_MAX);
        else
            sub->SetCount(oldCount);
    }
}

bool ParticleChannelComposite::SetCount(int n) {
    if (n < 0) n = 0;  // as the host's channels do, so that count and sub-channels agree
    for (int i = 0; i < layout_.numSubs; ++i) {
        IParticleChannelAmountW* sub = SubAmountW(i);
        if (sub && !sub->SetCount(n)) {
            RestoreCount(i, count_);
            return false;
        }
    }
    // Reached only when every sub-channel present has followed; RestoreCount above needs the old
    // value still in count_.
    count_ = n;
    return true;
}

int ParticleChannelComposite::Delete(int first, int num) {
    // There are no particles before index 0, so a range that starts there is shortened: first -2
    // and num 5 become first 0 and num 3, and 10 particles become 7. The sub-channels get the
    // shortened range too.
    if (first < 0) {
        num += first;
        first = 0;
    }
    if (num < 1) return count_;
    if (first < count_) count_ = (first + num < count_) ? count_ - num : first;
    for (int i = 0; i < layout_.numSubs; ++i)
        if (IParticleChannelAmountW* sub = SubAmountW(i)) sub->Delete(first, num);
    return count_;
}

int ParticleChannelComposite::Delete(const BitArray& toRemove) {
    int removed = 0;
    // A longer bit array may have bits set past the last particle, which must not be counted: with
    // 4 particles and bits 1 and 5 set out of 6, one particle is removed and 3 remain.
    if (toRemove.GetSize() <= count_) {
        removed = toRemove.NumberSet();  // the usual case: one bit per particle
    } else {
        for (int i = 0; i < count_; ++i)
            if (toRemove[i]) ++removed;
    }
    count_ -= removed;
    for (int i = 0; i < layout_.numSubs; ++i)
        if (IParticleChannelAmountW* sub = SubAmountW(i)) sub->Delete(toRemove);
    return count_;
}

// Copies the whole channel, then deletes opposite sets of particles from the two. With 5 particles
// and a 3-bit array marking index 1, keep holds 0, 2, 3 and 4: the answer is left with one
// particle and this channel with four. The caller owns the answer.
IObject* ParticleChannelComposite::Split(const BitArray& toSplit) {
    IObject* taken = Clone();
    // The answer keeps exactly the marked particles: every other particle,
    // also those past the end of a short bit array, leaves the copy, as they
    // stay here.
    const int before = count_;
    // This lowers count_, which is why the old count was taken first: keep needs one bit for each
    // particle the copy still has.
    Delete(toSplit);
    if (!taken) return nullptr;
    BitArray keep(before);
    for (int i = 0; i < before; ++i)
        if (i >= toSplit.GetSize() || !toSplit[i]) keep.Set(i);
    if (auto* amount = dynamic_cast<IParticleChannelAmountW*>(taken->GetInterface(PARTICLECHANNELAMOUNTW_INTERFACE)))
        amount->Delete(keep);
    return taken;
}

// Replaces each particle by as many copies as its table entry says. With 3 particles, the table 2,
// 0, 1 gives a count of 3, and a table with the single entry 2 gives a count of 2, since particles
// past the table's end and entries below 1 add nothing. Entries past the last particle are
// ignored.
bool ParticleChannelComposite::Spawn(const Tab<int>& spawnTable) {
    const int limit = std::min(spawnTable.Count(), count_);
    // Summed in a wider type because a few large entries can exceed an int; the limit is tested
    // before any sub-channel is touched.
    long long total = 0;
    for (int i = 0; i < limit; ++i)
        if (spawnTable[i] > 0) total += spawnTable[i];
    if (total > INT_MAX) return false;  // more particles than a count can hold: nothing changes
    // A spawn cannot be undone from its result (particles with no copies are
    // gone), so each sub-channel's values are kept until every one followed.
    std::vector<IObject*> kept(size_t(layout_.numSubs), nullptr);
    auto dropKept = [&kept] {
        for (IObject* k : kept)
            if (k) k->DeleteIObject();
    };
    for (int i = 0; i < layout_.numSubs; ++i) {
        IParticleChannelAmountW* sub = SubAmountW(i);
        if (!sub) continue;
        if (IParticleChannel* channel = ChannelOf(subs_[size_t(i)])) kept[size_t(i)] = channel->Clone();
        if (sub->Spawn(spawnTable)) continue;
        for (int k = 0; k < i; ++k)  // the refusing one changed nothing
            if (kept[size_t(k)]) {
                // SetSubChannel takes over the clone and deletes the spawned channel. The entry is
                // then cleared, or dropKept would delete the channel now in use.
                SetSubChannel(k, kept[size_t(k)]);
                kept[size_t(k)] = nullptr;
            }
        dropKept();
        return false;
    }
    dropKept();
    count_ = static_cast<int>(total);
    return true;
}

bool ParticleChannelComposite::AppendNum(int num) {
    if (num < 1) return true;
    // Written as a subtraction because count_ + num could itself overflow: with 10 particles the
    // largest num accepted is 2147483637.
    if (num > INT_MAX - count_) return false;
    for (int i = 0; i < layout_.numSubs; ++i) {
        IParticleChannelAmountW* sub = SubAmountW(i);
        if (sub && !sub->AppendNum(num)) {
            RestoreCount(i, count_);
            return false;
        }
    }
    count_ += num;
    return true;
}

bool ParticleChannelComposite::Append(IObject* other) {
    IParticleChannel* channel = ChannelOf(other);
    // Sub-channels are paired by slot, so the other channel must be of the same class and thus
    // have the same parts in the same order.
    if (!channel || channel->GetClassID() != layout_.classID) return false;
    auto* amount = dynamic_cast<IParticleChannelAmountR*>(other->GetInterface(PARTICLECHANNELAMOUNTR_INTERFACE));
    if (!amount) return false;
    const int added = amount->Count();
    if (added < 1) return true;
    if (added > INT_MAX - count_) return false;
    auto* source = dynamic_cast<ParticleChannelComposite*>(other);
    // This channel's own parts are all checked before the first append, so one missing here is
    // refused with nothing to undo. One missing in the other channel is found only in the loop
    // below, where RestoreCount takes back what was appended.
    for (int i = 0; i < layout_.numSubs; ++i)
        if (!SubAmountW(i)) return false;
    for (int i = 0; i < layout_.numSubs; ++i) {
        IObject* otherSub = source ? source->SubChannel(i) : nullptr;
        if (!otherSub || !SubAmountW(i)->Append(otherSub)) {
            RestoreCount(i, count_);
            return false;
        }
    }
    count_ += added;
    return true;
}

}  // namespace SubOperators
