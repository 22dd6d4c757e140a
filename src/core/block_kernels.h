// The variants behind ownBlockCopy_8u and ownBlockMove_8u (core/block.h),
// each callable on its own so that tests can hold every compiled variant
// against the byte loops of zel::scalar.
//
// Every variant takes non-null pointers and len >= 0 (0 writes nothing);
// the argument checks live in the two public functions. blockCopy takes
// ranges that do not overlap or are the same range; blockMove takes any
// overlap. The vector copies ask zelGetMaxCacheSizeB on every copy longer
// than 4 MiB to decide on non-temporal stores.
#ifndef ZELCH_CORE_BLOCK_KERNELS_H
#define ZELCH_CORE_BLOCK_KERNELS_H

#include <stdint.h>

#include "strings/simd/declare.h"

namespace zel {

// Plain byte loops: the definition of both results.
// 16-byte vectors, and 32-byte ones at the AVX2 and AVX-512 levels; each
// only where the processor has its level (core/isa.h).
ZEL_DECLARE_VARIANTS(
    void blockCopy(const uint8_t* src, uint8_t* dst, int32_t len);
    void blockMove(const uint8_t* src, uint8_t* dst, int32_t len);
)

} // namespace zel

#endif
