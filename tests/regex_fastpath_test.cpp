// The matcher's fast paths against its plain member walk: the ASCII bitmap
// the compiler keeps with every bracket, and the run loops of greedy class
// and shorthand repeats; and the search with its first-byte scans against
// the plain search (every position the anchoring allows). A program whose class bitmaps are taken away
// (OP_CLASS ptr null) is matched by walking the members one item at a time,
// the way every class was matched before the bitmaps; both programs must
// give the same spans, capture records and statuses on random patterns and
// texts, under small match limits too (the budget of a class repeat is
// counted per character on both paths). The bitmaps must also lie inside
// the object, after the literal pool, in a buffer of exactly the size
// zelsRegExpGetSize gives (a guard page follows it). The same holds for the
// facts the compiler keeps with a group (the first bytes each alternative
// may begin with): taken away (the opener's ptr null), the matcher tests
// the alternatives one instruction at a time. Programs of groups and
// bounded repeats, which the search walks without frames, are compared with
// the plain search (which never walks) under limits that allow the walk and
// limits that must turn it off.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "guard_buffer.h"
#include "regex/match.h"
#include "regex/program.h"
#include "regex/search.h"
#include "regex_pattern_gen.h"
#include "regex_run.h"
#include "zelch.h"

namespace {

namespace rx = zel::rx;

using zeltest::Compiled;

// The classes of a program: their instruction indexes.
std::vector<int32_t> classesOf(const ZelRegexProgram* prog) {
    std::vector<int32_t> out;
    const rx::RegexInstruction* c = rx::code(prog);
    for (int32_t i = 0; i < rx::header(prog)->instrCount; ++i) {
        if (c[i].opcode != rx::OP_CLASS) continue;
        out.push_back(i);
        i += rx::classMemberCount(c[i]);
    }
    return out;
}

void dropBitmaps(ZelRegexProgram* prog) {
    for (int32_t i : classesOf(prog)) rx::code(prog)[i].ptr = nullptr;
}

// Every record of the repeated search (or the status when it fails).
std::vector<int64_t> findAll(ZelRegexProgram* prog, const std::string& text, bool plain) {
    std::vector<ZelMatchSpan> spans(512);
    int32_t n = int32_t(spans.size());
    const auto* t = reinterpret_cast<const uint8_t*>(text.data());
    const ZelResult st = plain ? ownRegExpFindPlain(t, int32_t(text.size()), prog, spans.data(), &n, 1)
                               : ownRegExpFind(t, int32_t(text.size()), prog, spans.data(), &n, 1);
    std::vector<int64_t> out{int64_t(st), int64_t(n)};
    for (int32_t i = 0; st >= 0 && i < n; ++i) {
        out.push_back(spans[i].data == nullptr ? -1 : int64_t(spans[i].data - t));
        out.push_back(spans[i].length);
    }
    return out;
}

const char* const kPieces[] = {
    "[a-z]",
    "[A-Z]",
    "[a-zA-Z]",
    "[\\w.+-]",
    "[^\\s?#]",
    "[^/\\s?#]",
    "[\\d.]",
    "[^a]",
    "[[:alpha:]]",
    "[[:^digit:]]",
    "[[:punct:]]",
    "[\\W\\d]",
    "[\\S]",
    "[k\\x{212A}]",
    "[\\x{100}-\\x{17F}s]",
    "[\\xE9a]",
    "[\\p{Lu}x]",
    "[^\\p{L}]",
    "[\\x80-\\xFF]",
    "[ -~]",
    "[\\n.]",
    "\\w",
    "\\W",
    "\\s",
    "\\S",
    "\\d",
    "\\D",
    ".",
    "a",
    "@",
    "ing",
    "(?i)",
    "(?s)",
    "(?-i)",
    "(",
};
const char* const kRepeats[] = {"", "", "+", "*", "?", "{2,5}", "{3}", "+?", "*?", "{0,2}"};
const char* const kWords[] = {
    "abc",           "\n",       "\n#",         "#",     "Sherlock", "HOLMES", "x.y+z@mail-host.org",
    "k\xE2\x84\xAA", "\xC5\xBF", "caf\xC3\xA9", "12.34", "  ",       "\n",     "?#/",
    "\xFF",          "\xC3",     "_",           "A-Z",   "ing",      "s"};

std::string randomPattern(std::mt19937& rng) {
    // A third of the patterns are anchored at the start or, with option m,
    // at every line start (the first-byte scan then looks at line starts).
    std::string p = rng() % 3 == 0 ? "^" : "";
    int open = 0;
    const int n = 1 + int(rng() % 5);
    for (int k = 0; k < n; ++k) {
        const std::string piece = kPieces[rng() % (sizeof kPieces / sizeof kPieces[0])];
        p += piece;
        if (piece == "(") {
            ++open;
            continue;
        }
        if (piece[0] != '(') p += kRepeats[rng() % (sizeof kRepeats / sizeof kRepeats[0])];
        if (open > 0 && rng() % 3 == 0) {
            p += rng() % 2 ? ")" : ")+";
            --open;
        }
    }
    while (open-- > 0) p += ")";
    return p;
}

std::string randomText(std::mt19937& rng) {
    std::string t;
    const int n = int(rng() % 12);
    for (int k = 0; k < n; ++k) {
        t += kWords[rng() % (sizeof kWords / sizeof kWords[0])];
        if (rng() % 2) t += ' ';
    }
    return t;
}

// A pattern compiled into an object of exactly zelsRegExpGetSize bytes that
// ends at a guard page, so that anything the compiler keeps past the object
// faults. prog is null when the pattern does not compile.
struct GuardedProgram {
    static size_t sizeOf(const char* pattern) {
        int32_t size = 0;
        return zelsRegExpGetSize(pattern, &size) == zelOk ? size_t(size) : 0;
    }
    zeltest::GuardBuffer buf;
    ZelRegexProgram* prog = nullptr;
    explicit GuardedProgram(const char* pattern) : buf(sizeOf(pattern), zeltest::GuardBuffer::kEnd) {
        int32_t err = 0;
        auto* p = reinterpret_cast<ZelRegexProgram*>(buf.data());
        if (buf.size() > 0 && zelsRegExpInit(pattern, "", p, &err) == zelOk) prog = p;
    }
};

TEST(RegexFastPaths, BracketsGetBitmapsInsideTheObject) {
    struct Case {
        const char* pattern;
        int32_t sets; // distinct ASCII sets the classes need (equal ones are kept once)
        bool allFit;
    };
    const Case cases[] = {
        {"[\\w.+-]+@[\\w-]+\\.[\\w.-]+", 3, true},
        {"[a-zA-Z]+ing", 1, true},
        {"[^/\\s?#]+[^\\s?#]+", 2, true},
        {"[[:alpha:][:digit:][:space:][:punct:]]", 1, true},
        {"(?i)[a-f][0-9]x[^q]", 5, true},
        {"[0-9][0-9][0-9][0-9]", 1, true},
        // Four brackets of two letters leave room for three of their pairs.
        {"[ab][cd][ef][gh]", 8, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.pattern);
        GuardedProgram guarded(k.pattern);
        ZelRegexProgram* prog = guarded.prog;
        ASSERT_NE(prog, nullptr);
        const uint8_t* objectEnd = guarded.buf.data() + guarded.buf.size();
        const rx::ProgramHeader* h = rx::header(prog);
        const rx::RegexInstruction* c = rx::code(prog);
        const uint8_t* poolEnd = reinterpret_cast<const uint8_t*>(c + h->instrCount);
        for (int32_t i = 0; i < h->instrCount; ++i)
            if (c[i].opcode == rx::OP_STRING) poolEnd += rx::stringLength(c[i]);
        const std::vector<int32_t> classes = classesOf(prog);
        ASSERT_FALSE(classes.empty());
        std::vector<const uint8_t*> distinct;
        int32_t without = 0;
        for (int32_t i : classes) {
            const auto* plain = reinterpret_cast<const uint8_t*>(rx::classBitmap(c[i], 0));
            const auto* caseless = reinterpret_cast<const uint8_t*>(rx::classBitmap(c[i], rx::kOptCaseless));
            if (plain == nullptr) {
                ++without;
                continue;
            }
            for (const uint8_t* b : {plain, caseless}) {
                EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 8, 0u);
                EXPECT_GE(b, poolEnd) << "class at " << i << " overlaps the code or the pool";
                EXPECT_LE(b + sizeof(rx::AsciiSet), objectEnd);
                bool seen = false;
                for (const uint8_t* d : distinct) seen = seen || d == b;
                if (!seen) distinct.push_back(b);
            }
        }
        if (k.allFit) {
            EXPECT_EQ(without, 0);
            EXPECT_EQ(int32_t(distinct.size()), k.sets);
        } else {
            EXPECT_GT(without, 0);
            EXPECT_LT(int32_t(distinct.size()), k.sets);
            EXPECT_GT(distinct.size(), 0u);
        }
        EXPECT_TRUE(guarded.buf.slackIntact());
    }
}

TEST(RegexFastPaths, BitmapsAnswerLikeTheMembers) {
    // Case rules: option i folds ASCII letters only for ranges of letters,
    // and the Kelvin sign folds to 'k' (outside the bitmap's range).
    struct Case {
        const char* pattern;
        const char* options;
        const char* text;
        std::vector<int64_t> want; // status, count, then start/length of each record
    };
    const Case cases[] = {
        {"[a-c]+", "g", "xAbCa", {0, 2, 2, 1, 4, 1}},
        {"[a-c]+", "gi", "xAbCa", {0, 1, 1, 4}},
        {"(?i)[^a-c]+", "g", "aXb", {0, 1, 1, 1}},
        {"[j-k]+", "gi", "Kk\xE2\x84\xAA", {0, 1, 0, 5}},
        {"[jk]+", "gi", "Kk\xE2\x84\xAA", {0, 1, 0, 2}},
        {"[\\w.+-]+@[\\w-]+", "g", "mail me: a.b+c@x-y.z", {0, 1, 9, 9}},
        {"[^\\s]+", "g", "ab c\xC3\xA9 ", {0, 2, 0, 2, 3, 3}},
        {"[\\xE9a]+", "g", "a\xC3\xA9\xE9", {0, 1, 0, 4}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.pattern) + " /" + k.options + " on " + k.text);
        Compiled c(k.pattern, k.options);
        ASSERT_NE(c.prog, nullptr);
        ASSERT_FALSE(classesOf(c.prog).empty());
        for (int32_t i : classesOf(c.prog)) ASSERT_NE(rx::classBitmap(rx::code(c.prog)[i], 0), nullptr);
        EXPECT_EQ(findAll(c.prog, k.text, false), k.want);
        dropBitmaps(c.prog);
        EXPECT_EQ(findAll(c.prog, k.text, false), k.want);
    }
}

// After a failed attempt the search passes over the rest of the run of a
// leading repeat, but only when no limit cut that attempt short: with a
// budget just too small at the run's start, a later start in the run has
// the levels it needs.
TEST(RegexFastPaths, LeadingRunSkipsKeepLimitedAnswers) {
    const char* const patterns[] = {"[a-y]+z", "\\w+\\s+Holmes", "a+b", "[a-y]+(?:z|q)", "[a-y]{2,}z"};
    const char* const texts[] = {"aaaaaz", "xx aaaaaaaa  Holmes", "aaaaaaab", "bbbbbbbbbbbbbbq"};
    int limited = 0;
    for (const char* pattern : patterns) {
        for (const char* text : texts) {
            for (int32_t limit = 1; limit <= 24; ++limit) {
                Compiled c(pattern, "g");
                ASSERT_NE(c.prog, nullptr);
                ASSERT_EQ(zelsRegExpSetMatchLimit(limit, c.prog), zelOk);
                const std::vector<int64_t> plain = findAll(c.prog, text, true);
                EXPECT_EQ(findAll(c.prog, text, false), plain) << pattern << " limit " << limit << " on " << text;
                // A match that starts inside the first run, where the
                // budget at the run's start was too small.
                if (plain.size() > 2 && plain[2] > 0) ++limited;
            }
        }
    }
    EXPECT_GT(limited, 10);
}

// The instructions that carry facts of one kind (the group openers with
// group facts, or the item quantifiers with the facts of the rest after
// them): their indexes, and a way to drop those facts.
template <typename FactsOf>
std::vector<int32_t> instructionsWithFacts(const ZelRegexProgram* prog, FactsOf factsOf) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < rx::header(prog)->instrCount; ++i)
        if (factsOf(rx::code(prog)[i]) != nullptr) out.push_back(i);
    return out;
}
std::vector<int32_t> groupsWithFactsOf(const ZelRegexProgram* prog) {
    return instructionsWithFacts(prog, rx::groupFacts);
}
std::vector<int32_t> repeatsWithFactsOf(const ZelRegexProgram* prog) {
    return instructionsWithFacts(prog, rx::repeatRestFacts);
}
void dropGroupFacts(ZelRegexProgram* prog) {
    for (int32_t i : groupsWithFactsOf(prog)) rx::code(prog)[i].ptr = nullptr;
}
void dropRepeatFacts(ZelRegexProgram* prog) {
    for (int32_t i : repeatsWithFactsOf(prog)) rx::code(prog)[i].ptr = nullptr;
}

TEST(RegexFastPaths, GroupFactsLieInsideTheObjectAndNameEveryAlternative) {
    struct Case {
        const char* pattern;
        std::vector<int32_t> alternatives; // of each group with facts, in opener order
    };
    const Case cases[] = {
        {"(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)", {1, 3, 3}},
        {"(alpha|beta(gamma|delta|eps)|(?i:phi|chi))", {3, 3, 2}},
        // The tail has room for the first three groups only.
        {"(?:abcdefgh|x)(a|b)(c|d)(e|f)(g|h)", {2, 2, 2}},
        // Groups of one letter each leave no room at all, and optional
        // letters room for less than one quantifier's facts.
        {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)(m)(n)(o)", {}},
        {"a?b?c?d?e?f?g?h?", {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.pattern);
        GuardedProgram guarded(k.pattern);
        ZelRegexProgram* prog = guarded.prog;
        ASSERT_NE(prog, nullptr);
        const uint8_t* objectEnd = guarded.buf.data() + guarded.buf.size();
        const rx::RegexInstruction* c = rx::code(prog);
        const uint8_t* codeEnd = reinterpret_cast<const uint8_t*>(c + rx::header(prog)->instrCount);
        std::vector<int32_t> counts;
        for (int32_t o : groupsWithFactsOf(prog)) {
            const rx::GroupFacts* g = rx::groupFacts(c[o]);
            const auto* b = reinterpret_cast<const uint8_t*>(g);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 8, 0u);
            EXPECT_GE(b, codeEnd);
            EXPECT_LE(b + sizeof(rx::GroupFacts) + size_t(g->count) * sizeof(rx::AlternativeFacts), objectEnd);
            counts.push_back(g->count);
            // The first alternative starts the body; each other one starts
            // right after an OP_ALT of the group.
            for (int32_t a = 0; a < g->count; ++a) {
                const int32_t start = g->alternatives()[a].start;
                if (a == 0) EXPECT_EQ(start, o + 1);
                else EXPECT_EQ(c[start - 1].opcode, uint32_t(rx::OP_ALT)) << "alternative " << a << " of " << o;
            }
        }
        EXPECT_EQ(counts, k.alternatives);
        // The facts of item quantifiers lie there too.
        for (int32_t q : repeatsWithFactsOf(prog)) {
            const auto* b = reinterpret_cast<const uint8_t*>(rx::repeatRestFacts(c[q]));
            EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 8, 0u);
            EXPECT_GE(b, codeEnd);
            EXPECT_LE(b + sizeof(rx::AlternativeFacts), objectEnd);
            EXPECT_EQ(rx::repeatRestFacts(c[q])->start, q + 1);
        }
        EXPECT_TRUE(guarded.buf.slackIntact());
    }
}

// The facts of a quantifier hold for the options they were made for: a
// program whose options are changed afterwards (here in its header) must
// answer as one without them.
TEST(RegexFastPaths, RepeatFactsAreUsedOnlyUnderTheirOptions) {
    const struct {
        const char* pattern;
        const char* text;
    } cases[] = {{"a+bcdefgh", "xaaBCDEFGH aabcdefgh"},
                 {"[a-c]*?Qrstuvw", "abqrstuvw abQRSTUVW"},
                 {"\\d?zyxwvut", "1ZYXWVUT 2zyxwvut"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.pattern);
        Compiled fast(k.pattern, "g"), plain(k.pattern, "g");
        ASSERT_NE(fast.prog, nullptr);
        ASSERT_NE(plain.prog, nullptr);
        ASSERT_FALSE(repeatsWithFactsOf(fast.prog).empty());
        dropRepeatFacts(plain.prog);
        for (ZelRegexProgram* p : {fast.prog, plain.prog}) rx::header(p)->optionFlags |= rx::kOptCaseless;
        const std::vector<int64_t> want = findAll(plain.prog, k.text, true);
        EXPECT_EQ(want.size(), 6u) << "both occurrences match caselessly";
        EXPECT_EQ(findAll(fast.prog, k.text, true), want);
    }
}

// Group facts against the alternatives tested one at a time, and the facts
// of item quantifiers against the rest's first instruction looked at on
// each attempt, on random patterns of the shared generator (alternations
// in nested groups, option changes at the start of some alternatives) and
// texts of their letters.
TEST(RegexFastPaths, RandomPatternsMatchAsWithoutKeptFacts) {
    zeltest::SharedSyntaxPatterns<zeltest::RandomChoices> gen(zeltest::RandomChoices(1225), {});
    std::mt19937 rng(77);
    const char* const options[] = {"g", "gi", "gs", "gm"};
    const int32_t limits[] = {10000, 10000, 40, 7, 3};
    const char kLetters[] = "abcA1 \nB";
    int compared = 0, withFacts = 0, withRepeatFacts = 0, matched = 0;
    for (int round = 0; round < 2000; ++round) {
        // A group of two to four generated alternatives, repeated or not,
        // between two more generated pieces.
        static const char* const kQuantifiers[] = {"", "", "+", "{2}", "*?", "?", "{1,3}"};
        // (One draw a statement: the order is the same with every compiler.)
        std::string pattern = gen.pattern();
        pattern += rng() % 2 ? "(" : "(?:";
        pattern += gen.pattern();
        for (int n = 1 + int(rng() % 3); n > 0; --n) pattern += "|" + gen.pattern();
        pattern += ")";
        pattern += kQuantifiers[rng() % 7];
        pattern += gen.pattern();
        // Some alternatives begin with an option change.
        for (size_t i = 0; i + 1 < pattern.size(); ++i)
            if ((pattern[i] == '|' || (pattern[i] == '(' && pattern[i + 1] != '?')) && rng() % 4 == 0)
                pattern.insert(i + 1, rng() % 2 ? "(?i)" : "(?-i)");
        const char* opt = options[rng() % 4];
        Compiled fast(pattern, opt), noGroups(pattern, opt), noRepeats(pattern, opt);
        if (fast.prog == nullptr) continue;
        ASSERT_NE(noGroups.prog, nullptr);
        ASSERT_NE(noRepeats.prog, nullptr);
        const int32_t limit = limits[rng() % 5];
        for (ZelRegexProgram* p : {fast.prog, noGroups.prog, noRepeats.prog})
            ASSERT_EQ(zelsRegExpSetMatchLimit(limit, p), zelOk);
        dropGroupFacts(noGroups.prog);
        dropRepeatFacts(noRepeats.prog);
        if (!groupsWithFactsOf(fast.prog).empty()) ++withFacts;
        if (!repeatsWithFactsOf(fast.prog).empty()) ++withRepeatFacts;
        for (int t = 0; t < 4; ++t) {
            std::string text;
            for (int n = int(rng() % 16); n > 0; --n) text += kLetters[rng() % (sizeof kLetters - 1)];
            const std::vector<int64_t> a = findAll(fast.prog, text, true);
            ASSERT_EQ(findAll(noGroups.prog, text, true), a)
                << "without group facts: " << pattern << " /" << opt << " limit " << limit << " on \"" << text << "\"";
            ASSERT_EQ(findAll(noRepeats.prog, text, true), a)
                << "without repeat facts: " << pattern << " /" << opt << " limit " << limit << " on \"" << text << "\"";
            ASSERT_EQ(findAll(fast.prog, text, false), a) << pattern << " /" << opt << " on \"" << text << "\"";
            ++compared;
            if (a.size() > 2) ++matched;
        }
    }
    std::printf("compared %d searches, %d patterns with group facts, %d with repeat facts, %d with matches\n", compared,
                withFacts, withRepeatFacts, matched);
    EXPECT_GT(withFacts, 1500);
    EXPECT_GT(withRepeatFacts, 1000);
    EXPECT_GT(matched, 1000);
}

TEST(RegexFastPaths, RandomPatternsMatchAsWithoutBitmaps) {
    std::mt19937 rng(20261225);
    const char* const options[] = {"g", "gi", "gs", "gis", "gm", "gim"};
    const int32_t limits[] = {10000, 10000, 40, 7, 3};
    int compared = 0, withClasses = 0, matched = 0;
    for (int round = 0; round < 2000; ++round) {
        const std::string pattern = randomPattern(rng);
        const char* opt = options[rng() % 6];
        Compiled fast(pattern, opt), slow(pattern, opt);
        if (fast.prog == nullptr) continue;
        ASSERT_NE(slow.prog, nullptr);
        const int32_t limit = limits[rng() % 5];
        ASSERT_EQ(zelsRegExpSetMatchLimit(limit, fast.prog), zelOk);
        ASSERT_EQ(zelsRegExpSetMatchLimit(limit, slow.prog), zelOk);
        dropBitmaps(slow.prog);
        if (!classesOf(fast.prog).empty()) ++withClasses;
        for (int t = 0; t < 4; ++t) {
            const std::string text = randomText(rng);
            const std::vector<int64_t> a = findAll(fast.prog, text, true);
            ASSERT_EQ(a, findAll(slow.prog, text, true))
                << pattern << " /" << opt << " limit " << limit << " on \"" << text << "\"";
            ASSERT_EQ(findAll(fast.prog, text, false), a) << pattern << " /" << opt << " on \"" << text << "\"";
            ++compared;
            if (a.size() > 2) ++matched;
        }
    }
    // The draw must exercise what it claims to.
    std::printf("compared %d searches, %d with classes, %d with matches\n", compared, withClasses, matched);
    EXPECT_GT(withClasses, 1000);
    EXPECT_GT(matched, 2000);
    EXPECT_GT(compared, 7000);
}

// Programs of groups and bounded repeats, which the search walks without
// frames when the budget is far above their heaviest path, against the
// plain search (the machine) on random patterns and texts: alternations in
// groups repeated up to three times, top-level alternatives, items with
// greedy and lazy bounded quantifiers, assertions, option i, s and m, texts
// with bytes from 0x80 up (where the walk leaves the attempt to the
// machine), limits under which the walk must stay off, and then groups
// nested in groups.
TEST(RegexFastPaths, BoundedProgramsMatchAsTheMachine) {
    std::mt19937 rng(1226);
    static const char* const kItems[] = {"a",    "b",   "ab",  "[a-c]", "[^b]", "\\d", "\\w",    ".",
                                         "[01]", "\\s", "\\b", "^",     "$",    "\\.", "[a\\d]", "\\x{e9}"};
    static const char* const kItemRepeats[] = {"", "", "", "?", "??", "{0,2}", "{1,3}", "{2}", "{1,2}?", "{0,3}?"};
    static const char* const kGroupRepeats[] = {"", "", "?", "{2}", "{1,3}", "{0,2}", "{3}"};
    static const char* const kWordsOf[] = {"a", "b", "ab", "c",        "0", "1",  "25",  "1.2",
                                           ".", " ", "\n", "\xC3\xA9", "A", "B9", "aab", "255"};
    const char* const options[] = {"g", "gi", "gs", "gm"};
    const int32_t limits[] = {10000, 10000, 10000, 200, 40, 7};
    // Groups inside groups only in the second pass (the first keeps its
    // patterns as they were).
    int maxDepth = 1;
    std::function<std::string(int)> sequence;
    const auto group = [&](int depth) {
        std::string g = "(?:" + sequence(depth + 1);
        for (int n = int(rng() % 3); n > 0; --n) g += "|" + sequence(depth + 1);
        // A group inside a group repeats at most twice: repeats of repeats
        // of three make a few patterns take a minute in the machine.
        return g + ")" + kGroupRepeats[rng() % (depth == 0 ? 7 : 4)];
    };
    sequence = [&](int depth) {
        std::string q;
        for (int n = 1 + int(rng() % 2); n > 0; --n) {
            if (depth < maxDepth && rng() % 3 == 0) {
                q += group(depth);
                continue;
            }
            const char* item = kItems[rng() % 16];
            q += item;
            if (item[0] != '^' && item[0] != '$' && std::strcmp(item, "\\b") != 0) q += kItemRepeats[rng() % 10];
        }
        return q;
    };
    int compared = 0, walked = 0, matched = 0;
    for (int round = 0; round < 5000; ++round) {
        if (round == 3000) {
            std::printf("compared %d searches, %d programs walked, %d searches with matches\n", compared, walked,
                        matched);
            EXPECT_GT(walked, 800);
            EXPECT_GT(matched, 4000);
            compared = walked = matched = 0;
            maxDepth = 2;
        }
        std::string pattern = sequence(0) + group(0) + (rng() % 2 ? sequence(1) : "");
        // Some have top-level alternatives: the walk takes only the first,
        // the machine the others.
        if (rng() % 4 == 0) pattern += "|" + sequence(0);
        const char* opt = options[rng() % 4];
        Compiled c(pattern, opt);
        ASSERT_NE(c.prog, nullptr) << pattern;
        const int32_t limit = limits[rng() % 6];
        ASSERT_EQ(zelsRegExpSetMatchLimit(limit, c.prog), zelOk);
        const int32_t weight = rx::ownRegExpKeptBounded(c.prog);
        // The walk is on only when twice its heaviest path fits the budget.
        if (weight > 0) {
            EXPECT_LE(2 * weight + 8, limit) << pattern;
            ++walked;
        }
        for (int t = 0; t < 4; ++t) {
            std::string text;
            for (int n = int(rng() % 10); n > 0; --n) text += kWordsOf[rng() % 16];
            const std::vector<int64_t> a = findAll(c.prog, text, true);
            ASSERT_EQ(findAll(c.prog, text, false), a)
                << pattern << " /" << opt << " limit " << limit << " weight " << weight << " on \"" << text << "\"";
            // The same text against a guard page on either side: the walk
            // reads nothing outside it.
            for (const auto side : {zeltest::GuardBuffer::kEnd, zeltest::GuardBuffer::kStart}) {
                zeltest::GuardBuffer g(text.size(), side);
                if (!text.empty()) std::memcpy(g.data(), text.data(), text.size());
                std::vector<ZelMatchSpan> spans(512);
                int32_t n = int32_t(spans.size());
                const ZelResult st = ownRegExpFind(g.data(), int32_t(text.size()), c.prog, spans.data(), &n, 1);
                std::vector<int64_t> b{int64_t(st), int64_t(n)};
                for (int32_t i = 0; st >= 0 && i < n; ++i) {
                    b.push_back(spans[i].data == nullptr ? -1 : int64_t(spans[i].data - g.data()));
                    b.push_back(spans[i].length);
                }
                ASSERT_EQ(b, a) << pattern << " /" << opt << " on \"" << text << "\" (guarded)";
            }
            ++compared;
            if (a.size() > 2) ++matched;
        }
    }
    std::printf("nested groups: compared %d searches, %d programs walked, %d searches with matches\n", compared, walked,
                matched);
    EXPECT_GT(walked, 300);
    EXPECT_GT(matched, 2000);
}

// The record of the walk: kept for the pattern it was made for, under the
// limit that leaves room for it, and never believed for another pattern
// compiled into the same memory.
TEST(RegexFastPaths, BoundedRecordBelongsToItsProgram) {
    const char* ipv4 = "(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)";
    Compiled c(ipv4, "g");
    ASSERT_NE(c.prog, nullptr);
    const int32_t weight = rx::ownRegExpKeptBounded(c.prog);
    EXPECT_EQ(weight, rx::ownRegExpBoundedWeight(rx::code(c.prog), rx::header(c.prog)->instrCount,
                                                 rx::header(c.prog)->optionFlags));
    EXPECT_GT(weight, 0);
    ASSERT_EQ(zelsRegExpSetMatchLimit(2 * weight + 7, c.prog), zelOk);
    EXPECT_EQ(rx::ownRegExpKeptBounded(c.prog), 0);
    ASSERT_EQ(zelsRegExpSetMatchLimit(2 * weight + 8, c.prog), zelOk);
    EXPECT_EQ(rx::ownRegExpKeptBounded(c.prog), weight);
    // Unbounded repeats, captures and back-references have no record; the
    // same memory compiled again with such a pattern drops the old one.
    for (const char* other : {"(?:a|b)+", "(a|b){2}", "(a|b)\\1", "(?:a{2,})x", "(?>a|b)c", "a{2}b"}) {
        int32_t err = 0;
        ASSERT_EQ(zelsRegExpInit(other, "g", c.prog, &err), zelOk) << other;
        EXPECT_EQ(rx::ownRegExpKeptBounded(c.prog), 0) << other;
        ASSERT_EQ(zelsRegExpInit(ipv4, "g", c.prog, &err), zelOk);
        EXPECT_EQ(rx::ownRegExpKeptBounded(c.prog), weight);
    }
}

} // namespace
