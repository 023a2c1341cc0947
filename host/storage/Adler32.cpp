// Adler-32 in two sums modulo 65521: s1 = 1 + the bytes, s2 = the sum of s1
// after each byte. Over a run of n bytes b[0..n-1] starting from (s1, s2):
//   s1' = s1 + sum b[i],   s2' = s2 + n * s1 + sum (n - i) * b[i].
// The vector form takes 32 bytes a step: one lane sum of the bytes for s1,
// one sum of the bytes weighted 32..1 for their place within the step, and
// the s1 reached before each step, counted 32 times, for the steps after it.
// Runs are short enough that no 32-bit lane overflows before the modulo.
#include "host/storage/Adler32.h"

#include <zlib.h>

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr std::uint32_t kBase = 65521;

#if defined(__x86_64__)
// The largest multiple of 32 at most 5552, zlib's longest run before s2 can
// overflow 32 bits.
constexpr std::size_t kRun = 5536;

__attribute__((target("avx2"))) std::uint64_t LaneSum(__m256i v) {
    alignas(32) std::uint32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), v);
    std::uint64_t sum = 0;
    for (std::uint32_t lane : lanes) sum += lane;
    return sum;
}

__attribute__((target("avx2"))) std::uint32_t Adler32Avx2(std::uint32_t adler, const std::uint8_t* p, std::size_t n) {
    std::uint64_t s1 = adler & 0xFFFF, s2 = adler >> 16;
    const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15,
                                             14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i zero = _mm256_setzero_si256();
    while (n >= 32) {
        const std::size_t run = std::min(n, kRun) & ~std::size_t{31};
        n -= run;
        s2 += s1 * run;
        __m256i sum = zero, weighted = zero, before = zero;
        for (const std::uint8_t* end = p + run; p != end; p += 32) {
            const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            before = _mm256_add_epi32(before, sum);
            sum = _mm256_add_epi32(sum, _mm256_sad_epu8(bytes, zero));
            weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(bytes, weights), ones));
        }
        s1 = (s1 + LaneSum(sum)) % kBase;
        s2 = (s2 + LaneSum(weighted) + 32 * LaneSum(before)) % kBase;
    }
    for (; n > 0; --n) {
        s1 += *p++;
        s2 += s1;
    }
    return static_cast<std::uint32_t>((s1 % kBase) | ((s2 % kBase) << 16));
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

}  // namespace

std::uint32_t Adler32(std::uint32_t adler, const std::uint8_t* data, std::size_t n) {
#if defined(__x86_64__)
    if (HasAvx2()) return Adler32Avx2(adler, data, n);
#endif
    // zlib takes at most 4 GB a call.
    while (n > 0) {
        const auto take = static_cast<uInt>(std::min<std::size_t>(n, 1u << 30));
        adler = static_cast<std::uint32_t>(adler32(adler, data, take));
        data += take;
        n -= take;
    }
    return adler;
}
