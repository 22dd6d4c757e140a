// The compiled regular-expression program: one contiguous object in caller
// memory, a fixed header, two work areas that the search writes, the
// instruction array and the pool of literal bytes.
//
//   offset 0      header (8 x 32-bit fields)
//   offset 32     groupTable: 1000 x RegexGroupState (32 bytes each)
//   offset 32032  slotTable:  1000 x ZelMatchSpan (16 bytes each)
//   offset 48032  code:       instrCount x RegexInstruction (24 bytes each)
//   after code    stringPool: the bytes of every OP_STRING, in order
//
// The object holds absolute addresses (OP_STRING into its own pool,
// OP_USCRIPT into constant tables), so it is used where it was compiled.
#ifndef ZELCH_REGEX_PROGRAM_H
#define ZELCH_REGEX_PROGRAM_H

#include <stddef.h>
#include <stdint.h>

#include "zelch.h"

namespace zel::rx {

inline constexpr uint32_t kMagic = 0x78456772u; // the bytes "rgEx"
inline constexpr int32_t kMaxGroups = 1000;      // gids 1..999, slots 0..999
inline constexpr int32_t kFixedSize = 48032;
inline constexpr int32_t kDefaultMatchLimit = 10000;
inline constexpr int32_t kUnbounded = 0x3FFFFFFF; // repeat maximum "no limit"

// Size of the program of a pattern of patternLen bytes: the fixed part and
// one instruction more than the pattern has bytes.
constexpr int64_t programSize(int64_t patternLen) { return kFixedSize + 24 + 24 * patternLen; }

// Option bits.
enum : uint32_t {
    kOptDotAll = 1,     // "s"
    kOptMultiLine = 2,  // "m"
    kOptCaseless = 4,   // "i"
    kOptExtended = 8,   // "x"
    kOptGlobal = 16,    // "g"
};

// tailLiteral values that are not instruction indexes.
inline constexpr int32_t kNoTail = -1;
inline constexpr int32_t kNoTailAlternation = -2;

// prefilterMode values.
enum : int32_t {
    kPrefilterNone = 0,
    kPrefilterLeadingLiteral = 1, // every match starts with instruction 0
    kPrefilterLiteralAlternation = 2,
};

// Line-start assertion placed first for a pattern beginning ".*" / ".+".
inline constexpr int32_t kAssertLineStart = 0x80;

enum Opcode : uint32_t {
    OP_CHAR = 0x10000000,
    OP_STRING,
    OP_BACKREF,
    OP_CLASS,
    OP_SHORTHAND,
    OP_ASSERT,
    OP_ALT,
    OP_RANGE,
    OP_REPEAT_LAZY,
    OP_REPEAT,
    OP_LOOKBEHIND,
    OP_NLOOKBEHIND,
    OP_LOOKAHEAD,
    OP_NLOOKAHEAD,
    OP_OPTGROUP,
    OP_COND,
    OP_CAPTURE,
    OP_GROUP,
    OP_ATOMIC,
    OP_END,
    OP_SETFLAGS,
    OP_ANYBYTE,
    OP_CODEPOINT,
    OP_UCATEGORY,
    OP_URANGE,
    OP_USCRIPT,
    OP_GRAPHEME,
};
static_assert(OP_GRAPHEME == 0x1000001A);

// Member negation in w3 of bracket members. -1 inverts one member. A
// negated POSIX class of n >= 2 members is one negated group: its first
// member carries kMemberGroupBase - n and the others kMemberGroupRest; the
// group accepts a character exactly when none of its n members (each taken
// plainly) contains it.
inline constexpr int32_t kMemberPlain = 0;
inline constexpr int32_t kMemberNegated = -1;
inline constexpr int32_t kMemberGroupRest = -2;
inline constexpr int32_t kMemberGroupBase = -100;
constexpr bool isMemberGroupStart(int32_t w3) { return w3 <= kMemberGroupBase - 2; }
constexpr int32_t memberGroupSize(int32_t w3) { return kMemberGroupBase - w3; }

// Openers of groups: OP_LOOKBEHIND .. OP_ATOMIC.
constexpr bool isGroupOpener(uint32_t op) { return op >= OP_LOOKBEHIND && op <= OP_ATOMIC; }

struct RegexInstruction {
    uint32_t opcode;
    int32_t w1;
    int32_t w2;
    int32_t w3;
    const void* ptr; // OP_STRING: its bytes in the pool; OP_USCRIPT: pair table
};
static_assert(sizeof(RegexInstruction) == 24);

// Per-group iteration state of the matcher, indexed by gid; 32 bytes. The
// matcher owns the meaning of the fields (src/regex/groups.cpp).
struct RegexGroupState {
    int32_t minLeft;         // iterations still required
    int32_t maxLeft;         // iterations still allowed (kUnbounded: no limit)
    int32_t openerIndex;     // index of the group's opening instruction
    int32_t remainingAtMark; // text left when the group end was last passed
    int32_t slotIndex;       // capture slot of a capturing group
    int32_t inBody;          // 1 until the current pass reaches the group end
    int32_t undoPending;     // the group end counted an iteration on a failed path
    int32_t iterLength;      // bytes matched by the current iteration
};
static_assert(sizeof(RegexGroupState) == 32);
static_assert(sizeof(ZelMatchSpan) == 16);

struct ProgramHeader {
    uint32_t magic;
    uint32_t optionFlags;
    int32_t instrCount;
    int32_t slotCount;
    int32_t tailLiteral;
    int32_t matchLimit;
    int32_t outputFormat;
    int32_t prefilterMode;
};
static_assert(sizeof(ProgramHeader) == 32);

// Typed views of a program object.
inline ProgramHeader* header(ZelRegexProgram* p) { return reinterpret_cast<ProgramHeader*>(p); }
inline const ProgramHeader* header(const ZelRegexProgram* p) {
    return reinterpret_cast<const ProgramHeader*>(p);
}
inline RegexGroupState* groupTable(ZelRegexProgram* p) {
    return reinterpret_cast<RegexGroupState*>(reinterpret_cast<uint8_t*>(p) + 32);
}
inline ZelMatchSpan* slotTable(ZelRegexProgram* p) {
    return reinterpret_cast<ZelMatchSpan*>(reinterpret_cast<uint8_t*>(p) + 32032);
}
inline RegexInstruction* code(ZelRegexProgram* p) {
    return reinterpret_cast<RegexInstruction*>(reinterpret_cast<uint8_t*>(p) + kFixedSize);
}
inline const RegexInstruction* code(const ZelRegexProgram* p) {
    return reinterpret_cast<const RegexInstruction*>(reinterpret_cast<const uint8_t*>(p) + kFixedSize);
}

} // namespace zel::rx

#endif
