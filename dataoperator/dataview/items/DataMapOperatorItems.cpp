// Operator items: the sub-operator box.
#include "dataoperator/dataview/items/DataMapOperatorItems.h"

namespace RADudeda {

IMPLEMENT_DYNAMIC(DMOperator, DMItem)
IMPLEMENT_DYNAMIC(DMSubop, DMOperator)

}  // namespace RADudeda
