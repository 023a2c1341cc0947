// What a wire reads, in a running particle system, where its source is
// lost, shared or not to be set:
// - a scene saved by an earlier build holds a value frozen as a wire of a
//   copy of its source that no parameter holds (it ignored every set): it
//   loads as a plain value holding what it showed, with one warning naming
//   the parameter, and takes a typed value as one undo step;
// - a value shared with a wire (an exposed slot of a modifier Parameter, the
//   modifier's own value) refuses a set instead of answering it as done, and
//   the exposed-parameters rollout shows the slot read-only until the wire
//   goes;
// - deleting the item whose value a wire reads disconnects the wire in the
//   same undo step; undo gives it back, following again;
// - a wire saved under a former name of its source takes the name of the
//   source's own parameter on load, not that of a parameter sharing it
//   through an E socket;
// - a wired integer or time result is the integer computed, or the wire
//   fails and says why.
#include "tests/dataoperator/paramwire/WiredSystem.h"

#include "dataoperator/dataview/frame/FrameStrings.h"
#include "dataoperator/dataview/frame/ParticleDataView.h"
#include "dataoperator/operator/ExposureControls.h"
#include "host/scene/CommandPanel.h"

namespace {

class WireSources : public paramwire_test::WiredSystem {
public:
    static constexpr ParamID kParamType = 0, kIntegerValue = 3, kTimeValue = 5, kIntegerOffset = 15, kTimeOffset = 17;
    static constexpr int kIntegerKind = 0, kTimeKind = 2, kIntegerValueSub = 2;

    void TearDown() override {
        GetCOREInterface()->CloseCommandPanel();
        WiredSystem::TearDown();
    }
    // Sets source's World_Value to 100 and wires target's to three times it,
    // in one undo step; answers target's wire.
    static ParamWireControl* WireThreeTimes(ReferenceTarget* source, ReferenceTarget* target) {
        {
            HoldSuspendGuard quiet;
            Block(source)->SetValue(kWorldValue, 0, 100.0f);
        }
        theHold.Begin();
        const bool wired = GetParamWireMgr()->Connect(Block(source), kWorldValueSub, Block(target), kWorldValueSub,
                                                      "World_Value*3");
        theHold.Accept("Wire Parameters");
        EXPECT_TRUE(wired);
        return wired ? dynamic_cast<ParamWireControl*>(Block(target)->GetController(kWorldValue)) : nullptr;
    }
    static bool IsWire(ReferenceTarget* item, ParamID id) {
        return dynamic_cast<ParamWireControl*>(Block(item)->GetController(id)) != nullptr;
    }
    static std::string ScenePath(const char* name) {
        return (std::filesystem::temp_directory_path() / (std::string(name) + "_" + std::to_string(getpid()) + ".zvs"))
            .string();
    }
    // Saves the open scene and loads it back; answers the load's problems.
    static std::vector<std::string> SaveAndLoad(const char* name) {
        const std::string path = ScenePath(name);
        EXPECT_EQ(SaveSceneFile(path), IO_OK);
        GetCOREInterface()->ResetScene();
        theHold.Reset();
        SceneLoadReport report;
        EXPECT_EQ(LoadSceneFile(path, &report), IO_OK);
        std::filesystem::remove(path);
        return report.problems;
    }
    static std::string Joined(const std::vector<std::string>& lines) {
        std::string all;
        for (const std::string& line : lines) all += line + "\n";
        return all;
    }
};

}  // namespace

// An earlier build, cutting the Vector's E1 wire to P2 (P1's modifier) and
// switching Use_E1 off, left Coord_X a wire of a private copy of P1's
// controller: it showed 7200 and ignored every set. Built that way here and
// saved, the scene loads with one warning naming the Vector's Coord_X, which
// holds a plain 7200 that takes a typed 5 as one undo step; P2 still follows
// P1. Saved again, the scene loads without a word.
TEST_F(WireSources, AValueFrozenByAnEarlierBuildLoadsPlainWithOneWarning) {
    Fresh(2);
    {
        HoldSuspendGuard quiet;
        Block(p[0])->SetValue(kWorldValue, 0, 4800.0f);
        Block(p[1])->SetValue(kWorldOffset, 0, 2400.0f);
    }
    MakeModifier(p[1], p[0]);
    auto* modifier = dynamic_cast<ParamWireControl*>(Block(p[1])->GetController(kWorldValue));
    ASSERT_NE(modifier, nullptr);
    {
        // The earlier build's copy: a wire of a copy of P1's controller.
        HoldSuspendGuard quiet;
        Control* copiedSource = Block(p[0])->GetController(kWorldValue)->CloneControl();
        auto* frozen = new ParamWireControl(copiedSource, modifier->SourceName(), modifier->Expression());
        frozen->SetLastGoodValue(7200.0f);
        ASSERT_TRUE(Block(vector)->SetController(kCoordX, 0, frozen, FALSE));
    }
    ASSERT_EQ(Block(vector)->GetInt(kUseE1, 0), 0);
    EXPECT_TRUE(Near(VectorReads().x, 7200));
    const std::string coordX = Block(vector)->GetParamDef(kCoordX).int_name;

    const std::vector<std::string> problems = SaveAndLoad("frozen_value");
    ASSERT_EQ(problems.size(), 1u) << Joined(problems);
    EXPECT_NE(problems[0].find("parameter \"" + coordX + "\""), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find("7200"), std::string::npos) << problems[0];
    ReferenceTarget* loaded = Loaded(2);  // P1, P2, the Vector, the Output
    ASSERT_NE(loaded, nullptr);
    EXPECT_FALSE(IsWire(loaded, kCoordX));
    EXPECT_TRUE(Near(Block(loaded)->GetFloat(kCoordX, 0), 7200));
    EXPECT_TRUE(Near(VectorReads(240).x, 7200));

    CheckEdit(
        "a typed 5", [&] { Set(loaded, kCoordX, 5); }, 5);
    CheckEdit(
        "P1 becomes 0", [&] { Set(Loaded(0), kWorldValue, 0); }, 5);
    EXPECT_TRUE(Near(Block(Loaded(1))->GetFloat(kWorldValue, 0), 2400));

    const std::vector<std::string> again = SaveAndLoad("frozen_value_again");
    EXPECT_TRUE(again.empty()) << Joined(again);
    EXPECT_TRUE(Near(Block(Loaded(2))->GetFloat(kCoordX, 0), 5));
}

// P2 is P1's modifier and its value is exposed on the operator's rollout:
// the slot shares P2's wire. The slot's field is disabled on the rollout,
// a set on the slot or on P2's value is refused and leaves no undo step, and
// typing into the disabled field changes nothing. With the modifier
// switched off the field is enabled again and a typed 3 is one undo step.
TEST_F(WireSources, AnExposedSlotOnAWireRefusesTheSetAndIsShownReadOnly) {
    namespace EC = RADudeda::ExposureControls;
    Fresh(2);
    {
        HoldSuspendGuard quiet;
        Block(p[0])->SetValue(kWorldValue, 0, 5.0f);
        Block(p[1])->SetValue(kWorldOffset, 0, 10.0f);
    }
    VectorReadsFrom(p[1]);
    ASSERT_TRUE(Expose(p[1]));
    Interface* ip = GetCOREInterface();
    ip->OpenCommandPanel();
    ip->EditObject(ip->GetINodeByName("Operator"));
    IParamMap2* map = op->ParametersBlock()->GetMap();
    HWND rollout = map ? map->GetHWnd() : nullptr;
    ASSERT_NE(rollout, nullptr);
    const int edit = EC::kWorldSlots[0][0], spinner = EC::kWorldSlots[0][1];
    ASSERT_TRUE(IsWindowEnabled(GetDlgItem(rollout, edit)));

    MakeModifier(p[1], p[0]);
    ASSERT_TRUE(IsWire(p[1], kWorldValue));
    EXPECT_TRUE(Near(Slot(), 15));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(rollout, edit)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(rollout, spinner)));

    const int steps = theHold.NumUndoSteps();
    struct Refused {
        const char* what;
        std::function<bool()> set;
    };
    const Refused refused[] = {
        {"the slot", [&] { return op->ParametersBlock()->SetValue(kFirstWorldSlot, 0, 3.0f) != FALSE; }},
        {"P2's value", [&] { return Block(p[1])->SetValue(kWorldValue, 0, 3.0f) != FALSE; }},
        {"the field, typed",
         [&] {
             TypeIntoDialogItem(rollout, edit, "3");
             ui::KeyPress(VK_RETURN);
             return false;
         }},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        theHold.Begin();
        EXPECT_FALSE(r.set());
        theHold.Accept("Parameter Change");
        EXPECT_EQ(theHold.NumUndoSteps(), steps);
        EXPECT_TRUE(Near(Slot(), 15));
        EXPECT_TRUE(Near(VectorReads().x, 15));
    }

    Set(p[1], kUseAsModifier, 0);
    ASSERT_FALSE(IsWire(p[1], kWorldValue));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(rollout, edit)));
    CheckEdit(
        "3 typed into the field",
        [&] {
            TypeIntoDialogItem(rollout, edit, "3");
            ui::KeyPress(VK_RETURN);
        },
        3, 3);
}

// A wire made in the wiring dialog reads P1 (P2 = P1 * 3) and the Vector
// reads P2. Deleting P1 in the Data View disconnects the wire in the same
// step: P2 holds 300 as a plain value that takes edits. Undo gives the wire
// back, following P1 again; redo takes it away again. Deleting an item that
// only shares P1's value (the Vector reading P1) leaves the wire alone.
TEST_F(WireSources, DeletingTheItemAWireReadsDisconnectsTheWire) {
    struct Case {
        const char* name;
        bool deleteSource;  // else the Vector, which shares P1's value, goes
    };
    for (const Case c : {Case{"the source goes", true}, Case{"a sharer of the source goes", false}}) {
        SCOPED_TRACE(c.name);
        Fresh(2);
        ParamWireControl* wire = WireThreeTimes(p[0], p[1]);
        ASSERT_NE(wire, nullptr);
        ReferenceTarget* gone = c.deleteSource ? p[0] : vector;
        if (c.deleteSource) {
            VectorReadsFrom(p[1]);
            EXPECT_TRUE(Near(VectorReads().x, 300));
        } else {
            VectorReadsFrom(p[0]);
            EXPECT_EQ(Block(vector)->GetController(kCoordX), wire->Source());
        }

        RADudeda::ParticleDataView* view = op->GetDataView();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->Open(false));
        Item(gone)->SetSelected(true);
        const int steps = theHold.NumUndoSteps();
        SendMessage(view->GetHWnd(), WM_COMMAND, RADudeda::IDS_DVF_DELETE, 0);
        ASSERT_EQ(theHold.NumUndoSteps(), steps + 1);
        ASSERT_FALSE(op->HasSubOperator(gone));
        if (!c.deleteSource) {
            // P1 still holds the value the wire reads: the wire stays.
            EXPECT_EQ(Block(p[1])->GetController(kWorldValue), wire);
            Set(p[0], kWorldValue, 7);
            EXPECT_TRUE(Near(Block(p[1])->GetFloat(kWorldValue, 0), 21));
            continue;
        }
        EXPECT_FALSE(IsWire(p[1], kWorldValue));
        EXPECT_TRUE(Near(Block(p[1])->GetFloat(kWorldValue, 0), 300));
        EXPECT_TRUE(Near(VectorReads().x, 300));
        CheckEdit(
            "P2 becomes 480", [&] { Set(p[1], kWorldValue, 480); }, 480);

        ASSERT_TRUE(theHold.Undo());  // the edit
        ASSERT_TRUE(theHold.Undo());  // the deletion
        ASSERT_TRUE(op->HasSubOperator(p[0]));
        EXPECT_EQ(Block(p[1])->GetController(kWorldValue), wire);
        EXPECT_EQ(wire->Source(), Block(p[0])->GetController(kWorldValue));
        CheckEdit(
            "P1 becomes 20 with the deletion undone", [&] { Set(p[0], kWorldValue, 20); }, 60);
        // Deleted again: undo and redo of the deletion.
        Item(p[0])->SetSelected(true);
        SendMessage(view->GetHWnd(), WM_COMMAND, RADudeda::IDS_DVF_DELETE, 0);
        ASSERT_FALSE(op->HasSubOperator(p[0]));
        EXPECT_FALSE(IsWire(p[1], kWorldValue));
        ASSERT_TRUE(theHold.Undo());
        EXPECT_TRUE(IsWire(p[1], kWorldValue));
        ASSERT_TRUE(theHold.Redo());
        EXPECT_FALSE(IsWire(p[1], kWorldValue));
        EXPECT_TRUE(Near(VectorReads().x, 60));
        CheckEdit(
            "P2 becomes 5 after the redo", [&] { Set(p[1], kWorldValue, 5); }, 5);
    }
}

// P3's wire reads P2's value under a former name ("Old_Value"); a
// cylindrical Vector shares P2's value through its E1 socket (as its
// Axial_Radius), with P2 made before or after the Vector. Loaded, the wire
// reads P2's own name, World_Value, follows P2, and the scene saved again
// names no Axial_Radius in any wire.
TEST_F(WireSources, ARenamedSourceTakesTheNameOfItsOwnParameter) {
    for (const bool sourceFirst : {true, false}) {
        SCOPED_TRACE(sourceFirst ? "P2 is made before the Vector" : "P2 is made after the Vector");
        Fresh(1, kCylindrical);
        ReferenceTarget* source = sourceFirst ? p[0] : Add(kParameterClass);
        ReferenceTarget* reader = Add(kParameterClass);
        {
            HoldSuspendGuard quiet;
            Block(source)->SetValue(kWorldValue, 0, 40.0f);
        }
        VectorReadsFrom(source);
        {
            HoldSuspendGuard quiet;
            ASSERT_TRUE(Block(reader)->SetController(
                kWorldValue, 0,
                new ParamWireControl(Block(source)->GetController(kWorldValue), "Old_Value", "Old_Value*2"), FALSE));
        }
        ASSERT_EQ(Block(vector)->GetController(kAxialRadius), Block(source)->GetController(kWorldValue));
        int sourceIndex = -1, readerIndex = -1;
        for (int i = 0; i < op->NumSubOperators(); ++i) {
            if (op->GetSubOperator(i) == source) sourceIndex = i;
            if (op->GetSubOperator(i) == reader) readerIndex = i;
        }

        const std::vector<std::string> problems = SaveAndLoad("renamed_source");
        EXPECT_TRUE(problems.empty()) << Joined(problems);
        ReferenceTarget* loadedSource = Loaded(sourceIndex);
        ReferenceTarget* loadedReader = Loaded(readerIndex);
        ASSERT_TRUE(loadedSource && loadedReader);
        auto* wire = dynamic_cast<ParamWireControl*>(Block(loadedReader)->GetController(kWorldValue));
        ASSERT_NE(wire, nullptr);
        EXPECT_EQ(wire->SourceName(), "World_Value");
        EXPECT_EQ(wire->Expression(), "World_Value*2");
        Set(loadedSource, kWorldValue, 50);
        EXPECT_TRUE(Near(Block(loadedReader)->GetFloat(kWorldValue, 0), 100));
        EXPECT_TRUE(wire->LastEvaluationOK()) << wire->LastEvaluationError();

        const std::string path = ScenePath("renamed_source_again");
        ASSERT_EQ(SaveSceneFile(path), IO_OK);
        const std::vector<std::uint8_t> bytes = ReadSceneStream(path);
        std::filesystem::remove(path);
        const std::string text(bytes.begin(), bytes.end());
        EXPECT_EQ(text.find("Axial_Radius"), std::string::npos);
        EXPECT_EQ(text.find("Old_Value"), std::string::npos);
        EXPECT_NE(text.find("World_Value*2"), std::string::npos);
    }
}

// Integer and time values past 2^24, where a float (what a controller holds
// and a wire passes on) no longer holds every integer. P2 reads P1 through
// its modifier wire (or P1's World_Value through a dialog wire), starting
// from 5. Each result is the integer computed, or the wire fails, P2 keeps
// 5 and the wiring dialog says why (never "does not fit an integer" for a
// value that fits). A source holding an integer its controller could not
// hold (100000001 would read 100000000) is not made a source at all, and
// neither is one whose result the wire could not carry (100000000 + 1):
// P2 stays unwired at 5 and P1 keeps its integer.
TEST_F(WireSources, AWiredIntegerIsCarriedExactlyOrFailsSayingWhy) {
    struct Case {
        const char* name;
        int kind;         // P1's and P2's kind
        double p1;        // P1's value (its World_Value for a dialog wire)
        int offset;       // P2's offset; -1: a dialog wire "World_Value+1" instead
        long long reads;  // what P2 reads: the result, or 5 where the wire fails
        const char* why;  // words of the failure; nullptr: it evaluates; "": no wire is made
    };
    const Case cases[] = {
        {"16777215 + 1, exact", kIntegerKind, 16777215, 1, 16777216, nullptr},
        {"100000001 + 0", kIntegerKind, 100000001, 0, 5, ""},
        {"100000000 + 1", kIntegerKind, 100000000, 1, 5, ""},
        {"2147483647 + 0", kIntegerKind, 2147483647, 0, 5, ""},
        {"a time of 17280001 ticks + 0", kTimeKind, 17280001, 0, 5, ""},
        {"a time of 16777216 ticks + 0, exact", kTimeKind, 16777216, 0, 16777216, nullptr},
        {"World_Value 100000000, +1 by a dialog wire", kIntegerKind, 100000000, -1, 5, ""},
        {"World_Value 1000, +1 by a dialog wire", kIntegerKind, 1000, -1, 1001, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh(2);
        const ParamID value = c.kind == kTimeKind ? kTimeValue : kIntegerValue;
        const int valueSub = c.kind == kTimeKind ? 4 : kIntegerValueSub;
        {
            HoldSuspendGuard quiet;
            for (ReferenceTarget* param : p) Block(param)->SetValue(kParamType, 0, c.kind);
            Block(p[1])->SetValue(value, 0, 5);
            if (c.offset >= 0) {
                Block(p[0])->SetValue(value, 0, int(c.p1));
                Block(p[1])->SetValue(c.kind == kTimeKind ? kTimeOffset : kIntegerOffset, 0, c.offset);
            } else {
                Block(p[0])->SetValue(kWorldValue, 0, float(c.p1));
            }
        }
        int fromSub = valueSub;
        if (c.offset >= 0) {
            MakeModifier(p[1], p[0]);
        } else {
            fromSub = kWorldValueSub;
            theHold.Begin();
            const bool made =
                GetParamWireMgr()->Connect(Block(p[0]), kWorldValueSub, Block(p[1]), valueSub, "World_Value+1");
            theHold.Accept("Wire Parameters");
            EXPECT_EQ(made, !(c.why && !*c.why));
        }
        EXPECT_EQ(Block(p[1])->GetInt(value, 0), c.reads);
        if (c.why && !*c.why) {
            EXPECT_FALSE(IsWire(p[1], value));
            EXPECT_EQ(Item(p[1])->GetInputNode(0), nullptr);
            if (c.offset >= 0) {
                EXPECT_EQ(Block(p[0])->GetInt(value, 0), int(c.p1));
            }
            continue;
        }
        ASSERT_TRUE(IsWire(p[1], value));
        HWND dlg = OpenParamWireDialog(Block(p[0]), fromSub, Block(p[1]), valueSub);
        ASSERT_NE(dlg, nullptr);
        const std::string said = Text(dlg, kWireDlgEvalB);
        if (!c.why) {
            EXPECT_EQ(said, "Last evaluation: good.");
        } else {
            EXPECT_NE(said.find(c.why), std::string::npos) << said;
            EXPECT_EQ(said.find("does not fit an integer"), std::string::npos) << said;
            EXPECT_NE(said.find("keeps its last good value, 5"), std::string::npos) << said;
        }
        ui::ResetForTests();
    }
}

// The same across objects: P2 reads, through a dialog wire, the value of a
// Parameter in another Data Operator; deleting that operator's node from
// the scene leaves P2 a plain 300 that takes edits.
TEST_F(WireSources, DeletingTheNodeWhoseValueAWireReadsDisconnectsTheWire) {
    Fresh(2);
    Interface* ip = GetCOREInterface();
    RADudeda::PFDataOperator* other = dataop_test::Make(RADudeda::GetPFDataOperatorDesc());
    INode* otherNode = ip->CreateObjectNode(other, "Other");
    auto* q = static_cast<ReferenceTarget*>(static_cast<Animatable*>(CreateInstance(0x200, kParameterClass)));
    other->AddSubOperator(q);
    ASSERT_NE(WireThreeTimes(q, p[1]), nullptr);
    VectorReadsFrom(p[1]);
    EXPECT_TRUE(Near(VectorReads().x, 300));
    ASSERT_TRUE(IsWire(p[1], kWorldValue));

    ip->DeleteNode(otherNode);
    theHold.Reset();
    EXPECT_FALSE(IsWire(p[1], kWorldValue));
    EXPECT_TRUE(Near(VectorReads().x, 300));
    CheckEdit(
        "P2 becomes 480", [&] { Set(p[1], kWorldValue, 480); }, 480);
}

// P2 = P1 * 3 by a dialog wire, and the Vector shares P1's value through its
// E1 socket. However P1 goes with the Vector (P1 alone, the Vector deleted
// first and P1 after it, both in one Delete), the wire goes in the same
// step: P2 holds 300 as a plain value that takes edits, also once the scene
// is saved and loaded again. An item deleted earlier is kept for undo only
// and does not keep P1's value a source. Undo of the deletion gives the wire
// back, following P1; redo takes it away again. P1 deleted while its value is
// exposed on the operator's rollout stays changeable there: the wire stays
// and follows the slot.
TEST_F(WireSources, DeletingTheSourceWithItsSharersDisconnectsTheWire) {
    enum Path { kSourceAlone, kSharerFirst, kTogether, kSourceExposed };
    struct Case {
        const char* name;
        Path path;
    };
    const Case cases[] = {
        {"P1 alone, the Vector stays", kSourceAlone},
        {"the Vector first, then P1", kSharerFirst},
        {"P1 and the Vector in one Delete", kTogether},
        {"P1 exposed on the rollout", kSourceExposed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh(2);
        ParamWireControl* wire = WireThreeTimes(p[0], p[1]);
        ASSERT_NE(wire, nullptr);
        VectorReadsFrom(p[0]);
        if (c.path == kSourceExposed) {
            ASSERT_TRUE(Expose(p[0]));
        }
        RADudeda::ParticleDataView* view = op->GetDataView();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->Open(false));
        auto remove = [&](std::initializer_list<ReferenceTarget*> items) {
            for (ReferenceTarget* item : items) Item(item)->SetSelected(true);
            const int steps = theHold.NumUndoSteps();
            SendMessage(view->GetHWnd(), WM_COMMAND, RADudeda::IDS_DVF_DELETE, 0);
            EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
        };
        if (c.path == kSharerFirst) {
            remove({vector});
            ASSERT_EQ(Block(p[1])->GetController(kWorldValue), wire);
        }
        if (c.path == kTogether) {
            remove({p[0], vector});
        } else {
            remove({p[0]});
        }
        ASSERT_FALSE(op->HasSubOperator(p[0]));
        if (c.path == kSourceExposed) {
            // The operator's rollout still shows P1's value and changes it:
            // the wire stays, following the slot.
            EXPECT_EQ(Block(p[1])->GetController(kWorldValue), wire);
            EXPECT_EQ(op->ParametersBlock()->GetController(kFirstWorldSlot), wire->Source());
            const int steps = theHold.NumUndoSteps();
            theHold.Begin();
            EXPECT_TRUE(op->ParametersBlock()->SetValue(kFirstWorldSlot, 0, 7.0f));
            theHold.Accept("Parameter Change");
            EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
            EXPECT_TRUE(Near(Block(p[1])->GetFloat(kWorldValue, 0), 21));
            ASSERT_TRUE(theHold.Undo());
            EXPECT_TRUE(Near(Block(p[1])->GetFloat(kWorldValue, 0), 300));
            ASSERT_TRUE(theHold.Redo());
            EXPECT_TRUE(Near(Block(p[1])->GetFloat(kWorldValue, 0), 21));
            continue;
        }
        EXPECT_FALSE(IsWire(p[1], kWorldValue));
        EXPECT_TRUE(Near(Block(p[1])->GetFloat(kWorldValue, 0), 300));

        ASSERT_TRUE(theHold.Undo());
        ASSERT_TRUE(op->HasSubOperator(p[0]));
        EXPECT_EQ(Block(p[1])->GetController(kWorldValue), wire);
        {
            HoldSuspendGuard quiet;
            Block(p[0])->SetValue(kWorldValue, 0, 20.0f);
        }
        EXPECT_TRUE(Near(Block(p[1])->GetFloat(kWorldValue, 0), 60));
        {
            HoldSuspendGuard quiet;
            Block(p[0])->SetValue(kWorldValue, 0, 100.0f);
        }
        ASSERT_TRUE(theHold.Redo());
        ASSERT_FALSE(op->HasSubOperator(p[0]));
        EXPECT_FALSE(IsWire(p[1], kWorldValue));
        const int steps = theHold.NumUndoSteps();
        Set(p[1], kWorldValue, 480);
        EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
        EXPECT_TRUE(Near(Block(p[1])->GetFloat(kWorldValue, 0), 480));

        int index = -1;
        for (int i = 0; i < op->NumSubOperators(); ++i)
            if (op->GetSubOperator(i) == p[1]) index = i;
        view->CloseWindow();
        const std::vector<std::string> problems = SaveAndLoad("deleted_source");
        EXPECT_TRUE(problems.empty()) << Joined(problems);
        ReferenceTarget* loaded = Loaded(index);
        ASSERT_NE(loaded, nullptr);
        EXPECT_FALSE(IsWire(loaded, kWorldValue));
        EXPECT_TRUE(Near(Block(loaded)->GetFloat(kWorldValue, 0), 480));
    }
}
