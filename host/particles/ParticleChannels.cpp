// The channel base's shared state and its save format, the raw value chunks
// of the value channels, the derived answers of the typed interfaces (boxes,
// "all new"), and the descriptors of the standard channel classes.
#include "host/particles/ParticleChannels.h"
#include "host/particles/ParticleContainer.h"

#include "host/object/ILoad.h"
#include "host/object/ISave.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Each version is the first value in its chunk, and the loaders accept only an equal number.
// Raising one makes files with the old number fail to load unless the loader learns both layouts.
constexpr uint32_t kChannelCoreVersion = 1;
constexpr uint32_t kChannelValuesVersion = 1;

// Writes the bytes of value as they lie in memory, so T must be plain data; an array is written
// whole. A short write counts as an error even when the stream reports IO_OK.
template <class T>
IOResult WriteValue(ISave* isave, const T& value) {
    ULONG written = 0;
    IOResult result = isave->Write(&value, sizeof(T), &written);
    if (result != IO_OK) return result;
    return written == sizeof(T) ? IO_OK : IO_ERROR;
}

}  // namespace

// ---- channel base ----

namespace {
std::atomic<std::uint64_t> g_channelIdentityChanges{0};
}  // namespace

// Relaxed order is enough for the count itself, but it does not publish the channel fields changed
// around the call to other threads.
void NoteChannelIdentityChange() { g_channelIdentityChanges.fetch_add(1, std::memory_order_relaxed); }
std::uint64_t ChannelIdentityRevision() { return g_channelIdentityChanges.load(std::memory_order_relaxed); }

// Compares class ids only, so two Float channels with different read and write ids are similar.
// The static_cast relies on GetInterface returning the IParticleChannel base for this id.
bool IParticleChannel::IsSimilarChannel(IObject* other) const {
    if (!other) return false;
    auto* channel = static_cast<IParticleChannel*>(other->GetInterface(PARTICLECHANNEL_INTERFACE));
    return channel && channel->GetClassID() == GetClassID();
}

// Copies the identity and ownership fields but no particle values; Clone and Split of the value
// channels fill the storage themselves. The count to load is not carried over.
void IParticleChannel::CloneChannelCore(IParticleChannel* target) const {
    if (!target) return;
    NoteChannelIdentityChange();
    target->readID_ = readID_;
    target->writeID_ = writeID_;
    target->transferable_ = transferable_;
    target->private_ = private_;
    target->privateOwner_ = privateOwner_;
    target->creatorAction_ = creatorAction_;
    target->creatorHandle_ = creatorHandle_;
}

// Chunk layout: version (4 bytes), read and write ids (16), two flag bytes and the creator handle
// (4), 26 bytes in all. LoadChannelCoreChunk must read the same order.
IOResult IParticleChannel::SaveChannelCore(ISave* isave) const {
    isave->BeginChunk(kChannelCoreChunk);
    IOResult result = WriteValue(isave, kChannelCoreVersion);
    uint32_t words[4] = {static_cast<uint32_t>(readID_.PartA()), static_cast<uint32_t>(readID_.PartB()),
                         static_cast<uint32_t>(writeID_.PartA()), static_cast<uint32_t>(writeID_.PartB())};
    // After a failure the remaining writes are skipped and the first error is kept, yet EndChunk
    // still runs so that the chunk is closed.
    for (uint32_t word : words)
        if (result == IO_OK) result = WriteValue(isave, word);
    uint8_t flags[2] = {static_cast<uint8_t>(transferable_ ? 1 : 0), static_cast<uint8_t>(private_ ? 1 : 0)};
    if (result == IO_OK) result = WriteValue(isave, flags);
    if (result == IO_OK) result = WriteValue(isave, static_cast<uint32_t>(creatorHandle_));
    isave->EndChunk();
    return result;
}

// A countToLoad_ of zero or more demands that exact count: with 500 set, 499 is refused. A
// negative one means no count is set, and anything from 0 to kMaxParticleLimit passes.
bool IParticleChannel::IsCountToLoad(std::int64_t count) const {
    if (countToLoad_ >= 0) return count == countToLoad_;
    return count >= 0 && count <= kMaxParticleLimit;
}

// False means the chunk is not this one and nothing was read, so the caller may try it as another
// kind. True means it was handled, and result tells whether that worked.
bool IParticleChannel::LoadChannelCoreChunk(ILoad* iload, USHORT chunkID, IOResult& result) {
    if (chunkID != kChannelCoreChunk) return false;
    uint32_t version = 0, words[4] = {}, handle = 0;
    uint8_t flags[2] = {};
    // Everything is read into locals first, so a short or foreign chunk leaves the channel's
    // fields as they were.
    if (!ReadRaw(iload, version) || version != kChannelCoreVersion || !ReadRaw(iload, words) ||
        !ReadRaw(iload, flags) || !ReadRaw(iload, handle)) {
        result = IO_ERROR;
        return true;
    }
    NoteChannelIdentityChange();
    readID_ = Interface_ID(words[0], words[1]);
    writeID_ = Interface_ID(words[2], words[3]);
    transferable_ = flags[0] != 0;
    // The owner is a live object and cannot be saved; a loaded private
    // channel waits for its owner to claim it again.
    private_ = flags[1] != 0;
    // Only the handle is restored; the creatorAction_ pointer is not touched here.
    creatorHandle_ = handle;
    result = IO_OK;
    return true;
}

// ---- raw values ----

IOResult SaveChannelValues(ISave* isave, int count, bool isGlobal, const void* global, const void* values,
                           size_t valueSize) {
    // The header is version, value size, count and the global flag, 13 bytes, followed by one
    // global value and then, for a channel that is not global, count values.
    isave->BeginChunk(kChannelValuesChunk);
    IOResult result = WriteValue(isave, kChannelValuesVersion);
    if (result == IO_OK) result = WriteValue(isave, static_cast<uint32_t>(valueSize));
    if (result == IO_OK) result = WriteValue(isave, static_cast<int32_t>(count));
    if (result == IO_OK) result = WriteValue(isave, static_cast<uint8_t>(isGlobal ? 1 : 0));
    ULONG written = 0;
    if (result == IO_OK) {
        // Written even for a per-particle channel, so the loader can always expect one value after
        // the header.
        result = isave->Write(global, static_cast<ULONG>(valueSize), &written);
        if (result == IO_OK && written != valueSize) result = IO_ERROR;
    }
    if (result == IO_OK && !isGlobal && count > 0) {
        ULONG bytes = static_cast<ULONG>(valueSize * static_cast<size_t>(count));
        result = isave->Write(values, bytes, &written);
        if (result == IO_OK && written != bytes) result = IO_ERROR;
    }
    isave->EndChunk();
    return result;
}

IOResult LoadChannelValues(ILoad* iload, size_t valueSize, ChannelValuesReader& reader,
                           const IParticleChannel& channel) {
    constexpr size_t kHeader = 4 + 4 + 4 + 1;
    uint32_t version = 0, storedSize = 0;
    int32_t count = 0;
    uint8_t isGlobal = 0;
    size_t length = iload->CurChunkLength();
    // The length is tested first so that the header reads stay within the chunk, and the stored
    // value size must match before any size is computed from it.
    if (length < kHeader || !ReadRaw(iload, version) || version != kChannelValuesVersion ||
        !ReadRaw(iload, storedSize) || storedSize != valueSize || !ReadRaw(iload, count) ||
        !channel.IsCountToLoad(count) || !ReadRaw(iload, isGlobal))
        return IO_ERROR;
    // For 100 floats of 4 bytes this is 13 + 4 + 400 = 417, or 17 when the channel is global. A
    // longer chunk is refused as well as a shorter one.
    size_t expected = kHeader + valueSize + (isGlobal ? 0 : valueSize * static_cast<size_t>(count));
    if (length != expected) return IO_ERROR;
    std::vector<unsigned char> global(valueSize);
    ULONG read = 0;
    if (iload->Read(global.data(), static_cast<ULONG>(valueSize), &read) != IO_OK || read != valueSize) return IO_ERROR;
    // Checked for both kinds of channel, though only a global one passes the value on to the
    // reader.
    if (!reader.Accepts(global.data(), 1)) return IO_ERROR;
    if (isGlobal) {
        reader.SetGlobal(global.data(), count);
        return IO_OK;
    }
    // The length check above bounds count by the bytes actually present. The
    // values go straight into the channel's new storage, which replaces the
    // old values only once they were read whole and accepted.
    const size_t bytes = valueSize * static_cast<size_t>(count);
    // May be null when count is 0, which is why the null test sits inside the count check below.
    void* target = reader.PrepareValues(count);
    if (count > 0) {
        if (!target || iload->Read(target, static_cast<ULONG>(bytes), &read) != IO_OK || read != bytes)
            return IO_ERROR;
    }
    if (!reader.Accepts(target, count)) return IO_ERROR;
    reader.KeepValues();
    return IO_OK;
}

// ---- derived answers ----

Box3 IParticleChannelPoint3R::GetBBox() const {
    Box3 box;
    box.Init();
    // The count plays no part here: a global channel with no particles still gives the box of its
    // one value.
    if (IsGlobal()) {
        box += GetValue();
        return box;
    }
    for (const Point3& p : GetValues()) box += p;
    return box;
}

float IParticleChannelPoint3R::GetMaxLengthValue() const {
    if (IsGlobal()) return Length(GetValue());
    // Lengths are not negative, so 0 is a sound start and also the answer for an empty channel.
    float longest = 0.0f;
    for (const Point3& p : GetValues()) longest = std::max(longest, Length(p));
    return longest;
}

// An empty channel that is not global answers true here and in IsAllOld, as no flag contradicts
// either.
bool IParticleChannelNewR::IsAllNew() const {
    if (IsGlobal()) return GetValue();
    for (bool isNew : GetValues())
        if (!isNew) return false;
    return true;
}

// Not the opposite of IsAllNew: with the flags new, old both answer false.
bool IParticleChannelNewR::IsAllOld() const {
    if (IsGlobal()) return !GetValue();
    for (bool isNew : GetValues())
        if (isNew) return false;
    return true;
}

// ---- descriptors ----

namespace {
ParticleChannelValueDesc<ParticleChannelBool> boolDesc("ParticleChannelBool");
ParticleChannelValueDesc<ParticleChannelInt> intDesc("ParticleChannelInt");
ParticleChannelValueDesc<ParticleChannelFloat> floatDesc("ParticleChannelFloat");
ParticleChannelValueDesc<ParticleChannelPoint3> point3Desc("ParticleChannelPoint3");
ParticleChannelValueDesc<ParticleChannelQuat> quatDesc("ParticleChannelQuat");
ParticleChannelValueDesc<ParticleChannelMatrix3> matrix3Desc("ParticleChannelMatrix3");
ParticleChannelValueDesc<ParticleChannelAngAxis> angAxisDesc("ParticleChannelAngAxis");
ParticleChannelValueDesc<ParticleChannelPTV> ptvDesc("ParticleChannelPTV");
ParticleChannelValueDesc<ParticleChannelID> idDesc("ParticleChannelID");
ParticleChannelValueDesc<ParticleChannelNew> newDesc("ParticleChannelNew");

// The position in this table is the index GetStandardParticleChannelDesc takes. A descriptor
// defined above but not listed here is not handed out, and the count follows the table by itself.
ClassDesc* const kStandardDescs[] = {&boolDesc,    &intDesc,     &floatDesc, &point3Desc, &quatDesc,
                                     &matrix3Desc, &angAxisDesc, &ptvDesc,   &idDesc,     &newDesc};
}  // namespace

int NumStandardParticleChannelDescs() { return static_cast<int>(std::size(kStandardDescs)); }

// The descriptors are static objects, so the caller must not delete the one it gets; an index
// outside the table gives null.
ClassDesc* GetStandardParticleChannelDesc(int index) {
    if (index < 0 || index >= NumStandardParticleChannelDescs()) return nullptr;
    return kStandardDescs[index];
}
