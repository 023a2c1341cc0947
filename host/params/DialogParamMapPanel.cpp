// Parameter-map panels over the window layer's dialogs.
#include "host/params/DialogParamMapPanel.h"

#include "host/base/Locale.h"
#include "host/ui/Dialog.h"

#include <charconv>
#include <cstdio>
#include <cstring>

std::unique_ptr<ParamMapPanel> DialogParamMapPanel::Create(const ParamMapPanelRequest& req) {
    if (!ui::FindDialogTemplate(req.hInst, req.dlgTemplate)) return nullptr;
    std::unique_ptr<DialogParamMapPanel> panel(new DialogParamMapPanel());
    HWND hwnd = CreateDialogParam(req.hInst, MAKEINTRESOURCE(req.dlgTemplate), req.parent, &DialogParamMapPanel::Proc,
                                  reinterpret_cast<LPARAM>(panel.get()));
    if (!hwnd) return nullptr;
    panel->hwnd_ = hwnd;
    return panel;
}

DialogParamMapPanel::~DialogParamMapPanel() { Close(); }

INT_PTR DialogParamMapPanel::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        // The map sends its own initialising message once it owns the panel.
        SetWindowLongPtr(hwnd, GWLP_USERDATA, lParam);
        return TRUE;
    }
    auto* panel = reinterpret_cast<DialogParamMapPanel*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (panel && panel->map_) panel->map_->DlgMessage(msg, wParam, lParam);
    return FALSE;
}

void DialogParamMapPanel::Close() {
    map_ = nullptr;  // the map has told its procedure already
    if (hwnd_) {
        HWND h = hwnd_;
        hwnd_ = nullptr;
        SetWindowLongPtr(h, GWLP_USERDATA, 0);
        DestroyWindow(h);
    }
}

bool DialogParamMapPanel::HasControl(int id) { return hwnd_ && GetDlgItem(hwnd_, id) != nullptr; }

bool DialogParamMapPanel::IsListBox(int id) {
    char cls[32] = {};
    GetClassName(GetDlgItem(hwnd_, id), cls, sizeof cls);
    return std::strcmp(cls, WC_LISTBOX) == 0;
}

void DialogParamMapPanel::SetupSpinner(int editId, int spinId, bool isInt, float, float, float) {
    spinnerIsInt_[editId] = isInt;
    spinnerIsInt_[spinId] = isInt;
}

void DialogParamMapPanel::SetSpinnerValue(int editId, int spinId, float value) {
    EnsureCNumericLocale();
    char buf[64];
    if (spinnerIsInt_[editId]) {
        std::snprintf(buf, sizeof buf, "%d", static_cast<int>(value));
    } else {
        std::snprintf(buf, sizeof buf, "%g", static_cast<double>(value));
    }
    if (HasControl(editId)) SetDlgItemText(hwnd_, editId, buf);
    if (HasControl(spinId) && spinId != editId) SetDlgItemText(hwnd_, spinId, buf);
}

float DialogParamMapPanel::GetSpinnerValue(int editId, int spinId) {
    std::string text = GetText(HasControl(editId) ? editId : spinId);
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return 0.0f;
    float v = 0.0f;
    std::from_chars(text.data() + start, text.data() + text.size(), v);
    return v;
}

void DialogParamMapPanel::SetCheck(int id, bool on) { CheckDlgButton(hwnd_, id, on ? BST_CHECKED : BST_UNCHECKED); }

bool DialogParamMapPanel::GetCheck(int id) { return IsDlgButtonChecked(hwnd_, id) == BST_CHECKED; }

void DialogParamMapPanel::SetItems(int id, const std::vector<std::string>& texts) {
    bool list = IsListBox(id);
    SendDlgItemMessage(hwnd_, id, list ? LB_RESETCONTENT : CB_RESETCONTENT, 0, 0);
    for (const std::string& t : texts)
        SendDlgItemMessage(hwnd_, id, list ? LB_ADDSTRING : CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
}

void DialogParamMapPanel::SetCurSel(int id, int index) {
    SendDlgItemMessage(hwnd_, id, IsListBox(id) ? LB_SETCURSEL : CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int DialogParamMapPanel::GetCurSel(int id) {
    return static_cast<int>(SendDlgItemMessage(hwnd_, id, IsListBox(id) ? LB_GETCURSEL : CB_GETCURSEL, 0, 0));
}

void DialogParamMapPanel::SetText(int id, const std::string& text) { SetDlgItemText(hwnd_, id, text.c_str()); }

std::string DialogParamMapPanel::GetText(int id) {
    char buf[1024] = {};
    GetDlgItemText(hwnd_, id, buf, sizeof buf);
    return buf;
}

void DialogParamMapPanel::SetColor(int id, const Color& c) { colors_[id] = c; }

Color DialogParamMapPanel::GetColor(int id) { return colors_[id]; }

void DialogParamMapPanel::Enable(int id, bool on) { EnableWindow(GetDlgItem(hwnd_, id), on ? TRUE : FALSE); }

bool DialogParamMapPanel::IsEnabled(int id) { return IsWindowEnabled(GetDlgItem(hwnd_, id)) != FALSE; }

ReferenceTarget* DialogParamMapPanel::PickNode(const ParamDef&) { return nullptr; }

bool DialogParamMapPanel::ChooseFile(const ParamDef&, bool, std::string&) { return false; }
