// The regular-expression engine against PCRE2 in UTF mode (PCRE2_UTF, a
// test-only peer), beside the byte-mode comparison of regex_pcre2_test.cpp:
// random patterns with non-ASCII literals, bracket members and ranges,
// code-point escapes, Unicode properties, caseless matching and
// look-arounds, over short valid UTF-8 texts (format 1), must give the same
// first match with the same groups; and a table of fixed cases, answered by
// PCRE2 at run time, that once went wrong here.
//
// Intended differences, left out of the comparison (the generator avoids
// them; each is a rule of this library, not a fault):
//  - Unicode data: the property and case tables are Unicode 5.1, PCRE2's
//    are newer. Texts use only characters assigned in 5.1 whose category,
//    script and case mapping have not changed since (no U+1F600 or other
//    later additions).
//  - Caseless rules: a literal character and a bracket member up to U+00FF
//    are compared by the byte rule, which folds ASCII letters only; PCRE2
//    folds every cased character ('é' matches 'É'). Caseless patterns use
//    only non-ASCII characters without case in those places; "\x{...}"
//    code points and members above U+00FF fold by the simple case mapping
//    in both engines and are generated with case. The two characters that
//    PCRE2 also folds to ASCII letters (U+212A KELVIN SIGN, U+017F LONG S)
//    are in no text.
//  - Literal characters are bytes: a quantifier after a character written
//    literally repeats its last byte ('é+' is the bytes C3, A9+), PCRE2's
//    the character; non-ASCII literals are quantified only as '(?:...)'.
//  - Look-behind refusals: this library refuses look-behinds whose
//    alternatives differ in length, PCRE2 accepts them; a pattern is
//    compared only when both compile it.
//  - Empty iterations are compared, not left out: an iteration that
//    matched nothing ends the repetition here, and nullable group bodies
//    under quantifiers ('(a|)*b', '(a?)*') gave PCRE2's answers on every
//    generated case so far.
//  - Repeated finds (option "g"), conditionals, "\X" (grapheme rules of
//    Unicode 5.1 against extended clusters), "\C", "\K", possessive
//    quantifiers and '{,m}', as in the byte-mode test; "\w", "\d", "\s" and
//    "\b" are ASCII in both engines (PCRE2 runs without PCRE2_UCP).
// PCRE2 runs with PCRE2_NO_START_OPTIMIZE and PCRE2_NO_AUTO_POSSESS, for the
// reasons the byte-mode test gives.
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
using zeltest::Span;

using zeltest::Pcre2;

// Patterns from the syntax both engines share in UTF mode. caseless: the
// pattern will run with option "i", so literal characters and members up to
// U+00FF are ASCII or without case.
class UtfPatternGenerator : public zeltest::PatternSkeleton<zeltest::RandomChoices> {
public:
    explicit UtfPatternGenerator(uint32_t seed) : PatternSkeleton(zeltest::RandomChoices(seed), 1) {}

    std::string pattern(bool caseless) {
        caseless_ = caseless;
        return alternation(0).text;
    }

private:
    using Frag = zeltest::PatternFrag;

    Frag item(int depth) override {
        switch (pick(12)) {
        case 0: return {any(kAnchors), true};
        case 1:
            if (depth < 3) return {lookaround(depth), true};
            [[fallthrough]];
        default: {
            Frag a = atom(depth);
            if (pick(3) == 0) {
                // A quantifier after a literal character repeats its last
                // byte here: a non-ASCII one is quantified as a group.
                if (uint8_t(a.text.back()) >= 0x80) a.text = "(?:" + a.text + ")";
                const int q = pick(7);
                a.text += kQuantifiers[q];
                if (pick(3) == 0) a.text += "?";
                a.nullable = a.nullable || kMinZero[q];
            }
            return a;
        }
        }
    }

    Frag atom(int depth) {
        const int choice = pick(depth < 3 ? 14 : 11);
        switch (choice) {
        case 0: case 1: case 2: return {caseless_ ? any(kUncasedLiterals) : any(kLiterals), false};
        case 3: return {any(kAsciiLiterals), false};
        case 4: case 5: return {caseless_ ? any(kUncasedClasses) : any(kClasses), false};
        case 6: return {any(kProperties), false};
        case 7: return {any(kCodePoints), false};
        case 8: return {any(kShorthands), false};
        case 9: return {caseless_ ? "\xE4\xB8\xAD\xE6\x96\x87" : any(kStrings), false}; // "中文"
        case 10: return {".", false};
        default: {
            const Frag body = alternation(depth + 1);
            static const char* const kOpen[] = {"(", "(?:", "(?>"};
            return {std::string(kOpen[choice - 11]) + body.text + ")", body.nullable};
        }
        }
    }

    std::string lookaround(int depth) {
        switch (pick(4)) {
        case 0: return "(?=" + alternation(depth + 1).text + ")";
        case 1: return "(?!" + alternation(depth + 1).text + ")";
        case 2: return std::string("(?<=") + (caseless_ ? any(kUncasedBehind) : any(kBehind)) + ")";
        default: return std::string("(?<!") + (caseless_ ? any(kUncasedBehind) : any(kBehind)) + ")";
        }
    }

    static constexpr const char* kAnchors[] = {"^", "$", "\\b", "\\B", "\\A", "\\z"};
    static constexpr const char* kQuantifiers[] = {"*", "+", "?", "{2}", "{1,2}", "{0,2}", "{2,}"};
    static constexpr bool kMinZero[] = {true, false, true, false, false, true, false};
    // é É ñ ß ω Ω 中 €
    static constexpr const char* kLiterals[] = {"\xC3\xA9", "\xC3\x89", "\xC3\xB1", "\xC3\x9F", "\xCF\x89",
                                                "\xCE\xA9", "\xE4\xB8\xAD", "\xE2\x82\xAC", "a"};
    // 中 € × ÷ a
    static constexpr const char* kUncasedLiterals[] = {"\xE4\xB8\xAD", "\xE2\x82\xAC", "\xC3\x97", "\xC3\xB7", "a"};
    static constexpr const char* kAsciiLiterals[] = {"a", "b", "A", "1", " "};
    static constexpr const char* kStrings[] = {"caf\xC3\xA9", "\xC3\xA9t\xC3\xA9", "\xCF\x89\xCE\xA9",
                                               "a\xE4\xB8\xAD"};
    static constexpr const char* kClasses[] = {
        "[\xC3\xA9\x61]", "[^\xC3\xA9]", "[\xC3\xA0-\xC3\xBF]", "[a-z\xC3\xA9]", "[\\x{e9}-\\x{f1}]",
        "[\xCF\x89\xCE\xA9]", "[\xE4\xB8\xAD\xC3\xA9]", "[\\p{Greek}a]", "[^\\p{L}]", "[[:alpha:]\xC3\xA9]",
        "[\\w\xC3\xB1]", "[^a\xCF\x89]", "[\\x{3b1}-\\x{3c9}]", "[\xC2\xA0-\xC2\xBF]", "[\\d\\x{20ac}]"};
    static constexpr const char* kUncasedClasses[] = {
        "[\xE4\xB8\xAD\x61]", "[^\xE4\xB8\xAD]", "[\\p{Greek}a]", "[^\\p{L}]", "[\\w\xE2\x82\xAC]",
        "[\\x{3b1}-\\x{3c9}]", "[\xC3\x97\xC3\xB7]", "[\\d\\x{20ac}]", "[\\x{391}-\\x{3a9}]", "[^a\xE2\x82\xAC]"};
    static constexpr const char* kProperties[] = {"\\p{L}", "\\p{Lu}", "\\p{Ll}", "\\P{L}", "\\p{N}", "\\p{Greek}",
                                                  "\\p{Han}", "\\p{Latin}", "\\pL", "\\p{Sc}", "\\p{M}", "\\P{Ll}"};
    static constexpr const char* kCodePoints[] = {"\\x{e9}", "\\x{c9}", "\\x{3a9}", "\\x{3c9}", "\\x{4e2d}",
                                                  "\\x{20ac}", "\\x{f1}"};
    static constexpr const char* kShorthands[] = {"\\w", "\\d", "\\s", "\\W", "\\D", "\\S"};
    // Bodies of two characters or more, with non-ASCII items first too: the
    // body must end at the position, also with fewer characters than bytes
    // before it.
    static constexpr const char* kBehind[] = {"\xC3\xA9", "a", "[\xC3\xA9\x61]", "\\p{L}", "a.",
                                              "\xCF\x89", "\\x{e9}", "b\xC3\xA9", "\\p{Greek}",
                                              "\\x{3a9}.", "..", "\xC3\xA9.", "\\p{L}\\p{L}", "...",
                                              "[\xC3\xA9\x61].", "\xE4\xB8\xAD\\p{L}"};
    static constexpr const char* kUncasedBehind[] = {"\xE4\xB8\xAD", "a", "\\p{Lu}", "\\x{e9}", "a\\x{3a9}",
                                                     "[\xE2\x82\xAC\x61]", "\\x{3a9}.", "..",
                                                     "\xE4\xB8\xAD.", "\\p{Lu}\\p{Ll}"};

    bool caseless_ = false;
};

// Valid UTF-8 of characters assigned in Unicode 5.1 whose data has not
// changed since: ASCII, Latin-1 letters with and without case, Greek, a CJK
// ideograph, a currency sign and a combining mark (after a letter).
std::string randomUtf8Text(std::mt19937& rng) {
    static const char* const kAlphabet[] = {"a", "b", "A", "1", " ", "\n", "\xC3\xA9", "\xC3\x89", "\xC3\xB1",
                                            "\xC3\x9F", "\xCF\x89", "\xCE\xA9", "\xCE\xB1", "\xE4\xB8\xAD",
                                            "\xE2\x82\xAC", "\xC3\x97", "e\xCC\x81", "\xC2\xA0", "\xD0\x96"};
    const size_t n = std::uniform_int_distribution<size_t>(0, 10)(rng);
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += kAlphabet[std::uniform_int_distribution<size_t>(0, sizeof kAlphabet / sizeof kAlphabet[0] - 1)(rng)];
    return s;
}

TEST(RegexPcre2Utf, FirstMatchesAgree) {
    const uint32_t seed = 5101;
    UtfPatternGenerator gen(seed);
    std::mt19937 textRng(seed + 1);
    int compared = 0, refusedByUs = 0, refusedByPeer = 0, matched = 0;
    const int kPatterns = 10000;
    for (int n = 0; n < kPatterns; ++n) {
        const zeltest::Pcre2Flavour& f = zeltest::kPcre2Flavours[n % zeltest::kPcre2FlavourCount];
        const std::string pattern = gen.pattern((f.pcreFlags & PCRE2_CASELESS) != 0);
        Pcre2 peer(pattern, f.pcreFlags | PCRE2_UTF);
        if (peer.code == nullptr) {
            ++refusedByPeer;
            continue;
        }
        zeltest::Compiled ours(pattern, f.letters);
        if (ours.status != zelOk) {
            ++refusedByUs;
            continue;
        }
        ASSERT_EQ(zelsRegExpSetFormat(1, ours.prog), zelOk);
        for (int t = 0; t < 10; ++t) {
            const std::string text = randomUtf8Text(textRng);
            FindResult want;
            if (!peer.find(text, &want)) continue;
            const FindResult got = zeltest::find(ours.prog, text, 1000);
            ASSERT_EQ(got, want) << "seed " << seed << " pattern #" << n << " '" << pattern << "' options '"
                                 << f.letters << "' text '" << text << "'";
            ++compared;
            if (!want.spans.empty()) ++matched;
        }
    }
    // Look-behinds of different lengths are the only patterns either side
    // refuses; the comparison must cover most patterns, and many matches.
    EXPECT_LT(refusedByUs, kPatterns / 20) << "patterns refused by this library";
    EXPECT_LT(refusedByPeer, kPatterns / 20) << "patterns refused by PCRE2";
    EXPECT_GT(compared, kPatterns * 8);
    EXPECT_GT(matched, compared / 5);
}

// Cases that once went wrong, each answered by PCRE2 in UTF mode at run
// time: matches beginning with a bracket member from U+0080 to U+00FF (the
// first-byte prefilter), groups dropped with a look-around quantified {0}
// (a literal alternation answered without the matcher), caseless code
// points, and look-behinds with fewer characters than bytes before them.
TEST(RegexPcre2Utf, FixedCasesAgree) {
    struct Case {
        const char* pattern;
        const char* options;
        uint32_t pcreFlags;
        const char* text;
    };
    const Case cases[] = {
        {"[\xC3\xA9]", "", 0, "caf\xC3\xA9"},
        {"[\\x{e9}]", "", 0, "caf\xC3\xA9"},
        {"[\xC3\xA9\x61]", "", 0, "\xC3\xA9"},
        {"[\\w\xC3\xA9]+", "", 0, "caf\xC3\xA9"},
        {"[[:alnum:]\xC3\xA9]+", "", 0, "-caf\xC3\xA9-"},
        {"[\\Q\xC3\xA9\xC3\xB1\\E]+", "", 0, "x\xC3\xB1\xC3\xA9"},
        {"[\xC3\xA9]{2,}", "", 0, "x\xC3\xA9\xC3\xA9\xC3\xA9"},
        {"[\xC2\xA9\xC3\xBF]", "", 0, "ab\xC3\xBF"},
        {"(?:[\xC3\xA9]|\xCF\x89)x", "", 0, "\xCF\x89y\xC3\xA9x"},
        {"A|b(?=(a)){0}", "", 0, "A"},
        {"b(?=(a)){0}|A", "", 0, "A"},
        {"A|b(?!(a)){0}", "", 0, "A"},
        {"\\x41|\\x{FF}(?<=(a)){}", "", 0, "A"},
        {"\\x{e9}+", "i", PCRE2_CASELESS, "x\xC3\x89\xC3\xA9"},
        {"[\\x{3b1}-\\x{3c9}]+", "i", PCRE2_CASELESS, "\xCE\xA9\xCF\x89"},
        {"(?<=\\x{3a9})a", "i", PCRE2_CASELESS, "\xCF\x89\x61"},
        {"\\p{Lu}\\p{Ll}", "", 0, "a\xC3\x89\xC3\xA9"},
        // Look-behind bodies that would start inside a character or run
        // past the position.
        {"(?<=\\x{3a9}.)\xE4\xB8\xAD.", "", 0, "\xCE\xA9\xE4\xB8\xAD\xC3\xB1"},
        {"(?<=..)x", "", 0, "\xC3\xA9x"},
        {"(?<!..)x", "", 0, "\xC3\xA9x"},
        {"(?<=..)x", "", 0, "\xE4\xB8\xADx"},
        {"(?<!..)x", "", 0, "\xE4\xB8\xADx"},
        {"(?<=...)x", "", 0, "a\xE4\xB8\xADx"},
        {"(?<=\\p{L}.)x", "", 0, "\xCE\xA9x\xCE\xA9x"},
        {"\xC3\xA9(?(?<=..)a|b)", "", 0, "\xC3\xA9" "b"},
        {"(?<=\\x{e9}.)x", "i", PCRE2_CASELESS, "\xC3\x89x\xC3\xA9\xC3\xA9x"},
        {"(?<=(\xC3\xA9)|(a))x", "", 0, "\xC3\xA9x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pattern '" << c.pattern << "' options '" << c.options << "' text '"
                                        << c.text << "'");
        Pcre2 peer(c.pattern, c.pcreFlags | PCRE2_UTF);
        ASSERT_NE(peer.code, nullptr);
        FindResult want;
        ASSERT_TRUE(peer.find(c.text, &want));
        zeltest::Compiled ours(c.pattern, c.options);
        ASSERT_EQ(ours.status, zelOk);
        EXPECT_EQ(zeltest::find(ours.prog, c.text, 64), want);
    }
}

} // namespace
