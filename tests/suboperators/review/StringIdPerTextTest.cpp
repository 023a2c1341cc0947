// Every text of the sub-operator module has a string id of its own: making
// every class once (which registers the texts a class keeps to itself) must
// change no text already registered, and the Function's parameters read the
// names, display names and item texts of their own ids.
#include "tests/suboperators/review/ReviewSupport.h"

#include <map>
#include <string>

#include "host/base/Resources.h"
#include "host/params/ClassDesc2.h"
#include "host/params/ParamBlockDesc2.h"
#include "suboperators/function/PFSubopFunction.h"
#include "suboperators/module/PFSubopClassDesc.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"

using namespace SubOperators;

namespace {

// The module is found from the address of a function inside it, so the strings are looked up where
// the sub-operators' code lives, whichever module that is in the test program.
HINSTANCE SubopsModule() { return ModuleHandleOf(reinterpret_cast<const void*>(&GetPFSubopFunctionDesc)); }

// Takes a snapshot of the string table by trying each id of the 16-bit range. Ids without a text
// are left out, and the texts are copied, so a later registration cannot alter a snapshot already
// taken.
std::map<int, std::string> RegisteredStrings() {
    std::map<int, std::string> strings;
    for (int id = 0; id < 65536; ++id)
        if (const char* text = FindResourceString(SubopsModule(), UINT(id))) strings[id] = text;
    return strings;
}

// The first snapshot must be taken before the loop makes the classes, otherwise a text they
// overwrite would already be the new one in both snapshots.
TEST(StringIdPerText, MakingEveryClassChangesNoRegisteredText) {
    const std::map<int, std::string> before = RegisteredStrings();
    // With an empty first snapshot the comparison at the end would run over nothing and pass.
    ASSERT_FALSE(before.empty());
    Owned owned;
    for (int i = 0; i < LibNumberClasses(); ++i) {
        ClassDesc* cd = LibClassDesc(i);
        ASSERT_NE(cd, nullptr);
        // Only the sub-operator classes are instantiated. The other classes in the library take
        // part through their parameter block descriptors below.
        if (dynamic_cast<PFSubopClassDesc*>(cd)) {  // a sub-operator: made as the Data View makes one
            HoldSuspendGuard guard;
            if (auto* made = static_cast<ReferenceTarget*>(cd->Create(FALSE))) owned(made);
        }
        // The descriptors are asked for and not used: what counts is whether the asking registers
        // a text over an existing id.
        if (auto* cd2 = dynamic_cast<ClassDesc2*>(cd))
            for (int b = 0; b < cd2->NumParamBlockDescs(); ++b) cd2->GetParamBlockDesc(b);
    }
    const std::map<int, std::string> after = RegisteredStrings();
    // The walk goes over the first snapshot only, so ids added in between are allowed. An id that
    // went or reads differently is a failure.
    for (const auto& [id, text] : before) {
        auto it = after.find(id);
        // This has to stop the test, since the next line reads through the iterator.
        ASSERT_NE(it, after.end()) << "string " << id << " went";
        EXPECT_EQ(it->second, text) << "string " << id << " changed";
    }
}

// Checks the Function's descriptor against tables written out here: one row for each parameter,
// then the lists of choices. The expected texts are literals, so a clash of ids cannot change both
// sides alike.
TEST(StringIdPerText, FunctionParametersHaveTheirNamesAndItems) {
    RegisterSubopsClasses();
    // The other classes' texts are registered before the Function's are read. If another class
    // used one of the Function's ids, its text would turn up in the comparisons below.
    for (int i = 0; i < LibNumberClasses(); ++i) LibClassDesc(i);  // every class's texts registered
    ParamBlockDesc2* desc = GetPFSubopFunctionDesc()->GetParamBlockDescByID(0);
    ASSERT_NE(desc, nullptr);
    EXPECT_STREQ(desc->int_name.c_str(), "Parameters");

    // The values index the types array further down, so both must keep the same order.
    enum Kind { Int, Bool, Float, Ref };
    struct Param {
        const char* name;
        Kind kind;
        bool animatable;
        const char* display;  // null: the name with blanks for underscores
    };
    // A row's position is its parameter id, so a row put in or left out shifts every later one.
    // Row 5 has an empty name and an empty display name. Row 21 spells out its display name
    // because it says Real where the internal name says Time.
    const Param params[39] = {{"First_Operand_Type", Int, false, nullptr},
                              {"Use_R_As_Factor_For_First_Operand", Bool, false, nullptr},
                              {"Factor_For_First_Operand", Float, true, nullptr},
                              {"Integer_Factor_For_First_Operand", Int, true, nullptr},
                              {"Use_Second_Operand", Bool, false, nullptr},
                              {"", Int, false, ""},
                              {"Second_Operand_Type_For_Integer/Real", Int, false, nullptr},
                              {"Second_Operand_Type_For_Quaternion", Int, false, nullptr},
                              {"Second_Operand_Type_For_Vector", Int, false, nullptr},
                              {"Use_R_As_Factor_For_Second_Operand", Bool, false, nullptr},
                              {"Factor_For_Second_Operand", Float, true, nullptr},
                              {"Integer_Factor_For_Second_Operand", Int, true, nullptr},
                              {"Function_Type_For_Boolean_Single", Int, false, nullptr},
                              {"Function_Type_For_Boolean_And_Boolean", Int, false, nullptr},
                              {"Function_Type_For_Time_Single", Int, false, nullptr},
                              {"Function_Type_For_Time_And_Time", Int, false, nullptr},
                              {"Function_Type_For_Matrix_Single", Int, false, nullptr},
                              {"Function_Type_For_Matrix_And_Matrix", Int, false, nullptr},
                              {"Function_Type_For_Quaternion_Single", Int, false, nullptr},
                              {"Function_Type_For_Quaternion_And_Quaternion", Int, false, nullptr},
                              {"Function_Type_For_Quaternion_And_Real", Int, false, nullptr},
                              {"Function_Type_For_Quaternion_And_Integer/Time", Int, false,
                               "Function Type For Quaternion And Integer/Real"},
                              {"Function_Type_For_Integer/Real_Single", Int, false, nullptr},
                              {"Function_Type_For_Integer_And_Real", Int, false, nullptr},
                              {"Function_Type_For_Vector_Single", Int, false, nullptr},
                              {"Function_Type_For_Vector_And_Quaternion", Int, false, nullptr},
                              {"Function_Type_For_Vector_And_Matrix", Int, false, nullptr},
                              {"Function_Type_For_Vector_And_Real", Int, false, nullptr},
                              {"Function_Type_For_Vector_And_Integer/Time", Int, false, nullptr},
                              {"Function_Type_For_Vector_And_Vector", Int, false, nullptr},
                              {"Post_Factor", Float, true, nullptr},
                              {"Integer_Post_Factor", Int, true, nullptr},
                              {"Sync_Type", Int, true, nullptr},
                              {"Use_E5", Bool, false, nullptr},
                              {"Offset_For_First_Operand", Float, true, nullptr},
                              {"Integer_Offset_For_First_Operand", Int, true, nullptr},
                              {"Restrict_By_Group_ID", Bool, false, nullptr},
                              {"Group_ID_Data_Channel", Ref, false, nullptr},
                              {"Group_ID_Data_Handle", Int, false, nullptr}};
    // In the order of Kind: Int, Bool, Float, Ref.
    const int types[] = {TYPE_INT, TYPE_BOOL, TYPE_FLOAT, TYPE_REFTARG};
    for (ParamID pid = 0; pid < 39; ++pid) {
        const Param& p = params[pid];
        SCOPED_TRACE(testing::Message() << "pid " << pid);
        const ParamDef* def = desc->GetParamDef(pid);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->int_name, p.name);
        EXPECT_EQ(def->type, types[p.kind]);
        EXPECT_EQ((def->flags & P_ANIMATABLE) != 0, p.animatable);
        // A null display name is derived from the internal one by turning underscores into blanks,
        // so Post_Factor becomes "Post Factor"; a slash stays as it is. An empty display name is
        // not null and is therefore taken literally, as row 5 needs.
        std::string display = p.display ? p.display : p.name;
        if (!p.display)
            for (char& c : display)
                if (c == '_') c = ' ';
        // A local_name of 0 means that the parameter has no string id, and it is compared as an
        // empty text without a lookup. A lookup that finds nothing counts as empty too.
        const char* shown = def->local_name ? GetString(def->local_name) : "";
        EXPECT_EQ(std::string(shown ? shown : ""), display);
    }

    // Lists: the item texts in the order shown and the value each stores.
    struct List {
        ParamID pid;
        // The pairs hold the text shown and the value stored, in the order of the list, so the
        // order is tested as well.
        std::vector<std::pair<const char*, int>> items;
    };
    // One text per function code, shared by all the lists below, so a code must read the same in
    // each list that offers it. The codes 1, 44 and 46 have no entry. The texts are compared
    // exactly, including the double blanks in the entries for 19 and 22.
    const std::map<int, const char*> codeText = {
        {0, "Absolute"}, {2, "Addition X+Y"}, {3, "AND"}, {4, "AND / All Particles"}, {5, "Angle Between Vectors"},
        {6, "Average (X+Y)/2"}, {7, "Average / All Particles"}, {8, "Binary Exponent 2**X"},
        {9, "Binary Logarithm log2(X)"}, {10, "Complete Transform"}, {11, "Composition X*Y"}, {12, "Cosine cos(X)"},
        {13, "Cotangent ctg(X)"}, {14, "Cube X**3"}, {15, "Cubic Root X**1/3"}, {16, "Decimal Exponent 10**X"},
        {17, "Decimal Logarithm log10(X)"}, {18, "Deflection X:Speed Y:Normal"}, {19, "Distance  length(X-Y)"},
        {20, "Division X/Y"}, {21, "Division Remainder X%Y"}, {22, "Elongate  length(X) = Y"},
        {23, "False Count / All Particles"}, {24, "Geometric Mean (X*Y)**1/2"}, {25, "Geometric Mean / All Particles"},
        {26, "Identity"}, {27, "Interpolation t*X + (1-t)*Y"}, {28, "Inverse 1/X"}, {29, "Length"},
        {30, "Logarithm log(X)base(Y)"}, {31, "Maximum"}, {32, "Maximum / All Particles"}, {33, "Minimum"},
        {34, "Minimum / All Particles"}, {35, "Multiplication X*Y"}, {36, "Natural Exponent e**X"},
        {37, "Natural Logarithm ln(X)"}, {38, "Orthogonalization"}, {39, "Normalize"}, {40, "NOT"}, {41, "OR"},
        {42, "OR / All Particles"}, {43, "Power X**Y"}, {45, "Reverse ID Indexing"}, {47, "Scalar Product"},
        {48, "Scale Product"}, {49, "Sine sin(X)"}, {50, "Square X*X"}, {51, "Square Root X**1/2"},
        {52, "Subtraction X-Y"}, {53, "Tangent tg(X)"}, {54, "True Count / All Particles"}, {55, "Vector Product"},
        {56, "Vector Transform"}, {57, "XOR / Exclusive OR"}, {58, "Sign"}, {59, "Arcsin asin(X)"},
        {60, "Arccos acos(X)"}, {61, "Sum / All Particles"}, {62, "Arctangent atan(X)"}};
    // The stored value is not the position in the list: the third choice of parameter 0 is Matrix
    // and stores 6, and the second choice of parameter 32 is Event Duration and stores 3.
    std::vector<List> lists = {
        {0,
         {{"Boolean", 0}, {"Integer", 1}, {"Matrix", 6}, {"Quaternion", 5}, {"Real", 2}, {"Time", 3}, {"Vector", 4}}},
        {6, {{"Integer", 1}, {"Real", 2}}},
        {7, {{"Integer", 1}, {"Quaternion", 5}, {"Real", 2}, {"Time", 3}}},
        {8, {{"Integer", 1}, {"Matrix", 6}, {"Quaternion", 5}, {"Real", 2}, {"Time", 3}, {"Vector", 4}}},
        {32,
         {{"Absolute Time", 0},
          {"Event Duration", 3},
          {"Particle Age", 1},
          {"Particle Lifespan", 2},
          {"Time Data Input", 4}}},
    };
    // The codes stand in the order shown, which follows the texts and not the numbers. Parameter
    // 22 begins with 0, 60, 59, 62 for Absolute, Arccos, Arcsin and Arctangent, so sorting a row
    // by number would break the comparison.
    const std::vector<std::pair<ParamID, std::vector<int>>> codeLists = {
        {12, {4, 23, 40, 42, 54}},
        {13, {3, 41, 57}},
        {14, {7, 26, 32, 34}},
        {15, {2, 27, 52}},
        {17, {11, 27}},
        {19, {2, 27, 52}},
        {20, {20, 35}},
        {21, {20, 35}},
        {22, {0, 60, 59, 62, 7, 8, 9, 12, 13, 14, 15, 16, 17, 25, 26, 28, 32, 34, 36, 37, 45, 58, 49, 50, 51, 61, 53}},
        {23, {2, 6, 20, 21, 24, 27, 30, 31, 33, 35, 43, 52}},
        {24, {7, 26, 29, 39, 58}},
        {26, {10, 56}},
        {27, {20, 22, 35}},
        {28, {20, 35}},
        {29, {2, 5, 6, 18, 19, 27, 38, 47, 48, 52, 55}},
    };
    for (const auto& [pid, codes] : codeLists) {
        List list{pid, {}};
        // Parameter 13 with codes 3, 41, 57 becomes the pairs AND and 3, OR and 41, XOR /
        // Exclusive OR and 57. A code without a text makes at() throw, where operator[] could not
        // be used on the const map.
        for (int code : codes) list.items.push_back({codeText.at(code), code});
        lists.push_back(list);
    }
    for (const List& list : lists) {
        SCOPED_TRACE(testing::Message() << "list of pid " << list.pid);
        const ParamDef* def = desc->GetParamDef(list.pid);
        ASSERT_NE(def, nullptr);
        // Equal lengths are required before the loop, because it indexes the expected items with
        // the descriptor's count.
        ASSERT_EQ(def->NumChoices(), int(list.items.size()));
        for (int k = 0; k < def->NumChoices(); ++k) {
            // The descriptor's items are string ids, so each is looked up first. A failed lookup
            // becomes an empty text and shows as a plain mismatch.
            const char* text = GetString(def->items[std::size_t(k)]);
            EXPECT_STREQ(text ? text : "", list.items[std::size_t(k)].first);
            // Position and stored value are checked together: for parameter 0, choice 2 must read
            // Matrix and give 6. A right text with a wrong value would make the item compute
            // something other than what the user picked.
            EXPECT_EQ(def->ValueOfChoice(k), list.items[std::size_t(k)].second);
        }
    }
    // The fixed functions have no list.
    for (ParamID pid : {16, 18, 25}) EXPECT_EQ(desc->GetParamDef(pid)->NumChoices(), 0) << pid;
}

}  // namespace
