// The two kernels behind the four Latin case conversions, by name, so that
// tests can run every variant compiled into this build. Each writes
// f(x) = x + d (mod 256) for lo <= x <= hi and x otherwise: convert from
// src to dst (dst may equal src), convertInPlace over srcDst. Nothing
// outside the len bytes is read or written.
#ifndef ZELCH_STRINGS_CASE_H
#define ZELCH_STRINGS_CASE_H

#include <stdint.h>

namespace zel {

namespace scalar {
void convert(const uint8_t* src, uint8_t* dst, int32_t len, uint8_t lo, uint8_t hi, int8_t d);
void convertInPlace(uint8_t* srcDst, int32_t len, uint8_t lo, uint8_t hi, int8_t d);
} // namespace scalar

namespace sse2 {
void convert(const uint8_t* src, uint8_t* dst, int32_t len, uint8_t lo, uint8_t hi, int8_t d);
void convertInPlace(uint8_t* srcDst, int32_t len, uint8_t lo, uint8_t hi, int8_t d);
} // namespace sse2

#if defined(__AVX2__)
namespace avx2 {
void convert(const uint8_t* src, uint8_t* dst, int32_t len, uint8_t lo, uint8_t hi, int8_t d);
void convertInPlace(uint8_t* srcDst, int32_t len, uint8_t lo, uint8_t hi, int8_t d);
} // namespace avx2
#endif

} // namespace zel

#endif
