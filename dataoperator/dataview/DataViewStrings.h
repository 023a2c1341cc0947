// Numbers of the Data View's texts in the data-operator module's string
// table. The texts live in DataViewStrings.cpp, registered with the module's
// resources, and are loaded by number through GetString.
#pragma once

namespace RADudeda {

enum DataViewString : int {
    IDS_DV_CANNOT_CREATE_OBJECT = 10007,
    IDS_DV_CANNOT_CREATE_NODE = 10008,
};

}  // namespace RADudeda
