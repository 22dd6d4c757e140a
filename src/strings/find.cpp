// Substring search forwards, backwards and in zero-terminated strings.
//
// The file holds the plain reference loops, the SSE2 search, the AVX2
// search and the selector, in that order, then the three exports. One-byte
// needles go to the byte scans of find_char.cpp.
//
// Method. With f the needle's first byte and l its last, candidate i of the
// text needs src[i] == f and src[i + needleLen - 1] == l. One vector compare
// of the text with f, and one of the text shifted by needleLen - 1 with l,
// give a mask of the candidates among 16 (32) positions at once; only those
// are verified byte for byte. Every load starts at a candidate position, or
// at one plus needleLen - 1, and candidate positions stop at P - 1 where
// P = srcLen - needleLen + 1, so no load reaches past the end of the text.
//
// The SSE2 variant walks aligned blocks of 16 positions once there are at
// least 31 of them, filtering by both bytes there and by f alone in the
// alignment piece and the 16/8/4 remainder pieces; its verification
// compares 64-byte blocks for needles from 79 bytes on (needle side
// aligned) and a 32/16/8-byte ladder below. The AVX2 variant takes 32
// positions per step with both filters everywhere and verifies with
// overlapping loads that stay inside the needle.
#include "strings/find.h"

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

// t[0..n) == nd[0..n), stopping at the first block that differs.
bool verify(const uint8_t* t, const uint8_t* nd, int32_t n) {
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

// Candidates of mask m (bit k = position base + k), lowest first.
inline int32_t firstVerified(uint32_t m, int32_t base, const uint8_t* src, const uint8_t* needle, int32_t nLen) {
    for (; m != 0; m &= m - 1) {
        const int32_t i = base + lowBit(m);
        if (verify(src + i, needle, nLen)) return i;
    }
    return -1;
}

// Candidates of mask m, highest first.
inline int32_t lastVerified(uint32_t m, int32_t base, const uint8_t* src, const uint8_t* needle, int32_t nLen) {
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
        for (int32_t blocks = left / 16; blocks > 0; --blocks, pos += 16) {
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
        for (int32_t blocks = top / 16; blocks > 0; --blocks) {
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

constexpr int32_t kAlignPositions = 63; // 32 + 31: one aligned step survives the alignment piece

inline bool same32(const uint8_t* t, const uint8_t* nd) {
    const __m256i x = _mm256_xor_si256(load32v(t), load32v(nd));
    return _mm256_testz_si256(x, x) != 0;
}
inline bool same16(const uint8_t* t, const uint8_t* nd) {
    const __m128i x = _mm_xor_si128(load16(t), load16(nd));
    return _mm_testz_si128(x, x) != 0;
}

// t[0..n) == nd[0..n) for n >= 2. The last piece of each size overlaps the
// one before it instead of reading past n.
bool verify(const uint8_t* t, const uint8_t* nd, int32_t n) {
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

inline int32_t firstVerified(uint32_t m, int32_t base, const uint8_t* src, const uint8_t* needle, int32_t nLen) {
    for (; m != 0; m &= m - 1) {
        const int32_t i = base + lowBit(m);
        if (verify(src + i, needle, nLen)) return i;
    }
    return -1;
}

inline int32_t lastVerified(uint32_t m, int32_t base, const uint8_t* src, const uint8_t* needle, int32_t nLen) {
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
    const uint8_t f = needle[0], l = needle[needleLen - 1];
    const __m256i vf = _mm256_set1_epi8(char(f));
    const __m256i vl = _mm256_set1_epi8(char(l));
    const uint8_t* last = src + needleLen - 1;
    const int32_t count = srcLen - needleLen + 1;
    int32_t pos = 0;
    int32_t r;
    if (count >= kAlignPositions) {
        if (const int32_t mis = int32_t(reinterpret_cast<uintptr_t>(src) & 31)) {
            const uint32_t m = eq32(src, vf) & eq32(last, vl);
            if ((r = firstVerified(m, 0, src, needle, needleLen)) >= 0) return r;
            pos = 32 - mis;
        }
    }
    for (; count - pos >= 32; pos += 32) {
        const uint32_t m = eq32(src + pos, vf) & eq32(last + pos, vl);
        if (m != 0 && (r = firstVerified(m, pos, src, needle, needleLen)) >= 0) return r;
    }
    const __m128i vf16 = _mm256_castsi256_si128(vf), vl16 = _mm256_castsi256_si128(vl);
    if (count - pos >= 16) {
        const uint32_t m = eq16(src + pos, vf16) & eq16(last + pos, vl16);
        if ((r = firstVerified(m, pos, src, needle, needleLen)) >= 0) return r;
        pos += 16;
    }
    if (count - pos >= 8) {
        const uint32_t m = eq8(src + pos, vf16) & eq8(last + pos, vl16);
        if ((r = firstVerified(m, pos, src, needle, needleLen)) >= 0) return r;
        pos += 8;
    }
    if (count - pos >= 4) {
        const uint32_t m = eq4(src + pos, vf16) & eq4(last + pos, vl16);
        if ((r = firstVerified(m, pos, src, needle, needleLen)) >= 0) return r;
        pos += 4;
    }
    for (; pos < count; ++pos)
        if (src[pos] == f && last[pos] == l && verify(src + pos, needle, needleLen)) return pos;
    return -1;
}

int32_t findReverse(const uint8_t* src, int32_t srcLen, const uint8_t* needle, int32_t needleLen) {
    if (srcLen < 1 || needleLen < 1 || srcLen < needleLen) return -1;
    if (needleLen == 1) return scanReverse(src, srcLen, needle[0]);
    const uint8_t f = needle[0], l = needle[needleLen - 1];
    const __m256i vf = _mm256_set1_epi8(char(f));
    const __m256i vl = _mm256_set1_epi8(char(l));
    const uint8_t* last = src + needleLen - 1;
    const int32_t count = srcLen - needleLen + 1;
    int32_t top = count;
    int32_t r;
    if (count >= kAlignPositions) {
        if (const int32_t mis = int32_t(reinterpret_cast<uintptr_t>(src + count) & 31)) {
            const uint32_t m = eq32(src + count - 32, vf) & eq32(last + count - 32, vl);
            if ((r = lastVerified(m, count - 32, src, needle, needleLen)) >= 0) return r;
            top -= mis;
        }
    }
    for (; top >= 32;) {
        top -= 32;
        const uint32_t m = eq32(src + top, vf) & eq32(last + top, vl);
        if (m != 0 && (r = lastVerified(m, top, src, needle, needleLen)) >= 0) return r;
    }
    const __m128i vf16 = _mm256_castsi256_si128(vf), vl16 = _mm256_castsi256_si128(vl);
    if (top >= 16) {
        top -= 16;
        const uint32_t m = eq16(src + top, vf16) & eq16(last + top, vl16);
        if ((r = lastVerified(m, top, src, needle, needleLen)) >= 0) return r;
    }
    if (top >= 8) {
        top -= 8;
        const uint32_t m = eq8(src + top, vf16) & eq8(last + top, vl16);
        if ((r = lastVerified(m, top, src, needle, needleLen)) >= 0) return r;
    }
    if (top >= 4) {
        top -= 4;
        const uint32_t m = eq4(src + top, vf16) & eq4(last + top, vl16);
        if ((r = lastVerified(m, top, src, needle, needleLen)) >= 0) return r;
    }
    while (top > 0) {
        --top;
        if (src[top] == f && last[top] == l && verify(src + top, needle, needleLen)) return top;
    }
    return -1;
}

} // namespace avx2
#endif

// ---------------------------------------------------------------------------
// Selection: the widest variant compiled in.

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
