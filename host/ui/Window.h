// Windows and messages: window classes, window objects with handles, the
// synchronous SendMessage and the posted queue, focus, activation, capture,
// cursors, scroll bars, and the input entry points that backends and tests
// use to inject mouse and keyboard events.
//
// Every message a handler sends is delivered before SendMessage returns, so
// after an injected event the state is final; posted messages wait for
// ui::PumpMessages (or GetMessage/DispatchMessage). A window destroyed while
// one of its own messages is being dispatched stays allocated until that
// dispatch returns, but IsWindow answers false at once.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/ui/WinDefs.h"

// ---- Classes ----
ATOM RegisterClassEx(const WNDCLASSEX* wc);
ATOM RegisterClass(const WNDCLASS* wc);
BOOL UnregisterClass(const char* className, HINSTANCE instance);
BOOL GetClassInfoEx(HINSTANCE instance, const char* className, WNDCLASSEX* out);

// ---- Creation and destruction ----
HWND CreateWindowEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menuOrId, HINSTANCE instance, void* param);
HWND CreateWindow(const char* className, const char* windowName, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menuOrId, HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
#define CW_USEDEFAULT (static_cast<int>(0x80000000))

// ---- Messages ----
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- Attributes ----
LONG_PTR GetWindowLongPtr(HWND hwnd, int index);
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value);
inline LONG GetWindowLong(HWND hwnd, int index) { return LONG(GetWindowLongPtr(hwnd, index)); }
inline LONG SetWindowLong(HWND hwnd, int index, LONG value) { return LONG(SetWindowLongPtr(hwnd, index, value)); }
BOOL SetWindowText(HWND hwnd, const char* text);
int GetWindowText(HWND hwnd, char* buffer, int maxCount);
int GetWindowTextLength(HWND hwnd);
std::string GetWindowTextString(HWND hwnd);
int GetDlgCtrlID(HWND hwnd);
HWND GetDlgItem(HWND dialog, int id);
HWND GetParent(HWND hwnd);
HWND SetParent(HWND child, HWND newParent);
HWND GetWindow(HWND hwnd, UINT cmd);
HWND GetTopWindow(HWND hwnd);
HWND GetAncestorTopLevel(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
BOOL EnumChildWindows(HWND parent, BOOL (*proc)(HWND, LPARAM), LPARAM lParam);
int GetClassName(HWND hwnd, char* buffer, int maxCount);
HINSTANCE GetWindowInstance(HWND hwnd);

// ---- Geometry ----
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL BringWindowToTop(HWND hwnd);
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement);
BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement);
HWND WindowFromPoint(POINT screenPoint);
HWND ChildWindowFromPoint(HWND parent, POINT clientPoint);

// ---- State ----
BOOL ShowWindow(HWND hwnd, int command);
BOOL IsWindowVisible(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
short GetKeyState(int virtualKey);
short GetAsyncKeyState(int virtualKey);

// ---- Painting ----
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);

// ---- Cursors, pointer, monitors, metrics ----
HCURSOR LoadCursor(HINSTANCE instance, const char* name);
HICON LoadIcon(HINSTANCE instance, const char* name);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);
HMONITOR MonitorFromPoint(POINT point, DWORD flags);
HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
BOOL GetMonitorInfo(HMONITOR monitor, MONITORINFO* info);
int GetSystemMetrics(int index);
COLORREF GetSysColor(int index);
HBRUSH GetSysColorBrush(int index);
UINT GetDoubleClickTime();
DWORD GetTickCount();
DWORD GetLastError();
void SetLastError(DWORD error);
#define DD_DEFDRAGDELAY 200

// ---- Scroll bars (a window's own bars) ----
int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw);
BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info);
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw);
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);

// The substitute's own services for backends, tests and zavahost.
namespace ui {

// Injected input. Points are screen coordinates; the event goes to the capture
// window when there is one, otherwise to the window under the point. Messages
// for disabled windows are dropped, as the platform does.
void MouseEvent(UINT message, POINT screen, UINT keyFlags = 0);
// A left click (down, up) at a point in the client coordinates of a window.
void Click(HWND hwnd, POINT client, UINT extraKeyFlags = 0);
void RightClick(HWND hwnd, POINT client);
void DoubleClick(HWND hwnd, POINT client);
// The wheel at a screen point: WM_MOUSEWHEEL (delta in WHEEL_DELTA units per
// notch, key flags in the low word) goes to the window under the point.
void MouseWheel(POINT screen, int delta, UINT keyFlags = 0);
// Keys go to the focus window (or the active window). Within a dialog, Return,
// Escape and Tab drive the dialog as the platform's dialog manager does:
// Return presses the focused push button, else the default one (DM_GETDEFID).
// In a modal dialog a character the focused control does not type (Char),
// or a letter with Alt held (KeyDown), answers the control that underlines
// it ("&No": n), and the host's key translator does not see the keys.
void KeyDown(int virtualKey);
void KeyUp(int virtualKey);
void KeyPress(int virtualKey);
void Char(unsigned int ch);
void TypeText(const std::string& text);
// The host's keyboard shortcuts: every injected key-down (WM_KEYDOWN or
// WM_SYSKEYDOWN, from tests or the SDL2 backend) goes to the translator
// before any window (except within a modal dialog); an answer of true eats
// the key. A modal input loop (popup menus, drag and drop) sees keys before
// the translator. Pass nullptr to remove it; ResetForTests removes it too.
// A field with the keyboard keeps the keys it uses from the translator
// (FieldTakesKey).
using KeyTranslator = std::function<bool(UINT message, int virtualKey)>;
void SetKeyTranslator(KeyTranslator translator);
// Whether the window with the keyboard is a field that uses this key (with
// the Shift, Control and Alt states as they are held): an edit (or a
// spinner's edit) takes characters, Delete, Backspace, the arrows, Home, End,
// Page Up and Down, Return, Escape and Ctrl+A, C, V, X and Z; a list, combo
// box, list view or tree view takes characters, the arrows, Home, End, Page
// Up and Down, Return and Escape. Alt combinations are never a field's.
bool FieldTakesKey(HWND focus, int virtualKey);

// Delivers posted messages and paints every invalid window; answers the number
// of posted messages delivered.
int PumpMessages();
// Paints every invalid window of the process.
void PaintAll();

// The cursor most recently set (SetCursor) and its resource id or system id.
HCURSOR CurrentCursor();
int CursorId(HCURSOR cursor);
HINSTANCE CursorModule(HCURSOR cursor);
// The hot spot of a module cursor (its PNG's "hotspot" text, else the
// centre); false for system cursors and resources without a readable PNG
// (those show as the arrow, with one log entry).
bool CursorHotspot(HCURSOR cursor, POINT* hotspot);

// The host main window: zavahost's own window; in the headless backend an
// invisible top-level window covering a fixed rectangle.
HWND HostMainWindow();
void SetHostMainWindowRect(const RECT& rect);
// Makes a window of the application the host main window (the owner of the
// modules' windows and dialogs); once it is destroyed HostMainWindow makes
// the invisible one again.
void SetHostMainWindow(HWND hwnd);
// The virtual monitor of the headless backend.
RECT MonitorRect();
void SetMonitorRect(const RECT& rect);
// Every monitor, the primary first (the SDL2 backend puts the displays here;
// MonitorFromPoint and GetMonitorInfo answer from them).
std::vector<RECT> MonitorRects();
void SetMonitorRects(const std::vector<RECT>& rects);

// Every live top-level window, topmost first.
int TopLevelWindows(HWND* out, int maxCount);
// Destroys every window, menu and registered class and clears focus, capture,
// cursor and responders: a clean state between tests.
void ResetForTests();

// A message hook that sees every sent message before the window procedure;
// used by tests to record message order. Pass nullptr to remove.
using MessageSpy = std::function<void(HWND, UINT, WPARAM, LPARAM)>;
void SetMessageSpy(MessageSpy spy);

} // namespace ui
