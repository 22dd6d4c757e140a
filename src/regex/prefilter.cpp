// The prefilters of prefilter.h: the start facts of a program (anchoring,
// first-byte set), where the compiler keeps them, and the start candidates
// of a search call.
#include "regex/prefilter.h"

#include "regex/onepass.h"
#include "regex/utf8.h"
#include "strings/ascii.h"
#include "strings/find_char.h"
#include "strings/find_set.h"
#include "strings/simd/simd.h"

namespace zel::rx {

namespace {

// --- the first-byte set ------------------------------------------------------

// How a stretch of the program begins, for the first-byte set.
enum class Start {
    Definite, // every match of it consumes a first byte, and that byte is in the set
    Nullable, // it can match without consuming: what follows it matters too
    Unknown,  // its first byte cannot be told (or the analysis gave up)
};

constexpr int32_t kFirstByteDepth = 32; // group nesting the analysis follows

// A byte compared by the byte rule: under option "i" an ASCII letter in
// either case.
void addByte(ByteSet& set, uint32_t b, uint32_t flags) {
    set.add(b & 0xFF);
    if ((flags & kOptCaseless) && ascii::isLetter(b & 0xFF)) set.add(ascii::otherCase(uint8_t(b)));
}

// The bytes of the shorthands that accept no byte of 0x80 or more (the
// predicates judge a character by its first byte), false for the others.
bool addShorthand(ByteSet& set, int32_t letter) {
    for (uint32_t b = 0; b < 0x80; ++b) {
        const bool member = letter == 'd'   ? ascii::isDigit(b)
                            : letter == 'w' ? ascii::isWord(b)
                            : letter == 's' ? (b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D || b == 0x20)
                                            : false;
        if (member) set.add(b);
    }
    return letter == 'd' || letter == 'w' || letter == 's';
}

// A bracket expression whose members the set can follow: plain (not
// negated) characters, ASCII ranges and the shorthands above. A member is
// a code point compared with the decoded character: one from 0x80 to 0xFF
// begins with its UTF-8 lead byte, or is the byte itself where the text
// holds it alone (not valid UTF-8); case rules beyond ASCII are not
// followed, so under option "i" such members and all ranges (a range also
// accepts characters whose lowercase mapping lies in it, the Kelvin sign
// for 'k') end the analysis.
bool addClass(const ProgramView& v, int32_t at, uint32_t flags, ByteSet& set) {
    const RegexInstruction& cls = v[at];
    const int32_t n = classMemberCount(cls);
    if (classNegation(cls) != 0 || n < 0 || at + n >= v.size()) return false;
    const bool caseless = (flags & kOptCaseless) != 0;
    for (int32_t m = at + 1; m <= at + n; ++m) {
        const RegexInstruction& member = v[m];
        if (memberMode(member) != kMemberPlain) return false;
        switch (member.opcode) {
        case OP_CHAR: {
            const int32_t cp = charByte(member);
            if (cp < 0 || cp > 0xFF) return false;
            if (cp < 0x80) {
                addByte(set, uint32_t(cp), flags);
            } else {
                if (caseless) return false;
                set.add(0xC0u | (uint32_t(cp) >> 6));
                set.add(uint32_t(cp));
            }
            break;
        }
        case OP_RANGE:
            if (caseless || rangeLow(member) < 0 || rangeHigh(member) >= 0x80) return false;
            for (int32_t b = rangeLow(member); b <= rangeHigh(member); ++b) set.add(uint32_t(b));
            break;
        case OP_SHORTHAND:
            if (!addShorthand(set, shorthandLetter(member))) return false;
            break;
        default: return false;
        }
    }
    return true;
}

Start startOfSequence(const ProgramView& v, int32_t from, int32_t to, uint32_t flags, ByteSet& set, int32_t depth);

// The alternatives of the group opened at `at` (its OP_END at end), each
// from its own options.
Start startOfGroup(const ProgramView& v, int32_t at, int32_t end, uint32_t flags, ByteSet& set, int32_t depth) {
    if (v.op(at) == OP_OPTGROUP) flags = optGroupFlags(v[at]);
    const int32_t gid = groupGid(v[at]);
    Start result = Start::Definite;
    int32_t altStart = ProgramView::bodyStart(at);
    for (;;) {
        const int32_t alt = v.nextAlternative(altStart, end, gid);
        const Start part = startOfSequence(v, altStart, alt < 0 ? end : alt, flags, set, depth + 1);
        if (part == Start::Unknown) return Start::Unknown;
        if (part == Start::Nullable) result = Start::Nullable;
        if (alt < 0) return result;
        flags = altFlags(v[alt]);
        altStart = alt + 1;
    }
}

// Adds to `set` every byte that can begin a match of [from, to), read with
// the options `flags`. Zero-width items (assertions, look-arounds) are
// passed over: what follows them decides the first byte.
Start startOfSequence(const ProgramView& v, int32_t from, int32_t to, uint32_t flags, ByteSet& set, int32_t depth) {
    if (depth > kFirstByteDepth) return Start::Unknown;
    int32_t i = from;
    while (i < to) {
        const RegexInstruction& in = v[i];
        Start item = Start::Definite;
        switch (in.opcode) {
        case OP_CHAR: addByte(set, uint32_t(charByte(in)), flags); break;
        case OP_STRING:
            if (stringLength(in) < 1) return Start::Unknown;
            addByte(set, stringBytes(in)[0], flags);
            break;
        case OP_SHORTHAND:
            if (!addShorthand(set, shorthandLetter(in))) return Start::Unknown;
            break;
        case OP_CLASS:
            if (!addClass(v, i, flags, set)) return Start::Unknown;
            break;
        case OP_SETFLAGS:
            flags = setFlags(in);
            item = Start::Nullable;
            break;
        case OP_ASSERT: item = Start::Nullable; break;
        case OP_LOOKAHEAD: case OP_NLOOKAHEAD: case OP_LOOKBEHIND: case OP_NLOOKBEHIND:
            if (bodyLength(in) < 0 || v.groupEnd(i) >= to) return Start::Unknown;
            item = Start::Nullable;
            break;
        case OP_GROUP: case OP_CAPTURE: case OP_ATOMIC: case OP_OPTGROUP: {
            const int32_t end = v.groupEnd(i);
            if (bodyLength(in) < 0 || end >= to || v.op(end) != OP_END) return Start::Unknown;
            item = startOfGroup(v, i, end, flags, set, depth);
            flags = endOuterFlags(v[end]);
            break;
        }
        default: return Start::Unknown;
        }
        int32_t next = v.next(i);
        if (next < to && isRepeatOp(v.op(next))) {
            if (repeatMin(v[next]) < 1 && item != Start::Unknown) item = Start::Nullable;
            ++next;
        }
        if (item != Start::Nullable) return item;
        i = next;
    }
    return Start::Nullable;
}

// The set of bytes with which every match begins, when the program tells
// it: every top-level alternative must consume a first byte.
bool firstByteSet(const ProgramView& v, uint32_t flags, ByteSet& set) {
    set = ByteSet{};
    int32_t altStart = 0;
    for (;;) {
        const int32_t alt = v.nextAlternative(altStart, v.size(), 0);
        if (startOfSequence(v, altStart, alt < 0 ? v.size() : alt, flags, set, 0) != Start::Definite) return false;
        if (alt < 0) return true;
        flags = altFlags(v[alt]);
        altStart = alt + 1;
    }
}

// Index of the first top-level OP_ALT, or -1. (Every instruction is looked
// at: a malformed count must not hide one.)
int32_t firstTopLevelAlt(const ProgramView& v) {
    for (int32_t i = 0; i < v.size(); ++i)
        if (v.op(i) == OP_ALT && altGid(v[i]) == 0) return i;
    return -1;
}

Anchoring anchoringOf(const ProgramView& v, uint32_t optionFlags, bool hasTopLevelAlt) {
    if (v.size() < 1 || v.op(0) != OP_ASSERT || hasTopLevelAlt) return Anchoring::EveryPosition;
    if (v.size() > 1 && isRepeatOp(v.op(1)) && repeatMin(v[1]) < 1) return Anchoring::EveryPosition;
    switch (assertKind(v[0])) {
    case 'A':
    case 'G':
        return Anchoring::FirstOnly;
    case '^':
        return (optionFlags & kOptMultiLine) ? Anchoring::LineStarts : Anchoring::FirstOnly;
    case kAssertLineStart:
        // Holds only at the start of the text and after 0x0A, exactly the
        // positions that LineStarts tries.
        return Anchoring::LineStarts;
    default:
        return Anchoring::EveryPosition;
    }
}

// --- the facts kept in the program ---------------------------------------------

constexpr int32_t kKeptSlot = kStartFactsSlot;
constexpr uint32_t kKeptMark = 0x66507852u; // the bytes "RxPf"

struct KeptFacts {
    uint32_t mark;
    int32_t instrCount;
    uint32_t anchoring;
    uint32_t bits; // 1: top-level alternatives, 2: first bytes known, 4: one-pass
    uint64_t firstBytes[4];
};
static_assert(sizeof(KeptFacts) == 3 * sizeof(ZelMatchSpan));

uint8_t* keptPlace(ZelRegexProgram* p) { return reinterpret_cast<uint8_t*>(slotTable(p) + kKeptSlot); }
const uint8_t* keptPlace(const ZelRegexProgram* p) {
    return reinterpret_cast<const uint8_t*>(slotTable(p) + kKeptSlot);
}

// Nesting levels the matcher uses to match one literal alternative: the
// literal's call and the call that reaches the end of the alternative.
constexpr int32_t kLiteralMatchDepth = 2;

bool isContinuationByte(uint8_t b) { return (b & 0xC0) == 0x80; }

// True when the program is 'lit|lit|...|lit' (or one literal alone) and
// may be answered without the matcher.
bool answersLiteralAlternation(const ProgramView& v, int32_t matchLimit, bool utf8) {
    if (v.size() < 1 || (v.size() & 1) == 0 || matchLimit < kLiteralMatchDepth) return false;
    for (int32_t i = 0; i < v.size(); ++i) {
        const RegexInstruction& in = v[i];
        if (i & 1) {
            if (in.opcode != OP_ALT || altGid(in) != 0) return false;
        } else {
            if (!isLiteralInstruction(in)) return false;
            if (utf8 && isContinuationByte(literalOf(in, false).first)) return false;
        }
    }
    return true;
}

} // namespace

StartFacts ownStartFacts(const ProgramView& v, uint32_t optionFlags) {
    StartFacts f{};
    f.hasTopLevelAlt = firstTopLevelAlt(v) >= 0;
    f.anchoring = anchoringOf(v, optionFlags, f.hasTopLevelAlt);
    f.firstBytesKnown = firstByteSet(v, optionFlags, f.firstBytes);
    if (!f.firstBytesKnown) f.firstBytes = ByteSet{};
    OnePassProgram steps;
    f.onePass = ownOnePassPrepare(v, optionFlags, 1, &steps);
    return f;
}

void ownRecordStartFacts(ZelRegexProgram* program) {
    const ProgramHeader* h = header(program);
    if (h->slotCount > kKeptSlot) return;
    const StartFacts f = ownStartFacts(ProgramView(program), h->optionFlags);
    KeptFacts k{kKeptMark, h->instrCount, uint32_t(f.anchoring),
                (f.hasTopLevelAlt ? 1u : 0u) | (f.firstBytesKnown ? 2u : 0u) | (f.onePass ? 4u : 0u), {}};
    for (int j = 0; j < 4; ++j) k.firstBytes[j] = f.firstBytes.bits[j];
    __builtin_memcpy(keptPlace(program), &k, sizeof k);
    if (f.onePass && h->slotCount == 1) ownRecordOnePass(program);
}

StartFacts ownLoadStartFacts(const ZelRegexProgram* program) {
    StartFacts f;
    ownLoadStartFacts(program, &f);
    return f;
}

void ownLoadStartFacts(const ZelRegexProgram* program, StartFacts* out) {
    const ProgramHeader* h = header(program);
    if (h->slotCount <= kKeptSlot) {
        // Field by field: the record is read once, and nothing written
        // here is read back as a whole right after.
        const auto* k = reinterpret_cast<const KeptFacts*>(keptPlace(program));
        uint32_t mark, instrCount, anchoring, bits;
        __builtin_memcpy(&mark, &k->mark, 4);
        __builtin_memcpy(&instrCount, &k->instrCount, 4);
        __builtin_memcpy(&anchoring, &k->anchoring, 4);
        __builtin_memcpy(&bits, &k->bits, 4);
        if (mark == kKeptMark && int32_t(instrCount) == h->instrCount && anchoring <= uint32_t(Anchoring::FirstOnly)) {
            out->anchoring = Anchoring(anchoring);
            out->hasTopLevelAlt = (bits & 1) != 0;
            out->firstBytesKnown = (bits & 2) != 0;
            out->onePass = (bits & 4) != 0;
            __builtin_memcpy(out->firstBytes.bits, k->firstBytes, sizeof out->firstBytes.bits);
            return;
        }
    }
    *out = ownStartFacts(ProgramView(program), h->optionFlags);
}

// --- the candidates of one call ------------------------------------------------

namespace {

// literalOf into out field by field (a literal built whole on the stack and
// copied would be read back right after its bytes were stored).
inline void setLiteral(Literal& out, const RegexInstruction& in, bool caseless) {
    if (in.opcode == OP_STRING) {
        out.bytes = stringBytes(in);
        out.len = stringLength(in);
        out.first = stringBytes(in)[0];
    } else {
        out.bytes = nullptr;
        out.len = 1;
        out.first = uint8_t(charByte(in));
    }
    out.caseless = caseless;
    out.rareFrom = out.rareTo = 0;
}

} // namespace

// From this rank on (prose letters, space, '.', ',', line feed, capitals)
// a required byte is searched with the byte before it.
constexpr int32_t kCommonByteRank = 200;

int32_t ownFindPreceded(const uint8_t* src, int32_t len, uint8_t b, const uint64_t* set) {
    return findPreceded(src, len, b, set);
}

namespace {
} // namespace

bool Candidates::begin(const ZelRegexProgram* program, const uint8_t* text, int32_t len, bool prefilters,
                       AutomatonDfaTable* dfa) {
    const ProgramHeader* h = header(program);
    view_ = ProgramView(program);
    optionFlags_ = h->optionFlags;
    utf8_ = h->outputFormat == 1;
    lastStart_ = text + len;
    leadSkip_ = firstByteSkip_ = literalAlternation_ = lineSkip_ = requiredSkip_ = automatonSkip_ = false;

    // A literal alone is answered the same way: its occurrences are its
    // matches (no per-match trip through the matcher). Such a call reads
    // none of the start facts.
    literalAlternation_ = prefilters &&
                          (h->prefilterMode == kPrefilterLiteralAlternation ||
                           (h->prefilterMode == kPrefilterLeadingLiteral && view_.size() == 1)) &&
                          answersLiteralAlternation(view_, h->matchLimit, utf8_);
    if (literalAlternation_) {
        hasTopLevelAlt_ = view_.size() > 1;
        onePass_ = false;
        anchoring_ = Anchoring::EveryPosition;
        // Its own searches find the occurrences: the tail literal's scan
        // would only repeat them.
        const int32_t alternatives = (view_.size() + 1) / 2;
        for (int32_t k = 0; k < kRememberedAlternatives && k < alternatives; ++k) scans_[k] = AlternativeScan{nullptr, text};
        if (view_.size() == 1) {
            setLiteral(lead_, view_[0], (optionFlags_ & kOptCaseless) != 0);
            if (len >= kStretchText) ownChooseStretch(lead_);
        }
        return true;
    }
    StartFacts facts;
    ownLoadStartFacts(program, &facts);
    hasTopLevelAlt_ = facts.hasTopLevelAlt;
    onePass_ = facts.onePass;
    anchoring_ = facts.anchoring;
    if (!prefilters) {
        // Only the anchoring of the first instruction narrows the positions.
        if (view_.size() > 0 && view_.op(0) == OP_ASSERT && assertKind(view_[0]) == kAssertLineStart)
            anchoring_ = Anchoring::EveryPosition;
        return true;
    }

    // Every match ends with the tail literal: none without it, and none
    // starting after its last occurrence.
    const int32_t tail = h->tailLiteral;
    // On a short text one pass finds all its occurrences, which also
    // serve the required-text search below.
    tailHits_ = 0;
    if (tail >= 0 && tail < view_.size() && isLiteralInstruction(view_[tail])) {
        const RegexInstruction& in = view_[tail];
        const Literal lit = literalOf(in, (literalFlags(in) & kOptCaseless) != 0);
        if (!lit.caseless && len >= kHitsMinText && len <= kHitsMaxText) {
            tailHits_ = ownLiteralHits(text, len, lit);
            if (tailHits_ == 0) return false;
            lastStart_ = text + (63 - __builtin_clzll(tailHits_));
        } else {
            const int32_t at = ownFindLiteralLast(text, len, lit);
            if (at < 0) return false;
            lastStart_ = text + at;
        }
    }

    if (h->prefilterMode == kPrefilterLeadingLiteral && view_.size() > 0 && isLiteralInstruction(view_[0])) {
        setLiteral(lead_, view_[0], (optionFlags_ & kOptCaseless) != 0);
        if (len >= kStretchText) ownChooseStretch(lead_);
        leadSkip_ = !utf8_ || !isContinuationByte(lead_.first);
    }
    // In UTF-8 text a continuation byte in the set could stand where no
    // start position lies, so such sets are not used there.
    if (!leadSkip_ && !literalAlternation_ && anchoring_ == Anchoring::EveryPosition && facts.firstBytesKnown) {
        firstBytes_ = facts.firstBytes;
        firstByteSkip_ = !(utf8_ && firstBytes_.hasContinuationByte());
        listFirstBytes();
    }
    // Line-anchored programs whose first bytes are known: only line starts
    // that begin with one of them.
    lineSkip_ = anchoring_ == Anchoring::LineStarts && facts.firstBytesKnown && !leadSkip_ && !literalAlternation_;
    if (lineSkip_) {
        firstBytes_ = facts.firstBytes;
        int32_t count = 0;
        for (int32_t k = 0; k < 4; ++k) {
            const uint64_t w = firstBytes_.bits[k];
            if (w == 0) continue;
            count += __builtin_popcountll(w);
            lineByte_ = uint8_t(64 * k + 63 - __builtin_clzll(w)); // the highest member, as the byte walk found
        }
        lineByteOnly_ = count == 1;
        text_ = text;
    }
    automatonSkip_ = requiredSkip_ = false;
    // Line-anchored programs are left to the line-start jumps: a failed
    // attempt there is cheap, a scan of every byte is not.
    if (!leadSkip_ && !literalAlternation_ && anchoring_ != Anchoring::LineStarts) {
        if (const RelaxedAutomaton* a = ownKeptAutomaton(program)) {
            text_ = text;
            textEnd_ = text + len;
            const bool kept = ownKeptDfa(program, a, &keptDfa_);
            filter_.reset(a, text, len, dfa, kept ? &keptDfa_ : nullptr);
            automatonSkip_ = true;
            // A required byte whose run of earlier bytes may span spaces
            // would send most of the text through the window scans.
            // Or the tail literal: a match beginning at p holds an
            // occurrence of it at or after p, and only bytes some node
            // takes before that.
            requiredSkip_ = kept && anchoring_ == Anchoring::EveryPosition && keptDfa_.requiredByte >= 0 &&
                            ((keptDfa_.requiredBefore[0] >> 0x20) & 1) == 0;
            requiredMayStart_ = kept && keptDfa_.requiredMayStart; // the view is filled only when kept
            required_.len = 0;
            requiredIsTail_ = false;
            if (kept && anchoring_ == Anchoring::EveryPosition && tail >= 0 && tail < view_.size() &&
                isLiteralInstruction(view_[tail])) {
                const RegexInstruction& in = view_[tail];
                if (in.opcode == OP_STRING || !requiredSkip_) {
                    setLiteral(required_, in, (literalFlags(in) & kOptCaseless) != 0);
                    requiredIsTail_ = true;
                    requiredSkip_ = true;
                    requiredMayStart_ = true;
                    before_ = keptDfa_.anyByte;
                }
            }
            if (requiredSkip_ && required_.len == 0) {
                const uint8_t b = uint8_t(keptDfa_.requiredByte);
                required_.bytes = &requiredByte_;
                requiredByte_ = b;
                required_.len = 1;
                required_.first = b;
                required_.caseless = false;
                required_.rareFrom = required_.rareTo = 0;
                before_ = keptDfa_.requiredBefore;
            }
            // Only for a common byte: a rare one ('@', ':') is found
            // faster by the plain byte scan, and its occurrences are few.
            precededOnly_ = requiredSkip_ && required_.bytes == &requiredByte_ && !requiredMayStart_ &&
                            ownByteRank(requiredByte_) >= kCommonByteRank;
            searchOwn_ = precededOnly_ || (requiredIsTail_ && tailHits_ != 0);
            nextRequired_ = nullptr;
            runStart_ = nullptr;
        }
    }
    return true;
}

bool Candidates::preferFirstBytes(const uint64_t* bytes) {
    if (!automatonSkip_ || leadSkip_ || lineSkip_ || anchoring_ != Anchoring::EveryPosition) return false;
    ByteSet set;
    for (int32_t k = 0; k < 4; ++k) set.bits[k] = bytes[k];
    // In UTF-8 text a continuation byte may stand inside a character, except
    // when the set holds every byte from 0x80 on: the byte before the first
    // member found after s is then below 0x80, and a character ends there.
    if (utf8_ && set.hasContinuationByte() && (~set.bits[2] | ~set.bits[3]) != 0) return false;
    // Every attempt at such a byte but the rare one decided by a character
    // of 0x80 or more is a match, which the scan would only find again.
    automatonSkip_ = requiredSkip_ = false;
    firstBytes_ = set;
    firstByteSkip_ = true;
    listFirstBytes();
    return true;
}

void Candidates::listFirstBytes() {
    firstByteCount_ = 0;
    int32_t members = 0;
    for (uint64_t w : firstBytes_.bits) members += __builtin_popcountll(w);
    if (members > kListedFirstBytes) return;
    for (int32_t k = 0; k < 4; ++k)
        for (uint64_t w = firstBytes_.bits[k]; w != 0; w &= w - 1)
            firstByteList_[firstByteCount_++] = uint8_t(64 * k + __builtin_ctzll(w));
}

// The automaton's first possible start at or after s, moved back to a start
// position of the text format when it lies inside a UTF-8 character (the
// character that holds it starts before it, and no later position before
// it can start one), or on to the next line start of a program anchored
// there; null when no match can begin at or after s.
const uint8_t* Candidates::nextByAutomaton(const uint8_t* s, const uint8_t* e) const {
    // A program anchored at the first position has that one candidate: an
    // anchored scan, which stops where the candidate's threads die.
    if (anchoring_ == Anchoring::FirstOnly) return filter_.mayMatchAt(int32_t(s - text_)) ? s : nullptr;
    const int32_t q = requiredSkip_ ? nextByRequired(s, e) : filter_.next(int32_t(s - text_));
    if (q < 0) return nullptr;
    const uint8_t* p = text_ + q;
    if (p == s) return p;
    // Anchored programs start only at the first position, or at line starts:
    // the next one at or after p.
    if (anchoring_ == Anchoring::FirstOnly) return nullptr;
    if (anchoring_ == Anchoring::LineStarts) {
        if (p[-1] == 0x0A) return p;
        if (p >= e) return nullptr;
        const int32_t nl = scanForward(p, int32_t(e - p), 0x0A);
        return nl < 0 ? nullptr : p + nl + 1;
    }
    if (!utf8_ || p >= e || !isContinuationByte(*p)) return p;
    // A continuation byte more than five bytes after the last other byte is
    // a character of its own; otherwise the character starting at that
    // byte may cover p.
    const uint8_t* x = p;
    while (x > s && p - x < 5 && isContinuationByte(*x)) --x;
    if (isContinuationByte(*x)) return p;
    uint32_t cp;
    const int32_t n = ownDecodeUtf8(x, int32_t(e - x), &cp);
    return x + (n >= 2 ? n : 1) > p ? x : p;
}

// The first position p in [s, last] whose byte is in the first-byte set
// (p < e), or null.
const uint8_t* Candidates::nextFirstByte(const uint8_t* s, const uint8_t* last, const uint8_t* e) const {
    const uint8_t* p = s;
    if (firstByteCount_ > 0) {
        const int32_t at = simd::call<sse2::findSet, avx2::findSet, avx512::findSet>(s, int32_t(last - s),
                                                                                   firstByteList_, firstByteCount_);
        p = at < 0 ? last : s + at;
    } else {
        while (p < last && !firstBytes_.has(*p)) ++p;
    }
    if (p == e || !firstBytes_.has(*p)) return nullptr; // also no match at the very end
    return p;
}

// Every match holds the required text (a byte, or the tail literal), and
// before its first occurrence only bytes of before_: a match beginning at p
// has the text at its next occurrence i >= p, and [p, i) lies within the
// run of before_ bytes that ends at i. Each occurrence gives the window of
// the run (up to i itself when a match may begin there), which one DFA
// scan settles.
int32_t Candidates::nextByRequired(const uint8_t* s, const uint8_t* e) const {
    for (;;) {
        if (nextRequired_ == nullptr || nextRequired_ < s) {
            // A byte that cannot begin a match counts only where a byte
            // of the run stands before it: the vector scan passes over the
            // others (e.g. every '.' of the prose for an IPv4 address), and
            // the walk back over the run starts at that byte. On a short
            // text begin found every occurrence of the tail literal.
            int32_t at;
            int32_t known = 0; // bytes of the run before it already known
            if (s >= e) {
                return -1;
            } else if (!searchOwn_) {
                at = ownFindLiteral(s, int32_t(e - s), required_);
            } else if (precededOnly_) {
                at = ownFindPreceded(s, int32_t(e - s), requiredByte_, before_);
                known = 1;
            } else {
                const uint64_t later = tailHits_ & (~uint64_t(0) << (s - text_));
                at = later == 0 ? -1 : int32_t(__builtin_ctzll(later)) - int32_t(s - text_);
            }
            if (at < 0) return -1;
            nextRequired_ = s + at;
            const uint8_t* j = nextRequired_ - known;
            const uint64_t* before = before_;
            while (j > s && ((before[j[-1] >> 6] >> (j[-1] & 63)) & 1) != 0) --j;
            runStart_ = j;
        }
        const uint8_t* i = nextRequired_;
        const uint8_t* from = runStart_ > s ? runStart_ : s;
        if (requiredMayStart_ || from < i) {
            const uint8_t* last = requiredMayStart_ ? i : i - 1;
            const int32_t q = filter_.nextInWindow(int32_t(from - text_), int32_t(last - text_), requiredIsTail_);
            if (q >= 0) return q;
        }
        s = i + 1;
    }
}

// The first candidate in [s, e) of a line-anchored program: s itself, or a
// line start, whose byte may begin a match. With one such byte, its
// occurrences are searched and those at line starts kept; otherwise the
// line starts are visited one by one.
const uint8_t* Candidates::nextLine(const uint8_t* s, const uint8_t* e) const {
    if (s < e && firstBytes_.has(*s)) return s;
    if (lineByteOnly_) {
        for (const uint8_t* p = s + 1; p < e;) {
            const int32_t at = scanForward(p, int32_t(e - p), lineByte_);
            if (at < 0) return nullptr;
            const uint8_t* q = p + at;
            if (q[-1] == 0x0A) return q;
            p = q + 1;
        }
        return nullptr;
    }
    for (const uint8_t* p = s; p < e;) {
        const int32_t nl = scanForward(p, int32_t(e - p), 0x0A);
        if (nl < 0) return nullptr;
        p += nl + 1;
        if (p < e && firstBytes_.has(*p)) return p;
    }
    return nullptr;
}

const uint8_t* Candidates::nextLead(const uint8_t* s, const uint8_t* last, const uint8_t* e) const {
    int64_t within = int64_t(last - s) + lead_.len;
    if (within > e - s) within = e - s;
    const int32_t at = ownFindLiteral(s, int32_t(within), lead_);
    return at < 0 ? nullptr : s + at;
}

const uint8_t* Candidates::afterAnchored(const uint8_t* s, const uint8_t* e) const {
    if (anchoring_ == Anchoring::FirstOnly) return nullptr;
    // 0x0A is never part of a longer UTF-8 character, so the position after
    // each one is a start position in either format.
    const int32_t nl = scanForward(s, int32_t(e - s), 0x0A);
    return nl < 0 ? nullptr : s + nl + 1;
}

// The first occurrence of alternative k (the literal at instruction 2k) that
// starts in [s, s + within - lit.len]: its offset from s, or -1. The first
// kRememberedAlternatives alternatives remember what earlier searches of the
// same call found, so that a rare literal is not scanned again and again.
int32_t Candidates::findAlternative(int32_t k, const Literal& lit, const uint8_t* s, int32_t within) {
    if (k >= kRememberedAlternatives) return ownFindLiteral(s, within, lit);
    AlternativeScan& scan = scans_[k];
    if (scan.next != nullptr && scan.next >= s) {
        const int64_t at = scan.next - s;
        return at + lit.len <= within ? int32_t(at) : -1;
    }
    const uint8_t* from = scan.clearTo > s ? scan.clearTo : s;
    const int64_t skipped = from - s;
    if (skipped + lit.len > within) return -1;
    const int32_t at = ownFindLiteral(from, int32_t(within - skipped), lit);
    if (at < 0) {
        scan.next = nullptr;
        scan.clearTo = s + within - lit.len + 1; // no occurrence starts before this
        return -1;
    }
    scan.next = from + at;
    return int32_t(skipped + at);
}

// Later alternatives are searched only before the best so far.
int32_t Candidates::answer(const uint8_t* s, const uint8_t* e, ZelMatchSpan* slots, int32_t slotCount) {
    const int32_t avail = int32_t(e - s);
    int32_t best = -1, bestLen = 0;
    for (int32_t i = 0; i < view_.size() && best != 0; i += 2) {
        const uint32_t flags = i == 0 ? optionFlags_ : altFlags(view_[i - 1]);
        const Literal lit = view_.size() == 1 ? lead_ : literalOf(view_[i], (flags & kOptCaseless) != 0);
        int32_t within = avail;
        if (best > 0 && int64_t(best) - 1 + lit.len < within) within = best - 1 + lit.len;
        const int32_t at = findAlternative(i / 2, lit, s, within);
        if (at >= 0) {
            best = at;
            bestLen = lit.len;
        }
    }
    if (best < 0) return 1;
    slots[0] = ZelMatchSpan{s + best, bestLen};
    // Groups of the pattern that the compiler dropped (a quantifier {0}
    // removes a look-around with its captures) still have slots.
    for (int32_t i = 1; i < slotCount; ++i) slots[i] = ZelMatchSpan{nullptr, -1};
    return 0;
}

} // namespace zel::rx
