// Substring search forwards, backwards and in zero-terminated strings.
//
// The file holds the plain reference loops, the SSE2 search, the AVX2
// search and the selector, in that order, then the three exports. One-byte
// needles go to the byte scans of find_char.cpp.
//
// Method. With f the needle's first byte and l its last, candidate i of the
// text needs src[i] == f and src[i + needleLen - 1] == l. One vector compare
// of the text with f, and one of the text shifted by needleLen - 1 with l,
// give a mask of the candidates among 16 (or 32) positions at once; only those
// are verified byte for byte. Every load starts at a candidate position, or
// at one plus needleLen - 1, and candidate positions stop at P - 1 where
// P = srcLen - needleLen + 1, so no load reaches past the end of the text.
//
// One search is written over the level's vector (simd/levels.h compiles it
// for SSE, AVX2 and AVX-512). Once a vector and a pass fit, one unaligned
// vector settles the misaligned head; then each pass takes 64 positions
// (four 16-byte, two 32-byte or one 64-byte vector) with both filters, their
// candidate results combined so that a pass without a candidate costs one
// branch; then single vectors and a last vector that ends at the last
// candidate (its positions below are known not to match). Fewer positions
// than a vector go through 16-position pieces and then one piece of the
// rest in partial loads that stop at its end (simd.h loadBelow16), or on
// AVX-512 through one masked vector. Verification compares with
// overlapping loads that stay inside the needle (masked loads on AVX-512).
// Text needles have common first bytes (about one block in two holds an
// 'a'), so the branch per pass, not the compares, sets the speed: 64
// positions per pass instead of 16 took the SSE search of a 32-byte phrase
// in 64 KiB from about 7.0 to 2.4 microseconds on the development machine.
//
// Zero-terminated strings may not be read past their zeros, so both are
// counted with byte loads (64 unrolled, one compare and branch a byte). The
// needle is counted whole; one-byte needles go to the byte search of
// zero-terminated text. The text is counted a piece at a time, 128 bytes
// and then 512, 2048 and 4096 on, and each counted piece is searched before
// the count goes on (the last m - 1 bytes of a piece are searched again with
// the next), so a text is counted only to the piece in which the first
// occurrence ends. The export checks the pointers and jumps to the level's
// body (findZ), which counts the needle and the first piece inline; each
// byte's exit lands on the search with the count as a constant, and a text
// that ends within the first piece is searched right there (one masked
// vector on AVX-512 up to 64 bytes, one partial-load piece up to 16 bytes
// elsewhere). findZ calls nothing before it stores the answer: its slow
// ends (the one-byte needle, longer texts) are jumps to functions that
// store their own, so it saves no register. Measured against a plain byte
// count of both strings (the limit for byte loads; bench/find_bench, rows
// findz): a 16-byte text with a 4-byte needle takes 104 instructions and
// 11 taken jumps from the call to the return on AVX-512 (127 and 13 with a
// findShort leaf called from the export, 166 when both strings were
// counted whole first), 200 at 64 bytes (226). RATIOS_Z
#if !defined(ZEL_SIMD_PASS)
#include "strings/find.h"

#include <stddef.h>

#include "core/checks.h"
#include "core/impl.h"
#include "strings/find_char.h"
#include "strings/simd/simd.h"

namespace zel {

// ---------------------------------------------------------------------------
// Reference

namespace scalar {
namespace {

bool equalAt(const uint8_t* a, const uint8_t* b, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

} // namespace

int32_t findForward(const uint8_t* src, int32_t srcLen, const uint8_t* needle, int32_t needleLen) {
    if (srcLen < 1 || needleLen < 1 || srcLen < needleLen) return -1;
    for (int32_t i = 0; i <= srcLen - needleLen; ++i)
        if (equalAt(src + i, needle, needleLen)) return i;
    return -1;
}

int32_t findReverse(const uint8_t* src, int32_t srcLen, const uint8_t* needle, int32_t needleLen) {
    if (srcLen < 1 || needleLen < 1 || srcLen < needleLen) return -1;
    for (int32_t i = srcLen - needleLen; i >= 0; --i)
        if (equalAt(src + i, needle, needleLen)) return i;
    return -1;
}

} // namespace scalar

namespace {

// Index of the first zero in s[at..at + 64 * units), or -1. Byte loads
// only: a wider load could step past the terminator into memory that is
// not the caller's. Unrolled 64 times, a byte costs one compare and branch.
ZEL_ALWAYS_INLINE ptrdiff_t zeroIn(const uint8_t* s, ptrdiff_t at, ptrdiff_t units) {
    for (const uint8_t* p = s + at; units-- > 0; p += 64) {
#pragma GCC unroll 64
        for (int32_t k = 0; k < 64; ++k)
            if (p[k] == 0) return p - s + k;
    }
    return -1;
}

constexpr ptrdiff_t kFirstUnits = 2; // the first piece counted: 128 bytes
constexpr ptrdiff_t kMaxUnits = 64;  // later pieces 512 bytes, growing 4 times a step to 4 KiB

} // namespace

} // namespace zel

#define ZEL_SIMD_FAMILY "strings/find.cpp"
#include "strings/simd/levels.h"

#else
// ---------------------------------------------------------------------------
// Variants, once per level

namespace {

constexpr int32_t W = Vec::W;
constexpr int32_t kPass = 64;               // positions per pass
constexpr int32_t kPerPass = kPass / W;     // vectors per pass
constexpr int32_t kAlignPositions = kPass + 2 * W - 1; // a whole pass survives the alignment vector

ZEL_ALWAYS_INLINE bool same16(const uint8_t* t, const uint8_t* nd) { return V128::allZero(V128::xor_(V128::load(t), V128::load(nd))); }

// t[0..n) == nd[0..n) for n >= 2. The last piece of each size overlaps the
// one before it instead of reading past n. Inlined so that a candidate costs
// no call (and no spill of the broadcast vectors).
ZEL_ALWAYS_INLINE bool verify(const uint8_t* t, const uint8_t* nd, int32_t n) {
    if (n >= W) {
        const int32_t tail = n - W;
        for (int32_t i = 0; i < tail; i += W)
            if (!Vec::allZero(Vec::xor_(Vec::load(t + i), Vec::load(nd + i)))) return false;
        return Vec::allZero(Vec::xor_(Vec::load(t + tail), Vec::load(nd + tail)));
    }
#if ZEL_SIMD_MASKED
    return Vec::none(Vec::cmpneIn(Vec::lanes(n), Vec::loadBelow(t, n), Vec::loadBelow(nd, n)));
#else
    if (n >= 16) return same16(t, nd) && same16(t + n - 16, nd + n - 16);
    if (n >= 8) return load64(t) == load64(nd) && load64(t + n - 8) == load64(nd + n - 8);
    if (n >= 4) return load32(t) == load32(nd) && load32(t + n - 4) == load32(nd + n - 4);
    return t[0] == nd[0] && t[n / 2] == nd[n / 2] && t[n - 1] == nd[n - 1];
#endif
}

// Candidates of mask m (bit k = candidate at p + k), lowest first; the
// index from src, or -1.
ZEL_ALWAYS_INLINE int32_t firstVerified(uint64_t m, const uint8_t* p, const uint8_t* src, const uint8_t* needle,
                                        int32_t nLen) {
    for (; m != 0; m &= m - 1) {
        const uint8_t* c = p + lowBit(m);
        if (verify(c, needle, nLen)) return int32_t(c - src);
    }
    return -1;
}

// Highest first.
ZEL_ALWAYS_INLINE int32_t lastVerified(uint64_t m, const uint8_t* p, const uint8_t* src, const uint8_t* needle,
                                       int32_t nLen) {
    while (m != 0) {
        const int b = highBit(m);
        if (verify(p + b, needle, nLen)) return int32_t(p + b - src);
        m &= ~(uint64_t(1) << b);
    }
    return -1;
}

// Candidates among the positions at p: the text holds f there and,
// needleLen - 1 bytes on, l.
struct Filter {
    typename Vec::T f, l;
    ptrdiff_t shift;
    __m128i f16, l16;
    Filter(uint8_t first, uint8_t last, int32_t needleLen)
        : f(Vec::set1(first)), l(Vec::set1(last)), shift(needleLen - 1), f16(V128::set1(first)),
          l16(V128::set1(last)) {}
    ZEL_ALWAYS_INLINE typename Vec::Cmp at(const uint8_t* p) const {
        return Vec::and_(Vec::cmpeq(Vec::load(p), f), Vec::cmpeq(Vec::load(p + shift), l));
    }
    ZEL_ALWAYS_INLINE uint64_t mask(const uint8_t* p) const { return Vec::bits(at(p)); }
    // A whole pass of 64 positions, or 0 at once when it holds no candidate.
    ZEL_ALWAYS_INLINE uint64_t pass(const uint8_t* p) const {
        typename Vec::Cmp c[kPerPass];
        for (int32_t k = 0; k < kPerPass; ++k) c[k] = at(p + k * W);
        typename Vec::Cmp any = c[0];
        for (int32_t k = 1; k < kPerPass; ++k) any = Vec::or_(any, c[k]);
        if (__builtin_expect(Vec::none(any), 1)) return 0;
        uint64_t m = 0;
        for (int32_t k = 0; k < kPerPass; ++k) m |= uint64_t(Vec::bits(c[k])) << (k * W);
        return m;
    }
#if ZEL_SIMD_MASKED
    // The first n < W positions at p.
    ZEL_ALWAYS_INLINE uint64_t maskBelowW(const uint8_t* p, int32_t n) const {
        const typename Vec::Cmp k = Vec::lanes(n);
        return Vec::bits(Vec::and_(Vec::cmpeqIn(k, Vec::loadBelow(p, n), f), Vec::cmpeqIn(k, Vec::loadBelow(p + shift, n), l)));
    }
#else
    ZEL_ALWAYS_INLINE uint32_t mask16(const uint8_t* p) const {
        return V128::bits(V128::and_(V128::cmpeq(V128::load(p), f16), V128::cmpeq(V128::load(p + shift), l16)));
    }
    // The first n < 16 positions at p, in partial loads that stop at n.
    ZEL_ALWAYS_INLINE uint32_t maskBelow16(const uint8_t* p, int32_t n) const {
        return V128::bits(V128::and_(V128::cmpeq(loadBelow16(p, n), f16), V128::cmpeq(loadBelow16(p + shift, n), l16))) &
               uint32_t(maskBelow(n));
    }
#endif
};

} // namespace

int32_t findForward(const uint8_t* src, int32_t srcLen, const uint8_t* needle, int32_t needleLen) {
    if (srcLen < 1 || needleLen < 1 || srcLen < needleLen) return -1;
    if (needleLen == 1) return scanForward(src, srcLen, needle[0]);
    const Filter flt(needle[0], needle[needleLen - 1], needleLen);
    const uint8_t* p = src;
    const uint8_t* const end = src + (srcLen - needleLen + 1); // past the last candidate
    int32_t r;
    if (end - p >= kAlignPositions) {
        if (const int32_t mis = int32_t(reinterpret_cast<uintptr_t>(p) & uintptr_t(W - 1))) {
            if ((r = firstVerified(flt.mask(p), p, src, needle, needleLen)) >= 0) return r;
            p += W - mis;
        }
        for (; end - p >= kPass; p += kPass)
            if (const uint64_t m = flt.pass(p))
                if ((r = firstVerified(m, p, src, needle, needleLen)) >= 0) return r;
    }
    for (; end - p >= W; p += W)
        if ((r = firstVerified(flt.mask(p), p, src, needle, needleLen)) >= 0) return r;
    if (p == end) return -1;
#if ZEL_SIMD_MASKED
    return firstVerified(flt.maskBelowW(p, int32_t(end - p)), p, src, needle, needleLen);
#else
    if (end - src >= W) return firstVerified(flt.mask(end - W), end - W, src, needle, needleLen);
    if constexpr (W > 16) {
        for (; end - p >= 16; p += 16)
            if ((r = firstVerified(flt.mask16(p), p, src, needle, needleLen)) >= 0) return r;
    }
    if (p == end) return -1;
    return firstVerified(flt.maskBelow16(p, int32_t(end - p)), p, src, needle, needleLen);
#endif
}

namespace {

// The first index of needle nd (m >= 2 bytes) in the zero-terminated text
// src, whose first 64 * kFirstUnits bytes hold no zero, into *outIndex.
// Each counted piece is searched before the count goes on, so the count
// stops in the piece in which the first occurrence ends. Candidates below
// `from` are settled.
[[gnu::noinline]] ZelResult findAfterFirstPiece(const uint8_t* src, const uint8_t* nd, int32_t m, int32_t* outIndex) {
    ptrdiff_t known = 64 * kFirstUnits, from = 0, units = kFirstUnits;
    int32_t r;
    for (;;) {
        if (known - from >= m) {
            if ((r = findForward(src + from, int32_t(known - from), nd, m)) >= 0) break;
            from = known - m + 1;
        }
        units = units * 4 < kMaxUnits ? units * 4 : kMaxUnits;
        const ptrdiff_t z = zeroIn(src, known, units);
        if (z >= 0) {
            r = z - from >= m ? findForward(src + from, int32_t(z - from), nd, m) : -1;
            break;
        }
        known += 64 * units;
    }
    *outIndex = r >= 0 ? int32_t(from + r) : -1;
    return zelOk;
}

// The slow ends of findZ, out of line so that findZ saves no register:
// each stores the answer itself and is reached by a jump.
[[gnu::noinline]] ZelResult findCountedInto(const uint8_t* src, int32_t n, const uint8_t* nd, int32_t m,
                                            int32_t* outIndex) {
    *outIndex = findForward(src, n, nd, m);
    return zelOk;
}

[[gnu::noinline]] ZelResult findByteInto(const uint8_t* src, uint8_t ch, int32_t* outIndex) {
    *outIndex = zeroTerminatedFind(src, ch);
    return zelOk;
}

} // namespace

// The zero-terminated search's body at this level, once the export has
// checked the arguments. The needle is counted first; one-byte needles go
// to the byte search of zero-terminated text. A text whose zero comes
// within the first piece is then searched as a counted string at once, and
// a short one right here, with no call before the answer is stored: up to
// 64 bytes in one masked vector on AVX-512, up to 16 in the partial loads
// elsewhere.
[[gnu::noinline]] ZelResult findZ(const uint8_t* src, const uint8_t* nd, int32_t* outIndex) {
    if (nd[0] == 0 || nd[1] == 0) {
        if (nd[0] != 0) return findByteInto(src, nd[0], outIndex);
        *outIndex = -1;
        return zelOk;
    }
    ptrdiff_t m;
    for (ptrdiff_t at = 2; (m = zeroIn(nd, at, 1)) < 0; at += 64) {
    }
    // The first piece's count, written out here so that each byte's exit
    // lands on the search with the count as a constant.
    int32_t n = -1;
#pragma GCC unroll 128
    for (int32_t i = 0; i < 64 * kFirstUnits; ++i)
        if (src[i] == 0) {
            n = i;
            break;
        }
    if (n < 0) return findAfterFirstPiece(src, nd, int32_t(m), outIndex);
    const int32_t k = int32_t(m);
#if ZEL_SIMD_MASKED
    if (n <= W) {
#else
    if (n <= 16) {
#endif
        if (n < k) {
            *outIndex = -1;
            return zelOk;
        }
        const Filter flt(nd[0], nd[k - 1], k);
#if ZEL_SIMD_MASKED
        *outIndex = firstVerified(flt.maskBelowW(src, n - k + 1), src, src, nd, k);
#else
        *outIndex = firstVerified(flt.maskBelow16(src, n - k + 1), src, src, nd, k);
#endif
        return zelOk;
    }
    return findCountedInto(src, n, nd, k, outIndex);
}

int32_t findReverse(const uint8_t* src, int32_t srcLen, const uint8_t* needle, int32_t needleLen) {
    if (srcLen < 1 || needleLen < 1 || srcLen < needleLen) return -1;
    if (needleLen == 1) return scanReverse(src, srcLen, needle[0]);
    const Filter flt(needle[0], needle[needleLen - 1], needleLen);
    const uint8_t* const end = src + (srcLen - needleLen + 1);
    const uint8_t* e = end; // candidates left: [src, e)
    int32_t r;
    if (e - src >= kAlignPositions) {
        if (const int32_t mis = int32_t(reinterpret_cast<uintptr_t>(e) & uintptr_t(W - 1))) {
            if ((r = lastVerified(flt.mask(e - W), e - W, src, needle, needleLen)) >= 0) return r;
            e -= mis;
        }
        for (; e - src >= kPass; e -= kPass)
            if (const uint64_t m = flt.pass(e - kPass))
                if ((r = lastVerified(m, e - kPass, src, needle, needleLen)) >= 0) return r;
    }
    for (; e - src >= W; e -= W)
        if ((r = lastVerified(flt.mask(e - W), e - W, src, needle, needleLen)) >= 0) return r;
    if (e == src) return -1;
#if ZEL_SIMD_MASKED
    return lastVerified(flt.maskBelowW(src, int32_t(e - src)), src, src, needle, needleLen);
#else
    if (end - src >= W) return lastVerified(flt.mask(src), src, src, needle, needleLen);
    if constexpr (W > 16) {
        for (; e - src >= 16; e -= 16)
            if ((r = lastVerified(flt.mask16(e - 16), e - 16, src, needle, needleLen)) >= 0) return r;
    }
    if (e == src) return -1;
    return lastVerified(flt.maskBelow16(src, int32_t(e - src)), src, src, needle, needleLen);
#endif
}

#endif
#if !defined(ZEL_SIMD_PASS)
// ---------------------------------------------------------------------------
// Selection and exports

namespace zel {

int32_t findForward(const uint8_t* src, int32_t srcLen, const uint8_t* needle, int32_t needleLen) {
    return simd::call<sse2::findForward, avx2::findForward, avx512::findForward>(src, srcLen, needle, needleLen);
}

int32_t findReverse(const uint8_t* src, int32_t srcLen, const uint8_t* needle, int32_t needleLen) {
    return simd::call<sse2::findReverse, avx2::findReverse, avx512::findReverse>(src, srcLen, needle, needleLen);
}

} // namespace zel

ZelResult ownsFind_8u(const uint8_t* src, int32_t srcLen, const uint8_t* needle, int32_t needleLen,
                      int32_t* outIndex) {
    if (ZelResult st = zel::checkPointersLengths(zel::Pointers(src, needle, outIndex), srcLen, needleLen))
        return st;
    *outIndex = zel::findForward(src, srcLen, needle, needleLen);
    return zelOk;
}

ZelResult ownsFindRev_8u(const uint8_t* src, int32_t srcLen, const uint8_t* needle, int32_t needleLen,
                         int32_t* outIndex) {
    if (ZelResult st = zel::checkPointersLengths(zel::Pointers(src, needle, outIndex), srcLen, needleLen))
        return st;
    *outIndex = zel::findReverse(src, srcLen, needle, needleLen);
    return zelOk;
}

// Null strings fail first; then the checks of the counted search, where
// only a null outIndex can fail (a count is never negative).
ZelResult ownsFind_Z_8u(const uint8_t* srcZ, const uint8_t* needleZ, int32_t* outIndex) {
    if (srcZ == nullptr) [[unlikely]]
        return zelErrNullPtr;
    if (needleZ == nullptr) [[unlikely]]
        return zelErrNullPtr;
    if (outIndex == nullptr) [[unlikely]]
        return zelErrNullPtr;
    return zel::simd::call<zel::sse2::findZ, zel::avx2::findZ, zel::avx512::findZ>(srcZ, needleZ, outIndex);
}
#endif
