// The context menus of boxes, blocks and group frames.
#include "dataoperator/dataview/items/ItemMenus.h"

#include <algorithm>

#include "core/ICVNDataExposure.h"
#include "core/ICVNDataOperator.h"
#include "core/IPDViewGroup.h"
#include "core/IPDViewItem.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/DataViewStrings.h"
#include "dataoperator/dataview/items/DataMapBlockItem.h"
#include "dataoperator/dataview/items/DataMapGroupItem.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"
#include "dataoperator/dataview/items/GroupQueryVisitors.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/object/ReferenceTarget.h"

namespace RADudeda {

IMPLEMENT_DYNAMIC(DMItemMenu, CMenu)
IMPLEMENT_DYNAMIC(DMSubopMenu, DMItemMenu)
IMPLEMENT_DYNAMIC(DMBlockMenu, DMItemMenu)
IMPLEMENT_DYNAMIC(DMGroupMenu, DMItemMenu)

namespace {

// The rules that grey and tick the entries of a sub-operator's state r (a
// box or a block member).
struct SubopRules {
    IPDViewItem* r;

    bool FlipGrayed() const { return !r->CanFlip(); }
    bool MakeUniqueGrayed() const { return !r->IsInstanced(); }
    bool RenameGrayed() const { return !r->GetOpen(); }
    // Only outputs of a fixed type up to Object can be shown; the adaptive
    // types and the outputs without an output socket cannot.
    bool ShowDataGrayed() const { return !r->HasOutput() || int(r->GetOutputType()) > int(CVNRawDataType::Object); }
    bool ExposeGrayed() const {
        ReferenceTarget* self = r->GetSelfNode();
        auto* s = self ? static_cast<ICVNDataExposure*>(self->GetInterface(CVNDATAEXPOSURE_INTERFACE)) : nullptr;
        return !s || s->NumExposedParams() == 0;
    }
    // Ticked while a sub-operator that has a dynamic name shows it; greyed
    // for one that has none.
    bool HasDynamicName() const {
        CStr name;
        return r->GetDynamicName(name);
    }
};

// The Group entry: the clicked item is selected and the selection holds at
// least two boxes in no group, all in the same groups.
bool GroupGrayed(DMItem* item, DataMap* map) {
    if (!item->IsSelected() || !map || map->NumItemGraphs() == 0) return true;
    GroupCandidatesSearchCallback candidates(false);
    map->ApplyCallback(&candidates);
    return candidates.m_candidates.empty() || !candidates.HaveCommonGroups();
}

}  // namespace

// ---- the base ----

DMItemMenu::DMItemMenu(DMItem* item, DataMap* map, POINT screenPoint)
    : m_item(item), m_map(map), m_point(screenPoint) {
    CreatePopupMenu();
}

DMItemMenu::~DMItemMenu() = default;

void DMItemMenu::AppendText(CMenu& menu, UINT id, const char* text, bool grayed) {
    menu.AppendMenu(MF_STRING | (grayed ? MF_GRAYED : 0), id, text ? text : "");
}

void DMItemMenu::AppendEntry(CMenu& menu, UINT id, int stringId, bool grayed, bool checked) {
    menu.AppendMenu(MF_STRING | (grayed ? MF_GRAYED : 0) | (checked ? MF_CHECKED : 0), id, GetStringOrEmpty(stringId));
}

void DMItemMenu::AppendSeparator(CMenu& menu) { menu.AppendMenu(MF_SEPARATOR); }

bool DMItemMenu::AppendSubmenu(CMenu& submenu, int stringId, bool grayed) {
    if (!submenu.m_hMenu && !submenu.CreatePopupMenu()) return false;
    if (!AppendMenu(MF_POPUP | (grayed ? MF_GRAYED : 0), reinterpret_cast<UINT_PTR>(submenu.m_hMenu),
                    GetStringOrEmpty(stringId)))
        return false;
    // The menu owns the submenu from here on and destroys it with itself.
    submenu.Detach();
    return true;
}

UINT DMItemMenu::Track() {
    if (!m_hMenu || !m_map || !m_map->m_hWnd) return 0;
    UINT chosen = UINT(TrackPopupMenu(TPM_RIGHTBUTTON | TPM_RETURNCMD, m_point.x, m_point.y, m_map));
    if (chosen && m_map->m_hWnd) m_map->PostMessage(WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    return chosen;
}

void DMItemMenu::AppendMemberEdits(IPDViewItem* r) {
    SubopRules rules{r};
    AppendEntry(*this, kMenuFlip, IDS_DV_MENU_FLIP, rules.FlipGrayed());
    AppendEntry(*this, kMenuMakeUnique, IDS_DV_MENU_MAKE_UNIQUE, rules.MakeUniqueGrayed());
    AppendEntry(*this, kMenuCopy, IDS_DV_MENU_COPY);
    AppendSeparator(*this);
    AppendEntry(*this, kMenuDelete, IDS_DV_MENU_DELETE);
    AppendEntry(*this, kMenuRename, IDS_DV_MENU_RENAME, rules.RenameGrayed());
}

void DMItemMenu::AppendMemberData(IPDViewItem* r, bool inClosedGroup) {
    SubopRules rules{r};
    const bool dynamicName = rules.HasDynamicName();
    const bool dynamicChecked = dynamicName && r->IsUsingDynamicName();
    AppendEntry(*this, inClosedGroup ? kMenuClosedShowData : kMenuShowData, IDS_DV_MENU_SHOW_DATA,
                rules.ShowDataGrayed());
    AppendEntry(*this, inClosedGroup ? kMenuClosedExpose : kMenuExpose, IDS_DV_MENU_EXPOSE, rules.ExposeGrayed());
    AppendEntry(*this, inClosedGroup ? kMenuClosedComments : kMenuComments, IDS_DV_MENU_COMMENTS);
    AppendEntry(*this, inClosedGroup ? kMenuClosedDynamicName : kMenuDynamicName, IDS_DV_MENU_DYNAMIC_NAME,
                !dynamicName, dynamicChecked);
}

POINT MenuScreenPoint(DataMap* map, POINT clientPoint) {
    if (map && map->m_hWnd) map->ClientToScreen(&clientPoint);
    return clientPoint;
}

// ---- a sub-operator box ----

DMSubopMenu::DMSubopMenu(DMSubop* item, DataMap* map, POINT screenPoint)
    : DMItemMenu(item, map, screenPoint), m_subop(item) {}

bool DMSubopMenu::Build(int) {
    if (!m_subop || !m_hMenu) return false;
    IPDViewItem* r = m_subop->GetViewItem(0);
    if (!r) return false;
    if (m_subop->IsInClosedGroup()) {
        AppendEntry(*this, kMenuCopy, IDS_DV_MENU_COPY);
        AppendSeparator(*this);
        AppendMemberData(r, true);
        return true;
    }
    AppendMemberEdits(r);
    CMenu group;
    if (!group.CreatePopupMenu()) return false;
    bool inGroup = m_subop->NumGroups() != 0;
    AppendEntry(group, kMenuGroup, IDS_DV_MENU_GROUP, GroupGrayed(m_subop, m_map));
    AppendEntry(group, kMenuAttach, IDS_DV_MENU_ATTACH, inGroup);
    AppendEntry(group, kMenuDetach, IDS_DV_MENU_DETACH, !inGroup);
    if (!AppendSubmenu(group, IDS_DV_MENU_GROUP, false)) return false;
    AppendSeparator(*this);
    AppendMemberData(r, false);
    return true;
}

// ---- a block ----

DMBlockMenu::DMBlockMenu(DMBlock* item, DataMap* map, POINT screenPoint)
    : DMItemMenu(item, map, screenPoint), m_block(item) {}

bool DMBlockMenu::Build(int member) {
    if (!m_block || !m_hMenu || m_block->NumViewItems() == 0) return false;
    bool closed = m_block->IsInClosedGroup();
    if (member < 0) {
        if (closed) return false;
        IPDViewItem* head = m_block->GetViewItem(0);
        AppendEntry(*this, kMenuBlockFlip, IDS_DV_MENU_FLIP, !m_block->CanFlip());
        AppendEntry(*this, kMenuBlockCopy, IDS_DV_MENU_COPY);
        AppendSeparator(*this);
        AppendEntry(*this, kMenuBlockDelete, IDS_DV_MENU_DELETE);
        AppendEntry(*this, kMenuBlockRename, IDS_DV_MENU_RENAME, !(head && head->GetOpen()));
        CMenu group;
        if (!group.CreatePopupMenu()) return false;
        bool inGroup = m_block->NumGroups() != 0;
        AppendEntry(group, kMenuBlockGroup, IDS_DV_MENU_GROUP, GroupGrayed(m_block, m_map));
        AppendEntry(group, kMenuBlockAttach, IDS_DV_MENU_ATTACH, inGroup);
        AppendEntry(group, kMenuBlockDetach, IDS_DV_MENU_DETACH, !inGroup);
        return AppendSubmenu(group, IDS_DV_MENU_GROUP, false);
    }
    // A member row the block does not have is no row at all.
    if (member >= m_block->NumViewItems()) return false;
    IPDViewItem* r = m_block->GetViewItem(member);
    if (!r) return false;
    if (closed) {
        AppendMemberData(r, true);
        return true;
    }
    AppendMemberEdits(r);
    AppendSeparator(*this);
    AppendMemberData(r, false);
    return true;
}

// ---- a group ----

DMGroupMenu::DMGroupMenu(DMGroup* item, DataMap* map, POINT screenPoint)
    : DMItemMenu(item, map, screenPoint), m_group(item) {}

bool DMGroupMenu::Build(int) {
    // Without a group there is nothing to offer: no empty menu is shown.
    IPDViewGroup* g = m_group ? m_group->GetViewGroup() : nullptr;
    if (!g || !m_hMenu) return false;
    bool closed = g->IsClosed();
    AppendEntry(*this, kMenuGroupFlip, IDS_DV_MENU_FLIP);
    AppendEntry(*this, kMenuTighten, IDS_DV_MENU_TIGHTEN, false, g->GetTighten());
    AppendEntry(*this, kMenuTransparent, IDS_DV_MENU_TRANSPARENT, false, g->IsTransparent());
    AppendEntry(*this, kMenuOpen, IDS_DV_MENU_OPEN, !closed);
    AppendEntry(*this, kMenuClose, IDS_DV_MENU_CLOSE, closed);
    AppendSeparator(*this);
    AppendEntry(*this, kMenuGroupCopy, IDS_DV_MENU_COPY);
    // New: the operator's sub-operator classes, at most as many as the New
    // ids reach. In a closed group the entries are greyed with their submenu,
    // so that none of them can be chosen by any path.
    CMenu add;
    if (!add.CreatePopupMenu()) return false;
    ICVNDataOperator* op = m_map ? m_map->GetDataOperator() : nullptr;
    int classes = op ? std::min(op->NumSubOperatorClasses(), kMaxNewMenuClasses) : 0;
    for (int i = 0; i < classes; ++i) AppendText(add, kMenuNewFirst + UINT(i), op->SubOperatorName(i), closed);
    if (!AppendSubmenu(add, IDS_DV_MENU_NEW, closed)) return false;
    AppendSeparator(*this);
    AppendEntry(*this, kMenuGroupDelete, IDS_DV_MENU_DELETE);
    AppendEntry(*this, kMenuGroupRename, IDS_DV_MENU_RENAME);
    std::vector<DMItem*> members;
    bool hasMembers = m_group->CollectMembers(members) && !members.empty();
    AppendEntry(*this, kMenuUngroup, IDS_DV_MENU_UNGROUP, !hasMembers);
    return true;
}

}  // namespace RADudeda
