// Random patterns for the comparisons with PCRE2: the byte-mode test
// (tests/differential/regex_pcre2_test.cpp), the UTF test beside it and the
// fuzz target fuzz/regex_pcre2_fuzz.cpp draw them from the same code.
//
// A generator takes its choices from a Source: `int pick(int n)` gives a
// value in [0, n) and `bool more()` says whether choices are left. The
// tests use RandomChoices (a seeded std::mt19937, never exhausted); the
// fuzz target reads the bytes of its input (each choice is one byte modulo
// n, and an exhausted input ends the alternations), so the order of the
// choices below is the mapping from fuzz inputs to patterns: changing it
// makes the regression corpus and the evolved corpora other patterns.
//
// PatternSkeleton is the shape every generator shares: alternations of up
// to 4 levels of sequences of items; the generators write the items.
// SharedSyntaxPatterns writes the syntax both engines read alike in byte
// mode and, with few non-ASCII characters, in UTF mode; the reasons for
// what it leaves out are at the top of the byte-mode test and of the fuzz
// target.
#ifndef ZELTEST_REGEX_PATTERN_GEN_H
#define ZELTEST_REGEX_PATTERN_GEN_H

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace zeltest {

// Choices from a seeded generator, never exhausted.
class RandomChoices {
public:
    explicit RandomChoices(uint32_t seed) : rng_(seed) {}
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool more() const { return true; }

private:
    std::mt19937 rng_;
};

// A piece of pattern and whether it can match the empty string.
struct PatternFrag {
    std::string text;
    bool nullable;
};

template <class Source>
class PatternSkeleton {
public:
    // innerMinimum: the fewest items of a sequence inside a group (the
    // whole pattern has at least one).
    PatternSkeleton(Source source, int innerMinimum) : source_(std::move(source)), innerMinimum_(innerMinimum) {}
    virtual ~PatternSkeleton() = default;
    PatternSkeleton(const PatternSkeleton&) = delete;
    PatternSkeleton& operator=(const PatternSkeleton&) = delete;

protected:
    virtual PatternFrag item(int depth) = 0;

    int pick(int n) { return source_.pick(n); }
    template <size_t N>
    const char* any(const char* const (&list)[N]) {
        return list[size_t(pick(int(N)))];
    }

    PatternFrag alternation(int depth) {
        PatternFrag f = sequence(depth);
        while (depth < 3 && source_.more() && pick(5) == 0) {
            const PatternFrag g = sequence(depth);
            f.text += "|" + g.text;
            f.nullable = f.nullable || g.nullable;
        }
        return f;
    }

    PatternFrag sequence(int depth) {
        PatternFrag f{"", true};
        const int n = pick(4) + (depth == 0 ? 1 : innerMinimum_);
        for (int i = 0; i < n; ++i) {
            const PatternFrag g = item(depth);
            f.text += g.text;
            f.nullable = f.nullable && g.nullable;
        }
        return f;
    }

private:
    Source source_;
    int innerMinimum_;
};

template <class Source>
class SharedSyntaxPatterns : public PatternSkeleton<Source> {
public:
    struct Rules {
        // UTF mode: the non-ASCII characters '€', '¿' and U+1F600 (none has
        // case).
        bool utf = false;
        // How many of the first quantifiers ('?', '*', '+') a group that can
        // match the empty string takes; 1: it is repeated at most once.
        // After an empty iteration of '{2}', '{1,2}', '{0,2}' or '{2,}',
        // PCRE2 10.42 goes on to the next one and this library ends the
        // repetition, so they choose different groups ('(a*?){0,2}\Z' on
        // "baaaa": PCRE2 gives group 1 at (1,4), this library (2,3), as
        // Perl 5.36 does); '?', '*' and '+' they repeat alike.
        int nullableQuantifiers = 1;
        // Conditionals: '(?(N)yes|no)' on a closed group that cannot capture
        // the empty string, and '(?(?=...)yes|no)', '(?(?!...)...)',
        // '(?(?<=...)...)', '(?(?<!...)...)', the no-branch optional. Off, no
        // choice is drawn for them, so inputs keep their patterns.
        bool conditionals = false;
    };

    SharedSyntaxPatterns(Source source, Rules rules) : PatternSkeleton<Source>(std::move(source), 0), rules_(rules) {}

    std::string pattern() {
        groups_ = 0;
        closed_.clear();
        afterBackref_ = false;
        return this->alternation(0).text;
    }

private:
    using PatternSkeleton<Source>::pick;

    PatternFrag item(int depth) override {
        if (rules_.conditionals && depth < 3 && pick(8) == 0) return conditional(depth);
        const int k = pick(10);
        if (k == 0) return {anchor(), true};
        if (k == 1 && depth < 3) return {lookaround(depth), true};
        PatternFrag a = atom(depth);
        if (pick(3) == 0) {
            // A quantifier after a literal character repeats its last byte
            // here: a multi-byte character is repeated as a group.
            if (uint8_t(a.text[0]) >= 0x80) a.text = "(?:" + a.text + ")";
            static const char* const kQ[] = {"?", "*", "+", "{2}", "{1,2}", "{0,2}", "{2,}"};
            static const bool kZero[] = {true, true, false, false, false, true, false};
            const int n = rules_.nullableQuantifiers;
            const int i = !a.nullable ? pick(7) : n > 1 ? pick(n) : 0;
            a.text += kQ[i];
            if (pick(3) == 0) a.text += "?";
            a.nullable = a.nullable || kZero[i];
        }
        return a;
    }

    std::string character() {
        static const char* const kUtf[] = {"\xE2\x82\xAC", "\xC2\xBF", "\xF0\x9F\x98\x80"};
        if (rules_.utf && pick(3) == 0) return kUtf[pick(3)];
        return std::string(1, "abcA1 "[pick(6)]);
    }

    PatternFrag atom(int depth) {
        const bool afterBackref = afterBackref_;
        afterBackref_ = false;
        static const char* const kClasses[] = {"[ab]", "[^a]",    "[a-c]",  "[^b c]",  "[A-C1]",
                                               "[.]",  "[\\d a]", "[^\\w]", "[b-c\\s]"};
        static const char* const kUtfClasses[] = {"[a\xE2\x82\xAC]", "[^\xC2\xBF]",
                                                  "[\xF0\x9F\x98\x80-\xF0\x9F\x98\x82]"};
        static const char* const kShorthands[] = {"\\d", "\\w", "\\s", "\\W", "\\D", "\\S"};
        const int choice = pick(depth < 3 ? 12 : 8);
        if (choice >= 8) {
            // 8, 9 capturing, 10 non-capturing, 11 atomic.
            const bool capturing = choice <= 9;
            const int number = capturing ? ++groups_ : 0;
            const PatternFrag body = this->alternation(depth + 1);
            if (capturing) {
                if (!body.nullable) closed_.push_back(number);
                return {"(" + body.text + ")", body.nullable};
            }
            return {(choice == 11 ? "(?>" : "(?:") + body.text + ")", body.nullable};
        }
        switch (choice) {
        case 0:
        case 1:
        case 2: {
            std::string ch = character();
            if (ch == "1" && afterBackref) ch = "a"; // '\1' then '1' would read as '\11'
            return {ch, false};
        }
        case 3:
        case 5:
            if (pick(2)) return {".", false};
            return {kShorthands[pick(6)], false};
        case 4:
            if (rules_.utf && pick(2)) return {kUtfClasses[pick(3)], false};
            return {kClasses[pick(rules_.utf ? 6 : 9)], false};
        case 6: return {"ab", false};
        default:
            // Only to closed groups that cannot capture the empty string.
            if (!closed_.empty()) {
                afterBackref_ = true;
                return {"\\" + std::to_string(closed_[size_t(pick(int(closed_.size())))]), false};
            }
            return {"b", false};
        }
    }

    std::string anchor() {
        static const char* const kAnchors[] = {"^", "$", "\\A", "\\z", "\\Z", "\\b", "\\B"};
        return kAnchors[pick(7)];
    }

    PatternFrag conditional(int depth) {
        std::string condition;
        const int kind = pick(closed_.empty() ? 4 : 5);
        if (kind == 4) {
            condition = std::to_string(closed_[size_t(pick(int(closed_.size())))]);
        } else if (kind <= 1) {
            condition = (kind == 0 ? "?=" : "?!") + this->alternation(depth + 1).text;
        } else {
            condition = std::string(kind == 2 ? "?<=" : "?<!") + kBehind[pick(8)];
        }
        const PatternFrag yes = this->sequence(depth + 1);
        if (pick(2)) return {"(?(" + condition + ")" + yes.text + ")", true};
        const PatternFrag no = this->sequence(depth + 1);
        return {"(?(" + condition + ")" + yes.text + "|" + no.text + ")", yes.nullable || no.nullable};
    }

    static constexpr const char* kBehind[] = {"a", "b", "ab", "[ab]", "\\w", "\\d", " ", "a."};

    std::string lookaround(int depth) {
        // A look-behind drops the body written here, and with it the groups
        // that body opened.
        const int groups = groups_;
        const size_t closed = closed_.size();
        const std::string body = this->alternation(depth + 1).text;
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

    Rules rules_;
    int groups_ = 0;
    std::vector<int> closed_;   // closed groups that never capture the empty string
    bool afterBackref_ = false; // the last atom written was a back-reference
};

} // namespace zeltest

#endif
