// The texts of the core library's file functions: message titles and texts,
// and the names of the streams. The messages and the two main object stream
// names are texts of the core's string table (CVNCoreModule.h), loaded at each
// use; the other stream names are fixed. The stream names are part of the file
// format: a preset or cache file is found by them.
#pragma once

#include "core/CVNCoreModule.h"
#include "host/base/Strings.h"

#include <string>

namespace Corvane::FileTexts {

// Text `id` of the core's string table; "" when it is missing. The text stays
// valid until four further texts have been loaded.
inline const char* Text(int id) {
    const char* text = GetString(id);
    return text ? text : "";
}

inline const char* FileSaveError() { return Text(kCoreStringFileSaveError); }
inline const char* NoTempFileOnSave() { return Text(kCoreStringNoTempFileOnSave); }
inline const char* DiskError() { return Text(kCoreStringDiskError); }
inline const char* NoTempFileOnLoad() { return Text(kCoreStringNoTempFileOnLoad); }
inline const char* FileOpenError() { return Text(kCoreStringFileOpenError); }
inline const char* Corvane() { return Text(kCoreStringCorvane); }
inline const char* FileWriteError() { return Text(kCoreStringFileWriteError); }
inline const char* MissingDlls() { return Text(kCoreStringMissingDlls); }
inline const char* NotValidFile() { return Text(kCoreStringNotValidFile); }
inline const char* PartiallyLoaded() { return Text(kCoreStringPartiallyLoaded); }
inline const char* ErrorLoading() { return Text(kCoreStringErrorLoading); }

inline std::wstring PresetStreamName() { return WideFromUtf8(Text(kCoreStringPresetStream)); }
inline std::wstring CacheStreamName() { return WideFromUtf8(Text(kCoreStringCacheStream)); }
inline constexpr const wchar_t* kPresetDescStreamName = L"CVNDataPresetDescription";
inline constexpr const wchar_t* kScriptedDefsStreamName = L"ScriptedCustAttribDefs";
inline constexpr const wchar_t* kDllDirectoryStreamName = L"DllDirectory";
inline constexpr const wchar_t* kClassDirectoryStreamName = L"ClassDirectory3";

}  // namespace Corvane::FileTexts
