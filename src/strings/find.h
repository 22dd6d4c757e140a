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
#include "zelch.h"

ZEL_DECLARE_SUBSTRING_FAMILY(findForward, findReverse)

// The zero-terminated search behind zelsFind_Z_8u at each level, for
// arguments the export has checked: *outIndex = the first index of needleZ
// in srcZ, or -1. Neither string is read past its zero.
namespace zel {
ZEL_DECLARE_LEVELS(ZelResult findZ(const uint8_t* srcZ, const uint8_t* needleZ, int32_t* outIndex);)
}

#endif
