// The kernels behind zelsCompare_8u, zelsCompareIgnoreCaseLatin_8u and
// zelsEqual_8u, by name, so that tests can run every variant; each level's
// variants run only where the processor has that level (core/isa.h). None
// reads outside a[0..len) and b[0..len).
//
// firstDiff:     the smallest k < len with a[k] != b[k], or -1.
// firstDiffFold: the smallest k < len with f(a[k]) != f(b[k]), or -1, where
//                f(x) = x + d for lo <= x <= hi and f(x) = x otherwise
//                (hi - lo < 255).
// equal:         1 when the len bytes are equal, else 0.
//
// No export calls these three: each level's export bodies (compare,
// compareFolded, equalTo in compare.cpp) run the same short compares and
// block walks and compute the result from the index themselves (a call
// that returns the index adds a return and a wait for it to every long
// compare, and the short ones are inline). These are the walks by name for
// the tests, which check every level's walk against
// the references here directly, firstDiffFold also with ranges other than
// 'A'-'Z'.
#ifndef ZELCH_STRINGS_COMPARE_H
#define ZELCH_STRINGS_COMPARE_H

#include <stdint.h>

#include "strings/simd/declare.h"

namespace zel {

ZEL_DECLARE_VARIANTS(
    int32_t firstDiff(const uint8_t* a, const uint8_t* b, int32_t len);
    int32_t firstDiffFold(const uint8_t* a, const uint8_t* b, int32_t len, uint8_t lo, uint8_t hi, int8_t d);
    int32_t equal(const uint8_t* a, const uint8_t* b, int32_t len);
)

} // namespace zel

#endif
