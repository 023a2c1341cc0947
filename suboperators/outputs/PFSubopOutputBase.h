// What the five output sub-operators share: the ICVNDataOutput answers read
// from their "Parameters" block, the common computation of their data (the
// item on input 0 is pulled and its data object kept for the container), the
// filter as the write steps see it and the order-change message.
//
// Outputs are the graph's sinks: the data operator asks each for its data
// (which pulls the whole upstream graph) and only then lets each write, so
// that every output of a run reads the container before any output changes
// it. An output's own "data" is therefore its input's data object, shared
// with one reference added, or none.
#pragma once

#include "core/BlockRevisionCache.h"
#include "core/CVNChannelInterfaces.h"
#include "core/ICVNDataOutput.h"
#include "core/ICVNGlobalData.h"
#include "host/params/ClassDesc2.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/particles/ParticleContainer.h"
#include "host/ui/Dialog.h"
#include "suboperators/module/DataChannelLink.h"
#include "suboperators/outputs/OutputWrites.h"
#include "suboperators/module/PFSubopBase.h"
#include "suboperators/module/RolloutControls.h"
#include "suboperators/module/PFSubopClassDesc.h"

class IParamMap2;
class RemapDir;

namespace SubOperators {

constexpr ULONG kOutputClassWord = 0x21083d00;
constexpr Class_ID kOutputStandardClassID(0x43ca0704, kOutputClassWord);
constexpr Class_ID kOutputCustomClassID(0x43ca0705, kOutputClassWord);
constexpr Class_ID kOutputNewClassID(0x43ca0706, kOutputClassWord);
constexpr Class_ID kOutputTestClassID(0x43ca0707, kOutputClassWord);
constexpr Class_ID kAmountChangeClassID(0x43ca070f, kOutputClassWord);

// The ids of the four common parameters in a class's "Parameters" block;
// -1 for a parameter the class does not have.
struct OutputParamIDs {
    ParamID proceedType;
    ParamID historyDependent;
    ParamID executionOrder;
    ParamID priorityOrder;
};

class PFSubopOutputBase : public PFSubopBase, public ICVNDataOutput {
public:
    // sourceName names the class's source file in assertion reports.
    PFSubopOutputBase(const OutputParamIDs& ids, const SubopIcons& icons, const char* sourceName);

    using CVNSimpleSubOperator::GetInterface;
    BaseInterface* GetInterface(Interface_ID id) override;
    // One answer for both bases that declare it (the item and the output
    // interface).
    FPInterfaceDesc* GetDescByID(Interface_ID id) override { return PFSubopBase::GetDescByID(id); }

    // ---- ICVNDataOutput ----
    int GetProceedType() override;
    bool IsHistoryDependent() override;
    int GetExecutionOrder() override;
    bool SetExecutionOrder(int order) override;
    bool ChangesAmount() override { return false; }
    int GetPriorityOrder() override;
    bool SetPriorityOrder(int order) override;
    bool GetChannelMask(int& mask, int& mapChannel) override {
        (void)mask, (void)mapChannel;
        return false;
    }

    // ---- IPDViewItem: an output has no output socket and cannot be mirrored ----
    bool HasOutput() override { return false; }
    CVNRawDataType GetOutputType() override { return CVNRawDataType::Undef; }
    bool CanFlip() override { return false; }

    bool CalculateData(IObject* container, ICVNGlobalData* globals) override;

    // True while this output's own order setter runs.
    bool InOrderSetter() const { return m_orderGuard; }

protected:
    // A class's condition before the filter (Output Standard's second input).
    virtual bool CanCalculate(IObject* container) {
        (void)container;
        return true;
    }
    // Items whose data must be computed before any output of the run writes
    // (a second input read by the write step).
    virtual void PullExtraInputs(IObject* container, ICVNGlobalData* globals) { (void)container, (void)globals; }

    // Reports, as the write steps' first act, a write without valid data.
    void AssertValidData(IObject* container);
    // The filter of the container as stored by the computation, for n particles.
    FilterView ContainerFilter(IObject* container, int n) const;
    // The data object stored for the container (input 0's), or null.
    IObject* StoredData(IObject* container) const { return outputData(container); }
    // The data the item on input i holds for the container (computed by the
    // run's GetData pass); null when nothing is wired or it has none.
    IObject* InputData(int i, IObject* container);

    // Handles a "Parameters" change naming an order parameter: under an open
    // hold and outside the own setters, tells the data operator.
    void NotifyOrderChangeIfUser(ParamID id);
    int GetParam(ParamID id) const;

    // The four common settings, which the operator asks of every output at
    // every step, read once per revision of the block.
    struct CommonSettings {
        int proceedType = -1;
        bool historyDependent = false;
        int executionOrder = -1;
        int priorityOrder = -1;
    };
    const CommonSettings& Common();
    BlockRevisionCache<CommonSettings> m_common;

    OutputParamIDs m_ids;
    const char* m_sourceName;
    bool m_orderGuard = false;
};

// The particle count of a container, or -1 when it answers no amount.
int ParticleCount(IObject* container);
IChannelContainer* ChannelContainerOf(IObject* container);

// ---- custom data channels ----

// Copies a data object of a type (1..9) into a custom channel's write
// interface (the part it answers under its write id): the passing particles
// with a filter, one global value for a global source without one, else
// every particle. For Pair and Complex each sub-channel decides globality by
// itself; a missing input sub-channel is skipped unless allParts is set, in
// which case it fails the copy. False when the channel part or a needed
// input part is missing or of another type.
bool CopyCustomData(int dataType, IObject* inputData, BaseInterface* channelWrite, int n, const FilterView& filter,
                    bool allParts);

// The typed read interface of a data object (null for none).
template <class T>
const IParticleChannelValueR<T>* ReadOf(IObject* data, ULONG word) {
    return ChannelPart<IParticleChannelValueR<T>>(data, ParticleReadID(word));
}

// A text of the module's string table (the outputs add their own texts to
// it); the fallback when the table lacks it.
const char* OutputText(int id, const char* fallback = "");

// ---- rollouts ----

// The rollout messages an output's procedure sends through its block: the
// opening (part: the parameter map) and a button's command (part 3).
constexpr RefMessage kMsgRolloutInit = kMsgSubOperatorRolloutBase;
constexpr RefMessage kMsgRolloutCommand = kMsgSubOperatorRolloutBase + 1;

// Appends the order group's parameters to an output's "Parameters" block
// descriptor, with the class's ids: "Proceed_Type" (the phase radio
// buttons), the unnamed history switch, "Execution_Order" and
// "Priority_Order" (typed spinners). True when all four were added.
bool AddOrderParams(ParamBlockDesc2& desc, const OutputParamIDs& ids);

// The group box every output rollout ends with, its top at y: the phase
// radio buttons, the hidden history check box and the typed execution and
// priority orders (their spinners hidden). Output Test creates the phase
// buttons disabled, Amount Change the priority order.
void AppendOrderGroup(std::vector<DialogItemTemplate>& items, short y, bool phaseEnabled = true,
                      bool priorityEnabled = true);

// Whether the data operator owning the block's item evaluates only the
// Normal phase (it is a test): asked through the block.
bool IsPhaseFixed(IParamBlock2* block);
// Disables the phase radio buttons and the history check box.
void DisablePhaseControls(HWND dialog);
// The common opening of an output rollout: the item refreshes the map
// (message `init` with the map as part); with askPhase, a test's data
// operator then has the phase controls disabled.
void OpenOutputRollout(IParamMap2* map, HWND dialog, RefMessage init, bool askPhase);
// Sends the item a rollout command through the block (part 3).
void SendRolloutCommand(IParamMap2* map, RefMessage message);

// The name of a data type code as rollouts show it ("Boolean" ... "Complex"),
// "<Undefined>" for any other code.
const char* DataTypeText(int code);

}  // namespace SubOperators
