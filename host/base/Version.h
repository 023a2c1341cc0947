// The plug-in interface version of this host. A module's LibVersion must answer
// exactly this value to be loaded; any other value means the module was built
// against a different object model and is refused.
#pragma once

#include <cstdint>

constexpr std::uint32_t kHostPluginApiVersion = 0x23281500u;

// Text shown by `zavahost --version` and in logs.
const char* HostVersionText();
