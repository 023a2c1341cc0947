// Small helpers of the Data View: the module's error box and the parts of
// default block and group names.
#pragma once

#include "host/base/Strings.h"

namespace RADudeda {

// A modal message box with the error icon and the text of a string of the
// module's table (empty when the string is missing); answers the box's result.
int ShowErrorMessage(int stringId);
// The same box with the text "<code>:<string>" (window creation failures
// report the system's last error this way).
int ShowErrorCodeMessage(int code, int stringId);
// The decimal text, with a leading "0" below 10 (0 gives "00").
CStr FormatTwoDigitNumber(int n);
// "_", two capital letters A to Y and two digits, drawn from the module's
// name generator.
CStr MakeRandomName();

}  // namespace RADudeda
