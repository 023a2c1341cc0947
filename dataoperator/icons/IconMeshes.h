// The icon shapes of the Data Icon and the Test Icon. An icon variant draws
// its icon as a wireframe: a host Mesh whose visible edges (the edge bits of
// its faces) make the figure the user picked with "Icon_Type" and sized with
// "Icon_Parameter_1" to "Icon_Parameter_3" (P1, P2, P3 below). One builder
// per shape fills the mesh: it sets the vertex and face counts (dropping
// whatever the mesh held), then writes every vertex and face record. Shapes
// meant to be seen from both sides follow their faces with a reversed copy,
// so they hold twice the vertices and faces of one side. Most round shapes are
// one "band block": centres, two rings and 4N faces.
//
// Every coordinate that depends on a size is the size times a constant,
// formed in double precision and rounded once to single precision; the
// Sphere writes single-precision unit values and scales them by P1 in single
// precision. All unit values are constants (the ring table U below and the
// tables of IconTables.inc): no trigonometric function is evaluated when an
// icon is built. The caller rebuilds the mesh's bounding box afterwards.
//
// Codes of "Icon_Type" and what each draws:
//   0 Arrow (P1, P3): a circle of diameter P1 with its two diameters, a shaft
//     to (0, 0, P3) and a four-line arrowhead;
//   1 Box (P1, P2, P3): the box from (-P1/2, -P2/2, 0) to (P1/2, P2/2, P3);
//   2 Circle (P1); 3 Cone (P1, P3): base circle and four slant lines;
//   4 Cylinder (P1, P3): two circles at +-P3/2 joined by four lines;
//   5 Half Cylinder (P1, P3): a circle and four lines down to z = -P3;
//   6 Open Cone (P1, P3): a circle of diameter P1/2 at z = -P3/2 and four
//     lines from the apex down to diameter P1 at z = -P3;
//   7 Open Cylinder (P1, P3): a circle and four lines from -P3/2 to P3/2;
//   8 Plane (P1): a grid sign; 9 Point (P1): three axis lines of length P1;
//   10 Rectangle (P1, P2), the default; 11 Sphere (P1): three great circles;
//   any other code: the unit square, which the caller scales by P1.
#pragma once

#include "host/scene/Mesh.h"

namespace RADudeda {

// The codes of "Icon_Type".
enum IconShape : int {
    kIconArrow = 0,
    kIconBox = 1,
    kIconCircle = 2,
    kIconCone = 3,
    kIconCylinder = 4,
    kIconHalfCylinder = 5,
    kIconOpenCone = 6,
    kIconOpenCylinder = 7,
    kIconPlane = 8,
    kIconPoint = 9,
    kIconRectangle = 10,
    kIconSphere = 11,
};
constexpr int kNumIconShapes = 12;

// The unit ring of every 20-segment circle of diameter P1: row k belongs to
// the angle 18 k and holds half its cosine and sine with the six decimals it
// has always been written with (not the rounded values in every row).
struct IconUnit2 {
    double x, y;
};
extern const IconUnit2 kIconRingU[20];

void BuildSquareIconMesh(Mesh& mesh);
void BuildArrowIconMesh(Mesh& mesh, float p1, float p3);
void BuildBoxIconMesh(Mesh& mesh, float p1, float p2, float p3);
void BuildCircleIconMesh(Mesh& mesh, float p1);
void BuildConeIconMesh(Mesh& mesh, float p1, float p3);
void BuildCylinderIconMesh(Mesh& mesh, float p1, float p3);
void BuildHalfCylinderIconMesh(Mesh& mesh, float p1, float p3);
void BuildOpenConeIconMesh(Mesh& mesh, float p1, float p3);
void BuildOpenCylinderIconMesh(Mesh& mesh, float p1, float p3);
void BuildPlaneIconMesh(Mesh& mesh, float p1);
void BuildPointIconMesh(Mesh& mesh, float p1);
void BuildRectangleIconMesh(Mesh& mesh, float p1, float p2);
void BuildSphereIconMesh(Mesh& mesh, float p1);

// Which sizes a shape reads (the default square reads P1).
struct IconSizesUsed {
    bool p1, p2, p3;
};
IconSizesUsed IconShapeSizes(int shape);

// Fills the mesh with the shape of the code at the sizes: the builder of a
// code 0 to 11, for any other code the unit square with every vertex
// multiplied by p1. Then rebuilds the mesh's bounding box.
void BuildIconMesh(Mesh& mesh, int shape, float p1, float p2, float p3);

}  // namespace RADudeda
