// The core library's load interface over a compound file written by CVNSave:
// objects read themselves through the ordinary ILoad operations, and it adds
// the object creation by class directory, the app data and reference lists of
// each object chunk, the resolution of references and back-patches to objects
// read later, and the post-load callbacks.
//
// Streams are decompressed into scratch space and read from there through the
// shared chunk reader, which checks every header against its enclosing chunk:
// a file from outside can make a load fail, never read out of bounds or
// allocate more than its own size. The directories and the preset header are
// decompressed whole, and checked, when they are opened. The object stream is
// decompressed as it is read, and its large reads (a channel's values) go from
// the file straight into the objects' memory: a damaged block then fails the
// load where it is met, and the objects made so far are deleted as after any
// failed load. A file whose class directory names a class the host lacks is
// refused before any object exists.
//
// On failure the objects created so far are deleted (DeleteLoadedObjects) by
// the file functions, and with them the post-load callbacks they registered,
// which were never run; registrants own their callbacks.
#pragma once

#include "host/base/ClassID.h"
#include "host/object/ChunkReader.h"
#include "host/object/ILoad.h"
#include "host/object/Animatable.h"
#include "host/storage/CompoundFile.h"
#include "host/storage/CompressedStream.h"
#include "host/storage/TemporaryFile.h"

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class ReferenceMaker;
class AnimAppData;

namespace Corvane {

class CVNPresetDesc;

// One class of the file's class directory; its position is the object chunk id.
struct LoadedClassEntry {
    int dllIndex = -1;
    Class_ID classID;
    SClass_ID superClassID = 0;
    ClassDesc* classDesc = nullptr;  // null: the host lacks the class
    std::wstring className;
};

struct LoadedDllEntry {
    std::wstring fileName;
    std::wstring description;
};

// A stream's bytes, decompressed into scratch space as far as they are asked
// for. The scratch space is reserved for the whole stream at once (address
// space only), so positions are the stream's own; `Stage` decompresses up to a
// position, and `ReadInto` hands a range straight to its caller's memory
// without staging it (the bulk of a cache frame: a channel's values go from
// the file into the channel, and the scratch pages they would have filled are
// never touched). Readers move forward only, so a range handed out is never
// read from the scratch space again. `Load` stages and checks the whole stream
// at once, for streams read as a whole.
class TempStreamReader {
public:
    enum class Result { Ok, NoTempFile, Damaged };

    TempStreamReader() = default;
    ~TempStreamReader() { Close(); }
    TempStreamReader(const TempStreamReader&) = delete;
    TempStreamReader& operator=(const TempStreamReader&) = delete;

    // Opens `stream` (kept until Close) and reads its length; nothing more.
    Result Open(IStream* stream, const wchar_t* name);
    // Open, Stage of every byte, then Finish.
    Result Load(IStream* stream, const wchar_t* name);
    // The whole stream's positions; bytes are defined up to the staged end.
    std::span<const std::uint8_t> Bytes() const { return {scratch_.Data(), size_}; }
    // Makes the bytes before `end` (capped at the length) readable through
    // Bytes(). False when the stream is damaged.
    bool Stage(std::size_t end);
    // Delivers the bytes [from, from + n) into `into`: those already staged
    // are copied, the rest decompressed straight into it. False when the
    // stream is damaged or the range passes its end.
    bool ReadInto(std::size_t from, void* into, std::size_t n);
    // Decompresses what is left and checks that nothing follows the declared
    // length; closes the decompressor. False for a damaged stream.
    bool Finish();
    // Whether a decompression failed: the stream is damaged.
    bool Failed() const { return failed_; }
    void Close();

private:
    bool Decode(std::uint8_t* into, std::size_t n);

    ScratchMemory scratch_;
    IStream* stream_ = nullptr;
    CompressedStream* reader_ = nullptr;
    std::size_t size_ = 0;
    std::size_t decoded_ = 0;  // bytes taken from the decompressor so far
    bool failed_ = false;
};

class CVNLoad : public ILoad {
public:
    explicit CVNLoad(IStorage* storage);
    ~CVNLoad() override;

    // ILoad.
    void* GetAddr(int imaker) override;
    void RecordBackpatch(int imaker, void** patchThis, DWORD flags = 0) override;
    void SetRootAddr(void* addr) override { rootAddress_ = addr; }
    void* GetRootAddr() override { return rootAddress_; }
    IOResult OpenChunk() override;
    IOResult CloseChunk() override;
    USHORT CurChunkID() override { return chunks_.CurChunkID(); }
    ChunkType CurChunkType() override { return chunks_.CurChunkType(); }
    ULONG CurChunkLength() override;
    int CurChunkDepth() override { return chunks_.Depth(); }
    // 0 at the end of the current chunk; kPeekFailedChunkID (0xFFFF, never an
    // acceptable object chunk) when no id can be read.
    USHORT PeekNextChunkID() override;
    IOResult Read(void* buf, ULONG nbytes, ULONG* nread) override;
    IOResult ReadWStringChunk(char** buf) override;
    IOResult ReadWStringChunk(wchar_t** buf) override;
    IOResult ReadCStringChunk(char** buf) override;
    IOResult ReadCStringChunk(wchar_t** buf) override;
    void RegisterPostLoadCallback(PostLoadCallback* cb) override;
    ClassDesc* GetClassDesc(USHORT classIndex) override;
    DWORD DllDirVersion() override { return dllDirVersion_; }

    // Stream-level operations, in the order the file functions call them.
    // IO_OK, 1 (IO_END) when the file names classes the host lacks (after the
    // missing-DLL message), or IO_ERROR.
    IOResult LoadDirectories();
    // Opens and decompresses the main object stream.
    IOResult OpenObjectStream(const wchar_t* name);
    // Reads the objects of the stream opened last; the top chunk must be A or B.
    IOResult LoadObjects(USHORT topChunkA, USHORT topChunkB);
    // Reads the preset header stream into desc; desc is changed only on success.
    IOResult LoadPresetDesc(CVNPresetDesc* desc);
    // Runs the callbacks by priority 0 to 10, registration order within one,
    // each once; a priority outside 0..10 is never run.
    void RunPostLoadCallbacks();

    int NumObjects() const { return static_cast<int>(objects_.size()); }
    ReferenceMaker* GetObject(int i) const;
    // Deletes every object this reader created (after a failed load).
    void DeleteLoadedObjects();

    const std::vector<LoadedClassEntry>& Classes() const { return classes_; }
    const std::vector<LoadedDllEntry>& Dlls() const { return dlls_; }
    bool MissingClasses() const { return missingClasses_; }
    // The parts LoadObjects gave anew because the file lost them (a block
    // its reference list did not name), one line each naming the object and
    // the part, without what follows: the caller reports them once it knows
    // whether the file is taken.
    const std::vector<std::string>& SuppliedLosses() const { return suppliedLosses_; }

private:
    struct LoadedObjectRecord {
        ReferenceMaker* object = nullptr;
        void* address = nullptr;                                  // what the class descriptor answered
        ClassDesc* classDesc = nullptr;                           // the class that made it
        std::vector<std::pair<std::int32_t, std::int32_t>> refs;  // (reference number, object index)
        USHORT chunkID = 0;
        ObjectLifeToken life;  // an object deleted during the load reads as absent
    };
    struct DeferredRef {
        ReferenceMaker* maker;
        int reference;
        int objectIndex;
    };
    struct Backpatch {
        void** address;
        int objectIndex;
    };
    enum class OpenResult { Ok, Missing, NoTempFile, Damaged };

    // Opens a stream and decompresses it whole (checked before anything
    // reads it), or only as it is read (`lazily`: the object stream, whose
    // bulk goes straight into the objects' memory).
    OpenResult OpenAndDecompress(const wchar_t* name, bool lazily = false);
    // Stages the stream up to `ahead` bytes past the read position.
    bool StageAhead(std::size_t ahead);
    // Stages what is left of the innermost chunk.
    bool StageRemaining();
    void ReportNotValid();
    IOResult ReadExactly(void* buf, ULONG n);
    IOResult ReadReferenceList(LoadedObjectRecord& record, bool sparse);
    // Creates the record's object, attaches `appData` (taken, set to null),
    // then lets the object load itself.
    IOResult CreateAndLoad(LoadedObjectRecord& record, AnimAppData*& appData);
    IOResult LoadDllDirectory();
    IOResult LoadClassDirectory();
    IOResult ResolveReferences();
    IOResult SetLoadedReference(ReferenceMaker* maker, int reference, ReferenceMaker* target);
    std::string ClassNameOf(ReferenceMaker* obj);

    IStorage* storage_;
    TempStreamReader stream_;
    ChunkReader chunks_;
    std::vector<LoadedObjectRecord> objects_;
    std::vector<std::string> suppliedLosses_;
    // Every object created, with a token telling whether it still lives.
    std::vector<std::pair<ReferenceMaker*, ObjectLifeToken>> created_;
    std::unordered_map<const void*, int> createdSet_;  // the same objects, to look up, with their place
    std::vector<DeferredRef> deferred_;
    std::vector<Backpatch> backpatches_;
    std::vector<PostLoadCallback*> callbacks_;
    std::vector<LoadedDllEntry> dlls_;
    std::vector<LoadedClassEntry> classes_;
    bool missingClasses_ = false;
    DWORD dllDirVersion_ = 0;
    void* rootAddress_ = nullptr;
    std::wstring wideText_;
    std::string narrowText_;
};

}  // namespace Corvane
