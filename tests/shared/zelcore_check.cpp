// The real core library: the feature answer agrees with the compiler's own
// processor query, and the cache query either reports failure without
// writing or gives a plausible size, the same at every call.
#include <gtest/gtest.h>

#include "core/zelcore.h"

TEST(CoreLibrary, FeatureAnswerMatchesTheProcessor) {
    __builtin_cpu_init();
    const bool sse42 = __builtin_cpu_supports("sse4.2");
    EXPECT_EQ(ownGetFeature(ZELCORE_FEATURE_SSE42_STRING) != 0, sse42);
    EXPECT_EQ(ownGetFeature(0x1), 0); // masks it does not know answer 0
}

TEST(CoreLibrary, CacheSizeIsPlausibleOrUnknown) {
    int32_t size = -12345;
    int32_t status = zelGetMaxCacheSizeB(&size);
    if (status != 0) {
        EXPECT_EQ(size, -12345);
        return;
    }
    EXPECT_GE(size, 4096);
    int32_t again = 0;
    EXPECT_EQ(zelGetMaxCacheSizeB(&again), 0);
    EXPECT_EQ(again, size);
    EXPECT_NE(zelGetMaxCacheSizeB(nullptr), 0);
}
