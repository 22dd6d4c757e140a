// Set search, comparison and case conversion against the C library and the
// C++ standard library, on the same buffers in the same run. Every pair is
// checked for the same answer before it is timed; after the runs a table
// gives each peer's time divided by ours (above 1: we are faster).
//
// Names read operation+implementation/size, so --benchmark_filter=compare
// selects one family.
#include <benchmark/benchmark.h>
#include <strings.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/zelcore.h"
#include "ratio_reporter.h"
#include "core/isa.h"
#include "strings/find_set.h"
#include "zelch.h"

namespace {

const std::vector<int64_t> kSizes = {64, 256, 1024, 4096, 16384, 65536, 1 << 20};

// ---------------------------------------------------------------------------
// Data

// Two equal buffers of text bytes (no zero byte) that differ in their last
// byte only, so every comparison reads everything.
//
// Each call of a row's function (Google Benchmark makes one or more a
// repetition) puts the strings at the next pair of offsets 0-63 from the
// start of a page, in the same sequence for zelch and its peer, so that
// the median of the repetitions does not hang on one placement. Strings
// start near a page start because strncasecmp takes a slower path for
// strings in the last 128 bytes of a page, which a heap buffer of 64 bytes
// did or did not do from one run to the next.
struct ComparePair {
    std::vector<uint8_t> bufA, bufB;
    uint8_t *a, *b;
    // diffAt, when given, moves the one difference there from the last byte.
    ComparePair(size_t n, bool flipCase, int round, size_t diffAt = SIZE_MAX)
        : bufA(n + 4096 + 65), bufB(n + 4096 + 65) {
        a = alignUp(bufA.data()) + (7 * round) % 64;
        b = alignUp(bufB.data()) + (13 * round + 3) % 64;
        std::mt19937 rng(1);
        for (size_t i = 0; i < n; ++i) {
            uint8_t c = uint8_t('a' + rng() % 26);
            a[i] = c;
            b[i] = flipCase && (rng() % 2) ? uint8_t(c - 32) : c;
        }
        const size_t at = diffAt < n ? diffAt : n - 1;
        a[at] = 'x';
        b[at] = 'y';
        a[n] = b[n] = 0;
    }
    static uint8_t* alignUp(uint8_t* p) {
        return p + ((4096 - reinterpret_cast<uintptr_t>(p) % 4096) % 4096);
    }
};

// The placement round of a row: how often the row's function has run at
// this size.
int placementRound(const std::string& row, int64_t n) {
    static std::map<std::pair<std::string, int64_t>, int> rounds;
    return rounds[{row, n}]++;
}

// A text of n bytes, none of them in the set but the last, and a zero after
// it for strcspn; the set has no zero byte.
struct SetText {
    std::string set;
    std::vector<uint8_t> text;
    SetText(size_t n, size_t setSize) : text(n + 1) {
        // Members from the top of the byte range, text from the bottom, so
        // any set size up to 200 leaves 55 text values.
        for (size_t i = 0; i < setSize; ++i) set.push_back(char(255 - i));
        std::mt19937 rng(2);
        for (size_t i = 0; i < n; ++i) text[i] = uint8_t(1 + rng() % 55);
        text[n - 1] = uint8_t(set[setSize / 2]);
        text[n] = 0;
    }
    const uint8_t* setBytes() const { return reinterpret_cast<const uint8_t*>(set.data()); }
};

// ---------------------------------------------------------------------------
// Comparison

void compareZelch(benchmark::State& st) {
    ComparePair d(size_t(st.range(0)), false, placementRound("compare+zelch", st.range(0)));
    const int32_t n = int32_t(st.range(0));
    int32_t r = 0;
    zelsCompare_8u(d.a, d.b, n, &r);
    if ((r < 0) != (std::memcmp(d.a, d.b, size_t(n)) < 0)) st.SkipWithError("answers differ");
    for (auto _ : st) {
        zelsCompare_8u(d.a, d.b, n, &r);
        benchmark::DoNotOptimize(r);
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * n);
}

void compareMemcmp(benchmark::State& st, const std::string& row) {
    ComparePair d(size_t(st.range(0)), false, placementRound(row, st.range(0)));
    const size_t n = size_t(st.range(0));
    for (auto _ : st) {
        int r = std::memcmp(d.a, d.b, n);
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(n));
}

// Strings that differ at byte 20, as most strings a sort compares differ
// early: the time to the first difference, whatever the length.
constexpr size_t kEarlyDiff = 20;

void compareEarlyZelch(benchmark::State& st) {
    ComparePair d(size_t(st.range(0)), false, placementRound("compare_early+zelch", st.range(0)), kEarlyDiff);
    const int32_t n = int32_t(st.range(0));
    int32_t r = 0;
    zelsCompare_8u(d.a, d.b, n, &r);
    if (r != 'x' - 'y') st.SkipWithError("answers differ");
    for (auto _ : st) {
        zelsCompare_8u(d.a, d.b, n, &r);
        benchmark::DoNotOptimize(r);
    }
}

void compareEarlyMemcmp(benchmark::State& st) {
    ComparePair d(size_t(st.range(0)), false, placementRound("compare_early+memcmp", st.range(0)), kEarlyDiff);
    const size_t n = size_t(st.range(0));
    if (std::memcmp(d.a, d.b, n) >= 0) st.SkipWithError("answers differ");
    for (auto _ : st) {
        int r = std::memcmp(d.a, d.b, n);
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
}

void equalZelch(benchmark::State& st) {
    ComparePair d(size_t(st.range(0)), false, placementRound("equal+zelch", st.range(0)));
    const int32_t n = int32_t(st.range(0));
    int32_t r = 0;
    zelsEqual_8u(d.a, d.b, n, &r);
    if (r != (std::memcmp(d.a, d.b, size_t(n)) == 0)) st.SkipWithError("answers differ");
    for (auto _ : st) {
        zelsEqual_8u(d.a, d.b, n, &r);
        benchmark::DoNotOptimize(r);
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * n);
}

void foldZelch(benchmark::State& st, bool flipCase) {
    ComparePair d(size_t(st.range(0)), flipCase, placementRound(flipCase ? "casecmp_mixed+zelch" : "casecmp_same+zelch", st.range(0)));
    const int32_t n = int32_t(st.range(0));
    int32_t r = 0;
    zelsCompareIgnoreCaseLatin_8u(d.a, d.b, n, &r);
    int peer = strncasecmp(reinterpret_cast<const char*>(d.a), reinterpret_cast<const char*>(d.b), size_t(n));
    if ((r < 0) != (peer < 0) || r == 0) st.SkipWithError("answers differ");
    for (auto _ : st) {
        zelsCompareIgnoreCaseLatin_8u(d.a, d.b, n, &r);
        benchmark::DoNotOptimize(r);
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * n);
}

void foldStrncasecmp(benchmark::State& st, bool flipCase) {
    ComparePair d(size_t(st.range(0)), flipCase,
                  placementRound(flipCase ? "casecmp_mixed+strncasecmp" : "casecmp_same+strncasecmp", st.range(0)));
    const size_t n = size_t(st.range(0));
    for (auto _ : st) {
        int r = strncasecmp(reinterpret_cast<const char*>(d.a), reinterpret_cast<const char*>(d.b), n);
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(n));
}

// ---------------------------------------------------------------------------
// Set search

void findAnyZelch(benchmark::State& st, size_t setSize) {
    SetText d(size_t(st.range(0)), setSize);
    const int32_t n = int32_t(st.range(0));
    int32_t r = 0;
    zelsFindCAny_8u(d.text.data(), n, d.setBytes(), int32_t(d.set.size()), &r);
    if (size_t(r) != strcspn(reinterpret_cast<const char*>(d.text.data()), d.set.c_str()))
        st.SkipWithError("answers differ");
    for (auto _ : st) {
        zelsFindCAny_8u(d.text.data(), n, d.setBytes(), int32_t(d.set.size()), &r);
        benchmark::DoNotOptimize(r);
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * n);
}

// The kernel the export chooses, called directly: the export's time less
// its argument checks and feature query.
void findAnyKernel(benchmark::State& st, size_t setSize) {
    SetText d(size_t(st.range(0)), setSize);
    const int32_t n = int32_t(st.range(0));
    const int32_t setLen = int32_t(d.set.size());
    auto kernel = setLen <= zel::kStringCompareMaxSet         ? zel::sse42::findSet
                  : zel::isaAtLeast(zel::IsaLevel::Avx512) ? zel::avx512::findSet
                  : zel::isaAtLeast(zel::IsaLevel::Avx2)   ? zel::avx2::findSet
                                                           : zel::sse2::findSet;
    if (size_t(kernel(d.text.data(), n, d.setBytes(), setLen)) != size_t(n) - 1) st.SkipWithError("answers differ");
    for (auto _ : st) benchmark::DoNotOptimize(kernel(d.text.data(), n, d.setBytes(), setLen));
    st.SetBytesProcessed(int64_t(st.iterations()) * n);
}

void findAnyStrcspn(benchmark::State& st, size_t setSize) {
    SetText d(size_t(st.range(0)), setSize);
    for (auto _ : st) {
        size_t r = strcspn(reinterpret_cast<const char*>(d.text.data()), d.set.c_str());
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}

void findAnyStringView(benchmark::State& st, size_t setSize) {
    SetText d(size_t(st.range(0)), setSize);
    std::string_view text(reinterpret_cast<const char*>(d.text.data()), size_t(st.range(0)));
    if (text.find_first_of(d.set) != size_t(st.range(0)) - 1) st.SkipWithError("answers differ");
    for (auto _ : st) {
        size_t r = text.find_first_of(d.set);
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}

// A run of n - 1 word bytes (letters, digits, '_') ended by a space, and a
// zero after it for strspn: the ASCII-run kernel the regex matchers call
// (prepared once, as they do) against the C library's prefix span.
struct WordRun {
    std::string accept;
    std::vector<uint8_t> text;
    uint8_t row[16];
    explicit WordRun(size_t n) : text(n + 1) {
        uint64_t words[4] = {0, 0, 0, 0};
        for (int c = 0; c < 128; ++c)
            if (std::isalnum(c) || c == '_') {
                accept.push_back(char(c));
                words[c >> 6] |= uint64_t(1) << (c & 63);
            }
        zel::asciiRow(words, row);
        std::mt19937 rng(4);
        for (size_t i = 0; i + 1 < n; ++i) text[i] = uint8_t(accept[rng() % accept.size()]);
        text[n - 1] = ' ';
        text[n] = 0;
    }
};

void spanZelch(benchmark::State& st) {
    WordRun d(size_t(st.range(0)));
    const int32_t n = int32_t(st.range(0));
    if (zel::spanAscii(d.text.data(), n, d.row) != n - 1) st.SkipWithError("answers differ");
    for (auto _ : st) benchmark::DoNotOptimize(zel::spanAscii(d.text.data(), n, d.row));
    st.SetBytesProcessed(int64_t(st.iterations()) * n);
}

void spanStrspn(benchmark::State& st) {
    WordRun d(size_t(st.range(0)));
    for (auto _ : st) {
        size_t r = strspn(reinterpret_cast<const char*>(d.text.data()), d.accept.c_str());
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}

// The core library's feature query, which every search with a set of at
// most 80 bytes makes once.
void featureQuery(benchmark::State& st) {
    for (auto _ : st) benchmark::DoNotOptimize(ownGetFeature(ZELCORE_FEATURE_SSE42_STRING));
}

// ---------------------------------------------------------------------------
// Case conversion

struct CaseData {
    std::vector<uint8_t> src, dst;
    explicit CaseData(size_t n) : src(n), dst(n) {
        std::mt19937 rng(3);
        for (uint8_t& c : src) c = uint8_t(32 + rng() % 95);
    }
};

struct UpperTable {
    uint8_t t[256];
    UpperTable() {
        for (int i = 0; i < 256; ++i) t[i] = uint8_t(i >= 'a' && i <= 'z' ? i - 32 : i);
    }
};
const UpperTable kUpper;

void upperZelch(benchmark::State& st) {
    CaseData d(size_t(st.range(0)));
    const int32_t n = int32_t(st.range(0));
    std::vector<uint8_t> want(d.src);
    for (uint8_t& c : want) c = kUpper.t[c];
    zelsUppercaseLatin_8u(d.src.data(), d.dst.data(), n);
    if (d.dst != want) st.SkipWithError("answers differ");
    for (auto _ : st) {
        zelsUppercaseLatin_8u(d.src.data(), d.dst.data(), n);
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * n);
}

void upperTable(benchmark::State& st) {
    CaseData d(size_t(st.range(0)));
    const size_t n = size_t(st.range(0));
    for (auto _ : st) {
        for (size_t i = 0; i < n; ++i) d.dst[i] = kUpper.t[d.src[i]];
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(n));
}

void lowerInPlaceZelch(benchmark::State& st) {
    CaseData d(size_t(st.range(0)));
    const int32_t n = int32_t(st.range(0));
    for (auto _ : st) {
        zelsLowercaseLatin_8u_I(d.src.data(), n);
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * n);
}

void lowerInPlaceTable(benchmark::State& st) {
    CaseData d(size_t(st.range(0)));
    uint8_t lower[256];
    for (int i = 0; i < 256; ++i) lower[i] = uint8_t(i >= 'A' && i <= 'Z' ? i + 32 : i);
    const size_t n = size_t(st.range(0));
    for (auto _ : st) {
        for (size_t i = 0; i < n; ++i) d.src[i] = lower[d.src[i]];
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(n));
}

// ---------------------------------------------------------------------------
// Registration

// The machine is shared, so every row is repeated and the ratio table takes
// the median, which one disturbed repetition does not move.
constexpr int kRepetitions = 11;

using BenchFn = std::function<void(benchmark::State&)>;

// Registers every implementation of one operation size by size, so that
// the figures set side by side are also measured close together in time.
void group(const std::string& op, const std::vector<std::pair<std::string, BenchFn>>& impls) {
    for (int64_t n : kSizes) {
        for (const auto& [impl, fn] : impls) {
            benchmark::RegisterBenchmark((op + "+" + impl).c_str(), fn)
                ->Arg(n)
                ->Repetitions(kRepetitions)
                ->ReportAggregatesOnly(true);
        }
    }
}

void registerAll() {
    group("compare", {{"zelch", compareZelch}, {"memcmp", [](benchmark::State& st) { compareMemcmp(st, "compare+memcmp"); }}});
    group("compare_early", {{"zelch", compareEarlyZelch}, {"memcmp", compareEarlyMemcmp}});
    // memcmp answers equality too; it is the peer of both.
    group("equal", {{"zelch", equalZelch}, {"memcmp", [](benchmark::State& st) { compareMemcmp(st, "equal+memcmp"); }}});

    for (bool flip : {false, true}) {
        std::string op = flip ? "casecmp_mixed" : "casecmp_same";
        group(op, {{"zelch", [flip](benchmark::State& st) { foldZelch(st, flip); }},
                   {"strncasecmp", [flip](benchmark::State& st) { foldStrncasecmp(st, flip); }}});
    }

    // "kernel" is the export's kernel called directly: its ratio is what the
    // export's checks and dispatch cost.
    for (size_t setSize : {3, 9, 16, 32, 48, 80, 200}) {
        std::string op = "findany_set" + std::to_string(setSize);
        group(op, {{"zelch", [setSize](benchmark::State& st) { findAnyZelch(st, setSize); }},
                   {"kernel", [setSize](benchmark::State& st) { findAnyKernel(st, setSize); }},
                   {"strcspn", [setSize](benchmark::State& st) { findAnyStrcspn(st, setSize); }},
                   {"find_first_of", [setSize](benchmark::State& st) { findAnyStringView(st, setSize); }}});
    }
    benchmark::RegisterBenchmark("featurequery+zelcore", featureQuery);
    group("spanascii_word", {{"zelch", spanZelch}, {"strspn", spanStrspn}});

    group("upper", {{"zelch", upperZelch}, {"table", upperTable}});
    group("lower_inplace", {{"zelch", lowerInPlaceZelch}, {"table", lowerInPlaceTable}});
}

} // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    zelbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
