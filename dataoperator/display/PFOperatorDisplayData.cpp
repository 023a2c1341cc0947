// Display Data: its descriptor, block and script interfaces, the operator's
// host parts, its change handling, the two picks, cloning and the step that
// copies the picked channel into the display channels.
#include "dataoperator/display/PFOperatorDisplayData.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <span>

#include "core/CVNChannelInterfaces.h"
#include "core/CVNSelectDataChannel.h"
#include "core/CVNSimpleSubOperator.h"
#include "core/CompoundIndex.h"
#include "core/ICVNDataCreator.h"
#include "core/ICVNDataExposure.h"
#include "core/IPDViewItem.h"
#include "dataoperator/display/DisplayDataStrings.h"
#include "dataoperator/display/DisplayDataText.h"
#include "dataoperator/module/DataOperatorStrings.h"
#include "dataoperator/module/OperatorDepotAnswers.h"
#include "dataoperator/module/PFDataOperatorDesc.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/base/Log.h"
#include "host/object/FPInterface.h"
#include "host/object/Hold.h"
#include "host/object/RemapDir.h"
#include "host/params/IParamBlock2.h"
#include "host/params/IParamMap2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/particles/PFNotifications.h"
#include "host/particles/ParticleContainer.h"
#include "host/scene/INode.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"

namespace RADudeda {

namespace {

// ---- the class descriptor ----

class PFOperatorDisplayDataDesc : public ClassDesc2 {
public:
    // Zero keeps the class out of the host's lists of creatable objects.
    int IsPublic() override { return 0; }
    // The operator has several base classes at different addresses, and void* forgets which one it
    // points to. The cast fixes the address to the Animatable part, the one the host casts back
    // to.
    void* Create(BOOL) override { return static_cast<Animatable*>(new PFOperatorDisplayData); }
    const TCHAR* ClassName() override {
        // Copied into a member so that the returned pointer stays valid after the call. snprintf
        // cuts a text longer than 255 characters and still terminates it.
        std::snprintf(m_className, sizeof m_className, "%s", GetStringOrEmpty(IDS_DD_CLASS_NAME));
        return m_className;
    }
    SClass_ID SuperClassID() override { return HELPER_CLASS_ID; }
    Class_ID ClassID() override { return kDisplayDataClassID; }
    Class_ID SubClassID() override { return Class_ID(0x74f93a02, kOperatorSubClassWord); }
    const TCHAR* Category() override {
        std::snprintf(m_category, sizeof m_category, "%s", GetStringOrEmpty(IDS_CATEGORY));
        return m_category;
    }
    const TCHAR* InternalName() override { return "DisplayData"; }
    HINSTANCE HInstance() override { return ModuleHandle(); }

    INT_PTR Execute(int cmd, ULONG_PTR arg1, ULONG_PTR arg2, ULONG_PTR) override {
        return m_depot.Execute(cmd, arg1, arg2);
    }

    FPInterfaceDesc* ScriptInterface(Interface_ID id) {
        // Before MakeScriptInterfaces has run, the slots are empty and the answer is null, as for
        // an unknown id; GetDescByID turns both into the empty description.
        for (auto& desc : m_interfaces)
            if (desc && desc->ID == id) return desc.get();
        return nullptr;
    }
    void MakeScriptInterfaces() {
        m_interfaces[0].reset(MakeActionInterface(this));
        m_interfaces[1].reset(MakeOperatorInterface(this));
        m_interfaces[2].reset(MakePViewItemInterface(this));
    }

private:
    char m_className[256] = {};
    char m_category[256] = {};
    OperatorDepotAnswers m_depot{IDS_DD_DESCRIPTION, IDS_DD_DEPOT_NAME, 472};
    std::unique_ptr<FPInterfaceDesc> m_interfaces[3];
};

// Statics of one file are built from top to bottom. The block description below takes the
// addresses of these two objects, so they have to stand above it.
PFOperatorDisplayDataDesc g_desc;
PFOperatorDisplayDataDlgProc g_dlgProc;

// The arguments are variadic, so the compiler checks neither their types nor their order: each
// parameter ends with its own p_end and the list with one more. In the show-as and filter lists
// the stored number is the position of the entry, and the code tests those numbers, so reordering
// a list changes the meaning of saved values. Units_Per_Type is different: p_vals stores 1, 2 and
// 0 for Frame, Second and Tick, which are the codes DisplayRateFactor expects. Its default of 2
// means per second.
ParamBlockDesc2 g_blockDesc(
    kDisplayDataBlockID, "Parameters", IDS_PARAMETERS, &g_desc, P_AUTO_CONSTRUCT | P_AUTO_UI, 0, kDisplayDataDialog,
    IDS_PARAMETERS, 0, &g_dlgProc,  //
    kDD_Color, "Color", TYPE_RGBA, P_RESET_DEFAULT, IDS_DD_COLOR, p_default, Color(0.0f, 0.0f, 1.0f), p_ui,
    TYPE_COLORSWATCH, 3036, p_end,  //
    kDD_ShowNumbering, "Show_Numbering", TYPE_BOOL, P_RESET_DEFAULT, IDS_DD_SHOW_NUMBERING, p_default, 0, p_ui,
    TYPE_SINGLECHECKBOX, 1029, p_end,  //
    kDD_AddPrefix, "Add_Prefix", TYPE_BOOL, P_RESET_DEFAULT, IDS_DD_ADD_PREFIX, p_default, 0, p_ui,
    TYPE_SINGLECHECKBOX, 1030, p_end,  //
    kDD_PrefixText, "Prefix_Text", TYPE_STRING, P_RESET_DEFAULT, IDS_DD_PREFIX_TEXT, p_default, "Data", p_ui,
    TYPE_EDITBOX, 1012, p_end,                                                                //
    kDD_DataChannel, "Data_Channel", TYPE_REFTARG, 0, IDS_DD_DATA_CHANNEL, p_sclassID, kSubOperatorSuperClassID,
    p_end,  //
    kDD_DataType, "", TYPE_INT, P_RESET_DEFAULT, 0, p_default, 0, p_end,                      //
    kDD_DataHandle, "Data_Handle", TYPE_INT, P_RESET_DEFAULT, IDS_DD_DATA_HANDLE, p_default, 0, p_end,  //
    kDD_RealShowAs, "Real_Show_As", TYPE_INT, P_RESET_DEFAULT, IDS_DD_REAL_SHOW_AS, p_default, 1, p_ui,
    TYPE_INTLISTBOX, 1014, 4, IDS_DD_ANGLE, IDS_DD_FLOAT, IDS_DD_PERCENT, IDS_DD_WORLD_UNIT, p_end,  //
    kDD_VectorShowAs, "Vector_Show_As", TYPE_INT, P_RESET_DEFAULT, IDS_DD_VECTOR_SHOW_AS, p_default, 3, p_ui,
    TYPE_INTLISTBOX, 1019, 4, IDS_DD_EULER_ANGLES, IDS_DD_FLOAT_TRIPLET, IDS_DD_PERCENT_TRIPLET, IDS_DD_WORLD_UNIT,
    p_end,  //
    kDD_QuaternionShowAs, "Quaternion_Show_As", TYPE_INT, P_RESET_DEFAULT, IDS_DD_QUATERNION_SHOW_AS, p_default, 0,
    p_ui, TYPE_INTLISTBOX, 1020, 3, IDS_DD_AXIS_ANGLE, IDS_DD_EULER_ANGLES, IDS_DD_QUATERNION, p_end,  //
    kDD_MatrixShowAs, "Matrix_Show_As", TYPE_INT, P_RESET_DEFAULT, IDS_DD_MATRIX_SHOW_AS, p_default, 3, p_ui,
    TYPE_INTLISTBOX, 1021, 4, IDS_DD_VECTOR_X, IDS_DD_VECTOR_Y, IDS_DD_VECTOR_Z, IDS_DD_TRANSLATION, p_end,  //
    kDD_ComplexShowAs, "Complex_Show_As", TYPE_INT, P_RESET_DEFAULT, IDS_DD_COMPLEX_SHOW_AS, p_default, 0, p_ui,
    TYPE_INTLISTBOX, 1022, 5, IDS_DD_COORDINATES, IDS_DD_COMPOUND_INDEX, IDS_DD_OBJECT_INDEX, IDS_DD_FACE_INDEX,
    IDS_DD_TIME, p_end,  //
    kDD_PairShowAs, "Pair_Show_As", TYPE_INT, P_RESET_DEFAULT, IDS_DD_PAIR_SHOW_AS, p_default, 0, p_ui,
    TYPE_INTLISTBOX, 1023, 4, IDS_DD_COORDINATES, IDS_DD_COMPOUND_INDEX, IDS_DD_OBJECT_INDEX, IDS_DD_FACE_INDEX,
    p_end,  //
    kDD_RateValue, "Rate_Value", TYPE_BOOL, P_RESET_DEFAULT, IDS_DD_RATE_VALUE, p_default, 0, p_ui,
    TYPE_SINGLECHECKBOX, 1031, p_end,  //
    kDD_UnitsPerType, "Units_Per_Type", TYPE_INT, P_RESET_DEFAULT, IDS_DD_UNITS_PER_TYPE, p_default, 2, p_ui,
    TYPE_INTLISTBOX, 1024, 3, IDS_DD_FRAME, IDS_DD_SECOND, IDS_DD_TICK, p_vals, 1, 2, 0, p_end,  //
    kDD_OffsetLeftRight, "Offset_LeftRight", TYPE_INT, P_RESET_DEFAULT, IDS_DD_OFFSET_LEFT_RIGHT, p_default, 0,
    p_range, -1000, 1000, p_ui, TYPE_SPINNER, EDITTYPE_INT, 1010, 1011, 1.0f, p_end,  //
    kDD_OffsetUpDown, "Offset_UpDown", TYPE_INT, P_RESET_DEFAULT, IDS_DD_OFFSET_UP_DOWN, p_default, 0, p_range,
    -1000, 1000, p_ui, TYPE_SPINNER, EDITTYPE_INT, 1015, 1016, 1.0f, p_end,  //
    kDD_OffsetInOut, "Offset_InOut", TYPE_INT, P_RESET_DEFAULT, IDS_DD_OFFSET_IN_OUT, p_default, 0, p_range, -1000,
    1000, p_ui, TYPE_SPINNER, EDITTYPE_INT, 1017, 1018, 1.0f, p_end,  //
    kDD_Precision, "Precision", TYPE_INT, P_RESET_DEFAULT, IDS_DD_PRECISION, p_default, 2, p_range, 0,
    kDisplayMaxPrecision, p_ui, TYPE_SPINNER, EDITTYPE_INT, 1194, 1013, 0.25f, p_end,  //
    kDD_FilterType, "Filter_Type", TYPE_INT, P_RESET_DEFAULT, IDS_DD_FILTER_TYPE, p_default, 0, p_ui,
    TYPE_INTLISTBOX, 1044, 3, IDS_DD_ALL_PARTICLES, IDS_DD_SELECTED_PARTICLES_ONLY, IDS_DD_GROUP_SELECTION_ONLY,
    p_end,                                                                                     //
    kDD_GroupSelection, "Group_Selection", TYPE_INODE, 0, IDS_DD_GROUP_SELECTION, p_end,  //
    kDD_ExecutionOrder, "Execution_Order", TYPE_RADIOBTN_INDEX, P_RESET_DEFAULT, IDS_DD_EXECUTION_ORDER, p_default,
    1, p_range, 0, 2, p_ui, TYPE_RADIO, 3, 1327, 1074, 1321, p_end,  //
    p_end);

// The script interfaces, made once the descriptor and the block exist.
const bool g_interfacesMade = (g_desc.MakeScriptInterfaces(), true);

// A local static is built on the first call, so it does not depend on the order in which the
// file's other statics are set up.
const ParticleChannelMask& UsedChannels() {
    static const ParticleChannelMask mask(331973, 0);
    return mask;
}

template <class I>
I* Part(IObject* object, Interface_ID id) {
    // The cast is unchecked: every call has to name the interface type that belongs to the id it
    // passes. A null object gives null, so callers test one result for both cases.
    return object ? static_cast<I*>(object->GetInterface(id)) : nullptr;
}

// Calls f(i, value) for every particle of a read channel, global or not.
template <class T, class F>
void ForEachValue(const IParticleChannelValueR<T>& source, int n, F f) {
    // A global channel has one value for all particles; it is read once and handed out n times.
    if (source.IsGlobal()) {
        const T value = source.GetValue();
        for (int i = 0; i < n; ++i) f(i, value);
        return;
    }
    std::span<const T> values = source.GetValues();
    // The span may hold fewer values than there are particles. With n of 10 and 6 values, 0 to 5
    // come from the span and 6 to 9 from GetValue, so f still sees every index once.
    const int count = std::min(n, static_cast<int>(values.size()));
    for (int i = 0; i < count; ++i) f(i, values[static_cast<size_t>(i)]);
    for (int i = count; i < n; ++i) f(i, source.GetValue(i));
}

}  // namespace

ClassDesc2* GetPFOperatorDisplayDataDesc() { return &g_desc; }
ParamBlockDesc2* GetPFOperatorDisplayDataBlockDesc() { return &g_blockDesc; }

// ---- construction ----

PFOperatorDisplayData::PFOperatorDisplayData() {
    RegisterParticleFlowNotification();
    // Builds the block marked P_AUTO_CONSTRUCT, which arrives in m_pblock as reference 0. The
    // colour can be set only after this, and only if a block was made.
    g_desc.MakeAutoParamBlocks(this);
    if (m_pblock) {
        const unsigned char* c = kDisplayPalette[std::rand() % kDisplayPaletteSize];
        // The random colour replaces the blue default as part of creation, so it must not leave an
        // undo record of its own.
        HoldSuspendGuard guard;
        m_pblock->SetValue(kDD_Color, 0, Color(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f));
    }
}

PFOperatorDisplayData::~PFOperatorDisplayData() {
    // Dropping the references during an open hold would record undo data for an object that is
    // going away. Suspend and Resume must balance, so the hold is resumed only if it was suspended
    // here.
    const bool suspend = theHold.Holding() != FALSE;
    if (suspend) theHold.Suspend();
    DeleteAllRefsFromMe();
    if (suspend) theHold.Resume();
    // The icons belong to this instance and are loaded on first request, so either handle may
    // still be null.
    if (m_activeIcon) DeleteObject(m_activeIcon);
    if (m_inactiveIcon) DeleteObject(m_inactiveIcon);
}

ClassDesc* PFOperatorDisplayData::GetClassDesc() const { return &g_desc; }

void PFOperatorDisplayData::GetClassName(TSTR& s) { s = GetStringOrEmpty(IDS_DD_CLASS_NAME); }

const char* PFOperatorDisplayData::GetObjectName() {
    m_nameText = GetStringOrEmpty(IDS_DD_OBJECT_NAME);
    return m_nameText.c_str();
}

BaseInterface* PFOperatorDisplayData::GetInterface(Interface_ID id) {
    // Each interface is a base of its own with its own address, so the cast has to name exactly
    // the base that the id stands for.
    if (id == PFACTION_INTERFACE) return static_cast<IPFAction*>(this);
    if (id == PFOPERATOR_INTERFACE) return static_cast<IPFOperator*>(this);
    if (id == PFVIEWPORT_INTERFACE) return static_cast<IPFViewport*>(this);
    if (id == PVIEWITEM_INTERFACE) return static_cast<IPViewItem*>(this);
    return nullptr;
}

FPInterfaceDesc* PFOperatorDisplayData::GetDescByID(Interface_ID id) {
    FPInterfaceDesc* desc = g_desc.ScriptInterface(id);
    return desc ? desc : FPInterface::EmptyDesc();
}

// ---- references and blocks ----

RefTargetHandle PFOperatorDisplayData::GetReference(int i) { return i == 0 ? m_pblock : nullptr; }

void PFOperatorDisplayData::SetReference(int i, RefTargetHandle target) {
    // Null, or a target that is not a parameter block, leaves m_pblock null. That is why the
    // methods that use the block test it first.
    if (i == 0) m_pblock = dynamic_cast<IParamBlock2*>(target);
}

Animatable* PFOperatorDisplayData::SubAnim(int i) { return i == 0 ? m_pblock : nullptr; }

TSTR PFOperatorDisplayData::SubAnimName(int i) { return i == 0 ? TSTR(GetStringOrEmpty(IDS_PARAMETERS)) : TSTR(); }

IParamBlock2* PFOperatorDisplayData::GetParamBlock(int i) { return i == 0 ? m_pblock : nullptr; }

IParamBlock2* PFOperatorDisplayData::GetParamBlockByID(BlockID id) {
    return m_pblock && m_pblock->ID() == id ? m_pblock : nullptr;
}

BOOL PFOperatorDisplayData::IsAnimated() { return m_pblock ? m_pblock->IsAnimated() : FALSE; }

void PFOperatorDisplayData::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
    g_desc.BeginEditParams(ip, this, flags, prev);
}

void PFOperatorDisplayData::EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) {
    g_desc.EndEditParams(ip, this, flags, next);
}

ReferenceTarget* PFOperatorDisplayData::Clone(RemapDir& remap) {
    // The constructor has already given the copy a block with a random colour. Replacing reference
    // 0 with the clone of this operator's block gives the copy the same settings, colour included.
    // The phase marks are not carried over here; they belong to the containers this object is
    // running in.
    auto* copy = new PFOperatorDisplayData;
    copy->ReplaceReference(0, remap.CloneRef(m_pblock));
    BaseClone(this, copy, remap);
    return copy;
}

// ---- change handling ----

RefResult PFOperatorDisplayData::NotifyRefChanged(Interval, RefTargetHandle hTarget, PartID& partID,
                                                  RefMessage message) {
    switch (message) {
        case REFMSG_CHANGE:
            break;
        case kMsgDisplayDataRolloutInit:
            // In this message partID carries the address of a parameter map instead of a part
            // mask, so only the window of that map is refreshed.
            RefreshUI(kDisplayDataUpdateCommand, reinterpret_cast<IParamMap2*>(partID));
            // The private messages are meant for this object alone; REF_STOP keeps them from
            // travelling on to its dependents.
            return REF_STOP;
        case kMsgDisplayDataPickChannel:
            PickDataChannel();
            return REF_STOP;
        case kMsgDisplayDataPickGroup:
            PickGroupSelection();
            return REF_STOP;
        default:
            return REF_SUCCEED;
    }
    if (!m_pblock || hTarget != m_pblock) return REF_SUCCEED;
    const ParamID id = m_pblock->LastNotifyParamID();
    switch (id) {
        case kDD_AddPrefix:
        case kDD_PrefixText:
        case kDD_DataType:
            // GetNameSuffix builds the shown name from these three parameters, so dependents have
            // to learn that the name they display is out of date.
            NotifyDependents(FOREVER, 0, kMsgPFDynamicNameChanged, NOTIFY_ALL, TRUE);
            RefreshUI(kDisplayDataUpdateCommand);
            UpdatePViewUI(id);
            return REF_STOP;
        case kDD_DataChannel: {
            // The type is derived from the channel only while a hold is open, so that the extra
            // change is recorded in the same undo step as the pick. Outside a hold the stored type
            // is left as it is.
            if (theHold.Holding()) {
                IPDViewItem* item = GetPDViewItemInterface(m_pblock->GetReferenceTarget(kDD_DataChannel));
                const int type = item ? item->GetInputType(0).Type() : 0;
                // Storing a different type calls this method again with kDD_DataType, and that
                // call sends the name message and refreshes the windows, so this one returns
                // without doing so. A cleared channel gives type 0. If the type is unchanged, no
                // second call comes and the refresh below is needed.
                if (type != m_pblock->GetInt(kDD_DataType, 0)) {
                    m_pblock->SetValue(kDD_DataType, 0, type);
                    return REF_SUCCEED;
                }
            }
            RefreshUI(kDisplayDataUpdateCommand);
            UpdatePViewUI(id);
            return REF_STOP;
        }
        case kDD_RealShowAs:
        case kDD_VectorShowAs:
        case kDD_QuaternionShowAs:
        case kDD_RateValue:
        case kDD_FilterType:
        case kDD_GroupSelection:
            RefreshUI(kDisplayDataUpdateCommand);
            UpdatePViewUI(id);
            return REF_STOP;
        case kDD_Color:
        case kDD_ShowNumbering:
            UpdatePViewUI(id);
            return REF_STOP;
        default:
            UpdatePViewUI(id);
            return REF_SUCCEED;
    }
}

void PFOperatorDisplayData::RefreshUI(WPARAM command, IParamMap2* map) {
    // With a map given, the command goes to that window and no other. A map may exist without a
    // window, hence the test of the handle.
    if (map) {
        if (HWND hwnd = map->GetHWnd()) SendMessage(hwnd, WM_COMMAND, command, 0);
        return;
    }
    if (!m_pblock) return;
    IParamMap2* rollout = m_pblock->GetMap();
    if (rollout)
        if (HWND hwnd = rollout->GetHWnd()) SendMessage(hwnd, WM_COMMAND, command, 0);
    // The same parameters can be open in the command panel and in several Particle View maps at
    // once, so all of them get the command.
    for (int i = 0; i < NumPViewParamMaps(); ++i)
        if (IParamMap2* view = GetPViewParamMap(i))
            if (HWND hwnd = view->GetHWnd()) SendMessage(hwnd, WM_COMMAND, command, 0);
}

void PFOperatorDisplayData::UpdatePViewUI(ParamID id) {
    for (int i = 0; i < NumPViewParamMaps(); ++i) {
        IParamMap2* view = GetPViewParamMap(i);
        if (!view) continue;
        view->Invalidate(id);
        const TimeValue now = GetCOREInterface()->GetTime();
        // The controls count as valid for the current time only, so they are read again when the
        // time changes.
        view->SetValidity(Interval(now, now));
    }
    PFSimpleOperator::UpdatePViewUI(id);
}

// ---- picks ----

void PFOperatorDisplayData::PickDataChannel() {
    // m_picking blocks a second pick while the first one is still running; PickGroupSelection
    // shares the flag, so the two picks also exclude each other.
    if (!m_pblock || m_picking) return;
    m_picking = true;
    ReferenceTarget* chosen = SelectOutputNewSubop(nullptr, 0, false);
    m_picking = false;
    if (!chosen) return;
    ICVNDataCreator* creator = GetDataCreatorInterface(chosen);
    ICVNDataExposure* exposure = GetDataExposureInterface(chosen);
    // A usable source needs a channel number and a data handle, both other than 0. A refused
    // choice returns before the hold is opened, so it leaves no empty undo step.
    if (!creator || creator->GetDataChannelID() == 0 || !exposure || exposure->GetDataHandle() == 0) return;
    const int handle = exposure->GetDataHandle();
    // One hold makes the channel and its handle a single undo step. It is also what
    // NotifyRefChanged looks for when the channel is set: finding the hold open, it stores the
    // matching data type within the same step.
    theHold.Begin();
    m_pblock->SetValue(kDD_DataChannel, 0, chosen);
    m_pblock->SetValue(kDD_DataHandle, 0, handle);
    theHold.Accept(GetStringOrEmpty(IDS_DD_PARAMETER_CHANGE));
}

void PFOperatorDisplayData::PickGroupSelection() {
    if (!m_pblock || m_picking) return;
    Interface* ip = GetCOREInterface();
    m_picking = true;
    // The nodes are made pickable just for the dialog and set back right after it, so a return
    // added in between would leave the scene changed. The dialog works through filter and proc of
    // this object, and the parameter itself is set in proc.
    MarkGroupSelectionNodesPickable(ip->GetRootNode(), true);
    ip->DoHitByNameDialog(this);
    MarkGroupSelectionNodesPickable(ip->GetRootNode(), false);
    m_picking = false;
}

const char* PFOperatorDisplayData::dialogTitle() {
    // GetObjectName uses the same buffer, so a pointer obtained from either method holds only
    // until the next call of one of them.
    m_nameText = GetStringOrEmpty(IDS_DD_SELECT_GROUP_SELECTION);
    return m_nameText.c_str();
}

const char* PFOperatorDisplayData::buttonText() { return GetStringOrEmpty(IDS_DD_SELECT); }

int PFOperatorDisplayData::filter(INode* node) {
    // A null node and an object without the group selection interface are both turned away, so the
    // stored node is one that can supply a selection.
    Object* object = node ? GetPFObject(node->GetObjectRef()) : nullptr;
    return object && object->GetInterface(PFGROUPSELECTION_INTERFACE) ? TRUE : FALSE;
}

void PFOperatorDisplayData::proc(INodeTab& nodeTab) {
    // The parameter holds one node. With none or several chosen, the earlier choice stays and no
    // undo step is opened.
    if (!m_pblock || nodeTab.Count() != 1) return;
    theHold.Begin();
    m_pblock->SetValue(kDD_GroupSelection, 0, nodeTab[0]);
    theHold.Accept(GetStringOrEmpty(IDS_DD_PARAMETER_CHANGE));
}

// ---- Particle View item ----

HBITMAP PFOperatorDisplayData::GetActivePViewIcon() {
    // Loaded once and then reused; the destructor frees it. If loading fails, the handle stays
    // null and the next call tries again.
    if (!m_activeIcon) m_activeIcon = LoadBitmap(ModuleHandle(), MAKEINTRESOURCE(473));
    return m_activeIcon;
}

HBITMAP PFOperatorDisplayData::GetInactivePViewIcon() {
    if (!m_inactiveIcon) m_inactiveIcon = LoadBitmap(ModuleHandle(), MAKEINTRESOURCE(471));
    return m_inactiveIcon;
}

bool PFOperatorDisplayData::HasDynamicName(TSTR& nameSuffix) { return GetNameSuffix(nameSuffix); }

bool PFOperatorDisplayData::GetNameSuffix(TSTR& suffix) {
    std::string text;
    if (m_pblock) {
        // With the prefix "Data", type 3 and no filter the suffix reads "Data: Real". An empty
        // prefix still adds the colon and the blank.
        if (m_pblock->GetInt(kDD_AddPrefix, 0)) {
            const char* prefix = m_pblock->GetStr(kDD_PrefixText, 0);
            text += prefix ? prefix : "";
            text += ": ";
        }
        text += GetStringOrEmpty(DisplayDataTypeNameId(m_pblock->GetInt(kDD_DataType, 0)));
        const int filterType = m_pblock->GetInt(kDD_FilterType, 0);
        if (filterType == 1) {
            text += GetStringOrEmpty(IDS_DD_FOR_SELECTED);
        } else if (filterType == 2) {
            text += GetStringOrEmpty(IDS_DD_FOR);
            INode* node = m_pblock->GetINode<INode>(kDD_GroupSelection, 0);
            // A group filter without a chosen node shows "None" in place of the node's name.
            text += node ? node->GetName() : GetStringOrEmpty(IDS_DD_NONE);
        }
    }
    suffix = text.c_str();
    return true;
}

// ---- the action's and operator's parts ----

bool PFOperatorDisplayData::Init(IObject*, Object*, INode*, Tab<Object*>&, Tab<INode*>&) { return true; }

bool PFOperatorDisplayData::Release(IObject* container) {
    // The marks are keyed by the container's address. Left in place, they would pile up, and a
    // later container at the same address would inherit them.
    m_prePhase.erase(container);
    m_postPhase.erase(container);
    return true;
}

const ParticleChannelMask& PFOperatorDisplayData::ChannelsUsed(const Interval&) const { return UsedChannels(); }

bool PFOperatorDisplayData::HasPreProceed(IObject*, PreciseTimeValue) {
    // Order 0 requests the phase before the main step and order 2 the one after it; order 1
    // requests neither and works in the main step.
    return m_pblock && m_pblock->GetInt(kDD_ExecutionOrder, 0) == 0;
}

// The begin and end calls bracket the early phase of one container. Proceed gets no phase
// argument, so PhaseOpen relies on this mark.
void PFOperatorDisplayData::PreProceedBegin(IObject* container, PreciseTimeValue, PreciseTimeValue) {
    m_prePhase[container] = true;
}

void PFOperatorDisplayData::PreProceedEnd(IObject* container, PreciseTimeValue) { m_prePhase[container] = false; }

bool PFOperatorDisplayData::HasPostProceed(IObject*, PreciseTimeValue) {
    return m_pblock && m_pblock->GetInt(kDD_ExecutionOrder, 0) == 2;
}

void PFOperatorDisplayData::PostProceedBegin(IObject* container, PreciseTimeValue) { m_postPhase[container] = true; }

void PFOperatorDisplayData::PostProceedEnd(IObject* container, PreciseTimeValue) { m_postPhase[container] = false; }

// Lets Proceed work in the one phase that the execution order names. During an early phase pre is
// true, so order 0 runs, while orders 1 and 2 wait. A container seen for the first time gets false
// marks from operator[], which counts as the main step. The block is used without a test, so the
// caller must have checked it.
bool PFOperatorDisplayData::PhaseOpen(IObject* container) {
    const bool pre = m_prePhase[container];
    const bool post = m_postPhase[container];
    switch (m_pblock->GetInt(kDD_ExecutionOrder, 0)) {
        case 0:
            return pre;
        case 1:
            return !pre && !post;
        case 2:
            return post;
        default:
            return true;
    }
}

void PFOperatorDisplayData::NoteMissingSource(const char* what) {
    // Proceed may fail at every step for the same reason, so one entry per operator object has to
    // do. The flag is not reset here, and a different reason later on is not logged either.
    if (m_loggedMissing) return;
    m_loggedMissing = true;
    GetHostLog().LogEntry(SYSLOG_WARN, FALSE, "Display Data",
                          "Display Data: %s; the texts show \"???\" until the channel can be read.", what);
}

// Removes what this operator wrote earlier, so that outdated values are not shown as if they still
// came from the source.
void PFOperatorDisplayData::DropDisplayChannels(IObject* container) {
    auto* cc = Part<IChannelContainer>(container, CHANNELCONTAINER_INTERFACE);
    if (!cc) return;
    for (ULONG word : {kDisplayBoolWord, kDisplayIntWord, kDisplayRealWord, kDisplayTimeWord, kDisplayVectorWord,
                       kDisplayQuatWord}) {
        // Asking with this operator as the owner finds its own channel, not that of another
        // Display Data in the same container.
        IObject* channel = cc->GetPrivateInterface(ParticleReadID(word), this, nullptr);
        if (!channel) continue;
        for (int i = 0; i < cc->NumChannels(); ++i)
            if (cc->GetChannel(i) == channel) {
                // RemoveChannel works by index, which is why the channel is searched for. The loop
                // ends at once because removing an entry changes the count and the positions after
                // it.
                cc->RemoveChannel(i);
                break;
            }
    }
}

void PFOperatorDisplayData::SetNewVisibility(IObject* container, int n, INode* actionNode) {
    auto* cc = Part<IChannelContainer>(container, CHANNELCONTAINER_INTERFACE);
    const Interface_ID readID = ParticleReadID(PARTICLECHANNEL_OPERATORVISIBILITY);
    const Interface_ID writeID = ParticleWriteID(PARTICLECHANNEL_OPERATORVISIBILITY);
    // The write side is requested only where this operator's visibility channel can already be
    // read, so this method does not add one by itself.
    if (!cc || !cc->GetPrivateInterface(readID, this, nullptr)) return;
    bool initialised = false;
    auto* visible = static_cast<IParticleChannelBoolW*>(
        cc->EnsureInterface(writeID, ParticleChannelClassID(kBoolChannelClassWord), true, readID, writeID, true,
                            actionNode, this, &initialised));
    // Without the initialised flag the channel already holds its values, and they are left as they
    // are.
    if (!visible || !initialised) return;
    auto* isNew = Part<IParticleChannelNewR>(container, ParticleReadID(PARTICLECHANNEL_NEW));
    // Only particles marked as new are set visible; if none is new, the loop is skipped.
    if (!isNew || isNew->IsAllOld()) return;
    for (int i = 0; i < n; ++i)
        if (isNew->IsNew(i)) visible->SetValue(i, true);
}

bool PFOperatorDisplayData::Proceed(IObject* container, PreciseTimeValue, PreciseTimeValue&, Object*, INode*,
                                    INode* actionNode, IPFIntegrator*) {
    // A display operator never stops the system: every path answers true.
    if (!m_pblock || !container) return true;
    // Comes before any channel is touched, so that a call in the wrong phase neither copies nor
    // drops anything.
    if (!PhaseOpen(container)) return true;
    const int dataType = m_pblock->GetInt(kDD_DataType, 0);
    // Type 0: nothing chosen; a type outside 1..9 has no display channel.
    if (dataType < 1 || dataType > 9) return true;
    auto* cc = Part<IChannelContainer>(container, CHANNELCONTAINER_INTERFACE);
    if (!cc) return true;
    auto* amount = Part<IParticleChannelAmountR>(container, PARTICLECHANNELAMOUNTR_INTERFACE);
    // A container without an amount channel is treated as empty.
    const int n = amount ? amount->Count() : 0;
    if (n <= 0) return true;
    ICVNDataCreator* creator = GetDataCreatorInterface(m_pblock->GetReferenceTarget(kDD_DataChannel, 0));
    if (!creator) {
        // The picked Output New was deleted (a new operator has type 0).
        DropDisplayChannels(container);
        NoteMissingSource("the picked Output New is gone");
        return true;
    }
    const Interface_ID readID = creator->GetReadInterfaceID();
    // The low four bits of the channel number are its data type: a type the
    // Output New changed to after the pick would be read through the wrong
    // interface.
    if (static_cast<int>(readID.PartA() & 0xF) != dataType) {
        // A channel number ending in hexadecimal 5 stands for vectors; with a stored type of 3 the
        // step ends here, before points are read as floats.
        DropDisplayChannels(container);
        NoteMissingSource("the picked Output New now makes another data type");
        return true;
    }
    // The source belongs to another operator, so it is looked up without an owner, unlike the
    // display channels, which are requested with this one. If it is null, the class test below
    // passes over it and the branch after that reports it as missing.
    IObject* source = cc->GetPrivateInterface(readID, nullptr, nullptr);
    auto* sourceChannel = Part<IParticleChannel>(source, PARTICLECHANNEL_INTERFACE);
    if (source && (!sourceChannel || sourceChannel->GetClassID() != DisplaySourceClass(dataType))) {
        // A channel of another class under the id: reading it through the
        // type's interface would misread it.
        DropDisplayChannels(container);
        NoteMissingSource("the channel of the picked Output New has another class");
        return true;
    }
    if (!source) {
        DropDisplayChannels(container);
        NoteMissingSource("the container holds no channel of the picked Output New yet");
        return true;
    }
    // Runs once the source has passed its checks, so a step without a usable source leaves the
    // visibility alone.
    SetNewVisibility(container, n, actionNode);
    // A failure can come after a first channel was already made, for instance when the axis
    // channel exists but the angle channel cannot be created. Dropping them all avoids showing
    // half a result.
    if (!CopyToDisplayChannels(container, source, readID, dataType, n, actionNode)) {
        DropDisplayChannels(container);
        NoteMissingSource("the picked channel could not be read");
    }
    return true;
}

bool PFOperatorDisplayData::CopyToDisplayChannels(IObject* container, IObject* source, Interface_ID readID,
                                                  int dataType, int n, INode* actionNode) {
    auto* cc = Part<IChannelContainer>(container, CHANNELCONTAINER_INTERFACE);
    // A display channel of this operator, ensured and sized for n values.
    auto ensure = [&](ULONG word, ULONG classWord) -> BaseInterface* {
        // This operator is passed as the owner, which keeps its channels apart from those of other
        // Display Data operators in the container. The answer can be null, and the copies below
        // then give up with false.
        return cc->EnsureInterface(ParticleWriteID(word), ParticleChannelClassID(classWord), true, ParticleReadID(word),
                                   ParticleWriteID(word), true, actionNode, this, nullptr);
    };
    const int ticksPerFrame = GetCOREInterface()->GetTicksPerFrame();
    const float rate = DisplayRateFactor(m_pblock->GetInt(kDD_RateValue, 0) != 0,
                                         m_pblock->GetInt(kDD_UnitsPerType, 0), ticksPerFrame);
    // The casts in the switch below are unchecked. They rely on Proceed having matched both the
    // type bits of readID and the class of the channel with dataType.
    BaseInterface* read = source->GetInterface(readID);
    if (!read) return false;

    // Shared by the Integer, Pair and Complex types. Show 2 takes the object part and show 3 the
    // face part of a compound index, and other values copy the number whole. Integer passes 0, so
    // that plain numbers are not split.
    auto copyInts = [&](const IParticleChannelIntR& from, int show) {
        auto* to = static_cast<IParticleChannelIntW*>(ensure(kDisplayIntWord, kIntChannelClassWord));
        if (!to) return false;
        // Sized for overwriting, so every slot has to be filled. ForEachValue calls the lambda for
        // each index below n, even if the source has fewer values.
        std::span<int> out = to->ResizeForOverwrite(n);
        if (show == 2)
            ForEachValue(from, n, [&](int i, int v) { out[size_t(i)] = ObjectIndexFromCompoundIndex(v); });
        else if (show == 3)
            ForEachValue(from, n, [&](int i, int v) { out[size_t(i)] = FaceIndexFromCompoundIndex(v); });
        else
            ForEachValue(from, n, [&](int i, int v) { out[size_t(i)] = v; });
        return true;
    };
    // The factor applies to all three components alike. Pair and Complex coordinates pass 1 and so
    // ignore the rate switch.
    auto copyVectors = [&](const IParticleChannelPoint3R& from, float factor) {
        auto* to = static_cast<IParticleChannelPoint3W*>(ensure(kDisplayVectorWord, kPoint3ChannelClassWord));
        if (!to) return false;
        std::span<Point3> out = to->ResizeForOverwrite(n);
        ForEachValue(from, n, [&](int i, const Point3& v) { out[size_t(i)] = v * factor; });
        return true;
    };
    auto copyTimes = [&](const IParticleChannelPTVR& from) {
        auto* to = static_cast<IParticleChannelPTVW*>(ensure(kDisplayTimeWord, kPTVChannelClassWord));
        if (!to) return false;
        std::span<PreciseTimeValue> out = to->ResizeForOverwrite(n);
        ForEachValue(from, n, [&](int i, const PreciseTimeValue& v) { out[size_t(i)] = v; });
        return true;
    };

    switch (dataType) {
        case 1: {
            auto* to = static_cast<IParticleChannelBoolW*>(ensure(kDisplayBoolWord, kBoolChannelClassWord));
            if (!to) return false;
            std::span<bool> out = to->ResizeForOverwrite(n);
            ForEachValue(*static_cast<IParticleChannelBoolR*>(read), n, [&](int i, bool v) { out[size_t(i)] = v; });
            return true;
        }
        case 2:
            return copyInts(*static_cast<IParticleChannelIntR*>(read), 0);
        case 3: {
            // With world unit and the rate per second, 0.01 per tick is shown as 48, since the
            // factor is 4800.
            const float f = DisplayShowAsFactor(m_pblock->GetInt(kDD_RealShowAs, 0), rate);
            auto* to = static_cast<IParticleChannelFloatW*>(ensure(kDisplayRealWord, kFloatChannelClassWord));
            if (!to) return false;
            std::span<float> out = to->ResizeForOverwrite(n);
            ForEachValue(*static_cast<IParticleChannelFloatR*>(read), n, [&](int i, float v) { out[size_t(i)] = v * f; });
            return true;
        }
        case 4:
            return copyTimes(*static_cast<IParticleChannelPTVR*>(read));
        case 5:
            return copyVectors(*static_cast<IParticleChannelPoint3R*>(read),
                               DisplayShowAsFactor(m_pblock->GetInt(kDD_VectorShowAs, 0), rate));
        case 6: {
            const auto& from = *static_cast<IParticleChannelQuatR*>(read);
            const int show = m_pblock->GetInt(kDD_QuaternionShowAs, 0);
            // Used for the angle of axis/angle and for Euler angles. At a rate of 1, half a turn
            // gives 180; with the rate per frame and 160 ticks in a frame, a hundredth of a radian
            // per tick gives about 91.7.
            const float g = rate * kDisplayDegreesPerRadian;
            // The plain quaternion is copied unscaled, as multiplying its components would no
            // longer describe a rotation.
            if (show == 2) {
                auto* to = static_cast<IParticleChannelQuatW*>(ensure(kDisplayQuatWord, kQuatChannelClassWord));
                if (!to) return false;
                std::span<Quat> out = to->ResizeForOverwrite(n);
                ForEachValue(from, n, [&](int i, const Quat& q) { out[size_t(i)] = q; });
                return true;
            }
            auto* vectors = static_cast<IParticleChannelPoint3W*>(ensure(kDisplayVectorWord, kPoint3ChannelClassWord));
            if (!vectors) return false;
            std::span<Point3> axes = vectors->ResizeForOverwrite(n);
            // Axis and angle are spread over two channels: the axis goes unscaled into the vectors
            // and the angle into the reals, with the same index for the same particle.
            if (show == 0) {
                auto* reals = static_cast<IParticleChannelFloatW*>(ensure(kDisplayRealWord, kFloatChannelClassWord));
                if (!reals) return false;
                std::span<float> angles = reals->ResizeForOverwrite(n);
                ForEachValue(from, n, [&](int i, const Quat& q) {
                    float angle = 0.0f;
                    AngAxisFromQ(q, &angle, axes[size_t(i)]);
                    angles[size_t(i)] = angle * g;
                });
                return true;
            }
            // The Euler form fits into the vector channel alone, so no real channel is requested
            // on this path.
            ForEachValue(from, n, [&](int i, const Quat& q) {
                float e[3];
                QuatToEuler(q, e);
                axes[size_t(i)] = Point3(e[0] * g, e[1] * g, e[2] * g);
            });
            return true;
        }
        case 7: {
            // The choice is used directly as a row number, and a Matrix3 has four rows. The clamp
            // keeps a stored value outside 0 to 3 from reading beyond them; row 3 is the
            // translation.
            const int row = std::clamp(m_pblock->GetInt(kDD_MatrixShowAs, 0), 0, 3);
            auto* to = static_cast<IParticleChannelPoint3W*>(ensure(kDisplayVectorWord, kPoint3ChannelClassWord));
            if (!to) return false;
            std::span<Point3> out = to->ResizeForOverwrite(n);
            ForEachValue(*static_cast<IParticleChannelMatrix3R*>(read), n,
                         [&](int i, const Matrix3& m) { out[size_t(i)] = m.GetRow(row); });
            return true;
        }
        case 8: {
            auto& pair = *static_cast<IParticleChannelPairR*>(read);
            const int show = m_pblock->GetInt(kDD_PairShowAs, 0);
            // Coordinates are read from the vector part of the pair and the three other choices
            // from its integer part. If the part needed is null, the answer is false and Proceed
            // drops the display channels.
            if (show == 0) {
                IParticleChannelPoint3R* vectors = pair.GetPoint3Channel();
                return vectors && copyVectors(*vectors, 1.0f);
            }
            IParticleChannelIntR* ints = pair.GetIntChannel();
            return ints && copyInts(*ints, show);
        }
        case 9: {
            auto& complex = *static_cast<IParticleChannelComplexR*>(read);
            const int show = m_pblock->GetInt(kDD_ComplexShowAs, 0);
            if (show == 0) {
                IParticleChannelPoint3R* vectors = complex.GetPoint3Channel();
                return vectors && copyVectors(*vectors, 1.0f);
            }
            // Time is tested before the integer part is fetched, because copyInts would treat a
            // show value of 4 as a whole compound index.
            if (show == 4) {
                IParticleChannelPTVR* times = complex.GetTimeChannel();
                return times && copyTimes(*times);
            }
            IParticleChannelIntR* ints = complex.GetIntChannel();
            return ints && copyInts(*ints, show);
        }
        // Proceed lets only types 1 to 9 through, so this branch merely completes the switch.
        default:
            return true;
    }
}

}  // namespace RADudeda
