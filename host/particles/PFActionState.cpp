// The simple action-state object and its descriptor.
#include "host/particles/PFActionState.h"

#include "host/object/ClassDesc.h"
#include "host/object/ILoad.h"
#include "host/object/ISave.h"

#include <cstdint>

namespace {

constexpr USHORT kActionHandleChunk = 0x0800;
constexpr USHORT kRandStateChunk = 0x0810;

class PFSimpleActionStateDesc : public ClassDesc {
public:
    int IsPublic() override { return 0; }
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
    uint32_t handle = static_cast<uint32_t>(actionHandle_);
    ULONG written = 0;
    IOResult result = isave->Write(&handle, sizeof(handle), &written);
    isave->EndChunk();
    if (result != IO_OK || written != sizeof(handle)) return IO_ERROR;

    RandGenerator::State rand = randGenerator_.GetState();
    uint64_t words[2] = {rand.state, rand.increment};
    isave->BeginChunk(kRandStateChunk);
    result = isave->Write(words, sizeof(words), &written);
    isave->EndChunk();
    return result == IO_OK && written == sizeof(words) ? IO_OK : IO_ERROR;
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
            if (iload->CurChunkLength() != sizeof(words) || iload->Read(words, sizeof(words), &read) != IO_OK ||
                read != sizeof(words))
                chunkResult = IO_ERROR;
            else
                randGenerator_.SetState(RandGenerator::State{words[0], words[1]});
        }
        iload->CloseChunk();
        if (chunkResult != IO_OK) return chunkResult;
    }
    return result == IO_END ? IO_OK : result;
}
