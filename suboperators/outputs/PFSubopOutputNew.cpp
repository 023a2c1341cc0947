// Output New: its block, rollout, creator interface, handle rule and write step.
#include "suboperators/outputs/PFSubopOutputNew.h"

#include <ctime>
#include <set>

#include "host/base/Assert.h"
#include "host/object/Hold.h"
#include "host/object/RemapDir.h"
#include "host/params/IParamMap2.h"
#include "host/ui/Window.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"
#include "suboperators/module/SubOperators_Strings.h"

namespace SubOperators {

namespace {

constexpr const char* kSourceName = "PFSubopOutputNew";

const SubopClassInfo kInfo{kOutputNewClassID, "OutputNew", 660, 663, 662, 776};

PFSubopClassDescFor<PFSubopOutputNew> g_desc(kInfo);

// Dialog 377, the rollout: the data type list, the scope and the order group.
const DialogTemplate& RolloutTemplate() {
    static const DialogTemplate tmpl = [] {
        DialogTemplate t = RolloutDialog(95);
        t.items = {
            RolloutControl(WC_STATIC, 1449, SS_RIGHT, "Data Type:", 4, 4, 40, 8),
            RolloutControl(WC_COMBOBOX, 1419, kDropDownList | WS_TABSTOP, "", 48, 2, 56, 204),
            RolloutControl(WC_BUTTON, 1414, BS_GROUPBOX, "Data Access Scope:", 2, 17, 104, 24),
            RolloutControl(WC_BUTTON, 1450, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, "Local", 8, 28, 40, 10),
            RolloutControl(WC_BUTTON, 1451, BS_AUTORADIOBUTTON, "Global", 56, 28, 40, 10),
        };
        AppendOrderGroup(t.items, 44);
        return t;
    }();
    return tmpl;
}

const ResourceEntry kDialogs[] = {{RT_DIALOG, 377, &RolloutTemplate(), 1}};
const ModuleResources kDialogResources(kDialogs, std::size(kDialogs));

class PFSubopOutputNewDlgProc : public ParamMap2UserDlgProc {
public:
    INT_PTR DlgProc(TimeValue, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM) override {
        IParamBlock2* block = map ? map->GetParamBlock() : nullptr;
        if (msg == WM_INITDIALOG) OpenOutputRollout(map, hWnd, kMsgRolloutInit, true);
        if (msg == WM_COMMAND && LOWORD(wParam) == kRolloutCommandLayout && block) {
            // An Object-typed Output New writes nothing: scope and order do not
            // apply. (The history switch and the order spinners stay hidden
            // and disabled: the orders are typed.)
            const bool writes = block->GetInt(kONParamDataType, 0) != CVNRawDataType::Object.Type();
            for (int id : {1414, 1450, 1451, 1413, 1322, 1074, 1021, 1352, 1099, 1350, 1097})
                EnableControl(hWnd, id, writes);
            // The phase of an output in a Data Test stays Normal.
            if (writes && IsPhaseFixed(block)) DisablePhaseControls(hWnd);
        }
        return FALSE;
    }
};
PFSubopOutputNewDlgProc g_dlgProc;

constexpr OutputParamIDs kOrderParams{kONParamProceedType, kONParamHistory, kONParamExecutionOrder,
                                      kONParamPriorityOrder};

ParamBlockDesc2 g_paramsDesc(0, "Parameters", IDS_PARAMETERS, &g_desc, P_AUTO_CONSTRUCT | P_AUTO_UI, 0, 377,
                             IDS_PARAMETERS, 0, &g_dlgProc,  //
                             kONParamDataType, "Data_Type", TYPE_INT, P_RESET_DEFAULT, 0, p_default, 3, p_ui,
                             TYPE_INTCOMBOBOX, 1419, 10, 159, 559, 141, 160, 543, 558, 161, 162, 220, 119, p_vals, 1, 9,
                             2, 7, 10, 8, 6, 3, 4, 5, p_end,  //
                             kONParamScopeType, "Scope_Type", TYPE_RADIOBTN_INDEX, P_RESET_DEFAULT, 0, p_default, 0,
                             p_range, 0, 1, p_ui, TYPE_RADIO, 2, 1450, 1451, p_end,                                 //
                             kONParamDataHandle, "Data_Handle", TYPE_INT, P_RESET_DEFAULT, 0, p_default, 0, p_end,  //
                             p_end);
const bool g_orderParams = AddOrderParams(g_paramsDesc, kOrderParams);

std::unique_ptr<ParamBlockDesc2> g_inputsDesc = MakeInputsBlockDesc(&g_desc, 1);

// Every live Output New, so that a new handle can avoid the ones in use
// (items held by undo records included: they may come back).
// Never destroyed: an Output New that another module still holds when the
// process exits (a clipboard copy) leaves the list after this module's
// statics have ended.
std::set<PFSubopOutputNew*>& LiveItems() {
    static auto* items = new std::set<PFSubopOutputNew*>;
    return *items;
}

}  // namespace

ClassDesc2* GetPFSubopOutputNewDesc() { return &g_desc; }

int PFSubopOutputNew::NewDataHandle(std::uintptr_t salt) {
    // The counter separates items made within one second at addresses the
    // allocator reused; the calendar time separates sessions.
    static std::uint32_t counter = 0;
    std::uint32_t seconds = static_cast<std::uint32_t>(std::time(nullptr));
    std::uint32_t base = static_cast<std::uint32_t>(salt) + 0x9E3779B9u * ++counter;
    for (std::uint32_t attempt = 0; attempt < 64; ++attempt) {
        int handle = DrawDataHandle(seconds, base + attempt);
        if (handle != 0 && !FindByHandle(handle)) return handle;
    }
    // 64 draws that all collide cannot happen with fewer than about a
    // million live items; take the first free value.
    for (int handle = 1; handle <= 0xFFFFF; ++handle)
        if (!FindByHandle(handle)) return handle;
    return 1;
}

PFSubopOutputNew* PFSubopOutputNew::FindByHandle(int handle) {
    for (PFSubopOutputNew* item : LiveItems())
        if (item->m_pblock && item->GetDataHandle() == handle) return item;
    return nullptr;
}

PFSubopOutputNew::PFSubopOutputNew() : PFSubopOutputBase(kOrderParams, {830, 830, 831}, kSourceName) {
    g_desc.MakeAutoParamBlocks(this);
    SetHandleQuietly(NewDataHandle(reinterpret_cast<std::uintptr_t>(this)));
    LiveItems().insert(this);
}

PFSubopOutputNew::~PFSubopOutputNew() { LiveItems().erase(this); }

void PFSubopOutputNew::SetHandleQuietly(int handle) {
    if (!m_pblock) return;
    HoldSuspendGuard guard;
    m_pblock->SetValue(kONParamDataHandle, 0, handle);
}

ClassDesc* PFSubopOutputNew::GetClassDesc() { return &g_desc; }

ReferenceTarget* PFSubopOutputNew::Clone(RemapDir& remap) {
    auto* copy = CloneInto(new PFSubopOutputNew, remap);
    // A clone defines a channel of its own; readers linked to the source
    // stay with the source.
    copy->SetHandleQuietly(NewDataHandle(reinterpret_cast<std::uintptr_t>(this)));
    return copy;
}

BaseInterface* PFSubopOutputNew::GetInterface(Interface_ID id) {
    if (id == CVNDATACREATOR_INTERFACE) return static_cast<ICVNDataCreator*>(this);
    return PFSubopOutputBase::GetInterface(id);
}

int PFSubopOutputNew::GetDataChannelID() {
    if (!m_pblock) return 0;
    return CustomChannelNumber(m_pblock->GetInt(kONParamDataHandle, 0), m_pblock->GetInt(kONParamDataType, 0));
}

Interface_ID PFSubopOutputNew::GetReadInterfaceID() { return ParticleReadID(ULONG(GetDataChannelID())); }
Interface_ID PFSubopOutputNew::GetWriteInterfaceID() { return ParticleWriteID(ULONG(GetDataChannelID())); }

bool PFSubopOutputNew::RenewSharedDataHandle() {
    const int handle = GetDataHandle();
    bool shared = false;
    for (PFSubopOutputNew* item : LiveItems())
        if (item != this && item->m_pblock && item->GetDataHandle() == handle) shared = true;
    if (!shared) return false;
    SetHandleQuietly(NewDataHandle(reinterpret_cast<std::uintptr_t>(this)));
    return true;
}

bool PFSubopOutputNew::IsLocalScope() { return m_pblock && m_pblock->GetInt(kONParamScopeType, 0) == 0; }
bool PFSubopOutputNew::IsGlobalScope() { return m_pblock && m_pblock->GetInt(kONParamScopeType, 0) == 1; }

int PFSubopOutputNew::GetRand() { return GetDataHandle(); }

void PFSubopOutputNew::SetRand(int seed) {
    if (m_pblock) m_pblock->SetValue(kONParamDataHandle, 0, seed & 0xFFFFF);
}

int PFSubopOutputNew::GetDataHandle() { return m_pblock ? m_pblock->GetInt(kONParamDataHandle, 0) : 0; }

bool PFSubopOutputNew::GetNodeList(Tab<INode*>& nodes, TimeValue t) {
    if (!m_pblock || m_pblock->GetInt(kONParamDataType, 0) != CVNRawDataType::Object.Type()) return false;
    if (ICVNDataExposure* input = GetDataExposureInterface(GetInputNode(0))) input->GetNodeList(nodes, t);
    return true;
}

const char* PFSubopOutputNew::GetDefaultName() { return OutputText(661, "Output New "); }

CVNRawDataType PFSubopOutputNew::GetInputType(int) {
    if (!m_pblock) return CVNRawDataType::Undef;
    int type = m_pblock->GetInt(kONParamDataType, 0);
    return type >= 1 && type <= 10 ? CVNRawDataType(type) : CVNRawDataType::Undef;
}

bool PFSubopOutputNew::SetInputType(int, CVNRawDataType type) {
    if (!m_pblock || type.Type() < 1 || type.Type() > 10) return false;
    m_pblock->SetValue(kONParamDataType, 0, type.Type());
    return true;
}

bool PFSubopOutputNew::WriteData(IObject* container, ICVNGlobalData* globals) {
    AssertValidData(container);
    if (!container || !m_pblock || !globals) return false;
    IChannelContainer* channels = ChannelContainerOf(container);
    int n = ParticleCount(container);
    if (!channels || n < 0) return false;
    FilterView filter = ContainerFilter(container, n);

    int type = GetInputType(0).Type();
    if (type == 0) return false;
    if (type > 9) return true;
    // The handle's channel of another type (left by a write before the type
    // changed) goes: the handle names one channel, of the current type.
    const int handle = m_pblock->GetInt(kONParamDataHandle, 0);
    for (int i = channels->NumChannels() - 1; i >= 0; --i) {
        IObject* other = channels->GetChannel(i);
        if (!other) continue;
        for (int t = 1; t <= 9; ++t)
            if (t != type && other->GetInterface(ParticleReadID(ULONG(CustomChannelNumber(handle, t))))) {
                channels->RemoveChannel(i);
                break;
            }
    }
    // The channel is made even when nothing is written, so that readers and
    // Output Custom items of this step find it.
    bool transferable = m_pblock->GetInt(kONParamScopeType, 0) == 1;
    BaseInterface* channel =
        channels->EnsureInterface(GetWriteInterfaceID(), ChannelClassOfType(type), true, GetReadInterfaceID(),
                                  GetWriteInterfaceID(), transferable, globals->GetActionNode(), nullptr, nullptr);
    if (!channel) return false;
    if (filter.kind == FilterKind::Closed || n < 1) return true;
    IObject* data = StoredData(container);
    if (!data) return true;
    if (type <= 7 && !ChannelPart<BaseInterface>(data, ParticleReadID(ChannelWordOfType(type)))) return true;
    return CopyCustomData(type, data, channel, n, filter, false);
}

RefResult PFSubopOutputNew::NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                                             RefMessage message) {
    PartID self = reinterpret_cast<PartID>(static_cast<ReferenceTarget*>(this));
    if (message == REFMSG_CHANGE && m_pblock && hTarget == m_pblock) {
        ParamID id = m_pblock->LastNotifyParamID();
        switch (id) {
            case kONParamDataType:
                RefreshUI(kRolloutCommandLayout);
                if (theHold.Holding()) VerifyInputIntegrity(true);
                NotifyDependents(FOREVER, self, kMsgInputTypesChanged);
                RefreshUI(kRolloutCommandLayout);
                break;
            case kONParamDataHandle:
                RefreshUI(kRolloutCommandLayout);
                break;
            case kONParamProceedType:
            case kONParamHistory:
                NotifyDependents(FOREVER, self, kMsgOutputChanged);
                break;
            case kONParamExecutionOrder:
            case kONParamPriorityOrder:
                NotifyOrderChangeIfUser(id);
                NotifyDependents(FOREVER, self, kMsgOutputChanged);
                break;
            default:
                break;
        }
        UpdatePViewUI(id);
    } else if (message == kMsgInputTypesChanged && hTarget != m_pblock) {
        if (theHold.Holding()) VerifyInputIntegrity(true);
    } else if (message == kMsgRolloutInit) {
        RefreshUI(kRolloutCommandLayout, reinterpret_cast<IParamMap2*>(partID));
        return REF_STOP;
    } else if (message == kMsgRolloutCommand) {
        // "New Data Handle": one undo step around the new random value.
        theHold.Begin();
        SetRand(NewDataHandle(reinterpret_cast<std::uintptr_t>(this)));
        theHold.Accept(OutputText(664, "New Data Handle"));
        return REF_STOP;
    }
    return CVNSimpleSubOperator::NotifyRefChanged(changeInt, hTarget, partID, message);
}

}  // namespace SubOperators
