// Trimming: one byte value from both ends (to a destination or in place),
// and a set of byte values from both ends, the start or the end.
//
// The file holds the references, the word scan of the single-byte trims,
// the set kernels (nibble tables on SSSE3 and AVX2, then the SSE4.2 string
// compares) and the exports. The set trims ask the core library on every
// call whether the string compares are usable (core/zelcore.h); both kernel
// families compute the same ranges, the answer only picks the instructions.
//
// Every scan reads only src[0..n) and set[0..setLen): vector loads that
// would run past an end are replaced by a window ending exactly at the end
// (overlapping bytes already known to be trimmable), or, for strings
// shorter than a vector, by a register assembled from in-range loads.
#include <emmintrin.h>
#include <nmmintrin.h>
#include <tmmintrin.h>
#if defined(__AVX2__)
#  include <immintrin.h>
#endif

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "core/block.h"
#include "core/checks.h"
#include "core/impl.h"
#include "core/zelcore.h"
#include "strings/trim.h"

namespace zel {

namespace {

constexpr TrimRange kNothingKept{0, 0};

inline TrimRange kept(int32_t begin, int32_t end) { return begin < end ? TrimRange{begin, end} : kNothingKept; }

} // namespace

// ---------------------------------------------------------------------------
// References

namespace scalar {

TrimRange trimC(const uint8_t* src, int32_t n, uint8_t ch) {
    int32_t s = 0;
    while (s < n && src[s] == ch) ++s;
    int32_t e = n;
    while (e > s && src[e - 1] == ch) --e;
    return kept(s, e);
}

namespace {

bool inSet(uint8_t b, const uint8_t* set, int32_t setLen) {
    for (int32_t k = 0; k < setLen; ++k)
        if (set[k] == b) return true;
    return false;
}

} // namespace

TrimRange trimSet(const uint8_t* src, int32_t n, const uint8_t* set, int32_t setLen, TrimEnds ends) {
    int32_t s = 0;
    if (ends != TrimEnds::kEnd)
        while (s < n && inSet(src[s], set, setLen)) ++s;
    int32_t e = n;
    if (ends != TrimEnds::kStart)
        while (e > s && inSet(src[e - 1], set, setLen)) --e;
    return kept(s, e);
}

} // namespace scalar

// ---------------------------------------------------------------------------
// Single-byte trim on 4-byte words

namespace word {

namespace {

inline uint32_t load32(const uint8_t* p) {
    uint32_t w;
    memcpy(&w, p, 4);
    return w;
}

// First index in [0, n) whose byte differs from ch, or n. From 16 bytes on:
// single bytes up to a 4-byte address boundary, whole words, then the rest.
int32_t leading(const uint8_t* src, int32_t n, uint8_t ch) {
    int32_t i = 0;
    if (n >= 16) {
        for (; (uintptr_t(src + i) & 3u) != 0; ++i)
            if (src[i] != ch) return i;
        const uint32_t pattern = ch * 0x01010101u;
        for (; i + 4 <= n; i += 4) {
            if (load32(src + i) == pattern) continue;
            while (src[i] == ch) ++i; // the word holds a differing byte
            return i;
        }
    }
    for (; i < n; ++i)
        if (src[i] != ch) return i;
    return n;
}

// Last index in [s, n) whose byte differs from ch, where src[s] differs: the
// mirror of leading(), from the end down to s.
int32_t trailing(const uint8_t* src, int32_t n, int32_t s, uint8_t ch) {
    int32_t j = n; // bytes [j, n) are all ch
    if (n - s >= 16) {
        for (; (uintptr_t(src + j) & 3u) != 0; --j)
            if (src[j - 1] != ch) return j - 1;
        const uint32_t pattern = ch * 0x01010101u;
        for (; j - 4 >= s; j -= 4) {
            if (load32(src + j - 4) == pattern) continue;
            while (src[j - 1] == ch) --j;
            return j - 1;
        }
    }
    while (src[j - 1] == ch) --j; // stops at s at the latest
    return j - 1;
}

} // namespace

TrimRange trimC(const uint8_t* src, int32_t n, uint8_t ch) {
    const int32_t s = leading(src, n, ch);
    if (s == n) return kNothingKept;
    return {s, trailing(src, n, s, ch) + 1};
}

} // namespace word

// ---------------------------------------------------------------------------
// Shared pieces of the set kernels

namespace {

inline int32_t lowestBit(uint32_t m) { return __builtin_ctz(m); }
inline int32_t highestBit(uint32_t m) { return 31 - __builtin_clz(m); }

// The n < 16 bytes p[0..n) in the low lanes of a register, zero above,
// built from loads that stay inside the range.
inline __m128i loadPartial16(const uint8_t* p, int32_t n) {
    if (n >= 8) {
        uint64_t lo, hi;
        memcpy(&lo, p, 8);
        memcpy(&hi, p + n - 8, 8);
        hi = n == 8 ? 0 : hi >> (8 * (16 - n));
        return _mm_set_epi64x(int64_t(hi), int64_t(lo));
    }
    if (n >= 4) {
        uint32_t lo, hi;
        memcpy(&lo, p, 4);
        memcpy(&hi, p + n - 4, 4);
        const uint64_t v = uint64_t(lo) | ((uint64_t(hi) >> (8 * (8 - n))) << 32);
        return _mm_cvtsi64_si128(int64_t(v));
    }
    uint32_t v = 0;
    for (int32_t i = 0; i < n; ++i) v |= uint32_t(p[i]) << (8 * i);
    return _mm_cvtsi32_si128(int32_t(v));
}

// The wide part of every set kernel, for n >= Probe::kWidth. A probe tests
// W = kWidth bytes at p: outside(p) is the bit mask of the bytes that are not
// in the set, first(p) / last(p) the lowest / highest such index, or W / -1.
// Long runs go 64 bytes per step, the masks of 64 / W windows combined into
// one 64-bit word, so that the tests of a step run side by side.
#define ZEL_INLINE inline __attribute__((always_inline))

template <class Probe>
ZEL_INLINE uint64_t outside64(const Probe& probe, const uint8_t* p) {
    constexpr int32_t W = Probe::kWidth;
    uint64_t m = 0;
    for (int32_t u = 0; u < 64 / W; ++u) m |= uint64_t(probe.outside(p + u * W)) << (u * W);
    return m;
}

// Index of the first non-member in src[0..n), or n.
template <class Probe>
ZEL_INLINE int32_t leadingWide(const uint8_t* src, int32_t n, const Probe& probe) {
    constexpr int32_t W = Probe::kWidth;
    int32_t i = 0;
    for (; i + 64 <= n; i += 64)
        if (const uint64_t m = outside64(probe, src + i)) return i + __builtin_ctzll(m);
    for (; i + W <= n; i += W)
        if (const int32_t k = probe.first(src + i); k < W) return i + k;
    // The last window ends at the end; its bytes below i are members.
    if (i < n)
        if (const int32_t k = probe.first(src + n - W); k < W) return n - W + k;
    return n;
}

// One past the last non-member in src[s..n), where src[s] is one or s is 0;
// 0 when there is none (then s was 0).
template <class Probe>
ZEL_INLINE int32_t trailingWide(const uint8_t* src, int32_t n, int32_t s, const Probe& probe) {
    constexpr int32_t W = Probe::kWidth;
    int32_t j = n; // bytes [j, n) are members
    for (; j - 64 >= s; j -= 64)
        if (const uint64_t m = outside64(probe, src + j - 64)) return j - 64 + 64 - __builtin_clzll(m);
    for (; j - W >= s; j -= W)
        if (const int32_t k = probe.last(src + j - W); k >= 0) return j - W + k + 1;
    if (j > s) {
        // The last window starts at j - W, or at 0 when that lies before the
        // string. Bytes in it below s may be non-members, but s is one
        // itself, so the answer does not fall below s.
        const int32_t at = j - W > 0 ? j - W : 0;
        if (const int32_t k = probe.last(src + at); k >= 0) return at + k + 1;
    }
    return 0;
}

template <class Probe>
ZEL_INLINE TrimRange scanWide(const uint8_t* src, int32_t n, const Probe& probe, TrimEnds ends) {
    int32_t s = 0;
    if (ends != TrimEnds::kEnd) {
        s = leadingWide(src, n, probe);
        if (s == n) return kNothingKept;
    }
    if (ends == TrimEnds::kStart) return {s, n};
    const int32_t e = trailingWide(src, n, s, probe);
    return e > s ? TrimRange{s, e} : kNothingKept;
}

// Strings shorter than a vector, in one register: out is the bit mask of
// the non-members among the n valid lanes.
inline TrimRange fromOutsideMask(uint32_t out, TrimEnds ends, int32_t n) {
    if (out == 0) return kNothingKept;
    const int32_t s = ends == TrimEnds::kEnd ? 0 : lowestBit(out);
    const int32_t e = ends == TrimEnds::kStart ? n : highestBit(out) + 1;
    return {s, e};
}

// The set as nibble tables: a byte b is a member when bit (b >> 4) & 7 of
// entry b & 15 of the table for its half (b < 0x80 or not) is set.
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

// first() and last() of a probe that computes the whole mask anyway.
template <class Probe, int32_t W>
struct MaskProbe {
    static constexpr int32_t kWidth = W;
    int32_t first(const uint8_t* p) const {
        const uint32_t m = static_cast<const Probe*>(this)->outside(p);
        return m ? lowestBit(m) : W;
    }
    int32_t last(const uint8_t* p) const {
        const uint32_t m = static_cast<const Probe*>(this)->outside(p);
        return m ? highestBit(m) : -1;
    }
};

// Up to four set bytes, each broadcast into its own register: cheaper to set
// up than the nibble tables, and no dearer per vector. Missing bytes repeat
// the first one, which changes no membership.
inline uint8_t fewByte(const uint8_t* set, int32_t setLen, int32_t k) { return set[k < setLen ? k : 0]; }

} // namespace

// ---------------------------------------------------------------------------
// Plain kernel, 16 bytes per lookup

namespace ssse3 {

namespace {

struct Probe16 : MaskProbe<Probe16, 16> {
    __m128i low, high, bits;

    explicit Probe16(const NibbleTables& t)
        : low(t.low), high(t.high), bits(_mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128)) {}

    // Bit i set when byte i of x is not in the set.
    uint32_t outside(__m128i x) const {
        // pshufb gives 0 for an index with bit 7 set, so each table only
        // answers for its own half of the byte range.
        const __m128i row = _mm_or_si128(_mm_shuffle_epi8(low, x),
                                         _mm_shuffle_epi8(high, _mm_xor_si128(x, _mm_set1_epi8(-128))));
        const __m128i hi = _mm_and_si128(_mm_srli_epi16(x, 4), _mm_set1_epi8(0x0F));
        const __m128i bit = _mm_shuffle_epi8(bits, hi);
        const __m128i member = _mm_cmpeq_epi8(_mm_and_si128(row, bit), bit);
        return uint32_t(~_mm_movemask_epi8(member)) & 0xFFFFu;
    }
    uint32_t outside(const uint8_t* p) const { return outside(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }
};

struct FewBytes16 : MaskProbe<FewBytes16, 16> {
    __m128i b0, b1, b2, b3;

    FewBytes16(const uint8_t* set, int32_t setLen)
        : b0(_mm_set1_epi8(char(set[0]))), b1(_mm_set1_epi8(char(fewByte(set, setLen, 1)))),
          b2(_mm_set1_epi8(char(fewByte(set, setLen, 2)))), b3(_mm_set1_epi8(char(fewByte(set, setLen, 3)))) {}

    uint32_t outside(__m128i x) const {
        const __m128i member = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, b0), _mm_cmpeq_epi8(x, b1)),
                                            _mm_or_si128(_mm_cmpeq_epi8(x, b2), _mm_cmpeq_epi8(x, b3)));
        return uint32_t(~_mm_movemask_epi8(member)) & 0xFFFFu;
    }
    uint32_t outside(const uint8_t* p) const { return outside(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }
};

template <class Probe>
TrimRange scan(const uint8_t* src, int32_t n, const Probe& probe, TrimEnds ends) {
    if (n >= 16) return scanWide(src, n, probe, ends);
    const uint32_t valid = (1u << n) - 1;
    return fromOutsideMask(probe.outside(loadPartial16(src, n)) & valid, ends, n);
}

} // namespace

TrimRange trimSet(const uint8_t* src, int32_t n, const uint8_t* set, int32_t setLen, TrimEnds ends) {
    if (n == 0) return kNothingKept;
    if (setLen == 0) return {0, n};
    if (setLen <= 4) return scan(src, n, FewBytes16(set, setLen), ends);
    return scan(src, n, Probe16(NibbleTables(set, setLen)), ends);
}

} // namespace ssse3

// ---------------------------------------------------------------------------
// Plain kernel, 32 bytes per lookup

#if defined(__AVX2__)
namespace avx2 {

namespace {

struct Probe32 : MaskProbe<Probe32, 32> {
    __m256i low, high, bits;

    explicit Probe32(const NibbleTables& t)
        : low(_mm256_broadcastsi128_si256(t.low)),
          high(_mm256_broadcastsi128_si256(t.high)),
          bits(_mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32,
                                64, -128, 1, 2, 4, 8, 16, 32, 64, -128)) {}

    uint32_t outside(const uint8_t* p) const {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i row = _mm256_or_si256(
            _mm256_shuffle_epi8(low, x), _mm256_shuffle_epi8(high, _mm256_xor_si256(x, _mm256_set1_epi8(-128))));
        const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(x, 4), _mm256_set1_epi8(0x0F));
        const __m256i bit = _mm256_shuffle_epi8(bits, hi);
        const __m256i member = _mm256_cmpeq_epi8(_mm256_and_si256(row, bit), bit);
        return ~uint32_t(_mm256_movemask_epi8(member));
    }
};

struct FewBytes32 : MaskProbe<FewBytes32, 32> {
    __m256i b0, b1, b2, b3;

    FewBytes32(const uint8_t* set, int32_t setLen)
        : b0(_mm256_set1_epi8(char(set[0]))), b1(_mm256_set1_epi8(char(fewByte(set, setLen, 1)))),
          b2(_mm256_set1_epi8(char(fewByte(set, setLen, 2)))), b3(_mm256_set1_epi8(char(fewByte(set, setLen, 3)))) {}

    uint32_t outside(const uint8_t* p) const {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i member = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(x, b0), _mm256_cmpeq_epi8(x, b1)),
                                               _mm256_or_si256(_mm256_cmpeq_epi8(x, b2), _mm256_cmpeq_epi8(x, b3)));
        return ~uint32_t(_mm256_movemask_epi8(member));
    }
};

} // namespace

TrimRange trimSet(const uint8_t* src, int32_t n, const uint8_t* set, int32_t setLen, TrimEnds ends) {
    // Below one 32-byte vector the 16-byte kernel does the work.
    if (n < 32) return ssse3::trimSet(src, n, set, setLen, ends);
    if (setLen == 0) return {0, n};
    if (setLen <= 4) return scanWide(src, n, FewBytes32(set, setLen), ends);
    return scanWide(src, n, Probe32(NibbleTables(set, setLen)), ends);
}

} // namespace avx2
#endif

// ---------------------------------------------------------------------------
// String-compare kernel

#if defined(__SSE4_2__)
namespace sse42 {

namespace {

// Lanes of the string that equal none of the valid set lanes; only the valid
// string lanes can answer (masked negation leaves the others clear).
constexpr int kFirstOutside =
    _SIDD_UBYTE_OPS | _SIDD_CMP_EQUAL_ANY | _SIDD_MASKED_NEGATIVE_POLARITY | _SIDD_LEAST_SIGNIFICANT;
constexpr int kLastOutside =
    _SIDD_UBYTE_OPS | _SIDD_CMP_EQUAL_ANY | _SIDD_MASKED_NEGATIVE_POLARITY | _SIDD_MOST_SIGNIFICANT;
constexpr int kOutsideMask = _SIDD_UBYTE_OPS | _SIDD_CMP_EQUAL_ANY | _SIDD_MASKED_NEGATIVE_POLARITY | _SIDD_BIT_MASK;

inline __m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// A set of at most 16 bytes, held in one register.
struct ShortSetProbe {
    static constexpr int32_t kWidth = 16;
    __m128i set;
    int32_t setLen;

    ShortSetProbe(const uint8_t* s, int32_t len) : set(len == 16 ? load(s) : loadPartial16(s, len)), setLen(len) {}

    // The answers are 16 when no lane qualifies.
    int32_t first(const uint8_t* p) const { return _mm_cmpestri(set, setLen, load(p), 16, kFirstOutside); }
    int32_t last(const uint8_t* p) const {
        const int32_t k = _mm_cmpestri(set, setLen, load(p), 16, kLastOutside);
        return k == 16 ? -1 : k;
    }
    uint32_t outside(__m128i x, int32_t lanes) const {
        return uint32_t(_mm_cvtsi128_si32(_mm_cmpestrm(set, setLen, x, lanes, kOutsideMask)));
    }
    uint32_t outside(const uint8_t* p) const { return outside(load(p), 16); }
};

// A longer set, tested 16 set bytes at a time: a string lane is outside the
// set when it is outside every piece. The last piece ends at the end of the
// set and may repeat bytes of the one before, which changes nothing.
struct LongSetProbe {
    static constexpr int32_t kWidth = 16;
    const uint8_t* set;
    int32_t setLen; // > 16

    uint32_t outside(__m128i x, int32_t lanes) const {
        uint32_t out = 0xFFFFu;
        int32_t k = 0;
        for (; k + 16 <= setLen && out != 0; k += 16)
            out &= uint32_t(_mm_cvtsi128_si32(_mm_cmpestrm(load(set + k), 16, x, lanes, kOutsideMask)));
        if (k < setLen && out != 0)
            out &= uint32_t(_mm_cvtsi128_si32(_mm_cmpestrm(load(set + setLen - 16), 16, x, lanes, kOutsideMask)));
        return out & ((1u << lanes) - 1);
    }
    uint32_t outside(const uint8_t* p) const { return outside(load(p), 16); }
    int32_t first(const uint8_t* p) const {
        const uint32_t m = outside(p);
        return m ? lowestBit(m) : kWidth;
    }
    int32_t last(const uint8_t* p) const {
        const uint32_t m = outside(p);
        return m ? highestBit(m) : -1;
    }
};

template <class Probe>
TrimRange scan(const uint8_t* src, int32_t n, const Probe& probe, TrimEnds ends) {
    if (n >= 16) return scanWide(src, n, probe, ends);
    return fromOutsideMask(probe.outside(loadPartial16(src, n), n), ends, n);
}

// Sets above this size are first reduced to their distinct bytes (at most
// 256, so at most 16 pieces per string vector).
constexpr int32_t kCompactAbove = 64;

} // namespace

TrimRange trimSet(const uint8_t* src, int32_t n, const uint8_t* set, int32_t setLen, TrimEnds ends) {
    if (n == 0) return kNothingKept;
    if (setLen == 0) return {0, n};
    if (setLen <= 16) return scan(src, n, ShortSetProbe(set, setLen), ends);
    if (setLen <= kCompactAbove) return scan(src, n, LongSetProbe{set, setLen}, ends);

    uint64_t seen[4] = {0, 0, 0, 0};
    for (int32_t k = 0; k < setLen; ++k) seen[set[k] >> 6] |= uint64_t(1) << (set[k] & 63u);
    uint8_t distinct[256];
    int32_t count = 0;
    for (int32_t w = 0; w < 4; ++w)
        for (uint64_t m = seen[w]; m != 0; m &= m - 1)
            distinct[count++] = uint8_t(w * 64 + __builtin_ctzll(m));
    if (count <= 16) return scan(src, n, ShortSetProbe(distinct, count), ends);
    return scan(src, n, LongSetProbe{distinct, count}, ends);
}

} // namespace sse42
#endif

} // namespace zel

// ---------------------------------------------------------------------------
// Exports

namespace {

// The kept bytes of a set trim go to dst in increasing address order.
void copyForward(const uint8_t* src, uint8_t* dst, int32_t n) {
    int32_t i = 0;
#if defined(__AVX2__)
    for (; i + 32 <= n; i += 32)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)));
#endif
    for (; i + 16 <= n; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
    for (; i + 8 <= n; i += 8) {
        uint64_t v;
        memcpy(&v, src + i, 8);
        memcpy(dst + i, &v, 8);
    }
    for (; i < n; ++i) dst[i] = src[i];
}

ZelResult trimSet(const uint8_t* src, int32_t srcLen, const uint8_t* trimSet, int32_t trimSetLen, uint8_t* dst,
                  int32_t* outDstLen, zel::TrimEnds ends) {
    if (ZelResult st = zel::checkPointersLengths(zel::Pointers(src, dst, trimSet, outDstLen), srcLen, trimSetLen))
        return st;
    // Asked on every call: the answer belongs to the processor the call runs on.
    const bool stringCompares = ownGetFeature(ZELCORE_FEATURE_SSE42_STRING) != 0;
    zel::TrimRange r;
#if defined(__SSE4_2__)
    if (stringCompares) {
        r = zel::sse42::trimSet(src, srcLen, trimSet, trimSetLen, ends);
    } else
#else
    (void)stringCompares;
#endif
    {
#if defined(__AVX2__)
        r = zel::avx2::trimSet(src, srcLen, trimSet, trimSetLen, ends);
#else
        r = zel::ssse3::trimSet(src, srcLen, trimSet, trimSetLen, ends);
#endif
    }
    *outDstLen = r.length();
    copyForward(src + r.begin, dst, r.length());
    return zelOk;
}

} // namespace

ZelResult ownsTrimC_8u_I(uint8_t* srcDst, int32_t* srcDstLen, uint8_t ch) {
    if (zel::anyNull(srcDst, srcDstLen)) return zelErrNullPtr;
    const int32_t n = *srcDstLen;
    if (n < 0) return zelErrLength;
    const zel::TrimRange r = zel::word::trimC(srcDst, n, ch);
    *srcDstLen = r.length();
    // Down to the start of the buffer; the move reads each byte before the
    // copy can overwrite it.
    if (r.begin > 0) ownBlockMove_8u(srcDst + r.begin, srcDst, r.length());
    return zelOk;
}

ZelResult ownsTrimC_8u(const uint8_t* src, int32_t srcLen, uint8_t ch, uint8_t* dst, int32_t* outDstLen) {
    if (ZelResult st = zel::checkPointersLengths(zel::Pointers(src, dst, outDstLen), srcLen)) return st;
    if (dst == src) {
        *outDstLen = srcLen;
        return ownsTrimC_8u_I(dst, outDstLen, ch);
    }
    const zel::TrimRange r = zel::word::trimC(src, srcLen, ch);
    *outDstLen = r.length();
    ownBlockCopy_8u(src + r.begin, dst, r.length());
    return zelOk;
}

ZelResult ownsTrimCAny_8u(const uint8_t* src, int32_t srcLen, const uint8_t* trimSet, int32_t trimSetLen,
                          uint8_t* dst, int32_t* outDstLen) {
    return ::trimSet(src, srcLen, trimSet, trimSetLen, dst, outDstLen, zel::TrimEnds::kBoth);
}

ZelResult ownsTrimStartCAny_8u(const uint8_t* src, int32_t srcLen, const uint8_t* trimSet, int32_t trimSetLen,
                               uint8_t* dst, int32_t* outDstLen) {
    return ::trimSet(src, srcLen, trimSet, trimSetLen, dst, outDstLen, zel::TrimEnds::kStart);
}

ZelResult ownsTrimEndCAny_8u(const uint8_t* src, int32_t srcLen, const uint8_t* trimSet, int32_t trimSetLen,
                             uint8_t* dst, int32_t* outDstLen) {
    return ::trimSet(src, srcLen, trimSet, trimSetLen, dst, outDstLen, zel::TrimEnds::kEnd);
}
