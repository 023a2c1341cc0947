// The box of a block: two or more sub-operators locked one under the other
// and shown as one box.
#pragma once

#include "dataoperator/dataview/items/DataMapOperatorItems.h"

namespace RADudeda {

class DMBlock : public DMOperator {
    DECLARE_DYNAMIC(DMBlock)
public:
    explicit DMBlock(DataMap* owner) : DMOperator(owner) {}
};

}  // namespace RADudeda
