// The computation behind Input Standard: reading one regular particle
// property from a particle container into a new output channel.
//
// The settings are read from the item's block once per call; everything here
// works on the container's channel interfaces and the step times only. Each
// property (ID, time, position, ..., visibility) is one rule: it picks its
// value function by sub-type once, then fills the output either with one
// global value (when its sources are global or absent) or in one pass over
// the particle spans. Particles that a per-particle filter leaves out get the
// rule's default, so no entry of a reported result is left unwritten.
#pragma once

#include <span>

#include "host/math/Matrix3.h"
#include "host/math/Point3.h"
#include "suboperators/inputs/PropertyValueRules.h"

class IObject;
class INode;
class ICVNGlobalData;
class IParticleChannelPoint3R;

namespace SubOperators {

// Codes of `Data_Type`.
enum InputStandardDataType : int {
    kStdID = 0,
    kStdTime = 1,
    kStdPosition = 2,
    kStdSpeed = 3,
    kStdRotation = 4,
    kStdSpin = 5,
    kStdScale = 6,
    kStdSize = 7,
    kStdShape = 8,
    kStdScript = 9,
    kStdTM = 10,
    kStdMaterialIndex = 11,
    kStdMapping = 12,
    kStdVertexColor = 13,
    kStdNewInEvent = 14,
    kStdSelected = 15,
    kStdSelectedByGroup = 16,
    kStdAccel = 17,
    kStdMass = 18,
    kStdVisibility = 19,
};

// The shared property sub-type codes.
enum PropertySubType : int {
    kSubVector = 0,
    kSubX = 4,
    kSubY = 5,
    kSubZ = 6,
    kSubMagnitude = 7,
    kSubAverage = 8,
    kSubMaximum = 9,
    kSubMinimum = 10,
    kSubAxis = 11,
    kSubAngle = 12,
    kSubEuler = 13,
    kSubQuaternion = 14,
    kSubRate = 15,
};

enum ShapeSubType : int { kShapeVertices = 0, kShapeFaces = 1, kShapeSurface = 2, kShapeVolume = 3, kShapeExtent = 4 };

// The "Parameters" values the computation reads (defaults of a new item).
struct InputStandardSettings {
    int dataType = kStdPosition;
    int particleIDType = 0;
    int timeType = 2;
    int positionType = 0;
    int speedType = 7;
    int rotationType = 13;
    int spinType = 15;
    int scaleType = 8;
    int sizeType = 9;
    bool adjustedByScale = true;
    int shapeType = 0;
    int scriptType = 1;
    int tmType = 0;
    int mappingType = 0;
    int mapChannel = 1;
    INode* groupSelectionOperator = nullptr;
    int groupType = 1;
    int accelerationType = 7;
    int visibilityType = 1;
    INode* viewportRenderOperator = nullptr;
    // Socket E1 drives the map channel (decides the sockets, not the values).
    bool useE1 = false;
};

// Which particles take part: all of them (an empty span), or those whose flag
// is set (one flag per particle).
struct ParticleFilter {
    std::span<const bool> pass;
    bool Active() const { return !pass.empty(); }
    bool Passes(int i) const { return pass.empty() || pass[static_cast<size_t>(i)]; }
};

// Computes the property for the container's `count` particles (at least 1).
// `extentDirection` is the Vector data wired into the Extent input (only read
// for Shape Extent; null there means no input data). Answers the output
// channel, which the caller owns, or null when the rule produced nothing
// (an unknown code, a channel that cannot be made, Extent without input).
IObject* EvaluateInputStandard(const InputStandardSettings& settings, IObject* container, int count,
                               ICVNGlobalData* globals, const ParticleFilter& filter,
                               IParticleChannelPoint3R* extentDirection);

}  // namespace SubOperators
