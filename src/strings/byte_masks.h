// Byte-equality masks over 4, 8, 16 and 32 bytes, the building blocks of the
// byte and substring scans (find_char.cpp, find.cpp). Bit k of a mask stands
// for the byte at the lowest address plus k. Every helper loads exactly the
// bytes its name says, nothing around them.
#ifndef ZELCH_STRINGS_BYTE_MASKS_H
#define ZELCH_STRINGS_BYTE_MASKS_H

#include <immintrin.h>
#include <stdint.h>
#include <string.h>

namespace zel::masks {

inline __m128i load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i load16a(const uint8_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }

// 16 lanes, unaligned and aligned.
inline uint32_t eq16(const uint8_t* p, __m128i v) {
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(load16(p), v)));
}
inline uint32_t eq16a(const uint8_t* p, __m128i v) {
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(load16a(p), v)));
}

// 8 and 4 lanes: only the loaded bytes' bits are kept.
inline uint32_t eq8(const uint8_t* p, __m128i v) {
    const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(x, v))) & 0xFFu;
}
inline uint32_t eq4(const uint8_t* p, __m128i v) {
    int32_t w;
    memcpy(&w, p, 4);
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_cvtsi32_si128(w), v))) & 0xFu;
}

inline uint64_t load64(const uint8_t* p) {
    uint64_t w;
    memcpy(&w, p, 8);
    return w;
}
inline uint32_t load32(const uint8_t* p) {
    uint32_t w;
    memcpy(&w, p, 4);
    return w;
}

inline int lowBit(uint32_t m) { return __builtin_ctz(m); }
inline int highBit(uint32_t m) { return 31 - __builtin_clz(m); }

#if defined(__AVX2__)
inline __m256i load32v(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline __m256i load32va(const uint8_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }

inline uint32_t eq32(const uint8_t* p, __m256i v) {
    return uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(load32v(p), v)));
}
inline uint32_t eq32a(const uint8_t* p, __m256i v) {
    return uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(load32va(p), v)));
}
#endif

} // namespace zel::masks

#endif
