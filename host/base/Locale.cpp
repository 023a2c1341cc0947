// Keeps LC_NUMERIC at "C" for the process.
#include "host/base/Locale.h"

#include <clocale>
#include <cstring>

void EnsureCNumericLocale() {
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    if (!current || std::strcmp(current, "C") != 0) std::setlocale(LC_NUMERIC, "C");
}

namespace {
// The host library switches the process to the "C" numeric locale as it loads.
const bool kNumericLocaleSet = (EnsureCNumericLocale(), true);
}  // namespace
