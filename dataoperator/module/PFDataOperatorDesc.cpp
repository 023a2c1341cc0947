// The four variant descriptors with their blocks and script interfaces.
//
// Every variant declares "Control" ids 0 to 8 with its own defaults (icon,
// test, colour coordination) and then appends ids 9 to 54, which are the
// same for all variants (AddControlBlockParams); the "Parameters" slots are
// the same for all (AddParametersBlockParams). The statics of this file are
// built in declaration order: each descriptor first, then its blocks and
// interfaces, so that they find the descriptor when they register.
//
// "Parameters" holds the exposed slots 0 to 128. The five script descriptors
// are "action", "operator", "PViewItem", "groupSelection" and "profileTools".
// The depot answers (781 to 784, 787) build their texts once per descriptor
// and load their bitmaps once, trying again after a failed load.
#include "dataoperator/module/PFDataOperatorDesc.h"

#include <algorithm>
#include <cstdio>

#include "core/CVNSimpleSubOperator.h"
#include "dataoperator/module/DataOperatorStrings.h"
#include "dataoperator/operator/ExposureControls.h"
#include "dataoperator/operator/ExposureValidator.h"
#include "dataoperator/operator/PFDataExposureDlgProc.h"
#include "dataoperator/operator/ICVNProfileTools.h"
#include "dataoperator/operator/PFDataOperator.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/object/FPInterface.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/particles/ParticleIds.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Gdi.h"
#include "host/ui/WinDefs.h"

namespace RADudeda {

namespace {

// "Repeats" is how many times each step runs the whole graph: a value from a
// damaged file or a script beyond the declared range would hang the step, so
// every read answers the nearest end of the range, whatever was stored or set.
class RepeatsRangeAccessor : public PBAccessor {
public:
    // Narrows v in place: below kRepeatsMin it becomes kRepeatsMin, above kRepeatsMax it becomes
    // kRepeatsMax, and anything between passes unchanged. The validity interval is left alone
    // because the limits do not depend on time.
    void Get(PB2Value& v, ReferenceMaker*, ParamID, int, TimeValue, Interval&) override {
        v.i = std::clamp(v.i, kRepeatsMin, kRepeatsMax);
    }
};

// The accessor is a function-local static, so it is built on the first call. AddControlBlockParams
// needs its address while the descriptors at the end of this file are still being constructed, and
// a static built at first use is ready whatever the start-up order.
PBAccessor& RepeatsInRange() {
    static RepeatsRangeAccessor accessor;
    return accessor;
}

}  // namespace

// ---- descriptor behaviour ----

PFDataOperatorVariantDesc::PFDataOperatorVariantDesc(bool icon, bool test, ULONG classWord, ULONG subClassWord,
                                                     Texts texts, bool preset)
    : icon(icon), test(test), preset(preset), classWord(classWord), subClassWord(subClassWord), texts(texts) {}

// The bitmaps are loaded by Execute on demand, so either handle can still be null here. The texts
// need no release: they sit in character arrays.
PFDataOperatorVariantDesc::~PFDataOperatorVariantDesc() {
    if (depotBitmap) DeleteObject(depotBitmap);
    if (depotMask) DeleteObject(depotMask);
}

// The cast to Animatable* has to come before the conversion to void*. A void* carries no type, so
// the host cannot adjust the address afterwards, and with several base classes the address of the
// whole object may differ from that of its Animatable part. Any nonzero loading value counts as
// true.
void* PFDataOperatorVariantDesc::Create(BOOL loading) {
    return static_cast<Animatable*>(new PFDataOperator(icon, test, preset, loading != FALSE));
}

// Copies the text into the descriptor's own buffer at each call, so the pointer returned is the
// same every time and does not depend on the string loader's ring buffer. A text longer than the
// buffer is cut, still terminated.
const TCHAR* PFDataOperatorVariantDesc::ClassName() {
    std::snprintf(classNameText, sizeof classNameText, "%s", GetStringOrEmpty(texts.className));
    return classNameText;
}

// Unlike ClassName, this text is loaded once and then kept. Execute also hands it out as the depot
// category of the variants whose category id is IDS_CATEGORY.
const TCHAR* PFDataOperatorVariantDesc::Category() {
    if (!categoryBuilt) {
        std::snprintf(categoryText, sizeof categoryText, "%s", GetStringOrEmpty(IDS_CATEGORY));
        categoryBuilt = true;
    }
    return categoryText;
}

HINSTANCE PFDataOperatorVariantDesc::HInstance() { return ModuleHandle(); }

// Returns 1 when the question was answered through the out pointers and 0 for an unknown command
// or a null pointer. Preset variants are sorted out first; only their icon request goes on to the
// switch below, so the other cases there serve the four normal variants alone.
INT_PTR PFDataOperatorVariantDesc::Execute(int cmd, ULONG_PTR arg1, ULONG_PTR arg2, ULONG_PTR) {
    // The empty preset operators are not offered in the depot and describe nothing.
    if (preset && cmd != kDepotIcon) {
        // For a preset, "shown" is answered with false and a result of 1, which is a real answer
        // of "no", whereas its description, name and category requests return 0 and leave the
        // caller's pointer untouched.
        if (cmd != kDepotShown) return 0;
        auto* out = reinterpret_cast<bool*>(arg1);
        if (!out) return 0;
        *out = false;
        return 1;
    }
    switch (cmd) {
        case kDepotDescription: {
            auto* out = reinterpret_cast<const TCHAR**>(arg1);
            if (!out) return 0;
            // The text is kept in the descriptor because the caller receives only a pointer to it.
            // The flag, not the content, tells that it was built, so later requests skip the three
            // loads.
            if (!descriptionBuilt) {
                // Three separate loads: each text has its own ring buffer.
                const char* text = GetStringOrEmpty(texts.description);
                const char* line1 = GetStringOrEmpty(IDS_PRODUCT_LINE_1);
                const char* line2 = GetStringOrEmpty(IDS_PRODUCT_LINE_2);
                std::snprintf(descriptionText, sizeof descriptionText, "%s %s %s", text, line1, line2);
                descriptionBuilt = true;
            }
            *out = descriptionText;
            return 1;
        }
        case kDepotName: {
            auto* out = reinterpret_cast<const TCHAR**>(arg1);
            if (!out) return 0;
            if (!depotNameBuilt) {
                std::snprintf(depotNameText, sizeof depotNameText, "%s", GetStringOrEmpty(texts.depotName));
                depotNameBuilt = true;
            }
            *out = depotNameText;
            return 1;
        }
        case kDepotShown: {
            auto* out = reinterpret_cast<bool*>(arg1);
            if (!out) return 0;
            *out = true;
            return 1;
        }
        case kDepotCategory: {
            auto* out = reinterpret_cast<const TCHAR**>(arg1);
            if (!out) return 0;
            static char operatorCategory[256];
            // The two test variants carry IDS_CATEGORY and reuse the cached text of Category().
            // Data Operator and Data Icon carry IDS_OPERATOR and fill the static buffer, which all
            // descriptors share and which is rewritten at each request. That works because both
            // write the same text; a variant with a third category id would overwrite what was
            // handed out earlier and needs a buffer of its own.
            if (texts.depotCategory == IDS_CATEGORY) {
                *out = Category();
            } else {
                std::snprintf(operatorCategory, sizeof operatorCategory, "%s", GetStringOrEmpty(texts.depotCategory));
                *out = operatorCategory;
            }
            return 1;
        }
        case kDepotIcon: {
            auto* image = reinterpret_cast<HBITMAP*>(arg1);
            auto* mask = reinterpret_cast<HBITMAP*>(arg2);
            // Both pointers are checked before anything is loaded or written, so a refused request
            // leaves neither output half filled.
            if (!image || !mask) return 0;
            // A failed load leaves the handle null and is tried again next time.
            if (!depotBitmap) depotBitmap = LoadBitmap(ModuleHandle(), MAKEINTRESOURCE(texts.depotBitmap));
            // The mask has its own test, so a missing mask does not cause the picture to be loaded
            // twice. The request is answered with 1 even when one of the handles is null.
            if (!depotMask) depotMask = LoadBitmap(ModuleHandle(), MAKEINTRESOURCE(texts.depotMask));
            *image = depotBitmap;
            *mask = depotMask;
            return 1;
        }
        default:
            return 0;
    }
}

// A linear search over the five entries by interface id. Null entries are skipped, so a lookup
// made before SetScriptInterfaces has filled the table finds nothing instead of failing. An id
// that is not in the table gives null.
FPInterfaceDesc* PFDataOperatorVariantDesc::ScriptInterface(Interface_ID id) {
    for (FPInterfaceDesc* desc : scriptInterfaces)
        if (desc && desc->ID == id) return desc;
    return nullptr;
}

// Taking the array by reference fixes its length at five, so a list of another size does not
// compile. Only the pointers are copied; the interface descriptors stay owned by the
// VariantStatics that made them.
void PFDataOperatorVariantDesc::SetScriptInterfaces(FPInterfaceDesc* const (&descs)[5]) {
    for (int i = 0; i < 5; ++i) scriptInterfaces[i] = descs[i];
}

// The arguments are the icon and test flags, the two class words and the text set, which ends with
// the depot picture and its mask. The text set is filled by position, so the order of its entries
// matters. The pair of class words is different for each of the eight variants.
PFDataOperatorDesc::PFDataOperatorDesc()
    : PFDataOperatorVariantDesc(false, false, 0x73626c01, 0x74f93a02,
                                {IDS_DATA_OPERATOR, IDS_DATA_OPERATOR_DESCRIPTION, IDS_DATA_OPERATOR_DEPOT,
                                 IDS_OPERATOR, "DataOperator", 402, 110}) {}
PFDataOperIconDesc::PFDataOperIconDesc()
    : PFDataOperatorVariantDesc(
          true, false, 0x73626c02, 0x74f93a03,
          {IDS_DATA_ICON, IDS_DATA_ICON_DESCRIPTION, IDS_DATA_ICON_DEPOT, IDS_OPERATOR, "DataOperIcon", 402, 110}) {}
// The category id IDS_CATEGORY sends the tests down the Category() branch of Execute, which lists
// them under the module's own category instead of "Operator". Their depot picture and mask are
// also another pair, 410 over 400.
PFDataTestDesc::PFDataTestDesc()
    : PFDataOperatorVariantDesc(
          false, true, 0x73626c03, 0x74f93a04,
          {IDS_DATA_TEST, IDS_DATA_TEST_DESCRIPTION, IDS_DATA_TEST_DEPOT, IDS_CATEGORY, "DataTest", 410, 400}) {}
PFDataTestIconDesc::PFDataTestIconDesc()
    : PFDataOperatorVariantDesc(
          true, true, 0x73626c04, 0x74f93a05,
          {IDS_TEST_ICON, IDS_TEST_ICON_DESCRIPTION, IDS_TEST_ICON_DEPOT, IDS_CATEGORY, "DataTestIcon", 410, 400}) {}
// A preset variant takes the class name, pictures and second class word of its normal counterpart
// and differs in the first class word: 0x73626c05 here against 0x73626c01. The zeros stand for
// description, depot name and depot category, which Execute does not load for presets; if that
// early return is loosened, real string ids are needed here.
PFPresetOperatorDesc::PFPresetOperatorDesc()
    : PFDataOperatorVariantDesc(false, false, 0x73626c05, 0x74f93a02,
                                {IDS_DATA_OPERATOR, 0, 0, 0, "PresetOperator", 402, 110}, true) {}
PFPresetOperIconDesc::PFPresetOperIconDesc()
    : PFDataOperatorVariantDesc(true, false, 0x73626c06, 0x74f93a03,
                                {IDS_DATA_ICON, 0, 0, 0, "PresetOperIcon", 402, 110}, true) {}
PFPresetTestDesc::PFPresetTestDesc()
    : PFDataOperatorVariantDesc(false, true, 0x73626c07, 0x74f93a04, {IDS_DATA_TEST, 0, 0, 0, "PresetTest", 410, 400},
                                true) {}
PFPresetTestIconDesc::PFPresetTestIconDesc()
    : PFDataOperatorVariantDesc(true, true, 0x73626c08, 0x74f93a05,
                                {IDS_TEST_ICON, 0, 0, 0, "PresetTestIcon", 410, 400}, true) {}

// ---- shared block parameters ----

void AddControlBlockParams(ParamBlockDesc2& d) {
    // The three sub-operator tables start with no entries and grow on demand, and p_sclassID
    // limits them to objects of the sub-operator superclass. As for all parameters here, the tag
    // list must end with p_end, and a default is written in the parameter's own type, such as 50
    // for an int and 0.0f for a float.
    d.AddParam(kCtl_SubOperators, "SubOperators", TYPE_REFTARG_TAB, 0, P_VARIABLE_SIZE, IDS_SUBOPERATORS, p_sclassID,
               kSubOperatorSuperClassID, p_end);
    d.AddParam(kCtl_SelectedSubOperators, "Selected_SubOperators", TYPE_REFTARG_TAB, 0, P_VARIABLE_SIZE,
               IDS_SELECTED_SUBOPERATORS, p_sclassID, kSubOperatorSuperClassID, p_end);
    d.AddParam(kCtl_Groups, "Groups", TYPE_REFTARG_TAB, 0, P_VARIABLE_SIZE, IDS_GROUPS, p_sclassID,
               kSubOperatorSuperClassID, p_end);
    // A parameter with an empty name and string id 0 has no name to be looked up by, so code
    // reaches it through its id.
    d.AddParam(kCtl_HasExposureHeader, "", TYPE_BOOL, P_RESET_DEFAULT, 0, p_default, 0, p_end);
    d.AddParam(kCtl_HasExposableParameters, "", TYPE_BOOL, P_RESET_DEFAULT, 0, p_default, 0, p_end);
    d.AddParam(kCtl_DisableByDependency, "Disable_By_Dependency", TYPE_BOOL, P_RESET_DEFAULT, IDS_DISABLE_BY_DEPENDENCY,
               p_default, 0, p_end);
    d.AddParam(kCtl_DefaultWidth, "Default_Width", TYPE_INT, P_RESET_DEFAULT, IDS_DEFAULT_WIDTH, p_default, 50, p_end);
    d.AddParam(kCtl_DefaultOffset, "Default_Offset", TYPE_INT, P_RESET_DEFAULT, IDS_DEFAULT_OFFSET, p_default, 0,
               p_end);
    d.AddParam(kCtl_DefaultHeight, "Default_Height", TYPE_INT, P_RESET_DEFAULT, IDS_DEFAULT_HEIGHT, p_default, 0,
               p_end);
    d.AddParam(kCtl_DefaultRangeType, "Default_Range_Type", TYPE_INT, P_RESET_DEFAULT, IDS_DEFAULT_RANGE_TYPE,
               p_default, 1, p_end);
    d.AddParam(kCtl_DefaultRangeMin, "Default_Range_Min", TYPE_FLOAT, P_RESET_DEFAULT, IDS_DEFAULT_RANGE_MIN, p_default,
               0.0f, p_end);
    d.AddParam(kCtl_DefaultRangeMax, "Default_Range_Max", TYPE_FLOAT, P_RESET_DEFAULT, IDS_DEFAULT_RANGE_MAX, p_default,
               100.0f, p_end);
    // The three button ids are listed in the order of the values 0, 1 and 2: choosing 1319 stores
    // 0, 1321 stores 1 and 1007 stores 2. The last id is out of sequence, so sorting the list
    // would change what stored values mean.
    d.AddParam(kCtl_ActivityType, "Activity_Type", TYPE_RADIOBTN_INDEX, P_RESET_DEFAULT, IDS_ACTIVITY_TYPE, p_default,
               0, p_range, 0, 2, p_ui, TYPE_RADIO, 3, 1319, 1321, 1007, p_end);
    // Both times are stored as plain ints but edited through a time spinner, so they hold ticks,
    // not frames. At the host's 4800 ticks per second the defaults run from 0 to one second,
    // whatever the frame rate.
    d.AddParam(kCtl_TimeOn, "Time_On", TYPE_INT, P_RESET_DEFAULT, IDS_TIME_ON, p_default, 0, p_range, -134213632,
               134213632, p_ui, TYPE_SPINNER, EDITTYPE_TIME, 1287, 1288, 80.0f, p_end);
    d.AddParam(kCtl_TimeOff, "Time_Off", TYPE_INT, P_RESET_DEFAULT, IDS_TIME_OFF, p_default, 4800, p_range, -134213632,
               134213632, p_ui, TYPE_SPINNER, EDITTYPE_TIME, 1290, 1291, 80.0f, p_end);
    // This is the only parameter of the shared list that can be animated, so its value depends on
    // the time at which it is read; the others hold one value for all times.
    d.AddParam(kCtl_AnimatableActive, "Animatable_Active", TYPE_BOOL, P_ANIMATABLE | P_RESET_DEFAULT,
               IDS_ANIMATABLE_ACTIVE, p_default, 1, p_ui, TYPE_CHECKBUTTON, 1283, p_end);
    d.AddParam(kCtl_DataViewLocked, "", TYPE_BOOL, P_RESET_DEFAULT, 0, p_default, 0, p_end);
    // The default is the digest of the configured default password, set by
    // each new operator (an empty text is never a valid digest).
    d.AddParam(kCtl_DataViewPassword, "", TYPE_STRING, P_RESET_DEFAULT, 0, p_default, "", p_end);
    d.AddParam(kCtl_PrivateChannelID, "", TYPE_INT, P_RESET_DEFAULT, 0, p_default, 0, p_end);
    d.AddParam(kCtl_PresetName, "", TYPE_STRING, P_RESET_DEFAULT, 0, p_default, "Data Preset", p_end);
    d.AddParam(kCtl_PresetActiveIcon, "", TYPE_INT_TAB, 0, P_VARIABLE_SIZE, 0, p_end);
    d.AddParam(kCtl_PresetInactiveIcon, "", TYPE_INT_TAB, 0, P_VARIABLE_SIZE, 0, p_end);
    d.AddParam(kCtl_PresetDepotIcon, "", TYPE_INT_TAB, 0, P_VARIABLE_SIZE, 0, p_end);
    d.AddParam(kCtl_ExposeActivity, "", TYPE_BOOL, P_RESET_DEFAULT, 0, p_default, 1, p_end);
    d.AddParam(kCtl_ExposeIcon, "", TYPE_BOOL, P_RESET_DEFAULT, 0, p_default, 1, p_end);
    d.AddParam(kCtl_PresetCustomIcons, "", TYPE_BOOL, P_RESET_DEFAULT, 0, p_default, 0, p_end);
    d.AddParam(kCtl_DataViewOpened, "", TYPE_BOOL, P_RESET_DEFAULT, 0, p_default, 0, p_end);
    // The origin may be negative, as it is for a window on a monitor left of or above the primary
    // one. Width and height have a lower limit of 50 instead, so the declared range excludes an
    // empty window.
    d.AddParam(kCtl_PDViewOriginX, "PDView_Origin_X", TYPE_INT, P_RESET_DEFAULT, IDS_PDVIEW_ORIGIN_X, p_default, 0,
               p_range, -100000, 100000, p_end);
    d.AddParam(kCtl_PDViewOriginY, "PDView_Origin_Y", TYPE_INT, P_RESET_DEFAULT, IDS_PDVIEW_ORIGIN_Y, p_default, 0,
               p_range, -100000, 100000, p_end);
    d.AddParam(kCtl_PDViewWidth, "PDView_Width", TYPE_INT, P_RESET_DEFAULT, IDS_PDVIEW_WIDTH, p_default, 751, p_range,
               50, 100000, p_end);
    d.AddParam(kCtl_PDViewHeight, "PDView_Height", TYPE_INT, P_RESET_DEFAULT, IDS_PDVIEW_HEIGHT, p_default, 620,
               p_range, 50, 100000, p_end);
    d.AddParam(kCtl_PDViewDivider, "PDView_Divider", TYPE_INT, P_RESET_DEFAULT, IDS_PDVIEW_DIVIDER, p_default, 110,
               p_range, 0, 100000, p_end);
    d.AddParam(kCtl_PDViewShowDepot, "PDView_Show_Depot", TYPE_BOOL, P_RESET_DEFAULT, IDS_PDVIEW_SHOW_DEPOT, p_default,
               1, p_end);
    d.AddParam(kCtl_PDViewDescriptionType, "PDView_Description_Type", TYPE_INT, P_RESET_DEFAULT,
               IDS_PDVIEW_DESCRIPTION_TYPE, p_default, 1, p_end);
    d.AddParam(kCtl_PDViewShowParameters, "PDView_Show_Parameters", TYPE_BOOL, P_RESET_DEFAULT,
               IDS_PDVIEW_SHOW_PARAMETERS, p_default, 1, p_end);
    d.AddParam(kCtl_PDViewScrollX, "", TYPE_INT, P_RESET_DEFAULT, 0, p_default, 0, p_range, -100000, 100000, p_end);
    d.AddParam(kCtl_PDViewScrollY, "", TYPE_INT, P_RESET_DEFAULT, 0, p_default, 0, p_range, -100000, 100000, p_end);
    // The range starts at 0.01 and not at 0, which keeps the zoom positive. 1.0 is the unscaled
    // view, and the limits are a hundredth and a hundredfold of it.
    d.AddParam(kCtl_PDViewZoom, "", TYPE_FLOAT, P_RESET_DEFAULT, 0, p_default, 1.0f, p_range, 0.01f, 100.0f, p_end);
    d.AddParam(kCtl_UseDynamicNamesForNew, "Use_Dynamic_Names_For_New", TYPE_BOOL, P_RESET_DEFAULT,
               IDS_USE_DYNAMIC_NAMES, p_default, 1, p_end);
    d.AddParam(kCtl_AutoUpdateOnDataViewClose, "Auto_Update_On_Data_View_Close", TYPE_BOOL, P_RESET_DEFAULT,
               IDS_AUTO_UPDATE_ON_CLOSE, p_default, 1, p_end);
    d.AddParam(kCtl_ExposeMaxWidth, "", TYPE_BOOL, P_RESET_DEFAULT, 0, p_default, 0, p_end);
    d.AddParam(kCtl_ExposeEntryKind, "", TYPE_INT, P_RESET_DEFAULT, 0, p_default, 3, p_end);
    d.AddParam(kCtl_ExposeAsCheckBox, "", TYPE_BOOL, P_RESET_DEFAULT, 0, p_default, 1, p_end);
    d.AddParam(kCtl_SelectionKey, "", TYPE_INT, P_RESET_DEFAULT, 0, p_default, 0, p_end);
    // The limits appear twice on purpose: p_range declares them for the parameter and the accessor
    // applies them to each read. Both use the same two constants, so a change of the limits
    // belongs there and nowhere else.
    d.AddParam(kCtl_Repeats, "Repeats", TYPE_INT, P_RESET_DEFAULT, IDS_REPEATS, p_default, 1, p_range, kRepeatsMin,
               kRepeatsMax, p_accessor, &RepeatsInRange(), p_end);
    d.AddParam(kCtl_ActivityMaster, "", TYPE_INODE, P_RESET_DEFAULT, 0, p_end);
}

void AddParametersBlockParams(ParamBlockDesc2& d) {
    // The slots' controls are the exposed-parameters rollout's (ExposureControls.h).
    using namespace ExposureControls;
    // Slots 0 to 10 are tables that start empty, and slot 11 is a single int. None of them has a
    // control bound here, unlike the value slots that follow.
    d.AddParam(ParamID(0), "", TYPE_INT_TAB, 0, P_VARIABLE_SIZE, 0, p_end);
    d.AddParam(ParamID(1), "", TYPE_INT_TAB, 0, P_VARIABLE_SIZE, 0, p_end);
    d.AddParam(ParamID(2), "", TYPE_INT_TAB, 0, P_VARIABLE_SIZE, 0, p_end);
    d.AddParam(ParamID(3), "", TYPE_INT_TAB, 0, P_VARIABLE_SIZE, 0, p_end);
    d.AddParam(ParamID(4), "", TYPE_STRING_TAB, 0, P_VARIABLE_SIZE, 0, p_end);
    // The exposed entries' sources and master Switches are sub-operators.
    d.AddParam(ParamID(5), "", TYPE_REFTARG_TAB, 0, P_VARIABLE_SIZE, 0, p_sclassID, kSubOperatorSuperClassID, p_end);
    d.AddParam(ParamID(6), "", TYPE_INT_TAB, 0, P_VARIABLE_SIZE, 0, p_end);
    d.AddParam(ParamID(7), "", TYPE_REFTARG_TAB, 0, P_VARIABLE_SIZE, 0, p_sclassID, kSubOperatorSuperClassID, p_end);
    d.AddParam(ParamID(8), "", TYPE_INT_TAB, 0, P_VARIABLE_SIZE, 0, p_end);
    d.AddParam(ParamID(9), "", TYPE_FLOAT_TAB, 0, P_VARIABLE_SIZE, 0, p_end);
    d.AddParam(ParamID(10), "", TYPE_FLOAT_TAB, 0, P_VARIABLE_SIZE, 0, p_end);
    d.AddParam(ParamID(11), "", TYPE_INT, P_RESET_DEFAULT, 0, p_default, 0, p_end);
    // These flags serve the slots 12 to 116, which can be animated and return to their default on
    // reset. The node and string slots from 117 on have neither property.
    constexpr int kAnim = P_ANIMATABLE | P_RESET_DEFAULT;
    // Each loop starts where the one before ends: 12 + 16 = 28, 28 + 16 = 44, 44 + 11 = 55, 55 +
    // 16 = 71, 71 + 11 = 82, 82 + 11 = 93, 93 + 16 = 109, 109 + 8 = 117 and 117 + 6 = 123. Raising
    // one count would make its ids collide with the next kind. Slot i of a kind takes row i of its
    // control table, edit field first and spinner second, so id 15 uses kIntSlots[3].
    for (int i = 0; i < 16; ++i)
        d.AddParam(ParamID(12 + i), "", TYPE_INT, kAnim, 0, p_default, 0, p_range, -134213632, 134213632, p_ui,
                   TYPE_SPINNER, EDITTYPE_INT, kIntSlots[i][0], kIntSlots[i][1], 0.25f, p_end);
    // SPIN_AUTOSCALE lets the spinner step grow with the value, which a range from -1e9 to 1e9
    // needs; a fixed step would be too coarse near zero or too slow far from it.
    for (int i = 0; i < 16; ++i)
        d.AddParam(ParamID(28 + i), "", TYPE_FLOAT, kAnim, 0, p_default, 0.0f, p_range, -1e9f, 1e9f, p_ui, TYPE_SPINNER,
                   EDITTYPE_FLOAT, kFloatSlots[i][0], kFloatSlots[i][1], SPIN_AUTOSCALE, p_end);
    // Time slots hold ticks. The spinner step of 80 is a sixtieth of a second, since 4800 / 80 =
    // 60.
    for (int i = 0; i < 11; ++i)
        d.AddParam(ParamID(44 + i), "", TYPE_TIMEVALUE, kAnim, 0, p_default, 0, p_range, -134213632, 134213632, p_ui,
                   TYPE_SPINNER, EDITTYPE_TIME, kTimeSlots[i][0], kTimeSlots[i][1], 80.0f, p_end);
    // World values are stored in system units, while EDITTYPE_UNIVERSE shows them in the display
    // units the user has chosen. Reading the parameter and reading the edit field can therefore
    // give different numbers.
    for (int i = 0; i < 16; ++i)
        d.AddParam(ParamID(55 + i), "", TYPE_WORLD, kAnim, 0, p_default, 0.0f, p_range, -1e9f, 1e9f, p_ui, TYPE_SPINNER,
                   EDITTYPE_UNIVERSE, kWorldSlots[i][0], kWorldSlots[i][1], SPIN_AUTOSCALE, p_end);
    // A percent slot stores the fraction and shows it times 100: a stored 0.25 appears as 25. Code
    // that fills the slot has to pass the fraction.
    for (int i = 0; i < 11; ++i)
        d.AddParam(ParamID(71 + i), "", TYPE_PCNT_FRAC, kAnim, 0, p_default, 0.0f, p_range, -1e9f, 1e9f, p_ui,
                   TYPE_SPINNER, EDITTYPE_FLOAT, kPercentSlots[i][0], kPercentSlots[i][1], 0.5f, p_end);
    // Angles are stored in radians and shown in degrees, so a stored value of about 1.5708 appears
    // as 90.
    for (int i = 0; i < 11; ++i)
        d.AddParam(ParamID(82 + i), "", TYPE_ANGLE, kAnim, 0, p_default, 0.0f, p_range, -1e9f, 1e9f, p_ui, TYPE_SPINNER,
                   EDITTYPE_FLOAT, kAngleSlots[i][0], kAngleSlots[i][1], 0.5f, p_end);
    // The check boxes are found by counting from kFirstCheckBox, with no table: id 100 is i = 7
    // and uses kFirstCheckBox + 7. The sixteen control ids in the dialog must therefore stay
    // consecutive.
    for (int i = 0; i < 16; ++i)
        d.AddParam(ParamID(93 + i), "", TYPE_BOOL, kAnim, 0, p_default, 0, p_ui, TYPE_SINGLECHECKBOX, kFirstCheckBox + i, p_end);
    // The 8 after the control id is the number of entries, and as many string ids must follow it.
    // They are counted up from IDS_OPTION_1, so the eight option strings need consecutive ids, as
    // do the eight list controls from kFirstList.
    for (int i = 0; i < 8; ++i)
        d.AddParam(ParamID(109 + i), "", TYPE_INT, kAnim, 0, p_default, 0, p_ui, TYPE_INTLISTBOX, kFirstList + i, 8,
                   IDS_OPTION_1, IDS_OPTION_1 + 1, IDS_OPTION_1 + 2, IDS_OPTION_1 + 3, IDS_OPTION_1 + 4,
                   IDS_OPTION_1 + 5, IDS_OPTION_1 + 6, IDS_OPTION_1 + 7, p_end);
    // Picked nodes must be ones the slot's source accepts.
    PBValidator* nodes = &TheExposureNodeValidator();
    // The one validator is shared by these six pick buttons and the two node lists below, so the
    // same acceptance rule covers ids 117 to 124.
    for (int i = 0; i < 6; ++i)
        d.AddParam(ParamID(117 + i), "", TYPE_INODE, 0, 0, p_ui, TYPE_PICKNODEBUTTON, kNodeButtons[i], p_prompt,
                   IDS_PICK_OBJECT, p_validator, nodes, p_end);
    // The 0 stands in the place of the replace button, which this list does not have; the ids
    // around it are the list box, its add button and its delete button.
    d.AddParam(ParamID(123), "", TYPE_INODE_TAB, 0, P_VARIABLE_SIZE, 0, p_ui, TYPE_NODELISTBOX, kNodeLists[0][0], kNodeLists[0][1], 0, kNodeLists[0][3],
               p_prompt, IDS_PICK_OBJECT, p_validator, nodes, p_end);
    d.AddParam(ParamID(124), "", TYPE_INODE_TAB, 0, P_VARIABLE_SIZE, 0, p_ui, TYPE_NODELISTBOX, kNodeLists[1][0], kNodeLists[1][1], 0, kNodeLists[1][3],
               p_prompt, IDS_PICK_OBJECT, p_validator, nodes, p_end);
    d.AddParam(ParamID(125), "", TYPE_STRING, 0, 0, p_end);
    d.AddParam(ParamID(126), "", TYPE_STRING, 0, 0, p_end);
    // Only the list box itself is bound. The three zeros leave out the edit field and buttons that
    // a string list can have, so the dialog has to change the entries by other means.
    d.AddParam(ParamID(127), "", TYPE_STRING_TAB, 0, P_VARIABLE_SIZE, 0, p_ui, TYPE_STRINGLISTBOX, kStringLists[0][0], 0, 0, 0,
               p_end);
    d.AddParam(ParamID(128), "", TYPE_STRING_TAB, 0, P_VARIABLE_SIZE, 0, p_ui, TYPE_STRINGLISTBOX, kStringLists[1][0], 0, 0, 0,
               p_end);
}

// ---- script interfaces the module's particle actions share ----

namespace {
// Joins the object type with the table bit, which makes it a table of objects. It types the
// "actions" argument of "init", next to the node table "actionNodes".
constexpr ParamType2 TYPE_OBJECT_TAB = TYPE_OBJECT | TYPE_TAB;
}  // namespace

// Returns a new descriptor that the caller owns. It is bound to cd, so each class needs one of its
// own and cannot borrow another's. FP_MIXIN means that the functions are carried out by the object
// itself. Each entry gives id, script name, result type and arguments; arguments are passed by
// position, so their order and types must agree with the function that the id is dispatched to.
FPInterfaceDesc* MakeActionInterface(ClassDesc* cd) {
    return new FPInterfaceDesc(PFACTION_INTERFACE, "action", 0, cd, FP_MIXIN,
                               {{kPFAction_Init,
                                 "init",
                                 TYPE_bool,
                                 {{"container", TYPE_IOBJECT},
                                  {"particleSystem", TYPE_OBJECT},
                                  {"particleSystemNode", TYPE_INODE},
                                  {"actions", TYPE_OBJECT_TAB},
                                  {"actionNodes", TYPE_INODE_TAB}}},
                                {kPFAction_Release, "release", TYPE_bool, {{"container", TYPE_IOBJECT}}},
                                {kPFAction_ActivityInterval, "activityInterval", TYPE_INTERVAL, {}},
                                {kPFAction_IsFertile, "isFertile", TYPE_bool, {}},
                                {kPFAction_IsNonExecutable, "isNonExecutable", TYPE_bool, {}},
                                {kPFAction_SupportRand, "supportRand", TYPE_bool, {}},
                                {kPFAction_GetRand, "getRand", TYPE_INT, {}},
                                {kPFAction_SetRand, "setRand", TYPE_VOID, {{"randomSeed", TYPE_INT}}},
                                {kPFAction_NewRand, "newRand", TYPE_INT, {}},
                                {kPFAction_IsMaterialHolder, "isMaterialHolder", TYPE_bool, {}},
                                {kPFAction_SupportScriptWiring, "supportScriptWiring", TYPE_bool, {}}});
}

// "timeEnd" is the one argument passed by reference (TYPE_TIMEVALUE_BR), so the operator can hand
// a changed end time back to the caller. With a plain TYPE_TIMEVALUE that change would be lost. As
// above, the caller owns the result.
FPInterfaceDesc* MakeOperatorInterface(ClassDesc* cd) {
    return new FPInterfaceDesc(PFOPERATOR_INTERFACE, "operator", 0, cd, FP_MIXIN,
                               {{kPFOperator_Proceed,
                                 "proceed",
                                 TYPE_bool,
                                 {{"container", TYPE_IOBJECT},
                                  {"timeStart", TYPE_TIMEVALUE},
                                  {"timeEnd", TYPE_TIMEVALUE_BR},
                                  {"particleSystem", TYPE_OBJECT},
                                  {"particleSystemNode", TYPE_INODE},
                                  {"actionNode", TYPE_INODE},
                                  {"integrator", TYPE_INTERFACE}}}});
}

// The comment functions take the action node as an argument, so a script has to name the node it
// means. The parameter blocks are reached by count and index: ask numPViewParamBlocks first, then
// fetch each one.
FPInterfaceDesc* MakePViewItemInterface(ClassDesc* cd) {
    return new FPInterfaceDesc(
        PVIEWITEM_INTERFACE, "PViewItem", 0, cd, FP_MIXIN,
        {{kPViewItem_NumPViewParamBlocks, "numPViewParamBlocks", TYPE_INT, {}},
         {kPViewItem_GetPViewParamBlock, "getPViewParamBlock", TYPE_REFTARG, {{"index", TYPE_INT}}},
         {kPViewItem_HasComments, "hasComments", TYPE_bool, {{"actionNode", TYPE_INODE}}},
         {kPViewItem_GetComments, "getComments", TYPE_STRING, {{"actionNode", TYPE_INODE}}},
         {kPViewItem_SetComments, "setComments", TYPE_VOID, {{"actionNode", TYPE_INODE}, {"comments", TYPE_STRING}}}});
}

namespace {

// ---- "Control" ids 0 to 8 of a variant ----

// ---- script interfaces of the variants only ----

// The preset variants differ from the others in the preset flag's default,
// the defaults of "Color_Coordinated" and "Auto_Update" (true), no control
// for "Auto_Update", and no controls at all for the plain kinds, whose
// preset rollout has no icon group.
void AddVariantParams(ParamBlockDesc2& d, bool icon, bool test, bool preset) {
    // True for the four normal variants and for the preset icon kinds, false for a preset without
    // an icon. Both branches below declare the same ids, types, ranges and defaults and differ
    // only in the controls, so a change to an icon parameter has to be made in both.
    const bool bind = !preset || icon;
    // The kind of the variant is recorded as the defaults of these three flags, so a new block
    // already holds the right kind before anything is set.
    d.AddParam(kCtl_IsIcon, "", TYPE_BOOL, P_RESET_DEFAULT, 0, p_default, icon ? 1 : 0, p_end);
    d.AddParam(kCtl_IsTest, "", TYPE_BOOL, P_RESET_DEFAULT, 0, p_default, test ? 1 : 0, p_end);
    d.AddParam(kCtl_IsPreset, "", TYPE_BOOL, P_RESET_DEFAULT, 0, p_default, preset ? 1 : 0, p_end);
    if (bind) {
        // The stored value is the position in this list, counted from 0, so the default 10 is the
        // rectangle and 11, the upper limit, the sphere. Inserting or reordering entries would
        // change the shape of icons stored earlier; a new entry belongs at the end, with the count
        // 12 and the limit 11 raised along with it.
        d.AddParam(kCtl_IconType, "Icon_Type", TYPE_INT, P_ANIMATABLE, IDS_ICON_TYPE, p_default, 10, p_range, 0, 11,
                   p_ui, TYPE_INTLISTBOX, 1111, 12, IDS_ICON_ARROW, IDS_ICON_BOX, IDS_ICON_CIRCLE, IDS_ICON_CONE,
                   IDS_ICON_CYLINDER, IDS_ICON_HALF_CYLINDER, IDS_ICON_OPEN_CONE, IDS_ICON_OPEN_CYLINDER,
                   IDS_ICON_PLANE, IDS_ICON_POINT, IDS_ICON_RECTANGLE, IDS_ICON_SPHERE, p_end);
        d.AddParam(kCtl_IconParameter1, "Icon_Parameter_1", TYPE_WORLD, P_ANIMATABLE | P_RESET_DEFAULT,
                   IDS_ICON_PARAMETER_1, p_default, 10.0f, p_range, 0.0f, 1e9f, p_ui, TYPE_SPINNER, EDITTYPE_UNIVERSE,
                   1293, 1294, SPIN_AUTOSCALE, p_end);
        d.AddParam(kCtl_IconParameter2, "Icon_Parameter_2", TYPE_WORLD, P_ANIMATABLE | P_RESET_DEFAULT,
                   IDS_ICON_PARAMETER_2, p_default, 10.0f, p_range, 0.0f, 1e9f, p_ui, TYPE_SPINNER, EDITTYPE_UNIVERSE,
                   1296, 1297, SPIN_AUTOSCALE, p_end);
        d.AddParam(kCtl_IconParameter3, "Icon_Parameter_3", TYPE_WORLD, P_ANIMATABLE | P_RESET_DEFAULT,
                   IDS_ICON_PARAMETER_3, p_default, 20.0f, p_range, 0.0f, 1e9f, p_ui, TYPE_SPINNER, EDITTYPE_UNIVERSE,
                   1299, 1300, SPIN_AUTOSCALE, p_end);
        // The default is 0 for Data Operator and Data Test and 1 for the icon variants, presets
        // included. The plain presets get their 1 in the other branch.
        d.AddParam(kCtl_ColorCoordinated, "Color_Coordinated", TYPE_BOOL, P_RESET_DEFAULT, IDS_COLOR_COORDINATED,
                   p_default, icon || preset ? 1 : 0, p_ui, TYPE_SINGLECHECKBOX, 1135, p_end);
    } else {
        // The dialog of the plain presets has no icon controls, so nothing may be bound here. The
        // parameters are still declared, which keeps the block's ids the same for all variants.
        d.AddParam(kCtl_IconType, "Icon_Type", TYPE_INT, P_ANIMATABLE, IDS_ICON_TYPE, p_default, 10, p_range, 0, 11,
                   p_end);
        d.AddParam(kCtl_IconParameter1, "Icon_Parameter_1", TYPE_WORLD, P_ANIMATABLE | P_RESET_DEFAULT,
                   IDS_ICON_PARAMETER_1, p_default, 10.0f, p_range, 0.0f, 1e9f, p_end);
        d.AddParam(kCtl_IconParameter2, "Icon_Parameter_2", TYPE_WORLD, P_ANIMATABLE | P_RESET_DEFAULT,
                   IDS_ICON_PARAMETER_2, p_default, 10.0f, p_range, 0.0f, 1e9f, p_end);
        d.AddParam(kCtl_IconParameter3, "Icon_Parameter_3", TYPE_WORLD, P_ANIMATABLE | P_RESET_DEFAULT,
                   IDS_ICON_PARAMETER_3, p_default, 20.0f, p_range, 0.0f, 1e9f, p_end);
        d.AddParam(kCtl_ColorCoordinated, "Color_Coordinated", TYPE_BOOL, P_RESET_DEFAULT, IDS_COLOR_COORDINATED,
                   p_default, 1, p_end);
    }
    if (preset)
        d.AddParam(kCtl_AutoUpdate, "Auto_Update", TYPE_BOOL, P_RESET_DEFAULT, IDS_AUTO_UPDATE, p_default, 1, p_end);
    else
        d.AddParam(kCtl_AutoUpdate, "Auto_Update", TYPE_BOOL, P_RESET_DEFAULT, IDS_AUTO_UPDATE, p_default, 0, p_ui,
                   TYPE_SINGLECHECKBOX, 1348, p_end);
    AddControlBlockParams(d);
}

// The variant's "Control" block: auto-constructed as reference 0, shown in
// the variant's "Control" rollout with its procedure.
ParamBlockDesc2* MakeControlBlock(ClassDesc2* cd, int dialog, bool icon, bool test, bool preset) {
    // The constructor's list ends at once, without parameters; they are added afterwards so that
    // the shared part can come from AddControlBlockParams. The dialog passed in must contain the
    // controls that AddVariantParams binds for this combination of flags. The result belongs to
    // the caller.
    auto* d = new ParamBlockDesc2(kControlBlockID, "Control", IDS_PARAMETERS, cd, P_AUTO_CONSTRUCT | P_AUTO_UI,
                                  kControlRef, dialog, IDS_CONTROL, 0, &TheDataOperatorDlgProc(), p_end);
    AddVariantParams(*d, icon, test, preset);
    return d;
}

ParamBlockDesc2* MakeParametersBlock(ClassDesc2* cd, int dialog) {
    // The parameters do not depend on the variant, so any dialog passed here needs the full set of
    // slot controls; the eight variants below all pass 410.
    auto* d = new ParamBlockDesc2(kParametersBlockID, "Parameters", IDS_PARAMETERS, cd, P_AUTO_CONSTRUCT | P_AUTO_UI,
                                  kParametersRef, dialog, IDS_PARAMETERS, 0, ExposureRolloutProc(), p_end);
    AddParametersBlockParams(*d);
    return d;
}

// The class-level Data View clipboard of every Data Operator.
ParamBlockDesc2* MakeClipboardBlock(ClassDesc2* cd) {
    // P_CLASS_PARAMS makes this a block of the class and not of an object: there is one for all
    // operators, it is attached to no reference slot, and it has no rollout.
    auto* d = new ParamBlockDesc2(kClipboardBlockID, "", 0, cd, P_CLASS_PARAMS, p_end);
    d->AddParam(ParamID(0), "", TYPE_INT, 0, 0, p_default, 0, p_end);
    // The tables have a fixed length, 1024 or 2048 entries, because P_VARIABLE_SIZE is not given.
    // Code that fills them must stay below that length, and the length of a table does not tell
    // how many entries are in use.
    d->AddParam(ParamID(1), "", TYPE_REFTARG_TAB, 1024, 0, 0, p_end);
    d->AddParam(ParamID(2), "", TYPE_INT, 0, 0, p_default, 0, p_end);
    d->AddParam(ParamID(3), "", TYPE_REFTARG_TAB, 1024, 0, 0, p_end);
    d->AddParam(ParamID(4), "", TYPE_INT, 0, 0, p_default, 0, p_end);
    d->AddParam(ParamID(5), "", TYPE_REFTARG_TAB, 2048, 0, 0, p_end);
    d->AddParam(ParamID(6), "", TYPE_REFTARG_TAB, 2048, 0, 0, p_end);
    d->AddParam(ParamID(7), "", TYPE_INT_TAB, 2048, 0, 0, p_end);
    d->AddParam(ParamID(8), "", TYPE_REFTARG, 0, 0, p_end);
    return d;
}

// The interface has a single function without arguments. It is local to this file because only the
// data operator variants offer it, unlike the three shared makers above.
FPInterfaceDesc* MakeGroupSelectionInterface(ClassDesc* cd) {
    return new FPInterfaceDesc(PFGROUPSELECTION_INTERFACE, "groupSelection", 0, cd, FP_MIXIN,
                               {{kPFGroupSelection_GetSelectionHandle, "getSelectionHandle", TYPE_INT, {}}});
}

// The second list declares a property on top of the functions: reading useProfileTools calls the
// function kProfileGetUse and assigning it calls kProfileSetUse. Both ids must therefore stay in
// the function list, with the same type as the property.
FPInterfaceDesc* MakeProfileToolsInterface(ClassDesc* cd) {
    return new FPInterfaceDesc(
        CVNPROFILETOOLS_INTERFACE, "profileTools", 0, cd, FP_MIXIN,
        {{kProfileGetUse, "getUseProfileTools", TYPE_bool, {}},
         {kProfileSetUse, "setUseProfileTools", TYPE_VOID, {{"useProfileTools", TYPE_bool}}},
         {kProfileGetPreCalcTime, "getPreCalcTime", TYPE_FLOAT, {{"time", TYPE_TIMEVALUE}}},
         {kProfileGetNormalCalcTime, "getNormalCalcTime", TYPE_FLOAT, {{"time", TYPE_TIMEVALUE}}},
         {kProfileGetPostCalcTime, "getPostCalcTime", TYPE_FLOAT, {{"time", TYPE_TIMEVALUE}}},
         {kProfileGetCalcTime, "getCalcTime", TYPE_FLOAT, {{"time", TYPE_TIMEVALUE}}},
         {kProfileGetCalcTimeForInterval,
          "getCalcTimeForInterval",
          TYPE_FLOAT,
          {{"timeStart", TYPE_TIMEVALUE}, {"timeEnd", TYPE_TIMEVALUE}}}},
        {{kProfileGetUse, kProfileSetUse, "useProfileTools", TYPE_bool}});
}

// Everything one variant owns, built in order: blocks, then interfaces.
struct VariantStatics {
    // The descriptor must be fully built before this runs, because its flags are read here and the
    // blocks register with it. Members are initialized in the order of their declaration below,
    // not of this list, so moving control behind parameters there would also change the order in
    // which the blocks are made.
    VariantStatics(PFDataOperatorVariantDesc* cd, int controlDialog, int parametersDialog)
        : control(MakeControlBlock(cd, controlDialog, cd->IsIconVariant(), cd->IsTestVariant(), cd->IsPresetVariant())),
          parameters(MakeParametersBlock(cd, parametersDialog)) {
        FPInterfaceDesc* const descs[5] = {MakeActionInterface(cd), MakeOperatorInterface(cd),
                                           MakePViewItemInterface(cd), MakeGroupSelectionInterface(cd),
                                           MakeProfileToolsInterface(cd)};
        // The descriptor gets plain pointers for its lookups, and the loop that follows gives the
        // ownership of the same five objects to this struct. Neither step may be dropped: without
        // the first ScriptInterface finds nothing, without the second the descriptors leak.
        cd->SetScriptInterfaces(descs);
        for (FPInterfaceDesc* desc : descs) interfaces.emplace_back(desc);
    }
    std::unique_ptr<ParamBlockDesc2> control;
    std::unique_ptr<ParamBlockDesc2> parameters;
    std::vector<std::unique_ptr<FPInterfaceDesc>> interfaces;
};

// Each descriptor stands before its statics. Statics are destroyed in reverse order, so the blocks
// and interfaces also go before the descriptor they refer to.
PFDataOperatorDesc g_dataOperatorDesc;
VariantStatics g_dataOperatorStatics(&g_dataOperatorDesc, 400, 410);
// Never freed: the descriptor deletes its class-level block at exit, after
// this object would have been destroyed, and the block reads its description
// while it lets go of its references.
ParamBlockDesc2* const g_clipboardBlock = MakeClipboardBlock(&g_dataOperatorDesc);
PFDataOperIconDesc g_dataIconDesc;
// 407 is the lock picture's mask: the Data Icon's exposed-parameters template is 410 like the others'.
VariantStatics g_dataIconStatics(&g_dataIconDesc, 406, 410);
PFDataTestDesc g_dataTestDesc;
VariantStatics g_dataTestStatics(&g_dataTestDesc, 400, 410);
PFDataTestIconDesc g_testIconDesc;
VariantStatics g_testIconStatics(&g_testIconDesc, 406, 410);
PFPresetOperatorDesc g_presetOperatorDesc;
// The first number is the "Control" dialog and follows the icon flag alone: 400 without and 406
// with an icon for the normal variants, 418 and 419 for the presets. Test and operator of the same
// kind share a dialog.
VariantStatics g_presetOperatorStatics(&g_presetOperatorDesc, 418, 410);
PFPresetOperIconDesc g_presetOperIconDesc;
VariantStatics g_presetOperIconStatics(&g_presetOperIconDesc, 419, 410);
PFPresetTestDesc g_presetTestDesc;
VariantStatics g_presetTestStatics(&g_presetTestDesc, 418, 410);
PFPresetTestIconDesc g_presetTestIconDesc;
VariantStatics g_presetTestIconStatics(&g_presetTestIconDesc, 419, 410);

}  // namespace

// Returns the address of an object in this file, which is never null. During start-up the object
// behind it may not be constructed yet, so static initializers in other files must not use it.
PFDataOperatorDesc* GetPFDataOperatorDesc() { return &g_dataOperatorDesc; }
PFDataOperIconDesc* GetPFDataOperIconDesc() { return &g_dataIconDesc; }
PFDataTestDesc* GetPFDataTestDesc() { return &g_dataTestDesc; }
PFDataTestIconDesc* GetPFDataTestIconDesc() { return &g_testIconDesc; }

PFPresetOperatorDesc* GetPFPresetOperatorDesc() { return &g_presetOperatorDesc; }
PFPresetOperIconDesc* GetPFPresetOperIconDesc() { return &g_presetOperIconDesc; }
PFPresetTestDesc* GetPFPresetTestDesc() { return &g_presetTestDesc; }
PFPresetTestIconDesc* GetPFPresetTestIconDesc() { return &g_presetTestIconDesc; }

// Accepts a block when it has the same block id as the own one and its class is any of the
// variants. A "Control" block made for Data Icon is thus taken by Data Test, while a "Parameters"
// block offered in its place is refused, as is a block of a foreign class or one without a class.
// This relies on all variants declaring the same parameter ids and types.
bool PFDataOperatorVariantDesc::TakesBlockFor(ParamBlockDesc2* own, ParamBlockDesc2* held) {
    return held && own && held->ID == own->ID && dynamic_cast<PFDataOperatorVariantDesc*>(held->cd) != nullptr;
}

// All eight combinations of the flags lead to a descriptor, so the result is never null; icon and
// preset without test, for example, give the preset icon operator. The cast on one side of each
// conditional is required: the two descriptor types are siblings, and the expression needs
// ClassDesc2* as their common type.
ClassDesc2* DataOperatorDescFor(bool icon, bool test, bool preset) {
    if (preset) {
        if (test) return icon ? static_cast<ClassDesc2*>(&g_presetTestIconDesc) : &g_presetTestDesc;
        return icon ? static_cast<ClassDesc2*>(&g_presetOperIconDesc) : &g_presetOperatorDesc;
    }
    if (test) return icon ? static_cast<ClassDesc2*>(&g_testIconDesc) : &g_dataTestDesc;
    return icon ? static_cast<ClassDesc2*>(&g_dataIconDesc) : &g_dataOperatorDesc;
}

}  // namespace RADudeda
