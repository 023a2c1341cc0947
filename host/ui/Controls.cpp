// The standard controls: static, button (push, default push, check box, radio
// button, group box), edit (single- and multi-line, password, read-only,
// number), list box and combo box (with its drop-down list as a popup window).
// Each control keeps its state in its window object and talks to its parent
// with WM_COMMAND (control id in the low word, notification in the high word)
// exactly when the platform's control would.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/ControlPaint.h"
#include "host/ui/WindowImpl.h"

using namespace ui::detail;

namespace {


// COLORREF keeps red in the low byte, so RGB(0, 120, 215) is the number 0xD77800, which
// PaintButton and PaintCombo write out for their focus frames. Greys such as 0xF0F0F0 read the
// same in either byte order.
const COLORREF kFace = 0xF0F0F0, kText = 0x000000, kGrayText = 0x6D6D6D, kWindow = 0xFFFFFF,
               kHighlight = RGB(0, 120, 215), kBorder = 0x7A7A7A;

// The state is made on first use and kept in hwnd->control. The static_cast is unchecked, so a
// window must be asked for the same T each time: a first call with another type would fix the
// wrong object for the window's whole life. ListOf uses dynamic_cast instead, because it may be
// asked about a window of any kind.
template <typename T>
T& StateOf(HWND hwnd)
{
    if (!hwnd->control)
        hwnd->control = std::make_unique<T>();
    return static_cast<T&>(*hwnd->control);
}

// Measures the control's own font, or the default GUI font when none is set, in a screen DC, so it
// also works outside a paint. The result is at least 1 because VisibleLines and the row counts
// divide by it.
int LineHeight(HWND hwnd)
{
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, hwnd->font ? hwnd->font : GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    // The old font goes back in first: the DC must not be released with the control's font still
    // selected.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return std::max<LONG>(1, tm.tmHeight);
}

// Looks at the control's own style bit only; a disabled parent does not make its children count as
// disabled here.
bool Enabled(HWND hwnd) { return !(hwnd->style & WS_DISABLED); }

// A control with no background of its own (a check box, a radio button, a
// group box's caption, a static's text or picture) first fills its area with
// the brush its parent answers to WM_CTLCOLORSTATIC, the parent's background
// by default: drawn over what an earlier paint left, a changed caption, a
// check box moved into the place of another or a focus rectangle taken away
// would otherwise stay on the screen beside the new picture.
void FillParentBackground(HWND hwnd, HDC dc, const RECT& r)
{
    // The brush stays null without a parent or when the parent answers 0, and the button-face
    // system colour is used then. The brush belongs to whoever answered, so it is not deleted
    // here.
    HBRUSH brush = nullptr;
    if (hwnd->parent)
        brush = reinterpret_cast<HBRUSH>(
            SendMessage(hwnd->parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
    FillRect(dc, &r, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
}

// ---------------------------------------------------------------------------
// Static

struct StaticState : ControlState {
    // The handle last given with STM_SETIMAGE, or null. The control only draws it and never
    // deletes it; the sender gets the previous handle back and stays its owner.
    HBITMAP image = nullptr;
};

LRESULT CALLBACK_Static(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_PAINT:
        Paint(hwnd, [&](HDC dc, RECT r) {
            // The type is a number in the masked bits, not a set of flags, so it is compared as a
            // whole.
            DWORD type = hwnd->style & SS_TYPEMASK;
            // Etched lines and frames touch only their edges. The rest of their area is left
            // alone, so a frame laid around other things does not paint over them.
            if (type != SS_ETCHEDHORZ && type != SS_ETCHEDVERT && type != SS_ETCHEDFRAME && type != SS_BLACKFRAME)
                FillParentBackground(hwnd, dc, r);
            switch (type) {
            case SS_BLACKRECT: FillColor(dc, r, 0x000000); return;
            case SS_GRAYRECT: FillColor(dc, r, 0x808080); return;
            case SS_WHITERECT: FillColor(dc, r, 0xFFFFFF); return;
            case SS_BLACKFRAME: FrameColor(dc, r, 0x000000); return;
            case SS_ETCHEDHORZ: {
                // The line is drawn as the top edge of a strip two pixels high, at the top of the
                // window however tall that is. SS_ETCHEDVERT does the same with a strip two pixels
                // wide at the left.
                RECT e{r.left, r.top, r.right, r.top + 2};
                DrawEdge(dc, &e, EDGE_ETCHED, BF_TOP);
                return;
            }
            case SS_ETCHEDVERT: {
                RECT e{r.left, r.top, r.left + 2, r.bottom};
                DrawEdge(dc, &e, EDGE_ETCHED, BF_LEFT);
                return;
            }
            case SS_ETCHEDFRAME: DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT); return;
            case SS_BITMAP: {
                auto& st = StateOf<StaticState>(hwnd);
                if (st.image)
                    DrawState(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(st.image), 0, 0, 0, 0, 0, DST_BITMAP);
                return;
            }
            default: break;
            }
            SetTextColor(dc, Enabled(hwnd) ? kText : kGrayText);
            // Without SS_NOPREFIX an ampersand in the text is taken as the mark of an underlined
            // letter and is not shown itself.
            UINT fmt = (hwnd->style & SS_NOPREFIX) ? DT_NOPREFIX : 0;
            if (type == SS_CENTER)
                fmt |= DT_CENTER | DT_WORDBREAK;
            else if (type == SS_RIGHT)
                fmt |= DT_RIGHT | DT_WORDBREAK;
            else if (type == SS_LEFTNOWORDWRAP || type == SS_SIMPLE)
                fmt |= DT_SINGLELINE;
            else
                fmt |= DT_WORDBREAK;
            // DT_VCENTER works only together with DT_SINGLELINE, so a static with SS_CENTERIMAGE
            // shows one line even when its type asked for word wrapping above.
            if (hwnd->style & SS_CENTERIMAGE)
                fmt |= DT_SINGLELINE | DT_VCENTER;
            DrawText(dc, hwnd->text.c_str(), -1, &r, fmt);
        });
        return 0;
    case WM_ERASEBKGND:
        return 1; // the paint fills the background itself
    case WM_SETTEXT:
        // DefWindowProc stores the new text; the paint later reads it from hwnd->text.
        DefWindowProc(hwnd, msg, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        // The parent is also told to repaint the area under the static, given by hwnd->rect in the
        // parent's coordinates, so nothing of the old text is left there.
        if (hwnd->parent)
            InvalidateRect(hwnd->parent, &hwnd->rect, TRUE);
        return TRUE;
    case STM_SETIMAGE: {
        auto& st = StateOf<StaticState>(hwnd);
        // The old handle must be read before it is overwritten, since it is the answer and the
        // sender may want to free it.
        HBITMAP old = st.image;
        st.image = reinterpret_cast<HBITMAP>(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
        return reinterpret_cast<LRESULT>(StateOf<StaticState>(hwnd).image);
    case WM_LBUTTONDOWN:
        // Clicks are reported only when the static was made with SS_NOTIFY; otherwise the press is
        // swallowed.
        if (hwnd->style & SS_NOTIFY)
            NotifyParent(hwnd, 0 /* STN_CLICKED */);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

// ---------------------------------------------------------------------------
// Button

struct ButtonState : ControlState {
    // One of BST_UNCHECKED, BST_CHECKED and BST_INDETERMINATE, that is 0, 1 and 2; ButtonClicked
    // counts through them.
    UINT check = BST_UNCHECKED;
    // The pressed look. It is true while the mouse holds the button down and is over it, while
    // Space is held, or after BM_SETSTATE; a release or key-up turns it into a click.
    bool pushed = false;
    bool focused = false;
};

DWORD ButtonType(HWND hwnd) { return hwnd->style & BS_TYPEMASK; }
bool IsCheckType(DWORD t)
{
    return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE;
}
bool IsRadioType(DWORD t) { return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON; }

// Clears the other automatic radio buttons of the button's group. The group runs from the nearest
// child at or before the button with WS_GROUP, or the first child, up to the next child with
// WS_GROUP. With children A (WS_GROUP), B, C and D (WS_GROUP), a click on C walks back to A and
// clears A and B, then stops at D.
void UncheckGroup(HWND button)
{
    HWND parent = button->parent;
    if (!parent)
        return;
    // The loop below keeps iterators into this list across SendMessage, so a BM_SETCHECK handler
    // must not add or remove children of the parent. The one in CALLBACK_Button only stores the
    // check and asks for a repaint.
    auto& kids = parent->children;
    auto self = std::find(kids.begin(), kids.end(), button);
    if (self == kids.end())
        return;
    auto first = self;
    while (first != kids.begin() && !((*first)->style & WS_GROUP))
        --first;
    for (auto it = first; it != kids.end(); ++it) {
        // The group's first member carries WS_GROUP itself and must not end the loop; only a later
        // one starts the next group.
        if (it != first && ((*it)->style & WS_GROUP))
            break;
        // A longer class name is cut to fit, and a cut name of 15 letters cannot equal "BUTTON".
        // Plain BS_RADIOBUTTON members are passed over, as their check is the parent's to manage.
        char cls[16];
        if (*it != button && GetClassName(*it, cls, sizeof cls) && strcasecmp(cls, "BUTTON") == 0 &&
            ButtonType(*it) == BS_AUTORADIOBUTTON)
            SendMessage(*it, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

// The common end of a mouse click, the Space key and BM_CLICK. Automatic types change their check
// first, so the parent already reads the new value while it handles BN_CLICKED; the other types
// only notify. The notification comes last because the parent may destroy the button in answer to
// it.
void ButtonClicked(HWND hwnd)
{
    auto& st = StateOf<ButtonState>(hwnd);
    switch (ButtonType(hwnd)) {
    case BS_AUTOCHECKBOX: st.check = st.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED; break;
    // Steps 0, 1, 2 and back to 0: unchecked, checked, indeterminate, unchecked.
    case BS_AUTO3STATE: st.check = (st.check + 1) % 3; break;
    case BS_AUTORADIOBUTTON:
        UncheckGroup(hwnd);
        st.check = BST_CHECKED;
        break;
    default: break;
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    NotifyParent(hwnd, BN_CLICKED);
}

// Paints one of three looks: the group box, the check box or radio button, and the push button.
// The first two return early, so the code at the end serves every remaining type.
void PaintButton(HWND hwnd, HDC dc, RECT r)
{
    auto& st = StateOf<ButtonState>(hwnd);
    DWORD type = ButtonType(hwnd);
    bool enabled = Enabled(hwnd);
    SetTextColor(dc, enabled ? kText : kGrayText);
    if (type == BS_GROUPBOX) {
        SIZE sz;
        GetTextExtentPoint32(dc, hwnd->text.c_str(), int(hwnd->text.size()), &sz);
        // The frame's top edge runs through the middle of the caption: with text 16 pixels high it
        // starts 8 pixels down.
        RECT frame{r.left, r.top + sz.cy / 2, r.right, r.bottom};
        DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
        if (!hwnd->text.empty()) {
            // The caption stands 8 pixels in. Its area, 2 pixels wider than the text on each side,
            // is filled with the parent's background first, which breaks the frame line behind the
            // letters.
            RECT label{r.left + 8, r.top, r.left + 8 + sz.cx + 4, r.top + sz.cy};
            FillParentBackground(hwnd, dc, label);
            label.left += 2;
            DrawText(dc, hwnd->text.c_str(), -1, &label, DT_SINGLELINE);
        }
        return;
    }
    bool pushLike = (hwnd->style & BS_PUSHLIKE) != 0;
    if (IsCheckType(type) || IsRadioType(type)) {
        // A push-like check box or radio button has no mark to show, so a checked one stays drawn
        // as held down.
        if (pushLike) {
            bool down = st.pushed || st.check == BST_CHECKED;
            FillColor(dc, r, down ? 0xCCE4F7 : 0xE1E1E1);
            FrameColor(dc, r, down ? 0x005499 : 0xADADAD);
            DrawText(dc, hwnd->text.c_str(), -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
            return;
        }
        FillParentBackground(hwnd, dc, r);
        int box = 13;
        // Centres the 13-pixel mark in the height: a control 21 pixels high gets it at (21 - 13) /
        // 2 = 4 pixels from the top.
        int top = r.top + (r.bottom - r.top - box) / 2;
        RECT b{r.left, top, r.left + box, top + box};
        if (IsRadioType(type)) {
            HBRUSH fill = CreateSolidBrush(st.pushed ? 0xE6E6E6 : kWindow);
            HPEN pen = CreatePen(PS_SOLID, 1, 0x333333);
            HGDIOBJ ob = SelectObject(dc, fill), op = SelectObject(dc, pen);
            Ellipse(dc, b.left, b.top, b.right, b.bottom);
            if (st.check == BST_CHECKED) {
                HBRUSH dot = CreateSolidBrush(0x333333);
                // The dot is drawn over the circle with its own brush and without an outline.
                SelectObject(dc, dot);
                SelectObject(dc, GetStockObject(NULL_PEN));
                Ellipse(dc, b.left + 3, b.top + 3, b.right - 2, b.bottom - 2);
                // A brush must not be deleted while it is selected in a DC, so the fill brush goes
                // back in before the dot's brush is deleted. The same rule puts ob and op back
                // before fill and pen are deleted below.
                SelectObject(dc, fill);
                DeleteObject(dot);
            }
            SelectObject(dc, ob);
            SelectObject(dc, op);
            DeleteObject(fill);
            DeleteObject(pen);
        } else {
            FillColor(dc, b, st.pushed ? 0xE6E6E6 : kWindow);
            FrameColor(dc, b, 0x333333);
            if (st.check == BST_CHECKED) {
                HPEN pen = CreatePen(PS_SOLID, 2, 0x333333);
                HGDIOBJ op = SelectObject(dc, pen);
                // The tick is two strokes through (3, 6), (5, 9) and (10, 3), counted from the
                // corner of the box.
                MoveToEx(dc, b.left + 3, b.top + 6, nullptr);
                LineTo(dc, b.left + 5, b.top + 9);
                LineTo(dc, b.left + 10, b.top + 3);
                SelectObject(dc, op);
                DeleteObject(pen);
            } else if (st.check == BST_INDETERMINATE) {
                // The third state is a solid square: the 13-pixel box less 3 pixels on each side
                // leaves 7 by 7.
                RECT in = b;
                InflateRect(&in, -3, -3);
                FillColor(dc, in, 0x333333);
            }
        }
        RECT text{r.left + box + 4, r.top, r.right, r.bottom};
        DrawText(dc, hwnd->text.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER);
        if (st.focused) {
            RECT f = text;
            // The focus rectangle ends 2 pixels after the text but not beyond the control. For
            // text 50 pixels wide it ends at 17 + 2 + 50 = 69 in a window starting at 0, or at
            // r.right if that is less.
            f.right = std::min<LONG>(r.right, text.left + 2 + [&] {
                          SIZE sz;
                          GetTextExtentPoint32(dc, hwnd->text.c_str(), int(hwnd->text.size()), &sz);
                          return sz.cx;
                      }());
            DrawFocusRect(dc, &f);
        }
        return;
    }
    // Push buttons.
    FillColor(dc, r, st.pushed ? 0xCCE4F7 : 0xE1E1E1);
    // The default outline follows the focus among push buttons, as Return
    // does: a focused push button is the default one while it has the
    // focus, and the dialog's own default is outlined again after.
    HWND focus = GetFocus();
    // Only a focused push button with the same parent takes the outline away. While the focus is
    // on a check box or an edit, the dialog's default button keeps it, as Return still goes there.
    const bool otherPushFocused = focus && focus != hwnd && IsWindow(focus) && focus->parent == hwnd->parent &&
                                  IsClass(focus, WC_BUTTON) &&
                                  ((focus->style & BS_TYPEMASK) == BS_PUSHBUTTON ||
                                   (focus->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
    bool isDefault = st.focused || (type == BS_DEFPUSHBUTTON && !otherPushFocused);
    FrameColor(dc, r, isDefault ? 0xD77800 : 0xADADAD);
    // The outline of the default button is two pixels thick: the outer frame and a second one
    // drawn one pixel further in.
    if (isDefault) {
        RECT in = r;
        InflateRect(&in, -1, -1);
        FrameColor(dc, in, 0xD77800);
    }
    RECT text = r;
    if (st.pushed)
        OffsetRect(&text, 1, 1);
    DrawText(dc, hwnd->text.c_str(), -1, &text, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
}

// The default push button beside a button that takes or loses the focus
// changes its outline (PaintButton).
void InvalidateDefaultSibling(HWND hwnd)
{
    // Only the BS_DEFPUSHBUTTON siblings are repainted here; the focus handlers invalidate the
    // button itself.
    if (!hwnd->parent)
        return;
    for (HWND c : hwnd->parent->children)
        if (c != hwnd && IsClass(c, WC_BUTTON) && (c->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            InvalidateRect(c, nullptr, TRUE);
}

LRESULT CALLBACK_Button(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto& st = StateOf<ButtonState>(hwnd);
    DWORD type = ButtonType(hwnd);
    switch (msg) {
    case WM_PAINT:
        Paint(hwnd, [&](HDC dc, RECT r) { PaintButton(hwnd, dc, r); });
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // A group box is only a picture and takes neither the focus nor a press.
        if (type == BS_GROUPBOX)
            return 0;
        SetFocus(hwnd);
        // Moving the focus sends messages to the window that loses it and on to its parent, which
        // may destroy this button. The check must come before st or hwnd is used again.
        if (!IsWindow(hwnd))
            return 0;
        // With the capture the button also hears about moves and the release outside its area,
        // which it needs to end the press.
        SetCapture(hwnd);
        st.pushed = true;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_MOUSEMOVE:
        if (GetCapture() == hwnd) {
            RECT r;
            GetClientRect(hwnd, &r);
            // While the mouse is held, the look follows the pointer: it rises when dragged off and
            // sinks when dragged back. The signed macros matter, as captured coordinates can be
            // negative.
            bool inside = PtInRect(&r, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            if (inside != st.pushed) {
                st.pushed = inside;
                InvalidateRect(hwnd, nullptr, TRUE);
            }
        }
        return 0;
    case WM_LBUTTONUP: {
        // A release without the capture belongs to a press that began elsewhere or was cancelled,
        // and is not a click.
        if (GetCapture() != hwnd)
            return 0;
        ReleaseCapture();
        RECT r;
        GetClientRect(hwnd, &r);
        // Whether it counts as a click is taken from the release point and not from st.pushed,
        // because giving up the capture sends WM_CAPTURECHANGED, which clears that flag.
        bool inside = PtInRect(&r, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        st.pushed = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        if (inside)
            ButtonClicked(hwnd);
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Losing the capture in the middle of a press cancels it: the button rises and no click is
        // sent.
        if (st.pushed) {
            st.pushed = false;
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE) {
            // Space presses on the way down and clicks on the way up. Repeated key-downs only set
            // the same flag again, so holding the key gives one click.
            st.pushed = true;
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    case WM_KEYUP:
        // The flag is cleared when the focus goes, so a Space released after that does not click.
        if (wParam == VK_SPACE && st.pushed) {
            st.pushed = false;
            ButtonClicked(hwnd);
        }
        return 0;
    case WM_SETFOCUS:
        st.focused = true;
        InvalidateRect(hwnd, nullptr, TRUE);
        InvalidateDefaultSibling(hwnd);
        return 0;
    case WM_KILLFOCUS:
        st.focused = false;
        InvalidateDefaultSibling(hwnd);
        if (st.pushed) {
            // Cleared before the capture is released, so the WM_CAPTURECHANGED this causes finds
            // nothing left to do. No click is sent for the broken-off press.
            st.pushed = false;
            if (GetCapture() == hwnd)
                ReleaseCapture();
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case BM_GETCHECK:
        return (IsCheckType(type) || IsRadioType(type)) ? st.check : BST_UNCHECKED;
    case BM_SETCHECK:
        if (IsCheckType(type) || IsRadioType(type)) {
            UINT v = UINT(wParam);
            // A two-state control cannot hold the third state and takes it as checked. Setting the
            // check by message sends no BN_CLICKED and does not clear the rest of a radio group.
            if (v == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE)
                v = BST_CHECKED;
            if (v != st.check) {
                st.check = v;
                InvalidateRect(hwnd, nullptr, TRUE);
            }
        }
        return 0;
    case BM_GETSTATE:
        // The check value fills the low two bits and the flags lie above it: a checked button with
        // the focus answers 1 | 8 = 9.
        return st.check | (st.pushed ? BST_PUSHED : 0) | (st.focused ? BST_FOCUS : 0);
    case BM_SETSTATE:
        st.pushed = wParam != 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case BM_SETSTYLE:
        // Replaces only the low word, which holds the button's own style bits. The window bits in
        // the high word stay: 0x50010001 with a wParam of 0 becomes 0x50010000.
        hwnd->style = (hwnd->style & ~0xFFFFu) | (DWORD(wParam) & 0xFFFFu);
        if (LOWORD(lParam))
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case BM_CLICK:
        // Acts as a finished click without showing a press; a disabled button ignores it.
        if (Enabled(hwnd) && type != BS_GROUPBOX)
            ButtonClicked(hwnd);
        return 0;
    case WM_GETDLGCODE:
        // The dialog code uses these answers to find the default button, to move its mark between
        // push buttons and to let the arrow keys walk through radio buttons.
        if (type == BS_GROUPBOX)
            return DLGC_STATIC;
        if (IsRadioType(type))
            return DLGC_BUTTON | DLGC_RADIOBUTTON;
        if (type == BS_DEFPUSHBUTTON)
            return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        return DLGC_BUTTON | (type == BS_PUSHBUTTON ? DLGC_UNDEFPUSHBUTTON : 0);
    case WM_SETTEXT:
        DefWindowProc(hwnd, msg, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

// ---------------------------------------------------------------------------
// Edit

struct EditState : ControlState {
    // selEnd is also the caret. selStart may lie after it, as EM_SETSEL stores the two as given,
    // so code that needs a range sorts them and clips them to the text.
    size_t selStart = 0, selEnd = 0; // byte offsets into the UTF-8 text
    size_t limit = 0;                // 0: no limit beyond the platform's
    int marginLeft = 1, marginRight = 1;
    bool modified = false;
    bool focused = false;
    char passwordChar = '*';
    // Multi-line edits: the first shown line and the byte offset where each
    // line starts, rebuilt once after a change (texts may be megabytes).
    int firstLine = 0;
    // WS_VSCROLL as it stood at WM_CREATE; without it the text still scrolls but no bar is set.
    bool wantsVScroll = false;
    // Every change to hwnd->text must clear this, as WM_SETTEXT and EditReplace do, or lines are
    // cut at the offsets of the old text.
    bool linesValid = false;
    std::vector<size_t> lineStarts;
    // Guards UpdateEditScroll against entering itself: setting the bar can change the client area
    // and so send WM_SIZE, which calls it again.
    bool updatingScroll = false;
};

bool Multiline(HWND hwnd) { return (hwnd->style & ES_MULTILINE) != 0; }

// The limit counts bytes of UTF-8, like the offsets. Without one set by EM_LIMITTEXT, a multi-line
// edit is unbounded and a single-line one stops at 0x7FFFFFFE.
size_t EditLimit(HWND hwnd, const EditState& st)
{
    if (st.limit)
        return st.limit;
    return Multiline(hwnd) ? size_t(-1) : 0x7FFFFFFE;
}

// The start of the character before offset i, which must not be greater than the text's size.
// Bytes of the form 10xxxxxx continue a UTF-8 character and are stepped over: in the two bytes C3
// A9, offset 2 goes back to 0.
size_t PrevChar(const std::string& s, size_t i)
{
    if (i == 0)
        return 0;
    --i;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
        --i;
    // A line break "\r\n" is deleted as one.
    if (i > 0 && s[i] == '\n' && s[i - 1] == '\r')
        --i;
    return i;
}

// The counterpart of PrevChar: it steps over a whole UTF-8 character, or over "\r\n" as one. An
// offset at or past the end answers the text's size.
size_t NextChar(const std::string& s, size_t i)
{
    if (i >= s.size())
        return s.size();
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
        return i + 2;
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
        ++i;
    return i;
}

const std::vector<size_t>& LineStarts(HWND hwnd, EditState& st)
{
    if (!st.linesValid) {
        st.lineStarts.clear();
        st.lineStarts.push_back(0);
        const std::string& text = hwnd->text;
        for (size_t p = text.find('\n'); p != std::string::npos; p = text.find('\n', p + 1))
            st.lineStarts.push_back(p + 1);
        st.linesValid = true;
    }
    return st.lineStarts;
}

// The line holding a byte offset.
int LineOfOffset(HWND hwnd, EditState& st, size_t offset)
{
    const auto& starts = LineStarts(hwnd, st);
    return int(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
}

// The bytes of line i without its line break.
std::string_view LineText(HWND hwnd, EditState& st, int i)
{
    // The answer is a view into hwnd->text and must not be kept across a change of the text. An
    // index out of range gives an empty view.
    const auto& starts = LineStarts(hwnd, st);
    if (i < 0 || size_t(i) >= starts.size())
        return {};
    const std::string& text = hwnd->text;
    size_t a = starts[size_t(i)];
    size_t b = size_t(i) + 1 < starts.size() ? starts[size_t(i) + 1] - 1 : text.size();
    if (b > a && text[b - 1] == '\r')
        --b;
    return std::string_view(text).substr(a, b - a);
}

int VisibleLines(HWND hwnd)
{
    RECT r;
    GetClientRect(hwnd, &r);
    // Counts whole lines below the one-pixel top margin PaintEdit leaves: a client height of 61
    // with lines of 15 shows 4. At least 1, so that paging always moves.
    return std::max(1, int(r.bottom - 1) / LineHeight(hwnd));
}

// Brings st.firstLine back into range and then tells the scroll bar. It must run after a change to
// the text, the size or the first line; callers such as ScrollToLine rely on it for the clipping.
void UpdateEditScroll(HWND hwnd, EditState& st)
{
    if (!Multiline(hwnd) || st.updatingScroll)
        return;
    st.updatingScroll = true;
    int lines = int(LineStarts(hwnd, st).size()), page = VisibleLines(hwnd);
    st.firstLine = std::clamp(st.firstLine, 0, std::max(0, lines - page));
    if (st.wantsVScroll) {
        SCROLLINFO si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
        si.nMin = 0;
        // With nMax at lines - 1 and the page given, the bar's last position is lines - page, the
        // same bound as the clamp above: 100 lines with a page of 10 end at 90.
        si.nMax = std::max(0, lines - 1);
        si.nPage = UINT(page);
        si.nPos = st.firstLine;
        SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
    }
    st.updatingScroll = false;
}

void ScrollToLine(HWND hwnd, EditState& st, int first)
{
    // The wanted line may lie outside the text, as UpdateEditScroll clips it. The old value is
    // kept so that a request that moves nothing causes no repaint.
    int old = st.firstLine;
    st.firstLine = first;
    UpdateEditScroll(hwnd, st);
    if (st.firstLine != old)
        InvalidateRect(hwnd, nullptr, TRUE);
}

// Scrolls a multi-line edit so that the caret's line is shown.
void ScrollCaretIntoView(HWND hwnd, EditState& st)
{
    if (!Multiline(hwnd))
        return;
    int line = LineOfOffset(hwnd, st, std::min(st.selEnd, hwnd->text.size()));
    int page = VisibleLines(hwnd);
    if (line < st.firstLine)
        ScrollToLine(hwnd, st, line);
    else if (line >= st.firstLine + page)
        ScrollToLine(hwnd, st, line - page + 1);
}

void EditNotifyChange(HWND hwnd)
{
    // EN_UPDATE goes first, and the parent may destroy the edit while handling it, so the window
    // is checked before EN_CHANGE.
    NotifyParent(hwnd, EN_UPDATE);
    if (IsWindow(hwnd))
        NotifyParent(hwnd, EN_CHANGE);
}

// Replaces the selection; answers false when nothing changed.
bool EditReplace(HWND hwnd, const std::string& insert)
{
    // With an empty string this deletes the selection, which is how Backspace and Delete use it.
    // It sends no change notification itself: the caller does so with EditNotifyChange when the
    // answer is true.
    auto& st = StateOf<EditState>(hwnd);
    std::string& text = hwnd->text;
    size_t a = std::min(st.selStart, st.selEnd), b = std::max(st.selStart, st.selEnd);
    a = std::min(a, text.size());
    b = std::min(b, text.size());
    std::string piece = insert;
    // Room is the limit less the bytes that stay. With a limit of 10, a text of 8 and 3 selected,
    // 10 - 5 = 5 bytes fit. The inner min keeps the unsigned difference from wrapping when the
    // text is already longer than the limit.
    size_t room = EditLimit(hwnd, st) - std::min(EditLimit(hwnd, st), text.size() - (b - a));
    if (piece.size() > room) {
        piece.resize(room);
        // The cut may fall inside a UTF-8 character, so trailing continuation bytes and then their
        // lead byte are taken off, and no partial character enters the text.
        while (!piece.empty() && (static_cast<unsigned char>(piece.back()) & 0xC0) == 0x80)
            piece.pop_back();
        if (!piece.empty() && static_cast<unsigned char>(piece.back()) >= 0xC0)
            piece.pop_back();
        // The parent learns that the input was cut, and what is left of it is still inserted
        // below.
        NotifyParent(hwnd, EN_MAXTEXT);
        if (!IsWindow(hwnd))
            return false;
    }
    // Nothing to insert and nothing selected: the text, the modified flag and the screen stay as
    // they are.
    if (piece.empty() && a == b)
        return false;
    text.replace(a, b - a, piece);
    st.selStart = st.selEnd = a + piece.size();
    st.modified = true;
    // Must be cleared before UpdateEditScroll, which counts the lines of the new text.
    st.linesValid = false;
    UpdateEditScroll(hwnd, st);
    if (hwnd->style & ES_AUTOVSCROLL)
        ScrollCaretIntoView(hwnd, st);
    InvalidateRect(hwnd, nullptr, TRUE);
    return true;
}

void PaintEdit(HWND hwnd, HDC dc, RECT r)
{
    auto& st = StateOf<EditState>(hwnd);
    bool readOnly = (hwnd->style & ES_READONLY) != 0;
    FillColor(dc, r, (!Enabled(hwnd) || readOnly) ? kFace : kWindow);
    SetTextColor(dc, Enabled(hwnd) ? kText : kGrayText);
    int h = LineHeight(hwnd);
    // Multi-line text starts one pixel down. A single line is centred in the height, or starts at
    // the top when the font is taller than the field.
    RECT text{r.left + st.marginLeft, r.top + (Multiline(hwnd) ? 1 : std::max<LONG>(0, (r.bottom - r.top - h) / 2)),
              r.right - st.marginRight, r.bottom};
    if (Multiline(hwnd)) {
        // Only the shown lines are measured and drawn.
        int lines = int(LineStarts(hwnd, st).size());
        // A last line that fits only in part is still drawn, while VisibleLines counts whole lines
        // only.
        for (int i = st.firstLine, y = text.top; i < lines && y < r.bottom; ++i, y += h) {
            std::string_view line = LineText(hwnd, st, i);
            RECT lr{text.left, y, text.right, y + h};
            if (hwnd->style & ES_PASSWORD) {
                std::string dots(line.size(), st.passwordChar);
                DrawText(dc, dots.c_str(), int(dots.size()), &lr, DT_SINGLELINE | DT_NOPREFIX);
            } else {
                DrawText(dc, line.data(), int(line.size()), &lr, DT_SINGLELINE | DT_NOPREFIX);
            }
        }
    } else {
        // A single-line edit shows the text up to its first line break, even if hwnd->text holds
        // more.
        std::string shown(LineText(hwnd, st, 0));
        if (hwnd->style & ES_PASSWORD)
            shown = std::string(shown.size(), st.passwordChar);
        UINT align = (hwnd->style & ES_RIGHT) ? DT_RIGHT : (hwnd->style & ES_CENTER) ? DT_CENTER : DT_LEFT;
        size_t a = std::min(st.selStart, st.selEnd), b = std::min(std::max(st.selStart, st.selEnd), shown.size());
        // The highlight's position is measured from the left edge, which fits left-aligned text
        // only. It is filled before the text is drawn so that the letters stay on top.
        if (st.focused && a < b && align == DT_LEFT) {
            SIZE pre, sel;
            GetTextExtentPoint32(dc, shown.c_str(), int(a), &pre);
            GetTextExtentPoint32(dc, shown.c_str() + a, int(b - a), &sel);
            RECT hl{text.left + pre.cx, text.top, text.left + pre.cx + sel.cx, text.top + h};
            FillColor(dc, hl, kHighlight);
        }
        DrawText(dc, shown.c_str(), int(shown.size()), &text, DT_SINGLELINE | DT_NOPREFIX | align);
        // The caret is a one-pixel bar that is part of the picture, so a message that moves it has
        // to invalidate the window for it to be seen.
        if (st.focused && a == b && align == DT_LEFT) {
            SIZE pre;
            GetTextExtentPoint32(dc, shown.c_str(), int(std::min(a, shown.size())), &pre);
            RECT caret{text.left + pre.cx, text.top, text.left + pre.cx + 1, text.top + h};
            FillColor(dc, caret, kText);
        }
    }
}

LRESULT CALLBACK_Edit(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto& st = StateOf<EditState>(hwnd);
    std::string& text = hwnd->text;
    bool readOnly = (hwnd->style & ES_READONLY) != 0;
    switch (msg) {
    case WM_CREATE:
        st.selStart = st.selEnd = 0;
        // Read once here and kept in the state, where UpdateEditScroll looks for it.
        st.wantsVScroll = (hwnd->style & WS_VSCROLL) != 0;
        st.linesValid = false;
        UpdateEditScroll(hwnd, st);
        return 0;
    case WM_SIZE:
        UpdateEditScroll(hwnd, st);
        return 0;
    case WM_PAINT:
        Paint(hwnd, [&](HDC dc, RECT r) { PaintEdit(hwnd, dc, r); });
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_SETTEXT:
        // A null pointer sets an empty text. The caret, the modified flag and the scroll position
        // start over with the new text.
        text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        st.selStart = st.selEnd = 0;
        st.modified = false;
        st.linesValid = false;
        st.firstLine = 0;
        UpdateEditScroll(hwnd, st);
        InvalidateRect(hwnd, nullptr, TRUE);
        // Single-line edits report a text set from outside as a change.
        if (!Multiline(hwnd))
            EditNotifyChange(hwnd);
        return TRUE;
    case WM_CHAR: {
        if (readOnly || !Enabled(hwnd))
            return 0;
        unsigned int ch = unsigned(wParam);
        bool changed = false;
        if (ch == 8) {
            if (st.selStart == st.selEnd) {
                // With nothing selected, Backspace first selects the character before the caret
                // and then deletes the selection. At the start of the text both ends are 0, so
                // EditReplace answers false and no notification goes out.
                st.selStart = PrevChar(text, std::min(st.selEnd, text.size()));
            }
            changed = EditReplace(hwnd, "");
        } else if (ch == 13) {
            if (!Multiline(hwnd))
                return 0;
            changed = EditReplace(hwnd, "\r\n");
        } else if (ch == 9 || ch == 27 || ch < 32) {
            return 0;
        } else {
            if ((hwnd->style & ES_NUMBER) && (ch < '0' || ch > '9'))
                return 0;
            if (hwnd->style & ES_UPPERCASE)
                ch = unsigned(std::toupper(int(ch)));
            else if (hwnd->style & ES_LOWERCASE)
                ch = unsigned(std::tolower(int(ch)));
            // Encodes the code point as UTF-8, in one to four bytes. 0xE9 gives 0xC0 | 3 and 0x80
            // | 0x29, that is C3 A9; 0x20AC gives E2 82 AC.
            std::string utf8;
            if (ch < 0x80)
                utf8 += char(ch);
            else if (ch < 0x800) {
                utf8 += char(0xC0 | (ch >> 6));
                utf8 += char(0x80 | (ch & 0x3F));
            } else if (ch < 0x10000) {
                utf8 += char(0xE0 | (ch >> 12));
                utf8 += char(0x80 | ((ch >> 6) & 0x3F));
                utf8 += char(0x80 | (ch & 0x3F));
            } else {
                utf8 += char(0xF0 | (ch >> 18));
                utf8 += char(0x80 | ((ch >> 12) & 0x3F));
                utf8 += char(0x80 | ((ch >> 6) & 0x3F));
                utf8 += char(0x80 | (ch & 0x3F));
            }
            changed = EditReplace(hwnd, utf8);
        }
        if (changed)
            EditNotifyChange(hwnd);
        return 0;
    }
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_LEFT:
            // The arrows move from the caret end and drop the selection. A move that breaks out of
            // this switch goes on to the common scroll and repaint below it.
            st.selStart = st.selEnd = PrevChar(text, std::min(st.selEnd, text.size()));
            break;
        case VK_RIGHT:
            st.selStart = st.selEnd = NextChar(text, st.selEnd);
            break;
        case VK_HOME:
            st.selStart = st.selEnd = 0;
            break;
        case VK_END:
            st.selStart = st.selEnd = text.size();
            break;
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT: {
            if (!Multiline(hwnd))
                return 0;
            size_t caret = std::min(st.selEnd, text.size());
            int line = LineOfOffset(hwnd, st, caret);
            // The column is the caret's distance in bytes from the start of its line.
            size_t column = caret - LineStarts(hwnd, st)[size_t(line)];
            int step = wParam == VK_UP ? -1 : wParam == VK_DOWN ? 1 : wParam == VK_PRIOR ? -VisibleLines(hwnd)
                                                                                         : VisibleLines(hwnd);
            int target = std::clamp(line + step, 0, int(LineStarts(hwnd, st).size()) - 1);
            size_t start = LineStarts(hwnd, st)[size_t(target)];
            // On a shorter line the caret goes to the line's end: from column 12 to a line of 5
            // bytes it lands at column 5.
            st.selStart = st.selEnd = start + std::min(column, LineText(hwnd, st, target).size());
            break;
        }
        case 'A':
            // Ctrl+A selects the whole text.
            if (GetKeyState(VK_CONTROL) >= 0)
                return 0;
            st.selStart = 0;
            st.selEnd = text.size();
            break;
        case VK_DELETE:
            if (!readOnly) {
                // The mirror of Backspace: with nothing selected the next character is selected
                // first. At the end of the text nothing changes and nothing is reported.
                if (st.selStart == st.selEnd)
                    st.selEnd = NextChar(text, st.selEnd);
                if (EditReplace(hwnd, ""))
                    EditNotifyChange(hwnd);
            }
            return 0;
        default:
            return 0;
        }
        ScrollCaretIntoView(hwnd, st);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_VSCROLL:
    case WM_MOUSEWHEEL: {
        if (!Multiline(hwnd))
            return 0;
        int page = VisibleLines(hwnd), first = st.firstLine;
        if (msg == WM_MOUSEWHEEL) {
            // The high word is signed, 120 for a notch away from the user. Such a notch takes 3
            // from the first line, and one towards the user adds 3.
            first -= 3 * short(HIWORD(wParam)) / 120;
        } else {
            switch (LOWORD(wParam)) {
            case SB_LINEUP: --first; break;
            case SB_LINEDOWN: ++first; break;
            case SB_PAGEUP: first -= page; break;
            case SB_PAGEDOWN: first += page; break;
            case SB_THUMBTRACK:
            case SB_THUMBPOSITION: first = HIWORD(wParam); break;
            case SB_TOP: first = 0; break;
            // The line count lies past the last possible first line; UpdateEditScroll cuts it to
            // the last full page.
            case SB_BOTTOM: first = int(LineStarts(hwnd, st).size()); break;
            default: return 0;
            }
        }
        ScrollToLine(hwnd, st, first);
        return 0;
    }
    case EM_SCROLL: {
        if (!Multiline(hwnd))
            return FALSE;
        int old = st.firstLine, page = VisibleLines(hwnd);
        int delta = wParam == SB_LINEUP ? -1 : wParam == SB_LINEDOWN ? 1 : wParam == SB_PAGEUP ? -page
                    : wParam == SB_PAGEDOWN                                                     ? page
                                                                                                : 0;
        ScrollToLine(hwnd, st, st.firstLine + delta);
        // Reports how far the text really moved: a page down of 10 with only 4 lines left to
        // scroll answers 4.
        return MAKELONG(WORD(st.firstLine - old), TRUE);
    }
    case EM_LINESCROLL:
        if (!Multiline(hwnd))
            return FALSE;
        ScrollToLine(hwnd, st, st.firstLine + int(lParam));
        return TRUE;
    case EM_GETFIRSTVISIBLELINE:
        return Multiline(hwnd) ? st.firstLine : 0;
    // The class takes double clicks; the second press of one focuses the
    // field as the first does.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        SetFocus(hwnd);
        // SetFocus may have led to the window being destroyed. In a single-line edit a press puts
        // the caret at the end of the text; a multi-line edit keeps it where it was.
        if (IsWindow(hwnd) && !(hwnd->style & ES_MULTILINE)) {
            st.selStart = st.selEnd = text.size();
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    case WM_SETFOCUS:
        st.focused = true;
        InvalidateRect(hwnd, nullptr, FALSE);
        NotifyParent(hwnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        st.focused = false;
        if (IsWindow(hwnd))
            InvalidateRect(hwnd, nullptr, FALSE);
        NotifyParent(hwnd, EN_KILLFOCUS);
        return 0;
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
        // With ES_WANTRETURN the edit asks for every key, so Return makes a new line instead of
        // pressing the dialog's default button.
        if (Multiline(hwnd) && (hwnd->style & ES_WANTRETURN))
            code |= DLGC_WANTALLKEYS;
        return code;
    }
    case EM_GETSEL: {
        // The smaller offset comes first whichever end the caret is on. The pointers get the full
        // values, while the halves of the answer stop at 0xFFFF: a selection from 10 to 70000
        // answers 10 and 65535.
        DWORD a = DWORD(std::min(st.selStart, st.selEnd)), b = DWORD(std::max(st.selStart, st.selEnd));
        if (wParam)
            *reinterpret_cast<DWORD*>(wParam) = a;
        if (lParam)
            *reinterpret_cast<DWORD*>(lParam) = b;
        return MAKELONG(std::min<DWORD>(a, 0xFFFF), std::min<DWORD>(b, 0xFFFF));
    }
    case EM_SETSEL: {
        // Going through int turns a 32-bit -1 into a real -1 whatever the width of WPARAM and
        // LPARAM.
        intptr_t a = intptr_t(int(wParam)), b = intptr_t(int(lParam));
        // A start of -1 drops the selection at the caret. Otherwise a negative end means the end
        // of the text, so 0 and -1 select everything. The view does not scroll; EM_SCROLLCARET
        // does that.
        if (a == -1) {
            st.selStart = st.selEnd = std::min(st.selEnd, text.size());
        } else {
            st.selStart = std::min<size_t>(size_t(a), text.size());
            st.selEnd = b < 0 ? text.size() : std::min<size_t>(size_t(b), text.size());
        }
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }
    case EM_REPLACESEL:
        // There is no read-only test here, as there is for typing: the program may change a text
        // that the user cannot.
        if (EditReplace(hwnd, lParam ? reinterpret_cast<const char*>(lParam) : ""))
            EditNotifyChange(hwnd);
        return 0;
    case EM_SCROLLCARET:
        ScrollCaretIntoView(hwnd, st);
        return TRUE;
    case EM_GETLINECOUNT:
        return LRESULT(LineStarts(hwnd, st).size());
    case EM_LINEINDEX: {
        int line = int(wParam);
        // A negative line number asks for the line with the caret. The answer is a byte offset, or
        // -1 for a line past the end.
        if (line < 0)
            line = LineOfOffset(hwnd, st, std::min(st.selEnd, text.size()));
        const auto& starts = LineStarts(hwnd, st);
        return size_t(line) < starts.size() ? LRESULT(starts[size_t(line)]) : -1;
    }
    case EM_LINEFROMCHAR: {
        // -1 asks for the line where the selection begins.
        size_t offset = int(wParam) < 0 ? std::min(st.selStart, st.selEnd) : size_t(wParam);
        return LineOfOffset(hwnd, st, std::min(offset, text.size()));
    }
    case EM_LINELENGTH: {
        // wParam is a byte offset, not a line number; the line around it is found by searching for
        // '\n' both ways. In "ab\r\ncd", offset 5 finds the break at 3, starts at 4, ends at 6 and
        // answers 2. Offset 0 is handled apart, since idx - 1 would wrap.
        size_t idx = std::min<size_t>(size_t(wParam), text.size());
        size_t start = text.rfind('\n', idx == 0 ? 0 : idx - 1);
        start = (start == std::string::npos || idx == 0) ? 0 : start + 1;
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        else if (end > start && text[end - 1] == '\r')
            --end;
        return LRESULT(end - start);
    }
    case EM_GETLINE: {
        // The buffer's first WORD holds its size; the copy is not terminated.
        char* buf = reinterpret_cast<char*>(lParam);
        if (!buf)
            return 0;
        WORD cap;
        // The size is copied out first because the line's text then overwrites it; memcpy also
        // copes with a buffer not aligned for a WORD.
        std::memcpy(&cap, buf, sizeof cap);
        int line = Multiline(hwnd) ? int(wParam) : 0;
        if (line < 0 || size_t(line) >= LineStarts(hwnd, st).size())
            return 0;
        std::string_view lineText = LineText(hwnd, st, line);
        size_t n = std::min<size_t>(cap, lineText.size());
        std::memcpy(buf, lineText.data(), n);
        return LRESULT(n);
    }
    case EM_LIMITTEXT:
        // Only later insertions are measured against the limit; a text already longer is not cut.
        // 0 takes the limit away.
        st.limit = size_t(wParam);
        return 0;
    case EM_GETLIMITTEXT:
        return LRESULT(st.limit ? st.limit : (Multiline(hwnd) ? 0xFFFFFFFF : 0x7FFFFFFE));
    case EM_SETREADONLY:
        // The state is kept in the style bit alone, which typing, Delete and the paint each test.
        if (wParam)
            hwnd->style |= ES_READONLY;
        else
            hwnd->style &= ~ES_READONLY;
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case EM_SETMARGINS:
        // The left margin is in the low word and the right one in the high word; only the sides
        // named in wParam change.
        if (wParam & EC_LEFTMARGIN)
            st.marginLeft = LOWORD(uintptr_t(lParam));
        if (wParam & EC_RIGHTMARGIN)
            st.marginRight = HIWORD(uintptr_t(lParam));
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case EM_GETMARGINS:
        return MAKELONG(st.marginLeft, st.marginRight);
    case EM_GETMODIFY:
        return st.modified;
    case EM_SETMODIFY:
        st.modified = wParam != 0;
        return 0;
    case EM_SETPASSWORDCHAR:
        // 0 turns masking off through the style bit and puts the mark back to '*' for a later use.
        st.passwordChar = wParam ? char(wParam) : '*';
        if (wParam)
            hwnd->style |= ES_PASSWORD;
        else
            hwnd->style &= ~ES_PASSWORD;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

// ---------------------------------------------------------------------------
// List box

struct ListItem {
    std::string text;
    // The owner's own value. The list hands it back on request and does not use it.
    LPARAM data = 0;
    // Counts only in a multiple-selection list; a single-selection list takes its choice from
    // ListState::current.
    bool selected = false;
};

struct ListState : ControlState {
    bool sorted = false;
    bool multi = false; // multiple or extended selection (list boxes only)
    std::vector<ListItem> items;
    int current = -1; // single selection, or the caret of a multiple-selection list
    // The row from which a Shift+click extends in an extended-selection list; -1 when none is set.
    int anchor = -1;
    // Index of the first row shown.
    int top = 0;
    // 0 means not known yet: ItemHeight measures the font at the next use. The WM_SETFONT handlers
    // set it back to 0.
    int itemHeight = 0;
    // The window was made with a vertical scroll bar (a list box's
    // WS_VSCROLL): the bar comes and goes with the rows that do not fit.
    // The style bit alone cannot say so, as it goes while the list fits.
    bool scrollBar = false;
};

// Null for a window without a list state, which MultiSelect takes as single selection.
ListState* ListOf(HWND hwnd) { return dynamic_cast<ListState*>(hwnd->control.get()); }
bool MultiSelect(HWND hwnd)
{
    ListState* st = ListOf(hwnd);
    return st && st->multi;
}

int ItemHeight(HWND hwnd, ListState& st)
{
    if (st.itemHeight <= 0)
        st.itemHeight = LineHeight(hwnd);
    return st.itemHeight;
}

// The first row a list shows after a scroll-bar request of rows per page
// over n items, from top (unclamped); false for a request that moves nothing.
bool ScrolledTop(WPARAM wParam, int rows, int n, int& top)
{
    // The result may lie outside the list and each caller clamps it: from row 5, a page up of 10
    // rows gives -5, which becomes 0.
    switch (LOWORD(wParam)) {
    case SB_LINEUP: --top; break;
    case SB_LINEDOWN: ++top; break;
    case SB_PAGEUP: top -= rows; break;
    case SB_PAGEDOWN: top += rows; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: top = HIWORD(wParam); break;
    case SB_TOP: top = 0; break;
    case SB_BOTTOM: top = n; break;
    default: return false;
    }
    return true;
}

int VisibleRows(HWND hwnd, ListState& st)
{
    RECT r;
    GetClientRect(hwnd, &r);
    // Whole rows only, and at least 1 so that a very low window can still page.
    return std::max(1, int(r.bottom) / ItemHeight(hwnd, st));
}

void UpdateListScroll(HWND hwnd, ListState& st)
{
    // False for a combo box, so the shared list messages set no bar on its field; ScrollDropped
    // keeps the dropped list's own bar.
    if (!st.scrollBar)
        return;
    SCROLLINFO si;
    // Normally the bar hides while all rows fit; LBS_DISABLENOSCROLL keeps it in place, greyed.
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | ((hwnd->style & LBS_DISABLENOSCROLL) ? SIF_DISABLENOSCROLL : 0);
    si.nMin = 0;
    si.nMax = std::max(0, int(st.items.size()) - 1);
    si.nPage = UINT(VisibleRows(hwnd, st));
    si.nPos = st.top;
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

int InsertSorted(HWND hwnd, ListState& st, int index, const std::string& text)
{
    // An index outside the list means the end.
    if (index < 0 || index > int(st.items.size()))
        index = int(st.items.size());
    if (st.sorted) {
        index = 0;
        // Compares without regard to case and goes past equal texts, so equal items keep the order
        // they were added in. "Fig" between "apple" and "pear" gets index 1.
        while (index < int(st.items.size()) && strcasecmp(st.items[size_t(index)].text.c_str(), text.c_str()) <= 0)
            ++index;
    }
    st.items.insert(st.items.begin() + index, ListItem{text, 0, false});
    // A row put in at or before the current one moves it down, and the index follows so that the
    // same item stays chosen.
    if (st.current >= index)
        ++st.current;
    InvalidateRect(hwnd, nullptr, TRUE);
    UpdateListScroll(hwnd, st);
    return index;
}

int FindString(const ListState& st, int after, const char* text, bool exact)
{
    if (!text)
        return -1;
    // With an empty list the loop does not run, which also keeps the modulo below from dividing by
    // 0.
    int n = int(st.items.size());
    size_t len = std::strlen(text);
    for (int k = 1; k <= n; ++k) {
        // Starts after the given item, wraps round and tries that item last: with 5 items and
        // after at 3 the order is 4, 0, 1, 2, 3. An after of -1 starts at item 0, as does a lower
        // number through the test below.
        int i = (after + k + n) % n;
        if (after < -1)
            i = k - 1;
        const std::string& s = st.items[size_t(i)].text;
        // Both searches ignore case. The inexact one compares only the first len bytes, so it
        // finds items that begin with the text, and an empty text matches the first item tried.
        if (exact ? strcasecmp(s.c_str(), text) == 0 : strncasecmp(s.c_str(), text, len) == 0)
            return i;
    }
    return -1;
}

void EnsureVisible(HWND hwnd, ListState& st, int index)
{
    // Scrolls as little as possible: with 8 rows from row 0, index 10 makes row 3 the first. The
    // caller asks for the repaint.
    int rows = VisibleRows(hwnd, st);
    if (index < st.top)
        st.top = index;
    else if (index >= st.top + rows)
        st.top = index - rows + 1;
    st.top = std::max(0, st.top);
    UpdateListScroll(hwnd, st);
}

// The list-box messages, shared by the list box and the combo box's list.
LRESULT ListMessage(HWND hwnd, ListState& st, UINT msg, WPARAM wParam, LPARAM lParam, bool* handled)
{
    *handled = true;
    // The count before the message acts. Cases that add or remove items read st.items.size() again
    // for anything that must match the new list.
    int n = int(st.items.size());
    auto valid = [&](int i) { return i >= 0 && i < n; };
    switch (msg) {
    case LB_ADDSTRING: return InsertSorted(hwnd, st, -1, lParam ? reinterpret_cast<const char*>(lParam) : "");
    case LB_INSERTSTRING: {
        int index = int(wParam);
        if (index < -1 || index > n)
            return LB_ERR;
        // Puts the item exactly where asked, even in a sorted list, and -1 means the end; only
        // LB_ADDSTRING looks for the sorted place.
        st.items.insert(st.items.begin() + (index == -1 ? n : index),
                        ListItem{lParam ? reinterpret_cast<const char*>(lParam) : "", 0, false});
        if (index != -1 && st.current >= index)
            ++st.current;
        InvalidateRect(hwnd, nullptr, TRUE);
        UpdateListScroll(hwnd, st);
        return index == -1 ? n : index;
    }
    case LB_DELETESTRING: {
        int i = int(wParam);
        if (!valid(i))
            return LB_ERR;
        st.items.erase(st.items.begin() + i);
        // Deleting the chosen item leaves no choice; deleting one before it moves the index up
        // with its item.
        if (st.current == i)
            st.current = -1;
        else if (st.current > i)
            --st.current;
        // The first row must not lie beyond the last item that is left.
        st.top = std::min(st.top, std::max(0, int(st.items.size()) - 1));
        InvalidateRect(hwnd, nullptr, TRUE);
        UpdateListScroll(hwnd, st);
        return LRESULT(st.items.size());
    }
    case LB_RESETCONTENT:
        st.items.clear();
        st.current = st.anchor = -1;
        st.top = 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        UpdateListScroll(hwnd, st);
        return 0;
    case LB_GETCOUNT: return n;
    case LB_SETCURSEL: {
        if (MultiSelect(hwnd))
            return LB_ERR;
        int i = int(wParam);
        // An index out of range, such as -1, clears the choice and answers LB_ERR. No
        // LBN_SELCHANGE is sent for a choice made by message.
        st.current = valid(i) ? i : -1;
        if (valid(i))
            EnsureVisible(hwnd, st, i);
        InvalidateRect(hwnd, nullptr, TRUE);
        return valid(i) ? i : LB_ERR;
    }
    case LB_GETCURSEL:
        if (MultiSelect(hwnd))
            return st.current; // the caret
        return st.current;
    case LB_SETSEL: {
        if (!MultiSelect(hwnd))
            return LB_ERR;
        int i = int(lParam);
        // -1 applies to all items at once.
        if (i == -1) {
            for (auto& it : st.items)
                it.selected = wParam != 0;
        } else if (valid(i)) {
            st.items[size_t(i)].selected = wParam != 0;
        } else
            return LB_ERR;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case LB_GETSEL: {
        int i = int(wParam);
        if (!valid(i))
            return LB_ERR;
        return MultiSelect(hwnd) ? st.items[size_t(i)].selected : (i == st.current);
    }
    case LB_GETSELCOUNT: {
        if (!MultiSelect(hwnd))
            return LB_ERR;
        return std::count_if(st.items.begin(), st.items.end(), [](const ListItem& it) { return it.selected; });
    }
    case LB_GETSELITEMS: {
        if (!MultiSelect(hwnd))
            return LB_ERR;
        int* out = reinterpret_cast<int*>(lParam);
        int max = int(wParam), k = 0;
        // Writes the selected indices in rising order, at most max of them; without a buffer
        // nothing is counted and the answer is 0.
        for (int i = 0; i < n && k < max; ++i)
            if (st.items[size_t(i)].selected && out)
                out[k++] = i;
        return k;
    }
    case LB_SELITEMRANGE: {
        if (!MultiSelect(hwnd))
            return LB_ERR;
        int a = LOWORD(uintptr_t(lParam)), b = HIWORD(uintptr_t(lParam));
        // The ends may come in either order, and rows past the last item are passed over: 7 and 3
        // in a list of 6 cover rows 3 to 5.
        for (int i = std::min(a, b); i <= std::max(a, b) && i < n; ++i)
            st.items[size_t(i)].selected = wParam != 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case LB_GETTEXT: {
        int i = int(wParam);
        if (!valid(i))
            return LB_ERR;
        // Copies the text with its ending NUL, so the buffer needs one byte more than
        // LB_GETTEXTLEN answers. The answer itself leaves the NUL out.
        if (lParam)
            std::memcpy(reinterpret_cast<char*>(lParam), st.items[size_t(i)].text.c_str(),
                        st.items[size_t(i)].text.size() + 1);
        return LRESULT(st.items[size_t(i)].text.size());
    }
    case LB_GETTEXTLEN: {
        int i = int(wParam);
        return valid(i) ? LRESULT(st.items[size_t(i)].text.size()) : LB_ERR;
    }
    case LB_GETITEMDATA: {
        int i = int(wParam);
        return valid(i) ? st.items[size_t(i)].data : LB_ERR;
    }
    case LB_SETITEMDATA: {
        int i = int(wParam);
        if (!valid(i))
            return LB_ERR;
        st.items[size_t(i)].data = lParam;
        return 0;
    }
    case LB_FINDSTRING: return FindString(st, int(wParam), reinterpret_cast<const char*>(lParam), false);
    case LB_FINDSTRINGEXACT: return FindString(st, int(wParam), reinterpret_cast<const char*>(lParam), true);
    case LB_SELECTSTRING: {
        int i = FindString(st, int(wParam), reinterpret_cast<const char*>(lParam), false);
        // In a multiple-selection list this only reports the match and selects nothing.
        if (i >= 0 && !MultiSelect(hwnd)) {
            st.current = i;
            EnsureVisible(hwnd, st, i);
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return i;
    }
    case LB_GETTOPINDEX: return st.top;
    case LB_SETTOPINDEX:
        if (!valid(int(wParam)) && n > 0)
            return LB_ERR;
        st.top = int(wParam);
        UpdateListScroll(hwnd, st);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case LB_SETCARETINDEX:
        if (!valid(int(wParam)))
            return LB_ERR;
        st.current = int(wParam);
        return 0;
    case LB_GETCARETINDEX: return st.current;
    case LB_GETITEMHEIGHT: return ItemHeight(hwnd, st);
    case LB_SETITEMHEIGHT:
        // At least 1, as the row height is a divisor. A height set here lasts until the next
        // WM_SETFONT.
        st.itemHeight = std::max(1, int(LOWORD(uintptr_t(lParam))));
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case LB_GETITEMRECT: {
        int i = int(wParam);
        RECT* r = reinterpret_cast<RECT*>(lParam);
        if (!valid(i) || !r)
            return LB_ERR;
        RECT c;
        GetClientRect(hwnd, &c);
        // The rectangle is counted from the first shown row: with rows of 16 and row 3 on top,
        // item 5 lies from 32 to 48. Rows above the view get negative positions.
        int h = ItemHeight(hwnd, st);
        *r = RECT{0, (i - st.top) * h, c.right, (i - st.top + 1) * h};
        return 1;
    }
    default:
        *handled = false;
        return 0;
    }
}

void PaintList(HWND hwnd, ListState& st, HDC dc, RECT r, bool focused, int hot)
{
    FillColor(dc, r, Enabled(hwnd) ? kWindow : kFace);
    int h = ItemHeight(hwnd, st);
    // Draws from the first shown row until the area or the items run out; a last row that fits
    // only in part is drawn too.
    for (int i = st.top, y = 0; i < int(st.items.size()) && y < r.bottom; ++i, y += h) {
        bool sel = MultiSelect(hwnd) ? st.items[size_t(i)].selected : (i == st.current);
        // A hot row replaces the real selection in the picture. The dropped list of a combo box
        // passes one, while the list box passes -1.
        if (hot >= 0)
            sel = i == hot;
        RECT row{0, y, r.right, y + h};
        if (sel)
            FillColor(dc, row, focused || hot >= 0 ? kHighlight : 0xD9D9D9);
        SetTextColor(dc, sel && (focused || hot >= 0) ? 0xFFFFFF : (Enabled(hwnd) ? kText : kGrayText));
        RECT tr{2, y, r.right - 2, y + h};
        DrawText(dc, st.items[size_t(i)].text.c_str(), -1, &tr, DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
    }
}

struct ListBoxState : ListState {
    bool focused = false;
};

void ListNotify(HWND hwnd, WORD code)
{
    // Without LBS_NOTIFY the parent hears nothing from the list, not even about focus changes.
    if (hwnd->style & LBS_NOTIFY)
        NotifyParent(hwnd, code);
}

LRESULT CALLBACK_ListBox(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto& st = StateOf<ListBoxState>(hwnd);
    // Both flags are read from the style at each message, before ListMessage uses them, so a
    // changed style takes effect at once.
    st.sorted = (hwnd->style & LBS_SORT) != 0;
    st.multi = (hwnd->style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
    bool handled;
    // The list messages go first; the switch below sees only what ListMessage left alone.
    LRESULT r = ListMessage(hwnd, st, msg, wParam, lParam, &handled);
    if (handled)
        return r;
    switch (msg) {
    case WM_CREATE:
        st.scrollBar = (hwnd->style & WS_VSCROLL) != 0;
        UpdateListScroll(hwnd, st);
        return 0;
    case WM_PAINT:
        Paint(hwnd, [&](HDC dc, RECT rc) { PaintList(hwnd, st, dc, rc, st.focused, -1); });
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        SetFocus(hwnd);
        if (!IsWindow(hwnd))
            return 0;
        // The row under the pointer: at y 40 with rows of 16 and row 3 on top it is 3 + 2 = 5. A
        // press below the last item takes the focus but changes no selection.
        int i = st.top + GET_Y_LPARAM(lParam) / ItemHeight(hwnd, st);
        if (i < 0 || i >= int(st.items.size()))
            return 0;
        // The first press of a double click has already selected the row, so the second only
        // notifies.
        if (msg == WM_LBUTTONDBLCLK) {
            ListNotify(hwnd, LBN_DBLCLK);
            return 0;
        }
        if (hwnd->style & LBS_EXTENDEDSEL) {
            if (wParam & MK_SHIFT) {
                // Shift selects everything between the anchor and the clicked row, in either
                // direction, and leaves the anchor, so the next Shift+click extends from the same
                // place. With Ctrl as well, the rows selected before are kept. Without an anchor
                // only the clicked row is taken.
                int a = st.anchor < 0 ? i : st.anchor;
                if (!(wParam & MK_CONTROL))
                    for (auto& it : st.items)
                        it.selected = false;
                for (int k = std::min(a, i); k <= std::max(a, i); ++k)
                    st.items[size_t(k)].selected = true;
            } else if (wParam & MK_CONTROL) {
                // Ctrl toggles a single row and makes it the new anchor; the other rows keep their
                // state.
                st.items[size_t(i)].selected = !st.items[size_t(i)].selected;
                st.anchor = i;
            } else {
                for (auto& it : st.items)
                    it.selected = false;
                st.items[size_t(i)].selected = true;
                st.anchor = i;
            }
        } else if (hwnd->style & LBS_MULTIPLESEL) {
            // Each plain click toggles its row, with no modifier keys involved.
            st.items[size_t(i)].selected = !st.items[size_t(i)].selected;
        }
        st.current = i;
        InvalidateRect(hwnd, nullptr, TRUE);
        ListNotify(hwnd, LBN_SELCHANGE);
        return 0;
    }
    case WM_KEYDOWN: {
        int n = int(st.items.size());
        if (n == 0)
            return 0;
        // Starts at -1 when nothing is chosen, and then both Down and Up lead to row 0.
        int i = st.current;
        switch (wParam) {
        case VK_UP: i = std::max(0, i - 1); break;
        case VK_DOWN: i = std::min(n - 1, i + 1); break;
        case VK_HOME: i = 0; break;
        case VK_END: i = n - 1; break;
        case VK_PRIOR: i = std::max(0, i - VisibleRows(hwnd, st)); break;
        case VK_NEXT: i = std::min(n - 1, i + VisibleRows(hwnd, st)); break;
        default: return 0;
        }
        // At either end of the list the key changes nothing, so no notification is sent.
        if (i == st.current)
            return 0;
        st.current = i;
        if (MultiSelect(hwnd)) {
            // In a multiple-selection list a key move selects just the row it reaches and sets the
            // anchor there for a later Shift+click.
            for (auto& it : st.items)
                it.selected = false;
            st.items[size_t(i)].selected = true;
            st.anchor = i;
        }
        EnsureVisible(hwnd, st, i);
        InvalidateRect(hwnd, nullptr, TRUE);
        ListNotify(hwnd, LBN_SELCHANGE);
        return 0;
    }
    case WM_VSCROLL: {
        int n = int(st.items.size()), rows = VisibleRows(hwnd, st);
        int top = st.top;
        if (!ScrolledTop(wParam, rows, n, top)) return 0;
        // The list stops with its last row at the bottom, or at 0 when all rows fit.
        st.top = std::clamp(top, 0, std::max(0, n - rows));
        UpdateListScroll(hwnd, st);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case WM_MOUSEWHEEL: {
        // Three rows a notch, as the dropped list of a combo box scrolls; a
        // list that shows all its rows passes the wheel on to its parent.
        int n = int(st.items.size()), rows = VisibleRows(hwnd, st);
        if (n <= rows)
            return DefWindowProc(hwnd, msg, wParam, lParam);
        // From row 10 a notch away from the user gives 7 and one towards the user gives 13. The
        // upper bound is positive here, because a list that fits has already returned.
        const int top = std::clamp(st.top - 3 * GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA, 0, n - rows);
        if (top != st.top) {
            st.top = top;
            UpdateListScroll(hwnd, st);
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    }
    case WM_SIZE:
        UpdateListScroll(hwnd, st);
        return 0;
    case WM_SETFOCUS:
        st.focused = true;
        InvalidateRect(hwnd, nullptr, TRUE);
        ListNotify(hwnd, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        st.focused = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        ListNotify(hwnd, LBN_KILLFOCUS);
        return 0;
    case WM_SETFONT:
        DefWindowProc(hwnd, msg, wParam, lParam);
        // The row height must be measured again with the font just stored, and the number of rows
        // on a page changes with it.
        st.itemHeight = 0;
        UpdateListScroll(hwnd, st);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

// ---------------------------------------------------------------------------
// Combo box

struct ComboState : ListState {
    int droppedHeight = 100; // the height the template gave: selection field plus list
    // The open list, or null while it is closed. The popup points back to the combo through its
    // userData.
    HWND popup = nullptr;
    // The highlighted row of the open list, -1 for none. It becomes the choice only when the list
    // is closed with accept.
    int hot = -1;
    bool focused = false;
};

// One text row and 8 pixels for the border and some space: rows of 16 give a field of 24.
int FieldHeight(HWND hwnd, ComboState& st) { return ItemHeight(hwnd, st) + 8; }

void CloseDropDown(HWND combo, bool accept)
{
    auto& st = StateOf<ComboState>(combo);
    if (!st.popup)
        return;
    HWND popup = st.popup;
    // Cleared before the capture and the window go, so a nested call made by the messages they
    // send returns at once.
    st.popup = nullptr;
    if (GetCapture() == popup)
        ReleaseCapture();
    DestroyWindow(popup);
    int chosen = st.hot;
    st.hot = -1;
    // The hot row becomes the choice, and CBN_SELCHANGE goes out only if it differs from the old
    // one. The text is set first, so the parent reads the new one. CBN_SELENDOK or
    // CBN_SELENDCANCEL and then CBN_CLOSEUP follow in either case.
    if (accept && chosen >= 0 && chosen != st.current) {
        st.current = chosen;
        combo->text = st.items[size_t(chosen)].text;
        InvalidateRect(combo, nullptr, TRUE);
        NotifyParent(combo, CBN_SELCHANGE);
    }
    // The parent may destroy the combo box in answer to any of these notifications, so the window
    // is checked again before each further one.
    if (IsWindow(combo))
        NotifyParent(combo, accept ? CBN_SELENDOK : CBN_SELENDCANCEL);
    if (IsWindow(combo))
        NotifyParent(combo, CBN_CLOSEUP);
}

// The dropped list scrolls when the screen or the height the template gave
// cannot hold every item: `st.top` is its first row, kept on its scroll bar.
int DroppedRows(HWND popup, HWND combo, ComboState& st)
{
    RECT r;
    GetClientRect(popup, &r);
    // The rows are counted in the popup's client area but with the height of the combo's font, the
    // one they are drawn with.
    return std::max(1, int(r.bottom) / ItemHeight(combo, st));
}

void ScrollDropped(HWND popup, HWND combo, ComboState& st, int top)
{
    int n = int(st.items.size()), rows = DroppedRows(popup, combo, st);
    // Takes any wanted row and clips it so that the last page stays full. The popup has a bar only
    // if OpenDropDown found that the items do not fit.
    st.top = std::clamp(top, 0, std::max(0, n - rows));
    if (popup->style & WS_VSCROLL) {
        SCROLLINFO si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = 0;
        si.nMax = std::max(0, n - 1);
        si.nPage = UINT(rows);
        si.nPos = st.top;
        SetScrollInfo(popup, SB_VERT, &si, TRUE);
    }
    InvalidateRect(popup, nullptr, FALSE);
}

// Moves the dropped list's hot item and keeps it on the rows shown.
void MoveDroppedHot(HWND popup, HWND combo, ComboState& st, int to)
{
    int n = int(st.items.size()), rows = DroppedRows(popup, combo, st);
    if (n == 0)
        return;
    // Clamped to the list, so keys may pass hot - 1 or hot + rows without a check. The list then
    // scrolls just far enough to show the row.
    st.hot = std::clamp(to, 0, n - 1);
    if (st.hot < st.top)
        ScrollDropped(popup, combo, st, st.hot);
    else if (st.hot >= st.top + rows)
        ScrollDropped(popup, combo, st, st.hot - rows + 1);
    InvalidateRect(popup, nullptr, FALSE);
}

LRESULT CALLBACK_ComboList(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND combo = reinterpret_cast<HWND>(hwnd->userData);
    // OpenDropDown stores the combo only after CreateWindowEx has returned, so messages sent
    // during creation find none and get the default handling.
    if (!IsWindow(combo))
        return DefWindowProc(hwnd, msg, wParam, lParam);
    auto& st = StateOf<ComboState>(combo);
    switch (msg) {
    case WM_PAINT:
        Paint(hwnd, [&](HDC dc, RECT r) {
            // The popup is given no font of its own; it draws with the combo's, so that the text
            // fits the rows.
            HGDIOBJ old = SelectObject(dc, combo->font ? combo->font : GetStockObject(DEFAULT_GUI_FONT));
            PaintList(combo, st, dc, r, true, st.hot >= 0 ? st.hot : st.current);
            SelectObject(dc, old);
        });
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_MOUSEMOVE: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT r;
        GetClientRect(hwnd, &r);
        // The captured mouse reports moves from the whole screen; only those over the list may
        // change the hot row. Below the last item the old one stays.
        if (PtInRect(&r, p)) {
            int i = st.top + p.y / ItemHeight(combo, st);
            if (i < int(st.items.size()) && i != st.hot) {
                st.hot = i;
                InvalidateRect(hwnd, nullptr, FALSE);
            }
        }
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
        // The list holds the capture: a press of any button anywhere off the
        // list (its own field included) closes it unchanged; a left press on
        // its scroll bar scrolls it.
        POINT s{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // The press is compared in screen coordinates with the whole window, since the border and
        // the scroll bar lie outside the client area.
        ClientToScreen(hwnd, &s);
        RECT lr;
        GetWindowRect(hwnd, &lr);
        if (!PtInRect(&lr, s))
            CloseDropDown(combo, false);
        else if (int hit = NonClientHit(hwnd, s); msg == WM_LBUTTONDOWN && hit == HTVSCROLL)
            NonClientMouse(hwnd, hit, msg, s);
        return 0;
    }
    case WM_LBUTTONUP: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT r;
        GetClientRect(hwnd, &r);
        if (PtInRect(&r, p)) {
            int i = st.top + p.y / ItemHeight(combo, st);
            // A release on a row takes it; one in the empty space below the last item closes the
            // list without a choice. The popup is gone after the call, so nothing may use hwnd
            // then.
            st.hot = i < int(st.items.size()) ? i : -1;
            CloseDropDown(combo, st.hot >= 0);
        } else {
            // A release on the combo itself right after opening, or on the
            // list's scroll bar, keeps the list open.
            POINT s = p;
            ClientToScreen(hwnd, &s);
            RECT cr, lr;
            GetWindowRect(combo, &cr);
            GetWindowRect(hwnd, &lr);
            if (!PtInRect(&cr, s) && !PtInRect(&lr, s))
                CloseDropDown(combo, false);
        }
        return 0;
    }
    case WM_MOUSEWHEEL:
        ScrollDropped(hwnd, combo, st, st.top - 3 * GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA);
        return 0;
    case WM_VSCROLL: {
        int n = int(st.items.size()), rows = DroppedRows(hwnd, combo, st), top = st.top;
        if (!ScrolledTop(wParam, rows, n, top)) return 0;
        ScrollDropped(hwnd, combo, st, top);
        return 0;
    }
    case WM_KEYDOWN: {
        // The combo box keeps the keyboard focus and passes its keys on to here. Moves change only
        // the hot row; the choice waits for Return or F4.
        int rows = DroppedRows(hwnd, combo, st), n = int(st.items.size());
        switch (wParam) {
        case VK_ESCAPE: CloseDropDown(combo, false); break;
        case VK_RETURN: case VK_F4: CloseDropDown(combo, true); break;
        case VK_UP: MoveDroppedHot(hwnd, combo, st, st.hot < 0 ? 0 : st.hot - 1); break;
        case VK_DOWN: MoveDroppedHot(hwnd, combo, st, st.hot + 1); break;
        case VK_PRIOR: MoveDroppedHot(hwnd, combo, st, st.hot - rows); break;
        case VK_NEXT: MoveDroppedHot(hwnd, combo, st, st.hot + rows); break;
        case VK_HOME: MoveDroppedHot(hwnd, combo, st, 0); break;
        case VK_END: MoveDroppedHot(hwnd, combo, st, n - 1); break;
        default: break;
        }
        return 0;
    }
    case WM_CANCELMODE:
        // The owner lost the focus to another program: the list closes
        // unchanged.
        CloseDropDown(combo, false);
        return 0;
    case WM_SYSKEYDOWN:
        // Alt+Up or Alt+Down closes the list on the item it shows chosen.
        if (wParam == VK_UP || wParam == VK_DOWN) {
            CloseDropDown(combo, true);
            return 0;
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

void OpenDropDown(HWND combo)
{
    auto& st = StateOf<ComboState>(combo);
    if (st.popup)
        return;
    // Sent before the items are counted and measured, so a parent that fills the list on demand
    // can do so here. It may also destroy the combo, hence the check.
    NotifyParent(combo, CBN_DROPDOWN);
    if (!IsWindow(combo))
        return;
    RECT r;
    GetWindowRect(combo, &r);
    MONITORINFO mi;
    mi.cbSize = sizeof mi;
    // The list is fitted to the work area of the nearest screen, which leaves out the taskbar.
    GetMonitorInfo(MonitorFromWindow(combo, MONITOR_DEFAULTTONEAREST), &mi);
    const RECT& screen = mi.rcWork;
    // As tall as the template gave (no taller than its items), below the
    // field, or above it when only there the screen holds it; cut to the
    // screen's room, where it scrolls.
    int h = ItemHeight(combo, st), n = int(st.items.size());
    // The template's height covers field and list. With 100 in all, a field of 24 and rows of 16,
    // 76 are left for the list; three items then cut that to 3 * 16 + 2 = 50. An empty list still
    // gets one blank row.
    int listHeight = std::max(h + 2, st.droppedHeight - FieldHeight(combo, st));
    listHeight = std::min(listHeight, std::max(1, n) * h + 2);
    int below = int(screen.bottom - r.bottom), above = int(r.top - screen.top);
    // Opens upwards only when the list does not fit below and there is more room above.
    bool up = listHeight > below && above > below;
    listHeight = std::max(h + 2, std::min(listHeight, up ? above : below));
    // The 2 pixels are the border. With 10 items and a height of 76, (76 - 2) / 16 = 4 rows fit,
    // so the list scrolls and is cut to 4 * 16 + 2 = 66.
    bool scrolls = (listHeight - 2) / h < n;
    if (scrolls) // whole rows only
        listHeight = (listHeight - 2) / h * h + 2;
    // At least as wide as the field and as its widest item (2 pixels in on
    // either side, within the border and beside the scroll bar), and no
    // wider than the screen, which it stays on.
    int widest = 0;
    if (HDC dc = GetDC(combo)) {
        HGDIOBJ old = SelectObject(dc, combo->font ? combo->font : GetStockObject(DEFAULT_GUI_FONT));
        for (const ListItem& item : st.items) {
            SIZE size{0, 0};
            GetTextExtentPoint32(dc, item.text.c_str(), int(item.text.size()), &size);
            widest = std::max(widest, int(size.cx));
        }
        SelectObject(dc, old);
        ReleaseDC(combo, dc);
    }
    int width = std::max(int(r.right - r.left), widest + 2 * 2 + 2 + (scrolls ? GetSystemMetrics(SM_CXVSCROLL) : 0));
    // Cut to the screen's width first, which keeps the lower bound of the clamp below from
    // exceeding the upper one.
    width = std::min(width, int(screen.right - screen.left));
    int left = std::clamp(int(r.left), int(screen.left), int(screen.right) - width);
    st.hot = st.current;
    HWND popup = CreateWindowEx(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, "ComboLBox", "", WS_POPUP | WS_BORDER | (scrolls ? WS_VSCROLL : 0),
                                left, up ? r.top - listHeight : r.bottom, width, listHeight, combo, nullptr, nullptr,
                                nullptr);
    if (!popup)
        return;
    // Both links must stand before the list is scrolled or shown: the popup's messages find the
    // combo through userData, and the combo finds its open list through st.popup.
    popup->userData = reinterpret_cast<LONG_PTR>(combo);
    st.popup = popup;
    // The chosen item is on a row the list shows.
    ScrollDropped(popup, combo, st, 0);
    if (st.current >= 0)
        MoveDroppedHot(popup, combo, st, st.current);
    // Shown without being activated, so the focus stays with the combo box, whose WM_KILLFOCUS
    // would close the list again. The capture then brings presses anywhere to the popup.
    ShowWindow(popup, SW_SHOWNA);
    SetCapture(popup);
}

void PaintCombo(HWND hwnd, ComboState& st, HDC dc, RECT r)
{
    // The low two style bits hold the kind of combo box as a number from 1 to 3, so they are
    // compared with == and not tested one by one.
    FillColor(dc, r, (hwnd->style & 3) == CBS_DROPDOWNLIST ? 0xE1E1E1 : kWindow);
    FrameColor(dc, r, st.focused ? 0xD77800 : 0xADADAD);
    // The 18 pixels on the right are kept free for the arrow.
    RECT text{r.left + 3, r.top, r.right - 18, r.bottom};
    SetTextColor(dc, Enabled(hwnd) ? kText : kGrayText);
    // A text wider than the field ends in an ellipsis: the dropped list,
    // as wide as its items, shows it whole.
    DrawText(dc, hwnd->text.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    RECT arrow{r.right - 17, r.top, r.right, r.bottom};
    // A triangle pointing down, 8 pixels wide and 4 high, at mid-height.
    POINT p[3] = {{arrow.left + 4, (r.top + r.bottom) / 2 - 2}, {arrow.left + 12, (r.top + r.bottom) / 2 - 2},
                  {arrow.left + 8, (r.top + r.bottom) / 2 + 2}};
    HBRUSH b = CreateSolidBrush(0x606060);
    HGDIOBJ ob = SelectObject(dc, b), op = SelectObject(dc, GetStockObject(NULL_PEN));
    Polygon(dc, p, 3);
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(b);
}

LRESULT CALLBACK_Combo(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto& st = StateOf<ComboState>(hwnd);
    st.sorted = (hwnd->style & CBS_SORT) != 0;
    // The combo-box messages map one to one onto the list-box ones.
    static const std::pair<UINT, UINT> kMap[] = {
        {CB_ADDSTRING, LB_ADDSTRING}, {CB_INSERTSTRING, LB_INSERTSTRING}, {CB_DELETESTRING, LB_DELETESTRING},
        {CB_RESETCONTENT, LB_RESETCONTENT}, {CB_GETCOUNT, LB_GETCOUNT}, {CB_GETLBTEXT, LB_GETTEXT},
        {CB_GETLBTEXTLEN, LB_GETTEXTLEN}, {CB_GETITEMDATA, LB_GETITEMDATA}, {CB_SETITEMDATA, LB_SETITEMDATA},
        {CB_FINDSTRING, LB_FINDSTRING}, {CB_FINDSTRINGEXACT, LB_FINDSTRINGEXACT}};
    for (auto [cb, lb] : kMap)
        if (msg == cb) {
            bool handled;
            // The answer can go back unchanged, as CB_ERR and LB_ERR are both -1.
            LRESULT r = ListMessage(hwnd, st, lb, wParam, lParam, &handled);
            if (msg == CB_RESETCONTENT) {
                st.current = -1;
                // A drop-down list shows only a chosen item, so its text goes with the items; the
                // other kinds keep what was typed.
                if ((hwnd->style & 3) == CBS_DROPDOWNLIST)
                    hwnd->text.clear();
            }
            // When no item is chosen after the delete, a drop-down list must not go on showing the
            // text of the deleted one.
            if (msg == CB_DELETESTRING && st.current < 0 && (hwnd->style & 3) == CBS_DROPDOWNLIST)
                hwnd->text.clear();
            return r;
        }
    switch (msg) {
    case WM_CREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
        // The height asked for at creation covers the field and the dropped list together.
        st.droppedHeight = cs ? cs->cy : 100;
        // WS_VSCROLL asks for a scroll bar on the dropped list when its
        // items do not fit; the field itself never shows one.
        ShowScrollBar(hwnd, SB_VERT, FALSE);
        return 0;
    }
    case WM_SIZE: {
        // The window itself is only the selection field; the list drops below it.
        int field = FieldHeight(hwnd, st);
        int h = hwnd->rect.bottom - hwnd->rect.top;
        // A greater height is kept as the new dropped height and the window goes back to its
        // field: set to 120 with a field of 24, the list gets 96. A smaller height only restores
        // the field. The rectangle is written directly, so no further WM_SIZE comes from it.
        if (h != field && (hwnd->style & 3) != CBS_SIMPLE) {
            if (h > field)
                st.droppedHeight = h;
            hwnd->rect.bottom = hwnd->rect.top + field;
        }
        return 0;
    }
    case WM_SETFONT:
        DefWindowProc(hwnd, msg, wParam, lParam);
        // Must come after the new font is stored and before FieldHeight, which measures it again.
        st.itemHeight = 0;
        hwnd->rect.bottom = hwnd->rect.top + FieldHeight(hwnd, st);
        return 0;
    case WM_PAINT:
        Paint(hwnd, [&](HDC dc, RECT r) { PaintCombo(hwnd, st, dc, r); });
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case CB_SETCURSEL: {
        int i = int(wParam);
        bool valid = i >= 0 && i < int(st.items.size());
        // An index out of range clears both choice and text and answers CB_ERR. The parent is not
        // notified of a choice made by message.
        st.current = valid ? i : -1;
        hwnd->text = valid ? st.items[size_t(i)].text : std::string();
        InvalidateRect(hwnd, nullptr, TRUE);
        return valid ? i : CB_ERR;
    }
    case CB_GETCURSEL:
        return st.current;
    case CB_SELECTSTRING: {
        int i = FindString(st, int(wParam), reinterpret_cast<const char*>(lParam), false);
        if (i >= 0) {
            st.current = i;
            hwnd->text = st.items[size_t(i)].text;
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return i;
    }
    case CB_SHOWDROPDOWN:
        if (wParam)
            OpenDropDown(hwnd);
        else
            CloseDropDown(hwnd, false);
        return TRUE;
    case CB_GETDROPPEDSTATE:
        return st.popup != nullptr;
    case CB_GETITEMHEIGHT:
        // -1 asks for the height of the field, any other value for that of a list row.
        return int(wParam) == -1 ? FieldHeight(hwnd, st) : ItemHeight(hwnd, st);
    case CB_SETITEMHEIGHT:
        if (int(wParam) != -1)
            st.itemHeight = std::max(1, int(lParam));
        return 0;
    case CB_GETDROPPEDCONTROLRECT: {
        RECT* r = reinterpret_cast<RECT*>(lParam);
        if (!r)
            return CB_ERR;
        GetWindowRect(hwnd, r);
        // Uses the height the template gave, not the one OpenDropDown may cut down to the items or
        // the screen.
        r->bottom = r->top + st.droppedHeight;
        return TRUE;
    }
    case CB_GETEDITSEL:
        return 0;
    case CB_LIMITTEXT:
    case CB_SETEDITSEL:
        return TRUE;
    // A second press soon after the first on the field (the first opened
    // the list and something else closed it, or the list was never shown)
    // comes as a double click: it works as a press.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        SetFocus(hwnd);
        if (!IsWindow(hwnd))
            return 0;
        // A press on the field toggles the list; closing it this way leaves the choice as it was.
        if (st.popup)
            CloseDropDown(hwnd, false);
        else
            OpenDropDown(hwnd);
        return 0;
    case WM_KEYDOWN: {
        // The popup never takes the focus, so the keys arrive here and are passed on while it is
        // open. F4 thus opens a closed list and accepts in an open one.
        if (st.popup)
            return SendMessage(st.popup, msg, wParam, lParam);
        if (wParam == VK_F4) {
            OpenDropDown(hwnd);
            return 0;
        }
        int n = int(st.items.size());
        if (n == 0)
            return 0;
        // With the list closed, the keys change the choice itself. From no choice (-1), Down and
        // Up both lead to the first item, and a key that changes nothing sends no notification.
        int i = st.current;
        if (wParam == VK_DOWN)
            i = std::min(n - 1, i + 1);
        else if (wParam == VK_UP)
            i = std::max(0, i - 1);
        else if (wParam == VK_HOME)
            i = 0;
        else if (wParam == VK_END)
            i = n - 1;
        else
            return 0;
        if (i != st.current) {
            st.current = i;
            hwnd->text = st.items[size_t(i)].text;
            InvalidateRect(hwnd, nullptr, TRUE);
            NotifyParent(hwnd, CBN_SELCHANGE);
        }
        return 0;
    }
    case WM_SYSKEYDOWN:
        // Alt+Down or Alt+Up drops the list, or closes it when dropped.
        if (wParam == VK_DOWN || wParam == VK_UP) {
            if (st.popup)
                return SendMessage(st.popup, msg, wParam, lParam);
            OpenDropDown(hwnd);
            return 0;
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_MOUSEWHEEL: {
        // A dropped list scrolls; the focused field steps its choice, a
        // notch an item; over a field without the focus the wheel goes on
        // to the parent (a rollout scrolls).
        if (st.popup)
            return SendMessage(st.popup, msg, wParam, lParam);
        // Whole notches only: a turn of less than 120 gives 0 and leaves the choice alone.
        const int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
        const int n = int(st.items.size());
        if (!st.focused || n == 0)
            return DefWindowProc(hwnd, msg, wParam, lParam);
        // A notch away from the user goes to the item before: from 5 to 4. With nothing chosen the
        // first item is taken.
        const int i = std::clamp(st.current < 0 ? 0 : st.current - notches, 0, n - 1);
        if (notches && i != st.current) {
            st.current = i;
            hwnd->text = st.items[size_t(i)].text;
            InvalidateRect(hwnd, nullptr, TRUE);
            NotifyParent(hwnd, CBN_SELCHANGE);
        }
        return 0;
    }
    case WM_CHAR:
        // A drop-down list takes no typed text. In the other kinds typing changes the text and
        // leaves st.current alone, and the parent hears of it through CBN_EDITCHANGE.
        if ((hwnd->style & 3) != CBS_DROPDOWNLIST && wParam >= 32) {
            hwnd->text += char(wParam);
            InvalidateRect(hwnd, nullptr, TRUE);
            NotifyParent(hwnd, CBN_EDITCHANGE);
        } else if ((hwnd->style & 3) != CBS_DROPDOWNLIST && wParam == 8 && !hwnd->text.empty()) {
            hwnd->text.pop_back();
            InvalidateRect(hwnd, nullptr, TRUE);
            NotifyParent(hwnd, CBN_EDITCHANGE);
        }
        return 0;
    case WM_SETFOCUS:
        st.focused = true;
        InvalidateRect(hwnd, nullptr, TRUE);
        NotifyParent(hwnd, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        st.focused = false;
        if (st.popup)
            CloseDropDown(hwnd, false);
        // Closing the list notifies the parent, which may destroy the combo box in answer.
        if (IsWindow(hwnd)) {
            InvalidateRect(hwnd, nullptr, TRUE);
            NotifyParent(hwnd, CBN_KILLFOCUS);
        }
        return 0;
    case WM_DESTROY:
        if (st.popup && IsWindow(st.popup)) {
            HWND p = st.popup;
            // The list goes down with its combo box, without the closing notifications. The
            // pointer is cleared first, so messages sent during DestroyWindow find no open list.
            st.popup = nullptr;
            DestroyWindow(p);
        }
        return 0;
    case WM_GETDLGCODE:
        // While its list is dropped, Return and Escape answer the list, not
        // the dialog.
        return DLGC_WANTARROWS | DLGC_WANTCHARS | (st.popup ? DLGC_WANTALLKEYS : 0);
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

// ---------------------------------------------------------------------------
// Scroll bar control: the bar is the whole window.

LRESULT CALLBACK_ScrollBar(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_PAINT:
        Paint(hwnd, [&](HDC dc, RECT r) { FillColor(dc, r, 0xF0F0F0); });
        return 0;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

LRESULT CALLBACK_DefDialog(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefDlgProc(hwnd, msg, wParam, lParam);
}

} // namespace

namespace ui::detail {

// Classes with CS_DBLCLKS get the second press of a quick pair as WM_LBUTTONDBLCLK and have to
// handle it. ComboLBox goes without, so each press in the dropped list comes as WM_LBUTTONDOWN.
// Its name must match the one OpenDropDown creates.
void RegisterStandardControls()
{
    HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    RegisterBuiltInClass("STATIC", CALLBACK_Static, 0, arrow);
    RegisterBuiltInClass("BUTTON", CALLBACK_Button, CS_DBLCLKS, arrow);
    RegisterBuiltInClass("EDIT", CALLBACK_Edit, CS_DBLCLKS, LoadCursor(nullptr, IDC_IBEAM));
    RegisterBuiltInClass("LISTBOX", CALLBACK_ListBox, CS_DBLCLKS, arrow);
    RegisterBuiltInClass("COMBOBOX", CALLBACK_Combo, CS_DBLCLKS, arrow);
    RegisterBuiltInClass("ComboLBox", CALLBACK_ComboList, 0, arrow);
    RegisterBuiltInClass("SCROLLBAR", CALLBACK_ScrollBar, 0, arrow);
    RegisterBuiltInClass(WC_DIALOG, CALLBACK_DefDialog, CS_DBLCLKS, arrow);
    RegisterBuiltInClass("ZavaHostMain", DefWindowProc, 0, arrow);
}

// Makes the edit procedure reachable from outside the unnamed namespace. The window passed in must
// have an EditState or no state yet, because StateOf does not check the type.
LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return CALLBACK_Edit(hwnd, msg, wParam, lParam); }

void EnsureBuiltInClasses()
{
    static bool done = false;
    if (done)
        return;
    // Set before the registration starts, so a call that comes back here while it runs returns at
    // once and does not register the classes twice.
    done = true;
    RegisterStandardControls();
    RegisterCustomControls();
    RegisterCommonControls();
}

} // namespace ui::detail
