// Dialogs from templates, the dialog manager's default procedure, modal loops
// and their responders, message boxes and the file and colour dialogs.
//
// A modal loop (U2) disables every other top-level window of the process while
// it runs and enables them again afterwards, so input can only reach the
// dialog; the responder (or, with SDL, the user) ends it with EndDialog.
#include "host/ui/Dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "host/base/Resources.h"
#include "host/ui/Gdi.h"
#include "host/ui/Modal.h"
#include "host/ui/ControlPaint.h"
#include "host/ui/WindowImpl.h"

using namespace ui::detail;

namespace {

// One running modal dialog. RunModalDialog keeps the frame on its own stack and lists it in
// DialogState::modal, so that EndDialog, called from deep inside a message handler, can hand the
// result back to the loop that waits for it.
struct ModalFrame {
    // Null until CreateDialogIndirectParam has returned, and so still null while WM_INITDIALOG
    // runs; EndDialog relies on that to recognise a dialog that ends itself during its own
    // creation.
    HWND dialog = nullptr;
    bool ended = false;
    INT_PTR result = 0;
};

struct DialogState {
    // Templates registered at run time; the module resource registry points at
    // them, so they live as long as the process.
    std::map<std::pair<HINSTANCE, int>, DialogTemplate> templates;
    // Innermost dialog last. The pointers are borrowed from the stack frames of RunModalDialog,
    // which must take its own out again before it returns.
    std::vector<ModalFrame*> modal;
    ui::MessageBoxResponder messageBox;
    ui::DialogResponder dialog;
    ui::MenuResponder menu;
    ui::ColorResponder color;
    ui::FileResponder file;
    std::function<void(const std::string&)> missing;
    bool fallbacks = false; // real modal windows in the headless backend too
    bool defaultAnswers = false; // headless message boxes answer their default button
};

DialogState& D()
{
    // Made on first use and not deleted, so code that still runs while the process shuts down
    // finds it intact.
    static DialogState* d = new DialogState;
    return *d;
}

// A template named by a string instead of an integer id gives -1, the same value that marks a
// dialog made straight from a template in memory.
int TemplateId(const char* name) { return IS_INTRESOURCE(name) ? int(reinterpret_cast<uintptr_t>(name)) : -1; }

HWND FirstTabStop(HWND dialog)
{
    // The test looks at each child's own style bits, not at whether it is on the screen, so it
    // works while the dialog is still hidden during creation.
    for (HWND c : dialog->children)
        if ((c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED))
            return c;
    return nullptr;
}

bool IsPushButtonStyle(HWND c)
{
    // The button type is a number held in the low style bits, not a set of flags, so it has to be
    // masked out and compared as a whole.
    const DWORD type = c->style & BS_TYPEMASK;
    return IsClass(c, WC_BUTTON) && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
}

// Where the focus goes when a dialog opens or comes back without a control
// of its own choice: the first control that takes it, except that where that
// is a push button, the dialog's default push button takes it, so that the
// button the dialog names as its default is the one outlined and the one
// Return presses (a question whose safe answer is its second button).
HWND InitialFocus(HWND dialog)
{
    HWND first = FirstTabStop(dialog);
    // An edit or a list that comes first keeps the focus even if the dialog has a default button;
    // Yes followed by a default No, on the other hand, gives No.
    if (!first || !IsPushButtonStyle(first))
        return first;
    for (HWND c : dialog->children)
        if (IsPushButtonStyle(c) && (c->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && (c->style & WS_VISIBLE) &&
            !(c->style & WS_DISABLED))
            return c;
    return first;
}

} // namespace

namespace ui::detail {

// With a handler installed this returns, so each caller must go on to a sensible answer of its
// own; without one the process ends here.
void MissingResponder(const char* what)
{
    std::string text = std::string("modal ") + what + " was opened with no responder installed";
    if (D().missing) {
        D().missing(text);
        return;
    }
    std::fprintf(stderr, "FATAL: %s\n", text.c_str());
    std::fflush(stderr);
    std::abort();
}

void ResetModal()
{
    // Registered templates and the frames of dialogs still running are left alone; only the
    // responders and the switches go back to their initial state.
    ui::ClearResponders();
    D().missing = nullptr;
    D().fallbacks = false;
    D().defaultAnswers = false;
}

bool UseRealModalWindows() { return BackendInteractive() || D().fallbacks; }

// Waits until done() holds. An installed responder comes first, even on an interactive backend: it
// is called once and must have ended the window by the time it returns, or the case is reported as
// a missing responder. Without one, an interactive backend pumps messages until done() holds. The
// caption argument, when given, takes the place of the window's own text in the request.
void RunModalWindow(HWND window, HWND owner, WPARAM idleKind, const std::function<bool()>& done, const char* what,
                    const std::string* caption)
{
    // The window may have been ended before the wait starts; a responder must not be asked about
    // it then.
    if (done())
        return;
    if (D().dialog) {
        ui::DialogRequest req;
        req.dialog = window;
        req.owner = owner;
        req.templateId = IsWindow(window) ? window->templateId : -1;
        req.caption = caption ? *caption : IsWindow(window) ? window->text : "";
        D().dialog(req);
        if (!done())
            MissingResponder((std::string(what) + " (the responder did not end it)").c_str());
    } else if (BackendInteractive()) {
        BackendRunUntil(done, [&] {
            // Checked on every idle call, since a handler run by the loop may have destroyed
            // either window in the meantime.
            if (owner && IsWindow(owner) && IsWindow(window))
                SendMessage(owner, WM_ENTERIDLE, idleKind, reinterpret_cast<LPARAM>(window));
        });
    } else {
        MissingResponder(what);
    }
}

} // namespace ui::detail

// ============================================================================
// Creation

HWND CreateDialogIndirectParam(HINSTANCE instance, const DialogTemplate* tmpl, HWND parent, DLGPROC proc, LPARAM param)
{
    if (!tmpl)
        return nullptr;
    LOGFONT lf;
    // Points become pixels at 96 to the inch, and the minus sign asks for character height rather
    // than line height: 8 points give 8 * 96 / 72 = 10.67, rounded to -11.
    lf.lfHeight = -MulDiv(tmpl->pointSize > 0 ? tmpl->pointSize : 8, 96, 72);
    lf.lfWeight = FW_NORMAL;
    std::strncpy(lf.lfFaceName, tmpl->fontName.c_str(), LF_FACESIZE - 1);
    HFONT font = CreateFontIndirect(&lf);
    SIZE bu = DialogBaseUnits(font);

    // Template sizes are in dialog units, a quarter of the font's base width across and an eighth
    // of its base height down. With base units of 6 by 13, a template of 200 by 100 gets a client
    // area of 300 by 163 pixels (162.5 rounded up). The frame is added around this below, so the
    // controls keep the full area.
    RECT client{0, 0, MulDiv(tmpl->cx, bu.cx, 4), MulDiv(tmpl->cy, bu.cy, 8)};
    DWORD style = tmpl->style;
    bool child = (style & WS_CHILD) != 0;
    if ((style & DS_MODALFRAME) && !child)
        style |= WS_DLGFRAME;
    RECT outer = client;
    AdjustWindowRectEx(&outer, style, FALSE, tmpl->exStyle | ((style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0));
    int w = outer.right - outer.left, h = outer.bottom - outer.top;
    int x = MulDiv(tmpl->x, bu.cx, 4), y = MulDiv(tmpl->y, bu.cy, 8);
    if (!child && parent && IsWindow(parent)) {
        // Popup dialogs are placed relative to the owner's client area.
        POINT o{0, 0};
        ClientToScreen(parent, &o);
        x += o.x;
        y += o.y;
    }
    // Centring replaces the template's position altogether. The dialog is centred on the owner's
    // top-level window, or on the monitor without an owner: a dialog 300 wide over an owner from
    // 100 to 900 starts at 100 + (800 - 300) / 2 = 350.
    if (!child && (style & DS_CENTER)) {
        RECT mon = ui::MonitorRect();
        if (parent && IsWindow(parent))
            GetWindowRect(GetAncestorTopLevel(parent), &mon);
        x = mon.left + ((mon.right - mon.left) - w) / 2;
        y = mon.top + ((mon.bottom - mon.top) - h) / 2;
    }
    const char* cls = tmpl->className.empty() ? WC_DIALOG : tmpl->className.c_str();
    bool visible = (style & WS_VISIBLE) != 0;
    // WS_VISIBLE is held back here and honoured at the end of the function, so the dialog appears
    // only after its controls exist and WM_INITDIALOG has filled them in.
    HWND dlg = CreateWindowInternal(tmpl->exStyle | ((style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0), cls,
                                    tmpl->caption.c_str(), style & ~WS_VISIBLE, x, y, w, h, parent, nullptr, instance,
                                    nullptr, [&](HWND hwnd) {
                                        hwnd->isDialog = true;
                                        hwnd->dlgProc = proc;
                                        hwnd->baseUnits = bu;
                                        // The dialog owns this font and DefDlgProc deletes it on
                                        // WM_NCDESTROY; the controls are merely lent it through
                                        // WM_SETFONT.
                                        hwnd->dialogFont = font;
                                        hwnd->font = font;
                                    });
    if (!dlg) {
        DeleteObject(font);
        return nullptr;
    }
    // A child dialog keeps its place within its parent; a popup is moved so that it does not open
    // off the monitor.
    if (!child)
        ui::ClampToMonitor(dlg);
    for (const DialogItemTemplate& item : tmpl->items) {
        int ix = MulDiv(item.x, bu.cx, 4), iy = MulDiv(item.y, bu.cy, 8);
        int iw = MulDiv(item.cx, bu.cx, 4), ih = MulDiv(item.cy, bu.cy, 8);
        HWND c = CreateWindowEx(item.exStyle, item.className.c_str(), item.text.c_str(), item.style | WS_CHILD, ix, iy,
                                iw, ih, dlg, reinterpret_cast<HMENU>(intptr_t(item.id)), instance, nullptr);
        // A control that could not be created is passed over and the rest of the dialog is still
        // built, so code that looks it up by id must expect null.
        if (c)
            SendMessage(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        // Messages sent while a control is being made can lead a handler to destroy the dialog,
        // after which its handle must not be used for the next control.
        if (!IsWindow(dlg))
            return nullptr;
    }
    HWND first = InitialFocus(dlg);
    if (SendMessage(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && IsWindow(dlg)) {
        // Asked again instead of reusing the earlier answer, because WM_INITDIALOG may have
        // hidden, disabled or added controls. A dialog not yet shown cannot take the focus, so the
        // choice is stored in lastFocus, which RunModalDialog and the activation code in
        // DefDlgProc read later.
        HWND f = InitialFocus(dlg);
        if (f && (visible || IsWindowVisible(dlg)))
            SetFocus(f);
        else if (f)
            dlg->lastFocus = f;
    }
    if (IsWindow(dlg) && visible)
        ShowWindow(dlg, SW_SHOW);
    return IsWindow(dlg) ? dlg : nullptr;
}

HWND CreateDialogParam(HINSTANCE instance, const char* templateName, HWND parent, DLGPROC proc, LPARAM param)
{
    int id = TemplateId(templateName);
    const DialogTemplate* tmpl = ui::FindDialogTemplate(instance, id);
    if (!tmpl) {
        SetLastError(1814); // resource name not found
        return nullptr;
    }
    HWND dlg = CreateDialogIndirectParam(instance, tmpl, parent, proc, param);
    // The id is stored after creation, so handlers of WM_INITDIALOG cannot rely on templateId yet.
    if (dlg)
        dlg->templateId = id;
    return dlg;
}

namespace {
// Creates the dialog hidden, disables the other top-level windows, waits for EndDialog, then
// undoes this in reverse. The answer is the value given to EndDialog, or -1 when there is no
// template, creation fails or the window disappears without EndDialog.
INT_PTR RunModalDialog(HINSTANCE instance, const DialogTemplate* tmpl, HWND owner, DLGPROC proc, LPARAM param, int id)
{
    if (!tmpl)
        return -1;
    ModalFrame frame;
    // Listed before the window is created, so that an EndDialog called from WM_INITDIALOG finds
    // this frame.
    D().modal.push_back(&frame);
    DialogTemplate hidden = *tmpl;
    // The dialog must stay hidden until the other windows are disabled, and it must be a top-level
    // window for the modal rules to apply to it, whatever the template says.
    hidden.style &= ~WS_VISIBLE;
    hidden.style &= ~WS_CHILD;
    HWND dlg = CreateDialogIndirectParam(instance, &hidden, owner, proc, param);
    frame.dialog = dlg;
    // There is also no window when a handler destroyed it during creation; if EndDialog had been
    // called before that, its result still counts.
    if (!dlg) {
        D().modal.pop_back();
        return frame.ended ? frame.result : -1;
    }
    dlg->modal = true;
    dlg->templateId = id;
    // Done only once the dialog exists, so a failed creation leaves the owner usable.
    std::vector<HWND> disabled = DisableOtherTopLevels(dlg);
    // A dialog that ended itself in WM_INITDIALOG is neither shown nor waited for, and goes
    // straight to the clean-up below.
    if (!frame.ended) {
        ShowWindow(dlg, SW_SHOW);
        if (dlg->lastFocus && IsWindow(dlg->lastFocus) && !GetFocus())
            SetFocus(dlg->lastFocus);
        ui::PaintAll();
    }
    if (!frame.ended && IsWindow(dlg)) {
        std::string what = D().dialog ? "dialog box" : "dialog box \"" + tmpl->caption + "\"";
        RunModalWindow(dlg, owner, MSGF_DIALOGBOX, [&] { return frame.ended || !IsWindow(dlg); }, what.c_str(),
                       &tmpl->caption);
    }
    INT_PTR result = frame.ended ? frame.result : -1;
    D().modal.erase(std::remove(D().modal.begin(), D().modal.end(), &frame), D().modal.end());
    // The owner has to be enabled again before the dialog goes away, so that it can take the
    // activation. In a nested dialog the owner's top-level window may still be disabled by an
    // outer loop, which is why that is tested before activating it.
    ReenableTopLevels(disabled);
    if (IsWindow(dlg))
        DestroyWindow(dlg);
    if (owner && IsWindow(owner) && IsWindowEnabled(GetAncestorTopLevel(owner)))
        SetActiveWindow(owner);
    return result;
}
} // namespace

INT_PTR DialogBoxIndirectParam(HINSTANCE instance, const DialogTemplate* tmpl, HWND owner, DLGPROC proc, LPARAM param)
{
    return RunModalDialog(instance, tmpl, owner, proc, param, -1);
}

INT_PTR DialogBoxParam(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc, LPARAM param)
{
    int id = TemplateId(templateName);
    const DialogTemplate* tmpl = ui::FindDialogTemplate(instance, id);
    if (!tmpl) {
        SetLastError(1814);
        return -1;
    }
    DialogTemplate copy = *tmpl; // the registry may change while the dialog runs
    return RunModalDialog(instance, &copy, owner, proc, param, id);
}

BOOL EndDialog(HWND dialog, INT_PTR result)
{
    if (!IsWindow(dialog))
        return FALSE;
    // Searched from the innermost dialog outwards. A frame matches by its window, or by having
    // none yet, which means its dialog is still being created. Nothing is destroyed here: the
    // frame is marked and the window hidden, then RunModalDialog sees the mark once the handler
    // has returned and destroys the window itself.
    for (auto it = D().modal.rbegin(); it != D().modal.rend(); ++it)
        if ((*it)->dialog == dialog || (!(*it)->dialog && !(*it)->ended)) {
            (*it)->ended = true;
            (*it)->result = result;
            dialog->dialogEnded = true;
            dialog->dialogResult = result;
            ShowWindow(dialog, SW_HIDE);
            return TRUE;
        }
    // A modeless dialog: EndDialog only hides it.
    dialog->dialogEnded = true;
    dialog->dialogResult = result;
    ShowWindow(dialog, SW_HIDE);
    return TRUE;
}

// Offers each message to the dialog procedure first and falls back on the defaults below when it
// answers zero. A nonzero answer means handled, and the sender then gets msgResult, except for the
// few messages whose answer is itself the result.
LRESULT DefDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!IsWindow(dialog))
        return 0;
    if (dialog->dlgProc) {
        // Cleared for each message, so that a result stored for an earlier one is not returned for
        // this one.
        dialog->msgResult = 0;
        INT_PTR handled = dialog->dlgProc(dialog, msg, wParam, lParam);
        if (!IsWindow(dialog))
            return handled;
        if (handled) {
            // These answer with the procedure's own result, as the platform's dialogs do.
            if (msg == WM_INITDIALOG || msg == WM_GETDLGCODE || msg == WM_CTLCOLORSTATIC || msg == WM_CTLCOLORBTN)
                return handled;
            return dialog->msgResult;
        }
    }
    switch (msg) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(dialog, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    case WM_CLOSE: {
        // Closing counts as pressing Cancel: the dialog procedure gets IDCANCEL and decides what
        // happens. A disabled Cancel button blocks closing, while a dialog without one still
        // receives the command, with a null control handle.
        HWND cancel = GetDlgItem(dialog, IDCANCEL);
        if (!cancel || IsWindowEnabled(cancel))
            SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        return 0;
    }
    case WM_ACTIVATE:
        // The focused control is remembered when the dialog loses activation and restored when it
        // regains it, so the user comes back to the same field.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND f = GetFocus();
            if (f && IsChild(dialog, f))
                dialog->lastFocus = f;
        } else {
            HWND f = (dialog->lastFocus && IsWindow(dialog->lastFocus)) ? dialog->lastFocus : InitialFocus(dialog);
            if (f)
                SetFocus(f);
            else
                SetFocus(dialog);
        }
        return 0;
    case WM_SETFOCUS: {
        // The dialog window does not keep the focus while it has a control able to take it.
        HWND f = (dialog->lastFocus && IsWindow(dialog->lastFocus)) ? dialog->lastFocus : InitialFocus(dialog);
        if (f)
            SetFocus(f);
        return 0;
    }
    case DM_GETDEFID:
        // The id goes in the low word and DC_HASDEFID in the high word, which lets a caller tell a
        // default button from the plain zero returned when there is none.
        for (HWND c : dialog->children)
            if (IsClass(c, WC_BUTTON) && (c->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                return MAKELONG(c->id, DC_HASDEFID);
        return 0;
    case DM_SETDEFID:
        // The named push button becomes the default one; the others plain.
        for (HWND c : dialog->children)
            if (IsPushButtonStyle(c)) {
                // An id that matches no push button leaves the dialog without a default one.
                // Buttons already of the right type are skipped, which spares them a needless
                // repaint; the others get only the low 16 bits of their style, where the button's
                // own flags are.
                const DWORD type = int(c->id) == int(wParam) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
                if ((c->style & BS_TYPEMASK) != type)
                    SendMessage(c, BM_SETSTYLE, (c->style & ~BS_TYPEMASK & 0xFFFFu) | type, TRUE);
            }
        return TRUE;
    case WM_NCDESTROY:
        // A dialog procedure must leave this message unanswered, since a nonzero answer returns
        // before this switch is reached and the font would not be deleted.
        if (dialog->dialogFont) {
            DeleteObject(dialog->dialogFont);
            dialog->dialogFont = nullptr;
        }
        return 0;
    case WM_COMMAND:
        return 0;
    default:
        return DefWindowProc(dialog, msg, wParam, lParam);
    }
}

BOOL MapDialogRect(HWND dialog, RECT* rect)
{
    if (!IsWindow(dialog) || !rect)
        return FALSE;
    SIZE bu = dialog->baseUnits;
    // Each edge is converted and rounded separately, by the same rule as the controls in
    // CreateDialogIndirectParam. With base units of 6 by 13, left 4, top 8, right 54, bottom 22
    // become 6, 13, 81 and 36.
    rect->left = MulDiv(rect->left, bu.cx, 4);
    rect->right = MulDiv(rect->right, bu.cx, 4);
    rect->top = MulDiv(rect->top, bu.cy, 8);
    rect->bottom = MulDiv(rect->bottom, bu.cy, 8);
    return TRUE;
}

LONG GetDialogBaseUnits()
{
    SIZE bu = DialogBaseUnits(nullptr);
    return MAKELONG(bu.cx, bu.cy);
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND c = GetDlgItem(dialog, id);
    return c ? SendMessage(c, msg, wParam, lParam) : 0;
}

BOOL SetDlgItemText(HWND dialog, int id, const char* text)
{
    HWND c = GetDlgItem(dialog, id);
    return c ? SetWindowText(c, text) : FALSE;
}

UINT GetDlgItemText(HWND dialog, int id, char* buffer, int maxCount)
{
    HWND c = GetDlgItem(dialog, id);
    if (!c) {
        // A missing control yields an empty string, so the caller does not read whatever its
        // buffer held before.
        if (buffer && maxCount > 0)
            buffer[0] = 0;
        return 0;
    }
    return UINT(GetWindowText(c, buffer, maxCount));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned)
{
    char buf[32];
    if (isSigned)
        std::snprintf(buf, sizeof buf, "%d", int(value));
    else
        std::snprintf(buf, sizeof buf, "%u", value);
    return SetDlgItemText(dialog, id, buf);
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned)
{
    char buf[64];
    GetDlgItemText(dialog, id, buf, sizeof buf);
    char* end = nullptr;
    long long v = std::strtoll(buf, &end, 10);
    // The whole text must be a number: "12" passes, "12a" and an empty edit fail. Digits beyond
    // the range of long long make strtoll return its limit, which the range test then rejects. A
    // signed -5 comes back as 4294967291, which is -5 again once cast to int.
    bool ok = end != buf && *end == 0 && (isSigned || v >= 0) && v <= (isSigned ? INT32_MAX : UINT32_MAX) &&
              v >= (isSigned ? INT32_MIN : 0);
    if (translated)
        *translated = ok ? TRUE : FALSE;
    // Failure also gives 0, so a caller that must tell it from a typed zero needs the translated
    // argument.
    return ok ? UINT(v) : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check)
{
    HWND c = GetDlgItem(dialog, id);
    if (!c)
        return FALSE;
    SendMessage(c, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id)
{
    HWND c = GetDlgItem(dialog, id);
    return c ? UINT(SendMessage(c, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId)
{
    if (!IsWindow(dialog))
        return FALSE;
    // Goes by the range of ids, not by WS_GROUP; gaps in the range are skipped, and a checkId
    // outside it clears every button in it.
    for (int id = firstId; id <= lastId; ++id)
        if (HWND c = GetDlgItem(dialog, id))
            SendMessage(c, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous)
{
    if (!IsWindow(dialog))
        return nullptr;
    std::vector<HWND> stops;
    for (HWND c : dialog->children)
        if ((c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED))
            stops.push_back(c);
    if (stops.empty())
        return nullptr;
    auto it = std::find(stops.begin(), stops.end(), control);
    // A control that is not itself a tab stop leads to the first stop, whichever direction was
    // asked for.
    if (it == stops.end())
        return stops.front();
    size_t i = size_t(it - stops.begin()), n = stops.size();
    // Wraps at both ends. Adding n before subtracting keeps the unsigned index from going below
    // zero: with three stops, going back from 0 gives (0 + 3 - 1) % 3 = 2.
    return stops[previous ? (i + n - 1) % n : (i + 1) % n];
}

// ============================================================================
// Message boxes

namespace {

struct BoxButton {
    int id;
    const char* label;
};

// The buttons of each kind of box, in the order shown; MB_DEFBUTTON2 and 3
// name the second and third (the last one where the box has fewer).
std::vector<BoxButton> BoxButtons(UINT kind)
{
    switch (kind) {
    case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO: return {{IDYES, "&Yes"}, {IDNO, "&No"}};
    case MB_YESNOCANCEL: return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
    case MB_RETRYCANCEL: return {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
    default: return {{IDOK, "OK"}};
    }
}

size_t DefaultButtonIndex(UINT type, size_t buttons)
{
    const UINT flag = type & MB_DEFMASK;
    const size_t index = flag == MB_DEFBUTTON3 ? 2 : flag == MB_DEFBUTTON2 ? 1 : 0;
    // MB_DEFBUTTON2 on a box with only OK gives min(1, 0) = 0. The subtraction relies on there
    // being at least one button, which BoxButtons ensures.
    return std::min(index, buttons - 1);
}

// What a box answers when it was not answered with one of its buttons
// (Escape, the close box, a responder's stray answer): its cancel button,
// and No where it has none but No.
int BoxFallback(UINT kind) { return kind == MB_OK ? IDOK : kind == MB_YESNO ? IDNO : IDCANCEL; }

INT_PTR MessageBoxProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM)
{
    if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        // The control's id is the answer, so the IDCANCEL that DefDlgProc sends on WM_CLOSE ends
        // the box in the same way as a button.
        EndDialog(dlg, LOWORD(wParam));
        return TRUE;
    }
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

} // namespace

// Tries in turn a responder, a real box on an interactive backend, the default button when that
// was asked for, and last the report of a missing responder.
int MessageBox(HWND owner, const char* text, const char* caption, UINT type)
{
    ui::MessageBoxRequest req;
    req.owner = owner;
    req.text = text ? text : "";
    req.caption = caption ? caption : "Error";
    req.style = type;
    const UINT kind = type & MB_TYPEMASK;
    const std::vector<BoxButton> buttons = BoxButtons(kind);
    const size_t defaultIndex = DefaultButtonIndex(type, buttons.size());
    auto isButton = [&](int answer) {
        return std::any_of(buttons.begin(), buttons.end(), [&](const BoxButton& b) { return b.id == answer; });
    };
    if (D().messageBox) {
        // The answer must be one of the box's buttons; anything else counts as the cancel button.
        const int answer = D().messageBox(req);
        return isButton(answer) ? answer : BoxFallback(kind);
    }
    if (BackendInteractive()) {
        // The same box on the screen: the button its caller names is the
        // default one, outlined, with the focus, and pressed by Return;
        // each button's underlined letter presses it.
        DialogTemplate t;
        t.caption = req.caption;
        t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
        // The text wraps within the box's width; the box grows downwards
        // to hold every line of it.
        const short textWidth = 240;
        LOGFONT lf;
        // Built just as CreateDialogIndirectParam builds the dialog's font, so the text measured
        // here wraps at the same places as in the box.
        lf.lfHeight = -MulDiv(t.pointSize, 96, 72);
        lf.lfWeight = FW_NORMAL;
        std::strncpy(lf.lfFaceName, t.fontName.c_str(), LF_FACESIZE - 1);
        HFONT font = CreateFontIndirect(&lf);
        const SIZE bu = DialogBaseUnits(font);
        RECT measure{0, 0, MulDiv(textWidth, bu.cx, 4), 0};
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font);
        DrawText(dc, req.text.c_str(), -1, &measure, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        DeleteObject(font);
        // The measured pixels go back into dialog units, with 4 units to spare for rounding. Three
        // lines of 13 pixels with a base height of 13 give 39 * 8 / 13 = 24, so the text is 28
        // high, the buttons start at 48 and the box is 72 high.
        const int textUnits = MulDiv(measure.bottom - measure.top, 8, std::max<LONG>(1, bu.cy));
        const short textHeight = short(std::max(16, textUnits + 4));
        t.cx = short(textWidth + 20);
        t.cy = short(textHeight + 44);
        // SS_NOPREFIX matches the DT_NOPREFIX used for measuring: an ampersand in the message is
        // shown as it is and does not underline a letter.
        t.items.push_back(DialogItemTemplate{WC_STATIC, req.text, -1, WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 10, 10,
                                             textWidth, textHeight});
        const short buttonsTop = short(textHeight + 20);
        // Each button takes 55 units, 50 for itself and 5 for the gap. In the box of 260, two
        // buttons start at 145 and 200, and the last ends at 250, level with the right edge of the
        // text.
        short x = short(t.cx - 5 - 55 * short(buttons.size()));
        for (size_t i = 0; i < buttons.size(); ++i)
            t.items.push_back(DialogItemTemplate{
                WC_BUTTON, buttons[i].label, buttons[i].id,
                DWORD(WS_VISIBLE | WS_TABSTOP | (i == defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON)), 0,
                short(x + 55 * short(i)), buttonsTop, 50, 14});
        const INT_PTR r = DialogBoxIndirectParam(nullptr, &t, owner, MessageBoxProc, 0);
        // Closing a Yes/No box yields IDCANCEL, which is not one of its buttons and so becomes
        // IDNO; the -1 of a dialog that could not be created is replaced the same way.
        return isButton(int(r)) ? int(r) : BoxFallback(kind);
    }
    if (D().defaultAnswers) {
        // A program run without a screen: nobody can read the box, so its
        // text goes to standard error and its default button answers.
        std::fprintf(stderr, "%s: %s\n", req.caption.c_str(), req.text.c_str());
        std::fflush(stderr);
        return buttons[defaultIndex].id;
    }
    MissingResponder(("message box \"" + req.caption + "\": " + req.text).c_str());
    return BoxFallback(kind);
}

// ============================================================================
// File and colour dialogs

namespace {

// lpstrFile works both ways: it brings the suggested name in and takes the chosen path out. It is
// written only on success, so after a cancel or an error the caller's text is unchanged.
BOOL FileDialog(OPENFILENAME* ofn, bool save)
{
    if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0)
        return FALSE;
    ui::FileDialogRequest req;
    req.owner = ofn->hwndOwner;
    req.save = save;
    req.title = ofn->lpstrTitle ? ofn->lpstrTitle : "";
    if (ofn->lpstrFilter) {
        // Pairs of zero-terminated strings, ending with an empty one.
        const char* p = ofn->lpstrFilter;
        while (*p) {
            size_t n = std::strlen(p);
            // The strings are joined with bars, so "Text", "*.txt" arrives as "Text|*.txt".
            if (!req.filter.empty())
                req.filter += '|';
            req.filter.append(p, n);
            p += n + 1;
        }
    }
    req.initialDir = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : "";
    req.initialFile = ofn->lpstrFile;
    req.defaultExtension = ofn->lpstrDefExt ? ofn->lpstrDefExt : "";
    req.flags = ofn->Flags;
    std::optional<std::string> path;
    if (D().file)
        path = D().file(req);
    else if (UseRealModalWindows())
        path = RunFileWindow(req, int(ofn->nFilterIndex));
    else {
        MissingResponder(save ? "save-file dialog" : "open-file dialog");
        return FALSE;
    }
    if (!path)
        return FALSE;
    std::string p = *path;
    // Only a dot after the last slash counts as an extension: with the default "txt", "/a.b/notes"
    // becomes "/a.b/notes.txt", while "/a.b/notes.md" stays as it is.
    if (!req.defaultExtension.empty() && p.find('.', p.find_last_of('/') == std::string::npos ? 0 : p.find_last_of('/')) == std::string::npos)
        p += "." + req.defaultExtension;
    // The extra one is for the terminating zero. The last error set here is what sets this failure
    // apart from a cancel, which also returns FALSE.
    if (p.size() + 1 > ofn->nMaxFile) {
        SetLastError(0x3003); // buffer too small
        return FALSE;
    }
    std::memcpy(ofn->lpstrFile, p.c_str(), p.size() + 1);
    size_t slash = p.find_last_of('/');
    // Both offsets count from the start of the path: "/a/scene.txt" gives 3 for the name and 9 for
    // the extension. An extension offset of 0 means there is none, also when the only dot is in a
    // folder name.
    ofn->nFileOffset = WORD(slash == std::string::npos ? 0 : slash + 1);
    size_t dot = p.find_last_of('.');
    ofn->nFileExtension = WORD(dot == std::string::npos || (slash != std::string::npos && dot < slash) ? 0 : dot + 1);
    return TRUE;
}

} // namespace

BOOL GetOpenFileName(OPENFILENAME* ofn) { return FileDialog(ofn, false); }
BOOL GetSaveFileName(OPENFILENAME* ofn) { return FileDialog(ofn, true); }

namespace ui {

std::optional<COLORREF> RunColorDialog(HWND owner, const std::string& title, COLORREF initial,
                                       std::function<void(COLORREF)> change)
{
    ColorDialogRequest req;
    req.owner = owner;
    req.title = title;
    req.initial = initial;
    // An empty callback is replaced by one that does nothing, so whoever runs the dialog can
    // report colours without testing for it.
    req.change = change ? change : [](COLORREF) {};
    if (!D().color) {
        if (UseRealModalWindows())
            return RunColorWindow(owner, title, initial, req.change);
        MissingResponder(("colour dialog \"" + title + "\"").c_str());
        return std::nullopt;
    }
    // A responder is kept under the same modal rule as a real dialog; null is passed because there
    // is no dialog window to leave enabled.
    std::vector<HWND> disabled = DisableOtherTopLevels(nullptr);
    std::optional<COLORREF> r = D().color(req);
    ReenableTopLevels(disabled);
    return r;
}

void SetMessageBoxResponder(MessageBoxResponder r) { D().messageBox = std::move(r); }
void SetDialogResponder(DialogResponder r) { D().dialog = std::move(r); }
void SetMenuResponder(MenuResponder r) { D().menu = std::move(r); }
void SetColorResponder(ColorResponder r) { D().color = std::move(r); }
void SetFileResponder(FileResponder r) { D().file = std::move(r); }
void ClearResponders()
{
    D().messageBox = nullptr;
    D().dialog = nullptr;
    D().menu = nullptr;
    D().color = nullptr;
    D().file = nullptr;
}
void SetMissingResponderHandler(std::function<void(const std::string&)> handler) { D().missing = std::move(handler); }
void UseInteractiveFallbacks(bool on) { D().fallbacks = on; }
void AnswerMessageBoxesWithDefaults(bool on) { D().defaultAnswers = on; }
// The reference is to the stored responder itself, so a later SetMenuResponder or ClearResponders
// changes what it refers to.
const MenuResponder& CurrentMenuResponder() { return D().menu; }

void RegisterDialogTemplate(HINSTANCE module, int id, DialogTemplate tmpl)
{
    // A map keeps its entries at fixed addresses, so the pointer given to the registry stays good
    // as more templates are added. Registering the same id again overwrites the template in place,
    // which is why DialogBoxParam works on a copy.
    DialogTemplate& stored = D().templates[{module, id}];
    stored = std::move(tmpl);
    RegisterResource(module, ResourceEntry{RT_DIALOG, id, &stored, 1});
}

const DialogTemplate* FindDialogTemplate(HINSTANCE module, int id)
{
    if (const ResourceEntry* e = FindModuleResource(module, RT_DIALOG, id))
        return static_cast<const DialogTemplate*>(e->data);
    // The registry refuses a null module handle; such templates are found here.
    auto it = D().templates.find({module, id});
    return it == D().templates.end() ? nullptr : &it->second;
}

int FirstCheckedInGroup(HWND dialog, int firstId)
{
    HWND c = GetDlgItem(dialog, firstId);
    if (!c)
        return 0;
    auto& kids = dialog->children;
    auto it = std::find(kids.begin(), kids.end(), c);
    for (; it != kids.end(); ++it) {
        // The group runs from firstId up to the next control with WS_GROUP; the first control
        // usually carries that flag too and must not end its own group. With 101 and 110 starting
        // groups and 102 checked, the answer for 101 is 102; with nothing checked it is 0.
        if (it != kids.begin() && *it != c && ((*it)->style & WS_GROUP))
            break;
        if (SendMessage(*it, BM_GETCHECK, 0, 0) == BST_CHECKED)
            return int((*it)->id);
    }
    return 0;
}

void ClampToMonitor(HWND hwnd)
{
    if (!IsWindow(hwnd))
        return;
    RECT r;
    GetWindowRect(hwnd, &r);
    RECT m = MonitorRect();
    int w = r.right - r.left, h = r.bottom - r.top;
    // The left and top edges are applied last, so a window larger than the monitor keeps its upper
    // left corner in view. On a monitor from 0 to 1920, a window 300 wide at 1800 moves to 1620.
    int x = std::max(m.left, std::min(r.left, m.right - w));
    int y = std::max(m.top, std::min(r.top, m.bottom - h));
    if (x != r.left || y != r.top)
        SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace ui
