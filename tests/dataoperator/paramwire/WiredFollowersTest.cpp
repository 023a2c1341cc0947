// A field whose value follows a wire, under a person's mouse and keyboard in
// the editor, on an X server of the test's own (every input through the
// server, XTest). The scene: two pairs of Parameters, "Count A" driving
// "Count B" (Integer) and "Size A" driving "Size B" (World Unit), each B
// following its A through a parameter wire as the wiring dialog's Connect
// makes it. On B's field in the Data View's rollout pane a person types a
// number and presses Return, clicks the spinner's up arrow, and drags the
// spinner: B keeps its A's value, the field shows it, no undo step is made,
// and the editor's status line says why, naming the source by its name in
// the Data View. After the wire is disconnected the same typing is taken.
// The same holds for a seed ("Seed A" driving "Seed B") and a Vector's
// component ("Reach" driving the X of the Vector "Heading"), and for the
// buttons that would set a following value: a seed's "New" and the Vector's
// coordinate switch leave every value and say why.
//
// The session runs in a forked child (the X client libraries SDL loads must
// not disturb the leak checker), which writes the rows that failed to a
// pipe, one line each.
#include "tests/dataoperator/paramwire/WiredSystem.h"

#include <unistd.h>

#include <cstdlib>

#include "app/EditMainWindow.h"
#include "app/EditSession.h"
#include "dataoperator/module/CorvaneKestrumModule.h"
#include "host/ui/Backend.h"
#include "host/ui/CustomControls.h"
#include "tests/support/ForkedSession.h"
#include "tests/support/TestFolder.h"
#include "tests/support/XServer.h"

// Last: the X headers' macros.
#include "tests/support/XTestOnWindow.h"
#undef Status

namespace {

using paramwire_test::WiredSystem;

// The Parameter's block: its kind and the values wired here, with their fields.
constexpr ParamID kType = 0, kIntegerValue = 3, kWorldValue = 6, kSeedValue = 10;
constexpr int kKindInteger = 0, kKindWorld = 3, kKindSeed = 7;
constexpr int kIntegerEdit = 1109, kIntegerSpin = 1110, kWorldEdit = 1112, kWorldSpin = 1111;
constexpr int kSeedEdit = 1040, kSeedSpin = 1041, kNewSeedButton = 1042;
// The Vector's block: its kind (1, Cartesian), its X, the X's field and the
// button that switches the coordinate system (Cartesian to Cylindrical).
constexpr ParamID kVectorType = 0, kCoordX = 6, kAxialRadius = 4;
constexpr int kCartesian = 1, kCoordXEdit = 1156, kCoordXSpin = 1157, kSwitchButton = 1395;
// The graph window's box: a 7-pixel socket row above a 25-pixel body.
constexpr int kSocketRow = 7, kBody = 25;

int g_report = -1;
std::string g_scene;

// One wired pair: the follower's field and what it holds.
struct Pair {
    const char* source;    // the A's name in the Data View (a Parameter of `kind`)
    const char* follower;  // the B's (a Parameter of `kind`, or the Vector)
    int kind;
    ParamID sourceValue, value;
    int edit, spin;
    float held;  // A's value, which B follows
    bool vector = false;
};
const Pair kPairs[] = {
    {"Count A", "Count B", kKindInteger, kIntegerValue, kIntegerValue, kIntegerEdit, kIntegerSpin, 7.0f},
    {"Size A", "Size B", kKindWorld, kWorldValue, kWorldValue, kWorldEdit, kWorldSpin, 2.5f},
    {"Seed A", "Seed B", kKindSeed, kSeedValue, kSeedValue, kSeedEdit, kSeedSpin, 12345.0f},
    {"Reach", "Heading", kKindWorld, kWorldValue, kCoordX, kCoordXEdit, kCoordXSpin, 1.5f, true}};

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
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class Person {
public:
    Person(EditSession& session, XTestInput& x) : session_(session), x_(x) {}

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
    std::string Status() { return session_.MainWindow()->Status(); }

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
        IPDViewItem* box = item ? WiredSystem::Item(item) : nullptr;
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

    // Clears the field and types `text`, then Return.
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
    // One click in the middle of a control (a button).
    void Press(HWND control) {
        RECT r{};
        GetWindowRect(control, &r);
        ClickOn(control, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }
    // One click on the spinner's up arrow.
    void UpArrow(HWND spin) {
        RECT r{};
        GetWindowRect(spin, &r);
        ClickOn(spin, POINT{(r.left + r.right) / 2, r.top + (r.bottom - r.top) / 4});
    }
    // A drag on the spinner, pressed on its up arrow and moved up 12 pixels
    // in four moves.
    void Drag(HWND spin) {
        RECT r{};
        GetWindowRect(spin, &r);
        const int x = (r.left + r.right) / 2, y = r.top + (r.bottom - r.top) / 4;
        AwaitShown(spin, POINT{x, y});
        x_.MoveTo(x, y);
        Steps(2);
        x_.Button(1, true);
        Steps(2);
        for (int i = 1; i <= 4; ++i) {
            x_.MoveTo(x, y - 3 * i);
            Steps(2);
        }
        x_.Button(1, false);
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

// The number a field shows for v: an integer whole, a real as the spinner
// writes it (at most its precision's decimals, no trailing zeros).
bool FieldShows(HWND edit, float v) {
    const std::string text = GetWindowTextString(edit);
    char* end = nullptr;
    const double shown = std::strtod(text.c_str(), &end);
    return !text.empty() && end && *end == '\0' && std::fabs(shown - v) < 1e-3;
}

int FollowersSession() {
    EditOptions options;
    options.scene = g_scene;
    options.operatorName = "Operator";
    options.plugins = (std::filesystem::path(ZAVA_BUILD_DIR) / "plugins").string();
    options.backend = EditOptions::Backend::Sdl;
    EditSession session;
    std::string error;
    XTestInput x;
    Person person(session, x);
    // The program holds the Data Operator module's classes itself (the
    // module's file, which would register them again, is refused): all of
    // them are registered, as the file would register them.
    for (int i = 0; i < RADudeda::NumLibClasses(); ++i)
        if (ClassDesc* desc = RADudeda::LibClass(i);
            desc && !GetClassDirectory().FindClass(desc->SuperClassID(), desc->ClassID()))
            GetClassDirectory().AddClass(desc);
    if (session.Open(options, error) != kEditOpened) {
        person.Check(false, "the editor opens the scene: " + error);
        return 2;
    }
    if (!session.UsesSdl()) return 77;
    if (!x.Ready()) return 78;
    person.Steps(10);
    INode* node = session.CurrentOperator();
    auto* op =
        node ? static_cast<ICVNDataOperator*>(node->GetObjectRef()->GetInterface(CVNDATAOPERATOR_INTERFACE)) : nullptr;
    auto named = [&](const char* name) -> ReferenceTarget* {
        for (int i = 0; op && i < op->NumSubOperators(); ++i)
            if (ReferenceTarget* t = op->GetSubOperator(i);
                t && std::string(WiredSystem::Item(t)->GetName().data()) == name)
                return t;
        return nullptr;
    };
    // The buttons that would set a following value: each leaves the
    // follower's values, makes no undo step and names the source.
    struct ButtonRow {
        const char* what;
        const Pair& pair;
        int button;
        ParamID kept;  // another value the button would change
    };
    const ButtonRow buttons[] = {{"Seed B, a click on New", kPairs[2], kNewSeedButton, kType},
                                 {"Heading, a click on the coordinate switch", kPairs[3], kSwitchButton, kVectorType}};
    for (const ButtonRow& b : buttons) {
        const std::string row = std::string(b.what) + ": ";
        ReferenceTarget* follower = named(b.pair.follower);
        IParamBlock2* block = follower ? WiredSystem::Block(follower) : nullptr;
        HWND rollout = block ? person.Choose(follower, b.button) : nullptr;
        if (!rollout) {
            person.Check(false, row + "the follower's rollout shows the button");
            continue;
        }
        const int kept = block->GetInt(b.kept, 0);
        const float other = b.pair.vector ? block->GetFloat(kAxialRadius, 0) : 0.0f;
        GetCOREInterface()->SetSceneModified(false);
        session.MainWindow()->SetStatus("");
        const int steps = theHold.NumUndoSteps();
        person.Press(GetDlgItem(rollout, b.button));
        const bool told = person.StepUntil([&] { return Has(person.Status(), "follows"); });
        person.Steps(4);
        const std::string said = person.Status();
        person.Check(block->GetFloat(b.pair.value, 0) == b.pair.held,
                     row + "the following value stays " + std::to_string(b.pair.held) + " (it is " +
                         std::to_string(block->GetFloat(b.pair.value, 0)) + ")");
        person.Check(block->GetInt(b.kept, 0) == kept && (!b.pair.vector || block->GetFloat(kAxialRadius, 0) == other),
                     row + "nothing else changes");
        person.Check(
            told && Has(said, std::string("\"") + b.pair.source + "\"") &&
                Has(said, std::string("\"") + b.pair.follower + "\""),
            row + "the status line says it follows a wire, naming " + b.pair.source + " (it says \"" + said + "\")");
        person.Check(theHold.NumUndoSteps() == steps,
                     row + "no undo step (there are " + std::to_string(theHold.NumUndoSteps() - steps) + ")");
        person.Check(!GetCOREInterface()->IsSceneModified(), row + "the scene is not modified");
    }
    for (const Pair& pair : kPairs) {
        ReferenceTarget* follower = named(pair.follower);
        IParamBlock2* block = follower ? WiredSystem::Block(follower) : nullptr;
        const bool wired = block && dynamic_cast<ParamWireControl*>(block->GetController(pair.value)) != nullptr;
        person.Check(wired, std::string(pair.follower) + " follows " + pair.source + " through a wire after reopening");
        if (!wired) continue;
        HWND rollout = person.Choose(follower, pair.edit);
        if (!rollout) continue;
        HWND edit = GetDlgItem(rollout, pair.edit), spin = GetDlgItem(rollout, pair.spin);
        // What a person does to the field: each leaves B with A's value and
        // says why where the person looks.
        const std::pair<const char*, std::function<void()>> doings[] = {
            {"99 typed and Return", [&] { person.Type(edit, "99"); }},
            {"a click on the up arrow", [&] { person.UpArrow(spin); }},
            {"a drag up on the spinner", [&] { person.Drag(spin); }}};
        for (const auto& [what, doing] : doings) {
            const std::string row = std::string(pair.follower) + ", " + what + ": ";
            GetCOREInterface()->SetSceneModified(false);
            session.MainWindow()->SetStatus("");
            const int steps = theHold.NumUndoSteps();
            doing();
            const bool told = person.StepUntil([&] { return Has(person.Status(), "follows"); });
            person.Steps(4);
            const std::string said = person.Status();
            person.Check(block->GetFloat(pair.value, 0) == pair.held,
                         row + "the value stays " + std::to_string(pair.held) + " (it is " +
                             std::to_string(block->GetFloat(pair.value, 0)) + ")");
            person.Check(FieldShows(edit, pair.held),
                         row + "the field shows the followed value (it shows \"" + GetWindowTextString(edit) + "\")");
            person.Check(
                told && Has(said, std::string("\"") + pair.source + "\"") &&
                    Has(said, std::string("\"") + pair.follower + "\""),
                row + "the status line says it follows a wire, naming " + pair.source + " (it says \"" + said + "\")");
            person.Check(theHold.NumUndoSteps() == steps,
                         row + "no undo step (there are " + std::to_string(theHold.NumUndoSteps() - steps) + ")");
            person.Check(!GetCOREInterface()->IsSceneModified(), row + "the scene is not modified");
        }
        // The wire cut, as the wiring dialog's Disconnect cuts it: the
        // field takes typing again, in one undo step, without words.
        {
            const std::string row = std::string(pair.follower) + " after Disconnect, 99 typed: ";
            Control* wire = block->GetController(pair.value);
            theHold.Begin();
            const bool cut = GetParamWireMgr()->Disconnect(wire);
            theHold.Accept("Disconnect");
            person.Check(cut, row + "the wire is cut");
            person.Steps(4);
            session.MainWindow()->SetStatus("");
            const int steps = theHold.NumUndoSteps();
            person.Type(edit, "99");
            person.Check(person.StepUntil([&] { return block->GetFloat(pair.value, 0) == 99.0f; }),
                         row + "the value is 99 (it is " + std::to_string(block->GetFloat(pair.value, 0)) + ")");
            person.Check(FieldShows(edit, 99.0f),
                         row + "the field shows 99 (it shows \"" + GetWindowTextString(edit) + "\")");
            person.Check(!Has(person.Status(), "follows"),
                         row + "no words of a wire (the status line says \"" + person.Status() + "\")");
            person.Check(theHold.NumUndoSteps() == steps + 1, row + "one undo step");
        }
    }
    session.Close();
    return person.Failed() ? 1 : 0;
}

class WiredFollowers : public WiredSystem {};

}  // namespace

TEST_F(WiredFollowers, AFollowingFieldKeepsItsValueAndSaysWhyUntilTheWireIsCut) {
    // Count A (Integer, 7) drives Count B; Size A (World Unit, 2.5) drives
    // Size B; Seed A (12345) drives Seed B; Reach (World Unit, 1.5) drives
    // the X of the Vector Heading (Cartesian).
    Fresh(0, kCartesian);
    {
        HoldSuspendGuard quiet;
        for (int k = 0; k < int(std::size(kPairs)); ++k) {
            const Pair& pair = kPairs[k];
            ReferenceTarget* a = Add(kParameterClass);
            ReferenceTarget* b = pair.vector ? vector : Add(kParameterClass);
            Item(a)->SetName(CStr(pair.source));
            Item(b)->SetName(CStr(pair.follower));
            Block(a)->SetValue(kType, 0, pair.kind);
            if (!pair.vector) Block(b)->SetValue(kType, 0, pair.kind);
            if (IsIntParamType(Block(a)->GetParameterType(pair.sourceValue))) {
                ASSERT_TRUE(Block(a)->SetValue(pair.sourceValue, 0, int(pair.held)));
                ASSERT_TRUE(Block(b)->SetValue(pair.value, 0, 1));
            } else {
                ASSERT_TRUE(Block(a)->SetValue(pair.sourceValue, 0, pair.held));
                ASSERT_TRUE(Block(b)->SetValue(pair.value, 0, 1.0f));
            }
            ASSERT_TRUE(GetParamWireMgr()->Connect(Block(a), Block(a)->ParamIDToAnimNum(pair.sourceValue), Block(b),
                                                   Block(b)->ParamIDToAnimNum(pair.value),
                                                   Block(a)->GetParamDef(pair.sourceValue).int_name.c_str()));
            ASSERT_EQ(Block(b)->GetFloat(pair.value, 0), pair.held) << pair.follower;
            // Spread out, so that each box is clicked on its own: the
            // Parameter pairs in rows, Reach and Heading on the top row.
            const int y = pair.vector ? 30 : 100 + 70 * k;
            Item(a)->SetLocation(40, y);
            Item(b)->SetLocation(220, y);
        }
        Item(output)->SetLocation(400, 30);
    }
    g_scene = (TestFolder::Process() / "wired-followers.zvs").string();
    ASSERT_EQ(SaveSceneFile(g_scene), IO_OK);
    GetCOREInterface()->ResetScene();
    theHold.Reset();
    ui::ResetForTests();

    TestXServer server;
    if (!server.StartOwn()) GTEST_SKIP() << "no X server could be started";
    ForkedSession run;
    // The alarm: a loop nobody can end fails the test instead of holding it up.
    ASSERT_NO_FATAL_FAILURE(RunForkedSession(run, g_report, FollowersSession, 120));
    ASSERT_TRUE(run.exited) << "the session ended abnormally\n" << run.report;
    const int code = run.code;
    if (code == 77 || code == 78) GTEST_SKIP() << "no SDL window or XTest on the server";
    EXPECT_EQ(code, 0) << run.report;
    EXPECT_EQ(run.report, "");
}
