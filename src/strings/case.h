// The two kernels behind the four Latin case conversions, by name, so that
// tests can run every variant (each only where the processor has its level). Each writes
// f(x) = x + d (mod 256) for lo <= x <= hi and x otherwise, for any range
// short of all 256 values (hi - lo < 255): convert from src to dst,
// convertInPlace over srcDst. Nothing outside the len bytes is read or
// written. Some bytes are converted twice, so the in-place kernel, and
// convert with dst equal to src, need f(f(x)) = f(x): the shifted range must
// not meet the range (true of both Latin ranges).
#ifndef ZELCH_STRINGS_CASE_H
#define ZELCH_STRINGS_CASE_H

#include <stdint.h>

#include "strings/simd/declare.h"

namespace zel {

ZEL_DECLARE_VARIANTS(
    void convert(const uint8_t* src, uint8_t* dst, int32_t len, uint8_t lo, uint8_t hi, int8_t d);
    void convertInPlace(uint8_t* srcDst, int32_t len, uint8_t lo, uint8_t hi, int8_t d);
)

} // namespace zel

#endif
