// Bracket expressions, POSIX classes and Unicode properties of the pattern
// compiler (the main pass is compile.cpp; the Unicode tables are
// unicode/tables.h).
//
// A bracket compiles to OP_CLASS followed by its members, each tested as an
// alternative by the matcher. Members are single code points (OP_CHAR up to
// 0xFF, OP_CODEPOINT above), ranges, shorthands and properties. A POSIX
// class expands to ranges and characters; its negated form, when it has
// several members, is encoded as one negated member group (program.h:
// kMemberGroupBase / kMemberGroupRest) that accepts exactly the characters
// none of the members contains. A single negated member carries -1.
//
// Once the program is complete, each bracket gets its ASCII sets (plain
// and caseless) and each category item outside a bracket its ASCII set,
// in the object's free tail after the literal pool (ownEmitClassBitmaps);
// the group facts of the matcher follow them (groups.cpp).
#include "regex/compile.h"
#include "regex/match.h"
#include "regex/match_internal.h"
#include "regex/program.h"
#include "regex/syntax.h"
#include "regex/unicode/tables.h"
#include "regex/utf8.h"

using namespace zel::rx;
using namespace zel::rx::syntax;

namespace {


struct PosixMember {
    uint32_t op; // OP_RANGE or OP_CHAR
    int32_t first, last;
};

struct PosixClass {
    const char* name;
    int32_t n;
    PosixMember members[4];
};

// "word" is handled apart: one OP_SHORTHAND.
constexpr PosixClass kPosix[] = {
    {"alnum", 3, {{OP_RANGE, 'a', 'z'}, {OP_RANGE, 'A', 'Z'}, {OP_RANGE, '0', '9'}}},
    {"alpha", 2, {{OP_RANGE, 'a', 'z'}, {OP_RANGE, 'A', 'Z'}}},
    {"ascii", 1, {{OP_RANGE, 0x00, 0x7F}}},
    {"blank", 2, {{OP_CHAR, 0x20, 0}, {OP_CHAR, 0x09, 0}}},
    {"cntrl", 1, {{OP_RANGE, 0x00, 0x1F}}},
    {"digit", 1, {{OP_RANGE, '0', '9'}}},
    {"graph", 1, {{OP_RANGE, 0x21, 0xFF}}},
    {"lower", 1, {{OP_RANGE, 'a', 'z'}}},
    {"print", 1, {{OP_RANGE, 0x20, 0xFF}}},
    {"punct", 4, {{OP_RANGE, 0x20, 0x2F}, {OP_RANGE, 0x3A, 0x40}, {OP_RANGE, 0x5B, 0x60}, {OP_RANGE, 0x7B, 0xFF}}},
    {"space", 2, {{OP_RANGE, 0x09, 0x0D}, {OP_CHAR, 0x20, 0}}},
    {"upper", 1, {{OP_RANGE, 'A', 'Z'}}},
    {"word", 0, {}},
    {"xdigit", 3, {{OP_RANGE, 'a', 'f'}, {OP_RANGE, 'A', 'F'}, {OP_RANGE, '0', '9'}}},
};

int32_t nameLength(const char* s) {
    int32_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

// The members of one bracket as they are parsed.
struct Bracket {
    CompileState* st;
    int32_t classIndex;
    int32_t waiting;  // index of an OP_RANGE still waiting for its end, or -1
    bool lastSingle;  // the last member is one code point (can start a range)
};

void emitSingle(CompileState* st, uint32_t cp) {
    RegexInstruction* in = emit(st, cp <= 0xFF ? OP_CHAR : OP_CODEPOINT);
    charByte(*in) = int32_t(cp); // OP_CODEPOINT: the same word (codePoint)
}

// A member that is one code point: it ends a waiting range or is a member.
ZelResult single(Bracket* b, uint32_t cp, int32_t at) {
    CompileState* st = b->st;
    if (b->waiting >= 0) {
        RegexInstruction* r = &st->code[b->waiting];
        if (cp < uint32_t(rangeLow(*r))) return fail(st, zelErrRegExpBracket, at);
        rangeHigh(*r) = int32_t(cp);
        b->waiting = -1;
        b->lastSingle = false;
        return zelOk;
    }
    emitSingle(st, cp);
    b->lastSingle = true;
    return zelOk;
}

// Before a member that is not one code point (or at the "]"), a waiting
// range turns back into its start and a "-".
void unwait(Bracket* b) {
    if (b->waiting < 0) return;
    CompileState* st = b->st;
    RegexInstruction* r = &st->code[b->waiting];
    uint32_t start = uint32_t(rangeLow(*r));
    r->opcode = start <= 0xFF ? OP_CHAR : OP_CODEPOINT;
    rangeHigh(*r) = 0;
    memberMode(*r) = kMemberPlain;
    emitSingle(st, '-');
    b->waiting = -1;
}

void emitPosix(Bracket* b, const PosixClass& pc, bool negated) {
    CompileState* st = b->st;
    unwait(b);
    b->lastSingle = false;
    if (pc.n == 0) {
        shorthandLetter(*emit(st, OP_SHORTHAND)) = negated ? int32_t('W') : int32_t('w');
        return;
    }
    for (int32_t k = 0; k < pc.n; ++k) {
        const PosixMember& m = pc.members[k];
        RegexInstruction* in = emit(st, m.op);
        rangeLow(*in) = m.first; // OP_CHAR: the same word (charByte)
        if (m.op == OP_RANGE) rangeHigh(*in) = m.last;
        if (!negated) continue;
        if (pc.n == 1) memberMode(*in) = kMemberNegated;
        else memberMode(*in) = k == 0 ? kMemberGroupBase - pc.n : kMemberGroupRest;
    }
}

// A token that starts with "[" and a delimiter at q: a class, or the two
// ordinary members "[" and the delimiter.
ZelResult posixClass(Bracket* b, int32_t q, const BracketToken& tok) {
    CompileState* st = b->st;
    const uint8_t* pat = st->pattern;
    const uint8_t d = pat[q + 1];
    if (tok.kind == BracketTokenKind::Posix) {
        int32_t t = q + 2;
        const bool negated = pat[t] == '^';
        if (negated) ++t;
        for (const PosixClass& pc : kPosix) {
            const int32_t n = nameLength(pc.name);
            if (t + n == tok.mark && ownCompareN(pat + t, pc.name, n) == 0) {
                emitPosix(b, pc, negated);
                return zelOk;
            }
        }
        return fail(st, zelErrRegExpBracket, q); // the shape of a class, with a name that is none
    }
    // The shape of a class that the pattern's end cuts off.
    if (pat[tok.mark] == d && pat[tok.mark + 1] == 0) return fail(st, zelErrRegExpBracket, q);
    ZelResult res = single(b, '[', q);
    if (res != zelOk) return res;
    return single(b, d, q + 1);
}

// The escape whose "\" is at q and that ends at end (bracketToken).
ZelResult bracketEscape(Bracket* b, int32_t q, int32_t end) {
    CompileState* st = b->st;
    const uint8_t* pat = st->pattern;
    uint8_t e = pat[q + 1];
    uint32_t v = 0;
    switch (e) {
    case 0: return fail(st, zelErrRegExpEscape, q); // a pattern ending in "\"
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7':
        for (int32_t r = q + 1; r < end; ++r) v = v * 8 + uint32_t(pat[r] - '0');
        return single(b, v, q);
    case '8': case '9':
        // The value 0; the digit is read again as the next member.
        return single(b, 0, q);
    case 'a': v = 0x07; break;
    case 'b': v = 0x08; break;
    case 'e': v = 0x1B; break;
    case 'f': v = 0x0C; break;
    case 'n': v = 0x0A; break;
    case 'r': v = 0x0D; break;
    case 't': v = 0x09; break;
    case 'v': v = 0x0B; break;
    case 'c': {
        int32_t x = pat[q + 2];
        if (x == 0) return fail(st, zelErrRegExpEscape, q); // a pattern ending in "\c"
        return single(b, uint32_t(controlValue(x)), q);
    }
    case 'x': {
        const HexEscape x = hexEscape(pat, q);
        if (!x.ok) return fail(st, zelErrRegExpEscape, q + 3);
        return single(b, x.value, q);
    }
    case 'd': case 'D': case 's': case 'S': case 'w': case 'W':
        unwait(b);
        shorthandLetter(*emit(st, OP_SHORTHAND)) = e;
        b->lastSingle = false;
        return zelOk;
    case 'p': case 'P': {
        // The property reader stops at the end bracketEscapeEnd gives.
        unwait(b);
        const uint8_t* cur = pat + q + 1;
        if (ownParseProperty(&cur, st->code, &st->count, e == 'P' ? -1 : 0) != 0)
            return fail(st, zelErrRegExpEscape, int32_t(cur - pat));
        b->lastSingle = false;
        return zelOk;
    }
    case 'E': return zelOk;
    default: v = e; break;
    }
    return single(b, v, q);
}

// The characters of "\Q...\E" from start to quoteEnd are members; only
// the first can end a waiting range, and "-" starts none here.
ZelResult quotedMembers(Bracket* b, int32_t start, int32_t quoteEnd) {
    CompileState* st = b->st;
    const uint8_t* pat = st->pattern;
    for (int32_t r = start; r < quoteEnd;) {
        uint32_t cp = pat[r];
        int32_t k = ownDecodeUtf8(pat + r, st->len - r, &cp);
        if (k < 1) {
            cp = pat[r];
            k = 1;
        }
        ZelResult res = single(b, cp, r);
        if (res != zelOk) return res;
        r += k;
    }
    return zelOk;
}

} // namespace

ZelResult zel::rx::ownParseBracket(CompileState* st) {
    const uint8_t* pat = st->pattern;
    int32_t open = st->pos;
    Bracket b{st, st->count, -1, false};
    RegexInstruction* cls = emit(st, OP_CLASS);
    int32_t q = open + 1;
    bool negated = pat[q] == '^';
    if (negated) {
        classNegation(*cls) = -1;
        ++q;
    }
    for (bool first = true;; first = false) {
        const BracketToken tok = bracketToken(pat, q, st->len, first);
        ZelResult res = zelOk;
        const uint8_t c = pat[q];
        switch (tok.kind) {
        case BracketTokenKind::Close: break;
        case BracketTokenKind::Unclosed: return fail(st, zelErrRegExpBracket, st->len);
        case BracketTokenKind::Posix:
        case BracketTokenKind::PosixOpen: res = posixClass(&b, q, tok); break;
        case BracketTokenKind::Escape: res = bracketEscape(&b, q, tok.end); break;
        case BracketTokenKind::Quote: res = quotedMembers(&b, q + 2, tok.mark); break;
        case BracketTokenKind::Char:
            if (c == '-' && !first) {
                if (b.waiting >= 0) {
                    res = single(&b, '-', q);
                } else if (pat[q + 1] == ']' || !b.lastSingle) {
                    emitSingle(st, '-');
                    b.lastSingle = true;
                } else {
                    RegexInstruction* prev = &st->code[st->count - 1];
                    prev->opcode = OP_RANGE;
                    rangeHigh(*prev) = rangeLow(*prev);
                    memberMode(*prev) = kMemberPlain;
                    b.waiting = st->count - 1;
                }
            } else if (q == open + 1 && isPosixDelimiter(c)) {
                // "[:alpha:]" without the outer brackets.
                int32_t r = q + 1;
                while (pat[r] != 0 && pat[r] != ']' && pat[r] != c) ++r;
                if (pat[r] == c) return fail(st, zelErrRegExpBracket, q);
                res = single(&b, c, q);
            } else {
                uint32_t cp = c;
                if (ownDecodeUtf8(pat + q, st->len - q, &cp) < 1) cp = c;
                res = single(&b, cp, q);
            }
            break;
        }
        if (res != zelOk) return res;
        if (tok.kind == BracketTokenKind::Close) break;
        q = tok.end;
    }
    unwait(&b);

    int32_t n = st->count - b.classIndex - 1;
    if (n == 0) return fail(st, zelErrRegExpStructure, q);
    if (n == 1 && !negated) {
        RegexInstruction m = st->code[b.classIndex + 1];
        if (m.opcode == OP_CHAR && charByte(m) == '^') return fail(st, zelErrRegExpStructure, q);
        // A one-member bracket becomes its member when the member means the
        // same on its own: a shorthand, or a character below 0x80 (a member
        // 0x80..0xFF is compared with the decoded character, a standalone
        // OP_CHAR with one byte).
        if (m.opcode == OP_SHORTHAND || (m.opcode == OP_CHAR && charByte(m) < 0x80)) {
            st->code[b.classIndex] = m;
            --st->count;
            st->pos = q + 1;
            return zelOk;
        }
    }
    classMemberCount(st->code[b.classIndex]) = n;
    st->classStart = b.classIndex;
    st->classEnd = st->count;
    st->pos = q + 1;
    return zelOk;
}

// ---- Unicode properties ----------------------------------------------------

namespace {

struct CategoryName {
    const char* name;
    int32_t mask;
};

constexpr CategoryName kCategories[] = {
    {"C", 0x2000}, {"Cc", 0x2001}, {"Cf", 0x2002}, {"Cn", 0x2010}, {"Co", 0x2004}, {"Cs", 0x2008},
    {"L", 0x80}, {"L&", 0x87}, {"Ll", 0x81}, {"Lm", 0x88}, {"Lo", 0x90}, {"Lt", 0x84}, {"Lu", 0x82},
    {"M", 0x100}, {"Mc", 0x102}, {"Me", 0x104}, {"Mn", 0x101},
    {"N", 0x800}, {"Nd", 0x801}, {"Nl", 0x802}, {"No", 0x804},
    {"P", 0x1000}, {"Pc", 0x1020}, {"Pd", 0x1001}, {"Pe", 0x1004}, {"Pf", 0x1010}, {"Pi", 0x1008},
    {"Po", 0x1040}, {"Ps", 0x1002},
    {"S", 0x400}, {"Sc", 0x402}, {"Sk", 0x404}, {"Sm", 0x401}, {"So", 0x408},
    {"Z", 0x200}, {"Zl", 0x202}, {"Zp", 0x204}, {"Zs", 0x201},
};

bool sameName(const uint8_t* s, int32_t n, const char* name) {
    return nameLength(name) == n && ownCompareN(s, name, n) == 0;
}

} // namespace

int32_t ownParseScript(const uint8_t** cursor, RegexInstruction* code, int32_t* count, int32_t negate) {
    const uint8_t* s = *cursor;
    const uint8_t* e = s;
    while (*e != 0 && *e != '}') ++e;
    if (*e != '}') return -1;
    const zel::ucd::ScriptEntry* script =
        zel::ucd::findScript(reinterpret_cast<const char*>(s), int32_t(e - s));
    if (script == nullptr) return -1;
    RegexInstruction* in = &code[(*count)++];
    in->opcode = OP_USCRIPT;
    scriptMarker(*in) = 1;
    propertyNegation(*in) = negate;
    scriptPairCount(*in) = script->count;
    in->ptr = script->pairs;
    *cursor = e;
    return 0;
}

int32_t ownParseProperty(const uint8_t** cursor, RegexInstruction* code, int32_t* count, int32_t negate) {
    const uint8_t* p = *cursor + 1; // after the "p" / "P"
    auto append = [&](uint32_t op) {
        RegexInstruction* in = &code[(*count)++];
        *in = RegexInstruction{op, 0, 0, 0, nullptr};
        return in;
    };
    auto appendCategory = [&](uint32_t mask) {
        RegexInstruction* in = append(OP_UCATEGORY);
        categoryMask(*in) = int32_t(mask);
        propertyNegation(*in) = negate;
    };
    auto appendRange = [&](uint32_t first, uint32_t last) {
        RegexInstruction* in = append(OP_URANGE);
        rangeLow(*in) = int32_t(first);
        rangeHigh(*in) = int32_t(last);
        propertyNegation(*in) = negate;
    };
    switch (*p) {
    case 'C': appendCategory(0x2000); *cursor = p + 1; return 0;
    case 'L': appendCategory(0x80); *cursor = p + 1; return 0;
    case 'M': appendCategory(0x100); *cursor = p + 1; return 0;
    case 'N': appendCategory(0x800); *cursor = p + 1; return 0;
    case 'P': appendCategory(0x1000); *cursor = p + 1; return 0;
    case 'S': appendCategory(0x400); *cursor = p + 1; return 0;
    case 'Z': appendCategory(0x200); *cursor = p + 1; return 0;
    case '{': break;
    default: *cursor = p; return -1;
    }
    const uint8_t* s = p + 1;
    if (*s == '^') {
        if (negate != 0) { // "\P{^...}": the double negation is refused
            *cursor = s;
            return -1;
        }
        negate = -1;
        ++s;
    }
    // The name runs to the next "}" (or the end of the pattern).
    const uint8_t* e = s;
    while (*e != 0 && *e != '}') ++e;
    int32_t n = int32_t(e - s);
    auto closed = [&]() {
        if (*e != '}') {
            *cursor = e; // where the "}" was expected
            return -1;
        }
        *cursor = e + 1;
        return 0;
    };
    for (const CategoryName& c : kCategories) {
        if (sameName(s, n, c.name)) {
            if (*e != '}') return closed();
            appendCategory(c.mask);
            return closed();
        }
    }
    if (sameName(s, n, "Any")) {
        if (*e != '}') return closed();
        appendRange(0, 0x10FFFF);
        return closed();
    }
    if (n > 0 && *s == 'I' && n < int32_t(sizeof(zel::ucd::kBlocks[0].name))) {
        for (const zel::ucd::BlockRecord& blk : zel::ucd::kBlocks) {
            if (ownCompareN(s, blk.name, n) != 0) continue;
            if (*e != '}') return closed();
            appendRange(blk.first, blk.last);
            return closed();
        }
    }
    const uint8_t* cur = s;
    if (ownParseScript(&cur, code, count, negate) == 0) {
        *cursor = cur + 1;
        return 0;
    }
    *cursor = s;
    return -1;
}

// ---- class bitmaps ---------------------------------------------------------

namespace {

// The sets placed so far, from `first` on: an equal one is shared.
struct SetPlacer {
    AsciiSet* first;
    int32_t count;
    int32_t room; // sets that still fit

    // Places the pair (caseless may equal plain, then one set is kept) and
    // returns the plain set with the step to the caseless one, or null.
    AsciiSet* place(const AsciiSet& plain, const AsciiSet& caseless, int32_t* step) {
        const bool same = plain.w[0] == caseless.w[0] && plain.w[1] == caseless.w[1];
        for (int32_t i = 0; i < count; ++i) {
            if (!equal(first[i], plain)) continue;
            if (same) {
                *step = 0;
                return first + i;
            }
            if (i + 1 < count && equal(first[i + 1], caseless)) {
                *step = 1;
                return first + i;
            }
        }
        const int32_t need = same ? 1 : 2;
        if (room - count < need) return nullptr;
        AsciiSet* at = first + count;
        at[0] = plain;
        if (!same) at[1] = caseless;
        count += need;
        *step = need - 1;
        return at;
    }
    static bool equal(const AsciiSet& a, const AsciiSet& b) { return a.w[0] == b.w[0] && a.w[1] == b.w[1]; }
};

} // namespace

uint8_t* zel::rx::ownEmitClassBitmaps(RegexInstruction* code, int32_t count, uint8_t* from, const uint8_t* objectEnd) {
    const uintptr_t start = (reinterpret_cast<uintptr_t>(from) + 7) & ~uintptr_t(7);
    const uintptr_t end = reinterpret_cast<uintptr_t>(objectEnd);
    SetPlacer sets{reinterpret_cast<AsciiSet*>(start), 0,
                   start < end ? int32_t((end - start) / sizeof(AsciiSet)) : 0};
    for (int32_t i = 0; i < count; ++i) {
        RegexInstruction& in = code[i];
        if (in.opcode == OP_UCATEGORY) {
            // A category item outside a bracket: its ASCII members (the
            // negation applied; no case rule applies to a category).
            in.ptr = nullptr;
            AsciiSet set{};
            for (uint32_t c = 0; c < 0x80; ++c)
                if (ownRegExpMemberTest(c, &in, 0) >= 0) set.w[c >> 6] |= uint64_t(1) << (c & 63);
            int32_t step = 0;
            in.ptr = sets.place(set, set, &step);
            continue;
        }
        if (in.opcode != OP_CLASS) continue;
        in.ptr = nullptr;
        classCaselessStep(in) = 0;
        const int32_t n = classMemberCount(in);
        if (n < 1 || n >= count - i) break;
        AsciiSet plain, caseless;
        int32_t step = 0;
        if (ownRegExpClassBitmap(&in, &plain, &caseless)) {
            if (const AsciiSet* at = sets.place(plain, caseless, &step)) {
                in.ptr = at;
                classCaselessStep(in) = step;
            }
        }
        i += n;
    }
    return reinterpret_cast<uint8_t*>(sets.first + sets.count);
}
