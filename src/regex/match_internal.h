// Internals of the backtracking matcher shared by match.cpp (the machine,
// dispatch, atoms, classes, item repeats, assertions, options) and
// groups.cpp (group entry and end, conditionals, atomic groups,
// look-arounds).
//
// The matcher is a loop over an explicit backtrack stack. An activation is
// the running state Run (position, instruction, nesting budget, options):
// a handler either continues it (kStepRun, with Run changed), fails it
// (kStepFail: the machine pops the newest frame and resumes the handler
// that pushed it), or reports that the current (sub)program has ended
// (kStepMatch). A handler that must come back after what it starts pushes
// a Frame first: one fixed-size record of 32 bytes, the same on every
// build. The frames live in a buffer of the call; a match that needs more
// than kBacktrackFrames of them fails where it would push the next one, the
// way a spent budget fails.
#ifndef ZELCH_REGEX_MATCH_INTERNAL_H
#define ZELCH_REGEX_MATCH_INTERNAL_H

#include <stdint.h>

#include "regex/match.h"
#include "regex/program.h"
#include "regex/program_view.h"
#include "strings/ascii.h"

namespace zel::rx {

// --- the backtrack stack ----------------------------------------------------

// Capacity of the backtrack stack, in frames. A level of nesting pushes at
// most one frame; the entry of a group, an atomic group, a look-around and
// a look-around condition push two, and the last three one more for every
// three capture slots in their body that they keep. 20480 frames of 32
// bytes are 640 KiB: the default match limit of 10000 is then never cut
// short by the frames unless thousands of nested or repeated atomic groups
// or look-arounds keep capture slots (tests/regex_deep_cases.cpp has such
// cases; their results, too, are the same on every build).
inline constexpr int32_t kBacktrackFrames = 20480;
// The first frames of every match attempt live in a small buffer of 4 KiB;
// only an attempt that needs more moves to the large one (it is run again
// there from its start, with the same result). A match limit of at most
// kSmallStackLimit never uses the large buffer: such searches are cut at
// kSmallFrames frames, which two frames per level never reach.
inline constexpr int32_t kSmallFrames = 128;
inline constexpr int32_t kSmallStackLimit = 64;

enum FrameKind : uint8_t {
    kFrameItems,       // greedy item repeat: give one item back, try the rest again
    kFrameLazyItems,   // lazy item repeat: take one more item, try the rest again
    kFrameCopies,      // greedy back-reference repeat: give one copy back
    kFrameLazyCopies,  // lazy back-reference repeat: take one more copy
    kFrameCounts,      // a group entry's record as it was: put back when the entry fails
    kFrameEnterPass,   // the alternatives of a group's first pass
    kFrameEndPass,     // the alternatives of a further iteration at the group end
    kFrameLeave,       // the rest after a group: on failure the iteration is given back
    kFrameSlots,       // up to three saved capture slots, put back on failure
    kFrameSubMatch,    // the body of an atomic group or look-around, run as a sub-match
    kFrameLookAround,  // a look-around waiting for its body
    kFrameCondition,   // a conditional waiting for the look-around of its condition
    kFrameAtomic,      // a greedy atomic group: waiting for its body, then for the rest
    kFrameAtomicLazy,  // a lazy atomic group: waiting for its body or for the rest
};

// Positions in frames are byte offsets from ctx->textStart.
struct ItemsFrame {     // kFrameItems .. kFrameLazyCopies
    int32_t pc;         // the atom
    int32_t budget;     // budget of the rest
    uint32_t flags;
    int32_t at;         // where the items taken so far end
    int32_t minAt;      // greedy: where the required ones end; lazy: items still allowed
    int32_t length;     // copies: length of one copy
};
struct CountsFrame {    // kFrameCounts
    int32_t gid;
    int32_t minLeft, maxLeft, remainingAtMark, iterLength;
};
struct PassFrame {      // kFrameEnterPass, kFrameEndPass, kFrameLeave
    int32_t opener;     // the group's opener (kFrameLeave: its end)
    int32_t budget;
    int32_t at;
    int32_t start;      // the alternative being tried
    int32_t slotAt;     // enter: the capture slot as it was before the entry
    int32_t slotLength; // (end and leave: slotLength is the iteration length)
};
struct SlotsFrame {     // kFrameSlots (count slots from first)
    int32_t first;
    int32_t at[3];
    int32_t length[3];
};
struct SubMatchFrame {  // kFrameSubMatch
    int32_t opener;
    int32_t start;      // first instruction of the alternative being tried
    int32_t at;         // where the body runs
    int32_t budget;
    uint32_t flags;     // options at the construct
    int32_t savedEnd;   // ctx->end outside the body
};
struct WaitFrame {      // kFrameLookAround, kFrameCondition, kFrameAtomic, kFrameAtomicLazy
    int32_t opener;     // the construct (kFrameCondition: the conditional)
    int32_t budget;
    uint32_t flags;
    int32_t at;
    int32_t min, max;   // atomic groups: iterations still required / allowed
};

struct Frame {
    uint8_t kind;
    uint8_t phase;
    uint16_t count;     // kFrameSlots: slots saved; kFrameAtomic: slot frames below it
    union {
        ItemsFrame items;
        CountsFrame counts;
        PassFrame pass;
        SlotsFrame slots;
        SubMatchFrame sub;
        WaitFrame wait;
    };
};
static_assert(sizeof(Frame) == 32, "the capacity of the backtrack stack is counted in 32-byte frames");

// The running activation.
struct Run {
    const uint8_t* pos;
    int32_t pc;
    int32_t budget;
    uint32_t flags;
};

enum Step : int32_t { kStepRun, kStepFail, kStepMatch };

struct Machine {
    RegexMatchContext* ctx;
    Frame* frames;
    int32_t top;
    int32_t capacity;
    int32_t subMatches;  // kFrameSubMatch frames on the stack
    bool mayGrow;        // a push that does not fit asks for the large buffer
    bool outOfRoom;      // ... and one did not fit
};

// Room for n more frames. When there is none, the step that asked fails
// (or, in the small buffer, the attempt moves to the large one).
inline bool room(Machine& m, int32_t n) {
    if (m.top + n <= m.capacity) return true;
    if (m.mayGrow) m.outOfRoom = true;
    else m.ctx->limitTouched = 1;
    return false;
}

inline Frame& push(Machine& m, FrameKind kind, uint8_t phase = 0) {
    Frame& f = m.frames[m.top++];
    f.kind = kind;
    f.phase = phase;
    f.count = 0;
    return f;
}

inline int32_t offsetOf(const RegexMatchContext* ctx, const uint8_t* p) { return int32_t(p - ctx->textStart); }
inline const uint8_t* pointerAt(const RegexMatchContext* ctx, int32_t off) { return ctx->textStart + off; }

// --- shared pieces ----------------------------------------------------------

// The byte rule: under option i an ASCII letter also equals its other case.
inline bool sameByteRule(uint32_t t, uint32_t p, uint32_t flags) {
    return t == p || ((flags & kOptCaseless) != 0 && ascii::isLetter(t) && (t ^ p) == 0x20u);
}

// The shorthands' byte rule: whether the byte c is in the shorthand of the
// given letter under the options flags ('.' depends on option s; letters
// without a byte rule accept nothing). A shorthand judges a character by
// its first byte.
constexpr bool isSpaceByte(uint32_t c) { return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20; }
constexpr bool shorthandAccepts(int32_t letter, uint32_t flags, uint32_t c) {
    switch (letter) {
    case '.': return (flags & kOptDotAll) != 0 || c != 0x0A;
    case 'd': return ascii::isDigit(c);
    case 'D': return !ascii::isDigit(c);
    case 's': return isSpaceByte(c);
    case 'S': return !isSpaceByte(c);
    case 'w': return ascii::isWord(c);
    case 'W': return !ascii::isWord(c);
    default: return false;
    }
}

// Helpers kept out of line, so that the machine loop stays small.
#define ZEL_NOINLINE __attribute__((noinline))

// Reaching the end of the current (sub)program at pos.
inline Step reachEnd(const uint8_t* pos, RegexMatchContext* ctx) {
    if (ctx->requireNonEmpty != 0 && ctx->end == ctx->programEnd && pos == ctx->origin) return kStepFail;
    ctx->slots[0].length = int32_t(pos - ctx->origin);
    return kStepMatch;
}

// The program as the structural questions see it.
inline ProgramView viewOf(const RegexMatchContext* ctx) { return ProgramView(ctx->code, ctx->programEnd); }

// The quantifier at index i, when it lies before the end of the current
// (sub)program; else null.
inline const RegexInstruction* quantifierAt(const RegexMatchContext* ctx, int32_t i) {
    if (i >= ctx->end) return nullptr;
    const RegexInstruction* q = ctx->code + i;
    return isRepeatOp(q->opcode) ? q : nullptr;
}

// The same for the code and end of the current (sub)program in hand.
inline const RegexInstruction* quantifierIn(const RegexInstruction* code, int32_t end, int32_t i) {
    if (i >= end) return nullptr;
    return isRepeatOp(code[i].opcode) ? code + i : nullptr;
}

// Index of the next OP_ALT of gid in [from, stop), or -1 (nested groups
// are stepped over whole).
inline int32_t nextAlternative(const RegexMatchContext* ctx, int32_t from, int32_t stop, int32_t gid) {
    return viewOf(ctx).nextAlternative(from, stop, gid);
}

// Handlers of the dispatch, entered with r.pc = their instruction and
// r.budget = the budget of the activations they start.
Step ownRegExpItemRepeat(Machine& m, Run& r);
Step ownRegExpBackrefRepeat(Machine& m, Run& r);
Step ownRegExpGroupEnter(Machine& m, Run& r);
Step ownRegExpGroupEnd(Machine& m, Run& r); // r.pc = the group's OP_END
Step ownRegExpAtomic(Machine& m, Run& r);
Step ownRegExpLookAhead(Machine& m, Run& r);
Step ownRegExpLookBehind(Machine& m, Run& r);

// Resumption of the frame f, just popped, after what it started failed
// (match.cpp: item frames; groups.cpp: the others).
Step ownRegExpResumeItems(Machine& m, Frame& f, Run& r);
Step ownRegExpResumeGroup(Machine& m, Frame& f, Run& r);
// Where the body of a look-behind of n characters starts before pos in the
// text [textStart, textEnd), or null when it has no start there (the
// look-behind is decided without its body). The characters are those of
// the text decoded from its start. With fewer than n of them before pos but
// at least n bytes, the body is one of single bytes (byte escapes) and
// starts n bytes back, when a character starts there: a start inside one
// would let items match its pieces. Either way the body must end at pos
// (ownRegExpSubMatchEnd): one that runs past it, or stops short of it, does
// not hold.
const uint8_t* ownRegExpLookBehindStart(const uint8_t* pos, int32_t n, const uint8_t* textStart,
                                        const uint8_t* textEnd);
// The body of the innermost sub-match got to its end at r.pos. Its frames
// are dropped unretried and the construct waiting for it goes on, unless
// the body may not end there (a look-behind's body ends where the
// look-behind stands): then it fails, and the body backtracks.
Step ownRegExpSubMatchEnd(Machine& m, Run& r);
// The body of the sub-match whose frame was just taken off ended at found
// (null: no alternative matched); the frame waiting for it is on top.
Step ownRegExpSubMatchDone(Machine& m, const uint8_t* found, Run& r);
// Puts back what the frame f (on the stack) changed, when an attempt is
// given up to run again in the large buffer.
void ownRegExpUndoFrame(Machine& m, const Frame& f);

// Shorthand predicates (the relaxed automaton's view of the matcher's
// rule): one byte in, negative when it is not a member.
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
