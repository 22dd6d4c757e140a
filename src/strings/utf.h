// UTF-8 / UTF-16 conversion kernels behind zelsConvertUTF_8u16u and
// zelsConvertUTF_16u8u (src/strings/utf.cpp). Each direction has a plain
// character-by-character reference (zel::scalar) that defines the results,
// and vector variants, one per instruction-set level, that equal it:
//   zel::sse2    (utf_blocks.cpp) runs of ASCII a block at a time, the
//                                 common forms written out one by one;
//   zel::avx2    (utf_blocks.cpp) the same loop with 32-byte blocks, and
//                                 text of up to four bytes a character
//                                 taken 16 bytes or 16 units a step with
//                                 byte shuffles (two-byte text 32 bytes a
//                                 step);
//   zel::avx512  (utf_avx512.cpp) whole blocks of any text validated and
//                                 transcoded with AVX-512 compress and byte
//                                 permutes (VBMI, VBMI2).
// Every variant hands the blocks it does not take (malformed input, the rare
// forms, a room too small for the block) to the reference's rules through
// utf8To16From / utf16To8From, so outputs, counts and stops stay the same.
// The variants are compiled for their level whatever the build's -march,
// and the exports pick one at run time (utf.cpp, the one selection).
#ifndef ZELCH_STRINGS_UTF_H
#define ZELCH_STRINGS_UTF_H

#include <stdint.h>

#include "strings/utf8_decode.h"

namespace zel {

// What one call did: input consumed (bytes or units) and output written.
struct UtfProgress {
    int32_t consumed;
    int32_t written;
};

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

// The reference's loop resumed inside a call: converts characters from
// src[from] (a character boundary of the reference's reading) into
// dst[written] on until the input position reaches stop or beyond, the input
// ends or the next character does not fit. Returns the position and the
// output count it reached.
UtfProgress utf8To16From(const uint8_t* src, int32_t srcLen, int32_t from, int32_t stop, uint16_t* dst,
                         int32_t room, int32_t written, bool byteSwap);
UtfProgress utf16To8From(const uint16_t* src, int32_t srcLen, int32_t from, int32_t stop, uint8_t* dst,
                         int32_t room, int32_t written, bool byteSwap);

namespace sse2 {
UtfProgress utf8To16(const uint8_t* src, int32_t srcLen, uint16_t* dst, int32_t room, bool byteSwap);
UtfProgress utf16To8(const uint16_t* src, int32_t srcLen, uint8_t* dst, int32_t room, bool byteSwap);
} // namespace sse2

// Needs IsaLevel::Avx2.
namespace avx2 {
UtfProgress utf8To16(const uint8_t* src, int32_t srcLen, uint16_t* dst, int32_t room, bool byteSwap);
UtfProgress utf16To8(const uint16_t* src, int32_t srcLen, uint8_t* dst, int32_t room, bool byteSwap);
} // namespace avx2

// Needs IsaLevel::Avx512 and hasAvx512Vbmi2().
namespace avx512 {
UtfProgress utf8To16(const uint8_t* src, int32_t srcLen, uint16_t* dst, int32_t room, bool byteSwap);
UtfProgress utf16To8(const uint16_t* src, int32_t srcLen, uint8_t* dst, int32_t room, bool byteSwap);
} // namespace avx512

// The variants the exports run at the current level (core/isa.h).
Utf8To16Kernel selectedUtf8To16();
Utf16To8Kernel selectedUtf16To8();

} // namespace zel

#endif
