// Single-byte search forwards, backwards and in zero-terminated strings.
//
// The file holds the plain reference loops, the SSE2 scans, the AVX2 scans
// and the selector, in that order, then the three exports. The substring
// searches (find.cpp) hand one-byte needles to the scans here.
//
// Method. A scan compares whole vectors with ch broadcast to every lane and
// turns each compare into a bit mask, one bit per byte. Short texts go
// through a fixed ladder of pieces (32, 16, 8, 4 bytes, each at most once)
// and single bytes. From 79 bytes on (SSE2: 16-byte vectors, 64-byte blocks;
// AVX2: 32-byte vectors, 128-byte blocks from 159 bytes on), one unaligned
// vector settles the misaligned head, after which aligned blocks are OR-ed
// together so that a block without a hit costs one test; the tail goes down
// the same ladder.
// The 8- and 4-byte pieces load exactly 8 and 4 bytes, so no load ever
// leaves src[0..len), aligned or not.
#include "strings/find_char.h"

#include "core/checks.h"
#include "core/impl.h"
#include "strings/byte_masks.h"

namespace zel {

// ---------------------------------------------------------------------------
// Reference

namespace scalar {

int32_t scanForward(const uint8_t* src, int32_t len, uint8_t ch) {
    for (int32_t i = 0; i < len; ++i)
        if (src[i] == ch) return i;
    return -1;
}

int32_t scanReverse(const uint8_t* src, int32_t len, uint8_t ch) {
    for (int32_t i = len; i-- > 0;)
        if (src[i] == ch) return i;
    return -1;
}

} // namespace scalar

int32_t zeroTerminatedLength(const uint8_t* s) {
    // Byte loads only: any wider load could step past the terminator into
    // memory that is not the caller's.
    const uint8_t* p = s;
    for (;;) {
        if (p[0] == 0) return int32_t(p - s);
        if (p[1] == 0) return int32_t(p - s + 1);
        p += 2;
    }
}

// ---------------------------------------------------------------------------
// SSE2: 16-byte compares, aligned 64-byte blocks from 79 bytes on.

namespace sse2 {
namespace {

using namespace masks;

constexpr int32_t kBlockThreshold = 79; // 64 + 15: one whole block survives the alignment step

// The piece ladder over p[0..n), lowest hit first.
int32_t forwardPieces(const uint8_t* src, const uint8_t* p, int32_t n, __m128i v, uint8_t ch) {
    if (n >= 32) {
        if (uint32_t m = eq16(p, v)) return int32_t(p - src) + lowBit(m);
        if (uint32_t m = eq16(p + 16, v)) return int32_t(p - src) + 16 + lowBit(m);
        p += 32;
        n -= 32;
    }
    if (n >= 16) {
        if (uint32_t m = eq16(p, v)) return int32_t(p - src) + lowBit(m);
        p += 16;
        n -= 16;
    }
    if (n >= 8) {
        if (uint32_t m = eq8(p, v)) return int32_t(p - src) + lowBit(m);
        p += 8;
        n -= 8;
    }
    if (n >= 4) {
        if (uint32_t m = eq4(p, v)) return int32_t(p - src) + lowBit(m);
        p += 4;
        n -= 4;
    }
    for (; n > 0; --n, ++p)
        if (*p == ch) return int32_t(p - src);
    return -1;
}

// The piece ladder over src[0..e - src) from the top down, highest hit first.
int32_t reversePieces(const uint8_t* src, const uint8_t* e, int32_t n, __m128i v, uint8_t ch) {
    if (n >= 32) {
        if (uint32_t m = eq16(e - 16, v)) return int32_t(e - 16 - src) + highBit(m);
        if (uint32_t m = eq16(e - 32, v)) return int32_t(e - 32 - src) + highBit(m);
        e -= 32;
        n -= 32;
    }
    if (n >= 16) {
        if (uint32_t m = eq16(e - 16, v)) return int32_t(e - 16 - src) + highBit(m);
        e -= 16;
        n -= 16;
    }
    if (n >= 8) {
        if (uint32_t m = eq8(e - 8, v)) return int32_t(e - 8 - src) + highBit(m);
        e -= 8;
        n -= 8;
    }
    if (n >= 4) {
        if (uint32_t m = eq4(e - 4, v)) return int32_t(e - 4 - src) + highBit(m);
        e -= 4;
        n -= 4;
    }
    for (; n > 0; --n)
        if (*--e == ch) return int32_t(e - src);
    return -1;
}

} // namespace

int32_t scanForward(const uint8_t* src, int32_t len, uint8_t ch) {
    const __m128i v = _mm_set1_epi8(char(ch));
    const uint8_t* p = src;
    int32_t n = len;
    if (n >= kBlockThreshold) {
        if (const int32_t mis = int32_t(reinterpret_cast<uintptr_t>(p) & 15)) {
            if (uint32_t m = eq16(p, v)) return lowBit(m);
            p += 16 - mis;
            n -= 16 - mis;
        }
        for (int32_t blocks = n / 64; blocks > 0; --blocks, p += 64) {
            const __m128i a = _mm_cmpeq_epi8(load16a(p), v);
            const __m128i b = _mm_cmpeq_epi8(load16a(p + 16), v);
            const __m128i c = _mm_cmpeq_epi8(load16a(p + 32), v);
            const __m128i d = _mm_cmpeq_epi8(load16a(p + 48), v);
            if (__builtin_expect(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0, 1)) continue;
            const int32_t at = int32_t(p - src);
            if (uint32_t m = uint32_t(_mm_movemask_epi8(a))) return at + lowBit(m);
            if (uint32_t m = uint32_t(_mm_movemask_epi8(b))) return at + 16 + lowBit(m);
            if (uint32_t m = uint32_t(_mm_movemask_epi8(c))) return at + 32 + lowBit(m);
            return at + 48 + lowBit(uint32_t(_mm_movemask_epi8(d)));
        }
        n &= 63;
    }
    return forwardPieces(src, p, n, v, ch);
}

int32_t scanReverse(const uint8_t* src, int32_t len, uint8_t ch) {
    const __m128i v = _mm_set1_epi8(char(ch));
    const uint8_t* e = src + (len > 0 ? len : 0);
    int32_t n = len;
    if (n >= kBlockThreshold) {
        if (const int32_t mis = int32_t(reinterpret_cast<uintptr_t>(e) & 15)) {
            if (uint32_t m = eq16(e - 16, v)) return len - 16 + highBit(m);
            e -= mis;
            n -= mis;
        }
        for (int32_t blocks = n / 64; blocks > 0; --blocks) {
            e -= 64;
            const __m128i a = _mm_cmpeq_epi8(load16a(e), v);
            const __m128i b = _mm_cmpeq_epi8(load16a(e + 16), v);
            const __m128i c = _mm_cmpeq_epi8(load16a(e + 32), v);
            const __m128i d = _mm_cmpeq_epi8(load16a(e + 48), v);
            if (__builtin_expect(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0, 1)) continue;
            const int32_t at = int32_t(e - src);
            if (uint32_t m = uint32_t(_mm_movemask_epi8(d))) return at + 48 + highBit(m);
            if (uint32_t m = uint32_t(_mm_movemask_epi8(c))) return at + 32 + highBit(m);
            if (uint32_t m = uint32_t(_mm_movemask_epi8(b))) return at + 16 + highBit(m);
            return at + highBit(uint32_t(_mm_movemask_epi8(a)));
        }
        n &= 63;
    }
    return reversePieces(src, e, n, v, ch);
}

} // namespace sse2

// ---------------------------------------------------------------------------
// AVX2: the same plan on 32-byte vectors. The head is settled with one
// unaligned 32-byte compare, the body runs in aligned 128-byte blocks, and
// the tail takes 32-byte pieces while they fit before the 16/8/4 ladder.

#if defined(__AVX2__)
namespace avx2 {
namespace {

using namespace masks;

constexpr int32_t kBlockThreshold = 159; // 128 + 31: one whole block after the alignment step

inline uint64_t pair(__m256i lo, __m256i hi) {
    return uint64_t(uint32_t(_mm256_movemask_epi8(lo))) | (uint64_t(uint32_t(_mm256_movemask_epi8(hi))) << 32);
}

int32_t forwardPieces(const uint8_t* src, const uint8_t* p, int32_t n, __m256i v, uint8_t ch) {
    for (; n >= 32; p += 32, n -= 32)
        if (uint32_t m = eq32(p, v)) return int32_t(p - src) + lowBit(m);
    const __m128i v16 = _mm256_castsi256_si128(v);
    if (n >= 16) {
        if (uint32_t m = eq16(p, v16)) return int32_t(p - src) + lowBit(m);
        p += 16;
        n -= 16;
    }
    if (n >= 8) {
        if (uint32_t m = eq8(p, v16)) return int32_t(p - src) + lowBit(m);
        p += 8;
        n -= 8;
    }
    if (n >= 4) {
        if (uint32_t m = eq4(p, v16)) return int32_t(p - src) + lowBit(m);
        p += 4;
        n -= 4;
    }
    for (; n > 0; --n, ++p)
        if (*p == ch) return int32_t(p - src);
    return -1;
}

int32_t reversePieces(const uint8_t* src, const uint8_t* e, int32_t n, __m256i v, uint8_t ch) {
    for (; n >= 32; e -= 32, n -= 32)
        if (uint32_t m = eq32(e - 32, v)) return int32_t(e - 32 - src) + highBit(m);
    const __m128i v16 = _mm256_castsi256_si128(v);
    if (n >= 16) {
        if (uint32_t m = eq16(e - 16, v16)) return int32_t(e - 16 - src) + highBit(m);
        e -= 16;
        n -= 16;
    }
    if (n >= 8) {
        if (uint32_t m = eq8(e - 8, v16)) return int32_t(e - 8 - src) + highBit(m);
        e -= 8;
        n -= 8;
    }
    if (n >= 4) {
        if (uint32_t m = eq4(e - 4, v16)) return int32_t(e - 4 - src) + highBit(m);
        e -= 4;
        n -= 4;
    }
    for (; n > 0; --n)
        if (*--e == ch) return int32_t(e - src);
    return -1;
}

} // namespace

int32_t scanForward(const uint8_t* src, int32_t len, uint8_t ch) {
    const __m256i v = _mm256_set1_epi8(char(ch));
    const uint8_t* p = src;
    int32_t n = len;
    if (n >= kBlockThreshold) {
        if (const int32_t mis = int32_t(reinterpret_cast<uintptr_t>(p) & 31)) {
            if (uint32_t m = eq32(p, v)) return lowBit(m);
            p += 32 - mis;
            n -= 32 - mis;
        }
        for (; n >= 128; p += 128, n -= 128) {
            const __m256i a = _mm256_cmpeq_epi8(load32va(p), v);
            const __m256i b = _mm256_cmpeq_epi8(load32va(p + 32), v);
            const __m256i c = _mm256_cmpeq_epi8(load32va(p + 64), v);
            const __m256i d = _mm256_cmpeq_epi8(load32va(p + 96), v);
            const __m256i any = _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
            if (__builtin_expect(_mm256_testz_si256(any, any), 1)) continue;
            const int32_t at = int32_t(p - src);
            if (uint64_t m = pair(a, b)) return at + __builtin_ctzll(m);
            return at + 64 + __builtin_ctzll(pair(c, d));
        }
    }
    return forwardPieces(src, p, n, v, ch);
}

int32_t scanReverse(const uint8_t* src, int32_t len, uint8_t ch) {
    const __m256i v = _mm256_set1_epi8(char(ch));
    const uint8_t* e = src + (len > 0 ? len : 0);
    int32_t n = len;
    if (n >= kBlockThreshold) {
        if (const int32_t mis = int32_t(reinterpret_cast<uintptr_t>(e) & 31)) {
            if (uint32_t m = eq32(e - 32, v)) return len - 32 + highBit(m);
            e -= mis;
            n -= mis;
        }
        for (; n >= 128; n -= 128) {
            e -= 128;
            const __m256i a = _mm256_cmpeq_epi8(load32va(e), v);
            const __m256i b = _mm256_cmpeq_epi8(load32va(e + 32), v);
            const __m256i c = _mm256_cmpeq_epi8(load32va(e + 64), v);
            const __m256i d = _mm256_cmpeq_epi8(load32va(e + 96), v);
            const __m256i any = _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
            if (__builtin_expect(_mm256_testz_si256(any, any), 1)) continue;
            const int32_t at = int32_t(e - src);
            if (uint64_t m = pair(c, d)) return at + 64 + 63 - __builtin_clzll(m);
            return at + 63 - __builtin_clzll(pair(a, b));
        }
    }
    return reversePieces(src, e, n, v, ch);
}

} // namespace avx2
#endif

// ---------------------------------------------------------------------------
// Selection: the widest variant compiled in. AVX2 over SSE2, measured with
// bench/find_bench on the development machine: 9 ns against 15-18 ns for
// 1 KiB, 0.66 us against 0.98 us for 64 KiB; equal at 16 and 64 bytes.

int32_t scanForward(const uint8_t* src, int32_t len, uint8_t ch) {
#if defined(__AVX2__)
    return avx2::scanForward(src, len, ch);
#else
    return sse2::scanForward(src, len, ch);
#endif
}

int32_t scanReverse(const uint8_t* src, int32_t len, uint8_t ch) {
#if defined(__AVX2__)
    return avx2::scanReverse(src, len, ch);
#else
    return sse2::scanReverse(src, len, ch);
#endif
}

} // namespace zel

// ---------------------------------------------------------------------------
// Exports

ZelResult ownsFindC_8u(const uint8_t* src, int32_t len, uint8_t ch, int32_t* outIndex) {
    if (ZelResult st = zel::checkPointersLengths(zel::Pointers(src, outIndex), len)) return st;
    *outIndex = zel::scanForward(src, len, ch);
    return zelOk;
}

ZelResult ownsFindRevC_8u(const uint8_t* src, int32_t len, uint8_t ch, int32_t* outIndex) {
    if (ZelResult st = zel::checkPointersLengths(zel::Pointers(src, outIndex), len)) return st;
    *outIndex = zel::scanReverse(src, len, ch);
    return zelOk;
}

ZelResult ownsFindC_Z_8u(const uint8_t* srcZ, uint8_t ch, int32_t* outIndex) {
    if (srcZ == nullptr || outIndex == nullptr) return zelErrNullPtr;
    const int32_t n = zel::zeroTerminatedLength(srcZ);
    if (ch == 0) {
        *outIndex = n;
        return zelOk;
    }
    return ownsFindC_8u(srcZ, n, ch, outIndex);
}
