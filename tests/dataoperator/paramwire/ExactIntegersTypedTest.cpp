// Integers, seeds and times typed by a person into a Parameter's rollout in
// the editor, on an X server of the test's own, every key through the server
// (XTest). The scene: P (an Integer Parameter) with a modifier following it
// (offset 0), S (a plain Uniqueness Seed Parameter) and T (a plain Time
// Parameter). A click on P's box
// shows its rollout in the Data View's pane; numbers are typed into its
// Integer Value field and Return pressed, then the same for S's seed. Each
// row asserts what the spinner's range and the float controller of a wired
// value make of the typed number: the exact value (clamped to the range in
// integers) in P, the modifier and the field, or a refusal with words in
// the editor's status line, the field showing the stored value again, and
// no undo step or modified mark. Into S also go "1e9", "20000001.5" and "-0"
// (read as those numbers) and letters or an emptied field (no number: the
// status line says so, nothing changes). T, a plain Time Parameter, takes
// frames typed past 2^24 ticks exactly. One window, many values. The session runs
// in a forked child (the X client libraries SDL loads must not disturb the
// leak checker), which writes the rows that failed to a pipe.
#include "tests/dataoperator/paramwire/ExactIntegers.h"

#include <unistd.h>

#include <tuple>

#include "app/EditMainWindow.h"
#include "app/EditSession.h"
#include "dataoperator/module/CorvaneKestrumModule.h"
#include "host/ui/Backend.h"
#include "host/ui/CommonControls.h"
#include "host/ui/CustomControls.h"
#include "tests/support/ForkedSession.h"
#include "tests/support/TestFolder.h"
#include "tests/support/XServer.h"

// Last: the X headers' macros (Status names the status line's text below).
#include "tests/support/XTestOnWindow.h"
#undef Status

using namespace exact_integers;

namespace {

constexpr int kIntegerEdit = 1109, kSeedEdit = 1040, kSeedSpin = 1041, kTimeEdit = 1107;
constexpr int kSocketRow = 7, kBody = 25;

int g_report = -1;
std::string g_scene;

BOOL Collect(HWND child, LPARAM out) {
    reinterpret_cast<std::vector<HWND>*>(out)->push_back(child);
    return TRUE;
}
std::vector<HWND> Descendants(HWND parent) {
    std::vector<HWND> children;
    EnumChildWindows(parent, Collect, reinterpret_cast<LPARAM>(&children));
    return children;
}
std::string ClassOf(HWND window) {
    char name[64] = {};
    GetClassName(window, name, int(sizeof name));
    return name;
}

class TypedRows {
public:
    TypedRows(EditSession& session, XTestInput& x) : session_(session), x_(x) {}

    void Steps(int rounds) {
        for (int i = 0; i < rounds; ++i) {
            session_.Step();
            usleep(5000);
        }
    }
    // A click at p on `window` once the server shows it there, the
    // program's loop running meanwhile.
    void ClickOn(HWND window, POINT p) { ClickOnWindow(x_, window, p, [this] { Steps(1); }); }
    // The hand waits until the server shows `window` at p, the program's
    // loop running meanwhile (before a press that starts a drag).
    void AwaitShown(HWND window, POINT p) { AwaitWindowShown(x_, window, p, [this] { Steps(1); }); }
    template <class Seen>
    bool StepUntil(Seen seen, int rounds = 120) {
        for (int i = 0; i < rounds && !seen(); ++i) Steps(1);
        return seen();
    }
    void Check(bool ok, const std::string& row) {
        if (ok) return;
        failed_ = true;
        const std::string line = row + "\n";
        if (write(g_report, line.data(), line.size()) < 0) std::fputs(line.c_str(), stderr);
    }
    bool Failed() const { return failed_; }

    // Clicks the box of `item` in the open Data View and waits for its
    // rollout (the one holding `control`) in the pane.
    HWND Choose(ReferenceTarget* item, int control) {
        HWND frame = session_.CurrentDataView();
        INode* node = session_.CurrentOperator();
        auto* op = node ? static_cast<ICVNDataOperator*>(node->GetObjectRef()->GetInterface(CVNDATAOPERATOR_INTERFACE))
                        : nullptr;
        HWND graph = nullptr;
        pane_ = nullptr;
        for (HWND child : Descendants(frame)) {
            if (GetWindowTextString(child) == "DataMap") graph = child;
            if (ClassOf(child) == ROLLUPWINDOWCLASS) pane_ = child;
        }
        IPDViewItem* box = item ? static_cast<IPDViewItem*>(item->GetInterface(PDVIEWITEM_INTERFACE)) : nullptr;
        if (!graph || !pane_ || !op || !box) {
            Check(false, "the Data View shows its graph, its rollout pane and the item's box");
            return nullptr;
        }
        int x = 0, y = 0;
        box->GetLocation(x, y);
        POINT at{x + box->GetWidth() / 2 - op->GetPDViewScrollX(), y + kSocketRow + kBody / 2 - op->GetPDViewScrollY()};
        ClientToScreen(graph, &at);
        ClickOn(graph, at);
        HWND rollout = nullptr;
        StepUntil([&] { return (rollout = RolloutHolding(control)) != nullptr; });
        Check(rollout != nullptr, "a click on the box shows its rollout with control " + std::to_string(control));
        return rollout;
    }

    // Clears the field and types `number`, then Return.
    void Type(HWND edit, long long number) { Type(edit, std::to_string(number)); }
    // Clears the field and types `text` (digits, '-', '.', small letters), then Return.
    void Type(HWND edit, const std::string& text) {
        RECT r{};
        GetWindowRect(edit, &r);
        ClickOn(edit, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        Steps(2);
        x_.Key(XK_End);
        for (int i = 0; i < 14; ++i) x_.Key(XK_BackSpace);
        for (char c : text) x_.Key(c == '-' ? XK_minus : c == '.' ? XK_period : KeySym(c));
        x_.Key(XK_Return);
    }

    // Types `text` into the field of `value` of `item`: a number the field
    // reads (`want`: what the value becomes), or no number at all (the value
    // stays, the status line says so, no undo step, no modified mark).
    void TextRow(HWND rollout, int editId, ReferenceTarget* item, ParamID value, const std::string& text,
                 std::optional<long long> want, const std::string& shown = "") {
        const std::string row = "typed \"" + text + "\": ";
        IParamBlock2* block = item->GetParamBlockByID(0);
        const int before = block->GetInt(value, 0);
        GetCOREInterface()->SetSceneModified(false);
        const int steps = theHold.NumUndoSteps();
        HWND edit = GetDlgItem(rollout, editId);
        Type(edit, text);
        if (want) {
            Check(StepUntil([&] { return block->GetInt(value, 0) == *want; }),
                  row + "the value is " + std::to_string(*want) + " (it is " + std::to_string(block->GetInt(value, 0)) +
                      ")");
            const std::string field = shown.empty() ? std::to_string(*want) : shown;
            Check(GetWindowTextString(edit) == field,
                  row + "the field shows " + field + " (it shows " + GetWindowTextString(edit) + ")");
            return;
        }
        Steps(8);
        const std::string status = session_.MainWindow()->Status();
        Check(block->GetInt(value, 0) == before, row + "the value stays " + std::to_string(before));
        Check(status.find(text.empty() ? "left empty" : "not a number") != std::string::npos &&
                  status.find(std::to_string(before)) != std::string::npos,
              row + "the status line says why (it says \"" + status + "\")");
        Check(GetWindowTextString(edit) == std::to_string(before),
              row + "the field shows the stored value again (it shows " + GetWindowTextString(edit) + ")");
        Check(theHold.NumUndoSteps() == steps, row + "no undo step");
        Check(!GetCOREInterface()->IsSceneModified(), row + "the scene is not modified");
    }

    // Types `typed` into the field of `value` of `item`; `want` is what the
    // item and `follower` (null: none) must hold after, or nothing for a
    // refusal. `clamped` is the number the refusal names.
    void Row(HWND rollout, int editId, ReferenceTarget* item, ParamID value, ReferenceTarget* follower,
             long long typed, std::optional<long long> want, long long clamped) {
        const std::string row = "typed " + std::to_string(typed) + ": ";
        IParamBlock2* block = item->GetParamBlockByID(0);
        IParamBlock2* followed = follower ? follower->GetParamBlockByID(0) : nullptr;
        const int before = block->GetInt(value, 0);
        const int followerBefore = followed ? followed->GetInt(value, 0) : 0;
        GetCOREInterface()->SetSceneModified(false);
        const int steps = theHold.NumUndoSteps();
        HWND edit = GetDlgItem(rollout, editId);
        Type(edit, typed);
        if (want) {
            const bool taken = StepUntil([&] { return block->GetInt(value, 0) == *want; });
            Check(taken, row + "the value is " + std::to_string(*want) + " (it is " +
                             std::to_string(block->GetInt(value, 0)) + ")");
            if (followed)
                Check(followed->GetInt(value, 0) == *want,
                      row + "the modifier follows with " + std::to_string(*want) + " (it has " +
                          std::to_string(followed->GetInt(value, 0)) + ")");
            Check(GetWindowTextString(edit) == std::to_string(*want), row + "the field shows " + std::to_string(*want) +
                                                                         " (it shows " + GetWindowTextString(edit) + ")");
            Check(theHold.NumUndoSteps() == steps + (*want != before ? 1 : 0), row + "one undo step");
            return;
        }
        Steps(8);
        const std::string status = session_.MainWindow()->Status();
        Check(block->GetInt(value, 0) == before, row + "the value stays " + std::to_string(before));
        if (followed) Check(followed->GetInt(value, 0) == followerBefore, row + "the modifier stays");
        Check(status.find(std::to_string(clamped)) != std::string::npos && status.find("cannot") != std::string::npos,
              row + "the status line says why (it says \"" + status + "\")");
        Check(GetWindowTextString(edit) == std::to_string(before),
              row + "the field shows the stored value again (it shows " + GetWindowTextString(edit) + ")");
        Check(theHold.NumUndoSteps() == steps, row + "no undo step");
        Check(!GetCOREInterface()->IsSceneModified(), row + "the scene is not modified");
    }

    // One click on the spinner's up (`up`) or down arrow next to the field
    // of `value`: the value moves by one (an integer spinner's step), held
    // at the range's end (`want`), in one undo step or none at the end.
    void ArrowRow(HWND rollout, int spinId, int editId, ReferenceTarget* item, ParamID value, bool up, long long want) {
        IParamBlock2* block = item->GetParamBlockByID(0);
        const int before = block->GetInt(value, 0);
        const std::string row = std::string(up ? "up" : "down") + " arrow at " + std::to_string(before) + ": ";
        const int steps = theHold.NumUndoSteps();
        RECT r{};
        GetWindowRect(GetDlgItem(rollout, spinId), &r);
        const int height = r.bottom - r.top;
        ClickOn(rollout, POINT{(r.left + r.right) / 2, up ? r.top + height / 4 : r.bottom - 1 - height / 4});
        Check(StepUntil([&] { return block->GetInt(value, 0) == want; }, want == before ? 8 : 120),
              row + "the value is " + std::to_string(want) + " (it is " + std::to_string(block->GetInt(value, 0)) + ")");
        Steps(2);
        Check(block->GetInt(value, 0) == want, row + "the value stays " + std::to_string(want));
        HWND edit = GetDlgItem(rollout, editId);
        Check(GetWindowTextString(edit) == std::to_string(want),
              row + "the field shows " + std::to_string(want) + " (it shows " + GetWindowTextString(edit) + ")");
        Check(theHold.NumUndoSteps() == steps + (want != before ? 1 : 0),
              row + "one undo step per change (there are " + std::to_string(theHold.NumUndoSteps() - steps) + ")");
    }

    // A drag on the spinner of `value`, pressed on its up arrow and moved
    // up `pixels` in `moves` mouse moves: the value moves by one a pixel,
    // held at the range's end, in one undo step for the whole drag that
    // the Edit menu's Undo undoes and Redo redoes (the field still has the
    // keys, so the menu's commands are sent as its clicks send them).
    void DragRow(HWND rollout, int spinId, int editId, ReferenceTarget* item, ParamID value, int pixels, int moves,
                 long long high) {
        IParamBlock2* block = item->GetParamBlockByID(0);
        const int before = block->GetInt(value, 0);
        const long long want = std::min<long long>(before + pixels, high);
        const std::string row = "a drag of " + std::to_string(pixels) + " px from " + std::to_string(before) + ": ";
        const int steps = theHold.NumUndoSteps();
        RECT r{};
        GetWindowRect(GetDlgItem(rollout, spinId), &r);
        const int x = (r.left + r.right) / 2, y = r.top + (r.bottom - r.top) / 4;
        AwaitShown(rollout, POINT{x, y});
        x_.MoveTo(x, y);
        Steps(2);
        x_.Button(1, true);
        Steps(2);
        for (int i = 1; i <= moves; ++i) {
            x_.MoveTo(x, y - pixels * i / moves);
            Steps(2);
        }
        x_.Button(1, false);
        Check(StepUntil([&] { return block->GetInt(value, 0) == want; }),
              row + "the value is " + std::to_string(want) + " (it is " + std::to_string(block->GetInt(value, 0)) + ")");
        Steps(2);
        HWND edit = GetDlgItem(rollout, editId);
        Check(GetWindowTextString(edit) == std::to_string(want),
              row + "the field shows " + std::to_string(want) + " (it shows " + GetWindowTextString(edit) + ")");
        Check(theHold.NumUndoSteps() == steps + 1,
              row + "one undo step for the drag (there are " + std::to_string(theHold.NumUndoSteps() - steps) + ")");
        PostMessage(session_.MainWindow()->hwnd(), WM_COMMAND, MAKEWPARAM(EditMainWindow::kUndo, 0), 0);
        Check(StepUntil([&] { return block->GetInt(value, 0) == before; }),
              row + "Undo gives " + std::to_string(before) + " back (it is " +
                  std::to_string(block->GetInt(value, 0)) + ")");
        PostMessage(session_.MainWindow()->hwnd(), WM_COMMAND, MAKEWPARAM(EditMainWindow::kRedo, 0), 0);
        Check(StepUntil([&] { return block->GetInt(value, 0) == want; }),
              row + "Redo gives " + std::to_string(want) + " again (it is " +
                  std::to_string(block->GetInt(value, 0)) + ")");
    }

    // A drag on the spinner cancelled by a right click before the release:
    // the value is the one it had before the press, with no undo step.
    void CancelledDragRow(HWND rollout, int spinId, int editId, ReferenceTarget* item, ParamID value) {
        IParamBlock2* block = item->GetParamBlockByID(0);
        const int before = block->GetInt(value, 0);
        const std::string row = "a drag from " + std::to_string(before) + " cancelled by a right click: ";
        const int steps = theHold.NumUndoSteps();
        RECT r{};
        GetWindowRect(GetDlgItem(rollout, spinId), &r);
        const int x = (r.left + r.right) / 2, y = r.top + (r.bottom - r.top) / 4;
        AwaitShown(rollout, POINT{x, y});
        x_.MoveTo(x, y);
        Steps(2);
        x_.Button(1, true);
        Steps(2);
        for (int i = 1; i <= 2; ++i) {
            x_.MoveTo(x, y - 4 * i);
            Steps(2);
        }
        Check(StepUntil([&] { return block->GetInt(value, 0) != before; }), row + "the drag moves the value");
        x_.Button(3, true);
        x_.Button(3, false);
        x_.Button(1, false);
        Check(StepUntil([&] { return block->GetInt(value, 0) == before; }),
              row + "the value is " + std::to_string(before) + " again (it is " +
                  std::to_string(block->GetInt(value, 0)) + ")");
        Steps(2);
        HWND edit = GetDlgItem(rollout, editId);
        Check(GetWindowTextString(edit) == std::to_string(before),
              row + "the field shows " + std::to_string(before) + " (it shows " + GetWindowTextString(edit) + ")");
        Check(theHold.NumUndoSteps() == steps,
              row + "no undo step (there are " + std::to_string(theHold.NumUndoSteps() - steps) + ")");
    }

private:
    HWND RolloutHolding(int id) {
        IRollupWindow* rollup = GetIRollup(pane_);
        HWND found = nullptr;
        for (int i = 0; rollup && i < rollup->GetNumPanels() && !found; ++i)
            if (HWND dlg = rollup->GetPanelDlg(i); dlg && GetDlgItem(dlg, id) && IsWindowVisible(GetDlgItem(dlg, id)))
                found = dlg;
        if (rollup) ReleaseIRollup(rollup);
        return found;
    }

    EditSession& session_;
    XTestInput& x_;
    HWND pane_ = nullptr;
    bool failed_ = false;
};

// What the Integer field of a wired P and the seed field of a plain S make
// of a typed number: clamped to the range in integers, then held exactly or
// (wired, past what a float holds) refused.
std::optional<long long> WiredInteger(long long typed) {
    const long long v = std::clamp<long long>(typed, -kIntLimit, kIntLimit);
    return FloatHolds(v) ? std::optional<long long>(v) : std::nullopt;
}

int TypedSession() {
    EditOptions options;
    options.scene = g_scene;
    options.operatorName = "Operator";
    options.plugins = (std::filesystem::path(ZAVA_BUILD_DIR) / "plugins").string();
    options.backend = EditOptions::Backend::Sdl;
    EditSession session;
    std::string error;
    XTestInput x;
    TypedRows rows(session, x);
    // The program holds the Data Operator module's classes itself (the
    // module's file, which would register them again, is refused): all of
    // them are registered, as the file would register them.
    for (int i = 0; i < RADudeda::NumLibClasses(); ++i)
        if (ClassDesc* desc = RADudeda::LibClass(i); desc && !GetClassDirectory().FindClass(desc->SuperClassID(), desc->ClassID()))
            GetClassDirectory().AddClass(desc);
    if (session.Open(options, error) != kEditOpened) {
        rows.Check(false, "the editor opens the scene: " + error);
        return 2;
    }
    if (!session.UsesSdl()) return 77;
    if (!x.Ready()) return 78;
    rows.Steps(10);
    INode* node = session.CurrentOperator();
    auto* op = node ? static_cast<ICVNDataOperator*>(node->GetObjectRef()->GetInterface(CVNDATAOPERATOR_INTERFACE))
                    : nullptr;
    if (!op || op->NumSubOperators() < 4) {
        rows.Check(false, "the scene opens with the Operator's Data View and its four Parameters");
        return 1;
    }
    ReferenceTarget* p = op->GetSubOperator(0);
    ReferenceTarget* modifier = op->GetSubOperator(1);
    ReferenceTarget* seed = op->GetSubOperator(2);
    if (HWND rollout = rows.Choose(p, kIntegerEdit)) {
        for (long long typed : {16777216LL, 16777217LL, 20000000LL, 20000001LL, 999999999LL, -134213633LL, 40LL,
                                -16777217LL, 134213632LL})
            rows.Row(rollout, kIntegerEdit, p, so::kParamIntegerValue, modifier, typed, WiredInteger(typed), typed);
    }
    if (HWND rollout = rows.Choose(seed, kSeedEdit)) {
        // A plain seed holds every integer of its range.
        for (long long typed : {999999999LL, 16777217LL, 1000000000LL, 20000001LL, 0LL, 1LL})
            rows.Row(rollout, kSeedEdit, seed, so::kParamRandomSeed, nullptr, typed,
                     std::clamp<long long>(typed, 1, kSeedHigh), typed);
        // What else a person types: a number with an exponent or a
        // fraction reads as that number (rounded, clamped to the range);
        // letters or an emptied field read no number.
        const std::pair<const char*, std::optional<long long>> texts[] = {
            {"1e9", kSeedHigh}, {"20000001.5", 20000002}, {"-0", 1}, {"abc", std::nullopt}, {"", std::nullopt}};
        for (const auto& [text, want] : texts) rows.TextRow(rollout, kSeedEdit, seed, so::kParamRandomSeed, text, want);
        // The spinner's arrows and a drag on it, past 2^24 and at the
        // range's end: one step a click, one a pixel, exact.
        rows.Row(rollout, kSeedEdit, seed, so::kParamRandomSeed, nullptr, 16777216, 16777216, 16777216);
        const std::pair<bool, long long> arrows[] = {{true, 16777217}, {true, 16777218}, {false, 16777217}};
        for (const auto& [up, want] : arrows)
            rows.ArrowRow(rollout, kSeedSpin, kSeedEdit, seed, so::kParamRandomSeed, up, want);
        rows.DragRow(rollout, kSeedSpin, kSeedEdit, seed, so::kParamRandomSeed, 12, 4, kSeedHigh);
        rows.CancelledDragRow(rollout, kSeedSpin, kSeedEdit, seed, so::kParamRandomSeed);
        rows.Row(rollout, kSeedEdit, seed, so::kParamRandomSeed, nullptr, 999999998, 999999998, 999999998);
        rows.ArrowRow(rollout, kSeedSpin, kSeedEdit, seed, so::kParamRandomSeed, true, kSeedHigh);
        rows.ArrowRow(rollout, kSeedSpin, kSeedEdit, seed, so::kParamRandomSeed, true, kSeedHigh);
        rows.ArrowRow(rollout, kSeedSpin, kSeedEdit, seed, so::kParamRandomSeed, false, 999999998);
        rows.DragRow(rollout, kSeedSpin, kSeedEdit, seed, so::kParamRandomSeed, 6, 3, kSeedHigh);
    }
    // A time is typed in frames of 160 ticks and held in ticks: past 2^24
    // ticks exactly, shown with three decimals, clamped to its range.
    if (HWND rollout = rows.Choose(op->GetSubOperator(3), kTimeEdit)) {
        const std::tuple<const char*, long long, const char*> times[] = {
            {"104857.6", 16777216, "104857.6"},
            {"104857.60625", 16777217, "104857.606"},
            {"125000.00625", 20000001, "125000.006"},
            {"838836", kIntLimit, "838835.2"},
            {"-838836", -kIntLimit, "-838835.2"}};
        for (const auto& [text, ticks, shown] : times)
            rows.TextRow(rollout, kTimeEdit, op->GetSubOperator(3), so::kParamTimeValue, text, ticks, shown);
    }
    session.Close();
    return rows.Failed() ? 1 : 0;
}

}  // namespace

TEST_F(ExactIntegers, NumbersTypedIntoTheRolloutAreExactOrRefusedInTheStatusLine) {
    // The scene: P with a modifier (offset 0), and a plain seed S.
    Reader modifier{"a modifier", so::kKindInteger, kParameterClass, 0, -1, so::kParamIntegerValue, kIntegerRange,
                    0, true, false, {}};
    Build(modifier, 40);
    ASSERT_FALSE(HasFatalFailure());
    ReferenceTarget* seed = Add(kParameterClass);
    {
        HoldSuspendGuard quiet;
        Block(seed)->SetValue(so::kParamType, 0, so::kKindSeed);
        ASSERT_TRUE(Block(seed)->SetValue(so::kParamRandomSeed, 0, 40));
        ReferenceTarget* time = Add(kParameterClass);
        Block(time)->SetValue(so::kParamType, 0, so::kKindTime);
        ASSERT_TRUE(Block(time)->SetValue(so::kParamTimeValue, 0, 4800));
        // Spread out in rows of three, so that each box is clicked on its own.
        for (int i = 0; i < op->NumSubOperators(); ++i)
            Item(op->GetSubOperator(i))->SetLocation(40 + 150 * (i % 3), 60 + 100 * (i / 3));
    }
    g_scene = (TestFolder::Process() / "typed-integers.zvs").string();
    ASSERT_EQ(SaveSceneFile(g_scene), IO_OK);
    GetCOREInterface()->ResetScene();
    theHold.Reset();
    ui::ResetForTests();

    TestXServer server;
    if (!server.StartOwn()) GTEST_SKIP() << "no X server could be started";
    ForkedSession run;
    // The alarm: a loop nobody can end fails the test instead of holding it up.
    ASSERT_NO_FATAL_FAILURE(RunForkedSession(run, g_report, TypedSession, 120));
    ASSERT_TRUE(run.exited) << "the session ended abnormally\n" << run.report;
    const int code = run.code;
    if (code == 77 || code == 78) GTEST_SKIP() << "no SDL window or XTest on the server";
    EXPECT_EQ(code, 0) << run.report;
    EXPECT_EQ(run.report, "");
}
