// UTF-8 / UTF-16 conversion: zelsConvertUTF_8u16u and zelsConvertUTF_16u8u.
//
// Both directions are streaming conversions of one buffer into another that
// never fail on content. Malformed UTF-8 turns into one unit per offending
// lead byte, lone surrogates pass through in both directions (a surrogate
// unit becomes the three-byte form of its value and back), and a character
// that does not fit in the remaining room ends the call before any of it is
// consumed or written, so the caller can resume with the rest.
//
// The file holds the per-character steps, the reference loops built from
// them (zel::scalar), the vector variants that move runs of ASCII a block
// at a time and use the same steps for everything else (zel::sse2,
// zel::avx2), and the exports, which run the best variant compiled in.
#include "strings/utf.h"

#include <immintrin.h>

#include "core/checks.h"
#include "core/impl.h"

namespace zel {
namespace {

inline uint16_t unitOut(uint32_t value, bool byteSwap) {
    return byteSwap ? uint16_t(((value & 0xFFu) << 8) | ((value >> 8) & 0xFFu)) : uint16_t(value);
}

inline uint32_t unitIn(uint16_t unit, bool byteSwap) {
    return byteSwap ? uint32_t(((unit & 0xFFu) << 8) | (unit >> 8)) : uint32_t(unit);
}

// Decodes the UTF-8 sequence at src, of which avail >= 1 bytes may be read.
// Stores the value and returns the number of bytes the sequence takes; an
// invalid or cut sequence is its lead byte alone, with the byte's value.
inline int32_t decodeUtf8(const uint8_t* src, int32_t avail, uint32_t* value) {
    const uint32_t lead = src[0];
    *value = lead;
    if (lead < 0x80) return 1;
    int32_t k = 0; // continuation bytes announced by the 1 bits after the top one
    while (k < 6 && (lead & (0x40u >> k)) != 0) ++k;
    if (k == 0 || k == 6 || avail - 1 < k) return 1;
    uint32_t v = lead & uint32_t(kUtf8LeadMask[k]);
    for (int32_t i = 1; i <= k; ++i) {
        const uint32_t x = src[i];
        if ((x & 0xC0u) != 0x80u) return 1;
        v = (v << 6) | (x & 0x3Fu);
    }
    // An over-long form: the value fits in the next shorter sequence.
    if (v <= uint32_t(kUtf8MaxValue[k - 1])) return 1;
    *value = v;
    return k + 1;
}

// Converts the character at src[i] into dst[o]; false when it does not fit
// in the room left (then nothing is consumed or written).
inline bool step8To16(const uint8_t* src, int32_t srcLen, int32_t& i, uint16_t* dst, int32_t room,
                      int32_t& o, bool byteSwap) {
    uint32_t value;
    const int32_t len = decodeUtf8(src + i, srcLen - i, &value);
    if (value <= 0xFFFF) {
        dst[o++] = unitOut(value, byteSwap);
    } else {
        if (room - o < 2) return false;
        // Values above 0x10FFFF keep only the low 20 bits of value - 0x10000.
        const uint32_t v = value - 0x10000u;
        dst[o++] = unitOut(0xD800u | ((v >> 10) & 0x3FFu), byteSwap);
        dst[o++] = unitOut(0xDC00u | (value & 0x3FFu), byteSwap);
    }
    i += len;
    return true;
}

// Converts the character that starts with src[i] into dst[o]; false when
// its bytes do not fit in the room left.
inline bool step16To8(const uint16_t* src, int32_t srcLen, int32_t& i, uint8_t* dst, int32_t room,
                      int32_t& o, bool byteSwap) {
    uint32_t value = unitIn(src[i], byteSwap);
    int32_t used = 1;
    if (value >= 0xD800 && value <= 0xDBFF && i + 1 < srcLen) {
        const uint32_t w = unitIn(src[i + 1], byteSwap);
        if (w >= 0xDC00 && w <= 0xDFFF) {
            value = (((value & 0x3FFu) << 10) | (w & 0x3FFu)) + 0x10000u;
            used = 2;
        }
    }
    int32_t k = 0;
    while (value > uint32_t(kUtf8MaxValue[k])) ++k;
    if (room - o < k + 1) return false;
    dst[o] = uint8_t(uint32_t(kUtf8LeadMarker[k]) | (value >> (6 * k)));
    for (int32_t c = 1; c <= k; ++c) dst[o + c] = uint8_t(0x80u | ((value >> (6 * (k - c))) & 0x3Fu));
    o += k + 1;
    i += used;
    return true;
}

// ASCII bytes to units one at a time, up to n of them; returns how many.
inline int32_t asciiTo16(const uint8_t* src, int32_t n, uint16_t* dst, bool byteSwap) {
    int32_t k = 0;
    for (; k < n && src[k] < 0x80; ++k) dst[k] = unitOut(src[k], byteSwap);
    return k;
}

// ASCII units to bytes one at a time, up to n of them; returns how many.
inline int32_t asciiTo8(const uint16_t* src, int32_t n, uint8_t* dst, bool byteSwap) {
    int32_t k = 0;
    for (; k < n; ++k) {
        const uint32_t u = unitIn(src[k], byteSwap);
        if (u >= 0x80) break;
        dst[k] = uint8_t(u);
    }
    return k;
}

// One block of 16 ASCII bytes widened to units. Returns 16, or the number of
// ASCII bytes before the first other one (converted one at a time), so that
// nothing is stored for bytes that the block does not convert.
inline int32_t block16To16(const uint8_t* src, uint16_t* dst, bool byteSwap) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const uint32_t high = uint32_t(_mm_movemask_epi8(v));
    if (high != 0) return asciiTo16(src, __builtin_ctz(high), dst, byteSwap);
    const __m128i zero = _mm_setzero_si128();
    __m128i lo = byteSwap ? _mm_unpacklo_epi8(zero, v) : _mm_unpacklo_epi8(v, zero);
    __m128i hi = byteSwap ? _mm_unpackhi_epi8(zero, v) : _mm_unpackhi_epi8(v, zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 8), hi);
    return 16;
}

// One block of 16 ASCII units narrowed to bytes, with the same contract as
// block16To16. A unit is ASCII when it is below 0x80 after the byte swap,
// that is when the raw unit has no bit of notAscii set.
inline int32_t block16To8(const uint16_t* src, uint8_t* dst, bool byteSwap) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8));
    const __m128i notAscii = _mm_set1_epi16(byteSwap ? int16_t(0x80FF) : int16_t(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    const uint32_t ascii = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(a, notAscii), zero))) |
                           uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(b, notAscii), zero))) << 16;
    if (ascii != 0xFFFFFFFFu) return asciiTo8(src, __builtin_ctz(~ascii) / 2, dst, byteSwap);
    if (byteSwap) {
        a = _mm_srli_epi16(a, 8);
        b = _mm_srli_epi16(b, 8);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(a, b));
    return 16;
}

#if defined(__AVX2__)
// 32 bytes at a time, with the contract of block16To16.
inline int32_t block32To16(const uint8_t* src, uint16_t* dst, bool byteSwap) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    const uint32_t high = uint32_t(_mm256_movemask_epi8(v));
    if (high != 0) return asciiTo16(src, __builtin_ctz(high), dst, byteSwap);
    __m256i lo = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(v));
    __m256i hi = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(v, 1));
    if (byteSwap) {
        lo = _mm256_slli_epi16(lo, 8);
        hi = _mm256_slli_epi16(hi, 8);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), lo);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 16), hi);
    return 32;
}

// 32 units at a time, with the contract of block16To8.
inline int32_t block32To8(const uint16_t* src, uint8_t* dst, bool byteSwap) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 16));
    const __m256i notAscii = _mm256_set1_epi16(byteSwap ? int16_t(0x80FF) : int16_t(0xFF80));
    if (!_mm256_testz_si256(_mm256_or_si256(a, b), notAscii)) {
        // Some unit is not ASCII: the halves one after the other.
        const int32_t got = block16To8(src, dst, byteSwap);
        return got != 16 ? got : 16 + block16To8(src + 16, dst + 16, byteSwap);
    }
    if (byteSwap) {
        a = _mm256_srli_epi16(a, 8);
        b = _mm256_srli_epi16(b, 8);
    }
    // packus interleaves the 128-bit lanes: a0-7 b0-7 a8-15 b8-15.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), packed);
    return 32;
}
#endif

// The run of ASCII at src, converted up to n elements (n = the smaller of
// input left and room left): blocks of Width, then one of 16 when Width is
// larger, then one element at a time. Returns the run's length.
template <int32_t Width, class Block>
inline int32_t asciiRun8To16(const uint8_t* src, int32_t n, uint16_t* dst, Block block, bool byteSwap) {
    int32_t done = 0;
    while (n - done >= Width) {
        const int32_t got = block(src + done, dst + done, byteSwap);
        done += got;
        if (got != Width) return done;
    }
    if (Width > 16 && n - done >= 16) {
        const int32_t got = block16To16(src + done, dst + done, byteSwap);
        done += got;
        if (got != 16) return done;
    }
    return done + asciiTo16(src + done, n - done, dst + done, byteSwap);
}

template <int32_t Width, class Block>
inline int32_t asciiRun16To8(const uint16_t* src, int32_t n, uint8_t* dst, Block block, bool byteSwap) {
    int32_t done = 0;
    while (n - done >= Width) {
        const int32_t got = block(src + done, dst + done, byteSwap);
        done += got;
        if (got != Width) return done;
    }
    if (Width > 16 && n - done >= 16) {
        const int32_t got = block16To8(src + done, dst + done, byteSwap);
        done += got;
        if (got != 16) return done;
    }
    return done + asciiTo8(src + done, n - done, dst + done, byteSwap);
}

} // namespace

namespace scalar {

UtfProgress utf8To16(const uint8_t* src, int32_t srcLen, uint16_t* dst, int32_t room, bool byteSwap) {
    int32_t i = 0, o = 0;
    while (i < srcLen && o < room)
        if (!step8To16(src, srcLen, i, dst, room, o, byteSwap)) break;
    return {i, o};
}

UtfProgress utf16To8(const uint16_t* src, int32_t srcLen, uint8_t* dst, int32_t room, bool byteSwap) {
    int32_t i = 0, o = 0;
    while (i < srcLen && o < room)
        if (!step16To8(src, srcLen, i, dst, room, o, byteSwap)) break;
    return {i, o};
}

} // namespace scalar

namespace {

template <int32_t Width, class Block>
UtfProgress vector8To16(const uint8_t* src, int32_t srcLen, uint16_t* dst, int32_t room, bool byteSwap,
                        Block block) {
    int32_t i = 0, o = 0;
    while (i < srcLen && o < room) {
        if (src[i] < 0x80) {
            const int32_t n = srcLen - i < room - o ? srcLen - i : room - o;
            const int32_t run = asciiRun8To16<Width>(src + i, n, dst + o, block, byteSwap);
            i += run;
            o += run;
        } else if (!step8To16(src, srcLen, i, dst, room, o, byteSwap)) {
            break;
        }
    }
    return {i, o};
}

template <int32_t Width, class Block>
UtfProgress vector16To8(const uint16_t* src, int32_t srcLen, uint8_t* dst, int32_t room, bool byteSwap,
                        Block block) {
    int32_t i = 0, o = 0;
    while (i < srcLen && o < room) {
        if (unitIn(src[i], byteSwap) < 0x80) {
            const int32_t n = srcLen - i < room - o ? srcLen - i : room - o;
            const int32_t run = asciiRun16To8<Width>(src + i, n, dst + o, block, byteSwap);
            i += run;
            o += run;
        } else if (!step16To8(src, srcLen, i, dst, room, o, byteSwap)) {
            break;
        }
    }
    return {i, o};
}

} // namespace

namespace sse2 {

UtfProgress utf8To16(const uint8_t* src, int32_t srcLen, uint16_t* dst, int32_t room, bool byteSwap) {
    return vector8To16<16>(src, srcLen, dst, room, byteSwap, block16To16);
}

UtfProgress utf16To8(const uint16_t* src, int32_t srcLen, uint8_t* dst, int32_t room, bool byteSwap) {
    return vector16To8<16>(src, srcLen, dst, room, byteSwap, block16To8);
}

} // namespace sse2

#if defined(__AVX2__)
namespace avx2 {

UtfProgress utf8To16(const uint8_t* src, int32_t srcLen, uint16_t* dst, int32_t room, bool byteSwap) {
    return vector8To16<32>(src, srcLen, dst, room, byteSwap, block32To16);
}

UtfProgress utf16To8(const uint16_t* src, int32_t srcLen, uint8_t* dst, int32_t room, bool byteSwap) {
    return vector16To8<32>(src, srcLen, dst, room, byteSwap, block32To8);
}

} // namespace avx2
#endif

} // namespace zel

namespace {

#if defined(__AVX2__)
constexpr zel::Utf8To16Kernel kUtf8To16 = zel::avx2::utf8To16;
constexpr zel::Utf16To8Kernel kUtf16To8 = zel::avx2::utf16To8;
#else
constexpr zel::Utf8To16Kernel kUtf8To16 = zel::sse2::utf8To16;
constexpr zel::Utf16To8Kernel kUtf16To8 = zel::sse2::utf16To8;
#endif

} // namespace

// Negative counts are refused with zelErrLength, as every other length of
// the library, after the null pointers and before anything is written.
ZelResult ownsConvertUTF_8u16u(const uint8_t* src, int32_t* inOutSrcLen, uint16_t* dst, int32_t* inOutDstLen,
                               int32_t byteSwap) {
    if (zel::anyNull(src, inOutSrcLen, dst, inOutDstLen)) return zelErrNullPtr;
    if (zel::anyNegative(*inOutSrcLen, *inOutDstLen)) return zelErrLength;
    const zel::UtfProgress p = kUtf8To16(src, *inOutSrcLen, dst, *inOutDstLen, byteSwap != 0);
    *inOutSrcLen = p.consumed;
    *inOutDstLen = p.written;
    return zelOk;
}

ZelResult ownsConvertUTF_16u8u(const uint16_t* src, int32_t* inOutSrcLen, uint8_t* dst, int32_t* inOutDstLen,
                               int32_t byteSwap) {
    if (zel::anyNull(src, inOutSrcLen, dst, inOutDstLen)) return zelErrNullPtr;
    if (zel::anyNegative(*inOutSrcLen, *inOutDstLen)) return zelErrLength;
    const zel::UtfProgress p = kUtf16To8(src, *inOutSrcLen, dst, *inOutDstLen, byteSwap != 0);
    *inOutSrcLen = p.consumed;
    *inOutDstLen = p.written;
    return zelOk;
}
