// Display Data's texts in the data-operator module's string table.
#include "dataoperator/display/DisplayDataStrings.h"

#include <iterator>

#include "host/base/Resources.h"

namespace RADudeda {

namespace {

// Pairs each text of Display Data with its IDS_DD number and registers the whole table through one
// static object, so that the rest of the module asks for texts by number and does not touch the
// array. Some entries serve several places: IDS_DD_TIME is both a data type's name and a choice of
// Complex Show As, and IDS_DD_EULER_ANGLES appears in the Vector and the Quaternion lists.
// Rewording such an entry changes all its uses. The blanks at the end of "Display Data " and "For
// " belong to the texts; GetNameSuffix appends a node's name straight after the latter.
const ResourceEntry kDisplayDataStrings[] = {
    StringResource(IDS_DD_NONE, "None"),
    StringResource(IDS_DD_SELECT_GROUP_SELECTION, "Select Group Selection Operator"),
    StringResource(IDS_DD_SELECT, "Select"),
    StringResource(IDS_DD_PARAMETER_CHANGE, "Parameter Change"),
    StringResource(IDS_DD_CLASS_NAME, "DisplayData"),
    StringResource(IDS_DD_OBJECT_NAME, "Display Data "),
    StringResource(IDS_DD_DESCRIPTION, "Display Data shows numerical data created by Data operators."),
    StringResource(IDS_DD_DEPOT_NAME, "Display Data*"),
    StringResource(IDS_DD_COLOR, "Color"),
    StringResource(IDS_DD_SHOW_NUMBERING, "Show Numbering"),
    StringResource(IDS_DD_ADD_PREFIX, "Add Prefix"),
    StringResource(IDS_DD_PREFIX_TEXT, "Prefix Text"),
    StringResource(IDS_DD_DATA_CHANNEL, "Data Channel"),
    StringResource(IDS_DD_REAL_SHOW_AS, "Real Show As"),
    StringResource(IDS_DD_ANGLE, "Angle"),
    StringResource(IDS_DD_FLOAT, "Float"),
    StringResource(IDS_DD_PERCENT, "Percent"),
    StringResource(IDS_DD_WORLD_UNIT, "World Unit"),
    StringResource(IDS_DD_VECTOR_SHOW_AS, "Vector Show As"),
    StringResource(IDS_DD_EULER_ANGLES, "Euler Angles"),
    StringResource(IDS_DD_FLOAT_TRIPLET, "Float Triplet"),
    StringResource(IDS_DD_PERCENT_TRIPLET, "Percent Triplet"),
    StringResource(IDS_DD_QUATERNION_SHOW_AS, "Quaternion Show As"),
    StringResource(IDS_DD_AXIS_ANGLE, "Axis/Angle"),
    StringResource(IDS_DD_QUATERNION, "Quaternion"),
    StringResource(IDS_DD_MATRIX_SHOW_AS, "Matrix Show As"),
    StringResource(IDS_DD_VECTOR_X, "Vector X"),
    StringResource(IDS_DD_VECTOR_Y, "Vector Y"),
    StringResource(IDS_DD_VECTOR_Z, "Vector Z"),
    StringResource(IDS_DD_TRANSLATION, "Translation"),
    StringResource(IDS_DD_COMPLEX_SHOW_AS, "Complex Show As"),
    StringResource(IDS_DD_COORDINATES, "Coordinates"),
    StringResource(IDS_DD_COMPOUND_INDEX, "Compound Index"),
    StringResource(IDS_DD_OBJECT_INDEX, "Object Index"),
    StringResource(IDS_DD_FACE_INDEX, "Face Index"),
    StringResource(IDS_DD_TIME, "Time"),
    StringResource(IDS_DD_PAIR_SHOW_AS, "Pair Show As"),
    StringResource(IDS_DD_OFFSET_LEFT_RIGHT, "Offset Left/Right"),
    StringResource(IDS_DD_OFFSET_UP_DOWN, "Offset Up/Down"),
    StringResource(IDS_DD_OFFSET_IN_OUT, "Offset In/Out"),
    StringResource(IDS_DD_PRECISION, "Precision"),
    StringResource(IDS_DD_FILTER_TYPE, "Filter Type"),
    StringResource(IDS_DD_ALL_PARTICLES, "All Particles"),
    StringResource(IDS_DD_SELECTED_PARTICLES_ONLY, "Selected Particles Only"),
    StringResource(IDS_DD_GROUP_SELECTION_ONLY, "Group Selection Only"),
    StringResource(IDS_DD_GROUP_SELECTION, "Group Selection"),
    StringResource(IDS_DD_EXECUTION_ORDER, "Execution Order"),
    StringResource(IDS_DD_RATE_VALUE, "Rate Value"),
    StringResource(IDS_DD_UNITS_PER_TYPE, "Units Per Type"),
    StringResource(IDS_DD_FRAME, "Frame"),
    StringResource(IDS_DD_SECOND, "Second"),
    StringResource(IDS_DD_TICK, "Tick"),
    StringResource(IDS_DD_DATA_HANDLE, "Data Handle"),
    StringResource(IDS_DD_BOOLEAN, "Boolean"),
    StringResource(IDS_DD_COMPLEX, "Complex"),
    StringResource(IDS_DD_INTEGER, "Integer"),
    StringResource(IDS_DD_MATRIX, "Matrix"),
    StringResource(IDS_DD_PAIR, "Pair"),
    StringResource(IDS_DD_REAL, "Real"),
    StringResource(IDS_DD_VECTOR, "Vector"),
    StringResource(IDS_DD_UNDEFINED, "<Undefined>"),
    StringResource(IDS_DD_SPIN_RATE_VALUE, "Spin Rate Value"),
    StringResource(IDS_DD_SPEED_VALUE, "Speed Value"),
    StringResource(IDS_DD_TRUE, "True"),
    StringResource(IDS_DD_FALSE, "False"),
    StringResource(IDS_DD_UNKNOWN_VALUE, "???"),
    StringResource(IDS_DD_FOR_SELECTED, "For Selected"),
    StringResource(IDS_DD_FOR, "For "),
};

// Nothing refers to this object by name; it exists for its constructor, which receives the table
// during static initialisation. It has to stay below the array in this file. The length is taken
// with std::size, so a new entry needs no count to be adjusted. The array has static storage and
// therefore lasts as long as this object, whether the entries are copied or pointed to. The
// language fixes no order between the static objects of different files, so code that runs while
// another file's statics are being built cannot count on finding these texts.
const ModuleResources g_displayDataStrings(kDisplayDataStrings, std::size(kDisplayDataStrings));

}  // namespace

}  // namespace RADudeda
