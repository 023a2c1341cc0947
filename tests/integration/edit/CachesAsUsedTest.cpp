// The editor as a user of caches meets it, on the cache-selective demo scene
// (its Cache Selective limited to 1 K, so an Update stops at frame 1, and
// its Gravity operator renamed "Launch", so two entries would read alike):
// the main window's list holds every operator with a module's rollout, the
// cache too, each told apart; choosing the cache shows its rollout in the
// command panel; a click in it is an undo step and is saved with the scene;
// the cache has no Data View; and its Update's outcome stays on screen as a
// message box, counting what was recorded; over a full cache, with its limit
// lowered in its field, an Update records what fits from empty. Once headless with injected mouse messages, once on a real X
// display with the screen's pictures written.
#include <SDL.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/DemoScene.h"
#include "app/EditMainWindow.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/params/IParamMap2.h"
#include "host/scene/CommandPanel.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneFile.h"
#include "host/ui/Backend.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "tests/integration/edit/EditTestSupport.h"
#include "tests/integration/edit/RealSession.h"
#include "tests/support/DemoRunFixtures.h"
#include "tests/support/DialogInput.h"
#include "tests/support/SdlClick.h"
#include "tests/support/XServer.h"

namespace edit_test {

namespace {

// The cache's parameters and rollout controls used here.
constexpr ParamID kUseAt = 0, kSaveWithFile = 7, kMemoryLimit = 21;
constexpr int kSaveWithFileBox = 1174, kUpdateButton = 1046;
constexpr const char* kCacheEntry = "Cache Selective (Cache Selective)";
// The outcome box counts what was recorded, as update-caches prints it.
constexpr const char* kOutcome =
    "1 frame recorded, stopped at frame 1: the memory limit is reached; 30 frames left empty";

// The scene file the tests open: written once per call.
std::string CacheScene(std::string& error) {
    if (!PrepareDemoHost(PluginFolder(), error)) return std::string();
    Interface* ip = GetCOREInterface();
    ip->ResetScene();
    if (!BuildCacheSelectiveScene(40, 10, error)) return std::string();
    INode* cache = DemoRunFixtures::FindNodeNamed(ip->GetRootNode(), "Cache Selective");
    INode* gravity = DemoRunFixtures::FindNodeNamed(ip->GetRootNode(), "Gravity");
    if (!cache || !gravity) {
        error = "the demo scene has no Cache Selective or no Gravity";
        return std::string();
    }
    {
        HoldSuspendGuard guard;
        cache->GetObjectRef()->GetParamBlock(0)->SetValue(kMemoryLimit, 0, 1);
        gravity->SetName("Launch");
    }
    const std::string file = BuildPath("caches-as-used.zvs");
    if (SaveSceneFile(file, &error) != IO_OK) return std::string();
    ip->ResetScene();
    return file;
}

POINT CacheEntryMiddle(HWND list, int index) {
    RECT r{};
    SendMessage(list, LB_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&r));
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

int CacheEntryIndex(const std::vector<std::string>& entries, const std::string& entry) {
    auto it = std::find(entries.begin(), entries.end(), entry);
    return it == entries.end() ? -1 : int(it - entries.begin());
}

// The text of a message box's static line.
std::string OutcomeBoxText(HWND box) {
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (GetDlgCtrlID(child) == -1 || GetDlgCtrlID(child) == 0xFFFF) return GetWindowTextString(child);
    return std::string();
}

}  // namespace

using CachesAsUsed = EditSessionTest;

TEST_F(CachesAsUsed, TheListReachesTheCacheWhoseRolloutEditsUndoesSavesAndUpdates) {
    std::string error;
    const std::string file = CacheScene(error);
    ASSERT_FALSE(file.empty()) << error;
    EditOptions options = DemoOptions();
    options.scene = file;
    options.saveTo.clear();  // saved where it was opened from
    Open(options);
    EditMainWindow* window = session.MainWindow();
    HWND list = window->OperatorList();
    const std::vector<std::string> entries = ListEntries(list);
    EXPECT_EQ(GetWindowTextString(GetDlgItem(window->hwnd(), EditMainWindow::kListLabel)), "Operators");

    // Every entry reads differently; the two operators named "Launch" name their event.
    for (const std::string& entry : entries) EXPECT_EQ(std::count(entries.begin(), entries.end(), entry), 1) << entry;
    const long launches = std::count_if(entries.begin(), entries.end(), [](const std::string& e) {
        return e.rfind("Launch (Data Operator) in Event", 0) == 0;
    });
    EXPECT_EQ(launches, 2) << ::testing::PrintToString(entries);
    const int cacheIndex = CacheEntryIndex(entries, kCacheEntry);
    ASSERT_GE(cacheIndex, 0) << ::testing::PrintToString(entries);

    // A click on the cache's entry shows its rollout in the command panel.
    ui::Click(list, CacheEntryMiddle(list, cacheIndex));
    Steps();
    INode* cacheNode = DemoRunFixtures::FindNodeNamed(GetCOREInterface()->GetRootNode(), "Cache Selective");
    ASSERT_NE(cacheNode, nullptr);
    EXPECT_EQ(GetCOREInterface()->GetEditedNode(), cacheNode);
    IParamBlock2* block = cacheNode->GetObjectRef()->GetParamBlock(0);
    IParamMap2* map = block->GetMap(0);
    ASSERT_NE(map, nullptr);
    HWND rollout = map->GetHWnd();
    ASSERT_NE(rollout, nullptr);
    EXPECT_TRUE(IsWindowVisible(rollout));
    EXPECT_NE(window->Status().find("editing Cache Selective"), std::string::npos) << window->Status();
    // Choosing it is no edit: its memory counters, counted as its rollout
    // opens, are not saved with the scene.
    EXPECT_EQ(window->Title().find('*'), std::string::npos) << window->Title();
    EXPECT_EQ(theHold.NumUndoSteps(), 0);

    // Return on it opens no Data View: it has none.
    SetFocus(list);
    Key(VK_RETURN);
    Steps();
    EXPECT_EQ(session.DataViewWindow(cacheNode), nullptr);
    EXPECT_NE(window->Status().find("has no Data View"), std::string::npos) << window->Status();

    // A click on "Save Cache With File" is an undo step; undo and redo play it.
    ASSERT_TRUE(block->GetInt(kSaveWithFile, 0));
    const int steps = theHold.NumUndoSteps();
    ClickDialogItem(rollout, kSaveWithFileBox);
    Steps();
    EXPECT_FALSE(block->GetInt(kSaveWithFile, 0));
    EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
    ASSERT_TRUE(session.Undo());
    EXPECT_TRUE(block->GetInt(kSaveWithFile, 0));
    ASSERT_TRUE(session.Redo());
    EXPECT_FALSE(block->GetInt(kSaveWithFile, 0));
    EXPECT_NE(window->Title().find('*'), std::string::npos) << window->Title();

    // Update from the rollout stops at its memory limit: the outcome is shown
    // in a box the user dismisses.
    Responded().boxes.clear();
    ClickDialogItem(rollout, kUpdateButton);
    Steps();
    ASSERT_EQ(Responded().boxes.size(), 1u);
    EXPECT_EQ(Responded().boxes[0].text, kOutcome);
    EXPECT_EQ(Responded().boxes[0].caption, "Cache Update Progress");
    EXPECT_EQ(Responded().boxes[0].owner, window->hwnd());

    // The limit raised in its field, Update with room (no box: it did its
    // work), the limit lowered to half the Total shown (the earliest frames
    // go), Update again: the box counts what fits from empty (Clear, then
    // Update) and how many of the earlier Update's frames past the stop it
    // cleared, and the Total shown is that of the Update from empty.
    // Before, this Update and every later one recorded nothing.
    constexpr int kMemoryLimitField = 1251, kClearButton = 1045;
    constexpr ParamID kTotalK = 24;
    auto setLimit = [&](int k) {
        // The field lies below the part of the panel in view: the focus is
        // put in it as the person's click does once the panel is scrolled.
        HWND field = GetDlgItem(rollout, kMemoryLimitField);
        ASSERT_NE(field, nullptr);
        SetFocus(field);
        SendMessage(field, EM_SETSEL, 0, -1);
        ui::TypeText(std::to_string(k));
        Key(VK_RETURN);
        Steps();
        ASSERT_EQ(block->GetInt(kMemoryLimit, 0), k);
    };
    auto update = [&] {
        Responded().boxes.clear();
        ClickDialogItem(rollout, kUpdateButton);
        Steps();
        return Responded().boxes.empty() ? std::string() : Responded().boxes[0].text;
    };
    setLimit(100000);
    EXPECT_EQ(update(), "");
    const int fullK = block->GetInt(kTotalK, 0);
    ASSERT_GT(fullK, 4);
    setLimit(fullK / 2);
    const std::string overFull = update();
    const int overFullK = block->GetInt(kTotalK, 0);
    const std::string again = update();
    ClickDialogItem(rollout, kClearButton);
    Steps();
    const std::string fromEmpty = update();
    EXPECT_NE(fromEmpty.find(" frames recorded, stopped at frame "), std::string::npos) << fromEmpty;
    EXPECT_EQ(fromEmpty.find("earlier Update"), std::string::npos) << fromEmpty;
    // The same frames recorded and the same stop; over the full cache the
    // earlier frames past the stop are cleared instead of left empty.
    const std::string stop = fromEmpty.substr(0, fromEmpty.find("; "));
    EXPECT_EQ(overFull.rfind(stop + "; ", 0), 0u) << overFull << "\n" << fromEmpty;
    EXPECT_NE(overFull.find(" of an earlier Update from frame "), std::string::npos) << overFull;
    EXPECT_EQ(again, fromEmpty) << "the earlier Update's frames were cleared by the first stop";
    EXPECT_EQ(overFullK, block->GetInt(kTotalK, 0)) << "the Total after the stop over the full cache";
    EXPECT_EQ(update(), fromEmpty) << "a repeat from empty";

    // Saved with the scene: read back, the box stays unticked.
    ASSERT_TRUE(session.Save());
    const std::string saved = session.SavePath();
    session.Close();
    GetCOREInterface()->ResetScene();
    ASSERT_EQ(LoadSceneFile(saved), IO_OK);
    INode* loaded = DemoRunFixtures::FindNodeNamed(GetCOREInterface()->GetRootNode(), "Cache Selective");
    ASSERT_NE(loaded, nullptr);
    EXPECT_FALSE(loaded->GetObjectRef()->GetParamBlock(0)->GetInt(kSaveWithFile, 0));
    EXPECT_EQ(loaded->GetObjectRef()->GetParamBlock(0)->GetInt(kUseAt, 0), 0);
}

namespace {

enum RealCacheCode : int {
    kCacheOk = 0,
    kCacheNoSession = 1,
    kCacheNoDisplay = 2,
    kCacheNoEntry = 3,
    kCacheNoRollout = 4,
    kCacheNoBox = 5,
    kCacheWrongText = 6,
    kCacheNoPng = 7,
};

std::string g_boxText;
bool g_boxPng = false;

int RealCacheSession() {
    // The live box comes to the dialog responder below, not to a recorder.
    ui::SetMessageBoxResponder(nullptr);
    std::string error;
    const std::string file = CacheScene(error);
    if (file.empty()) return kCacheNoSession;
    EditOptions options = DemoOptions();
    options.scene = file;
    options.backend = EditOptions::Backend::Sdl;
    EditSession session;
    if (session.Open(options, error) != kEditOpened) return kCacheNoSession;
    if (!session.UsesSdl()) return kCacheNoDisplay;
    RealSteps(session, 5);
    HWND list = session.MainWindow()->OperatorList();
    const int index = CacheEntryIndex(ListEntries(list), kCacheEntry);
    if (index < 0) return kCacheNoEntry;
    // A person's click on the entry, through the window system.
    HWND top = session.MainWindow()->hwnd();
    RECT outer{};
    GetWindowRect(top, &outer);
    POINT at = CacheEntryMiddle(list, index);
    ClientToScreen(list, &at);
    PushRealMouse(top, SDL_MOUSEBUTTONDOWN, at.x - outer.left, at.y - outer.top, true);
    PushRealMouse(top, SDL_MOUSEBUTTONUP, at.x - outer.left, at.y - outer.top, false);
    RealSteps(session, 5);
    INode* cacheNode = DemoRunFixtures::FindNodeNamed(GetCOREInterface()->GetRootNode(), "Cache Selective");
    IParamMap2* map = cacheNode ? cacheNode->GetObjectRef()->GetParamBlock(0)->GetMap(0) : nullptr;
    if (!map || !map->GetHWnd() || GetCOREInterface()->GetEditedNode() != cacheNode) return kCacheNoRollout;
    HWND panel = GetCOREInterface()->GetCommandPanel()->GetHWnd();
    ui::PaintAll();
    RealSteps(session, 5);
    if (!ui::WriteScreenPng(panel, BuildPath("caches-as-used-rollout.png"))) return kCacheNoPng;
    if (!ui::WriteScreenPng(top, BuildPath("caches-as-used-list.png"))) return kCacheNoPng;

    // The outcome box, live on the screen: pictured, then dismissed by a
    // click on its OK button.
    ui::SetDialogResponder([](const ui::DialogRequest& request) {
        g_boxText = OutcomeBoxText(request.dialog);
        ui::PaintAll();
        g_boxPng = ui::WriteScreenPng(request.dialog, BuildPath("caches-as-used-outcome.png"));
        HWND ok = GetDlgItem(request.dialog, IDOK);
        RECT r{};
        GetClientRect(ok, &r);
        ui::Click(ok, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    });
    if (!SdlClickControl(GetDlgItem(map->GetHWnd(), kUpdateButton))) return kCacheNoRollout;
    for (int i = 0; i < 50 && g_boxText.empty(); ++i) RealSteps(session, 1);
    ui::SetDialogResponder(nullptr);
    if (g_boxText.empty()) return kCacheNoBox;
    if (g_boxText != kOutcome) return kCacheWrongText;
    if (!g_boxPng) return kCacheNoPng;
    session.Close();
    return kCacheOk;
}

}  // namespace

TEST_F(CachesAsUsed, OnAnXDisplayTheCacheIsChosenFromTheListAndItsStoppedUpdateShowsItsOutcome) {
    TestXServer x;
    if (!x.Start()) GTEST_SKIP() << "no X server could be started";
    int code = 0;
    ASSERT_TRUE(RunSessionInChild(RealCacheSession, code)) << "the SDL session crashed";
    if (code == kCacheNoDisplay) GTEST_SKIP() << "SDL could not open the display";
    EXPECT_EQ(code, kCacheOk) << "1: no session, 3: no cache entry, 4: no rollout after the click, 5: no outcome box, "
                                 "6: the box said something else, 7: no picture";
}


// The command panel's own list (as "zavahost panel" shows it) names its
// entries as the editor's list does, each told apart and each shown whole
// (the two "Launch (Data Operator) in Event 1" differ only at their end, "#1"
// and "#2", which the list's edge cut): the panel widens for them and stays
// on its monitor, a wide one and a small one. An operator without rollouts
// says so where its rollouts would be.
TEST_F(CachesAsUsed, ThePanelsListTellsItsEntriesApartAndSaysWhenOneHasNoRollouts) {
    std::string error;
    const std::string file = CacheScene(error);
    ASSERT_FALSE(file.empty()) << error;
    ASSERT_EQ(LoadSceneFile(file), IO_OK);
    Interface* ip = GetCOREInterface();
    CommandPanel* panel = ip->GetCommandPanel();
    const std::vector<RECT> monitorsBefore = ui::MonitorRects();
    const std::vector<RECT> monitors[] = {{RECT{0, 0, 1600, 1000}}, {RECT{0, 0, 1024, 768}}};
    for (const std::vector<RECT>& screen : monitors) {
        SCOPED_TRACE(::testing::Message() << "a monitor " << screen[0].right << " wide");
        ip->CloseCommandPanel();
        panel->ForgetPlace();
        ui::SetMonitorRects(screen);
        ASSERT_NE(ip->OpenCommandPanel(true), nullptr);
        HWND shownList = panel->NodeListHWnd();
        ui::PaintAll();
        RECT item{}, outer{};
        ASSERT_NE(SendMessage(shownList, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item)), LB_ERR);
        HDC dc = GetDC(shownList);
        for (const std::string& entry : ListEntries(shownList)) {
            SIZE size{};
            ASSERT_TRUE(GetTextExtentPoint32(dc, entry.c_str(), int(entry.size()), &size));
            // The list draws an entry 2 px in from either side of its row.
            EXPECT_LE(size.cx, item.right - item.left - 4) << "\"" << entry << "\" is cut at the list's edge";
        }
        ReleaseDC(shownList, dc);
        GetWindowRect(panel->GetHWnd(), &outer);
        EXPECT_GE(outer.left, screen[0].left);
        EXPECT_GE(outer.top, screen[0].top);
        EXPECT_LE(outer.right, screen[0].right);
        EXPECT_LE(outer.bottom, screen[0].bottom);
    }
    ui::SetMonitorRects(monitorsBefore);
    ui::PaintAll();
    EXPECT_TRUE(ui::WriteWindowPng(panel->GetHWnd(), BuildPath("panel-list-entries-whole.png")));
    HWND list = panel->NodeListHWnd();
    const std::vector<std::string> entries = ListEntries(list);
    const std::vector<INode*> nodes = CommandPanel::ActionNodes(ip);
    ASSERT_EQ(entries.size(), nodes.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i]);
        EXPECT_EQ(std::count(entries.begin(), entries.end(), entries[i]), 1) << "read alike";
        EXPECT_EQ(entries[i].rfind(std::string(nodes[i]->GetName()) + " (", 0), 0u);
    }
    int empty = 0, shown = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i]);
        ui::Click(list, CacheEntryMiddle(list, int(i)));
        ASSERT_EQ(ip->GetEditedNode(), nodes[i]);
        const bool hasRollouts = panel->Rollup()->GetNumPanels() > 0;
        HWND notice = GetDlgItem(panel->RollupHWnd(), CommandPanel::kEmptyNoticeId);
        if (hasRollouts) {
            ++shown;
            EXPECT_EQ(panel->EmptyNotice(), "");
            EXPECT_FALSE(notice && IsWindowVisible(notice));
        } else {
            ++empty;
            ASSERT_NE(notice, nullptr);
            EXPECT_TRUE(IsWindowVisible(notice));
            EXPECT_EQ(GetWindowTextString(notice), entries[i].substr(0, entries[i].find(')') + 1) +
                                                       " has no rollouts: nothing of it is edited here.");
            if (empty == 1) {
                ui::PaintAll();
                EXPECT_TRUE(ui::WriteWindowPng(panel->GetHWnd(), BuildPath("panel-entry-without-rollouts.png")));
            }
        }
    }
    EXPECT_GT(empty, 0);
    EXPECT_GT(shown, 0);
    ip->CloseCommandPanel();
}

}  // namespace edit_test
