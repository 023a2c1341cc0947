// Test support of the editing sessions: a headless EditSession on the demo
// scene with both modules loaded from the build's plug-in folder, recording
// responders for message boxes, popup menus and dialogs, and input given as a
// person gives it: mouse messages at screen points of the open Data View's
// graph window and keys through the host's key translator.
//
// The modules are loaded as the host loads them, so the Data View's own
// classes are out of reach of the test: boxes are found from what the items
// store (location and width, through the items' Data View interface) and
// the graph window's fixed box layout (a 7-pixel socket row above a 25-pixel
// body), sockets by the cursor the window shows over them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/EditSession.h"
#include "core/ICVNDataOperator.h"
#include "core/IPDViewItem.h"
#include "host/ui/Modal.h"

class INode;
class ReferenceTarget;

namespace edit_test {

const std::string& PluginFolder();
// A path in the test process's own folder (TestFolder.h).
std::string BuildPath(const std::string& name);

// The demo scene, headless, saved to a scratch file of the process's folder.
EditOptions DemoOptions();

// Every window below `parent`, at any depth, in the order the host keeps them.
std::vector<HWND> DescendantWindows(HWND parent);
// The name of a window's class.
std::string WindowClassName(HWND window);
// The screen point of a socket's marker in a graph window, found by the
// cursor the window shows over it: scans above the box (inputs and filter)
// or below it (the output) from the left and answers the n-th marker
// (0-based). The pointer is moved by messages, back to `away` after each
// point, as hovering changes what is shown.
bool FindSocketMarker(HWND graph, ICVNDataOperator* op, ReferenceTarget* target, bool output, int n, POINT away,
                      POINT* screen);

// What the responders saw and how they answer.
struct Responses {
    std::vector<ui::MessageBoxRequest> boxes;
    int boxAnswer = IDOK;
    std::vector<ui::PopupMenuRequest> menus;
    // The next popup menu chooses the entry of this text path (ampersands
    // and shortcut texts are ignored); empty: cancel.
    std::vector<std::string> menuPath;
    std::vector<ui::DialogRequest> dialogs;
    // Clicks the control with this text in the next dialogs, then OK.
    std::string dialogChoice;
};
Responses& Responded();

// The texts of a list box's entries, in order.
std::vector<std::string> ListEntries(HWND list);
ICVNDataOperator* DataOperatorOf(INode* node);
IPDViewItem* ItemOf(ReferenceTarget* target);
// The operator's sub-operator with this name, or null.
ReferenceTarget* SubOperatorNamed(ICVNDataOperator* op, const std::string& name);
std::vector<std::string> SubOperatorNames(ICVNDataOperator* op);

class EditSessionTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Opens the session (the fixture's SetUp opens none).
    void Open(const EditOptions& options = DemoOptions());
    // Runs the session's loop a few times.
    void Steps(int count = 3);

    INode* NodeNamed(const std::string& name);
    ICVNDataOperator* Current();
    // The graph window of the current Data View.
    HWND Graph();
    // Screen points of an item's box: the middle of its body.
    POINT BoxCentre(ReferenceTarget* item);
    // Graph-window client point to screen point.
    POINT ToScreen(POINT client);
    // Free graph space below every box, in client coordinates.
    POINT FreeSpace();
    // The screen point of a socket's marker found by the cursor the graph
    // window shows over it: scans above the box (inputs) or below it (the
    // output) from the left and answers the n-th marker (0-based).
    bool FindSocket(ReferenceTarget* item, bool output, int n, POINT* screen);

    // The depot of the current Data View (its list of offered classes), or null.
    HWND Depot();
    // Drags the depot entry of a sub-operator class (by its name in the
    // operator's offered classes) onto a screen point and drops it there.
    // False when the depot or the entry is missing.
    bool DragDepotEntry(const std::string& className, POINT screen);

    // Mouse input at screen points, with Shift or Ctrl held as keys.
    void Click(POINT screen, UINT keys = 0);
    void RightClick(POINT screen);
    void Drag(POINT from, POINT to, UINT keys = 0, int steps = 6);
    // A key with Control held (Ctrl+Z ...), or plain.
    void Control(int virtualKey);
    void Key(int virtualKey);

    EditSession session;
};

}  // namespace edit_test
