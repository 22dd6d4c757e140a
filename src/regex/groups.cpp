// Group handlers of the backtracking matcher (match.cpp holds the dispatch
// and the atoms): entering a group and repeating it, the group end,
// conditionals, atomic groups and look-arounds.
//
// Repetition keeps its counters in the group's RegexGroupState record, one
// per gid (not per activation): the group end counts an iteration on its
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
// is an activation nested in the previous one, so it costs a level.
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

// The branch a conditional at o takes at pos: the index it starts at, or -1
// when the program is malformed. A false condition without a no-branch
// continues after the group without passing its end.
int32_t conditionalBranch(const uint8_t* pos, int32_t o, int32_t b, uint32_t flags,
                          RegexMatchContext* ctx) {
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
        truth = ownRegExpRun(pos, o + 1, b, flags, ctx) == 0;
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

// One pass through the group at o from pos: its alternatives in order, each
// from the options given for it (a conditional tries its chosen branch
// only). 0 when one of them led to a match.
__attribute__((always_inline)) inline int32_t runPass(const uint8_t* pos, int32_t o, int32_t b,
                                                      uint32_t flags, RegexMatchContext* ctx) {
    if (ctx->code[o].opcode == OP_COND) {
        const int32_t start = conditionalBranch(pos, o, b, flags, ctx);
        if (start < 0) return 1;
        const RegexInstruction& before = ctx->code[start - 1];
        const uint32_t f =
            before.opcode == OP_ALT && before.w1 == ctx->code[o].w1 ? uint32_t(before.w2) : flags;
        RegexGroupState& s = ctx->groups[ctx->code[o].w1];
        s.inBody = 1;
        s.undoPending = 0;
        if (ownRegExpRun(pos, start, b, f, ctx) == 0) return 0;
        passFailed(ctx->groups[ctx->code[o].w1], pos, ctx);
        return 1;
    }
    int32_t start = o + 1;
    for (;;) {
        const uint32_t f = start == o + 1 ? flags : uint32_t(ctx->code[start - 1].w2);
        RegexGroupState& s = ctx->groups[ctx->code[o].w1];
        s.inBody = 1;
        s.undoPending = 0;
        if (ownRegExpRun(pos, start, b, f, ctx) == 0) return 0;
        passFailed(ctx->groups[ctx->code[o].w1], pos, ctx);
        const int32_t alt = nextAlternative(ctx->code, start, groupEndIndex(ctx->code, o), ctx->code[o].w1);
        if (alt < 0) return 1;
        start = alt + 1;
    }
}

} // namespace

// --- groups ---------------------------------------------------------------

int32_t ownRegExpGroupEnter(const uint8_t* pos, int32_t o, int32_t b, uint32_t flags,
                            RegexMatchContext* ctx) {
    const RegexInstruction* op = ctx->code + o;
    const int32_t e = o + op->w2 + 1;
    if (op->w2 < 0 || e >= ctx->end || !validGid(op->w1)) return 1;
    if (op->opcode == OP_OPTGROUP) flags = uint32_t(op->w3);
    const RegexInstruction* q = quantifierAt(ctx, e + 1);
    const int32_t min = q != nullptr ? q->w1 : 1;
    const int32_t max = q != nullptr ? q->w2 : 1;
    const int32_t after = q != nullptr ? e + 2 : e + 1;
    if (q != nullptr && min == 0 && max == 0)
        return ownRegExpRun(pos, after, b, uint32_t(ctx->code[e].w2), ctx);

    RegexGroupState& s = ctx->groups[op->w1];
    s.minLeft = min;
    s.maxLeft = max;
    s.openerIndex = o;
    s.remainingAtMark = int32_t(ctx->textEnd - pos);
    s.iterLength = 0;
    const bool capturing = op->opcode == OP_CAPTURE;
    uint64_t saved = 0;
    if (capturing) {
        if (!validSlot(op->w3)) return 1;
        s.slotIndex = op->w3;
        saved = packSlot(ctx->slots[op->w3], ctx);
        ctx->slots[op->w3] = ZelMatchSpan{pos, 0};
    }
    if (q != nullptr && q->opcode == OP_REPEAT_LAZY && min < 1) {
        // Zero iterations first, with the capture as it was before.
        if (capturing) ctx->slots[op->w3] = unpackSlot(saved, ctx);
        if (ownRegExpRun(pos, after, b, uint32_t(ctx->code[e].w2), ctx) == 0) return 0;
    }
    if (runPass(pos, o, b, flags, ctx) == 0) return 0;

    // Every alternative failed: read the program again, the frame kept
    // only pos, o, b, saved and ctx.
    op = ctx->code + o;
    const int32_t end = o + op->w2 + 1;
    if (op->opcode == OP_CAPTURE) ctx->slots[op->w3] = unpackSlot(saved, ctx);
    q = quantifierAt(ctx, end + 1);
    if (q == nullptr || q->opcode == OP_REPEAT_LAZY || q->w1 > 0) return 1;
    if (ctx->code[end].w3 == -1) ctx->groups[op->w1].maxLeft = 1;
    return ownRegExpRun(pos, end + 2, b, uint32_t(ctx->code[end].w2), ctx);
}

namespace {

// Leaving the group whose end is at e, after an iteration of L bytes.
int32_t leaveGroup(const uint8_t* pos, int32_t e, int32_t L, int32_t b, RegexMatchContext* ctx) {
    const RegexInstruction* end = ctx->code + e;
    const int32_t after = quantifierAt(ctx, e + 1) != nullptr ? e + 2 : e + 1;
    if (ownRegExpRun(pos, after, b, uint32_t(end->w2), ctx) == 0) return 0;
    RegexGroupState& s = ctx->groups[ctx->code[e].w1];
    s.iterLength = L;
    s.undoPending = 1;
    return 1;
}

} // namespace

int32_t ownRegExpGroupEnd(const uint8_t* pos, int32_t e, int32_t b, uint32_t flags,
                          RegexMatchContext* ctx) {
    (void)flags; // the options of the group end come from the program
    const RegexInstruction* end = ctx->code + e;
    if (!validGid(end->w1)) return 1;
    RegexGroupState& s = ctx->groups[end->w1];
    const int32_t o = s.openerIndex;
    if (o < 0 || o >= e) return 1;
    const RegexInstruction* op = ctx->code + o;
    const RegexInstruction* q = quantifierAt(ctx, e + 1);
    const bool lazy = q != nullptr && q->opcode == OP_REPEAT_LAZY;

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

    if ((s.maxLeft < 1 && !lazy) || L == 0) return leaveGroup(pos, e, L, b, ctx);

    // Another iteration is possible. It starts from the options at the
    // opener, not from those the body left in force at its end.
    if (lazy && s.minLeft < 1) {
        if (ownRegExpRun(pos, e + 2, b, uint32_t(end->w2), ctx) == 0) return 0;
    }
    {
        RegexGroupState& t = ctx->groups[ctx->code[e].w1];
        if (t.maxLeft < 1) {
            t.iterLength = L;
            t.undoPending = 1;
            return 1;
        }
    }
    {
        const int32_t opener = ctx->groups[ctx->code[e].w1].openerIndex;
        const RegexInstruction* oi = ctx->code + opener;
        const uint32_t iterFlags = oi->opcode == OP_OPTGROUP ? uint32_t(oi->w3) : uint32_t(ctx->code[e].w2);
        if (runPass(pos, opener, b, iterFlags, ctx) == 0) return 0;
    }
    end = ctx->code + e;
    RegexGroupState& t = ctx->groups[end->w1];
    op = ctx->code + t.openerIndex;
    if (op->opcode == OP_CAPTURE && validSlot(op->w3)) ctx->slots[op->w3] = ZelMatchSpan{pos - L, L};
    q = quantifierAt(ctx, e + 1);
    if ((q != nullptr && q->opcode == OP_REPEAT_LAZY) || t.minLeft >= 1) {
        t.iterLength = L;
        t.undoPending = 1;
        return 1;
    }
    if (end->w3 == -1) t.maxLeft = 1;
    return leaveGroup(pos, e, L, b, ctx);
}

// --- sub-matches ----------------------------------------------------------

namespace {

// Runs the body of the atomic group or look-around at o from pos as a
// sub-match. Returns where its first successful alternative ended, or null.
const uint8_t* runSubMatch(const uint8_t* pos, int32_t o, int32_t b, uint32_t flags,
                           RegexMatchContext* ctx) {
    const int32_t savedEnd = ctx->end;
    ctx->end = groupEndIndex(ctx->code, o);
    const uint8_t* found = nullptr;
    int32_t start = o + 1;
    for (;;) {
        const uint32_t f = start == o + 1 ? flags : uint32_t(ctx->code[start - 1].w2);
        if (ownRegExpRun(pos, start, b, f, ctx) == 0) {
            found = ctx->origin + ctx->slots[0].length;
            break;
        }
        const int32_t alt = nextAlternative(ctx->code, start, ctx->end, ctx->code[o].w1);
        if (alt < 0) break;
        start = alt + 1;
    }
    ctx->end = savedEnd;
    return found;
}

inline bool validSubMatch(const RegexMatchContext* ctx, int32_t o) {
    const int32_t w2 = ctx->code[o].w2;
    return w2 >= 0 && o + w2 + 1 < ctx->end;
}

// A greedy atomic group at o with {min, max} iterations still to go; after
// is where the rest begins. Each further iteration nests one level.
int32_t atomicIteration(const uint8_t* pos, int32_t o, int32_t b, uint32_t flags, RegexMatchContext* ctx,
                        int32_t min, int32_t max) {
    if (stackPointer() < ctx->stackFloor) return 1;
    const int32_t e = groupEndIndex(ctx->code, o);
    const int32_t after = quantifierAt(ctx, e + 1) != nullptr ? e + 2 : e + 1;
    if (max < 1) return ownRegExpRun(pos, after, b, flags, ctx);
    const uint8_t* found = runSubMatch(pos, o, b, flags, ctx);
    if (found == nullptr) return min < 1 ? ownRegExpRun(pos, after, b, flags, ctx) : 1;
    if (found == pos) return ownRegExpRun(pos, after, b, flags, ctx);
    if (max - 1 < 1) {
        if (ownRegExpRun(found, after, b, flags, ctx) == 0) return 0;
    } else if (b >= 1) {
        if (atomicIteration(found, o, b - 1, flags, ctx, min - 1, max - 1) == 0) return 0;
    }
    if (min >= 1) return 1;
    const int32_t e2 = groupEndIndex(ctx->code, o);
    return ownRegExpRun(pos, quantifierAt(ctx, e2 + 1) != nullptr ? e2 + 2 : e2 + 1, b, flags, ctx);
}

} // namespace

int32_t ownRegExpAtomic(const uint8_t* pos, int32_t o, int32_t b, uint32_t flags, RegexMatchContext* ctx) {
    if (!validSubMatch(ctx, o)) return 1;
    const int32_t e = groupEndIndex(ctx->code, o);
    const RegexInstruction* q = quantifierAt(ctx, e + 1);
    if (q == nullptr || q->opcode == OP_REPEAT) {
        return atomicIteration(pos, o, b, flags, ctx, q != nullptr ? q->w1 : 1, q != nullptr ? q->w2 : 1);
    }
    // Lazy: the rest first, then one more iteration.
    int32_t min = q->w1;
    int32_t max = q->w2;
    for (;;) {
        if (min < 1 && ownRegExpRun(pos, e + 2, b, flags, ctx) == 0) return 0;
        if (max < 1) return 1;
        const uint8_t* found = runSubMatch(pos, o, b, flags, ctx);
        if (found == nullptr) return 1;
        if (found == pos) return ownRegExpRun(pos, e + 2, b, flags, ctx);
        --min;
        --max;
        pos = found;
    }
}

int32_t ownRegExpLookAhead(const uint8_t* pos, int32_t o, int32_t b, uint32_t flags, RegexMatchContext* ctx) {
    if (!validSubMatch(ctx, o)) return 1;
    const bool matched = runSubMatch(pos, o, b, flags, ctx) != nullptr;
    const bool negative = ctx->code[o].opcode == OP_NLOOKAHEAD;
    if (matched == negative) return 1;
    return ownRegExpRun(pos, groupEndIndex(ctx->code, o) + 1, b, flags, ctx);
}

int32_t ownRegExpLookBehind(const uint8_t* pos, int32_t o, int32_t b, uint32_t flags,
                            RegexMatchContext* ctx) {
    if (!validSubMatch(ctx, o)) return 1;
    const RegexInstruction* op = ctx->code + o;
    const bool negative = op->opcode == OP_NLOOKBEHIND;
    const int32_t n = op->w3 > 0 ? op->w3 : 0;
    bool matched = false;
    if (pos - ctx->textStart >= n) {
        // Characters are counted from the start of the text: they cannot be
        // decoded backwards reliably.
        const uint8_t* const textEnd = ctx->textEnd;
        int64_t count = 0;
        uint32_t cp = 0;
        for (const uint8_t* t = ctx->textStart; t < pos; ++count) {
            int32_t len = ownDecodeUtf8(t, int32_t(textEnd - t), &cp);
            t += len > 0 ? len : 1;
        }
        const uint8_t* start = pos - n;
        if (count >= n) {
            start = ctx->textStart;
            for (int64_t skip = count - n; skip > 0; --skip) {
                int32_t len = ownDecodeUtf8(start, int32_t(textEnd - start), &cp);
                start += len > 0 ? len : 1;
            }
        }
        matched = runSubMatch(start, o, b, flags, ctx) != nullptr;
    }
    if (matched == negative) return 1;
    return ownRegExpRun(pos, groupEndIndex(ctx->code, o) + 1, b, flags, ctx);
}

} // namespace zel::rx
