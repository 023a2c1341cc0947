// The host's own ILoad: reads an object section written by ObjectStreamSave
// (layout there) back into a graph of new objects.
//
// For each object chunk it creates the object through its class descriptor
// (loading flag set), attaches the object's AppData first (so that anything the
// object's own Load triggers already sees it), reads the reference list, runs
// the object's own Load, and sets the references whose targets are already
// loaded; references to later objects and back-patches are resolved when all
// objects are read. Post-load callbacks run last, by priority.
//
// Rules for damaged input (every case leaves a log entry):
//   - a damaged chunk header, a class index outside the class directory, an
//     object index outside the object list, or a class whose descriptor makes
//     no object: LoadObjects answers IO_ERROR, and keeps reading what it can;
//   - an object's own Load failing: logged, the object keeps what it read, and
//     loading goes on; the result is not affected (ObjectLoadErrors counts them);
//   - an object reporting damaged data (ReportDamagedData): the result is IO_ERROR;
//   - a class that is missing in the host: its objects become PlaceholderObjects
//     that keep their data (MissingClasses counts the classes), not an error;
//   - a reference the list names into a slot that cannot hold that kind of
//     object (ReferenceMaker::CanHoldReference): not taken, IO_ERROR;
//   - a part every object of its class has and that the stream did not give
//     it (a parameter block its reference list lost, or one it names that an
//     object earlier in the stream holds as its own, where the class does not
//     share that block among instances): once the references
//     are set, its class gives it anew with the defaults
//     (ClassDesc::SupplyLostParts, asked for each object in the stream's
//     order), a warning per part; not an error.
// The hold records nothing while a stream loads.
#pragma once

#include "host/base/ClassID.h"
#include "host/object/Animatable.h"
#include "host/object/ChunkReader.h"
#include "host/object/ILoad.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class ClassDesc;
class DllDir;
class ReferenceMaker;

class ObjectStreamLoad : public ILoad {
public:
    // The bytes are copied. dlls: where classes are looked up (the host's by default).
    explicit ObjectStreamLoad(std::span<const std::uint8_t> bytes, DllDir* dlls = nullptr);
    // Takes the bytes over: a large stream is not held twice.
    explicit ObjectStreamLoad(std::vector<std::uint8_t>&& bytes, DllDir* dlls = nullptr);
    // Reads `bytes` where they lie (the caller keeps them until the load is
    // done) and tells `passed` each time the reading went kPassedStep further:
    // the bytes before the position it is given were read, so a caller whose
    // bytes can be read again from elsewhere (a mapped file) may let their
    // memory go. A loader that reads back gets them anew from there.
    ObjectStreamLoad(std::span<const std::uint8_t> bytes, std::function<void(std::size_t)> passed,
                     DllDir* dlls = nullptr);
    static constexpr std::size_t kPassedStep = std::size_t{8} << 20;

    // Reads the object section at the current top-level position. Afterwards
    // the caller may read chunks of its own that follow it.
    IOResult LoadObjects();
    // Runs and forgets the registered post-load callbacks.
    void RunPostLoadCallbacks();
    // LoadObjects, then RunPostLoadCallbacks.
    IOResult Load();

    int NumObjects() const { return int(objects.size()); }
    // The object of an index; null when its chunk could not be turned into one.
    ReferenceMaker* Object(int i) const;
    const std::vector<ReferenceMaker*>& Roots() const { return roots; }
    int MissingClasses() const { return missingClasses; }
    int ObjectLoadErrors() const { return objectLoadErrors; }
    void ReportDamagedData(const char* what) override;
    // Deletes every loaded object (a caller that discards a failed load).
    void DeleteObjects();

    // ILoad
    void* GetAddr(int imaker) override;
    void RecordBackpatch(int imaker, void** patchThis, DWORD flags = 0) override;
    void SetRootAddr(void* addr) override { rootAddr = addr; }
    void* GetRootAddr() override { return rootAddr; }
    IOResult OpenChunk() override;
    IOResult CloseChunk() override;
    USHORT CurChunkID() override { return reader.CurChunkID(); }
    ChunkType CurChunkType() override { return reader.CurChunkType(); }
    ULONG CurChunkLength() override;
    int CurChunkDepth() override { return reader.Depth(); }
    USHORT PeekNextChunkID() override { return reader.PeekNextChunkID(); }
    IOResult Read(void* buf, ULONG nbytes, ULONG* nread) override;
    IOResult ReadWStringChunk(char** buf) override;
    IOResult ReadWStringChunk(wchar_t** buf) override;
    IOResult ReadCStringChunk(char** buf) override;
    IOResult ReadCStringChunk(wchar_t** buf) override;
    void RegisterPostLoadCallback(PostLoadCallback* cb) override;
    ClassDesc* GetClassDesc(USHORT classIndex) override;
    DWORD DllDirVersion() override { return writerVersion; }

private:
    struct ClassRecord {
        Class_ID classID;
        SClass_ID superClassID = 0;
        int module = -1;
        std::string name;
        ClassDesc* cd = nullptr;  // the class's descriptor, or the placeholder descriptor
        bool missing = false;
    };
    struct ModuleRecord {
        std::string fileName;
        std::string description;
    };
    struct Pending {
        ReferenceMaker* maker;
        int slot;
        int index;
    };
    struct Backpatch {
        void** where;
        int index;
    };
    struct FailedLoad {
        int index;
        std::string className;
        bool appData = false;  // its AppData, not its own chunks, was damaged
    };

    void Corrupt(const char* format, ...) __attribute__((format(printf, 2, 3)));
    IOResult ReadInt(std::int32_t& v);
    std::string ReadWideText();
    void ReadModuleDirectory();
    void ReadClassDirectory();
    void ReadObjects();
    void ReadRoots();
    void ReadOneObject();
    void ReadReferenceList(std::vector<std::pair<int, int>>& refs);
    void SetReference(ReferenceMaker* maker, int entry, int index, bool deferIfMissing);
    void SupplyLostParts();
    void ReportFailedLoads();
    void AddObject(ReferenceMaker* obj, ClassDesc* cd = nullptr);

    std::vector<std::uint8_t> data;
    ChunkReader reader;
    std::function<void(std::size_t)> passed;
    std::size_t passedAt = 0;
    DllDir* dlls;
    bool corrupt = false;
    int depthFloor = 0;  // an object's load may not close chunks below this depth
    int missingClasses = 0;
    int objectLoadErrors = 0;
    DWORD writerVersion = 0;
    void* rootAddr = nullptr;
    std::vector<ModuleRecord> modules;
    std::vector<ClassRecord> classes;
    std::vector<ReferenceMaker*> objects;
    std::vector<ObjectLifeToken> lives;         // one per object
    std::vector<ClassDesc*> classOf;            // one per object; null for placeholders
    std::unordered_map<const void*, int> loadedSet;  // the objects, to look up, with their index
    std::vector<ReferenceMaker*> roots;
    std::vector<Pending> pendingRefs;
    std::vector<Backpatch> backpatches;
    std::vector<FailedLoad> failedLoads;  // told once the references are set
    std::vector<PostLoadCallback*> callbacks;
    std::string narrowText;
    std::wstring wideText;
};
