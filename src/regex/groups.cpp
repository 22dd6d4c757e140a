// Group handlers of the backtracking matcher (match.cpp holds the machine,
// the dispatch and the atoms): entering a group and repeating it, the group
// end, conditionals, atomic groups and look-arounds.
//
// Repetition keeps its counters in the group's RegexGroupState record, one
// per gid (not per activation). An entry pushes the record as it found it
// (kFrameCounts) and puts it back when the entry fails, for an earlier
// entry of the same group that is still backtracking. The group end counts
// an iteration on its first arrival in a pass, and a path that fails after
// that count marks undoPending, so the pass that tried it gives the count
// back. The length of the current iteration follows the text left at the
// last arrival, which lets an item repeat inside the body give characters
// back and reach the group end again with the right length. A capturing
// group captures its last iteration and reverts to the previous one when
// that fails.
//
// A pass starts only the alternatives whose first instruction may begin at
// the position: one that starts with a literal, or with a lone class whose
// ASCII set rules the byte out, would fail there at once without pushing
// or marking anything, so it is passed over and the group's record is left
// as that failure leaves it (firstLiveAlternative). The compiler keeps,
// for each group where the program's tail has room, the answer of that
// test for every byte value together with each alternative's start and
// options (program.h, GroupFacts; ownRegExpEmitGroupFacts below asks the
// same test once per byte), so a pass finds its first live alternative
// with one load per alternative instead of walking the body (match.cpp
// gives the measured figures).
//
// Atomic groups and look-arounds run their body as a sub-match: a
// kFrameSubMatch frame moves ctx->end to their OP_END and tries the body's
// alternatives in order; the first that gets there wins, and the frames
// above it are dropped unretried. A look-behind's body gets there only at
// the look-behind's own position: a path that ends elsewhere fails and the
// body backtracks. Its start is found by counting characters forwards from
// a character start at most 6 bytes a character back. The frame below the sub-match (the
// construct waiting for it) then decides how to go on. The capture slots
// the body may set are pushed first (kFrameSlots) and come back when what
// follows fails; captures made by a body that succeeded stay set, also in
// the look-around that is a conditional's condition. Each further iteration
// of a greedy atomic group is nested in the previous one, so it costs a
// level.
#include "regex/match.h"

#include "regex/match_internal.h"
#include "regex/utf8.h"

namespace zel::rx {

namespace {

// Phases of the frames that wait twice.
enum : uint8_t {
    kPhaseAlternative = 0, // pass frames: an alternative of the pass is running
    kPhaseRestFirst = 1,   // pass frames: a lazy group tries the rest first
    kPhaseBody = 0,        // atomic frames: the body is running
    kPhaseRest = 1,        // atomic frames: the rest (or the next iteration) is running
};

inline bool validGid(int32_t g) { return g >= 1 && g < kMaxGroups; }
inline bool validSlot(int32_t n) { return n >= 1 && n < kMaxGroups; }

inline int32_t groupEndIndex(const RegexMatchContext* ctx, int32_t o) { return viewOf(ctx).groupEnd(o); }

inline bool isNegative(uint32_t op) { return op == OP_NLOOKAHEAD || op == OP_NLOOKBEHIND; }

// A capture slot as offset from textStart and length (a slot that did not
// take part has length -1 and no pointer).
inline int32_t slotOffset(const ZelMatchSpan& s, const RegexMatchContext* ctx) {
    return s.length == -1 ? 0 : offsetOf(ctx, s.data);
}
inline ZelMatchSpan slotValue(int32_t at, int32_t length, const RegexMatchContext* ctx) {
    if (length == -1) return ZelMatchSpan{nullptr, -1};
    return ZelMatchSpan{pointerAt(ctx, at), length};
}

// The options a pass of the group at o starts from: those inside an option
// group, else those in force at its opener (which its OP_END records). A
// body's own option change therefore never carries into its next pass.
inline uint32_t passFlags(const RegexMatchContext* ctx, int32_t o) {
    const RegexInstruction& op = ctx->code[o];
    return op.opcode == OP_OPTGROUP ? optGroupFlags(op) : endOuterFlags(ctx->code[groupEndIndex(ctx, o)]);
}

// Where the rest after the group whose end is at e begins.
inline int32_t afterEnd(const RegexMatchContext* ctx, int32_t e) {
    return quantifierAt(ctx, e + 1) != nullptr ? e + 2 : e + 1;
}

inline bool lazyAt(const RegexMatchContext* ctx, int32_t e) {
    const RegexInstruction* q = quantifierAt(ctx, e + 1);
    return q != nullptr && q->opcode == OP_REPEAT_LAZY;
}

// The record of the group whose opener or OP_END is at instr.
inline RegexGroupState& stateOf(const RegexMatchContext* ctx, int32_t instr) {
    const RegexInstruction& in = ctx->code[instr];
    return ctx->groups[in.opcode == OP_END ? endGid(in) : groupGid(in)];
}

// --- capture slots kept around a sub-match ---------------------------------

// The capture slots of the groups inside the body of the construct at o:
// [first, last], empty when first > last. Groups are numbered in the order
// they open, so the slots of a body are consecutive.
struct SlotRange {
    int32_t first;
    int32_t last;
    int32_t frames() const { return first > last ? 0 : (last - first) / 3 + 1; }
};

SlotRange bodySlots(const RegexMatchContext* ctx, int32_t o) {
    // Every instruction of the body is looked at, nested groups included
    // (class members are never openers).
    const int32_t e = groupEndIndex(ctx, o);
    SlotRange out{kMaxGroups, 0};
    for (int32_t i = o + 1; i < e; ++i) {
        const RegexInstruction& in = ctx->code[i];
        if (in.opcode != OP_CAPTURE) continue;
        const int32_t k = captureSlot(in);
        if (!validSlot(k) || k >= ctx->slotCount) continue;
        if (k < out.first) out.first = k;
        if (k > out.last) out.last = k;
    }
    return out;
}

// Pushes the slots of range, three to a frame (room made sure of).
void keepSlots(Machine& m, SlotRange range) {
    const RegexMatchContext* ctx = m.ctx;
    for (int32_t k = range.first; k <= range.last; k += 3) {
        Frame& f = push(m, kFrameSlots);
        f.slots.first = k;
        const int32_t n = range.last - k + 1 < 3 ? range.last - k + 1 : 3;
        f.count = uint16_t(n);
        for (int32_t j = 0; j < n; ++j) {
            f.slots.at[j] = slotOffset(ctx->slots[k + j], ctx);
            f.slots.length[j] = ctx->slots[k + j].length;
        }
    }
}

void restoreSlots(const Machine& m, const Frame& f) {
    for (int32_t j = 0; j < f.count; ++j)
        m.ctx->slots[f.slots.first + j] = slotValue(f.slots.at[j], f.slots.length[j], m.ctx);
}

// Starts the body of the construct at o at pos as a sub-match.
Step startSubMatch(Machine& m, int32_t o, const uint8_t* at, int32_t budget, uint32_t flags, Run& r) {
    RegexMatchContext* ctx = m.ctx;
    Frame& f = push(m, kFrameSubMatch);
    f.sub = SubMatchFrame{o, o + 1, offsetOf(ctx, at), budget, flags, ctx->end};
    ctx->end = groupEndIndex(ctx, o);
    ++m.subMatches;
    r = Run{at, o + 1, budget, flags};
    return kStepRun;
}

inline bool validSubMatch(const RegexMatchContext* ctx, int32_t o) {
    const int32_t n = bodyLength(ctx->code[o]);
    return n >= 0 && o + n + 1 < ctx->end;
}

// --- passes ---------------------------------------------------------------

// The options the alternative at start of a pass of the group at o runs
// with.
inline uint32_t alternativeFlags(const RegexMatchContext* ctx, int32_t o, int32_t start) {
    const RegexInstruction& before = ctx->code[start - 1];
    return before.opcode == OP_ALT && altGid(before) == groupGid(ctx->code[o]) ? altFlags(before) : passFlags(ctx, o);
}

// Whether the alternative at start of a pass of the group at o fails at its
// first instruction at pos for any budget above 0, pushing nothing and
// marking nothing: a literal (a byte without a quantifier or with one of
// minimum 1 or more, or a string) or a lone class whose ASCII set, that the
// byte at pos cannot begin, or the end of the text. Such an alternative
// would be entered and fail at once; the pass goes on to the next one as
// that failure would.
bool alternativeCannotStart(const RegexMatchContext* ctx, int32_t o, int32_t start, const uint8_t* pos) {
    if (start >= ctx->end) return false;
    const RegexInstruction& in = ctx->code[start];
    const uint32_t op = in.opcode;
    if (op != OP_STRING && op != OP_CHAR && op != OP_CLASS) return false;
    if (op == OP_STRING && stringLength(in) < 1) return false;
    if (op == OP_CHAR) {
        const RegexInstruction* q = quantifierAt(ctx, start + 1);
        if (q != nullptr && repeatMin(*q) < 1) return false;
    }
    if (op == OP_CLASS) {
        const int32_t n = classMemberCount(in);
        if (n < 0 || start + n >= ctx->end || quantifierAt(ctx, start + n + 1) != nullptr) return false;
    }
    if (pos >= ctx->textEnd) return true;
    const uint8_t c = *pos;
    const uint32_t flags = alternativeFlags(ctx, o, start);
    if (op == OP_STRING) return !sameByteRule(c, stringBytes(in)[0], flags);
    if (op == OP_CHAR) return !sameByteRule(c, uint32_t(charByte(in)), flags);
    const AsciiSet* bits = classBitmap(in, flags);
    return bits != nullptr && c < 0x80 && !bits->has(c);
}

// The first alternative at or after start (an alternative's first
// instruction) of a pass of the group at o that may begin at pos, or -1.
// What a passed-over alternative would leave behind is left as its failure
// leaves it: the group out of its body, no undo pending, and its mark at
// pos.
int32_t firstLiveAlternative(const RegexMatchContext* ctx, int32_t o, int32_t start, const uint8_t* pos,
                             int32_t budget) {
    if (budget <= 0 || ctx->code[o].opcode == OP_COND) return start;
    const int32_t gid = groupGid(ctx->code[o]);
    const int32_t e = groupEndIndex(ctx, o);
    bool passed = false;
    while (alternativeCannotStart(ctx, o, start, pos)) {
        passed = true;
        const int32_t alt = nextAlternative(ctx, start, e, gid);
        if (alt < 0) {
            start = -1;
            break;
        }
        start = alt + 1;
    }
    if (passed) {
        RegexGroupState& s = ctx->groups[gid];
        s.inBody = 0;
        s.undoPending = 0;
        s.remainingAtMark = int32_t(ctx->textEnd - pos);
    }
    return start;
}

// firstLiveAlternative with the group's kept facts g: the ordinal of the
// first alternative from the k-th on that may begin at pos, or -1, leaving
// the group's record as the other does.
[[gnu::always_inline]] inline int32_t firstLiveKept(const RegexMatchContext* ctx, int32_t o, const GroupFacts* g,
                                                    int32_t k, const uint8_t* pos, int32_t budget) {
    if (budget <= 0) return k;
    const AlternativeFacts* alt = g->alternatives();
    const int32_t first = k;
    while (k < g->count && alt[k].cannotStart(pos, ctx->textEnd)) ++k;
    if (k != first) {
        RegexGroupState& s = ctx->groups[groupGid(ctx->code[o])];
        s.inBody = 0;
        s.undoPending = 0;
        s.remainingAtMark = int32_t(ctx->textEnd - pos);
    }
    return k < g->count ? k : -1;
}

// Starts the alternative at start of a pass of the group at o with the
// options flags: marks the pass in the body and runs it.
inline Step runAlternativeWith(const RegexMatchContext* ctx, int32_t o, const uint8_t* pos, int32_t start,
                               int32_t budget, uint32_t flags, Run& r) {
    RegexGroupState& s = ctx->groups[groupGid(ctx->code[o])];
    s.inBody = 1;
    s.undoPending = 0;
    r = Run{pos, start, budget, flags};
    return kStepRun;
}

// The same with the options the alternative begins with.
Step runAlternative(const RegexMatchContext* ctx, int32_t o, const uint8_t* pos, int32_t start, int32_t budget,
                    Run& r) {
    return runAlternativeWith(ctx, o, pos, start, budget, alternativeFlags(ctx, o, start), r);
}

// The branch a conditional at o takes on the truth of its condition. A
// false condition without a no-branch continues after the group without
// passing its end.
int32_t conditionalBranch(const RegexMatchContext* ctx, int32_t o, int32_t yes, bool truth) {
    if (truth) return yes;
    const int32_t e = groupEndIndex(ctx, o);
    const int32_t alt = nextAlternative(ctx, yes, e, groupGid(ctx->code[o]));
    return alt >= 0 ? alt + 1 : afterEnd(ctx, e);
}

inline int32_t conditionYes(const RegexMatchContext* ctx, int32_t o) {
    // After the back-reference, or after the look-around's OP_END.
    return ctx->code[o + 1].opcode == OP_BACKREF ? o + 2 : groupEndIndex(ctx, o + 1) + 1;
}

Step passExhausted(Machine& m, FrameKind kind, const PassFrame& p, Run& r);

// Pushes a pass frame (room made sure of). The fields are written one by
// one from registers: a frame built on the stack and copied whole would be
// read back right after its last fields were stored.
inline void pushPass(Machine& m, FrameKind kind, uint8_t phase, int32_t opener, int32_t budget, int32_t at,
                     int32_t start, int32_t slotAt, int32_t slotLength) {
    Frame& f = push(m, kind, phase);
    f.pass.opener = opener;
    f.pass.budget = budget;
    f.pass.at = at;
    f.pass.start = start;
    f.pass.slotAt = slotAt;
    f.pass.slotLength = slotLength;
}

// Starts a pass of the group p.opener at p.at; the pass frame has room.
// A conditional first evaluates its condition: a back-reference at once, a
// look-around as a sub-match of its own, with the slots its body may set
// kept above the pass frame (they come back when the branch fails).
Step startPass(Machine& m, FrameKind kind, int32_t o, int32_t b, int32_t at, int32_t slotAt, int32_t slotLength,
               Run& r) {
    RegexMatchContext* ctx = m.ctx;
    const uint8_t* const pos = pointerAt(ctx, at);
    if (const GroupFacts* g = groupFacts(ctx->code[o])) {
        const int32_t k = firstLiveKept(ctx, o, g, 0, pos, b);
        if (k < 0) return passExhausted(m, kind, PassFrame{o, b, at, 0, slotAt, slotLength}, r);
        const AlternativeFacts& a = g->alternatives()[k];
        pushPass(m, kind, kPhaseAlternative, o, b, at, a.start, slotAt, slotLength);
        return runAlternativeWith(ctx, o, pos, a.start, b, a.flags, r);
    }
    if (ctx->code[o].opcode != OP_COND) {
        const int32_t start = firstLiveAlternative(ctx, o, o + 1, pos, b);
        if (start < 0) return passExhausted(m, kind, PassFrame{o, b, at, 0, slotAt, slotLength}, r);
        pushPass(m, kind, kPhaseAlternative, o, b, at, start, slotAt, slotLength);
        return runAlternative(ctx, o, pos, start, b, r);
    }
    const RegexInstruction& c = ctx->code[o + 1];
    const int32_t yes = conditionYes(ctx, o);
    if (c.opcode == OP_BACKREF) {
        const int32_t n = backrefSlot(c);
        const bool truth = n >= 0 && n < ctx->slotCount && ctx->slots[n].length != -1;
        const int32_t start = conditionalBranch(ctx, o, yes, truth);
        pushPass(m, kind, kPhaseAlternative, o, b, at, start, slotAt, slotLength);
        return runAlternative(ctx, o, pos, start, b, r);
    }
    if (!isLookAroundOp(c.opcode)) return passExhausted(m, kind, PassFrame{o, b, at, 0, slotAt, slotLength}, r);
    pushPass(m, kind, kPhaseAlternative, o, b, at, yes, slotAt, slotLength);
    // The condition is an activation of its own: it needs a level, its body
    // runs one level deeper, and it holds only if a level is left after it.
    const bool negative = isNegative(c.opcode);
    if (b <= 0 || !validSubMatch(ctx, o + 1))
        return runAlternative(ctx, o, pos, conditionalBranch(ctx, o, yes, false), b, r);
    const uint8_t* bodyAt = pos;
    if (isLookBehindOp(c.opcode)) {
        const int32_t n = lookBehindWidth(c) > 0 ? lookBehindWidth(c) : 0;
        bodyAt = ownRegExpLookBehindStart(pos, n, ctx->textStart, ctx->textEnd);
        if (bodyAt == nullptr)
            return runAlternative(ctx, o, pos, conditionalBranch(ctx, o, yes, negative && b - 1 >= 1), b, r);
    }
    const SlotRange range = bodySlots(ctx, o + 1);
    if (!room(m, range.frames() + 2))
        return runAlternative(ctx, o, pos, conditionalBranch(ctx, o, yes, false), b, r);
    keepSlots(m, range);
    Frame& w = push(m, kFrameCondition);
    w.wait = WaitFrame{o, b, passFlags(ctx, o), at, 0, 0};
    return startSubMatch(m, o + 1, bodyAt, b - 1, passFlags(ctx, o), r);
}

// Entry step 7 and group end steps 5.6-5.7: every alternative of the pass
// failed (the pass frame is off the stack).
Step passExhausted(Machine& m, FrameKind kind, const PassFrame& p, Run& r) {
    RegexMatchContext* ctx = m.ctx;
    const int32_t o = p.opener;
    const int32_t e = groupEndIndex(ctx, o);
    const RegexInstruction& op = ctx->code[o];
    const RegexInstruction& end = ctx->code[e];
    const uint8_t* const pos = pointerAt(ctx, p.at);
    RegexGroupState& s = ctx->groups[groupGid(op)];
    if (kind == kFrameEnterPass) {
        // Back to the capture from before the entry; zero iterations are
        // accepted when a greedy quantifier allows them.
        if (op.opcode == OP_CAPTURE) ctx->slots[captureSlot(op)] = slotValue(p.slotAt, p.slotLength, ctx);
        const RegexInstruction* q = quantifierAt(ctx, e + 1);
        if (q == nullptr || q->opcode == OP_REPEAT_LAZY || repeatMin(*q) > 0) return kStepFail;
        if (endMark(end) == -1) s.maxLeft = 1;
        r = Run{pos, e + 2, p.budget, endOuterFlags(end)};
        return kStepRun;
    }
    // No further iteration: back to the capture of this one, then leave
    // the group, or fail below the minimum.
    const int32_t L = p.slotLength;
    if (op.opcode == OP_CAPTURE && validSlot(captureSlot(op))) ctx->slots[captureSlot(op)] = ZelMatchSpan{pos - L, L};
    if (lazyAt(ctx, e) || s.minLeft >= 1) {
        s.iterLength = L;
        s.undoPending = 1;
        return kStepFail;
    }
    if (endMark(end) == -1) s.maxLeft = 1;
    const int32_t budget = p.budget;
    const int32_t at = p.at;
    pushPass(m, kFrameLeave, 0, e, budget, at, 0, 0, L);
    r = Run{pos, afterEnd(ctx, e), budget, endOuterFlags(end)};
    return kStepRun;
}

// The alternative f.pass.start of a pass failed at f.pass.at (f was just
// taken off the stack): the next one, with f back on the stack, or the end
// of the pass.
Step nextAlternativeOfPass(Machine& m, Frame& f, Run& r) {
    RegexMatchContext* ctx = m.ctx;
    const int32_t o = f.pass.opener;
    const int32_t gid = groupGid(ctx->code[o]);
    const uint8_t* const pos = pointerAt(ctx, f.pass.at);
    RegexGroupState& s = ctx->groups[gid];
    s.inBody = 0;
    if (s.undoPending != 0) {
        s.undoPending = 0;
        ++s.minLeft;
        ++s.maxLeft;
    }
    s.remainingAtMark = int32_t(ctx->textEnd - pos);
    if (const GroupFacts* g = groupFacts(ctx->code[o])) {
        const AlternativeFacts* alts = g->alternatives();
        int32_t k = 0;
        while (k < g->count && alts[k].start != f.pass.start) ++k;
        k = k + 1 < g->count ? firstLiveKept(ctx, o, g, k + 1, pos, f.pass.budget) : -1;
        if (k >= 0) {
            f.pass.start = alts[k].start;
            ++m.top;
            return runAlternativeWith(ctx, o, pos, alts[k].start, f.pass.budget, alts[k].flags, r);
        }
    } else if (ctx->code[o].opcode != OP_COND) {
        const int32_t alt = nextAlternative(ctx, f.pass.start, groupEndIndex(ctx, o), gid);
        const int32_t start = alt < 0 ? -1 : firstLiveAlternative(ctx, o, alt + 1, pos, f.pass.budget);
        if (start >= 0) {
            f.pass.start = start;
            ++m.top;
            return runAlternative(ctx, o, pos, start, f.pass.budget, r);
        }
    }
    const PassFrame p = f.pass;
    return passExhausted(m, FrameKind(f.kind), p, r);
}

// Group end steps 1-3 at pos: counts the iteration on its first arrival,
// follows its length, sets the capture. Returns the iteration length, or -1
// for a malformed program.
int32_t arriveAtEnd(const uint8_t* pos, int32_t e, RegexMatchContext* ctx) {
    const RegexInstruction* end = ctx->code + e;
    if (!validGid(endGid(*end))) return -1;
    RegexGroupState& s = ctx->groups[endGid(*end)];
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
    if (op->opcode == OP_CAPTURE && validSlot(captureSlot(*op))) ctx->slots[captureSlot(*op)] = ZelMatchSpan{pos - L, L};
    return L;
}

} // namespace

// --- groups ---------------------------------------------------------------

Step ownRegExpGroupEnter(Machine& m, Run& r) {
    RegexMatchContext* ctx = m.ctx;
    const int32_t o = r.pc;
    const uint8_t* const pos = r.pos;
    const RegexInstruction* op = ctx->code + o;
    const int32_t e = groupEndIndex(ctx, o);
    const int32_t gid = groupGid(*op);
    const int32_t slot = op->opcode == OP_CAPTURE ? captureSlot(*op) : 0;
    if (bodyLength(*op) < 0 || e >= ctx->end || !validGid(gid)) return kStepFail;
    if (op->opcode == OP_CAPTURE && !validSlot(slot)) return kStepFail;
    const RegexInstruction* q = quantifierAt(ctx, e + 1);
    const int32_t min = q != nullptr ? repeatMin(*q) : 1;
    const int32_t max = q != nullptr ? repeatMax(*q) : 1;
    const uint32_t outer = endOuterFlags(ctx->code[e]);
    if (q != nullptr && min == 0 && max == 0) {
        // {0,0}: the group and its quantifier are passed over.
        r = Run{pos, e + 2, r.budget, outer};
        return kStepRun;
    }
    if (!room(m, 2)) return kStepFail;
    RegexGroupState& s = ctx->groups[gid];
    Frame& c = push(m, kFrameCounts);
    c.counts.gid = gid;
    c.counts.minLeft = s.minLeft;
    c.counts.maxLeft = s.maxLeft;
    c.counts.remainingAtMark = s.remainingAtMark;
    c.counts.iterLength = s.iterLength;
    s.minLeft = min;
    s.maxLeft = max;
    s.openerIndex = o;
    s.remainingAtMark = int32_t(ctx->textEnd - pos);
    s.iterLength = 0;
    const int32_t at = offsetOf(ctx, pos);
    int32_t slotAt = 0;
    int32_t slotLength = -1;
    if (op->opcode == OP_CAPTURE) {
        s.slotIndex = slot;
        slotAt = slotOffset(ctx->slots[slot], ctx);
        slotLength = ctx->slots[slot].length;
        ctx->slots[slot] = ZelMatchSpan{pos, 0};
    }
    if (q != nullptr && q->opcode == OP_REPEAT_LAZY && min < 1) {
        // Zero iterations first, with the capture as it was before (it
        // keeps that value during the pass that follows).
        if (op->opcode == OP_CAPTURE) ctx->slots[slot] = slotValue(slotAt, slotLength, ctx);
        pushPass(m, kFrameEnterPass, kPhaseRestFirst, o, r.budget, at, 0, slotAt, slotLength);
        r = Run{pos, e + 2, r.budget, outer};
        return kStepRun;
    }
    return startPass(m, kFrameEnterPass, o, r.budget, at, slotAt, slotLength, r);
}

Step ownRegExpGroupEnd(Machine& m, Run& r) {
    RegexMatchContext* ctx = m.ctx;
    const int32_t e = r.pc;
    const uint8_t* const pos = r.pos;
    if (!room(m, 1)) return kStepFail;
    const int32_t L = arriveAtEnd(pos, e, ctx);
    if (L < 0) return kStepFail;
    RegexGroupState& s = stateOf(ctx, e);
    const bool lazy = lazyAt(ctx, e);
    const int32_t at = offsetOf(ctx, pos);
    if ((s.maxLeft < 1 && !lazy) || (L == 0 && s.minLeft < 1)) {
        // The repetition ends here (at the maximum of a greedy group, or
        // after an iteration that matched nothing once the minimum is
        // reached; an empty iteration below the minimum counts toward it).
        pushPass(m, kFrameLeave, 0, e, r.budget, at, 0, 0, L);
        r = Run{pos, afterEnd(ctx, e), r.budget, endOuterFlags(ctx->code[e])};
        return kStepRun;
    }
    // Another iteration is possible; it starts from the options at the
    // opener, not from those the body left in force at its end. A lazy
    // group past its minimum tries the rest first.
    if (lazy && s.minLeft < 1) {
        pushPass(m, kFrameEndPass, kPhaseRestFirst, s.openerIndex, r.budget, at, 0, 0, L);
        r = Run{pos, e + 2, r.budget, endOuterFlags(ctx->code[e])};
        return kStepRun;
    }
    if (s.maxLeft < 1) {
        s.iterLength = L;
        s.undoPending = 1;
        return kStepFail;
    }
    return startPass(m, kFrameEndPass, s.openerIndex, r.budget, at, 0, L, r);
}

// --- sub-matches ----------------------------------------------------------

namespace {

// A greedy atomic group at o with {min, max} iterations still to go, at
// pos: runs its body with the slots it may set kept, and waits for it.
Step atomicIteration(Machine& m, int32_t o, const uint8_t* pos, int32_t b, uint32_t flags, int32_t min, int32_t max,
                     Run& r) {
    RegexMatchContext* ctx = m.ctx;
    if (max < 1) {
        r = Run{pos, afterEnd(ctx, groupEndIndex(ctx, o)), b, flags};
        return kStepRun;
    }
    const SlotRange range = bodySlots(ctx, o);
    if (!room(m, range.frames() + 2)) return kStepFail;
    keepSlots(m, range);
    Frame& w = push(m, kFrameAtomic, kPhaseBody);
    w.count = uint16_t(range.frames());
    w.wait = WaitFrame{o, b, flags, offsetOf(ctx, pos), min, max};
    return startSubMatch(m, o, pos, b, flags, r);
}

// The lazy atomic group's next iteration (its frame on top).
Step atomicLazyBody(Machine& m, Run& r) {
    Frame& w = m.frames[m.top - 1];
    const WaitFrame a = w.wait;
    if (a.max < 1 || !room(m, 1)) {
        --m.top;
        return kStepFail;
    }
    w.phase = kPhaseBody;
    return startSubMatch(m, a.opener, pointerAt(m.ctx, a.at), a.budget, a.flags, r);
}

// The lazy atomic group waiting on top: the rest first while the minimum
// allows, then one more iteration.
Step atomicLazyLoop(Machine& m, Run& r) {
    Frame& w = m.frames[m.top - 1];
    const WaitFrame a = w.wait;
    if (a.min < 1) {
        w.phase = kPhaseRest;
        r = Run{pointerAt(m.ctx, a.at), afterEnd(m.ctx, groupEndIndex(m.ctx, a.opener)), a.budget, a.flags};
        return kStepRun;
    }
    return atomicLazyBody(m, r);
}

} // namespace

Step ownRegExpAtomic(Machine& m, Run& r) {
    RegexMatchContext* ctx = m.ctx;
    const int32_t o = r.pc;
    if (!validSubMatch(ctx, o)) return kStepFail;
    const RegexInstruction* q = quantifierAt(ctx, groupEndIndex(ctx, o) + 1);
    if (q == nullptr) return atomicIteration(m, o, r.pos, r.budget, r.flags, 1, 1, r);
    if (q->opcode == OP_REPEAT) return atomicIteration(m, o, r.pos, r.budget, r.flags, repeatMin(*q), repeatMax(*q), r);
    const SlotRange range = bodySlots(ctx, o);
    if (!room(m, range.frames() + 2)) return kStepFail;
    keepSlots(m, range);
    push(m, kFrameAtomicLazy, kPhaseRest).wait =
        WaitFrame{o, r.budget, r.flags, offsetOf(ctx, r.pos), repeatMin(*q), repeatMax(*q)};
    return atomicLazyLoop(m, r);
}

namespace {

Step lookAround(Machine& m, Run& r) {
    RegexMatchContext* ctx = m.ctx;
    const int32_t o = r.pc;
    if (!validSubMatch(ctx, o)) return kStepFail;
    const RegexInstruction& op = ctx->code[o];
    const uint8_t* at = r.pos;
    if (isLookBehindOp(op.opcode)) {
        const int32_t n = lookBehindWidth(op) > 0 ? lookBehindWidth(op) : 0;
        at = ownRegExpLookBehindStart(r.pos, n, ctx->textStart, ctx->textEnd);
        if (at == nullptr) {
            // No start before the position: decided without the body.
            if (!isNegative(op.opcode)) return kStepFail;
            r.pc = groupEndIndex(ctx, o) + 1;
            return kStepRun;
        }
    }
    const SlotRange range = bodySlots(ctx, o);
    if (!room(m, range.frames() + 2)) return kStepFail;
    keepSlots(m, range);
    push(m, kFrameLookAround).wait = WaitFrame{o, r.budget, r.flags, offsetOf(ctx, r.pos), 0, 0};
    return startSubMatch(m, o, at, r.budget, r.flags, r);
}

} // namespace

Step ownRegExpLookAhead(Machine& m, Run& r) { return lookAround(m, r); }
Step ownRegExpLookBehind(Machine& m, Run& r) { return lookAround(m, r); }

// --- resumption -------------------------------------------------------------

const uint8_t* ownRegExpLookBehindStart(const uint8_t* pos, int32_t n, const uint8_t* textStart,
                                        const uint8_t* textEnd) {
    if (n == 0) return pos;
    if (pos - textStart < n) return nullptr;
    // Every byte that is no continuation byte starts a character (a
    // sequence takes only continuation bytes after its lead), so counting
    // may begin at the last such byte at least 6 n bytes (n characters of
    // the longest form) before pos, or at the text's start.
    const uint8_t* from = textStart;
    if (pos - textStart > 6 * int64_t(n)) {
        from = pos - 6 * int64_t(n);
        while (from > textStart && (*from & 0xC0) == 0x80) --from;
    }
    const uint8_t* const bytesBack = pos - n;
    bool bytesBackStartsCharacter = false;
    int64_t count = 0;
    uint32_t cp = 0;
    for (const uint8_t* t = from; t < pos; ++count) {
        if (t == bytesBack) bytesBackStartsCharacter = true;
        const int32_t len = ownDecodeUtf8(t, int32_t(textEnd - t), &cp);
        t += len > 0 ? len : 1;
    }
    // Fewer than n characters before pos: counting began at the start.
    if (count < n) return bytesBackStartsCharacter ? bytesBack : nullptr;
    const uint8_t* start = from;
    for (int64_t skip = count - n; skip > 0; --skip) {
        const int32_t len = ownDecodeUtf8(start, int32_t(textEnd - start), &cp);
        start += len > 0 ? len : 1;
    }
    return start;
}

Step ownRegExpSubMatchEnd(Machine& m, Run& r) {
    RegexMatchContext* ctx = m.ctx;
    int32_t i = m.top - 1;
    while (m.frames[i].kind != kFrameSubMatch) --i;
    // A look-behind (or the conditional it is the condition of) waits right
    // below the sub-match, at its own position.
    if (isLookBehindOp(ctx->code[m.frames[i].sub.opener].opcode) && pointerAt(ctx, m.frames[i - 1].wait.at) != r.pos)
        return kStepFail;
    m.top = i;
    --m.subMatches;
    ctx->end = m.frames[i].sub.savedEnd;
    return ownRegExpSubMatchDone(m, r.pos, r);
}

Step ownRegExpSubMatchDone(Machine& m, const uint8_t* found, Run& r) {
    RegexMatchContext* ctx = m.ctx;
    Frame& w = m.frames[m.top - 1];
    const WaitFrame a = w.wait;
    const uint8_t* const pos = pointerAt(ctx, a.at);
    switch (w.kind) {
    case kFrameLookAround: {
        --m.top;
        if ((found != nullptr) == isNegative(ctx->code[a.opener].opcode)) return kStepFail;
        r = Run{pos, groupEndIndex(ctx, a.opener) + 1, a.budget, a.flags};
        return kStepRun;
    }
    case kFrameCondition: {
        --m.top;
        if (a.budget - 1 < 1) m.ctx->limitTouched = 1;
        const bool truth = (found != nullptr) != isNegative(ctx->code[a.opener + 1].opcode) && a.budget - 1 >= 1;
        const int32_t start = conditionalBranch(ctx, a.opener, conditionYes(ctx, a.opener), truth);
        return runAlternative(ctx, a.opener, pos, start, a.budget, r);
    }
    case kFrameAtomic: {
        const int32_t after = afterEnd(ctx, groupEndIndex(ctx, a.opener));
        if (found == nullptr) {
            --m.top;
            if (a.min >= 1) return kStepFail;
            r = Run{pos, after, a.budget, a.flags};
            return kStepRun;
        }
        if (found == pos) {
            // An iteration that matched nothing ends the repetition; the
            // group is not tried without it.
            --m.top;
            r = Run{pos, after, a.budget, a.flags};
            return kStepRun;
        }
        w.phase = kPhaseRest;
        if (a.max - 1 < 1) {
            r = Run{found, after, a.budget, a.flags};
            return kStepRun;
        }
        if (a.budget < 1) { // no level for the next iteration: the group without this one
            m.ctx->limitTouched = 1;
            return kStepFail;
        }
        return atomicIteration(m, a.opener, found, a.budget - 1, a.flags, a.min - 1, a.max - 1, r);
    }
    default: { // kFrameAtomicLazy
        if (found == nullptr) {
            --m.top;
            return kStepFail;
        }
        if (found == pos) {
            --m.top;
            r = Run{pos, afterEnd(ctx, groupEndIndex(ctx, a.opener)), a.budget, a.flags};
            return kStepRun;
        }
        w.wait.min = a.min - 1;
        w.wait.max = a.max - 1;
        w.wait.at = offsetOf(ctx, found);
        return atomicLazyLoop(m, r);
    }
    }
}

Step ownRegExpResumeGroup(Machine& m, Frame& f, Run& r) {
    RegexMatchContext* ctx = m.ctx;
    switch (f.kind) {
    case kFrameCounts: {
        RegexGroupState& s = ctx->groups[f.counts.gid];
        s.minLeft = f.counts.minLeft;
        s.maxLeft = f.counts.maxLeft;
        s.remainingAtMark = f.counts.remainingAtMark;
        s.iterLength = f.counts.iterLength;
        return kStepFail;
    }
    case kFrameSlots:
        restoreSlots(m, f);
        return kStepFail;
    case kFrameEnterPass:
    case kFrameEndPass: {
        if (f.phase == kPhaseAlternative) return nextAlternativeOfPass(m, f, r);
        // The rest after a lazy group failed: one more iteration.
        const FrameKind kind = FrameKind(f.kind);
        const int32_t o = f.pass.opener;
        if (kind == kFrameEndPass && stateOf(ctx, o).maxLeft < 1) {
            RegexGroupState& s = stateOf(ctx, o);
            s.iterLength = f.pass.slotLength;
            s.undoPending = 1;
            return kStepFail;
        }
        return startPass(m, kind, o, f.pass.budget, f.pass.at, f.pass.slotAt, f.pass.slotLength, r);
    }
    case kFrameLeave: {
        RegexGroupState& s = stateOf(ctx, f.pass.opener);
        s.iterLength = f.pass.slotLength;
        s.undoPending = 1;
        return kStepFail;
    }
    case kFrameSubMatch: {
        // The next alternative of the body, or the body failed.
        SubMatchFrame& sub = f.sub;
        const int32_t alt = nextAlternative(ctx, sub.start, ctx->end, groupGid(ctx->code[sub.opener]));
        if (alt >= 0) {
            sub.start = alt + 1;
            ++m.top;
            r = Run{pointerAt(ctx, sub.at), alt + 1, sub.budget, altFlags(ctx->code[alt])};
            return kStepRun;
        }
        ctx->end = sub.savedEnd;
        --m.subMatches;
        return ownRegExpSubMatchDone(m, nullptr, r);
    }
    case kFrameAtomic: {
        // What followed this iteration failed: the group without it, when
        // the minimum allows, with the captures from before it.
        const WaitFrame a = f.wait;
        if (a.min >= 1) return kStepFail;
        for (int32_t i = 1; i <= f.count; ++i) restoreSlots(m, m.frames[m.top - i]);
        r = Run{pointerAt(ctx, a.at), afterEnd(ctx, groupEndIndex(ctx, a.opener)), a.budget, a.flags};
        return kStepRun;
    }
    case kFrameAtomicLazy:
        // The rest after the lazy atomic group failed: one more iteration.
        ++m.top;
        return atomicLazyBody(m, r);
    default:
        return kStepFail;
    }
}

// --- facts kept in the program -----------------------------------------------

uint8_t* ownRegExpEmitGroupFacts(RegexInstruction* code, int32_t count, uint8_t* from, const uint8_t* objectEnd) {
    uint8_t* at = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(from) + 7) & ~uintptr_t(7));
    // The tests of the matcher itself, asked once per byte value: a context
    // that sees the whole program and a text of one byte (or none).
    RegexMatchContext ctx{};
    ctx.code = code;
    ctx.end = count;
    ctx.programEnd = count;
    const ProgramView v(code, count);
    for (int32_t o = 0; o < count; ++o) {
        RegexInstruction& op = code[o];
        if (op.opcode != OP_GROUP && op.opcode != OP_CAPTURE && op.opcode != OP_OPTGROUP) continue;
        op.ptr = nullptr;
        const int32_t gid = groupGid(op);
        if (!validGid(gid) || !v.hasGroupEnd(o)) continue;
        const int32_t e = v.groupEnd(o);
        int32_t n = 1;
        for (int32_t a = v.nextAlternative(o + 1, e, gid); a >= 0; a = v.nextAlternative(a + 1, e, gid)) ++n;
        const size_t bytes = sizeof(GroupFacts) + size_t(n) * sizeof(AlternativeFacts);
        if (at > objectEnd || size_t(objectEnd - at) < bytes) break;
        auto* g = reinterpret_cast<GroupFacts*>(at);
        g->count = n;
        g->unused = 0;
        auto* alt = reinterpret_cast<AlternativeFacts*>(g + 1);
        int32_t start = o + 1;
        bool fits = true;
        for (int32_t k = 0; k < n; ++k) {
            AlternativeFacts& f = alt[k];
            f = AlternativeFacts{start, alternativeFlags(&ctx, o, start), AsciiSet{}, 0, 1, 0, 0, 0};
            uint8_t byte = 0;
            ctx.textEnd = &byte;
            f.decided = alternativeCannotStart(&ctx, o, start, &byte) ? 1 : 0;
            ctx.textEnd = &byte + 1;
            bool may[256];
            int32_t high = 0;
            for (uint32_t c = 0; c < 256; ++c) {
                byte = uint8_t(c);
                may[c] = !alternativeCannotStart(&ctx, o, start, &byte);
                if (!may[c]) continue;
                if (c < 0x80) f.first.w[c >> 6] |= uint64_t(1) << (c & 63);
                else if (high++ == 0) f.highByte = uint8_t(c);
            }
            // From 0x80 up an alternative takes every byte (a class), one
            // (a literal) or none; the record says which.
            f.highAll = high == 128 ? 1 : 0;
            f.highOne = high == 1 ? 1 : 0;
            for (uint32_t c = 0; c < 256; ++c) fits = fits && f.mayBeginWith(uint8_t(c)) == may[c];
            const int32_t next = v.nextAlternative(start, e, gid);
            start = next + 1;
        }
        if (!fits) continue;
        op.ptr = g;
        at += bytes;
    }
    return at;
}

void ownRegExpUndoFrame(Machine& m, const Frame& f) {
    RegexMatchContext* ctx = m.ctx;
    switch (f.kind) {
    case kFrameSlots:
        restoreSlots(m, f);
        break;
    case kFrameCounts: {
        RegexGroupState& s = ctx->groups[f.counts.gid];
        s.minLeft = f.counts.minLeft;
        s.maxLeft = f.counts.maxLeft;
        s.remainingAtMark = f.counts.remainingAtMark;
        s.iterLength = f.counts.iterLength;
        break;
    }
    case kFrameEnterPass: {
        const RegexInstruction& op = ctx->code[f.pass.opener];
        if (op.opcode == OP_CAPTURE) ctx->slots[captureSlot(op)] = slotValue(f.pass.slotAt, f.pass.slotLength, ctx);
        break;
    }
    default:
        break;
    }
}

} // namespace zel::rx
