// The operator's side of hosting its Data View: opening it, the suspension of
// the parameter rollouts around selection changes, the delete catcher that
// watches the operator's node while the view is open, the update held back
// until the view closes, closing the item windows when the node goes, the
// user's saved Data View defaults, and the checks of a loaded operator's
// Data View layout and of its item and group lists (a damaged file can put
// a group among the items, or an item among the groups).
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
#include <algorithm>
#include <cstdio>

#include "core/CVNMessages.h"
#include "core/ICVNSubOperator.h"
#include "core/IPDViewGroup.h"
#include "core/IPDViewItem.h"
#include "dataoperator/dataview/frame/ParticleDataView.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "dataoperator/operator/DataOpDeleteCatcher.h"
#include "dataoperator/operator/DataViewConfiguration.h"
#include "dataoperator/operator/PFDataOperator.h"
#include "dataoperator/operator/RolloutUpdateRest.h"
#include "dataoperator/dataview/items/DMItem.h"
#include "host/base/Log.h"
#include "host/object/ClassDirectory.h"
#include "host/object/Hold.h"
#include "host/object/ObjectStreamSave.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamWire.h"
#include "host/ui/Window.h"

namespace RADudeda {

namespace {

struct LayoutField {
    ParamID id;
    const char* words;
    double low, high;  // what the program stores
};
// Scroll positions are kept within the graph's coordinate range, which
// reaches past the parameters' declared one.
const LayoutField kLayoutFields[] = {
    {kCtl_PDViewOriginX, "window's left edge", -100000, 100000},
    {kCtl_PDViewOriginY, "window's top edge", -100000, 100000},
    {kCtl_PDViewWidth, "window width", PFDataOperator::kMinViewSize, PFDataOperator::kMaxViewSize},
    {kCtl_PDViewHeight, "window height", PFDataOperator::kMinViewSize, PFDataOperator::kMaxViewSize},
    {kCtl_PDViewDivider, "divider (the lower panel's height)", 0, PFDataOperator::kMaxViewSize},
    {kCtl_PDViewDescriptionType, "description type", 0, 3},
    {kCtl_PDViewScrollX, "horizontal scroll position", -kMaxMapCoordinate, kMaxMapCoordinate},
    {kCtl_PDViewScrollY, "vertical scroll position", -kMaxMapCoordinate, kMaxMapCoordinate},
    {kCtl_PDViewZoom, "zoom", 0.01, 100.0},
};

}  // namespace

int PFDataOperator::LayoutInt(ParamID id, int fallback) {
    const int value = GetControlInt(id, fallback);
    for (const LayoutField& f : kLayoutFields)
        if (f.id == id) return std::clamp(value, int(f.low), int(f.high));
    return value;
}

int PFDataOperator::GetPDViewOriginX() { return LayoutInt(kCtl_PDViewOriginX, 0); }
int PFDataOperator::GetPDViewOriginY() { return LayoutInt(kCtl_PDViewOriginY, 0); }
int PFDataOperator::GetPDViewWidth() { return LayoutInt(kCtl_PDViewWidth, 751); }
int PFDataOperator::GetPDViewHeight() { return LayoutInt(kCtl_PDViewHeight, 620); }
int PFDataOperator::GetPDViewDivider() { return LayoutInt(kCtl_PDViewDivider, 110); }
int PFDataOperator::GetPDViewDescriptionType() { return LayoutInt(kCtl_PDViewDescriptionType, 0); }
int PFDataOperator::GetPDViewScrollX() { return LayoutInt(kCtl_PDViewScrollX, 0); }
int PFDataOperator::GetPDViewScrollY() { return LayoutInt(kCtl_PDViewScrollY, 0); }

void PFDataOperator::CheckLoadedLayout() {
    if (!m_control) return;
    ParamBlockDesc2* desc = m_control->GetDesc();
    if (!desc) return;
    HoldSuspendGuard noUndo;
    for (const LayoutField& f : kLayoutFields) {
        const int index = desc->IDtoIndex(f.id);
        if (index < 0) continue;
        const ParamDef& def = desc->paramdefs[static_cast<size_t>(index)];
        const bool isFloat = BaseParamType(def.type) == TYPE_FLOAT;
        const double value = isFloat ? double(m_control->GetFloat(f.id)) : double(m_control->GetInt(f.id));
        // Written so that a value that is not a number fails it too.
        if (value >= f.low && value <= f.high) continue;
        char stored[32], low[32], high[32], fallback[32];
        std::snprintf(stored, sizeof stored, "%.9g", value);
        std::snprintf(low, sizeof low, "%g", f.low);
        std::snprintf(high, sizeof high, "%g", f.high);
        std::snprintf(fallback, sizeof fallback, "%g", isFloat ? double(def.def.f) : double(def.def.i));
        // A wire that drives the value ignores the set: it is cut, so that
        // the value said is the one in effect (and saved).
        const bool cut = SetLoadedValue(m_control, f.id, isFloat ? double(def.def.f) : double(def.def.i));
        GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, "Data Operator",
                              "%s: its stored Data View %s (%s) lies outside %s to %s; it is %s now%s.",
                              ObjectNameForUser(this).c_str(), f.words, stored, low, high, fallback,
                              cut ? ", and no longer follows the wire that gave it" : "");
    }
}

void PFDataOperator::CheckLoadedLists() {
    if (!m_control) return;
    // The item lists hold the graph's sub-operators, the group list its
    // groups; a group is a sub-operator too, so a damaged file can put one
    // kind in the other's list, and the graph would draw a group as an item
    // or walk an item as a group.
    struct List {
        ParamID id;
        const char* name;
        bool groups;
    };
    const List lists[] = {
        {kCtl_SubOperators, "SubOperators", false},
        {kCtl_SelectedSubOperators, "Selected_SubOperators", false},
        {kCtl_Groups, "Groups", true},
    };
    HoldSuspendGuard noUndo;
    for (const List& list : lists) {
        std::string refused;
        for (int i = 0; i < m_control->Count(list.id); ++i) {
            ReferenceTarget* entry = m_control->GetReferenceTarget(list.id, 0, i);
            if (!entry) continue;
            const bool isGroup = entry->GetInterface(PDVIEWGROUP_INTERFACE) != nullptr;
            if (isGroup == list.groups) continue;
            if (refused.empty()) refused = AClassNameOf(entry);
            m_control->SetValue(list.id, 0, static_cast<ReferenceTarget*>(nullptr), i);
        }
        if (refused.empty()) continue;
        GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, "File Load",
                              "%s: parameter \"%s\" of its \"%s\" block names %s where it holds %s; it is left "
                              "empty.",
                              ObjectNameForUser(this).c_str(), list.name,
                              m_control->GetDesc() ? m_control->GetDesc()->int_name.c_str() : "Control", refused.c_str(),
                              list.groups ? "a Data View group" : "a graph item, not a group");
    }
}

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
