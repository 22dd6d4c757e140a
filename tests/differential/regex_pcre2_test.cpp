// The regular-expression engine against PCRE2, a test-only peer: random
// patterns from the syntax both engines share, over short ASCII texts, must
// give the same first match with the same groups. PCRE2 runs without UTF
// mode, so both engines see bytes.
//
// Left out, because the engines differ there by design:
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
#include <gtest/gtest.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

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
        return alternation(0);
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    std::string alternation(int depth) {
        std::string s = sequence(depth);
        while (depth < 3 && pick(5) == 0) s += "|" + sequence(depth);
        return s;
    }

    std::string sequence(int depth) {
        std::string s;
        const int n = pick(4) + (depth == 0 ? 1 : 0);
        for (int i = 0; i < n; ++i) s += item(depth);
        return s;
    }

    std::string item(int depth) {
        switch (pick(10)) {
        case 0: return anchor();
        case 1:
            if (depth < 3) return lookaround(depth);
            [[fallthrough]];
        default: {
            std::string a = atom(depth);
            if (pick(3) == 0) a += quantifier();
            return a;
        }
        }
    }

    std::string atom(int depth) {
        static const char* const kClasses[] = {"[ab]", "[^a]", "[a-c]", "[^b c]", "[\\d a]", "[A-C1]", "[^\\w]",
                                               "[.]", "[b-c\\s]"};
        static const char* const kShorthands[] = {"\\d", "\\w", "\\s", "\\W", "\\D", "\\S"};
        switch (pick(depth < 3 ? 12 : 8)) {
        case 0:
        case 1:
        case 2: return std::string(1, "abcA1 "[pick(6)]);
        case 3: return ".";
        case 4: return kClasses[pick(9)];
        case 5: return kShorthands[pick(6)];
        case 6: return "ab";
        case 7:
            // Wrapped, so that a digit after it is not read as part of the number.
            if (!closed_.empty()) return "(?:\\" + std::to_string(closed_[size_t(pick(int(closed_.size())))]) + ")";
            return "b";
        case 8:
        case 9: {
            const int number = ++groups_;
            std::string s = "(" + alternation(depth + 1) + ")";
            closed_.push_back(number);
            return s;
        }
        case 10: return "(?:" + alternation(depth + 1) + ")";
        default: return "(?>" + alternation(depth + 1) + ")";
        }
    }

    std::string anchor() {
        static const char* const kAnchors[] = {"^", "$", "\\b", "\\B", "\\A", "\\z", "\\Z"};
        return kAnchors[pick(7)];
    }

    std::string lookaround(int depth) {
        static const char* const kBehind[] = {"a", "b", "ab", "[ab]", "\\w", "\\d", " ", "a."};
        switch (pick(4)) {
        case 0: return "(?=" + alternation(depth + 1) + ")";
        case 1: return "(?!" + alternation(depth + 1) + ")";
        case 2: return std::string("(?<=") + kBehind[pick(8)] + ")";
        default: return std::string("(?<!") + kBehind[pick(8)] + ")";
        }
    }

    std::string quantifier() {
        static const char* const kQuantifiers[] = {"*", "+", "?", "{2}", "{1,2}", "{0,2}", "{2,}"};
        std::string q = kQuantifiers[pick(7)];
        if (pick(3) == 0) q += "?";
        return q;
    }

    std::mt19937 rng_;
    int groups_ = 0;
    std::vector<int> closed_; // groups whose ")" has been written
};

std::string randomText(std::mt19937& rng) {
    static const char kAlphabet[] = {'a', 'b', 'c', 'A', 'B', '1', ' ', '\n', '.'};
    std::string s(std::uniform_int_distribution<size_t>(0, 16)(rng), ' ');
    for (char& c : s) c = kAlphabet[std::uniform_int_distribution<size_t>(0, sizeof kAlphabet - 1)(rng)];
    return s;
}

struct Pcre2 {
    pcre2_code* code = nullptr;
    pcre2_match_data* md = nullptr;
    uint32_t captures = 0;

    Pcre2(const std::string& pattern, uint32_t flags) {
        int err = 0;
        PCRE2_SIZE at = 0;
        code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.c_str()), pattern.size(), flags, &err, &at,
                             nullptr);
        if (code == nullptr) return;
        pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
        md = pcre2_match_data_create_from_pattern(code, nullptr);
    }
    ~Pcre2() {
        pcre2_match_data_free(md);
        pcre2_code_free(code);
    }
    Pcre2(const Pcre2&) = delete;
    Pcre2& operator=(const Pcre2&) = delete;

    // The first match as records; false when PCRE2 reports an error.
    bool find(const std::string& text, FindResult* out) {
        const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, md, nullptr);
        out->status = zelOk;
        out->spans.clear();
        if (rc == PCRE2_ERROR_NOMATCH) return true;
        if (rc < 0) return false;
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
        const uint32_t pairs = pcre2_get_ovector_count(md);
        for (uint32_t i = 0; i <= captures; ++i) {
            if (i < uint32_t(rc) && i < pairs && ov[2 * i] != PCRE2_UNSET)
                out->spans.push_back({int32_t(ov[2 * i]), int32_t(ov[2 * i + 1] - ov[2 * i])});
            else
                out->spans.push_back({-1, -1});
        }
        return true;
    }
};

struct Ours {
    std::vector<uint64_t> mem;
    ZelRegexProgram* prog = nullptr;
    ZelResult status = zelOk;

    Ours(const std::string& pattern, const char* options) {
        int32_t size = 0;
        status = zelsRegExpGetSize(pattern.c_str(), &size);
        if (status != zelOk) return;
        mem.assign(size_t(size) / 8 + 1, 0);
        prog = reinterpret_cast<ZelRegexProgram*>(mem.data());
        int32_t errOffset = -1;
        status = zelsRegExpInit(pattern.c_str(), options, prog, &errOffset);
    }
};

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
        Ours ours(pattern, f.letters);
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
