// The background context menu of the graph window: shown when the right
// button is released over empty space in the normal mode. It offers Paste
// (532), Paste Instanced (533) and a New submenu with one entry per
// sub-operator class the operator offers (100 + class index). Paste is grey
// while the copy buffer is empty, Paste Instanced unless the buffer holds
// items copied from this operator. The commands come back to the window as
// WM_COMMAND; the window keeps the point of the click while the menu runs.
#pragma once

#include "host/ui/AfxWin.h"

namespace RADudeda {

class DataMap;

enum DataMapMenuCommand : UINT {
    kMenuNewFirst = 100,  // New: 100 + class index, at most 256 classes
    kMenuNewLast = 355,
    kMenuPaste = 532,
    kMenuPasteInstanced = 533,
};

class DMMenu : public CMenu {
    DECLARE_DYNAMIC(DMMenu)
public:
    // point: where the right button was released (client coordinates).
    DMMenu(DataMap* map, POINT point) : m_map(map), m_point(point) {}

    // Fills the menu; false when the menu or its submenu cannot be made.
    bool Build();
    POINT GetPoint() const { return m_point; }

private:
    DataMap* m_map;
    POINT m_point;
};

}  // namespace RADudeda
