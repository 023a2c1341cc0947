// The compound index: one signed 32-bit integer packing an object index and a
// face (or element) index.
//
// Bits 31..28 hold L, the bit length of the object index (0 for object 0);
// the next L bits hold the object index (taken modulo 32768); the remaining
// 28 - L low bits hold the face index, cut to fit. -1 means no face on no
// object. Larger object indices leave fewer bits for the face.
#pragma once

#include <cstdint>

int CompoundIndexFromFaceObjectIndex(int face, int object);
int FaceIndexFromCompoundIndex(int compound);
int ObjectIndexFromCompoundIndex(int compound);

// Inline: the per-particle loops of the surface properties unpack one per
// particle.
inline void FaceObjectIndexFromCompoundIndex(int compound, int& face, int& object) {
    if (compound == -1) {
        face = -1;
        object = -1;
        return;
    }
    const std::uint32_t value = static_cast<std::uint32_t>(compound);
    const int length = static_cast<int>(value >> 28);
    object = length == 0 ? 0 : static_cast<int>((value >> (28 - length)) & ((1u << length) - 1u));
    face = static_cast<int>(value & (0x0FFFFFFFu >> length));
}
