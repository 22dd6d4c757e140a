// Regular-expression search beside four peers in the same run: PCRE2's
// interpreter, PCRE2's JIT, RE2 and Hyperscan (and std::regex on the small
// texts). Every row counts all matches of one pattern (option "g"),
// compiled once; each engine's count is checked against the reference
// (PCRE2's interpreter; RE2 on the hostile rows, where PCRE2 gives up)
// before its timing is trusted, and a row whose count differs is reported
// as an error, not timed. The run ends with the table of ratios peer time /
// zelch time (above 1: zelch is faster).
//
// Three groups of rows:
//   regex/<pattern>/<text>          every match in a whole text
//   regex_unicode/letters/<text>    \p{L}+ beside PCRE2 with PCRE2_UTF
//   regex_small/<pattern>/<text>    a 64-byte line and a 1 KiB paragraph of
//                                   the pattern's own text: per-call cost
//   regex_proof/<pattern>/<text>/<bytes>
//                                   the relaxed automaton alone (built once,
//                                   one scan from the start: the earliest
//                                   position where a match may begin) on the
//                                   hostile texts, beside RE2's whole search:
//                                   the cost of the "no match from here"
//                                   proof, not yet of zelch's search
//   regex_kernel/caseless/<text>    every occurrence of "sherlock holmes"
//                                   with the caseless scan, beside glibc's
//                                   strcasestr on a zero-terminated copy
//   regex_hostile/<pattern>/<text>/<bytes>
//                                   the backtracking classics on text where
//                                   no match (or only a short one) exists,
//                                   beside RE2. A row whose single zelch
//                                   search does not finish within a few
//                                   seconds (run in a child process first)
//                                   is printed as "skipped: exponential
//                                   today" instead of hanging the run.
//
// Hyperscan reports only the ends of matches, every end of every match. Its
// count here uses leftmost start of match and keeps the first reported match
// that begins at or after the end of the previous kept one; where that
// differs from the leftmost-first count the row says so.
//
// Texts: sherlock.txt ships under bench/corpus (the directory is compiled
// in); learnx-en.txt and en-sampled.txt do not ship. ZELCH_CORPUS
// names a directory searched before the bundled one, e.g.
//   ZELCH_CORPUS=/path/to/corpus build/bench/regex_bench
// Rows whose text is missing are skipped with a message.
//
//   build/bench/regex_bench [--benchmark_filter=...]
//   --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true
//   for medians of interleaved runs (scripts/bench.sh does so).
// libstdc++ 12's <regex> trips a false -Wmaybe-uninitialized in the
// sanitizer build (std::function moved inside its automaton states).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <benchmark/benchmark.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#if defined(ZELCH_BENCH_HAVE_RE2)
#include <re2/re2.h>
#endif
#if defined(ZELCH_BENCH_HAVE_HYPERSCAN)
#include <hs.h>
#endif

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ratio_reporter.h"
#include "regex/automaton.h"
#include "regex/program.h"
#include "strings/find_caseless.h"
#include "zelch.h"

#ifndef ZELCH_CORPUS_DIR
#define ZELCH_CORPUS_DIR ""
#endif

namespace {

// A search that takes longer than this once is not timed.
constexpr double kProbeSeconds = 3.0;

struct PatternCase {
    const char* name;
    const char* pattern;
    bool caseless;
    bool multiline;
    int groups;          // capturing groups (option "g" reports only these)
    const char* home;    // the text its small rows are cut from
};

const PatternCase kCases[] = {
    {"literal", "Sherlock Holmes", false, false, 0, "sherlock.txt"},
    {"literal-caseless", "sherlock holmes", true, false, 0, "sherlock.txt"},
    {"literal-alternation", "Sherlock|Watson|Holmes|Irene Adler", false, false, 0, "sherlock.txt"},
    {"word-class", "[a-zA-Z]+ing", false, false, 0, "sherlock.txt"},
    {"email", "[\\w.+-]+@[\\w-]+\\.[\\w.-]+", false, false, 0, "learnx-en.txt"},
    {"uri", "[\\w]+://[^/\\s?#]+[^\\s?#]+(?:\\?[^\\s#]*)?(?:#[^\\s]*)?", false, false, 0, "learnx-en.txt"},
    {"ipv4", "(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)", false,
     false, 0, "learnx-en.txt"},
    {"word-space-holmes", "\\w+\\s+Holmes", false, false, 0, "sherlock.txt"},
    {"multiline-anchored", "^#+ .*$", false, true, 0, "learnx-en.txt"},
};

const char* const kTexts[] = {"sherlock.txt", "en-sampled.txt", "learnx-en.txt"};

// A Unicode property over every character of the texts, beside PCRE2 in
// UTF mode (the property lookups of the character database).
const PatternCase kLetters = {"letters", "\\p{L}+", false, false, 0, nullptr};

const PatternCase kHostile[] = {
    {"line-words", "^(\\w+\\s?)+$", false, false, 1, nullptr},
    {"nested-plus", "(a+)+b", false, false, 1, nullptr},
    {"alt-star", "(a|a)*b", false, false, 1, nullptr},
    {"star-star", "(?:a*)*b", false, false, 0, nullptr},
    {"words-end", "(\\w+\\s?)*$", false, false, 1, nullptr},
};

// --- texts ------------------------------------------------------------------

std::string shortName(const std::string& file) { return file.substr(0, file.find('.')); }

const std::string* loadText(const std::string& file) {
    static std::map<std::string, std::unique_ptr<std::string>> cache;
    auto it = cache.find(file);
    if (it != cache.end()) return it->second.get();
    std::vector<std::string> dirs;
    if (const char* env = std::getenv("ZELCH_CORPUS")) dirs.push_back(env);
    dirs.push_back(ZELCH_CORPUS_DIR);
    std::unique_ptr<std::string> text;
    for (const std::string& d : dirs) {
        if (d.empty()) continue;
        std::ifstream in(d + "/" + file, std::ios::binary);
        if (!in) continue;
        std::ostringstream ss;
        ss << in.rdbuf();
        text = std::make_unique<std::string>(ss.str());
        break;
    }
    return (cache[file] = std::move(text)).get();
}

// The hostile texts: a x n, a x n + "xb", a x n + "!", and a 79-byte line of
// words that ends in a byte no pattern word matches.
std::string hostileText(const std::string& kind, size_t n) {
    if (kind == "line79") {
        std::string s = "The quick brown fox jumps over the lazy dog while the farmer sleeps in hay!";
        while (s.size() < 79) s.insert(0, "a");
        return s;
    }
    std::string s(n, 'a');
    if (kind == "a-xb") s += "xb";
    if (kind == "a-bang") s += "!";
    return s;
}

// --- engines ----------------------------------------------------------------

enum class Engine { zelch, pcre2, pcre2jit, pcre2utf, pcre2jitutf, re2, hyperscan, stdregex };

const char* engineName(Engine e) {
    switch (e) {
    case Engine::zelch: return "zelch";
    case Engine::pcre2: return "pcre2";
    case Engine::pcre2jit: return "pcre2jit";
    case Engine::pcre2utf: return "pcre2utf";
    case Engine::pcre2jitutf: return "pcre2jitutf";
    case Engine::re2: return "re2";
    case Engine::hyperscan: return "hyperscan";
    case Engine::stdregex: return "stdregex";
    }
    return "?";
}

// Counts the matches of one pattern in a text; count() returns -1 on an
// error, and error() says why the engine could not take the pattern.
class Counter {
public:
    virtual ~Counter() = default;
    virtual int64_t count(const uint8_t* s, size_t len) = 0;
    const std::string& error() const { return error_; }

protected:
    std::string error_;
};

class Ours : public Counter {
public:
    Ours(const PatternCase& c, size_t textLen) : groups_(c.groups) {
        std::string letters = "g";
        if (c.caseless) letters += "i";
        if (c.multiline) letters += "m";
        int32_t size = 0;
        int32_t err = -1;
        if (zelsRegExpGetSize(c.pattern, &size) != zelOk) {
            error_ = "size query refused";
            return;
        }
        mem_.assign(size_t(size) / 8 + 1, 0);
        auto* p = reinterpret_cast<ZelRegexProgram*>(mem_.data());
        if (zelsRegExpInit(c.pattern, letters.c_str(), p, &err) != zelOk) {
            error_ = "pattern refused";
            return;
        }
        prog_ = p;
        spans_.resize(textLen / 2 + 16);
    }
    int64_t count(const uint8_t* s, size_t len) override {
        if (prog_ == nullptr) return -1;
        int32_t n = int32_t(spans_.size());
        const ZelResult st = zelsRegExpFind_8u(s, int32_t(len), prog_, spans_.data(), &n);
        if (st < 0 || n == int32_t(spans_.size())) return -1;
        return groups_ > 0 ? n / groups_ : n;
    }

private:
    int groups_;
    std::vector<uint64_t> mem_;
    ZelRegexProgram* prog_ = nullptr;
    std::vector<ZelMatchSpan> spans_;
};

class Pcre2 : public Counter {
public:
    Pcre2(const PatternCase& c, bool useJit, uint32_t extraFlags = 0) {
        int err = 0;
        PCRE2_SIZE at = 0;
        uint32_t flags = (c.caseless ? PCRE2_CASELESS : 0) | (c.multiline ? PCRE2_MULTILINE : 0) | extraFlags;
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(c.pattern), PCRE2_ZERO_TERMINATED, flags, &err, &at,
                              nullptr);
        if (code_ == nullptr) {
            error_ = "pcre2_compile failed";
            return;
        }
        md_ = pcre2_match_data_create_from_pattern(code_, nullptr);
        if (useJit && pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE) != 0) error_ = "no JIT";
        jit_ = useJit;
        utf_ = (extraFlags & PCRE2_UTF) != 0;
    }
    ~Pcre2() override {
        pcre2_match_data_free(md_);
        pcre2_code_free(code_);
    }
    Pcre2(const Pcre2&) = delete;
    Pcre2& operator=(const Pcre2&) = delete;

    int64_t count(const uint8_t* s, size_t len) override {
        if (code_ == nullptr || !error_.empty()) return -1;
        PCRE2_SIZE offset = 0;
        int64_t n = 0;
        while (offset <= len) {
            // In UTF mode the text is checked once, by the first call.
            const uint32_t opts = offset > 0 && utf_ ? PCRE2_NO_UTF_CHECK : 0;
            const int rc = jit_ ? pcre2_jit_match(code_, s, len, offset, opts, md_, nullptr)
                                : pcre2_match(code_, s, len, offset, opts, md_, nullptr);
            if (rc == PCRE2_ERROR_NOMATCH) break;
            if (rc < 0) return -1;
            const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md_);
            ++n;
            offset = ov[1] > ov[0] ? ov[1] : ov[1] + 1;
        }
        return n;
    }

private:
    pcre2_code* code_ = nullptr;
    pcre2_match_data* md_ = nullptr;
    bool jit_ = false;
    bool utf_ = false;
};

#if defined(ZELCH_BENCH_HAVE_RE2)
// RE2 over bytes (Latin-1), as PCRE2 and zelch read these ASCII patterns.
class Re2 : public Counter {
public:
    explicit Re2(const PatternCase& c) {
        RE2::Options o;
        o.set_encoding(RE2::Options::EncodingLatin1);
        o.set_log_errors(false);
        o.set_case_sensitive(!c.caseless);
        o.set_max_mem(int64_t(256) << 20);
        std::string p = c.multiline ? std::string("(?m)") + c.pattern : std::string(c.pattern);
        re_ = std::make_unique<RE2>(p, o);
        if (!re_->ok()) error_ = "RE2 refused: " + re_->error();
    }
    int64_t count(const uint8_t* s, size_t len) override {
        if (!error_.empty()) return -1;
        const re2::StringPiece text(reinterpret_cast<const char*>(s), len);
        re2::StringPiece m;
        size_t offset = 0;
        int64_t n = 0;
        while (offset <= len && re_->Match(text, offset, len, RE2::UNANCHORED, &m, 1)) {
            ++n;
            const size_t start = size_t(m.data() - text.data());
            const size_t end = start + m.size();
            offset = end > start ? end : end + 1;
        }
        return n;
    }

private:
    std::unique_ptr<RE2> re_;
};
#endif

#if defined(ZELCH_BENCH_HAVE_HYPERSCAN)
class Hyperscan : public Counter {
public:
    explicit Hyperscan(const PatternCase& c) {
        unsigned flags = HS_FLAG_SOM_LEFTMOST | (c.caseless ? HS_FLAG_CASELESS : 0u) |
                         (c.multiline ? HS_FLAG_MULTILINE : 0u);
        hs_compile_error_t* err = nullptr;
        if (hs_compile(c.pattern, flags, HS_MODE_BLOCK, nullptr, &db_, &err) !=
            HS_SUCCESS) {
            error_ = std::string("Hyperscan refused: ") + (err != nullptr ? err->message : "?");
            hs_free_compile_error(err);
            db_ = nullptr;
            return;
        }
        if (hs_alloc_scratch(db_, &scratch_) != HS_SUCCESS) error_ = "no Hyperscan scratch";
    }
    ~Hyperscan() override {
        hs_free_scratch(scratch_);
        hs_free_database(db_);
    }
    Hyperscan(const Hyperscan&) = delete;
    Hyperscan& operator=(const Hyperscan&) = delete;

    int64_t count(const uint8_t* s, size_t len) override {
        if (!error_.empty()) return -1;
        State st;
        if (hs_scan(db_, reinterpret_cast<const char*>(s), unsigned(len), 0, scratch_, onMatch, &st) !=
            HS_SUCCESS)
            return -1;
        return st.n;
    }

private:
    struct State {
        unsigned long long lastEnd = 0;
        bool any = false;
        int64_t n = 0;
    };
    static int onMatch(unsigned, unsigned long long from, unsigned long long to, unsigned, void* ctx) {
        auto* st = static_cast<State*>(ctx);
        if (!st->any || from >= st->lastEnd) {
            st->any = true;
            st->lastEnd = to;
            ++st->n;
        }
        return 0;
    }
    hs_database_t* db_ = nullptr;
    hs_scratch_t* scratch_ = nullptr;
};
#endif

class StdRegex : public Counter {
public:
    explicit StdRegex(const PatternCase& c) {
        auto f = std::regex::ECMAScript;
        if (c.caseless) f |= std::regex::icase;
        if (c.multiline) f |= std::regex::multiline;
        re_ = std::make_unique<std::regex>(c.pattern, f);
    }
    int64_t count(const uint8_t* s, size_t len) override {
        const char* b = reinterpret_cast<const char*>(s);
        return std::distance(std::cregex_iterator(b, b + len, *re_), std::cregex_iterator());
    }

private:
    std::unique_ptr<std::regex> re_;
};

std::unique_ptr<Counter> makeCounter(Engine e, const PatternCase& c, size_t len) {
    switch (e) {
    case Engine::zelch: return std::make_unique<Ours>(c, len);
    case Engine::pcre2: return std::make_unique<Pcre2>(c, false);
    case Engine::pcre2jit: return std::make_unique<Pcre2>(c, true);
    case Engine::pcre2utf: return std::make_unique<Pcre2>(c, false, PCRE2_UTF);
    case Engine::pcre2jitutf: return std::make_unique<Pcre2>(c, true, PCRE2_UTF);
#if defined(ZELCH_BENCH_HAVE_RE2)
    case Engine::re2: return std::make_unique<Re2>(c);
#endif
#if defined(ZELCH_BENCH_HAVE_HYPERSCAN)
    case Engine::hyperscan: return std::make_unique<Hyperscan>(c);
#endif
    case Engine::stdregex: return std::make_unique<StdRegex>(c);
    default: return nullptr;
    }
}

std::vector<Engine> peers(bool small) {
    std::vector<Engine> e = {Engine::zelch, Engine::pcre2, Engine::pcre2jit};
#if defined(ZELCH_BENCH_HAVE_RE2)
    e.push_back(Engine::re2);
#endif
#if defined(ZELCH_BENCH_HAVE_HYPERSCAN)
    e.push_back(Engine::hyperscan);
#endif
    if (small) e.push_back(Engine::stdregex);
    return e;
}

// --- rows ---------------------------------------------------------------------

// The text one row searches (owned by the row for derived texts).
struct RowText {
    std::string owned;
    const uint8_t* data = nullptr;
    size_t len = 0;
    std::string missing; // why there is no text
};

// A slice of about `want` bytes of the pattern's home text that starts at
// the beginning of the line holding its first match (the whole start of the
// text when there is none).
RowText smallText(const PatternCase& c, size_t want) {
    RowText r;
    const std::string* home = loadText(c.home);
    if (home == nullptr) {
        r.missing = std::string(c.home) + " not found (set ZELCH_CORPUS)";
        return r;
    }
    size_t at = 0;
    {
        pcre2_match_data* md = pcre2_match_data_create(4, nullptr);
        pcre2_code* code = nullptr;
        int err = 0;
        PCRE2_SIZE eo = 0;
        uint32_t flags = (c.caseless ? PCRE2_CASELESS : 0) | (c.multiline ? PCRE2_MULTILINE : 0);
        code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(c.pattern), PCRE2_ZERO_TERMINATED, flags, &err, &eo,
                             nullptr);
        if (code != nullptr &&
            pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(home->data()), home->size(), 0, 0, md, nullptr) >= 0) {
            at = pcre2_get_ovector_pointer(md)[0];
            while (at > 0 && (*home)[at - 1] != '\n') --at;
        }
        pcre2_code_free(code);
        pcre2_match_data_free(md);
    }
    r.owned = home->substr(at, want);
    r.data = reinterpret_cast<const uint8_t*>(r.owned.data());
    r.len = r.owned.size();
    return r;
}

// The reference count of each row, computed once.
std::map<std::string, int64_t>& referenceCounts() {
    static std::map<std::string, int64_t> m;
    return m;
}

// Runs one zelch search in a child process and reports whether it finished
// within kProbeSeconds. Results are remembered per row.
bool finishesInTime(const std::string& row, const PatternCase& c, const RowText& t) {
    static std::map<std::string, bool> seen;
    auto it = seen.find(row);
    if (it != seen.end()) return it->second;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        Ours ours(c, t.len);
        ours.count(t.data, t.len);
        _exit(0);
    }
    bool done = false;
    if (child > 0) {
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) {
                done = WIFEXITED(status) && WEXITSTATUS(status) == 0;
                break;
            }
            if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > kProbeSeconds) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return seen[row] = done;
}

// strict: a count that differs from the reference's is an error; otherwise
// the row is timed and labelled with both counts (the hostile rows, where
// the match limit may cut zelch's answer short of RE2's).
void runRow(benchmark::State& state, const std::string& row, const PatternCase& c, Engine e, const RowText& t,
            Engine reference, bool strict) {
    if (t.data == nullptr) {
        state.SkipWithError(t.missing.c_str());
        return;
    }
    auto& refs = referenceCounts();
    if (refs.find(row) == refs.end()) {
        auto r = makeCounter(reference, c, t.len);
        refs[row] = r ? r->count(t.data, t.len) : -1;
    }
    const int64_t want = refs[row];
    if (e == Engine::zelch && !finishesInTime(row, c, t)) {
        state.SkipWithError("skipped: exponential today (one search took over 3 s)");
        return;
    }
    std::unique_ptr<Counter> counter = makeCounter(e, c, t.len);
    const int64_t got = counter->count(t.data, t.len);
    if (got < 0) {
        state.SkipWithError(counter->error().empty() ? "search failed" : counter->error().c_str());
        return;
    }
    if (got != want) {
        const std::string msg = std::string(engineName(e)) + " counts " + std::to_string(got) + ", " +
                                engineName(reference) + " " + std::to_string(want);
        if (strict) {
            state.SkipWithError(msg.c_str());
            return;
        }
        state.SetLabel(msg);
    }
    for (auto _ : state) {
        int64_t n = counter->count(t.data, t.len);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.len));
    state.counters["matches"] = double(got);
}


// The relaxed automaton's scan on one text, beside RE2's count of matches.
void runProof(benchmark::State& state, const PatternCase& c, const RowText& t) {
    std::vector<uint64_t> mem;
    int32_t size = 0, err = 0;
    zelsRegExpGetSize(c.pattern, &size);
    mem.assign(size_t(size) / 8 + 1, 0);
    auto* prog = reinterpret_cast<ZelRegexProgram*>(mem.data());
    static zel::rx::RelaxedAutomaton a;
    if (zelsRegExpInit(c.pattern, "", prog, &err) != zelOk ||
        !zel::rx::ownAutomatonBuild(zel::rx::code(prog), zel::rx::header(prog)->instrCount,
                                    zel::rx::header(prog)->optionFlags, &a)) {
        state.SkipWithError("automaton refused");
        return;
    }
    int32_t start = 0;
    for (auto _ : state) {
        start = zel::rx::ownAutomatonScan(a, t.data, int32_t(t.len), 0).start;
        benchmark::DoNotOptimize(start);
    }
    state.SetLabel("earliest possible start " + std::to_string(start));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.len));
}

// Every caseless occurrence of a needle, by the kernel or by strcasestr.
void runCaseless(benchmark::State& state, const std::string* text, bool ours) {
    if (text == nullptr) {
        state.SkipWithError("text not found (set ZELCH_CORPUS)");
        return;
    }
    static const char kNeedle[] = "sherlock holmes";
    const int32_t m = int32_t(sizeof kNeedle - 1);
    const auto* s = reinterpret_cast<const uint8_t*>(text->c_str());
    const auto n = int32_t(text->size());
    auto countOurs = [&] {
        int64_t k = 0;
        for (int32_t at = 0;;) {
            const int32_t i = zel::findCaselessForward(s + at, n - at, reinterpret_cast<const uint8_t*>(kNeedle), m);
            if (i < 0) return k;
            ++k;
            at += i + m;
        }
    };
    auto countPeer = [&] {
        int64_t k = 0;
        for (const char* p = text->c_str(); (p = strcasestr(p, kNeedle)) != nullptr; p += m) ++k;
        return k;
    };
    const int64_t want = countPeer();
    if (countOurs() != want) {
        state.SkipWithError("counts differ");
        return;
    }
    for (auto _ : state) {
        int64_t k = ours ? countOurs() : countPeer();
        benchmark::DoNotOptimize(k);
    }
    state.counters["matches"] = double(want);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

void registerRow(const std::string& row, const PatternCase& c, Engine e, std::shared_ptr<RowText> t,
                 Engine reference, bool strict, benchmark::TimeUnit unit) {
    benchmark::RegisterBenchmark((row + "+" + engineName(e)).c_str(),
                                 [row, &c, e, t, reference, strict](benchmark::State& s) {
                                     runRow(s, row, c, e, *t, reference, strict);
                                 })
        ->Unit(unit)
        ->MinTime(0.2);
}

} // namespace

int main(int argc, char** argv) {
    for (const PatternCase& c : kCases) {
        for (const char* file : kTexts) {
            auto t = std::make_shared<RowText>();
            if (const std::string* s = loadText(file)) {
                t->data = reinterpret_cast<const uint8_t*>(s->data());
                t->len = s->size();
            } else {
                t->missing = std::string(file) + " not found (set ZELCH_CORPUS)";
            }
            const std::string row = std::string("regex/") + c.name + "/" + shortName(file);
            for (Engine e : peers(false)) registerRow(row, c, e, t, Engine::pcre2, true, benchmark::kMillisecond);
        }
    }
    for (const char* file : kTexts) {
        auto t = std::make_shared<RowText>();
        if (const std::string* s = loadText(file)) {
            t->data = reinterpret_cast<const uint8_t*>(s->data());
            t->len = s->size();
        } else {
            t->missing = std::string(file) + " not found (set ZELCH_CORPUS)";
        }
        const std::string row = std::string("regex_unicode/letters/") + shortName(file);
        for (Engine e : {Engine::zelch, Engine::pcre2utf, Engine::pcre2jitutf})
            registerRow(row, kLetters, e, t, Engine::pcre2utf, true, benchmark::kMillisecond);
    }
    for (const PatternCase& c : kCases) {
        for (size_t size : {size_t(64), size_t(1024)}) {
            auto t = std::make_shared<RowText>(smallText(c, size));
            const std::string row = std::string("regex_small/") + c.name + "/" + std::to_string(size);
            for (Engine e : peers(true)) registerRow(row, c, e, t, Engine::pcre2, true, benchmark::kMicrosecond);
        }
    }
#if defined(ZELCH_BENCH_HAVE_RE2)
    for (const PatternCase& c : kHostile) {
        std::vector<std::pair<std::string, size_t>> texts;
        if (std::string(c.name) == "line-words") texts.emplace_back("line79", 79);
        else
            for (const char* kind : {"a", "a-xb", "a-bang"})
                for (size_t n : {size_t(1) << 10, size_t(10) << 10, size_t(100) << 10}) texts.emplace_back(kind, n);
        for (const auto& [kind, n] : texts) {
            auto t = std::make_shared<RowText>();
            t->owned = hostileText(kind, n);
            t->data = reinterpret_cast<const uint8_t*>(t->owned.data());
            t->len = t->owned.size();
            const std::string row = std::string("regex_hostile/") + c.name + "/" + kind + "/" + std::to_string(n);
            for (Engine e : {Engine::zelch, Engine::re2})
                registerRow(row, c, e, t, Engine::re2, false, benchmark::kMicrosecond);
            const std::string proof = std::string("regex_proof/") + c.name + "/" + kind + "/" + std::to_string(n);
            benchmark::RegisterBenchmark((proof + "+zelch").c_str(), [&c, t](benchmark::State& s) {
                runProof(s, c, *t);
            })->Unit(benchmark::kMicrosecond)->MinTime(0.2);
            registerRow(proof, c, Engine::re2, t, Engine::re2, false, benchmark::kMicrosecond);
        }
    }
#endif
    for (const char* file : kTexts) {
        const std::string row = std::string("regex_kernel/caseless/") + shortName(file);
        for (bool ours : {true, false})
            benchmark::RegisterBenchmark((row + (ours ? "+zelch" : "+strcasestr")).c_str(),
                                         [file, ours](benchmark::State& s) { runCaseless(s, loadText(file), ours); })
                ->Unit(benchmark::kMicrosecond)
                ->MinTime(0.2);
    }
#if !defined(ZELCH_BENCH_HAVE_RE2)
    std::fprintf(stderr, "regex_bench: RE2 not found at build time: its rows and the hostile rows are skipped\n");
#endif
#if !defined(ZELCH_BENCH_HAVE_HYPERSCAN)
    std::fprintf(stderr, "regex_bench: Hyperscan not found at build time: its rows are skipped\n");
#endif
    benchmark::Initialize(&argc, argv);
    zelbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
