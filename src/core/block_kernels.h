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

namespace zel {

namespace scalar {
// Plain byte loops: the definition of both results.
void blockCopy(const uint8_t* src, uint8_t* dst, int32_t len);
void blockMove(const uint8_t* src, uint8_t* dst, int32_t len);
} // namespace scalar

namespace sse2 {
// 16-byte vectors.
void blockCopy(const uint8_t* src, uint8_t* dst, int32_t len);
void blockMove(const uint8_t* src, uint8_t* dst, int32_t len);
} // namespace sse2

#if defined(__AVX2__)
namespace avx2 {
// 32-byte vectors.
void blockCopy(const uint8_t* src, uint8_t* dst, int32_t len);
void blockMove(const uint8_t* src, uint8_t* dst, int32_t len);
} // namespace avx2
#endif

} // namespace zel

#endif
