// Block items.
#include "dataoperator/dataview/items/DataMapBlockItem.h"

namespace RADudeda {

IMPLEMENT_DYNAMIC(DMBlock, DMOperator)

}  // namespace RADudeda
