// The byte-set family: the kernels behind zelsFindCAny_8u and
// zelsFindRevCAny_8u, and the set scans of the regular-expression matchers,
// by name, so that tests can run every variant compiled into this build.
//
// Each findSet returns the smallest i < len with src[i] equal to one of
// set[0..setLen), each findSetRev the largest, and both -1 when there is
// none (always for len == 0 or setLen == 0). No byte outside src[0..len)
// or set[0..setLen) is read.
//
// The prepared-set scans take a set made once and used for many scans:
//   spanAscii(src, len, row)     the length of the longest prefix of
//                                src[0..len) whose bytes all lie in the
//                                ASCII set of row (so all below 0x80)
//   findAscii(src, len, row, high)  the smallest i with src[i] in the set
//                                of row, or (when high) src[i] >= 0x80;
//                                -1 when there is none
//   findPreceded(src, len, b, set)  the smallest i >= 1 with src[i] == b
//                                and src[i - 1] in the 256-bit set (bit
//                                c & 63 of set[c >> 6] for the byte c); -1
//                                when there is none
// A row is an ASCII set by low nibble: bit h of row[l] is set when the byte
// 16h + l (h < 8) is a member (asciiRow makes it). Neither reads a byte
// outside src[0..len) or row[0..16).
#ifndef ZELCH_STRINGS_FIND_SET_H
#define ZELCH_STRINGS_FIND_SET_H

#include <stdint.h>

#include "strings/simd/declare.h"
#include "strings/simd/simd.h"

namespace zel {

// The row of the ASCII members of a 256-bit set (the bytes from 0x80 on are
// left out).
inline void asciiRow(const uint64_t* set, uint8_t* row) {
    for (int l = 0; l < 16; ++l) row[l] = 0;
    for (uint32_t c = 0; c < 0x80; ++c)
        if ((set[c >> 6] >> (c & 63)) & 1) row[c & 15] = uint8_t(row[c & 15] | (1u << (c >> 4)));
}

// The prepared-set scans at the run-time level, and their variants.
ZEL_DECLARE_FAMILY(
    int32_t spanAscii(const uint8_t* src, int32_t len, const uint8_t* row);
    int32_t findAscii(const uint8_t* src, int32_t len, const uint8_t* row, bool high);
    int32_t findPreceded(const uint8_t* src, int32_t len, uint8_t b, const uint64_t* set);
)

// The same answers as spanAscii and findAscii, with the first 16 bytes
// (where most of the runs and gaps that a matcher meets in text end) taken
// by an inline 16-byte probe and only the rest by the level's kernel.
ZEL_ALWAYS_INLINE uint32_t asciiProbe16(const uint8_t* src, const uint8_t* row) {
    using V = simd::V128;
    const V::T x = V::load(src);
    const V::T bit = V::shuffle(_mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128),
                                V::highNibble(x));
    return V::bits(V::cmpeq(V::andv(V::shuffle(V::load(row), x), bit), bit));
}

ZEL_ALWAYS_INLINE int32_t spanAsciiShort(const uint8_t* src, int32_t len, const uint8_t* row) {
    if (len < 16) return spanAscii(src, len, row);
    const uint32_t out = ~asciiProbe16(src, row) & 0xFFFFu;
    if (out != 0) return simd::lowBit(out);
    return 16 + spanAscii(src + 16, len - 16, row);
}

ZEL_ALWAYS_INLINE int32_t findAsciiShort(const uint8_t* src, int32_t len, const uint8_t* row, bool high) {
    if (len < 16) return findAscii(src, len, row, high);
    const uint32_t in = asciiProbe16(src, row) | (high ? simd::V128::bits(simd::V128::load(src)) : 0u);
    if (in != 0) return simd::lowBit(in);
    const int32_t k = findAscii(src + 16, len - 16, row, high);
    return k < 0 ? -1 : 16 + k;
}

// Sets up to this size may take the string-compare kernels.
constexpr int32_t kStringCompareMaxSet = 80;

// The reference: every text byte against every member.
// The generic kernel: broadcast compares for sets of up to 9 members, a
// membership table looked up with byte shuffles from 10; on 16-byte
// vectors (SSSE3, part of the baseline), 32-byte ones (AVX2) and 64-byte
// ones (AVX-512), each only where the processor has its level.
ZEL_DECLARE_VARIANTS(
    int32_t findSet(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen);
    int32_t findSetRev(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen);
)

// The string-compare kernels (equal-any compares of 16 bytes against up to
// 16 members), for setLen <= kStringCompareMaxSet only; the set is held in
// 1 to 5 vectors.
namespace sse42 {
int32_t findSet(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen);
int32_t findSetRev(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen);
} // namespace sse42

} // namespace zel

#endif
