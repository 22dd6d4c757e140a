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
//
// The file reads: the reference; the kernel, written once over the level's
// vector (simd/levels.h compiles it for SSE, AVX2 and AVX-512; on AVX-512
// short strings and the tail are one masked load and store, which touch no
// byte past len); the selection and the exports.
#if !defined(ZEL_SIMD_PASS)
#include "core/checks.h"
#include "core/impl.h"
#include "strings/case.h"
#include "strings/simd/simd.h"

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

} // namespace zel

#define ZEL_SIMD_FAMILY "strings/case.cpp"
#include "strings/simd/levels.h"

#else
// ---------------------------------------------------------------------------
// Variants, once per level

namespace {

// f on every lane. (x - lo) ^ 0x80, compared as a signed byte, lies below
// hi - lo - 127 exactly when x lies in lo..hi (hi - lo < 255, so the bound
// fits in a signed byte); those lanes get d added.
template <class V>
struct Shift {
    typename V::T bias, bound, d;
    Shift(uint8_t lower, uint8_t upper, int8_t offset)
        : bias(V::set1(128 - lower)), bound(V::set1(upper - lower - 127)), d(V::set1(offset)) {}
    ZEL_ALWAYS_INLINE typename V::T operator()(typename V::T x) const {
        return V::addWhere(x, V::cmpgt(bound, V::add(x, bias)), d);
    }
};

inline void convertShort(const uint8_t* src, uint8_t* dst, int32_t len, const Shift<V128>& f) {
    if (len >= 8) {
        const __m128i head = V128::load8(src);
        const __m128i tail = V128::load8(src + len - 8);
        store64(dst, uint64_t(_mm_cvtsi128_si64(f(head))));
        store64(dst + len - 8, uint64_t(_mm_cvtsi128_si64(f(tail))));
        return;
    }
    if (len >= 4) {
        const __m128i pieces = _mm_cvtsi64_si128(int64_t(load32(src) | uint64_t(load32(src + len - 4)) << 32));
        const uint64_t out = uint64_t(_mm_cvtsi128_si64(f(pieces)));
        store32(dst, uint32_t(out));
        store32(dst + len - 4, uint32_t(out >> 32));
        return;
    }
    const uint64_t out = uint64_t(_mm_cvtsi128_si64(f(_mm_cvtsi64_si128(int64_t(loadBelow8(src, int(len)))))));
    for (int32_t i = 0; i < len; ++i) dst[i] = uint8_t(out >> (8 * i));
}

template <class V>
void convertV(const uint8_t* src, uint8_t* dst, int32_t len, uint8_t lo, uint8_t hi, int8_t d) {
    constexpr int32_t W = V::W;
    if (len < W) {
        if constexpr (V::kMasked) {
            if (len > 0) V::storeBelow(dst, len, Shift<V>(lo, hi, d)(V::loadBelow(src, len)));
        } else if constexpr (W > 16) {
            convertV<V128>(src, dst, len, lo, hi, d);
        } else {
            convertShort(src, dst, len, Shift<V128>(lo, hi, d));
        }
        return;
    }
    const Shift<V> f(lo, hi, d);
    V::store(dst, f(V::load(src)));
    int32_t i = W - int32_t(reinterpret_cast<uintptr_t>(dst) & uintptr_t(W - 1));
    for (; i + 4 * W <= len; i += 4 * W) {
        const typename V::T x0 = V::load(src + i), x1 = V::load(src + i + W);
        const typename V::T x2 = V::load(src + i + 2 * W), x3 = V::load(src + i + 3 * W);
        V::storeAligned(dst + i, f(x0));
        V::storeAligned(dst + i + W, f(x1));
        V::storeAligned(dst + i + 2 * W, f(x2));
        V::storeAligned(dst + i + 3 * W, f(x3));
    }
    for (; i + W <= len; i += W) V::storeAligned(dst + i, f(V::load(src + i)));
    if (i < len) V::store(dst + len - W, f(V::load(src + len - W)));
}

} // namespace

void convert(const uint8_t* src, uint8_t* dst, int32_t len, uint8_t lo, uint8_t hi, int8_t d) {
    convertV<Vec>(src, dst, len, lo, hi, d);
}
void convertInPlace(uint8_t* srcDst, int32_t len, uint8_t lo, uint8_t hi, int8_t d) {
    convertV<Vec>(srcDst, srcDst, len, lo, hi, d);
}

#endif
#if !defined(ZEL_SIMD_PASS)
// ---------------------------------------------------------------------------
// Selection and exports

namespace {

struct Range {
    uint8_t lo, hi;
    int8_t d;
};
constexpr Range kToUpper = {'a', 'z', 'A' - 'a'};
constexpr Range kToLower = {'A', 'Z', 'a' - 'A'};

ZelResult convertTo(const Range& r, const uint8_t* src, uint8_t* dst, int32_t len) {
    if (ZelResult st = zel::checkPointersLengths(zel::Pointers(src, dst), len)) return st;
    zel::simd::call<zel::sse2::convert, zel::avx2::convert, zel::avx512::convert>(src, dst, len, r.lo, r.hi, r.d);
    return zelOk;
}

ZelResult convertInPlaceTo(const Range& r, uint8_t* srcDst, int32_t len) {
    if (ZelResult st = zel::checkPointersLengths(zel::Pointers(srcDst), len)) return st;
    zel::simd::call<zel::sse2::convertInPlace, zel::avx2::convertInPlace, zel::avx512::convertInPlace>(srcDst, len, r.lo, r.hi, r.d);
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
#endif
