// ICVNDataOutput: the interface of output sub-operators, the graph's sinks.
// The data operator orders outputs by phase, execution order and priority,
// lets each write its computed values into the container, and asks which
// standard channels it writes. The core only asks whether an item answers it.
#pragma once

#include "host/base/ClassID.h"
#include "host/object/FPInterface.h"

class IObject;
class ICVNGlobalData;

constexpr Interface_ID CVNDATAOUTPUT_INTERFACE(0x39ae3003, 0x1eb34500);

class ICVNDataOutput : public FPMixinInterface {
public:
    Interface_ID GetID() override { return CVNDATAOUTPUT_INTERFACE; }
    FPInterfaceDesc* GetDesc() override { return GetDescByID(CVNDATAOUTPUT_INTERFACE); }

    // Phase in which the output runs: 0 Pre, 1 Normal, 2 Post.
    virtual int GetProceedType() = 0;
    // The output must run on every step, not only at the current scene time.
    virtual bool IsHistoryDependent() = 0;
    virtual int GetExecutionOrder() = 0;
    // False when the output has no parameter block.
    virtual bool SetExecutionOrder(int order) = 0;
    // The output deletes or spawns particles.
    virtual bool ChangesAmount() = 0;
    virtual int GetPriorityOrder() = 0;
    virtual bool SetPriorityOrder(int order) = 0;
    virtual bool WriteData(IObject* container, ICVNGlobalData* globals) = 0;
    // Bit mask of the standard particle channels the output writes.
    virtual bool GetChannelMask(int& mask, int& mapChannel) = 0;
};
