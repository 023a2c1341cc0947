// Ids of the sub-operator module's string table (SubOperators_Strings.cpp)
// that the module's shared code names; classes use the ids of their own
// texts directly where they name them once.
#pragma once

namespace SubOperators {

constexpr int IDS_CATEGORY = 102;        // "Riredove Zava"
constexpr int IDS_PARAMETERS = 103;      // "Parameters"
constexpr int IDS_LIBDESCRIPTION = 109;  // the module's one-line description
constexpr int IDS_INPUTS = 179;          // "Inputs"
constexpr int IDS_DATAVIEWGROUP = 897;   // "Data View Group"
constexpr int IDS_FILTER = 933;          // "Filter"
constexpr int IDS_INPUT_VALVE = 956;     // "Input Valve"
// "Input 1" ... "Input 8": the display names of the input sockets.
constexpr int IDS_INPUT_N[8] = {569, 570, 571, 572, 575, 576, 577, 578};

// Texts several classes show: the names of the data types, "None",
// "<Undefined>" and the undo name of a parameter change.
constexpr int IDS_NONE = 104;
constexpr int IDS_VECTOR = 119;
constexpr int IDS_INTEGER = 141;
constexpr int IDS_BOOLEAN = 159;
constexpr int IDS_MATRIX = 160;
constexpr int IDS_QUATERNION = 161;
constexpr int IDS_REAL = 162;
constexpr int IDS_PARAMETER_CHANGE_TEXT = 167;
constexpr int IDS_TIME = 220;
constexpr int IDS_UNDEFINED = 250;
constexpr int IDS_OBJECT = 543;
constexpr int IDS_PAIR = 558;
constexpr int IDS_COMPLEX = 559;

// The warning of a mesh-tree build over adjacency that is not one-to-one.
constexpr int IDS_CORVANE_WARNING = 816;
constexpr int IDS_GEOMETRY_SAFE_MODE_WARNING = 817;

}  // namespace SubOperators
