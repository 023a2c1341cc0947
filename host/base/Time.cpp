// Calendar time.
#include "host/base/Time.h"

#include <ctime>

// Widens the C library's time_t to 64 bits; a failed clock read returns -1.
std::int64_t HostCalendarTime() { return std::int64_t(std::time(nullptr)); }
