// The viewport window of "zavahost edit": the scene as the viewport drawing
// shows it (DrawSceneView at the current frame, in the top, front, left or
// perspective view), where a person selects nodes and creates objects with
// the mouse.
//
// Keys: 1 to 4 choose the view (top, front, left, perspective); Left and
// Right step one frame; Escape aborts a creation. Whatever moves the current
// time (opening a scene, these keys, a cache operator) or changes a particle
// system's graph (an edit, its undo), the picture is drawn again at the next
// Refresh through the scene-view drawing, which first brings every particle
// system to the current time: the particles, Display Data texts and icons
// shown are the current frame's, as "zavahost render" draws them. Keys that
// arrive together bring the systems to the last frame once. A left click
// selects the first node whose hit test answers at the pointer (or nothing). The
// "Create" menu lists the classes whose objects answer a creation callback
// (Data Icon and Test Icon); after a choice the mouse creates one through the
// host's creation driver: the press places it, the drag sizes it, the
// release finishes it; Escape or a right click aborts. A finished creation
// starts the next of the same class when its callback asks so. The status
// line shows the view and frame, and while dragging the drag's length on the
// construction plane.
//
// A view is framed on the visible scene when it is chosen (pressing its key
// again frames it anew) and when the window changes size; otherwise the
// framing stays, so that the points of a drag are measured in one view and
// a new object does not move the picture.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/math/Math.h"
#include "host/scene/SceneView.h"
#include "host/ui/WinDefs.h"

class ClassDesc;
class INode;
class ObjectCreation;
class ViewExp;

class EditViewportWindow {
public:
    enum : UINT { kCreateFirst = 3000 };
    enum : int { kStatusLine = 3901 };

    EditViewportWindow();
    ~EditViewportWindow();
    EditViewportWindow(const EditViewportWindow&) = delete;
    EditViewportWindow& operator=(const EditViewportWindow&) = delete;

    // Makes the window, shown, at a rectangle of the screen, owned by `owner`;
    // false when it could not be made.
    bool Create(const RECT& rect, HWND owner);
    HWND hwnd() const { return m_hwnd; }
    HWND StatusLine() const { return m_status; }
    bool IsAlive() const;
    void Destroy();

    // The classes of the Create menu, in menu order, and their entries' texts.
    const std::vector<ClassDesc*>& CreatableClasses() const { return m_classes; }
    std::vector<std::string> CreateMenuTexts() const;
    // Starts creating objects of the class (what the menu entry does);
    // false when the class cannot be created by mouse.
    bool StartCreating(ClassDesc* cd);
    // Aborts a running creation and leaves the creation mode.
    void StopCreating();
    bool IsCreating() const { return m_creation != nullptr; }
    // A creation has its first point and the button is held.
    bool IsDragging() const;

    SceneViewKind View() const { return m_view; }
    void SetView(SceneViewKind view);
    // The viewport of the picture (its view is the one last drawn).
    ViewExp* Viewport() const { return m_vpt.get(); }
    // Draws the picture again when the scene, the frame, the selection, the
    // undo history or where a particle system stands changed since it was
    // last drawn.
    void Refresh();
    std::string Status() const;

private:
    static LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void Layout();
    void Paint();
    void Redraw();
    void OnMouse(UINT message, int x, int y, WPARAM keys);
    bool OnKey(int virtualKey);
    void SelectAt(int x, int y);
    void EndDrag();
    void ShowStatus();
    // What the picture depends on, to tell when it must be drawn again.
    std::string Stamp() const;

    HWND m_hwnd = nullptr, m_status = nullptr;
    HMENU m_menuBar = nullptr, m_createMenu = nullptr;
    std::vector<ClassDesc*> m_classes;
    std::unique_ptr<ViewExp> m_vpt;
    SceneViewKind m_view = SceneViewKind::Top;
    std::unique_ptr<ObjectCreation> m_creation;
    ClassDesc* m_creating = nullptr;
    bool m_dragging = false;
    bool m_framed = false;  // the view is framed; drawings keep it
    IPoint2 m_press;
    float m_dragLength = 0.0f;
    std::string m_stamp;
};
