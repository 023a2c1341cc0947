// The data source and the drop source of a depot drag: the framework's own
// behaviour (the source caches the drag's block and runs the drag; the drop
// source starts the drag once the pointer leaves the start rectangle with
// the left button held, Escape cancels, releasing the button drops), kept as
// classes of their own so that the depot's drag can be told apart.
#pragma once

#include "host/ui/AfxOle.h"

namespace RADudeda {

class COleListDataSource : public COleDataSource {};

class COleListDropSource : public COleDropSource {};

}  // namespace RADudeda
