/*
 * Keeps the scripted answers and the call counters in file-wide atomics, so concurrent queries
 * lose no count. The two extern "C" functions count a call first and then answer from that state;
 * the setters change the answers but leave the counts alone.
 */
#include "core_double.h"

#include <atomic>

#include "core/zelcore.h"

namespace {

std::atomic<int32_t> gFeature{1};
std::atomic<int32_t> gCacheStatus{1};
std::atomic<int32_t> gCacheSize{0};
std::atomic<int> gFeatureCalls{0};
std::atomic<uint64_t> gLastMask{0};
std::atomic<int> gCacheCalls{0};

} // namespace

namespace zeltest {

CoreCallCounts coreCalls() { return {gFeatureCalls.load(), gLastMask.load(), gCacheCalls.load()}; }

void setFeatureAnswer(int32_t answer) { gFeature = answer; }

void setCacheAnswer(int32_t status, int32_t sizeBytes) {
    gCacheStatus = status;
    gCacheSize = sizeBytes;
}

void resetCore() {
    gFeature = 1;
    gCacheStatus = 1;
    gCacheSize = 0;
    gFeatureCalls = 0;
    gLastMask = 0;
    gCacheCalls = 0;
}

} // namespace zeltest

extern "C" int32_t ownGetFeature(uint64_t featureMask) {
    ++gFeatureCalls;
    gLastMask = featureMask;
    return gFeature.load();
}

extern "C" int32_t zelGetMaxCacheSizeB(int32_t* sizeBytes) {
    ++gCacheCalls;
    int32_t status = gCacheStatus.load();
    // Stored on status 0 alone, so a failing query leaves the caller's variable untouched.
    if (status == 0) *sizeBytes = gCacheSize.load();
    return status;
}
