// The master-switch dialog (see MasterSwitchDialog.h).
#include "dataoperator/operator/MasterSwitchDialog.h"

#include <iterator>
#include <string>

#include "core/IPDViewItem.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/base/Resources.h"
#include "host/object/ReferenceTarget.h"
#include "host/ui/Dialog.h"
#include "host/ui/Window.h"

namespace RADudeda {

namespace {

// Carries the candidates into the dialog and the picked index back out. It lives on the stack of
// ChooseMasterSwitch, which works because the modal call does not return before the dialog has
// closed.
struct MasterSwitchChoice {
    const std::vector<ReferenceTarget*>* candidates = nullptr;
    int chosen = -1;
};

DialogItemTemplate MasterSwitchItem(const char* cls, const char* text, int id, DWORD style, short x, short y, short cx, short cy) {
    return DialogItemTemplate{cls, text, id, style | WS_CHILD | WS_VISIBLE, 0, x, y, cx, cy};
}

const DialogTemplate& MasterSwitchTemplate() {
    // Built once on first use and kept for the life of the module, because the resource entry
    // below stores its address.
    static const DialogTemplate t = [] {
        DialogTemplate d;
        d.caption = "Select Master Switch";
        d.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
        d.cx = 150;
        d.cy = 118;
        // LBS_NOTIFY is what makes the list report double-clicks. LBS_SORT must stay out: a row
        // number is used directly as an index into the candidates.
        d.items.push_back(MasterSwitchItem(WC_LISTBOX, "", kMasterSwitchList, WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 6,
                               6, 138, 86));
        d.items.push_back(MasterSwitchItem(WC_BUTTON, "OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 20, 98, 50, 14));
        d.items.push_back(MasterSwitchItem(WC_BUTTON, "Cancel", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 80, 98, 50, 14));
        return d;
    }();
    return t;
}

const ResourceEntry kMasterSwitchEntries[] = {
    {RT_DIALOG, kMasterSwitchDialog, &MasterSwitchTemplate(), 1},
};
const ModuleResources kMasterSwitchResources(kMasterSwitchEntries, std::size(kMasterSwitchEntries));

// Centres the dialog on its owner, kept on the owner's monitor.
void CentreOnOwner(HWND dialog) {
    HWND owner = GetWindow(dialog, GW_OWNER);
    if (!owner) return;
    RECT o{}, d{};
    GetWindowRect(owner, &o);
    GetWindowRect(dialog, &d);
    const int w = d.right - d.left, h = d.bottom - d.top;
    // An owner from 100 to 900 and a dialog 300 wide give x = (100 + 900 - 300) / 2 = 350. An
    // owner near the screen edge can push the result outside, hence the clamp afterwards.
    MoveWindow(dialog, (o.left + o.right - w) / 2, (o.top + o.bottom - h) / 2, w, h, FALSE);
    ui::ClampToMonitor(dialog);
}

// A candidate without the item interface gives an empty name; it still gets its row, so rows and
// candidates stay in step.
std::string CandidateName(ReferenceTarget* candidate) {
    IPDViewItem* item = GetPDViewItemInterface(candidate);
    return item ? std::string(item->GetName().data()) : std::string();
}

INT_PTR MasterSwitchDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Null for messages that arrive before WM_INITDIALOG has stored the pointer, so the command
    // handler tests it.
    auto* choice = reinterpret_cast<MasterSwitchChoice*>(GetWindowLongPtr(dialog, DWLP_USER));
    switch (msg) {
        case WM_INITDIALOG: {
            choice = reinterpret_cast<MasterSwitchChoice*>(lParam);
            SetWindowLongPtr(dialog, DWLP_USER, lParam);
            HWND list = GetDlgItem(dialog, kMasterSwitchList);
            for (ReferenceTarget* candidate : *choice->candidates)
                SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(CandidateName(candidate).c_str()));
            // A lone candidate is selected at once, so OK accepts it directly; with several, the
            // user has to pick.
            if (choice->candidates->size() == 1) SendMessage(list, LB_SETCURSEL, 0, 0);
            CentreOnOwner(dialog);
            SetFocus(list);
            // FALSE tells the dialog manager to leave the focus on the list, where it was just
            // set.
            return FALSE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                const LRESULT sel = SendDlgItemMessage(dialog, kMasterSwitchList, LB_GETCURSEL, 0, 0);
                const int count = choice ? int(choice->candidates->size()) : 0;
                // With no row selected the list answers LB_ERR, which is negative, so OK then ends
                // the dialog just as Cancel does.
                if (choice) choice->chosen = sel >= 0 && sel < count ? int(sel) : -1;
                EndDialog(dialog, choice && choice->chosen >= 0 ? 1 : 0);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            if (LOWORD(wParam) == kMasterSwitchList && HIWORD(wParam) == LBN_DBLCLK) {
                // The first click has already selected the row, so the double-click can go through
                // the OK branch.
                SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

// Returns an index into candidates, or -1 when the list is empty, the user cancels, nothing was
// selected or the dialog could not be created.
int ChooseMasterSwitch(const std::vector<ReferenceTarget*>& candidates, HWND owner) {
    if (candidates.empty()) return -1;
    MasterSwitchChoice choice;
    choice.candidates = &candidates;
    const INT_PTR result = DialogBoxParam(ModuleHandle(), MAKEINTRESOURCE(kMasterSwitchDialog), owner,
                                          MasterSwitchDlgProc, reinterpret_cast<LPARAM>(&choice));
    // The dialog's result only says whether a choice was made; the index travels separately, since
    // index 0 would otherwise look like a cancel.
    return result == 1 ? choice.chosen : -1;
}

}  // namespace RADudeda
