// The backtracking matcher: the machine, dispatch, single atoms, classes
// and their members, repeated single items, assertions and options. Group
// entry and end, conditionals, atomic groups and look-arounds are in
// groups.cpp; the pieces both files need are in match_internal.h.
//
// Method. An activation handles one instruction (an atom with its
// quantifier, or a whole group) and goes on with the rest of the program.
// A handler that must come back when the rest fails pushes a frame on an
// explicit backtrack stack; a failure pops the newest frame and resumes its
// handler, and reaching the end of a sub-match body drops the frames above
// it. Continuations that need nothing afterwards (a matched atom, an
// assertion, an option change) loop in dispatch(): they cost a level of the
// budget but no frame. Slot 0's running length is pos - ctx->origin at
// every point, and is written into slot 0 whenever a (sub)program reaches
// its end.
//
// Characters. A class answers a character below 0x80 from the ASCII sets
// the compiler kept with it (program.h, AsciiSet: one load), any other
// character by walking its members; shorthands are one inline byte rule. A
// greedy repeat of a class, shorthand or byte takes its whole run in one
// loop (a byte that has no other case by a plain compare), a greedy '.'
// runs to the next line feed with the byte scan (a class or a shorthand
// whose run stays below 0x80 is taken by its ASCII set in one loop), and the
// items are given back by position from the one frame the repeat pushes,
// passing over the positions where the rest's first literal, shorthand or
// class cannot begin. A failed whole-program attempt tells the driver where
// the run of a leading repeat stopped, when no limit cut it short, and the
// driver passes over the rest of that run (match.h). A greedy repeat of a
// class whose rest has kept facts is taken inside the dispatch loop, with
// the frame, budget and marks of the handler it stands for.
//
// Bounded programs. A program of bytes, strings, classes, shorthands,
// assertions and non-capturing groups, every repeat bounded (no captures,
// no back-references, no look-arounds, no option changes), has a heaviest
// path the compiler computes and keeps (ownRegExpRecordBounded). When the
// match limit is more than twice it, no budget or frame check can cut any
// path, so the machine's answer is that of an unlimited backtracker in the
// same order of choices; the search then walks each attempt from
// instruction 0 recursively, without frames or group records (see
// "bounded programs" below), and gives it to the machine when an item must
// judge a byte from 0x80 up. The walk reads one step per instruction from a
// table the compiler keeps with the record in free slot entries (where the
// item and its quantifier end, the bounds, the class's ASCII set), not the
// instructions' operands. The plain search never walks.
//
// Budget. The match limit bounds the nesting depth of activations. A greedy
// class repeat counts one nested level per character, as if each further
// character were tried by its own activation, but runs as a loop: the rest
// after k characters gets k levels less. A greedy repeat of anything else
// (a shorthand, a byte, '.') and every lazy repeat is one level whatever it
// takes. Every check that cuts a path short for the budget or the frames
// marks the call (ctx->limitTouched). The answers under small limits are
// part of the result: tests/regex_limit_test.cpp holds them.
//
// Measured (bench/regex_bench, Release, shared machine at load 8-10, the
// search with and without these paths over the same prefilters, medians of
// 3 interleaved runs): [a-zA-Z]+ing on the novel 0.63 -> 0.39 ms and on the
// tutorial corpus 2.55 -> 1.16 ms, \w+\s+Holmes on the novel 0.147 -> 0.094
// ms, ^#+ .*$ (m) on the tutorial corpus 2.03 -> 1.23 ms, the e-mail pattern
// on a 1 KiB paragraph 572 -> 286 ns. With the facts the compiler keeps
// for groups and item quantifiers (program.h) and the one-loop ASCII class
// repeat, instructions per search call in callgrind (the 64-byte line /
// the 1 KiB paragraph of bench/regex_bench): the IPv4 pattern 9,245 ->
// 6,909 / 10,383 -> 8,047, [a-zA-Z]+ing 2,232 -> 1,938 / 2,466 -> 2,172,
// the e-mail pattern 2,971 -> 2,445 / 4,963 -> 4,437, the URI pattern
// 4,082 -> 3,458 / 34,498 -> 28,706. The one-loop shorthand repeat:
// \w+\s+Holmes 9,933 -> 9,501 / 19,095 -> 18,231 (the other rows have no
// bare shorthand repeat and stay as they were). The class repeat inside the
// dispatch loop, then the bounded walk: the IPv4 pattern 6,805 -> 5,995 ->
// 3,776 / 7,956 -> 6,388 -> 4,169 instructions per search call (of which
// the driver takes about 1,500; 3,678 / 4,131 with the driver of
// 2026-12-26), where the PCRE2 interpreter takes 4,271 / 14,831 for the
// same matches; in time a median of 0.66 -> 1.16 of the PCRE2 interpreter
// on the 64-byte line and 1.63 -> 3.11 on the 1 KiB paragraph (5
// interleaved runs at load 10-17). The walk's step table: 3,678 -> 3,140 /
// 4,131 -> 3,593 instructions per search call, the other regex_small rows
// within +9 of what they were; in time a median of 1.13 -> 1.42 of the PCRE2
// interpreter on the 64-byte line (lowest of 5 runs 0.98 -> 1.29) and 3.23
// -> 3.84 on the 1 KiB paragraph (5 interleaved runs pinned to one core at
// load 8-14).
//
// Stack. The frames are 32 bytes each, 128 of them in the frame of
// ownRegExpMatch; an attempt that needs more is run again from its start in
// a buffer of kBacktrackFrames (20480, 640 KiB) one call deeper, and a match
// that needs more than that fails where it would push the next frame, like
// a spent budget. The native stack a search uses is therefore fixed: about
// 5 KiB below the caller in ordinary searches (plus the driver's 19 KiB DFA
// table, search.cpp; the bounded walk nests at most kBoundedWeightMax calls
// of 160 bytes, another 15 KiB at worst) and 650 KiB in deep ones (by
// tests/regex_match_test.cpp, DeepSearchesFitA1MiBStack), and the result
// never depends on the build. The deep cases of that test need at most two
// frames per level, so the default limit of 10000 is the budget's alone.
#include "regex/match.h"

#include "regex/match_internal.h"
#include "regex/onepass.h"
#include "regex/unicode/tables.h"
#include "regex/utf8.h"
#include "strings/ascii.h"
#include "strings/find_char.h"

namespace zel::rx {

// --- characters -----------------------------------------------------------

namespace {

struct Char {
    uint32_t cp;  // decoded value, or the byte itself when invalid
    int32_t len;  // 1 .. 6
};

// The character at pos with rem >= 1 bytes left.
inline Char charAt(const uint8_t* pos, int32_t rem) {
    uint32_t cp = 0;
    int32_t n = ownDecodeUtf8(pos, rem, &cp);
    if (n < 1) return {pos[0], 1};
    return {cp, n};
}

inline bool isAsciiLetter(uint32_t c) { return ascii::isLetter(c); }

// The byte rule: under option i an ASCII letter also equals its other case.
inline bool sameByte(uint32_t t, uint32_t p, uint32_t flags) { return sameByteRule(t, p, flags); }

inline bool sameBytes(const uint8_t* t, const uint8_t* p, int32_t n, uint32_t flags) {
    for (int32_t i = 0; i < n; ++i)
        if (!sameByte(t[i], p[i], flags)) return false;
    return true;
}

inline bool sameCodePoint(uint32_t t, uint32_t p, uint32_t caseless) {
    if (t == p) return true;
    return caseless != 0 && ownLowerCase(t) == ownLowerCase(p);
}

inline bool isContinuation(uint8_t c) { return (c & 0xC0u) == 0x80u; }

enum MarkClass { kNeither, kMark, kNonMark };

// A code point of a range is never listed one by one, so the record is
// looked up first and the ranges only for code points without one.
MarkClass markClassOf(uint32_t cp) {
    const ucd::CharRecord* rec = ucd::findChar(cp);
    if (rec == nullptr) return ucd::findRange(cp) != nullptr ? kNonMark : kNeither;
    return (rec->category & ucd::kMajorMask) == ucd::kMajorM ? kMark : kNonMark;
}

// One extended grapheme at pos: a listed non-mark and the marks after it.
int32_t graphemeAt(const uint8_t* pos, int32_t rem) {
    uint32_t cp = 0;
    int32_t n = ownDecodeUtf8(pos, rem, &cp);
    if (n < 1 || markClassOf(cp) != kNonMark) return -1;
    int32_t k = n;
    while (k < rem) {
        n = ownDecodeUtf8(pos + k, rem - k, &cp);
        if (n < 1 || markClassOf(cp) != kMark) break;
        k += n;
    }
    return k;
}

// Start of the last character that ends at q, as decoding forward from
// floor (a character start) finds it. A byte that is no continuation byte
// always starts a character, and a continuation byte more than five bytes
// after the nearest such byte is a character of its own, so at most six
// bytes are looked at.
const uint8_t* lastCharStart(const uint8_t* floor, const uint8_t* q, const uint8_t* textEnd) {
    const uint8_t* limit = q - 6 > floor ? q - 6 : floor;
    const uint8_t* t = q - 1;
    while (t > limit && isContinuation(*t)) --t;
    if (t == limit && isContinuation(*t) && t != floor) return q - 1;
    for (;;) {
        int32_t n = charAt(t, int32_t(textEnd - t)).len;
        if (t + n >= q) return t;
        t += n;
    }
}

// Start of the last grapheme that ends at q: the last character before q
// that is not a mark (within a run of graphemes every other character is).
const uint8_t* lastGraphemeStart(const uint8_t* floor, const uint8_t* q, const uint8_t* textEnd) {
    const uint8_t* t = q;
    do {
        t = lastCharStart(floor, t, textEnd);
        uint32_t cp = 0;
        if (ownDecodeUtf8(t, int32_t(textEnd - t), &cp) < 1 || markClassOf(cp) != kMark) return t;
    } while (t > floor);
    return t;
}

} // namespace

uint32_t ownLowerCase(uint32_t cp) {
    const ucd::CharRecord* rec = ucd::findChar(cp); // never one of a range
    return rec != nullptr && rec->lower != 0 ? rec->lower : cp;
}

// --- shorthands -----------------------------------------------------------

namespace {

// The bytes below 0x80 in the shorthand of a letter other than '.'.
constexpr AsciiSet shorthandAsciiSet(int32_t letter) {
    AsciiSet s{{0, 0}};
    for (uint32_t c = 0; c < 0x80; ++c)
        if (shorthandAccepts(letter, 0, uint8_t(c))) s.w[c >> 6] |= uint64_t(1) << (c & 63);
    return s;
}

constexpr AsciiSet kShorthandSets[6] = {shorthandAsciiSet('d'), shorthandAsciiSet('s'), shorthandAsciiSet('w'),
                                        shorthandAsciiSet('D'), shorthandAsciiSet('S'), shorthandAsciiSet('W')};

} // namespace

// The same rules one predicate per letter, for the relaxed automaton.
int32_t ownIsAny(uint8_t) { return 0; }
int32_t ownIsNotNewline(uint8_t c) { return shorthandAccepts('.', 0, c) ? 0 : -1; }
int32_t ownIsDigit(uint8_t c) { return shorthandAccepts('d', 0, c) ? 0 : -1; }
int32_t ownIsNotDigit(uint8_t c) { return shorthandAccepts('D', 0, c) ? 0 : -1; }
int32_t ownIsSpace(uint8_t c) { return shorthandAccepts('s', 0, c) ? 0 : -1; }
int32_t ownIsNotSpace(uint8_t c) { return shorthandAccepts('S', 0, c) ? 0 : -1; }
int32_t ownIsWord(uint8_t c) { return shorthandAccepts('w', 0, c) ? 0 : -1; }
int32_t ownIsNotWord(uint8_t c) { return shorthandAccepts('W', 0, c) ? 0 : -1; }
int32_t ownIsNone(uint8_t) { return -1; }

ShorthandPredicate ownShorthandPredicate(int32_t letter, uint32_t flags) {
    switch (letter) {
    case '.': return (flags & kOptDotAll) != 0 ? ownIsAny : ownIsNotNewline;
    case 'd': return ownIsDigit;
    case 'D': return ownIsNotDigit;
    case 's': return ownIsSpace;
    case 'S': return ownIsNotSpace;
    case 'w': return ownIsWord;
    case 'W': return ownIsNotWord;
    default: return ownIsNone;
    }
}

// --- class members --------------------------------------------------------

namespace {

inline bool categoryAccepts(uint32_t cp, uint32_t mask) {
    const ucd::CharRecord* rec = ucd::findChar(cp);
    if (rec == nullptr) {
        const ucd::RangeRecord* r = ucd::findRange(cp);
        return r != nullptr ? (r->category & mask) == mask : mask == ucd::kCategoryCn;
    }
    uint32_t cat = rec->category;
    if ((cat & ucd::kMajorMask) != (mask & ucd::kMajorMask)) return false;
    uint32_t sub = mask & ~ucd::kMajorMask;
    return sub == 0 || (cat & sub) != 0;
}

// The member test of one Unicode item (inline for the item loops below).
inline int32_t unicodeMemberTest(uint32_t cp, const RegexInstruction* item, uint32_t caseless) {
    bool in = false;
    switch (item->opcode) {
    case OP_CODEPOINT:
        return sameCodePoint(cp, uint32_t(codePoint(*item)), caseless) ? 0 : -1;
    case OP_URANGE:
        in = cp >= uint32_t(rangeLow(*item)) && cp <= uint32_t(rangeHigh(*item));
        if (propertyNegated(*item)) in = !in;
        break;
    case OP_USCRIPT: {
        // The pairs of a script are in code point order and do not overlap
        // (tests/unicode_tables_test.cpp): the last pair that begins at or
        // before cp is the only one that may hold it.
        const auto* pairs = static_cast<const ucd::ScriptPair*>(scriptPairs(*item));
        int32_t lo = 0, hi = scriptPairCount(*item);
        while (lo < hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            if (pairs[mid].first <= cp) lo = mid + 1;
            else hi = mid;
        }
        in = lo > 0 && cp <= pairs[lo - 1].last;
        if (propertyNegated(*item)) in = !in;
        break;
    }
    case OP_UCATEGORY:
        in = categoryAccepts(cp, categoryMask(*item));
        if (propertyNegated(*item)) in = !in;
        break;
    default:
        return -1;
    }
    return in ? 0 : -1;
}

// Length of the character at pos (rem >= 1) when the property item
// (OP_UCATEGORY, OP_URANGE, OP_USCRIPT) takes it, else -1. A byte below
// 0x80 is its own character and needs no decoding; a category answers it
// from the ASCII set the compiler kept with it.
inline int32_t propertyItemAt(const RegexInstruction* atom, const uint8_t* pos, int32_t rem, uint32_t flags) {
    if (pos[0] < 0x80) {
        if (atom->opcode == OP_UCATEGORY && categoryBitmap(*atom) != nullptr)
            return categoryBitmap(*atom)->has(pos[0]) ? 1 : -1;
        return unicodeMemberTest(pos[0], atom, flags & kOptCaseless) >= 0 ? 1 : -1;
    }
    const Char c = charAt(pos, rem);
    return unicodeMemberTest(c.cp, atom, flags & kOptCaseless) >= 0 ? c.len : -1;
}

inline bool isPropertyItem(uint32_t op) { return op == OP_UCATEGORY || op == OP_URANGE || op == OP_USCRIPT; }

} // namespace

int32_t ownRegExpMemberTest(uint32_t cp, const RegexInstruction* item, uint32_t caseless) {
    return unicodeMemberTest(cp, item, caseless);
}

namespace {

// One member taken plainly (its memberMode not applied).
bool memberAccepts(const RegexInstruction& m, Char c, uint8_t first, uint32_t flags) {
    const uint32_t caseless = flags & kOptCaseless;
    switch (m.opcode) {
    case OP_CHAR:
        // The decoded character (a lone invalid byte stands for itself).
        return sameByte(c.cp, uint32_t(charByte(m)), flags);
    case OP_RANGE: {
        uint32_t lo = uint32_t(rangeLow(m)), hi = uint32_t(rangeHigh(m));
        if (lo < 0x100 && hi < 0x100 && c.len == 1) {
            uint32_t v = first;
            if (v >= lo && v <= hi) return true;
            return caseless != 0 && isAsciiLetter(v) && (v ^ 0x20u) >= lo && (v ^ 0x20u) <= hi;
        }
        uint32_t v = c.cp;
        if (caseless != 0) {
            v = ownLowerCase(v);
            lo = ownLowerCase(lo);
            hi = ownLowerCase(hi);
        }
        return v >= lo && v <= hi;
    }
    case OP_SHORTHAND:
        return shorthandAccepts(shorthandLetter(m), flags, first);
    case OP_CODEPOINT:
    case OP_UCATEGORY:
    case OP_URANGE:
    case OP_USCRIPT:
        return ownRegExpMemberTest(c.cp, &m, caseless) >= 0;
    default:
        return false;
    }
}

// The member walk: length of the character at pos (rem >= 1) when the
// class at cls accepts it, else -1.
int32_t classMembersAt(const RegexInstruction* cls, const uint8_t* pos, int32_t rem, uint32_t flags) {
    const Char c = charAt(pos, rem);
    const int32_t count = classMemberCount(*cls);
    bool accepted = false;
    for (int32_t i = 1; i <= count && !accepted;) {
        const RegexInstruction& m = cls[i];
        if (isMemberGroupStart(memberMode(m))) {
            // A negated POSIX class of n members: accepts what none contains.
            int32_t n = memberGroupSize(memberMode(m));
            if (n > count - i + 1) n = count - i + 1;
            bool any = false;
            for (int32_t j = 0; j < n && !any; ++j) any = memberAccepts(cls[i + j], c, pos[0], flags);
            accepted = !any;
            i += n;
            continue;
        }
        bool yes = memberAccepts(m, c, pos[0], flags);
        if (memberMode(m) == kMemberNegated && !hasOwnNegation(m.opcode)) yes = !yes;
        accepted = yes;
        ++i;
    }
    if (classNegation(*cls) == -1) accepted = !accepted;
    return accepted ? c.len : -1;
}

// Length of the character at pos when the class at cls accepts it, else -1.
// A character below 0x80 is answered by the class's bitmap when it has one.
inline int32_t classAt(const RegexInstruction* cls, const uint8_t* pos, int32_t rem, uint32_t flags) {
    if (rem < 1) return -1;
    const AsciiSet* bits = classBitmap(*cls, flags);
    if (bits != nullptr && pos[0] < 0x80) return bits->has(pos[0]) ? 1 : -1;
    return classMembersAt(cls, pos, rem, flags);
}

} // namespace

bool ownRegExpClassBitmap(const RegexInstruction* cls, AsciiSet* plain, AsciiSet* caseless) {
    *plain = AsciiSet{};
    *caseless = AsciiSet{};
    for (uint32_t c = 0; c < 0x80; ++c) {
        const uint8_t byte = uint8_t(c);
        const bool p = classMembersAt(cls, &byte, 1, 0) >= 0;
        const bool i = classMembersAt(cls, &byte, 1, kOptCaseless) >= 0;
        if (p != (classMembersAt(cls, &byte, 1, kOptDotAll) >= 0) ||
            i != (classMembersAt(cls, &byte, 1, kOptCaseless | kOptDotAll) >= 0))
            return false;
        if (p) plain->w[c >> 6] |= uint64_t(1) << (c & 63);
        if (i) caseless->w[c >> 6] |= uint64_t(1) << (c & 63);
    }
    return true;
}

namespace {

// Length of one item of the atom at pos, or -1 when none matches there.
int32_t itemAt(const RegexInstruction* atom, const uint8_t* pos, int32_t rem, uint32_t flags) {
    if (rem < 1) return -1;
    switch (atom->opcode) {
    case OP_CHAR:
        return sameByte(pos[0], uint32_t(charByte(*atom)), flags) ? 1 : -1;
    case OP_ANYBYTE:
        return 1;
    case OP_SHORTHAND:
        if (!shorthandAccepts(shorthandLetter(*atom), flags, pos[0])) return -1;
        return pos[0] < 0x80 ? 1 : charAt(pos, rem).len;
    case OP_CODEPOINT: {
        Char c = charAt(pos, rem);
        return sameCodePoint(c.cp, uint32_t(codePoint(*atom)), flags & kOptCaseless) ? c.len : -1;
    }
    case OP_UCATEGORY:
    case OP_URANGE:
    case OP_USCRIPT:
        return propertyItemAt(atom, pos, rem, flags);
    case OP_GRAPHEME:
        return graphemeAt(pos, rem);
    case OP_CLASS:
        return classAt(atom, pos, rem, flags);
    default:
        return -1;
    }
}

inline int32_t quantifierIndex(const RegexInstruction* code, int32_t pc);

// The rest after a repeat may be skipped at a position where its first
// instruction must fail: a literal (OP_CHAR, or the first byte of an
// OP_STRING), a shorthand or a class with its ASCII set, that is required
// there (no quantifier, or one whose minimum is at least 1) and that the
// byte at the position cannot begin. Such an attempt would fail at its
// first instruction whatever its budget, so skipping it changes no result.
struct RestStart {
    enum Kind : uint8_t { kAny, kByte, kShorthand, kSet } kind;
    uint8_t byte;      // kByte: the literal's byte
    int32_t letter;    // kShorthand
    uint32_t flags;    // the options the rest starts with
    const AsciiSet* set; // kSet

    bool cannotStart(const uint8_t* pos, const uint8_t* textEnd) const {
        if (kind == kAny) return false;
        if (pos >= textEnd) return true;
        const uint8_t c = *pos;
        switch (kind) {
        case kByte: return !sameByte(c, byte, flags);
        case kShorthand: return !shorthandAccepts(letter, flags, c);
        default: return c < 0x80 && !set->has(c);
        }
    }
};

RestStart restStart(const RegexMatchContext* ctx, int32_t rest, uint32_t flags) {
    RestStart out{RestStart::kAny, 0, 0, flags, nullptr};
    if (rest >= ctx->end) return out;
    const RegexInstruction& in = ctx->code[rest];
    if (in.opcode == OP_STRING) {
        if (stringLength(in) >= 1) {
            out.kind = RestStart::kByte;
            out.byte = stringBytes(in)[0];
        }
        return out;
    }
    if (in.opcode != OP_CHAR && in.opcode != OP_SHORTHAND && in.opcode != OP_CLASS) return out;
    if (in.opcode == OP_CLASS && (classMemberCount(in) < 0 || rest + classMemberCount(in) >= ctx->end)) return out;
    const RegexInstruction* q = quantifierAt(ctx, quantifierIndex(ctx->code, rest));
    if (q != nullptr && repeatMin(*q) < 1) return out;
    if (in.opcode == OP_CHAR) {
        out.kind = RestStart::kByte;
        out.byte = uint8_t(charByte(in) & 0xFF);
    } else if (in.opcode == OP_SHORTHAND) {
        out.kind = RestStart::kShorthand;
        out.letter = shorthandLetter(in);
    } else if ((out.set = classBitmap(in, flags)) != nullptr) {
        out.kind = RestStart::kSet;
    }
    return out;
}

inline int32_t quantifierIndex(const RegexInstruction* code, int32_t pc) {
    return code[pc].opcode == OP_CLASS ? pc + classMemberCount(code[pc]) + 1 : pc + 1;
}

// Where the rest after the item at pc begins and whether it can begin at a
// position: from the facts the compiler kept with the item's quantifier
// when they were made for the options in force, else from restStart.
struct RestProbe {
    int32_t rest;
    const AlternativeFacts* kept;
    RestStart lead;
    bool cannotStart(const uint8_t* pos, const uint8_t* textEnd) const {
        return kept != nullptr ? kept->cannotStart(pos, textEnd) : lead.cannotStart(pos, textEnd);
    }
};

inline RestProbe restProbe(const RegexMatchContext* ctx, int32_t pc, uint32_t flags) {
    const int32_t qi = quantifierIndex(ctx->code, pc);
    const RegexInstruction* q = quantifierAt(ctx, qi);
    const AlternativeFacts* kept = q != nullptr ? repeatRestFacts(*q) : nullptr;
    if (kept != nullptr && kept->flags == flags) return RestProbe{qi + 1, kept, RestStart{}};
    const int32_t rest = q != nullptr ? qi + 1 : qi;
    return RestProbe{rest, nullptr, restStart(ctx, rest, flags)};
}

} // namespace

// --- repeated items --------------------------------------------------------
//
// A repeat pushes one frame while it tries the rest after its items; when
// the rest fails, the frame gives an item back (greedy) or takes one more
// (lazy) and tries again.

namespace {

struct ItemQuantifier {
    int32_t min;
    int32_t max;
    bool lazy;
};

inline ItemQuantifier itemQuantifier(const RegexMatchContext* ctx, int32_t pc) {
    const RegexInstruction* q = quantifierAt(ctx, quantifierIndex(ctx->code, pc));
    if (q == nullptr) return {1, 1, false};
    return {repeatMin(*q), repeatMax(*q), q->opcode == OP_REPEAT_LAZY};
}

// The greedy items of the atom at pc from pos: end is where they stop
// (null when the minimum is not reached), minEnd - pos = minOffset is where
// the required ones end, restBudget the budget of the rest after them.
struct GreedyItems {
    const uint8_t* end;
    int32_t minOffset;
    int32_t restBudget;
};

// Takes up to max items of the atom from p on, the run of characters
// below 0x80 by the class's bitmap or the shorthand's byte rule, and
// returns how many it took (p is moved past them).
int32_t takeRun(const RegexInstruction* atom, const uint8_t*& p, int32_t max, uint32_t flags,
                const uint8_t* textEnd) {
    int32_t count = 0;
    const AsciiSet* bits = atom->opcode == OP_CLASS ? classBitmap(*atom, flags) : nullptr;
    if (bits != nullptr) {
        while (count < max && p < textEnd) {
            const uint8_t c = *p;
            int32_t n = 1;
            if (c < 0x80) {
                if (!bits->has(c)) break;
            } else if ((n = classMembersAt(atom, p, int32_t(textEnd - p), flags)) < 0) {
                break;
            }
            p += n;
            ++count;
        }
        return count;
    }
    if (atom->opcode == OP_CHAR && ((flags & kOptCaseless) == 0 || !isAsciiLetter(uint32_t(charByte(*atom))))) {
        // One byte value (the byte rule adds no other case).
        const uint8_t b = uint8_t(charByte(*atom));
        if (uint32_t(charByte(*atom)) == b) {
            while (count < max && p < textEnd && *p == b) {
                ++p;
                ++count;
            }
            return count;
        }
    }
    if (atom->opcode == OP_SHORTHAND) {
        const int32_t letter = shorthandLetter(*atom);
        while (count < max && p < textEnd) {
            const uint8_t c = *p;
            if (!shorthandAccepts(letter, flags, c)) break;
            p += c < 0x80 ? 1 : charAt(p, int32_t(textEnd - p)).len;
            ++count;
        }
        return count;
    }
    if (isPropertyItem(atom->opcode)) {
        for (; count < max && p < textEnd; ++count) {
            const int32_t n = propertyItemAt(atom, p, int32_t(textEnd - p), flags);
            if (n < 0) break;
            p += n;
        }
        return count;
    }
    for (; count < max; ++count) {
        const int32_t n = itemAt(atom, p, int32_t(textEnd - p), flags);
        if (n < 0) break;
        p += n;
    }
    return count;
}

// Whether [p, q) holds only bytes below 0x80 (each a character of its own).
bool asciiRun(const uint8_t* p, const uint8_t* q) {
    uint8_t any = 0;
    for (; p < q; ++p) any |= *p;
    return any < 0x80;
}

GreedyItems takeGreedyItems(const uint8_t* pos, int32_t pc, const ItemQuantifier q, int32_t b, uint32_t flags,
                            RegexMatchContext* ctx) {
    const RegexInstruction* atom = ctx->code + pc;
    const int32_t rem = int32_t(ctx->textEnd - pos);
    GreedyItems out{nullptr, 0, 0};
    if (rem < 1 && q.min >= 1) return out;
    int32_t cap = q.max < rem ? q.max : rem;
    if (atom->opcode == OP_CLASS) {
        // A class nests one level per character, so the budget caps it.
        if (b < q.min || b < cap) ctx->limitTouched = 1;
        if (b < q.min) return out;
        if (b < cap) cap = b;
    }
    if (atom->opcode == OP_ANYBYTE) {
        // Any byte is an item: take the cap at once.
        if (cap < q.min) return out;
        return GreedyItems{pos + cap, q.min, b};
    }
    const uint8_t* p = pos;
    int32_t count = takeRun(atom, p, q.min, flags, ctx->textEnd);
    if (count < q.min) return out;
    const int32_t minOffset = int32_t(p - pos);
    if (atom->opcode == OP_SHORTHAND && shorthandLetter(*atom) == '.' && cap == rem) {
        // Every character before the first line feed (under option s, before
        // the end) is an item, and there are no more than rem of them: no
        // character holds a line feed, as no continuation byte is one.
        const uint8_t* stop = ctx->textEnd;
        if ((flags & kOptDotAll) == 0) {
            const int32_t nl = scanForward(p, int32_t(ctx->textEnd - p), 0x0A);
            if (nl >= 0) stop = p + nl;
        }
        return GreedyItems{stop, minOffset, b};
    }
    count += takeRun(atom, p, cap - count, flags, ctx->textEnd);
    // The program's leading repeat stopped at a character it does not take
    // (not at its maximum): the driver's hint (match.h).
    if (pc == 0 && ctx->end == ctx->programEnd && q.min >= 1 && count < cap &&
        (atom->opcode == OP_CLASS || atom->opcode == OP_SHORTHAND || atom->opcode == OP_CHAR) && asciiRun(pos, p))
        ctx->leadRunEnd = p;
    // The rest after k class characters runs k levels deeper.
    return GreedyItems{p, minOffset, atom->opcode == OP_CLASS ? b - count : b};
}

// The position before the last item that ends at p.
const uint8_t* giveBackItem(const RegexMatchContext* ctx, int32_t pc, const uint8_t* minEnd, const uint8_t* p) {
    const uint32_t op = ctx->code[pc].opcode;
    if (op == OP_CHAR || op == OP_ANYBYTE) return p - 1;
    if (op == OP_GRAPHEME) return lastGraphemeStart(minEnd, p, ctx->textEnd);
    // A byte below 0x80 is a character of its own.
    if (p[-1] < 0x80) return p - 1;
    return lastCharStart(minEnd, p, ctx->textEnd);
}

// The end of n items of the atom at pc from pos, or null.
const uint8_t* takeItems(const uint8_t* pos, int32_t pc, int32_t n, uint32_t flags, const RegexMatchContext* ctx) {
    for (int32_t i = 0; i < n; ++i) {
        int32_t k = itemAt(ctx->code + pc, pos, int32_t(ctx->textEnd - pos), flags);
        if (k < 0) return nullptr;
        pos += k;
    }
    return pos;
}

// Pushes an item frame (room made sure of). The fields are written one by
// one: a frame built whole on the stack and copied would be read back
// right after its last fields were stored.
inline void pushItems(Machine& m, FrameKind kind, int32_t pc, int32_t budget, uint32_t flags, int32_t at,
                      int32_t minAt, int32_t length) {
    Frame& f = push(m, kind);
    f.items.pc = pc;
    f.items.budget = budget;
    f.items.flags = flags;
    f.items.at = at;
    f.items.minAt = minAt;
    f.items.length = length;
}

// Greedy: tries the rest at p, giving items back (down to minEnd) while
// the rest cannot begin there.
Step greedyItemsTry(Machine& m, int32_t pc, int32_t budget, uint32_t flags, const uint8_t* p,
                    const uint8_t* minEnd, Run& r) {
    const RegexMatchContext* ctx = m.ctx;
    const RestProbe lead = restProbe(ctx, pc, flags);
    const int32_t rest = lead.rest;
    const uint32_t op = ctx->code[pc].opcode;
    for (;;) {
        if (!lead.cannotStart(p, ctx->textEnd)) {
            if (!room(m, 1)) return kStepFail;
            pushItems(m, kFrameItems, pc, budget, flags, offsetOf(ctx, p), offsetOf(ctx, minEnd), 0);
            r = Run{p, rest, budget, flags};
            return kStepRun;
        }
        if (p == minEnd) return kStepFail;
        // A class's rest gets its level back, and a byte below 0x80 it
        // took is a character of its own.
        if (op == OP_CLASS) {
            ++budget;
            p = p[-1] < 0x80 ? p - 1 : giveBackItem(ctx, pc, minEnd, p);
        } else {
            p = giveBackItem(ctx, pc, minEnd, p);
        }
    }
}

// Lazy: tries the rest at p, taking items while the rest cannot begin
// there (left counts the items still allowed).
Step lazyItemsTry(Machine& m, int32_t pc, int32_t budget, uint32_t flags, const uint8_t* p, int32_t left,
                  Run& r) {
    const RegexMatchContext* ctx = m.ctx;
    const RestProbe lead = restProbe(ctx, pc, flags);
    const int32_t rest = lead.rest;
    for (;;) {
        if (!lead.cannotStart(p, ctx->textEnd)) {
            if (!room(m, 1)) return kStepFail;
            pushItems(m, kFrameLazyItems, pc, budget, flags, offsetOf(ctx, p), left, 0);
            r = Run{p, rest, budget, flags};
            return kStepRun;
        }
        const int32_t n = itemAt(ctx->code + pc, p, int32_t(ctx->textEnd - p), flags);
        if (n < 0 || --left < 0) return kStepFail;
        p += n;
    }
}

Step lazyItemsEnter(Machine& m, Run& r) {
    const RegexMatchContext* ctx = m.ctx;
    const ItemQuantifier q = itemQuantifier(ctx, r.pc);
    const int32_t rem = int32_t(ctx->textEnd - r.pos);
    if (rem < 1 && q.min >= 1) return kStepFail;
    const int32_t cap = q.max < rem ? q.max : rem;
    if (q.min > cap) return kStepFail;
    const uint8_t* p = takeItems(r.pos, r.pc, q.min, r.flags, ctx);
    if (p == nullptr) return kStepFail;
    return lazyItemsTry(m, r.pc, r.budget, r.flags, p, cap - q.min, r);
}

} // namespace

namespace {

// The greedy items of a class with its ASCII set when every byte the run
// looks at is below 0x80 (each its own character): takeGreedyItems in one
// loop. False when a byte from 0x80 up comes first, or the atom is no such
// class: then nothing was changed (limitTouched aside, which
// takeGreedyItems marks alike) and the general path decides.
inline bool asciiGreedyItems(const uint8_t* pos, int32_t pc, const ItemQuantifier q, int32_t b, uint32_t flags,
                             RegexMatchContext* ctx, GreedyItems* out) {
    const RegexInstruction* atom = ctx->code + pc;
    if (atom->opcode != OP_CLASS) return false;
    const AsciiSet* bits = classBitmap(*atom, flags);
    if (bits == nullptr) return false;
    const int32_t rem = int32_t(ctx->textEnd - pos);
    *out = GreedyItems{nullptr, 0, 0};
    if (rem < 1 && q.min >= 1) return true;
    int32_t cap = q.max < rem ? q.max : rem;
    // A class nests one level per character, so the budget caps it.
    if (b < q.min || b < cap) ctx->limitTouched = 1;
    if (b < q.min) return true;
    if (b < cap) cap = b;
    int32_t count = 0;
    for (; count < cap; ++count) {
        const uint8_t c = pos[count];
        if (c >= 0x80) return false;
        if (!bits->has(c)) break;
    }
    if (count < q.min) return true;
    // The driver's hint, as takeGreedyItems gives it.
    if (pc == 0 && ctx->end == ctx->programEnd && q.min >= 1 && count < cap) ctx->leadRunEnd = pos + count;
    *out = GreedyItems{pos + count, q.min, b - count};
    return true;
}

// The greedy items of a shorthand \d, \s, \w (no byte from 0x80 up is in
// them, so such a byte ends the run) or \D, \S, \W (until a byte from 0x80
// up comes first: then nothing was changed and the general path decides)
// by its ASCII set in one loop: takeGreedyItems, whose rest keeps the
// budget b whatever the run's length. False for any other atom.
inline bool shorthandGreedyItems(const uint8_t* pos, int32_t pc, const ItemQuantifier q, int32_t b,
                                 RegexMatchContext* ctx, GreedyItems* out) {
    const RegexInstruction* atom = ctx->code + pc;
    if (atom->opcode != OP_SHORTHAND) return false;
    int32_t set;
    switch (shorthandLetter(*atom)) {
    case 'd': set = 0; break;
    case 's': set = 1; break;
    case 'w': set = 2; break;
    case 'D': set = 3; break;
    case 'S': set = 4; break;
    case 'W': set = 5; break;
    default: return false;
    }
    const AsciiSet& bits = kShorthandSets[set];
    const bool highEnds = set < 3;
    const int32_t rem = int32_t(ctx->textEnd - pos);
    const int32_t cap = q.max < rem ? q.max : rem;
    int32_t count = 0;
    for (; count < cap; ++count) {
        const uint8_t c = pos[count];
        if (c >= 0x80) {
            if (highEnds) break;
            return false;
        }
        if (!bits.has(c)) break;
    }
    *out = GreedyItems{nullptr, 0, 0};
    if (count < q.min) return true;
    // The driver's hint, as takeGreedyItems gives it.
    if (pc == 0 && ctx->end == ctx->programEnd && q.min >= 1 && count < cap) ctx->leadRunEnd = pos + count;
    *out = GreedyItems{pos + count, q.min, b};
    return true;
}

// The repeats the loops of asciiGreedyItems and shorthandGreedyItems do
// not take (out of line, so that the frame of those common paths stays
// small).
ZEL_NOINLINE Step generalItemRepeat(Machine& m, Run& r, const ItemQuantifier q) {
    if (q.lazy) return lazyItemsEnter(m, r);
    const GreedyItems g = takeGreedyItems(r.pos, r.pc, q, r.budget, r.flags, m.ctx);
    if (g.end == nullptr) return kStepFail;
    return greedyItemsTry(m, r.pc, g.restBudget, r.flags, g.end, r.pos + g.minOffset, r);
}

} // namespace

// An atom with its quantifier, or a class alone (a greedy {1,1}).
Step ownRegExpItemRepeat(Machine& m, Run& r) {
    const ItemQuantifier q = itemQuantifier(m.ctx, r.pc);
    GreedyItems fast;
    if (!q.lazy && (asciiGreedyItems(r.pos, r.pc, q, r.budget, r.flags, m.ctx, &fast) ||
                    shorthandGreedyItems(r.pos, r.pc, q, r.budget, m.ctx, &fast))) {
        if (fast.end == nullptr) return kStepFail;
        return greedyItemsTry(m, r.pc, fast.restBudget, r.flags, fast.end, r.pos + fast.minOffset, r);
    }
    return generalItemRepeat(m, r, q);
}

namespace {

bool copyAt(const uint8_t* p, int32_t pc, uint32_t flags, const RegexMatchContext* ctx) {
    const ZelMatchSpan& s = ctx->slots[backrefSlot(ctx->code[pc])];
    return s.length >= 0 && ctx->textEnd - p >= s.length && sameBytes(p, s.data, s.length, flags);
}

// The copies of the captured text from pos: where the greedy ones end.
const uint8_t* takeCopies(const uint8_t* pos, int32_t pc, int32_t len, int32_t count, int32_t cap, uint32_t flags,
                          const RegexMatchContext* ctx) {
    const uint8_t* captured = ctx->slots[backrefSlot(ctx->code[pc])].data;
    for (; count < cap && ctx->textEnd - pos >= len; ++count, pos += len)
        if (!sameBytes(pos, captured, len, flags)) break;
    return pos;
}

// Tries the rest after the copies that end at p (minAt: greedy, where the
// required copies end; lazy, the copies still allowed).
Step copiesTry(Machine& m, FrameKind kind, int32_t pc, int32_t budget, uint32_t flags, const uint8_t* p,
               int32_t minAt, int32_t length, Run& r) {
    if (!room(m, 1)) return kStepFail;
    pushItems(m, kind, pc, budget, flags, offsetOf(m.ctx, p), minAt, length);
    r = Run{p, pc + 2, budget, flags};
    return kStepRun;
}

} // namespace

// A back-reference with its quantifier: copies of the captured text.
Step ownRegExpBackrefRepeat(Machine& m, Run& r) {
    const RegexMatchContext* ctx = m.ctx;
    const int32_t pc = r.pc;
    const uint8_t* const pos = r.pos;
    const RegexInstruction* q = ctx->code + pc + 1;
    const int32_t min = repeatMin(*q);
    const int32_t max = repeatMax(*q);
    const int32_t rem = int32_t(ctx->textEnd - pos);
    if (rem < 1 && min >= 1) return kStepFail;
    const int32_t n = backrefSlot(ctx->code[pc]);
    const bool set = n >= 0 && n < ctx->slotCount && ctx->slots[n].length != -1;
    if (!set && min > 0) return kStepFail;
    // An unset group matches no copy, an empty capture one: the rest is
    // tried at once, here only.
    if (!set || ctx->slots[n].length == 0) {
        r.pc = pc + 2;
        return kStepRun;
    }
    const int32_t len = ctx->slots[n].length;
    if (int64_t(min) * len > rem) return kStepFail;
    const int32_t cap = max < rem ? max : rem;
    const uint8_t* p = takeCopies(pos, pc, len, 0, min, r.flags, ctx);
    if (p != pos + int64_t(min) * len) return kStepFail;
    if (q->opcode == OP_REPEAT_LAZY) {
        if (min > cap) return kStepFail;
        return copiesTry(m, kFrameLazyCopies, pc, r.budget, r.flags, p, cap - min, len, r);
    }
    const uint8_t* const minEnd = p;
    p = takeCopies(p, pc, len, min, cap, r.flags, ctx);
    return copiesTry(m, kFrameCopies, pc, r.budget, r.flags, p, offsetOf(ctx, minEnd), len, r);
}

// The rest after the items of f failed.
Step ownRegExpResumeItems(Machine& m, Frame& f, Run& r) {
    const RegexMatchContext* ctx = m.ctx;
    const int32_t pc = f.items.pc;
    const int32_t budget = f.items.budget;
    const uint32_t flags = f.items.flags;
    const uint8_t* p = pointerAt(ctx, f.items.at);
    const int32_t minAt = f.items.minAt;
    switch (f.kind) {
    case kFrameItems: {
        const uint8_t* const minEnd = pointerAt(ctx, minAt);
        if (p == minEnd) return kStepFail;
        p = giveBackItem(ctx, pc, minEnd, p);
        return greedyItemsTry(m, pc, ctx->code[pc].opcode == OP_CLASS ? budget + 1 : budget, flags, p, minEnd, r);
    }
    case kFrameLazyItems: {
        const int32_t n = itemAt(ctx->code + pc, p, int32_t(ctx->textEnd - p), flags);
        if (n < 0 || minAt < 1) return kStepFail;
        return lazyItemsTry(m, pc, budget, flags, p + n, minAt - 1, r);
    }
    case kFrameCopies: {
        const int32_t length = f.items.length;
        if (f.items.at == minAt) return kStepFail;
        return copiesTry(m, kFrameCopies, pc, budget, flags, p - length, minAt, length, r);
    }
    default: { // kFrameLazyCopies
        if (!copyAt(p, pc, flags, ctx) || minAt < 1) return kStepFail;
        const int32_t length = f.items.length;
        return copiesTry(m, kFrameLazyCopies, pc, budget, flags, p + ctx->slots[backrefSlot(ctx->code[pc])].length,
                         minAt - 1, length, r);
    }
    }
}

// --- facts kept in the program -----------------------------------------------

uint8_t* ownRegExpEmitRepeatFacts(RegexInstruction* code, int32_t count, uint32_t optionFlags, uint8_t* from,
                                  const uint8_t* objectEnd) {
    uint8_t* at = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(from) + 7) & ~uintptr_t(7));
    RegexMatchContext ctx{};
    ctx.code = code;
    ctx.end = count;
    ctx.programEnd = count;
    // The options in force at each instruction, as the matcher meets them
    // in a compiled program (a search checks them before it uses a record).
    uint32_t flags = optionFlags;
    for (int32_t i = 0; i < count; ++i) {
        RegexInstruction& in = code[i];
        switch (in.opcode) {
        case OP_SETFLAGS: flags = setFlags(in); break;
        case OP_OPTGROUP: flags = optGroupFlags(in); break;
        case OP_ALT: flags = altFlags(in); break;
        case OP_END: flags = endOuterFlags(in); break;
        case OP_CLASS:
            if (classMemberCount(in) > 0 && classMemberCount(in) < count - i) i += classMemberCount(in);
            break;
        default: break;
        }
        if (!isRepeatOp(in.opcode)) continue;
        in.ptr = nullptr;
        if (i < 1 || code[i - 1].opcode == OP_END) continue; // a group's quantifier
        if (at > objectEnd || size_t(objectEnd - at) < sizeof(AlternativeFacts)) break;
        auto* f = reinterpret_cast<AlternativeFacts*>(at);
        *f = AlternativeFacts{i + 1, flags, AsciiSet{}, 0, 0, 0, 0, 0};
        const RestStart lead = restStart(&ctx, i + 1, flags);
        uint8_t byte = 0;
        f->decided = lead.cannotStart(&byte, &byte) ? 1 : 0;
        bool may[256];
        int32_t high = 0;
        for (uint32_t c = 0; c < 256; ++c) {
            byte = uint8_t(c);
            may[c] = !lead.cannotStart(&byte, &byte + 1);
            if (!may[c]) continue;
            if (c < 0x80) f->first.w[c >> 6] |= uint64_t(1) << (c & 63);
            else if (high++ == 0) f->highByte = uint8_t(c);
        }
        f->highAll = high == 128 ? 1 : 0;
        f->highOne = high == 1 ? 1 : 0;
        bool fits = true;
        for (uint32_t c = 0; c < 256; ++c) fits = fits && f->mayBeginWith(uint8_t(c)) == may[c];
        if (!fits) continue;
        in.ptr = f;
        at += sizeof(AlternativeFacts);
    }
    return at;
}

// --- assertions -----------------------------------------------------------

namespace {

bool assertionHolds(int32_t kind, const uint8_t* pos, uint32_t flags, const RegexMatchContext* ctx) {
    const bool atStart = pos == ctx->textStart;
    const int32_t rem = int32_t(ctx->textEnd - pos);
    const bool multi = (flags & kOptMultiLine) != 0;
    switch (kind) {
    case 'A':
    case 'G':
        return atStart;
    case '^':
        return atStart || (multi && rem > 0 && pos[-1] == 0x0A);
    case kAssertLineStart:
        return atStart || pos[-1] == 0x0A;
    case '$':
        if (multi) return rem == 0 || pos[0] == 0x0A;
        return rem == 0 || (rem == 1 && pos[0] == 0x0A);
    case 'Z':
        return rem == 0 || (rem == 1 && pos[0] == 0x0A);
    case 'z':
        return rem == 0;
    case 'b':
    case 'B': {
        bool before = !atStart && ascii::isWord(pos[-1]);
        bool after = rem > 0 && ascii::isWord(pos[0]);
        return (before != after) == (kind == 'b');
    }
    default:
        return false;
    }
}

} // namespace

// --- bounded programs ------------------------------------------------------
//
// A program whose every path is short enough that no limit can bite (no
// unbounded repeat, a budget far above the longest path) gets the same
// answer from a plain recursive walk as from the machine: the budget is
// never spent, no frame check fails, and the order in which the choices are
// tried is the machine's (alternatives in order, greedy repeats longest
// first, lazy ones shortest first, a greedy group's further iteration
// before the rest after it). The walk pushes no frames and keeps no group
// records. It takes only what it can answer exactly: bytes, strings,
// classes, shorthands and Unicode items with bounded quantifiers,
// assertions, and non-capturing groups repeated at most kBoundedGroupMax
// times whose every iteration takes a character. On a text byte from 0x80
// up that an item must judge it gives the attempt back to the machine.

namespace {

// The heaviest path a bounded program may have, in levels: twice it, plus
// a margin, must fit in the budget. It also bounds the nesting of the walk
// (160 bytes of native stack each).
constexpr int32_t kBoundedWeightMax = 96;
constexpr int32_t kBoundedItemMax = 32;
constexpr int32_t kBoundedGroupMax = 8;

struct BoundedShape {
    int32_t weight;  // levels of the heaviest path (an upper bound)
    int32_t minimum; // bytes of the shortest match
};

inline bool isBoundedItem(const RegexInstruction& in) {
    switch (in.opcode) {
    case OP_CHAR:
    case OP_CLASS:
    case OP_CODEPOINT:
    case OP_UCATEGORY:
    case OP_URANGE:
    case OP_USCRIPT:
        return true;
    case OP_SHORTHAND:
        switch (shorthandLetter(in)) {
        case '.': case 'd': case 'D': case 's': case 'S': case 'w': case 'W': return true;
        default: return false;
        }
    default:
        return false;
    }
}

bool boundedAlternatives(const ProgramView& v, int32_t o, uint32_t flags, BoundedShape* out);

// The shape of the sequence [i, stop); false when it is not bounded.
bool boundedSequence(const ProgramView& v, int32_t i, int32_t stop, uint32_t flags, BoundedShape* out) {
    const RegexInstruction* code = &v[0];
    int64_t weight = 0, minimum = 0;
    while (i < stop) {
        const RegexInstruction& in = code[i];
        if (isBoundedItem(in)) {
            const int32_t n = in.opcode == OP_CLASS ? classMemberCount(in) : 0;
            if (n < 0 || i + n + 1 > stop) return false;
            const int32_t after = i + n + 1;
            if (after < stop && isRepeatOp(code[after].opcode)) {
                const int32_t lo = repeatMin(code[after]), hi = repeatMax(code[after]);
                if (lo < 0 || hi < lo || hi > kBoundedItemMax) return false;
                weight += 2 + hi;
                minimum += lo;
                i = after + 1;
            } else {
                weight += 2;
                minimum += 1;
                i = after;
            }
        } else if (in.opcode == OP_STRING || in.opcode == OP_ASSERT) {
            if (in.opcode == OP_STRING && stringLength(in) < 0) return false;
            if (i + 1 < stop && isRepeatOp(code[i + 1].opcode)) return false;
            weight += 1;
            minimum += in.opcode == OP_STRING ? stringLength(in) : 0;
            ++i;
        } else if (in.opcode == OP_GROUP) {
            const int32_t gid = groupGid(in);
            if (gid < 1 || gid >= kMaxGroups || !v.hasGroupEnd(i)) return false;
            const int32_t e = v.groupEnd(i);
            if (e >= stop || endGid(code[e]) != gid || endOuterFlags(code[e]) != flags) return false;
            int32_t lo = 1, hi = 1;
            const bool quantified = e + 1 < stop && isRepeatOp(code[e + 1].opcode);
            if (quantified) {
                if (code[e + 1].opcode != OP_REPEAT) return false;
                lo = repeatMin(code[e + 1]);
                hi = repeatMax(code[e + 1]);
                if (lo < 0 || hi < lo || hi < 1 || hi > kBoundedGroupMax) return false;
            }
            BoundedShape body;
            if (!boundedAlternatives(v, i, flags, &body)) return false;
            if (quantified && body.minimum < 1) return false; // no empty iterations
            weight += 2 + int64_t(hi) * (2 + body.weight);
            minimum += int64_t(lo) * body.minimum;
            i = quantified ? e + 2 : e + 1;
        } else {
            return false;
        }
        if (weight > kBoundedWeightMax) return false;
    }
    out->weight = int32_t(weight);
    out->minimum = minimum > kBoundedWeightMax * kBoundedItemMax ? kBoundedWeightMax * kBoundedItemMax
                                                                  : int32_t(minimum);
    return true;
}

// The shape of the body of the group at o: its heaviest alternative and
// its shortest.
bool boundedAlternatives(const ProgramView& v, int32_t o, uint32_t flags, BoundedShape* out) {
    const int32_t gid = groupGid(v[o]);
    const int32_t e = v.groupEnd(o);
    BoundedShape all{0, kBoundedWeightMax * kBoundedItemMax};
    for (int32_t start = o + 1;;) {
        const int32_t alt = v.nextAlternative(start, e, gid);
        const int32_t stop = alt < 0 ? e : alt;
        if (alt >= 0 && altFlags(v[alt]) != flags) return false;
        BoundedShape s;
        if (!boundedSequence(v, start, stop, flags, &s)) return false;
        if (s.weight > all.weight) all.weight = s.weight;
        if (s.minimum < all.minimum) all.minimum = s.minimum;
        if (alt < 0) break;
        start = alt + 1;
    }
    *out = all;
    return true;
}

} // namespace

int32_t ownRegExpBoundedWeight(const RegexInstruction* code, int32_t count, uint32_t optionFlags) {
    const ProgramView v(code, count);
    bool groups = false;
    for (int32_t i = 0; i < count; i = v.next(i)) groups = groups || code[i].opcode == OP_GROUP;
    if (!groups) return -1; // the one-pass matcher's programs, or ones with other constructs
    const int32_t alt = v.nextAlternative(0, count, 0);
    BoundedShape s;
    if (!boundedSequence(v, 0, alt < 0 ? count : alt, optionFlags, &s)) return -1;
    return s.weight;
}

namespace {

// The walk's step table, made by the compiler with the record (one step
// per instruction and one past the end) in the program's free tail: what
// the walk would otherwise decode at every instruction it meets (where the
// item and its quantifier end, the bounds, the rest's facts for the
// program's options, the class's ASCII set), so a step is one 16-byte load
// and a dense switch.
enum : uint8_t {
    kWalkMatch,  // the program's end, or a top-level OP_ALT
    kWalkString, // OP_STRING
    kWalkAssert, // OP_ASSERT
    kWalkGroup,  // OP_GROUP: next = after its end (and quantifier), min 0: may be passed over
    kWalkAlt,    // OP_ALT of a group: next = the group's OP_END
    kWalkEnd,    // OP_END: next = after it (and its quantifier), min/max its bounds
    kWalkOne,    // an item without quantifier: next = after it
    kWalkGreedy, // an item with OP_REPEAT: next = after the quantifier
    kWalkLazy,   // an item with OP_REPEAT_LAZY
    kWalkNone,   // members, quantifiers: never dispatched
};

struct BoundedStep {
    const AsciiSet* set; // OP_CLASS items: the ASCII set under the program's options, else null
    int32_t next;
    uint8_t kind;
    uint8_t min;
    uint8_t max;
    uint8_t unused;
};
static_assert(sizeof(BoundedStep) == 16);

// The rest's facts kept with the quantifier at q, when they hold under
// flags; else null.
inline const AlternativeFacts* restFactsFor(const RegexInstruction* q, uint32_t flags) {
    const AlternativeFacts* rest = repeatRestFacts(*q);
    return rest != nullptr && rest->flags == flags ? rest : nullptr;
}

// Fills the steps of a bounded program of count instructions (count + 1
// steps); false when its groups nest deeper than the table maker follows.
bool makeBoundedSteps(const RegexInstruction* code, int32_t count, uint32_t flags, BoundedStep* steps) {
    int32_t open[kBoundedWeightMax];
    int32_t depth = 0;
    for (int32_t i = 0; i <= count; ++i) steps[i] = BoundedStep{nullptr, 0, kWalkNone, 0, 0, 0};
    steps[count].kind = kWalkMatch;
    for (int32_t i = 0; i < count;) {
        const RegexInstruction& in = code[i];
        BoundedStep& s = steps[i];
        switch (in.opcode) {
        case OP_STRING: s.kind = kWalkString; s.next = i + 1; ++i; continue;
        case OP_ASSERT: s.kind = kWalkAssert; s.next = i + 1; ++i; continue;
        case OP_GROUP: {
            if (depth == kBoundedWeightMax) return false;
            const int32_t e = i + 1 + bodyLength(in);
            const RegexInstruction* q = quantifierIn(code, count, e + 1);
            s.kind = kWalkGroup;
            s.next = q != nullptr ? e + 2 : e + 1;
            s.min = uint8_t(q == nullptr || repeatMin(*q) > 0 ? 1 : 0);
            open[depth++] = e;
            ++i;
            continue;
        }
        case OP_ALT:
            if (altGid(in) == 0) {
                s.kind = kWalkMatch;
            } else {
                if (depth == 0) return false;
                s.kind = kWalkAlt;
                s.next = open[depth - 1];
            }
            ++i;
            continue;
        case OP_END: {
            if (depth == 0) return false;
            --depth;
            const RegexInstruction* q = quantifierIn(code, count, i + 1);
            s.kind = kWalkEnd;
            s.next = q != nullptr ? i + 2 : i + 1;
            s.min = uint8_t(q != nullptr ? repeatMin(*q) : 1);
            s.max = uint8_t(q != nullptr ? repeatMax(*q) : 1);
            ++i;
            continue;
        }
        default: {
            const int32_t after = i + (in.opcode == OP_CLASS ? classMemberCount(in) : 0) + 1;
            const RegexInstruction* q = quantifierIn(code, count, after);
            if (in.opcode == OP_CLASS) s.set = classBitmap(in, flags);
            if (q == nullptr) {
                s.kind = kWalkOne;
                s.next = after;
                i = after;
            } else {
                s.kind = q->opcode == OP_REPEAT ? kWalkGreedy : kWalkLazy;
                s.next = after + 1;
                s.min = uint8_t(repeatMin(*q));
                s.max = uint8_t(repeatMax(*q));
                i = after + 1;
            }
            continue;
        }
        }
    }
    return depth == 0;
}

// The walk. A continuation names the group whose iteration is running and
// how many iterations came before it.
struct BoundedLink {
    int32_t opener;
    int32_t done;
    const BoundedLink* up;
};

struct BoundedWalk {
    RegexMatchContext* ctx;
    const RegexInstruction* code;
    const BoundedStep* steps;
    int32_t end;
    uint32_t flags;
    const uint8_t* textEnd;
    const uint8_t* found; // where the match ends
};

enum : int32_t { kBoundedMatch = 0, kBoundedNone = 1, kBoundedGiveUp = 2 };

int32_t boundedFrom(BoundedWalk& w, int32_t pc, const uint8_t* pos, const BoundedLink* k);

// The alternatives of the group at o from pos on, in order.
[[gnu::always_inline]] inline int32_t boundedPass(BoundedWalk& w, int32_t o, const uint8_t* pos,
                                                  const BoundedLink* k) {
    const RegexInstruction& op = w.code[o];
    if (const GroupFacts* g = groupFacts(op)) {
        const AlternativeFacts* alt = g->alternatives();
        for (int32_t a = 0; a < g->count; ++a) {
            if (alt[a].cannotStart(pos, w.textEnd)) continue;
            const int32_t r = boundedFrom(w, alt[a].start, pos, k);
            if (r != kBoundedNone) return r;
        }
        return kBoundedNone;
    }
    const ProgramView v(w.code, w.end);
    const int32_t e = v.groupEnd(o);
    for (int32_t start = o + 1;;) {
        const int32_t r = boundedFrom(w, start, pos, k);
        if (r != kBoundedNone) return r;
        const int32_t alt = v.nextAlternative(start, e, groupGid(op));
        if (alt < 0) return kBoundedNone;
        start = alt + 1;
    }
}

// One item of the atom at pos: its length (1), -1 when it does not match,
// -2 when the byte is from 0x80 up and the machine must judge it.
inline int32_t boundedItem(const BoundedWalk& w, const BoundedStep& s, const RegexInstruction* atom,
                           const uint8_t* pos) {
    if (pos >= w.textEnd) return -1;
    if (atom->opcode == OP_CHAR) return sameByte(pos[0], uint32_t(charByte(*atom)), w.flags) ? 1 : -1;
    const uint8_t c = pos[0];
    if (c >= 0x80) return -2;
    if (s.set != nullptr) return s.set->has(c) ? 1 : -1;
    if (atom->opcode == OP_SHORTHAND) return shorthandAccepts(shorthandLetter(*atom), w.flags, c) ? 1 : -1;
    return itemAt(atom, pos, int32_t(w.textEnd - pos), w.flags) >= 0 ? 1 : -1;
}

int32_t boundedFrom(BoundedWalk& w, int32_t pc, const uint8_t* pos, const BoundedLink* k) {
    const RegexInstruction* const code = w.code;
    const BoundedStep* const steps = w.steps;
    for (;;) {
        const BoundedStep& s = steps[pc];
        switch (s.kind) {
        case kWalkMatch: {
            const RegexMatchContext* ctx = w.ctx;
            if (ctx->requireNonEmpty != 0 && pos == ctx->origin) return kBoundedNone;
            w.found = pos;
            return kBoundedMatch;
        }
        case kWalkString: {
            const RegexInstruction& in = code[pc];
            const int32_t n = stringLength(in);
            if (w.textEnd - pos < n || !sameBytes(pos, stringBytes(in), n, w.flags)) return kBoundedNone;
            pos += n;
            pc = s.next;
            continue;
        }
        case kWalkAssert:
            if (!assertionHolds(assertKind(code[pc]), pos, w.flags, w.ctx)) return kBoundedNone;
            pc = s.next;
            continue;
        case kWalkGroup: {
            const BoundedLink inner{pc, 0, k};
            const int32_t r = boundedPass(w, pc, pos, &inner);
            if (r != kBoundedNone || s.min > 0) return r;
            pc = s.next; // no iteration
            continue;
        }
        case kWalkAlt:
            pc = s.next; // the group's end
            [[fallthrough]];
        case kWalkEnd: {
            // An iteration of the group k->opener ended: another one first
            // while allowed, then the rest after the group.
            const BoundedStep& e = steps[pc];
            const int32_t done = k->done + 1;
            if (done < e.max) {
                const BoundedLink again{k->opener, done, k->up};
                const int32_t r = boundedPass(w, k->opener, pos, &again);
                if (r != kBoundedNone) return r;
            }
            if (done < e.min) return kBoundedNone;
            pc = e.next;
            k = k->up;
            continue;
        }
        case kWalkOne: {
            const int32_t n = boundedItem(w, s, code + pc, pos);
            if (n < 0) return n == -2 ? kBoundedGiveUp : kBoundedNone;
            pos += n;
            pc = s.next;
            continue;
        }
        case kWalkGreedy: {
            const int32_t min = s.min, max = s.max;
            int32_t count = 0;
            if (s.set != nullptr) {
                // A class: its ASCII set answers every byte below 0x80.
                const int32_t room = int32_t(w.textEnd - pos);
                const int32_t cap = max < room ? max : room;
                for (; count < cap; ++count) {
                    const uint8_t c = pos[count];
                    if (c >= 0x80) return kBoundedGiveUp;
                    if (!s.set->has(c)) break;
                }
            } else {
                for (; count < max; ++count) {
                    const int32_t n = boundedItem(w, s, code + pc, pos + count);
                    if (n == -2) return kBoundedGiveUp;
                    if (n < 0) break;
                }
            }
            // The rest is not tried where the facts kept with the
            // quantifier say it cannot begin.
            const AlternativeFacts* rest = restFactsFor(code + s.next - 1, w.flags);
            for (; count > min; --count) {
                if (rest != nullptr && rest->cannotStart(pos + count, w.textEnd)) continue;
                const int32_t r = boundedFrom(w, s.next, pos + count, k);
                if (r != kBoundedNone) return r;
            }
            if (count < min) return kBoundedNone;
            pos += count;
            pc = s.next;
            continue;
        }
        case kWalkLazy: {
            const int32_t min = s.min, max = s.max;
            int32_t count = 0;
            for (; count < min; ++count) {
                const int32_t n = boundedItem(w, s, code + pc, pos + count);
                if (n < 0) return n == -2 ? kBoundedGiveUp : kBoundedNone;
            }
            for (; count < max; ++count) {
                const int32_t r = boundedFrom(w, s.next, pos + count, k);
                if (r != kBoundedNone) return r;
                const int32_t n = boundedItem(w, s, code + pc, pos + count);
                if (n < 0) return n == -2 ? kBoundedGiveUp : kBoundedNone;
            }
            pos += count;
            pc = s.next;
            continue;
        }
        default:
            return kBoundedGiveUp; // never reached in a table the compiler made
        }
    }
}

// The bounded program's weight the compiler kept with it, or -1. The record
// lies in two slot entries below the one-pass steps and is believed only for
// the code it was made for.
struct KeptBounded {
    uint32_t mark;
    int32_t instrCount;
    int32_t weight;
    uint32_t flags;
    const RegexInstruction* code;
    const BoundedStep* steps; // instrCount + 1 of them, in the program's free tail
};
static_assert(sizeof(KeptBounded) == 2 * sizeof(ZelMatchSpan));
constexpr uint32_t kBoundedMark = 0x6F427852u; // the bytes "RxBo"

// The record, when it belongs to this program and its limit leaves room
// for the walk.
bool keptBounded(const ZelRegexProgram* program, KeptBounded* out) {
    const ProgramHeader* h = header(program);
    const int32_t at = kMaxGroups - 3 - ownOnePassKeptSlots() - 2;
    if (h->slotCount > at) return false;
    KeptBounded& k = *out;
    __builtin_memcpy(&k, slotTable(program) + at, sizeof k);
    if (!(k.mark == kBoundedMark && k.instrCount == h->instrCount && k.code == code(program) &&
          k.flags == h->optionFlags && k.weight >= 1 && int64_t(k.weight) * 2 + 8 <= h->matchLimit &&
          k.steps != nullptr && int64_t(h->slotCount) + h->instrCount + 1 <= at))
        return false;
    // The steps are read where they were written, in this object: the kept
    // address only says that they were.
    k.steps = reinterpret_cast<const BoundedStep*>(slotTable(program) + h->slotCount);
    return true;
}

} // namespace

int32_t ownRegExpKeptBounded(const ZelRegexProgram* program) {
    KeptBounded k{};
    return keptBounded(program, &k) ? k.weight : 0;
}

void ownRegExpUseBounded(const ZelRegexProgram* program, RegexMatchContext* ctx) {
    KeptBounded k{};
    const bool kept = keptBounded(program, &k);
    ctx->boundedWeight = kept ? k.weight : 0;
    ctx->boundedSteps = kept ? k.steps : nullptr;
    ctx->boundedEnd = kept ? k.instrCount : -1;
}

void ownRegExpRecordBounded(ZelRegexProgram* program) {
    const ProgramHeader* h = header(program);
    const int32_t at = kMaxGroups - 3 - ownOnePassKeptSlots() - 2;
    if (h->slotCount > at) return;
    auto* place = reinterpret_cast<uint8_t*>(slotTable(program) + at);
    KeptBounded k;
    __builtin_memcpy(&k, place, sizeof k);
    const int32_t weight = ownRegExpBoundedWeight(code(program), h->instrCount, h->optionFlags);
    // The steps, one slot entry each, in the free entries right after the
    // program's own slots.
    static_assert(sizeof(BoundedStep) == sizeof(ZelMatchSpan) && alignof(ZelMatchSpan) >= alignof(BoundedStep));
    auto* steps = reinterpret_cast<BoundedStep*>(slotTable(program) + h->slotCount);
    const bool fits = weight >= 1 && int64_t(h->slotCount) + h->instrCount + 1 <= at;
    if (!fits || !makeBoundedSteps(code(program), h->instrCount, h->optionFlags, steps)) {
        if (k.mark == kBoundedMark) { // a record of an earlier program here (else left alone)
            k.mark = 0;
            __builtin_memcpy(place, &k, sizeof k);
        }
        return;
    }
    k = KeptBounded{kBoundedMark, h->instrCount, weight, h->optionFlags, code(program), steps};
    __builtin_memcpy(place, &k, sizeof k);
}

// --- dispatch -------------------------------------------------------------

namespace {

enum InLoop { kInLoopRun, kInLoopFail, kInLoopHand };

// A greedy repeat of a class with its ASCII set, whose rest has facts kept
// for the options in force, taken inside the dispatch loop: what
// ownRegExpItemRepeat does for it (asciiGreedyItems, then greedyItemsTry
// with the kept facts), the same frame pushed, the same budget and marks,
// without leaving the loop. On kInLoopRun pos, pc and budget are those of
// the rest; kInLoopHand (a byte from 0x80 up in the run, or another
// repeat) changed nothing but marks the general path sets alike.
[[gnu::always_inline]] inline InLoop classRepeatInLoop(Machine& m, const RegexInstruction* in,
                                                       const RegexInstruction* q, const uint8_t*& pos, int32_t& pc,
                                                       int32_t& budget, uint32_t flags) {
    RegexMatchContext* ctx = m.ctx;
    const AsciiSet* bits = classBitmap(*in, flags);
    const AlternativeFacts* rest = repeatRestFacts(*q);
    if (q->opcode != OP_REPEAT || bits == nullptr || rest == nullptr || rest->flags != flags) return kInLoopHand;
    const uint8_t* const textEnd = ctx->textEnd;
    const int32_t b = budget - 1;
    const int32_t min = repeatMin(*q);
    const int32_t rem = int32_t(textEnd - pos);
    if (rem < 1 && min >= 1) return kInLoopFail;
    const int32_t max = repeatMax(*q);
    int32_t cap = max < rem ? max : rem;
    // A class nests one level per character, so the budget caps it.
    if (b < min || b < cap) ctx->limitTouched = 1;
    if (b < min) return kInLoopFail;
    if (b < cap) cap = b;
    int32_t count = 0;
    for (; count < cap; ++count) {
        const uint8_t c = pos[count];
        if (c >= 0x80) return kInLoopHand;
        if (!bits->has(c)) break;
    }
    if (count < min) return kInLoopFail;
    if (pc == 0 && ctx->end == ctx->programEnd && min >= 1 && count < cap) ctx->leadRunEnd = pos + count;
    // Items are given back while the rest cannot begin; each gives its
    // level back (every byte taken is below 0x80: one character each).
    const uint8_t* p = pos + count;
    const uint8_t* const minEnd = pos + min;
    int32_t restBudget = b - count;
    while (rest->cannotStart(p, textEnd)) {
        if (p == minEnd) return kInLoopFail;
        --p;
        ++restBudget;
    }
    if (!room(m, 1)) return kInLoopFail;
    pushItems(m, kFrameItems, pc, restBudget, flags, offsetOf(ctx, p), offsetOf(ctx, minEnd), 0);
    pos = p;
    pc = pc + classMemberCount(*in) + 2;
    budget = restBudget;
    return kInLoopRun;
}


// Runs the activation r until it fails, ends the current (sub)program, or
// leaves it to a handler. Atoms that need nothing afterwards loop here:
// each costs a level of the budget but no frame.
Step dispatch(Machine& m, Run& r) {
    RegexMatchContext* ctx = m.ctx;
    const uint8_t* pos = r.pos;
    int32_t pc = r.pc;
    int32_t budget = r.budget;
    uint32_t flags = r.flags;
    // No step of this loop moves the end of the (sub)program or the text.
    const int32_t end = ctx->end;
    const RegexInstruction* const code = ctx->code;
    const uint8_t* const textEnd = ctx->textEnd;
    for (;;) {
        if (budget <= 0) {
            ctx->limitTouched = 1;
            return kStepFail;
        }
        const int32_t b = budget - 1;
        if (pc == end) {
            r.pos = pos;
            return reachEnd(pos, ctx);
        }
        if (pc < 0 || pc > end) return kStepFail;
        const RegexInstruction* in = code + pc;
        const int32_t rem = int32_t(textEnd - pos);
        int32_t k;
        int32_t next = pc + 1;
        // A handler takes the activation over at its instruction.
        const auto hand = [&](Step (*handler)(Machine&, Run&)) {
            r = Run{pos, pc, b, flags};
            return handler(m, r);
        };
        switch (in->opcode) {
        case OP_CHAR:
            if (quantifierIn(code, end, pc + 1) != nullptr) return hand(ownRegExpItemRepeat);
            if (rem < 1 || !sameByte(pos[0], uint32_t(charByte(*in)), flags)) return kStepFail;
            k = 1;
            break;
        case OP_STRING:
            k = stringLength(*in);
            if (k < 0 || rem < k || !sameBytes(pos, stringBytes(*in), k, flags)) return kStepFail;
            break;
        case OP_ANYBYTE:
        case OP_SHORTHAND:
        case OP_CODEPOINT:
        case OP_UCATEGORY:
        case OP_URANGE:
        case OP_USCRIPT:
        case OP_GRAPHEME:
            if (quantifierIn(code, end, pc + 1) != nullptr) return hand(ownRegExpItemRepeat);
            k = itemAt(in, pos, rem, flags);
            if (k < 0) return kStepFail;
            break;
        case OP_CLASS:
            if (classMemberCount(*in) < 0 || pc + classMemberCount(*in) >= end) return kStepFail;
            if (const RegexInstruction* q = quantifierIn(code, end, pc + classMemberCount(*in) + 1)) {
                switch (classRepeatInLoop(m, in, q, pos, pc, budget, flags)) {
                case kInLoopRun: continue;
                case kInLoopFail: return kStepFail;
                default: return hand(ownRegExpItemRepeat);
                }
            }
            // A class alone is a greedy {1,1}: its character nests one level.
            k = classAt(in, pos, rem, flags);
            if (k < 0) return kStepFail;
            if (b < 1) {
                ctx->limitTouched = 1;
                return kStepFail;
            }
            pos += k;
            pc += classMemberCount(*in) + 1;
            budget = b - 1;
            continue;
        case OP_BACKREF: {
            if (quantifierIn(code, end, pc + 1) != nullptr) return hand(ownRegExpBackrefRepeat);
            const int32_t n = backrefSlot(*in);
            if (rem < 1 || n < 0 || n >= ctx->slotCount) return kStepFail;
            const ZelMatchSpan& s = ctx->slots[n];
            if (s.length < 0 || rem < s.length || !sameBytes(pos, s.data, s.length, flags)) return kStepFail;
            k = s.length;
            break;
        }
        case OP_ASSERT: {
            const RegexInstruction* q = quantifierIn(code, end, pc + 1);
            if (q != nullptr) {
                next = pc + 2;
                if (repeatMin(*q) < 1) {
                    k = 0;
                    break;
                }
            }
            if (!assertionHolds(assertKind(*in), pos, flags, ctx)) return kStepFail;
            k = 0;
            break;
        }
        case OP_ALT:
            if (altGid(*in) == 0) {
                // The end of a top-level alternative.
                if (ctx->requireNonEmpty != 0 && pos == ctx->origin) return kStepFail;
                ctx->slots[0].length = int32_t(pos - ctx->origin);
                r.pos = pos;
                return kStepMatch;
            }
            if (altGid(*in) < 0) {
                // The end of an alternative of a sub-match body.
                ctx->slots[0].length = int32_t(pos - ctx->origin);
                r.pos = pos;
                return kStepMatch;
            }
            if (altGid(*in) < kMaxGroups) {
                const int32_t o = ctx->groups[altGid(*in)].openerIndex;
                if (o >= 0 && o < pc) {
                    r = Run{pos, viewOf(ctx).groupEnd(o), b, flags};
                    return ownRegExpGroupEnd(m, r);
                }
            }
            return kStepFail;
        case OP_SETFLAGS:
            flags = setFlags(*in);
            k = 0;
            break;
        case OP_CAPTURE:
        case OP_GROUP:
        case OP_OPTGROUP:
        case OP_COND:
            return hand(ownRegExpGroupEnter);
        case OP_END:
            if (endGid(*in) > 0) return hand(ownRegExpGroupEnd);
            return kStepFail;
        case OP_ATOMIC:
            return hand(ownRegExpAtomic);
        case OP_LOOKAHEAD:
        case OP_NLOOKAHEAD:
            return hand(ownRegExpLookAhead);
        case OP_LOOKBEHIND:
        case OP_NLOOKBEHIND:
            return hand(ownRegExpLookBehind);
        default:
            return kStepFail;
        }
        pos += k;
        pc = next;
        budget = b;
    }
}

// ownRunMachine's answer when the small buffer ran out.
constexpr int32_t kOutOfRoom = 2;

// Runs the activation r with the frames of m: 0 when the program matched,
// 1 when it did not.
int32_t runMachine(Machine& m, const uint8_t* pos, int32_t pc, int32_t budget, uint32_t flags) {
    Run r{pos, pc, budget, flags};
    Step st = kStepRun;
    for (;;) {
        if (st == kStepRun) {
            st = dispatch(m, r);
        } else if (st == kStepFail) {
            if (m.top == 0) return 1;
            Frame& f = m.frames[--m.top];
            st = f.kind <= kFrameLazyCopies ? ownRegExpResumeItems(m, f, r) : ownRegExpResumeGroup(m, f, r);
        } else {
            // The end of the (sub)program: the whole match, or the body of
            // the innermost sub-match (groups.cpp).
            if (m.subMatches == 0) return 0;
            st = ownRegExpSubMatchEnd(m, r);
        }
        if (m.outOfRoom) return kOutOfRoom;
    }
}

// The large buffer: only attempts that outgrow the small one come here.
ZEL_NOINLINE int32_t runLarge(RegexMatchContext* ctx, const uint8_t* pos) {
    Frame frames[kBacktrackFrames];
    Machine m{ctx, frames, 0, kBacktrackFrames, 0, false, false};
    return runMachine(m, pos, ctx->pc, ctx->depthBudget, ctx->flags);
}

} // namespace

} // namespace zel::rx

int32_t ownRegExpMatch(const uint8_t* pos, int32_t remaining, zel::rx::RegexMatchContext* ctx) {
    using namespace zel::rx;
    if (remaining < 0) return 1;
    const int32_t length = ctx->slots[0].length;
    const int32_t end = ctx->end;
    ctx->textEnd = pos + remaining;
    ctx->origin = pos - length;
    ctx->programEnd = end;
    ctx->limitTouched = 0;
    ctx->leadRunEnd = nullptr;
    if (ctx->boundedSteps != nullptr && ctx->pc == 0 && end == ctx->boundedEnd) {
        // A bounded program (see "bounded programs" above): the walk
        // answers unless a byte from 0x80 up needs the machine.
        BoundedWalk w{ctx, ctx->code, static_cast<const BoundedStep*>(ctx->boundedSteps), end, ctx->flags,
                      ctx->textEnd, nullptr};
        const int32_t b = boundedFrom(w, 0, pos, nullptr);
        if (b == kBoundedMatch) {
            ctx->slots[0].length = int32_t(w.found - ctx->origin);
            return 0;
        }
        if (b == kBoundedNone) return 1;
    }
    Frame frames[kSmallFrames];
    Machine m{ctx, frames, 0, kSmallFrames, 0, ctx->depthBudget > kSmallStackLimit, false};
    int32_t r = runMachine(m, pos, ctx->pc, ctx->depthBudget, ctx->flags);
    if (r == kOutOfRoom) {
        // Give the attempt up as it stands and run it again from its start
        // with room for all the frames it may need.
        for (int32_t i = m.top - 1; i >= 0; --i) ownRegExpUndoFrame(m, m.frames[i]);
        ctx->end = end;
        ctx->slots[0].length = length;
        ctx->limitTouched = 0;
        ctx->leadRunEnd = nullptr;
        r = runLarge(ctx, pos);
    }
    if (r != 0) ctx->slots[0].length = length;
    return r;
}
