// The relaxed automaton: a linear-time proof of "no match from here".
//
// ownAutomatonBuild turns a compiled program into a small position automaton
// (Thompson nodes over bytes) of a relaxed form of the program, whose
// language contains every match the backtracking matcher can report:
//   - look-arounds and the assertions \b \B \G (and any unknown kind) hold
//     everywhere; a conditional is "yes-branch or no-branch"; a
//     back-reference matches any text; atomic groups are plain groups;
//     captures, the match limit and the empty-iteration rule are ignored;
//   - "^" and the line-start assertion hold at the start of the text and
//     after every line feed, "$" "\Z" "\z" at the end and before every line
//     feed, "\A" at the start (the union of their single- and multi-line
//     meanings);
//   - an option ("i", "s") that is on anywhere in the program counts as on
//     everywhere;
//   - every item that may consume a character of several UTF-8 bytes takes
//     its first byte and then any number of continuation bytes (any bytes
//     0x80-0xFF for "\X"); a Unicode property (\p, \P, in a bracket or
//     not) takes the ASCII characters the matcher's member test accepts
//     and any first byte from 0x80 on; classes that are negated, or hold
//     negated or other non-ASCII members, take any first byte;
//   - a counted repeat is unrolled when that stays small, else taken as
//     X+ (minimum >= 1) or X*.
// Each step only widens the language, so a text position where the relaxed
// automaton finds no match cannot start a real match, under any match limit.
//
// ownAutomatonScan runs a DFA of the automaton over the text once from a
// start position (one table load per byte). It reports the earliest
// position where a relaxed match beginning at or after `from` may end (-1:
// none, so the search can stop), and a position before which no match can
// begin: the last one, up to that end, where no thread begun earlier is
// alive. The driver may skip every start before the second, and stop when
// the first is -1. ownAutomatonScanWindow counts only matches that begin in
// a window [from, last]: past last no thread starts, and the scan stops as
// soon as none is alive, so a window costs about its length plus the
// length of the matches that begin in it.
//
// The DFA is complete and computed once, when the pattern is compiled
// (ownBuildKeptDfa: every state reachable from the three start states, up
// to kKeptDfaStates, 16-bit entries holding the next state's offset and
// three flags), and kept in the program beside the automaton, where
// searches only read it. A program whose DFA does not fit is scanned with
// a lazily built DFA instead, in a table of the call (64 states, started
// over when full).
//
// ownRequiredByte finds a byte every relaxed match holds (the rarest by a
// rough rank of text bytes) and the bytes that may come before its first
// occurrence: '@' and [\w.+-] for an e-mail pattern. A match beginning at p
// then has that byte at its next occurrence i >= p and only those bytes in
// [p, i), which bounds the candidates to the run before each occurrence.
//
// A program whose top-level alternatives all end with "\z", or with "$" or
// "\Z" where option m is on nowhere, matches only at the text's end (or
// before a final line feed). The kept DFA records that and the bytes a
// relaxed match may end with; when neither stands right before those
// positions, the filter offers only them: every match there is empty. That
// answers (\w+\s?)*$ on a run of word bytes ended by "!" without reading
// the run.
//
// ownAutomatonScanExact simulates the nodes one by one instead, keeping the
// earliest start that reaches each live node: it gives the exact earliest
// start of a relaxed match (the same earliest end), at O(text x nodes).
// ownKeptProbe tells by the kept DFA whether a relaxed match begins at one
// position, following only the threads begun there; the filter probes the
// starts near a match that way before it falls back to the exact scan.
//
// Measured (bench/regex_bench, regex_proof rows, shared machine under load):
// the lazy DFA scan proves "no match" on the backtracking classics at about
// 0.5 of RE2's search time at 1 KB to 100 KB, linear in the text; the exact
// scan is about ten times slower. The kept DFA scans at about 2.3 ns a byte
// (\w+\s+Holmes over the whole novel, 1.4 ms, before the tail literal took
// over), 2.5 times faster than the lazy one. A run of bytes that keeps
// the kept DFA's state is passed over with the vector byte-set scan once
// it is 32 bytes long, so the scan of (\w+\s?)*$ over a run of word bytes
// costs about what the byte search does.
// A scan with at most 96 bytes left cannot reach such a skip and runs a
// loop without the run count (a window on a 64-byte line: 237 -> 164
// instructions).
//
// The automaton lives in a fixed-size record (9744 bytes) in memory the
// caller provides, the kept DFA in the group records below it (down to two
// records above the program's largest gid); the lazy scans keep their
// tables on their own stack (about 19 KiB for the DFA, 6 KiB for the exact
// scan), the DFA's construction its states in the room it is built in.
// Nothing is allocated. A program that needs more than kAutomatonNodes
// nodes, or nests groups deeper than kAutomatonDepth, is refused
// (ownAutomatonBuild returns false) and must not be filtered.
#ifndef ZELCH_REGEX_AUTOMATON_H
#define ZELCH_REGEX_AUTOMATON_H

#include <stdint.h>

#include "regex/program.h"
#include "zelch.h"

namespace zel::rx {

inline constexpr int32_t kAutomatonNodes = 256;
inline constexpr int32_t kAutomatonDepth = 48;

enum AutomatonNodeKind : uint8_t {
    kNodeByte,      // one byte of sets[node]; then out
    kNodeSplit,     // out and out2
    kNodeLineStart, // at the start or after a line feed; then out
    kNodeTextStart, // at the start; then out
    kNodeLineEnd,   // at the end or before a line feed; then out
    kNodeMatch,
};

struct RelaxedAutomaton {
    int32_t nodeCount;
    int32_t start;
    uint8_t kind[kAutomatonNodes];
    uint16_t out[kAutomatonNodes];
    uint16_t out2[kAutomatonNodes];
    uint64_t sets[kAutomatonNodes][4]; // kNodeByte: bit b of the 256 is byte b
    // Bytes that every node treats alike share a class (the line feed has
    // one of its own); the DFA computes one transition per class.
    int32_t classCount;
    uint8_t byteClass[256];
};
static_assert(sizeof(RelaxedAutomaton) == 9744);

// Builds the automaton of code[0..count) with the program's options; false
// when the program is too large or deep for it (out is then not usable).
bool ownAutomatonBuild(const RegexInstruction* code, int32_t count, uint32_t optionFlags, RelaxedAutomaton* out);

struct AutomatonScan {
    int32_t start; // no match begins in [from, start) (exact scan: the earliest relaxed start); -1: no match
    int32_t end;   // earliest position where a relaxed match beginning at >= from may end, or -1
};

// The lazy DFA's table. Its states and transitions depend on the
// automaton only, so scans of one automaton may share one table (over any
// texts); a table met with another automaton starts empty (owner is
// compared by address: clear it when the automaton's memory may have been
// compiled again). Construction leaves the big arrays uninitialised.
// A state of the DFA over the automaton's nodes.
struct DfaState {
    uint64_t set[kAutomatonNodes / 64]; // nodes reached right after a byte
    bool afterLineFeed;                 // the byte before was a line feed, or there was none
    bool atStart;                       // the start of the text
    bool empty;                         // no node: no thread begun earlier is alive
    bool anchored;                      // no thread begins here or later
};

template <int32_t N>
struct DfaTableOf {
    static constexpr int32_t kStates = N;
    using State = DfaState;
    // cppcheck-suppress uninitMemberVar ; filled as states are made
    DfaTableOf() {}
    const RelaxedAutomaton* owner = nullptr;
    int32_t count = 0;
    State states[kStates];
    uint8_t next[kStates][256]; // by state and byte class: state | 0x80 when a match ends before the byte; 0xFF unknown
};
using AutomatonDfaTable = DfaTableOf<64>; // 19 KiB

// A complete DFA of an automaton, computed once when the pattern is
// compiled and kept in the program, where searches only read it. A state
// is an offset (its id times classCount) into next; an entry is the
// offset of the state after the byte with the flags below.
inline constexpr uint32_t kKeptOffset = 0x1FFF;
inline constexpr uint32_t kKeptEmpty = 0x2000; // the state after the byte has no thread alive
inline constexpr uint32_t kKeptMatch = 0x4000; // a match ends before the byte
inline constexpr uint32_t kKeptStop = 0x8000;  // a match ends, or no thread is alive and none may begin
inline constexpr int32_t kKeptDfaStates = 512;

// A byte every relaxed match contains: the bytes a match may hold before
// its first occurrence of it, and whether a match may begin with it.
// byte is -1 when no byte is required.
struct RequiredByte {
    int32_t byte;
    bool mayStart;
    uint64_t before[4];
};

// The rarest byte (by a rough rank of prose and program text) that every
// match of the automaton contains.
RequiredByte ownRequiredByte(const RelaxedAutomaton& a);

// Where every match of a program ends (KeptDfa::endAnchor).
enum : int32_t {
    kEndAnywhere = 0,
    kEndText = 1,                // at the end of the text
    kEndTextOrFinalLineFeed = 2, // there or before a line feed that ends the text
};

// The view of a kept DFA. The byte sets are read where the compiler wrote
// them (256 bits each): a search copies nothing of them.
struct KeptDfa {
    const uint16_t* next;     // [offset + byte class]
    const uint16_t* twin;     // by state id: the offset of the same state without new starts
    const uint8_t* endMatch;  // by state id: a match ends at the end of the text
    const uint8_t* byteClass; // the automaton's
    int32_t classCount;
    uint16_t init[3]; // the state a scan begins in: at the text start, after a line feed, elsewhere
    int32_t requiredByte;            // RequiredByte::byte
    bool requiredMayStart;           // RequiredByte::mayStart
    const uint64_t* requiredBefore;  // RequiredByte::before
    const uint64_t* anyByte;   // the bytes some node takes
    const uint64_t* lastBytes; // the bytes a match may end with
    int32_t endAnchor;         // kEndAnywhere, kEndText, kEndTextOrFinalLineFeed
};

// The DFA of a, encoded into area[0..bytes) (from its start); its size in
// bytes, or 0 when it has more than kKeptDfaStates states or needs more
// room. init gets the three start states.
int32_t ownBuildKeptDfa(const RelaxedAutomaton& a, uint8_t* area, int32_t bytes, uint16_t init[3],
                        int32_t* stateCount);
// The view of a DFA encoded at area.
KeptDfa ownKeptDfaAt(const RelaxedAutomaton& a, const uint8_t* area, int32_t stateCount, const uint16_t init[3]);

// text[0..len) is the whole text as the matcher sees it (its start is where
// "^" and "\A" hold, its end where "$" does); 0 <= from <= len. Always
// from <= start <= end when a match may exist.
// table: null for a table of the call's own. dfa: the kept complete DFA
// (then table is not used), or null.
AutomatonScan ownAutomatonScan(const RelaxedAutomaton& a, const uint8_t* text, int32_t len, int32_t from,
                               AutomatonDfaTable* table = nullptr, const KeptDfa* dfa = nullptr);
// The same, counting only matches that begin in [from, last]; the scan
// stops as soon as no thread begun there is alive.
AutomatonScan ownAutomatonScanWindow(const RelaxedAutomaton& a, const uint8_t* text, int32_t len, int32_t from,
                                     int32_t last, AutomatonDfaTable* table, const KeptDfa* dfa);
// Whether a relaxed match may begin exactly at `at`.
bool ownAutomatonMayMatchAt(const RelaxedAutomaton& a, const uint8_t* text, int32_t len, int32_t at,
                            AutomatonDfaTable* table = nullptr, const KeptDfa* dfa = nullptr);
AutomatonScan ownAutomatonScanExact(const RelaxedAutomaton& a, const uint8_t* text, int32_t len, int32_t from);

// Whether a relaxed match begins exactly at `at`, by the kept DFA: 1 yes, 0
// no, -1 undecided when the scan reached position limit first (limit
// > at). *stop gets the position where the scan stopped.
int32_t ownKeptProbe(const KeptDfa& d, const uint8_t* text, int32_t len, int32_t at, int32_t limit, int32_t* stop);

// Keeping the automaton in a compiled program: in the last group-table
// records (kAutomatonFirstRecord onward), which no search touches when the
// program's gids all lie below them. A mark word and the instruction count
// come first, the automaton after them.
inline constexpr int32_t kAutomatonFirstRecord =
    kMaxGroups - int32_t((8 + sizeof(RelaxedAutomaton) + sizeof(RegexGroupState) - 1) / sizeof(RegexGroupState));

// Builds the automaton of a compiled program (its header complete) and keeps
// it there; false when it does not fit or a gid reaches the records, and
// then the mark is cleared, so no stale automaton of an earlier program in
// the same memory is taken.
bool ownRecordAutomaton(ZelRegexProgram* program);
// The automaton kept in the program, or null.
const RelaxedAutomaton* ownKeptAutomaton(const ZelRegexProgram* program);
// The complete DFA the compiler kept with it (programs without a leading
// literal or literal alternation whose DFA has at most kKeptDfaStates
// states and fits the group records above their gids); false when none.
bool ownKeptDfa(const ZelRegexProgram* program, KeptDfa* out);
// The same for the program's kept automaton a (ownKeptAutomaton, not null).
bool ownKeptDfa(const ZelRegexProgram* program, const RelaxedAutomaton* a, KeptDfa* out);

// The automaton as a filter of start candidates for one search call: the
// driver asks next(s) for the first position at or after s where a match
// may begin. One scan answers every question up to the bound it found;
// a question past it scans again from there. Rescans are budgeted: once the
// scans of a call have read kAutomatonScanBudget times the text, the filter
// gives up and passes every position through, so it never makes a call
// slower than linear on top of the matcher's own work.
inline constexpr int32_t kAutomatonScanBudget = 4;

class AutomatonFilter {
public:
    // Left unset (a search's setup is not charged for it): reset() writes
    // every field before the filter is asked anything.
    // cppcheck-suppress uninitMemberVar
    AutomatonFilter() {}
    // a may be null (no filtering). text[0..len) as the matcher sees it.
    AutomatonFilter(const RelaxedAutomaton* a, const uint8_t* text, int32_t len) { reset(a, text, len, nullptr); }

    // Starts over for another call. table (may be null: each scan builds
    // its own) is the lazy DFA table the call's scans share; dfa the kept
    // complete DFA (may be null), which the scans then use instead.
    void reset(const RelaxedAutomaton* a, const uint8_t* text, int32_t len, AutomatonDfaTable* table,
               const KeptDfa* dfa = nullptr) {
        a_ = a;
        text_ = text;
        len_ = len;
        budget_ = int64_t(len) * kAutomatonScanBudget + 64;
        from_ = clearTo_ = 0;
        windowFrom_ = windowLast_ = windowClear_ = -1;
        none_ = false;
        table_ = table;
        dfa_ = dfa;
        endOnly_ = -1;
        if (table_ != nullptr) table_->owner = nullptr; // another program may sit where the last one was
    }

    // False when no match can begin exactly at s (for programs anchored at
    // the first position, which is the only candidate).
    bool mayMatchAt(int32_t s) {
        if (a_ == nullptr) return true;
        if (endOnly_ < 0) endOnly_ = onlyEmptyAtEnd() ? 1 : 0;
        if (endOnly_ == 1) return s == len_ || (s == len_ - 1 && finalLineFeedEnds());
        return ownAutomatonMayMatchAt(*a_, text_, len_, s, table_, dfa_);
    }

    // The first position p >= s (0 <= s <= len) where a match may begin, or
    // -1 when none can.
    int32_t next(int32_t s) {
        if (a_ == nullptr) return s;
        if (endOnly_ < 0) endOnly_ = onlyEmptyAtEnd() ? 1 : 0;
        if (endOnly_ == 1) {
            // Every match is empty, at the end or before a final line feed.
            if (s < len_ && finalLineFeedEnds()) return len_ - 1;
            return s <= len_ ? len_ : -1;
        }
        if (s < from_) return s;
        if (none_) return -1;
        if (s < clearTo_) return clearTo_;
        if (budget_ <= 0) return s;
        const AutomatonScan r = ownAutomatonScan(*a_, text_, len_, s, table_, dfa_);
        budget_ -= int64_t(r.end < 0 ? len_ - s : r.end - s) + 1;
        from_ = s;
        if (r.start < 0) {
            none_ = true;
            return -1;
        }
        clearTo_ = refine(r);
        return clearTo_;
    }

    // The first position p in [s, last] where a match may begin, or -1
    // when none can. Questions come with s never decreasing; a window
    // asked again keeps what its last scan found.
    // probeFirst: a short window is first asked whether a match begins at
    // s, by the probe of that one start (the answer is the same: while the
    // thread begun at s lives, the scan's bound stays at s).
    int32_t nextInWindow(int32_t s, int32_t last, bool probeFirst = false) {
        if (a_ == nullptr) return s;
        if (last == windowLast_ && s >= windowFrom_) {
            if (windowClear_ < 0) return -1;
            if (s <= windowClear_) return windowClear_;
        }
        if (probeFirst && dfa_ != nullptr && s <= last && last - s < kExactWindow) {
            int32_t stop;
            const int32_t limit = last + kExactWindow < len_ ? last + kExactWindow : len_ + 1;
            if (ownKeptProbe(*dfa_, text_, len_, s, limit, &stop) == 1) {
                windowFrom_ = windowClear_ = s;
                windowLast_ = last;
                return s;
            }
        }
        const AutomatonScan r = ownAutomatonScanWindow(*a_, text_, len_, s, last, table_, dfa_);
        windowFrom_ = s;
        windowLast_ = last;
        // A long window (a run that may span words) is worth the exact bound.
        windowClear_ = r.start < 0 || last - s < kExactWindow ? r.start : refine(r);
        if (windowClear_ > last) windowClear_ = -1;
        return windowClear_;
    }

private:
    // A program whose matches all end at the text's end (or before a final
    // line feed) has a non-empty match only when a byte it may end with
    // stands right before one of those positions: else only the empty
    // matches there remain. One or two bytes at the end tell it, where a
    // scan from the start would read the whole text.
    // A match may end before the text's last byte, a line feed.
    bool finalLineFeedEnds() const {
        return dfa_->endAnchor == kEndTextOrFinalLineFeed && len_ >= 1 && text_[len_ - 1] == 0x0A;
    }
    bool onlyEmptyAtEnd() const {
        if (dfa_ == nullptr || dfa_->endAnchor == kEndAnywhere) return false;
        auto mayEndWith = [&](uint8_t b) { return ((dfa_->lastBytes[b >> 6] >> (b & 63)) & 1) != 0; };
        if (len_ >= 1 && mayEndWith(text_[len_ - 1])) return false;
        if (dfa_->endAnchor == kEndTextOrFinalLineFeed && len_ >= 2 && text_[len_ - 1] == 0x0A &&
            mayEndWith(text_[len_ - 2]))
            return false;
        return true;
    }

    // The DFA's bound is where no thread was alive; when the match it found
    // ends near it, the node-by-node scan from there tells the earliest
    // start of a relaxed match exactly (threads begun before it may still
    // have been alive, but none of them reaches a match).
    static constexpr int32_t kExactReach = 256;
    static constexpr int32_t kExactWindow = 24;
    // A match that ends one byte after the bound begins at the bound or is
    // empty at its end: the exact scan could gain one position at most, so
    // it is not run (\p{L}+ at each word).
    // With the kept DFA, the starts from the bound on are first probed one
    // by one (each probe follows only the threads begun at its start, and
    // most die within a word); the node-by-node scan takes over from the
    // first start the probes could not settle within their share of
    // reading. Both give the same start: a match ends at r.end, so one
    // begins at or before it. (Callgrind, \w+\s+Holmes on a 64-byte line,
    // the node-by-node scan 5,700 of its 9,090 instructions a call before:
    // 5,601 after.)
    int32_t refine(const AutomatonScan& r) {
        if (r.end - r.start > kExactReach || r.end <= r.start + 1) return r.start;
        int32_t from = r.start;
        if (dfa_ != nullptr) {
            int64_t allow = 4 * int64_t(r.end - r.start) + 64;
            for (; from < r.end; ++from) {
                const int64_t room = int64_t(from) + allow;
                const int32_t limit = room < len_ ? int32_t(room) : len_ + 1;
                int32_t stop;
                const int32_t k = ownKeptProbe(*dfa_, text_, len_, from, limit > from ? limit : from + 1, &stop);
                allow -= int64_t(stop) - from + 1;
                budget_ -= int64_t(stop) - from + 1;
                if (k == 1) return from;
                if (k < 0 || allow <= 0) break;
            }
        }
        const AutomatonScan x = ownAutomatonScanExact(*a_, text_, len_, from);
        budget_ -= int64_t(x.end < r.end ? r.end : x.end) - from + 1;
        return x.start < from ? from : x.start;
    }

    const RelaxedAutomaton* a_;
    const uint8_t* text_;
    int32_t len_;
    int64_t budget_;
    int32_t from_;    // the last scan began here; its answers hold from here on
    int32_t clearTo_; // no match begins in [from_, clearTo_)
    bool none_;       // no match begins at or after from_
    // The last window scan: no match begins in [windowFrom_, windowClear_)
    // nor in [windowFrom_, windowLast_] when windowClear_ is -1.
    int32_t windowFrom_, windowLast_, windowClear_;
    AutomatonDfaTable* table_; // shared by the call's scans
    const KeptDfa* dfa_;
    int32_t endOnly_; // onlyEmptyAtEnd(), -1 until asked
};

} // namespace zel::rx

#endif
