// Tests of the backtracking matcher (src/regex/match.cpp, groups.cpp):
// patterns compiled by the compiler and run at every start position by the
// test driver of support/regex_match_run.h; hand-assembled programs for
// what the compiler never emits. Expected results are written as the slot
// records of the first match, "offset,length" each, "-" for a group that
// did not take part, "none" for no match.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "regex/match_internal.h"
#include "strings/utf8_decode.h"
#include "regex_match_run.h"

namespace {

using zeltest::describe;
using zeltest::firstMatch;
using zeltest::ins;
using zeltest::RegexProgram;
using zeltest::RunOptions;

struct Case {
    const char* pattern;
    const char* options;
    std::string text;
    const char* expected;
};

std::string runCase(const Case& c, const RunOptions& opt = {}) {
    ZelResult status = zelOk;
    auto p = RegexProgram::compile(c.pattern, c.options, &status);
    if (!p) return "compile error " + std::to_string(status);
    return describe(firstMatch(p->get(), c.text, opt));
}

void runTable(const std::vector<Case>& cases) {
    for (const Case& c : cases)
        EXPECT_EQ(runCase(c), c.expected)
            << "pattern '" << c.pattern << "' options '" << c.options << "' text '" << c.text << "'";
}

// --- atoms, classes and shorthands ------------------------------------------

TEST(RegexMatch, AtomsAndShorthands) {
    runTable({
        {"a*", "", "", "0,0"},
        {"abc", "", "xxabcx", "2,3"},
        {"abc", "", "ab", "none"},
        {"\\s", "", "\x0B", "none"},
        {"\\s", "", "a\x0C", "1,1"},
        {".", "", "\n", "none"},
        {".", "s", "\n", "0,1"},
        {".", "", "\xC3\xA9", "0,2"},
        {".", "", "\xC3", "0,1"},
        {"\\W", "", "\xE2\x82\xAC", "0,3"},
        {"\\w", "", "\xC3\xA9z", "2,1"},
        {"\\d+", "", "ab0123c", "2,4"},
        {"\\D\\S", "", "1 2ab", "1,2"},
        {"\\C\\C", "", "\xC3\xA9", "0,2"},
        {"a\\C+", "", "a\xC3\xA9", "0,3"},
        {"k", "i", "\xE2\x84\xAA", "none"},            // an OP_CHAR never matches the Kelvin sign
        {"\\x{212A}", "i", "k", "0,1"},                // the code point folds through the database
        {"\\x{212A}", "", "k", "none"},
        {"\\x{e9}+", "", "\xC3\xA9\xC3\xA9\xE9", "0,5"}, // a lone invalid byte stands for its value
        {"ABC", "i", "xabc", "1,3"},
        {"a\\[", "i", "A[", "0,2"},
        {"a\\[", "i", "A{", "none"},                 // only letters fold
        {"@", "i", "`", "none"},                        // only letters fold
        {"\\p{Lu}", "", "a\xC3\x89", "1,2"},
        {"\\p{Greek}+", "", "a\xCE\xB1\xCE\xB2\xCE\xB3", "1,6"},
        {"\\P{L}", "", "ab1", "2,1"},
        {"\\p{Cn}", "", "a\xCD\xB8", "1,2"},           // U+0378 is unassigned
        {"\\p{Lo}\\p{L}", "", "\xE4\xB8\xAD\xE6\x96\x87", "0,6"}, // ideographs: a range of the database
        {"\\p{Lu}", "", "\xE4\xB8\xAD", "none"},
        {"\\p{Cs}", "", "\xED\xA0\x80", "0,3"},        // a surrogate decodes and lies in its range
        {"\\p{InGreekandCoptic}", "", "a\xCE\xB1", "1,2"},
        {"\\p{Any}", "", "\xF4\x8F\xBF\xBF", "0,4"},
        {"\\X", "", "e\xCC\x81x", "0,3"},              // e + combining acute
        {"\\X\\X", "", "\xCC\x81" "ab", "2,2"},         // no grapheme starts with a mark
        {"\\X", "", "\xFF", "none"},                    // nor with an invalid byte
        {"\\X+e", "", "ae\xCC\x81" "e", "0,5"},         // give back a whole grapheme
    });
}

TEST(RegexMatch, ClassMembers) {
    runTable({
        {"[\xC3\xA9" "a]", "", "x\xC3\xA9", "1,2"},  // a member above 0x7F matches the decoded character
        {"[\xC3\xA9" "a]", "", "\xE9", "0,1"},       // or the lone byte of an invalid sequence
        {"[\xC3\xA9" "a]", "i", "\xC3\xA9", "0,2"},
        {"[\xC3\xA9" "a]", "i", "A", "0,1"},
        {"[\xC3\xA9" "a]", "", "\xC3\x89", "none"},
        {"[^a]", "", "a\xC3\xA9", "1,2"},             // a negated class consumes the whole character
        {"[a-f]+", "i", "xDeAdz", "1,4"},
        {"[^a-z]", "i", "aBc1", "3,1"},
        {"[\\x{100}-\\x{17F}]", "", "\xC3\xBF\xC4\x80", "2,2"},
        {"[\\x{100}-\\x{101}]", "i", "\xC4\x81", "0,2"},
        {"[\\x{212A}x]", "i", "k", "0,1"},
        {"[\\dx]+", "", "ax12x3b", "1,5"},
        {"[\\W]", "", "a\xC3\xA9", "1,2"},
        {"[\\p{Greek}x]+", "", "ax\xCE\xB1y", "1,3"},
        {"[\\P{L}]+", "", "ab12", "2,2"},
        {"[[:^digit:]]+", "", "12ab3", "2,2"},        // one negated member
        {"[[:^alpha:]]+", "", "ab12cd", "2,2"},       // a negated group of two ranges
        {"[x[:^alpha:]]+", "", "ab1x2c", "2,3"},
        {"[[:^space:]]+", "", " \tab c", "2,2"},
        {"[^[:^alpha:]]+", "", "12ab3", "2,2"},
        {"[[:^xdigit:]]", "", "0aFg", "3,1"},
        {"[[:^word:]]", "", "a_ -", "2,1"},
        {"[]a]+", "", "x]a]", "1,3"},
    });
}

// A class member group assembled by hand: its first member holds the size.
TEST(RegexMatch, MemberGroupEncoding) {
    using namespace zel::rx;
    // [^ plus a group of {a-c, x}] followed by 'y' as a plain member: accepts
    // what is neither in a-c nor x, or is y -- and the class is negated.
    auto p = RegexProgram::assemble({ins(OP_CLASS, 0, 3), ins(OP_RANGE, 'a', 'c', kMemberGroupBase - 2),
                                     ins(OP_CHAR, 'x', 0, kMemberGroupRest), ins(OP_CHAR, 'y', 0, 0)},
                                    1);
    EXPECT_EQ(describe(firstMatch(p->get(), "abxd")), "3,1");
    EXPECT_EQ(describe(firstMatch(p->get(), "abx")), "none");
    auto q = RegexProgram::assemble({ins(OP_CLASS, -1, 3), ins(OP_RANGE, 'a', 'c', kMemberGroupBase - 2),
                                     ins(OP_CHAR, 'x', 0, kMemberGroupRest), ins(OP_CHAR, 'y', 0, 0)},
                                    1);
    EXPECT_EQ(describe(firstMatch(q->get(), "dyb")), "2,1");
}

TEST(RegexMatch, MalformedProgramsFail) {
    using namespace zel::rx;
    const std::vector<std::vector<RegexInstruction>> programs = {
        {ins(OP_REPEAT, 0, 1)},                    // a quantifier reached directly
        {ins(OP_RANGE, 'a', 'z')},                 // a member outside a class
        {ins(0x10000040u)},                        // no such opcode
        {ins(OP_CHAR, 'a'), ins(OP_END, -1, 0)},   // a sub-match end outside its sub-match
        {ins(OP_ASSERT, 'q')},                     // no such assertion
        {ins(OP_SHORTHAND, 'q')},
    };
    for (const auto& prog : programs) {
        auto p = RegexProgram::assemble(prog, 1);
        EXPECT_EQ(describe(firstMatch(p->get(), "a")), "none") << std::hex << prog[0].opcode;
    }
}

// --- repeats: the order of attempts -----------------------------------------

TEST(RegexMatch, GreedyAndLazyItemRepeats) {
    runTable({
        {"a+", "", "aaa", "0,3"},
        {"a+?", "", "aaa", "0,1"},
        {"a{2,3}", "", "aaaa", "0,3"},
        {"a{2,3}?", "", "aaaa", "0,2"},
        {"a{3}", "", "aa", "none"},
        {"a*?b?c", "", "aac", "0,3"},
        {"a*a*?aab", "", "aaab", "0,4"},
        {"(a+)(a+)", "", "aaaa", "0,4 0,3 3,1"},
        {"(a+?)(a+)", "", "aaaa", "0,4 0,1 1,3"},
        {"(a*?)(a*?)$", "", "aa", "0,2 0,0 0,2"},
        {"(.*)b", "", "abab", "0,4 0,3"},
        {"(.*?)b", "", "abab", "0,2 0,1"},
        {"(\\d+?)(\\d*)x", "", "123x", "0,4 0,1 1,2"},
        {"([ab]+)b", "", "aabb", "0,4 0,3"},
        {"([ab]+?)b", "", "aabb", "0,3 0,2"},
        {"([^z]*)\xC3\xA9", "", "a\xC3\xA9" "b\xC3\xA9" "c", "0,6 0,4"},
        {"(\\C*)b", "", "aab", "0,3 0,2"},
        {"(\\C*?)a", "", "baa", "0,2 0,1"},
        {"(\\p{L}+)\\p{L}", "", "\xCE\xB1\xCE\xB2", "0,4 0,2"},
        {"(\\x{3B1}+)\\x{3B1}", "", "\xCE\xB1\xCE\xB1\xCE\xB1", "0,6 0,4"},
        {"x*(?>x)xy", "", "xxxy", "0,4"},
        {"a\\b+", "", "a b", "0,1"},                   // a quantified assertion is tested once
        {"a\\b*b", "", "ab", "0,2"},                   // or skipped with minimum 0
    });
}

// Giving characters back decodes forward from the repeat's start: the
// boundaries are those of the text read from there, invalid bytes alone.
TEST(RegexMatch, GivingBackCharacters) {
    runTable({
        {"([^z]*)(.)", "", "\xF4\x80\x80\x80\x80\x80\x80", "0,7 0,6 6,1"},
        {"([^z]*)(..)", "", "\xF4\x80\x80\x80\x80\x80\x80", "0,7 0,5 5,2"},
        {"([^z]*)(....)", "", "\xF4\x80\x80\x80\x80\x80\x80", "0,7 0,0 0,7"},
        {"([^z]*)(.)", "", "A\x82\xAC", "0,3 0,2 2,1"},
        {"([^z]*)(..)", "", "\xE2\x82\xAC\x82", "0,4 0,0 0,4"},
        {"(.*)(.)", "", "\xC3\xA9\x80\x80\x80\x80\x80\x80\x80\x80", "0,10 0,9 9,1"},
        {"(.*)(.........)", "", "\xC3\xA9\x80\x80\x80\x80\x80\x80\x80\x80", "0,10 0,0 0,10"},
        {"(\\W*)(\\W)", "", "\xC3\xC3\xA9", "0,3 0,1 1,2"},
        {".*\\xA9", "", "\xC3\xA9\xA9", "0,3"},
    });
}

TEST(RegexMatch, ByteStepsReachInsideCharacters) {
    auto p = RegexProgram::compile("[^z]*\\xA9", "");
    ASSERT_TRUE(p);
    EXPECT_EQ(describe(firstMatch(p->get(), "\xC3\xA9")), "none");
    RunOptions bytes;
    bytes.utf8Steps = false;
    EXPECT_EQ(describe(firstMatch(p->get(), "\xC3\xA9", bytes)), "1,1");
}

// --- groups -----------------------------------------------------------------

TEST(RegexMatch, CapturesOfRepeatedGroups) {
    runTable({
        {"(a)*", "", "aaa", "0,3 2,1"},
        {"(a)|b", "", "b", "0,1 -"},
        {"(a*)*b", "", "b", "0,1 0,0"},
        {"(a*)+b", "", "aab", "0,3 2,0"},
        {"(a|ab)(c|bcd)(d*)", "", "abcd", "0,4 0,1 1,3 4,0"},
        {"(a|aa)*b", "", "aab", "0,3 1,1"},
        {"(a|aa)*?b", "", "aab", "0,3 1,1"},
        {"(a|b)*ab", "", "abab", "0,4 1,1"},            // reverts to the previous iteration
        {"(?:(a)|b)*", "", "ab", "0,2 0,1"},
        {"(?:(a)|(b))+", "", "ab", "0,2 0,1 1,1"},
        {"(ab|a)(bc|c)", "", "abc", "0,3 0,2 2,1"},
        {"((a)|b)+", "", "ab", "0,2 1,1 0,1"},
        {"(a(b)?)+", "", "aba", "0,3 2,1 1,1"},
        {"(a){2}", "", "aaa", "0,2 1,1"},
        {"(a){2,3}?", "", "aaa", "0,2 1,1"},
        {"(a){0}b", "", "ab", "1,1 -"},
        {"(?:ab)+?c", "", "ababc", "0,5"},
        {"(?:ab){2}", "", "ab", "none"},
        {"(?:ab){2}", "", "ababab", "0,4"},
        {"(?:a|b)*?c", "", "abc", "0,3"},
        {"(a+|b+)*c", "", "aabbac", "0,6 4,1"},
        {"(a)+?a", "", "aaa", "0,2 0,1"},
        {"(?:x(a)?)+", "", "xax", "0,3 1,1"},
        {"(\\w)+\\1", "", "abcc", "0,4 2,1"},
    });
}

// A group entered again by a later iteration of an enclosing repetition:
// when that later entry fails, backtracking into the earlier iteration must
// find the group's counts and lengths of the earlier entry. (The expected
// results agree with PCRE2.)
TEST(RegexMatch, GroupsEnteredAgainByAnOuterRepetition) {
    runTable({
        {"((a.+)){2}", "", "abcabc", "0,6 3,3 3,3"},
        {"(?:(a.*)|x){2}$", "", "abcaby", "0,6 3,3"},
        {"(?:(\\w+),){2}\\1", "", "ab,cd,cd", "0,8 3,2"},
        {"(?:(a|ab)(c|bcd)){2}d", "", "abcdabcd", "0,8 4,2 6,1"},
        {"(?:(?:(a.+)|b)x){2}", "", "aaxbx", "0,5 0,2"},
        {"(?:(a+)b)+c", "", "aababc", "0,6 3,1"},
        {"((?:(a)|bc)+){2}x", "", "abcabax", "none"},
    });
}

// An iteration that matches the empty string ends a repetition only once
// its minimum is reached; below it, it counts and the next one follows.
// (The expected results agree with PCRE2.)
TEST(RegexMatch, EmptyIterationsBelowTheMinimum) {
    runTable({
        {"(a?){3}b", "", "b", "0,1 0,0"},
        {"(?:a|){2,}x", "", "x", "0,1"},
        {"(a|){3}b", "", "aab", "0,3 2,0"},
        {"(?:a?|b){2}c", "", "bc", "0,2"},
        {"(?:(a)|b?){3}c", "", "bac", "0,3 1,1"},
        {"(a*){2,3}?x", "", "aax", "0,3 2,0"},
        {"(?:a?b?){2}c", "", "abc", "0,3"},
        {"(?:(a)|()){2}x", "", "ax", "0,2 0,1 1,0"},
        {"(a?\?){2}b", "", "ab", "0,2 0,1"},
        {"(?:(b)?){2,}?c", "", "bc", "0,2 0,1"},
    });
}

TEST(RegexMatch, AtomicGroups) {
    runTable({
        {"(?>a+)b", "", "aab", "0,3"},
        {"(?>a+)ab", "", "aab", "none"},
        {"(?>a|ab)c", "", "abc", "none"},
        {"(?:a|ab)c", "", "abc", "0,3"},
        {"(?>a*?)b", "", "aab", "2,1"},
        {"(?>ab|a)*c", "", "ababac", "0,6"},
        {"(?>ab|a)*?c", "", "ababc", "0,5"},
        {"(?>a)+?a", "", "aaa", "0,2"},
        {"(?>a){2,}b", "", "aab", "0,3"},
        {"(?>a){2,}b", "", "ab", "none"},
        {"(?>a){1,2}a", "", "aaa", "0,3"},
        {"(?>a?)*b", "", "b", "0,1"},
        {"(?>(a)|b)+", "", "ab", "0,2 0,1"},
        {"(?>(a+))a", "", "aaa", "none"},
        {"(?>x|xy)y*z", "", "xyz", "0,3"},
    });
}

// A capture made inside an atomic group or a look-around is undone when
// what follows it fails, and always after a negative look-around's body
// matched, so a later alternative does not report it. (The expected
// results agree with PCRE2.)
TEST(RegexMatch, CapturesOfFailedSubMatchesAreUndone) {
    runTable({
        {".((?>(\\W)*\\W)A|.)", "", "!!!b", "0,2 1,1 -"},
        {"(?:(?>(a))b|a)c", "", "ac", "0,2 -"},
        {"(?:(?=(a))ab|a)c", "", "ac", "0,2 -"},
        {"(?:(?!(a)b)a|a)", "", "ab", "0,1 -"},
        {"(?:(?<=(a))b|b)", "", "ab", "1,1 0,1"},
        {"(?:(?<=(a))x|b)", "", "ab", "1,1 -"},
        {"(?:(?>(a)|(b))*?c|.)", "", "abx", "0,1 - -"},
        {"(?:(?>(a)b?)c|.)", "", "ab", "0,1 -"},
        {"(?:(?>(a))+d|.)", "", "aab", "0,1 -"},
        {"(?:(?>(a)|(b))+c|.)", "", "abd", "0,1 - -"},
    });
}

TEST(RegexMatch, LookAround) {
    runTable({
        {"(?=a)\\w+", "", "ab", "0,2"},
        {"(?!a)\\w+", "", "ab", "1,1"},
        {"a(?=b)", "", "acab", "2,1"},
        {"a(?!b)", "", "abac", "2,1"},
        {"(?=(a+))a", "", "aaa", "0,1 0,3"},          // captures made in a look-ahead stay
        {"(?<=ab)c", "", "abc", "2,1"},
        {"(?<=ab)c", "", "c", "none"},
        {"(?<!ab)c", "", "c", "0,1"},
        {"(?<!ab)c", "", "abcxc", "4,1"},
        {"(?<=a|b)c", "", "xbc", "2,1"},
        {"(?<=^.)x", "", "\xC3\xA9x", "2,1"},          // the start is found by characters
        {"(?<=a.)x", "", "a\xC3\xA9x", "3,1"},
        // A body of one character of two bytes, ending at the "x" (PCRE2: the
        // same in byte and in UTF mode).
        {"(?<=\xC3\xA9)x", "", "\xC3\xA9x", "2,1"},
        // The body must end where the look-behind stands. With one character
        // but two bytes before the "x", a body of two characters starts two
        // bytes back and would run past it (PCRE2 in UTF mode: none).
        {"(?<=..)x", "", "\xC3\xA9x", "none"},
        {"(?<!..)x", "", "\xC3\xA9x", "2,1"},
        // Two bytes back is inside the character: no start there.
        {"(?<=..)x", "", "\xE4\xB8\xADx", "none"},
        {"(?<!..)x", "", "\xE4\xB8\xADx", "3,1"},
        {"(?<=\\xB8\\xAD)x", "", "\xE4\xB8\xADx", "none"},
        {"(?<=\\x{3a9}.)\xE4\xB8\xAD.", "", "\xCE\xA9\xE4\xB8\xAD\xC3\xB1", "none"},
        {"\xC3\xA9" "(?(?<=..)a|b)", "", "\xC3\xA9" "b", "0,3"},
        // Two byte escapes are two one-byte characters: two bytes back, as
        // PCRE2 in byte mode.
        {"(?<=\\xC3\\xA9)x", "", "\xC3\xA9x", "2,1"},
        // The first alternative ends after one byte, short of the "x"; the
        // body backtracks into the second.
        {"(?<=\\xC3|\xC3\xA9)x", "", "\xC3\xA9x", "2,1"},
        {"(?<=(\\xC3)|(\xC3\xA9))x", "", "\xC3\xA9x", "2,1 - 0,2"},
        {"(?<=\\b)a", "", " a", "1,1"},
        {"x(?<=(x))", "", "ax", "1,1 1,1"},
        {"(?<=(?=ab)a)b", "", "ab", "1,1"},
        {"\\w+(?<!z)\\b", "", "abz abc", "4,3"},
    });
}

// Where a look-behind's body starts, against counting the characters from
// the start of the text: texts of valid sequences of 1 to 6 bytes, lone
// continuation bytes, cut sequences and 0xFE / 0xFF, long enough that the
// count may begin near the position; every position and widths 0..13.
TEST(RegexMatch, LookBehindStartCountsCharactersFromTheTextStart) {
    auto plainStart = [](const uint8_t* pos, int32_t n, const uint8_t* start, const uint8_t* end) -> const uint8_t* {
        if (pos - start < n) return nullptr;
        std::vector<const uint8_t*> chars; // the characters that begin before pos
        uint32_t cp = 0;
        for (const uint8_t* t = start; t < pos;) {
            chars.push_back(t);
            const int32_t len = zel::decodeUtf8(t, int32_t(end - t), &cp);
            t += len > 0 ? len : 1;
        }
        if (int32_t(chars.size()) >= n) return n == 0 ? pos : chars[chars.size() - size_t(n)];
        for (const uint8_t* c : chars)
            if (c == pos - n) return c;
        return nullptr;
    };
    static const char* const kPieces[] = {"a", "x", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80",
                                          "\xF8\x88\x80\x80\x80", "\xFC\x84\x80\x80\x80\x80", "\x80", "\xBF",
                                          "\xE4\xB8", "\xF0\x9F", "\xC3", "\xFE", "\xFF"};
    std::mt19937 rng(1010);
    int64_t checked = 0, nulls = 0, byteStarts = 0;
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const int pieces = int(rng() % 120);
        for (int i = 0; i < pieces; ++i) text += kPieces[rng() % (sizeof kPieces / sizeof kPieces[0])];
        const uint8_t* start = reinterpret_cast<const uint8_t*>(text.data());
        const uint8_t* end = start + text.size();
        for (const uint8_t* pos = start; pos <= end; ++pos) {
            for (int32_t n = 0; n <= 13; ++n) {
                const uint8_t* want = plainStart(pos, n, start, end);
                ASSERT_EQ(zel::rx::ownRegExpLookBehindStart(pos, n, start, end), want)
                    << "round " << round << " at " << (pos - start) << " width " << n;
                ++checked;
                if (want == nullptr) ++nulls;
                else if (want == pos - n && n > 0) ++byteStarts;
            }
        }
    }
    // Each kind of answer occurs.
    EXPECT_GT(nulls, checked / 100);
    EXPECT_GT(byteStarts, checked / 100);
    EXPECT_GT(checked - nulls - byteStarts, checked / 4);
}

TEST(RegexMatch, Conditionals) {
    runTable({
        {"(a)?(?(1)b|c)", "", "ab", "0,2 0,1"},
        {"(a)?(?(1)b|c)", "", "c", "0,1 -"},
        {"(a)?(?(1)b)c", "", "c", "0,1 -"},
        {"(a)?(?(1)b)c", "", "abc", "0,3 0,1"},
        {"(?(5)a|b)", "", "ab", "1,1"},                 // a number past the groups is false
        {"(?(?=a)ab|cd)", "", "cd", "0,2"},
        {"(?(?=a)ab|cd)", "", "xab", "1,2"},
        {"(?(?=a)ac|ab)", "", "ab", "none"},            // only the chosen branch is tried
        {"(?(?<=x)a|b)", "", "xa", "1,1"},
        {"(?(?!x)a|xb)", "", "xb", "0,2"},
        {"(?:(a)|b)(?(1)x|y)", "", "by", "0,2 -"},
        {"(?:(?(1)b|(a)))+", "", "ab", "0,2 0,1"},    // re-evaluated at every pass
        {"(?:(?(1)b|(a)))+", "", "aab", "0,1 0,1"},   // the second pass wants b
    });
}

// Captures made by the look-around of a condition whose body matched stay
// set, also when the look-around is negative (the condition is then false);
// they come back when the branch taken fails. Expected values are PCRE2's.
TEST(RegexMatch, ConditionCapturesStaySet) {
    runTable({
        {"(?(?!(a))x|a)", "", "a", "0,1 0,1"},
        {"(?:(?(?!(a))b|a))+", "", "abab", "0,4 2,1"},
        {"^(?:(?(?!(a))b|a)){2}", "", "ab", "0,2 0,1"},
        {"(?(?<!(a))x|b)", "", "ab", "1,1 0,1"},
        {"(?(?<=(a))b|x)", "", "ab", "1,1 0,1"},
        {"(?(?=(a)(b))ab|y)", "", "ab", "0,2 0,1 1,1"},
        {"(?(?!(a)(c))ab|y)", "", "ab", "0,2 - -"},       // the body failed: nothing set
        {"(?(?!(a)b)x|a)", "", "ab", "0,1 0,1"},
        {"(?(?!(a)b)x|a)", "", "ac", "none"},
        {"(?:(?(?!(a))x|a))?c", "", "c", "0,1 -"},
        {"(?:(?(?!(a))x|a))?c", "", "ac", "0,2 0,1"},
        // The branch fails: the condition's captures are undone.
        {"(?(?=(a))ab)|ac", "", "ac", "0,2 -"},
        {"(?(?!(a))x|ab)|a.", "", "ac", "0,2 -"},
        {"(?(?=(a)b)x|ac)", "", "ac", "0,2 -"},
        {"(?:(?(?=(a))ab|a.))+", "", "abac", "0,2 0,1"},
    });
}

// --- options and anchors ------------------------------------------------------

TEST(RegexMatch, OptionScoping) {
    runTable({
        {"a(?i)b", "", "aXAb", "none"},
        {"a(?i)b", "", "aB", "0,2"},
        {"(?i)a(?-i)b", "", "Ab", "0,2"},
        {"(?i)a(?-i)b", "", "AB", "none"},
        {"(?i:a)b", "", "Ab", "0,2"},
        {"(?i:a)b", "", "AB", "none"},
        {"(?i:a|b)c", "", "Bc", "0,2"},
        {"(?i:a|b)c", "", "BC", "none"},
        {"(?:(?i)a)b", "", "AB", "none"},
        {"(?:(?i)a)b", "", "Ab", "0,2"},
        {"(?:a|(?i)b)c", "", "Bc", "0,2"},
        {"(?:x|(?i)b)c", "", "XC", "none"},
        {"(?-i:a)b", "i", "aB", "0,2"},
        {"(?-i:a)b", "i", "AB", "none"},
        {"(?s:.)", "", "\n", "0,1"},
        {"(?s:a).", "", "a\n", "none"},
        {"(?>(?i)a)b", "", "AB", "none"},
        {"(?=(?i)a)A", "", "A", "0,1"},
        {"(?m:^b)", "", "a\nb", "2,1"},
        // A body's own option change does not carry into the next iteration.
        {"(?:a(?i)b)+", "", "abAB", "0,2"},
        {"(?:a(?i)b)+", "", "abaB", "0,4"},
        {"(?i:a(?-i)b)+", "", "AbAb", "0,4"},
    });
}

TEST(RegexMatch, Anchors) {
    runTable({
        {"a$", "", "a\n", "0,1"},
        {"a\\z", "", "a\n", "none"},
        {"a\\Z", "", "a\n", "0,1"},
        {"a$", "", "a\n\n", "none"},
        {"a$", "m", "a\nb", "0,1"},
        {"a$", "", "a\nb", "none"},
        {"^b", "", "a\nb", "none"},
        {"^b", "m", "a\nb", "2,1"},
        {"a\\n^", "m", "a\n", "none"},                  // no line starts at the end of the text
        {"a\\n^", "m", "a\nb", "0,2"},
        {"\\Aa", "m", "b\na", "none"},
        {"\\Ga", "", "ba", "none"},
        {"\\bfoo\\b", "", "a foo.", "2,3"},
        {"\\bfoo\\b", "", "afoo", "none"},
        {"\\Bo", "", "foo", "1,1"},
        {"\\b", "", "", "none"},
        {"\\B", "", "", "0,0"},
        {".*b", "", "a\nxb", "2,2"},                     // the line-start assertion the compiler adds
        {"$", "", "ab", "2,0"},
        {"^$", "m", "a\n\nb", "2,0"},
    });
}

TEST(RegexMatch, BackReferences) {
    runTable({
        {"(a+)b\\1", "", "aabaa", "0,5 0,2"},
        {"(a)\\1", "i", "aA", "0,2 0,1"},
        {"(ab)\\1*c", "", "ababababc", "0,9 0,2"},
        {"(a)\\1*?a", "", "aaa", "0,2 0,1"},
        {"(a*)\\1", "", "aaaa", "0,4 0,2"},
        {"(a)\\1{2}", "", "aaaa", "0,3 0,1"},
        {"(a)\\1{3}", "", "aaa", "none"},
        {"(a)?b\\1", "", "b", "none"},
        {"(a)?b\\1*", "", "b", "0,1 -"},
        {"(a*)b\\1", "", "b", "none"},                  // an empty copy still needs text after it
        {"(a*)b\\1", "", "bx", "0,1 0,0"},
        {"(a*)b\\1+", "", "b", "none"},
        {"(a*)b\\1+x", "", "bx", "0,2 0,0"},
        {"(a|b)\\1+", "", "abbb", "1,3 1,1"},
        {"(x)\\1?y", "", "xy", "0,2 0,1"},
    });
}

TEST(RegexMatch, RequireNonEmpty) {
    auto p = RegexProgram::compile("a*|b", "");
    ASSERT_TRUE(p);
    RunOptions opt;
    opt.requireNonEmpty = true;
    EXPECT_EQ(describe(firstMatch(p->get(), "xb", opt)), "1,1");
    EXPECT_EQ(describe(firstMatch(p->get(), "xb")), "0,0");
    auto q = RegexProgram::compile("(?=a)|a", "");
    ASSERT_TRUE(q);
    EXPECT_EQ(describe(firstMatch(q->get(), "a", opt)), "0,1"); // the empty first alternative is refused
}

// The slot 0 length and the options are those of the call after a failure.
TEST(RegexMatch, FailedCallLeavesSlotZero) {
    using namespace zel::rx;
    auto p = RegexProgram::compile("(a)b(?=c)d", "");
    ASSERT_TRUE(p);
    const std::string text = "abcx";
    RegexMatchContext ctx{};
    ctx.end = header(p->get())->instrCount;
    ctx.slotCount = header(p->get())->slotCount;
    ctx.depthBudget = 100;
    ctx.textStart = reinterpret_cast<const uint8_t*>(text.data());
    ctx.code = code(p->get());
    ctx.slots = slotTable(p->get());
    ctx.groups = groupTable(p->get());
    ctx.slots[0] = ZelMatchSpan{ctx.textStart, 0};
    ctx.slots[1] = ZelMatchSpan{nullptr, -1};
    EXPECT_EQ(ownRegExpMatch(ctx.textStart, 4, &ctx), 1);
    EXPECT_EQ(ctx.slots[0].length, 0);
    EXPECT_EQ(ctx.slots[1].length, -1);
    EXPECT_EQ(ctx.depthBudget, 100);
    EXPECT_EQ(ctx.end, header(p->get())->instrCount);
}

// --- the depth budget -------------------------------------------------------

std::string runLimited(const char* pattern, const std::string& text, int32_t limit) {
    auto p = RegexProgram::compile(pattern, "");
    if (!p) return "compile error";
    RunOptions opt;
    opt.limit = limit;
    return describe(firstMatch(p->get(), text, opt));
}

TEST(RegexMatch, DepthBudgetCountsNesting) {
    // 'abc': one level per atom and one for the end of the program.
    EXPECT_EQ(runLimited("abc", "abc", 0), "none");
    EXPECT_EQ(runLimited("", "", 0), "none");
    EXPECT_EQ(runLimited("", "", 1), "0,0");
    EXPECT_EQ(runLimited("a", "a", 1), "none");
    EXPECT_EQ(runLimited("a", "a", 2), "0,1");
    EXPECT_EQ(runLimited("a.c", "abc", 3), "none");
    EXPECT_EQ(runLimited("a.c", "abc", 4), "0,3");
    // A counted item repeat is one level whatever it consumes.
    EXPECT_EQ(runLimited("a*b", std::string(50000, 'a') + "b", 3), "0,50001");
    // A class is one level more than an atom.
    EXPECT_EQ(runLimited("[ab]", "a", 2), "none");
    EXPECT_EQ(runLimited("[ab]", "a", 3), "0,1");
    // Running out fails the branch only: the shallower alternative wins.
    EXPECT_EQ(runLimited("a.c.|ab", "abcd", 4), "0,2");
    EXPECT_EQ(runLimited("a.c.|ab", "abcd", 5), "0,4");
    EXPECT_EQ(runLimited("abcd|x", "abcd", 2), "0,4"); // a literal run is one instruction
}

TEST(RegexMatch, GreedyClassRepeatCostsALevelPerCharacter) {
    const std::string word9000(9000, 'q');
    EXPECT_EQ(runLimited("[a-z]+", word9000, 10000), "0,9000");
    // Activation, items and the end of the program share the 10000 levels.
    EXPECT_EQ(runLimited("[a-z]+", std::string(20000, 'q'), 10000), "0,9998");
    EXPECT_EQ(runLimited("[a-z]+", std::string(20000, 'q'), 100), "0,98");
    EXPECT_EQ(runLimited("[a-z]+", std::string(20000, 'q'), 1000000), "0,20000");
    EXPECT_EQ(runLimited("[a-z]+?", std::string(20000, 'q'), 100), "0,1");
    EXPECT_EQ(runLimited("[a-z]+?!", std::string(20000, 'q') + "!", 100), "0,20001");
    // A plain item repeat is a counted loop.
    EXPECT_EQ(runLimited("q+", std::string(20000, 'q'), 10), "0,20000");
}

TEST(RegexMatch, DepthBudgetOfGroups) {
    std::string ab;
    for (int i = 0; i < 6000; ++i) ab += "ab";
    // The entry is level 1; iteration n nests its body at level 2n and its
    // end at 2n + 1, and the end of the program after it is level 2n + 2.
    EXPECT_EQ(runLimited("(?:ab)+", ab, 10000), "0,9998");
    EXPECT_EQ(runLimited("(?:ab)+", ab, 11), "0,8");
    EXPECT_EQ(runLimited("(?:ab)+", ab, 100000), "0,12000");
    EXPECT_EQ(runLimited("(?>a)*", std::string(20000, 'a'), 1000), "0,998");
    EXPECT_EQ(runLimited("(?>a)*?b", std::string(20000, 'a') + "b", 1000), "0,20001");
}

// --- native stack -----------------------------------------------------------

// Runs every case on a thread whose stack is a buffer of `stackBytes` that
// starts filled with a marker, and reports the deepest byte written.
struct StackRun {
    std::vector<std::string> results;
    size_t used = 0;
};

struct ThreadJob {
    const std::vector<Case>* cases;
    int32_t limit;
    std::vector<std::string> results;
};

void* runJob(void* arg) {
    auto* job = static_cast<ThreadJob*>(arg);
    RunOptions opt;
    opt.limit = job->limit;
    for (const Case& c : *job->cases) job->results.push_back(runCase(c, opt));
    return nullptr;
}

// The same on an ordinary thread of that stack size, with its guard page.
std::vector<std::string> runOnThread(const std::vector<Case>& cases, size_t stackBytes, int32_t limit) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stackBytes);
    ThreadJob job{&cases, limit, {}};
    pthread_t t;
    if (pthread_create(&t, &attr, runJob, &job) != 0) {
        ADD_FAILURE() << "pthread_create";
        return {};
    }
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
    return job.results;
}

StackRun runOnStack(const std::vector<Case>& cases, size_t stackBytes, int32_t limit) {
    StackRun out;
    std::vector<uint8_t> stack(stackBytes + 4096);
    uint8_t* base = stack.data() + ((4096 - reinterpret_cast<uintptr_t>(stack.data()) % 4096) % 4096);
    std::memset(base, 0x5C, stackBytes);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, base, stackBytes);
    ThreadJob job{&cases, limit, {}};
    pthread_t t;
    if (pthread_create(&t, &attr, runJob, &job) != 0) {
        ADD_FAILURE() << "pthread_create";
        return out;
    }
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
    size_t untouched = 0;
    while (untouched < stackBytes && base[untouched] == 0x5C) ++untouched;
    out.used = stackBytes - untouched;
    out.results = job.results;
    return out;
}

std::vector<Case> deepCases() {
    std::string ab, abc, aOpt;
    for (int i = 0; i < 6000; ++i) ab += "ab";
    for (int i = 0; i < 4000; ++i) abc += "abc";
    static std::string manyOptional;
    manyOptional.clear();
    for (int i = 0; i < 3000; ++i) manyOptional += "a?";
    static std::string lazyItems, lazyCopies;
    lazyItems.clear();
    lazyCopies = "(a)";
    for (int i = 0; i < 2500; ++i) lazyItems += "a??b";
    for (int i = 0; i < 2000; ++i) lazyCopies += "\\1??b";
    static std::string nested;
    nested = std::string(990, '(') + "a" + std::string(990, ')') + "*";
    std::vector<Case> cases = {
        {"[a-z]+", "", std::string(9000, 'q'), nullptr},
        {"[a-z]+$", "", std::string(30000, 'q'), nullptr},
        {"(?:ab)+", "", ab, nullptr},
        {"\\A(?:ab)+c", "", ab, nullptr},
        {"(a|b)*", "", ab, nullptr},
        {"\\A(a|b)*c", "", ab, nullptr},
        {"\\A(?:a|b)*?c", "", ab, nullptr},
        {"(?:(a)|b)+", "", ab, nullptr},
        {"\\A(?:a[bc]*)*x", "", ab, nullptr},
        {"\\A(?:a*b)*x", "", ab, nullptr},
        {"\\A(?:a*?b)+?x", "", ab, nullptr},
        {"(?>a|b)*", "", ab, nullptr},
        {"(?:(?=(a))a|b)*", "", ab, nullptr},
        {"\\A(?>ab)*x", "", ab, nullptr},
        {"(?:(?=a)a|b)*", "", ab, nullptr},
        {"(?:(?<=a)b|a)*", "", ab, nullptr},
        {"(?:(?(1)b|(a)))+", "", ab, nullptr},
        {"(?:(a)\\1?b)+", "", ab, nullptr},
        {"(?i:a|B)+", "", ab, nullptr},
        {"\\A(abc)*x", "", abc, nullptr},
        {"(?:(?:(?:a)b)c)+", "", abc, nullptr},
        {manyOptional.c_str(), "", std::string(3000, 'a'), nullptr},
        {nested.c_str(), "", std::string(3000, 'a'), nullptr},
        {lazyItems.c_str(), "", ab, nullptr},
        {lazyCopies.c_str(), "", "a" + ab, nullptr},
        {"(?:(a)\\1*b)+", "", ab, nullptr},
        {"(?:a(?=(b))\\1)+", "", ab, nullptr},
    };
    cases.push_back({"(?>(a)|b)*", "", ab, nullptr});
    cases.push_back({"\\A(?>(a)(b))*x", "", ab, nullptr});
    return cases;
}

// The thread stack the deepest searches must fit: 1 MiB, in every build.
// The backtrack stack is a buffer of fixed-size frames, so the native stack
// a search uses does not grow with its depth.
constexpr size_t kSmallStack = size_t(1) << 20;

TEST(RegexMatch, DeepSearchesFitA1MiBStack) {
    const std::vector<Case> cases = deepCases();
    size_t worst = 0;
    for (const Case& c : cases) {
        // The same result on a generous stack and on a 1 MiB thread, and a
        // native stack use well inside 1 MiB.
        const StackRun big = runOnStack({c}, size_t(16) << 20, 10000);
        const std::vector<std::string> small = runOnThread({c}, kSmallStack, 10000);
        ASSERT_EQ(big.results.size(), 1u);
        ASSERT_EQ(small.size(), 1u);
        EXPECT_EQ(small[0], big.results[0]) << c.pattern;
        EXPECT_NE(big.results[0].rfind("compile", 0), 0u) << c.pattern;
        EXPECT_LT(big.used, kSmallStack - (size_t(128) << 10)) << c.pattern;
        if (big.used > worst) worst = big.used;
        std::printf("[ stack    ] %7zu bytes  %-14s %.40s\n", big.used, big.results[0].substr(0, 14).c_str(),
                    c.pattern);
    }
    std::printf("[ stack    ] deepest: %zu bytes for 10000 levels (%.1f bytes per level)\n", worst,
                double(worst) / 10000.0);
}

// The default limit of 10000 is the budget's alone on the deep cases: each
// result is the one the nesting depth gives (see DepthBudgetOfGroups for
// how the levels are counted), not one cut short by the frames.
TEST(RegexMatch, DeepSearchesAreTheBudgets) {
    std::string ab;
    for (int i = 0; i < 6000; ++i) ab += "ab";
    const std::vector<Case> cases = {
        {"(?:ab)+", "", ab, "0,9998"},
        {"[a-z]+", "", std::string(20000, 'q'), "0,9998"},
        // Two levels per iteration: the group end and the letter.
        {"(a|b)*", "", ab, "0,4999 4998,1"},
        // An iteration on a takes four levels (the group end, the
        // capture's entry, its letter and its end), one on b two.
        {"(?:(a)|b)+", "", ab, "0,3332 3330,1"},
        // One level per iteration of an atomic group; a body with a
        // capture needs three more levels of its own in the last one.
        {"(?>a|b)*", "", ab, "0,9998"},
        {"(?>(a)|b)*", "", ab, "0,9996 9994,1"},
        {"\\A(?>(a)(b))*x", "", ab, "none"},
    };
    for (const Case& c : cases) EXPECT_EQ(runCase(c), c.expected) << c.pattern;
}

// Beyond the default limit the frames bound a match: kBacktrackFrames of
// them, counted the same on every build. A match that needs more fails
// where it would push the next one, and the search goes on as when the
// budget runs out.
TEST(RegexMatch, HugeLimitsStopAtTheFrameCapacity) {
    std::string ab;
    for (int i = 0; i < 200000; ++i) ab += "ab";
    // (?:ab)+ keeps two frames for its entry and one per group end, so the
    // first match has kBacktrackFrames - 2 iterations. A repeated atomic
    // group keeps one frame per iteration and needs one more for its body.
    const int32_t frames = zel::rx::kBacktrackFrames;
    const std::string first = "0," + std::to_string(2 * (frames - 2));
    const std::vector<Case> cases = {
        {"(?:ab)+", "", ab, nullptr},
        {"\\A(a|b)*c", "", ab, nullptr},
        {"(?>a|b)*", "", ab, nullptr},
        {"[a-z]+", "", std::string(400000, 'q'), nullptr},
    };
    const StackRun run = runOnStack(cases, kSmallStack, 100000000);
    ASSERT_EQ(run.results.size(), cases.size());
    EXPECT_EQ(run.results[0], first);
    EXPECT_EQ(run.results[1], "none");
    EXPECT_EQ(run.results[2], "0," + std::to_string(frames - 2));
    EXPECT_EQ(run.results[3], "0,400000"); // a class repeat keeps one frame
    EXPECT_LT(run.used, kSmallStack - (size_t(128) << 10));
}

// Small limits never need the large buffer: a search with a limit of at
// most kSmallStackLimit stays within a few KiB of stack.
TEST(RegexMatch, SmallLimitsUseLittleStack) {
    std::string ab;
    for (int i = 0; i < 6000; ++i) ab += "ab";
    const std::vector<Case> cases = {
        {"(?:ab)+", "", ab, nullptr},
        {"(?>(a)|b)*", "", ab, nullptr},
        {"\\A(a|b)*c", "", ab, nullptr},
    };
    const StackRun run = runOnStack(cases, size_t(1) << 20, zel::rx::kSmallStackLimit);
    ASSERT_EQ(run.results.size(), cases.size());
    EXPECT_EQ(run.results[0], "0,62");
    EXPECT_EQ(run.results[2], "none");
    EXPECT_LT(run.used, size_t(32) << 10);
    std::printf("[ stack    ] limit %d: %zu bytes\n", zel::rx::kSmallStackLimit, run.used);
}

} // namespace
