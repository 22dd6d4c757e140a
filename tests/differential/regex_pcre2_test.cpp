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
//    conditionals, whose condition syntax differs in detail.
//  - The vertical tab (0x0B), which PCRE2's "\s" contains and this
//    library's does not; no text contains it.
//  - Non-ASCII text and case folding beyond ASCII (PCRE2 without UTF).
//  - Look-behinds whose alternatives have different lengths: PCRE2 accepts
//    them, this library refuses them; a pattern is compared only when both
//    engines compile it, and the test requires most of them to.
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

#include "regex_run.h"
#include "zelch.h"

namespace {

using zeltest::FindResult;

class PatternGenerator {
public:
    explicit PatternGenerator(uint32_t seed) : rng_(seed) {}

    std::string pattern() {
        groups_ = 0;
        closed_.clear();
        return alternation(0).text;
    }

private:
    // A piece of pattern and whether it can match the empty string.
    struct Frag {
        std::string text;
        bool nullable;
    };

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    Frag alternation(int depth) {
        Frag f = sequence(depth);
        while (depth < 3 && pick(5) == 0) {
            const Frag g = sequence(depth);
            f.text += "|" + g.text;
            f.nullable = f.nullable || g.nullable;
        }
        return f;
    }

    Frag sequence(int depth) {
        Frag f{"", true};
        const int n = pick(4) + (depth == 0 ? 1 : 0);
        for (int i = 0; i < n; ++i) {
            const Frag g = item(depth);
            f.text += g.text;
            f.nullable = f.nullable && g.nullable;
        }
        return f;
    }

    Frag item(int depth) {
        switch (pick(10)) {
        case 0: return {anchor(), true};
        case 1:
            if (depth < 3) return {lookaround(depth), true};
            [[fallthrough]];
        default: {
            const bool repeated = pick(3) == 0;
            Frag a = atom(depth);
            if (repeated) {
                bool minZero = false;
                a.text += quantifier(&minZero);
                a.nullable = a.nullable || minZero;
            }
            return a;
        }
        }
    }

    Frag atom(int depth) {
        const bool afterBackref = afterBackref_;
        afterBackref_ = false;
        static const char* const kClasses[] = {"[ab]", "[^a]", "[a-c]", "[^b c]", "[\\d a]", "[A-C1]", "[^\\w]",
                                               "[.]", "[b-c\\s]"};
        static const char* const kShorthands[] = {"\\d", "\\w", "\\s", "\\W", "\\D", "\\S"};
        const int choice = pick(depth < 3 ? 12 : 8);
        if (choice >= 8) return group(choice, depth);
        switch (choice) {
        case 0:
        case 1:
        case 2: {
            char c = "abcA1 "[pick(6)];
            if (c == '1' && afterBackref) c = 'a'; // '\1' then '1' would read as '\11'
            return {std::string(1, c), false};
        }
        case 3:
        case 5: return {pick(2) ? "." : kShorthands[pick(6)], false};
        case 4: return {kClasses[pick(9)], false};
        case 6: return {"ab", false};
        default:
            // Only to groups that cannot capture the empty string.
            if (!closed_.empty()) {
                afterBackref_ = true;
                return {"\\" + std::to_string(closed_[size_t(pick(int(closed_.size())))]), false};
            }
            return {"b", false};
        }
    }

    // Groups: 8, 9 capturing, 10 non-capturing, 11 atomic.
    Frag group(int choice, int depth) {
        const bool capturing = choice == 8 || choice == 9;
        const int number = capturing ? ++groups_ : 0;
        const Frag body = alternation(depth + 1);
        if (capturing) {
            if (!body.nullable) closed_.push_back(number);
            return {"(" + body.text + ")", body.nullable};
        }
        if (choice == 11) return {"(?>" + body.text + ")", body.nullable};
        return {"(?:" + body.text + ")", body.nullable};
    }

    std::string anchor() {
        static const char* const kAnchors[] = {"^", "$", "\\b", "\\B", "\\A", "\\z", "\\Z"};
        return kAnchors[pick(7)];
    }

    std::string lookaround(int depth) {
        static const char* const kBehind[] = {"a", "b", "ab", "[ab]", "\\w", "\\d", " ", "a."};
        // A look-behind drops the body written here, and with it the
        // groups that body opened.
        const int groups = groups_;
        const size_t closed = closed_.size();
        const std::string body = alternation(depth + 1).text;
        const int kind = pick(4);
        if (kind >= 2) {
            groups_ = groups;
            closed_.resize(closed);
        }
        switch (kind) {
        case 0: return "(?=" + body + ")";
        case 1: return "(?!" + body + ")";
        case 2: return std::string("(?<=") + kBehind[pick(8)] + ")";
        default: return std::string("(?<!") + kBehind[pick(8)] + ")";
        }
    }

    std::string quantifier(bool* minZero) {
        static const char* const kQuantifiers[] = {"*", "+", "?", "{2}", "{1,2}", "{0,2}", "{2,}"};
        static const bool kMinZero[] = {true, false, true, false, false, true, false};
        const int i = pick(7);
        *minZero = kMinZero[i];
        std::string q = kQuantifiers[i];
        if (pick(3) == 0) q += "?";
        return q;
    }

    std::mt19937 rng_;
    int groups_ = 0;
    std::vector<int> closed_; // closed groups that never capture the empty string
    bool afterBackref_ = false; // the last atom written was a back-reference
};

std::string randomText(std::mt19937& rng) {
    static const char kAlphabet[] = {'a', 'b', 'c', 'A', 'B', '1', ' ', '\n', '.'};
    std::string s(std::uniform_int_distribution<size_t>(0, 16)(rng), ' ');
    for (char& c : s) c = kAlphabet[std::uniform_int_distribution<size_t>(0, sizeof kAlphabet - 1)(rng)];
    return s;
}

using zeltest::Pcre2;

TEST(RegexPcre2, FirstMatchesAgree) {
    struct Flavour {
        const char* letters;
        uint32_t pcreFlags;
    };
    const Flavour flavours[] = {
        {"", 0},
        {"i", PCRE2_CASELESS},
        {"m", PCRE2_MULTILINE},
        {"s", PCRE2_DOTALL},
        {"ims", PCRE2_CASELESS | PCRE2_MULTILINE | PCRE2_DOTALL},
    };
    const uint32_t seed = 7031;
    PatternGenerator gen(seed);
    std::mt19937 textRng(seed + 1);
    int compared = 0, refusedByUs = 0, refusedByPeer = 0;
    const int kPatterns = 4000;
    for (int n = 0; n < kPatterns; ++n) {
        const std::string pattern = gen.pattern();
        const Flavour& f = flavours[size_t(n) % (sizeof flavours / sizeof flavours[0])];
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
