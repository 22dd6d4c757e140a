// Substring search without ASCII letter case (see find_caseless.h).
//
// The file reads: the plain reference loops and the verification shared
// by every level; the scans, written once over the level's vector
// (simd/levels.h compiles them for SSE, AVX2 and AVX-512); the selection.
//
// Method. With f the needle's first byte and l its last, candidate i of the
// text needs src[i] ~ f and src[i + needleLen - 1] ~ l, where ~ is equality
// without letter case. For a letter c, b | 0x20 equals c | 0x20 exactly when
// b is c in either case, and no other byte has a second case, so each filter
// is one OR and one compare: (v | m) == t with m = 0x20 and t = c | 0x20 for
// a letter, m = 0 and t = c otherwise. A vector of W positions (16, 32 or
// 64) is filtered by both bytes at once, two vectors a step with one test
// for both; the candidates that survive are verified out of line, 16
// folded bytes at a time (the folding adds 0x20 to 'A'-'Z' with one signed
// compare), so the scan loop keeps its registers. Every load starts at a
// candidate position or at one plus needleLen - 1, and whole vectors stop
// at the P = srcLen - needleLen + 1 positions, so no load reaches past
// either end. The last positions are one vector that ends at the last
// position, with the lanes already searched cleared (AVX-512: one masked
// load, which does not touch the masked-out lanes); fewer positions than
// a vector take a 16-byte vector, then one at a time.
//
// Measured with bench/regex_bench, which finds every occurrence of
// "sherlock holmes" without case (x86-64-v2 build, AVX-512 kernels, an AMD
// EPYC shared with other work, load 8-10, medians of three interleaved
// runs, peer time / ours): en-sampled.txt 1.34 against PCRE2-JIT and 0.87
// against Hyperscan (one vector a step, verification inline: 1.07 and
// 0.58); sherlock.txt 2.5 and 1.4 (1.3 and 0.7).
#if !defined(ZEL_SIMD_PASS)
#include "strings/find_caseless.h"

#include <immintrin.h>
#include <stddef.h>

#include "core/isa.h"
#include "strings/ascii.h"
#include "strings/simd/simd.h"

namespace zel {

namespace {

inline bool sameCaseless(uint8_t a, uint8_t b) { return ascii::toLower(a) == ascii::toLower(b); }

bool equalCaselessScalar(const uint8_t* a, const uint8_t* b, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (!sameCaseless(a[i], b[i])) return false;
    return true;
}

// 16 bytes with 'A'-'Z' turned into 'a'-'z'.
inline __m128i fold16(__m128i x) {
    const __m128i shifted = _mm_add_epi8(x, _mm_set1_epi8(int8_t(0x80 - 'A'))); // 'A'..'Z' -> -128..-103
    const __m128i upper = _mm_cmpgt_epi8(_mm_set1_epi8(int8_t(-128 + 26)), shifted);
    return _mm_or_si128(x, _mm_and_si128(upper, _mm_set1_epi8(int8_t(ascii::kCaseBit))));
}

inline bool same16(const uint8_t* a, const uint8_t* b) {
    using simd::V128;
    return V128::bits(V128::cmpeq(fold16(V128::load(a)), fold16(V128::load(b)))) == V128::kAll;
}

// a[0..n) ~ b[0..n): 16 bytes at a time, the last piece as an overlapping
// 16-byte compare inside both strings, below 16 bytes one by one.
bool equalCaseless(const uint8_t* a, const uint8_t* b, int32_t n) {
    if (n < 16) return equalCaselessScalar(a, b, n);
    int32_t k = 0;
    for (; k + 16 <= n; k += 16)
        if (!same16(a + k, b + k)) return false;
    return k == n || same16(a + n - 16, b + n - 16);
}

} // namespace

namespace caseless {

// The filter of one needle byte: (v | mask) == target.
struct ByteFilter {
    uint8_t mask;
    uint8_t target;
};

inline ByteFilter filterOf(uint8_t c) {
    const uint8_t m = ascii::isLetter(c) ? ascii::kCaseBit : 0;
    return {m, uint8_t(c | m)};
}

inline bool passes(uint8_t b, ByteFilter f) { return uint8_t(b | f.mask) == f.target; }

// The arguments every variant checks first; false: the answer is -1.
inline bool searchable(int32_t srcLen, int32_t needleLen) {
    return srcLen >= 1 && needleLen >= 1 && srcLen >= needleLen;
}

// The candidates of mask m (bit k: position base + k), lowest first or
// highest first: the first that holds the needle, or -1.
[[gnu::noinline]] int32_t verifyForward(const uint8_t* src, int32_t base, uint64_t m, const uint8_t* needle,
                                        int32_t needleLen) {
    for (; m != 0; m &= m - 1) {
        const int32_t at = base + simd::lowBit(m);
        if (equalCaseless(src + at, needle, needleLen)) return at;
    }
    return -1;
}

[[gnu::noinline]] int32_t verifyReverse(const uint8_t* src, int32_t base, uint64_t m, const uint8_t* needle,
                                        int32_t needleLen) {
    while (m != 0) {
        const int32_t bit = simd::highBit(m);
        if (equalCaseless(src + base + bit, needle, needleLen)) return base + bit;
        m &= ~(uint64_t(1) << bit);
    }
    return -1;
}

// Positions [from, to) one at a time, lowest first / highest first.
int32_t forwardOneByOne(const uint8_t* src, int32_t from, int32_t to, const uint8_t* needle, int32_t needleLen) {
    const ByteFilter f = filterOf(needle[0]), l = filterOf(needle[needleLen - 1]);
    for (int32_t i = from; i < to; ++i)
        if (passes(src[i], f) && passes(src[i + needleLen - 1], l) && equalCaseless(src + i, needle, needleLen))
            return i;
    return -1;
}

int32_t reverseOneByOne(const uint8_t* src, int32_t from, int32_t to, const uint8_t* needle, int32_t needleLen) {
    const ByteFilter f = filterOf(needle[0]), l = filterOf(needle[needleLen - 1]);
    for (int32_t i = to - 1; i >= from; --i)
        if (passes(src[i], f) && passes(src[i + needleLen - 1], l) && equalCaseless(src + i, needle, needleLen))
            return i;
    return -1;
}

} // namespace caseless

// ---------------------------------------------------------------------------
// Reference

namespace scalar {

namespace {

// Every position in turn, lowest first or highest first.
template <bool Reverse>
int32_t everyPosition(const uint8_t* src, int32_t srcLen, const uint8_t* needle, int32_t needleLen) {
    if (!caseless::searchable(srcLen, needleLen)) return -1;
    const int32_t last = srcLen - needleLen;
    for (int32_t k = 0; k <= last; ++k) {
        const int32_t i = Reverse ? last - k : k;
        if (equalCaselessScalar(src + i, needle, needleLen)) return i;
    }
    return -1;
}

} // namespace

int32_t findCaselessForward(const uint8_t* src, int32_t srcLen, const uint8_t* needle, int32_t needleLen) {
    return everyPosition<false>(src, srcLen, needle, needleLen);
}

int32_t findCaselessReverse(const uint8_t* src, int32_t srcLen, const uint8_t* needle, int32_t needleLen) {
    return everyPosition<true>(src, srcLen, needle, needleLen);
}

} // namespace scalar

} // namespace zel

#define ZEL_SIMD_FAMILY "strings/find_caseless.cpp"
#include "strings/simd/levels.h"

#else
// ---------------------------------------------------------------------------
// Variants, once per level

namespace {

using namespace zel::caseless;

// The two filters broadcast into vectors of traits V.
template <class V>
struct Filters {
    typename V::T fm, ft, lm, lt;
    int32_t last; // needleLen - 1: the offset of the last byte's load
    Filters(const uint8_t* needle, int32_t needleLen) : last(needleLen - 1) {
        const ByteFilter f = filterOf(needle[0]), l = filterOf(needle[needleLen - 1]);
        fm = V::set1(f.mask);
        ft = V::set1(f.target);
        lm = V::set1(l.mask);
        lt = V::set1(l.target);
    }
    // Candidates among the W positions from p.
    ZEL_ALWAYS_INLINE typename V::Cmp at(const uint8_t* p) const {
        return V::and_(V::cmpeq(V::orv(V::load(p), fm), ft), V::cmpeq(V::orv(V::load(p + last), lm), lt));
    }
#if ZEL_SIMD_MASKED
    // The same for the first n positions only; the other lanes are not read.
    ZEL_ALWAYS_INLINE typename V::Cmp below(const uint8_t* p, int32_t n) const {
        const typename V::Cmp k = V::lanes(n);
        return V::cmpeqIn(V::cmpeqIn(k, V::orv(V::loadBelow(p, n), fm), ft), V::orv(V::loadBelow(p + last, n), lm),
                          lt);
    }
#endif
};

// The positions [0, positions) with vectors of V, two a step; then one
// vector, and the tail: a last vector ending at the last position (its
// lanes below the ones still to search cleared), one masked vector on
// AVX-512, or, for fewer positions than a vector, narrower vectors and
// then one position at a time.
template <class V>
int32_t forwardScan(const uint8_t* src, int32_t positions, const uint8_t* needle, int32_t needleLen) {
    constexpr int32_t VW = V::W;
    const Filters<V> f(needle, needleLen);
    int32_t i = 0;
    for (; i + 2 * VW <= positions; i += 2 * VW) {
        const typename V::Cmp a = f.at(src + i), b = f.at(src + i + VW);
        if (V::none(V::or_(a, b))) [[likely]]
            continue;
        if constexpr (VW < 64) {
            const uint64_t m = uint64_t(V::bits(a)) | uint64_t(V::bits(b)) << VW;
            if (int32_t k = verifyForward(src, i, m, needle, needleLen); k >= 0) return k;
        } else {
            if (int32_t k = verifyForward(src, i, V::bits(a), needle, needleLen); k >= 0) return k;
            if (int32_t k = verifyForward(src, i + VW, V::bits(b), needle, needleLen); k >= 0) return k;
        }
    }
    if (i + VW <= positions) {
        if (auto m = V::bits(f.at(src + i)))
            if (int32_t k = verifyForward(src, i, m, needle, needleLen); k >= 0) return k;
        i += VW;
    }
    if (i == positions) return -1;
#if ZEL_SIMD_MASKED
    if constexpr (V::kMasked) {
        const int32_t n = positions - i;
        if (auto m = V::bits(f.below(src + i, n))) return verifyForward(src, i, m, needle, needleLen);
        return -1;
    }
#endif
    if (positions >= VW) {
        const int32_t base = positions - VW;
        const uint64_t m = uint64_t(V::bits(f.at(src + base))) & ~maskBelow(i - base);
        return m ? verifyForward(src, base, m, needle, needleLen) : -1;
    }
    if constexpr (VW > 16) {
        if (positions >= 16) return forwardScan<V128>(src, positions, needle, needleLen);
    }
    return forwardOneByOne(src, i, positions, needle, needleLen);
}

// The mirror image: vectors from the last positions down, then the first
// positions as a vector starting at 0 with the lanes already searched
// cleared.
template <class V>
int32_t reverseScan(const uint8_t* src, int32_t positions, const uint8_t* needle, int32_t needleLen) {
    constexpr int32_t VW = V::W;
    const Filters<V> f(needle, needleLen);
    int32_t end = positions; // positions [0, end) are left
    for (; end >= 2 * VW; end -= 2 * VW) {
        const typename V::Cmp a = f.at(src + end - 2 * VW), b = f.at(src + end - VW);
        if (V::none(V::or_(a, b))) [[likely]]
            continue;
        if constexpr (VW < 64) {
            const uint64_t m = uint64_t(V::bits(a)) | uint64_t(V::bits(b)) << VW;
            if (int32_t k = verifyReverse(src, end - 2 * VW, m, needle, needleLen); k >= 0) return k;
        } else {
            if (int32_t k = verifyReverse(src, end - VW, V::bits(b), needle, needleLen); k >= 0) return k;
            if (int32_t k = verifyReverse(src, end - 2 * VW, V::bits(a), needle, needleLen); k >= 0) return k;
        }
    }
    if (end >= VW) {
        if (auto m = V::bits(f.at(src + end - VW)))
            if (int32_t k = verifyReverse(src, end - VW, m, needle, needleLen); k >= 0) return k;
        end -= VW;
    }
    if (end == 0) return -1;
#if ZEL_SIMD_MASKED
    if constexpr (V::kMasked) {
        if (auto m = V::bits(f.below(src, end))) return verifyReverse(src, 0, m, needle, needleLen);
        return -1;
    }
#endif
    if (positions >= VW) {
        const uint64_t m = uint64_t(V::bits(f.at(src))) & maskBelow(end);
        return m ? verifyReverse(src, 0, m, needle, needleLen) : -1;
    }
    if constexpr (VW > 16) {
        if (positions >= 16) return reverseScan<V128>(src, positions, needle, needleLen);
    }
    return reverseOneByOne(src, 0, end, needle, needleLen);
}

} // namespace

int32_t findCaselessForward(const uint8_t* src, int32_t srcLen, const uint8_t* needle, int32_t needleLen) {
    if (!searchable(srcLen, needleLen)) return -1;
    return forwardScan<Vec>(src, srcLen - needleLen + 1, needle, needleLen);
}

int32_t findCaselessReverse(const uint8_t* src, int32_t srcLen, const uint8_t* needle, int32_t needleLen) {
    if (!searchable(srcLen, needleLen)) return -1;
    return reverseScan<Vec>(src, srcLen - needleLen + 1, needle, needleLen);
}

#endif
#if !defined(ZEL_SIMD_PASS)
// ---------------------------------------------------------------------------
// Selection

namespace zel {

int32_t findCaselessForward(const uint8_t* src, int32_t srcLen, const uint8_t* needle, int32_t needleLen) {
    return simd::call<sse2::findCaselessForward, avx2::findCaselessForward, avx512::findCaselessForward>(
        src, srcLen, needle, needleLen);
}

int32_t findCaselessReverse(const uint8_t* src, int32_t srcLen, const uint8_t* needle, int32_t needleLen) {
    return simd::call<sse2::findCaselessReverse, avx2::findCaselessReverse, avx512::findCaselessReverse>(
        src, srcLen, needle, needleLen);
}

} // namespace zel
#endif
