// The Function sub-operator: class descriptor and blocks, the rules that keep
// its parameters consistent, sockets, exposure, the Group ID link, and the
// evaluation over one particle container.
//
// The evaluation reads every parameter once at the step's end, works out
// per-particle times only when a factor is animated under a non-absolute
// sync type, leaves unpulled the operands whose contribution a zero factor
// fixes, binds the operands and factors as strided views and hands them to
// the one kernel that the operand types and the function code select. The
// kernel writes one global value or one loop over the output channel; the
// post factor follows the same way.
#include "suboperators/function/PFSubopFunction.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <vector>

#include "core/CVNChannelInterfaces.h"
#include "core/CVNSelectDataChannel.h"
#include "core/CVNSimpleSubOperator.h"
#include "core/ICVNDataCreator.h"
#include "core/ICVNDataOperator.h"
#include "core/ICVNGlobalData.h"
#include "core/OutputChannelSpares.h"
#include "host/base/Assert.h"
#include "host/base/Resources.h"
#include "host/object/Hold.h"
#include "host/object/RemapDir.h"
#include "host/params/IParamBlock2.h"
#include "host/params/IParamMap2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/particles/ParticleContainer.h"
#include "host/scene/Interface.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "suboperators/channels/CVNBogusDataReadChannel.h"
#include "suboperators/module/DataChannelLink.h"
#include "suboperators/function/FunctionFormula.h"
#include "suboperators/function/FunctionKernels.h"
#include "suboperators/function/FunctionRollout.h"
#include "suboperators/module/PFSubopClassDesc.h"
#include "suboperators/values/PFSubopValue.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"
#include "suboperators/module/SubOperators_Strings.h"

namespace SubOperators {

namespace FK = FunctionKernels;
namespace FL = FunctionLayout;

// These are the codes whose result depends on all the particles at once. IsValid, the rollout and
// RunSingle all branch on this test, so a new aggregate has to be added here or it would be run as
// an elementwise function.
bool IsAllParticlesCode(int code) {
    switch (code) {
        case 4:
        case 7:
        case 23:
        case 25:
        case 32:
        case 34:
        case 42:
        case 54:
        case 61:
            return true;
        default:
            return false;
    }
}

namespace {

constexpr const char* kSourceName = "PFSubopFunction";

// ---- texts ----

enum FunctionStringID : int {
    // The exposure texts count up from 7560 to 7563. They lie between the parameter names, which
    // end at 7538, and the function texts, which start at 7600, so a new entry must stay inside
    // that gap.
    IDS_FUNCTION_DEFAULT_NAME = 172,
    IDS_EXPOSE_MIX_FACTOR = 7560,
    IDS_EXPOSE_POST_FACTOR,
    IDS_EXPOSE_FIRST_FACTOR,
    IDS_EXPOSE_SECOND_FACTOR,
};
// Display names of the parameters at IDS_FN_PARAM + id, item texts of the
// function codes at IDS_FN_CODE + code.
constexpr int IDS_FN_PARAM = 7500;
// A code's text id is this base plus the code, so code 62 has id 7662. Codes are saved in
// parameters and index kCodeTexts directly, which means an existing code cannot be renumbered.
constexpr int IDS_FN_CODE = 7600;

// Display names: the internal names with blanks for underscores, but for
// pid 21, whose display name reads "Integer/Real"; pid 5 has none.
const char* const kParamDisplayNames[39] = {"First Operand Type",
                                            "Use R As Factor For First Operand",
                                            "Factor For First Operand",
                                            "Integer Factor For First Operand",
                                            "Use Second Operand",
                                            "",
                                            "Second Operand Type For Integer/Real",
                                            "Second Operand Type For Quaternion",
                                            "Second Operand Type For Vector",
                                            "Use R As Factor For Second Operand",
                                            "Factor For Second Operand",
                                            "Integer Factor For Second Operand",
                                            "Function Type For Boolean Single",
                                            "Function Type For Boolean And Boolean",
                                            "Function Type For Time Single",
                                            "Function Type For Time And Time",
                                            "Function Type For Matrix Single",
                                            "Function Type For Matrix And Matrix",
                                            "Function Type For Quaternion Single",
                                            "Function Type For Quaternion And Quaternion",
                                            "Function Type For Quaternion And Real",
                                            "Function Type For Quaternion And Integer/Real",
                                            "Function Type For Integer/Real Single",
                                            "Function Type For Integer And Real",
                                            "Function Type For Vector Single",
                                            "Function Type For Vector And Quaternion",
                                            "Function Type For Vector And Matrix",
                                            "Function Type For Vector And Real",
                                            "Function Type For Vector And Integer/Time",
                                            "Function Type For Vector And Vector",
                                            "Post Factor",
                                            "Integer Post Factor",
                                            "Sync Type",
                                            "Use E5",
                                            "Offset For First Operand",
                                            "Integer Offset For First Operand",
                                            "Restrict By Group ID",
                                            "Group ID Data Channel",
                                            "Group ID Data Handle"};

// The item texts of the function codes (code 1 is unused; 44 and 46 are
// the fixed functions without a list).
const char* const kCodeTexts[63] = {"Absolute",
                                    "",
                                    "Addition X+Y",
                                    "AND",
                                    "AND / All Particles",
                                    "Angle Between Vectors",
                                    "Average (X+Y)/2",
                                    "Average / All Particles",
                                    "Binary Exponent 2**X",
                                    "Binary Logarithm log2(X)",
                                    "Complete Transform",
                                    "Composition X*Y",
                                    "Cosine cos(X)",
                                    "Cotangent ctg(X)",
                                    "Cube X**3",
                                    "Cubic Root X**1/3",
                                    "Decimal Exponent 10**X",
                                    "Decimal Logarithm log10(X)",
                                    "Deflection X:Speed Y:Normal",
                                    "Distance  length(X-Y)",
                                    "Division X/Y",
                                    "Division Remainder X%Y",
                                    "Elongate  length(X) = Y",
                                    "False Count / All Particles",
                                    "Geometric Mean (X*Y)**1/2",
                                    "Geometric Mean / All Particles",
                                    "Identity",
                                    "Interpolation t*X + (1-t)*Y",
                                    "Inverse 1/X",
                                    "Length",
                                    "Logarithm log(X)base(Y)",
                                    "Maximum",
                                    "Maximum / All Particles",
                                    "Minimum",
                                    "Minimum / All Particles",
                                    "Multiplication X*Y",
                                    "Natural Exponent e**X",
                                    "Natural Logarithm ln(X)",
                                    "Orthogonalization",
                                    "Normalize",
                                    "NOT",
                                    "OR",
                                    "OR / All Particles",
                                    "Power X**Y",
                                    "",
                                    "Reverse ID Indexing",
                                    "",
                                    "Scalar Product",
                                    "Scale Product",
                                    "Sine sin(X)",
                                    "Square X*X",
                                    "Square Root X**1/2",
                                    "Subtraction X-Y",
                                    "Tangent tg(X)",
                                    "True Count / All Particles",
                                    "Vector Product",
                                    "Vector Transform",
                                    "XOR / Exclusive OR",
                                    "Sign",
                                    "Arcsin asin(X)",
                                    "Arccos acos(X)",
                                    "Sum / All Particles",
                                    "Arctangent atan(X)"};

// Builds the resource entries from the two text tables in its constructor. Blank texts are
// skipped, so parameter 5 and the codes 1, 44 and 46 get no entry. The ids are computed from the
// index, and the gaps do not shift the ones that follow.
struct FunctionStringTable {
    FunctionStringTable() {
        entries.push_back(StringResource(IDS_FUNCTION_DEFAULT_NAME, "Function "));
        entries.push_back(StringResource(IDS_EXPOSE_MIX_FACTOR, "Mix-Factor"));
        entries.push_back(StringResource(IDS_EXPOSE_POST_FACTOR, "Post Factor"));
        entries.push_back(StringResource(IDS_EXPOSE_FIRST_FACTOR, "Pre-Factor For First Operand"));
        entries.push_back(StringResource(IDS_EXPOSE_SECOND_FACTOR, "Pre-Factor For Second Operand"));
        for (int id = 0; id < 39; ++id)
            if (kParamDisplayNames[id][0]) entries.push_back(StringResource(IDS_FN_PARAM + id, kParamDisplayNames[id]));
        for (int code = 0; code < 63; ++code)
            if (kCodeTexts[code][0]) entries.push_back(StringResource(IDS_FN_CODE + code, kCodeTexts[code]));
    }
    std::vector<ResourceEntry> entries;
};
// Defined before g_functionStrings because that object takes a pointer into the vector. The table
// is const, so the vector cannot grow and move its entries afterwards.
const FunctionStringTable g_functionStringTable;
const ModuleResources g_functionStrings(g_functionStringTable.entries.data(), g_functionStringTable.entries.size());

// ---- descriptor and blocks ----

// class name 171, depot name 174, description 173, depot bitmap 784.
const SubopClassInfo kFunctionInfo{kPFSubopFunctionClassID, "Function", 171, 174, 173, 784};

// The box bitmaps: active, invalid, inactive.
constexpr SubopIcons kIcons{783, 818, 780};

// Created on first use rather than at a fixed point of module load. The block descriptors pass its
// address on, so they can be built in whatever order they ask for it.
PFSubopClassDescFor<PFSubopFunction>& FunctionDesc() {
    static PFSubopClassDescFor<PFSubopFunction> desc(kFunctionInfo);
    return desc;
}

constexpr float kFloatLimit = 1e9f;
constexpr int kReset = P_RESET_DEFAULT;
constexpr int kAnim = P_RESET_DEFAULT + P_ANIMATABLE;
constexpr int kIntLimit = 999999999;

// The combo of a function-type parameter: its control and its codes in the
// order the list shows them.
struct CodeList {
    // One row ties a parameter to its combo, its default and the codes it offers.
    // FunctionParamsDesc builds the parameters and their combos from these rows and IsListedCode
    // checks against them, so the list and the check cannot drift apart.
    ParamID id;
    int control;
    int defaultCode;
    std::vector<int> codes;  // empty: a fixed function without a control
};
// The codes stand in the order of their displayed names, not by number: 60, 59, 62 read Arccos,
// Arcsin, Arctangent. A row without codes is a fixed function, and its default is then the one
// value that IsListedCode accepts.
const std::vector<CodeList>& CodeLists() {
    static const std::vector<CodeList> lists = {
        {kFunctionTypeBoolSingle, 1263, 40, {4, 23, 40, 42, 54}},
        {kFunctionTypeBoolBool, 1265, 3, {3, 41, 57}},
        {kFunctionTypeTimeSingle, 1266, 7, {7, 26, 32, 34}},
        {kFunctionTypeTimeTime, 1267, 2, {2, 27, 52}},
        {kFunctionTypeMatrixSingle, 0, 44, {}},
        {kFunctionTypeMatrixMatrix, 1279, 11, {11, 27}},
        {kFunctionTypeQuatSingle, 0, 44, {}},
        {kFunctionTypeQuatQuat, 1278, 2, {2, 27, 52}},
        {kFunctionTypeQuatReal, 1276, 35, {20, 35}},
        {kFunctionTypeQuatIntTime, 1281, 35, {20, 35}},
        {kFunctionTypeIntRealSingle, 1268, 50, {0,  60, 59, 62, 7,  8,  9,  12, 13, 14, 15, 16, 17, 25,
                                                26, 28, 32, 34, 36, 37, 45, 58, 49, 50, 51, 61, 53}},
        {kFunctionTypeIntReal, 1269, 2, {2, 6, 20, 21, 24, 27, 30, 31, 33, 35, 43, 52}},
        {kFunctionTypeVectorSingle, 1270, 29, {7, 26, 29, 39, 58}},
        {kFunctionTypeVectorQuat, 0, 46, {}},
        {kFunctionTypeVectorMatrix, 1274, 10, {10, 56}},
        {kFunctionTypeVectorReal, 1271, 35, {20, 22, 35}},
        {kFunctionTypeVectorIntTime, 1275, 35, {20, 35}},
        {kFunctionTypeVectorVector, 1272, 2, {2, 5, 6, 18, 19, 27, 38, 47, 48, 52, 55}},
    };
    return lists;
}

// Whether a function parameter offers the code: one of its list, or the
// fixed function of a parameter without a list.
bool IsListedCode(int param, int code) {
    // Parameter ids are unique among the rows, so the first match decides. For the Matrix single
    // parameter, whose list is empty, 44 is accepted and everything else refused. A parameter
    // without a row accepts nothing.
    for (const CodeList& list : CodeLists()) {
        if (list.id != param) continue;
        if (list.codes.empty()) return code == list.defaultCode;
        return std::find(list.codes.begin(), list.codes.end(), code) != list.codes.end();
    }
    return false;
}

// Describes the "Parameters" block. The first operand type is given to the constructor, the others
// are added one by one, with small helpers for the common float, integer and boolean forms. The
// function-type parameters come from CodeLists.
ParamBlockDesc2& FunctionParamsDesc() {
    // Owned here, so that unloading the module (a refused load included) frees it.
    static const std::unique_ptr<ParamBlockDesc2> desc = [] {
        auto* d = new ParamBlockDesc2(
            0, "Parameters", IDS_PARAMETERS, &FunctionDesc(), P_AUTO_CONSTRUCT + P_AUTO_UI, 0,                  //
            kFunctionRolloutDialog, IDS_PARAMETERS, 0, FunctionRolloutDlgProc(),                                //
            kFunctionFirstOperandType, "First_Operand_Type", TYPE_INT, kReset, IDS_FN_PARAM + 0, p_default, 4,  //
            p_ui, TYPE_INTCOMBOBOX, 1414, 7, IDS_BOOLEAN, IDS_INTEGER, IDS_MATRIX, IDS_QUATERNION, IDS_REAL, IDS_TIME,
            IDS_VECTOR, p_vals, 0, 1, 6, 5, 2, 3, 4, p_end,  //
            p_end);
        // The helpers derive the display name's id from the parameter id, so a parameter added
        // through them needs its text at the same index of kParamDisplayNames. Real and integer
        // factors are animatable; the booleans are not.
        auto floatParam = [d](ParamID id, const char* name, float def, int edit, int spin) {
            d->AddParam(id, name, TYPE_FLOAT, kAnim, IDS_FN_PARAM + id, p_default, def, p_range, -kFloatLimit,
                        kFloatLimit, p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, edit, spin, SPIN_AUTOSCALE, p_end);
        };
        auto intParam = [d](ParamID id, const char* name, int def, int edit, int spin) {
            d->AddParam(id, name, TYPE_INT, kAnim, IDS_FN_PARAM + id, p_default, def, p_range, -kIntLimit, kIntLimit,
                        p_ui, TYPE_SPINNER, EDITTYPE_INT, edit, spin, 0.5f, p_end);
        };
        auto boolParam = [d](ParamID id, const char* name, int control, bool checkButton) {
            d->AddParam(id, name, TYPE_BOOL, kReset, IDS_FN_PARAM + id, p_default, 0, p_ui,
                        checkButton ? TYPE_CHECKBUTTON : TYPE_SINGLECHECKBOX, control, p_end);
        };
        boolParam(kFunctionUseFirstFactorSocket, "Use_R_As_Factor_For_First_Operand", 1501, true);
        floatParam(kFunctionFirstFactor, "Factor_For_First_Operand", 1.0f, 1097, 1098);
        intParam(kFunctionFirstIntFactor, "Integer_Factor_For_First_Operand", 1, 1103, 1104);
        d->AddParam(kFunctionUseSecondOperand, "Use_Second_Operand", TYPE_BOOL, kReset,
                    IDS_FN_PARAM + kFunctionUseSecondOperand, p_default, 1, p_ui, TYPE_SINGLECHECKBOX, 1349, p_end);
        // The effective type of Y has neither a name nor a control. It is derived:
        // FollowFirstOperandType copies one of the three typed choices below into it, or the type
        // of X itself.
        d->AddParam(kFunctionSecondType, "", TYPE_INT, kReset, 0, p_default, 4, p_end);
        // In this and the other combos the items and p_vals run in parallel: the position picks
        // the text, and the value at that position is stored. Item 0 shows Integer and stores 1,
        // item 1 shows Real and stores 2.
        d->AddParam(kFunctionSecondTypeForIntReal, "Second_Operand_Type_For_Integer/Real", TYPE_INT, kReset,
                    IDS_FN_PARAM + kFunctionSecondTypeForIntReal, p_default, 2, p_ui, TYPE_INTCOMBOBOX, 1280, 2,
                    IDS_INTEGER, IDS_REAL, p_vals, 1, 2, p_end);
        d->AddParam(kFunctionSecondTypeForQuat, "Second_Operand_Type_For_Quaternion", TYPE_INT, kReset,
                    IDS_FN_PARAM + kFunctionSecondTypeForQuat, p_default, 5, p_ui, TYPE_INTCOMBOBOX, 1264, 4,
                    IDS_INTEGER, IDS_QUATERNION, IDS_REAL, IDS_TIME, p_vals, 1, 5, 2, 3, p_end);
        // Every type but Boolean can stand beside a Vector. The items are sorted by name, which is
        // why the stored values read 1, 6, 5, 2, 3, 4.
        d->AddParam(kFunctionSecondTypeForVector, "Second_Operand_Type_For_Vector", TYPE_INT, kReset,
                    IDS_FN_PARAM + kFunctionSecondTypeForVector, p_default, 4, p_ui, TYPE_INTCOMBOBOX, 1277, 6,
                    IDS_INTEGER, IDS_MATRIX, IDS_QUATERNION, IDS_REAL, IDS_TIME, IDS_VECTOR, p_vals, 1, 6, 5, 2, 3, 4,
                    p_end);
        boolParam(kFunctionUseSecondFactorSocket, "Use_R_As_Factor_For_Second_Operand", 1502, true);
        floatParam(kFunctionSecondFactor, "Factor_For_Second_Operand", 1.0f, 1099, 1100);
        intParam(kFunctionSecondIntFactor, "Integer_Factor_For_Second_Operand", 1, 1105, 1106);
        static const char* const kCodeParamNames[] = {"Function_Type_For_Boolean_Single",
                                                      "Function_Type_For_Boolean_And_Boolean",
                                                      "Function_Type_For_Time_Single",
                                                      "Function_Type_For_Time_And_Time",
                                                      "Function_Type_For_Matrix_Single",
                                                      "Function_Type_For_Matrix_And_Matrix",
                                                      "Function_Type_For_Quaternion_Single",
                                                      "Function_Type_For_Quaternion_And_Quaternion",
                                                      "Function_Type_For_Quaternion_And_Real",
                                                      "Function_Type_For_Quaternion_And_Integer/Time",
                                                      "Function_Type_For_Integer/Real_Single",
                                                      "Function_Type_For_Integer_And_Real",
                                                      "Function_Type_For_Vector_Single",
                                                      "Function_Type_For_Vector_And_Quaternion",
                                                      "Function_Type_For_Vector_And_Matrix",
                                                      "Function_Type_For_Vector_And_Real",
                                                      "Function_Type_For_Vector_And_Integer/Time",
                                                      "Function_Type_For_Vector_And_Vector"};
        for (const CodeList& list : CodeLists()) {
            // The name is found by the distance from the first function-type parameter. This needs
            // the ids of those parameters to be consecutive and the names to follow the same
            // order.
            const char* name = kCodeParamNames[list.id - kFunctionTypeBoolSingle];
            if (list.codes.empty()) {
                // A fixed function is stored like the others, so SettingsFromBlock can read a code
                // for every valid combination, but it gets no control.
                d->AddParam(list.id, name, TYPE_INT, kReset, IDS_FN_PARAM + list.id, p_default, list.defaultCode,
                            p_end);
                continue;
            }
            d->AddParam(list.id, name, TYPE_INT, kReset, IDS_FN_PARAM + list.id, p_default, list.defaultCode, p_end);
            // The lists are long and of different lengths: the combo is set
            // on the definition rather than through the argument list.
            ParamDef* def = d->GetParamDef(list.id);
            // The definition is filled in the way a p_ui clause would do it: control type, control
            // id, then items and values. Both vectors are cleared first and grow together, so
            // entry i of one belongs to entry i of the other.
            def->has_ui = true;
            def->ctrl_type = TYPE_INTCOMBOBOX;
            def->ctrl_IDs = {list.control};
            def->items.clear();
            def->vals.clear();
            for (int code : list.codes) {
                def->items.push_back(IDS_FN_CODE + code);
                def->vals.push_back(code);
            }
        }
        floatParam(kFunctionPostFactor, "Post_Factor", 1.0f, 1101, 1102);
        intParam(kFunctionIntPostFactor, "Integer_Post_Factor", 1, 1107, 1108);
        // Animatable, so that the exposed parameter can be driven, yet the code of this class
        // reads it at time 0. The stored values follow p_vals: the second item, Event Duration,
        // stores 3.
        d->AddParam(kFunctionSyncType, "Sync_Type", TYPE_INT, kAnim, IDS_FN_PARAM + kFunctionSyncType, p_default, 0,
                    p_ui, TYPE_INTCOMBOBOX, 1210, 5, IDS_SYNC_ABSOLUTE_TIME, IDS_SYNC_EVENT_DURATION,
                    IDS_SYNC_PARTICLE_AGE, IDS_SYNC_PARTICLE_LIFESPAN, IDS_SYNC_TIME_DATA_INPUT, p_vals, 0, 3, 1, 2, 4,
                    p_end);
        boolParam(kFunctionUseE5, "Use_E5", 1503, true);
        floatParam(kFunctionFirstOffset, "Offset_For_First_Operand", 0.0f, 1109, 1110);
        intParam(kFunctionFirstIntOffset, "Integer_Offset_For_First_Operand", 0, 1111, 1112);
        boolParam(kFunctionRestrictByGroupID, "Restrict_By_Group_ID", 1350, false);
        // The link is kept in two parameters, this reference and the integer handle after it. Code
        // that clears the link has to reset both.
        d->AddParam(kFunctionGroupIDChannel, "Group_ID_Data_Channel", TYPE_REFTARG, kReset,
                    IDS_FN_PARAM + kFunctionGroupIDChannel, p_sclassID, kSubOperatorSuperClassID, p_end);
        d->AddParam(kFunctionGroupIDHandle, "Group_ID_Data_Handle", TYPE_INT, kReset,
                    IDS_FN_PARAM + kFunctionGroupIDHandle, p_default, 0, p_end);
        return std::unique_ptr<ParamBlockDesc2>(d);
    }();
    return *desc;
}

// Built at module load in the order descriptor, "Parameters", "Inputs".
const SubopBlockDescs g_functionBlocks(FunctionParamsDesc, &FunctionDesc(), 5);

// The Parameter sub-operator keeps its "Sync_Type" as parameter 9.
constexpr ControllerLink kE5Links[] = {{9, kFunctionSyncType}};

}  // namespace

ClassDesc2* GetPFSubopFunctionDesc() { return &FunctionDesc(); }

// ---- the class ----

PFSubopFunction::PFSubopFunction(BOOL loading) : WithDataChannelLink(kIcons) {
    // Clone passes TRUE as well, so that the copy does not create blocks of its own. Such an
    // object exists for a while without parameters, which is why the methods below test m_pblock
    // before they use it.
    if (loading) return;
    FunctionDesc().MakeAutoParamBlocks(this);
}

ClassDesc* PFSubopFunction::GetClassDesc() { return &FunctionDesc(); }

RefTargetHandle PFSubopFunction::Clone(RemapDir& remap) { return CloneInto(new PFSubopFunction(TRUE), remap); }

// The snapshot is dropped after the base class has stored the reference. Dropped earlier, it could
// be filled again from the old block during the call and would then outlive it.
void PFSubopFunction::SetReference(int i, RefTargetHandle target) {
    WithDataChannelLink::SetReference(i, target);
    m_settingsSnapshot.Invalidate();
}

const char* PFSubopFunction::GetDefaultName() { return GetString(IDS_FUNCTION_DEFAULT_NAME); }

// The layout is asked for by every consumer's type and socket checks, every
// step; it is read from the block once per time and kept until it changes.
FL::FunctionSettings PFSubopFunction::Settings(TimeValue t) {
    return m_settingsSnapshot.Get([this, t] { return SettingsFromBlock(t); }, t);
}

// Reads the settings that do not depend on the step's time, at time 0, and hands them out by
// value. Without a block the defaults of StepSettings apply. CalculateData and
// CalculateConstantData both start from these, so they agree on the sync type.
PFSubopFunction::StepSettings PFSubopFunction::ReadStepSettings() {
    return m_stepSettings.Get(m_pblock, [this] {
        StepSettings read;
        if (!m_pblock) return read;
        read.useE5 = m_pblock->GetInt(kFunctionUseE5, 0) != 0;
        // Read at time 0, as the sockets it decides on are counted.
        read.syncType = m_pblock->GetInt(kFunctionSyncType, 0);
        read.restrictByGroup = m_pblock->GetInt(kFunctionRestrictByGroupID, 0) != 0;
        return read;
    });
}

// The factors of the layout s (the layout at time t) at time t.
PFSubopFunction::StepFactors PFSubopFunction::ReadStepFactors(const FL::FunctionSettings& s, TimeValue t) {
    // The cache is given the block and t, but not s. A caller therefore has to pass the layout
    // that Settings returned for this same t; another layout could pick up values read from the
    // wrong parameter.
    return m_stepFactors.Get(
        m_pblock,
        [this, &s, t] {
            StepFactors read;
            if (!m_pblock) return read;
            // The parameter depends on the function: for Identity of one Real operand this is the
            // offset, otherwise the factor. Both the real and the integer value are read, and the
            // kernels' operand types decide which one counts.
            const int realParam = FL::FirstFactorParamForReal(s);
            const int intParam = FL::FirstFactorParamForInteger(s);
            read.firstReal = m_pblock->GetFloat(ParamID(realParam), t);
            read.firstInt = m_pblock->GetInt(ParamID(intParam), t);
            read.secondReal = m_pblock->GetFloat(kFunctionSecondFactor, t);
            read.secondInt = m_pblock->GetInt(kFunctionSecondIntFactor, t);
            read.postReal = m_pblock->GetFloat(kFunctionPostFactor, t);
            read.postInt = m_pblock->GetInt(kFunctionIntPostFactor, t);
            const bool interpolation = s.useSecond && s.code == FL::kInterpolation;
            const CVNRawDataType resultType = FL::OutputType(s);
            auto animated = [this](int id) { return IsAnimatedController(m_pblock->GetController(ParamID(id))); };
            // A flag is set only where the parameter is really used. Boolean operands, Matrix
            // outside Interpolation and a factor taken from a socket cannot be animated here.
            // Integer X looks at the integer parameter, but under Interpolation at the real one,
            // which holds the mix factor.
            if (s.xType == 0 || (s.xType == 6 && !interpolation) || s.firstFactorSocket)
                read.firstAnimated = false;
            else if (s.xType == 1 && !interpolation)
                read.firstAnimated = animated(intParam);
            else
                read.firstAnimated = animated(realParam);
            // Y follows the same rule with its own socket flag: a missing, Boolean or Matrix
            // second operand has no factor, and Integer Y uses the integer parameter.
            if (!s.useSecond || s.secondFactorSocket || s.yType == 0 || s.yType == 6)
                read.secondAnimated = false;
            else
                read.secondAnimated = animated(s.yType == 1 ? kFunctionSecondIntFactor : kFunctionSecondFactor);
            // The post factor is chosen by the result type, not by the operand type. Length of a
            // Vector gives a Real result and so looks at the real post factor.
            if (s.xType == 0 || s.xType == 6)
                read.postAnimated = false;
            else
                read.postAnimated =
                    animated(resultType == CVNRawDataType::Int ? kFunctionIntPostFactor : kFunctionPostFactor);
            return read;
        },
        t);
}

// The order matters at the end: the code can be read only after the two operand types and the
// second-operand flag are known, since they name the parameter that holds it. A combination
// without such a parameter gets code -1.
FL::FunctionSettings PFSubopFunction::SettingsFromBlock(TimeValue t) {
    FL::FunctionSettings s;
    if (!m_pblock) return s;
    s.xType = m_pblock->GetInt(kFunctionFirstOperandType, t);
    s.useSecond = m_pblock->GetInt(kFunctionUseSecondOperand, t) != 0;
    s.yType = m_pblock->GetInt(kFunctionSecondType, t);
    s.firstFactorSocket = m_pblock->GetInt(kFunctionUseFirstFactorSocket, t) != 0;
    s.secondFactorSocket = m_pblock->GetInt(kFunctionUseSecondFactorSocket, t) != 0;
    s.useE5 = m_pblock->GetInt(kFunctionUseE5, t) != 0;
    // At any other time an animated sync type could add or remove the time socket during
    // evaluation, while the wires were checked against the layout at time 0.
    s.syncType = m_pblock->GetInt(kFunctionSyncType, 0);  // one time base for the layout and the evaluation
    const int param = FL::FunctionTypeParam(s);
    s.code = param >= 0 ? m_pblock->GetInt(ParamID(param), t) : -1;
    return s;
}

int PFSubopFunction::FunctionTypeParam() { return m_pblock ? FL::FunctionTypeParam(Settings()) : -1; }

int PFSubopFunction::FirstFactorParamForReal() {
    return m_pblock ? FL::FirstFactorParamForReal(Settings()) : kFunctionFirstFactor;
}

int PFSubopFunction::FirstFactorParamForInteger() {
    return m_pblock ? FL::FirstFactorParamForInteger(Settings()) : kFunctionFirstIntFactor;
}

CVNRawDataType PFSubopFunction::GetOutputType() {
    return m_pblock ? FL::OutputType(Settings()) : CVNRawDataType::Undef;
}

// Works out the types of all five possible sockets at once, beyond numInputs as well, so that a
// lookup by index needs no further call into the layout rules.
PFSubopFunction::SocketLayout PFSubopFunction::LayoutOf(const FL::FunctionSettings& s) {
    SocketLayout layout;
    layout.numInputs = FL::NumInputs(s);
    for (int i = 0; i < 5; ++i) layout.inputTypes[i] = FL::InputType(s, i);
    return layout;
}

// The layout that wires and consumers see, kept until the block changes. Without a block it is a
// default layout, and the callers return zero inputs or Undef before they get here.
const PFSubopFunction::SocketLayout& PFSubopFunction::Sockets() {
    return m_sockets.Get(m_pblock, [this] { return m_pblock ? LayoutOf(Settings()) : SocketLayout{}; });
}

// A separate cache for the layout at the evaluation time. With a time data input that time can
// differ from the one Sockets uses. As with the factors, s must be the layout of this t.
const PFSubopFunction::SocketLayout& PFSubopFunction::SocketsAt(const FL::FunctionSettings& s, TimeValue t) {
    return m_stepSockets.Get(
        m_pblock, [&s] { return LayoutOf(s); }, t);
}

// Indexes outside the five stored entries go to the layout rules, so the array is never read out
// of bounds.
CVNRawDataType PFSubopFunction::SocketType(const SocketLayout& layout, const FL::FunctionSettings& s, int i) {
    return i >= 0 && i < 5 ? layout.inputTypes[i] : FL::InputType(s, i);
}

int PFSubopFunction::NumInputs() { return m_pblock ? Sockets().numInputs : 0; }

CVNRawDataType PFSubopFunction::GetInputType(int i) {
    if (!m_pblock) return CVNRawDataType::Undef;
    if (i >= 0 && i < 5) return Sockets().inputTypes[i];
    return FL::InputType(Settings(), i);
}

// The Group ID test runs only while the validity is undetermined. A failure is stored, so later
// calls get the answer from the base class; in every other case the base class makes the decision,
// including the missing-wire checks it may do.
bool PFSubopFunction::IsValid() {
    if (m_validity == kValidityUndetermined) {
        if (!m_pblock) {
            m_validity = kValidityInvalid;
            return false;
        }
        const FL::FunctionSettings s = Settings();
        // An aggregate restricted by Group ID needs its Output New.
        if (!s.useSecond && s.xType >= 0 && s.xType <= 4 && IsAllParticlesCode(s.code) &&
            m_pblock->GetInt(kFunctionRestrictByGroupID, 0) && !GetPDViewItemInterface(GetGroupIDChannel())) {
            m_validity = kValidityInvalid;
            return false;
        }
    }
    return CVNSimpleSubOperator::IsValid();
}

// The old source is fetched before the base class replaces it, because ShareSocket needs both ends
// of the change. Setting the same source again shares nothing.
void PFSubopFunction::SetInputNode(int i, ReferenceTarget* source) {
    ReferenceTarget* before = GetInputNode(i);
    CVNSimpleSubOperator::SetInputNode(i, source);
    if (i != 4 || source == before || !m_pblock) return;
    // A socket 4 that carries the time data input shares nothing.
    if (!m_pblock->GetInt(kFunctionUseE5, 0) && m_pblock->GetInt(kFunctionSyncType, 0) == kSyncTimeDataInput) return;
    // Reached for socket 4 when it serves as E5. The link table pairs parameter 9 of the source
    // with the sync type here.
    ShareSocket(*this, i, source, before, kE5Links);
}

// ---- exposure ----

int PFSubopFunction::NumExposedParams() { return m_pblock ? FL::NumExposedParams(Settings()) : 0; }

// The tests run from the most specific to the general. Sync Type comes first because every operand
// type may expose it. Two interpolated Vectors show "Mix-Factor" for the first factor, but their
// post factor was already named one test earlier. When nullptr is returned, id is left unchanged.
const char* PFSubopFunction::GetExposedParam(int i, BlockID& block, ParamID& id) {
    block = 0;
    if (!m_pblock) return nullptr;
    const FL::FunctionSettings s = Settings();
    const int param = FL::ExposedParam(s, i);
    if (param < 0) return nullptr;
    id = ParamID(param);
    if (param == kFunctionSyncType) return GetString(IDS_EXPOSE_SYNC_BY_TYPE);
    // Whatever a Matrix exposes besides the sync type is its mix factor, since Matrix operands
    // have neither pre-factors nor a post factor.
    if (s.xType == 6) return GetString(IDS_EXPOSE_MIX_FACTOR);
    if (param == kFunctionPostFactor || param == kFunctionIntPostFactor) return GetString(IDS_EXPOSE_POST_FACTOR);
    if (s.useSecond && s.code == FL::kInterpolation) return GetString(IDS_EXPOSE_MIX_FACTOR);
    if (param == kFunctionSecondFactor || param == kFunctionSecondIntFactor) return GetString(IDS_EXPOSE_SECOND_FACTOR);
    return GetString(IDS_EXPOSE_FIRST_FACTOR);
}

int PFSubopFunction::NumChoices() { return SyncTypeChoiceCount(m_pblock, kFunctionSyncType, kFunctionUseE5); }

const char* PFSubopFunction::GetChoiceName(int i) { return GetSyncTypeChoiceName(m_pblock, i); }

// ---- the Group ID link ----

ReferenceTarget* PFSubopFunction::GetGroupIDChannel() { return ChannelLink().Creator(); }

// Built afresh from the block on each call, so it holds no state that could go stale when the
// block is replaced or the link is cleared.
DataChannelLink PFSubopFunction::ChannelLink() const {
    return {m_pblock, kFunctionGroupIDChannel, kFunctionGroupIDHandle};
}

bool PFSubopFunction::LinkGroupIDChannel(ReferenceTarget* creator) {
    return ChannelLink().LinkTo(creator, GetString(IDS_PARAMETER_CHANGE_TEXT));
}

void PFSubopFunction::PickGroupIDChannel() { LinkGroupIDChannel(SelectOutputNewSubop(this, 4, false)); }

// ---- parameter changes ----

void PFSubopFunction::SendResultType(IParamMap2* only) {
    // Sends the raw result type to the rollouts as a command, either to one map or to all of them.
    // The dialog procedure passes the number to UpdateFunctionResult. Maps without a window are
    // skipped, since their dialog asks for the type itself when it is created.
    if (!m_pblock) return;
    const LPARAM type = GetOutputType().Type();
    auto send = [type](IParamMap2* map) {
        if (HWND hwnd = map ? map->GetHWnd() : nullptr) SendMessage(hwnd, WM_COMMAND, kFunctionRolloutResultType, type);
    };
    if (only) {
        send(only);
        return;
    }
    send(m_pblock->GetMap());
    // The view may show maps of other blocks or items, so only those of this object's own block
    // are addressed.
    for (int i = 0; i < NumPDViewParamMaps(); ++i) {
        IParamMap2* map = GetPDViewParamMap(i);
        if (map && map->GetParamBlock() == m_pblock) send(map);
    }
}

void PFSubopFunction::RefreshLayout() {
    RefreshUI(kRolloutCommandLayout);
    SendResultType();
}

// Brings parameter 5 in line with the type of X and returns true only if it wrote. Boolean, Time
// and Matrix pair with their own type; the others take the matching choice. Changing X from Vector
// to Real, with the Integer/Real choice at 2, moves the parameter from 4 to 2. It needs a block.
bool PFSubopFunction::FollowFirstOperandType() {
    const int x = m_pblock->GetInt(kFunctionFirstOperandType, 0);
    int wanted = m_pblock->GetInt(kFunctionSecondType, 0);
    switch (x) {
        case 0:
        case 3:
        case 6:
            wanted = x;
            break;
        case 1:
        case 2:
            wanted = m_pblock->GetInt(kFunctionSecondTypeForIntReal, 0);
            break;
        case 4:
            wanted = m_pblock->GetInt(kFunctionSecondTypeForVector, 0);
            break;
        case 5:
            wanted = m_pblock->GetInt(kFunctionSecondTypeForQuat, 0);
            break;
        default:
            break;
    }
    // Without this test each call would write and so trigger another change notification. The
    // result also tells NotifyRefChanged whether that second notification has already done the
    // refresh.
    if (wanted == m_pblock->GetInt(kFunctionSecondType, 0)) return false;
    m_pblock->SetValue(kFunctionSecondType, 0, wanted);
    return true;
}

// Changes of the own block are handled first, by parameter: some adjust other parameters, some
// change the sockets or the result, some only the rollout. All other messages are dispatched in
// the second switch.
RefResult PFSubopFunction::NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                                            RefMessage message) {
    const PartID self = reinterpret_cast<PartID>(static_cast<ReferenceTarget*>(this));
    auto base = [&] { return CVNSimpleSubOperator::NotifyRefChanged(changeInt, hTarget, partID, message); };
    const bool fromParameters = m_pblock && hTarget == m_pblock;
    // Done before anything else, because the handlers below ask for the type and the sockets and
    // would otherwise get the layout from before the change.
    if (fromParameters) m_settingsSnapshot.Invalidate();
    if (fromParameters && message == REFMSG_CHANGE) {
        // Taken at once: the SetValue calls below send notifications of their own, and after them
        // the last parameter would no longer be the one handled here.
        const ParamID id = m_pblock->LastNotifyParamID();
        // Dependent parameters are rewritten and wires dropped only while the hold is recording,
        // so that these effects belong to the same undo step as the edit.
        const bool holding = theHold.Holding();
        // What the item accepts or outputs may have changed.
        auto inputsChanged = [&](bool resultType) {
            // The order is rollout, then wires, then dependents. Wires that no longer fit are
            // dealt with before the dependents are told, so they look at a settled item. The
            // validity is checked last, against the final state.
            RefreshUI(kRolloutCommandLayout);
            if (resultType) SendResultType();
            if (holding) VerifyInputIntegrity(true);
            NotifyDependents(FOREVER, self, kMsgInputTypesChanged);
            VerifyValidity();
        };
        switch (id) {
            case kFunctionFirstOperandType:
                if (holding) {
                    // Code 45 exists for Integer only. When a single operand turns Real, the
                    // function is set to 28, Inverse. That write comes back as its own
                    // notification and passes through the case for the Integer/Real function.
                    if (m_pblock->GetInt(kFunctionFirstOperandType, 0) == 2 &&
                        !m_pblock->GetInt(kFunctionUseSecondOperand, 0) &&
                        m_pblock->GetInt(kFunctionTypeIntRealSingle, 0) == 45)
                        m_pblock->SetValue(kFunctionTypeIntRealSingle, 0, 28);
                    // The change of parameter 5 arrives as its own notification.
                    if (FollowFirstOperandType()) return REF_SUCCEED;
                }
                inputsChanged(true);
                break;
            case kFunctionSecondTypeForIntReal:
            case kFunctionSecondTypeForQuat:
            case kFunctionSecondTypeForVector:
                // Only the choice that the first operand's type uses becomes
                // the second operand's type.
                if (holding && FollowFirstOperandType()) return REF_SUCCEED;
                break;
            case kFunctionTypeIntRealSingle:
                // The opposite direction: choosing code 45 while X is Real turns X into Integer.
                // The two rules cannot chase each other, since X is Integer by the time the nested
                // notification runs and the test above then fails.
                if (holding && m_pblock->GetInt(kFunctionTypeIntRealSingle, 0) == 45 &&
                    m_pblock->GetInt(kFunctionFirstOperandType, 0) == 2)
                    m_pblock->SetValue(kFunctionFirstOperandType, 0, 1);
                inputsChanged(true);
                break;
            case kFunctionUseFirstFactorSocket:
            case kFunctionUseSecondOperand:
            case kFunctionSecondType:
            case kFunctionUseSecondFactorSocket:
            case kFunctionTypeBoolSingle:  // True and False Count give an Integer result
            case kFunctionTypeTimeTime:
            case kFunctionTypeMatrixMatrix:
            case kFunctionTypeQuatQuat:
            case kFunctionTypeIntReal:
            case kFunctionTypeVectorSingle:
            case kFunctionTypeVectorVector:
                inputsChanged(true);
                break;
            case kFunctionUseE5:
                inputsChanged(false);
                break;
            case kFunctionSyncType:
                // Without E5 the sync type decides whether socket 4 exists as a time input, so the
                // inputs may change. With E5 the socket stays as it is, and the rollout and the
                // validity are all that need a new look.
                if (!m_pblock->GetInt(kFunctionUseE5, 0)) {
                    inputsChanged(false);
                } else {
                    RefreshUI(kRolloutCommandLayout);
                    VerifyValidity();
                }
                break;
            case kFunctionTypeTimeSingle:
                // The result stays Time, but moving between an aggregate and
                // Identity changes whether a Group ID link is needed.
                RefreshUI(kRolloutCommandLayout);
                VerifyValidity();
                break;
            case kFunctionRestrictByGroupID:
            case kFunctionGroupIDChannel:
                // In this mode the change is swallowed completely: no refresh, no validity check
                // and no message to the dependents.
                if (m_presetSaveMode) return REF_STOP;
                RefreshUI(kRolloutCommandLayout);
                VerifyValidity();
                break;
            case kFunctionGroupIDHandle:
                // The handle accompanies the channel reference, whose own notification does the
                // refreshing, so a change of the handle is not passed on.
                return REF_STOP;
            default:
                break;
        }
        // Reached by every parameter that did not return early, including those without a case,
        // such as the factors, since the text in the box shows their values.
        NotifyDependents(FOREVER, self, kMsgItemBoxChanged);
        UpdatePViewUI(id);
        return base();
    }
    switch (message) {
        case kMsgInputTypesChanged:
            // Another item has changed its types. The own wires are checked again first, and then
            // the linked channel, which can have switched away from Integer through the same edit.
            if (theHold.Holding()) {
                VerifyInputIntegrity(true);
                // The Group ID channel must stay an Integer channel.
                IPDViewItem* linked = GetPDViewItemInterface(GetGroupIDChannel());
                if (linked && linked->GetInputType(0) != CVNRawDataType::Int) {
                    // The handle is cleared before the reference. Clearing the reference triggers
                    // the refresh and the validity check, and by then both halves of the link are
                    // empty.
                    m_pblock->SetValue(kFunctionGroupIDHandle, 0, 0);
                    m_pblock->SetValue(kFunctionGroupIDChannel, 0, static_cast<ReferenceTarget*>(nullptr));
                }
            }
            return base();
        case kMsgItemDeleted:
            // The part id carries the deleted item. It is compared by address with the linked
            // channel, so the deletion of any other item leaves the link in place.
            if (fromParameters && partID && reinterpret_cast<ReferenceTarget*>(partID) == GetGroupIDChannel()) {
                m_pblock->SetValue(kFunctionGroupIDHandle, 0, 0);
                m_pblock->SetValue(kFunctionGroupIDChannel, 0, static_cast<ReferenceTarget*>(nullptr));
            }
            return base();
        case kMsgSubOperatorRolloutBase:
            // A rollout that has just been created sent its own map as the part id, and only that
            // one is laid out. The message ends here and does not travel on to the dependents.
            RefreshUI(kRolloutCommandLayout, reinterpret_cast<IParamMap2*>(partID));
            SendResultType();
            return REF_STOP;
        case kMsgSubOperatorRolloutBase + 1:
            // Every item sharing the block hears the pick button; its owner
            // picks, once.
            if (fromParameters && m_pblock->GetOwner() == static_cast<ReferenceMaker*>(this)) PickGroupIDChannel();
            return REF_STOP;
        default:
            return base();
    }
}

// ---- box text ----

bool PFSubopFunction::GetDynamicName(CStr& name, bool& timeDependent) {
    // Set first, so that the early returns leave a defined value. Build receives it by reference
    // and can change it.
    timeDependent = false;
    if (!m_pblock) return false;
    const TimeValue t = CurrentTime();
    const FL::FunctionSettings s = Settings(t);
    // A combination of operand types without a function has no formula, and the caller is told
    // that there is no dynamic name.
    if (FL::FunctionTypeParam(s) < 0) return false;
    auto animated = [this](int id) { return IsAnimatedController(m_pblock->GetController(ParamID(id))); };
    FunctionFormula::Inputs in;
    in.xType = s.xType;
    in.yType = s.yType;
    in.useSecond = s.useSecond;
    in.code = s.code;
    in.firstSocket = s.firstFactorSocket;
    in.secondSocket = s.secondFactorSocket;
    // For Identity of one Integer or Real operand these are the offset parameters, so the formula
    // shows the offset where other functions show a factor.
    const int realParam = FL::FirstFactorParamForReal(s);
    const int intParam = FL::FirstFactorParamForInteger(s);
    in.firstReal = m_pblock->GetFloat(ParamID(realParam), t);
    in.firstInt = m_pblock->GetInt(ParamID(intParam), t);
    in.secondReal = m_pblock->GetFloat(kFunctionSecondFactor, t);
    in.secondInt = m_pblock->GetInt(kFunctionSecondIntFactor, t);
    in.postReal = m_pblock->GetFloat(kFunctionPostFactor, t);
    in.postInt = m_pblock->GetInt(kFunctionIntPostFactor, t);
    const bool interpolation = s.code == FL::kInterpolation;
    // The same cases as in ReadStepFactors, repeated here for the displayed time. If the rule for
    // which factor is in use changes, both places have to follow.
    if (s.xType == 0 || (s.xType == 6 && !interpolation) || s.firstFactorSocket)
        in.firstAnimated = false;
    else if (s.xType == 1 && !interpolation)
        in.firstAnimated = animated(intParam);
    else
        in.firstAnimated = animated(realParam);
    if (!s.useSecond || s.secondFactorSocket || s.yType == 0 || s.yType == 6)
        in.secondAnimated = false;
    else
        in.secondAnimated = animated(s.yType == 1 ? kFunctionSecondIntFactor : kFunctionSecondFactor);
    in.postRealAnimated = animated(kFunctionPostFactor);
    in.postIntAnimated = animated(kFunctionIntPostFactor);
    in.resultType = FL::OutputType(s);
    Interface* core = GetCOREInterface();
    // Without a core interface three decimals are used.
    in.decimals = core ? core->GetSpinnerPrecision() : 3;
    // The incoming name is handed to Build as its starting text, with a null pointer read as
    // empty, and the result then replaces it.
    std::string text = name.data() ? name.data() : "";
    FunctionFormula::Build(in, text, timeDependent);
    name = text.c_str();
    return true;
}

// ---- evaluation ----

namespace {

// The general form has no body, so only the seven value types specialised below can be used.
// Output and ReadOf derive channel words from this raw type.
template <class T>
constexpr CVNRawDataType TypeOf();
template <>
constexpr CVNRawDataType TypeOf<bool>() {
    return CVNRawDataType::Bool;
}
template <>
constexpr CVNRawDataType TypeOf<int>() {
    return CVNRawDataType::Int;
}
template <>
constexpr CVNRawDataType TypeOf<float>() {
    return CVNRawDataType::Real;
}
template <>
constexpr CVNRawDataType TypeOf<PreciseTimeValue>() {
    return CVNRawDataType::Time;
}
template <>
constexpr CVNRawDataType TypeOf<Point3>() {
    return CVNRawDataType::Vector;
}
template <>
constexpr CVNRawDataType TypeOf<Quat>() {
    return CVNRawDataType::Quat;
}
template <>
constexpr CVNRawDataType TypeOf<Matrix3>() {
    return CVNRawDataType::Matrix;
}

// Looks up the read interface for values of T. BindChannel and the zero tests take null to mean
// that the data is of another type.
template <class T>
IParticleChannelValueR<T>* ReadOf(IObject* data) {
    return ChannelPart<IParticleChannelValueR<T>>(data, ParticleReadID(ChannelWordOfType(TypeOf<T>().Type())));
}

// The evaluation context every operation receives.
struct Frame {
    // Filled once by CalculateData and passed on as const. The pointers in it are borrowed:
    // filter, data and, for a per-particle channel, groups point into channels that must live
    // until the kernels have finished.
    IParamBlock2* block = nullptr;
    IObject* container = nullptr;
    int count = 0;
    const bool* filter = nullptr;  // null: every particle
    TimeValue t = 0;
    std::vector<TimeValue> syncTimes;  // empty: factors are read at t
    FL::FunctionSettings s;
    int code = 0;
    // Socket 0 is X and 1 is Y. The factor of X is on 2, or on 1 when there is no Y, the factor of
    // Y is on 3 and the sync input on 4. An entry stays null until it is pulled or replaced by a
    // constant.
    IObject* data[5] = {};
    float firstReal = 1.0f, secondReal = 1.0f, postReal = 1.0f;
    int firstInt = 1, secondInt = 1, postInt = 1;
    int firstRealParam = kFunctionFirstFactor, firstIntParam = kFunctionFirstIntFactor;
    bool firstAnimated = false, secondAnimated = false, postAnimated = false;
    // Set while groups is null, it means that a restriction was asked for but no channel could be
    // read. AggregateMayRun tests for exactly this state.
    bool restrict = false;
    // Backing storage for a global Group ID, spread to one value per particle. In that case groups
    // points in here, otherwise into the channel itself.
    std::vector<int32_t> groupValues;
    const int32_t* groups = nullptr;

    FK::Filter Pass() const { return FK::Filter{filter}; }
    bool Passes(int i) const { return !filter || filter[i]; }
    // The socket of X's factor (mix factor of Interpolation) and Y's factor,
    // -1 when the factor is a parameter.
    int FirstFactorSocket() const {
        // The flag alone is not enough: if the layout gives the socket no type, the factor falls
        // back to its parameter. With a second operand the socket is 2, because 1 is then taken by
        // Y.
        if (!s.firstFactorSocket) return -1;
        const int socket = s.useSecond ? 2 : 1;
        return FL::InputType(s, socket) != CVNRawDataType::Undef ? socket : -1;
    }
    int SecondFactorSocket() const {
        return s.secondFactorSocket && FL::InputType(s, 3) != CVNRawDataType::Undef ? 3 : -1;
    }
};

// One operand or factor bound for the kernels: a channel's values, or one
// value (a global channel, a parameter at t) through a stride of zero, or a
// parameter sampled at each particle's sync time. Not copyable: the view
// may point into the object.
template <class T>
struct Bound {
    Bound() = default;
    Bound(const Bound&) = delete;
    Bound& operator=(const Bound&) = delete;

    // Backs the view when there is one value for all particles, while samples backs it when a
    // parameter was read per particle. A view of a channel uses neither.
    T single{};
    std::vector<T> samples;
    FK::Operand<T> op;

    bool global() const { return op.IsGlobal(); }
    // The value is copied into the object before the view points to it. With a stride of 0 every
    // index reads the same element.
    void SetGlobal(const T& value) {
        single = value;
        op = FK::Operand<T>{&single, 0};
    }
    // False when the data lacks the read interface of T or holds too few values.
    bool BindChannel(IObject* data, int count) {
        IParticleChannelValueR<T>* read = ReadOf<T>(data);
        if (!read) return false;
        if (read->IsGlobal()) {
            SetGlobal(read->GetValue());
            return true;
        }
        // The values are not copied, so the channel must stay alive while the view is in use. More
        // values than particles are accepted; with too few, say 90 for 100 particles, the binding
        // fails and the kernel does not run.
        std::span<const T> values = read->GetValues();
        if (values.size() < static_cast<std::size_t>(count)) return false;
        op = FK::Operand<T>::PerParticle(values);
        return true;
    }
};

// A factor: the socket's channel, the parameter sampled per particle (an
// animated parameter under a non-absolute sync type), or the value at t.
template <class T>
bool BindFactor(Bound<T>& b, const Frame& f, int socket, ParamID id, T valueAtT, bool animated) {
    // The socket takes precedence over the parameter, and a socket with unsuitable data fails
    // instead of falling back. Sampling per particle needs both an animated parameter and sync
    // times; in all other cases one value at t is enough.
    if (socket >= 0) return b.BindChannel(f.data[socket], f.count);
    if (!animated || f.syncTimes.empty()) {
        b.SetGlobal(valueAtT);
        return true;
    }
    SampledParam param(f.block, id);
    // The vector gets its full size once, so the view taken at the end stays valid. Particles
    // rejected by the filter keep the value at t and are not sampled, which saves the parameter
    // read.
    b.samples.assign(static_cast<std::size_t>(f.count), valueAtT);
    for (int i = 0; i < f.count; ++i) {
        if (!f.Passes(i)) continue;
        const TimeValue ti = f.syncTimes[static_cast<std::size_t>(i)];
        // The value type picks the read: integer parameters are read as integers and never pass
        // through a float.
        if constexpr (std::is_same_v<T, int>)
            b.samples[static_cast<std::size_t>(i)] = param.Int(ti);
        else
            b.samples[static_cast<std::size_t>(i)] = param.Float(ti);
    }
    b.op = FK::Operand<T>::PerParticle(b.samples);
    return true;
}

template <class T>
bool BindFirstFactor(Bound<T>& b, const Frame& f) {
    // The value type of the binding also selects the parameter and the cached value, so a caller
    // chooses between the integer and the real factor just by the type it declares.
    if constexpr (std::is_same_v<T, int>)
        return BindFactor<int>(b, f, f.FirstFactorSocket(), ParamID(f.firstIntParam), f.firstInt, f.firstAnimated);
    else
        return BindFactor<float>(b, f, f.FirstFactorSocket(), ParamID(f.firstRealParam), f.firstReal, f.firstAnimated);
}
template <class T>
bool BindSecondFactor(Bound<T>& b, const Frame& f) {
    if constexpr (std::is_same_v<T, int>)
        return BindFactor<int>(b, f, f.SecondFactorSocket(), kFunctionSecondIntFactor, f.secondInt, f.secondAnimated);
    else
        return BindFactor<float>(b, f, f.SecondFactorSocket(), kFunctionSecondFactor, f.secondReal, f.secondAnimated);
}
// The mix factor t of Interpolation: the first real factor.
bool BindMixFactor(Bound<float>& b, const Frame& f) {
    // Real for every operand type, Integer included. The parameter is named directly because the
    // offset variant applies to a single operand, while a mix factor needs two.
    return BindFactor<float>(b, f, f.FirstFactorSocket(), kFunctionFirstFactor, f.firstReal, f.firstAnimated);
}

// The output channel of one result type, its values open to the kernels.
template <class T>
struct Output {
    // Owned by this struct's user, not by the struct: there is no destructor, so the caller of
    // Make either hands the channel out or releases it.
    IObject* channel = nullptr;
    IParticleChannelValueW<T>* write = nullptr;
    FK::Result<T> result;
    int count_ = 0;
    bool overwrite_ = false;

    // The channel is sized while it holds one global default value, so that
    // a global result costs nothing per particle. open: hand the channel's
    // values to the kernel at once (that expands it to one value per
    // particle); a result that may turn out global starts without them.
    // overwrite: the kernel sets every value, so opening sizes the values
    // without first filling them with the default.
    bool Make(int count, bool open, bool overwrite = false) {
        // Indexed by the raw type code. Entry 0 belongs to the undefined type, which TypeOf never
        // yields.
        static const ULONG kClassWords[] = {0,
                                            kBoolChannelClassWord,
                                            kIntChannelClassWord,
                                            kFloatChannelClassWord,
                                            kPTVChannelClassWord,
                                            kPoint3ChannelClassWord,
                                            kQuatChannelClassWord,
                                            kMatrix3ChannelClassWord};
        channel = NewStepChannel(ParticleChannelClassID(kClassWords[TypeOf<T>().Type()]));
        if (!channel) return false;
        write = ChannelPart<IParticleChannelValueW<T>>(channel, ParticleWriteID(ChannelWordOfType(TypeOf<T>().Type())));
        auto* amount = ChannelPart<IParticleChannelAmountW>(channel, PARTICLECHANNELAMOUNTW_INTERFACE);
        if (write && amount) {
            // The default goes in before the count is set, while one value still stands for all
            // particles. Particles that a filter rejects later keep this value.
            write->SetValue(ChannelDefault<T>::Value());
            if (amount->SetCount(count)) {
                count_ = count;
                overwrite_ = overwrite;
                if (open) Open();
                return true;
            }
        }
        // Any failure after the creation ends here: the channel is released and the pointer
        // cleared, so a caller that sees false has nothing to free.
        channel->ReleaseIObject();
        channel = nullptr;
        return false;
    }
    void Open() {
        // The flag is cleared before use, because the shortcut fits just the first opening. If the
        // channel does not return exactly count_ values, the ordinary path below fills it instead.
        if (overwrite_) {
            overwrite_ = false;
            std::span<T> values = write->ResizeForOverwrite(count_);
            if (static_cast<int>(values.size()) == count_) {
                result.values = values;
                return;
            }
        }
        result.values = write->GetWritableValues();
    }
    void Finish() {
        // A global result lives in the result object until now. Without this call the channel
        // would keep its default value. Per-particle results were written in place and need
        // nothing more.
        if (result.global) write->SetValue(result.globalValue);
    }
};

// The post factor of the result (not for Boolean and Matrix operands): the
// integer post factor for an Integer result, the real one otherwise.
template <class T>
void ApplyPost(Output<T>& out, const Frame& f) {
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, Matrix3>) {
        (void)out, (void)f;
    } else if constexpr (std::is_same_v<T, int>) {
        // A factor of 1 changes nothing, unless it is animated and sampled per particle: it may be
        // 1 at t and something else at a particle's own time.
        if (f.postInt == 1 && (f.syncTimes.empty() || !f.postAnimated)) return;
        Bound<int> p;
        // The -1 says that there is no socket, as the post factor comes from its parameter in
        // every case.
        BindFactor<int>(p, f, -1, kFunctionIntPostFactor, f.postInt, f.postAnimated);
        // One global value cannot hold a factor that differs between particles. With a result of 5
        // and sampled factors 1 and 2, the channel must have separate values before the factor is
        // applied. A global factor leaves it global.
        if (out.result.global && !p.global()) out.Open();
        FK::ApplyPostFactor(out.result, p.op, f.Pass());
    } else {
        if (f.postReal == 1.0f && (f.syncTimes.empty() || !f.postAnimated)) return;
        Bound<float> p;
        BindFactor<float>(p, f, -1, kFunctionPostFactor, f.postReal, f.postAnimated);
        if (out.result.global && !p.global()) out.Open();
        FK::ApplyPostFactor(out.result, p.op, f.Pass());
    }
}

// Runs one kernel into a new channel of T; the channel is handed out only
// when the kernel succeeded. An elementwise kernel first runs without the
// channel's values: a global result is then set without expanding the
// channel (an O(n) fill), and only a per-particle result runs again over the
// opened values. Aggregates count the particles by the values' extent, so
// they run over the opened values at once (RunOpen).
template <class T, class K>
IObject* Run(const Frame& f, K&& kernel, bool tryGlobal = true) {
    Output<T> out;
    // An elementwise kernel without a filter writes every particle (or one
    // global value); a filter leaves the rejected particles at the default.
    if (!out.Make(f.count, !tryGlobal, tryGlobal && f.Pass().pass == nullptr)) return nullptr;
    // The first run works without values and can report a global result. If it does not, the
    // channel is opened and the same kernel runs again, so a kernel must tolerate two calls and
    // may not depend on what the first one did.
    bool ok = kernel(out.result);
    if (ok && tryGlobal && !out.result.global) {
        out.Open();
        ok = kernel(out.result);
    }
    if (!ok) {
        // A kernel refuses a code it does not know, for example. The half-made channel is released
        // and the caller sees null.
        out.channel->ReleaseIObject();
        return nullptr;
    }
    // Tested by the operand, not by the result: a count over Booleans is an Integer but takes no
    // post factor.
    if (f.s.xType != 0 && f.s.xType != 6) ApplyPost(out, f);
    out.Finish();
    // The caller takes over the reference; CalculateData stores it in its output slot.
    return out.channel;
}
template <class T, class K>
IObject* RunOpen(const Frame& f, K&& kernel) {
    return Run<T>(f, std::forward<K>(kernel), false);
}

// An aggregate restricted by Group ID without the group channel: only the
// shortcut of a global operand over every particle may answer (Sum never).
bool AggregateMayRun(const Frame& f, bool operandsGlobal) {
    // Without a restriction, or with group values at hand, nothing stands in the way. Otherwise an
    // answer is possible only if it is the same for every grouping: the maximum of a constant 3 is
    // 3 in each group, while a sum depends on the group's size.
    if (!f.restrict || f.groups) return true;
    return f.code != 61 && operandsGlobal && !f.filter;
}

// Binds X and its factor according to the operand type and picks the kernel by code. The result
// type chosen here for each code must match FunctionLayout::OutputType, as consumers rely on that
// answer. Any failed binding gives null.
IObject* RunSingle(const Frame& f) {
    const int code = f.code;
    switch (f.s.xType) {
        case 0: {
            Bound<bool> x;
            if (!x.BindChannel(f.data[0], f.count)) return nullptr;
            // NOT is the one elementwise function of a Boolean; everything after this line is an
            // aggregate and has to pass the group test.
            if (code == 40) return Run<bool>(f, [&](auto& r) { return FK::SingleBool(code, x.op, f.Pass(), r); });
            if (!AggregateMayRun(f, x.global())) return nullptr;
            // AND and OR over all particles give a Boolean, the two counts below an Integer, so
            // they need output channels of different types.
            if (code == 4 || code == 42)
                return RunOpen<bool>(f, [&](auto& r) { return FK::AggregateBool(code, x.op, f.Pass(), f.groups, r); });
            if (code == 23 || code == 54)
                return RunOpen<int>(f, [&](auto& r) { return FK::AggregateCount(code, x.op, f.Pass(), f.groups, r); });
            return nullptr;
        }
        case 1: {
            Bound<int> x, k;
            if (!x.BindChannel(f.data[0], f.count)) return nullptr;
            // Handled before the factor is bound, since this function ignores it and a factor
            // socket without usable data must not make it fail.
            if (code == 45) {
                // The particles' birth IDs; neither the filter nor a factor applies.
                auto* ids =
                    dynamic_cast<IParticleChannelIDR*>(f.container->GetInterface(ParticleReadID(PARTICLECHANNEL_ID)));
                return RunOpen<int>(f, [&](FK::Result<int>& r) {
                    if (!ids) {
                        // Without birth IDs no particle can be looked up, and every one gets -1.
                        r.SetGlobal(-1);
                        return true;
                    }
                    const std::size_t n = static_cast<std::size_t>(f.count);
                    // Birth IDs and operand values are gathered into plain arrays first. Indexing
                    // x.op works for a global operand too: it repeats the one value for each
                    // particle.
                    std::vector<int32_t> born(n), xs(n);
                    for (std::size_t i = 0; i < n; ++i) born[i] = ids->GetValue(int(i)).born, xs[i] = x.op[i];
                    FK::ReverseIdIndexing(xs, born, r);
                    return true;
                });
            }
            if (!BindFirstFactor(k, f)) return nullptr;
            // Integer X splits into four groups: functions that stay Integer, such as Square;
            // aggregates that stay Integer; the two averages, which become Real; and all others,
            // which become Real for each particle.
            switch (code) {
                case 0:
                case 14:
                case 26:
                case 50:
                case 58:
                    return Run<int>(f, [&](auto& r) { return FK::SingleIntToInt(code, x.op, k.op, f.Pass(), r); });
                case 32:
                case 34:
                case 61:
                    if (!AggregateMayRun(f, x.global() && k.global())) return nullptr;
                    return RunOpen<int>(
                        f, [&](auto& r) { return FK::AggregateInt(code, x.op, k.op, f.Pass(), f.groups, r); });
                case 7:
                case 25:
                    if (!AggregateMayRun(f, x.global() && k.global())) return nullptr;
                    return RunOpen<float>(
                        f, [&](auto& r) { return FK::AggregateIntToReal(code, x.op, k.op, f.Pass(), f.groups, r); });
                default:
                    return Run<float>(f, [&](auto& r) { return FK::SingleIntToReal(code, x.op, k.op, f.Pass(), r); });
            }
        }
        case 2: {
            Bound<float> x, k;
            if (!x.BindChannel(f.data[0], f.count) || !BindFirstFactor(k, f)) return nullptr;
            // Real and Time operands keep their type in aggregates and elementwise functions
            // alike, so one test of the code is enough here.
            if (IsAllParticlesCode(code)) {
                if (!AggregateMayRun(f, x.global() && k.global())) return nullptr;
                return RunOpen<float>(
                    f, [&](auto& r) { return FK::AggregateReal(code, x.op, k.op, f.Pass(), f.groups, r); });
            }
            return Run<float>(f, [&](auto& r) { return FK::SingleReal(code, x.op, k.op, f.Pass(), r); });
        }
        case 3: {
            Bound<PreciseTimeValue> x;
            Bound<float> k;
            if (!x.BindChannel(f.data[0], f.count) || !BindFirstFactor(k, f)) return nullptr;
            if (IsAllParticlesCode(code)) {
                if (!AggregateMayRun(f, x.global() && k.global())) return nullptr;
                return RunOpen<PreciseTimeValue>(
                    f, [&](auto& r) { return FK::AggregateTime(code, x.op, k.op, f.Pass(), f.groups, r); });
            }
            return Run<PreciseTimeValue>(f, [&](auto& r) { return FK::SingleTime(code, x.op, k.op, f.Pass(), r); });
        }
        case 4: {
            Bound<Point3> x;
            Bound<float> k;
            if (!x.BindChannel(f.data[0], f.count) || !BindFirstFactor(k, f)) return nullptr;
            // Average is the one aggregate offered for Vectors, which is why the code is compared
            // directly.
            if (code == 7) {
                if (!AggregateMayRun(f, x.global() && k.global())) return nullptr;
                return RunOpen<Point3>(
                    f, [&](auto& r) { return FK::AggregateVector(code, x.op, k.op, f.Pass(), f.groups, r); });
            }
            // Length turns a Vector into a Real. Its kernel returns nothing, so the lambda reports
            // success itself.
            if (code == 29)
                return Run<float>(f, [&](auto& r) {
                    FK::SingleVectorLength(x.op, k.op, f.Pass(), r);
                    return true;
                });
            return Run<Point3>(f, [&](auto& r) { return FK::SingleVector(code, x.op, k.op, f.Pass(), r); });
        }
        case 5: {
            Bound<Quat> x;
            Bound<float> k;
            if (!x.BindChannel(f.data[0], f.count) || !BindFirstFactor(k, f)) return nullptr;
            // A single Quaternion has one fixed function, and the code is not passed on. The same
            // holds for a single Matrix below, which has no factor either.
            return Run<Quat>(f, [&](auto& r) {
                FK::SingleQuat(x.op, k.op, f.Pass(), r);
                return true;
            });
        }
        case 6: {
            Bound<Matrix3> x;
            if (!x.BindChannel(f.data[0], f.count)) return nullptr;
            return Run<Matrix3>(f, [&](auto& r) {
                FK::SingleMatrix(x.op, f.Pass(), r);
                return true;
            });
        }
        default:
            return nullptr;
    }
}

// Integer or Real X with Integer or Real Y.
template <class XT, class YT>
IObject* RunNumberPair(const Frame& f) {
    // XT and YT are the number types of X and Y, and each factor has the type of its operand. The
    // kernel takes both factors and the mix factor, so all of them are bound in every case.
    Bound<XT> x, k1;
    Bound<YT> y, k2;
    Bound<float> t;
    if (!x.BindChannel(f.data[0], f.count) || !y.BindChannel(f.data[1], f.count)) return nullptr;
    const int code = f.code;
    // Interpolation uses the mix factor and leaves both pre-factors at 1. The other functions do
    // the reverse and get an unused mix factor of 0. Under Interpolation the first factor's socket
    // or parameter is read as t.
    if (code == FL::kInterpolation) {
        if (!BindMixFactor(t, f)) return nullptr;
        k1.SetGlobal(XT(1)), k2.SetGlobal(YT(1));
    } else {
        if (!BindFirstFactor(k1, f) || !BindSecondFactor(k2, f)) return nullptr;
        t.SetGlobal(0.0f);
    }
    if constexpr (std::is_same_v<XT, int> && std::is_same_v<YT, int>) {
        // Two Integers do not give an Integer for every code, so the layout rules are asked
        // instead of the operand types. Pairs with a Real in them skip this test at compile time.
        if (FL::OutputType(f.s) == CVNRawDataType::Int)
            return Run<int>(f, [&](auto& r) { return FK::PairIntToInt(code, x.op, k1.op, y.op, k2.op, f.Pass(), r); });
    }
    return Run<float>(f, [&](auto& r) { return FK::PairNumToReal(code, x.op, k1.op, y.op, k2.op, t.op, f.Pass(), r); });
}

template <class YT, class FT>
IObject* RunVectorNumber(const Frame& f) {
    // YT is the type of Y's values and FT that of its factor. They differ for Time, where the
    // values are PreciseTimeValue but the factor is a float. RunQuatNumber uses the same scheme.
    Bound<Point3> x;
    Bound<float> k1;
    Bound<YT> y;
    Bound<FT> k2;
    if (!x.BindChannel(f.data[0], f.count) || !y.BindChannel(f.data[1], f.count) || !BindFirstFactor(k1, f) ||
        !BindSecondFactor(k2, f))
        return nullptr;
    return Run<Point3>(f, [&](auto& r) { return FK::VectorNumber(f.code, x.op, k1.op, y.op, k2.op, f.Pass(), r); });
}

template <class YT, class FT>
IObject* RunQuatNumber(const Frame& f) {
    Bound<Quat> x;
    Bound<float> k1;
    Bound<YT> y;
    Bound<FT> k2;
    if (!x.BindChannel(f.data[0], f.count) || !y.BindChannel(f.data[1], f.count) || !BindFirstFactor(k1, f) ||
        !BindSecondFactor(k2, f))
        return nullptr;
    return Run<Quat>(f, [&](auto& r) { return FK::QuatNumber(f.code, x.op, k1.op, y.op, k2.op, f.Pass(), r); });
}

IObject* RunPair(const Frame& f) {
    // Both operands must have data of the expected type, even where the function hardly needs one
    // of them; for that case CalculateData has put a constant in its place. Type pairs that are
    // not offered give null.
    const int code = f.code;
    const int y = f.s.yType;
    switch (f.s.xType) {
        case 0: {
            Bound<bool> a, b;
            if (!a.BindChannel(f.data[0], f.count) || !b.BindChannel(f.data[1], f.count)) return nullptr;
            return Run<bool>(f, [&](auto& r) { return FK::PairBool(code, a.op, b.op, f.Pass(), r); });
        }
        case 1:
            if (y == 1) return RunNumberPair<int, int>(f);
            if (y == 2) return RunNumberPair<int, float>(f);
            return nullptr;
        case 2:
            if (y == 1) return RunNumberPair<float, int>(f);
            if (y == 2) return RunNumberPair<float, float>(f);
            return nullptr;
        case 3: {
            Bound<PreciseTimeValue> a, b;
            Bound<float> k1, k2;
            if (!a.BindChannel(f.data[0], f.count) || !b.BindChannel(f.data[1], f.count) || !BindFirstFactor(k1, f) ||
                !BindSecondFactor(k2, f))
                return nullptr;
            return Run<PreciseTimeValue>(
                f, [&](auto& r) { return FK::PairTime(code, a.op, k1.op, b.op, k2.op, f.Pass(), r); });
        }
        case 4:
            switch (y) {
                case 1:
                    return RunVectorNumber<int, int>(f);
                case 2:
                    return RunVectorNumber<float, float>(f);
                case 3:
                    return RunVectorNumber<PreciseTimeValue, float>(f);
                case 4: {
                    Bound<Point3> a, b;
                    Bound<float> k1, k2;
                    if (!a.BindChannel(f.data[0], f.count) || !b.BindChannel(f.data[1], f.count) ||
                        !BindFirstFactor(k1, f) || !BindSecondFactor(k2, f))
                        return nullptr;
                    // Angle, Distance and Scalar Product reduce two Vectors to a number and write
                    // a Real channel. All other codes give a Vector, and there Interpolation
                    // receives its mix factor as k1.
                    if (code == 5 || code == 19 || code == 47)
                        return Run<float>(f, [&](auto& r) {
                            return FK::VectorVectorToReal(code, a.op, k1.op, b.op, k2.op, f.Pass(), r);
                        });
                    return Run<Point3>(
                        f, [&](auto& r) { return FK::VectorVector(code, a.op, k1.op, b.op, k2.op, f.Pass(), r); });
                }
                case 5: {
                    Bound<Point3> a;
                    Bound<Quat> b;
                    Bound<float> k1, k2;
                    if (!a.BindChannel(f.data[0], f.count) || !b.BindChannel(f.data[1], f.count) ||
                        !BindFirstFactor(k1, f) || !BindSecondFactor(k2, f))
                        return nullptr;
                    return Run<Point3>(f, [&](auto& r) {
                        FK::VectorQuat(a.op, k1.op, b.op, k2.op, f.Pass(), r);
                        return true;
                    });
                }
                case 6: {
                    // There is no second factor, because a Matrix operand cannot be scaled.
                    Bound<Point3> a;
                    Bound<Matrix3> b;
                    Bound<float> k1;
                    if (!a.BindChannel(f.data[0], f.count) || !b.BindChannel(f.data[1], f.count) ||
                        !BindFirstFactor(k1, f))
                        return nullptr;
                    return Run<Point3>(f,
                                       [&](auto& r) { return FK::VectorMatrix(code, a.op, k1.op, b.op, f.Pass(), r); });
                }
                default:
                    return nullptr;
            }
        case 5:
            switch (y) {
                case 1:
                    return RunQuatNumber<int, int>(f);
                case 2:
                    return RunQuatNumber<float, float>(f);
                case 3:
                    return RunQuatNumber<PreciseTimeValue, float>(f);
                case 5: {
                    Bound<Quat> a, b;
                    Bound<float> k1, k2;
                    if (!a.BindChannel(f.data[0], f.count) || !b.BindChannel(f.data[1], f.count) ||
                        !BindFirstFactor(k1, f) || !BindSecondFactor(k2, f))
                        return nullptr;
                    return Run<Quat>(
                        f, [&](auto& r) { return FK::QuatQuat(code, a.op, k1.op, b.op, k2.op, f.Pass(), r); });
                }
                default:
                    return nullptr;
            }
        case 6: {
            if (y != 6) return nullptr;
            Bound<Matrix3> a, b;
            Bound<float> t;
            if (!a.BindChannel(f.data[0], f.count) || !b.BindChannel(f.data[1], f.count)) return nullptr;
            if (code == FL::kInterpolation) {
                if (!BindMixFactor(t, f)) return nullptr;
            } else {
                // Composition has no mix factor, but the kernel takes one, so a constant is bound.
                t.SetGlobal(1.0f);
            }
            return Run<Matrix3>(f, [&](auto& r) { return FK::MatrixMatrix(code, a.op, t.op, b.op, f.Pass(), r); });
        }
        default:
            return nullptr;
    }
}

bool AnyOf(int v, std::initializer_list<int> list) {
    for (int x : list)
        if (x == v) return true;
    return false;
}

}  // namespace

// Tries to answer for all particles without evaluating the operands in full. It is called only
// when no filter is active. False means that nothing was stored in the container, and
// CalculateData goes on with the ordinary computation.
bool PFSubopFunction::CalculateConstantData(IObject* container, ICVNGlobalData* globals, int count) {
    TimeValue t = globals->GetTimeEnd().Tick();
    const int syncType = ReadStepSettings().syncType;
    if (syncType == kSyncTimeDataInput) {
        // The time input is usable here only if it is one global time. Times that differ between
        // particles could give different factors, so the full computation takes over.
        if (GetInputType(4) != CVNRawDataType::Time) return false;
        ICVNSubOperator* source = GetSubOperatorInterface(GetInputNode(4));
        IObject* data = source ? source->GetData(container, globals) : nullptr;
        IParticleChannelPTVR* time = ChannelPart<IParticleChannelPTVR>(data, ParticleReadID(kPTVChannelWord));
        if (!time || !time->IsGlobal()) return false;
        t = time->GetValue().Tick();
    } else if (syncType != kSyncAbsoluteTime) {
        // Age, lifespan and event duration likewise give each particle a time of its own.
        return false;
    }
    const FL::FunctionSettings s = Settings(t);
    const int codeParam = FL::FunctionTypeParam(s);
    if (codeParam < 0) return false;
    // The shortcut stands for what the computation would give: a code outside
    // its combination's list, or a used socket without a wire, gives no data
    // there, so the computation decides.
    if (!IsListedCode(codeParam, s.code)) return false;
    const SocketLayout& sockets = SocketsAt(s, t);
    for (int i = 0; i < sockets.numInputs; ++i)
        if (SocketType(sockets, s, i) != CVNRawDataType::Undef && !GetInputNode(i)) return false;
    const CVNRawDataType result = FL::OutputType(s);

    IObject* channel = nullptr;
    // With a post factor of 0 an Integer, Real or Vector result is zero whatever the operands are.
    // Time, Quaternion and Matrix results are not covered and go through the full computation. The
    // factor was read at the one time valid for all particles.
    if (s.xType != 0) {
        const StepFactors factors = ReadStepFactors(s, t);
        const float post = factors.postReal;
        if (result == CVNRawDataType::Int && factors.postInt == 0) {
            Output<int> out;
            // If Make fails, channel stays null and the function reports false further down.
            if (out.Make(count, false)) out.write->SetValue(0);
            channel = out.channel;
        } else if (result == CVNRawDataType::Real && post == 0.0f) {
            Output<float> out;
            if (out.Make(count, false)) out.write->SetValue(0.0f);
            channel = out.channel;
        } else if (result == CVNRawDataType::Vector && post == 0.0f) {
            Output<Point3> out;
            if (out.Make(count, false)) out.write->SetValue(Point3::Origin);
            channel = out.channel;
        } else {
            return false;
        }
    } else {
        // For two Booleans the first may settle the result. AND with a global false is false and
        // OR with a global true is true, so Y is never evaluated. XOR needs both operands and is
        // not tried.
        if (!s.useSecond || (s.code != 3 && s.code != 41)) return false;
        ICVNSubOperator* source = GetSubOperatorInterface(GetInputNode(0));
        IObject* data = source ? source->GetData(container, globals) : nullptr;
        IParticleChannelBoolR* x = ChannelPart<IParticleChannelBoolR>(data, ParticleReadID(kBoolChannelWord));
        if (!x || !x->IsGlobal()) return false;
        const bool value = x->GetValue();
        // Leaves when X does not settle it: true under AND, false under OR. Otherwise the result
        // equals X itself, which is the value written below.
        if (s.code == 3 ? value : !value) return false;
        Output<bool> out;
        if (out.Make(count, false)) out.write->SetValue(value);
        channel = out.channel;
    }
    if (!channel) return false;
    _validData(container) = true;
    // The container's slot takes the channel over. The slot was emptied by CalculateData before
    // this call.
    _outputData(container) = channel;
    UpdateShowData(globals->GetTimeEnd().Tick());
    return true;
}

// Runs in stages: filter, constant shortcut, time, settings and factors, groups, sync times,
// replaced operands, remaining inputs, kernel. The order keeps work low, as each stage can end the
// computation before the next one evaluates further inputs.
bool PFSubopFunction::CalculateData(IObject* container, ICVNGlobalData* globals) {
    if (container) {
        HostCheck(outputData(container) == nullptr, kSourceName, 2758);
        HostCheck(!validData(container), kSourceName, 2759);
    }
    if (!container || !m_pblock || !globals) return false;
    auto* channels = ChannelPart<IChannelContainer>(container, CHANNELCONTAINER_INTERFACE);
    auto* amount = ChannelPart<IParticleChannelAmountR>(container, PARTICLECHANNELAMOUNTR_INTERFACE);
    if (!channels || !amount || amount->Count() < 1) return false;
    const int count = amount->Count();
    const StepSettings settings = ReadStepSettings();
    if (settings.useE5 && !GetInputNode(4)) return false;

    // A second computation for the same container drops what the first left.
    IObject*& slot = _outputData(container);
    // The slot owns its channel, so the old one is released before the pointer is cleared.
    if (slot) slot->ReleaseIObject(), slot = nullptr;
    // Marks the container as computed although it has no channel, so a missing input counts as an
    // empty result. The last line of the function differs: it returns false when a kernel gave
    // nothing.
    auto noOutput = [&] {
        _validData(container) = true;
        return true;
    };

    Frame f;
    f.block = m_pblock;
    f.container = container;
    f.count = count;

    // Filter: a global true one is none; a global false one, or a wired
    // filter without Boolean data, leaves nothing to compute.
    IObject* filterData = GetFilterData(container, globals);
    auto* filter = ChannelPart<IParticleChannelBoolR>(filterData, ParticleReadID(kBoolChannelWord));
    // An absent filter and an unusable one look alike in the pointer, so the node is asked as
    // well. Without this test a wired filter of the wrong type would let every particle through.
    if (GetFilterNode() && !filter) return noOutput();
    if (filter) {
        if (filter->IsGlobal()) {
            if (!filter->GetValue()) return noOutput();
            // A global true is turned into no filter at all, which keeps the constant shortcut and
            // the overwriting of the output available.
            filter = nullptr;
        } else {
            std::span<const bool> mask = filter->GetValues();
            if (mask.size() < static_cast<std::size_t>(count)) return noOutput();
            // Points into the filter channel without copying. The size was checked above, so every
            // index below count can be read.
            f.filter = mask.data();
        }
    }
    if (!f.filter && CalculateConstantData(container, globals, count)) return true;

    // The time data input.
    IParticleChannelPTVR* timeData = nullptr;
    // Socket 4 can also carry the sync input E5, which has another type. Only a Time socket is
    // evaluated for data here.
    if (NumInputs() == 5 && GetInputType(4) == CVNRawDataType::Time) {
        ICVNSubOperator* source = GetSubOperatorInterface(GetInputNode(4));
        f.data[4] = source ? source->GetData(container, globals) : nullptr;
        if (!f.data[4]) return noOutput();
    }
    f.t = globals->GetTimeEnd().Tick();
    int syncType = settings.syncType;
    if (f.data[4]) timeData = ChannelPart<IParticleChannelPTVR>(f.data[4], ParticleReadID(kPTVChannelWord));
    if (syncType == kSyncTimeDataInput) {
        if (!timeData) return noOutput();
        // One time for all particles is the same as an absolute sync at that time. With a global
        // input of tick 480 all parameters are read at 480, and no sync times are needed.
        if (timeData->IsGlobal()) {
            f.t = timeData->GetValue().Tick();
            syncType = kSyncAbsoluteTime;
            timeData = nullptr;
        }
    }
    const bool absolute = syncType == kSyncAbsoluteTime;

    // Read at f.t, which the time input may have moved away from the step's end, so the layout,
    // the code and the factors all belong to one time.
    f.s = Settings(f.t);
    const FL::FunctionSettings& s = f.s;
    const int codeParam = FL::FunctionTypeParam(s);
    if (codeParam < 0) return noOutput();
    f.code = s.code;
    const bool interpolation = s.useSecond && f.code == FL::kInterpolation;
    f.firstRealParam = FL::FirstFactorParamForReal(s);
    f.firstIntParam = FL::FirstFactorParamForInteger(s);
    const StepFactors factors = ReadStepFactors(s, f.t);
    f.firstReal = factors.firstReal;
    f.firstInt = factors.firstInt;
    f.secondReal = factors.secondReal;
    f.secondInt = factors.secondInt;
    f.postReal = factors.postReal;
    f.postInt = factors.postInt;
    f.firstAnimated = factors.firstAnimated;
    f.secondAnimated = factors.secondAnimated;
    f.postAnimated = factors.postAnimated;

    // Group ID.
    f.restrict = settings.restrictByGroup;
    if (f.restrict) {
        if (ICVNDataCreator* creator = GetDataCreatorInterface(GetGroupIDChannel())) {
            const Interface_ID readID = creator->GetReadInterfaceID();
            // The action node is passed for a channel of local scope only; otherwise null is
            // passed and the lookup is not tied to one action.
            IObject* channel = channels->GetPrivateInterface(
                readID, nullptr, creator->IsLocalScope() ? globals->GetActionNode() : nullptr);
            auto* read = channel ? dynamic_cast<IParticleChannelValueR<int>*>(channel->GetInterface(readID)) : nullptr;
            if (read) {
                if (read->IsGlobal()) {
                    // A global Group ID puts all particles into one group. The kernels expect an
                    // array, so the value is repeated count times.
                    f.groupValues.assign(static_cast<std::size_t>(count), read->GetValue());
                    f.groups = f.groupValues.data();
                } else if (read->GetValues().size() >= static_cast<std::size_t>(count)) {
                    // A channel that is too short leaves groups null, and AggregateMayRun then
                    // treats the restriction as one without a channel.
                    f.groups = read->GetValues().data();
                }
            }
        }
    }

    // Sync times, only for animated factors under a non-absolute sync type.
    if (!absolute && (f.firstAnimated || f.secondAnimated || f.postAnimated)) {
        Tab<TimeValue> table;
        // The filter is handed on only when it differs between particles. If no times can be
        // found, nothing is computed.
        if (!GetSyncTimes(syncType, container, channels, globals->GetActionNode(), count, table,
                          f.filter ? filter : nullptr, timeData))
            return noOutput();
        // An empty syncTimes means that the factors are read once at f.t, so it must be filled
        // only on this path.
        f.syncTimes.assign(table.Addr(0), table.Addr(0) + table.Count());
    }

    // Operands whose contribution a zero factor fixes are not evaluated.
    auto pull = [&](int socket) -> IObject* {
        // Each socket is evaluated at most once per step. The zero tests below may fetch a factor
        // or X early, and the later loop then finds the data already in place.
        if (!f.data[socket]) {
            ICVNSubOperator* source = GetSubOperatorInterface(GetInputNode(socket));
            f.data[socket] = source ? source->GetData(container, globals) : nullptr;
        }
        return f.data[socket];
    };
    // Whether a factor is fixed at `value`: a socket with global data of that
    // value, or a parameter of that value read once.
    auto fixedAt = [&](int socket, bool integer, double paramValue, double value) {
        // A factor that varies between particles never counts as fixed, even if all its values
        // happen to match. For an animated parameter with sync times the value at f.t says nothing
        // about the other times, hence the last condition.
        if (socket >= 0) {
            IObject* data = pull(socket);
            if (integer) {
                auto* read = ReadOf<int>(data);
                return read && read->IsGlobal() && read->GetValue() == int(value);
            }
            auto* read = ReadOf<float>(data);
            return read && read->IsGlobal() && read->GetValue() == float(value);
        }
        return paramValue == value && f.syncTimes.empty();
    };
    const int firstSocket = f.FirstFactorSocket();
    const int secondSocket = f.SecondFactorSocket();
    auto firstRealZero = [&] { return fixedAt(firstSocket, false, f.firstReal, 0.0); };
    auto firstIntZero = [&] { return fixedAt(firstSocket, true, f.firstInt, 0.0); };
    auto mixOne = [&] { return fixedAt(firstSocket, false, f.firstReal, 1.0); };
    auto secondZero = [&] {
        return s.yType == 1 ? fixedAt(secondSocket, true, f.secondInt, 0.0)
                            : fixedAt(secondSocket, false, f.secondReal, 0.0);
    };
    // With a factor of 0, 0*X is the same whatever X holds, so the branch behind X need not be
    // evaluated. The exceptions below are functions that do not multiply by the factor.
    bool replaceX = false, replaceY = false;
    const int code = f.code;
    if (!s.useSecond) {
        switch (s.xType) {
            case 1:
                // Identity adds its offset; Reverse ID Indexing ignores the factor.
                replaceX = code != 26 && code != 45 && firstIntZero();
                break;
            case 2:
                replaceX = code != 26 && firstRealZero();
                break;
            case 3:
            case 5:
                replaceX = firstRealZero();
                break;
            case 4:
                // Normalize ignores the factor.
                replaceX = code != 39 && firstRealZero();
                break;
            default:
                break;
        }
    } else {
        switch (s.xType) {
            case 3:
                replaceX = firstRealZero();
                // Interpolation computes t*X + (1-t)*Y. At t = 1 the weight of Y is 0 and Y can be
                // replaced; at t = 0 the same holds for X, which the line above covers because t
                // is the first real factor.
                replaceY = interpolation ? mixOne() : secondZero();
                break;
            case 4: {
                // Where X is a plain multiplicand, as in the products, a zero X fixes the result
                // and Y is not needed either. For Addition or Distance Y still counts, and its own
                // factor has to be tested.
                const bool xZero = replaceX = firstRealZero();
                if (xZero && (AnyOf(code, {20, 35, 56, 5, 18, 47, 48, 55}) || s.yType == 5))
                    replaceY = true;
                else if (interpolation)
                    replaceY = mixOne();
                else if (s.yType != 5 && s.yType != 6 && !(s.yType == 4 && code == 18))
                    replaceY = secondZero();  // Deflection reads Y unscaled
                break;
            }
            case 1:
            case 2: {
                if (s.yType != 1 && s.yType != 2) break;
                bool xZero = replaceX = (s.xType == 1 && !interpolation) ? firstIntZero() : firstRealZero();
                // A factor other than 0 still leaves the chance that X itself is a global 0. This
                // test needs the data of X, which the computation would fetch anyway, and may save
                // the evaluation of Y.
                if (!replaceX) {
                    IObject* xData = pull(0);
                    if (s.xType == 1) {
                        auto* read = ReadOf<int>(xData);
                        xZero = read && read->IsGlobal() && read->GetValue() == 0;
                    } else {
                        auto* read = ReadOf<float>(xData);
                        xZero = read && read->IsGlobal() && read->GetValue() == 0.0f;
                    }
                }
                if (xZero && AnyOf(code, {20, 21, 24, 35, 43}))
                    replaceY = true;
                else if (interpolation)
                    replaceY = firstSocket >= 0 && mixOne();
                else
                    replaceY = secondZero();
                break;
            }
            default:
                break;
        }
    }
    // A shared channel that takes the place of the operand, so that the binding step finds data
    // without the wire being evaluated. It goes into Frame like the other borrowed inputs and is
    // not released here.
    IObject* constant = GetBogusDataReadChannel();
    if (replaceX) f.data[0] = constant;
    if (replaceY) {
        f.data[1] = constant;
        // If Y does not matter, its factor does not either, so the branch behind that socket is
        // skipped too.
        if (secondSocket >= 0) f.data[3] = constant;
    }

    // Pull the wired sockets in use.
    const SocketLayout& sockets = SocketsAt(s, f.t);
    // Socket 4 is left out because the time input was handled above and a sync input carries no
    // data. Entries that are already filled, by an early pull or by a constant, are kept.
    for (int i = 0; i < sockets.numInputs && i < 4; ++i) {
        const CVNRawDataType type = sockets.inputTypes[i];
        if (f.data[i] || type == CVNRawDataType::Undef || type == CVNRawDataType::EqualSync) continue;
        // A socket of the layout without data ends the computation, but the container still counts
        // as computed.
        if (!pull(i)) return noOutput();
    }

    IObject* output = s.useSecond ? RunPair(f) : RunSingle(f);
    // Set whether or not the kernel gave a channel, so the failure is remembered for this
    // container. The return value tells the caller whether there is output.
    _validData(container) = true;
    if (output) slot = output;
    UpdateShowData(globals->GetTimeEnd().Tick());
    return output != nullptr;
}

}  // namespace SubOperators
