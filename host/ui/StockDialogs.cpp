// The stock dialogs a person uses when no responder stands in: the colour
// dialog (a swatch with red, green and blue spinners), the select-by-name list
// and the open and save file dialogs. Each is a template dialog of the window
// layer run modally, so tests drive them like any dialog through the dialog
// responder, and a person uses them in a real window.
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Modal.h"
#include "host/ui/WindowImpl.h"

using namespace ui::detail;

namespace {

// The braces fill DialogItemTemplate by position, so this order must follow the order of its
// fields. WS_VISIBLE is added for every item, so callers pass just the styles that differ.
DialogItemTemplate Item(const char* cls, const std::string& text, int id, DWORD style, short x, short y, short cx,
                        short cy, DWORD exStyle = 0)
{
    return DialogItemTemplate{cls, text, id, style | WS_VISIBLE, exStyle, x, y, cx, cy};
}

// Gives a captioned, centred popup with no items; the caller pushes its items afterwards, in the
// order the template is to hold them.
DialogTemplate Frame(const std::string& caption, short cx, short cy)
{
    DialogTemplate t;
    t.caption = caption;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
    t.cx = cx;
    t.cy = cy;
    return t;
}

// ---- Colour ----------------------------------------------------------------------------------

constexpr int kPatch = 1000;
// kSpin and kEdit run in parallel and are indexed by colour channel: 0 red, 1 green, 2 blue. Red
// is edit 1002 with spinner 1001.
constexpr int kSpin[3] = {1001, 1003, 1005};
constexpr int kEdit[3] = {1002, 1004, 1006};
// The same name is used to register the class and to place the swatch item, so EnsurePatchClass
// must have run before the template is shown.
constexpr const char* kPatchClass = "ZavaColourPatch";

// The swatch: a plain window filled with the colour kept in its user data.
LRESULT PatchProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        // The colour is read afresh at each paint, so whoever stores a new one in the user data
        // must also invalidate the window. The brush belongs to this paint and is deleted once the
        // rectangle is filled.
        HBRUSH b = CreateSolidBrush(COLORREF(GetWindowLongPtr(hwnd, GWLP_USERDATA)));
        FillRect(dc, &r, b);
        DeleteObject(b);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Registers the swatch class on the first call and does nothing on later ones. The built-in
// classes are put in place first.
void EnsurePatchClass()
{
    static bool registered = false;
    if (!registered) {
        EnsureBuiltInClasses();
        RegisterBuiltInClass(kPatchClass, PatchProc);
        registered = true;
    }
}

// Lives on the stack of RunColorWindow. The dialog keeps a bare pointer to it in DWLP_USER, which
// holds good because the modal call returns before the struct goes out of scope.
struct ColorState {
    COLORREF initial = 0, current = 0;
    // Stays true once the colour has moved, even if the user steps back to the first colour;
    // Cancel then still reports the first colour again.
    bool changed = false;
    std::function<void(COLORREF)> change;
    // Null until WM_INITDIALOG fills them; handed back with ReleaseISpinner in WM_DESTROY.
    ISpinnerControl* spins[3] = {};
};

// Dialog procedure of the colour dialog. It takes its ColorState from WM_INITDIALOG's lParam,
// follows the spinners while the dialog is open and leaves the choice between keeping and undoing
// to RunColorWindow, which looks at the id given to EndDialog.
INT_PTR ColorProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Null for messages that arrive before WM_INITDIALOG has stored the pointer, hence the tests
    // of st below.
    auto* st = reinterpret_cast<ColorState*>(GetWindowLongPtr(dlg, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG: {
        st = reinterpret_cast<ColorState*>(lParam);
        SetWindowLongPtr(dlg, DWLP_USER, lParam);
        // COLORREF keeps red in the lowest byte: 0x000080FF splits into red 255, green 128 and
        // blue 0.
        int channel[3] = {GetRValue(st->initial), GetGValue(st->initial), GetBValue(st->initial)};
        for (int i = 0; i < 3; ++i)
            st->spins[i] = SetupIntSpinner(dlg, kSpin[i], kEdit[i], 0, 255, channel[i]);
        // The swatch reads its user data when it paints, so it needs the first colour before it is
        // first drawn.
        SetWindowLongPtr(GetDlgItem(dlg, kPatch), GWLP_USERDATA, LONG_PTR(st->initial));
        return TRUE;
    }
    case CC_SPINNER_CHANGE: {
        if (!st)
            return FALSE;
        // The colour is rebuilt from all three spinners, whichever of them sent the message. Each
        // value is held to 0..255, since RGB would cut a larger one to its low byte; a missing
        // spinner counts as 0.
        int c[3];
        for (int i = 0; i < 3; ++i)
            c[i] = st->spins[i] ? std::clamp(st->spins[i]->GetIVal(), 0, 255) : 0;
        COLORREF now = RGB(c[0], c[1], c[2]);
        // Notifications that leave the colour as it was stop here, so the callback hears of real
        // changes and not of repeats.
        if (now != st->current) {
            st->current = now;
            st->changed = true;
            HWND patch = GetDlgItem(dlg, kPatch);
            // Store first, then invalidate: the repaint takes its colour from the user data.
            SetWindowLongPtr(patch, GWLP_USERDATA, LONG_PTR(now));
            InvalidateRect(patch, nullptr, TRUE);
            // Called while the dialog is still open, so the caller can show the colour live. An
            // empty function is allowed and skipped.
            if (st->change)
                st->change(now);
        }
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            // The button's id becomes the result of the modal call, so RunColorWindow can tell OK
            // from Cancel.
            EndDialog(dlg, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        // The pointers are cleared as they are released, so a later message finds null and not a
        // released spinner.
        if (st)
            for (ISpinnerControl*& s : st->spins)
                if (s) {
                    ReleaseISpinner(s);
                    s = nullptr;
                }
        return FALSE;
    default:
        return FALSE;
    }
}

// ---- Select by name ----------------------------------------------------------------------------

constexpr int kNames = 1100;

// names points at the caller's vector, which must outlive the modal call. chosen receives indexes
// into that vector, in rising order.
struct NamesState {
    const std::vector<std::string>* names = nullptr;
    bool single = false;
    std::vector<int> chosen;
};

// Fills the list from NamesState and, on OK or a double click, turns the selected rows back into
// indexes.
INT_PTR NamesProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* st = reinterpret_cast<NamesState*>(GetWindowLongPtr(dlg, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG:
        st = reinterpret_cast<NamesState*>(lParam);
        SetWindowLongPtr(dlg, DWLP_USER, lParam);
        // Rows are added in the vector's order and the list is created without LBS_SORT, so row i
        // is names[i]. The indexes returned rest on this; a sorting list would break them.
        for (const std::string& n : *st->names)
            SendDlgItemMessage(dlg, kNames, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
        return TRUE;
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        if (id == kNames && HIWORD(wParam) == LBN_DBLCLK)
            id = IDOK; // a double click picks the item
        if (id == IDOK) {
            HWND list = GetDlgItem(dlg, kNames);
            st->chosen.clear();
            // A failed count of -1 gives no passes. A single-selection list is asked for its
            // current row, a multiple one for the state of each row; there LB_ERR is negative, so
            // the test for more than 0 rejects it too.
            int count = int(SendMessage(list, LB_GETCOUNT, 0, 0));
            for (int i = 0; i < count; ++i)
                if (st->single ? SendMessage(list, LB_GETCURSEL, 0, 0) == i : SendMessage(list, LB_GETSEL, WPARAM(i), 0) > 0)
                    st->chosen.push_back(i);
            // OK with nothing selected ends the dialog as well and leaves chosen empty.
            EndDialog(dlg, IDOK);
            return TRUE;
        }
        if (id == IDCANCEL) {
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

// ---- Files -------------------------------------------------------------------------------------

constexpr int kFolder = 1201;
constexpr int kEntries = 1202;
constexpr int kFileName = 1204;
constexpr int kType = 1205;

// State shared by FileProc, List and Accept for one run of the dialog, held on the stack of
// RunFileWindow. folder is kept in the form Normal gives, which Accept relies on when it compares
// paths.
struct FileState {
    const ui::FileDialogRequest* request = nullptr;
    // Empty means every file is listed.
    std::vector<std::string> patterns;
    std::string folder;
    // Row i of the list box is entries[i]. List empties and refills both together, and FileProc
    // uses the selected row as an index here.
    std::vector<std::pair<std::string, bool>> entries; // name, is a folder
    // Set by Accept just before it ends the dialog with IDOK.
    std::string result;
    bool nameFocused = false; // the name field was given the focus when first shown
};

// stat follows symbolic links, so a link to a folder counts as a folder. A path that cannot be
// examined counts as none.
bool IsDirectory(const std::string& path)
{
    struct stat sb;
    return stat(path.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

// True for anything stat can reach, folders included; a link whose target is gone does not count.
bool Exists(const std::string& path)
{
    struct stat sb;
    return stat(path.c_str(), &sb) == 0;
}

// Folds "." and ".." and repeated slashes of an absolute path.
std::string Normal(const std::string& path)
{
    // Works on the text alone, without looking at the disk: "/a/./b//../c" pushes a and b, drops b
    // at "..", pushes c and gives "/a/c".
    std::vector<std::string> parts;
    size_t i = 0;
    // The bound includes path.size() so that an empty path or a trailing slash still passes
    // through once; the empty part this gives is skipped.
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        std::string p = path.substr(i, j - i);
        if (p == "..") {
            // ".." at the root has nothing to drop, so "/.." stays "/".
            if (!parts.empty())
                parts.pop_back();
        } else if (!p.empty() && p != ".")
            parts.push_back(p);
        i = j + 1;
    }
    std::string out;
    for (const std::string& p : parts)
        out += "/" + p;
    return out.empty() ? "/" : out;
}

// A name that starts with a slash replaces the folder; another is taken relative to it: "/home/u"
// and "../x" give "/home/x".
std::string Join(const std::string& folder, const std::string& name)
{
    if (!name.empty() && name[0] == '/')
        return Normal(name);
    return Normal(folder + "/" + name);
}

// The name passes if one pattern fits, letter case ignored: "*.TXT" lets "a.txt" through. List
// asks this for files and shows folders whatever the patterns are.
bool Matches(const FileState& st, const std::string& name)
{
    if (st.patterns.empty())
        return true;
    for (const std::string& p : st.patterns)
        if (fnmatch(p.c_str(), name.c_str(), FNM_CASEFOLD) == 0)
            return true;
    return false;
}

// Makes folder the current one and rebuilds the field, the entries and the list rows from it.
// FileProc calls it at the start and on a double click, Accept when a folder was typed.
void List(HWND dlg, FileState& st, const std::string& folder)
{
    st.folder = Normal(folder);
    st.entries.clear();
    // Writes the folded path back, so that the next OK finds field and state equal and goes on to
    // the file name.
    SetDlgItemText(dlg, kFolder, st.folder.c_str());
    HWND list = GetDlgItem(dlg, kEntries);
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    DIR* d = opendir(st.folder.c_str());
    if (!d)
        return; // an unreadable folder lists nothing
    std::vector<std::string> dirs, files;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..")
            continue;
        if (IsDirectory(st.folder + "/" + n))
            dirs.push_back(n);
        else if (Matches(st, n))
            files.push_back(n);
    }
    closedir(d);
    // Plain byte order, so capitals come before small letters: "B" stands ahead of "a".
    std::sort(dirs.begin(), dirs.end());
    std::sort(files.begin(), files.end());
    // The root has no parent to offer. Elsewhere ".." comes first and needs no special handling,
    // as Normal folds it when it is entered.
    if (st.folder != "/")
        st.entries.emplace_back("..", true);
    for (const std::string& n : dirs)
        st.entries.emplace_back(n, true);
    for (const std::string& n : files)
        st.entries.emplace_back(n, false);
    // The brackets are for display; entries keeps the bare name, which is what paths are built
    // from. Rows go in by the order of entries, so the two stay in step.
    for (const auto& [name, dir] : st.entries) {
        std::string shown = dir ? "[" + name + "]" : name;
        SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
    }
}

// Reads a field and trims blanks and tabs at both ends, keeping those inside. "  a b " has a = 2
// and b = 4, so three characters, "a b", are returned; a blank field gives an empty string.
std::string Text(HWND dlg, int id)
{
    char buf[4096];
    GetDlgItemText(dlg, id, buf, sizeof buf);
    std::string s = buf;
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Shows the message under the dialog's own caption and returns the button pressed, which Accept
// needs for the overwrite question.
int Warn(HWND dlg, const FileState& st, const std::string& text, UINT type)
{
    std::string caption = st.request->title.empty() ? (st.request->save ? "Save As" : "Open") : st.request->title;
    return MessageBox(dlg, text.c_str(), caption.c_str(), type | MB_ICONWARNING);
}

// OK: a changed folder or a folder name is entered; a file name is checked
// against the flags and ends the dialog.
void Accept(HWND dlg, FileState& st)
{
    // The folder field is looked at before the name. When it changed, this OK just moves to the
    // folder, and the name waits for the next OK.
    std::string folder = Text(dlg, kFolder);
    if (!folder.empty() && Normal(folder) != st.folder) {
        // A folder typed that is not there is said so, and the field goes
        // back to the folder listed.
        if (!IsDirectory(Normal(folder))) {
            Warn(dlg, st, Normal(folder) + "\nThis folder does not exist.\nCheck the path and try again.", MB_OK);
            SetDlgItemText(dlg, kFolder, st.folder.c_str());
            return;
        }
        List(dlg, st, folder);
        return;
    }
    std::string name = Text(dlg, kFileName);
    if (name.empty())
        return;
    std::string path = Join(st.folder, name);
    // A name that leads to a folder is entered, and the field is cleared so the same name is not
    // applied again inside it.
    if (IsDirectory(path)) {
        List(dlg, st, path);
        SetDlgItemText(dlg, kFileName, "");
        return;
    }
    // The default extension is added when the last part holds no dot: with "txt", "report" becomes
    // "report.txt" and "report.v2" stays. This precedes the checks below, so they test the name
    // that will be returned.
    std::string last = path.substr(path.find_last_of('/') + 1);
    if (!st.request->defaultExtension.empty() && last.find('.') == std::string::npos)
        path += "." + st.request->defaultExtension;
    DWORD flags = st.request->flags;
    // At least one character is kept, so the parent of "/x" is "/"; for "/a/b.txt" it is "/a".
    std::string parent = path.substr(0, std::max<size_t>(1, path.find_last_of('/')));
    if ((flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !IsDirectory(parent)) {
        Warn(dlg, st, path + "\nPath does not exist.\nCheck the path and try again.", MB_OK);
        return;
    }
    if (!st.request->save && (flags & OFN_FILEMUSTEXIST) && !Exists(path)) {
        Warn(dlg, st, path + "\nFile not found.\nCheck the file name and try again.", MB_OK);
        return;
    }
    // The prompt comes up when the earlier conditions hold. No is the default button, and an
    // answer other than Yes leaves the dialog open with its fields unchanged.
    if (st.request->save && (flags & OFN_OVERWRITEPROMPT) && Exists(path) &&
        Warn(dlg, st, path + " already exists.\nDo you want to replace it?", MB_YESNO | MB_DEFBUTTON2) != IDYES)
        return;
    st.result = path;
    EndDialog(dlg, IDOK);
}

// Dialog procedure of the file dialog: it sets up the starting folder and name, lets list clicks
// feed the name field, and leaves OK to Accept, which decides whether the dialog ends.
INT_PTR FileProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* st = reinterpret_cast<FileState*>(GetWindowLongPtr(dlg, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG: {
        st = reinterpret_cast<FileState*>(lParam);
        SetWindowLongPtr(dlg, DWLP_USER, lParam);
        const ui::FileDialogRequest& r = *st->request;
        std::string file = r.initialFile, folder = r.initialDir;
        // A path in initialFile is split, and its folder part is used when no initialDir is given:
        // "docs/a.txt" starts in "docs/" with "a.txt" in the name field.
        size_t slash = file.find_last_of('/');
        if (slash != std::string::npos) {
            if (folder.empty())
                folder = file.substr(0, slash + 1);
            file = file.substr(slash + 1);
        }
        // A relative start is taken from the working directory: "docs/" under "/home/u" becomes
        // "/home/u/docs". If that directory cannot be read, the root stands in for it.
        if (folder.empty() || folder[0] != '/') {
            char cwd[4096];
            std::string here = getcwd(cwd, sizeof cwd) ? cwd : "/";
            folder = folder.empty() ? here : here + "/" + folder;
        }
        List(dlg, *st, folder);
        SetDlgItemText(dlg, kFileName, file.c_str());
        return TRUE;
    }
    case WM_ACTIVATE:
        // Shown, the name field has the focus, its text selected: what a
        // person types replaces the name. The dialog's own activation then
        // focuses the control named here.
        if (st && !st->nameFocused && LOWORD(wParam) != WA_INACTIVE) {
            // Done at the first activation alone, so returning to the dialog later does not select
            // the text again under the user.
            st->nameFocused = true;
            HWND name = GetDlgItem(dlg, kFileName);
            SendMessage(name, EM_SETSEL, 0, -1);
            dlg->lastFocus = name;
        }
        return FALSE;
    case WM_COMMAND: {
        int id = LOWORD(wParam), code = HIWORD(wParam);
        // A single click on a file copies its name; a double click also accepts it. A folder
        // reacts to the double click, which enters it.
        if (id == kEntries && (code == LBN_SELCHANGE || code == LBN_DBLCLK)) {
            int i = int(SendDlgItemMessage(dlg, kEntries, LB_GETCURSEL, 0, 0));
            // No selection gives -1; the upper bound guards the index into entries.
            if (i < 0 || size_t(i) >= st->entries.size())
                return TRUE;
            // A copy, not a reference, because List empties entries.
            auto [name, folder] = st->entries[size_t(i)];
            if (folder) {
                if (code == LBN_DBLCLK)
                    List(dlg, *st, st->folder + "/" + name);
            } else {
                SetDlgItemText(dlg, kFileName, name.c_str());
                if (code == LBN_DBLCLK)
                    Accept(dlg, *st);
            }
            return TRUE;
        }
        if (id == IDOK) {
            Accept(dlg, *st);
            return TRUE;
        }
        if (id == IDCANCEL) {
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

} // namespace

namespace ui::detail {

// Returns the chosen colour on OK and nullopt otherwise. While the dialog is open, change is told
// of each new colour.
std::optional<COLORREF> RunColorWindow(HWND owner, const std::string& title, COLORREF initial,
                                       const std::function<void(COLORREF)>& change)
{
    EnsurePatchClass();
    DialogTemplate t = Frame(title.empty() ? "Color" : title, 170, 92);
    t.items.push_back(Item(kPatchClass, "", kPatch, WS_BORDER, 7, 7, 50, 50));
    const char* names[3] = {"Red:", "Green:", "Blue:"};
    // Three rows 18 units apart, at y 7, 25 and 43, each with label, edit field and spinner.
    // Labels sit 2 lower to line up with the field's text.
    for (int i = 0; i < 3; ++i) {
        short y = short(7 + 18 * i);
        t.items.push_back(Item(WC_STATIC, names[i], -1, SS_LEFT, 66, short(y + 2), 26, 8));
        t.items.push_back(Item(CUSTEDITWINDOWCLASS, "", kEdit[i], WS_TABSTOP, 94, y, 40, 12));
        t.items.push_back(Item(SPINNERWINDOWCLASS, "", kSpin[i], 0, 135, y, 8, 12));
    }
    t.items.push_back(Item(WC_BUTTON, "OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 58, 72, 50, 14));
    t.items.push_back(Item(WC_BUTTON, "Cancel", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 113, 72, 50, 14));
    ColorState st;
    // Starting both at the same value keeps a notification that repeats the first colour from
    // counting as a change.
    st.initial = st.current = initial;
    st.change = change;
    INT_PTR r = DialogBoxIndirectParam(nullptr, &t, owner, ColorProc, reinterpret_cast<LPARAM>(&st));
    if (r == IDOK)
        return st.current;
    if (st.changed && change)
        change(initial); // Cancel: the caller goes back to the first colour
    return std::nullopt;
}

// Turns the request's filter into patterns, runs the dialog and returns the accepted path, or
// nullopt if it was cancelled.
std::optional<std::string> RunFileWindow(const ui::FileDialogRequest& request, int filterIndex)
{
    FileState st;
    st.request = &request;
    // Filter pairs "description|patterns|..." ; the chosen pair's patterns, split at ';'.
    std::vector<std::string> fields;
    // An empty filter gives one empty field, hence no pair and no patterns.
    for (size_t i = 0; i <= request.filter.size();) {
        size_t j = request.filter.find('|', i);
        if (j == std::string::npos)
            j = request.filter.size();
        fields.push_back(request.filter.substr(i, j - i));
        i = j + 1;
    }
    // A field without a partner is left out: "Text|*.txt|" gives three fields but one pair.
    size_t pairs = fields.size() / 2;
    // filterIndex counts from 1. Values below 1 pick the first pair, values past the end the last:
    // with 3 pairs, 9 gives pick 2.
    size_t pick = pairs ? std::min(pairs, size_t(std::max(1, filterIndex))) - 1 : 0;
    std::string description;
    if (pairs) {
        description = fields[2 * pick];
        const std::string& p = fields[2 * pick + 1];
        for (size_t i = 0; i <= p.size();) {
            size_t j = p.find(';', i);
            if (j == std::string::npos)
                j = p.size();
            std::string one = p.substr(i, j - i);
            // "*.*" is changed to "*", because fnmatch takes the dot literally and would drop
            // names such as "README".
            if (!one.empty() && one != "*.*")
                st.patterns.push_back(one);
            else if (one == "*.*")
                st.patterns.push_back("*");
            i = j + 1;
        }
    }
    DialogTemplate t = Frame(request.title.empty() ? (request.save ? "Save As" : "Open") : request.title, 220, 190);
    t.items.push_back(Item(WC_STATIC, "Folder:", -1, SS_LEFT, 7, 9, 34, 8));
    t.items.push_back(Item(WC_EDIT, "", kFolder, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 42, 7, 171, 12));
    // No LBS_SORT here: the rows must keep the order of FileState::entries.
    t.items.push_back(Item(WC_LISTBOX, "", kEntries, WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 7, 24, 206, 110));
    t.items.push_back(Item(WC_STATIC, "File name:", -1, SS_LEFT, 7, 141, 34, 8));
    t.items.push_back(Item(WC_EDIT, "", kFileName, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 42, 139, 171, 12));
    t.items.push_back(Item(WC_STATIC, description, kType, SS_LEFT, 42, 155, 171, 8));
    t.items.push_back(Item(WC_BUTTON, request.save ? "Save" : "Open", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 108, 170, 50, 14));
    t.items.push_back(Item(WC_BUTTON, "Cancel", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 163, 170, 50, 14));
    INT_PTR r = DialogBoxIndirectParam(nullptr, &t, request.owner, FileProc, reinterpret_cast<LPARAM>(&st));
    if (r == IDOK && !st.result.empty())
        return st.result;
    return std::nullopt;
}

} // namespace ui::detail

namespace ui {

bool RealModalWindowsAvailable() { return UseRealModalWindows(); }

// Returns the indexes of the picked names, or nullopt when the dialog was not ended by OK. An
// empty vector therefore means OK with nothing selected.
std::optional<std::vector<int>> RunSelectByNameDialog(HWND owner, const std::string& title, const std::string& button,
                                                      bool single, const std::vector<std::string>& names)
{
    DialogTemplate t = Frame(title.empty() ? "Select by Name" : title, 200, 180);
    // The style and st.single must agree, since NamesProc chooses its selection query by the
    // latter.
    DWORD listStyle = WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | (single ? 0 : LBS_EXTENDEDSEL);
    t.items.push_back(Item(WC_LISTBOX, "", kNames, listStyle, 7, 7, 186, 140));
    t.items.push_back(Item(WC_BUTTON, button.empty() ? "OK" : button, IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 88, 159, 50, 14));
    t.items.push_back(Item(WC_BUTTON, "Cancel", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 143, 159, 50, 14));
    NamesState st;
    st.names = &names;
    st.single = single;
    if (DialogBoxIndirectParam(nullptr, &t, owner, NamesProc, reinterpret_cast<LPARAM>(&st)) != IDOK)
        return std::nullopt;
    return st.chosen;
}

} // namespace ui
