// A kind chosen in a rollout (a Parameter's, a Scalar's or a Vector's
// "Type"), a Parameter's "Use As Parameter Modifier" box and deleting an
// item, against a wire made in the wiring dialog that the item drives or
// follows. After each change the wire follows the field the rollout shows,
// or it is cut with one line naming it, and Undo brings it back (redo cuts it
// again). A dialog opened again between the two items starts on the wired
// pair; nothing a cut leaves behind refuses 16777217 in an integer field.
#include "tests/dataoperator/paramwire/WiredSystem.h"

#include "dataoperator/dataview/frame/FrameStrings.h"
#include "dataoperator/dataview/frame/ParticleDataView.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/operator/PFDataOperator.h"
#include "dataoperator/presets/PFPresetCustomDesc.h"
#include "dataoperator/presets/PFPresetRegistry.h"
#include "dataoperator/presets/PresetSave.h"
#include "tests/support/TestFolder.h"

#include <map>
#include <sstream>

namespace {

class TypeChanges : public paramwire_test::WiredSystem {
public:
    static inline const Class_ID kScalarClass{0x43ca070a, 0x21083d00};

    // The Parameter's kinds and the value each shows ("Type" values).
    static constexpr ParamID kParamType = 0, kFloatValue = 2, kIntegerValue = 3, kRandomSeed = 10;
    static constexpr int kFloatKind = 1;
    static ParamID ParameterValue(int kind) {
        static const ParamID values[] = {3, 2, 5, 6, 4, 1, 9, 10};
        return values[kind];
    }
    static bool RealParameterKind(int kind) { return kind == 1 || kind == 3 || kind == 4 || kind == 5; }
    // The Scalar's output types and the value each shows.
    static constexpr ParamID kOutputType = 0, kScalarSeed = 19;
    static ParamID ScalarValue(int type) {
        static const ParamID values[] = {3, 6, 4, 10, 12, 8, 1};
        return values[type];
    }
    static bool RealScalarType(int type) { return type == 2 || type >= 4; }
    // The Vector's types and their components.
    static constexpr ParamID kVectorSeed = 27;
    static const ParamID* VectorComponents(int type) {
        static const ParamID components[7][3] = {{9, 10, 11},  {6, 7, 8}, {16, 5, 12}, {4, 5, 8},
                                                 {13, 14, 15}, {1, 2, 3}, {1, 2, 3}};
        return components[type];
    }

    // An item's name as words quote it.
    static std::string Name(ReferenceTarget* item) { return "\"" + std::string(Item(item)->GetName().data()) + "\""; }
    // Every item a name of its own, as the Data View gives them.
    void NameItems() {
        HoldSuspendGuard quiet;
        for (int i = 0; i < op->NumSubOperators(); ++i)
            Item(op->GetSubOperator(i))->SetName(("Item " + std::to_string(i + 1)).c_str());
    }
    static int Sub(ReferenceTarget* item, ParamID id) { return Block(item)->ParamIDToAnimNum(id); }
    static ParamWireControl* WireOn(ReferenceTarget* item, ParamID id) {
        return dynamic_cast<ParamWireControl*>(Block(item)->GetController(id));
    }
    // Whether `target`'s field follows `source`'s field through a wire.
    static bool Follows(ReferenceTarget* target, ParamID targetId, ReferenceTarget* source, ParamID sourceId) {
        ParamWireControl* w = WireOn(target, targetId);
        return w && w->Source() && w->Source() == Block(source)->GetController(sourceId) &&
               w->SourceName() == Block(source)->GetParamDef(sourceId).int_name;
    }

    // Everything a change and its undo may touch: each item's kind, and each
    // wire of the two items (the field it drives, the field it reads, its
    // expression).
    std::string State(const std::vector<ReferenceTarget*>& items) {
        std::ostringstream out;
        for (ReferenceTarget* item : items) {
            IParamBlock2* pb = Block(item);
            out << Name(item) << " type " << pb->GetInt(0, 0) << ";";
            for (int k = 0; k < pb->NumParams(); ++k) {
                const ParamID id = pb->IndextoID(k);
                auto* w = WireOn(item, id);
                if (!w) continue;
                out << " " << pb->GetParamDef(id).int_name << " <- ";
                for (ReferenceTarget* from : items)
                    for (int j = 0; j < Block(from)->NumParams(); ++j)
                        if (const ParamID f = Block(from)->IndextoID(j); Block(from)->GetController(f) == w->Source())
                            out << Name(from) << "." << Block(from)->GetParamDef(f).int_name;
                out << " (" << w->Expression() << ")";
            }
            out << "\n";
        }
        return out.str();
    }

    // Wires `target`'s field to follow `source`'s as a person does in the
    // wiring dialog: A on the source, B on the target, A drives B with the
    // expression the dialog fills in, Connect, Close.
    static void DialogWire(ReferenceTarget* source, ParamID sourceId, ReferenceTarget* target, ParamID targetId) {
        HWND dlg = OpenParamWireDialog(Block(source), Sub(source, sourceId), Block(target), Sub(target, targetId));
        ASSERT_NE(dlg, nullptr);
        ParamWireDialogSides sides;
        ASSERT_TRUE(GetParamWireDialogSides(dlg, &sides));
        ASSERT_EQ(sides.subA, Sub(source, sourceId));
        ASSERT_EQ(sides.subB, Sub(target, targetId));
        ClickDialogItem(dlg, kWireDlgAtoB);
        ClickDialogItem(dlg, IDOK);
        ClickDialogItem(dlg, IDCANCEL);
        ASSERT_TRUE(Follows(target, targetId, source, sourceId)) << Text(dlg, kWireDlgMessage);
    }

    // The Data Operator's wiring command opens the dialog between
    // sub-animatable 2 of the two items: it must start on the wired pair.
    static void DialogStartsOn(ReferenceTarget* source, ParamID sourceId, ReferenceTarget* target, ParamID targetId) {
        HWND dlg = OpenParamWireDialog(Block(source), 2, Block(target), 2);
        ASSERT_NE(dlg, nullptr);
        ParamWireDialogSides sides;
        ASSERT_TRUE(GetParamWireDialogSides(dlg, &sides));
        EXPECT_EQ(sides.subA, Sub(source, sourceId)) << Block(source)->SubAnimName(sides.subA).data();
        EXPECT_EQ(sides.subB, Sub(target, targetId)) << Block(target)->SubAnimName(sides.subB).data();
        EXPECT_NE(Text(dlg, kWireDlgStateB), "Not wired");
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, kWireDlgDisconnect)));
        DestroyWindow(dlg);
    }

    // The warnings logged since `from`, joined.
    static std::string WarningsSince(unsigned long long from) {
        const HostLog& log = GetHostLog();
        const auto& entries = log.Entries();
        const size_t fresh = size_t(std::min<unsigned long long>(log.Logged() - from, entries.size()));
        std::string all;
        for (size_t k = entries.size() - fresh; k < entries.size(); ++k)
            if (entries[k].type & SYSLOG_WARN) all += std::string(entries[k].title) + ": " + entries[k].text + "\n";
        return all;
    }

    // One row: `item`'s field `before` and `partner`'s Float Value are joined
    // by a dialog wire (the item follows, or drives); the item's "Type" then
    // becomes `to`. `after`: the field shown in the wired field's place (the
    // same field where it stays shown); `moves`: whether the wire may move
    // there (both hold real numbers), else it is cut.
    struct Row {
        std::string what;
        ReferenceTarget* item;
        ParamID before, after;
        int to;
        bool moves;
        bool itemFollows;
    };
    void Check(const Row& r, ReferenceTarget* partner) {
        SCOPED_TRACE(r.what + (r.itemFollows ? ", the item follows" : ", the item drives"));
        ReferenceTarget* source = r.itemFollows ? partner : r.item;
        ReferenceTarget* target = r.itemFollows ? r.item : partner;
        const ParamID sourceBefore = r.itemFollows ? kFloatValue : r.before;
        const ParamID targetBefore = r.itemFollows ? r.before : kFloatValue;
        NameItems();
        DialogWire(source, sourceBefore, target, targetBefore);
        if (HasFatalFailure()) return;
        const std::vector<ReferenceTarget*> items{partner, r.item};
        const std::string stateBefore = State(items);

        const unsigned long long logged = GetHostLog().Logged();
        const int steps = theHold.NumUndoSteps();
        Set(r.item, 0, float(r.to));
        ASSERT_EQ(Block(r.item)->GetInt(0, 0), r.to);
        ASSERT_EQ(theHold.NumUndoSteps(), steps + 1);
        const std::string words = WarningsSince(logged);
        const std::string stateAfter = State(items);

        const bool stays = r.after == r.before;
        const ParamID sourceAfter = r.itemFollows ? kFloatValue : r.after;
        const ParamID targetAfter = r.itemFollows ? r.after : kFloatValue;
        if (stays || r.moves) {
            EXPECT_TRUE(Follows(target, targetAfter, source, sourceAfter)) << stateAfter;
            if (!stays) {
                EXPECT_EQ(WireOn(r.item, r.before), nullptr) << "a wire stays on the hidden field\n" << stateAfter;
            }
            EXPECT_EQ(words.find("cut"), std::string::npos) << words;
        } else {
            EXPECT_EQ(WireOn(target, targetBefore), nullptr) << stateAfter;
            EXPECT_EQ(WireOn(target, targetAfter), nullptr) << stateAfter;
            EXPECT_NE(words.find("cut the wire of"), std::string::npos) << words;
            EXPECT_NE(words.find(Name(source)), std::string::npos) << words;
            EXPECT_NE(words.find(Name(target)), std::string::npos) << words;
            EXPECT_NE(words.find("\"Float Value\""), std::string::npos) << words;  // the partner's field
            EXPECT_NE(words.find("Undo brings it back."), std::string::npos) << words;
        }

        ASSERT_TRUE(theHold.Undo());
        EXPECT_EQ(State(items), stateBefore) << "after undo";
        EXPECT_TRUE(Follows(target, targetBefore, source, sourceBefore));
        ASSERT_TRUE(theHold.Redo());
        EXPECT_EQ(State(items), stateAfter) << "after redo";

        if (stays || r.moves) {
            // The shown field follows: a new value at the source reaches it.
            Set(source, sourceAfter, 0.5f);
            EXPECT_TRUE(Near(Block(target)->GetFloat(targetAfter, 0), 0.5f)) << Block(target)->GetFloat(targetAfter, 0);
            DialogStartsOn(source, sourceAfter, target, targetAfter);
            return;
        }
        // Nothing the cut leaves refuses an integer a float cannot hold.
        const std::string cutName = Block(r.item)->GetParamDef(r.before).int_name;
        if (cutName == "Integer_Value" || cutName == "Time_Value" || cutName == "Random_Seed") {
            const unsigned long long before = GetHostLog().Logged();
            theHold.Begin();
            EXPECT_TRUE(Block(r.item)->SetValue(r.before, 0, 16777217));
            theHold.Accept("Parameter Change");
            EXPECT_EQ(Block(r.item)->GetInt(r.before, 0), 16777217) << WarningsSince(before);
        }
    }

    // A fresh scene with the partner, a Float Parameter, and the item of the
    // row's kind set to `from` (a seed the wire can carry exactly).
    ReferenceTarget* FreshPartner() {
        Fresh(2);
        HoldSuspendGuard quiet;
        Block(p[0])->SetValue(kParamType, 0, kFloatKind);
        Block(p[0])->SetValue(kFloatValue, 0, 1.0f);
        return p[0];
    }
};

}  // namespace

// Every pair of the Parameter's kinds: a wire on the value of the old kind
// moves to the value of the new one where both hold real numbers (Float,
// World Unit, Percent, Angle), else it is cut with words.
TEST_F(TypeChanges, AParameterKindMovesOrCutsTheWireWithWords) {
    for (bool itemFollows : {true, false})
        for (int from = 0; from < 8; ++from)
            for (int to = 0; to < 8; ++to) {
                if (from == to) continue;
                ReferenceTarget* partner = FreshPartner();
                ReferenceTarget* item = p[1];
                {
                    HoldSuspendGuard quiet;
                    Block(item)->SetValue(kParamType, 0, from);
                    Block(item)->SetValue(kRandomSeed, 0, 5);
                }
                Check({"Parameter " + std::to_string(from) + " to " + std::to_string(to), item, ParameterValue(from),
                       ParameterValue(to), to, RealParameterKind(from) && RealParameterKind(to), itemFollows},
                      partner);
                if (HasFatalFailure()) return;
            }
}

// Every pair of the Scalar's output types, the wire on its value.
TEST_F(TypeChanges, AScalarTypeMovesOrCutsTheWireWithWords) {
    for (bool itemFollows : {true, false})
        for (int from = 0; from < 7; ++from)
            for (int to = 0; to < 7; ++to) {
                if (from == to) continue;
                ReferenceTarget* partner = FreshPartner();
                ReferenceTarget* item = Add(kScalarClass);
                {
                    HoldSuspendGuard quiet;
                    Block(item)->SetValue(kOutputType, 0, from);
                    Block(item)->SetValue(kScalarSeed, 0, 5);
                }
                Check({"Scalar " + std::to_string(from) + " to " + std::to_string(to), item, ScalarValue(from),
                       ScalarValue(to), to, RealScalarType(from) && RealScalarType(to), itemFollows},
                      partner);
                if (HasFatalFailure()) return;
            }
}

// Every pair of the Vector's types: the first component's wire moves to
// the component shown in its place (Euler Angles and Roll, Pitch, and Yaw
// share theirs: it stays); the third between the types of world length,
// where Cartesian and Cylindrical share Coord Z.
TEST_F(TypeChanges, AVectorTypeMovesTheWireToTheComponentShownInItsPlace) {
    const auto lengthTyped = [](int type) { return type >= 1 && type <= 3; };
    for (bool itemFollows : {true, false})
        for (int place : {0, 2})
            for (int from = 0; from < 7; ++from)
                for (int to = 0; to < 7; ++to) {
                    if (from == to || (place == 2 && !(lengthTyped(from) && lengthTyped(to)))) continue;
                    ReferenceTarget* partner = FreshPartner();
                    {
                        HoldSuspendGuard quiet;
                        Block(vector)->SetValue(0, 0, from);
                        Block(vector)->SetValue(kVectorSeed, 0, 5);
                    }
                    Check({"Vector " + std::to_string(from) + " to " + std::to_string(to) + ", component " +
                               std::to_string(place),
                           vector, VectorComponents(from)[place], VectorComponents(to)[place], to, true, itemFollows},
                          partner);
                    if (HasFatalFailure()) return;
                }
}

// "Use As Parameter Modifier": ticked with the socket still empty, the
// dialog wire on the value stays; once a source is wired into the socket the
// modifier takes the value over, and the dialog wire is cut with words that
// Undo brings back. Unticked, only the modifier's own wire goes: a wire the
// item drives stays.
TEST_F(TypeChanges, TheModifierBoxReplacesOnlyItsOwnWire) {
    static constexpr ParamID kUseAsModifier = 11;
    ReferenceTarget* partner = FreshPartner();
    ReferenceTarget* item = p[1];
    ReferenceTarget* third = Add(kParameterClass);
    {
        HoldSuspendGuard quiet;
        Block(item)->SetValue(kParamType, 0, kFloatKind);
        Block(third)->SetValue(kParamType, 0, kFloatKind);
    }
    NameItems();
    DialogWire(partner, kFloatValue, item, kFloatValue);
    const std::vector<ReferenceTarget*> items{partner, item, third};

    Set(item, kUseAsModifier, 1);
    EXPECT_TRUE(Follows(item, kFloatValue, partner, kFloatValue)) << State(items);

    const std::string before = State(items);
    unsigned long long logged = GetHostLog().Logged();
    theHold.Begin();
    Item(item)->SetInputNode(0, third);
    theHold.Accept("Wire");
    const std::string words = WarningsSince(logged);
    EXPECT_TRUE(Follows(item, kFloatValue, third, kFloatValue)) << State(items);
    EXPECT_NE(words.find("cut the wire of"), std::string::npos) << words;
    EXPECT_NE(words.find(Name(partner)), std::string::npos) << words;
    EXPECT_NE(words.find("Undo brings it back."), std::string::npos) << words;
    const std::string after = State(items);
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(State(items), before);
    ASSERT_TRUE(theHold.Redo());
    EXPECT_EQ(State(items), after);

    // The item drives the partner's Float Value through a dialog wire; the box
    // unticked takes only the modifier's wire away.
    DialogWire(item, kFloatValue, partner, kFloatValue);
    logged = GetHostLog().Logged();
    Set(item, kUseAsModifier, 0);
    EXPECT_EQ(WireOn(item, kFloatValue), nullptr) << State(items);
    EXPECT_TRUE(Follows(partner, kFloatValue, item, kFloatValue)) << State(items);
    EXPECT_EQ(WarningsSince(logged).find("cut the wire"), std::string::npos) << WarningsSince(logged);
    Set(item, kFloatValue, 0.5f);
    EXPECT_TRUE(Near(Block(partner)->GetFloat(kFloatValue, 0), 0.5f));
}

// Deleting the item a dialog wire reads, in the Data View: the wire is cut
// in the same step with one line naming the deleted item and the follower;
// undo brings the wire back, redo cuts it again. The follower's Integer
// Value then takes 16777217 exactly.
TEST_F(TypeChanges, DeletingASourceSaysWhichWiresItCut) {
    Fresh(3);
    {
        HoldSuspendGuard quiet;
        for (ReferenceTarget* item : p) Block(item)->SetValue(kParamType, 0, 0);  // Integer
    }
    NameItems();
    DialogWire(p[0], kIntegerValue, p[1], kIntegerValue);
    DialogWire(p[0], kIntegerValue, p[2], kIntegerValue);
    const std::vector<ReferenceTarget*> items{p[0], p[1], p[2]};
    const std::string before = State(items);

    RADudeda::ParticleDataView* view = op->GetDataView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->Open(false));
    Item(p[0])->SetSelected(true);
    const unsigned long long logged = GetHostLog().Logged();
    SendMessage(view->GetHWnd(), WM_COMMAND, RADudeda::IDS_DVF_DELETE, 0);
    ASSERT_FALSE(op->HasSubOperator(p[0]));
    const std::string words = WarningsSince(logged);
    EXPECT_NE(words.find("cut 2 wires"), std::string::npos) << words;
    for (ReferenceTarget* item : items) EXPECT_NE(words.find(Name(item)), std::string::npos) << words;
    EXPECT_NE(words.find("Undo brings them back."), std::string::npos) << words;
    EXPECT_EQ(WireOn(p[1], kIntegerValue), nullptr);
    const std::string after = State({p[1], p[2]});

    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(State(items), before);
    ASSERT_TRUE(theHold.Redo());
    EXPECT_EQ(State({p[1], p[2]}), after);

    theHold.Begin();
    EXPECT_TRUE(Block(p[1])->SetValue(kIntegerValue, 0, 16777217));
    theHold.Accept("Parameter Change");
    EXPECT_EQ(Block(p[1])->GetInt(kIntegerValue, 0), 16777217);
}

// A chain through the item, A -> B -> C: B's kind chosen World Unit moves
// both wires to its World Value (C then follows A through it); chosen
// Integer then, both are cut and the line names exactly those two.
TEST_F(TypeChanges, AChainThroughTheItemMovesThenCutsBothWires) {
    static constexpr ParamID kWorldValue = 6;
    Fresh(3);
    {
        HoldSuspendGuard quiet;
        for (ReferenceTarget* item : p) Block(item)->SetValue(kParamType, 0, kFloatKind);
    }
    NameItems();
    DialogWire(p[0], kFloatValue, p[1], kFloatValue);
    DialogWire(p[1], kFloatValue, p[2], kFloatValue);
    const std::vector<ReferenceTarget*> items{p[0], p[1], p[2]};

    unsigned long long logged = GetHostLog().Logged();
    Set(p[1], kParamType, 3);  // World Unit
    EXPECT_TRUE(Follows(p[1], kWorldValue, p[0], kFloatValue)) << State(items);
    EXPECT_TRUE(Follows(p[2], kFloatValue, p[1], kWorldValue)) << State(items);
    EXPECT_EQ(WarningsSince(logged).find("cut"), std::string::npos) << WarningsSince(logged);
    Set(p[0], kFloatValue, 0.25f);
    EXPECT_TRUE(Near(Block(p[2])->GetFloat(kFloatValue, 0), 0.25f));
    const std::string moved = State(items);

    logged = GetHostLog().Logged();
    Set(p[1], kParamType, 0);  // Integer
    const std::string words = WarningsSince(logged);
    EXPECT_NE(words.find("cut 2 wires: "), std::string::npos) << words;
    EXPECT_EQ(words.find("a wire that"), std::string::npos) << words;
    EXPECT_NE(words.find("\"World Value\" of " + Name(p[1])), std::string::npos) << words;
    EXPECT_NE(words.find("\"Float Value\" of " + Name(p[2])), std::string::npos) << words;
    const std::string cut = State(items);
    EXPECT_EQ(WireOn(p[1], kWorldValue), nullptr) << cut;
    EXPECT_EQ(WireOn(p[2], kFloatValue), nullptr) << cut;
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(State(items), moved);
    ASSERT_TRUE(theHold.Redo());
    EXPECT_EQ(State(items), cut);
}

// One Delete of two selected sources: one line names both deleted items and
// the two wires cut; undo brings both back, redo cuts them again.
TEST_F(TypeChanges, DeletingTwoSourcesSaysSoInOneLine) {
    Fresh(4);
    {
        HoldSuspendGuard quiet;
        for (ReferenceTarget* item : p) Block(item)->SetValue(kParamType, 0, kFloatKind);
    }
    NameItems();
    DialogWire(p[0], kFloatValue, p[1], kFloatValue);
    DialogWire(p[2], kFloatValue, p[3], kFloatValue);
    const std::string before = State({p[0], p[1], p[2], p[3]});
    RADudeda::ParticleDataView* view = op->GetDataView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->Open(false));
    Item(p[0])->SetSelected(true);
    Item(p[2])->SetSelected(true);
    const unsigned long long logged = GetHostLog().Logged();
    SendMessage(view->GetHWnd(), WM_COMMAND, RADudeda::IDS_DVF_DELETE, 0);
    ASSERT_FALSE(op->HasSubOperator(p[0]));
    ASSERT_FALSE(op->HasSubOperator(p[2]));
    EXPECT_EQ(GetHostLog().Logged() - logged, 1u) << WarningsSince(logged);
    const std::string words = WarningsSince(logged);
    EXPECT_EQ(words.rfind("Wires cut: Deleting \"", 0), 0u) << words;
    EXPECT_NE(words.find("cut 2 wires"), std::string::npos) << words;
    for (ReferenceTarget* item : p) EXPECT_NE(words.find(Name(item)), std::string::npos) << words;
    EXPECT_NE(words.find("Undo brings them back."), std::string::npos) << words;
    const std::string after = State({p[1], p[3]});
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(State({p[0], p[1], p[2], p[3]}), before);
    ASSERT_TRUE(theHold.Redo());
    EXPECT_EQ(State({p[1], p[3]}), after);
}

// A preset loaded into the operator replaces the item another operator's
// Parameter follows: the wire is cut, the follower keeps the value it
// showed, and the line says the load's history is gone: Undo cannot bring
// it back.
TEST_F(TypeChanges, APresetLoadedOverASourceSaysUndoCannotBringTheWireBack) {
    TestFolder::Folder folder("type_changes_preset");
    Fresh(2);
    {
        HoldSuspendGuard quiet;
        for (ReferenceTarget* item : p) Block(item)->SetValue(kParamType, 0, kFloatKind);
        Block(p[0])->SetValue(kFloatValue, 0, 0.75f);
    }
    NameItems();
    RADudeda::PresetDialogState state;
    state.name = "Values";
    const Class_ID type(RADudeda::kTypeOperator, RADudeda::kPresetTypeWord);
    const std::string path = folder / "values.pfp";
    ASSERT_EQ(RADudeda::WritePreset(op, state, RADudeda::IconsForChoice(state, type), path), IO_OK);

    RADudeda::PFDataOperator* other = dataop_test::Make(RADudeda::GetPFDataOperatorDesc());
    GetCOREInterface()->CreateObjectNode(other, "Other");
    auto* follower = static_cast<ReferenceTarget*>(static_cast<Animatable*>(CreateInstance(0x200, kParameterClass)));
    other->AddSubOperator(follower);
    {
        HoldSuspendGuard quiet;
        Block(follower)->SetValue(kParamType, 0, kFloatKind);
    }
    DialogWire(p[0], kFloatValue, follower, kFloatValue);

    const unsigned long long logged = GetHostLog().Logged();
    RADudeda::PFPresetCustomDesc desc(RADudeda::DrawPresetClassID(&path), type, "Values", "Values", "", "", path, false,
                                      nullptr, false);
    ASSERT_TRUE(RADudeda::LoadPresetInto(op, &desc, ""));
    EXPECT_EQ(theHold.NumUndoSteps(), 0);
    const std::string words = WarningsSince(logged);
    EXPECT_NE(words.find("cut the wire of \"Float Value\" of "), std::string::npos) << words;
    EXPECT_NE(words.find("Undo cannot bring it back."), std::string::npos) << words;
    EXPECT_EQ(words.find("Undo brings"), std::string::npos) << words;
    EXPECT_EQ(WireOn(follower, kFloatValue), nullptr);
    EXPECT_TRUE(Near(Block(follower)->GetFloat(kFloatValue, 0), 0.75f));
}
