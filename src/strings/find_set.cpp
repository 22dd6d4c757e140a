// Character-set search: the first or last byte of a text that equals any
// byte of a set. Declarations of the kernels are in find_set.h.
//
// Two kernel families give the same answers. The string-compare kernels
// hold the set in up to five 16-byte vectors and test 16 text bytes against
// each with one equal-any compare (implicit-length where no zero byte can
// cut it short, explicit-length otherwise); they serve sets of up to 80
// bytes when the core library reports the SSE4.2 string instructions.
// The generic kernel serves every other call: broadcast equality compares
// for sets of 1 to 9 members, and from 10 members a 256-bit membership
// table, split by the top bit and the low nibble of a byte value into two
// 16-byte rows that a byte shuffle looks up for a whole vector at once
// (simd::NibbleTables, NibbleMatch).
//
// Calls with a set of one vector and a text of up to 64 bytes run inline
// in the exports: four compares of overlapping blocks, implicit-length
// where neither the set nor a block holds a zero byte, with no loop and no
// set vectors in memory. Where the run-time level has AVX-512, the set and
// a text under 16 bytes are masked loads instead of partial-load ladders.
//
// No kernel reads outside the text or the set: short pieces are assembled
// from partial loads, and the last block of a text of a vector or more is
// the vector that ends at its last byte (it overlaps bytes already known to
// hold no member, so its first hit is the first hit of what is left).
//
// The prepared-set scans serve the regular-expression matchers, which make
// a set once and scan with it many times, and make no core-library query:
// spanAscii and findAscii look a vector up in an ASCII row (the low nibble
// indexes the row with a byte shuffle, the high nibble picks the bit),
// findPreceded compares a vector with the byte and checks the byte before
// each hit in a 256-bit set. One vector a step; the last block is a masked
// load on AVX-512, else the vector that ends at the last byte, and texts
// shorter than a vector take 16-byte vectors and then the reference.
// spanAsciiShort and findAsciiShort (find_set.h) probe the first 16 bytes
// inline, as most runs and gaps between words end there: called out of
// line for every word, the kernels made \p{L}+ over a novel 1.3-1.4 times
// slower than the inline 16-byte code they replace; with the probe it reads
// the same (1.77-1.80 ms against 1.69-1.81, three runs each, load 9).
//
// The file reads: the reference; the string-compare kernels (SSE4.2, part
// of the baseline, chosen by the core library's answer); the generic
// kernel and the prepared-set scans, written once over the level's vector
// (simd/levels.h compiles them for SSE, AVX2 and AVX-512, chosen by the
// run-time level); the selection and the exports.
#if !defined(ZEL_SIMD_PASS)
#include <immintrin.h>
#include <nmmintrin.h>

#include "core/checks.h"
#include "core/impl.h"
#include "core/zelcore.h"
#include "strings/find_set.h"
#include "strings/simd/simd.h"

namespace zel {

// ---------------------------------------------------------------------------
// Reference

namespace scalar {

int32_t findSet(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen) {
    for (int32_t i = 0; i < len; ++i)
        if (simd::inList(set, setLen, src[i])) return i;
    return -1;
}

int32_t findSetRev(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen) {
    for (int32_t i = len; i-- > 0;)
        if (simd::inList(set, setLen, src[i])) return i;
    return -1;
}

} // namespace scalar

namespace {

// The byte c is in the ASCII set of row.
inline bool inRow(const uint8_t* row, uint8_t c) { return c < 0x80 && ((row[c & 15] >> (c >> 4)) & 1) != 0; }
// The byte c is in the 256-bit set.
ZEL_ALWAYS_INLINE bool inWords(const uint64_t* set, uint8_t c) { return ((set[c >> 6] >> (c & 63)) & 1) != 0; }

// The first hit k (bit k of hits, for the byte p[k]) whose byte before it,
// p[k - 1], is in the set, or -1.
template <class M>
ZEL_ALWAYS_INLINE int32_t firstPreceded(M hits, const uint8_t* p, const uint64_t* set) {
    for (; hits != 0; hits &= hits - 1) {
        const int32_t k = simd::lowBit(hits);
        if (inWords(set, p[k - 1])) return k;
    }
    return -1;
}

} // namespace

namespace scalar {

int32_t spanAscii(const uint8_t* src, int32_t len, const uint8_t* row) {
    int32_t i = 0;
    while (i < len && inRow(row, src[i])) ++i;
    return i;
}

int32_t findAscii(const uint8_t* src, int32_t len, const uint8_t* row, bool high) {
    for (int32_t i = 0; i < len; ++i)
        if (inRow(row, src[i]) || (high && src[i] >= 0x80)) return i;
    return -1;
}

int32_t findPreceded(const uint8_t* src, int32_t len, uint8_t b, const uint64_t* set) {
    for (int32_t i = 1; i < len; ++i)
        if (src[i] == b && inWords(set, src[i - 1])) return i;
    return -1;
}

} // namespace scalar

// ---------------------------------------------------------------------------
// String-compare kernels

namespace {

// The set in 1 to 5 vectors with their member counts. Every vector but the
// last holds 16 members; a last one of fewer than 16 is the 16 bytes ending
// at the set's end when the set is longer (members repeat, which the
// equal-any compare ignores), and a partial load when it is not.
struct SetVectors {
    __m128i v[5];
    int n[5];
    bool hasZero; // zero is a member
};

SetVectors loadSetVectors(const uint8_t* set, int32_t setLen) {
    SetVectors s;
    int32_t count = (setLen + 15) / 16;
    for (int32_t j = 0; j + 1 < count; ++j) {
        s.v[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(set + 16 * j));
        s.n[j] = 16;
    }
    int32_t last = count - 1;
    if (setLen >= 16) {
        s.v[last] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(set + setLen - 16));
        s.n[last] = 16;
    } else {
        s.v[last] = simd::loadBelow16(set, int(setLen));
        s.n[last] = int(setLen);
    }
    uint32_t zeros = 0;
    for (int32_t j = 0; j < count; ++j)
        zeros |= uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(s.v[j], _mm_setzero_si128()))) & ((1u << s.n[j]) - 1);
    s.hasZero = zeros != 0;
    return s;
}

constexpr int kEqualAnyMask = _SIDD_UBYTE_OPS | _SIDD_CMP_EQUAL_ANY | _SIDD_BIT_MASK;

// Bit i set when lane i of x (one of its first xn lanes) equals a member.
template <int N>
uint32_t stringHits(const SetVectors& s, __m128i x, int xn) {
    uint32_t m = uint32_t(_mm_cvtsi128_si32(_mm_cmpestrm(s.v[0], s.n[0], x, xn, kEqualAnyMask)));
    for (int j = 1; j < N; ++j)
        m |= uint32_t(_mm_cvtsi128_si32(_mm_cmpestrm(s.v[j], s.n[j], x, xn, kEqualAnyMask)));
    return m;
}

// The same bits for a whole 16-byte block. The implicit-length compare
// runs about twice as fast as the explicit one on some processors (1.0
// against 2.1 ns a compare, one after another, on the AMD Zen 3 these
// kernels were measured on), and
// gives the same bits when neither the set (zero-padded in its last
// vector) nor the block holds a zero byte: every lane is then valid. Its
// zero flag reports a zero byte in the block, which then takes the
// explicit compare.
template <int N, bool SetHasZero>
inline uint32_t blockHits(const SetVectors& s, __m128i x) {
    if constexpr (!SetHasZero) {
        uint32_t m = uint32_t(_mm_cvtsi128_si32(_mm_cmpistrm(s.v[0], x, kEqualAnyMask)));
        const bool blockHasZero = _mm_cmpistrz(s.v[0], x, kEqualAnyMask) != 0;
        for (int j = 1; j < N; ++j) m |= uint32_t(_mm_cvtsi128_si32(_mm_cmpistrm(s.v[j], x, kEqualAnyMask)));
        if (!blockHasZero) [[likely]]
            return m;
    }
    return stringHits<N>(s, x, 16);
}

inline __m128i load16(const uint8_t* p) { return simd::V128::load(p); }

template <int N, bool SetHasZero>
int32_t stringForward(const uint8_t* src, int32_t len, const SetVectors& s) {
    if (len < 16) {
        uint32_t m = stringHits<N>(s, simd::loadBelow16(src, int(len)), int(len));
        return m ? simd::lowBit(m) : -1;
    }
    int32_t i = 0;
    // Four blocks a step for small sets, two for larger ones, so that the
    // compares of several blocks overlap (sets of 1 to 16 bytes: 1.2 times
    // faster at 1 MiB than one block a step).
    for (; N <= 2 && i + 64 <= len; i += 64) {
        uint64_t m = uint64_t(blockHits<N, SetHasZero>(s, load16(src + i)) |
                              blockHits<N, SetHasZero>(s, load16(src + i + 16)) << 16) |
                     uint64_t(blockHits<N, SetHasZero>(s, load16(src + i + 32)) |
                              blockHits<N, SetHasZero>(s, load16(src + i + 48)) << 16)
                         << 32;
        if (m) return i + simd::lowBit(m);
    }
    for (; i + 32 <= len; i += 32) {
        uint32_t m = blockHits<N, SetHasZero>(s, load16(src + i)) |
                     blockHits<N, SetHasZero>(s, load16(src + i + 16)) << 16;
        if (m) return i + simd::lowBit(m);
    }
    for (; i + 16 <= len; i += 16)
        if (uint32_t m = blockHits<N, SetHasZero>(s, load16(src + i))) return i + simd::lowBit(m);
    if (i < len)
        if (uint32_t m = blockHits<N, SetHasZero>(s, load16(src + len - 16))) return len - 16 + simd::lowBit(m);
    return -1;
}

template <int N, bool SetHasZero>
int32_t stringReverse(const uint8_t* src, int32_t len, const SetVectors& s) {
    if (len < 16) {
        uint32_t m = stringHits<N>(s, simd::loadBelow16(src, int(len)), int(len));
        return m ? simd::highBit(m) : -1;
    }
    int32_t i = len;
    for (; N <= 2 && i >= 64; i -= 64) {
        uint64_t m = uint64_t(blockHits<N, SetHasZero>(s, load16(src + i - 64)) |
                              blockHits<N, SetHasZero>(s, load16(src + i - 48)) << 16) |
                     uint64_t(blockHits<N, SetHasZero>(s, load16(src + i - 32)) |
                              blockHits<N, SetHasZero>(s, load16(src + i - 16)) << 16)
                         << 32;
        if (m) return i - 64 + simd::highBit(m);
    }
    for (; i >= 32; i -= 32) {
        uint32_t m = blockHits<N, SetHasZero>(s, load16(src + i - 32)) |
                     blockHits<N, SetHasZero>(s, load16(src + i - 16)) << 16;
        if (m) return i - 32 + simd::highBit(m);
    }
    for (; i >= 16; i -= 16)
        if (uint32_t m = blockHits<N, SetHasZero>(s, load16(src + i - 16))) return i - 16 + simd::highBit(m);
    if (i > 0)
        if (uint32_t m = blockHits<N, SetHasZero>(s, load16(src))) return simd::highBit(m);
    return -1;
}

template <int N, bool Reverse>
int32_t stringScan(const uint8_t* src, int32_t len, const SetVectors& s) {
    if (s.hasZero) return Reverse ? stringReverse<N, true>(src, len, s) : stringForward<N, true>(src, len, s);
    return Reverse ? stringReverse<N, false>(src, len, s) : stringForward<N, false>(src, len, s);
}

template <bool Reverse>
int32_t stringCompare(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen) {
    if (len == 0 || setLen == 0) return -1;
    SetVectors s = loadSetVectors(set, setLen);
    switch ((setLen + 15) / 16) {
    case 1: return stringScan<1, Reverse>(src, len, s);
    case 2: return stringScan<2, Reverse>(src, len, s);
    case 3: return stringScan<3, Reverse>(src, len, s);
    case 4: return stringScan<4, Reverse>(src, len, s);
    default: return stringScan<5, Reverse>(src, len, s);
    }
}

} // namespace

namespace sse42 {

// Short calls: a set of one vector and a text of at most four blocks, the
// common case of a tokenizer, run straight through inline in the exports.
// The blocks start at 0, 16, 32 and len - 16, each clamped to len - 16:
// every start lies at or before the end of the block before it, so the
// blocks cover the text, and the first block (forwards) or the last
// (backwards) with a hit names the answer. Four independent compares that
// yield an index: they beat both the mask form and a loop of compares
// (64 bytes, 3 members, best of 31 interleaved runs at load 10: 10.0 ns
// for explicit lengths against 11.6 for the mask form and 16.4 for an
// implicit-length loop); implicit lengths on the four blocks, where they
// answer, are cheaper still (fourBlocks). The calls go through the GOT
// (-fno-plt), so the feature query costs no PLT jump. On AVX-512 a 64-byte
// call with 3 or 16 members, from the export's entry to its return, is 93
// instructions (103 before each block's compare was read by its flags and
// the export reached every kernel by a jump; 132 before the masked loads),
// single-stepped in gdb; glibc's __strcspn_sse42 takes 61 and 63 on the
// same input. Of the 93, 29 are the feature query: the call, the query's
// body and the test of its answer (9), and the saving of the five
// arguments around the call (20); the kernel is 42. setcmp_bench puts the call at 0.57-0.65
// of strcspn's speed at 64 bytes in both builds, as before within noise
// (medians of 7 interleaved runs, load 15-16); a build with the query taken
// out reads 5.6 ns a call against 7.3, 0.75 of strcspn, so the query alone
// costs about 1.7 ns, as much as its own row (featurequery, 1.7-1.8 ns).
constexpr int32_t kShortText = 64;
constexpr int32_t kShortSet = 16;
constexpr int kFirstAny = _SIDD_UBYTE_OPS | _SIDD_CMP_EQUAL_ANY | _SIDD_LEAST_SIGNIFICANT;
constexpr int kLastAny = _SIDD_UBYTE_OPS | _SIDD_CMP_EQUAL_ANY | _SIDD_MOST_SIGNIFICANT;

ZEL_ALWAYS_INLINE bool isShort(int32_t len, int32_t setLen) {
    return len <= kShortText && setLen <= kShortSet && len > 0 && setLen > 0;
}

template <bool Reverse>
ZEL_ALWAYS_INLINE int32_t pickLane(int k0, int k1, int k2, int k3, int32_t o1, int32_t o2, int32_t last) {
    if constexpr (Reverse) {
        if (k3 < 16) return last + k3;
        if (k2 < 16) return o2 + k2;
        if (k1 < 16) return o1 + k1;
        return k0 < 16 ? k0 : -1;
    } else {
        if (k0 < 16) return k0;
        if (k1 < 16) return o1 + k1;
        if (k2 < 16) return o2 + k2;
        return k3 < 16 ? last + k3 : -1;
    }
}

// The implicit-length compare's lane, and whether it says outright that
// the block holds no member: no lane matched (carry clear) and the block
// holds no zero byte (zero clear), so that every lane was valid. One
// instruction with one branch on its flags: asked through the intrinsics,
// the compilers repeat the compare for the flags. Vex: the AVX encoding,
// for code compiled for AVX (no switch between the two encodings inside a
// kernel).
template <int Mode, bool Vex>
ZEL_ALWAYS_INLINE int cmpistriNone(__m128i s, __m128i x, bool& none) {
    int k;
    if constexpr (Vex)
        __asm__("vpcmpistri %4, %3, %2" : "=c"(k), "=@cca"(none) : "x"(s), "xm"(x), "i"(Mode));
    else
        __asm__("pcmpistri %4, %3, %2" : "=c"(k), "=@cca"(none) : "x"(s), "xm"(x), "i"(Mode));
    return k;
}

#if defined(__AVX__)
constexpr bool kVex = true;
#else
constexpr bool kVex = false;
#endif

// True when the block x ends the walk (it does not hold "none"), with k
// the compare's lane: then it holds the answer, unless a zero byte cut
// its valid lanes short before a member could show (answered: forwards
// when a lane matched, backwards when it holds no zero byte at all, as a
// member may follow one).
template <bool Reverse, bool Vex>
ZEL_ALWAYS_INLINE bool blockEnds(__m128i s, __m128i x, int& k) {
    bool none;
    k = cmpistriNone<Reverse ? kLastAny : kFirstAny, Vex>(s, x, none);
    return !__builtin_expect(none, 1);
}

template <bool Reverse>
ZEL_ALWAYS_INLINE bool answered(__m128i x, int k) {
    if constexpr (Reverse) return _mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_setzero_si128())) == 0;
    return k < 16;
}

// The four blocks of a text of 16 to 64 bytes, each by the implicit-length
// compare while neither the set nor the block holds a zero byte (the
// cheaper one: the kernel alone, 64 bytes and 3 members on the AMD EPYC
// measured, 6.5-6.9 ns against 8.0-9.0 with explicit lengths, load 3-5);
// the zero padding after the set then marks exactly where the set ends and
// every lane of the block is valid. The blocks are asked in the order of
// the search, one compare and one branch on its flags each (blockEnds),
// with no zero test of the text beforehand, and the first block that does
// not hold "none" ends the walk. Where the set holds a zero byte, or a
// zero byte in a block leaves the walk undecided, all four blocks are
// asked with explicit lengths instead.
template <bool Reverse, bool Vex = kVex>
ZEL_ALWAYS_INLINE int32_t fourBlocks(__m128i s, bool setHasZero, int setLen, const uint8_t* src, int32_t len) {
    constexpr int kMode = Reverse ? kLastAny : kFirstAny;
    // Offsets as addresses are: one sign extension for the four loads.
    const intptr_t last = intptr_t(len) - 16;
    const intptr_t o1 = last < 16 ? last : 16;
    const intptr_t o2 = last < 32 ? last : 32;
    const __m128i x0 = load16(src), x1 = load16(src + o1), x2 = load16(src + o2), x3 = load16(src + last);
    if (__builtin_expect(!setHasZero, 1)) {
        int k;
        if constexpr (Reverse) {
            if (blockEnds<true, Vex>(s, x3, k)) {
                if (answered<true>(x3, k)) return int32_t(last + k);
            } else if (blockEnds<true, Vex>(s, x2, k)) {
                if (answered<true>(x2, k)) return int32_t(o2 + k);
            } else if (blockEnds<true, Vex>(s, x1, k)) {
                if (answered<true>(x1, k)) return int32_t(o1 + k);
            } else if (blockEnds<true, Vex>(s, x0, k)) {
                if (answered<true>(x0, k)) return k;
            } else {
                return -1;
            }
        } else {
            if (blockEnds<false, Vex>(s, x0, k)) {
                if (answered<false>(x0, k)) return k;
            } else if (blockEnds<false, Vex>(s, x1, k)) {
                if (answered<false>(x1, k)) return int32_t(o1 + k);
            } else if (blockEnds<false, Vex>(s, x2, k)) {
                if (answered<false>(x2, k)) return int32_t(o2 + k);
            } else if (blockEnds<false, Vex>(s, x3, k)) {
                if (answered<false>(x3, k)) return int32_t(last + k);
            } else {
                return -1;
            }
        }
    }
    return pickLane<Reverse>(_mm_cmpestri(s, setLen, x0, 16, kMode), _mm_cmpestri(s, setLen, x1, 16, kMode),
                             _mm_cmpestri(s, setLen, x2, 16, kMode), _mm_cmpestri(s, setLen, x3, 16, kMode),
                             int32_t(o1), int32_t(o2), int32_t(last));
}

template <bool Reverse>
ZEL_ALWAYS_INLINE int32_t shortScan(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen) {
    constexpr int kMode = Reverse ? kLastAny : kFirstAny;
    const __m128i s = simd::loadBelow16(set, int(setLen));
    if (len < 16) {
        const int k = _mm_cmpestri(s, setLen, simd::loadBelow16(src, int(len)), len, kMode);
        return k < len ? k : -1;
    }
    const uint32_t setZeros =
        uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(s, _mm_setzero_si128()))) & ((1u << setLen) - 1);
    return fourBlocks<Reverse>(s, setZeros != 0, int(setLen), src, len);
}

ZEL_ALWAYS_INLINE int32_t findSetShort(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen) {
    return shortScan<false>(src, len, set, setLen);
}

ZEL_ALWAYS_INLINE int32_t findSetRevShort(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen) {
    return shortScan<true>(src, len, set, setLen);
}

} // namespace sse42

// The same short calls where the run-time level has AVX-512: the set and a
// text under 16 bytes are each one masked load (the bytes past their ends
// are not read), so neither takes the ladder of partial loads; the
// compares are the same string compares. The body writes the answer
// itself, so that the export reaches it with a jump.
ZEL_TARGET_AVX512_BEGIN
namespace sse42_masked {

template <bool Reverse>
[[gnu::noinline]] ZEL_HOT_ENTRY ZelResult shortScan(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen,
                                      int32_t* outIndex) {
    constexpr int kMode = Reverse ? sse42::kLastAny : sse42::kFirstAny;
    const __mmask16 setLanes = __mmask16(_bzhi_u32(~0u, unsigned(setLen)));
    const __m128i s = _mm_maskz_loadu_epi8(setLanes, set);
    if (len < 16) {
        const __m128i x = _mm_maskz_loadu_epi8(__mmask16(_bzhi_u32(~0u, unsigned(len))), src);
        const int k = _mm_cmpestri(s, setLen, x, len, kMode);
        *outIndex = k < len ? k : -1;
    } else {
        // The zero bytes among the members: one test under the load's mask.
        const bool setHasZero = _mm_mask_testn_epi8_mask(setLanes, s, s) != 0;
        *outIndex = sse42::fourBlocks<Reverse, true>(s, setHasZero, int(setLen), src, len);
    }
    return zelOk;
}

} // namespace sse42_masked
ZEL_TARGET_END

namespace sse42 {

int32_t findSet(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen) {
    if (isShort(len, setLen)) return findSetShort(src, len, set, setLen);
    return stringCompare<false>(src, len, set, setLen);
}
int32_t findSetRev(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen) {
    if (isShort(len, setLen)) return findSetRevShort(src, len, set, setLen);
    return stringCompare<true>(src, len, set, setLen);
}
} // namespace sse42

} // namespace zel

#define ZEL_SIMD_FAMILY "strings/find_set.cpp"
#include "strings/simd/levels.h"

#else
// ---------------------------------------------------------------------------
// Generic kernel, once per level

namespace {

// Forward scan of a text of at least one vector.
template <class V, class M>
int32_t scanForward(const uint8_t* src, int32_t len, const M& match) {
    constexpr int32_t W = V::W;
    int32_t i = 0;
    for (; i + 4 * W <= len; i += 4 * W) {
        const typename V::Cmp a = match(V::load(src + i));
        const typename V::Cmp b = match(V::load(src + i + W));
        const typename V::Cmp c = match(V::load(src + i + 2 * W));
        const typename V::Cmp d = match(V::load(src + i + 3 * W));
        if (!V::none(V::or_(V::or_(a, b), V::or_(c, d)))) {
            if (auto k = V::bits(a)) return i + lowBit(k);
            if (auto k = V::bits(b)) return i + W + lowBit(k);
            if (auto k = V::bits(c)) return i + 2 * W + lowBit(k);
            return i + 3 * W + lowBit(V::bits(d));
        }
    }
    for (; i + W <= len; i += W)
        if (auto k = V::bits(match(V::load(src + i)))) return i + lowBit(k);
    if (i < len)
        if (auto k = V::bits(match(V::load(src + len - W)))) return len - W + lowBit(k);
    return -1;
}

// Reverse scan of a text of at least one vector.
template <class V, class M>
int32_t scanReverse(const uint8_t* src, int32_t len, const M& match) {
    constexpr int32_t W = V::W;
    int32_t i = len; // src[i..len) holds no member
    for (; i >= 4 * W; i -= 4 * W) {
        const typename V::Cmp d = match(V::load(src + i - W));
        const typename V::Cmp c = match(V::load(src + i - 2 * W));
        const typename V::Cmp b = match(V::load(src + i - 3 * W));
        const typename V::Cmp a = match(V::load(src + i - 4 * W));
        if (!V::none(V::or_(V::or_(a, b), V::or_(c, d)))) {
            if (auto k = V::bits(d)) return i - W + highBit(k);
            if (auto k = V::bits(c)) return i - 2 * W + highBit(k);
            if (auto k = V::bits(b)) return i - 3 * W + highBit(k);
            return i - 4 * W + highBit(V::bits(a));
        }
    }
    for (; i >= W; i -= W)
        if (auto k = V::bits(match(V::load(src + i - W)))) return i - W + highBit(k);
    if (i > 0)
        if (auto k = V::bits(match(V::load(src)))) return highBit(k);
    return -1;
}

template <class V, bool Reverse, class M>
int32_t scan(const uint8_t* src, int32_t len, const M& match) {
    return Reverse ? scanReverse<V>(src, len, match) : scanForward<V>(src, len, match);
}

template <class V, bool Reverse>
int32_t broadcastScan(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen) {
    switch (setLen) {
    case 1: return scan<V, Reverse>(src, len, AnyOf<V, 1>(set));
    case 2: return scan<V, Reverse>(src, len, AnyOf<V, 2>(set));
    case 3: return scan<V, Reverse>(src, len, AnyOf<V, 3>(set));
    case 4: return scan<V, Reverse>(src, len, AnyOf<V, 4>(set));
    case 5: return scan<V, Reverse>(src, len, AnyOf<V, 5>(set));
    case 6: return scan<V, Reverse>(src, len, AnyOf<V, 6>(set));
    case 7: return scan<V, Reverse>(src, len, AnyOf<V, 7>(set));
    case 8: return scan<V, Reverse>(src, len, AnyOf<V, 8>(set));
    default: return scan<V, Reverse>(src, len, AnyOf<V, 9>(set));
    }
}

// Sets from this size on are looked up in the nibble tables.
constexpr int32_t kTableMinSet = 10;

template <class V, bool Reverse>
int32_t generic(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen) {
    if (len == 0 || setLen == 0) return -1;
    if (len < 16)
        return Reverse ? scalar::findSetRev(src, len, set, setLen) : scalar::findSet(src, len, set, setLen);
    if constexpr (V::W > 16) {
        if (len < V::W) return generic<V128, Reverse>(src, len, set, setLen);
    }
    if (setLen >= kTableMinSet) return scan<V, Reverse>(src, len, NibbleMatch<V>(NibbleTables(set, setLen)));
    return broadcastScan<V, Reverse>(src, len, set, setLen);
}

} // namespace

int32_t findSet(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen) {
    return generic<Vec, false>(src, len, set, setLen);
}
int32_t findSetRev(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen) {
    return generic<Vec, true>(src, len, set, setLen);
}

// ---------------------------------------------------------------------------
// Prepared-set scans, once per level

namespace {

// Lanes whose byte is in the ASCII set of a row (Out: lanes whose byte is
// not), or (High) 0x80 or more. A shuffle gives zero for an index with its
// top bit set, so the row's entry is zero for those bytes; the bit of the
// high nibble has exactly one bit set in every lane, so an entry holds it
// or is clear of it. Seven operations a vector.
template <class V, bool Out, bool High>
struct AsciiMatch {
    typename V::T row, bits;
    explicit AsciiMatch(const uint8_t* r)
        : row(V::row(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r)))),
          bits(V::row(_mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128))) {}
    ZEL_ALWAYS_INLINE typename V::Cmp operator()(typename V::T x) const {
        const typename V::T bit = V::shuffle(bits, V::highNibble(x));
        const typename V::T held = V::andv(V::shuffle(row, x), bit);
        if constexpr (Out) return V::cmpeq(held, V::zero());
        if constexpr (High) return V::or_(V::cmpeq(held, bit), V::cmpgt(V::zero(), x));
        return V::cmpeq(held, bit);
    }
};

// The first lane of src[0..len) where match holds, or -1. One vector a
// step, as the runs and gaps these scans meet are mostly short; the last
// block is a masked load where the level has them, else the vector that
// ends at the last byte (len >= V::W then), whose lanes before the step's
// end are known not to match.
template <class V, class M>
ZEL_ALWAYS_INLINE int32_t firstWhere(const uint8_t* src, int32_t len, const M& match) {
    constexpr int32_t W = V::W;
    int32_t i = 0;
    for (; i + W <= len; i += W)
        if (auto k = V::bits(match(V::load(src + i)))) return i + lowBit(k);
    if (i == len) return -1;
#if ZEL_SIMD_MASKED
    if constexpr (V::kMasked) {
        const int n = int(len - i);
        const auto k = V::bits(V::and_(match(V::loadBelow(src + i, n)), V::lanes(n)));
        return k ? i + lowBit(k) : -1;
    }
#endif
    if (auto k = V::bits(match(V::load(src + len - W)))) return len - W + lowBit(k);
    return -1;
}

// Texts shorter than a vector take 16-byte vectors, and below 16 bytes
// the reference, where the level has no masked loads.
template <class V, bool Out, bool High>
int32_t asciiScan(const uint8_t* src, int32_t len, const uint8_t* row) {
    if constexpr (!V::kMasked) {
        if (len < V::W) {
            if constexpr (V::W > 16) {
                if (len >= 16) return asciiScan<V128, Out, High>(src, len, row);
            }
            return Out ? scalar::spanAscii(src, len, row) : scalar::findAscii(src, len, row, High);
        }
    }
    const int32_t k = firstWhere<V>(src, len, AsciiMatch<V, Out, High>(row));
    return Out && k < 0 ? len : k;
}

} // namespace

int32_t spanAscii(const uint8_t* src, int32_t len, const uint8_t* row) {
    return asciiScan<Vec, true, false>(src, len, row);
}

int32_t findAscii(const uint8_t* src, int32_t len, const uint8_t* row, bool high) {
    return high ? asciiScan<Vec, false, true>(src, len, row) : asciiScan<Vec, false, false>(src, len, row);
}

// Two vectors a step, then one; each hit is checked against the byte
// before it. The block at i holds src[i..i + W) and i starts at 1, so the
// bytes before the hits lie at 0 or later.
int32_t findPreceded(const uint8_t* src, int32_t len, uint8_t b, const uint64_t* set) {
    constexpr int32_t W = Vec::W;
    const Vec::T needle = Vec::set1(b);
    int32_t i = 1;
    for (; i + 2 * W <= len; i += 2 * W) {
        const auto h0 = Vec::bits(Vec::cmpeq(Vec::load(src + i), needle));
        const auto h1 = Vec::bits(Vec::cmpeq(Vec::load(src + i + W), needle));
        if ((h0 | h1) == 0) continue;
        int32_t k = firstPreceded(h0, src + i, set);
        if (k >= 0) return i + k;
        k = firstPreceded(h1, src + i + W, set);
        if (k >= 0) return i + W + k;
    }
    for (; i + W <= len; i += W) {
        const int32_t k = firstPreceded(Vec::bits(Vec::cmpeq(Vec::load(src + i), needle)), src + i, set);
        if (k >= 0) return i + k;
    }
    if (i >= len) return -1;
#if ZEL_SIMD_MASKED
    const int n = int(len - i);
    const int32_t k = firstPreceded(Vec::bits(Vec::cmpeqIn(Vec::lanes(n), Vec::loadBelow(src + i, n), needle)),
                                    src + i, set);
    return k >= 0 ? i + k : -1;
#else
    for (; i < len; ++i)
        if (src[i] == b && inWords(set, src[i - 1])) return i;
    return -1;
#endif
}

#endif
#if !defined(ZEL_SIMD_PASS)
// ---------------------------------------------------------------------------
// Selection and exports

namespace {

// The feature query is made on every call whose set is small enough for
// the string-compare kernels, and only then.
bool useStringCompare(int32_t setLen) {
    return __builtin_expect(setLen <= zel::kStringCompareMaxSet, 1) &&
           __builtin_expect(ownGetFeature(ZELCORE_FEATURE_SSE42_STRING) != 0, 1);
}

// The kernels after the query, each storing its answer itself, so that the
// export reaches them with a jump and its own path stays the checks, the
// query and the choice.
template <bool Reverse>
[[gnu::noinline]] ZelResult genericEntry(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen,
                                         int32_t* outIndex) {
    if constexpr (Reverse)
        *outIndex = zel::simd::call<zel::sse2::findSetRev, zel::avx2::findSetRev, zel::avx512::findSetRev>(
            src, len, set, setLen);
    else
        *outIndex = zel::simd::call<zel::sse2::findSet, zel::avx2::findSet, zel::avx512::findSet>(src, len, set,
                                                                                                  setLen);
    return zelOk;
}

template <bool Reverse>
[[gnu::noinline]] ZelResult stringEntry(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen,
                                        int32_t* outIndex) {
    *outIndex = Reverse ? zel::sse42::findSetRev(src, len, set, setLen) : zel::sse42::findSet(src, len, set, setLen);
    return zelOk;
}

// Both exports: the checks, then the string-compare kernels where the
// query allows them (a short call inline, or by one jump on AVX-512), else
// the level's generic kernel.
template <bool Reverse>
ZEL_ALWAYS_INLINE ZelResult findAny(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen,
                                    int32_t* outIndex) {
    if (ZelResult st = zel::checkPointersLengths(zel::Pointers(src, set, outIndex), len, setLen)) return st;
    if (!useStringCompare(setLen)) return genericEntry<Reverse>(src, len, set, setLen, outIndex);
    if (__builtin_expect(!zel::sse42::isShort(len, setLen), 0)) return stringEntry<Reverse>(src, len, set, setLen, outIndex);
    if (__builtin_expect(zel::simd::chosenLevel() == int(zel::IsaLevel::Avx512), 1))
        return zel::sse42_masked::shortScan<Reverse>(src, len, set, setLen, outIndex);
    *outIndex = Reverse ? zel::sse42::findSetRevShort(src, len, set, setLen)
                        : zel::sse42::findSetShort(src, len, set, setLen);
    return zelOk;
}

} // namespace

ZEL_HOT_ENTRY ZelResult ownsFindCAny_8u(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen,
                          int32_t* outIndex) {
    return findAny<false>(src, len, set, setLen, outIndex);
}

namespace zel {

int32_t spanAscii(const uint8_t* src, int32_t len, const uint8_t* row) {
    return simd::call<sse2::spanAscii, avx2::spanAscii, avx512::spanAscii>(src, len, row);
}
int32_t findAscii(const uint8_t* src, int32_t len, const uint8_t* row, bool high) {
    return simd::call<sse2::findAscii, avx2::findAscii, avx512::findAscii>(src, len, row, high);
}
int32_t findPreceded(const uint8_t* src, int32_t len, uint8_t b, const uint64_t* set) {
    return simd::call<sse2::findPreceded, avx2::findPreceded, avx512::findPreceded>(src, len, b, set);
}

} // namespace zel

ZEL_HOT_ENTRY ZelResult ownsFindRevCAny_8u(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen,
                             int32_t* outIndex) {
    return findAny<true>(src, len, set, setLen, outIndex);
}
#endif
