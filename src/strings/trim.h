// The scans behind the trims, each callable by itself so that tests can hold
// every variant against the reference.
//
// A scan looks at src[0..n) (n >= 0) and returns the range of bytes that the
// trim keeps; it reads nothing outside src[0..n) and, for the set scans,
// set[0..setLen) (setLen >= 0). A byte is trimmable when it equals ch (the
// single-byte scans) or any byte of the set; an empty set has no member.
// Copying the kept bytes is left to the callers.
#ifndef ZELCH_STRINGS_TRIM_H
#define ZELCH_STRINGS_TRIM_H

#include <stdint.h>

#include "strings/simd/declare.h"

namespace zel {

// Which ends a set trim strips.
enum class TrimEnds { kBoth, kStart, kEnd };

// Kept bytes src[begin..end). Nothing is kept exactly when begin == end;
// the scans then return {0, 0}.
struct TrimRange {
    int32_t begin;
    int32_t end;
    int32_t length() const { return end - begin; }
};

namespace scalar {
// The references: one byte per step, membership by walking the set.
TrimRange trimC(const uint8_t* src, int32_t n, uint8_t ch);
TrimRange trimSet(const uint8_t* src, int32_t n, const uint8_t* set, int32_t setLen, TrimEnds ends);
} // namespace scalar

namespace word {
// Single-byte trim comparing 4-byte words once the string has 16 bytes.
TrimRange trimC(const uint8_t* src, int32_t n, uint8_t ch);
} // namespace word

// The plain set kernels hold the set as two 16-entry nibble tables (one per
// half of the byte range), or up to four broadcast bytes, and test a whole
// vector per lookup, whatever the size of the set: 16, 32 or 64 bytes, each
// only where the processor has its level (core/isa.h).
ZEL_DECLARE_LEVELS(
    TrimRange trimSet(const uint8_t* src, int32_t n, const uint8_t* set, int32_t setLen, TrimEnds ends);
)

// The string-compare kernel (below) is compiled with the SSE level.
namespace sse2 {
TrimRange trimSetStringCompare(const uint8_t* src, int32_t n, const uint8_t* set, int32_t setLen, TrimEnds ends);
} // namespace sse2

// The kernel on the SSE4.2 explicit-length string compares, 16 string bytes
// against up to 16 set bytes per instruction.
namespace sse42 {
TrimRange trimSet(const uint8_t* src, int32_t n, const uint8_t* set, int32_t setLen, TrimEnds ends);
} // namespace sse42

} // namespace zel

#endif
