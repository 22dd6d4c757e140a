// The byte-replacement kernels behind zelsReplaceC_8u, each callable by
// itself so that tests can hold every variant against the reference.
//
// All variants write dst[i] = (src[i] == oldVal ? newVal : src[i]) for i in
// [0, len), len >= 0, touching no byte outside the two ranges. dst may be
// src itself; any other overlap is not supported.
#ifndef ZELCH_STRINGS_EDIT_H
#define ZELCH_STRINGS_EDIT_H

#include <stdint.h>

#include "strings/simd/declare.h"

namespace zel {

// The reference: one byte per step.
// Compare and blend, blocks of four vectors against an aligned destination;
// each level's variant runs only where the processor has it (core/isa.h).
ZEL_DECLARE_VARIANTS(
    void replaceC(const uint8_t* src, uint8_t* dst, int32_t len, uint8_t oldVal, uint8_t newVal);
)

} // namespace zel

#endif
