// ICVNDataExposure: how a data operator exposes a sub-operator's parameters on
// its own rollout and keeps the sub-operator's links valid: links to custom
// data channels (Output New items, kept by their data handle) and to scene
// nodes. Every operation has a neutral default here; sub-operators override
// the ones that apply to them. Slots 18 to 21 serve the routing and scene
// selection items.
#pragma once

#include "host/base/ClassID.h"
#include "host/base/Tab.h"
#include "host/base/Time.h"
#include "host/object/FPInterface.h"

class INode;
class ReferenceTarget;

constexpr Interface_ID CVNDATAEXPOSURE_INTERFACE(0x5770e27, 0x1eb34500);

class ICVNDataExposure : public FPMixinInterface {
public:
    Interface_ID GetID() override { return CVNDATAEXPOSURE_INTERFACE; }
    FPInterfaceDesc* GetDesc() override { return GetDescByID(CVNDATAEXPOSURE_INTERFACE); }

    // Number of parameters that may be exposed with the current settings.
    virtual int NumExposedParams() { return 0; }
    // Display name of exposable parameter i; sets its block (always 0, the
    // "Parameters" block) and parameter id.
    virtual const char* GetExposedParam(int i, BlockID& block, ParamID& id) {
        (void)i, (void)block, (void)id;
        return nullptr;
    }
    virtual int NumChoices() { return 0; }
    virtual const char* GetChoiceName(int i) {
        (void)i;
        return nullptr;
    }
    // The input item that a routing item passes on at time t.
    virtual ReferenceTarget* GetRelayedInputNode(TimeValue t) {
        (void)t;
        return nullptr;
    }
    // Drops references that may point outside the owning data operator.
    virtual void ClearExternalLinks() {}
    virtual void SetPresetSaveMode(bool on) = 0;
    virtual bool IsAcceptableNode(INode* node) {
        (void)node;
        return false;
    }
    // The scene nodes the item holds or outputs.
    virtual bool GetNodeList(Tab<INode*>& nodes, TimeValue t) {
        (void)nodes, (void)t;
        return false;
    }
    virtual bool SetNodeList(Tab<INode*>& nodes) {
        (void)nodes;
        return false;
    }
    // Output New's data handle.
    virtual int GetDataHandle() { return 0; }
    virtual int NumDataChannelLinks() { return 0; }
    virtual int GetLinkedDataHandle(int link) {
        (void)link;
        return 0;
    }
    virtual bool IsGlobalScope() { return false; }
    virtual void SetDataChannelLink(int link, ReferenceTarget* creator) { (void)link, (void)creator; }
    // True when unlinked or when the linked creator's handle equals the stored one.
    virtual bool IsDataChannelLinkValid(int link, int& creatorHandle) {
        (void)link, (void)creatorHandle;
        return true;
    }
    // With a creator: set the link; without: copy the linked creator's handle.
    virtual void UpdateDataChannelLink(int link, ReferenceTarget* creator) { (void)link, (void)creator; }
    // The creator that link `link` points to, or null.
    virtual ReferenceTarget* GetDataChannelLinkCreator(int link) {
        (void)link;
        return nullptr;
    }
    // The item passes one of its inputs on unchanged (only the Switch does):
    // the items a data operator offers as the master switch.
    virtual bool IsPassThrough() { return false; }
    // Opens the host's select-by-name dialog for the item's node list.
    virtual bool PickNodesByName() { return false; }
    // Removes entry i of the item's particle-system list.
    virtual bool RemoveListedSystem(int i) {
        (void)i;
        return false;
    }
    // The item lists particle systems.
    virtual bool IsSystemListMode() { return false; }
    // Refreshes the item's Show Data windows for time t.
    virtual void UpdateShowData(TimeValue t) = 0;
};
