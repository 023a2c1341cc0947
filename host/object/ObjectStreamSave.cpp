// The host's object-graph save; see ObjectStreamSave.h.
#include "host/object/ObjectStreamSave.h"

#include "host/base/Assert.h"
#include "host/base/Log.h"
#include "host/base/Strings.h"
#include "host/base/Version.h"
#include "host/object/ClassDesc.h"
#include "host/object/ClassDirectory.h"
#include "host/object/DllDir.h"
#include "host/object/PlaceholderObject.h"
#include "host/object/ReferenceMaker.h"
#include "host/object/ReferenceTarget.h"
#include "host/scene/INode.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>

namespace {

constexpr const char* kSaveErrorTitle = "File Save Error";

// Joins the SaveEnum walk to SaveObjects: what the walk hands to proc goes to `add`, and `known`
// tells terminate whether an object has its number already.
class NumberingProc : public SaveEnumProc {
public:
    explicit NumberingProc(std::function<void(ReferenceMaker*)> add, std::function<bool(ReferenceMaker*)> known)
        : add(std::move(add)), known(std::move(known)) {}
    void proc(ReferenceMaker* rmaker) override { add(rmaker); }
    // An object numbered from an earlier root is not walked again.
    int terminate(ReferenceMaker* rmaker) override { return known(rmaker) ? 1 : 0; }

private:
    std::function<void(ReferenceMaker*)> add;
    std::function<bool(ReferenceMaker*)> known;
};

}  // namespace

std::string ClassNameOf(ReferenceMaker* obj) {
    TSTR name;
    obj->GetClassName(name);
    return name.data();
}

// Chooses the article by the first letter alone, in either case: "Omni" gives "an Omni" and "Box"
// gives "a Box". The cast to unsigned char is needed because tolower is undefined for negative
// char values, which bytes outside ASCII can be.
std::string WithArticle(const std::string& noun) {
    if (noun.empty()) return "an object of no name";
    const char first = static_cast<char>(std::tolower(static_cast<unsigned char>(noun[0])));
    return (std::string("aeiou").find(first) != std::string::npos ? "an " : "a ") + noun;
}

namespace {
// Handed out by reference so that SetShownNameFunction can assign through it. While it is null,
// names for the user come from the class.
ShownNameFunction& ShownName() {
    static ShownNameFunction f = nullptr;
    return f;
}
}  // namespace

// Returns the function that was set before, so a caller can put it back afterwards. Null turns
// shown names off.
ShownNameFunction SetShownNameFunction(ShownNameFunction f) {
    const ShownNameFunction old = ShownName();
    ShownName() = f;
    return old;
}

namespace {

// Builds the text in two parts: what the object is (its shown name in quotes, or its class name),
// then the node it belongs to, found by a breadth-first walk up through its dependents. Without a
// node within reach the first part stands alone.
std::string NameForUser(ReferenceMaker* obj, bool byShownName) {
    if (!obj) return "?";
    const std::string shown = byShownName && ShownName() ? ShownName()(obj) : std::string();
    std::string name = shown.empty() ? ClassNameOf(obj) : "\"" + shown + "\"";
    // Reached only when the object gives neither a shown name nor a class name of its own; a shown
    // name has its quotes by now and is never empty.
    if (name.empty()) {
        ClassDesc* cd = GetClassDirectory().FindClass(obj->SuperClassID(), obj->ClassID());
        name = cd && cd->ClassName() ? cd->ClassName() : "?";
    }
    // The nearest node above the object, walking the objects that refer to
    // it: a node that has it as its object, or one whose object holds it.
    auto* start = dynamic_cast<ReferenceTarget*>(obj);
    // Only a ReferenceTarget has dependents, so for anything else there is nothing to walk up.
    if (!start) return name;
    std::vector<ReferenceTarget*> level{start}, seen{start};
    // Each round goes one level of dependents higher, eight at most. `seen` keeps an object
    // reached by two ways from being walked twice, and a ring of references from being followed
    // round again.
    for (int depth = 0; depth < 8 && !level.empty(); ++depth) {
        std::vector<ReferenceTarget*> next;
        for (ReferenceTarget* t : level) {
            for (int i = 0; i < t->NumDependents(); ++i) {
                ReferenceMaker* d = t->GetDependent(i);
                if (auto* node = dynamic_cast<INode*>(d)) {
                    // Tells a node's own object from something further down: a Box that is the
                    // object of node Box01 reads `Box "Box01"`, while a Bend held somewhere
                    // beneath that node reads `Bend in "Box01"`.
                    const bool own =
                        node->GetObjectRef() && static_cast<ReferenceTarget*>(node->GetObjectRef()) == start;
                    // The first node met ends the search, so an object shared by several nodes is
                    // named by just one of them.
                    return name + (own ? " \"" : " in \"") + node->GetName() + "\"";
                }
                auto* up = dynamic_cast<ReferenceTarget*>(d);
                if (up && std::find(seen.begin(), seen.end(), up) == seen.end()) {
                    seen.push_back(up);
                    next.push_back(up);
                }
            }
        }
        level = std::move(next);
    }
    return name;
}

}  // namespace

std::string ObjectNameForUser(ReferenceMaker* obj) { return NameForUser(obj, false); }
std::string ShownObjectNameForUser(ReferenceMaker* obj) { return NameForUser(obj, true); }

ObjectStreamSave::ObjectStreamSave(bool holdSave, DllDir* dlls)
    : dlls(dlls ? dlls : &GetDllDir()), holdSave(holdSave) {}

// Works in two passes. The first numbers the objects and collects their classes and modules; the
// second writes. They can't be merged, because the directories come before the objects and a
// reference may name an object written later. A failure along the way only sets `failed`: the
// stream is still written to its end, and the result tells of it.
IOResult ObjectStreamSave::SaveObjects(std::span<ReferenceMaker* const> roots) {
    NumberingProc numbering([this](ReferenceMaker* obj) { Number(obj); },
                            [this](ReferenceMaker* obj) { return objectIndex.count(obj) != 0; });
    for (ReferenceMaker* root : roots)
        if (root && !objectIndex.count(root)) root->SaveEnum(numbering);

    BeginChunk(kObjectSectionChunk);
    WriteDirectories();
    BeginChunk(kObjectListChunk);
    // An object chunk does not carry its number; the loader counts the chunks instead. Each
    // numbered object must therefore write exactly one chunk, in numbering order, even when its
    // save fails.
    for (ReferenceMaker* obj : objects) WriteObject(obj);
    EndChunk();
    BeginChunk(kRootListChunk);
    // A null root is written as -1, so the list has one entry for each root given.
    for (ReferenceMaker* root : roots) WriteInt(GetRefID(root));
    EndChunk();
    EndChunk();
    return failed ? IO_ERROR : IO_OK;
}

// The number is the object's place in `objects`, taken before it is appended: the first object
// gets 0. A second call for the same object changes nothing.
void ObjectStreamSave::Number(ReferenceMaker* obj) {
    if (!obj || objectIndex.count(obj)) return;
    objectIndex[obj] = int(objects.size());
    objects.push_back(obj);
    AddClassOf(obj);
}

// Records the object's class once per pair of superclass and class id, the same key GetClassIndex
// looks up later. The two must treat placeholders alike, or their objects would not find their
// class.
void ObjectStreamSave::AddClassOf(ReferenceMaker* obj) {
    SClass_ID sid = obj->SuperClassID();
    Class_ID cid = obj->ClassID();
    ClassRecord record;
    if (cid == kPlaceholderClassID) {
        // A placeholder is written back under the class it stands for.
        auto* placeholder = static_cast<PlaceholderObject*>(obj->GetInterface(kPlaceholderInterfaceID));
        if (!placeholder) return;
        cid = placeholder->missingClassID;
        record = {placeholder->moduleFileName.empty()
                      ? -1
                      : AddModule(placeholder->moduleFileName, placeholder->moduleDescription),
                  cid, sid, placeholder->missingClassName};
    } else {
        if (classIndex.count({sid, cid})) return;
        ClassEntry* entry = dlls->ClassDir().FindClassEntry(sid, cid);
        // The class gets no record, so each further object of it logs the error again. The objects
        // keep their numbers and are written under kNoClassIndex.
        if (!entry) {
            GetHostLog().LogEntry(SYSLOG_ERROR, NO_DIALOG, kSaveErrorTitle,
                                  " Unknown class: SuperID =0x%X, ClassID =(0x%X,0x%X) ", unsigned(sid),
                                  unsigned(cid.PartA()), unsigned(cid.PartB()));
            failed = true;
            return;
        }
        int module = -1;
        int dll = entry->DllNumber();
        if (dll >= 0 && dll < dlls->Count()) module = AddModule((*dlls)[dll].FileName(), (*dlls)[dll].Description());
        record = {module, cid, sid, entry->ClassName().data()};
    }
    // Needed for placeholders, which skip the earlier check: several standing for one missing
    // class share a single record.
    if (classIndex.count({sid, cid})) return;
    classIndex[{sid, cid}] = int(classes.size());
    classes.push_back(std::move(record));
}

// Modules are told apart by file name only; the description given first is the one that is kept.
int ObjectStreamSave::AddModule(const std::string& fileName, const std::string& description) {
    for (std::size_t i = 0; i < modules.size(); ++i)
        if (modules[i].fileName == fileName) return int(i);
    modules.push_back({fileName, description});
    return int(modules.size() - 1);
}

// Runs after the numbering, when both lists are complete. Modules go ahead of classes because the
// loader looks up a missing class's module file while it is still reading the class directory.
void ObjectStreamSave::WriteDirectories() {
    BeginChunk(kWriterVersionChunk);
    WriteInt(std::int32_t(kHostPluginApiVersion));
    EndChunk();

    BeginChunk(kModuleDirectoryChunk);
    for (const ModuleRecord& m : modules) {
        BeginChunk(kModuleEntryChunk);
        BeginChunk(kModuleDescriptionChunk);
        WriteWString(m.description.c_str());
        EndChunk();
        BeginChunk(kModuleFileNameChunk);
        WriteWString(m.fileName.c_str());
        EndChunk();
        EndChunk();
    }
    EndChunk();

    BeginChunk(kClassDirectoryChunk);
    for (const ClassRecord& c : classes) {
        BeginChunk(kClassEntryChunk);
        BeginChunk(kClassIdChunk);
        // ReadClassDirectory reads these four values in this same order: module, both halves of
        // the class id, superclass id.
        WriteInt(c.module);
        WriteInt(std::int32_t(c.classID.PartA()));
        WriteInt(std::int32_t(c.classID.PartB()));
        WriteInt(std::int32_t(c.superClassID));
        EndChunk();
        BeginChunk(kClassNameChunk);
        WriteWString(c.name.c_str());
        EndChunk();
        EndChunk();
    }
    EndChunk();
}

// The chunk's id is the object's class index. Inside, the order is fixed: AppData, reference list,
// then the object's own chunks. The loader peeks for the first two in that order and leaves the
// rest to the object's Load.
void ObjectStreamSave::WriteObject(ReferenceMaker* obj) {
    BeginChunk(GetClassIndex(obj));
    int objectDepth = writer.Depth();
    // From here EndChunk refuses to go below the object's own chunk. With the section, the list
    // and this object open the depth is 3, so an object can end chunks at depth 4 and deeper only.
    int savedFloor = std::exchange(depthFloor, objectDepth);
    AnimAppData* appData = obj->GetAppData();
    if (appData && appData->Count() > 0) {
        BeginChunk(kAppDataChunk);
        if (appData->Save(this) != IO_OK) failed = true;
        EndChunk();
    }
    // Written afresh for placeholders too, since the object numbers belong to this save and not to
    // the stream the placeholder came from.
    WriteReferenceList(obj);

    if (obj->ClassID() == kPlaceholderClassID) {
        auto* placeholder = static_cast<PlaceholderObject*>(obj->GetInterface(kPlaceholderInterfaceID));
        // The bytes kept at load go back unchanged, so the data of a class the host lacks survives
        // a load and a save.
        if (placeholder) writer.WriteChunks(placeholder->rawChunks.data(), placeholder->rawChunks.size());
    } else {
        IOResult result = obj->Save(this);
        if (result != IO_OK) {
            GetHostLog().LogEntry(SYSLOG_ERROR, NO_DIALOG, kSaveErrorTitle, "Error Saving %s", ClassNameOf(obj).c_str());
            failed = true;
        }
    }
    // Must be restored before the closing EndChunk below, which would otherwise be refused as
    // unbalanced and leave the object's chunk open.
    depthFloor = savedFloor;
    if (writer.Depth() != objectDepth) {
        // Chunks the object left open are closed here, so that what follows
        // still lands in the right place.
        GetHostLog().LogEntry(SYSLOG_ERROR, NO_DIALOG, kSaveErrorTitle, "Unbalanced BeginChunk in %s",
                              ClassNameOf(obj).c_str());
        failed = true;
        while (writer.Depth() > objectDepth) writer.EndChunk();
    }
    EndChunk();
}

// Picks the shorter of two forms. Dense takes 4 bytes per slot, sparse 4 for the slot count and 8
// per filled slot. With 10 slots, 4 filled ones go sparse (36 bytes against 40) and 5 go dense (40
// against 44).
void ObjectStreamSave::WriteReferenceList(ReferenceMaker* obj) {
    int n = obj->NumRefs();
    if (n <= 0) return;
    std::vector<std::pair<std::int32_t, std::int32_t>> set;  // slot, object index
    std::vector<std::int32_t> all(std::size_t(n), -1);
    for (int i = 0; i < n; ++i) {
        RefTargetHandle target = obj->GetReference(i);
        if (!target) continue;
        // A target that was not numbered gives -1, which the loader takes as an empty slot.
        all[std::size_t(i)] = GetRefID(target);
        set.emplace_back(i, all[std::size_t(i)]);
    }
    if (int(set.size()) < n / 2) {
        BeginChunk(kSparseRefListChunk);
        // The full slot count goes first: the loader checks the slot numbers against it and sizes
        // a placeholder by it.
        WriteInt(n);
        for (auto [slot, index] : set) {
            WriteInt(slot);
            WriteInt(index);
        }
    } else {
        BeginChunk(kDenseRefListChunk);
        for (std::int32_t index : all) WriteInt(index);
    }
    EndChunk();
}

// Answers -1 both for null and for an object the numbering did not reach.
int ObjectStreamSave::GetRefID(void* target) {
    if (!target) return -1;
    auto it = objectIndex.find(target);
    return it == objectIndex.end() ? -1 : it->second;
}

USHORT ObjectStreamSave::GetClassIndex(ReferenceMaker* obj) {
    if (!obj) return kNoClassIndex;
    Class_ID cid = obj->ClassID();
    if (cid == kPlaceholderClassID) {
        auto* placeholder = static_cast<PlaceholderObject*>(obj->GetInterface(kPlaceholderInterfaceID));
        if (!placeholder) return kNoClassIndex;
        cid = placeholder->missingClassID;
    }
    auto it = classIndex.find({obj->SuperClassID(), cid});
    // An index of kNoClassIndex or above can't serve as a chunk id, as it would clash with the
    // mark for "no class" or not fit, so it is answered as no class.
    return it == classIndex.end() || it->second >= kNoClassIndex ? kNoClassIndex : USHORT(it->second);
}

void ObjectStreamSave::BeginChunk(USHORT id) {
    if (writer.BeginChunk(id) == ChunkWriteIssue::ChunkInsideData)
        GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, kSaveErrorTitle, "Can't begin chunk inside Data chunk");
}

void ObjectStreamSave::EndChunk() {
    if (writer.Depth() <= depthFloor) {
        // Ending a chunk the object did not open would end its own object
        // chunk, or the section around it.
        GetHostLog().LogEntry(SYSLOG_ERROR, NO_DIALOG, kSaveErrorTitle, "Unbalanced EndChunk");
        failed = true;
        return;
    }
    if (writer.EndChunk() == ChunkWriteIssue::ChunkTooLarge) {
        GetHostLog().LogEntry(SYSLOG_ERROR, NO_DIALOG, kSaveErrorTitle, "Chunk larger than 2 GiB");
        failed = true;
    }
}

// Write, WriteWString and WriteCString all end here, where the writer's issues become results.
IOResult ObjectStreamSave::WriteBytes(const void* data, std::size_t n) {
    switch (writer.Write(data, n)) {
        case ChunkWriteIssue::NoOpenChunk:
            HOST_ASSERT_FAILED();  // data outside any chunk is lost
            failed = true;
            return IO_ERROR;
        case ChunkWriteIssue::DataInContainer:
            HOST_ASSERT_FAILED();  // data after sub-chunks: the chunk becomes unreadable as chunks
            return IO_OK;
        default:
            return IO_OK;
    }
}

// The count is cleared first, so it is 0 after any failure. Zero bytes succeed even with a null
// buffer.
IOResult ObjectStreamSave::Write(const void* buf, ULONG nbytes, ULONG* nwrit) {
    if (nwrit) *nwrit = 0;
    if (nbytes == 0) return IO_OK;
    if (!buf) return IO_ERROR;
    IOResult result = WriteBytes(buf, nbytes);
    if (result == IO_OK && nwrit) *nwrit = nbytes;
    return result;
}

// No length is stored: the loader takes all that remains of the chunk as the text, so a string
// should be the last thing in its chunk. Null and empty strings write nothing and succeed.
IOResult ObjectStreamSave::WriteWString(const char* str) {
    if (!str) return IO_OK;
    std::string bytes = Utf16LEBytesFromUtf8(str);
    return bytes.empty() ? IO_OK : WriteBytes(bytes.data(), bytes.size());
}

IOResult ObjectStreamSave::WriteWString(const wchar_t* str) {
    if (!str) return IO_OK;
    return WriteWString(Utf8FromWide(str).c_str());
}

// The terminating zero is left out: "abc" writes three bytes.
IOResult ObjectStreamSave::WriteCString(const char* str) {
    if (!str) return IO_OK;
    std::size_t n = std::strlen(str);
    return n ? WriteBytes(str, n) : IO_OK;
}

IOResult ObjectStreamSave::WriteCString(const wchar_t* str) {
    if (!str) return IO_OK;
    return WriteCString(Utf8FromWide(str).c_str());
}

// Answers 1 only when asked whether this is a hold save and it is one; any other command gets 0.
INT_PTR ObjectStreamSave::Execute(int cmd, ULONG_PTR, ULONG_PTR, ULONG_PTR) {
    return cmd == kSaveCommandIsHoldSave && holdSave ? 1 : 0;
}
