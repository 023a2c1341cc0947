// Wires.
#include "dataoperator/dataview/items/DMWire.h"

namespace RADudeda {

IMPLEMENT_DYNAMIC(DMWire, DMItem)

}  // namespace RADudeda
