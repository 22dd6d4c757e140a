// The one-pass matcher: a straight walk over programs whose every choice
// is forced, used by the search driver in place of the backtracking
// matcher where it can tell the answer.
//
// Which programs. A sequence, without groups, alternatives, option changes
// or captures, of bytes, literals, shorthands, classes with their ASCII
// sets, category items with theirs, and the assertions ^ $ \A \G \z \Z \b
// \B (not quantified), each atom with an optional greedy quantifier. A
// greedy repeat leaves no choice when no character it accepts can begin
// what follows it (the first bytes of the rest, where a "$", "\Z" or "\z"
// allows only a line feed or the end), or when the rest, nullable and free
// of assertions, matches wherever it begins: giving an item back then puts
// the rest where it cannot begin, so the matcher's first success is the
// longest run of every repeat in turn, and a failure anywhere is the
// failure of the whole attempt. "^#+ .*$", "\p{L}+" and the e-mail pattern
// are of this kind; "[a-zA-Z]+ing" is not ('i' is a letter).
//
// Where it stops short. It answers "unknown" (and the matcher decides) at
// a byte of 0x80 or more that a class must judge by its members, when the
// match is long enough that the match limit could cut it short, and for
// the repeated find's search for a non-empty match after an empty one. A
// failed attempt reports the end of its leading repeat's run as the
// matcher does (match.h, leadRunEnd), under the same conditions.
//
// Cost. The compiler derives the steps once, with a nibble table per atom
// for the vector runs, and keeps them in the program (slot entries no
// search uses); the start facts say whether there are any, so other
// programs pay nothing. A program without them (moved since it was
// compiled) has them derived in each call from at most
// kOnePassInstructions instructions, the tables only for long texts. On
// texts of kOnePassVectorText bytes or more the runs of bytes below 0x80
// and the scan for a first byte take 16 bytes a step. Figures: search.cpp.
#ifndef ZELCH_REGEX_ONEPASS_H
#define ZELCH_REGEX_ONEPASS_H

#include <stdint.h>

#include "regex/program.h"
#include "regex/program_view.h"

namespace zel::rx {

// Programs of at most this many instructions are looked at.
inline constexpr int32_t kOnePassInstructions = 24;

// One step: an atom with its quantifier, a literal, or an assertion.
struct OnePassStep {
    enum Kind : uint8_t { kAtom, kString, kAssert };
    // What a byte of 0x80 or more means to an atom.
    enum High : uint8_t {
        kHighByte,   // the byte set decides, and the item is that one byte
        kHighChar,   // the byte set decides (by the first byte), the item is the whole character
        kHighMember, // the character is decoded and the item's member test decides
        kHighUnknown // the class's members decide: the one-pass answer is unknown
    };
    uint8_t kind;
    uint8_t high;
    bool lineRun; // '.' without option s, unbounded, at most one required: the run ends at the next line feed
    int32_t min, max;
    uint64_t bytes[4]; // kAtom: the bytes (first bytes) it accepts; kString: unused
    const RegexInstruction* in;
    // kAtom, when the tables were made: the set of bytes below 0x80 by
    // their low nibble, bit h of entry l for the byte 16h + l.
    uint8_t nibbles[16];
};

struct OnePassProgram {
    int32_t count;
    int32_t instrCount;
    uint32_t flags;
    bool leadRepeat; // step 0 is instruction 0, a greedy repeat whose failed run the driver may pass over
    // Step 0 is an atom that needs at least one item, and the steps after it
    // match wherever they begin: every position whose first byte step 0
    // takes begins a match (unless the character there decides otherwise),
    // so the first bytes alone find the starts.
    bool firstItemDecides;
    bool tables; // the steps have their nibble tables (the vector runs may be used)
    OnePassStep steps[kOnePassInstructions];
};

// Texts from this length on have the runs of bytes below 0x80 and the scan
// for a first byte taken 16 bytes a step (when the steps have their
// tables; made per call, they cost about as much as a search of a short
// line).
inline constexpr int32_t kOnePassVectorText = 1024;

// Fills *out for the program (count instructions at v) under the options
// and slot count of its header; false when it is not of the one-pass kind.
// tables: make the nibble tables. known: the compiler found the program of
// that kind, and the repeats need no check again.
bool ownOnePassPrepare(const ProgramView& v, uint32_t optionFlags, int32_t slotCount, OnePassProgram* out,
                       bool tables = false, bool known = false);

// The compiler keeps the steps of a one-pass program (with their tables)
// in the slot entries below the start facts, kOnePassSlots of them from
// kOnePassSlot, when the program has no capture slot there.
int32_t ownOnePassKeptSlots();
void ownRecordOnePass(ZelRegexProgram* program);
// The steps the program keeps, or null (none kept, or the object moved
// since it was compiled: the kept steps point into it).
const OnePassProgram* ownKeptOnePass(const ZelRegexProgram* program);

// The answer at s of the text [textStart, e): 0 with *end the match's end,
// 1 no match (*leadRunEnd, when not null, as the matcher's leadRunEnd), 2
// unknown (the matcher must decide). budget: the match limit; vectors: take
// runs 16 bytes a step (only when p.tables).
int32_t ownOnePassMatch(const OnePassProgram& p, bool vectors, const uint8_t* textStart, const uint8_t* s,
                        const uint8_t* e, int32_t budget, const uint8_t** end, const uint8_t** leadRunEnd);

// For a program of one atom step that decides every match
// (firstItemDecides, count 1): the first match that starts at p or later,
// its starts found by the step's first bytes. 0 with [*start, *end) the
// match, 1 when there is none before e, 2 when the matcher must decide at
// *start (a later start is then looked for after it). utf8: the text
// format, by which a failed start moves on one character.
int32_t ownOnePassNextRun(const OnePassProgram& prog, bool vectors, const uint8_t* p, const uint8_t* e, bool utf8,
                          int32_t budget, const uint8_t** start, const uint8_t** end);

} // namespace zel::rx

#endif
