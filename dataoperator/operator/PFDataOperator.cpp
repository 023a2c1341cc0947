// The Data Operator object: construction with its blocks and random keys,
// its interfaces, references and sub-anims, its scene chunks, cloning, the
// render notifications, the routing of reference messages, the per-container
// bookkeeping of the action calls, the global data it answers to
// sub-operators, the group-selection key and the profile tools.
//
// A new object makes its blocks, draws the private Test channel key (20 bits)
// and the group-selection key (25 bits) from a host generator seeded with the
// object's address and the calendar time, and stores the digest of the
// default Data View password; a loaded object takes all of that from the
// stream, and a clone draws new keys.
//
// NotifyRefChanged routes the "Control" and "Parameters" changes: icon
// validity, colour coordination (70463 to the dependents), Time_On and
// Time_Off kept in order, and graph changes held back while Auto_Update is
// off, let through once by the Update command inside a cancelled hold.
// Selection messages (71812) keep Selected_SubOperators in step with the
// items' flags; order messages (71815) run ResolveOutputOrderCollision.
#include "dataoperator/operator/PFDataOperator.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "core/CVNMessages.h"
#include "core/ICVNSubOperator.h"
#include "core/IPDViewItem.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/DataViewState.h"
#include "dataoperator/dataview/frame/ParticleDataView.h"
#include "dataoperator/module/DataOperatorStrings.h"
#include "dataoperator/operator/DataOpDeleteCatcher.h"
#include "dataoperator/operator/DataTestStep.h"
#include "dataoperator/operator/DataViewConfiguration.h"
#include "dataoperator/operator/DataViewPassword.h"
#include "dataoperator/operator/ExposureValidator.h"
#include "dataoperator/module/PFDataOperatorDesc.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/base/RandGenerator.h"
#include "host/base/Time.h"
#include "host/object/Hold.h"
#include "host/object/ILoad.h"
#include "host/object/ISave.h"
#include "host/object/RemapDir.h"
#include "host/params/IParamBlock2.h"
#include "host/params/IParamMap2.h"
#include "host/particles/PFActionState.h"
#include "host/scene/INode.h"

namespace RADudeda {

namespace {

// The eleventh draw of a host generator seeded with the object's address and
// the calendar time, as every new or cloned operator draws its keys.
int DrawKey(const void* object) {
    auto address = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(object));
    RandGenerator generator(address + static_cast<std::uint32_t>(HostCalendarTime()));
    for (int i = 0; i < 10; ++i) generator.rand();
    return generator.rand();
}

// The exposed kinds whose slots share their source's controller (int,
// float, time, world, percentage, angle, bool, list) are the animatable ones.
bool IsAnimatableKind(int kind) { return IsControllerKind(kind); }

constexpr int kNumIconSubs = 4;
// The data operator's and Cache Selective's rollouts also take this refresh.
constexpr int kRolloutCommandRefresh = 102;
constexpr RefMessage kMsgNodeNameQuery = 268;
constexpr RefMessage kMsgHostIgnored = 567;

}  // namespace

// ---- CorvaneTest ----

int CorvaneTest::RenderBegin(TimeValue, ULONG) {
    m_inRender = true;
    return 0;
}

int CorvaneTest::RenderEnd(TimeValue) {
    m_inRender = false;
    return 0;
}

void CorvaneTest::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
    if (auto* cd = dynamic_cast<ClassDesc2*>(GetClassDesc())) cd->BeginEditParams(ip, this, flags, prev);
}

void CorvaneTest::EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) {
    if (auto* cd = dynamic_cast<ClassDesc2*>(GetClassDesc())) cd->EndEditParams(ip, this, flags, next);
}

// ---- construction ----

PFDataOperator::PFDataOperator(bool icon, bool test, bool preset, bool loading)
    : m_icon(icon), m_test(test), m_preset(preset) {
    m_dataView.reset(new ParticleDataView(this));
    if (loading) return;
    ClassDesc2* cd = DataOperatorDescFor(icon, test, preset);
    if (!cd) return;
    cd->MakeAutoParamBlocks(this);
    DrawKeys();
    if (m_control) m_control->SetValue(kCtl_DataViewPassword, 0, DefaultDataViewPasswordDigest().c_str());
    // A new operator starts with the user's Data View defaults; a loaded one
    // keeps its scene's values and a clone its source's.
    ReadDataViewConfiguration(m_control);
}

void PFDataOperator::DataViewDeleter::operator()(ParticleDataView* view) const { delete view; }

PFDataOperator::~PFDataOperator() {
    // The expose windows keep this operator in their user data: they go first.
    DestroyExposeWindows();
    // The editor closes first, recording nothing: the operator is going away.
    if (m_dataView) {
        m_dataView->SetOwnerDeleting();
        m_dataView.reset();
    }
    // The action manager and a delete catcher must not keep this object.
    DeactivateActionTable();
    DataOpDeleteCatcher::ReleaseCatchersOf(this);
    // Deleting the references must leave nothing in an open undo step: the
    // object is going away and its records could not be played back.
    bool suspend = theHold.Holding() != FALSE;
    if (suspend) theHold.Suspend();
    DeleteAllRefsFromMe();
    if (suspend) theHold.Resume();
    FreePictures();
}

void PFDataOperator::DrawKeys() {
    if (!m_control) return;
    m_control->SetValue(kCtl_PrivateChannelID, 0, DrawKey(this) & 0xFFFFF);
    m_control->SetValue(kCtl_SelectionKey, 0, DrawKey(this) & 0x1FFFFFF);
}

// ---- identity and interfaces ----

ClassDesc* PFDataOperator::GetClassDesc() const { return DataOperatorDescFor(m_icon, m_test, m_preset); }

void PFDataOperator::AdoptKindFromControl() {
    if (!m_control) return;
    const bool icon = m_control->GetInt(kCtl_IsIcon) != 0;
    const bool preset = m_control->GetInt(kCtl_IsPreset) != 0;
    if (icon == m_icon && preset == m_preset) return;
    // The Icon sub-operator is offered to icon operators only: the list is made again.
    if (icon != m_icon) ForgetSubOperatorClasses();
    m_icon = icon;
    m_preset = preset;
    m_objectName.clear();
}

Class_ID PFDataOperator::ClassID() {
    ULONG word = 0x73626c01 + 2 * (m_test ? 1 : 0) + (m_icon ? 1 : 0) + 4 * (m_preset ? 1 : 0);
    return Class_ID(word, kDataOperatorClassWord);
}

void PFDataOperator::GetClassName(TSTR& s) {
    if (m_preset && m_control) {
        const char* name = m_control->GetStr(kCtl_PresetName);
        s = name ? name : "";
        return;
    }
    int id = m_test ? (m_icon ? IDS_TEST_ICON : IDS_DATA_TEST) : (m_icon ? IDS_DATA_ICON : IDS_DATA_OPERATOR);
    s = GetStringOrEmpty(id);
}

BaseInterface* PFDataOperator::GetInterface(Interface_ID id) {
    if (id == CVNDATAOPERATOR_INTERFACE) return static_cast<ICVNDataOperator*>(this);
    if (id == CVNGLOBALDATA_INTERFACE) return static_cast<ICVNGlobalData*>(this);
    bool isTest = m_control ? m_control->GetInt(kCtl_IsTest) != 0 : m_test;
    if (id == PFOPERATOR_INTERFACE) return isTest ? nullptr : static_cast<IPFOperator*>(this);
    if (id == PFTEST_INTERFACE) return isTest ? static_cast<IPFTest*>(this) : nullptr;
    if (id == PFGROUPSELECTION_INTERFACE) return static_cast<IPFGroupSelection*>(this);
    if (id == CVNPROFILETOOLS_INTERFACE) return static_cast<ICVNProfileTools*>(this);
    return PFSimpleAction::GetInterface(id);
}

FPInterfaceDesc* PFDataOperator::GetDescByID(Interface_ID id) {
    auto* cd = static_cast<PFDataOperatorVariantDesc*>(DataOperatorDescFor(m_icon, m_test, m_preset));
    FPInterfaceDesc* desc = cd ? cd->ScriptInterface(id) : nullptr;
    // Interfaces without a published descriptor answer the empty one, so
    // that their GetDesc never hands out null.
    return desc ? desc : FPInterface::EmptyDesc();
}

// ---- references and blocks ----

RefTargetHandle PFDataOperator::GetReference(int i) {
    if (i == kControlRef) return m_control;
    if (i == kParametersRef) return m_parameters;
    return nullptr;
}

void PFDataOperator::SetReference(int i, RefTargetHandle target) {
    if (i == kControlRef) m_control = dynamic_cast<IParamBlock2*>(target);
    if (i == kParametersRef) m_parameters = dynamic_cast<IParamBlock2*>(target);
}

IParamBlock2* PFDataOperator::GetParamBlock(int i) {
    if (i == 0) return m_control;
    if (i == 1) return m_parameters;
    return nullptr;
}

IParamBlock2* PFDataOperator::GetParamBlockByID(BlockID id) {
    if (id == kControlBlockID) return m_control;
    if (id == kParametersBlockID) return m_parameters;
    return nullptr;
}

int PFDataOperator::GetControlInt(ParamID id, int fallback) { return m_control ? m_control->GetInt(id) : fallback; }

void PFDataOperator::SetControlInt(ParamID id, int value) {
    if (m_control) m_control->SetValue(id, 0, value);
}

// ---- sub-anims ----

int PFDataOperator::NumExposedAnimatables() {
    const std::vector<ExposureEntryShape> shapes = ExposureShapes();
    const std::vector<ExposureEntryRead> read = ReadExposureEntries(shapes);
    int n = 0;
    for (size_t i = 0; i < shapes.size(); ++i)
        if (read[i].readable && IsAnimatableKind(shapes[i].kind)) ++n;
    return n;
}

int PFDataOperator::NumSubs() {
    if (!m_control || !m_parameters) return 0;
    int n = NumExposedAnimatables() + 1 + kNumIconSubs;
    if (m_preset) {
        if (!m_control->GetInt(kCtl_ExposeActivity)) n -= 1;
        if (!m_control->GetInt(kCtl_ExposeIcon)) n -= kNumIconSubs;
        return n;
    }
    return n + m_control->Count(kCtl_SubOperators);
}

namespace {

// What sub-anim i is: an exposed slot, a "Control" parameter or a sub-operator.
struct SubAnimRef {
    enum Kind { None, Exposed, Control, SubOperator } kind = None;
    int entry = -1;  // exposed: index in the "Parameters" lists; sub-operator: list index
    ParamID id = -1;
};

}  // namespace

static SubAnimRef ResolveSub(IParamBlock2* control, IParamBlock2* parameters, bool preset, int i) {
    SubAnimRef ref;
    if (!control || !parameters || i < 0) return ref;
    // 1. exposed animatable entries, in entry order (those the slots hold)
    if (IsExposureBlockConsistent(parameters)) {
        std::vector<ExposureEntryShape> shapes(size_t(parameters->Count(kExpKind)));
        for (int e = 0; e < int(shapes.size()); ++e)
            shapes[size_t(e)] = {parameters->GetInt(kExpKind, 0, e), parameters->GetInt(kExpWidth, 0, e)};
        const std::vector<ExposureEntryRead> read = ReadExposureEntries(shapes);
        for (int e = 0; e < int(shapes.size()); ++e) {
            if (!read[size_t(e)].readable || !IsAnimatableKind(shapes[size_t(e)].kind)) continue;
            if (i-- == 0) return {SubAnimRef::Exposed, e, ParamID(read[size_t(e)].slot)};
        }
    }
    // 2. the activity switch, 3. the icon parameters
    if (!preset || control->GetInt(kCtl_ExposeActivity)) {
        if (i-- == 0) return {SubAnimRef::Control, -1, kCtl_AnimatableActive};
    }
    if (!preset || control->GetInt(kCtl_ExposeIcon)) {
        for (ParamID id = kCtl_IconType; id <= kCtl_IconParameter3; ++id)
            if (i-- == 0) return {SubAnimRef::Control, -1, id};
    }
    // 4. the sub-operators
    if (!preset && i < control->Count(kCtl_SubOperators)) return {SubAnimRef::SubOperator, i, -1};
    return ref;
}

Animatable* PFDataOperator::SubAnim(int i) {
    SubAnimRef ref = ResolveSub(m_control, m_parameters, m_preset, i);
    switch (ref.kind) {
        case SubAnimRef::Exposed:
            return m_parameters->GetController(ref.id);
        case SubAnimRef::Control:
            return m_control->GetController(ref.id);
        case SubAnimRef::SubOperator:
            return m_control->GetReferenceTarget(kCtl_SubOperators, 0, ref.entry);
        default:
            return nullptr;
    }
}

TSTR PFDataOperator::SubAnimName(int i) {
    SubAnimRef ref = ResolveSub(m_control, m_parameters, m_preset, i);
    switch (ref.kind) {
        case SubAnimRef::Exposed: {
            const char* name = ref.entry < m_parameters->Count(kPar_EntryName)
                                   ? m_parameters->GetStr(kPar_EntryName, 0, ref.entry)
                                   : nullptr;
            return name ? name : "";
        }
        case SubAnimRef::Control: {
            int text = ref.id == kCtl_AnimatableActive ? IDS_ANIMATABLE_ACTIVE
                       : ref.id == kCtl_IconType       ? IDS_ICON_TYPE
                                                       : IDS_ICON_PARAMETER_1 + (ref.id - kCtl_IconParameter1);
            return GetStringOrEmpty(text);
        }
        case SubAnimRef::SubOperator: {
            ReferenceTarget* item = m_control->GetReferenceTarget(kCtl_SubOperators, 0, ref.entry);
            auto* view = item ? static_cast<IPDViewItem*>(item->GetInterface(PDVIEWITEM_INTERFACE)) : nullptr;
            return view ? TSTR(view->GetName()) : TSTR("");
        }
        default:
            return GetStringOrEmpty(IDS_PARAMETERS);
    }
}

int PFDataOperator::HasSubElements(int type) { return type == 1 && !m_preset ? NumSubs() : 0; }

BOOL PFDataOperator::IsAnimated() {
    if (m_control && m_control->GetInt(kCtl_HasExposureHeader) && m_parameters && m_parameters->IsAnimated())
        return TRUE;
    for (int i = 0; i < NumSubOperators(); ++i)
        if (ReferenceTarget* item = GetSubOperator(i); item && item->IsAnimated()) return TRUE;
    return FALSE;
}

int PFDataOperator::SetProperty(ULONG id, void* data) {
    if (id == kRenderTimeProperty) {
        if (data) m_renderTime = *static_cast<int*>(data);
        return TRUE;
    }
    return CorvaneTest::SetProperty(id, data);
}

// ---- scene chunks ----

IOResult PFDataOperator::Save(ISave* isave) {
    ULONG written = 0;
    isave->BeginChunk(kVersionChunk);
    IOResult r = isave->Write(&m_version, sizeof m_version, &written);
    isave->EndChunk();
    if (r != IO_OK) return r;
    int zero = 0;
    isave->BeginChunk(kSecondVersionChunk);
    r = isave->Write(&zero, sizeof zero, &written);
    isave->EndChunk();
    return r;
}

IOResult PFDataOperator::Load(ILoad* iload) {
    IOResult r;
    while ((r = iload->OpenChunk()) == IO_OK) {
        int* target = nullptr;
        switch (iload->CurChunkID()) {
            case kVersionChunk:
                target = &m_version;
                break;
            case kSecondVersionChunk:
                target = &m_secondVersion;
                break;
            default:
                break;  // chunks of other versions are passed over
        }
        if (target) {
            int value = 0;
            ULONG read = 0;
            r = iload->Read(&value, sizeof value, &read);
            if (r == IO_OK && read != sizeof value) r = IO_ERROR;  // a truncated chunk
            if (r == IO_OK) *target = value;
        }
        iload->CloseChunk();
        if (r != IO_OK) return r;
    }
    if (r != IO_END) return r;
    m_version = 1;
    // The exposure tables are checked once the whole file is read.
    iload->RegisterPostLoadCallback(&m_exposureCheck);
    return IO_OK;
}

// ---- cloning ----

ReferenceTarget* PFDataOperator::Clone(RemapDir& remap) {
    auto* clone = new PFDataOperator(m_icon, m_test, m_preset, true);
    clone->ReplaceReference(kControlRef, remap.CloneRef(m_control));
    clone->ReplaceReference(kParametersRef, remap.CloneRef(m_parameters));
    BaseClone(this, clone, remap);
    // The clone is a new operator: its own Test channel and selection key.
    clone->DrawKeys();
    clone->RepairExposureTables();
    clone->ShareMasterActivityTrack();
    return clone;
}

// ---- rendering ----

int PFDataOperator::RenderBegin(TimeValue t, ULONG flags) {
    m_inRender = true;
    for (int i = 0; i < NumSubOperators(); ++i)
        if (ReferenceTarget* item = GetSubOperator(i)) item->RenderBegin(t, flags);
    return 0;
}

int PFDataOperator::RenderEnd(TimeValue t) {
    for (int i = 0; i < NumSubOperators(); ++i)
        if (ReferenceTarget* item = GetSubOperator(i)) item->RenderEnd(t);
    m_inRender = false;
    return 0;
}

// ---- message routing ----

IParamMap2* PFDataOperator::ControlMap() { return m_control ? m_control->GetMap() : nullptr; }

void PFDataOperator::Refresh(WPARAM command) { RefreshUI(command, ControlMap()); }

// A selected sub-operator is held twice by the "Control" block, in
// SubOperators and in Selected_SubOperators, and its entries take whichever
// reference slots were free (a deselection or a delete leaves holes that new
// entries fill). What it sends is the graph's whichever entry has the lower
// slot: the block answers for every parameter that holds the sender.
bool PFDataOperator::ThroughSubOperators(RefTargetHandle target) {
    return m_control && target == m_control && m_control->LastNotifyThrough(kCtl_SubOperators);
}

ParamID PFDataOperator::ControlChangeParam() {
    const ParamID id = m_control->LastNotifyParamID();
    // A change of a selected sub-operator, not of the selection.
    if (id == kCtl_SelectedSubOperators && m_control->LastNotifyThrough(kCtl_SubOperators)) return kCtl_SubOperators;
    return id;
}

RefResult PFDataOperator::RouteControlChange(ParamID id) {
    if (m_presetSaving) return REF_STOP;
    if (id != kCtl_HasExposableParameters) SyncHasExposableParameters();
    switch (id) {
        case kCtl_IconType:
            Refresh(kRolloutCommandLayout);
            [[fallthrough]];
        case kCtl_IconParameter1:
        case kCtl_IconParameter2:
        case kCtl_IconParameter3:
            m_iconValidity.SetEmpty();  // the icon mesh is built again at its next use
            break;
        case kCtl_ColorCoordinated:
            NotifyDependents(FOREVER, PART_ALL, kMsgColorCoordinationChanged);
            break;
        case kCtl_AutoUpdate:
            Refresh(kRolloutCommandLayout);
            if (theHold.Holding()) {
                if (m_control->GetInt(kCtl_AutoUpdate) && m_updatePending) {
                    m_updatePending = false;
                    break;
                }
                return REF_STOP;
            }
            break;
        case kCtl_SubOperators: {
            // Undo and redo put the table back without passing through the
            // add and remove edits, so the output-order list may name
            // sub-operators that are no longer in the graph. It is built
            // again at the frame's next paint, once every record has played
            // (the table's slots are put back one record at a time).
            if (theHold.RestoreOrRedoing()) {
                m_outputOrderListValid = false;
                if (m_dataView && m_dataView->GetHWnd()) ::InvalidateRect(m_dataView->GetHWnd(), nullptr, FALSE);
            }
            if (IsIgnoringRefNodeChange()) return REF_STOP;
            // An open Expose window lists the graph as it is now: an item
            // deleted, put back, pasted or grouped changes what its tree
            // offers and where each item stands in the list.
            RefillExposeWindow();
            // The exposed fields of an item that left the graph, or came
            // back, are greyed or live again.
            RefreshExposedControls();
            Refresh(kRolloutCommandLayout);
            if (!theHold.Holding() || m_preset || m_control->GetInt(kCtl_AutoUpdate)) break;
            m_updatePending = true;
            return REF_STOP;
        }
        case kCtl_SelectedSubOperators:
        case kCtl_DisableByDependency:
        case kCtl_DefaultWidth:
        case kCtl_DefaultOffset:
        case kCtl_DefaultHeight:
        case kCtl_DefaultRangeType:
        case kCtl_DefaultRangeMin:
        case kCtl_DefaultRangeMax:
        case kCtl_ExposeMaxWidth:
        case kCtl_ExposeEntryKind:
        case kCtl_ExposeAsCheckBox:
            return REF_STOP;
        case kCtl_DataViewOpened:
        case kCtl_PDViewOriginX:
        case kCtl_PDViewOriginY:
        case kCtl_PDViewWidth:
        case kCtl_PDViewHeight:
        case kCtl_PDViewScrollX:
        case kCtl_PDViewScrollY:
        case kCtl_PDViewZoom:
        case kCtl_UseDynamicNamesForNew:
        case kCtl_AutoUpdateOnDataViewClose:
            // Where and how the Data View shows the graph, how it names new
            // items and whether closing it updates: no change of the
            // operator's work, so its particle system keeps what it computed.
            return REF_STOP;
        case kCtl_HasExposableParameters:
            // Follows the graph for the rollouts only: no change of the operator's work.
            Refresh(kRolloutCommandLayout);
            return REF_STOP;
        case kCtl_HasExposureHeader:
        case kCtl_ActivityType:
        case kCtl_DataViewLocked:
            Refresh(kRolloutCommandLayout);
            break;
        case kCtl_TimeOn:
            if (m_control->GetInt(kCtl_TimeOff) < m_control->GetInt(kCtl_TimeOn))
                m_control->SetValue(kCtl_TimeOff, 0, m_control->GetInt(kCtl_TimeOn));
            break;
        case kCtl_TimeOff:
            if (m_control->GetInt(kCtl_TimeOff) < m_control->GetInt(kCtl_TimeOn))
                m_control->SetValue(kCtl_TimeOn, 0, m_control->GetInt(kCtl_TimeOff));
            break;
        case kCtl_PDViewShowDepot:
            if (!m_control->GetInt(kCtl_PDViewShowDepot) && GetPDViewDescriptionType() == 1) {
                SetPDViewDescriptionType(0);  // redraws in turn
                return REF_STOP;
            }
            if (m_dataView) m_dataView->Redraw();
            return REF_STOP;
        case kCtl_PDViewDivider:
        case kCtl_PDViewDescriptionType:
        case kCtl_PDViewShowParameters:
            if (m_dataView) m_dataView->Redraw();
            return REF_STOP;
        default:
            break;
    }
    UpdatePViewUI(id);
    return REF_SUCCEED;
}

RefResult PFDataOperator::RouteParametersChange(ParamID id) {
    if (IsIgnoringRefNodeChange()) return REF_STOP;
    IParamMap2* parametersMap = m_parameters ? m_parameters->GetMap() : nullptr;
    bool bookkeeping = (id >= 0 && id <= 4) || id == 6 || (id >= 8 && id <= 10);
    if (bookkeeping) {
        // Only the last change of an edit finds the tables equal: it refills
        // an open Expose window, pulls the copied values and refreshes.
        ExposureTablesChanged();
    } else if (id >= kPar_FirstBoolSlot && id <= kPar_LastNodeListSlot) {
        if (m_exposureUpdating) return REF_STOP;
        if (id <= kPar_LastListSlot) {
            Refresh(kRolloutCommandRefresh);
            RefreshUI(kRolloutCommandRefresh, parametersMap);
        } else if (id <= kPar_LastNodeSlot && theHold.Holding() && !m_replacingSlotNode) {
            // A node picked into a slot stands for the closed group it belongs
            // to. A node's own change comes through the lowest slot holding
            // it; every other slot holding the same node stands for the same
            // group.
            // The slots are gathered first: a swap is a change of its own.
            std::vector<ParamID> slots;
            for (ParamID slot = kPar_FirstNodeSlot; slot <= kPar_LastNodeSlot; ++slot)
                if (slot == id || m_parameters->LastNotifyThrough(slot)) slots.push_back(slot);
            for (ParamID slot : slots) {
                INode* node = m_parameters->GetINode(slot);
                INode* head = node && node->IsGroupMember() ? GetOutermostClosedGroupHead(node) : node;
                if (head && head != node) {
                    m_replacingSlotNode = true;
                    m_parameters->SetValue(slot, 0, static_cast<ReferenceTarget*>(head));
                    m_replacingSlotNode = false;
                }
            }
        }
        // A node picked on the rollout goes on to the entry's source.
        if (id >= kPar_FirstNodeSlot && !m_replacingSlotNode) PullExposedValues(true);
    } else if (const int kind = KindOfSlot(id); kind >= kExposeInt && kind <= kExposeAngle && parametersMap) {
        // The value a spinner slot shares may have become a wire or stopped
        // being one: the rollout shows a wired slot read-only.
        if (!m_exposureUpdating) RefreshUI(kRolloutCommandRefresh, parametersMap);
    }
    if (m_exposureUpdating) return REF_STOP;
    UpdatePViewUI(id);
    if (parametersMap) parametersMap->Invalidate(id);
    return REF_SUCCEED;
}

RefResult PFDataOperator::NotifyRefChanged(Interval, RefTargetHandle hTarget, PartID& partID, RefMessage message) {
    switch (message) {
        case REFMSG_CHANGE:
            if (m_control && hTarget == m_control) return RouteControlChange(ControlChangeParam());
            if (m_parameters && hTarget == m_parameters)
                return RouteParametersChange(m_parameters->LastNotifyParamID());
            return REF_SUCCEED;
        case kMsgItemActivityChanged:
            if (m_control && hTarget == m_control) {
                SyncHasExposableParameters();
                RefillExposeWindow();  // an item switched off has nothing to expose
                NotifyDependents(FOREVER, PART_NONE, REFMSG_CHANGE);
                return REF_STOP;
            }
            return REF_SUCCEED;
        case kMsgItemChanged:
        case REFMSG_NODE_NAMECHANGE:
            // A renamed item (or one whose dynamic name came or went) is
            // listed by its new name in an open Expose window.
            if (ThroughSubOperators(hTarget)) RefillExposeWindow();
            return REF_SUCCEED;
        case kMsgItemSelectionChanged:
        case kMsgOutputOrderChanged:
            // The selection list follows the items' flags; an output whose
            // order changed pushes the others' orders away from its own.
            if (ThroughSubOperators(hTarget) && HasSubOperator(reinterpret_cast<ReferenceTarget*>(partID))) {
                auto* item = reinterpret_cast<ReferenceTarget*>(partID);
                if (message == kMsgItemSelectionChanged)
                    SyncSelectedSubOperator(item);
                else
                    ResolveOutputOrderCollision(item);
                return REF_STOP;
            }
            return REF_SUCCEED;
        case kMsgInputTypesChanged:
            // What a sub-operator accepts or outputs changed: the open editor
            // builds its items again.
            if (ThroughSubOperators(hTarget)) {
                SendToDataMap(this, kDataMapRebuild);
                SendToDataMap(this, WM_PAINT);
            }
            return REF_SUCCEED;
        case kMsgItemBoxChanged:
        case kMsgValidityChanged:
            if (ThroughSubOperators(hTarget) && HasSubOperator(reinterpret_cast<ReferenceTarget*>(partID)))
                SendToDataMap(this, kDataMapRepaintSubOperator, WPARAM(partID));
            return REF_SUCCEED;
        case kMsgHostIgnored:
        case kMsgDataOperatorRolloutBase + 3:  // 80818
            return REF_STOP;
        case kMsgQueryPhaseFixed:
            if (m_test && partID) *reinterpret_cast<int*>(partID) = 1;
            return REF_STOP;
        case kMsgQueryOwnerOperator:
            if (partID) *reinterpret_cast<ICVNDataOperator**>(partID) = static_cast<ICVNDataOperator*>(this);
            return REF_STOP;
        case kMsgOutputChanged:
            m_outputOrderListValid = false;
            RefreshOutputOrderList();
            return REF_STOP;
        case kMsgSuspendRollouts:
            if (ThroughSubOperators(hTarget)) {
                RemoveParameterRollouts();
                SuspendRolloutUpdate();
            }
            return REF_SUCCEED;
        case kMsgResumeRollouts:
            if (ThroughSubOperators(hTarget)) ResumeRolloutUpdate();
            return REF_SUCCEED;
        case kMsgExposedValueChanged:
            // A source of copied values changed them: the copies follow.
            if (!m_control || hTarget != m_control) return REF_SUCCEED;
            if (HasSubOperator(reinterpret_cast<ReferenceTarget*>(partID))) {
                PullExposedValues(false);
                Refresh(kRolloutCommandLayout);
                RefreshUI(kRolloutCommandLabels, m_parameters ? m_parameters->GetMap() : nullptr);
                RefreshUI(kRolloutCommandRefresh, m_parameters ? m_parameters->GetMap() : nullptr);
            }
            return REF_STOP;
        case kMsgItemBlockReplaced:
            // An item made unique holds a copy of its block: an exposed value
            // of it shares the copy's controller, not the one its former
            // instances keep.
            // The Data View's rollouts of it are bound to the old block: they
            // are made again for the copy.
            if (ThroughSubOperators(hTarget) && HasSubOperator(reinterpret_cast<ReferenceTarget*>(partID))) {
                RelinkExposedControllers();
                if (m_dataView) m_dataView->FollowParamRollups();
                return REF_STOP;
            }
            return REF_SUCCEED;
        case kMsgOperatorNodeDeleted:
            // Through the "Control" block only the activity master's node speaks.
            if (!m_control || hTarget != m_control) return REF_SUCCEED;
            if (m_control->GetINode(kCtl_ActivityMaster) && DetachActivityMaster()) RefreshControlRollout();
            return REF_STOP;
        case kMsgDataOperatorRolloutBase + 5:  // 80820: the Data View lock
            if (m_control && hTarget == m_control) {
                ToggleDataViewLock();
                RefreshControlRollout();  // a refused prompt puts the button back too
            }
            return REF_STOP;
        case kMsgDataOperatorRolloutBase + 26:  // 80841: the activity master
            if (m_control && hTarget == m_control) {
                PickActivityMaster();
                RefreshControlRollout();  // a cancelled pick puts the button back too
            }
            return REF_STOP;
        case kMsgDataOperatorRolloutBase:  // 80815: refresh the rollout of the map in the part
            if (auto* map = reinterpret_cast<IParamMap2*>(partID)) {
                if (m_control && hTarget == m_control) RefreshUI(kRolloutCommandLayout, map);
                if (m_parameters && hTarget == m_parameters) {
                    RefreshUI(kRolloutCommandLabels, map);
                    RefreshUI(kRolloutCommandRefresh, map);
                }
            }
            return REF_STOP;
        case kMsgDataOperatorRolloutBase + 9:  // 80824: the rollouts closed
            if (!m_exposureUpdating) DestroyExposeWindows();
            return REF_STOP;
        case kMsgDataOperatorRolloutBase + 10:  // 80825 to 80832: a node or node-list slot is being picked
        case kMsgDataOperatorRolloutBase + 11:
        case kMsgDataOperatorRolloutBase + 12:
        case kMsgDataOperatorRolloutBase + 13:
        case kMsgDataOperatorRolloutBase + 14:
        case kMsgDataOperatorRolloutBase + 15:
        case kMsgDataOperatorRolloutBase + 16:
        case kMsgDataOperatorRolloutBase + 17:
        case kMsgDataOperatorRolloutBase + 18:  // 80833, 80834: a node list's "By List"
        case kMsgDataOperatorRolloutBase + 19: {
            const bool byList = message >= kMsgDataOperatorRolloutBase + 18;
            const int slot = int(message) - (byList ? 80710 : 80708);
            SetPickSlot(slot, FindSlotExposure(slot));
            TheExposureNodeValidator().Record(this, slot);
            if (byList && m_pickExposure) GetCOREInterface()->DoHitByNameDialog(this);
            return REF_STOP;
        }
        case kMsgDataOperatorRolloutBase + 20:  // 80835 to 80838: a list slot's pick
        case kMsgDataOperatorRolloutBase + 21:
        case kMsgDataOperatorRolloutBase + 22:
        case kMsgDataOperatorRolloutBase + 23:
            ChangeParamWithUndo(int(message) - 80710);
            return REF_STOP;
        case kMsgDataOperatorRolloutBase + 24:  // 80839, 80840: a list slot's row removed
        case kMsgDataOperatorRolloutBase + 25:
            RemoveParamItemWithUndo(int(message) - 80712, int(partID));
            return REF_STOP;
        case kMsgDataOperatorRolloutBase + 2:  // 80817: the Expose Parameters window
            OpenExposeDialog(nullptr);
            return REF_STOP;
        case kMsgDataOperatorRolloutBase + 1:  // 80816: Edit Data Flow
            OpenDataView();
            return REF_STOP;
        case kMsgDataOperatorRolloutBase + 4:  // 80819: Update
            ReleaseHeldBackUpdate();
            return REF_STOP;
        case kMsgDataOperatorRolloutBase + 6:  // 80821: Save Preset
            if (m_control && hTarget == m_control) SavePreset();
            return REF_STOP;
        case kMsgDataOperatorRolloutBase + 7:  // 80822: Load Preset
            if (m_control && hTarget == m_control) LoadPreset();
            return REF_STOP;
        case kMsgDataOperatorRolloutBase + 8:  // 80823: the parameter-wiring dialog
            OpenParamWireEditor();
            return REF_STOP;
        default:
            // Messages the operator has no business with pass on.
            return REF_SUCCEED;
    }
}

// ---- action calls and per-container bookkeeping ----

bool PFDataOperator::Init(IObject* container, Object* system, INode* systemNode, Tab<Object*>& actions,
                          Tab<INode*>& actionNodes) {
    InitSubOperators(m_stepContext, m_step, container, system, systemNode);
    return PFSimpleAction::Init(container, system, systemNode, actions, actionNodes);
}

bool PFDataOperator::Release(IObject* container) {
    // The step state forgets the container: it may be freed and its address
    // handed to a new one.
    ReleaseSubOperators(m_stepContext, m_step, container);
    return PFSimpleAction::Release(container);
}

IObject* PFDataOperator::GetCurrentState(IObject* container) {
    IObject* object = PFSimpleAction::GetCurrentState(container);
    auto* state = dynamic_cast<PFSimpleActionState*>(object);
    if (!state) return object;
    const int n = NumSubOperators();
    state->ExtraSlots().assign(static_cast<size_t>(std::max(n, 0)), std::nullopt);
    for (int i = 0; i < n; ++i) {
        ICVNSubOperator* subop = GetSubOperatorInterface(GetSubOperator(i));
        IObject* own = subop ? subop->GetCurrentState(container) : nullptr;
        if (auto* ownState = dynamic_cast<PFSimpleActionState*>(own))
            state->ExtraSlots()[static_cast<size_t>(i)] = ownState->RandGeneratorSlot();
        if (own) own->ReleaseIObject();
    }
    return state;
}

void PFDataOperator::SetCurrentState(IObject* object, IObject* container) {
    PFSimpleAction::SetCurrentState(object, container);
    auto* state = dynamic_cast<PFSimpleActionState*>(object);
    if (!state) return;
    const int n = std::min(NumSubOperators(), static_cast<int>(state->ExtraSlots().size()));
    for (int i = 0; i < n; ++i) {
        const std::optional<RandGenerator>& slot = state->ExtraSlots()[static_cast<size_t>(i)];
        ICVNSubOperator* subop = GetSubOperatorInterface(GetSubOperator(i));
        if (!slot || !subop) continue;
        PFSimpleActionState own;
        own.RandGeneratorSlot() = *slot;
        subop->SetCurrentState(&own, container);
    }
}

bool PFDataOperator::Has3dIcon() const { return m_control ? m_control->GetInt(kCtl_IsIcon) != 0 : m_icon; }

bool PFDataOperator::IsColorCoordinated() const {
    return m_control ? m_control->GetInt(kCtl_ColorCoordinated) != 0 : false;
}

bool PFDataOperator::Proceed(IObject* container, PreciseTimeValue timeStart, PreciseTimeValue& timeEnd, Object*, INode*,
                             INode* actionNode, IPFIntegrator*) {
    return ProceedOperatorStep(m_stepContext, m_step, container, timeStart, timeEnd, actionNode);
}

bool PFDataOperator::Proceed(IObject* container, PreciseTimeValue timeStart, PreciseTimeValue& timeEnd, Object*, INode*,
                             INode* actionNode, IPFIntegrator* integrator, BitArray& testResult, Tab<float>& testTime) {
    return ProceedTestStep(m_stepContext, m_step, container, timeStart, timeEnd, actionNode, integrator, testResult,
                           testTime);
}

void PFDataOperator::PreProceedBegin(IObject* container, PreciseTimeValue timeStart, PreciseTimeValue timeEnd) {
    EnterPrePhase(container, timeStart, timeEnd);
}
void PFDataOperator::PreProceedEnd(IObject* container, PreciseTimeValue) { LeavePrePhase(container); }
void PFDataOperator::PostProceedBegin(IObject* container, PreciseTimeValue) { EnterPostPhase(container); }
void PFDataOperator::PostProceedEnd(IObject* container, PreciseTimeValue time) { LeavePostPhase(container, time); }

void PFDataOperator::EnterPrePhase(IObject* container, PreciseTimeValue timeStart, PreciseTimeValue timeEnd) {
    m_step.EnterPrePhase(container, timeStart, timeEnd);
}
void PFDataOperator::LeavePrePhase(IObject* container) { m_step.LeavePrePhase(container); }
void PFDataOperator::EnterPostPhase(IObject* container) { m_step.EnterPostPhase(container); }
void PFDataOperator::LeavePostPhase(IObject* container, PreciseTimeValue time) {
    m_step.LeavePostPhase(container, time);
}

int PFDataOperator::RecordedPhase(IObject* container) const {
    return m_step.HasRecordedPhase(container) ? m_step.PhaseOf(container) : -1;
}

// ---- what the step asks of the operator ----

const PFDataOperator::StepContext::ControlSettings& PFDataOperator::StepContext::ControlReads() {
    return control_.Get(op.m_control, [this] {
        ControlSettings read;
        read.activityType = op.GetControlInt(kCtl_ActivityType, kActiveAlways);
        read.selectionKey = op.GetSelectionHandle();
        const int n = op.NumSubOperators();
        read.subOperators.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) read.subOperators.push_back(op.GetSubOperator(i));
        return read;
    });
}

int PFDataOperator::StepContext::GetActivityType() { return ControlReads().activityType; }

ReferenceTarget* PFDataOperator::StepContext::GetSubOperator(int index) {
    const std::vector<ReferenceTarget*>& list = ControlReads().subOperators;
    return index >= 0 && static_cast<size_t>(index) < list.size() ? list[static_cast<size_t>(index)] : nullptr;
}
TimeValue PFDataOperator::StepContext::GetTimeOn() { return op.GetControlInt(kCtl_TimeOn, 0); }
TimeValue PFDataOperator::StepContext::GetTimeOff() { return op.GetControlInt(kCtl_TimeOff, 4800); }

bool PFDataOperator::StepContext::IsActiveAt(TimeValue t) {
    return op.m_control ? op.m_control->GetInt(kCtl_AnimatableActive, t) != 0 : true;
}

int PFDataOperator::StepContext::GetRepeats(TimeValue t) {
    return repeats_.Get(
        op.m_control, [this, t] { return op.m_control ? op.m_control->GetInt(kCtl_Repeats, t) : 1; }, t);
}

TimeValue PFDataOperator::StepContext::GetCurrentTime() {
    if (op.m_inRender) return op.m_renderTime;
    Interface* ip = GetCOREInterface();
    return ip ? ip->GetTime() : 0;
}

// ---- global data ----

int PFDataOperator::GetSystemValueA(IObject* container) {
    Object* pf = GetPFObject(m_step.FindSystem(container));
    auto* values = pf ? static_cast<IPFSystemValues*>(pf->GetInterface(PFSYSTEMVALUES_INTERFACE)) : nullptr;
    return values ? values->NumParticles() : 0;
}

int PFDataOperator::GetSystemValueB(IObject* container) {
    Object* pf = GetPFObject(m_step.FindSystem(container));
    auto* system = pf ? static_cast<IPFSystem*>(pf->GetInterface(PFSYSTEM_INTERFACE)) : nullptr;
    return system ? system->GetParticleLimit() : 0;
}

int PFDataOperator::GetSystemValueC(IObject* container) {
    Object* pf = GetPFObject(m_step.FindSystem(container));
    auto* values = pf ? static_cast<IPFSystemValues*>(pf->GetInterface(PFSYSTEMVALUES_INTERFACE)) : nullptr;
    return values ? values->NumParticlesGenerated() : 0;
}

INode* PFDataOperator::GetSystemNode(IObject* container) { return m_step.FindSystemNode(container); }

int PFDataOperator::GetPrivateChannelID() {
    return m_control ? kPrivateChannelBase + m_control->GetInt(kCtl_PrivateChannelID) : 0;
}

Interface_ID PFDataOperator::GetPrivateChannelReadID() {
    return Interface_ID(ULONG(GetPrivateChannelID()), 0x1eb34500);
}

Interface_ID PFDataOperator::GetPrivateChannelWriteID() {
    return Interface_ID(ULONG(GetPrivateChannelID()), 0x1eb34501);
}

int PFDataOperator::GetSelectionHandle() { return m_control ? m_control->GetInt(kCtl_SelectionKey) : 0; }

// ---- profile tools ----

FPStatus ICVNProfileTools::_dispatch_fn(FunctionID fid, TimeValue, FPValue& result, FPParams* p) {
    auto time = [p](int i) { return p && i < p->Count() ? TimeValue((*p)[i].AsInt()) : TimeValue(0); };
    switch (fid) {
        case kProfileGetUse:
            result = FPValue::Bool(GetUseProfileTools());
            return FPS_OK;
        case kProfileSetUse:
            SetUseProfileTools(p && p->Count() > 0 && (*p)[0].AsBool());
            result.SetVoid();
            return FPS_OK;
        case kProfileGetPreCalcTime:
            result = FPValue::Float(GetPreCalcTime(time(0)));
            return FPS_OK;
        case kProfileGetNormalCalcTime:
            result = FPValue::Float(GetNormalCalcTime(time(0)));
            return FPS_OK;
        case kProfileGetPostCalcTime:
            result = FPValue::Float(GetPostCalcTime(time(0)));
            return FPS_OK;
        case kProfileGetCalcTime:
            result = FPValue::Float(GetCalcTime(time(0)));
            return FPS_OK;
        case kProfileGetCalcTimeForInterval:
            result = FPValue::Float(GetCalcTimeForInterval(time(0), time(1)));
            return FPS_OK;
        default:
            return FPS_NO_SUCH_FUNCTION;
    }
}

// ---- Data View lock ----

bool PFDataOperator::SetDataViewPassword(const char* password) {
    if (!m_control || !password) return false;
    std::string digest = MakePasswordDigest(password);
    if (digest.empty()) return false;
    m_control->SetValue(kCtl_DataViewPassword, 0, digest.c_str());
    return true;
}

bool PFDataOperator::CheckDataViewPassword(const char* password) {
    return m_control && PasswordMatches(m_control->GetStr(kCtl_DataViewPassword), password);
}

// ---- ICVNDataOperator: the graph lists ----

int PFDataOperator::NumSubOperators() { return m_control ? m_control->Count(kCtl_SubOperators) : 0; }

ReferenceTarget* PFDataOperator::GetSubOperator(int i) {
    if (!m_control || i < 0 || i >= m_control->Count(kCtl_SubOperators)) return nullptr;
    return m_control->GetReferenceTarget(kCtl_SubOperators, 0, i);
}

bool PFDataOperator::HasSubOperator(ReferenceTarget* item) {
    if (!item) return false;
    for (int i = 0; i < NumSubOperators(); ++i)
        if (GetSubOperator(i) == item) return true;
    return false;
}

int PFDataOperator::NumSelectedSubOperators() { return m_control ? m_control->Count(kCtl_SelectedSubOperators) : 0; }

ReferenceTarget* PFDataOperator::GetSelectedSubOperator(int i) {
    if (!m_control || i < 0 || i >= m_control->Count(kCtl_SelectedSubOperators)) return nullptr;
    return m_control->GetReferenceTarget(kCtl_SelectedSubOperators, 0, i);
}

int PFDataOperator::NumGroups() { return m_control ? m_control->Count(kCtl_Groups) : 0; }

ReferenceTarget* PFDataOperator::GetGroup(int i) {
    if (!m_control || i < 0 || i >= m_control->Count(kCtl_Groups)) return nullptr;
    return m_control->GetReferenceTarget(kCtl_Groups, 0, i);
}

bool PFDataOperator::HasGroup(ReferenceTarget* group) {
    if (!group) return false;
    for (int i = 0; i < NumGroups(); ++i)
        if (GetGroup(i) == group) return true;
    return false;
}

void PFDataOperator::NotifyStructureChanged(CStr& name) {
    NotifyDependents(FOREVER, reinterpret_cast<PartID>(&name), kMsgNodeNameQuery);
}

void PFDataOperator::SetPDViewScroll(int x, int y) {
    SetPDViewScrollX(x);
    SetPDViewScrollY(y);
}

void PFDataOperator::SetPDViewZoom(float zoom) {
    if (m_control) m_control->SetValue(kCtl_PDViewZoom, 0, zoom);
}

}  // namespace RADudeda
