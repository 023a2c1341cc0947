// Geometry: gives every particle one property of a set of reference objects
// with geometry: which object, surface point or vertex is closest, where a
// moving particle hits a surface, whether the particle is inside an object,
// an object's face count, size, area or volume, and (by surface location)
// the area or selection of a face. Thirty-seven properties are named; the
// Type parameter picks one, and the Type decides the output data type, the
// sockets in use and the rollout controls that apply.
//
// The objects come from the Select Object wired into socket O1 (its node
// list), optionally expanded into group members and children, and filtered
// down to nodes that yield a triangle mesh; the object index used by I3,
// compound indices and outputs is the place in that list. Every evaluation
// builds per-object caches of transforms, meshes and mesh trees and one tree
// over the objects (PFSubopGeometryCaches.h, PFSubopGeometryBSCacheTree.h),
// and frees them when it ends: nothing but the output channel outlives it.
// The evaluation itself lives in GeometryEvaluation.cpp; above the parallel
// grain the per-particle queries run over the worker threads once those
// caches are filled (random points and material samples stay on one thread).
#pragma once

#include "host/params/ClassDesc2.h"
#include "host/params/IParamMap2.h"
#include "suboperators/module/PFSubopBase.h"

namespace SubOperators {

constexpr Class_ID kPFSubopGeometryClassID(0x43ca0713, 0x21083d00);

enum GeometryParam : ParamID {
    kGeomType = 0,
    kGeomUseSubMaterial = 1,
    kGeomSubMaterialIndex = 2,
    kGeomMapChannel = 3,
    kGeomGradientDelta = 4,
    kGeomTimeSource = 5,  // without T2: 0 each particle's time, 1 the step's end
    kGeomStatic = 6,
    kGeomAnimatedSurface = 7,
    kGeomSafeMode = 8,
    kGeomSubframePlacement = 9,
    kGeomSubframeGeometry = 10,
    kGeomSeparateMembers = 11,
    kGeomSeparateChildren = 12,
    kGeomUseT2 = 13,
    kGeomUseI3 = 14,
    kGeomUseV4 = 15,
    kGeomUseV5 = 16,
    kGeomUseR6 = 17,
    kGeomStoredFlag18 = 18,  // shows that I3 is a compound index for the vertex Types
    kGeomStoredFlag19 = 19,  // shows that P4 is a surface location
    kGeomRandomSeed = 20,
    kGeomUseE7 = 21,
};

// The properties (values of "Type").
enum GeometryProperty : int {
    kGeomClosestObjectBySurface = 0,
    kGeomClosestObjectByVertex = 1,
    kGeomClosestPointBySurface = 2,
    kGeomClosestPointDistance = 3,
    kGeomClosestVertex = 4,
    kGeomCollisionPoint = 5,
    kGeomFaceArea = 6,
    kGeomFaceSelection = 7,
    kGeomInsideObjects = 8,
    kGeomNumberOfFaces = 9,
    kGeomNumberOfVertices = 10,
    kGeomObjectSize = 11,
    kGeomObjectSurface = 12,
    kGeomObjectVolume = 13,
    kGeomPointColor = 14,
    kGeomPointColor3D = 15,
    kGeomPointColorGradient = 16,
    kGeomPointColorGradient3D = 17,
    kGeomPointSelfIllumination = 18,
    kGeomPointMapping = 19,
    kGeomPointMappingGradient = 20,
    kGeomPointMaterialIndex = 21,
    kGeomPointNormal = 22,
    kGeomPointOpacity = 23,
    kGeomPointPosition = 24,
    kGeomPointSoftSelection = 25,
    kGeomPointSpeed = 26,
    kGeomRandomSurfacePoint = 27,
    kGeomRandomVolumePoint = 28,
    kGeomVertexColor = 29,
    kGeomVertexIllum = 30,
    kGeomVertexNormal = 31,
    kGeomVertexOpacity = 32,
    kGeomVertexPosition = 33,
    kGeomVertexSelection = 34,
    kGeomVertexSpeed = 35,
    kGeomClosestPointByNormal = 36,
};
constexpr int kGeomTypeCount = 37;

// The output type of a property (Undef outside 0 to 36).
CVNRawDataType GeometryOutputType(int type);
// The property's name and description texts (string ids); 0 outside 0 to 36.
int GeometryNameString(int type);
int GeometryDescriptionString(int type);

// Which sockets a property uses with the given switches.
struct GeometrySwitches {
    bool useT2 = false, useI3 = false, useV4 = false, useV5 = false, useR6 = false, useE7 = false;
};
bool GeometryHasP4(int type);
bool GeometryIsVertexType(int type);
bool GeometryCanUseI3(int type);
bool GeometryCanUseV4(int type);
bool GeometryCanUseV5(int type);
bool GeometryCanUseR6(int type);
bool GeometryIsRandomType(int type);
// The input type of socket i (Undef for a socket not in use) and the socket count.
CVNRawDataType GeometrySocketType(int type, const GeometrySwitches& s, int socket);
int GeometryNumInputs(int type, const GeometrySwitches& s);

class PFSubopGeometry : public PFSubopBase {
public:
    explicit PFSubopGeometry(bool loading = false);

    // ---- reference target ----
    Class_ID ClassID() override { return kPFSubopGeometryClassID; }
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;
    RefTargetHandle Clone(RemapDir& remap) override;
    ClassDesc* GetClassDesc() override;
    using ReferenceTarget::GetInterface;
    bool CalculateData(IObject* container, ICVNGlobalData* globals) override;

    // ---- ICVNSubOperator: the seed of the random points ----
    int NewRand() override;
    bool SupportRand() override { return true; }
    int GetRand() override;
    void SetRand(int seed) override;

    // ---- IPDViewItem ----
    using IPDViewItem::GetDynamicName;
    bool GetDynamicName(CStr& name, bool& extra) override;
    const char* GetDefaultName() override;
    bool HasOutput() override { return true; }
    bool CanFlip() override { return true; }
    CVNRawDataType GetOutputType() override;
    int NumInputs() override;
    int MaxInputs() override { return 7; }
    CVNRawDataType GetInputType(int i) override;
    void SetInputNode(int i, ReferenceTarget* source) override;

    // ---- ICVNDataExposure ----
    int NumExposedParams() override;
    const char* GetExposedParam(int i, BlockID& block, ParamID& id) override;

    // Sends the current output type to the rollout and the Data View maps
    // that show this item's "Parameters" block (command 101).
    void RefreshOutputTypeLabels();

    // The safe-mode warning of the mesh-tree builds may show a dialog once
    // per item; cleared after the first one.
    bool m_allowSafeModeDialog = true;

private:
    int Type();
    bool Flag(ParamID id);
    GeometrySwitches Switches();
};

ClassDesc2* GetPFSubopGeometryDesc();

// The rollout's enabling, texts and description (command 100).
void UpdateGeometryControls(HWND dialog, IParamBlock2* block);

}  // namespace SubOperators
