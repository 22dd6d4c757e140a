// The compiled regular-expression program: one contiguous object in caller
// memory, a fixed header, two work areas that the search writes, the
// instruction array and the pool of literal bytes.
//
//   offset 0      header (8 x 32-bit fields)
//   offset 32     groupTable: 1000 x RegexGroupState (32 bytes each)
//   offset 32032  slotTable:  1000 x ZelMatchSpan (16 bytes each); the
//                 entries past slotCount are free, and the compiler keeps
//                 the prefilter's start facts in the last three
//                 (src/regex/prefilter.cpp) when slotCount <= 997
//   offset 48032  code:       instrCount x RegexInstruction (24 bytes each)
//   after code    stringPool: the bytes of every OP_STRING, in order
//   then          class bitmaps: the AsciiSets of the OP_CLASS and
//                 OP_UCATEGORY instructions (8-byte aligned, equal sets
//                 kept once), as many as fit before the end of the object
//   then          group facts: the GroupFacts of the OP_GROUP, OP_CAPTURE
//                 and OP_OPTGROUP openers (8-byte aligned), while they fit
//   then          repeat facts: an AlternativeFacts for each item
//                 quantifier (the rest after it), while they fit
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

// The opcodes, from the one list in opcodes.inc: OP_CHAR = 0x10000000 and
// each row one more.
inline constexpr uint32_t kOpcodeBase = 0x10000000;
namespace opcode_index {
enum : uint32_t {
#define ZEL_RX_OPCODE(name) name,
#include "regex/opcodes.inc"
#undef ZEL_RX_OPCODE
    count
};
} // namespace opcode_index

enum Opcode : uint32_t {
#define ZEL_RX_OPCODE(name) OP_##name = kOpcodeBase + opcode_index::name,
#include "regex/opcodes.inc"
#undef ZEL_RX_OPCODE
};
inline constexpr uint32_t kOpcodeCount = opcode_index::count;
static_assert(OP_CHAR == 0x10000000 && OP_GRAPHEME == 0x1000001A && kOpcodeCount == 27);

constexpr bool isOpcode(uint32_t op) { return op >= kOpcodeBase && op < kOpcodeBase + kOpcodeCount; }

// The listing name of an opcode ("CHAR", "REPEAT_LAZY"...), or null.
inline const char* opcodeName(uint32_t op) {
    static constexpr const char* kNames[] = {
#define ZEL_RX_OPCODE(name) #name,
#include "regex/opcodes.inc"
#undef ZEL_RX_OPCODE
    };
    return isOpcode(op) ? kNames[op - kOpcodeBase] : nullptr;
}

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
    const void* ptr; // OP_STRING: its bytes in the pool; OP_USCRIPT: pair table; OP_CLASS, OP_UCATEGORY: bitmap or
                     // null; OP_GROUP, OP_CAPTURE, OP_OPTGROUP: group facts or null; OP_REPEAT,
                     // OP_REPEAT_LAZY: the facts of the rest after an item, or null
};
static_assert(sizeof(RegexInstruction) == 24);

// ---- operand accessors ---------------------------------------------------
//
// One name per use of an operand word (opcodes.inc says which opcode uses
// which). Each comes as a pair: the const form reads the operand, the other
// gives the word to write, so the compiler and the passes that read the
// program use the same names:  repeatMin(in)  /  repeatMin(*r) = lo;
#define ZEL_RX_OPERAND(name, word, type)                                               \
    inline type name(const RegexInstruction& in) { return static_cast<type>(in.word); } \
    inline int32_t& name(RegexInstruction& in) { return in.word; }

ZEL_RX_OPERAND(charByte, w1, int32_t)        // OP_CHAR
ZEL_RX_OPERAND(stringLength, w2, int32_t)    // OP_STRING
ZEL_RX_OPERAND(literalFlags, w3, uint32_t)   // OP_CHAR, OP_STRING, OP_CODEPOINT: the tail literal's options
ZEL_RX_OPERAND(memberMode, w3, int32_t)      // members: kMemberPlain, kMemberNegated, ...
ZEL_RX_OPERAND(backrefSlot, w1, int32_t)     // OP_BACKREF
ZEL_RX_OPERAND(classNegation, w1, int32_t)   // OP_CLASS: -1 for "[^", else 0
ZEL_RX_OPERAND(classMemberCount, w2, int32_t) // OP_CLASS
ZEL_RX_OPERAND(classCaselessStep, w3, int32_t) // OP_CLASS: where its caseless ASCII set lies (classBitmap)
ZEL_RX_OPERAND(shorthandLetter, w1, int32_t) // OP_SHORTHAND
ZEL_RX_OPERAND(assertKind, w1, int32_t)      // OP_ASSERT
ZEL_RX_OPERAND(altGid, w1, int32_t)          // OP_ALT: 0 at top level
ZEL_RX_OPERAND(altFlags, w2, uint32_t)       // OP_ALT
ZEL_RX_OPERAND(rangeLow, w1, int32_t)        // OP_RANGE, OP_URANGE
ZEL_RX_OPERAND(rangeHigh, w2, int32_t)       // OP_RANGE, OP_URANGE
ZEL_RX_OPERAND(repeatMin, w1, int32_t)       // OP_REPEAT, OP_REPEAT_LAZY
ZEL_RX_OPERAND(repeatMax, w2, int32_t)       // OP_REPEAT, OP_REPEAT_LAZY (kUnbounded)
ZEL_RX_OPERAND(groupGid, w1, int32_t)        // group openers
ZEL_RX_OPERAND(bodyLength, w2, int32_t)      // group openers
ZEL_RX_OPERAND(lookBehindWidth, w3, int32_t) // OP_LOOKBEHIND, OP_NLOOKBEHIND
ZEL_RX_OPERAND(optGroupFlags, w3, uint32_t)  // OP_OPTGROUP
ZEL_RX_OPERAND(captureSlot, w3, int32_t)     // OP_CAPTURE
ZEL_RX_OPERAND(openDepth, w1, int32_t)       // openers and OP_ALT while compiling
ZEL_RX_OPERAND(openGid, w2, int32_t)         // openers while compiling
ZEL_RX_OPERAND(endGid, w1, int32_t)          // OP_END
ZEL_RX_OPERAND(endOuterFlags, w2, uint32_t)  // OP_END
ZEL_RX_OPERAND(endMark, w3, int32_t)         // OP_END
ZEL_RX_OPERAND(setFlags, w1, uint32_t)       // OP_SETFLAGS
ZEL_RX_OPERAND(codePoint, w1, int32_t)       // OP_CODEPOINT
ZEL_RX_OPERAND(categoryMask, w1, uint32_t)   // OP_UCATEGORY
ZEL_RX_OPERAND(scriptMarker, w1, int32_t)    // OP_USCRIPT: always 1
ZEL_RX_OPERAND(scriptPairCount, w3, int32_t) // OP_USCRIPT
#undef ZEL_RX_OPERAND

// The ASCII membership of a bracket under one case rule: bit c of w[c >> 6]
// says whether the class accepts the character c < 0x80. The compiler
// derives it from the members (the matcher's own member test) and keeps it
// in the program's free tail; a character below 0x80 is always one byte,
// so the matcher answers it with one load, and other characters take the
// member walk.
struct AsciiSet {
    uint64_t w[2];
    bool has(uint8_t c) const { return ((w[c >> 6] >> (c & 63)) & 1) != 0; }
};
static_assert(sizeof(AsciiSet) == 16);

// What the matcher knows of each alternative of a group before it runs it:
// kept by the compiler in the free tail after the class sets, for OP_GROUP,
// OP_CAPTURE and OP_OPTGROUP openers, whose ptr points to it (null: the
// alternatives are found and tested one instruction at a time). The
// alternatives follow the record in order.
struct AlternativeFacts {
    int32_t start;     // its first instruction
    uint32_t flags;    // the options it begins with
    AsciiSet first;    // the bytes below 0x80 it may begin with
    uint8_t decided;   // 1: it fails at its first instruction, pushing and
                       // marking nothing, at the end of the text and on
                       // every byte it may not begin with
    uint8_t highAll;   // 1: it may begin with any byte from 0x80 up
    uint8_t highOne;   // 1: of those only with highByte
    uint8_t highByte;
    uint32_t unused;
    bool mayBeginWith(uint8_t c) const {
        if (c < 0x80) return first.has(c);
        return highAll != 0 || (highOne != 0 && c == highByte);
    }
    bool cannotStart(const uint8_t* pos, const uint8_t* textEnd) const {
        if (pos >= textEnd) return decided != 0;
        return !mayBeginWith(*pos);
    }
};
static_assert(sizeof(AlternativeFacts) == 32);
struct GroupFacts {
    int32_t count;     // alternatives, >= 1
    int32_t unused;
    const AlternativeFacts* alternatives() const { return reinterpret_cast<const AlternativeFacts*>(this + 1); }
};
static_assert(sizeof(GroupFacts) == 8);

// OP_STRING's bytes.
inline const uint8_t* stringBytes(const RegexInstruction& in) { return static_cast<const uint8_t*>(in.ptr); }
// OP_CLASS's ASCII set under the given options, or null (the members alone
// decide): without option i the set at ptr, with it the set classCaselessStep
// sets further on (0 when the two rules agree).
inline const AsciiSet* classBitmap(const RegexInstruction& in, uint32_t flags) {
    const auto* set = static_cast<const AsciiSet*>(in.ptr);
    return set == nullptr || (flags & kOptCaseless) == 0 ? set : set + in.w3;
}
// OP_UCATEGORY's ASCII set (its negation applied), or null: the category
// item outside a bracket, where the compiler had room for it.
inline const AsciiSet* categoryBitmap(const RegexInstruction& in) { return static_cast<const AsciiSet*>(in.ptr); }
// The facts of the group whose opener is in, or null.
inline const GroupFacts* groupFacts(const RegexInstruction& in) {
    const bool kept = in.opcode == OP_GROUP || in.opcode == OP_CAPTURE || in.opcode == OP_OPTGROUP;
    return kept ? static_cast<const GroupFacts*>(in.ptr) : nullptr;
}
// The facts the compiler kept with an item quantifier (OP_REPEAT,
// OP_REPEAT_LAZY after an item), or null: the rest after it as an
// alternative of its own (start: its first instruction), made for the
// options `flags` (a search with other options in force does not use them).
inline const AlternativeFacts* repeatRestFacts(const RegexInstruction& in) {
    return in.opcode == OP_REPEAT || in.opcode == OP_REPEAT_LAZY ? static_cast<const AlternativeFacts*>(in.ptr)
                                                                 : nullptr;
}
// OP_USCRIPT's pair table (a zel::ucd::ScriptPair array).
inline const void* scriptPairs(const RegexInstruction& in) { return in.ptr; }

// OP_UCATEGORY, OP_USCRIPT (w2) and OP_URANGE (w3): the property is negated.
inline bool propertyNegated(const RegexInstruction& in) { return (in.opcode == OP_URANGE ? in.w3 : in.w2) != 0; }
inline int32_t& propertyNegation(RegexInstruction& in) { return in.opcode == OP_URANGE ? in.w3 : in.w2; }

inline bool isRepeatOp(uint32_t op) { return op == OP_REPEAT || op == OP_REPEAT_LAZY; }
inline bool isLookAroundOp(uint32_t op) { return op >= OP_LOOKBEHIND && op <= OP_NLOOKAHEAD; }
inline bool isLookBehindOp(uint32_t op) { return op == OP_LOOKBEHIND || op == OP_NLOOKBEHIND; }
// Unicode items whose negation is their own operand, not memberMode.
inline bool hasOwnNegation(uint32_t op) { return op == OP_UCATEGORY || op == OP_URANGE || op == OP_USCRIPT; }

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
inline constexpr int32_t kGroupTableOffset = 32;
inline constexpr int32_t kSlotTableOffset = 32032;
static_assert(kSlotTableOffset == kGroupTableOffset + kMaxGroups * 32 &&
              kFixedSize == kSlotTableOffset + kMaxGroups * 16);
inline RegexGroupState* groupTable(ZelRegexProgram* p) {
    return reinterpret_cast<RegexGroupState*>(reinterpret_cast<uint8_t*>(p) + kGroupTableOffset);
}
inline ZelMatchSpan* slotTable(ZelRegexProgram* p) {
    return reinterpret_cast<ZelMatchSpan*>(reinterpret_cast<uint8_t*>(p) + kSlotTableOffset);
}
inline const ZelMatchSpan* slotTable(const ZelRegexProgram* p) {
    return reinterpret_cast<const ZelMatchSpan*>(reinterpret_cast<const uint8_t*>(p) + kSlotTableOffset);
}
inline RegexInstruction* code(ZelRegexProgram* p) {
    return reinterpret_cast<RegexInstruction*>(reinterpret_cast<uint8_t*>(p) + kFixedSize);
}
inline const RegexInstruction* code(const ZelRegexProgram* p) {
    return reinterpret_cast<const RegexInstruction*>(reinterpret_cast<const uint8_t*>(p) + kFixedSize);
}

} // namespace zel::rx

#endif
