// Switch: relays the data of one of up to eight named inputs, all of one data
// type, to its output unchanged.
//
// Which input is relayed is the animatable `Active_Input`, which the owning
// Data Operator may expose with the input names as choices; with exactly two
// inputs the Render/Viewport switch relays the first while the host renders
// and the second otherwise. The Switch computes nothing: it shares the
// relayed input's data object, and its filter is the AND of its own filter
// socket and the relayed input's filter. Inputs that are not relayed are not
// evaluated.
//
// Inputs are named by the user. Adding and removing names are undo steps
// bracketed by message records, so the items wired to the Switch re-check
// their wiring after the edit, its undo and its redo; a removed input takes
// its wire with it and the later inputs move up with theirs. The rollout's
// "Add Input" asks for a name and "Remove Input" for the input to remove, in
// small modal dialogs; both then go through AddInput and RemoveInput.
#pragma once

#include "suboperators/module/PFSubopBase.h"

class ClassDesc2;

namespace SubOperators {

constexpr Class_ID kPFSubopSwitchClassID(0x43ca070e, 0x21083d00);

class PFSubopSwitch : public PFSubopBase {
public:
    enum ParamIDs : ParamID {
        kType = 0,
        kNames = 1,
        kActiveInput = 2,
        kRenderViewportSwitch = 3,
        kRenderViewportDisplay = 4,
    };
    static constexpr int kMaxInputs = 8;

    explicit PFSubopSwitch(bool loading = false);

    // ---- host object ----
    Class_ID ClassID() override { return kPFSubopSwitchClassID; }
    RefTargetHandle Clone(RemapDir& remap) override;
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;
    using CVNSimpleSubOperator::GetInterface;
    ClassDesc* GetClassDesc() override;

    // ---- Data View item ----
    const char* GetDefaultName() override { return "Switch "; }
    CVNRawDataType GetOutputType() override;
    int NumInputs() override;
    int MaxInputs() override { return kMaxInputs; }
    CVNRawDataType GetInputType(int socket) override;

    // ---- exposure ----
    int NumExposedParams() override;
    const char* GetExposedParam(int i, BlockID& block, ParamID& id) override;
    int NumChoices() override;
    const char* GetChoiceName(int i) override;
    ReferenceTarget* GetRelayedInputNode(TimeValue t) override;
    bool GetNodeList(Tab<INode*>& nodes, TimeValue t) override;
    // The one item that passes one of its inputs on: a data operator offers
    // it as the master switch of its exposed parameters.
    bool IsPassThrough() override { return true; }

    // ---- evaluation ----
    bool CalculateData(IObject* container, ICVNGlobalData* globals) override;
    bool CalculateFilter(IObject* container, ICVNGlobalData* globals) override;
    bool IsValid() override;

    // ---- editing (each one undo step) ----
    // False when the name exists (after telling the user), at 8 inputs or
    // without the block.
    bool AddInput(const char* name);
    bool RemoveInput(int index);
    // The rollout's buttons: ask the user (a proposed name, or which input),
    // then add or remove; a cancelled dialog changes nothing.
    void OnAddInput();
    void OnRemoveInput();

    // The data type of a `Type` code (0 Bool .. 9 Object; Undef otherwise).
    static CVNRawDataType TypeOfCode(int code);

private:
    // The input that is relayed now: the render/viewport rule, else
    // GetRelayedInputNode at t.
    ReferenceTarget* RelayedInput(TimeValue t);
};

ClassDesc2* GetPFSubopSwitchDesc();

}  // namespace SubOperators
