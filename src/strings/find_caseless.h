// Substring search without ASCII letter case, forwards and backwards: the
// scan for a caseless literal of the regular-expression search (a leading
// literal, a tail literal, a literal alternative).
//
// Two bytes are equal here when they are equal after 'A'-'Z' -> 'a'-'z'
// (the rule of strings/ascii.h); no other byte has a second case.
//
// zel::findCaselessForward / zel::findCaselessReverse run the best variant
// for the processor's level (core/isa.h); the variants are reachable by name
// for tests and benchmarks:
//   zel::scalar  a plain loop over every candidate position
//   zel::sse2    32 candidates per step (two vectors), filtered by the
//                needle's first and last byte in both cases, verified 16
//                bytes at a time
//   zel::avx2    64 candidates per step (needs IsaLevel::Avx2)
//   zel::avx512  128 candidates per step, the remainder under a lane mask
//                (needs IsaLevel::Avx512)
// Each returns the first / last index at which needle[0..needleLen) occurs
// in src[0..srcLen) without case, or -1; also -1 for an empty text, an empty
// needle and a needle longer than the text. Neither string is read outside
// its length, and the two may overlap.
#ifndef ZELCH_STRINGS_FIND_CASELESS_H
#define ZELCH_STRINGS_FIND_CASELESS_H

#include "strings/simd/declare.h"

ZEL_DECLARE_SUBSTRING_FAMILY(findCaselessForward, findCaselessReverse)

#endif
