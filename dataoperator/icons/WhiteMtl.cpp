// The module's white viewport material.
#include "dataoperator/icons/WhiteMtl.h"

namespace RADudeda {

namespace {
WhiteMtl g_whiteMtl;
}  // namespace

WhiteMtl::WhiteMtl() {
    Kd = Point3(1.0f, 1.0f, 1.0f);
    Ks = Point3(1.0f, 1.0f, 1.0f);
    shininess = 0.0f;
    selfIllum = 1.0f;
    dblSided = 1;
    shadeLimit = 1;  // wireframe
}

WhiteMtl& GetWhiteMtl() { return g_whiteMtl; }

}  // namespace RADudeda
