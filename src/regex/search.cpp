// The search driver: argument checks, the literal prefilters, the choice of
// start positions and top-level alternatives, the single and the repeated
// find, and the two setters of a compiled program. The matcher (match.h)
// answers whether the program matches at one position; this file decides
// where to ask it. The replacement (replace.cpp) runs the same driver.
//
// Three facts that the compiler records in the program header narrow the
// positions to try:
//  - tailLiteral: every match ends with that literal. A text without it has
//    no match (answered after one backward scan), and no match starts after
//    the start of its last occurrence, so later positions are not tried.
//    The matcher still sees the whole text: what follows the last
//    occurrence decides look-aheads, "$", "\Z", "\z" and "\b" there.
//  - prefilterMode 1: every match starts with the literal of instruction 0,
//    so only the positions where it occurs are tried.
//  - prefilterMode 2: the pattern is an alternation of plain literals; the
//    first match is found by substring searches without the matcher.
// A prefilter only leaves out positions where the matcher would fail, so
// every answer equals the answer of trying every position. Two limits keep
// that true: in UTF-8 text (format 1) start positions advance by whole
// characters, and a literal beginning with a continuation byte (0x80..0xBF)
// can occur where no start position lies, so such literals are not used to
// jump; and the matcher needs two nesting levels to match a literal, so the
// literal alternation is answered directly only when the match limit
// allows them.
#include "core/checks.h"
#include "core/impl.h"
#include "regex/match.h"
#include "regex/program.h"
#include "regex/search.h"
#include "regex/utf8.h"
#include "strings/find_char.h"

namespace {

using zel::rx::ProgramHeader;
using zel::rx::RegexInstruction;
using zel::rx::RegexMatchContext;

// Nesting levels the matcher uses to match one literal alternative: the
// literal's call and the call that reaches the end of the alternative.
constexpr int32_t kLiteralMatchDepth = 2;

// Windows of the two-case byte scan grow from this size, so that a call
// costs time in proportion to the distance to the byte it finds.
constexpr int32_t kFirstWindow = 64;
constexpr int32_t kLargestWindow = 1 << 20;

// Anchoring modes: which start positions can match at all.
enum Anchoring {
    kEveryPosition = 0,
    kLineStarts = 1, // the first position and every position after 0x0A
    kFirstOnly = 2,
};

bool isAsciiLetter(uint8_t b) { return uint8_t((b | 0x20) - 'a') < 26; }
uint8_t foldCase(uint8_t b) { return (b >= 'a' && b <= 'z') ? uint8_t(b - 0x20) : b; }
bool isContinuationByte(uint8_t b) { return (b & 0xC0) == 0x80; }

bool isLiteral(const RegexInstruction& ins) {
    return ins.opcode == zel::rx::OP_CHAR || (ins.opcode == zel::rx::OP_STRING && ins.w2 >= 2);
}

bool isRepeat(const RegexInstruction& ins) {
    return ins.opcode == zel::rx::OP_REPEAT || ins.opcode == zel::rx::OP_REPEAT_LAZY;
}

// A literal of the program, one OP_CHAR or OP_STRING. The byte of an OP_CHAR
// lives in its operand, so the first byte is kept apart.
struct Literal {
    const uint8_t* bytes; // OP_STRING: all its bytes; OP_CHAR: unused
    int32_t len;
    uint8_t first;
    bool caseless;

    uint8_t at(int32_t i) const { return i == 0 ? first : bytes[i]; }
};

Literal literalOf(const RegexInstruction& ins, bool caseless) {
    Literal lit;
    lit.caseless = caseless;
    if (ins.opcode == zel::rx::OP_STRING) {
        lit.bytes = static_cast<const uint8_t*>(ins.ptr);
        lit.len = ins.w2;
        lit.first = lit.bytes[0];
    } else {
        lit.bytes = nullptr;
        lit.len = 1;
        lit.first = uint8_t(ins.w1);
    }
    return lit;
}

// Bytes 1 .. len-1 of the literal at t (the first byte is already known to
// be equal), under the matcher's byte rule: equal, or under option "i" equal
// after folding a..z to A..Z.
bool restEquals(const uint8_t* t, const Literal& lit) {
    if (lit.caseless) {
        for (int32_t i = 1; i < lit.len; ++i)
            if (foldCase(t[i]) != foldCase(lit.bytes[i])) return false;
    } else {
        for (int32_t i = 1; i < lit.len; ++i)
            if (t[i] != lit.bytes[i]) return false;
    }
    return true;
}

// First index in t[0..n) of either case of the letter c, or -1: the two
// single-byte scans run window by window, the second only up to what the
// first found.
int32_t scanEitherCaseForward(const uint8_t* t, int32_t n, uint8_t c) {
    const uint8_t lower = uint8_t(c | 0x20), upper = uint8_t(c & ~0x20);
    int32_t from = 0, window = kFirstWindow;
    while (from < n) {
        const int32_t w = n - from < window ? n - from : window;
        const int32_t a = zel::scanForward(t + from, w, lower);
        const int32_t b = zel::scanForward(t + from, a < 0 ? w : a, upper);
        if (b >= 0) return from + b;
        if (a >= 0) return from + a;
        from += w;
        if (window < kLargestWindow) window *= 2;
    }
    return -1;
}

// Last index in t[0..n) of either case of the letter c, or -1.
int32_t scanEitherCaseReverse(const uint8_t* t, int32_t n, uint8_t c) {
    const uint8_t lower = uint8_t(c | 0x20), upper = uint8_t(c & ~0x20);
    int32_t to = n, window = kFirstWindow;
    while (to > 0) {
        const int32_t w = to < window ? to : window;
        const int32_t base = to - w;
        const int32_t a = zel::scanReverse(t + base, w, lower);
        const int32_t after = a < 0 ? 0 : a + 1;
        const int32_t b = zel::scanReverse(t + base + after, w - after, upper);
        if (b >= 0) return base + after + b;
        if (a >= 0) return base + a;
        to = base;
        if (window < kLargestWindow) window *= 2;
    }
    return -1;
}

// Offset of the first occurrence of the literal in t[0..n), or -1.
int32_t findFirst(const uint8_t* t, int32_t n, const Literal& lit) {
    if (lit.len > n) return -1;
    if (!lit.caseless) {
        if (lit.len == 1) return zel::scanForward(t, n, lit.first);
        int32_t at = -1;
        ownsFind_8u(t, n, lit.bytes, lit.len, &at);
        return at;
    }
    const int32_t candidates = n - lit.len + 1;
    const bool letter = isAsciiLetter(lit.first);
    int32_t from = 0;
    while (from < candidates) {
        const int32_t i = letter ? scanEitherCaseForward(t + from, candidates - from, lit.first)
                                 : zel::scanForward(t + from, candidates - from, lit.first);
        if (i < 0) return -1;
        const int32_t at = from + i;
        if (restEquals(t + at, lit)) return at;
        from = at + 1;
    }
    return -1;
}

// Offset of the last occurrence of the literal in t[0..n), or -1.
int32_t findLast(const uint8_t* t, int32_t n, const Literal& lit) {
    if (lit.len > n) return -1;
    if (!lit.caseless) {
        if (lit.len == 1) return zel::scanReverse(t, n, lit.first);
        int32_t at = -1;
        ownsFindRev_8u(t, n, lit.bytes, lit.len, &at);
        return at;
    }
    const bool letter = isAsciiLetter(lit.first);
    int32_t candidates = n - lit.len + 1;
    while (candidates > 0) {
        const int32_t at = letter ? scanEitherCaseReverse(t, candidates, lit.first)
                                  : zel::scanReverse(t, candidates, lit.first);
        if (at < 0) return -1;
        if (restEquals(t + at, lit)) return at;
        candidates = at;
    }
    return -1;
}

// A set of byte values.
struct ByteSet {
    uint64_t bits[4];
    void add(uint32_t b) { bits[b >> 6] |= uint64_t(1) << (b & 63); }
    bool has(uint8_t b) const { return (bits[b >> 6] >> (b & 63)) & 1; }
};

// What the repeated find has learnt about one alternative of a literal
// alternation. Searches start at positions that never decrease, so an
// occurrence found stays the next one until the search passes it, and a
// stretch found empty stays empty.
struct AlternativeScan {
    const uint8_t* next;    // its first occurrence at or after the last search start, or null
    const uint8_t* clearTo; // no occurrence starts before this position
};
constexpr int32_t kRememberedAlternatives = 32;

// Everything one search call needs: the matcher's context, the text and the
// conclusions drawn from the program header.
struct Driver {
    RegexMatchContext ctx;
    uint32_t optionFlags;
    int32_t instrCount;
    int32_t slotCount;
    const RegexInstruction* code;
    const uint8_t* src;
    const uint8_t* srcEnd;
    const uint8_t* lastStart; // no match starts after this position
    Anchoring anchoring;
    bool hasTopLevelAlt;
    bool leadSkip;            // jump to the occurrences of `lead`
    Literal lead;
    bool firstByteSkip;       // pass over positions whose byte is not in `firstBytes`
    ByteSet firstBytes;
    bool literalAlternation;  // answer without the matcher
    AlternativeScan scans[kRememberedAlternatives];
};

// How a stretch of the program begins, for the first-byte set.
enum class Start {
    Definite, // every match of it consumes a first byte, and that byte is in the set
    Nullable, // it can match without consuming: what follows it matters too
    Unknown,  // its first byte cannot be told (or the analysis gave up)
};

constexpr int32_t kFirstByteDepth = 32; // group nesting the analysis follows

void addByte(ByteSet& set, uint32_t b, uint32_t flags) {
    set.add(b & 0xFF);
    if ((flags & zel::rx::kOptCaseless) && isAsciiLetter(uint8_t(b))) set.add((b ^ 0x20) & 0xFF);
}

// The bytes of the shorthands that accept no byte of 0x80 or more (the
// predicates judge a character by its first byte), false for the others.
bool addShorthand(ByteSet& set, int32_t what) {
    for (uint32_t b = 0; b < 0x80; ++b) {
        const bool word = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_';
        const bool member = what == 'd'   ? (b >= '0' && b <= '9')
                            : what == 'w' ? word
                            : what == 's' ? (b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D || b == 0x20)
                                          : false;
        if (member) set.add(b);
    }
    return what == 'd' || what == 'w' || what == 's';
}

// A bracket expression whose members can only accept ASCII characters, by
// their first byte. Under option "i" a code-point range also accepts
// characters whose lowercase mapping lies in it (the Kelvin sign for 'k'),
// so ranges are taken only without it.
bool addClass(const Driver& d, int32_t at, uint32_t flags, ByteSet& set);

Start startOfSequence(const Driver& d, int32_t from, int32_t to, uint32_t flags, ByteSet& set, int32_t depth);

// The alternatives of the group opened at `at` (separated by OP_ALT with the
// group's own w1), each from its own options.
Start startOfGroup(const Driver& d, int32_t at, int32_t end, uint32_t flags, ByteSet& set, int32_t depth) {
    const RegexInstruction& opener = d.code[at];
    if (opener.opcode == zel::rx::OP_OPTGROUP) flags = uint32_t(opener.w3);
    Start result = Start::Definite;
    int32_t altStart = at + 1;
    for (int32_t i = at + 1; i <= end; ++i) {
        if (i < end && !(d.code[i].opcode == zel::rx::OP_ALT && d.code[i].w1 == opener.w1)) continue;
        const Start part = startOfSequence(d, altStart, i, flags, set, depth + 1);
        if (part == Start::Unknown) return Start::Unknown;
        if (part == Start::Nullable) result = Start::Nullable;
        if (i < end) flags = uint32_t(d.code[i].w2);
        altStart = i + 1;
    }
    return result;
}

// Adds to `set` every byte that can begin a match of code[from..to), read
// with the options `flags`. Zero-width items (assertions, look-arounds) are
// passed over: what follows them decides the first byte.
Start startOfSequence(const Driver& d, int32_t from, int32_t to, uint32_t flags, ByteSet& set, int32_t depth) {
    if (depth > kFirstByteDepth) return Start::Unknown;
    int32_t i = from;
    while (i < to) {
        const RegexInstruction& ins = d.code[i];
        Start item = Start::Definite;
        int32_t next = i + 1;
        switch (ins.opcode) {
        case zel::rx::OP_CHAR: addByte(set, uint32_t(ins.w1), flags); break;
        case zel::rx::OP_STRING: addByte(set, literalOf(ins, false).first, flags); break;
        case zel::rx::OP_SHORTHAND:
            if (!addShorthand(set, ins.w1)) return Start::Unknown;
            break;
        case zel::rx::OP_CLASS:
            if (ins.w2 < 0 || !addClass(d, i, flags, set)) return Start::Unknown;
            next = i + 1 + ins.w2;
            break;
        case zel::rx::OP_SETFLAGS:
            flags = uint32_t(ins.w1);
            item = Start::Nullable;
            break;
        case zel::rx::OP_ASSERT: item = Start::Nullable; break;
        case zel::rx::OP_LOOKAHEAD:
        case zel::rx::OP_NLOOKAHEAD:
        case zel::rx::OP_LOOKBEHIND:
        case zel::rx::OP_NLOOKBEHIND:
            if (ins.w2 < 0) return Start::Unknown;
            next = i + ins.w2 + 2;
            item = Start::Nullable;
            break;
        case zel::rx::OP_GROUP:
        case zel::rx::OP_CAPTURE:
        case zel::rx::OP_ATOMIC:
        case zel::rx::OP_OPTGROUP: {
            const int32_t end = i + ins.w2 + 1;
            if (ins.w2 < 0 || end >= to || d.code[end].opcode != zel::rx::OP_END) return Start::Unknown;
            item = startOfGroup(d, i, end, flags, set, depth);
            flags = uint32_t(d.code[end].w2);
            next = end + 1;
            break;
        }
        default: return Start::Unknown;
        }
        if (next > to) return Start::Unknown;
        if (next < to && isRepeat(d.code[next])) {
            if (d.code[next].w1 < 1) item = item == Start::Unknown ? item : Start::Nullable;
            ++next;
        }
        if (item != Start::Nullable) return item;
        i = next;
    }
    return Start::Nullable;
}

bool addClass(const Driver& d, int32_t at, uint32_t flags, ByteSet& set) {
    const RegexInstruction& cls = d.code[at];
    if (cls.w1 != 0 || at + cls.w2 >= d.instrCount) return false;
    for (int32_t m = at + 1; m <= at + cls.w2; ++m) {
        const RegexInstruction& member = d.code[m];
        if (member.w3 != zel::rx::kMemberPlain) return false;
        switch (member.opcode) {
        case zel::rx::OP_CHAR:
            if (member.w1 < 0 || member.w1 > 0xFF) return false;
            if (member.w1 >= 0x80) {
                // A member is a code point, compared with the decoded
                // character: it begins with its UTF-8 lead byte, or is the
                // byte itself where the text holds that byte alone (not
                // valid UTF-8). Case rules beyond ASCII are not followed.
                if (flags & zel::rx::kOptCaseless) return false;
                set.add(0xC0u | (uint32_t(member.w1) >> 6));
                set.add(uint32_t(member.w1));
                break;
            }
            addByte(set, uint32_t(member.w1), flags);
            break;
        case zel::rx::OP_RANGE:
            if ((flags & zel::rx::kOptCaseless) || member.w1 < 0 || member.w2 >= 0x80) return false;
            for (int32_t b = member.w1; b <= member.w2; ++b) set.add(uint32_t(b));
            break;
        case zel::rx::OP_SHORTHAND:
            if (!addShorthand(set, member.w1)) return false;
            break;
        default: return false;
        }
    }
    return true;
}

// The set of bytes with which every match begins, when the program tells
// it: every top-level alternative must consume a first byte.
bool firstByteSet(const Driver& d, ByteSet& set) {
    set = ByteSet{};
    uint32_t flags = d.optionFlags;
    int32_t altStart = 0;
    for (int32_t i = 0; i <= d.instrCount; ++i) {
        if (i < d.instrCount && !(d.code[i].opcode == zel::rx::OP_ALT && d.code[i].w1 == 0)) continue;
        if (startOfSequence(d, altStart, i, flags, set, 0) != Start::Definite) return false;
        if (i < d.instrCount) flags = uint32_t(d.code[i].w2);
        altStart = i + 1;
    }
    return true;
}

// Index of the first top-level OP_ALT at or after `from`, or -1.
int32_t nextTopLevelAlt(const Driver& d, int32_t from) {
    for (int32_t i = from; i < d.instrCount; ++i)
        if (d.code[i].opcode == zel::rx::OP_ALT && d.code[i].w1 == 0) return i;
    return -1;
}

Anchoring anchoringOf(const Driver& d) {
    if (d.instrCount < 1 || d.code[0].opcode != zel::rx::OP_ASSERT || d.hasTopLevelAlt) return kEveryPosition;
    if (d.instrCount > 1 && isRepeat(d.code[1]) && d.code[1].w1 < 1) return kEveryPosition;
    switch (d.code[0].w1) {
    case 'A':
    case 'G':
        return kFirstOnly;
    case '^':
        return (d.optionFlags & zel::rx::kOptMultiLine) ? kLineStarts : kFirstOnly;
    case zel::rx::kAssertLineStart:
        // Holds only at the start of the text and after 0x0A, exactly the
        // positions that kLineStarts tries.
        return kLineStarts;
    default:
        return kEveryPosition;
    }
}

// True when the program is 'lit|lit|...|lit' and the driver may answer it
// without the matcher.
bool answersLiteralAlternation(const Driver& d, int32_t matchLimit) {
    if (d.instrCount < 3 || (d.instrCount & 1) == 0 || matchLimit < kLiteralMatchDepth) return false;
    const bool utf8 = d.ctx.utf8Text == 1;
    for (int32_t i = 0; i < d.instrCount; ++i) {
        const RegexInstruction& ins = d.code[i];
        if (i & 1) {
            if (ins.opcode != zel::rx::OP_ALT || ins.w1 != 0) return false;
        } else {
            if (!isLiteral(ins)) return false;
            if (utf8 && isContinuationByte(literalOf(ins, false).first)) return false;
        }
    }
    return true;
}

// The length in bytes of the start-position step at s, with e the end of
// the text: one byte, or in UTF-8 text the whole character at s.
int32_t stepAt(const Driver& d, const uint8_t* s, const uint8_t* e) {
    if (d.ctx.utf8Text != 1) return 1;
    uint32_t cp;
    const int32_t n = ownDecodeUtf8(s, int32_t(e - s), &cp);
    return n >= 2 ? n : 1;
}

// One start position: the top-level alternatives in order. 0 when one
// matched (the slots hold the match), 1 when none did. The group slots are
// cleared before every alternative: a failed alternative can leave captures
// set (those made inside an atomic group or a look-around whose
// continuation failed), and they belong to no later match.
int32_t attemptAt(Driver& d, const uint8_t* s, const uint8_t* e) {
    ZelMatchSpan* slots = d.ctx.slots;
    const int32_t remaining = int32_t(e - s);
    int32_t pc = 0;
    d.ctx.flags = d.optionFlags;
    for (;;) {
        for (int32_t i = 1; i < d.slotCount; ++i) slots[i] = ZelMatchSpan{nullptr, -1};
        slots[0] = ZelMatchSpan{s, 0};
        d.ctx.pc = pc;
        d.ctx.end = d.instrCount;
        if (ownRegExpMatch(s, remaining, &d.ctx) == 0) return 0;
        if (!d.hasTopLevelAlt) return 1;
        const int32_t alt = nextTopLevelAlt(d, pc);
        if (alt < 0) return 1;
        pc = alt + 1;
        d.ctx.flags = uint32_t(d.code[alt].w2);
    }
}

// The first occurrence of alternative k (the literal at instruction 2k) that
// starts in [s, s + within - lit.len]: its offset from s, or -1. The first
// kRememberedAlternatives alternatives remember what earlier searches of the
// same call found, so that a rare literal is not scanned again and again.
int32_t findAlternative(Driver& d, int32_t k, const Literal& lit, const uint8_t* s, int32_t within) {
    if (k >= kRememberedAlternatives) return findFirst(s, within, lit);
    AlternativeScan& scan = d.scans[k];
    if (scan.next != nullptr && scan.next >= s) {
        const int64_t at = scan.next - s;
        return at + lit.len <= within ? int32_t(at) : -1;
    }
    const uint8_t* from = scan.clearTo > s ? scan.clearTo : s;
    const int64_t skipped = from - s;
    if (skipped + lit.len > within) return -1;
    const int32_t at = findFirst(from, int32_t(within - skipped), lit);
    if (at < 0) {
        scan.next = nullptr;
        scan.clearTo = s + within - lit.len + 1; // no occurrence starts before this
        return -1;
    }
    scan.next = from + at;
    return int32_t(skipped + at);
}

// The first match of the literal alternation starting in [s, e): the
// earliest occurrence of any alternative, the earlier alternative on equal
// offsets. Later alternatives are searched only before the best so far.
int32_t findLiteralAlternation(Driver& d, const uint8_t* s, const uint8_t* e) {
    const int32_t avail = int32_t(e - s);
    int32_t best = -1, bestLen = 0;
    for (int32_t i = 0; i < d.instrCount && best != 0; i += 2) {
        const uint32_t flags = i == 0 ? d.optionFlags : uint32_t(d.code[i - 1].w2);
        const Literal lit = literalOf(d.code[i], (flags & zel::rx::kOptCaseless) != 0);
        int32_t within = avail;
        if (best > 0 && int64_t(best) - 1 + lit.len < within) within = best - 1 + lit.len;
        const int32_t at = findAlternative(d, i / 2, lit, s, within);
        if (at >= 0) {
            best = at;
            bestLen = lit.len;
        }
    }
    if (best < 0) return 1;
    d.ctx.slots[0] = ZelMatchSpan{s + best, bestLen};
    // Groups of the pattern that the compiler dropped (a quantifier {0}
    // removes a look-around with its captures) still have slots.
    for (int32_t i = 1; i < d.slotCount; ++i) d.ctx.slots[i] = ZelMatchSpan{nullptr, -1};
    return 0;
}

// The attempt loop: start positions from p on, the matcher seeing the text
// up to e. 0 when a match was found (the slots hold it), 1 when none was.
int32_t searchFrom(Driver& d, const uint8_t* p, const uint8_t* e) {
    if (d.literalAlternation) return findLiteralAlternation(d, p, e);
    const uint8_t* last = e < d.lastStart ? e : d.lastStart;
    if (d.anchoring == kFirstOnly) return p <= last ? attemptAt(d, p, e) : 1;
    const uint8_t* s = p;
    while (s <= last) {
        if (d.leadSkip) {
            int64_t within = int64_t(last - s) + d.lead.len;
            if (within > e - s) within = e - s;
            const int32_t at = findFirst(s, int32_t(within), d.lead);
            if (at < 0) return 1;
            s += at;
        } else if (d.firstByteSkip) {
            while (s < last && !d.firstBytes.has(*s)) ++s;
            if (s == e || !d.firstBytes.has(*s)) return 1; // also no match at the very end
        }
        if (attemptAt(d, s, e) == 0) return 0;
        if (d.anchoring == kLineStarts) {
            // 0x0A is never part of a longer UTF-8 character, so the
            // position after each one is a start position in either format.
            const int32_t nl = zel::scanForward(s, int32_t(e - s), 0x0A);
            if (nl < 0) return 1;
            s += nl + 1;
        } else {
            s += stepAt(d, s, e);
        }
    }
    return 1;
}

int32_t copyRecords(ZelMatchSpan* dst, const ZelMatchSpan* slots, int32_t count) {
    for (int32_t i = 0; i < count; ++i) dst[i] = slots[i];
    return count;
}

ZelResult findSingle(Driver& d, ZelMatchSpan* spans, int32_t* numSpans) {
    const int32_t count = *numSpans < d.slotCount ? *numSpans : d.slotCount;
    if (searchFrom(d, d.src, d.srcEnd) != 0) {
        *numSpans = 0;
        return zelOk;
    }
    *numSpans = copyRecords(spans, d.ctx.slots, count);
    return count < d.slotCount ? zelWrnSpansTruncated : zelOk;
}

// Every match from the start of the text on. After an empty match the same
// place is searched once more for a non-empty match within its one byte, then
// the search goes on one byte further.
ZelResult findRepeated(Driver& d, ZelMatchSpan* spans, int32_t* numSpans, bool keepWholeMatch) {
    const bool wholeMatch = keepWholeMatch || d.slotCount == 1;
    const int32_t k = wholeMatch ? d.slotCount : d.slotCount - 1;
    const ZelMatchSpan* records = d.ctx.slots + (wholeMatch ? 0 : 1);
    const int32_t capacity = *numSpans;
    int32_t t = 0;
    const uint8_t* p = d.src;
    while (t < capacity) {
        if (searchFrom(d, p, d.srcEnd) != 0) break;
        t += copyRecords(spans + t, records, k < capacity - t ? k : capacity - t);
        const uint8_t* m = d.ctx.slots[0].data;
        const int32_t len = d.ctx.slots[0].length;
        if (len > 0) {
            p = m + len;
        } else {
            if (t < capacity && d.srcEnd - m >= 1) {
                d.ctx.requireNonEmpty = 1;
                if (searchFrom(d, m, m + 1) == 0)
                    t += copyRecords(spans + t, records, k < capacity - t ? k : capacity - t);
                d.ctx.requireNonEmpty = 0;
            }
            p = m + 1;
        }
        if (p > d.srcEnd) break;
    }
    *numSpans = t;
    return (t > 0 && t < k) ? zelWrnSpansTruncated : zelOk;
}

} // namespace

namespace {

ZelResult find(const uint8_t* src, int32_t srcLen, ZelRegexProgram* program, ZelMatchSpan* spans,
               int32_t* numSpans, int32_t keepWholeMatch, bool prefilters) {
    if (ZelResult st = zel::checkPointersLengths(zel::Pointers(src, program, spans, numSpans), srcLen))
        return st;
    if (*numSpans < 1) return zelErrSize;
    const ProgramHeader* h = zel::rx::header(program);
    if (h->magic != zel::rx::kMagic) return zelErrRegExpNotInit;

    Driver d{};
    d.optionFlags = h->optionFlags;
    d.instrCount = h->instrCount;
    d.slotCount = h->slotCount;
    d.code = zel::rx::code(program);
    d.src = src;
    d.srcEnd = src + srcLen;
    d.lastStart = d.srcEnd;
    d.ctx.pc = 0;
    d.ctx.end = h->instrCount;
    d.ctx.flags = h->optionFlags;
    d.ctx.requireNonEmpty = 0;
    d.ctx.slotCount = h->slotCount;
    d.ctx.depthBudget = h->matchLimit;
    d.ctx.utf8Text = uint32_t(h->outputFormat);
    d.ctx.textStart = src;
    d.ctx.code = d.code;
    d.ctx.slots = zel::rx::slotTable(program);
    d.ctx.groups = zel::rx::groupTable(program);
    d.hasTopLevelAlt = nextTopLevelAlt(d, 0) >= 0;
    d.anchoring = anchoringOf(d);
    if (!prefilters) {
        // Only the anchoring of the first instruction narrows the positions.
        if (d.instrCount > 0 && d.code[0].opcode == zel::rx::OP_ASSERT && d.code[0].w1 == zel::rx::kAssertLineStart)
            d.anchoring = kEveryPosition;
        for (AlternativeScan& scan : d.scans) scan = AlternativeScan{nullptr, src};
        if (d.optionFlags & zel::rx::kOptGlobal) return findRepeated(d, spans, numSpans, keepWholeMatch != 0);
        return findSingle(d, spans, numSpans);
    }

    // Every match ends with the tail literal: none without it, and none
    // starting after its last occurrence.
    if (h->tailLiteral >= 0 && h->tailLiteral < d.instrCount && isLiteral(d.code[h->tailLiteral])) {
        const RegexInstruction& tail = d.code[h->tailLiteral];
        const int32_t at = findLast(src, srcLen, literalOf(tail, (tail.w3 & zel::rx::kOptCaseless) != 0));
        if (at < 0) {
            *numSpans = 0;
            return zelOk;
        }
        d.lastStart = src + at;
    }

    d.literalAlternation =
        h->prefilterMode == zel::rx::kPrefilterLiteralAlternation && answersLiteralAlternation(d, h->matchLimit);
    for (AlternativeScan& scan : d.scans) scan = AlternativeScan{nullptr, src};
    d.leadSkip = false;
    if (h->prefilterMode == zel::rx::kPrefilterLeadingLiteral && d.instrCount > 0 && isLiteral(d.code[0])) {
        d.lead = literalOf(d.code[0], (d.optionFlags & zel::rx::kOptCaseless) != 0);
        d.leadSkip = d.ctx.utf8Text != 1 || !isContinuationByte(d.lead.first);
    }
    // Positions whose byte cannot begin a match are passed over. In UTF-8
    // text a continuation byte in the set could stand where no start
    // position lies, so such sets are not used there.
    d.firstByteSkip = false;
    if (!d.leadSkip && !d.literalAlternation && d.anchoring == kEveryPosition && firstByteSet(d, d.firstBytes)) {
        d.firstByteSkip = true;
        for (uint32_t b = 0x80; b < 0xC0 && d.ctx.utf8Text == 1; ++b)
            if (d.firstBytes.has(uint8_t(b))) d.firstByteSkip = false;
    }

    if (d.optionFlags & zel::rx::kOptGlobal) return findRepeated(d, spans, numSpans, keepWholeMatch != 0);
    return findSingle(d, spans, numSpans);
}

} // namespace

ZelResult ownRegExpFind(const uint8_t* src, int32_t srcLen, ZelRegexProgram* program, ZelMatchSpan* spans,
                        int32_t* numSpans, int32_t keepWholeMatch) {
    return find(src, srcLen, program, spans, numSpans, keepWholeMatch, true);
}

ZelResult ownRegExpFindPlain(const uint8_t* src, int32_t srcLen, ZelRegexProgram* program, ZelMatchSpan* spans,
                             int32_t* numSpans, int32_t keepWholeMatch) {
    return find(src, srcLen, program, spans, numSpans, keepWholeMatch, false);
}

ZelResult ownsRegExpFind_8u(const uint8_t* src, int32_t srcLen, ZelRegexProgram* program, ZelMatchSpan* spans,
                            int32_t* numSpans) {
    return ownRegExpFind(src, srcLen, program, spans, numSpans, 0);
}

ZelResult ownsRegExpSetMatchLimit(int32_t limit, ZelRegexProgram* program) {
    if (program == nullptr) return zelErrNullPtr;
    if (limit < 0) return zelErrLength;
    zel::rx::header(program)->matchLimit = limit;
    return zelOk;
}

ZelResult ownsRegExpSetFormat(int32_t format, ZelRegexProgram* program) {
    if (program == nullptr) return zelErrNullPtr;
    if (format != 0 && format != 1) return zelErrBadArg;
    zel::rx::header(program)->outputFormat = format;
    return zelOk;
}
