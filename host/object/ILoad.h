// The load interface every object reads itself through, the counterpart of
// ISave. An object's Load(ILoad*) walks its chunks with OpenChunk/CloseChunk,
// accepting them in any order and skipping ids it does not know, reads data
// (never past the end of the current chunk), and asks for the objects it
// pointed at by index: GetAddr when the object is already loaded, or
// RecordBackpatch, which fills the pointer once the whole stream is read.
//
// Work that needs the complete object graph goes into a PostLoadCallback; the
// callbacks run after all objects are loaded, by priority 0 first to 10 last,
// in registration order within a priority. A callback whose priority lies
// outside 0..10 is not run.
#pragma once

#include "host/base/WinTypes.h"
#include "host/object/ChunkFormat.h"
#include "host/object/IOResult.h"

class ILoad;
class ClassDesc;
class INode;

class PostLoadCallback {
public:
    virtual ~PostLoadCallback() = default;
    virtual void proc(ILoad* iload) = 0;
    virtual int Priority() { return 5; }
};

class ILoad {
public:
    virtual ~ILoad() = default;

    // The object loaded for object index imaker; null when no such object.
    virtual void* GetAddr(int imaker) = 0;
    // Stores the object of index imaker at patchThis: at once when it is
    // already loaded, otherwise when the stream is complete (null when the
    // index names no object). The flags have no effect.
    virtual void RecordBackpatch(int imaker, void** patchThis, DWORD flags = 0) = 0;
    virtual void SetRootAddr(void* addr) = 0;
    virtual void* GetRootAddr() = 0;

    // IO_OK, IO_END when no chunk follows inside the current one, IO_ERROR for a
    // damaged header.
    virtual IOResult OpenChunk() = 0;
    // Skips the rest of the current chunk and closes it.
    virtual IOResult CloseChunk() = 0;
    virtual USHORT CurChunkID() = 0;
    virtual ChunkType CurChunkType() = 0;
    // Content length of the current chunk, header excluded.
    virtual ULONG CurChunkLength() = 0;
    virtual int CurChunkDepth() = 0;
    // The next chunk's id without opening it: 0 at the end of the current
    // chunk, 0xFFFF (kPeekFailedChunkID) when no id can be read.
    virtual USHORT PeekNextChunkID() = 0;

    // Reads up to nbytes, capped at the end of the current chunk (IO_OK with
    // fewer bytes). nread may be null.
    virtual IOResult Read(void* buf, ULONG nbytes, ULONG* nread) = 0;
    // The rest of the current chunk as text, terminated. The pointer stays
    // valid until the next string read of the same kind. W: the chunk holds
    // UTF-16LE; C: the chunk holds UTF-8. The char** forms answer UTF-8.
    virtual IOResult ReadWStringChunk(char** buf) = 0;
    virtual IOResult ReadWStringChunk(wchar_t** buf) = 0;
    virtual IOResult ReadCStringChunk(char** buf) = 0;
    virtual IOResult ReadCStringChunk(wchar_t** buf) = 0;

    virtual void RegisterPostLoadCallback(PostLoadCallback* cb) = 0;
    // Says that the object's data is damaged beyond use (a chunk of the wrong
    // size, a value no version writes): the whole stream is then refused,
    // where a plain failed Load only costs the object what it could not read.
    virtual void ReportDamagedData(const char* what) { (void)what; }
    // Marks the file as written by an older version; accepted, no effect.
    virtual void SetObsolete() {}

    // The class descriptor of a class index of this stream; null outside it.
    virtual ClassDesc* GetClassDesc(USHORT classIndex) {
        (void)classIndex;
        return nullptr;
    }
    // The DLL directory version recorded in the stream (0 when none).
    virtual DWORD DllDirVersion() { return 0; }
    // The scene root of the load, when the stream belongs to a scene.
    virtual INode* RootNode() { return nullptr; }
    // A host directory of the given kind; "" when the host has none.
    virtual const char* GetDir(int which) {
        (void)which;
        return "";
    }
};

// Reads the bytes of a plain value from the open chunk; true when all of them
// were there.
template <class T>
bool ReadRaw(ILoad* iload, T& value) {
    ULONG read = 0;
    return iload->Read(&value, sizeof(T), &read) == IO_OK && read == sizeof(T);
}
