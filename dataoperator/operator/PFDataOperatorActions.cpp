// The Data View's keyboard actions on the operator: the operator activates
// the module's action table with itself as the callback while its Data View
// is the active window, and carries out the fourteen actions when the host
// calls it. Moving ("nudging") shifts the selection by 1 or 10 map units;
// right and down are the Data View's positive x and y; after a nudge the open
// graph window rebuilds and gets message 0x468 (scroll ranges).
//
// The table is activated once per operator and deactivated when the operator
// goes. Cut is one "Cut" step: the copy, then the open graph window deletes
// the selection through its DeleteSelectedCallback (without a window, only the
// copy). Rename answers "not handled" when nothing can be renamed, so the key
// reaches the host's other handlers.
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/DataViewState.h"
#include "dataoperator/module/DataOperatorStrings.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "dataoperator/operator/CVNActionTable.h"
#include "dataoperator/operator/PFDataOperator.h"
#include "host/object/Hold.h"
#include "host/scene/Interface.h"

namespace RADudeda {

void PFDataOperator::ActivateActionTable() {
    if (m_actionTableActive) return;
    m_actionTableActive =
        GetCOREInterface()->GetActionManager()->ActivateActionTable(this, kDataViewActionTableId) != FALSE;
}

void PFDataOperator::DeactivateActionTable() {
    if (!m_actionTableActive) return;
    m_actionTableActive = false;
    GetCOREInterface()->GetActionManager()->DeactivateActionTable(this, kDataViewActionTableId);
}

BOOL PFDataOperator::ExecuteAction(int id) {
    switch (id) {
        case kActionSelectAll:
            SelectAll();
            return TRUE;
        case kActionSelectNone:
            SelectNone();
            return TRUE;
        case kActionCopy:
            if (HasSelection()) Copy(nullptr, false);
            return TRUE;
        case kActionCut:
            // One step: the copy, then the open Data View deletes what is
            // selected. Without an open Data View (a script call) only the
            // copy is made.
            if (HasSelection()) {
                theHold.Begin();
                Copy(nullptr, false);
                if (DataMap* map = FindDataMap(this)) map->DeleteSelected();
                theHold.Accept(GetStringOrEmpty(IDS_CUT));
            }
            return TRUE;
        case kActionPaste:
            if (CanPaste()) PasteAtFreeLocation(false);
            return TRUE;
        case kActionMoveRight:
        case kActionMoveLeft:
        case kActionMoveUp:
        case kActionMoveDown:
        case kActionMoveRight10:
        case kActionMoveLeft10:
        case kActionMoveUp10:
        case kActionMoveDown10: {
            // Axis 1 moves along x by -amount, axis 0 along y by amount.
            static constexpr int kAxis[8] = {1, 1, 0, 0, 1, 1, 0, 0};
            static constexpr int kAmount[8] = {-1, 1, -1, 1, -10, 10, -10, 10};
            if (HasSelection()) {
                NudgeSelection(kAxis[id - kActionMoveRight], kAmount[id - kActionMoveRight]);
                SendToDataMap(this, kDataMapRebuild);
                SendToDataMap(this, kDataMapUpdateScrollRanges);
            }
            return TRUE;
        }
        case kActionRename:
            // Renaming happens in place, in the open Data View's graph window,
            // on the one selected item whose name may be edited. When there is
            // nothing to rename the key is not taken.
            if (DataMap* map = FindDataMap(this)) return map->RenameSelected() ? TRUE : FALSE;
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace RADudeda
