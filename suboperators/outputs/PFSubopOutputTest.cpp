// Output Test: its block, rollout, sockets and the write into the Data Test's
// private Test channel. The write picks once whether the flag and the time
// are one global value or one per particle, then loops over the channel's
// spans.
#include "suboperators/outputs/PFSubopOutputTest.h"

#include "host/base/Assert.h"
#include "host/object/Hold.h"
#include "host/object/RemapDir.h"
#include "host/params/IParamMap2.h"
#include "host/ui/Window.h"
#include "host/particles/PFInterfaces.h"
#include "host/scene/INode.h"
#include "host/scene/Object.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"
#include "suboperators/module/SubOperators_Strings.h"

namespace SubOperators {

namespace {

constexpr const char* kSourceName = "PFSubopOutputTest";

const SubopClassInfo kInfo{kOutputTestClassID, "OutputTest", 674, 677, 676, 835};

PFSubopClassDescFor<PFSubopOutputTest> g_desc(kInfo);

// Dialog 381, the rollout: the sense of the test, the T2 switch and the
// order group, whose phase buttons stay disabled (a Data Test evaluates only
// the Normal phase).
const DialogTemplate& RolloutTemplate() {
    static const DialogTemplate tmpl = [] {
        DialogTemplate t = RolloutDialog(91);
        t.items = {
            RolloutControl(WC_BUTTON, 1453, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, "True To Satisfy Test", 5, 4,
                           80, 10),
            RolloutControl(WC_BUTTON, 1454, BS_AUTORADIOBUTTON, "False To Satisfy Test", 5, 15, 81, 10),
            RolloutControl(WC_BUTTON, 1455, BS_AUTOCHECKBOX | WS_TABSTOP, "T2 As Event Exit Time", 5, 27, 86, 10),
        };
        AppendOrderGroup(t.items, 40, false);
        return t;
    }();
    return tmpl;
}

const ResourceEntry kDialogs[] = {{RT_DIALOG, 381, &RolloutTemplate(), 1}};
const ModuleResources kDialogResources(kDialogs, std::size(kDialogs));

class PFSubopOutputTestDlgProc : public ParamMap2UserDlgProc {
public:
    // Opening the rollout goes through OpenOutputRollout with kMsgRolloutInit, the message
    // NotifyRefChanged answers by refreshing the layout. The layout command then arrives here as a
    // WM_COMMAND, and the phase controls are disabled again on each one.
    INT_PTR DlgProc(TimeValue, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM) override {
        if (msg == WM_INITDIALOG) OpenOutputRollout(map, hWnd, kMsgRolloutInit, false);
        if (msg == WM_COMMAND && LOWORD(wParam) == kRolloutCommandLayout) DisablePhaseControls(hWnd);
        return FALSE;
    }
};
PFSubopOutputTestDlgProc g_dlgProc;

// These ids serve twice: AddOrderParams declares the parameters under them, and the constructor
// hands them to the base. Both must use the same set.
constexpr OutputParamIDs kOrderParams{kOTParamProceedType, kOTParamHistory, kOTParamExecutionOrder,
                                      kOTParamPriorityOrder};

// The radio index is the stored value: button 1453 gives 0, button 1454 gives 1. WriteData negates
// the condition for 1, so the order of the two buttons carries meaning.
ParamBlockDesc2 g_paramsDesc(0, "Parameters", IDS_PARAMETERS, &g_desc, P_AUTO_CONSTRUCT | P_AUTO_UI, 0, 381,
                             IDS_PARAMETERS, 0, &g_dlgProc,  //
                             kOTParamType, "Type", TYPE_RADIOBTN_INDEX, P_RESET_DEFAULT, 0, p_default, 0, p_range, 0, 1,
                             p_ui, TYPE_RADIO, 2, 1453, 1454, p_end,  //
                             kOTParamUseT2, "Use_T2", TYPE_BOOL, P_RESET_DEFAULT, 0, p_default, 0, p_ui,
                             TYPE_SINGLECHECKBOX, 1455, p_end,  //
                             p_end);
// The bool exists so that the call runs during static initialization. It must stay below
// g_paramsDesc, since objects in one source file are initialized from top to bottom.
const bool g_orderParams = AddOrderParams(g_paramsDesc, kOrderParams);

std::unique_ptr<ParamBlockDesc2> g_inputsDesc = MakeInputsBlockDesc(&g_desc, 2);

}  // namespace

ClassDesc2* GetPFSubopOutputTestDesc() { return &g_desc; }

PFSubopOutputTest::PFSubopOutputTest() : PFSubopOutputBase(kOrderParams, {836, 859, 834}, kSourceName) {
    g_desc.MakeAutoParamBlocks(this);
}

ClassDesc* PFSubopOutputTest::GetClassDesc() { return &g_desc; }

ReferenceTarget* PFSubopOutputTest::Clone(RemapDir& remap) { return CloneInto(new PFSubopOutputTest, remap); }

const char* PFSubopOutputTest::GetDefaultName() { return OutputText(675, "Output Test "); }

// The T2 socket exists while Use_T2 is on. Without a block the item still shows its Boolean
// socket.
int PFSubopOutputTest::NumInputs() {
    if (!m_pblock) return 1;
    return m_pblock->GetInt(kOTParamUseT2, 0) ? 2 : 1;
}

// The index is not checked against NumInputs: 1 is the time, any other index answers Bool, and
// socket 1 answers Time even while Use_T2 is off.
CVNRawDataType PFSubopOutputTest::GetInputType(int i) {
    if (!m_pblock) return CVNRawDataType::Undef;
    return i == 1 ? CVNRawDataType::Time : CVNRawDataType::Bool;
}

// The second input is evaluated here so that WriteData finds its times in the container of input
// 1. An unwired socket gives no interface and is passed over.
void PFSubopOutputTest::PullExtraInputs(IObject* container, ICVNGlobalData* globals) {
    if (!m_pblock->GetInt(kOTParamUseT2, 0)) return;
    if (ICVNSubOperator* second = GetSubOperatorInterface(GetInputNode(1))) second->GetData(container, globals);
}

// False means the write could not be done; true means it was done or there was nothing to write,
// as with an empty container, missing stored data or a closed filter.
bool PFSubopOutputTest::WriteData(IObject* container, ICVNGlobalData* globals) {
    AssertValidData(container);
    if (!container || !m_pblock) return false;
    IChannelContainer* channels = ChannelContainerOf(container);
    int n = ParticleCount(container);
    if (!channels || n < 0) return false;
    IObject* data = StoredData(container);
    if (n < 1 || !data) return true;
    if (!globals) return false;
    // The write id names the running test's private channel. A zero first part means no channel
    // was named, and the write fails before any lookup.
    Interface_ID writeID = globals->GetPrivateChannelWriteID();
    if (writeID.PartA() == 0) return false;
    INode* actionNode = globals->GetActionNode();
    if (!actionNode) return false;
    Object* owner = GetPFObject(actionNode->GetObjectRef());
    if (!owner) return false;
    // Only the running test's own channel is written; in a container that
    // holds none (an operator that is no test) there is nothing to decide.
    IObject* channel = channels->GetPrivateInterface(writeID, owner, actionNode);
    if (!channel) return true;

    FilterView filter = ContainerFilter(container, n);
    if (filter.kind == FilterKind::Closed) return true;
    // The condition is required, so a missing Boolean channel fails the write. The times read next
    // are optional and fall back to the start of the step.
    ValueStream<bool> condition = StreamOf<bool>(ReadOf<bool>(data, kBoolChannelWord), n);
    if (!condition) return false;
    ValueStream<PreciseTimeValue> t2;
    // T2 comes from the container of input 1, not from the stored data that holds the condition.
    // If that read gives nothing, t2 stays empty.
    if (m_pblock->GetInt(kOTParamUseT2, 0))
        t2 = StreamOf<PreciseTimeValue>(ReadOf<PreciseTimeValue>(InputData(1, container), kPTVChannelWord), n);

    auto* testWrite = dynamic_cast<IParticleChannelTestW*>(channel->GetInterface(writeID));
    if (!testWrite) return false;
    IParticleChannelBoolW* pass = testWrite->GetBoolChannel();
    IParticleChannelPTVW* exit = testWrite->GetTimeChannel();
    if (!pass || !exit) return false;

    // Comparing with != negates when invert is true: a condition of true gives a pass of false for
    // "False To Satisfy Test" and stays true for the other setting.
    const bool invert = m_pblock->GetInt(kOTParamType, 0) == 1;
    const PreciseTimeValue start = globals->GetTimeStart();
    // The fallback stream points at the local start, with step 0 so that each index reads the same
    // value. The local must therefore outlive the CopyValues call below.
    ValueStream<PreciseTimeValue> when = t2 ? t2 : ValueStream<PreciseTimeValue>{&start, 0};
    WriteFiltered<bool>(pass, nullptr, n, filter, condition.IsGlobal(),
                        [&](std::size_t i, bool) { return condition[i] != invert; });
    // The exit time is written for the particles the filter lets through, whether their pass flag
    // came out true or false.
    CopyValues<PreciseTimeValue>(exit, when, n, filter);
    return true;
}

RefResult PFSubopOutputTest::NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                                              RefMessage message) {
    if (message == REFMSG_CHANGE && m_pblock && hTarget == m_pblock) {
        ParamID id = m_pblock->LastNotifyParamID();
        // The cast to ReferenceTarget comes before the one to PartID, so a receiver that turns the
        // number back into a ReferenceTarget pointer gets the right address.
        PartID self = reinterpret_cast<PartID>(static_cast<ReferenceTarget*>(this));
        if (id == kOTParamUseT2) {
            RefreshUI(kRolloutCommandLayout);
            // Wires are checked only while an undo record is open, so that any wire dropped by the
            // check can be undone together with the parameter change.
            if (theHold.Holding()) VerifyInputIntegrity(true);
            NotifyDependents(FOREVER, self, kMsgInputTypesChanged);
            VerifyValidity();
        } else if (id == kOTParamProceedType || id == kOTParamHistory) {
            NotifyDependents(FOREVER, self, kMsgOutputChanged);
        } else if (id == kOTParamExecutionOrder || id == kOTParamPriorityOrder) {
            NotifyOrderChangeIfUser(id);
            NotifyDependents(FOREVER, self, kMsgOutputChanged);
        }
        UpdatePViewUI(id);
    } else if (message == kMsgInputTypesChanged && hTarget != m_pblock) {
        if (theHold.Holding()) VerifyInputIntegrity(true);
    } else if (message == kMsgRolloutInit) {
        // For this message partID carries the parameter map of the rollout being opened, so that
        // one map gets the layout. The message ends here and is not passed on.
        RefreshUI(kRolloutCommandLayout, reinterpret_cast<IParamMap2*>(partID));
        return REF_STOP;
    }
    return CVNSimpleSubOperator::NotifyRefChanged(changeInt, hTarget, partID, message);
}

}  // namespace SubOperators
