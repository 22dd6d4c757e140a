// Block copy and move beside the C library: ownBlockCopy_8u against memcpy
// and ownBlockMove_8u against memmove, from 1 byte to 64 MiB, with both
// addresses 64-byte aligned and with both misaligned. Every row runs for
// ours ("+zelch") and the peer ("+libc") on the same buffers, and the run
// ends with the table of ratios libc time / zelch time (above 1: zelch is
// faster), of the medians when run with --benchmark_repetitions.
//
//   copy      separate source and destination buffers
//   move-up   destination above the source, overlapping (runs downwards)
//   move-down destination below the source, overlapping (runs upwards)
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/block.h"
#include "core/zelcore.h"
#include "ratio_reporter.h"

namespace {

constexpr size_t kMaxLen = size_t(64) << 20;

uint8_t* alignedBuffer(size_t bytes) {
    static std::vector<std::vector<uint8_t>> keep;
    keep.emplace_back(bytes + 8192);
    uint8_t* p = keep.back().data();
    p += (4096 - (reinterpret_cast<uintptr_t>(p) & 4095)) & 4095;
    for (size_t i = 0; i < bytes; ++i) p[i] = uint8_t(i * 131 + (i >> 9));
    return p;
}

uint8_t* sourceBuffer() {
    static uint8_t* p = alignedBuffer(2 * kMaxLen + 8192);
    return p;
}
uint8_t* destinationBuffer() {
    static uint8_t* p = alignedBuffer(kMaxLen + 8192);
    return p;
}

enum Op { kCopy, kMoveUp, kMoveDown };
enum Impl { kZelch, kLibc };

struct Layout {
    const uint8_t* src;
    uint8_t* dst;
};

// Misaligned rows put the source 7 and the destination 13 bytes past a
// 64-byte line; overlapping moves are half a block apart.
Layout layout(Op op, size_t len, bool misaligned) {
    const size_t sMis = misaligned ? 7 : 0, dMis = misaligned ? 13 : 0;
    if (op == kCopy) return {sourceBuffer() + 4096 + sMis, destinationBuffer() + 4096 + dMis};
    uint8_t* base = sourceBuffer() + 4096;
    const size_t gap = ((len / 2) & ~size_t(63)) + (misaligned ? 3 : 0) + (len < 128 ? 1 : 0);
    if (op == kMoveUp) return {base + sMis, base + sMis + gap};
    return {base + sMis + gap, base + sMis};
}

void run(Op op, Impl impl, const Layout& l, size_t len) {
    if (impl == kZelch) {
        if (op == kCopy) ownBlockCopy_8u(l.src, l.dst, int32_t(len));
        else ownBlockMove_8u(l.src, l.dst, int32_t(len));
    } else {
        if (op == kCopy) std::memcpy(l.dst, l.src, len);
        else std::memmove(l.dst, l.src, len);
    }
}

// Both sides give the same bytes before either is timed (a move is checked
// on a fresh copy of the source bytes each time).
bool sameResult(Op op, const Layout& l, size_t len) {
    std::vector<uint8_t> original(l.src, l.src + len), ours, theirs;
    for (Impl impl : {kZelch, kLibc}) {
        std::memcpy(const_cast<uint8_t*>(l.src), original.data(), len);
        run(op, impl, l, len);
        (impl == kZelch ? ours : theirs).assign(l.dst, l.dst + len);
    }
    std::memcpy(const_cast<uint8_t*>(l.src), original.data(), len);
    return ours == theirs && ours == original;
}

void benchBlock(benchmark::State& state, Op op, Impl impl, bool misaligned) {
    const size_t len = size_t(state.range(0));
    const Layout l = layout(op, len, misaligned);
    if (!sameResult(op, l, len)) {
        state.SkipWithError("results differ");
        return;
    }
    for (auto _ : state) {
        run(op, impl, l, len);
        benchmark::DoNotOptimize(l.dst);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(len));
}

// What every copy above 4 MiB pays for asking the cache size afresh (the
// core library answers from the processor's identification instructions,
// which a virtual machine may trap).
void benchCacheQuery(benchmark::State& state) {
    for (auto _ : state) {
        int32_t size = 0;
        benchmark::DoNotOptimize(zelGetMaxCacheSizeB(&size));
        benchmark::DoNotOptimize(size);
    }
}

const char* const kOpNames[] = {"copy", "move-up", "move-down"};

} // namespace

int main(int argc, char** argv) {
    const int64_t sizes[] = {1,     2,     3,     4,     7,     8,      15,     16,      31,      32,
                             63,    64,    100,   127,   128,   200,    255,    256,     511,     1024,
                             4096,  16383, 16384, 32767, 32768, 65536,  262144, 1 << 20, 4 << 20, (4 << 20) + 1,
                             8 << 20, 16 << 20, 32 << 20, 64 << 20};
    // Ours and the peer side by side for every row, so that both see the
    // same state of the machine.
    for (Op op : {kCopy, kMoveUp, kMoveDown}) {
        for (bool mis : {false, true}) {
            for (int64_t s : sizes) {
                for (Impl impl : {kZelch, kLibc}) {
                    const std::string name = std::string(kOpNames[op]) + (mis ? "-misaligned" : "-aligned") +
                                             (impl == kZelch ? "+zelch" : "+libc");
                    benchmark::RegisterBenchmark(name.c_str(), benchBlock, op, impl, mis)->Arg(s);
                }
            }
        }
    }
    benchmark::RegisterBenchmark("cache-query+zelcore", benchCacheQuery);
    benchmark::Initialize(&argc, argv);
    zelbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
