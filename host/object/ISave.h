// The save interface every object writes itself through. An object's
// Save(ISave*) opens chunks, writes data into them and names the objects it
// points at by GetRefID; the implementation behind it decides where the bytes
// go (the host's object stream in a scene file, the core library's preset and
// cache files, the hold's snapshot of an object).
//
// Chunks nest: a chunk holds either data or sub-chunks, never both. Text is
// written without terminator; the chunk length gives its size. Wide text goes
// to disk as UTF-16LE, narrow text as UTF-8.
#pragma once

#include "host/base/WinTypes.h"
#include "host/object/IOResult.h"

class ReferenceMaker;

// ISave::Execute command: answers non-zero only when the save is the hold's
// snapshot of an object (undo), not a save to a file. Objects that keep large
// caches choose what to write by it.
constexpr int kSaveCommandIsHoldSave = 2;

// Class index answered for an object whose class has no entry in the stream.
constexpr USHORT kNoClassIndex = 0xFFFF;

class ISave {
public:
    virtual ~ISave() = default;

    // The object index of target in this save; -1 for null or for an object
    // that is not being saved.
    virtual int GetRefID(void* target) = 0;

    virtual void BeginChunk(USHORT id) = 0;
    virtual void EndChunk() = 0;
    virtual int CurChunkDepth() = 0;

    // Appends data to the innermost chunk. IO_OK, 1 for a short write, IO_ERROR
    // for a failed one. nwrit may be null.
    virtual IOResult Write(const void* buf, ULONG nbytes, ULONG* nwrit) = 0;
    // Text without terminator, as UTF-16LE code units. A null text writes
    // nothing and answers IO_OK.
    virtual IOResult WriteWString(const char* str) = 0;
    virtual IOResult WriteWString(const wchar_t* str) = 0;
    // Text without terminator, as UTF-8 bytes. A null text writes nothing and
    // answers IO_OK.
    virtual IOResult WriteCString(const char* str) = 0;
    virtual IOResult WriteCString(const wchar_t* str) = 0;

    // Index of the object's class in this stream's class directory, or
    // kNoClassIndex when the class has no entry.
    virtual USHORT GetClassIndex(ReferenceMaker* obj) {
        (void)obj;
        return kNoClassIndex;
    }
    // A value kept for the platform's interface shape; always 0.
    virtual int GetSpareValue() { return 0; }
    // Generic command call; see kSaveCommandIsHoldSave. Unknown commands answer 0.
    virtual INT_PTR Execute(int cmd, ULONG_PTR arg1 = 0, ULONG_PTR arg2 = 0, ULONG_PTR arg3 = 0) {
        (void)cmd, (void)arg1, (void)arg2, (void)arg3;
        return 0;
    }
};

// Writes the bytes of a plain value into the open chunk; true when all of
// them were written.
template <class T>
bool WriteRaw(ISave* isave, const T& value) {
    ULONG written = 0;
    return isave->Write(&value, sizeof(T), &written) == IO_OK && written == sizeof(T);
}
