// Preset and cache files: the file-level order of streams, the scratch-file
// replace on save, and the choice of the object a load answers.
#include "core/CVNFiles.h"

#include "core/CVNFileFormat.h"
#include "core/CVNFileReports.h"
#include "core/CVNFileTexts.h"
#include "core/CVNLoad.h"
#include "core/CVNSave.h"
#include "host/base/FileSystem.h"
#include "host/base/Log.h"
#include "host/base/Strings.h"
#include "host/object/ReferenceTarget.h"
#include "host/storage/CompoundFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace Corvane {

namespace {

constexpr DWORD kCreateFileMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
constexpr DWORD kOpenFileMode = STGM_READ | STGM_SHARE_DENY_WRITE;

// Callers may write either separator.
std::string NativePath(const char* path) {
    std::string native = path ? path : "";
    for (char& c : native)
        if (c == '\\') c = '/';
    return native;
}

std::wstring WidePath(const std::string& path) { return WideFromUtf8(path); }

// The entry names the file by its native path.
void ReportWriteError(bool dialog, const std::string& path) {
    GetHostLog().LogEntry(SYSLOG_ERROR, dialog ? DISPLAY_DIALOG : NO_DIALOG, FileTexts::Corvane(), "%s: %s",
                          FileTexts::FileWriteError(), path.c_str());
}

// Writes a file through `writeStreams` into a scratch name and renames it over
// `path` on success. `reportCreateFailure` reports a file that cannot be made.
// `why`, when given, receives the cause of a failure in the system's words
// ("the file is read-only", "Permission denied"), as a scene save tells it.
IOResult SaveFile(const char* path, const std::function<IOResult(CVNSave&)>& writeStreams,
                  const std::function<void(const std::string&)>& reportCreateFailure, std::string* why = nullptr) {
    std::string target = NativePath(path);
    // A file the user may not write cannot be opened to be replaced: the
    // rename would replace it all the same, so it is refused here. (These
    // files' entries have a fixed text; the cause is not part of it.)
    std::string cause = target.empty() ? std::string("the file has no name") : WhySaveMayNotReplace(target);
    std::string scratch = cause.empty() ? ScratchNameBeside(target, cause) : std::string();
    IStorage* storage = nullptr;
    if (!scratch.empty()) {
        errno = 0;
        if (FAILED(StgCreateDocfile(WidePath(scratch).c_str(), kCreateFileMode, 0, &storage))) {
            cause = errno ? std::generic_category().message(errno) : std::string("the file could not be created");
            scratch.clear();
        }
    } else if (cause.empty()) {
        cause = "the file could not be created";
    }
    if (scratch.empty()) {
        if (why) *why = cause;
        reportCreateFailure(target);
        return IO_ERROR;
    }
    IOResult result;
    {
        CVNSave save(storage);
        result = writeStreams(save);
    }
    // The file is completed (or, having failed, removed) in any case; one the
    // disk refused tells the system's cause (a full disk), also when that
    // refusal failed a stream's write.
    const bool stored = SUCCEEDED(storage->Commit(0));
    const int error = stored ? 0 : errno;
    const bool committed = result == IO_OK && stored;
    storage->Release();
    cause = committed ? ReplaceWithScratch(scratch, target)
            : error   ? "the file could not be written: " + std::generic_category().message(error)
                      : std::string("the file could not be written");
    if (cause.empty()) return IO_OK;
    std::remove(scratch.c_str());
    if (why) *why = cause;
    ReportWriteError(true, target);
    return IO_ERROR;
}

IOResult WriteObjectFile(CVNSave& save, ReferenceTarget* root, const wchar_t* streamName, USHORT top) {
    IOResult result = save.WriteObjectStream(root, streamName, top);
    if (result == IO_OK) result = save.WriteScriptedDefsStream();
    if (result == IO_OK) result = save.WriteDllDirectoryStream();
    if (result == IO_OK) result = save.WriteClassDirectoryStream();
    return result == IO_OK ? IO_OK : IO_ERROR;
}

// Loads the main object stream of a file and answers the first object that
// `wanted` accepts; every object is deleted when there is none or the load failed.
IOResult LoadObjectFile(ReferenceTarget*& out, const char* path, const wchar_t* streamName, USHORT top,
                        const std::function<bool(ReferenceMaker*)>& wanted) {
    IStorage* storage = nullptr;
    if (FAILED(StgOpenStorage(WidePath(NativePath(path)).c_str(), nullptr, kOpenFileMode, nullptr, 0, &storage)))
        return IO_ERROR;
    ReferenceTarget* found = nullptr;
    {
        CVNLoad load(storage);
        IOResult result = load.LoadDirectories();
        if (result == IO_OK) result = load.OpenObjectStream(streamName);
        if (result == IO_OK) result = load.LoadObjects(top, top);
        if (result == IO_OK) {
            for (int i = 0; i < load.NumObjects(); ++i) {
                ReferenceMaker* object = load.GetObject(i);
                if (!object) break;
                if (object->IsRefTarget() && wanted(object)) {
                    found = static_cast<ReferenceTarget*>(object);
                    break;
                }
            }
            // What the objects were before the load's repairs run.
            std::vector<bool> readWhole(static_cast<size_t>(load.NumObjects()));
            for (int i = 0; i < load.NumObjects(); ++i)
                readWhole[static_cast<size_t>(i)] = load.GetObject(i) != nullptr;
            load.RunPostLoadCallbacks();
            // Every object of a file was saved because something referenced
            // it, so after the load every object but the first is referenced
            // again. One that is not comes from a damaged file: nothing would
            // own it, and plain pointers other objects hold may name it. An
            // object a repair of the load released (a wire whose source no
            // parameter of the file holds, with that source's copy) went
            // through the reference system, which told whoever held it, and
            // the repair said what it did: the file is taken as a scene is.
            bool orphans = false;
            for (int i = 1; found && i < load.NumObjects(); ++i) {
                ReferenceMaker* object = load.GetObject(i);
                if (!object && readWhole[static_cast<size_t>(i)]) continue;
                if (!object || !object->IsRefTarget() || !static_cast<ReferenceTarget*>(object)->HasDependents()) {
                    orphans = true;
                    found = nullptr;
                }
            }
            // A part the file lost is said once: with what the object runs
            // with when the file is taken, or (its own block left unowned
            // is what refuses the file) as the reason nothing is loaded.
            const std::vector<std::string>& losses = load.SuppliedLosses();
            if (found) {
                for (const std::string& loss : losses) {
                    const std::string line = loss + "; it runs with the class's defaults now.";
                    ReportWithDialog(SYSLOG_WARN, FileTexts::FileOpenError(), line.c_str());
                }
            } else if (!losses.empty()) {
                std::string line;
                for (const std::string& loss : losses) line += (line.empty() ? "" : "; ") + loss;
                line += ". The file is not loaded.";
                ReportWithDialog(SYSLOG_ERROR, FileTexts::FileOpenError(), line.c_str());
            } else if (orphans) {
                ReportWithDialog(SYSLOG_ERROR, FileTexts::FileOpenError(), FileTexts::PartiallyLoaded());
            }
        }
        if (!found) load.DeleteLoadedObjects();
    }
    storage->Release();
    if (!found) return IO_ERROR;
    out = found;
    return IO_OK;
}

}  // namespace

IOResult SaveCVNPresetToFile(CVNPresetDesc* header, ReferenceTarget* dataOperator, const char* path, std::string* why) {
    if (!header || !dataOperator) return IO_ERROR;
    return SaveFile(
        path,
        [&](CVNSave& save) {
            if (save.WritePresetDescStream(*header) != IO_OK) return IO_ERROR;
            return WriteObjectFile(save, dataOperator, FileTexts::PresetStreamName().c_str(), kPresetTopChunk);
        },
        [](const std::string& target) { ReportWriteError(true, target); }, why);
}

IOResult SaveCVNCacheToFile(ReferenceTarget* cacheFile, const char* path, bool reportWithDialog) {
    return SaveCVNCacheToFile(cacheFile, path, reportWithDialog, CacheFileForm::Compressed);
}

IOResult SaveCVNCacheToFile(ReferenceTarget* cacheFile, const char* path, bool reportWithDialog, CacheFileForm form,
                            std::string* why) {
    if (!cacheFile) return IO_ERROR;
    return SaveFile(
        path,
        [&](CVNSave& save) {
            save.SetStoreOnly(form == CacheFileForm::StoreOnly);
            return WriteObjectFile(save, cacheFile, FileTexts::CacheStreamName().c_str(), kCacheTopChunk);
        },
        [reportWithDialog](const std::string& target) {
            ReportWriteError(reportWithDialog, target);
            if (!reportWithDialog) {
                std::string status = std::string(FileTexts::Corvane()) + ": " + FileTexts::FileWriteError();
                ShowTempStatus(status.c_str(), 5000);
            }
        },
        why);
}

IOResult LoadCVNPresetDescFromFile(CVNPresetDesc* header, const char* path) {
    IStorage* storage = nullptr;
    if (FAILED(StgOpenStorage(WidePath(NativePath(path)).c_str(), nullptr, kOpenFileMode, nullptr, 0, &storage)))
        return IO_ERROR;
    IOResult result = IO_ERROR;
    if (header) {
        CVNLoad load(storage);
        result = load.LoadPresetDesc(header);
    }
    storage->Release();
    return result;
}

IOResult LoadCVNPresetRefFromFile(ReferenceTarget*& dataOperator, const char* path) {
    return LoadObjectFile(
        dataOperator, path, FileTexts::PresetStreamName().c_str(), kPresetTopChunk,
        [](ReferenceMaker* object) { return object->GetInterface(kCVNDataOperatorInterfaceID) != nullptr; });
}

IOResult LoadCVNCacheFromFile(ReferenceTarget*& cacheFile, const char* path) {
    // Cache frames are read during playback, where nobody may have to answer
    // a box per damaged frame (a headless run could not at all), and the
    // cache reports an unreadable frame itself. What the reader has to say
    // is kept and goes to the log as one entry without a dialog, or to the
    // caller's own capture.
    FileReportCapture* outer = FileReportCapture::Active();
    std::string reports;
    IOResult result;
    {
        FileReportCapture capture;
        result = LoadObjectFile(cacheFile, path, FileTexts::CacheStreamName().c_str(), kCacheTopChunk,
                                [](ReferenceMaker* object) { return object->ClassID() == kCVNCacheFileClassID; });
        reports = capture.Text();
    }
    if (!reports.empty()) {
        if (outer)
            outer->Add(NativePath(path).c_str(), reports.c_str());
        else
            GetHostLog().LogEntry(SYSLOG_ERROR, NO_DIALOG, FileTexts::FileOpenError(), "%s: %s",
                                  NativePath(path).c_str(), reports.c_str());
    }
    return result;
}

}  // namespace Corvane
