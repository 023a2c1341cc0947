// ICVNGlobalData: what a sub-operator may ask of the data operator that runs
// it while it computes. The data operator passes a pointer to its
// implementation with every evaluation call; it is never looked up by id.
#pragma once

#include "host/base/ClassID.h"
#include "host/object/FPInterface.h"
#include "host/particles/PreciseTimeValue.h"

class IObject;
class INode;
class IParamBlock2;

constexpr Interface_ID CVNGLOBALDATA_INTERFACE(0x24d663ee, 0x1eb34500);

class ICVNGlobalData : public FPMixinInterface {
public:
    Interface_ID GetID() override { return CVNGLOBALDATA_INTERFACE; }
    FPInterfaceDesc* GetDesc() override { return GetDescByID(CVNGLOBALDATA_INTERFACE); }

    // Start and end of the current integration step; the end is "now".
    virtual PreciseTimeValue GetTimeStart() = 0;
    virtual PreciseTimeValue GetTimeEnd() = 0;
    // The particle system that owns the container: its particle count, its
    // particle limit and the number of particles generated so far.
    virtual int GetSystemValueA(IObject* container) = 0;
    virtual int GetSystemValueB(IObject* container) = 0;
    virtual int GetSystemValueC(IObject* container) = 0;
    virtual INode* GetActionNode() = 0;
    virtual IParamBlock2* GetControlBlock() = 0;
    virtual ParamID GetIconTypeParamID() = 0;
    virtual ParamID GetIconParamID(int i) = 0;
    virtual INode* GetSystemNode(IObject* container) = 0;
    // The data operator's private Test channel.
    virtual int GetPrivateChannelID() = 0;
    virtual Interface_ID GetPrivateChannelReadID() = 0;
    virtual Interface_ID GetPrivateChannelWriteID() = 0;
};
