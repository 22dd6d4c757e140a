// The variants behind the six hash exports (src/strings/hash.cpp), each
// callable on its own so that tests can hold every compiled variant against
// the element loops of zel::scalar.
//
// All take a non-null string and len >= 0 (the exports check both) and
// return the 32-bit hash:
//   shift-xor      h = (h << 1) ^ x, from 0
//   mul31          h = h * 31 + x, from 0
//   mul33-xor      h = (h * 33) ^ x, from 5381, stopping at a zero element
#ifndef ZELCH_STRINGS_HASH_H
#define ZELCH_STRINGS_HASH_H

#include <stdint.h>

#include "strings/simd/declare.h"

namespace zel {

namespace scalar {
// Element loops: the definition of every hash.
uint32_t hashShiftXor(const uint8_t* src, int32_t len);
uint32_t hashShiftXor(const uint16_t* src, int32_t len);
uint32_t hashMul31(const uint8_t* src, int32_t len);
uint32_t hashMul31(const uint16_t* src, int32_t len);
uint32_t hashMul33Xor(const uint8_t* src, int32_t len);
uint32_t hashMul33Xor(const uint16_t* src, int32_t len);
} // namespace scalar

namespace gpr {
// General registers. The 8-bit shift-xor reads only the last 32 bytes
// (earlier ones are shifted out of the 32-bit result): below 32 bytes in
// groups of 1, 2, 4, 8 and 16 by the bits of len, from 32 on as eight
// interleaved byte lanes folded in three halving steps. The 16-bit one
// starts at the last 32 elements for the same reason, nine per pass.
uint32_t hashShiftXor(const uint8_t* src, int32_t len);
uint32_t hashShiftXor(const uint16_t* src, int32_t len);
} // namespace gpr

namespace sse2 {
// The 8-bit shift-xor lanes in one xmm register.
uint32_t hashShiftXor(const uint8_t* src, int32_t len);
} // namespace sse2

// mul31 over the 32-bit lanes of the level's vector, four vectors of
// elements a pass: SSE4.1 (4 lanes), AVX2 (8), AVX-512 (16). Each runs only
// where the processor has its level; zel::hashMul31 runs the chosen one.
uint32_t hashMul31(const uint8_t* src, int32_t len);
uint32_t hashMul31(const uint16_t* src, int32_t len);

ZEL_DECLARE_LEVELS(
    uint32_t hashMul31(const uint8_t* src, int32_t len);
    uint32_t hashMul31(const uint16_t* src, int32_t len);
)

} // namespace zel

#endif
