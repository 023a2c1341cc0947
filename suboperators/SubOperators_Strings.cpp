// The string table of the sub-operator module: class names, depot names and
// descriptions, block and socket names, and the texts of the module's shared
// classes. GetString (SubOperators_GlobalFunctions.h) loads them by id.
//
// A class may keep texts that only it uses in its own source, with a static
// ModuleResources of its own; the ids of one module must not collide.
#include "suboperators/SubOperators_Strings.h"

#include "host/base/Resources.h"

namespace SubOperators {
namespace {

const ResourceEntry kStrings[] = {
    StringResource(102, "Riredove Zava"),
    StringResource(103, "Parameters"),
    StringResource(
        109, "Corvane Sub-Operators 1.03: the sub-operators, particle channels and groups of the particle data graph"),
    StringResource(153, "InputStandard"),
    StringResource(154, "Input Standard copies regular particle properties such as position, speed, scale etc."),
    StringResource(156, "Input Standard"),
    StringResource(166, "OutputStandard"),
    StringResource(169, "Output Standard transfers calculated data into regular particle properties."),
    StringResource(170, "Output Standard"),
    StringResource(171, "Function"),
    StringResource(173, "Function performs arithmetic or vector operations on particle data."),
    StringResource(174, "Function"),
    StringResource(175, "Convert"),
    StringResource(177, "Convert transforms data type from one format to another."),
    StringResource(178, "Convert"),
    StringResource(179, "Inputs"),
    StringResource(221, "Scalar"),
    StringResource(222, "Scalar generates data of a scalar type: integer, real, time and boolean."),
    StringResource(224, "Scalar"),
    StringResource(251, "Vector"),
    StringResource(252, "Vector generates data of vector type."),
    StringResource(253, "Vector"),
    StringResource(554, "Object"),
    StringResource(555, "Object acquires properties from reference objects."),
    StringResource(556, "Object"),
    StringResource(561, "Switch"),
    StringResource(563, "Switch works as an animatable relay from several inputs to the output of the same type."),
    StringResource(564, "Switch"),
    StringResource(569, "Input 1"),
    StringResource(570, "Input 2"),
    StringResource(571, "Input 3"),
    StringResource(572, "Input 4"),
    StringResource(575, "Input 5"),
    StringResource(576, "Input 6"),
    StringResource(577, "Input 7"),
    StringResource(578, "Input 8"),
    StringResource(580, "Random"),
    StringResource(582, "Random generates scalar and vector random values."),
    StringResource(583, "Random"),
    StringResource(612, "AmountChange"),
    StringResource(614, "Amount Change modifies particle count either by spawning or by deletion."),
    StringResource(615, "Amount Change"),
    StringResource(627, "Condition"),
    StringResource(629, "Condition creates boolean data by testing scalar data"),
    StringResource(630, "Condition"),
    StringResource(660, "OutputNew"),
    StringResource(662, "Output New creates new data channel that can be used by Input Custom and Output Custom."),
    StringResource(663, "Output New"),
    StringResource(668, "OutputCustom"),
    StringResource(670, "Output Custom transfers calculated data into data channel created by Output New operator."),
    StringResource(671, "Output Custom"),
    StringResource(674, "OutputTest"),
    StringResource(676, "Output Test transfers calculated data to Data Test for particle exit decision."),
    StringResource(677, "Output Test"),
    StringResource(679, "InputCustom"),
    StringResource(681, "Input Custom copies data from a channel created by Output New operator."),
    StringResource(682, "Input Custom"),
    StringResource(683, "Icon"),
    StringResource(685, "Icon acquires properties from Data operator or test icon."),
    StringResource(686, "Icon"),
    StringResource(736, "Select Object"),
    StringResource(738, "Select Object defines a reference object to derive properties from."),
    StringResource(739, "Select Object"),
    StringResource(746, "Geometry"),
    StringResource(748, "Geometry acquires properties from reference objects with geometry."),
    StringResource(749, "Geometry"),
    StringResource(769, "Notes is a non-executable sub-operator to place comments in Data View."),
    StringResource(770, "Notes"),
    StringResource(772, "Notes"),
    StringResource(775, "Parameter"),
    StringResource(778, "Parameter defines exposable values for sub-operators."),
    StringResource(779, "Parameter"),
    StringResource(826, "Particles"),
    StringResource(831, "Particles sub-operator calculates aggregated properties in relation to other particles."),
    StringResource(832, "Particles"),
    StringResource(863, "Input Proxy"),
    StringResource(865, "Input Proxy copies regular particle properties from proxy particle systems."),
    StringResource(866, "Input Proxy"),
    StringResource(897, "Data View Group"),
    StringResource(933, "Filter"),
    StringResource(942, "Pipe"),
    StringResource(944, "Pipe combines data from different streams according to conditions and data in valve stream."),
    StringResource(945, "Pipe"),
    StringResource(956, "Input Valve"),
};

// The constructor gets the address of the first row and the number of rows. Dividing the size of
// the whole array by the size of one row gives that number: 5 rows of 16 bytes would give 80 / 16
// = 5. A row added above is therefore counted without a change here, but this works only while
// kStrings is a real array, as a pointer would yield its own size instead. The array has static
// storage, so its address stays valid while the module is loaded. Nothing in this file uses the
// object afterwards; constructing it is the whole handover.
ModuleResources g_strings(kStrings, sizeof kStrings / sizeof kStrings[0]);

}  // namespace
}  // namespace SubOperators
