// Byte and substring search against the C library and std::string_view, on
// the same buffers in the same run.
//
//   build-x86-64-v3/bench/find_bench [--text=FILE] [benchmark flags]
//
// Haystacks are English prose (bench/find_sample.txt, a 64 KiB excerpt of a
// public-domain novel, tiled to the size wanted; --text= takes another
// file). Byte searches look for a byte the text lacks, planted at the far
// end; substring searches look for phrases cut from another part of the
// same novel (absent from the excerpt), planted at the far end, so every
// function reads the whole haystack. Each row is checked to give the
// planted index before it is timed. After the run a table lists every
// figure beside its peer's with the ratio peer time / zelch time (above 1:
// zelch is faster).
//
// Placements. A call of 16 or 64 bytes takes a few nanoseconds, and where
// the code lies moves such a figure by 20-50% (a loop that straddles a
// fetch block, a branch that shares a predictor slot): the same code read
// 0.57 and 1.12 against memchr in two builds that differed only in function
// alignment. So the byte searches and the zero-terminated substring search
// up to 1 KiB run every row at kPlacements placements: the timed loop in
// its own copy of the code, started a different number of bytes past a
// 64-byte boundary, and the text at a different offset from a 64-byte
// boundary; zelch and its peers run the same placements. The table gives
// the median over the placements and the range of their ratios, so that
// one figure is not the accident of one layout.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "ratio_reporter.h"
#include "core/isa.h"
#include "strings/find.h"
#include "strings/find_char.h"
#include "zelch.h"

namespace {

const int64_t kSizes[] = {16, 64, 1 << 10, 64 << 10, 1 << 20, 16 << 20};

// Phrases from a later chapter; none occurs in the excerpt or across the
// seam where the excerpt is tiled.
const char* const kNeedles[] = {
    "grew",
    "and a wo",
    "in our direction",
    "and a woman appeared with a lamp",
    "quiet, little, plainly furnished room, with a round table in the",
};

// The excerpt lives beside this source.
std::string defaultTextPath() {
    const std::string self = __FILE__;
    const size_t slash = self.rfind('/');
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/find_sample.txt";
}

std::string gTextPath = defaultTextPath();
std::vector<uint8_t> gText;

// Bytes of storage holding the text tiled to n bytes, starting offset bytes
// past a 64-byte boundary, plus one spare byte for a terminator.
struct Haystack {
    explicit Haystack(int64_t n, int offset = 0)
        : store(size_t(n) + 128 + 1), data(align(store.data()) + offset), size(int32_t(n)) {
        for (int64_t i = 0; i < n; i += int64_t(gText.size()))
            std::memcpy(data + i, gText.data(), size_t(std::min<int64_t>(int64_t(gText.size()), n - i)));
        data[n] = 0;
    }
    static uint8_t* align(uint8_t* p) { return p + ((64 - (reinterpret_cast<uintptr_t>(p) & 63)) & 63); }
    std::vector<uint8_t> store;
    uint8_t* data;
    int32_t size;
};

// A byte that the text lacks, planted at one end.
constexpr uint8_t kAbsentByte = 0x01;

// The placements: for placement P the timed loop's copy starts
// kCodeShift[P] bytes of padding past a 64-byte boundary, and the text
// kTextOffset[P] bytes past one. Rows above kPlacedMax bytes take
// placement 0 alone (their time is the memory's, not the call's).
constexpr int kPlacements = 8;
constexpr int kCodeShift[kPlacements] = {0, 8, 16, 24, 32, 40, 48, 56};
constexpr int kTextOffset[kPlacements] = {0, 1, 7, 16, 31, 32, 47, 63};
constexpr int64_t kPlacedMax = 1 << 10;

// The code placement: padding executed once, before the loop.
template <int P>
inline __attribute__((always_inline)) void shiftCode() {
    if constexpr (kCodeShift[P] > 0) asm volatile(".skip %c0, 0x90" ::"i"(kCodeShift[P]));
}

bool check(benchmark::State& state, int64_t got, int64_t want) {
    if (got == want) return true;
    state.SkipWithError(("wrong answer " + std::to_string(got) + ", expected " + std::to_string(want)).c_str());
    return false;
}

void setBytes(benchmark::State& state, int64_t n) {
    state.SetBytesProcessed(int64_t(state.iterations()) * n);
}

// ---- single byte, forward --------------------------------------------------

template <int P, class Fn>
[[gnu::noinline, gnu::aligned(64)]] void byteForward(benchmark::State& state, Fn fn) {
    shiftCode<P>();
    Haystack h(state.range(0), kTextOffset[P]);
    h.data[h.size - 1] = kAbsentByte;
    if (!check(state, fn(h.data, h.size), h.size - 1)) return;
    for (auto _ : state) {
        benchmark::DoNotOptimize(h.data);
        benchmark::DoNotOptimize(fn(h.data, h.size));
    }
    setBytes(state, h.size);
}

template <int P>
void findcZel(benchmark::State& s) {
    byteForward<P>(s, [](const uint8_t* p, int32_t n) {
        int32_t at;
        zelsFindC_8u(p, n, kAbsentByte, &at);
        return int64_t(at);
    });
}
template <int P>
void findcLibc(benchmark::State& s) {
    byteForward<P>(s, [](const uint8_t* p, int32_t n) {
        const void* q = std::memchr(p, kAbsentByte, size_t(n));
        return q ? int64_t(static_cast<const uint8_t*>(q) - p) : int64_t(-1);
    });
}
template <int P>
void findcSse2(benchmark::State& s) {
    byteForward<P>(s, [](const uint8_t* p, int32_t n) { return int64_t(zel::sse2::scanForward(p, n, kAbsentByte)); });
}
template <int P>
void findcAvx2(benchmark::State& s) {
    byteForward<P>(s, [](const uint8_t* p, int32_t n) { return int64_t(zel::avx2::scanForward(p, n, kAbsentByte)); });
}

// ---- single byte, reverse --------------------------------------------------

template <int P, class Fn>
[[gnu::noinline, gnu::aligned(64)]] void byteReverse(benchmark::State& state, Fn fn) {
    shiftCode<P>();
    Haystack h(state.range(0), kTextOffset[P]);
    h.data[0] = kAbsentByte;
    if (!check(state, fn(h.data, h.size), 0)) return;
    for (auto _ : state) {
        benchmark::DoNotOptimize(h.data);
        benchmark::DoNotOptimize(fn(h.data, h.size));
    }
    setBytes(state, h.size);
}

template <int P>
void findrevcZel(benchmark::State& s) {
    byteReverse<P>(s, [](const uint8_t* p, int32_t n) {
        int32_t at;
        zelsFindRevC_8u(p, n, kAbsentByte, &at);
        return int64_t(at);
    });
}
template <int P>
void findrevcLibc(benchmark::State& s) {
    byteReverse<P>(s, [](const uint8_t* p, int32_t n) {
        const void* q = memrchr(p, kAbsentByte, size_t(n));
        return q ? int64_t(static_cast<const uint8_t*>(q) - p) : int64_t(-1);
    });
}
template <int P>
void findrevcSse2(benchmark::State& s) {
    byteReverse<P>(s, [](const uint8_t* p, int32_t n) { return int64_t(zel::sse2::scanReverse(p, n, kAbsentByte)); });
}
template <int P>
void findrevcAvx2(benchmark::State& s) {
    byteReverse<P>(s, [](const uint8_t* p, int32_t n) { return int64_t(zel::avx2::scanReverse(p, n, kAbsentByte)); });
}

// ---- single byte, zero-terminated --------------------------------------------

template <int P, class Fn>
[[gnu::noinline, gnu::aligned(64)]] void byteZ(benchmark::State& state, Fn fn) {
    shiftCode<P>();
    Haystack h(state.range(0), kTextOffset[P]); // terminated at size
    h.data[h.size - 1] = kAbsentByte;
    if (!check(state, fn(h.data), h.size - 1)) return;
    for (auto _ : state) {
        benchmark::DoNotOptimize(h.data);
        benchmark::DoNotOptimize(fn(h.data));
    }
    setBytes(state, h.size);
}

template <int P>
void findczZel(benchmark::State& s) {
    byteZ<P>(s, [](const uint8_t* p) {
        int32_t at;
        zelsFindC_Z_8u(p, kAbsentByte, &at);
        return int64_t(at);
    });
}
template <int P>
void findczLibc(benchmark::State& s) {
    byteZ<P>(s, [](const uint8_t* p) {
        const char* q = std::strchr(reinterpret_cast<const char*>(p), kAbsentByte);
        return q ? int64_t(q - reinterpret_cast<const char*>(p)) : int64_t(-1);
    });
}
// The byte-at-a-time limit: plain loops that read nothing past the
// terminator, as the exports must (strchr and strlen read whole aligned
// words). "plainloop" tests each byte for the terminator and for ch;
// "bytecount" only counts up to the terminator, one test a byte, which no
// search that reads one byte at a time can beat. The compiler must not
// turn the count into a strlen call.
[[gnu::noinline]] int64_t plainFindZ(const uint8_t* p, uint8_t ch) {
    for (int64_t i = 0;; ++i) {
        if (p[i] == ch) return i;
        if (p[i] == 0) return -1;
    }
}
#if defined(__clang__)
#define ZEL_NO_IDIOMS
#else
#define ZEL_NO_IDIOMS __attribute__((optimize("no-tree-loop-distribute-patterns")))
#endif
[[gnu::noinline]] ZEL_NO_IDIOMS int64_t byteCount(const uint8_t* p) {
    int64_t n = 0;
    while (p[n] != 0) ++n;
    return n;
}
template <int P>
void findczPlain(benchmark::State& s) {
    byteZ<P>(s, [](const uint8_t* p) { return plainFindZ(p, kAbsentByte); });
}
// The count alone answers the planted byte's index too: it sits just
// before the terminator.
template <int P>
void findczCount(benchmark::State& s) {
    byteZ<P>(s, [](const uint8_t* p) { return byteCount(p) - 1; });
}

// ---- substring, zero-terminated ------------------------------------------------

template <int P, class Fn>
[[gnu::noinline, gnu::aligned(64)]] void substringZ(benchmark::State& state, Fn fn) {
    shiftCode<P>();
    const std::string_view needle = kNeedles[state.range(0)];
    Haystack h(state.range(1), kTextOffset[P]); // terminated at size
    const int32_t m = int32_t(needle.size());
    std::memcpy(h.data + h.size - m, needle.data(), size_t(m));
    const std::string nz(needle);
    const auto* nd = reinterpret_cast<const uint8_t*>(nz.c_str());
    if (!check(state, fn(h.data, nd), h.size - m)) return;
    for (auto _ : state) {
        benchmark::DoNotOptimize(h.data);
        benchmark::DoNotOptimize(fn(h.data, nd));
    }
    setBytes(state, h.size);
}

// A plain loop for the substring: candidates by the first byte, verified
// byte by byte, nothing read past either terminator.
[[gnu::noinline]] int64_t plainFindStrZ(const uint8_t* t, const uint8_t* nd) {
    if (nd[0] == 0) return -1;
    for (int64_t i = 0; t[i] != 0; ++i) {
        if (t[i] != nd[0]) continue;
        int64_t k = 1;
        while (nd[k] != 0 && t[i + k] == nd[k]) ++k;
        if (nd[k] == 0) return i;
    }
    return -1;
}

template <int P>
void findzZel(benchmark::State& s) {
    substringZ<P>(s, [](const uint8_t* t, const uint8_t* nd) {
        int32_t at;
        zelsFind_Z_8u(t, nd, &at);
        return int64_t(at);
    });
}
template <int P>
void findzPlain(benchmark::State& s) {
    substringZ<P>(s, [](const uint8_t* t, const uint8_t* nd) { return plainFindStrZ(t, nd); });
}
// The byte-at-a-time limit: counting both strings (the planted needle ends
// the text, so the answer follows from the two lengths).
template <int P>
void findzCount(benchmark::State& s) {
    substringZ<P>(s, [](const uint8_t* t, const uint8_t* nd) { return byteCount(t) - byteCount(nd); });
}
template <int P>
void findzStrstr(benchmark::State& s) {
    substringZ<P>(s, [](const uint8_t* t, const uint8_t* nd) {
        const char* q = std::strstr(reinterpret_cast<const char*>(t), reinterpret_cast<const char*>(nd));
        return q ? int64_t(q - reinterpret_cast<const char*>(t)) : int64_t(-1);
    });
}

// ---- substring, forward ------------------------------------------------------

template <class Fn>
void substringForward(benchmark::State& state, Fn fn) {
    const std::string_view needle = kNeedles[state.range(0)];
    Haystack h(state.range(1));
    const int32_t m = int32_t(needle.size());
    if (m > h.size) {
        state.SkipWithError("needle longer than the text");
        return;
    }
    std::memcpy(h.data + h.size - m, needle.data(), size_t(m));
    const auto* nd = reinterpret_cast<const uint8_t*>(needle.data());
    if (!check(state, fn(h.data, h.size, nd, m), h.size - m)) return;
    for (auto _ : state) {
        benchmark::DoNotOptimize(h.data);
        benchmark::DoNotOptimize(fn(h.data, h.size, nd, m));
    }
    setBytes(state, h.size);
}

void findZel(benchmark::State& s) {
    substringForward(s, [](const uint8_t* p, int32_t n, const uint8_t* nd, int32_t m) {
        int32_t at;
        zelsFind_8u(p, n, nd, m, &at);
        return int64_t(at);
    });
}
void findMemmem(benchmark::State& s) {
    substringForward(s, [](const uint8_t* p, int32_t n, const uint8_t* nd, int32_t m) {
        const void* q = memmem(p, size_t(n), nd, size_t(m));
        return q ? int64_t(static_cast<const uint8_t*>(q) - p) : int64_t(-1);
    });
}
void findStringView(benchmark::State& s) {
    substringForward(s, [](const uint8_t* p, int32_t n, const uint8_t* nd, int32_t m) {
        const std::string_view t(reinterpret_cast<const char*>(p), size_t(n));
        const size_t at = t.find(std::string_view(reinterpret_cast<const char*>(nd), size_t(m)));
        return at == std::string_view::npos ? int64_t(-1) : int64_t(at);
    });
}
void findSse2(benchmark::State& s) {
    substringForward(s, [](const uint8_t* p, int32_t n, const uint8_t* nd, int32_t m) {
        return int64_t(zel::sse2::findForward(p, n, nd, m));
    });
}
void findAvx2(benchmark::State& s) {
    substringForward(s, [](const uint8_t* p, int32_t n, const uint8_t* nd, int32_t m) {
        return int64_t(zel::avx2::findForward(p, n, nd, m));
    });
}

// ---- substring, reverse ------------------------------------------------------

template <class Fn>
void substringReverse(benchmark::State& state, Fn fn) {
    const std::string_view needle = kNeedles[state.range(0)];
    Haystack h(state.range(1));
    const int32_t m = int32_t(needle.size());
    if (m > h.size) {
        state.SkipWithError("needle longer than the text");
        return;
    }
    std::memcpy(h.data, needle.data(), size_t(m));
    const auto* nd = reinterpret_cast<const uint8_t*>(needle.data());
    if (!check(state, fn(h.data, h.size, nd, m), 0)) return;
    for (auto _ : state) {
        benchmark::DoNotOptimize(h.data);
        benchmark::DoNotOptimize(fn(h.data, h.size, nd, m));
    }
    setBytes(state, h.size);
}

void findrevZel(benchmark::State& s) {
    substringReverse(s, [](const uint8_t* p, int32_t n, const uint8_t* nd, int32_t m) {
        int32_t at;
        zelsFindRev_8u(p, n, nd, m, &at);
        return int64_t(at);
    });
}
void findrevStringView(benchmark::State& s) {
    substringReverse(s, [](const uint8_t* p, int32_t n, const uint8_t* nd, int32_t m) {
        const std::string_view t(reinterpret_cast<const char*>(p), size_t(n));
        const size_t at = t.rfind(std::string_view(reinterpret_cast<const char*>(nd), size_t(m)));
        return at == std::string_view::npos ? int64_t(-1) : int64_t(at);
    });
}
void findrevSse2(benchmark::State& s) {
    substringReverse(s, [](const uint8_t* p, int32_t n, const uint8_t* nd, int32_t m) {
        return int64_t(zel::sse2::findReverse(p, n, nd, m));
    });
}
void findrevAvx2(benchmark::State& s) {
    substringReverse(s, [](const uint8_t* p, int32_t n, const uint8_t* nd, int32_t m) {
        return int64_t(zel::avx2::findReverse(p, n, nd, m));
    });
}

// ---- registration --------------------------------------------------------------

using BenchFn = void (*)(benchmark::State&);

// A row's function at every placement.
using Placed = std::array<BenchFn, kPlacements>;
#define ZEL_PLACED(f) Placed{f<0>, f<1>, f<2>, f<3>, f<4>, f<5>, f<6>, f<7>}

struct Impl {
    const char* name;
    Placed fn;
};

int placementsAt(int64_t size) { return size <= kPlacedMax ? kPlacements : 1; }

// One operation's rows, registered size by size and placement by placement
// with every implementation side by side, so that zelch and its peers run
// close together in time.
void byteRows(const char* op, const std::vector<Impl>& impls) {
    for (int64_t n : kSizes)
        for (int p = 0; p < placementsAt(n); ++p)
            for (const Impl& impl : impls)
                benchmark::RegisterBenchmark((std::string(op) + "+" + impl.name).c_str(), impl.fn[size_t(p)])
                    ->ArgNames({"", "place"})
                    ->Args({n, p});
}

// Substring rows: every needle that fits at every size; the zero-terminated
// ones at several placements, as the byte rows.
void substringRows(const char* op, const std::vector<Impl>& impls, bool placed) {
    for (size_t k = 0; k < std::size(kNeedles); ++k)
        for (int64_t n : kSizes) {
            if (int64_t(std::strlen(kNeedles[k])) > n) continue;
            for (int p = 0; p < (placed ? placementsAt(n) : 1); ++p)
                for (const Impl& impl : impls) {
                    auto* b = benchmark::RegisterBenchmark((std::string(op) + "+" + impl.name).c_str(),
                                                           impl.fn[size_t(p)]);
                    if (placed)
                        b->ArgNames({"needle", "size", "place"})->Args({int64_t(k), n, p});
                    else
                        b->ArgNames({"needle", "size"})->Args({int64_t(k), n});
                }
        }
}

// The rows without placements take the plain functions at every slot.
Placed unplaced(BenchFn f) {
    Placed all;
    all.fill(f);
    return all;
}

void registerAll() {
    // The AVX2 kernels, called directly, where the processor runs them.
    const bool avx2 = zel::isaAtLeast(zel::IsaLevel::Avx2);
    std::vector<Impl> findc = {{"zelch", ZEL_PLACED(findcZel)}, {"libc", ZEL_PLACED(findcLibc)},
                               {"sse2", ZEL_PLACED(findcSse2)}};
    std::vector<Impl> findrevc = {{"zelch", ZEL_PLACED(findrevcZel)}, {"libc", ZEL_PLACED(findrevcLibc)},
                                  {"sse2", ZEL_PLACED(findrevcSse2)}};
    if (avx2) {
        findc.push_back({"avx2", ZEL_PLACED(findcAvx2)});
        findrevc.push_back({"avx2", ZEL_PLACED(findrevcAvx2)});
    }
    byteRows("findc", findc);
    byteRows("findrevc", findrevc);
    byteRows("findcz", {{"zelch", ZEL_PLACED(findczZel)},
                        {"libc", ZEL_PLACED(findczLibc)},
                        {"plainloop", ZEL_PLACED(findczPlain)},
                        {"bytecount", ZEL_PLACED(findczCount)}});
    substringRows("findz",
                  {{"zelch", ZEL_PLACED(findzZel)},
                   {"plainloop", ZEL_PLACED(findzPlain)},
                   {"bytecount", ZEL_PLACED(findzCount)},
                   {"strstr", ZEL_PLACED(findzStrstr)}},
                  true);
    std::vector<Impl> find = {{"zelch", unplaced(findZel)}, {"memmem", unplaced(findMemmem)},
                              {"string_view", unplaced(findStringView)}, {"sse2", unplaced(findSse2)}};
    std::vector<Impl> findrev = {{"zelch", unplaced(findrevZel)}, {"string_view", unplaced(findrevStringView)},
                                 {"sse2", unplaced(findrevSse2)}};
    if (avx2) {
        find.push_back({"avx2", unplaced(findAvx2)});
        findrev.push_back({"avx2", unplaced(findrevAvx2)});
    }
    substringRows("find", find, false);
    substringRows("findrev", findrev, false);
}

bool loadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    gText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (gText.empty()) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    if (std::find(gText.begin(), gText.end(), kAbsentByte) != gText.end() ||
        std::find(gText.begin(), gText.end(), uint8_t(0)) != gText.end()) {
        std::fprintf(stderr, "%s holds byte 0x01 or 0x00; the byte searches need a text without them\n",
                     path.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--text=", 7) == 0)
            gTextPath = argv[i] + 7;
        else
            args.push_back(argv[i]);
    }
    int n = int(args.size());
    if (!loadText(gTextPath)) return 1;
    registerAll();
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
    // Bring the core to full clock before the first row is timed.
    {
        Haystack h(1 << 20);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < until)
            benchmark::DoNotOptimize(zel::scalar::scanForward(h.data, h.size, kAbsentByte));
    }
    zelbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
