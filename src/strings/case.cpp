// Latin case conversion: the 26 small letters to capitals or back, every
// other byte unchanged. Declarations of the kernels are in case.h.
//
// One kernel serves all four exports, parameterised by the range of values
// to change and the offset to add; the in-place kernel is the same one with
// the string as its own destination. A string of a vector or more gets an
// unaligned first vector, aligned stores from the next destination
// boundary on, and a last vector ending at the last byte. The bytes where
// these overlap are converted twice, which is harmless because f(f(x)) =
// f(x) for both ranges. Shorter strings go through two overlapping 8- or
// 4-byte pieces, or one gathered piece of 1 to 3 bytes written back byte
// by byte, so nothing outside the string is read or written.
#include <immintrin.h>

#include "core/checks.h"
#include "core/impl.h"
#include "strings/case.h"
#include "strings/partial_load.h"

namespace zel {

// ---------------------------------------------------------------------------
// Reference

namespace scalar {

void convert(const uint8_t* src, uint8_t* dst, int32_t len, uint8_t lo, uint8_t hi, int8_t d) {
    for (int32_t i = 0; i < len; ++i) {
        uint8_t x = src[i];
        dst[i] = (x >= lo && x <= hi) ? uint8_t(x + d) : x;
    }
}

void convertInPlace(uint8_t* srcDst, int32_t len, uint8_t lo, uint8_t hi, int8_t d) {
    convert(srcDst, srcDst, len, lo, hi, d);
}

} // namespace scalar

// ---------------------------------------------------------------------------
// Vector kernel, written once over a vector width

namespace {

struct V128 {
    using T = __m128i;
    static constexpr int32_t W = 16;
    static T loadu(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void storeu(uint8_t* p, T v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static void storea(uint8_t* p, T v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
    static T set1(int c) { return _mm_set1_epi8(char(c)); }
    static T and_(T a, T b) { return _mm_and_si128(a, b); }
    static T add(T a, T b) { return _mm_add_epi8(a, b); }
    static T gt(T a, T b) { return _mm_cmpgt_epi8(a, b); }
};

#if defined(__AVX2__)
struct V256 {
    using T = __m256i;
    static constexpr int32_t W = 32;
    static T loadu(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void storeu(uint8_t* p, T v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static void storea(uint8_t* p, T v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }
    static T set1(int c) { return _mm256_set1_epi8(char(c)); }
    static T and_(T a, T b) { return _mm256_and_si256(a, b); }
    static T add(T a, T b) { return _mm256_add_epi8(a, b); }
    static T gt(T a, T b) { return _mm256_cmpgt_epi8(a, b); }
};
#endif

// f on every lane. (x - lo) ^ 0x80, compared as a signed byte, lies below
// hi - lo - 127 exactly when x lies in lo..hi (hi - lo < 255, so the bound
// fits in a signed byte); those lanes get d added.
template <class V>
struct Shift {
    typename V::T bias, bound, d;
    Shift(uint8_t lower, uint8_t upper, int8_t offset)
        : bias(V::set1(128 - lower)), bound(V::set1(upper - lower - 127)), d(V::set1(offset)) {}
    [[gnu::always_inline]] typename V::T operator()(typename V::T x) const {
        return V::add(x, V::and_(V::gt(bound, V::add(x, bias)), d));
    }
};

void convertShort(const uint8_t* src, uint8_t* dst, int32_t len, const Shift<V128>& f) {
    if (len >= 8) {
        __m128i head = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src));
        __m128i tail = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + len - 8));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), f(head));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + len - 8), f(tail));
        return;
    }
    if (len >= 4) {
        __m128i pieces = _mm_cvtsi64_si128(int64_t(load32(src) | uint64_t(load32(src + len - 4)) << 32));
        uint64_t out = uint64_t(_mm_cvtsi128_si64(f(pieces)));
        uint32_t head = uint32_t(out), tail = uint32_t(out >> 32);
        memcpy(dst, &head, 4);
        memcpy(dst + len - 4, &tail, 4);
        return;
    }
    uint64_t out = uint64_t(_mm_cvtsi128_si64(f(_mm_cvtsi64_si128(int64_t(loadBelow8(src, int(len)))))));
    for (int32_t i = 0; i < len; ++i) dst[i] = uint8_t(out >> (8 * i));
}

template <class V>
void convertV(const uint8_t* src, uint8_t* dst, int32_t len, uint8_t lo, uint8_t hi, int8_t d) {
    constexpr int32_t W = V::W;
    if (len < W) {
        if constexpr (W > 16) convertV<V128>(src, dst, len, lo, hi, d);
        else convertShort(src, dst, len, Shift<V128>(lo, hi, d));
        return;
    }
    const Shift<V> f(lo, hi, d);
    V::storeu(dst, f(V::loadu(src)));
    int32_t i = W - int32_t(reinterpret_cast<uintptr_t>(dst) & uintptr_t(W - 1));
    for (; i + 4 * W <= len; i += 4 * W) {
        typename V::T x0 = V::loadu(src + i), x1 = V::loadu(src + i + W);
        typename V::T x2 = V::loadu(src + i + 2 * W), x3 = V::loadu(src + i + 3 * W);
        V::storea(dst + i, f(x0));
        V::storea(dst + i + W, f(x1));
        V::storea(dst + i + 2 * W, f(x2));
        V::storea(dst + i + 3 * W, f(x3));
    }
    for (; i + W <= len; i += W) V::storea(dst + i, f(V::loadu(src + i)));
    if (i < len) V::storeu(dst + len - W, f(V::loadu(src + len - W)));
}

} // namespace

namespace sse2 {
void convert(const uint8_t* src, uint8_t* dst, int32_t len, uint8_t lo, uint8_t hi, int8_t d) {
    convertV<V128>(src, dst, len, lo, hi, d);
}
void convertInPlace(uint8_t* srcDst, int32_t len, uint8_t lo, uint8_t hi, int8_t d) {
    convertV<V128>(srcDst, srcDst, len, lo, hi, d);
}
} // namespace sse2

#if defined(__AVX2__)
namespace avx2 {
void convert(const uint8_t* src, uint8_t* dst, int32_t len, uint8_t lo, uint8_t hi, int8_t d) {
    convertV<V256>(src, dst, len, lo, hi, d);
}
void convertInPlace(uint8_t* srcDst, int32_t len, uint8_t lo, uint8_t hi, int8_t d) {
    convertV<V256>(srcDst, srcDst, len, lo, hi, d);
}
} // namespace avx2
#endif

} // namespace zel

// ---------------------------------------------------------------------------
// Exports

namespace {

#if defined(__AVX2__)
namespace best = zel::avx2;
#else
namespace best = zel::sse2;
#endif

struct Range {
    uint8_t lo, hi;
    int8_t d;
};
constexpr Range kToUpper = {'a', 'z', 'A' - 'a'};
constexpr Range kToLower = {'A', 'Z', 'a' - 'A'};

ZelResult convertTo(const Range& r, const uint8_t* src, uint8_t* dst, int32_t len) {
    if (ZelResult st = zel::checkPointersLengths(zel::Pointers(src, dst), len)) return st;
    best::convert(src, dst, len, r.lo, r.hi, r.d);
    return zelOk;
}

ZelResult convertInPlaceTo(const Range& r, uint8_t* srcDst, int32_t len) {
    if (ZelResult st = zel::checkPointersLengths(zel::Pointers(srcDst), len)) return st;
    best::convertInPlace(srcDst, len, r.lo, r.hi, r.d);
    return zelOk;
}

} // namespace

ZelResult ownsUppercaseLatin_8u(const uint8_t* src, uint8_t* dst, int32_t len) {
    return convertTo(kToUpper, src, dst, len);
}

ZelResult ownsLowercaseLatin_8u(const uint8_t* src, uint8_t* dst, int32_t len) {
    return convertTo(kToLower, src, dst, len);
}

ZelResult ownsUppercaseLatin_8u_I(uint8_t* srcDst, int32_t len) { return convertInPlaceTo(kToUpper, srcDst, len); }

ZelResult ownsLowercaseLatin_8u_I(uint8_t* srcDst, int32_t len) { return convertInPlaceTo(kToLower, srcDst, len); }
