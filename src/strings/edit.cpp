// Editing and joining: insert, remove, concatenate (two strings or a list,
// with or without a separator byte), split at a separator, and replace one
// byte value by another.
//
// Every byte that passes unchanged from a source to a destination goes
// through ownBlockCopy_8u, and every tail shifted inside one buffer through
// the overlap-safe ownBlockMove_8u (core/block.h); both accept a length of
// 0 and their status carries nothing the callers here need. The split finds
// its separators with the byte scan of the character search
// (strings/find_char.h). Only the replacement has kernels of its own: its
// reference, its kernel written once over the level's vector (simd/levels.h
// compiles it for SSE, AVX2 and AVX-512, the last with masked loads and
// stores for short strings and tails), then the selection, at the end.
#if !defined(ZEL_SIMD_PASS)
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "core/block.h"
#include "core/checks.h"
#include "core/impl.h"
#include "strings/edit.h"
#include "strings/find_char.h"
#include "strings/simd/simd.h"

namespace {

// Lengths reach the block kernels as int32_t; every piece passed here is a
// sub-range of a counted string and therefore fits.
inline void copyBytes(const uint8_t* src, uint8_t* dst, int64_t len) {
    ownBlockCopy_8u(src, dst, int32_t(len));
}

inline void moveBytes(const uint8_t* src, uint8_t* dst, int64_t len) {
    ownBlockMove_8u(src, dst, int32_t(len));
}

// The list joins with and without a separator share one walk. Elements are
// checked only when reached, so a failing element leaves the strings before
// it (and the separators between them) in dst.
ZelResult joinList(const uint8_t* const* srcList, const int32_t* srcLenList, int32_t numSrc,
                   const uint8_t* delim, uint8_t* dst) {
    if (zel::anyNull(srcList, srcLenList, dst)) return zelErrNullPtr;
    if (numSrc < 1) return zelErrSize;
    uint8_t* out = dst;
    for (int32_t i = 0; i < numSrc; ++i) {
        if (srcList[i] == nullptr) return zelErrNullPtr;
        if (srcLenList[i] < 0) return zelErrLength;
        if (delim != nullptr && i > 0) *out++ = *delim;
        copyBytes(srcList[i], out, srcLenList[i]);
        out += srcLenList[i];
    }
    return zelOk;
}

} // namespace

// ---------------------------------------------------------------------------
// Insert and remove

ZelResult ownsInsert_8u(const uint8_t* src, int32_t srcLen, const uint8_t* insert, int32_t insertLen,
                        uint8_t* dst, int32_t startIndex) {
    if (ZelResult st = zel::checkPointersLengths(zel::Pointers(src, insert, dst), srcLen, insertLen, startIndex))
        return st;
    if (startIndex > srcLen) return zelErrLength;
    if (insertLen == 0) {
        // Nothing to insert: dst receives the source as it is, which is also
        // what any positive insertLen would leave around the insertion.
        copyBytes(src, dst, srcLen);
        return zelOk;
    }
    // Head, then the tail moved up (dst may be src itself, so the tail goes
    // through the overlap-safe move before the inserted bytes land on it),
    // then the inserted bytes.
    copyBytes(src, dst, startIndex);
    moveBytes(src + startIndex, dst + int64_t(startIndex) + insertLen, int64_t(srcLen) - startIndex);
    copyBytes(insert, dst + startIndex, insertLen);
    return zelOk;
}

ZelResult ownsInsert_8u_I(const uint8_t* insert, int32_t insertLen, uint8_t* srcDst, int32_t* srcDstLen,
                          int32_t startIndex) {
    if (zel::anyNull(insert, srcDst, srcDstLen)) return zelErrNullPtr;
    const int32_t n = *srcDstLen;
    if (zel::anyNegative(insertLen, n, startIndex) || startIndex > n) return zelErrLength;
    // The new length is written back as an int32_t: a result longer than the
    // largest counted string cannot be reported and is refused up front.
    if (insertLen > INT32_MAX - n) return zelErrLength;
    if (insertLen == 0) return zelOk;
    moveBytes(srcDst + startIndex, srcDst + int64_t(startIndex) + insertLen, int64_t(n) - startIndex);
    copyBytes(insert, srcDst + startIndex, insertLen);
    *srcDstLen = n + insertLen;
    return zelOk;
}

ZelResult ownsRemove_8u(const uint8_t* src, int32_t srcLen, uint8_t* dst, int32_t startIndex,
                        int32_t removeLen) {
    if (zel::anyNull(src, dst)) return zelErrNullPtr;
    // A negative srcLen cannot hold any range and fails the range test.
    if (zel::anyNegative(removeLen, startIndex) || !zel::rangeInside(startIndex, removeLen, srcLen))
        return zelErrLength;
    const int32_t tail = startIndex + removeLen;
    copyBytes(src, dst, startIndex);
    copyBytes(src + tail, dst + startIndex, srcLen - tail);
    return zelOk;
}

ZelResult ownsRemove_8u_I(uint8_t* srcDst, int32_t* srcDstLen, int32_t startIndex, int32_t removeLen) {
    if (zel::anyNull(srcDst, srcDstLen)) return zelErrNullPtr;
    const int32_t n = *srcDstLen;
    if (zel::anyNegative(removeLen, n, startIndex) || !zel::rangeInside(startIndex, removeLen, n))
        return zelErrLength;
    const int32_t tail = startIndex + removeLen;
    moveBytes(srcDst + tail, srcDst + startIndex, n - tail);
    *srcDstLen = n - removeLen;
    return zelOk;
}

// ---------------------------------------------------------------------------
// Joining

ZelResult ownsConcat_8u(const uint8_t* src1, int32_t src1Len, const uint8_t* src2, int32_t src2Len,
                        uint8_t* dst) {
    if (ZelResult st = zel::checkPointersLengths(zel::Pointers(src1, src2, dst), src1Len, src2Len)) return st;
    copyBytes(src1, dst, src1Len);
    copyBytes(src2, dst + src1Len, src2Len);
    return zelOk;
}

ZelResult ownsConcat_8u_D2L(const uint8_t* const* srcList, const int32_t* srcLenList, int32_t numSrc,
                            uint8_t* dst) {
    return joinList(srcList, srcLenList, numSrc, nullptr, dst);
}

ZelResult ownsConcatC_8u_D2L(const uint8_t* const* srcList, const int32_t* srcLenList, int32_t numSrc,
                             uint8_t delim, uint8_t* dst) {
    return joinList(srcList, srcLenList, numSrc, &delim, dst);
}

// ---------------------------------------------------------------------------
// Splitting

ZelResult ownsSplitC_8u_D2L(const uint8_t* src, int32_t srcLen, uint8_t delim, uint8_t** dstList,
                            int32_t* dstLenList, int32_t* numDst) {
    if (zel::anyNull(src, dstList, dstLenList, numDst)) return zelErrNullPtr;
    if (srcLen < 0) return zelErrLength;
    if (*numDst < 1) return zelErrSize;

    ZelResult w = zelOk;
    int32_t i = 0;       // parts written
    int64_t at = 0;      // start of the next part in src
    int64_t left = srcLen; // bytes from there to the end; -1 after a last part without separator
    do {
        if (left < 1) {
            *numDst = i;
            return w;
        }
        // A failing element leaves the parts before it and their lengths
        // written, and the count untouched.
        if (dstList[i] == nullptr) return zelErrNullPtr;
        if (dstLenList[i] < 0) return zelErrLength;
        int32_t k = zel::scanForward(src + at, int32_t(left), delim);
        if (k < 0) k = int32_t(left);
        if (k <= dstLenList[i]) {
            dstLenList[i] = k;
        } else {
            w = zelWrnPartTruncated; // the capacity stays as the length written
        }
        copyBytes(src + at, dstList[i], dstLenList[i]);
        ++i;
        at += int64_t(k) + 1;
        left -= int64_t(k) + 1;
        // The count is read again on every pass: it is caller memory that
        // may share storage with the lengths written above.
    } while (i < *numDst);

    if (left > 0) w = zelWrnSplitIncomplete;
    *numDst = i;
    return w;
}

// ---------------------------------------------------------------------------
// Byte replacement

namespace zel {

namespace scalar {

void replaceC(const uint8_t* src, uint8_t* dst, int32_t len, uint8_t oldVal, uint8_t newVal) {
    for (int32_t i = 0; i < len; ++i) dst[i] = src[i] == oldVal ? newVal : src[i];
}

} // namespace scalar

} // namespace zel

#define ZEL_SIMD_FAMILY "strings/edit.cpp"
#include "strings/simd/levels.h"

#else
// ---------------------------------------------------------------------------
// Variants, once per level
//
// They rely on the replacement being idempotent: a byte processed twice (an
// alignment head overlapping the first block, or a last vector overlapping
// the one before it) gets the same value both times, also in place, where
// the second pass reads what the first one wrote.

namespace {

template <class V>
struct Replacer {
    typename V::T from, to;
    Replacer(uint8_t oldVal, uint8_t newVal) : from(V::set1(oldVal)), to(V::set1(newVal)) {}
    ZEL_ALWAYS_INLINE typename V::T operator()(typename V::T x) const { return V::blend(x, V::cmpeq(x, from), to); }
};

// Strings shorter than a vector: two overlapping vectors or words, or one
// masked vector on AVX-512.
template <class V>
ZEL_ALWAYS_INLINE void replaceShort(const uint8_t* src, uint8_t* dst, int32_t n, uint8_t oldVal, uint8_t newVal) {
    if constexpr (V::kMasked) {
        V::storeBelow(dst, n, Replacer<V>(oldVal, newVal)(V::loadBelow(src, n)));
    } else if constexpr (V::W > 16) {
        if (n >= 16) {
            const Replacer<V128> r(oldVal, newVal);
            const __m128i a = V128::load(src), b = V128::load(src + n - 16);
            V128::store(dst, r(a));
            V128::store(dst + n - 16, r(b));
            return;
        }
        replaceShort<V128>(src, dst, n, oldVal, newVal);
    } else if (n >= 8) {
        const Replacer<V128> r(oldVal, newVal);
        const __m128i a = V128::load8(src), b = V128::load8(src + n - 8);
        store64(dst, uint64_t(_mm_cvtsi128_si64(r(a))));
        store64(dst + n - 8, uint64_t(_mm_cvtsi128_si64(r(b))));
    } else {
        for (int32_t i = 0; i < n; ++i) dst[i] = src[i] == oldVal ? newVal : src[i];
    }
}

} // namespace

void replaceC(const uint8_t* src, uint8_t* dst, int32_t len, uint8_t oldVal, uint8_t newVal) {
    constexpr int32_t W = Vec::W;
    if (len < W) return replaceShort<Vec>(src, dst, len, oldVal, newVal);
    const Replacer<Vec> r(oldVal, newVal);
    if (len < 2 * W) {
        const typename Vec::T a = Vec::load(src), b = Vec::load(src + len - W);
        Vec::store(dst, r(a));
        Vec::store(dst + len - W, r(b));
        return;
    }
    const uint8_t* const srcEnd = src + len;
    uint8_t* const dstEnd = dst + len;
    size_t n = size_t(len);
    if (const size_t mis = uintptr_t(dst) & uintptr_t(W - 1)) {
        Vec::store(dst, r(Vec::load(src)));
        src += W - mis;
        dst += W - mis;
        n -= W - mis;
    }
    for (; n >= size_t(4 * W); n -= 4 * W, src += 4 * W, dst += 4 * W) {
        const typename Vec::T a = Vec::load(src), b = Vec::load(src + W), c = Vec::load(src + 2 * W),
                              d = Vec::load(src + 3 * W);
        Vec::storeAligned(dst, r(a));
        Vec::storeAligned(dst + W, r(b));
        Vec::storeAligned(dst + 2 * W, r(c));
        Vec::storeAligned(dst + 3 * W, r(d));
    }
    for (; n >= size_t(W); n -= W, src += W, dst += W) Vec::storeAligned(dst, r(Vec::load(src)));
    // At least 2W bytes lie before the end, so the last W are in range.
    if (n != 0) Vec::store(dstEnd - W, r(Vec::load(srcEnd - W)));
}

#endif
#if !defined(ZEL_SIMD_PASS)
// ---------------------------------------------------------------------------
// Selection and export

ZelResult ownsReplaceC_8u(const uint8_t* src, uint8_t* dst, int32_t len, uint8_t oldVal, uint8_t newVal) {
    if (ZelResult st = zel::checkPointersLengths(zel::Pointers(src, dst), len)) return st;
    zel::simd::call<zel::sse2::replaceC, zel::avx2::replaceC, zel::avx512::replaceC>(src, dst, len, oldVal, newVal);
    return zelOk;
}
#endif
