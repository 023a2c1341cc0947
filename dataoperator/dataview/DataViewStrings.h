// Numbers of the Data View's texts in the data-operator module's string
// table. The texts live in DataViewStrings.cpp, registered with the module's
// resources, and are loaded by number through GetString.
#pragma once

namespace RADudeda {

enum DataViewString : int {
    IDS_DV_NO_NAME = 379,
    IDS_DV_SELECT_SUBOP = 2000,
    IDS_DV_DESELECT_SUBOP = 2001,
    IDS_DV_MOVE_SUBOP = 2002,
    IDS_DV_RESIZE_SUBOP = 2003,
    IDS_DV_INPUT_MOVE = 2004,
    IDS_DV_FILTER_MOVE = 2005,
    IDS_DV_OUTPUT_MOVE = 2006,
    IDS_DV_ROLLOUT_SUBOP = 2007,
    IDS_DV_ROLLUP_SUBOP = 2008,
    IDS_DV_ACTIVATE_SUBOP = 2009,
    IDS_DV_DEACTIVATE_SUBOP = 2010,
    IDS_DV_MOVE_BLOCK = 2019,
    IDS_DV_RESIZE_BLOCK = 2020,
    IDS_DV_FLIP = 2022,
    IDS_DV_BOX_DESELECT = 2036,
    IDS_DV_INPUT_OF = 2090,
    IDS_DV_OUTPUT_OF = 2091,
    IDS_DV_FILTER_OF = 2092,
    IDS_DV_WIRE_FROM = 2093,
    IDS_DV_WIRE_TO = 2094,
    IDS_DV_CANNOT_CREATE_OBJECT = 10007,
    IDS_DV_CANNOT_CREATE_NODE = 10008,
    IDS_DV_CANNOT_CREATE_BLOCK = 10010,
    IDS_DV_CANNOT_JOIN_GROUPS = 10012,
};

}  // namespace RADudeda
