// The texts of the core library's file functions: message titles and texts,
// and the names of the two main object streams. The stream names are part of
// the file format: a preset or cache file is found by them.
#pragma once

namespace Corvane::FileTexts {

inline constexpr const char* kFileSaveError = "File Save Error";
inline constexpr const char* kNoTempFileOnSave = "Unable to write temporary file;\nwriting uncompressed scene file.";
inline constexpr const char* kDiskError = "Disk Error";
inline constexpr const char* kNoTempFileOnLoad = "Unable to write temporary file on application drive.";
inline constexpr const char* kFileOpenError = "File Open Error";
inline constexpr const char* kCorvane = "Corvane";
inline constexpr const char* kFileWriteError = "File Write Error";
inline constexpr const char* kMissingDlls = "File has missing DLLs.";
inline constexpr const char* kNotValidFile = "Not a valid Corvane file.";
inline constexpr const char* kPartiallyLoaded = "Invalid file - only partially loaded.";
inline constexpr const char* kErrorLoading = "Error Loading";

inline constexpr const wchar_t* kPresetStreamName = L"Corvane Data Preset";
inline constexpr const wchar_t* kCacheStreamName = L"Corvane Cache Data";
inline constexpr const wchar_t* kPresetDescStreamName = L"CVNDataPresetDescription";
inline constexpr const wchar_t* kScriptedDefsStreamName = L"ScriptedCustAttribDefs";
inline constexpr const wchar_t* kDllDirectoryStreamName = L"DllDirectory";
inline constexpr const wchar_t* kClassDirectoryStreamName = L"ClassDirectory3";

}  // namespace Corvane::FileTexts
