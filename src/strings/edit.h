// The byte-replacement kernels behind zelsReplaceC_8u, each callable by
// itself so that tests can hold every variant against the reference.
//
// All variants write dst[i] = (src[i] == oldVal ? newVal : src[i]) for i in
// [0, len), len >= 0, touching no byte outside the two ranges. dst may be
// src itself; any other overlap is not supported.
#ifndef ZELCH_STRINGS_EDIT_H
#define ZELCH_STRINGS_EDIT_H

#include <stdint.h>

namespace zel {

namespace scalar {
// The reference: one byte per step.
void replaceC(const uint8_t* src, uint8_t* dst, int32_t len, uint8_t oldVal, uint8_t newVal);
} // namespace scalar

namespace sse2 {
// 16-byte compare and select, 64-byte blocks against an aligned destination.
void replaceC(const uint8_t* src, uint8_t* dst, int32_t len, uint8_t oldVal, uint8_t newVal);
} // namespace sse2

#if defined(__AVX2__)
namespace avx2 {
// 32-byte compare and blend, 128-byte blocks against an aligned destination.
void replaceC(const uint8_t* src, uint8_t* dst, int32_t len, uint8_t oldVal, uint8_t newVal);
} // namespace avx2
#endif

} // namespace zel

#endif
