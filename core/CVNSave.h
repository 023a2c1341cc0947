// The core library's save interface over a compound file: objects write
// themselves into it through the ordinary ISave operations, exactly as into a
// host scene file, and it adds what a bare stream lacks: the numbering of the
// saved objects and their references, the per-object chunk with app data and
// reference list, and the class and DLL directories.
//
// Each stream is written as a tree of chunks into scratch space and
// compressed from there into the compound file when the stream is complete;
// without scratch space the bytes go uncompressed through a 64 KiB buffer
// straight into the stream. Chunk lengths are back-patched in place (in the
// buffer, or through a seek of the stream). A position beyond 0x7FFFFFFF (the
// 31-bit chunk length) fails the stream instead of writing a wrong length.
//
// Driven by the file functions stream by stream, in this order: preset header
// (presets only), main object stream, scripted attribute definitions (when the
// host has any), DLL directory, class directory; the directories are filled
// while the main stream is written.
#pragma once

#include "host/base/ClassID.h"
#include "host/object/ISave.h"
#include "host/storage/CompoundFile.h"
#include "host/storage/CompressedStream.h"
#include "host/storage/TemporaryFile.h"

#include <cstdint>
#include <string>
#include <vector>

class ReferenceMaker;

namespace Corvane {

class CVNPresetDesc;

// One class of the file's class directory; its position is its class index.
struct ClassDirEntry {
    int dllIndex = -1;  // into the file's DLL list; negative: no DLL
    Class_ID classID;
    SClass_ID superClassID = 0;
    std::wstring className;
};

// One DLL of the file's DLL directory; its position is its DLL index.
struct DllDirEntry {
    std::wstring fileName;
    std::wstring description;
    int hostIndex = -1;  // index in the host's DLL directory, to find the entry again
};

// The byte sink of one stream. Normally scratch space (ScratchMemory): writes
// and back-patches touch its bytes directly, and Finish compresses them from
// there into the stream in one pass, several blocks at once. A store-only
// stream needs no scratch space: its bytes go straight to their places in the
// stored form (StoredStreamWriter), back-patches included, so a cache frame's
// channels are copied once, into the file's stream. Without scratch space the
// bytes go through a 64 KiB buffer straight into the stream, uncompressed;
// back-patches then seek in the buffer or the stream.
class TempStreamWriter {
public:
    static constexpr std::size_t kBufferCapacity = 0x10000;

    // Starts a stream. False when no scratch space could be had (the bytes then
    // go straight into `stream`).
    bool Begin(IStream* stream, const wchar_t* name);
    // Appends n bytes at the logical position; answers the bytes taken and
    // whether the sink failed.
    std::size_t Write(const void* data, std::size_t n, bool& failed);
    // Moves the logical position to p (back-patching).
    bool Seek(std::uint64_t p);
    std::uint64_t Position() const {
        return scratch_.IsOpen() || inPlace_ ? position_ : bufferStart_ + cursor_;
    }
    // Compresses the scratch space into the stream (or flushes the buffer);
    // true on success. The scratch space is freed either way.
    bool Finish();
    void Abandon();
    // The compression library's writer mode for the streams to come: "wb"
    // (deflated blocks) or "wb0" (every block stored as it is).
    void SetWriterMode(const char* mode) { mode_ = mode; }

private:
    bool Flush();
    bool WriteToStream(const void* data, std::size_t n);

    // Store-only, in place.
    StoredStreamWriter stored_;
    bool inPlace_ = false;
    bool inPlaceOpen_ = false;
    // Scratch file.
    ScratchMemory scratch_;
    std::uint64_t position_ = 0;
    std::uint64_t size_ = 0;
    // Without one: the buffer in front of the stream.
    std::vector<std::uint8_t> buffer_;
    std::size_t cursor_ = 0;
    std::size_t fill_ = 0;
    std::uint64_t bufferStart_ = 0;
    IStream* stream_ = nullptr;
    const wchar_t* name_ = nullptr;
    const char* mode_ = "wb";
};

class CVNSave : public ISave {
public:
    explicit CVNSave(IStorage* storage);
    ~CVNSave() override;

    // ISave.
    int GetRefID(void* target) override;
    void BeginChunk(USHORT id) override;
    void EndChunk() override;
    int CurChunkDepth() override { return static_cast<int>(chunks_.size()); }
    IOResult Write(const void* buf, ULONG nbytes, ULONG* nwrit) override;
    IOResult WriteWString(const char* str) override;
    IOResult WriteWString(const wchar_t* str) override;
    IOResult WriteCString(const char* str) override;
    IOResult WriteCString(const wchar_t* str) override;
    USHORT GetClassIndex(ReferenceMaker* obj) override;
    int GetSpareValue() override { return spareValue_; }

    // Whether the streams to come are written store-only (no deflate; the
    // reader needs nothing of its own for them).
    void SetStoreOnly(bool storeOnly) { writer_.SetWriterMode(storeOnly ? "wb0" : "wb"); }

    // The streams of a file, in the order they must be written.
    IOResult WritePresetDescStream(const CVNPresetDesc& desc);
    IOResult WriteObjectStream(ReferenceMaker* root, const wchar_t* streamName, USHORT topChunkID);
    // The host's scripted attribute definitions, when it has any (no stream
    // otherwise).
    IOResult WriteScriptedDefsStream();
    IOResult WriteDllDirectoryStream();
    IOResult WriteClassDirectoryStream();

    // 0 none, 1 a short write, 2 a failed write; never reset.
    int ErrorState() const { return errorState_; }
    const std::vector<ReferenceMaker*>& Objects() const { return objects_; }
    const std::vector<ClassDirEntry>& Classes() const { return classes_; }
    const std::vector<DllDirEntry>& Dlls() const { return dlls_; }

private:
    struct ChunkFrame {
        std::uint64_t lengthPosition;  // where the length field lies
        int kind;                      // 0 nothing yet, 1 sub-chunks, 2 data
    };

    bool OpenStream(const wchar_t* name);
    bool CloseStream();
    std::size_t RawWrite(const void* data, std::size_t n, bool& failed);
    void NumberObjects(ReferenceMaker* root);
    void AddClass(ReferenceMaker* obj);
    int AddDll(int hostIndex);
    void WriteReferences(ReferenceMaker* obj);
    IOResult WriteWideBytes(const std::string& utf16);
    void SetError(int state) {
        if (errorState_ == 0 || state > errorState_) errorState_ = state;
    }

    IStorage* storage_;
    IStream* stream_ = nullptr;
    TempStreamWriter writer_;
    bool tempFailureReported_ = false;
    std::vector<ChunkFrame> chunks_;
    int errorState_ = 0;
    std::vector<ReferenceMaker*> objects_;
    // Open-addressed table of 3n slots: object address -> object index.
    std::vector<std::pair<std::uintptr_t, int>> objectHash_;
    std::vector<ClassDirEntry> classes_;
    std::vector<DllDirEntry> dlls_;
    int spareValue_ = 0;
};

}  // namespace Corvane
