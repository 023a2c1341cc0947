// Object: gives every particle one property of the placement of a scene
// object: the index of the object whose pivot is closest, the particle's
// position in an object's local coordinates, an object's rotation, pivot,
// scale, linear or angular velocity, whole transform, or the world position
// or velocity of a point given in an object's local coordinates.
//
// The objects come from the Select Object wired into socket O1 (its node
// list), optionally expanded into group members and children; the object
// index is the place in that expanded list. Optional sockets give a time per
// particle (T2), the object each particle looks at (I3), the particle
// position (V4) or a local point with its object index (P4). Only node
// transforms (pivots) are read, through the transform sources of
// ObjectTransformCache.h.
#pragma once

#include <vector>

#include "host/base/Tab.h"
#include "host/params/ClassDesc2.h"
#include "host/params/IParamMap2.h"
#include "suboperators/module/PFSubopBase.h"

class INode;

namespace SubOperators {

constexpr Class_ID kPFSubopObjectClassID(0x43ca070d, 0x21083d00);

enum ObjectParam : ParamID {
    kObjectType = 0,
    kObjectTimeSource = 1,  // without T2: 0 each particle's time, 1 the step's end
    kObjectStatic = 2,
    kObjectSubframe = 3,
    kObjectSeparateMembers = 4,
    kObjectSeparateChildren = 5,
    kObjectUseT2 = 6,
    kObjectUseI3 = 7,
    kObjectUseV4 = 8,
    kObjectStoredFlag9 = 9,    // stored, used by nothing
    kObjectStoredFlag10 = 10,  // stored, used by nothing
};

enum ObjectProperty : int {
    kClosestByPivot = 0,
    kLocalCoordinates = 1,
    kObjectRotation = 2,
    kObjectPivot = 3,
    kObjectScale = 4,
    kObjectSpeed = 5,
    kObjectSpin = 6,
    kObjectTM = 7,
    kPointPosition = 8,
    kPointSpeed = 9,
};

class PFSubopObject : public PFSubopBase {
public:
    PFSubopObject();

    // ---- reference target ----
    Class_ID ClassID() override { return kPFSubopObjectClassID; }
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;
    RefTargetHandle Clone(RemapDir& remap) override;
    ClassDesc* GetClassDesc() override;
    using ReferenceTarget::GetInterface;
    bool CalculateData(IObject* container, ICVNGlobalData* globals) override;

    // ---- IPDViewItem ----
    using IPDViewItem::GetDynamicName;
    bool GetDynamicName(CStr& name, bool& animated) override;
    const char* GetDefaultName() override;
    bool HasOutput() override { return true; }
    CVNRawDataType GetOutputType() override;
    int NumInputs() override;
    int MaxInputs() override { return 4; }
    CVNRawDataType GetInputType(int i) override;
    bool CanFlip() override { return true; }

    // Sends the output type to the rollout and the Data View maps (command 101).
    void UpdateOutputTypeLabel();
};

ClassDesc2* GetPFSubopObjectDesc();

// The reference objects' node list expanded as Separate_Group_Members
// (members) and Separate_Children (children) ask: a node with children that
// is not an open group head is replaced by its members and/or children, in
// the collectors' order; every other node stays. Object and Geometry share it.
std::vector<INode*> ExpandReferenceNodes(const Tab<INode*>& nodes, bool members, bool children);

// The output type of a property (Undef outside 0 to 9).
CVNRawDataType ObjectOutputType(int type);

// The rollout's enabling and description (command 100).
void UpdateObjectControls(HWND dialog, IParamBlock2* block);

}  // namespace SubOperators
