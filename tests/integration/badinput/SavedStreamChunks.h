// The chunk tree of a saved scene stream, for tests that damage a scene the
// test itself saved: its chunks, its objects (class, the offsets of their
// reference lists' object indices, and a block's header) and a way to give
// one chunk new contents with every enclosing chunk's length kept true.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

#include "host/base/ClassID.h"
#include "host/object/ChunkFormat.h"
#include "host/object/ObjectStreamSave.h"
#include "host/params/IParamBlock2.h"
#include "tests/support/SceneStreams.h"

namespace saved_stream {

struct Chunk {
    std::uint16_t id = 0;
    std::size_t header = 0, data = 0, end = 0;  // header at `header`, content [data, end)
    bool container = false;
    std::vector<Chunk> children;
};

inline std::vector<Chunk> Parse(const std::vector<std::uint8_t>& b, std::size_t from, std::size_t to) {
    std::vector<Chunk> out;
    while (from + kChunkHeaderSize <= to) {
        const std::uint32_t length = LoadLE32(&b[from + 2]);
        const std::size_t size = length & kChunkLengthMask;
        if (size < kChunkHeaderSize || from + size > to) break;
        Chunk c{LoadLE16(&b[from]), from, from + kChunkHeaderSize, from + size, (length & kChunkContainerBit) != 0, {}};
        if (c.container) c.children = Parse(b, c.data, c.end);
        out.push_back(std::move(c));
        from += size;
    }
    return out;
}

inline const Chunk* Child(const std::vector<Chunk>& chunks, std::uint16_t id) {
    for (const Chunk& c : chunks)
        if (c.id == id) return &c;
    return nullptr;
}

// One object of the object list.
struct StreamObject {
    Class_ID classID;
    std::uint32_t superClassID = 0;
    std::vector<std::size_t> slots;  // offsets of the object indices its reference list names
    Class_ID blockClass;             // for a parameter block: the class its header names
    std::uint32_t blockSuper = 0;    //   with its super class
    int blockID = -1;                //   and the block id
    const Chunk* chunk = nullptr;
};

struct Stream {
    std::vector<std::uint8_t> bytes;
    std::vector<Chunk> tree;
    std::vector<StreamObject> objects;
};

inline void Index(Stream& s) {
    s.tree = Parse(s.bytes, 0, s.bytes.size());
    s.objects.clear();
    const Chunk* section = Child(s.tree, kObjectSectionChunk);
    if (!section) return;
    const Chunk* directory = Child(section->children, kClassDirectoryChunk);
    const Chunk* list = Child(section->children, kObjectListChunk);
    if (!directory || !list) return;
    std::vector<std::pair<Class_ID, std::uint32_t>> classes;
    for (const Chunk& entry : directory->children) {
        if (entry.id != kClassEntryChunk) continue;
        Class_ID id;
        std::uint32_t super = 0;
        for (const Chunk& part : entry.children)
            if (part.id == kClassIdChunk && part.end - part.data >= 16) {
                id = Class_ID(LoadLE32(&s.bytes[part.data + 4]), LoadLE32(&s.bytes[part.data + 8]));
                super = LoadLE32(&s.bytes[part.data + 12]);
            }
        classes.emplace_back(id, super);
    }
    for (const Chunk& object : list->children) {
        StreamObject o;
        o.chunk = &object;
        if (object.id < classes.size()) std::tie(o.classID, o.superClassID) = classes[object.id];
        for (const Chunk& part : object.children) {
            if (part.id == kDenseRefListChunk) {
                for (std::size_t at = part.data; at + 4 <= part.end; at += 4) o.slots.push_back(at);
            } else if (part.id == kSparseRefListChunk) {
                for (std::size_t at = part.data + 4; at + 8 <= part.end; at += 8) o.slots.push_back(at + 4);
            } else if (part.id == 0x0200 && part.end - part.data >= 14 && o.classID == kParamBlock2ClassID) {
                o.blockID = std::int16_t(LoadLE16(&s.bytes[part.data]));
                o.blockSuper = LoadLE32(&s.bytes[part.data + 2]);
                o.blockClass = Class_ID(LoadLE32(&s.bytes[part.data + 6]), LoadLE32(&s.bytes[part.data + 10]));
            }
        }
        s.objects.push_back(std::move(o));
    }
}

inline Stream Saved(const std::filesystem::path& file) {
    Stream s;
    s.bytes = ReadSceneStream(file);
    Index(s);
    return s;
}

// The stream's bytes with the contents of `target` (a chunk of s.tree)
// replaced by `contents`; every chunk that encloses it grows or shrinks by
// the difference.
inline std::vector<std::uint8_t> WithContents(const Stream& s, const Chunk& target,
                                              const std::vector<std::uint8_t>& contents) {
    std::vector<std::uint8_t> bytes = s.bytes;
    const std::int64_t delta = std::int64_t(contents.size()) - std::int64_t(target.end - target.data);
    bytes.erase(bytes.begin() + std::ptrdiff_t(target.data), bytes.begin() + std::ptrdiff_t(target.end));
    bytes.insert(bytes.begin() + std::ptrdiff_t(target.data), contents.begin(), contents.end());
    auto resize = [&](const Chunk& c) {
        const std::uint32_t length = LoadLE32(&bytes[c.header + 2]);
        const std::uint32_t size = std::uint32_t(std::int64_t(length & kChunkLengthMask) + delta);
        StoreLE32(&bytes[c.header + 2], (length & kChunkContainerBit) | size);
    };
    std::function<bool(const std::vector<Chunk>&)> walk = [&](const std::vector<Chunk>& chunks) {
        for (const Chunk& c : chunks) {
            if (&c == &target) {
                resize(c);
                return true;
            }
            if (c.header < target.header && c.end >= target.end && walk(c.children)) {
                resize(c);
                return true;
            }
        }
        return false;
    };
    walk(s.tree);
    return bytes;
}

// The stream objects of class `cls`.
inline std::vector<int> ObjectsOf(const Stream& s, const Class_ID& cls) {
    std::vector<int> found;
    for (std::size_t i = 0; i < s.objects.size(); ++i)
        if (s.objects[i].classID == cls) found.push_back(int(i));
    return found;
}

// The offsets of the running states' integration steps (chunk 0x0400 of 42
// bytes: version 1, then the step, then the frame length), one for each
// particle system of the stream.
inline std::vector<std::size_t> RunningStateStepsAt(const std::vector<std::uint8_t>& b) {
    std::vector<std::size_t> found;
    for (std::size_t at = 0; at + 42 <= b.size(); ++at)
        if (b[at] == 0x00 && b[at + 1] == 0x04 && LoadLE32(&b[at + 2]) == 42 && LoadLE32(&b[at + 6]) == 1)
            found.push_back(at + 10);
    return found;
}

}  // namespace saved_stream
