// The scene-facing interfaces of the particle engine: what a particle group,
// an action list, a group-selecting operator, the display and render
// operators and the Particle View items answer by id, and GetPFObject, the
// one road from an object reference to its particle interfaces.
//
// The group-selection and Particle View item parts are published to scripts
// like the action parts (PFActions.h): through the descriptors the object's
// class carries, found by GetDescByID.
#pragma once

#include "host/particles/PFActions.h"
#include "host/base/Strings.h"
#include "host/ui/WinDefs.h"

class IParamBlock2;
class ReferenceTarget;
class IParamMap2;
class ViewExp;
class IPoint2;
class Box3;

// The object whose particle interfaces answer for `object`: the object
// itself, or the base object under a modifier stack; null for null. Callers
// then ask it for the interface they need, which ordinary objects lack.
Object* GetPFObject(Object* object);

// A particle group: the particles of one event of one system.
class IParticleGroup : public BaseInterface {
public:
    Interface_ID GetID() override { return PARTICLEGROUP_INTERFACE; }
    virtual INode* GetParticleSystem() = 0;
    virtual IObject* GetParticleContainer() = 0;
    virtual INode* GetActionList() = 0;
};

// The initial events of a system (those with the host's Birth).
class IPFInitialEvents : public BaseInterface {
public:
    Interface_ID GetID() override { return PFINITIALEVENTS_INTERFACE; }
    virtual int NumInitialActionLists() = 0;
    virtual INode* GetInitialActionList(int index) = 0;
};

// Function ids of the published group-selection part.
enum PFGroupSelectionFunction : FunctionID {
    kPFGroupSelection_GetSelectionHandle = 0,
};

// An operator that selects particles by group answers its selection key.
class IPFGroupSelection : public FPMixinInterface {
public:
    Interface_ID GetID() override { return PFGROUPSELECTION_INTERFACE; }
    FPInterfaceDesc* GetDesc() override { return GetDescByID(PFGROUPSELECTION_INTERFACE); }
    virtual int GetSelectionHandle() = 0;

protected:
    FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) override;
};

// Display operators: drawing the particles of a container in a viewport.
class IPFViewport : public BaseInterface {
public:
    Interface_ID GetID() override { return PFVIEWPORT_INTERFACE; }
    virtual int Display(IObject* container, TimeValue time, Object* system, INode* systemNode, INode* groupNode,
                        ViewExp* vpt, int flags) = 0;
    virtual int HitTest(IObject* container, TimeValue time, Object* system, INode* systemNode, INode* groupNode,
                        ViewExp* vpt, int type, int crossing, int flags, IPoint2* p) = 0;
    virtual void GetWorldBoundBox(IObject* container, TimeValue time, Object* system, INode* systemNode,
                                  INode* groupNode, ViewExp* vpt, Box3& box) = 0;
    virtual void GetLocalBoundBox(IObject* container, TimeValue time, Object* system, INode* systemNode,
                                  INode* groupNode, ViewExp* vpt, Box3& box) = 0;
    virtual DWORD GetWireColor() const = 0;
    virtual void SetWireColor(DWORD color) = 0;
    virtual void MaybeEnlargeViewportRect(IObject* container, TimeValue time, ViewExp* vpt, RECT& rect) {
        (void)container, (void)time, (void)vpt, (void)rect;
    }
};

// Render operators: their presence marks an operator as the one whose
// private visibility channel decides what renders.
class IPFRender : public BaseInterface {
public:
    Interface_ID GetID() override { return PFRENDER_INTERFACE; }
    virtual int NumRenderedParticles(IObject* container, TimeValue time) = 0;
};

// Function ids of the published Particle View item part.
enum PViewItemFunction : FunctionID {
    kPViewItem_NumPViewParamBlocks = 0,
    kPViewItem_GetPViewParamBlock = 1,
    kPViewItem_HasComments = 2,
    kPViewItem_GetComments = 3,
    kPViewItem_SetComments = 4,
};

// A Particle View item: its blocks, comments, icons and rollups.
class IPViewItem : public FPMixinInterface {
public:
    Interface_ID GetID() override { return PVIEWITEM_INTERFACE; }
    FPInterfaceDesc* GetDesc() override { return GetDescByID(PVIEWITEM_INTERFACE); }
    virtual int NumPViewParamBlocks() const { return 0; }
    virtual IParamBlock2* GetPViewParamBlock(int index) const {
        (void)index;
        return nullptr;
    }
    virtual bool HasComments(INode* actionNode) const = 0;
    virtual const char* GetComments(INode* actionNode) const = 0;
    virtual void SetComments(INode* actionNode, const char* comments) = 0;
    virtual HBITMAP GetActivePViewIcon() { return nullptr; }
    virtual HBITMAP GetInactivePViewIcon() { return nullptr; }
    virtual HBITMAP GetTruePViewIcon() { return nullptr; }
    virtual HBITMAP GetFalsePViewIcon() { return nullptr; }
    // A suffix the Particle View adds to the item's name.
    virtual bool HasDynamicName(TSTR& nameSuffix) {
        (void)nameSuffix;
        return false;
    }
    virtual int NumPViewParamMaps() const { return 0; }
    virtual IParamMap2* GetPViewParamMap(int index) const {
        (void)index;
        return nullptr;
    }

protected:
    FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) override;
};

// The Particle View object: the panel that shows an action's parameters.
class IParticleObjectExt : public BaseInterface {
public:
    Interface_ID GetID() override { return PARTICLEOBJECTEXT_INTERFACE; }
    virtual void UpdatePViewUI(ReferenceTarget* action, ParamID id) = 0;
    virtual void ClearPViewUI(ReferenceTarget* action) = 0;
    // Builds the panel's parameter rollup again for what it shows, or empties it.
    virtual void RefreshParamRollup() {}
    virtual void ClearParamRollup() {}
};
