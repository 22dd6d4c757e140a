// UTF-8 / UTF-16 conversion: zelsConvertUTF_8u16u and zelsConvertUTF_16u8u.
//
// Both directions are streaming conversions of one buffer into another that
// never fail on content. Malformed UTF-8 turns into one unit per offending
// lead byte, lone surrogates pass through in both directions (a surrogate
// unit becomes the three-byte form of its value and back), and a character
// that does not fit in the remaining room ends the call before any of it is
// consumed or written, so the caller can resume with the rest.
//
// This file holds the per-character steps, the reference loops built from
// them (zel::scalar) and their resumable form the vector variants fall back
// on, then the one choice of variant and the exports. The variants live in
// utf_blocks.cpp and utf_avx512.cpp (see utf.h).
#include "strings/utf.h"

#include "core/checks.h"
#include "core/impl.h"
#include "core/isa.h"

namespace zel {
namespace {

inline uint16_t unitOut(uint32_t value, bool byteSwap) {
    return byteSwap ? uint16_t(((value & 0xFFu) << 8) | ((value >> 8) & 0xFFu)) : uint16_t(value);
}

inline uint32_t unitIn(uint16_t unit, bool byteSwap) {
    return byteSwap ? uint32_t(((unit & 0xFFu) << 8) | (unit >> 8)) : uint32_t(unit);
}

// Converts the character at src[i] into dst[o]; false when it does not fit
// in the room left (then nothing is consumed or written). An invalid or cut
// sequence is its lead byte alone, with the byte's value.
inline bool step8To16(const uint8_t* src, int32_t srcLen, int32_t& i, uint16_t* dst, int32_t room,
                      int32_t& o, bool byteSwap) {
    uint32_t value = src[i];
    int32_t len = decodeUtf8(src + i, srcLen - i, &value);
    if (len == 0) len = 1;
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

UtfProgress utf8To16From(const uint8_t* src, int32_t srcLen, int32_t from, int32_t stop, uint16_t* dst,
                         int32_t room, int32_t written, bool byteSwap) {
    int32_t i = from, o = written;
    while (i < stop && i < srcLen && o < room)
        if (!step8To16(src, srcLen, i, dst, room, o, byteSwap)) break;
    return {i, o};
}

UtfProgress utf16To8From(const uint16_t* src, int32_t srcLen, int32_t from, int32_t stop, uint8_t* dst,
                         int32_t room, int32_t written, bool byteSwap) {
    int32_t i = from, o = written;
    while (i < stop && i < srcLen && o < room)
        if (!step16To8(src, srcLen, i, dst, room, o, byteSwap)) break;
    return {i, o};
}

// The one choice of variant, made on every call from the current level (one
// relaxed load), so that a level forced by a test takes effect at once.
// AVX-512 without VBMI2 runs the AVX2 variant: its blocks need the byte and
// word compress instructions.
Utf8To16Kernel selectedUtf8To16() {
    switch (isaLevel()) {
    case IsaLevel::Avx512:
        if (hasAvx512Vbmi2()) return avx512::utf8To16;
        return avx2::utf8To16;
    case IsaLevel::Avx2: return avx2::utf8To16;
    default: return sse2::utf8To16;
    }
}

Utf16To8Kernel selectedUtf16To8() {
    switch (isaLevel()) {
    case IsaLevel::Avx512:
        if (hasAvx512Vbmi2()) return avx512::utf16To8;
        return avx2::utf16To8;
    case IsaLevel::Avx2: return avx2::utf16To8;
    default: return sse2::utf16To8;
    }
}

} // namespace zel

// Negative counts are refused with zelErrLength, as every other length of
// the library, after the null pointers and before anything is written.
ZelResult ownsConvertUTF_8u16u(const uint8_t* src, int32_t* inOutSrcLen, uint16_t* dst, int32_t* inOutDstLen,
                               int32_t byteSwap) {
    if (zel::anyNull(src, inOutSrcLen, dst, inOutDstLen)) return zelErrNullPtr;
    if (zel::anyNegative(*inOutSrcLen, *inOutDstLen)) return zelErrLength;
    const zel::UtfProgress p = zel::selectedUtf8To16()(src, *inOutSrcLen, dst, *inOutDstLen, byteSwap != 0);
    *inOutSrcLen = p.consumed;
    *inOutDstLen = p.written;
    return zelOk;
}

ZelResult ownsConvertUTF_16u8u(const uint16_t* src, int32_t* inOutSrcLen, uint8_t* dst, int32_t* inOutDstLen,
                               int32_t byteSwap) {
    if (zel::anyNull(src, inOutSrcLen, dst, inOutDstLen)) return zelErrNullPtr;
    if (zel::anyNegative(*inOutSrcLen, *inOutDstLen)) return zelErrLength;
    const zel::UtfProgress p = zel::selectedUtf16To8()(src, *inOutSrcLen, dst, *inOutDstLen, byteSwap != 0);
    *inOutSrcLen = p.consumed;
    *inOutDstLen = p.written;
    return zelOk;
}
