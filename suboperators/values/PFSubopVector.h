// The Vector sub-operator (class PFSubopVector): one vector for every particle
// of a container.
//
// The vector is given by three components in one of seven coordinate types:
// float, percent or angle triplets, or Cartesian, spherical or cylindrical
// coordinates in world units. A random variation can offset the components,
// a vector of world length can be spread within a cone (divergence) and be a
// speed or acceleration given per frame or second. It mirrors the Scalar
// (PFSubopValue.h) in its evaluation frame, units, sync times, exposure and
// controller sharing through seven E sockets; a rollout button re-expresses
// the current vector in the next coordinate system.
#pragma once

#include "suboperators/values/PFSubopValue.h"

namespace SubOperators {

constexpr Class_ID kPFSubopVectorClassID(0x43ca070c, 0x21083d00);

enum PFSubopVectorParam : ParamID {
    kVectorType = 0,
    kVectorAngleX = 1,
    kVectorAngleY = 2,
    kVectorAngleZ = 3,
    kVectorAxialRadius = 4,
    kVectorBearing = 5,
    kVectorCoordX = 6,
    kVectorCoordY = 7,
    kVectorCoordZ = 8,
    kVectorFloatX = 9,
    kVectorFloatY = 10,
    kVectorFloatZ = 11,
    kVectorLatitude = 12,
    kVectorPercentX = 13,
    kVectorPercentY = 14,
    kVectorPercentZ = 15,
    kVectorRadius = 16,
    kVectorUseLengthVariation = 17,
    kVectorUseDivergence = 18,
    kVectorAngleVariation = 19,
    kVectorFloatVariation = 20,
    kVectorLengthVariation = 21,
    kVectorPercentVariation = 22,
    kVectorDivergence = 23,
    kVectorUseAsSpeed = 24,
    kVectorUnitsPerType = 25,
    kVectorSyncType = 26,
    kVectorRandomSeed = 27,
    kVectorUseE1 = 28,  // .. kVectorUseE1 + 6 = "Use_E7"
    kVectorUseAsAcceleration = 35,
};

enum PFSubopVectorType : int {
    kVectorFloatTriplet = 0,
    kVectorCartesian = 1,
    kVectorSpherical = 2,
    kVectorCylindrical = 3,
    kVectorPercentTriplet = 4,
    kVectorEulerAngles = 5,
    kVectorRollPitchYaw = 6,
};

// The three component parameters and the variation parameter of a type;
// false for an unknown type.
bool VectorComponentParams(int type, ParamID (&components)[3], ParamID& variation);
// The vector the components a, b, c give in that type.
Point3 VectorFromComponents(int type, float a, float b, float c);
// Types whose vector has a world length: Cartesian, spherical, cylindrical.
constexpr bool IsLengthTyped(int type) { return type >= kVectorCartesian && type <= kVectorCylindrical; }

class PFSubopVector : public PFSubopValueBase {
public:
    explicit PFSubopVector(BOOL loading = FALSE);

    // ---- host object ----
    Class_ID ClassID() override { return kPFSubopVectorClassID; }
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;
    RefTargetHandle Clone(RemapDir& remap) override;
    ClassDesc* GetClassDesc() override;
    bool CalculateData(IObject* container, ICVNGlobalData* globals) override;

    // ---- IPDViewItem ----
    using IPDViewItem::GetDynamicName;
    bool GetDynamicName(CStr& name, bool& timeDependent) override;
    const char* GetDefaultName() override;
    CVNRawDataType GetOutputType() override { return CVNRawDataType::Vector; }
    int NumInputs() override;
    int MaxInputs() override { return 7; }
    void SetInputNode(int i, ReferenceTarget* source) override;
    CVNRawDataType GetInputType(int i) override;

    // ---- ICVNDataExposure ----
    int NumExposedParams() override;
    const char* GetExposedParam(int i, BlockID& block, ParamID& id) override;
    int NumChoices() override;

    // Re-expresses the current vector in the next coordinate system
    // (Cartesian -> cylindrical -> spherical -> Cartesian; Euler angles <->
    // roll, pitch and yaw), reading and writing at the current time.
    void SwitchCoordinateSystem();
    // After a change of the type: no wire stays on a component or variation
    // the rollout no longer shows (FollowShownFields).
    void FollowShownComponents();

private:
    bool UseE(int socket);
    bool DivergenceApplies();
};

ClassDesc2* GetPFSubopVectorDesc();

}  // namespace SubOperators
