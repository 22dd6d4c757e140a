// The relaxed automaton (see automaton.h): construction from the program,
// the node-by-node scan and the lazy DFA scan.
//
// Construction runs right to left: every item is built with its
// continuation already known, so a node's successors are fixed when it is
// made and no patch lists are needed. A loop X* is a split node made first
// (its exit is the continuation), then X built to return to it. Items are
// read through ProgramView, so groups, classes and quantifiers are found the
// way every other pass finds them.
//
// The exact scan is a breadth-first simulation: the live nodes at one text
// position form a list ordered by the start each was reached from (older
// threads first, the thread that starts at the current position last), and
// a node already on the list is not added again, so each node keeps the
// earliest start that reaches it. The first match node reached gives the
// earliest end; the scan then goes on while threads with earlier starts than
// the best one are alive, so it returns the earliest start of any relaxed
// match, not the start of the one that ends first.
#include "regex/automaton.h"

#include <stddef.h>

#include "regex/match_internal.h"
#include "regex/prefilter_literal.h"
#include "regex/program_view.h"
#include "regex/unicode/tables.h"
#include "strings/ascii.h"
#include "strings/find_set.h"
#include "strings/simd/simd.h"

namespace zel::rx {

namespace {

// Unrolled copies of a counted repeat; beyond this it becomes X+ or X*.
constexpr int32_t kMaxUnroll = 8;
// Items of one sequence (one alternative of one group).
constexpr int32_t kMaxItems = 256;

struct ByteSet {
    uint64_t w[4] = {0, 0, 0, 0};
    void add(uint32_t b) { w[(b >> 6) & 3] |= uint64_t(1) << (b & 63); }
    void addRange(uint32_t lo, uint32_t hi) {
        for (uint32_t b = lo; b <= hi && b < 256; ++b) add(b);
    }
    bool has(uint32_t b) const { return ((w[b >> 6] >> (b & 63)) & 1) != 0; }
    void addAll() { w[0] = w[1] = w[2] = w[3] = ~uint64_t(0); }
};

// What one character item may consume: a first byte of `first`, then, when
// multi, any number of bytes of `tail`.
struct CharShape {
    ByteSet first;
    bool multi = false;
    ByteSet tail;
};

class Builder {
public:
    Builder(ProgramView v, uint32_t flags, RelaxedAutomaton* a) : v_(v), a_(a) {
        a_->nodeCount = 0;
        a_->start = 0;
        // An option that is on anywhere counts as on everywhere.
        uint32_t any = flags;
        for (int32_t i = 0; i < v.size(); ++i) {
            const RegexInstruction& in = v[i];
            switch (in.opcode) {
            case OP_SETFLAGS: any |= setFlags(in); break;
            case OP_OPTGROUP: any |= optGroupFlags(in); break;
            case OP_ALT: any |= altFlags(in); break;
            case OP_END: any |= endOuterFlags(in); break;
            default: break;
            }
        }
        caseless_ = (any & kOptCaseless) != 0;
        dotAll_ = (any & kOptDotAll) != 0;
    }

    bool build() {
        const int32_t match = node(kNodeMatch, 0, 0);
        if (match < 0) return false;
        const int32_t s = alternatives(0, v_.size(), 0, match);
        if (s < 0 || failed_) return false;
        a_->start = s;
        classifyBytes();
        return true;
    }

    // Splits the bytes into classes by the byte nodes that take them: each
    // node's set divides every class into the bytes inside and outside it.
    void classifyBytes() {
        int16_t cls[256];
        for (int b = 0; b < 256; ++b) cls[b] = b == 0x0A ? 1 : 0;
        int32_t count = 2;
        for (int32_t n = 0; n < a_->nodeCount; ++n) {
            if (a_->kind[n] != kNodeByte) continue;
            // Class k's bytes inside the set become class inside[k].
            int16_t inside[256];
            for (int16_t& v : inside) v = -1;
            for (int b = 0; b < 256; ++b) {
                if (((a_->sets[n][b >> 6] >> (b & 63)) & 1) == 0) continue;
                int16_t& to = inside[cls[b]];
                if (to < 0) to = int16_t(count++);
                cls[b] = to;
            }
            // A class that lay wholly inside left its old id unused:
            // renumber densely (there are never more than 256 classes).
            int16_t map[512];
            for (int16_t& v : map) v = -1;
            int32_t dense = 0;
            for (int b = 0; b < 256; ++b) {
                if (map[cls[b]] < 0) map[cls[b]] = int16_t(dense++);
                cls[b] = map[cls[b]];
            }
            count = dense;
        }
        for (int b = 0; b < 256; ++b) a_->byteClass[b] = uint8_t(cls[b]);
        a_->classCount = count;
    }

private:
    int32_t node(AutomatonNodeKind kind, int32_t out, int32_t out2) {
        if (a_->nodeCount >= kAutomatonNodes) {
            failed_ = true;
            return -1;
        }
        const int32_t n = a_->nodeCount++;
        a_->kind[n] = kind;
        a_->out[n] = uint16_t(out < 0 ? 0 : out);
        a_->out2[n] = uint16_t(out2 < 0 ? 0 : out2);
        for (uint64_t& w : a_->sets[n]) w = 0;
        return n;
    }

    int32_t byteNode(const ByteSet& s, int32_t next) {
        const int32_t n = node(kNodeByte, next, 0);
        if (n >= 0)
            for (int k = 0; k < 4; ++k) a_->sets[n][k] = s.w[k];
        return n;
    }

    int32_t split(int32_t a, int32_t b) {
        if (a < 0 || b < 0) return -1;
        return node(kNodeSplit, a, b);
    }

    // One character of the given shape, then next.
    int32_t charNode(const CharShape& c, int32_t next) {
        if (next < 0) return -1;
        if (!c.multi) return byteNode(c.first, next);
        // first -> L; L: next or tail -> L.
        const int32_t loop = node(kNodeSplit, next, 0);
        const int32_t tail = loop < 0 ? -1 : byteNode(c.tail, loop);
        if (tail < 0) return -1;
        a_->out2[loop] = uint16_t(tail);
        return byteNode(c.first, loop);
    }

    static CharShape anyChar() {
        CharShape c;
        c.first.addAll();
        c.multi = true;
        c.tail.addRange(0x80, 0xBF);
        return c;
    }

    void addByte(ByteSet& s, uint32_t b) const {
        s.add(b & 0xFF);
        if (caseless_ && ascii::isLetter(b & 0xFF)) s.add(ascii::otherCase(uint8_t(b)));
    }

    // The bytes a shorthand's predicate accepts; multi when any of them can
    // lead a character of several bytes.
    CharShape shorthandShape(int32_t letter) const {
        const ShorthandPredicate accepts = ownShorthandPredicate(letter, dotAll_ ? uint32_t(kOptDotAll) : 0u);
        CharShape c;
        for (uint32_t b = 0; b < 256; ++b)
            if (accepts(uint8_t(b)) >= 0) c.first.add(b);
        for (uint32_t b = 0xC0; b < 256; ++b) c.multi = c.multi || c.first.has(b);
        c.tail.addRange(0x80, 0xBF);
        return c;
    }

    // A Unicode property (OP_UCATEGORY, OP_URANGE, OP_USCRIPT, negated or
    // not): the ASCII characters the matcher's own member test takes, and
    // any byte from 0x80 on (a multi-byte character, or an invalid byte,
    // which stands for itself) followed by continuation bytes.
    // A script item is asked only when its table is one of the script
    // tables (the automaton may be built over any instructions).
    static bool knownTable(const RegexInstruction& in) {
        if (in.opcode != OP_USCRIPT) return true;
        for (const ucd::ScriptEntry& e : ucd::kScripts)
            if (scriptPairs(in) == e.pairs && scriptPairCount(in) == e.count) return true;
        return false;
    }

    static void addPropertyBytes(const RegexInstruction& in, ByteSet& first) {
        if (!knownTable(in)) {
            first.addAll();
            return;
        }
        for (uint32_t c = 0; c < 0x80; ++c)
            if (ownRegExpMemberTest(c, &in, 0) >= 0 || ownRegExpMemberTest(c, &in, kOptCaseless) >= 0) first.add(c);
        first.addRange(0x80, 0xFF);
    }

    static CharShape propertyShape(const RegexInstruction& in) {
        CharShape c;
        addPropertyBytes(in, c.first);
        c.multi = true;
        c.tail.addRange(0x80, 0xBF);
        return c;
    }

    // A bracket: the first bytes of every character it may accept.
    CharShape classShape(int32_t at) const {
        const RegexInstruction& cls = v_[at];
        const int32_t count = classMemberCount(cls);
        if (classNegation(cls) != 0 || count < 1 || count >= v_.size() - at) return anyChar();
        CharShape c;
        c.tail.addRange(0x80, 0xBF);
        bool high = caseless_; // under "i" a range folds through the database
        for (int32_t j = at + 1; j <= at + count; ++j) {
            const RegexInstruction& m = v_[j];
            const int32_t mode = memberMode(m);
            if (hasOwnNegation(m.opcode)) {
                // memberMode does not apply to these: the operand holds the negation.
                if (mode != kMemberPlain && mode != kMemberNegated) return anyChar();
                addPropertyBytes(m, c.first);
                continue;
            }
            if (mode != kMemberPlain) return anyChar();
            switch (m.opcode) {
            case OP_CHAR: {
                const uint32_t cp = uint32_t(charByte(m));
                if (cp < 0x80) addByte(c.first, cp);
                else high = true;
                break;
            }
            case OP_RANGE: {
                const uint32_t lo = uint32_t(rangeLow(m)), hi = uint32_t(rangeHigh(m));
                for (uint32_t b = lo; b <= hi && b < 0x80; ++b) addByte(c.first, b);
                if (hi >= 0x80) high = true;
                break;
            }
            case OP_SHORTHAND: {
                const CharShape s = shorthandShape(shorthandLetter(m));
                for (int k = 0; k < 4; ++k) c.first.w[k] |= s.first.w[k];
                break;
            }
            default: return anyChar(); // code points above 0xFF: any byte may lead them under folding
            }
        }
        if (high) c.first.addRange(0x80, 0xFF);
        for (uint32_t b = 0xC0; b < 256; ++b) c.multi = c.multi || c.first.has(b);
        return c;
    }

    // One occurrence of the item at i, then next.
    int32_t atom(int32_t i, int32_t next) {
        if (next < 0 || failed_) return -1;
        const RegexInstruction& in = v_[i];
        switch (in.opcode) {
        case OP_CHAR: {
            ByteSet s;
            addByte(s, uint32_t(charByte(in)));
            return byteNode(s, next);
        }
        case OP_STRING: {
            const int32_t n = stringLength(in);
            const uint8_t* bytes = stringBytes(in);
            if (n < 1 || bytes == nullptr) return fail();
            int32_t cont = next;
            for (int32_t k = n - 1; k >= 0 && cont >= 0; --k) {
                ByteSet s;
                addByte(s, bytes[k]);
                cont = byteNode(s, cont);
            }
            return cont;
        }
        case OP_ANYBYTE: {
            ByteSet s;
            s.addAll();
            return byteNode(s, next);
        }
        case OP_SHORTHAND: return charNode(shorthandShape(shorthandLetter(in)), next);
        case OP_CLASS: return charNode(classShape(i), next);
        case OP_CODEPOINT: {
            const uint32_t cp = uint32_t(codePoint(in));
            if (caseless_ || cp >= 0x80) return charNode(anyChar(), next);
            ByteSet s;
            addByte(s, cp);
            return byteNode(s, next);
        }
        case OP_UCATEGORY:
        case OP_URANGE:
        case OP_USCRIPT: return charNode(propertyShape(in), next);
        case OP_GRAPHEME: {
            CharShape c = anyChar();
            c.tail.addRange(0x80, 0xFF); // a base and its marks
            return charNode(c, next);
        }
        case OP_ASSERT:
            switch (assertKind(in)) {
            case '^':
            case kAssertLineStart: return node(kNodeLineStart, next, 0);
            case 'A': return node(kNodeTextStart, next, 0);
            case '$':
            case 'Z':
            case 'z': return node(kNodeLineEnd, next, 0);
            default: return next; // \b \B \G: may hold anywhere
            }
        case OP_BACKREF: {
            // Any text: L = next or (any byte -> L).
            const int32_t loop = node(kNodeSplit, next, 0);
            ByteSet all;
            all.addAll();
            const int32_t body = loop < 0 ? -1 : byteNode(all, loop);
            if (body < 0) return -1;
            a_->out2[loop] = uint16_t(body);
            return loop;
        }
        case OP_SETFLAGS: return next;
        case OP_LOOKBEHIND:
        case OP_NLOOKBEHIND:
        case OP_LOOKAHEAD:
        case OP_NLOOKAHEAD: return v_.hasGroupEnd(i) ? next : fail();
        case OP_CAPTURE:
        case OP_GROUP:
        case OP_ATOMIC:
        case OP_OPTGROUP:
            if (!v_.hasGroupEnd(i)) return fail();
            return nested(i + 1, v_.groupEnd(i), groupGid(in), next);
        case OP_COND: return conditional(i, next);
        default: return fail(); // OP_END, OP_ALT, a stray quantifier: not an item
        }
    }

    // (?(cond)yes|no) as yes | no; without a no-branch the empty text.
    int32_t conditional(int32_t c, int32_t next) {
        if (!v_.hasGroupEnd(c)) return fail();
        const int32_t end = v_.groupEnd(c);
        if (c + 1 >= end) return fail();
        int32_t yes = c + 2; // after OP_BACKREF
        if (v_.isLookAround(c + 1)) {
            if (!v_.hasGroupEnd(c + 1)) return fail();
            yes = v_.next(c + 1);
        } else if (v_.op(c + 1) != OP_BACKREF) {
            return fail();
        }
        if (yes > end) return fail();
        const int32_t alt = v_.nextAlternative(yes, end, groupGid(v_[c]));
        if (++depth_ > kAutomatonDepth) return fail();
        const int32_t y = sequence(yes, alt < 0 ? end : alt, next);
        const int32_t n = alt < 0 ? next : sequence(alt + 1, end, next);
        --depth_;
        return split(y, n);
    }

    int32_t nested(int32_t from, int32_t to, int32_t gid, int32_t next) {
        if (++depth_ > kAutomatonDepth) return fail();
        const int32_t s = alternatives(from, to, gid, next);
        --depth_;
        return s;
    }

    // The alternatives of [from, to) separated by OP_ALT of gid.
    int32_t alternatives(int32_t from, int32_t to, int32_t gid, int32_t next) {
        const int32_t alt = v_.nextAlternative(from, to, gid);
        if (alt < 0) return sequence(from, to, next);
        const int32_t first = sequence(from, alt, next);
        const int32_t rest = alternatives(alt + 1, to, gid, next);
        return split(first, rest);
    }

    // The items of [from, to) in order, right to left.
    int32_t sequence(int32_t from, int32_t to, int32_t next) {
        int32_t items[kMaxItems];
        int32_t n = 0;
        for (int32_t i = from; i < to; i = v_.afterItem(i, to)) {
            if (n == kMaxItems) return fail();
            items[n++] = i;
        }
        int32_t cont = next;
        for (int32_t k = n - 1; k >= 0 && cont >= 0; --k) cont = item(items[k], to, cont);
        return cont;
    }

    // The item at i with its quantifier, then next.
    int32_t item(int32_t i, int32_t stop, int32_t next) {
        const int32_t q = v_.quantifierOf(i, stop);
        if (q < 0) return atom(i, next);
        int32_t lo = repeatMin(v_[q]), hi = repeatMax(v_[q]);
        if (lo < 0 || hi < lo) return fail();
        const bool unbounded = hi >= kUnbounded;
        if (lo > kMaxUnroll || (!unbounded && hi > kMaxUnroll)) {
            // Wider: X+ for a minimum of one or more, X* otherwise.
            const int32_t star = loop(i, next);
            return lo >= 1 ? atom(i, star) : star;
        }
        int32_t cont = next;
        if (unbounded) {
            cont = loop(i, next);
        } else {
            for (int32_t k = 0; k < hi - lo && cont >= 0; ++k) cont = split(atom(i, cont), next);
        }
        for (int32_t k = 0; k < lo && cont >= 0; ++k) cont = atom(i, cont);
        return cont;
    }

    // X*: L = next or (X -> L).
    int32_t loop(int32_t i, int32_t next) {
        if (next < 0) return -1;
        const int32_t l = node(kNodeSplit, next, 0);
        const int32_t body = l < 0 ? -1 : atom(i, l);
        if (body < 0) return -1;
        a_->out2[l] = uint16_t(body);
        return l;
    }

    int32_t fail() {
        failed_ = true;
        return -1;
    }

    ProgramView v_;
    RelaxedAutomaton* a_;
    bool caseless_ = false;
    bool dotAll_ = false;
    bool failed_ = false;
    int32_t depth_ = 0;
};

struct Thread {
    uint16_t node;
    int32_t start;
};

class Scanner {
public:
    // cppcheck-suppress uninitMemberVar ; the marks of the nodes are cleared below, the lists filled before use
    Scanner(const RelaxedAutomaton& a, const uint8_t* text, int32_t len) : a_(a), text_(text), len_(len) {
        for (int32_t n = 0; n < a.nodeCount; ++n) mark_[n] = 0;
    }

    AutomatonScan run(int32_t from) {
        AutomatonScan r{-1, -1};
        Thread* cur = listA_;
        Thread* nxt = listB_;
        int32_t curCount = 0;
        ++gen_;
        for (int32_t pos = from;; ++pos) {
            // A thread that starts here comes after the older ones.
            if (r.start < 0) curCount = add(cur, curCount, a_.start, pos, pos, r);
            if (pos >= len_ || (curCount == 0 && r.start >= 0)) break;
            const uint8_t c = text_[pos];
            ++gen_;
            int32_t nextCount = 0;
            for (int32_t t = 0; t < curCount; ++t) {
                const Thread th = cur[t];
                if (r.start >= 0 && th.start >= r.start) break; // only earlier starts can improve
                const uint64_t* set = a_.sets[th.node];
                if (((set[c >> 6] >> (c & 63)) & 1) != 0)
                    nextCount = add(nxt, nextCount, a_.out[th.node], th.start, pos + 1, r);
            }
            Thread* swap = cur;
            cur = nxt;
            nxt = swap;
            curCount = nextCount;
            if (r.start >= 0) {
                // Threads from starts at or after the best can no longer help.
                int32_t keep = 0;
                while (keep < curCount && cur[keep].start < r.start) ++keep;
                curCount = keep;
            }
        }
        return r;
    }

private:
    bool holds(uint8_t kind, int32_t pos) const {
        switch (kind) {
        case kNodeLineStart: return pos == 0 || text_[pos - 1] == 0x0A;
        case kNodeTextStart: return pos == 0;
        case kNodeLineEnd: return pos == len_ || text_[pos] == 0x0A;
        default: return true;
        }
    }

    // Adds node n and everything it reaches without a byte, reached from
    // start, at text position pos; returns the new count of list.
    int32_t add(Thread* list, int32_t count, int32_t n, int32_t start, int32_t pos, AutomatonScan& r) {
        int32_t stack[kAutomatonNodes];
        int32_t depth = 0;
        if (mark_[n] == gen_) return count;
        mark_[n] = gen_;
        stack[depth++] = n;
        while (depth > 0) {
            const int32_t x = stack[--depth];
            const uint8_t kind = a_.kind[x];
            if (kind == kNodeByte) {
                list[count++] = Thread{uint16_t(x), start};
                continue;
            }
            if (kind == kNodeMatch) {
                if (r.end < 0) r.end = pos;
                if (r.start < 0 || start < r.start) r.start = start;
                continue;
            }
            if (kind != kNodeSplit && !holds(kind, pos)) continue;
            const int32_t o1 = a_.out[x];
            if (mark_[o1] != gen_) {
                mark_[o1] = gen_;
                stack[depth++] = o1;
            }
            if (kind == kNodeSplit) {
                const int32_t o2 = a_.out2[x];
                if (mark_[o2] != gen_) {
                    mark_[o2] = gen_;
                    stack[depth++] = o2;
                }
            }
        }
        return count;
    }

    const RelaxedAutomaton& a_;
    const uint8_t* text_;
    int32_t len_;
    uint32_t gen_ = 0;
    uint32_t mark_[kAutomatonNodes];
    Thread listA_[kAutomatonNodes];
    Thread listB_[kAutomatonNodes];
};


struct NodeSet {
    uint64_t w[kAutomatonNodes / 64] = {};
    void add(int32_t n) { w[n >> 6] |= uint64_t(1) << (n & 63); }
    bool has(int32_t n) const { return ((w[n >> 6] >> (n & 63)) & 1) != 0; }
};

// The closure of the state's nodes and the start node at its position,
// with "$" holding when lineEnd; its byte nodes go to bytes. True when
// the match node is reached.
bool closureOf(const RelaxedAutomaton& a, const DfaState& s, bool lineEnd, NodeSet& bytes) {
    NodeSet seen;
    int32_t stack[kAutomatonNodes];
    int32_t depth = 0;
    auto push = [&](int32_t n) {
        if (!seen.has(n)) {
            seen.add(n);
            stack[depth++] = n;
        }
    };
    for (int i = 0; i < kAutomatonNodes / 64; ++i)
        for (uint64_t w = s.set[i]; w != 0; w &= w - 1) push(i * 64 + __builtin_ctzll(w));
    if (!s.anchored) push(a.start);
    bool matched = false;
    while (depth > 0) {
        const int32_t x = stack[--depth];
        switch (a.kind[x]) {
        case kNodeByte: bytes.add(x); continue;
        case kNodeMatch: matched = true; continue;
        case kNodeSplit: push(a.out[x]); push(a.out2[x]); continue;
        case kNodeLineStart: if (s.afterLineFeed) push(a.out[x]); continue;
        case kNodeTextStart: if (s.atStart) push(a.out[x]); continue;
        case kNodeLineEnd: if (lineEnd) push(a.out[x]); continue;
        default: continue;
        }
    }
    return matched;
}

// The nodes after byte c from the byte nodes in bytes.
NodeSet stepOf(const RelaxedAutomaton& a, const NodeSet& bytes, uint8_t c) {
    NodeSet to;
    for (int i = 0; i < kAutomatonNodes / 64; ++i)
        for (uint64_t w = bytes.w[i]; w != 0; w &= w - 1) {
            const int32_t n = i * 64 + __builtin_ctzll(w);
            if (((a.sets[n][c >> 6] >> (c & 63)) & 1) != 0) to.add(a.out[n]);
        }
    return to;
}

// The earliest end, and with it the proof that nothing matches, by a lazily
// built DFA: a state is the set of nodes reached right after a byte (the
// start node is added at every position of the scan's window, as each of
// them may start a match) with three facts about the position it stands
// at: the byte before was a line feed (or there was none), it is the start
// of the text, and no thread begins there any more (the window lies
// behind). "$" depends on the byte after, so a state's closure is taken
// when that byte is known, as part of the transition, which also tells
// whether a match ends before it. Transitions are kept per byte class
// (bytes every node treats alike, the line feed apart), in a table of the
// call; when the table is full it starts over from the current state.
template <int32_t N>
class LazyDfa {
public:
    using Table = DfaTableOf<N>;
    using State = typename Table::State;

    LazyDfa(const RelaxedAutomaton& a, const uint8_t* text, int32_t len, Table& table)
        : a_(a), text_(text), len_(len), t_(table) {
        if (t_.owner != &a) {
            t_.owner = &a;
            t_.count = 0;
        }
    }

    // The first position >= from where a relaxed match beginning in
    // [from, last] ends (-1: none), and the last position p <= that end at
    // which no thread begun before p is alive: a match beginning before p
    // would still be running at p, and none ends before the earliest end,
    // so no match begins before p. Past last the scan stops as soon as no
    // thread is alive.
    AutomatonScan scan(int32_t from, int32_t last) {
        const NodeSet none;
        const bool lf = from == 0 || text_[from - 1] == 0x0A;
        const bool closed0 = from > last;
        int32_t st = intern(none, lf, from == 0, closed0);
        if (st < 0) {
            t_.count = 0;
            st = intern(none, lf, from == 0, closed0);
        }
        if (closed0) return {-1, -1};
        int32_t quiet = from;
        Table& table = t_;
        const uint8_t* const text = text_;
        const uint8_t* const byteClass = a_.byteClass;
        const int32_t len = len_;
        for (int32_t pos = from; pos < len; ++pos) {
            if (pos == last + 1) st = close(st);
            if (table.states[st].empty) {
                if (pos > last) return {-1, -1};
                quiet = pos;
            }
            const uint8_t c = text[pos];
            uint8_t t = table.next[st][byteClass[c]];
            if (t == kUnknown) {
                t = compute(st, c);
                if (t == kUnknown) { // table full: start over from this state
                    const State keep = t_.states[st];
                    t_.count = 0;
                    st = intern(setOf(keep), keep.afterLineFeed, keep.atStart, keep.anchored);
                    t = compute(st, c);
                }
            }
            if ((t & kMatchBit) != 0) return {quiet, pos};
            st = t & kStateMask;
        }
        if (len == last + 1) st = close(st);
        if (t_.states[st].empty) {
            if (len > last) return {-1, -1};
            quiet = len;
        }
        return closureMatches(t_.states[st], true) ? AutomatonScan{quiet, len} : AutomatonScan{-1, -1};
    }

    static constexpr int32_t kStates = N;
    static constexpr uint8_t kUnknown = 0xFF;
    static constexpr uint8_t kMatchBit = 0x80;
    static constexpr uint8_t kStateMask = 0x7F;
    static_assert(kStates <= kStateMask);

    static NodeSet setOf(const State& s) {
        NodeSet n;
        for (int i = 0; i < kAutomatonNodes / 64; ++i) n.w[i] = s.set[i];
        return n;
    }

    // The state of st with no new starts (st itself when it has none).
    int32_t close(int32_t st) {
        if (t_.states[st].anchored) return st;
        const State keep = t_.states[st];
        int32_t c = intern(setOf(keep), keep.afterLineFeed, keep.atStart, true);
        if (c < 0) {
            t_.count = 0;
            c = intern(setOf(keep), keep.afterLineFeed, keep.atStart, true);
        }
        return c;
    }

    int32_t intern(const NodeSet& set, bool afterLineFeed, bool atStart, bool anchored) {
        for (int32_t i = 0; i < t_.count; ++i) {
            const State& s = t_.states[i];
            if (s.afterLineFeed != afterLineFeed || s.atStart != atStart || s.anchored != anchored) continue;
            bool same = true;
            for (int k = 0; k < kAutomatonNodes / 64 && same; ++k) same = s.set[k] == set.w[k];
            if (same) return i;
        }
        if (t_.count == kStates) return -1;
        State& s = t_.states[t_.count];
        bool none = true;
        for (int k = 0; k < kAutomatonNodes / 64; ++k) {
            s.set[k] = set.w[k];
            none = none && set.w[k] == 0;
        }
        s.afterLineFeed = afterLineFeed;
        s.atStart = atStart;
        s.anchored = anchored;
        s.empty = none;
        for (int32_t k = 0; k < a_.classCount; ++k) t_.next[t_.count][k] = kUnknown;
        return t_.count++;
    }

    bool closure(const State& s, bool lineEnd, NodeSet& bytes) const { return closureOf(a_, s, lineEnd, bytes); }

    bool closureMatches(const State& s, bool lineEnd) const {
        NodeSet bytes;
        return closure(s, lineEnd, bytes);
    }

    // The transition of state st on byte c, entered into the table, or
    // kUnknown when the table has no room for the state it leads to.
    uint8_t compute(int32_t st, uint8_t c) {
        NodeSet bytes;
        const bool matched = closure(t_.states[st], c == 0x0A, bytes);
        const NodeSet to = stepOf(a_, bytes, c);
        const int32_t t = intern(to, c == 0x0A, false, t_.states[st].anchored);
        if (t < 0) return kUnknown;
        const uint8_t v = uint8_t(t | (matched ? kMatchBit : 0));
        t_.next[st][a_.byteClass[c]] = v;
        return v;
    }

    const RelaxedAutomaton& a_;
    const uint8_t* text_;
    int32_t len_;
    Table& t_;
};

// The scan over a complete DFA kept in the program: one load per byte.
// Until last the states add a start at every position; from last + 1 on
// each state is replaced by its twin without new starts, and a transition
// into the dead state stops the scan.
//
// A long run of bytes that keep the state as it is (the same entry, flags
// and all: "aaaa" inside \w+) is passed over with the vector byte-set scan
// for the first byte that does not: after kLoopRun such bytes in a row the
// bytes leaving the loop are listed and searched for (the list is made once
// per state and entry a scan meets this way). The answers are those of the
// byte-by-byte loop.
constexpr int32_t kLoopRun = 32;

class LoopSkip {
public:
    // cppcheck-suppress uninitMemberVar ; exits_ is filled up to count_ before it is read
    explicit LoopSkip(const KeptDfa& d) : d_(d) {}
    // The first position in [pos, end) whose byte does not take entry t
    // from state st, or end.
    int32_t skip(uint32_t st, uint32_t t, const uint8_t* text, int32_t pos, int32_t end) {
        if (end - pos < 2 * kLoopRun) return pos;
        if (st != state_ || t != entry_) {
            state_ = st;
            entry_ = t;
            count_ = 0;
            for (int32_t b = 0; b < 256; ++b)
                if (d_.next[st + d_.byteClass[b]] != t) exits_[count_++] = uint8_t(b);
        }
        if (count_ == 0) return end;
        const int32_t at = simd::call<sse2::findSet, avx2::findSet, avx512::findSet>(text + pos, end - pos,
                                                                                   exits_, count_);
        return at < 0 ? end : pos + at;
    }

private:
    const KeptDfa& d_;
    uint32_t state_ = ~0u, entry_ = ~0u;
    int32_t count_ = 0;
    uint8_t exits_[256];
};

// The same loops without the run counts, for a scan that cannot reach a
// skip: one takes kLoopRun bytes of a run and then 2 * kLoopRun more
// before LoopSkip::skip moves at all.
AutomatonScan scanKeptShort(const KeptDfa& d, const uint8_t* text, int32_t len, int32_t from, int32_t last) {
    const uint16_t* const next = d.next;
    const uint8_t* const byteClass = d.byteClass;
    uint32_t st = d.init[from == 0 ? 0 : text[from - 1] == 0x0A ? 1 : 2];
    int32_t quiet = from;
    const int32_t open = last < len ? last + 1 : len;
    int32_t pos = from;
    for (; pos < open; ++pos) {
        const uint32_t t = next[st + byteClass[text[pos]]];
        if (t & kKeptStop) return {quiet, pos};
        quiet = (t & kKeptEmpty) != 0 ? pos + 1 : quiet;
        st = t & kKeptOffset;
    }
    const uint32_t id = st / uint32_t(d.classCount);
    if (pos == len) {
        if (len > last) st = d.twin[id];
        return d.endMatch[st / uint32_t(d.classCount)] ? AutomatonScan{quiet, len} : AutomatonScan{-1, -1};
    }
    if (quiet == pos) return {-1, -1};
    st = d.twin[id];
    for (; pos < len; ++pos) {
        const uint32_t t = next[st + byteClass[text[pos]]];
        if (t & kKeptStop) return (t & kKeptMatch) != 0 ? AutomatonScan{quiet, pos} : AutomatonScan{-1, -1};
        st = t & kKeptOffset;
    }
    return d.endMatch[st / uint32_t(d.classCount)] ? AutomatonScan{quiet, len} : AutomatonScan{-1, -1};
}

AutomatonScan scanKept(const KeptDfa& d, const uint8_t* text, int32_t len, int32_t from, int32_t last) {
    if (from > last) return {-1, -1};
    if (len - from <= 3 * kLoopRun) return scanKeptShort(d, text, len, from, last);
    const uint16_t* const next = d.next;
    const uint8_t* const byteClass = d.byteClass;
    uint32_t st = d.init[from == 0 ? 0 : text[from - 1] == 0x0A ? 1 : 2];
    int32_t quiet = from;
    const int32_t open = last < len ? last + 1 : len; // positions that may still start a match
    int32_t pos = from;
    int32_t run = 0; // bytes in a row that kept the state and its entry
    uint32_t prev = ~0u;
    LoopSkip loops(d);
    for (; pos < open; ++pos) {
        const uint32_t t = next[st + byteClass[text[pos]]];
        if (t & kKeptStop) return {quiet, pos}; // before the window closes, only a match stops
        quiet = (t & kKeptEmpty) != 0 ? pos + 1 : quiet;
        run = t == prev ? run + 1 : 0; // then st is t's state: a loop
        prev = t;
        st = t & kKeptOffset;
        if (run >= kLoopRun) {
            // Every byte up to the next exit takes the same entry.
            const int32_t to = loops.skip(st, t, text, pos + 1, open);
            if (to > pos + 1) {
                if ((t & kKeptEmpty) != 0) quiet = to;
                pos = to - 1;
            }
            run = 0;
        }
    }
    const uint32_t id = st / uint32_t(d.classCount);
    if (pos == len) {
        if (len > last) st = d.twin[id];
        return d.endMatch[st / uint32_t(d.classCount)] ? AutomatonScan{quiet, len} : AutomatonScan{-1, -1};
    }
    if (quiet == pos) return {-1, -1}; // nothing alive when the window closes
    st = d.twin[id];
    run = 0;
    prev = ~0u;
    for (; pos < len; ++pos) {
        const uint32_t t = next[st + byteClass[text[pos]]];
        if (t & kKeptStop) return (t & kKeptMatch) != 0 ? AutomatonScan{quiet, pos} : AutomatonScan{-1, -1};
        run = t == prev ? run + 1 : 0; // then st is t's state: a loop
        prev = t;
        st = t & kKeptOffset;
        if (run >= kLoopRun) {
            const int32_t to = loops.skip(st, t, text, pos + 1, len);
            if (to > pos + 1) pos = to - 1;
            run = 0;
        }
    }
    return d.endMatch[st / uint32_t(d.classCount)] ? AutomatonScan{quiet, len} : AutomatonScan{-1, -1};
}

} // namespace

int32_t ownKeptProbe(const KeptDfa& d, const uint8_t* text, int32_t len, int32_t at, int32_t limit, int32_t* stop) {
    const uint16_t* const next = d.next;
    const uint8_t* const byteClass = d.byteClass;
    uint32_t st = d.init[at == 0 ? 0 : text[at - 1] == 0x0A ? 1 : 2];
    *stop = at;
    if (at == len) return d.endMatch[st / uint32_t(d.classCount)] ? 1 : 0;
    // The byte at `at` with the threads begun there, then without new ones.
    uint32_t t = next[st + byteClass[text[at]]];
    if (t & kKeptStop) return (t & kKeptMatch) != 0 ? 1 : 0; // the empty match at `at`
    if (t & kKeptEmpty) return 0;
    st = d.twin[(t & kKeptOffset) / uint32_t(d.classCount)];
    for (int32_t pos = at + 1; pos < len; ++pos) {
        *stop = pos;
        if (pos >= limit) return -1;
        t = next[st + byteClass[text[pos]]];
        if (t & kKeptStop) return (t & kKeptMatch) != 0 ? 1 : 0;
        st = t & kKeptOffset;
    }
    *stop = len;
    return d.endMatch[st / uint32_t(d.classCount)] ? 1 : 0;
}

bool ownAutomatonBuild(const RegexInstruction* code, int32_t count, uint32_t optionFlags, RelaxedAutomaton* out) {
    if (code == nullptr && count > 0) return false;
    Builder b(ProgramView(code, count), optionFlags, out);
    return b.build();
}

AutomatonScan ownAutomatonScanWindow(const RelaxedAutomaton& a, const uint8_t* text, int32_t len, int32_t from,
                                     int32_t last, AutomatonDfaTable* table, const KeptDfa* dfa) {
    if (from < 0 || from > len || a.nodeCount < 1) return {-1, -1};
    if (dfa != nullptr) return scanKept(*dfa, text, len, from, last);
    if (table == nullptr) {
        AutomatonDfaTable local;
        LazyDfa<AutomatonDfaTable::kStates> lazy(a, text, len, local);
        return lazy.scan(from, last);
    }
    LazyDfa<AutomatonDfaTable::kStates> lazy(a, text, len, *table);
    return lazy.scan(from, last);
}

AutomatonScan ownAutomatonScan(const RelaxedAutomaton& a, const uint8_t* text, int32_t len, int32_t from,
                               AutomatonDfaTable* table, const KeptDfa* dfa) {
    return ownAutomatonScanWindow(a, text, len, from, len, table, dfa);
}

bool ownAutomatonMayMatchAt(const RelaxedAutomaton& a, const uint8_t* text, int32_t len, int32_t at,
                            AutomatonDfaTable* table, const KeptDfa* dfa) {
    if (at < 0 || at > len || a.nodeCount < 1) return true;
    return ownAutomatonScanWindow(a, text, len, at, at, table, dfa).start >= 0;
}

// Explores every state the scans can reach (the three start states, every
// transition, and each state's twin without new starts), writing the
// transitions as state ids into area as it goes, then turns them into
// offsets with their flags and appends twin and endMatch.
int32_t ownBuildKeptDfa(const RelaxedAutomaton& a, uint8_t* area, int32_t bytes, uint16_t init[3],
                        int32_t* stateCount) {
    if (a.nodeCount < 1 || a.classCount < 1) return 0;
    const int32_t classes = a.classCount;
    // The transitions grow from the start of the area, the states (kept
    // there to spare the stack) from its end.
    DfaState* const top = reinterpret_cast<DfaState*>(area + bytes) - 1;
    if (reinterpret_cast<uintptr_t>(area) % alignof(DfaState) != 0) return 0;
    auto stateAt = [&](int32_t i) -> DfaState& { return top[-i]; };
    int32_t count = 0;
    auto intern = [&](const NodeSet& set, bool lf, bool atStart, bool anchored) -> int32_t {
        for (int32_t i = 0; i < count; ++i) {
            const DfaState& s = stateAt(i);
            if (s.afterLineFeed == lf && s.atStart == atStart && s.anchored == anchored &&
                s.set[0] == set.w[0] && s.set[1] == set.w[1] && s.set[2] == set.w[2] && s.set[3] == set.w[3])
                return i;
        }
        if (count == kKeptDfaStates || int64_t(count + 1) * (classes * 2 + int32_t(sizeof(DfaState))) > bytes ||
            int64_t(count + 1) * classes > int64_t(kKeptOffset) + 1)
            return -1;
        DfaState& s = stateAt(count);
        for (int k = 0; k < 4; ++k) s.set[k] = set.w[k];
        s.afterLineFeed = lf;
        s.atStart = atStart;
        s.anchored = anchored;
        s.empty = (set.w[0] | set.w[1] | set.w[2] | set.w[3]) == 0;
        return count++;
    };
    uint16_t* next = reinterpret_cast<uint16_t*>(area);
    const NodeSet none;
    const int32_t starts[3] = {intern(none, true, true, false), intern(none, true, false, false),
                               intern(none, false, false, false)};
    if (starts[2] < 0) return 0;
    uint8_t rep[256]; // a byte of each class
    for (int b = 255; b >= 0; --b) rep[a.byteClass[b]] = uint8_t(b);
    uint16_t twin[kKeptDfaStates];
    uint8_t endMatch[kKeptDfaStates];
    uint8_t matchBefore[256];
    for (int32_t st = 0; st < count; ++st) {
        for (int32_t k = 0; k < classes; ++k) {
            const uint8_t c = rep[k];
            NodeSet reach;
            matchBefore[k] = closureOf(a, stateAt(st), c == 0x0A, reach) ? 1 : 0;
            const NodeSet to = stepOf(a, reach, c);
            const int32_t t = intern(to, c == 0x0A, false, stateAt(st).anchored);
            if (t < 0) return 0;
            next[st * classes + k] = uint16_t(t | (matchBefore[k] << 15));
        }
        NodeSet reach;
        endMatch[st] = closureOf(a, stateAt(st), true, reach) ? 1 : 0;
        const DfaState s = stateAt(st);
        NodeSet same;
        for (int k = 0; k < 4; ++k) same.w[k] = s.set[k];
        const int32_t tw = s.anchored ? st : intern(same, s.afterLineFeed, s.atStart, true);
        if (tw < 0) return 0;
        twin[st] = uint16_t(tw);
    }
    const int32_t n = count;
    const int32_t need = n * classes * 2 + n * 2 + n;
    if (need > bytes) return 0;
    uint8_t flags[kKeptDfaStates]; // 1: empty, 2: empty and no new starts
    for (int32_t st = 0; st < n; ++st)
        flags[st] = uint8_t((stateAt(st).empty ? 1 : 0) | (stateAt(st).empty && stateAt(st).anchored ? 2 : 0));
    for (int32_t i = 0; i < n * classes; ++i) {
        const uint32_t v = next[i];
        const int32_t to = int32_t(v & 0x7FFF);
        uint32_t e = uint32_t(to * classes);
        if (flags[to] & 1) e |= kKeptEmpty;
        if (v & 0x8000) e |= kKeptMatch | kKeptStop;
        if (flags[to] & 2) e |= kKeptStop;
        next[i] = uint16_t(e);
    }
    uint16_t* tw = next + n * classes;
    for (int32_t st = 0; st < n; ++st) tw[st] = uint16_t(twin[st] * classes);
    uint8_t* em = reinterpret_cast<uint8_t*>(tw + n);
    for (int32_t st = 0; st < n; ++st) em[st] = endMatch[st];
    for (int k = 0; k < 3; ++k) init[k] = uint16_t(starts[k] * classes);
    *stateCount = n;
    return need;
}

KeptDfa ownKeptDfaAt(const RelaxedAutomaton& a, const uint8_t* area, int32_t stateCount, const uint16_t init[3]) {
    static constexpr uint64_t kNoBytes[4] = {0, 0, 0, 0};
    static constexpr uint64_t kEveryByte[4] = {~uint64_t(0), ~uint64_t(0), ~uint64_t(0), ~uint64_t(0)};
    KeptDfa d;
    d.requiredByte = -1;
    d.requiredMayStart = false;
    d.requiredBefore = kNoBytes;
    d.anyByte = d.lastBytes = kEveryByte;
    d.endAnchor = kEndAnywhere;
    d.classCount = a.classCount;
    d.next = reinterpret_cast<const uint16_t*>(area);
    d.twin = d.next + stateCount * a.classCount;
    d.endMatch = reinterpret_cast<const uint8_t*>(d.twin + stateCount);
    d.byteClass = a.byteClass;
    for (int k = 0; k < 3; ++k) d.init[k] = init[k];
    return d;
}

AutomatonScan ownAutomatonScanExact(const RelaxedAutomaton& a, const uint8_t* text, int32_t len, int32_t from) {
    if (from < 0 || from > len || a.nodeCount < 1) return {-1, -1};
    Scanner s(a, text, len);
    return s.run(from);
}


RequiredByte ownRequiredByte(const RelaxedAutomaton& a) {
    RequiredByte best{};
    best.byte = -1;
    if (a.nodeCount < 1) return best;
    int32_t bestRank = 1 << 30;
    for (int32_t b = 0; b < 256; ++b) {
        // The nodes reachable from the start without consuming b.
        uint64_t seen[kAutomatonNodes / 64] = {};
        int32_t stack[kAutomatonNodes];
        int32_t depth = 0;
        bool used = false, matched = false;
        auto push = [&](int32_t n) {
            if (((seen[n >> 6] >> (n & 63)) & 1) == 0) {
                seen[n >> 6] |= uint64_t(1) << (n & 63);
                stack[depth++] = n;
            }
        };
        push(a.start);
        uint64_t before[4] = {0, 0, 0, 0};
        while (depth > 0 && !matched) {
            const int32_t x = stack[--depth];
            switch (a.kind[x]) {
            case kNodeMatch: matched = true; break;
            case kNodeSplit: push(a.out[x]); push(a.out2[x]); break;
            case kNodeByte: {
                const uint64_t* set = a.sets[x];
                used = used || ((set[b >> 6] >> (b & 63)) & 1) != 0;
                uint64_t other[4] = {set[0], set[1], set[2], set[3]};
                other[b >> 6] &= ~(uint64_t(1) << (b & 63));
                if ((other[0] | other[1] | other[2] | other[3]) != 0) push(a.out[x]);
                for (int k = 0; k < 4; ++k) before[k] |= other[k];
                break;
            }
            default: push(a.out[x]); break; // assertions: may hold
            }
        }
        if (matched || !used) continue;
        const int32_t rank = ownByteRank(uint8_t(b));
        if (rank >= bestRank) continue;
        bestRank = rank;
        best.byte = b;
        for (int k = 0; k < 4; ++k) best.before[k] = before[k];
    }
    if (best.byte < 0) return best;
    // Whether a match may begin with the byte: a byte node reached from the
    // start without a byte (every assertion taken as holding) takes it.
    uint64_t seen[kAutomatonNodes / 64] = {};
    int32_t stack[kAutomatonNodes];
    int32_t depth = 0;
    auto push = [&](int32_t n) {
        if (((seen[n >> 6] >> (n & 63)) & 1) == 0) {
            seen[n >> 6] |= uint64_t(1) << (n & 63);
            stack[depth++] = n;
        }
    };
    push(a.start);
    best.mayStart = false;
    const int32_t b = best.byte;
    while (depth > 0) {
        const int32_t x = stack[--depth];
        switch (a.kind[x]) {
        case kNodeMatch: break;
        case kNodeSplit: push(a.out[x]); push(a.out2[x]); break;
        case kNodeByte: best.mayStart = best.mayStart || ((a.sets[x][b >> 6] >> (b & 63)) & 1) != 0; break;
        default: push(a.out[x]); break;
        }
    }
    return best;
}

namespace {

constexpr uint32_t kKeptMark = 0x75417852u; // "RxAu"

struct KeptAutomaton {
    uint32_t mark;
    int32_t instrCount;
    RelaxedAutomaton automaton;
};
static_assert(offsetof(KeptAutomaton, automaton) == 8);

uint8_t* keptAt(ZelRegexProgram* p) {
    return reinterpret_cast<uint8_t*>(groupTable(p) + kAutomatonFirstRecord);
}
const uint8_t* keptAt(const ZelRegexProgram* p) {
    return reinterpret_cast<const uint8_t*>(p) + 32 + size_t(kAutomatonFirstRecord) * sizeof(RegexGroupState);
}
static_assert(32 + size_t(kAutomatonFirstRecord) * sizeof(RegexGroupState) + sizeof(KeptAutomaton) <= 32032);

// The largest gid any instruction names (openers, OP_END, OP_ALT).
int32_t largestGid(const ProgramView& v) {
    int32_t g = 0;
    for (int32_t i = 0; i < v.size(); ++i) {
        const RegexInstruction& in = v[i];
        int32_t id = 0;
        if (isGroupOpener(in.opcode)) id = groupGid(in);
        else if (in.opcode == OP_END) id = endGid(in);
        else if (in.opcode == OP_ALT) id = altGid(in);
        if (id < 0) id = -id;
        if (id > g) g = id;
    }
    return g;
}

// How every match of the program ends: kEndText when each top-level
// alternative ends with "\z", kEndTextOrFinalLineFeed when they end with
// "\z", "\Z" or "$" and option m is on nowhere (a "$" then holds only at
// the end and before a final line feed), else kEndAnywhere.
int32_t endAnchorOf(const ProgramView& v, uint32_t flags) {
    uint32_t any = flags;
    for (int32_t i = 0; i < v.size(); ++i) {
        const RegexInstruction& in = v[i];
        if (in.opcode == OP_SETFLAGS) any |= setFlags(in);
        else if (in.opcode == OP_OPTGROUP) any |= optGroupFlags(in);
        else if (in.opcode == OP_ALT) any |= altFlags(in);
        else if (in.opcode == OP_END) any |= endOuterFlags(in);
    }
    int32_t kind = kEndText;
    for (int32_t from = 0;;) {
        const int32_t alt = v.nextAlternative(from, v.size(), 0);
        const int32_t to = alt < 0 ? v.size() : alt;
        int32_t last = -1;
        for (int32_t i = from; i < to; i = v.next(i)) last = i;
        if (last < 0 || v.op(last) != OP_ASSERT) return kEndAnywhere;
        const int32_t k = assertKind(v[last]);
        if (k == '$' || k == 'Z') {
            if (k == '$' && (any & kOptMultiLine) != 0) return kEndAnywhere;
            kind = kEndTextOrFinalLineFeed;
        } else if (k != 'z') {
            return kEndAnywhere;
        }
        if (alt < 0) return kind;
        from = alt + 1;
    }
}

// The bytes a relaxed match may end with: those of every byte node from
// which the match node is reached without another byte.
void lastBytesOf(const RelaxedAutomaton& a, uint64_t out[4]) {
    uint64_t reach[kAutomatonNodes / 64] = {};
    auto has = [&](int32_t n) { return ((reach[n >> 6] >> (n & 63)) & 1) != 0; };
    for (int32_t n = 0; n < a.nodeCount; ++n)
        if (a.kind[n] == kNodeMatch) reach[n >> 6] |= uint64_t(1) << (n & 63);
    for (bool grew = true; grew;) {
        grew = false;
        for (int32_t n = 0; n < a.nodeCount; ++n) {
            if (has(n) || a.kind[n] == kNodeByte || a.kind[n] == kNodeMatch) continue;
            if (has(a.out[n]) || (a.kind[n] == kNodeSplit && has(a.out2[n]))) {
                reach[n >> 6] |= uint64_t(1) << (n & 63);
                grew = true;
            }
        }
    }
    for (int k = 0; k < 4; ++k) out[k] = 0;
    for (int32_t n = 0; n < a.nodeCount; ++n)
        if (a.kind[n] == kNodeByte && has(a.out[n]))
            for (int k = 0; k < 4; ++k) out[k] |= a.sets[n][k];
}

} // namespace

// The kept DFA: its record (32 bytes, mark "RxDf") is the group record
// right below the automaton, and its arrays lie below that, down to no
// lower than two records above the program's largest gid.
constexpr uint32_t kDfaMark = 0x66447852u; // "RxDf"

struct KeptDfaRecord {
    uint32_t mark;
    int32_t instrCount;
    int32_t stateCount;
    int32_t bytes; // of the arrays, which end where the record begins
    uint16_t init[3];
    int16_t required;  // the required byte, -1 when none; | 0x100 when a match may begin with it
    uint16_t endAnchor; // endAnchorOf
    uint16_t unused[3];
};
static_assert(sizeof(KeptDfaRecord) == sizeof(RegexGroupState));

bool ownRecordAutomaton(ZelRegexProgram* program) {
    auto* kept = reinterpret_cast<KeptAutomaton*>(keptAt(program));
    auto* record = reinterpret_cast<KeptDfaRecord*>(keptAt(program) - sizeof(KeptDfaRecord));
    kept->mark = 0;
    if (record->mark == kDfaMark) record->mark = 0; // a DFA of an earlier program here (else left alone)
    const ProgramHeader* h = header(program);
    const ProgramView v(program);
    const int32_t gid = largestGid(v);
    if (gid >= kAutomatonFirstRecord) return false;
    if (!ownAutomatonBuild(code(program), h->instrCount, h->optionFlags, &kept->automaton)) return false;
    kept->instrCount = h->instrCount;
    kept->mark = kKeptMark;
    // Programs answered by their literals never scan the automaton.
    if (h->prefilterMode != kPrefilterNone) return true;
    uint8_t* low = reinterpret_cast<uint8_t*>(groupTable(program) + gid + 2);
    uint8_t* high = reinterpret_cast<uint8_t*>(record);
    if (high - low < 64) return true;
    // Built at the lowest place, then moved up to end at the record.
    uint16_t init[3];
    int32_t states = 0;
    const int32_t bytes = ownBuildKeptDfa(kept->automaton, low, int32_t(high - low), init, &states);
    if (bytes == 0) return true;
    // Below the record: the bytes that may come before the required byte
    // (32), every byte some node takes (32), the bytes a match may end
    // with (32), then the arrays.
    const int32_t rounded = ((bytes + 31) & ~31) + 96;
    if (rounded > high - low) return true;
    __builtin_memmove(high - rounded, low, size_t(bytes));
    const RequiredByte req = ownRequiredByte(kept->automaton);
    __builtin_memcpy(high - 32, req.before, 32);
    uint64_t any[4] = {0, 0, 0, 0}; // every byte some node takes
    for (int32_t n = 0; n < kept->automaton.nodeCount; ++n)
        if (kept->automaton.kind[n] == kNodeByte)
            for (int k = 0; k < 4; ++k) any[k] |= kept->automaton.sets[n][k];
    __builtin_memcpy(high - 64, any, 32);
    uint64_t last[4];
    lastBytesOf(kept->automaton, last);
    __builtin_memcpy(high - 96, last, 32);
    const int16_t required = int16_t(req.byte < 0 ? -1 : req.byte | (req.mayStart ? 0x100 : 0));
    const auto end = uint16_t(endAnchorOf(v, h->optionFlags));
    *record = KeptDfaRecord{kDfaMark, h->instrCount, states, rounded, {init[0], init[1], init[2]}, required, end, {}};
    return true;
}

const RelaxedAutomaton* ownKeptAutomaton(const ZelRegexProgram* program) {
    const auto* kept = reinterpret_cast<const KeptAutomaton*>(keptAt(program));
    if (kept->mark != kKeptMark || kept->instrCount != header(program)->instrCount) return nullptr;
    return &kept->automaton;
}

bool ownKeptDfa(const ZelRegexProgram* program, KeptDfa* out) {
    const RelaxedAutomaton* a = ownKeptAutomaton(program);
    return a != nullptr && ownKeptDfa(program, a, out);
}

bool ownKeptDfa(const ZelRegexProgram* program, const RelaxedAutomaton* a, KeptDfa* out) {
    const uint8_t* at = keptAt(program) - sizeof(KeptDfaRecord);
    KeptDfaRecord r;
    __builtin_memcpy(&r, at, sizeof r);
    if (r.mark != kDfaMark || r.instrCount != header(program)->instrCount || r.bytes <= 0 ||
        r.bytes > kAutomatonFirstRecord * int32_t(sizeof(RegexGroupState)))
        return false;
    // Field by field: the view is read right after it is written.
    const uint8_t* area = at - r.bytes;
    out->classCount = a->classCount;
    out->next = reinterpret_cast<const uint16_t*>(area);
    out->twin = out->next + r.stateCount * a->classCount;
    out->endMatch = reinterpret_cast<const uint8_t*>(out->twin + r.stateCount);
    out->byteClass = a->byteClass;
    for (int k = 0; k < 3; ++k) out->init[k] = r.init[k];
    out->requiredByte = r.required < 0 ? -1 : r.required & 0xFF;
    out->requiredMayStart = r.required >= 0 && (r.required & 0x100) != 0;
    // Whole group records below the record: aligned as the program is.
    out->requiredBefore = reinterpret_cast<const uint64_t*>(at - 32);
    out->anyByte = reinterpret_cast<const uint64_t*>(at - 64);
    out->lastBytes = reinterpret_cast<const uint64_t*>(at - 96);
    out->endAnchor = r.endAnchor;
    return true;
}

} // namespace zel::rx
