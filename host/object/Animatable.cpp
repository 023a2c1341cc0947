// Animatable: identity defaults, the property list and AppData with undo.
//
// AppData blocks are malloc-owned: every path that drops one (replace, remove,
// clear, object death, a cancelled or trimmed undo record) frees it with free.
#include "host/object/Animatable.h"

#include <cstdlib>
#include <cstring>

#include "host/object/ChunkFormat.h"
#include "host/object/Hold.h"
#include "host/object/NoteTrack.h"
#include "host/object/ILoad.h"
#include "host/object/ISave.h"
#include "host/object/ParamDimension.h"
#include "host/object/SceneEdits.h"

namespace {

// Gives scene objects their default behaviour and lets them carry extra data in one property list.
// AppData lives there as a single property, found by its id and created when the first chunk is
// added; other ids hold plain pointers. While theHold is holding, a change to AppData first stores
// a record with copies of the old and new blocks, and then alters the list, which frees what it
// drops. Undo and redo go back through the same add and remove calls. Saving and loading turn the
// entries into chunks and back.
ParamDimension gDefaultDimension;

// A generic value stored through SetProperty.
class UserValueProperty : public AnimProperty {
public:
    UserValueProperty(DWORD id, void* data) : m_data(data), m_id(id) {}
    DWORD ID() override { return m_id; }
    // Kept as given and not freed here, so the memory behind it stays the caller's concern.
    void* m_data;

private:
    DWORD m_id;
};

bool SameKey(const AppDataChunk& c, Class_ID cid, SClass_ID sid, DWORD sub) {
    return c.classID == cid && c.superClassID == sid && c.subID == sub;
}

void* CopyBlock(const void* data, DWORD length) {
    if (!data) return nullptr;
    // A zero length still allocates one byte, so an empty block stays distinct from null.
    void* copy = std::malloc(length ? length : 1);
    if (copy && length) std::memcpy(copy, data, length);
    return copy;
}

// Restores one AppData key to its content before a change.
class AppDataRestore : public RestoreObj {
public:
    // Both blocks are copied, because the list frees the old one on a change and owns the new one.
    // A null before or after means that the key is absent on that side.
    AppDataRestore(Animatable* anim, Class_ID cid, SClass_ID sid, DWORD sub, const AppDataChunk* before,
                   const AppDataChunk* after)
        : m_anim(anim), m_life(anim->GetLifeToken()), m_cid(cid), m_sid(sid), m_sub(sub) {
        if (before) {
            m_hadBefore = true;
            m_beforeLength = before->length;
            m_before = CopyBlock(before->data, before->length);
        }
        if (after) {
            m_hadAfter = true;
            m_afterLength = after->length;
            m_after = CopyBlock(after->data, after->length);
        }
    }
    ~AppDataRestore() override {
        std::free(m_before);
        std::free(m_after);
    }
    void Restore(int) override { Apply(m_hadBefore, m_before, m_beforeLength); }
    void Redo() override { Apply(m_hadAfter, m_after, m_afterLength); }
    int Size() override { return int(sizeof(*this) + m_beforeLength + m_afterLength); }
    TSTR Description() override { return TSTR("AppData"); }

private:
    void Apply(bool present, const void* data, DWORD length) {
        // The record can outlive the object, so m_life must be checked before m_anim is used.
        if (!m_life.Alive()) return;
        // The list takes ownership of the block it is given, so it gets a fresh copy and the
        // record keeps its own for the next undo or redo.
        if (present)
            m_anim->AddAppDataChunk(m_cid, m_sid, m_sub, length, CopyBlock(data, length));
        else
            m_anim->RemoveAppDataChunk(m_cid, m_sid, m_sub);
    }

    Animatable* m_anim;
    ObjectLifeToken m_life;
    Class_ID m_cid;
    SClass_ID m_sid;
    DWORD m_sub;
    // Presence is kept apart from the pointers, since an existing entry may hold null data.
    bool m_hadBefore = false;
    bool m_hadAfter = false;
    void* m_before = nullptr;
    void* m_after = nullptr;
    DWORD m_beforeLength = 0;
    DWORD m_afterLength = 0;
};

}  // namespace

// Points to a static object that GetParamDimension hands out by default, so it must not be
// deleted.
ParamDimension* defaultDim = &gDefaultDimension;

// ---- AnimAppData ---------------------------------------------------------

AnimAppData::~AnimAppData() { Clear(); }

namespace {
std::uint64_t g_latestAppDataRevision = 0;
}  // namespace

// One counter serves all lists, so changes in different lists get different numbers: after one
// list reaches 7, a change in another gives 8.
void AnimAppData::Changed() { m_revision = ++g_latestAppDataRevision; }

std::uint64_t AnimAppData::LatestRevision() { return g_latestAppDataRevision; }

// The result points into m_chunks, so use it before entries are added or removed.
AppDataChunk* AnimAppData::Find(Class_ID cid, SClass_ID sid, DWORD sub) {
    for (AppDataChunk& c : m_chunks)
        if (SameKey(c, cid, sid, sub)) return &c;
    return nullptr;
}

void AnimAppData::Put(Class_ID cid, SClass_ID sid, DWORD sub, DWORD length, void* data) {
    // AppData is saved with the scene (the Data View keeps its boxes there):
    // a change is an edit of the scene.
    NoteSceneEdit();
    if (AppDataChunk* c = Find(cid, sid, sub)) {
        // The entry takes ownership of data. Putting back the block it already holds must not free
        // it, hence the pointer test.
        if (c->data != data) std::free(c->data);
        c->length = length;
        c->data = data;
        Changed();
        return;
    }
    m_chunks.push_back(AppDataChunk{cid, sid, sub, length, data});
    Changed();
}

bool AnimAppData::Remove(Class_ID cid, SClass_ID sid, DWORD sub) {
    for (size_t i = 0; i < m_chunks.size(); ++i) {
        if (SameKey(m_chunks[i], cid, sid, sub)) {
            NoteSceneEdit();
            std::free(m_chunks[i].data);
            m_chunks.erase(m_chunks.begin() + std::ptrdiff_t(i));
            Changed();
            return true;
        }
    }
    return false;
}

void AnimAppData::Clear() {
    for (AppDataChunk& c : m_chunks) std::free(c.data);
    m_chunks.clear();
    Changed();
}

void AnimAppData::TakeAll(AnimAppData& other) {
    for (AppDataChunk& c : other.m_chunks) Put(c.classID, c.superClassID, c.subID, c.length, c.data);
    // Put has taken over the blocks, so these entries are dropped without freeing them. Where both
    // lists held a key, the incoming block replaced the old one.
    other.m_chunks.clear();
    other.Changed();
    Changed();
}

// One chunk per entry: class id (two words), super class, sub-id, each a
// little-endian uint32, then the block; the block's length is what remains
// of the chunk, so no stored length can disagree with the data.
constexpr USHORT kAppDataEntryChunk = 0x0100;
constexpr ULONG kAppDataEntryHeader = 16;

IOResult AnimAppData::Save(ISave* isave) {
    if (!isave) return IO_ERROR;
    for (const AppDataChunk& c : m_chunks) {
        std::uint8_t header[kAppDataEntryHeader];
        StoreLE32(header, c.classID.PartA());
        StoreLE32(header + 4, c.classID.PartB());
        StoreLE32(header + 8, c.superClassID);
        StoreLE32(header + 12, c.subID);
        isave->BeginChunk(kAppDataEntryChunk);
        ULONG written = 0;
        IOResult r = isave->Write(header, kAppDataEntryHeader, &written);
        if (r == IO_OK && written != kAppDataEntryHeader) r = IO_ERROR;
        // An entry with null data is written as a header alone and loads back with length 0.
        if (r == IO_OK && c.length > 0 && c.data) {
            r = isave->Write(c.data, c.length, &written);
            if (r == IO_OK && written != c.length) r = IO_ERROR;
        }
        // The chunk is ended even after a failed write, so that begin and end stay paired.
        isave->EndChunk();
        if (r != IO_OK) return r;
    }
    return IO_OK;
}

// Adds to the entries already present and replaces those with the same key. An entry that cannot
// be read is skipped and makes the final result IO_ERROR, while later entries still load; a
// failure to open or close a chunk stops at once. Chunks with another id are closed unread.
IOResult AnimAppData::Load(ILoad* iload) {
    if (!iload) return IO_ERROR;
    IOResult result = IO_OK;
    for (;;) {
        IOResult open = iload->OpenChunk();
        if (open == IO_END) break;
        if (open != IO_OK) return IO_ERROR;  // a damaged header: nothing after it can be trusted
        if (iload->CurChunkID() == kAppDataEntryChunk) {
            const ULONG length = iload->CurChunkLength();
            std::uint8_t header[kAppDataEntryHeader];
            ULONG got = 0;
            if (length < kAppDataEntryHeader || iload->Read(header, kAppDataEntryHeader, &got) != IO_OK ||
                got != kAppDataEntryHeader) {
                result = IO_ERROR;  // a short entry is treated as absent
            } else {
                // The subtraction cannot wrap, since shorter chunks were rejected above; a 21-byte
                // chunk leaves 5 bytes of data.
                const ULONG dataLength = length - kAppDataEntryHeader;  // bounded by the chunk
                void* data = std::malloc(dataLength ? dataLength : 1);
                got = 0;
                if (!data || (dataLength > 0 && (iload->Read(data, dataLength, &got) != IO_OK || got != dataLength))) {
                    std::free(data);
                    result = IO_ERROR;
                } else {
                    Put(Class_ID(LoadLE32(header), LoadLE32(header + 4)), LoadLE32(header + 8), LoadLE32(header + 12),
                        dataLength, data);
                }
            }
        }
        if (iload->CloseChunk() != IO_OK) return IO_ERROR;
    }
    return result;
}

// ---- AnimPropertyList ----------------------------------------------------

AnimPropertyList::~AnimPropertyList() {
    for (AnimProperty* p : m_props) delete p;
}

AnimProperty* AnimPropertyList::FindProperty(DWORD id) const {
    for (AnimProperty* p : m_props)
        if (p->ID() == id) return p;
    return nullptr;
}

// Takes ownership of prop. A second AppData property is merged into the first and deleted, so the
// caller must not use prop after that; the pointer test keeps a property that is already listed
// from being merged into itself and deleted.
void AnimPropertyList::Append(AnimProperty* prop) {
    if (!prop) return;
    if (prop->ID() == PROPID_APPDATA) {
        if (auto* existing = static_cast<AnimAppData*>(FindProperty(PROPID_APPDATA))) {
            if (existing != prop) {
                existing->TakeAll(*static_cast<AnimAppData*>(prop));
                delete prop;
            }
            return;
        }
    }
    m_props.push_back(prop);
}

void AnimPropertyList::Delete(int i) {
    if (i < 0 || i >= Count()) return;
    delete m_props[size_t(i)];
    m_props.erase(m_props.begin() + i);
}

// ---- Animatable ----------------------------------------------------------

Animatable::Animatable() : m_alive(std::make_shared<bool>(true)) {}

// The flag is shared and can outlast the object. It is cleared before the note tracks, which this
// object owns, are deleted.
Animatable::~Animatable() {
    *m_alive = false;
    for (NoteTrack* track : m_noteTracks) track->DeleteThis();
}

NoteTrack* Animatable::GetNoteTrack(int i) {
    return i >= 0 && i < NumNoteTracks() ? m_noteTracks[size_t(i)] : nullptr;
}

void Animatable::AddNoteTrack(NoteTrack* track) {
    if (track) m_noteTracks.push_back(track);
}

BaseInterface* Animatable::GetInterface(Interface_ID) { return nullptr; }
void* Animatable::GetInterface(ULONG) { return nullptr; }

// Defaults for an object without sub-anims: callers must expect null, an empty name and -1.
Animatable* Animatable::SubAnim(int) { return nullptr; }
TSTR Animatable::SubAnimName(int) { return TSTR(); }
int Animatable::SubNumToRefNum(int) { return -1; }
BOOL Animatable::SelectSubAnim(int) { return FALSE; }
ParamDimension* Animatable::GetParamDimension(int) { return defaultDim; }
int Animatable::HasSubElements(int) { return 0; }

BOOL Animatable::IsAnimated() {
    for (int i = 0, n = NumSubs(); i < n; ++i) {
        Animatable* sub = SubAnim(i);
        // The search goes depth first and stops at the first animated sub-anim. Comparing with
        // this keeps an object that lists itself from recursing without end.
        if (sub && sub != this && sub->IsAnimated()) return TRUE;
    }
    return FALSE;
}

IParamBlock2* Animatable::GetParamBlock(int) { return nullptr; }
IParamBlock2* Animatable::GetParamBlockByID(BlockID) { return nullptr; }

void Animatable::BeginEditParams(IObjParam*, ULONG, Animatable*) {}
void Animatable::EndEditParams(IObjParam*, ULONG, Animatable*) {}
int Animatable::RenderBegin(TimeValue, ULONG) { return 0; }
int Animatable::RenderEnd(TimeValue) { return 0; }

// Returns 0 for the AppData id, which is refused, and 1 once the value is stored. An existing
// property is updated in place, so repeated calls do not add duplicates.
int Animatable::SetProperty(ULONG id, void* data) {
    if (id == PROPID_APPDATA) return 0;  // the AppData property is managed by the AppData calls
    for (int i = 0; i < aprops.Count(); ++i) {
        if (aprops[i]->ID() == id) {
            static_cast<UserValueProperty*>(aprops[i])->m_data = data;
            return 1;
        }
    }
    aprops.Append(new UserValueProperty(id, data));
    return 1;
}

void* Animatable::GetProperty(ULONG id) {
    if (id == PROPID_APPDATA) return nullptr;
    // Null can mean that the id is absent or that null was stored under it.
    AnimProperty* p = aprops.FindProperty(id);
    return p ? static_cast<UserValueProperty*>(p)->m_data : nullptr;
}

// Null while there is no AppData property, so callers have to check.
AnimAppData* Animatable::GetAppData() const {
    return static_cast<AnimAppData*>(aprops.FindProperty(PROPID_APPDATA));
}

void Animatable::AddAppDataChunk(Class_ID cid, SClass_ID sid, DWORD sub, DWORD length, void* data) {
    AnimAppData* ad = GetAppData();
    if (!ad) {
        ad = new AnimAppData;
        aprops.Append(ad);
    }
    if (theHold.Holding()) {
        AppDataChunk after{cid, sid, sub, length, data};
        // The record must copy the old entry before Put frees its block. A null from Find marks
        // the key as new, so undo removes it.
        theHold.Put(new AppDataRestore(this, cid, sid, sub, ad->Find(cid, sid, sub), &after));
    }
    ad->Put(cid, sid, sub, length, data);
}

AppDataChunk* Animatable::GetAppDataChunk(Class_ID cid, SClass_ID sid, DWORD sub) {
    AnimAppData* ad = GetAppData();
    return ad ? ad->Find(cid, sid, sub) : nullptr;
}

BOOL Animatable::RemoveAppDataChunk(Class_ID cid, SClass_ID sid, DWORD sub) {
    AnimAppData* ad = GetAppData();
    if (!ad) return FALSE;
    AppDataChunk* c = ad->Find(cid, sid, sub);
    if (!c) return FALSE;
    // Recorded before Remove, which frees the block that c refers to.
    if (theHold.Holding()) theHold.Put(new AppDataRestore(this, cid, sid, sub, c, nullptr));
    return ad->Remove(cid, sid, sub) ? TRUE : FALSE;
}

void Animatable::ClearAllAppData() {
    AnimAppData* ad = GetAppData();
    if (!ad) return;
    if (theHold.Holding()) {
        for (int i = 0; i < ad->Count(); ++i) {
            const AppDataChunk& c = ad->Chunk(i);
            // Each entry gets its own record, made while its block still exists, so undo can put
            // the entries back one at a time.
            theHold.Put(new AppDataRestore(this, c.classID, c.superClassID, c.subID, &c, nullptr));
        }
    }
    ad->Clear();
}
