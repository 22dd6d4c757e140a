// The core library: processor-feature and cache-size queries, answered from
// the processor's identification instructions.
#include <cpuid.h>
#include <stdint.h>

#include "core/zelcore.h"

namespace {

bool cpuid(unsigned leaf, unsigned subleaf, unsigned regs[4]) {
    if (unsigned(__get_cpuid_max(leaf & 0x80000000u, nullptr)) < leaf) return false;
    __cpuid_count(leaf, subleaf, regs[0], regs[1], regs[2], regs[3]);
    return true;
}

// Largest cache described by a deterministic cache-parameters leaf (4 on
// Intel, 0x8000001D on AMD); both share the same register layout.
int64_t largestCache(unsigned leaf) {
    int64_t best = 0;
    unsigned r[4];
    for (unsigned sub = 0; sub < 32 && cpuid(leaf, sub, r); ++sub) {
        unsigned type = r[0] & 0x1Fu;
        if (type == 0) break;
        if (type == 2) continue; // instruction cache
        int64_t ways = ((r[1] >> 22) & 0x3FFu) + 1;
        int64_t partitions = ((r[1] >> 12) & 0x3FFu) + 1;
        int64_t line = (r[1] & 0xFFFu) + 1;
        int64_t sets = int64_t(r[2]) + 1;
        int64_t size = ways * partitions * line * sets;
        if (size > best) best = size;
    }
    return best;
}

bool hasSse42() {
    unsigned r[4];
    return cpuid(1, 0, r) && (r[2] & bit_SSE4_2) != 0;
}

// The identification instruction costs microseconds where it traps to a
// hypervisor (about 2.5 us per call on the development virtual machine),
// far more than a set trim, which asks on every call; the processor's answer
// cannot change while the process runs, so it is read once, when the library
// is loaded (a constant set before any caller can run, with no lock).
const bool kSse42 = hasSse42();

// The largest cache in bytes, 0 when the processor does not describe its
// caches; read once at load time for the same reason (a walk over the cache
// leaves costs some 15 us under a hypervisor, a tenth of a 4 MiB copy).
int64_t readLargestCache() {
    int64_t size = largestCache(4);
    if (size == 0) size = largestCache(0x8000001Du);
    return size;
}

const int64_t kLargestCache = readLargestCache();

} // namespace

extern "C" ZELCORE_API int32_t ownGetFeature(uint64_t featureMask) {
    if (featureMask != ZELCORE_FEATURE_SSE42_STRING) return 0;
    return kSse42 ? 1 : 0;
}

extern "C" ZELCORE_API int32_t zelGetMaxCacheSizeB(int32_t* sizeBytes) {
    if (sizeBytes == nullptr) return -8;
    int64_t size = kLargestCache;
    if (size <= 0) return 1;
    if (size > INT32_MAX) size = INT32_MAX;
    *sizeBytes = int32_t(size);
    return 0;
}
