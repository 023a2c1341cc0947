// The status line of the editor's windows: a static text at the bottom of a
// window that clips its children. A static text lets its parent's background
// show through, but such a parent does not paint under it, so the status line
// erases its own background; otherwise each new text would be drawn over the
// last.
#pragma once

#include "host/ui/WinDefs.h"

// Makes the status line as a child of `parent` with the control id `id`;
// null when it could not be made.
HWND CreateStatusLine(HWND parent, int id);

// The height the status line needs to show its text whole at `width`,
// wrapped at word breaks: at least `least` (one line).
int StatusLineHeight(HWND status, int width, int least);
