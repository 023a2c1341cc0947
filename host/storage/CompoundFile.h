// Compound files: one file holding named streams, in the structured-storage
// format that ordinary tools read (written and read through libgsf).
//
// The interface is the small subset of the platform's IStorage/IStream that the
// core's preset and cache files and the host's scene files use: create or replace
// a file, open one for reading, create and open streams by name at one level,
// read, write, seek and release. A small stream being written is kept in
// memory and enters the file when it is released; a large one written while no
// other is goes to the file as it is written, so it is never held whole. The
// file is written beside its target and replaces it once Commit succeeded
// (Release commits too, but cannot report a failure); a failed file is
// removed, the target is left as it was, and errno tells the system's cause
// (a full disk, a missing folder). A stream
// opened for reading is read into memory when it is opened, so reads never go
// past its end and later damage to the file cannot reach the reader.
#pragma once

#include <cstdint>

#include "host/base/WinTypes.h"

typedef std::int32_t HRESULT;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001u);
constexpr HRESULT STG_E_FILENOTFOUND = static_cast<HRESULT>(0x80030002u);
constexpr HRESULT STG_E_ACCESSDENIED = static_cast<HRESULT>(0x80030005u);
constexpr HRESULT STG_E_INSUFFICIENTMEMORY = static_cast<HRESULT>(0x80030008u);
constexpr HRESULT STG_E_INVALIDPOINTER = static_cast<HRESULT>(0x80030009u);
constexpr HRESULT STG_E_SEEKERROR = static_cast<HRESULT>(0x80030019u);
constexpr HRESULT STG_E_WRITEFAULT = static_cast<HRESULT>(0x8003001Du);
constexpr HRESULT STG_E_READFAULT = static_cast<HRESULT>(0x8003001Eu);
constexpr HRESULT STG_E_FILEALREADYEXISTS = static_cast<HRESULT>(0x80030050u);
constexpr HRESULT STG_E_MEDIUMFULL = static_cast<HRESULT>(0x80030070u);
constexpr HRESULT STG_E_INVALIDHEADER = static_cast<HRESULT>(0x800300FBu);
constexpr HRESULT STG_E_INVALIDNAME = static_cast<HRESULT>(0x800300FCu);
constexpr HRESULT STG_E_INVALIDFLAG = static_cast<HRESULT>(0x800300FFu);

constexpr bool FAILED(HRESULT hr) { return hr < 0; }
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }

// Access and sharing modes. Sharing is not enforced (one process, one thread);
// the access bits and STGM_CREATE are.
constexpr DWORD STGM_READ = 0x0;
constexpr DWORD STGM_WRITE = 0x1;
constexpr DWORD STGM_READWRITE = 0x2;
constexpr DWORD STGM_SHARE_DENY_NONE = 0x40;
constexpr DWORD STGM_SHARE_DENY_READ = 0x30;
constexpr DWORD STGM_SHARE_DENY_WRITE = 0x20;
constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x10;
constexpr DWORD STGM_CREATE = 0x1000;

constexpr DWORD STREAM_SEEK_SET = 0;
constexpr DWORD STREAM_SEEK_CUR = 1;
constexpr DWORD STREAM_SEEK_END = 2;

// Longest stream name a compound file can hold, in characters.
constexpr int kMaxStreamNameLength = 31;
// Largest size of one stream: positions must fit in 32 bits.
constexpr std::uint64_t kMaxStreamSize = 0xFFFFFFFFu;

// A byte stream inside a compound file. Reads stop at the end of the stream and
// answer S_OK with the count they got; writes past the end grow it; a seek
// before 0 or beyond kMaxStreamSize fails with STG_E_SEEKERROR and moves nothing.
class IStream {
public:
    virtual HRESULT Read(void* buffer, ULONG count, ULONG* countRead) = 0;
    virtual HRESULT Write(const void* buffer, ULONG count, ULONG* countWritten) = 0;
    virtual HRESULT Seek(std::int64_t move, DWORD origin, std::uint64_t* newPosition) = 0;
    virtual ULONG AddRef() = 0;
    // Drops one reference; the last one closes the stream (a written stream then
    // enters its file).
    virtual ULONG Release() = 0;

protected:
    virtual ~IStream() = default;
};

// One level of named streams in a compound file.
class IStorage {
public:
    // Creates a stream for writing; `mode` must grant write access. A name
    // longer than kMaxStreamNameLength fails with STG_E_INVALIDNAME, a name
    // already created in this storage with STG_E_FILEALREADYEXISTS.
    virtual HRESULT CreateStream(const wchar_t* name, DWORD mode, DWORD reserved1, DWORD reserved2,
                                 IStream** stream) = 0;
    // Opens an existing stream for reading; a stream that does not exist fails
    // with STG_E_FILENOTFOUND.
    virtual HRESULT OpenStream(const wchar_t* name, void* reserved1, DWORD mode, DWORD reserved2, IStream** stream) = 0;
    // Writes every stream released so far to disk and closes the file; later
    // stream creation fails. A stream still open then is in the file as far
    // as it went straight to it, or not at all; its later writes fail.
    // Answers S_OK, or an error when the file could not be completed
    // (STG_E_MEDIUMFULL for a full disk). For a storage opened for reading it
    // does nothing.
    virtual HRESULT Commit(DWORD flags) = 0;
    virtual ULONG AddRef() = 0;
    // Drops one reference; the last one commits (when not yet done) and closes.
    virtual ULONG Release() = 0;

protected:
    virtual ~IStorage() = default;
};

// Creates a compound file at `path` (wide text, converted to UTF-8). With
// STGM_CREATE an existing file is replaced, without it an existing file fails
// with STG_E_FILEALREADYEXISTS. `mode` must grant write access.
HRESULT StgCreateDocfile(const wchar_t* path, DWORD mode, DWORD reserved, IStorage** storage);
// Opens a compound file for reading. Write access is refused (STG_E_INVALIDFLAG);
// a file that is missing fails with STG_E_FILENOTFOUND, one that is not a
// compound file with STG_E_INVALIDHEADER.
HRESULT StgOpenStorage(const wchar_t* path, IStorage* priority, DWORD mode, void* excluded, DWORD reserved,
                       IStorage** storage);
