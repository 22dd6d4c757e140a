// The three 32-bit string hashes over 8- and 16-bit elements: the element
// loops of zel::scalar, the kernels (declared in strings/hash.h), and the six
// exports that check their arguments and run the fastest kernel compiled in.
//
// Shift-xor only ever keeps the last 32 elements: element i is shifted left
// by len - 1 - i bits, so anything earlier has left the 32-bit result. The
// 8-bit kernel reads just those bytes; at 32 bytes and more it regroups them
// into eight 32-bit lanes (lane j holds byte j of each of the four 8-byte
// words, the first word in the top byte), where the lane's own shifts are
// already right, and folds the lanes in three halving steps.
//
// Multiply-by-31-add is a polynomial in 31, so blocks of elements can be
// gathered in independent vector lanes: each pass multiplies every lane by
// 31 to the power of the block length and adds the next block, and the end
// weighs lane j of the block by 31^(block - 1 - j). All of it wraps modulo
// 2^32 exactly as the element loop does.
//
// Multiply-by-33-xor mixes the two operations and stops at a zero element;
// it stays a single pass in a general register.
//
// The file reads: the references, the shift-xor kernels, the
// multiply-by-31 kernel written once over the 32-bit lanes of the level's
// vector (simd/levels.h compiles it for SSE4.1, AVX2 and AVX-512), then the
// selection and the exports.
#if !defined(ZEL_SIMD_PASS)
#include "strings/hash.h"

#include <immintrin.h>
#include <stddef.h>
#include <string.h>

#include "core/checks.h"
#include "core/impl.h"
#include "strings/simd/simd.h"

namespace zel {

namespace scalar {

uint32_t hashShiftXor(const uint8_t* src, int32_t len) {
    uint32_t h = 0;
    for (int32_t i = 0; i < len; ++i) h = (h << 1) ^ src[i];
    return h;
}

uint32_t hashShiftXor(const uint16_t* src, int32_t len) {
    uint32_t h = 0;
    for (int32_t i = 0; i < len; ++i) h = (h << 1) ^ src[i];
    return h;
}

uint32_t hashMul31(const uint8_t* src, int32_t len) {
    uint32_t h = 0;
    for (int32_t i = 0; i < len; ++i) h = h * 31u + src[i];
    return h;
}

uint32_t hashMul31(const uint16_t* src, int32_t len) {
    uint32_t h = 0;
    for (int32_t i = 0; i < len; ++i) h = h * 31u + src[i];
    return h;
}

uint32_t hashMul33Xor(const uint8_t* src, int32_t len) {
    uint32_t h = 5381;
    for (int32_t i = 0; i < len && src[i] != 0; ++i) h = (h * 33u) ^ src[i];
    return h;
}

uint32_t hashMul33Xor(const uint16_t* src, int32_t len) {
    uint32_t h = 5381;
    for (int32_t i = 0; i < len && src[i] != 0; ++i) h = (h * 33u) ^ src[i];
    return h;
}

} // namespace scalar

namespace {

// Shift-xor of n bytes from 0.
inline uint32_t chain(const uint8_t* p, int n) {
    uint32_t h = 0;
    for (int i = 0; i < n; ++i) h = (h << 1) ^ p[i];
    return h;
}

// Fewer than 32 bytes, in groups of 1, 2, 4, 8 and 16 as the bits of len
// require; a group of 2k bytes (k >= 2) is two independent chains of k, the
// first shifted past the second.
uint32_t shiftXorGroups(const uint8_t* p, int32_t len) {
    uint32_t h = 0;
    if (len & 1) {
        h = p[0];
        p += 1;
    }
    if (len & 2) {
        h = (h << 2) ^ chain(p, 2);
        p += 2;
    }
    for (int k = 2; k <= 8; k *= 2) {
        if (len & (2 * k)) {
            h = (h << (2 * k)) ^ (chain(p, k) << k) ^ chain(p + k, k);
            p += 2 * k;
        }
    }
    return h;
}

using simd::load64;

} // namespace

// 31^e modulo 2^32.
constexpr uint32_t pow31(int e) {
    uint32_t r = 1;
    for (int i = 0; i < e; ++i) r *= 31u;
    return r;
}

namespace gpr {

uint32_t hashShiftXor(const uint8_t* src, int32_t len) {
    if (len < 32) return shiftXorGroups(src, len);
    const uint8_t* p = src + (len - 32);
    const uint64_t w0 = load64(p), w1 = load64(p + 8), w2 = load64(p + 16), w3 = load64(p + 24);
    uint32_t lane[8];
    for (int j = 0; j < 8; ++j) {
        const int s = 8 * j;
        lane[j] = uint32_t(uint8_t(w0 >> s)) << 24 | uint32_t(uint8_t(w1 >> s)) << 16 |
                  uint32_t(uint8_t(w2 >> s)) << 8 | uint32_t(uint8_t(w3 >> s));
    }
    for (int k = 0; k < 4; ++k) lane[k] = lane[4 + k] ^ (lane[k] << 4);
    for (int k = 0; k < 2; ++k) lane[k] = lane[2 + k] ^ (lane[k] << 2);
    return lane[1] ^ (lane[0] << 1);
}

uint32_t hashShiftXor(const uint16_t* src, int32_t len) {
    int32_t i = len > 32 ? len - 32 : 0;
    uint32_t h = 0;
    for (; len - i >= 9; i += 9) {
        const uint16_t* p = src + i;
        h = (h << 9) ^ (uint32_t(p[0]) << 8) ^ (uint32_t(p[1]) << 7) ^ (uint32_t(p[2]) << 6) ^
            (uint32_t(p[3]) << 5) ^ (uint32_t(p[4]) << 4) ^ (uint32_t(p[5]) << 3) ^ (uint32_t(p[6]) << 2) ^
            (uint32_t(p[7]) << 1) ^ uint32_t(p[8]);
    }
    for (; i < len; ++i) h = (h << 1) ^ src[i];
    return h;
}

} // namespace gpr

namespace sse2 {

uint32_t hashShiftXor(const uint8_t* src, int32_t len) {
    if (len < 32) return shiftXorGroups(src, len);
    const uint8_t* p = src + (len - 32);
    const __m128i w0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    const __m128i w1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 8));
    const __m128i w2 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i w3 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 24));
    // 16-bit lanes (w2 byte j, w3 byte j) and (w0 byte j, w1 byte j), then
    // 32-bit lanes j = 0..3 and 4..7 with w0's byte on top.
    const __m128i low = _mm_unpacklo_epi8(w3, w2);
    const __m128i high = _mm_unpacklo_epi8(w1, w0);
    const __m128i lanes03 = _mm_unpacklo_epi16(low, high);
    const __m128i lanes47 = _mm_unpackhi_epi16(low, high);
    const __m128i four = _mm_xor_si128(lanes47, _mm_slli_epi32(lanes03, 4));
    const __m128i two = _mm_xor_si128(_mm_srli_si128(four, 8), _mm_slli_epi32(four, 2));
    const __m128i one = _mm_xor_si128(_mm_srli_si128(two, 4), _mm_slli_epi32(two, 1));
    return uint32_t(_mm_cvtsi128_si32(one));
}

} // namespace sse2

} // namespace zel

#define ZEL_SIMD_FAMILY "strings/hash.cpp"
#include "strings/simd/levels.h"

#else
// ---------------------------------------------------------------------------
// Multiply-by-31, once per level

namespace {

// The level's vector as N lanes of 32 bits: elements widened into lanes,
// lane-wise multiply and add, and the sum of the lanes.
#if ZEL_SIMD_WIDTH == 64
struct Lanes {
    using T = __m512i;
    static constexpr int N = 16;
    static T zero() { return _mm512_setzero_si512(); }
    static T set1(uint32_t x) { return _mm512_set1_epi32(int(x)); }
    static T loadU32(const uint32_t* p) { return _mm512_loadu_si512(p); }
    // The zero-masked forms: g++ 12 warns about the undefined pass-through
    // operand of the plain ones.
    static T widen(const uint8_t* p) {
        return _mm512_maskz_cvtepu8_epi32(0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    static T widen(const uint16_t* p) {
        return _mm512_maskz_cvtepu16_epi32(0xFFFF, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    }
    static T mul(T a, T b) { return _mm512_mullo_epi32(a, b); }
    static T add(T a, T b) { return _mm512_add_epi32(a, b); }
    static uint32_t sum(T v) {
        const __m256i x = _mm256_add_epi32(_mm512_maskz_extracti64x4_epi64(0xF, v, 0), _mm512_maskz_extracti64x4_epi64(0xF, v, 1));
        __m128i y = _mm_add_epi32(_mm256_castsi256_si128(x), _mm256_extracti128_si256(x, 1));
        y = _mm_add_epi32(y, _mm_srli_si128(y, 8));
        y = _mm_add_epi32(y, _mm_srli_si128(y, 4));
        return uint32_t(_mm_cvtsi128_si32(y));
    }
};
#elif ZEL_SIMD_WIDTH == 16
struct Lanes {
    using T = __m128i;
    static constexpr int N = 4;
    static T zero() { return _mm_setzero_si128(); }
    static T set1(uint32_t x) { return _mm_set1_epi32(int(x)); }
    static T loadU32(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static T widen(const uint8_t* p) { return _mm_cvtepu8_epi32(_mm_cvtsi32_si128(int32_t(load32(p)))); }
    static T widen(const uint16_t* p) { return _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))); }
    static T mul(T a, T b) { return _mm_mullo_epi32(a, b); }
    static T add(T a, T b) { return _mm_add_epi32(a, b); }
    static uint32_t sum(T v) {
        v = _mm_add_epi32(v, _mm_srli_si128(v, 8));
        v = _mm_add_epi32(v, _mm_srli_si128(v, 4));
        return uint32_t(_mm_cvtsi128_si32(v));
    }
};
#else
struct Lanes {
    using T = __m256i;
    static constexpr int N = 8;
    static T zero() { return _mm256_setzero_si256(); }
    static T set1(uint32_t x) { return _mm256_set1_epi32(int(x)); }
    static T loadU32(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static T widen(const uint8_t* p) { return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))); }
    static T widen(const uint16_t* p) { return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }
    static T mul(T a, T b) { return _mm256_mullo_epi32(a, b); }
    static T add(T a, T b) { return _mm256_add_epi32(a, b); }
    static uint32_t sum(T v) {
        __m128i y = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
        y = _mm_add_epi32(y, _mm_srli_si128(y, 8));
        y = _mm_add_epi32(y, _mm_srli_si128(y, 4));
        return uint32_t(_mm_cvtsi128_si32(y));
    }
};
#endif

// Four accumulators of N lanes: a pass takes 4N elements, each lane
// multiplied by 31^(4N) before the next element of its place is added; at
// the end lane j of accumulator r weighs 31^(4N - 1 - N r - j).
template <class E>
uint32_t mul31(const E* src, int32_t len) {
    constexpr int N = Lanes::N;
    const size_t n = size_t(len);
    size_t i = 0;
    uint32_t h = 0;
    if (n >= size_t(4 * N)) {
        const typename Lanes::T step = Lanes::set1(pow31(4 * N));
        typename Lanes::T acc[4] = {Lanes::zero(), Lanes::zero(), Lanes::zero(), Lanes::zero()};
        for (; n - i >= size_t(4 * N); i += 4 * N)
            for (int r = 0; r < 4; ++r) acc[r] = Lanes::add(Lanes::mul(acc[r], step), Lanes::widen(src + i + r * N));
        uint32_t w[4 * N];
        for (int k = 0; k < 4 * N; ++k) w[k] = pow31(4 * N - 1 - k);
        typename Lanes::T s = Lanes::zero();
        for (int r = 0; r < 4; ++r) s = Lanes::add(s, Lanes::mul(acc[r], Lanes::loadU32(w + r * N)));
        h = Lanes::sum(s);
    }
    for (; i < n; ++i) h = h * 31u + src[i];
    return h;
}

} // namespace

uint32_t hashMul31(const uint8_t* src, int32_t len) { return mul31(src, len); }
uint32_t hashMul31(const uint16_t* src, int32_t len) { return mul31(src, len); }

#endif
#if !defined(ZEL_SIMD_PASS)
// ---------------------------------------------------------------------------
// Selection and exports

namespace zel {

using Mul31Bytes = uint32_t (*)(const uint8_t*, int32_t);
using Mul31Units = uint32_t (*)(const uint16_t*, int32_t);

uint32_t hashMul31(const uint8_t* src, int32_t len) {
    return simd::call<Mul31Bytes(sse2::hashMul31), Mul31Bytes(avx2::hashMul31), Mul31Bytes(avx512::hashMul31)>(src,
                                                                                                             len);
}

uint32_t hashMul31(const uint16_t* src, int32_t len) {
    return simd::call<Mul31Units(sse2::hashMul31), Mul31Units(avx2::hashMul31), Mul31Units(avx512::hashMul31)>(src,
                                                                                                             len);
}

} // namespace zel

namespace {

// Every hash export: the common checks, then the kernel.
template <class T, uint32_t (*Kernel)(const T*, int32_t)>
ZelResult hashExport(const T* src, int32_t len, uint32_t* outHash) {
    if (ZelResult st = zel::checkPointersLengths(zel::Pointers(src, outHash), len)) return st;
    *outHash = Kernel(src, len);
    return zelOk;
}

} // namespace

ZelResult ownsHash_8u32u(const uint8_t* src, int32_t len, uint32_t* outHash) {
    return hashExport<uint8_t, zel::sse2::hashShiftXor>(src, len, outHash);
}

ZelResult ownsHash_16u32u(const uint16_t* src, int32_t len, uint32_t* outHash) {
    return hashExport<uint16_t, zel::gpr::hashShiftXor>(src, len, outHash);
}

ZelResult ownsHashSJ2_8u32u(const uint8_t* src, int32_t len, uint32_t* outHash) {
    return hashExport<uint8_t, zel::hashMul31>(src, len, outHash);
}

ZelResult ownsHashSJ2_16u32u(const uint16_t* src, int32_t len, uint32_t* outHash) {
    return hashExport<uint16_t, zel::hashMul31>(src, len, outHash);
}

ZelResult ownsHashMSCS_8u32u(const uint8_t* src, int32_t len, uint32_t* outHash) {
    return hashExport<uint8_t, zel::scalar::hashMul33Xor>(src, len, outHash);
}

ZelResult ownsHashMSCS_16u32u(const uint16_t* src, int32_t len, uint32_t* outHash) {
    return hashExport<uint16_t, zel::scalar::hashMul33Xor>(src, len, outHash);
}
#endif
