// String hashes beside plain element loops: each export ("+zelch") and the
// element loop of the same formula ("+loop", the library's reference) hash
// the same bytes, and the run ends with the ratios loop time / zelch time
// (above 1: zelch is faster). std::hash over the same bytes ("+std") is
// timed for scale only.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ratio_reporter.h"
#include "strings/hash.h"
#include "zelch.h"

namespace {

// Element count of both inputs, not their byte size. Every length listed in main must stay at or
// below it, because the benchmarks pass the length on without comparing it to the buffer.
constexpr size_t kMax = 1 << 20;

// Filled on the first call and kept until the program ends, so the rows share one buffer and
// pointers into it stay valid through the timed loops.
const std::vector<uint8_t>& bytes() {
    static const std::vector<uint8_t> b = [] {
        std::vector<uint8_t> v(kMax);
        for (size_t i = 0; i < kMax; ++i) v[i] = uint8_t(1 + (i * 7919) % 251); // no zero: mul33-xor runs to the end
        return v;
    }();
    return b;
}

const std::vector<uint16_t>& units() {
    static const std::vector<uint16_t> u = [] {
        std::vector<uint16_t> v(kMax);
        // Values run from 1 to 65521, so they fit 16 bits and are never zero: i = 9 gives 71271 %
        // 65521 = 5750, stored as 5751.
        for (size_t i = 0; i < kMax; ++i) v[i] = uint16_t(1 + (i * 7919) % 65521);
        return v;
    }();
    return u;
}

// The enumerators index kFormulaNames, so both lists must keep the same order.
enum Formula { kShiftXor, kMul31, kMul33Xor };
const char* const kFormulaNames[] = {"shiftxor", "sj2", "mscs"};

uint32_t ours8(Formula f, const uint8_t* s, int32_t n) {
    uint32_t h = 0;
    // The result comes back through the pointer; h starts at 0 so that a call which leaves it
    // unwritten still returns a defined value.
    if (f == kShiftXor) zelsHash_8u32u(s, n, &h);
    else if (f == kMul31) zelsHashSJ2_8u32u(s, n, &h);
    else zelsHashMSCS_8u32u(s, n, &h);
    return h;
}
uint32_t loop8(Formula f, const uint8_t* s, int32_t n) {
    if (f == kShiftXor) return zel::scalar::hashShiftXor(s, n);
    if (f == kMul31) return zel::scalar::hashMul31(s, n);
    return zel::scalar::hashMul33Xor(s, n);
}
// Here n counts 16-bit units, not bytes.
uint32_t ours16(Formula f, const uint16_t* s, int32_t n) {
    uint32_t h = 0;
    if (f == kShiftXor) zelsHash_16u32u(s, n, &h);
    else if (f == kMul31) zelsHashSJ2_16u32u(s, n, &h);
    else zelsHashMSCS_16u32u(s, n, &h);
    return h;
}
uint32_t loop16(Formula f, const uint16_t* s, int32_t n) {
    if (f == kShiftXor) return zel::scalar::hashShiftXor(s, n);
    if (f == kMul31) return zel::scalar::hashMul31(s, n);
    return zel::scalar::hashMul33Xor(s, n);
}

void bench8(benchmark::State& state, Formula f, bool ours) {
    const int32_t n = int32_t(state.range(0));
    const uint8_t* s = bytes().data();
    // Both sides are hashed before the timed loop whichever one this row measures, so a mismatch
    // turns the zelch row and the loop row of that length into errors.
    if (ours8(f, s, n) != loop8(f, s, n)) {
        state.SkipWithError("hashes differ");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(ours ? ours8(f, s, n) : loop8(f, s, n));
    state.SetBytesProcessed(int64_t(state.iterations()) * n);
}

void bench16(benchmark::State& state, Formula f, bool ours) {
    const int32_t n = int32_t(state.range(0));
    const uint16_t* s = units().data();
    if (ours16(f, s, n) != loop16(f, s, n)) {
        state.SkipWithError("hashes differ");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(ours ? ours16(f, s, n) : loop16(f, s, n));
    // Two bytes per unit: n = 4096 counts as 8192 bytes per iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * n * 2);
}

void benchStd(benchmark::State& state) {
    const std::string_view v(reinterpret_cast<const char*>(bytes().data()), size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(std::hash<std::string_view>()(v));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

} // namespace

int main(int argc, char** argv) {
    const int64_t sizes[] = {3, 16, 32, 64, 256, 4096, 65536, 1 << 20};
    for (Formula f : {kShiftXor, kMul31, kMul33Xor}) {
        for (int width : {8, 16}) {
            for (int64_t s : sizes) {
                for (bool ours : {true, false}) {
                    // RatioReporter splits at the first plus sign: "sj2-8+zelch/64" and
                    // "sj2-8+loop/64" share the key "sj2-8/64" and form one ratio. A formula name
                    // must therefore contain no plus sign.
                    const std::string name = std::string(kFormulaNames[f]) + "-" + std::to_string(width) +
                                             (ours ? "+zelch" : "+loop");
                    if (width == 8) benchmark::RegisterBenchmark(name.c_str(), bench8, f, ours)->Arg(s);
                    else benchmark::RegisterBenchmark(name.c_str(), bench16, f, ours)->Arg(s);
                }
            }
        }
    }
    // No zelch row shares this key, so these times reach the console but not the ratio table.
    for (int64_t s : sizes) benchmark::RegisterBenchmark("std-hash-8+std", benchStd)->Arg(s);
    benchmark::Initialize(&argc, argv);
    zelbench::RatioReporter reporter;
    // The reporter gathers times as rows finish and prints the ratios from Finalize, after the
    // last one.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
