// A block's rollout read from a hidden copy of it (see RolloutParams.h).
//
// The copy is a real map with a real dialog panel, so the procedure sees
// what it sees on screen; its parent is a hidden top-level window, so no
// backend shows it. The procedure object is the descriptor's own (a shared
// one): the copy never hands it the block or the owner (SetParamBlock,
// SetThing), which belong to the rollouts on screen, and takes it back from
// the map before the map goes, so the map's end does not delete it.
#include "host/params/RolloutParams.h"

#include "host/object/Hold.h"
#include "host/params/ClassDesc2.h"
#include "host/params/DialogParamMapPanel.h"
#include "host/params/IParamMap2.h"
#include "host/ui/Dialog.h"
#include "host/ui/Window.h"

#include <algorithm>
#include <cctype>

namespace {

std::string ControlClass(HWND w) {
    char name[64] = {};
    GetClassName(w, name, int(sizeof name));
    return name;
}

DWORD StyleOf(HWND w) { return DWORD(GetWindowLong(w, GWL_STYLE)); }

bool IsGroupBox(HWND w) { return ControlClass(w) == WC_BUTTON && (StyleOf(w) & BS_TYPEMASK) == BS_GROUPBOX; }

// Words a person reads as a label: static texts, check boxes and radio
// buttons (whose own text names the field beside them).
bool IsLabel(HWND w) {
    const std::string cls = ControlClass(w);
    if (cls == WC_STATIC) return true;
    if (cls != WC_BUTTON) return false;
    const DWORD type = StyleOf(w) & BS_TYPEMASK;
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON ||
           type == BS_3STATE || type == BS_AUTO3STATE;
}

// "&Seed: " reads "Seed".
std::string LabelText(const std::string& raw) {
    std::string s;
    for (char c : raw)
        if (c != '&') s += c;
    while (!s.empty() && (std::isspace(static_cast<unsigned char>(s.back())) || s.back() == ':')) s.pop_back();
    size_t start = 0;
    while (start < s.size() && std::isspace(static_cast<unsigned char>(s[start]))) ++start;
    return s.substr(start);
}

// The label of the control at `at`: the shown label nearest on its left
// whose row meets the control's, else the smallest shown group box around it.
std::string LabelOf(const std::vector<HWND>& controls, HWND control, const RECT& at) {
    HWND best = nullptr;
    LONG bestRight = 0;
    for (HWND w : controls) {
        if (w == control || !(StyleOf(w) & WS_VISIBLE) || !IsLabel(w)) continue;
        RECT r{};
        GetWindowRect(w, &r);
        const LONG mid = (r.top + r.bottom) / 2, ownMid = (at.top + at.bottom) / 2;
        const bool sameRow = (mid >= at.top && mid <= at.bottom) || (ownMid >= r.top && ownMid <= r.bottom);
        if (!sameRow || r.right > at.left + 2) continue;
        if (LabelText(GetWindowTextString(w)).empty()) continue;
        if (!best || r.right > bestRight) best = w, bestRight = r.right;
    }
    if (best) return LabelText(GetWindowTextString(best));
    long smallest = -1;
    std::string group;
    for (HWND w : controls) {
        if (!(StyleOf(w) & WS_VISIBLE) || !IsGroupBox(w)) continue;
        RECT r{};
        GetWindowRect(w, &r);
        if (r.left > at.left || r.top > at.top || r.right < at.right || r.bottom < at.bottom) continue;
        const long area = long(r.right - r.left) * long(r.bottom - r.top);
        if (smallest < 0 || area < smallest) smallest = area, group = LabelText(GetWindowTextString(w));
    }
    return group;
}

BOOL CollectChild(HWND w, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(w);
    return TRUE;
}

// Reads the controls of one map's copy into `out`.
void ReadMap(IParamBlock2* block, ParamBlockDesc2* desc, const ParamMapSpec& spec, HWND parent,
             std::vector<RolloutParam>& out) {
    HINSTANCE hInst = desc->cd ? desc->cd->HInstance() : nullptr;
    ParamMapPanelRequest req;
    req.hInst = hInst;
    req.dlgTemplate = spec.dlg_template;
    req.parent = parent;
    std::unique_ptr<ParamMapPanel> panel = DialogParamMapPanel::Create(req);
    if (!panel) return;
    IParamMap2 map(MapID(spec.map_id), block, spec.dlgProc, hInst);
    map.AttachPanel(std::move(panel));
    HWND dialog = map.GetHWnd();
    std::vector<HWND> controls;
    if (dialog) EnumChildWindows(dialog, &CollectChild, reinterpret_cast<LPARAM>(&controls));
    for (int k = 0; dialog && k < block->NumParams(); ++k) {
        const ParamID id = block->IndextoID(k);
        const ParamDef& def = block->GetParamDef(id);
        if (!def.has_ui || def.ctrl_IDs.empty()) continue;
        if ((desc->flags & P_MULTIMAP) && def.map_id != spec.map_id) continue;
        HWND control = GetDlgItem(dialog, def.ctrl_IDs[0]);
        if (!control) continue;
        RolloutParam p;
        p.id = id;
        for (int s = 0; s < block->NumSubs(); ++s)
            if (block->AnimNumToParamID(s) == id) p.sub = s;
        p.shown = (StyleOf(control) & WS_VISIBLE) != 0;
        p.enabled = p.shown && IsWindowEnabled(control);
        GetWindowRect(control, &p.place);
        POINT origin{0, 0};
        ClientToScreen(dialog, &origin);
        p.label = LabelOf(controls, control, p.place);
        OffsetRect(&p.place, -origin.x, -origin.y);
        out.push_back(p);
    }
    map.ClosePanel();
    map.SetUserDlgProc(nullptr);
}

}  // namespace

std::vector<RolloutParam> DescribeRollout(IParamBlock2* block) {
    std::vector<RolloutParam> out;
    ParamBlockDesc2* desc = block ? block->GetDesc() : nullptr;
    if (!desc || !(desc->flags & P_AUTO_UI) || desc->IsClassParams()) return out;
    std::vector<ParamMapSpec> specs = desc->map_specs;
    if (!(desc->flags & P_MULTIMAP) || specs.empty())
        specs = {ParamMapSpec{0, desc->dlg_template, desc->title, desc->rollup_flags, desc->dlgProc}};
    HoldSuspendGuard quiet;
    HWND parent = CreateWindowEx(0, WC_STATIC, "", WS_POPUP, 0, 0, 400, 900, nullptr, nullptr, nullptr, nullptr);
    if (!parent) return out;
    for (const ParamMapSpec& spec : specs) ReadMap(block, desc, spec, parent, out);
    DestroyWindow(parent);
    std::stable_sort(out.begin(), out.end(), [](const RolloutParam& a, const RolloutParam& b) {
        return a.place.top != b.place.top ? a.place.top < b.place.top : a.place.left < b.place.left;
    });
    return out;
}
