// Packing and unpacking of the compound index.
#include "core/CompoundIndex.h"

#include <cstdint>

namespace {

constexpr std::uint32_t kFaceBits = 0x0FFFFFFFu;

// Bit length of an object index in 0..32767; 0 counts as length 1 because a
// non-zero object whose low 15 bits are 0 is still packed with L = 1.
int ObjectBitLength(std::uint32_t object) {
    int length = 1;
    while (length < 15 && (object >> length) != 0) ++length;
    return length;
}

}  // namespace

int CompoundIndexFromFaceObjectIndex(int face, int object) {
    if (face < 0 || object < 0) return -1;
    const std::uint32_t f = static_cast<std::uint32_t>(face);
    if (object == 0) return static_cast<int>(f & kFaceBits);
    const std::uint32_t o = static_cast<std::uint32_t>(object) & 0x7FFFu;
    const int length = ObjectBitLength(o);
    const std::uint32_t packed = (static_cast<std::uint32_t>(length) << 28) | (o << (28 - length)) |
                                 (f & (kFaceBits >> length));
    return static_cast<int>(packed);
}

int FaceIndexFromCompoundIndex(int compound) {
    int face = 0;
    int object = 0;
    FaceObjectIndexFromCompoundIndex(compound, face, object);
    return face;
}

int ObjectIndexFromCompoundIndex(int compound) {
    int face = 0;
    int object = 0;
    FaceObjectIndexFromCompoundIndex(compound, face, object);
    return object;
}
