// Block copy and move: the byte loops of zel::scalar, the vector kernels
// written once over the level's vector (the string kernels' vocabulary,
// strings/simd: 16-byte SSE2 registers, 32-byte ones for AVX2 and for
// AVX-512, each compiled in its level's region), and the two public functions that
// check their arguments and run the kernels of the level chosen at run time
// (core/isa.h; never the core library's answers). Which copies ask the
// cache size, and what the answer selects, is the same at every level.
//
// Both kernels are made of fixed-size pieces of 1 to 128 bytes; a piece of
// more than 8 bytes is loaded whole into registers before any of it is
// stored, which is what makes the overlapping move safe. The copy picks its
// strategy by length:
//   < 256          two pieces of the length's size class (one at each end);
//   < 32768        align the destination to 32 bytes, then 256-byte blocks
//                  (64-byte ones for a source not 16-byte aligned), or from
//                  16384 bytes on, 64-byte blocks from the end downwards
//                  (with 16-byte vectors the string move serves from 2 KiB
//                  where the page offsets let it run at full speed);
//   >= 32768       non-temporal stores above 4 MiB when the block is at
//                  least half the largest cache; a downward 64-byte loop
//                  when the destination's page offset is 0 to 159 bytes
//                  above the source's (an upward loop would keep loading
//                  from addresses that alias the stores just made); else
//                  the repeated string move.
// The move loads everything before storing anything up to 256 bytes, and
// above that runs 128-byte steps away from the overlap (upwards for a
// source at or above the destination, with the string move from 32768
// bytes; downwards otherwise).
#if !defined(ZEL_SIMD_PASS)
#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <x86intrin.h>

#include <utility>

#include "core/block.h"
#include "core/block_kernels.h"
#include "core/zelcore.h"
#include "strings/simd/simd.h"


// The block loops stay out of line: inlined into the public functions they
// would make every short copy pay for their frame. clang has no noipa.
#if defined(__clang__)
#  define ZELCH_OUT_OF_LINE __attribute__((noinline))
#else
#  define ZELCH_OUT_OF_LINE __attribute__((noipa))
#endif

namespace zel {

namespace scalar {

void blockCopy(const uint8_t* src, uint8_t* dst, int32_t len) {
    for (int32_t i = 0; i < len; ++i) dst[i] = src[i];
}

void blockMove(const uint8_t* src, uint8_t* dst, int32_t len) {
    if (reinterpret_cast<uintptr_t>(dst) <= reinterpret_cast<uintptr_t>(src)) {
        for (int32_t i = 0; i < len; ++i) dst[i] = src[i];
    } else {
        for (int32_t i = len; i-- > 0;) dst[i] = src[i];
    }
}

} // namespace scalar

namespace {

constexpr size_t kShortBlockMin = 256;     // the short copy's block loop
constexpr size_t kShortDownMin = 16384;    // the short copy runs downwards
constexpr size_t kLongMin = 32768;         // long copy, upward string move
constexpr size_t kStreamAbove = 4194304;   // non-temporal stores may pay
constexpr intptr_t kPageWindow = 160;      // page offsets that run downwards

inline uintptr_t addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// The destination's offset in its page is 0 to 159 bytes above the
// source's: loads running upwards would keep hitting addresses that alias
// the stores just made.
inline bool pageOffsetJustAbove(const uint8_t* s, const uint8_t* d) {
    const intptr_t ahead = intptr_t(addr(d) & 4095) - intptr_t(addr(s) & 4095);
    return ahead >= 0 && ahead < kPageWindow;
}

template <int N> struct WordOf;
template <> struct WordOf<1> { using T = uint8_t; };
template <> struct WordOf<2> { using T = uint16_t; };
template <> struct WordOf<4> { using T = uint32_t; };
template <> struct WordOf<8> { using T = uint64_t; };

// One 1-, 2-, 4- or 8-byte move through a general register.
template <int N>
inline void scalarPiece(const uint8_t* s, uint8_t* d) {
    if constexpr (N == 1) {
        *d = *s;
    } else {
        typename WordOf<N>::T v;
        __builtin_memcpy(&v, s, N);
        __builtin_memcpy(d, &v, N);
    }
}

// The repeated string move, upwards, by the widest element on which source
// and destination agree in alignment. Single moves bring the destination to
// the element boundary first and take the 0 to 7 bytes left afterwards. The
// direction flag is cleared for the move if it was set, and set again.
void stringMove(const uint8_t* s, uint8_t* d, size_t n) {
    const bool downFlag = (__readeflags() & 0x400u) != 0;
    if (downFlag) asm volatile("cld" ::: "cc");
    const uintptr_t diff = addr(s) ^ addr(d);
    if ((diff & 7) == 0) {
        if (addr(d) & 1) { scalarPiece<1>(s, d); s += 1; d += 1; n -= 1; }
        if (addr(d) & 2) { scalarPiece<2>(s, d); s += 2; d += 2; n -= 2; }
        if (addr(d) & 4) { scalarPiece<4>(s, d); s += 4; d += 4; n -= 4; }
        size_t count = n >> 3;
        asm volatile("rep movsq" : "+D"(d), "+S"(s), "+c"(count) : : "memory");
        n &= 7;
    } else if ((diff & 3) == 0) {
        if (addr(d) & 1) { scalarPiece<1>(s, d); s += 1; d += 1; n -= 1; }
        if (addr(d) & 2) { scalarPiece<2>(s, d); s += 2; d += 2; n -= 2; }
        size_t count = n >> 2;
        asm volatile("rep movsl" : "+D"(d), "+S"(s), "+c"(count) : : "memory");
        n &= 3;
    } else if ((diff & 1) == 0) {
        if (addr(d) & 1) { scalarPiece<1>(s, d); s += 1; d += 1; n -= 1; }
        size_t count = n >> 1;
        asm volatile("rep movsw" : "+D"(d), "+S"(s), "+c"(count) : : "memory");
        n &= 1;
    } else {
        asm volatile("rep movsb" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
    }
    if (n & 4) { scalarPiece<4>(s, d); s += 4; d += 4; }
    if (n & 2) { scalarPiece<2>(s, d); s += 2; d += 2; }
    if (n & 1) scalarPiece<1>(s, d);
    if (downFlag) asm volatile("std" ::: "cc");
}

} // namespace

} // namespace zel

#define ZEL_SIMD_FAMILY "core/block_copy.cpp"
#include "strings/simd/levels.h"

#else
// ---------------------------------------------------------------------------
// Kernels, once per level

namespace {

// The block vectors: the level's, except that AVX-512 copies with 32-byte
// ones. The block loops align the destination to 32 bytes, so 64-byte stores
// would split cache lines; they measured 0.73 of the C library's memcpy
// against 1.00 for 32-byte stores at 256 bytes to 32 KiB.
using BlockVec = std::conditional_t<(Vec::W > 32), V256, Vec>;

struct Regs {
    static constexpr size_t kWidth = BlockVec::W;
    // With 16-byte vectors the string move beats them by about a third from
    // 2 KiB (4 KiB on the AMD EPYC this was tuned on: 62 ns against 91 ns),
    // wherever it is not slowed by page offsets that alias; wider vectors
    // win below 32 KiB.
    static constexpr size_t kStringMoveFrom = BlockVec::W == 16 ? 2048 : 0;
};

// The registers of a P-byte chunk: a general register up to 8 bytes, one
// 16- or 32-byte vector when P is narrower than the kernel's width, or
// P / W vectors of the kernel's width.
template <size_t P, class R>
struct RegFor {
    static constexpr size_t W = R::kWidth;
    using Traits = std::conditional_t<(P >= W), BlockVec, std::conditional_t<P == 16, V128, V256>>;
};

// The register type itself (a plain conditional would drop the vector
// types' attributes).
template <bool Words, size_t P, class Traits>
struct ChunkReg {
    using T = typename Traits::T;
};
template <size_t P, class Traits>
struct ChunkReg<true, P, Traits> {
    using T = typename WordOf<int(P)>::T;
};

template <class R>
struct Kernels {
    static constexpr size_t W = R::kWidth;

    enum Store { kUnaligned, kAligned, kStream };

    // P bytes held in registers (RegFor).
    template <size_t P>
    struct Chunk {
        static constexpr bool kWords = P <= 8;
        using Traits = typename RegFor<P, R>::Traits;
        static constexpr size_t kStep = kWords ? P : size_t(Traits::W);
        using Reg = typename ChunkReg<kWords, P, Traits>::T;
        static constexpr size_t kRegs = P / kStep;
        Reg r[kRegs];

        inline void load(const uint8_t* s) {
            if constexpr (kWords) __builtin_memcpy(&r[0], s, P);
            else loadRegs(s, std::make_index_sequence<kRegs>());
        }
        template <Store S = kUnaligned>
        inline void store(uint8_t* d) const {
            if constexpr (kWords) __builtin_memcpy(d, &r[0], P);
            else storeRegs<S>(d, std::make_index_sequence<kRegs>());
        }

        // Constant indices, so that the compiler keeps every register of the
        // chunk in a register rather than in a stack array.
        template <size_t... I>
        inline void loadRegs(const uint8_t* s, std::index_sequence<I...>) {
            ((r[I] = Traits::load(s + I * kStep)), ...);
        }
        template <Store S, size_t... I>
        inline void storeRegs(uint8_t* d, std::index_sequence<I...>) const {
            if constexpr (S == kUnaligned) (Traits::store(d + I * kStep, r[I]), ...);
            // The block loops align the destination to 32 bytes (64 only for
            // the non-temporal and downward long copies), so a 64-byte vector
            // takes the unaligned store, which costs nothing when aligned.
            else if constexpr (S == kAligned && Traits::W > 32) (Traits::store(d + I * kStep, r[I]), ...);
            else if constexpr (S == kAligned) (Traits::storeAligned(d + I * kStep, r[I]), ...);
            else (Traits::stream(d + I * kStep, r[I]), ...);
        }
    };

    // N bytes, all loaded before any is stored.
    template <size_t N, Store S = kUnaligned>
    static inline void piece(const uint8_t* s, uint8_t* d) {
        Chunk<N> c;
        c.load(s);
        c.template store<S>(d);
    }

    // P <= n <= 2P bytes as two pieces of P, one at the start and one
    // ending at n, both loaded before either is stored; the bytes where they
    // meet are written twice with the same values.
    template <size_t P>
    static inline void pair(const uint8_t* s, uint8_t* d, size_t n) {
        Chunk<P> lo, hi;
        lo.load(s);
        hi.load(s + n - P);
        lo.store(d);
        hi.store(d + n - P);
    }

    // 1 <= n <= 128 bytes, every byte loaded before any is stored, so that
    // it serves the move in both directions. The pieces are those of the size
    // class of n rather than of each bit of n: the same bytes, with two to
    // four branches instead of seven.
    static inline void span(const uint8_t* s, uint8_t* d, size_t n) {
        if (n < 16) {
            if (n >= 8) pair<8>(s, d, n);
            else if (n >= 4) pair<4>(s, d, n);
            else if (n >= 2) pair<2>(s, d, n);
            else piece<1>(s, d);
        } else if (n <= 32) {
            pair<16>(s, d, n);
        } else if (n <= 64) {
            pair<32>(s, d, n);
        } else {
            pair<64>(s, d, n);
        }
    }

    // 1 <= n <= 256 bytes for the copy: above 128, two 128-byte pieces.
    static inline void spanCopy(const uint8_t* s, uint8_t* d, size_t n) {
        if (n <= 128) span(s, d, n);
        else pair<128>(s, d, n);
    }

    static void shortCopy(const uint8_t* s, uint8_t* d, size_t n) {
        if (n < kShortBlockMin) {
            spanCopy(s, d, n);
            return;
        }
        if (const size_t mis = addr(d) & 31) {
            // The bytes between 32 - mis and 32 are written twice.
            piece<32>(s, d);
            s += 32 - mis;
            d += 32 - mis;
            n -= 32 - mis;
        }
        if (n >= kShortDownMin) {
            if (n & 63) {
                piece<32>(s + n - 32, d + n - 32);
                piece<32>(s + n - 64, d + n - 64);
                n &= ~size_t(63);
            }
            for (; n != 0; n -= 64) piece<64, kAligned>(s + n - 64, d + n - 64);
            return;
        }
        if ((addr(s) & 15) == 0) {
            for (; n >= 256; n -= 256, s += 256, d += 256) {
                for (size_t i = 0; i < 256; i += 32) piece<32, kAligned>(s + i, d + i);
            }
        } else {
            for (; n >= 64; n -= 64, s += 64, d += 64) piece<64, kAligned>(s, d);
        }
        if (n != 0) spanCopy(s, d, n);
    }

    // Non-temporal stores to a 64-byte aligned destination, then a fence so
    // that they are ordered before whatever the caller stores next.
    static void streamCopy(const uint8_t* s, uint8_t* d, size_t n) {
        if (const size_t mis = addr(d) & 63) {
            shortCopy(s, d, 64 - mis);
            s += 64 - mis;
            d += 64 - mis;
            n -= 64 - mis;
        }
        const size_t body = n & ~size_t(63);
        for (size_t i = 0; i < body; i += 64) piece<64, kStream>(s + i, d + i);
        if (n != body) shortCopy(s + body, d + body, n - body);
        _mm_sfence();
    }

    // Downwards in 64-byte blocks ending on a 64-byte aligned destination.
    static void downCopy(const uint8_t* s, uint8_t* d, size_t n) {
        if (const size_t t = (addr(d) + n) & 63) {
            n -= t;
            shortCopy(s + n, d + n, t);
        }
        const size_t h = n & 63;
        for (; n != h; n -= 64) piece<64, kAligned>(s + n - 64, d + n - 64);
        if (h != 0) shortCopy(s, d, h);
    }

    static __attribute__((noinline)) void longCopy(const uint8_t* s, uint8_t* d, size_t n) {
        if (n > kStreamAbove) {
            int32_t cache = 0;
            if (zelGetMaxCacheSizeB(&cache) == 0 && int32_t(n) >= (cache >> 1)) {
                streamCopy(s, d, n);
                return;
            }
        }
        if (pageOffsetJustAbove(s, d)) {
            downCopy(s, d, n);
            return;
        }
        stringMove(s, d, n);
    }

    // Short blocks are copied inline, without a call or a frame.
    static inline __attribute__((always_inline)) void copy(const uint8_t* s, uint8_t* d, size_t n) {
        if (n < kShortBlockMin) spanCopy(s, d, n);
        else copyBlocks(s, d, n);
    }

    static ZELCH_OUT_OF_LINE void copyBlocks(const uint8_t* s, uint8_t* d, size_t n) {
        if (n < kLongMin) {
            if constexpr (R::kStringMoveFrom != 0) {
                // The string move is slow only where the destination's
                // page offset lies just above the source's, not where the
                // two are equal.
                const bool sameOffset = ((addr(s) ^ addr(d)) & 4095) == 0;
                if (n >= R::kStringMoveFrom && (sameOffset || !pageOffsetJustAbove(s, d))) {
                    stringMove(s, d, n);
                    return;
                }
            }
            shortCopy(s, d, n);
        } else {
            longCopy(s, d, n);
        }
    }

    // Upwards, for a source at or above the destination; n > 256.
    static ZELCH_OUT_OF_LINE void moveUp(const uint8_t* s, uint8_t* d, size_t n) {
        if (n >= kLongMin) {
            stringMove(s, d, n);
            return;
        }
        // The short copy never stores more than 256 bytes ahead of what it
        // has loaded, so a source further ahead than that stays intact.
        if (n < kShortDownMin && addr(s) > addr(d) + 256) {
            shortCopy(s, d, n);
            return;
        }
        if (const size_t mis = addr(d) & 31) {
            span(s, d, 32 - mis);
            s += 32 - mis;
            d += 32 - mis;
            n -= 32 - mis;
        }
        const size_t blocks = n >> 6;
        for (size_t k = blocks >> 1; k != 0; --k, s += 128, d += 128) {
            piece<64, kAligned>(s, d);
            piece<64, kAligned>(s + 64, d + 64);
        }
        if (blocks & 1) {
            piece<64, kAligned>(s, d);
            s += 64;
            d += 64;
        }
        if (n & 63) span(s, d, n & 63);
    }

    // Downwards from the end, for a source below the destination; n > 256.
    static ZELCH_OUT_OF_LINE void moveDown(const uint8_t* s, uint8_t* d, size_t n) {
        if (const size_t t = (addr(d) + n) & 31) {
            n -= t;
            span(s + n, d + n, t);
        }
        const size_t blocks = n >> 6;
        for (size_t k = blocks >> 1; k != 0; --k, n -= 128) {
            piece<64, kAligned>(s + n - 64, d + n - 64);
            piece<64, kAligned>(s + n - 128, d + n - 128);
        }
        if (blocks & 1) {
            piece<64, kAligned>(s + n - 64, d + n - 64);
            n -= 64;
        }
        if (n != 0) span(s, d, n);
    }

    // Up to 256 bytes both directions load everything before storing
    // anything: up to 128 bytes inline, above as two 128-byte pieces
    // (a block loop running in either direction costs about twice as much
    // at these lengths).
    static inline __attribute__((always_inline)) void move(const uint8_t* s, uint8_t* d, size_t n) {
        if (n <= 128) span(s, d, n);
        else moveBlocks(s, d, n);
    }

    static ZELCH_OUT_OF_LINE void moveBlocks(const uint8_t* s, uint8_t* d, size_t n) {
        if (n <= 256) pair<128>(s, d, n);
        else if (addr(s) >= addr(d)) moveUp(s, d, n);
        else moveDown(s, d, n);
    }
};

} // namespace

void blockCopy(const uint8_t* src, uint8_t* dst, int32_t len) {
    if (len > 0) Kernels<Regs>::copy(src, dst, size_t(len));
}

void blockMove(const uint8_t* src, uint8_t* dst, int32_t len) {
    if (len > 0) Kernels<Regs>::move(src, dst, size_t(len));
}

// The public functions' bodies at this level, after their checks: short
// blocks inline, the block loops out of line.
void copyChecked(const uint8_t* src, uint8_t* dst, int32_t len) {
    if (len < 256) Kernels<Regs>::spanCopy(src, dst, size_t(len));
    else Kernels<Regs>::copyBlocks(src, dst, size_t(len));
}

void moveChecked(const uint8_t* src, uint8_t* dst, int32_t len) {
    if (len <= 128) Kernels<Regs>::span(src, dst, size_t(len));
    else Kernels<Regs>::moveBlocks(src, dst, size_t(len));
}

#endif
#if !defined(ZEL_SIMD_PASS)
// ---------------------------------------------------------------------------
// Public functions

// Short blocks (up to 255 bytes for the copy, 128 for the move) are copied
// right here with the SSE pieces, which every level has: no selection and
// no further jump, which measured faster than the level's wider pieces.
ZelResult ownBlockCopy_8u(const uint8_t* src, uint8_t* dst, int32_t len) {
    if (src == nullptr || dst == nullptr) return zelErrNullPtr;
    if (len < 1) return zelErrSize;
    if (len < 256) zel::sse2::Kernels<zel::sse2::Regs>::spanCopy(src, dst, size_t(len));
    else zel::simd::call<zel::sse2::copyChecked, zel::avx2::copyChecked, zel::avx512::copyChecked>(src, dst, len);
    return zelOk;
}

ZelResult ownBlockMove_8u(const uint8_t* src, uint8_t* dst, int32_t len) {
    if (src == nullptr || dst == nullptr) return zelErrNullPtr;
    if (len < 1) return zelErrSize;
    if (len <= 128) zel::sse2::Kernels<zel::sse2::Regs>::span(src, dst, size_t(len));
    else zel::simd::call<zel::sse2::moveChecked, zel::avx2::moveChecked, zel::avx512::moveChecked>(src, dst, len);
    return zelOk;
}
#endif
