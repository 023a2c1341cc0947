// WhiteMtl: the plain white viewport material with which an icon variant
// draws the icon of a selected node. White diffuse and specular colours, no
// shininess, fully self-illuminated, two-sided, limited to wireframe; every
// other field keeps the host material's default. The module holds one
// instance for its whole life.
#pragma once

#include "host/scene/Materials.h"

namespace RADudeda {

class WhiteMtl : public Material {
public:
    WhiteMtl();
};

// The module's one white material.
WhiteMtl& GetWhiteMtl();

}  // namespace RADudeda
