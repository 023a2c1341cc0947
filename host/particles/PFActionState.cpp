// The simple action-state object and its descriptor.
#include "host/particles/PFActionState.h"

#include "host/object/ClassDesc.h"
#include "host/object/ILoad.h"
#include "host/object/ISave.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Stores and restores an action's state as tagged chunks: its handle, its random generator and, if
// there are any, the extra generator slots. Save writes them in that order, while Load picks each
// by its id, so the order does not matter to it and unknown chunks are skipped. A field whose
// chunk is absent keeps the value it had. The extra slots form one packed block whose layout Save
// and LoadExtraSlots must keep identical.
constexpr USHORT kActionHandleChunk = 0x0800;
constexpr USHORT kRandStateChunk = 0x0810;
constexpr USHORT kExtraSlotsChunk = 0x0820;
// One extra slot on disk: present (u32 0 or 1), state and increment (u64 each).
constexpr ULONG kExtraSlotBytes = 20;

class PFSimpleActionStateDesc : public ClassDesc {
public:
    int IsPublic() override { return 0; }
    // Cast to IObject* before becoming void*, since the object has two bases and the receiver must
    // cast back to the same one.
    void* Create(BOOL) override { return static_cast<IObject*>(new PFSimpleActionState); }
    const TCHAR* ClassName() override { return ""; }
    SClass_ID SuperClassID() override { return PARTICLE_CHANNEL_SUPERCLASS; }
    Class_ID ClassID() override { return kPFSimpleActionStateClassID; }
    const TCHAR* Category() override { return ""; }
    const TCHAR* InternalName() override { return "PFSimpleActionState"; }
} stateDesc;

}  // namespace

ClassDesc* GetPFSimpleActionStateDesc() { return &stateDesc; }

IOResult PFSimpleActionState::Save(ISave* isave) const {
    isave->BeginChunk(kActionHandleChunk);
    // A fixed 32-bit copy keeps the stored size at 4 bytes whatever the width of ULONG.
    uint32_t handle = static_cast<uint32_t>(actionHandle_);
    ULONG written = 0;
    IOResult result = isave->Write(&handle, sizeof(handle), &written);
    isave->EndChunk();
    // A short write counts as a failure even if the stream reports IO_OK.
    if (result != IO_OK || written != sizeof(handle)) return IO_ERROR;

    RandGenerator::State rand = randGenerator_.GetState();
    uint64_t words[2] = {rand.state, rand.increment};
    isave->BeginChunk(kRandStateChunk);
    result = isave->Write(words, sizeof(words), &written);
    isave->EndChunk();
    if (result != IO_OK || written != sizeof(words)) return IO_ERROR;
    if (extraSlots_.empty()) return IO_OK;

    // The extra slots as one block: their count, then each slot.
    std::vector<unsigned char> bytes(4 + extraSlots_.size() * kExtraSlotBytes, 0);
    uint32_t count = static_cast<uint32_t>(extraSlots_.size());
    std::memcpy(bytes.data(), &count, 4);
    for (size_t i = 0; i < extraSlots_.size(); ++i) {
        // Fields are copied to fixed offsets 0, 4 and 12 because a struct could contain padding.
        // Two slots take 4 + 2 * 20 = 44 bytes, and the second starts at byte 24.
        unsigned char* at = bytes.data() + 4 + i * kExtraSlotBytes;
        uint32_t present = extraSlots_[i].has_value() ? 1 : 0;
        // An empty slot still takes its full 20 bytes, so later slots keep their positions; its
        // generator words are ignored on load.
        RandGenerator::State slot = present ? extraSlots_[i]->GetState() : RandGenerator::State{};
        std::memcpy(at, &present, 4);
        std::memcpy(at + 4, &slot.state, 8);
        std::memcpy(at + 12, &slot.increment, 8);
    }
    isave->BeginChunk(kExtraSlotsChunk);
    result = isave->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    isave->EndChunk();
    return result == IO_OK && written == bytes.size() ? IO_OK : IO_ERROR;
}

IOResult PFSimpleActionState::LoadExtraSlots(ILoad* iload) {
    // The count must match the chunk's bytes exactly, before anything is made.
    const ULONG length = iload->CurChunkLength();
    uint32_t count = 0;
    // The test for length < 4 comes first because the unsigned subtraction would wrap. A 44-byte
    // chunk must state a count of 2, so the allocation below cannot exceed what the chunk's length
    // supports.
    if (length < 4 || (length - 4) % kExtraSlotBytes != 0 || !ReadRaw(iload, count) ||
        count != (length - 4) / kExtraSlotBytes)
        return IO_ERROR;
    std::vector<std::optional<RandGenerator>> slots(count);
    for (uint32_t i = 0; i < count; ++i) {
        unsigned char at[kExtraSlotBytes];
        ULONG read = 0;
        if (iload->Read(at, kExtraSlotBytes, &read) != IO_OK || read != kExtraSlotBytes) return IO_ERROR;
        uint32_t present = 0;
        RandGenerator::State slot;
        std::memcpy(&present, at, 4);
        std::memcpy(&slot.state, at + 4, 8);
        std::memcpy(&slot.increment, at + 12, 8);
        if (present > 1) return IO_ERROR;
        if (present) {
            // The optional must hold a generator before its state can be set.
            slots[i].emplace();
            slots[i]->SetState(slot);
        }
    }
    // Replaces the slots only once all of them have been read, so a bad block leaves the old list
    // in place.
    extraSlots_ = std::move(slots);
    return IO_OK;
}

IOResult PFSimpleActionState::Load(ILoad* iload) {
    IOResult result;
    while ((result = iload->OpenChunk()) == IO_OK) {
        IOResult chunkResult = IO_OK;
        if (iload->CurChunkID() == kActionHandleChunk) {
            uint32_t handle = 0;
            ULONG read = 0;
            if (iload->Read(&handle, sizeof(handle), &read) != IO_OK || read != sizeof(handle))
                chunkResult = IO_ERROR;
            else
                actionHandle_ = handle;
        } else if (iload->CurChunkID() == kRandStateChunk) {
            uint64_t words[2] = {};
            ULONG read = 0;
            // The chunk must be exactly two 64-bit words, 16 bytes; a longer one is refused too.
            if (iload->CurChunkLength() != sizeof(words) || iload->Read(words, sizeof(words), &read) != IO_OK ||
                read != sizeof(words))
                chunkResult = IO_ERROR;
            else
                randGenerator_.SetState(RandGenerator::State{words[0], words[1]});
        } else if (iload->CurChunkID() == kExtraSlotsChunk) {
            chunkResult = LoadExtraSlots(iload);
        }
        iload->CloseChunk();
        if (chunkResult != IO_OK) return chunkResult;
    }
    // Running out of chunks is the normal way to finish; any other result that ended the loop goes
    // to the caller.
    return result == IO_END ? IO_OK : result;
}
