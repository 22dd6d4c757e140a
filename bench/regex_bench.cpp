// Regular-expression search: every match of a pattern over a few MB of real
// text (the shared corpus), compiled once, beside PCRE2 without and with its
// JIT in the same run, and beside std::regex on a small input. Each engine's
// match count is checked against PCRE2's before its timing is trusted. The
// run ends with the table of ratios peer time / zelch time (above 1: zelch
// is faster).
//
//   build/bench/regex_bench [--benchmark_filter=...]
//   ZELCH_CORPUS=/path/to/corpus build/bench/regex_bench
// libstdc++ 12's <regex> trips a false -Wmaybe-uninitialized in the
// sanitizer build (std::function moved inside its automaton states).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <benchmark/benchmark.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "zelch.h"

namespace {

// The small input on which std::regex runs, and this library beside it.
constexpr size_t kSmallInput = 64 * 1024;

struct PatternCase {
    const char* name;
    const char* pattern;
    const char* letters; // option letters, "g" added
    uint32_t pcreFlags;
    const char* haystack;
    std::regex::flag_type stdFlags;
};

const PatternCase kCases[] = {
    {"literal", "Sherlock Holmes", "", 0, "sherlock.txt", std::regex::ECMAScript},
    {"literal-caseless", "sherlock holmes", "i", PCRE2_CASELESS, "sherlock.txt",
     std::regex::ECMAScript | std::regex::icase},
    {"literal-alternation", "Sherlock|Watson|Holmes|Irene Adler", "", 0, "sherlock.txt", std::regex::ECMAScript},
    {"word-class", "[a-zA-Z]+ing", "", 0, "sherlock.txt", std::regex::ECMAScript},
    {"email", "[\\w.+-]+@[\\w-]+\\.[\\w.-]+", "", 0, "learnx-en.txt", std::regex::ECMAScript},
    {"uri", "[\\w]+://[^/\\s?#]+[^\\s?#]+(?:\\?[^\\s#]*)?(?:#[^\\s]*)?", "", 0, "learnx-en.txt",
     std::regex::ECMAScript},
    {"ipv4",
     "(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)", "", 0,
     "learnx-en.txt", std::regex::ECMAScript},
    {"multiline-anchored", "^#+ .*$", "m", PCRE2_MULTILINE, "learnx-en.txt",
     std::regex::ECMAScript | std::regex::multiline},
};

std::map<std::string, std::string>& haystacks() {
    static std::map<std::string, std::string> h;
    return h;
}

const std::string* loadHaystack(const std::string& file) {
    auto& h = haystacks();
    auto it = h.find(file);
    if (it != h.end()) return &it->second;
    const char* dir = std::getenv("ZELCH_CORPUS");
    std::ifstream in(std::string(dir ? dir : "/work/shared/corpus") + "/" + file, std::ios::binary);
    if (!in) return nullptr;
    std::ostringstream ss;
    ss << in.rdbuf();
    return &(h[file] = ss.str());
}

// This library: the program, compiled once, and a record array large
// enough for every match (the patterns have no capturing groups, so each
// match is one record).
struct Ours {
    std::vector<uint64_t> mem;
    ZelRegexProgram* prog = nullptr;
    std::vector<ZelMatchSpan> spans;

    Ours(const PatternCase& c, size_t textLen) {
        std::string letters = std::string(c.letters) + "g";
        int32_t size = 0;
        int32_t err = -1;
        if (zelsRegExpGetSize(c.pattern, &size) != zelOk) return;
        mem.assign(size_t(size) / 8 + 1, 0);
        auto* p = reinterpret_cast<ZelRegexProgram*>(mem.data());
        if (zelsRegExpInit(c.pattern, letters.c_str(), p, &err) != zelOk) return;
        prog = p;
        spans.resize(textLen / 2 + 16);
    }
    // Number of matches, or -1 on an error or when the records ran out.
    int64_t count(const std::string& text, size_t len) {
        int32_t n = int32_t(spans.size());
        const ZelResult st = zelsRegExpFind_8u(reinterpret_cast<const uint8_t*>(text.data()), int32_t(len), prog,
                                               spans.data(), &n);
        if (st < 0 || n == int32_t(spans.size())) return -1;
        return n;
    }
};

struct Pcre2 {
    pcre2_code* code = nullptr;
    pcre2_match_data* md = nullptr;
    bool jit = false;

    Pcre2(const PatternCase& c, bool useJit) {
        int err = 0;
        PCRE2_SIZE at = 0;
        code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(c.pattern), PCRE2_ZERO_TERMINATED, c.pcreFlags, &err, &at,
                             nullptr);
        if (code == nullptr) return;
        md = pcre2_match_data_create_from_pattern(code, nullptr);
        jit = useJit && pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
    }
    ~Pcre2() {
        pcre2_match_data_free(md);
        pcre2_code_free(code);
    }
    Pcre2(const Pcre2&) = delete;
    Pcre2& operator=(const Pcre2&) = delete;

    int64_t count(const std::string& text, size_t len) {
        const auto* s = reinterpret_cast<PCRE2_SPTR>(text.data());
        PCRE2_SIZE offset = 0;
        int64_t n = 0;
        while (offset <= len) {
            const int rc = jit ? pcre2_jit_match(code, s, len, offset, 0, md, nullptr)
                               : pcre2_match(code, s, len, offset, 0, md, nullptr);
            if (rc == PCRE2_ERROR_NOMATCH) break;
            if (rc < 0) return -1;
            const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
            ++n;
            offset = ov[1] > ov[0] ? ov[1] : ov[1] + 1;
        }
        return n;
    }
};

int64_t countStd(const std::regex& re, const std::string& text, size_t len) {
    auto begin = std::sregex_iterator(text.begin(), text.begin() + std::ptrdiff_t(len), re);
    return std::distance(begin, std::sregex_iterator());
}

enum class Engine { zelch, pcre2, pcre2jit, stdregex };
const char* engineName(Engine e) {
    switch (e) {
    case Engine::zelch: return "zelch";
    case Engine::pcre2: return "pcre2";
    case Engine::pcre2jit: return "pcre2jit";
    case Engine::stdregex: return "stdregex";
    }
    return "?";
}

void run(benchmark::State& state, const PatternCase& c, Engine engine, bool small) {
    const std::string* text = loadHaystack(c.haystack);
    if (text == nullptr) {
        state.SkipWithError("corpus file not found (set ZELCH_CORPUS)");
        return;
    }
    const size_t len = small && text->size() > kSmallInput ? kSmallInput : text->size();
    // The answer every engine must give: PCRE2's match count.
    Pcre2 reference(c, false);
    const int64_t want = reference.count(*text, len);
    int64_t got = -2;
    std::unique_ptr<Ours> ours;
    std::unique_ptr<Pcre2> peer;
    std::unique_ptr<std::regex> stdRe;
    switch (engine) {
    case Engine::zelch:
        ours = std::make_unique<Ours>(c, len);
        if (ours->prog == nullptr) {
            state.SkipWithError("pattern refused");
            return;
        }
        got = ours->count(*text, len);
        break;
    case Engine::pcre2:
    case Engine::pcre2jit:
        peer = std::make_unique<Pcre2>(c, engine == Engine::pcre2jit);
        got = peer->count(*text, len);
        break;
    case Engine::stdregex:
        stdRe = std::make_unique<std::regex>(c.pattern, c.stdFlags);
        got = countStd(*stdRe, *text, len);
        break;
    }
    if (got != want) {
        state.SkipWithError(("match count " + std::to_string(got) + ", PCRE2 finds " + std::to_string(want)).c_str());
        return;
    }
    for (auto _ : state) {
        int64_t n = 0;
        switch (engine) {
        case Engine::zelch: n = ours->count(*text, len); break;
        case Engine::pcre2:
        case Engine::pcre2jit: n = peer->count(*text, len); break;
        case Engine::stdregex: n = countStd(*stdRe, *text, len); break;
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(len));
    state.counters["matches"] = double(want);
}

} // namespace

int main(int argc, char** argv) {
    for (const PatternCase& c : kCases) {
        for (Engine e : {Engine::zelch, Engine::pcre2, Engine::pcre2jit}) {
            benchmark::RegisterBenchmark((std::string("regex/") + c.name + "+" + engineName(e)).c_str(),
                                         [&c, e](benchmark::State& s) { run(s, c, e, false); })
                ->Unit(benchmark::kMillisecond);
        }
        for (Engine e : {Engine::zelch, Engine::stdregex}) {
            benchmark::RegisterBenchmark((std::string("regex_small/") + c.name + "+" + engineName(e)).c_str(),
                                         [&c, e](benchmark::State& s) { run(s, c, e, true); })
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    zelbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
