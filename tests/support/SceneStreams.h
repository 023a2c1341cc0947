// Test helpers for damaging scene and preset files: the decompressed
// streams of a compound file, and a compound file whose streams hold given
// bytes as they are (a stream stored uncompressed reads back as itself), so
// a test can change the chunks of a saved file and load the result through
// the real loader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host/base/Strings.h"
#include "host/scene/SceneFile.h"
#include "host/storage/CompoundFile.h"
#include "host/storage/CompressedStream.h"

// Writes a compound file at p whose streams hold the given bytes as they
// are; false when the file could not be written.
inline bool WriteRawStreams(const std::filesystem::path& p,
                            const std::vector<std::pair<std::wstring, std::vector<std::uint8_t>>>& streams) {
    IStorage* storage = nullptr;
    WStr wide(p.string().c_str());
    if (FAILED(StgCreateDocfile(wide.data(), STGM_WRITE | STGM_CREATE, 0, &storage))) return false;
    bool ok = true;
    for (const auto& [name, bytes] : streams) {
        IStream* stream = nullptr;
        if (FAILED(storage->CreateStream(name.c_str(), STGM_WRITE, 0, 0, &stream))) {
            ok = false;
            continue;
        }
        ULONG written = 0;
        ok = SUCCEEDED(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written)) &&
             written == bytes.size() && ok;
        stream->Release();
    }
    if (FAILED(storage->Commit(0))) ok = false;
    storage->Release();
    return ok;
}

// Writes a compound file at p whose scene stream holds `bytes`; false when
// the file could not be written.
inline bool WriteRawSceneFile(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
    return WriteRawStreams(p, {{kSceneStreamName, bytes}});
}

// The decompressed stream `name` of the compound file at p (by default the
// scene stream of a scene file); empty when there is none.
inline std::vector<std::uint8_t> ReadSceneStream(const std::filesystem::path& p,
                                                 const wchar_t* name = kSceneStreamName) {
    std::vector<std::uint8_t> bytes;
    IStorage* storage = nullptr;
    WStr wide(p.string().c_str());
    if (FAILED(StgOpenStorage(wide.data(), nullptr, STGM_READ, nullptr, 0, &storage))) return bytes;
    IStream* stream = nullptr;
    if (SUCCEEDED(storage->OpenStream(name, nullptr, STGM_READ, 0, &stream))) {
        CompressedStream* reader = CompressedStreamOpen(stream, name, 0, "rb");
        std::uint8_t buffer[4096];
        long n;
        while (reader && (n = CompressedStreamRead(reader, buffer, sizeof buffer)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        if (reader) CompressedStreamClose(reader);
        stream->Release();
    }
    storage->Release();
    return bytes;
}
