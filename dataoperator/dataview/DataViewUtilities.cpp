// Small helpers of the Data View.
#include "dataoperator/dataview/DataViewUtilities.h"

#include "dataoperator/dataview/DataViewState.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/ui/Modal.h"

namespace RADudeda {

// Turns string numbers into modal error boxes and builds the pieces of default names. Both boxes
// fetch their text with GetString and replace a null result with an empty string, so a missing
// text still gives a box.
int ShowErrorMessage(int stringId) {
    const char* text = GetString(stringId);
    return MessageBox(nullptr, text ? text : "", nullptr, MB_OK | MB_ICONERROR);
}

int ShowErrorCodeMessage(int code, int stringId) {
    const char* text = GetString(stringId);
    CStr message;
    // Code 5 with IDS_DV_CANNOT_CREATE_BLOCK reads "5:Can not create block".
    message.printf("%d:%s", code, text ? text : "");
    return MessageBox(nullptr, message.data(), nullptr, MB_OK | MB_ICONERROR);
}

CStr FormatTwoDigitNumber(int n) {
    CStr text;
    // The lower bound keeps negatives unpadded: -3 gives "-3", not "0-3".
    if (n >= 0 && n <= 9)
        text.printf("0%d", n);
    else
        text.printf("%d", n);
    return text;
}

CStr MakeRandomName() {
    // Held by reference so that each draw advances the shared generator; a copy would repeat
    // names.
    RandGenerator& r = GetDataViewState().nameGenerator;
    char name[6];
    name[0] = '_';
    // The cast truncates: a draw of 0.5 gives 12, hence 'M'.
    name[1] = char('A' + int(r.Rand01() * 25.0f));
    name[2] = char('A' + int(r.Rand01() * 25.0f));
    name[3] = char('0' + int(r.Rand01() * 10.0f));
    name[4] = char('0' + int(r.Rand01() * 10.0f));
    name[5] = '\0';
    return CStr(name);
}

}  // namespace RADudeda
