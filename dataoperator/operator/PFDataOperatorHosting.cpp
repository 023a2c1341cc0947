// The operator's side of hosting its Data View: opening it, the suspension of
// the parameter rollouts around selection changes, the delete catcher that
// watches the operator's node while the view is open, the update held back
// until the view closes, closing the item windows when the node goes, and the
// user's saved Data View defaults.
//
// Message 80816 (the "Edit Data Flow..." button) opens the view; the
// Data_View_Opened flag marks the first opening, which places the frame at
// the cursor. Closing the view lets a held-back update through once, inside
// a cancelled hold, so it leaves no undo entry. Closing the item windows
// closes the sub-operators' Show Data windows, the open frame (without an
// undo step) and the expose windows.
//
// The editor's description panel, parameter rollouts and output-order list
// follow the operator through its view (ParticleDataView), which does
// nothing while its window is closed. The expose windows are made by the
// Expose Parameters window's code (PFDataOperatorExposeWindow.cpp), which
// hands their handles to the operator (SetExposeWindow); the operator closes
// those windows with the item windows.
#include "core/CVNMessages.h"
#include "core/ICVNSubOperator.h"
#include "core/IPDViewItem.h"
#include "dataoperator/dataview/frame/ParticleDataView.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "dataoperator/operator/DataOpDeleteCatcher.h"
#include "dataoperator/operator/DataViewConfiguration.h"
#include "dataoperator/operator/PFDataOperator.h"
#include "dataoperator/operator/RolloutUpdateRest.h"
#include "host/object/ClassDirectory.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/ui/Window.h"

namespace RADudeda {

void PFDataOperator::OpenDataView() {
    if (!m_control) return;
    const bool first = m_control->GetInt(kCtl_DataViewOpened) == 0;
    if (first) m_control->SetValue(kCtl_DataViewOpened, 0, 1);
    // The first opening places the window at the cursor, later ones where
    // it was left.
    if (m_dataView) m_dataView->Open(first);
}

void PFDataOperator::UpdateDepotDescription() {
    if (m_dataView) m_dataView->UpdateDescription();
}

void PFDataOperator::RemoveParameterRollouts() {
    if (m_dataView) m_dataView->RemoveParamRollups();
}

void PFDataOperator::RefreshOutputOrderList() {
    if (m_dataView && GetPDViewDescriptionType() == 2) m_dataView->UpdateOutputOrder(false);
}

void PFDataOperator::SuspendRolloutUpdate() {
    m_rolloutUpdateSuspended = true;
    if (theHold.Holding()) theHold.Put(new SuspendRolloutUpdateRest(this));
}

void PFDataOperator::ResumeRolloutUpdate() {
    m_rolloutUpdateSuspended = false;
    if (m_dataView) m_dataView->UpdateParamRollups();
    if (theHold.Holding()) theHold.Put(new ResumeRolloutUpdateRest(this));
}

void PFDataOperator::EnsureDeleteCatcher() {
    int found = 0;
    NotifyDependents(FOREVER, reinterpret_cast<PartID>(&found), kMsgCatcherQuery);
    if (found) return;
    if (auto* catcher = static_cast<DataOpDeleteCatcher*>(
            ::CreateInstance(REF_TARGET_CLASS_ID, kDeleteCatcherClassID))) {
        // Nothing to undo: the catcher is the operator's helper, not an edit.
        HoldSuspendGuard noUndo;
        catcher->ReplaceReference(0, this);
    }
    // Asked again, the new catcher looks up the operator's node.
    found = 0;
    NotifyDependents(FOREVER, reinterpret_cast<PartID>(&found), kMsgCatcherQuery);
}

void PFDataOperator::EnableDeleteCatcher() { NotifyDependents(FOREVER, PART_NONE, kMsgCatcherWatchOn); }

void PFDataOperator::DisableDeleteCatcher() { NotifyDependents(FOREVER, PART_NONE, kMsgCatcherWatchOff); }

void PFDataOperator::AutoUpdateOnDataViewClose() {
    if (!m_control || !m_updatePending || m_control->GetInt(kCtl_AutoUpdate)) return;
    if (!m_control->GetInt(kCtl_AutoUpdateOnDataViewClose)) return;
    ReleaseHeldBackUpdate();
}

void PFDataOperator::ReleaseHeldBackUpdate() {
    if (!m_control || !m_updatePending) return;
    // While the hold plays a step or is suspended (a close undone or redone,
    // the operator's node deleted with its view open) nothing is recorded:
    // switching Auto_Update on and cancelling would leave it on for good. The
    // held-back change goes to the dependents directly instead.
    if (theHold.RestoreOrRedoing() || theHold.IsSuspended()) {
        m_updatePending = false;
        NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
        return;
    }
    // The switch lets the held-back change through once; the cancel puts
    // Auto_Update back without an undo entry.
    theHold.Begin();
    m_control->SetValue(kCtl_AutoUpdate, 0, 1);
    theHold.Cancel();
}

void PFDataOperator::CloseItemDialogs() {
    for (int i = 0; i < NumSubOperators(); ++i)
        if (IPDViewItem* item = GetPDViewItemInterface(GetSubOperator(i))) item->RemoveShowDataDlgs();
    // The open editor goes at once, without an undo step.
    if (m_dataView && m_dataView->IsOpen()) {
        HoldSuspendGuard noUndo;
        m_dataView->CloseWindow();
    }
    DestroyExposeWindows();
}

void PFDataOperator::SetExposeWindow(int which, HWND window) {
    if (which >= 0 && which < kNumExposeWindows) m_exposeWindows[which] = window;
}

HWND PFDataOperator::GetExposeWindow(int which) const {
    return which >= 0 && which < kNumExposeWindows ? m_exposeWindows[which] : nullptr;
}

void PFDataOperator::DestroyExposeWindows() {
    for (HWND& window : m_exposeWindows) {
        // Forgotten first: the window's end may ask the operator again.
        HWND going = window;
        window = nullptr;
        if (going && ::IsWindow(going)) ::DestroyWindow(going);
    }
}

bool PFDataOperator::SaveDataViewPreferences() { return SaveDataViewConfiguration(m_control); }

}  // namespace RADudeda
