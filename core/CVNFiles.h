// The preset (.pfp) and cache (.pfc) files: compound files whose streams the
// chunked writer fills and the chunked reader reads. A preset holds one Data
// Operator with everything it references and a header that can be read alone;
// a cache file holds one cache-file object with everything it references.
//
// A save writes a scratch file beside the target and renames it over the
// target only when every stream was written, so a failed save leaves an
// existing file exactly as it was and no scratch file behind. A file the user
// may not write is not replaced (it is reported as a file that cannot be
// created); one that is replaced keeps its permissions. Only a regular file
// is replaced: a folder, pipe, device or socket at the target (or at the end
// of its links) is refused before anything is written and stays. A load that
// fails deletes the objects it created and leaves the out-argument untouched.
#pragma once

#include "core/CVNPresetDesc.h"
#include "host/object/IOResult.h"

#include <string>

class ReferenceTarget;

namespace Corvane {

// Class id of the cache-file object that cache files hold.
inline constexpr Class_ID kCVNCacheFileClassID(0x713C6498, 0x19DE702C);
// Interface a Data Operator answers; the first object answering it is the preset's operator.
inline constexpr Interface_ID kCVNDataOperatorInterfaceID(0x6FDF0926, 0x1EB34500);

// `why`, when given, receives the cause of a failure, as for a cache file.
IOResult SaveCVNPresetToFile(CVNPresetDesc* header, ReferenceTarget* dataOperator, const char* path,
                             std::string* why = nullptr);
// Reads only the header stream. A stream without a header chunk, or one
// starting with a chunk of another kind, is not a preset header: IO_ERROR with
// the not-valid-file report, the header untouched.
IOResult LoadCVNPresetDescFromFile(CVNPresetDesc* header, const char* path);
IOResult LoadCVNPresetRefFromFile(ReferenceTarget*& dataOperator, const char* path);
// reportWithDialog: whether a file that cannot be created is reported with a
// dialog (true) or in the log and on the status line (false).
IOResult SaveCVNCacheToFile(ReferenceTarget* cacheFile, const char* path, bool reportWithDialog);
// The two forms of a cache file's streams: compressed (what the three-argument
// call writes) and store-only, which reads back alike and is several times
// faster to write and read, for caches read back far more often than written.
enum class CacheFileForm { Compressed, StoreOnly };
// `why`, when given, receives the cause of a failure ("the file is read-only",
// "Permission denied").
IOResult SaveCVNCacheToFile(ReferenceTarget* cacheFile, const char* path, bool reportWithDialog, CacheFileForm form,
                            std::string* why = nullptr);
// Shows no message and logs no dialog entry: what the reader reports of the
// file is one log entry without a dialog, or goes to an active FileReportCapture.
IOResult LoadCVNCacheFromFile(ReferenceTarget*& cacheFile, const char* path);

}  // namespace Corvane
