// ParamDimension: how a stored float value is shown to the user (world units,
// angles, percentages, ...). The object model only needs the neutral default
// dimension, which shows values as they are stored; other dimensions derive
// from this class where the parameter types live.
#pragma once

#include "host/base/WinTypes.h"

enum DimType {
    DIM_WORLD,
    DIM_ANGLE,
    DIM_COLOR,
    DIM_COLOR255,
    DIM_PERCENT,
    DIM_NORMALIZED,
    DIM_SEGMENTS,
    DIM_TIME,
    DIM_CUSTOM,
    DIM_UNITLESS,
};

class ParamDimension {
public:
    virtual ~ParamDimension() = default;
    virtual DimType DimensionType() { return DIM_UNITLESS; }
    // Stored value -> shown value, and back.
    virtual float Convert(float value) { return value; }
    virtual float UnConvert(float value) { return value; }
};

// The neutral dimension answered by Animatable::GetParamDimension by default.
extern ParamDimension* defaultDim;
