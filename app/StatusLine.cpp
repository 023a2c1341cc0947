// The editor's status line (see StatusLine.h).
#include "app/StatusLine.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"

namespace {

// The static text's own procedure is kept in the window's user data.
LRESULT StatusLineProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Read on each message, so nothing is kept outside the window and several status lines can
    // share this procedure.
    auto original = reinterpret_cast<WNDPROC>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    // Null in the moment between the two SetWindowLongPtr calls of CreateStatusLine, when this
    // procedure is installed but the user data is not yet filled.
    if (!original) return DefWindowProc(hwnd, message, wParam, lParam);
    if (message == WM_ERASEBKGND && wParam) {
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, GetSysColorBrush(COLOR_BTNFACE));
        // Nonzero tells the system that the background is erased.
        return 1;
    }
    return CallWindowProc(original, hwnd, message, wParam, lParam);
}

}  // namespace

HWND CreateStatusLine(HWND parent, int id) {
    HWND status = CreateWindowEx(0, WC_STATIC, "", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_SUNKEN, 0, 0, 10, 10, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    if (!status) return nullptr;
    // The call returns the procedure it replaces, which StatusLineProc needs for every message it
    // does not handle itself.
    const LONG_PTR original = SetWindowLongPtr(status, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(StatusLineProc));
    SetWindowLongPtr(status, GWLP_USERDATA, original);
    return status;
}

int StatusLineHeight(HWND status, int width, int least) {
    const std::string text = status ? GetWindowTextString(status) : std::string();
    // A null `status` ends here too, through its empty text, so GetDC below gets a real window.
    if (text.empty() || width <= 8) return least;
    HDC dc = GetDC(status);
    HFONT font = reinterpret_cast<HFONT>(SendMessage(status, WM_GETFONT, 0, 0));
    HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    // The sunken edge takes two pixels a side.
    RECT r{0, 0, width - 4, 0};
    // DT_CALCRECT draws nothing: it keeps the width, wraps the text and sets r.bottom to the
    // height needed.
    DrawText(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(status, dc);
    // The 6 covers the edge's four pixels, top and bottom together, and leaves two over: text 26
    // high with `least` 20 gives 32.
    return std::max(least, int(r.bottom - r.top) + 6);
}
