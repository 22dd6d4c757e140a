// Internal interface of the pattern compiler. compile.cpp holds the main
// pass (literals, escapes, groups, quantifiers), compile_brackets.cpp the bracket
// expressions and Unicode properties, analysis.cpp the look-behind lengths,
// the tail literal and the prefilter mode. All three share the compiler
// state below and emit into the program's instruction array; the program
// layout itself is program.h.
#ifndef ZELCH_REGEX_COMPILE_H
#define ZELCH_REGEX_COMPILE_H

#include <stdint.h>

#include "regex/program.h"
#include "zelch.h"

namespace zel::rx {

inline constexpr int32_t kFlagStackSize = 1000; // saved flags, indexed by depth
inline constexpr int32_t kMaxDepth = 999;       // nesting limit the pre-scan tests
inline constexpr int32_t kMaxGid = 999;
inline constexpr int32_t kMaxCaptures = 1000;   // the pre-scan's limit
inline constexpr int32_t kMaxBound = 65535;     // largest explicit {n,m} bound

// State of one compilation; lives on the caller's stack.
struct CompileState {
    const uint8_t* pattern; // zero-terminated; pattern[len] == 0
    int32_t len;
    int32_t pos;            // cursor
    int32_t pending;        // literal bytes [pos - pending, pos) not yet emitted
    RegexInstruction* code;
    int32_t count;          // instructions emitted
    int32_t depth;          // open groups
    int32_t nextGid;
    int32_t nextCapture;
    int32_t slots;          // capturing groups + 1, from the pre-scan
    uint32_t flags;         // options in force
    int32_t tail;           // tail candidate: index, kNoTail or kNoTailAlternation
    // The last bracket that stayed a class: its OP_CLASS index and the count
    // right after its members. While count == classEnd the last instruction
    // is a member, not an atom. -1 when there is none.
    int32_t classStart;
    int32_t classEnd;
    // Position of the quantifier that a run of one dot or class escape left
    // to merge into the run's repeat (see emitShorthand), or -1.
    int32_t runQuantifier;
    int32_t errPos;         // position of the error being reported
    uint32_t flagStack[kFlagStackSize];
};

// Appends one instruction with every field zero and returns it.
inline RegexInstruction* emit(CompileState* st, uint32_t opcode) {
    RegexInstruction* in = &st->code[st->count++];
    *in = RegexInstruction{opcode, 0, 0, 0, nullptr};
    return in;
}

inline ZelResult fail(CompileState* st, ZelResult status, int32_t pos) {
    st->errPos = pos;
    return status;
}

// Parses the bracket expression whose "[" is at st->pos and leaves the cursor
// after its "]" (compile_brackets.cpp). The pending literal run is already flushed.
ZelResult ownParseBracket(CompileState* st);

// Gives every OP_CLASS of the finished code its ASCII sets, placed from
// `from` on (8-byte aligned, equal sets kept once) while they fit before
// objectEnd; the classes left without room keep a null bitmap
// (compile_brackets.cpp). Returns the first byte after the sets.
uint8_t* ownEmitClassBitmaps(RegexInstruction* code, int32_t count, uint8_t* from, const uint8_t* objectEnd);

} // namespace zel::rx

// 0 when the n bytes at a and b are equal, nonzero otherwise; stops at the
// first difference, so a zero-terminated a shorter than n is never overread
// when b holds no zero byte.
int32_t ownCompareN(const uint8_t* a, const char* b, int32_t n);

// 1 when a quantifier starts at p: "*", "+", "?", or "{" digits? ","? digits? "}".
int32_t ownIsQuantifierAt(const uint8_t* p);

// Parses the property that starts at the "p" or "P" after a backslash and
// appends one OP_UCATEGORY, OP_URANGE or OP_USCRIPT. negate: 0 for "\p", -1
// for "\P". Returns 0 with the cursor after the property, or -1 with the
// cursor at the position to report with zelErrRegExpEscape.
int32_t ownParseProperty(const uint8_t** cursor, zel::rx::RegexInstruction* code, int32_t* count,
                         int32_t negate);

// Looks up the script whose name runs from the cursor to the next "}";
// appends OP_USCRIPT and leaves the cursor at the "}" (0), or returns -1 and
// leaves the cursor unchanged.
int32_t ownParseScript(const uint8_t** cursor, zel::rx::RegexInstruction* code, int32_t* count,
                       int32_t negate);

// Fixed length in characters of the L instructions after opener, or -1 when
// they do not have one length. L < 1 gives 0.
int32_t ownBodyFixedLength(const zel::rx::RegexInstruction* opener, int32_t L);

// The tail literal of a compiled program from the compiler's candidate.
int32_t ownTailLiteral(const zel::rx::RegexInstruction* code, int32_t count, int32_t candidate);

// The prefilter mode of a compiled program with its tail literal.
int32_t ownPrefilterMode(const zel::rx::RegexInstruction* code, int32_t count, int32_t tail);

#endif
