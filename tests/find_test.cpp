// Substring search: every compiled variant against a plain loop over all
// candidate positions, at text lengths 0..300 and every start alignment of
// the text and of the needle, in buffers touching a guard page; candidate
// counts around the block thresholds; then the exports' known answers and
// their argument checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "check_table.h"
#include "find_oracle.h"
#include "core/impl.h"
#include "guard_buffer.h"
#include "isa_levels.h"
#include "strings/find.h"
#include "zelch.h"

namespace {

using zeltest::GuardBuffer;

using zeltest::plainFirst;
using zeltest::plainLast;

using FindFn = int32_t (*)(const uint8_t*, int32_t, const uint8_t*, int32_t);

struct FindVariant {
    const char* name;
    FindFn forward;
    FindFn reverse;
    zel::IsaLevel level;
};

const FindVariant kAllVariants[] = {
    {"scalar", zel::scalar::findForward, zel::scalar::findReverse, zel::IsaLevel::Sse2},
    {"sse2", zel::sse2::findForward, zel::sse2::findReverse, zel::IsaLevel::Sse2},
    {"avx2", zel::avx2::findForward, zel::avx2::findReverse, zel::IsaLevel::Avx2},
    {"avx512", zel::avx512::findForward, zel::avx512::findReverse, zel::IsaLevel::Avx512},
    {"selected", zel::findForward, zel::findReverse, zel::IsaLevel::Sse2},
};
const std::vector<FindVariant> kVariants = zeltest::runnable("substring search", kAllVariants);

void PrintTo(const FindVariant& v, std::ostream* os) { *os << v.name; }

class FindVariants : public ::testing::TestWithParam<FindVariant> {};

const GuardBuffer::Side kSides[] = {GuardBuffer::kEnd, GuardBuffer::kStart};

// A needle over {'a', 'b'} that starts with 'a' and ends with 'b', and text
// background over the same letters: first and last bytes line up at about
// a quarter of all positions, so most candidates fail inside the needle.
void nearMissNeedle(std::mt19937& rng, uint8_t* nd, int32_t m) {
    for (int32_t i = 0; i < m; ++i) nd[i] = uint8_t('a' + (rng() & 1));
    nd[0] = 'a';
    if (m > 1) nd[m - 1] = 'b';
}
void nearMissText(std::mt19937& rng, uint8_t* s, int32_t n) {
    for (int32_t i = 0; i < n; ++i) s[i] = uint8_t('a' + (rng() & 1));
}

struct Outcome {
    int32_t first;
    int32_t last;
};

// Runs one variant on one text and needle and compares with the plain loop.
::testing::AssertionResult agrees(const FindVariant& v, const uint8_t* s, int32_t n, const uint8_t* nd,
                                  int32_t m) {
    const Outcome want{plainFirst(s, n, nd, m), plainLast(s, n, nd, m)};
    const Outcome got{v.forward(s, n, nd, m), v.reverse(s, n, nd, m)};
    if (got.first == want.first && got.last == want.last) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "first " << got.first << " (want " << want.first << "), last "
                                         << got.last << " (want " << want.last << ")";
}

// Every text length 0..300 at every start alignment, both guard sides; the
// needle sits in its own guarded buffer with its alignment stepping along.
// Each text gets the needle nowhere (mostly), at the first and the last
// candidate, at one random candidate, and twice.
TEST_P(FindVariants, EveryLengthAndAlignmentInGuardedBuffers) {
    const FindVariant& v = GetParam();
    const uint32_t seed = 7001u;
    std::mt19937 rng(seed);
    const int32_t needleLens[] = {1, 2, 3, 4, 7, 17, 33, 78, 79, 200};
    constexpr size_t kLens = sizeof needleLens / sizeof needleLens[0];
    // One guarded needle buffer per length, guard side and alignment.
    std::vector<std::unique_ptr<GuardBuffer>> needles;
    for (GuardBuffer::Side side : kSides)
        for (int32_t m : needleLens)
            for (int a = 0; a < 64; ++a) needles.push_back(std::make_unique<GuardBuffer>(size_t(m), side, a));
    for (GuardBuffer::Side side : kSides) {
        for (int32_t n = 0; n <= 300; ++n) {
            for (int a = 0; a < 64; ++a) {
                GuardBuffer text(size_t(n), side, a);
                for (size_t li = 0; li < kLens; ++li) {
                    const int32_t m = needleLens[li];
                    if (m > n + 1) break;
                    // The needle is guarded on the side the text is not.
                    const size_t otherSide = side == GuardBuffer::kEnd ? 1 : 0;
                    GuardBuffer& needle = *needles[(otherSide * kLens + li) * 64 + size_t((a * 7 + m) & 63)];
                    nearMissNeedle(rng, needle.data(), m);
                    const int32_t count = n - m + 1;
                    std::vector<int32_t> places = {-1, 0, count - 1, count > 0 ? int32_t(rng() % uint32_t(count)) : -1};
                    for (size_t k = 0; k <= places.size(); ++k) {
                        nearMissText(rng, text.data(), n);
                        if (count > 0 && k < places.size() && places[k] >= 0)
                            std::memcpy(text.data() + places[k], needle.data(), size_t(m));
                        if (count > 0 && k == places.size()) { // twice, possibly overlapping
                            const int32_t p = int32_t(rng() % uint32_t(count));
                            const int32_t q = std::min(count - 1, p + 1 + int32_t(rng() % 40));
                            std::memcpy(text.data() + p, needle.data(), size_t(m));
                            std::memcpy(text.data() + q, needle.data(), size_t(m));
                        }
                        ASSERT_TRUE(agrees(v, text.data(), n, needle.data(), m))
                            << "seed " << seed << " n=" << n << " m=" << m << " a=" << a << " "
                            << (side == GuardBuffer::kEnd ? "end" : "start") << "-guarded";
                    }
                }
                ASSERT_TRUE(text.slackIntact());
            }
        }
    }
}

// Candidate counts around the thresholds of the block loops (31 for the
// 16-position blocks, 63 for the 32-position ones), with the only
// occurrence at every candidate position, for short and long needles, at
// every text alignment; the needle alignment steps with the text's so that
// the verification's alignment step is crossed at every offset too.
TEST_P(FindVariants, OnlyOccurrenceAtEveryPositionAroundThresholds) {
    const FindVariant& v = GetParam();
    std::mt19937 rng(424242u);
    const int32_t counts[] = {1, 2, 4, 15, 16, 17, 30, 31, 32, 47, 48, 62, 63, 64, 95, 96};
    const int32_t needleLens[] = {1, 2, 3, 8, 16, 31, 64, 78, 79, 80, 200};
    for (int32_t m : needleLens) {
        for (int32_t count : counts) {
            const int32_t n = count + m - 1;
            for (int a = 0; a < 64; ++a) {
                GuardBuffer text(size_t(n), (a & 1) ? GuardBuffer::kStart : GuardBuffer::kEnd, a);
                GuardBuffer needle(size_t(m), GuardBuffer::kEnd, (a * 5 + 3) & 63);
                // 'x' background, needle "a...b" with a 'c' that no near miss has.
                for (int32_t i = 0; i < m; ++i) needle[size_t(i)] = uint8_t('a' + (rng() & 1));
                needle[0] = 'a';
                needle[size_t(m - 1)] = 'b';
                needle[size_t(m / 2)] = 'c';
                for (int32_t p = -1; p < count; ++p) {
                    // Near misses everywhere: the needle with its 'c' knocked out.
                    text.fill('x');
                    for (int32_t q = int32_t(rng() % 3); q + m <= n; q += m + 1 + int32_t(rng() % 3)) {
                        std::memcpy(text.data() + q, needle.data(), size_t(m));
                        text[size_t(q + m / 2)] = 'd';
                    }
                    if (p >= 0) std::memcpy(text.data() + p, needle.data(), size_t(m));
                    ASSERT_TRUE(agrees(v, text.data(), n, needle.data(), m))
                        << "m=" << m << " count=" << count << " a=" << a << " p=" << p;
                }
            }
        }
    }
}

// Random texts over tiny alphabets (with zero bytes), needles cut from the
// text or drawn at random; long texts cross the block loops many times.
TEST_P(FindVariants, RandomTextsAgainstPlainLoop) {
    const FindVariant& v = GetParam();
    const uint32_t seed = 99173u;
    std::mt19937 rng(seed);
    std::vector<uint8_t> text, needle;
    for (int iter = 0; iter < 20000; ++iter) {
        const int32_t n = int32_t(rng() % (iter < 15000 ? 320 : 3000));
        const uint32_t alphabet = 2 + rng() % 3;
        const uint8_t base = (iter & 1) ? 0 : uint8_t(rng());
        text.resize(size_t(n) + 64);
        const int a = int(rng() % 64);
        uint8_t* s = text.data() + a;
        for (int32_t i = 0; i < n; ++i) s[i] = uint8_t(base + rng() % alphabet);
        const int32_t m = int32_t(1 + rng() % (rng() % 4 == 0 ? 120 : 12));
        needle.resize(size_t(m));
        if (n >= m && (rng() & 1)) {
            std::memcpy(needle.data(), s + rng() % uint32_t(n - m + 1), size_t(m));
        } else {
            for (int32_t i = 0; i < m; ++i) needle[size_t(i)] = uint8_t(base + rng() % alphabet);
        }
        ASSERT_TRUE(agrees(v, s, n, needle.data(), m)) << "seed " << seed << " iter " << iter;
    }
}

// A needle that is a slice of the text itself (the two may overlap).
TEST_P(FindVariants, NeedleInsideTheText) {
    const FindVariant& v = GetParam();
    std::vector<uint8_t> text(400);
    for (size_t i = 0; i < text.size(); ++i) text[i] = uint8_t("abcab"[i % 5] + (i % 97 == 0));
    for (int32_t off : {0, 5, 100, 301}) {
        for (int32_t m : {2, 5, 40, 99}) {
            const uint8_t* nd = text.data() + off;
            EXPECT_TRUE(agrees(v, text.data(), int32_t(text.size()), nd, m)) << "off=" << off << " m=" << m;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, FindVariants, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<FindVariant>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// Exports

struct CountedCase {
    const char* what;
    std::string text;
    std::string needle;
    int32_t first;
    int32_t last;
};

TEST(FindExports, KnownAnswers) {
    std::string alt;     // "abab...ab", 64 bytes
    for (int i = 0; i < 32; ++i) alt += "ab";
    std::string mid = "ab" + std::string(1, 'a') + "b";  // "abab" matches
    std::string miss = "abxb";                            // begins and ends like alt, 'x' inside
    std::string longText(300, 'z');
    longText.replace(3, 78, std::string(78, 'y'));
    longText.replace(200, 79, std::string(79, 'y'));
    const CountedCase cases[] = {
        {"empty needle, non-empty text", "abc", "", -1, -1},
        {"empty text", "", "a", -1, -1},
        {"both empty", "", "", -1, -1},
        {"needle equal to text", "hello", "hello", 0, 0},
        {"needle one byte longer", "hello", "hello!", -1, -1},
        {"overlapping occurrences", "aaaa", "aa", 0, 2},
        {"one-byte needle", "xyzzy", "z", 2, 3},
        {"alternating text, matching needle", alt, mid, 0, 60},
        {"alternating text, middle byte differs", alt, miss, -1, -1},
        {"zero bytes match like others", std::string("a\0b\0b\0", 6), std::string("b\0", 2), 2, 4},
        {"needle at the very end", std::string(63, 'x') + "yz", "yz", 63, 63},
        {"78-byte runs, 78-byte needle", longText, std::string(78, 'y'), 3, 201},
        {"79-byte needle fits only the later run", longText, std::string(79, 'y'), 200, 200},
    };
    for (const CountedCase& c : cases) {
        const uint8_t dummy = 'q';
        const uint8_t* src = c.text.empty() ? &dummy : reinterpret_cast<const uint8_t*>(c.text.data());
        const uint8_t* nd = c.needle.empty() ? &dummy : reinterpret_cast<const uint8_t*>(c.needle.data());
        const int32_t n = int32_t(c.text.size()), m = int32_t(c.needle.size());
        int32_t at = 12345;
        EXPECT_EQ(zelsFind_8u(src, n, nd, m, &at), zelOk) << c.what;
        EXPECT_EQ(at, c.first) << c.what;
        at = 12345;
        EXPECT_EQ(zelsFindRev_8u(src, n, nd, m, &at), zelOk) << c.what;
        EXPECT_EQ(at, c.last) << c.what;
    }
}

struct ZCase {
    const char* what;
    const char* text;
    const char* needle;
    int32_t want;
};

TEST(FindZ, KnownAnswers) {
    const ZCase cases[] = {
        {"empty text and needle", "", "", -1},
        {"empty needle", "abc", "", -1},
        {"last byte of a three-byte text", "abc", "c", 2},
        {"first occurrence", "abcabc", "bc", 1},
        {"text stops at its first zero", "ab\0cd", "cd", -1},
        {"needle stops at its first zero", "abcd", "cd\0zz", 2},
        {"needle longer than text", "ab", "abc", -1},
    };
    for (const ZCase& c : cases) {
        int32_t at = 12345;
        EXPECT_EQ(zelsFind_Z_8u(reinterpret_cast<const uint8_t*>(c.text), reinterpret_cast<const uint8_t*>(c.needle),
                                &at),
                  zelOk)
            << c.what;
        EXPECT_EQ(at, c.want) << c.what;
    }
}

// Both strings end with their terminator against a guard page.
TEST(FindZ, GuardedStrings) {
    for (int32_t n = 0; n <= 200; n += (n < 90 ? 1 : 9)) {
        for (int a = 0; a < 64; a += 3) {
            GuardBuffer text(size_t(n) + 1, GuardBuffer::kEnd, a);
            text.fill('.');
            text[size_t(n)] = 0;
            for (int32_t m : {1, 2, 5, 79}) {
                GuardBuffer needle(size_t(m) + 1, GuardBuffer::kEnd, (a + m) & 63);
                needle.fill('#');
                needle[0] = '<';
                needle[size_t(m)] = 0;
                int32_t at = 7;
                ASSERT_EQ(zelsFind_Z_8u(text.data(), needle.data(), &at), zelOk);
                ASSERT_EQ(at, -1);
                if (m <= n) {
                    const int32_t p = n - m;
                    std::memcpy(text.data() + p, needle.data(), size_t(m));
                    ASSERT_EQ(zelsFind_Z_8u(text.data(), needle.data(), &at), zelOk);
                    ASSERT_EQ(at, p) << "n=" << n << " m=" << m << " a=" << a;
                    std::memset(text.data() + p, '.', size_t(m));
                }
            }
        }
    }
}

// The zero-terminated search against the plain loop over the counted
// strings: random texts and near-miss needles over two letters, so that
// candidates often fail late, at every level the processor has.
TEST(FindZ, NearMissesAgainstPlainLoop) {
    std::mt19937 rng(77);
    zeltest::forEachLevel("Find_Z exports", [&](zel::IsaLevel level) {
        for (int round = 0; round < 400; ++round) {
            const int32_t n = int32_t(rng() % 200), m = 1 + int32_t(rng() % 12);
            GuardBuffer text(size_t(n) + 1, GuardBuffer::kEnd, int(rng() % 64));
            GuardBuffer needle(size_t(m) + 1, GuardBuffer::kEnd, int(rng() % 64));
            for (int32_t i = 0; i < n; ++i) text[size_t(i)] = uint8_t('a' + (rng() % 3 == 0));
            nearMissNeedle(rng, needle.data(), m);
            text[size_t(n)] = 0;
            needle[size_t(m)] = 0;
            int32_t at = 99;
            ASSERT_EQ(zelsFind_Z_8u(text.data(), needle.data(), &at), zelOk);
            ASSERT_EQ(at, plainFirst(text.data(), n, needle.data(), m))
                << zel::isaLevelName(level) << " n=" << n << " m=" << m;
            ASSERT_EQ(zelsFind_8u(text.data(), n, needle.data(), m, &at), zelOk);
            ASSERT_EQ(at, plainFirst(text.data(), n, needle.data(), m));
            ASSERT_EQ(zelsFindRev_8u(text.data(), n, needle.data(), m, &at), zelOk);
            ASSERT_EQ(at, plainLast(text.data(), n, needle.data(), m));
        }
    });
}

// The text is counted and searched a piece at a time, so pieces end at
// positions the caller cannot see. Every terminator position up to 3000
// (past the first pieces' ends), the terminator the last byte before a
// guard page and an occurrence ending just before it, at every level: a
// piece counted or searched one byte too far faults, one stopped short
// misses the occurrence.
TEST(FindZ, EveryTerminatorPositionAgainstGuardPage) {
    constexpr int32_t kMax = 3000;
    GuardBuffer buf(size_t(kMax) + 1, GuardBuffer::kEnd);
    zeltest::forEachLevel("Find_Z piece ends", [&](zel::IsaLevel level) {
        for (int32_t m : {2, 3, 17, 64, 129, 700}) {
            std::vector<uint8_t> nd(size_t(m) + 1, '#');
            nd[0] = '<';
            nd[size_t(m)] = 0;
            for (int32_t n = 0; n <= kMax; ++n) {
                uint8_t* text = buf.data() + (kMax - n);
                std::memset(text, '.', size_t(n));
                text[n] = 0;
                int32_t at = 7;
                ASSERT_EQ(zelsFind_Z_8u(text, nd.data(), &at), zelOk);
                ASSERT_EQ(at, -1) << zel::isaLevelName(level) << " n=" << n << " m=" << m;
                if (m > n) continue;
                std::memcpy(text + (n - m), nd.data(), size_t(m));
                ASSERT_EQ(zelsFind_Z_8u(text, nd.data(), &at), zelOk);
                ASSERT_EQ(at, n - m) << zel::isaLevelName(level) << " n=" << n << " m=" << m;
            }
        }
    });
}

// The first bytes of the text are compared with the needle byte by byte
// where its first byte is. A text that ends in a proper prefix of the
// needle, its terminator the last byte before a guard page, and a needle
// whose terminator is the last byte before another: a comparison that reads
// one byte past the text's zero, or the needle's, faults; one that stops
// early or treats the zero as a match gives a wrong answer. Every text
// length up to 48 (both sides of the bytes read one at a time and of the
// first vector), every prefix length, repeated prefixes before the real
// occurrence, at every level.
TEST(FindZ, NeedlePrefixCutByTheTerminator) {
    constexpr int32_t kMaxText = 48;
    GuardBuffer buf(size_t(kMaxText) + 1, GuardBuffer::kEnd);
    zeltest::forEachLevel("Find_Z prefixes", [&](zel::IsaLevel level) {
        for (int32_t m : {2, 3, 4, 8, 17, 40}) {
            GuardBuffer ndBuf(size_t(m) + 1, GuardBuffer::kEnd);
            uint8_t* nd = ndBuf.data();
            for (int32_t k = 0; k < m; ++k) nd[k] = uint8_t('A' + k % 7);
            nd[m] = 0;
            for (int32_t n = 0; n <= kMaxText; ++n) {
                uint8_t* text = buf.data() + (kMaxText - n);
                for (int32_t cut = 1; cut < m && cut <= n; ++cut) {
                    std::memset(text, '.', size_t(n));
                    text[n] = 0;
                    // Copies of the first byte and of the two-byte prefix
                    // early on, where candidates fail at their second or
                    // third byte.
                    if (n - cut >= 5) {
                        text[0] = nd[0];
                        text[2] = nd[0];
                        if (m > 2) text[3] = nd[1];
                    }
                    std::memcpy(text + (n - cut), nd, size_t(cut));
                    int32_t at = 7;
                    ASSERT_EQ(zelsFind_Z_8u(text, nd, &at), zelOk);
                    ASSERT_EQ(at, -1) << zel::isaLevelName(level) << " n=" << n << " m=" << m << " cut=" << cut;
                    if (n >= m + cut) {
                        // The whole needle just before the cut prefix.
                        std::memcpy(text + (n - cut - m), nd, size_t(m));
                        ASSERT_EQ(zelsFind_Z_8u(text, nd, &at), zelOk);
                        ASSERT_EQ(at, plainFirst(text, n, nd, m))
                            << zel::isaLevelName(level) << " n=" << n << " m=" << m << " cut=" << cut;
                    }
                }
            }
        }
    });
}

// One long text with the needle planted at every position in turn, so that
// occurrences straddle every piece end; an earlier partial copy of the
// needle (all but its last byte) sits just before, where a search that
// loses candidates at a piece end would go wrong.
TEST(FindZ, OccurrenceAtEveryPositionOfALongText) {
    constexpr int32_t n = 7000;
    GuardBuffer text(size_t(n) + 1, GuardBuffer::kEnd);
    for (int32_t m : {2, 5, 64, 700}) {
        std::vector<uint8_t> nd(size_t(m) + 1, 'x');
        nd[0] = '<';
        nd[size_t(m) - 1] = '>';
        nd[size_t(m)] = 0;
        for (int32_t p = 0; p + m <= n; ++p) {
            std::memset(text.data(), '.', size_t(n));
            text[size_t(n)] = 0;
            if (p >= m) std::memcpy(text.data() + (p - m), nd.data(), size_t(m - 1));
            std::memcpy(text.data() + p, nd.data(), size_t(m));
            int32_t at = 7;
            ASSERT_EQ(zelsFind_Z_8u(text.data(), nd.data(), &at), zelOk);
            ASSERT_EQ(at, p) << "m=" << m;
        }
    }
}

// The count stops in the piece in which the first occurrence ends, at most
// 4 KiB on: a text with an early occurrence and no zero in the 16 KiB
// before a guard page is answered without reaching the guard.
TEST(FindZ, CountStopsNearTheFirstOccurrence) {
    constexpr size_t kLen = 16 << 10;
    GuardBuffer text(kLen, GuardBuffer::kEnd);
    const uint8_t nd[] = "needle";
    for (int32_t p : {0, 100, 127, 1000, 5000, 11000}) {
        std::memset(text.data(), '.', kLen);
        std::memcpy(text.data() + p, nd, 6);
        int32_t at = 7;
        ASSERT_EQ(zelsFind_Z_8u(text.data(), nd, &at), zelOk);
        EXPECT_EQ(at, p);
    }
}

TEST(FindExports, ArgumentCheckOrder) {
    const uint8_t text[] = {'a', 'b', 'c', 0};
    const uint8_t nd[] = {'b', 0};
    int32_t out = 0;
    zeltest::Watched watched;
    watched.add(out);
    const zeltest::CheckRow rows[] = {
        {"Find: null src", zelErrNullPtr, [&] { return zelsFind_8u(nullptr, 3, nd, 1, &out); }},
        {"Find: null needle", zelErrNullPtr, [&] { return zelsFind_8u(text, 3, nullptr, 1, &out); }},
        {"Find: null out", zelErrNullPtr, [&] { return zelsFind_8u(text, 3, nd, 1, nullptr); }},
        {"Find: null src, lengths 0", zelErrNullPtr, [&] { return zelsFind_8u(nullptr, 0, nd, 0, &out); }},
        {"Find: null needle before negative srcLen", zelErrNullPtr, [&] { return zelsFind_8u(text, -1, nullptr, 1, &out); }},
        {"Find: null out before negative needleLen", zelErrNullPtr, [&] { return zelsFind_8u(text, 3, nd, -1, nullptr); }},
        {"Find: negative srcLen", zelErrLength, [&] { return zelsFind_8u(text, -1, nd, 1, &out); }},
        {"Find: negative needleLen", zelErrLength, [&] { return zelsFind_8u(text, 3, nd, -1, &out); }},
        {"Find: both lengths negative", zelErrLength, [&] { return zelsFind_8u(text, INT32_MIN, nd, -5, &out); }},
        {"Find: lengths 0 pass", zelOk, [&] { return zelsFind_8u(text, 0, nd, 0, &out); }},
        {"FindRev: null src", zelErrNullPtr, [&] { return zelsFindRev_8u(nullptr, 3, nd, 1, &out); }},
        {"FindRev: null needle", zelErrNullPtr, [&] { return zelsFindRev_8u(text, 3, nullptr, 1, &out); }},
        {"FindRev: null out before negative length", zelErrNullPtr, [&] { return zelsFindRev_8u(text, -1, nd, 1, nullptr); }},
        {"FindRev: negative srcLen", zelErrLength, [&] { return zelsFindRev_8u(text, -1, nd, 1, &out); }},
        {"FindRev: negative needleLen", zelErrLength, [&] { return zelsFindRev_8u(text, 3, nd, -1, &out); }},
        {"FindRev: lengths 0 pass", zelOk, [&] { return zelsFindRev_8u(text, 0, nd, 0, &out); }},
        {"Find_Z: null text", zelErrNullPtr, [&] { return zelsFind_Z_8u(nullptr, nd, &out); }},
        {"Find_Z: null needle", zelErrNullPtr, [&] { return zelsFind_Z_8u(text, nullptr, &out); }},
        {"Find_Z: null out", zelErrNullPtr, [&] { return zelsFind_Z_8u(text, nd, nullptr); }},
        {"Find_Z: null out, empty needle", zelErrNullPtr, [&] { return zelsFind_Z_8u(text, nd + 1, nullptr); }},
    };
    zeltest::expectChecks(rows, watched);
}

} // namespace
