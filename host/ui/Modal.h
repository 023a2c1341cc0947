// Responders: what a modal loop does when nobody sits at a screen. Every modal
// call (dialog boxes, message boxes, popup menus, the colour dialog, the file
// dialogs, drag and drop) hands a description of itself to the responder a
// test installed and applies the answer. With no responder and no interactive
// backend, the call fails loudly: the missing-responder handler runs (by
// default it prints what was asked and aborts the process).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/ui/WinDefs.h"

namespace ui {

struct MessageBoxRequest {
    HWND owner = nullptr;
    std::string text;
    std::string caption;
    UINT style = 0;
};
// Answers IDOK, IDCANCEL, IDYES, IDNO, ...
using MessageBoxResponder = std::function<int(const MessageBoxRequest&)>;

struct DialogRequest {
    HWND dialog = nullptr; // the live, visible dialog: drive it with clicks and keys
    HWND owner = nullptr;
    int templateId = -1;   // the resource id, or -1 for an in-memory template
    std::string caption;
};
// Must end the dialog (EndDialog, usually by clicking a button of it).
using DialogResponder = std::function<void(const DialogRequest&)>;

struct MenuItemDescription {
    UINT id = 0;
    std::string text;
    bool grayed = false;
    bool checked = false;
    bool separator = false;
    std::vector<MenuItemDescription> submenu;
};
struct PopupMenuRequest {
    HWND owner = nullptr;
    POINT screen;
    UINT flags = 0;
    std::vector<MenuItemDescription> items;
};
// Answers the chosen command id, or 0 to cancel. Grayed items cannot be chosen.
using MenuResponder = std::function<UINT(const PopupMenuRequest&)>;

struct ColorDialogRequest {
    HWND owner = nullptr;
    std::string title;
    COLORREF initial = 0;
    // Reports an intermediate colour to the caller, as the live dialog does.
    std::function<void(COLORREF)> change;
};
// Answers the final colour, or nothing for Cancel.
using ColorResponder = std::function<std::optional<COLORREF>(const ColorDialogRequest&)>;

struct FileDialogRequest {
    HWND owner = nullptr;
    bool save = false;
    std::string title;
    std::string filter;
    std::string initialDir;
    std::string initialFile;
    std::string defaultExtension;
    DWORD flags = 0;
};
// Answers the chosen path, or nothing for Cancel.
using FileResponder = std::function<std::optional<std::string>(const FileDialogRequest&)>;

void SetMessageBoxResponder(MessageBoxResponder responder);
void SetDialogResponder(DialogResponder responder);
void SetMenuResponder(MenuResponder responder);
void SetColorResponder(ColorResponder responder);
void SetFileResponder(FileResponder responder);
void ClearResponders();
// Replaces the default failure (print and abort); the modal call then answers
// its cancel value.
void SetMissingResponderHandler(std::function<void(const std::string& what)> handler);
// Where no responder of its own kind is installed, a popup menu, the colour,
// select-by-name and file dialogs show their real windows on the interactive
// backend. With this switch the headless backend shows them too, and the
// dialog responder drives them (DialogRequest::dialog is the dialog or the
// first popup-menu level) with injected clicks and keys. ResetForTests
// switches it off.
void UseInteractiveFallbacks(bool on);
// For a program run without a screen (no responder, headless backend): a
// message box prints its caption and text to standard error and answers its
// default button (MB_DEFBUTTON1..3) instead of failing. Responders and the
// interactive backend still come first. ResetForTests switches it off.
void AnswerMessageBoxesWithDefaults(bool on);

// True when a modal call without its own responder shows its real window
// (the interactive backend, or interactive fallbacks switched on).
bool RealModalWindowsAvailable();
// The select-by-name dialog: a list of names (single or extended selection),
// the caller's title and button text, OK and Cancel. Answers the positions
// chosen, in list order, or nothing for Cancel. A real dialog: callers check
// RealModalWindowsAvailable() first.
std::optional<std::vector<int>> RunSelectByNameDialog(HWND owner, const std::string& title, const std::string& button,
                                                      bool single, const std::vector<std::string>& names);

// The colour dialog of the host: a modal choice of a colour.
std::optional<COLORREF> RunColorDialog(HWND owner, const std::string& title, COLORREF initial,
                                       std::function<void(COLORREF)> change = nullptr);

// Access for the other modal loops of the window layer.
const MenuResponder& CurrentMenuResponder();

} // namespace ui

// ---- The common file dialog ----
inline constexpr DWORD OFN_READONLY = 0x1;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x2;
inline constexpr DWORD OFN_HIDEREADONLY = 0x4;
inline constexpr DWORD OFN_NOCHANGEDIR = 0x8;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x1000;
inline constexpr DWORD OFN_EXPLORER = 0x80000;
struct OPENFILENAME {
    DWORD lStructSize = sizeof(OPENFILENAME);
    HWND hwndOwner = nullptr;
    HINSTANCE hInstance = nullptr;
    const char* lpstrFilter = nullptr; // pairs of zero-terminated strings, ending with an empty one
    char* lpstrCustomFilter = nullptr;
    DWORD nMaxCustFilter = 0;
    DWORD nFilterIndex = 0;
    char* lpstrFile = nullptr;
    DWORD nMaxFile = 0;
    char* lpstrFileTitle = nullptr;
    DWORD nMaxFileTitle = 0;
    const char* lpstrInitialDir = nullptr;
    const char* lpstrTitle = nullptr;
    DWORD Flags = 0;
    WORD nFileOffset = 0;
    WORD nFileExtension = 0;
    const char* lpstrDefExt = nullptr;
};
BOOL GetOpenFileName(OPENFILENAME* ofn);
BOOL GetSaveFileName(OPENFILENAME* ofn);

// ---- Message boxes ----
int MessageBox(HWND owner, const char* text, const char* caption, UINT type);
