// Integers and seeds typed by a person into a Parameter's rollout in the
// editor, on an X server of the test's own, every key through the server
// (XTest). The scene: P (an Integer Parameter) with a modifier following it
// (offset 0), and S (a plain Uniqueness Seed Parameter). A click on P's box
// shows its rollout in the Data View's pane; numbers are typed into its
// Integer Value field and Return pressed, then the same for S's seed. Each
// row asserts what the spinner's range and the float controller of a wired
// value make of the typed number: the exact value (clamped to the range in
// integers) in P, the modifier and the field, or a refusal with words in
// the editor's status line, the field showing the stored value again, and
// no undo step or modified mark. One window, many values. The session runs
// in a forked child (the X client libraries SDL loads must not disturb the
// leak checker), which writes the rows that failed to a pipe.
#include "tests/dataoperator/paramwire/ExactIntegers.h"

#include <sys/wait.h>
#include <unistd.h>

#include "app/EditMainWindow.h"
#include "app/EditSession.h"
#include "dataoperator/module/CorvaneKestrumModule.h"
#include "host/ui/Backend.h"
#include "host/ui/CommonControls.h"
#include "host/ui/CustomControls.h"
#include "tests/support/TestFolder.h"
#include "tests/support/XServer.h"

// Last: the X headers' macros (Status names the status line's text below).
#include "tests/support/XTestInput.h"
#undef Status

using namespace exact_integers;

namespace {

constexpr int kIntegerEdit = 1109, kSeedEdit = 1040;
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
        x_.Click(at.x, at.y);
        HWND rollout = nullptr;
        StepUntil([&] { return (rollout = RolloutHolding(control)) != nullptr; });
        Check(rollout != nullptr, "a click on the box shows its rollout with control " + std::to_string(control));
        return rollout;
    }

    // Clears the field and types `number`, then Return.
    void Type(HWND edit, long long number) {
        RECT r{};
        GetWindowRect(edit, &r);
        x_.Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        Steps(2);
        x_.Key(XK_End);
        for (int i = 0; i < 14; ++i) x_.Key(XK_BackSpace);
        for (char c : std::to_string(number)) x_.Key(c == '-' ? XK_minus : KeySym(XK_0 + (c - '0')));
        x_.Key(XK_Return);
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
    if (!op || op->NumSubOperators() < 3) {
        rows.Check(false, "the scene opens with the Operator's Data View and its three Parameters");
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
        // Spread out, so that each box is clicked on its own.
        for (int i = 0; i < op->NumSubOperators(); ++i) Item(op->GetSubOperator(i))->SetLocation(40 + 150 * i, 60);
    }
    g_scene = (TestFolder::Process() / "typed-integers.zvs").string();
    ASSERT_EQ(SaveSceneFile(g_scene), IO_OK);
    GetCOREInterface()->ResetScene();
    theHold.Reset();
    ui::ResetForTests();

    TestXServer server;
    if (!server.StartOwn()) GTEST_SKIP() << "no X server could be started";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        g_report = fds[1];
        alarm(120);  // a loop nobody can end fails the test instead of holding it up
        _exit(TypedSession());
    }
    close(fds[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, size_t(n));
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the session ended abnormally\n" << report;
    const int code = WEXITSTATUS(status);
    if (code == 77 || code == 78) GTEST_SKIP() << "no SDL window or XTest on the server";
    EXPECT_EQ(code, 0) << report;
    EXPECT_EQ(report, "");
}
