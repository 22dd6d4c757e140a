// Internals of the backtracking matcher shared by match.cpp (dispatch,
// atoms, classes, item repeats, assertions, options) and groups.cpp (group
// entry and end, conditionals, atomic groups, look-arounds).
//
// Inside the matcher an activation is ownRegExpRun(pos, pc, budget, flags,
// ctx). The text left is always ctx->textEnd - pos, so it is not passed; the
// options in force and the nesting budget travel by value, which restores
// both for free whenever a call fails. An activation whose budget is 0
// fails at once; the calls it makes get one level less. Handlers below are
// entered by ownRegExpRun with b = the budget their own calls get.
#ifndef ZELCH_REGEX_MATCH_INTERNAL_H
#define ZELCH_REGEX_MATCH_INTERNAL_H

#include <stdint.h>

#include "regex/match.h"
#include "regex/program.h"

namespace zel::rx {

// Native stack the matcher may use below the frame of ownRegExpMatch.
// Only the handlers that must come back after a call stay in the native
// call chain, with frames of about 65 bytes per level of the budget, 68 for
// a repeated atomic group that captures (tests/regex_match_test.cpp
// measures the deepest searches), so the default limit of 10000 needs about
// 680 000 bytes. Beyond the allowance a branch fails as if its budget were
// spent: larger limits are bounded by it. AddressSanitizer builds have
// larger frames and a larger allowance (a repeated atomic group that
// captures reaches it there before the default limit).
#if defined(__SANITIZE_ADDRESS__)
#  define ZEL_MATCH_ASAN 1
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer)
#    define ZEL_MATCH_ASAN 1
#  endif
#endif
#if defined(ZEL_MATCH_ASAN)
inline constexpr uintptr_t kStackAllowance = uintptr_t(3) * 1024 * 1024;
#else
inline constexpr uintptr_t kStackAllowance = uintptr_t(768) * 1024;
#endif

// Helpers kept out of the handlers that stay in the native call chain, so
// that their temporaries do not widen those frames.
// (clang has no noipa; noinline is the nearest it has.)
#if defined(__clang__)
#  define ZEL_NOINLINE __attribute__((noinline))
#else
#  define ZEL_NOINLINE __attribute__((noipa))
#endif

// Two 32-bit values in one register, for the handlers above.
inline uint64_t pack2(int32_t lo, int32_t hi) { return uint64_t(uint32_t(lo)) | (uint64_t(uint32_t(hi)) << 32); }
inline int32_t lo32(uint64_t v) { return int32_t(uint32_t(v)); }
inline int32_t hi32(uint64_t v) { return int32_t(uint32_t(v >> 32)); }

// Makes v opaque to the optimiser at this point, so that halves taken out
// of it are not hoisted and kept in registers of their own across calls.
inline void opaque(uint64_t& v) { __asm__("" : "+r"(v)); }

inline uintptr_t stackPointer() {
#if defined(__x86_64__) && defined(__GNUC__)
    uintptr_t sp;
    __asm__("mov %%rsp, %0" : "=r"(sp));
    return sp;
#else
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
#endif
}

// One activation: the instructions from pc up to ctx->end at pos.
int32_t ownRegExpRun(const uint8_t* pos, int32_t pc, int32_t budget, uint32_t flags,
                     RegexMatchContext* ctx);

// Reaching the end of the current (sub)program at pos.
inline int32_t reachEnd(const uint8_t* pos, RegexMatchContext* ctx) {
    if (ctx->requireNonEmpty != 0 && ctx->end == ctx->programEnd && pos == ctx->origin) return 1;
    ctx->slots[0].length = int32_t(pos - ctx->origin);
    return 0;
}

inline bool isQuantifier(uint32_t op) { return op == OP_REPEAT || op == OP_REPEAT_LAZY; }

// The quantifier at index i, when it lies before the end of the current
// (sub)program; else null.
inline const RegexInstruction* quantifierAt(const RegexMatchContext* ctx, int32_t i) {
    if (i >= ctx->end) return nullptr;
    const RegexInstruction* q = ctx->code + i;
    return isQuantifier(q->opcode) ? q : nullptr;
}

// Index of the next OP_ALT with w1 == gid in [from, stop), or -1. Nested
// groups are stepped over whole.
inline int32_t nextAlternative(const RegexInstruction* code, int32_t from, int32_t stop, int32_t gid) {
    for (int32_t i = from; i < stop; ++i) {
        const RegexInstruction& in = code[i];
        if (in.opcode == OP_ALT && in.w1 == gid) return i;
        if (isGroupOpener(in.opcode) && in.w2 >= 0) i += in.w2 + 1;
        else if (in.opcode == OP_CLASS && in.w2 > 0) i += in.w2;
    }
    return -1;
}

// Handlers of ownRegExpRun (b = budget for the calls they make).
int32_t ownRegExpItemRepeat(const uint8_t* pos, int32_t pc, int32_t b, uint32_t flags,
                            RegexMatchContext* ctx);
int32_t ownRegExpBackrefRepeat(const uint8_t* pos, int32_t pc, int32_t b, uint32_t flags,
                               RegexMatchContext* ctx);
int32_t ownRegExpGroupEnter(const uint8_t* pos, int32_t pc, int32_t b, uint32_t flags,
                            RegexMatchContext* ctx);
int32_t ownRegExpGroupEnd(const uint8_t* pos, int32_t e, int32_t b, uint32_t flags,
                          RegexMatchContext* ctx);
int32_t ownRegExpAtomic(const uint8_t* pos, int32_t pc, int32_t b, uint32_t flags,
                        RegexMatchContext* ctx);
int32_t ownRegExpLookAhead(const uint8_t* pos, int32_t pc, int32_t b, uint32_t flags,
                           RegexMatchContext* ctx);
int32_t ownRegExpLookBehind(const uint8_t* pos, int32_t pc, int32_t b, uint32_t flags,
                            RegexMatchContext* ctx);

// Shorthand predicates: one byte in, negative when it is not a member.
int32_t ownIsAny(uint8_t c);
int32_t ownIsNotNewline(uint8_t c);
int32_t ownIsDigit(uint8_t c);
int32_t ownIsNotDigit(uint8_t c);
int32_t ownIsSpace(uint8_t c);
int32_t ownIsNotSpace(uint8_t c);
int32_t ownIsWord(uint8_t c);
int32_t ownIsNotWord(uint8_t c);
int32_t ownIsNone(uint8_t c);
using ShorthandPredicate = int32_t (*)(uint8_t);
// The predicate of an OP_SHORTHAND letter under the given options.
ShorthandPredicate ownShorthandPredicate(int32_t letter, uint32_t flags);

// Membership of code point cp in a Unicode item (OP_CODEPOINT, OP_UCATEGORY,
// OP_URANGE, OP_USCRIPT); negative when it is not a member.
int32_t ownRegExpMemberTest(uint32_t cp, const RegexInstruction* item, uint32_t caseless);

// The simple lowercase mapping of cp (cp itself when it has none).
uint32_t ownLowerCase(uint32_t cp);

} // namespace zel::rx

#endif
