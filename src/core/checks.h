// Argument checks shared by every export. Each export tests its arguments
// in classes and returns the status of the first class that fails, before
// anything is written:
//   1. null pointers        -> zelErrNullPtr
//   2. lengths, positions   -> zelErrLength (negative values in argument
//                              order, then ranges relating two arguments)
//   3. counts below 1       -> zelErrSize
//   4. values, object tags  -> zelErrBadArg and the object's own statuses
#ifndef ZELCH_CORE_CHECKS_H
#define ZELCH_CORE_CHECKS_H

#include <stdint.h>

#include "zelch.h"

namespace zel {

// True when any of the pointers is null.
template <class... P>
constexpr bool anyNull(const P*... p) {
    return ((p == nullptr) || ...);
}

// True when any of the lengths is negative.
template <class... L>
constexpr bool anyNegative(L... len) {
    return ((len < 0) || ...);
}

// The first two classes together, the common case of a function that takes
// pointers and plain lengths: zelErrNullPtr, then zelErrLength, else zelOk.
template <class... P>
struct Pointers {
    explicit constexpr Pointers(const P*... p) : isNull(anyNull(p...)) {}
    bool isNull;
};

template <class... P, class... L>
constexpr ZelResult checkPointersLengths(Pointers<P...> ptrs, L... len) {
    if (ptrs.isNull) return zelErrNullPtr;
    if (anyNegative(len...)) return zelErrLength;
    return zelOk;
}

// A range [start, start + count) inside a string of length total, computed
// without overflow for all non-negative arguments.
constexpr bool rangeInside(int32_t start, int32_t count, int32_t total) {
    return start <= total && count <= total - start;
}

} // namespace zel

#endif
