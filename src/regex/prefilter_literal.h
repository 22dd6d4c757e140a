// The literal searches of the search driver and its prefilters: the first
// and the last occurrence of one literal of the program (an OP_CHAR or an
// OP_STRING) in a text, under the matcher's byte rule. A caseless literal
// equals the text where every byte is equal or the two are the two cases
// of one ASCII letter (src/strings/ascii.h); nothing else is folded.
//
// Method. A case-sensitive literal is the library's substring search (one
// byte: the byte scan), called at its kernel level, past the export's
// argument checks (callgrind, [a-zA-Z]+ing on a 64-byte line: 1,992 ->
// 1,952 instructions a call). A caseless one is the caseless substring scan of
// src/strings/find_caseless.h: 16 to 64 positions at a time filtered by
// the literal's first and last byte in either case, survivors compared
// folded. Nothing outside t[0..n) is read.
#ifndef ZELCH_REGEX_PREFILTER_LITERAL_H
#define ZELCH_REGEX_PREFILTER_LITERAL_H

#include <stdint.h>

#include "core/impl.h"
#include "regex/program.h"
#include "strings/find.h"
#include "strings/find_char.h"

namespace zel::rx {

// A literal of the program. The byte of an OP_CHAR lives in its operand, so
// the first byte is kept apart.
struct Literal {
    const uint8_t* bytes; // OP_STRING: all its bytes; OP_CHAR: unused
    int32_t len;
    uint8_t first;
    bool caseless;
    // Caseless: the stretch [rareFrom, rareTo] the search filters by, when
    // chosen (ownChooseStretch); rareTo 0 for the whole literal.
    int16_t rareFrom = 0;
    int16_t rareTo = 0;
};

// Chooses the stretch of a caseless literal of four bytes or more between
// its two rarest letters, for searches over long texts.
void ownChooseStretch(Literal& lit);

// An OP_CHAR, or an OP_STRING of two bytes or more.
inline bool isLiteralInstruction(const RegexInstruction& in) {
    return in.opcode == OP_CHAR || (in.opcode == OP_STRING && stringLength(in) >= 2);
}

// The literal of an OP_CHAR or OP_STRING.
inline Literal literalOf(const RegexInstruction& in, bool caseless) {
    if (in.opcode == OP_STRING) return Literal{stringBytes(in), stringLength(in), stringBytes(in)[0], caseless};
    return Literal{nullptr, 1, uint8_t(charByte(in)), caseless};
}

// A rough rank of how often a byte occurs in prose and program text (higher
// is more often), for choosing the bytes a search filters by.
int32_t ownByteRank(uint8_t b);

// Offset of the first / last occurrence of a caseless literal in t[0..n),
// or -1.
int32_t ownFindCaselessLiteral(const uint8_t* t, int32_t n, const Literal& lit);
int32_t ownFindCaselessLiteralLast(const uint8_t* t, int32_t n, const Literal& lit);

// Offset of the first / last occurrence of the literal in t[0..n), or -1.
// Texts of kHitsMinText to kHitsMaxText bytes have every occurrence of a
// case-sensitive literal found by one pass (ownLiteralHits): bit k of the
// answer is set when one starts at t + k. No byte outside t[0..n) is read.
inline constexpr int32_t kHitsMinText = 16;
inline constexpr int32_t kHitsMaxText = 64;
uint64_t ownLiteralHits(const uint8_t* t, int32_t n, const Literal& lit);

inline int32_t ownFindLiteral(const uint8_t* t, int32_t n, const Literal& lit) {
    if (lit.len > n) return -1;
    if (lit.caseless) return ownFindCaselessLiteral(t, n, lit);
    if (lit.len == 1) return scanForward(t, n, lit.first);
    return findForward(t, n, lit.bytes, lit.len);
}
inline int32_t ownFindLiteralLast(const uint8_t* t, int32_t n, const Literal& lit) {
    if (lit.len > n) return -1;
    if (lit.caseless) return ownFindCaselessLiteralLast(t, n, lit);
    if (lit.len == 1) return scanReverse(t, n, lit.first);
    return findReverse(t, n, lit.bytes, lit.len);
}

} // namespace zel::rx

#endif
