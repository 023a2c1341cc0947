// The Data View frame's side panels: the parameter rollouts of the selected
// sub-operators, the description of the depot's selected class, and the
// output-order list whose selection follows the graph's and selects outputs.
//
// Rollouts. The operator removes the rollouts before the selection changes
// and rebuilds them after (RemoveParameterRollouts, ResumeRolloutUpdate).
// The panel keeps every map it made together with the item it was made for
// and unregisters exactly those, so a selection that changed in between can
// never leave a destroyed map registered on an item. Several sub-operators
// with one rollout each show them all, titled with the items' names; one
// sub-operator with several shows them with the blocks' own titles; a mix of
// the two, or two with several, shows nothing.
//
// Output order. The list is rebuilt when the operator reports it out of date
// (or when forced) and then mirrors the graph's selection; a selection the
// user makes in it selects exactly those outputs (and no other sub-operator)
// in one "Select" step. A module-wide guard keeps the two directions from
// feeding each other; only LBN_SELCHANGE from the shown, up-to-date list
// applies a selection. The list's rows come from OutputOrderRows.
//
// Description. The panel shows the depot's selected class's descriptor
// command 425, or a single space when the class has none.
//
// The panels are made in this order: the parameter panel (dialog 175 with
// rollup window 1005), the depot, the description panel (dialog 176), the
// output-order list, then the navigator, status strip, toolbar and menu bar.
// The frame's pictures (icons 400 and 401, toolbar strip 101 and mask 103,
// divider cursor 30981) come from the module's picture script.
#include <string>
#include <utility>
#include <vector>

#include "core/CVNRawDataType.h"
#include "core/ICVNDataOperator.h"
#include "core/ICVNDataOutput.h"
#include "core/IPDViewItem.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/DataViewState.h"
#include "dataoperator/dataview/depot/DDListCtrl.h"
#include "dataoperator/dataview/frame/OutputOrderRows.h"
#include "dataoperator/dataview/frame/FrameStrings.h"
#include "dataoperator/dataview/frame/ParticleDataView.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/base/Assert.h"
#include "host/object/ClassDesc.h"
#include "host/params/ClassDesc2.h"
#include "host/object/Hold.h"
#include "host/object/ReferenceTarget.h"
#include "host/params/IParamBlock2.h"
#include "host/params/IParamMap2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/scene/Interface.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Window.h"

namespace RADudeda {

namespace {

constexpr DWORD kOutputOrderStyle = WS_CHILD | WS_VSCROLL | LBS_NOTIFY | LBS_EXTENDEDSEL | LBS_NOINTEGRALHEIGHT;

IPDViewItem* PanelItemOf(ReferenceTarget* t) { return t ? GetPDViewItemInterface(t) : nullptr; }

ParamBlockDesc2* AutoInterfaceDesc(IPDViewItem* item, int block) {
    IParamBlock2* pb = item->GetPDViewParamBlock(block);
    ParamBlockDesc2* desc = pb ? pb->GetDesc() : nullptr;
    return desc && (desc->flags & P_AUTO_UI) ? desc : nullptr;
}

std::string DescTitle(ParamBlockDesc2* desc, int titleId) {
    HINSTANCE module = desc->cd ? desc->cd->HInstance() : nullptr;
    return ParamMapString(module, titleId);
}

}  // namespace

int CountParamMaps(IPDViewItem* item) {
    if (!item) return 0;
    int count = 0;
    for (int i = 0; i < item->NumPDViewParamBlocks(); ++i)
        if (ParamBlockDesc2* desc = AutoInterfaceDesc(item, i))
            count += (desc->flags & P_MULTIMAP) ? desc->NumMapSpecs() : 1;
    return count;
}

bool ShowsParamRollouts(int singles, int multiples) { return multiples == 0 || (multiples == 1 && singles == 0); }

// ---- the parameter panel ----

INT_PTR ParticleDataView::RollupPanelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* view = reinterpret_cast<ParticleDataView*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtr(hwnd, GWLP_USERDATA, LONG_PTR(lParam));
            return TRUE;
        case WM_DESTROY:
            if (view) {
                view->RemoveParamRollups();
                if (view->m_rollup) ReleaseIRollup(view->m_rollup);
                view->m_rollup = nullptr;
            }
            return FALSE;
        case WM_SIZE:
            if (wParam != SIZE_MINIMIZED) InvalidateRect(hwnd, nullptr, TRUE);
            return FALSE;
        default:
            return FALSE;
    }
}

void ParticleDataView::CreateRollupPanel() {
    m_rollupPanel = CreateDialogParam(ModuleHandle(), MAKEINTRESOURCE(kRollupPanel), m_hWnd, RollupPanelProc,
                                      reinterpret_cast<LPARAM>(this));
    if (!m_rollupPanel) {
        HostAssert("ParticleDataView", __LINE__, "the parameter panel");
        return;
    }
    m_rollup = GetIRollup(GetDlgItem(m_rollupPanel, kRollupControl));
    if (!m_rollup) {
        HostAssert("ParticleDataView", __LINE__, "the parameter panel's rollup window");
        return;
    }
    UpdateParamRollups();
}

namespace {

// One rollout the pane shows for an item: the block it edits, where its
// dialog comes from, and its title.
struct PlannedParamMap {
    IParamBlock2* pb;
    ParamBlockDesc2* desc;
    MapID id;
    int dialog;
    std::string title;
    DWORD flags;
    ParamMap2UserDlgProc* proc;
};

// The rollouts an item shows, in order, bound to the blocks it holds now and
// titled with its name as it is now.
std::vector<PlannedParamMap> PlanItemMaps(IPDViewItem* item) {
    std::vector<PlannedParamMap> planned;
    const int total = CountParamMaps(item);
    if (total == 0) return planned;
    const std::string name = item->GetName().data() ? item->GetName().data() : "";
    for (int i = 0; i < item->NumPDViewParamBlocks(); ++i) {
        ParamBlockDesc2* desc = AutoInterfaceDesc(item, i);
        if (!desc) continue;
        IParamBlock2* pb = item->GetPDViewParamBlock(i);
        auto add = [&](MapID id, int dialog, int titleId, DWORD flags, ParamMap2UserDlgProc* proc) {
            planned.push_back(
                PlannedParamMap{pb, desc, id, dialog, total == 1 ? name : DescTitle(desc, titleId), flags, proc});
        };
        if (desc->flags & P_MULTIMAP) {
            for (int m = 0; m < desc->NumMapSpecs(); ++m)
                if (const ParamMapSpec* spec = desc->GetMapSpec(m))
                    add(MapID(spec->map_id), spec->dlg_template, spec->title, DWORD(spec->rollup_flags), spec->dlgProc);
        } else {
            add(0, desc->dlg_template, desc->title, DWORD(desc->rollup_flags), desc->dlgProc);
        }
    }
    return planned;
}

// The items whose rollouts the pane shows for the operator's selection, in
// selection order: none when the selection mixes an item of several rollouts
// with others. Only a selected item of the graph shows its rollouts: an
// entry whose item left the graph (kept by a step still on the way) takes no
// edit.
std::vector<std::pair<ReferenceTarget*, IPDViewItem*>> PaneItems(ICVNDataOperator* op) {
    std::vector<std::pair<ReferenceTarget*, IPDViewItem*>> items;
    int singles = 0, multiples = 0;
    for (int i = 0; i < op->NumSelectedSubOperators(); ++i) {
        ReferenceTarget* sub = op->GetSelectedSubOperator(i);
        IPDViewItem* item = sub && op->HasSubOperator(sub) ? PanelItemOf(sub) : nullptr;
        if (!item) continue;
        const int count = CountParamMaps(item);
        if (count == 1) ++singles;
        if (count > 1) ++multiples;
        items.emplace_back(sub, item);
    }
    if (!ShowsParamRollouts(singles, multiples)) items.clear();
    return items;
}

}  // namespace

int ParticleDataView::CreateParamMaps(ReferenceTarget* subOperator, IPDViewItem* item) {
    if (!m_rollup) return 0;
    const TimeValue now = GetCOREInterface() ? GetCOREInterface()->GetTime() : 0;
    int made = 0;
    for (const PlannedParamMap& p : PlanItemMaps(item)) {
        HINSTANCE module = p.desc->cd ? p.desc->cd->HInstance() : ModuleHandle();
        IParamMap2* map =
            CreateRParamMap2(p.id, p.pb, m_rollup, module, p.dialog, p.title.c_str(), p.flags, p.proc, nullptr, 0);
        if (!map) continue;  // left out; the block's other maps still come
        m_paramMaps.push_back(ShownParamMap{subOperator, subOperator->GetLifeToken(), map, p.title});
        item->AddPDViewParamMap(map);
        map->UpdateUI(now);
        ++made;
    }
    return made;
}

void ParticleDataView::RemoveParamRollups() {
    if (m_paramMaps.empty()) return;
    // Exactly the maps this panel made, each from the item it was made for,
    // whatever the selection is now.
    std::vector<ShownParamMap> shown;
    shown.swap(m_paramMaps);
    for (const ShownParamMap& entry : shown) {
        if (entry.life.Alive())
            if (IPDViewItem* item = PanelItemOf(entry.subOperator)) item->RemovePDViewParamMap(entry.map);
        DestroyRParamMap2(entry.map);
    }
}

void ParticleDataView::UpdateParamRollups() {
    if (!m_rollup || !m_operator) return;
    RemoveParamRollups();
    if (m_rollup->GetNumPanels() > 0) {
        HostAssert("ParticleDataView", __LINE__, "the rollup window is empty after removing the rollouts");
        m_rollup->DeleteRollup(0, m_rollup->GetNumPanels());
    }
    const auto items = PaneItems(m_operator);
    if (items.empty()) return;
    for (const auto& [sub, item] : items) CreateParamMaps(sub, item);
    m_rollup->Show();
}

bool ParticleDataView::ParamRollupsFollowItems() {
    if (!m_rollup || !m_operator) return true;
    size_t k = 0;
    for (const auto& [sub, item] : PaneItems(m_operator)) {
        for (const PlannedParamMap& p : PlanItemMaps(item)) {
            if (k >= m_paramMaps.size()) return false;
            const ShownParamMap& shown = m_paramMaps[k++];
            if (shown.subOperator != sub || !shown.life.Alive() || shown.map->GetParamBlock() != p.pb ||
                shown.title != p.title)
                return false;
        }
    }
    return k == m_paramMaps.size();
}

void ParticleDataView::FollowParamRollups() {
    if (!ParamRollupsFollowItems()) UpdateParamRollups();
}

void ParticleDataView::FollowParamRollupsLater() {
    if (m_followPosted || !m_hWnd || ParamRollupsFollowItems()) return;
    m_followPosted = PostMessage(m_hWnd, kFrameFollowRollouts, 0, 0) != FALSE;
}

// ---- the description panel ----

INT_PTR ParticleDataView::DescriptionPanelProc(HWND hwnd, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtr(hwnd, GWLP_USERDATA, LONG_PTR(lParam));
        return TRUE;
    }
    return FALSE;
}

void ParticleDataView::CreateDescriptionPanel() {
    m_descriptionPanel = CreateDialogParam(ModuleHandle(), MAKEINTRESOURCE(kDescriptionPanel), m_hWnd,
                                           DescriptionPanelProc, reinterpret_cast<LPARAM>(this));
    if (!m_descriptionPanel) HostAssert("ParticleDataView", __LINE__, "the description panel");
}

void ParticleDataView::UpdateDescription() {
    if (!m_descriptionPanel || !m_operator || m_operator->GetPDViewDescriptionType() != 1) return;
    std::string text = " ";
    const int mark = m_depot && m_depot->m_hWnd ? m_depot->GetSelectionMark() : -1;
    if (mark >= 0 && mark < m_operator->NumSubOperatorClasses()) {
        const char* description = nullptr;
        if (ClassDesc* cd = m_operator->SubOperatorClass(mark);
            cd && cd->Execute(kDepotDescriptionCommand, reinterpret_cast<ULONG_PTR>(&description)) == 1 && description)
            text = description;
    }
    // The layout asks on every pass: an unchanged text is not set again.
    if (GetDescriptionText() != text) SetDlgItemText(m_descriptionPanel, kDescriptionText, text.c_str());
}

std::string ParticleDataView::GetDescriptionText() const {
    if (!m_descriptionPanel) return {};
    char text[1024] = {0};
    GetDlgItemText(m_descriptionPanel, kDescriptionText, text, int(sizeof text));
    return text;
}

// ---- the output-order list ----

void ParticleDataView::CreateOutputOrderList() {
    m_outputOrder = std::make_unique<CListBox>();
    if (!m_outputOrder->Create(kOutputOrderStyle, RECT{10, 10, 400, 200}, CWnd::FromHandle(m_hWnd), 0)) {
        HostAssert("ParticleDataView", __LINE__, "the output-order list");
        m_outputOrder.reset();
        return;
    }
    m_outputOrder->ModifyStyleEx(0, WS_EX_CLIENTEDGE);
    if (Interface* core = GetCOREInterface())
        if (HFONT font = core->GetAppHFont()) ::SendMessage(m_outputOrder->m_hWnd, WM_SETFONT, WPARAM(font), FALSE);
    UpdateOutputOrder(true);
}

void ParticleDataView::UpdateOutputOrder(bool force) {
    bool& guard = GetDataViewState().frame.outputOrderGuard;
    if (!m_outputOrder || !m_outputOrder->m_hWnd || !m_operator || guard) return;
    CListBox& list = *m_outputOrder;
    if (force || !m_operator->IsOutputOrderListValid()) {
        const bool wasValid = m_operator->IsOutputOrderListValid();
        std::vector<OutputOrderEntry> entries;
        std::vector<ReferenceTarget*> outputs;
        for (int i = 0; i < m_operator->NumSubOperators(); ++i) {
            ReferenceTarget* sub = m_operator->GetSubOperator(i);
            auto* out = sub ? static_cast<ICVNDataOutput*>(sub->GetInterface(CVNDATAOUTPUT_INTERFACE)) : nullptr;
            IPDViewItem* item = PanelItemOf(sub);
            if (!out || !item || !item->IsActive()) continue;
            if (item->GetInputType(0) == CVNRawDataType::Object) continue;
            CStr name;
            if (!(item->IsUsingDynamicName() && item->GetDynamicName(name))) name = item->GetName();
            entries.push_back(OutputOrderEntry{out->GetProceedType(), out->GetExecutionOrder(), out->GetPriorityOrder(),
                                               name.data() ? name.data() : "", out->IsHistoryDependent(),
                                               int(outputs.size())});
            outputs.push_back(sub);
        }
        m_outputRows.clear();
        list.ResetContent();
        for (const OutputOrderRow& row : BuildOutputOrderRows(entries)) {
            list.AddString(row.text.c_str());
            m_outputRows.push_back(row.source >= 0 ? outputs[size_t(row.source)] : nullptr);
        }
        if (!wasValid) m_operator->SetOutputOrderListValid();
    }
    guard = true;
    list.SetSel(-1, FALSE);
    for (size_t row = 0; row < m_outputRows.size(); ++row)
        if (IPDViewItem* item = PanelItemOf(m_outputRows[row]); item && item->GetSelected())
            list.SetSel(int(row), TRUE);
    guard = false;
}

void ParticleDataView::OnOutputOrderSelChange() {
    bool& guard = GetDataViewState().frame.outputOrderGuard;
    // Rows of a list out of date may name sub-operators that are gone.
    if (!m_operator || !m_outputOrder || !m_outputOrder->m_hWnd || guard || !m_operator->IsOutputOrderListValid())
        return;
    CListBox& list = *m_outputOrder;
    if (list.GetCount() <= 0 || m_outputRows.size() != size_t(list.GetCount())) return;
    std::vector<bool> chosen(m_outputRows.size(), false);
    for (size_t row = 0; row < chosen.size(); ++row) chosen[row] = list.GetSel(int(row)) > 0;

    // The wanted selection first: only outputs stay selected (every other
    // selected sub-operator goes), and the rows say which outputs. A
    // notification that changes nothing opens no step and leaves the graph
    // window (and the gesture it is in) alone.
    std::vector<IPDViewItem*> deselect;
    for (int i = 0; i < m_operator->NumSelectedSubOperators(); ++i) {
        ReferenceTarget* sub = m_operator->GetSelectedSubOperator(i);
        if (!sub || sub->GetInterface(CVNDATAOUTPUT_INTERFACE)) continue;
        if (IPDViewItem* item = PanelItemOf(sub); item && item->GetSelected()) deselect.push_back(item);
    }
    std::vector<std::pair<IPDViewItem*, bool>> rows;
    for (size_t row = 0; row < m_outputRows.size(); ++row) {
        IPDViewItem* item = PanelItemOf(m_outputRows[row]);
        if (item && item->GetSelected() != chosen[row]) rows.emplace_back(item, chosen[row]);
    }
    if (deselect.empty() && rows.empty()) return;

    guard = true;
    theHold.Begin();
    m_operator->HoldRedrawOnUndo();
    for (IPDViewItem* item : deselect)
        if (item->GetSelected()) item->SetSelected(false);
    for (auto& [item, on] : rows)
        if (item->GetSelected() != on) item->SetSelected(on);
    m_operator->HoldRedrawOnRedo();
    theHold.Accept(GetString(IDS_DVF_SELECT));
    if (m_dataMap) m_dataMap->Rebuild();
    guard = false;
}

bool ParticleDataView::OnOutputOrderCommand(HWND from, WORD code) {
    if (!m_outputOrder || from != m_outputOrder->m_hWnd) return false;
    // Only a real selection change of a shown, up-to-date list reaches the
    // graph: focus changes and clicks that change nothing leave it alone.
    if (code == LBN_SELCHANGE && IsWindowVisible(from)) OnOutputOrderSelChange();
    return true;
}

void ParticleDataView::DestroySidePanels() {
    // The rollouts go before their panel (its destruction would find them
    // gone already); the panels are children of the frame.
    RemoveParamRollups();
    if (m_rollup) ReleaseIRollup(m_rollup);
    m_rollup = nullptr;
    m_rollupPanel = nullptr;
    m_descriptionPanel = nullptr;
    m_outputOrder.reset();
    m_outputRows.clear();
}

}  // namespace RADudeda
