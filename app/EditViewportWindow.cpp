// The viewport window of "zavahost edit" (see EditViewportWindow.h).
#include "app/EditViewportWindow.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/StatusLine.h"
#include "host/base/Time.h"
#include "host/object/ClassDesc.h"
#include "host/object/ClassDirectory.h"
#include "host/object/Hold.h"
#include "host/object/SceneEdits.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/CreateMouse.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/Object.h"
#include "host/scene/SceneFile.h"
#include "host/scene/Viewport.h"
#include "host/ui/Backend.h"
#include "host/ui/Gdi.h"
#include "host/ui/Menu.h"
#include "host/ui/Window.h"

namespace {

constexpr char kViewportClassName[] = "ZavaEditViewport";
// Layout cuts this strip off the bottom of the client area, so the picture starts at the client's
// top-left corner and mouse positions are picture pixels without any shift.
constexpr int kStatusHeight = 22;
constexpr int kPickSize = 4;

// A window class name can be registered once per process, so a later viewport window finds the
// class already there and counts that as success.
bool RegisterViewportClass(WNDPROC proc) {
    WNDCLASSEX existing;
    if (GetClassInfoEx(nullptr, kViewportClassName, &existing)) return true;
    WNDCLASSEX wc;
    wc.lpfnWndProc = proc;
    wc.hCursor = LoadCursor(nullptr, IDC_CROSS);
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
    wc.lpszClassName = kViewportClassName;
    return RegisterClassEx(&wc) != 0;
}

// The construction plane of a view: the ground for top and perspective, the
// plane facing the viewer for front and left.
Matrix3 ConstructionPlane(SceneViewKind view) {
    // Each matrix gives the plane's X axis, Y axis, normal and origin. The normal is X cross Y, so
    // the planes stay right-handed: in the front view the plane point (2, 3) is the scene point
    // (2, 0, 3).
    switch (view) {
        case SceneViewKind::Front:
            return Matrix3(Point3(1, 0, 0), Point3(0, 0, 1), Point3(0, -1, 0), Point3(0, 0, 0));
        case SceneViewKind::Left:
            return Matrix3(Point3(0, -1, 0), Point3(0, 0, 1), Point3(-1, 0, 0), Point3(0, 0, 0));
        default:
            return Matrix3();
    }
}

const char* ViewTitle(SceneViewKind view) {
    switch (view) {
        case SceneViewKind::Top:
            return "Top";
        case SceneViewKind::Front:
            return "Front";
        case SceneViewKind::Left:
            return "Left";
        case SceneViewKind::Perspective:
            break;
    }
    return "Perspective";
}

// The classes whose objects can be created with the mouse: scene object
// classes whose fresh object answers a creation callback. The probe is no
// edit of the scene.
std::vector<ClassDesc*> CreatableClasses() {
    // Makes one throwaway object per public class, asks it for its creation callback and deletes
    // it again. Quiet mode, the undo suspension and the modified flag must cover the deletions as
    // well as the creations.
    std::vector<ClassDesc*> found;
    Interface* ip = GetCOREInterface();
    const bool wasModified = ip->IsSceneModified() != FALSE;
    // Quiet while probing: a class that asks the user something on creation
    // (a preset entry opens its chooser) must not ask for a mere probe.
    const BOOL wasQuiet = ip->GetQuietMode();
    ip->SetQuietMode(TRUE);
    HoldSuspendGuard noUndo;
    for (SClass_ID sid : {GEOMOBJECT_CLASS_ID, HELPER_CLASS_ID}) {
        SubClassList* list = GetClassDirectory().GetClassList(sid);
        if (!list) continue;
        // The count includes private entries because i walks the list with both kinds in it;
        // IsPublic drops the private ones inside the loop.
        for (int i = 0; i < list->Count(ACC_PUBLIC | ACC_PRIVATE); ++i) {
            ClassEntry& entry = (*list)[i];
            ClassDesc* cd = entry.CD();
            if (!cd || !entry.IsPublic()) continue;
            auto* probe = dynamic_cast<Object*>(static_cast<Animatable*>(cd->Create(FALSE)));
            // The cast gives null both when the class made nothing and when what it made is no
            // Object; either way the class is not offered.
            if (!probe) continue;
            if (probe->GetCreateMouseCallBack()) found.push_back(cd);
            probe->DeleteMe();
        }
    }
    ip->SetQuietMode(wasQuiet);
    // Only a scene that was clean before the probing is set back to clean; one with unsaved
    // changes keeps its flag.
    if (!wasModified) ip->SetSceneModified(false);
    return found;
}

// Whole frames only: at 160 ticks per frame, ticks 800 and 850 are both frame 5. The lower bound
// of 1 keeps a zero frame length from dividing by zero.
int FrameOf(TimeValue t) { return t / std::max(GetCOREInterface()->GetTicksPerFrame(), 1); }

}  // namespace

EditViewportWindow::EditViewportWindow() = default;

// The window's user data points at this object, so the window has to go before the object does.
EditViewportWindow::~EditViewportWindow() { Destroy(); }

// Builds the menu from the probed classes, then the window, then its contents. When the window
// cannot be made the menus are taken down here; when only the status line or the picture is
// missing, false is returned with the window still standing, and Destroy removes it.
bool EditViewportWindow::Create(const RECT& rect, HWND owner) {
    if (!RegisterViewportClass(Proc)) return false;
    m_classes = ::CreatableClasses();
    m_menuBar = CreateMenu();
    m_createMenu = CreatePopupMenu();
    // A menu id is kCreateFirst plus the index into m_classes: the third class gets kCreateFirst +
    // 2, and WM_COMMAND subtracts it again. The vector must therefore keep its order while the
    // menu lives.
    for (size_t i = 0; i < m_classes.size(); ++i)
        AppendMenu(m_createMenu, MF_STRING, kCreateFirst + UINT(i), m_classes[i]->ClassName());
    if (m_classes.empty()) AppendMenu(m_createMenu, MF_STRING | MF_GRAYED, kCreateFirst, "(nothing to create)");
    AppendMenu(m_menuBar, MF_POPUP, reinterpret_cast<UINT_PTR>(m_createMenu), "&Create");
    m_hwnd = CreateWindowEx(0, kViewportClassName, "Viewport", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, rect.left,
                            rect.top, rect.right - rect.left, rect.bottom - rect.top, owner, m_menuBar, nullptr, this);
    if (!m_hwnd) {
        // Destroying the bar destroys the Create popup attached to it, so m_createMenu needs no
        // call of its own.
        DestroyMenu(m_menuBar);
        m_menuBar = m_createMenu = nullptr;
        return false;
    }
    // Until this line Proc finds no object and passes messages to the default handling. The size
    // message of the window's creation thus never reaches Layout, which is why it is called by
    // hand below.
    SetWindowLongPtr(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // The viewport lives as long as the session: its close box minimises it,
    // and so does nothing (drawn grey) where nothing can iconify a window.
    ui::SetCloseBoxMinimises(m_hwnd, true);
    if (!GetMenu(m_hwnd)) SetMenu(m_hwnd, m_menuBar);
    // The status line has to exist before Layout, which places it and also makes the first
    // picture.
    m_status = CreateStatusLine(m_hwnd, kStatusLine);
    Layout();
    // Shown without being activated, so the window the person was working in keeps the keyboard.
    ShowWindow(m_hwnd, SW_SHOWNOACTIVATE);
    Redraw();
    return m_status != nullptr && m_vpt != nullptr;
}

bool EditViewportWindow::IsAlive() const { return m_hwnd && IsWindow(m_hwnd); }

// The creation is stopped first, while the window can still release the capture. WM_NCDESTROY
// clears the handles too; clearing them here covers a window that had already gone.
void EditViewportWindow::Destroy() {
    StopCreating();
    if (IsAlive()) DestroyWindow(m_hwnd);
    m_hwnd = m_status = nullptr;
    m_menuBar = m_createMenu = nullptr;
}

// Reads the texts back from the menu itself, not from the class names, and answers an empty list
// once the menu is gone.
std::vector<std::string> EditViewportWindow::CreateMenuTexts() const {
    std::vector<std::string> texts;
    for (size_t i = 0; m_createMenu && i < m_classes.size(); ++i) {
        char text[256] = {};
        GetMenuString(m_createMenu, kCreateFirst + UINT(i), text, int(sizeof text), MF_BYCOMMAND);
        texts.push_back(text);
    }
    return texts;
}

// Whatever creation was running ends first, so a false answer leaves the window in plain selection
// mode. ObjectCreation is given a bare pointer to the picture, so it must not outlive m_vpt.
bool EditViewportWindow::StartCreating(ClassDesc* cd) {
    StopCreating();
    if (!m_vpt) return false;
    auto creation = std::make_unique<ObjectCreation>(cd, m_vpt.get());
    if (!creation->Valid()) return false;
    m_creation = std::move(creation);
    m_creating = cd;
    ShowStatus();
    return true;
}

// The drag ends before the capture is let go, so that the capture's loss is
// not taken for an interruption of the drag.
void EditViewportWindow::EndDrag() {
    const bool wasDragging = m_dragging;
    m_dragging = false;
    // The capture is released only if this window holds it, so another window's capture is left
    // alone.
    if (wasDragging && m_hwnd && GetCapture() == m_hwnd) ReleaseCapture();
}

void EditViewportWindow::StopCreating() {
    EndDrag();
    // Read before the reset, since afterwards nothing tells whether the picture shows a half-made
    // object that must be wiped from it.
    const bool hadNode = m_creation && m_creation->GetNode();
    m_creation.reset();  // an unfinished creation is aborted
    m_creating = nullptr;
    if (hadNode) Redraw();
    ShowStatus();
}

// True only once the press has produced a node; a held button alone is not enough.
bool EditViewportWindow::IsDragging() const { return m_dragging && m_creation && m_creation->GetNode(); }

void EditViewportWindow::SetView(SceneViewKind view) {
    m_view = view;
    // Dropping the framing makes Redraw frame the scene afresh for the new view instead of keeping
    // the old one.
    m_framed = false;
    Redraw();
}

void EditViewportWindow::Refresh() {
    if (IsAlive() && Stamp() != m_stamp) Redraw();
}

// Joins into one string what the picture depends on, so that Refresh can find a change by plain
// comparison. For example "12/800/0/3/0/7/41/p800" means 12 edits, tick 800, view 0, 3 undo and 0
// redo steps, 7 nodes, the node with handle 41 selected, and one particle system at tick 800.
std::string EditViewportWindow::Stamp() const {
    Interface* ip = GetCOREInterface();
    std::string stamp = std::to_string(SceneEditCount()) + "/" + std::to_string(ip->GetTime()) + "/" +
                        std::to_string(int(m_view)) + "/" + std::to_string(theHold.NumUndoSteps()) + "/" +
                        std::to_string(theHold.NumRedoSteps()) + "/" + std::to_string(ip->AllNodes().size());
    for (int i = 0; i < ip->GetSelNodeCount(); ++i) {
        stamp += '/';
        stamp += std::to_string(ip->GetSelNode(i)->GetHandle());
    }
    // Where each particle system stands: drawn, every system is at the
    // picture's time; one sent back to its start by a change of its graph
    // (or moved by a cache's Update) must be drawn again.
    for (INode* node : ip->AllNodes())
        if (auto* system = dynamic_cast<PFSystemObject*>(node->GetObjectRef()))
            stamp += "/p" + std::to_string(system->Engine().GetCurrentTime().Tick());
    return stamp;
}

std::string EditViewportWindow::Status() const { return m_status ? GetWindowTextString(m_status) : std::string(); }

void EditViewportWindow::ShowStatus() {
    if (!m_status) return;
    char text[160];
    const int frame = FrameOf(GetCOREInterface()->GetTime());
    if (m_creation && m_dragging)
        std::snprintf(text, sizeof text, "%s  frame %d  drag length %.2f", ViewTitle(m_view), frame, m_dragLength);
    else if (m_creation)
        std::snprintf(text, sizeof text, "%s  frame %d  creating %s: press and drag", ViewTitle(m_view), frame,
                      m_creating ? m_creating->ClassName() : "");
    else
        std::snprintf(text, sizeof text, "%s  frame %d", ViewTitle(m_view), frame);
    // Set only when the words differ, because this runs on each mouse move of a creation and would
    // otherwise repaint the line for nothing.
    if (GetWindowTextString(m_status) != text) SetWindowText(m_status, text);
}

void EditViewportWindow::Layout() {
    if (!m_hwnd) return;
    RECT client;
    GetClientRect(m_hwnd, &client);
    // The floor of 16 keeps the picture's size positive when the client area shrinks to nothing. A
    // client of 640 by 502 gives a picture of 640 by 480 with the status line at y 480.
    const int width = std::max(int(client.right - client.left), 16);
    const int height = std::max(int(client.bottom - client.top) - kStatusHeight, 16);
    if (m_status) MoveWindow(m_status, 0, height, width, kStatusHeight, TRUE);
    // The picture is made anew only when its size changes; a size message that leaves it equal
    // keeps the framing and a running creation.
    if (!m_vpt || m_vpt->getGW()->getWinSizeX() != width || m_vpt->getGW()->getWinSizeY() != height) {
        if (m_creation) StopCreating();  // a drag cannot outlive its picture
        m_vpt = std::make_unique<ViewExp>(width, height);
        m_vpt->SetSnapThroughView(true);
        m_vpt->getGW()->SetRecording(false);
        m_framed = false;
        m_stamp.clear();
        Redraw();
    }
}

// Draws into the off-screen picture at once; the window itself shows it when the next WM_PAINT
// copies it over.
void EditViewportWindow::Redraw() {
    if (!m_vpt) return;
    Interface* ip = GetCOREInterface();
    const TimeValue t = ip->GetTime();
    m_vpt->SetConstructionTM(ConstructionPlane(m_view));
    if (!m_framed) {
        DrawSceneView(m_vpt.get(), m_view, t);
        m_framed = true;
    } else {
        // The framing stays, as a viewport's does, while objects are made,
        // moved or selected and frames are stepped.
        char label[64];
        std::snprintf(label, sizeof label, "frame %d  %s", FrameOf(t), SceneViewName(m_view));
        DrawSceneContents(m_vpt.get(), t, label);
    }
    // Taken after drawing, because drawing brings the particle systems to the picture's time. A
    // stamp taken earlier would differ at the next Refresh and cause a second drawing.
    m_stamp = Stamp();
    if (m_hwnd) {
        SetWindowText(m_hwnd, (std::string("Viewport - ") + ViewTitle(m_view)).c_str());
        // No erasing is asked for, since Paint covers the whole picture area.
        InvalidateRect(m_hwnd, nullptr, FALSE);
    }
    ShowStatus();
}

void EditViewportWindow::Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hwnd, &ps);
    if (dc && m_vpt) {
        GraphicsWindow* gw = m_vpt->getGW();
        const int width = gw->getWinSizeX(), height = gw->getWinSizeY();
        HBITMAP picture = CreateCompatibleBitmap(dc, width, height);
        if (picture) {
            // The picture's rows are 32-bit pixels, top row first.
            std::vector<uint32_t> rows(size_t(width) * height);
            const unsigned char* pixels = gw->Pixels();
            // Copied row by row because the graphics window's rows are Stride bytes apart, while
            // SetDIBits expects them packed at width times 4 bytes.
            for (int y = 0; y < height; ++y)
                std::memcpy(&rows[size_t(y) * width], pixels + size_t(y) * gw->Stride(), size_t(width) * 4);
            BITMAPINFO info{};
            info.bmiHeader.biWidth = width;
            // A negative height marks the rows as running from the top down; a positive one would
            // turn the picture upside down.
            info.bmiHeader.biHeight = -height;
            info.bmiHeader.biBitCount = 32;
            SetDIBits(dc, picture, 0, UINT(height), rows.data(), &info, DIB_RGB_COLORS);
            HDC memory = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(memory, picture);
            BitBlt(dc, 0, 0, width, height, memory, 0, 0, SRCCOPY);
            // A bitmap cannot be deleted while a device context holds it, so the old one is put
            // back first.
            SelectObject(memory, old);
            DeleteDC(memory);
            DeleteObject(picture);
        }
    }
    // Runs even when nothing was drawn: without it the window would stay invalid and WM_PAINT
    // would keep coming.
    EndPaint(m_hwnd, &ps);
}

// The first node hit in AllNodes order wins, whatever its distance from the viewer. A click that
// hits nothing clears the selection.
void EditViewportWindow::SelectAt(int x, int y) {
    Interface* ip = GetCOREInterface();
    IPoint2 p(x, y);
    const TimeValue t = ip->GetTime();
    const DWORD hide = ip->GetHideByCategoryFlags();
    for (INode* node : ip->AllNodes()) {
        if (node == ip->GetRootNode() || !node->GetObjectRef() || node->IsHidden(hide)) continue;
        if (node->GetObjectRef()->HitTest(t, node, POINT_RGN, TRUE, 0, &p, m_vpt.get())) {
            ip->SelectNode(node);
            Redraw();
            return;
        }
    }
    ip->ClearSelection();
    Redraw();
}

// Without a running creation a left press selects; with one, the events go to its callback through
// Feed, whose answer decides whether the creation goes on. The right button leaves creation
// altogether.
void EditViewportWindow::OnMouse(UINT message, int x, int y, WPARAM keys) {
    if (!m_vpt) return;
    const IPoint2 at(x, y);
    const int flags = int(keys);
    if (message == WM_RBUTTONDOWN) {
        if (m_creation) StopCreating();
        return;
    }
    if (!m_creation) {
        if (message == WM_LBUTTONDOWN) {
            SetFocus(m_hwnd);
            SelectAt(x, y);
        }
        return;
    }
    int answer = CREATE_CONTINUE;
    switch (message) {
        case WM_MOUSEMOVE: {
            const int msg = m_creation->GetNode() ? MOUSE_MOVE : MOUSE_FREEMOVE;
            answer = m_creation->Feed(CreationMouseEvent{msg, at, flags});
            if (m_dragging) {
                Point3 from, to;
                // The length is measured on the construction plane, in scene units: from (0, 0, 0)
                // to (3, 4, 0) reads 5.00. If either point does not map to the plane, the last
                // length stays.
                if (m_vpt->MapScreenToPlane(m_press, from) && m_vpt->MapScreenToPlane(at, to))
                    m_dragLength = Length(to - from);
            }
            break;
        }
        case WM_LBUTTONDOWN:
            SetFocus(m_hwnd);
            // With the capture held, moves and the release arrive here even when the pointer has
            // left the window.
            SetCapture(m_hwnd);
            m_dragging = true;
            m_press = at;
            m_dragLength = 0.0f;
            answer = m_creation->Feed(CreationMouseEvent{MOUSE_POINT, at, flags});
            break;
        case WM_LBUTTONUP:
            // A release whose press did not start a drag here is not a point of the creation, so
            // the callback never sees it.
            if (!m_dragging) return;
            EndDrag();
            // Press and release are both fed as MOUSE_POINT, so one press-drag-release gives the
            // callback two points.
            answer = m_creation->Feed(CreationMouseEvent{MOUSE_POINT, at, flags});
            break;
        default:
            return;
    }
    if (answer != CREATE_CONTINUE) {
        // Finished or refused: the next creation of the class starts when
        // the callback asks so.
        const bool again = m_creation->Callback() && m_creation->Callback()->StartNewCreation();
        // Kept in a local because m_creating is cleared before the restart. The callback was asked
        // about a new creation above, while the old creation still existed.
        ClassDesc* cd = m_creating;
        EndDrag();
        m_creation.reset();
        m_creating = nullptr;
        if (again) StartCreating(cd);
    }
    // Moves redraw the scene only while an object is being made; free moves before the press just
    // update the status line.
    if (m_creation && m_creation->GetNode())
        Redraw();
    else if (answer != CREATE_CONTINUE)
        Redraw();
    ShowStatus();
}

bool EditViewportWindow::OnKey(int virtualKey) {
    Interface* ip = GetCOREInterface();
    switch (virtualKey) {
        case '1':
        case '2':
        case '3':
        case '4': {
            const SceneViewKind views[4] = {SceneViewKind::Top, SceneViewKind::Front, SceneViewKind::Left,
                                            SceneViewKind::Perspective};
            // The key counts as taken but the view stays, since a new view would change the
            // construction plane under the drag.
            if (m_creation && m_creation->GetNode()) return true;  // not in the middle of a drag
            SetView(views[virtualKey - '1']);
            return true;
        }
        case VK_LEFT:
        case VK_RIGHT: {
            // The picture catches up at the session's next step (Refresh),
            // so that keys arriving together bring the particle systems to
            // the last of their frames once.
            // The keys stop at the range's ends. A scene opened past an end
            // (earlier builds' keys had none) steps back towards the range
            // and no farther out.
            const Interval ends = SceneKeyTimes(ip->GetAnimRange());
            // The wider type keeps now plus one frame from overflowing TimeValue near its limits.
            const long long now = ip->GetTime(), tpf = ip->GetTicksPerFrame();
            long long next = now;
            // With the range ending at 16000 and 160 ticks per frame, a step right from 15900
            // stops at 16000. From 17000 the right key does nothing, and the left key goes to
            // 16840.
            if (virtualKey == VK_RIGHT && now < ends.End()) next = std::min<long long>(now + tpf, ends.End());
            if (virtualKey == VK_LEFT && now > ends.Start()) next = std::max<long long>(now - tpf, ends.Start());
            ip->SetTime(static_cast<TimeValue>(next));
            return true;
        }
        case VK_ESCAPE:
            // Escape is taken even when no creation runs, so it never reaches the default
            // handling.
            if (m_creation) StopCreating();
            return true;
        default:
            return false;
    }
}

LRESULT EditViewportWindow::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<EditViewportWindow*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (!self || self->m_hwnd != hwnd) return DefWindowProc(hwnd, message, wParam, lParam);
    return self->Handle(message, wParam, lParam);
}

LRESULT EditViewportWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SIZE:
            Layout();
            return 0;
        case WM_PAINT:
            Paint();
            return 0;
        case WM_ERASEBKGND:
            // Claims the background as erased, which avoids a flash before Paint copies the
            // picture.
            return 1;
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
            OnMouse(message, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), wParam);
            return 0;
        case WM_CAPTURECHANGED:
            // lParam names the window that gains the capture. Another window taking it in mid-drag
            // means the release may never arrive here, so the creation is aborted.
            if (m_dragging && HWND(lParam) != m_hwnd) StopCreating();
            return 0;
        case WM_KEYDOWN:
            if (OnKey(int(wParam))) return 0;
            break;
        case WM_COMMAND: {
            const UINT id = LOWORD(wParam);
            // The range check also turns away the grey placeholder entry: with no classes the
            // range is empty.
            if (id >= kCreateFirst && id < kCreateFirst + m_classes.size()) StartCreating(m_classes[id - kCreateFirst]);
            return 0;
        }
        case WM_CLOSE:
            // The viewport closes with the session: a request to close it
            // (from a window manager) minimises it, as the minimise box does.
            SendMessage(m_hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
            return 0;
        case WM_NCDESTROY: {
            // The members are cleared before the default handling runs, so the handle is kept in a
            // local for that last call. This path also aborts an unfinished creation when the
            // window is destroyed from elsewhere, for instance with its owner.
            HWND hwnd = m_hwnd;
            m_creation.reset();
            m_hwnd = m_status = nullptr;
            m_menuBar = m_createMenu = nullptr;
            return DefWindowProc(hwnd, message, wParam, lParam);
        }
        default:
            break;
    }
    return DefWindowProc(m_hwnd, message, wParam, lParam);
}
