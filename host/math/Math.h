// The host's geometry library: vectors, colours, matrices, quaternions,
// angle-axis pairs, Euler conversions, the affine decomposition, boxes, rays.
#pragma once

#include "host/math/Point2.h"
#include "host/math/Point3.h"
#include "host/math/Point4.h"
#include "host/math/IPoint.h"
#include "host/math/Color.h"
#include "host/math/Matrix3.h"
#include "host/math/Quat.h"
#include "host/math/AffineParts.h"
#include "host/math/Box3.h"
#include "host/math/Ray.h"
