// Processor and operating-system support for the kernel levels, read with
// CPUID (leaves 1 and 7) and XGETBV: a level counts only when the processor
// has its instructions and the operating system saves their registers.
#include "core/isa.h"

#include <cpuid.h>
#include <stdint.h>

namespace zel {

namespace {

uint64_t xgetbv0() {
    uint32_t lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (uint64_t(hi) << 32) | lo;
}

} // namespace

IsaLevel detectIsaLevel() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return IsaLevel::Sse2;
    const unsigned c1 = c;
    const bool v2 = (c1 & bit_SSE3) && (c1 & bit_SSSE3) && (c1 & bit_SSE4_1) && (c1 & bit_SSE4_2) &&
                    (c1 & bit_POPCNT);
    if (!v2) return IsaLevel::Sse2;
    const bool osxsave = c1 & bit_OSXSAVE;
    const bool avx = c1 & bit_AVX;
    const bool fma = c1 & bit_FMA;
    if (!osxsave || !avx || !fma) return IsaLevel::Sse42;
    const uint64_t xcr0 = xgetbv0();
    if ((xcr0 & 0x6) != 0x6) return IsaLevel::Sse42; // XMM and YMM state
    if (__get_cpuid_max(0, nullptr) < 7) return IsaLevel::Sse42;
    __cpuid_count(7, 0, a, b, c, d);
    const unsigned b7 = b;
    unsigned ea = 0, eb = 0, ec = 0, ed = 0;
    const bool lzcnt = __get_cpuid(0x80000001, &ea, &eb, &ec, &ed) && (ec & bit_LZCNT);
    const bool v3 = (b7 & bit_AVX2) && (b7 & bit_BMI) && (b7 & bit_BMI2) && lzcnt;
    if (!v3) return IsaLevel::Sse42;
    const bool zmmState = (xcr0 & 0xE0) == 0xE0; // opmask, ZMM0-15 upper halves, ZMM16-31
    const unsigned want = bit_AVX512F | bit_AVX512DQ | bit_AVX512CD | bit_AVX512BW | bit_AVX512VL;
    if (zmmState && (b7 & want) == want) return IsaLevel::Avx512;
    return IsaLevel::Avx2;
}

bool detectAvx512Vbmi2() {
    if (detectIsaLevel() != IsaLevel::Avx512) return false;
    unsigned a, b, c, d;
    __cpuid_count(7, 0, a, b, c, d);
    return (c & bit_AVX512VBMI) && (c & bit_AVX512VBMI2);
}

namespace {

// The detected level for the test hooks, asked once: CPUID traps to the
// hypervisor in a virtual machine, and tests switch levels often. Threads
// racing on the first call store the same answer (no lock, and no guarded
// static, which would pull a threads library into the Windows DLL).
std::atomic<int> detected{-1};

IsaLevel detectedOnce() {
    int v = detected.load(std::memory_order_relaxed);
    if (v < 0) {
        v = int(detectIsaLevel());
        detected.store(v, std::memory_order_relaxed);
    }
    return IsaLevel(v);
}

} // namespace

bool setIsaLevelForTesting(IsaLevel l) {
    if (int(l) > int(detectedOnce())) return false;
    isa_detail::chosen.store(int(l), std::memory_order_relaxed);
    return true;
}

void restoreIsaLevel() { isa_detail::chosen.store(int(detectedOnce()), std::memory_order_relaxed); }

const char* isaLevelName(IsaLevel l) {
    switch (l) {
    case IsaLevel::Sse2: return "SSE2";
    case IsaLevel::Sse42: return "SSE4.2";
    case IsaLevel::Avx2: return "AVX2";
    case IsaLevel::Avx512: return "AVX-512";
    }
    return "?";
}

} // namespace zel
