// BitArray: a sized array of bits (one per particle, face or item). Bits past
// the size are always zero, so NumberSet() and comparisons never see them.
// Indexing out of range is a broken invariant (assertion) and reads as false.
#pragma once

#include "host/base/WinTypes.h"

#include <cstdint>
#include <vector>

class BitArray {
public:
    BitArray() = default;
    explicit BitArray(int n) { SetSize(n); }

    int GetSize() const { return size; }
    // Changes the size. With save false every bit is cleared; with save true the
    // bits that stay keep their values and new bits are cleared.
    void SetSize(int n, int save = 0);

    void Set(int i);
    void Set(int i, int value) { value ? Set(i) : Clear(i); }
    void Clear(int i);
    void ClearAll();
    void SetAll();
    void ClearAllAndResize(int n) { SetSize(n, 0); }
    bool operator[](int i) const;

    int NumberSet() const;
    bool IsEmpty() const { return NumberSet() == 0; }
    bool AnyBitSet() const { return NumberSet() != 0; }

    BitArray operator~() const;
    // Bitwise with another array; sizes must match (else assertion, no change).
    BitArray& operator&=(const BitArray& other);
    BitArray& operator|=(const BitArray& other);
    BitArray& operator^=(const BitArray& other);
    bool operator==(const BitArray& other) const { return size == other.size && words == other.words; }

private:
    void ClearTail();

    std::vector<std::uint64_t> words;
    int size = 0;
};
