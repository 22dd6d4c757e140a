// Single-byte search forwards, backwards and in zero-terminated strings.
//
// The file reads: the plain reference loops; the scans, written once over
// the level's vector (simd/levels.h compiles them for SSE, AVX2 and
// AVX-512); the selection and the three exports. The substring searches
// (find.cpp) hand one-byte needles to the scans here.
//
// Method. A scan compares whole vectors with ch broadcast to every lane and
// turns each compare into a bit mask, one bit per byte. From 5W - 1 bytes on
// (W the vector width), one unaligned vector settles the misaligned head,
// after which aligned blocks of four vectors are OR-ed together so that a
// block without a hit costs one test; what is left then is one unaligned
// block that ends at the last byte (it overlaps bytes known to hold no
// hit, so its first hit is the first of what is left). Texts below that
// size go vector by vector and end with the vector that ends at the last
// byte, likewise; texts shorter than a vector take two
// overlapping 16-, 8- or 4-byte pieces, then single bytes. On AVX-512 the
// short texts and the tails are one masked load instead: the masked-off
// bytes are never read. No load leaves src[0..len).
//
// Small calls. The exports test the two pointers, then let through the
// lengths 0 to 32 with one unsigned compare and search them right there
// with the SSE pieces (two 16-byte vectors from 16 bytes on, each with its
// own store and return); a negative length is looked at only on the way
// to a longer search, which reads the run-time level once and jumps to the
// level's export body (AVX-512 as the straight path). The body runs the
// short scan (up to 2W bytes; on AVX-512 one masked compare up to 64
// bytes, answered without a branch) inline and calls the long scan out of
// line. The exports and the bodies start a cache line (ZEL_HOT_ENTRY), so
// that their layout does not depend on the code around them.
//
// Zero-terminated text is read one byte at a time, never past its zero:
// the length is counted 64 bytes at a time, and each counted piece searched
// with vectors before the count goes on.
//
// Measured. A call is a few dozen instructions: single-stepped from the
// export's entry to its return on AVX-512, 32-35 at 16 bytes and 32-37 at
// 64 with 3 taken jumps (35-38 and 39-42 with 4 jumps at 64 before this
// layout), and the x86-64-v2 and -v3 builds stay within 4 instructions of
// each other (callgrind at the AVX2 level agrees). Their timings against
// memchr / memrchr still move by 20-50% between builds that differ only in
// where code lies (function alignment) and between runs of one binary on
// a shared machine. In 8 interleaved runs at load 13-17 (medians of 24):
// memchr 0.83 / 0.96 at 16 / 64 bytes in the x86-64-v2 build and 0.82 /
// 1.01 in the -v3 one, memrchr 0.86 / 0.81 and 0.75 / 0.60, with single
// samples from 0.4 to 1.8; the code before this layout read 0.91 / 0.85,
// 0.99 / 0.99, 0.71 / 0.62 and 0.80 / 0.80 in the same runs. Earlier:
// 1.06 geometric mean from 1 KiB to 16 MiB (the same build's SSE kernels:
// 0.25-0.74). The zero-terminated search runs 1.05 (16 bytes) to 2.3
// times the speed of a plain byte count.
#if !defined(ZEL_SIMD_PASS)
#include "strings/find_char.h"

#include "core/impl.h"
#include "strings/simd/simd.h"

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
    // memory that is not the caller's. Unrolled 64 times, a pass costs one
    // load, compare and branch a byte, about twice the speed of a plain loop.
    for (const uint8_t* p = s;; p += 64) {
#pragma GCC unroll 64
        for (int32_t k = 0; k < 64; ++k)
            if (p[k] == 0) return int32_t(p - s) + k;
    }
}

} // namespace zel

#define ZEL_SIMD_FAMILY "strings/find_char.cpp"
#include "strings/simd/levels.h"

#else
// ---------------------------------------------------------------------------
// Variants, once per level

namespace {

constexpr int32_t W = Vec::W;
constexpr int32_t kBlockThreshold = 5 * W - 1; // one whole block survives the alignment step

ZEL_ALWAYS_INLINE typename Vec::Mask hits(const uint8_t* p, typename Vec::T v) {
    return Vec::bits(Vec::cmpeq(Vec::load(p), v));
}

// The hit a search direction wants from a mask: the lowest going forwards,
// the highest going backwards.
template <bool Reverse>
ZEL_ALWAYS_INLINE int32_t pick(uint64_t m) {
    return Reverse ? highBit(m) : lowBit(m);
}

// Two overlapping pieces of P bytes at 0 and n - P (P <= n <= 2P), in the
// order of the search; test(at) is the hit mask of the piece at at.
template <bool Reverse, class Test>
ZEL_ALWAYS_INLINE int32_t overlappingPair(int32_t n, int32_t P, const Test& test) {
    const int32_t first = Reverse ? n - P : 0, second = Reverse ? 0 : n - P;
    if (const uint64_t m = test(first)) return first + pick<Reverse>(m);
    if (const uint64_t m = test(second)) return second + pick<Reverse>(m);
    return -1;
}

// Texts of 1 to 2W bytes: two overlapping vectors from W bytes on; below,
// the 16-byte pair from 16 bytes on, the two 8-byte pieces in one vector
// for 8 to 15 bytes, the 4-byte pair and single bytes under 4, or on
// AVX-512 one masked vector.
template <bool Reverse>
ZEL_ALWAYS_INLINE int32_t shortScan(const uint8_t* src, int32_t n, uint8_t ch) {
#if ZEL_SIMD_MASKED
    if (n <= W) {
        const uint64_t m = Vec::bits(Vec::cmpeqIn(Vec::lanes(n), Vec::loadBelow(src, n), Vec::set1(ch)));
        return m ? pick<Reverse>(m) : -1;
    }
#else
    if (n < 16 || n < W) {
        const __m128i v = V128::set1(ch);
        if (n >= 16)
            return overlappingPair<Reverse>(n, 16, [&](int32_t at) { return V128::bits(V128::cmpeq(V128::load(src + at), v)); });
        if (n >= 8) [[likely]] {
            // The 8-byte pieces at 0 and n - 8 side by side in one vector:
            // one compare, and the lane the direction wants names the hit.
            const __m128i x = _mm_unpacklo_epi64(V128::load8(src), V128::load8(src + n - 8));
            const uint32_t m = V128::bits(V128::cmpeq(x, v));
            if (m == 0) return -1;
            const int32_t lane = pick<Reverse>(m);
            return lane < 8 ? lane : n - 16 + lane;
        }
        if (n >= 4)
            return overlappingPair<Reverse>(n, 4, [&](int32_t at) { return V128::bits(V128::cmpeq(V128::load4(src + at), v)) & 0xFu; });
        return Reverse ? scalar::scanReverse(src, n, ch) : scalar::scanForward(src, n, ch);
    }
#endif
    const typename Vec::T v = Vec::set1(ch);
    return overlappingPair<Reverse>(n, W, [&](int32_t at) { return uint64_t(hits(src + at, v)); });
}

ZEL_ALWAYS_INLINE int32_t forwardShort(const uint8_t* src, int32_t n, uint8_t ch) { return shortScan<false>(src, n, ch); }
ZEL_ALWAYS_INLINE int32_t reverseShort(const uint8_t* src, int32_t n, uint8_t ch) { return shortScan<true>(src, n, ch); }

} // namespace

[[gnu::noinline]] int32_t scanForward(const uint8_t* src, int32_t len, uint8_t ch) {
    if (len <= 2 * W) return len > 0 ? forwardShort(src, len, ch) : -1;
    const typename Vec::T v = Vec::set1(ch);
    const uint8_t* p = src;
    const uint8_t* const end = src + len;
    if (len >= kBlockThreshold) {
        if (reinterpret_cast<uintptr_t>(p) & uintptr_t(W - 1)) {
            if (auto m = hits(p, v)) return lowBit(m);
            p = reinterpret_cast<const uint8_t*>((reinterpret_cast<uintptr_t>(p) + W) & ~uintptr_t(W - 1));
        }
        for (; end - p >= 4 * W; p += 4 * W) {
            const HitBlock<Vec> block(p, v);
            if (__builtin_expect(block.none(), 1)) continue;
            return int32_t(p - src) + block.first();
        }
        // The rest in one block that ends at the last byte: its bytes below
        // p are known to hold no hit.
        if (p == end) return -1;
        const HitBlock<Vec, false> last(end - 4 * W, v);
        return last.none() ? -1 : len - 4 * W + last.first();
    }
    for (; end - p >= W; p += W)
        if (auto m = hits(p, v)) return int32_t(p - src) + lowBit(m);
    if (p == end) return -1;
#if ZEL_SIMD_MASKED
    const int32_t n = int32_t(end - p);
    if (auto m = Vec::bits(Vec::cmpeqIn(Vec::lanes(n), Vec::loadBelow(p, n), v))) return int32_t(p - src) + lowBit(m);
#else
    if (auto m = hits(end - W, v)) return len - W + lowBit(m);
#endif
    return -1;
}

[[gnu::noinline]] int32_t scanReverse(const uint8_t* src, int32_t len, uint8_t ch) {
    if (len <= 2 * W) return len > 0 ? reverseShort(src, len, ch) : -1;
    const typename Vec::T v = Vec::set1(ch);
    const uint8_t* e = src + len; // src[e - src..len) holds no hit
    if (len >= kBlockThreshold) {
        if (reinterpret_cast<uintptr_t>(e) & uintptr_t(W - 1)) {
            if (auto m = hits(e - W, v)) return len - W + highBit(m);
            e = reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(e) & ~uintptr_t(W - 1));
        }
        for (; e - src >= 4 * W;) {
            e -= 4 * W;
            const HitBlock<Vec> block(e, v);
            if (__builtin_expect(block.none(), 1)) continue;
            return int32_t(e - src) + block.last();
        }
        // The rest in one block that starts at the first byte.
        if (e == src) return -1;
        const HitBlock<Vec, false> first(src, v);
        return first.none() ? -1 : first.last();
    }
    for (; e - src >= W; e -= W)
        if (auto m = hits(e - W, v)) return int32_t(e - W - src) + highBit(m);
    if (e == src) return -1;
#if ZEL_SIMD_MASKED
    const int32_t n = int32_t(e - src);
    if (auto m = Vec::bits(Vec::cmpeqIn(Vec::lanes(n), Vec::loadBelow(src, n), v))) return highBit(m);
#else
    if (auto m = hits(src, v)) return highBit(m);
#endif
    return -1;
}

// The exports' bodies at this level, once the arguments have passed: the
// short scan inline, the long scan called. On AVX-512 every text of up to
// 64 bytes is one masked compare, and the answer is picked without a
// branch (a highest-bit count of an empty mask is already -1).
[[gnu::noinline]] ZEL_HOT_ENTRY ZelResult findC(const uint8_t* src, int32_t len, uint8_t ch, int32_t* outIndex) {
#if ZEL_SIMD_MASKED
    if (len <= W) [[likely]] {
        const uint64_t m = Vec::bits(Vec::cmpeqIn(Vec::lanes(len), Vec::loadBelow(src, len), Vec::set1(ch)));
        const int32_t at = int32_t(_tzcnt_u64(m));
        *outIndex = m != 0 ? at : -1;
        return zelOk;
    }
#endif
    *outIndex = len <= 2 * W ? forwardShort(src, len, ch) : scanForward(src, len, ch);
    return zelOk;
}

[[gnu::noinline]] ZEL_HOT_ENTRY ZelResult findRevC(const uint8_t* src, int32_t len, uint8_t ch, int32_t* outIndex) {
#if ZEL_SIMD_MASKED
    if (len <= W) [[likely]] {
        const uint64_t m = Vec::bits(Vec::cmpeqIn(Vec::lanes(len), Vec::loadBelow(src, len), Vec::set1(ch)));
        *outIndex = 63 - int32_t(_lzcnt_u64(m));
        return zelOk;
    }
#endif
    *outIndex = len <= 2 * W ? reverseShort(src, len, ch) : scanReverse(src, len, ch);
    return zelOk;
}

#endif
#if !defined(ZEL_SIMD_PASS)
// ---------------------------------------------------------------------------
// Selection and exports

namespace zel {

// The first byte equal to ch (not zero) before the terminator, or -1. The
// length count and the search go 64 bytes at a time: the count reads byte
// by byte up to 64 bytes (one branch per byte, the byte-at-a-time limit),
// and the bytes it has passed are known to be readable, so they are
// searched with four 16-byte compares before the count goes on; a hit ends
// the walk without counting further. A plain loop testing both the
// terminator and ch costs two branches per byte, about half the speed.
int32_t zeroTerminatedFind(const uint8_t* s, uint8_t ch) {
    using simd::V128;
    constexpr int32_t kChunk = 64;
    const __m128i v = V128::set1(ch);
    for (const uint8_t* p = s;; p += kChunk) {
        int32_t n = 0;
#pragma GCC unroll 64
        for (int32_t k = 0; k < kChunk; ++k) {
            if (p[k] == 0) break;
            n = k + 1;
        }
        if (n == kChunk) {
            const uint64_t m = uint64_t(V128::bits(V128::cmpeq(V128::load(p), v))) |
                               uint64_t(V128::bits(V128::cmpeq(V128::load(p + 16), v))) << 16 |
                               uint64_t(V128::bits(V128::cmpeq(V128::load(p + 32), v))) << 32 |
                               uint64_t(V128::bits(V128::cmpeq(V128::load(p + 48), v))) << 48;
            if (m != 0) return int32_t(p - s) + simd::lowBit(m);
            continue;
        }
        // The last piece: up to 63 bytes, with the 16-byte vectors and the
        // short scan of the SSE variant, inline.
        for (; n >= 16; p += 16, n -= 16)
            if (const uint32_t m = V128::bits(V128::cmpeq(V128::load(p), v))) return int32_t(p - s) + simd::lowBit(m);
        const int32_t at = n > 0 ? sse2::forwardShort(p, n, ch) : -1;
        return at < 0 ? -1 : int32_t(p - s) + at;
    }
}


int32_t scanForward(const uint8_t* src, int32_t len, uint8_t ch) {
    return simd::call<sse2::scanForward, avx2::scanForward, avx512::scanForward>(src, len, ch);
}

int32_t scanReverse(const uint8_t* src, int32_t len, uint8_t ch) {
    return simd::call<sse2::scanReverse, avx2::scanReverse, avx512::scanReverse>(src, len, ch);
}

} // namespace zel

namespace {

// The small calls. Texts of up to 32 bytes are searched right here with the
// SSE pieces, which every level has (two 16-byte vectors at most): no
// selection, no further jump. Longer ones go to the level's body, AVX-512
// first and as the straight path.
//
// The checks cost two pointer tests and one compare on the way to a short
// text: an unsigned compare of len against 32 lets through exactly the
// lengths 0 to 32, so a negative length is only looked at on the way to a
// longer search. The statuses and their order are those of
// checkPointersLengths: null pointers first, then the length.
constexpr int32_t kInlineMax = 32;

template <bool Reverse>
ZEL_ALWAYS_INLINE ZelResult findByte(const uint8_t* src, int32_t len, uint8_t ch, int32_t* outIndex) {
    using namespace zel;
    if (src == nullptr) [[unlikely]]
        return zelErrNullPtr;
    if (outIndex == nullptr) [[unlikely]]
        return zelErrNullPtr;
    // (Marked unlikely only so that the longer searches' level jump stays
    // the fall-through: the short texts' own hit path is straight anyway.)
    if (__builtin_expect(uint32_t(len) <= uint32_t(kInlineMax), 0)) {
        if (len >= 16) {
            // The two 16-byte vectors, each answering with its own store and
            // return. A hit in the first is the straight path: from the
            // length compare on, no jump is taken before the return.
            const __m128i v = simd::V128::set1(ch);
            const int32_t first = Reverse ? len - 16 : 0, second = Reverse ? 0 : len - 16;
            const uint32_t m1 = simd::V128::bits(simd::V128::cmpeq(simd::V128::load(src + first), v));
            if (__builtin_expect(m1 != 0, 1)) {
                *outIndex = first + (Reverse ? simd::highBit(m1) : simd::lowBit(m1));
                return zelOk;
            }
            const uint32_t m = simd::V128::bits(simd::V128::cmpeq(simd::V128::load(src + second), v));
            *outIndex = m == 0 ? -1 : second + (Reverse ? simd::highBit(m) : simd::lowBit(m));
            return zelOk;
        }
        *outIndex = Reverse ? sse2::reverseShort(src, len, ch) : sse2::forwardShort(src, len, ch);
        return zelOk;
    }
    if (len < 0) [[unlikely]]
        return zelErrLength;
    const int level = simd::chosenLevel();
    if (level == int(IsaLevel::Avx512)) [[likely]]
        return Reverse ? avx512::findRevC(src, len, ch, outIndex) : avx512::findC(src, len, ch, outIndex);
    if (level == int(IsaLevel::Avx2))
        return Reverse ? avx2::findRevC(src, len, ch, outIndex) : avx2::findC(src, len, ch, outIndex);
    return Reverse ? sse2::findRevC(src, len, ch, outIndex) : sse2::findC(src, len, ch, outIndex);
}

} // namespace

ZEL_HOT_ENTRY ZelResult ownsFindC_8u(const uint8_t* src, int32_t len, uint8_t ch, int32_t* outIndex) {
    return findByte<false>(src, len, ch, outIndex);
}

ZEL_HOT_ENTRY ZelResult ownsFindRevC_8u(const uint8_t* src, int32_t len, uint8_t ch, int32_t* outIndex) {
    return findByte<true>(src, len, ch, outIndex);
}

ZelResult ownsFindC_Z_8u(const uint8_t* srcZ, uint8_t ch, int32_t* outIndex) {
    if (srcZ == nullptr || outIndex == nullptr) return zelErrNullPtr;
    *outIndex = ch == 0 ? zel::zeroTerminatedLength(srcZ) : zel::zeroTerminatedFind(srcZ, ch);
    return zelOk;
}
#endif
