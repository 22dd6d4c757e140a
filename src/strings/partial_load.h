// Loads of fewer than 16 bytes into a vector without touching any byte past
// the end, for the short strings and short sets of the set search, the
// comparisons and the case conversion. Lanes past n are zero.
#ifndef ZELCH_STRINGS_PARTIAL_LOAD_H
#define ZELCH_STRINGS_PARTIAL_LOAD_H

#include <emmintrin.h>
#include <stdint.h>
#include <string.h>

namespace zel {

inline uint64_t load64(const uint8_t* p) {
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}

inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// Bytes p[0..n), n from 0 to 7, in the low bytes of the result: one 4-, one
// 2- and one 1-byte load as the bits of n ask.
inline uint64_t loadBelow8(const uint8_t* p, int n) {
    uint64_t v = 0;
    int at = 0;
    if (n & 4) {
        v = load32(p);
        at = 4;
    }
    if (n & 2) {
        uint16_t t;
        memcpy(&t, p + at, 2);
        v |= uint64_t(t) << (8 * at);
        at += 2;
    }
    if (n & 1) v |= uint64_t(p[at]) << (8 * at);
    return v;
}

// Bytes p[0..n), n from 0 to 15, in lanes 0 to n-1.
inline __m128i loadBelow16(const uint8_t* p, int n) {
    if (n & 8) return _mm_set_epi64x(int64_t(loadBelow8(p + 8, n & 7)), int64_t(load64(p)));
    return _mm_cvtsi64_si128(int64_t(loadBelow8(p, n)));
}

} // namespace zel

#endif
