// Output Custom: writes the value of its input into the custom data channel
// of an Output New it is linked to. It never makes the channel: it finds it
// in the container by the Output New's write id and writes only when the
// channel is there and holds the type the link promises.
//
// The link is a reference to the Output New plus a copy of its data handle,
// so that the data operator can repair it by handle after a preset load. The
// input type follows the linked Output New's data type (parameter 0).
#pragma once

#include "suboperators/outputs/PFSubopOutputBase.h"

namespace SubOperators {

enum OutputCustomParam : ParamID {
    kOCParamLinkedType = 0,
    kOCParamDataChannel = 1,
    kOCParamDataHandle = 2,
    kOCParamProceedType = 3,
    kOCParamHistory = 4,
    kOCParamExecutionOrder = 5,
    kOCParamPriorityOrder = 6,
};

class PFSubopOutputCustom : public WithDataChannelLink<PFSubopOutputBase> {
public:
    PFSubopOutputCustom();

    void GetClassName(TSTR& s) override { s = "OutputCustom"; }
    Class_ID ClassID() override { return kOutputCustomClassID; }
    ClassDesc* GetClassDesc() override;
    ReferenceTarget* Clone(RemapDir& remap) override;
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;
    bool IsValid() override;

    // ---- IPDViewItem ----
    const char* GetDefaultName() override;
    int NumInputs() override { return 1; }
    int MaxInputs() override { return 1; }
    CVNRawDataType GetInputType(int i) override;
    bool GetDynamicName(CStr& name, bool& animated) override;
    using IPDViewItem::GetDynamicName;

    // ---- data-channel link ----
    int NumDataChannelLinks() override;

    bool WriteData(IObject* container, ICVNGlobalData* globals) override;

    // The linked Output New, or null.
    ReferenceTarget* LinkedItem();
    DataChannelLink ChannelLink() const override;
    // Links to a creator under one undo step, as the pick does: copies its
    // handle, sets the reference and adopts its type. Refuses a creator
    // without a channel number or handle.
    bool PickDataChannel(ReferenceTarget* creator);

private:
    // The linked Output New's data type (0 without link).
    int LinkedType();
};

ClassDesc2* GetPFSubopOutputCustomDesc();

}  // namespace SubOperators
