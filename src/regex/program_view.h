// A read-only view of a program's instruction array with the structural
// questions every pass asks: where a group ends, what comes after an item
// and its quantifier, which alternative comes next. next() is the one
// sibling walker: it steps over an instruction together with what belongs
// to it (a class with its members, a group with its body and OP_END), so a
// loop  for (i = from; i < to; i = v.next(i))  visits the items of one
// level. Every answer stays within [0, size()] for any contents, so a pass
// may walk a malformed program without reading outside it.
#ifndef ZELCH_REGEX_PROGRAM_VIEW_H
#define ZELCH_REGEX_PROGRAM_VIEW_H

#include <stdint.h>

#include "regex/program.h"
#include "zelch.h"

namespace zel::rx {

class ProgramView {
public:
    ProgramView(const RegexInstruction* code, int32_t count) : code_(code), count_(count < 0 ? 0 : count) {}
    explicit ProgramView(const ZelRegexProgram* p) : ProgramView(code(p), header(p)->instrCount) {}

    int32_t size() const { return count_; }
    const RegexInstruction* data() const { return code_; }
    const RegexInstruction& operator[](int32_t i) const { return code_[i]; }
    uint32_t op(int32_t i) const { return code_[i].opcode; }
    bool inRange(int32_t i) const { return i >= 0 && i < count_; }

    // The instruction after the one at i and all that belongs to it: the
    // members of an OP_CLASS, the body and OP_END of a group. A count that
    // is negative or runs past the end gives i + 1 or size().
    int32_t next(int32_t i) const {
        const RegexInstruction& in = code_[i];
        int32_t n = 0;
        if (in.opcode == OP_CLASS) n = classMemberCount(in);
        else if (isGroupOpener(in.opcode)) n = bodyLength(in) + 1;
        if (n <= 0) return i + 1;
        return n >= count_ - i ? count_ : i + 1 + n;
    }

    // Index of the OP_END of the group whose opener is at o (unchecked:
    // may be >= size() in a malformed program; see hasGroupEnd).
    int32_t groupEnd(int32_t o) const { return o + 1 + bodyLength(code_[o]); }
    // The group at o has its OP_END inside the program.
    bool hasGroupEnd(int32_t o) const {
        const int32_t L = bodyLength(code_[o]);
        return L >= 0 && L < count_ - o - 1 && code_[o + 1 + L].opcode == OP_END;
    }
    // The first body instruction of the group at o.
    static int32_t bodyStart(int32_t o) { return o + 1; }

    // The quantifier right after the item at i (after a class's members,
    // after a group's OP_END), when it lies before stop; else -1.
    int32_t quantifierOf(int32_t i, int32_t stop) const {
        const int32_t q = next(i);
        return q < stop && q < count_ && isRepeatOp(code_[q].opcode) ? q : -1;
    }
    int32_t quantifierOf(int32_t i) const { return quantifierOf(i, count_); }
    // The instruction after the item at i and its quantifier, if any.
    int32_t afterItem(int32_t i, int32_t stop) const {
        const int32_t q = quantifierOf(i, stop);
        return q >= 0 ? q + 1 : next(i);
    }
    int32_t afterItem(int32_t i) const { return afterItem(i, count_); }
    // The quantifier's bounds for the item at i: {1,1} when it has none.
    int32_t itemMin(int32_t i) const {
        const int32_t q = quantifierOf(i);
        return q >= 0 ? repeatMin(code_[q]) : 1;
    }
    int32_t itemMax(int32_t i) const {
        const int32_t q = quantifierOf(i);
        return q >= 0 ? repeatMax(code_[q]) : 1;
    }

    bool isLookAround(int32_t i) const { return isLookAroundOp(code_[i].opcode); }
    bool isGroup(int32_t i) const { return isGroupOpener(code_[i].opcode); }

    // Index of the next OP_ALT of gid in [from, stop), stepping over nested
    // groups and classes whole, or -1. gid 0 is the top level.
    int32_t nextAlternative(int32_t from, int32_t stop, int32_t gid) const {
        if (stop > count_) stop = count_;
        for (int32_t i = from; i < stop; i = next(i))
            if (code_[i].opcode == OP_ALT && altGid(code_[i]) == gid) return i;
        return -1;
    }

    // The options an alternative starting at i (the first instruction
    // after an OP_ALT, or the start of a body) of the group gid begins
    // with, given the options at the start of the first alternative.
    uint32_t alternativeFlags(int32_t i, int32_t gid, uint32_t first) const {
        if (i >= 1 && i - 1 < count_ && code_[i - 1].opcode == OP_ALT && altGid(code_[i - 1]) == gid)
            return altFlags(code_[i - 1]);
        return first;
    }

private:
    const RegexInstruction* code_;
    int32_t count_;
};

} // namespace zel::rx

#endif
