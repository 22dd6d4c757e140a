// The pattern compiler: zelsRegExpGetSize and zelsRegExpInit.
//
// Method. A short pre-scan checks the parentheses and counts the capturing
// groups; then one left-to-right pass emits instructions straight into the
// program's code array. There is no syntax tree: a group's opener is
// patched when its ")" is reached (until then the opener holds openDepth
// and openGid, program.h), and a few local rewrites happen as instructions are
// emitted (literal runs, runs of one dot or class escape, trivial "(?:...)"
// groups, one-member brackets). Brackets and properties are compile_brackets.cpp,
// the look-behind lengths, tail literal and prefilter mode analysis.cpp.
//
// Safety. The pattern is read only up to its terminating zero: every
// look-ahead compares one byte at a time and stops at the first mismatch,
// and the zero matches none of the bytes looked for. A pattern that ends in
// the middle of an escape ("\" or "\c" as its last bytes, inside or outside
// a bracket) is refused with zelErrRegExpEscape at that backslash. The
// program's magic is cleared before anything else is written and set only
// when compilation has succeeded, so a failed compilation never leaves an
// object that a search would take for a program.
//
// Size. Every construct emits at most one instruction per pattern byte,
// except the line-start assertion placed before a leading ".*" / ".+",
// which is why the program has room for one instruction more than the
// pattern has bytes; an OP_STRING of k >= 2 bytes costs 24 + k bytes of the
// 24 k its bytes pay for, so the pool fits as well.
#include <string.h>

#include "core/block.h"
#include "core/checks.h"
#include "core/impl.h"
#include "regex/automaton.h"
#include "regex/compile.h"
#include "regex/match.h"
#include "regex/prefilter.h"
#include "regex/program.h"
#include "regex/program_view.h"
#include "regex/syntax.h"

using namespace zel::rx;
using namespace zel::rx::syntax;

int32_t ownCompareN(const uint8_t* a, const char* b, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (a[i] != uint8_t(b[i])) return 1;
    return 0;
}

int32_t ownIsQuantifierAt(const uint8_t* p) {
    if (*p == '*' || *p == '+' || *p == '?') return 1;
    if (*p != '{') return 0;
    ++p;
    while (isDigit(*p)) ++p;
    if (*p == ',') {
        ++p;
        while (isDigit(*p)) ++p;
    }
    return *p == '}' ? 1 : 0;
}

namespace {

constexpr int64_t kMaxPatternLen = (INT32_MAX - (kFixedSize + 24)) / 24;

int32_t capAdd(int32_t a, int32_t b) {
    int64_t s = int64_t(a) + int64_t(b);
    return s > kUnbounded ? kUnbounded : int32_t(s);
}

// Decimal digit strings stop growing at kUnbounded and never wrap.
int32_t accumulate(int32_t v, uint8_t digit) {
    int64_t n = int64_t(v) * 10 + (digit - '0');
    return n > kUnbounded ? kUnbounded : int32_t(n);
}

// Option letter -> bit, 0 for a byte that is none.
uint32_t optionBit(uint8_t c) {
    switch (c) {
    case 's': return kOptDotAll;
    case 'm': return kOptMultiLine;
    case 'i': return kOptCaseless;
    case 'x': return kOptExtended;
    case 'g': return kOptGlobal;
    default: return 0;
    }
}

// ---- pre-scan ------------------------------------------------------------

// Checks the parentheses and counts the capturing groups. The depth that a
// "(" reaches is tested before its flags are saved; the second level that
// "(?(" opens for its condition is not tested, so the deepest save is at
// index kMaxDepth, inside the stack.
ZelResult prescan(const uint8_t* pat, int32_t len, uint32_t flags, int32_t* slotsOut, int32_t* errPos) {
    uint32_t stack[kFlagStackSize];
    int32_t depth = 0;
    int32_t captures = 0;
    int32_t p = 0;
    while (pat[p] != 0) {
        uint8_t c = pat[p];
        if (c == '\\') {
            if (pat[p + 1] == 'Q') {
                int32_t r = quoteEnd(pat, p + 2);
                p = pat[r] == 0 ? r : r + 2;
            } else {
                p += escapeLength(pat, p);
            }
            continue;
        }
        if (c == '[') {
            // An unclosed bracket is the main pass's error; only an unclosed
            // "\Q" inside one is reported here.
            const BracketEnd b = bracketEnd(pat, p, len);
            if (b.quoteUnclosed) {
                *errPos = len;
                return zelErrRegExpBracket;
            }
            p = b.end;
            continue;
        }
        if (c == '#' && (flags & kOptExtended)) {
            p = lineCommentEnd(pat, p);
            continue;
        }
        if (c == '(') {
            if (depth + 1 > kMaxDepth) {
                *errPos = p;
                return zelErrRegExpStructure;
            }
            stack[depth++] = flags;
            if (pat[p + 1] != '?') {
                if (++captures > kMaxCaptures) {
                    *errPos = p;
                    return zelErrRegExpStructure;
                }
                ++p;
                continue;
            }
            uint8_t c2 = pat[p + 2];
            if (c2 == '#') {
                const int32_t r = groupCommentEnd(pat, p);
                if (r < 0) {
                    *errPos = len;
                    return zelErrRegExpStructure;
                }
                --depth;
                p = r + 1;
            } else if (c2 == '-' || c2 == 'i' || c2 == 'm' || c2 == 's' || c2 == 'x') {
                uint32_t f = flags;
                const int32_t r = optionLetters(pat, p + 2, &f);
                if (pat[r] == ')') {
                    flags = f;
                    --depth;
                    p = r + 1;
                } else if (pat[r] == ':') {
                    flags = f;
                    p = r + 1;
                } else {
                    p = r;
                }
            } else if (c2 == '(') {
                stack[depth++] = flags; // the condition's own level
                p += 3;
            } else {
                p += 2;
            }
            continue;
        }
        if (c == ')') {
            if (depth == 0) {
                *errPos = p;
                return zelErrRegExpStructure;
            }
            flags = stack[--depth];
            ++p;
            continue;
        }
        ++p;
    }
    if (depth != 0) {
        *errPos = len;
        return zelErrRegExpStructure;
    }
    *slotsOut = captures + 1;
    return zelOk;
}

// ---- emission helpers ----------------------------------------------------

// A literal at top level becomes the tail candidate while one is possible.
void markLiteral(CompileState* st, int32_t index) {
    if (st->depth == 0 && st->tail != kNoTailAlternation) {
        st->tail = index;
        literalFlags(st->code[index]) = int32_t(st->flags);
    }
}

int32_t emitLiteral(CompileState* st, int32_t start, int32_t n) {
    int32_t index = st->count;
    if (n == 1) {
        charByte(*emit(st, OP_CHAR)) = st->pattern[start];
    } else {
        RegexInstruction* in = emit(st, OP_STRING);
        stringLength(*in) = n;
        in->ptr = st->pattern + start;
    }
    return index;
}

void flush(CompileState* st) {
    if (st->pending == 0) return;
    int32_t index = emitLiteral(st, st->pos - st->pending, st->pending);
    st->pending = 0;
    markLiteral(st, index);
}

void emitChar(CompileState* st, int32_t value) {
    int32_t index = st->count;
    charByte(*emit(st, OP_CHAR)) = value;
    markLiteral(st, index);
}

// Skips what emits nothing and cannot change the meaning of a following
// quantifier: white space and "#" comments in extended mode, "(?#...)"
// comments, "\E", "\Q\E", "(?)" and the two option settings that emit
// nothing, "(?x)" and "(?-x)" (followed here, since they decide whether
// the white space after them is skipped). Used where the compiler decides
// by whether a quantifier comes next, so that such text between an atom
// and its quantifier does not change what the quantifier repeats.
int32_t skipNothing(const CompileState* st, int32_t p) {
    const uint8_t* pat = st->pattern;
    uint32_t flags = st->flags;
    for (;;) {
        if (flags & kOptExtended) {
            if (isXSpace(pat[p])) {
                ++p;
                continue;
            }
            if (pat[p] == '#') {
                p = lineCommentEnd(pat, p);
                continue;
            }
        }
        if (pat[p] == '(' && pat[p + 1] == '?') {
            if (pat[p + 2] == '#') {
                const int32_t r = groupCommentEnd(pat, p);
                if (r < 0) return p;
                p = r + 1;
                continue;
            }
            if (pat[p + 2] == ')') {
                p += 3;
                continue;
            }
            if (pat[p + 2] == 'x' && pat[p + 3] == ')') {
                flags |= kOptExtended;
                p += 4;
                continue;
            }
            if (pat[p + 2] == '-' && pat[p + 3] == 'x' && pat[p + 4] == ')') {
                flags &= ~uint32_t(kOptExtended);
                p += 5;
                continue;
            }
        }
        if (pat[p] == '\\' && pat[p + 1] == 'E') {
            p += 2;
            continue;
        }
        if (pat[p] == '\\' && pat[p + 1] == 'Q' && pat[p + 2] == '\\' && pat[p + 3] == 'E') {
            p += 4;
            continue;
        }
        return p;
    }
}

bool quantifierFollows(const CompileState* st, int32_t p) {
    return ownIsQuantifierAt(st->pattern + skipNothing(st, p)) != 0;
}

bool lastIsMember(const CompileState* st) { return st->classEnd >= 0 && st->count == st->classEnd; }

// "." and the class escapes. A run of the same one becomes one counted
// repeat: when the previous atom is this escape the new one becomes its
// repeat {2,2} ({1,1} when a quantifier follows, which then merges into it);
// when the previous atom is this escape with its quantifier, the quantifier
// grows by one (or stays when a quantifier follows, which merges if one
// repeat means the same as the two, see mergeRun). Growing by one keeps a
// lazy repeat lazy: X{m,n}? X is X{m+1,n+1}?.
void emitShorthand(CompileState* st, int32_t letter, int32_t after) {
    int32_t q = skipNothing(st, after);
    bool quant = ownIsQuantifierAt(st->pattern + q) != 0;
    RegexInstruction* code = st->code;
    int32_t n = st->count;
    if (n >= 1 && code[n - 1].opcode == OP_SHORTHAND && shorthandLetter(code[n - 1]) == letter && !lastIsMember(st)) {
        RegexInstruction* r = emit(st, OP_REPEAT);
        repeatMin(*r) = repeatMax(*r) = quant ? 1 : 2;
        if (quant) st->runQuantifier = q;
        return;
    }
    if (n >= 2 && isRepeatOp(code[n - 1].opcode) && code[n - 2].opcode == OP_SHORTHAND &&
        shorthandLetter(code[n - 2]) == letter && !(st->classEnd >= 0 && n - 1 == st->classEnd)) {
        if (quant) {
            st->runQuantifier = q;
        } else {
            repeatMin(code[n - 1]) = capAdd(repeatMin(code[n - 1]), 1);
            repeatMax(code[n - 1]) = capAdd(repeatMax(code[n - 1]), 1);
        }
        return;
    }
    shorthandLetter(*emit(st, OP_SHORTHAND)) = letter;
}

// Merges the quantifier {lo,hi} (lazy or not) of the last escape of a run
// into the run's repeat r, X{m,n} + X{lo,hi} -> one repeat of X, when the
// one repeat tries the same total counts in the same order as the two; a
// single escape matches exactly one character, so only the order of the
// totals decides what matches. False (r unchanged) when no single repeat
// does. Two greedy repeats try the totals from the largest down, two lazy
// ones from the smallest up, and a repeat with one count adds that count to
// the other's range. Mixed, the totals come in neither order (X{0,2} X{0,2}?
// tries 2, 3, 4, 1, 0), except that an unbounded greedy repeat leaves the
// lazy one only ever at its minimum (X* X{1,3}? = X{1,}) and a greedy
// unbounded second takes all that a lazy first leaves at its minimum
// (X{0,2}? X+ = X{1,}); both are greedy unbounded repeats.
bool mergeRun(RegexInstruction* r, int32_t lo, int32_t hi, bool lazy) {
    bool lazy1 = r->opcode == OP_REPEAT_LAZY;
    bool fixed1 = repeatMin(*r) == repeatMax(*r);
    bool fixed2 = lo == hi;
    uint32_t op;
    if (fixed1 && fixed2) op = OP_REPEAT; // one count, which no order changes
    else if (fixed1) op = lazy ? OP_REPEAT_LAZY : OP_REPEAT;
    else if (fixed2 || lazy1 == lazy) op = r->opcode;
    else if ((!lazy1 && repeatMax(*r) == kUnbounded) || (lazy1 && hi == kUnbounded)) op = OP_REPEAT;
    else return false;
    r->opcode = op;
    repeatMin(*r) = capAdd(repeatMin(*r), lo);
    repeatMax(*r) = capAdd(repeatMax(*r), hi);
    return true;
}

// Index of the opener of the group whose OP_END is at e.
int32_t openerOf(const CompileState* st, int32_t e) {
    for (int32_t i = e - 1; i >= 0; --i) {
        const RegexInstruction& in = st->code[i];
        if (isGroupOpener(in.opcode) && groupGid(in) == endGid(st->code[e]) && i + bodyLength(in) + 1 == e) return i;
    }
    return -1;
}

// ---- quantifiers ---------------------------------------------------------

ZelResult parseQuantifier(CompileState* st) {
    const uint8_t* pat = st->pattern;
    int32_t q = st->pos;

    // The quantifier takes the last literal byte alone.
    bool fromRun = st->pending > 0;
    if (st->pending > 0) {
        int32_t start = q - st->pending;
        if (st->pending >= 3) {
            emitLiteral(st, start, st->pending - 1);
        } else if (st->pending == 2) {
            emitLiteral(st, start, 1);
        }
        emitLiteral(st, q - 1, 1);
        st->pending = 0;
    } else if (st->count > 0 && st->code[st->count - 1].opcode == OP_STRING) {
        // A literal run already emitted (a quoted run, or a run that white
        // space or a comment ended): split off its last byte, since an
        // OP_STRING is never repeated.
        RegexInstruction* s = &st->code[st->count - 1];
        const uint8_t* bytes = static_cast<const uint8_t*>(s->ptr);
        int32_t n = stringLength(*s);
        if (n == 2) {
            s->opcode = OP_CHAR;
            charByte(*s) = bytes[0];
            stringLength(*s) = 0;
            s->ptr = nullptr;
        } else {
            stringLength(*s) = n - 1;
        }
        charByte(*emit(st, OP_CHAR)) = bytes[n - 1];
    }

    // Bounds.
    int32_t lo = 0, hi = kUnbounded;
    int32_t p = q + 1;
    switch (pat[q]) {
    case '*': break;
    case '+': lo = 1; break;
    case '?': hi = 1; break;
    default: { // '{', already checked by ownIsQuantifierAt
        int32_t v = 0;
        while (isDigit(pat[p])) {
            v = accumulate(v, pat[p]);
            ++p;
        }
        lo = v;
        if (pat[p] == ',') {
            int32_t afterComma = ++p;
            bool haveMax = isDigit(pat[p]);
            v = 0;
            while (isDigit(pat[p])) {
                v = accumulate(v, pat[p]);
                ++p;
            }
            hi = haveMax ? v : kUnbounded;
            if (haveMax && hi > kMaxBound) return fail(st, zelErrRegExpQuantifier, afterComma);
        } else {
            hi = lo;
        }
        if (lo > kMaxBound || lo > hi) return fail(st, zelErrRegExpQuantifier, q + 1);
        ++p; // the "}"
        break;
    }
    }
    bool lazy = pat[p] == '?';

    // What it repeats.
    if (st->count == 0) return fail(st, zelErrRegExpQuantifier, q);
    RegexInstruction* last = &st->code[st->count - 1];
    if (q == st->runQuantifier) {
        // The quantifier of the last escape of a run: it merges into the
        // run's repeat, or the escape is emitted on its own to take it.
        st->runQuantifier = -1;
        if (mergeRun(last, lo, hi, lazy)) {
            st->pos = lazy ? p + 1 : p;
            return zelOk;
        }
        int32_t letter = shorthandLetter(st->code[st->count - 2]);
        last = emit(st, OP_SHORTHAND);
        shorthandLetter(*last) = letter;
    } else if (isRepeatOp(last->opcode)) {
        uint8_t before = pat[q - 1];
        if (before == '*' || before == '+' || before == '?' || before == '}')
            return fail(st, zelErrRegExpQuantifier, q);
        last->opcode = OP_REPEAT;
        repeatMin(*last) = capAdd(repeatMin(*last), lo);
        repeatMax(*last) = capAdd(repeatMax(*last), hi);
        st->pos = lazy ? p + 1 : p;
        // The atom before the merged quantifier came from no pending run.
        int32_t atom = st->count - 2;
        bool member = st->classEnd >= 0 && st->count - 1 == st->classEnd;
        if (!member && atom >= 0 && (st->code[atom].opcode == OP_CHAR || st->code[atom].opcode == OP_CODEPOINT) &&
            st->tail != kNoTailAlternation)
            st->tail = kNoTail;
        return zelOk;
    }
    if (last->opcode == OP_ALT || isGroupOpener(last->opcode) || last->opcode == OP_SETFLAGS)
        return fail(st, zelErrRegExpQuantifier, q);
    st->pos = lazy ? p + 1 : p;

    if (last->opcode == OP_END) {
        int32_t e = st->count - 1;
        if (endMark(*last) == 1) endMark(*last) = -1;
        int32_t o = openerOf(st, e);
        if (o >= 0 && isLookAroundOp(st->code[o].opcode)) {
            // A repeated look-around is tested once, or not at all.
            if (lo == 0) {
                st->count = o;
                if (st->classEnd > st->count) st->classEnd = st->classStart = -1;
            }
            return zelOk;
        }
    }

    bool member = lastIsMember(st);
    int32_t atom = st->count - 1;
    RegexInstruction* r = emit(st, lazy ? OP_REPEAT_LAZY : OP_REPEAT);
    repeatMin(*r) = lo;
    repeatMax(*r) = hi;
    uint32_t op = st->code[atom].opcode;
    if (!member && (op == OP_CHAR || op == OP_CODEPOINT) && st->tail != kNoTailAlternation) {
        if (lo >= 1 && fromRun && st->depth == 0) {
            st->tail = atom;
            literalFlags(st->code[atom]) = int32_t(st->flags);
        } else {
            st->tail = kNoTail;
        }
    }
    return zelOk;
}

// ---- escapes outside brackets --------------------------------------------

ZelResult parseEscape(CompileState* st) {
    const uint8_t* pat = st->pattern;
    int32_t p = st->pos;
    uint8_t e = pat[p + 1];
    switch (e) {
    case 0: return fail(st, zelErrRegExpEscape, p); // a pattern ending in "\"
    case 'a': emitChar(st, 0x07); st->pos = p + 2; return zelOk;
    case 'e': emitChar(st, 0x1B); st->pos = p + 2; return zelOk;
    case 'f': emitChar(st, 0x0C); st->pos = p + 2; return zelOk;
    case 'n': emitChar(st, 0x0A); st->pos = p + 2; return zelOk;
    case 'r': emitChar(st, 0x0D); st->pos = p + 2; return zelOk;
    case 't': emitChar(st, 0x09); st->pos = p + 2; return zelOk;
    case 'v': emitChar(st, 0x0B); st->pos = p + 2; return zelOk;
    case 'c': {
        int32_t x = pat[p + 2];
        if (x == 0) return fail(st, zelErrRegExpEscape, p); // a pattern ending in "\c"
        emitChar(st, controlValue(x));
        st->pos = p + 3;
        return zelOk;
    }
    case 'x': {
        const HexEscape x = hexEscape(pat, p);
        if (!x.ok) return fail(st, zelErrRegExpEscape, p + 3);
        if (x.braced) codePoint(*emit(st, OP_CODEPOINT)) = int32_t(x.value);
        else emitChar(st, int32_t(x.value));
        st->pos = x.end;
        return zelOk;
    }
    case '0': {
        int32_t r = p + 2;
        int32_t v = 0;
        for (int32_t k = 0; k < 2 && pat[r] >= '0' && pat[r] <= '7'; ++k, ++r) v = v * 8 + (pat[r] - '0');
        emitChar(st, v);
        st->pos = r;
        return zelOk;
    }
    case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9': {
        if (!isDigit(pat[p + 2])) {
            int32_t n = e - '0';
            if (n >= st->slots) return fail(st, zelErrRegExpBackRef, p + 1);
            backrefSlot(*emit(st, OP_BACKREF)) = n;
            st->pos = p + 2;
            return zelOk;
        }
        int32_t r = p + 1;
        int32_t d = 0;
        for (int32_t k = 0; k < 3 && isDigit(pat[r]); ++k, ++r) d = d * 10 + (pat[r] - '0');
        if (d < st->slots) {
            backrefSlot(*emit(st, OP_BACKREF)) = d;
            st->pos = r;
            return zelOk;
        }
        r = p + 1;
        int32_t v = 0;
        for (int32_t k = 0; k < 3 && pat[r] >= '0' && pat[r] <= '7'; ++k, ++r) v = v * 8 + (pat[r] - '0');
        emitChar(st, v);
        st->pos = r;
        return zelOk;
    }
    case 'd': case 'D': case 's': case 'S': case 'w': case 'W':
        emitShorthand(st, e, p + 2);
        st->pos = p + 2;
        return zelOk;
    case 'A': case 'B': case 'G': case 'Z': case 'b': case 'z':
        assertKind(*emit(st, OP_ASSERT)) = e;
        st->pos = p + 2;
        return zelOk;
    case 'C': emit(st, OP_ANYBYTE); st->pos = p + 2; return zelOk;
    case 'X': emit(st, OP_GRAPHEME); st->pos = p + 2; return zelOk;
    case 'p': case 'P': {
        const uint8_t* cur = pat + p + 1;
        if (ownParseProperty(&cur, st->code, &st->count, e == 'P' ? -1 : 0) != 0)
            return fail(st, zelErrRegExpEscape, int32_t(cur - pat));
        st->pos = int32_t(cur - pat);
        return zelOk;
    }
    case 'Q': {
        int32_t start = p + 2;
        int32_t r = quoteEnd(pat, start);
        if (r > start) markLiteral(st, emitLiteral(st, start, r - start));
        st->pos = pat[r] == 0 ? r : r + 2;
        return zelOk;
    }
    case 'E': st->pos = p + 2; return zelOk;
    default:
        // Any other byte is a literal that starts a new run.
        st->pending = 1;
        st->pos = p + 2;
        return zelOk;
    }
}

// ---- groups --------------------------------------------------------------

ZelResult openGroup(CompileState* st) {
    const uint8_t* pat = st->pattern;
    int32_t p = st->pos;
    if (st->depth >= kFlagStackSize) return fail(st, zelErrRegExpStructure, p);
    st->flagStack[st->depth++] = st->flags;
    int32_t gid = st->nextGid++;
    if (gid > kMaxGid) return fail(st, zelErrRegExpStructure, p);
    auto opener = [&](uint32_t op) {
        RegexInstruction* in = emit(st, op);
        openDepth(*in) = st->depth;
        openGid(*in) = gid;
        return in;
    };
    auto giveBack = [&]() {
        --st->depth;
        --st->nextGid;
    };
    if (pat[p + 1] != '?') {
        int32_t cap = st->nextCapture++;
        if (cap >= st->slots) return fail(st, zelErrRegExpStructure, p);
        captureSlot(*opener(OP_CAPTURE)) = cap;
        st->pos = p + 1;
        return zelOk;
    }
    uint8_t c2 = pat[p + 2];
    switch (c2) {
    case ':': opener(OP_GROUP); st->pos = p + 3; return zelOk;
    case '>': opener(OP_ATOMIC); st->pos = p + 3; return zelOk;
    case '=': opener(OP_LOOKAHEAD); st->pos = p + 3; return zelOk;
    case '!': opener(OP_NLOOKAHEAD); st->pos = p + 3; return zelOk;
    case '<':
        if (pat[p + 3] == '=') opener(OP_LOOKBEHIND);
        else if (pat[p + 3] == '!') opener(OP_NLOOKBEHIND);
        else return fail(st, zelErrRegExpStructure, p + 3);
        st->pos = p + 4;
        return zelOk;
    case '#': {
        const int32_t r = groupCommentEnd(pat, p);
        if (r < 0) return fail(st, zelErrRegExpStructure, st->len);
        giveBack();
        st->pos = r + 1;
        return zelOk;
    }
    case ')':
        giveBack();
        st->pos = p + 3;
        return zelOk;
    case '(': {
        opener(OP_COND);
        int32_t r = p + 3;
        uint8_t c = pat[r];
        if (c == '?') {
            // The condition is the look-around that starts at the second
            // "(", parsed as a group of its own.
            st->pos = p + 2;
            return zelOk;
        }
        if (isDigit(c)) {
            int32_t n = 0, digits = 0;
            while (digits < 3 && isDigit(pat[r])) {
                n = n * 10 + (pat[r] - '0');
                ++digits;
                ++r;
            }
            if (pat[r] != ')') return fail(st, zelErrRegExpStructure, r);
            if (n == 0) return fail(st, zelErrRegExpBackRef, r + 1 - digits);
            backrefSlot(*emit(st, OP_BACKREF)) = n;
            st->pos = r + 1;
            return zelOk;
        }
        if (c == ')') return fail(st, zelErrRegExpBackRef, r + 1);
        return fail(st, zelErrRegExpStructure, r);
    }
    case '-': case 'i': case 'm': case 's': case 'x': {
        uint32_t f = st->flags;
        const int32_t r = optionLetters(pat, p + 2, &f);
        if (pat[r] == ':') {
            optGroupFlags(*opener(OP_OPTGROUP)) = int32_t(f);
            st->flags = f;
            st->pos = r + 1;
            return zelOk;
        }
        if (pat[r] != ')') return fail(st, zelErrRegExpStructure, r);
        int32_t n = r - (p + 2);
        bool onlyX = (n == 1 && pat[p + 2] == 'x') || (n == 2 && pat[p + 2] == '-' && pat[p + 3] == 'x');
        if (!onlyX) setFlags(*emit(st, OP_SETFLAGS)) = int32_t(f);
        st->flags = f;
        giveBack();
        st->pos = r + 1;
        return zelOk;
    }
    default: return fail(st, zelErrRegExpStructure, p + 2);
    }
}

// Atoms in the body [from, to): false when the body holds anything but
// single-character items, classes, literals and greedy repeats.
bool atomCount(const RegexInstruction* code, int32_t from, int32_t to, int32_t* atoms) {
    const ProgramView v(code, to);
    int32_t n = 0;
    for (int32_t i = from; i < to; i = v.next(i)) {
        switch (code[i].opcode) {
        case OP_CLASS: ++n; break;
        case OP_CHAR: case OP_SHORTHAND: case OP_CODEPOINT: case OP_UCATEGORY: case OP_URANGE:
        case OP_USCRIPT: case OP_GRAPHEME: ++n; break;
        case OP_STRING: n += stringLength(code[i]); break;
        case OP_REPEAT: break;
        default: return false;
        }
    }
    *atoms = n;
    return true;
}

ZelResult closeGroup(CompileState* st) {
    int32_t p = st->pos;
    if (st->depth == 0) return fail(st, zelErrRegExpStructure, p);
    RegexInstruction* code = st->code;
    int32_t d = st->depth;
    int32_t o = st->count - 1;
    while (o >= 0 && !(isGroupOpener(code[o].opcode) && openDepth(code[o]) == d)) --o;
    if (o < 0) return fail(st, zelErrRegExpStructure, p);
    int32_t L = st->count - o - 1;
    int32_t atoms = 0;
    bool simple = atomCount(code, o + 1, st->count, &atoms);
    uint32_t op = code[o].opcode;
    uint32_t outer = st->flagStack[d - 1];

    // What follows the ")" is read with the flags in force after it.
    uint32_t inner = st->flags;
    st->flags = outer;
    bool quantified = quantifierFollows(st, p + 1);
    st->flags = inner;
    if (op == OP_GROUP && simple && ((L == 1 && atoms == 1) || (atoms >= 2 && !quantified))) {
        ownBlockMove_8u(reinterpret_cast<const uint8_t*>(code + o + 1), reinterpret_cast<uint8_t*>(code + o),
                        L * int32_t(sizeof(RegexInstruction)));
        --st->count;
        if (st->classEnd > o) {
            --st->classEnd;
            --st->classStart;
        }
        --st->nextGid;
        st->depth = d - 1;
        st->flags = outer;
        st->pos = p + 1;
        return zelOk;
    }

    if (op == OP_COND) {
        if (L < 1) return fail(st, zelErrRegExpStructure, p);
        int32_t yes;
        if (code[o + 1].opcode == OP_BACKREF) yes = o + 2;
        else if (isLookAroundOp(code[o + 1].opcode)) yes = o + 1 + bodyLength(code[o + 1]) + 2;
        else return fail(st, zelErrRegExpStructure, p);
        if (yes < st->count && isRepeatOp(code[yes].opcode)) return fail(st, zelErrRegExpStructure, p);
        int32_t alts = 0;
        for (int32_t i = o + 1; i < st->count; ++i)
            if (code[i].opcode == OP_ALT && openDepth(code[i]) == d) ++alts;
        if (alts > 1) return fail(st, zelErrRegExpStructure, p);
    }

    if (op == OP_LOOKBEHIND || op == OP_NLOOKBEHIND) {
        for (int32_t i = o + 1; i < st->count; ++i) {
            if (code[i].opcode == OP_BACKREF) return fail(st, zelErrRegExpStructure, p);
            if (isRepeatOp(code[i].opcode) && repeatMin(code[i]) != repeatMax(code[i]))
                return fail(st, zelErrRegExpStructure, p);
        }
        int32_t width = ownBodyFixedLength(&code[o], L);
        if (width < 0) return fail(st, zelErrRegExpStructure, p);
        lookBehindWidth(code[o]) = width;
    }

    int32_t gid = openGid(code[o]);
    int32_t sgid = (op == OP_ATOMIC || isLookAroundOp(op)) ? -gid : gid;
    for (int32_t i = o + 1; i < st->count; ++i)
        if (code[i].opcode == OP_ALT && openDepth(code[i]) == d) altGid(code[i]) = sgid;
    bool singleRepeat = op == OP_CAPTURE && L >= 1 && isRepeatOp(code[st->count - 1].opcode) && simple && atoms == 1;
    groupGid(code[o]) = sgid;
    bodyLength(code[o]) = L;
    RegexInstruction* end = emit(st, OP_END);
    endGid(*end) = sgid;
    endOuterFlags(*end) = int32_t(outer);
    endMark(*end) = singleRepeat ? 1 : 0;
    st->depth = d - 1;
    st->flags = outer;
    st->pos = p + 1;
    return zelOk;
}

// ---- the main pass -------------------------------------------------------

ZelResult compileBody(CompileState* st) {
    const uint8_t* pat = st->pattern;
    for (;;) {
        uint8_t c = pat[st->pos];
        if (c == 0) break;
        if (st->flags & kOptExtended) {
            if (isXSpace(c)) {
                flush(st);
                ++st->pos;
                continue;
            }
            if (c == '#') {
                flush(st);
                st->pos = lineCommentEnd(pat, st->pos);
                continue;
            }
        }
        ZelResult r = zelOk;
        switch (c) {
        case '\\':
            flush(st);
            r = parseEscape(st);
            break;
        case '.':
            flush(st);
            emitShorthand(st, '.', st->pos + 1);
            ++st->pos;
            break;
        case '^':
        case '$':
            flush(st);
            assertKind(*emit(st, OP_ASSERT)) = c;
            ++st->pos;
            break;
        case '|': {
            flush(st);
            RegexInstruction* in = emit(st, OP_ALT);
            openDepth(*in) = st->depth;
            altFlags(*in) = int32_t(st->flags);
            if (st->depth == 0) st->tail = kNoTailAlternation;
            ++st->pos;
            break;
        }
        case '*':
        case '+':
        case '?':
            r = parseQuantifier(st);
            break;
        case '{':
            if (ownIsQuantifierAt(pat + st->pos)) {
                r = parseQuantifier(st);
            } else {
                ++st->pending;
                ++st->pos;
            }
            break;
        case '(':
            flush(st);
            r = openGroup(st);
            break;
        case ')':
            flush(st);
            r = closeGroup(st);
            break;
        case '[':
            flush(st);
            r = ownParseBracket(st);
            break;
        default:
            ++st->pending;
            ++st->pos;
            break;
        }
        if (r != zelOk) return r;
    }
    flush(st);
    if (st->depth != 0) return fail(st, zelErrRegExpStructure, st->len);
    return zelOk;
}

} // namespace

ZelResult ownsRegExpGetSize(const char* pattern, int32_t* outSize) {
    if (zel::anyNull(pattern, outSize)) return zelErrNullPtr;
    size_t n = strlen(pattern);
    // A pattern whose program would not fit a 32-bit size is refused.
    if (n > size_t(kMaxPatternLen)) return zelErrLength;
    *outSize = int32_t(programSize(int64_t(n)));
    return zelOk;
}

ZelResult ownsRegExpInit(const char* pattern, const char* options, ZelRegexProgram* program, int32_t* errOffset) {
    if (zel::anyNull(pattern, program, errOffset)) return zelErrNullPtr;
    size_t n = strlen(pattern);
    if (n > size_t(kMaxPatternLen)) return zelErrLength; // no size could be reported for it
    ProgramHeader* h = header(program);
    h->magic = 0;

    uint32_t flags = 0;
    if (options != nullptr) {
        for (const char* o = options; *o != 0; ++o) {
            uint32_t bit = optionBit(uint8_t(*o));
            if (bit == 0) {
                *errOffset = 0;
                return zelErrRegExpOption;
            }
            flags |= bit;
        }
    }

    CompileState st;
    st.pattern = reinterpret_cast<const uint8_t*>(pattern);
    st.len = int32_t(n);
    st.pos = 0;
    st.pending = 0;
    st.code = code(program);
    st.count = 0;
    st.depth = 0;
    st.nextGid = 1;
    st.nextCapture = 1;
    st.slots = 1;
    st.flags = flags;
    st.tail = kNoTail;
    st.classStart = st.classEnd = -1;
    st.runQuantifier = -1;
    st.errPos = 0;

    ZelResult r = prescan(st.pattern, st.len, flags, &st.slots, &st.errPos);
    if (r != zelOk) {
        *errOffset = st.errPos;
        return r;
    }

    const uint8_t* p = st.pattern;
    bool leadingWildcard = (p[0] == '.' && (p[1] == '*' || p[1] == '+') && p[2] != '?') ||
                           ownCompareN(p, "(?:.*)", 6) == 0 || ownCompareN(p, "(?:.+)", 6) == 0;
    if (leadingWildcard) assertKind(*emit(&st, OP_ASSERT)) = kAssertLineStart;

    r = compileBody(&st);
    if (r != zelOk) {
        *errOffset = st.errPos;
        return r;
    }

    // The literal pool, right after the last instruction.
    uint8_t* pool = reinterpret_cast<uint8_t*>(st.code + st.count);
    for (int32_t i = 0; i < st.count; ++i) {
        RegexInstruction& in = st.code[i];
        if (in.opcode != OP_STRING) continue;
        ownBlockCopy_8u(stringBytes(in), pool, stringLength(in));
        in.ptr = pool;
        pool += stringLength(in);
    }
    const uint8_t* objectEnd = reinterpret_cast<uint8_t*>(program) + programSize(st.len);
    uint8_t* sets = ownEmitClassBitmaps(st.code, st.count, pool, objectEnd);
    uint8_t* groups = ownRegExpEmitGroupFacts(st.code, st.count, sets, objectEnd);
    ownRegExpEmitRepeatFacts(st.code, st.count, flags, groups, objectEnd);

    int32_t tail = ownTailLiteral(st.code, st.count, st.tail);
    h->optionFlags = flags;
    h->instrCount = st.count;
    h->slotCount = st.slots;
    h->tailLiteral = tail;
    h->matchLimit = kDefaultMatchLimit;
    h->outputFormat = 1;
    h->prefilterMode = ownPrefilterMode(st.code, st.count, tail);
    ownRecordStartFacts(program);
    ownRecordAutomaton(program);
    ownRegExpRecordBounded(program);
    h->magic = kMagic;
    return zelOk;
}
