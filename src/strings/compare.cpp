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
//
// The file reads: the references; the kernels, written once over the
// level's vector (simd/levels.h compiles them for SSE, AVX2 and AVX-512);
// the selection and the exports. An export reads the level first. On
// AVX-512 it checks the arguments and compares strings of up to 64 bytes
// itself, with one masked compare in assembly that reads nothing past len
// and needs no vzeroupper (the exports' section says why); longer strings
// go to the level's export body. At the other levels the export goes to
// the level's body straight away, which checks the arguments, compares
// strings of up to two vectors inline and calls the block walk out of
// line. Checks and length tests share their branches: after the null
// pointers, one unsigned test of the length takes the short path, and a
// negative length is refused on the other side of it.
//
// The walk tests a block of four vectors with one OR of XORs whose loads
// are operands of the XORs; the lane is found from the XORs kept, only in
// the block that differs. On AVX-512 the walk runs on 64-byte vectors from
// 129 bytes on.
//
// The caseless compare of up to 64 bytes on AVX-512 folds neither string
// (see foldedDiffLanes64); the level bodies fold both, taking the
// constants on AVX-512 broadcast from memory (from general registers cost
// about 0.3 ns a call at 64 bytes). The differing pair of bytes folds
// through a table.
//
// Measured on a shared Zen 5 machine with AVX-512 (load 11-16), x86-64-v2
// and -v3 builds, both running the AVX-512 kernels, at 64 bytes: 24-29
// instructions a call for compare and equality (30 and 26 with the level
// body and vzeroupper) against memcmp's 20 and a jump; 39 for the caseless
// compare (49), strncasecmp 55. Timed in alternating slices of one
// process, peer time over ours: see the notes of the change for the
// tables; runs of one binary move by 20%. At the AVX2 level (callgrind,
// instructions a call with the caller's loop) 60 / 211 / 595 at 64 B /
// 1 KiB / 4 KiB, memcmp 39 / 184 / 592; caseless 88 at 64 B,
// strncasecmp 90.
#if !defined(ZEL_SIMD_PASS)
#include "core/checks.h"
#include "core/impl.h"
#include "strings/ascii.h"
#include "strings/compare.h"
#include "strings/simd/simd.h"

namespace zel {

inline uint8_t foldByte(uint8_t x, uint8_t lo, uint8_t hi, int8_t d) {
    return (x >= lo && x <= hi) ? uint8_t(x + d) : x;
}

// Every byte's small-letter form, for the one pair of bytes the caseless
// export folds again after a vector compare: two loads in place of two
// range tests.
struct LowerTable {
    uint8_t of[256];
    constexpr LowerTable() : of() {
        for (int c = 0; c < 256; ++c) of[c] = ascii::toLower(uint8_t(c));
    }
};
inline constexpr LowerTable kLower{};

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

} // namespace zel

#define ZEL_SIMD_FAMILY "strings/compare.cpp"
#include "strings/simd/levels.h"

#else
// ---------------------------------------------------------------------------
// Variants, once per level

namespace {

// Lanes that differ, as a bit mask.
template <class V>
ZEL_ALWAYS_INLINE typename V::Mask diffLanes(typename V::T x, typename V::T y) {
    return V::bits(V::cmpeq(x, y)) ^ V::kAll;
}

template <class V>
ZEL_ALWAYS_INLINE bool allEqual(typename V::T a0, typename V::T b0, typename V::T a1, typename V::T b1,
                                typename V::T a2, typename V::T b2, typename V::T a3, typename V::T b3) {
    return V::allZero(V::orv(V::orv(V::xor_(a0, b0), V::xor_(a1, b1)), V::orv(V::xor_(a2, b2), V::xor_(a3, b3))));
}

// First difference of strings shorter than 16 bytes: two overlapping 8-
// or 4-byte pieces, then single bytes.
ZEL_ALWAYS_INLINE int32_t shortDiff(const uint8_t* a, const uint8_t* b, int32_t len) {
    if (len >= 8) {
        if (uint64_t x = load64(a) ^ load64(b)) return lowBit(x) >> 3;
        if (uint64_t x = load64(a + len - 8) ^ load64(b + len - 8)) return len - 8 + (lowBit(x) >> 3);
        return -1;
    }
    if (len >= 4) {
        if (uint32_t x = load32(a) ^ load32(b)) return lowBit(x) >> 3;
        if (uint32_t x = load32(a + len - 4) ^ load32(b + len - 4)) return len - 4 + (lowBit(x) >> 3);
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
    uint8_t lo, hi;
    int8_t by;
    Fold(uint8_t lower, uint8_t upper, int8_t offset)
        : bias(V::set1(128 - lower)), bound(V::set1(upper - lower - 127)), d(V::set1(offset)), lo(lower),
          hi(upper), by(offset) {}
    ZEL_ALWAYS_INLINE typename V::T operator()(typename V::T x) const {
        return V::addWhere(x, V::cmpgt(bound, V::add(x, bias)), d);
    }
};

// The Latin fold with its constants broadcast from memory.
#if ZEL_SIMD_MASKED
alignas(4) const uint8_t kLatinFoldBytes[3] = {uint8_t(128 - 'A'), uint8_t('Z' - 'A' - 127), uint8_t('a' - 'A')};
ZEL_ALWAYS_INLINE V512::T splatMem(const uint8_t& c) {
    V512::T r;
    asm("vpbroadcastb %1, %0" : "=v"(r) : "m"(c));
    return r;
}
ZEL_ALWAYS_INLINE Fold<V512> latinFold512() {
    Fold<V512> f('A', 'Z', 'a' - 'A');
    f.bias = splatMem(kLatinFoldBytes[0]);
    f.bound = splatMem(kLatinFoldBytes[1]);
    f.d = splatMem(kLatinFoldBytes[2]);
    return f;
}
#endif

// The comparisons below share one walk over the strings. A Cmp tells
// whether a vector or a block of four consecutive vectors differs, and in
// which lane first:
//   Mask vector(a, b)                   differing lanes of one vector
//   int32_t block<Aligned>(a, b)       first differing byte of 4 vectors, or -1;
//                                      Aligned names the string loaded aligned
//
// Strings of one to four vectors are overlapping vectors at 0, W, len - 2W
// and len - W (0 and len - W up to 2W), tested in that order: each adds
// bytes only after those tested before, so the first difference found is
// the string's. Longer strings are blocks of four vectors: the first
// unaligned, then blocks with one string aligned, then the block ending at
// the last byte, whose overlap with the blocks before is known to be equal
// (up to 8 vectors: the first and the last block only).
enum Alignment { kUnaligned, kAlignedA, kAlignedB };

template <class V>
ZEL_ALWAYS_INLINE bool isAligned(const uint8_t* p) {
    return (reinterpret_cast<uintptr_t>(p) & uintptr_t(V::W - 1)) == 0;
}

template <class V, int Aligned>
ZEL_ALWAYS_INLINE typename V::T loadA(const uint8_t* p) {
    if constexpr (Aligned == kAlignedA) return V::loadAligned(p);
    else return V::load(p);
}

template <class V, int Aligned>
ZEL_ALWAYS_INLINE typename V::T loadB(const uint8_t* p) {
    if constexpr (Aligned == kAlignedB) return V::loadAligned(p);
    else return V::load(p);
}

// Blocks from the first aligned one (3W + 1 to 4W bytes in, aligned on the
// side Aligned names) to the block ending at the last byte.
template <class V, int Aligned, class Cmp>
ZEL_ALWAYS_INLINE int32_t alignedBlocks(const uint8_t* a, const uint8_t* b, int32_t len, const Cmp& cmp) {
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
ZEL_ALWAYS_INLINE int32_t walk(const uint8_t* a, const uint8_t* b, int32_t len, const Cmp& cmp) {
    constexpr int32_t W = V::W;
    if (len < 4 * W) {
        if (auto m = cmp.vector(a, b)) return lowBit(m);
        if (len > 2 * W) {
            if (auto m = cmp.vector(a + W, b + W)) return W + lowBit(m);
            const int32_t third = len - 2 * W;
            if (auto m = cmp.vector(a + third, b + third)) return third + lowBit(m);
        }
        const int32_t tail = len - W;
        if (auto m = cmp.vector(a + tail, b + tail)) return tail + lowBit(m);
        return -1;
    }
    if (int32_t k = cmp.template block<kUnaligned>(a, b); k >= 0) return k;
    const int32_t last = len - 4 * W;
    // Up to two blocks, aligning would only add a third; a string of
    // exactly one block is done.
    if (len <= 8 * W) {
        if (last == 0) return -1;
        if (int32_t k = cmp.template block<kUnaligned>(a + last, b + last); k >= 0) return last + k;
        return -1;
    }
    // The second string is aligned unless only the first already is:
    // aligning a misaligned start costs one block more.
    if (isAligned<V>(a) && !isAligned<V>(b)) return alignedBlocks<V, kAlignedA>(a, b, len, cmp);
    return alignedBlocks<V, kAlignedB>(a, b, len, cmp);
}

// The first differing lane of four equality results, or -1 when all four
// are equal.
template <class V>
ZEL_ALWAYS_INLINE int32_t firstOfFour(typename V::Cmp e0, typename V::Cmp e1, typename V::Cmp e2,
                                      typename V::Cmp e3) {
    constexpr int32_t W = V::W;
    if (V::bits(V::and_(V::and_(e0, e1), V::and_(e2, e3))) == V::kAll) [[likely]]
        return -1;
    if (auto m = V::bits(e0) ^ V::kAll) return lowBit(m);
    if (auto m = V::bits(e1) ^ V::kAll) return W + lowBit(m);
    if (auto m = V::bits(e2) ^ V::kAll) return 2 * W + lowBit(m);
    return 3 * W + lowBit(V::bits(e3) ^ V::kAll);
}

// The first differing lane of four equality results known to hold a
// difference: the lane masks joined into 64-bit words where they fit, so
// that a 16-byte level takes one bit scan and a 32-byte one at most two.
template <class V>
ZEL_ALWAYS_INLINE int32_t firstOfFourDiffering(typename V::Cmp e0, typename V::Cmp e1, typename V::Cmp e2,
                                               typename V::Cmp e3) {
    constexpr int32_t W = V::W;
    if constexpr (W == 16) {
        const uint64_t eq = uint64_t(V::bits(e0)) | uint64_t(V::bits(e1)) << 16 | uint64_t(V::bits(e2)) << 32 |
                            uint64_t(V::bits(e3)) << 48;
        return lowBit(~eq);
    } else if constexpr (W == 32) {
        const uint64_t low = uint64_t(V::bits(e0)) | uint64_t(V::bits(e1)) << 32;
        if (~low) return lowBit(~low);
        const uint64_t high = uint64_t(V::bits(e2)) | uint64_t(V::bits(e3)) << 32;
        return 2 * W + lowBit(~high);
    } else {
        if (auto m = V::bits(e0) ^ V::kAll) return lowBit(m);
        if (auto m = V::bits(e1) ^ V::kAll) return W + lowBit(m);
        if (auto m = V::bits(e2) ^ V::kAll) return 2 * W + lowBit(m);
        return 3 * W + lowBit(V::bits(e3) ^ V::kAll);
    }
}

// Four consecutive vectors of each string, loaded together.
template <class V>
struct Block {
    typename V::T x[4], y[4];
    template <int Aligned>
    static ZEL_ALWAYS_INLINE Block load(const uint8_t* a, const uint8_t* b) {
        constexpr int32_t W = V::W;
        return {{loadA<V, Aligned>(a), loadA<V, Aligned>(a + W), loadA<V, Aligned>(a + 2 * W), loadA<V, Aligned>(a + 3 * W)},
                {loadB<V, Aligned>(b), loadB<V, Aligned>(b + W), loadB<V, Aligned>(b + 2 * W), loadB<V, Aligned>(b + 3 * W)}};
    }
    ZEL_ALWAYS_INLINE bool equal() const { return allEqual<V>(x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3]); }
    // The first differing byte after f on both sides.
    template <class F>
    ZEL_ALWAYS_INLINE int32_t firstDiff(const F& f) const {
        return firstOfFour<V>(V::cmpeq(f(x[0]), f(y[0])), V::cmpeq(f(x[1]), f(y[1])), V::cmpeq(f(x[2]), f(y[2])),
                              V::cmpeq(f(x[3]), f(y[3])));
    }
};

// The XORs of four consecutive vectors of each string, zero where the
// strings agree. The loads are operands of the XORs, and a block that
// differs finds its lane from the XORs kept.
template <class V>
struct Xors {
    typename V::T d[4];
    template <int Aligned>
    static ZEL_ALWAYS_INLINE Xors load(const uint8_t* a, const uint8_t* b) {
        constexpr int32_t W = V::W;
        return {{V::xor_(loadA<V, Aligned>(a), loadB<V, Aligned>(b)),
                 V::xor_(loadA<V, Aligned>(a + W), loadB<V, Aligned>(b + W)),
                 V::xor_(loadA<V, Aligned>(a + 2 * W), loadB<V, Aligned>(b + 2 * W)),
                 V::xor_(loadA<V, Aligned>(a + 3 * W), loadB<V, Aligned>(b + 3 * W))}};
    }
    ZEL_ALWAYS_INLINE bool zero() const { return V::allZero(V::orv(V::orv(d[0], d[1]), V::orv(d[2], d[3]))); }
    // The first non-zero lane of a block that zero() found to differ.
    ZEL_ALWAYS_INLINE int32_t firstNonZero() const {
        const typename V::T z = V::zero();
        return firstOfFourDiffering<V>(V::cmpeq(d[0], z), V::cmpeq(d[1], z), V::cmpeq(d[2], z), V::cmpeq(d[3], z));
    }
};

template <class V>
struct RawCmp {
    ZEL_ALWAYS_INLINE typename V::Mask vector(const uint8_t* a, const uint8_t* b) const {
        return diffLanes<V>(V::load(a), V::load(b));
    }
    // Equal blocks, the common case, cost one test of the OR of the XORs;
    // the lanes are only worked out for the block that differs.
    template <int Aligned>
    ZEL_ALWAYS_INLINE int32_t block(const uint8_t* a, const uint8_t* b) const {
        const Xors<V> x = Xors<V>::template load<Aligned>(a, b);
        if (x.zero()) [[likely]]
            return -1;
        return x.firstNonZero();
    }
};

// Raw bytes first: equal text costs one compare per vector. The first
// block that differs raw shows text that differs in case, and from then on
// every block is folded without the raw test, which would rarely pass.
template <class V>
struct FoldCmp {
    Fold<V> f;
    mutable bool folding = false;
    ZEL_ALWAYS_INLINE typename V::Mask vector(const uint8_t* a, const uint8_t* b) const {
        return diffLanes<V>(f(V::load(a)), f(V::load(b)));
    }
    template <int Aligned>
    ZEL_ALWAYS_INLINE int32_t block(const uint8_t* a, const uint8_t* b) const {
        const Block<V> k = Block<V>::template load<Aligned>(a, b);
        if (!folding) {
            if (k.equal()) return -1;
            folding = true;
        }
        return k.firstDiff(f);
    }
};

// Folding compare of strings shorter than 16 bytes. From 4 bytes on, two
// overlapping pieces of each string go into the two halves of a vector
// (8-byte pieces) or its first 8 lanes (4-byte pieces, the rest zero in
// both); the lowest differing lane names the first difference.
ZEL_ALWAYS_INLINE int32_t shortDiffFold(const uint8_t* a, const uint8_t* b, int32_t len, const Fold<V128>& f) {
    if (len >= 8) {
        const __m128i x = _mm_set_epi64x(int64_t(load64(a + len - 8)), int64_t(load64(a)));
        const __m128i y = _mm_set_epi64x(int64_t(load64(b + len - 8)), int64_t(load64(b)));
        const uint32_t m = diffLanes<V128>(f(x), f(y));
        if (m == 0) return -1;
        const int32_t lane = lowBit(m);
        return lane < 8 ? lane : len - 16 + lane;
    }
    if (len >= 4) {
        const __m128i x = _mm_cvtsi64_si128(int64_t(load32(a) | uint64_t(load32(a + len - 4)) << 32));
        const __m128i y = _mm_cvtsi64_si128(int64_t(load32(b) | uint64_t(load32(b + len - 4)) << 32));
        const uint32_t m = diffLanes<V128>(f(x), f(y));
        if (m == 0) return -1;
        const int32_t lane = lowBit(m);
        return lane < 4 ? lane : len - 8 + lane;
    }
    const uint32_t m = diffLanes<V128>(f(loadBelow16(a, int(len))), f(loadBelow16(b, int(len))));
    return m ? lowBit(m) : -1;
}

// Strings of up to two vectors (one masked vector on AVX-512): the part the
// exports run inline.
template <class V>
ZEL_ALWAYS_INLINE int32_t firstDiffShort(const uint8_t* a, const uint8_t* b, int32_t len) {
    if constexpr (V::kMasked) {
        if (len <= V::W) {
            const typename V::Cmp k = V::lanes(len);
            const typename V::Mask m = V::bits(V::cmpneIn(k, V::loadBelow(a, len), V::loadBelow(b, len)));
            return m ? lowBit(m) : -1;
        }
    } else if (len < V::W) {
        if constexpr (V::W > 16) {
            if (len >= 16) return walk<V128>(a, b, len, RawCmp<V128>{});
        }
        return shortDiff(a, b, len);
    }
    return walk<V>(a, b, len, RawCmp<V>{});
}

template <class V>
ZEL_ALWAYS_INLINE int32_t firstDiffFoldShort(const uint8_t* a, const uint8_t* b, int32_t len, const Fold<V>& f) {
    if constexpr (V::kMasked) {
        if (len <= V::W) {
            const typename V::Cmp k = V::lanes(len);
            const typename V::Mask m = V::bits(V::cmpneIn(k, f(V::loadBelow(a, len)), f(V::loadBelow(b, len))));
            return m ? lowBit(m) : -1;
        }
    } else if (len < V::W) {
        // The 16-byte fold of the same range.
        const Fold<V128> f16(f.lo, f.hi, f.by);
        if constexpr (V::W > 16) {
            if (len >= 16) return walk<V128>(a, b, len, FoldCmp<V128>{f16});
        }
        return shortDiffFold(a, b, len, f16);
    }
    return walk<V>(a, b, len, FoldCmp<V>{f});
}

// The block walk of the level, in the level's widest vectors at every
// length. On AVX-512 its blocks of four 64-byte vectors reach down to 256
// bytes, and strings of 129 to 255 bytes take four single overlapping
// vectors.
ZEL_ALWAYS_INLINE int32_t rawWalk(const uint8_t* a, const uint8_t* b, int32_t len) {
    return walk<Vec>(a, b, len, RawCmp<Vec>{});
}

ZEL_ALWAYS_INLINE int32_t foldWalk(const uint8_t* a, const uint8_t* b, int32_t len, uint8_t lo, uint8_t hi,
                                   int8_t d) {
    return walk<Vec>(a, b, len, FoldCmp<Vec>{Fold<Vec>(lo, hi, d)});
}

// Latin capitals fold to small letters.
constexpr uint8_t kFoldLo = 'A';
constexpr uint8_t kFoldHi = 'Z';
constexpr int8_t kFoldBy = 'a' - 'A';

// The long kernels write the export's result themselves, so that nothing
// waits for a kernel to return: 1 KiB compares about 1.5 ns (a tenth)
// faster than with a kernel call that returns the index.
[[gnu::noinline]] ZelResult compareLong(const uint8_t* src1, const uint8_t* src2, int32_t len, int32_t* out) {
    const int32_t k = rawWalk(src1, src2, len);
    *out = k < 0 ? 0 : int32_t(src1[k]) - int32_t(src2[k]);
    return zelOk;
}

ZEL_ALWAYS_INLINE int32_t foldedDiff(const uint8_t* src1, const uint8_t* src2, int32_t k) {
    return k < 0 ? 0 : int32_t(kLower.of[src1[k]]) - int32_t(kLower.of[src2[k]]);
}

[[gnu::noinline]] ZelResult compareFoldedLong(const uint8_t* src1, const uint8_t* src2, int32_t len, int32_t* out) {
    *out = foldedDiff(src1, src2, foldWalk(src1, src2, len, kFoldLo, kFoldHi, kFoldBy));
    return zelOk;
}

[[gnu::noinline]] ZelResult equalLong(const uint8_t* src1, const uint8_t* src2, int32_t len, int32_t* out) {
    int32_t k = rawWalk(src1, src2, len);
    // The index kept opaque, so that the walk is not rebuilt around the
    // one bit wanted: that puts a flag update into its loop.
    asm("" : "+r"(k));
    *out = k < 0 ? 1 : 0;
    return zelOk;
}

// Strings up to this length are compared inline in the exports.
constexpr int32_t kShortMax = 2 * Vec::W;

} // namespace

int32_t firstDiff(const uint8_t* a, const uint8_t* b, int32_t len) {
    if (len <= kShortMax) return len > 0 ? firstDiffShort<Vec>(a, b, len) : -1;
    return rawWalk(a, b, len);
}

int32_t firstDiffFold(const uint8_t* a, const uint8_t* b, int32_t len, uint8_t lo, uint8_t hi, int8_t d) {
    const Fold<Vec> f(lo, hi, d);
    if (len <= kShortMax) return len > 0 ? firstDiffFoldShort<Vec>(a, b, len, f) : -1;
    return foldWalk(a, b, len, lo, hi, d);
}

int32_t equal(const uint8_t* a, const uint8_t* b, int32_t len) { return firstDiff(a, b, len) < 0 ? 1 : 0; }

// The exports' bodies at this level, argument checks included: the export
// selects the level first, so that a call goes through one selection and
// one set of length tests. A negative length fails the short tests as a
// large unsigned one and is refused after them, still after the null
// pointers. Strings of one vector are tested for first, alone, by the
// raw compares: on AVX-512 that is the one masked compare. The caseless
// compare keeps one short test: split the same way it took 133 instead of
// 88 instructions a call at 64 bytes at the AVX2 level, and more time.
// The raw compares' body: answer(k) writes the result from the first
// differing index k (or -1), Long takes the strings past kShortMax.
template <auto Long, bool CheckNulls, class Answer>
ZEL_ALWAYS_INLINE ZelResult rawBody(const uint8_t* src1, const uint8_t* src2, int32_t len, int32_t* outResult,
                                    Answer answer) {
    if constexpr (CheckNulls) {
        if (anyNull(src1, src2, outResult)) return zelErrNullPtr;
    }
    if (uint32_t(len) <= uint32_t(Vec::W)) [[likely]]
        return answer(firstDiffShort<Vec>(src1, src2, len));
    if (uint32_t(len) <= uint32_t(kShortMax)) return answer(firstDiffShort<Vec>(src1, src2, len));
    if (len < 0) return zelErrLength;
    return Long(src1, src2, len, outResult);
}

// The exports' bodies; without CheckNulls for the AVX-512 exports, which
// test the pointers and compare up to 64 bytes themselves before they come
// here (with any other length, negative ones included).
template <bool CheckNulls>
ZelResult compare(const uint8_t* src1, const uint8_t* src2, int32_t len, int32_t* outResult) {
    return rawBody<compareLong, CheckNulls>(src1, src2, len, outResult, [=](int32_t k) {
        *outResult = k < 0 ? 0 : int32_t(src1[k]) - int32_t(src2[k]);
        return zelOk;
    });
}

template <bool CheckNulls>
ZelResult equalTo(const uint8_t* src1, const uint8_t* src2, int32_t len, int32_t* outResult) {
    return rawBody<equalLong, CheckNulls>(src1, src2, len, outResult, [=](int32_t k) {
        *outResult = k >= 0 ? 0 : 1;
        return zelOk;
    });
}

template <bool CheckNulls>
ZelResult compareFolded(const uint8_t* src1, const uint8_t* src2, int32_t len, int32_t* outResult) {
    if constexpr (CheckNulls) {
        if (anyNull(src1, src2, outResult)) return zelErrNullPtr;
    }
    if (uint32_t(len) <= uint32_t(kShortMax)) [[likely]] {
#if ZEL_SIMD_MASKED
        *outResult = foldedDiff(src1, src2, firstDiffFoldShort<Vec>(src1, src2, len, latinFold512()));
#else
        *outResult =
            foldedDiff(src1, src2, firstDiffFoldShort<Vec>(src1, src2, len, Fold<Vec>(kFoldLo, kFoldHi, kFoldBy)));
#endif
        return zelOk;
    }
    if (len < 0) return zelErrLength;
    return compareFoldedLong(src1, src2, len, outResult);
}

#endif
#if !defined(ZEL_SIMD_PASS)
// ---------------------------------------------------------------------------
// Selection and exports

// Every export selects the level's body, which checks the arguments. On
// AVX-512, the level of the processors this library was first designed
// for, the exports compare strings of up to 64 bytes themselves, so that
// such a call is one level test, the checks and one masked compare, with
// no jump to a level body.
//
// Those compares are written in assembly, which the export may hold
// whatever its build's baseline, and they run only after the level test.
// They use zmm16 to zmm19 alone: the upper halves of those registers are
// not the state that makes the processor wait on the next SSE instruction,
// so the call needs no vzeroupper, which cost about a tenth of a 64-byte
// compare. One string is loaded masked and the other is an operand of the
// masked compare; masked-off lanes are neither read nor faulted on, so
// nothing past len is touched. The registers they use, zmm16 to zmm19 and
// k1, are named among the clobbers only where the baseline has them:
// the compiler refuses their names in code of an x86-64-v2 or -v3
// baseline, which then cannot keep anything in them, and every caller
// takes them as clobbered by the call.

#if defined(__AVX512F__)
#define ZEL_MASKED_SCRATCH , "xmm16", "xmm17", "xmm18", "xmm19", "k1"
#else
#define ZEL_MASKED_SCRATCH
#endif

namespace {

// Bit k set where a[k] != b[k], for k below len (0 to 64). bzhi takes the
// count from the low byte of its register, so len goes in unextended.
inline uint64_t diffLanes64(const uint8_t* a, const uint8_t* b, int32_t len) {
    uint64_t m;
    asm("bzhi %q[n], %[ones], %[m]\n\t"
        "kmovq %[m], %%k1\n\t"
        "vmovdqu8 %[a], %%zmm16%{%%k1%}%{z%}\n\t"
        "vpcmpb $4, %[b], %%zmm16, %%k1%{%%k1%}\n\t"
        "kmovq %%k1, %[m]"
        : [m] "=&r"(m)
        : [a] "m"(*reinterpret_cast<const uint8_t(*)[64]>(a)), [b] "m"(*reinterpret_cast<const uint8_t(*)[64]>(b)),
          [n] "r"(len), [ones] "r"(~uint64_t(0))
        : "cc" ZEL_MASKED_SCRATCH);
    return m;
}

// The caseless compare folds neither string. Two bytes x and y differ
// after folding unless d = x ^ y is zero, or d is 0x20 and x | 0x20 is a
// small letter. In lanes: w = (d ^ 0x20) | s, where s = (x | 0x20) - 'a'
// less 25, saturating, is zero exactly for the letters; then a lane
// differs when min(d, w) is not zero. That is one compare into a mask
// register, against the three a fold of both strings takes (two range
// tests and the compare), which were the cost of this call: 2.9 against
// 2.3 ns in a loop of calls.
struct alignas(64) FoldConstants {
    uint8_t smallA[64], letterSpan[64];
    uint32_t caseBit;
    constexpr FoldConstants() : smallA(), letterSpan(), caseBit(0x20202020u) {
        for (int i = 0; i < 64; ++i) {
            smallA[i] = 'a';
            letterSpan[i] = 25;
        }
    }
};
inline constexpr FoldConstants kFoldConstants{};

// Bit k set where the two bytes at k differ after folding capitals to small
// letters, for k below len (0 to 64).
inline uint64_t foldedDiffLanes64(const uint8_t* a, const uint8_t* b, int32_t len) {
    uint64_t m;
    asm("bzhi %q[n], %[ones], %[m]\n\t"
        "kmovq %[m], %%k1\n\t"
        "vmovdqu8 %[a], %%zmm16%{%%k1%}%{z%}\n\t"
        "vmovdqu8 %[b], %%zmm17%{%%k1%}%{z%}\n\t"
        "vpxorq %%zmm17, %%zmm16, %%zmm18\n\t"                   // d
        "vpord %[caseBit]%{1to16%}, %%zmm16, %%zmm19\n\t"        // x | 0x20
        "vpsubb %[smallA], %%zmm19, %%zmm19\n\t"
        "vpsubusb %[letterSpan], %%zmm19, %%zmm19\n\t"              // s
        "vpternlogd $0xf6, %[caseBit]%{1to16%}, %%zmm18, %%zmm19\n\t" // w = s | (d ^ 0x20)
        "vpminub %%zmm19, %%zmm18, %%zmm18\n\t"
        "vptestmb %%zmm18, %%zmm18, %%k1%{%%k1%}\n\t"
        "kmovq %%k1, %[m]"
        : [m] "=&r"(m)
        : [a] "m"(*reinterpret_cast<const uint8_t(*)[64]>(a)), [b] "m"(*reinterpret_cast<const uint8_t(*)[64]>(b)),
          [n] "r"(len), [ones] "r"(~uint64_t(0)), [smallA] "m"(kFoldConstants.smallA),
          [letterSpan] "m"(kFoldConstants.letterSpan), [caseBit] "m"(kFoldConstants.caseBit)
        : "cc" ZEL_MASKED_SCRATCH);
    return m;
}

// The lowest set bit of m (not 0), as a full-width index: the compiler
// sign-extends the int of __builtin_ctzll before it indexes a string.
inline uint64_t lowLane(uint64_t m) {
    uint64_t k;
    asm("tzcnt %1, %0" : "=r"(k) : "r"(m) : "cc");
    return k;
}

constexpr int32_t kMaskedMax = 64;

// The other levels' bodies, by the level already read.
template <auto Sse, auto Avx2, class... A>
ZEL_ALWAYS_INLINE ZelResult belowAvx512(int level, A... args) {
    if (level == int(zel::IsaLevel::Avx2)) return Avx2(args...);
    return Sse(args...);
}

// An export at AVX-512 after the level test. Lanes gives the differing
// lanes of the first n bytes (n up to 64), answer(m) writes the result
// from a non-empty m or the answer for equal strings from m = 0, and Rest
// is the level's body past the pointer checks. A string of more than 128
// bytes is tested on its first 64 here as well: strings that differ early,
// as most do that a sort compares, are answered without the walk, whose
// first block reads 256 bytes of each before it tests them (0.3-0.5 of
// memcmp's speed before this test, at 1 KiB-1 MiB with a difference at
// byte 20). Up to 128 bytes the body tests the first vector first anyway.
template <uint64_t (*Lanes)(const uint8_t*, const uint8_t*, int32_t), auto Rest, class Answer>
ZEL_ALWAYS_INLINE ZelResult atAvx512(const uint8_t* src1, const uint8_t* src2, int32_t len, int32_t* outResult,
                                     Answer answer) {
    if (zel::anyNull(src1, src2, outResult)) return zelErrNullPtr;
    if (uint32_t(len) <= uint32_t(kMaskedMax)) [[likely]]
        return answer(Lanes(src1, src2, len));
    if (len < 0) return zelErrLength;
    if (len > 2 * kMaskedMax) {
        if (const uint64_t m = Lanes(src1, src2, kMaskedMax)) return answer(m);
    }
    return Rest(src1, src2, len, outResult);
}

} // namespace

ZEL_HOT_ENTRY ZelResult ownsCompare_8u(const uint8_t* src1, const uint8_t* src2, int32_t len, int32_t* outResult) {
    const int level = zel::simd::chosenLevel();
    if (level == int(zel::IsaLevel::Avx512)) [[likely]] {
        return atAvx512<diffLanes64, zel::avx512::compare<false>>(src1, src2, len, outResult, [=](uint64_t m) {
            if (m == 0) {
                *outResult = 0;
                return zelOk;
            }
            const uint64_t k = lowLane(m);
            *outResult = int32_t(src1[k]) - int32_t(src2[k]);
            return zelOk;
        });
    }
    return belowAvx512<zel::sse2::compare<true>, zel::avx2::compare<true>>(level, src1, src2, len, outResult);
}

ZEL_HOT_ENTRY ZelResult ownsCompareIgnoreCaseLatin_8u(const uint8_t* src1, const uint8_t* src2, int32_t len,
                                                      int32_t* outResult) {
    const int level = zel::simd::chosenLevel();
    if (level == int(zel::IsaLevel::Avx512)) [[likely]] {
        return atAvx512<foldedDiffLanes64, zel::avx512::compareFolded<false>>(
            src1, src2, len, outResult, [=](uint64_t m) {
                if (m == 0) {
                    *outResult = 0;
                    return zelOk;
                }
                const uint64_t k = lowLane(m);
                *outResult = int32_t(zel::kLower.of[src1[k]]) - int32_t(zel::kLower.of[src2[k]]);
                return zelOk;
            });
    }
    return belowAvx512<zel::sse2::compareFolded<true>, zel::avx2::compareFolded<true>>(level, src1, src2, len, outResult);
}

ZEL_HOT_ENTRY ZelResult ownsEqual_8u(const uint8_t* src1, const uint8_t* src2, int32_t len, int32_t* outResult) {
    const int level = zel::simd::chosenLevel();
    if (level == int(zel::IsaLevel::Avx512)) [[likely]] {
        return atAvx512<diffLanes64, zel::avx512::equalTo<false>>(src1, src2, len, outResult, [=](uint64_t m) {
            *outResult = m == 0 ? 1 : 0;
            return zelOk;
        });
    }
    return belowAvx512<zel::sse2::equalTo<true>, zel::avx2::equalTo<true>>(level, src1, src2, len, outResult);
}
#endif
