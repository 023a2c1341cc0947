// Window-layer types and constants: handles, geometry structures, message
// numbers, styles and notification codes, with the values and the packing the
// modules' window code was written against (a message's parameters are packed
// exactly as the platform packs them, so LOWORD/HIWORD and GET_X_LPARAM work).
// Geometry follows the platform rules: a rectangle holds (x, y) when
// left <= x < right and top <= y < bottom; right and bottom are exclusive.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/base/ColorRef.h"
#include "host/base/WinTypes.h"

// ---- Handles: opaque pointers to the substitute's own objects ----
struct HWND__;
// These structs are declared without a body here. Each is a type of its own, so the compiler
// rejects a window handle where a device context is wanted, and code that sees just this header
// can pass handles on but not look inside.
struct HDC__;
struct HGDIOBJ__;
struct HMENU__;
struct HCURSOR__;
struct HIMAGELIST__;
struct HTREEITEM__;
typedef HWND__* HWND;
typedef HDC__* HDC;
typedef HGDIOBJ__* HGDIOBJ;
// Pens, brushes, fonts, bitmaps and regions share one type. The compiler cannot catch a pen passed
// as a font, and overloads cannot tell them apart.
typedef HGDIOBJ HPEN;
typedef HGDIOBJ HBRUSH;
typedef HGDIOBJ HFONT;
typedef HGDIOBJ HBITMAP;
typedef HGDIOBJ HRGN;
typedef HMENU__* HMENU;
typedef HCURSOR__* HCURSOR;
// Icons and cursors are the same type, so one can stand where the other is expected without a
// cast.
typedef HCURSOR HICON;
typedef HIMAGELIST__* HIMAGELIST;
typedef HTREEITEM__* HTREEITEM;
// Being void*, these two accept any object pointer silently, unlike the typed handles above.
typedef void* HGLOBAL;
typedef void* HMONITOR;
typedef unsigned short ATOM;
typedef unsigned short CLIPFORMAT;

// Both message parameters are as wide as a pointer, which lets a message carry an address; a
// dialog's state travels this way in lParam. WPARAM is unsigned and LPARAM signed, which matters
// when a 32-bit value is widened.
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;

// A window procedure returns the message's result itself. A dialog procedure instead returns
// whether it handled the message, TRUE or FALSE, with a few messages as exceptions on the
// platform.
typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);

// The members start at zero, so a POINT declared without an initialiser is the origin and not
// leftover memory.
struct POINT {
    LONG x = 0;
    LONG y = 0;
};
struct SIZE {
    LONG cx = 0;
    LONG cy = 0;
};
// Width is right - left: with left 10 and right 15 the columns are 10 to 14, five in number. A
// default RECT is empty.
struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};
typedef POINT* LPPOINT;
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;

inline bool operator==(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }
// Compares the four edges, not the area covered: two empty rectangles at different places are
// unequal.
inline bool operator==(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline bool operator==(const SIZE& a, const SIZE& b) { return a.cx == b.cx && a.cy == b.cy; }

// One queued message. On the platform hwnd is null for a message posted to a thread, and pt is the
// cursor's place in screen coordinates when the message was posted.
struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    POINT pt;
};

// ---- Packing helpers ----
constexpr WORD LOWORD(uintptr_t v) { return WORD(v & 0xFFFF); }
// The shift comes before the mask, so bits above the low 32 fall away on a 64-bit value.
constexpr WORD HIWORD(uintptr_t v) { return WORD((v >> 16) & 0xFFFF); }
// Each half is cut to 16 bits first, so a negative high half cannot spill over the low one: lo 5
// and hi -1 give 0xFFFF0005, which as a LONG is -65531.
constexpr LONG MAKELONG(uintptr_t lo, uintptr_t hi) { return LONG(DWORD((lo & 0xFFFF) | ((hi & 0xFFFF) << 16))); }
// The way through DWORD keeps the upper half of a 64-bit WPARAM at zero. Without it a set bit 31
// would be copied upwards.
constexpr WPARAM MAKEWPARAM(uintptr_t lo, uintptr_t hi) { return WPARAM(DWORD(MAKELONG(lo, hi))); }
// Sign-extends, unlike MAKEWPARAM, so equal halves can give values that differ above bit 31.
// LOWORD and HIWORD read both alike.
constexpr LPARAM MAKELPARAM(uintptr_t lo, uintptr_t hi) { return LPARAM(MAKELONG(lo, hi)); }
// The cast to short restores the sign: a low word of 0xFFF6 is x = -10. Plain LOWORD would give
// 65526, which is wrong for points left of or above the origin, such as during mouse capture.
constexpr int GET_X_LPARAM(LPARAM l) { return int(short(LOWORD(uintptr_t(l)))); }
constexpr int GET_Y_LPARAM(LPARAM l) { return int(short(HIWORD(uintptr_t(l)))); }
// Hides a 16-bit number in a string pointer. The result must not be read as text; the receiver
// tests it with IS_INTRESOURCE first.
#define MAKEINTRESOURCEA(i) (reinterpret_cast<const char*>(static_cast<uintptr_t>(WORD(i))))
#ifndef MAKEINTRESOURCE
#define MAKEINTRESOURCE(i) MAKEINTRESOURCEA(i)
#endif
// True when no bit above the low 16 is set, so a null pointer passes as well.
#define IS_INTRESOURCE(p) ((reinterpret_cast<uintptr_t>(p) >> 16) == 0)

// ---- Messages ----
inline constexpr UINT WM_NULL = 0x0000;
// lParam points to the CREATESTRUCT. On the platform a return of -1 stops the creation, and the
// window is destroyed.
inline constexpr UINT WM_CREATE = 0x0001;
// Sent while the children still exist, which makes it the place to release what controls depend
// on. WM_NCDESTROY follows after they are gone.
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
// The low word of wParam is a WA_ code and the high word tells whether the window is minimised, so
// compare LOWORD and not the whole parameter.
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ENABLE = 0x000A;
// wParam FALSE holds back drawing during many changes. On the platform the window is not repainted
// by turning it on again, so the sender invalidates it afterwards.
inline constexpr UINT WM_SETREDRAW = 0x000B;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
// Ends the message loop. It belongs to the queue and not to a window, so a window procedure does
// not receive it on the platform.
inline constexpr UINT WM_QUIT = 0x0012;
// A nonzero return says the background is done; zero leaves the erasing pending, to be seen in
// PAINTSTRUCT::fErase.
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_CANCELMODE = 0x001F;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_MOUSEACTIVATE = 0x0021;
inline constexpr UINT WM_GETMINMAXINFO = 0x0024;
inline constexpr UINT WM_NEXTDLGCTL = 0x0028;
inline constexpr UINT WM_DRAWITEM = 0x002B;
inline constexpr UINT WM_SETFONT = 0x0030;
inline constexpr UINT WM_GETFONT = 0x0031;
inline constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
// lParam points to an NMHDR, often the head of a larger struct that the code field identifies.
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_CONTEXTMENU = 0x007B;
// Comes before WM_CREATE. A return of FALSE refuses the window.
inline constexpr UINT WM_NCCREATE = 0x0081;
// The last message a window receives, so per-window memory can be freed here.
inline constexpr UINT WM_NCDESTROY = 0x0082;
// lParam holds a screen point, not a client one. The answer is an HT code, which decides what a
// press at that point does.
inline constexpr UINT WM_NCHITTEST = 0x0084;
inline constexpr UINT WM_GETDLGCODE = 0x0087;
// wParam is a VK_ code, the key itself; WM_CHAR carries the character that the key produced with
// the keyboard state applied.
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_SYSCHAR = 0x0106;
// Arrives once the controls exist, with the creation parameter in lParam. TRUE lets the dialog set
// the first focus; FALSE says the procedure has set it.
inline constexpr UINT WM_INITDIALOG = 0x0110;
// Low word of wParam is the control's id, high word its notification code. Id 1202 with LBN_DBLCLK
// gives 0x000204B2.
inline constexpr UINT WM_COMMAND = 0x0111;
// On the platform the low four bits of wParam are used internally, so mask with 0xFFF0 before
// comparing with an SC_ value.
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
// The low word of wParam is an SB_ scroll code. The high word has a position for the two thumb
// codes, just 16 bits wide; GetScrollInfo gives the full one.
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
inline constexpr UINT WM_INITMENU = 0x0116;
inline constexpr UINT WM_INITMENUPOPUP = 0x0117;
inline constexpr UINT WM_MENUSELECT = 0x011F;
inline constexpr UINT WM_CTLCOLORBTN = 0x0135;
inline constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
inline constexpr UINT WM_ENTERIDLE = 0x0121;
// For the button and move messages lParam is a point in the window's client area, whereas the
// wheel message gives a screen point.
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
// Needs CS_DBLCLKS in the window class; without it the second press arrives as another
// WM_LBUTTONDOWN. The first press is reported in either case.
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
// Tells a window that it has lost the mouse capture, so a drag under way must be given up here as
// well as on the button's release.
inline constexpr UINT WM_CAPTURECHANGED = 0x0215;
inline constexpr UINT WM_ENTERSIZEMOVE = 0x0231;
inline constexpr UINT WM_EXITSIZEMOVE = 0x0232;
// Numbers from here up to WM_APP belong to the window class that defines them, so the same number
// can mean different things to different controls.
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;
// Reflected messages: a parent passes a child's notification back to the child.
inline constexpr UINT OCM__BASE = WM_USER + 0x1C00;
// The base is 0x0400 + 0x1C00 = 0x2000, so this is 0x2111 and OCM_NOTIFY is 0x204E. The offset
// lets a control tell its own notification coming back from one sent by a child of its own.
inline constexpr UINT OCM_COMMAND = OCM__BASE + WM_COMMAND;
inline constexpr UINT OCM_NOTIFY = OCM__BASE + WM_NOTIFY;

// ---- Window and class styles ----
inline constexpr DWORD WS_OVERLAPPED = 0x00000000u;
// This is bit 31, so a style held in a signed LONG, as in CREATESTRUCT, is negative for popups.
// Test the bit and not the sign or size.
inline constexpr DWORD WS_POPUP = 0x80000000u;
inline constexpr DWORD WS_CHILD = 0x40000000u;
inline constexpr DWORD WS_MINIMIZE = 0x20000000u;
inline constexpr DWORD WS_VISIBLE = 0x10000000u;
inline constexpr DWORD WS_DISABLED = 0x08000000u;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000u;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000u;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000u;
// Two bits, WS_BORDER and WS_DLGFRAME together. A window with just a border also gives a nonzero
// result for style & WS_CAPTION, so compare the masked value with WS_CAPTION itself.
inline constexpr DWORD WS_CAPTION = 0x00C00000u;
inline constexpr DWORD WS_BORDER = 0x00800000u;
inline constexpr DWORD WS_DLGFRAME = 0x00400000u;
inline constexpr DWORD WS_VSCROLL = 0x00200000u;
inline constexpr DWORD WS_HSCROLL = 0x00100000u;
inline constexpr DWORD WS_SYSMENU = 0x00080000u;
inline constexpr DWORD WS_THICKFRAME = 0x00040000u;
// WS_GROUP and WS_TABSTOP have the same values as WS_MINIMIZEBOX and WS_MAXIMIZEBOX below. The
// bits speak of dialog navigation on a child control and of caption buttons on a framed window.
inline constexpr DWORD WS_GROUP = 0x00020000u;
inline constexpr DWORD WS_TABSTOP = 0x00010000u;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000u;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000u;
inline constexpr DWORD WS_SIZEBOX = WS_THICKFRAME;
// Adds up to 0x00CF0000. WS_OVERLAPPED is zero, so no test of a bit can find it; an overlapped
// window is one with neither WS_POPUP nor WS_CHILD.
inline constexpr DWORD WS_OVERLAPPEDWINDOW = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
inline constexpr DWORD WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;
inline constexpr DWORD WS_CHILDWINDOW = WS_CHILD;
// Extended styles live in a word of their own, so their values may repeat those of WS_ and DS_
// constants. They go in the exStyle argument and not in style.
inline constexpr DWORD WS_EX_DLGMODALFRAME = 0x1;
inline constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x4;
inline constexpr DWORD WS_EX_TOPMOST = 0x8;
inline constexpr DWORD WS_EX_ACCEPTFILES = 0x10;
inline constexpr DWORD WS_EX_TRANSPARENT = 0x20;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x80;
inline constexpr DWORD WS_EX_WINDOWEDGE = 0x100;
inline constexpr DWORD WS_EX_CLIENTEDGE = 0x200;
// Lets Tab navigation in a dialog step into this window's children instead of treating it as one
// control.
inline constexpr DWORD WS_EX_CONTROLPARENT = 0x10000;
inline constexpr DWORD WS_EX_STATICEDGE = 0x20000;
inline constexpr DWORD WS_EX_APPWINDOW = 0x40000;
inline constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;
// Class styles go in WNDCLASSEX::style and hold for every window of the class. These two ask for a
// full repaint when the height or width changes.
inline constexpr UINT CS_VREDRAW = 0x1;
inline constexpr UINT CS_HREDRAW = 0x2;
inline constexpr UINT CS_DBLCLKS = 0x8;
inline constexpr UINT CS_OWNDC = 0x20;
inline constexpr UINT CS_CLASSDC = 0x40;
inline constexpr UINT CS_PARENTDC = 0x80;
inline constexpr UINT CS_NOCLOSE = 0x200;
inline constexpr UINT CS_SAVEBITS = 0x800;
inline constexpr UINT CS_GLOBALCLASS = 0x4000;
// Dialog styles use the low 16 bits, whose meaning depends on the window class: DS_MODALFRAME and
// ES_AUTOHSCROLL are both 0x80. Such a bit can be read correctly only when the class is known.
inline constexpr DWORD DS_3DLOOK = 0x4;
inline constexpr DWORD DS_FIXEDSYS = 0x8;
inline constexpr DWORD DS_SETFONT = 0x40;
inline constexpr DWORD DS_MODALFRAME = 0x80;
inline constexpr DWORD DS_CONTROL = 0x400;
inline constexpr DWORD DS_CENTER = 0x800;
inline constexpr DWORD DS_CENTERMOUSE = 0x1000;

// ---- Window access ----
inline constexpr int GWLP_WNDPROC = -4;
// Negative indexes name the built-in slots of a window. Zero and above are byte offsets into the
// extra memory reserved by the class, where the DWLP_ values lie.
inline constexpr int GWLP_HINSTANCE = -6;
inline constexpr int GWLP_HWNDPARENT = -8;
inline constexpr int GWLP_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
// One pointer-sized value free for the window's user; the colour dialog's swatch keeps its colour
// here.
inline constexpr int GWLP_USERDATA = -21;
// The older names stand for the same slots, so code may mix the two spellings.
inline constexpr int GWL_WNDPROC = GWLP_WNDPROC;
inline constexpr int GWL_USERDATA = GWLP_USERDATA;
inline constexpr int GWL_ID = GWLP_ID;
// Where a dialog procedure leaves a message's real result before it returns TRUE, since its own
// return value says just that the message was handled.
inline constexpr int DWLP_MSGRESULT = 0;
// The offsets 0, 8 and 16 leave eight bytes for each slot, the size of a pointer on a 64-bit
// build.
inline constexpr int DWLP_DLGPROC = 8;
// Free for the dialog's own state. The stock dialogs store the address of their state struct here
// in WM_INITDIALOG and read it back at each message.
inline constexpr int DWLP_USER = 16;
inline constexpr int DWL_MSGRESULT = DWLP_MSGRESULT;
inline constexpr int DWL_USER = DWLP_USER;
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_NORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_MAXIMIZE = 3;
// Shows the window without taking the activation from the current one; SW_SHOWNA also does so but
// keeps the size and place as they are.
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;
// Most of these flags switch something off. With 0, the call moves, resizes, restacks and
// activates at once, so name each part that should stay as it is.
inline constexpr UINT SWP_NOSIZE = 0x1;
inline constexpr UINT SWP_NOMOVE = 0x2;
inline constexpr UINT SWP_NOZORDER = 0x4;
inline constexpr UINT SWP_NOREDRAW = 0x8;
inline constexpr UINT SWP_NOACTIVATE = 0x10;
inline constexpr UINT SWP_FRAMECHANGED = 0x20;
inline constexpr UINT SWP_SHOWWINDOW = 0x40;
inline constexpr UINT SWP_HIDEWINDOW = 0x80;
// These are marks for the insert-after argument and not windows, so they must not be dereferenced.
// HWND_TOP equals a null handle. They are macros because reinterpret_cast is not allowed in a
// constant expression.
#define HWND_TOP (reinterpret_cast<HWND>(0))
#define HWND_BOTTOM (reinterpret_cast<HWND>(1))
#define HWND_TOPMOST (reinterpret_cast<HWND>(-1))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(-2))
inline constexpr UINT SIZE_RESTORED = 0;
inline constexpr UINT SIZE_MINIMIZED = 1;
inline constexpr UINT SIZE_MAXIMIZED = 2;
// Zero means the window is losing the activation; the other two mean it gains it, so a test
// against WA_INACTIVE covers keyboard and mouse alike.
inline constexpr UINT WA_INACTIVE = 0;
inline constexpr UINT WA_ACTIVE = 1;
inline constexpr UINT WA_CLICKACTIVE = 2;
inline constexpr UINT SC_SIZE = 0xF000;
inline constexpr UINT SC_MOVE = 0xF010;
inline constexpr UINT SC_MINIMIZE = 0xF020;
inline constexpr UINT SC_MAXIMIZE = 0xF030;
inline constexpr UINT SC_CLOSE = 0xF060;
inline constexpr UINT SC_RESTORE = 0xF120;
inline constexpr int HTERROR = -2;
// Passes the question on to the window beneath in the same thread, which makes this one invisible
// to the mouse at that point.
inline constexpr int HTTRANSPARENT = -1;
inline constexpr int HTNOWHERE = 0;
inline constexpr int HTCLIENT = 1;
inline constexpr int HTCAPTION = 2;
inline constexpr int HTSYSMENU = 3;
inline constexpr int HTMENU = 5;
inline constexpr int HTHSCROLL = 6;
inline constexpr int HTVSCROLL = 7;
inline constexpr int HTMINBUTTON = 8;
inline constexpr int HTMAXBUTTON = 9;
// The eight sizing edges and corners run without a gap from 10 to 17, so a range test from HTLEFT
// to HTBOTTOMRIGHT finds them.
inline constexpr int HTLEFT = 10;
inline constexpr int HTRIGHT = 11;
inline constexpr int HTTOP = 12;
inline constexpr int HTTOPLEFT = 13;
inline constexpr int HTTOPRIGHT = 14;
inline constexpr int HTBOTTOM = 15;
inline constexpr int HTBOTTOMLEFT = 16;
inline constexpr int HTBOTTOMRIGHT = 17;
inline constexpr int HTBORDER = 18;
inline constexpr int HTCLOSE = 20;
// WM_ENTERIDLE: a modal loop (wParam MSGF_DIALOGBOX or MSGF_MENU, lParam its
// dialog or menu window) has nothing to do; sent to the owner.
inline constexpr WPARAM MSGF_DIALOGBOX = 0;
inline constexpr WPARAM MSGF_MENU = 2;
// WM_MOUSEWHEEL: wParam low word the MK_ flags, high word the signed delta
// (WHEEL_DELTA per notch); lParam the screen point.
inline constexpr int WHEEL_DELTA = 120;
// The return type short keeps the direction: a high word of 0xFF88 is -120, one notch towards the
// user. Read as a WORD it would be 65416.
constexpr short GET_WHEEL_DELTA_WPARAM(WPARAM w) { return short(HIWORD(uintptr_t(w))); }
constexpr WORD GET_KEYSTATE_WPARAM(WPARAM w) { return LOWORD(uintptr_t(w)); }
// WM_GETMINMAXINFO (lParam): the smallest and largest size a user's resize may give.
struct MINMAXINFO {
    // The window's procedure changes the fields in place through lParam. What it leaves untouched
    // keeps the value the sender filled in.
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    // The track sizes bound what dragging the frame may give, while ptMaxSize and ptMaxPosition
    // say where the maximised window goes.
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};
// The flags come in opposites: invalidate or validate, erase or no erase, frame or no frame.
// Without RDW_UPDATENOW or RDW_ERASENOW the painting waits for the message loop.
inline constexpr UINT RDW_INVALIDATE = 0x1;
inline constexpr UINT RDW_INTERNALPAINT = 0x2;
inline constexpr UINT RDW_ERASE = 0x4;
inline constexpr UINT RDW_VALIDATE = 0x8;
inline constexpr UINT RDW_NOINTERNALPAINT = 0x10;
inline constexpr UINT RDW_NOERASE = 0x20;
inline constexpr UINT RDW_NOCHILDREN = 0x40;
inline constexpr UINT RDW_ALLCHILDREN = 0x80;
inline constexpr UINT RDW_UPDATENOW = 0x100;
inline constexpr UINT RDW_ERASENOW = 0x200;
inline constexpr UINT RDW_FRAME = 0x400;
inline constexpr UINT RDW_NOFRAME = 0x800;
inline constexpr UINT GW_HWNDFIRST = 0;
inline constexpr UINT GW_HWNDLAST = 1;
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_HWNDPREV = 3;
// The owner is not the parent: an owned popup stays above its owner but is not clipped to it, and
// GW_CHILD does not find it.
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;
inline constexpr UINT PM_NOREMOVE = 0;
// Without PM_REMOVE the message stays in the queue, and the next look returns it again.
inline constexpr UINT PM_REMOVE = 1;

// ---- Keyboard and mouse ----
inline constexpr UINT MK_LBUTTON = 0x1;
// MK_ values are bits that can be combined in a mouse message's wParam. The VK_ values below are
// plain numbers, one per key, and must be compared and not masked.
inline constexpr UINT MK_RBUTTON = 0x2;
inline constexpr UINT MK_SHIFT = 0x4;
inline constexpr UINT MK_CONTROL = 0x8;
inline constexpr UINT MK_MBUTTON = 0x10;
inline constexpr int VK_LBUTTON = 0x01;
inline constexpr int VK_RBUTTON = 0x02;
inline constexpr int VK_CANCEL = 0x03;
inline constexpr int VK_MBUTTON = 0x04;
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
// The Alt key.
inline constexpr int VK_MENU = 0x12;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
// Page Up, and VK_NEXT is Page Down.
inline constexpr int VK_PRIOR = 0x21;
inline constexpr int VK_NEXT = 0x22;
inline constexpr int VK_END = 0x23;
inline constexpr int VK_HOME = 0x24;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_INSERT = 0x2D;
inline constexpr int VK_DELETE = 0x2E;
// The function keys are numbered in a row, so F10 is 0x70 + 9 = 0x79. Letter and digit keys have
// no constants here; on the platform their codes are those of the capital letters and digits in
// ASCII.
inline constexpr int VK_F1 = 0x70;
inline constexpr int VK_F2 = 0x71;
inline constexpr int VK_F4 = 0x73;
inline constexpr int VK_F10 = 0x79;

// ---- Dialog results, message boxes ----
inline constexpr int IDOK = 1;
// On the platform Escape and the caption's close button also arrive as this id, so a dialog that
// handles it covers all ways of giving up.
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
// Shared by controls that need no lookup, such as labels. In a WM_COMMAND the id is cut to 16
// bits, so it would read 65535 there and not -1.
inline constexpr int IDC_STATIC = -1;
inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
inline constexpr UINT MB_YESNOCANCEL = 0x3;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_RETRYCANCEL = 0x5;
// A message box type packs separate numbers into one value, so take a field out by its mask.
// MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2 is 0x134: buttons 4, icon 0x30, default button 0x100.
inline constexpr UINT MB_TYPEMASK = 0xF;
inline constexpr UINT MB_ICONHAND = 0x10;
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr UINT MB_ICONSTOP = 0x10;
inline constexpr UINT MB_ICONQUESTION = 0x20;
// Several icon names share a value, so a switch can name just one of each group.
inline constexpr UINT MB_ICONEXCLAMATION = 0x30;
inline constexpr UINT MB_ICONWARNING = 0x30;
inline constexpr UINT MB_ICONASTERISK = 0x40;
inline constexpr UINT MB_ICONINFORMATION = 0x40;
inline constexpr UINT MB_ICONMASK = 0xF0;
inline constexpr UINT MB_DEFBUTTON1 = 0x0;
inline constexpr UINT MB_DEFBUTTON2 = 0x100;
inline constexpr UINT MB_DEFBUTTON3 = 0x200;
inline constexpr UINT MB_DEFMASK = 0xF00;
inline constexpr UINT MB_APPLMODAL = 0x0;
inline constexpr UINT MB_SYSTEMMODAL = 0x1000;
inline constexpr UINT MB_TASKMODAL = 0x2000;

// ---- Buttons ----
inline constexpr DWORD BS_PUSHBUTTON = 0x0;
// The low four bits hold a kind, not flags: BS_AUTOCHECKBOX is 3, the bits of BS_DEFPUSHBUTTON and
// BS_CHECKBOX together. Mask with BS_TYPEMASK and compare.
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
inline constexpr DWORD BS_CHECKBOX = 0x2;
// The auto kinds change their own check mark on a click; with the plain kinds the parent must do
// it.
inline constexpr DWORD BS_AUTOCHECKBOX = 0x3;
inline constexpr DWORD BS_RADIOBUTTON = 0x4;
inline constexpr DWORD BS_3STATE = 0x5;
inline constexpr DWORD BS_AUTO3STATE = 0x6;
inline constexpr DWORD BS_GROUPBOX = 0x7;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
inline constexpr DWORD BS_OWNERDRAW = 0xB;
inline constexpr DWORD BS_TYPEMASK = 0xF;
inline constexpr DWORD BS_LEFTTEXT = 0x20;
inline constexpr DWORD BS_PUSHLIKE = 0x1000;
inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
// Gives the check state in the low two bits along with BST_PUSHED and BST_FOCUS, so mask before
// comparing. BM_GETCHECK returns the check state alone.
inline constexpr UINT BM_GETSTATE = 0x00F2;
inline constexpr UINT BM_SETSTATE = 0x00F3;
inline constexpr UINT BM_SETSTYLE = 0x00F4;
inline constexpr UINT BM_CLICK = 0x00F5;
inline constexpr UINT BST_UNCHECKED = 0;
inline constexpr UINT BST_CHECKED = 1;
inline constexpr UINT BST_INDETERMINATE = 2;
inline constexpr UINT BST_PUSHED = 4;
inline constexpr UINT BST_FOCUS = 8;
// Zero, the same high word a menu command has in WM_COMMAND. lParam tells them apart: it holds the
// button's handle, and is null for a menu.
inline constexpr WORD BN_CLICKED = 0;
inline constexpr WORD BN_PUSHED = 2;
inline constexpr WORD BN_UNPUSHED = 3;
inline constexpr WORD BN_DBLCLK = 5;
inline constexpr WORD BN_SETFOCUS = 6;
inline constexpr WORD BN_KILLFOCUS = 7;

// ---- Static ----
inline constexpr DWORD SS_LEFT = 0x0;
inline constexpr DWORD SS_CENTER = 0x1;
inline constexpr DWORD SS_RIGHT = 0x2;
// Like the button kinds, the values up to SS_ETCHEDFRAME are numbers in one field and are read
// through SS_TYPEMASK.
inline constexpr DWORD SS_ICON = 0x3;
inline constexpr DWORD SS_BLACKRECT = 0x4;
inline constexpr DWORD SS_GRAYRECT = 0x5;
inline constexpr DWORD SS_WHITERECT = 0x6;
inline constexpr DWORD SS_BLACKFRAME = 0x7;
inline constexpr DWORD SS_SIMPLE = 0xB;
inline constexpr DWORD SS_LEFTNOWORDWRAP = 0xC;
inline constexpr DWORD SS_BITMAP = 0xE;
inline constexpr DWORD SS_ETCHEDHORZ = 0x10;
inline constexpr DWORD SS_ETCHEDVERT = 0x11;
inline constexpr DWORD SS_ETCHEDFRAME = 0x12;
inline constexpr DWORD SS_TYPEMASK = 0x1F;
// Without this an ampersand in the text is taken as a mark that underlines the next letter, which
// spoils file names and similar text.
inline constexpr DWORD SS_NOPREFIX = 0x80;
// A static control reports clicks to its parent just when this is set.
inline constexpr DWORD SS_NOTIFY = 0x100;
inline constexpr DWORD SS_CENTERIMAGE = 0x200;
inline constexpr DWORD SS_SUNKEN = 0x1000;
// wParam is the IMAGE_ kind and lParam the handle. The previous image comes back as the result,
// and on the platform freeing it is up to the caller.
inline constexpr UINT STM_SETIMAGE = 0x0172;
inline constexpr UINT STM_GETIMAGE = 0x0173;
inline constexpr UINT IMAGE_BITMAP = 0;
inline constexpr UINT IMAGE_ICON = 1;
inline constexpr UINT IMAGE_CURSOR = 2;

// ---- Edit ----
inline constexpr DWORD ES_LEFT = 0x0;
inline constexpr DWORD ES_CENTER = 0x1;
inline constexpr DWORD ES_RIGHT = 0x2;
inline constexpr DWORD ES_MULTILINE = 0x4;
inline constexpr DWORD ES_UPPERCASE = 0x8;
inline constexpr DWORD ES_LOWERCASE = 0x10;
inline constexpr DWORD ES_PASSWORD = 0x20;
inline constexpr DWORD ES_AUTOVSCROLL = 0x40;
// Lets the text scroll sideways when it outgrows the field; without it typing stops at the right
// edge. The file dialog's path fields use it for that reason.
inline constexpr DWORD ES_AUTOHSCROLL = 0x80;
inline constexpr DWORD ES_NOHIDESEL = 0x100;
inline constexpr DWORD ES_READONLY = 0x800;
// In a multi-line field of a dialog, Enter starts a new line; without the style it goes to the
// default button.
inline constexpr DWORD ES_WANTRETURN = 0x1000;
inline constexpr DWORD ES_NUMBER = 0x2000;
inline constexpr UINT EM_GETSEL = 0x00B0;
// wParam is the start and lParam the end of the selection, the end exclusive. 0 and -1 select the
// whole text, while a start of -1 removes the selection.
inline constexpr UINT EM_SETSEL = 0x00B1;
inline constexpr UINT EM_SCROLL = 0x00B5;
inline constexpr UINT EM_LINESCROLL = 0x00B6;
inline constexpr UINT EM_SCROLLCARET = 0x00B7;
inline constexpr UINT EM_GETMODIFY = 0x00B8;
inline constexpr UINT EM_SETMODIFY = 0x00B9;
inline constexpr UINT EM_GETLINECOUNT = 0x00BA;
inline constexpr UINT EM_LINEINDEX = 0x00BB;
inline constexpr UINT EM_LINELENGTH = 0x00C1;
inline constexpr UINT EM_REPLACESEL = 0x00C2;
inline constexpr UINT EM_GETLINE = 0x00C4;
// The same message as EM_SETLIMITTEXT. The limit holds for typing and not for text set by the
// program.
inline constexpr UINT EM_LIMITTEXT = 0x00C5;
inline constexpr UINT EM_SETLIMITTEXT = 0x00C5;
inline constexpr UINT EM_LINEFROMCHAR = 0x00C9;
inline constexpr UINT EM_SETPASSWORDCHAR = 0x00CC;
inline constexpr UINT EM_GETFIRSTVISIBLELINE = 0x00CE;
inline constexpr UINT EM_SETREADONLY = 0x00CF;
inline constexpr UINT EM_SETMARGINS = 0x00D3;
inline constexpr UINT EM_GETMARGINS = 0x00D4;
inline constexpr UINT EM_GETLIMITTEXT = 0x00D5;
inline constexpr UINT EC_LEFTMARGIN = 0x1;
inline constexpr UINT EC_RIGHTMARGIN = 0x2;
// Edit notifications arrive in the high word of WM_COMMAND. EN_UPDATE comes before the changed
// text is drawn, EN_CHANGE after it.
inline constexpr WORD EN_SETFOCUS = 0x0100;
inline constexpr WORD EN_KILLFOCUS = 0x0200;
inline constexpr WORD EN_CHANGE = 0x0300;
inline constexpr WORD EN_UPDATE = 0x0400;
inline constexpr WORD EN_MAXTEXT = 0x0501;

// ---- List box ----
inline constexpr DWORD LBS_NOTIFY = 0x1;
// With sorting, a new string may land anywhere, so the row no longer matches the order of adding.
// Use the index LB_ADDSTRING returns, or attach item data.
inline constexpr DWORD LBS_SORT = 0x2;
inline constexpr DWORD LBS_MULTIPLESEL = 0x8;
inline constexpr DWORD LBS_OWNERDRAWFIXED = 0x10;
inline constexpr DWORD LBS_HASSTRINGS = 0x40;
inline constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x100;
inline constexpr DWORD LBS_WANTKEYBOARDINPUT = 0x400;
// Selection by Shift and Ctrl clicks; LBS_MULTIPLESEL toggles a row at each click. With either of
// them the selection is a set of rows and not one current row.
inline constexpr DWORD LBS_EXTENDEDSEL = 0x800;
inline constexpr DWORD LBS_DISABLENOSCROLL = 0x1000;
inline constexpr DWORD LBS_NOSEL = 0x4000;
inline constexpr UINT LB_ADDSTRING = 0x0180;
inline constexpr UINT LB_INSERTSTRING = 0x0181;
inline constexpr UINT LB_DELETESTRING = 0x0182;
inline constexpr UINT LB_RESETCONTENT = 0x0184;
inline constexpr UINT LB_SETSEL = 0x0185;
inline constexpr UINT LB_SETCURSEL = 0x0186;
// Positive for a selected row, zero for another and LB_ERR for a bad index, so test for more than
// 0 and not for nonzero.
inline constexpr UINT LB_GETSEL = 0x0187;
// Meant for single-selection lists, where it gives the row or LB_ERR when nothing is selected. In
// a multiple one it tells the focused row, selected or not.
inline constexpr UINT LB_GETCURSEL = 0x0188;
inline constexpr UINT LB_GETTEXT = 0x0189;
inline constexpr UINT LB_GETTEXTLEN = 0x018A;
inline constexpr UINT LB_GETCOUNT = 0x018B;
inline constexpr UINT LB_SELECTSTRING = 0x018C;
inline constexpr UINT LB_GETTOPINDEX = 0x018E;
inline constexpr UINT LB_FINDSTRING = 0x018F;
inline constexpr UINT LB_GETSELCOUNT = 0x0190;
inline constexpr UINT LB_GETSELITEMS = 0x0191;
inline constexpr UINT LB_SETTOPINDEX = 0x0197;
inline constexpr UINT LB_GETITEMRECT = 0x0198;
inline constexpr UINT LB_GETITEMDATA = 0x0199;
inline constexpr UINT LB_SETITEMDATA = 0x019A;
inline constexpr UINT LB_SELITEMRANGE = 0x019B;
inline constexpr UINT LB_SETCARETINDEX = 0x019E;
inline constexpr UINT LB_GETCARETINDEX = 0x019F;
inline constexpr UINT LB_SETITEMHEIGHT = 0x01A0;
inline constexpr UINT LB_GETITEMHEIGHT = 0x01A1;
inline constexpr UINT LB_FINDSTRINGEXACT = 0x01A2;
inline constexpr int LB_OKAY = 0;
inline constexpr int LB_ERR = -1;
inline constexpr int LB_ERRSPACE = -2;
// The code for -2 cut to 16 bits, as it appears in the high word of WM_COMMAND.
inline constexpr WORD LBN_ERRSPACE = 0xFFFE;
inline constexpr WORD LBN_SELCHANGE = 1;
// Comes after an LBN_SELCHANGE from the first click, so a handler of both sees the selection
// already made.
inline constexpr WORD LBN_DBLCLK = 2;
inline constexpr WORD LBN_SELCANCEL = 3;
inline constexpr WORD LBN_SETFOCUS = 4;
inline constexpr WORD LBN_KILLFOCUS = 5;

// ---- Combo box ----
inline constexpr DWORD CBS_SIMPLE = 0x1;
inline constexpr DWORD CBS_DROPDOWN = 0x2;
// The low two bits are a kind: 3 is not simple and drop-down at once but a list without a text
// field. Compare style & 3.
inline constexpr DWORD CBS_DROPDOWNLIST = 0x3;
inline constexpr DWORD CBS_AUTOHSCROLL = 0x40;
inline constexpr DWORD CBS_SORT = 0x100;
inline constexpr DWORD CBS_HASSTRINGS = 0x200;
inline constexpr DWORD CBS_NOINTEGRALHEIGHT = 0x400;
inline constexpr DWORD CBS_DISABLENOSCROLL = 0x800;
inline constexpr UINT CB_GETEDITSEL = 0x0140;
inline constexpr UINT CB_LIMITTEXT = 0x0141;
inline constexpr UINT CB_SETEDITSEL = 0x0142;
inline constexpr UINT CB_ADDSTRING = 0x0143;
inline constexpr UINT CB_DELETESTRING = 0x0144;
inline constexpr UINT CB_GETCOUNT = 0x0146;
inline constexpr UINT CB_GETCURSEL = 0x0147;
inline constexpr UINT CB_GETLBTEXT = 0x0148;
inline constexpr UINT CB_GETLBTEXTLEN = 0x0149;
inline constexpr UINT CB_INSERTSTRING = 0x014A;
inline constexpr UINT CB_RESETCONTENT = 0x014B;
inline constexpr UINT CB_FINDSTRING = 0x014C;
inline constexpr UINT CB_SELECTSTRING = 0x014D;
inline constexpr UINT CB_SETCURSEL = 0x014E;
inline constexpr UINT CB_SHOWDROPDOWN = 0x014F;
inline constexpr UINT CB_GETITEMDATA = 0x0150;
inline constexpr UINT CB_SETITEMDATA = 0x0151;
inline constexpr UINT CB_GETDROPPEDCONTROLRECT = 0x0152;
inline constexpr UINT CB_SETITEMHEIGHT = 0x0153;
inline constexpr UINT CB_GETITEMHEIGHT = 0x0154;
inline constexpr UINT CB_GETDROPPEDSTATE = 0x0157;
inline constexpr UINT CB_FINDSTRINGEXACT = 0x0158;
inline constexpr int CB_OKAY = 0;
inline constexpr int CB_ERR = -1;
inline constexpr int CB_ERRSPACE = -2;
// Codes are numbered per control: 4 is CBN_KILLFOCUS here and LBN_SETFOCUS for a list box. Check
// the control's id before reading the code.
inline constexpr WORD CBN_SELCHANGE = 1;
inline constexpr WORD CBN_DBLCLK = 2;
inline constexpr WORD CBN_SETFOCUS = 3;
inline constexpr WORD CBN_KILLFOCUS = 4;
inline constexpr WORD CBN_EDITCHANGE = 5;
inline constexpr WORD CBN_DROPDOWN = 7;
inline constexpr WORD CBN_CLOSEUP = 8;
// The user confirmed a choice, whereas CBN_SELENDCANCEL means the list was left without one and
// the change should be ignored.
inline constexpr WORD CBN_SELENDOK = 9;
inline constexpr WORD CBN_SELENDCANCEL = 10;

// ---- Scroll bars ----
inline constexpr int SB_HORZ = 0;
// These four say which bar is meant. The SB_ codes that follow say what happened and reuse the
// numbers: SB_VERT and SB_LINEDOWN are both 1.
inline constexpr int SB_VERT = 1;
inline constexpr int SB_CTL = 2;
inline constexpr int SB_BOTH = 3;
inline constexpr WORD SB_LINEUP = 0;
inline constexpr WORD SB_LINELEFT = 0;
inline constexpr WORD SB_LINEDOWN = 1;
inline constexpr WORD SB_LINERIGHT = 1;
inline constexpr WORD SB_PAGEUP = 2;
inline constexpr WORD SB_PAGELEFT = 2;
inline constexpr WORD SB_PAGEDOWN = 3;
inline constexpr WORD SB_PAGERIGHT = 3;
inline constexpr WORD SB_THUMBPOSITION = 4;
// Sent over and over while the thumb is dragged; SB_THUMBPOSITION comes when it is let go.
inline constexpr WORD SB_THUMBTRACK = 5;
inline constexpr WORD SB_TOP = 6;
inline constexpr WORD SB_LEFT = 6;
inline constexpr WORD SB_BOTTOM = 7;
inline constexpr WORD SB_RIGHT = 7;
inline constexpr WORD SB_ENDSCROLL = 8;
inline constexpr UINT SIF_RANGE = 0x1;
inline constexpr UINT SIF_PAGE = 0x2;
inline constexpr UINT SIF_POS = 0x4;
inline constexpr UINT SIF_DISABLENOSCROLL = 0x8;
inline constexpr UINT SIF_TRACKPOS = 0x10;
// 0x1 + 0x2 + 0x4 + 0x10 = 0x17. SIF_DISABLENOSCROLL is left out, being an option for setting a
// bar and not a field to fetch.
inline constexpr UINT SIF_ALL = 0x17;
// fMask chooses which of the other members are read or filled in; left at zero it selects none of
// them.
struct SCROLLINFO {
    UINT cbSize = sizeof(SCROLLINFO);
    UINT fMask = 0;
    int nMin = 0;
    // Inclusive. With a page, the furthest position is nMax - nPage + 1: for 0 to 99 and a page of
    // 10 it is 90.
    int nMax = 0;
    UINT nPage = 0;
    int nPos = 0;
    // The 32-bit position of a thumb being dragged, which the message itself cuts to 16 bits.
    int nTrackPos = 0;
};
typedef SCROLLINFO* LPSCROLLINFO;

// ---- Menus ----
inline constexpr UINT MF_STRING = 0x0;
// The zero constants serve readability and cannot be tested for: an item is enabled when neither
// MF_GRAYED nor MF_DISABLED is set.
inline constexpr UINT MF_ENABLED = 0x0;
inline constexpr UINT MF_UNCHECKED = 0x0;
inline constexpr UINT MF_BYCOMMAND = 0x0;
inline constexpr UINT MF_GRAYED = 0x1;
inline constexpr UINT MF_DISABLED = 0x2;
inline constexpr UINT MF_BITMAP = 0x4;
inline constexpr UINT MF_CHECKED = 0x8;
inline constexpr UINT MF_POPUP = 0x10;
inline constexpr UINT MF_MENUBARBREAK = 0x20;
inline constexpr UINT MF_MENUBREAK = 0x40;
inline constexpr UINT MF_OWNERDRAW = 0x100;
// The item argument is then a position counted from 0. Without the flag it is a command id, as
// MF_BYCOMMAND is zero.
inline constexpr UINT MF_BYPOSITION = 0x400;
inline constexpr UINT MF_SEPARATOR = 0x800;
inline constexpr UINT MF_DEFAULT = 0x1000;
inline constexpr UINT TPM_LEFTBUTTON = 0x0;
inline constexpr UINT TPM_LEFTALIGN = 0x0;
inline constexpr UINT TPM_TOPALIGN = 0x0;
inline constexpr UINT TPM_RIGHTBUTTON = 0x2;
inline constexpr UINT TPM_CENTERALIGN = 0x4;
inline constexpr UINT TPM_RIGHTALIGN = 0x8;
inline constexpr UINT TPM_VCENTERALIGN = 0x10;
inline constexpr UINT TPM_BOTTOMALIGN = 0x20;
inline constexpr UINT TPM_NONOTIFY = 0x80;
// The chosen command comes back as the call's result, zero for none, instead of through a
// WM_COMMAND.
inline constexpr UINT TPM_RETURNCMD = 0x100;

// ---- Notifications ----
struct NMHDR {
    // Notification structs with more data begin with an NMHDR, which is what makes the cast from
    // lParam valid once the code has been checked.
    HWND hwndFrom = nullptr;
    UINT_PTR idFrom = 0;
    UINT code = 0;
};
typedef NMHDR* LPNMHDR;
inline constexpr UINT NM_FIRST = 0u;
// The common codes count down from zero and are stored unsigned, so this one is 0xFFFFFFFE.
// Compare against the constants and not with a signed -2 of another width.
inline constexpr UINT NM_CLICK = UINT(-2);
inline constexpr UINT NM_DBLCLK = UINT(-3);
inline constexpr UINT NM_RETURN = UINT(-4);
inline constexpr UINT NM_RCLICK = UINT(-5);
inline constexpr UINT NM_SETFOCUS = UINT(-7);
inline constexpr UINT NM_KILLFOCUS = UINT(-8);

// ---- Cursors and system metrics ----
#define IDC_ARROW MAKEINTRESOURCEA(32512)
// Numbers in the guise of string pointers, to be passed on and not read. IDC_ARROW and
// IDI_APPLICATION share 32512; what is loaded depends on the call they go to.
#define IDC_IBEAM MAKEINTRESOURCEA(32513)
#define IDC_WAIT MAKEINTRESOURCEA(32514)
#define IDC_CROSS MAKEINTRESOURCEA(32515)
#define IDC_UPARROW MAKEINTRESOURCEA(32516)
#define IDC_SIZENWSE MAKEINTRESOURCEA(32642)
#define IDC_SIZENESW MAKEINTRESOURCEA(32643)
#define IDC_SIZEWE MAKEINTRESOURCEA(32644)
#define IDC_SIZENS MAKEINTRESOURCEA(32645)
#define IDC_SIZEALL MAKEINTRESOURCEA(32646)
#define IDC_NO MAKEINTRESOURCEA(32648)
#define IDC_HAND MAKEINTRESOURCEA(32649)
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXVSCROLL = 2;
inline constexpr int SM_CYHSCROLL = 3;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYBORDER = 6;
inline constexpr int SM_CXDLGFRAME = 7;
inline constexpr int SM_CYDLGFRAME = 8;
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr int SM_CYMENU = 15;
inline constexpr int SM_CXFRAME = 32;
inline constexpr int SM_CYFRAME = 33;
inline constexpr int SM_CXDOUBLECLK = 36;
inline constexpr int SM_CYDOUBLECLK = 37;
inline constexpr int SM_CXEDGE = 45;
inline constexpr int SM_CYEDGE = 46;
inline constexpr int SM_CXSMICON = 49;
inline constexpr int SM_CYSMICON = 50;
// How far the mouse must move with the button down before it counts as a drag, so a shaky click is
// not taken for one.
inline constexpr int SM_CXDRAG = 68;
inline constexpr int SM_CYDRAG = 69;
inline constexpr int SM_CMONITORS = 80;
// What to answer for a point or window that lies on no monitor: null, the primary one or the
// nearest.
inline constexpr DWORD MONITOR_DEFAULTTONULL = 0;
inline constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
inline constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
struct MONITORINFO {
    DWORD cbSize = sizeof(MONITORINFO);
    RECT rcMonitor;
    // rcMonitor without the space taken by taskbars and the like; place windows in rcWork so they
    // are not covered.
    RECT rcWork;
    DWORD dwFlags = 0;
};
typedef MONITORINFO* LPMONITORINFO;
// Indexes into the system colours, not colour values. On the platform a class background brush may
// be given as such an index plus 1, the 1 keeping index 0 distinct from no brush.
inline constexpr int COLOR_SCROLLBAR = 0;
inline constexpr int COLOR_BACKGROUND = 1;
inline constexpr int COLOR_ACTIVECAPTION = 2;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWFRAME = 6;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_3DFACE = 15;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_3DSHADOW = 16;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
inline constexpr int COLOR_3DHIGHLIGHT = 20;
inline constexpr int COLOR_3DDKSHADOW = 21;
inline constexpr int COLOR_3DLIGHT = 22;

// ---- Window placement ----
struct WINDOWPLACEMENT {
    UINT length = sizeof(WINDOWPLACEMENT);
    UINT flags = 0;
    UINT showCmd = SW_SHOWNORMAL;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    // The restored rectangle, kept while the window is minimised or maximised, so it is the one to
    // save between sessions.
    RECT rcNormalPosition;
};

// ---- Window classes and creation ----
struct WNDCLASSEX {
    // The size members in these structs fill themselves in, because sizeof of the struct is
    // allowed in a default member initialiser. Code that clears the struct with memset loses the
    // value and must set it again.
    UINT cbSize = sizeof(WNDCLASSEX);
    UINT style = 0;
    WNDPROC lpfnWndProc = nullptr;
    int cbClsExtra = 0;
    // Bytes added to each window of the class, reached with indexes from 0 upwards; cbClsExtra is
    // shared by the whole class.
    int cbWndExtra = 0;
    HINSTANCE hInstance = nullptr;
    HICON hIcon = nullptr;
    HCURSOR hCursor = nullptr;
    HBRUSH hbrBackground = nullptr;
    const char* lpszMenuName = nullptr;
    // The key by which windows ask for the class, so it must match the name given at creation.
    const char* lpszClassName = nullptr;
    HICON hIconSm = nullptr;
};
// Here both names are one type, so code using WNDCLASS sees cbSize and hIconSm as well, and values
// in braces must start with the size.
typedef WNDCLASSEX WNDCLASS;
// Size and position stand in reverse, cy, cx, y, x, so fill them by name and not by place.
struct CREATESTRUCT {
    // The pointer passed by whoever creates the window; the usual way to hand an object to its
    // window procedure in WM_NCCREATE or WM_CREATE.
    void* lpCreateParams = nullptr;
    HINSTANCE hInstance = nullptr;
    HMENU hMenu = nullptr;
    HWND hwndParent = nullptr;
    int cy = 0;
    int cx = 0;
    int y = 0;
    int x = 0;
    LONG style = 0;
    const char* lpszName = nullptr;
    const char* lpszClass = nullptr;
    DWORD dwExStyle = 0;
};
typedef CREATESTRUCT* LPCREATESTRUCT;
// Filled by BeginPaint and needed unchanged by EndPaint, so each paint keeps one of its own on the
// stack.
struct PAINTSTRUCT {
    HDC hdc = nullptr;
    // Nonzero when the background was not erased and the painting code must do it.
    BOOL fErase = 0;
    // The part that needs painting, in client coordinates; drawing outside it is clipped away.
    RECT rcPaint;
};
typedef PAINTSTRUCT* LPPAINTSTRUCT;
