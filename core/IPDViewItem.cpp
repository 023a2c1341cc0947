// The Data View state of an item, kept as AppData chunks on its self node,
// with a cache per property, the undo records of the setters, and the
// operations that span the wired graph (activation, block heads, moves,
// dynamic names, input checks, copying onto a clone).
//
// Chunk layouts: integers are little-endian 32-bit, flags one byte, texts
// their characters and a zero byte. A chunk shorter than its layout reads as
// absent (only foreign data makes one); socket indices outside 0..15 are
// refused. Setters compare with the stored value first and then do nothing at
// all for an equal value: no chunk, no record, no message.
#include "core/IPDViewItem.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/CVNMessages.h"
#include "core/ICVNDataOperator.h"
#include "core/ICVNDataOutput.h"
#include "core/WireCutWords.h"
#include "host/base/Log.h"
#include "host/base/RandGenerator.h"
#include "host/object/Hold.h"
#include "host/object/ObjectStreamSave.h"
#include "host/object/ReferenceTarget.h"
#include "host/params/IParamMap2.h"
#include "host/params/ParamWire.h"

namespace {

// Every socket accessor tests this before it indexes m_inputLocation or m_inputWireSelected, so a
// bad index never reaches the arrays.
bool ValidSocket(int i) { return i >= 0 && i < IPDViewItem::kMaxSockets; }

// Left undefined on purpose of use: a value type without a specialization below fails to compile
// instead of being stored as raw memory. Couple and Triple are handled in PDViewItemStateAccess.
template <class T>
struct Layout;
template <>
struct Layout<bool> {
    static constexpr DWORD kSize = 1;
    static void Write(unsigned char* p, bool v) { p[0] = v ? 1 : 0; }
    // Any non-zero byte counts as true, although Write produces only 0 and 1.
    static bool Read(const unsigned char* p) { return p[0] != 0; }
};
// Shifting instead of copying memory fixes the byte order on any host: 0x01020304 is stored as 04
// 03 02 01.
void PutInt(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
std::uint32_t GetInt(const unsigned char* p) {
    // Each byte is widened to unsigned before the shift, because a byte of 0x80 or more shifted by
    // 24 would not fit a signed int. Negative numbers survive the round trip: -1 is stored as four
    // FF bytes and comes back as -1.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
template <>
struct Layout<int> {
    static constexpr DWORD kSize = 4;
    static void Write(unsigned char* p, int v) { PutInt(p, static_cast<std::uint32_t>(v)); }
    static int Read(const unsigned char* p) { return static_cast<int>(GetInt(p)); }
};
template <>
struct Layout<std::uint32_t> {
    static constexpr DWORD kSize = 4;
    static void Write(unsigned char* p, std::uint32_t v) { PutInt(p, v); }
    static std::uint32_t Read(const unsigned char* p) { return GetInt(p); }
};

}  // namespace

// Access to the private cache structures for the helpers below.
struct PDViewItemStateAccess {
    // The number of bytes StoreValue allocates and the least ReadCached accepts. It must agree
    // with what Write fills: two integers make 8, three make 12. A new composite type needs a
    // branch here, in Write and in Read; a new simple one needs a Layout specialization.
    template <class V>
    static constexpr DWORD SizeOf() {
        if constexpr (std::is_same_v<V, IPDViewItem::Couple>)
            return 8;
        else if constexpr (std::is_same_v<V, IPDViewItem::Triple>)
            return 12;
        else
            return Layout<V>::kSize;
    }
    template <class V>
    static void Write(unsigned char* p, const V& v) {
        if constexpr (std::is_same_v<V, IPDViewItem::Couple>) {
            PutInt(p, std::uint32_t(v.a));
            PutInt(p + 4, std::uint32_t(v.b));
        } else if constexpr (std::is_same_v<V, IPDViewItem::Triple>) {
            PutInt(p, std::uint32_t(v.a));
            PutInt(p + 4, std::uint32_t(v.b));
            PutInt(p + 8, std::uint32_t(v.c));
        } else {
            Layout<V>::Write(p, v);
        }
    }
    template <class V>
    static V Read(const unsigned char* p) {
        if constexpr (std::is_same_v<V, IPDViewItem::Couple>) {
            return {int(GetInt(p)), int(GetInt(p + 4))};
        } else if constexpr (std::is_same_v<V, IPDViewItem::Triple>) {
            return {int(GetInt(p)), int(GetInt(p + 4)), int(GetInt(p + 8))};
        } else {
            return Layout<V>::Read(p);
        }
    }
};

// ---- cache and chunks ----

namespace {
// A node without AppData counts as revision 0.
std::uint64_t AppDataRevision(ReferenceTarget* self) {
    AnimAppData* data = self->GetAppData();
    return data ? data->Revision() : 0;
}
}  // namespace

// Must run before a loaded flag is trusted. The revision does not say which chunk changed, so any
// difference drops the whole cache: if it was filled at revision 7 and a loader brings the node to
// 8, every property is read from its chunk again when next asked for.
void IPDViewItem::SyncCache(ReferenceTarget* self) {
    const std::uint64_t revision = AppDataRevision(self);
    if (revision != m_cacheRevision) {
        ResetPDViewCache();
        m_cacheRevision = revision;
    }
}

// Called after the item's own chunk write, so that the next SyncCache does not take that write for
// a foreign change and drop the cache. SyncCache has to run before the write; otherwise a foreign
// change made earlier would be accepted here unseen and stale values would stay.
void IPDViewItem::NoteCacheSource(ReferenceTarget* self) { m_cacheRevision = AppDataRevision(self); }

// Only the loaded flags are cleared; the old values stay until a read overwrites them. A newly
// added cached property must be listed here, or it would outlive a change of the AppData.
void IPDViewItem::ResetPDViewCache() {
    m_comments.loaded = m_name.loaded = m_blockName.loaded = false;
    m_useDynamicName.loaded = m_active.loaded = false;
    m_location.loaded = m_zOrder.loaded = m_width.loaded = false;
    m_selected.loaded = m_blockSelected.loaded = m_boxSelected.loaded = m_open.loaded = m_locked.loaded = false;
    m_handle.loaded = m_filterLocation.loaded = m_filterWireSelected.loaded = m_outputLocation.loaded = false;
    for (int i = 0; i < kMaxSockets; ++i) m_inputLocation[i].loaded = m_inputWireSelected[i].loaded = false;
    m_flipped.loaded = m_inGroup.loaded = m_bookmark.loaded = false;
}

// Without a self node the fallback is answered and nothing is cached. Otherwise an absent chunk is
// cached as the fallback too, so it is looked up once per revision and not at every call.
template <class T>
T IPDViewItem::ReadCached(Cached<T>& cache, DWORD sub, const T& fallback) {
    ReferenceTarget* self = GetSelfNode();
    if (!self) return fallback;
    SyncCache(self);
    if (cache.loaded) return cache.value;
    cache.value = fallback;
    AppDataChunk* chunk = self->GetAppDataChunk(self->ClassID(), self->SuperClassID(), sub);
    // A longer chunk is accepted and its first bytes are used: for an int, 2 bytes give the
    // fallback and 6 bytes are read as their first 4.
    if (chunk && chunk->data && chunk->length >= PDViewItemStateAccess::SizeOf<T>())
        cache.value = PDViewItemStateAccess::Read<T>(static_cast<const unsigned char*>(chunk->data));
    cache.loaded = true;
    return cache.value;
}

// Answers false when nothing was written, and the setters then leave before they put a record or
// send a message. It does not compare with the old value; that is the caller's part.
template <class T>
bool IPDViewItem::StoreValue(Cached<T>& cache, DWORD sub, const T& value) {
    ReferenceTarget* self = GetSelfNode();
    if (!self) return false;
    SyncCache(self);  // what changed meanwhile is read again, not taken as known
    constexpr DWORD size = PDViewItemStateAccess::SizeOf<T>();
    // Allocated before the old chunk is removed, so a failed allocation leaves the stored value as
    // it was. The buffer goes to AddAppDataChunk and is not freed here.
    auto* data = static_cast<unsigned char*>(std::malloc(size));
    if (!data) return false;
    PDViewItemStateAccess::Write<T>(data, value);
    // The item puts its own record for the property (or, for the setters
    // that are not undoable, none): the host must not record the chunk too.
    HoldSuspendGuard noChunkRecords;
    // The old chunk goes first, so that two values never stand under the same sub id.
    self->RemoveAppDataChunk(self->ClassID(), self->SuperClassID(), sub);
    self->AddAppDataChunk(self->ClassID(), self->SuperClassID(), sub, size, data);
    // Taken after both chunk calls, so the revision noted is the one that includes them.
    NoteCacheSource(self);
    cache.loaded = true;
    cache.value = value;
    return true;
}

// Texts have no fixed size, so they do not go through ReadCached. An absent chunk and an empty one
// both read as the empty text.
CStr IPDViewItem::ReadText(Cached<CStr>& cache, DWORD sub) {
    ReferenceTarget* self = GetSelfNode();
    if (!self) return CStr();
    SyncCache(self);
    if (cache.loaded) return cache.value;
    cache.value = CStr();
    AppDataChunk* chunk = self->GetAppDataChunk(self->ClassID(), self->SuperClassID(), sub);
    if (chunk && chunk->data && chunk->length > 0) {
        const char* text = static_cast<const char*>(chunk->data);
        // The length bounds the scan, so a text stored without its zero byte ends at the end of
        // the chunk.
        cache.value = CStr(std::string_view(text, strnlen(text, chunk->length)));
    }
    cache.loaded = true;
    return cache.value;
}

namespace {
// Rewrites a text chunk: removed, then added when the text is not empty.
void WriteTextChunk(ReferenceTarget* self, DWORD sub, const CStr& text, bool remove) {
    HoldSuspendGuard noChunkRecords;
    // The caller may pass false when it knows that no chunk exists, as SetComments does for an
    // item that had no comment.
    if (remove) self->RemoveAppDataChunk(self->ClassID(), self->SuperClassID(), sub);
    std::size_t length = std::strlen(text.data());
    // The empty text is stored as no chunk at all, which ReadText turns back into an empty text.
    if (length == 0) return;
    auto* data = static_cast<char*>(std::malloc(length + 1));
    if (!data) return;
    std::memcpy(data, text.data(), length + 1);
    self->AddAppDataChunk(self->ClassID(), self->SuperClassID(), sub, DWORD(length + 1), data);
}
}  // namespace

// The self node's address travels as the part ID, so a receiver can tell which item the message is
// about. Without a self node nothing is sent.
void IPDViewItem::Notify(RefMessage message) {
    ReferenceTarget* self = GetSelfNode();
    if (self) self->NotifyDependents(FOREVER, reinterpret_cast<PartID>(self), message, NOTIFY_ALL, TRUE);
}

// Decides whether a change of name, activity or dynamic naming is also announced with
// kMsgOutputChanged.
bool IPDViewItem::SelfAnswersOutput() {
    ReferenceTarget* self = GetSelfNode();
    return self && self->GetInterface(CVNDATAOUTPUT_INTERFACE) != nullptr;
}

// ---- undo records ----
//
// One record per property change. Undo and redo call the item's own setter
// again, so they rewrite the chunk and the cache and send the usual message;
// the hold is not holding meanwhile, so they put no further records. A record
// keeps the life token of the item's object and does nothing once that object
// is gone (deleted, or dropped with the scene).
namespace {
class PDViewItemRest : public RestoreObj {
public:
    template <class Undo, class Redo>
    PDViewItemRest(const char* name, IPDViewItem* item, Undo undo, Redo redo)
        : m_name(name), m_item(item), m_undo(std::move(undo)), m_redo(std::move(redo)) {
        if (ReferenceTarget* self = item ? item->GetSelfNode() : nullptr) m_life = self->GetLifeToken();
    }
    void Restore(int) override {
        // The token is asked before m_item is used, because the pointer itself cannot tell that
        // the item is gone.
        if (m_item && m_life.Alive()) m_undo(m_item);
    }
    void Redo() override {
        if (m_item && m_life.Alive()) m_redo(m_item);
    }
    int Size() override { return sizeof(*this); }
    TSTR Description() override { return TSTR(m_name); }

private:
    // Not copied: it must outlive the record, which the string literals passed in this file do.
    const char* m_name;
    IPDViewItem* m_item;
    ObjectLifeToken m_life;
    // The old and new values live inside these two functions, captured by value, so one record
    // class serves every property.
    std::function<void(IPDViewItem*)> m_undo;
    std::function<void(IPDViewItem*)> m_redo;
};

// Puts a record only while a hold is open, and hands it over to the hold. Callers use it after the
// store has succeeded, so a failed store leaves nothing to undo.
template <class Undo, class Redo>
void PutRecord(const char* name, IPDViewItem* item, Undo undo, Redo redo) {
    if (theHold.Holding()) theHold.Put(new PDViewItemRest(name, item, std::move(undo), std::move(redo)));
}
}  // namespace

// ---- getters ----

bool IPDViewItem::HasComments() { return std::strlen(GetComments().data()) > 0; }
CStr IPDViewItem::GetComments() { return ReadText(m_comments, PDViewItemChunk::kComments); }
CStr IPDViewItem::GetName() { return ReadText(m_name, PDViewItemChunk::kName); }
CStr IPDViewItem::GetBlockName() { return ReadText(m_blockName, PDViewItemChunk::kBlockName); }
// An item that never stored this flag uses its dynamic name, and by the next getter's default it
// is active as well.
bool IPDViewItem::IsUsingDynamicName() { return ReadCached(m_useDynamicName, PDViewItemChunk::kUseDynamicName, true); }
bool IPDViewItem::IsActive() { return ReadCached(m_active, PDViewItemChunk::kActive, true); }
void IPDViewItem::GetLocation(int& x, int& y) {
    Couple c = ReadCached(m_location, PDViewItemChunk::kLocation, Couple{0, 0});
    x = c.a;
    y = c.b;
}
int IPDViewItem::GetZOrder() { return ReadCached(m_zOrder, PDViewItemChunk::kZOrder, 0); }
int IPDViewItem::GetWidth() { return ReadCached(m_width, PDViewItemChunk::kWidth, kDefaultWidth); }
bool IPDViewItem::GetSelected() { return ReadCached(m_selected, PDViewItemChunk::kSelected, false); }
bool IPDViewItem::GetBlockSelected() { return ReadCached(m_blockSelected, PDViewItemChunk::kBlockSelected, false); }
bool IPDViewItem::GetBoxSelected() { return ReadCached(m_boxSelected, PDViewItemChunk::kBoxSelected, false); }
// The fallback for a stored item is true, so an item without a self node needs its own answer
// here; ReadCached would call it open.
bool IPDViewItem::GetOpen() {
    if (!GetSelfNode()) return false;
    return ReadCached(m_open, PDViewItemChunk::kOpen, true);
}
bool IPDViewItem::GetLocked() { return ReadCached(m_locked, PDViewItemChunk::kLocked, false); }
// Answers 0 while no handle is stored. The type is named explicitly because unsigned long may be
// 64 bits wide, while the chunk holds 32.
unsigned long IPDViewItem::GetHandle() { return ReadCached<std::uint32_t>(m_handle, PDViewItemChunk::kHandle, 0u); }
void IPDViewItem::GetFilterLocation(int& a, int& b, int& c) {
    Triple t = ReadCached(m_filterLocation, PDViewItemChunk::kFilterLocation, Triple{8, 0, 8});
    a = t.a, b = t.b, c = t.c;
}
bool IPDViewItem::GetFilterWireSelected() {
    return ReadCached(m_filterWireSelected, PDViewItemChunk::kFilterWireSelected, false);
}
void IPDViewItem::GetOutputLocation(int& a, int& b) {
    Couple c = ReadCached(m_outputLocation, PDViewItemChunk::kOutputLocation, Couple{8, 0});
    a = c.a, b = c.b;
}
// The outputs are always set, to zeros for a refused socket. Unstored sockets default to a row
// spaced 18 apart: socket 0 gives (8, 0, 8) and socket 3 gives 8 + 54, that is (62, 0, 62).
void IPDViewItem::GetInputLocation(int i, int& a, int& b, int& c) {
    if (!ValidSocket(i)) {
        a = b = c = 0;
        return;
    }
    // Each socket has its own chunk, numbered upwards from the base, so the sub ids following the
    // base are taken as far as socket 15.
    Triple t = ReadCached(m_inputLocation[i], PDViewItemChunk::kInputLocationBase + DWORD(i),
                          Triple{8 + 18 * i, 0, 8 + 18 * i});
    a = t.a, b = t.b, c = t.c;
}
bool IPDViewItem::GetInputWireSelected(int i) {
    if (!ValidSocket(i)) return false;
    return ReadCached(m_inputWireSelected[i], PDViewItemChunk::kInputWireSelectedBase + DWORD(i), false);
}
// An item that cannot flip answers false whatever its chunk says, and the chunk is left alone.
bool IPDViewItem::IsFlipped() {
    if (!CanFlip()) return false;
    return ReadCached(m_flipped, PDViewItemChunk::kFlipped, false);
}
bool IPDViewItem::GetInGroup() { return ReadCached(m_inGroup, PDViewItemChunk::kInGroup, false); }
bool IPDViewItem::IsBookmark() { return ReadCached(m_bookmark, PDViewItemChunk::kBookmark, false); }

// ---- setters ----

void IPDViewItem::SetLocation(int x, int y) {
    // The old position serves twice, for the comparison and as the value undo returns to, so it is
    // read before the store.
    int ox, oy;
    GetLocation(ox, oy);
    if (ox == x && oy == y) return;
    if (!StoreValue(m_location, PDViewItemChunk::kLocation, Couple{x, y})) return;
    PutRecord(
        "PDViewItemLocationRest", this, [ox, oy](IPDViewItem* i) { i->SetLocation(ox, oy); },
        [x, y](IPDViewItem* i) { i->SetLocation(x, y); });
    Notify(kMsgItemChanged);
}

// The order matters: the old value is read before the store replaces it, the record is put only
// for a store that succeeded, and the message goes last, so receivers that ask the item already
// get the new value. Undo and redo call the setter by name and so pass through the same
// comparison.
#define CVN_SIMPLE_SETTER(Setter, Getter, Cache, Sub, Type, Record, Message)                                         \
    void IPDViewItem::Setter(Type value) {                                                                           \
        Type old = Getter();                                                                                         \
        if (old == value) return;                                                                                    \
        if (!StoreValue(Cache, Sub, value)) return;                                                                  \
        PutRecord(                                                                                                   \
            Record, this, [old](IPDViewItem* i) { i->Setter(old); }, [value](IPDViewItem* i) { i->Setter(value); }); \
        Notify(Message);                                                                                             \
    }

// The three item selection flags send kMsgItemSelectionChanged; the other setters made here send
// kMsgItemChanged, and that includes the selection of the filter wire.
CVN_SIMPLE_SETTER(SetZOrder, GetZOrder, m_zOrder, PDViewItemChunk::kZOrder, int, "PDViewItemZOrderRest",
                  kMsgItemChanged)
CVN_SIMPLE_SETTER(SetWidth, GetWidth, m_width, PDViewItemChunk::kWidth, int, "PDViewItemWidthRest", kMsgItemChanged)
CVN_SIMPLE_SETTER(SetSelected, GetSelected, m_selected, PDViewItemChunk::kSelected, bool, "PDViewItemSelectedRest",
                  kMsgItemSelectionChanged)
CVN_SIMPLE_SETTER(SetBlockSelected, GetBlockSelected, m_blockSelected, PDViewItemChunk::kBlockSelected, bool,
                  "PDViewItemBlockSelectedRest", kMsgItemSelectionChanged)
CVN_SIMPLE_SETTER(SetBoxSelected, GetBoxSelected, m_boxSelected, PDViewItemChunk::kBoxSelected, bool,
                  "PDViewItemBoxSelectedRest", kMsgItemSelectionChanged)
CVN_SIMPLE_SETTER(SetOpen, GetOpen, m_open, PDViewItemChunk::kOpen, bool, "PDViewItemOpenRest", kMsgItemChanged)
CVN_SIMPLE_SETTER(SetLocked, GetLocked, m_locked, PDViewItemChunk::kLocked, bool, "PDViewItemLockedRest",
                  kMsgItemChanged)
CVN_SIMPLE_SETTER(SetFilterWireSelected, GetFilterWireSelected, m_filterWireSelected,
                  PDViewItemChunk::kFilterWireSelected, bool, "PDViewItemFilterWireSelectedRest", kMsgItemChanged)
#undef CVN_SIMPLE_SETTER

void IPDViewItem::SetFilterLocation(int a, int b, int c) {
    int oa, ob, oc;
    GetFilterLocation(oa, ob, oc);
    // The three numbers share one chunk, so a change in any of them rewrites all three.
    if (oa == a && ob == b && oc == c) return;
    if (!StoreValue(m_filterLocation, PDViewItemChunk::kFilterLocation, Triple{a, b, c})) return;
    PutRecord(
        "PDViewItemFilterLocationRest", this, [oa, ob, oc](IPDViewItem* i) { i->SetFilterLocation(oa, ob, oc); },
        [a, b, c](IPDViewItem* i) { i->SetFilterLocation(a, b, c); });
    Notify(kMsgItemChanged);
}

void IPDViewItem::SetOutputLocation(int a, int b) {
    int oa, ob;
    GetOutputLocation(oa, ob);
    if (oa == a && ob == b) return;
    if (!StoreValue(m_outputLocation, PDViewItemChunk::kOutputLocation, Couple{a, b})) return;
    PutRecord(
        "PDViewItemOutputLocationRest", this, [oa, ob](IPDViewItem* i) { i->SetOutputLocation(oa, ob); },
        [a, b](IPDViewItem* i) { i->SetOutputLocation(a, b); });
    Notify(kMsgItemChanged);
}

// The socket is captured with the values, so undo returns to the same socket.
void IPDViewItem::SetInputLocation(int s, int a, int b, int c) {
    if (!ValidSocket(s)) return;
    int oa, ob, oc;
    GetInputLocation(s, oa, ob, oc);
    if (oa == a && ob == b && oc == c) return;
    if (!StoreValue(m_inputLocation[s], PDViewItemChunk::kInputLocationBase + DWORD(s), Triple{a, b, c})) return;
    PutRecord(
        "PDViewItemInputLocationRest", this, [s, oa, ob, oc](IPDViewItem* i) { i->SetInputLocation(s, oa, ob, oc); },
        [s, a, b, c](IPDViewItem* i) { i->SetInputLocation(s, a, b, c); });
    Notify(kMsgItemChanged);
}

void IPDViewItem::SetInputWireSelected(int s, bool on) {
    if (!ValidSocket(s)) return;
    bool old = GetInputWireSelected(s);
    if (old == on) return;
    if (!StoreValue(m_inputWireSelected[s], PDViewItemChunk::kInputWireSelectedBase + DWORD(s), on)) return;
    PutRecord(
        "PDViewItemInputWireSelectedRest", this, [s, old](IPDViewItem* i) { i->SetInputWireSelected(s, old); },
        [s, on](IPDViewItem* i) { i->SetInputWireSelected(s, on); });
    Notify(kMsgItemChanged);
}

// Undoable like its neighbours, but it sends no message, so dependents learn nothing of the change
// from here.
void IPDViewItem::SetInGroup(bool on) {
    bool old = GetInGroup();
    if (old == on) return;
    if (!StoreValue(m_inGroup, PDViewItemChunk::kInGroup, on)) return;
    PutRecord(
        "PDViewItemInGroupRest", this, [old](IPDViewItem* i) { i->SetInGroup(old); },
        [on](IPDViewItem* i) { i->SetInGroup(on); });
}

// Puts no undo record and sends no message.
void IPDViewItem::SetBookmark(bool on) {
    if (IsBookmark() == on) return;
    StoreValue(m_bookmark, PDViewItemChunk::kBookmark, on);
}

// The unflipped state is stored as the absence of the chunk: the chunk is removed in either case,
// and added again only when the flip is switched on.
void IPDViewItem::Flip(bool on) {
    if (!CanFlip() || on == IsFlipped()) return;
    ReferenceTarget* self = GetSelfNode();
    if (!self) return;
    {
        HoldSuspendGuard noChunkRecords;
        self->RemoveAppDataChunk(self->ClassID(), self->SuperClassID(), PDViewItemChunk::kFlipped);
    }
    // Noted before StoreValue below, whose SyncCache would otherwise see the removal as a foreign
    // change and drop every cached property.
    NoteCacheSource(self);
    // Both directions simply toggle. This point is reached only when the state really changes, so
    // from unflipped the sequence runs on, off with undo, on with redo.
    PutRecord(
        "PDViewItemFlippedRest", this, [](IPDViewItem* i) { i->Flip(); }, [](IPDViewItem* i) { i->Flip(); });
    // Set by hand, because switching off makes no call to StoreValue that would update the cache.
    m_flipped.loaded = true;
    m_flipped.value = false;
    if (on) StoreValue(m_flipped, PDViewItemChunk::kFlipped, true);
    Notify(kMsgItemChanged);
}

// Answers the state after the toggle. False can therefore mean unflipped, unable to flip, or
// without a self node.
bool IPDViewItem::Flip() {
    if (!CanFlip() || !GetSelfNode()) return false;
    Flip(!IsFlipped());
    return IsFlipped();
}

void IPDViewItem::SetComments(const CStr& text) {
    ReferenceTarget* self = GetSelfNode();
    if (!self) return;
    // This read also syncs the cache, which has to happen before the write and the NoteCacheSource
    // after it.
    bool had = HasComments();
    WriteTextChunk(self, PDViewItemChunk::kComments, text, had);
    NoteCacheSource(self);
    m_comments.loaded = true;
    m_comments.value = text;
    // Only the appearance or disappearance of a comment is announced: from empty to "a" sends the
    // message, from "a" to "b" does not. The comment puts no undo record.
    if (had != HasComments()) Notify(kMsgItemChanged);
}

void IPDViewItem::SetName(const CStr& text) {
    ReferenceTarget* self = GetSelfNode();
    if (!self) return;
    // Syncs before the write, so that NoteCacheSource does not hide a foreign change to the other
    // properties. The name is not compared with the old one: setting the same name again still
    // rewrites the chunk and sends the messages. No undo record is put.
    SyncCache(self);
    WriteTextChunk(self, PDViewItemChunk::kName, text, true);
    NoteCacheSource(self);
    m_name.loaded = true;
    m_name.value = text;
    Notify(kMsgItemChanged);
    // The host's own message for a renamed node, sent besides the item message for listeners that
    // know nothing of the Data View.
    Notify(REFMSG_NODE_NAMECHANGE);
    if (SelfAnswersOutput()) Notify(kMsgOutputChanged);
}

void IPDViewItem::SetBlockName(const CStr& text) {
    ReferenceTarget* self = GetSelfNode();
    if (!self) return;
    SyncCache(self);
    WriteTextChunk(self, PDViewItemChunk::kBlockName, text, true);
    NoteCacheSource(self);
    m_blockName.loaded = true;
    m_blockName.value = text;
    Notify(kMsgItemChanged);
}

// Each setter ignores a flag that is already off, so only real changes make records and messages.
void IPDViewItem::ClearSelection() {
    SetSelected(false);
    SetBlockSelected(false);
    SetBoxSelected(false);
    for (int i = 0; i < NumInputs(); ++i) SetInputWireSelected(i, false);
    SetFilterWireSelected(false);
}

// The dynamic name wins only when it is switched on and GetDynamicName delivers one; otherwise the
// stored name is answered.
CStr IPDViewItem::GetScriptName() {
    CStr dynamic;
    if (IsUsingDynamicName() && GetDynamicName(dynamic)) return dynamic;
    return GetName();
}

void IPDViewItem::SetScriptName(const CStr& name) {
    // Switched off first, or GetScriptName would go on answering the dynamic name instead of the
    // one set here. The switch puts an undo record, while the name itself does not.
    if (IsUsingDynamicName()) UseDynamicName(false, true);
    SetName(name);
}

// ---- operations across the graph ----

void IPDViewItem::GenerateHandle() {
    ReferenceTarget* self = GetSelfNode();
    if (!self) return;
    // Seeded with the calendar time like every identifier of the system, with
    // the item's address and a running counter mixed in: handles drawn in one
    // second would otherwise be equal.
    static std::uint32_t counter = 0;
    // The address is folded, upper half onto lower half, so that on a 64-bit host all of its bits
    // reach the 32-bit seed.
    std::uint64_t address = reinterpret_cast<std::uintptr_t>(self);
    std::uint32_t seed = static_cast<std::uint32_t>(std::time(nullptr)) ^
                         static_cast<std::uint32_t>(address ^ (address >> 32)) ^ (++counter * 0x9e3779b9u);
    RandGenerator generator;
    generator.srand(seed);
    // Ten numbers are drawn and dropped; the eleventh becomes the handle.
    for (int i = 0; i < 10; ++i) generator.rand();
    // Clearing the top bit keeps the handle in 0..0x7fffffff, so it stays non-negative when held
    // in a signed 32-bit integer.
    std::uint32_t handle = static_cast<std::uint32_t>(generator.rand()) & 0x7fffffffu;
    // Replaces an earlier handle without an undo record or a message.
    StoreValue<std::uint32_t>(m_handle, PDViewItemChunk::kHandle, handle);
}

// A null sender marks the item where the change begins; otherwise the sender is the neighbour the
// change came from. The change spreads upstream by direct calls on the filter and input items, and
// to the dependents as a message.
void IPDViewItem::Activate(bool on, ReferenceTarget* sender, bool query) {
    bool old = IsActive();
    if (old == on) return;
    ReferenceTarget* self = GetSelfNode();
    if (!self) return;
    // Keeps a shared source alive. If A feeds B and C and B is deactivated, B stores its own flag
    // and then calls A with itself as sender; A asks its dependents and stays active when one
    // reports so. A deactivation that begins at the item itself skips the question.
    if (sender && !on && query) {
        bool anyActive = false;
        // The address of the local variable travels as the part ID and the answer comes back
        // through it, so it is valid only during this call.
        self->NotifyDependents(FOREVER, reinterpret_cast<PartID>(&anyActive), kMsgQueryAnyActive, NOTIFY_ALL, FALSE);
        if (anyActive) return;
    }
    // The flag is stored before the change spreads, so a cycle of wires ends
    // at an item that already holds the new value.
    if (!StoreValue(m_active, PDViewItemChunk::kActive, on)) return;
    // Replayed with a null sender, so undo spreads along the wires again. Items that already hold
    // the wanted value return at the comparison on top.
    PutRecord(
        "PDViewItemActivateRest", this, [old](IPDViewItem* i) { i->Activate(old, nullptr, true); },
        [on](IPDViewItem* i) { i->Activate(on, nullptr, true); });
    auto itemOf = [](ReferenceTarget* t) {
        return t ? static_cast<IPDViewItem*>(t->GetInterface(PDVIEWITEM_INTERFACE)) : nullptr;
    };
    if (IPDViewItem* filter = itemOf(GetFilterNode())) filter->Activate(on, self, true);
    for (int i = 0; i < NumInputs(); ++i)
        if (IPDViewItem* input = itemOf(GetInputNode(i))) input->Activate(on, self, true);
    self->NotifyDependents(FOREVER, reinterpret_cast<PartID>(self), on ? kMsgActivate : kMsgDeactivate, NOTIFY_ALL,
                           FALSE);
    // An item reached from a neighbour stops here; the messages below come only from the item
    // where the change began.
    if (sender) return;
    Notify(kMsgItemChanged);
    Notify(kMsgItemActivityChanged);
    if (SelfAnswersOutput()) Notify(kMsgOutputChanged);
}

// IPDViewGroup::Move shifts its member items itself and clears their flag, so that the item's own
// move does not shift them twice: a member taken from x 50 to 60 by its group stays at 60 here.
// This holds only if the groups move before the items, and the flag is not set again here.
void IPDViewItem::Move(int dx, int dy) {
    if (!m_moveFlag) return;
    int x, y;
    GetLocation(x, y);
    SetLocation(x + dx, y + dy);
}

// From a locked item the walk goes upstream to the first unlocked one, which is the head only if
// something locked sits on it. With C locked on B, B locked on A and A unlocked, C leads to A, and
// A is answered because its user B is locked. An unlocked item with an unlocked user, or with
// none, gives null.
IPDViewItem* IPDViewItem::GetBlockHead() {
    // Follows the locked chain down to its head. Items already visited end
    // the walk, so a cycle of locked items (a damaged file) has no head.
    std::set<IPDViewItem*> visited;
    IPDViewItem* item = this;
    auto itemOf = [](ReferenceTarget* t) {
        return t ? static_cast<IPDViewItem*>(t->GetInterface(PDVIEWITEM_INTERFACE)) : nullptr;
    };
    while (item && item->GetLocked()) {
        if (!visited.insert(item).second) return nullptr;
        IPDViewItem* next = nullptr;
        int count = item->NumInputs();
        // The lowest wired input that is an item leads on; the filter is followed only when no
        // input does.
        for (int i = 0; i < count && !next; ++i) next = itemOf(item->GetInputNode(i));
        if (!next) next = itemOf(item->GetFilterNode());
        item = next;
    }
    if (!item) return nullptr;
    ReferenceTarget* self = item->GetSelfNode();
    if (!self) return nullptr;
    ICVNDataOperator* owner = nullptr;
    // The owning operator is to write itself into the variable whose address is passed; if nobody
    // does, there is no head.
    self->NotifyDependents(FOREVER, reinterpret_cast<PartID>(&owner), kMsgQueryOwnerOperator);
    if (!owner) return nullptr;
    for (int s = 0; s < owner->NumSubOperators(); ++s) {
        IPDViewItem* user = itemOf(owner->GetSubOperator(s));
        if (!user) continue;
        bool uses = false;
        // Wires hold nodes, so the comparison is with the head's self node and not with its item
        // interface.
        for (int i = 0; i < user->NumInputs() && !uses; ++i) uses = user->GetInputNode(i) == self;
        if (!uses) uses = user->GetFilterNode() == self;
        // The first user in the operator's order decides, and later users are not looked at.
        if (uses) return user->GetLocked() ? item : nullptr;
    }
    return nullptr;
}

void IPDViewItem::UseDynamicName(bool use, bool notify) {
    if (!GetSelfNode()) return;
    if (IsUsingDynamicName() == use) return;
    if (!StoreValue(m_useDynamicName, PDViewItemChunk::kUseDynamicName, use)) return;
    // Past the comparison above the old value is always the opposite of the new one, so !use is
    // enough for undo.
    PutRecord(
        "PDViewItemUseDynamicNameRest", this, [use, notify](IPDViewItem* i) { i->UseDynamicName(!use, notify); },
        [use, notify](IPDViewItem* i) { i->UseDynamicName(use, notify); });
    // The notify argument governs only this message; an output announces its change in either
    // case.
    if (notify) Notify(kMsgItemBoxChanged);
    if (SelfAnswersOutput()) Notify(kMsgOutputChanged);
}

namespace {

// Host words name an item by its own name in the Data View ("Parameter
// 001"), not by its class: that is the name a person finds it by. (A box
// showing a dynamic name shows its value, which names nothing.)
std::string ShownItemName(ReferenceMaker* maker) {
    auto* target = dynamic_cast<ReferenceTarget*>(maker);
    auto* item = target ? static_cast<IPDViewItem*>(target->GetInterface(PDVIEWITEM_INTERFACE)) : nullptr;
    std::string name = item ? std::string(item->GetName().data()) : std::string();
    // A default name ends in the space its number would follow.
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}
// Exists for its initialiser, which installs ShownItemName during static initialisation; the comma
// expression merely gives the constant a value.
const bool g_shownNameInstalled = (SetShownNameFunction(ShownItemName), true);

}  // namespace

namespace {

// Says, when the step it belongs to is accepted into the history, which
// wires the step cut, and whether Undo brings them back (where the program
// offers Undo); undo and redo play nothing of it.
class WireCutWordsRestore : public RestoreObj {
public:
    WireCutWordsRestore(std::string wires, bool one) : m_wires(std::move(wires)), m_one(one) {}
    void Restore(int) override {}
    void Redo() override {}
    void EndHold() override {
        // The count passed on distinguishes only one wire from several, so 2 stands for any larger
        // number.
        GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG,
                              m_one ? "Wire cut, its type no longer fits" : "Wires cut, their types no longer fit",
                              "%s", (m_wires + ". " + UndoWordsForCuts(true, m_one ? 1 : 2)).c_str());
    }
    TSTR Description() override { return TSTR("WireCutWords"); }

private:
    std::string m_wires;
    bool m_one;
};

}  // namespace

// Answers false when at least one wire does not fit. With disconnect the misfits are cut as well;
// without it the wires stay and only the answer tells. The first misfit also takes the lock off
// this item, whatever disconnect says.
bool IPDViewItem::VerifyInputIntegrity(bool disconnect) {
    bool result = true;
    bool unlocked = false;
    auto itemOf = [](ReferenceTarget* t) {
        return t ? static_cast<IPDViewItem*>(t->GetInterface(PDVIEWITEM_INTERFACE)) : nullptr;
    };
    // A wire cut by an edit of the person's (a type changed) is told with the
    // edit: nothing else shows that it is gone. The words may promise Undo,
    // so they are said only once the edit's step is in the history (a step
    // cancelled takes the cut back with it); a collector takes them instead
    // where the operation tells them itself, or where it is a trial.
    std::vector<std::string> cut;
    WireCutCollector* collector = disconnect ? WireCutCollector::Current() : nullptr;
    // Words are gathered only when someone will take them, a collector or an open hold. So a
    // non-empty list without a collector means that a hold is open, which the Put at the end
    // relies on.
    const bool told = disconnect && (collector || theHold.Holding());
    auto named = [](IPDViewItem* item) { return "\"" + (item ? ShownBoxName(item) : std::string("?")) + "\""; };
    for (int i = MaxInputs() - 1; i >= 0; --i) {
        ReferenceTarget* source = GetInputNode(i);
        if (!source) continue;
        IPDViewItem* sourceItem = itemOf(source);
        CVNRawDataType accepted = GetInputType(i);
        // The types must be equal; nothing is converted. An input that accepts Undef fits no
        // source, not even one whose output is Undef.
        bool wrong = !sourceItem || accepted == CVNRawDataType::Undef || accepted != sourceItem->GetOutputType();
        if (!wrong) continue;
        if (!unlocked) {
            SetLocked(false);
            unlocked = true;
        }
        // The loop runs from the last input down, so inserting at the front lists the wires in
        // ascending order. Inputs are counted from 1 in the words: index 0 becomes "input 1". The
        // text is made before the cut.
        if (told) cut.insert(cut.begin(), named(sourceItem) + " into input " + std::to_string(i + 1));
        if (disconnect) SetInputNode(i, nullptr);
        result = false;
    }
    ReferenceTarget* filter = GetFilterNode();
    if (filter) {
        IPDViewItem* filterItem = itemOf(filter);
        // The filter wire accepts Bool only, without asking the item for a type.
        if (!filterItem || filterItem->GetOutputType() != CVNRawDataType::Bool) {
            if (!unlocked) SetLocked(false);
            if (told) cut.push_back(named(filterItem) + " into the filter");
            if (disconnect) SetFilterNode(nullptr);
            result = false;
        }
    }
    if (cut.empty()) return result;
    const std::string target = " of " + named(this);
    if (collector) {
        // A collector gets each wire as a full phrase, such as "A" into input 2 of "C", since it
        // may gather wires of several items.
        for (const std::string& wire : cut) collector->Add(GetSelfNode(), wire + target);
        return result;
    }
    std::string list;
    for (size_t k = 0; k < cut.size(); ++k) list += (k ? ", " : "") + cut[k];
    // All wires of this item share one record and name the target once, as in "A" into input 1,
    // "B" into the filter of "C".
    theHold.Put(new WireCutWordsRestore(list + target, cut.size() == 1));
    return result;
}

// Takes the first that is not empty: the dynamic name in use, the stored name, the default name.
// Unlike ShownItemName it gives what the box displays, a dynamic value included. A null item gives
// an empty text.
std::string ShownBoxName(IPDViewItem* item) {
    if (!item) return std::string();
    CStr dynamic;
    if (item->IsUsingDynamicName() && item->GetDynamicName(dynamic) && dynamic.Length() > 0)
        return std::string(dynamic.data());
    std::string name = item->GetName().data();
    if (name.empty() && item->GetDefaultName()) name = item->GetDefaultName();
    // A default name ends in the space its number would follow.
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

namespace {
// The innermost living collector, or null.
WireCutCollector* g_wireCutCollector = nullptr;
}  // namespace

// Collectors nest: each remembers the one it displaces and puts it back when destroyed. They must
// therefore end in the reverse order of their creation, as local objects do.
WireCutCollector::WireCutCollector() : m_outer(g_wireCutCollector) { g_wireCutCollector = this; }
WireCutCollector::~WireCutCollector() { g_wireCutCollector = m_outer; }
WireCutCollector* WireCutCollector::Current() { return g_wireCutCollector; }

// Goes through the setters, so the usual records and messages arise. A text is copied only when
// the source has one, so a clone keeps its own name where the source's is empty. Selection flags
// and the bookmark are not copied.
void IPDViewItem::CopyPDViewProperties(IPDViewItem* source) {
    if (!source) return;
    if (source->HasComments()) SetComments(source->GetComments());
    if (std::strlen(source->GetName().data()) > 0) SetName(source->GetName());
    if (std::strlen(source->GetBlockName().data()) > 0) SetBlockName(source->GetBlockName());
    UseDynamicName(source->IsUsingDynamicName(), true);
    Activate(source->IsActive(), nullptr, true);
    int a, b, c;
    source->GetLocation(a, b);
    SetLocation(a, b);
    SetZOrder(source->GetZOrder());
    SetWidth(source->GetWidth());
    SetOpen(source->GetOpen());
    SetLocked(source->GetLocked());
    source->GetFilterLocation(a, b, c);
    SetFilterLocation(a, b, c);
    source->GetOutputLocation(a, b);
    SetOutputLocation(a, b);
    // Counted on the source, so positions are stored even for inputs this item does not have at
    // the moment.
    int inputs = std::min(source->NumInputs(), int(kMaxSockets));
    for (int i = 0; i < inputs; ++i) {
        source->GetInputLocation(i, a, b, c);
        SetInputLocation(i, a, b, c);
    }
    // A source that cannot flip counts as unflipped, and the call does nothing when this item
    // cannot flip.
    Flip(source->CanFlip() ? source->IsFlipped() : false);
    SetInGroup(source->GetInGroup());
    // The handle is drawn anew instead of copied, so the copy does not share the source's.
    GenerateHandle();
}

// ---- parameter maps ----

IParamMap2* IPDViewItem::GetPDViewParamMap(int i) const {
    return i >= 0 && i < m_paramMaps.Count() ? m_paramMaps[i] : nullptr;
}

void IPDViewItem::AddPDViewParamMap(IParamMap2* map) {
    // A map is listed once, however often it is added.
    if (m_paramMaps.Find(map) >= 0) return;
    m_paramMaps.Append(1, &map);
    if (map) map->Invalidate();
}

// Takes the map off the list without destroying it, and ignores one that is not listed. The maps
// behind it move down, so indices given to GetPDViewParamMap before may now mean another map.
void IPDViewItem::RemovePDViewParamMap(IParamMap2* map) {
    int at = m_paramMaps.Find(map);
    if (at >= 0) m_paramMaps.Delete(at, 1);
}

// ---- script interface "DataViewItem" ----

FPStatus IPDViewItem::_dispatch_fn(FunctionID fid, TimeValue, FPValue& result, FPParams* p) {
    switch (fid) {
        case 0:
            result.SetBool(HasComments());
            return FPS_OK;
        case 1:
            result.SetString(GetComments().data());
            return FPS_OK;
        case 2:
            // A missing argument fails before anything is changed; arguments beyond the first are
            // ignored.
            if (!p || p->Count() < 1) return FPS_FAIL;
            SetComments(CStr((*p)[0].AsString()));
            result.SetVoid();
            return FPS_OK;
        case 3:
            // Scripts read the dynamic name while it is in use, and setting a name from a script
            // switches it off.
            result.SetString(GetScriptName().data());
            return FPS_OK;
        case 4:
            if (!p || p->Count() < 1) return FPS_FAIL;
            SetScriptName(CStr((*p)[0].AsString()));
            result.SetVoid();
            return FPS_OK;
        default:
            return FPS_NO_SUCH_FUNCTION;
    }
}
