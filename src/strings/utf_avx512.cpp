// The AVX-512 variant of the UTF conversions (see utf.h), for processors
// with AVX-512 F/BW/VL and VBMI2, compiled for them whatever the build's
// -march; the exports run it at IsaLevel::Avx512 when hasAvx512Vbmi2().
//
// UTF-8 to UTF-16 takes a window of 64 bytes (fewer at the end of the input,
// read with a masked load so nothing past the input is touched) and
// classifies every byte at once in mask registers: ASCII, continuation,
// lead of a two-, three- or four-byte form. The window is valid when the
// continuation bytes are exactly those the leads announce, no lead is C0,
// C1 or above F4 and no second byte makes an over-long form or a value
// above 0x10FFFF; it then ends before its last lead (the character there
// may run on into the next window), or at the end of the input. A valid
// window is transcoded in two halves of 32 lanes: each lane computes, from
// its byte and the two after it, the unit its character gives if it starts
// there (and, one lane after a four-byte lead, the low surrogate), and one
// word compress keeps the lanes that start a unit. Anything else (malformed
// bytes, the forms above 0x10FFFF and the five- and six-byte ones, a
// character cut by the end of the input) goes to the reference's rules from
// the start of the window to just past the first fault; a room too small
// for the window's units ends the call the same way.
//
// UTF-16 to UTF-8 takes 32 units (fewer at the end), pairs surrogates in
// masks (a high unit followed by a low one; every other surrogate is lone
// and gives its three-byte form) and builds, in 32-bit lanes of 16 units
// at a time, the one to four bytes of every character, which one byte
// compress packs. A pair whose high unit is the window's last lane is
// converted there and its low unit consumed with it. There are no faults
// in this direction; only a room too small for the window goes to the
// reference's rules.
//
// Byte-swapped UTF-16 is swapped in registers (a 16-bit rotate) right after
// the load and right before the store.
#include <immintrin.h>
#include <stddef.h>

#include "strings/utf.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx512vbmi,avx512vbmi2,bmi,bmi2,lzcnt,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl,avx512dq,avx512vbmi,avx512vbmi2,bmi,bmi2,lzcnt,popcnt")
// g++ 12 warns inside its own AVX-512 headers when they are reached through
// a target pragma (the "undefined" vectors they start from; GCC bug 105593).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace zel {
namespace {

// Bits 0..n-1 (n in 0..64).
inline uint64_t lowBits64(int64_t n) { return n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1; }
inline uint32_t lowBits32(int64_t n) { return n >= 32 ? ~uint32_t(0) : (uint32_t(1) << n) - 1; }

inline int64_t min3(int64_t a, int64_t b, int64_t c) { return a < b ? (a < c ? a : c) : (b < c ? b : c); }

inline __m512i swapUnits(__m512i v) { return _mm512_shldi_epi16(v, v, 8); }

// The units of lanes 32h..32h+31 of a valid window: c0, c1, c2 hold each
// lane's byte and the next two, widened to 16 bits.
// two, three and four mark the leads of each form, low the lanes right
// after a four-byte lead, keep the lanes that start a unit.
template <bool Swap>
inline int32_t storeUnits(__m512i c0, __m512i c1, __m512i c2, uint32_t two, uint32_t three, uint32_t four,
                          uint32_t low, uint32_t keep, uint16_t* dst) {
    const __m512i m3f = _mm512_set1_epi16(0x3F);
    const __m512i t1 = _mm512_and_si512(c1, m3f);
    const __m512i t2 = _mm512_and_si512(c2, m3f);
    // Two bytes: (c0 & 1F) << 6 | t1. The lead's top bits C0 shifted by 6
    // land on bits 12 and 13; the and with 0x7FF takes them away.
    const __m512i v2 = _mm512_and_si512(_mm512_or_si512(_mm512_slli_epi16(c0, 6), t1), _mm512_set1_epi16(0x7FF));
    // Three bytes: c0 << 12 keeps the lead's low four bits.
    const __m512i v3 = _mm512_or_si512(_mm512_slli_epi16(c0, 12), _mm512_or_si512(_mm512_slli_epi16(t1, 6), t2));
    // Four bytes, high unit: 0xD800 + ((value - 0x10000) >> 10)
    //   = 0xD7C0 + ((c0 & 7) << 8 | t1 << 2 | t2 >> 4).
    const __m512i hi = _mm512_add_epi16(
        _mm512_set1_epi16(int16_t(0xD7C0)),
        _mm512_or_si512(_mm512_slli_epi16(_mm512_and_si512(c0, _mm512_set1_epi16(7)), 8),
                        _mm512_or_si512(_mm512_slli_epi16(t1, 2), _mm512_srli_epi16(t2, 4))));
    // The low unit, in the lane after the lead, whose next two bytes are
    // the lead's third and fourth: 0xDC00 | (c1 & 0xF) << 6 | t2.
    const __m512i lo = _mm512_or_si512(
        _mm512_set1_epi16(int16_t(0xDC00)),
        _mm512_or_si512(_mm512_slli_epi16(_mm512_and_si512(c1, _mm512_set1_epi16(0xF)), 6), t2));
    __m512i v = c0;
    v = _mm512_mask_mov_epi16(v, two, v2);
    v = _mm512_mask_mov_epi16(v, three, v3);
    v = _mm512_mask_mov_epi16(v, four, hi);
    v = _mm512_mask_mov_epi16(v, low, lo);
    if (Swap) v = swapUnits(v);
    const int32_t n = __builtin_popcount(keep);
    _mm512_mask_storeu_epi16(dst, lowBits32(n), _mm512_maskz_compress_epi16(keep, v));
    return n;
}

template <bool Swap>
UtfProgress convert8To16(const uint8_t* src, int32_t srcLen, uint16_t* dst, int32_t room) {
    int32_t i = 0, o = 0;
    while (i < srcLen && o < room) {
        const int64_t avail = srcLen - i;
        const bool last = avail < 64;
        const uint64_t have = lowBits64(avail);
        const uint8_t* s = src + i;
        const __m512i b0 = _mm512_maskz_loadu_epi8(have, s);
        const uint64_t high = _mm512_movepi8_mask(b0);
        if (high == 0) {
            // ASCII: as many units as there are bytes, cut to the room.
            const int64_t n = min3(avail, room - o, 64);
            __m512i lo = _mm512_cvtepu8_epi16(_mm512_castsi512_si256(b0));
            __m512i hi = _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(b0, 1));
            if (Swap) {
                lo = _mm512_slli_epi16(lo, 8);
                hi = _mm512_slli_epi16(hi, 8);
            }
            _mm512_mask_storeu_epi16(dst + o, lowBits32(n), lo);
            _mm512_mask_storeu_epi16(dst + o + 32, lowBits32(n - 32 > 0 ? n - 32 : 0), hi);
            i += int32_t(n);
            o += int32_t(n);
            continue;
        }
        const __m512i b1 = _mm512_maskz_loadu_epi8(lowBits64(avail - 1), s + 1);
        const __m512i b2 = _mm512_maskz_loadu_epi8(lowBits64(avail - 2 > 0 ? avail - 2 : 0), s + 2);
        const uint64_t cont = _mm512_cmplt_epi8_mask(b0, _mm512_set1_epi8(int8_t(0xC0))); // 80..BF, signed
        const uint64_t two =
            _mm512_cmplt_epu8_mask(_mm512_sub_epi8(b0, _mm512_set1_epi8(int8_t(0xC2))), _mm512_set1_epi8(0x1E));
        const uint64_t three =
            _mm512_cmplt_epu8_mask(_mm512_sub_epi8(b0, _mm512_set1_epi8(int8_t(0xE0))), _mm512_set1_epi8(0x10));
        const uint64_t four =
            _mm512_cmplt_epu8_mask(_mm512_sub_epi8(b0, _mm512_set1_epi8(int8_t(0xF0))), _mm512_set1_epi8(0x05));
        const uint64_t lead = two | three | four;
        // Leads that are never valid here: C0, C1, F5..FF.
        const uint64_t bad = high & ~cont & ~lead;
        // Second bytes that make an over-long form or a value above 0x10FFFF.
        const uint64_t e0 = _mm512_mask_cmplt_epu8_mask(_mm512_cmpeq_epi8_mask(b0, _mm512_set1_epi8(int8_t(0xE0))), b1,
                                                        _mm512_set1_epi8(int8_t(0xA0)));
        const uint64_t f0 = _mm512_mask_cmplt_epu8_mask(_mm512_cmpeq_epi8_mask(b0, _mm512_set1_epi8(int8_t(0xF0))), b1,
                                                        _mm512_set1_epi8(int8_t(0x90)));
        const uint64_t f4 = _mm512_mask_cmpgt_epu8_mask(_mm512_cmpeq_epi8_mask(b0, _mm512_set1_epi8(int8_t(0xF4))), b1,
                                                        _mm512_set1_epi8(int8_t(0x8F)));
        const uint64_t announced = (lead << 1) | ((three | four) << 2) | (four << 3);
        // The window ends at the end of the input, or before its last byte
        // that is not a continuation byte.
        int64_t end;
        uint64_t checked;
        if (last) {
            end = avail;
            checked = ~uint64_t(0); // also catches a character cut by the end
        } else {
            const uint64_t starts = ~cont;
            end = starts == 0 ? 0 : 63 - __builtin_clzll(starts);
            checked = lowBits64(end + 1);
        }
        const uint64_t inside = lowBits64(end);
        const uint64_t fault = ((cont ^ announced) & checked) | ((bad | e0 | f0 | f4) & inside);
        const uint64_t keep = ((~high | lead) & have & inside) | ((four << 1) & inside);
        const int32_t units = int32_t(__builtin_popcountll(keep));
        if (fault != 0 || end == 0 || room - o < units) {
            // The reference's rules, from the window's start to just past
            // the first fault (all of the window when it is only too big for
            // the room; then the room ends the call).
            int64_t stop = end;
            if (fault != 0) stop = __builtin_ctzll(fault) + 1;
            if (stop < 1) stop = 1;
            const UtfProgress r = utf8To16From(src, srcLen, i, i + int32_t(stop), dst, room, o, Swap);
            if (r.consumed < i + stop && r.consumed < srcLen) return r; // out of room
            i = r.consumed;
            o = r.written;
            continue;
        }
        for (int h = 0; h < 2; ++h) {
            const int sh = 32 * h;
            const __m512i c0 = _mm512_cvtepu8_epi16(h ? _mm512_extracti64x4_epi64(b0, 1) : _mm512_castsi512_si256(b0));
            const __m512i c1 = _mm512_cvtepu8_epi16(h ? _mm512_extracti64x4_epi64(b1, 1) : _mm512_castsi512_si256(b1));
            const __m512i c2 = _mm512_cvtepu8_epi16(h ? _mm512_extracti64x4_epi64(b2, 1) : _mm512_castsi512_si256(b2));
            o += storeUnits<Swap>(c0, c1, c2, uint32_t(two >> sh), uint32_t(three >> sh), uint32_t(four >> sh),
                                  uint32_t((four << 1) >> sh), uint32_t(keep >> sh), dst + o);
        }
        i += int32_t(end);
    }
    return {i, o};
}

// The bytes of 16 characters, one per 32-bit lane, packed into dst: u holds
// the units (the pairs' values already combined in their high lanes),
// len1/len2/len4 mark the lanes of one, two and four bytes, none the low
// units of pairs; the rest take three.
inline int32_t storeBytes(__m512i cp, uint16_t len1, uint16_t len2, uint16_t len4, uint16_t none, uint8_t* dst) {
    // The four-byte layout in memory order, without markers:
    // cp >> 18, (cp >> 12) & 3F, (cp >> 6) & 3F, cp & 3F.
    const __m512i x = _mm512_or_si512(
        _mm512_or_si512(_mm512_slli_epi32(_mm512_and_si512(cp, _mm512_set1_epi32(0x3F)), 24),
                        _mm512_slli_epi32(_mm512_and_si512(cp, _mm512_set1_epi32(0xFC0)), 10)),
        _mm512_or_si512(_mm512_srli_epi32(_mm512_and_si512(cp, _mm512_set1_epi32(0x3F000)), 4),
                        _mm512_srli_epi32(cp, 18)));
    // Every byte a continuation byte, then the lead's marker on top: the
    // lead of an L-byte form is byte 4 - L of the layout.
    __m512i marker = _mm512_set1_epi32(0x6000); // E0 over 80 in byte 1
    marker = _mm512_mask_mov_epi32(marker, len2, _mm512_set1_epi32(0x400000));
    marker = _mm512_mask_mov_epi32(marker, len4, _mm512_set1_epi32(0x70));
    const __m512i y = _mm512_ternarylogic_epi32(x, _mm512_set1_epi32(int32_t(0x80808080u)), marker, 0xFE);
    __m512i shift = _mm512_set1_epi32(8);
    shift = _mm512_mask_mov_epi32(shift, len2, _mm512_set1_epi32(16));
    shift = _mm512_mask_mov_epi32(shift, len4, _mm512_setzero_si512());
    shift = _mm512_mask_mov_epi32(shift, len1, _mm512_set1_epi32(24));
    shift = _mm512_mask_mov_epi32(shift, none, _mm512_set1_epi32(32));
    __m512i bytes = _mm512_srlv_epi32(y, shift);
    bytes = _mm512_mask_mov_epi32(bytes, len1, cp);
    const uint64_t keep = _mm512_movepi8_mask(_mm512_srlv_epi32(_mm512_set1_epi32(-1), shift));
    const int32_t n = int32_t(__builtin_popcountll(keep));
    _mm512_mask_storeu_epi8(dst, lowBits64(n), _mm512_maskz_compress_epi8(keep, bytes));
    return n;
}

template <bool Swap>
UtfProgress convert16To8(const uint16_t* src, int32_t srcLen, uint8_t* dst, int32_t room) {
    int32_t i = 0, o = 0;
    while (i < srcLen && o < room) {
        const int64_t avail = srcLen - i;
        const uint32_t have = lowBits32(avail);
        const uint16_t* s = src + i;
        __m512i u0 = _mm512_maskz_loadu_epi16(have, s);
        if (Swap) u0 = swapUnits(u0);
        const uint32_t ascii = _mm512_cmplt_epu16_mask(u0, _mm512_set1_epi16(0x80));
        if ((ascii | ~have) == ~uint32_t(0)) {
            const int64_t n = min3(avail, room - o, 32);
            _mm256_mask_storeu_epi8(dst + o, lowBits32(n), _mm512_cvtepi16_epi8(u0));
            i += int32_t(n);
            o += int32_t(n);
            continue;
        }
        __m512i u1 = _mm512_maskz_loadu_epi16(lowBits32(avail - 1), s + 1);
        if (Swap) u1 = swapUnits(u1);
        const __m512i top6 = _mm512_set1_epi16(int16_t(0xFC00));
        const uint32_t highSur =
            _mm512_cmpeq_epi16_mask(_mm512_and_si512(u0, top6), _mm512_set1_epi16(int16_t(0xD800)));
        const uint32_t lowNext =
            _mm512_cmpeq_epi16_mask(_mm512_and_si512(u1, top6), _mm512_set1_epi16(int16_t(0xDC00)));
        const uint32_t pair = highSur & lowNext & have; // u1 is zero past the input: never low
        const uint32_t second = pair << 1;
        const uint32_t len1 = ascii & have;
        const uint32_t len2 = _mm512_cmplt_epu16_mask(u0, _mm512_set1_epi16(0x800)) & ~ascii & have;
        const uint32_t none = second | ~have;
        const int64_t n = avail < 32 ? avail : 32;
        const int64_t consumed = n + (pair >> 31); // a pair in the last lane takes the next unit too
        // The window's bytes, which must fit in the room.
        const uint32_t three = have & ~len1 & ~len2 & ~pair & ~second;
        const int32_t total = __builtin_popcount(len1) + 2 * __builtin_popcount(len2) +
                              3 * __builtin_popcount(three) + 4 * __builtin_popcount(pair);
        if (room - o < total) {
            const UtfProgress r = utf16To8From(src, srcLen, i, i + int32_t(consumed), dst, room, o, Swap);
            return r; // the room ends the call inside this window
        }
        for (int h = 0; h < 2; ++h) {
            const int sh = 16 * h;
            __m512i w0 = _mm512_cvtepu16_epi32(h ? _mm512_extracti64x4_epi64(u0, 1) : _mm512_castsi512_si256(u0));
            const __m512i w1 =
                _mm512_cvtepu16_epi32(h ? _mm512_extracti64x4_epi64(u1, 1) : _mm512_castsi512_si256(u1));
            // A pair's value: (hi << 10) + lo - (0xD800 << 10) - 0xDC00 + 0x10000.
            const uint16_t p = uint16_t(pair >> sh);
            w0 = _mm512_mask_add_epi32(w0, p, _mm512_slli_epi32(w0, 10),
                                       _mm512_add_epi32(w1, _mm512_set1_epi32(0x10000 - (0xD800 << 10) - 0xDC00)));
            o += storeBytes(w0, uint16_t(len1 >> sh), uint16_t(len2 >> sh), p, uint16_t(none >> sh), dst + o);
        }
        i += int32_t(consumed);
    }
    return {i, o};
}

} // namespace

namespace avx512 {

UtfProgress utf8To16(const uint8_t* src, int32_t srcLen, uint16_t* dst, int32_t room, bool byteSwap) {
    return byteSwap ? convert8To16<true>(src, srcLen, dst, room) : convert8To16<false>(src, srcLen, dst, room);
}

UtfProgress utf16To8(const uint16_t* src, int32_t srcLen, uint8_t* dst, int32_t room, bool byteSwap) {
    return byteSwap ? convert16To8<true>(src, srcLen, dst, room) : convert16To8<false>(src, srcLen, dst, room);
}

} // namespace avx512
} // namespace zel

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif
