// Parameter-map panels over the window layer's dialogs.
#include "host/params/DialogParamMapPanel.h"

#include "host/base/Locale.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Modal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

// Builds a parameter map's panel from a dialog template and carries values between its controls
// and the map. Create hands the new object to the window as its creation parameter; Proc stores it
// there and forwards later messages to the map once Attach has supplied one. The value methods
// look at a control's window class on each call and talk either to a custom control's interface or
// to a plain control through standard messages. SetupSpinner must come before a spinner's values
// are set or read, because it records whether the number is an integer. Close cuts the links to
// map and window before destroying the dialog.
std::unique_ptr<ParamMapPanel> DialogParamMapPanel::Create(const ParamMapPanelRequest& req) {
    if (!ui::FindDialogTemplate(req.hInst, req.dlgTemplate)) return nullptr;
    std::unique_ptr<DialogParamMapPanel> panel(new DialogParamMapPanel());
    HWND hwnd = nullptr;
    if (req.rollup) {
        // A rollout panel of the given rollup window.
        int index = req.rollup->AppendRollup(req.hInst, MAKEINTRESOURCE(req.dlgTemplate), &DialogParamMapPanel::Proc,
                                             req.title.c_str(), reinterpret_cast<LPARAM>(panel.get()), req.rollupFlags,
                                             req.category ? req.category : ROLLUP_CAT_STANDARD);
        hwnd = index >= 0 ? req.rollup->GetPanelDlg(index) : nullptr;
        panel->rollup_ = req.rollup;
    } else {
        hwnd = CreateDialogParam(req.hInst, MAKEINTRESOURCE(req.dlgTemplate), req.parent, &DialogParamMapPanel::Proc,
                                 reinterpret_cast<LPARAM>(panel.get()));
    }
    // The panel is dropped here with hwnd_ still null, so its destructor's Close has no window to
    // destroy.
    if (!hwnd) return nullptr;
    panel->hwnd_ = hwnd;
    return panel;
}

DialogParamMapPanel::~DialogParamMapPanel() { Close(); }

// WM_INITDIALOG arrives while Create is still running, so the panel pointer comes from lParam, not
// from hwnd_. Messages that come before it, or after Close has zeroed the user data, find no panel
// and are ignored. What the map does with a message does not alter the FALSE returned.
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

// May run twice, once by an explicit call and again from the destructor; the second finds hwnd_
// null and does nothing.
void DialogParamMapPanel::Close() {
    map_ = nullptr;  // the map has told its procedure already
    if (hwnd_) {
        HWND h = hwnd_;
        hwnd_ = nullptr;
        // Destroying a window sends it further messages; with the user data cleared first, Proc
        // cannot reach a panel that is going away.
        SetWindowLongPtr(h, GWLP_USERDATA, 0);
        // The index is looked up now rather than kept from Create, since other rollouts may have
        // been added or removed meanwhile. A window the rollup does not list is destroyed
        // directly.
        int index = rollup_ ? rollup_->GetPanelIndex(h) : -1;
        if (index >= 0) {
            rollup_->DeleteRollup(index);
        } else {
            DestroyWindow(h);
        }
    }
}

bool DialogParamMapPanel::HasControl(int id) { return hwnd_ && GetDlgItem(hwnd_, id) != nullptr; }

// A missing control leaves the name empty and so matches no class, which lets callers ask without
// HasControl first. The comparison is case-sensitive.
bool DialogParamMapPanel::IsClass(int id, const char* cls) {
    char name[32] = {};
    GetClassName(GetDlgItem(hwnd_, id), name, sizeof name);
    return std::strcmp(name, cls) == 0;
}

bool DialogParamMapPanel::IsListBox(int id) { return IsClass(id, WC_LISTBOX); }

namespace {
// A number as the int an integer spinner holds (clamped to what an int holds).
int IntOf(double v) { return static_cast<int>(std::llround(std::clamp(v, double(INT32_MIN), double(INT32_MAX)))); }
}  // namespace

void DialogParamMapPanel::SetupSpinner(int editId, int spinId, bool isInt, double lo, double hi, float scale) {
    // The descriptor's range becomes the spinner's limits when the map first
    // shows the value; later shows leave the limits alone, so that limits a
    // dialog procedure gave the spinner (an exposed entry's own range) hold
    // for what is typed next.
    const bool first = spinnerIsInt_.find(spinId) == spinnerIsInt_.end();
    // Stored under both ids because the readers differ: the custom spinner is looked up by spinId,
    // the plain text fallback by editId. `first` has to be taken before these two lines, which
    // create the entry it tests for.
    spinnerIsInt_[editId] = isInt;
    spinnerIsInt_[spinId] = isInt;
    if (!HasControl(spinId) || !IsClass(spinId, SPINNERWINDOWCLASS)) return;
    ISpinnerControl* spin = GetISpinner(GetDlgItem(hwnd_, spinId));
    if (!spin) return;
    if (HasControl(editId)) spin->LinkToEdit(GetDlgItem(hwnd_, editId), isInt ? EDITTYPE_INT : EDITTYPE_FLOAT);
    if (first && isInt) {
        spin->SetLimits(IntOf(lo), IntOf(hi), FALSE);
    } else if (first) {
        spin->SetLimits(static_cast<float>(lo), static_cast<float>(hi), FALSE);
    }
    // A positive scale is a fixed step; zero or less leaves the step to the spinner.
    if (scale > 0.0f) {
        spin->SetScale(scale);
    } else {
        spin->SetAutoScale(TRUE);
    }
    ReleaseISpinner(spin);
}

// Links the edit again, this time as a time field. It belongs after SetupSpinner, which links the
// same edit as a plain number on every call.
void DialogParamMapPanel::SetSpinnerShowsFrames(int editId, int spinId) {
    if (!HasControl(spinId) || !HasControl(editId) || !IsClass(spinId, SPINNERWINDOWCLASS)) return;
    ISpinnerControl* spin = GetISpinner(GetDlgItem(hwnd_, spinId));
    if (!spin) return;
    spin->LinkToEdit(GetDlgItem(hwnd_, editId), EDITTYPE_TIME);
    ReleaseISpinner(spin);
}

void DialogParamMapPanel::SetSpinnerValue(int editId, int spinId, double value) {
    if (HasControl(spinId) && IsClass(spinId, SPINNERWINDOWCLASS)) {
        ISpinnerControl* spin = GetISpinner(GetDlgItem(hwnd_, spinId));
        if (spin) {
            // The spinner writes its linked edit itself.
            if (spinnerIsInt_[spinId]) {
                spin->SetValue(IntOf(value), FALSE);
            } else {
                spin->SetValue(static_cast<float>(value), FALSE);
            }
            ReleaseISpinner(spin);
            return;
        }
    }
    // The text must use a point as decimal separator, since GetSpinnerValue parses it with
    // from_chars, which ignores the locale.
    EnsureCNumericLocale();
    char buf[64];
    if (spinnerIsInt_[editId]) {
        std::snprintf(buf, sizeof buf, "%d", IntOf(value));
    } else {
        std::snprintf(buf, sizeof buf, "%g", static_cast<double>(value));
    }
    if (HasControl(editId)) SetDlgItemText(hwnd_, editId, buf);
    // Where one id serves as both edit and spinner, the text is written only once.
    if (HasControl(spinId) && spinId != editId) SetDlgItemText(hwnd_, spinId, buf);
}

double DialogParamMapPanel::GetSpinnerValue(int editId, int spinId) {
    if (HasControl(spinId) && IsClass(spinId, SPINNERWINDOWCLASS)) {
        ISpinnerControl* spin = GetISpinner(GetDlgItem(hwnd_, spinId));
        if (spin) {
            double v = spinnerIsInt_[spinId] ? static_cast<double>(spin->GetIVal()) : spin->GetFVal();
            ReleaseISpinner(spin);
            return v;
        }
    }
    // Without a custom spinner the number is whatever the text holds. Parsing stops at the first
    // character that does not fit, so "12.5 cm" gives 12.5; blank or unreadable text gives 0.
    std::string text = GetText(HasControl(editId) ? editId : spinId);
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return 0.0;
    double v = 0.0;
    std::from_chars(text.data() + start, text.data() + text.size(), v);
    return v;
}

// False means that there is no custom spinner here or that the spinner itself reported no typed
// value; in the first case *typed is left untouched.
bool DialogParamMapPanel::GetSpinnerTyped(int editId, int spinId, double* typed) {
    (void)editId;
    if (!HasControl(spinId) || !IsClass(spinId, SPINNERWINDOWCLASS)) return false;
    ISpinnerControl* spin = GetISpinner(GetDlgItem(hwnd_, spinId));
    if (!spin) return false;
    const bool told = spin->GetTypedValue(typed);
    ReleaseISpinner(spin);
    return told;
}

void DialogParamMapPanel::SetCheck(int id, bool on) {
    if (IsClass(id, CUSTBUTTONWINDOWCLASS)) {
        // A custom button bound to a Boolean is a check button.
        ICustButton* b = GetICustButton(GetDlgItem(hwnd_, id));
        if (b) {
            b->SetType(CBT_CHECK);
            b->SetCheck(on ? TRUE : FALSE);
            ReleaseICustButton(b);
        }
        // Returns even when no interface was obtained, so the standard check message is not sent
        // to a custom button.
        return;
    }
    CheckDlgButton(hwnd_, id, on ? BST_CHECKED : BST_UNCHECKED);
}

bool DialogParamMapPanel::GetCheck(int id) {
    if (IsClass(id, CUSTBUTTONWINDOWCLASS)) {
        ICustButton* b = GetICustButton(GetDlgItem(hwnd_, id));
        bool on = b && b->IsChecked();
        if (b) ReleaseICustButton(b);
        return on;
    }
    // Only the checked state counts as on; a three-state box in its indeterminate state reads as
    // false.
    return IsDlgButtonChecked(hwnd_, id) == BST_CHECKED;
}

void DialogParamMapPanel::SetItems(int id, const std::vector<std::string>& texts) {
    bool list = IsListBox(id);
    // Emptying the list also drops its selection, so the caller has to set that again afterwards.
    // Indices follow the order of `texts` only while the control does not sort its items.
    SendDlgItemMessage(hwnd_, id, list ? LB_RESETCONTENT : CB_RESETCONTENT, 0, 0);
    for (const std::string& t : texts)
        SendDlgItemMessage(hwnd_, id, list ? LB_ADDSTRING : CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
}

// An index of -1 clears the selection, and GetCurSel answers -1 when nothing is selected.
void DialogParamMapPanel::SetCurSel(int id, int index) {
    SendDlgItemMessage(hwnd_, id, IsListBox(id) ? LB_SETCURSEL : CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int DialogParamMapPanel::GetCurSel(int id) {
    return static_cast<int>(SendDlgItemMessage(hwnd_, id, IsListBox(id) ? LB_GETCURSEL : CB_GETCURSEL, 0, 0));
}

void DialogParamMapPanel::SetText(int id, const std::string& text) { SetDlgItemText(hwnd_, id, text.c_str()); }

std::string DialogParamMapPanel::GetText(int id) {
    char buf[1024] = {};
    // Text longer than 1023 characters is cut to fit the buffer.
    GetDlgItemText(hwnd_, id, buf, sizeof buf);
    return buf;
}

void DialogParamMapPanel::SetColor(int id, const Color& c) {
    // Kept unclamped and before the class test, so that GetColor can answer for a control that is
    // no swatch.
    colors_[id] = c;
    if (!IsClass(id, COLORSWATCHWINDOWCLASS)) return;
    IColorSwatch* sw = GetIColorSwatch(GetDlgItem(hwnd_, id));
    if (!sw) return;
    // Clamps, then rounds to the nearest step: 0.5 gives 127.5 and so 128, while 1.7 gives 255.
    auto byte = [](float f) { return static_cast<int>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); };
    sw->SetColor(RGB(byte(c.r), byte(c.g), byte(c.b)), FALSE);
    ReleaseIColorSwatch(sw);
}

// A swatch answers with its own eight-bit colour, which may differ slightly from the one given to
// SetColor. For other controls the remembered colour is returned, or a default Color if none was
// set.
Color DialogParamMapPanel::GetColor(int id) {
    if (IsClass(id, COLORSWATCHWINDOWCLASS)) {
        IColorSwatch* sw = GetIColorSwatch(GetDlgItem(hwnd_, id));
        if (sw) {
            Color c(sw->GetColor());
            ReleaseIColorSwatch(sw);
            return c;
        }
    }
    return colors_[id];
}

void DialogParamMapPanel::Enable(int id, bool on) { EnableWindow(GetDlgItem(hwnd_, id), on ? TRUE : FALSE); }

bool DialogParamMapPanel::IsEnabled(int id) { return IsWindowEnabled(GetDlgItem(hwnd_, id)) != FALSE; }

// The pick goes to the host's node picker (the select-by-name dialog once the
// scene exists), for the entry the pick would set: a node list's Add takes
// the entry after the last.
ReferenceTarget* DialogParamMapPanel::PickNode(const ParamDef& def) {
    IParamBlock2* block = map_ ? map_->GetParamBlock() : nullptr;
    // After Close, or before Attach, there is no map and therefore nothing to pick for.
    if (!block) return nullptr;
    ParamMapNodePickRequest request;
    request.block = block;
    request.def = &def;
    // A table with entries 0 to 2 asks for index 3; the block grows a table when a value is set
    // past its end.
    request.tabIndex = IsTabParamType(def.type) ? block->Count(def.ID) : 0;
    request.prompt = def.prompt ? ParamMapString(map_->GetHInstance(), def.prompt) : std::string();
    return PickParamMapNode(request);
}

bool DialogParamMapPanel::ChooseFile(const ParamDef& def, bool save, std::string& path) {
    HINSTANCE inst = map_ ? map_->GetHInstance() : nullptr;
    const std::string title = def.caption ? ParamMapString(inst, def.caption) : std::string();
    // The file types read "Name(*.ext)|*.ext|..."; the dialog takes the same
    // pairs separated by zeros and ended by an empty string.
    const std::string types = def.file_types ? ParamMapString(inst, def.file_types) : std::string();
    std::vector<char> filter;
    for (char c : types) filter.push_back(c == '|' ? '\0' : c);
    // "Text(*.txt)|*.txt" lacks the closing bar and gets its zero here; the next line adds the
    // empty string that ends the list. With no types at all the buffer holds that single zero, and
    // the dialog is given no filter.
    if (!filter.empty() && filter.back() != '\0') filter.push_back('\0');
    filter.push_back('\0');
    // A save completes a bare name with the first pattern's extension ("*.ext").
    std::string extension;
    if (size_t bar = types.find('|'); bar != std::string::npos) {
        // Takes the first pattern up to a bar or semicolon: "*.txt;*.log" yields "*.txt" and the
        // extension "txt". A pattern such as "*.*" still has a wildcard after the dot and yields
        // none.
        std::string pattern = types.substr(bar + 1, types.find_first_of("|;", bar + 1) - bar - 1);
        if (pattern.rfind("*.", 0) == 0 && pattern.find_first_of("*?", 2) == std::string::npos)
            extension = pattern.substr(2);
    }
    std::vector<char> file(4096, '\0');
    // Copies at most 4095 bytes, so the zero that ends the buffer survives a long path.
    std::memcpy(file.data(), path.data(), std::min(path.size(), file.size() - 1));

    OPENFILENAME ofn;
    ofn.hwndOwner = hwnd_;
    ofn.lpstrFilter = filter.size() > 1 ? filter.data() : nullptr;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = DWORD(file.size());
    ofn.lpstrTitle = title.c_str();
    ofn.lpstrDefExt = save && !extension.empty() ? extension.c_str() : nullptr;
    // OFN_NOCHANGEDIR keeps browsing from moving the process's current directory, on which
    // relative paths depend.
    ofn.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST |
                (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    // On Cancel `path` keeps its old value, because the dialog worked on the copy in `file`.
    if (!(save ? GetSaveFileName(&ofn) : GetOpenFileName(&ofn))) return false;
    path = file.data();
    return true;
}
