// The guard-page fixture itself: the byte past the data faults, the slack
// canary notices stray writes, and the requested alignment is honoured.
#include <gtest/gtest.h>

#include "guard_buffer.h"

namespace {

using zeltest::GuardBuffer;

uint8_t readByte(const volatile uint8_t* p) { return *p; }

TEST(GuardBufferDeathTest, ByteBeyondTheEndFaults) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GuardBuffer b(100, GuardBuffer::kEnd);
    b.fill(1);
    EXPECT_EQ(readByte(b.data() + 99), 1);
    EXPECT_DEATH(readByte(b.data() + 100), "");
}

TEST(GuardBufferDeathTest, ByteBeforeTheStartFaults) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GuardBuffer b(100, GuardBuffer::kStart);
    b.fill(1);
    EXPECT_EQ(readByte(b.data()), 1);
    EXPECT_DEATH(readByte(b.data() - 1), "");
}

TEST(GuardBuffer, AlignmentAndSlackCanary) {
    for (int side = 0; side < 2; ++side) {
        for (int align = 0; align < 64; align += 7) {
            GuardBuffer b(37, side == 0 ? GuardBuffer::kEnd : GuardBuffer::kStart, align);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data()) & 63u, uintptr_t(align));
            b.fill(0);
            EXPECT_TRUE(b.slackIntact());
        }
    }
}

// A stray write just past the data lands in the slack: AddressSanitizer
// reports it at once, other builds find the canary changed.
TEST(GuardBufferDeathTest, StrayWriteIntoTheSlackIsNoticed) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GuardBuffer b(10, GuardBuffer::kEnd, 0); // 64-byte aligned data: slack after it
    volatile uint8_t* p = b.data();
#if defined(ZELTEST_ASAN)
    EXPECT_DEATH(p[10] = 0, "");
#else
    p[10] = 0;
    EXPECT_FALSE(b.slackIntact());
#endif
}

} // namespace
