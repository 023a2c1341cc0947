// The host's own ISave: writes a graph of objects into one chunked stream in
// memory (the scene file keeps that stream in its compound file; the hold uses
// it to snapshot objects).
//
// SaveObjects numbers every object reachable from the roots: each root, then
// its references in slot order, depth first, each object once. That number is
// the object's index, which GetRefID answers and the loader resolves. It then
// writes the object section:
//
//   0x2000 object section
//     0x21C0  uint32 plug-in interface version of the writer
//     0x2001  module directory: per module 0x2038 {0x2039 description, 0x2037 file name}
//     0x2002  class directory: per class 0x2040 {0x2060 {int32 module index (-1: host),
//             uint32 class id a, uint32 class id b, uint32 super class id}, 0x2042 class name}
//     0x2003  objects: per object, in index order, a chunk whose id is its class index:
//             0x2150 AppData, 0x2034 or 0x2035 reference list, then the object's own chunks
//     0x2004  roots: int32 object index per root
//
// Texts are UTF-16LE. Reference lists: 0x2034 holds one int32 object index per
// slot (-1 for an empty slot); 0x2035, written when fewer than half the slots
// are set, holds int32 slot count then {int32 slot, int32 object index} pairs.
// After SaveObjects the caller may add chunks of its own at the top level.
#pragma once

#include "host/base/ClassID.h"
#include "host/object/ChunkWriter.h"
#include "host/object/ISave.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class DllDir;
class ReferenceMaker;

// The class name an object gives of itself, for the load and save logs.
std::string ClassNameOf(ReferenceMaker* obj);
// A class name with its article, as a sentence reads it ("a Wire", "an Event").
std::string WithArticle(const std::string& noun);
// "a"/"an" and the class name of obj.
inline std::string AClassNameOf(ReferenceMaker* obj) { return WithArticle(ClassNameOf(obj)); }
// How a load warning names an object: its class, with the name of the node
// it is the object of (`Cache Disk "Cache 01"`) or of the node whose object
// holds it (`Geometry in "Inside"`), where it has one.
std::string ObjectNameForUser(ReferenceMaker* obj);
// How the words of an edit (a refused or clamped value) name an object: as
// ObjectNameForUser, but an object a graph editor shows under a name of its
// own by that name instead of its class (`"Parameter 001" in "Launch"`):
// the person who typed finds it by that name.
std::string ShownObjectNameForUser(ReferenceMaker* obj);

// The name a graph editor shows for obj ("" where it shows none): a module
// that names its objects installs one; null removes it. Answers the old one.
using ShownNameFunction = std::string (*)(ReferenceMaker* obj);
ShownNameFunction SetShownNameFunction(ShownNameFunction f);

constexpr USHORT kObjectSectionChunk = 0x2000;
constexpr USHORT kModuleDirectoryChunk = 0x2001;
constexpr USHORT kClassDirectoryChunk = 0x2002;
constexpr USHORT kObjectListChunk = 0x2003;
constexpr USHORT kRootListChunk = 0x2004;
constexpr USHORT kModuleEntryChunk = 0x2038;
constexpr USHORT kModuleFileNameChunk = 0x2037;
constexpr USHORT kModuleDescriptionChunk = 0x2039;
constexpr USHORT kClassEntryChunk = 0x2040;
constexpr USHORT kClassIdChunk = 0x2060;
constexpr USHORT kClassNameChunk = 0x2042;
constexpr USHORT kWriterVersionChunk = 0x21C0;
constexpr USHORT kAppDataChunk = 0x2150;
constexpr USHORT kDenseRefListChunk = 0x2034;
constexpr USHORT kSparseRefListChunk = 0x2035;

class ObjectStreamSave : public ISave {
public:
    // holdSave: this save is the hold's snapshot of objects, not a file.
    // dlls: the DLL directory whose classes name the objects (the host's by
    // default).
    explicit ObjectStreamSave(bool holdSave = false, DllDir* dlls = nullptr);

    // Numbers the objects and writes the object section. IO_ERROR when an
    // object's class is unknown, an object's save failed, or chunks were
    // misused; the section is complete all the same.
    IOResult SaveObjects(std::span<ReferenceMaker* const> roots);
    IOResult SaveObjects(ReferenceMaker* root) { return SaveObjects(std::span<ReferenceMaker* const>(&root, 1)); }

    int NumObjects() const { return int(objects.size()); }
    ReferenceMaker* Object(int i) const { return objects[std::size_t(i)]; }
    std::span<const std::uint8_t> Bytes() const { return writer.Bytes(); }
    std::vector<std::uint8_t> TakeBytes() { return writer.TakeBytes(); }
    // The stream goes to `file` as it is written rather than staying in
    // memory (see ChunkWriter::SpillTo); FinishSpill ends it.
    bool SpillTo(std::FILE* file) { return writer.SpillTo(file); }
    bool FinishSpill() { return writer.FinishSpill(); }

    // ISave
    int GetRefID(void* target) override;
    void BeginChunk(USHORT id) override;
    void EndChunk() override;
    int CurChunkDepth() override { return writer.Depth(); }
    IOResult Write(const void* buf, ULONG nbytes, ULONG* nwrit) override;
    IOResult WriteWString(const char* str) override;
    IOResult WriteWString(const wchar_t* str) override;
    IOResult WriteCString(const char* str) override;
    IOResult WriteCString(const wchar_t* str) override;
    USHORT GetClassIndex(ReferenceMaker* obj) override;
    INT_PTR Execute(int cmd, ULONG_PTR arg1 = 0, ULONG_PTR arg2 = 0, ULONG_PTR arg3 = 0) override;

private:
    struct ClassRecord {
        int module;  // index into modules, -1 for a host class
        Class_ID classID;
        SClass_ID superClassID;
        std::string name;
    };
    struct ModuleRecord {
        std::string fileName;
        std::string description;
    };

    void Number(ReferenceMaker* obj);
    void AddClassOf(ReferenceMaker* obj);
    int AddModule(const std::string& fileName, const std::string& description);
    void WriteDirectories();
    void WriteObject(ReferenceMaker* obj);
    void WriteReferenceList(ReferenceMaker* obj);
    IOResult WriteBytes(const void* data, std::size_t n);
    void WriteInt(std::int32_t v) {
        std::uint8_t le[4];
        StoreLE32(le, std::uint32_t(v));
        WriteBytes(le, 4);
    }

    ChunkWriter writer;
    DllDir* dlls;
    bool holdSave;
    bool failed = false;
    int depthFloor = 0;  // an object's save may not end chunks below this depth
    std::vector<ReferenceMaker*> objects;
    std::unordered_map<const void*, int> objectIndex;
    std::vector<ClassRecord> classes;
    std::map<std::pair<SClass_ID, Class_ID>, int> classIndex;
    std::vector<ModuleRecord> modules;
};
