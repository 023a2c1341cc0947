// Every parameter the wiring dialog lists can drive a wire with the
// expression the dialog itself fills in. One row per sub-operator class of
// the module (every class the Data View holds as an item): the dialog is
// opened between the item (A) and a World Parameter's value (B); for each
// entry of A's list, chosen as the list reports a choice, Connect makes B
// follow that parameter, B reads the source's value, and a new value set on
// the source reaches B. Names with a space, a slash or a hyphen ("Positive
// Parameter 1", "Update/Clear_Range_Type", "Sub-Type") are among them.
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

}  // namespace
