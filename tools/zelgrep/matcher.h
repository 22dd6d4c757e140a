/*
 * The line matcher of zelgrep: given a block of whole lines, it finds the
 * next line that holds a match, with one library call for the whole block
 * in the common case (see matcher.cpp for the method).
 */
#ifndef ZELGREP_MATCHER_H
#define ZELGREP_MATCHER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zelch.h"

struct MatcherSettings {
    std::vector<std::string> patterns;  /* as given: -e, -f, or the operand */
    bool fixed = false;                 /* -F */
    bool ignoreCase = false;            /* -i */
    bool word = false;                  /* -w */
    bool line = false;                  /* -x */
    unsigned char eol = '\n';           /* '\0' with -z */
    bool multiline = false;             /* -U: the whole text at once */
    bool dotAll = false;                /* --multiline-dotall */
};

/* A compiled program in heap memory that never moves. */
struct Program {
    ZelRegexProgram* prog = nullptr;
    Program() = default;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program();
    /* Compiles; on error returns the status and the offset. */
    ZelResult compile(const std::string& pattern, const char* options, int32_t* errOffset);
};

class Matcher {
public:
    /* Compiles everything; on a bad pattern prints the message and returns
     * false. */
    bool init(const MatcherSettings& s);

    /* The next line of [pos, end) that holds a match: pos is a line start,
     * end is the end of a line (after its terminator, or the end of the
     * data). Sets [*ls, *le) to the line without its terminator. */
    bool nextLine(const uint8_t* pos, const uint8_t* end, const uint8_t** ls, const uint8_t** le);

    /* Does an empty line match? */
    bool matchesEmptyLine() { return lineMatches(nullptr, 0); }

    /* The buffer was refilled: forget what was found in it. */
    void newBlock() { cacheEnd_ = nullptr; lowEnd_ = nullptr; cachedLine_ = nullptr; hint_ = hintLine_ = nullptr; }

    /* The caller will ask for the matches of every selected line (-o,
     * --color, --replace): a line searched for them is not searched twice. */
    void setWantSpans(bool on) { wantSpans_ = on; }

    /* Every match of the line [l, l + n) searched alone, as records of
     * recordsPerMatch() each (the whole match, then the groups). */
    void matchesInLine(const uint8_t* l, size_t n, std::vector<ZelMatchSpan>* out);
    int recordsPerMatch() const { return slots_; }

    /* -U: every match of [p, p + n) as records (up to cap of them);
     * true when the records filled cap, so that there may be more. */
    bool matchesIn(const uint8_t* p, size_t n, std::vector<ZelMatchSpan>* out, size_t cap);

    /* Which way lines are found, for --debug style reports and tests. */
    std::string method() const;

private:
    bool lineMatches(const uint8_t* l, size_t n);
    const uint8_t* searchStart(const uint8_t* l, size_t n);
    bool lineSelected(const uint8_t* l, size_t n);
    bool literalNext(const uint8_t* pos, const uint8_t* end, const uint8_t** at, size_t* len);
    const uint8_t* findLiteral(size_t k, const uint8_t* from, const uint8_t* end) {
        return findBytes(literals_[k], from, end);
    }
    const uint8_t* findBytes(const std::string& lit, const uint8_t* from, const uint8_t* end);

    MatcherSettings s_;
    Program block_;   /* the block rewrite, option "m" */
    Program single_;  /* one line alone: the first match */
    Program every_;   /* one line alone, option "g": every match */
    Program exists_;  /* one line alone: a shorter form that selects the same lines */
    std::string selecting_;
    bool blockExact_ = false;
    bool useLiterals_ = false;
    std::vector<std::string> literals_;
    /* Per literal, the next occurrence at or after the last search start
     * in the current block (nullptr: none before cacheEnd_). */
    std::vector<const uint8_t*> next_;
    const uint8_t* cacheEnd_ = nullptr;
    const uint8_t* cacheFrom_ = nullptr;
    /* A literal every match holds: lines without it are not searched. */
    bool useRequired_ = false;
    std::string required_;
    /* One literal per alternative, kept in literals_ and next_ (without
     * the -w / -x test of the literal path). */
    bool useRequiredSet_ = false;
    /* More than 64 literals: one pass over the block with a table. */
    bool useLiteralSet_ = false;
    std::vector<std::string> setLits_;  /* lowered with -i */
    size_t setMin_ = 1, setKeyBytes_ = 1;
    std::vector<uint32_t> setStart_, setIndex_;
    uint32_t setKey(const uint8_t* p) const { return setKeyBytes_ == 2 ? (uint32_t)p[0] | (uint32_t)p[1] << 8 : p[0]; }
    void buildLiteralSet(const std::vector<std::string>& lits);
    bool literalSetNext(const uint8_t* pos, const uint8_t* end, const uint8_t** at);
    size_t setMatchAt(const uint8_t* text, const uint8_t* orig, size_t i, size_t n) const;
    std::vector<uint8_t> lineLow_;
    /* With -i: the current block with its letters lowered. */
    std::vector<uint8_t> lowBuf_;
    const uint8_t* lowStart_ = nullptr;
    const uint8_t* lowEnd_ = nullptr;
    /* Where in a line the engine starts (see leadingAtoms()). */
    bool useStartSkip_ = false;
    bool startSet_[256] = {};
    std::string startLit_;
    /* The first place of startLit_ in the line at hintLine_, when the
     * block search found it there (used once). */
    bool hintUsable_ = false;
    const uint8_t* hint_ = nullptr;
    const uint8_t* hintLine_ = nullptr;
    bool wantSpans_ = false;
    std::vector<ZelMatchSpan> cached_;
    const uint8_t* cachedLine_ = nullptr;
    size_t cachedLen_ = 0;
    int slots_ = 1;
    std::vector<ZelMatchSpan> spanBuf_;
    ZelReplaceTemplate* emptyTemplate_ = nullptr;
};

#endif
