// ICVNDataCreator: the interface of the item that creates a custom particle
// data channel (Output New). Items that read the channel find it through the
// ids this interface answers.
#pragma once

#include "host/base/ClassID.h"
#include "host/object/FPInterface.h"

constexpr Interface_ID CVNDATACREATOR_INTERFACE(0x2f716015, 0x1eb34500);

class ICVNDataCreator : public FPMixinInterface {
public:
    Interface_ID GetID() override { return CVNDATACREATOR_INTERFACE; }
    FPInterfaceDesc* GetDesc() override { return GetDescByID(CVNDATACREATOR_INTERFACE); }

    // The custom channel's id word and its read and write interface ids.
    virtual int GetDataChannelID() = 0;
    virtual Interface_ID GetReadInterfaceID() = 0;
    virtual Interface_ID GetWriteInterfaceID() = 0;
    // The channel belongs to one event rather than to the whole system.
    virtual bool IsLocalScope() = 0;
    // Gives the creator a data handle of its own when another live creator
    // holds the same one (two operators loaded from one preset file); true
    // when the handle changed. Items linked to this creator keep the old
    // handle until they are brought in step with it. A creator without a
    // handle of its own answers false.
    virtual bool RenewSharedDataHandle() { return false; }
};
