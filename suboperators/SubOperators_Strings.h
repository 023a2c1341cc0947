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

}  // namespace SubOperators
