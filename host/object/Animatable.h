// Animatable: the root of every object the host knows about.
//
// It answers who it is (class id, super class, class name), which interfaces
// it offers (by Interface_ID pair, or by the older integer id), which
// sub-animatables it has, and it carries the per-object state that the host
// keeps for any object: a free flag word, a property list and the AppData
// chunks that modules attach to it.
//
// AppData blocks are allocated by the caller with malloc and owned by the host
// from the moment they are added: the host frees them with free when they are
// replaced, removed, or when the object dies. Changes made while the hold is
// holding can be undone.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/base/ClassID.h"
#include "host/base/Interval.h"
#include "host/base/Strings.h"
#include "host/base/Time.h"
#include "host/base/WinTypes.h"
#include "host/object/IOResult.h"

class BaseInterface;
class ICustAttribContainer;
class NoteTrack;
class IObjParam;
class IParamBlock2;
class ISave;
class ILoad;
class ParamDimension;

// Property ids of the property list. 16 is the AppData property; the others
// are this host's.
constexpr DWORD PROPID_APPDATA = 16;
constexpr DWORD PROPID_USER_VALUE = 0x1000;

// Super class ids used by the object model itself.
constexpr SClass_ID CTRL_FLOAT_CLASS_ID = 0x9003;

// A liveness token. Records that outlive an object (undo records, remap
// patches) keep a copy and ask it before they touch the object again.
class ObjectLifeToken {
public:
    ObjectLifeToken() = default;
    bool Alive() const { return m_flag && *m_flag; }

private:
    friend class Animatable;
    explicit ObjectLifeToken(std::shared_ptr<bool> flag) : m_flag(std::move(flag)) {}
    std::shared_ptr<bool> m_flag;
};

// One entry of an object's property list.
class AnimProperty {
public:
    virtual ~AnimProperty() = default;
    virtual DWORD ID() = 0;
};

// A block of bytes attached to an object under the key (class id, super class,
// sub-id). `data` was allocated with malloc and is freed with free.
struct AppDataChunk {
    Class_ID classID;
    SClass_ID superClassID = 0;
    DWORD subID = 0;
    DWORD length = 0;
    void* data = nullptr;
};

// The AppData property: every AppData chunk of one object, in the order they
// were first added.
class AnimAppData : public AnimProperty {
public:
    AnimAppData() { Changed(); }
    ~AnimAppData() override;
    AnimAppData(const AnimAppData&) = delete;
    AnimAppData& operator=(const AnimAppData&) = delete;

    DWORD ID() override { return PROPID_APPDATA; }

    AppDataChunk* Find(Class_ID cid, SClass_ID sid, DWORD sub);
    // Takes ownership of `data` (malloc'ed); a chunk with the same key is
    // replaced and its old block freed.
    void Put(Class_ID cid, SClass_ID sid, DWORD sub, DWORD length, void* data);
    // Frees the chunk's block; false when there was none.
    bool Remove(Class_ID cid, SClass_ID sid, DWORD sub);
    void Clear();

    int Count() const { return static_cast<int>(m_chunks.size()); }
    const AppDataChunk& Chunk(int i) const { return m_chunks[static_cast<size_t>(i)]; }

    // Moves every chunk of `other` into this one; chunks of `other` win on equal keys.
    void TakeAll(AnimAppData& other);

    // A number that changes with every change of the chunks (made, put,
    // removed, merged, loaded) and is never the same for two states, also of
    // two blocks: readers that cache what they read compare it.
    std::uint64_t Revision() const { return m_revision; }
    // The revision of the latest change of any chunk set in the process: a
    // reader whose cached revisions were all taken at this value knows that
    // none of them changed since.
    static std::uint64_t LatestRevision();

    // Saved as a sequence of chunks; see docs/formats.md "AppData".
    IOResult Save(ISave* isave);
    // Reads what Save wrote. Every length is bounded by its chunk; a malformed
    // entry is skipped and reported as IO_ERROR after the rest was read.
    IOResult Load(ILoad* iload);

private:
    void Changed();
    std::vector<AppDataChunk> m_chunks;
    std::uint64_t m_revision = 0;
};

// An object's property list. It owns its properties.
class AnimPropertyList {
public:
    AnimPropertyList() = default;
    ~AnimPropertyList();
    AnimPropertyList(const AnimPropertyList&) = delete;
    AnimPropertyList& operator=(const AnimPropertyList&) = delete;

    int Count() const { return static_cast<int>(m_props.size()); }
    AnimProperty* operator[](int i) const { return m_props[static_cast<size_t>(i)]; }
    // The first property with this id, or null. For PROPID_APPDATA the answer
    // is an AnimAppData.
    AnimProperty* FindProperty(DWORD id) const;
    // Takes ownership. An AnimAppData appended to a list that already has one
    // is merged into the existing one (its chunks win) and deleted, so an
    // object has at most one AppData property; this lets a loader attach the
    // AppData it read before or after the object's own load.
    void Append(AnimProperty* prop);
    // Removes and deletes the property at index i.
    void Delete(int i);

private:
    std::vector<AnimProperty*> m_props;
};

class Animatable {
public:
    Animatable();
    virtual ~Animatable();
    Animatable(const Animatable&) = delete;
    Animatable& operator=(const Animatable&) = delete;

    // Deletes the object. Classes created by a descriptor may override it.
    virtual void DeleteThis() { delete this; }

    // Identity.
    virtual void GetClassName(TSTR& s) { s = ""; }
    virtual Class_ID ClassID() { return Class_ID(0, 0); }
    virtual SClass_ID SuperClassID() { return 0; }
    virtual BOOL IsRefMaker() { return FALSE; }
    virtual BOOL IsRefTarget() { return FALSE; }

    // Interfaces by id pair; null when the object does not offer it.
    virtual BaseInterface* GetInterface(Interface_ID id);
    // The older integer-id form; null by default.
    virtual void* GetInterface(ULONG id);

    // Sub-animatables.
    virtual int NumSubs() { return 0; }
    virtual Animatable* SubAnim(int i);
    virtual TSTR SubAnimName(int i);
    virtual int SubNumToRefNum(int subNum);
    virtual BOOL SelectSubAnim(int subNum);
    virtual ParamDimension* GetParamDimension(int i);
    virtual int HasSubElements(int type);
    // True when any sub-animatable is animated.
    virtual BOOL IsAnimated();

    // Parameter blocks.
    virtual int NumParamBlocks() { return 0; }
    virtual IParamBlock2* GetParamBlock(int i);
    virtual IParamBlock2* GetParamBlockByID(BlockID id);

    // Editing and rendering hooks; the defaults do nothing.
    virtual void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev);
    virtual void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next);
    virtual int RenderBegin(TimeValue t, ULONG flags);
    virtual int RenderEnd(TimeValue t);

    // Generic properties: by default a value stored in the property list
    // under its id. Answers non-zero when stored.
    virtual int SetProperty(ULONG id, void* data);
    virtual void* GetProperty(ULONG id);

    // The flag word. No bit is used by the host itself.
    void SetAFlag(DWORD mask) { m_aflag |= mask; }
    void ClearAFlag(DWORD mask) { m_aflag &= ~mask; }
    BOOL TestAFlag(DWORD mask) const { return (m_aflag & mask) != 0 ? TRUE : FALSE; }
    DWORD GetAFlags() const { return m_aflag; }

    // AppData. `data` must come from malloc; the object owns it afterwards.
    // Adding under an existing key frees the old block. While the hold is
    // holding, each change puts a record that restores the former content.
    void AddAppDataChunk(Class_ID cid, SClass_ID sid, DWORD sub, DWORD length, void* data);
    AppDataChunk* GetAppDataChunk(Class_ID cid, SClass_ID sid, DWORD sub);
    BOOL RemoveAppDataChunk(Class_ID cid, SClass_ID sid, DWORD sub);
    void ClearAllAppData();
    // The AppData property, or null when the object has none yet.
    AnimAppData* GetAppData() const;

    // Note tracks: the object owns the tracks handed to it (a reader adds
    // the tracks it found). Custom attributes: this host has none.
    virtual int NumNoteTracks() { return static_cast<int>(m_noteTracks.size()); }
    virtual NoteTrack* GetNoteTrack(int i);
    virtual void AddNoteTrack(NoteTrack* track);
    virtual ICustAttribContainer* GetCustAttribContainer() { return nullptr; }

    // A token that turns false when the object is destroyed.
    ObjectLifeToken GetLifeToken() const { return ObjectLifeToken(m_alive); }

    AnimPropertyList aprops;

private:
    DWORD m_aflag = 0;
    std::vector<NoteTrack*> m_noteTracks;
    std::shared_ptr<bool> m_alive;
};
