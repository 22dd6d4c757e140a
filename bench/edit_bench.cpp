// Set trim and byte replacement beside their peers, in one run.
//
//   trimcany+zelch      zelsTrimCAny_8u (kernel chosen by the core library)
//   trimcany+sse42      the same export's work with the string-compare kernel
//   trimcany+avx2       ... and with the nibble-table kernel
//   trimcany+stringview std::string_view find_first_not_of / find_last_not_of,
//                       then memcpy of the kept bytes (the same output)
//   replacec+zelch      zelsReplaceC_8u
//   replacec+sse2       the SSE2 kernel by itself
//   replacec+loop       a plain loop, as the compiler builds it
//
// Every pair is checked for equal output before it is timed. At the end the
// run prints, for each case, every peer's time divided by zelch's (above 1:
// zelch is faster), from the medians when the run has repetitions. On a
// shared machine, spread the noise over all rows:
//   edit_bench --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ratio_reporter.h"
#include "strings/edit.h"
#include "core/isa.h"
#include "strings/trim.h"
#include "zelch.h"

namespace {

// ---------------------------------------------------------------------------
// Trim cases: whitespace around a body that starts and ends with a letter.

const std::string_view kSpace = " \t\r\n";

struct TrimCase {
    const char* name;
    int lead, body, trail;
};

const TrimCase kTrimCases[] = {
    {"line_3+40+2", 3, 40, 2},
    {"field_8+48+8", 8, 48, 8},
    {"padded_500+24+500", 500, 24, 500},
    {"body_4+4088+4", 4, 4088, 4},
};

std::string makeTrimInput(const TrimCase& c) {
    std::string s;
    for (int i = 0; i < c.lead; ++i) s += kSpace[size_t(i) % 4];
    for (int i = 0; i < c.body; ++i) s += (i == 0 || i == c.body - 1) ? 'w' : "words and\tspaces "[i % 17];
    for (int i = 0; i < c.trail; ++i) s += kSpace[size_t(i * 3) % 4];
    return s;
}

size_t stringViewTrim(std::string_view s, uint8_t* dst) {
    const size_t b = s.find_first_not_of(kSpace);
    if (b == std::string_view::npos) return 0;
    const size_t n = s.find_last_not_of(kSpace) - b + 1;
    std::memcpy(dst, s.data() + b, n);
    return n;
}

enum class TrimImpl { kExport, kSse42, kAvx2, kStringView };

size_t runTrim(TrimImpl impl, std::string_view s, uint8_t* dst) {
    const auto* src = reinterpret_cast<const uint8_t*>(s.data());
    const auto* set = reinterpret_cast<const uint8_t*>(kSpace.data());
    const int32_t n = int32_t(s.size());
    zel::TrimRange r{0, 0};
    switch (impl) {
    case TrimImpl::kExport: {
        int32_t out = 0;
        zelsTrimCAny_8u(src, n, set, int32_t(kSpace.size()), dst, &out);
        return size_t(out);
    }
    case TrimImpl::kStringView:
        return stringViewTrim(s, dst);
    case TrimImpl::kSse42:
        r = zel::sse42::trimSet(src, n, set, int32_t(kSpace.size()), zel::TrimEnds::kBoth);
        break;
    case TrimImpl::kAvx2:
        // The plain kernel of the level the processor runs.
        r = (zel::isaAtLeast(zel::IsaLevel::Avx512) ? zel::avx512::trimSet
             : zel::isaAtLeast(zel::IsaLevel::Avx2) ? zel::avx2::trimSet
                                                    : zel::sse2::trimSet)(src, n, set, int32_t(kSpace.size()),
                                                                         zel::TrimEnds::kBoth);
        break;
    }
    std::memcpy(dst, src + r.begin, size_t(r.length()));
    return size_t(r.length());
}

void BM_Trim(benchmark::State& state, TrimImpl impl, const TrimCase& c) {
    const std::string s = makeTrimInput(c);
    std::vector<uint8_t> dst(s.size()), check(s.size());
    const size_t want = stringViewTrim(s, check.data());
    if (runTrim(impl, s, dst.data()) != want || std::memcmp(dst.data(), check.data(), want) != 0) {
        state.SkipWithError("output differs from the string_view trim");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(runTrim(impl, s, dst.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.size()));
}

// ---------------------------------------------------------------------------
// Replacement: about one byte in eight is replaced.

__attribute__((noinline)) void loopReplace(const uint8_t* src, uint8_t* dst, int32_t len, uint8_t from, uint8_t to) {
    for (int32_t i = 0; i < len; ++i) dst[i] = src[i] == from ? to : src[i];
}

enum class ReplaceImpl { kExport, kSse2, kLoop };

void runReplace(ReplaceImpl impl, const uint8_t* src, uint8_t* dst, int32_t n) {
    switch (impl) {
    case ReplaceImpl::kExport: zelsReplaceC_8u(src, dst, n, '/', '\\'); break;
    case ReplaceImpl::kSse2: zel::sse2::replaceC(src, dst, n, '/', '\\'); break;
    case ReplaceImpl::kLoop: loopReplace(src, dst, n, '/', '\\'); break;
    }
}

void BM_Replace(benchmark::State& state, ReplaceImpl impl) {
    const int32_t n = int32_t(state.range(0));
    std::vector<uint8_t> src(size_t(n) + 1), dst(size_t(n) + 1), check(size_t(n) + 1);
    for (int32_t i = 0; i < n; ++i) src[size_t(i)] = "abc/defg"[(i * 7) % 8];
    // Start one byte into the buffers, so neither end is aligned.
    runReplace(impl, src.data() + 1, dst.data() + 1, n - 1);
    loopReplace(src.data() + 1, check.data() + 1, n - 1, '/', '\\');
    if (dst != check) {
        state.SkipWithError("output differs from the plain loop");
        return;
    }
    for (auto _ : state) {
        runReplace(impl, src.data() + 1, dst.data() + 1, n - 1);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (n - 1));
}

void registerAll() {
    const std::pair<const char*, TrimImpl> trims[] = {{"zelch", TrimImpl::kExport},
                                                      {"sse42", TrimImpl::kSse42},
                                                      {"avx2", TrimImpl::kAvx2},
                                                      {"stringview", TrimImpl::kStringView}};
    for (const TrimCase& c : kTrimCases)
        for (const auto& [impl, which] : trims)
            benchmark::RegisterBenchmark((std::string("trimcany+") + impl + "/" + c.name).c_str(), BM_Trim, which, c);
    const std::pair<const char*, ReplaceImpl> replaces[] = {
        {"zelch", ReplaceImpl::kExport}, {"sse2", ReplaceImpl::kSse2}, {"loop", ReplaceImpl::kLoop}};
    for (const auto& [impl, which] : replaces)
        benchmark::RegisterBenchmark((std::string("replacec+") + impl).c_str(), BM_Replace, which)
            ->Arg(16)
            ->Arg(64)
            ->Arg(1024)
            ->Arg(65536);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    registerAll();
    zelbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
