// The search driver: argument checks, the setters, start positions and
// anchoring, both text formats, the single and the repeated find with the
// empty-match rule, truncated record arrays, and the prefilters, each of
// whose answers must equal the answer of the same program without it.
//
// The first part runs programs assembled by hand (tests/support/
// hand_program.h), so that the header facts the driver relies on are exactly
// the ones under test; the second runs compiled patterns and checks that the
// compiler gave them the facts that the cases mean to exercise.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "hand_program.h"
#include "regex/prefilter.h"
#include "regex/program.h"
#include "regex/program_view.h"
#include "regex/search.h"
#include "regex_run.h"
#include "zelch.h"

namespace {

using zeltest::FindResult;
using zeltest::HandProgram;
using zeltest::Span;
namespace rx = zel::rx;

constexpr int32_t kInf = rx::kUnbounded;
constexpr uint32_t kG = rx::kOptGlobal;
constexpr uint32_t kM = rx::kOptMultiLine;
constexpr uint32_t kI = rx::kOptCaseless;

FindResult spans(std::vector<Span> s, ZelResult st = zelOk) { return FindResult{st, std::move(s)}; }

// --- argument checks and setters ------------------------------------------

TEST(RegexFind, Checks) {
    HandProgram hp;
    ZelRegexProgram* prog = hp.ch('a').tail(0).prefilter(1).build();
    std::vector<uint64_t> zeroMem(size_t(rx::programSize(1) / 8 + 1), 0);
    auto* uncompiled = reinterpret_cast<ZelRegexProgram*>(zeroMem.data());
    std::vector<uint64_t> junkMem(size_t(rx::programSize(1) / 8 + 1), 0x5A5A5A5A5A5A5A5Aull);
    auto* junk = reinterpret_cast<ZelRegexProgram*>(junkMem.data());
    const uint8_t text[] = {'b', 'a'};
    ZelMatchSpan sp[2] = {{text, 77}, {text, 77}};
    struct Row {
        const uint8_t* src;
        int32_t len;
        ZelRegexProgram* prog;
        bool nullSpans, nullCount;
        int32_t count;
        ZelResult status;
    };
    const Row rows[] = {
        {nullptr, 2, prog, false, false, 2, zelErrNullPtr},
        {text, 2, nullptr, false, false, 2, zelErrNullPtr},
        {text, 2, prog, true, false, 2, zelErrNullPtr},
        {text, 2, prog, false, true, 2, zelErrNullPtr},
        {nullptr, -1, prog, false, false, 0, zelErrNullPtr}, // null pointers come first
        {text, -1, prog, false, false, 0, zelErrLength},     // then lengths
        {text, -1, uncompiled, false, false, 2, zelErrLength},
        {text, 2, prog, false, false, 0, zelErrSize},        // then counts
        {text, 2, prog, false, false, -3, zelErrSize},
        {text, 2, uncompiled, false, false, 0, zelErrSize},
        {text, 2, uncompiled, false, false, 2, zelErrRegExpNotInit}, // then the object
        {text, 2, junk, false, false, 2, zelErrRegExpNotInit},
        {text, 0, uncompiled, false, false, 1, zelErrRegExpNotInit},
    };
    for (const Row& r : rows) {
        int32_t count = r.count;
        EXPECT_EQ(zelsRegExpFind_8u(r.src, r.len, r.prog, r.nullSpans ? nullptr : sp, r.nullCount ? nullptr : &count),
                  r.status);
        EXPECT_EQ(count, r.count);
        EXPECT_EQ(sp[0].length, 77);
        EXPECT_EQ(sp[1].length, 77);
    }
}

TEST(RegexSetters, LimitAndFormat) {
    // The setters do not examine the magic word.
    std::vector<uint64_t> mem(size_t(rx::programSize(1) / 8 + 1), 0);
    auto* prog = reinterpret_cast<ZelRegexProgram*>(mem.data());
    const rx::ProgramHeader* h = rx::header(prog);
    struct Row { int32_t value; ZelResult status; int32_t stored; };
    const Row limits[] = {{5, zelOk, 5}, {-1, zelErrLength, 5}, {0, zelOk, 0}, {INT32_MAX, zelOk, INT32_MAX},
                          {INT32_MIN, zelErrLength, INT32_MAX}};
    for (const Row& r : limits) {
        EXPECT_EQ(zelsRegExpSetMatchLimit(r.value, prog), r.status) << r.value;
        EXPECT_EQ(h->matchLimit, r.stored);
    }
    const Row formats[] = {{0, zelOk, 0}, {1, zelOk, 1}, {2, zelErrBadArg, 1}, {-1, zelErrBadArg, 1}, {0, zelOk, 0}};
    for (const Row& r : formats) {
        EXPECT_EQ(zelsRegExpSetFormat(r.value, prog), r.status) << r.value;
        EXPECT_EQ(h->outputFormat, r.stored);
    }
    EXPECT_EQ(zelsRegExpSetMatchLimit(1, nullptr), zelErrNullPtr);
    EXPECT_EQ(zelsRegExpSetMatchLimit(-1, nullptr), zelErrNullPtr);
    EXPECT_EQ(zelsRegExpSetFormat(1, nullptr), zelErrNullPtr);
    EXPECT_EQ(zelsRegExpSetFormat(7, nullptr), zelErrNullPtr);
    EXPECT_EQ(h->magic, 0u);
}

// --- hand-assembled programs ---------------------------------------------

// Each builder writes the program that the compiler gives for the pattern in
// its name, with the tail literal and prefilter mode the compiler computes.
using Builder = std::function<void(HandProgram&)>;

struct Case {
    const char* name;
    Builder build;
    uint32_t options; // added to the program's options (e.g. "g")
    int32_t format;
    std::string text;
    FindResult want;
    int32_t capacity = 64;
};

const Builder kAStar = [](HandProgram& p) { p.ch('a').repeat(0, kInf); };
const Builder kAStarLazy = [](HandProgram& p) { p.ch('a').repeat(0, kInf, true); };
const Builder kAnyByteEnd = [](HandProgram& p) { p.op(rx::OP_ANYBYTE).assertion('$'); }; // '\C$'
const Builder kAbcAbdAb = [](HandProgram& p) {                                           // 'abc|abd|ab'
    p.str("abc").alt().str("abd").alt().str("ab").tail(rx::kNoTailAlternation).prefilter(2);
};
const Builder kStartA = [](HandProgram& p) { p.assertion('A').ch('a').tail(1); };        // '\Aa'
const Builder kCaretA = [](HandProgram& p) { p.assertion('^').ch('a').tail(1); };        // '^a'
const Builder kThreeGroups = [](HandProgram& p) {                                        // '(a)(b)?(c)'
    p.op(rx::OP_CAPTURE, 1, 1, 1).ch('a').op(rx::OP_END, 1);
    p.op(rx::OP_CAPTURE, 2, 1, 2).ch('b').op(rx::OP_END, 2).repeat(0, 1);
    p.op(rx::OP_CAPTURE, 3, 1, 3).ch('c').op(rx::OP_END, 3).slots(4);
};
const Builder kAHaving = [](HandProgram& p) { // '(?=.*z)a': the look-ahead passes the tail literal
    p.op(rx::OP_LOOKAHEAD, -1, 3).shorthand('.').repeat(0, kInf).ch('z').op(rx::OP_END, -1).ch('a').tail(5);
};
const Builder kEndNewline = [](HandProgram& p) { p.assertion('$').ch(0x0A).tail(1); }; // '$\n'
const Builder kAThenB = [](HandProgram& p) { // '(?=ab)a'
    p.op(rx::OP_LOOKAHEAD, -1, 1).str("ab").op(rx::OP_END, -1).ch('a').tail(3);
};
const Builder kCaseless = [](HandProgram& p) { // '(?i)xyz' compiled with "i": the literal carries it
    p.str("xyz").w3(int32_t(kI)).options(kI).tail(0).prefilter(1);
};

TEST(RegexFind, KnownAnswers) {
    const Case cases[] = {
        {"a* on empty text", kAStar, 0, 1, "", spans({{0, 0}})},
        {"a* on ba", kAStar, 0, 1, "ba", spans({{0, 0}})},
        {"g a* on ba", kAStar, kG, 1, "ba", spans({{0, 0}, {1, 1}, {2, 0}})},
        {"g a*? on aa", kAStarLazy, kG, 1, "aa", spans({{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}})},
        {"g a*? on aa, capacity 3", kAStarLazy, kG, 1, "aa", spans({{0, 0}, {0, 1}, {1, 0}}), 3},
        {"\\C$ on e-acute, UTF-8", kAnyByteEnd, 0, 1, "\xC3\xA9", spans({})},
        {"\\C$ on e-acute, bytes", kAnyByteEnd, 0, 0, "\xC3\xA9", spans({{1, 1}})},
        {"\\C$ on a truncated sequence", kAnyByteEnd, 0, 1, "\xC3", spans({{0, 1}})},
        {"literal alternation xxabd", kAbcAbdAb, 0, 1, "xxabd", spans({{2, 3}})},
        {"literal alternation xxab", kAbcAbdAb, 0, 1, "xxab", spans({{2, 2}})},
        {"literal alternation, earlier literal on a tie", kAbcAbdAb, 0, 1, "abcabd", spans({{0, 3}})},
        {"literal alternation, none", kAbcAbdAb, 0, 1, "xaxbx", spans({})},
        {"g literal alternation", kAbcAbdAb, kG, 1, "ab abd abc", spans({{0, 2}, {3, 3}, {7, 3}})},
        {"g \\Aa on aaa", kStartA, kG, 1, "aaa", spans({{0, 1}})},
        {"\\Aa on ba", kStartA, 0, 1, "ba", spans({})},
        {"gm ^a", kCaretA, kG | kM, 1, "a\na", spans({{0, 1}, {2, 1}})},
        {"g ^a", kCaretA, kG, 1, "a\na", spans({{0, 1}})},
        {"3 groups, capacity 10", kThreeGroups, 0, 1, "xabc", spans({{1, 3}, {1, 1}, {2, 1}, {3, 1}}), 10},
        {"3 groups, capacity 2", kThreeGroups, 0, 1, "xabc", spans({{1, 3}, {1, 1}}, zelWrnSpansTruncated), 2},
        {"unset group", kThreeGroups, 0, 1, "ac", spans({{0, 2}, {0, 1}, {-1, -1}, {1, 1}})},
        {"g groups only", kThreeGroups, kG, 1, "abc ac", spans({{0, 1}, {1, 1}, {2, 1}, {4, 1}, {-1, -1}, {5, 1}})},
        {"g groups, second match cut", kThreeGroups, kG, 1, "abc ac", spans({{0, 1}, {1, 1}, {2, 1}, {4, 1}}), 4},
        {"g groups, first match cut", kThreeGroups, kG, 1, "abc ac", spans({{0, 1}, {1, 1}}, zelWrnSpansTruncated), 2},
        {"no match", kThreeGroups, 0, 1, "abab", spans({})},
        // The tail literal's last occurrence bounds the start, not what the
        // matcher sees.
        {"look-ahead past the last tail literal", kAHaving, 0, 1, "a z", spans({{0, 1}})},
        {"look-ahead past the last tail literal, g", kAHaving, kG, 1, "a a z", spans({{0, 1}, {2, 1}})},
        {"look-ahead needing the byte after the tail", kAThenB, 0, 1, "ab", spans({{0, 1}})},
        {"$ before the last newline but one", kEndNewline, 0, 0, "\n\nx", spans({})},
        {"$ before the final newline", kEndNewline, 0, 0, "\n\n", spans({{1, 1}})},
        {"caseless tail and lead", kCaseless, 0, 1, "xYq XyZ xyz", spans({{4, 3}})},
        {"caseless tail and lead, g", kCaseless, kG, 1, "xYq XyZ xyzXYZ", spans({{4, 3}, {8, 3}, {11, 3}})},
    };
    for (const Case& c : cases) {
        HandProgram hp;
        c.build(hp);
        ZelRegexProgram* prog = hp.build();
        rx::header(prog)->optionFlags |= c.options;
        ASSERT_EQ(zelsRegExpSetFormat(c.format, prog), zelOk);
        EXPECT_EQ(zeltest::find(prog, c.text, c.capacity), c.want) << c.name;
    }
}

TEST(RegexFind, MatchLimitZeroFailsEverySearch) {
    const Builder builders[] = {kAStar, kAbcAbdAb, kCaseless, kThreeGroups};
    for (const Builder& b : builders) {
        for (uint32_t g : {0u, kG}) {
            HandProgram hp;
            b(hp);
            ZelRegexProgram* prog = hp.build();
            rx::header(prog)->optionFlags |= g;
            ASSERT_EQ(zelsRegExpSetMatchLimit(0, prog), zelOk);
            EXPECT_EQ(zeltest::find(prog, "abc abd xyz aaa"), spans({}));
            ASSERT_EQ(zelsRegExpSetMatchLimit(10000, prog), zelOk);
            EXPECT_NE(zeltest::find(prog, "abc abd xyz aaa"), spans({}));
        }
    }
}

// --- every prefilter answers as the program without it --------------------

struct Prefiltered {
    const char* name;
    Builder build;
};

// Programs whose tail literal or prefilter mode is set, over a small
// alphabet so that near-misses are frequent. Continuation bytes appear as
// literals so that the UTF-8 start positions matter.
const Prefiltered kPrefiltered[] = {
    {"abc", [](HandProgram& p) { p.str("abc").tail(0).prefilter(1); }},
    {"a", [](HandProgram& p) { p.ch('a').tail(0).prefilter(1); }},
    {"ab+", [](HandProgram& p) { p.ch('a').ch('b').repeat(1, kInf).tail(1).prefilter(1); }},
    {"ab*", [](HandProgram& p) { p.ch('a').ch('b').repeat(0, kInf).prefilter(1); }},
    {"a.*c", [](HandProgram& p) { p.ch('a').shorthand('.').repeat(0, kInf).ch('c').tail(3).prefilter(1); }},
    {".*c", [](HandProgram& p) {
         p.assertion(rx::kAssertLineStart).shorthand('.').repeat(0, kInf).ch('c').tail(3);
     }},
    {"(?i)aB", [](HandProgram& p) { p.str("aB").w3(int32_t(kI)).options(kI).tail(0).prefilter(1); }},
    {"(?i)b.A", [](HandProgram& p) {
         p.ch('b').w3(int32_t(kI)).shorthand('.').ch('A').w3(int32_t(kI)).options(kI).tail(2).prefilter(1);
     }},
    {"\\xA9", [](HandProgram& p) { p.ch(0xA9).tail(0).prefilter(1); }},
    {"\\xA9a", [](HandProgram& p) { p.str("\xA9" "a").tail(0).prefilter(1); }},
    {"\\xC3\\xA9", [](HandProgram& p) { p.str("\xC3\xA9").tail(0).prefilter(1); }},
    {"b|\\xA9|ab", [](HandProgram& p) {
         p.ch('b').alt().ch(0xA9).alt().str("ab").tail(rx::kNoTailAlternation).prefilter(2);
     }},
    {"ab|a|ca", [](HandProgram& p) {
         p.str("ab").alt().ch('a').alt().str("ca").tail(rx::kNoTailAlternation).prefilter(2);
     }},
    {"(?i)ab|c", [](HandProgram& p) {
         p.str("ab").alt(kI).ch('c').options(kI).tail(rx::kNoTailAlternation).prefilter(2);
     }},
    {"(?=a.c)a", [](HandProgram& p) {
         p.op(rx::OP_LOOKAHEAD, -1, 3).ch('a').shorthand('.').ch('c').op(rx::OP_END, -1).ch('a').tail(5);
     }},
    {"a\\b", [](HandProgram& p) { p.ch('a').assertion('b').prefilter(1); }},
    {"\\bc", [](HandProgram& p) { p.assertion('b').ch('c').tail(1); }},
    {"$\\n", [](HandProgram& p) { p.assertion('$').ch(0x0A).tail(1); }},
    {"c\\Z", [](HandProgram& p) { p.ch('c').assertion('Z').prefilter(1); }},
    {"(a)(b)?c", [](HandProgram& p) {
         p.op(rx::OP_CAPTURE, 1, 1, 1).ch('a').op(rx::OP_END, 1);
         p.op(rx::OP_CAPTURE, 2, 1, 2).ch('b').op(rx::OP_END, 2).repeat(0, 1).ch('c').slots(3).tail(7);
     }},
    {"a*?c", [](HandProgram& p) { p.ch('a').repeat(0, kInf, true).ch('c').tail(2); }},
};

std::string randomText(std::mt19937& rng, size_t maxLen) {
    static const char kAlphabet[] = {'a', 'b', 'c', 'A', 'B', 'C', ' ', '\n', '\xC3', '\xA9', 'z'};
    std::uniform_int_distribution<size_t> len(0, maxLen), pick(0, sizeof kAlphabet - 1);
    std::string s(len(rng), ' ');
    for (char& c : s) c = kAlphabet[pick(rng)];
    return s;
}

TEST(RegexFind, PrefiltersAnswerAsTheMatcherAlone) {
    std::mt19937 rng(20240611);
    std::vector<std::string> plain = {"", "a", "c", "ac", "abc", "\xC3\xA9", "a\xC3\xA9", "\xA9\x61", "ab\nc",
                                      "c\n", "aBc abC", "a z", "cac\n\n"};
    for (int i = 0; i < 300; ++i) plain.push_back(randomText(rng, 24));
    std::vector<std::unique_ptr<zeltest::GuardedText>> texts;
    for (const std::string& t : plain) texts.push_back(std::make_unique<zeltest::GuardedText>(t));
    for (const Prefiltered& pf : kPrefiltered) {
        for (uint32_t extra : {0u, kG, kM, kG | kM}) {
            HandProgram withFilter, without;
            pf.build(withFilter);
            pf.build(without);
            ZelRegexProgram* a = withFilter.build();
            ZelRegexProgram* b = without.tail(rx::kNoTail).prefilter(rx::kPrefilterNone).build();
            rx::header(a)->optionFlags |= extra;
            rx::header(b)->optionFlags |= extra;
            for (int32_t format : {0, 1}) {
                for (int32_t limit : {0, 1, 2, 3, 10000}) {
                    for (ZelRegexProgram* p : {a, b}) {
                        zelsRegExpSetFormat(format, p);
                        zelsRegExpSetMatchLimit(limit, p);
                    }
                    for (const auto& t : texts) {
                        for (int32_t cap : {1, 64}) {
                            const FindResult want = zeltest::find(b, t->data(), t->size(), cap);
                            ASSERT_EQ(zeltest::find(a, t->data(), t->size(), cap), want)
                                << pf.name << " options " << extra << " format " << format << " limit " << limit
                                << " capacity " << cap << " text '" << t->str() << "'";
                        }
                    }
                }
            }
        }
    }
}


// --- compiled patterns -----------------------------------------------------

struct PatternCase {
    const char* pattern;
    const char* options;
    int32_t format;
    std::string text;
    FindResult want;
    int32_t capacity;
    int32_t tail;      // the tail literal the case relies on (kAny: not checked)
    int32_t prefilter; // the prefilter mode it relies on
};
constexpr int32_t kAny = -99;

TEST(RegexFindCompiled, KnownAnswers) {
    const PatternCase cases[] = {
        {"a*", "", 1, "", spans({{0, 0}}), 64, kAny, kAny},
        {"(a)(b)(c)", "", 1, "xabc", spans({{1, 3}, {1, 1}, {2, 1}, {3, 1}}), 10, kAny, kAny},
        {"(a)(b)(c)", "", 1, "xabc", spans({{1, 3}, {1, 1}}, zelWrnSpansTruncated), 2, kAny, kAny},
        {"(a)|b", "", 1, "b", spans({{0, 1}, {-1, -1}}), 64, kAny, kAny},
        {"x", "", 1, "abc", spans({}), 64, 0, 1},
        {"a*", "g", 1, "ba", spans({{0, 0}, {1, 1}, {2, 0}}), 64, kAny, kAny},
        {"a*?", "g", 1, "aa", spans({{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}}), 64, kAny, kAny},
        {"(a)(b)?", "g", 1, "a ab", spans({{0, 1}, {-1, -1}, {2, 1}, {3, 1}}), 64, kAny, kAny},
        {"(a)(b)?", "g", 1, "a ab", spans({{0, 1}, {-1, -1}, {2, 1}}), 3, kAny, kAny},
        {"(a)(b)?", "g", 1, "a ab", spans({{0, 1}}, zelWrnSpansTruncated), 1, kAny, kAny},
        // After an empty match UTF-8 text goes on by the whole character:
        // no span starts inside one, and the retry for a non-empty match
        // sees that character. Byte text goes on by one byte.
        {"x*", "g", 1, "\xE2\x82\xAC", spans({{0, 0}, {3, 0}}), 64, kAny, kAny},
        {"x*", "g", 0, "\xE2\x82\xAC", spans({{0, 0}, {1, 0}, {2, 0}, {3, 0}}), 64, kAny, kAny},
        {"x*|\xE2\x82\xAC", "g", 1, "a\xE2\x82\xAC", spans({{0, 0}, {1, 0}, {1, 3}, {4, 0}}), 64, kAny, kAny},
        {"(?<!b)()", "g", 1, "\xC3\xA9\xF0\x9F\x98\x80", spans({{0, 0}, {2, 0}, {6, 0}}), 64, kAny, kAny},
        {"x*", "g", 1, "\xE2\x82", spans({{0, 0}, {1, 0}, {2, 0}}), 64, kAny, kAny},
        {"\\Aa", "g", 1, "aaa", spans({{0, 1}}), 64, kAny, kAny},
        {"^a", "gm", 1, "a\na", spans({{0, 1}, {2, 1}}), 64, kAny, kAny},
        {"^a", "g", 1, "a\na", spans({{0, 1}}), 64, kAny, kAny},
        {"abc|abd|ab", "", 1, "xxabd", spans({{2, 3}}), 64, -2, 2},
        {"abc|abd|ab", "", 1, "xxab", spans({{2, 2}}), 64, -2, 2},
        {"cat|dog|bird", "g", 1, "a dog, a cat", spans({{2, 3}, {9, 3}}), 64, -2, 2},
        {"cat|dog|bird", "i", 1, "a DOG, a cat", spans({{2, 3}}), 64, -2, 2},
        {"\\C$", "", 1, "\xC3\xA9", spans({}), 64, kAny, kAny},
        {"\\C$", "", 0, "\xC3\xA9", spans({{1, 1}}), 64, kAny, kAny},
        {"xyz", "i", 1, "xYq XyZ xyz", spans({{4, 3}}), 64, 0, 1},
        {"xa+", "", 1, "xx xaa xa", spans({{3, 3}}), 64, 1, 1},
        {"caf\xC3\xA9", "g", 1, "cafe caf\xC3\xA9 caf\xC3\xA9s", spans({{5, 5}, {11, 5}}), 64, 0, 1},
        // The matcher sees the text past the last occurrence of the tail
        // literal.
        {"(?=.*z)a", "", 1, "a z", spans({{0, 1}}), 64, 5, kAny},
        {"(?=.*z)a", "g", 1, "a a z a", spans({{0, 1}, {2, 1}}), 64, 5, kAny},
        {"(?=ab)a", "", 1, "ab", spans({{0, 1}}), 64, kAny, kAny},
        {"$\\n", "", 0, "\n\nx", spans({}), 64, 1, kAny},
        {"$\\n", "", 0, "\n\n", spans({{1, 1}}), 64, 1, kAny},
        {"(?!.*z)a", "", 1, "a az", spans({}), 64, 5, kAny},
        {"(?=\\w*c\\b)ab", "", 1, "abc", spans({{0, 2}}), 64, kAny, kAny},
        // A capture made in a failed top-level alternative is not reported.
        {"(?>(a))x|a", "", 1, "a", spans({{0, 1}, {-1, -1}}), 64, kAny, kAny},
        {"(?=(a))ax|a", "", 1, "a", spans({{0, 1}, {-1, -1}}), 64, kAny, kAny},
    };
    for (const PatternCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "pattern '" << c.pattern << "' options '" << c.options << "' text '"
                                        << c.text << "'");
        zeltest::Compiled comp(c.pattern, c.options);
        ASSERT_EQ(comp.status, zelOk);
        const rx::ProgramHeader* h = rx::header(comp.prog);
        if (c.tail != kAny) {
            EXPECT_EQ(h->tailLiteral, c.tail);
        }
        if (c.prefilter != kAny) {
            EXPECT_EQ(h->prefilterMode, c.prefilter);
        }
        ASSERT_EQ(zelsRegExpSetFormat(c.format, comp.prog), zelOk);
        EXPECT_EQ(zeltest::find(comp.prog, c.text, c.capacity), c.want);
    }
}

// Fills the stack below the caller with 0xFE, a value no bool holds.
__attribute__((noinline)) void dirtyStack() {
    volatile uint8_t bytes[32768];
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = 0xFE;
}

// Programs with a kept automaton and no kept DFA: the search set-up once
// read a flag of the DFA view it had not filled (garbage from the stack;
// the undefined-behaviour sanitizer stops at it). The answers are the plain
// search's, and the known ones.
TEST(RegexFindCompiled, AutomatonWithoutKeptDfa) {
    const PatternCase cases[] = {
        {"b{2}?.{2}?.{2}?.{2}?|.{2}?.{2}c??^", "i", 1, "", spans({}), 64, kAny, kAny},
        {"b{2}?.{2}?.{2}?.{2}?|.{2}?.{2}c??^", "i", 1, "xBbxxxxxxx", spans({{1, 8}}), 64, kAny, kAny},
        {"b{2}?.{2}?.{2}?.{2}?|.{2}?.{2}c??^", "", 1, "xBbxxxxxxx", spans({}), 64, kAny, kAny},
    };
    for (const PatternCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "pattern '" << c.pattern << "' options '" << c.options << "' text '"
                                        << c.text << "'");
        zeltest::Compiled comp(c.pattern, c.options);
        ASSERT_EQ(comp.status, zelOk);
        ASSERT_EQ(zelsRegExpSetFormat(c.format, comp.prog), zelOk);
        rx::KeptDfa dfa;
        ASSERT_NE(rx::ownKeptAutomaton(comp.prog), nullptr);
        ASSERT_FALSE(rx::ownKeptDfa(comp.prog, &dfa));
        ZelMatchSpan plain[64];
        int32_t n = 64;
        ASSERT_EQ(ownRegExpFindPlain(reinterpret_cast<const uint8_t*>(c.text.data()), int32_t(c.text.size()),
                                     comp.prog, plain, &n, 0),
                  zelOk);
        FindResult want;
        for (int32_t i = 0; i < n; ++i)
            want.spans.push_back({plain[i].data == nullptr ? -1 : int32_t(plain[i].data - reinterpret_cast<const uint8_t*>(c.text.data())),
                                  plain[i].length});
        EXPECT_EQ(want, c.want);
        dirtyStack();
        EXPECT_EQ(zeltest::find(comp.prog, c.text, c.capacity), c.want);
    }
}

// Matches that begin with a bracket member from U+0080 to U+00FF: the member
// is a code point, compared with the decoded character, so the match starts
// at the member's UTF-8 lead byte (0xC2 or 0xC3) and the first-byte set must
// hold that byte; where the text holds the code point as a lone byte (not
// UTF-8) the matcher takes that byte as the character. The answers in UTF-8
// text are PCRE2's in UTF mode.
TEST(RegexFindCompiled, BracketMembersAboveAsciiStartMatches) {
    const PatternCase cases[] = {
        {"[\xC3\xA9]", "", 1, "caf\xC3\xA9", spans({{3, 2}}), 64, kAny, kAny},
        {"[\\x{e9}]", "", 1, "caf\xC3\xA9", spans({{3, 2}}), 64, kAny, kAny},
        {"[\xC3\xA9\x61]", "", 1, "\xC3\xA9", spans({{0, 2}}), 64, kAny, kAny},
        {"[\xC3\xA9\x61]", "", 1, "a\xC3\xA9", spans({{0, 1}}), 64, kAny, kAny},
        {"[\\w\xC3\xA9]+", "", 1, "caf\xC3\xA9", spans({{0, 5}}), 64, kAny, kAny},
        {"[[:alnum:]\xC3\xA9]+", "", 1, "-caf\xC3\xA9-", spans({{1, 5}}), 64, kAny, kAny},
        {"[\\Q\xC3\xA9\xC3\xB1\\E]+", "", 1, "x\xC3\xB1\xC3\xA9", spans({{1, 4}}), 64, kAny, kAny},
        {"[\xC3\xA9]{2,}", "", 1, "x\xC3\xA9\xC3\xA9\xC3\xA9", spans({{1, 6}}), 64, kAny, kAny},
        {"[\xC2\xA9]", "", 1, "x\xC2\xA9", spans({{1, 2}}), 64, kAny, kAny},
        {"[\xC3\xA9]", "g", 1, "\xC3\xA9x\xC3\xA9", spans({{0, 2}, {3, 2}}), 64, kAny, kAny},
        // The same program on bytes: the class still reads characters.
        {"[\xC3\xA9]", "", 0, "caf\xC3\xA9", spans({{3, 2}}), 64, kAny, kAny},
        // A lone byte 0xE9 (not UTF-8) is the character U+00E9.
        {"[\xC3\xA9]", "", 1, "caf\xE9", spans({{3, 1}}), 64, kAny, kAny},
        {"[\xC3\xA9]", "", 0, "caf\xE9", spans({{3, 1}}), 64, kAny, kAny},
    };
    for (const PatternCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "pattern '" << c.pattern << "' format " << c.format << " text '" << c.text
                                        << "'");
        zeltest::Compiled comp(c.pattern, c.options);
        ASSERT_EQ(comp.status, zelOk);
        ASSERT_EQ(zelsRegExpSetFormat(c.format, comp.prog), zelOk);
        EXPECT_EQ(zeltest::find(comp.prog, c.text, c.capacity), c.want);
    }
}

// The start facts the compiler keeps in the program are the ones the
// analysis derives from its instructions; a program with too many groups
// to keep them (or whose kept record is lost) derives them per call and
// answers the same.
TEST(RegexFindCompiled, KeptStartFactsAreTheDerivedOnes) {
    const char* const patterns[] = {"abc", "[\\w.]+@", "\\d+|x", "^a", "(?m)^a", ".*b", "\\Aa|b", "[\xC3\xA9]x",
                                    "(?i)[a-c]", "(?:a|b)?c", "x(?=y)", "(a)|(b)"};
    for (const char* pattern : patterns) {
        for (const char* options : {"", "i", "m"}) {
            SCOPED_TRACE(testing::Message() << "pattern '" << pattern << "' options '" << options << "'");
            zeltest::Compiled comp(pattern, options);
            ASSERT_EQ(comp.status, zelOk);
            const rx::StartFacts kept = rx::ownLoadStartFacts(comp.prog);
            const rx::StartFacts derived =
                rx::ownStartFacts(rx::ProgramView(comp.prog), rx::header(comp.prog)->optionFlags);
            EXPECT_EQ(int(kept.anchoring), int(derived.anchoring));
            EXPECT_EQ(kept.hasTopLevelAlt, derived.hasTopLevelAlt);
            EXPECT_EQ(kept.firstBytesKnown, derived.firstBytesKnown);
            EXPECT_EQ(kept.onePass, derived.onePass);
            EXPECT_EQ(std::memcmp(kept.firstBytes.bits, derived.firstBytes.bits, sizeof kept.firstBytes.bits), 0);
            // Without the kept record (the entries filled as the support
            // code fills memory) the search derives the facts itself.
            std::vector<uint64_t> copyMem(comp.mem);
            auto* lost = reinterpret_cast<ZelRegexProgram*>(copyMem.data());
            std::memset(rx::slotTable(lost) + rx::kStartFactsSlot, zeltest::kFill, 3 * sizeof(ZelMatchSpan));
            for (const std::string text : {"", "abc", "x@y.z b", "\n a\nab", "zz\xC3\xA9x", "xy 19 c"})
                EXPECT_EQ(zeltest::find(lost, text), zeltest::find(comp.prog, text)) << text;
        }
    }
    // 997 capturing groups leave no room: the facts are derived per call.
    std::string many;
    for (int i = 0; i < 997; ++i) many += "(a)";
    zeltest::Compiled comp(many + "|b", "");
    ASSERT_EQ(comp.status, zelOk);
    ASSERT_GT(rx::header(comp.prog)->slotCount, rx::kStartFactsSlot);
    const FindResult r = zeltest::find(comp.prog, "xb", 2000);
    ASSERT_EQ(r.spans.size(), 998u);
    EXPECT_EQ(r.spans[0], Span(1, 1));
    EXPECT_EQ(r.spans[997], Span(-1, -1));
}

// Groups the compiler dropped with their look-around ("{0}") keep their
// slots; a match found without the matcher (a literal alternation) must
// report them as not taking part, whatever the program memory held (the
// support code fills it with 0xCD). PCRE2's answers.
TEST(RegexFindCompiled, DroppedGroupsAreReportedUnset) {
    const PatternCase cases[] = {
        {"A|b(?=(a)){0}", "", 1, "A", spans({{0, 1}, {-1, -1}}), 64, kAny, 2},
        {"b(?=(a)){0}|A", "", 1, "A", spans({{0, 1}, {-1, -1}}), 64, kAny, 2},
        {"A|b(?!(a)){0}", "", 1, "A", spans({{0, 1}, {-1, -1}}), 64, kAny, 2},
        {"A|b(?=(a)(b)){0}", "g", 0, "xAbA", spans({{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}}), 64, kAny, 2},
        {"A|b(?=(a)(b)){0}", "", 0, "xAbA", spans({{1, 1}, {-1, -1}, {-1, -1}}), 64, kAny, 2},
        {"\\x41|\xFF(?<=(a)){}", "", 1, "A", spans({{0, 1}, {-1, -1}}), 64, kAny, kAny},
    };
    for (const PatternCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "pattern '" << c.pattern << "' options '" << c.options << "'");
        zeltest::Compiled comp(c.pattern, c.options);
        ASSERT_EQ(comp.status, zelOk);
        if (c.prefilter != kAny) {
            EXPECT_EQ(rx::header(comp.prog)->prefilterMode, c.prefilter);
        }
        ASSERT_EQ(zelsRegExpSetFormat(c.format, comp.prog), zelOk);
        EXPECT_EQ(zeltest::find(comp.prog, c.text, c.capacity), c.want);
        for (int32_t keep : {0, 1}) {
            ZelMatchSpan a[8];
            for (ZelMatchSpan& r : a) r = zeltest::filledSpan();
            int32_t n = 8;
            ASSERT_GE(ownRegExpFind(reinterpret_cast<const uint8_t*>(c.text.data()), int32_t(c.text.size()),
                                    comp.prog, a, &n, keep),
                      0);
            for (int32_t i = 0; i < n; ++i) EXPECT_FALSE(zeltest::isFilled(a[i])) << "record " << i;
        }
    }
}

// Runs of one dot or class escape are compiled into one repeat; the first
// match must be the one of the escapes taken one by one, lazy quantifiers
// included.
TEST(RegexFindCompiled, RunsOfOneEscapeMatchAsTheirEscapes) {
    struct Row {
        const char* pattern;
        const char* options;
        const char* text;
        Span want;
    };
    const Row rows[] = {
        {"..{0,2}?", "", "abc", {0, 1}},
        {"\\d\\d*?", "", "1234", {0, 1}},
        {"\\d\\d*?x", "", "123x", {0, 4}},
        {"..+?", "", "abcd", {0, 2}},
        {".{2}.{1,3}?", "", "abcdef", {0, 3}},
        {". .{0,2}?", "x", "abc", {0, 1}},
        {"\\d (?#c) \\d{2,}?", "x", "12345", {0, 3}},
        {".*?.", "", "abc", {0, 1}},
        {"\\s{1,2}?\\s{2}", "", "     ", {0, 3}},
        {".?.{0,2}?", "", "abcd", {0, 1}},
        {".?.{0,2}?b", "", "xaab", {0, 4}},
        {".*?.{2,3}", "", "abcdef", {0, 3}},
        {"\\w{1,2}\\w+?", "", "abcd", {0, 3}},
        {"\\w{1,2}\\w+?", "", "ab cd", {0, 2}},
        {".{0,2}?.+", "", "abcd", {0, 4}},
        {".*.{1,3}?", "", "abcd", {0, 4}},
        // What emits nothing leaves the quantifier to the last escape or the
        // group before it.
        {"..(?x)*", "", "a", {0, 1}},
        {"..(?)+", "", "ab", {0, 2}},
        {"(?:ab)(?x)*", "", "abab", {0, 4}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "pattern '" << r.pattern << "' options '" << r.options << "' text '"
                                        << r.text << "'");
        zeltest::Compiled comp(r.pattern, r.options);
        ASSERT_EQ(comp.status, zelOk);
        EXPECT_EQ(zeltest::find(comp.prog, r.text), spans({r.want}));
    }
}

// Every pair and a sample of triples of quantified escapes against the same
// pattern with each later escape inside "(?:...)", which the compiler
// dissolves without joining it to the run before it.
TEST(RegexFindCompiled, RunsOfOneEscapeAnswerAsTheEscapesApart) {
    const char* const quantifiers[] = {"",    "*",     "+",    "?",    "{2}",  "{0,2}", "{1,3}", "{2,}",
                                       "*?",  "+?",    "??",   "{2}?", "{0,2}?", "{1,3}?", "{2,}?"};
    const size_t nq = std::size(quantifiers);
    std::mt19937 rng(913);
    std::vector<std::string> plain = {"", "a", "ab", "abc", "abcdef", "12 34", "1234567", "a1b2c3", " \n  x"};
    const char alphabet[] = "ab1 2\n";
    for (int i = 0; i < 60; ++i) {
        std::string t(std::uniform_int_distribution<size_t>(0, 9)(rng), ' ');
        for (char& c : t) c = alphabet[std::uniform_int_distribution<size_t>(0, sizeof alphabet - 2)(rng)];
        plain.push_back(t);
    }
    std::vector<std::unique_ptr<zeltest::GuardedText>> texts;
    for (const std::string& t : plain) texts.push_back(std::make_unique<zeltest::GuardedText>(t));

    std::vector<std::vector<size_t>> shapes;
    for (size_t i = 0; i < nq; ++i)
        for (size_t j = 0; j < nq; ++j) shapes.push_back({i, j});
    for (int k = 0; k < 300; ++k) {
        std::vector<size_t> s;
        for (int m = 0; m < 3; ++m) s.push_back(std::uniform_int_distribution<size_t>(0, nq - 1)(rng));
        shapes.push_back(s);
    }
    int merged = 0;
    for (const char* escape : {".", "\\d", "\\w"}) {
        for (const std::vector<size_t>& shape : shapes) {
            for (const char* suffix : {"", "b", "$"}) {
                for (bool extended : {false, true}) {
                    // In extended mode white space and a comment stand
                    // between the items, never inside a quantifier.
                    const std::string gap = extended ? " #c\n " : "";
                    std::string run, apart;
                    for (size_t m = 0; m < shape.size(); ++m) {
                        run += (m ? gap : "") + escape + gap + quantifiers[shape[m]];
                        apart += (m ? gap + "(?:" + escape + ")" : std::string(escape)) + gap + quantifiers[shape[m]];
                    }
                    run += suffix;
                    apart += suffix;
                    const char* options = extended ? "x" : "";
                    zeltest::Compiled a(run, options), b(apart, options);
                    ASSERT_EQ(a.status, zelOk) << run;
                    ASSERT_EQ(b.status, zelOk) << apart;
                    if (rx::header(a.prog)->instrCount < rx::header(b.prog)->instrCount) ++merged;
                    for (const auto& t : texts)
                        ASSERT_EQ(zeltest::find(a.prog, t->data(), t->size()), zeltest::find(b.prog, t->data(), t->size()))
                            << "'" << run << "' against '" << apart << "' options '" << options << "' text '"
                            << t->str() << "'";
                }
            }
        }
    }
    EXPECT_GT(merged, 1000); // most runs are compiled into fewer instructions
}

TEST(RegexFindCompiled, ObjectsThatAreNotProgramsAreRefused) {
    const uint8_t text[] = {'a'};
    ZelMatchSpan sp[1];
    // Never compiled: zeroed memory.
    std::vector<uint64_t> mem(size_t(rx::programSize(8) / 8 + 1), 0);
    auto* prog = reinterpret_cast<ZelRegexProgram*>(mem.data());
    int32_t n = 1;
    EXPECT_EQ(zelsRegExpFind_8u(text, 1, prog, sp, &n), zelErrRegExpNotInit);
    // A compilation that failed, in memory that held a program before.
    int32_t err = -1;
    ASSERT_EQ(zelsRegExpInit("a", "", prog, &err), zelOk);
    ASSERT_EQ(zelsRegExpFind_8u(text, 1, prog, sp, &n), zelOk);
    for (const char* bad : {"(a", "a)", "[a", "a{2,1}", "(?<=a+)b"}) {
        EXPECT_LT(zelsRegExpInit(bad, "", prog, &err), 0) << bad;
        n = 1;
        EXPECT_EQ(zelsRegExpFind_8u(text, 1, prog, sp, &n), zelErrRegExpNotInit) << bad;
        EXPECT_EQ(n, 1);
    }
}

TEST(RegexFindCompiled, MatchLimit) {
    // With a limit of 0 nothing matches, whichever way the driver answers.
    for (const char* pattern : {"a", "abc", "cat|dog", "a*", "(a)|b", "x?"}) {
        for (const char* options : {"", "g"}) {
            zeltest::Compiled comp(pattern, options);
            ASSERT_EQ(comp.status, zelOk);
            ASSERT_EQ(zelsRegExpSetMatchLimit(0, comp.prog), zelOk);
            EXPECT_EQ(zeltest::find(comp.prog, "a cat b abc"), spans({})) << pattern;
            ASSERT_EQ(zelsRegExpSetMatchLimit(10000, comp.prog), zelOk);
            EXPECT_NE(zeltest::find(comp.prog, "a cat b abc"), spans({})) << pattern;
        }
    }
    // A small limit stops a deep match and leaves a shallow one.
    zeltest::Compiled comp("^[a-z]+!", "");
    ASSERT_EQ(zelsRegExpSetMatchLimit(20, comp.prog), zelOk);
    EXPECT_EQ(zeltest::find(comp.prog, "abc!"), spans({{0, 4}}));
    EXPECT_EQ(zeltest::find(comp.prog, std::string(200, 'a') + "!"), spans({}));
}

// Compiled patterns whose tail literal or prefilter mode is set: each answers
// as a copy of the program with both cleared. The copy reads its literal
// bytes from the original's pool, which stays in place.
TEST(RegexFindCompiled, PrefiltersAnswerAsTheMatcherAlone) {
    const char* const patterns[] = {
        "abc", "a", "b+", "ab+", "a.*c", ".*c", "[ab]c", "a\\w*c", "c(?=a)", "(?=.*a)c", "(?<=a)c", "(?!a)c",
        "c$", "c\\z", "c\\Z", "\\bc", "c\\b", "$\\n", "^c", "ab|c", "b|ab|abc", "c|\xC3\xA9|\xA9",
        "\xA9", "\xC3\xA9", "\xA9\x61", "(a)(b)?c", "(a|b)c", "a*?c", "(?i)ab", "a(?i)bc", "x*",
    };
    std::mt19937 rng(4242);
    std::vector<std::string> plain = {"", "a", "c", "ac", "abc", "\xC3\xA9", "a\xC3\xA9", "\xA9\x61", "ab\nc",
                                      "c\n", "aBc abC", "a z", "cac\n\n"};
    for (int i = 0; i < 200; ++i) plain.push_back(randomText(rng, 20));
    std::vector<std::unique_ptr<zeltest::GuardedText>> texts;
    for (const std::string& t : plain) texts.push_back(std::make_unique<zeltest::GuardedText>(t));
    int prefiltered = 0;
    for (const char* pattern : patterns) {
        for (const char* options : {"", "g", "i", "m", "gim"}) {
            zeltest::Compiled comp(pattern, options);
            ASSERT_EQ(comp.status, zelOk) << pattern;
            const rx::ProgramHeader* h = rx::header(comp.prog);
            if (h->tailLiteral < 0 && h->prefilterMode == 0) continue;
            ++prefiltered;
            std::vector<uint64_t> copyMem(comp.mem);
            auto* plainProg = reinterpret_cast<ZelRegexProgram*>(copyMem.data());
            rx::header(plainProg)->tailLiteral = rx::kNoTail;
            rx::header(plainProg)->prefilterMode = rx::kPrefilterNone;
            for (int32_t format : {0, 1}) {
                for (int32_t limit : {0, 1, 2, 3, 10000}) {
                    for (ZelRegexProgram* p : {comp.prog, plainProg}) {
                        zelsRegExpSetFormat(format, p);
                        zelsRegExpSetMatchLimit(limit, p);
                    }
                    for (const auto& t : texts) {
                        for (int32_t cap : {1, 64}) {
                            ASSERT_EQ(zeltest::find(comp.prog, t->data(), t->size(), cap),
                                      zeltest::find(plainProg, t->data(), t->size(), cap))
                                << "'" << pattern << "' options '" << options << "' format " << format << " limit "
                                << limit << " capacity " << cap << " text '" << t->str() << "'";
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(prefiltered, 100); // most of the patterns carry a prefilter
}


// The driver against its own plain form, which gives every start position
// the anchoring allows to the matcher: patterns chosen to reach each
// prefilter (tail literal, leading literal, literal alternation, first-byte
// set) and the cases where one must stay off.
TEST(RegexFindCompiled, AnswersAsThePlainSearch) {
    const char* const patterns[] = {
        "abc", "b+c", "[\\w.+-]+@\\w+", "\\d+", "(?:25[0-5]|2[0-4]\\d|[01]?\\d\\d?)\\.", "[a-c]x", "[^a]b",
        "(?=a)\\w", "\\bab", "(a|b)?c", "x*y", "(?:ab|)c", "(?:ab|c)+", "\xC3\xA9+", "[\\xA9]a", "\\xA9|b",
        "a|\\s", "(?i)[a-c]b", "(?i:a)|B", "[a-c]|(?=b)", "(?>a|b)c", "(?<=a)b", "\\Bb", "(?:(?i)a|b)c",
        "[[:alpha:]]b", "[\\d\\s]+", "[k]", "(?i)[j-l]", "(?i)k", ".+b", ".*", "^b", "(?m)^b", "a$", "\\n",
        "ab|cd|ef", "(?i)ab|cd", "x(?:y|z)", "(a)|b|c", "[a-z]+ing", "[\xC3\xA9]", "[\xC3\xA9\x61]+",
        "[\\w\xC3\xA9]+", "[\\xFF\\xC0]", "[\\x80-\\xBF]", "(?i)[\xC3\xA9]x", "[\xC3\xA9]|\xC3\xA9",
    };
    std::mt19937 rng(77);
    std::vector<std::string> plain = {"", "a", "b", "ab", "abc", "\xC3\xA9", "a\xC3\xA9\x62", "\xA9\x61", "ab\nc", "k",
                                      "\xE2\x84\xAA", "192.168.1.250 ", "x@y a.b@cd", "sing ring", "\n\nb",
                                      "caf\xC3\xA9", "caf\xE9", "\xC3\xBF\xC3\x80\xFF", "\xC3\x89x\xC3\xA9x"};
    for (int i = 0; i < 150; ++i) plain.push_back(randomText(rng, 20));
    std::vector<std::unique_ptr<zeltest::GuardedText>> texts;
    for (const std::string& t : plain) texts.push_back(std::make_unique<zeltest::GuardedText>(t));
    for (const char* pattern : patterns) {
        for (const char* options : {"", "g", "i", "gm"}) {
            zeltest::Compiled comp(pattern, options);
            ASSERT_EQ(comp.status, zelOk) << pattern;
            for (int32_t format : {0, 1}) {
                for (int32_t limit : {0, 2, 10000}) {
                    zelsRegExpSetFormat(format, comp.prog);
                    zelsRegExpSetMatchLimit(limit, comp.prog);
                    for (const auto& t : texts) {
                        for (int32_t keep : {0, 1}) {
                            ZelMatchSpan a[16], b[16];
                            int32_t na = 16, nb = 16;
                            const ZelResult sa = ownRegExpFind(t->data(), t->size(), comp.prog, a, &na, keep);
                            const ZelResult sb = ownRegExpFindPlain(t->data(), t->size(), comp.prog, b, &nb, keep);
                            bool same = sa == sb && na == nb;
                            for (int32_t i = 0; same && i < na; ++i)
                                same = a[i].data == b[i].data && a[i].length == b[i].length;
                            ASSERT_TRUE(same) << "'" << pattern << "' options '" << options << "' format " << format
                                              << " limit " << limit << " text '" << t->str() << "'";
                        }
                    }
                }
            }
        }
    }
}

} // namespace

namespace {

// A program that is one literal alone is answered from the literal's own
// occurrences, without the matcher: against the plain search on texts
// below and above the length from which a caseless literal is searched by
// its rarest stretch, with overlapping occurrences, case variants and
// UTF-8 pieces, under small limits and capacities, in both formats.
TEST(RegexFindCompiled, LiteralsAloneAnswerAsThePlainSearch) {
    const char* const patterns[] = {"a", "C", "ab", "aa", "abcab", "cBaC", "z a", "\xC3\xA9", "\xA9", "a\xC3\xA9"};
    std::mt19937 rng(31337);
    std::vector<std::string> plain = {"", "aaaa", "abcabcab", "ABCAB abcab aBcAb", "\xC3\xA9\xC3\xA9"};
    for (size_t n : {size_t(4095), size_t(4096), size_t(6000)}) {
        std::string t = randomText(rng, 0);
        while (t.size() < n) t += randomText(rng, 40);
        t.resize(n);
        plain.push_back(t);
    }
    std::vector<std::unique_ptr<zeltest::GuardedText>> texts;
    for (const std::string& t : plain) texts.push_back(std::make_unique<zeltest::GuardedText>(t));
    for (const char* pattern : patterns) {
        for (const char* options : {"", "g", "i", "gi"}) {
            zeltest::Compiled comp(pattern, options);
            ASSERT_EQ(comp.status, zelOk) << pattern;
            for (int32_t format : {0, 1}) {
                for (int32_t limit : {1, 2, 10000}) {
                    zelsRegExpSetFormat(format, comp.prog);
                    zelsRegExpSetMatchLimit(limit, comp.prog);
                    for (const auto& t : texts) {
                        for (int32_t cap : {1, 3, 4000}) {
                            std::vector<ZelMatchSpan> a(static_cast<size_t>(cap)), b(static_cast<size_t>(cap));
                            int32_t na = cap, nb = cap;
                            const ZelResult sa = ownRegExpFind(t->data(), t->size(), comp.prog, a.data(), &na, 0);
                            const ZelResult sb =
                                ownRegExpFindPlain(t->data(), t->size(), comp.prog, b.data(), &nb, 0);
                            bool same = sa == sb && na == nb;
                            for (int32_t i = 0; same && i < na; ++i)
                                same = a[size_t(i)].data == b[size_t(i)].data && a[size_t(i)].length == b[size_t(i)].length;
                            ASSERT_TRUE(same) << "'" << pattern << "' options '" << options << "' format " << format
                                              << " limit " << limit << " capacity " << cap << " length " << t->size();
                        }
                    }
                }
            }
        }
    }
}

} // namespace
