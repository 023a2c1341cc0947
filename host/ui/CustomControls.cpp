// The host's custom controls. Each control's state object is also the
// interface the Get... functions hand out, so the interface lives exactly as
// long as its window.
#include "host/ui/CustomControls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/base/Log.h"
#include "host/ui/Dialog.h"
#include "host/ui/Modal.h"
#include "host/ui/ControlPaint.h"
#include "host/ui/WindowImpl.h"

using namespace ui::detail;

namespace {

// The state is made on the first call for a window, whether that comes from its window procedure
// or from a Get... function. The cast gives null when the window already carries a state of
// another type.
template <typename T>
T* StateOf(HWND hwnd)
{
    if (!IsWindow(hwnd))
        return nullptr;
    if (!hwnd->control) {
        auto s = std::make_unique<T>();
        s->hwnd = hwnd;
        hwnd->control = std::move(s);
    }
    return dynamic_cast<T*>(hwnd->control.get());
}

// The object has two bases, so its interface part need not share the object's own address. That is
// why the code below casts to the interface before putting a pointer into an LPARAM.
template <typename Base>
struct ControlBase : ControlState, Base {
    HWND hwnd = nullptr;
    HWND GetHwnd() override { return hwnd; }
    void Enable(BOOL onOff) override { EnableWindow(hwnd, onOff); }
    BOOL IsEnabled() override { return IsWindowEnabled(hwnd); }
};

// ---------------------------------------------------------------------------
// Custom edit

struct CustEditState : ControlBase<ICustEdit> {
    bool wantReturn = false;
    bool gotReturn = false;
    bool notifyOnKillFocus = true;
    bool bold = false;
    HWND spinner = nullptr; // the spinner this edit is linked to
    std::string committed;  // the text last confirmed

    void GetText(char* text, int count) override { GetWindowText(hwnd, text, count); }
    std::string GetText() override { return GetWindowTextString(hwnd); }
    void SetText(const char* text) override
    {
        SetWindowText(hwnd, text);
        // Read back from the window, so that losing the focus afterwards with nothing typed does
        // not count as an edit in CommitEdit.
        committed = GetText();
    }
    void SetText(int value) override { SetText(std::to_string(value).c_str()); }
    void SetText(float value, int precision) override
    {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", std::clamp(precision, 0, 9), double(value));
        SetText(buf);
    }
    int GetInt(BOOL* valid) override
    {
        std::string s = GetText();
        char* end = nullptr;
        long v = std::strtol(s.c_str(), &end, 10);
        // The whole text has to be a number: "12" gives 12, while "12a" and an empty field give 0
        // with *valid FALSE.
        bool ok = !s.empty() && end && *end == 0;
        if (valid)
            *valid = ok;
        return ok ? int(std::clamp<long>(v, INT32_MIN, INT32_MAX)) : 0;
    }
    float GetFloat(BOOL* valid) override
    {
        const double v = GetDouble(valid);
        // A number past a float's range is no number the field can give.
        if (valid && *valid && !std::isfinite(float(v)))
            *valid = FALSE;
        // A text like 1e39 is finite as a double but not as a float; the result is 0 here even
        // when the caller passed no valid pointer.
        return std::isfinite(float(v)) ? float(v) : 0.0f;
    }
    // The text as a double: every integer an int holds reads exactly.
    double GetDouble(BOOL* valid)
    {
        std::string s = GetText();
        char* end = nullptr;
        double v = std::strtod(s.c_str(), &end);
        // strtod also accepts "inf" and "nan" and overflows to infinity; the finite test refuses
        // them.
        bool ok = !s.empty() && end && *end == 0 && std::isfinite(v);
        if (valid)
            *valid = ok;
        return ok ? v : 0.0;
    }
    void WantReturn(BOOL yesNo) override { wantReturn = yesNo != 0; }
    BOOL GotReturn() override
    {
        // Reading clears the flag, so one press of Return is reported once.
        bool r = gotReturn;
        gotReturn = false;
        return r;
    }
    void GiveFocus() override { SetFocus(hwnd); }
    BOOL HasFocus() override { return GetFocus() == hwnd; }
    // This switch covers an edit without a spinner; a linked edit commits on focus loss whatever
    // it says.
    void SetNotifyOnKillFocus(BOOL onOff) override { notifyOnKillFocus = onOff != 0; }
    void SetBold(BOOL onOff) override { bold = onOff != 0; }
};

struct SpinnerState;
void SpinnerFromEdit(SpinnerState* spin, HWND edit);
SpinnerState* SpinnerOf(HWND hwnd);

// Called when an edit's text is to be taken over: on Return, and on losing the focus. A linked
// edit passes its text to the spinner, whose CC_SPINNER_CHANGE tells the parent; another edit
// tells the parent itself with WM_CUSTEDIT_ENTER.
void CommitEdit(HWND hwnd, CustEditState* st, bool byReturn)
{
    // Set before anything is sent, so that the parent can ask GotReturn while it handles the
    // message.
    if (byReturn)
        st->gotReturn = true;
    // The IsWindow test lets an edit that outlives its spinner go back to reporting for itself.
    if (st->spinner && IsWindow(st->spinner)) {
        SpinnerFromEdit(SpinnerOf(st->spinner), hwnd);
        return;
    }
    std::string now = st->GetText();
    // Return reports even an unchanged text; losing the focus reports just a change since the last
    // commit or SetText.
    if (!byReturn && now == st->committed)
        return;
    // Recorded before the send: if the handler takes the focus away, the nested WM_KILLFOCUS finds
    // nothing new and stays silent.
    st->committed = now;
    if (hwnd->parent)
        SendMessage(hwnd->parent, WM_CUSTEDIT_ENTER, WPARAM(hwnd->id), reinterpret_cast<LPARAM>(hwnd));
}

LRESULT CustEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The edit's own state lives in the standard edit; this one rides along.
    static thread_local bool inner = false;
    (void)inner;
    auto* st = static_cast<CustEditState*>(hwnd->userData ? reinterpret_cast<CustEditState*>(hwnd->userData) : nullptr);
    switch (msg) {
    case WM_NCCREATE: {
        // The state hangs on userData from here until WM_NCDESTROY; messages outside that span run
        // with st null, hence the tests of st below.
        auto* s = new CustEditState;
        s->hwnd = hwnd;
        hwnd->userData = reinterpret_cast<LONG_PTR>(s);
        return EditProc(hwnd, msg, wParam, lParam);
    }
    case WM_NCDESTROY:
        delete st;
        hwnd->userData = 0;
        return 0;
    case WM_CHAR:
        if (wParam == 13 && st) {
            CommitEdit(hwnd, st, true);
            return 0;
        }
        break;
    case WM_KILLFOCUS: {
        // EditProc finishes the focus change first. Should the window go away during that call, st
        // goes with it, so IsWindow is asked before st is read.
        LRESULT r = EditProc(hwnd, msg, wParam, lParam);
        if (st && IsWindow(hwnd) && (st->notifyOnKillFocus || st->spinner))
            CommitEdit(hwnd, st, false);
        return r;
    }
    case WM_GETDLGCODE:
        return 0x4 | 0x80 | 0x1; // all keys: Return stays in the edit
    default:
        break;
    }
    return EditProc(hwnd, msg, wParam, lParam);
}

CustEditState* CustEditOf(HWND hwnd)
{
    // The class is checked first because another window's userData can hold something else
    // entirely.
    if (!IsClass(hwnd, CUSTEDITWINDOWCLASS) || !hwnd->userData)
        return nullptr;
    return reinterpret_cast<CustEditState*>(hwnd->userData);
}

// ---------------------------------------------------------------------------
// Spinner

int g_spinnerTicksPerFrame = 160;

// A time in frames as a person counts them: whole frames as integers, a
// fraction with at most three decimals and no trailing zeros.
std::string FramesText(double ticks)
{
    // With 160 ticks per frame, 320 ticks give "2" and 240 give "1.500", trimmed to "1.5".
    const long long t = std::llround(ticks), tpf = g_spinnerTicksPerFrame;
    if (t % tpf == 0)
        return std::to_string(t / tpf);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", double(t) / double(tpf));
    std::string text(buf);
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

struct SpinnerState : ControlBase<ISpinnerControl> {
    // Held in double: an integer spinner holds every int exactly (a float
    // would make 16777217 read 16777216 and 999999999 read 1000000000).
    double value = 0;
    // Wide enough to act as no limit until SetLimits is called.
    double minimum = -1e30, maximum = 1e30;
    // 0.1 doubles as the mark of a scale nobody has set: SetLimits with ints and LinkToEdit
    // replace it with 1 for integer spinners.
    float scale = 0.1f;
    double resetValue = 0;
    bool isInt = false;
    bool autoScale = false;
    bool indeterminate = false;
    EditSpinnerType editType = EDITTYPE_FLOAT;
    HWND edit = nullptr;
    // Interaction
    bool tracking = false;
    // Tells a drag from a click: a press released without movement takes one arrow step on
    // release.
    bool moved = false;
    int startY = 0;
    double startValue = 0;
    int arrow = 0; // +1 up, -1 down
    // The number typed, while its change is being told (GetTypedValue).
    bool telling = false;
    double typed = 0;

    // The clamp comes first so that the rounded value fits an int. Halves round away from zero:
    // 2.5 becomes 3 and -2.5 becomes -3.
    double Quantised(double v) const { return isInt ? std::round(std::clamp(v, double(INT32_MIN), double(INT32_MAX))) : v; }
    bool IsTime() const { return editType == EDITTYPE_TIME; }
    // What one arrow click or one pixel of drag adds: the scale; a time
    // spinner's scale counts whole ticks, at least one.
    double Step() const { return IsTime() ? std::max(1.0, std::round(double(scale))) : double(scale); }
    // Writes the value into the linked edit, or does nothing when there is none. The text is a
    // rounded view: a float spinner holding 0.12345 shows 0.123 while value keeps the rest. An
    // indeterminate spinner shows an empty field, and its value stays stored.
    void Show()
    {
        if (!IsWindow(edit))
            return;
        CustEditState* e = CustEditOf(edit);
        char buf[64];
        if (indeterminate)
            buf[0] = 0;
        else if (IsTime())
            std::snprintf(buf, sizeof buf, "%s", FramesText(value).c_str());
        else if (isInt)
            std::snprintf(buf, sizeof buf, "%lld", std::llround(value));
        else
            std::snprintf(buf, sizeof buf, "%.3f", double(float(value)));
        if (e)
            e->SetText(buf);
        else
            SetWindowText(edit, buf);
    }
    // The high word of wParam is 1 for a change made by an arrow click or a drag, 0 otherwise. The
    // parent gets the interface pointer, so it can read the new value straight from the message.
    void Notify(bool dragging)
    {
        if (hwnd->parent)
            SendMessage(hwnd->parent, CC_SPINNER_CHANGE, MAKEWPARAM(hwnd->id, dragging ? 1 : 0),
                        reinterpret_cast<LPARAM>(static_cast<ISpinnerControl*>(this)));
    }
    // A value from the user: clamped to the limits.
    void SetFromUser(double v, bool dragging)
    {
        // Clamped to the limits first and rounded after, so an integer spinner ends on a whole
        // number: 7.6 with limits 0 to 5 gives 5, with limits 0 to 10 gives 8.
        v = Quantised(std::clamp(v, minimum, maximum));
        indeterminate = false;
        value = v;
        Show();
        // Value and text are up to date before the parent hears of the change. telling is dropped
        // only afterwards, so GetTypedValue answers during this send and not later.
        Notify(dragging);
        telling = false;
    }
    // A number typed into the edit: the change tells what was typed.
    void SetFromTyping(double v)
    {
        // Typing 150 into a spinner limited to 100 sets value to 100, but a handler of the change
        // can still learn of the 150 through GetTypedValue.
        telling = true;
        typed = v;
        SetFromUser(v, false);
    }
    bool GetTypedValue(double* out) override
    {
        if (telling && out)
            *out = typed;
        return telling;
    }

    float GetFVal() override { return float(value); }
    // Clamped before the rounding, as a float spinner may hold numbers no int can.
    int GetIVal() override { return int(std::llround(std::clamp(value, double(INT32_MIN), double(INT32_MAX)))); }
    void SetScale(float s) override { scale = s; }
    float GetScale() override { return scale; }
    void SetAutoScale(BOOL on) override { autoScale = on != 0; }
    void SetValue(float v, int notify) override { SetExact(double(v), notify); }
    void SetValue(int v, int notify) override { SetExact(double(v), notify); }
    // Both SetValue overloads come here. Values set by code skip the limits: 150 on a spinner
    // limited to 100 is held and shown as 150. The user's changes are clamped in SetFromUser, and
    // the stored value in SetRange when limitCurrent is set.
    void SetExact(double v, int notify)
    {
        value = Quantised(v);
        indeterminate = false;
        Show();
        if (notify)
            Notify(false);
    }
    // The int overload also turns the spinner into an integer one; the float overload leaves isInt
    // as it is. So the argument types at the call choose more than precision.
    void SetLimits(int lo, int hi, int limitCurrent) override
    {
        isInt = true;
        if (scale == 0.1f)
            scale = 1;
        SetRange(double(lo), double(hi), limitCurrent);
    }
    void SetLimits(float lo, float hi, int limitCurrent) override { SetRange(double(lo), double(hi), limitCurrent); }
    void SetRange(double lo, double hi, int limitCurrent)
    {
        // Limits given in reverse are put in order, so 10 and 0 mean 0 to 10; std::clamp needs the
        // lower one first.
        minimum = std::min(lo, hi);
        maximum = std::max(lo, hi);
        if (limitCurrent) {
            // The parent is not notified of a value moved by new limits.
            value = std::clamp(value, minimum, maximum);
            Show();
        }
    }
    float GetMin() override { return float(minimum); }
    float GetMax() override { return float(maximum); }
    void LinkToEdit(HWND e, EditSpinnerType type) override
    {
        edit = e;
        editType = type;
        // Time counts as integer because its value is held in whole ticks, though it is shown in
        // frames.
        isInt = type == EDITTYPE_INT || type == EDITTYPE_POS_INT || type == EDITTYPE_TIME;
        if (isInt && scale == 0.1f)
            scale = 1;
        // The positive types raise the lower limit to 0 at this moment; a later SetLimits replaces
        // it.
        if (type == EDITTYPE_POS_INT || type == EDITTYPE_POS_FLOAT || type == EDITTYPE_POS_UNIVERSE)
            minimum = std::max(minimum, 0.0);
        // The link runs both ways: edit lets Show write the text, and spinner makes the edit's
        // commits come to SpinnerFromEdit.
        if (CustEditState* ce = CustEditOf(e))
            ce->spinner = hwnd;
        Show();
    }
    HWND GetLinkedEdit() override { return edit; }
    void SetIndeterminate(BOOL on) override
    {
        indeterminate = on != 0;
        Show();
    }
    BOOL IsIndeterminate() override { return indeterminate; }
    void SetResetValue(float v) override { resetValue = v; }
    void SetResetValue(int v) override { resetValue = double(v); }
    // Disabling a spinner disables its linked edit too.
    void Enable(BOOL onOff) override
    {
        EnableWindow(hwnd, onOff);
        if (IsWindow(edit))
            EnableWindow(edit, onOff);
    }
};

SpinnerState* SpinnerOf(HWND hwnd) { return IsClass(hwnd, SPINNERWINDOWCLASS) ? StateOf<SpinnerState>(hwnd) : nullptr; }

// Takes over the text of a linked edit on commit: a readable number becomes the value through
// SetFromTyping, anything else puts the old text back.
void SpinnerFromEdit(SpinnerState* spin, HWND edit)
{
    if (!spin)
        return;
    CustEditState* e = CustEditOf(edit);
    BOOL valid = FALSE;
    // Read in double: an integer typed past 2^24 stays the integer typed.
    double v = e ? e->GetDouble(&valid) : 0.0;
    if (!valid) {
        // An unreadable entry (letters, an emptied field) shows the old value
        // again and changes nothing; the words say so, as a refused value's
        // do (the editor shows a warning logged without a dialog in its
        // status line). An indeterminate spinner's field is empty by itself.
        const std::string typed = e ? e->GetText() : std::string();
        const bool emptied = typed.find_first_not_of(" \t") == std::string::npos;
        // Show overwrites the field, so what was typed is saved above and what is shown is read
        // below. With value 5 in an integer spinner, "abc" logs that it is not a number and that
        // the value stays 5.
        spin->Show();
        if (emptied && spin->indeterminate)
            return;
        const std::string shown = e ? e->GetText() : std::string();
        // The reason leads: a status line shows the title first.
        const std::string why = emptied ? std::string("The field was left empty") : "\"" + typed + "\" is not a number";
        GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, why.c_str(), "%s", ("the value stays " + shown + ".").c_str());
        return;
    }
    // 1.5 frames at 160 ticks per frame become 240 ticks; Quantised then rounds to a whole tick.
    if (spin->IsTime())
        v *= double(g_spinnerTicksPerFrame); // typed in frames, held in ticks
    spin->SetFromTyping(v);
}

LRESULT SpinnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    SpinnerState* st = StateOf<SpinnerState>(hwnd);
    auto buttonMsg = [&](UINT m, bool flag) {
        if (hwnd->parent)
            SendMessage(hwnd->parent, m, MAKEWPARAM(hwnd->id, flag ? 1 : 0),
                        reinterpret_cast<LPARAM>(static_cast<ISpinnerControl*>(st)));
    };
    switch (msg) {
    case WM_PAINT:
        Paint(hwnd, [&](HDC dc, RECT r) {
            bool en = IsWindowEnabled(hwnd);
            RECT up{r.left, r.top, r.right, r.bottom / 2}, down{r.left, r.bottom / 2, r.right, r.bottom};
            FillColor(dc, r, 0xE1E1E1);
            FrameColor(dc, up, 0xADADAD);
            FrameColor(dc, down, 0xADADAD);
            HBRUSH b = CreateSolidBrush(en ? 0x404040 : 0xA0A0A0);
            HGDIOBJ ob = SelectObject(dc, b), op = SelectObject(dc, GetStockObject(NULL_PEN));
            int cx = (r.left + r.right) / 2;
            POINT a[3] = {{cx - 3, up.bottom - 2}, {cx + 4, up.bottom - 2}, {cx, up.top + 2}};
            POINT d[3] = {{cx - 3, down.top + 2}, {cx + 4, down.top + 2}, {cx, down.bottom - 2}};
            Polygon(dc, a, 3);
            Polygon(dc, d, 3);
            // The old brush and pen go back in before the brush is deleted, since GDI does not
            // delete an object that is selected into a device context.
            SelectObject(dc, ob);
            SelectObject(dc, op);
            DeleteObject(b);
        });
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN: {
        RECT r;
        GetClientRect(hwnd, &r);
        // The press only records where it began; the value changes on the first movement or on
        // release. The parent gets CC_SPINNER_BUTTONDOWN first, the changes next and
        // CC_SPINNER_BUTTONUP last, and can treat them as one step.
        st->tracking = true;
        st->moved = false;
        st->startY = GET_Y_LPARAM(lParam);
        st->startValue = st->value;
        st->arrow = GET_Y_LPARAM(lParam) < r.bottom / 2 ? 1 : -1;
        SetCapture(hwnd);
        buttonMsg(CC_SPINNER_BUTTONDOWN, true);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (st->tracking && GetCapture() == hwnd) {
            int dy = st->startY - GET_Y_LPARAM(lParam);
            // dy is positive upwards. Once moved is set, coming back to the starting height still
            // counts and restores the starting value.
            if (dy != 0 || st->moved) {
                st->moved = true;
                // Computed from startValue rather than added up, so rounding and clamping on the
                // way leave no drift: from 10 with step 1, five pixels up give 15 and two down
                // from the start give 8.
                st->SetFromUser(st->startValue + double(dy) * st->Step(), true);
            }
        }
        return 0;
    case WM_LBUTTONUP:
        if (!st->tracking)
            return 0;
        // tracking has to be off before ReleaseCapture, which sends WM_CAPTURECHANGED; that case
        // would otherwise report a second CC_SPINNER_BUTTONUP.
        st->tracking = false;
        if (GetCapture() == hwnd)
            ReleaseCapture();
        if (!st->moved)
            st->SetFromUser(st->value + double(st->arrow) * st->Step(), true);
        buttonMsg(CC_SPINNER_BUTTONUP, true);
        return 0;
    case WM_RBUTTONDOWN:
        if (st->tracking) {
            // A right click during a drag cancels it.
            st->tracking = false;
            if (GetCapture() == hwnd)
                ReleaseCapture();
            // The starting value returns and is told before the button message, whose 0 in the
            // high word marks the drag as cancelled.
            st->value = st->startValue;
            st->Show();
            st->Notify(false);
            buttonMsg(CC_SPINNER_BUTTONUP, false);
        } else {
            st->SetFromUser(st->resetValue, false); // a right click resets
        }
        return 0;
    case WM_CAPTURECHANGED:
        if (st->tracking) {
            // The mouse was taken away mid-drag (the window closing, another
            // window capturing it): the drag ends where it got to, so that
            // its owner closes the step it opened at the press.
            st->tracking = false;
            buttonMsg(CC_SPINNER_BUTTONUP, true);
        }
        return 0;
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

// ---------------------------------------------------------------------------
// Custom button

struct CustButtonState : ControlBase<ICustButton> {
    CustButType type = CBT_PUSH;
    bool checked = false;
    bool pushed = false;
    bool checkHighlight = true;
    COLORREF highlight = RGB(255, 222, 0);
    HIMAGELIST images = nullptr;
    // In the order out enabled, in enabled, out disabled, in disabled; -1 means no picture, and
    // the button draws its text.
    int image[4] = {-1, -1, -1, -1};
    int imageW = 0, imageH = 0;
    std::string tooltip;
    bool downNotify = false;
    bool rightNotify = false;

    void GetText(char* text, int count) override { GetWindowText(hwnd, text, count); }
    std::string GetText() override { return GetWindowTextString(hwnd); }
    void SetText(const char* text) override
    {
        SetWindowText(hwnd, text);
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    void SetImage(HIMAGELIST list, int oe, int ie, int od, int id, int w, int h) override
    {
        images = list;
        image[0] = oe;
        image[1] = ie;
        image[2] = od;
        image[3] = id;
        imageW = w;
        imageH = h;
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    void SetType(CustButType t) override { type = t; }
    CustButType GetType() override { return type; }
    void SetCheck(BOOL c) override
    {
        checked = c != 0;
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    BOOL IsChecked() override { return checked; }
    void SetCheckHighlight(BOOL h) override { checkHighlight = h != 0; }
    void SetHighlightColor(COLORREF c) override
    {
        highlight = c;
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    COLORREF GetHighlightColor() override { return highlight; }
    void SetTooltip(BOOL onOff, const char* text) override { tooltip = onOff && text ? text : ""; }
    std::string GetTooltip() override { return tooltip; }
    void SetButtonDownNotify(BOOL n) override { downNotify = n != 0; }
    void SetRightClickNotify(BOOL n) override { rightNotify = n != 0; }
};

LRESULT CustButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    CustButtonState* st = StateOf<CustButtonState>(hwnd);
    auto notify = [&](WORD code) {
        if (hwnd->parent)
            SendMessage(hwnd->parent, WM_COMMAND, MAKEWPARAM(hwnd->id, code), reinterpret_cast<LPARAM>(hwnd));
    };
    switch (msg) {
    case WM_PAINT:
        Paint(hwnd, [&](HDC dc, RECT r) {
            bool en = IsWindowEnabled(hwnd);
            bool in = st->pushed || (st->type == CBT_CHECK && st->checked);
            COLORREF face = (st->type == CBT_CHECK && st->checked && st->checkHighlight) ? st->highlight : 0xE1E1E1;
            FillColor(dc, r, face);
            RECT e = r;
            DrawEdge(dc, &e, in ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
            // Two steps for disabled and one for pressed: a disabled, pressed-in button uses
            // image[3].
            int idx = st->image[(en ? 0 : 2) + (in ? 1 : 0)];
            if (st->images && idx >= 0) {
                ImageList_Draw(st->images, idx, dc, (r.right - st->imageW) / 2 + (in ? 1 : 0),
                               (r.bottom - st->imageH) / 2 + (in ? 1 : 0), ILD_TRANSPARENT);
            } else {
                SetTextColor(dc, en ? 0x000000 : 0x6D6D6D);
                RECT t = r;
                if (in)
                    OffsetRect(&t, 1, 1);
                DrawText(dc, hwnd->text.c_str(), -1, &t, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_END_ELLIPSIS);
            }
        });
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN:
    // The class asks for double clicks, so the second of two quick presses arrives as
    // WM_LBUTTONDBLCLK; treated as a press it still gives a click.
    case WM_LBUTTONDBLCLK:
        st->pushed = true;
        SetCapture(hwnd);
        InvalidateRect(hwnd, nullptr, TRUE);
        if (st->downNotify)
            notify(BN_BUTTONDOWN);
        return 0;
    case WM_MOUSEMOVE:
        // Holding the capture means the press began here. Sliding off lifts the button and sliding
        // back presses it again, as the release will count as a click only inside.
        if (GetCapture() == hwnd) {
            RECT r;
            GetClientRect(hwnd, &r);
            bool inside = PtInRect(&r, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            if (inside != st->pushed) {
                st->pushed = inside;
                InvalidateRect(hwnd, nullptr, TRUE);
            }
        }
        return 0;
    case WM_LBUTTONUP: {
        if (GetCapture() != hwnd)
            return 0;
        ReleaseCapture();
        RECT r;
        GetClientRect(hwnd, &r);
        bool inside = PtInRect(&r, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        st->pushed = false;
        // Flipped before any message goes out, so the BN_CLICKED handler reads the new state from
        // IsChecked.
        if (inside && st->type == CBT_CHECK)
            st->checked = !st->checked;
        InvalidateRect(hwnd, nullptr, TRUE);
        // BN_BUTTONUP pairs with BN_BUTTONDOWN and comes wherever the mouse is released;
        // BN_CLICKED needs the release inside. The BN_BUTTONUP handler may destroy the button,
        // hence the window test between them.
        if (st->downNotify)
            notify(BN_BUTTONUP);
        if (inside && IsWindow(hwnd))
            notify(BN_CLICKED);
        return 0;
    }
    case WM_RBUTTONUP:
        if (st->rightNotify)
            notify(BN_RIGHTCLICK);
        return 0;
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

// ---------------------------------------------------------------------------
// Colour swatch

struct SwatchState : ControlBase<IColorSwatch> {
    COLORREF color = 0;
    std::string title = "Color";
    COLORREF GetColor() override { return color; }
    // Returns the previous colour. A COLORREF uses its low 24 bits, so the top byte is cleared;
    // with notify set, the parent gets CC_COLOR_CHANGE with 0 in the high word, as for a final
    // choice.
    COLORREF SetColor(COLORREF c, int notify) override
    {
        COLORREF old = color;
        color = c & 0xFFFFFF;
        InvalidateRect(hwnd, nullptr, TRUE);
        if (notify && hwnd->parent)
            SendMessage(hwnd->parent, CC_COLOR_CHANGE, MAKEWPARAM(hwnd->id, 0),
                        reinterpret_cast<LPARAM>(static_cast<IColorSwatch*>(this)));
        return old;
    }
    void SetTitle(const char* t) override { title = t ? t : ""; }
};

LRESULT SwatchProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    SwatchState* st = StateOf<SwatchState>(hwnd);
    auto send = [&](UINT m, bool flag) {
        if (hwnd->parent)
            SendMessage(hwnd->parent, m, MAKEWPARAM(hwnd->id, flag ? 1 : 0),
                        reinterpret_cast<LPARAM>(static_cast<IColorSwatch*>(st)));
    };
    switch (msg) {
    case WM_PAINT:
        Paint(hwnd, [&](HDC dc, RECT r) {
            FrameColor(dc, r, 0x404040);
            InflateRect(&r, -1, -1);
            FrameColor(dc, r, 0xFFFFFF);
            InflateRect(&r, -1, -1);
            FillColor(dc, r, IsWindowEnabled(hwnd) ? st->color : 0xC0C0C0);
        });
        return 0;
    case WM_ERASEBKGND:
        return 1;
    // A click runs the colour dialog to its end inside this case. The parent sees
    // CC_COLOR_BUTTONDOWN, then CC_COLOR_CHANGE with 1 in the high word for colours being tried,
    // then one with 0 for the settled colour, and last CC_COLOR_BUTTONUP telling whether the
    // choice was accepted.
    case WM_LBUTTONUP: {
        COLORREF original = st->color;
        bool changed = false;
        send(CC_COLOR_BUTTONDOWN, true);
        HWND self = hwnd;
        std::optional<COLORREF> chosen =
            ui::RunColorDialog(GetAncestorTopLevel(hwnd), st->title, original, [&](COLORREF c) {
                // The swatch can be destroyed while the dialog is up, and st goes with it; neither
                // may be touched once the window is gone.
                if (!IsWindow(self))
                    return;
                changed = true;
                st->color = c & 0xFFFFFF;
                InvalidateRect(self, nullptr, TRUE);
                send(CC_COLOR_CHANGE, true);
            });
        if (!IsWindow(self))
            return 0;
        if (chosen) {
            st->color = *chosen & 0xFFFFFF;
            InvalidateRect(hwnd, nullptr, TRUE);
            send(CC_COLOR_CHANGE, false);
        } else if (changed) {
            // Reached just when a trial colour was shown; a plain cancel has nothing to undo and
            // sends no CC_COLOR_CHANGE.
            st->color = original; // Cancel puts the first colour back
            InvalidateRect(hwnd, nullptr, TRUE);
            send(CC_COLOR_CHANGE, false);
        }
        if (IsWindow(self))
            send(CC_COLOR_BUTTONUP, chosen.has_value());
        return 0;
    }
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

// ---------------------------------------------------------------------------
// Rollup window

constexpr int kTitleHeight = 18;

struct RollupPanel {
    HWND dialog = nullptr;
    std::string title;
    bool open = true;
    int category = ROLLUP_CAT_STANDARD;
    // The dialog's own height as created; it is kept while the panel is closed, so opening it
    // again restores the size.
    int height = 0;
};

struct RollupState : ControlBase<IRollupWindow> {
    std::vector<RollupPanel> panels;
    int scroll = 0;

    int Add(HINSTANCE instance, const DialogTemplate* tmpl, int id, DLGPROC proc, const char* title, LPARAM param,
            DWORD flags, int category)
    {
        if (!tmpl)
            return -1;
        // The caller's template stays as it is. The copy becomes a plain child dialog, and
        // WS_VISIBLE is taken off so that the panel stays hidden until UpdateLayout has given it
        // its place.
        DialogTemplate copy = *tmpl;
        copy.style = (copy.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_THICKFRAME | WS_VISIBLE)) |
                     WS_CHILD | DS_CONTROL;
        HWND dlg = CreateDialogIndirectParam(instance, &copy, hwnd, proc, param);
        if (!dlg)
            return -1;
        dlg->templateId = id;
        RECT r;
        GetWindowRect(dlg, &r);
        RollupPanel p;
        p.dialog = dlg;
        p.title = title ? title : "";
        p.open = !(flags & APPENDROLL_CLOSED);
        p.category = category;
        p.height = r.bottom - r.top;
        panels.push_back(p);
        UpdateLayout();
        // Counted after UpdateLayout, which may have dropped dead panels and moved the new one to
        // a lower index.
        return int(panels.size()) - 1;
    }
    int AppendRollup(HINSTANCE instance, const char* name, DLGPROC proc, const char* title, LPARAM param, DWORD flags,
                     int category) override
    {
        int id = IS_INTRESOURCE(name) ? int(reinterpret_cast<uintptr_t>(name)) : -1;
        return Add(instance, ui::FindDialogTemplate(instance, id), id, proc, title, param, flags, category);
    }
    int AppendRollup(HINSTANCE instance, const DialogTemplate* tmpl, DLGPROC proc, const char* title, LPARAM param,
                     DWORD flags, int category) override
    {
        return Add(instance, tmpl, -1, proc, title, param, flags, category);
    }
    void DeleteRollup(int index, int count) override
    {
        if (index < 0 || count <= 0 || index >= int(panels.size()))
            return;
        // A count that reaches past the end is cut: index 2 and count 5 among four panels delete
        // two.
        int end = std::min<int>(int(panels.size()), index + count);
        std::vector<HWND> doomed;
        for (int i = index; i < end; ++i)
            doomed.push_back(panels[size_t(i)].dialog);
        // The panels leave the list before their dialogs are destroyed, so code run by the
        // destruction finds the list already settled and can change it without upsetting the loop
        // below, which walks its own copy.
        panels.erase(panels.begin() + index, panels.begin() + end);
        for (HWND d : doomed)
            if (IsWindow(d))
                DestroyWindow(d);
        UpdateLayout();
    }
    int GetNumPanels() override { return int(panels.size()); }
    HWND GetPanelDlg(int index) override
    {
        return index >= 0 && index < int(panels.size()) ? panels[size_t(index)].dialog : nullptr;
    }
    int GetPanelIndex(HWND panel) override
    {
        for (size_t i = 0; i < panels.size(); ++i)
            if (panels[i].dialog == panel)
                return int(i);
        return -1;
    }
    void SetPanelTitle(int index, const char* title) override
    {
        if (index >= 0 && index < int(panels.size())) {
            panels[size_t(index)].title = title ? title : "";
            InvalidateRect(hwnd, nullptr, TRUE);
        }
    }
    std::string GetPanelTitle(int index) override
    {
        return index >= 0 && index < int(panels.size()) ? panels[size_t(index)].title : std::string();
    }
    BOOL IsPanelOpen(int index) override { return index >= 0 && index < int(panels.size()) && panels[size_t(index)].open; }
    void SetPanelOpen(int index, BOOL open) override
    {
        if (index >= 0 && index < int(panels.size())) {
            panels[size_t(index)].open = open != 0;
            UpdateLayout();
        }
    }
    void Show() override { ShowWindow(hwnd, SW_SHOW); }
    void Hide() override { ShowWindow(hwnd, SW_HIDE); }
    // A title bar takes 18 + 2 pixels and an open panel its height + 4 more: an open panel of 100
    // and a closed one make 144. UpdateLayout, the painting and the click test step through the
    // panels with the same sums, so a change here must be made there too.
    int TotalHeight() const
    {
        int h = 0;
        for (const RollupPanel& p : panels)
            h += kTitleHeight + 2 + (p.open ? p.height + 4 : 0);
        return h;
    }
    // The one place that puts the panels where they belong. It is run after a change to the list,
    // to an open flag, to the size or to the scroll position, and turns those into scroll range,
    // dialog positions and a repaint.
    void UpdateLayout() override
    {
        // Forget panels whose dialog went away on its own.
        panels.erase(std::remove_if(panels.begin(), panels.end(), [](const RollupPanel& p) { return !IsWindow(p.dialog); }),
                     panels.end());
        RECT c;
        GetClientRect(hwnd, &c);
        int total = TotalHeight();
        // With 300 pixels of panels in a client area of 200, scroll may go from 0 to 100; when
        // everything fits it is 0.
        scroll = std::clamp(scroll, 0, std::max(0, total - int(c.bottom)));
        if (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_VSCROLL) {
            // The bar stays shown (greyed when everything fits), so the
            // panels keep their width whatever their height.
            SCROLLINFO si{};
            si.cbSize = sizeof si;
            si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
            si.nMin = 0;
            // The range is inclusive, so with total 300 and page 200 the bar's last position is
            // 299 - 200 + 1 = 100, the same limit as the clamp above.
            si.nMax = std::max(0, total - 1);
            si.nPage = UINT(std::max<LONG>(0, c.bottom));
            si.nPos = scroll;
            SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
        }
        // Title bars are painted, not windows, so y leaves room for a bar and places just the
        // dialog below it.
        int y = 2 - scroll;
        for (RollupPanel& p : panels) {
            y += kTitleHeight + 2;
            if (p.open) {
                MoveWindow(p.dialog, 4, y, std::max<LONG>(0, c.right - 8), p.height, TRUE);
                // Shown without activation, so that opening a panel or scrolling does not take the
                // focus.
                ShowWindow(p.dialog, SW_SHOWNA);
                y += p.height + 4;
            } else {
                ShowWindow(p.dialog, SW_HIDE);
            }
        }
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    int GetScrollPos() override { return scroll; }
    void SetScrollPos(int pos) override
    {
        scroll = pos;
        UpdateLayout();
    }
};

LRESULT RollupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    RollupState* st = StateOf<RollupState>(hwnd);
    switch (msg) {
    case WM_PAINT:
        Paint(hwnd, [&](HDC dc, RECT r) {
            FillColor(dc, r, 0xF0F0F0);
            int y = 2 - st->scroll;
            for (const RollupPanel& p : st->panels) {
                RECT bar{2, y, r.right - 2, y + kTitleHeight};
                FillColor(dc, bar, 0xD8D8D8);
                FrameColor(dc, bar, 0xA0A0A0);
                std::string label = std::string(p.open ? "- " : "+ ") + p.title;
                SetTextColor(dc, 0x000000);
                DrawText(dc, label.c_str(), -1, &bar, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
                y += kTitleHeight + 2 + (p.open ? p.height + 4 : 0);
            }
        });
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONUP: {
        int py = GET_Y_LPARAM(lParam);
        int y = 2 - st->scroll;
        for (RollupPanel& p : st->panels) {
            if (py >= y && py < y + kTitleHeight) {
                p.open = !p.open;
                // The loop is left right after this call, since UpdateLayout may remove panels and
                // so invalidate the loop's reference.
                st->UpdateLayout();
                return 0;
            }
            y += kTitleHeight + 2 + (p.open ? p.height + 4 : 0);
        }
        return 0;
    }
    case WM_SIZE:
        st->UpdateLayout();
        return 0;
    case WM_VSCROLL: {
        // Lines of 16 px, pages of the client height; the thumb drags.
        RECT c;
        GetClientRect(hwnd, &c);
        int pos = st->scroll;
        switch (LOWORD(wParam)) {
        case SB_LINEUP: pos -= 16; break;
        case SB_LINEDOWN: pos += 16; break;
        case SB_PAGEUP: pos -= c.bottom; break;
        case SB_PAGEDOWN: pos += c.bottom; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: pos = short(HIWORD(wParam)); break;
        case SB_TOP: pos = 0; break;
        // More than the last position; the clamp in UpdateLayout cuts it to the end.
        case SB_BOTTOM: pos = st->TotalHeight(); break;
        default: return 0;
        }
        if (pos != st->scroll)
            st->SetScrollPos(pos);
        return 0;
    }
    case WM_MOUSEWHEEL: {
        // A wheel delta of 240 is two notches, and each moves three lines of 16 pixels, 96 in all;
        // a positive delta scrolls up.
        int notches = short(HIWORD(wParam)) / WHEEL_DELTA;
        if (notches != 0)
            st->SetScrollPos(st->scroll - notches * 3 * 16);
        return 0;
    }
    case WM_COMMAND:
    case WM_NOTIFY:
    case CC_SPINNER_CHANGE:
    case CC_SPINNER_BUTTONDOWN:
    case CC_SPINNER_BUTTONUP:
    case CC_COLOR_CHANGE:
        return 0; // panels are dialogs: their controls talk to them, not to the rollup
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

// ---------------------------------------------------------------------------
// Status and toolbar

struct StatusState : ControlBase<ICustStatus> {
    std::string tooltip;
    void SetText(const char* text) override
    {
        SetWindowText(hwnd, text);
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    std::string GetText() override { return GetWindowTextString(hwnd); }
    void SetTooltip(BOOL onOff, const char* text) override { tooltip = onOff && text ? text : ""; }
};

LRESULT StatusProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Called for its effect: the first message gives the window its state.
    StateOf<StatusState>(hwnd);
    if (msg == WM_PAINT) {
        Paint(hwnd, [&](HDC dc, RECT r) {
            FillColor(dc, r, 0xF0F0F0);
            RECT e = r;
            DrawEdge(dc, &e, 0x2 /* sunken outer */, BF_RECT);
            RECT t{r.left + 3, r.top, r.right - 3, r.bottom};
            DrawText(dc, hwnd->text.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        });
        return 0;
    }
    if (msg == WM_ERASEBKGND)
        return 1;
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

struct ToolbarState : ControlBase<ICustToolbar> {
    // Used by AddTool at the time a button is added; a later SetImage does not reach buttons
    // already there.
    HIMAGELIST images = nullptr;
    std::vector<HWND> buttons;
    void SetImage(HIMAGELIST list) override { images = list; }
    void Relayout()
    {
        // Buttons stand in list order with one pixel between them: two of width 24 start at x 2
        // and 27. GetWindowRect gives screen coordinates, so just their differences are used, for
        // the size.
        int x = 2;
        for (HWND b : buttons) {
            RECT r;
            GetWindowRect(b, &r);
            MoveWindow(b, x, 2, r.right - r.left, r.bottom - r.top, TRUE);
            x += r.right - r.left + 1;
        }
    }
    void AddTool(const ToolButtonItem& item, int position) override
    {
        // Created at x 0 for the moment; Relayout moves it to its place. The menu argument carries
        // the child's id, by which GetICustButton finds it.
        HWND b = CreateWindowEx(0, CUSTBUTTONWINDOWCLASS, "", WS_CHILD | WS_VISIBLE, 0, 2, item.width, item.height,
                                hwnd, reinterpret_cast<HMENU>(intptr_t(item.id)), nullptr, nullptr);
        if (!b)
            return;
        ICustButton* cb = ::GetICustButton(b);
        cb->SetType(item.type);
        cb->SetImage(images, item.outEnabled, item.inEnabled, item.outDisabled, item.inDisabled, item.imageWidth,
                     item.imageHeight);
        // A position out of range, such as -1, appends.
        if (position < 0 || position > int(buttons.size()))
            buttons.push_back(b);
        else
            buttons.insert(buttons.begin() + position, b);
        Relayout();
    }
    void DeleteTools(int start, int count) override
    {
        if (start < 0 || start >= int(buttons.size()))
            return;
        // A negative count deletes to the end.
        int end = count < 0 ? int(buttons.size()) : std::min<int>(int(buttons.size()), start + count);
        std::vector<HWND> doomed(buttons.begin() + start, buttons.begin() + end);
        buttons.erase(buttons.begin() + start, buttons.begin() + end);
        for (HWND b : doomed)
            DestroyWindow(b);
        Relayout();
    }
    int GetNumItems() override { return int(buttons.size()); }
    int GetItemID(int index) override
    {
        return index >= 0 && index < int(buttons.size()) ? GetDlgCtrlID(buttons[size_t(index)]) : -1;
    }
    ICustButton* GetICustButton(int id) override { return ::GetICustButton(GetDlgItem(hwnd, id)); }
};

LRESULT ToolbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    StateOf<ToolbarState>(hwnd);
    switch (msg) {
    case WM_PAINT:
        Paint(hwnd, [&](HDC dc, RECT r) { FillColor(dc, r, 0xF0F0F0); });
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_COMMAND:
        // The buttons' commands reach the panel that holds the toolbar.
        if (hwnd->parent)
            return SendMessage(hwnd->parent, msg, wParam, lParam);
        return 0;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

template <typename T, typename I>
I* Get(HWND hwnd, const char* cls)
{
    // The class test has to come before StateOf, which would give a window of another class that
    // has no state yet a T, and so the wrong kind for good.
    if (!IsClass(hwnd, cls))
        return nullptr;
    return static_cast<I*>(StateOf<T>(hwnd));
}

} // namespace

ISpinnerControl* GetISpinner(HWND hwnd) { return Get<SpinnerState, ISpinnerControl>(hwnd, SPINNERWINDOWCLASS); }
// Releasing does nothing, here and in the other Release... functions below, because the window
// owns the object; Get... calls are not counted.
void ReleaseISpinner(ISpinnerControl*) {}
ICustEdit* GetICustEdit(HWND hwnd) { return CustEditOf(hwnd); }
void ReleaseICustEdit(ICustEdit*) {}
ICustButton* GetICustButton(HWND hwnd) { return Get<CustButtonState, ICustButton>(hwnd, CUSTBUTTONWINDOWCLASS); }
void ReleaseICustButton(ICustButton*) {}
IColorSwatch* GetIColorSwatch(HWND hwnd, COLORREF color, const char* title)
{
    IColorSwatch* s = Get<SwatchState, IColorSwatch>(hwnd, COLORSWATCHWINDOWCLASS);
    // The colour is applied just with a title; without one the call only fetches the interface and
    // the swatch keeps its colour. The parent is not notified.
    if (s && title) {
        s->SetColor(color, FALSE);
        s->SetTitle(title);
    }
    return s;
}
void ReleaseIColorSwatch(IColorSwatch*) {}
IRollupWindow* GetIRollup(HWND hwnd) { return Get<RollupState, IRollupWindow>(hwnd, ROLLUPWINDOWCLASS); }
void ReleaseIRollup(IRollupWindow*) {}
ICustStatus* GetICustStatus(HWND hwnd) { return Get<StatusState, ICustStatus>(hwnd, CUSTSTATUSWINDOWCLASS); }
void ReleaseICustStatus(ICustStatus*) {}
ICustToolbar* GetICustToolbar(HWND hwnd) { return Get<ToolbarState, ICustToolbar>(hwnd, CUSTTOOLBARWINDOWCLASS); }
void ReleaseICustToolbar(ICustToolbar*) {}

ISpinnerControl* SetupIntSpinner(HWND dialog, int spinId, int editId, int minimum, int maximum, int value)
{
    ISpinnerControl* s = GetISpinner(GetDlgItem(dialog, spinId));
    if (!s)
        return nullptr;
    // Linking comes first: it makes the spinner an integer one, with step 1 if no scale was set.
    // The value is set last, so the edit ends up showing it; the parent hears of none of this.
    s->LinkToEdit(GetDlgItem(dialog, editId), EDITTYPE_INT);
    s->SetLimits(minimum, maximum, FALSE);
    s->SetValue(value, FALSE);
    return s;
}

ISpinnerControl* SetupFloatSpinner(HWND dialog, int spinId, int editId, float minimum, float maximum, float value,
                                   float scale)
{
    ISpinnerControl* s = GetISpinner(GetDlgItem(dialog, spinId));
    if (!s)
        return nullptr;
    s->LinkToEdit(GetDlgItem(dialog, editId), EDITTYPE_FLOAT);
    // The float arguments select the overload that leaves the spinner a float one.
    s->SetLimits(minimum, maximum, FALSE);
    s->SetScale(scale);
    s->SetValue(value, FALSE);
    return s;
}

namespace ui {

void SetSpinnerTicksPerFrame(int ticks)
{
    // FramesText divides by this number, so 0 and negative ones are ignored. The setting is shared
    // by all spinners, and a time already on display keeps its text until its spinner next writes
    // it.
    if (ticks > 0)
        g_spinnerTicksPerFrame = ticks;
}

int SpinnerTicksPerFrame() { return g_spinnerTicksPerFrame; }

} // namespace ui

namespace ui::detail {

void RegisterCustomControls()
{
    HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    // The spinner class asks for no double clicks, so quick clicks each arrive as WM_LBUTTONDOWN,
    // the one left press SpinnerProc handles; CustButtonProc handles WM_LBUTTONDBLCLK itself.
    RegisterBuiltInClass(SPINNERWINDOWCLASS, SpinnerProc, 0, LoadCursor(nullptr, IDC_SIZENS));
    RegisterBuiltInClass(CUSTEDITWINDOWCLASS, CustEditProc, CS_DBLCLKS, LoadCursor(nullptr, IDC_IBEAM));
    RegisterBuiltInClass(CUSTBUTTONWINDOWCLASS, CustButtonProc, CS_DBLCLKS, arrow);
    RegisterBuiltInClass(COLORSWATCHWINDOWCLASS, SwatchProc, 0, arrow);
    RegisterBuiltInClass(ROLLUPWINDOWCLASS, RollupProc, 0, arrow);
    RegisterBuiltInClass(CUSTSTATUSWINDOWCLASS, StatusProc, 0, arrow);
    RegisterBuiltInClass(CUSTTOOLBARWINDOWCLASS, ToolbarProc, 0, arrow);
}

} // namespace ui::detail
