// The vector vocabulary of the string kernels: one set of names for 16-,
// 32- and 64-byte vectors, the bit helpers, the partial loads and the byte
// set, so that a kernel is written once and compiled at every level.
//
// Vector traits. V128 (SSE, the baseline), V256 (AVX2) and V512 (AVX-512
// F/BW/DQ/VL) each offer, as static functions on T, their vector type:
//   load / loadAligned / store / storeAligned / stream (non-temporal) / set1 / zero
//   cmpeq, cmpgt (signed)   -> Cmp, one lane result per byte
//   and_, or_ on Cmp; add, xor_, andv on T; addWhere(x, c, d): x + d where c
//   bits(Cmp) -> Mask       bit k for the byte at the lowest address + k
//   none(Cmp)               no lane set; allZero(T): every byte zero
// Cmp is a vector of 0x00 / 0xFF lanes on V128 and V256 and a mask register
// on V512, so that a block of compares is combined the cheap way on each.
// V512 alone has kMasked: loads and compares of the first n lanes only
// (loadBelow, storeBelow, lanes), which never touch a masked-off byte, so
// tails and short strings take one vector instead of a ladder of pieces.
//
// V256 and V512 are defined in target regions (core/isa.h); their functions
// may only run where isaLevel() says so. simd/levels.h compiles a family's
// variants once per level with Vec naming that level's widest traits.
#ifndef ZELCH_STRINGS_SIMD_SIMD_H
#define ZELCH_STRINGS_SIMD_SIMD_H

#include <immintrin.h>
#include <stdint.h>
#include <string.h>

#include "core/isa.h"

#define ZEL_ALWAYS_INLINE inline __attribute__((always_inline))

// The entry of a small-call path starts a cache line, so that its first
// instructions share one fetch block wherever the linker puts the function
// and whatever code precedes it.
#define ZEL_HOT_ENTRY __attribute__((aligned(64)))

namespace zel::simd {

// ---------------------------------------------------------------------------
// Bits

ZEL_ALWAYS_INLINE int lowBit(uint32_t m) { return __builtin_ctz(m); }
ZEL_ALWAYS_INLINE int lowBit(uint64_t m) { return __builtin_ctzll(m); }
ZEL_ALWAYS_INLINE int highBit(uint32_t m) { return 31 - __builtin_clz(m); }
ZEL_ALWAYS_INLINE int highBit(uint64_t m) { return 63 - __builtin_clzll(m); }

// The low n bits set, n from 0 to 64: the lanes of the first n bytes.
ZEL_ALWAYS_INLINE uint64_t maskBelow(int n) { return n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1; }

// ---------------------------------------------------------------------------
// Scalar and partial loads: exactly the bytes named, nothing around them.

ZEL_ALWAYS_INLINE uint64_t load64(const uint8_t* p) {
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}
ZEL_ALWAYS_INLINE uint32_t load32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
ZEL_ALWAYS_INLINE void store64(uint8_t* p, uint64_t v) { memcpy(p, &v, 8); }
ZEL_ALWAYS_INLINE void store32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }

// Bytes p[0..n), n from 0 to 7, in the low bytes, zero above. From 4 bytes
// on two 4-byte loads at 0 and n - 4, the second shifted into place (the
// bytes they share are the same bytes, so OR-ing them changes nothing);
// from 1 to 3 bytes the first, middle and last byte, likewise. Two
// branches on n, and no load outside p[0..n).
ZEL_ALWAYS_INLINE uint64_t loadBelow8(const uint8_t* p, int n) {
    if (n >= 4) return load32(p) | uint64_t(load32(p + n - 4)) << (8 * (n - 4));
    if (n == 0) return 0;
    const int mid = n >> 1;
    return uint64_t(p[0]) | uint64_t(p[mid]) << (8 * mid) | uint64_t(p[n - 1]) << (8 * (n - 1));
}

// Bytes p[0..n), n from 0 to 16, in lanes 0 to n-1, zero above.
ZEL_ALWAYS_INLINE __m128i loadBelow16(const uint8_t* p, int n) {
    if (n >= 16) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (n > 8) {
        // Two overlapping words; the upper one shifted down past its overlap.
        const uint64_t hi = load64(p + n - 8) >> (8 * (16 - n));
        return _mm_set_epi64x(int64_t(hi), int64_t(load64(p)));
    }
    if (n == 8) return _mm_cvtsi64_si128(int64_t(load64(p)));
    return _mm_cvtsi64_si128(int64_t(loadBelow8(p, n)));
}

// ---------------------------------------------------------------------------
// The byte set: 256 membership bits.

struct ByteSet {
    uint64_t word[4] = {0, 0, 0, 0};

    ByteSet() = default;
    ByteSet(const uint8_t* members, int32_t n) {
        for (int32_t k = 0; k < n; ++k) add(members[k]);
    }
    void add(uint8_t c) { word[c >> 6] |= uint64_t(1) << (c & 63); }
    bool has(uint8_t c) const { return (word[c >> 6] >> (c & 63)) & 1; }
    // The distinct members in increasing order; returns their count.
    int32_t members(uint8_t* out) const {
        int32_t count = 0;
        for (int w = 0; w < 4; ++w)
            for (uint64_t m = word[w]; m != 0; m &= m - 1) out[count++] = uint8_t(w * 64 + lowBit(m));
        return count;
    }
};

// The set as two 16-entry nibble tables, one per half of the byte range: a
// byte b is a member when bit (b >> 4) & 7 of entry b & 15 of the table for
// its half (b < 0x80 or not) is set. NibbleMatch (simd/per_level.h) looks
// up a whole vector with byte shuffles.
//
// The tables are gathered in four 64-bit registers and only then moved into
// vectors: building them byte by byte in memory and loading them as vectors
// stalls on store forwarding, which cost half the time of a short trim.
struct NibbleTables {
    __m128i low, high;

    NibbleTables(const uint8_t* set, int32_t setLen) {
        uint64_t t0 = 0, t1 = 0, t2 = 0, t3 = 0; // low[0..8), low[8..16), high[0..8), high[8..16)
        for (int32_t k = 0; k < setLen; ++k) {
            const uint32_t b = set[k];
            const uint64_t bit = uint64_t(1) << (((b & 7u) << 3) | ((b >> 4) & 7u));
            const uint32_t which = ((b >> 6) & 2u) | ((b >> 3) & 1u);
            t0 |= which == 0 ? bit : 0;
            t1 |= which == 1 ? bit : 0;
            t2 |= which == 2 ? bit : 0;
            t3 |= which == 3 ? bit : 0;
        }
        low = _mm_set_epi64x(int64_t(t1), int64_t(t0));
        high = _mm_set_epi64x(int64_t(t3), int64_t(t2));
    }
};

// The plain membership test of the references: c equals one of set[0..n).
inline bool inList(const uint8_t* set, int32_t n, uint8_t c) {
    for (int32_t k = 0; k < n; ++k)
        if (set[k] == c) return true;
    return false;
}

// ---------------------------------------------------------------------------
// 16-byte vectors

// The types and operations V128 and V256 share, which differ only in the
// vector type (VT), its width in bytes (N), the prefix of their
// instructions (P: _mm or _mm256) and the name of the whole-vector type in
// them (S: si128 or si256).
#define ZEL_SIMD_COMMON_OPS(VT, N, P, S)                                                                            \
    using T = VT;                                                                                                   \
    using Cmp = VT;                                                                                                 \
    using Mask = uint32_t;                                                                                          \
    static constexpr int32_t W = N;                                                                                 \
    static constexpr bool kMasked = false;                                                                          \
    static constexpr Mask kAll = Mask(~uint32_t(0) >> (32 - N));                                                     \
    static ZEL_ALWAYS_INLINE T load(const uint8_t* p) { return P##_loadu_##S(reinterpret_cast<const T*>(p)); }      \
    static ZEL_ALWAYS_INLINE T loadAligned(const uint8_t* p) { return P##_load_##S(reinterpret_cast<const T*>(p)); } \
    static ZEL_ALWAYS_INLINE void store(uint8_t* p, T v) { P##_storeu_##S(reinterpret_cast<T*>(p), v); }            \
    static ZEL_ALWAYS_INLINE void storeAligned(uint8_t* p, T v) { P##_store_##S(reinterpret_cast<T*>(p), v); }      \
    static ZEL_ALWAYS_INLINE void stream(uint8_t* p, T v) { P##_stream_##S(reinterpret_cast<T*>(p), v); }           \
    static ZEL_ALWAYS_INLINE T set1(int c) { return P##_set1_epi8(char(c)); }                                       \
    static ZEL_ALWAYS_INLINE T zero() { return P##_setzero_##S(); }                                                 \
    static ZEL_ALWAYS_INLINE Cmp cmpeq(T a, T b) { return P##_cmpeq_epi8(a, b); }                                   \
    static ZEL_ALWAYS_INLINE Cmp cmpgt(T a, T b) { return P##_cmpgt_epi8(a, b); }                                   \
    static ZEL_ALWAYS_INLINE Cmp and_(Cmp a, Cmp b) { return P##_and_##S(a, b); }                                   \
    static ZEL_ALWAYS_INLINE Cmp or_(Cmp a, Cmp b) { return P##_or_##S(a, b); }                                     \
    static ZEL_ALWAYS_INLINE T andv(T a, T b) { return P##_and_##S(a, b); }                                         \
    static ZEL_ALWAYS_INLINE T orv(T a, T b) { return P##_or_##S(a, b); }                                           \
    static ZEL_ALWAYS_INLINE T xor_(T a, T b) { return P##_xor_##S(a, b); }                                         \
    static ZEL_ALWAYS_INLINE T add(T a, T b) { return P##_add_epi8(a, b); }                                         \
    static ZEL_ALWAYS_INLINE T addWhere(T x, Cmp c, T d) { return P##_add_epi8(x, P##_and_##S(c, d)); }             \
    static ZEL_ALWAYS_INLINE T shuffle(T table, T idx) { return P##_shuffle_epi8(table, idx); }                     \
    static ZEL_ALWAYS_INLINE T highNibble(T x) { return P##_and_##S(P##_srli_epi16(x, 4), P##_set1_epi8(0x0F)); }   \
    static ZEL_ALWAYS_INLINE Mask bits(Cmp c) { return Mask(P##_movemask_epi8(c)); }                                \
    static ZEL_ALWAYS_INLINE bool allZero(T x) { return P##_testz_##S(x, x) != 0; }

struct V128 {
    ZEL_SIMD_COMMON_OPS(__m128i, 16, _mm, si128)
    // A 16-byte row repeated in every 16-byte lane group (here: itself).
    static ZEL_ALWAYS_INLINE T row(__m128i r) { return r; }
    static ZEL_ALWAYS_INLINE T blend(T x, Cmp c, T y) { return _mm_or_si128(_mm_andnot_si128(c, x), _mm_and_si128(c, y)); }
    static ZEL_ALWAYS_INLINE bool none(Cmp c) { return _mm_movemask_epi8(c) == 0; }
    // Exactly 8 or 4 bytes in the low lanes, zero above.
    static ZEL_ALWAYS_INLINE T load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const T*>(p)); }
    static ZEL_ALWAYS_INLINE T load4(const uint8_t* p) { return _mm_cvtsi32_si128(int32_t(load32(p))); }
};
static_assert(V128::kAll == 0xFFFFu);

} // namespace zel::simd

// ---------------------------------------------------------------------------
// 32-byte vectors

ZEL_TARGET_AVX2_BEGIN
namespace zel::simd {

struct V256 {
    ZEL_SIMD_COMMON_OPS(__m256i, 32, _mm256, si256)
    static ZEL_ALWAYS_INLINE T row(__m128i r) { return _mm256_broadcastsi128_si256(r); }
    static ZEL_ALWAYS_INLINE T blend(T x, Cmp c, T y) { return _mm256_blendv_epi8(x, y, c); }
    static ZEL_ALWAYS_INLINE bool none(Cmp c) { return _mm256_testz_si256(c, c) != 0; }
};
static_assert(V256::kAll == 0xFFFFFFFFu);

#undef ZEL_SIMD_COMMON_OPS

} // namespace zel::simd
ZEL_TARGET_END

// ---------------------------------------------------------------------------
// 64-byte vectors with mask registers

ZEL_TARGET_AVX512_BEGIN
namespace zel::simd {

struct V512 {
    using T = __m512i;
    using Cmp = __mmask64;
    using Mask = uint64_t;
    static constexpr int32_t W = 64;
    static constexpr bool kMasked = true;
    static constexpr Mask kAll = ~uint64_t(0);

    static ZEL_ALWAYS_INLINE T load(const uint8_t* p) { return _mm512_loadu_si512(p); }
    static ZEL_ALWAYS_INLINE T loadAligned(const uint8_t* p) { return _mm512_load_si512(p); }
    static ZEL_ALWAYS_INLINE void store(uint8_t* p, T v) { _mm512_storeu_si512(p, v); }
    static ZEL_ALWAYS_INLINE void storeAligned(uint8_t* p, T v) { _mm512_store_si512(p, v); }
    static ZEL_ALWAYS_INLINE void stream(uint8_t* p, T v) { _mm512_stream_si512(reinterpret_cast<T*>(p), v); }
    static ZEL_ALWAYS_INLINE T set1(int c) { return _mm512_set1_epi8(char(c)); }
    static ZEL_ALWAYS_INLINE T zero() { return _mm512_setzero_si512(); }
    // The zero-masked broadcast: g++ 12 warns about the plain one's undefined operand.
    static ZEL_ALWAYS_INLINE T row(__m128i r) { return _mm512_maskz_broadcast_i32x4(0xFFFF, r); }
    static ZEL_ALWAYS_INLINE Cmp cmpeq(T a, T b) { return _mm512_cmpeq_epi8_mask(a, b); }
    static ZEL_ALWAYS_INLINE Cmp cmpgt(T a, T b) { return _mm512_cmpgt_epi8_mask(a, b); }
    static ZEL_ALWAYS_INLINE Cmp and_(Cmp a, Cmp b) { return Cmp(a & b); }
    static ZEL_ALWAYS_INLINE Cmp or_(Cmp a, Cmp b) { return Cmp(a | b); }
    static ZEL_ALWAYS_INLINE T andv(T a, T b) { return _mm512_and_si512(a, b); }
    static ZEL_ALWAYS_INLINE T orv(T a, T b) { return _mm512_or_si512(a, b); }
    static ZEL_ALWAYS_INLINE T xor_(T a, T b) { return _mm512_xor_si512(a, b); }
    static ZEL_ALWAYS_INLINE T add(T a, T b) { return _mm512_add_epi8(a, b); }
    static ZEL_ALWAYS_INLINE T addWhere(T x, Cmp c, T d) { return _mm512_mask_add_epi8(x, c, x, d); }
    static ZEL_ALWAYS_INLINE T blend(T x, Cmp c, T y) { return _mm512_mask_blend_epi8(c, x, y); }
    static ZEL_ALWAYS_INLINE T shuffle(T table, T idx) { return _mm512_shuffle_epi8(table, idx); }
    static ZEL_ALWAYS_INLINE T highNibble(T x) { return _mm512_and_si512(_mm512_srli_epi16(x, 4), _mm512_set1_epi8(0x0F)); }
    static ZEL_ALWAYS_INLINE Mask bits(Cmp c) { return Mask(c); }
    static ZEL_ALWAYS_INLINE bool none(Cmp c) { return c == 0; }
    static ZEL_ALWAYS_INLINE bool allZero(T x) { return _mm512_test_epi64_mask(x, x) == 0; }

    // The first n lanes, n from 0 to 64. Masked-off bytes are neither read
    // nor written, so these are safe at the edge of readable memory.
    static ZEL_ALWAYS_INLINE Cmp lanes(int n) { return Cmp(_bzhi_u64(~uint64_t(0), unsigned(n))); }
    static ZEL_ALWAYS_INLINE T loadBelow(const uint8_t* p, int n) { return _mm512_maskz_loadu_epi8(lanes(n), p); }
    static ZEL_ALWAYS_INLINE void storeBelow(uint8_t* p, int n, T v) { _mm512_mask_storeu_epi8(p, lanes(n), v); }
    // cmpeq restricted to the lanes of k.
    static ZEL_ALWAYS_INLINE Cmp cmpeqIn(Cmp k, T a, T b) { return _mm512_mask_cmpeq_epi8_mask(k, a, b); }
    static ZEL_ALWAYS_INLINE Cmp cmpneIn(Cmp k, T a, T b) { return _mm512_mask_cmpneq_epi8_mask(k, a, b); }
};

} // namespace zel::simd
ZEL_TARGET_END

// ---------------------------------------------------------------------------
// Selection: the variant of the level the kernels run at (core/isa.h). One
// relaxed load and two compares per call; no core-library query is involved.
// simd::call<sse2::f, avx2::f, avx512::f>(args) runs the chosen one.

namespace zel::simd {

// The level is detected when the library is loaded: every file that
// selects kernels has this load-time hook (the first one detects, the
// others find the level set; it also pulls the detection into programs
// that link the objects one by one). A plain function rather than a
// dynamically initialised variable, which would need the C++ runtime's
// guard calls. A call made before that, from another library's start-up
// code, runs the SSE variant, which every processor the build runs on has.
[[gnu::constructor]] static void detectLevelAtLoad() { (void)isaLevel(); }

// The variants are template arguments, so that each is a direct call (a
// tail jump from an export), which the processor predicts better than a
// call through a pointer chosen at run time: about a nanosecond on a
// 16-byte search.
// The level call picks by, for an export that orders its own cases: -1
// before the load-time detection, which every caller treats as SSE.
ZEL_ALWAYS_INLINE int chosenLevel() { return isa_detail::chosen.load(std::memory_order_relaxed); }

template <auto Sse, auto Avx2, auto Avx512, class... A>
ZEL_ALWAYS_INLINE auto call(A... args) {
    const int l = chosenLevel();
    if (l == int(IsaLevel::Avx512)) return Avx512(args...);
    if (l == int(IsaLevel::Avx2)) return Avx2(args...);
    return Sse(args...);
}

} // namespace zel::simd

#endif
