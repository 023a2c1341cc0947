// Builders of primitive meshes (box, sphere, plane, cylinder) for scenes built
// in code, test fixtures and the demo. Each fills a mesh completely: vertices,
// faces with edge visibility that outlines the shape's quads (the diagonals of
// quads are hidden), smoothing groups, material ids and map channel 1.
#pragma once

#include "host/scene/Mesh.h"

// An axis-aligned box between two corners; 8 vertices, 12 faces. Side k
// (-z, +z, -y, +x, +y, -x) has material id k and smoothing group 1 << k.
void BuildBoxMesh(Mesh& mesh, const Point3& minCorner, const Point3& maxCorner);

// A sphere about the origin: `segments` around (>= 3), segments / 2 bands
// (>= 2) with one vertex at each pole; smoothing group 1, material id 0.
void BuildSphereMesh(Mesh& mesh, float radius, int segments);

// A plane in z = 0 centred at the origin, length along y, width along x,
// split into lengthSegs x widthSegs quads; smoothing group 1; faces up (+z).
void BuildPlaneMesh(Mesh& mesh, float length, float width, int lengthSegs = 1, int widthSegs = 1);

// A cylinder standing on z = 0 about the z axis with `sides` sides (>= 3) and
// `heightSegs` bands; capped with a centre vertex at each end when `capped`.
// Sides have smoothing group 1, caps 2 and 4; material ids 0 caps-bottom,
// 1 caps-top, 2 sides.
void BuildCylinderMesh(Mesh& mesh, float radius, float height, int sides, int heightSegs = 1, bool capped = true);
