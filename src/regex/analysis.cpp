// Post-compile analysis: the fixed length of look-behind bodies, the tail
// literal and the prefilter mode (compile.cpp calls them; the search driver
// reads the results from the program header).
//
// All three are conservative: when in doubt they give no information (-1,
// 0), never a promise that a match could break.
//
// Lengths are counted in characters, as the matcher steps back by
// characters: an OP_STRING counts the UTF-8 characters of its bytes (an
// invalid byte is one character), "\C" counts one. Option groups and
// conditionals are measured as units like the other groups, so that an
// alternative inside one is not taken for an alternative of the whole
// look-behind; a conditional has a fixed length only when both of its
// branches (an absent no-branch is empty) have the same one. A repeat
// {0,0} takes back the atom it follows.
#include "regex/compile.h"
#include "regex/program.h"
#include "regex/program_view.h"
#include "regex/utf8.h"

using namespace zel::rx;

namespace {

int64_t stringChars(const RegexInstruction& in) {
    const uint8_t* s = stringBytes(in);
    const int32_t n = stringLength(in);
    int64_t chars = 0;
    for (int32_t i = 0; i < n;) {
        uint32_t cp;
        int32_t k = ownDecodeUtf8(s + i, n - i, &cp);
        i += k < 1 ? 1 : k;
        ++chars;
    }
    return chars;
}

constexpr int64_t kLengthLimit = INT32_MAX;

} // namespace

int32_t ownBodyFixedLength(const RegexInstruction* opener, int32_t L) {
    if (L < 1) return 0;
    const ProgramView body(opener + 1, L);
    int64_t total = 0, last = 0, first = 0;
    bool seenAlt = false;
    for (int32_t i = 0; i < L; i = body.next(i)) {
        const RegexInstruction& in = body[i];
        switch (in.opcode) {
        case OP_CHAR: case OP_SHORTHAND: case OP_CODEPOINT: case OP_UCATEGORY: case OP_URANGE:
        case OP_USCRIPT: case OP_GRAPHEME: case OP_ANYBYTE:
            total += 1;
            last = 1;
            break;
        case OP_STRING:
            total += stringChars(in);
            break;
        case OP_CLASS:
            total += 1;
            last = 1;
            break;
        case OP_REPEAT: case OP_REPEAT_LAZY:
            // The atom was counted once; {0,0} takes it back.
            total += int64_t(repeatMin(in) - 1) * last;
            break;
        case OP_LOOKBEHIND: case OP_NLOOKBEHIND: case OP_LOOKAHEAD: case OP_NLOOKAHEAD:
            break;
        case OP_CAPTURE: case OP_GROUP: case OP_ATOMIC: case OP_OPTGROUP: case OP_COND: {
            int32_t r = ownBodyFixedLength(&in, bodyLength(in));
            if (r < 0) return -1;
            if (in.opcode == OP_COND && r != 0) {
                // Without a no-branch the conditional may match nothing.
                const ProgramView group(&in, bodyLength(in) + 1);
                if (group.nextAlternative(ProgramView::bodyStart(0), group.size(), groupGid(in)) < 0) return -1;
            }
            total += r;
            last = r;
            break;
        }
        case OP_ALT:
            if (!seenAlt) {
                first = total;
                seenAlt = true;
            } else if (total != first) {
                return -1;
            }
            total = 0;
            last = 0;
            break;
        default:
            break;
        }
        if (total > kLengthLimit) return -1;
    }
    if (seenAlt && total != first) return -1;
    return int32_t(total);
}

int32_t ownTailLiteral(const RegexInstruction* code, int32_t count, int32_t candidate) {
    if (candidate < 0) return candidate;
    for (int32_t i = candidate + 1; i < count; ++i)
        if (!isRepeatOp(code[i].opcode)) return kNoTail;
    return candidate;
}

int32_t ownPrefilterMode(const RegexInstruction* code, int32_t count, int32_t tail) {
    auto isLiteral = [&](int32_t i) { return code[i].opcode == OP_CHAR || code[i].opcode == OP_STRING; };
    bool anyAlt = false;
    for (int32_t i = 0; i < count; ++i)
        if (code[i].opcode == OP_ALT) anyAlt = true;
    if (tail != kNoTailAlternation && count >= 1 && isLiteral(0) && !anyAlt &&
        !(count >= 2 && isRepeatOp(code[1].opcode) && repeatMin(code[1]) == 0))
        return kPrefilterLeadingLiteral;
    if (count >= 3 && (count & 1) == 1) {
        bool plain = true;
        for (int32_t i = 1; i < count && plain; i += 2)
            plain = code[i].opcode == OP_ALT && isLiteral(i - 1) && isLiteral(i + 1);
        if (plain) return kPrefilterLiteralAlternation;
    }
    return kPrefilterNone;
}
