// Temporary: families not yet written.
#include "host/ui/WindowImpl.h"
namespace ui::detail {
void RegisterCommonControls() {}
void RegisterCustomControls() {}
void PaintMenuBar(HWND, HDC, const RECT&) {}
void ResetMenus() {}
void ResetDragDrop() {}
}
