// Chunk ids and constants of the core library's preset and cache files, shared
// by the writer (CVNSave) and the reader (CVNLoad).
#pragma once

#include "host/base/WinTypes.h"

namespace Corvane {

// Top chunks of the main object streams.
constexpr USHORT kPresetTopChunk = 0x3011;
constexpr USHORT kCacheTopChunk = 0x4011;

// Inside an object chunk, before the object's own chunks.
constexpr USHORT kNoteTrackChunk = 0x2140;
constexpr USHORT kAppDataChunk = 0x2150;
constexpr USHORT kDenseRefsChunk = 0x2034;
constexpr USHORT kSparseRefsChunk = 0x2035;
constexpr USHORT kCustAttribChunk = 0x21B0;
// Ids never accepted as object chunks (besides 0xFFFF, the id of an object
// whose class has no directory entry).
constexpr USHORT kReservedObjectChunkA = 0x2032;
constexpr USHORT kReservedObjectChunkB = 0x2033;

// "DllDirectory".
constexpr USHORT kDllDirVersionChunk = 0x21C0;
constexpr USHORT kDllEntryChunk = 0x2038;
constexpr USHORT kDllDescriptionChunk = 0x2039;
constexpr USHORT kDllFileNameChunk = 0x2037;
constexpr DWORD kDllDirVersion = 0x23280054;

// "ClassDirectory3".
constexpr USHORT kClassEntryChunk = 0x2040;
constexpr USHORT kClassHeaderChunk = 0x2060;
constexpr USHORT kClassNameChunk = 0x2042;

// "CVNDataPresetDescription".
constexpr USHORT kPresetDescChunk = 0x3012;
constexpr USHORT kPresetFlagsChunk = 0x3013;
constexpr USHORT kPresetDepotNameChunk = 0x3014;
constexpr USHORT kPresetDescriptionChunk = 0x3015;
constexpr USHORT kPresetIconChunk = 0x3016;
constexpr ULONG kPresetIconChunkSize = 1024;
constexpr int kPresetIconSkippedBytes = 8;
constexpr int kPresetIconStoredPixels = 254;

// Flag-word bits of the objects being written or read: visited by the
// numbering pass, and "inside its own save or load".
constexpr DWORD kVisitedFlag = 0x10000000;
constexpr DWORD kInSaveLoadFlag = 0x40000000;

// The class with one null reference in the reference list, whatever its
// references (a system object).
constexpr ULONG kSingleNullRefClassA = 0x92AAB38C;

// Largest position or length the 31-bit chunk lengths can describe.
constexpr ULONG kMaxStreamPosition = 0x7FFFFFFF;

}  // namespace Corvane
