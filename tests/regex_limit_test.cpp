// The match limit is part of a search's answer: under a small limit a
// search must give the same status and records from one version of the
// matcher to the next. Each row below is a pattern and a text searched
// under every limit from 0 to kTopLimit; the expected column is that
// sequence of answers, with the limits that give the same answer run
// together ("3-7 0+4" is: limits 3 to 7 give one match at offset 0 of
// length 4). The rows sit near the points where the answer changes for the
// repeats whose budget differs: a greedy class (one level per character),
// a class alone, a shorthand, '.', a single byte (plain and caseless), a
// Unicode property, their lazy forms, repeated groups and back-references,
// with an ASCII run and with one that holds a character from 0x80 up.
//
// The expected answers were taken once from the matcher of commit 3c647c2
// (printed by this test on a mismatch) and a few were checked by hand: '\w+'
// needs 2 levels whatever the run's length (the repeat and the end of the
// program), '[a-z]+' 2 plus one per letter it keeps (limit 3 gives one-letter
// matches), 'a+b' 3 (the repeat, the 'b', the end).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "regex_run.h"
#include "zelch.h"

namespace {

using zeltest::Compiled;
using zeltest::FindResult;

constexpr int32_t kTopLimit = 40;

std::string answerText(const FindResult& r) {
    std::string s;
    if (r.status != zelOk) s += "s" + std::to_string(int(r.status));
    if (r.spans.empty()) s += s.empty() ? "-" : " -";
    for (const zeltest::Span& sp : r.spans) {
        if (!s.empty()) s += ' ';
        s += sp.first < 0 ? std::to_string(sp.first) : std::to_string(sp.first) + "+" + std::to_string(sp.second);
    }
    return s;
}

// The answers under limits 0..kTopLimit, equal neighbours run together.
std::string answersByLimit(const char* pattern, const char* options, const std::string& text) {
    Compiled c(pattern, options);
    if (c.prog == nullptr) return "compile error " + std::to_string(int(c.status));
    std::string out;
    int32_t from = 0;
    std::string run;
    for (int32_t limit = 0; limit <= kTopLimit + 1; ++limit) {
        std::string a;
        if (limit <= kTopLimit) {
            if (zelsRegExpSetMatchLimit(limit, c.prog) != zelOk) return "limit refused";
            a = answerText(zeltest::find(c.prog, text));
        }
        if (limit > 0 && a == run) continue;
        if (limit > 0) {
            if (!out.empty()) out += "; ";
            out += std::to_string(from);
            if (limit - 1 > from) out += "-" + std::to_string(limit - 1);
            out += " " + run;
        }
        from = limit;
        run = a;
    }
    return out;
}

struct Row {
    const char* pattern;
    const char* options;
    const char* text;
    const char* expected;
};

const Row kRows[] = {
    // Shorthand repeats: one level for the repeat, whatever it takes.
    {"\\w+", "g", "hello world_x", "0-1 -; 2-40 0+5 6+7"},
    {"\\w+\\s+Holmes", "", "Mr  Sherlock   Holmes", "0-3 -; 4-40 4+17"},
    {"\\d{2,5}7", "", "123456789", "0-2 -; 3-40 1+6"},
    {"\\s*x", "g", "    x  x", "0-2 -; 3-40 0+5 5+3"},
    {"\\w*?e", "g", "abcde abe", "0-2 -; 3-40 0+5 6+3"},
    {"\\W+!", "", "a\xC3\xA9 \xC2\xBF  !", "0-2 -; 3-40 1+8"},
    {"\\S+\\d", "", "caf\xC3\xA9\xC3\xA9s9", "0-2 -; 3-40 0+9"},
    {".+b", "g", "aaaab\nab", "0-3 -; 4-40 0+5 6+2"},
    {".*?b", "g", "aaaab\nab", "0-2 -; 3-40 0+5 6+2"},
    {"(\\w)+z", "", "abcdz", "0-4 -; 5-6 3+2 3+1; 7-8 2+3 3+1; 9-10 1+4 3+1; 11-40 0+5 3+1"},
    {"\\w+\\W", "g", "caf\xC3\xA9 x1\xC3\xA9", "0-2 -; 3-40 0+5 6+4"},
    {"\\D+\\d", "g",
     "ab\xC3\xA9z9 \xC3\xA9"
     "7",
     "0-2 -; 3-40 0+6 6+4"},
    {"\\s+\\S", "g", " \xC2\xA0  x", "0-2 -; 3-40 0+3 3+3"},
    {"\\d*\\D", "g",
     "12\xC3\xA9"
     "3",
     "0-2 -; 3-40 0+4"},
    // Class repeats: one level per character kept.
    {"[a-z]+", "g", "hello world",
     "0-2 -; 3 0+1 1+1 2+1 3+1 4+1 6+1 7+1 8+1 9+1 10+1; 4 0+2 2+2 4+1 6+2 8+2 10+1; 5 0+3 3+2 6+3 9+2; 6 0+4 4+1 6+4 "
     "10+1; 7-40 0+5 6+5"},
    {"[a-z]+ing", "g", "singing spring", "0-3 -; 4 0+4 10+4; 5 0+4 9+5; 6 0+4 8+6; 7-40 0+7 8+6"},
    {"[a-z]+?ing", "g", "singing spring", "0-2 -; 3-40 0+4 8+6"},
    {"[\\w.+-]+@[\\w-]+\\.[\\w.-]+", "", "x.y+z@mail-host.org",
     "0-16 -; 17 4+13; 18 3+14; 19 2+15; 20 1+16; 21 0+17; 22 0+18; 23-40 0+19"},
    {"[a-z]{2,4}", "g", "abcdefghij", "0-3 -; 4 0+2 2+2 4+2 6+2 8+2; 5 0+3 3+3 6+3; 6-40 0+4 4+4 8+2"},
    {"[a-z]{3}\\d", "g", "abc1 abcd2", "0-5 -; 6-40 0+4 6+4"},
    {"[^\\d ]+", "g", "caf\xC3\xA9 bar1",
     "0-2 -; 3 0+1 1+1 2+1 3+2 6+1 7+1 8+1; 4 0+2 2+3 6+2 8+1; 5 0+3 3+2 6+3; 6-40 0+5 6+3"},
    {"[a-z\\x{E9}]+r", "", "caf\xC3\xA9\xC3\xA9 bar", "0-3 -; 4 9+2; 5-40 8+3"},
    {"[a-z]", "g", "abc", "0-2 -; 3-40 0+1 1+1 2+1"},
    {"x[ab]*y", "", "xababay", "0-8 -; 9-40 0+7"},
    {"[a-z]+1", "", "abcdefgh1", "0-3 -; 4 7+2; 5 6+3; 6 5+4; 7 4+5; 8 3+6; 9 2+7; 10 1+8; 11-40 0+9"},
    {"[a-z]*", "g", "ab cd", "0-1 -; 2 0+0 1+0 2+0 3+0 4+0 5+0; 3 0+1 1+1 2+0 3+1 4+1 5+0; 4-40 0+2 2+0 3+2 5+0"},
    // Single bytes, plain and caseless.
    {"a+b", "", "aaaaab", "0-2 -; 3-40 0+6"},
    {"a+?b", "", "aaaaab", "0-2 -; 3-40 0+6"},
    {"a+b", "i", "aAaAb", "0-2 -; 3-40 0+5"},
    {"-{2,}>", "", "--->", "0-2 -; 3-40 0+4"},
    // Repeats whose rest begins and then fails: items given back or taken
    // from the repeat's frame.
    {"\\w+ax", "", "axaxayaz", "0-2 -; 3-40 0+4"},
    {"[a-z]+ax", "", "axaxayaz", "0-3 -; 4 1+3; 5-40 0+4"},
    {"\\w*?ab", "", "aaaab", "0-2 -; 3-40 0+5"},
    {"[a-z]+?ab", "", "aaaaab", "0-2 -; 3-40 0+6"},
    {"a+?ab", "", "aaaaab", "0-2 -; 3-40 0+6"},
    {".*?ab", "", "aaaab", "0-2 -; 3-40 0+5"},
    {"\\p{L}+?ab", "", "aaaab", "0-2 -; 3-40 0+5"},
    // A property, groups and back-references.
    {"\\p{L}+!", "", "\xC3\xA9t\xC3\xA9!", "0-2 -; 3-40 0+6"},
    {"\\p{L}+?!", "", "\xC3\xA9t\xC3\xA9!", "0-2 -; 3-40 0+6"},
    {"(?:ab)+c", "", "abababc", "0-4 -; 5-6 4+3; 7-8 2+5; 9-40 0+7"},
    {"(a)\\1+b", "", "aaaab", "0-5 -; 6-40 0+5 0+1"},
    {"(a)\\1*?ab", "", "aaaaab", "0-5 -; 6-40 0+6 0+1"},
    {"(a)\\1+?b", "", "aaaab", "0-5 -; 6-40 0+5 0+1"},
};

TEST(RegexMatchLimit, AnswersUnderSmallLimitsStayTheSame) {
    for (const Row& row : kRows) {
        const std::string got = answersByLimit(row.pattern, row.options, row.text);
        EXPECT_EQ(got, row.expected) << "pattern " << row.pattern << " /" << row.options << " on \"" << row.text
                                     << "\"";
    }
}

} // namespace
