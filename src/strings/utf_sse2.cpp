// The SSE2 variant of the UTF conversions (see utf.h): ASCII runs in blocks
// of 16, the common forms written one by one (utf_blocks.inc). It is the
// floor every x86-64 processor runs.
#include <immintrin.h> // the AVX2 blocks of utf_blocks.inc are not instantiated here
#include <stddef.h>

#include "strings/utf.h"
#include "strings/utf_tables.h"

namespace zel {
namespace {
#include "strings/utf_blocks.inc"
} // namespace

namespace sse2 {

UtfProgress utf8To16(const uint8_t* src, int32_t srcLen, uint16_t* dst, int32_t room, bool byteSwap) {
    return utf8To16Blocks<16>(src, srcLen, dst, room, byteSwap);
}
UtfProgress utf16To8(const uint16_t* src, int32_t srcLen, uint8_t* dst, int32_t room, bool byteSwap) {
    return utf16To8Blocks<16>(src, srcLen, dst, room, byteSwap);
}

} // namespace sse2
} // namespace zel
