// AppData blocks as chunks; see CVNAppDataChunks.h.
#include "core/CVNAppDataChunks.h"

#include "host/object/Animatable.h"
#include "host/object/ChunkFormat.h"
#include "host/object/ILoad.h"
#include "host/object/ISave.h"

#include <cstdlib>

namespace Corvane {

namespace {
// Writes each AppData block as one chunk, a 16-byte key followed by the raw bytes, and reads such
// chunks back into an AnimAppData. Both directions must agree on the key layout: four
// little-endian 32-bit words at offsets 0, 4, 8 and 12.
constexpr USHORT kAppDataBlockChunk = 0x0100;
constexpr ULONG kKeySize = 16;
}  // namespace

IOResult SaveAppDataChunks(AnimAppData& appData, ISave* isave) {
    for (int i = 0; i < appData.Count(); ++i) {
        const AppDataChunk& block = appData.Chunk(i);
        std::uint8_t key[kKeySize];
        StoreLE32(key, block.classID.PartA());
        StoreLE32(key + 4, block.classID.PartB());
        StoreLE32(key + 8, block.superClassID);
        StoreLE32(key + 12, block.subID);
        isave->BeginChunk(kAppDataBlockChunk);
        IOResult result = isave->Write(key, kKeySize, nullptr);
        if (result == IO_OK && block.length > 0 && block.data) result = isave->Write(block.data, block.length, nullptr);
        // Closed even after a failed write, so that chunk begins and ends stay paired; the error
        // is answered afterwards.
        isave->EndChunk();
        if (result != IO_OK) return result;
    }
    return IO_OK;
}

IOResult LoadAppDataChunks(AnimAppData& appData, ILoad* iload) {
    IOResult result;
    while ((result = iload->OpenChunk()) == IO_OK) {
        if (iload->CurChunkID() == kAppDataBlockChunk) {
            ULONG length = iload->CurChunkLength();
            std::uint8_t key[kKeySize];
            ULONG got = 0;
            // This check also keeps the subtraction below from wrapping: length 20 leaves 4 data
            // bytes, length 16 an empty block, and 15 fails.
            if (length < kKeySize || iload->Read(key, kKeySize, &got) != IO_OK || got != kKeySize) return IO_ERROR;
            // The chunk bounds the block: the stream already holds this many bytes.
            ULONG size = length - kKeySize;
            // malloc(0) may answer null, which would look like a failed allocation, so an empty
            // block asks for one byte.
            void* data = std::malloc(size > 0 ? size : 1);
            if (!data) return IO_ERROR;
            if (size > 0 && (iload->Read(data, size, &got) != IO_OK || got != size)) {
                std::free(data);
                return IO_ERROR;
            }
            appData.Put(Class_ID(LoadLE32(key), LoadLE32(key + 4)), LoadLE32(key + 8), LoadLE32(key + 12), size, data);
        }
        if (iload->CloseChunk() != IO_OK) return IO_ERROR;
    }
    // Running out of chunks is the normal end of the loop; other results are errors.
    return result == IO_END ? IO_OK : IO_ERROR;
}

}  // namespace Corvane
