// Bit storage in 64-bit words; the tail of the last word stays zero.
#include "host/base/BitArray.h"

#include "host/base/Assert.h"

#include <bit>

namespace {
// Rounds up to whole words: 64 bits give (64 + 63) / 64 = 1 word, 65 give 2 and 0 give none.
constexpr std::size_t WordCount(int n) { return (std::size_t(n) + 63) / 64; }
}  // namespace

void BitArray::SetSize(int n, int save) {
    if (n < 0) n = 0;
    if (!save)
        words.assign(WordCount(n), 0);
    else
        words.resize(WordCount(n), 0);
    size = n;
    // Matters when shrinking with save: the last kept word may still hold bits past the new size,
    // which would show up again as set bits if the array grew later.
    ClearTail();
}

void BitArray::ClearTail() {
    // A size that is a multiple of 64 has no spare bits, and at size 0 there is no last word to
    // touch. For size 70 the mask is (1 << 6) - 1 = 0x3F, keeping bits 64 to 69.
    if (size % 64 != 0) words.back() &= (std::uint64_t(1) << (size % 64)) - 1;
}

void BitArray::Set(int i) {
    if (i < 0 || i >= size) {
        HOST_ASSERT(i >= 0 && i < size);
        return;
    }
    // Bit 70 lives in word 70 / 64 = 1 at position 70 % 64 = 6.
    words[std::size_t(i) / 64] |= std::uint64_t(1) << (i % 64);
}

void BitArray::Clear(int i) {
    if (i < 0 || i >= size) {
        HOST_ASSERT(i >= 0 && i < size);
        return;
    }
    words[std::size_t(i) / 64] &= ~(std::uint64_t(1) << (i % 64));
}

void BitArray::ClearAll() { std::fill(words.begin(), words.end(), 0); }

void BitArray::SetAll() {
    std::fill(words.begin(), words.end(), ~std::uint64_t(0));
    ClearTail();
}

bool BitArray::operator[](int i) const {
    if (i < 0 || i >= size) {
        HOST_ASSERT(i >= 0 && i < size);
        return false;
    }
    return (words[std::size_t(i) / 64] >> (i % 64)) & 1;
}

int BitArray::NumberSet() const {
    int n = 0;
    for (std::uint64_t w : words) n += std::popcount(w);
    return n;
}

BitArray BitArray::operator~() const {
    BitArray r = *this;
    for (std::uint64_t& w : r.words) w = ~w;
    // Inverting whole words turned the zero tail into ones.
    r.ClearTail();
    return r;
}

BitArray& BitArray::operator&=(const BitArray& other) {
    if (!HostCheck(size == other.size, __FILE__, __LINE__, "BitArray sizes differ")) return *this;
    // Equal sizes mean equal word counts, so the index fits both arrays. AND, OR and XOR of two
    // zero tails give zero, so these operators need no ClearTail().
    for (std::size_t k = 0; k < words.size(); ++k) words[k] &= other.words[k];
    return *this;
}

BitArray& BitArray::operator|=(const BitArray& other) {
    if (!HostCheck(size == other.size, __FILE__, __LINE__, "BitArray sizes differ")) return *this;
    for (std::size_t k = 0; k < words.size(); ++k) words[k] |= other.words[k];
    return *this;
}

BitArray& BitArray::operator^=(const BitArray& other) {
    if (!HostCheck(size == other.size, __FILE__, __LINE__, "BitArray sizes differ")) return *this;
    for (std::size_t k = 0; k < words.size(); ++k) words[k] ^= other.words[k];
    return *this;
}
