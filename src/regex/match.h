// The backtracking matcher's interface, shared by the search driver.
#ifndef ZELCH_REGEX_MATCH_H
#define ZELCH_REGEX_MATCH_H

#include <stdint.h>

#include "regex/program.h"

namespace zel::rx {

// One per search call, owned by the driver and passed to every matcher call.
struct RegexMatchContext {
    int32_t pc;               // instruction to execute next
    int32_t end;              // index at which the current (sub)program ends
    uint32_t flags;           // options in force
    uint32_t requireNonEmpty; // an empty match of the whole program fails
    int32_t slotCount;        // 1 + number of capturing groups
    int32_t depthBudget;      // nesting levels left
    uint32_t utf8Text;        // text format (1: UTF-8), read by the driver
    const uint8_t* textStart; // first byte of the whole subject text
    const RegexInstruction* code;
    ZelMatchSpan* slots;      // capture slots, indexed by capture number
    RegexGroupState* groups;  // iteration state, indexed by gid

    // Set by the driver: the weight of a bounded program whose budget can
    // never run out (ownRegExpKeptBounded), whose attempts from
    // instruction 0 the matcher then walks without frames; 0 for none
    // (the plain search, other programs).
    int32_t boundedWeight;

    // Written by ownRegExpMatch itself on every call from the driver; the
    // driver need not set them.
    const uint8_t* textEnd;   // end of the text of this attempt (pos + remaining)
    const uint8_t* origin;    // pos - slot 0's length: running length = pos - origin
    int32_t programEnd;       // end given by the driver: the whole program's end

    // What a failed call tells the driver, written by ownRegExpMatch:
    // limitTouched is 1 when a budget or frame check cut anything short (a
    // larger budget might then have matched); leadRunEnd, when not null,
    // is where the greedy repeat at instruction 0 stopped, at a character
    // it does not accept, after a run of bytes below 0x80 (see
    // ownRegExpMatch below).
    uint32_t limitTouched;
    const uint8_t* leadRunEnd;
};

// The ASCII sets of the class at cls (its members follow it) without and
// with option i, from the matcher's own member test; false when the class
// has none that holds under every other option (a member would depend on
// option s).
bool ownRegExpClassBitmap(const RegexInstruction* cls, AsciiSet* plain, AsciiSet* caseless);

// Gives every OP_GROUP, OP_CAPTURE and OP_OPTGROUP opener of the finished
// code its GroupFacts (program.h), placed from `from` on (8-byte aligned)
// while they fit before objectEnd; the others keep a null ptr. Returns the
// first byte after them.
uint8_t* ownRegExpEmitGroupFacts(RegexInstruction* code, int32_t count, uint8_t* from, const uint8_t* objectEnd);

// Gives every item quantifier (OP_REPEAT, OP_REPEAT_LAZY after an item) of
// the finished code the facts of the rest after it (program.h,
// repeatRestFacts), while they fit before objectEnd. Returns the first byte
// after them.
uint8_t* ownRegExpEmitRepeatFacts(RegexInstruction* code, int32_t count, uint32_t optionFlags, uint8_t* from,
                                  const uint8_t* objectEnd);

// The heaviest path, in budget levels, of a program the matcher can walk
// without frames (match.cpp, "bounded programs"): groups and bounded
// repeats only, no captures; -1 for any other program.
int32_t ownRegExpBoundedWeight(const RegexInstruction* code, int32_t count, uint32_t optionFlags);
// Keeps that weight in the program (two slot entries below the one-pass
// steps); and the weight kept for the program when its match limit is at
// least twice it plus 8 (no budget or frame check can then cut a path),
// else 0.
void ownRegExpRecordBounded(ZelRegexProgram* program);
int32_t ownRegExpKeptBounded(const ZelRegexProgram* program);

} // namespace zel::rx

// 0 when the instructions from ctx->pc up to ctx->end match the text at pos
// (remaining bytes left from pos), 1 when they do not.
//
// When a whole-program call at instruction 0 fails with limitTouched 0 and
// leadRunEnd set, no start in (pos, leadRunEnd] can match either: the
// program begins with a greedy repeat (at least one item) of a class,
// shorthand or byte, which from any such start takes a suffix of the same
// run and tries the rest of the program at a subset of the same positions,
// with the same options and no captures, and with no less budget; the rest
// failed at each of them without any limit cutting it short, so it fails
// there again (and at leadRunEnd the first item fails).
int32_t ownRegExpMatch(const uint8_t* pos, int32_t remaining, zel::rx::RegexMatchContext* ctx);

#endif
