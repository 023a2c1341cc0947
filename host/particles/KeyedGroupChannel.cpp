// The keyed group-selection channel: entries of (key, Boolean channel,
// switch-time channel) that follow every amount operation together.
#include "host/particles/KeyedGroupChannel.h"

#include "host/object/ILoad.h"
#include "host/object/ISave.h"

#include <cstdint>

namespace {

// Keeps a list of keyed entries, each owning a Boolean and a time sub-channel, in step with one
// particle count. An amount operation goes to the sub-channels first and changes count_
// afterwards. The count is held apart from the entries, so a channel with no entries still knows
// its number of particles, and MakeEntry sizes new sub-channels from it. Entry holds raw pointers
// and has no destructor, so the class releases them by hand. Save writes the count before the
// entries, and Load depends on that order while it fills a temporary object that is swapped in on
// success.
constexpr USHORT kKeyedCountChunk = 0x0300;
constexpr USHORT kKeyedEntryChunk = 0x0310;
constexpr USHORT kKeyedKeyChunk = 0x0311;
constexpr USHORT kKeyedSelectedChunk = 0x0312;
constexpr USHORT kKeyedSwitchTimeChunk = 0x0313;

class KeyedGroupChannelDesc : public ParticleChannelDesc {
public:
    // The cast to IObject* must come before the type is lost to void*: the object has several
    // bases, and the pointer may only be cast back to the base it came from.
    void* Create(BOOL) override { return static_cast<IObject*>(new KeyedGroupChannel); }
    Class_ID ClassID() override { return kKeyedGroupChannelClassID; }
    const TCHAR* InternalName() override { return "ParticleChannelKeyedGroup"; }
};
KeyedGroupChannelDesc keyedDesc;

}  // namespace

ClassDesc* GetKeyedGroupChannelDesc() { return &keyedDesc; }

// The entries own their sub-channels. Load also relies on this release when it returns early and
// drops a partly read temporary.
KeyedGroupChannel::~KeyedGroupChannel() {
    for (Entry& entry : entries_) {
        entry.selected->DeleteIObject();
        entry.switchTime->DeleteIObject();
    }
}

// Hands both sub-channels of every entry to fn as amount writers, so an operation written once
// cannot reach one of the pair and miss the other.
template <class Fn>
void KeyedGroupChannel::ForEachChannel(Fn fn) {
    for (Entry& entry : entries_) {
        fn(static_cast<IParticleChannelAmountW*>(entry.selected));
        fn(static_cast<IParticleChannelAmountW*>(entry.switchTime));
    }
}

// Each case casts to its own base because the bases lie at different addresses in the object. The
// cases must stay in step with NumInterfaces, which answers 4.
BaseInterface* KeyedGroupChannel::GetInterfaceAt(int index) const {
    auto* self = const_cast<KeyedGroupChannel*>(this);
    switch (index) {
        case 0:
            return static_cast<IParticleChannel*>(self);
        case 1:
            return static_cast<IParticleChannelAmountR*>(self);
        case 2:
            return static_cast<IParticleChannelAmountW*>(self);
        case 3:
            return static_cast<IParticleChannelKeyedGroup*>(self);
        default:
            return nullptr;
    }
}

BaseInterface* KeyedGroupChannel::GetInterface(Interface_ID id) {
    if (id == readID_ || id == writeID_ || id == kKeyedGroupChannelInterfaceID)
        return static_cast<IParticleChannelKeyedGroup*>(this);
    if (id == PARTICLECHANNEL_INTERFACE) return static_cast<IParticleChannel*>(this);
    if (id == PARTICLECHANNELAMOUNTR_INTERFACE) return static_cast<IParticleChannelAmountR*>(this);
    if (id == PARTICLECHANNELAMOUNTW_INTERFACE) return static_cast<IParticleChannelAmountW*>(this);
    return IObject::GetInterface(id);
}

// The caller takes ownership of the two new channels and must store the entry. They start with
// count_ particles, so an entry added to a group of 100 has 100 values in each channel at once.
KeyedGroupChannel::Entry KeyedGroupChannel::MakeEntry(int key) const {
    Entry entry;
    entry.key = key;
    entry.selected = new ParticleChannelBool;
    entry.switchTime = new ParticleChannelPTV;
    entry.selected->SetCount(count_);
    entry.switchTime->SetCount(count_);
    return entry;
}

IObject* KeyedGroupChannel::Clone() const {
    auto* copy = new KeyedGroupChannel;
    CloneChannelCore(copy);
    copy->count_ = count_;
    // Entries are copied deeply, since two groups sharing a sub-channel would both release it in
    // their destructors.
    for (const Entry& entry : entries_)
        copy->entries_.push_back(Entry{entry.key, static_cast<ParticleChannelBool*>(entry.selected->Clone()),
                                       static_cast<ParticleChannelPTV*>(entry.switchTime->Clone())});
    return copy;
}

int KeyedGroupChannel::MemoryUsed() const {
    // Uses the vector's capacity, where ContentBytes uses its size: the difference is the slack
    // that ShrinkToContent asks the vector to give back.
    size_t bytes = sizeof(*this) + entries_.capacity() * sizeof(Entry);
    for (const Entry& entry : entries_)
        bytes += static_cast<size_t>(entry.selected->MemoryUsed() + entry.switchTime->MemoryUsed());
    return static_cast<int>(bytes);
}

void KeyedGroupChannel::ShrinkToContent() {
    entries_.shrink_to_fit();
    for (const Entry& entry : entries_) {
        entry.selected->ShrinkToContent();
        entry.switchTime->ShrinkToContent();
    }
}

int KeyedGroupChannel::ContentBytes() const {
    size_t bytes = sizeof(*this) + entries_.size() * sizeof(Entry);
    for (const Entry& entry : entries_)
        bytes += static_cast<size_t>(entry.selected->ContentBytes() + entry.switchTime->ContentBytes());
    return static_cast<int>(bytes);
}

void KeyedGroupChannel::ZeroCount() {
    ForEachChannel([](IParticleChannelAmountW* a) { a->ZeroCount(); });
    count_ = 0;
}

bool KeyedGroupChannel::SetCount(int n) {
    // A negative count is treated as zero, for the sub-channels and count_ alike.
    if (n < 0) n = 0;
    ForEachChannel([n](IParticleChannelAmountW* a) { a->SetCount(n); });
    count_ = n;
    return true;
}

int KeyedGroupChannel::Delete(const BitArray& toRemove) {
    ForEachChannel([&](IParticleChannelAmountW* a) { a->Delete(toRemove); });
    // The new count comes from a throwaway storage of count_ elements put through the same
    // deletion. The sub-channels cannot supply it, because there may be no entries. count_ must
    // still hold the old number here.
    ChannelStorage<bool> counter;
    counter.SetCount(count_);
    counter.SetGlobal(false);
    return count_ = counter.DeleteMarked(toRemove);
}

int KeyedGroupChannel::Delete(int first, int num) {
    ForEachChannel([&](IParticleChannelAmountW* a) { a->Delete(first, num); });
    ChannelStorage<bool> counter;
    counter.SetCount(count_);
    counter.SetGlobal(false);
    return count_ = counter.DeleteRange(first, num);
}

// The returned group has the same keys in the same order and owns the parts split off; this group
// keeps the rest.
IObject* KeyedGroupChannel::Split(const BitArray& toSplit) {
    auto* taken = new KeyedGroupChannel;
    CloneChannelCore(taken);
    for (Entry& entry : entries_)
        taken->entries_.push_back(Entry{entry.key, static_cast<ParticleChannelBool*>(entry.selected->Split(toSplit)),
                                        static_cast<ParticleChannelPTV*>(entry.switchTime->Split(toSplit))});
    ChannelStorage<bool> counter;
    counter.SetCount(count_);
    counter.SetGlobal(false);
    // SplitMarked answers the part taken and leaves the remainder in counter, so it has to run
    // before counter.Count() is read. With 5 particles and 2 marked, taken gets 2 and this group
    // keeps 3.
    taken->count_ = counter.SplitMarked(toSplit).Count();
    count_ = counter.Count();
    return taken;
}

bool KeyedGroupChannel::Spawn(const Tab<int>& spawnTable) {
    ForEachChannel([&](IParticleChannelAmountW* a) { a->Spawn(spawnTable); });
    ChannelStorage<bool> counter;
    counter.SetCount(count_);
    counter.SetGlobal(false);
    // Replays the spawn table on the throwaway storage to learn the resulting count, even when the
    // group has no entries.
    counter.Spawn(spawnTable.begin(), spawnTable.Count());
    count_ = counter.Count();
    return true;
}

bool KeyedGroupChannel::AppendNum(int num) {
    if (num < 1) return true;
    ForEachChannel([num](IParticleChannelAmountW* a) { a->AppendNum(num); });
    count_ += num;
    return true;
}

// Matches entries by key and then pads the ones the other group did not serve, so that all
// sub-channels end at the same length. Example: this group has key 5 and 3 particles, the other
// key 7 and 2. Key 7 is added with 3 defaults and grows to 5 values, key 5 gets 2 defaults, and
// count_ becomes 5.
bool KeyedGroupChannel::Append(IObject* otherObject) {
    auto* other = dynamic_cast<KeyedGroupChannel*>(otherObject);
    if (!other) return false;
    // An empty group changes nothing, and its keys are not added either.
    if (other->count_ < 1) return true;
    std::vector<bool> served(entries_.size(), false);
    for (Entry& theirs : other->entries_) {
        int index = FindEntry(theirs.key, nullptr);
        if (index < 0) {
            // MakeEntry fills in the particles already here, which is why count_ may only grow at
            // the end. The served list grows along with entries_ to keep the indices aligned.
            entries_.push_back(MakeEntry(theirs.key));
            served.push_back(false);
            index = NumEntries() - 1;
        }
        Entry& mine = entries_[static_cast<size_t>(index)];
        mine.selected->Append(theirs.selected);
        mine.switchTime->Append(theirs.switchTime);
        served[static_cast<size_t>(index)] = true;
    }
    for (size_t i = 0; i < entries_.size(); ++i)
        if (!served[i]) {
            entries_[i].selected->AppendNum(other->count_);
            entries_[i].switchTime->AppendNum(other->count_);
        }
    count_ += other->count_;
    return true;
}

int KeyedGroupChannel::AddEntry() {
    entries_.push_back(MakeEntry(0));
    return NumEntries() - 1;
}

bool KeyedGroupChannel::RemoveEntry(int index) {
    if (!IsValidIndex(index)) return false;
    Entry& entry = entries_[static_cast<size_t>(index)];
    entry.selected->DeleteIObject();
    entry.switchTime->DeleteIObject();
    // Later entries move down by one, so an index above the removed one is stale after this call.
    // The sub-channels are released first because erasing an Entry does not free them.
    entries_.erase(entries_.begin() + index);
    return true;
}

IObject* KeyedGroupChannel::GetBoolChannel(int index) {
    return IsValidIndex(index) ? entries_[static_cast<size_t>(index)].selected : nullptr;
}

IObject* KeyedGroupChannel::GetTimeChannel(int index) {
    return IsValidIndex(index) ? entries_[static_cast<size_t>(index)].switchTime : nullptr;
}

// Searches from the front, so the lowest index wins if several entries carry the same key, as new
// entries do until SetKey is called. boolChannel may be null when only the index is wanted.
int KeyedGroupChannel::FindEntry(int key, IObject** boolChannel) {
    for (int i = 0; i < NumEntries(); ++i)
        if (entries_[static_cast<size_t>(i)].key == key) {
            if (boolChannel) *boolChannel = entries_[static_cast<size_t>(i)].selected;
            return i;
        }
    if (boolChannel) *boolChannel = nullptr;
    return -1;
}

bool KeyedGroupChannel::SetKey(int index, int key) {
    if (!IsValidIndex(index)) return false;
    entries_[static_cast<size_t>(index)].key = key;
    return true;
}

IOResult KeyedGroupChannel::Save(ISave* isave) const {
    IOResult result = SaveChannelCore(isave);
    if (result != IO_OK) return result;
    ULONG written = 0;
    // The count has to precede the entries: Load refuses an entry that it meets before the count.
    isave->BeginChunk(kKeyedCountChunk);
    int32_t count = count_;
    result = isave->Write(&count, sizeof(count), &written);
    isave->EndChunk();
    for (const Entry& entry : entries_) {
        if (result != IO_OK) return result;
        isave->BeginChunk(kKeyedEntryChunk);
        isave->BeginChunk(kKeyedKeyChunk);
        int32_t key = entry.key;
        result = isave->Write(&key, sizeof(key), &written);
        isave->EndChunk();
        if (result == IO_OK) {
            isave->BeginChunk(kKeyedSelectedChunk);
            result = entry.selected->Save(isave);
            isave->EndChunk();
        }
        if (result == IO_OK) {
            isave->BeginChunk(kKeyedSwitchTimeChunk);
            result = entry.switchTime->Save(isave);
            isave->EndChunk();
        }
        // Chunks are closed even after a failed write, which keeps BeginChunk and EndChunk paired;
        // the loop then stops at its next check.
        isave->EndChunk();
    }
    return result;
}

// Reads into a temporary, so a failed load leaves this group as it was. Unknown chunks are
// skipped, both at the top level and inside an entry.
IOResult KeyedGroupChannel::Load(ILoad* iload) {
    KeyedGroupChannel loaded;
    IOResult result;
    bool haveCount = false;
    while ((result = iload->OpenChunk()) == IO_OK) {
        USHORT id = iload->CurChunkID();
        IOResult chunkResult = IO_OK;
        // The body is empty because the call has already read the chunk and left its outcome in
        // chunkResult.
        if (loaded.LoadChannelCoreChunk(iload, id, chunkResult)) {
        } else if (id == kKeyedCountChunk) {
            int32_t count = 0;
            ULONG read = 0;
            if (iload->Read(&count, sizeof(count), &read) != IO_OK || read != sizeof(count) || !IsCountToLoad(count))
                chunkResult = IO_ERROR;
            else {
                loaded.count_ = count;
                haveCount = true;
            }
        } else if (id == kKeyedEntryChunk) {
            Entry entry = loaded.MakeEntry(0);
            // Stored before anything is read, so the temporary owns the channels on every error
            // path. The local entry is a copy that shares the pointers, which is why the key is
            // later written through back().
            loaded.entries_.push_back(entry);
            // An entry's channels hold the group's count (read before them).
            const int entryCount = haveCount ? loaded.count_ : countToLoad_;
            entry.selected->SetCountToLoad(entryCount);
            entry.switchTime->SetCountToLoad(entryCount);
            while (chunkResult == IO_OK && (chunkResult = iload->OpenChunk()) == IO_OK) {
                USHORT sub = iload->CurChunkID();
                if (sub == kKeyedKeyChunk) {
                    int32_t key = 0;
                    ULONG read = 0;
                    if (iload->Read(&key, sizeof(key), &read) != IO_OK || read != sizeof(key)) chunkResult = IO_ERROR;
                    loaded.entries_.back().key = key;
                } else if (sub == kKeyedSelectedChunk) {
                    chunkResult = entry.selected->Load(iload);
                } else if (sub == kKeyedSwitchTimeChunk) {
                    chunkResult = entry.switchTime->Load(iload);
                }
                iload->CloseChunk();
            }
            // IO_END is the normal end of the entry's sub-chunks. Any other failure is kept and
            // returned after the chunk is closed.
            if (chunkResult == IO_END) chunkResult = IO_OK;
            if (chunkResult == IO_OK &&
                (!haveCount || entry.selected->Count() != loaded.count_ || entry.switchTime->Count() != loaded.count_))
                chunkResult = IO_ERROR;
        }
        iload->CloseChunk();
        if (chunkResult != IO_OK) return chunkResult;
    }
    if (result != IO_END) return result;
    loaded.CloneChannelCore(this);
    // The previous entries move into the temporary and are released when it goes out of scope.
    std::swap(count_, loaded.count_);
    std::swap(entries_, loaded.entries_);
    return IO_OK;
}
