// Output New: the output that defines a custom particle data channel of one
// data type, identified by a random 20-bit data handle the item draws for
// itself. Its write step makes sure the channel exists in the container and
// copies its input into it.
//
// The channel number is 0x5500000 + 16 * handle + type, so every handle owns
// sixteen numbers; read and write ids are (number, 0x1eb34500/0x1eb34501).
// Other items never name the channel: they keep a reference to the Output New
// and a copy of its handle, and take the ids from its ICVNDataCreator.
// Local scope makes a channel that stays in the event whose container got it;
// global scope one that travels with the particles.
#pragma once

#include <cstdint>

#include "core/ICVNDataCreator.h"
#include "suboperators/outputs/PFSubopOutputBase.h"

namespace SubOperators {

enum OutputNewParam : ParamID {
    kONParamDataType = 0,
    kONParamScopeType = 1,
    kONParamDataHandle = 2,
    kONParamProceedType = 3,
    kONParamHistory = 4,
    kONParamExecutionOrder = 5,
    kONParamPriorityOrder = 6,
};

// The channel number of a handle and a data type, in 32-bit arithmetic.
constexpr int CustomChannelNumber(int handle, int dataType) {
    return int(std::uint32_t(0x5500000) + std::uint32_t(16) * std::uint32_t(handle) + std::uint32_t(dataType));
}

class PFSubopOutputNew : public PFSubopOutputBase, public ICVNDataCreator {
public:
    PFSubopOutputNew();
    ~PFSubopOutputNew() override;

    void GetClassName(TSTR& s) override { s = "OutputNew"; }
    Class_ID ClassID() override { return kOutputNewClassID; }
    ClassDesc* GetClassDesc() override;
    ReferenceTarget* Clone(RemapDir& remap) override;
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;
    using PFSubopOutputBase::GetInterface;
    BaseInterface* GetInterface(Interface_ID id) override;
    FPInterfaceDesc* GetDescByID(Interface_ID id) override { return PFSubopOutputBase::GetDescByID(id); }

    // ---- ICVNDataCreator ----
    int GetDataChannelID() override;
    Interface_ID GetReadInterfaceID() override;
    Interface_ID GetWriteInterfaceID() override;
    bool IsLocalScope() override;
    bool RenewSharedDataHandle() override;

    // ---- ICVNSubOperator: the data handle is the item's random value ----
    bool SupportRand() override { return true; }
    int GetRand() override;
    void SetRand(int seed) override;

    // ---- ICVNDataExposure ----
    bool GetNodeList(Tab<INode*>& nodes, TimeValue t) override;
    int GetDataHandle() override;
    bool IsGlobalScope() override;
    int NumDataChannelLinks() override { return 0; }

    // ---- IPDViewItem ----
    const char* GetDefaultName() override;
    int NumInputs() override { return 1; }
    int MaxInputs() override { return 1; }
    CVNRawDataType GetInputType(int i) override;
    bool SetInputType(int i, CVNRawDataType type) override;

    bool WriteData(IObject* container, ICVNGlobalData* globals) override;

    // A new data handle drawn with the salt (an object address) and a
    // running counter, so that items made in the same second differ. Never 0
    // (an unlinkable handle) and never a handle another live Output New holds.
    static int NewDataHandle(std::uintptr_t salt);
    // The live Output New holding a handle, or null.
    static PFSubopOutputNew* FindByHandle(int handle);

private:
    void SetHandleQuietly(int handle);
};

ClassDesc2* GetPFSubopOutputNewDesc();

}  // namespace SubOperators
