// The core's part of a Data View group: its name and comment as AppData
// chunks on the group object (cached after the first read), and moving a
// group with its members during a move pass over the selection.
#include "core/IPDViewGroup.h"

#include <cstdlib>
#include <cstring>

#include "core/CVNMessages.h"
#include "core/IPDViewItem.h"
#include "host/object/Hold.h"
#include "host/object/ReferenceTarget.h"

const float IPDViewGroup::kTransparency = 0.5f;

namespace {

CStr ReadGroupText(ReferenceTarget* self, DWORD sub) {
    AppDataChunk* chunk = self->GetAppDataChunk(self->ClassID(), self->SuperClassID(), sub);
    if (!chunk || !chunk->data || chunk->length == 0) return CStr();
    const char* text = static_cast<const char*>(chunk->data);
    return CStr(std::string_view(text, strnlen(text, chunk->length)));
}

void WriteGroupText(ReferenceTarget* self, DWORD sub, const CStr& text) {
    // Names and comments are not undoable: the host must not record the chunk.
    HoldSuspendGuard noChunkRecords;
    self->RemoveAppDataChunk(self->ClassID(), self->SuperClassID(), sub);
    std::size_t length = std::strlen(text.data());
    if (length == 0) return;
    auto* data = static_cast<char*>(std::malloc(length + 1));
    if (!data) return;
    std::memcpy(data, text.data(), length + 1);
    self->AddAppDataChunk(self->ClassID(), self->SuperClassID(), sub, DWORD(length + 1), data);
}

std::uint64_t AppDataRevision(ReferenceTarget* self) {
    AnimAppData* data = self->GetAppData();
    return data ? data->Revision() : 0;
}

void NotifyGroupChanged(ReferenceTarget* self) {
    self->NotifyDependents(FOREVER, reinterpret_cast<PartID>(self), kMsgItemChanged, NOTIFY_ALL, TRUE);
}

IPDViewItem* ItemOf(ReferenceTarget* t) {
    return t ? static_cast<IPDViewItem*>(t->GetInterface(PDVIEWITEM_INTERFACE)) : nullptr;
}
IPDViewGroup* GroupOf(ReferenceTarget* t) {
    return t ? static_cast<IPDViewGroup*>(t->GetInterface(PDVIEWGROUP_INTERFACE)) : nullptr;
}

// Nesting depth of group moves: groups that contain each other (only a
// damaged file makes them) end the walk here instead of recursing for ever.
int g_moveDepth = 0;
constexpr int kMaxGroupDepth = 256;
struct MoveDepthGuard {
    MoveDepthGuard() { ++g_moveDepth; }
    ~MoveDepthGuard() { --g_moveDepth; }
    bool TooDeep() const { return g_moveDepth > kMaxGroupDepth; }
};

}  // namespace

bool IPDViewGroup::HasComments() { return std::strlen(GetComments().data()) > 0; }

// The cached texts belong to one revision of the group's AppData: AppData
// attached or merged after a read (a loader) is read again.
void IPDViewGroup::SyncCache(ReferenceTarget* self) {
    const std::uint64_t revision = AppDataRevision(self);
    if (revision != m_cacheRevision) {
        ResetPDViewCache();
        m_cacheRevision = revision;
    }
}

CStr IPDViewGroup::GetComments() {
    ReferenceTarget* self = GetSelfNode();
    if (!self) return CStr();
    SyncCache(self);
    if (!m_commentsLoaded) {
        m_comments = ReadGroupText(self, PDViewGroupChunk::kComments);
        m_commentsLoaded = true;
    }
    return m_comments;
}

void IPDViewGroup::SetComments(const CStr& text) {
    ReferenceTarget* self = GetSelfNode();
    if (!self) return;
    bool had = HasComments();
    WriteGroupText(self, PDViewGroupChunk::kComments, text);
    SyncCache(self);
    m_comments = text;
    m_commentsLoaded = true;
    if (had != HasComments()) NotifyGroupChanged(self);
}

CStr IPDViewGroup::GetName() {
    ReferenceTarget* self = GetSelfNode();
    if (!self) return CStr();
    SyncCache(self);
    if (!m_nameLoaded) {
        m_name = ReadGroupText(self, PDViewGroupChunk::kName);
        m_nameLoaded = true;
    }
    return m_name;
}

void IPDViewGroup::SetName(const CStr& text) {
    ReferenceTarget* self = GetSelfNode();
    if (!self) return;
    SyncCache(self);
    WriteGroupText(self, PDViewGroupChunk::kName, text);
    SyncCache(self);
    m_name = text;
    m_nameLoaded = true;
    NotifyGroupChanged(self);
}

void IPDViewGroup::Move(int dx, int dy) {
    MoveDepthGuard guard;
    if (guard.TooDeep()) return;
    if (dx != 0 || dy != 0) {
        int x, y;
        GetLocation(x, y);
        SetLocation(x + dx, y + dy);
    }
    for (int i = 0; i < NumItems(); ++i) {
        ReferenceTarget* member = GetItem(i);
        if (!member) continue;
        if (IPDViewItem* item = ItemOf(member)) {
            if (dx != 0 || dy != 0) {
                int x, y;
                item->GetLocation(x, y);
                item->SetLocation(x + dx, y + dy);
            }
            item->m_moveFlag = false;
        } else if (IPDViewGroup* group = GroupOf(member)) {
            if (group != this) group->Move(dx, dy);
        }
    }
}

void IPDViewGroup::MoveSelected(int dx, int dy) {
    MoveDepthGuard guard;
    if (guard.TooDeep()) return;
    if (GetSelected()) {
        Move(dx, dy);
        return;
    }
    bool closed = IsClosed();
    for (int i = 0; i < NumItems(); ++i) {
        ReferenceTarget* member = GetItem(i);
        if (!member) continue;
        IPDViewGroup* group = GroupOf(member);
        if (group == this) continue;
        if (closed) {
            if (IPDViewItem* item = ItemOf(member))
                item->m_moveFlag = false;
            else if (group)
                group->Move(0, 0);
        } else if (group) {
            group->MoveSelected(dx, dy);
        }
    }
}
