// Test doubles: an ISave that writes chunks into memory and an ILoad that
// reads them back, so that save/load round trips need no file.
#pragma once

#include <cstdint>
#include <vector>

#include "host/object/ChunkReader.h"
#include "host/object/ChunkWriter.h"
#include "host/object/ILoad.h"
#include "host/object/ISave.h"

// Chunk calls on the saver pass straight to a ChunkWriter, whose buffer Bytes() copies out;
// handing that copy to a MemoryLoad lets a ChunkReader walk the same chunks back. AppendRawChunk
// builds a chunk in a plain byte vector without the writer, so its output can be fed to the loader
// too. Object references and strings are not carried: those calls return fixed results or do
// nothing.
class MemorySave : public ISave {
public:
    int GetRefID(void*) override { return -1; }
    void BeginChunk(USHORT id) override { writer.BeginChunk(id); }
    void EndChunk() override { writer.EndChunk(); }
    int CurChunkDepth() override { return writer.Depth(); }
    IOResult Write(const void* buf, ULONG nbytes, ULONG* nwrit) override {
        writer.Write(buf, nbytes);
        if (nwrit) *nwrit = nbytes;
        return IO_OK;
    }
    // Reports success but adds nothing to the buffer, so a saver that writes strings continues
    // undisturbed.
    IOResult WriteWString(const char*) override { return IO_OK; }
    IOResult WriteWString(const wchar_t*) override { return IO_OK; }
    IOResult WriteCString(const char*) override { return IO_OK; }
    IOResult WriteCString(const wchar_t*) override { return IO_OK; }
    std::vector<std::uint8_t> Bytes() const { return {writer.Bytes().begin(), writer.Bytes().end()}; }

    ChunkWriter writer;
};

class MemoryLoad : public ILoad {
public:
    // Reads from the member, not from the parameter, which has been moved from by then. Members
    // initialise in declaration order, so `bytes` must stay declared before `reader`.
    explicit MemoryLoad(std::vector<std::uint8_t> data) : bytes(std::move(data)), reader(bytes) {}
    void* GetAddr(int) override { return nullptr; }
    void RecordBackpatch(int, void**, DWORD) override {}
    void SetRootAddr(void*) override {}
    void* GetRootAddr() override { return nullptr; }
    IOResult OpenChunk() override { return reader.OpenChunk(); }
    IOResult CloseChunk() override { return reader.CloseChunk(); }
    USHORT CurChunkID() override { return reader.CurChunkID(); }
    ChunkType CurChunkType() override { return reader.CurChunkType(); }
    ULONG CurChunkLength() override { return reader.CurChunkLength(); }
    int CurChunkDepth() override { return reader.Depth(); }
    USHORT PeekNextChunkID() override { return reader.PeekNextChunkID(); }
    IOResult Read(void* buf, ULONG nbytes, ULONG* nread) override {
        // Starts at 0 and is handed on whatever the status, so a caller can check both.
        std::size_t n = 0;
        IOResult r = reader.Read(buf, nbytes, &n);
        if (nread) *nread = static_cast<ULONG>(n);
        return r;
    }
    IOResult ReadWStringChunk(char**) override { return IO_ERROR; }
    IOResult ReadWStringChunk(wchar_t**) override { return IO_ERROR; }
    IOResult ReadCStringChunk(char**) override { return IO_ERROR; }
    IOResult ReadCStringChunk(wchar_t**) override { return IO_ERROR; }
    void RegisterPostLoadCallback(PostLoadCallback*) override {}

    std::vector<std::uint8_t> bytes;
    ChunkReader reader;
};

// A chunk written by hand: id, length with the header, content.
inline void AppendRawChunk(std::vector<std::uint8_t>& out, std::uint16_t id, const std::vector<std::uint8_t>& content) {
    std::uint8_t header[6];
    StoreLE16(header, id);
    // The stored length counts the 6 header bytes: 3 bytes of content give 9, empty content gives
    // 6.
    StoreLE32(header + 2, std::uint32_t(content.size() + 6));
    out.insert(out.end(), header, header + 6);
    out.insert(out.end(), content.begin(), content.end());
}
