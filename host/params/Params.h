// Everything of the parameter-block layer: types and values, block
// descriptors, blocks, class descriptors with blocks, parameter maps and the
// wire expressions.
#pragma once

#include "host/params/ParamTypes.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/params/IParamBlock2.h"
#include "host/params/IParamMap2.h"
#include "host/params/ClassDesc2.h"
#include "host/params/WireExpression.h"
#include "host/params/ParamWire.h"
