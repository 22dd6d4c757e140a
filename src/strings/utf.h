// UTF-8 / UTF-16 conversion kernels behind zelsConvertUTF_8u16u and
// zelsConvertUTF_16u8u (src/strings/utf.cpp). Each direction has a plain
// character-by-character reference (zel::scalar) that defines the results,
// and vector variants (zel::sse2, zel::avx2 when built for AVX2) that move
// runs of ASCII a block at a time and hand everything else to the same
// per-character step, so every result equals the reference's.
#ifndef ZELCH_STRINGS_UTF_H
#define ZELCH_STRINGS_UTF_H

#include <stdint.h>

namespace zel {

// What one call did: input consumed (bytes or units) and output written.
struct UtfProgress {
    int32_t consumed;
    int32_t written;
};

// The UTF-8 form tables, indexed by the number of continuation bytes k of a
// sequence (0..5): the largest value a sequence of k + 1 bytes holds, the
// payload mask of its lead byte and the lead byte's marker bits.
inline constexpr int32_t kUtf8MaxValue[6] = {0x7F, 0x7FF, 0xFFFF, 0x1FFFFF, 0x3FFFFFF, 0x7FFFFFFF};
inline constexpr int32_t kUtf8LeadMask[6] = {0xFF, 0x1F, 0x0F, 0x07, 0x03, 0x01};
inline constexpr int32_t kUtf8LeadMarker[6] = {0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};

using Utf8To16Kernel = UtfProgress (*)(const uint8_t* src, int32_t srcLen, uint16_t* dst, int32_t room,
                                       bool byteSwap);
using Utf16To8Kernel = UtfProgress (*)(const uint16_t* src, int32_t srcLen, uint8_t* dst, int32_t room,
                                       bool byteSwap);

// All kernels take non-negative counts: srcLen input elements available,
// room output elements. They stop when the input is used up or the next
// character does not fit, and never touch output past what they report.
namespace scalar {
UtfProgress utf8To16(const uint8_t* src, int32_t srcLen, uint16_t* dst, int32_t room, bool byteSwap);
UtfProgress utf16To8(const uint16_t* src, int32_t srcLen, uint8_t* dst, int32_t room, bool byteSwap);
} // namespace scalar

namespace sse2 {
UtfProgress utf8To16(const uint8_t* src, int32_t srcLen, uint16_t* dst, int32_t room, bool byteSwap);
UtfProgress utf16To8(const uint16_t* src, int32_t srcLen, uint8_t* dst, int32_t room, bool byteSwap);
} // namespace sse2

#if defined(__AVX2__)
namespace avx2 {
UtfProgress utf8To16(const uint8_t* src, int32_t srcLen, uint16_t* dst, int32_t room, bool byteSwap);
UtfProgress utf16To8(const uint16_t* src, int32_t srcLen, uint8_t* dst, int32_t room, bool byteSwap);
} // namespace avx2
#endif

} // namespace zel

#endif
