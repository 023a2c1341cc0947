// Saving and loading an object's AppData. Each block is one data chunk 0x0001:
// uint32 class id a, uint32 class id b, uint32 super class id, uint32 sub-id,
// then the block's bytes (the chunk length gives their count). Unknown chunks
// are skipped; a chunk too short for its key is skipped and reported.
#include "host/object/Animatable.h"
#include "host/object/ChunkFormat.h"
#include "host/object/ILoad.h"
#include "host/object/ISave.h"

#include <cstdlib>

namespace {
constexpr USHORT kAppDataEntryChunk = 0x0001;
constexpr ULONG kAppDataKeySize = 16;
}  // namespace

IOResult AnimAppData::Save(ISave* isave) {
    for (const AppDataChunk& c : m_chunks) {
        std::uint8_t key[kAppDataKeySize];
        StoreLE32(key, c.classID.PartA());
        StoreLE32(key + 4, c.classID.PartB());
        StoreLE32(key + 8, c.superClassID);
        StoreLE32(key + 12, c.subID);
        isave->BeginChunk(kAppDataEntryChunk);
        ULONG written = 0;
        IOResult r = isave->Write(key, kAppDataKeySize, &written);
        if (r == IO_OK && c.length) r = isave->Write(c.data, c.length, &written);
        isave->EndChunk();
        if (r != IO_OK) return r;
    }
    return IO_OK;
}

IOResult AnimAppData::Load(ILoad* iload) {
    IOResult result = IO_OK;
    IOResult r;
    while ((r = iload->OpenChunk()) == IO_OK) {
        if (iload->CurChunkID() == kAppDataEntryChunk) {
            ULONG length = iload->CurChunkLength();
            std::uint8_t key[kAppDataKeySize];
            ULONG got = 0;
            if (length < kAppDataKeySize || iload->Read(key, kAppDataKeySize, &got) != IO_OK ||
                got != kAppDataKeySize) {
                result = IO_ERROR;
            } else {
                ULONG size = length - kAppDataKeySize;  // bounded by the chunk, which lies inside the data
                void* block = size ? std::malloc(size) : nullptr;
                if (size && (!block || iload->Read(block, size, &got) != IO_OK || got != size)) {
                    std::free(block);
                    result = IO_ERROR;
                } else {
                    Put(Class_ID(LoadLE32(key), LoadLE32(key + 4)), LoadLE32(key + 8), LoadLE32(key + 12), size, block);
                }
            }
        }
        iload->CloseChunk();
    }
    if (r == IO_ERROR) result = IO_ERROR;
    return result;
}
