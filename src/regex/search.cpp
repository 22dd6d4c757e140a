// The search driver: zelsRegExpFind_8u and the replacement's search. The
// matcher (match.h) answers whether the program matches at one position;
// the driver decides where to ask it, in these steps:
//   1. the argument checks (pointers, lengths, room for one record, a
//      compiled program);
//   2. the matcher's context for the call, from the program header;
//   3. the start candidates (prefilter.h): anchoring, the tail literal,
//      the leading literal, the first-byte set, or a literal alternation
//      (or one literal alone) answered without the matcher;
//   4. the single find, or with option "g" the repeated find with its
//      empty-match rule, and the copy of the records out.
// After a failed attempt, the matcher may also tell that the rest of the run
// of the program's leading repeat cannot start a match (match.h).
// A program whose every choice is forced (onepass.h) has each attempt
// walked once by the one-pass matcher, which hands the backtracking
// matcher only what it cannot judge; one that is a lone repeated atom has
// its repeated find done by one loop over its runs (findRuns).
// Measured (callgrind, instructions of the search call, before -> after
// the one-pass matcher): "^#+ .*$" (m) over the tutorial corpus (7,357
// matches) 10.58 M -> 4.68 M, on a 64-byte line 1,489 -> 853; "\p{L}+" over
// the novel (108,992 matches) 98.7 M -> 19.1 M; the e-mail pattern on a
// 64-byte line 2,961 -> 1,839.
// Every prefilter leaves out only positions where the matcher would fail;
// ownRegExpFindPlain runs the same steps with them off, as the oracle the
// tests compare with.
#include "core/checks.h"
#include "core/impl.h"
#include "regex/match.h"
#include "regex/onepass.h"
#include "regex/prefilter.h"
#include "regex/program.h"
#include "regex/program_view.h"
#include "regex/search.h"

namespace {

using zel::rx::Candidates;
using zel::rx::ProgramView;
using zel::rx::RegexMatchContext;

// Everything one search call needs.
struct Driver {
    RegexMatchContext ctx;
    ProgramView view{nullptr, 0};
    uint32_t optionFlags;
    int32_t slotCount;
    const uint8_t* src;
    const uint8_t* srcEnd;
    Candidates candidates;
    bool runSkips; // a failed leading repeat rules out the rest of its run (off in the plain search)
    bool onePass;  // the one-pass matcher answers where it can (off in the plain search)
    bool runsOnly; // one repeated atom whose first byte decides every match (onepass.h)
    bool vectors;  // the one-pass runs take 16 bytes a step
    const zel::rx::OnePassProgram* steps; // the steps the program keeps, or onePassLocal
    zel::rx::OnePassProgram onePassLocal; // prepared in the call when none are kept
};

// One start position: the top-level alternatives in order. 0 when one
// matched (the slots hold the match), 1 when none did. The group slots are
// cleared before every alternative: a failed alternative can leave captures
// set (those made inside an atomic group or a look-around whose
// continuation failed), and they belong to no later match.
int32_t attemptAt(Driver& d, const uint8_t* s, const uint8_t* e) {
    ZelMatchSpan* slots = d.ctx.slots;
    if (d.onePass && d.ctx.requireNonEmpty == 0) {
        const uint8_t* end;
        const uint8_t* runEnd;
        const int32_t r = zel::rx::ownOnePassMatch(*d.steps, d.vectors, d.src, s, e, d.ctx.depthBudget, &end, &runEnd);
        if (r == 0) {
            slots[0] = ZelMatchSpan{s, int32_t(end - s)};
            return 0;
        }
        if (r == 1) {
            d.ctx.limitTouched = 0;
            d.ctx.leadRunEnd = runEnd;
            return 1;
        }
    }
    const int32_t remaining = int32_t(e - s);
    int32_t pc = 0;
    d.ctx.flags = d.optionFlags;
    for (;;) {
        for (int32_t i = 1; i < d.slotCount; ++i) slots[i] = ZelMatchSpan{nullptr, -1};
        slots[0] = ZelMatchSpan{s, 0};
        d.ctx.pc = pc;
        d.ctx.end = d.view.size();
        if (ownRegExpMatch(s, remaining, &d.ctx) == 0) return 0;
        if (!d.candidates.hasTopLevelAlt()) return 1;
        const int32_t alt = d.view.nextAlternative(pc, d.view.size(), 0);
        if (alt < 0) return 1;
        pc = alt + 1;
        d.ctx.flags = zel::rx::altFlags(d.view[alt]);
    }
}

// The first match that starts at p or later, the matcher seeing the text up
// to e. 0 when one was found (the slots hold it), 1 when none was.
int32_t searchFrom(Driver& d, const uint8_t* p, const uint8_t* e) {
    if (d.candidates.answersDirectly()) return d.candidates.answer(p, e, d.ctx.slots, d.slotCount);
    for (const uint8_t* s = d.candidates.next(p, e); s != nullptr;) {
        if (attemptAt(d, s, e) == 0) return 0;
        const uint8_t* again = d.candidates.after(s, e);
        // A failed leading repeat rules out the rest of its run (match.h).
        if (d.runSkips && again != nullptr && d.ctx.leadRunEnd != nullptr && d.ctx.limitTouched == 0 &&
            !d.candidates.hasTopLevelAlt() && d.ctx.leadRunEnd > again)
            again = d.ctx.leadRunEnd;
        s = d.candidates.next(again, e);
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

// The repeated find of a program of one repeated atom whose first byte
// decides every match: its matches are runs of the atom (never empty), and
// one loop of the one-pass matcher finds them all, handing the matcher
// only the starts it cannot judge.
ZelResult findRuns(Driver& d, ZelMatchSpan* spans, int32_t* numSpans) {
    const int32_t capacity = *numSpans;
    const bool utf8 = d.ctx.utf8Text == 1;
    int32_t t = 0;
    const uint8_t* p = d.src;
    while (t < capacity) {
        const uint8_t* s;
        const uint8_t* q;
        const int32_t r = zel::rx::ownOnePassNextRun(*d.steps, d.vectors, p, d.srcEnd, utf8, d.ctx.depthBudget, &s, &q);
        if (r == 1) break;
        if (r == 2) {
            if (attemptAt(d, s, d.srcEnd) != 0) {
                p = d.candidates.after(s, d.srcEnd);
                continue;
            }
            q = s + d.ctx.slots[0].length;
        }
        spans[t++] = ZelMatchSpan{s, int32_t(q - s)};
        p = q;
    }
    *numSpans = t;
    return zelOk;
}

// Step 1.
ZelResult checkArguments(const uint8_t* src, int32_t srcLen, const ZelRegexProgram* program,
                         const ZelMatchSpan* spans, const int32_t* numSpans) {
    if (ZelResult st = zel::checkPointersLengths(zel::Pointers(src, program, spans, numSpans), srcLen)) return st;
    if (*numSpans < 1) return zelErrSize;
    if (zel::rx::header(program)->magic != zel::rx::kMagic) return zelErrRegExpNotInit;
    return zelOk;
}

// Step 2.
void setUpContext(Driver& d, const uint8_t* src, int32_t srcLen, ZelRegexProgram* program) {
    const zel::rx::ProgramHeader* h = zel::rx::header(program);
    d.view = ProgramView(program);
    d.optionFlags = h->optionFlags;
    d.slotCount = h->slotCount;
    d.src = src;
    d.srcEnd = src + srcLen;
    d.ctx.pc = 0;
    d.ctx.end = h->instrCount;
    d.ctx.flags = h->optionFlags;
    d.ctx.requireNonEmpty = 0;
    d.ctx.slotCount = h->slotCount;
    d.ctx.depthBudget = h->matchLimit;
    d.ctx.boundedWeight = 0;
    d.ctx.utf8Text = uint32_t(h->outputFormat);
    d.ctx.textStart = src;
    d.ctx.code = zel::rx::code(program);
    d.ctx.slots = zel::rx::slotTable(program);
    d.ctx.groups = zel::rx::groupTable(program);
}

ZelResult find(const uint8_t* src, int32_t srcLen, ZelRegexProgram* program, ZelMatchSpan* spans,
               int32_t* numSpans, int32_t keepWholeMatch, bool prefilters) {
    if (ZelResult st = checkArguments(src, srcLen, program, spans, numSpans)) return st;
    // Not zeroed: setUpContext and Candidates::begin write every field the
    // call reads.
    Driver d;
    setUpContext(d, src, srcLen, program);
    d.runSkips = prefilters;
    // The DFA states the automaton's scans of this call build, shared by
    // every scan of the call (a repeated find scans again after each
    // match). Left uninitialised: the filter marks it empty, and a state's
    // row is filled when the state is made.
    zel::rx::AutomatonDfaTable dfa;
    if (!d.candidates.begin(program, src, srcLen, prefilters, &dfa)) {
        *numSpans = 0;
        return zelOk;
    }
    // The one-pass steps: kept by the compiler, else prepared now (with the
    // vector tables only for a text long enough to repay them).
    d.onePass = false;
    if (prefilters && !d.candidates.answersDirectly() && d.candidates.mayBeOnePass()) {
        d.steps = zel::rx::ownKeptOnePass(program);
        if (d.steps == nullptr &&
            zel::rx::ownOnePassPrepare(d.view, d.optionFlags, d.slotCount, &d.onePassLocal,
                                       srcLen >= zel::rx::kOnePassVectorText, true))
            d.steps = &d.onePassLocal;
        d.onePass = d.steps != nullptr;
    }
    d.vectors = d.onePass && d.steps->tables && srcLen >= zel::rx::kOnePassVectorText;
    // The matcher's frameless walk of a bounded program (match.h).
    if (prefilters && !d.onePass && !d.candidates.answersDirectly())
        d.ctx.boundedWeight = zel::rx::ownRegExpKeptBounded(program);
    d.runsOnly = d.onePass && d.steps->firstItemDecides && d.candidates.preferFirstBytes(d.steps->steps[0].bytes) &&
                 d.steps->count == 1;
    if (d.optionFlags & zel::rx::kOptGlobal) {
        if (d.runsOnly) return findRuns(d, spans, numSpans);
        return findRepeated(d, spans, numSpans, keepWholeMatch != 0);
    }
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
