// Test support of the editing sessions (see EditTestSupport.h).
#include "tests/integration/edit/EditTestSupport.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "host/object/Hold.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/Object.h"
#include "host/ui/CommonControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/DragDrop.h"
#include "host/ui/Menu.h"
#include "host/ui/Window.h"
#include "tests/support/TestFolder.h"

namespace edit_test {

namespace {

// Menu texts without the mnemonic marks and the shortcut after a tab.
std::string SupportPlainText(const std::string& text) {
    std::string plain;
    // Without a tab find returns npos and substr keeps the whole text. "&Undo Move\tCtrl+Z"
    // becomes "Undo Move".
    for (char c : text.substr(0, text.find('\t')))
        if (c != '&') plain += c;
    return plain;
}

// Walks the menu one path entry per level: {"Group", "Group"} enters the submenu "Group" and
// yields the id of its item "Group". The first matching text at a level decides, with no return to
// a later item of the same text. 0 means no command: an empty path, no match or a greyed item.
UINT SupportCommandByPath(const std::vector<ui::MenuItemDescription>& items, const std::vector<std::string>& path,
                   size_t depth = 0) {
    if (depth >= path.size()) return 0;
    for (const ui::MenuItemDescription& item : items) {
        if (item.separator || SupportPlainText(item.text) != path[depth]) continue;
        if (depth + 1 == path.size()) return item.grayed ? 0 : item.id;
        return SupportCommandByPath(item.submenu, path, depth + 1);
    }
    return 0;
}

BOOL SupportCollectChild(HWND child, LPARAM list) {
    // The LPARAM carries the address of the caller's vector, which stays valid because
    // EnumChildWindows returns after the last callback. Returning TRUE keeps the enumeration
    // going.
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
    return TRUE;
}

// The box layout of the graph window: a socket row above the body and one
// below it, each 7 pixels; the body 25 pixels.
constexpr int kSupportSocketRow = 7, kSupportBody = 25;
// The cursor the graph window shows over a socket's marker, where a wire
// can start or end (a cursor resource of the module).
constexpr int kSocketCursor = 1608;

}  // namespace

std::vector<HWND> DescendantWindows(HWND parent) {
    std::vector<HWND> children;
    EnumChildWindows(parent, SupportCollectChild, reinterpret_cast<LPARAM>(&children));
    return children;
}

std::string WindowClassName(HWND window) {
    char name[64] = {};
    GetClassName(window, name, int(sizeof name));
    return name;
}

// Finds the n-th socket marker, counted from 0 and from left to right, by moving the mouse over
// the area and watching the cursor. On failure *screen is left untouched.
bool FindSocketMarker(HWND graph, ICVNDataOperator* op, ReferenceTarget* target, bool output, int n, POINT away,
                      POINT* screen) {
    IPDViewItem* item = ItemOf(target);
    if (!item || !op || !graph) return false;
    int x = 0, y = 0;
    item->GetLocation(x, y);
    // Box locations are in graph coordinates; subtracting the scroll offset gives the client
    // coordinates that ClientToScreen expects.
    const POINT scroll{op->GetPDViewScrollX(), op->GetPDViewScrollY()};
    // The markers lie beyond the socket rows: below the box for the output,
    // above it for the inputs.
    const int top = output ? y + kSupportSocketRow + kSupportBody : y - 3 * kSupportSocketRow;
    // For a box at y = 100 the output rows run from 132 up to but not including 153, the input
    // rows from 79 up to 107, both before scrolling.
    const int bottom = output ? y + 4 * kSupportSocketRow + kSupportBody : y + kSupportSocketRow;
    int found = 0;
    bool inside = false;
    // Columns are probed pixel by pixel, with 4 pixels to spare on either side, and rows in steps
    // of 2. A column ends at its first hit, so hit is then the topmost probed point on the marker.
    for (int px = x - 4; px < x + item->GetWidth() + 4; ++px) {
        bool over = false;
        POINT hit{};
        for (int py = top; py < bottom && !over; py += 2) {
            hit = POINT{px - scroll.x, py - scroll.y};
            ClientToScreen(graph, &hit);
            ui::MouseEvent(WM_MOUSEMOVE, hit);
            over = ui::CursorId(ui::CurrentCursor()) == kSocketCursor;
            // Hovering changes what is shown: leave before the next point.
            ui::MouseEvent(WM_MOUSEMOVE, away);
        }
        // The count goes up just at a marker's left edge. For n = 1 the first edge compares 0 with
        // 1 and goes on, the second compares 1 with 1 and is taken.
        if (over && !inside && found++ == n) {
            // A little into the marker.
            *screen = POINT{hit.x + 2, hit.y + 1};
            return true;
        }
        // Remembering the last column makes a marker several pixels wide count once; two markers
        // are told apart by a column without the socket cursor between them.
        inside = over;
    }
    return false;
}

const std::string& PluginFolder() {
    static const std::string folder = (std::filesystem::path(ZAVA_BUILD_DIR) / "plugins").string();
    return folder;
}

std::string BuildPath(const std::string& name) { return (TestFolder::Process() / name).string(); }

// The folder a test suite saves its sessions in: one per suite, so that
// suites run at once (ctest runs each as a process of its own) never write,
// remove or load each other's file. A session forked off a test finds the
// same suite and so the same folder.
std::filesystem::path SessionFolder() {
    // Outside a running test there is no test info, hence the fallback folder name.
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::path folder =
        TestFolder::Process() / "edit-sessions" / (test ? test->test_suite_name() : "outside-tests");
    std::filesystem::create_directories(folder);
    return folder;
}

EditOptions DemoOptions() {
    EditOptions options;
    options.plugins = PluginFolder();
    // The name is fixed, so repeated calls within a suite give the same path; the save test relies
    // on this to remove, check and load the file the session writes.
    options.saveTo = (SessionFolder() / "edit-session-demo.zvs").string();
    options.backend = EditOptions::Backend::Headless;
    return options;
}

// The one set of answers and records shared by the tests and the responders installed in SetUp. A
// test sets its answer before the input that opens the menu or dialog.
Responses& Responded() {
    static Responses responses;
    return responses;
}

std::vector<std::string> ListEntries(HWND list) {
    std::vector<std::string> entries;
    // A failed count is LB_ERR, which is negative, so the loop is skipped and the list comes back
    // empty.
    const int count = int(SendMessage(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[256] = {};
        SendMessage(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
        entries.push_back(text);
    }
    return entries;
}

ICVNDataOperator* DataOperatorOf(INode* node) {
    Object* object = node ? node->GetObjectRef() : nullptr;
    return object ? static_cast<ICVNDataOperator*>(object->GetInterface(CVNDATAOPERATOR_INTERFACE)) : nullptr;
}

IPDViewItem* ItemOf(ReferenceTarget* target) {
    return target ? static_cast<IPDViewItem*>(target->GetInterface(PDVIEWITEM_INTERFACE)) : nullptr;
}

// With duplicate names the first in the operator's order wins; a null operator or an unknown name
// gives null.
ReferenceTarget* SubOperatorNamed(ICVNDataOperator* op, const std::string& name) {
    for (int i = 0; op && i < op->NumSubOperators(); ++i)
        if (IPDViewItem* item = ItemOf(op->GetSubOperator(i)); item && name == item->GetName().data())
            return op->GetSubOperator(i);
    return nullptr;
}

std::vector<std::string> SubOperatorNames(ICVNDataOperator* op) {
    std::vector<std::string> names;
    // Sub-operators without the item interface are skipped, so a position in the result need not
    // be a sub-operator index.
    for (int i = 0; op && i < op->NumSubOperators(); ++i)
        if (IPDViewItem* item = ItemOf(op->GetSubOperator(i))) names.push_back(item->GetName().data());
    return names;
}

void EditSessionTest::SetUp() {
    ui::ResetForTests();
    theHold.Reset();
    Responded() = Responses();
    // The responders capture nothing and read Responded() when called, so answers set after SetUp
    // still take effect.
    ui::SetMessageBoxResponder([](const ui::MessageBoxRequest& request) {
        Responded().boxes.push_back(request);
        return Responded().boxAnswer;
    });
    ui::SetMenuResponder([](const ui::PopupMenuRequest& request) {
        Responded().menus.push_back(request);
        const UINT command = SupportCommandByPath(request.items, Responded().menuPath);
        // A path serves one menu. The next menu finds it empty and gets 0 unless the test sets a
        // new one.
        Responded().menuPath.clear();
        return command;
    });
    ui::SetDialogResponder([](const ui::DialogRequest& request) {
        Responded().dialogs.push_back(request);
        for (HWND child : DescendantWindows(request.dialog))
            if (SupportPlainText(GetWindowTextString(child)) == Responded().dialogChoice)
                SendMessage(child, BM_CLICK, 0, 0);
        // OK follows the click on the choice, so the choice is in place when the dialog is
        // confirmed. It is sent even if no child matched, and unlike menuPath the choice stays set
        // for later dialogs.
        SendMessage(request.dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
}

void EditSessionTest::TearDown() {
    // The session closes first, while its scene and the window layer are still there. A test may
    // have closed it already, as the save test does.
    session.Close();
    theHold.Reset();
    GetCOREInterface()->ResetScene();
    ui::ResetForTests();
}

void EditSessionTest::Open(const EditOptions& options) {
    std::string error;
    // A failed ASSERT leaves just this function, so the steps are skipped but the calling test
    // runs on unless it checks for itself.
    ASSERT_EQ(session.Open(options, error), kEditOpened) << error;
    Steps();
}

void EditSessionTest::Steps(int count) {
    for (int i = 0; i < count; ++i) session.Step();
}

INode* EditSessionTest::NodeNamed(const std::string& name) {
    for (INode* node : session.DataOperators())
        if (name == node->GetName()) return node;
    return nullptr;
}

ICVNDataOperator* EditSessionTest::Current() { return DataOperatorOf(session.CurrentOperator()); }

// Looked up anew on each call, because closing and reopening the view replaces its windows. Null
// while no view is open.
HWND EditSessionTest::Graph() {
    HWND frame = session.CurrentDataView();
    if (!frame) return nullptr;
    for (HWND child : DescendantWindows(frame))
        if (GetWindowTextString(child) == "DataMap") return child;
    return nullptr;
}

POINT EditSessionTest::ToScreen(POINT client) {
    POINT p = client;
    ClientToScreen(Graph(), &p);
    return p;
}

POINT EditSessionTest::BoxCentre(ReferenceTarget* target) {
    IPDViewItem* item = ItemOf(target);
    ICVNDataOperator* op = Current();
    if (!item || !op) return POINT{-1, -1};
    int x = 0, y = 0;
    item->GetLocation(x, y);
    // A box at (190, 20), 100 wide and unscrolled, gives (240, 39): half the width across, then 7
    // for the socket row and 12 for half the body.
    const POINT client{x + item->GetWidth() / 2 - op->GetPDViewScrollX(),
                       y + kSupportSocketRow + kSupportBody / 2 - op->GetPDViewScrollY()};
    return ToScreen(client);
}

// Returns client coordinates, unlike BoxCentre, so callers pass the result through ToScreen. With
// the leftmost box at x = 20 and the lowest at y = 100, unscrolled, it is (350, 199).
POINT EditSessionTest::FreeSpace() {
    ICVNDataOperator* op = Current();
    int lowest = 0, left = 0;
    for (int i = 0; op && i < op->NumSubOperators(); ++i) {
        int x = 0, y = 0;
        ItemOf(op->GetSubOperator(i))->GetLocation(x, y);
        // The first box seeds the minimum; starting from 0 alone would ignore boxes that all lie
        // further right.
        if (i == 0 || x < left) left = x;
        if (y > lowest) lowest = y;
    }
    return POINT{left + 330 - (op ? op->GetPDViewScrollX() : 0),
                 lowest + 2 * kSupportSocketRow + kSupportBody + 60 - (op ? op->GetPDViewScrollY() : 0)};
}

bool EditSessionTest::FindSocket(ReferenceTarget* target, bool output, int n, POINT* screen) {
    // The free space serves as the resting point between probes, where no box is hovered.
    return FindSocketMarker(Graph(), Current(), target, output, n, ToScreen(FreeSpace()), screen);
}

HWND EditSessionTest::Depot() {
    HWND frame = session.CurrentDataView();
    if (!frame) return nullptr;
    for (HWND child : DescendantWindows(frame)) {
        char name[64] = {};
        GetClassName(child, name, int(sizeof name));
        if (std::string(name) == WC_LISTVIEW && IsWindowVisible(child)) return child;
    }
    return nullptr;
}

bool EditSessionTest::DragDepotEntry(const std::string& className, POINT screen) {
    HWND depot = Depot();
    ICVNDataOperator* op = Current();
    if (!depot || !op) return false;
    // The class index doubles as the row in the depot list, so this depends on the list showing
    // the classes in the operator's order.
    int entry = -1;
    for (int i = 0; i < op->NumSubOperatorClasses() && entry < 0; ++i)
        if (const char* name = op->SubOperatorName(i); name && className == name) entry = i;
    RECT r{};
    if (entry < 0 || !ListView_GetItemRect(depot, entry, &r, LVIR_BOUNDS)) return false;
    POINT start{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(depot, &start);
    // The drag runs its own loop once the pointer leaves the entry with the
    // button held; the responder is the person moving on and letting go.
    bool dropped = false;
    // The responder refers to locals of this function, so it is removed again before returning.
    ui::SetDragResponder([&](ui::DragSession& drag) {
        drag.MoveTo(POINT{(start.x + screen.x) / 2, (start.y + screen.y) / 2});
        drag.MoveTo(screen);
        drag.Drop();
        dropped = true;
    });
    ui::MouseEvent(WM_MOUSEMOVE, start);
    ui::MouseEvent(WM_LBUTTONDOWN, start, MK_LBUTTON);
    // The 12 pixel move with the button held is what starts the drag. If none starts, the
    // responder never runs and the result is false; true says that the drop was made, not that a
    // box was created.
    ui::MouseEvent(WM_MOUSEMOVE, POINT{start.x + 12, start.y}, MK_LBUTTON);
    ui::MouseEvent(WM_LBUTTONUP, POINT{start.x + 12, start.y}, 0);
    ui::SetDragResponder(nullptr);
    Steps();
    return dropped;
}

void EditSessionTest::Click(POINT screen, UINT keys) {
    // Modifiers are given both as held keys and as message flags, so code that reads either one
    // sees them.
    const bool shift = (keys & MK_SHIFT) != 0, control = (keys & MK_CONTROL) != 0;
    if (shift) ui::KeyDown(VK_SHIFT);
    if (control) ui::KeyDown(VK_CONTROL);
    ui::MouseEvent(WM_MOUSEMOVE, screen, keys);
    ui::MouseEvent(WM_LBUTTONDOWN, screen, keys | MK_LBUTTON);
    ui::MouseEvent(WM_LBUTTONUP, screen, keys);
    if (control) ui::KeyUp(VK_CONTROL);
    if (shift) ui::KeyUp(VK_SHIFT);
    Steps(1);
}

void EditSessionTest::RightClick(POINT screen) {
    ui::MouseEvent(WM_MOUSEMOVE, screen);
    ui::MouseEvent(WM_RBUTTONDOWN, screen, MK_RBUTTON);
    ui::MouseEvent(WM_RBUTTONUP, screen);
    Steps(1);
}

void EditSessionTest::Drag(POINT from, POINT to, UINT keys, int steps) {
    const bool shift = (keys & MK_SHIFT) != 0;
    if (shift) ui::KeyDown(VK_SHIFT);
    ui::MouseEvent(WM_MOUSEMOVE, from, keys);
    ui::MouseEvent(WM_LBUTTONDOWN, from, keys | MK_LBUTTON);
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing keeps the integer steps even, and the last one lands exactly
        // on the target: from 100 to 200 in 4 steps gives 125, 150, 175, 200.
        const POINT p{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps};
        ui::MouseEvent(WM_MOUSEMOVE, p, keys | MK_LBUTTON);
        // The session steps after each move, so it handles the intermediate positions one by one.
        Steps(1);
    }
    ui::MouseEvent(WM_LBUTTONUP, to, keys);
    // Shift is released after the button, so it still counts at the moment of the drop.
    if (shift) ui::KeyUp(VK_SHIFT);
    Steps(2);
}

void EditSessionTest::Control(int virtualKey) {
    // Ctrl has to be down before the key is pressed and stay down until it is released, or the key
    // would arrive without its modifier.
    ui::KeyDown(VK_CONTROL);
    ui::KeyPress(virtualKey);
    ui::KeyUp(VK_CONTROL);
    Steps(1);
}

void EditSessionTest::Key(int virtualKey) {
    ui::KeyPress(virtualKey);
    Steps(1);
}

}  // namespace edit_test
