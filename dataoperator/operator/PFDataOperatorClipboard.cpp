// Copy, paste and clone of graph items.
//
// One clipboard, the class-level "DataViewClipboard" block, is shared by all
// Data Operators: it holds a clone of every copied item and group (made at
// copy time, so it survives the scene), the copied items themselves, the
// wires recorded among and into them, and the operator they came from. The
// scene-bound part is emptied before a reset, a new scene or a file open; the
// clones stay pasteable (notifications 5, 7 and 9, registered at the first
// Copy; the host's shutdown notification releases the copies). The lists
// start with 1024 and 2048 entries and grow when a copy is larger. A clone drag goes through a buffer of the operator
// being edited instead, with the same copy set and wires but no clones.
//
// The copy set lists every item after the items that feed it and every group
// after its copied members, so a paste can wire and group each new object to
// the ones made before it.
#include <algorithm>
#include <unordered_set>

#include "core/CVNMessages.h"
#include "core/ICVNDataExposure.h"
#include "core/ICVNDataOutput.h"
#include "core/IPDViewGroup.h"
#include "core/IPDViewItem.h"
#include "core/InstanceSharing.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/DataViewState.h"
#include "dataoperator/module/DataOperatorStrings.h"
#include "dataoperator/operator/PFDataOperator.h"
#include "dataoperator/module/PFDataOperatorDesc.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/base/Assert.h"
#include "host/object/Hold.h"
#include "host/object/RemapDir.h"
#include "host/params/IParamBlock2.h"
#include "host/scene/HostServices.h"

namespace RADudeda {

namespace {

// Parameters of the clipboard block.
constexpr ParamID kClipCopyCount = 0;
constexpr ParamID kClipCopies = 1;
constexpr ParamID kClipEntryCount = 2;
constexpr ParamID kClipEntries = 3;
constexpr ParamID kClipWireCount = 4;
constexpr ParamID kClipWireSources = 5;
constexpr ParamID kClipWireTargets = 6;
constexpr ParamID kClipWireSockets = 7;
constexpr ParamID kClipSourceOperator = 8;
constexpr int kFilterSocket = -1;
constexpr int kFarCorner = 1048576;

bool g_clearRegistered = false;

IPDViewItem* ItemOf(ReferenceTarget* t) {
    return t ? static_cast<IPDViewItem*>(t->GetInterface(PDVIEWITEM_INTERFACE)) : nullptr;
}
IPDViewGroup* GroupOf(ReferenceTarget* t) {
    return t ? static_cast<IPDViewGroup*>(t->GetInterface(PDVIEWGROUP_INTERFACE)) : nullptr;
}

void ClearOnSceneChange(void*, NotifyInfo*) { PFDataOperator::ClearDataViewClipboard(); }

// When the host shuts down the copies are let go while the classes they
// were made from still exist (the sub-operator module's statics may end
// before the descriptor's class block).
void ReleaseClipboardOnShutdown(void*, NotifyInfo*) {
    IParamBlock2* clip = PFDataOperator::Clipboard();
    if (!clip) return;
    HoldSuspendGuard guard;
    PFDataOperator::ClearDataViewClipboard();
    clip->SetCount(kClipCopies, 0);
    clip->SetValue(kClipCopyCount, 0, 0);
}

// Stores a value into a clipboard list, growing the list when the copy is
// larger than its current size.
void EnsureListSize(IParamBlock2* clip, ParamID list, int index) {
    int count = clip->Count(list);
    if (index < count) return;
    clip->SetCount(list, std::max(index + 1, 2 * count));
}
void StoreRef(IParamBlock2* clip, ParamID list, int index, ReferenceTarget* value) {
    EnsureListSize(clip, list, index);
    clip->SetValue(list, 0, value, index);
}
void StoreInt(IParamBlock2* clip, ParamID list, int index, int value) {
    EnsureListSize(clip, list, index);
    clip->SetValue(list, 0, value, index);
}

// The source at socket j of an item (j = NumInputs is the filter socket).
ReferenceTarget* SourceAt(IPDViewItem* item, int j) {
    return j == item->NumInputs() ? item->GetFilterNode() : item->GetInputNode(j);
}
void ConnectAt(IPDViewItem* item, int j, ReferenceTarget* source) {
    if (j == item->NumInputs())
        item->SetFilterNode(source);
    else
        item->SetInputNode(j, source);
}
void SelectWireAt(IPDViewItem* item, int j) {
    if (j == item->NumInputs())
        item->SetFilterWireSelected(true);
    else
        item->SetInputWireSelected(j, true);
}

// The object and, for a group, its members at any depth: what a clone of it
// takes along.
void CollectCloned(ReferenceTarget* object, std::unordered_set<ReferenceTarget*>& inside) {
    if (!object || !inside.insert(object).second) return;
    if (IPDViewGroup* group = GroupOf(object))
        for (int i = 0; i < group->NumItems(); ++i) CollectCloned(group->GetItem(i), inside);
}

// A clone made with a plain remap directory (no instance sharing). Graph
// items that the cloned objects refer to through their blocks (wire sources,
// the Output New a data-channel link points to) are mapped to themselves: a
// clone takes nothing of the graph outside it, whose copies would be orphans
// in no graph. Wires and links are set right afterwards. A group's members
// are cloned with it (removing them from the clone must not touch the
// originals' in-group flags).
ReferenceTarget* PlainClone(ReferenceTarget* object) {
    RemapDir* remap = NewRemapDir();
    std::unordered_set<ReferenceTarget*> inside;
    CollectCloned(object, inside);
    for (ReferenceTarget* cloned : inside) {
        for (int r = 0; r < cloned->NumRefs(); ++r) {
            ReferenceTarget* block = cloned->GetReference(r);
            if (!block || GroupOf(block) || ItemOf(block)) continue;
            for (int j = 0; j < block->NumRefs(); ++j) {
                ReferenceTarget* target = block->GetReference(j);
                if (target && !inside.count(target) && ItemOf(target) && !remap->FindMapping(target))
                    remap->AddEntry(target, target);
            }
        }
    }
    ReferenceTarget* clone = remap->CloneRef(object);
    remap->DeleteThis();
    return clone;
}

// Points every data-channel link of `object` whose Output New is one of
// `from` to the object made from it (`to`, index-aligned), handle included,
// so that a link within a copied or pasted set stays within it.
void RelinkWithin(ReferenceTarget* object, const std::vector<ReferenceTarget*>& from,
                  const std::vector<ReferenceTarget*>& to) {
    auto* exposure = object ? static_cast<ICVNDataExposure*>(object->GetInterface(CVNDATAEXPOSURE_INTERFACE)) : nullptr;
    if (!exposure) return;
    for (int k = 0; k < exposure->NumDataChannelLinks(); ++k) {
        ReferenceTarget* creator = exposure->GetDataChannelLinkCreator(k);
        if (!creator) continue;
        auto at = std::find(from.begin(), from.end(), creator);
        if (at == from.end()) continue;
        ReferenceTarget* made = to[static_cast<size_t>(at - from.begin())];
        if (!made || made == creator) continue;
        exposure->UpdateDataChannelLink(k, made);
        exposure->UpdateDataChannelLink(k, nullptr);  // the handle follows the new creator
    }
}

struct Wire {
    ReferenceTarget* source;
    ReferenceTarget* target;
    int socket;
};

}  // namespace

// Where a copy set goes: the clipboard's lists 3 and 5-7, or the clone buffer.
struct CopySink {
    IParamBlock2* clip = nullptr;                   // set for the clipboard
    PFDataOperator::CloneBuffer* buffer = nullptr;  // set for the clone buffer
    std::unordered_set<ReferenceTarget*> members;   // what the destination holds

    int Count() const {
        return clip ? clip->GetInt(kClipEntryCount) : static_cast<int>(buffer->items.size());
    }
    ReferenceTarget* Entry(int i) const {
        return clip ? clip->GetReferenceTarget(kClipEntries, 0, i) : buffer->items[static_cast<size_t>(i)];
    }
    bool Contains(ReferenceTarget* object) const { return members.count(object) != 0; }
    void Append(ReferenceTarget* object) {
        members.insert(object);
        if (!clip) {
            buffer->items.push_back(object);
            return;
        }
        int n = clip->GetInt(kClipEntryCount);
        StoreRef(clip, kClipEntries, n, object);
        clip->SetValue(kClipEntryCount, 0, n + 1);
    }
    void AppendWire(ReferenceTarget* source, ReferenceTarget* target, int socket) {
        if (!clip) {
            buffer->wireSources.push_back(source);
            buffer->wireTargets.push_back(target);
            buffer->wireSockets.push_back(socket);
            return;
        }
        int n = clip->GetInt(kClipWireCount);
        StoreRef(clip, kClipWireSources, n, source);
        StoreRef(clip, kClipWireTargets, n, target);
        StoreInt(clip, kClipWireSockets, n, socket);
        clip->SetValue(kClipWireCount, 0, n + 1);
    }
};

IParamBlock2* PFDataOperator::Clipboard() { return GetPFDataOperatorDesc()->GetClassParamBlock(kClipboardBlockID); }

void PFDataOperator::ClearDataViewClipboard() {
    IParamBlock2* clip = Clipboard();
    if (!clip) return;
    int entries = std::min(clip->GetInt(kClipEntryCount), clip->Count(kClipEntries));
    for (int i = 0; i < entries; ++i) clip->SetValue(kClipEntries, 0, nullptr, i);
    clip->SetValue(kClipEntryCount, 0, 0);
    int wires = clip->GetInt(kClipWireCount);
    for (int i = 0; i < std::min(wires, clip->Count(kClipWireSources)); ++i) {
        clip->SetValue(kClipWireSources, 0, nullptr, i);
        clip->SetValue(kClipWireTargets, 0, nullptr, i);
        clip->SetValue(kClipWireSockets, 0, 0, i);
    }
    clip->SetValue(kClipWireCount, 0, 0);
    clip->SetValue(kClipSourceOperator, 0, nullptr);
}

bool PFDataOperator::CanPaste() {
    IParamBlock2* clip = Clipboard();
    if (!clip) return false;
    int n = std::min(clip->GetInt(kClipCopyCount), clip->Count(kClipCopies));
    for (int i = 0; i < n; ++i)
        if (clip->GetReferenceTarget(kClipCopies, 0, i)) return true;
    return false;
}

bool PFDataOperator::HasCloneCopy() {
    IParamBlock2* clip = Clipboard();
    if (!clip || clip->GetReferenceTarget(kClipSourceOperator) != this) return false;
    int n = std::min(clip->GetInt(kClipEntryCount), clip->Count(kClipEntries));
    for (int i = 0; i < n; ++i)
        if (clip->GetReferenceTarget(kClipEntries, 0, i)) return true;
    return false;
}

// ---- the copy set ----

void PFDataOperator::CollectSelectedGroups(ReferenceTarget* object, std::vector<ReferenceTarget*>& groups) {
    IPDViewGroup* group = GroupOf(object);
    if (!group) return;
    for (int i = 0; i < group->NumItems(); ++i) {
        ReferenceTarget* member = group->GetItem(i);
        IPDViewGroup* memberGroup = GroupOf(member);
        if (!memberGroup) continue;
        if (memberGroup->GetSelected())
            groups.push_back(member);
        else
            CollectSelectedGroups(member, groups);
    }
}

void PFDataOperator::AddToCopySet(ReferenceTarget* candidate, const std::vector<ReferenceTarget*>& groups,
                                  bool selectionMode, bool withBlock, ReferenceTarget* given, CopySink& sink) {
    IPDViewItem* item = ItemOf(candidate);
    IPDViewGroup* group = item ? nullptr : GroupOf(candidate);
    if (!item && !group) return;
    bool included = false;
    if (item) {
        if (selectionMode) {
            // The block head is a walk over the graph: asked only when the
            // flags do not decide.
            included = item->GetSelected() || item->GetBoxSelected();
            if (!included && (item->GetLocked() || item->GetBlockSelected())) {
                IPDViewItem* head = item->GetBlockHead();
                included = item->GetLocked() ? head && head->GetBlockSelected() : head == item;
            }
        }
        if (!included && withBlock) {
            if (!item->GetLocked()) {
                included = candidate == given;
            } else {
                IPDViewItem* head = item->GetBlockHead();
                included = given ? head == ItemOf(given) : head == nullptr;
            }
        }
    } else if (selectionMode) {
        included = group->GetSelected();
    }
    for (size_t k = 0; k < groups.size() && !included; ++k) {
        IPDViewGroup* collected = GroupOf(groups[k]);
        included = groups[k] == candidate || (collected && collected->Contains(candidate, true));
    }
    if (!included || sink.Contains(candidate)) return;
    if (item) {
        for (int j = 0; j <= item->NumInputs(); ++j)
            AddToCopySet(SourceAt(item, j), groups, selectionMode, withBlock, given, sink);
    } else {
        for (int i = 0; i < group->NumItems(); ++i)
            AddToCopySet(group->GetItem(i), groups, selectionMode, false, nullptr, sink);
    }
    sink.Append(candidate);
}

void PFDataOperator::BuildCopySet(ReferenceTarget* given, bool withBlock, CopySink& sink) {
    std::vector<ReferenceTarget*> groups;
    if (GroupOf(given)) {
        groups.push_back(given);
    } else {
        for (int i = 0; i < NumGroups(); ++i) {
            ReferenceTarget* top = GetGroup(i);
            IPDViewGroup* group = GroupOf(top);
            if (!group) continue;
            if (group->GetSelected())
                groups.push_back(top);
            else
                CollectSelectedGroups(top, groups);
        }
    }
    if (!given || GroupOf(given) || withBlock) {
        bool selectionMode = given == nullptr;
        bool block = given != nullptr && withBlock;
        for (int i = 0; i < NumSubOperators(); ++i)
            AddToCopySet(GetSubOperator(i), groups, selectionMode, block, given, sink);
        for (int i = 0; i < NumGroups(); ++i) AddToCopySet(GetGroup(i), groups, selectionMode, block, given, sink);
    } else {
        sink.Append(given);
    }
    // The wires into the copied items.
    for (int e = 0; e < sink.Count(); ++e) {
        ReferenceTarget* target = sink.Entry(e);
        IPDViewItem* item = ItemOf(target);
        if (!item) continue;
        const int n = item->NumInputs();
        for (int j = 0; j <= n; ++j) {
            ReferenceTarget* source = SourceAt(item, j);
            if (!source || !ItemOf(source)) continue;
            bool record;
            if (item->GetLocked()) {
                record = sink.Contains(source);
            } else {
                record = j == n ? item->GetFilterWireSelected() : item->GetInputWireSelected(j);
                for (size_t k = 0; k < groups.size() && !record; ++k) {
                    IPDViewGroup* g = GroupOf(groups[k]);
                    record = g && g->Contains(target, true) && g->Contains(source, true);
                }
            }
            if (record) sink.AppendWire(source, target, j == n ? kFilterSocket : j);
        }
    }
}

// ---- copy ----

bool PFDataOperator::Copy(ReferenceTarget* given, bool withBlock) {
    if (!g_clearRegistered) {
        RegisterNotification(ClearOnSceneChange, nullptr, NOTIFY_SYSTEM_PRE_RESET);
        RegisterNotification(ClearOnSceneChange, nullptr, NOTIFY_SYSTEM_PRE_NEW);
        RegisterNotification(ClearOnSceneChange, nullptr, NOTIFY_FILE_PRE_OPEN);
        RegisterNotification(ReleaseClipboardOnShutdown, nullptr, NOTIFY_SYSTEM_SHUTDOWN);
        g_clearRegistered = true;
    }
    IParamBlock2* clip = Clipboard();
    if (!clip) return false;
    bool begun = !theHold.Holding();
    if (begun) theHold.Begin();

    int oldCopies = std::min(clip->GetInt(kClipCopyCount), clip->Count(kClipCopies));
    for (int i = 0; i < oldCopies; ++i) clip->SetValue(kClipCopies, 0, nullptr, i);
    clip->SetValue(kClipCopyCount, 0, 0);
    ClearDataViewClipboard();

    CopySink sink;
    sink.clip = clip;
    BuildCopySet(given, withBlock, sink);

    const int entries = clip->GetInt(kClipEntryCount);
    const int wires = clip->GetInt(kClipWireCount);
    std::vector<ReferenceTarget*> entryList(static_cast<size_t>(entries));
    for (int i = 0; i < entries; ++i) entryList[static_cast<size_t>(i)] = clip->GetReferenceTarget(kClipEntries, 0, i);
    auto entryIndex = [&](ReferenceTarget* object, int below) {
        for (int k = 0; k < below; ++k)
            if (entryList[static_cast<size_t>(k)] == object) return k;
        return -1;
    };
    int cursor = 0;
    for (int i = 0; i < entries; ++i) {
        ReferenceTarget* entry = entryList[static_cast<size_t>(i)];
        ReferenceTarget* copy = nullptr;
        if (IPDViewItem* original = ItemOf(entry)) {
            copy = PlainClone(entry);
            IPDViewItem* item = ItemOf(copy);
            if (!item) {
                HostAssert("PFDataOperator", __LINE__);
            } else {
                const int n = item->NumInputs();
                for (int j = 0; j <= n; ++j) ConnectAt(item, j, nullptr);
                int links = 0;
                bool outside = false;
                for (; cursor < wires && clip->GetReferenceTarget(kClipWireTargets, 0, cursor) == entry; ++cursor) {
                    ReferenceTarget* source = clip->GetReferenceTarget(kClipWireSources, 0, cursor);
                    int socket = clip->GetInt(kClipWireSockets, 0, cursor);
                    int j = socket == kFilterSocket ? n : socket;
                    if (j < 0 || j > n) continue;
                    int k = entryIndex(source, i);
                    if (k >= 0) {
                        ConnectAt(item, j, clip->GetReferenceTarget(kClipCopies, 0, k));
                    } else {
                        ConnectAt(item, j, source);
                        outside = true;
                    }
                    ++links;
                }
                // A locked item whose block partner stays behind is unlocked
                // in the copy; the user's own item keeps its lock.
                if (item->GetLocked() && (outside || links != 1)) item->SetLocked(false);
                item->SetInGroup(false);
            }
            (void)original;
        } else if (GroupOf(entry)) {
            copy = PlainClone(entry);
            IPDViewGroup* group = GroupOf(copy);
            IPDViewGroup* source = GroupOf(entry);
            if (!group) {
                HostAssert("PFDataOperator", __LINE__);
            } else {
                while (group->NumItems() > 0) {
                    ReferenceTarget* member = group->GetItem(group->NumItems() - 1);
                    if (!group->RemoveItem(member)) break;
                }
                for (int m = 0; m < source->NumItems(); ++m) {
                    int k = entryIndex(source->GetItem(m), i);
                    if (k < 0) continue;
                    ReferenceTarget* memberCopy = clip->GetReferenceTarget(kClipCopies, 0, k);
                    if (!memberCopy) continue;
                    group->AddItem(memberCopy);
                    if (IPDViewItem* mi = ItemOf(memberCopy))
                        mi->SetInGroup(true);
                    else if (IPDViewGroup* mg = GroupOf(memberCopy))
                        mg->SetInGroup(true);
                }
                group->SetSelected(false, false);
                group->SetInGroup(false);
            }
        }
        StoreRef(clip, kClipCopies, i, copy);
        clip->SetValue(kClipCopyCount, 0, i + 1);
    }
    std::vector<ReferenceTarget*> copies(static_cast<size_t>(entries));
    for (int i = 0; i < entries; ++i) copies[static_cast<size_t>(i)] = clip->GetReferenceTarget(kClipCopies, 0, i);
    for (ReferenceTarget* copy : copies) RelinkWithin(copy, entryList, copies);
    clip->SetValue(kClipSourceOperator, 0, static_cast<ReferenceTarget*>(this));
    if (begun) theHold.Accept(GetStringOrEmpty(IDS_COPY));
    return true;
}

// ---- paste ----

namespace {

// What a paste or a clone drop works from: the entries to clone, the items
// they stand for (whose own wires count when instanced) and the wires.
struct PasteSource {
    std::vector<ReferenceTarget*> entries;
    std::vector<Wire> wires;
    bool instanced = false;
    // Whether a restored wire keeps its source when that source is not pasted.
    bool keepOutsideSources = false;
    // Clipboard copies carry their wires on themselves.
    bool wiresOnEntries = false;
};

bool HasWire(const std::vector<Wire>& wires, ReferenceTarget* source, ReferenceTarget* target, int socket) {
    for (const Wire& w : wires)
        if (w.source == source && w.target == target && w.socket == socket) return true;
    return false;
}

}  // namespace

// The shared body of Paste and DoPasteClone: clones every entry, wires and
// groups the new objects, selects them and adds them to the graph.
static void PasteEntries(PFDataOperator& op, const PasteSource& src, int dx, int dy) {
    const int count = static_cast<int>(src.entries.size());
    std::vector<ReferenceTarget*> made(static_cast<size_t>(count), nullptr);
    // Instances share their parameters, links included, with their entries.
    std::vector<bool> shared(static_cast<size_t>(count), false);
    auto madeFrom = [&](ReferenceTarget* object, int below) -> ReferenceTarget* {
        for (int k = 0; k < below; ++k)
            if (src.entries[static_cast<size_t>(k)] == object) return made[static_cast<size_t>(k)];
        return nullptr;
    };
    for (int i = 0; i < count; ++i) {
        ReferenceTarget* entry = src.entries[static_cast<size_t>(i)];
        if (!entry) {
            HostAssert("PFDataOperator", __LINE__);
            continue;
        }
        ReferenceTarget* object = PlainClone(entry);
        made[static_cast<size_t>(i)] = object;
        if (!object) continue;
        if (IPDViewItem* item = ItemOf(object)) {
            // Instances share the main parameter block; outputs never do.
            if (src.instanced && SharesMainBlockWithInstances(object) && entry->NumRefs() > 0) {
                object->ReplaceReference(0, entry->GetReference(0));
                shared[static_cast<size_t>(i)] = true;
            }
            IPDViewItem* from = ItemOf(entry);
            const int n = item->NumInputs();
            int links = 0;
            ReferenceTarget* lastLink = nullptr;
            for (int j = 0; j <= n; ++j) {
                ConnectAt(item, j, nullptr);
                if (!from || j > from->NumInputs()) continue;
                int fromSocket = j == n ? from->NumInputs() : j;
                ReferenceTarget* source = SourceAt(from, fromSocket);
                if (!source) continue;
                if (!src.wiresOnEntries && !HasWire(src.wires, source, entry, j == n ? kFilterSocket : j)) continue;
                bool connected = false;
                if (src.keepOutsideSources) {
                    ConnectAt(item, j, source);
                    connected = true;
                }
                if (ReferenceTarget* inner = madeFrom(source, i)) {
                    ConnectAt(item, j, inner);
                    connected = true;
                    ++links;
                    lastLink = inner;
                }
                if (connected && !item->GetLocked()) SelectWireAt(item, j);
            }
            IPDViewItem* last = ItemOf(lastLink);
            if (links == 1 && last && !last->GetLocked() && item->GetLocked()) last->SetBlockSelected(true);
            item->SetBoxSelected(true);
            int x, y;
            item->GetLocation(x, y);
            item->SetLocation(x + dx, y + dy);
            op.AddSubOperator(object);
        } else if (IPDViewGroup* group = GroupOf(object)) {
            while (group->NumItems() > 0)
                if (!group->RemoveItem(group->GetItem(group->NumItems() - 1))) break;
            if (IPDViewGroup* from = GroupOf(entry)) {
                for (int m = 0; m < from->NumItems(); ++m) {
                    ReferenceTarget* member = madeFrom(from->GetItem(m), i);
                    if (!member) continue;
                    group->AddItem(member);
                    // A pasted group nested in this one leaves the top-level
                    // list; it is not deleted, so no deletion is announced
                    // (its new parent would drop it again).
                    if (GroupOf(member)) op.TakeOutOfTopLevel(member);
                }
            }
            group->SetSelected(true, false);
            int x, y;
            group->GetLocation(x, y);
            group->SetLocation(x + dx, y + dy);
            op.AddGroup(object);
        } else {
            HostAssert("PFDataOperator", __LINE__);
        }
    }
    for (int i = 0; i < count; ++i)
        if (!shared[static_cast<size_t>(i)]) RelinkWithin(made[static_cast<size_t>(i)], src.entries, made);
    // A pasted box stands selected the way a click leaves it, whatever the
    // flags of what it was made from: drawn selected, on the selected list
    // and shown in the rollout pane alike (box selection alone is drawn but
    // shows no rollout, and a click would take it away). The members of a
    // pasted block keep the block's selection.
    for (ReferenceTarget* object : made) {
        IPDViewItem* item = ItemOf(object);
        if (!item || item->GetLocked() || item->GetSelected()) continue;
        bool headsBlock = false;
        for (ReferenceTarget* other : made) {
            IPDViewItem* member = ItemOf(other);
            headsBlock =
                headsBlock || (member && member != item && member->GetLocked() && member->GetBlockHead() == item);
        }
        if (!headsBlock) item->SetSelected(true);
    }
}

namespace {

void LocationOf(ReferenceTarget* object, int& x, int& y) {
    x = y = 0;
    if (IPDViewItem* item = ItemOf(object))
        item->GetLocation(x, y);
    else if (IPDViewGroup* group = GroupOf(object))
        group->GetLocation(x, y);
}

// Switches Auto_Update off for the time of a paste and back on once at the end.
class AutoUpdatePause {
public:
    explicit AutoUpdatePause(IParamBlock2* control) : m_control(control) {
        m_wasOn = m_control && m_control->GetInt(kCtl_AutoUpdate) != 0;
        if (m_wasOn) m_control->SetValue(kCtl_AutoUpdate, 0, 0);
    }
    void End() {
        if (m_wasOn) m_control->SetValue(kCtl_AutoUpdate, 0, 1);
        m_wasOn = false;
    }

private:
    IParamBlock2* m_control;
    bool m_wasOn = false;
};

}  // namespace

bool PFDataOperator::Paste(bool instanced, int x, int y) {
    IParamBlock2* clip = Clipboard();
    if (!clip || !m_control) return false;
    PasteSource src;
    src.instanced = instanced;
    const ParamID list = instanced ? kClipEntries : kClipCopies;
    const int count = std::min(clip->GetInt(instanced ? kClipEntryCount : kClipCopyCount), clip->Count(list));
    if (count <= 0) return true;
    for (int i = 0; i < count; ++i) src.entries.push_back(clip->GetReferenceTarget(list, 0, i));
    src.keepOutsideSources = clip->GetReferenceTarget(kClipSourceOperator) == this;
    src.wiresOnEntries = !instanced;
    if (instanced) {
        int wires = std::min(clip->GetInt(kClipWireCount), clip->Count(kClipWireSockets));
        for (int i = 0; i < wires; ++i) {
            Wire w{clip->GetReferenceTarget(kClipWireSources, 0, i), clip->GetReferenceTarget(kClipWireTargets, 0, i),
                   clip->GetInt(kClipWireSockets, 0, i)};
            if (w.source && w.target) src.wires.push_back(w);
        }
    }
    int minX = kFarCorner, minY = kFarCorner;
    for (ReferenceTarget* entry : src.entries) {
        int ex, ey;
        LocationOf(entry, ex, ey);
        minX = std::min(minX, ex);
        minY = std::min(minY, ey);
    }
    theHold.Begin();
    AutoUpdatePause pause(m_control);
    HoldRedrawOnUndo();
    ClearAllSelection();
    PasteEntries(*this, src, x - minX, y - minY);
    HoldRedrawOnRedo();
    pause.End();
    theHold.Accept(GetStringOrEmpty(instanced ? IDS_PASTE_INSTANCED : IDS_PASTE));
    ShowPastedItems();
    return true;
}

// Without the editor window the free place comes from the stored locations.
bool PFDataOperator::PasteAtFreeLocation(bool instanced) {
    int x, y;
    if (!GetNewItemLocation(x, y)) return false;
    return Paste(instanced, x, y);
}

// ---- clone ----

bool PFDataOperator::DoMakeCloneCopy(ReferenceTarget* given, bool withBlock) {
    m_cloneBuffer = CloneBuffer();
    CopySink sink;
    sink.buffer = &m_cloneBuffer;
    BuildCopySet(given, withBlock, sink);
    return true;
}

bool PFDataOperator::DoPasteClone(bool instanced, int dx, int dy) {
    if (!m_control) return false;
    PasteSource src;
    src.instanced = instanced;
    src.keepOutsideSources = true;
    for (ReferenceTarget* item : m_cloneBuffer.items)
        // An item deleted since the drag started is not cloned.
        src.entries.push_back(InGraph(item) ? item : nullptr);
    src.entries.erase(std::remove(src.entries.begin(), src.entries.end(), nullptr), src.entries.end());
    for (size_t i = 0; i < m_cloneBuffer.wireSources.size(); ++i)
        src.wires.push_back({m_cloneBuffer.wireSources[i], m_cloneBuffer.wireTargets[i], m_cloneBuffer.wireSockets[i]});
    theHold.Begin();
    AutoUpdatePause pause(m_control);
    HoldRedrawOnUndo();
    ClearAllSelection();
    PasteEntries(*this, src, dx, dy);
    HoldRedrawOnRedo();
    pause.End();
    theHold.Accept(GetStringOrEmpty(IDS_CLONE));
    ShowPastedItems();
    return true;
}

// An open editor builds its items again and fits its scroll ranges and
// navigator to them.
void PFDataOperator::ShowPastedItems() {
    if (DataMap* map = FindDataMap(this); map && map->m_hWnd) {
        map->SendMessage(kDataMapRebuild);
        map->SendMessage(kDataMapUpdateScrollRanges);
    }
}

}  // namespace RADudeda
