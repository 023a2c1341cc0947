// The main window of "zavahost edit": the host's own window, owner of every
// window the modules open. It shows the scene's name in its title ("zavahost
// - NAME", with "*" while the scene is modified), a File menu (Save, Save
// As..., Exit), an Edit menu whose Undo and Redo name the step they would play and are
// greyed when there is none, and Wire Parameters... (Ctrl+W: the host's
// wiring dialog on the sub-operators selected in the Data Views), the list "Operators" of the scene's operators
// with a module's rollout (node name and class name, and the event where two
// would read the same; choosing one (a click, the arrow keys) edits it in
// the command panel, a double click or Return opens its Data View when it
// has one) and a status line. The session shows "*" while IsSceneModified (AppData edits,
// where the Data View keeps its boxes, count as scene edits) and names Undo
// and Redo after LastUndoLabel and NextRedoLabel. Closing a modified scene
// asks Yes/No/Cancel; a failed save shows an error box and keeps the scene
// modified.
//
// The window knows nothing of scenes: what its commands do is the session's
// (EditActions), and the session tells it what to show.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/ui/WinDefs.h"

// What the window's commands do.
struct EditActions {
    std::function<void()> save, saveAs, undo, redo, wireParameters;
    std::function<void()> close;         // the close button and File > Exit
    std::function<void(int)> openEntry;  // an entry of the list, by index
    std::function<void(int)> selectEntry;  // a click or the arrow keys chose an entry
};

class EditMainWindow {
public:
    // Menu commands and control ids.
    enum : UINT { kSave = 101, kExit = 102, kSaveAs = 103, kUndo = 201, kRedo = 202, kWireParameters = 203 };
    enum : int { kOperatorList = 1001, kStatusLine = 1002, kListLabel = 1003 };

    explicit EditMainWindow(EditActions actions);
    ~EditMainWindow();
    EditMainWindow(const EditMainWindow&) = delete;
    EditMainWindow& operator=(const EditMainWindow&) = delete;

    // Makes the window, shown, at a rectangle of the screen; false when it
    // could not be made.
    bool Create(const RECT& rect);
    HWND hwnd() const { return m_hwnd; }
    HWND OperatorList() const;
    HWND StatusLine() const;
    bool IsAlive() const;
    void Destroy();

    // The entries of the list ("NAME (CLASS)"), the first one selected.
    void SetEntries(const std::vector<std::string>& entries);
    void SelectEntry(int index);
    int SelectedEntry() const;
    void SetStatus(const std::string& text);
    std::string Status() const;
    // Title and Edit menu: changed only where they differ from what is shown.
    void Show(const std::string& title, const std::string& undoLabel, bool canUndo, const std::string& redoLabel,
              bool canRedo);
    std::string Title() const;

    // The text of a menu command as shown ("Undo Delete\tCtrl+Z") and whether it is greyed.
    std::string MenuText(UINT command) const;
    bool IsMenuGreyed(UINT command) const;

private:
    static LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT ListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void Layout();
    // The status line's height for its text at `width`: one line or more.
    int StatusHeight(int width) const;
    void OpenSelected();
    void SetMenuEntry(UINT command, const std::string& text, bool enabled);

    EditActions m_actions;
    HWND m_hwnd = nullptr;
    HWND m_label = nullptr, m_list = nullptr, m_status = nullptr;
    HMENU m_menuBar = nullptr, m_fileMenu = nullptr, m_editMenu = nullptr;
    WNDPROC m_listDefault = nullptr;
};
