// The AVX2 variant of the UTF conversions (see utf.h): the loop of the SSE2
// variant with ASCII blocks of 32 (utf_blocks.inc) and, from UTF-16, runs
// of units below 0x800 packed 16 at a time with byte shuffles; compiled for
// AVX2 whatever the build's -march, the exports run it at IsaLevel::Avx2
// (and at Avx512 without VBMI2). bench/utf_bench ran ASCII 1.7 to 2.1 times
// faster with it than with SSE2 in both directions, at 4 KiB and 1 MiB.
#include <immintrin.h>
#include <stddef.h>

#include "strings/utf.h"
#include "strings/utf_tables.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2,lzcnt,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2,lzcnt,popcnt")
#endif

namespace zel {
namespace {
#include "strings/utf_blocks.inc"
} // namespace

namespace avx2 {

UtfProgress utf8To16(const uint8_t* src, int32_t srcLen, uint16_t* dst, int32_t room, bool byteSwap) {
    return utf8To16Blocks<32>(src, srcLen, dst, room, byteSwap);
}
UtfProgress utf16To8(const uint16_t* src, int32_t srcLen, uint8_t* dst, int32_t room, bool byteSwap) {
    return utf16To8Blocks<32>(src, srcLen, dst, room, byteSwap);
}

} // namespace avx2
} // namespace zel

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
