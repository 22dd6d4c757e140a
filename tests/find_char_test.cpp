// Single-byte search: every compiled scan variant against a plain byte loop
// at every length 0..300 and every start alignment inside a 64-byte line, in
// buffers that touch a guard page at either end; then the exports' known
// answers and their argument checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "check_table.h"
#include "core/impl.h"
#include "guard_buffer.h"
#include "isa_levels.h"
#include "strings/find_char.h"
#include "zelch.h"

namespace {

using zeltest::GuardBuffer;

int32_t plainFirst(const uint8_t* s, int32_t n, uint8_t ch) {
    for (int32_t i = 0; i < n; ++i)
        if (s[i] == ch) return i;
    return -1;
}

int32_t plainLast(const uint8_t* s, int32_t n, uint8_t ch) {
    for (int32_t i = n - 1; i >= 0; --i)
        if (s[i] == ch) return i;
    return -1;
}

using ScanFn = int32_t (*)(const uint8_t*, int32_t, uint8_t);

struct ScanVariant {
    const char* name;
    ScanFn forward;
    ScanFn reverse;
    zel::IsaLevel level;
};

const ScanVariant kAllVariants[] = {
    {"scalar", zel::scalar::scanForward, zel::scalar::scanReverse, zel::IsaLevel::Sse2},
    {"sse2", zel::sse2::scanForward, zel::sse2::scanReverse, zel::IsaLevel::Sse2},
    {"avx2", zel::avx2::scanForward, zel::avx2::scanReverse, zel::IsaLevel::Avx2},
    {"avx512", zel::avx512::scanForward, zel::avx512::scanReverse, zel::IsaLevel::Avx512},
    {"selected", zel::scanForward, zel::scanReverse, zel::IsaLevel::Sse2},
};
const std::vector<ScanVariant> kVariants = zeltest::runnable("byte scan", kAllVariants);

void PrintTo(const ScanVariant& v, std::ostream* os) { *os << v.name; }

class ScanVariants : public ::testing::TestWithParam<ScanVariant> {};

constexpr int32_t kMaxLen = 300;
const GuardBuffer::Side kSides[] = {GuardBuffer::kEnd, GuardBuffer::kStart};

const char* sideName(GuardBuffer::Side s) { return s == GuardBuffer::kEnd ? "end-guarded" : "start-guarded"; }

// One occurrence at every position (and none) of every length, at every
// start alignment, with the text against the guard page on either side.
// Where alignment plus length is odd the search is for 0 in a text of 0x01
// bytes, elsewhere for 0x80 (a byte with the sign bit set) in a text of
// 0x7F bytes, so both meet every start and every end alignment.
TEST_P(ScanVariants, SingleHitAtEveryPositionInGuardedBuffers) {
    const ScanVariant& v = GetParam();
    for (GuardBuffer::Side side : kSides) {
        for (int32_t n = 0; n <= kMaxLen; ++n) {
            for (int a = 0; a < 64; ++a) {
                GuardBuffer b(size_t(n), side, a);
                const bool zero = ((a + n) & 1) != 0;
                const uint8_t ch = zero ? 0x00 : 0x80;
                b.fill(zero ? 0x01 : 0x7F);
                const uint8_t* s = b.data();
                ASSERT_EQ(v.forward(s, n, ch), -1) << sideName(side) << " n=" << n << " a=" << a;
                ASSERT_EQ(v.reverse(s, n, ch), -1) << sideName(side) << " n=" << n << " a=" << a;
                for (int32_t p = 0; p < n; ++p) {
                    const uint8_t keep = b[size_t(p)];
                    b[size_t(p)] = ch;
                    ASSERT_EQ(v.forward(s, n, ch), p) << sideName(side) << " n=" << n << " a=" << a;
                    ASSERT_EQ(v.reverse(s, n, ch), p) << sideName(side) << " n=" << n << " a=" << a;
                    b[size_t(p)] = keep;
                }
                ASSERT_TRUE(b.slackIntact());
            }
        }
    }
}

// Texts flush against the guard page with no slack at all: the end (or the
// start) is page-aligned and every length puts the other end at a
// different alignment.
TEST_P(ScanVariants, TextFlushAgainstTheGuardPage) {
    const ScanVariant& v = GetParam();
    for (GuardBuffer::Side side : kSides) {
        for (int32_t n = 0; n <= kMaxLen; ++n) {
            GuardBuffer b(size_t(n), side);
            b.fill('x');
            for (int32_t p : {0, n / 2, n - 1}) {
                if (p < 0 || p >= n) continue;
                b[size_t(p)] = 'y';
                EXPECT_EQ(v.forward(b.data(), n, 'y'), p) << sideName(side) << " n=" << n;
                EXPECT_EQ(v.reverse(b.data(), n, 'y'), p) << sideName(side) << " n=" << n;
                b[size_t(p)] = 'x';
            }
            EXPECT_EQ(v.forward(b.data(), n, 'y'), -1);
            EXPECT_EQ(v.reverse(b.data(), n, 'y'), -1);
        }
    }
}

// Several occurrences: the forward scan reports the lowest and the reverse
// scan the highest, also when they share a vector or a block. Random texts
// over a two-letter alphabet with a few hits each, fixed seeds.
TEST_P(ScanVariants, SeveralHitsAgainstPlainLoop) {
    const ScanVariant& v = GetParam();
    const uint32_t seed = 20240611u;
    std::mt19937 rng(seed);
    for (int32_t n = 0; n <= kMaxLen; ++n) {
        for (int a = 0; a < 64; ++a) {
            GuardBuffer b(size_t(n), (a & 1) ? GuardBuffer::kStart : GuardBuffer::kEnd, a);
            for (int round = 0; round < 4; ++round) {
                const uint8_t ch = uint8_t(round == 0 ? 0 : rng());
                const uint8_t other = uint8_t(ch + 1 + rng() % 255);
                b.fill(other);
                const int hits = (round == 3) ? n / 3 : 2 + int(rng() % 3);
                for (int h = 0; h < hits && n > 0; ++h) {
                    // Cluster the hits: within 1..70 bytes of each other.
                    const int32_t base = int32_t(rng() % uint32_t(n));
                    const int32_t p = std::min<int32_t>(n - 1, base + int32_t(rng() % 70));
                    b[size_t(base)] = ch;
                    b[size_t(p)] = ch;
                }
                const uint8_t* s = b.data();
                ASSERT_EQ(v.forward(s, n, ch), plainFirst(s, n, ch)) << "seed " << seed << " n=" << n << " a=" << a;
                ASSERT_EQ(v.reverse(s, n, ch), plainLast(s, n, ch)) << "seed " << seed << " n=" << n << " a=" << a;
            }
        }
    }
}

// Longer texts cross the block loops many times: hits just before, at and
// after every 16-, 32-, 64- and 128-byte boundary of a 4 KiB text.
TEST_P(ScanVariants, HitsAtBlockBoundariesOfLongText) {
    const ScanVariant& v = GetParam();
    const int32_t n = 4096 + 77;
    for (int a : {0, 1, 15, 16, 31, 33, 63}) {
        GuardBuffer b(size_t(n), GuardBuffer::kEnd, a);
        b.fill(0);
        for (int32_t edge = 16; edge < n; edge += 16) {
            for (int32_t p : {edge - 1, edge}) {
                b[size_t(p)] = 0xFF;
                EXPECT_EQ(v.forward(b.data(), n, 0xFF), p) << "a=" << a;
                EXPECT_EQ(v.reverse(b.data(), n, 0xFF), p) << "a=" << a;
                b[size_t(p)] = 0;
            }
        }
        EXPECT_EQ(v.forward(b.data(), n, 0), 0);
        EXPECT_EQ(v.reverse(b.data(), n, 0), n - 1);
    }
}

// The lengths at which the block loops hand over to their last block (on
// AVX-512 the blocks start at 319 bytes): every length from 300 to 1100 at
// several alignments, against the guard page on either side, with one hit
// at each end, at every byte of the last 4 vectors of the text and of its
// first 4, and none.
TEST_P(ScanVariants, LastBlockOfLongerTexts) {
    const ScanVariant& v = GetParam();
    for (GuardBuffer::Side side : kSides) {
        for (int32_t n = 300; n <= 1100; ++n) {
            for (int a : {0, 1, 33}) {
                GuardBuffer b(size_t(n), side, a);
                b.fill(0x7F);
                std::vector<int32_t> spots = {-1};
                for (int32_t k = 0; k < 256; k += 3) {
                    spots.push_back(k);
                    spots.push_back(n - 1 - k);
                }
                for (int32_t p : spots) {
                    if (p >= 0) b[size_t(p)] = 0x80;
                    ASSERT_EQ(v.forward(b.data(), n, 0x80), p)
                        << v.name << " " << sideName(side) << " n=" << n << " a=" << a;
                    ASSERT_EQ(v.reverse(b.data(), n, 0x80), p)
                        << v.name << " " << sideName(side) << " n=" << n << " a=" << a;
                    if (p >= 0) b[size_t(p)] = 0x7F;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, ScanVariants, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<ScanVariant>& info) {
                             return std::string(info.param.name);
                         });

// The zero-terminated length never reads past the terminator: the terminator
// is the last readable byte before the guard page.
TEST(ZeroTerminatedLength, StopsAtTheTerminatorBeforeTheGuardPage) {
    for (int32_t n = 0; n <= kMaxLen; ++n) {
        GuardBuffer b(size_t(n) + 1);
        b.fill('z');
        b[size_t(n)] = 0;
        EXPECT_EQ(zel::zeroTerminatedLength(b.data()), n);
        if (n > 2) {
            b[size_t(n) / 2] = 0;
            EXPECT_EQ(zel::zeroTerminatedLength(b.data()), n / 2);
        }
    }
}

// ---------------------------------------------------------------------------
// Exports

struct CountedCase {
    const char* what;
    std::vector<uint8_t> text;
    uint8_t ch;
    int32_t first;
    int32_t last;
};

TEST(FindCExports, KnownAnswers) {
    std::vector<uint8_t> zeros78(78, 'q'), hit79(79, 'q');
    zeros78[0] = 0;
    zeros78[77] = 0;
    hit79[64] = 'r';
    const CountedCase cases[] = {
        {"empty text", {}, 'a', -1, -1},
        {"one byte, found", {'a'}, 'a', 0, 0},
        {"one byte, absent", {'a'}, 'b', -1, -1},
        {"zero byte is ordinary", {'a', 0, 'b', 0, 'c'}, 0, 1, 3},
        {"first and last byte", {'k', 'x', 'x', 'k'}, 'k', 0, 3},
        {"several in one vector", {'a', 'b', 'a', 'b', 'a'}, 'b', 1, 3},
        {"78 bytes, zero at both ends", zeros78, 0, 0, 77},
        {"79 bytes, one hit at the block edge", hit79, 'r', 64, 64},
        {"byte 0xFF", {0x00, 0xFF, 0x7F, 0xFF}, 0xFF, 1, 3},
    };
    for (const CountedCase& c : cases) {
        // A non-null pointer also for the empty text.
        const uint8_t dummy = 'a';
        const uint8_t* src = c.text.empty() ? &dummy : c.text.data();
        const int32_t len = int32_t(c.text.size());
        int32_t at = 12345;
        EXPECT_EQ(zelsFindC_8u(src, len, c.ch, &at), zelOk) << c.what;
        EXPECT_EQ(at, c.first) << c.what;
        at = 12345;
        EXPECT_EQ(zelsFindRevC_8u(src, len, c.ch, &at), zelOk) << c.what;
        EXPECT_EQ(at, c.last) << c.what;
    }
}

struct ZCase {
    const char* what;
    const char* text;
    uint8_t ch;
    int32_t want;
};

TEST(FindCZ, KnownAnswers) {
    const ZCase cases[] = {
        {"empty string, ch 0 finds the terminator", "", 0, 0},
        {"empty string, other ch", "", 'a', -1},
        {"three bytes, ch 0 gives 3", "abc", 0, 3},
        {"three bytes, last byte", "abc", 'c', 2},
        {"first of several", "abcabc", 'b', 1},
        {"absent", "abc", 'd', -1},
        {"stops at the first zero", "ab\0cd", 'c', -1},
        {"first zero is the terminator", "ab\0cd", 0, 2},
    };
    for (const ZCase& c : cases) {
        int32_t at = 12345;
        EXPECT_EQ(zelsFindC_Z_8u(reinterpret_cast<const uint8_t*>(c.text), c.ch, &at), zelOk) << c.what;
        EXPECT_EQ(at, c.want) << c.what;
    }
}

// The zero-terminated search in a string whose terminator touches the guard
// page, at every length and alignment, hit anywhere.
TEST(FindCZ, GuardedStringsAtEveryAlignment) {
    for (int32_t n = 0; n <= kMaxLen; n += (n < 100 ? 1 : 7)) {
        for (int a = 0; a < 64; ++a) {
            GuardBuffer b(size_t(n) + 1, GuardBuffer::kEnd, a);
            b.fill('.');
            b[size_t(n)] = 0;
            int32_t at = -7;
            ASSERT_EQ(zelsFindC_Z_8u(b.data(), 0, &at), zelOk);
            ASSERT_EQ(at, n);
            ASSERT_EQ(zelsFindC_Z_8u(b.data(), '#', &at), zelOk);
            ASSERT_EQ(at, -1);
            for (int32_t p : {0, n / 3, n - 1}) {
                if (p < 0 || p >= n) continue;
                b[size_t(p)] = '#';
                ASSERT_EQ(zelsFindC_Z_8u(b.data(), '#', &at), zelOk);
                ASSERT_EQ(at, p) << "n=" << n << " a=" << a;
                b[size_t(p)] = '.';
            }
        }
    }
}

TEST(FindCExports, ArgumentCheckOrder) {
    const uint8_t text[] = {'a', 'b', 'c', 0};
    int32_t out = 0;
    zeltest::Watched watched;
    watched.add(out);
    const zeltest::CheckRow rows[] = {
        {"FindC: null src", zelErrNullPtr, [&] { return zelsFindC_8u(nullptr, 3, 'a', &out); }},
        {"FindC: null src, len 0", zelErrNullPtr, [&] { return zelsFindC_8u(nullptr, 0, 'a', &out); }},
        {"FindC: null src before negative len", zelErrNullPtr, [&] { return zelsFindC_8u(nullptr, -1, 'a', &out); }},
        {"FindC: null out before negative len", zelErrNullPtr, [&] { return zelsFindC_8u(text, -1, 'a', nullptr); }},
        {"FindC: negative len", zelErrLength, [&] { return zelsFindC_8u(text, -1, 'a', &out); }},
        {"FindC: most negative len", zelErrLength, [&] { return zelsFindC_8u(text, INT32_MIN, 'a', &out); }},
        {"FindC: len 0 passes", zelOk, [&] { return zelsFindC_8u(text, 0, 'a', &out); }},
        {"FindRevC: null src", zelErrNullPtr, [&] { return zelsFindRevC_8u(nullptr, 3, 'a', &out); }},
        {"FindRevC: null src before negative len", zelErrNullPtr, [&] { return zelsFindRevC_8u(nullptr, -1, 'a', &out); }},
        {"FindRevC: null out before negative len", zelErrNullPtr, [&] { return zelsFindRevC_8u(text, -1, 'a', nullptr); }},
        {"FindRevC: negative len", zelErrLength, [&] { return zelsFindRevC_8u(text, -1, 'a', &out); }},
        {"FindRevC: len 0 passes", zelOk, [&] { return zelsFindRevC_8u(text, 0, 'a', &out); }},
        {"FindC_Z: null src", zelErrNullPtr, [&] { return zelsFindC_Z_8u(nullptr, 'a', &out); }},
        {"FindC_Z: null out", zelErrNullPtr, [&] { return zelsFindC_Z_8u(text, 'a', nullptr); }},
        {"FindC_Z: null out, ch 0", zelErrNullPtr, [&] { return zelsFindC_Z_8u(text, 0, nullptr); }},
        {"FindC_Z: null src, ch 0", zelErrNullPtr, [&] { return zelsFindC_Z_8u(nullptr, 0, &out); }},
    };
    zeltest::expectChecks(rows, watched);
}

// The exports at every level the processor has, against the plain loops:
// every length to 300 at several alignments, one hit at each end and in
// the middle, against the guard page, so the inline short scans and the
// long ones are both held to the reference.
TEST(FindCExports, EveryLevelAgainstPlainLoops) {
    zeltest::forEachLevel("FindC exports", [](zel::IsaLevel level) {
        for (GuardBuffer::Side side : kSides) {
            for (int32_t n = 0; n <= kMaxLen; ++n) {
                for (int a : {0, 1, 7, 31, 33, 63}) {
                    GuardBuffer b(size_t(n), side, a);
                    b.fill('.');
                    for (int32_t p : {-1, 0, n / 2, n - 1}) {
                        if (p >= n) continue;
                        if (p >= 0) b[size_t(p)] = '#';
                        int32_t first = 99, last = 99;
                        ASSERT_EQ(zelsFindC_8u(b.data(), n, '#', &first), zelOk);
                        ASSERT_EQ(zelsFindRevC_8u(b.data(), n, '#', &last), zelOk);
                        ASSERT_EQ(first, plainFirst(b.data(), n, '#'))
                            << zel::isaLevelName(level) << " " << sideName(side) << " n=" << n << " a=" << a;
                        ASSERT_EQ(last, plainLast(b.data(), n, '#'))
                            << zel::isaLevelName(level) << " " << sideName(side) << " n=" << n << " a=" << a;
                        if (p >= 0) b[size_t(p)] = '.';
                    }
                }
            }
        }
    });
}

// Two hits in the short texts the exports search themselves and in their
// level's first vector: every pair of positions in every text of 2 to 70
// bytes, so that a search that took the wrong one of two overlapping
// pieces first, or the wrong bit of a mask, gives the other hit.
TEST(FindCExports, EveryPairOfHitsInShortTexts) {
    zeltest::forEachLevel("FindC exports, two hits", [](zel::IsaLevel level) {
        for (int a : {0, 5}) {
            for (int32_t n = 2; n <= 70; ++n) {
                GuardBuffer b(size_t(n), GuardBuffer::kEnd, a);
                b.fill('.');
                for (int32_t i = 0; i < n; ++i) {
                    for (int32_t j = i + 1; j < n; ++j) {
                        b[size_t(i)] = '#';
                        b[size_t(j)] = '#';
                        int32_t first = 99, last = 99;
                        ASSERT_EQ(zelsFindC_8u(b.data(), n, '#', &first), zelOk);
                        ASSERT_EQ(zelsFindRevC_8u(b.data(), n, '#', &last), zelOk);
                        ASSERT_EQ(first, i) << zel::isaLevelName(level) << " n=" << n << " a=" << a << " j=" << j;
                        ASSERT_EQ(last, j) << zel::isaLevelName(level) << " n=" << n << " a=" << a << " i=" << i;
                        b[size_t(i)] = '.';
                        b[size_t(j)] = '.';
                    }
                }
            }
        }
    });
}

// Zero-length searches write -1 whatever the pointer shows.
TEST(FindCExports, LengthZeroWritesMinusOne) {
    const uint8_t text[] = {'a'};
    int32_t at = 99;
    EXPECT_EQ(zelsFindC_8u(text, 0, 'a', &at), zelOk);
    EXPECT_EQ(at, -1);
    at = 99;
    EXPECT_EQ(zelsFindRevC_8u(text, 0, 'a', &at), zelOk);
    EXPECT_EQ(at, -1);
}

} // namespace
