// Dialogs built from templates. A template gives the dialog and each control
// in dialog units; they become pixels through the dialog font's base units:
// x = MulDiv(dluX, averageCharWidth, 4), y = MulDiv(dluY, fontHeight, 8). The
// template's font (8-point "MS Sans Serif" in the modules' templates) maps to
// the bundled DejaVu Sans at the same pixel height (8 pt = 11 px at 96 dpi);
// its average character width is the width of "A".."Z""a".."z" over 52,
// rounded as the platform rounds it. Template positions and sizes are the
// client area; the frame is added around it.
#pragma once

#include <string>
#include <vector>

#include "host/ui/Window.h"

// Class names of the controls a template can name.
#define WC_DIALOG "#32770"
#define WC_BUTTON "BUTTON"
#define WC_EDIT "EDIT"
#define WC_STATIC "STATIC"
#define WC_LISTBOX "LISTBOX"
#define WC_COMBOBOX "COMBOBOX"
#define WC_SCROLLBAR "SCROLLBAR"

struct DialogItemTemplate {
    std::string className;
    std::string text;
    int id = -1;
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
};

struct DialogTemplate {
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::string caption;
    std::string fontName = "MS Sans Serif";
    int pointSize = 8;
    std::string className; // empty: the dialog class
    std::vector<DialogItemTemplate> items;
};

HWND CreateDialogIndirectParam(HINSTANCE instance, const DialogTemplate* tmpl, HWND parent, DLGPROC proc, LPARAM param);
HWND CreateDialogParam(HINSTANCE instance, const char* templateName, HWND parent, DLGPROC proc, LPARAM param);
inline HWND CreateDialog(HINSTANCE instance, const char* templateName, HWND parent, DLGPROC proc)
{
    return CreateDialogParam(instance, templateName, parent, proc, 0);
}
INT_PTR DialogBoxIndirectParam(HINSTANCE instance, const DialogTemplate* tmpl, HWND owner, DLGPROC proc, LPARAM param);
INT_PTR DialogBoxParam(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc, LPARAM param);
inline INT_PTR DialogBox(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc)
{
    return DialogBoxParam(instance, templateName, owner, proc, 0);
}
BOOL EndDialog(HWND dialog, INT_PTR result);
LRESULT DefDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL MapDialogRect(HWND dialog, RECT* rect);
LONG GetDialogBaseUnits();

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemText(HWND dialog, int id, const char* text);
UINT GetDlgItemText(HWND dialog, int id, char* buffer, int maxCount);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
inline constexpr UINT DM_GETDEFID = WM_USER + 0;
inline constexpr UINT DM_SETDEFID = WM_USER + 1;
inline constexpr LRESULT DC_HASDEFID = 0x534B;

namespace ui {

// Dialog templates are module resources of type RT_DIALOG whose data is a
// DialogTemplate (a module lists static ones in its ModuleResources table);
// CreateDialogParam and DialogBoxParam find them by MAKEINTRESOURCE(id).
// RegisterDialogTemplate adds one at run time (the copy lives for the process).
void RegisterDialogTemplate(HINSTANCE module, int id, DialogTemplate tmpl);
const DialogTemplate* FindDialogTemplate(HINSTANCE module, int id);
// The first checked button of the group that starts at a control id.
int FirstCheckedInGroup(HWND dialog, int firstId);
// Places a dialog so that it lies wholly on the monitor.
void ClampToMonitor(HWND hwnd);

} // namespace ui
