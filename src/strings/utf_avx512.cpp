// The AVX-512 variant of the UTF conversions (see utf.h), for processors
// with AVX-512 F/BW/VL and VBMI/VBMI2, compiled for them whatever the
// build's -march; the exports run it at IsaLevel::Avx512 when
// hasAvx512Vbmi2().
//
// UTF-8 to UTF-16 reads blocks of 64 bytes at a fixed stride (the last one
// shorter, through masked loads, so nothing past the input is touched) and
// classifies every byte at once in mask registers: ASCII, continuation,
// lead of a two-, three- or four-byte form. A block is valid when every
// lead has the continuation bytes it announces (checked on loads one, two
// and three bytes on, so a character may end in the next block), every
// continuation byte is announced (by a lead of this block or, through the
// carried masks, of the one before), no lead is C0, C1 or above F4, and no
// second byte makes an over-long form or a value above 0x10FFFF. A valid
// block gives the units of the characters that start in it as two byte
// planes computed at every lead from the bytes at, one and two after it:
// the low and the high byte of its unit. A four-byte form puts its high
// unit at its lead and its low one at the byte after (from that byte's own
// next two), so every block gives at most 64 units; a four-byte form at
// the last byte is left to the next block, which then starts one byte
// early. Two byte compresses list the planes in order and one two-source
// byte permute per 32 units interleaves them into units (in either byte
// order). At anything else (malformed bytes, the forms above 0x10FFFF and
// the five- and six-byte ones, a character cut by the end of the input)
// the block converts the characters before the first such byte, which are
// whole and valid, and the reference's rules take the one character that
// starts there, after which the blocks start again; a room too small for
// a block's units hands the rest of the call to the reference's rules.
// Surrogates encoded in three bytes are ordinary three-byte forms here, as
// in the reference.
//
// Most blocks never reach that general block: while 67 bytes of input and
// room for 64 units remain, whole blocks run in a loop of their own with
// plain loads, picked by the block's widest lead (one compare against E0,
// one against F0): ASCII; ASCII and two-byte forms (Latin, Cyrillic), where
// the high byte of a unit is one byte permute of the lead, the leads are
// C2..DF (a C0 or C1 byte stands for itself, as in the reference, unless a
// continuation byte follows it) and the check is one equality of the
// continuation bytes with the bytes after the leads; with three-byte forms
// (CJK), the same plus the high byte's second half from the byte after the
// lead (with shifts alone when there are no two-byte forms), the over-long
// E0 forms read off the high byte (below 08), and the second half of the
// units stored only when there are more than 32; with four-byte forms
// (emoji), the general block's arithmetic on plain loads, which also takes
// F4 90 and above and F5..F7: their values keep the low 20 bits of
// value - 0x10000 in that arithmetic just as in the reference. The bytes
// one to three past the block (the last character's) are checked there
// too, so a block is whole when it is written. The first block any of
// these does not take (a fault, a five-byte form, the end of the input or
// room) goes to the general block, which gives the reference's results.
// While 259 bytes of input and room for 65 units remain, these blocks
// store whole vectors past their own units (what follows is bound to
// write over them), and a four-byte form at a block's last byte is taken
// with its block, its low unit stored on its own, rather than starting the
// next block through a branch that emoji text mispredicts.
//
// These loops are bound by the mask registers more than by the vector
// steps: on this machine a compare into a mask register or a move between
// a mask and a general register issues about once a cycle (a move into a
// mask register every other cycle), while leaving out both compresses of
// a two-byte block saved only 7%. So the kinds are picked on copies of the
// masks in general registers, the continuation bytes are the complement of
// the characters' starts there, and the bytes just past two- and
// three-byte blocks are checked with plain loads: a two-byte block takes
// 8 such steps where it took 12.
//
// UTF-16 to UTF-8 reads blocks of 32 units, sorted by what they hold:
// - ASCII: narrowed and stored;
// - units below 0x800: one or two bytes each in two byte slots a unit,
//   packed with one byte compress;
// - units below 0x800 and surrogate pairs (emoji among words): the same
//   two slots, a pair giving two bytes from each of its units (the low one
//   takes two bits of the high one from the lane before); a pair that
//   starts at unit 31 has its last two bytes written after the block's;
// - everything else: three byte slots a unit, its lead (or ASCII) byte,
//   then two more as the two bytes of a second 16-bit lane. A pair gives
//   its first three bytes from the high unit and its last from the low
//   one; two two-source byte permutes lay the 96 slots out in order, the
//   unused slots hold zero and two compresses drop them. A pair that
//   starts at unit 31 is written whole (its last byte has a slot of its
//   own).
// After a pair at unit 31 the next block skips its low unit. Each of the
// last three kinds, once met, runs whole blocks in loops (plain loads, no
// carried masks) that are functions of their own (bmpBlocks, pairBlocks),
// with their own constants in registers: inlined into the one function
// that holds every kind, they spilled, and a change to one loop moved the
// others' speed by 10-15%. Blocks without surrogates run in two loops that
// hand over to each other directly: blocks below 0x800 (ASCII included) in
// the two slots, any other in the three, which finds the bytes kept from
// the unit masks rather than from the permuted slots and forms the slots
// with fewer steps when no unit takes two bytes (CJK among ASCII). So
// Cyrillic text with a dash or a quote every few blocks, or CJK with a
// line of ASCII, never goes back to the general block. The emoji loop
// hands 64 units without a pair (a paragraph of other text) back to the
// general block and so to those loops, which take such text at a half to
// a seventh of its cost; before, it kept the ASCII, Latin and Cyrillic
// paragraphs after an emoji one, and the mixed text took twice as long.
//
// While 129 units of input and room for their bytes remain, the
// two-byte, CJK-among-ASCII and emoji blocks run two a step (ASCII too,
// with exact stores) and store whole 64-byte vectors: a block's store may
// write up to 64 bytes past its own, and the bytes of the next 65 units,
// which the call always converts then, overwrite them
// (wholeStoresAllowed). A store of a counted length
// cost more than the compress before it (a quarter of a two-byte block);
// the last blocks of a call keep it. Timed alone (minimum of 2000 calls
// on 64 KiB of UTF-8 turned into UTF-16, interleaved with the variant
// before, one pinned core, load 16), a block of 32 units took: ASCII 0.57
// ns (0.69), French and Spanish 1.58 (2.08), Cyrillic 1.65 (2.17), the
// Chinese text 3.12 (4.53), emoji among English 4.12 (4.44), the bench's
// mixed text 2.28 (4.60); at 4 KiB ASCII 0.62 (0.78), Latin 1.52 (2.08),
// Cyrillic 2.08 (2.36), Chinese 3.77 (4.84), emoji 4.38 (4.48).
//
// There are no faults in this direction (a lone surrogate is three bytes
// of its own value, as in the reference); only a room too small for a
// block goes to the reference's rules. Text of three-byte
// units alone is too rare to be a kind of its own: in the Chinese corpus
// text no block of 32 units is without ASCII (newlines, spaces, digits).
//
// Byte-swapped UTF-16 is swapped in registers (a 16-bit rotate) right after
// the load; UTF-8 to UTF-16 writes swapped units through the interleave.
// The block loops take their constants through kept(), so that they stay
// in registers (g++ built each broadcast again at every use, about 40
// instructions a block).
//
// bench/utf_bench on an AVX-512 (Zen 5 class) machine under KVM, shared
// and loaded (load 6 to 16 on 15 cores, +-30% between runs), pinned,
// medians of 6 runs interleaved with the previous variant, ICU's time
// over ours at 4 KiB / 64 KiB / 1 MiB (previous variant in brackets):
//   to UTF-16, with the one-kind blocks (CPU time, corpus text, load 5 to
//   17, medians of 7 runs interleaved with the variant before them): ASCII
//   35 / 31 / 17 (35 / 32 / 17), Latin 12.7 / 17 / 18 (7.2 / 9.1 / 8.7),
//   Cyrillic 11.6 / 11.7 / 26 (6.1 / 7.1 / 18), CJK 8.6 / 7.7 / 12.7
//   (5.1 / 4.6 / 8.5), emoji 5.6 / 6.1 / 11.5 (4.5 / 4.9 / 9.3), mixed
//   11.6 / 10.6 / 18 (7.4 / 6.3 / 10.6), Cyrillic with a fault per 4 KiB
//   10.4 / 10.7 / 25 (5.9 / 6.4 / 15.9); the per-run spread is +-25%;
//   to UTF-8 (with the block kinds above; interleaved with the variant
//   before them, 7 runs each on one pinned core, load 11 to 15, ICU's time
//   the median of all 14 runs): ASCII 28 / 33 / 19 (28 / 28 / 17), Latin
//   13 / 12 / 14 (8.1 / 9.3 / 10), Cyrillic 7.1 / 11 / 21 (4.8 / 4.9 /
//   9.1), CJK 7.2 / 6.7 / 9.2 (5.1 / 4.9 / 8.3), emoji 6.0 / 5.6 / 11 (1.8
//   / 1.9 / 3.0), mixed 11 / 4.1 / 7.9 (6.4 / 3.7 / 5.5), with a lone
//   surrogate per 2 Ki units 8.3 / 8.7 / 18 (4.8 / 5.7 / 13).
// perf has no counters under this hypervisor, so each path was timed on
// corpus text instead: a block of 32 units of CJK text to UTF-8 took 6.8
// ns on a quiet core; leaving out its two compresses and one store saved
// 2.0 ns, its two permutes 0.7 ns, and the rest is the classification and
// the forming of the bytes, about 25 vector instructions. With the block
// kinds above but counted stores, one block a step, a block of 32 units took (minimum of 200 calls on 2 Ki
// units, before in brackets): Cyrillic 2.4 ns (3.8), CJK among a third of
// ASCII 5.5 ns (7.4), the Chinese corpus text 7.2 ns (8.9), emoji among
// ASCII 5.3 ns (12.2).
#include <immintrin.h>
#include <stddef.h>

#include <algorithm>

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

// v, which the compiler can no longer rebuild from its value: block loops
// take their constants through it so that they stay in registers (g++
// builds a broadcast constant again at every use otherwise).
inline __m512i kept(__m512i v) {
    __asm__("" : "+v"(v));
    return v;
}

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

// Byte 2j + r of units 32h..32h+31: entry [swap][h] takes the low byte
// (index 32h + j) or the high byte (64 + 32h + j) of unit 32h + j, the low
// one first unless the units are written byte-swapped.
struct InterleaveTable {
    alignas(64) uint8_t index[2][2][64];
};

inline constexpr InterleaveTable kInterleaveTable = [] {
    InterleaveTable t{};
    for (int swap = 0; swap < 2; ++swap)
        for (int h = 0; h < 2; ++h)
            for (int q = 0; q < 64; ++q) {
                const int j = q / 2, high = (q % 2) ^ swap;
                t.index[swap][h][q] = uint8_t(32 * h + j + 64 * high);
            }
    return t;
}();
inline constexpr const uint8_t (&kInterleave)[2][2][64] = kInterleaveTable.index;

// The high byte of a two- or three-byte form's unit, looked up by the low
// six bits of a lead byte (vpermb takes those bits of its index): C2..DF
// give (b & 1F) >> 2, E0..EF give (b & F) << 4, the rest of a three-byte
// unit's high byte coming from its second byte's low six bits (kHighOfSecond:
// x >> 2).
struct HighByteTables {
    alignas(64) uint8_t ofLead[64];
    alignas(64) uint8_t ofSecond[64];
};

inline constexpr HighByteTables kHighByte = [] {
    HighByteTables t{};
    for (int j = 0; j < 64; ++j) {
        t.ofLead[j] = uint8_t(j < 0x20 ? j >> 2 : j < 0x30 ? (j & 0xF) << 4 : 0);
        t.ofSecond[j] = uint8_t(j >> 2);
    }
    return t;
}();

// The units of a block's characters from their low and high byte planes
// (lo, hi, one entry at each character's start, marked in keep): two
// compresses list them in order and one two-source permute per 32 units
// interleaves them, in the byte order ilv0 / ilv1 write; units is the
// count of bits in keep, which the function returns. With whole set the stores write all 32 units of each half they
// touch, past the block's own units: the caller has room for them and knows
// that later units will be written over the extra ones before it returns
// (plain stores cost less than masked ones); else exactly the units are
// stored. Few is set by blocks that rarely give more than 32 units
// (three-byte text), which then skip the second half.
template <bool Few>
inline int32_t storePlanes(__m512i lo, __m512i hi, uint64_t keep, int32_t units, __m512i ilv0, __m512i ilv1,
                           uint16_t* dst, bool whole) {
    lo = _mm512_maskz_compress_epi8(keep, lo);
    hi = _mm512_maskz_compress_epi8(keep, hi);
    if (whole) {
        _mm512_storeu_si512(dst, _mm512_permutex2var_epi8(lo, ilv0, hi));
        if (!Few || units > 32) _mm512_storeu_si512(dst + 32, _mm512_permutex2var_epi8(lo, ilv1, hi));
        return units;
    }
    const uint64_t m = _bzhi_u64(~uint64_t(0), uint32_t(units));
    _mm512_mask_storeu_epi16(dst, uint32_t(m), _mm512_permutex2var_epi8(lo, ilv0, hi));
    if (!Few || units > 32)
        _mm512_mask_storeu_epi16(dst + 32, uint32_t(m >> 32), _mm512_permutex2var_epi8(lo, ilv1, hi));
    return units;
}

// m copied once into a general register: g++ otherwise moves a mask from
// its mask register again for each use there, and the mask registers'
// moves and compares are what bounds the block loops.
inline uint64_t inGpr(uint64_t m) {
    __asm__("" : "+r"(m));
    return m;
}

// Bit r set where byte r of the K bytes at q (the bytes just past a block)
// is a continuation byte: plain loads and arithmetic, which spare a
// whole-vector compare and its trip through a mask register.
template <int K>
inline uint64_t contAfter(const uint8_t* q) {
    static_assert(K == 1 || K == 2);
    uint32_t w = q[0];
    if (K > 1) w |= uint32_t(q[1]) << 8;
    const uint32_t c = (w >> 7) & ~(w >> 6) & 0x0101u;
    return (c | c >> 7) & ((1u << K) - 1);
}

// 64 copies of byte V, for the constants of the UTF-8 block loops: one
// load each at the start of a call, where g++ built each from a register in
// two steps (a 64-bit immediate, then a broadcast); 4 KiB calls of Cyrillic
// text took 2 to 5% less time with the loads.
template <uint8_t V>
struct alignas(64) Splat {
    uint8_t b[64];
};

template <uint8_t V>
inline constexpr Splat<V> kSplat = [] {
    Splat<V> t{};
    for (uint8_t& x : t.b) x = V;
    return t;
}();

template <uint8_t V>
inline __m512i splat8() {
    return _mm512_load_si512(kSplat<V>.b);
}

// UTF-8 to UTF-16 in blocks of 64 bytes at a fixed stride. A block gives
// the units of the characters that start in it, the last of which may end
// in the next block; the bytes each lead announces are checked with loads
// one, two and three bytes on, and the next block learns which of its first
// bytes continue such a character from the lead masks carried over (carry).
// One compress makes the list of the block's character starts, from which
// byte permutes fetch each character's lead and following bytes. i is where
// the emitted characters end, the position the call reports and resumes
// the reference's rules from.
template <bool Swap>
UtfProgress convert8To16(const uint8_t* src, int32_t srcLen, uint16_t* dst, int32_t room) {
    int32_t i = 0, o = 0;
    // The constants, loaded once and kept in registers for the whole call.
    const __m512i c0 = kept(splat8<0xC0>()), kC2 = kept(splat8<0xC2>()),
                  k1E = kept(splat8<0x1E>());
    const __m512i kE0 = kept(splat8<0xE0>()), k10 = kept(splat8<0x10>()),
                  kF0 = kept(splat8<0xF0>());
    const __m512i k05 = kept(splat8<0x05>()), k08 = kept(splat8<0x08>()),
                  kF8 = kept(splat8<0xF8>()), kA0 = kept(splat8<0xA0>()),
                  k90 = kept(splat8<0x90>());
    const __m512i kF4 = kept(splat8<0xF4>()), k8F = kept(splat8<0x8F>());
    const __m512i k038 = kept(splat8<0x03>()), kD88 = kept(splat8<0xD8>());
    const __m512i kDC8 = kept(splat8<0xDC>());
    const __m512i k3f8 = kept(splat8<0x3F>()), k0f8 = kept(splat8<0x0F>()),
                  k078 = kept(splat8<0x07>());
    // Units 0..31 and 32..63 from the listed low (indices below 64) and
    // high bytes (64 and up), in the order the units are written in.
    const __m512i ilv0 = _mm512_load_si512(kInterleave[Swap][0]), ilv1 = _mm512_load_si512(kInterleave[Swap][1]);
    const __m512i hiOfLead = kept(_mm512_load_si512(kHighByte.ofLead));
    const __m512i hiOfSecond = kept(_mm512_load_si512(kHighByte.ofSecond));
    while (i < srcLen && o < room) {
        int64_t s = i;
        uint64_t carry = 0; // lanes 0..2 that continue the block before's last character
        for (;;) {
            if (srcLen - s >= 67 && room - o >= 64) {
                // Whole blocks with the bytes three on in the input and room
                // for any 64 units: the blocks of one kind of text take
                // fewer steps than the general one below, which takes over
                // at the first block they do not handle.
                int64_t fs = s;
                int32_t fo = o;
                uint64_t fc = carry;
                // Blocks that may run before the input or the room is
                // checked again: each takes at most 64 bytes and 64 units.
                // While 259 bytes of input and room for 65 units remain
                // at a block's start, the block's stores may run up to 64
                // units past its own (whole): the block and the character it
                // ends with take at most 67 bytes, every character gives at
                // least one unit for each three of its bytes (an invalid
                // byte one of its own), so the rest of the input gives at
                // least 64 more units, and the reference's rules stop for
                // the room only with at most one unit of it left: all of the
                // extra units are written again before the call returns.
                for (;;) {
                    const int64_t wholeRun = std::min<int64_t>(srcLen - 259 - fs, room - 65 - fo);
                    const bool whole = wholeRun >= 0;
                    int64_t n = whole ? wholeRun : std::min<int64_t>(srcLen - 67 - fs, room - 64 - fo);
                    if (n < 0) break;
                    n = n / 64 + 1;
                    do {
                        const uint8_t* p = src + fs;
                        const __m512i b0 = _mm512_loadu_si512(p);
                        const uint64_t high = _mm512_movepi8_mask(b0);
                        if (high == 0) {
                            // ASCII (a carried continuation byte is not).
                            storeAscii64<Swap>(b0, dst + fo);
                            fo += 64;
                        } else if (
                            // The other kinds are picked on copies of the
                            // masks in general registers, which the blocks
                            // need there anyway; their masked steps take the
                            // mask registers.
                            const uint64_t highG = inGpr(high), wide = _mm512_cmpge_epu8_mask(b0, kE0), wideG = inGpr(wide);
                            wideG == 0) {
                            // ASCII and two-byte forms (Latin, Cyrillic, Greek
                            // and the like): every byte that is not a
                            // continuation byte starts a character, a lead must
                            // be C2..DF, and the continuation bytes are exactly
                            // the bytes after the leads (one after the block's
                            // last byte included, seen in b1).
                            const __m512i b1 = _mm512_loadu_si512(p + 1);
                            // A C0 or C1 byte is not taken for a lead: it
                            // stands for itself, as in the reference, when no
                            // continuation byte follows it, and one that does
                            // follow it is one no lead announced (a fault).
                            // That spares a compare: the mask registers these
                            // blocks work in are what bounds their speed, so
                            // the continuation bytes too are the complement
                            // of the characters' starts, in a general register.
                            const uint64_t starts = _mm512_cmpge_epi8_mask(b0, c0), cont = ~inGpr(starts);
                            const uint64_t lead = _mm512_cmpge_epu8_mask(b0, kC2), leadG = inGpr(lead);
                            const uint64_t next = leadG >> 63;
                            const uint64_t fault = (cont ^ ((leadG << 1) | fc)) | (next & ~contAfter<1>(p + 64));
                            if (fault != 0) goto general;
                            const __m512i lo = _mm512_mask_mov_epi8(
                                b0, lead, _mm512_ternarylogic_epi32(_mm512_slli_epi16(b0, 6), b1, k3f8, 0xD8));
                            const __m512i hi = _mm512_maskz_permutexvar_epi8(lead, b0, hiOfLead);
                            fo += storePlanes<false>(lo, hi, starts, 64 - int32_t(__builtin_popcountll(cont)), ilv0, ilv1,
                                                     dst + fo, whole);
                            fc = next;
                        } else if (const uint64_t f0up = _mm512_cmpge_epu8_mask(b0, kF0); f0up == 0) {
                            // With three-byte forms (CJK text): E0..EF leads
                            // take two continuation bytes (seen in b2 past the
                            // block's end), and an E0 one a second byte of A0
                            // or above, else the unit's high byte is below 08.
                            // Blocks without two-byte forms (most of CJK text)
                            // form the high bytes with shifts, (b0 & F) << 4 |
                            // (b1 >> 2) & F, and need no check of C0 and C1.
                            const __m512i b1 = _mm512_loadu_si512(p + 1), b2 = _mm512_loadu_si512(p + 2);
                            const uint64_t starts = _mm512_cmpge_epi8_mask(b0, c0), cont = ~inGpr(starts);
                            const uint64_t lead = highG & ~cont, three = wideG;
                            const uint64_t next = (lead >> 63) | (three >> 62);
                            const __m512i threeLo = _mm512_ternarylogic_epi32(_mm512_slli_epi16(b1, 6), b2, k3f8, 0xD8);
                            __m512i lo, hi;
                            uint64_t fault = 0;
                            if (lead == three) {
                                lo = _mm512_mask_mov_epi8(b0, wide, threeLo);
                                hi = _mm512_maskz_mov_epi8(wide, _mm512_ternarylogic_epi32(_mm512_slli_epi16(b0, 4),
                                                                                            _mm512_srli_epi16(b1, 2), k0f8, 0xD8));
                            } else {
                                const uint64_t leadK = high & ~_mm512_cmplt_epi8_mask(b0, c0);
                                lo = _mm512_mask_mov_epi8(
                                    b0, leadK, _mm512_ternarylogic_epi32(_mm512_slli_epi16(b0, 6), b1, k3f8, 0xD8));
                                lo = _mm512_mask_mov_epi8(lo, wide, threeLo);
                                hi = _mm512_or_si512(_mm512_maskz_permutexvar_epi8(leadK, b0, hiOfLead),
                                                     _mm512_maskz_permutexvar_epi8(wide, b1, hiOfSecond));
                                fault = _mm512_mask_cmplt_epu8_mask(leadK, b0, kC2);
                            }
                            fault |= _mm512_mask_cmplt_epu8_mask(wide, hi, k08) | (cont ^ ((lead << 1) | (three << 2) | fc)) |
                                     (next & ~contAfter<2>(p + 64));
                            if (fault != 0) goto general;
                            fo += storePlanes<true>(lo, hi, starts, 64 - int32_t(__builtin_popcountll(cont)), ilv0, ilv1,
                                                    dst + fo, whole);
                            fc = next;
                        } else {
                            // Four-byte forms among the others (emoji in text),
                            // checked and formed as in the general block below,
                            // except that F4 90 and above and the F5..F7 leads
                            // are taken here: their values, above 0x10FFFF,
                            // keep the low 20 bits of value - 0x10000 in the
                            // byte arithmetic below just as in the reference.
                            const __m512i b1 = _mm512_loadu_si512(p + 1), b2 = _mm512_loadu_si512(p + 2);
                            const __m512i b3 = _mm512_loadu_si512(p + 3);
                            // Leads: C2..DF two bytes, E0..EF three, F0..F7
                            // four; C0, C1 and F8 and above are faults.
                            const uint64_t cont = _mm512_cmplt_epi8_mask(b0, c0);
                            const uint64_t lead = high & ~cont;
                            const uint64_t f8up = _mm512_cmpge_epu8_mask(b0, kF8);
                            const uint64_t four = f0up & ~f8up, three = wide & ~f0up, two = lead & ~wide;
                            const uint64_t long3 = wide & ~f8up;
                            // The continuation bytes are exactly those the
                            // leads announce, up to three past the block's end
                            // (seen in b3).
                            const uint64_t next = (lead >> 63) | (long3 >> 62) | (four >> 61);
                            const __m512i twoLo = _mm512_ternarylogic_epi32(_mm512_slli_epi16(b0, 6), b1, k3f8, 0xD8);
                            const __m512i threeLo = _mm512_ternarylogic_epi32(_mm512_slli_epi16(b1, 6), b2, k3f8, 0xD8);
                            uint64_t fault = f8up | (cont ^ ((lead << 1) | (long3 << 2) | (four << 3) | fc)) |
                                             (next & ~(_mm512_cmplt_epi8_mask(b3, c0) >> 61)) |
                                             _mm512_mask_cmplt_epu8_mask(_mm512_cmpeq_epi8_mask(b0, kF0), b1, k90);
                            __m512i lo = b0, hi = _mm512_setzero_si512();
                            if ((two | three) != 0) {
                                // Two- and three-byte forms among them, as
                                // in the blocks above (emoji text often has
                                // none: ASCII and four-byte forms only).
                                lo = _mm512_mask_mov_epi8(lo, two, twoLo);
                                lo = _mm512_mask_mov_epi8(lo, three, threeLo);
                                hi = _mm512_or_si512(_mm512_maskz_permutexvar_epi8(two | three, b0, hiOfLead),
                                                     _mm512_maskz_permutexvar_epi8(three, b1, hiOfSecond));
                                fault |= _mm512_mask_cmplt_epu8_mask(lead, b0, kC2) |
                                         _mm512_mask_cmplt_epu8_mask(three, hi, k08);
                            }
                            if (fault != 0) goto general;
                            // A four-byte form at the last byte starts the next
                            // block, as in the general block, unless the stores
                            // may run past the units (whole): then its high
                            // unit comes from the planes like any other, and its
                            // low one, from the bytes two and three past the
                            // block, is stored after them, with no branch (in
                            // emoji text the form is at the last byte in one
                            // block in nine or so). Without the form the store
                            // lands past the units, to be written over.
                            const uint64_t last = four >> 63, deferred = whole ? 0 : last;
                            const uint64_t fourLead = four & ~(deferred << 63);
                            const uint64_t second = fourLead << 1;
                            const __m512i w = _mm512_sub_epi8(twoLo, k10);
                            lo = _mm512_mask_mov_epi8(lo, fourLead,
                                                      _mm512_ternarylogic_epi32(_mm512_slli_epi16(w, 2),
                                                                                _mm512_srli_epi16(b2, 4), k038, 0xD8));
                            hi = _mm512_mask_mov_epi8(
                                hi, fourLead, _mm512_ternarylogic_epi32(_mm512_srli_epi16(w, 6), k038, kD88, 0xEA));
                            lo = _mm512_mask_mov_epi8(lo, second, threeLo);
                            hi = _mm512_mask_mov_epi8(
                                hi, second, _mm512_ternarylogic_epi32(_mm512_srli_epi16(b1, 2), k038, kDC8, 0xEA));
                            const uint64_t keep = (~cont & ~(deferred << 63)) | second;
                            const int32_t units =
                                storePlanes<false>(lo, hi, keep, int32_t(__builtin_popcountll(keep)), ilv0, ilv1, dst + fo, whole);
                            if (whole) {
                                const uint32_t low = 0xDC00u | (uint32_t(p[65]) & 0xFu) << 6 | (uint32_t(p[66]) & 0x3Fu);
                                dst[fo + units] = Swap ? uint16_t(__builtin_bswap16(uint16_t(low))) : uint16_t(low);
                                fo += units + int32_t(last);
                            } else {
                                fo += units;
                                if (last != 0) {
                                    fc = 0;
                                    fs += 63;
                                    continue;
                                }
                            }
                            fc = next;
                        }
                        fs += 64;
                    } while (--n > 0);
                }
            general:
                s = fs;
                o = fo;
                carry = fc;
                i = int32_t(s + __builtin_popcountll(carry));
            }
            // The general block, with masked loads: the last bytes of the
            // input, a room that may end inside the block, and the blocks
            // above left alone.
            const int64_t avail = srcLen - s;
            if (avail <= 0) break;
            const uint64_t have = lowBits64(avail);
            const uint8_t* p = src + s;
            const __m512i b0 = _mm512_maskz_loadu_epi8(have, p);
            const uint64_t high = _mm512_movepi8_mask(b0);
            const int64_t n = avail < 64 ? avail : 64;
            if ((high | carry) == 0 && room - o >= n) {
                // ASCII.
                __m512i lo = widenHalf(b0, 0), hi = widenHalf(b0, 1);
                if (Swap) {
                    lo = _mm512_slli_epi16(lo, 8);
                    hi = _mm512_slli_epi16(hi, 8);
                }
                _mm512_mask_storeu_epi16(dst + o, lowBits32(n), lo);
                _mm512_mask_storeu_epi16(dst + o + 32, lowBits32(n - 32 > 0 ? n - 32 : 0), hi);
                o += int32_t(n);
                s += n;
                // More of it, a whole block at a time.
                while (srcLen - s >= 64 && room - o >= 64) {
                    const __m512i v = _mm512_loadu_si512(src + s);
                    if (_mm512_movepi8_mask(v) != 0) break;
                    storeAscii64<Swap>(v, dst + o);
                    s += 64;
                    o += 64;
                }
                i = int32_t(s);
                if (s >= srcLen) break;
                continue;
            }
            const __m512i b1 = _mm512_maskz_loadu_epi8(lowBits64(avail - 1), p + 1);
            const uint64_t cont = _mm512_cmplt_epi8_mask(b0, c0); // 80..BF, signed
            const uint64_t cont1 = _mm512_cmplt_epi8_mask(b1, c0);
            const uint64_t two = _mm512_cmplt_epu8_mask(_mm512_sub_epi8(b0, kC2), k1E);
            const uint64_t three = _mm512_cmplt_epu8_mask(_mm512_sub_epi8(b0, kE0), k10);
            const uint64_t four = _mm512_cmplt_epu8_mask(_mm512_sub_epi8(b0, kF0), k05);
            const uint64_t lead = two | three | four;
            // Faults: leads never valid here (C0, C1, F5..FF); second bytes
            // that make an over-long form or a value above 0x10FFFF; a lead
            // without its continuation bytes; a continuation byte no lead
            // announced.
            const uint64_t bad = high & ~cont & ~lead;
            const uint64_t announced = (lead << 1) | ((three | four) << 2) | (four << 3) | carry;
            uint64_t fault = bad | (lead & ~cont1) | (cont & ~announced);
            // Text of one- and two-byte forms (Latin, Cyrillic, Greek and the
            // like) needs neither the bytes two and three on nor their checks.
            const bool wide = (three | four) != 0;
            __m512i b2 = _mm512_setzero_si512();
            if (wide) {
                b2 = _mm512_maskz_loadu_epi8(lowBits64(avail - 2 > 0 ? avail - 2 : 0), p + 2);
                const uint64_t cont2 = _mm512_cmplt_epi8_mask(b2, c0);
                const uint64_t e0 = _mm512_mask_cmplt_epu8_mask(_mm512_cmpeq_epi8_mask(b0, kE0), b1, kA0);
                const uint64_t f0 = _mm512_mask_cmplt_epu8_mask(_mm512_cmpeq_epi8_mask(b0, kF0), b1, k90);
                const uint64_t f4 = _mm512_mask_cmpgt_epu8_mask(_mm512_cmpeq_epi8_mask(b0, kF4), b1, k8F);
                uint64_t cont3 = 0;
                if (four != 0) {
                    const __m512i b3 = _mm512_maskz_loadu_epi8(lowBits64(avail - 3 > 0 ? avail - 3 : 0), p + 3);
                    cont3 = _mm512_cmplt_epi8_mask(b3, c0);
                }
                fault |= e0 | f0 | f4 | ((three | four) & ~cont2) | (four & ~cont3);
            }
            uint64_t keep = (~high | lead) & have; // the characters' starts
            uint64_t fourLead = four;
            int64_t step = 64;
            if (fourLead >> 63) {
                // A four-byte form at the last byte gives its two units in
                // the next block, which starts with it (nothing of a valid
                // block runs on into a lead).
                keep &= ~(uint64_t(1) << 63);
                fourLead &= ~(uint64_t(1) << 63);
                step = 63;
            }
            // With a fault, the characters that start before it are whole
            // and valid (none of them runs into it): the block converts
            // them, and the reference's rules take the character at the
            // fault.
            const int32_t at = fault != 0 ? __builtin_ctzll(fault) : 64;
            if (fault != 0) {
                keep &= lowBits64(at);
                fourLead &= lowBits64(at);
            }
            const int32_t units = int32_t(__builtin_popcountll(keep)) + int32_t(__builtin_popcountll(fourLead));
            if (room - o < units) // the room ends the call inside this block
                return utf8To16From(src, srcLen, i, srcLen, dst, room, o, Swap);
            // The low and high byte of every character's unit, at its lead:
            // b0 for ASCII; (b0 & 1F) << 6 | b1 & 3F for two bytes;
            // (b0 & F) << 12 | (b1 & 3F) << 6 | b2 & 3F for three. A
            // four-byte form puts its high unit at its lead and its low one
            // at the byte after. Two compresses list them in order and one
            // interleave per 32 units makes the units.
            const __m512i twoLo = _mm512_ternarylogic_epi32(_mm512_slli_epi16(b0, 6), b1, k3f8, 0xD8); // c ? b : a
            const __m512i threeLo = _mm512_ternarylogic_epi32(_mm512_slli_epi16(b1, 6), b2, k3f8, 0xD8);
            __m512i lo = _mm512_mask_mov_epi8(b0, two, twoLo);
            lo = _mm512_mask_mov_epi8(lo, three, threeLo);
            __m512i hi = _mm512_maskz_mov_epi8(two, _mm512_and_si512(_mm512_srli_epi16(b0, 2), k078));
            hi = _mm512_mask_mov_epi8(hi, three,
                                      _mm512_ternarylogic_epi32(_mm512_slli_epi16(b0, 4), _mm512_srli_epi16(b1, 2), k0f8, 0xD8));
            if (fourLead != 0) {
                // With w = ((b0 & 7) << 6 | b1 & 3F) - 10, which fits in a
                // byte: high D8 | w >> 6, w << 2 | (b2 >> 4) & 3; low
                // DC | (b2 >> 2) & 3, (b2 & 3) << 6 | b3 & 3F, which are b1
                // and b2 of the byte after the lead.
                const uint64_t second = fourLead << 1;
                const __m512i w = _mm512_sub_epi8(twoLo, k10);
                lo = _mm512_mask_mov_epi8(lo, fourLead,
                                          _mm512_ternarylogic_epi32(_mm512_slli_epi16(w, 2), _mm512_srli_epi16(b2, 4), k038, 0xD8));
                hi = _mm512_mask_mov_epi8(hi, fourLead, _mm512_ternarylogic_epi32(_mm512_srli_epi16(w, 6), k038, kD88, 0xEA));
                lo = _mm512_mask_mov_epi8(lo, second, threeLo);
                hi = _mm512_mask_mov_epi8(hi, second, _mm512_ternarylogic_epi32(_mm512_srli_epi16(b1, 2), k038, kDC8, 0xEA));
                keep |= second;
            }
            lo = _mm512_maskz_compress_epi8(keep, lo);
            hi = _mm512_maskz_compress_epi8(keep, hi);
            const __m512i v0 = _mm512_permutex2var_epi8(lo, ilv0, hi), v1 = _mm512_permutex2var_epi8(lo, ilv1, hi);
            _mm512_mask_storeu_epi16(dst + o, lowBits32(units), v0);
            _mm512_mask_storeu_epi16(dst + o + 32, lowBits32(units > 32 ? units - 32 : 0), v1);
            o += units;
            if (fault != 0) {
                // The reference's rules for the one character at the fault,
                // written out here: a call costs the loops their constants
                // (no vector register outlives it). With the call, a fault
                // in Cyrillic text cost 29 ns more than its clean block;
                // written out, 23 ns.
                const int32_t f = int32_t(s + at);
                uint32_t value = src[f];
                int32_t len = decodeUtf8(src + f, srcLen - f, &value);
                if (len == 0) len = 1;
                auto unit = [](uint32_t u) { return uint16_t(Swap ? ((u & 0xFFu) << 8) | (u >> 8) : u); };
                if (o >= room) return {f, o};
                if (value <= 0xFFFF) {
                    dst[o++] = unit(value);
                } else {
                    if (room - o < 2) return {f, o};
                    // Values above 0x10FFFF keep only the low 20 bits of
                    // value - 0x10000, as in the reference.
                    dst[o++] = unit(0xD800u | (((value - 0x10000u) >> 10) & 0x3FFu));
                    dst[o++] = unit(0xDC00u | (value & 0x3FFu));
                }
                i = f + len;
                break;
            }
            if (step == 63) {
                s += 63;
                i = int32_t(s);
                carry = 0;
                continue;
            }
            // The next block starts at a fixed stride; the character that
            // runs on into it ends up to three bytes later.
            carry = (lead >> 63) | ((three | four) >> 62) | (four >> 61);
            s += 64;
            i = int32_t(s < srcLen ? s + __builtin_popcountll(carry) : srcLen);
            if (s >= srcLen) break;
        }
    }
    return {i, o};
}

// Byte q of the 96 that 32 units give in three slots each: slot q % 3 of
// unit q / 3, taken from the lead bytes (indices below 64: byte 2j) or from
// the second and third slots (64 + 2j and 64 + 2j + 1); byte 96 is the high
// byte of lead 31, where the last byte of a pair that starts at unit 31
// goes.
struct SlotTable {
    alignas(64) uint8_t index[2][64];
};

inline constexpr SlotTable kSlotTable = [] {
    SlotTable t{};
    for (int q = 0; q < 128; ++q) {
        const int j = q / 3, r = q % 3;
        t.index[q / 64][q % 64] = q == 96 ? 63 : q > 96 ? 0 : uint8_t(r == 0 ? 2 * j : 64 + 2 * j + (r - 1));
    }
    return t;
}();
inline constexpr const uint8_t (&kSlots)[2][64] = kSlotTable.index;

// Lane j takes unit j - 1 (lane 0 its own).
struct PrevLaneTable {
    alignas(64) uint16_t index[32];
};

inline constexpr PrevLaneTable kPrevLaneTable = [] {
    PrevLaneTable t{};
    for (int j = 1; j < 32; ++j) t.index[j] = uint16_t(j - 1);
    return t;
}();
inline constexpr const uint16_t (&kPrevLane)[32] = kPrevLaneTable.index;

// Writes the first n bytes of v at out, or all 64 with whole set (see
// wholeStores in convert16To8).
inline void storeBytes(uint8_t* out, __m512i v, int32_t n, bool whole) {
    if (__builtin_expect(whole, 1)) _mm512_storeu_si512(out, v);
    else _mm512_mask_storeu_epi8(out, _bzhi_u64(~uint64_t(0), uint32_t(n)), v); // n in 0..64
}

// Whether the block at s (with o bytes written) may store whole vectors
// of 64 bytes, which end up to 64 bytes past its own bytes and at most 128
// past o. The rest of the call always writes over them: it ends either at
// the end of the input, and the next 65 units give at least 64 bytes (one
// a unit, 64 even when the first is the low unit of a pair this block
// writes), or when the next character does not fit, with at least room - 3
// bytes written. So whole stores are allowed while 65 units follow the
// block and the stores end 3 bytes or more before the end of the room (the
// two-block steps count their own ends the same way). Masked stores of a
// counted length cost more than the compress before them.
inline bool wholeStoresAllowed(int64_t srcLen, int64_t s, int32_t room, int32_t o) {
    return srcLen - s >= 32 + 65 && room - o >= 128 + 3;
}

// The three byte slots of units below 0x10000 (tail is 80 | u & 3F):
// lead slot u, C0 | u >> 6 or E0 | u >> 12; the second and third, as the
// low and high byte of one unit, 80 | u & 3F, or 80 | (u >> 6) & 3F and
// 80 | u & 3F.
inline void threeSlotsOf(__m512i u, __m512i tail, uint32_t one, uint32_t upToTwo, __m512i kC0, __m512i kE0, __m512i k3f,
                         __m512i k80, __m512i& lead, __m512i& more) {
    const __m512i u6 = _mm512_srli_epi16(u, 6);
    const uint32_t two = upToTwo & ~one;
    lead = _mm512_mask_mov_epi16(u, two, _mm512_or_si512(u6, kC0));
    lead = _mm512_mask_mov_epi16(lead, ~upToTwo, _mm512_or_si512(_mm512_srli_epi16(u, 12), kE0));
    more = _mm512_maskz_mov_epi16(two, tail);
    more = _mm512_mask_mov_epi16(more, ~upToTwo,
                                 _mm512_or_si512(_mm512_slli_epi16(tail, 8), _mm512_ternarylogic_epi32(u6, k3f, k80, 0xEA)));
}

struct Position16 {
    int64_t s;  // units read
    int32_t o;  // bytes written
};

// Whole blocks of units below 0x10000 without surrogates, in two loops
// that hand over to each other directly, so that text of one kind with
// a few blocks of another (Cyrillic with a dash or a quote now and then,
// CJK with a line of ASCII) never leaves them. Blocks of units below
// 0x800 (ASCII among them) take one or two bytes each, packed with one
// compress. The others take three byte slots a unit; the bytes kept
// follow from the unit masks (slot 3j always, 3j + 1 from 0x80 on,
// 3j + 2 from 0x800 on), and blocks without two-byte units (CJK among
// ASCII) form their slots with fewer steps. They stop at the first
// block with a surrogate, the end of the input or of the room.
// A function of its own, with its own constants in registers: inlined
// into convert16To8, its loops shared the registers with every other kind
// and ran slower. Starts at unit s with o bytes written; returns where it
// stopped.
template <bool Swap>
__attribute__((noinline)) Position16 bmpBlocks(const uint16_t* src, int64_t srcLen, uint8_t* dst, int32_t room, int64_t s,
                                               int32_t o) {
    const __m512i k80 = kept(_mm512_set1_epi16(0x80)), k800 = kept(_mm512_set1_epi16(0x800));
    const __m512i kF800 = kept(_mm512_set1_epi16(int16_t(0xF800))), kD800 = kept(_mm512_set1_epi16(int16_t(0xD800)));
    const __m512i k3f = kept(_mm512_set1_epi16(0x3F)), k3f00 = kept(_mm512_set1_epi16(0x3F00));
    const __m512i kC0 = kept(_mm512_set1_epi16(0xC0)), kE0 = kept(_mm512_set1_epi16(0xE0)), k80C0 = kept(_mm512_set1_epi16(int16_t(0x80C0)));
    const __m512i k8080 = kept(_mm512_set1_epi16(int16_t(0x8080)));
    const __m512i slots0 = _mm512_load_si512(kSlots[0]), slots1 = _mm512_load_si512(kSlots[1]);
    auto wholeStores = [&]() __attribute__((always_inline)) { return wholeStoresAllowed(srcLen, s, room, o); };
    // A block of ASCII and three-byte units (one: the ASCII ones) written
    // at out with whole stores: E0 | u >> 12 (or the ASCII byte), then
    // 80 | (u >> 6) & 3F and 80 | u & 3F, whose slots are kept only for the
    // three-byte units. Returns the count of bytes.
    auto threeByteBlock = [&](__m512i x, uint32_t one, uint8_t* out) __attribute__((always_inline)) {
        const __m512i lead = _mm512_mask_mov_epi16(_mm512_or_si512(_mm512_srli_epi16(x, 12), kE0), one, x);
        const __m512i more = _mm512_ternarylogic_epi32(_mm512_slli_epi16(x, 8), k3f00,
                                                       _mm512_ternarylogic_epi32(_mm512_srli_epi16(x, 6), k3f, k8080, 0xEA), 0xEA);
        // Slot 3j + 1 of each three-byte unit j, and 3j + 2 beside it.
        const uint64_t second0 = _pdep_u64(~one, 0x2492492492492492u);
        const uint32_t second1 = uint32_t(_pdep_u64(~one >> 21, 0x49249249u));
        const uint64_t keep0 = 0x9249249249249249u | second0 | (second0 << 1);
        const uint32_t keep1 = 0x24924924u | second1 | (second1 << 1);
        const int32_t n0 = int32_t(__builtin_popcountll(keep0));
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(keep0, _mm512_permutex2var_epi8(lead, slots0, more)));
        _mm512_storeu_si512(out + n0, _mm512_maskz_compress_epi8(keep1, _mm512_permutex2var_epi8(lead, slots1, more)));
        return 96 - 2 * __builtin_popcount(one);
    };
        for (;;) {
            while (true) {
                // Two blocks a step while their whole stores are allowed
                // (the second's bytes cover the first's; its store ends at
                // most 64 + 64 bytes on).
                while (srcLen - s >= 64 + 65 && room - o >= 64 + 64 + 3) {
                    __m512i x0 = _mm512_loadu_si512(src + s), x1 = _mm512_loadu_si512(src + s + 32);
                    if (Swap) {
                        x0 = swapUnits(x0);
                        x1 = swapUnits(x1);
                    }
                    if ((_mm512_cmplt_epu16_mask(x0, k800) & _mm512_cmplt_epu16_mask(x1, k800)) != ~uint32_t(0)) break;
                    const uint32_t one0 = _mm512_cmplt_epu16_mask(x0, k80), one1 = _mm512_cmplt_epu16_mask(x1, k80);
                    const uint64_t keep0 = 0x5555555555555555u | _pdep_u64(~one0, 0xAAAAAAAAAAAAAAAAu);
                    const uint64_t keep1 = 0x5555555555555555u | _pdep_u64(~one1, 0xAAAAAAAAAAAAAAAAu);
                    const int32_t t0 = int32_t(__builtin_popcountll(keep0)), t1 = int32_t(__builtin_popcountll(keep1));
                    const __m512i two0 = _mm512_ternarylogic_epi32(
                        _mm512_srli_epi16(x0, 6), _mm512_and_si512(_mm512_slli_epi16(x0, 8), k3f00), k80C0, 0xFE);
                    const __m512i two1 = _mm512_ternarylogic_epi32(
                        _mm512_srli_epi16(x1, 6), _mm512_and_si512(_mm512_slli_epi16(x1, 8), k3f00), k80C0, 0xFE);
                    _mm512_storeu_si512(dst + o, _mm512_maskz_compress_epi8(keep0, _mm512_mask_mov_epi16(two0, one0, x0)));
                    _mm512_storeu_si512(dst + o + t0, _mm512_maskz_compress_epi8(keep1, _mm512_mask_mov_epi16(two1, one1, x1)));
                    o += t0 + t1;
                    s += 64;
                }
                if (srcLen - s < 32) return {s, o};
                __m512i x = _mm512_loadu_si512(src + s);
                if (Swap) x = swapUnits(x);
                if (_mm512_cmplt_epu16_mask(x, k800) != ~uint32_t(0)) break;
                const uint32_t one = _mm512_cmplt_epu16_mask(x, k80);
                const uint64_t keepX = 0x5555555555555555u | _pdep_u64(~one, 0xAAAAAAAAAAAAAAAAu);
                const int32_t totalX = int32_t(__builtin_popcountll(keepX));
                if (room - o < totalX) return {s, o};
                const bool whole = wholeStores();
                const __m512i twoX = _mm512_ternarylogic_epi32(
                    _mm512_srli_epi16(x, 6), _mm512_and_si512(_mm512_slli_epi16(x, 8), k3f00), k80C0, 0xFE);
                storeBytes(dst + o, _mm512_maskz_compress_epi8(keepX, _mm512_mask_mov_epi16(twoX, one, x)), totalX,
                           whole);
                o += totalX;
                s += 32;
            }
            while (true) {
                // Two blocks a step of ASCII and three-byte units (CJK
                // among ASCII) while their whole stores are allowed (the
                // second block's stores end at most 96 + 128 bytes on).
                while (srcLen - s >= 64 + 65 && room - o >= 96 + 128 + 3) {
                    __m512i x0 = _mm512_loadu_si512(src + s), x1 = _mm512_loadu_si512(src + s + 32);
                    if (Swap) {
                        x0 = swapUnits(x0);
                        x1 = swapUnits(x1);
                    }
                    const uint32_t one0 = _mm512_cmplt_epu16_mask(x0, k80), upToTwo0 = _mm512_cmplt_epu16_mask(x0, k800);
                    const uint32_t one1 = _mm512_cmplt_epu16_mask(x1, k80), upToTwo1 = _mm512_cmplt_epu16_mask(x1, k800);
                    const uint32_t surrogate = _mm512_cmpeq_epi16_mask(_mm512_and_si512(x0, kF800), kD800) |
                                               _mm512_cmpeq_epi16_mask(_mm512_and_si512(x1, kF800), kD800);
                    if (((one0 ^ upToTwo0) | (one1 ^ upToTwo1) | surrogate) != 0 || upToTwo0 == ~uint32_t(0) ||
                        upToTwo1 == ~uint32_t(0))
                        break;
                    o += threeByteBlock(x0, one0, dst + o);
                    o += threeByteBlock(x1, one1, dst + o);
                    s += 64;
                }
                if (srcLen - s < 32) return {s, o};
                __m512i x = _mm512_loadu_si512(src + s);
                if (Swap) x = swapUnits(x);
                const uint32_t one = _mm512_cmplt_epu16_mask(x, k80), upToTwo = _mm512_cmplt_epu16_mask(x, k800);
                if (upToTwo == ~uint32_t(0)) break;
                if (_mm512_cmpeq_epi16_mask(_mm512_and_si512(x, kF800), kD800) != 0) return {s, o};
                const uint32_t ge80 = ~one, ge800 = ~upToTwo;
                const int32_t totalX = 32 + __builtin_popcount(ge80) + __builtin_popcount(ge800);
                if (room - o < totalX) return {s, o};
                __m512i leadX, moreX;
                if (one == upToTwo) {
                    // E0 | u >> 12; 80 | (u >> 6) & 3F and 80 | u & 3F.
                    leadX = _mm512_mask_mov_epi16(x, ge800, _mm512_or_si512(_mm512_srli_epi16(x, 12), kE0));
                    moreX = _mm512_maskz_mov_epi16(
                        ge800, _mm512_ternarylogic_epi32(_mm512_slli_epi16(x, 8), k3f00,
                                                         _mm512_ternarylogic_epi32(_mm512_srli_epi16(x, 6), k3f, k8080, 0xEA), 0xEA));
                } else {
                    threeSlotsOf(x, _mm512_ternarylogic_epi32(x, k3f, k80, 0xEA), one, upToTwo, kC0, kE0, k3f, k80, leadX, moreX);
                }
                const uint64_t keep0 = 0x9249249249249249u | _pdep_u64(ge80, 0x2492492492492492u) | _pdep_u64(ge800, 0x4924924924924924u);
                const uint32_t keep1 = 0x24924924u | uint32_t(_pdep_u64(ge80 >> 21, 0x49249249u)) |
                                       uint32_t(_pdep_u64(ge800 >> 21, 0x92492492u));
                const int32_t n0 = int32_t(__builtin_popcountll(keep0));
                const bool whole = wholeStores();
                storeBytes(dst + o, _mm512_maskz_compress_epi8(keep0, _mm512_permutex2var_epi8(leadX, slots0, moreX)), n0,
                           whole);
                storeBytes(dst + o + n0, _mm512_maskz_compress_epi8(keep1, _mm512_permutex2var_epi8(leadX, slots1, moreX)),
                           totalX - n0, whole);
                o += totalX;
                s += 32;
            }
        }
}

// The high units of surrogate pairs among the units x, whose next units
// are n (lane j of n holds unit j + 1).
inline uint32_t pairStarts(__m512i x, __m512i n, __m512i kFC00, __m512i kD800, __m512i kDC00) {
    return _mm512_cmpeq_epi16_mask(_mm512_and_si512(x, kFC00), kD800) &
           _mm512_cmpeq_epi16_mask(_mm512_and_si512(n, kFC00), kDC00);
}

// The constants of twoSlotsOf.
struct PairConstants {
    __m512i k3f00, k80C0, k3ff, k40, k80F0, k30, k0f, k8080, prevLane;
};

// Units below 0x800 and surrogate pairs in two byte slots a unit (take:
// the units that give bytes; one: those of one byte; pair: the high
// units of pairs). The lanes: u (ASCII); C0 | u >> 6, 80 | u & 3F; for
// the high unit, with w = (u & 3FF) + 40, F0 | w >> 8, 80 | (w >> 2) & 3F;
// for the low unit, after the high unit h, 80 | (h & 3) << 4 |
// (u >> 6) & F, 80 | u & 3F. A pair at unit 31 gets the bytes of its low
// unit (at p[32]) written after the rest, and the next block skips that
// unit (carry).
inline int32_t twoSlotsSize(uint32_t one, uint32_t take, uint32_t pair) {
    return int32_t(__builtin_popcount(take)) + int32_t(__builtin_popcount(take & ~one)) + 2 * int32_t(pair >> 31);
}

template <bool Swap>
inline void twoSlotsOf(const PairConstants& c, __m512i u0, const uint16_t* p, uint32_t one, uint32_t take, uint32_t pair,
                       uint8_t* out, bool whole) {
    const uint32_t len1 = one & take;
    const uint64_t keep = _pdep_u64(take, 0x5555555555555555u) | _pdep_u64(take & ~len1, 0xAAAAAAAAAAAAAAAAu);
    const int32_t packed = int32_t(__builtin_popcountll(keep));
    const __m512i u6 = _mm512_srli_epi16(u0, 6);
    const __m512i cont = _mm512_and_si512(_mm512_slli_epi16(u0, 8), c.k3f00); // (u & 3F) << 8
    __m512i v = _mm512_ternarylogic_epi32(u6, cont, c.k80C0, 0xFE);
    v = _mm512_mask_mov_epi16(v, len1, u0);
    const __m512i w = _mm512_add_epi16(_mm512_and_si512(u0, c.k3ff), c.k40);
    v = _mm512_mask_mov_epi16(
        v, pair, _mm512_ternarylogic_epi32(_mm512_srli_epi16(w, 8), _mm512_and_si512(_mm512_slli_epi16(w, 6), c.k3f00), c.k80F0, 0xFE));
    const __m512i h = _mm512_permutexvar_epi16(c.prevLane, u0);
    const __m512i low = _mm512_ternarylogic_epi32(_mm512_and_si512(_mm512_slli_epi16(h, 4), c.k30),
                                                  _mm512_and_si512(u6, c.k0f), _mm512_or_si512(cont, c.k8080), 0xFE);
    v = _mm512_mask_mov_epi16(v, pair << 1, low);
    storeBytes(out, _mm512_maskz_compress_epi8(keep, v), packed, whole);
    if (pair >> 31) {
        const uint32_t hu = Swap ? uint32_t(__builtin_bswap16(p[31])) : p[31];
        const uint32_t lu = Swap ? uint32_t(__builtin_bswap16(p[32])) : p[32];
        out[packed] = uint8_t(0x80u | (hu & 3u) << 4 | ((lu >> 6) & 0xFu));
        out[packed + 1] = uint8_t(0x80u | (lu & 0x3Fu));
    }
}

// Whole blocks of units below 0x800 and surrogate pairs (emoji among
// words), in two byte slots a unit, two blocks a step while their whole
// stores are allowed, then one; in a function of its own for the reason
// bmpBlocks is. Starts at unit s (carry: 1 when that unit is the low unit
// of a pair already written) and stops at a block of another kind, at 64
// units without a pair (a paragraph of other text, which goes back to the
// blocks of its own kind) or at the end of the input or room.
template <bool Swap>
__attribute__((noinline)) Position16 pairBlocks(const uint16_t* src, int64_t srcLen, uint8_t* dst, int32_t room, int64_t s,
                                                int32_t o, uint32_t& carryInOut) {
    uint32_t carry = carryInOut;
    const __m512i k80 = kept(_mm512_set1_epi16(0x80)), k800 = kept(_mm512_set1_epi16(0x800));
    const __m512i kFC00 = kept(_mm512_set1_epi16(int16_t(0xFC00))), kD800 = kept(_mm512_set1_epi16(int16_t(0xD800)));
    const __m512i kDC00 = kept(_mm512_set1_epi16(int16_t(0xDC00)));
    const PairConstants pc{kept(_mm512_set1_epi16(0x3F00)),
                           kept(_mm512_set1_epi16(int16_t(0x80C0))),
                           kept(_mm512_set1_epi16(0x3FF)),
                           kept(_mm512_set1_epi16(0x40)),
                           kept(_mm512_set1_epi16(int16_t(0x80F0))),
                           kept(_mm512_set1_epi16(0x30)),
                           kept(_mm512_set1_epi16(0x0F)),
                           kept(_mm512_set1_epi16(int16_t(0x8080))),
                           kept(_mm512_load_si512(kPrevLane))};
    auto pairs = [&](__m512i x, __m512i n) __attribute__((always_inline)) { return pairStarts(x, n, kFC00, kD800, kDC00); };
    auto wholeStores = [&]() __attribute__((always_inline)) { return wholeStoresAllowed(srcLen, s, room, o); };
    // Two blocks a step: each writes at most 64 bytes and the two of a pair
    // at unit 31, so the second's bytes end at most 66 + 66 bytes on.
    while (srcLen - s >= 64 + 65 && room - o >= 66 + 66 + 3) {
        const uint16_t* q = src + s;
        __m512i x0 = _mm512_loadu_si512(q), n0 = _mm512_loadu_si512(q + 1);
        __m512i x1 = _mm512_loadu_si512(q + 32), n1 = _mm512_loadu_si512(q + 33);
        if (Swap) {
            x0 = swapUnits(x0);
            n0 = swapUnits(n0);
            x1 = swapUnits(x1);
            n1 = swapUnits(n1);
        }
        const uint32_t one0 = _mm512_cmplt_epu16_mask(x0, k80), upToTwo0 = _mm512_cmplt_epu16_mask(x0, k800);
        const uint32_t one1 = _mm512_cmplt_epu16_mask(x1, k80), upToTwo1 = _mm512_cmplt_epu16_mask(x1, k800);
        const uint32_t take0 = ~carry;
        const uint32_t pair0 = pairs(x0, n0) & take0;
        const uint32_t take1 = ~(pair0 >> 31);
        const uint32_t pair1 = pairs(x1, n1) & take1;
        // 64 units without a pair (a paragraph of other
        // text) go back to the blocks of their own kind.
        if (((take0 & ~upToTwo0 & ~pair0 & ~(pair0 << 1)) | (take1 & ~upToTwo1 & ~pair1 & ~(pair1 << 1))) != 0 ||
            (pair0 | pair1) == 0)
            break;
        const int32_t t0 = twoSlotsSize(one0, take0, pair0), t1 = twoSlotsSize(one1, take1, pair1);
        twoSlotsOf<Swap>(pc, x0, q, one0, take0, pair0, dst + o, true);
        twoSlotsOf<Swap>(pc, x1, q + 32, one1, take1, pair1, dst + o + t0, true);
        o += t0 + t1;
        s += 64;
        carry = pair1 >> 31;
    }
    while (srcLen - s >= 33) {
        const uint16_t* q = src + s;
        __m512i x = _mm512_loadu_si512(q), x1 = _mm512_loadu_si512(q + 1);
        if (Swap) {
            x = swapUnits(x);
            x1 = swapUnits(x1);
        }
        const uint32_t one = _mm512_cmplt_epu16_mask(x, k80), upToTwo = _mm512_cmplt_epu16_mask(x, k800);
        const uint32_t takeX = ~carry;
        const uint32_t pairX = pairs(x, x1) & takeX;
        if ((takeX & ~upToTwo & ~pairX & ~(pairX << 1)) != 0 || pairX == 0) break;
        const int32_t totalX = twoSlotsSize(one, takeX, pairX);
        if (room - o < totalX) break;
        twoSlotsOf<Swap>(pc, x, q, one, takeX, pairX, dst + o, wholeStores());
        o += totalX;
        s += 32;
        carry = pairX >> 31;
    }
    carryInOut = carry;
    return {s, o};
}

// UTF-16 to UTF-8 in blocks of 32 units (31 when unit 31 is the high unit
// of a pair, which the next block then starts with). i is the position the
// call reports.
template <bool Swap>
UtfProgress convert16To8(const uint16_t* src, int32_t srcLen, uint8_t* dst, int32_t room) {
    int64_t s = 0, i = 0;
    int32_t o = 0;
    uint32_t carry = 0; // 1 when unit 0 is the low unit of a pair the block before wrote
    // The constants, kept in registers for the whole call.
    const __m512i notAscii = kept(_mm512_set1_epi16(Swap ? int16_t(0x80FF) : int16_t(0xFF80)));
    const __m512i k80 = kept(_mm512_set1_epi16(0x80)), k800 = kept(_mm512_set1_epi16(0x800));
    const __m512i kF800 = kept(_mm512_set1_epi16(int16_t(0xF800))), kD800 = kept(_mm512_set1_epi16(int16_t(0xD800)));
    const __m512i kFC00 = kept(_mm512_set1_epi16(int16_t(0xFC00))), kDC00 = kept(_mm512_set1_epi16(int16_t(0xDC00)));
    const __m512i k3f = kept(_mm512_set1_epi16(0x3F)), k3f00 = kept(_mm512_set1_epi16(0x3F00));
    const __m512i kC0 = kept(_mm512_set1_epi16(0xC0)), kE0 = kept(_mm512_set1_epi16(0xE0)), k80C0 = kept(_mm512_set1_epi16(int16_t(0x80C0)));
    const __m512i slots0 = _mm512_load_si512(kSlots[0]), slots1 = _mm512_load_si512(kSlots[1]);
    const __m512i k3ff = _mm512_set1_epi16(0x3FF), k40 = _mm512_set1_epi16(0x40);
    const __m512i k0f = _mm512_set1_epi16(0x0F), k30 = _mm512_set1_epi16(0x30);
    const __m512i k8080 = _mm512_set1_epi16(int16_t(0x8080)), k80F0 = _mm512_set1_epi16(int16_t(0x80F0));
    const __m512i prevLane = _mm512_load_si512(kPrevLane);
    auto threeSlots = [&](__m512i u, __m512i tail, uint32_t one, uint32_t upToTwo, __m512i& lead, __m512i& more) {
        threeSlotsOf(u, tail, one, upToTwo, kC0, kE0, k3f, k80, lead, more);
    };
    const PairConstants pc{k3f00, k80C0, k3ff, k40, k80F0, k30, k0f, k8080, prevLane};
    auto twoSlots = [&](__m512i u0, const uint16_t* p, uint32_t one, uint32_t take, uint32_t pair, uint8_t* out,
                        bool whole) __attribute__((always_inline)) { twoSlotsOf<Swap>(pc, u0, p, one, take, pair, out, whole); };
    while (s < srcLen && o < room) {
        const int64_t avail = srcLen - s;
        const uint32_t have = lowBits32(avail);
        const uint16_t* p = src + s;
        __m512i u0 = _mm512_maskz_loadu_epi16(have, p);
        if (Swap) u0 = swapUnits(u0);
        const int64_t n = avail < 32 ? avail : 32;
        const uint32_t below80 = _mm512_cmplt_epu16_mask(u0, k80);
        const uint32_t below800 = _mm512_cmplt_epu16_mask(u0, k800);
        if ((below800 | ~have) == ~uint32_t(0)) {
            if ((below80 | ~have) == ~uint32_t(0) && room - o >= n) {
                // ASCII.
                _mm256_mask_storeu_epi8(dst + o, lowBits32(n), _mm512_cvtepi16_epi8(u0));
                o += int32_t(n);
                s += n;
                // More of it, two blocks a step, then one.
                while (srcLen - s >= 64 && room - o >= 64) {
                    const __m512i v0 = _mm512_loadu_si512(src + s), v1 = _mm512_loadu_si512(src + s + 32);
                    if (_mm512_test_epi16_mask(_mm512_or_si512(v0, v1), notAscii) != 0) break;
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + o),
                                        _mm512_cvtepi16_epi8(Swap ? _mm512_srli_epi16(v0, 8) : v0));
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + o + 32),
                                        _mm512_cvtepi16_epi8(Swap ? _mm512_srli_epi16(v1, 8) : v1));
                    s += 64;
                    o += 64;
                }
                while (srcLen - s >= 32 && room - o >= 32) {
                    const __m512i v = _mm512_loadu_si512(src + s);
                    if (_mm512_test_epi16_mask(v, notAscii) != 0) break;
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + o),
                                        _mm512_cvtepi16_epi8(Swap ? _mm512_srli_epi16(v, 8) : v));
                    s += 32;
                    o += 32;
                }
                i = s;
                continue;
            }
            // One or two bytes each, all 32 in one compress.
            const uint32_t len1 = below80 & have;
            const uint64_t keep = _pdep_u64(have, 0x5555555555555555u) | _pdep_u64(have & ~len1, 0xAAAAAAAAAAAAAAAAu);
            const int32_t total = int32_t(__builtin_popcountll(keep));
            if (room - o < total) return utf16To8From(src, srcLen, int32_t(i), srcLen, dst, room, o, Swap);
            // C0 | u >> 6, then 80 | (u & 3F).
            const __m512i two = _mm512_ternarylogic_epi32(
                _mm512_srli_epi16(u0, 6), _mm512_and_si512(_mm512_slli_epi16(u0, 8), k3f00), k80C0, 0xFE);
            const __m512i v = _mm512_mask_mov_epi16(two, len1, u0);
            _mm512_mask_storeu_epi8(dst + o, lowBits64(total), _mm512_maskz_compress_epi8(keep, v));
            o += total;
            s += n;
        } else {
            // Text of units below 0x800 and surrogate pairs (emoji between
            // words, say): two byte slots per unit are enough, a pair giving
            // two bytes from each of its units, and one compress packs them.
            const uint32_t surrogate = _mm512_cmpeq_epi16_mask(_mm512_and_si512(u0, kF800), kD800) & have;
            if (surrogate != 0) {
                __m512i u1 = _mm512_maskz_loadu_epi16(lowBits32(avail - 1), p + 1);
                if (Swap) u1 = swapUnits(u1);
                const uint32_t take = have & ~carry;
                const uint32_t pair = pairStarts(u0, u1, kFC00, kD800, kDC00) & take; // u1 is zero past the input: never low
                if ((take & ~below800 & ~pair & ~(pair << 1)) == 0) {
                    const int32_t total = twoSlotsSize(below80, take, pair);
                    if (room - o < total) return utf16To8From(src, srcLen, int32_t(i), srcLen, dst, room, o, Swap);
                    twoSlots(u0, p, below80, take, pair, dst + o, false);
                    o += total;
                    s += n;
                    carry = pair >> 31;
                    // More of it, a whole block at a time.
                    const Position16 r = pairBlocks<Swap>(src, srcLen, dst, room, s, o, carry);
                    s = r.s;
                    o = r.o;
                    i = s + carry;
                    continue;
                }
            }
            // One to three bytes from each unit, in three byte slots per unit:
            // the lead (or ASCII) byte, then two more. A pair gives its first
            // three bytes from the high unit and its last from the low one, so
            // no unit gives more than three.
            const __m512i tail = _mm512_ternarylogic_epi32(u0, k3f, k80, 0xEA); // 80 | u & 3F
            const uint32_t len2 = below800 & ~below80;
            __m512i lead, more;
            threeSlots(u0, tail, below80, below800, lead, more);
            int32_t total;
            uint32_t nextCarry = 0;
            if (surrogate == 0) {
                total = int32_t(n) + __builtin_popcount(~below80 & have) + __builtin_popcount(~below800 & have);
            } else {
                __m512i u1 = _mm512_maskz_loadu_epi16(lowBits32(avail - 1), p + 1);
                if (Swap) u1 = swapUnits(u1);
                const uint32_t take = have & ~carry;
                const uint32_t pair = pairStarts(u0, u1, kFC00, kD800, kDC00) & take; // u1 is zero past the input: never low
                const uint32_t second = (pair << 1) | carry;
                const uint32_t len3 = take & ~below800 & ~pair & ~second;
                nextCarry = pair >> 31;
                total = __builtin_popcount(take) + __builtin_popcount(len2 & take) + 2 * __builtin_popcount(len3) +
                        2 * __builtin_popcount(pair) + int32_t(nextCarry);
                // A pair's second unit gives 80 | u & 3F in its lead slot and
                // nothing more. The first, with w = (u & 3FF) + 40, gives
                // F0 | w >> 8, 80 | (w >> 2) & 3F and
                // 80 | (u & 3) << 4 | (next >> 6) & F. A pair that starts at
                // unit 31 is written whole: its last byte goes to the high byte
                // of lead slot 31 (byte 96 of the slots), and the next block
                // skips its low unit (carry).
                lead = _mm512_mask_mov_epi16(lead, second, tail);
                more = _mm512_mask_mov_epi16(more, second, _mm512_setzero_si512());
                const __m512i w = _mm512_add_epi16(_mm512_and_si512(u0, k3ff), k40);
                lead = _mm512_mask_mov_epi16(lead, pair, _mm512_or_si512(_mm512_srli_epi16(w, 8), _mm512_set1_epi16(0xF0)));
                const __m512i b1 = _mm512_ternarylogic_epi32(_mm512_srli_epi16(w, 2), k3f, k80, 0xEA);
                const __m512i b2 = _mm512_ternarylogic_epi32(
                    _mm512_slli_epi16(_mm512_and_si512(u0, _mm512_set1_epi16(3)), 12),
                    _mm512_and_si512(_mm512_slli_epi16(u1, 2), _mm512_set1_epi16(0x0F00)), _mm512_set1_epi16(int16_t(0x8000)),
                    0xFE);
                more = _mm512_mask_mov_epi16(more, pair, _mm512_or_si512(b1, b2));
                lead = _mm512_mask_mov_epi16(
                    lead, nextCarry << 31,
                    _mm512_or_si512(lead, _mm512_slli_epi16(_mm512_ternarylogic_epi32(u1, k3f, k80, 0xEA), 8)));
            }
            if (room - o < total) // the room ends the call inside this block
                return utf16To8From(src, srcLen, int32_t(i), srcLen, dst, room, o, Swap);
            // Unit j's slots at bytes 3j, 3j + 1, 3j + 2 of 96; the slots
            // not used hold zero, the lead slot is always kept. Lanes past the
            // block give bytes after all of its own, which the stores leave out.
            const __m512i s0 = _mm512_permutex2var_epi8(lead, slots0, more);
            const __m512i s1 = _mm512_permutex2var_epi8(lead, slots1, more);
            const uint64_t keep0 = (_mm512_test_epi8_mask(s0, s0) | 0x9249249249249249u) & ~uint64_t(carry);
            const uint64_t keep1 = _mm512_test_epi8_mask(s1, s1) | 0x24924924u;
            const int32_t n0 = int32_t(__builtin_popcountll(keep0));
            const int32_t first = n0 < total ? n0 : total;
            _mm512_mask_storeu_epi8(dst + o, lowBits64(first), _mm512_maskz_compress_epi8(keep0, s0));
            _mm512_mask_storeu_epi8(dst + o + first, lowBits64(total - first), _mm512_maskz_compress_epi8(keep1, s1));
            o += total;
            s += n;
            carry = nextCarry;
            i = s + carry;
            if (carry != 0) continue;
        }
        // More text of one to three bytes a unit without surrogates, a
        // whole block at a time, ASCII blocks and blocks of units below
        // 0x800 included.
        const Position16 r = bmpBlocks<Swap>(src, srcLen, dst, room, s, o);
        s = r.s;
        o = r.o;
        i = s;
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
