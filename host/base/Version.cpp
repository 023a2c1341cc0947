// Version text of the host substitute.
#include "host/base/Version.h"

const char* HostVersionText() { return "zavahost 0.1 (plug-in interface 0x23281500)"; }
