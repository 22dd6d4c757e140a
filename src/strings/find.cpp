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
// The SSE2 variant walks aligned blocks of 16 positions once there are at
// least 31 of them (four blocks per pass while they last, so that a pass
// without a candidate costs one branch), filtering by both bytes there and
// by f alone in the alignment piece and the 16/8/4 remainder pieces. Its
// verification compares 64-byte blocks for needles from 79 bytes on (needle
// side aligned) and a 32/16/8-byte ladder below. The AVX2 variant aligns to
// 32 bytes, takes 64 positions per pass with both filters everywhere, and
// verifies with overlapping loads that stay inside the needle. Text needles
// have common first bytes (about one block in two holds an 'a'), so the
// branch per pass, not the compares, sets the speed: four SSE2 blocks per
// pass instead of one took the 64 KiB search for a 32-byte phrase from about
// 7.0 to 2.4 microseconds on the development machine.
#include "strings/find.h"

#include <stddef.h>

#include "core/checks.h"
#include "core/impl.h"
#include "strings/byte_masks.h"
#include "strings/find_char.h"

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

// ---------------------------------------------------------------------------
// SSE2

namespace sse2 {
namespace {

using namespace masks;

constexpr int32_t kBlockPositions = 31;   // 16 + 15: one aligned block survives the alignment piece
constexpr int32_t kLongNeedle = 79;       // 64 + 15: one 64-byte block survives the alignment step

inline bool same16(const uint8_t* t, const uint8_t* nd) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(load16(t), load16(nd))) == 0xFFFF;
}

// t[0..n) == nd[0..n), stopping at the first block that differs. Inlined
// so that a candidate costs no call.
[[gnu::always_inline]] inline bool verify(const uint8_t* t, const uint8_t* nd, int32_t n) {
    if (n >= kLongNeedle) {
        if (const int32_t mis = int32_t(reinterpret_cast<uintptr_t>(nd) & 15)) {
            if (!same16(t, nd)) return false;
            t += 16 - mis;
            nd += 16 - mis;
            n -= 16 - mis;
        }
        for (int32_t blocks = n / 64; blocks > 0; --blocks, t += 64, nd += 64) {
            const __m128i a = _mm_cmpeq_epi8(load16(t), load16a(nd));
            const __m128i b = _mm_cmpeq_epi8(load16(t + 16), load16a(nd + 16));
            const __m128i c = _mm_cmpeq_epi8(load16(t + 32), load16a(nd + 32));
            const __m128i d = _mm_cmpeq_epi8(load16(t + 48), load16a(nd + 48));
            if (_mm_movemask_epi8(_mm_and_si128(_mm_and_si128(a, b), _mm_and_si128(c, d))) != 0xFFFF)
                return false;
        }
        n &= 63;
    }
    if (n >= 32) {
        if (!same16(t, nd) || !same16(t + 16, nd + 16)) return false;
        t += 32;
        nd += 32;
        n -= 32;
    }
    if (n >= 16) {
        if (!same16(t, nd)) return false;
        t += 16;
        nd += 16;
        n -= 16;
    }
    if (n >= 8) {
        if (load64(t) != load64(nd)) return false;
        t += 8;
        nd += 8;
        n -= 8;
    }
    for (; n > 0; --n)
        if (*t++ != *nd++) return false;
    return true;
}

// Lanes of the aligned block at p whose candidate has f at p and l at q.
inline __m128i bothAt(const uint8_t* p, const uint8_t* q, __m128i vf, __m128i vl) {
    return _mm_and_si128(_mm_cmpeq_epi8(load16a(p), vf), _mm_cmpeq_epi8(load16(q), vl));
}

// Candidates of mask m (bit k = position base + k), lowest first.
[[gnu::always_inline]] inline int32_t firstVerified(uint32_t m, int32_t base, const uint8_t* src, const uint8_t* needle, int32_t nLen) {
    for (; m != 0; m &= m - 1) {
        const int32_t i = base + lowBit(m);
        if (verify(src + i, needle, nLen)) return i;
    }
    return -1;
}

// Candidates of mask m, highest first.
[[gnu::always_inline]] inline int32_t lastVerified(uint32_t m, int32_t base, const uint8_t* src, const uint8_t* needle, int32_t nLen) {
    while (m != 0) {
        const int b = highBit(m);
        const int32_t i = base + b;
        if (verify(src + i, needle, nLen)) return i;
        m &= ~(1u << b);
    }
    return -1;
}

} // namespace

int32_t findForward(const uint8_t* src, int32_t srcLen, const uint8_t* needle, int32_t needleLen) {
    if (srcLen < 1 || needleLen < 1 || srcLen < needleLen) return -1;
    if (needleLen == 1) return scanForward(src, srcLen, needle[0]);
    const uint8_t f = needle[0];
    const __m128i vf = _mm_set1_epi8(char(f));
    const __m128i vl = _mm_set1_epi8(char(needle[needleLen - 1]));
    const uint8_t* last = src + needleLen - 1; // last[i]: the byte under the needle's last byte at candidate i
    int32_t pos = 0;
    int32_t left = srcLen - needleLen + 1; // candidates from pos on
    int32_t r;
    if (left >= kBlockPositions) {
        if (const int32_t mis = int32_t(reinterpret_cast<uintptr_t>(src) & 15)) {
            if ((r = firstVerified(eq16(src, vf), 0, src, needle, needleLen)) >= 0) return r;
            pos = 16 - mis;
            left -= pos;
        }
        int32_t blocks = left / 16;
        // Four blocks per pass, their candidate masks OR-ed so that a pass
        // without a candidate costs a single branch; then single blocks.
        for (; blocks >= 4; blocks -= 4, pos += 64) {
            const __m128i a = bothAt(src + pos, last + pos, vf, vl);
            const __m128i b = bothAt(src + pos + 16, last + pos + 16, vf, vl);
            const __m128i c = bothAt(src + pos + 32, last + pos + 32, vf, vl);
            const __m128i d = bothAt(src + pos + 48, last + pos + 48, vf, vl);
            if (__builtin_expect(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0, 1))
                continue;
            const __m128i block[4] = {a, b, c, d};
            for (int k = 0; k < 4; ++k)
                if ((r = firstVerified(uint32_t(_mm_movemask_epi8(block[k])), pos + 16 * k, src, needle, needleLen)) >= 0)
                    return r;
        }
        for (; blocks > 0; --blocks, pos += 16) {
            uint32_t m = eq16a(src + pos, vf);
            if (m == 0) continue;
            m &= eq16(last + pos, vl);
            if ((r = firstVerified(m, pos, src, needle, needleLen)) >= 0) return r;
        }
        left &= 15;
    }
    if (left >= 16) {
        if ((r = firstVerified(eq16(src + pos, vf), pos, src, needle, needleLen)) >= 0) return r;
        pos += 16;
        left -= 16;
    }
    if (left >= 8) {
        if ((r = firstVerified(eq8(src + pos, vf), pos, src, needle, needleLen)) >= 0) return r;
        pos += 8;
        left -= 8;
    }
    if (left >= 4) {
        if ((r = firstVerified(eq4(src + pos, vf), pos, src, needle, needleLen)) >= 0) return r;
        pos += 4;
        left -= 4;
    }
    for (; left > 0; --left, ++pos)
        if (src[pos] == f && verify(src + pos, needle, needleLen)) return pos;
    return -1;
}

int32_t findReverse(const uint8_t* src, int32_t srcLen, const uint8_t* needle, int32_t needleLen) {
    if (srcLen < 1 || needleLen < 1 || srcLen < needleLen) return -1;
    if (needleLen == 1) return scanReverse(src, srcLen, needle[0]);
    const uint8_t f = needle[0];
    const __m128i vf = _mm_set1_epi8(char(f));
    const __m128i vl = _mm_set1_epi8(char(needle[needleLen - 1]));
    const uint8_t* last = src + needleLen - 1;
    const int32_t count = srcLen - needleLen + 1;
    int32_t top = count; // candidates left: [0, top)
    int32_t r;
    if (count >= kBlockPositions) {
        if (const int32_t mis = int32_t(reinterpret_cast<uintptr_t>(src + count) & 15)) {
            if ((r = lastVerified(eq16(src + count - 16, vf), count - 16, src, needle, needleLen)) >= 0) return r;
            top -= mis;
        }
        int32_t blocks = top / 16;
        for (; blocks >= 4; blocks -= 4) {
            top -= 64;
            const __m128i a = bothAt(src + top, last + top, vf, vl);
            const __m128i b = bothAt(src + top + 16, last + top + 16, vf, vl);
            const __m128i c = bothAt(src + top + 32, last + top + 32, vf, vl);
            const __m128i d = bothAt(src + top + 48, last + top + 48, vf, vl);
            if (__builtin_expect(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0, 1))
                continue;
            const __m128i block[4] = {a, b, c, d};
            for (int k = 3; k >= 0; --k)
                if ((r = lastVerified(uint32_t(_mm_movemask_epi8(block[k])), top + 16 * k, src, needle, needleLen)) >= 0)
                    return r;
        }
        for (; blocks > 0; --blocks) {
            top -= 16;
            uint32_t m = eq16a(src + top, vf);
            if (m == 0) continue;
            m &= eq16(last + top, vl);
            if ((r = lastVerified(m, top, src, needle, needleLen)) >= 0) return r;
        }
    }
    if (top >= 16) {
        top -= 16;
        if ((r = lastVerified(eq16(src + top, vf), top, src, needle, needleLen)) >= 0) return r;
    }
    if (top >= 8) {
        top -= 8;
        if ((r = lastVerified(eq8(src + top, vf), top, src, needle, needleLen)) >= 0) return r;
    }
    if (top >= 4) {
        top -= 4;
        if ((r = lastVerified(eq4(src + top, vf), top, src, needle, needleLen)) >= 0) return r;
    }
    while (top > 0) {
        --top;
        if (src[top] == f && verify(src + top, needle, needleLen)) return top;
    }
    return -1;
}

} // namespace sse2

// ---------------------------------------------------------------------------
// AVX2

#if defined(__AVX2__)
namespace avx2 {
namespace {

using namespace masks;

constexpr int32_t kAlignPositions = 95; // 32 + 63: one whole 64-position step survives the alignment piece

inline bool same32(const uint8_t* t, const uint8_t* nd) {
    const __m256i x = _mm256_xor_si256(load32v(t), load32v(nd));
    return _mm256_testz_si256(x, x) != 0;
}
inline bool same16(const uint8_t* t, const uint8_t* nd) {
    const __m128i x = _mm_xor_si128(load16(t), load16(nd));
    return _mm_testz_si128(x, x) != 0;
}

// t[0..n) == nd[0..n) for n >= 2. The last piece of each size overlaps the
// one before it instead of reading past n. Inlined so that a candidate costs
// no call (and no spill of the broadcast vectors).
[[gnu::always_inline]] inline bool verify(const uint8_t* t, const uint8_t* nd, int32_t n) {
    if (n >= 32) {
        const int32_t tail = n - 32;
        for (int32_t i = 0; i < tail; i += 32)
            if (!same32(t + i, nd + i)) return false;
        return same32(t + tail, nd + tail);
    }
    if (n >= 16) return same16(t, nd) && same16(t + n - 16, nd + n - 16);
    if (n >= 8) return load64(t) == load64(nd) && load64(t + n - 8) == load64(nd + n - 8);
    if (n >= 4) return load32(t) == load32(nd) && load32(t + n - 4) == load32(nd + n - 4);
    return t[0] == nd[0] && t[n / 2] == nd[n / 2] && t[n - 1] == nd[n - 1];
}

// Candidates of mask m (bit k = candidate at p + k), lowest first; the
// index from src, or -1.
template <class Mask>
[[gnu::always_inline]] inline int32_t firstVerified(Mask m, const uint8_t* p, const uint8_t* src,
                                                    const uint8_t* needle, int32_t nLen) {
    for (; m != 0; m &= m - 1) {
        const uint8_t* c = p + __builtin_ctzll(uint64_t(m));
        if (verify(c, needle, nLen)) return int32_t(c - src);
    }
    return -1;
}

// Highest first.
template <class Mask>
[[gnu::always_inline]] inline int32_t lastVerified(Mask m, const uint8_t* p, const uint8_t* src,
                                                   const uint8_t* needle, int32_t nLen) {
    uint64_t w = uint64_t(m);
    while (w != 0) {
        const int b = 63 - __builtin_clzll(w);
        if (verify(p + b, needle, nLen)) return int32_t(p + b - src);
        w &= ~(uint64_t(1) << b);
    }
    return -1;
}

// Candidate vectors for the 32 positions at p: lanes where the text holds f
// and, needleLen - 1 bytes on, l.
struct Filter {
    __m256i f, l;
    ptrdiff_t shift;
    __m256i at(const uint8_t* p) const {
        return _mm256_and_si256(_mm256_cmpeq_epi8(load32v(p), f), _mm256_cmpeq_epi8(load32v(p + shift), l));
    }
    uint32_t mask32(const uint8_t* p) const { return uint32_t(_mm256_movemask_epi8(at(p))); }
    uint32_t mask16(const uint8_t* p) const {
        return eq16(p, _mm256_castsi256_si128(f)) & eq16(p + shift, _mm256_castsi256_si128(l));
    }
    uint32_t mask8(const uint8_t* p) const {
        return eq8(p, _mm256_castsi256_si128(f)) & eq8(p + shift, _mm256_castsi256_si128(l));
    }
    uint32_t mask4(const uint8_t* p) const {
        return eq4(p, _mm256_castsi256_si128(f)) & eq4(p + shift, _mm256_castsi256_si128(l));
    }
};

inline uint64_t pair(__m256i lo, __m256i hi) {
    return uint64_t(uint32_t(_mm256_movemask_epi8(lo))) | (uint64_t(uint32_t(_mm256_movemask_epi8(hi))) << 32);
}

} // namespace

int32_t findForward(const uint8_t* src, int32_t srcLen, const uint8_t* needle, int32_t needleLen) {
    if (srcLen < 1 || needleLen < 1 || srcLen < needleLen) return -1;
    if (needleLen == 1) return scanForward(src, srcLen, needle[0]);
    const uint8_t f = needle[0], l = needle[needleLen - 1];
    const Filter flt{_mm256_set1_epi8(char(f)), _mm256_set1_epi8(char(l)), needleLen - 1};
    const uint8_t* p = src;
    const uint8_t* const end = src + (srcLen - needleLen + 1); // past the last candidate
    int32_t r;
    if (end - p >= kAlignPositions) {
        if (const int32_t mis = int32_t(reinterpret_cast<uintptr_t>(p) & 31)) {
            if ((r = firstVerified(flt.mask32(p), p, src, needle, needleLen)) >= 0) return r;
            p += 32 - mis;
        }
        for (; end - p >= 64; p += 64) {
            const __m256i a = flt.at(p), b = flt.at(p + 32);
            const __m256i any = _mm256_or_si256(a, b);
            if (__builtin_expect(_mm256_testz_si256(any, any), 1)) continue;
            if ((r = firstVerified(pair(a, b), p, src, needle, needleLen)) >= 0) return r;
        }
    }
    for (; end - p >= 32; p += 32)
        if ((r = firstVerified(flt.mask32(p), p, src, needle, needleLen)) >= 0) return r;
    if (end - p >= 16) {
        if ((r = firstVerified(flt.mask16(p), p, src, needle, needleLen)) >= 0) return r;
        p += 16;
    }
    if (end - p >= 8) {
        if ((r = firstVerified(flt.mask8(p), p, src, needle, needleLen)) >= 0) return r;
        p += 8;
    }
    if (end - p >= 4) {
        if ((r = firstVerified(flt.mask4(p), p, src, needle, needleLen)) >= 0) return r;
        p += 4;
    }
    for (; p < end; ++p)
        if (p[0] == f && p[needleLen - 1] == l && verify(p, needle, needleLen)) return int32_t(p - src);
    return -1;
}

int32_t findReverse(const uint8_t* src, int32_t srcLen, const uint8_t* needle, int32_t needleLen) {
    if (srcLen < 1 || needleLen < 1 || srcLen < needleLen) return -1;
    if (needleLen == 1) return scanReverse(src, srcLen, needle[0]);
    const uint8_t f = needle[0], l = needle[needleLen - 1];
    const Filter flt{_mm256_set1_epi8(char(f)), _mm256_set1_epi8(char(l)), needleLen - 1};
    const uint8_t* e = src + (srcLen - needleLen + 1); // candidates left: [src, e)
    int32_t r;
    if (e - src >= kAlignPositions) {
        if (const int32_t mis = int32_t(reinterpret_cast<uintptr_t>(e) & 31)) {
            if ((r = lastVerified(flt.mask32(e - 32), e - 32, src, needle, needleLen)) >= 0) return r;
            e -= mis;
        }
        for (; e - src >= 64; e -= 64) {
            const __m256i a = flt.at(e - 64), b = flt.at(e - 32);
            const __m256i any = _mm256_or_si256(a, b);
            if (__builtin_expect(_mm256_testz_si256(any, any), 1)) continue;
            if ((r = lastVerified(pair(a, b), e - 64, src, needle, needleLen)) >= 0) return r;
        }
    }
    for (; e - src >= 32; e -= 32)
        if ((r = lastVerified(flt.mask32(e - 32), e - 32, src, needle, needleLen)) >= 0) return r;
    if (e - src >= 16) {
        e -= 16;
        if ((r = lastVerified(flt.mask16(e), e, src, needle, needleLen)) >= 0) return r;
    }
    if (e - src >= 8) {
        e -= 8;
        if ((r = lastVerified(flt.mask8(e), e, src, needle, needleLen)) >= 0) return r;
    }
    if (e - src >= 4) {
        e -= 4;
        if ((r = lastVerified(flt.mask4(e), e, src, needle, needleLen)) >= 0) return r;
    }
    while (e > src) {
        --e;
        if (e[0] == f && e[needleLen - 1] == l && verify(e, needle, needleLen)) return int32_t(e - src);
    }
    return -1;
}

} // namespace avx2
#endif

// ---------------------------------------------------------------------------
// Selection: the widest variant compiled in. AVX2 over SSE2, measured with
// bench/find_bench on the development machine for phrases of 4 to 64 bytes:
// 1.1-1.5 us against 1.9-4.1 us for 64 KiB of prose.

int32_t findForward(const uint8_t* src, int32_t srcLen, const uint8_t* needle, int32_t needleLen) {
#if defined(__AVX2__)
    return avx2::findForward(src, srcLen, needle, needleLen);
#else
    return sse2::findForward(src, srcLen, needle, needleLen);
#endif
}

int32_t findReverse(const uint8_t* src, int32_t srcLen, const uint8_t* needle, int32_t needleLen) {
#if defined(__AVX2__)
    return avx2::findReverse(src, srcLen, needle, needleLen);
#else
    return sse2::findReverse(src, srcLen, needle, needleLen);
#endif
}

} // namespace zel

// ---------------------------------------------------------------------------
// Exports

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

ZelResult ownsFind_Z_8u(const uint8_t* srcZ, const uint8_t* needleZ, int32_t* outIndex) {
    if (srcZ == nullptr || needleZ == nullptr) return zelErrNullPtr;
    return ownsFind_8u(srcZ, zel::zeroTerminatedLength(srcZ), needleZ, zel::zeroTerminatedLength(needleZ),
                       outIndex);
}
