// The editing session behind "zavahost edit": the host application as a person
// meets it. Opening loads the plug-in modules (and starts their services and
// keyboard actions), loads the scene file or builds the demo scene, shows
// the main window (EditMainWindow) with the command panel to its right,
// edits one Data Operator in the panel and opens its Data View by the
// operator's own open request, the road its "Edit Data Flow..." button
// takes. Choosing an operator in the main window's list edits it in the
// panel. Step runs the host's loop once: pending window-system
// events, idle tasks, painting, then the main window's title and menus catch
// up with the scene and what that invalidated is painted. The command runs
// Run, which steps and then sleeps until there is work, until the main
// window closes, so an idle editor costs next to nothing; tests drive the
// same class with injected input on the headless backend, or with synthetic
// SDL events on the real one.
//
// Keys: every key-down is offered first to the active keyboard actions (the
// open Data View's shortcuts), then to the host's own Ctrl+Z (undo), Ctrl+Y
// (redo), Ctrl+S (save) and Delete, all only while the host's accelerators
// are enabled, so the Data View's in-place name edit keeps its keys.
//
// Open takes the SDL2 backend on the X display only; without one it refuses,
// or paints headless for --screenshot. It makes the main window the host's
// main window (ui::SetHostMainWindow), so it owns every module window, and
// opens the first Data View with message 80816 from the operator's "Control"
// block. The session starts clean: the opening's undo step is dropped and the
// scene is not modified. Close destroys the windows without asking and stops
// the modules' services.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/scene/SceneFile.h"
#include "host/ui/WinDefs.h"

class INode;
class EditMainWindow;
class EditViewportWindow;

struct EditOptions {
    std::string scene;         // the scene file; empty: the demo scene
    std::string operatorName;  // the Data Operator whose Data View opens first
    std::string plugins;       // the plug-in folder; empty: the one beside the program
    std::string saveTo;        // where the demo scene is saved; empty: demo.zvs in the working folder
    enum class Backend { Headless, Sdl } backend = Backend::Headless;
    // With the SDL backend: when no display can be opened, fall back to the
    // headless backend instead of refusing (the screenshot of the command).
    bool headlessWithoutDisplay = false;
};

// Exit codes of Open, as the command answers them.
enum EditStatus : int { kEditOpened = 0, kEditFailed = 1, kEditBadArguments = 2 };

class EditSession {
public:
    EditSession();
    ~EditSession();
    EditSession(const EditSession&) = delete;
    EditSession& operator=(const EditSession&) = delete;

    // Opens the session; kEditOpened, or the exit code with the reason in
    // `error` (nothing stays open then).
    int Open(const EditOptions& options, std::string& error);
    // One pass of the host's loop; false once the main window is gone.
    bool Step();
    // Sleeps until there is work: an SDL event (or a posted message, or a
    // user's move or resize due to end), or, while idle tasks wait for
    // their condition, a short while. Headless it only pauses briefly.
    void WaitForWork();
    // The host's loop as the command runs it: Step, then wait for work,
    // until the main window is gone. Answers the passes it made (so an idle
    // editor can be seen to sleep).
    int Run();
    // Closes every window without asking, stops the modules' services and
    // gives the keyboard back to the plain host keyboard. Safe to repeat.
    void Close();

    bool IsOpen() const { return m_open; }
    // True when the SDL backend could not be had and the session runs headless.
    bool FellBackToHeadless() const { return m_fellBack; }
    bool UsesSdl() const { return m_sdl; }
    // What loading the scene file had to say (empty for the demo scene):
    // the parts it lost, which the command prints as it prints them for the
    // other commands (PrintSceneLosses).
    const SceneLoadReport& LoadReport() const { return m_loadReport; }

    // ---- the scene ----
    // The file Save writes: the opened file, or the demo scene's target.
    const std::string& SavePath() const { return m_savePath; }
    // The scene's Data Operators (and Data Tests), in scene order.
    std::vector<INode*> DataOperators() const;
    // What the main window's list holds, in scene order: every operator
    // whose rollouts a loaded module makes (Data Operators and Tests, Data
    // Icons, Cache Selective, Cache Disk, Display Data).
    std::vector<INode*> ListedOperators() const;
    // Opens the Data View of a Data Operator node; false when the node holds none.
    bool OpenDataView(INode* node);
    // The open Data View frame of a node's operator, or null.
    HWND DataViewWindow(INode* node) const;
    // The Data View that opened at start (or was opened last), or null
    // when it is closed.
    HWND CurrentDataView() const;
    INode* CurrentOperator() const;

    // ---- the host's commands (what the keys and menus run) ----
    bool Undo();
    bool Redo();
    // Writes the scene to SavePath; false (with an error box) when it failed,
    // and the scene stays modified. A scene not from SavePath asks Yes/No
    // first where a file is there already: No keeps the file and saves
    // nothing (false).
    bool Save();
    // Save As...: the host's save-file dialog chooses the file, which is
    // then written as Save writes (a file that is there and not the scene's
    // own is replaced only when the person says so; read-only files and
    // broken links are refused with their cause). Saved, the scene is that
    // file's: the title names it and later saves go there without asking.
    // Cancelled, refused or failed, nothing changes but the status line
    // (false).
    bool SaveAs();
    void Delete();
    // Wire Parameters... (Edit menu, Ctrl+W): opens the host's wiring
    // dialog on parameter 2 of block 0 of two sub-operators, the call a Data
    // Operator's own wiring command makes (on parameter 0 of a block that
    // has one or two, as an Icon's or a Switch's): the first two selected in the
    // Data View that has the focus (or had it last, when the main window's
    // menu took it), else the first selected there and the first selected in
    // the Data View that had the focus before, else that one with itself.
    // False, saying why on the status line, when no Data View is open,
    // nothing is selected in the focused one, or a block has no such
    // parameter.
    bool WireParameters();
    // Asks to close the main window, as its close button does (a modified
    // scene asks Yes/No/Cancel first).
    void RequestClose();

    EditMainWindow* MainWindow() const { return m_window.get(); }
    // The viewport window: the scene's picture, selection and creation by mouse.
    EditViewportWindow* ViewportWindow() const { return m_viewport.get(); }

private:
    void EndViewportDrag();
    // The open Data Views, the one that has or last had the focus first.
    std::vector<INode*> DataViewsByFocus() const;
    void NoteDataView(INode* node);
    void NoteActiveDataView();
    // Where a Data View opens beside the main window and the command panel
    // (its top-left corner; each view already open moves it a step).
    RECT DataViewSpot() const;
    // The left edge of the space beside the main window and the command panel.
    LONG BesideLeft() const;
    // The viewport window's first place: below the main window and the
    // panel, clear of the first Data View's title bar.
    void PlaceViewport();
    // Title and Edit menu catch up with the scene and the undo history.
    void Refresh();
    // Shows in the status line the latest warning the host logged without a
    // dialog since the last pass (a refused value says why there).
    void ShowLoggedRefusal();
    // Puts words of the last action on the status line (see m_said).
    void Say(const std::string& text);
    // Gives the line back to the summary once its words no longer tell the
    // last action: the history moved, or the wiring they speak of changed.
    void GiveWayToLaterActions();
    // The "Wiring ..." words for the dialog's two items as they read now;
    // empty when the dialog is gone.
    std::string WiringWords(HWND dialog) const;
    // A wiring dialog that would cover the main window is moved clear of
    // it (below it, else above its status line), once.
    void PlaceWiringDialogs();
    // The host's keys: true when the key was taken.
    bool OnKey(int virtualKey);
    // Writes the scene to `path` as Save and Save As do: asks before
    // replacing a file there that the scene does not hold (`holdsFile`
    // false), shows an error box when the save fails; on success the
    // scene is that file's from then on.
    bool SaveTo(const std::string& path, bool holdsFile);
    // Asks whether the file at path, which the editor did not open, is to be
    // replaced; No is the default answer.
    bool AskToReplace(const std::string& path);

    bool m_open = false;
    bool m_sdl = false;
    bool m_fellBack = false;
    int m_rounds = 0;
    std::string m_savePath;
    std::string m_name;  // the scene's name in the title
    // Whether the scene held is the one in m_savePath: it was opened from
    // that file or saved to it. Until then the title names the scene and
    // where it will be saved, and a save onto a file that is there asks
    // before replacing it.
    bool m_holdsSaveFile = false;
    SceneLoadReport m_loadReport;
    ULONG m_currentHandle = 0;
    // The nodes whose Data Views had the focus, the latest first.
    std::vector<ULONG> m_viewOrder;
    std::unique_ptr<EditMainWindow> m_window;
    std::unique_ptr<EditViewportWindow> m_viewport;
    // The entries the operator list shows, to follow the scene.
    std::vector<std::string> m_entries;
    // The status line's account of the list and of the operator being
    // edited ("5 Data Operators; editing Data Icon 001"), shown again when
    // either changes.
    std::string Summary() const;
    std::string m_summary;
    // The host log's entry count the status line has caught up with.
    unsigned long long m_logSeen = 0;
    // What the status line says of the last action (a refusal or notice
    // the host logged, Undone, Redone, Saved, Wiring ...), and the undo
    // history's move count and the scene's edit count once it was said: the
    // next accepted change (a rename too, which the history does not hold),
    // undo or redo gives the line back to the summary, however long the
    // history.
    std::string m_said;
    unsigned long long m_saidMoves = 0;
    unsigned long long m_saidEdits = 0;
    // The wiring dialog that "Wiring ..." speaks of: the words go with it,
    // and when the items they name read otherwise.
    HWND m_wiringDialog = nullptr;
    ULONG m_wiringNodeA = 0, m_wiringNodeB = 0;
    // The wiring dialogs already placed clear of the status line.
    std::vector<HWND> m_placedWiringDialogs;
};
