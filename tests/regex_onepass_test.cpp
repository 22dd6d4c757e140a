// The one-pass matcher (src/regex/onepass.h) against the plain search: on
// random sequences of the atoms, quantifiers and assertions it takes (and
// some it must refuse), in both text formats, under small match limits and
// on lines longer than the limit, the search with the one-pass answers must
// give the records and statuses of the search that tries every position
// with the backtracking matcher. Which programs are taken is checked on a
// table: a program taken wrongly would answer where the matcher backtracks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "regex/onepass.h"
#include "regex/prefilter.h"
#include "regex/program.h"
#include "regex/program_view.h"
#include "regex/search.h"
#include "regex_run.h"
#include "zelch.h"

namespace {

namespace rx = zel::rx;

using zeltest::Compiled;
using zeltest::GuardedText;

bool takenByOnePass(const ZelRegexProgram* prog, rx::OnePassProgram* out) {
    const rx::ProgramHeader* h = rx::header(prog);
    return rx::ownOnePassPrepare(rx::ProgramView(prog), h->optionFlags, h->slotCount, out);
}

// Every record of the search (repeated with option g), or the status alone
// when it fails; the text lies against an inaccessible page.
std::vector<int64_t> findAll(ZelRegexProgram* prog, const GuardedText& text, bool plain) {
    std::vector<ZelMatchSpan> spans(4096);
    int32_t n = int32_t(spans.size());
    const uint8_t* t = text.data();
    const ZelResult st = plain ? ownRegExpFindPlain(t, text.size(), prog, spans.data(), &n, 1)
                               : ownRegExpFind(t, text.size(), prog, spans.data(), &n, 1);
    std::vector<int64_t> out{int64_t(st), int64_t(n)};
    for (int32_t i = 0; st >= 0 && i < n; ++i) {
        out.push_back(spans[i].data == nullptr ? -1 : int64_t(spans[i].data - t));
        out.push_back(spans[i].length);
    }
    return out;
}

TEST(RegexOnePass, TakesOnlyProgramsWithoutChoices) {
    struct Case {
        const char* pattern;
        const char* options;
        bool taken;
    };
    const Case cases[] = {
        {"^#+ .*$", "gm", true},
        {"\\p{L}+", "g", true},
        {"[\\w.+-]+@[\\w-]+\\.[\\w.-]+", "g", true},
        {"a*b*c*", "g", true},        // the rest after each repeat matches anywhere
        {"\\d+\\b", "g", false},      // \b after a repeat that may give back a digit
        {"[a-zA-Z]+ing", "g", false}, // 'i' is a letter: the run gives back
        {"a+a", "g", false},
        {"a+A", "gi", false}, // under i the 'A' is an 'a'
        {"a+A", "g", true},
        {".*\\n", "gs", false}, // under s '.' takes the line feed
        {".*\\n", "g", true},
        {"\\w+$", "g", true},
        {"\\w+\\s", "g", true},
        {"\\w+\\W", "g", true},
        {"\\S+\\s*x", "g", false}, // x may follow the run directly
        {"a+?b", "g", false},      // lazy
        {"(a)+b", "g", false},     // a capture
        {"(?:a|b)c", "g", false},  // a group
        {"a|b", "g", false},       // alternatives
        {"[\\xE9a]+b", "g", true}, // members beyond ASCII: answered by the matcher when met
        {"[a-z]{2,4}[0-9]", "g", true},
        {"[a-z]{2,4}[c-f]", "g", false},
        {"[a-z]+[0-9]", "gi", false}, // under i a range may take a character beyond ASCII
        {"[a-z]+[\\xE9]", "g", true},
        {"[^0-9]+[a-z]", "g", false},
        {"\\P{L}+a", "g", true},
        {"\\p{L}+\\P{L}", "g", false}, // a byte of 0x80 or more may begin either
        {"x(?=y)", "g", false},        // a look-ahead
    };
    for (const Case& c : cases) {
        Compiled p(c.pattern, c.options);
        ASSERT_NE(p.prog, nullptr) << c.pattern;
        rx::OnePassProgram op;
        EXPECT_EQ(takenByOnePass(p.prog, &op), c.taken) << c.pattern << " /" << c.options;
    }
}

const char* const kAtoms[] = {"a",       "#",        " ",      "x",      "\\.",     "@",        "ab",    "\\d",
                              "\\w",     "\\s",      "\\D",    "\\W",    "\\S",     ".",        "[a-z]", "[\\w.+-]",
                              "[^\\s#]", "[A-Z0-9]", "\\p{L}", "\\P{L}", "\\p{Lu}", "[\\xE9a]", "\\n",   "\\xAA"};
const char* const kQuantifiers[] = {"", "", "+", "+", "*", "?", "{2,4}", "{3}", "{0,2}", "{1,}", "+?"};
const char* const kAssertions[] = {"^", "$", "\\A", "\\z", "\\Z", "\\b", "\\B"};
const char* const kWords[] = {"##",   "# ",       "#",     "\n",     "caf\xC3\xA9", "\xC3", "a\xAA",
                              "\xAA", "\xC3\xBC", "a@b.c", "12.3",   "  ",          "x",    "\xE2\x84\xAA",
                              "AbC",  "ab",       "\xFF",  "HOLMES", "_",           "\xE9"};

std::string randomPattern(std::mt19937& rng) {
    std::string p;
    const int n = 1 + int(rng() % 5);
    for (int k = 0; k < n; ++k) {
        if (rng() % 5 == 0) {
            p += kAssertions[rng() % (sizeof kAssertions / sizeof kAssertions[0])];
            continue;
        }
        const std::string atom = kAtoms[rng() % (sizeof kAtoms / sizeof kAtoms[0])];
        p += atom;
        if (atom != "ab") p += kQuantifiers[rng() % (sizeof kQuantifiers / sizeof kQuantifiers[0])];
    }
    return p;
}

// One text in eight is long enough for the vector runs (from
// kOnePassVectorText bytes on).
std::string randomText(std::mt19937& rng) {
    std::string t;
    const int n = rng() % 8 == 0 ? 400 + int(rng() % 300) : int(rng() % 14);
    for (int k = 0; k < n; ++k) {
        t += kWords[rng() % (sizeof kWords / sizeof kWords[0])];
        if (rng() % 3 == 0) t += ' ';
    }
    // Now and then a run longer than the small limits (the match limit then
    // cuts the matcher short, and the one-pass matcher must leave it the
    // answer).
    if (rng() % 6 == 0) t.insert(rng() % (t.size() + 1), std::string(30 + rng() % 40, "a#x "[rng() % 4]));
    return t;
}

TEST(RegexOnePass, RandomProgramsMatchAsThePlainSearch) {
    std::mt19937 rng(20261225);
    const char* const options[] = {"g", "gi", "gm", "gs", "gim", "", "m"};
    const int32_t limits[] = {10000, 10000, 40, 7, 3};
    int compared = 0, taken = 0, matched = 0, takenMatched = 0, longTaken = 0;
    for (int round = 0; round < 6000; ++round) {
        const std::string pattern = randomPattern(rng);
        const char* opt = options[rng() % (sizeof options / sizeof options[0])];
        Compiled c(pattern, opt);
        if (c.prog == nullptr) continue;
        ASSERT_EQ(zelsRegExpSetMatchLimit(limits[rng() % 5], c.prog), zelOk);
        ASSERT_EQ(zelsRegExpSetFormat(int32_t(rng() % 2), c.prog), zelOk);
        rx::OnePassProgram op;
        const bool isTaken = takenByOnePass(c.prog, &op);
        if (isTaken) ++taken;
        // The compiler keeps the steps of every program taken; a copy
        // without them prepares its steps in each call.
        ASSERT_EQ(rx::ownKeptOnePass(c.prog) != nullptr, isTaken) << pattern << " /" << opt;
        std::vector<uint64_t> lostMem(c.mem);
        auto* lost = reinterpret_cast<ZelRegexProgram*>(lostMem.data());
        std::memset(rx::slotTable(lost) + rx::kStartFactsSlot - rx::ownOnePassKeptSlots(), zeltest::kFill,
                    size_t(rx::ownOnePassKeptSlots()) * sizeof(ZelMatchSpan));
        ASSERT_EQ(rx::ownKeptOnePass(lost), nullptr);
        for (int t = 0; t < 4; ++t) {
            const GuardedText text(randomText(rng));
            const std::vector<int64_t> plain = findAll(c.prog, text, true);
            ASSERT_EQ(findAll(c.prog, text, false), plain)
                << pattern << " /" << opt << " limit " << rx::header(c.prog)->matchLimit << " format "
                << rx::header(c.prog)->outputFormat << " on \"" << text.str() << "\"";
            if (isTaken) {
                ASSERT_EQ(findAll(lost, text, false), plain) << pattern << " /" << opt << " without kept steps";
            }
            ++compared;
            if (isTaken && text.size() >= rx::kOnePassVectorText) ++longTaken;
            if (plain.size() > 2) {
                ++matched;
                if (isTaken) ++takenMatched;
            }
        }
    }
    // The draw must reach the one-pass matcher often, with matches.
    std::printf(
        "compared %d searches, %d programs taken by the one-pass matcher, %d searches with matches (%d "
        "of them taken), %d long texts taken\n",
        compared, taken, matched, takenMatched, longTaken);
    EXPECT_GT(taken, 1500);
    EXPECT_GT(longTaken, 1000);
    EXPECT_GT(takenMatched, 3000);
    EXPECT_GT(compared, 20000);
}

// Lines longer than the match limit allows: the matcher's answer (a cut
// search finds no match on such a line) stands.
TEST(RegexOnePass, LongMatchesKeepTheLimitsAnswer) {
    const std::string line = "# " + std::string(300, 'x');
    const std::string text = line + "\n## short\n" + line;
    for (int32_t limit : {2, 5, 64, 200, 299, 300, 301, 302, 303, 304, 305, 400, 10000}) {
        Compiled c("^#+ .*$", "gm");
        ASSERT_NE(c.prog, nullptr);
        ASSERT_EQ(zelsRegExpSetMatchLimit(limit, c.prog), zelOk);
        const GuardedText g(text);
        const std::vector<int64_t> plain = findAll(c.prog, g, true);
        EXPECT_EQ(findAll(c.prog, g, false), plain) << "limit " << limit;
        if (limit == 10000) {
            EXPECT_EQ(plain[1], 3);
        }
    }
}

} // namespace
