// The dialog templates of the core library, in dialog units of the 8-point
// dialog font: the Show Data panel (826, and the wider 827 for quaternions),
// the comments panel (101) and the modal Select Data Channel dialog (825).
// They are registered as the core module's RT_DIALOG resources when the
// library loads; the icons and bitmaps of the windows are PNG files of this
// folder compiled in by core/CMakeLists.txt.
#include "core/CVNCoreResources.h"
#include "host/base/Resources.h"
#include "host/ui/CommonControls.h"
#include "host/ui/Dialog.h"

namespace {

constexpr DWORD kPanelStyle = DS_SETFONT | DS_CONTROL | WS_CHILD;
constexpr DWORD kTextStyle =
    WS_VISIBLE | ES_MULTILINE | WS_VSCROLL | WS_BORDER | ES_AUTOVSCROLL | ES_WANTRETURN | WS_TABSTOP;

DialogTemplate ShowDataPanel(short width, short editX, short editWidth) {
    DialogTemplate t;
    t.style = kPanelStyle;
    t.cx = width;
    t.cy = 174;
    t.items.push_back({WC_EDIT, "", kIdcShowDataEdit, kTextStyle, 0, editX, 14, editWidth, 158});
    t.items.push_back({WC_BUTTON, "Interactive Update", kIdcShowDataInteractive,
                       WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP, 0, 3, 2, 73, 10});
    return t;
}

DialogTemplate CommentsPanel() {
    DialogTemplate t;
    t.style = kPanelStyle;
    t.cx = 133;
    t.cy = 174;
    t.items.push_back({WC_EDIT, "", kIdcCommentsEdit, kTextStyle, 0, 1, 1, 131, 156});
    t.items.push_back({WC_BUTTON, "OK", IDOK, WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 6, 160, 50, 12});
    t.items.push_back({WC_BUTTON, "Cancel", IDCANCEL, WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 0, 76, 160, 50, 12});
    return t;
}

DialogTemplate SelectDataChannel() {
    DialogTemplate t;
    t.style = DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.caption = "Select Data Channel";
    t.cx = 136;
    t.cy = 220;
    t.items.push_back({WC_TREEVIEW, "", kIdcChannelTree,
                       WS_VISIBLE | WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                           TVS_SHOWSELALWAYS | TVS_DISABLEDRAGDROP,
                       0, 3, 4, 130, 187});
    t.items.push_back({WC_BUTTON, "OK", IDOK, WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 16, 202, 50, 12});
    t.items.push_back({WC_BUTTON, "Cancel", IDCANCEL, WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 0, 70, 202, 50, 12});
    return t;
}

// Defined before the table that points to them, so they are built first.
const DialogTemplate kShowData = ShowDataPanel(133, 1, 131);
const DialogTemplate kShowDataQuat = ShowDataPanel(224, 0, 223);
const DialogTemplate kComments = CommentsPanel();
const DialogTemplate kSelectDataChannel = SelectDataChannel();

const ResourceEntry kDialogs[] = {
    {RT_DIALOG, kDlgShowData, &kShowData, 1},
    {RT_DIALOG, kDlgShowDataQuat, &kShowDataQuat, 1},
    {RT_DIALOG, kDlgComments, &kComments, 1},
    {RT_DIALOG, kDlgSelectDataChannel, &kSelectDataChannel, 1},
};

ModuleResources g_coreDialogs(kDialogs, sizeof kDialogs / sizeof kDialogs[0]);

}  // namespace
