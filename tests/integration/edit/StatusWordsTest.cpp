// What the editor's status line says when a typed value is not stored as
// typed, under a person's mouse and keyboard: the editor runs the demo scene
// with a Cache Selective on an X server of the test's own with one more
// Data Operator, "Words", holding Parameters named as the Data View names
// them: "Parameter 001" (Integer, 7), "Parameter 002" (Integer, following
// 001 through a wire), "Parameter 003" (Time), "Parameter 004" (Seed),
// "Parameter 005" (Float, wired into the E3 socket of a Random, "Spread")
// and "Parameter 007" (World Unit). The person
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
// 16777217 typed into a World Unit field (007) is held as 16777216 and the
// line says so. Ctrl+Z's and Ctrl+Y's words give way to the next typed value
// and paste; the wiring dialog (Ctrl+W) opens clear of the status line and
// leaves the refusal it leads to readable; Use At changed on the scene's
// Cache Selective after its Update says how many recorded frames it cleared;
// once the undo history holds its 100 steps, a refusal still gives way to
// the next accepted value. `zavahost panel` shows a refusal ("abc" typed) on
// a status line of its own, with the history full, and the next accepted
// value gives the line back to nothing. In the Data View that the panel's
// "Edit Data Flow..." opens, a Type change that cuts a parameter wire and
// one that cuts a wire whose type no longer fits are told on the panel's
// status line with "Undo cannot bring it back": the panel has no Undo.
//
// Each session runs in a forked child and writes the rows that failed to a
// pipe, one line each. A headless table runs every source of status words
// against every kind of later action.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/DemoGraphBuilder.h"
#include "app/DemoScene.h"
#include "app/EditMainWindow.h"
#include "app/EditSession.h"
#include "app/HostCommand.h"
#include "host/base/IdleQueue.h"
#include "host/scene/CommandPanel.h"
#include "host/scene/Interface.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/params/IParamMap2.h"
#include "host/params/ParamWire.h"
#include "host/params/ParamWireDialog.h"
#include "host/scene/SceneFile.h"
#include "host/scene/INode.h"
#include "host/ui/Backend.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "tests/integration/edit/EditTestSupport.h"
#include "tests/integration/edit/RealSession.h"
#include "tests/support/DemoRunFixtures.h"
#include "tests/support/ForkedSession.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestFolder.h"
#include "tests/support/XServer.h"

// Last: the X headers' macros.
#include "tests/support/XTestOnWindow.h"

namespace edit_test {

namespace {

constexpr Class_ID kWordsParameterClass(0x43ca0715, 0x21083d00);
// The Parameter's block: its kind and values; the fields of its rollout.
constexpr ParamID kKind = 0, kFloatId = 2, kIntegerId = 3, kTimeId = 5, kWorldId = 6, kSeedId = 10;
constexpr int kKindInteger = 0, kKindFloat = 1, kKindTime = 2, kKindWorld = 3, kKindSeed = 7;
constexpr int kIntegerField = 1109, kTimeField = 1107, kWorldField = 1112, kSeedField = 1040, kKindList = 1136;
// The Cache Selective's Use At (its list in the rollout), Update range and
// Total K, and its Update button.
constexpr ParamID kCacheUseAt = 0, kCacheUpdateRangeType = 9, kCacheUpdateStart = 10, kCacheUpdateEnd = 11,
                  kCacheTotalK = 24;
constexpr int kCacheUseAtList = 1110, kCacheUpdateButton = 1046;
// The Random's block: a vector uniform in a box, its E3 socket driving the
// box's size; its place among Words' items.
constexpr ParamID kRandomOutput = 0, kRandomVectorDistribution = 3, kRandomUseE3 = 15;
constexpr int kRandomVector = 2, kRandomBox = 3, kSpreadE3 = 2;
constexpr int kWordsItems = 7, kSpread = 5, kWorld = 6;
// Integer_Value, sub-animatable 2 of the block: what a wire reads and drives.
constexpr int kIntegerSub = 2;
// The graph window's box: a 7-pixel socket row above a 25-pixel body.
constexpr int kWordsSocketRow = 7, kWordsBody = 25;

int g_wordsReport = -1;

IParamBlock2* WordsBlock(ReferenceTarget* item) { return item ? item->GetParamBlock(0) : nullptr; }

// The field with the control id in a Data View's rollout pane.
HWND WordsPaneField(HWND frame, int id) {
    for (HWND child : DescendantWindows(frame))
        if (WindowClassName(child) == ROLLUPWINDOWCLASS) {
            IRollupWindow* rollup = GetIRollup(child);
            HWND found = nullptr;
            for (int i = 0; rollup && i < rollup->GetNumPanels() && !found; ++i)
                if (HWND dlg = rollup->GetPanelDlg(i); dlg && GetDlgItem(dlg, id) && IsWindowVisible(GetDlgItem(dlg, id)))
                    found = GetDlgItem(dlg, id);
            if (rollup) ReleaseIRollup(rollup);
            if (found) return found;
        }
    return nullptr;
}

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
    // A click at p on `window` once the server shows it there, the
    // program's loop running meanwhile.
    void ClickOn(HWND window, POINT p) {
        ClickOnWindow(x_, window, p, [this] { RealSteps(session_, 1); });
    }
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
            ClickOn(graph, box);
            StepUntil([&] { return theHold.NumUndoSteps() > steps; });
        }
        RealSteps(session_, 3);
        return chosen();
    }
    // The field with the control id in the Data View's rollout pane.
    HWND Field(HWND frame, int id) { return WordsPaneField(frame, id); }
    // The field emptied and `text` typed into it, then Return.
    void Type(HWND field, const std::string& text) {
        RECT r{};
        GetWindowRect(field, &r);
        ClickOn(field, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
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
        ClickOn(list, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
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

// "Words": a Data Operator of the scene with five named Parameters, a
// Random and a sixth Parameter (007, World Unit), not an edit of the
// person's (the history stays empty): 002 follows 001 through a parameter
// wire; 005, a Float, is wired into the Random's E3 socket (a vector
// uniform in a box, E3 driving its size).
bool AddWordsOperator(INode** node, ReferenceTarget* items[kWordsItems]) {
    Interface* ip = GetCOREInterface();
    HoldSuspendGuard quiet;
    auto* object =
        static_cast<Object*>(static_cast<Animatable*>(CreateInstance(demo::kOperatorSuper, demo::kDataOperatorID)));
    if (!object) return false;
    *node = ip->CreateObjectNode(object, "Words");
    ICVNDataOperator* op = DataOperatorOf(*node);
    const int kinds[kWordsItems] = {kKindInteger, kKindInteger, kKindTime, kKindSeed, kKindFloat, 0, kKindWorld};
    for (int i = 0; i < kWordsItems; ++i) {
        const bool random = i == kSpread;
        items[i] = static_cast<ReferenceTarget*>(static_cast<Animatable*>(
            CreateInstance(demo::kSubOperatorSuper, random ? demo::kRandomID : kWordsParameterClass)));
        if (!op || !items[i] || !op->AddSubOperator(items[i])) return false;
        demo::Place(items[i], random || i == kWorld ? 1 : 0, random ? 4 : i == kWorld ? 0 : i);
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

// The demo scene with a Cache Selective in Event 1 (its Update records a
// range of frames), saved to a file of the process's own: the scene the
// words session opens.
std::string WordsCacheScene() {
    std::string error;
    if (!PrepareDemoHost(PluginFolder(), error)) return std::string();
    GetCOREInterface()->ResetScene();
    if (!BuildCacheSelectiveScene(40, 10, error)) return std::string();
    const std::string file = TestFolder::InProcess("status-words-cache.zvs");
    if (SaveSceneFile(file, &error) != IO_OK) return std::string();
    GetCOREInterface()->ResetScene();
    return file;
}

// A screen rectangle's overlap with another.
bool WordsOverlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

int WordsSession() {
    // The person's own answers: no test responders in this session.
    ui::SetMessageBoxResponder(nullptr);
    ui::SetMenuResponder(nullptr);
    ui::SetDialogResponder(nullptr);
    EditOptions options = DemoOptions();
    options.scene = WordsCacheScene();
    if (options.scene.empty()) return 2;
    options.saveTo = TestFolder::InProcess("status-words-saved.zvs");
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
    // A World Unit field shows three decimals: 16777217 typed there is held
    // as the float nearest it, 16777216 (a float holds every integer only
    // up to 2^24), and the line says what was stored.
    {
        const std::string what = "16777217 typed into Parameter 007's World Unit field";
        HWND field = person.ChooseBox(view, node, items[kWorld]) ? person.Field(view, kWorldField) : nullptr;
        if (person.Check(field != nullptr, what + ": its box is chosen and the pane shows the field")) {
            person.Type(field, "16777217");
            person.StepUntil([&] { return Has(person.StatusText(), "16777217"); }, 60);
            const std::string said = person.StatusText();
            const float stored = WordsBlock(items[kWorld])->GetFloat(kWorldId, 0);
            person.Check(stored == 16777216.0f && Has(said, "Set to 16777216.000, not 16777217") &&
                             Has(said, "Parameter 007"),
                         what + " is stored as 16777216 and the line says so: stored " + std::to_string(stored) +
                             ", the status line says \"" + said + "\"");
        }
    }

    // Words of an undo or a redo give way to the next action: Ctrl+Z, then
    // a typed value; Ctrl+Z and Ctrl+Y, then a paste (Ctrl+C, Ctrl+V).
    {
        auto graphKeys = [&](KeySym key) {
            person.ChooseBox(view, node, items[2]);
            x.Key(key, XK_Control_L);
            RealSteps(session, 3);
        };
        graphKeys(XK_z);
        person.StepUntil([&] { return Has(person.StatusText(), "Undone: "); }, 60);
        const std::string undone = person.StatusText();
        if (person.Check(undone.rfind("Undone: ", 0) == 0, "Ctrl+Z says what it undid: \"" + undone + "\"")) {
            HWND field = person.ChooseBox(view, node, items[0]) ? person.Field(view, kIntegerField) : nullptr;
            if (field) person.Type(field, "31");
            person.StepUntil([&] { return WordsBlock(items[0])->GetInt(kIntegerId, 0) == 31; });
            RealSteps(session, 3);
            const std::string after = person.StatusText();
            person.Check(WordsBlock(items[0])->GetInt(kIntegerId, 0) == 31 && !Has(after, "Undone: "),
                         "a value typed after Ctrl+Z takes the place of \"" + undone + "\": the line says \"" +
                             after + "\"");
        }
        ICVNDataOperator* op = DataOperatorOf(node);
        graphKeys(XK_c);
        x.Key(XK_z, XK_Control_L);
        RealSteps(session, 3);
        x.Key(XK_y, XK_Control_L);
        person.StepUntil([&] { return Has(person.StatusText(), "Redone: "); }, 60);
        const std::string redone = person.StatusText();
        if (person.Check(redone.rfind("Redone: ", 0) == 0, "Ctrl+Y says what it redid: \"" + redone + "\"")) {
            const int before = op->NumSubOperators();
            x.Key(XK_v, XK_Control_L);
            person.StepUntil([&] { return op->NumSubOperators() > before; });
            RealSteps(session, 3);
            const std::string after = person.StatusText();
            person.Check(op->NumSubOperators() == before + 1 && !Has(after, "Redone: "),
                         "a paste after Ctrl+Y takes the place of \"" + redone + "\": " +
                             std::to_string(op->NumSubOperators() - before) + " pasted, the line says \"" + after +
                             "\"");
        }
    }

    // The wiring dialog (Ctrl+W on Parameter 001) opens clear of the main
    // window's status line at the default window size, and stays clear of
    // it when a refusal it leads to (16777217 typed into 001, which 002
    // follows) grows the line.
    {
        HWND status = session.MainWindow()->StatusLine();
        auto dialogCovers = [&](HWND dialog) {
            RECT d{}, line{};
            GetWindowRect(dialog, &d);
            GetWindowRect(status, &line);
            return WordsOverlap(d, line);
        };
        person.ChooseBox(view, node, items[0]);
        x.Key(XK_w, XK_Control_L);
        person.StepUntil([&] { return !OpenParamWireDialogs().empty(); }, 60);
        const std::vector<HWND> dialogs = OpenParamWireDialogs();
        if (person.Check(!dialogs.empty(), "Ctrl+W opens the wiring dialog")) {
            HWND dialog = dialogs.front();
            RealSteps(session, 3);
            const std::string wiring = person.StatusText();
            person.Check(Has(wiring, "Wiring ") && !dialogCovers(dialog),
                         "the wiring dialog opens clear of the status line, which says \"" + wiring + "\"");
            HWND field = person.Field(view, kIntegerField);
            if (field) person.Type(field, "16777217");
            person.StepUntil([&] { return Has(person.StatusText(), "16777217"); }, 60);
            ui::PaintAll();
            const std::string png = TestFolder::InProcess("status-wiring-dialog.png");
            ui::WriteScreenPng(session.MainWindow()->hwnd(), png);
            std::fprintf(stderr, "the main window beside the wiring dialog: %s\n", png.c_str());
            person.Check(Has(person.StatusText(), "16777217") && !dialogCovers(dialog),
                         "the refusal of 16777217 shows on a status line the wiring dialog leaves clear: \"" +
                             person.StatusText() + "\"");
            PostMessage(dialog, WM_CLOSE, 0, 0);
            RealSteps(session, 3);
        }
    }

    // Use At changed on a Cache Selective that holds recorded frames: every
    // frame goes, and the line says how many and that an Update records
    // them again. The cache is chosen in the main window's list, its Update
    // clicked in the command panel, Use At chosen in its list.
    {
        const std::string row = "Use At changed on a Cache Selective with recorded frames: ";
        INode* cacheNode = DemoRunFixtures::FindNodeNamed(GetCOREInterface()->GetRootNode(), "Cache Selective");
        HWND list = session.MainWindow()->OperatorList();
        const std::vector<std::string> entries = ListEntries(list);
        int index = -1;
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].rfind("Cache Selective (", 0) == 0) index = int(i);
        if (person.Check(cacheNode && index >= 0, row + "the cache is listed")) {
            RECT r{};
            SendMessage(list, LB_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&r));
            POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            ClientToScreen(list, &at);
            person.ClickOn(list, at);
            person.StepUntil([&] { return GetCOREInterface()->GetEditedNode() == cacheNode; });
            IParamBlock2* block = cacheNode->GetObjectRef()->GetParamBlock(0);
            IParamMap2* map = block->GetMap(0);
            HWND rollout = map ? map->GetHWnd() : nullptr;
            if (person.Check(rollout != nullptr, row + "its rollout shows in the command panel")) {
                // The frames an Update records: every frame of its range.
                const int tpf = GetCOREInterface()->GetTicksPerFrame();
                const bool custom = block->GetInt(kCacheUpdateRangeType, 0) == 1;
                const int from = custom ? block->GetInt(kCacheUpdateStart, 0) : 0;
                const int to = custom ? block->GetInt(kCacheUpdateEnd, 0) : 0;
                const int frames = (to - from) / tpf + 1;
                GetWindowRect(GetDlgItem(rollout, kCacheUpdateButton), &r);
                person.ClickOn(rollout, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
                person.StepUntil([&] { return block->GetInt(kCacheTotalK, 0) > 0; }, 200);
                RealSteps(session, 3);
                if (person.Check(custom && block->GetInt(kCacheTotalK, 0) > 0,
                                 row + "its Update records frames " + std::to_string(from / tpf) + " to " +
                                     std::to_string(to / tpf))) {
                    const int useAt = block->GetInt(kCacheUseAt, 0);
                    person.ChooseNext(GetDlgItem(rollout, kCacheUseAtList));
                    person.StepUntil([&] { return Has(person.StatusText(), "recorded frame"); }, 60);
                    const std::string said = person.StatusText();
                    const std::string count = std::to_string(frames) + " recorded frames cleared";
                    person.Check(block->GetInt(kCacheUseAt, 0) != useAt && block->GetInt(kCacheTotalK, 0) == 0 &&
                                     Has(said, count) && Has(said, "Use At") &&
                                     Has(said, "an Update records them again"),
                                 row + "Use At " + std::to_string(block->GetInt(kCacheUseAt, 0)) + ", Total K " +
                                     std::to_string(block->GetInt(kCacheTotalK, 0)) + "; the line should say \"" +
                                     count + "\" and that an Update records them again: \"" + said + "\"");
                }
            }
        }
    }

    // Once the undo history holds its 100 steps, a refusal still gives way
    // to the next accepted value: 104 values set in Parameter 001 as its
    // field sets them (one undo step each), the 105th typed, then 16777217
    // (refused: 002 follows 001), then 41.
    {
        const std::string row = "after 105 accepted values: ";
        for (int i = 0; i < 104; ++i) {
            theHold.Begin();
            WordsBlock(items[0])->SetValue(kIntegerId, 0, 100 + i);
            theHold.Accept("Parameter Change");
        }
        HWND field = person.ChooseBox(view, node, items[0]) ? person.Field(view, kIntegerField) : nullptr;
        if (person.Check(field != nullptr, row + "Parameter 001's field shows")) {
            person.Type(field, "40");
            person.StepUntil([&] { return WordsBlock(items[0])->GetInt(kIntegerId, 0) == 40; });
            person.Type(field, "16777217");
            person.StepUntil([&] { return Has(person.StatusText(), "16777217"); }, 60);
            const std::string refused = person.StatusText();
            person.Check(theHold.NumUndoSteps() == theHold.GetUndoLimit() && Has(refused, "16777217"),
                         row + "the history is full (" + std::to_string(theHold.NumUndoSteps()) +
                             " steps) and 16777217 is refused: \"" + refused + "\"");
            person.Type(field, "41");
            person.StepUntil([&] {
                return WordsBlock(items[0])->GetInt(kIntegerId, 0) == 41 && !Has(person.StatusText(), "16777217");
            });
            person.Check(WordsBlock(items[0])->GetInt(kIntegerId, 0) == 41 && !Has(person.StatusText(), "16777217"),
                         row + "41 typed next takes the refusal's place: \"" + person.StatusText() + "\"");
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
    HWND field = nullptr;
    std::string typedInto;  // the field's value before
    std::string said;       // the panel's status line after
    bool whole = false;     // ... shown whole
    int steps = 0;          // the undo history's steps when "abc" was typed
    int acceptedAt = 0;     // the pass a number was typed after the refusal
    std::string after;      // the status line once that number was taken
    std::string fieldAfter; // ... and the field
};
// A step of the undo history as an accepted value makes one (a value's own
// record is the block's; this one only fills the history).
class PanelFillStep : public RestoreObj {
public:
    void Restore(int) override {}
    void Redo() override {}
};
// A click at p on a window of the panel once the server shows it there. The
// person acts from the loop's idle pass: the events go on meanwhile.
void PanelClick(PanelPerson* person, HWND window, POINT p) {
    ClickOnWindow(person->x, window, p, [] {
        ui::ProcessSdlEvents();
        usleep(10000);
    });
}
void PanelType(PanelPerson* person, const std::vector<KeySym>& keys) {
    RECT r{};
    GetWindowRect(person->field, &r);
    PanelClick(person, person->field, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    person->x.Key(XK_End);
    for (int i = 0; i < 16; ++i) person->x.Key(XK_BackSpace);
    for (KeySym k : keys) person->x.Key(k);
    person->x.Key(XK_Return);
}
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
                PanelClick(person, child, POINT{r.left + 6, (r.top + r.bottom) / 2});
            }
    // The history filled with 105 accepted steps: it holds its 100.
    if (person->pass == 25)
        for (int i = 0; i < 105; ++i) {
            theHold.Begin();
            theHold.Put(new PanelFillStep);
            theHold.Accept("Parameter Change");
        }
    if (person->pass == 30) {
        for (HWND child : DescendantWindows(panel->GetHWnd()))
            if (WindowClassName(child) == CUSTEDITWINDOWCLASS && IsWindowVisible(child) && IsWindowEnabled(child)) {
                person->typedInto = GetWindowTextString(child);
                person->field = child;
                person->steps = theHold.NumUndoSteps();
                PanelType(person, {KeySym(XK_a), KeySym(XK_b), KeySym(XK_c)});
                break;
            }
    }
    HWND status = GetDlgItem(panel->GetHWnd(), kPanelStatusLine);
    const std::string said = status ? GetWindowTextString(status) : std::string();
    const bool showing = status && IsWindowVisible(status) && !said.empty();
    if (person->acceptedAt == 0 && ((person->pass > 30 && Has(said, "abc")) || person->pass > 600)) {
        person->said = said;
        person->whole = showing && ShowsWhole(status);
        ui::PaintAll();
        const std::string png = TestFolder::InProcess("panel-refusal.png");
        ui::WriteWindowPng(panel->GetHWnd(), png);
        std::fprintf(stderr, "the command panel after the refusal: %s\n", png.c_str());
        if (!person->field || !Has(said, "abc")) {
            panel->Close();
            return;
        }
        // The next accepted value: 5 typed into the same field.
        person->acceptedAt = person->pass;
        PanelType(person, {KeySym(XK_5)});
    } else if (person->acceptedAt > 0 &&
               (!showing || person->pass > person->acceptedAt + 300)) {
        person->after = showing ? said : std::string();
        person->fieldAfter = GetWindowTextString(person->field);
        panel->Close();
        return;
    }
    PostIdleTask([person] { PanelStep(person); });
}

int PanelSession() {
    ui::SetMessageBoxResponder(nullptr);
    ui::SetMenuResponder(nullptr);
    ui::SetDialogResponder(nullptr);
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
    check(person.steps == theHold.GetUndoLimit(),
          "the undo history holds its " + std::to_string(theHold.GetUndoLimit()) + " steps when \"abc\" is typed: " +
              std::to_string(person.steps));
    check(person.acceptedAt > 0 && person.after.empty() && person.fieldAfter == "5",
          "5 typed after the refusal is taken and gives the status line back to nothing: the field shows \"" +
              person.fieldAfter + "\", the line says \"" + person.after + "\"");
    return ok ? 0 : 1;
}

// `zavahost panel` on a scene holding only "Words" (see AddWordsOperator),
// its node in the command panel, run in this process as the program runs
// it. The panel has no Undo, so words about cut wires must not promise one.
// A person clicks "Edit Data Flow..." in the panel, and in the Data View
// that opens chooses from Types lists: Parameter 002's (Integer, following
// 001 through a parameter wire) the kind after Integer, which cuts that
// wire; then Parameter 005's (Float, wired into Spread's E3) the kind after
// Float, Integer, which cuts its wire into Spread because its type no
// longer fits. After each the panel's status line says which wire was cut
// and that Undo cannot bring it back. All input goes through the server.
std::string g_panelWiresScene;
struct PanelWireRow {
    const char* item;      // the Parameter whose Type is changed
    const char* heading;   // how the status line's words begin
    std::string said;      // the status line once the wire was cut
    bool whole = false;    // ... shown whole
    bool cut = false;      // the wire is gone after the change
    bool changed = false;  // the kind changed
};
struct PanelWirePerson {
    XTestInput x;
    int pass = 0;
    int stage = 0;  // 0 the panel, 1 the Data View, 2 a box chosen, 3 the list dropped, 4 the words awaited
    int since = 0;  // the pass the stage began
    int tries = 0;
    size_t row = 0;
    int kindBefore = -1;
    HWND view = nullptr;
    std::string stopped;  // where the session gave up
    PanelWireRow rows[2] = {{"Parameter 002", "Wire cut: ", "", false, false, false},
                            {"Parameter 005", "Wire cut, its type no longer fits: ", "", false, false, false}};
};
void PanelWireStep(PanelWirePerson* person) {
    CommandPanel* panel = GetCOREInterface()->GetCommandPanel();
    if (!panel || !panel->IsOpen()) return;
    ++person->pass;
    auto next = [person](int stage) {
        person->stage = stage;
        person->since = person->pass;
        person->tries = 0;
    };
    auto stop = [&](const std::string& why) {
        person->stopped = why;
        panel->Close();
    };
    auto centre = [](HWND w) {
        RECT r{};
        GetWindowRect(w, &r);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    // Whether the server shows, at p, the top-level window holding w where
    // the program placed it.
    // (A window just opened or moved may not be there yet for a moment;
    // after a while the hand presses anyway.)
    auto shows = [person](HWND w, POINT p) {
        RECT r{};
        GetWindowRect(GetAncestorTopLevel(w), &r);
        const bool there = person->x.Shows(p.x, p.y, r.left, r.top, r.right, r.bottom);
        if (!there && person->pass % 100 == 0)
            std::fprintf(stderr, "waiting for the server to show %ld,%ld in %ld,%ld-%ld,%ld\n", long(p.x), long(p.y),
                         long(r.left), long(r.top), long(r.right), long(r.bottom));
        return there || person->pass - person->since > 200;
    };
    INode* node = nullptr;
    for (INode* n : GetCOREInterface()->AllNodes())
        if (std::string(n->GetName()) == "Words") node = n;
    ICVNDataOperator* op = DataOperatorOf(node);
    HWND status = GetDlgItem(panel->GetHWnd(), kPanelStatusLine);
    const std::string said = status && IsWindowVisible(status) ? GetWindowTextString(status) : std::string();
    const int waited = person->pass - person->since;
    PanelWireRow* row = person->row < 2 ? &person->rows[person->row] : nullptr;
    ReferenceTarget* item = row ? SubOperatorNamed(op, row->item) : nullptr;
    ReferenceTarget* spread = SubOperatorNamed(op, "Spread");
    if (!op || !spread || (row && !item)) return stop("Words, its Parameters and Spread are in the loaded scene");
    if (person->stage == 0 && person->pass >= 15) {
        // The Data Operator's Control rollout: "Edit Data Flow...".
        HWND button = nullptr;
        for (HWND child : DescendantWindows(panel->GetHWnd()))
            if (GetWindowTextString(child) == "Edit Data Flow..." && IsWindowVisible(child)) button = child;
        if (!button) return stop("the panel shows Words' \"Edit Data Flow...\" button");
        if (shows(button, centre(button))) {
            person->x.Click(centre(button).x, centre(button).y);
            next(1);
        }
    } else if (person->stage == 1) {
        HWND tops[64];
        const int count = ui::TopLevelWindows(tops, 64);
        for (int i = 0; i < count && i < 64 && !person->view; ++i)
            if (WindowClassName(tops[i]) == "Particle Data View Dialog" && GetWindowTextString(tops[i]) == "Words" &&
                IsWindowVisible(tops[i]))
                person->view = tops[i];
        if (person->view) {
            // Beside the panel, clear of it.
            RECT p{};
            GetWindowRect(panel->GetHWnd(), &p);
            SetWindowPos(person->view, nullptr, p.right + 10 + 880 <= 1600 ? p.right + 10 : 0, 0, 880, 700,
                         SWP_NOZORDER);
            next(2);
        } else if (waited > 300) {
            return stop("\"Edit Data Flow...\" opens Words' Data View");
        }
    } else if (person->stage == 2 && row) {
        // A click on the item's box until it is the one selected and the
        // pane shows its Type list.
        const bool chosen = op->NumSelectedSubOperators() == 1 && op->GetSelectedSubOperator(0) == item;
        if (chosen && WordsPaneField(person->view, kKindList)) {
            person->kindBefore = WordsBlock(item)->GetInt(kKind, 0);
            const POINT list = centre(WordsPaneField(person->view, kKindList));
            if (shows(WordsPaneField(person->view, kKindList), list)) {
                person->x.Click(list.x, list.y);
                next(3);
            }
        } else if (waited >= 40 * person->tries) {
            if (person->tries == 5) return stop(std::string(row->item) + "'s box is chosen and shows its Type list");
            ++person->tries;
            HWND graph = nullptr;
            for (HWND child : DescendantWindows(person->view))
                if (GetWindowTextString(child) == "DataMap") graph = child;
            if (!graph) return stop("the Data View shows its graph");
            IPDViewItem* it = ItemOf(item);
            int x = 0, y = 0;
            it->GetLocation(x, y);
            POINT box{x + it->GetWidth() / 2 - op->GetPDViewScrollX(),
                      y + kWordsSocketRow + kWordsBody / 2 - op->GetPDViewScrollY()};
            ClientToScreen(graph, &box);
            if (shows(graph, box)) person->x.Click(box.x, box.y);
        }
    } else if (person->stage == 3 && waited >= 5) {
        // The list dropped: the next kind chosen.
        person->x.Key(XK_Down);
        person->x.Key(XK_Return);
        next(4);
    } else if (person->stage == 4 && row) {
        if (said.rfind(row->heading, 0) == 0 || waited > 300) {
            row->said = said;
            row->whole = ShowsWhole(status);
            row->changed = WordsBlock(item)->GetInt(kKind, 0) != person->kindBefore;
            row->cut = person->row == 0 ? !dynamic_cast<ParamWireControl*>(WordsBlock(item)->GetController(kIntegerId))
                                        : ItemOf(spread)->GetInputNode(kSpreadE3) == nullptr;
            ui::PaintAll();
            const std::string png = TestFolder::InProcess("panel-wire-cut-" + std::to_string(person->row + 1) + ".png");
            ui::WriteWindowPng(panel->GetHWnd(), png);
            std::fprintf(stderr, "the command panel after %s's Type changed: %s\n", row->item, png.c_str());
            ++person->row;
            if (person->row == 2) {
                panel->Close();
                return;
            }
            next(2);
        }
    }
    if (person->pass > 3000) return stop("the session ends in time");
    PostIdleTask([person] { PanelWireStep(person); });
}

int PanelWiresSession() {
    ui::SetMessageBoxResponder(nullptr);
    ui::SetMenuResponder(nullptr);
    ui::SetDialogResponder(nullptr);
    PanelWirePerson person;
    if (!person.x.Ready()) return 78;
    auto report = [](const std::string& row) {
        const std::string line = row + "\n";
        if (write(g_wordsReport, line.data(), line.size()) < 0) std::fputs(line.c_str(), stderr);
    };
    {
        std::string error;
        INode* node = nullptr;
        ReferenceTarget* items[kWordsItems] = {};
        if (!PrepareDemoHost(PluginFolder(), error)) {
            report("the demo host is ready: " + error);
            return 1;
        }
        GetCOREInterface()->ResetScene();
        if (!AddWordsOperator(&node, items) || SaveSceneFile(g_panelWiresScene, &error) != IO_OK) {
            report("a scene with Words is saved: " + error);
            return 1;
        }
        GetCOREInterface()->ResetScene();
    }
    PostIdleTask([&person] { PanelWireStep(&person); });
    std::ostringstream out, err;
    const int code = RunPanelCommand({g_panelWiresScene, "--node", "Words", "--plugins", PluginFolder()}, out, err);
    bool ok = true;
    auto check = [&](bool good, const std::string& row) {
        if (!good) report(row);
        ok = ok && good;
    };
    check(code == 0, "the panel command ends well: " + err.str());
    check(person.stopped.empty(), "the session went on until: " + person.stopped);
    for (const PanelWireRow& row : person.rows) {
        const std::string what = std::string(row.item) + "'s Type changed in the panel's Data View: ";
        check(row.changed && row.cut, what + "the kind changed and the wire is cut");
        const char* names = row.item == std::string("Parameter 002") ? "Parameter 002" : "into input 3 of";
        check(row.said.rfind(row.heading, 0) == 0 && Has(row.said, names),
              what + "the panel's status line says which wire was cut: \"" + row.said + "\"");
        check(Has(row.said, "Undo cannot bring it back.") && !Has(row.said, "Undo brings"),
              what + "the panel's status line says Undo cannot bring it back, the panel having no Undo: \"" +
                  row.said + "\"");
        check(row.whole, what + "the panel's status line shows its words whole: \"" + row.said + "\"");
    }
    check(!Has(err.str(), "Undo brings") && Has(err.str(), "Undo cannot bring it back."),
          "the error stream promises no Undo either: \"" + err.str() + "\"");
    check(theHold.UndoOffered(), "the program offers Undo again once the panel command has ended");
    return ok ? 0 : 1;
}

}  // namespace

// Headless as the X sessions' children are not: the fixture's responders
// answer the boxes and menus of the table below.
class StatusWords : public EditSessionTest {};

// Every source of status words, each followed by every kind of later
// action, in the demo's Data View with a Parameter "Count" (Integer) added:
// the words of the source stay until the action, which puts its own words
// there (an undo or a redo) or gives the line back to the session's
// summary. Before each source the row's target is chosen and a value of
// Count set as its field sets it (one undo step), so that the undo and redo
// of a source play that step, not the choice.
TEST_F(StatusWords, WordsOfEverySourceGiveWayToEveryKindOfLaterAction) {
    Open();
    ICVNDataOperator* op = Current();
    ASSERT_NE(op, nullptr);
    // A view tall enough for the copies the rows place below the boxes.
    SetWindowPos(session.CurrentDataView(), nullptr, 0, 0, 1200, 1150, SWP_NOZORDER);
    Steps();
    ReferenceTarget* count = nullptr;
    {
        HoldSuspendGuard quiet;
        count = static_cast<ReferenceTarget*>(
            static_cast<Animatable*>(CreateInstance(demo::kSubOperatorSuper, kWordsParameterClass)));
        ASSERT_TRUE(count && op->AddSubOperator(count));
        ItemOf(count)->SetName(CStr("Count"));
        WordsBlock(count)->SetValue(kKind, 0, kKindInteger);
        const POINT free = FreeSpace();
        ItemOf(count)->SetLocation(free.x + op->GetPDViewScrollX(), free.y + op->GetPDViewScrollY());
    }
    theHold.ClearHistory();
    Steps();
    std::vector<ReferenceTarget*> original;
    for (int i = 0; i < op->NumSubOperators(); ++i) original.push_back(op->GetSubOperator(i));
    // A click on the box until it is the one selected (a click on a box
    // already selected may start a drag of the selection instead).
    auto choose = [&](ReferenceTarget* item) {
        auto chosen = [&] { return op->NumSelectedSubOperators() == 1 && op->GetSelectedSubOperator(0) == item; };
        for (int click = 0; click < 3 && !chosen(); ++click) {
            Click(BoxCentre(item));
            Steps();
        }
        return chosen();
    };
    auto type = [&](const std::string& text) {
        HWND field = WordsPaneField(session.CurrentDataView(), kIntegerField);
        if (!field) return false;
        SetFocus(field);
        SendMessage(field, EM_SETSEL, 0, -1);
        ui::TypeText(text);
        Key(VK_RETURN);
        Steps();
        return true;
    };
    int value = 0;
    auto valueStep = [&] {
        theHold.Begin();
        WordsBlock(count)->SetValue(kFloatId, 0, float(++value));
        theHold.Accept("Parameter Change");
        Steps();
    };
    // A pasted copy of Count, placed apart and chosen.
    auto pastedCopy = [&](bool instanced) -> ReferenceTarget* {
        choose(count);
        const int before = op->NumSubOperators();
        std::vector<ReferenceTarget*> known;
        for (int i = 0; i < before; ++i) known.push_back(op->GetSubOperator(i));
        if (instanced) {
            Control('C');  // Count itself, not a copy a cut left there
            Responded().menuPath = {"Paste Instanced"};
            RightClick(ToScreen(FreeSpace()));
        } else {
            Control('V');
        }
        if (op->NumSubOperators() != before + 1) return nullptr;
        ReferenceTarget* copy = nullptr;
        for (int i = 0; i < op->NumSubOperators(); ++i)
            if (std::find(known.begin(), known.end(), op->GetSubOperator(i)) == known.end()) copy = op->GetSubOperator(i);
        if (!copy) return nullptr;
        {
            HoldSuspendGuard quiet;
            const POINT free = FreeSpace();
            ItemOf(copy)->SetLocation(free.x + op->GetPDViewScrollX(), free.y + op->GetPDViewScrollY());
        }
        Steps();
        return choose(copy) ? copy : nullptr;
    };
    choose(count);
    Control('C');
    const std::string rest = GetWindowTextString(session.MainWindow()->StatusLine());
    ASSERT_NE(rest.find("Data Operator"), std::string::npos) << rest;

    struct Source {
        const char* what;
        std::function<bool()> make;
        const char* shows;  // how its words begin
        bool keepsRedo;     // it leaves the redo history as it was
    };
    const Source sources[] = {
        {"a value stored otherwise (3.5 into an integer)", [&] { return type("3.5"); }, "Set to 4, not 3.5", false},
        {"Ctrl+Z", [&] { Control('Z'); return true; }, "Undone: Parameter Change", true},
        {"Ctrl+Z, Ctrl+Y", [&] { Control('Z'); Control('Y'); return true; }, "Redone: Parameter Change", true},
        {"Ctrl+S", [&] { Control('S'); return true; }, "Saved ", true},
        {"Ctrl+W", [&] { Control('W'); return true; }, "Wiring ", true},
    };
    struct Later {
        const char* what;
        std::function<bool()> prepare;  // chooses the target (before the source)
        std::function<bool()> act;
        bool needsRedo = false;
    };
    ReferenceTarget* target = nullptr;
    int typed = 0, renamed = 0;
    const Later laters[] = {
        {"a typed value", [&] { return choose(count); },
         [&] { return type(std::to_string(5 + (typed++ % 2))); }},
        {"a paste (Ctrl+V)", [&] { return choose(count); }, [&] {
             const int before = op->NumSubOperators();
             Control('V');
             return op->NumSubOperators() == before + 1;
         }},
        {"a rename (F2)", [&] { return choose(count); }, [&] {
             Key(VK_F2);
             ui::TypeText("Count " + std::to_string(++renamed));
             Key(VK_RETURN);
             Steps();
             return std::string(ItemOf(count)->GetName().data()) == "Count " + std::to_string(renamed);
         }},
        {"a cut (Ctrl+X)", [&] { return (target = pastedCopy(false)) != nullptr; }, [&] {
             Control('X');
             return !op->HasSubOperator(target);
         }},
        {"a delete", [&] { return (target = pastedCopy(false)) != nullptr; }, [&] {
             Key(VK_DELETE);
             return !op->HasSubOperator(target);
         }},
        {"Make Unique", [&] { return (target = pastedCopy(true)) != nullptr; }, [&] {
             Responded().menuPath = {"Make Unique"};
             if (!ItemOf(target)->IsInstanced()) return false;
             RightClick(BoxCentre(target));
             return !ItemOf(target)->IsInstanced();
         }},
        {"an undo (Ctrl+Z)", [&] { return choose(count); }, [&] { Control('Z'); return true; }},
        {"a redo (Ctrl+Y)", [&] { return choose(count); }, [&] { Control('Y'); return true; }, true},
    };
    for (const Later& later : laters)
        for (const Source& source : sources) {
            if (later.needsRedo && !source.keepsRedo) continue;  // the source's own step leaves nothing to redo
            SCOPED_TRACE(std::string(source.what) + ", then " + later.what);
            ASSERT_TRUE(later.prepare()) << "the target is ready";
            valueStep();
            if (later.needsRedo) {
                // A step undone before the source: there is one to redo.
                valueStep();
                Control('Z');
            }
            // The keys go to the graph (a typed value left them in its field).
            SetFocus(Graph());
            ASSERT_TRUE(source.make());
            Steps();
            // ... again (the wiring dialog took them).
            SetFocus(Graph());
            const std::string said = GetWindowTextString(session.MainWindow()->StatusLine());
            EXPECT_EQ(said.rfind(source.shows, 0), 0u) << said;
            // What the line says after the action: an undo and a redo say
            // what they played, the rest give the line back to the summary.
            const std::string undoLabel = theHold.LastUndoLabel(), redoLabel = theHold.NextRedoLabel();
            const bool undo = std::string(later.what) == "an undo (Ctrl+Z)";
            EXPECT_TRUE(later.act()) << "the action did its work";
            Steps();
            const std::string expected = undo ? "Undone: " + undoLabel : later.needsRedo ? "Redone: " + redoLabel : rest;
            EXPECT_EQ(GetWindowTextString(session.MainWindow()->StatusLine()), expected) << "the source said \"" << said << "\"";
            for (HWND dialog : OpenParamWireDialogs()) SendMessage(dialog, WM_CLOSE, 0, 0);
            // Copies left by the row go, so that the next rows' boxes lie apart.
            for (int i = op->NumSubOperators() - 1; i >= 0; --i) {
                ReferenceTarget* item = op->GetSubOperator(i);
                if (std::find(original.begin(), original.end(), item) != original.end()) continue;
                {
                    HoldSuspendGuard quiet;
                    const POINT free = FreeSpace();
                    ItemOf(item)->SetLocation(free.x + op->GetPDViewScrollX(), free.y + op->GetPDViewScrollY());
                }
                Steps();
                choose(item);
                Key(VK_DELETE);
            }
            Steps();
        }
}

// The wiring dialog opens on the screen and clear of the status line's
// shown part wherever the main window stands: at its default place, at the
// screen's top, with its bottom on the screen's bottom edge, and hanging
// below that edge (its status line off the screen).
TEST_F(StatusWords, TheWiringDialogOpensOnTheScreenClearOfTheStatusLine) {
    Open();
    ICVNDataOperator* op = Current();
    ASSERT_NE(op, nullptr);
    auto choose = [&](ReferenceTarget* item) {
        for (int click = 0; click < 3 && !(op->NumSelectedSubOperators() == 1 && op->GetSelectedSubOperator(0) == item);
             ++click) {
            Click(BoxCentre(item));
            Steps();
        }
        SetFocus(Graph());
    };
    // A box with a parameter the wiring dialog shows.
    ReferenceTarget* item = nullptr;
    for (int i = 0; i < op->NumSubOperators() && !item; ++i) {
        choose(op->GetSubOperator(i));
        Control('W');
        Steps();
        for (HWND dialog : OpenParamWireDialogs()) {
            item = op->GetSubOperator(i);
            SendMessage(dialog, WM_CLOSE, 0, 0);
        }
        Steps();
    }
    ASSERT_NE(item, nullptr) << "no box of the view can be wired";
    HWND main = session.MainWindow()->hwnd();
    RECT home{};
    GetWindowRect(main, &home);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetMonitorInfo(MonitorFromPoint(POINT{home.left, home.top}, MONITOR_DEFAULTTONEAREST), &info));
    const RECT screen = info.rcMonitor;
    const LONG height = home.bottom - home.top;
    struct Row {
        const char* where;
        LONG top;
    };
    const Row rows[] = {{"at its default place", home.top},
                        {"at the screen's top", screen.top},
                        {"with its bottom on the screen's bottom edge", screen.bottom - height},
                        {"hanging a third below the screen's bottom edge", screen.bottom - 2 * height / 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.where);
        SetWindowPos(main, nullptr, home.left, row.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        Steps();
        choose(item);
        Control('W');
        Steps();
        const std::vector<HWND> dialogs = OpenParamWireDialogs();
        ASSERT_EQ(dialogs.size(), 1u) << "Ctrl+W opens one wiring dialog; the line says \""
                                      << GetWindowTextString(session.MainWindow()->StatusLine()) << "\"";
        RECT d{}, line{};
        GetWindowRect(dialogs.front(), &d);
        GetWindowRect(session.MainWindow()->StatusLine(), &line);
        EXPECT_TRUE(d.left >= screen.left && d.top >= screen.top && d.right <= screen.right && d.bottom <= screen.bottom)
            << "the dialog lies at " << d.left << "," << d.top << " to " << d.right << "," << d.bottom
            << " on a screen to " << screen.right << "," << screen.bottom;
        const RECT shown{line.left, line.top, line.right, std::min(line.bottom, screen.bottom)};
        if (shown.bottom > shown.top) {
            EXPECT_FALSE(WordsOverlap(d, shown)) << "the dialog covers the status line";
        }
        SendMessage(dialogs.front(), WM_CLOSE, 0, 0);
        Steps();
    }
}

// Ctrl+W on a box dragged from the depot, still under its default name: the
// status line names it as its box does, without the space a default name
// keeps for a number (`"Switch"`, not `"Switch "`), both where the dialog
// opens on it and where it has no parameter the dialog can show (an Output
// New); a box that shows a value of its own (a Parameter's) is named by it.
TEST_F(StatusWords, CtrlWNamesAFreshBoxByTheNameItsBoxShows) {
    Open();
    ICVNDataOperator* op = Current();
    ASSERT_NE(op, nullptr);
    // A view tall enough for a box placed below the demo's.
    SetWindowPos(session.CurrentDataView(), nullptr, 0, 0, 1200, 1150, SWP_NOZORDER);
    Steps();
    struct Row {
        const char* entry;  // in the depot
        const char* said;   // how the status line begins ("" where the box shows a value)
    };
    const Row rows[] = {
        {"Switch", "Wiring \"Switch\" of Launch with itself"},
        {"Output New", "Wire Parameters: \"Output New\" of Launch has no parameter the wiring dialog can show."},
        {"Parameter", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.entry);
        const int before = op->NumSubOperators();
        ASSERT_TRUE(DragDepotEntry(row.entry, ToScreen(FreeSpace())) && op->NumSubOperators() == before + 1)
            << "the depot's entry adds a box";
        ReferenceTarget* item = op->GetSubOperator(before);
        auto chosen = [&] { return op->NumSelectedSubOperators() == 1 && op->GetSelectedSubOperator(0) == item; };
        for (int click = 0; click < 3 && !chosen(); ++click) {
            Click(BoxCentre(item));
            Steps();
        }
        ASSERT_TRUE(chosen()) << "a click chooses the new box";
        SetFocus(Graph());
        Control('W');
        Steps();
        const std::string said = GetWindowTextString(session.MainWindow()->StatusLine());
        // The first name in quotes: the new box's.
        const size_t open = said.find('"'), close = open == std::string::npos ? open : said.find('"', open + 1);
        const std::string named = close == std::string::npos ? std::string() : said.substr(open + 1, close - open - 1);
        EXPECT_EQ(said.rfind(row.said, 0), 0u) << said;
        EXPECT_TRUE(!named.empty() && named.back() != ' ' && named.front() != ' ') << said;
        for (HWND dialog : OpenParamWireDialogs()) SendMessage(dialog, WM_CLOSE, 0, 0);
        Steps();
        // The box goes, so that the next one lies where this one did.
        SetFocus(Graph());
        Key(VK_DELETE);
        Steps();
        EXPECT_FALSE(op->HasSubOperator(item)) << "Delete takes the box away";
    }
}

TEST_F(StatusWords, ThePanelCommandShowsARefusal) {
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

TEST_F(StatusWords, ThePanelCommandTellsCutWiresWithoutPromisingUndo) {
    g_panelWiresScene = TestFolder::InProcess("status-words-panel-wires.zvs");
    TestXServer server;
    if (!server.StartOwn("1600x1600x24")) GTEST_SKIP() << "no X server could be started";
    ForkedSession run;
    ASSERT_NO_FATAL_FAILURE(RunForkedSession(run, g_wordsReport, PanelWiresSession, 150));
    ASSERT_TRUE(run.exited) << "the panel crashed or hung; rows failed before: " << run.report;
    ASSERT_NE(run.code, 78) << "no XTest: libXtst.so.6 or the server's extension is missing";
    EXPECT_EQ(run.report, "") << "rows that failed:\n" << run.report;
    EXPECT_EQ(run.code, 0);
}

TEST_F(StatusWords, TypedValuesStoredOtherwiseAndRefusalsAreToldWholeOnTheStatusLine) {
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
