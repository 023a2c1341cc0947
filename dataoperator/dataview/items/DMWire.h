// Wires: the item joining an output hook to an input or filter hook, drawn as
// an orthogonal polyline.
#pragma once

#include "dataoperator/dataview/items/DMItem.h"

namespace RADudeda {

class DMHook;

class DMWire : public DMItem {
    DECLARE_DYNAMIC(DMWire)
public:
    explicit DMWire(DataMap* owner) : DMItem(owner) {}
};

}  // namespace RADudeda
