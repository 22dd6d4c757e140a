// The partial loads of the kernels' vector vocabulary: every length they
// take, flush against a guard page on either side, gives exactly the bytes
// named in the low lanes and zero above. A load that reaches one byte too
// far faults; one that drops or doubles a byte shows in the lanes.
#include <gtest/gtest.h>

#include <cstring>

#include "guard_buffer.h"
#include "strings/simd/simd.h"

namespace {

using zeltest::GuardBuffer;

TEST(SimdVocabulary, PartialLoadsTakeExactlyTheBytesNamed) {
    for (int n = 0; n <= 16; ++n) {
        for (GuardBuffer::Side side : {GuardBuffer::kEnd, GuardBuffer::kStart}) {
            GuardBuffer buf(size_t(n), side);
            // Distinct bytes with distinct bits, so an OR of two wrong bytes
            // cannot pass for the right one.
            for (int i = 0; i < n; ++i) buf[size_t(i)] = uint8_t(0x11 * (i + 1) ^ (i << 5));
            uint8_t want[16] = {};
            std::memcpy(want, buf.data(), size_t(n));

            uint8_t got[16];
            _mm_storeu_si128(reinterpret_cast<__m128i*>(got), zel::simd::loadBelow16(buf.data(), n));
            EXPECT_EQ(std::memcmp(got, want, 16), 0) << "loadBelow16, n " << n << " side " << side;
            if (n < 8) {
                const uint64_t v = zel::simd::loadBelow8(buf.data(), n);
                EXPECT_EQ(std::memcmp(&v, want, 8), 0) << "loadBelow8, n " << n << " side " << side;
            }
        }
    }
}

TEST(SimdVocabulary, MaskBelowAndBitPositions) {
    for (int n = 0; n <= 64; ++n) {
        const uint64_t m = zel::simd::maskBelow(n);
        EXPECT_EQ(__builtin_popcountll(m), n);
        if (n > 0) {
            EXPECT_EQ(zel::simd::highBit(m), n - 1);
            EXPECT_EQ(zel::simd::lowBit(m), 0);
        }
        if (n < 64) {
            EXPECT_EQ(zel::simd::lowBit(uint64_t(1) << n), n);
            EXPECT_EQ(zel::simd::highBit(uint64_t(1) << n | 1), n);
        }
    }
}

} // namespace
