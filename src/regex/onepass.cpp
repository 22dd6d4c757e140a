// The one-pass matcher of onepass.h. The byte rules are the matcher's own
// (match.cpp): a byte atom compares one byte by the byte rule, a shorthand
// judges a character by its first byte, a class or category answers a byte
// below 0x80 from the ASCII set the compiler kept with it.
#include "regex/onepass.h"

#include "regex/match_internal.h"
#include "regex/utf8.h"
#include "strings/ascii.h"
#include "strings/find_char.h"
#include "strings/find_set.h"

namespace zel::rx {

namespace {

struct Words {
    uint64_t w[4];
};

constexpr Words shorthandWords(int32_t letter, bool dotAll) {
    Words out{};
    for (uint32_t c = 0; c < 256; ++c)
        if (shorthandAccepts(letter, dotAll ? uint32_t(kOptDotAll) : 0u, c)) out.w[c >> 6] |= uint64_t(1) << (c & 63);
    return out;
}

constexpr const char kLetters[] = ".dDsSwW";
struct ShorthandTable {
    Words plain[7];
    Words dotAll[7];
};
constexpr ShorthandTable makeShorthandTable() {
    ShorthandTable t{};
    for (int i = 0; i < 7; ++i) {
        t.plain[i] = shorthandWords(kLetters[i], false);
        t.dotAll[i] = shorthandWords(kLetters[i], true);
    }
    return t;
}
constexpr ShorthandTable kShorthands = makeShorthandTable();

inline bool has(const uint64_t* w, uint32_t b) { return (w[b >> 6] >> (b & 63)) & 1; }
inline void add(uint64_t* w, uint32_t b) { w[(b >> 6) & 3] |= uint64_t(1) << (b & 63); }

// The bytes that equal b by the byte rule under flags.
void addByteRule(uint64_t* w, uint32_t b, uint32_t flags) {
    if (b > 0xFF) return;
    add(w, b);
    if ((flags & kOptCaseless) != 0 && ascii::isLetter(b ^ 0x20u)) add(w, b ^ 0x20u);
}

// Whether the class at i takes no character of 0x80 or more: not negated,
// without option i (a range also takes characters whose lowercase mapping
// lies in it), and only plain members below 0x80 and the shorthands that
// judge such a character by its first byte and refuse it.
bool asciiOnly(const ProgramView& v, int32_t i, uint32_t flags) {
    const RegexInstruction& cls = v[i];
    if (classNegation(cls) != 0 || (flags & kOptCaseless) != 0) return false;
    for (int32_t m = i + 1; m <= i + classMemberCount(cls); ++m) {
        const RegexInstruction& member = v[m];
        if (memberMode(member) != kMemberPlain) return false;
        switch (member.opcode) {
        case OP_CHAR:
            if (charByte(member) < 0 || charByte(member) >= 0x80) return false;
            break;
        case OP_RANGE:
            if (rangeLow(member) < 0 || rangeHigh(member) >= 0x80) return false;
            break;
        case OP_SHORTHAND:
            if (shorthandLetter(member) != 'd' && shorthandLetter(member) != 'w' && shorthandLetter(member) != 's')
                return false;
            break;
        default: return false;
        }
    }
    return true;
}

// The atom at i as a step (its quantifier not yet applied); false when the
// one-pass walk cannot judge it.
bool atomStep(const ProgramView& v, int32_t i, uint32_t flags, OnePassStep& st) {
    const RegexInstruction& in = v[i];
    st.kind = OnePassStep::kAtom;
    st.in = &in;
    st.lineRun = false;
    for (uint64_t& w : st.bytes) w = 0;
    switch (in.opcode) {
    case OP_CHAR:
        st.high = OnePassStep::kHighByte;
        addByteRule(st.bytes, uint32_t(charByte(in)), flags);
        return true;
    case OP_SHORTHAND: {
        const int32_t letter = shorthandLetter(in);
        int k = 0;
        while (k < 7 && kLetters[k] != letter) ++k;
        if (k == 7) return false;
        const Words& w = (flags & kOptDotAll) != 0 ? kShorthands.dotAll[k] : kShorthands.plain[k];
        for (int j = 0; j < 4; ++j) st.bytes[j] = w.w[j];
        st.high = OnePassStep::kHighChar;
        return true;
    }
    case OP_CLASS: {
        const AsciiSet* set = classBitmap(in, flags);
        if (set == nullptr || classMemberCount(in) < 0 || i + classMemberCount(in) >= v.size()) return false;
        st.bytes[0] = set->w[0];
        st.bytes[1] = set->w[1];
        if (asciiOnly(v, i, flags)) {
            st.high = OnePassStep::kHighByte; // and no byte of 0x80 or more is in the set
        } else {
            st.bytes[2] = st.bytes[3] = ~uint64_t(0); // any character of 0x80 or more may be a member
            st.high = OnePassStep::kHighUnknown;
        }
        return true;
    }
    case OP_UCATEGORY: {
        const AsciiSet* set = categoryBitmap(in);
        if (set == nullptr) return false;
        st.bytes[0] = set->w[0];
        st.bytes[1] = set->w[1];
        st.bytes[2] = st.bytes[3] = ~uint64_t(0);
        st.high = OnePassStep::kHighMember;
        return true;
    }
    default: return false;
    }
}

bool supportedAssertion(int32_t kind) {
    switch (kind) {
    case '^':
    case '$':
    case 'A':
    case 'G':
    case 'z':
    case 'Z':
    case 'b':
    case 'B':
    case kAssertLineStart: return true;
    default: return false;
    }
}

// What may stand where the steps from k on begin: the first bytes, a line
// feed or the end for "$"/"\Z"/"\z", and whether they match wherever they
// begin (nullable atoms alone).
struct Follow {
    uint64_t bytes[4];
    bool always;
};

Follow followOf(const OnePassProgram& p, int32_t k) {
    Follow f{{0, 0, 0, 0}, false};
    bool assertion = false;
    for (; k < p.count; ++k) {
        const OnePassStep& st = p.steps[k];
        if (st.kind == OnePassStep::kAssert) {
            const int32_t kind = assertKind(*st.in);
            if (kind == '$' || kind == 'Z' || kind == 'z') {
                add(f.bytes, 0x0A);
                return f;
            }
            assertion = true;
            continue;
        }
        if (st.kind == OnePassStep::kString) {
            addByteRule(f.bytes, stringBytes(*st.in)[0], p.flags);
            return f;
        }
        for (int j = 0; j < 4; ++j) f.bytes[j] |= st.bytes[j];
        if (st.min >= 1) return f;
    }
    if (assertion) {
        for (uint64_t& w : f.bytes) w = ~uint64_t(0);
    } else {
        f.always = true;
    }
    return f;
}

bool assertionHolds(int32_t kind, const uint8_t* pos, uint32_t flags, const uint8_t* textStart, const uint8_t* e) {
    const bool atStart = pos == textStart;
    const int64_t rem = e - pos;
    const bool multi = (flags & kOptMultiLine) != 0;
    switch (kind) {
    case 'A':
    case 'G': return atStart;
    case '^': return atStart || (multi && rem > 0 && pos[-1] == 0x0A);
    case kAssertLineStart: return atStart || pos[-1] == 0x0A;
    case '$':
        if (multi) return rem == 0 || pos[0] == 0x0A;
        return rem == 0 || (rem == 1 && pos[0] == 0x0A);
    case 'Z': return rem == 0 || (rem == 1 && pos[0] == 0x0A);
    case 'z': return rem == 0;
    case 'b':
    case 'B': {
        const bool before = !atStart && ascii::isWord(pos[-1]);
        const bool after = rem > 0 && ascii::isWord(pos[0]);
        return (before != after) == (kind == 'b');
    }
    default: return false;
    }
}

inline int32_t charLength(const uint8_t* p, const uint8_t* e) {
    uint32_t cp;
    const int32_t n = ownDecodeUtf8(p, int32_t(e - p), &cp);
    return n < 1 ? 1 : n;
}

constexpr int32_t kUnknown = 2;

void buildNibbles(OnePassStep& st) { asciiRow(st.bytes, st.nibbles); }

// The end of the run of set bytes below 0x80 from q, not beyond stop.
inline const uint8_t* asciiRunEnd(const OnePassStep& st, bool vectors, const uint8_t* q, const uint8_t* stop) {
    if (vectors && stop - q >= 16) return q + spanAsciiShort(q, int32_t(stop - q), st.nibbles);
    const uint64_t w0 = st.bytes[0], w1 = st.bytes[1];
    while (q < stop) {
        const uint32_t c = *q;
        if (c >= 0x80 || (((c < 64 ? w0 : w1) >> (c & 63)) & 1) == 0) break;
        ++q;
    }
    return q;
}

// The first byte at or after p (before e) in the step's set.
inline const uint8_t* nextMember(const OnePassStep& st, bool vectors, const uint8_t* p, const uint8_t* e) {
    // A set that holds all bytes from 0x80 on, or none of them.
    const bool allHigh = (st.bytes[2] & st.bytes[3]) == ~uint64_t(0);
    if (vectors && (allHigh || (st.bytes[2] | st.bytes[3]) == 0)) {
        if (p < e && has(st.bytes, *p)) return p;
        if (e - p >= 16) {
            const int32_t k = findAsciiShort(p, int32_t(e - p), st.nibbles, allHigh);
            return k < 0 ? e : p + k;
        }
    }
    while (p < e && !has(st.bytes, *p)) ++p;
    return p;
}

// The run of the atom step from p: how many items (at most st.max), p moved
// past them, ascii false when it took a byte of 0x80 or more; -1 when a
// character decides it that the walk cannot judge. Bytes below 0x80 go
// through a tight loop of their own (each one item).
inline __attribute__((always_inline)) int32_t takeItems(const OnePassStep& st, bool vectors, const uint8_t*& at,
                                                        const uint8_t* e, uint32_t flags, bool& ascii) {
    const uint8_t* p = at;
    if (st.lineRun) {
        const int32_t nl = scanForward(p, int32_t(e - p), 0x0A);
        const uint8_t* stop = nl < 0 ? e : p + nl;
        ascii = false;
        at = stop;
        return stop > p ? 1 : 0; // at least one item; min is at most one
    }
    const int32_t max = st.max;
    int32_t count = 0;
    for (;;) {
        const int64_t left = int64_t(max) - count;
        const uint8_t* stop = e - p > left ? p + left : e;
        const uint8_t* q = asciiRunEnd(st, vectors, p, stop);
        count += int32_t(q - p);
        p = q;
        if (p == stop || *p < 0x80) break; // at the maximum, the end, or a byte it does not take
        const uint8_t c = *p;
        if (st.high == OnePassStep::kHighByte) {
            if (!has(st.bytes, c)) break;
            ++p;
        } else if (st.high == OnePassStep::kHighChar) {
            if (!has(st.bytes, c)) break;
            p += charLength(p, e);
        } else if (st.high == OnePassStep::kHighMember) {
            uint32_t cp = c;
            int32_t n = ownDecodeUtf8(p, int32_t(e - p), &cp);
            if (n < 1) {
                n = 1;
                cp = c;
            }
            if (ownRegExpMemberTest(cp, st.in, flags & kOptCaseless) < 0) break;
            p += n;
        } else {
            return -1;
        }
        ascii = false;
        ++count;
    }
    at = p;
    return count;
}

} // namespace

bool ownOnePassPrepare(const ProgramView& v, uint32_t optionFlags, int32_t slotCount, OnePassProgram* out, bool tables,
                       bool known) {
    if (slotCount != 1 || v.size() < 1 || v.size() > kOnePassInstructions) return false;
    out->count = 0;
    out->instrCount = v.size();
    out->flags = optionFlags;
    out->leadRepeat = false;
    out->firstItemDecides = false;
    for (int32_t i = 0; i < v.size();) {
        OnePassStep& st = out->steps[out->count];
        const RegexInstruction& in = v[i];
        int32_t next = v.next(i);
        if (in.opcode == OP_ASSERT) {
            if (!supportedAssertion(assertKind(in))) return false;
            st.kind = OnePassStep::kAssert;
            st.in = &in;
            st.min = st.max = 1;
        } else if (in.opcode == OP_STRING) {
            if (stringLength(in) < 1) return false;
            st.kind = OnePassStep::kString;
            st.in = &in;
            st.min = st.max = 1;
        } else {
            if (!atomStep(v, i, optionFlags, st)) return false;
            st.min = st.max = 1;
            if (next < v.size() && isRepeatOp(v.op(next))) {
                const RegexInstruction& q = v[next];
                if (q.opcode != OP_REPEAT || repeatMin(q) < 0 || repeatMax(q) < repeatMin(q)) return false;
                st.min = repeatMin(q);
                st.max = repeatMax(q);
                if (i == 0 && st.min >= 1 && in.opcode != OP_UCATEGORY) out->leadRepeat = true;
                st.lineRun = in.opcode == OP_SHORTHAND && shorthandLetter(in) == '.' &&
                             (optionFlags & kOptDotAll) == 0 && st.max == kUnbounded && st.min <= 1;
                ++next;
            }
        }
        if (next < v.size() && isRepeatOp(v.op(next))) return false; // a quantified literal or assertion
        ++out->count;
        i = next;
    }
    // Every repeat with a choice leaves none.
    for (int32_t k = 0; k < out->count && !known; ++k) {
        const OnePassStep& st = out->steps[k];
        if (st.kind != OnePassStep::kAtom || st.min == st.max) continue;
        const Follow f = followOf(*out, k + 1);
        if (f.always) continue;
        for (int j = 0; j < 4; ++j)
            if ((st.bytes[j] & f.bytes[j]) != 0) return false;
    }
    out->firstItemDecides =
        out->steps[0].kind == OnePassStep::kAtom && out->steps[0].min >= 1 && followOf(*out, 1).always;
    out->tables = tables;
    if (tables)
        for (int32_t k = 0; k < out->count; ++k)
            if (out->steps[k].kind == OnePassStep::kAtom && !out->steps[k].lineRun) buildNibbles(out->steps[k]);
    return true;
}

int32_t ownOnePassMatch(const OnePassProgram& prog, bool vectors, const uint8_t* textStart, const uint8_t* s,
                        const uint8_t* e, int32_t budget, const uint8_t** end, const uint8_t** leadRunEnd) {
    *leadRunEnd = nullptr;
    // The matcher spends a level on each instruction and on each character
    // of a class: with this much room no limit cuts the walk short.
    const int64_t room = int64_t(budget) - prog.instrCount - 4;
    const uint8_t* p = s;
    for (int32_t k = 0; k < prog.count; ++k) {
        const OnePassStep& st = prog.steps[k];
        if (st.kind == OnePassStep::kAssert) {
            if (!assertionHolds(assertKind(*st.in), p, prog.flags, textStart, e)) return 1;
            continue;
        }
        if (st.kind == OnePassStep::kString) {
            const int32_t n = stringLength(*st.in);
            if (e - p < n) return 1;
            const uint8_t* lit = stringBytes(*st.in);
            for (int32_t j = 0; j < n; ++j)
                if (!sameByteRule(p[j], lit[j], prog.flags)) return 1;
            p += n;
            continue;
        }
        if (st.min == 1 && st.max == 1 && (p >= e || *p < 0x80 || st.high == OnePassStep::kHighByte)) {
            // One byte, judged by the set.
            if (p >= e || !has(st.bytes, *p)) return 1;
            ++p;
            continue;
        }
        bool ascii = true;
        const int32_t count = takeItems(st, vectors, p, e, prog.flags, ascii);
        if (count < 0) return kUnknown;
        if (p - s > room) return kUnknown;
        if (count < st.min) return 1;
        // Where the run of the leading repeat stopped at a character it
        // does not take: the driver passes over the rest of the run when
        // the attempt fails (match.h).
        if (k == 0 && prog.leadRepeat && count < st.max && p < e && ascii) *leadRunEnd = p;
    }
    if (p - s > room) return kUnknown;
    *end = p;
    *leadRunEnd = nullptr;
    return 0;
}

int32_t ownOnePassNextRun(const OnePassProgram& prog, bool vectors, const uint8_t* p, const uint8_t* e, bool utf8,
                          int32_t budget, const uint8_t** start, const uint8_t** end) {
    const OnePassStep& st = prog.steps[0];
    const int64_t room = int64_t(budget) - prog.instrCount - 4;
    for (;;) {
        p = nextMember(st, vectors, p, e);
        if (p >= e) return 1;
        const uint8_t* q = p;
        bool ascii = true;
        const int32_t count = takeItems(st, vectors, q, e, prog.flags, ascii);
        if (count < 0 || q - p > room) {
            *start = p;
            return kUnknown;
        }
        if (count >= st.min) {
            *start = p;
            *end = q;
            return 0;
        }
        // Too few items: from a later start in the same run of bytes below
        // 0x80 there are fewer still.
        p = ascii && q > p ? q : p + (utf8 ? charLength(p, e) : 1);
    }
}

// --- the steps kept in the program ------------------------------------------

namespace {

constexpr uint32_t kKeptMark = 0x704F7852u; // the bytes "RxOp"

struct KeptOnePass {
    uint32_t mark;
    int32_t instrCount;
    const RegexInstruction* code; // where the steps' instructions were
    OnePassProgram program;
};

constexpr int32_t kKeptSlots = int32_t((sizeof(KeptOnePass) + sizeof(ZelMatchSpan) - 1) / sizeof(ZelMatchSpan));
constexpr int32_t kKeptFirstSlot = kMaxGroups - 3 - kKeptSlots; // right below the start facts

} // namespace

int32_t ownOnePassKeptSlots() { return kKeptSlots; }

void ownRecordOnePass(ZelRegexProgram* program) {
    const ProgramHeader* h = header(program);
    auto* place = reinterpret_cast<uint8_t*>(slotTable(program) + kKeptFirstSlot);
    if (h->slotCount > kKeptFirstSlot || (reinterpret_cast<uintptr_t>(place) & (alignof(KeptOnePass) - 1)) != 0) return;
    auto* k = reinterpret_cast<KeptOnePass*>(place);
    if (!ownOnePassPrepare(ProgramView(program), h->optionFlags, h->slotCount, &k->program, true)) return;
    k->mark = kKeptMark;
    k->instrCount = h->instrCount;
    k->code = code(program);
}

const OnePassProgram* ownKeptOnePass(const ZelRegexProgram* program) {
    const ProgramHeader* h = header(program);
    const auto* place = reinterpret_cast<const uint8_t*>(slotTable(program) + kKeptFirstSlot);
    if (h->slotCount > kKeptFirstSlot || (reinterpret_cast<uintptr_t>(place) & (alignof(KeptOnePass) - 1)) != 0)
        return nullptr;
    const auto* k = reinterpret_cast<const KeptOnePass*>(place);
    if (k->mark != kKeptMark || k->instrCount != h->instrCount || k->code != code(program)) return nullptr;
    return &k->program;
}

} // namespace zel::rx
