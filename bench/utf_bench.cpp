// UTF-8 <-> UTF-16 conversion: zelch's exports beside ICU (u_strFromUTF8,
// u_strToUTF8) and iconv, on ASCII, accented Latin (Latin-1 supplement),
// Cyrillic, CJK, emoji-heavy and mixed-script text and on Cyrillic text with
// one fault per 4 KiB (a stray byte in UTF-8, a lone surrogate in UTF-16),
// at 64 B, 4 KiB, 64 KiB and 1 MiB. The rows "sse2", "sse42", "avx2" and
// "avx512" run the exports with the kernel level forced (skipped where the
// processor lacks it), "ref" the character-by-character reference; with
// ZELCH_UTF_BENCH_LEVEL=sse2|sse42|avx2|avx512 in the environment the
// "zelch" rows run at that level too, so that the ratio table compares the
// peers with it (the benchmark fails when the processor lacks it). Every
// peer's output is compared with ours before it is timed; the ratios peer
// time / zelch time (above 1: zelch is faster) are printed after the runs.
//
// Texts come from the shared corpus (ZELCH_CORPUS, or the corpus directory
// CMake found next to the source tree); without it, generated text of the
// same kinds is used.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/isa.h"
#include "ratio_reporter.h"
#include "strings/utf.h"
#include "zelch.h"

namespace {

using Bytes = std::string;
using Units = std::vector<uint16_t>;

std::string readCorpus(const char* name) {
    std::vector<std::string> dirs;
    if (const char* env = std::getenv("ZELCH_CORPUS")) dirs.push_back(env);
    dirs.push_back(std::string(ZELCH_SOURCE_DIR) + "/../shared/corpus");
    dirs.push_back(std::string(ZELCH_SOURCE_DIR) + "/../../shared/corpus");
    for (const std::string& d : dirs) {
        std::ifstream in(d + "/" + name, std::ios::binary);
        if (!in) continue;
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    return {};
}

void appendUtf8(Bytes& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Text of one kind, at least 1 MiB: corpus text repeated, or generated text
// of the same kind when the corpus is not there. The corpus files start
// at a line; pieces of them are cut at line ends.
Bytes makeText(const std::string& kind) {
    std::mt19937 rng(42);
    auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
    auto word = [&](Bytes& t) { t += char(pick(0, 5) == 0 ? ' ' : pick('a', 'z')); };
    auto linesOf = [](const Bytes& text, size_t n) {
        if (text.size() <= n) return text;
        const size_t cut = text.rfind('\n', n);
        return text.substr(0, cut == Bytes::npos ? n : cut + 1);
    };
    Bytes base;
    if (kind == "ascii") {
        // Sherlock Holmes with its few non-ASCII bytes dropped.
        for (char c : readCorpus("sherlock.txt"))
            if (static_cast<unsigned char>(c) < 0x80) base += c;
        while (base.size() < (1u << 16)) word(base);
    } else if (kind == "latin") {
        base = readCorpus("learnx-fr-es.txt");
        static const uint32_t accented[] = {0xE9, 0xE8, 0xE0, 0xF1, 0xE7, 0xF3, 0xFA, 0xED};
        while (base.size() < (1u << 16)) {
            if (pick(0, 40) == 0) appendUtf8(base, accented[pick(0, 7)]);
            else word(base);
        }
    } else if (kind == "cyrillic" || kind == "errors") {
        base = readCorpus("ru-sampled.txt");
        while (base.size() < (1u << 16)) {
            if (pick(0, 6) == 0) base += ' ';
            else appendUtf8(base, pick(0x430, 0x44F));
        }
    } else if (kind == "cjk") {
        base = readCorpus("zh-sampled.txt");
        while (base.size() < (1u << 16)) appendUtf8(base, pick(0, 12) == 0 ? 0x3002 : pick(0x4E00, 0x9FA5));
    } else if (kind == "emoji") {
        // Subtitles with an emoji after every word.
        Bytes words = readCorpus("en-sampled.txt");
        while (words.size() < (1u << 16)) word(words);
        for (char c : words) {
            if (c == ' ') appendUtf8(base, pick(0x1F600, 0x1F64F));
            base += c;
        }
    } else if (kind == "mixed") {
        // Paragraphs of about 1 KiB from each script in turn.
        const Bytes parts[] = {makeText("ascii"), makeText("latin"), makeText("cyrillic"), makeText("cjk"),
                               makeText("emoji")};
        size_t at[5] = {0, 0, 0, 0, 0};
        while (base.size() < (1u << 20)) {
            for (int k = 0; k < 5; ++k) {
                const Bytes piece = linesOf(parts[k].substr(at[k]), 1024);
                at[k] += piece.size();
                base += piece;
            }
        }
    }
    Bytes t = base;
    while (t.size() < (1u << 20)) t += base;
    return t;
}

// The first n bytes of text, cut back to a character boundary.
Bytes prefix(const Bytes& text, size_t n) {
    if (n >= text.size()) return text;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

struct Input {
    Bytes utf8;   // the text as UTF-8
    Units utf16;  // the same text as UTF-16, as the reference converts it
    Units faulty; // for "errors": the UTF-16 text with a lone surrogate per 4 KiB
};

const Input& input(const std::string& kind, int64_t size) {
    static std::map<std::pair<std::string, int64_t>, Input> cache;
    auto key = std::make_pair(kind, size);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    static std::map<std::string, Bytes> texts;
    if (!texts.count(kind)) texts[kind] = makeText(kind);
    Input in;
    in.utf8 = prefix(texts[kind], size_t(size));
    if (kind == "errors") {
        // A stray 0xFF byte between two characters in every 4 KiB.
        for (size_t at = 2000; at < in.utf8.size(); at += 4096) {
            while (at < in.utf8.size() && (static_cast<unsigned char>(in.utf8[at]) & 0xC0) == 0x80) ++at;
            in.utf8.insert(at, 1, char(0xFF));
        }
    }
    in.utf16.resize(in.utf8.size());
    zel::UtfProgress p = zel::scalar::utf8To16(reinterpret_cast<const uint8_t*>(in.utf8.data()),
                                               int32_t(in.utf8.size()), in.utf16.data(),
                                               int32_t(in.utf16.size()), false);
    in.utf16.resize(size_t(p.written));
    if (kind == "errors") {
        // The UTF-16 side: the text without the stray bytes, and a lone
        // high surrogate in place of one unit in every 2 Ki units.
        for (uint16_t u : in.utf16)
            if (u != 0xFF) in.faulty.push_back(u);
        for (size_t at = 1000; at < in.faulty.size(); at += 2048) in.faulty[at] = 0xD800;
    }
    return cache[key] = in;
}

const char* const kKinds[] = {"ascii", "latin", "cyrillic", "cjk", "emoji", "mixed", "errors"};
const int64_t kSizes[] = {64, 4096, 1 << 16, 1 << 20};

enum class Impl { zelch, ref, sse2, sse42, avx2, avx512, icu, iconv };

// The level ZELCH_UTF_BENCH_LEVEL names for the "zelch" rows, or -1.
int levelFromEnvironment() {
    static const int level = [] {
        const char* env = std::getenv("ZELCH_UTF_BENCH_LEVEL");
        if (env == nullptr || *env == '\0') return -1;
        const std::string name = env;
        if (name == "sse2") return int(zel::IsaLevel::Sse2);
        if (name == "sse42") return int(zel::IsaLevel::Sse42);
        if (name == "avx2") return int(zel::IsaLevel::Avx2);
        if (name == "avx512") return int(zel::IsaLevel::Avx512);
        std::fprintf(stderr, "ZELCH_UTF_BENCH_LEVEL must be sse2, sse42, avx2 or avx512, not %s\n", env);
        std::exit(2);
    }();
    return level;
}

// The kernel level a row forces, or -1 for none.
int forcedLevel(Impl impl) {
    switch (impl) {
    case Impl::zelch: return levelFromEnvironment();
    case Impl::sse2: return int(zel::IsaLevel::Sse2);
    case Impl::sse42: return int(zel::IsaLevel::Sse42);
    case Impl::avx2: return int(zel::IsaLevel::Avx2);
    case Impl::avx512: return int(zel::IsaLevel::Avx512);
    default: return -1;
    }
}

// Runs body with the row's level forced; false when the processor lacks it.
template <class Body>
bool atLevel(benchmark::State& state, Impl impl, Body body) {
    const int level = forcedLevel(impl);
    if (level >= 0 && !zel::setIsaLevelForTesting(zel::IsaLevel(level))) {
        state.SkipWithError("level not supported by this processor");
        return false;
    }
    body();
    zel::restoreIsaLevel();
    return true;
}

// --- UTF-8 -> UTF-16 ---------------------------------------------------------

int32_t to16(Impl impl, const Bytes& src, Units& dst, iconv_t cd) {
    switch (impl) {
    case Impl::ref:
        return zel::scalar::utf8To16(reinterpret_cast<const uint8_t*>(src.data()), int32_t(src.size()), dst.data(),
                                     int32_t(dst.size()), false).written;
    case Impl::icu: {
        // A stray byte becomes the character of its own value, as ours does.
        int32_t len = 0;
        UErrorCode err = U_ZERO_ERROR;
        u_strFromUTF8WithSub(reinterpret_cast<UChar*>(dst.data()), int32_t(dst.size()), &len, src.data(),
                             int32_t(src.size()), 0xFF, nullptr, &err);
        return U_SUCCESS(err) ? len : -1;
    }
    case Impl::iconv: {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(src.data());
        size_t inLeft = src.size();
        char* out = reinterpret_cast<char*>(dst.data());
        size_t outLeft = dst.size() * 2;
        if (iconv(cd, &in, &inLeft, &out, &outLeft) == size_t(-1)) return -1;
        return int32_t((dst.size() * 2 - outLeft) / 2);
    }
    default: {
        int32_t s = int32_t(src.size()), d = int32_t(dst.size());
        zelsConvertUTF_8u16u(reinterpret_cast<const uint8_t*>(src.data()), &s, dst.data(), &d, 0);
        return d;
    }
    }
}

int32_t to8(Impl impl, const Units& src, Bytes& dst, iconv_t cd) {
    switch (impl) {
    case Impl::ref:
        return zel::scalar::utf16To8(src.data(), int32_t(src.size()), reinterpret_cast<uint8_t*>(dst.data()),
                                     int32_t(dst.size()), false).written;
    case Impl::icu: {
        // A lone surrogate becomes U+FFFD, as long as ours.
        int32_t len = 0;
        UErrorCode err = U_ZERO_ERROR;
        u_strToUTF8WithSub(dst.data(), int32_t(dst.size()), &len, reinterpret_cast<const UChar*>(src.data()),
                           int32_t(src.size()), 0xFFFD, nullptr, &err);
        return U_SUCCESS(err) ? len : -1;
    }
    case Impl::iconv: {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* in = reinterpret_cast<char*>(const_cast<uint16_t*>(src.data()));
        size_t inLeft = src.size() * 2;
        char* out = dst.data();
        size_t outLeft = dst.size();
        if (iconv(cd, &in, &inLeft, &out, &outLeft) == size_t(-1)) return -1;
        return int32_t(dst.size() - outLeft);
    }
    default: {
        int32_t s = int32_t(src.size()), d = int32_t(dst.size());
        zelsConvertUTF_16u8u(src.data(), &s, reinterpret_cast<uint8_t*>(dst.data()), &d, 0);
        return d;
    }
    }
}

void benchTo16(benchmark::State& state, Impl impl, const std::string& kind) {
    const Input& in = input(kind, state.range(0));
    Units dst(in.utf8.size() + 1);
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    if (cd == iconv_t(-1)) {
        state.SkipWithError("iconv_open failed");
        return;
    }
    atLevel(state, impl, [&] {
        const int32_t n = to16(impl, in.utf8, dst, cd);
        if (n != int32_t(in.utf16.size()) || !std::equal(in.utf16.begin(), in.utf16.end(), dst.begin())) {
            state.SkipWithError("output differs from the reference's");
            return;
        }
        for (auto _ : state) {
            benchmark::DoNotOptimize(to16(impl, in.utf8, dst, cd));
            benchmark::ClobberMemory();
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.utf8.size()));
    });
    iconv_close(cd);
}

void benchTo8(benchmark::State& state, Impl impl, const std::string& kind) {
    const Input& in = input(kind, state.range(0));
    const bool faulty = kind == "errors";
    const Units& src = faulty ? in.faulty : in.utf16;
    // The reference's output, with which every row is checked; on faulty
    // text ICU writes other bytes of the same length.
    Bytes want(src.size() * 3 + 1, '\0');
    want.resize(size_t(to8(Impl::ref, src, want, nullptr)));
    Bytes dst(want.size() + 1, '\0');
    iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
    if (cd == iconv_t(-1)) {
        state.SkipWithError("iconv_open failed");
        return;
    }
    atLevel(state, impl, [&] {
        const int32_t n = to8(impl, src, dst, cd);
        const bool sameLengthOnly = faulty && impl == Impl::icu;
        if (n != int32_t(want.size()) || (!sameLengthOnly && dst.compare(0, want.size(), want) != 0)) {
            state.SkipWithError("output differs from the reference's");
            return;
        }
        for (auto _ : state) {
            benchmark::DoNotOptimize(to8(impl, src, dst, cd));
            benchmark::ClobberMemory();
        }
        // Throughput in UTF-8 bytes for both directions, so rows compare.
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(want.size()));
    });
    iconv_close(cd);
}

const std::pair<Impl, const char*> kImpls[] = {
    {Impl::zelch, "zelch"}, {Impl::ref, "ref"},   {Impl::sse2, "sse2"}, {Impl::sse42, "sse42"},
    {Impl::avx2, "avx2"},   {Impl::avx512, "avx512"}, {Impl::icu, "icu"}, {Impl::iconv, "iconv"}};

} // namespace

int main(int argc, char** argv) {
    for (const char* kind : kKinds)
        for (const auto& [impl, name] : kImpls) {
            const std::string k = kind;
            auto* b16 = benchmark::RegisterBenchmark((std::string("utf8to16+") + name + "/" + kind).c_str(),
                                                     [impl = impl, k](benchmark::State& s) { benchTo16(s, impl, k); });
            auto* b8 = benchmark::RegisterBenchmark((std::string("utf16to8+") + name + "/" + kind).c_str(),
                                                    [impl = impl, k](benchmark::State& s) { benchTo8(s, impl, k); });
            for (int64_t size : kSizes) {
                b16->Arg(size);
                b8->Arg(size);
            }
        }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    zelbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
