// The Icon sub-operator (class PFSubopIcon): each particle measured against
// the icon of the Data Icon or Test Icon that runs the graph. The icon is a
// shape of the operator's "Control" block (Icon_Type) with three sizes
// (Icon_Parameter_1..3), placed by the operator's own node; its "Type" picks
// one of eighteen properties: points on, in and nearest to the icon, the
// distance, the inside status, the first contact of the particle's path, the
// icon's placement, motion, size and ID, and the normal, position and speed
// of an icon point.
//
// The icon is sampled as seldom as the settings allow: once at time 0 when it
// is static, once in the middle of the step, or once per tick of the step
// (again only when a tick leaves the validity of the last transform); a
// particle whose sample time lies outside the step gets a direct evaluation
// that serves later particles while their times stay inside its validity.
// The measures themselves are the host-free kernels of IconShapes and
// IconProperties; the evaluation chooses Type and shape once and then runs
// one loop over the particles.
#pragma once

#include "suboperators/module/PFSubopBase.h"

class ClassDesc2;

namespace SubOperators {

constexpr Class_ID kPFSubopIconClassID(0x43ca0711, 0x21083d00);

enum PFSubopIconParam : ParamID {
    kIconType = 0,
    kIconTimeSource = 1,  // 0: the particles' own times; 1: the step's end
    kIconStatic = 2,
    kIconSubframePlacement = 3,
    kIconSubframeGeometry = 4,
    kIconUseT1 = 5,
    kIconUseV3 = 6,  // "V2 As Particle Position"
    kIconUseV4 = 7,  // "V3 As Particle Speed"
    kIconLocalCoordinates = 8,
    kIconRandomSeed = 9,
    kIconUseE4 = 10,
};

// The eighteen Types (the values of "Type").
enum IconPropertyType : int {
    kIconClosestPoint = 0,
    kIconCollisionPoint = 1,
    kIconDistance = 2,
    kIconInside = 3,
    kIconLocalCoords = 4,
    kIconRotation = 5,
    kIconPivot = 6,
    kIconScale = 7,
    kIconSize = 8,
    kIconSpeed = 9,
    kIconSpin = 10,
    kIconTM = 11,
    kIconPointNormal = 12,
    kIconPointPosition = 13,
    kIconPointSpeed = 14,
    kIconRandomSurface = 15,
    kIconRandomVolume = 16,
    kIconID = 17,
};
constexpr int kIconTypeCount = 18;

// The output data type of a Type; Undef outside 0..17.
CVNRawDataType IconOutputTypeOf(int type);

class PFSubopIcon : public PFSubopBase {
public:
    explicit PFSubopIcon(BOOL loading = FALSE);

    // ---- host object ----
    Class_ID ClassID() override { return kPFSubopIconClassID; }
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;
    RefTargetHandle Clone(RemapDir& remap) override;
    ClassDesc* GetClassDesc() override;
    bool CalculateData(IObject* container, ICVNGlobalData* globals) override;

    // ---- ICVNSubOperator: the seed of the random points ----
    int NewRand() override;
    bool SupportRand() override { return true; }
    int GetRand() override;
    void SetRand(int seed) override;

    // ---- IPDViewItem ----
    using IPDViewItem::GetDynamicName;
    bool GetDynamicName(CStr& name, bool& timeDependent) override;
    const char* GetDefaultName() override;
    bool HasOutput() override { return true; }
    bool CanFlip() override { return true; }
    CVNRawDataType GetOutputType() override;
    int NumInputs() override;
    int MaxInputs() override { return 4; }
    void SetInputNode(int i, ReferenceTarget* source) override;
    CVNRawDataType GetInputType(int i) override;

    // ---- ICVNDataExposure ----
    int NumExposedParams() override;
    const char* GetExposedParam(int i, BlockID& block, ParamID& id) override;

    // Sends the current output type to the rollout and the Data View maps
    // that show this item's "Parameters" block (command 101).
    void UpdateOutputTypeLabel();

private:
    int Type();
    bool Flag(ParamID id);
};

ClassDesc2* GetPFSubopIconDesc();

}  // namespace SubOperators
