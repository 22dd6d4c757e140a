// Comparison of two byte strings of one length: three-way, three-way after
// Latin case folding, and equality. Declarations of the kernels are in
// compare.h.
//
// Every kernel finds the first differing index (or only whether there is
// one); the exports compute the byte difference at that index themselves.
// Strings of a vector or more are compared in blocks of four vectors with
// the second string's loads aligned after an unaligned first block, and end
// with the block that ends at the last byte: it overlaps bytes already known
// to be equal, so its first difference is the first one of what is left.
// Shorter strings go through overlapping vectors, pairs of overlapping 8-
// or 4-byte pieces, and single bytes below 4, so nothing outside the
// strings is read.
//
// The folding compare tests the raw bytes first, so equal text costs one
// compare per vector, until a block differs raw; from then on it folds
// every block.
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
    static T gt(T a, T b) { return _mm_cmpgt_epi8(a, b); }
    static uint32_t mask(T a) { return uint32_t(_mm_movemask_epi8(a)); }
    static bool allEqual(T a0, T b0, T a1, T b1, T a2, T b2, T a3, T b3) {
        return mask(and_(and_(eq(a0, b0), eq(a1, b1)), and_(eq(a2, b2), eq(a3, b3)))) == kAll;
    }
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
    static T gt(T a, T b) { return _mm256_cmpgt_epi8(a, b); }
    static uint32_t mask(T a) { return uint32_t(_mm256_movemask_epi8(a)); }
    static bool allEqual(T a0, T b0, T a1, T b1, T a2, T b2, T a3, T b3) {
        T x = _mm256_or_si256(_mm256_or_si256(_mm256_xor_si256(a0, b0), _mm256_xor_si256(a1, b1)),
                              _mm256_or_si256(_mm256_xor_si256(a2, b2), _mm256_xor_si256(a3, b3)));
        return _mm256_testz_si256(x, x) != 0;
    }
};
#endif

// Lanes that differ, as a bit mask.
template <class V>
inline uint32_t diffLanes(typename V::T x, typename V::T y) {
    return V::mask(V::eq(x, y)) ^ V::kAll;
}

// First difference of strings shorter than 16 bytes: two overlapping 8-
// or 4-byte pieces, then single bytes.
[[gnu::always_inline]] inline int32_t shortDiff(const uint8_t* a, const uint8_t* b, int32_t len) {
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

// f on every lane. (x - lo) ^ 0x80, compared as a signed byte, lies below
// hi - lo - 127 exactly when x lies in lo..hi (hi - lo < 255, so the bound
// fits in a signed byte); those lanes get d added.
template <class V>
struct Fold {
    typename V::T bias, bound, d;
    Fold(uint8_t lower, uint8_t upper, int8_t offset)
        : bias(V::set1(128 - lower)), bound(V::set1(upper - lower - 127)), d(V::set1(offset)) {}
    [[gnu::always_inline]] typename V::T operator()(typename V::T x) const {
        return V::add(x, V::and_(V::gt(bound, V::add(x, bias)), d));
    }
};

// The comparisons below share one walk over the strings. A Cmp tells
// whether a vector or a block of four consecutive vectors differs, and in
// which lane first:
//   uint32_t vector(a, b)               differing lanes of one vector
//   int32_t block<Aligned>(a, b)       first differing byte of 4 vectors, or -1;
//                                      Aligned names the string loaded aligned
//
// Strings of one to four vectors are overlapping vectors at 0, W, len - 2W
// and len - W (0 and len - W up to 2W), tested in that order: each adds
// bytes only after those tested before, so the first difference found is
// the string's. Longer strings are
// blocks of four vectors: the first unaligned, then blocks with one string
// aligned, then the block ending at the last byte, whose overlap with the blocks
// before is known to be equal (up to 8 vectors: the first and the last
// block only).
enum Alignment { kUnaligned, kAlignedA, kAlignedB };

template <class V>
inline bool isAligned(const uint8_t* p) {
    return (reinterpret_cast<uintptr_t>(p) & uintptr_t(V::W - 1)) == 0;
}

template <class V, int Aligned>
[[gnu::always_inline]] inline typename V::T loadA(const uint8_t* p) {
    if constexpr (Aligned == kAlignedA) return V::loada(p);
    else return V::loadu(p);
}

template <class V, int Aligned>
[[gnu::always_inline]] inline typename V::T loadB(const uint8_t* p) {
    if constexpr (Aligned == kAlignedB) return V::loada(p);
    else return V::loadu(p);
}

// Blocks from the first aligned one (3W + 1 to 4W bytes in, aligned on the
// side Aligned names) to the block ending at the last byte.
template <class V, int Aligned, class Cmp>
[[gnu::always_inline]] inline int32_t alignedBlocks(const uint8_t* a, const uint8_t* b, int32_t len,
                                                    const Cmp& cmp) {
    constexpr int32_t W = V::W;
    const uint8_t* pivot = Aligned == kAlignedA ? a : b;
    const int32_t last = len - 4 * W;
    int32_t i = 4 * W - int32_t(reinterpret_cast<uintptr_t>(pivot) & uintptr_t(W - 1));
    for (; i < last; i += 4 * W)
        if (int32_t k = cmp.template block<Aligned>(a + i, b + i); k >= 0) [[unlikely]]
            return i + k;
    if (int32_t k = cmp.template block<kUnaligned>(a + last, b + last); k >= 0) return last + k;
    return -1;
}

template <class V, class Cmp>
[[gnu::always_inline]] inline int32_t walk(const uint8_t* a, const uint8_t* b, int32_t len, const Cmp& cmp) {
    constexpr int32_t W = V::W;
    if (len < 4 * W) {
        if (uint32_t m = cmp.vector(a, b)) return lowestLane(m);
        if (len > 2 * W) {
            if (uint32_t m = cmp.vector(a + W, b + W)) return W + lowestLane(m);
            const int32_t third = len - 2 * W;
            if (uint32_t m = cmp.vector(a + third, b + third)) return third + lowestLane(m);
        }
        const int32_t tail = len - W;
        if (uint32_t m = cmp.vector(a + tail, b + tail)) return tail + lowestLane(m);
        return -1;
    }
    if (int32_t k = cmp.template block<kUnaligned>(a, b); k >= 0) return k;
    const int32_t last = len - 4 * W;
    // Up to two blocks, aligning would only add a third.
    if (len <= 8 * W) {
        if (int32_t k = cmp.template block<kUnaligned>(a + last, b + last); k >= 0) return last + k;
        return -1;
    }
    // The second string is aligned unless only the first already is:
    // aligning a misaligned start costs one block more.
    if (isAligned<V>(a) && !isAligned<V>(b)) return alignedBlocks<V, kAlignedA>(a, b, len, cmp);
    return alignedBlocks<V, kAlignedB>(a, b, len, cmp);
}

// The first differing lane of four equality masks, known to hold one.
template <class V>
inline int32_t firstOfFour(typename V::T e0, typename V::T e1, typename V::T e2, typename V::T e3) {
    constexpr int32_t W = V::W;
    if (uint32_t m = V::mask(e0) ^ V::kAll) return lowestLane(m);
    if (uint32_t m = V::mask(e1) ^ V::kAll) return W + lowestLane(m);
    if (uint32_t m = V::mask(e2) ^ V::kAll) return 2 * W + lowestLane(m);
    return 3 * W + lowestLane(V::mask(e3) ^ V::kAll);
}

template <class V>
struct RawCmp {
    [[gnu::always_inline]] uint32_t vector(const uint8_t* a, const uint8_t* b) const {
        return diffLanes<V>(V::loadu(a), V::loadu(b));
    }
    template <int Aligned>
    [[gnu::always_inline]] int32_t block(const uint8_t* a, const uint8_t* b) const {
        constexpr int32_t W = V::W;
        typename V::T e0 = V::eq(loadA<V, Aligned>(a), loadB<V, Aligned>(b));
        typename V::T e1 = V::eq(loadA<V, Aligned>(a + W), loadB<V, Aligned>(b + W));
        typename V::T e2 = V::eq(loadA<V, Aligned>(a + 2 * W), loadB<V, Aligned>(b + 2 * W));
        typename V::T e3 = V::eq(loadA<V, Aligned>(a + 3 * W), loadB<V, Aligned>(b + 3 * W));
        if (V::mask(V::and_(V::and_(e0, e1), V::and_(e2, e3))) == V::kAll) [[likely]]
            return -1;
        return firstOfFour<V>(e0, e1, e2, e3);
    }
};

// Equality needs no lane: any difference answers 0 (reported as lane 0).
template <class V>
struct EqualCmp {
    [[gnu::always_inline]] uint32_t vector(const uint8_t* a, const uint8_t* b) const {
        return diffLanes<V>(V::loadu(a), V::loadu(b));
    }
    template <int Aligned>
    [[gnu::always_inline]] int32_t block(const uint8_t* a, const uint8_t* b) const {
        constexpr int32_t W = V::W;
        const bool same =
            V::allEqual(loadA<V, Aligned>(a), loadB<V, Aligned>(b), loadA<V, Aligned>(a + W), loadB<V, Aligned>(b + W),
                        loadA<V, Aligned>(a + 2 * W), loadB<V, Aligned>(b + 2 * W), loadA<V, Aligned>(a + 3 * W),
                        loadB<V, Aligned>(b + 3 * W));
        return same ? -1 : 0;
    }
};

// Raw bytes first: equal text costs one compare per vector. The first
// block that differs raw shows text that differs in case, and from then on
// every block is folded without the raw test, which would rarely pass.
template <class V>
struct FoldCmp {
    Fold<V> f;
    mutable bool folding = false;
    [[gnu::always_inline]] uint32_t folded(typename V::T x, typename V::T y) const { return diffLanes<V>(f(x), f(y)); }
    [[gnu::always_inline]] uint32_t vector(const uint8_t* a, const uint8_t* b) const {
        return folded(V::loadu(a), V::loadu(b));
    }
    template <int Aligned>
    [[gnu::always_inline]] int32_t block(const uint8_t* a, const uint8_t* b) const {
        constexpr int32_t W = V::W;
        typename V::T x0 = loadA<V, Aligned>(a), y0 = loadB<V, Aligned>(b);
        typename V::T x1 = loadA<V, Aligned>(a + W), y1 = loadB<V, Aligned>(b + W);
        typename V::T x2 = loadA<V, Aligned>(a + 2 * W), y2 = loadB<V, Aligned>(b + 2 * W);
        typename V::T x3 = loadA<V, Aligned>(a + 3 * W), y3 = loadB<V, Aligned>(b + 3 * W);
        if (!folding) {
            if (V::allEqual(x0, y0, x1, y1, x2, y2, x3, y3)) return -1;
            folding = true;
        }
        typename V::T e0 = V::eq(f(x0), f(y0)), e1 = V::eq(f(x1), f(y1));
        typename V::T e2 = V::eq(f(x2), f(y2)), e3 = V::eq(f(x3), f(y3));
        if (V::mask(V::and_(V::and_(e0, e1), V::and_(e2, e3))) == V::kAll) return -1;
        return firstOfFour<V>(e0, e1, e2, e3);
    }
};

// Folding compare of strings shorter than 16 bytes. From 4 bytes on, two
// overlapping pieces of each string go into the two halves of a vector
// (8-byte pieces) or its first 8 lanes (4-byte pieces, the rest zero in
// both); the lowest differing lane names the first difference.
[[gnu::always_inline]] inline int32_t shortDiffFold(const uint8_t* a, const uint8_t* b, int32_t len,
                                                   const Fold<V128>& f) {
    if (len >= 8) {
        __m128i x = _mm_set_epi64x(int64_t(load64(a + len - 8)), int64_t(load64(a)));
        __m128i y = _mm_set_epi64x(int64_t(load64(b + len - 8)), int64_t(load64(b)));
        uint32_t m = diffLanes<V128>(f(x), f(y));
        if (m == 0) return -1;
        int32_t lane = lowestLane(m);
        return lane < 8 ? lane : len - 16 + lane;
    }
    if (len >= 4) {
        __m128i x = _mm_cvtsi64_si128(int64_t(load32(a) | uint64_t(load32(a + len - 4)) << 32));
        __m128i y = _mm_cvtsi64_si128(int64_t(load32(b) | uint64_t(load32(b + len - 4)) << 32));
        uint32_t m = diffLanes<V128>(f(x), f(y));
        if (m == 0) return -1;
        int32_t lane = lowestLane(m);
        return lane < 4 ? lane : len - 8 + lane;
    }
    __m128i x = _mm_cvtsi64_si128(int64_t(loadBelow8(a, int(len))));
    __m128i y = _mm_cvtsi64_si128(int64_t(loadBelow8(b, int(len))));
    uint32_t m = diffLanes<V128>(f(x), f(y));
    return m ? lowestLane(m) : -1;
}

template <class V>
[[gnu::always_inline]] inline int32_t firstDiffV(const uint8_t* a, const uint8_t* b, int32_t len) {
    if (len < V::W) {
        if constexpr (V::W > 16) return firstDiffV<V128>(a, b, len);
        else return shortDiff(a, b, len);
    }
    return walk<V>(a, b, len, RawCmp<V>{});
}

template <class V>
[[gnu::always_inline]] inline int32_t equalV(const uint8_t* a, const uint8_t* b, int32_t len) {
    if (len < V::W) {
        if constexpr (V::W > 16) return equalV<V128>(a, b, len);
        else return shortDiff(a, b, len) < 0 ? 1 : 0;
    }
    return walk<V>(a, b, len, EqualCmp<V>{}) < 0 ? 1 : 0;
}

template <class V>
[[gnu::always_inline]] inline int32_t firstDiffFoldV(const uint8_t* a, const uint8_t* b, int32_t len, uint8_t lo,
                                                     uint8_t hi, int8_t d) {
    if (len < V::W) {
        if constexpr (V::W > 16) return firstDiffFoldV<V128>(a, b, len, lo, hi, d);
        else return shortDiffFold(a, b, len, Fold<V128>(lo, hi, d));
    }
    return walk<V>(a, b, len, FoldCmp<V>{Fold<V>(lo, hi, d)});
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

// The exports take the widest kernels compiled in. Each export checks its
// arguments and jumps to a function that runs the kernel and writes the
// result, so that nothing waits for a kernel to return: 1 KiB compares
// about 1.5 ns (a tenth) faster than with a kernel call that returns the
// index.
#if defined(__AVX2__)
using Best = zel::V256;
#else
using Best = zel::V128;
#endif

// Latin capitals fold to small letters.
constexpr uint8_t kFoldLo = 'A';
constexpr uint8_t kFoldHi = 'Z';
constexpr int8_t kFoldBy = 'a' - 'A';

[[gnu::noinline]] ZelResult compareInto(const uint8_t* src1, const uint8_t* src2, int32_t len, int32_t* out) {
    int32_t k = zel::firstDiffV<Best>(src1, src2, len);
    *out = k < 0 ? 0 : int32_t(src1[k]) - int32_t(src2[k]);
    return zelOk;
}

[[gnu::noinline]] ZelResult compareFoldedInto(const uint8_t* src1, const uint8_t* src2, int32_t len,
                                              int32_t* out) {
    int32_t k = zel::firstDiffFoldV<Best>(src1, src2, len, kFoldLo, kFoldHi, kFoldBy);
    *out = k < 0 ? 0
                 : int32_t(zel::foldByte(src1[k], kFoldLo, kFoldHi, kFoldBy)) -
                       int32_t(zel::foldByte(src2[k], kFoldLo, kFoldHi, kFoldBy));
    return zelOk;
}

[[gnu::noinline]] ZelResult equalInto(const uint8_t* src1, const uint8_t* src2, int32_t len, int32_t* out) {
    *out = zel::equalV<Best>(src1, src2, len);
    return zelOk;
}

} // namespace

ZelResult ownsCompare_8u(const uint8_t* src1, const uint8_t* src2, int32_t len, int32_t* outResult) {
    if (ZelResult st = zel::checkPointersLengths(zel::Pointers(src1, src2, outResult), len)) return st;
    return compareInto(src1, src2, len, outResult);
}

ZelResult ownsCompareIgnoreCaseLatin_8u(const uint8_t* src1, const uint8_t* src2, int32_t len,
                                        int32_t* outResult) {
    if (ZelResult st = zel::checkPointersLengths(zel::Pointers(src1, src2, outResult), len)) return st;
    return compareFoldedInto(src1, src2, len, outResult);
}

ZelResult ownsEqual_8u(const uint8_t* src1, const uint8_t* src2, int32_t len, int32_t* outResult) {
    if (ZelResult st = zel::checkPointersLengths(zel::Pointers(src1, src2, outResult), len)) return st;
    return equalInto(src1, src2, len, outResult);
}
