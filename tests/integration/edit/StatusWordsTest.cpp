// What the editor's status line says when a typed value is not stored as
// typed, under a person's mouse and keyboard: the editor runs the demo scene
// on an X server of the test's own with one more Data Operator, "Words",
// holding Parameters named as the Data View names them: "Parameter 001"
// (Integer, 7), "Parameter 002" (Integer, following 001 through a wire),
// "Parameter 003" (Time), "Parameter 004" (Seed) and "Parameter 005"
// (Float, wired into the E3 socket of a Random, "Spread"). The person
// clicks a box, types into its field in the Data View's rollout pane and
// presses Return, or chooses from its Type list; every input goes through
// the server (XTest).
//
// Rows: a number past an integer's range, one past what an int holds, a
// fraction in an integer field, a time past its range or between two ticks
// and a seed past its range or with a fraction are stored clamped or
// rounded, and the status line names both numbers; a number the wire from
// 001 cannot carry and one typed into the following field are refused with
// words that lead with the reason and name the items by their Data View
// names; the line shows its words whole at the main window's default size
// and gives way to the next accepted value; 005 made an Integer cuts its
// wire into Spread, and the line says which and that Undo brings it back.
// `zavahost panel` shows a refusal ("abc" typed) on a status line of its own.
//
// Each session runs in a forked child and writes the rows that failed to a
// pipe, one line each.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/DemoGraphBuilder.h"
#include "app/EditMainWindow.h"
#include "app/EditSession.h"
#include "app/HostCommand.h"
#include "host/base/IdleQueue.h"
#include "host/scene/CommandPanel.h"
#include "host/scene/Interface.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamWire.h"
#include "host/scene/INode.h"
#include "host/ui/Backend.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "tests/integration/edit/EditTestSupport.h"
#include "tests/integration/edit/RealSession.h"
#include "tests/support/ForkedSession.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestFolder.h"
#include "tests/support/XServer.h"

// Last: the X headers' macros.
#include "tests/support/XTestInput.h"

namespace edit_test {

namespace {

constexpr Class_ID kWordsParameterClass(0x43ca0715, 0x21083d00);
// The Parameter's block: its kind and values; the fields of its rollout.
constexpr ParamID kKind = 0, kFloatId = 2, kIntegerId = 3, kTimeId = 5, kSeedId = 10;
constexpr int kKindInteger = 0, kKindFloat = 1, kKindTime = 2, kKindSeed = 7;
constexpr int kIntegerField = 1109, kTimeField = 1107, kSeedField = 1040, kKindList = 1136;
// The Random's block: a vector uniform in a box, its E3 socket driving the
// box's size; its place among Words' items.
constexpr ParamID kRandomOutput = 0, kRandomVectorDistribution = 3, kRandomUseE3 = 15;
constexpr int kRandomVector = 2, kRandomBox = 3, kSpreadE3 = 2;
constexpr int kWordsItems = 6, kSpread = 5;
// Integer_Value, sub-animatable 2 of the block: what a wire reads and drives.
constexpr int kIntegerSub = 2;
// The graph window's box: a 7-pixel socket row above a 25-pixel body.
constexpr int kWordsSocketRow = 7, kWordsBody = 25;

int g_wordsReport = -1;

IParamBlock2* WordsBlock(ReferenceTarget* item) { return item ? item->GetParamBlock(0) : nullptr; }

class Typist {
public:
    Typist(EditSession& session, XTestInput& x) : session_(session), x_(x) {}

    template <class Seen>
    bool StepUntil(Seen seen, int rounds = 150) {
        for (int i = 0; i < rounds && !seen(); ++i) RealSteps(session_, 1);
        return seen();
    }
    bool Check(bool ok, const std::string& row) {
        if (ok) return true;
        const std::string line = row + "\n";
        failed_ = true;
        if (write(g_wordsReport, line.data(), line.size()) < 0) std::fputs(line.c_str(), stderr);
        return false;
    }
    bool Failed() const { return failed_; }
    std::string StatusText() { return GetWindowTextString(session_.MainWindow()->StatusLine()); }

    // A click on the item's box until it is the one selected: its rollout
    // then shows in the Data View's pane.
    bool ChooseBox(HWND frame, INode* node, ReferenceTarget* item) {
        HWND graph = nullptr;
        for (HWND child : DescendantWindows(frame))
            if (GetWindowTextString(child) == "DataMap") graph = child;
        ICVNDataOperator* op = DataOperatorOf(node);
        IPDViewItem* it = ItemOf(item);
        if (!graph || !op || !it) return false;
        int x = 0, y = 0;
        it->GetLocation(x, y);
        POINT box{x + it->GetWidth() / 2 - op->GetPDViewScrollX(),
                  y + kWordsSocketRow + kWordsBody / 2 - op->GetPDViewScrollY()};
        ClientToScreen(graph, &box);
        auto chosen = [&] { return op->NumSelectedSubOperators() == 1 && op->GetSelectedSubOperator(0) == item; };
        for (int click = 0; click < 2 && !chosen(); ++click) {
            const int steps = theHold.NumUndoSteps();
            x_.Click(box.x, box.y);
            StepUntil([&] { return theHold.NumUndoSteps() > steps; });
        }
        RealSteps(session_, 3);
        return chosen();
    }
    // The field with the control id in the Data View's rollout pane.
    HWND Field(HWND frame, int id) {
        for (HWND child : DescendantWindows(frame))
            if (WindowClassName(child) == ROLLUPWINDOWCLASS) {
                IRollupWindow* rollup = GetIRollup(child);
                HWND found = nullptr;
                for (int i = 0; rollup && i < rollup->GetNumPanels() && !found; ++i)
                    if (HWND dlg = rollup->GetPanelDlg(i);
                        dlg && GetDlgItem(dlg, id) && IsWindowVisible(GetDlgItem(dlg, id)))
                        found = GetDlgItem(dlg, id);
                if (rollup) ReleaseIRollup(rollup);
                if (found) return found;
            }
        return nullptr;
    }
    // The field emptied and `text` typed into it, then Return.
    void Type(HWND field, const std::string& text) {
        RECT r{};
        GetWindowRect(field, &r);
        x_.Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        RealSteps(session_, 3);
        x_.Key(XK_End);
        for (int i = 0; i < 16; ++i) x_.Key(XK_BackSpace);
        for (char c : text) x_.Key(c == '.' ? XK_period : c == '-' ? XK_minus : KeySym(XK_0 + (c - '0')));
        x_.Key(XK_Return);
        RealSteps(session_, 3);
    }

    // A click drops the list; Down and Return choose the next item.
    void ChooseNext(HWND list) {
        RECT r{};
        GetWindowRect(list, &r);
        x_.Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        RealSteps(session_, 3);
        x_.Key(XK_Down);
        x_.Key(XK_Return);
        RealSteps(session_, 3);
    }

private:
    EditSession& session_;
    XTestInput& x_;
    bool failed_ = false;
};

// "Words": a Data Operator of the scene with five named Parameters and a
// Random, not an edit of the person's (the history stays empty): 002
// follows 001 through a parameter wire; 005, a Float, is wired into the
// Random's E3 socket (a vector uniform in a box, E3 driving its size).
bool AddWordsOperator(INode** node, ReferenceTarget* items[kWordsItems]) {
    Interface* ip = GetCOREInterface();
    HoldSuspendGuard quiet;
    auto* object =
        static_cast<Object*>(static_cast<Animatable*>(CreateInstance(demo::kOperatorSuper, demo::kDataOperatorID)));
    if (!object) return false;
    *node = ip->CreateObjectNode(object, "Words");
    ICVNDataOperator* op = DataOperatorOf(*node);
    const int kinds[5] = {kKindInteger, kKindInteger, kKindTime, kKindSeed, kKindFloat};
    for (int i = 0; i < kWordsItems; ++i) {
        const bool random = i == kSpread;
        items[i] = static_cast<ReferenceTarget*>(static_cast<Animatable*>(
            CreateInstance(demo::kSubOperatorSuper, random ? demo::kRandomID : kWordsParameterClass)));
        if (!op || !items[i] || !op->AddSubOperator(items[i])) return false;
        demo::Place(items[i], random ? 1 : 0, random ? 4 : i);
        ItemOf(items[i])->SetName(CStr(random ? "Spread" : ("Parameter 00" + std::to_string(i + 1)).c_str()));
        if (!random) WordsBlock(items[i])->SetValue(kKind, 0, kinds[i]);
    }
    WordsBlock(items[0])->SetValue(kIntegerId, 0, 7);
    WordsBlock(items[1])->SetValue(kIntegerId, 0, 1);
    if (!GetParamWireMgr()->Connect(WordsBlock(items[0]), kIntegerSub, WordsBlock(items[1]), kIntegerSub,
                                    "Integer_Value"))
        return false;
    IParamBlock2* spread = WordsBlock(items[kSpread]);
    spread->SetValue(kRandomOutput, 0, kRandomVector);
    spread->SetValue(kRandomVectorDistribution, 0, kRandomBox);
    spread->SetValue(kRandomUseE3, 0, 1);
    WordsBlock(items[4])->SetValue(kFloatId, 0, 1.5f);
    ItemOf(items[kSpread])->SetInputNode(kSpreadE3, items[4]);
    if (ItemOf(items[kSpread])->GetInputNode(kSpreadE3) != items[4]) return false;
    theHold.ClearHistory();
    return true;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The status line's text fits in it: every wrapped line of it shows.
bool ShowsWhole(HWND status) {
    RECT client{};
    GetClientRect(status, &client);
    const std::string text = GetWindowTextString(status);
    HDC dc = GetDC(status);
    HFONT font = reinterpret_cast<HFONT>(SendMessage(status, WM_GETFONT, 0, 0));
    HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    RECT need{0, 0, client.right - client.left - 4, 0};
    DrawText(dc, text.c_str(), -1, &need, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(status, dc);
    return need.right - need.left <= client.right - client.left && need.bottom - need.top <= client.bottom - client.top;
}

int WordsSession() {
    EditOptions options = DemoOptions();
    options.backend = EditOptions::Backend::Sdl;
    std::string error;
    XTestInput x;
    if (!x.Ready()) return 78;
    EditSession session;
    if (session.Open(options, error) != kEditOpened) return 2;
    if (!session.UsesSdl()) return 77;
    Typist person(session, x);
    RealSteps(session, 2);
    INode* node = nullptr;
    ReferenceTarget* items[kWordsItems] = {};
    if (!person.Check(AddWordsOperator(&node, items),
                      "Words is made with five Parameters and Spread, 002 following 001, 005 wired into Spread"))
        return 1;
    session.OpenDataView(node);
    HWND view = session.DataViewWindow(node);
    if (!person.Check(view != nullptr, "Words' Data View opens")) return 1;
    SetWindowPos(view, nullptr, 700, 0, 880, 700, SWP_NOZORDER);
    RealSteps(session, 2);

    // Typed numbers stored otherwise: the stored and the typed number, both
    // named on the status line.
    struct Row {
        int item;
        int field;
        ParamID id;
        const char* typed;
        int stored;
        const char* storedShown;
    };
    const Row rows[] = {
        {0, kIntegerField, kIntegerId, "999999999", 134213632, "134213632"},
        {0, kIntegerField, kIntegerId, "2147483648", 134213632, "134213632"},
        {0, kIntegerField, kIntegerId, "3.5", 4, "4"},
        {2, kTimeField, kTimeId, "16777217", 134213632, "838835.2"},
        {2, kTimeField, kTimeId, "1.0001", 160, "1"},
        {3, kSeedField, kSeedId, "2147483648", 999999999, "999999999"},
        {3, kSeedField, kSeedId, "12.5", 13, "13"},
    };
    for (const Row& row : rows) {
        const std::string what = std::string(row.typed) + " typed into Parameter 00" + std::to_string(row.item + 1);
        if (!person.Check(person.ChooseBox(view, node, items[row.item]), what + ": its box is chosen")) continue;
        HWND field = person.Field(view, row.field);
        if (!person.Check(field != nullptr, what + ": the rollout pane shows its field")) continue;
        person.Type(field, row.typed);
        person.StepUntil([&] { return Has(person.StatusText(), row.typed); }, 60);
        const std::string said = person.StatusText();
        const int stored = WordsBlock(items[row.item])->GetInt(row.id, 0);
        person.Check(stored == row.stored && Has(said, row.typed) &&
                         Has(said, std::string("Set to ") + row.storedShown) &&
                         Has(said, "Parameter 00" + std::to_string(row.item + 1)),
                     what + " is stored as " + std::to_string(row.stored) + " with both numbers said: stored " +
                         std::to_string(stored) + ", the status line says \"" + said + "\"");
        person.Check(ShowsWhole(session.MainWindow()->StatusLine()),
                     what + ": the status line shows its words whole: \"" + said + "\"");
    }

    // A number typed into the field that follows a wire: refused, with the
    // reason first and both items by their Data View names; nothing else
    // changes and no step is made.
    {
        person.ChooseBox(view, node, items[0]);
        HWND field = person.Field(view, kIntegerField);
        person.Type(field, "12");
        person.StepUntil([&] { return WordsBlock(items[1])->GetInt(kIntegerId, 0) == 12; });
        // A number the wire from 001 cannot carry exactly (past 2^24 a
        // float holds only some integers) is refused at the source: the
        // reason first, the item by its Data View name, whole.
        person.Type(field, "16777217");
        person.StepUntil([&] { return Has(person.StatusText(), "16777217"); }, 60);
        const std::string refused = person.StatusText();
        person.Check(WordsBlock(items[0])->GetInt(kIntegerId, 0) == 12 && refused.find("Not set, a ") == 0 &&
                         Has(refused, "\"Parameter 001\"") && !Has(refused, "Parameter in"),
                     "16777217 typed into Parameter 001, which 002 follows, is refused with the reason first and "
                     "001 by its Data View name: \"" +
                         refused + "\"");
        person.Check(ShowsWhole(session.MainWindow()->StatusLine()),
                     "the refusal of 16777217 shows whole on the status line: \"" + refused + "\"");
        const int steps = theHold.NumUndoSteps();
        person.Check(person.ChooseBox(view, node, items[1]), "Parameter 002's box is chosen");
        const int chosenSteps = theHold.NumUndoSteps();
        field = person.Field(view, kIntegerField);
        if (person.Check(field != nullptr, "the rollout pane shows Parameter 002's field")) {
            person.Type(field, "99");
            person.StepUntil([&] { return Has(person.StatusText(), "follows"); }, 60);
            const std::string said = person.StatusText();
            person.Check(WordsBlock(items[1])->GetInt(kIntegerId, 0) == 12 && theHold.NumUndoSteps() == chosenSteps &&
                             said.find("Not set, it follows a wire") == 0 && Has(said, "\"Parameter 002\"") &&
                             Has(said, "\"Parameter 001\"") && !Has(said, "Parameter in"),
                         "99 typed into the following field is refused with words: the reason first, both items "
                         "by their Data View names: B " +
                             std::to_string(WordsBlock(items[1])->GetInt(kIntegerId, 0)) + ", \"" + said + "\"");
            person.Check(ShowsWhole(session.MainWindow()->StatusLine()),
                         "the refusal shows whole on the status line at the default size: \"" + said + "\"");
            const std::string png = TestFolder::InProcess("status-refusal.png");
            ui::PaintAll();
            ui::WriteWindowPng(session.MainWindow()->hwnd(), png);
            std::fprintf(stderr, "the main window with the refusal: %s\n", png.c_str());
        }
        (void)steps;
        // The next accepted value takes the refusal's place.
        person.ChooseBox(view, node, items[0]);
        field = person.Field(view, kIntegerField);
        person.Type(field, "20");
        person.StepUntil(
            [&] { return WordsBlock(items[0])->GetInt(kIntegerId, 0) == 20 && !Has(person.StatusText(), "follows"); });
        person.Check(WordsBlock(items[0])->GetInt(kIntegerId, 0) == 20 && !Has(person.StatusText(), "follows"),
                     "the next accepted value replaces the refusal: \"" + person.StatusText() + "\"");
    }
    // A Type change that cuts a wire: Parameter 005, a Float wired into
    // Spread's E3 (a socket of reals), is made an Integer in its rollout's
    // list (Float, then Integer): the wire no longer fits and goes; the
    // status line says which wire and that Undo brings it back, and Undo
    // does.
    {
        const std::string row = "Parameter 005's Type set to Integer: ";
        IPDViewItem* spread = ItemOf(items[kSpread]);
        HWND list = person.ChooseBox(view, node, items[4]) ? person.Field(view, kKindList) : nullptr;
        if (person.Check(list != nullptr, row + "its box is chosen and the pane shows its Type list")) {
            const int steps = theHold.NumUndoSteps();
            person.ChooseNext(list);
            person.StepUntil([&] { return Has(person.StatusText(), "Undo"); }, 80);
            const std::string said = person.StatusText();
            person.Check(WordsBlock(items[4])->GetInt(kKind, 0) == kKindInteger && !spread->GetInputNode(kSpreadE3) &&
                             theHold.NumUndoSteps() == steps + 1,
                         row + "the kind is Integer and Spread's E3 wire is cut, in one undo step");
            // The boxes show their dynamic names (the value, the distribution):
            // the words name them so.
            auto shown = [](ReferenceTarget* item) {
                CStr dynamic;
                return ItemOf(item)->GetDynamicName(dynamic) ? std::string(dynamic.data()) : std::string("?");
            };
            person.Check(
                said.find("Wire cut") == 0 && Has(said, "\"" + shown(items[4]) + "\" into input 3 of \"") &&
                    Has(said, "of \"" + shown(items[kSpread]) + "\"") && Has(said, "Undo brings it back"),
                row + "the status line says which wire was cut and that Undo brings it back: \"" + said + "\"");
            person.Check(ShowsWhole(session.MainWindow()->StatusLine()),
                         row + "the status line shows its words whole: \"" + said + "\"");
            const std::string png = TestFolder::InProcess("status-wire-cut.png");
            ui::PaintAll();
            ui::WriteWindowPng(session.MainWindow()->hwnd(), png);
            std::fprintf(stderr, "the main window with the cut wire told: %s\n", png.c_str());
            PostMessage(session.MainWindow()->hwnd(), WM_COMMAND, MAKEWPARAM(EditMainWindow::kUndo, 0), 0);
            person.StepUntil([&] { return spread->GetInputNode(kSpreadE3) == items[4]; });
            person.Check(
                spread->GetInputNode(kSpreadE3) == items[4] && WordsBlock(items[4])->GetInt(kKind, 0) == kKindFloat,
                row + "Undo brings the Float and its wire into Spread back");
        }
    }
    session.Close();
    return person.Failed() ? 1 : 0;
}

// `zavahost panel` on the demo scene, its Gravity node in the command
// panel, run in this process as the program runs it: once the panel shows,
// a person clicks "Active In Interval", then the first value field it
// enables (Time On), types "abc" and presses Return (through the server).
// The loop's idle pass drives the person; the panel is closed once its
// status line shows words, or after a while.
std::string g_panelScene;
struct PanelPerson {
    XTestInput x;
    int pass = 0;
    std::string typedInto;  // the field's value before
    std::string said;       // the panel's status line after
    bool whole = false;     // ... shown whole
};
// The status line along the panel's bottom.
constexpr int kPanelStatusLine = 1499;
void PanelStep(PanelPerson* person) {
    CommandPanel* panel = GetCOREInterface()->GetCommandPanel();
    if (!panel || !panel->IsOpen()) return;
    ++person->pass;
    // The Gravity operator's Time On field takes values once the operator is
    // active in an interval.
    if (person->pass == 15)
        for (HWND child : DescendantWindows(panel->GetHWnd()))
            if (GetWindowTextString(child) == "Active In Interval" && IsWindowVisible(child)) {
                RECT r{};
                GetWindowRect(child, &r);
                person->x.Click(r.left + 6, (r.top + r.bottom) / 2);
            }
    if (person->pass == 30) {
        for (HWND child : DescendantWindows(panel->GetHWnd()))
            if (WindowClassName(child) == CUSTEDITWINDOWCLASS && IsWindowVisible(child) && IsWindowEnabled(child)) {
                person->typedInto = GetWindowTextString(child);
                RECT r{};
                GetWindowRect(child, &r);
                person->x.Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
                person->x.Key(XK_End);
                for (int i = 0; i < 16; ++i) person->x.Key(XK_BackSpace);
                for (KeySym k : {KeySym(XK_a), KeySym(XK_b), KeySym(XK_c)}) person->x.Key(k);
                person->x.Key(XK_Return);
                break;
            }
    }
    HWND status = GetDlgItem(panel->GetHWnd(), kPanelStatusLine);
    const std::string said = status ? GetWindowTextString(status) : std::string();
    if ((person->pass > 30 && Has(said, "abc")) || person->pass > 600) {
        person->said = said;
        person->whole = status && IsWindowVisible(status) && ShowsWhole(status);
        ui::PaintAll();
        const std::string png = TestFolder::InProcess("panel-refusal.png");
        ui::WriteWindowPng(panel->GetHWnd(), png);
        std::fprintf(stderr, "the command panel after the refusal: %s\n", png.c_str());
        panel->Close();
        return;
    }
    PostIdleTask([person] { PanelStep(person); });
}

int PanelSession() {
    PanelPerson person;
    if (!person.x.Ready()) return 78;
    PostIdleTask([&person] { PanelStep(&person); });
    std::ostringstream out, err;
    const int code = RunPanelCommand({g_panelScene, "--node", "Gravity", "--plugins", PluginFolder()}, out, err);
    auto report = [](const std::string& row) {
        const std::string line = row + "\n";
        if (write(g_wordsReport, line.data(), line.size()) < 0) std::fputs(line.c_str(), stderr);
    };
    bool ok = true;
    auto check = [&](bool good, const std::string& row) {
        if (!good) report(row);
        ok = ok && good;
    };
    check(code == 0, "the panel command ends well: " + err.str());
    check(!person.typedInto.empty(), "the panel shows a value field to type into");
    check(Has(person.said, "\"abc\" is not a number") && Has(person.said, "stays " + person.typedInto),
          "the panel's status line says \"abc\" is not a number and the value it keeps (" + person.typedInto +
              "): it says \"" + person.said + "\"");
    check(person.whole, "the panel's status line shows its words whole: \"" + person.said + "\"");
    check(Has(err.str(), "\"abc\" is not a number"),
          "the error stream says \"abc\" is not a number: it says \"" + err.str() + "\"");
    return ok ? 0 : 1;
}

}  // namespace

TEST(StatusWords, ThePanelCommandShowsARefusal) {
    g_panelScene = TestFolder::InProcess("status-words-panel-demo.zvs");
    ProgramRun::Result demo =
        ProgramRun::Run({ZAVA_PROGRAM, "demo", "--frames", "2", "--particles-per-frame", "10", "--save", g_panelScene},
                        TestFolder::InProcess("status-words-panel-demo"));
    ASSERT_TRUE(demo.Exited(0)) << demo.Describe();
    TestXServer server;
    if (!server.StartOwn("1600x1600x24")) GTEST_SKIP() << "no X server could be started";
    ForkedSession run;
    ASSERT_NO_FATAL_FAILURE(RunForkedSession(run, g_wordsReport, PanelSession, 150));
    ASSERT_TRUE(run.exited) << "the panel crashed or hung; rows failed before: " << run.report;
    ASSERT_NE(run.code, 78) << "no XTest: libXtst.so.6 or the server's extension is missing";
    EXPECT_EQ(run.report, "") << "rows that failed:\n" << run.report;
    EXPECT_EQ(run.code, 0);
}

TEST(StatusWords, TypedValuesStoredOtherwiseAndRefusalsAreToldWholeOnTheStatusLine) {
    TestXServer server;
    if (!server.StartOwn("1600x1600x24")) GTEST_SKIP() << "no X server could be started";
    ForkedSession run;
    ASSERT_NO_FATAL_FAILURE(RunForkedSession(run, g_wordsReport, WordsSession, 150));
    ASSERT_TRUE(run.exited) << "the session crashed or hung; rows failed before: " << run.report;
    const int code = run.code;
    if (code == 77) GTEST_SKIP() << "SDL could not open the display";
    ASSERT_NE(code, 78) << "no XTest: libXtst.so.6 or the server's extension is missing";
    ASSERT_NE(code, 2) << "the editing session did not open";
    EXPECT_EQ(run.report, "") << "rows that failed:\n" << run.report;
    EXPECT_EQ(code, 0);
}

}  // namespace edit_test
