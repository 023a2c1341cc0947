// The background context menu.
#include "dataoperator/dataview/DMMenu.h"

#include <algorithm>

#include "core/ICVNDataOperator.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/DataViewStrings.h"
#include "dataoperator/module/DataOperatorStrings.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"

namespace RADudeda {

// Builds the popup in one pass from what the map's operator offers; without an operator the
// submenu stays empty and both paste commands are greyed.
IMPLEMENT_DYNAMIC(DMMenu, CMenu)

bool DMMenu::Build() {
    if (!CreatePopupMenu()) return false;
    ICVNDataOperator* op = m_map ? m_map->GetDataOperator() : nullptr;
    AppendMenu(MF_STRING, kMenuPaste, GetStringOrEmpty(IDS_PASTE));
    AppendMenu(MF_STRING, kMenuPasteInstanced, GetStringOrEmpty(IDS_PASTE_INSTANCED));
    AppendMenu(MF_SEPARATOR);
    HMENU sub = ::CreatePopupMenu();
    if (!sub) return false;
    // The ids 100 to 355 leave room for 256 entries; a 257th class would not be listed.
    const int classes = op ? std::min(op->NumSubOperatorClasses(), int(kMenuNewLast - kMenuNewFirst + 1)) : 0;
    for (int i = 0; i < classes; ++i) ::AppendMenu(sub, MF_STRING, kMenuNewFirst + UINT(i), op->SubOperatorName(i));
    // Attached as a popup, the submenu is destroyed along with the menu that holds it.
    AppendMenu(MF_POPUP, UINT_PTR(sub), GetStringOrEmpty(IDS_DV_MENU_NEW));
    if (!op || !op->CanPaste()) EnableMenuItem(kMenuPaste, MF_BYCOMMAND | MF_GRAYED);
    if (!op || !op->HasCloneCopy()) EnableMenuItem(kMenuPasteInstanced, MF_BYCOMMAND | MF_GRAYED);
    return true;
}

}  // namespace RADudeda
