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

// Widened to 16 bits: the low (h = 0) or high (h = 1) 32 bytes of v.
inline __m512i widenHalf(__m512i v, int h) {
    return _mm512_cvtepu8_epi16(h ? _mm512_extracti64x4_epi64(v, 1) : _mm512_castsi512_si256(v));
}

// Stores the 64 units of 64 ASCII bytes.
template <bool Swap>
inline void storeAscii64(__m512i v, uint16_t* dst) {
    __m512i lo = widenHalf(v, 0), hi = widenHalf(v, 1);
    if (Swap) {
        lo = _mm512_slli_epi16(lo, 8);
        hi = _mm512_slli_epi16(hi, 8);
    }
    _mm512_storeu_si512(dst, lo);
    _mm512_storeu_si512(dst + 32, hi);
}

// The units of 32 lanes of a valid block, each lane holding a byte (c0)
// and the two before it (m1, m2), widened to 16 bits. The masks mark the
// lanes that end a two-byte form (two), a three-byte form (three) and a
// four-byte form (low: its low surrogate), the lanes one before the end of
// a four-byte form (high: its high surrogate) and the lanes that give a
// unit (keep); every other kept lane is ASCII.
template <bool Swap>
inline int32_t storeUnits(__m512i c0, __m512i m1, __m512i m2, uint32_t two, uint32_t three, uint32_t high,
                          uint32_t low, uint32_t keep, uint16_t* dst) {
    const __m512i m3f = _mm512_set1_epi16(0x3F);
    const __m512i t0 = _mm512_and_si512(c0, m3f);
    const __m512i t1 = _mm512_and_si512(m1, m3f);
    // Two bytes: (m1 & 1F) << 6 | t0; the lead's top bits, shifted to bits
    // 12 and 13, go with the and.
    const __m512i v2 = _mm512_and_si512(_mm512_or_si512(_mm512_slli_epi16(m1, 6), t0), _mm512_set1_epi16(0x7FF));
    // Three bytes: m2 << 12 keeps the lead's low four bits.
    const __m512i v3 = _mm512_or_si512(_mm512_slli_epi16(m2, 12), _mm512_or_si512(_mm512_slli_epi16(t1, 6), t0));
    // Four bytes, high unit in the lane of the third byte:
    // 0xD800 + ((value - 0x10000) >> 10) = 0xD7C0 + ((m2 & 7) << 8 | t1 << 2 | t0 >> 4).
    const __m512i hi = _mm512_add_epi16(
        _mm512_set1_epi16(int16_t(0xD7C0)),
        _mm512_or_si512(_mm512_slli_epi16(_mm512_and_si512(m2, _mm512_set1_epi16(7)), 8),
                        _mm512_or_si512(_mm512_slli_epi16(t1, 2), _mm512_srli_epi16(t0, 4))));
    // Low unit, in the lane of the fourth byte: 0xDC00 | (m1 & 0xF) << 6 | t0.
    const __m512i lo = _mm512_or_si512(
        _mm512_set1_epi16(int16_t(0xDC00)),
        _mm512_or_si512(_mm512_slli_epi16(_mm512_and_si512(m1, _mm512_set1_epi16(0xF)), 6), t0));
    __m512i v = c0;
    v = _mm512_mask_mov_epi16(v, two, v2);
    v = _mm512_mask_mov_epi16(v, three, v3);
    v = _mm512_mask_mov_epi16(v, high, hi);
    v = _mm512_mask_mov_epi16(v, low, lo);
    if (Swap) v = swapUnits(v);
    const int32_t n = __builtin_popcount(keep);
    _mm512_mask_storeu_epi16(dst, lowBits32(n), _mm512_maskz_compress_epi16(keep, v));
    return n;
}

// UTF-8 to UTF-16 in blocks of 64 bytes at a fixed stride. A block gives
// the units of the characters that end in it, computed in the lane of
// their last byte from that byte and the two before it (which may lie in
// the block before); a character that starts in the block and ends in the
// next is left to the next, which learns of it from the lead masks carried
// over. The validity checks are made on the lead's block (the lead itself
// and its second byte) and on the block of each continuation byte (that
// it is announced), so a character is emitted only once all of it has been
// checked. i is where the emitted characters end, the position the call
// reports and resumes the reference's rules from.
template <bool Swap>
UtfProgress convert8To16(const uint8_t* src, int32_t srcLen, uint16_t* dst, int32_t room) {
    int32_t i = 0, o = 0;
    while (i < srcLen && o < room) {
        int64_t s = i;
        uint64_t pTwo = 0, pThree = 0, pFour = 0; // the lead masks of the block before
        for (;;) {
            // Whole blocks of ASCII with nothing carried in.
            if ((pTwo | pThree | pFour) == 0) {
                while (srcLen - s >= 64 && room - o >= 64) {
                    const __m512i v = _mm512_loadu_si512(src + s);
                    if (_mm512_movepi8_mask(v) != 0) break;
                    storeAscii64<Swap>(v, dst + o);
                    s += 64;
                    o += 64;
                    i = int32_t(s);
                }
            }
            const int64_t avail = srcLen - s;
            if (avail <= 0) break;
            const bool last = avail <= 64;
            const uint64_t have = lowBits64(avail);
            const uint8_t* p = src + s;
            const __m512i b0 = _mm512_maskz_loadu_epi8(have, p);
            const __m512i bp1 = _mm512_maskz_loadu_epi8(lowBits64(avail - 1), p + 1);
            // The bytes before the block (none before the input).
            const __m512i bm1 = _mm512_maskz_loadu_epi8(s >= 1 ? have : have & ~uint64_t(1), p - 1);
            const __m512i bm2 = _mm512_maskz_loadu_epi8(s >= 2 ? have : have & ~uint64_t(s == 1 ? 1 : 3), p - 2);
            const uint64_t high = _mm512_movepi8_mask(b0);
            const __m512i c0 = _mm512_set1_epi8(int8_t(0xC0));
            const uint64_t cont = _mm512_cmplt_epi8_mask(b0, c0); // 80..BF, signed
            const uint64_t contNext = _mm512_cmplt_epi8_mask(bp1, c0);
            const uint64_t two =
                _mm512_cmplt_epu8_mask(_mm512_sub_epi8(b0, _mm512_set1_epi8(int8_t(0xC2))), _mm512_set1_epi8(0x1E));
            const uint64_t three =
                _mm512_cmplt_epu8_mask(_mm512_sub_epi8(b0, _mm512_set1_epi8(int8_t(0xE0))), _mm512_set1_epi8(0x10));
            const uint64_t four =
                _mm512_cmplt_epu8_mask(_mm512_sub_epi8(b0, _mm512_set1_epi8(int8_t(0xF0))), _mm512_set1_epi8(0x05));
            const uint64_t lead = two | three | four;
            // Leads never valid here (C0, C1, F5..FF), and second bytes that
            // make an over-long form or a value above 0x10FFFF.
            const uint64_t bad = high & ~cont & ~lead;
            const uint64_t e0 = _mm512_mask_cmplt_epu8_mask(_mm512_cmpeq_epi8_mask(b0, _mm512_set1_epi8(int8_t(0xE0))),
                                                            bp1, _mm512_set1_epi8(int8_t(0xA0)));
            const uint64_t f0 = _mm512_mask_cmplt_epu8_mask(_mm512_cmpeq_epi8_mask(b0, _mm512_set1_epi8(int8_t(0xF0))),
                                                            bp1, _mm512_set1_epi8(int8_t(0x90)));
            const uint64_t f4 = _mm512_mask_cmpgt_epu8_mask(_mm512_cmpeq_epi8_mask(b0, _mm512_set1_epi8(int8_t(0xF4))),
                                                            bp1, _mm512_set1_epi8(int8_t(0x8F)));
            const uint64_t pLead = pTwo | pThree | pFour;
            // The lanes whose byte must be a continuation byte: one to three
            // after each lead, from this block and the one before.
            const uint64_t announced = (lead << 1) | ((three | four) << 2) | (four << 3) | (pLead >> 63) |
                                       ((pThree | pFour) >> 62) | (pFour >> 61);
            // Whether the byte after the block must continue a character.
            const uint64_t runsOn = ((lead >> 63) | ((three | four) >> 62) | (four >> 61)) != 0;
            uint64_t fault = (cont ^ announced) | ((bad | e0 | f0 | f4) & have);
            // In the last block a character may not run past the end.
            if (last && runsOn) fault |= uint64_t(1) << 63;
            // The lanes that end a character: the next byte is neither a
            // continuation byte nor announced as one (the next block checks
            // that byte), then the masks of the forms by lane.
            const uint64_t ends = ~contNext & have & ~(runsOn << 63);
            const uint64_t endTwo = (two << 1) | (pTwo >> 63);
            const uint64_t endThree = (three << 2) | (pThree >> 62);
            const uint64_t highLane = (four << 2) | (pFour >> 62);
            const uint64_t lowLane = (four << 3) | (pFour >> 61);
            // A four-byte form gives its high unit with its low one, where the
            // lane after it ends a character; one whose third byte is the
            // block's last gives both in the next block, which then starts
            // one byte early.
            const uint64_t defer = highLane >> 63;
            const uint64_t keep = ends | (highLane & (ends >> 1));
            const int32_t units = int32_t(__builtin_popcountll(keep));
            if (fault != 0 || room - o < units) {
                // The reference's rules from the end of the last character
                // emitted to just past the first fault, or until the room
                // ends the call.
                const int64_t stop = fault != 0 ? s + __builtin_ctzll(fault) + 1 : srcLen;
                const UtfProgress r = utf8To16From(src, srcLen, i, int32_t(stop), dst, room, o, Swap);
                if (fault == 0 || (r.consumed < stop && r.consumed < srcLen)) return r;
                i = r.consumed;
                o = r.written;
                break;
            }
            for (int h = 0; h < 2; ++h) {
                const int sh = 32 * h;
                o += storeUnits<Swap>(widenHalf(b0, h), widenHalf(bm1, h), widenHalf(bm2, h),
                                      uint32_t(endTwo >> sh), uint32_t(endThree >> sh), uint32_t(highLane >> sh),
                                      uint32_t(lowLane >> sh), uint32_t(keep >> sh), dst + o);
            }
            if (ends != 0) i = int32_t(s + 64 - __builtin_clzll(ends)); // always, in a block without faults
            if (last) break;
            pTwo = two;
            pThree = three;
            pFour = four;
            if (defer != 0) {
                // Lane 63 is read again as lane 0: the masks move up a lane.
                pTwo <<= 1;
                pThree <<= 1;
                pFour <<= 1;
                s += 63;
            } else {
                s += 64;
            }
        }
    }
    return {i, o};
}

// The bytes of 16 characters, one per 32-bit lane, packed into dst: cp
// holds their values (a pair's in the lane of its high unit), len1, len2
// and len4 mark the lanes of one, two and four bytes, none those that give
// none (the low units of pairs, lanes past the input); the rest take three.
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

// UTF-16 to UTF-8 in blocks of 32 units at a fixed stride; a pair whose
// high unit ends a block is converted there, and the next block skips its
// low unit (carry). i is the position the call reports.
template <bool Swap>
UtfProgress convert16To8(const uint16_t* src, int32_t srcLen, uint8_t* dst, int32_t room) {
    int64_t s = 0, i = 0;
    int32_t o = 0;
    uint32_t carry = 0;
    while (s < srcLen && o < room) {
        if (carry == 0) {
            const __m512i notAscii = _mm512_set1_epi16(Swap ? int16_t(0x80FF) : int16_t(0xFF80));
            while (srcLen - s >= 32 && room - o >= 32) {
                const __m512i v = _mm512_loadu_si512(src + s);
                if (_mm512_test_epi16_mask(v, notAscii) != 0) break;
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + o),
                                    _mm512_cvtepi16_epi8(Swap ? _mm512_srli_epi16(v, 8) : v));
                s += 32;
                o += 32;
            }
            i = s;
            if (s >= srcLen || o >= room) break;
        }
        const int64_t avail = srcLen - s;
        const uint32_t have = lowBits32(avail);
        const uint16_t* p = src + s;
        __m512i u0 = _mm512_maskz_loadu_epi16(have, p);
        __m512i u1 = _mm512_maskz_loadu_epi16(lowBits32(avail - 1), p + 1);
        if (Swap) {
            u0 = swapUnits(u0);
            u1 = swapUnits(u1);
        }
        const __m512i top6 = _mm512_set1_epi16(int16_t(0xFC00));
        const uint32_t highSur =
            _mm512_cmpeq_epi16_mask(_mm512_and_si512(u0, top6), _mm512_set1_epi16(int16_t(0xD800)));
        const uint32_t lowNext =
            _mm512_cmpeq_epi16_mask(_mm512_and_si512(u1, top6), _mm512_set1_epi16(int16_t(0xDC00)));
        const uint32_t pair = highSur & lowNext & have; // u1 is zero past the input: never low
        const uint32_t second = (pair << 1) | carry;
        const uint32_t len1 = _mm512_cmplt_epu16_mask(u0, _mm512_set1_epi16(0x80)) & have;
        const uint32_t len2 = _mm512_cmplt_epu16_mask(u0, _mm512_set1_epi16(0x800)) & ~len1 & have;
        const uint32_t none = second | ~have;
        const uint32_t three = have & ~len1 & ~len2 & ~pair & ~second;
        const int32_t total = __builtin_popcount(len1) + 2 * __builtin_popcount(len2) +
                              3 * __builtin_popcount(three) + 4 * __builtin_popcount(pair);
        if (room - o < total) // the room ends the call inside this block
            return utf16To8From(src, srcLen, int32_t(i), srcLen, dst, room, o, Swap);
        for (int h = 0; h < 2; ++h) {
            const int sh = 16 * h;
            __m512i w0 = _mm512_cvtepu16_epi32(h ? _mm512_extracti64x4_epi64(u0, 1) : _mm512_castsi512_si256(u0));
            const __m512i w1 =
                _mm512_cvtepu16_epi32(h ? _mm512_extracti64x4_epi64(u1, 1) : _mm512_castsi512_si256(u1));
            // A pair's value: (hi << 10) + lo - (0xD800 << 10) - 0xDC00 + 0x10000.
            const uint16_t pr = uint16_t(pair >> sh);
            w0 = _mm512_mask_add_epi32(w0, pr, _mm512_slli_epi32(w0, 10),
                                       _mm512_add_epi32(w1, _mm512_set1_epi32(0x10000 - (0xD800 << 10) - 0xDC00)));
            o += storeBytes(w0, uint16_t(len1 >> sh), uint16_t(len2 >> sh), pr, uint16_t(none >> sh), dst + o);
        }
        carry = pair >> 31; // only where a unit 32 was there to pair with
        s += avail < 32 ? avail : 32;
        i = s + carry;
    }
    return {int32_t(i), o};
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
