// Values that follow a Parameter used as a modifier, in a running particle
// system: a Vector of a Data Operator reads a World Parameter through its E1
// socket (sharing the Parameter's controller) as a speed per second, and an
// Output Standard writes it into the particles. The Parameter's modifier wire
// is rebuilt on every offset, factor or source change and removed when the
// modifier is switched off; whatever shares the Parameter's value (the
// Vector, a further modifier's wire, the operator's exposed slot) must go on
// following it, each edit one undo step that undo and redo replay whole. A
// wired result that is no finite float keeps the last good value, and the
// wiring dialog says why. Sub-operators come from the loaded module and are
// set up through their blocks and interfaces only.
#include "tests/dataoperator/paramwire/WiredSystem.h"

#include "host/ui/Modal.h"

namespace {

class WiredValuesFollow : public paramwire_test::WiredSystem {};

}  // namespace

// Each case starts from P1, P2 and P3 (World Parameters) at the values given
// and plays its edits in order; the Vector reads its own 1.0 until it is
// wired. After the last edit the scene is saved and loaded back: the loaded
// Vector shares the controller of the Parameter it reads (no split) and the
// particles run as before.
TEST_F(WiredValuesFollow, EveryHolderOfAModifiedValueFollowsIt) {
    using F = WiredValuesFollow;
    struct Edit {
        const char* what;
        std::function<void(F&)> apply;
        float vectorReads;
        float slot = kNoSlot;
    };
    struct Case {
        const char* name;
        float p1, p2, p2Offset, p3Offset;
        std::vector<Edit> edits;
        int readIndex;  // the sub-operator the Vector reads at the end
    };
    const Case cases[] = {
        {"the offset of a modifier the Vector reads changes",
         4800,
         480,
         2400,
         0,
         {{"P2 becomes P1's modifier", [](F& f) { MakeModifier(f.p[1], f.p[0]); }, 1},
          {"the Vector reads P2", [](F& f) { f.VectorReadsFrom(f.p[1]); }, 7200},
          {"P2's offset becomes 4800", [](F& f) { Set(f.p[1], kWorldOffset, 4800); }, 9600},
          {"P1 becomes 0", [](F& f) { Set(f.p[0], kWorldValue, 0); }, 4800}},
         1},
        {"the Vector reads P2 before P2 becomes a modifier",
         4800,
         480,
         2400,
         0,
         {{"the Vector reads P2", [](F& f) { f.VectorReadsFrom(f.p[1]); }, 480},
          {"P2 becomes P1's modifier", [](F& f) { MakeModifier(f.p[1], f.p[0]); }, 7200},
          {"P1 becomes 2400", [](F& f) { Set(f.p[0], kWorldValue, 2400); }, 4800}},
         1},
        {"the modifier is switched off, then P2 is set",
         4800,
         480,
         2400,
         0,
         {{"P2 becomes P1's modifier", [](F& f) { MakeModifier(f.p[1], f.p[0]); }, 1},
          {"the Vector reads P2", [](F& f) { f.VectorReadsFrom(f.p[1]); }, 7200},
          {"the modifier is switched off", [](F& f) { Set(f.p[1], kUseAsModifier, 0); }, 7200},
          {"P2 becomes 960", [](F& f) { Set(f.p[1], kWorldValue, 960); }, 960}},
         1},
        {"a chain of modifiers",
         1,
         0,
         10,
         100,
         {{"P2 becomes P1's modifier", [](F& f) { MakeModifier(f.p[1], f.p[0]); }, 1},
          {"P3 becomes P2's modifier", [](F& f) { MakeModifier(f.p[2], f.p[1]); }, 1},
          {"the Vector reads P3", [](F& f) { f.VectorReadsFrom(f.p[2]); }, 111},
          {"P2's offset becomes 20", [](F& f) { Set(f.p[1], kWorldOffset, 20); }, 121},
          {"P2 multiplies by its factor, 2", [](F& f) { Set(f.p[1], kModifierType, 1); }, 102},
          {"P2's factor becomes 3", [](F& f) { Set(f.p[1], kRealFactor, 3); }, 103},
          {"P1 becomes 5", [](F& f) { Set(f.p[0], kWorldValue, 5); }, 115}},
         2},
        {"a modifier exposed on the operator's rollout",
         5,
         1,
         10,
         0,
         {{"the Vector reads P2", [](F& f) { f.VectorReadsFrom(f.p[1]); }, 1},
          {"P2's value is exposed", [](F& f) { EXPECT_TRUE(f.Expose(f.p[1])); }, 1, 1},
          {"P2 becomes P1's modifier", [](F& f) { MakeModifier(f.p[1], f.p[0]); }, 15, 15},
          {"P2's offset becomes 20", [](F& f) { Set(f.p[1], kWorldOffset, 20); }, 25, 25}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        {
            HoldSuspendGuard quiet;
            Block(p[0])->SetValue(kWorldValue, 0, c.p1);
            Block(p[1])->SetValue(kWorldValue, 0, c.p2);
            Block(p[1])->SetValue(kWorldOffset, 0, c.p2Offset);
            Block(p[2])->SetValue(kWorldOffset, 0, c.p3Offset);
        }
        for (const Edit& e : c.edits)
            CheckEdit(
                e.what, [&] { e.apply(*this); }, e.vectorReads, e.slot);
        // What the Vector and the exposed slot hold is the controller of the
        // Parameter they read, the one its wire drives.
        Control* read = Block(p[size_t(c.readIndex)])->GetController(kWorldValue);
        EXPECT_EQ(Block(vector)->GetController(kCoordX), read);
        SaveLoadRunsAlike();
        ReferenceTarget* loadedRead = Loaded(c.readIndex);
        ReferenceTarget* loadedVector = Loaded(3);
        ASSERT_TRUE(loadedRead && loadedVector);
        EXPECT_EQ(Block(loadedVector)->GetController(kCoordX), Block(loadedRead)->GetController(kWorldValue));
    }
}

// Through the wiring dialog: A drives B, B drives C, and the Vector reads C.
// Wiring A to B again with another expression, and then disconnecting A and
// B, leave C following B (its wire reads B's new controller), and the B-C
// dialog shows their wire with Disconnect offered. Each click is one undo
// step; the rewiring is asked first.
TEST_F(WiredValuesFollow, TheWiringDialogRewiresWhatFollows) {
    Fresh(3);
    IParamBlock2* a = Block(p[0]);
    IParamBlock2* b = Block(p[1]);
    IParamBlock2* c = Block(p[2]);
    {
        HoldSuspendGuard quiet;
        a->SetValue(kWorldValue, 0, 1.0f);
    }
    VectorReadsFrom(p[2]);
    HWND ab = OpenParamWireDialog(a, kWorldValueSub, b, kWorldValueSub);
    HWND bc = OpenParamWireDialog(b, kWorldValueSub, c, kWorldValueSub);
    ASSERT_TRUE(ab && bc);
    // A person works in one dialog at a time: the one clicked comes forward.
    auto typed = [](HWND dlg, const char* expr) {
        SetActiveWindow(dlg);
        ClickDialogItem(dlg, kWireDlgAtoB);
        TypeIntoDialogItem(dlg, kWireDlgExprB, expr);
    };
    auto click = [](HWND dlg, int id) {
        return [dlg, id] {
            SetActiveWindow(dlg);
            ClickDialogItem(dlg, id);
        };
    };

    typed(ab, "World_Value+1");
    CheckEdit("A drives B", click(ab, IDOK), 1);
    typed(bc, "World_Value*10+1");
    CheckEdit("B drives C", click(bc, IDOK), 21);
    typed(ab, "World_Value*20");
    // B follows A already: Connect asks before it replaces that wire, naming it; OK replaces it.
    std::string asked;
    ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& request) {
        asked = request.text;
        return IDOK;
    });
    CheckEdit("A drives B again, another way", click(ab, IDOK), 201);
    ui::SetMessageBoxResponder(nullptr);
    EXPECT_NE(asked.find("follows"), std::string::npos) << asked;
    EXPECT_NE(asked.find("World_Value+1"), std::string::npos) << asked;
    EXPECT_EQ(Text(bc, kWireDlgStateB), "Wired: World_Value*10+1");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(bc, kWireDlgDisconnect)));

    CheckEdit("A and B disconnected", click(ab, kWireDlgDisconnect), 201);
    EXPECT_EQ(Text(ab, kWireDlgStateB), "Not wired");
    EXPECT_EQ(Text(bc, kWireDlgStateA), "Not wired");
    EXPECT_EQ(Text(bc, kWireDlgStateB), "Wired: World_Value*10+1");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(bc, kWireDlgDisconnect)));
    CheckEdit(
        "A becomes 49", [&] { Set(p[0], kWorldValue, 49); }, 201);
    CheckEdit(
        "B becomes 5", [&] { Set(p[1], kWorldValue, 5); }, 51);
    SaveLoadRunsAlike();
}

// The manager refuses a wire whose source already follows the target (here
// through a modifier): the target keeps its controller and nothing is
// recorded; what reads the target goes on following it.
TEST_F(WiredValuesFollow, AWireBackToWhatASourceFollowsIsRefused) {
    Fresh(2);
    {
        HoldSuspendGuard quiet;
        Block(p[0])->SetValue(kWorldValue, 0, 4800.0f);
        Block(p[1])->SetValue(kWorldOffset, 0, 2400.0f);
    }
    MakeModifier(p[1], p[0]);
    VectorReadsFrom(p[0]);
    Control* before = Block(p[0])->GetController(kWorldValue);
    const int steps = theHold.NumUndoSteps();
    theHold.Begin();
    EXPECT_FALSE(GetParamWireMgr()->Connect(Block(p[1]), kWorldValueSub, Block(p[0]), kWorldValueSub, "World_Value"));
    theHold.Accept("Wire Parameters");
    EXPECT_EQ(theHold.NumUndoSteps(), steps);
    EXPECT_EQ(Block(p[0])->GetController(kWorldValue), before);
    CheckEdit(
        "P1 becomes 960", [&] { Set(p[0], kWorldValue, 960); }, 960);
    EXPECT_TRUE(Near(Block(p[1])->GetFloat(kWorldValue, 0), 3360));
}

// Five World Parameters, each a multiplying modifier of the one before with
// the factor 1e9 (every number within its spinner's range); a cylindrical
// Vector reads the last as its axial radius. Raised P1 makes the last one's
// result too large for a float: it keeps its last good value, the particles
// stay finite, and the P4-P5 wiring dialog says why.
TEST_F(WiredValuesFollow, AResultNoFloatHoldsKeepsTheLastGoodValue) {
    Fresh(5, kCylindrical);
    {
        HoldSuspendGuard quiet;
        Block(p[0])->SetValue(kWorldValue, 0, 1.0f);
        for (int i = 1; i < 5; ++i) Block(p[size_t(i)])->SetValue(kRealFactor, 0, 1e9f);
    }
    for (size_t i = 1; i < 5; ++i) MakeModifier(p[i], p[i - 1], 1);
    VectorReadsFrom(p[4]);
    EXPECT_EQ(Block(vector)->GetController(kAxialRadius), Block(p[4])->GetController(kWorldValue));
    EXPECT_TRUE(Near(VectorReads().x, 1e36f));
    HWND dlg = OpenParamWireDialog(Block(p[3]), kWorldValueSub, Block(p[4]), kWorldValueSub);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(Text(dlg, kWireDlgEvalB), "Last evaluation: good.");

    CheckEdit(
        "P1 becomes 1000", [&] { Set(p[0], kWorldValue, 1000); }, 1e36f);
    const Particles now = Run();
    for (size_t i = 0; i < now.speeds.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_TRUE(std::isfinite(now.speeds[i][k])) << i;
            EXPECT_TRUE(std::isfinite(now.positions[i][k])) << i;
        }
        EXPECT_EQ(now.speeds[i].y, 0.0f) << i;
    }
    const std::string why = Text(dlg, kWireDlgEvalB);
    EXPECT_NE(why.find("the result is not a finite number"), std::string::npos) << why;
    EXPECT_NE(why.find("keeps its last good value"), std::string::npos) << why;

    // A good result again is read at once (the last good value is what the
    // wire last evaluated, so undo of this edit would read 2e36 again).
    Set(p[0], kWorldValue, 2);
    EXPECT_TRUE(Near(VectorReads().x, 2e36f));
    EXPECT_EQ(Text(dlg, kWireDlgEvalB), "Last evaluation: good.");
}

// An expression that is no number at any value (infinity minus infinity)
// names nothing wrong and is accepted; every read of it fails, so B keeps the
// value it had and the dialog says why.
TEST_F(WiredValuesFollow, AnExpressionThatIsNoNumberKeepsTheValue) {
    Fresh(2);
    {
        HoldSuspendGuard quiet;
        Block(p[1])->SetValue(kWorldValue, 0, 480.0f);
    }
    VectorReadsFrom(p[1]);
    HWND dlg = OpenParamWireDialog(Block(p[0]), kWorldValueSub, Block(p[1]), kWorldValueSub);
    ASSERT_NE(dlg, nullptr);
    ClickDialogItem(dlg, kWireDlgAtoB);
    TypeIntoDialogItem(dlg, kWireDlgExprB, "1/(1e308*10-1e308*10)");
    CheckEdit(
        "A drives B", [&] { ClickDialogItem(dlg, IDOK); }, 480);
    EXPECT_NE(dynamic_cast<ParamWireControl*>(Block(p[1])->GetController(kWorldValue)), nullptr);
    const std::string why = Text(dlg, kWireDlgEvalB);
    EXPECT_NE(why.find("the result is not a finite number"), std::string::npos) << why;
    SaveLoadRunsAlike();
}

// A file whose wire holds a last good value that is no finite number: the
// wire loads starting from 0, the load says so, and the particles that read
// it stay finite (the wire's expression fails at the source's value, so the
// last good value is what it answers).
TEST_F(WiredValuesFollow, ALastGoodValueThatIsNoNumberLoadsAsZero) {
    Fresh(2);
    const float sentinel = 1234.5f;
    {
        HoldSuspendGuard quiet;
        Block(p[0])->SetValue(kWorldValue, 0, 4800.0f);
        Block(p[1])->SetValue(kWorldValue, 0, sentinel);
    }
    theHold.Begin();
    ASSERT_TRUE(
        GetParamWireMgr()->Connect(Block(p[0]), kWorldValueSub, Block(p[1]), kWorldValueSub, "1/(World_Value-4800)"));
    theHold.Accept("Wire Parameters");
    VectorReadsFrom(p[1]);
    EXPECT_TRUE(Near(VectorReads().x, sentinel));

    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("wired_values_inf_" + std::to_string(getpid()) + ".zvs");
    ASSERT_EQ(SaveSceneFile(path.string()), IO_OK);
    std::vector<std::uint8_t> bytes = ReadSceneStream(path);
    // The wire's chunk 0x0120: id, length (header and a float), the value.
    std::uint8_t pattern[10] = {0x20, 0x01, 10, 0, 0, 0};
    std::memcpy(pattern + 6, &sentinel, 4);
    int found = 0;
    for (size_t i = 0; i + sizeof pattern <= bytes.size(); ++i) {
        if (std::memcmp(bytes.data() + i, pattern, sizeof pattern) != 0) continue;
        const float inf = std::numeric_limits<float>::infinity();
        std::memcpy(bytes.data() + i + 6, &inf, 4);
        ++found;
    }
    ASSERT_EQ(found, 1);
    ASSERT_TRUE(WriteRawSceneFile(path, bytes));
    GetCOREInterface()->ResetScene();
    SceneLoadReport report;
    ASSERT_EQ(LoadSceneFile(path.string(), &report), IO_OK);
    std::filesystem::remove(path);
    bool told = false;
    for (const std::string& line : report.problems)
        told = told || line.find("not a finite number") != std::string::npos;
    EXPECT_TRUE(told);
    ReferenceTarget* loaded = Loaded(1);
    ASSERT_NE(loaded, nullptr);
    auto* wire = dynamic_cast<ParamWireControl*>(Block(loaded)->GetController(kWorldValue));
    ASSERT_NE(wire, nullptr);
    // The loaded system goes on from its saved state at 160.
    const Point3 reads = VectorReads(240);
    EXPECT_EQ(reads, Point3(0, 0, 0));
    EXPECT_EQ(wire->LastGoodValue(), 0.0f);
}
