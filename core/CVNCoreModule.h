// The core library as a module: its handle, its string table and the string
// loader that every text of the library goes through.
//
// GetString loads a text into one of four static buffers used in turn, so a
// returned text stays valid until four further texts have been loaded. All
// callers share the one ring.
#pragma once

#include "host/base/WinTypes.h"

constexpr int kCoreStringDescription = 1;
// Texts of the preset and cache file functions (CVNFileTexts.h).
constexpr int kCoreStringFileSaveError = 2;
constexpr int kCoreStringNoTempFileOnSave = 3;
constexpr int kCoreStringDiskError = 4;
constexpr int kCoreStringNoTempFileOnLoad = 5;
constexpr int kCoreStringFileOpenError = 6;
constexpr int kCoreStringCorvane = 7;
constexpr int kCoreStringFileWriteError = 8;
constexpr int kCoreStringMissingDlls = 9;
constexpr int kCoreStringNotValidFile = 10;
constexpr int kCoreStringPartiallyLoaded = 11;
constexpr int kCoreStringErrorLoading = 12;
constexpr int kCoreStringPresetStream = 13;
constexpr int kCoreStringCacheStream = 15;
constexpr int kCoreStringParameters = 82;
constexpr int kCoreStringInputs = 83;
constexpr int kCoreStringNewRandomSeed = 84;

// The core library's module handle (null before its resources are known).
HINSTANCE CoreModuleHandle();
// Text `id` of the core's string table; null when missing or before the
// module handle is known.
char* GetString(int id);
