// Numbers are written and read with '.' as the decimal separator, whatever the
// user's locale: wire expressions and formatted values are compared and parsed
// as text. The host runs with the "C" numeric locale; formatting routines call
// EnsureCNumericLocale() so that a library that changed it cannot leak through.
#pragma once

void EnsureCNumericLocale();
