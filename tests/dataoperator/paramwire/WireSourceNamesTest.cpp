// Every parameter the wiring dialog lists can drive a wire with the
// expression the dialog itself fills in. One row per sub-operator class of
// the module (every class the Data View holds as an item): the dialog is
// opened between the item (A) and a World Parameter's value (B); for each
// entry of A's list, chosen as the list reports a choice, Connect makes B
// follow that parameter, B reads the source's value, and a new value set on
// the source reaches B. Names with a space, a slash or a hyphen ("Positive
// Parameter 1", "Update/Clear_Range_Type", "Sub-Type") are among them.
// Beside them: names with a quote, a backslash, UTF-8, a leading digit or
// none at all written and read back; badly quoted expressions typed into
// the dialog refused with words.
#include "tests/dataoperator/paramwire/WiredSystem.h"

#include "host/params/ClassDesc2.h"
#include "host/params/WireExpression.h"

namespace {

using paramwire_test::WiredSystem;

class WireSourceNames : public WiredSystem {
public:
    static std::string ListEntry(HWND combo, int i) {
        char text[256] = {};
        SendMessage(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
        return text;
    }
    // The entry chosen in A's list, as the list tells its dialog.
    static void ChooseA(HWND dlg, int i) {
        HWND combo = GetDlgItem(dlg, kWireDlgParamA);
        SendMessage(combo, CB_SETCURSEL, WPARAM(i), 0);
        SendMessage(dlg, WM_COMMAND, MAKEWPARAM(kWireDlgParamA, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    }
    static ParamID LoadedIdNamed(IParamBlock2* b, const std::string& name) {
        for (int i = 0; b && i < b->NumParams(); ++i)
            if (b->GetParamDef(b->IndextoID(i)).int_name == name) return b->IndextoID(i);
        return -1;
    }
    static double Read(IParamBlock2* b, ParamID id) {
        return IsIntParamType(b->GetParameterType(id)) ? double(b->GetInt(id, 0)) : double(b->GetFloat(id, 0));
    }
};

TEST(WireExpressionNames, QuotedNamesReadAndPlainOnesKeepTheirMeaning) {
    struct Case {
        const char* text;
        const char* name;  // the one name the text may use
        double value, result;
    };
    const Case cases[] = {
        {"Float_Value*2", "Float_Value", 3, 6},      // as every file before wrote it
        {"\"Float_Value\"*2", "Float_Value", 3, 6},  // a plain name quoted is the same name
        {"\"Positive Parameter 1\"+1", "Positive Parameter 1", 2, 3},
        {"(\"Update/Clear_Start_Time\")/2", "Update/Clear_Start_Time", 8, 4},
        {"-\"Sub-Type\"", "Sub-Type", 5, -5},
        {"\"say \"\"hi\"\"\"*1", "say \"hi\"", 7, 7},  // an inner quote doubled
        {"\"C:\\dir\\\"*2", "C:\\dir\\", 3, 6},        // a backslash is a sign like any other
        {"\"Gr\xc3\xb6\xc3\x9f\xc3\xa9\"+1", "Gr\xc3\xb6\xc3\x9f\xc3\xa9", 1, 2},  // UTF-8
        {"\"2nd Value\"*3", "2nd Value", 2, 6},                                    // a leading digit
        {"\"1e5\"+1", "1e5", 1, 2},                                                // a name that reads as a number
        {"inf*2", "inf", 1, 2},  // words a number reader knows are names here
        {"nan-1", "nan", 3, 2},
        {"\"\"*2", "", 5, 10},  // an empty name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double r = 0;
        std::string error;
        EXPECT_TRUE(WireExpression::Evaluate(
            c.text,
            [&](std::string_view n, double& v) {
                v = c.value;
                return n == c.name;
            },
            r, &error))
            << error;
        EXPECT_EQ(r, c.result);
        EXPECT_TRUE(WireExpression::Check(c.text, [&](std::string_view n) { return n == c.name; }));
        // The name as an expression writes it reads back as that name.
        std::vector<std::string> names;
        ASSERT_TRUE(WireExpression::Names(WireExpression::NameText(c.name), names));
        EXPECT_EQ(names, std::vector<std::string>{c.name});
    }
    // Unquoted, a name with a space is two names; a quote left open is refused.
    for (const char* bad : {"Positive Parameter 1", "\"Positive Parameter 1", "\"\"\"", "Update/Clear_Start_Time"}) {
        std::string error;
        EXPECT_FALSE(WireExpression::Check(
            bad, [](std::string_view n) { return n == "Positive Parameter 1"; }, &error))
            << bad;
    }
    // A rename writes the new name in the form the reader takes, and leaves
    // a quoted other name alone.
    EXPECT_EQ(WireExpression::RenameName("Old_Name*2+\"B c\"", "Old_Name", "Parameter 2"), "\"Parameter 2\"*2+\"B c\"");
    EXPECT_EQ(WireExpression::RenameName("\"Old Name\"*2", "Old Name", "World_Value"), "World_Value*2");
    // Renamed to a name that needs quoting and back, the text is as it was.
    const std::string there = WireExpression::RenameName("Float_Value*2-Float_Value", "Float_Value", "Size \"A\"");
    EXPECT_EQ(there, "\"Size \"\"A\"\"\"*2-\"Size \"\"A\"\"\"");
    EXPECT_EQ(WireExpression::RenameName(there, "Size \"A\"", "Float_Value"), "Float_Value*2-Float_Value");
}

TEST_F(WireSourceNames, EveryParameterTheDialogListsDrivesAWireWithTheDialogsExpression) {
    Fresh(1);
    ReferenceTarget* target = p[0];
    SubClassList* list = GetClassDirectory().GetClassList(0x200);
    ASSERT_NE(list, nullptr);
    std::vector<std::string> found;
    int named = 0;
    for (int c = 0; c < list->Count(); ++c) {
        ClassEntry& entry = (*list)[c];
        // Items have blocks described by their class (channel classes have neither).
        auto* cd2 = dynamic_cast<ClassDesc2*>(entry.CD());
        if (!cd2 || cd2->NumParamBlockDescs() == 0) continue;
        auto* made = static_cast<Animatable*>(CreateInstance(0x200, entry.ClassID()));
        auto* item = dynamic_cast<ReferenceTarget*>(made);
        if (!item || !item->GetInterface(PDVIEWITEM_INTERFACE) || !op->AddSubOperator(item)) {
            if (made) made->DeleteThis();
            continue;
        }
        const std::string className = entry.ClassName().data();
        SCOPED_TRACE(className);
        // The dialog shows a parameter of a block; a class without an
        // animatable number in any block has none it could show.
        IParamBlock2* block = nullptr;
        for (int b = 0; b < item->NumParamBlocks() && !block; ++b)
            if (IParamBlock2* pb = item->GetParamBlock(b); pb && pb->NumSubs() > 0) block = pb;
        if (!block) continue;
        found.push_back(className);
        HWND dlg = OpenParamWireDialog(block, 0, Block(target), kWorldValueSub);
        ASSERT_NE(dlg, nullptr);
        HWND combo = GetDlgItem(dlg, kWireDlgParamA);
        const int count = int(SendMessage(combo, CB_GETCOUNT, 0, 0));
        EXPECT_GT(count, 0);
        for (int i = 0; i < count; ++i) {
            const std::string shown = ListEntry(combo, i);
            SCOPED_TRACE(shown);
            ChooseA(dlg, i);
            ParamWireDialogSides sides;
            ASSERT_TRUE(GetParamWireDialogSides(dlg, &sides));
            IParamBlock2* from = sides.blockA;
            const ParamID fromId = from->AnimNumToParamID(sides.subA);
            const std::string name = from->GetParamDef(fromId).int_name;
            for (char ch : name)
                if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_') {
                    ++named;
                    break;
                }
            // Connect with the expression the dialog filled in, as it stands.
            ClickDialogItem(dlg, IDOK);
            const std::string message = Text(dlg, kWireDlgMessage);
            auto* wire = dynamic_cast<ParamWireControl*>(Block(target)->GetController(kWorldValue));
            ASSERT_TRUE(wire && wire->Source() == from->GetController(fromId))
                << "\"" << name << "\" as \"" << Text(dlg, kWireDlgExprB) << "\": " << message;
            EXPECT_EQ(message, "B now follows A.");
            EXPECT_FLOAT_EQ(Block(target)->GetFloat(kWorldValue, 0), float(Read(from, fromId)));
            // A new value on the source reaches B (where the source takes one).
            const ParamDef& def = from->GetParamDef(fromId);
            const bool integer = IsIntParamType(def.type);
            const double now = Read(from, fromId);
            double next = BaseParamType(def.type) == TYPE_BOOL ? (now != 0 ? 0 : 1) : now + (integer ? 1 : 0.5);
            if (def.has_range) {
                const double high = integer ? def.range_high.i : def.range_high.f;
                if (next > high) next = now - (integer ? 1 : 0.5);
            }
            {
                HoldSuspendGuard quiet;
                if (integer)
                    from->SetValue(fromId, 0, int(next));
                else
                    from->SetValue(fromId, 0, float(next));
            }
            EXPECT_FLOAT_EQ(Block(target)->GetFloat(kWorldValue, 0), float(Read(from, fromId)));
            EXPECT_TRUE(wire->LastEvaluationOK()) << wire->LastEvaluationError();
            ClickDialogItem(dlg, kWireDlgDisconnect);
            ASSERT_EQ(dynamic_cast<ParamWireControl*>(Block(target)->GetController(kWorldValue)), nullptr);
        }
        ClickDialogItem(dlg, IDCANCEL);
    }
    // The rows: every item class with a parameter a wire can carry (the
    // others hold none), and among their parameters at least the Random's
    // nine names that a plain name cannot write.
    EXPECT_EQ(found, (std::vector<std::string>{"Function", "Scalar", "Vector", "Icon", "Switch", "Random", "Condition",
                                               "Geometry", "Parameter", "Particles"}));
    EXPECT_GE(named, 9);
}

// Expressions typed by hand that quote a name wrongly: Connect refuses each
// with words saying where, and nothing changes (no wire, no undo step).
TEST_F(WireSourceNames, ABadlyQuotedExpressionTypedInTheDialogIsRefusedWithWords) {
    Fresh(1);
    ReferenceTarget* random = Add(Class_ID(0x43ca070b, 0x21083d00));
    ASSERT_NE(random, nullptr);
    IParamBlock2* from = Block(random);
    const ParamID fromId = LoadedIdNamed(from, "Parameter 2");
    ASSERT_GE(fromId, 0);
    ASSERT_GE(from->ParamIDToAnimNum(fromId), 0);
    HWND dlg = OpenParamWireDialog(from, from->ParamIDToAnimNum(fromId), Block(p[0]), kWorldValueSub);
    ASSERT_NE(dlg, nullptr);
    // "Parameter 2" chosen in A's list (where the distribution hides it, the
    // dialog starts on another field).
    HWND combo = GetDlgItem(dlg, kWireDlgParamA);
    ParamWireDialogSides sides;
    for (int i = 0, n = int(SendMessage(combo, CB_GETCOUNT, 0, 0)); i < n; ++i) {
        ChooseA(dlg, i);
        if (GetParamWireDialogSides(dlg, &sides) && sides.blockA == from &&
            sides.subA == from->ParamIDToAnimNum(fromId))
            break;
    }
    ASSERT_EQ(sides.subA, from->ParamIDToAnimNum(fromId));
    EXPECT_EQ(Text(dlg, kWireDlgExprB), "\"Parameter 2\"");
    const float before = Block(p[0])->GetFloat(kWorldValue, 0);
    struct Case {
        const char* typed;
        const char* words;
    };
    const Case cases[] = {
        {"\"Parameter 2*2", "'\"' expected to end the name at character 1"},
        {"2*\"Parameter 2", "'\"' expected to end the name at character 3"},
        {"\"", "'\"' expected to end the name at character 1"},
        {"\"Parameter 2\"\"*2", "'\"' expected to end the name at character 1"},
        {"Parameter 2*2", "unknown name at character 1"},
        {"\"Parameter 2\"\"\"*2", "unknown name at character 1"},
        {"\"Parameter 2\"\"Parameter 2\"", "unknown name at character 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const int steps = theHold.NumUndoSteps();
        TypeIntoDialogItem(dlg, kWireDlgExprB, c.typed);
        ClickDialogItem(dlg, IDOK);
        const std::string message = Text(dlg, kWireDlgMessage);
        EXPECT_NE(message.find("B's expression is not valid"), std::string::npos) << message;
        EXPECT_NE(message.find(c.words), std::string::npos) << message;
        EXPECT_NE(message.find("\"Parameter 2\""), std::string::npos) << message;
        EXPECT_EQ(dynamic_cast<ParamWireControl*>(Block(p[0])->GetController(kWorldValue)), nullptr);
        EXPECT_EQ(Block(p[0])->GetFloat(kWorldValue, 0), before);
        EXPECT_EQ(theHold.NumUndoSteps(), steps);
    }
    ClickDialogItem(dlg, IDCANCEL);
}

}  // namespace
