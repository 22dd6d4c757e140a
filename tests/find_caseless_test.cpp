// Caseless substring search: every variant the processor can run against a
// plain loop with its own case rule, at text lengths 0..300 and every start
// alignment, in buffers touching a guard page on either side; the only
// occurrence at every position around the vector widths; random long texts;
// known answers. Texts are drawn from letters in both cases and the bytes
// that differ from letters only in the case bit ('@' '`' '[' '{' 0xC1 0xE1),
// which a wrong filter would take for letters.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/isa.h"
#include "find_oracle.h"
#include "guard_buffer.h"
#include "strings/find_caseless.h"

namespace {

using zeltest::GuardBuffer;

// The oracle folds ASCII letters by a rule of its own (find_oracle.h).
int32_t plainFirst(const uint8_t* s, int32_t n, const uint8_t* nd, int32_t m) {
    return zeltest::plainFirst(s, n, nd, m, zeltest::AsciiFolded());
}
int32_t plainLast(const uint8_t* s, int32_t n, const uint8_t* nd, int32_t m) {
    return zeltest::plainLast(s, n, nd, m, zeltest::AsciiFolded());
}

using FindFn = int32_t (*)(const uint8_t*, int32_t, const uint8_t*, int32_t);

// Each entry pairs a forward and a reverse search built for the same instruction set, so one
// parameter covers both directions. The needs field holds the lowest level at which both may be
// called.
struct Variant {
    const char* name;
    FindFn forward;
    FindFn reverse;
    zel::IsaLevel needs;
};

// The scalar and selected rows ask only for Sse2, the lowest level used in this table. A new
// variant needs just a row here, with a needs level no lower than the instructions it executes.
const Variant kVariants[] = {
    {"scalar", zel::scalar::findCaselessForward, zel::scalar::findCaselessReverse, zel::IsaLevel::Sse2},
    {"sse2", zel::sse2::findCaselessForward, zel::sse2::findCaselessReverse, zel::IsaLevel::Sse2},
    {"avx2", zel::avx2::findCaselessForward, zel::avx2::findCaselessReverse, zel::IsaLevel::Avx2},
    {"avx512", zel::avx512::findCaselessForward, zel::avx512::findCaselessReverse, zel::IsaLevel::Avx512},
    {"selected", zel::findCaselessForward, zel::findCaselessReverse, zel::IsaLevel::Sse2},
};

// GoogleTest finds this overload by argument-dependent lookup and prints the variant's name
// instead of the raw bytes of the struct.
void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

class FindCaseless : public ::testing::TestWithParam<Variant> {
protected:
    // A skip raised in SetUp keeps the test body from running, so a variant's functions are not
    // called on a processor below its level.
    void SetUp() override {
        if (!zel::isaAtLeast(GetParam().needs)) {
            std::printf("find_caseless_test: variant %s skipped: this processor lacks %s\n", GetParam().name,
                        zel::isaLevelName(GetParam().needs));
            GTEST_SKIP() << GetParam().name << " needs " << zel::isaLevelName(GetParam().needs);
        }
    }
};

// Order matters, because pick draws from a prefix: 2 gives only 'a' and 'A', 4 adds both cases of
// 'b', and larger values let in the near-letters one by one.
const uint8_t kAlphabet[] = {'a', 'A', 'b', 'B', '@', '`', '[', '{', 0xC1, 0xE1};

// The among argument must lie in 1..10: zero would divide by zero and more would index past the
// alphabet.
uint8_t pick(std::mt19937& rng, uint32_t among) { return kAlphabet[rng() % among]; }

// A needle whose first and last bytes are letters or near-letters, and whose
// copies in the text get their letters' case flipped at random.
void makeNeedle(std::mt19937& rng, uint8_t* nd, int32_t m) {
    for (int32_t i = 0; i < m; ++i) nd[i] = pick(rng, 10);
}
void placeFlipped(std::mt19937& rng, uint8_t* at, const uint8_t* nd, int32_t m) {
    for (int32_t i = 0; i < m; ++i) {
        const uint8_t c = nd[i];
        // Setting the case bit moves '@' (0x40) to 0x60, just below 'a', and '[' (0x5B) to 0x7B,
        // just above 'z', so both fail the range test and are copied unchanged, as is 0xC1, which
        // becomes 0xE1.
        const bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
        at[i] = letter && (rng() & 1) ? uint8_t(c ^ 0x20) : c;
    }
}

::testing::AssertionResult agrees(const Variant& v, const uint8_t* s, int32_t n, const uint8_t* nd, int32_t m) {
    // Both directions run on the same input, and a mismatch in either fails the check with all
    // four positions in the message.
    const int32_t wantFirst = plainFirst(s, n, nd, m), wantLast = plainLast(s, n, nd, m);
    const int32_t first = v.forward(s, n, nd, m), last = v.reverse(s, n, nd, m);
    if (first == wantFirst && last == wantLast) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "first " << first << " (want " << wantFirst << "), last " << last
                                         << " (want " << wantLast << ")";
}

TEST_P(FindCaseless, EveryLengthAndAlignmentInGuardedBuffers) {
    const Variant& v = GetParam();
    std::mt19937 rng(5150u);
    const int32_t needleLens[] = {1, 2, 3, 5, 15, 16, 17, 33, 70};
    for (GuardBuffer::Side side : {GuardBuffer::kEnd, GuardBuffer::kStart}) {
        // The needle is guarded on the opposite side from the text, and its offset below varies
        // with both a and m, so the two alignments do not move in step.
        const GuardBuffer::Side other = side == GuardBuffer::kEnd ? GuardBuffer::kStart : GuardBuffer::kEnd;
        for (int32_t n = 0; n <= 300; ++n) {
            // Texts shorter than 80 bytes get all 64 alignments; longer ones get every seventh, 0,
            // 7, up to 63, to limit the running time.
            for (int a = 0; a < 64; a += (n < 80 ? 1 : 7)) {
                GuardBuffer text(size_t(n), side, a);
                for (int32_t m : needleLens) {
                    // One needle longer than the text is let through when m equals n + 1: for n =
                    // 4 the lengths 1, 2, 3 and 5 run, the last with count 0. Stopping at the
                    // first excess works because the lengths ascend.
                    if (m > n + 1) break;
                    GuardBuffer needle(size_t(m), other, (a * 3 + m) & 63);
                    makeNeedle(rng, needle.data(), m);
                    const int32_t count = n - m + 1;
                    // Round 0 plants nothing, round 1 plants at the first position, round 2 at the
                    // last, where the copy ends on the text's final byte, and round 3 at random.
                    // Chance matches may remain, so the oracle decides the answer.
                    for (int k = 0; k < 4; ++k) {
                        for (int32_t i = 0; i < n; ++i) text[size_t(i)] = pick(rng, 4 + rng() % 7);
                        if (count > 0 && k > 0) {
                            const int32_t p = k == 1 ? 0 : k == 2 ? count - 1 : int32_t(rng() % uint32_t(count));
                            placeFlipped(rng, text.data() + p, needle.data(), m);
                        }
                        ASSERT_TRUE(agrees(v, text.data(), n, needle.data(), m))
                            << "n=" << n << " m=" << m << " a=" << a << " k=" << k
                            << (side == GuardBuffer::kEnd ? " end" : " start") << "-guarded";
                    }
                }
                ASSERT_TRUE(text.slackIntact());
            }
        }
    }
}

// Candidate counts around 16, 32, 64 and their doubles (the two-vector
// steps) with the only occurrence at each
// position and near misses (the needle with its middle byte changed)
// everywhere else.
TEST_P(FindCaseless, OnlyOccurrenceAtEveryPositionAroundTheWidths) {
    const Variant& v = GetParam();
    std::mt19937 rng(77u);
    const int32_t counts[] = {1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 191, 192, 193, 255, 256, 257};
    for (int32_t m : {1, 2, 4, 16, 31, 40}) {
        for (int32_t count : counts) {
            // This length gives exactly count starting positions: count 16 with m 4 makes 19 bytes
            // and starts 0..15.
            const int32_t n = count + m - 1;
            GuardBuffer text(size_t(n), (count & 1) ? GuardBuffer::kStart : GuardBuffer::kEnd, count & 63);
            std::vector<uint8_t> needle(static_cast<size_t>(m));
            for (int32_t i = 0; i < m; ++i) needle[size_t(i)] = uint8_t("sherlockHOLMES"[rng() % 14]);
            // No other needle letter is a 'Q' in either case, and the filler and near misses hold
            // none, so a match can only be at p.
            needle[size_t(m / 2)] = 'Q';
            // The round with p = -1 plants no real copy, so near misses alone must yield no match.
            for (int32_t p = -1; p < count; ++p) {
                text.fill('x');
                if (m > 1)
                    for (int32_t q = int32_t(rng() % 3); q + m <= n; q += m + int32_t(rng() % 3)) {
                        placeFlipped(rng, text.data() + q, needle.data(), m);
                        text[size_t(q + m / 2)] = 'R';
                    }
                // The real copy goes in last, since a near miss written after it could overwrite
                // it.
                if (p >= 0) placeFlipped(rng, text.data() + p, needle.data(), m);
                ASSERT_TRUE(agrees(v, text.data(), n, needle.data(), m)) << "m=" << m << " count=" << count
                                                                         << " p=" << p;
            }
        }
    }
}

TEST_P(FindCaseless, RandomLongTextsAgainstPlainLoop) {
    const Variant& v = GetParam();
    std::mt19937 rng(31337u);
    std::vector<uint8_t> text, needle;
    for (int iter = 0; iter < 3000; ++iter) {
        const int32_t n = int32_t(rng() % 5000);
        text.resize(size_t(n));
        // The alphabet size is fixed per text; at 2 every byte is an 'a' or 'A', which makes
        // matches and partial matches dense.
        const uint32_t among = 2 + rng() % 9;
        for (int32_t i = 0; i < n; ++i) text[size_t(i)] = pick(rng, among);
        const int32_t m = int32_t(1 + rng() % (rng() % 4 == 0 ? 100 : 8));
        needle.resize(size_t(m));
        // Testing n >= m first keeps the modulus below at least 1. Here the needle is cut from the
        // text and its case flipped, so at least one match exists.
        if (n >= m && (rng() & 1)) {
            const int32_t p = int32_t(rng() % uint32_t(n - m + 1));
            placeFlipped(rng, needle.data(), text.data() + p, m);
        } else {
            for (int32_t i = 0; i < m; ++i) needle[size_t(i)] = pick(rng, among);
        }
        ASSERT_TRUE(agrees(v, text.data(), n, needle.data(), m)) << "iter " << iter << " n=" << n << " m=" << m;
    }
}

TEST_P(FindCaseless, KnownAnswers) {
    const Variant& v = GetParam();
    struct Case {
        const char* text;
        const char* needle;
        int32_t first, last;
    };
    // These positions are written by hand, so a mistake shared by the oracle and the variants
    // would still show. Only this table tries an empty needle. In "xAaAaAax" the matches overlap,
    // at starts 1 to 5.
    const Case cases[] = {
        {"To Sherlock HOLMES she is always THE woman; sherlock holmes.", "sherlock holmes", 3, 44},
        {"abc", "ABC", 0, 0},
        {"abc", "abcd", -1, -1},
        {"", "a", -1, -1},
        {"a", "", -1, -1},
        {"@[`{", "`{", 2, 2}, // '@' '[' are not the other case of '`' '{'
        {"\xC1\xE1", "\xE1", 1, 1},
        {"xAaAaAax", "aa", 1, 5},
    };
    for (const Case& c : cases) {
        const auto* t = reinterpret_cast<const uint8_t*>(c.text);
        const auto* nd = reinterpret_cast<const uint8_t*>(c.needle);
        const auto n = int32_t(std::strlen(c.text)), m = int32_t(std::strlen(c.needle));
        EXPECT_EQ(v.forward(t, n, nd, m), c.first) << c.text << " / " << c.needle;
        EXPECT_EQ(v.reverse(t, n, nd, m), c.last) << c.text << " / " << c.needle;
    }
}

// The variant's name replaces the numeric index in the test name, so it must be unique and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Variants, FindCaseless, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant>& i) { return std::string(i.param.name); });

} // namespace
