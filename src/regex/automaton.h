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
//     0x80-0xFF for "\X"); classes that are negated, or hold negated,
//     Unicode or non-ASCII members, take any first byte;
//   - a counted repeat is unrolled when that stays small, else taken as
//     X+ (minimum >= 1) or X*.
// Each step only widens the language, so a text position where the relaxed
// automaton finds no match cannot start a real match, under any match limit.
//
// ownAutomatonScan simulates the automaton over the text once (every node
// at most once per byte, no backtracking: time O(text x nodes)) from a
// start position on, keeping for every live node the earliest start that
// reaches it. It reports the earliest position at or after `from` where a
// relaxed match may begin (-1: none, so the search can stop) and the
// earliest position where one may end. The driver may skip every start
// before the first, and stop when it is -1.
//
// The automaton lives in a fixed-size record (about 10 KiB) in memory the
// caller provides; the scan keeps its thread lists on its own stack (about
// 5 KiB). Nothing is allocated. A program that needs more than
// kAutomatonNodes nodes, or nests groups deeper than kAutomatonDepth, is
// refused (ownAutomatonBuild returns false) and must not be filtered.
#ifndef ZELCH_REGEX_AUTOMATON_H
#define ZELCH_REGEX_AUTOMATON_H

#include <stdint.h>

#include "regex/program.h"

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
};

// Builds the automaton of code[0..count) with the program's options; false
// when the program is too large or deep for it (out is then not usable).
bool ownAutomatonBuild(const RegexInstruction* code, int32_t count, uint32_t optionFlags, RelaxedAutomaton* out);

struct AutomatonScan {
    int32_t start; // earliest position >= from where a relaxed match may begin, or -1
    int32_t end;   // earliest position where a relaxed match beginning at >= from may end, or -1
};

// text[0..len) is the whole text as the matcher sees it (its start is where
// "^" and "\A" hold, its end where "$" does); 0 <= from <= len.
AutomatonScan ownAutomatonScan(const RelaxedAutomaton& a, const uint8_t* text, int32_t len, int32_t from);

} // namespace zel::rx

#endif
