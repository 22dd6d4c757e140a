// Group handlers of the backtracking matcher (match.cpp holds the dispatch
// and the atoms): entering a group and repeating it, the group end,
// conditionals, atomic groups and look-arounds.
//
// Repetition keeps its counters in the group's RegexGroupState record, one
// per gid (not per activation; an entry of the group saves the counts and
// lengths it overwrites and puts them back when it fails, for an earlier
// entry that is still backtracking): the group end counts an iteration on its
// first arrival in a pass, and a path that fails after that count marks
// undoPending, so the pass that tried it gives the count back. The length of
// the current iteration follows the text left at the last arrival, which
// lets an item repeat inside the body give characters back and reach the
// group end again with the right length. A capturing group captures its
// last iteration and reverts to the previous one when that fails.
//
// Atomic groups and look-arounds run their body as a sub-match: ctx->end is
// moved to their OP_END, the first alternative that gets there wins, and
// nothing inside is retried. Each further iteration of a greedy atomic group
// is an activation nested in the previous one, so it costs a level. When the
// body captures, the slots it may set are saved first (one small activation
// each) and put back if what follows fails.
#include "regex/match.h"

#include "regex/match_internal.h"
#include "regex/utf8.h"

namespace zel::rx {

namespace {

// A capture slot saved in one register: offset from textStart and length
// (a slot that did not take part has length -1 and no pointer).
inline uint64_t packSlot(const ZelMatchSpan& s, const RegexMatchContext* ctx) {
    uint32_t off = s.length == -1 ? 0u : uint32_t(s.data - ctx->textStart);
    return uint64_t(off) | (uint64_t(uint32_t(s.length)) << 32);
}

inline ZelMatchSpan unpackSlot(uint64_t v, const RegexMatchContext* ctx) {
    int32_t length = int32_t(uint32_t(v >> 32));
    if (length == -1) return ZelMatchSpan{nullptr, -1};
    return ZelMatchSpan{ctx->textStart + int32_t(uint32_t(v)), length};
}

inline bool validGid(int32_t g) { return g >= 1 && g < kMaxGroups; }
inline bool validSlot(int32_t n) { return n >= 1 && n < kMaxGroups; }

inline int32_t groupEndIndex(const RegexInstruction* code, int32_t o) { return o + 1 + code[o].w2; }

// After a failed alternative of a pass at pos.
inline void passFailed(RegexGroupState& s, const uint8_t* pos, const RegexMatchContext* ctx) {
    s.inBody = 0;
    if (s.undoPending != 0) {
        s.undoPending = 0;
        ++s.minLeft;
        ++s.maxLeft;
    }
    s.remainingAtMark = int32_t(ctx->textEnd - pos);
}

// The options a pass of the group at o starts from: those inside an option
// group, else those in force at its opener (which its OP_END records). A
// body's own option change therefore never carries into its next pass.
inline uint32_t passFlags(const RegexMatchContext* ctx, int32_t o) {
    const RegexInstruction& op = ctx->code[o];
    return op.opcode == OP_OPTGROUP ? uint32_t(op.w3) : uint32_t(ctx->code[groupEndIndex(ctx->code, o)].w2);
}

// The branch a conditional at o takes at pos: the index it starts at, or -1
// when the program is malformed. A false condition without a no-branch
// continues after the group without passing its end.
ZEL_NOINLINE int32_t conditionalBranch(const uint8_t* pos, int32_t o, int32_t b, RegexMatchContext* ctx) {
    const RegexInstruction* c = ctx->code + o + 1;
    int32_t yes;
    bool truth;
    if (c->opcode == OP_BACKREF) {
        const int32_t n = c->w1;
        truth = n >= 0 && n < ctx->slotCount && ctx->slots[n].length != -1;
        yes = o + 2;
    } else if (c->opcode >= OP_LOOKBEHIND && c->opcode <= OP_NLOOKAHEAD) {
        yes = o + c->w2 + 3;
        const int32_t savedEnd = ctx->end;
        ctx->end = yes;
        truth = ownRegExpRun(pos, o + 1, b, passFlags(ctx, o), ctx) == 0;
        ctx->end = savedEnd;
    } else {
        return -1;
    }
    if (truth) return yes;
    const int32_t e = groupEndIndex(ctx->code, o);
    const int32_t alt = nextAlternative(ctx->code, yes, e, ctx->code[o].w1);
    if (alt >= 0) return alt + 1;
    return quantifierAt(ctx, e + 1) != nullptr ? e + 2 : e + 1;
}

// The alternatives of a pass, as out-of-line steps so that the loop in
// the group entry and end keeps only its position among them.

// The first alternative of a pass at pos (a conditional: its chosen
// branch), or -1.
ZEL_NOINLINE int32_t firstAlternative(const uint8_t* pos, uint64_t openerBudget, RegexMatchContext* ctx) {
    const int32_t o = lo32(openerBudget);
    if (ctx->code[o].opcode == OP_COND) return conditionalBranch(pos, o, hi32(openerBudget), ctx);
    return o + 1;
}

// Starts the alternative at start: marks the pass in the body and returns
// the options it runs with.
ZEL_NOINLINE uint32_t beginAlternative(uint64_t openerBudget, int32_t start, RegexMatchContext* ctx) {
    const int32_t o = lo32(openerBudget);
    RegexGroupState& s = ctx->groups[ctx->code[o].w1];
    s.inBody = 1;
    s.undoPending = 0;
    const RegexInstruction& before = ctx->code[start - 1];
    if (before.opcode == OP_ALT && before.w1 == ctx->code[o].w1) return uint32_t(before.w2);
    return passFlags(ctx, o);
}

// After the alternative at start failed at pos: the next one, or -1.
ZEL_NOINLINE int32_t nextAfterFailure(const uint8_t* pos, uint64_t openerBudget, int32_t start,
                                      RegexMatchContext* ctx) {
    const int32_t o = lo32(openerBudget);
    passFailed(ctx->groups[ctx->code[o].w1], pos, ctx);
    if (ctx->code[o].opcode == OP_COND) return -1;
    const int32_t alt = nextAlternative(ctx->code, start, groupEndIndex(ctx->code, o), ctx->code[o].w1);
    return alt < 0 ? -1 : alt + 1;
}

// The options after the group at o, and where the rest after it begins.
ZEL_NOINLINE uint32_t outerFlags(const RegexMatchContext* ctx, int32_t o) {
    return uint32_t(ctx->code[groupEndIndex(ctx->code, o)].w2);
}
ZEL_NOINLINE int32_t afterGroup(const RegexMatchContext* ctx, int32_t o) {
    const int32_t e = groupEndIndex(ctx->code, o);
    return quantifierAt(ctx, e + 1) != nullptr ? e + 2 : e + 1;
}

// Entry steps 1-3: the group's record and its capture. Returns the saved
// capture slot, kEnterFailed, or kEnterPassOver for a {0,0} quantifier.
inline constexpr uint64_t kEnterFailed = ~uint64_t(0);
inline constexpr uint64_t kEnterPassOver = ~uint64_t(1);

ZEL_NOINLINE uint64_t enterGroup(const uint8_t* pos, int32_t o, RegexMatchContext* ctx) {
    const RegexInstruction* op = ctx->code + o;
    const int32_t e = o + op->w2 + 1;
    if (op->w2 < 0 || e >= ctx->end || !validGid(op->w1)) return kEnterFailed;
    if (op->opcode == OP_CAPTURE && !validSlot(op->w3)) return kEnterFailed;
    const RegexInstruction* q = quantifierAt(ctx, e + 1);
    const int32_t min = q != nullptr ? q->w1 : 1;
    const int32_t max = q != nullptr ? q->w2 : 1;
    if (q != nullptr && min == 0 && max == 0) return kEnterPassOver;
    RegexGroupState& s = ctx->groups[op->w1];
    s.minLeft = min;
    s.maxLeft = max;
    s.openerIndex = o;
    s.remainingAtMark = int32_t(ctx->textEnd - pos);
    s.iterLength = 0;
    uint64_t saved = 0;
    if (op->opcode == OP_CAPTURE) {
        s.slotIndex = op->w3;
        saved = packSlot(ctx->slots[op->w3], ctx);
        ctx->slots[op->w3] = ZelMatchSpan{pos, 0};
    }
    return saved;
}

// Entry step 4: with a lazy quantifier of minimum 0, zero iterations are
// tried first, with the capture as it was before (it keeps that value
// during the pass that follows). True when that is to be done.
ZEL_NOINLINE bool lazyZeroFirst(uint64_t openerBudget, uint64_t saved, RegexMatchContext* ctx) {
    const int32_t o = lo32(openerBudget);
    const RegexInstruction* q = quantifierAt(ctx, groupEndIndex(ctx->code, o) + 1);
    if (q == nullptr || q->opcode != OP_REPEAT_LAZY || q->w1 >= 1) return false;
    const RegexInstruction& op = ctx->code[o];
    if (op.opcode == OP_CAPTURE) ctx->slots[op.w3] = unpackSlot(saved, ctx);
    return true;
}

// Entry step 7, after every alternative failed.
ZEL_NOINLINE int32_t enterPassFailed(const uint8_t* pos, uint64_t openerBudget, uint64_t saved,
                                     RegexMatchContext* ctx) {
    const int32_t o = lo32(openerBudget);
    const int32_t b = hi32(openerBudget);
    const RegexInstruction& op = ctx->code[o];
    const int32_t e = groupEndIndex(ctx->code, o);
    if (op.opcode == OP_CAPTURE) ctx->slots[op.w3] = unpackSlot(saved, ctx);
    const RegexInstruction* q = quantifierAt(ctx, e + 1);
    if (q == nullptr || q->opcode == OP_REPEAT_LAZY || q->w1 > 0) return 1;
    if (ctx->code[e].w3 == -1) ctx->groups[op.w1].maxLeft = 1;
    return ownRegExpRun(pos, e + 2, b, uint32_t(ctx->code[e].w2), ctx);
}

// The counts and the lengths of the group at o as they were before this
// entry, each packed in one register. An entry that fails puts them back,
// since an earlier entry of the same group (in an earlier iteration of an
// enclosing repetition) may still backtrack into its body and reach the
// group end again. The opener and slot indexes of a gid never change, and
// the two pass flags are written again by the earlier entry before it reads
// them, so they are not kept.
ZEL_NOINLINE uint64_t savedCounts(int32_t o, const RegexMatchContext* ctx) {
    const int32_t g = ctx->code[o].w1;
    return validGid(g) ? pack2(ctx->groups[g].minLeft, ctx->groups[g].maxLeft) : 0;
}

ZEL_NOINLINE uint64_t savedMarks(int32_t o, const RegexMatchContext* ctx) {
    const int32_t g = ctx->code[o].w1;
    return validGid(g) ? pack2(ctx->groups[g].remainingAtMark, ctx->groups[g].iterLength) : 0;
}

ZEL_NOINLINE int32_t restoreRecord(uint64_t openerBudget, uint64_t counts, uint64_t marks,
                                   RegexMatchContext* ctx) {
    RegexGroupState& s = ctx->groups[ctx->code[lo32(openerBudget)].w1];
    s.minLeft = lo32(counts);
    s.maxLeft = hi32(counts);
    s.remainingAtMark = lo32(marks);
    s.iterLength = hi32(marks);
    return 1;
}

} // namespace

// --- groups ---------------------------------------------------------------
//
// Entry and end stay in the native call chain once per level of group
// repetition. Their frames keep pos, ctx and three packed registers across
// the calls; every step in between is an out-of-line helper that reads the
// program and the group record again.

int32_t ownRegExpGroupEnter(const uint8_t* pos, int32_t o, int32_t b, uint32_t flags,
                            RegexMatchContext* ctx) {
    (void)flags; // a pass starts from the options recorded in the program
    const uint64_t counts = savedCounts(o, ctx);
    const uint64_t marks = savedMarks(o, ctx);
    const uint64_t saved = enterGroup(pos, o, ctx);
    if (saved == kEnterFailed) return 1;
    if (saved == kEnterPassOver) return ownRegExpRun(pos, afterGroup(ctx, o), b, outerFlags(ctx, o), ctx);
    uint64_t openerBudget = pack2(o, b);
    if (lazyZeroFirst(openerBudget, saved, ctx) &&
        ownRegExpRun(pos, afterGroup(ctx, o), b, outerFlags(ctx, o), ctx) == 0)
        return 0;
    opaque(openerBudget);
    for (int32_t start = firstAlternative(pos, openerBudget, ctx); start >= 0;) {
        opaque(openerBudget);
        const uint32_t f = beginAlternative(openerBudget, start, ctx);
        if (ownRegExpRun(pos, start, hi32(openerBudget), f, ctx) == 0) return 0;
        start = nextAfterFailure(pos, openerBudget, start, ctx);
    }
    if (enterPassFailed(pos, openerBudget, saved, ctx) == 0) return 0;
    return restoreRecord(openerBudget, counts, marks, ctx);
}

namespace {

// Leaving the group whose end is at e, after an iteration of L bytes.
ZEL_NOINLINE int32_t leaveGroup(const uint8_t* pos, int32_t e, int32_t L, int32_t b, RegexMatchContext* ctx) {
    const int32_t after = quantifierAt(ctx, e + 1) != nullptr ? e + 2 : e + 1;
    if (ownRegExpRun(pos, after, b, uint32_t(ctx->code[e].w2), ctx) == 0) return 0;
    RegexGroupState& s = ctx->groups[ctx->code[e].w1];
    s.iterLength = L;
    s.undoPending = 1;
    return 1;
}

// The iteration of L bytes at e failed: the pass that tried it gives its
// count back.
ZEL_NOINLINE int32_t iterationFailed(uint64_t endLength, RegexMatchContext* ctx) {
    RegexGroupState& s = ctx->groups[ctx->code[lo32(endLength)].w1];
    s.iterLength = hi32(endLength);
    s.undoPending = 1;
    return 1;
}

// Group end steps 1-3 at pos: counts the iteration on its first arrival,
// follows its length, sets the capture. Returns the iteration length, or -1
// for a malformed program.
ZEL_NOINLINE int32_t arriveAtEnd(const uint8_t* pos, int32_t e, RegexMatchContext* ctx) {
    const RegexInstruction* end = ctx->code + e;
    if (!validGid(end->w1)) return -1;
    RegexGroupState& s = ctx->groups[end->w1];
    if (s.openerIndex < 0 || s.openerIndex >= e) return -1;
    const RegexInstruction* op = ctx->code + s.openerIndex;
    const int32_t rem = int32_t(ctx->textEnd - pos);
    const int32_t delta = s.remainingAtMark - rem;
    s.remainingAtMark = rem;
    if (s.inBody != 0) {
        s.inBody = 0;
        --s.minLeft;
        --s.maxLeft;
        s.iterLength = delta;
    } else {
        s.iterLength += delta;
    }
    const int32_t L = s.iterLength;
    if (op->opcode == OP_CAPTURE && validSlot(op->w3)) ctx->slots[op->w3] = ZelMatchSpan{pos - L, L};
    return L;
}

ZEL_NOINLINE bool lazyAt(const RegexMatchContext* ctx, int32_t e) {
    const RegexInstruction* q = quantifierAt(ctx, e + 1);
    return q != nullptr && q->opcode == OP_REPEAT_LAZY;
}

// Step 4: the repetition ends here (at the maximum of a greedy group, or
// after an iteration that matched nothing once the minimum is reached; an
// empty iteration below the minimum counts toward it, and the next one is
// tried as usual).
ZEL_NOINLINE bool repetitionEnds(const RegexMatchContext* ctx, int32_t e, int32_t L) {
    const RegexGroupState& s = ctx->groups[ctx->code[e].w1];
    return (s.maxLeft < 1 && !lazyAt(ctx, e)) || (L == 0 && s.minLeft < 1);
}

// Step 5.2: a lazy group past its minimum tries the rest first.
ZEL_NOINLINE bool lazyRestFirst(const RegexMatchContext* ctx, int32_t e) {
    return lazyAt(ctx, e) && ctx->groups[ctx->code[e].w1].minLeft < 1;
}

ZEL_NOINLINE bool atMaximum(const RegexMatchContext* ctx, uint64_t endLength) {
    return ctx->groups[ctx->code[lo32(endLength)].w1].maxLeft < 1;
}

ZEL_NOINLINE int32_t openerOf(const RegexMatchContext* ctx, uint64_t endLength) {
    return ctx->groups[ctx->code[lo32(endLength)].w1].openerIndex;
}

// Steps 5.6 and 5.7, after no further iteration matched: back to the
// capture of this iteration, then fail or leave the group.
ZEL_NOINLINE int32_t endPassFailed(const uint8_t* pos, uint64_t openerBudget, uint64_t endLength,
                                   RegexMatchContext* ctx) {
    const int32_t o = lo32(openerBudget);
    const int32_t b = hi32(openerBudget);
    const int32_t L = hi32(endLength);
    const int32_t e = groupEndIndex(ctx->code, o);
    const RegexInstruction& op = ctx->code[o];
    if (op.opcode == OP_CAPTURE && validSlot(op.w3)) ctx->slots[op.w3] = ZelMatchSpan{pos - L, L};
    RegexGroupState& s = ctx->groups[op.w1];
    if (lazyAt(ctx, e) || s.minLeft >= 1) return iterationFailed(pack2(e, L), ctx);
    if (ctx->code[e].w3 == -1) s.maxLeft = 1;
    return leaveGroup(pos, e, L, b, ctx);
}

} // namespace

int32_t ownRegExpGroupEnd(const uint8_t* pos, int32_t e, int32_t b, uint32_t flags,
                          RegexMatchContext* ctx) {
    (void)flags; // the options after the group come from the program
    const int32_t L = arriveAtEnd(pos, e, ctx);
    if (L < 0) return 1;
    if (repetitionEnds(ctx, e, L)) return leaveGroup(pos, e, L, b, ctx);
    // Another iteration is possible; it starts from the options at the
    // opener, not from those the body left in force at its end.
    uint64_t endLength = pack2(e, L);
    if (lazyRestFirst(ctx, e) && ownRegExpRun(pos, e + 2, b, uint32_t(ctx->code[e].w2), ctx) == 0) return 0;
    opaque(endLength);
    if (atMaximum(ctx, endLength)) return iterationFailed(endLength, ctx);
    uint64_t openerBudget = pack2(openerOf(ctx, endLength), b);
    for (int32_t start = firstAlternative(pos, openerBudget, ctx); start >= 0;) {
        opaque(openerBudget);
        const uint32_t f = beginAlternative(openerBudget, start, ctx);
        if (ownRegExpRun(pos, start, hi32(openerBudget), f, ctx) == 0) return 0;
        start = nextAfterFailure(pos, openerBudget, start, ctx);
    }
    return endPassFailed(pos, openerBudget, endLength, ctx);
}

// --- sub-matches ----------------------------------------------------------

namespace {

// Runs the body of the atomic group or look-around at o from pos as a
// sub-match. Returns where its first successful alternative ended, or null.
// Across its calls the frame keeps pos, ctx, the enclosing end and the
// packed (opener, alternative) and (budget, options).
ZEL_NOINLINE const uint8_t* runSubMatch(const uint8_t* pos, int32_t o, int32_t b, uint32_t flags,
                                        RegexMatchContext* ctx) {
    const int32_t savedEnd = ctx->end;
    ctx->end = groupEndIndex(ctx->code, o);
    const uint8_t* found = nullptr;
    uint64_t budgetFlags = pack2(b, int32_t(flags));
    uint64_t openerStart = pack2(o, o + 1);
    for (;;) {
        opaque(budgetFlags);
        opaque(openerStart);
        const int32_t start = hi32(openerStart);
        const uint32_t f = start == lo32(openerStart) + 1 ? uint32_t(hi32(budgetFlags))
                                                          : uint32_t(ctx->code[start - 1].w2);
        if (ownRegExpRun(pos, start, lo32(budgetFlags), f, ctx) == 0) {
            found = ctx->origin + ctx->slots[0].length;
            break;
        }
        const int32_t alt = nextAlternative(ctx->code, hi32(openerStart), ctx->end, ctx->code[lo32(openerStart)].w1);
        if (alt < 0) break;
        openerStart = pack2(lo32(openerStart), alt + 1);
    }
    ctx->end = savedEnd;
    return found;
}

inline bool validSubMatch(const RegexMatchContext* ctx, int32_t o) {
    const int32_t w2 = ctx->code[o].w2;
    return w2 >= 0 && o + w2 + 1 < ctx->end;
}

ZEL_NOINLINE int32_t afterAtomic(const RegexMatchContext* ctx, uint64_t openerBudget) {
    const int32_t e = groupEndIndex(ctx->code, lo32(openerBudget));
    return quantifierAt(ctx, e + 1) != nullptr ? e + 2 : e + 1;
}

// Minimum and maximum iterations in one register.
inline int32_t minOf(uint64_t v) { return lo32(v); }
inline int32_t maxOf(uint64_t v) { return hi32(v); }
inline uint64_t oneIterationLess(uint64_t v) { return pack2(minOf(v) - 1, maxOf(v) - 1); }

// The rest after the atomic group at p.
ZEL_NOINLINE int32_t runAfterAtomic(const uint8_t* p, uint64_t openerBudget, uint32_t flags,
                                    RegexMatchContext* ctx) {
    return ownRegExpRun(p, afterAtomic(ctx, openerBudget), hi32(openerBudget), flags, ctx);
}

// The capture slots of the groups inside the body of the sub-match at o,
// packed (first, last); first > last when there are none. Groups are
// numbered in the order they open, so the slots of a body are consecutive.
ZEL_NOINLINE uint64_t bodySlots(const RegexMatchContext* ctx, int32_t o) {
    const int32_t e = groupEndIndex(ctx->code, o);
    int32_t first = kMaxGroups;
    int32_t last = 0;
    for (int32_t i = o + 1; i < e; ++i) {
        const RegexInstruction& in = ctx->code[i];
        if (in.opcode == OP_CAPTURE && validSlot(in.w3) && in.w3 < ctx->slotCount) {
            if (in.w3 < first) first = in.w3;
            if (in.w3 > last) last = in.w3;
        } else if (in.opcode == OP_CLASS && in.w2 > 0) {
            i += in.w2;
        }
    }
    return pack2(first, last);
}

inline bool noSlots(uint64_t range) { return lo32(range) > hi32(range); }

// The slots still to save and the step to run after them, in one register:
// the first slot in bits 0-15, the last in bits 16-31, the step above.
inline uint64_t slotsAndStep(uint64_t range, int32_t step) {
    if (noSlots(range)) return uint64_t(1) | (uint64_t(uint32_t(step)) << 32);
    return uint64_t(uint32_t(lo32(range))) | (uint64_t(uint32_t(hi32(range))) << 16) |
           (uint64_t(uint32_t(step)) << 32);
}
inline int32_t firstSlot(uint64_t v) { return int32_t(v & 0xFFFF); }
inline int32_t lastSlot(uint64_t v) { return int32_t((v >> 16) & 0xFFFF); }
inline int32_t stepOf(uint64_t v) { return hi32(v); }

ZEL_NOINLINE bool bodyCaptures(const RegexMatchContext* ctx, uint64_t openerBudget) {
    return !noSlots(bodySlots(ctx, lo32(openerBudget)));
}

// What runs while the captures of a sub-match body are kept (see keepSlots).
enum SubMatchStep : int32_t {
    kAtomicIteration, // one iteration of a greedy atomic group and the rest
    kAtomicLazy,      // a lazy atomic group and the rest
    kLookAhead,       // a look-ahead and the rest
    kLookBehind,      // a look-behind and the rest
};

// atomicStep's answer when its iteration matched the empty string and the
// rest after it failed: the group is not tried without that iteration.
inline constexpr int32_t kEmptyIterationFailed = 2;

int32_t atomicIteration(const uint8_t* pos, uint64_t openerBudget, uint32_t flags, RegexMatchContext* ctx,
                        uint64_t counts);
int32_t atomicLazy(const uint8_t* pos, uint64_t openerBudget, uint32_t flags, RegexMatchContext* ctx,
                   uint64_t counts);
int32_t lookAroundStep(const uint8_t* pos, uint64_t openerBudget, uint32_t flags, RegexMatchContext* ctx,
                       bool behind);

// One iteration of a greedy atomic group with {min, max} still to go and
// everything after it: 0 on a match, 1 when the group is to be tried
// without this iteration, kEmptyIterationFailed when it is not.
ZEL_NOINLINE int32_t atomicStep(const uint8_t* pos, uint64_t openerBudget, uint32_t flags,
                                RegexMatchContext* ctx, uint64_t counts) {
    const uint8_t* found = runSubMatch(pos, lo32(openerBudget), hi32(openerBudget), flags, ctx);
    if (found == nullptr) return 1;
    if (found == pos) return runAfterAtomic(pos, openerBudget, flags, ctx) == 0 ? 0 : kEmptyIterationFailed;
    if (maxOf(counts) - 1 < 1) return runAfterAtomic(found, openerBudget, flags, ctx);
    if (hi32(openerBudget) < 1) return 1;
    return atomicIteration(found, openerBudget - (uint64_t(1) << 32), flags, ctx, oneIterationLess(counts));
}

ZEL_NOINLINE int32_t runStep(const uint8_t* pos, uint64_t openerBudget, uint32_t flags, RegexMatchContext* ctx,
                             uint64_t counts, int32_t step) {
    switch (step) {
    case kAtomicIteration: return atomicStep(pos, openerBudget, flags, ctx, counts);
    case kAtomicLazy: return atomicLazy(pos, openerBudget, flags, ctx, counts);
    default: return lookAroundStep(pos, openerBudget, flags, ctx, step == kLookBehind);
    }
}

// Runs the step with the capture slots from firstSlot to lastSlot saved,
// one per activation of keepSlot, and puts them back when it fails:
// captures made inside an atomic group or a look-around are undone when
// what follows it fails, or when a negative look-around's body matched.
int32_t keepSlot(const uint8_t* pos, uint64_t openerBudget, uint32_t flags, RegexMatchContext* ctx,
                 uint64_t counts, uint64_t slots);

ZEL_NOINLINE int32_t keepSlots(const uint8_t* pos, uint64_t openerBudget, uint32_t flags, RegexMatchContext* ctx,
                               uint64_t counts, uint64_t slots) {
    if (firstSlot(slots) > lastSlot(slots)) return runStep(pos, openerBudget, flags, ctx, counts, stepOf(slots));
    if (stackPointer() < ctx->stackFloor) return 1;
    return keepSlot(pos, openerBudget, flags, ctx, counts, slots);
}

ZEL_NOINLINE int32_t keepSlot(const uint8_t* pos, uint64_t openerBudget, uint32_t flags, RegexMatchContext* ctx,
                              uint64_t counts, uint64_t slots) {
    const int32_t k = firstSlot(slots);
    const uint64_t saved = packSlot(ctx->slots[k], ctx);
    if (keepSlots(pos, openerBudget, flags, ctx, counts, slots + 1) == 0) return 0;
    ctx->slots[k] = unpackSlot(saved, ctx);
    return 1;
}

ZEL_NOINLINE uint64_t atomicSlots(const RegexMatchContext* ctx, uint64_t openerBudget) {
    return slotsAndStep(bodySlots(ctx, lo32(openerBudget)), kAtomicIteration);
}

// The first capture slot of a greedy atomic group's body is kept in the
// frame of atomicIterationKeeping, the others by keepSlots.
ZEL_NOINLINE uint64_t saveFirstSlot(const RegexMatchContext* ctx, uint64_t openerBudget) {
    return packSlot(ctx->slots[firstSlot(atomicSlots(ctx, openerBudget))], ctx);
}

// Puts the first slot back after the answer r of a failed iteration, and
// returns r.
ZEL_NOINLINE int32_t restoreFirstSlot(RegexMatchContext* ctx, uint64_t openerBudget, uint64_t saved, int32_t r) {
    ctx->slots[firstSlot(atomicSlots(ctx, openerBudget))] = unpackSlot(saved, ctx);
    return r;
}

// A greedy atomic group whose body captures: its iteration runs with the
// captures from before it kept, and they are back when the group is tried
// without it.
ZEL_NOINLINE int32_t atomicIterationKeeping(const uint8_t* pos, uint64_t openerBudget, uint32_t flags,
                                            RegexMatchContext* ctx, uint64_t counts) {
    const uint64_t saved = saveFirstSlot(ctx, openerBudget);
    int32_t r = keepSlots(pos, openerBudget, flags, ctx, counts, atomicSlots(ctx, openerBudget) + 1);
    if (r == 0) return 0;
    opaque(openerBudget);
    r = restoreFirstSlot(ctx, openerBudget, saved, r);
    if (r != 1 || minOf(counts) >= 1) return 1;
    return runAfterAtomic(pos, openerBudget, flags, ctx);
}

// A greedy atomic group with {min, max} iterations still to go, (opener,
// budget) packed. Each further iteration is an activation nested in this
// one; across that call the frame keeps pos, ctx, the options and the two
// packed registers.
ZEL_NOINLINE int32_t atomicIteration(const uint8_t* pos, uint64_t openerBudget, uint32_t flags,
                                     RegexMatchContext* ctx, uint64_t counts) {
    if (stackPointer() < ctx->stackFloor) return 1;
    if (maxOf(counts) < 1) return runAfterAtomic(pos, openerBudget, flags, ctx);
    if (bodyCaptures(ctx, openerBudget)) return atomicIterationKeeping(pos, openerBudget, flags, ctx, counts);
    const uint8_t* found = runSubMatch(pos, lo32(openerBudget), hi32(openerBudget), flags, ctx);
    opaque(openerBudget);
    opaque(counts);
    if (found == nullptr) return minOf(counts) >= 1 ? 1 : runAfterAtomic(pos, openerBudget, flags, ctx);
    if (found == pos) return runAfterAtomic(pos, openerBudget, flags, ctx);
    if (maxOf(counts) - 1 < 1) {
        if (runAfterAtomic(found, openerBudget, flags, ctx) == 0) return 0;
    } else if (hi32(openerBudget) >= 1) {
        if (atomicIteration(found, openerBudget - (uint64_t(1) << 32), flags, ctx, oneIterationLess(counts)) == 0)
            return 0;
    }
    // Without this iteration, when the minimum allows.
    opaque(openerBudget);
    opaque(counts);
    if (minOf(counts) >= 1) return 1;
    return runAfterAtomic(pos, openerBudget, flags, ctx);
}

// A lazy atomic group: the rest first, then one more iteration.
ZEL_NOINLINE int32_t atomicLazy(const uint8_t* pos, uint64_t openerBudget, uint32_t flags, RegexMatchContext* ctx,
                                uint64_t counts) {
    for (;;) {
        opaque(openerBudget);
        opaque(counts);
        if (minOf(counts) < 1 &&
            ownRegExpRun(pos, afterAtomic(ctx, openerBudget), hi32(openerBudget), flags, ctx) == 0)
            return 0;
        if (maxOf(counts) < 1) return 1;
        const uint8_t* found = runSubMatch(pos, lo32(openerBudget), hi32(openerBudget), flags, ctx);
        if (found == nullptr) return 1;
        if (found == pos) return ownRegExpRun(pos, afterAtomic(ctx, openerBudget), hi32(openerBudget), flags, ctx);
        counts = oneIterationLess(counts);
        pos = found;
    }
}

} // namespace

int32_t ownRegExpAtomic(const uint8_t* pos, int32_t o, int32_t b, uint32_t flags, RegexMatchContext* ctx) {
    if (!validSubMatch(ctx, o)) return 1;
    const RegexInstruction* q = quantifierAt(ctx, groupEndIndex(ctx->code, o) + 1);
    if (q == nullptr) return atomicIteration(pos, pack2(o, b), flags, ctx, pack2(1, 1));
    if (q->opcode == OP_REPEAT) return atomicIteration(pos, pack2(o, b), flags, ctx, pack2(q->w1, q->w2));
    return keepSlots(pos, pack2(o, b), flags, ctx, pack2(q->w1, q->w2), slotsAndStep(bodySlots(ctx, o), kAtomicLazy));
}

int32_t ownRegExpLookAhead(const uint8_t* pos, int32_t o, int32_t b, uint32_t flags, RegexMatchContext* ctx) {
    if (!validSubMatch(ctx, o)) return 1;
    return keepSlots(pos, pack2(o, b), flags, ctx, 0, slotsAndStep(bodySlots(ctx, o), kLookAhead));
}

namespace {

// Where the body of a look-behind of n characters starts before pos:
// characters are counted from the start of the text, since they cannot be
// decoded backwards reliably; with fewer than n of them, n bytes back.
ZEL_NOINLINE const uint8_t* lookBehindStart(const uint8_t* pos, int32_t n, const RegexMatchContext* ctx) {
    const uint8_t* const textEnd = ctx->textEnd;
    int64_t count = 0;
    uint32_t cp = 0;
    for (const uint8_t* t = ctx->textStart; t < pos; ++count) {
        int32_t len = ownDecodeUtf8(t, int32_t(textEnd - t), &cp);
        t += len > 0 ? len : 1;
    }
    if (count < n) return pos - n;
    const uint8_t* start = ctx->textStart;
    for (int64_t skip = count - n; skip > 0; --skip) {
        int32_t len = ownDecodeUtf8(start, int32_t(textEnd - start), &cp);
        start += len > 0 ? len : 1;
    }
    return start;
}

} // namespace

namespace {

// A look-around at lo32(openerBudget) and the rest after it.
ZEL_NOINLINE int32_t lookAroundStep(const uint8_t* pos, uint64_t openerBudget, uint32_t flags, RegexMatchContext* ctx,
                       bool behind) {
    const int32_t o = lo32(openerBudget);
    const int32_t b = hi32(openerBudget);
    const RegexInstruction* op = ctx->code + o;
    bool matched = false;
    if (behind) {
        const int32_t n = op->w3 > 0 ? op->w3 : 0;
        if (pos - ctx->textStart >= n) matched = runSubMatch(lookBehindStart(pos, n, ctx), o, b, flags, ctx) != nullptr;
    } else {
        matched = runSubMatch(pos, o, b, flags, ctx) != nullptr;
    }
    const bool negative = op->opcode == OP_NLOOKAHEAD || op->opcode == OP_NLOOKBEHIND;
    if (matched == negative) return 1;
    return ownRegExpRun(pos, groupEndIndex(ctx->code, o) + 1, b, flags, ctx);
}

} // namespace

int32_t ownRegExpLookBehind(const uint8_t* pos, int32_t o, int32_t b, uint32_t flags,
                            RegexMatchContext* ctx) {
    if (!validSubMatch(ctx, o)) return 1;
    return keepSlots(pos, pack2(o, b), flags, ctx, 0, slotsAndStep(bodySlots(ctx, o), kLookBehind));
}

} // namespace zel::rx
