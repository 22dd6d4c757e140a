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
// shorter than a vector, by a register assembled from in-range loads (a
// masked load on AVX-512).
//
// The set kernels are written once over the level's vector (simd/levels.h
// compiles them for SSE, AVX2 and AVX-512); the string-compare kernel is
// compiled with the SSE pass, whose baseline has SSE4.2, and is chosen by
// the core library's answer, asked on every call exactly as before.
#if !defined(ZEL_SIMD_PASS)
#include <immintrin.h>
#include <nmmintrin.h>

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "core/block.h"
#include "core/checks.h"
#include "core/impl.h"
#include "core/zelcore.h"
#include "strings/simd/simd.h"
#include "strings/trim.h"

namespace zel {

constexpr TrimRange kNothingKept{0, 0};

inline TrimRange kept(int32_t begin, int32_t end) { return begin < end ? TrimRange{begin, end} : kNothingKept; }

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

TrimRange trimSet(const uint8_t* src, int32_t n, const uint8_t* set, int32_t setLen, TrimEnds ends) {
    int32_t s = 0;
    if (ends != TrimEnds::kEnd)
        while (s < n && simd::inList(set, setLen, src[s])) ++s;
    int32_t e = n;
    if (ends != TrimEnds::kStart)
        while (e > s && simd::inList(set, setLen, src[e - 1])) --e;
    return kept(s, e);
}

} // namespace scalar

// ---------------------------------------------------------------------------
// Single-byte trim on 4-byte words

namespace word {

namespace {

using simd::load32;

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

} // namespace zel

#define ZEL_SIMD_FAMILY "strings/trim.cpp"
#include "strings/simd/levels.h"

#else
// ---------------------------------------------------------------------------
// Set kernels, once per level

namespace {

// The wide part of every set kernel, for n >= Probe::kWidth. A probe tests
// W = kWidth bytes at p: outside(p) is the bit mask of the bytes that are not
// in the set, first(p) / last(p) the lowest / highest such index, or W / -1.
// Long runs go 64 bytes per step, the masks of 64 / W windows combined into
// one 64-bit word, so that the tests of a step run side by side.
template <class Probe>
ZEL_ALWAYS_INLINE uint64_t outside64(const Probe& probe, const uint8_t* p) {
    constexpr int32_t W = Probe::kWidth;
    uint64_t m = 0;
    for (int32_t u = 0; u < 64 / W; ++u) m |= uint64_t(probe.outside(p + u * W)) << (u * W);
    return m;
}

// Index of the first non-member in src[0..n), or n.
template <class Probe>
ZEL_ALWAYS_INLINE int32_t leadingWide(const uint8_t* src, int32_t n, const Probe& probe) {
    constexpr int32_t W = Probe::kWidth;
    int32_t i = 0;
    for (; i + 64 <= n; i += 64)
        if (const uint64_t m = outside64(probe, src + i)) return i + lowBit(m);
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
ZEL_ALWAYS_INLINE int32_t trailingWide(const uint8_t* src, int32_t n, int32_t s, const Probe& probe) {
    constexpr int32_t W = Probe::kWidth;
    int32_t j = n; // bytes [j, n) are members
    for (; j - 64 >= s; j -= 64)
        if (const uint64_t m = outside64(probe, src + j - 64)) return j - 64 + highBit(m) + 1;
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
ZEL_ALWAYS_INLINE TrimRange scanWide(const uint8_t* src, int32_t n, const Probe& probe, TrimEnds ends) {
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
inline TrimRange fromOutsideMask(uint64_t out, TrimEnds ends, int32_t n) {
    if (out == 0) return kNothingKept;
    const int32_t s = ends == TrimEnds::kEnd ? 0 : lowBit(out);
    const int32_t e = ends == TrimEnds::kStart ? n : highBit(out) + 1;
    return {s, e};
}

// A probe over the level's vector with a membership match M (AnyOf or
// NibbleMatch).
template <class M>
struct Probe {
    static constexpr int32_t kWidth = Vec::W;
    M match;
    ZEL_ALWAYS_INLINE typename Vec::Mask outside(typename Vec::T x) const { return Vec::bits(match(x)) ^ Vec::kAll; }
    ZEL_ALWAYS_INLINE typename Vec::Mask outside(const uint8_t* p) const { return outside(Vec::load(p)); }
    ZEL_ALWAYS_INLINE int32_t first(const uint8_t* p) const {
        const auto m = outside(p);
        return m ? lowBit(m) : kWidth;
    }
    ZEL_ALWAYS_INLINE int32_t last(const uint8_t* p) const {
        const auto m = outside(p);
        return m ? highBit(m) : -1;
    }
};

// Up to four set bytes, each broadcast into its own register: cheaper to set
// up than the nibble tables, and no dearer per vector. Missing bytes repeat
// the first one, which changes no membership.
AnyOf<Vec, 4> fewBytes(const uint8_t* set, int32_t setLen) {
    const uint8_t b[4] = {set[0], set[setLen > 1 ? 1 : 0], set[setLen > 2 ? 2 : 0], set[setLen > 3 ? 3 : 0]};
    return AnyOf<Vec, 4>(b);
}

template <class M>
TrimRange scan(const uint8_t* src, int32_t n, const Probe<M>& probe, TrimEnds ends) {
#if ZEL_SIMD_WIDTH == 32
    // trimSet hands strings shorter than a vector to the 16-byte kernel.
    return scanWide(src, n, probe, ends);
#else
    if (n >= Vec::W) return scanWide(src, n, probe, ends);
#if ZEL_SIMD_MASKED
    return fromOutsideMask(probe.outside(Vec::loadBelow(src, n)) & maskBelow(n), ends, n);
#else
    return fromOutsideMask(probe.outside(loadBelow16(src, n)) & maskBelow(n), ends, n);
#endif
#endif
}

} // namespace

TrimRange trimSet(const uint8_t* src, int32_t n, const uint8_t* set, int32_t setLen, TrimEnds ends) {
#if ZEL_SIMD_WIDTH == 32
    // Below one vector the 16-byte kernel does the work.
    if (n < Vec::W) return sse2::trimSet(src, n, set, setLen, ends);
#endif
    if (n == 0) return kNothingKept;
    if (setLen == 0) return {0, n};
    if (setLen <= 4) return scan(src, n, Probe<AnyOf<Vec, 4>>{fewBytes(set, setLen)}, ends);
    return scan(src, n, Probe<NibbleMatch<Vec>>{NibbleMatch<Vec>(NibbleTables(set, setLen))}, ends);
}

#if ZEL_SIMD_WIDTH == 16
// ---------------------------------------------------------------------------
// String-compare kernel (SSE4.2, part of the baseline)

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

    ShortSetProbe(const uint8_t* s, int32_t len) : set(len == 16 ? load(s) : simd::loadBelow16(s, len)), setLen(len) {}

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
        return m ? lowBit(m) : kWidth;
    }
    int32_t last(const uint8_t* p) const {
        const uint32_t m = outside(p);
        return m ? highBit(m) : -1;
    }
};

template <class Probe>
TrimRange scan(const uint8_t* src, int32_t n, const Probe& probe, TrimEnds ends) {
    if (n >= 16) return scanWide(src, n, probe, ends);
    return fromOutsideMask(probe.outside(simd::loadBelow16(src, n), n), ends, n);
}

// Sets above this size are first reduced to their distinct bytes (at most
// 256, so at most 16 pieces per string vector).
constexpr int32_t kCompactAbove = 64;

} // namespace

TrimRange trimSetStringCompare(const uint8_t* src, int32_t n, const uint8_t* set, int32_t setLen, TrimEnds ends) {
    if (n == 0) return kNothingKept;
    if (setLen == 0) return {0, n};
    if (setLen <= 16) return scan(src, n, ShortSetProbe(set, setLen), ends);
    if (setLen <= kCompactAbove) return scan(src, n, LongSetProbe{set, setLen}, ends);

    uint8_t distinct[256];
    const int32_t count = ByteSet(set, setLen).members(distinct);
    if (count <= 16) return scan(src, n, ShortSetProbe(distinct, count), ends);
    return scan(src, n, LongSetProbe{distinct, count}, ends);
}


#endif

#endif
#if !defined(ZEL_SIMD_PASS)
namespace zel::sse42 {

TrimRange trimSet(const uint8_t* src, int32_t n, const uint8_t* set, int32_t setLen, TrimEnds ends) {
    return sse2::trimSetStringCompare(src, n, set, setLen, ends);
}

} // namespace zel::sse42

// ---------------------------------------------------------------------------
// Selection and exports

namespace {

// The kept bytes of a set trim go to dst in increasing address order.
void copyForward(const uint8_t* src, uint8_t* dst, int32_t n) {
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) zel::simd::V128::store(dst + i, zel::simd::V128::load(src + i));
    for (; i + 8 <= n; i += 8) zel::simd::store64(dst + i, zel::simd::load64(src + i));
    for (; i < n; ++i) dst[i] = src[i];
}

ZelResult trimSet(const uint8_t* src, int32_t srcLen, const uint8_t* trimSet, int32_t trimSetLen, uint8_t* dst,
                  int32_t* outDstLen, zel::TrimEnds ends) {
    if (ZelResult st = zel::checkPointersLengths(zel::Pointers(src, dst, trimSet, outDstLen), srcLen, trimSetLen))
        return st;
    // Asked on every call: the answer belongs to the processor the call runs on.
    const bool stringCompares = ownGetFeature(ZELCORE_FEATURE_SSE42_STRING) != 0;
    const zel::TrimRange r =
        stringCompares ? zel::sse42::trimSet(src, srcLen, trimSet, trimSetLen, ends)
                       : zel::simd::call<zel::sse2::trimSet, zel::avx2::trimSet, zel::avx512::trimSet>(
                             src, srcLen, trimSet, trimSetLen, ends);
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
#endif
