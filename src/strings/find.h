// The substring scans behind zelsFind_8u, zelsFindRev_8u and zelsFind_Z_8u.
//
// zel::findForward / zel::findReverse run the variant of the level chosen at
// run time (core/isa.h); the variants are reachable by name for tests and
// benchmarks, each callable only where the processor has its level:
//   zel::scalar  a plain loop over every candidate position
//   zel::sse2    16 candidates per vector, filtered by the needle's first
//                and last byte, 64 per pass, verified in vector compares
//   zel::avx2    32 candidates per vector
//   zel::avx512  64 candidates per vector, masked loads for the tail
// Each returns the first / last index at which needle[0..needleLen) occurs in
// src[0..srcLen), or -1; also -1 for an empty text, an empty needle and a
// needle longer than the text. Neither string is read outside its length,
// and the two may overlap. One-byte needles go to the byte scans.
#ifndef ZELCH_STRINGS_FIND_H
#define ZELCH_STRINGS_FIND_H

#include "strings/simd/declare.h"

ZEL_DECLARE_SUBSTRING_FAMILY(findForward, findReverse)

// The forward search of a short text, 2 <= needleLen <= srcLen, for the
// first piece of a zero-terminated text: one masked vector up to 64 bytes
// on AVX-512, one partial-load piece up to 16 bytes elsewhere, the full
// search beyond.
namespace zel {
ZEL_DECLARE_LEVELS(int32_t findShort(const uint8_t* src, int32_t srcLen, const uint8_t* needle, int32_t needleLen);)
}

#endif
