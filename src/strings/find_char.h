// The byte scans behind the single-character searches, shared with the
// substring searches (find.cpp), the split and the regular-expression driver.
//
// zel::scanForward / zel::scanReverse run the variant of the level chosen
// at run time (core/isa.h); the variants themselves are reachable by name
// for the tests and benchmarks, each callable only where the processor has
// its level:
//   zel::scalar  plain byte loops, the definition of the results
//   zel::sse2    16-byte compares, aligned 64-byte blocks from 79 bytes on
//   zel::avx2    the same plan on 32-byte vectors, 128-byte blocks
//   zel::avx512  64-byte vectors, 256-byte blocks, masked loads for short
//                texts and tails
// No variant reads a byte outside src[0..len).
#ifndef ZELCH_STRINGS_FIND_CHAR_H
#define ZELCH_STRINGS_FIND_CHAR_H

#include <stdint.h>

#include "strings/simd/declare.h"

namespace zel {

// Index of the first / last byte equal to ch in src[0..len), or -1 (also
// for len <= 0).
int32_t scanForward(const uint8_t* src, int32_t len, uint8_t ch);
int32_t scanReverse(const uint8_t* src, int32_t len, uint8_t ch);

// Number of bytes before the first zero byte. Reads byte by byte and never
// past the terminator, so it is safe at the very edge of readable memory.
int32_t zeroTerminatedLength(const uint8_t* s);

// Index of the first byte equal to ch (not zero) before the first zero
// byte of s, or -1; reads as zeroTerminatedLength does.
int32_t zeroTerminatedFind(const uint8_t* s, uint8_t ch);

ZEL_DECLARE_VARIANTS(
    int32_t scanForward(const uint8_t* src, int32_t len, uint8_t ch);
    int32_t scanReverse(const uint8_t* src, int32_t len, uint8_t ch);
)

} // namespace zel

#endif
