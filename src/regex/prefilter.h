// The prefilters: everything the search driver derives from a program to
// pass over text where the matcher would fail, behind one interface of
// start candidates. The driver asks Candidates for the next position where
// a match can start, gives that position to the matcher, and after a failed
// attempt asks for the next one; a program that is a plain alternation of
// literals is answered by Candidates directly, without the matcher.
//
// What narrows the positions:
//  - anchoring: a program that begins with "\A", "\G" or "^" can match only
//    at the first position (with option "m", "^" also after each 0x0A);
//    the line-start assertion placed before a leading ".*" / ".+" holds
//    only at the first position and after 0x0A.
//  - the tail literal (header tailLiteral): every match ends with that
//    literal, so a text without it has no match (one backward scan tells),
//    and no match starts after the start of its last occurrence. The
//    matcher still sees the whole text: what follows decides look-aheads,
//    "$", "\Z", "\z" and "\b" there.
//  - the leading literal (prefilterMode 1): every match starts with the
//    literal of instruction 0, so only its occurrences are tried.
//  - the first-byte set: when every top-level alternative must consume a
//    first byte that the analysis can tell, positions whose byte is not in
//    the set are passed over (a set of up to 8 bytes by the vector set
//    scan of src/strings/find_set.h). A bracket member is a code point
//    compared with the decoded character: 0x80..0xFF adds its UTF-8 lead
//    byte and, for a lone invalid byte, the byte itself.
//  - the relaxed automaton (automaton.h) that the compiler kept in the
//    program: one DFA pass tells the first position where a match may
//    begin, or that none can (the backtracking classics on text where they
//    fail become one linear pass); used when no literal leads the pattern.
//    When the match it finds ends close by, the node-by-node scan tells the
//    first possible start exactly.
//  - the required text: the tail literal, or else a byte every match holds
//    (automaton.h), searched for with the substring search; only the run
//    of bytes that may precede it, up to each occurrence, can hold a start,
//    and one window scan of the DFA settles each run (e-mail addresses:
//    the '@' and the run of [\w.+-] before it). Not used when the byte's run
//    may hold spaces (the runs would cover most of the text). A required
//    byte that cannot begin a match is searched together with the byte
//    before it (ownFindPreceded): an occurrence after a byte outside the run
//    holds no start, and the vector scan passes it (an IPv4 address over
//    prose: every '.' not after a digit; callgrind, the whole en-sampled
//    corpus, no match: 2.17 M -> 0.62 M instructions a call). A window of
//    fewer than 24 bytes before the tail literal is first probed at its
//    start with the kept DFA (automaton.h): most such windows are one word
//    that begins a match ([a-zA-Z]+ing), which the probe tells reading only
//    that word.
//  - line starts: a line-anchored program whose first bytes are known tries
//    only the line starts that begin with one of them (with one such byte,
//    its occurrences are searched and those after a line feed kept).
//  - the literal alternation (prefilterMode 2): 'lit|lit|...' is answered
//    by substring searches; the earliest occurrence wins, the earlier
//    alternative on equal offsets. A program that is one literal alone is
//    answered the same way (its occurrences are its matches).
// A prefilter only leaves out positions where the matcher would fail, so
// every answer equals the answer of trying every position (the plain search,
// ownRegExpFindPlain, which uses the anchoring of the first instruction
// alone). Two limits keep that true: in UTF-8 text (format 1) start
// positions advance by whole characters, and a literal or byte set holding
// a continuation byte (0x80..0xBF) could stand where no start position
// lies, so such literals and sets are not used to jump there; and the
// matcher needs two nesting levels to match a literal, so the literal
// alternation is answered directly only when the match limit allows them.
//
// Cost. The facts that depend on the instructions alone (anchoring, the
// first-byte set, whether there are top-level alternatives) are derived once,
// when the pattern is compiled, and kept in the last three entries of the
// program's slot table, which no search uses when the pattern has at most 996
// capturing groups; a program without them (more groups, or one not made by
// the compiler) has them derived at the start of each call; a fourth fact,
// whether the one-pass matcher takes the program, comes with them, and the
// one-pass steps themselves lie in the slot entries right below (onepass.h).
// The relaxed automaton is built by the compiler too and kept in the group
// records from kAutomatonFirstRecord on (patterns whose gids stay below
// them), its complete DFA with it when that fits the records above the gids
// (else a DFA is built lazily in each call); the scans read at most four
// times the text per call before the filter gives up. The tail literal's last
// occurrence depends on the text and is found once per call (on a text of
// 16 to 64 bytes one pass, ownLiteralHits, marks every occurrence, and the
// required-text search reads the next one from that mask); the literal
// alternation remembers, per call, what its searches found for its first 32
// alternatives. A program answered by its literals reads none of the start
// facts. The setup of a call writes only the fields its prefilters
// read (nothing is zeroed as a whole), and reads what the compiler kept field
// by field, where it lies: a record copied whole right after its parts were
// stored stalls on every call, which on a 64-byte line is a good part of the
// search (callgrind, a one-byte literal on a 78-byte line, with the literal
// answered directly too: 689 -> 405 instructions a call). Callgrind, per
// call on the 64-byte line of bench/regex_bench: [a-zA-Z]+ing 1,946 -> 1,712
// (the tail literal's mask, the window probe, the short window scan, the
// kept DFA's sets read in place), the e-mail pattern 1,868 -> 1,724,
// \w+\s+Holmes 5,590 -> 5,126, a literal alone 618 -> 577.
#ifndef ZELCH_REGEX_PREFILTER_H
#define ZELCH_REGEX_PREFILTER_H

#include <stdint.h>

#include "regex/automaton.h"
#include "regex/prefilter_literal.h"
#include "regex/program.h"
#include "regex/program_view.h"
#include "regex/utf8.h"
#include "zelch.h"

namespace zel::rx {

// A set of byte values.
struct ByteSet {
    uint64_t bits[4];
    void add(uint32_t b) { bits[(b >> 6) & 3] |= uint64_t(1) << (b & 63); }
    bool has(uint8_t b) const { return (bits[b >> 6] >> (b & 63)) & 1; }
    bool hasContinuationByte() const { return bits[2] != 0; } // 0x80..0xBF
};

// Which start positions can match at all.
enum class Anchoring : uint32_t {
    EveryPosition = 0,
    LineStarts = 1, // the first position and every position after 0x0A
    FirstOnly = 2,
};

// What the instructions and options alone tell about where matches start.
struct StartFacts {
    Anchoring anchoring;
    bool hasTopLevelAlt;
    bool firstBytesKnown; // every match begins with a byte of firstBytes
    ByteSet firstBytes;
    bool onePass; // the instructions are of the one-pass matcher's kind (onepass.h), without captures
};

// The facts of the count instructions at code under the given options.
StartFacts ownStartFacts(const ProgramView& program, uint32_t optionFlags);

// The first of the three slot entries (48 bytes) that keep the facts; a
// program keeps them when its slotCount is at most this.
inline constexpr int32_t kStartFactsSlot = kMaxGroups - 3;

// Keeps the facts of a compiled program in it (its header is complete),
// when it has room for them.
void ownRecordStartFacts(ZelRegexProgram* program);

// The facts a program keeps, or derived now when it keeps none.
StartFacts ownLoadStartFacts(const ZelRegexProgram* program);
// The same into *out (the search's form: no copy of the whole record).
void ownLoadStartFacts(const ZelRegexProgram* program, StartFacts* out);

// Texts from this length on search a caseless leading literal by the
// stretch between its rarest letters.
inline constexpr int32_t kStretchText = 4096;

// The smallest i in [1, len) with src[i] == b and src[i - 1] in set (256
// bits), or -1: the byte-set family's findPreceded at the run-time level.
// No byte outside src[0..len) is read.
int32_t ownFindPreceded(const uint8_t* src, int32_t len, uint8_t b, const uint64_t* set);

// The start candidates of one search call.
class Candidates {
public:

    // Prepares a call on text[0..len) with a valid program. With prefilters
    // false only the anchoring of the first instruction narrows the
    // positions (the plain search). False when the text cannot hold a match.
    // dfa: the DFA table the automaton's scans of this call share (the
    // caller's, left uninitialised), or null.
    bool begin(const ZelRegexProgram* program, const uint8_t* text, int32_t len, bool prefilters,
               AutomatonDfaTable* dfa = nullptr);

    bool hasTopLevelAlt() const { return hasTopLevelAlt_; }

    // The start facts say the one-pass matcher may take the program.
    bool mayBeOnePass() const { return onePass_; }

    // For a program whose first bytes find its starts (onepass.h,
    // firstItemDecides): the relaxed automaton's scans are left out for the
    // byte set scan of bytes (a set every match begins with). Nothing
    // changes for an anchored program, one the automaton does not filter,
    // or where the set holds continuation bytes in UTF-8 text.
    // True when the set is now the one filter.
    bool preferFirstBytes(const uint64_t* bytes);

    // The first position p in [s, e] where a match of the text up to e can
    // start (p <= e - 1 unless the match may be empty), or null. s may be
    // null, which gives null.
    const uint8_t* next(const uint8_t* s, const uint8_t* e) const {
        if (s == nullptr) return nullptr;
        const uint8_t* last = e < lastStart_ ? e : lastStart_;
        if (s > last) return nullptr;
        if (leadSkip_) return nextLead(s, last, e);
        if (automatonSkip_ && e == textEnd_ && s < last) {
            s = nextByAutomaton(s, e);
            if (s == nullptr || s > last) return nullptr;
        }
        if (lineSkip_) {
            s = nextLine(s, e);
            if (s == nullptr || s > last) return nullptr;
        }
        if (firstByteSkip_) return nextFirstByte(s, last, e);
        return s;
    }

    // Where the candidates go on after a failed attempt at s: null when no
    // later position can start a match.
    const uint8_t* after(const uint8_t* s, const uint8_t* e) const {
        if (anchoring_ != Anchoring::EveryPosition) return afterAnchored(s, e);
        // One byte, or in UTF-8 text the whole character at s.
        if (!utf8_) return s + 1;
        uint32_t cp;
        const int32_t n = ownDecodeUtf8(s, int32_t(e - s), &cp);
        return s + (n >= 2 ? n : 1);
    }

    // The program is answered without the matcher (a literal alternation).
    bool answersDirectly() const { return literalAlternation_; }

    // The first match of the literal alternation that starts in [s, e):
    // 0 with records 0 .. slotCount - 1 set (the groups the compiler dropped
    // as not taking part), 1 when there is none.
    int32_t answer(const uint8_t* s, const uint8_t* e, ZelMatchSpan* slots, int32_t slotCount);

private:
    const uint8_t* nextLead(const uint8_t* s, const uint8_t* last, const uint8_t* e) const;
    const uint8_t* nextByAutomaton(const uint8_t* s, const uint8_t* e) const;
    int32_t nextByRequired(const uint8_t* s, const uint8_t* e) const;
    const uint8_t* nextLine(const uint8_t* s, const uint8_t* e) const;
    const uint8_t* afterAnchored(const uint8_t* s, const uint8_t* e) const;
    const uint8_t* nextFirstByte(const uint8_t* s, const uint8_t* last, const uint8_t* e) const;
    int32_t findAlternative(int32_t k, const Literal& lit, const uint8_t* s, int32_t within);

    // What the repeated find has learnt about one alternative of a literal
    // alternation. Searches start at positions that never decrease, so an
    // occurrence found stays the next one until the search passes it, and a
    // stretch found empty stays empty.
    struct AlternativeScan {
        const uint8_t* next;    // its first occurrence at or after the last search start, or null
        const uint8_t* clearTo; // no occurrence starts before this position
    };
    static constexpr int32_t kRememberedAlternatives = 32;

    ProgramView view_{nullptr, 0};
    uint32_t optionFlags_;
    bool utf8_;
    Anchoring anchoring_;
    bool hasTopLevelAlt_;
    bool onePass_;
    const uint8_t* lastStart_; // no match starts after this position
    bool leadSkip_;                      // jump to the occurrences of lead_
    Literal lead_;
    bool firstByteSkip_;                 // pass over positions whose byte is not in firstBytes_
    ByteSet firstBytes_;
    // A small first-byte set as a list, for the vector scan (0: the set is
    // too large, and the bitmap is walked byte by byte).
    static constexpr int32_t kListedFirstBytes = 8;
    int32_t firstByteCount_;
    uint8_t firstByteList_[kListedFirstBytes];
    void listFirstBytes(); // fills the list from firstBytes_
    bool literalAlternation_;
    AlternativeScan scans_[kRememberedAlternatives];
    // The relaxed automaton the compiler kept: positions before the first
    // where a match may begin are passed over (the whole text only).
    bool automatonSkip_;
    const uint8_t* text_;
    const uint8_t* textEnd_;
    KeptDfa keptDfa_;
    // The byte every match holds (keptDfa_.required), and what was last
    // found of it: its next occurrence at or after the last question, and
    // where the run of before_ bytes that ends there begins.
    // Line-anchored with known first bytes (firstBytes_): line starts whose
    // byte is not among them are passed over; lineByte_ the only one.
    bool lineSkip_;
    bool lineByteOnly_;
    uint8_t lineByte_;
    bool requiredSkip_;
    bool requiredMayStart_; // a match may begin with it
    Literal required_;              // the byte, or the tail literal
    bool requiredIsTail_;           // the tail literal, whose last occurrence starts at lastStart_
    uint64_t tailHits_;             // on a short text: bit k, the tail literal occurs at text + k (0: not known)
    uint8_t requiredByte_;
    bool precededOnly_; // the byte alone, not a start: its occurrences after a before_ byte (ownFindPreceded)
    bool searchOwn_;    // not the literal search: precededOnly_, or the tail literal's hits on a short text
    const uint64_t* before_; // 256 bits in keptDfa_ (not copied: read where they were written)
    mutable const uint8_t* nextRequired_;
    mutable const uint8_t* runStart_;
    mutable AutomatonFilter filter_;
};

} // namespace zel::rx

#endif
