// The command panel: where the host shows the rollouts of the object being
// edited. A top-level tool window "Command Panel", owned by the host main
// window, holding one rollup window (a scroll bar and the wheel scroll
// rollouts taller than the panel) and, when asked for, a list of the scene's
// action nodes above it. While it is open, maps made for the command panel
// (CreateCPParamMap2) become rollouts of its rollup.
//
// Which object is edited belongs to the host, not to the panel's window:
// EditObject ends the previous object's editing (EndEditParams with the next
// object) before the new one begins (BeginEditParams with the previous one).
// Closing the panel, deleting the edited node and replacing the scene end
// the editing first, so no rollout outlives its object. The core interface
// owns one panel and forwards its calls here.
#pragma once

#include <string>
#include <vector>

#include "host/ui/WinDefs.h"

class INode;
class Interface;
class IRollupWindow;
class Animatable;

// One call for tests and tools: edits node's object in the command panel of
// the core interface (opened when closed), paints it and writes the panel
// window (frame included) to a PNG. The editing stays open; false when the
// node has no object or the file could not be written.
bool WriteCommandPanelPng(INode* node, const std::string& path);

class CommandPanel {
public:
    // Child control ids.
    enum : int { kNodeListId = 1401, kRollupId = 1402, kEmptyNoticeId = 1403 };
    static constexpr const char* kTitle = "Command Panel";

    explicit CommandPanel(Interface* ip);
    ~CommandPanel();
    CommandPanel(const CommandPanel&) = delete;
    CommandPanel& operator=(const CommandPanel&) = delete;

    // Shows the panel (made when closed) with or without the node list; at
    // the given screen point as its top left corner, else where it stood
    // when it was last closed, else at the right edge of the monitor, and
    // always wholly on the monitor. Answers the window, or null when it
    // could not be made.
    HWND Open(bool withNodeList, const POINT* where = nullptr);
    // Ends the editing and destroys the window.
    void Close();
    bool IsOpen() const;
    HWND GetHWnd() const { return m_hwnd; }
    HWND RollupHWnd() const;
    IRollupWindow* Rollup() const;
    HWND NodeListHWnd() const;
    // Makes the panel tall enough that the rollup shows all its rollouts
    // without scrolling, whatever the monitor (a picture of the panel holds
    // its whole content). Nothing while the panel is closed.
    void FitToContent();
    // A child window of the panel's (a program's status line) laid out along
    // its bottom, `height` pixels tall, the rollouts above it; null or 0
    // gives the whole height back to the rollouts.
    void SetFooter(HWND footer, int height);

    // Ends the editing of the current object and begins node's (null: ends
    // only). Opens the panel (without list) when it is closed.
    void EditObject(INode* node);
    INode* EditedNode() const { return m_node; }
    // Ends the editing when node or one of its ancestors is being deleted.
    void NodeDeleting(INode* node);

    // The rollup emptied and built again around a change that alters which
    // rollouts an object shows or their templates (undo records call these
    // before and after the change, and the other way round on undo).
    // ClearRollup ends the editing of the shown object but remembers its
    // node; RefreshRollup begins the remembered node's editing again, or,
    // when nothing was cleared, ends and begins the shown object's editing,
    // so that its rollouts are made anew. Both do nothing while the panel is
    // closed or nothing is edited; any other choice of object forgets the
    // remembered node.
    void ClearRollup();
    void RefreshRollup();
    INode* ClearedNode() const { return m_cleared; }
    // Forgets the edited object without calling it (the host is ending).
    void Abandon();
    // Forgets where the window last stood: it opens at the monitor's right
    // edge again (a new scene, a new layout).
    void ForgetPlace();

    // The scene's nodes whose object is a particle action, depth first.
    static std::vector<INode*> ActionNodes(Interface* ip);
    // The texts that name action nodes in a list: "NAME (CLASS)", and where
    // two would read the same, with the event that holds each ("... in Event
    // 02", "... in no event"), and where that still does not tell them apart,
    // their place among those that read the same ("... #2").
    static std::vector<std::string> EntryTexts(const std::vector<INode*>& nodes);
    // One node's "NAME (CLASS)".
    static std::string EntryText(INode* node);
    // What the panel says where the rollouts would be when the edited object
    // shows none, or "" while it shows some or nothing is edited.
    std::string EmptyNotice() const;
    // Lists the action nodes again (panels with a list), and widens the
    // window where an entry would be cut at the list's edge (entries told
    // apart only by their end, " in Event 1 #2", must be read whole); it
    // stays on its monitor, its right edge kept where that fits.
    void RefreshNodeList();

private:
    static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
    void Layout();
    // Widens the window so that the list shows its widest entry whole.
    void FitListWidth();
    void EndEditing(Animatable* next);
    void WindowGone();
    // Shows the notice of an object without rollouts, or hides it.
    void UpdateEmptyNotice();

    Interface* m_ip;
    HWND m_hwnd = nullptr;
    HWND m_list = nullptr;
    HWND m_rollup = nullptr;
    HWND m_empty = nullptr;  // the notice over an empty rollup
    HWND m_footer = nullptr;
    int m_footerHeight = 0;
    bool m_withList = false;
    // Where the window stood when it last closed: it opens there again.
    bool m_hasLastPlace = false;
    RECT m_lastPlace{};
    INode* m_node = nullptr;
    Animatable* m_object = nullptr;
    INode* m_cleared = nullptr;  // edited until ClearRollup, shown again by RefreshRollup
    bool m_changing = false;
    std::vector<INode*> m_listed;
};
