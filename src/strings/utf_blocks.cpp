// The SSE2 and AVX2 variants of the UTF conversions (see utf.h), one loop
// (utf_blocks.inc) compiled twice:
//   sse2: ASCII runs in blocks of 16, the common forms written one by one;
//         the floor every x86-64 processor runs;
//   avx2: the same loop with ASCII blocks of 32 and blocks of 16 bytes or
//         16 units of characters of up to three bytes (two-byte ones on
//         their own and with three-byte ones among them), packed with byte
//         shuffles; built for AVX2 whatever the build's -march, the exports
//         run it at IsaLevel::Avx2 (and at Avx512 without VBMI2).
// bench/utf_bench ran ASCII 1.7 to 2.1 times faster with the AVX2 variant
// than with SSE2 in both directions, at 4 KiB and 1 MiB. With the three-byte
// blocks the AVX2 variant runs CJK text at 1.3 / 1.2 / 2.5 times ICU to
// UTF-16 (0.98 / 0.91 / 0.98 before) and 3.6 / 3.9 / 8.1 to UTF-8 (0.93 /
// 0.86 / 0.88), at 4 KiB / 64 KiB / 1 MiB on a loaded AVX-512 machine
// (medians of 6 interleaved runs); emoji stay at 0.7 to 1.0 (characters
// one by one).
#include <immintrin.h> // the AVX2 blocks are instantiated in the AVX2 pass only
#include <stddef.h>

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
