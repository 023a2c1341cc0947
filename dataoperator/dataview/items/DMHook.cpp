// Hooks.
#include "dataoperator/dataview/items/DMHook.h"

namespace RADudeda {

IMPLEMENT_DYNAMIC(DMHook, DMItem)
IMPLEMENT_DYNAMIC(DMInputHook, DMHook)
IMPLEMENT_DYNAMIC(DMOutputHook, DMHook)
IMPLEMENT_DYNAMIC(DMFilterHook, DMHook)

}  // namespace RADudeda
