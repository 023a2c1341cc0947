// The graph window's context-menu commands.
//
// The item menus post the chosen entry to the window once the mouse walk
// that opened them is over; the background menu sends its entry while it
// runs. An item command acts on the item that the last right release hit
// (kept by the window, since the pointer may change the mode before the
// entry arrives): the item, the member row of a block (-1 for the whole
// block and for other items) and the click point. A command whose
// item is missing, or of a kind the command does not serve, does nothing.
// The background menu's Paste, Paste Instanced and New use the point where
// that menu was opened, since nothing was hit there.
//
// Commands that rebuild the items copy what they need from the item first:
// after the rebuild neither the item nor the visitor exists any more.
//
// Ids: the item menus' 401 to 536 (412, 504 and 526 run as Comments, 475 and
// 527 as Show Data, which no menu offers), the background menu's 532, 533 and
// 100 to 355 (New); RunMenuCommand answers false for ids it does not serve.
// A single block member is deleted through DeleteSelectedCallback::m_members,
// which cuts the block as a selection split does.
#include "core/ICVNDataOperator.h"
#include "core/IPDViewGroup.h"
#include "core/IPDViewItem.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/DataViewStrings.h"
#include "dataoperator/dataview/RedrawDataMapRestoreObj.h"
#include "dataoperator/dataview/items/DataMapBlockItem.h"
#include "dataoperator/dataview/items/DataMapGroupItem.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"
#include "dataoperator/dataview/items/DeleteSelection.h"
#include "dataoperator/dataview/items/GroupQueryVisitors.h"
#include "dataoperator/dataview/items/ItemMenus.h"
#include "dataoperator/dataview/items/MouseVisitors.h"
#include "dataoperator/dataview/modes/DMMouseMode.h"
#include "host/base/Assert.h"
#include "host/scene/Interface.h"

namespace RADudeda {

void MakeParametersUnique(ReferenceTarget* subOperator);

namespace {

// The background menu's entries (its New entries share the item menus' range).
constexpr UINT kBackgroundPaste = 532;
constexpr UINT kBackgroundPasteInstanced = 533;
// Ids no menu offers today; the window serves them like their siblings.
constexpr UINT kSpareComments[] = {412, 504, 526};
constexpr UINT kSpareShowData[] = {475, 527};

UINT Canonical(UINT id) {
    for (UINT spare : kSpareComments)
        if (id == spare) return kMenuComments;
    for (UINT spare : kSpareShowData)
        if (id == spare) return kMenuShowData;
    return id;
}

struct Clicked {
    DMItem* item = nullptr;
    int sub = -1;
    POINT point{0, 0};
    DMSubop* subop = nullptr;
    DMBlock* block = nullptr;
    DMGroup* group = nullptr;
    DMOperator* box() const { return subop ? static_cast<DMOperator*>(subop) : block; }
};

Clicked FindClicked(DMItem* item, int sub, POINT point) {
    Clicked c;
    if (!item) return c;
    c.item = item;
    c.sub = sub;
    c.point = point;
    if (c.item->IsKindOf(RUNTIME_CLASS(DMSubop))) {
        c.subop = static_cast<DMSubop*>(c.item);
        c.sub = -1;
    } else if (c.item->IsKindOf(RUNTIME_CLASS(DMBlock))) {
        c.block = static_cast<DMBlock*>(c.item);
    } else if (c.item->IsKindOf(RUNTIME_CLASS(DMGroup))) {
        c.group = static_cast<DMGroup*>(c.item);
        c.sub = -1;
    }
    return c;
}

// The view item and sub-operator a member command works on: the box's own,
// or the block member's; none for a whole block.
IPDViewItem* MemberState(const Clicked& c) {
    if (c.subop) return c.subop->GetViewItem(0);
    if (c.block && c.sub >= 0 && c.sub < c.block->NumViewItems()) return c.block->GetViewItem(c.sub);
    return nullptr;
}

ReferenceTarget* MemberSubOperator(const Clicked& c) {
    if (c.subop) return c.subop->GetSubOperator(0);
    if (c.block && c.sub >= 0 && c.sub < c.block->NumViewItems()) return c.block->GetSubOperator(c.sub);
    return nullptr;
}

void RepaintNow(DataMap* map) {
    if (map->m_hWnd) map->SendMessage(WM_PAINT);
}

}  // namespace

BOOL DataMap::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (lParam == 0 && RunMenuCommand(LOWORD(wParam))) return TRUE;
    return CWnd::OnCommand(wParam, lParam);
}

bool DataMap::RunMenuCommand(UINT id) {
    HandlerScope scope(this);
    const bool isNew = id >= kMenuNewFirst && id <= kMenuNewLast;
    if (isNew && m_menuOpen) {
        CreateSubopFromMenu(id, false);
        return true;
    }
    if (id == kBackgroundPaste || id == kBackgroundPasteInstanced) {
        POINT client{0, 0};
        if (m_menuOpen) {
            client = m_menuPoint;
        } else {
            Clicked c = FindClicked(m_rightHit.item, m_rightHit.sub, m_rightHit.point);
            if (!c.item) return true;
            client = c.point;
        }
        POINT o = GetViewOrigin();
        if (m_operator) m_operator->Paste(id == kBackgroundPasteInstanced, client.x + o.x, client.y + o.y);
        return true;
    }

    Clicked c = FindClicked(m_rightHit.item, m_rightHit.sub, m_rightHit.point);
    switch (Canonical(id)) {
        case kMenuCopy:
        case kMenuBlockCopy:
        case kMenuGroupCopy: {
            if (!c.item || !m_operator) return true;
            if (c.subop) {
                IPDViewItem* s = c.subop->GetViewItem(0);
                bool selected = s && (s->GetSelected() || s->GetBoxSelected());
                m_operator->Copy(selected ? nullptr : c.subop->GetSubOperator(0), false);
            } else if (c.block && c.sub == -1) {
                IPDViewItem* head = c.block->GetViewItem(0);
                if (head && head->GetBlockSelected())
                    m_operator->Copy(nullptr, false);
                else
                    m_operator->Copy(c.block->GetSubOperator(0), true);
            } else if (c.block) {
                IPDViewItem* s = MemberState(c);
                if (!s) return true;
                m_operator->Copy(s->GetSelected() ? nullptr : c.block->GetSubOperator(c.sub), false);
            } else if (c.group) {
                IPDViewGroup* g = c.group->GetViewGroup();
                if (!g) return true;
                m_operator->Copy(g->GetSelected() ? nullptr : c.group->GetGroupObject(), false);
            }
            return true;
        }
        case kMenuFlip:
        case kMenuBlockFlip:
        case kMenuGroupFlip: {
            if (!(c.box() || c.group) || !c.item->CanFlip()) return true;
            if (c.item->IsSelected()) {
                Flip();
                return true;
            }
            DataViewUndoStep step(this, true);
            if (c.group)
                c.group->Flip();
            else
                c.box()->Flip(false);
            step.Accept(IDS_DV_FLIP);
            Rebuild();
            RepaintNow(this);
            return true;
        }
        case kMenuTighten: {
            if (!c.group || !c.group->GetViewGroup()) return true;
            DataViewUndoStep step(this, true);
            c.group->Tighten();
            step.Accept(IDS_DV_MENU_TIGHTEN);
            RepaintNow(this);
            return true;
        }
        case kMenuTransparent: {
            IPDViewGroup* g = c.group ? c.group->GetViewGroup() : nullptr;
            if (g) c.group->SetTransparent(!g->IsTransparent());
            return true;
        }
        case kMenuGroupDelete: {
            if (!c.group || !c.group->GetViewGroup()) return true;
            if (c.group->IsSelected()) {
                DeleteSelected();
                return true;
            }
            DataViewUndoStep step(this, true);
            bool suppressed = m_rebuildSuppressed;
            m_rebuildSuppressed = true;
            if (c.group->NumMembers() > 0)
                c.group->Delete(true);
            else
                c.group->DeleteIfEmpty();
            m_rebuildSuppressed = suppressed;
            step.Accept(IDS_DV_DELETE_GROUP);
            Rebuild();
            return true;
        }
        case kMenuDelete:
        case kMenuBlockDelete: {
            if (c.subop && id == kMenuDelete) {
                if (c.subop->IsSelected()) {
                    DeleteSelected();
                    return true;
                }
                DeleteSelectedCallback remove(m_operator);
                remove.m_subops.push_back(c.subop);
                bool suppressed = m_rebuildSuppressed;
                m_rebuildSuppressed = true;
                remove.Update(this);
                m_rebuildSuppressed = suppressed;
                Rebuild();
                RepaintNow(this);
                return true;
            }
            if (!c.block) return true;
            if (c.sub < -1 || c.sub >= c.block->NumViewItems()) {
                HostAssert("DataMap", __LINE__, "member index outside the block");
                return true;
            }
            if ((c.sub == -1 && c.block->IsSelected()) || (c.sub >= 0 && c.block->IsMemberSelected(c.sub))) {
                DeleteSelected();
                return true;
            }
            DeleteSelectedCallback remove(m_operator);
            if (c.sub == -1)
                remove.m_wholeBlocks.push_back(c.block);
            else
                remove.m_members.emplace_back(c.block, c.sub);
            bool suppressed = m_rebuildSuppressed;
            m_rebuildSuppressed = true;
            remove.Update(this);
            m_rebuildSuppressed = suppressed;
            Rebuild();
            return true;
        }
        case kMenuRename:
        case kMenuBlockRename:
        case kMenuGroupRename: {
            DMNameEdit* edit = nullptr;
            if (c.subop) {
                if (IPDViewItem* s = c.subop->GetViewItem(0)) s->UseDynamicName(false, true);
                edit = c.subop->BeginRename(-1);
            } else if (c.block) {
                if (c.sub < -1 || c.sub >= c.block->NumViewItems()) {
                    HostAssert("DataMap", __LINE__, "member index outside the block");
                    return true;
                }
                if (c.sub != -1)
                    if (IPDViewItem* s = c.block->GetViewItem(c.sub)) s->UseDynamicName(false, true);
                edit = c.block->BeginRename(c.sub);
            } else if (c.group) {
                edit = c.group->BeginRename();
            }
            if (edit) {
                edit->SetFocus();
                BeginNameEdit(edit);
            }
            return true;
        }
        case kMenuComments:
        case kMenuClosedComments:
            if (c.subop)
                c.subop->EditComments(POINT{0, 0});
            else if (c.block && c.sub >= 0 && c.sub < c.block->NumViewItems())
                c.block->EditMemberComments(c.sub, POINT{0, 0});
            else if (c.group)
                c.group->EditComments(POINT{0, 0});
            return true;
        case kMenuGroup:
        case kMenuBlockGroup:
            GroupSelected();
            return true;
        case kMenuUngroup: {
            if (!c.group || !c.group->GetViewGroup()) return true;
            if (c.group->IsSelected()) {
                UngroupSelected();
            } else {
                c.group->Ungroup(true);  // the item is gone afterwards
            }
            RepaintNow(this);
            RefreshNavigator();
            return true;
        }
        case kMenuAttach:
        case kMenuBlockAttach: {
            DMOperator* box = c.box();
            if (!box) return true;
            if (box->IsSelected()) {
                AttachSelected();
            } else {
                GroupsOverBoxSearchCallback under(box->GetRect(), false, box);
                ApplyCallback(&under);
                if (DMGroup* target = under.GetOutermostGroup()) box->AttachToGroup(target, true);
            }
            RefreshNavigator();
            return true;
        }
        case kMenuDetach:
        case kMenuBlockDetach: {
            DMOperator* box = c.box();
            if (!box) return true;
            if (box->IsSelected())
                DetachSelected();
            else
                box->Detach(true);
            RefreshNavigator();
            return true;
        }
        case kMenuOpen:
        case kMenuClose: {
            if (!c.group || !c.group->GetViewGroup()) return true;
            const bool open = id == kMenuOpen;
            if (c.group->IsClosed() != open) return true;
            DataViewUndoStep step(this, true);
            if (open)
                c.group->Open(true);
            else
                c.group->Close(true);
            step.Accept(open ? IDS_DV_OPEN_GROUP : IDS_DV_CLOSE_GROUP);
            RepaintNow(this);
            RefreshNavigator();
            return true;
        }
        case kMenuShowData:
        case kMenuClosedShowData: {
            IPDViewItem* s = MemberState(c);
            if (!s) return true;
            HWND parent = GetCOREInterface() ? GetCOREInterface()->GetMAXHWnd() : nullptr;
            POINT cursor{0, 0};
            ::GetCursorPos(&cursor);
            if (HWND window = s->ShowData(parent, cursor.x, cursor.y)) AddShowDataWindow(window);
            return true;
        }
        case kMenuExpose:
        case kMenuClosedExpose: {
            ReferenceTarget* subOperator = MemberSubOperator(c);
            if (subOperator && m_operator) m_operator->OpenExposeDialog(subOperator);
            return true;
        }
        case kMenuMakeUnique: {
            IPDViewItem* s = MemberState(c);
            ReferenceTarget* subOperator = MemberSubOperator(c);
            if (!s || !subOperator) return true;
            if (s->GetSelected()) {
                MakeUnique();
                return true;
            }
            DataViewUndoStep step(this, true);
            MakeParametersUnique(subOperator);
            step.Accept(IDS_DV_MAKE_UNIQUE);
            InvalidateView();
            return true;
        }
        case kMenuDynamicName:
        case kMenuClosedDynamicName: {
            IPDViewItem* s = MemberState(c);
            if (!s) return true;
            s->UseDynamicName(!s->IsUsingDynamicName(), true);
            InvalidateMapRect(c.item->GetRect());
            return true;
        }
        default:
            break;
    }
    if (isNew) {
        // The group menu's New entries: at the point where that menu opened.
        if (c.item) CreateSubopFromMenu(id, false);
        return true;
    }
    return false;
}

}  // namespace RADudeda
