// The regular-expression engine against PCRE2, a test-only peer: random
// patterns from the syntax both engines share, over short ASCII texts, must
// give the same first match with the same groups. PCRE2 runs without UTF
// mode, so both engines see bytes.
//
// Left out, each for the reason given (the generator avoids them):
//  - Repeated finds (option "g"): after an empty match this library looks
//    for a one-byte match within the next byte only, while PCRE2 retries
//    the whole rest of the text; only single finds are compared.
//  - '{,m}', which this library reads as a quantifier and PCRE2 10.42 as
//    literal text; possessive quantifiers and '\K', which are not shared;
//    conditions other than a group number or a look-around ('(?(R)...)',
//    '(?(DEFINE)...)', '(?(<name>)...)'), which this library refuses.
//    Conditionals on a group number or a look-around are compared.
//  - The vertical tab (0x0B), which PCRE2's "\s" contains and this
//    library's does not; no text contains it.
//  - Non-ASCII text and case folding beyond ASCII (PCRE2 without UTF).
//  - Look-behinds whose alternatives have different lengths: PCRE2 accepts
//    them, this library refuses them; a pattern is compared only when both
//    engines compile it, and the test requires most of them to.
//  - Repeats of a group that can match the empty string with '{2}',
//    '{1,2}', '{0,2}' or '{2,}': after an empty iteration PCRE2 goes on to
//    the next one and this library ends the repetition, so the groups
//    differ ('(|A|(|)?\wab){0,2}b' with "i" on "aAbbB": PCRE2 takes the
//    empty iteration and then "aAb", this library "A"); '?', '*' and '+'
//    are compared.
//  - A back-reference inside the group it refers to; '\N' is generated only
//    after group N has closed.
//  - A back-reference to an empty capture at the very end of the text: like
//    every single atom it needs a byte of text here, while PCRE2 matches the
//    empty string; '\N' is generated only for groups that cannot capture
//    the empty string.
// PCRE2 runs with PCRE2_NO_START_OPTIMIZE and PCRE2_NO_AUTO_POSSESS: in
// 10.42 its start-of-match optimisation misses matches of some caseless
// patterns with look-aheads ('(?=ab{2,}?)[b-c\s]?A.' with "i" finds nothing
// in '1cb ABb 1', where 'AB' at offset 4 matches), and its automatic
// possessive quantifiers misread atomic groups with an empty alternative
// ('b?(?>|a)ba' finds nothing in 'xba', where 'ba' at offset 1 matches).
#include <gtest/gtest.h>

#include "pcre2_oracle.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "regex_pattern_gen.h"
#include "regex_run.h"
#include "zelch.h"

namespace {

using zeltest::FindResult;

std::string randomText(std::mt19937& rng) {
    static const char kAlphabet[] = {'a', 'b', 'c', 'A', 'B', '1', ' ', '\n', '.'};
    std::string s(std::uniform_int_distribution<size_t>(0, 16)(rng), ' ');
    for (char& c : s) c = kAlphabet[std::uniform_int_distribution<size_t>(0, sizeof kAlphabet - 1)(rng)];
    return s;
}

using zeltest::Pcre2;

TEST(RegexPcre2, FirstMatchesAgree) {
    const uint32_t seed = 7031;
    // Groups that can match the empty string are also repeated with '*'
    // and '+' (the fuzz target repeats them at most once); conditionals
    // are generated.
    zeltest::SharedSyntaxPatterns<zeltest::RandomChoices> gen(zeltest::RandomChoices(seed), {false, 3, true});
    std::mt19937 textRng(seed + 1);
    int compared = 0, refusedByUs = 0, refusedByPeer = 0;
    const int kPatterns = 4000;
    for (int n = 0; n < kPatterns; ++n) {
        const std::string pattern = gen.pattern();
        const zeltest::Pcre2Flavour& f = zeltest::kPcre2Flavours[n % zeltest::kPcre2FlavourCount];
        Pcre2 peer(pattern, f.pcreFlags);
        if (peer.code == nullptr) {
            ++refusedByPeer;
            continue;
        }
        zeltest::Compiled ours(pattern, f.letters);
        if (ours.status != zelOk) {
            ++refusedByUs;
            continue;
        }
        for (int t = 0; t < 12; ++t) {
            const std::string text = randomText(textRng);
            FindResult want;
            if (!peer.find(text, &want)) continue;
            for (int32_t format : {0, 1}) {
                ASSERT_EQ(zelsRegExpSetFormat(format, ours.prog), zelOk);
                const FindResult got = zeltest::find(ours.prog, text, 1000);
                ASSERT_EQ(got, want) << "seed " << seed << " pattern #" << n << " '" << pattern << "' options '"
                                     << f.letters << "' format " << format << " text '" << text << "'";
            }
            ++compared;
        }
    }
    // Nearly every generated pattern is in the shared syntax; a compiler that
    // refused many of them would leave this test comparing little.
    EXPECT_LT(refusedByUs, kPatterns / 20) << "patterns refused by this library";
    EXPECT_LT(refusedByPeer, kPatterns / 20) << "patterns refused by PCRE2";
    EXPECT_GT(compared, kPatterns * 8);
}

} // namespace
