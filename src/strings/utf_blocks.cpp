// The SSE2 and AVX2 variants of the UTF conversions (see utf.h), one loop
// (utf_blocks.inc) compiled twice:
//   sse2: ASCII runs in blocks of 16, the common forms written one by one;
//         the floor every x86-64 processor runs;
//   avx2: the same loop with ASCII blocks of 32 and blocks of 16 bytes or
//         16 units of characters of up to four bytes (two-byte ones on
//         their own, with three-byte ones among them, and with four-byte
//         forms or surrogate pairs among any of these), packed with byte
//         shuffles; built for AVX2 whatever the build's -march, the exports
//         run it at IsaLevel::Avx2 (and at Avx512 without VBMI2).
// bench/utf_bench ran ASCII 1.7 to 2.1 times faster with the AVX2 variant
// than with SSE2 in both directions, at 4 KiB and 1 MiB. With the three-byte
// blocks the AVX2 variant runs CJK text at 1.3 / 1.2 / 2.5 times ICU to
// UTF-16 (0.98 / 0.91 / 0.98 before) and 3.6 / 3.9 / 8.1 to UTF-8 (0.93 /
// 0.86 / 0.88), at 4 KiB / 64 KiB / 1 MiB on a loaded AVX-512 machine
// (medians of 6 interleaved runs). With the four-byte and pair blocks,
// emoji text runs at 1.17 / 1.22 / 2.58 times ICU to UTF-16 (0.95 / 0.98 /
// 0.93 before) and 1.18 / 1.22 / 2.89 to UTF-8 (0.69 / 0.70 / 0.73), mixed
// scripts at 2.2 / 2.0 / 3.6 and 5.0 / 3.3 / 5.9 (2.2 / 1.8 / 2.0 and
// 4.5 / 2.4 / 2.3), the other rows unchanged (AVX2 level forced, one core
// pinned, load average 5 to 6 on 15 cores, medians of 5 interleaved runs).
// The first 4 KiB of the emoji text take 246 four-byte blocks (no step one
// character at a time) in 2.3 us, about 9.5 ns a block: the block itself is
// the cost, so emoji text stays near 1.2 times ICU below 1 MiB. Blocks of
// pairs among one- and two-byte characters now take two bytes a unit and
// the shuffle of the two-byte blocks: a block of 16 units of emoji among
// ASCII fell from 19.4 to 11.8 ns (minimum of 200 calls), and emoji text
// to UTF-8 runs at 2.4 / 2.1 / 4.1 times ICU (1.3 / 1.3 / 2.4 before; AVX2
// forced, 7 interleaved runs on one pinned core, load 11 to 15).
// To UTF-16, with the steps taken from the blocks' last bytes and two-byte
// text 32 bytes a step: Cyrillic 4.0 / 4.7 / 10 times ICU (1.9 / 2.2 /
// 4.7 before), Cyrillic with a fault per 4 KiB 4.4 / 4.9 / 12 (1.8 / 2.2 /
// 4.5), Latin 5.5 / 5.1 / 4.5 (3.8 / 4.7 / 2.6), CJK 1.6 / 1.6 / 2.2 (1.3 /
// 1.2 / 2.4), mixed 3.7 / 2.6 / 4.8 (2.1 / 2.2 / 3.6), emoji unchanged
// (AVX2 level forced, corpus text, CPU time, load 5 to 17, medians of 5
// runs interleaved with the variant before).
#include <immintrin.h> // the AVX2 blocks are instantiated in the AVX2 pass only
#include <stddef.h>
#include <string.h>

#include "core/isa.h"
#include "strings/utf.h"
#include "strings/utf_tables.h"

#define ZEL_UTF_LEVEL sse2
#define ZEL_UTF_WIDTH 16
#include "strings/utf_blocks.inc"
#undef ZEL_UTF_LEVEL
#undef ZEL_UTF_WIDTH

ZEL_TARGET_AVX2_BEGIN
#define ZEL_UTF_LEVEL avx2
#define ZEL_UTF_WIDTH 32
#include "strings/utf_blocks.inc"
#undef ZEL_UTF_LEVEL
#undef ZEL_UTF_WIDTH
ZEL_TARGET_END
