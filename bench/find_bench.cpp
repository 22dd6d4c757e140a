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
#include <benchmark/benchmark.h>

#include <algorithm>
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

// Bytes of 64-byte aligned storage holding the text tiled to n bytes, plus
// one spare byte for a terminator.
struct Haystack {
    explicit Haystack(int64_t n) : store(size_t(n) + 64 + 1), data(align(store.data())), size(int32_t(n)) {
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

bool check(benchmark::State& state, int64_t got, int64_t want) {
    if (got == want) return true;
    state.SkipWithError(("wrong answer " + std::to_string(got) + ", expected " + std::to_string(want)).c_str());
    return false;
}

void setBytes(benchmark::State& state, int64_t n) {
    state.SetBytesProcessed(int64_t(state.iterations()) * n);
}

// ---- single byte, forward --------------------------------------------------

template <class Fn>
void byteForward(benchmark::State& state, Fn fn) {
    Haystack h(state.range(0));
    h.data[h.size - 1] = kAbsentByte;
    if (!check(state, fn(h.data, h.size), h.size - 1)) return;
    for (auto _ : state) {
        benchmark::DoNotOptimize(h.data);
        benchmark::DoNotOptimize(fn(h.data, h.size));
    }
    setBytes(state, h.size);
}

void findcZel(benchmark::State& s) {
    byteForward(s, [](const uint8_t* p, int32_t n) {
        int32_t at;
        zelsFindC_8u(p, n, kAbsentByte, &at);
        return int64_t(at);
    });
}
void findcLibc(benchmark::State& s) {
    byteForward(s, [](const uint8_t* p, int32_t n) {
        const void* q = std::memchr(p, kAbsentByte, size_t(n));
        return q ? int64_t(static_cast<const uint8_t*>(q) - p) : int64_t(-1);
    });
}
void findcSse2(benchmark::State& s) {
    byteForward(s, [](const uint8_t* p, int32_t n) { return int64_t(zel::sse2::scanForward(p, n, kAbsentByte)); });
}
void findcAvx2(benchmark::State& s) {
    byteForward(s, [](const uint8_t* p, int32_t n) { return int64_t(zel::avx2::scanForward(p, n, kAbsentByte)); });
}

// ---- single byte, reverse --------------------------------------------------

template <class Fn>
void byteReverse(benchmark::State& state, Fn fn) {
    Haystack h(state.range(0));
    h.data[0] = kAbsentByte;
    if (!check(state, fn(h.data, h.size), 0)) return;
    for (auto _ : state) {
        benchmark::DoNotOptimize(h.data);
        benchmark::DoNotOptimize(fn(h.data, h.size));
    }
    setBytes(state, h.size);
}

void findrevcZel(benchmark::State& s) {
    byteReverse(s, [](const uint8_t* p, int32_t n) {
        int32_t at;
        zelsFindRevC_8u(p, n, kAbsentByte, &at);
        return int64_t(at);
    });
}
void findrevcLibc(benchmark::State& s) {
    byteReverse(s, [](const uint8_t* p, int32_t n) {
        const void* q = memrchr(p, kAbsentByte, size_t(n));
        return q ? int64_t(static_cast<const uint8_t*>(q) - p) : int64_t(-1);
    });
}
void findrevcSse2(benchmark::State& s) {
    byteReverse(s, [](const uint8_t* p, int32_t n) { return int64_t(zel::sse2::scanReverse(p, n, kAbsentByte)); });
}
void findrevcAvx2(benchmark::State& s) {
    byteReverse(s, [](const uint8_t* p, int32_t n) { return int64_t(zel::avx2::scanReverse(p, n, kAbsentByte)); });
}

// ---- single byte, zero-terminated --------------------------------------------

template <class Fn>
void byteZ(benchmark::State& state, Fn fn) {
    Haystack h(state.range(0)); // terminated at size
    h.data[h.size - 1] = kAbsentByte;
    if (!check(state, fn(h.data), h.size - 1)) return;
    for (auto _ : state) {
        benchmark::DoNotOptimize(h.data);
        benchmark::DoNotOptimize(fn(h.data));
    }
    setBytes(state, h.size);
}

void findczZel(benchmark::State& s) {
    byteZ(s, [](const uint8_t* p) {
        int32_t at;
        zelsFindC_Z_8u(p, kAbsentByte, &at);
        return int64_t(at);
    });
}
void findczLibc(benchmark::State& s) {
    byteZ(s, [](const uint8_t* p) {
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
void findczPlain(benchmark::State& s) {
    byteZ(s, [](const uint8_t* p) { return plainFindZ(p, kAbsentByte); });
}
// The count alone answers the planted byte's index too: it sits just
// before the terminator.
void findczCount(benchmark::State& s) {
    byteZ(s, [](const uint8_t* p) { return byteCount(p) - 1; });
}

// ---- substring, zero-terminated ------------------------------------------------

template <class Fn>
void substringZ(benchmark::State& state, Fn fn) {
    const std::string_view needle = kNeedles[state.range(0)];
    Haystack h(state.range(1)); // terminated at size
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

void findzZel(benchmark::State& s) {
    substringZ(s, [](const uint8_t* t, const uint8_t* nd) {
        int32_t at;
        zelsFind_Z_8u(t, nd, &at);
        return int64_t(at);
    });
}
void findzPlain(benchmark::State& s) {
    substringZ(s, [](const uint8_t* t, const uint8_t* nd) { return plainFindStrZ(t, nd); });
}
// The byte-at-a-time limit: counting both strings (the planted needle ends
// the text, so the answer follows from the two lengths).
void findzCount(benchmark::State& s) {
    substringZ(s, [](const uint8_t* t, const uint8_t* nd) { return byteCount(t) - byteCount(nd); });
}
void findzStrstr(benchmark::State& s) {
    substringZ(s, [](const uint8_t* t, const uint8_t* nd) {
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

void byteRows(const char* op, BenchFn fn, const char* impl) {
    auto* b = benchmark::RegisterBenchmark((std::string(op) + "+" + impl).c_str(), fn);
    for (int64_t n : kSizes) b->Arg(n);
}

void substringRows(const char* op, BenchFn fn, const char* impl) {
    auto* b = benchmark::RegisterBenchmark((std::string(op) + "+" + impl).c_str(), fn);
    b->ArgNames({"needle", "size"});
    for (size_t k = 0; k < std::size(kNeedles); ++k)
        for (int64_t n : kSizes)
            if (int64_t(std::strlen(kNeedles[k])) <= n) b->Args({int64_t(k), n});
}

void registerAll() {
    byteRows("findc", findcZel, "zelch");
    byteRows("findc", findcLibc, "libc");
    byteRows("findc", findcSse2, "sse2");
    byteRows("findrevc", findrevcZel, "zelch");
    byteRows("findrevc", findrevcLibc, "libc");
    byteRows("findrevc", findrevcSse2, "sse2");
    // The AVX2 kernels, called directly, where the processor runs them.
    const bool avx2 = zel::isaAtLeast(zel::IsaLevel::Avx2);
    if (avx2) {
        byteRows("findc", findcAvx2, "avx2");
        byteRows("findrevc", findrevcAvx2, "avx2");
    }
    byteRows("findcz", findczZel, "zelch");
    byteRows("findcz", findczLibc, "libc");
    byteRows("findcz", findczPlain, "plainloop");
    byteRows("findcz", findczCount, "bytecount");
    substringRows("findz", findzZel, "zelch");
    substringRows("findz", findzPlain, "plainloop");
    substringRows("findz", findzCount, "bytecount");
    substringRows("findz", findzStrstr, "strstr");
    substringRows("find", findZel, "zelch");
    substringRows("find", findMemmem, "memmem");
    substringRows("find", findStringView, "string_view");
    substringRows("find", findSse2, "sse2");
    substringRows("findrev", findrevZel, "zelch");
    substringRows("findrev", findrevStringView, "string_view");
    substringRows("findrev", findrevSse2, "sse2");
    if (avx2) {
        substringRows("find", findAvx2, "avx2");
        substringRows("findrev", findrevAvx2, "avx2");
    }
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
