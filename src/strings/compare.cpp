// Comparison of two byte strings of one length: three-way, three-way after
// Latin case folding, and equality. Declarations of the kernels are in
// compare.h.
//
// Every kernel finds the first differing index (or only whether there is
// one); the exports compute the byte difference at that index themselves.
// Strings of a vector or more are compared in vectors with the second
// string's loads aligned after an unaligned first vector, and end with the
// vector that ends at the last byte: it overlaps bytes already known to be
// equal, so its first difference is the first one of what is left. Shorter
// strings go through pairs of overlapping 8- or 4-byte pieces, and single
// bytes below 4, so nothing outside the strings is read.
//
// The folding compare tests the raw bytes first and folds only the vectors
// that differ raw, so equal text costs one compare per vector.
#include <immintrin.h>

#include "core/checks.h"
#include "core/impl.h"
#include "strings/compare.h"
#include "strings/partial_load.h"

namespace zel {

namespace {

inline uint8_t foldByte(uint8_t x, uint8_t lo, uint8_t hi, int8_t d) {
    return (x >= lo && x <= hi) ? uint8_t(x + d) : x;
}

} // namespace

// ---------------------------------------------------------------------------
// Reference

namespace scalar {

int32_t firstDiff(const uint8_t* a, const uint8_t* b, int32_t len) {
    for (int32_t i = 0; i < len; ++i)
        if (a[i] != b[i]) return i;
    return -1;
}

int32_t firstDiffFold(const uint8_t* a, const uint8_t* b, int32_t len, uint8_t lo, uint8_t hi, int8_t d) {
    for (int32_t i = 0; i < len; ++i)
        if (foldByte(a[i], lo, hi, d) != foldByte(b[i], lo, hi, d)) return i;
    return -1;
}

int32_t equal(const uint8_t* a, const uint8_t* b, int32_t len) { return firstDiff(a, b, len) < 0 ? 1 : 0; }

} // namespace scalar

// ---------------------------------------------------------------------------
// Vector kernels, written once over a vector width

namespace {

inline int32_t lowestLane(uint64_t mask) { return __builtin_ctzll(mask); }

struct V128 {
    using T = __m128i;
    static constexpr int32_t W = 16;
    static constexpr uint32_t kAll = 0xFFFFu;
    static T loadu(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static T loada(const uint8_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
    static T set1(int c) { return _mm_set1_epi8(char(c)); }
    static T eq(T a, T b) { return _mm_cmpeq_epi8(a, b); }
    static T and_(T a, T b) { return _mm_and_si128(a, b); }
    static T add(T a, T b) { return _mm_add_epi8(a, b); }
    static T sub(T a, T b) { return _mm_sub_epi8(a, b); }
    static T min(T a, T b) { return _mm_min_epu8(a, b); }
    static uint32_t mask(T a) { return uint32_t(_mm_movemask_epi8(a)); }
};

#if defined(__AVX2__)
struct V256 {
    using T = __m256i;
    static constexpr int32_t W = 32;
    static constexpr uint32_t kAll = 0xFFFFFFFFu;
    static T loadu(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static T loada(const uint8_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }
    static T set1(int c) { return _mm256_set1_epi8(char(c)); }
    static T eq(T a, T b) { return _mm256_cmpeq_epi8(a, b); }
    static T and_(T a, T b) { return _mm256_and_si256(a, b); }
    static T add(T a, T b) { return _mm256_add_epi8(a, b); }
    static T sub(T a, T b) { return _mm256_sub_epi8(a, b); }
    static T min(T a, T b) { return _mm256_min_epu8(a, b); }
    static uint32_t mask(T a) { return uint32_t(_mm256_movemask_epi8(a)); }
};
#endif

// Lanes that differ, as a bit mask.
template <class V>
inline uint32_t diffLanes(typename V::T x, typename V::T y) {
    return V::mask(V::eq(x, y)) ^ V::kAll;
}

// Bytes advanced by the first, unaligned vector so that b + i is aligned.
template <class V>
inline int32_t alignedStart(const uint8_t* b) {
    return V::W - int32_t(reinterpret_cast<uintptr_t>(b) & uintptr_t(V::W - 1));
}

// First difference of strings shorter than 16 bytes: two overlapping 8-
// or 4-byte pieces, then single bytes.
int32_t shortDiff(const uint8_t* a, const uint8_t* b, int32_t len) {
    if (len >= 8) {
        if (uint64_t x = load64(a) ^ load64(b)) return lowestLane(x) >> 3;
        if (uint64_t x = load64(a + len - 8) ^ load64(b + len - 8)) return len - 8 + (lowestLane(x) >> 3);
        return -1;
    }
    if (len >= 4) {
        if (uint32_t x = load32(a) ^ load32(b)) return lowestLane(x) >> 3;
        if (uint32_t x = load32(a + len - 4) ^ load32(b + len - 4)) return len - 4 + (lowestLane(x) >> 3);
        return -1;
    }
    for (int32_t i = 0; i < len; ++i)
        if (a[i] != b[i]) return i;
    return -1;
}

template <class V>
int32_t firstDiffV(const uint8_t* a, const uint8_t* b, int32_t len) {
    constexpr int32_t W = V::W;
    if (len < W) {
        if constexpr (W > 16) return firstDiffV<V128>(a, b, len);
        else return shortDiff(a, b, len);
    }
    if (uint32_t m = diffLanes<V>(V::loadu(a), V::loadu(b))) return lowestLane(m);
    int32_t i = alignedStart<V>(b);
    for (; i + 4 * W <= len; i += 4 * W) {
        typename V::T e0 = V::eq(V::loadu(a + i), V::loada(b + i));
        typename V::T e1 = V::eq(V::loadu(a + i + W), V::loada(b + i + W));
        typename V::T e2 = V::eq(V::loadu(a + i + 2 * W), V::loada(b + i + 2 * W));
        typename V::T e3 = V::eq(V::loadu(a + i + 3 * W), V::loada(b + i + 3 * W));
        if (V::mask(V::and_(V::and_(e0, e1), V::and_(e2, e3))) != V::kAll) {
            if (uint32_t m = V::mask(e0) ^ V::kAll) return i + lowestLane(m);
            if (uint32_t m = V::mask(e1) ^ V::kAll) return i + W + lowestLane(m);
            if (uint32_t m = V::mask(e2) ^ V::kAll) return i + 2 * W + lowestLane(m);
            return i + 3 * W + lowestLane(V::mask(e3) ^ V::kAll);
        }
    }
    for (; i + W <= len; i += W)
        if (uint32_t m = diffLanes<V>(V::loadu(a + i), V::loada(b + i))) return i + lowestLane(m);
    if (i < len)
        if (uint32_t m = diffLanes<V>(V::loadu(a + len - W), V::loadu(b + len - W)))
            return len - W + lowestLane(m);
    return -1;
}

template <class V>
int32_t equalV(const uint8_t* a, const uint8_t* b, int32_t len) {
    constexpr int32_t W = V::W;
    if (len < W) {
        if constexpr (W > 16) return equalV<V128>(a, b, len);
        else return shortDiff(a, b, len) < 0 ? 1 : 0;
    }
    if (diffLanes<V>(V::loadu(a), V::loadu(b)) != 0) return 0;
    int32_t i = alignedStart<V>(b);
    for (; i + 4 * W <= len; i += 4 * W) {
        typename V::T e0 = V::eq(V::loadu(a + i), V::loada(b + i));
        typename V::T e1 = V::eq(V::loadu(a + i + W), V::loada(b + i + W));
        typename V::T e2 = V::eq(V::loadu(a + i + 2 * W), V::loada(b + i + 2 * W));
        typename V::T e3 = V::eq(V::loadu(a + i + 3 * W), V::loada(b + i + 3 * W));
        if (V::mask(V::and_(V::and_(e0, e1), V::and_(e2, e3))) != V::kAll) return 0;
    }
    for (; i + W <= len; i += W)
        if (diffLanes<V>(V::loadu(a + i), V::loada(b + i)) != 0) return 0;
    if (i < len && diffLanes<V>(V::loadu(a + len - W), V::loadu(b + len - W)) != 0) return 0;
    return 1;
}

// f on every lane: x - lo <= hi - lo (unsigned) selects the lanes in range,
// which then get d added.
template <class V>
struct Fold {
    typename V::T lo, span, d;
    Fold(uint8_t lower, uint8_t upper, int8_t offset)
        : lo(V::set1(lower)), span(V::set1(upper - lower)), d(V::set1(offset)) {}
    typename V::T operator()(typename V::T x) const {
        typename V::T t = V::sub(x, lo);
        return V::add(x, V::and_(V::eq(V::min(t, span), t), d));
    }
};

template <class V>
inline uint32_t foldedDiffLanes(const Fold<V>& f, typename V::T x, typename V::T y) {
    return diffLanes<V>(f(x), f(y));
}

// Folding compare of strings shorter than 16 bytes. From 4 bytes on, two
// overlapping pieces of each string go into the two halves of a vector
// (8-byte pieces) or its first 8 lanes (4-byte pieces, the rest zero in
// both); the lowest differing lane names the first difference.
int32_t shortDiffFold(const uint8_t* a, const uint8_t* b, int32_t len, const Fold<V128>& f) {
    if (len >= 8) {
        __m128i x = _mm_set_epi64x(int64_t(load64(a + len - 8)), int64_t(load64(a)));
        __m128i y = _mm_set_epi64x(int64_t(load64(b + len - 8)), int64_t(load64(b)));
        uint32_t m = foldedDiffLanes<V128>(f, x, y);
        if (m == 0) return -1;
        int32_t lane = lowestLane(m);
        return lane < 8 ? lane : len - 16 + lane;
    }
    if (len >= 4) {
        __m128i x = _mm_cvtsi64_si128(int64_t(load32(a) | uint64_t(load32(a + len - 4)) << 32));
        __m128i y = _mm_cvtsi64_si128(int64_t(load32(b) | uint64_t(load32(b + len - 4)) << 32));
        uint32_t m = foldedDiffLanes<V128>(f, x, y);
        if (m == 0) return -1;
        int32_t lane = lowestLane(m);
        return lane < 4 ? lane : len - 8 + lane;
    }
    __m128i x = _mm_cvtsi64_si128(int64_t(loadBelow8(a, int(len))));
    __m128i y = _mm_cvtsi64_si128(int64_t(loadBelow8(b, int(len))));
    uint32_t m = foldedDiffLanes<V128>(f, x, y);
    return m ? lowestLane(m) : -1;
}

template <class V>
int32_t firstDiffFoldV(const uint8_t* a, const uint8_t* b, int32_t len, uint8_t lo, uint8_t hi, int8_t d) {
    constexpr int32_t W = V::W;
    if (len < W) {
        if constexpr (W > 16) return firstDiffFoldV<V128>(a, b, len, lo, hi, d);
        else return shortDiffFold(a, b, len, Fold<V128>(lo, hi, d));
    }
    const Fold<V> f(lo, hi, d);
    if (uint32_t m = foldedDiffLanes<V>(f, V::loadu(a), V::loadu(b))) return lowestLane(m);
    int32_t i = alignedStart<V>(b);
    for (; i + 2 * W <= len; i += 2 * W) {
        typename V::T x0 = V::loadu(a + i), y0 = V::loada(b + i);
        typename V::T x1 = V::loadu(a + i + W), y1 = V::loada(b + i + W);
        if (V::mask(V::and_(V::eq(x0, y0), V::eq(x1, y1))) != V::kAll) {
            if (uint32_t m = foldedDiffLanes<V>(f, x0, y0)) return i + lowestLane(m);
            if (uint32_t m = foldedDiffLanes<V>(f, x1, y1)) return i + W + lowestLane(m);
        }
    }
    for (; i + W <= len; i += W) {
        typename V::T x = V::loadu(a + i), y = V::loada(b + i);
        if (diffLanes<V>(x, y) != 0)
            if (uint32_t m = foldedDiffLanes<V>(f, x, y)) return i + lowestLane(m);
    }
    if (i < len)
        if (uint32_t m = foldedDiffLanes<V>(f, V::loadu(a + len - W), V::loadu(b + len - W)))
            return len - W + lowestLane(m);
    return -1;
}

} // namespace

namespace sse2 {
int32_t firstDiff(const uint8_t* a, const uint8_t* b, int32_t len) { return firstDiffV<V128>(a, b, len); }
int32_t firstDiffFold(const uint8_t* a, const uint8_t* b, int32_t len, uint8_t lo, uint8_t hi, int8_t d) {
    return firstDiffFoldV<V128>(a, b, len, lo, hi, d);
}
int32_t equal(const uint8_t* a, const uint8_t* b, int32_t len) { return equalV<V128>(a, b, len); }
} // namespace sse2

#if defined(__AVX2__)
namespace avx2 {
int32_t firstDiff(const uint8_t* a, const uint8_t* b, int32_t len) { return firstDiffV<V256>(a, b, len); }
int32_t firstDiffFold(const uint8_t* a, const uint8_t* b, int32_t len, uint8_t lo, uint8_t hi, int8_t d) {
    return firstDiffFoldV<V256>(a, b, len, lo, hi, d);
}
int32_t equal(const uint8_t* a, const uint8_t* b, int32_t len) { return equalV<V256>(a, b, len); }
} // namespace avx2
#endif

} // namespace zel

// ---------------------------------------------------------------------------
// Exports

namespace {

#if defined(__AVX2__)
namespace best = zel::avx2;
#else
namespace best = zel::sse2;
#endif

// Latin capitals fold to small letters.
constexpr uint8_t kFoldLo = 'A';
constexpr uint8_t kFoldHi = 'Z';
constexpr int8_t kFoldBy = 'a' - 'A';

} // namespace

ZelResult ownsCompare_8u(const uint8_t* src1, const uint8_t* src2, int32_t len, int32_t* outResult) {
    if (ZelResult st = zel::checkPointersLengths(zel::Pointers(src1, src2, outResult), len)) return st;
    int32_t k = best::firstDiff(src1, src2, len);
    *outResult = k < 0 ? 0 : int32_t(src1[k]) - int32_t(src2[k]);
    return zelOk;
}

ZelResult ownsCompareIgnoreCaseLatin_8u(const uint8_t* src1, const uint8_t* src2, int32_t len,
                                        int32_t* outResult) {
    if (ZelResult st = zel::checkPointersLengths(zel::Pointers(src1, src2, outResult), len)) return st;
    int32_t k = best::firstDiffFold(src1, src2, len, kFoldLo, kFoldHi, kFoldBy);
    *outResult = k < 0 ? 0
                       : int32_t(zel::foldByte(src1[k], kFoldLo, kFoldHi, kFoldBy)) -
                             int32_t(zel::foldByte(src2[k], kFoldLo, kFoldHi, kFoldBy));
    return zelOk;
}

ZelResult ownsEqual_8u(const uint8_t* src1, const uint8_t* src2, int32_t len, int32_t* outResult) {
    if (ZelResult st = zel::checkPointersLengths(zel::Pointers(src1, src2, outResult), len)) return st;
    *outResult = best::equal(src1, src2, len);
    return zelOk;
}
