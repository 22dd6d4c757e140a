// UTF-8 / UTF-16 conversion: zelsConvertUTF_8u16u and zelsConvertUTF_16u8u.
//
// Both directions are streaming conversions of one buffer into another that
// never fail on content. Malformed UTF-8 turns into one unit per offending
// lead byte, lone surrogates pass through in both directions (a surrogate
// unit becomes the three-byte form of its value and back), and a character
// that does not fit in the remaining room ends the call before any of it is
// consumed or written, so the caller can resume with the rest.
//
// The file holds the per-character steps and the reference loops built
// from them (zel::scalar), then the vector variants (zel::sse2, zel::avx2),
// which move runs of ASCII a block at a time, write out the common forms of
// other characters and leave the rare ones to the reference's step, and
// last the exports, which run the best variant compiled in.
#include "strings/utf.h"

#include <immintrin.h>
#include <stddef.h>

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

// --- vector variants -------------------------------------------------------
//
// One loop per direction, specialised for the byte order, with the common
// forms written out: a run of ASCII goes through blocks of Width elements
// (then one block of 16 when Width is 32) as long as input and room allow a
// whole block, the valid two- to four-byte forms are converted in place,
// and anything else is handed to the reference's step. A block converts only
// the ASCII prefix it finds and stores nothing past it.

namespace {

template <bool Swap>
inline uint16_t outUnit(uint32_t value) {
    return Swap ? uint16_t(((value & 0xFFu) << 8) | ((value >> 8) & 0xFFu)) : uint16_t(value);
}

template <bool Swap>
inline uint32_t inUnit(uint16_t unit) {
    return Swap ? uint32_t(((unit & 0xFFu) << 8) | (unit >> 8)) : uint32_t(unit);
}

inline bool isContinuation(uint32_t b) { return (b & 0xC0u) == 0x80u; }

// The first n elements at src, known to be ASCII, converted with vectors of
// 16 and 8 elements and then one at a time: exactly n elements are read and
// written. Returns n.
template <bool Swap>
inline int32_t asciiPrefixTo16(const uint8_t* src, int32_t n, uint16_t* dst) {
    const __m128i zero = _mm_setzero_si128();
    int32_t k = 0;
    for (; n - k >= 16; k += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), Swap ? _mm_unpacklo_epi8(zero, v) : _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k + 8), Swap ? _mm_unpackhi_epi8(zero, v) : _mm_unpackhi_epi8(v, zero));
    }
    if (n - k >= 8) {
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), Swap ? _mm_unpacklo_epi8(zero, v) : _mm_unpacklo_epi8(v, zero));
        k += 8;
    }
    for (; k < n; ++k) dst[k] = outUnit<Swap>(src[k]);
    return n;
}

template <bool Swap>
inline int32_t asciiPrefixTo8(const uint16_t* src, int32_t n, uint8_t* dst) {
    int32_t k = 0;
    for (; n - k >= 8; k += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
        if (Swap) v = _mm_srli_epi16(v, 8);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + k), _mm_packus_epi16(v, v));
    }
    for (; k < n; ++k) dst[k] = uint8_t(inUnit<Swap>(src[k]));
    return n;
}

// 16 bytes widened to units: returns 16, or the length of the ASCII prefix.
template <bool Swap>
inline int32_t block16To16(const uint8_t* src, uint16_t* dst) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const uint32_t high = uint32_t(_mm_movemask_epi8(v));
    if (high != 0) return asciiPrefixTo16<Swap>(src, __builtin_ctz(high), dst);
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = Swap ? _mm_unpacklo_epi8(zero, v) : _mm_unpacklo_epi8(v, zero);
    const __m128i hi = Swap ? _mm_unpackhi_epi8(zero, v) : _mm_unpackhi_epi8(v, zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 8), hi);
    return 16;
}

// 16 units narrowed to bytes: returns 16, or the length of the ASCII
// prefix. A unit is ASCII when the raw unit has no bit of notAscii set
// (its value, after the swap, is below 0x80).
template <bool Swap>
inline int32_t block16To8(const uint16_t* src, uint8_t* dst) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8));
    const __m128i notAscii = _mm_set1_epi16(Swap ? int16_t(0x80FF) : int16_t(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    const uint32_t ascii = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(a, notAscii), zero))) |
                           uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(b, notAscii), zero))) << 16;
    if (ascii != 0xFFFFFFFFu) return asciiPrefixTo8<Swap>(src, __builtin_ctz(~ascii) / 2, dst);
    if (Swap) {
        a = _mm_srli_epi16(a, 8);
        b = _mm_srli_epi16(b, 8);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(a, b));
    return 16;
}

#if defined(__AVX2__)
// 32 bytes at a time, as block16To16.
template <bool Swap>
inline int32_t block32To16(const uint8_t* src, uint16_t* dst) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    const uint32_t high = uint32_t(_mm256_movemask_epi8(v));
    if (high != 0) return asciiPrefixTo16<Swap>(src, __builtin_ctz(high), dst);
    __m256i lo = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(v));
    __m256i hi = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(v, 1));
    if (Swap) {
        lo = _mm256_slli_epi16(lo, 8);
        hi = _mm256_slli_epi16(hi, 8);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), lo);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 16), hi);
    return 32;
}

// 32 units at a time, as block16To8.
template <bool Swap>
inline int32_t block32To8(const uint16_t* src, uint8_t* dst) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 16));
    const __m256i notAscii = _mm256_set1_epi16(Swap ? int16_t(0x80FF) : int16_t(0xFF80));
    if (!_mm256_testz_si256(_mm256_or_si256(a, b), notAscii)) {
        // Some unit is not ASCII: the halves one after the other.
        const int32_t got = block16To8<Swap>(src, dst);
        return got != 16 ? got : 16 + block16To8<Swap>(src + 16, dst + 16);
    }
    if (Swap) {
        a = _mm256_srli_epi16(a, 8);
        b = _mm256_srli_epi16(b, 8);
    }
    // packus interleaves the 128-bit lanes: a0-7 b0-7 a8-15 b8-15.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), packed);
    return 32;
}
#endif

template <bool Swap, int32_t Width>
inline int32_t blockTo16(const uint8_t* src, uint16_t* dst) {
#if defined(__AVX2__)
    if constexpr (Width == 32) return block32To16<Swap>(src, dst);
#endif
    return block16To16<Swap>(src, dst);
}

template <bool Swap, int32_t Width>
inline int32_t blockTo8(const uint16_t* src, uint8_t* dst) {
#if defined(__AVX2__)
    if constexpr (Width == 32) return block32To8<Swap>(src, dst);
#endif
    return block16To8<Swap>(src, dst);
}

template <bool Swap, int32_t Width>
UtfProgress convert8To16(const uint8_t* src, int32_t srcLen, uint16_t* dst, int32_t room) {
    const uint8_t* s = src;
    const uint8_t* const end = src + srcLen;
    uint16_t* d = dst;
    uint16_t* const dend = dst + room;
    while (s < end && d < dend) {
        const uint32_t lead = *s;
        if (lead < 0x80) {
            // A lone ASCII character between others (a space, a line end,
            // a punctuation mark) is cheaper on its own than through a block.
            const bool run = end - s >= 16 && dend - d >= 16 && s[1] < 0x80;
            if (run && end - s >= Width && dend - d >= Width) {
                int32_t got;
                do {
                    got = blockTo16<Swap, Width>(s, d);
                    s += got;
                    d += got;
                } while (got == Width && end - s >= Width && dend - d >= Width);
                continue;
            }
            if (Width > 16 && run) {
                const int32_t got = block16To16<Swap>(s, d);
                s += got;
                d += got;
                continue;
            }
            *d++ = outUnit<Swap>(lead);
            ++s;
            continue;
        }
        const ptrdiff_t avail = end - s;
        if (lead >= 0xC2 && lead < 0xE0) {
            if (avail >= 2 && isContinuation(s[1])) {
                *d++ = outUnit<Swap>(((lead & 0x1Fu) << 6) | (s[1] & 0x3Fu));
                s += 2;
                continue;
            }
        } else if (lead >= 0xE0 && lead < 0xF0) {
            if (avail >= 3 && isContinuation(s[1]) && isContinuation(s[2])) {
                const uint32_t v = ((lead & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu);
                if (v >= 0x800) {
                    *d++ = outUnit<Swap>(v);
                    s += 3;
                    continue;
                }
            }
        } else if (lead >= 0xF0 && lead < 0xF8) {
            if (avail >= 4 && isContinuation(s[1]) && isContinuation(s[2]) && isContinuation(s[3])) {
                const uint32_t v = ((lead & 0x07u) << 18) | ((s[1] & 0x3Fu) << 12) | ((s[2] & 0x3Fu) << 6) |
                                   (s[3] & 0x3Fu);
                if (v >= 0x10000) {
                    if (dend - d < 2) break;
                    const uint32_t w = v - 0x10000u;
                    d[0] = outUnit<Swap>(0xD800u | ((w >> 10) & 0x3FFu));
                    d[1] = outUnit<Swap>(0xDC00u | (v & 0x3FFu));
                    d += 2;
                    s += 4;
                    continue;
                }
            }
        }
        // Five- and six-byte forms and malformed or cut sequences.
        int32_t i = int32_t(s - src), o = int32_t(d - dst);
        if (!step8To16(src, srcLen, i, dst, room, o, Swap)) break;
        s = src + i;
        d = dst + o;
    }
    return {int32_t(s - src), int32_t(d - dst)};
}

template <bool Swap, int32_t Width>
UtfProgress convert16To8(const uint16_t* src, int32_t srcLen, uint8_t* dst, int32_t room) {
    const uint16_t* s = src;
    const uint16_t* const end = src + srcLen;
    uint8_t* d = dst;
    uint8_t* const dend = dst + room;
    while (s < end && d < dend) {
        uint32_t u = inUnit<Swap>(*s);
        if (u < 0x80) {
            const bool run = end - s >= 16 && dend - d >= 16 && inUnit<Swap>(s[1]) < 0x80;
            if (run && end - s >= Width && dend - d >= Width) {
                int32_t got;
                do {
                    got = blockTo8<Swap, Width>(s, d);
                    s += got;
                    d += got;
                } while (got == Width && end - s >= Width && dend - d >= Width);
                continue;
            }
            if (Width > 16 && run) {
                const int32_t got = block16To8<Swap>(s, d);
                s += got;
                d += got;
                continue;
            }
            *d++ = uint8_t(u);
            ++s;
            continue;
        }
        if (u < 0x800) {
            if (dend - d < 2) break;
            d[0] = uint8_t(0xC0u | (u >> 6));
            d[1] = uint8_t(0x80u | (u & 0x3Fu));
            d += 2;
            ++s;
            continue;
        }
        if (u >= 0xD800 && u <= 0xDBFF && end - s >= 2) {
            const uint32_t w = inUnit<Swap>(s[1]);
            if (w >= 0xDC00 && w <= 0xDFFF) {
                const uint32_t v = (((u & 0x3FFu) << 10) | (w & 0x3FFu)) + 0x10000u;
                if (dend - d < 4) break;
                d[0] = uint8_t(0xF0u | (v >> 18));
                d[1] = uint8_t(0x80u | ((v >> 12) & 0x3Fu));
                d[2] = uint8_t(0x80u | ((v >> 6) & 0x3Fu));
                d[3] = uint8_t(0x80u | (v & 0x3Fu));
                d += 4;
                s += 2;
                continue;
            }
        }
        // Three bytes, lone surrogates included; then the three-byte
        // characters that follow (most of CJK text) in a loop of their own.
        if (dend - d < 3) break;
        for (;;) {
            d[0] = uint8_t(0xE0u | (u >> 12));
            d[1] = uint8_t(0x80u | ((u >> 6) & 0x3Fu));
            d[2] = uint8_t(0x80u | (u & 0x3Fu));
            d += 3;
            ++s;
            if (s == end || dend - d < 3) break;
            u = inUnit<Swap>(*s);
            if (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF)) break;
        }
    }
    return {int32_t(s - src), int32_t(d - dst)};
}

} // namespace

namespace sse2 {

UtfProgress utf8To16(const uint8_t* src, int32_t srcLen, uint16_t* dst, int32_t room, bool byteSwap) {
    return byteSwap ? convert8To16<true, 16>(src, srcLen, dst, room) : convert8To16<false, 16>(src, srcLen, dst, room);
}

UtfProgress utf16To8(const uint16_t* src, int32_t srcLen, uint8_t* dst, int32_t room, bool byteSwap) {
    return byteSwap ? convert16To8<true, 16>(src, srcLen, dst, room) : convert16To8<false, 16>(src, srcLen, dst, room);
}

} // namespace sse2

#if defined(__AVX2__)
namespace avx2 {

UtfProgress utf8To16(const uint8_t* src, int32_t srcLen, uint16_t* dst, int32_t room, bool byteSwap) {
    return byteSwap ? convert8To16<true, 32>(src, srcLen, dst, room) : convert8To16<false, 32>(src, srcLen, dst, room);
}

UtfProgress utf16To8(const uint16_t* src, int32_t srcLen, uint8_t* dst, int32_t room, bool byteSwap) {
    return byteSwap ? convert16To8<true, 32>(src, srcLen, dst, room) : convert16To8<false, 32>(src, srcLen, dst, room);
}

} // namespace avx2
#endif

} // namespace zel

namespace {

// AVX2 where it is compiled in: bench/utf_bench on this x86-64 (AVX2)
// machine ran ASCII 1.7 to 2.1 times faster with it than with SSE2 in both
// directions, at 4 KiB and 1 MiB, and other text within the noise (0.8 to
// 1.2), so the wider blocks cost nothing where they do not help.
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
