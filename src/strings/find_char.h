// The byte scans behind the single-character searches, shared with the
// substring searches (find.cpp), the split and the regular-expression driver.
//
// zel::scanForward / zel::scanReverse pick the fastest variant compiled into
// this build; the variants themselves are reachable by name for the tests
// and benchmarks:
//   zel::scalar  plain byte loops, the definition of the results
//   zel::sse2    16-byte compares: aligned 64-byte blocks from 79 bytes on,
//                then the 32/16/8/4-byte piece ladder and single bytes
//   zel::avx2    the same plan on 32-byte vectors, 128-byte blocks
//                (x86-64-v3 builds only)
// No variant reads a byte outside src[0..len).
#ifndef ZELCH_STRINGS_FIND_CHAR_H
#define ZELCH_STRINGS_FIND_CHAR_H

#include <stdint.h>

namespace zel {

// Index of the first / last byte equal to ch in src[0..len), or -1 (also
// for len <= 0).
int32_t scanForward(const uint8_t* src, int32_t len, uint8_t ch);
int32_t scanReverse(const uint8_t* src, int32_t len, uint8_t ch);

// Number of bytes before the first zero byte. Reads byte by byte and never
// past the terminator, so it is safe at the very edge of readable memory.
int32_t zeroTerminatedLength(const uint8_t* s);

namespace scalar {
int32_t scanForward(const uint8_t* src, int32_t len, uint8_t ch);
int32_t scanReverse(const uint8_t* src, int32_t len, uint8_t ch);
} // namespace scalar

namespace sse2 {
int32_t scanForward(const uint8_t* src, int32_t len, uint8_t ch);
int32_t scanReverse(const uint8_t* src, int32_t len, uint8_t ch);
} // namespace sse2

#if defined(__AVX2__)
namespace avx2 {
int32_t scanForward(const uint8_t* src, int32_t len, uint8_t ch);
int32_t scanReverse(const uint8_t* src, int32_t len, uint8_t ch);
} // namespace avx2
#endif

} // namespace zel

#endif
