// What the editor's status line says when a typed value is not stored as
// typed, under a person's mouse and keyboard: the editor runs the demo scene
// on an X server of the test's own with one more Data Operator, "Words",
// holding four Parameters named as the Data View names them: "Parameter 001"
// (Integer, 7), "Parameter 002" (Integer, following 001 through a wire),
// "Parameter 003" (Time) and "Parameter 004" (Seed). The person clicks a
// box, types into its field in the Data View's rollout pane and presses
// Return; every input goes through the server (XTest).
//
// Rows: a number past an integer's range, one past what an int holds, a
// fraction in an integer field, a time past its range and a seed past its
// range are stored clamped or rounded, and the status line names both
// numbers; a number typed into the following field is refused with words
// that lead with the reason and name the item and its source by their Data
// View names; the line shows its words whole at the main window's default
// size and gives way to the next accepted value.
//
// The session runs in a forked child and writes the rows that failed to a
// pipe, one line each.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/DemoGraphBuilder.h"
#include "app/EditMainWindow.h"
#include "app/EditSession.h"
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
#include "tests/support/TestFolder.h"
#include "tests/support/XServer.h"

// Last: the X headers' macros.
#include "tests/support/XTestInput.h"

namespace edit_test {

namespace {

constexpr Class_ID kWordsParameterClass(0x43ca0715, 0x21083d00);
// The Parameter's block: its kind and values; the fields of its rollout.
constexpr ParamID kKind = 0, kIntegerId = 3, kTimeId = 5, kSeedId = 10;
constexpr int kKindInteger = 0, kKindTime = 2, kKindSeed = 7;
constexpr int kIntegerField = 1109, kTimeField = 1107, kSeedField = 1040;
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
                    if (HWND dlg = rollup->GetPanelDlg(i); dlg && GetDlgItem(dlg, id) && IsWindowVisible(GetDlgItem(dlg, id)))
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

private:
    EditSession& session_;
    XTestInput& x_;
    bool failed_ = false;
};

// "Words": a Data Operator of the scene with four named Parameters, not an
// edit of the person's (the history stays empty); 002 follows 001.
bool AddWordsOperator(INode** node, ReferenceTarget* items[4]) {
    Interface* ip = GetCOREInterface();
    HoldSuspendGuard quiet;
    auto* object = static_cast<Object*>(static_cast<Animatable*>(CreateInstance(demo::kOperatorSuper, demo::kDataOperatorID)));
    if (!object) return false;
    *node = ip->CreateObjectNode(object, "Words");
    ICVNDataOperator* op = DataOperatorOf(*node);
    const int kinds[4] = {kKindInteger, kKindInteger, kKindTime, kKindSeed};
    for (int i = 0; i < 4; ++i) {
        items[i] = static_cast<ReferenceTarget*>(
            static_cast<Animatable*>(CreateInstance(demo::kSubOperatorSuper, kWordsParameterClass)));
        if (!op || !items[i] || !op->AddSubOperator(items[i])) return false;
        demo::Place(items[i], 0, 60 * i);
        ItemOf(items[i])->SetName(CStr(("Parameter 00" + std::to_string(i + 1)).c_str()));
        WordsBlock(items[i])->SetValue(kKind, 0, kinds[i]);
    }
    WordsBlock(items[0])->SetValue(kIntegerId, 0, 7);
    WordsBlock(items[1])->SetValue(kIntegerId, 0, 1);
    if (!GetParamWireMgr()->Connect(WordsBlock(items[0]), kIntegerSub, WordsBlock(items[1]), kIntegerSub,
                                    "Integer_Value"))
        return false;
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
    ReferenceTarget* items[4] = {};
    if (!person.Check(AddWordsOperator(&node, items), "Words is made with four Parameters, 002 following 001"))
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
        person.Check(stored == row.stored && Has(said, row.typed) && Has(said, std::string("Set to ") + row.storedShown) &&
                         Has(said, "Parameter 00" + std::to_string(row.item + 1)),
                     what + " is stored as " + std::to_string(row.stored) + " with both numbers said: stored " +
                         std::to_string(stored) + ", the status line says \"" + said + "\"");
        person.Check(ShowsWhole(session.MainWindow()->StatusLine()), what + ": the status line shows its words whole: \"" +
                                                                          said + "\"");
    }

    // A number typed into the field that follows a wire: refused, with the
    // reason first and both items by their Data View names; nothing else
    // changes and no step is made.
    {
        person.ChooseBox(view, node, items[0]);
        HWND field = person.Field(view, kIntegerField);
        person.Type(field, "12");
        person.StepUntil([&] { return WordsBlock(items[1])->GetInt(kIntegerId, 0) == 12; });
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
        person.StepUntil([&] { return WordsBlock(items[0])->GetInt(kIntegerId, 0) == 20 && !Has(person.StatusText(), "follows"); });
        person.Check(WordsBlock(items[0])->GetInt(kIntegerId, 0) == 20 && !Has(person.StatusText(), "follows"),
                     "the next accepted value replaces the refusal: \"" + person.StatusText() + "\"");
    }
    session.Close();
    return person.Failed() ? 1 : 0;
}

}  // namespace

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
