// Input Custom: the sub-operator that reads the custom data channel an Output
// New creates, from its own particles (plain mode), from other particles of
// its own system found by the IDs on socket I2, or from particles of the
// proxy systems that the item on socket O1 lists.
//
// The link to the Output New is three values of the "Parameters" block: the
// reference (`Data_Channel`), the Output New's data handle when the link was
// made (`Data_Handle`), and a copy of its data type (parameter 0). The data
// operator checks and repairs links by handle through the exposure slots
// below; the type copy follows the Output New only inside undo holds, so
// before reading, the channel id's type bits are checked against the copy.
#pragma once

#include "suboperators/module/DataChannelLink.h"
#include "suboperators/module/PFSubopBase.h"
#include "host/params/ClassDesc2.h"
#include "host/params/IParamMap2.h"

namespace SubOperators {

constexpr Class_ID kPFSubopInputCustomClassID(0x43ca0702, 0x21083d00);

enum InputCustomParam : ParamID {
    kCustomDataType = 0,
    kCustomDataChannel = 1,
    kCustomDataHandle = 2,
    kCustomUseProxyParticles = 3,
    kCustomUseI2 = 4,
    kCustomI3Usage = 5,
};

class PFSubopInputCustom : public WithDataChannelLink<PFSubopBase> {
public:
    PFSubopInputCustom();

    // ---- reference target ----
    Class_ID ClassID() override { return kPFSubopInputCustomClassID; }
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;
    RefTargetHandle Clone(RemapDir& remap) override;
    ClassDesc* GetClassDesc() override;
    using ReferenceTarget::GetInterface;
    bool CalculateData(IObject* container, ICVNGlobalData* globals) override;
    bool IsValid() override;

    // ---- IPDViewItem ----
    using IPDViewItem::GetDynamicName;
    bool GetDynamicName(CStr& name, bool& extra) override;
    const char* GetDefaultName() override;
    bool HasOutput() override { return true; }
    CVNRawDataType GetOutputType() override;
    int NumInputs() override;
    int MaxInputs() override { return 3; }
    CVNRawDataType GetInputType(int i) override;
    bool CanFlip() override { return true; }

    // ---- ICVNDataExposure ----
    bool GetNodeList(Tab<INode*>& nodes, TimeValue t) override;
    int NumDataChannelLinks() override;

    // Links to the Output New chosen in the "Select Data Channel" dialog
    // (any type; in proxy mode also local-scope items of other operators).
    void PickDataChannel();
    // Links to the Output New `creator` as picking it does (handle, then
    // reference, inside one undo step); false when it is no Output New with
    // a channel id and a handle.
    bool LinkDataChannel(ReferenceTarget* creator);

    ReferenceTarget* GetDataChannel();
    DataChannelLink ChannelLink() const override;
    // Copies the linked Output New's type into parameter 0; true when it changed.
    bool CopyDataType();
};

ClassDesc2* GetPFSubopInputCustomDesc();

// The rollout's refresh: type text, link button, enabling.
void UpdateInputCustomControls(HWND dialog, IParamBlock2* block);

}  // namespace SubOperators
