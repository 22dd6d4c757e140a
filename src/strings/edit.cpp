// Editing and joining: insert, remove, concatenate (two strings or a list,
// with or without a separator byte), split at a separator, and replace one
// byte value by another.
//
// Every byte that passes unchanged from a source to a destination goes
// through ownBlockCopy_8u, and every tail shifted inside one buffer through
// the overlap-safe ownBlockMove_8u (core/block.h); both accept a length of
// 0 and their status carries nothing the callers here need. The split finds
// its separators with the byte scan of the character search
// (strings/find_char.h). Only the replacement has kernels of its own, in
// the order reference, SSE2, AVX2, then the selector.
#include <emmintrin.h>
#if defined(__AVX2__)
#  include <immintrin.h>
#endif

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "core/block.h"
#include "core/checks.h"
#include "core/impl.h"
#include "strings/edit.h"
#include "strings/find_char.h"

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

// The vector variants rely on the replacement being idempotent: a byte
// processed twice (an alignment head overlapping the first block, or a last
// vector overlapping the one before it) gets the same value both times, also
// in place, where the second pass reads what the first one wrote.

namespace sse2 {

namespace {

struct Replacer {
    __m128i from, to;
    __m128i operator()(__m128i x) const {
        const __m128i hit = _mm_cmpeq_epi8(x, from);
        return _mm_or_si128(_mm_and_si128(hit, to), _mm_andnot_si128(hit, x));
    }
};

inline __m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

} // namespace

void replaceC(const uint8_t* src, uint8_t* dst, int32_t len, uint8_t oldVal, uint8_t newVal) {
    const Replacer r{_mm_set1_epi8(char(oldVal)), _mm_set1_epi8(char(newVal))};
    size_t n = size_t(len);
    // From 79 bytes on at least one aligned 64-byte block follows the head.
    if (n >= 79) {
        const size_t mis = uintptr_t(dst) & 15u;
        if (mis != 0) {
            store(dst, r(load(src)));
            const size_t step = 16 - mis;
            src += step;
            dst += step;
            n -= step;
        }
        for (size_t blocks = n / 64; blocks != 0; --blocks) {
            const __m128i a = load(src), b = load(src + 16), c = load(src + 32), d = load(src + 48);
            _mm_store_si128(reinterpret_cast<__m128i*>(dst), r(a));
            _mm_store_si128(reinterpret_cast<__m128i*>(dst + 16), r(b));
            _mm_store_si128(reinterpret_cast<__m128i*>(dst + 32), r(c));
            _mm_store_si128(reinterpret_cast<__m128i*>(dst + 48), r(d));
            src += 64;
            dst += 64;
        }
        n %= 64;
    }
    if (n >= 32) {
        const __m128i a = load(src), b = load(src + 16);
        store(dst, r(a));
        store(dst + 16, r(b));
        src += 32;
        dst += 32;
        n -= 32;
    }
    if (n >= 16) {
        store(dst, r(load(src)));
        src += 16;
        dst += 16;
        n -= 16;
    }
    if (n >= 8) {
        const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), r(a));
        src += 8;
        dst += 8;
        n -= 8;
    }
    for (; n >= 2; n -= 2, src += 2, dst += 2) {
        const uint8_t a = src[0], b = src[1];
        dst[0] = a == oldVal ? newVal : a;
        dst[1] = b == oldVal ? newVal : b;
    }
    if (n != 0) dst[0] = src[0] == oldVal ? newVal : src[0];
}

} // namespace sse2

#if defined(__AVX2__)
namespace avx2 {

namespace {

struct Replacer {
    __m256i from, to;
    __m256i operator()(__m256i x) const { return _mm256_blendv_epi8(x, to, _mm256_cmpeq_epi8(x, from)); }
    __m128i operator()(__m128i x) const {
        return _mm_blendv_epi8(x, _mm256_castsi256_si128(to), _mm_cmpeq_epi8(x, _mm256_castsi256_si128(from)));
    }
};

inline __m256i load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void store(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
inline __m128i load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

} // namespace

void replaceC(const uint8_t* src, uint8_t* dst, int32_t len, uint8_t oldVal, uint8_t newVal) {
    const Replacer r{_mm256_set1_epi8(char(oldVal)), _mm256_set1_epi8(char(newVal))};
    size_t n = size_t(len);
    if (n >= 64) {
        const uint8_t* const srcEnd = src + n;
        uint8_t* const dstEnd = dst + n;
        const size_t mis = uintptr_t(dst) & 31u;
        if (mis != 0) {
            store(dst, r(load(src)));
            const size_t step = 32 - mis;
            src += step;
            dst += step;
            n -= step;
        }
        for (size_t blocks = n / 128; blocks != 0; --blocks) {
            const __m256i a = load(src), b = load(src + 32), c = load(src + 64), d = load(src + 96);
            _mm256_store_si256(reinterpret_cast<__m256i*>(dst), r(a));
            _mm256_store_si256(reinterpret_cast<__m256i*>(dst + 32), r(b));
            _mm256_store_si256(reinterpret_cast<__m256i*>(dst + 64), r(c));
            _mm256_store_si256(reinterpret_cast<__m256i*>(dst + 96), r(d));
            src += 128;
            dst += 128;
        }
        n %= 128;
        for (; n >= 32; n -= 32, src += 32, dst += 32)
            _mm256_store_si256(reinterpret_cast<__m256i*>(dst), r(load(src)));
        // At least 64 bytes lie before the end, so the last 32 are in range.
        if (n != 0) store(dstEnd - 32, r(load(srcEnd - 32)));
        return;
    }
    // Short strings: two vectors (or words) covering the string from both
    // ends, overlapping in the middle.
    if (n >= 32) {
        const __m256i a = load(src), b = load(src + n - 32);
        store(dst, r(a));
        store(dst + n - 32, r(b));
    } else if (n >= 16) {
        const __m128i a = load16(src), b = load16(src + n - 16);
        store16(dst, r(a));
        store16(dst + n - 16, r(b));
    } else if (n >= 8) {
        const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src));
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + n - 8));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), r(a));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + n - 8), r(b));
    } else {
        for (size_t i = 0; i < n; ++i) dst[i] = src[i] == oldVal ? newVal : src[i];
    }
}

} // namespace avx2
#endif

} // namespace zel

ZelResult ownsReplaceC_8u(const uint8_t* src, uint8_t* dst, int32_t len, uint8_t oldVal, uint8_t newVal) {
    if (ZelResult st = zel::checkPointersLengths(zel::Pointers(src, dst), len)) return st;
    // AVX2 where built: 1.4x (16 bytes) to 2.1x (1 KiB) the SSE2 kernel's
    // speed in bench/edit_bench.cpp.
#if defined(__AVX2__)
    zel::avx2::replaceC(src, dst, len, oldVal, newVal);
#else
    zel::sse2::replaceC(src, dst, len, oldVal, newVal);
#endif
    return zelOk;
}
