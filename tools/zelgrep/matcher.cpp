/*
 * The line matcher of zelgrep.
 *
 * Method. A block of whole lines is searched as one text, and only the line
 * around a match is looked at afterwards:
 * - plain literals (-F, or a pattern that is only literals and '|') go
 *   through the library's substring search zelsFind_8u; for caseless ones
 *   the block is lowered once with zelsLowercaseLatin_8u and searched the
 *   same way; -w and -x check the bytes
 *   around each occurrence. With several literals each keeps its next
 *   occurrence, so a block is scanned once per literal, not once per match.
 *   More than 64 literals (-F -f wordlist) are found in one pass with a
 *   table of their first two bytes (buildLiteralSet()): 2000 words on
 *   20 MB in 0.2 s, where the engine took 13 s for their alternation;
 *   with -F their matches (-o, --color) come from the same table: 0.3 s
 *   against 2.3 s.
 * - a pattern with a literal that every match holds (requiredLiteral(),
 *   e.g. "ing" in \w+ing\b, "@" in an e-mail pattern) is given to the
 *   engine only on the lines where zelsFind_8u finds that literal, each
 *   line alone; when the pattern starts with simple atoms (\w+, [\w.-]+)
 *   the engine starts in the line only where a match can begin
 *   (leadingAtoms()). On 100 MB of text: \w+ing\b 0.2-0.3 s against
 *   6.6 s for the block search, the e-mail pattern 0.1-0.2 s against 4.6 s
 *   (with the engine's automaton filter the block search still takes
 *   1.0 s and 0.9 s for \w+ing\b and the URI pattern, against 0.30 s and
 *   0.33 s this way).
 * - alternatives (several -e, or a top-level '|') that each hold such a
 *   literal: the lines that hold one of them, found as in the literal path,
 *   go to the engine each alone (-e '\w+ing\b' -e '\d+@' on 100 MB:
 *   0.3 s against 1.0 s for the block search).
 * - other patterns run through zelsRegExpFind_8u once per selected line,
 *   on the rest of the block, with option "m" and the rewrite of
 *   keepInsideLines(), after which every match lies inside one line and is
 *   a match of that line alone. Patterns the rewrite cannot cover (\A, \z,
 *   (?s) ...) are searched line by line, each line alone.
 * Lines are selected (not their matches) with existenceForm() of the
 * pattern where there is one: the URI pattern of bench/grep_bench.sh
 * without its two optional trailing groups, its last "+" cut, the "+"
 * before that taken once and its first [\w]+ as (?<=[\w]), that is
 * (?<=[\w])://[^/\s?#][^\s?#], takes the engine 1 854 instructions a
 * line (callgrind, 78-byte lines) against 2 497 with the inner "+" and
 * 4 183 for the whole pattern; \w+ing\b as (?<=\w)ing\b 0.20 s against
 * 0.27 s on the benchmark's 100 MB.
 * Where a line was found from the required literal, its start and end
 * come from one forward search when the literal is near the search start
 * (dense matches, -v), and the literal's first place in the line is not
 * searched for again before the engine starts (searchStart()).
 * Matches inside a line (-o, --color, --replace) come from the pattern with
 * option "g" on the line alone, so they are what a search of that line
 * gives whatever the block around it.
 *
 * Where the time goes (callgrind, 10 MB of the benchmark's text, \w+ing\b):
 * the library 96% of the instructions with -c, 84% with -n, 92% with -o;
 * the rest is zelgrep's own (line numbers, the UTF-8 check of output).
 *
 * Lines found from a literal are lines the engine would find too: the
 * engine compares literal bytes with ASCII case folding only, as does the
 * caseless scan here.
 */
#include "matcher.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include "pattern.h"

namespace {

bool isWordByte(uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}



/* ZELGREP_LINE_BY_LINE=1: every line searched alone with the whole
 * pattern, none of the faster ways; for tests that compare both. */
bool plainLineByLine() {
    const char* v = std::getenv("ZELGREP_LINE_BY_LINE");
    return v && v[0] == '1';
}

const char* statusText(ZelResult st) {
    switch (st) {
    case zelErrRegExpEscape: return "bad escape sequence";
    case zelErrRegExpBracket: return "bad bracket expression";
    case zelErrRegExpBackRef: return "bad back-reference";
    case zelErrRegExpStructure: return "unbalanced parenthesis or bad group";
    case zelErrRegExpQuantifier: return "bad quantifier";
    case zelErrRegExpOption: return "bad option letter";
    case zelErrLength: return "pattern too long";
    default: return "cannot compile";
    }
}

const char* statusName(ZelResult st) {
    switch (st) {
    case zelErrRegExpEscape: return "zelErrRegExpEscape";
    case zelErrRegExpBracket: return "zelErrRegExpBracket";
    case zelErrRegExpBackRef: return "zelErrRegExpBackRef";
    case zelErrRegExpStructure: return "zelErrRegExpStructure";
    case zelErrRegExpQuantifier: return "zelErrRegExpQuantifier";
    case zelErrRegExpOption: return "zelErrRegExpOption";
    case zelErrLength: return "zelErrLength";
    default: return "error";
    }
}

/* The message for a pattern that does not compile: the status as text, the
 * pattern, and a caret under the byte the engine points at. */
void reportBadPattern(const std::string& pattern, ZelResult st, int32_t offset) {
    if (offset < 0) offset = 0;
    if ((size_t)offset > pattern.size()) offset = (int32_t)pattern.size();
    std::fprintf(stderr, "zelgrep: bad pattern: %s (%s) at offset %d\n  %s\n  ", statusText(st),
                 statusName(st), (int)offset, pattern.c_str());
    /* One column per character, so the caret stands under the byte meant
     * also after multi-byte UTF-8 characters; tabs are kept. */
    for (int32_t i = 0; i < offset; ++i) {
        uint8_t c = (uint8_t)pattern[(size_t)i];
        if ((c & 0xC0) == 0x80) continue;
        std::fputc(c == '\t' ? '\t' : ' ', stderr);
    }
    std::fputs("^\n", stderr);
}

}  // namespace

Program::~Program() { std::free(prog); }

ZelResult Program::compile(const std::string& pattern, const char* options, int32_t* errOffset) {
    std::free(prog);
    prog = nullptr;
    int32_t size = 0;
    ZelResult st = zelsRegExpGetSize(pattern.c_str(), &size);
    if (st != zelOk) {
        *errOffset = 0;
        return st;
    }
    prog = (ZelRegexProgram*)std::malloc((size_t)size);
    if (!prog) {
        std::fprintf(stderr, "zelgrep: out of memory\n");
        std::exit(2);
    }
    st = zelsRegExpInit(pattern.c_str(), options, prog, errOffset);
    if (st != zelOk) {
        std::free(prog);
        prog = nullptr;
        return st;
    }
    /* A pattern byte of 0x80 and above is a byte; the text is UTF-8, so
     * starts step by characters (the default). */
    return zelOk;
}

bool Matcher::init(const MatcherSettings& s) {
    s_ = s;
    std::string opts = s.ignoreCase ? "i" : "";
    /* Each pattern alone first, so that an error points into the text the
     * user wrote. */
    std::vector<std::string> regexes;
    std::vector<std::string> given = s.patterns;
    /* Fixed strings match leftmost-longest, as in grep: at one place the
     * engine takes the first alternative that fits, so longer ones first. */
    if (s.fixed)
        std::stable_sort(given.begin(), given.end(),
                         [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& p : given) {
        std::string r = s.fixed ? escapeLiteral(p) : p;
        if (p.find('\0') != std::string::npos) {
            std::fprintf(stderr, "zelgrep: a pattern cannot hold a 0 byte\n");
            return false;
        }
        if (!s.fixed) {
            Program probe;
            int32_t off = 0;
            ZelResult st = probe.compile(r, opts.c_str(), &off);
            if (st != zelOk) {
                reportBadPattern(p, st, off);
                return false;
            }
        }
        regexes.push_back(r);
    }
    std::string joined;
    if (regexes.size() == 1) {
        joined = regexes[0];
    } else {
        for (size_t i = 0; i < regexes.size(); ++i) {
            if (i) joined += '|';
            joined += "(?:" + regexes[i] + ")";
        }
    }
    if (regexes.empty()) joined = "(?!)";  /* no pattern matches nothing */
    if (s.line) joined = "^(?:" + joined + ")$";
    else if (s.word) joined = "(?<!\\w)(?:" + joined + ")(?!\\w)";

    int32_t off = 0;
    ZelResult st;
    if (s.multiline) {
        std::string mopts = opts + "m" + (s.dotAll ? "s" : "");
        st = single_.compile(joined, mopts.c_str(), &off);
        if (st == zelOk) st = every_.compile(joined, (mopts + "g").c_str(), &off);
    } else {
        st = single_.compile(joined, opts.c_str(), &off);
        if (st == zelOk) st = every_.compile(joined, (opts + "g").c_str(), &off);
    }
    if (st != zelOk) {
        reportBadPattern(joined, st, off);
        return false;
    }

    /* Records per match: a pattern that also matches the empty text, run on
     * the empty text, reports all of its slots. */
    {
        Program probe;
        int32_t o2 = 0;
        if (probe.compile("(?:" + joined + ")|", opts.c_str(), &o2) == zelOk) {
            static const uint8_t empty[1] = {0};
            std::vector<ZelMatchSpan> sp(1001);
            int32_t num = (int32_t)sp.size();
            if (zelsRegExpFind_8u(empty, 0, probe.prog, sp.data(), &num) >= 0 && num > 0) slots_ = num;
        }
    }
    spanBuf_.resize((size_t)slots_ * 64);
    int32_t tsize = 0;
    zelsRegExpReplaceGetSize(nullptr, &tsize);
    emptyTemplate_ = (ZelReplaceTemplate*)std::malloc((size_t)tsize);
    zelsRegExpReplaceInit(nullptr, emptyTemplate_);

    if (s.multiline) return true;

    /* Lines are selected with a shorter form of the pattern when there is
     * one: the same lines hold a match of it (see existenceForm()). Matches
     * themselves (-o, --color, --replace) come from the whole pattern. */
    std::string selecting = joined;
    {
        std::string shorter;
        if (!plainLineByLine() && existenceForm(joined, &shorter) && exists_.compile(shorter, opts.c_str(), &off) == zelOk)
            selecting = shorter;
        selecting_ = selecting;
    }

    /* The literal path. */
    std::vector<std::string> lits;
    bool allLiteral = !s.patterns.empty();
    for (size_t i = 0; i < s.patterns.size() && allLiteral; ++i) {
        if (s.fixed) {
            if (s.patterns[i].empty()) allLiteral = false;
            else lits.push_back(s.patterns[i]);
        } else {
            allLiteral = splitLiterals(s.patterns[i], &lits);
        }
    }
    if (allLiteral && lits.size() <= 64 && !plainLineByLine()) {
        useLiterals_ = true;
        literals_ = lits;
        next_.assign(literals_.size(), nullptr);
        return true;
    }
    if (allLiteral && !plainLineByLine()) {
        useLiteralSet_ = true;
        buildLiteralSet(lits);
        return true;
    }

    /* A required literal: its occurrences pick the lines the engine
     * searches, each alone. */
    if (regexes.size() == 1 && !s.fixed && requiredLiteral(regexes[0], &required_) && !plainLineByLine()) {
        useRequired_ = true;
        /* A match that begins with \w+ (say) before its literal begins in
         * the run of word bytes before the literal: the engine need not
         * try the positions before that run. Only when nothing in the
         * pattern looks at bytes before the match (^ \A \G, look-behind,
         * and so not with -w or -x). */
        const std::string& r0 = regexes[0];
        if (!s.word && !s.line && !looksBeforeMatch(r0) && leadingAtoms(r0, startSet_, &startLit_)) {
            useStartSkip_ = true;
            /* The first place of the required literal in a line is then
             * the first place of the literal searchStart() looks for. */
            hintUsable_ = startLit_ == required_;
            if (s.ignoreCase)
                for (int b = 'a'; b <= 'z'; ++b)
                    if (startSet_[b] || startSet_[b - 32]) startSet_[b] = startSet_[b - 32] = true;
        }
        return true;
    }

    /* Alternatives (several patterns, or a top-level '|') that each hold
     * a literal of their own: a line that holds none of these literals
     * holds no match, so the engine sees only the lines that hold one. */
    if (!s.fixed && !plainLineByLine()) {
        std::vector<std::string> alts = regexes;
        if (alts.size() == 1 && !topLevelAlternatives(regexes[0], &alts)) alts.clear();
        std::vector<std::string> req;
        for (const std::string& a : alts) {
            std::string r;
            if (!requiredLiteral(a, &r)) {
                req.clear();
                break;
            }
            if (std::find(req.begin(), req.end(), r) == req.end()) req.push_back(r);
        }
        if (alts.size() > 1 && !req.empty() && req.size() <= 64) {
            useRequiredSet_ = true;
            literals_ = req;
            next_.assign(literals_.size(), nullptr);
            return true;
        }
    }

    /* The block path, when the rewrite keeps matches inside lines. */
    if (s.eol == '\n' && !plainLineByLine()) {
        bool exact = false;
        std::string rewritten = keepInsideLines(selecting, &exact);
        if (exact && block_.compile(rewritten, (opts + "m").c_str(), &off) == zelOk) blockExact_ = true;
    }
    return true;
}

std::string Matcher::method() const {
    std::string m = s_.multiline ? "whole text"
                  : useLiterals_ ? (literals_.size() == 1 ? "literal" : "literals")
                  : useLiteralSet_ ? "literal set"
                  : useRequired_ ? (useStartSkip_ ? "required literal, start skip" : "required literal")
                  : useRequiredSet_ ? "required literals"
                  : blockExact_  ? "block"
                                 : "line by line";
    if (exists_.prog) m += "; lines selected by " + selecting_;
    return m;
}

const uint8_t* Matcher::findBytes(const std::string& lit, const uint8_t* from, const uint8_t* end) {
    size_t n = lit.size();
    if ((size_t)(end - from) < n || n == 0) return nullptr;
    int32_t len = (int32_t)(end - from);
    int32_t at = -1;
    if (!s_.ignoreCase) {
        zelsFind_8u(from, len, (const uint8_t*)lit.data(), (int32_t)n, &at);
        return at < 0 ? nullptr : from + at;
    }
    /* Caseless: the block is lowered once with zelsLowercaseLatin_8u and
     * the lowered literal found in that copy at the same offsets. The
     * engine folds ASCII letters only, and so does this. */
    if (end != lowEnd_ || from < lowStart_) {
        lowStart_ = from;
        lowEnd_ = end;
        lowBuf_.resize((size_t)(end - from));
        zelsLowercaseLatin_8u(from, lowBuf_.data(), (int32_t)(end - from));
    }
    std::string lower = lit;
    zelsLowercaseLatin_8u_I((uint8_t*)&lower[0], (int32_t)n);
    zelsFind_8u(lowBuf_.data() + (from - lowStart_), len, (const uint8_t*)lower.data(), (int32_t)n, &at);
    return at < 0 ? nullptr : from + at;
}

/* The first occurrence at or after pos of any literal that also passes the
 * -w / -x test. */
bool Matcher::literalNext(const uint8_t* pos, const uint8_t* end, const uint8_t** at, size_t* len) {
    if (end != cacheEnd_ || pos < cacheFrom_) {
        cacheEnd_ = end;
        for (size_t k = 0; k < literals_.size(); ++k) next_[k] = findLiteral(k, pos, end);
    }
    cacheFrom_ = pos;
    for (;;) {
        const uint8_t* best = nullptr;
        size_t bestK = 0;
        for (size_t k = 0; k < literals_.size(); ++k) {
            if (next_[k] && next_[k] < pos) next_[k] = findLiteral(k, pos, end);
            if (next_[k] && (!best || next_[k] < best)) best = next_[k], bestK = k;
        }
        if (!best) return false;
        size_t n = literals_[bestK].size();
        bool ok = true;
        const uint8_t* after = best + n;
        if (useRequiredSet_) {
            /* A literal inside a match: the line decides. */
        } else if (s_.line) {
            ok = (best == pos || best[-1] == s_.eol) && (after == end || *after == s_.eol);
        } else if (s_.word) {
            ok = (best == pos || !isWordByte(best[-1])) && (after == end || !isWordByte(*after));
        }
        if (ok) {
            *at = best;
            *len = n;
            return true;
        }
        next_[bestK] = findLiteral(bestK, best + 1, end);
    }
}

/* Many literals: bucketed by their first byte, or first two when none is
 * shorter, so that one pass over the block looks up each position in a
 * table, and compares only the literals of its bucket there. */
void Matcher::buildLiteralSet(const std::vector<std::string>& lits) {
    setLits_ = lits;
    setMin_ = SIZE_MAX;
    for (std::string& l : setLits_) {
        if (s_.ignoreCase) zelsLowercaseLatin_8u_I((uint8_t*)&l[0], (int32_t)l.size());
        setMin_ = std::min(setMin_, l.size());
    }
    setKeyBytes_ = setMin_ >= 2 ? 2 : 1;
    size_t keys = setKeyBytes_ == 2 ? 65536 : 256;
    std::vector<std::vector<uint32_t>> buckets(keys);
    for (size_t k = 0; k < setLits_.size(); ++k) buckets[setKey((const uint8_t*)setLits_[k].data())].push_back((uint32_t)k);
    setStart_.assign(keys + 1, 0);
    setIndex_.clear();
    for (size_t b = 0; b < keys; ++b) {
        setStart_[b] = (uint32_t)setIndex_.size();
        setIndex_.insert(setIndex_.end(), buckets[b].begin(), buckets[b].end());
    }
    setStart_[keys] = (uint32_t)setIndex_.size();
}

/* The first occurrence at or after pos of a literal of the set that also
 * passes the -w / -x test. */
bool Matcher::literalSetNext(const uint8_t* pos, const uint8_t* end, const uint8_t** at) {
    const uint8_t* text = pos;
    if (s_.ignoreCase) {
        if (end != lowEnd_ || pos < lowStart_) {
            lowStart_ = pos;
            lowEnd_ = end;
            lowBuf_.resize((size_t)(end - pos));
            zelsLowercaseLatin_8u(pos, lowBuf_.data(), (int32_t)(end - pos));
        }
        text = lowBuf_.data() + (pos - lowStart_);
    }
    const size_t n = (size_t)(end - pos);
    for (size_t i = 0; i + setMin_ <= n; ++i) {
        if (setMatchAt(text, pos, i, n)) {
            *at = pos + i;
            return true;
        }
    }
    return false;
}

/* The length of the longest literal of the set at text[i] (text[0..n) is
 * orig[0..n), lowered with -i) that passes the -w / -x test; 0: none. */
size_t Matcher::setMatchAt(const uint8_t* text, const uint8_t* orig, size_t i, size_t n) const {
    uint32_t key = setKey(text + i);
    size_t best = 0;
    for (uint32_t j = setStart_[key]; j < setStart_[key + 1]; ++j) {
        const std::string& l = setLits_[setIndex_[j]];
        if (l.size() <= best || l.size() > n - i || std::memcmp(text + i, l.data(), l.size()) != 0) continue;
        const uint8_t* b = orig + i;
        const uint8_t* after = b + l.size();
        const uint8_t* end = orig + n;
        bool ok = true;
        if (s_.line) ok = (b == orig || b[-1] == s_.eol) && (after == end || *after == s_.eol);
        else if (s_.word) ok = (b == orig || !isWordByte(b[-1])) && (after == end || !isWordByte(*after));
        if (ok) best = l.size();
    }
    return best;
}

/* The first byte of the line a match can start at (nullptr: none can). */
const uint8_t* Matcher::searchStart(const uint8_t* l, size_t n) {
    if (!useStartSkip_) return l;
    size_t k = startLit_.size();
    const uint8_t* lit = (const uint8_t*)startLit_.data();
    const uint8_t* at = nullptr;
    if (n < k) return nullptr;
    if (l == hintLine_ && hint_) {
        /* The block search found the literal's first place in this line. */
        at = hint_;
        hint_ = hintLine_ = nullptr;
    } else if (!s_.ignoreCase) {
        int32_t i = -1;
        zelsFind_8u(l, (int32_t)n, lit, (int32_t)k, &i);
        if (i >= 0) at = l + i;
    } else {
        for (size_t i = 0; i + k <= n && !at; ++i) {
            if (((l[i] ^ lit[0]) & ~0x20) != 0 && l[i] != lit[0]) continue;
            int32_t d = 1;
            zelsCompareIgnoreCaseLatin_8u(l + i, lit, (int32_t)k, &d);
            if (d == 0) at = l + i;
        }
    }
    if (!at) return nullptr;
    while (at > l && startSet_[at[-1]]) --at;
    return at;
}

bool Matcher::lineMatches(const uint8_t* l, size_t n) {
    ZelMatchSpan sp[1];
    int32_t num = 1;
    static const uint8_t empty[1] = {0};
    if (useStartSkip_) {
        const uint8_t* st = searchStart(l, n);
        if (!st) return false;
        n -= (size_t)(st - l);
        l = st;
    }
    ZelRegexProgram* prog = exists_.prog ? exists_.prog : single_.prog;
    ZelResult st = zelsRegExpFind_8u(n ? l : empty, (int32_t)n, prog, sp, &num);
    return st >= 0 && num > 0;
}

bool Matcher::nextLine(const uint8_t* pos, const uint8_t* end, const uint8_t** ls, const uint8_t** le) {
    const uint8_t eol = s_.eol;
    auto lineAround = [&](const uint8_t* p) {
        const uint8_t* a = pos;
        if (p > pos && p - pos <= 256) {
            /* Near the search start (dense matches, -v): the end of the
             * first line is needed anyway when p is in it, and otherwise
             * bounds the search back from p. */
            int32_t first = -1;
            zelsFindC_8u(pos, (int32_t)(end - pos), eol, &first);
            const uint8_t* e1 = first >= 0 ? pos + first : end;
            if (p <= e1) {
                *ls = pos;
                *le = e1;
                return;
            }
            a = e1 + 1;
        }
        if (p > a) {
            const uint8_t* from = a;
            int32_t back = -1;
            zelsFindRevC_8u(from, (int32_t)(p - from), eol, &back);
            if (back >= 0) a = from + back + 1;
        }
        int32_t fwd = -1;
        if (p < end) zelsFindC_8u(p, (int32_t)(end - p), eol, &fwd);
        *ls = a;
        *le = fwd >= 0 ? p + fwd : end;
    };
    if (pos >= end) return false;
    if (useLiterals_) {
        const uint8_t* at;
        size_t len;
        if (!literalNext(pos, end, &at, &len)) return false;
        lineAround(at);
        return true;
    }
    if (useRequired_) {
        while (pos < end) {
            const uint8_t* at = findBytes(required_, pos, end);
            if (!at) return false;
            lineAround(at);
            if (hintUsable_) hintLine_ = *ls, hint_ = at;
            if (lineSelected(*ls, (size_t)(*le - *ls))) return true;
            if (*le == end) return false;
            pos = *le + 1;
        }
        return false;
    }
    if (useLiteralSet_) {
        const uint8_t* at;
        if (!literalSetNext(pos, end, &at)) return false;
        lineAround(at);
        return true;
    }
    if (useRequiredSet_) {
        while (pos < end) {
            const uint8_t* at;
            size_t len;
            if (!literalNext(pos, end, &at, &len)) return false;
            lineAround(at);
            if (lineSelected(*ls, (size_t)(*le - *ls))) return true;
            if (*le == end) return false;
            pos = *le + 1;
        }
        return false;
    }
    if (blockExact_) {
        if ((size_t)(end - pos) > INT32_MAX) return false;
        ZelMatchSpan sp[1];
        int32_t num = 1;
        ZelResult st = zelsRegExpFind_8u(pos, (int32_t)(end - pos), block_.prog, sp, &num);
        if (st < 0 || num == 0) return false;
        const uint8_t* p = sp[0].data;
        /* An empty match after the last terminator is no line. */
        if (p == end && end[-1] == eol) return false;
        lineAround(p);
        return true;
    }
    /* Line by line. */
    while (pos < end) {
        int32_t fwd = -1;
        zelsFindC_8u(pos, (int32_t)(end - pos), eol, &fwd);
        const uint8_t* e = fwd >= 0 ? pos + fwd : end;
        if (lineSelected(pos, (size_t)(e - pos))) {
            *ls = pos;
            *le = e;
            return true;
        }
        if (e == end) break;
        pos = e + 1;
    }
    return false;
}

bool Matcher::lineSelected(const uint8_t* l, size_t n) {
    if (!wantSpans_) return lineMatches(l, n);
    /* The matches are needed anyway: search for all of them once. */
    matchesInLine(l, n, &cached_);
    cachedLine_ = l;
    cachedLen_ = n;
    return !cached_.empty();
}

void Matcher::matchesInLine(const uint8_t* l, size_t n, std::vector<ZelMatchSpan>* out) {
    if (cachedLine_ && l == cachedLine_ && n == cachedLen_ && out != &cached_) {
        *out = cached_;
        return;
    }
    out->clear();
    if (n == 0) {
        static const uint8_t empty[1] = {0};
        int32_t num = (int32_t)spanBuf_.size();
        if (zelsRegExpFind_8u(l ? l : empty, 0, single_.prog, spanBuf_.data(), &num) >= 0 && num > 0) {
            out->assign(spanBuf_.begin(), spanBuf_.begin() + num);
            out->resize((size_t)slots_, ZelMatchSpan{nullptr, -1});
        }
        return;
    }
    if (useLiteralSet_ && s_.fixed && slots_ == 1) {
        /* Leftmost, then longest, as the alternation of the strings
         * (longest first, for -F only) gives. */
        const uint8_t* text = l;
        if (s_.ignoreCase) {
            lineLow_.resize(n);
            zelsLowercaseLatin_8u(l, lineLow_.data(), (int32_t)n);
            text = lineLow_.data();
        }
        for (size_t i = 0; i + setMin_ <= n;) {
            size_t len = setMatchAt(text, l, i, n);
            if (!len) {
                ++i;
                continue;
            }
            out->push_back(ZelMatchSpan{l + i, (int32_t)len});
            i += len;
        }
        return;
    }
    if (useStartSkip_) {
        /* Match after match, each search starting where the next match can
         * begin at the earliest: every match holds the literal, and nothing
         * in the pattern looks before the match. */
        const uint8_t* cur = l;
        const uint8_t* end = l + n;
        while (cur < end) {
            const uint8_t* st = searchStart(cur, (size_t)(end - cur));
            if (!st) break;
            int32_t num = (int32_t)spanBuf_.size();
            if (zelsRegExpFind_8u(st, (int32_t)(end - st), single_.prog, spanBuf_.data(), &num) < 0 || num == 0) break;
            for (int k = 0; k < slots_; ++k) out->push_back(k < num ? spanBuf_[(size_t)k] : ZelMatchSpan{nullptr, -1});
            const ZelMatchSpan& m = spanBuf_[0];
            cur = m.length > 0 ? m.data + m.length : m.data + 1;
        }
        return;
    }
    /* The replacement runs the search with "g" and leaves every record of
     * every match in the spans; a one-byte destination keeps it from
     * copying text that is not needed. When the records fill the array,
     * the line is searched again with a larger one. */
    for (;;) {
        uint8_t dst[1];
        int32_t srcLen = (int32_t)n, dstLen = 1, num = (int32_t)spanBuf_.size();
        ZelResult st =
            zelsRegExpReplace_8u(l, &srcLen, dst, &dstLen, spanBuf_.data(), &num, every_.prog, emptyTemplate_);
        if (st < 0) return;
        if ((size_t)num < spanBuf_.size() || spanBuf_.size() >= ((size_t)1 << 26)) {
            size_t whole = (size_t)num / (size_t)slots_ * (size_t)slots_;
            out->assign(spanBuf_.begin(), spanBuf_.begin() + (ptrdiff_t)whole);
            return;
        }
        spanBuf_.resize(spanBuf_.size() * 2);
    }
}

bool Matcher::matchesIn(const uint8_t* p, size_t n, std::vector<ZelMatchSpan>* out, size_t cap) {
    out->clear();
    if (n == 0 || n > INT32_MAX) return false;
    cap = cap / (size_t)slots_ * (size_t)slots_;
    if (cap < (size_t)slots_) cap = (size_t)slots_;
    out->resize(cap);
    uint8_t dst[1];
    int32_t srcLen = (int32_t)n, dstLen = 1, num = (int32_t)cap;
    ZelResult st = zelsRegExpReplace_8u(p, &srcLen, dst, &dstLen, out->data(), &num, every_.prog, emptyTemplate_);
    if (st < 0) num = 0;
    size_t whole = (size_t)num / (size_t)slots_ * (size_t)slots_;
    out->resize(whole);
    return (size_t)num == cap;
}
