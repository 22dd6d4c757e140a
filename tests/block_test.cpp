// Block copy and move: every compiled variant of both kernels and the two
// public functions, held against the bytes the source held before the call
// (a copy through an intermediate buffer), with canaries around the
// destination, guard pages on both sides, and the stand-in core library
// answering the cache query.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/block.h"
#include "core/block_kernels.h"
#include "core_double.h"
#include "guard_buffer.h"
#include "isa_levels.h"

namespace {

using Kernel = void (*)(const uint8_t*, uint8_t*, int32_t);

struct Variant {
    const char* name;
    Kernel fn;
    bool asksCache; // the vector copies ask the cache size above 4 MiB
    zel::IsaLevel level;
};

void publicCopy(const uint8_t* s, uint8_t* d, int32_t n) { EXPECT_EQ(ownBlockCopy_8u(s, d, n), zelOk); }
void publicMove(const uint8_t* s, uint8_t* d, int32_t n) { EXPECT_EQ(ownBlockMove_8u(s, d, n), zelOk); }

// The public functions with the library forced to level L for the call.
template <zel::IsaLevel L>
void publicCopyAt(const uint8_t* s, uint8_t* d, int32_t n) {
    ASSERT_TRUE(zel::setIsaLevelForTesting(L));
    EXPECT_EQ(ownBlockCopy_8u(s, d, n), zelOk);
    zel::restoreIsaLevel();
}
template <zel::IsaLevel L>
void publicMoveAt(const uint8_t* s, uint8_t* d, int32_t n) {
    ASSERT_TRUE(zel::setIsaLevelForTesting(L));
    EXPECT_EQ(ownBlockMove_8u(s, d, n), zelOk);
    zel::restoreIsaLevel();
}

using zel::IsaLevel;

const Variant kAllCopies[] = {
    {"scalar", zel::scalar::blockCopy, false, IsaLevel::Sse2},
    {"sse2", zel::sse2::blockCopy, true, IsaLevel::Sse2},
    {"avx2", zel::avx2::blockCopy, true, IsaLevel::Avx2},
    {"avx512", zel::avx512::blockCopy, true, IsaLevel::Avx512},
    {"ownBlockCopy_8u", publicCopy, true, IsaLevel::Sse2},
    {"ownBlockCopy_8u at SSE4.2", publicCopyAt<IsaLevel::Sse42>, true, IsaLevel::Sse42},
    {"ownBlockCopy_8u at AVX2", publicCopyAt<IsaLevel::Avx2>, true, IsaLevel::Avx2},
};
const std::vector<Variant> kCopies = zeltest::runnable("block copy", kAllCopies);

const Variant kAllMoves[] = {
    {"scalar", zel::scalar::blockMove, false, IsaLevel::Sse2},
    {"sse2", zel::sse2::blockMove, false, IsaLevel::Sse2},
    {"avx2", zel::avx2::blockMove, false, IsaLevel::Avx2},
    {"avx512", zel::avx512::blockMove, false, IsaLevel::Avx512},
    {"ownBlockMove_8u", publicMove, false, IsaLevel::Sse2},
    {"ownBlockMove_8u at SSE4.2", publicMoveAt<IsaLevel::Sse42>, false, IsaLevel::Sse42},
    {"ownBlockMove_8u at AVX2", publicMoveAt<IsaLevel::Avx2>, false, IsaLevel::Avx2},
};
const std::vector<Variant> kMoves = zeltest::runnable("block move", kAllMoves);

// Fixed-seed bytes, so that a byte taken from the wrong place shows.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    void fill(uint8_t* p, size_t n) {
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t v = next();
            std::memcpy(p + i, &v, 8);
        }
        for (uint64_t v = next(); i < n; ++i, v >>= 8) p[i] = uint8_t(v);
    }

private:
    uint64_t state_;
};

// Page-aligned scratch memory; offsets into it choose the alignments.
class Arena {
public:
    explicit Arena(size_t bytes) : mem_(bytes + 8192) {
        uintptr_t a = reinterpret_cast<uintptr_t>(mem_.data());
        base_ = mem_.data() + ((4096 - (a & 4095)) & 4095);
    }
    uint8_t* at(size_t off) { return base_ + off; }

private:
    std::vector<uint8_t> mem_;
    uint8_t* base_;
};

// Runs one call on fresh bytes and checks its effect: dst[0..len) holds what
// src[0..len) held before the call, and neither the padBefore / padAfter
// bytes around dst nor the source bytes outside dst changed.
class Checker {
public:
    explicit Checker(uint64_t seed) : rng_(seed) {}

    testing::AssertionResult run(Kernel fn, uint8_t* src, uint8_t* dst, size_t len, size_t padBefore = 64,
                                 size_t padAfter = 64) {
        uint8_t* lo = dst - padBefore;
        const size_t span = padBefore + len + padAfter;
        rng_.fill(src, len);
        rng_.fill(lo, span);
        want_.assign(src, src + len);
        around_.assign(lo, lo + span);
        srcBefore_.assign(src, src + len);
        fn(src, dst, int32_t(len));
        if (std::memcmp(lo, around_.data(), padBefore) != 0 || std::memcmp(dst, want_.data(), len) != 0 ||
            std::memcmp(dst + len, around_.data() + padBefore + len, padAfter) != 0) {
            for (size_t i = 0; i < span; ++i) {
                const bool inside = i >= padBefore && i < padBefore + len;
                const uint8_t expect = inside ? want_[i - padBefore] : around_[i];
                if (lo[i] != expect)
                    return testing::AssertionFailure()
                           << (inside ? "wrong byte at dst[" : "stray write at dst[")
                           << (ptrdiff_t(i) - ptrdiff_t(padBefore)) << "]: " << int(lo[i]) << " instead of "
                           << int(expect);
            }
        }
        // The source bytes below and above the destination range.
        const uintptr_t s = reinterpret_cast<uintptr_t>(src), d = reinterpret_cast<uintptr_t>(dst);
        const size_t below = s < d ? std::min(len, size_t(d - s)) : 0;
        const size_t aboveFrom = s > d ? (d + len > s ? size_t(d + len - s) : 0) : len;
        if (std::memcmp(src, srcBefore_.data(), below) != 0)
            return testing::AssertionFailure() << "source bytes below the destination changed";
        if (aboveFrom < len && std::memcmp(src + aboveFrom, srcBefore_.data() + aboveFrom, len - aboveFrom) != 0)
            return testing::AssertionFailure() << "source bytes above the destination changed";
        return testing::AssertionSuccess();
    }

private:
    Rng rng_;
    std::vector<uint8_t> want_, around_, srcBefore_;
};

std::string describe(const Variant& v, size_t len, size_t srcOff, size_t dstOff) {
    return std::string(v.name) + " len " + std::to_string(len) + " src offset " + std::to_string(srcOff) +
           " dst offset " + std::to_string(dstOff);
}

// Source alignments tried at every destination alignment: the edges of a
// 16- and 32-byte line plus two that walk with the length.
std::vector<size_t> sourceAlignments(size_t len) {
    return {0, 1, 15, 16, 31, 32, 33, 63, (len * 13) % 64, (len * 29 + 7) % 64};
}

TEST(BlockStatus, NullPointersThenLength) {
    uint8_t src[4] = {1, 2, 3, 4};
    struct Row {
        bool srcNull, dstNull;
        int32_t len;
        ZelResult want;
    };
    const Row rows[] = {
        {true, false, 4, zelErrNullPtr},  {false, true, 4, zelErrNullPtr},  {true, true, 4, zelErrNullPtr},
        {true, false, -1, zelErrNullPtr}, {false, true, 0, zelErrNullPtr},  {false, false, 0, zelErrSize},
        {false, false, -1, zelErrSize},   {false, false, INT32_MIN, zelErrSize}, {false, false, 4, zelOk},
    };
    using Fn = ZelResult (*)(const uint8_t*, uint8_t*, int32_t);
    const Fn fns[] = {ownBlockCopy_8u, ownBlockMove_8u};
    for (Fn fn : fns) {
        for (const Row& r : rows) {
            uint8_t dst[4] = {9, 9, 9, 9};
            const ZelResult got = fn(r.srcNull ? nullptr : src, r.dstNull ? nullptr : dst, r.len);
            EXPECT_EQ(got, r.want) << "len " << r.len << " srcNull " << r.srcNull << " dstNull " << r.dstNull;
            const uint8_t* expect = r.want == zelOk ? src : (const uint8_t*)"\x09\x09\x09\x09";
            EXPECT_EQ(std::memcmp(dst, expect, 4), 0) << "len " << r.len;
        }
    }
}

TEST(BlockCopy, EveryShortLengthAtEveryDestinationAlignment) {
    Arena arena(3 * 4096);
    Checker check(1);
    for (const Variant& v : kCopies) {
        for (size_t len = 1; len <= 600; ++len) {
            for (size_t dOff = 0; dOff < 64; ++dOff) {
                for (size_t sOff : sourceAlignments(len)) {
                    ASSERT_TRUE(check.run(v.fn, arena.at(128 + sOff), arena.at(4096 + 128 + dOff), len))
                        << describe(v, len, sOff, dOff);
                }
            }
        }
    }
}

TEST(BlockCopy, LengthsAroundEveryThreshold) {
    Arena arena(2 * 70000 + 4096);
    Checker check(2);
    const size_t dstBase = 70000 + 4096 + 128;
    // Every alignment pair where the block loop starts.
    for (const Variant& v : kCopies) {
        for (size_t len : {255, 256, 257, 287, 288}) {
            for (size_t dOff = 0; dOff < 64; ++dOff) {
                for (size_t sOff = 0; sOff < 64; ++sOff) {
                    ASSERT_TRUE(check.run(v.fn, arena.at(128 + sOff), arena.at(dstBase + dOff), len))
                        << describe(v, len, sOff, dOff);
                }
            }
        }
    }
    // Downward from 16384 (counted after the destination is aligned), the
    // long copy from 32768.
    for (const Variant& v : kCopies) {
        for (size_t len : {2047, 2048, 2049, 16383, 16384, 16385, 16415, 16416, 16447, 16448, 32767, 32768, 32769,
                           65536 + 37}) {
            for (size_t dOff = 0; dOff < 64; ++dOff) {
                for (size_t sOff : sourceAlignments(len + dOff)) {
                    ASSERT_TRUE(check.run(v.fn, arena.at(128 + sOff), arena.at(dstBase + dOff), len))
                        << describe(v, len, sOff, dOff);
                }
            }
        }
    }
}

// The long copy runs downwards when the destination's page offset is 0 to
// 159 bytes above the source's, and upwards otherwise; the 16-byte build
// takes the string move from 2 KiB where the offsets allow it.
TEST(BlockCopy, CopyAtEveryPageOffsetRelation) {
    const size_t maxLen = (1 << 20) + 5;
    Arena src(maxLen + 8192), dst(maxLen + 8192);
    Checker check(3);
    const long deltas[] = {0, 1, 2, 63, 64, 65, 158, 159, 160, 161, 1000, -1, -63, -64, -159, -160, -161, -2000};
    const size_t srcOffsets[] = {64, 65, 100, 1931, 2071, 3900};
    for (const Variant& v : kCopies) {
        for (size_t len : {size_t(2047), size_t(2048), size_t(4096 + 5), size_t(16383), size_t(32768), size_t(32769),
                           size_t(32768 + 63), size_t(40013), size_t(100003), maxLen}) {
            for (long delta : deltas) {
                for (size_t sOff : srcOffsets) {
                    const long dOff = long(sOff) + delta;
                    if (dOff < 64 || dOff >= 4096) continue;
                    ASSERT_TRUE(check.run(v.fn, src.at(sOff), dst.at(size_t(dOff)), len))
                        << describe(v, len, sOff, size_t(dOff)) << " (page offsets " << delta << " apart)";
                }
            }
        }
    }
}

TEST(BlockCopy, SameRangeKeepsItsBytes) {
    zeltest::CoreAnswers answers;
    answers.cache(1 << 20); // lets the copy above 4 MiB stream
    const size_t big = 4194305 + 100;
    Arena arena(big + 256);
    Rng rng(4);
    std::vector<uint8_t> before;
    for (const Variant& v : kCopies) {
        for (size_t len : {1, 7, 31, 255, 256, 600, 16384, 32767, 32768, 100000, 4194305}) {
            for (size_t off : {0, 1, 33}) {
                uint8_t* p = arena.at(64 + off);
                rng.fill(p - 64, len + 128);
                before.assign(p - 64, p + len + 64);
                v.fn(p, p, int32_t(len));
                ASSERT_EQ(std::memcmp(p - 64, before.data(), before.size()), 0) << describe(v, len, off, off);
            }
        }
    }
}

// Above 4 MiB the vector copies ask the cache size on every call and stream
// when the block is at least half of it; the bytes never depend on the
// answer.
TEST(BlockCopy, AboveFourMebibytesWithEveryCacheAnswer) {
    const size_t maxLen = 5000007;
    Arena src(maxLen + 8192), dst(maxLen + 8192);
    Checker check(5);
    enum Answer { kFails, kLarge, kExactlyTwice, kSmall };
    const size_t lens[] = {4194304, 4194305, 4194305 + 63, maxLen};
    struct Place {
        size_t sOff, dOff;
    };
    // Aligned, misaligned destinations, and one pair in the downward window.
    const Place places[] = {{64, 64}, {64, 65}, {71, 127}, {100, 100 + 159}, {3000, 64 + 1}};
    for (const Variant& v : kCopies) {
        for (Answer a : {kFails, kLarge, kExactlyTwice, kSmall}) {
            for (size_t len : lens) {
                for (const Place& pl : places) {
                    zeltest::CoreAnswers answers;
                    if (a == kFails) answers.cacheFails();
                    if (a == kLarge) answers.cache(int32_t(2 * len + 2));
                    if (a == kExactlyTwice) answers.cache(int32_t(2 * len));
                    if (a == kSmall) answers.cache(1 << 20);
                    ASSERT_TRUE(check.run(v.fn, src.at(pl.sOff), dst.at(pl.dOff), len))
                        << describe(v, len, pl.sOff, pl.dOff) << " cache answer " << int(a);
                    const int want = v.asksCache && len > 4194304 ? 1 : 0;
                    ASSERT_EQ(zeltest::coreCalls().cache, want) << describe(v, len, pl.sOff, pl.dOff);
                }
            }
        }
    }
    // Asked again on every call, never remembered.
    zeltest::CoreAnswers answers;
    answers.cache(1 << 20);
    for (int i = 1; i <= 3; ++i) {
        ownBlockCopy_8u(src.at(64), dst.at(64), 4194305);
        EXPECT_EQ(zeltest::coreCalls().cache, i);
    }
}

// Source and destination flush against inaccessible pages: any read or
// write past either end faults.
TEST(BlockCopy, GuardPagesOnBothSides) {
    zeltest::CoreAnswers answers;
    std::vector<size_t> lens;
    for (size_t n = 1; n <= 600; ++n) lens.push_back(n);
    for (size_t n : {16383, 16384, 16385, 32767, 32768, 32769, 100001}) lens.push_back(n);
    const size_t room = 100001;
    zeltest::GuardBuffer srcEnd(room), dstEnd(room), srcStart(room, zeltest::GuardBuffer::kStart),
        dstStart(room, zeltest::GuardBuffer::kStart);
    Checker check(6);
    for (const Variant& v : kCopies) {
        for (size_t n : lens) {
            uint8_t* srcs[] = {srcEnd.end() - n, srcStart.data()};
            uint8_t* dsts[] = {dstEnd.end() - n, dstStart.data()};
            for (int si = 0; si < 2; ++si) {
                for (int di = 0; di < 2; ++di) {
                    const size_t before = di == 0 ? 64 : 0, after = di == 0 ? 0 : 64;
                    ASSERT_TRUE(check.run(v.fn, srcs[si], dsts[di], n, before, after))
                        << v.name << " len " << n << (si ? " source after a guard" : " source before a guard")
                        << (di ? ", destination after a guard" : ", destination before a guard");
                }
            }
        }
    }
    // The streaming path, with its head and tail, against the guards too.
    const size_t bigLen = 4194305 + 33;
    zeltest::GuardBuffer bigSrc(bigLen), bigDst(bigLen, zeltest::GuardBuffer::kEnd, 5);
    for (const Variant& v : kCopies) {
        for (bool stream : {true, false}) {
            if (stream) answers.cache(1 << 20);
            else answers.cacheFails();
            ASSERT_TRUE(check.run(v.fn, bigSrc.data(), bigDst.data(), bigLen, 64, 0)) << v.name;
            ASSERT_TRUE(bigDst.slackIntact()) << v.name;
        }
    }
}

// Moves with the destination a distance above or below the source.
TEST(BlockMove, EveryOverlapDistanceInBothDirections) {
    const size_t maxLen = 32769;
    const size_t dists[] = {0, 1, 31, 32, 63, 64, 255, 256, 257, 4099};
    std::vector<size_t> lens;
    for (size_t n = 1; n <= 600; ++n) lens.push_back(n);
    for (size_t n : {16383, 16384, 16385, 32767, 32768, 32769}) lens.push_back(n);
    Arena arena(maxLen + 4099 + 512);
    Checker check(7);
    for (const Variant& v : kMoves) {
        for (size_t n : lens) {
            for (size_t dist : dists) {
                for (size_t base : {size_t(128), size_t(129), size_t(128 + 31), size_t(128 + 32), size_t(128 + 63),
                                    size_t(128 + (n * 7) % 64)}) {
                    uint8_t* low = arena.at(base);
                    ASSERT_TRUE(check.run(v.fn, low, low + dist, n))
                        << v.name << " len " << n << " destination " << dist << " above the source, base " << base;
                    ASSERT_TRUE(check.run(v.fn, low + dist, low, n))
                        << v.name << " len " << n << " destination " << dist << " below the source, base " << base;
                }
            }
        }
    }
}

// The move has no streaming path and never asks the cache size.
TEST(BlockMove, LongMovesNeverAskTheCache) {
    zeltest::CoreAnswers answers;
    answers.cache(1 << 20);
    const size_t len = 4194305 + 17;
    Arena arena(len + 8192);
    Checker check(8);
    for (const Variant& v : kMoves) {
        for (size_t dist : {1, 64, 4099}) {
            ASSERT_TRUE(check.run(v.fn, arena.at(128), arena.at(128 + dist), len)) << v.name << " up " << dist;
            ASSERT_TRUE(check.run(v.fn, arena.at(128 + dist), arena.at(128), len)) << v.name << " down " << dist;
        }
    }
    EXPECT_EQ(zeltest::coreCalls().cache, 0);
}

TEST(BlockMove, GuardPagesOnBothSides) {
    std::vector<size_t> lens;
    for (size_t n = 1; n <= 600; ++n) lens.push_back(n);
    for (size_t n : {16383, 16384, 16385, 32767, 32768, 32769}) lens.push_back(n);
    const size_t maxDist = 257;
    const size_t room = 32769 + maxDist + 64;
    zeltest::GuardBuffer atEnd(room), atStart(room, zeltest::GuardBuffer::kStart);
    Checker check(9);
    for (const Variant& v : kMoves) {
        for (size_t n : lens) {
            for (size_t dist : {1, 32, 63, 257}) {
                uint8_t* e = atEnd.end();
                uint8_t* s = atStart.data();
                // Upper range flush with the guard after it, lower range
                // flush with the guard before it; the pad stays inside.
                ASSERT_TRUE(check.run(v.fn, e - n - dist, e - n, n, 64, 0)) << v.name << " len " << n << " up " << dist;
                ASSERT_TRUE(check.run(v.fn, e - n, e - n - dist, n, 64, dist))
                    << v.name << " len " << n << " down " << dist;
                ASSERT_TRUE(check.run(v.fn, s, s + dist, n, dist, 64)) << v.name << " len " << n << " up " << dist;
                ASSERT_TRUE(check.run(v.fn, s + dist, s, n, 0, 64)) << v.name << " len " << n << " down " << dist;
            }
        }
    }
}

} // namespace
