// TEST AND FUZZ SUPPORT ONLY: a structural check of a compiled regular-
// expression program, used by the compiler tests and the compile fuzzer.
// It checks what the matcher relies on: the header fields, every opcode,
// class member counts, group nesting and gids, quantifier placement, the
// literal pool and the tail literal, all inside the object's size.
#ifndef ZELCH_TESTS_REGEX_PROGRAM_CHECK_H
#define ZELCH_TESTS_REGEX_PROGRAM_CHECK_H

#include <cstdint>
#include <string>
#include <vector>

#include "regex/program.h"

namespace zeltest {

// Empty when the program is well formed, else the first fault found.
inline std::string checkProgram(const ZelRegexProgram* program, int64_t size) {
    using namespace zel::rx;
    const ProgramHeader* h = header(program);
    auto at = [](int32_t i, const char* what) { return "instruction " + std::to_string(i) + ": " + what; };
    if (h->magic != kMagic) return "no magic";
    int32_t n = h->instrCount;
    // The count is checked before any instruction is read, because everything below indexes
    // c[0..n). Widening to 64 bits keeps 24 * n from overflowing for a corrupt count.
    if (n < 0 || kFixedSize + 24 * int64_t(n) > size) return "instrCount outside the object";
    if (h->slotCount < 1 || h->slotCount > kMaxGroups) return "slotCount";
    if (h->matchLimit != kDefaultMatchLimit || h->outputFormat != 1) return "matchLimit/outputFormat";
    if (h->prefilterMode < 0 || h->prefilterMode > 2) return "prefilterMode";
    const RegexInstruction* c = code(program);
    const uint8_t* poolStart = reinterpret_cast<const uint8_t*>(c + n);
    // Strings must lie back to back in instruction order, starting right after the last
    // instruction. With lengths 3 and 2 they have to sit at pool offsets 0 and 3.
    const uint8_t* poolNext = poolStart;
    const uint8_t* objectEnd = reinterpret_cast<const uint8_t*>(program) + size;

    // Stack of the groups around the current instruction, innermost last; end is the index where
    // the group's OP_END must stand.
    struct Open { int32_t index, end; };
    std::vector<Open> open;
    auto isRepeat = [&](int32_t i) { return c[i].opcode == OP_REPEAT || c[i].opcode == OP_REPEAT_LAZY; };
    auto isMember = [](uint32_t op) {
        return op == OP_CHAR || op == OP_CODEPOINT || op == OP_RANGE || op == OP_SHORTHAND || op == OP_UCATEGORY ||
               op == OP_URANGE || op == OP_USCRIPT;
    };
    // A quantifier at i is accepted only when this equals i. It goes back to -1 after a
    // quantifier, an opener, an alternative or a flag change, so none of these can be repeated.
    int32_t lastAtomEnd = -1; // index just after the last atom (class members included)
    for (int32_t i = 0; i < n; ++i) {
        const RegexInstruction& in = c[i];
        while (!open.empty() && open.back().end < i) open.pop_back();
        if (in.opcode < OP_CHAR || in.opcode > OP_GRAPHEME) return at(i, "opcode");
        if (in.opcode == OP_RANGE) return at(i, "range outside a class");
        if (isRepeat(i)) {
            // Rejecting i == 0 here also keeps the c[i - 1] read below inside the array.
            if (i == 0 || lastAtomEnd != i) return at(i, "quantifier without an atom before it");
            if (c[i - 1].opcode == OP_STRING) return at(i, "repeated OP_STRING");
            if (in.w1 < 0 || in.w1 > in.w2 || in.w2 > kUnbounded) return at(i, "bounds");
            lastAtomEnd = -1;
            continue;
        }
        lastAtomEnd = -1;
        switch (in.opcode) {
        case OP_CLASS: {
            // The sum is 64-bit so that a huge member count cannot wrap around and pass.
            if (in.w2 < 1 || int64_t(i) + in.w2 >= n) return at(i, "class members");
            for (int32_t k = 1; k <= in.w2; ++k) {
                const RegexInstruction& m = c[i + k];
                if (!isMember(m.opcode)) return at(i + k, "class member opcode");
                if (m.opcode == OP_RANGE && uint32_t(m.w1) > uint32_t(m.w2)) return at(i + k, "reversed range");
                if (m.opcode == OP_USCRIPT && (m.ptr == nullptr || m.w3 < 1)) return at(i + k, "script table");
                // A member group counts its starting member and must end within the class: with w2
                // = 4 and k = 3, size 2 ends at member 4 and passes, size 3 would need member 5.
                if (isMemberGroupStart(m.w3) && (memberGroupSize(m.w3) < 2 || k + memberGroupSize(m.w3) - 1 > in.w2))
                    return at(i + k, "member group size");
            }
            // Skips the members, which the outer loop would judge as atoms, rejecting each
            // OP_RANGE. For a class at 2 with 3 members, i becomes 5 and a quantifier may follow
            // at 6.
            i += in.w2;
            lastAtomEnd = i + 1;
            break;
        }
        case OP_STRING: {
            const uint8_t* p = static_cast<const uint8_t*>(in.ptr);
            if (in.w2 < 2) return at(i, "string length");
            if (p != poolNext || p + in.w2 > objectEnd) return at(i, "string outside the pool");
            poolNext = p + in.w2;
            lastAtomEnd = i + 1;
            break;
        }
        case OP_ASSERT:
            if (in.w1 == kAssertLineStart && i != 0) return at(i, "line-start assertion not first");
            lastAtomEnd = i + 1;
            break;
        case OP_ALT: {
            // An alternative carries the innermost open group's w1 exactly as stored, sign
            // included, or 0 at the top level.
            int32_t want = open.empty() ? 0 : c[open.back().index].w1;
            if (in.w1 != want) return at(i, "alternative's gid");
            break;
        }
        case OP_USCRIPT:
            if (in.ptr == nullptr || in.w3 < 1) return at(i, "script table");
            lastAtomEnd = i + 1;
            break;
        case OP_BACKREF:
            if (in.w1 < 1) return at(i, "back-reference number");
            lastAtomEnd = i + 1;
            break;
        case OP_END: {
            if (open.empty() || open.back().end != i) return at(i, "end without its opener");
            if (in.w1 != c[open.back().index].w1) return at(i, "end's gid");
            open.pop_back();
            lastAtomEnd = i + 1;
            break;
        }
        case OP_SETFLAGS:
            break;
        default:
            if (isGroupOpener(in.opcode)) {
                // w2 is the body length: an opener at 4 with w2 = 3 has its body at 5 to 7 and its
                // OP_END at 8.
                int64_t e = int64_t(i) + in.w2 + 1;
                if (in.w2 < 0 || e >= n || c[e].opcode != OP_END) return at(i, "group end");
                // An inner group must close strictly before the OP_END of the group around it.
                if (!open.empty() && e >= open.back().end) return at(i, "groups do not nest");
                // Atomic groups and the openers up to OP_NLOOKAHEAD store their gid negated, so a
                // positive w1 there fails the range check below. This depends on the numeric order
                // of the opcodes.
                bool negative = in.opcode == OP_ATOMIC || in.opcode <= OP_NLOOKAHEAD;
                int32_t gid = negative ? -in.w1 : in.w1;
                if (gid < 1 || gid > 999) return at(i, "gid");
                // Slot 0 holds the whole match, so captures are numbered from 1.
                if (in.opcode == OP_CAPTURE && (in.w3 < 1 || in.w3 >= h->slotCount)) return at(i, "capture number");
                if ((in.opcode == OP_LOOKBEHIND || in.opcode == OP_NLOOKBEHIND) && in.w3 < 0) return at(i, "width");
                if (in.opcode == OP_COND) {
                    // The condition is the first instruction of the body; with an empty body c[i +
                    // 1] would be the group's own OP_END.
                    uint32_t cond = in.w2 >= 1 ? c[i + 1].opcode : 0;
                    if (cond != OP_BACKREF && !(cond >= OP_LOOKBEHIND && cond <= OP_NLOOKAHEAD))
                        return at(i, "condition");
                }
                open.push_back({i, int32_t(e)});
            } else {
                lastAtomEnd = i + 1; // single-instruction atoms
            }
            break;
        }
    }
    if (!open.empty()) return "unclosed group";
    int32_t t = h->tailLiteral;
    // Besides an instruction index, -1 and -2 are accepted. The range has to be settled before
    // c[t] is read.
    if (t < -2 || t >= n) return "tailLiteral";
    if (t >= 0 && c[t].opcode != OP_CHAR && c[t].opcode != OP_STRING) return "tailLiteral is no literal";
    return "";
}

} // namespace zeltest

#endif
