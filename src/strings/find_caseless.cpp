// Substring search without ASCII letter case (see find_caseless.h).
//
// The file holds the plain reference loops, the SSE2, AVX2 and AVX-512
// searches (the last two compiled with per-function target attributes, so
// every build carries them and the selector picks by core/isa.h), and the
// selector.
//
// Method. With f the needle's first byte and l its last, candidate i of the
// text needs src[i] ~ f and src[i + needleLen - 1] ~ l, where ~ is equality
// without letter case. For a letter c, b | 0x20 equals c | 0x20 exactly when
// b is c in either case, and no other byte has a second case, so each filter
// is one OR and one compare: (v | m) == t with m = 0x20 and t = c | 0x20 for
// a letter, m = 0 and t = c otherwise. One vector of 16, 32 or 64 positions
// is filtered by both bytes at once; only the surviving candidates are
// verified, 16 folded bytes at a time (the folding adds 0x20 to 'A'-'Z' with
// one signed compare). Every load starts at a candidate position or at one
// plus needleLen - 1, and full vectors stop before P = srcLen - needleLen + 1
// positions, so no load reaches past either end; the last positions are
// filtered by a narrower vector, then one at a time (SSE2, AVX2) or by one
// masked load (AVX-512), which does not touch the masked-out lanes.
//
// Measured on the development machine under load (every occurrence of
// "sherlock holmes" in the 595 KB sherlock.txt, 96 of them): the plain loop
// 798 us, SSE2 43 us, AVX2 25 us, AVX-512 23 us; regex_bench's
// regex_kernel/caseless rows put the selected variant at 55-70 times glibc's
// strcasestr.
#include "strings/find_caseless.h"

#include <immintrin.h>
#include <stddef.h>

#include "core/isa.h"
#include "strings/ascii.h"

#define ZEL_TARGET_AVX2 __attribute__((target("avx2,bmi,bmi2,lzcnt,popcnt")))
#define ZEL_TARGET_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx2,bmi,bmi2,lzcnt,popcnt")))

namespace zel {

namespace {

inline bool sameCaseless(uint8_t a, uint8_t b) { return ascii::toLower(a) == ascii::toLower(b); }

bool equalCaselessScalar(const uint8_t* a, const uint8_t* b, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (!sameCaseless(a[i], b[i])) return false;
    return true;
}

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

// 16 bytes with 'A'-'Z' turned into 'a'-'z'.
inline __m128i fold16(__m128i x) {
    const __m128i shifted = _mm_add_epi8(x, _mm_set1_epi8(int8_t(0x80 - 'A'))); // 'A'..'Z' -> -128..-103
    const __m128i upper = _mm_cmpgt_epi8(_mm_set1_epi8(int8_t(-128 + 26)), shifted);
    return _mm_or_si128(x, _mm_and_si128(upper, _mm_set1_epi8(int8_t(ascii::kCaseBit))));
}

inline __m128i loadu16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

inline bool same16(const uint8_t* a, const uint8_t* b) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(fold16(loadu16(a)), fold16(loadu16(b)))) == 0xFFFF;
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

// Candidates of the 16 positions from p (bit k: position p + k).
inline uint32_t candidates16(const uint8_t* p, int32_t lastOffset, __m128i fm, __m128i ft, __m128i lm, __m128i lt) {
    const __m128i a = _mm_cmpeq_epi8(_mm_or_si128(loadu16(p), fm), ft);
    const __m128i b = _mm_cmpeq_epi8(_mm_or_si128(loadu16(p + lastOffset), lm), lt);
    return uint32_t(_mm_movemask_epi8(_mm_and_si128(a, b)));
}

// The arguments every variant checks first; false: the answer is -1.
inline bool searchable(int32_t srcLen, int32_t needleLen) {
    return srcLen >= 1 && needleLen >= 1 && srcLen >= needleLen;
}

// Positions [from, to) one at a time, lowest first / highest first.
int32_t forwardOneByOne(const uint8_t* src, int32_t from, int32_t to, const uint8_t* needle, int32_t needleLen,
                        ByteFilter f, ByteFilter l) {
    for (int32_t i = from; i < to; ++i)
        if (passes(src[i], f) && passes(src[i + needleLen - 1], l) && equalCaseless(src + i, needle, needleLen))
            return i;
    return -1;
}

int32_t reverseOneByOne(const uint8_t* src, int32_t from, int32_t to, const uint8_t* needle, int32_t needleLen,
                        ByteFilter f, ByteFilter l) {
    for (int32_t i = to - 1; i >= from; --i)
        if (passes(src[i], f) && passes(src[i + needleLen - 1], l) && equalCaseless(src + i, needle, needleLen))
            return i;
    return -1;
}

} // namespace

// ---------------------------------------------------------------------------
// Reference

namespace scalar {

int32_t findCaselessForward(const uint8_t* src, int32_t srcLen, const uint8_t* needle, int32_t needleLen) {
    if (!searchable(srcLen, needleLen)) return -1;
    for (int32_t i = 0; i <= srcLen - needleLen; ++i)
        if (equalCaselessScalar(src + i, needle, needleLen)) return i;
    return -1;
}

int32_t findCaselessReverse(const uint8_t* src, int32_t srcLen, const uint8_t* needle, int32_t needleLen) {
    if (!searchable(srcLen, needleLen)) return -1;
    for (int32_t i = srcLen - needleLen; i >= 0; --i)
        if (equalCaselessScalar(src + i, needle, needleLen)) return i;
    return -1;
}

} // namespace scalar

// ---------------------------------------------------------------------------
// SSE2: 16 positions per step.

namespace sse2 {

int32_t findCaselessForward(const uint8_t* src, int32_t srcLen, const uint8_t* needle, int32_t needleLen) {
    if (!searchable(srcLen, needleLen)) return -1;
    const ByteFilter f = filterOf(needle[0]), l = filterOf(needle[needleLen - 1]);
    const __m128i fm = _mm_set1_epi8(int8_t(f.mask)), ft = _mm_set1_epi8(int8_t(f.target));
    const __m128i lm = _mm_set1_epi8(int8_t(l.mask)), lt = _mm_set1_epi8(int8_t(l.target));
    const int32_t positions = srcLen - needleLen + 1;
    const int32_t last = needleLen - 1;
    int32_t i = 0;
    for (; i + 16 <= positions; i += 16) {
        uint32_t m = candidates16(src + i, last, fm, ft, lm, lt);
        while (m != 0) {
            const int32_t at = i + __builtin_ctz(m);
            if (equalCaseless(src + at, needle, needleLen)) return at;
            m &= m - 1;
        }
    }
    return forwardOneByOne(src, i, positions, needle, needleLen, f, l);
}

int32_t findCaselessReverse(const uint8_t* src, int32_t srcLen, const uint8_t* needle, int32_t needleLen) {
    if (!searchable(srcLen, needleLen)) return -1;
    const ByteFilter f = filterOf(needle[0]), l = filterOf(needle[needleLen - 1]);
    const __m128i fm = _mm_set1_epi8(int8_t(f.mask)), ft = _mm_set1_epi8(int8_t(f.target));
    const __m128i lm = _mm_set1_epi8(int8_t(l.mask)), lt = _mm_set1_epi8(int8_t(l.target));
    const int32_t last = needleLen - 1;
    int32_t end = srcLen - needleLen + 1; // positions [0, end) are left
    for (; end >= 16; end -= 16) {
        uint32_t m = candidates16(src + end - 16, last, fm, ft, lm, lt);
        while (m != 0) {
            const int32_t at = end - 16 + (31 - __builtin_clz(m));
            if (equalCaseless(src + at, needle, needleLen)) return at;
            m &= ~(1u << (at - (end - 16)));
        }
    }
    return reverseOneByOne(src, 0, end, needle, needleLen, f, l);
}

} // namespace sse2

// ---------------------------------------------------------------------------
// AVX2: 32 positions per step, then one step of 16.

namespace avx2 {
namespace {

ZEL_TARGET_AVX2 inline uint32_t candidates32(const uint8_t* p, int32_t lastOffset, __m256i fm, __m256i ft,
                                              __m256i lm, __m256i lt) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + lastOffset));
    const __m256i a = _mm256_cmpeq_epi8(_mm256_or_si256(x, fm), ft);
    const __m256i b = _mm256_cmpeq_epi8(_mm256_or_si256(y, lm), lt);
    return uint32_t(_mm256_movemask_epi8(_mm256_and_si256(a, b)));
}

} // namespace

ZEL_TARGET_AVX2 int32_t findCaselessForward(const uint8_t* src, int32_t srcLen, const uint8_t* needle,
                                            int32_t needleLen) {
    if (!searchable(srcLen, needleLen)) return -1;
    const ByteFilter f = filterOf(needle[0]), l = filterOf(needle[needleLen - 1]);
    const __m256i fm = _mm256_set1_epi8(int8_t(f.mask)), ft = _mm256_set1_epi8(int8_t(f.target));
    const __m256i lm = _mm256_set1_epi8(int8_t(l.mask)), lt = _mm256_set1_epi8(int8_t(l.target));
    const int32_t positions = srcLen - needleLen + 1;
    const int32_t last = needleLen - 1;
    int32_t i = 0;
    for (; i + 32 <= positions; i += 32) {
        uint32_t m = candidates32(src + i, last, fm, ft, lm, lt);
        while (m != 0) {
            const int32_t at = i + int32_t(_tzcnt_u32(m));
            if (equalCaseless(src + at, needle, needleLen)) return at;
            m = _blsr_u32(m);
        }
    }
    if (i + 16 <= positions) {
        uint32_t m = candidates16(src + i, last, _mm256_castsi256_si128(fm), _mm256_castsi256_si128(ft),
                                  _mm256_castsi256_si128(lm), _mm256_castsi256_si128(lt));
        while (m != 0) {
            const int32_t at = i + int32_t(_tzcnt_u32(m));
            if (equalCaseless(src + at, needle, needleLen)) return at;
            m = _blsr_u32(m);
        }
        i += 16;
    }
    return forwardOneByOne(src, i, positions, needle, needleLen, f, l);
}

ZEL_TARGET_AVX2 int32_t findCaselessReverse(const uint8_t* src, int32_t srcLen, const uint8_t* needle,
                                            int32_t needleLen) {
    if (!searchable(srcLen, needleLen)) return -1;
    const ByteFilter f = filterOf(needle[0]), l = filterOf(needle[needleLen - 1]);
    const __m256i fm = _mm256_set1_epi8(int8_t(f.mask)), ft = _mm256_set1_epi8(int8_t(f.target));
    const __m256i lm = _mm256_set1_epi8(int8_t(l.mask)), lt = _mm256_set1_epi8(int8_t(l.target));
    const int32_t last = needleLen - 1;
    int32_t end = srcLen - needleLen + 1;
    for (; end >= 32; end -= 32) {
        uint32_t m = candidates32(src + end - 32, last, fm, ft, lm, lt);
        while (m != 0) {
            const int32_t bit = 31 - int32_t(_lzcnt_u32(m));
            if (equalCaseless(src + end - 32 + bit, needle, needleLen)) return end - 32 + bit;
            m &= ~(1u << bit);
        }
    }
    if (end >= 16) {
        uint32_t m = candidates16(src + end - 16, last, _mm256_castsi256_si128(fm), _mm256_castsi256_si128(ft),
                                  _mm256_castsi256_si128(lm), _mm256_castsi256_si128(lt));
        while (m != 0) {
            const int32_t bit = 31 - int32_t(_lzcnt_u32(m));
            if (equalCaseless(src + end - 16 + bit, needle, needleLen)) return end - 16 + bit;
            m &= ~(1u << bit);
        }
        end -= 16;
    }
    return reverseOneByOne(src, 0, end, needle, needleLen, f, l);
}

} // namespace avx2

// ---------------------------------------------------------------------------
// AVX-512: 64 positions per step, the rest under a lane mask.

namespace avx512 {
namespace {

// Candidates among the positions p + k for the lanes k set in lanes; the
// masked-out lanes are not read.
ZEL_TARGET_AVX512 inline uint64_t candidates64(const uint8_t* p, int32_t lastOffset, __mmask64 lanes, __m512i fm,
                                               __m512i ft, __m512i lm, __m512i lt) {
    const __m512i x = _mm512_maskz_loadu_epi8(lanes, p);
    const __m512i y = _mm512_maskz_loadu_epi8(lanes, p + lastOffset);
    const __mmask64 a = _mm512_mask_cmpeq_epi8_mask(lanes, _mm512_or_si512(x, fm), ft);
    return _mm512_mask_cmpeq_epi8_mask(a, _mm512_or_si512(y, lm), lt);
}

ZEL_TARGET_AVX512 inline __mmask64 lowLanes(int32_t n) {
    return n >= 64 ? ~__mmask64(0) : (__mmask64(1) << n) - 1;
}

} // namespace

ZEL_TARGET_AVX512 int32_t findCaselessForward(const uint8_t* src, int32_t srcLen, const uint8_t* needle,
                                              int32_t needleLen) {
    if (!searchable(srcLen, needleLen)) return -1;
    const ByteFilter f = filterOf(needle[0]), l = filterOf(needle[needleLen - 1]);
    const __m512i fm = _mm512_set1_epi8(int8_t(f.mask)), ft = _mm512_set1_epi8(int8_t(f.target));
    const __m512i lm = _mm512_set1_epi8(int8_t(l.mask)), lt = _mm512_set1_epi8(int8_t(l.target));
    const int32_t positions = srcLen - needleLen + 1;
    const int32_t last = needleLen - 1;
    for (int32_t i = 0; i < positions; i += 64) {
        uint64_t m = candidates64(src + i, last, lowLanes(positions - i), fm, ft, lm, lt);
        while (m != 0) {
            const int32_t at = i + int32_t(_tzcnt_u64(m));
            if (equalCaseless(src + at, needle, needleLen)) return at;
            m = _blsr_u64(m);
        }
    }
    return -1;
}

ZEL_TARGET_AVX512 int32_t findCaselessReverse(const uint8_t* src, int32_t srcLen, const uint8_t* needle,
                                              int32_t needleLen) {
    if (!searchable(srcLen, needleLen)) return -1;
    const ByteFilter f = filterOf(needle[0]), l = filterOf(needle[needleLen - 1]);
    const __m512i fm = _mm512_set1_epi8(int8_t(f.mask)), ft = _mm512_set1_epi8(int8_t(f.target));
    const __m512i lm = _mm512_set1_epi8(int8_t(l.mask)), lt = _mm512_set1_epi8(int8_t(l.target));
    const int32_t last = needleLen - 1;
    // Blocks of 64 positions from the end down; the lowest block holds the
    // 1..64 positions that remain and is read under a mask.
    for (int32_t end = srcLen - needleLen + 1; end > 0; end -= 64) {
        const int32_t base = end >= 64 ? end - 64 : 0;
        uint64_t m = candidates64(src + base, last, lowLanes(end - base), fm, ft, lm, lt);
        while (m != 0) {
            const int32_t bit = 63 - int32_t(_lzcnt_u64(m));
            if (equalCaseless(src + base + bit, needle, needleLen)) return base + bit;
            m &= ~(uint64_t(1) << bit);
        }
    }
    return -1;
}

} // namespace avx512

// ---------------------------------------------------------------------------
// Selector

int32_t findCaselessForward(const uint8_t* src, int32_t srcLen, const uint8_t* needle, int32_t needleLen) {
    switch (isaLevel()) {
    case IsaLevel::Avx512: return avx512::findCaselessForward(src, srcLen, needle, needleLen);
    case IsaLevel::Avx2: return avx2::findCaselessForward(src, srcLen, needle, needleLen);
    default: return sse2::findCaselessForward(src, srcLen, needle, needleLen);
    }
}

int32_t findCaselessReverse(const uint8_t* src, int32_t srcLen, const uint8_t* needle, int32_t needleLen) {
    switch (isaLevel()) {
    case IsaLevel::Avx512: return avx512::findCaselessReverse(src, srcLen, needle, needleLen);
    case IsaLevel::Avx2: return avx2::findCaselessReverse(src, srcLen, needle, needleLen);
    default: return sse2::findCaselessReverse(src, srcLen, needle, needleLen);
    }
}

} // namespace zel
