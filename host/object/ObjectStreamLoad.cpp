// The host's object-graph load; see ObjectStreamLoad.h.
#include "host/object/ObjectStreamLoad.h"

#include "host/base/Assert.h"
#include "host/base/Log.h"
#include "host/base/Strings.h"
#include "host/object/ClassDesc.h"
#include "host/object/DllDir.h"
#include "host/object/Hold.h"
#include "host/object/ObjectStreamSave.h"
#include "host/object/PlaceholderObject.h"
#include "host/object/ReferenceMaker.h"
#include "host/params/IParamBlock2.h"
#include "host/object/ReferenceTarget.h"

#include <cstdarg>
#include <utility>

namespace {

constexpr const char* kLoadErrorTitle = "File Open Error";
// Reference slots a placeholder keeps at most; a larger count in a stream is
// taken as damage rather than as a reason to allocate that much.
constexpr std::int32_t kMaxPlaceholderRefs = 0x10000;
constexpr int kLowestPriority = 0;
constexpr int kHighestPriority = 10;

}  // namespace

ObjectStreamLoad::ObjectStreamLoad(std::span<const std::uint8_t> bytes, DllDir* dlls)
    : data(bytes.begin(), bytes.end()), reader(data), dlls(dlls ? dlls : &GetDllDir()) {}

ObjectStreamLoad::ObjectStreamLoad(std::vector<std::uint8_t>&& bytes, DllDir* dlls)
    : data(std::move(bytes)), reader(data), dlls(dlls ? dlls : &GetDllDir()) {}

ObjectStreamLoad::ObjectStreamLoad(std::span<const std::uint8_t> bytes, std::function<void(std::size_t)> passed,
                                   DllDir* dlls)
    : reader(bytes), passed(std::move(passed)), dlls(dlls ? dlls : &GetDllDir()) {}

void ObjectStreamLoad::Corrupt(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatTextV(format, args);
    va_end(args);
    GetHostLog().LogEntry(SYSLOG_ERROR, NO_DIALOG, kLoadErrorTitle, "%s", text.c_str());
    corrupt = true;
}

void ObjectStreamLoad::ReportDamagedData(const char* what) { Corrupt("Damaged data: %s.", what ? what : "?"); }

IOResult ObjectStreamLoad::Load() {
    IOResult result = LoadObjects();
    RunPostLoadCallbacks();
    return result;
}

IOResult ObjectStreamLoad::LoadObjects() {
    HoldSuspendGuard suspend;  // loading makes no undo steps
    IOResult opened = reader.OpenChunk();
    if (opened != IO_OK || reader.CurChunkID() != kObjectSectionChunk) {
        if (opened == IO_OK) reader.CloseChunk();
        Corrupt("Not an object stream: no object section at byte %zu.", reader.Position());
        return IO_ERROR;
    }
    for (;;) {
        IOResult r = reader.OpenChunk();
        if (r == IO_END) break;
        if (r != IO_OK) {
            Corrupt("Damaged chunk in the object section at byte %zu.", reader.Position());
            break;
        }
        switch (reader.CurChunkID()) {
            case kWriterVersionChunk: {
                std::int32_t v = 0;
                if (ReadInt(v) == IO_OK) writerVersion = DWORD(v);
                break;
            }
            case kModuleDirectoryChunk:
                ReadModuleDirectory();
                break;
            case kClassDirectoryChunk:
                ReadClassDirectory();
                break;
            case kObjectListChunk:
                ReadObjects();
                break;
            case kRootListChunk:
                ReadRoots();
                break;
            default:
                break;  // a later writer's addition
        }
        reader.CloseChunk();
    }
    reader.CloseChunk();

    // References and back-patches to objects that came later in the stream.
    for (const Pending& p : pendingRefs) SetReference(p.maker, p.slot, p.index, false);
    pendingRefs.clear();
    for (const Backpatch& b : backpatches) {
        *b.where = GetAddr(b.index);
        if (b.index < -1 || b.index >= NumObjects())
            Corrupt("Back-patch names object %d; the stream holds %d objects.", b.index, NumObjects());
    }
    backpatches.clear();
    ReportFailedLoads();
    // A refused stream's objects are deleted: nothing is supplied for them.
    if (!corrupt) SupplyLostParts();
    return corrupt ? IO_ERROR : IO_OK;
}

// Each line names the object by its node where it has one; an object that
// says what it lost (a parameter block) adds its own words.
void ObjectStreamLoad::ReportFailedLoads() {
    for (const FailedLoad& failed : failedLoads) {
        ReferenceMaker* obj = Object(failed.index);
        const std::string name = obj ? ObjectNameForUser(obj) : failed.className;
        if (failed.appData) {
            GetHostLog().LogEntry(SYSLOG_ERROR, NO_DIALOG, kLoadErrorTitle,
                                  "Damaged AppData of %s: its damaged entries were dropped; it runs with the others",
                                  name.c_str());
            continue;
        }
        const std::string loss = obj ? obj->LoadLossText() : std::string();
        if (loss.empty())
            GetHostLog().LogEntry(SYSLOG_ERROR, NO_DIALOG, kLoadErrorTitle, "Error Loading %s", name.c_str());
        else
            GetHostLog().LogEntry(SYSLOG_ERROR, NO_DIALOG, kLoadErrorTitle, "Error Loading %s: %s",
                                  failed.className.c_str(), loss.c_str());
    }
    failedLoads.clear();
}

void ObjectStreamLoad::SupplyLostParts() {
    for (int i = 0; i < NumObjects(); ++i) {
        ReferenceMaker* obj = Object(i);
        ClassDesc* cd = classOf[std::size_t(i)];
        if (!obj || !cd) continue;
        std::vector<std::string> supplied;
        cd->SupplyLostParts(obj, supplied, [this](ReferenceMaker* part) {
            const auto found = loadedSet.find(part);
            return found == loadedSet.end() ? -1 : found->second;
        });
        for (const std::string& line : supplied)
            GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, kLoadErrorTitle, "%s; it runs with the class's defaults now.",
                                  line.c_str());
    }
}

void ObjectStreamLoad::RunPostLoadCallbacks() {
    HoldSuspendGuard suspend;
    // Callbacks registered while others run are run in a further round.
    while (!callbacks.empty()) {
        std::vector<PostLoadCallback*> round = std::move(callbacks);
        callbacks.clear();
        for (int priority = kLowestPriority; priority <= kHighestPriority; ++priority)
            for (PostLoadCallback* cb : round)
                if (cb->Priority() == priority) cb->proc(this);
    }
}

IOResult ObjectStreamLoad::ReadInt(std::int32_t& v) {
    std::uint8_t le[4];
    std::size_t n = 0;
    IOResult r = reader.Read(le, 4, &n);
    if (r != IO_OK || n != 4) {
        Corrupt("Chunk 0x%04X ends inside a value.", unsigned(reader.CurChunkID()));
        return IO_ERROR;
    }
    v = std::int32_t(LoadLE32(le));
    return IO_OK;
}

std::string ObjectStreamLoad::ReadWideText() {
    auto rest = reader.Remaining();
    std::string text = Utf8FromUtf16LEBytes(rest.data(), rest.size());
    reader.SkipRemaining();
    return text;
}

void ObjectStreamLoad::ReadModuleDirectory() {
    while (reader.OpenChunk() == IO_OK) {
        if (reader.CurChunkID() == kModuleEntryChunk) {
            ModuleRecord m;
            while (reader.OpenChunk() == IO_OK) {
                if (reader.CurChunkID() == kModuleFileNameChunk) m.fileName = ReadWideText();
                if (reader.CurChunkID() == kModuleDescriptionChunk) m.description = ReadWideText();
                reader.CloseChunk();
            }
            modules.push_back(std::move(m));
        }
        reader.CloseChunk();
    }
}

void ObjectStreamLoad::ReadClassDirectory() {
    IOResult r;
    // Told once the directory is read: a damaged directory's cause comes
    // first, ahead of the classes its damage left unnamed.
    std::vector<std::string> missing;
    while ((r = reader.OpenChunk()) == IO_OK) {
        if (reader.CurChunkID() != kClassEntryChunk) {
            reader.CloseChunk();
            continue;
        }
        // Every entry takes its class index, even a damaged one, so that the
        // indices of the entries after it stay right.
        ClassRecord c;
        bool haveIds = false;
        while (reader.OpenChunk() == IO_OK) {
            if (reader.CurChunkID() == kClassIdChunk) {
                std::int32_t module = 0, a = 0, b = 0, sid = 0;
                if (ReadInt(module) == IO_OK && ReadInt(a) == IO_OK && ReadInt(b) == IO_OK && ReadInt(sid) == IO_OK) {
                    c.module = module;
                    c.classID = Class_ID(ULONG(a), ULONG(b));
                    c.superClassID = SClass_ID(sid);
                    haveIds = true;
                }
            } else if (reader.CurChunkID() == kClassNameChunk) {
                c.name = ReadWideText();
            }
            reader.CloseChunk();
        }
        reader.CloseChunk();
        if (!haveIds) {
            Corrupt("Class directory entry %zu has no class id.", classes.size());
        } else if ((c.cd = dlls->ClassDir().FindClass(c.superClassID, c.classID)) == nullptr) {
            c.missing = true;
            c.cd = dlls->ClassDir().FindClass(c.superClassID, kPlaceholderClassID);
            ++missingClasses;
            const char* module = c.module >= 0 && c.module < int(modules.size())
                                     ? modules[std::size_t(c.module)].fileName.c_str()
                                     : "the host";
            // A class the module withholds (its file was skipped) is named
            // with that file and why.
            const std::string withheld = dlls->ClassDir().WhyWithheld(c.classID, c.name);
            const std::string name = c.name.empty() ? "of no stored name" : "\"" + c.name + "\"";
            missing.push_back(FormatText("Missing class %s (SuperID =0x%X, ClassID =(0x%X,0x%X)) of %s: its objects are "
                                         "kept as placeholders.%s%s",
                                         name.c_str(), unsigned(c.superClassID), unsigned(c.classID.PartA()),
                                         unsigned(c.classID.PartB()), module, withheld.empty() ? "" : " ",
                                         withheld.c_str()));
        }
        classes.push_back(std::move(c));
    }
    if (r == IO_ERROR) Corrupt("Damaged chunk in the class directory at byte %zu.", reader.Position());
    for (const std::string& line : missing) GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, kLoadErrorTitle, "%s", line.c_str());
}

void ObjectStreamLoad::ReadObjects() {
    IOResult r;
    while ((r = reader.OpenChunk()) == IO_OK) {
        ReadOneObject();
        reader.CloseChunk();
    }
    if (r == IO_ERROR) Corrupt("Damaged object chunk at byte %zu; the objects after it are lost.", reader.Position());
}

void ObjectStreamLoad::ReadOneObject() {
    USHORT classIndex = reader.CurChunkID();
    int index = NumObjects();
    if (classIndex >= classes.size() || !classes[classIndex].cd) {
        Corrupt("Object %d names class %u, which the class directory does not hold.", index, unsigned(classIndex));
        AddObject(nullptr);
        return;
    }
    ClassRecord& c = classes[classIndex];
    auto* made = static_cast<Animatable*>(c.cd->Create(TRUE));
    ReferenceMaker* obj = made ? dynamic_cast<ReferenceMaker*>(made) : nullptr;
    if (!obj) {
        if (made) made->DeleteThis();
        Corrupt("Class \"%s\" made no object for object %d.", c.name.c_str(), index);
        AddObject(nullptr);
        return;
    }
    AddObject(obj, c.missing ? nullptr : c.cd);
    PlaceholderObject* placeholder =
        c.missing ? static_cast<PlaceholderObject*>(obj->GetInterface(kPlaceholderInterfaceID)) : nullptr;
    if (placeholder) {
        placeholder->missingClassID = c.classID;
        placeholder->missingClassName = c.name;
        if (c.module >= 0 && c.module < int(modules.size())) {
            placeholder->moduleFileName = modules[std::size_t(c.module)].fileName;
            placeholder->moduleDescription = modules[std::size_t(c.module)].description;
        }
    }

    int objectDepth = reader.Depth();
    // AppData goes on before the object's own load, so that whatever that load
    // sets off already finds the object's AppData.
    if (reader.PeekNextChunkID() == kAppDataChunk && reader.OpenChunk() == IO_OK) {
        auto* appData = new AnimAppData;
        if (appData->Load(this) != IO_OK) {
            // Told once the references are set, naming the object's node.
            failedLoads.push_back({index, ClassNameOf(obj), true});
            ++objectLoadErrors;
        }
        while (reader.Depth() > objectDepth) reader.CloseChunk();
        obj->aprops.Append(appData);
    }
    std::vector<std::pair<int, int>> refs;  // slot, object index
    std::int32_t slotCount = 0;
    USHORT next = reader.PeekNextChunkID();
    if ((next == kDenseRefListChunk || next == kSparseRefListChunk) && reader.OpenChunk() == IO_OK) {
        if (next == kDenseRefListChunk) {
            slotCount = std::int32_t(reader.CurChunkLength() / 4);
            if (reader.CurChunkLength() % 4) Corrupt("Reference list of object %d has a stray byte.", index);
            for (std::int32_t slot = 0; slot < slotCount; ++slot) {
                std::int32_t target = -1;
                if (ReadInt(target) != IO_OK) break;
                if (target != -1) refs.emplace_back(slot, target);
            }
        } else if (ReadInt(slotCount) == IO_OK) {
            if (slotCount < 0 || (reader.CurChunkLength() - 4) % 8)
                Corrupt("Sparse reference list of object %d is malformed.", index);
            std::uint32_t pairs = (reader.CurChunkLength() - 4) / 8;
            for (std::uint32_t p = 0; p < pairs; ++p) {
                std::int32_t slot = 0, target = -1;
                if (ReadInt(slot) != IO_OK || ReadInt(target) != IO_OK) break;
                if (slot < 0 || slot >= slotCount)
                    Corrupt("Reference list of object %d names slot %d of %d.", index, slot, slotCount);
                else if (target != -1)
                    refs.emplace_back(slot, target);
            }
        }
        reader.CloseChunk();
    }

    if (placeholder) {
        if (slotCount > kMaxPlaceholderRefs) {
            Corrupt("Object %d claims %d references.", index, slotCount);
            slotCount = 0;
        }
        placeholder->SetNumRefs(std::max(slotCount, 0));
        auto rest = reader.Remaining();
        placeholder->rawChunks.assign(rest.begin(), rest.end());
        reader.SkipRemaining();
    } else {
        int savedFloor = std::exchange(depthFloor, objectDepth);
        IOResult result = obj->Load(this);
        depthFloor = savedFloor;
        if (reader.Depth() > objectDepth) {
            GetHostLog().LogEntry(SYSLOG_ERROR, NO_DIALOG, kLoadErrorTitle, "Unbalanced BeginChunk in %s",
                                  ClassNameOf(obj).c_str());
            while (reader.Depth() > objectDepth) reader.CloseChunk();
        }
        if (result != IO_OK) {
            // The object keeps what it read and the load goes on. It is told
            // of once the references are set, so that its words can name the
            // object that holds it.
            failedLoads.push_back({index, ClassNameOf(obj)});
            ++objectLoadErrors;
        }
    }

    for (auto [slot, target] : refs) {
        int r = obj->RemapRefOnLoad(slot);
        if (r < 0 || r >= obj->NumRefs()) continue;
        SetReference(obj, r, target, true);
    }
}

void ObjectStreamLoad::SetReference(ReferenceMaker* maker, int slot, int index, bool deferIfMissing) {
    if (index < 0) {
        Corrupt("Reference %d of %s names object %d.", slot, AClassNameOf(maker).c_str(), index);
        return;
    }
    if (index >= NumObjects()) {
        if (deferIfMissing) {
            pendingRefs.push_back({maker, slot, index});
        } else {
            Corrupt("Reference %d of %s names object %d; the stream holds %d objects.", slot, AClassNameOf(maker).c_str(),
                    index, NumObjects());
        }
        return;
    }
    ReferenceMaker* target = Object(index);
    if (!target) return;  // that object's failure is reported already
    auto* refTarget = target->IsRefTarget() ? dynamic_cast<ReferenceTarget*>(target) : nullptr;
    if (!refTarget) {
        Corrupt("Reference %d of %s names object %d, which cannot be referenced.", slot, AClassNameOf(maker).c_str(),
                index);
        return;
    }
    // A class takes into a slot only the kind of object the slot holds; a
    // stream naming another kind there is damaged, and the reference is not
    // kept (the maker would hold a dependent it cannot answer for). The
    // class is asked first, so that the file's data never reaches its own
    // check; a class that does not answer shows it by not keeping the
    // target (below).
    if (!maker->CanHoldReference(slot, refTarget)) {
        // A parameter block's own id lists name the same targets; its
        // post-load step refuses another kind there with one warning naming
        // the parameter, and the rest of the file loads.
        if (maker->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID) return;
        Corrupt("Reference %d of %s names object %d, %s, which that slot cannot hold.", slot,
                AClassNameOf(maker).c_str(), index, AClassNameOf(refTarget).c_str());
        return;
    }
    // A slot for a part its class supplies anew (an object's own parameter
    // block) takes only that part: another class's block with the same id
    // would replace the object's settings with that class's. Such a slot is
    // left empty, and the class gives and reports the part once the
    // references are set.
    if (ClassDesc* makerClass = dlls->ClassDir().FindClass(maker->SuperClassID(), maker->ClassID());
        makerClass && !makerClass->TakesLoadedReference(maker, slot, refTarget))
        return;
    // What the slot held is deleted when nothing else holds it, unless it is
    // one of the loaded objects: those live until the load is done (a
    // damaged stream may name one in two places), and the caller deletes the
    // ones nothing refers to then.
    ReferenceTarget* old = slot < maker->NumRefs() ? maker->GetReference(slot) : nullptr;
    const BOOL deleteOld = old && loadedSet.count(old) ? FALSE : TRUE;
    if (maker->ReplaceReference(slot, refTarget, deleteOld) == REF_FAIL) {
        Corrupt("Reference %d of %s to object %d would close a loop.", slot, AClassNameOf(maker).c_str(), index);
        return;
    }
    if (maker->GetReference(slot) != refTarget) {
        Corrupt("Reference %d of %s names object %d, %s, which that slot cannot hold.", slot, AClassNameOf(maker).c_str(),
                index, AClassNameOf(refTarget).c_str());
        maker->ReplaceReference(slot, nullptr, FALSE);
    }
}

void ObjectStreamLoad::ReadRoots() {
    std::int32_t n = std::int32_t(reader.CurChunkLength() / 4);
    for (std::int32_t i = 0; i < n; ++i) {
        std::int32_t index = -1;
        if (ReadInt(index) != IO_OK) break;
        if (index < 0 || index >= NumObjects())
            Corrupt("Root %d names object %d; the stream holds %d objects.", i, index, NumObjects());
        else if (ReferenceMaker* root = Object(index))
            roots.push_back(root);
    }
}

// Every loaded object is listed with its life token: an object deleted while
// the stream is read (a damaged stream can make one lose its last holder)
// is answered as null from then on instead of as a dangling pointer.
void ObjectStreamLoad::AddObject(ReferenceMaker* obj, ClassDesc* cd) {
    objects.push_back(obj);
    classOf.push_back(cd);
    lives.push_back(obj ? obj->GetLifeToken() : ObjectLifeToken());
    if (obj) loadedSet.emplace(obj, int(objects.size()) - 1);
}

ReferenceMaker* ObjectStreamLoad::Object(int i) const {
    return i >= 0 && i < NumObjects() && lives[std::size_t(i)].Alive() ? objects[std::size_t(i)] : nullptr;
}

void ObjectStreamLoad::DeleteObjects() {
    // Deleting one object may delete others it was the last holder of, so
    // each is asked whether it still lives.
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (objects[i] && lives[i].Alive()) objects[i]->DeleteMe();
    objects.clear();
    classOf.clear();
    lives.clear();
    loadedSet.clear();
    roots.clear();
}

void* ObjectStreamLoad::GetAddr(int imaker) { return Object(imaker); }

void ObjectStreamLoad::RecordBackpatch(int imaker, void** patchThis, DWORD) {
    if (!patchThis) return;
    if (ReferenceMaker* obj = Object(imaker)) {
        *patchThis = obj;
        return;
    }
    backpatches.push_back({patchThis, imaker});
}

IOResult ObjectStreamLoad::OpenChunk() {
    if (passed && reader.Position() >= passedAt + kPassedStep) {
        passedAt = reader.Position();
        passed(passedAt);
    }
    IOResult r = reader.OpenChunk();
    if (r == IO_ERROR)
        Corrupt("Damaged chunk inside chunk 0x%04X at byte %zu.", unsigned(reader.CurChunkID()), reader.Position());
    return r;
}

IOResult ObjectStreamLoad::CloseChunk() {
    if (reader.Depth() <= depthFloor) {
        // Closing a chunk the object did not open would leave its object chunk.
        GetHostLog().LogEntry(SYSLOG_ERROR, NO_DIALOG, kLoadErrorTitle, "Unbalanced CloseChunk");
        return IO_ERROR;
    }
    return reader.CloseChunk();
}

ULONG ObjectStreamLoad::CurChunkLength() {
    if (reader.Depth() == 0) HOST_ASSERT_FAILED();
    return reader.CurChunkLength();
}

IOResult ObjectStreamLoad::Read(void* buf, ULONG nbytes, ULONG* nread) {
    if (nread) *nread = 0;
    if (nbytes == 0) return IO_OK;
    if (!buf) return IO_ERROR;
    std::size_t n = 0;
    IOResult r = reader.Read(buf, nbytes, &n);
    if (nread) *nread = ULONG(n);
    return r;
}

IOResult ObjectStreamLoad::ReadWStringChunk(char** buf) {
    if (!buf || reader.Depth() == 0) return IO_ERROR;
    narrowText = ReadWideText();
    *buf = narrowText.data();
    return IO_OK;
}

IOResult ObjectStreamLoad::ReadWStringChunk(wchar_t** buf) {
    if (!buf || reader.Depth() == 0) return IO_ERROR;
    wideText = WideFromUtf8(ReadWideText());
    *buf = wideText.data();
    return IO_OK;
}

IOResult ObjectStreamLoad::ReadCStringChunk(char** buf) {
    if (!buf || reader.Depth() == 0) return IO_ERROR;
    auto rest = reader.Remaining();
    narrowText.assign(rest.begin(), rest.end());
    reader.SkipRemaining();
    *buf = narrowText.data();
    return IO_OK;
}

IOResult ObjectStreamLoad::ReadCStringChunk(wchar_t** buf) {
    if (!buf) return IO_ERROR;
    char* narrow = nullptr;
    IOResult r = ReadCStringChunk(&narrow);
    if (r != IO_OK) return r;
    wideText = WideFromUtf8(narrowText);
    *buf = wideText.data();
    return IO_OK;
}

void ObjectStreamLoad::RegisterPostLoadCallback(PostLoadCallback* cb) {
    if (cb) callbacks.push_back(cb);
}

ClassDesc* ObjectStreamLoad::GetClassDesc(USHORT classIndex) {
    if (classIndex >= classes.size() || classes[classIndex].missing) return nullptr;
    return classes[classIndex].cd;
}
