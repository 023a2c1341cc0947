// The core library as a module: its handle, its string table and the string
// loader that every text of the library goes through.
//
// GetString loads a text into one of four static buffers used in turn, so a
// returned text stays valid until four further texts have been loaded. All
// callers share the one ring.
#pragma once

#include "host/base/WinTypes.h"

constexpr int kCoreStringDescription = 1;
constexpr int kCoreStringParameters = 82;
constexpr int kCoreStringInputs = 83;
constexpr int kCoreStringNewRandomSeed = 84;

// The core library's module handle (null before its resources are known).
HINSTANCE CoreModuleHandle();
// Text `id` of the core's string table; null when missing or before the
// module handle is known.
char* GetString(int id);
