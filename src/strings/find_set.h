// The kernels behind zelsFindCAny_8u and zelsFindRevCAny_8u, by name, so
// that tests can run every variant compiled into this build.
//
// Each findSet returns the smallest i < len with src[i] equal to one of
// set[0..setLen), each findSetRev the largest, and both -1 when there is
// none (always for len == 0 or setLen == 0). No byte outside src[0..len)
// or set[0..setLen) is read.
#ifndef ZELCH_STRINGS_FIND_SET_H
#define ZELCH_STRINGS_FIND_SET_H

#include <stdint.h>

#include "strings/simd/declare.h"

namespace zel {

// Sets up to this size may take the string-compare kernels.
constexpr int32_t kStringCompareMaxSet = 80;

// The reference: every text byte against every member.
// The generic kernel: broadcast compares for sets of up to 9 members, a
// membership table looked up with byte shuffles from 10; on 16-byte
// vectors (SSSE3, part of the baseline), 32-byte ones (AVX2) and 64-byte
// ones (AVX-512), each only where the processor has its level.
ZEL_DECLARE_VARIANTS(
    int32_t findSet(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen);
    int32_t findSetRev(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen);
)

// The string-compare kernels (equal-any compares of 16 bytes against up to
// 16 members), for setLen <= kStringCompareMaxSet only; the set is held in
// 1 to 5 vectors.
namespace sse42 {
int32_t findSet(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen);
int32_t findSetRev(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen);
} // namespace sse42

} // namespace zel

#endif
