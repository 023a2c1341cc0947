// Output Custom: its block, rollout with the data channel pick, link
// operations, type adoption and write step.
#include "suboperators/outputs/PFSubopOutputCustom.h"

#include "core/CVNSelectDataChannel.h"
#include "core/CVNSimpleSubOperator.h"
#include "core/ICVNDataCreator.h"
#include "core/ICVNDataOperator.h"
#include "host/base/Assert.h"
#include "host/object/Hold.h"
#include "host/object/RemapDir.h"
#include "host/params/IParamMap2.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Window.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"
#include "suboperators/module/SubOperators_Strings.h"

namespace SubOperators {

namespace {

// Writes the data on its input into a custom channel that another item, the linked one, creates.
// The link is kept in the parameter block as an item and a handle, beside an adopted copy of the
// linked item's data type that sets this item's input type. PickDataChannel sets the link, and the
// change messages handled in NotifyRefChanged bring the adopted type, wires, validity and rollout
// into line with it. WriteData runs after the base class's CalculateData and copies only if
// adopted type, linked type and channel class agree.
constexpr const char* kSourceName = "PFSubopOutputCustom";

const SubopClassInfo kInfo{kOutputCustomClassID, "OutputCustom", 668, 671, 670, 776};

// Stands before the block descriptors because they are built with its address, and objects in one
// source file are initialized in the order they are defined.
PFSubopClassDescFor<PFSubopOutputCustom> g_desc(kInfo);

// Dialog 378, the rollout: the linked data type, the data channel button
// and the order group.
const DialogTemplate& RolloutTemplate() {
    // Built on the first call and then kept, since the resource table below stores the address of
    // this template.
    static const DialogTemplate tmpl = [] {
        DialogTemplate t = RolloutDialog(97);
        t.items = {
            RolloutControl(WC_STATIC, 1449, SS_RIGHT, "Data Type:", 4, 4, 40, 8),
            RolloutControl(WC_STATIC, 1419, SS_LEFT, "<Undefined>", 48, 4, 56, 8),
            RolloutControl(WC_BUTTON, 1414, BS_GROUPBOX, "Data Channel:", 2, 15, 104, 28),
            RolloutControl(CUSTBUTTONWINDOWCLASS, 1452, WS_TABSTOP, "None", 6, 26, 96, 12),
        };
        // The Data Channel box ends at 15 + 28 = 43, so the order group can start at 46; it ends
        // at 46 + 49 = 95.
        AppendOrderGroup(t.items, 46);
        return t;
    }();
    return tmpl;
}

const ResourceEntry kDialogs[] = {{RT_DIALOG, 378, &RolloutTemplate(), 1}};
const ModuleResources kDialogResources(kDialogs, std::size(kDialogs));

// Keeps no state: the one instance below serves the rollouts of all items of this class and finds
// the item's block through the map it is given.
class PFSubopOutputCustomDlgProc : public ParamMap2UserDlgProc {
public:
    INT_PTR DlgProc(TimeValue, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM) override {
        IParamBlock2* block = map ? map->GetParamBlock() : nullptr;
        if (msg == WM_INITDIALOG) {
            OpenOutputRollout(map, hWnd, kMsgRolloutInit, true);
        } else if (msg == WM_COMMAND && LOWORD(wParam) == kRolloutCommandLayout && block) {
            // Answers the item's own refresh request, not a user action. The type shown is the
            // adopted one from the block, which can differ from the linked item's type until it is
            // adopted.
            SetControlText(hWnd, 1419, DataTypeText(block->GetInt(kOCParamLinkedType, 0)));
            SetControlText(hWnd, 1452, LinkedItemName(block->GetReferenceTarget(kOCParamDataChannel, 0)).data());
        } else if (msg == WM_COMMAND && LOWORD(wParam) == 1452) {
            // The button opens no dialog here; the click is passed to the item, which runs the
            // pick in NotifyRefChanged.
            SendRolloutCommand(map, kMsgRolloutCommand);
        }
        return FALSE;
    }
};
PFSubopOutputCustomDlgProc g_dlgProc;

constexpr OutputParamIDs kOrderParams{kOCParamProceedType, kOCParamHistory, kOCParamExecutionOrder,
                                      kOCParamPriorityOrder};

// The linked type and the handle have no control tied to them, so the item sets them itself when
// the link changes. The superclass id limits Data_Channel to sub-operators.
ParamBlockDesc2 g_paramsDesc(0, "Parameters", IDS_PARAMETERS, &g_desc, P_AUTO_CONSTRUCT | P_AUTO_UI, 0, 378,
                             IDS_PARAMETERS, 0, &g_dlgProc,                                                         //
                             kOCParamLinkedType, "", TYPE_INT, P_RESET_DEFAULT, 0, p_default, 0, p_end,             //
                             kOCParamDataChannel, "Data_Channel", TYPE_REFTARG, 0, 0, p_sclassID, kSubOperatorSuperClassID, p_end,                        //
                             kOCParamDataHandle, "Data_Handle", TYPE_INT, P_RESET_DEFAULT, 0, p_default, 0, p_end,  //
                             p_end);
// The variable exists so that the call runs during static initialization. It must follow
// g_paramsDesc, which it extends, and come before the first item builds its blocks.
const bool g_orderParams = AddOrderParams(g_paramsDesc, kOrderParams);

std::unique_ptr<ParamBlockDesc2> g_inputsDesc = MakeInputsBlockDesc(&g_desc, 1);

}  // namespace

ClassDesc2* GetPFSubopOutputCustomDesc() { return &g_desc; }

PFSubopOutputCustom::PFSubopOutputCustom() : WithDataChannelLink(kOrderParams, SubopIcons{833, 856, 829}, kSourceName) {
    // Creates the parameter blocks from the descriptors above, so a new item starts with its
    // defaults, such as linked type 0 (undefined).
    g_desc.MakeAutoParamBlocks(this);
}

ClassDesc* PFSubopOutputCustom::GetClassDesc() { return &g_desc; }

ReferenceTarget* PFSubopOutputCustom::Clone(RemapDir& remap) { return CloneInto(new PFSubopOutputCustom, remap); }

ReferenceTarget* PFSubopOutputCustom::LinkedItem() { return ChannelLink().Creator(); }

// Built from the block on each call and not cached, so LinkedItem and LinkedType follow a change
// to either link parameter at once.
DataChannelLink PFSubopOutputCustom::ChannelLink() const { return {m_pblock, kOCParamDataChannel, kOCParamDataHandle}; }

// The live type, taken from the linked item's input 0, or 0 without a link. GetInputType reports
// the adopted copy instead; comparing the two shows whether the link has moved on.
int PFSubopOutputCustom::LinkedType() {
    IPDViewItem* linked = GetPDViewItemInterface(LinkedItem());
    return linked ? linked->GetInputType(0).Type() : 0;
}

const char* PFSubopOutputCustom::GetDefaultName() { return OutputText(669, "Output Custom "); }

CVNRawDataType PFSubopOutputCustom::GetInputType(int) {
    if (!m_pblock) return CVNRawDataType::Undef;
    int type = m_pblock->GetInt(kOCParamLinkedType, 0);
    // Codes outside 1 to 9 would not name a type, so a stored 0 or 10 gives an undefined input.
    return type >= 1 && type <= 9 ? CVNRawDataType(type) : CVNRawDataType::Undef;
}

bool PFSubopOutputCustom::GetDynamicName(CStr& name, bool& animated) {
    animated = false;
    if (!m_pblock) return false;
    name = LinkedItemName(LinkedItem());
    return true;
}

bool PFSubopOutputCustom::IsValid() {
    // Settles an undetermined state as invalid when no usable item is linked. Otherwise the base
    // class makes its own checks.
    if (m_validity == kValidityUndetermined && (!m_pblock || !GetPDViewItemInterface(LinkedItem())))
        m_validity = kValidityInvalid;
    return CVNSimpleSubOperator::IsValid();
}

// ---- link operations ----

int PFSubopOutputCustom::NumDataChannelLinks() { return ChannelLink().Handle() != 0 ? 1 : 0; }

bool PFSubopOutputCustom::PickDataChannel(ReferenceTarget* creator) {
    ICVNDataCreator* channel = GetDataCreatorInterface(creator);
    ICVNDataExposure* exposure = GetDataExposureInterface(creator);
    // An id or handle of 0 means that the item has no channel to link to. Such a pick is refused
    // before the hold opens, leaving the old link and the undo list as they were.
    if (!m_pblock || !channel || channel->GetDataChannelID() == 0 || !exposure || exposure->GetDataHandle() == 0)
        return false;
    theHold.Begin();
    // The handle goes first because setting the channel sends the message on which the type is
    // adopted, and that step reads the whole link. The open hold makes both changes one undo step
    // and is also what permits the adoption.
    m_pblock->SetValue(kOCParamDataHandle, 0, exposure->GetDataHandle());
    m_pblock->SetValue(kOCParamDataChannel, 0, creator);
    theHold.Accept(OutputText(167, "Parameter Change"));
    return true;
}

// ---- write step ----

bool PFSubopOutputCustom::WriteData(IObject* container, ICVNGlobalData*) {
    // The result is false for a failure and true for data written or nothing to write, which is
    // why the early exits below differ.
    AssertValidData(container);
    if (!container || !m_pblock) return false;
    IChannelContainer* channels = ChannelContainerOf(container);
    int n = ParticleCount(container);
    if (!channels || n < 0) return false;
    IObject* data = StoredData(container);
    ReferenceTarget* linked = LinkedItem();
    ICVNDataCreator* creator = GetDataCreatorInterface(linked);
    // An empty container, data skipped by a closed filter and an unset link are normal cases, not
    // failures.
    if (n < 1 || !data || !creator) return true;
    Interface_ID writeID = creator->GetWriteInterfaceID();
    IObject* channel = channels->GetPrivateInterface(writeID, nullptr, nullptr);
    // The container has no channel under the linked item's write id, so there is nothing to fill;
    // none is created here.
    if (!channel) return true;
    FilterView filter = ContainerFilter(container, n);
    if (filter.kind == FilterKind::Closed) return true;

    int type = GetInputType(0).Type();
    if (type == 0) return false;
    if (type > 9) return true;
    // The type this item adopted, the linked Output New's type and the class
    // of the channel found must agree: the adopted type follows the link only
    // under undo, and a link restored by handle may point at another type.
    // A channel is never written through the interface of another type.
    auto* base = ChannelPart<IParticleChannel>(channel, PARTICLECHANNEL_INTERFACE);
    // For example, an adopted 3 (Real) with a link now at 5 (Vector) fails here, before any value
    // is written.
    if (type != LinkedType() || !base || base->GetClassID() != ChannelClassOfType(type)) return false;
    // allParts is true, so a Pair or Complex input lacking a sub-channel fails as a whole and
    // leaves the channel unchanged.
    return CopyCustomData(type, data, channel->GetInterface(writeID), n, filter, true);
}

// ---- messages ----

RefResult PFSubopOutputCustom::NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                                                RefMessage message) {
    PartID self = reinterpret_cast<PartID>(static_cast<ReferenceTarget*>(this));
    const bool fromBlock = m_pblock && hTarget == m_pblock;
    if (message == REFMSG_CHANGE && fromBlock) {
        // Read once at the start: the handling below can set other parameters, while the closing
        // UpdatePViewUI call still needs the id that caused this message.
        ParamID id = m_pblock->LastNotifyParamID();
        switch (id) {
            case kOCParamLinkedType:
                RefreshUI(kRolloutCommandLayout);
                // Wires that no longer fit the new type are dealt with under an open hold only, so
                // that the change to them can be undone together with the type.
                if (theHold.Holding()) VerifyInputIntegrity(true);
                NotifyDependents(FOREVER, self, kMsgInputTypesChanged);
                VerifyValidity();
                break;
            case kOCParamDataChannel:
                // While a preset is being saved the link change is not acted on: no type is
                // adopted and dependents are not told.
                if (m_presetSaveMode) return REF_STOP;
                if (theHold.Holding() && m_pblock->GetInt(kOCParamLinkedType, 0) != LinkedType()) {
                    // Adopts the new type, such as 5 over a stored 3. SetValue calls this handler
                    // again for kOCParamLinkedType, which refreshes the rollout, wires and
                    // validity, so this pass can return early.
                    m_pblock->SetValue(kOCParamLinkedType, 0, LinkedType());
                    NotifyDependents(FOREVER, self, kMsgItemBoxChanged);
                    return REF_SUCCEED;
                }
                RefreshUI(kRolloutCommandLayout);
                VerifyValidity();
                break;
            case kOCParamDataHandle:
                // The handle is set together with the channel, whose own message does the work;
                // reacting here would act on a half-changed link.
                return REF_STOP;
            case kOCParamProceedType:
            case kOCParamHistory:
                NotifyDependents(FOREVER, self, kMsgOutputChanged);
                break;
            case kOCParamExecutionOrder:
            case kOCParamPriorityOrder:
                // Two messages with different conditions: the order change is reported for held
                // edits outside the setters, the general output change in both cases.
                NotifyOrderChangeIfUser(id);
                NotifyDependents(FOREVER, self, kMsgOutputChanged);
                break;
            default:
                break;
        }
        UpdatePViewUI(id);
    } else if (message == REFMSG_NODE_NAMECHANGE && fromBlock) {
        // The name on the button and in the item box is the linked item's, so renaming that item
        // has to redraw both.
        RefreshUI(kRolloutCommandLayout);
        UpdatePViewUI(kOCParamDataChannel);
        NotifyDependents(FOREVER, self, kMsgItemBoxChanged);
    } else if (message == kMsgInputTypesChanged) {
        if (theHold.Holding()) {
            if (m_pblock && m_pblock->GetInt(kOCParamLinkedType, 0) != LinkedType()) {
                // The linked item may have changed its input type. Setting the adopted type runs
                // the kOCParamLinkedType case, which checks the wires itself; with equal types
                // they are checked directly below.
                m_pblock->SetValue(kOCParamLinkedType, 0, LinkedType());
                return REF_SUCCEED;
            }
            VerifyInputIntegrity(true);
        }
    } else if (message == kMsgItemDeleted && fromBlock && partID &&
               reinterpret_cast<ReferenceTarget*>(partID) == LinkedItem()) {
        // The handle is cleared first so that the message from clearing the channel already sees
        // an empty link. LinkedType is then 0, and under a hold the adopted type follows to 0.
        m_pblock->SetValue(kOCParamDataHandle, 0, 0);
        m_pblock->SetValue(kOCParamDataChannel, 0, nullptr);
    } else if (message == kMsgRolloutInit) {
        // The part carries the map of the rollout being opened, so that rollout is the one
        // refreshed. REF_STOP keeps the message from travelling on to further dependents.
        RefreshUI(kRolloutCommandLayout, reinterpret_cast<IParamMap2*>(partID));
        return REF_STOP;
    } else if (message == kMsgRolloutCommand) {
        // Output New items of every type but Object; those of other data
        // operators only when global.
        PickDataChannel(SelectOutputNewSubop(this, 0, false));
        return REF_STOP;
    }
    return CVNSimpleSubOperator::NotifyRefChanged(changeInt, hTarget, partID, message);
}

}  // namespace SubOperators
