// Input Proxy: class descriptor, blocks, sockets, output type, validity,
// reference messages, the E4 controller sharing, the group-selection pick,
// the rollout, the box label and the frame of the computation (entry checks,
// filter, inputs, proxy systems and containers) around InputProxyEvaluation.
#include "suboperators/inputs/PFSubopInputProxy.h"

#include <cstdio>

#include "core/CVNChannelInterfaces.h"
#include "core/ICVNGlobalData.h"
#include "host/base/Assert.h"
#include "host/base/Resources.h"
#include "host/object/Control.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/particles/PFInterfaces.h"
#include "host/particles/ParticleContainer.h"
#include "host/scene/INode.h"
#include "host/scene/Object.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Window.h"
#include "suboperators/inputs/InputItemRules.h"
#include "suboperators/inputs/PFSubopInputStandard.h"
#include "suboperators/inputs/ProxyParticleLookup.h"
#include "suboperators/module/PFSubopClassDesc.h"
#include "suboperators/module/RolloutControls.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"
#include "suboperators/values/PFSubopValue.h"

namespace SubOperators {
namespace {

// Texts of this class that the module's other tables do not carry.
const ResourceEntry kInputProxyStrings[] = {
    StringResource(864, "Input Proxy "),
};
// GetDefaultName asks for text 864 by its number, so the entry and that call must keep the same
// id. The table has static storage, so the pointer handed over here stays good for the life of the
// module.
const ModuleResources kInputProxyResources(kInputProxyStrings, std::size(kInputProxyStrings));

// Dialog 829, the rollout: the proxy indexing, then the properties in the
// alphabetical order of their texts, each with its sub-type list on its line.
// Positions in dialog units.
const DialogTemplate& RolloutTemplate() {
    // Built on the first call and kept, because kInputProxyDialogs stores the address of this
    // object. A template returned by value would leave that entry dangling.
    static const DialogTemplate tmpl = [] {
        DialogTemplate t = RolloutDialog(416);
        // The control ids are the link to the rest of the code: ParametersDesc binds parameters to
        // them and ApplyEnabling switches them, so a changed id must change in all three places.
        // WS_GROUP on 1475 and again on 1320 keeps the indexing choices and the property choices
        // apart as two radio groups; without the second one, picking a property would clear the
        // indexing choice. The row order has no effect on stored values.
        t.items = {
            RolloutControl(WC_STATIC, 1135, SS_RIGHT, "Output Type:", 4, 3, 42, 8),
            RolloutControl(WC_STATIC, 1136, SS_LEFT, "<Undefined>", 49, 3, 54, 8),
            RolloutControl(WC_BUTTON, 1415, BS_GROUPBOX, "Proxy System Indexing:", 2, 15, 104, 57),
            RolloutControl(WC_BUTTON, 1349, BS_AUTOCHECKBOX | WS_TABSTOP, "Use I2 As Particle IDs", 5, 25, 83, 10),
            RolloutControl(WC_BUTTON, 1475, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, "Single Proxy System", 5, 37,
                           77, 10),
            RolloutControl(WC_BUTTON, 1476, BS_AUTORADIOBUTTON, "Use I3 As System Index", 5, 48, 91, 10),
            RolloutControl(WC_BUTTON, 1477, BS_AUTORADIOBUTTON, "Use I3 As Compound Index", 5, 59, 98, 10),
            RolloutControl(WC_BUTTON, 1320, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, "     Accel:", 3, 78, 42, 10),
            RolloutControl(WC_BUTTON, 1319, BS_AUTORADIOBUTTON, "          ID:", 3, 93, 42, 10),
            RolloutControl(WC_BUTTON, 1026, BS_AUTORADIOBUTTON, "Mapping:", 3, 108, 42, 10),
            RolloutControl(WC_BUTTON, 1336, BS_AUTORADIOBUTTON, "Mass", 3, 135, 32, 10),
            RolloutControl(WC_BUTTON, 1335, BS_AUTORADIOBUTTON, "Material Index", 3, 150, 58, 10),
            RolloutControl(WC_BUTTON, 1007, BS_AUTORADIOBUTTON, "  Position:", 3, 165, 43, 10),
            RolloutControl(WC_BUTTON, 1022, BS_AUTORADIOBUTTON, " Rotation:", 3, 180, 43, 10),
            RolloutControl(WC_BUTTON, 1332, BS_AUTORADIOBUTTON, "     Scale:", 3, 195, 42, 10),
            RolloutControl(WC_BUTTON, 1339, BS_AUTORADIOBUTTON, "     Script:", 3, 210, 42, 10),
            RolloutControl(WC_BUTTON, 1338, BS_AUTORADIOBUTTON, "Selected By Group", 3, 225, 73, 10),
            RolloutControl(WC_BUTTON, 1337, BS_AUTORADIOBUTTON, "Selected By Particle System", 3, 284, 102, 10),
            RolloutControl(WC_BUTTON, 1024, BS_AUTORADIOBUTTON, "    Shape:", 3, 299, 43, 10),
            RolloutControl(WC_BUTTON, 1333, BS_AUTORADIOBUTTON, "       Size:", 3, 327, 42, 10),
            RolloutControl(WC_BUTTON, 1020, BS_AUTORADIOBUTTON, "    Speed:", 3, 342, 43, 10),
            RolloutControl(WC_BUTTON, 1331, BS_AUTORADIOBUTTON, "       Spin:", 3, 357, 42, 10),
            RolloutControl(WC_BUTTON, 1321, BS_AUTORADIOBUTTON, "      Time:", 3, 372, 42, 10),
            RolloutControl(WC_BUTTON, 1341, BS_AUTORADIOBUTTON, "        TM:", 3, 387, 42, 10),
            RolloutControl(WC_BUTTON, 1342, BS_AUTORADIOBUTTON, "Vertex Color Channel", 3, 402, 80, 10),
            RolloutControl(WC_COMBOBOX, 1252, kDropDownList | WS_TABSTOP, "", 47, 76, 59, 204),
            RolloutControl(WC_COMBOBOX, 1250, kDropDownList | WS_TABSTOP, "", 47, 91, 59, 204),
            RolloutControl(WC_COMBOBOX, 1147, kDropDownList | WS_TABSTOP, "", 47, 106, 59, 204),
            RolloutControl(WC_STATIC, 1134, SS_RIGHT, "Channel #", 11, 122, 34, 8),
            RolloutControl(CUSTEDITWINDOWCLASS, 1095, WS_TABSTOP, "", 47, 121, 33, 10),
            RolloutControl(SPINNERWINDOWCLASS, 1096, 0, "", 82, 121, 8, 10),
            RolloutControl(CUSTBUTTONWINDOWCLASS, 1500, WS_TABSTOP, "E4", 92, 121, 13, 10),
            RolloutControl(WC_COMBOBOX, 1192, kDropDownList | WS_TABSTOP, "", 47, 163, 59, 204),
            RolloutControl(WC_COMBOBOX, 1210, kDropDownList | WS_TABSTOP, "", 47, 178, 59, 204),
            RolloutControl(WC_COMBOBOX, 1193, kDropDownList | WS_TABSTOP, "", 47, 193, 59, 204),
            RolloutControl(WC_COMBOBOX, 1261, kDropDownList | WS_TABSTOP, "", 47, 208, 59, 204),
            RolloutControl(WC_BUTTON, 1318, BS_GROUPBOX, "Group Selection Operator:", 2, 236, 104, 41),
            RolloutControl(CUSTBUTTONWINDOWCLASS, 1081, WS_TABSTOP, "None", 6, 245, 95, 12),
            RolloutControl(WC_STATIC, 1103, SS_RIGHT, "Type:", 10, 263, 19, 8),
            RolloutControl(WC_COMBOBOX, 1148, kDropDownList | WS_TABSTOP, "", 32, 260, 70, 204),
            RolloutControl(WC_COMBOBOX, 1260, kDropDownList | WS_TABSTOP, "", 47, 297, 59, 204),
            RolloutControl(WC_BUTTON, 1347, BS_AUTOCHECKBOX | WS_TABSTOP, "Adjusted By Scale", 15, 313, 73, 10),
            RolloutControl(WC_COMBOBOX, 1259, kDropDownList | WS_TABSTOP, "", 47, 325, 59, 204),
            RolloutControl(WC_COMBOBOX, 1255, kDropDownList | WS_TABSTOP, "", 47, 340, 59, 204),
            RolloutControl(WC_COMBOBOX, 1257, kDropDownList | WS_TABSTOP, "", 47, 355, 59, 204),
            RolloutControl(WC_COMBOBOX, 1251, kDropDownList | WS_TABSTOP, "", 47, 370, 59, 204),
            RolloutControl(WC_COMBOBOX, 1262, kDropDownList | WS_TABSTOP, "", 47, 384, 59, 204),
        };
        return t;
    }();
    return tmpl;
}

// 829 is the dialog number that ParametersDesc names for its rollout. Taking the address calls
// RolloutTemplate, which builds the template at that moment, so the table does not depend on any
// other initialisation order.
const ResourceEntry kInputProxyDialogs[] = {{RT_DIALOG, 829, &RolloutTemplate(), 1}};
const ModuleResources kInputProxyDialogResources(kInputProxyDialogs, std::size(kInputProxyDialogs));

// Turns a missing text into an empty one, so callers can build or append to a CStr without testing
// for null.
const char* Text(int id) {
    const char* text = GetString(id);
    return text ? text : "";
}

class PFSubopInputProxyDlgProc : public ParamMap2UserDlgProc {
public:
    // The class has no fields: one object serves the rollout of every Input Proxy, and what
    // differs between items must come in through the parameter map and the window.
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
};
// Defined ahead of ParametersDesc, which stores its address in the block descriptor.
PFSubopInputProxyDlgProc theInputProxyDlgProc;

const SubopClassInfo kPFSubopInputProxyInfo = {kPFSubopInputProxyClassID, "InputProxy", 863, 866, 865, 773};

// The box bitmaps: active, invalid, inactive.
constexpr SubopIcons kIcons{801, 850, 800};

// A function-local static, so the descriptor exists as soon as anyone asks for it. That matters
// because ParametersDesc and theBlocks both need it while the module's static objects are still
// being set up.
PFSubopClassDescFor<PFSubopInputProxy>& TheDesc() {
    static PFSubopClassDescFor<PFSubopInputProxy> desc(kPFSubopInputProxyInfo);
    return desc;
}

// Marks a parameter as one that goes back to its default on a reset. Group_Selection_Operator is
// the one parameter below declared with 0 instead, so the picked node is not covered by this flag.
constexpr int kResetFlag = P_RESET_DEFAULT;

ParamBlockDesc2& ParametersDesc() {
    // For the radio parameters the stored value is the position in the id list, not the row in the
    // dialog: Data_Type defaults to 2, and the third id is 1007, the Position button. For the
    // lists, p_vals pairs each text with its stored value: ParticleID_Type shows texts 112, 445,
    // 113 for the values 0, 2, 1. Stored values live in saved scenes, so add entries with new
    // values rather than renumbering. A new data type needs its id in the list, the count 18 and
    // the range end 17 raised together.
    static ParamBlockDesc2 desc(
        0, "Parameters", 103, &TheDesc(), P_AUTO_CONSTRUCT | P_AUTO_UI, 0, 829, 103, 0, &theInputProxyDlgProc,
        // Declared in the order 0, 1, 2, 20, 3 to 19.
        kProxyUseI2, "Use_I2", TYPE_BOOL, kResetFlag, 1025, p_default, FALSE, p_ui, TYPE_SINGLECHECKBOX, 1349, p_end,
        kProxyI3Usage, "I3_Usage", TYPE_RADIOBTN_INDEX, kResetFlag, 825, p_default, 0, p_range, 0, 2, p_ui, TYPE_RADIO,
        3, 1475, 1476, 1477, p_end, kProxyDataType, "Data_Type", TYPE_RADIOBTN_INDEX, kResetFlag, 110, p_default, 2,
        p_range, 0, 17, p_ui, TYPE_RADIO, 18, 1319, 1321, 1007, 1020, 1022, 1331, 1332, 1333, 1024, 1339, 1341, 1335,
        1026, 1342, 1337, 1338, 1320, 1336, p_end, kProxyAccelerationType, "Acceleration_Type", TYPE_INT, kResetFlag,
        1037, p_default, 7, p_ui, TYPE_INTCOMBOBOX, 1252, 5, 124, 119, 120, 121, 122, p_vals, 7, 0, 4, 5, 6, p_end,
        kProxyParticleIDType, "ParticleID_Type", TYPE_INT, kResetFlag, 111, p_default, 0, p_ui, TYPE_INTCOMBOBOX, 1250,
        3, 112, 445, 113, p_vals, 0, 2, 1, p_end, kProxyTimeType, "Time_Type", TYPE_INT, kResetFlag, 243, p_default, 2,
        p_ui, TYPE_INTCOMBOBOX, 1251, 6, 114, 235, 115, 116, 117, 118, p_vals, 0, 2, 5, 4, 1, 3, p_end,
        kProxyPositionType, "Position_Type", TYPE_INT, kResetFlag, 244, p_default, 0, p_ui, TYPE_INTCOMBOBOX, 1192, 4,
        119, 120, 121, 122, p_vals, 0, 4, 5, 6, p_end, kProxySpeedType, "Speed_Type", TYPE_INT, kResetFlag, 123,
        p_default, 7, p_ui, TYPE_INTCOMBOBOX, 1255, 5, 124, 119, 120, 121, 122, p_vals, 7, 0, 4, 5, 6, p_end,
        kProxyRotationType, "Rotation_Type", TYPE_INT, kResetFlag, 245, p_default, 13, p_ui, TYPE_INTCOMBOBOX, 1210, 4,
        125, 126, 298, 161, p_vals, 12, 11, 13, 14, p_end, kProxySpinType, "Spin_Type", TYPE_INT, kResetFlag, 128,
        p_default, 15, p_ui, TYPE_INTCOMBOBOX, 1257, 3, 126, 161, 165, p_vals, 11, 14, 15, p_end, kProxyScaleType,
        "Scale_Type", TYPE_INT, kResetFlag, 246, p_default, 8, p_ui, TYPE_INTCOMBOBOX, 1193, 7, 129, 130, 131, 119, 120,
        121, 122, p_vals, 8, 9, 10, 0, 4, 5, 6, p_end, kProxySizeType, "Size_Type", TYPE_INT, kResetFlag, 132,
        p_default, 9, p_ui, TYPE_INTCOMBOBOX, 1259, 7, 129, 130, 131, 119, 120, 121, 122, p_vals, 8, 9, 10, 0, 4, 5, 6,
        p_end, kProxyAdjustedByScale, "Adjusted_By_Scale", TYPE_BOOL, kResetFlag, 133, p_default, TRUE, p_ui,
        TYPE_SINGLECHECKBOX, 1347, p_end, kProxyShapeType, "Shape_Type", TYPE_INT, kResetFlag, 134, p_default, 0, p_ui,
        TYPE_INTCOMBOBOX, 1260, 5, 857, 135, 137, 136, 138, p_vals, 4, 1, 0, 2, 3, p_end, kProxyScriptType,
        "Script_Type", TYPE_INT, kResetFlag, 139, p_default, 1, p_ui, TYPE_INTCOMBOBOX, 1261, 11, 140, 141, 160, 142,
        143, 144, 145, 119, 146, 147, 148, p_vals, 1, 0, 6, 10, 7, 8, 9, 2, 3, 4, 5, p_end, kProxyTMType, "TM_Type",
        TYPE_INT, kResetFlag, 217, p_default, 0, p_ui, TYPE_INTCOMBOBOX, 1262, 4, 160, 143, 144, 145, p_vals, 0, 1, 2,
        3, p_end, kProxyMappingType, "Mapping_Type", TYPE_INT, kResetFlag, 247, p_default, 0, p_ui, TYPE_INTCOMBOBOX,
        1147, 4, 119, 149, 150, 151, p_vals, 0, 1, 2, 3, p_end, kProxyMapChannel, "Map_Channel", TYPE_INT, kResetFlag,
        152, p_default, 1, p_range, 1, 99, p_ui, TYPE_SPINNER, EDITTYPE_INT, 1095, 1096, 0.5f, p_end,
        kProxyGroupSelectionOperator, "Group_Selection_Operator", TYPE_INODE, 0, 248, p_end, kProxyGroupType,
        "Group_Type", TYPE_INT, kResetFlag, 446, p_default, 1, p_ui, TYPE_INTCOMBOBOX, 1148, 3, 447, 448, 449, p_vals,
        1, 0, 2, p_end, kProxyUseE4, "Use_E4", TYPE_BOOL, kResetFlag, 783, p_default, FALSE, p_ui, TYPE_CHECKBUTTON,
        1500, p_end, p_end);
    return desc;
}

// Builds the descriptor and its blocks in their order when the module loads.
const SubopBlockDescs theBlocks(ParametersDesc, &TheDesc(), 5);

// The values are matched by position: first the parameter that holds the data type, then the two
// data types the rules single out, then the parameters that go with them. NumExposedParams and
// GetExposedParam both use this one object, so the count and the lookup follow the same rules.
const InputExposure kExposure = {kProxyDataType, kProxyMapping,    kProxySelectedByGroup,
                                 kProxyUseE4,    kProxyMapChannel, kProxyGroupSelectionOperator};

}  // namespace

ClassDesc2* GetPFSubopInputProxyDesc() { return &TheDesc(); }

// ---- output type and label ----

CVNRawDataType InputProxyOutputType(const InputProxySettings& s) {
    // A negative result means the data type has no counterpart in Input Standard, and the item
    // then has no defined output type. CalculateData makes the same test before it evaluates.
    if (StandardDataTypeOf(s.dataType) < 0) return CVNRawDataType::Undef;
    // Works on `property` alone, so its dataType must already hold the Input Standard number.
    // ReadSettings does that translation; a caller that fills the settings by hand has to do it
    // too.
    return InputStandardOutputType(s.property);
}

bool InputProxyLabel(const InputProxySettings& s, CStr& label) {
    // A false return can leave `label` as it came in. GetDynamicName relies on that: it passes the
    // current name and ignores the result.
    switch (s.dataType) {
        case kProxyID: {
            // Input Proxy's own list: 2 is the running "Event Index".
            static const int ids[] = {112, 113, 445};
            // Guards the index into the three-entry array. The array is ordered by stored value,
            // not by list row: stored 2 gives text 445, though the rollout shows that text second.
            if (s.property.particleIDType < 0 || s.property.particleIDType > 2) return false;
            label = Text(ids[s.property.particleIDType]);
            return true;
        }
        case kProxyTime:
            // Without the step start and end of Input Standard's list.
            if (s.property.timeType < 0 || s.property.timeType > 5) return false;
            // The range check above has to come first: a value of 6 is turned away here, before
            // Input Standard's longer list could give it a text.
            return InputStandardLabel(s.property, label);
        case kProxySize:
            if (!InputStandardLabel(s.property, label) && s.property.adjustedByScale)
                label += CStr(" (") + Text(971) + ")";
            return true;
        default:
            // The type test runs first, so a data type without an Input Standard counterpart
            // returns false with the label untouched.
            return StandardDataTypeOf(s.dataType) >= 0 && InputStandardLabel(s.property, label);
    }
}

// ---- the item ----

PFSubopInputProxy::PFSubopInputProxy() : PFSubopBase(kIcons) { TheDesc().MakeAutoParamBlocks(this); }

ClassDesc* PFSubopInputProxy::GetClassDesc() { return &TheDesc(); }

// Takes a snapshot of the block, so the output type, the label and the computation work from one
// reading of the same values. Without a block the defaults of InputProxySettings come back.
InputProxySettings PFSubopInputProxy::ReadSettings() {
    InputProxySettings s;
    IParamBlock2* b = m_pblock;
    if (!b) return s;
    s.useI2 = b->GetInt(kProxyUseI2, 0) != 0;
    s.i3Usage = b->GetInt(kProxyI3Usage, 0);
    s.dataType = b->GetInt(kProxyDataType, 0);
    s.useE4 = b->GetInt(kProxyUseE4, 0) != 0;
    InputStandardSettings& p = s.property;
    // The settings carry the type twice: s.dataType in this item's numbering, used for sockets and
    // special cases, and p.dataType in Input Standard's, used by the shared functions. The second
    // can be negative, so test it before relying on `property`.
    p.dataType = StandardDataTypeOf(s.dataType);
    p.particleIDType = b->GetInt(kProxyParticleIDType, 0);
    p.timeType = b->GetInt(kProxyTimeType, 0);
    p.positionType = b->GetInt(kProxyPositionType, 0);
    p.speedType = b->GetInt(kProxySpeedType, 0);
    p.rotationType = b->GetInt(kProxyRotationType, 0);
    p.spinType = b->GetInt(kProxySpinType, 0);
    p.scaleType = b->GetInt(kProxyScaleType, 0);
    p.sizeType = b->GetInt(kProxySizeType, 0);
    p.adjustedByScale = b->GetInt(kProxyAdjustedByScale, 0) != 0;
    p.shapeType = b->GetInt(kProxyShapeType, 0);
    p.scriptType = b->GetInt(kProxyScriptType, 0);
    p.tmType = b->GetInt(kProxyTMType, 0);
    p.mappingType = b->GetInt(kProxyMappingType, 0);
    p.mapChannel = b->GetInt(kProxyMapChannel, 0);
    // The node is looked up only for the type that uses it. For the other types the field keeps
    // its initial value, even if a node is still stored in the block.
    if (s.dataType == kProxySelectedByGroup) p.groupSelectionOperator = NodeParam(b, kProxyGroupSelectionOperator);
    p.groupType = b->GetInt(kProxyGroupType, 0);
    p.accelerationType = b->GetInt(kProxyAccelerationType, 0);
    return s;
}

CVNRawDataType PFSubopInputProxy::GetOutputType() {
    if (!m_pblock) return CVNRawDataType::Undef;
    return InputProxyOutputType(ReadSettings());
}

// Every socket up to the last one in use is shown, the ones before it typed
// Undef when not in use.
int PFSubopInputProxy::NumInputs() {
    // The tests run from the highest socket down and the first match wins. Mapping with Use_E4 on
    // and I3_Usage 1 gives 4, which already takes in I3; testing I3 first would give 3 and hide
    // E4. V5 and E4 are never in use together, because they belong to different data types.
    if (!m_pblock) return 0;
    const int dataType = m_pblock->GetInt(kProxyDataType, 0);
    if (dataType == kProxyShape && m_pblock->GetInt(kProxyShapeType, 0) == kShapeExtent) return 5;
    if (dataType == kProxyMapping && m_pblock->GetInt(kProxyUseE4, 0)) return 4;
    if (m_pblock->GetInt(kProxyI3Usage, 0) != 0) return 3;
    if (m_pblock->GetInt(kProxyUseI2, 0)) return 2;
    // Socket O1, which names the proxy systems, is there for every setting.
    return 1;
}

CVNRawDataType PFSubopInputProxy::GetInputType(int i) {
    // The bound comes from NumInputs, and the default case below depends on it: index 4 gets
    // through only when the count is 5, that is for the Extent shape, so Vector needs no further
    // test there.
    if (!m_pblock || i < 0 || i >= NumInputs()) return CVNRawDataType::Undef;
    const int i3Usage = m_pblock->GetInt(kProxyI3Usage, 0);
    switch (i) {
        case 0:
            return CVNRawDataType::Object;
        case 1:
            // A compound index shuts I2 even while Use_I2 is still checked. With Use_I2 on and
            // I3_Usage 2 the three sockets are Object, Undef and Int.
            return m_pblock->GetInt(kProxyUseI2, 0) && i3Usage != 2 ? CVNRawDataType::Int : CVNRawDataType::Undef;
        case 2:
            return i3Usage != 0 ? CVNRawDataType::Int : CVNRawDataType::Undef;
        case 3:
            // The index being in range is not enough: for the Extent shape the count is 5, and
            // socket 3 is then only a gap before V5.
            return m_pblock->GetInt(kProxyDataType, 0) == kProxyMapping && m_pblock->GetInt(kProxyUseE4, 0)
                       ? CVNRawDataType::EqualInt
                       : CVNRawDataType::Undef;
        default:
            return CVNRawDataType::Vector;
    }
}

const char* PFSubopInputProxy::GetDefaultName() { return Text(864); }

bool PFSubopInputProxy::GetDynamicName(CStr& name, bool& animated) {
    animated = false;
    if (!m_pblock) return false;
    InputProxySettings s = ReadSettings();
    // Starting from the name passed in keeps it in place when InputProxyLabel has no text for the
    // settings.
    CStr label = name;
    InputProxyLabel(s, label);
    name = label;
    // The map channel is the one parameter checked for animation, and it matters only for Mapping.
    // For any other type the flag stays false, whatever controller the channel still has.
    if (s.dataType == kProxyMapping) animated = IsAnimatedController(m_pblock->GetController(kProxyMapChannel));
    return true;
}

// Socket E4 drives `Map_Channel` through the controller of the wired
// Parameter item's value (its parameter 3): both then hold one controller.
// Unwiring leaves an independent copy behind.
void PFSubopInputProxy::SetInputNode(int i, ReferenceTarget* source) {
    // Must be read before the base class call, which replaces the wire. ShareSocket needs both the
    // old and the new source to undo one sharing and set up the other.
    ReferenceTarget* before = GetInputNode(i);
    CVNSimpleSubOperator::SetInputNode(i, source);
    // Setting the same source again stops here, so an existing sharing is not taken apart and
    // rebuilt. The other sockets carry no controller and need only the base class call.
    if (i != 3 || source == before || !m_pblock) return;
    // The pair reads source parameter, then own parameter: parameter 3 of the wired item goes with
    // Map_Channel here.
    static const ControllerLink kMapChannelLink[] = {{3, kProxyMapChannel}};
    ShareSocket(*this, i, source, before, kMapChannelLink, false);
}

bool PFSubopInputProxy::IsValid() {
    // Runs only while the state is undetermined, and can only settle it as invalid; the rest is
    // left to the base class. Selected By Group with no node picked fails here, since filter
    // returns 0 for null, and so does a node that no longer leads to a group selection.
    if (m_validity == kValidityUndetermined) {
        if (!m_pblock)
            m_validity = kValidityInvalid;
        else if (m_pblock->GetInt(kProxyDataType, 0) == kProxySelectedByGroup &&
                 !filter(NodeParam(m_pblock, kProxyGroupSelectionOperator)))
            m_validity = kValidityInvalid;
    }
    return CVNSimpleSubOperator::IsValid();
}

// ---- exposure ----

int PFSubopInputProxy::NumExposedParams() { return InputExposedParamCount(m_pblock, kExposure); }

// The index is ignored, because the data type alone decides which parameter is exposed.
const char* PFSubopInputProxy::GetExposedParam(int, BlockID& block, ParamID& id) {
    return InputExposedParam(m_pblock, kExposure, block, id);
}

void PFSubopInputProxy::ClearExternalLinks() { ClearNodeParam(m_pblock, kProxyGroupSelectionOperator); }

// Uses the test of the pick dialog and of IsValid, so a node accepted here is one that IsValid
// accepts too. Change the rule in filter, not here.
bool PFSubopInputProxy::IsAcceptableNode(INode* node) { return filter(node) != 0; }

bool PFSubopInputProxy::GetNodeList(Tab<INode*>& nodes, TimeValue t) {
    // GetNodeList, SetNodeList and ClearExternalLinks all work on the same single parameter, the
    // only node this item stores.
    return ListNodeParam(m_pblock, kProxyGroupSelectionOperator, nodes, t);
}

bool PFSubopInputProxy::SetNodeList(Tab<INode*>& nodes) {
    return SetNodeParamFromList(m_pblock, kProxyGroupSelectionOperator, nodes);
}

// ---- select by name ----

const char* PFSubopInputProxy::dialogTitle() { return Text(240); }
const char* PFSubopInputProxy::buttonText() { return Text(237); }

int PFSubopInputProxy::filter(INode* node) {
    // Both tests come before the lookup, so GroupSelectionFromNode gets only a node that has an
    // object.
    if (!node || !node->GetObjectRef()) return 0;
    return GroupSelectionFromNode(node) ? 1 : 0;
}

// Only stores the choice. The button text and the validity follow from the parameter's change
// message, handled in NotifyRefChanged, so they are also right when the node is set by other
// means.
void PFSubopInputProxy::proc(INodeTab& nodeTab) { SetPickedNode(m_pblock, kProxyGroupSelectionOperator, nodeTab); }

// Passes the item itself as the pick callback: dialogTitle, buttonText, filter and proc above are
// its parts.
void PFSubopInputProxy::PickGroupSelectionOperator() { PickAmongGroupSelections(this); }

// ---- rollout ----

void PFSubopInputProxy::UpdateOutputTypeLabel() { SendOutputTypeLabel(*this, m_pblock, GetOutputType()); }

namespace {

void ApplyEnabling(HWND dialog, IParamBlock2* block) {
    // Everything is worked out again from the block on each call and nothing is remembered between
    // calls. The function reads five parameters: the data type, Use_E4, the shape type, I3_Usage
    // and the picked node. A change to any of them has to end in RefreshUI, as NotifyRefChanged
    // arranges.
    const int d = block->GetInt(kProxyDataType, 0);
    const bool e = block->GetInt(kProxyUseE4, 0) != 0;
    const int s = block->GetInt(kProxyShapeType, 0);
    // A compound index leaves no room for particle IDs.
    EnableControl(dialog, 1349, block->GetInt(kProxyI3Usage, 0) != 2);
    EnableControl(dialog, 1252, d == kProxyAccel);
    EnableControl(dialog, 1250, d == kProxyID);
    EnableControl(dialog, 1251, d == kProxyTime);
    EnableControl(dialog, 1192, d == kProxyPosition);
    EnableControl(dialog, 1255, d == kProxySpeed);
    EnableControl(dialog, 1210, d == kProxyRotation);
    EnableControl(dialog, 1257, d == kProxySpin);
    EnableControl(dialog, 1193, d == kProxyScale);
    EnableControl(dialog, 1259, d == kProxySize);
    // Serves two data types, so it is the one control here that also depends on the shape type:
    // shapes from kShapeSurface upward use the scale setting, the ones below do not.
    EnableControl(dialog, 1347, d == kProxySize || (d == kProxyShape && s >= kShapeSurface));
    EnableControl(dialog, 1260, d == kProxyShape);
    EnableControl(dialog, 1261, d == kProxyScript);
    EnableControl(dialog, 1262, d == kProxyTM);
    for (int id : {1147, 1134, 1500}) EnableControl(dialog, id, d == kProxyMapping);
    // With E4 on, the channel is driven by the wired item's controller, so the spinner is shut.
    // The E4 button itself stays enabled above, or the user could not switch it off again.
    EnableControl(dialog, 1096, d == kProxyMapping && !e);
    for (int id : {1318, 1103, 1148, 1081}) EnableControl(dialog, id, d == kProxySelectedByGroup);
    // The button shows the picked node's name, which is why a mere rename of the node also has to
    // refresh the rollout.
    if (HWND button = GetDlgItem(dialog, 1081))
        SetWindowText(button, NodeParamName(block, kProxyGroupSelectionOperator).data());
}

}  // namespace

INT_PTR PFSubopInputProxyDlgProc::DlgProc(TimeValue, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam,
                                          LPARAM lParam) {
    // The message handling is shared by the input items; this one adds its enabling function and
    // the id of its pick button.
    return InputRolloutProc(map, hWnd, msg, wParam, lParam, ApplyEnabling, {1081});
}

// ---- reference messages ----

RefResult PFSubopInputProxy::NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                                              RefMessage message) {
    // Identifies the sender to the dependents. The cast goes through ReferenceTarget first because
    // the class has several bases, and the address of another base could differ from the one
    // receivers compare with.
    const PartID self = reinterpret_cast<PartID>(static_cast<ReferenceTarget*>(this));
    if (m_pblock && hTarget == m_pblock) {
        if (message == REFMSG_CHANGE) {
            const ParamID id = m_pblock->LastNotifyParamID();
            // Sent after any wires have been checked, so dependents that look at the sockets in
            // reply see the settled state.
            auto typesChanged = [&] { NotifyDependents(FOREVER, self, kMsgInputTypesChanged); };
            switch (id) {
                case kProxyUseI2:
                    // The check can remove wires, so it runs only while an undo step is being
                    // recorded, and the removal becomes part of that step. During undo or redo the
                    // hold restores the wires itself. No layout refresh is needed here, as
                    // ApplyEnabling does not read Use_I2.
                    if (theHold.Holding()) VerifyInputIntegrity(true);
                    typesChanged();
                    VerifyValidity();
                    break;
                case kProxyI3Usage:
                case kProxyUseE4:
                    // ApplyEnabling reads both parameters: I3_Usage 2 disables the particle ID
                    // checkbox, and Use_E4 shuts the channel spinner.
                    RefreshUI(kRolloutCommandLayout);
                    if (theHold.Holding()) VerifyInputIntegrity(true);
                    typesChanged();
                    VerifyValidity();
                    break;
                case kProxyDataType:
                case kProxyShapeType:
                    // These two decide the enabling, the output type and the sockets at once, so
                    // this case does every step. Choosing the Extent shape, for example, raises
                    // the socket count to 5.
                    RefreshUI(kRolloutCommandLayout);
                    UpdateOutputTypeLabel();
                    // E4 is used by the Mapping type alone: a wire that no
                    // longer fits goes, and unwires the map channel.
                    if (theHold.Holding()) VerifyInputIntegrity(true);
                    typesChanged();
                    VerifyValidity();
                    break;
                case kProxyPositionType:
                case kProxySpeedType:
                case kProxyRotationType:
                case kProxySpinType:
                case kProxyScaleType:
                case kProxySizeType:
                case kProxyScriptType:
                case kProxyTMType:
                case kProxyMappingType:
                case kProxyGroupType:
                case kProxyAccelerationType:
                    // These choose a variant within a data type. They can alter the output type
                    // but not the item's own sockets or the enabling, so the wire check and the
                    // layout refresh are left out.
                    UpdateOutputTypeLabel();
                    typesChanged();
                    VerifyValidity();
                    break;
                case kProxyGroupSelectionOperator:
                    // While a preset is being saved, a change of the node is not acted on and goes
                    // no further up the reference chain.
                    if (m_presetSaveMode) return REF_STOP;
                    // Puts the new node's name on the button; the validity check after it is
                    // needed because IsValid tests this node.
                    RefreshUI(kRolloutCommandLayout);
                    VerifyValidity();
                    break;
                default:
                    // Parameters without a case, such as Time_Type and Map_Channel, change neither
                    // sockets nor output type. They still get the steps below, since the box label
                    // may depend on them.
                    break;
            }
            UpdatePViewUI(id);
            NotifyDependents(FOREVER, self, kMsgItemBoxChanged);
            return CVNSimpleSubOperator::NotifyRefChanged(changeInt, hTarget, partID, message);
        }
        if (message == REFMSG_NODE_NAMECHANGE) {
            // The stored node is the same, only its name is new, so redrawing the button and the
            // parameter view is enough and validity is left alone.
            RefreshUI(kRolloutCommandLayout);
            UpdatePViewUI(kProxyGroupSelectionOperator);
            return CVNSimpleSubOperator::NotifyRefChanged(changeInt, hTarget, partID, message);
        }
    }
    switch (message) {
        case kMsgSubOperatorRolloutBase:
            // For this message partID is not a part mask but carries the parameter map of the
            // rollout to refresh, hence the cast.
            RefreshUI(kRolloutCommandLayout, reinterpret_cast<IParamMap2*>(partID));
            UpdateOutputTypeLabel();
            return REF_STOP;
        case kMsgSubOperatorRolloutBase + 1:
            // The pick is started by a message to the item and not from the dialog procedure,
            // which keeps no item of its own.
            PickGroupSelectionOperator();
            return REF_STOP;
        default:
            return CVNSimpleSubOperator::NotifyRefChanged(changeInt, hTarget, partID, message);
    }
}

// The new item gets its own parameter block from the constructor before CloneInto fills it.
RefTargetHandle PFSubopInputProxy::Clone(RemapDir& remap) { return CloneInto(new PFSubopInputProxy, remap); }

// ---- computation ----

bool PFSubopInputProxy::CalculateData(IObject* container, ICVNGlobalData* globals) {
    // The caller must ask for a container only while it has no result yet; these two checks state
    // that precondition.
    HostCheck(outputData(container) == nullptr, "PFSubopInputProxy", 743);
    HostCheck(!validData(container), "PFSubopInputProxy", 744);
    // The early exits down to the E4 test return false and record nothing for the container. From
    // the filter on, a lack of data is recorded as a valid empty result instead.
    if (!container || !m_pblock) return false;
    if (!container->GetInterface(CHANNELCONTAINER_INTERFACE)) return false;
    auto* amount = static_cast<IParticleChannelAmountR*>(container->GetInterface(PARTICLECHANNELAMOUNTR_INTERFACE));
    if (!amount) return false;
    ProxyFrame frame;
    frame.count = amount->Count();
    if (frame.count < 1) return false;
    const InputProxySettings settings = ReadSettings();
    // E4 replaces the map channel's own value, so without a wire there is no channel to read.
    if (settings.dataType == kProxyMapping && settings.useE4 && !GetInputNode(3)) return false;

    // Ends the computation for inputs that are sound but give nothing: the container is marked
    // valid with a null output, so the state reads as computed and not as pending.
    auto validWithoutOutput = [&] {
        _validData(container) = true;
        _outputData(container) = nullptr;
        return true;
    };

    // Filter.
    IObject* filterData = GetFilterData(container, globals);
    auto* pass = ChannelPart<IParticleChannelBoolR>(filterData, ParticleReadID(kBoolChannelWord));
    // Three outcomes: a global true leaves frame.filter.pass empty, which stands for no filtering;
    // a global false ends with no output; per-particle values are kept for the evaluation. They
    // must cover all particles: 80 values for a frame.count of 100 end with no output, since the
    // evaluation would run past them.
    if (pass) {
        if (pass->IsGlobal()) {
            if (!pass->GetValue()) return validWithoutOutput();
        } else {
            frame.filter.pass = pass->GetValues();
            if (static_cast<int>(frame.filter.pass.size()) < frame.count) return validWithoutOutput();
        }
    } else if (GetFilterNode()) {
        // A filter is wired but gave no boolean channel. Going on would treat every particle as
        // passed, so this ends without output; only an unwired filter means no filtering.
        return validWithoutOutput();
    }

    // Inputs: O1 names the proxy systems; I2, I3 and V5 are pulled when in
    // use; E4 carries nothing (its source shares the map channel's controller).
    const TimeValue t = globals ? TimeValue(globals->GetTimeEnd()) : TimeValue(0);
    ProxySystems proxies;
    IObject* data[5] = {};
    for (int i = 0; i < NumInputs(); ++i) {
        const CVNRawDataType type = GetInputType(i);
        ReferenceTarget* node = GetInputNode(i);
        // An unwired socket is passed over here and its data entry stays null. For I2, I3 and V5
        // the reader checks after the loop decide what that means.
        if (type == CVNRawDataType::Undef || type == CVNRawDataType::EqualInt || !node) continue;
        if (i == 0) {
            // O1 is not pulled for channel data; its item is only asked which systems it names.
            proxies = CollectProxySystems(node, t);
            continue;
        }
        ICVNSubOperator* source = GetSubOperatorInterface(node);
        if (!source) return validWithoutOutput();
        // Pulls the source for the same container, so its values line up with this container's
        // particles index by index.
        data[i] = source->GetData(container, globals);
        if (!data[i]) return validWithoutOutput();
    }
    auto intInput = [&](int i, const IParticleChannelIntR*& reader) {
        // A socket that is not in use counts as success and leaves the reader null. False means
        // that the socket is in use but has no integer channel.
        if (GetInputType(i) == CVNRawDataType::Undef) return true;
        reader = ChannelPart<IParticleChannelIntR>(data[i], ParticleReadID(kIntChannelWord));
        return reader != nullptr;
    };
    const IParticleChannelIntR* ids = nullptr;
    const IParticleChannelIntR* i3 = nullptr;
    if (!intInput(1, ids) || !intInput(2, i3)) return validWithoutOutput();
    if (GetInputType(4) != CVNRawDataType::Undef) {
        frame.direction = ChannelPart<IParticleChannelPoint3R>(data[4], ParticleReadID(kPoint3ChannelWord));
        if (!frame.direction) return validWithoutOutput();
    }
    if (settings.i3Usage == 2) {
        // I3 feeds one of two fields: with usage 2 each value stands for system and particle
        // together, with usage 1 it names the system alone. Only one of the two is ever set, and
        // in compound mode `ids` stays null, matching the Undef type of I2.
        frame.inputs.compound = i3;
    } else {
        frame.inputs.systems = settings.i3Usage == 1 ? i3 : nullptr;
        frame.inputs.ids = settings.useI2 ? ids : nullptr;
    }

    // The proxy systems and their containers.
    if (proxies.systems.empty()) return validWithoutOutput();
    // The node of the system being computed, passed on so that the collection can tell it from the
    // proxy systems.
    INode* own = globals ? globals->GetSystemNode(container) : nullptr;
    frame.entries = CollectProxyEntries(proxies, own, t);
    if (frame.entries.empty()) return validWithoutOutput();
    // Moved only after CollectProxyEntries has read them; `proxies.systems` must not be used below
    // this line.
    frame.systems = std::move(proxies.systems);

    IObject* output = StandardDataTypeOf(settings.dataType) >= 0 ? EvaluateInputProxy(settings, frame, globals) : nullptr;
    // Set whether or not there is an output, so a data type that yields nothing is not left
    // looking uncomputed.
    _validData(container) = true;
    if (output) _outputData(container) = output;
    UpdateShowData(t);
    return output != nullptr;
}

}  // namespace SubOperators
