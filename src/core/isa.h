// The instruction-set level the kernels run at, chosen once per process.
//
// One library binary carries kernels for several levels (compiled with
// per-function target attributes) and runs the best one the processor and
// the operating system support. The level is read with CPUID and XGETBV on
// first use and kept in a relaxed atomic: threads that race on the first
// call compute the same answer, so no lock is needed, and every later call
// costs one load. This is independent of the core library's feature query,
// whose answers select only what the callers of that query select.
//
// Tests force a lower level with setIsaLevelForTesting to run every variant
// a processor supports through the exports; a level the processor lacks is
// refused, so a forced run never executes an instruction it cannot.
#ifndef ZELCH_CORE_ISA_H
#define ZELCH_CORE_ISA_H

#include <atomic>

// Target regions: every function defined between ZEL_TARGET_AVX2_BEGIN (or
// ZEL_TARGET_AVX512_BEGIN) and ZEL_TARGET_END, templates and member
// functions included, is compiled for that level on top of the build's
// baseline, and is only called once isaLevel() has said the processor runs it.
#define ZEL_TARGET_PRAGMA(x) _Pragma(#x)
#if defined(__clang__)
#define ZEL_TARGET_BEGIN(features) \
    ZEL_TARGET_PRAGMA(clang attribute push(__attribute__((target(features))), apply_to = function))
#define ZEL_TARGET_END ZEL_TARGET_PRAGMA(clang attribute pop)
#else
#define ZEL_TARGET_BEGIN(features) ZEL_TARGET_PRAGMA(GCC push_options) ZEL_TARGET_PRAGMA(GCC target(features))
#define ZEL_TARGET_END ZEL_TARGET_PRAGMA(GCC pop_options)
#endif
#define ZEL_TARGET_AVX2_BEGIN ZEL_TARGET_BEGIN("avx2,bmi,bmi2,lzcnt,popcnt,fma,sse4.2")
#define ZEL_TARGET_AVX512_BEGIN \
    ZEL_TARGET_BEGIN("avx2,bmi,bmi2,lzcnt,popcnt,fma,sse4.2,avx512f,avx512cd,avx512bw,avx512dq,avx512vl")

namespace zel {

enum class IsaLevel : int {
    Sse2 = 0,   // the x86-64 floor
    Sse42 = 1,  // SSE3, SSSE3, SSE4.1, SSE4.2, POPCNT (x86-64-v2)
    Avx2 = 2,   // AVX, AVX2, BMI1, BMI2, LZCNT, FMA (x86-64-v3)
    Avx512 = 3, // AVX-512 F, CD, BW, DQ, VL on top of Avx2, with the ZMM state enabled
};

// What this processor and operating system support; asked once.
IsaLevel detectIsaLevel();

namespace isa_detail {
inline std::atomic<int> chosen{-1};
}

// The level the kernels use now: the detected one, or the one a test forced.
inline IsaLevel isaLevel() {
    int v = isa_detail::chosen.load(std::memory_order_relaxed);
    if (v < 0) {
        v = int(detectIsaLevel());
        isa_detail::chosen.store(v, std::memory_order_relaxed);
    }
    return IsaLevel(v);
}

inline bool isaAtLeast(IsaLevel l) { return int(isaLevel()) >= int(l); }

// Tests only: run at level l (at most the detected level; returns false and
// changes nothing otherwise). restoreIsaLevel() goes back to the detected one.
bool setIsaLevelForTesting(IsaLevel l);
void restoreIsaLevel();

const char* isaLevelName(IsaLevel l);

// AVX-512 VBMI and VBMI2 (byte permutes, byte and word compress/expand and
// double shifts), which the Avx512 level does not include: true only where
// the detected level is Avx512 and the processor has both. Asked once.
bool detectAvx512Vbmi2();

namespace isa_detail {
inline std::atomic<int> vbmi2{-1};
}

inline bool hasAvx512Vbmi2() {
    int v = isa_detail::vbmi2.load(std::memory_order_relaxed);
    if (v < 0) {
        v = detectAvx512Vbmi2() ? 1 : 0;
        isa_detail::vbmi2.store(v, std::memory_order_relaxed);
    }
    return v != 0;
}

} // namespace zel

#endif
