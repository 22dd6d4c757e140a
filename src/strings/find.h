// The substring scans behind zelsFind_8u, zelsFindRev_8u and zelsFind_Z_8u.
//
// zel::findForward / zel::findReverse pick the fastest variant compiled into
// this build; the variants are reachable by name for tests and benchmarks:
//   zel::scalar  a plain loop over every candidate position
//   zel::sse2    16 candidates per step, filtered by the needle's first and
//                last byte, verified in 16/64-byte compares
//   zel::avx2    32 candidates per step (x86-64-v3 builds only)
// Each returns the first / last index at which needle[0..needleLen) occurs in
// src[0..srcLen), or -1; also -1 for an empty text, an empty needle and a
// needle longer than the text. Neither string is read outside its length,
// and the two may overlap. One-byte needles go to the byte scans.
#ifndef ZELCH_STRINGS_FIND_H
#define ZELCH_STRINGS_FIND_H

#include <stdint.h>

namespace zel {

int32_t findForward(const uint8_t* src, int32_t srcLen, const uint8_t* needle, int32_t needleLen);
int32_t findReverse(const uint8_t* src, int32_t srcLen, const uint8_t* needle, int32_t needleLen);

namespace scalar {
int32_t findForward(const uint8_t* src, int32_t srcLen, const uint8_t* needle, int32_t needleLen);
int32_t findReverse(const uint8_t* src, int32_t srcLen, const uint8_t* needle, int32_t needleLen);
} // namespace scalar

namespace sse2 {
int32_t findForward(const uint8_t* src, int32_t srcLen, const uint8_t* needle, int32_t needleLen);
int32_t findReverse(const uint8_t* src, int32_t srcLen, const uint8_t* needle, int32_t needleLen);
} // namespace sse2

#if defined(__AVX2__)
namespace avx2 {
int32_t findForward(const uint8_t* src, int32_t srcLen, const uint8_t* needle, int32_t needleLen);
int32_t findReverse(const uint8_t* src, int32_t srcLen, const uint8_t* needle, int32_t needleLen);
} // namespace avx2
#endif

} // namespace zel

#endif
