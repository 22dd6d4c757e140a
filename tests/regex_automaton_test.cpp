// The relaxed automaton against the plain matcher: on random patterns (every
// item kind, groups, look-arounds, back-references, conditionals, anchors,
// options, UTF-8 members) and random texts, every start where the matcher
// finds a match is one the automaton's scan allows, and its earliest end
// does not lie after that match's end. Then the backtracking classics on
// their hostile texts, where the scan proves that no match can begin (or
// that only the empty match at the end can), and a program too large to
// take.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "guard_buffer.h"
#include "isa_levels.h"
#include "regex_run.h"
#include "regex/automaton.h"
#include "regex/prefilter.h"
#include "regex/prefilter_literal.h"
#include "regex/program.h"
#include "regex/match_internal.h"
#include "regex/search.h"
#include "strings/ascii.h"
#include "zelch.h"

namespace {

namespace rx = zel::rx;
using zel::rx::RegexInstruction;

using zeltest::Compiled;

bool buildFor(const Compiled& c, rx::RelaxedAutomaton* a) {
    return rx::ownAutomatonBuild(rx::code(c.prog), rx::header(c.prog)->instrCount, rx::header(c.prog)->optionFlags, a);
}

// The first match of the plain search in text[0..len): its start and end,
// or {-1, -1} (also for the unset record the search reports when it finds
// nothing, as for an empty text).
std::pair<int32_t, int32_t> plainFirst(ZelRegexProgram* prog, const uint8_t* text, int32_t len) {
    ZelMatchSpan sp[4];
    int32_t n = 1;
    if (ownRegExpFindPlain(text, len, prog, sp, &n, 0) < 0 || n < 1 || sp[0].data == nullptr) return {-1, -1};
    const int32_t at = int32_t(sp[0].data - text);
    return {at, at + sp[0].length};
}

const char* const kAtoms[] = {
    "a", "b", "c", "ab", "A", ".", "[ab]", "[^a]", "[a-c]", "[[:alpha:]]", "[[:^digit:]]", "\\w", "\\W", "\\d",
    "\\s", "\\S", "\xC3\xA9", "[\xC3\xA9x]", "[\xC3\xA0-\xC3\xBF]", "\\x{100}", "[\\x{100}-\\x{200}]", "\\pL",
    "\\p{Lu}", "\\P{L}", "\\p{Latin}", "\\p{InBasicLatin}", "\\X", "\\C", "[\\w\\s]", "\\n", "^", "$", "\\b",
    "\\B", "\\A", "\\z", "\\Z", "\\G", "(?i)", "(?s)", "(?m)", "(?-i)", "\\1", "(a|b)\\1", "(\\w+)\\1",
};
const char* const kQuantifiers[] = {"", "", "", "*", "+", "?", "{2}", "{1,3}", "{0,12}", "{9,}", "*?", "+?", "??"};

std::string randomPattern(std::mt19937& rng, int depth) {
    std::string p;
    const int items = 1 + int(rng() % 4);
    for (int k = 0; k < items; ++k) {
        const uint32_t r = rng() % 16;
        std::string item;
        if (depth < 3 && r < 5) {
            static const char* const kOpen[] = {"(", "(?:", "(?>", "(?=", "(?!", "(?i:", "(?<=a)", "(?<!b)",
                                                "(?(1)", "(?(?=a)"};
            const char* open = kOpen[rng() % 10];
            if (open[std::strlen(open) - 1] == ')') {
                item = open; // a fixed look-behind
            } else {
                item = std::string(open) + randomPattern(rng, depth + 1);
                if (rng() % 2) item += "|" + randomPattern(rng, depth + 1);
                item += ")";
            }
        } else {
            item = kAtoms[rng() % (sizeof kAtoms / sizeof kAtoms[0])];
        }
        p += item + kQuantifiers[rng() % (sizeof kQuantifiers / sizeof kQuantifiers[0])];
    }
    if (depth == 0 && rng() % 4 == 0) p += "|" + randomPattern(rng, 1);
    return p;
}

std::string randomText(std::mt19937& rng) {
    static const char* const kPieces[] = {"a", "b", "c", "A", "B", "\n", " ", "1", "_", "\xC3\xA9", "\xC4\x80",
                                          "\xFF", "\xCC\x81", "ab"};
    std::string t;
    const int n = int(rng() % 10);
    for (int i = 0; i < n; ++i) t += kPieces[rng() % (sizeof kPieces / sizeof kPieces[0])];
    return t;
}

TEST(RegexAutomaton, NeverRejectsAStartWhereTheMatcherMatches) {
    std::mt19937 rng(20261225u);
    static rx::RelaxedAutomaton a;
    int built = 0, refused = 0, matches = 0, proofs = 0;
    const char* const kLetters[] = {"", "i", "s", "m", "im"};
    for (int iter = 0; iter < 10000; ++iter) {
        const std::string pattern = randomPattern(rng, 0);
        const char* letters = kLetters[rng() % 5];
        Compiled c(pattern, letters);
        if (c.prog == nullptr) continue;
        std::memset(&a, 0xCD, sizeof a);
        if (!buildFor(c, &a)) {
            ++refused;
            continue;
        }
        ++built;
        // Bytes of one class are taken alike by every byte node; the line
        // feed has a class of its own.
        {
            int representative[256];
            for (int& r : representative) r = -1;
            for (int b = 0; b < 256; ++b) {
                const int k = a.byteClass[b];
                ASSERT_LT(k, a.classCount);
                if (representative[k] < 0) representative[k] = b;
                const int r = representative[k];
                ASSERT_TRUE(b == r || (b != 0x0A && r != 0x0A)) << pattern;
                for (int32_t n = 0; n < a.nodeCount; ++n) {
                    if (a.kind[n] != rx::kNodeByte) continue;
                    ASSERT_EQ((a.sets[n][b >> 6] >> (b & 63)) & 1, (a.sets[n][r >> 6] >> (r & 63)) & 1) << pattern;
                }
            }
        }
        for (int t = 0; t < 6; ++t) {
            const std::string text = randomText(rng);
            const auto* s = reinterpret_cast<const uint8_t*>(text.data());
            const auto len = int32_t(text.size());
            // Every suffix as a whole text of its own.
            for (int32_t k = 0; k <= len; ++k) {
                const auto [m, e] = plainFirst(c.prog, s + k, len - k);
                const rx::AutomatonScan first = rx::ownAutomatonScan(a, s + k, len - k, 0);
                // The DFA's bound lies below the exact earliest start, and
                // both scans agree on the earliest end.
                const rx::AutomatonScan exact = rx::ownAutomatonScanExact(a, s + k, len - k, 0);
                ASSERT_EQ(first.end, exact.end) << "/" << pattern << "/" << letters;
                ASSERT_EQ(first.start < 0, exact.start < 0) << "/" << pattern << "/" << letters;
                ASSERT_LE(first.start, exact.start) << "/" << pattern << "/" << letters;
                ASSERT_LE(exact.start, exact.end) << "/" << pattern << "/" << letters;
                if (m < 0) {
                    if (first.start < 0) ++proofs;
                    continue;
                }
                ++matches;
                ASSERT_GE(first.start, 0) << "/" << pattern << "/" << letters << " on \"" << text.substr(size_t(k))
                                          << "\": match at " << m << " but the scan finds no start";
                ASSERT_LE(first.start, m) << "/" << pattern << "/" << letters << " on \"" << text.substr(size_t(k))
                                          << "\"";
                ASSERT_LE(exact.start, m);
                const rx::AutomatonScan at = rx::ownAutomatonScan(a, s + k, len - k, m);
                ASSERT_EQ(rx::ownAutomatonScanExact(a, s + k, len - k, m).start, m);
                ASSERT_TRUE(rx::ownAutomatonMayMatchAt(a, s + k, len - k, m))
                    << "/" << pattern << "/" << letters << " on \"" << text.substr(size_t(k)) << "\"";
                ASSERT_EQ(at.start, m) << "/" << pattern << "/" << letters << " on \"" << text.substr(size_t(k))
                                       << "\": the scan from " << m << " skips the match there";
                ASSERT_GE(at.end, m);
                ASSERT_LE(at.end, e) << "/" << pattern << "/" << letters << " on \"" << text.substr(size_t(k))
                                     << "\": earliest end after the match's end";
            }
        }
    }
    // The test means something only if most patterns were taken, matches
    // were checked and some texts were proved to have none.
    EXPECT_GT(built, 4000);
    EXPECT_GT(matches, 50000);
    EXPECT_GT(proofs, 20000);
    std::printf("regex_automaton_test: %d patterns built, %d refused, %d matches checked, %d no-match proofs\n",
                built, refused, matches, proofs);
}

// Unicode properties on their own and inside brackets: the automaton takes
// their ASCII members exactly (and any byte from 0x80 on), and a category
// item answers ASCII from the set the compiler kept with it. On texts of
// ASCII letters, digits, punctuation, multi-byte letters, marks and invalid
// bytes, no suffix start where the plain matcher matches is ruled out; the
// kept set is the member test's answer for every ASCII character; and the
// search, with the set and with it taken away, reports what the plain
// search does, under small match limits too.
TEST(RegexAutomaton, PropertyItemsKeepEveryMatch) {
    const char* const patterns[] = {
        "\\p{L}+",        "\\pL",          "\\p{Lu}\\p{Ll}+", "\\P{L}+",       "\\p{N}",      "\\p{Nd}+",
        "\\P{Nd}",        "\\p{Zs}",       "\\p{P}+",         "\\pC",          "\\p{Cc}+",    "\\p{Cn}",
        "\\p{Latin}+",    "\\P{Latin}",    "\\p{Common}+",    "\\p{InBasicLatin}+", "\\P{InBasicLatin}",
        "[\\p{L}\\d]+",   "[^\\p{L}]+",    "[\\P{L}_]",       "[\\p{Lu}\\p{Nd}]+", "[x\\p{Greek}]+",
        "[^\\P{Lu}]",     "\\p{L}+\\s+\\p{Lu}", "(\\p{L}+\\s?)*$", "\\p{L}{2,4}\\P{L}", "(?i)\\p{Lu}+",
    };
    const char* const pieces[] = {"a", "Z", "q", "7", "0", " ", "\t", "\n", "!", "_", "-", "\x7F", "\x01",
                                  "\xC3\xA9", "\xC3\x89", "\xC4\x80", "\xCE\xB1", "\xD0\x94", "\xE4\xB8\xAD",
                                  "\xF0\x9D\x90\x80", "\xCC\x81", "\xE2\x80\x83", "\xFF", "\xC3", "\x80", "\xAA"};
    std::mt19937 rng(51u);
    static rx::RelaxedAutomaton a;
    int checkedStarts = 0, searches = 0, withSet = 0;
    for (const char* pattern : patterns) {
        SCOPED_TRACE(pattern);
        Compiled c(pattern, "g"), bare(pattern, "g");
        ASSERT_NE(c.prog, nullptr);
        ASSERT_TRUE(buildFor(c, &a));
        // The kept ASCII set of each category item outside a bracket.
        const int32_t count = rx::header(c.prog)->instrCount;
        for (int32_t i = 0; i < count; ++i) {
            const RegexInstruction& in = rx::code(c.prog)[i];
            if (in.opcode == rx::OP_CLASS) {
                i += rx::classMemberCount(in);
                continue;
            }
            if (in.opcode != rx::OP_UCATEGORY) continue;
            const rx::AsciiSet* set = rx::categoryBitmap(in);
            ASSERT_NE(set, nullptr) << "item " << i;
            ++withSet;
            for (uint32_t ch = 0; ch < 0x80; ++ch)
                ASSERT_EQ(set->has(uint8_t(ch)), rx::ownRegExpMemberTest(ch, &in, 0) >= 0) << "char " << ch;
            rx::code(bare.prog)[i].ptr = nullptr;
        }
        for (int t = 0; t < 60; ++t) {
            std::string text;
            const int n = int(rng() % 12);
            for (int k = 0; k < n; ++k) text += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
            const auto* s = reinterpret_cast<const uint8_t*>(text.data());
            const auto len = int32_t(text.size());
            for (int32_t k = 0; k <= len; ++k) {
                const int32_t m = plainFirst(c.prog, s + k, len - k).first;
                if (m < 0) continue;
                ++checkedStarts;
                const rx::AutomatonScan r = rx::ownAutomatonScan(a, s + k, len - k, 0);
                ASSERT_GE(r.start, 0) << "on \"" << text.substr(size_t(k)) << "\"";
                ASSERT_LE(r.start, m) << "on \"" << text.substr(size_t(k)) << "\"";
                ASSERT_TRUE(rx::ownAutomatonMayMatchAt(a, s + k, len - k, m)) << "on \"" << text.substr(size_t(k)) << "\"";
            }
            for (const int32_t limit : {10000, 5, 2}) {
                ASSERT_EQ(zelsRegExpSetMatchLimit(limit, c.prog), zelOk);
                ASSERT_EQ(zelsRegExpSetMatchLimit(limit, bare.prog), zelOk);
                std::vector<ZelMatchSpan> want(64), got(64), without(64);
                int32_t nw = 64, ng = 64, nb = 64;
                const ZelResult sw = ownRegExpFindPlain(s, len, c.prog, want.data(), &nw, 1);
                const ZelResult sg = ownRegExpFind(s, len, c.prog, got.data(), &ng, 1);
                const ZelResult sb = ownRegExpFind(s, len, bare.prog, without.data(), &nb, 1);
                ASSERT_EQ(sg, sw) << "on \"" << text << "\" limit " << limit;
                ASSERT_EQ(sb, sw) << "on \"" << text << "\" limit " << limit;
                if (sw < 0) continue;
                ASSERT_EQ(ng, nw);
                ASSERT_EQ(nb, nw);
                for (int32_t i = 0; i < nw; ++i) {
                    ASSERT_EQ(got[size_t(i)].data, want[size_t(i)].data) << "record " << i << " on \"" << text << "\"";
                    ASSERT_EQ(got[size_t(i)].length, want[size_t(i)].length);
                    ASSERT_EQ(without[size_t(i)].data, want[size_t(i)].data) << "record " << i;
                    ASSERT_EQ(without[size_t(i)].length, want[size_t(i)].length);
                }
                ++searches;
            }
        }
    }
    EXPECT_GT(withSet, 15);
    EXPECT_GT(checkedStarts, 3000);
    EXPECT_GT(searches, 4000);
}

// Programs whose matches all end at the text's end, or before a final line
// feed (none of these begins with a literal, so each keeps a DFA): the kept DFA says so, and when no byte a match may end with stands
// right before those positions the filter offers only them. The search
// then reports exactly what the plain search does, under small limits too
// (the classic (\w+\s?)*$ on a run that ends with "!" is answered by the
// empty match at the end).
TEST(RegexAutomaton, EndAnchoredProgramsTryOnlyTheEnd) {
    struct Case {
        const char* pattern;
        const char* letters;
        int32_t endAnchor;
    };
    const Case cases[] = {
        {"(\\w+\\s?)*$", "", rx::kEndTextOrFinalLineFeed},
        {"(\\w+\\s?)*$", "m", rx::kEndAnywhere},
        {"(?m)[a]+$", "", rx::kEndAnywhere},
        {"\\w+\\z", "m", rx::kEndText},
        {"(a|b)*\\z", "", rx::kEndText},
        {"[a]+$|[b]\\Z", "", rx::kEndTextOrFinalLineFeed},
        {"[a]+$|[b]", "", rx::kEndAnywhere},
        {"\\w+(?=$)", "", rx::kEndAnywhere},
        {"\\w$b", "", rx::kEndAnywhere},
        {"x*$", "i", rx::kEndTextOrFinalLineFeed},
        {"[^!]*\\z", "s", rx::kEndText},
        {"(?:\\n|a)*$", "", rx::kEndTextOrFinalLineFeed},
        {"^(\\w+\\s?)+$", "", rx::kEndTextOrFinalLineFeed}, // anchored: one candidate
        {"^[ab]*\\z", "", rx::kEndText},
    };
    const char* const pieces[] = {"a", "b", "!", "\n", " ", "x", "\xC3\xA9"};
    std::mt19937 rng(7u);
    int compared = 0, endOnly = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.pattern) + " /" + k.letters);
        Compiled c(k.pattern, (std::string("g") + k.letters).c_str());
        ASSERT_NE(c.prog, nullptr);
        rx::KeptDfa dfa;
        ASSERT_TRUE(rx::ownKeptDfa(c.prog, &dfa));
        EXPECT_EQ(dfa.endAnchor, k.endAnchor);
        const rx::RelaxedAutomaton* a = rx::ownKeptAutomaton(c.prog);
        ASSERT_NE(a, nullptr);
        for (int t = 0; t < 300; ++t) {
            std::string text;
            const int n = int(rng() % 9);
            for (int i = 0; i < n; ++i) text += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
            const auto* s = reinterpret_cast<const uint8_t*>(text.data());
            const auto len = int32_t(text.size());
            // The filter's first candidate never passes the plain search's
            // first match.
            const int32_t m = plainFirst(c.prog, s, len).first;
            rx::AutomatonFilter f;
            f.reset(a, s, len, nullptr, &dfa);
            const int32_t q = f.next(0);
            if (m >= 0) {
                ASSERT_GE(q, 0) << "on \"" << text << "\"";
                ASSERT_LE(q, m) << "on \"" << text << "\"";
                ASSERT_TRUE(f.mayMatchAt(m)) << "on \"" << text << "\"";
            }
            if (k.endAnchor != rx::kEndAnywhere && q >= len - 1 && len >= 2) ++endOnly;
            for (const int32_t limit : {10000, 3}) {
                ASSERT_EQ(zelsRegExpSetMatchLimit(limit, c.prog), zelOk);
                std::vector<ZelMatchSpan> want(64), got(64);
                int32_t nw = 64, ng = 64;
                const ZelResult sw = ownRegExpFindPlain(s, len, c.prog, want.data(), &nw, 1);
                const ZelResult sg = ownRegExpFind(s, len, c.prog, got.data(), &ng, 1);
                ASSERT_EQ(sg, sw) << "on \"" << text << "\" limit " << limit;
                if (sw < 0) continue;
                ASSERT_EQ(ng, nw) << "on \"" << text << "\" limit " << limit;
                for (int32_t i = 0; i < nw; ++i) {
                    ASSERT_EQ(got[size_t(i)].data, want[size_t(i)].data) << "record " << i << " on \"" << text << "\"";
                    ASSERT_EQ(got[size_t(i)].length, want[size_t(i)].length) << "record " << i;
                }
                ++compared;
            }
        }
    }
    EXPECT_GT(endOnly, 300);
    EXPECT_GT(compared, 7000);
}

// Long runs that keep the kept DFA in one state are passed over by the
// vector byte-set scan; on texts of long runs (of letters, spaces, a
// multi-byte letter, line feeds) with a different byte here and there,
// the kept scan answers every question as the lazy DFA does.
TEST(RegexAutomaton, KeptDfaPassesLongRunsLikeTheLazyOne) {
    const char* const patterns[] = {"(\\w+\\s?)*$", "\\w+\\s+Holmes", "[a-z]+ing", "(a|b)*c", "[xy][^x]*x",
                                    "\\p{L}+!", ".*z", "(?s).*z", "(?:a|b\\s)+c", "[ab]+$"};
    const char* const runs[] = {"a", "b", " ", "\n", "ab", "\xC3\xA9", "x"};
    const char* const singles[] = {"!", "c", "z", "x", "Holmes", "ing", "\n", "\xFF"};
    std::mt19937 rng(97u);
    static rx::RelaxedAutomaton a;
    int compared = 0, longRuns = 0;
    for (const char* pattern : patterns) {
        SCOPED_TRACE(pattern);
        Compiled c(pattern, "");
        ASSERT_NE(c.prog, nullptr);
        ASSERT_TRUE(buildFor(c, &a));
        rx::KeptDfa dfa;
        ASSERT_TRUE(rx::ownKeptDfa(c.prog, &dfa));
        for (int t = 0; t < 40; ++t) {
            std::string text;
            const int pieces = 1 + int(rng() % 5);
            for (int k = 0; k < pieces; ++k) {
                const int n = int(rng() % 300);
                if (n >= 64) ++longRuns;
                const char* r = runs[rng() % (sizeof runs / sizeof runs[0])];
                for (int i = 0; i < n; ++i) text += r;
                if (rng() % 2) text += singles[rng() % (sizeof singles / sizeof singles[0])];
            }
            const auto* s = reinterpret_cast<const uint8_t*>(text.data());
            const auto len = int32_t(text.size());
            for (int q = 0; q < 6; ++q) {
                const int32_t from = len == 0 ? 0 : int32_t(rng() % uint32_t(len + 1));
                const int32_t last = q % 2 == 0 ? len : from + int32_t(rng() % 200);
                const rx::AutomatonScan kept = rx::ownAutomatonScanWindow(a, s, len, from, last, nullptr, &dfa);
                const rx::AutomatonScan lazy = rx::ownAutomatonScanWindow(a, s, len, from, last, nullptr, nullptr);
                ASSERT_EQ(kept.start, lazy.start) << "from " << from << " to " << last << " in " << len;
                ASSERT_EQ(kept.end, lazy.end) << "from " << from << " to " << last << " in " << len;
                ++compared;
            }
        }
    }
    EXPECT_GT(longRuns, 500);
    EXPECT_EQ(compared, 2400);
}

// The complete DFA kept in the program answers every window question as
// the lazy DFA does, and a window holds a start exactly when the exact
// scan's earliest start at or after its first position lies in it.
TEST(RegexAutomaton, KeptDfaAnswersLikeTheLazyOne) {
    std::mt19937 rng(20261225);
    static rx::RelaxedAutomaton a;
    alignas(32) static uint8_t area[22016];
    int kept = 0, tooLarge = 0, windows = 0, withStart = 0;
    const char* const kLetters[] = {"", "i", "s", "m", "im"};
    for (int iter = 0; iter < 5000; ++iter) {
        const std::string pattern = randomPattern(rng, 0);
        const char* letters = kLetters[rng() % 5];
        Compiled c(pattern, letters);
        if (c.prog == nullptr || !buildFor(c, &a)) continue;
        uint16_t init[3];
        int32_t states = 0;
        std::memset(area, 0xCD, sizeof area);
        if (rx::ownBuildKeptDfa(a, area, int32_t(sizeof area), init, &states) == 0) {
            ++tooLarge;
            continue;
        }
        ++kept;
        const rx::KeptDfa dfa = rx::ownKeptDfaAt(a, area, states, init);
        for (int t = 0; t < 4; ++t) {
            const std::string text = randomText(rng);
            const auto* s = reinterpret_cast<const uint8_t*>(text.data());
            const auto len = int32_t(text.size());
            for (int32_t from = 0; from <= len; ++from) {
                const rx::AutomatonScan whole = rx::ownAutomatonScan(a, s, len, from, nullptr, &dfa);
                const rx::AutomatonScan lazyWhole = rx::ownAutomatonScan(a, s, len, from);
                ASSERT_EQ(whole.start, lazyWhole.start) << "/" << pattern << "/" << letters << " from " << from;
                ASSERT_EQ(whole.end, lazyWhole.end) << "/" << pattern << "/" << letters << " from " << from;
                const int32_t earliest = rx::ownAutomatonScanExact(a, s, len, from).start;
                // The probe of one start: the exact answer, or undecided
                // only when its limit came first.
                for (const int32_t limit : {len + 1, from + 1, from + 2}) {
                    int32_t stop = -1;
                    const int32_t k = rx::ownKeptProbe(dfa, s, len, from, limit, &stop);
                    ASSERT_GE(stop, from);
                    ASSERT_LE(stop, len);
                    if (limit > len) {
                        ASSERT_NE(k, -1) << "/" << pattern << "/" << letters << " at " << from;
                    }
                    if (k != -1) {
                        ASSERT_EQ(k == 1, earliest == from)
                            << "/" << pattern << "/" << letters << " on \"" << text << "\" at " << from;
                    } else {
                        ASSERT_EQ(stop, limit);
                    }
                }
                for (const int32_t last : {from, from + 1, from + 3, len}) {
                    const rx::AutomatonScan w = rx::ownAutomatonScanWindow(a, s, len, from, last, nullptr, &dfa);
                    const rx::AutomatonScan lw = rx::ownAutomatonScanWindow(a, s, len, from, last, nullptr, nullptr);
                    ++windows;
                    ASSERT_EQ(w.start, lw.start) << "/" << pattern << "/" << letters << " [" << from << "," << last << "]";
                    ASSERT_EQ(w.end, lw.end) << "/" << pattern << "/" << letters << " [" << from << "," << last << "]";
                    const bool inWindow = earliest >= 0 && earliest <= last;
                    ASSERT_EQ(w.start >= 0, inWindow)
                        << "/" << pattern << "/" << letters << " on \"" << text << "\" [" << from << "," << last
                        << "]: earliest relaxed start " << earliest;
                    if (inWindow) {
                        ++withStart;
                        ASSERT_LE(w.start, earliest);
                        ASSERT_GE(w.start, from);
                    }
                    ASSERT_EQ(rx::ownAutomatonMayMatchAt(a, s, len, from, nullptr, &dfa), earliest == from)
                        << "/" << pattern << "/" << letters << " at " << from;
                }
            }
        }
    }
    EXPECT_GT(kept, 2000);
    EXPECT_GT(withStart, windows / 10);
    std::printf("regex_automaton_test: %d kept DFAs (%d too large), %d windows compared\n", kept, tooLarge, windows);
}

// The byte every match holds, the bytes that may come before its first
// occurrence, and whether a match may begin with it.
TEST(RegexAutomaton, RequiredByteAndTheBytesBeforeIt) {
    struct Row {
        const char* pattern;
        int byte;          // -1: none
        bool mayStart;
        const char* in;    // bytes that must be in the set before it
        const char* notIn; // bytes that must not be
    };
    const Row rows[] = {
        {"[\\w.+-]+@[\\w-]+\\.[\\w.-]+", '@', false, "az09_.+-", "@ \n:"},
        {"\\w+://\\S+", '/', false, "aZ9_:", "/ "},
        {"(?:\\d{1,3}\\.){3}\\d{1,3}", '.', false, "09", ". a"},
        {"[a-zA-Z]+ing", 'g', true, "azAZ", "g 0"},
        {"\\w+\\s+Holmes", 'H', true, "a Z\n\t_", "H."},
        {"$\\n", '\n', true, "", "\na"},
        {"a|b", -1, false, "", ""},
        {"x*", -1, false, "", ""},
        {"(a)\\1@", '@', false, "a\xFF ", ""}, // a back-reference may be any text
        {"(?=x)@y", '@', true, "", "x"},
    };
    static rx::RelaxedAutomaton a;
    for (const Row& r : rows) {
        Compiled c(r.pattern, "");
        ASSERT_NE(c.prog, nullptr) << r.pattern;
        ASSERT_TRUE(buildFor(c, &a)) << r.pattern;
        const rx::RequiredByte q = rx::ownRequiredByte(a);
        ASSERT_EQ(q.byte, r.byte) << r.pattern;
        if (r.byte < 0) continue;
        EXPECT_EQ(q.mayStart, r.mayStart) << r.pattern;
        auto has = [&](uint8_t b) { return ((q.before[b >> 6] >> (b & 63)) & 1) != 0; };
        for (const char* b = r.in; *b != 0; ++b) EXPECT_TRUE(has(uint8_t(*b))) << r.pattern << " '" << *b << "'";
        for (const char* b = r.notIn; *b != 0; ++b) EXPECT_FALSE(has(uint8_t(*b))) << r.pattern << " '" << *b << "'";
    }
}

// The filters built on the kept DFA (the required byte or tail literal with
// the run before it, line starts by their first byte, the exact bound near
// a match) never change a search: patterns of the benchmark's kind on long
// random texts of their own pieces, against the plain search.
TEST(RegexAutomaton, RequiredTextAndLineFiltersKeepEverySearch) {
    const char* const patterns[] = {
        "[\\w.+-]+@[\\w-]+\\.[\\w.-]+", "[\\w]+://[^/\\s?#]+[^\\s?#]+(?:\\?[^\\s#]*)?(?:#[^\\s]*)?",
        "(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)",
        "\\w+\\s+Holmes", "[a-zA-Z]+ing", "^#+ .*$", "^[#a]+ ?$", "$\\n", "a.*@", "(?<=a)@b", "@\\b", "\\d+\\.",
        "(?i)ing", "x|@y", "(a+)+b", "^.*Holmes", "#+\\s", "\\bHo",
    };
    static const char* const kPieces[] = {"a", "b", "x", "@", ".", ":", "//", "/", "#", "# ", "1", "25", "255",
                                          "9", " ", "\n", "ing", "Holmes", "ho", "\xC3\xA9", "\xA9", "?", "-"};
    std::mt19937 rng(1225u);
    int compared = 0, matched = 0;
    for (const char* pattern : patterns) {
        for (const char* letters : {"g", "gm", "gi", "gs"}) {
            Compiled c(pattern, letters);
            ASSERT_NE(c.prog, nullptr) << pattern;
            for (int32_t format : {0, 1}) {
                ASSERT_EQ(zelsRegExpSetFormat(format, c.prog), zelOk);
                for (int t = 0; t < 60; ++t) {
                    std::string text;
                    const int n = int(rng() % 80);
                    for (int i = 0; i < n; ++i) text += kPieces[rng() % (sizeof kPieces / sizeof kPieces[0])];
                    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
                    const auto len = int32_t(text.size());
                    ZelMatchSpan x[64], y[64];
                    int32_t nx = 64, ny = 64;
                    const ZelResult rx_ = ownRegExpFindPlain(s, len, c.prog, x, &nx, 0);
                    const ZelResult ry = zelsRegExpFind_8u(s, len, c.prog, y, &ny);
                    ++compared;
                    ASSERT_EQ(rx_, ry) << "/" << pattern << "/" << letters << " on \"" << text << "\"";
                    ASSERT_EQ(nx, ny) << "/" << pattern << "/" << letters << " format " << format << " on \"" << text
                                      << "\"";
                    if (nx > 0) ++matched;
                    for (int32_t i = 0; i < nx; ++i) {
                        ASSERT_EQ(x[i].data, y[i].data) << "/" << pattern << "/" << letters << " on \"" << text << "\"";
                        ASSERT_EQ(x[i].length, y[i].length) << "/" << pattern << "/" << letters;
                    }
                }
            }
        }
    }
    EXPECT_GT(matched, compared / 4);
}

// The scan for a required byte that follows a byte of the run before it
// (a '.' after a digit) finds what a plain loop finds, at every level, on
// texts dense with the byte and with hits in every lane and at both ends,
// flush against an inaccessible page on either side.
TEST(RegexAutomaton, PrecededByteScanFindsThePlainLoopsAnswer) {
    uint64_t digits[4] = {0, 0, 0, 0};
    for (int b = '0'; b <= '9'; ++b) digits[b >> 6] |= uint64_t(1) << (b & 63);
    auto plain = [&](const uint8_t* t, int32_t len) -> int32_t {
        for (int32_t i = 1; i < len; ++i)
            if (t[i] == '.' && ((digits[t[i - 1] >> 6] >> (t[i - 1] & 63)) & 1) != 0) return i;
        return -1;
    };
    static const uint8_t kBytes[] = {'.', '.', '.', '1', '9', 'a', ' ', '/', ':', 0xB9};
    std::mt19937 rng(2512u);
    int found = 0, runs = 0;
    zeltest::forEachLevel("preceded byte scan", [&](zel::IsaLevel) {
        for (int32_t len = 0; len <= 200; ++len) {
            for (auto side : {zeltest::GuardBuffer::kEnd, zeltest::GuardBuffer::kStart}) {
                zeltest::GuardBuffer buf(size_t(len), side);
                uint8_t* t = buf.data();
                for (int trial = 0; trial < 4; ++trial) {
                    for (int32_t i = 0; i < len; ++i) t[i] = kBytes[rng() % sizeof kBytes];
                    // One hit alone, at a random place (often a lane edge).
                    if (trial == 3 && len >= 2) {
                        for (int32_t i = 0; i < len; ++i) t[i] = t[i] == '.' ? 'a' : t[i];
                        const int32_t at = 1 + int32_t(rng() % uint32_t(len - 1));
                        t[at - 1] = '7';
                        t[at] = '.';
                    }
                    const int32_t want = plain(t, len);
                    ASSERT_EQ(rx::ownFindPreceded(t, len, '.', digits), want) << "len " << len << " trial " << trial;
                    found += want >= 0;
                    ++runs;
                }
            }
        }
    });
    EXPECT_GT(found, runs / 2);
}

// The caseless literal search filters by the stretch between the literal's
// two rarest letters and compares the rest: it finds the first occurrence
// a plain loop finds, with occurrences at either end of a text that ends
// against an inaccessible page, and never one that runs past the text.
TEST(RegexAutomaton, CaselessLiteralSearchFindsTheFirstOccurrence) {
    auto plain = [](const std::string& t, const std::string& lit) -> int32_t {
        for (size_t at = 0; at + lit.size() <= t.size(); ++at) {
            size_t k = 0;
            while (k < lit.size() && zel::ascii::toLower(uint8_t(t[at + k])) == zel::ascii::toLower(uint8_t(lit[k])))
                ++k;
            if (k == lit.size()) return int32_t(at);
        }
        return -1;
    };
    const char* const fixed[][2] = {
        {"Sherlock Holmes", "sherlock holmes"}, {"xx SHERLOCK HOLMES", "sherlock holmes"},
        {"sherlock holme", "sherlock holmes"},  {"sherlock holmesk", "ck holmes"},
        {"ck hol ck holmes", "ck holmes"},      {"kqkq", "kqkq"},
    };
    int found = 0, stretched = 0;
    auto check = [&](const std::string& text, const std::string& lit) {
        zeltest::GuardBuffer g(text.size());
        std::memcpy(g.data(), text.data(), text.size());
        rx::Literal l{reinterpret_cast<const uint8_t*>(lit.data()), int32_t(lit.size()), uint8_t(lit[0]), true};
        const int32_t want = plain(text, lit);
        found += want >= 0;
        ASSERT_EQ(rx::ownFindCaselessLiteral(g.data(), int32_t(text.size()), l), want)
            << "\"" << lit << "\" in \"" << text << "\"";
        rx::ownChooseStretch(l);
        if (l.rareTo != 0) ++stretched;
        ASSERT_EQ(rx::ownFindCaselessLiteral(g.data(), int32_t(text.size()), l), want)
            << "\"" << lit << "\" in \"" << text << "\" by [" << l.rareFrom << "," << l.rareTo << "]";
    };
    for (const auto& f : fixed) check(f[0], f[1]);
    std::mt19937 rng(5150u);
    static const char kBytes[] = "sShHeEkKqQ zZ.";
    for (int iter = 0; iter < 4000; ++iter) {
        std::string lit, text;
        const int m = 1 + int(rng() % 9);
        for (int i = 0; i < m; ++i) lit += kBytes[rng() % (sizeof kBytes - 1)];
        const int n = int(rng() % 60);
        for (int i = 0; i < n; ++i) text += kBytes[rng() % (sizeof kBytes - 1)];
        if (rng() % 3 == 0 && n >= m) text.replace(rng() % (n - m + 1), size_t(m), lit); // plant one
        check(text, lit);
    }
    EXPECT_GT(found, 1000);
    EXPECT_GT(stretched, 1000);
}

// The one-pass occurrence mask of a short text: bit k exactly when a plain
// compare finds the literal at k, for every text length it takes, with
// literals longer than the text, occurrences at both ends and overlapping
// ones, flush against an inaccessible page on either side.
TEST(RegexAutomaton, LiteralHitsMarkEveryOccurrenceOfAShortText) {
    static const char kBytes[] = "ingab";
    std::mt19937 rng(2612u);
    int marked = 0, runs = 0;
    for (int32_t n = rx::kHitsMinText; n <= rx::kHitsMaxText; ++n) {
        for (auto side : {zeltest::GuardBuffer::kEnd, zeltest::GuardBuffer::kStart}) {
            zeltest::GuardBuffer buf(size_t(n), side);
            uint8_t* t = buf.data();
            for (int trial = 0; trial < 40; ++trial) {
                const int32_t m = trial < 30 ? 1 + int32_t(rng() % 4) : 1 + int32_t(rng() % 70);
                std::string lit;
                for (int32_t i = 0; i < m; ++i) lit += kBytes[rng() % (sizeof kBytes - 1)];
                for (int32_t i = 0; i < n; ++i) t[i] = uint8_t(kBytes[rng() % (sizeof kBytes - 1)]);
                if (m <= n && trial % 4 == 0) std::memcpy(t, lit.data(), size_t(m));
                if (m <= n && trial % 4 == 1) std::memcpy(t + n - m, lit.data(), size_t(m));
                uint64_t want = 0;
                for (int32_t k = 0; k + m <= n; ++k)
                    if (std::memcmp(t + k, lit.data(), size_t(m)) == 0) want |= uint64_t(1) << k;
                const auto* bytes = reinterpret_cast<const uint8_t*>(lit.data());
                const rx::Literal l{m == 1 ? nullptr : bytes, m, bytes[0], false};
                ASSERT_EQ(rx::ownLiteralHits(t, n, l), want) << "\"" << lit << "\" in a text of " << n;
                marked += __builtin_popcountll(want) >= 2;
                ++runs;
            }
        }
    }
    EXPECT_GT(marked, runs / 4);
}

// One case per relaxation, where a narrower automaton would lose the match:
// the scan's earliest start is the matcher's match start.
TEST(RegexAutomaton, EachRelaxationKeepsTheMatch) {
    static rx::RelaxedAutomaton a;
    struct Case {
        const char* pattern;
        const char* letters;
        const char* text;
        int32_t start;
    };
    const Case cases[] = {
        {"(a)\\1b", "", "xaab", 1},                     // a back-reference consumes text
        {"(?<=a)b", "", "ab", 1},                        // look-behind before the start
        {"x(?=y)", "", "xy", 0},                         // look-ahead
        {".b", "", "\xC3\xA9" "b", 0},                       // one character of two bytes
        {"[^a]b", "", "\xC4\x80" "b", 0},                    // a negated class, too
        {"\\Xb", "", "e\xCC\x81" "b", 0},                   // a base and its mark
        {"\\x{212A}", "i", "k", 0},                      // folding reaches ASCII
        {"[a-z]", "i", "\xE2\x84\xAA", 0},                // and leaves it (KELVIN SIGN)
        {"^b", "m", "a\nb", 2},                          // line start after a line feed
        {"a$", "m", "a\nb", 0},                          // line end before one
        {"a(?i)b", "", "aB", 0},                         // an option switched on inside
        {"(?(1)x|y)z", "", "yz", 0},                     // a conditional's other branch
        {"(?>a+)b", "", "aab", 0},                       // an atomic group
        {"\\bab\\B", "", " abc", 1},                   // word boundaries
        {"(?:ab){3,}", "", "xabababab", 1},              // a counted repeat, unrolled
        {"a{20,30}", "", "baaaaaaaaaaaaaaaaaaaaaaaa", 1}, // one too large to unroll
    };
    for (const Case& c : cases) {
        Compiled comp(c.pattern, c.letters);
        ASSERT_NE(comp.prog, nullptr) << c.pattern;
        ASSERT_TRUE(buildFor(comp, &a)) << c.pattern;
        const auto* s = reinterpret_cast<const uint8_t*>(c.text);
        const auto len = int32_t(std::strlen(c.text));
        EXPECT_EQ(plainFirst(comp.prog, s, len).first, c.start) << c.pattern << " (the matcher)";
        EXPECT_EQ(rx::ownAutomatonScan(a, s, len, 0).start, c.start) << c.pattern;
        EXPECT_EQ(rx::ownAutomatonScanExact(a, s, len, 0).start, c.start) << c.pattern;
    }
}

TEST(RegexAutomaton, HostileTextsAreDecidedInOnePass) {
    static rx::RelaxedAutomaton a;
    const std::string run(10000, 'a');
    struct Case {
        const char* pattern;
        std::string text;
        int32_t start; // earliest possible start, -1: none
    };
    const Case cases[] = {
        {"(a+)+b", run + "xb", -1},
        {"(a|a)*b", run + "!", -1},
        {"(?:a*)*b", run + "x", -1},
        {"^(\\w+\\s?)+$", "The quick brown fox jumps over the lazy dog while the farmer sleeps in hay!", -1},
        // Only the empty match at the very end is possible.
        {"(\\w+\\s?)*$", run + "!", int32_t(run.size() + 1)},
        // And where a match exists the scan finds its start.
        {"(a+)+b", run + "b", 0},
        {"x(a|a)*b", "zz" + run + "xab", int32_t(run.size() + 2)},
    };
    for (const Case& c : cases) {
        Compiled comp(c.pattern, "");
        ASSERT_NE(comp.prog, nullptr) << c.pattern;
        ASSERT_TRUE(buildFor(comp, &a)) << c.pattern;
        const auto* s = reinterpret_cast<const uint8_t*>(c.text.data());
        EXPECT_EQ(rx::ownAutomatonScan(a, s, int32_t(c.text.size()), 0).start, c.start) << c.pattern;
        EXPECT_EQ(rx::ownAutomatonScanExact(a, s, int32_t(c.text.size()), 0).start, c.start) << c.pattern;
        EXPECT_EQ(rx::ownAutomatonMayMatchAt(a, s, int32_t(c.text.size()), 0), c.start == 0) << c.pattern;
    }
}

// A pattern whose DFA has far more states than the scan's table holds: the
// table starts over many times and the answers stay those of the exact scan.
TEST(RegexAutomaton, DfaTableStartsOverWhenFull) {
    static rx::RelaxedAutomaton a;
    Compiled comp("[ab]*a[ab]{7}c", "");
    ASSERT_NE(comp.prog, nullptr);
    ASSERT_TRUE(buildFor(comp, &a));
    std::mt19937 rng(4u);
    for (int iter = 0; iter < 50; ++iter) {
        std::string t;
        for (int i = 0; i < 3000; ++i) t += "abc"[rng() % (iter % 2 ? 2 : 3)];
        const auto* s = reinterpret_cast<const uint8_t*>(t.data());
        for (int32_t from : {0, 1, 1500}) {
            const rx::AutomatonScan d = rx::ownAutomatonScan(a, s, int32_t(t.size()), from);
            const rx::AutomatonScan e = rx::ownAutomatonScanExact(a, s, int32_t(t.size()), from);
            ASSERT_EQ(d.end, e.end) << iter << " " << from;
            ASSERT_LE(d.start, e.start) << iter << " " << from;
            ASSERT_EQ(d.start < 0, e.start < 0);
        }
    }
}

TEST(RegexAutomaton, RefusesWhatDoesNotFit) {
    static rx::RelaxedAutomaton a;
    // A literal of 300 bytes needs 300 nodes.
    Compiled longLiteral(std::string(300, 'q'), "");
    ASSERT_NE(longLiteral.prog, nullptr);
    EXPECT_FALSE(buildFor(longLiteral, &a));
    // Groups nested deeper than the builder goes.
    std::string deep;
    for (int i = 0; i < rx::kAutomatonDepth + 2; ++i) deep += "(a";
    for (int i = 0; i < rx::kAutomatonDepth + 2; ++i) deep += ")";
    Compiled nested(deep, "");
    ASSERT_NE(nested.prog, nullptr);
    EXPECT_FALSE(buildFor(nested, &a));
    // Large counted repeats are widened instead of unrolled.
    Compiled counted("(?:ab|cd){1000}x", "");
    ASSERT_NE(counted.prog, nullptr);
    EXPECT_TRUE(buildFor(counted, &a));
    const std::string t = "zzabcdx";
    EXPECT_EQ(rx::ownAutomatonScan(a, reinterpret_cast<const uint8_t*>(t.data()), int32_t(t.size()), 0).start, 2);
}

// Kept in the program's last group records by the compiler, the automaton
// changes no search: the search with every prefilter, the automaton among
// them, gives the records of the plain search on random patterns and texts,
// and the kept automaton answers like a fresh one. A program whose gids
// reach those records keeps none, and compiling it over a program that kept
// one clears the old one.
TEST(RegexAutomaton, KeptInTheProgramWithoutChangingAnySearch) {
    std::mt19937 rng(777u);
    static rx::RelaxedAutomaton fresh;
    int kept = 0;
    for (int iter = 0; iter < 3000; ++iter) {
        const std::string pattern = randomPattern(rng, 0);
        const char* letters = (iter & 1) ? "g" : "";
        Compiled keeping(pattern, letters);
        if (keeping.prog == nullptr) continue;
        const bool recorded = rx::ownKeptAutomaton(keeping.prog) != nullptr;
        ASSERT_EQ(recorded, buildFor(keeping, &fresh)) << pattern;
        if (recorded) ++kept;
        for (int t = 0; t < 5; ++t) {
            // One piece after the other: the order in which the operands of
            // a + are evaluated differs between compilers.
            std::string text = randomText(rng);
            text += randomText(rng);
            const auto* s = reinterpret_cast<const uint8_t*>(text.data());
            const auto len = int32_t(text.size());
            ZelMatchSpan a[32], b[32];
            int32_t na = 32, nb = 32;
            const ZelResult ra = ownRegExpFindPlain(s, len, keeping.prog, a, &na, 0);
            const ZelResult rb = zelsRegExpFind_8u(s, len, keeping.prog, b, &nb);
            ASSERT_EQ(ra, rb) << pattern << " on " << text;
            ASSERT_EQ(na, nb) << pattern << " on " << text;
            for (int32_t i = 0; i < na; ++i) {
                ASSERT_EQ(a[i].length, b[i].length) << pattern << " on " << text;
                ASSERT_EQ(a[i].data == nullptr ? -1 : a[i].data - s, b[i].data == nullptr ? -1 : b[i].data - s)
                    << pattern << " on " << text;
            }
            if (recorded) {
                const rx::AutomatonScan x = rx::ownAutomatonScan(*rx::ownKeptAutomaton(keeping.prog), s, len, 0);
                const rx::AutomatonScan y = rx::ownAutomatonScan(fresh, s, len, 0);
                ASSERT_EQ(x.start, y.start) << pattern;
                ASSERT_EQ(x.end, y.end) << pattern;
            }
        }
    }
    EXPECT_GT(kept, 500);

    std::string manyGroups;
    for (int i = 0; i < rx::kAutomatonFirstRecord + 5; ++i) manyGroups += "(a)";
    Compiled small("a+b", "");
    ASSERT_NE(small.prog, nullptr);
    ASSERT_TRUE(rx::ownRecordAutomaton(small.prog));
    // Compile the large pattern into the small one's memory, grown to fit.
    int32_t size = 0, err = 0;
    ASSERT_EQ(zelsRegExpGetSize(manyGroups.c_str(), &size), zelOk);
    small.mem.resize(size_t(size) / 8 + 1);
    auto* p = reinterpret_cast<ZelRegexProgram*>(small.mem.data());
    ASSERT_TRUE(rx::ownRecordAutomaton(p));
    ASSERT_NE(rx::ownKeptAutomaton(p), nullptr);
    ASSERT_EQ(zelsRegExpInit(manyGroups.c_str(), "", p, &err), zelOk);
    EXPECT_FALSE(rx::ownRecordAutomaton(p));
    EXPECT_EQ(rx::ownKeptAutomaton(p), nullptr);
}

// Instruction arrays that no compiler made (random opcodes and operands):
// the builder either refuses them or builds an automaton whose scans stay
// inside the text and give ordered answers.
TEST(RegexAutomaton, MalformedProgramsAreRefusedOrScannedSafely) {
    std::mt19937 rng(99u);
    static rx::RelaxedAutomaton a;
    static const uint8_t pool[64] = {'a', 'b', 'c', 'd'};
    std::vector<RegexInstruction> code;
    int builtCount = 0;
    for (int iter = 0; iter < 20000; ++iter) {
        code.assign(size_t(1 + rng() % 24), RegexInstruction{});
        for (RegexInstruction& in : code) {
            in.opcode = rx::kOpcodeBase + uint32_t(rng() % (rx::kOpcodeCount + 1));
            auto operand = [&]() -> int32_t {
                const uint32_t r = rng() % 16;
                if (r == 0) return int32_t(rng());
                if (r == 1) return rx::kUnbounded;
                return int32_t(rng() % 40) - 5;
            };
            in.w1 = operand();
            in.w2 = in.opcode == rx::OP_STRING ? int32_t(rng() % 70) - 5 : operand();
            in.w3 = operand();
            in.ptr = pool;
        }
        if (!rx::ownAutomatonBuild(code.data(), int32_t(code.size()), rng() % 32, &a)) continue;
        ++builtCount;
        ASSERT_GE(a.nodeCount, 1);
        ASSERT_LE(a.nodeCount, rx::kAutomatonNodes);
        for (int32_t n = 0; n < a.nodeCount; ++n) {
            ASSERT_LT(a.out[n], a.nodeCount);
            ASSERT_LT(a.out2[n], a.nodeCount);
        }
        const std::string text = randomText(rng);
        const auto* s = reinterpret_cast<const uint8_t*>(text.data());
        const auto len = int32_t(text.size());
        for (const rx::AutomatonScan r : {rx::ownAutomatonScan(a, s, len, 0), rx::ownAutomatonScanExact(a, s, len, 0)}) {
            if (r.start < 0) {
                ASSERT_EQ(r.end, -1);
            } else {
                ASSERT_LE(r.start, r.end);
                ASSERT_LE(r.end, len);
            }
        }
    }
    EXPECT_GT(builtCount, 1000);
}

// The filter in the shape the driver uses it: asked at increasing positions
// over the whole text, it never passes over the start of a match that the
// repeated plain search reports, and answers questions between them with a
// position no later than the next match start.
TEST(RegexAutomaton, FilterKeepsEveryReportedMatchStart) {
    // The plain matcher has no time bound, and some random patterns are
    // exponential on some texts (the engine's known backtracking cases):
    // this seed's are not, with the same inputs under every compiler.
    std::mt19937 rng(33u);
    static rx::RelaxedAutomaton a;
    int checked = 0;
    for (int iter = 0; iter < 6000; ++iter) {
        const std::string pattern = randomPattern(rng, 0);
        Compiled c(pattern, "g");
        if (c.prog == nullptr || !buildFor(c, &a)) continue;
        const int32_t k = rx::header(c.prog)->slotCount;
        for (int t = 0; t < 4; ++t) {
            std::string text = randomText(rng);
            text += randomText(rng);
            text += randomText(rng);
            const auto* s = reinterpret_cast<const uint8_t*>(text.data());
            const auto len = int32_t(text.size());
            std::vector<ZelMatchSpan> sp(size_t(k) * 64);
            int32_t n = int32_t(sp.size());
            ASSERT_GE(ownRegExpFindPlain(s, len, c.prog, sp.data(), &n, 1), 0);
            std::vector<int32_t> starts;
            int32_t lastEmptyAt = -1;
            for (int32_t m = 0; m + k <= n; m += k) {
                const int32_t at = int32_t(sp[size_t(m)].data - s);
                // A match found right after an empty one at the same place
                // comes from a search of one byte only: not a whole-text start.
                if (at != lastEmptyAt) starts.push_back(at);
                lastEmptyAt = sp[size_t(m)].length == 0 ? at : -1;
            }
            rx::AutomatonFilter f(&a, s, len);
            int32_t q = 0;
            for (int32_t m : starts) {
                while (q < m && rng() % 3 == 0) {
                    const int32_t got = f.next(q);
                    ASSERT_GE(got, q) << "/" << pattern << "/ on \"" << text << "\"";
                    ASSERT_LE(got, m) << "/" << pattern << "/ on \"" << text << "\"";
                    q += 1 + int32_t(rng() % 3);
                }
                if (q > m) continue;
                ASSERT_EQ(f.next(m), m) << "/" << pattern << "/ on \"" << text << "\"";
                q = m;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 10000);
}

} // namespace
