// What the two preset dialogs (420 and 421) share of their templates: a
// visible child control in dialog units, and the frame of a modal dialog
// centred on its owner.
#pragma once

#include "host/ui/Dialog.h"

namespace RADudeda {

inline DialogItemTemplate PresetDialogItem(const char* cls, const char* text, int id, DWORD style, short x, short y,
                                           short cx, short cy) {
    return DialogItemTemplate{cls, text, id, style | WS_CHILD | WS_VISIBLE, 0, x, y, cx, cy};
}

inline DialogTemplate PresetDialogFrame(const char* caption, short cx, short cy) {
    DialogTemplate d;
    d.caption = caption;
    d.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
    d.cx = cx;
    d.cy = cy;
    return d;
}

}  // namespace RADudeda
