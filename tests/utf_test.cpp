// UTF-8 / UTF-16 conversion (src/strings/utf.cpp): the known cases of both
// directions, argument checks, round trips over every code point, and every
// vector variant and the exports against the character-by-character
// reference (zel::scalar) on random input, in resumed pieces, and in
// buffers that touch a guard page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/impl.h"
#include "core/isa.h"
#include "guard_buffer.h"
#include "strings/utf.h"
#include "zelch.h"

using zel::UtfProgress;
using zeltest::GuardBuffer;

namespace {

using Bytes = std::vector<uint8_t>;
using Units = std::vector<uint16_t>;

// The exports refuse null pointers even for empty buffers, which empty
// vectors hand out; these stand in for them.
uint8_t gNoBytes[1];
uint16_t gNoUnits[1];

UtfProgress exported8To16(const uint8_t* src, int32_t srcLen, uint16_t* dst, int32_t room, bool byteSwap) {
    int32_t s = srcLen, d = room;
    if (src == nullptr) src = gNoBytes;
    if (dst == nullptr) dst = gNoUnits;
    EXPECT_EQ(zelsConvertUTF_8u16u(src, &s, dst, &d, byteSwap ? 1 : 0), zelOk);
    return {s, d};
}

UtfProgress exported16To8(const uint16_t* src, int32_t srcLen, uint8_t* dst, int32_t room, bool byteSwap) {
    int32_t s = srcLen, d = room;
    if (src == nullptr) src = gNoUnits;
    if (dst == nullptr) dst = gNoBytes;
    EXPECT_EQ(zelsConvertUTF_16u8u(src, &s, dst, &d, byteSwap ? 7 : 0), zelOk);
    return {s, d};
}

// The exports with the kernel level forced for the call.
template <zel::IsaLevel L>
UtfProgress exportedAt8To16(const uint8_t* src, int32_t srcLen, uint16_t* dst, int32_t room, bool byteSwap) {
    EXPECT_TRUE(zel::setIsaLevelForTesting(L));
    const UtfProgress p = exported8To16(src, srcLen, dst, room, byteSwap);
    zel::restoreIsaLevel();
    return p;
}

template <zel::IsaLevel L>
UtfProgress exportedAt16To8(const uint16_t* src, int32_t srcLen, uint8_t* dst, int32_t room, bool byteSwap) {
    EXPECT_TRUE(zel::setIsaLevelForTesting(L));
    const UtfProgress p = exported16To8(src, srcLen, dst, room, byteSwap);
    zel::restoreIsaLevel();
    return p;
}

struct Kernels {
    const char* name;
    zel::Utf8To16Kernel to16;
    zel::Utf16To8Kernel to8;
};

// Everything that must agree with the reference and that this processor
// runs: each variant directly and the exports at each level. What it cannot
// run is named once on the output.
const std::vector<Kernels>& candidates() {
    static const std::vector<Kernels> list = [] {
        zel::restoreIsaLevel();
        const zel::IsaLevel top = zel::isaLevel();
        const bool avx2 = int(top) >= int(zel::IsaLevel::Avx2);
        const bool avx512 = top == zel::IsaLevel::Avx512 && zel::hasAvx512Vbmi2();
        std::vector<Kernels> k = {
            {"sse2", zel::sse2::utf8To16, zel::sse2::utf16To8},
            {"export", exported8To16, exported16To8},
            {"export@sse2", exportedAt8To16<zel::IsaLevel::Sse2>, exportedAt16To8<zel::IsaLevel::Sse2>},
        };
        if (int(top) >= int(zel::IsaLevel::Sse42))
            k.push_back({"export@sse4.2", exportedAt8To16<zel::IsaLevel::Sse42>, exportedAt16To8<zel::IsaLevel::Sse42>});
        if (avx2) {
            k.push_back({"avx2", zel::avx2::utf8To16, zel::avx2::utf16To8});
            k.push_back({"export@avx2", exportedAt8To16<zel::IsaLevel::Avx2>, exportedAt16To8<zel::IsaLevel::Avx2>});
        }
        if (avx512) {
            k.push_back({"avx512", zel::avx512::utf8To16, zel::avx512::utf16To8});
            k.push_back({"export@avx512", exportedAt8To16<zel::IsaLevel::Avx512>,
                         exportedAt16To8<zel::IsaLevel::Avx512>});
        }
        std::string skipped;
        if (int(top) < int(zel::IsaLevel::Sse42)) skipped += " SSE4.2";
        if (!avx2) skipped += " AVX2";
        if (!avx512) skipped += " AVX-512 (F/BW/VL with VBMI2)";
        std::printf("[ utf      ] variants tested at level %s;%s%s\n", zel::isaLevelName(top),
                    skipped.empty() ? " none skipped" : " skipped on this processor:", skipped.c_str());
        return k;
    }();
    return list;
}

// Every kernel, the reference included, for the known-answer tables.
std::vector<Kernels> allKernels() {
    std::vector<Kernels> all = {{"scalar", zel::scalar::utf8To16, zel::scalar::utf16To8}};
    all.insert(all.end(), candidates().begin(), candidates().end());
    return all;
}

uint16_t swap16(uint16_t u) { return uint16_t((u << 8) | (u >> 8)); }

// The standard encodings, written independently of the library.
void appendUtf8(Bytes& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(uint8_t(cp));
    } else if (cp < 0x800) {
        out.push_back(uint8_t(0xC0 | (cp >> 6)));
        out.push_back(uint8_t(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(uint8_t(0xE0 | (cp >> 12)));
        out.push_back(uint8_t(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(uint8_t(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(uint8_t(0xF0 | (cp >> 18)));
        out.push_back(uint8_t(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(uint8_t(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(uint8_t(0x80 | (cp & 0x3F)));
    }
}

void appendUtf16(Units& out, uint32_t cp) {
    if (cp < 0x10000) {
        out.push_back(uint16_t(cp));
    } else {
        out.push_back(uint16_t(0xD800 | ((cp - 0x10000) >> 10)));
        out.push_back(uint16_t(0xDC00 | (cp & 0x3FF)));
    }
}

std::string hexOf(const uint8_t* p, size_t n) {
    std::string s;
    char buf[8];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02X ", p[i]);
        s += buf;
    }
    return s;
}

// Random input that reaches every rule: ASCII runs of all lengths (so the
// vector blocks start, stop and straddle), valid characters of every length
// including surrogates and the five- and six-byte forms, stray and cut
// sequences, over-long forms and single bytes of any value.
Bytes randomUtf8(std::mt19937& rng, size_t len) {
    Bytes out;
    auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
    while (out.size() < len) {
        switch (pick(0, 9)) {
        case 0: case 1: case 2: {
            uint32_t n = pick(0, 70);
            for (uint32_t i = 0; i < n; ++i) out.push_back(uint8_t(pick(0, 0x7F)));
            break;
        }
        case 3: appendUtf8(out, pick(0x80, 0x7FF)); break;
        case 4: appendUtf8(out, pick(0x800, 0xFFFF)); break;
        case 5: appendUtf8(out, pick(0x10000, 0x10FFFF)); break;
        case 6: { // a valid character with its tail cut, or a continuation byte broken
            Bytes c;
            appendUtf8(c, pick(0x80, 0x10FFFF));
            size_t cut = pick(1, uint32_t(c.size()) - 1);
            if (pick(0, 1)) c.resize(cut);
            else c[cut] = uint8_t(pick(0, 0xFF));
            out.insert(out.end(), c.begin(), c.end());
            break;
        }
        case 7: { // long forms: above 0x10FFFF, five and six bytes, over-long
            static const Bytes forms[] = {
                {0xF8, 0x88, 0x80, 0x80, 0x80}, {0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF},
                {0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}, {0xF7, 0xBF, 0xBF, 0xBF}, {0xF4, 0x90, 0x80, 0x80},
                {0xC0, 0x80}, {0xE0, 0x80, 0xAF}, {0xF0, 0x8F, 0xBF, 0xBF}, {0xF8, 0x87, 0xBF, 0xBF, 0xBF},
                {0xED, 0xA0, 0x80}, {0xED, 0xBF, 0xBF},
            };
            const Bytes& f = forms[pick(0, std::size(forms) - 1)];
            out.insert(out.end(), f.begin(), f.end());
            break;
        }
        default: out.push_back(uint8_t(pick(0x80, 0xFF))); break;
        }
    }
    out.resize(len);
    return out;
}

// Random UTF-16 with ASCII runs, characters of every size, pairs, lone and
// reversed surrogates; swapped when asked, so the same rules are reached
// in both byte orders.
Units randomUtf16(std::mt19937& rng, size_t len, bool byteSwap) {
    Units out;
    auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
    while (out.size() < len) {
        switch (pick(0, 7)) {
        case 0: case 1: case 2: {
            uint32_t n = pick(0, 70);
            for (uint32_t i = 0; i < n; ++i) out.push_back(uint16_t(pick(0, 0x7F)));
            break;
        }
        case 3: out.push_back(uint16_t(pick(0x80, 0x7FF))); break;
        case 4: out.push_back(uint16_t(pick(0x800, 0xFFFF))); break;
        case 5: appendUtf16(out, pick(0x10000, 0x10FFFF)); break;
        case 6: out.push_back(uint16_t(pick(0xD800, 0xDFFF))); break;
        default: out.push_back(uint16_t(pick(0, 0xFFFF))); break;
        }
    }
    out.resize(len);
    if (byteSwap)
        for (uint16_t& u : out) u = swap16(u);
    return out;
}

// Text in one script, as real text runs: words of letters from one range
// between spaces and punctuation, so the vector blocks see mostly valid
// characters of one length. Kinds: 0 Latin-1 supplement among ASCII,
// 1 Cyrillic, 2 CJK, 3 emoji among ASCII words, 4 all of them mixed.
std::vector<uint32_t> scriptText(std::mt19937& rng, size_t chars, int kind) {
    auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
    std::vector<uint32_t> cps;
    while (cps.size() < chars) {
        const int k = kind == 4 ? int(pick(0, 3)) : kind;
        const uint32_t word = pick(1, 9);
        for (uint32_t w = 0; w < word; ++w) {
            switch (k) {
            case 0: cps.push_back(pick(0, 2) ? pick('a', 'z') : pick(0xC0, 0xFF)); break;
            case 1: cps.push_back(pick(0x410, 0x44F)); break;
            case 2: cps.push_back(pick(0x4E00, 0x9FA5)); break;
            default: cps.push_back(pick(0, 3) ? pick('a', 'z') : pick(0x1F300, 0x1F64F)); break;
            }
        }
        cps.push_back(pick(0, 9) ? ' ' : pick(0, 1) ? 0x3002 : '\n');
    }
    cps.resize(chars);
    return cps;
}

Bytes utf8Of(const std::vector<uint32_t>& cps) {
    Bytes b;
    for (uint32_t cp : cps) appendUtf8(b, cp);
    return b;
}

Units utf16Of(const std::vector<uint32_t>& cps, bool byteSwap) {
    Units u;
    for (uint32_t cp : cps) appendUtf16(u, cp);
    if (byteSwap)
        for (uint16_t& x : u) x = swap16(x);
    return u;
}

// Faults put into valid text, about one per `every` elements (none for 0):
// in UTF-8 a stray or cut sequence, a bad lead, an over-long or too large
// form, a surrogate form (valid here) or a five-byte form; in UTF-16 a lone
// or reversed surrogate.
void insertFaults8(std::mt19937& rng, Bytes& b, size_t every) {
    if (every == 0 || b.empty()) return;
    static const Bytes faults[] = {{0x80}, {0xBF, 0xBF}, {0xC0, 0xAF}, {0xC1}, {0xE0, 0x9F, 0xBF}, {0xE2, 0x82},
                                   {0xED, 0xA0, 0x80}, {0xF0, 0x8F, 0xBF, 0xBF}, {0xF4, 0x90, 0x80, 0x80},
                                   {0xF5, 0x80}, {0xF8, 0x88, 0x80, 0x80, 0x80}, {0xFE}, {0xFF}, {0xF0, 0x9F, 0x98}};
    const size_t n = std::max<size_t>(1, b.size() / every);
    for (size_t k = 0; k < n; ++k) {
        const Bytes& f = faults[std::uniform_int_distribution<size_t>(0, std::size(faults) - 1)(rng)];
        const size_t at = std::uniform_int_distribution<size_t>(0, b.size())(rng);
        b.insert(b.begin() + ptrdiff_t(at), f.begin(), f.end());
    }
}

void insertFaults16(std::mt19937& rng, Units& u, size_t every, bool byteSwap) {
    if (every == 0 || u.empty()) return;
    const size_t n = std::max<size_t>(1, u.size() / every);
    for (size_t k = 0; k < n; ++k) {
        const uint16_t f = uint16_t(std::uniform_int_distribution<uint32_t>(0xD800, 0xDFFF)(rng));
        const size_t at = std::uniform_int_distribution<size_t>(0, u.size())(rng);
        u.insert(u.begin() + ptrdiff_t(at), byteSwap ? swap16(f) : f);
    }
}

// The reference's one-shot result with room for everything.
Units reference16(const Bytes& src, bool byteSwap) {
    Units out(src.size() * 2 + 1);
    UtfProgress p = zel::scalar::utf8To16(src.data(), int32_t(src.size()), out.data(), int32_t(out.size()), byteSwap);
    EXPECT_EQ(p.consumed, int32_t(src.size()));
    out.resize(size_t(p.written));
    return out;
}

Bytes reference8(const Units& src, bool byteSwap) {
    Bytes out(src.size() * 3 + 1);
    UtfProgress p = zel::scalar::utf16To8(src.data(), int32_t(src.size()), out.data(), int32_t(out.size()), byteSwap);
    EXPECT_EQ(p.consumed, int32_t(src.size()));
    out.resize(size_t(p.written));
    return out;
}

// Every variant against the reference with a room of `room` units or
// bytes: the same counts, the same output, and the rest of the room (and a
// few more) left as it was.
testing::AssertionResult to16AsReference(const Bytes& text, int32_t room, bool swap) {
    Units want(size_t(room) + 4, 0x5A5A);
    const UtfProgress w = zel::scalar::utf8To16(text.data(), int32_t(text.size()), want.data(), room, swap);
    for (const Kernels& k : candidates()) {
        Units got(want.size(), 0x5A5A);
        const UtfProgress g = k.to16(text.data(), int32_t(text.size()), got.data(), room, swap);
        if (g.consumed != w.consumed || g.written != w.written || got != want)
            return testing::AssertionFailure() << k.name << ": got " << g.consumed << "/" << g.written << ", want "
                                               << w.consumed << "/" << w.written;
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult to8AsReference(const Units& units, int32_t room, bool swap) {
    Bytes want(size_t(room) + 8, 0x5A);
    const UtfProgress w = zel::scalar::utf16To8(units.data(), int32_t(units.size()), want.data(), room, swap);
    for (const Kernels& k : candidates()) {
        Bytes got(want.size(), 0x5A);
        const UtfProgress g = k.to8(units.data(), int32_t(units.size()), got.data(), room, swap);
        if (g.consumed != w.consumed || g.written != w.written || got != want)
            return testing::AssertionFailure() << k.name << ": got " << g.consumed << "/" << g.written << ", want "
                                               << w.consumed << "/" << w.written;
    }
    return testing::AssertionSuccess();
}

// The character boundaries of the reference's reading of the input: the
// positions where a call may stop. The smallest room that converts
// anything converts exactly one character.
std::vector<int32_t> boundaries8(const Bytes& src) {
    std::vector<int32_t> b = {0};
    uint16_t out[2];
    for (int32_t pos = 0; pos < int32_t(src.size());) {
        int32_t step = 0;
        for (int32_t room = 1; room <= 2 && step == 0; ++room)
            step = zel::scalar::utf8To16(src.data() + pos, int32_t(src.size()) - pos, out, room, false).consumed;
        EXPECT_GT(step, 0);
        pos += step;
        b.push_back(pos);
    }
    return b;
}

std::vector<int32_t> boundaries16(const Units& src, bool byteSwap) {
    std::vector<int32_t> b = {0};
    uint8_t out[4];
    for (int32_t pos = 0; pos < int32_t(src.size());) {
        int32_t step = 0;
        for (int32_t room = 1; room <= 4 && step == 0; ++room)
            step = zel::scalar::utf16To8(src.data() + pos, int32_t(src.size()) - pos, out, room, byteSwap).consumed;
        EXPECT_GT(step, 0);
        pos += step;
        b.push_back(pos);
    }
    return b;
}

} // namespace

// ---------------------------------------------------------------------------
// Known answers

TEST(Utf8To16, KnownCases) {
    struct Case {
        Bytes in;
        int32_t room;
        bool swap;
        int32_t consumed;
        Units out;
    };
    const Case cases[] = {
        {{}, 4, false, 0, {}},
        {{0x41}, 0, false, 0, {}},
        {{0x41, 0x42}, 1, false, 1, {0x41}},
        {{0xE2, 0x82, 0xAC}, 4, false, 3, {0x20AC}},
        {{0xE2, 0x82, 0xAC}, 1, false, 3, {0x20AC}},
        {{0xC3, 0xA9}, 4, false, 2, {0x00E9}},
        {{0xF0, 0x9F, 0x98, 0x80}, 4, false, 4, {0xD83D, 0xDE00}},
        {{0xF0, 0x9F, 0x98, 0x80}, 4, true, 4, {0x3DD8, 0x00DE}},
        {{0xC3, 0xA9, 0x41}, 4, true, 3, {0xE900, 0x4100}},
        // A pair that does not fit is neither written nor consumed.
        {{0xF0, 0x9F, 0x98, 0x80}, 1, false, 0, {}},
        {{0x41, 0xF0, 0x9F, 0x98, 0x80}, 2, false, 1, {0x41}},
        {{0xF0, 0x9F, 0x98, 0x80, 0x41}, 2, false, 4, {0xD83D, 0xDE00}},
        // Malformed input: each offending lead byte is one unit of its value.
        {{0xE2, 0x82, 0x41}, 8, false, 3, {0x00E2, 0x0082, 0x0041}},
        {{0xC0, 0x80}, 8, false, 2, {0x00C0, 0x0080}},
        {{0x80}, 8, false, 1, {0x0080}},
        {{0xFF}, 8, false, 1, {0x00FF}},
        {{0xFE, 0x80}, 8, false, 2, {0x00FE, 0x0080}},
        {{0xE2, 0x82}, 8, false, 2, {0x00E2, 0x0082}},
        {{0xC3}, 8, false, 1, {0x00C3}},
        {{0xE0, 0x9F, 0xBF}, 8, false, 3, {0x00E0, 0x009F, 0x00BF}},
        {{0xF0, 0x8F, 0xBF, 0xBF}, 8, false, 4, {0x00F0, 0x008F, 0x00BF, 0x00BF}},
        {{0xF8, 0x87, 0xBF, 0xBF, 0xBF}, 8, false, 5, {0xF8, 0x87, 0xBF, 0xBF, 0xBF}},
        {{0xE2, 0x82, 0xAC}, 8, true, 3, {0xAC20}},
        // Shortest valid forms at each length.
        {{0x7F}, 8, false, 1, {0x007F}},
        {{0xC2, 0x80}, 8, false, 2, {0x0080}},
        {{0xE0, 0xA0, 0x80}, 8, false, 3, {0x0800}},
        {{0xEF, 0xBF, 0xBF}, 8, false, 3, {0xFFFF}},
        {{0xF0, 0x90, 0x80, 0x80}, 8, false, 4, {0xD800, 0xDC00}},
        {{0xF4, 0x8F, 0xBF, 0xBF}, 8, false, 4, {0xDBFF, 0xDFFF}},
        // Surrogates from three-byte forms are single units.
        {{0xED, 0xA0, 0x80}, 8, false, 3, {0xD800}},
        {{0xED, 0xBF, 0xBF, 0xED, 0xA0, 0x80}, 8, false, 6, {0xDFFF, 0xD800}},
        // Values above 0x10FFFF fold onto the low 20 bits.
        {{0xF4, 0x90, 0x80, 0x80}, 8, false, 4, {0xD800, 0xDC00}},
        {{0xF7, 0xBF, 0xBF, 0xBF}, 8, false, 4, {0xDBBF, 0xDFFF}},
        {{0xF8, 0x88, 0x80, 0x80, 0x80}, 8, false, 5, {0xDBC0, 0xDC00}},
        {{0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}, 8, false, 6, {0xDBBF, 0xDFFF}},
        {{0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}, 8, false, 6, {0xDBC0, 0xDC00}},
        {{0xFC, 0x84, 0x80, 0x80, 0x80}, 8, false, 5, {0xFC, 0x84, 0x80, 0x80, 0x80}},
        // Zero bytes are ordinary characters.
        {{0x41, 0x00, 0x42}, 8, false, 3, {0x41, 0x00, 0x42}},
    };
    for (const Kernels& k : allKernels()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(k.name) + " in: " + hexOf(c.in.data(), c.in.size()) +
                         " room " + std::to_string(c.room) + (c.swap ? " swapped" : ""));
            Units dst(size_t(c.room) + 4, 0x5A5A);
            UtfProgress p = k.to16(c.in.data(), int32_t(c.in.size()), dst.data(), c.room, c.swap);
            EXPECT_EQ(p.consumed, c.consumed);
            ASSERT_EQ(p.written, int32_t(c.out.size()));
            EXPECT_EQ(Units(dst.begin(), dst.begin() + p.written), c.out);
            for (size_t i = size_t(p.written); i < dst.size(); ++i) EXPECT_EQ(dst[i], 0x5A5A) << i;
        }
    }
}

TEST(Utf16To8, KnownCases) {
    struct Case {
        Units in;
        int32_t room;
        bool swap;
        int32_t consumed;
        Bytes out;
    };
    const Case cases[] = {
        {{}, 4, false, 0, {}},
        {{0x41}, 0, false, 0, {}},
        {{0x41, 0x42}, 1, false, 1, {0x41}},
        {{0x20AC}, 8, false, 1, {0xE2, 0x82, 0xAC}},
        {{0x00E9}, 8, false, 1, {0xC3, 0xA9}},
        {{0xD83D, 0xDE00}, 8, false, 2, {0xF0, 0x9F, 0x98, 0x80}},
        {{0x3DD8, 0x00DE}, 8, true, 2, {0xF0, 0x9F, 0x98, 0x80}},
        {{0x4100, 0xE900}, 8, true, 2, {0x41, 0xC3, 0xA9}},
        // A character that does not fit is neither written nor consumed.
        {{0xD83D, 0xDE00}, 3, false, 0, {}},
        {{0x20AC}, 2, false, 0, {}},
        {{0x41, 0x20AC}, 3, false, 1, {0x41}},
        {{0x00E9, 0x41}, 1, false, 0, {}},
        // Lone surrogates become their own three-byte forms.
        {{0xD800}, 8, false, 1, {0xED, 0xA0, 0x80}},
        {{0xDC00}, 8, false, 1, {0xED, 0xB0, 0x80}},
        {{0xD800, 0x0041}, 8, false, 2, {0xED, 0xA0, 0x80, 0x41}},
        {{0xDC00, 0xD800}, 8, false, 2, {0xED, 0xB0, 0x80, 0xED, 0xA0, 0x80}},
        {{0xD800, 0xD800, 0xDC00}, 8, false, 3, {0xED, 0xA0, 0x80, 0xF0, 0x90, 0x80, 0x80}},
        {{0x00D8, 0x00DC}, 8, true, 2, {0xF0, 0x90, 0x80, 0x80}},
        {{0xD800, 0xDC00}, 8, true, 2, {0xC3, 0x98, 0xC3, 0x9C}},
        // Largest values of each length.
        {{0x007F}, 8, false, 1, {0x7F}},
        {{0x0080}, 8, false, 1, {0xC2, 0x80}},
        {{0x07FF}, 8, false, 1, {0xDF, 0xBF}},
        {{0x0800}, 8, false, 1, {0xE0, 0xA0, 0x80}},
        {{0xFFFF}, 8, false, 1, {0xEF, 0xBF, 0xBF}},
        {{0xDBFF, 0xDFFF}, 8, false, 2, {0xF4, 0x8F, 0xBF, 0xBF}},
        // Zero units are ordinary characters.
        {{0x41, 0x00, 0x42}, 8, false, 3, {0x41, 0x00, 0x42}},
    };
    for (const Kernels& k : allKernels()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(k.name) + " case " + std::to_string(&c - cases));
            Bytes dst(size_t(c.room) + 8, 0x5A);
            UtfProgress p = k.to8(c.in.data(), int32_t(c.in.size()), dst.data(), c.room, c.swap);
            EXPECT_EQ(p.consumed, c.consumed);
            ASSERT_EQ(p.written, int32_t(c.out.size()));
            EXPECT_EQ(Bytes(dst.begin(), dst.begin() + p.written), c.out);
            for (size_t i = size_t(p.written); i < dst.size(); ++i) EXPECT_EQ(dst[i], 0x5A) << i;
        }
    }
}

TEST(UtfConvert, Arguments) {
    uint8_t bytes[4] = {0x41, 0x42, 0x43, 0x44};
    uint16_t units[4] = {0x41, 0x42, 0x43, 0x44};
    uint8_t bytesOut[4] = {9, 9, 9, 9};
    uint16_t unitsOut[4] = {9, 9, 9, 9};
    struct Row {
        bool nullSrc, nullSrcLen, nullDst, nullDstLen;
        int32_t srcLen, dstLen;
        ZelResult want;
    };
    const Row rows[] = {
        {true, false, false, false, 4, 4, zelErrNullPtr},
        {false, true, false, false, 4, 4, zelErrNullPtr},
        {false, false, true, false, 4, 4, zelErrNullPtr},
        {false, false, false, true, 4, 4, zelErrNullPtr},
        {true, false, false, false, -1, -1, zelErrNullPtr}, // null pointers come first
        {false, false, false, false, -1, 4, zelErrLength},
        {false, false, false, false, 4, -1, zelErrLength},
        {false, false, false, false, INT32_MIN, INT32_MIN, zelErrLength},
        {false, false, false, false, 0, 4, zelOk},
        {false, false, false, false, 4, 0, zelOk},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "row " << (&r - rows));
        int32_t srcLen = r.srcLen, dstLen = r.dstLen;
        ZelResult st = zelsConvertUTF_8u16u(r.nullSrc ? nullptr : bytes, r.nullSrcLen ? nullptr : &srcLen,
                                            r.nullDst ? nullptr : unitsOut, r.nullDstLen ? nullptr : &dstLen, 0);
        EXPECT_EQ(st, r.want);
        if (st == zelOk) {
            EXPECT_EQ(srcLen, 0);
            EXPECT_EQ(dstLen, 0);
        } else {
            EXPECT_EQ(srcLen, r.srcLen);
            EXPECT_EQ(dstLen, r.dstLen);
        }
        srcLen = r.srcLen, dstLen = r.dstLen;
        st = zelsConvertUTF_16u8u(r.nullSrc ? nullptr : units, r.nullSrcLen ? nullptr : &srcLen,
                                  r.nullDst ? nullptr : bytesOut, r.nullDstLen ? nullptr : &dstLen, 1);
        EXPECT_EQ(st, r.want);
        if (st == zelOk) {
            EXPECT_EQ(srcLen, 0);
            EXPECT_EQ(dstLen, 0);
        } else {
            EXPECT_EQ(srcLen, r.srcLen);
            EXPECT_EQ(dstLen, r.dstLen);
        }
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(unitsOut[i], 9);
            EXPECT_EQ(bytesOut[i], 9);
        }
    }
}

// ---------------------------------------------------------------------------
// Every code point, both directions, both byte orders

TEST(UtfConvert, RoundTripEveryCodePoint) {
    // Surrogate code points stand alone as units; a separator keeps the last
    // high one from pairing with the first low one.
    Units units;
    Bytes bytes;
    for (uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp == 0xDC00) {
            units.push_back(0x20);
            bytes.push_back(0x20);
        }
        appendUtf16(units, cp);
        appendUtf8(bytes, cp);
    }
    for (const Kernels& k : allKernels()) {
        for (bool swap : {false, true}) {
            SCOPED_TRACE(std::string(k.name) + (swap ? " swapped" : ""));
            Units src = units;
            if (swap)
                for (uint16_t& u : src) u = swap16(u);
            Bytes utf8(bytes.size());
            UtfProgress p = k.to8(src.data(), int32_t(src.size()), utf8.data(), int32_t(utf8.size()), swap);
            EXPECT_EQ(p.consumed, int32_t(src.size()));
            EXPECT_EQ(p.written, int32_t(bytes.size()));
            EXPECT_TRUE(utf8 == bytes);
            Units back(src.size());
            p = k.to16(utf8.data(), int32_t(utf8.size()), back.data(), int32_t(back.size()), swap);
            EXPECT_EQ(p.consumed, int32_t(utf8.size()));
            EXPECT_EQ(p.written, int32_t(src.size()));
            EXPECT_TRUE(back == src);
        }
    }
}

// ---------------------------------------------------------------------------
// Variants against the reference

TEST(UtfConvert, RandomInputMatchesReference) {
    const uint32_t seed = 20240611;
    std::mt19937 rng(seed);
    for (int iter = 0; iter < 1500; ++iter) {
        const size_t len = std::uniform_int_distribution<size_t>(0, 600)(rng);
        const bool swap = iter % 2 == 1;
        const Bytes bytes = randomUtf8(rng, len);
        const Units units = randomUtf16(rng, len, swap);
        // Rooms from none to more than enough.
        const int32_t room16 = std::uniform_int_distribution<int32_t>(0, int32_t(len) * 2 + 2)(rng);
        const int32_t room8 = std::uniform_int_distribution<int32_t>(0, int32_t(len) * 3 + 2)(rng);

        Units want16(size_t(room16) + 8, 0x5A5A);
        const UtfProgress w16 = zel::scalar::utf8To16(bytes.data(), int32_t(len), want16.data(), room16, swap);
        Bytes want8(size_t(room8) + 8, 0x5A);
        const UtfProgress w8 = zel::scalar::utf16To8(units.data(), int32_t(len), want8.data(), room8, swap);
        for (const Kernels& k : candidates()) {
            SCOPED_TRACE(testing::Message() << k.name << " seed " << seed << " iteration " << iter);
            Units got16(want16.size(), 0x5A5A);
            const UtfProgress g16 = k.to16(bytes.data(), int32_t(len), got16.data(), room16, swap);
            EXPECT_EQ(g16.consumed, w16.consumed);
            EXPECT_EQ(g16.written, w16.written);
            EXPECT_TRUE(got16 == want16);
            Bytes got8(want8.size(), 0x5A);
            const UtfProgress g8 = k.to8(units.data(), int32_t(len), got8.data(), room8, swap);
            EXPECT_EQ(g8.consumed, w8.consumed);
            EXPECT_EQ(g8.written, w8.written);
            EXPECT_TRUE(got8 == want8);
            if (HasFailure()) return;
        }
    }
}

// A caller that resumes after every call, with the rest of the input or a
// piece of it cut at a character boundary and with rooms of any size, gets
// exactly the one-shot result; every stop lies on a character boundary.
TEST(UtfConvert, ResumingInPiecesMatchesOneShot) {
    const uint32_t seed = 77031;
    std::mt19937 rng(seed);
    auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    auto nextPieceEnd = [&](const std::vector<int32_t>& b, int32_t pos, bool wholeRest) {
        if (wholeRest) return b.back();
        auto from = std::upper_bound(b.begin(), b.end(), pos);
        if (from == b.end()) return b.back();
        size_t span = size_t(b.end() - from);
        return *(from + pick(0, int32_t(std::min<size_t>(span, 12)) - 1));
    };
    for (int iter = 0; iter < 300; ++iter) {
        const size_t len = size_t(pick(0, 500));
        const bool swap = iter % 3 == 0;
        const bool wholeRest = iter % 2 == 0;
        const Bytes bytes = randomUtf8(rng, len);
        const Units units = randomUtf16(rng, len, swap);
        const Units want16 = reference16(bytes, swap);
        const Bytes want8 = reference8(units, swap);
        const std::vector<int32_t> b8 = boundaries8(bytes);
        const std::vector<int32_t> b16 = boundaries16(units, swap);
        const std::set<int32_t> at8(b8.begin(), b8.end()), at16(b16.begin(), b16.end());

        for (const Kernels& k : allKernels()) {
            SCOPED_TRACE(testing::Message() << k.name << " seed " << seed << " iteration " << iter);
            Units got16;
            int32_t pos = 0, end = 0;
            for (int calls = 0; pos < int32_t(len); ++calls) {
                ASSERT_LT(calls, 100000);
                if (end <= pos) end = nextPieceEnd(b8, pos, wholeRest);
                const int32_t room = pick(0, 40);
                Units out(static_cast<size_t>(room));
                const UtfProgress p = k.to16(bytes.data() + pos, end - pos, out.data(), room, swap);
                ASSERT_TRUE(at8.count(pos + p.consumed)) << "stop inside a character at " << pos + p.consumed;
                if (room >= 2) {
                    ASSERT_GT(p.consumed, 0);
                }
                got16.insert(got16.end(), out.begin(), out.begin() + p.written);
                pos += p.consumed;
            }
            EXPECT_TRUE(got16 == want16);

            Bytes got8;
            pos = 0, end = 0;
            for (int calls = 0; pos < int32_t(len); ++calls) {
                ASSERT_LT(calls, 100000);
                if (end <= pos) end = nextPieceEnd(b16, pos, wholeRest);
                const int32_t room = pick(0, 40);
                Bytes out(static_cast<size_t>(room));
                const UtfProgress p = k.to8(units.data() + pos, end - pos, out.data(), room, swap);
                ASSERT_TRUE(at16.count(pos + p.consumed)) << "stop inside a character at " << pos + p.consumed;
                if (room >= 4) {
                    ASSERT_GT(p.consumed, 0);
                }
                got8.insert(got8.end(), out.begin(), out.begin() + p.written);
                pos += p.consumed;
            }
            EXPECT_TRUE(got8 == want8);
        }
    }
}

// Lengths 0..300 at every alignment, sources ending at a guard page and
// destinations with exactly the room granted ending at one too. The input is
// mostly ASCII so that the vector blocks run, start and stop everywhere, and
// the characters between the runs reach the last bytes of the input; or it
// is text of one script, so that blocks of other characters (and the
// characters they carry into the next block) meet the end of the buffers.
TEST(UtfConvert, GuardedBuffersAtEveryLengthAndAlignment) {
    const uint32_t seed = 5151;
    std::mt19937 rng(seed);
    auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
    for (int32_t len = 0; len <= 300; ++len) {
        for (uint32_t align = 0; align < 64; align += 1) {
            const bool swap = (len + align) % 2 == 1;
            // Pure ASCII, ASCII with a few other characters at random places,
            // or text of one script (every kind in turn) with a few faults.
            const bool script = pick(0, 2) == 0;
            const uint32_t others = pick(0, 3) == 0 ? 0 : pick(1, 3);
            Bytes bytes(static_cast<size_t>(len));
            for (uint8_t& c : bytes) c = uint8_t(pick(0, 0x7F));
            Units units(static_cast<size_t>(len));
            for (uint16_t& u : units) u = uint16_t(pick(0, 0x7F));
            if (script) {
                const std::vector<uint32_t> cps = scriptText(rng, size_t(len), int(len + align) % 5);
                bytes = utf8Of(cps);
                insertFaults8(rng, bytes, pick(0, 1) ? 0 : 100);
                bytes.resize(size_t(len));
                units = utf16Of(cps, false);
                insertFaults16(rng, units, pick(0, 1) ? 0 : 100, false);
                units.resize(size_t(len));
            }
            // Each other character is a single byte or unit of any value, or
            // a whole character of two to four bytes or a surrogate pair,
            // often right at the end, where a sequence may be cut.
            for (uint32_t n = 0; n < others && len > 0 && !script; ++n) {
                Bytes seq8;
                Units seq16;
                if (pick(0, 1)) {
                    seq8 = {uint8_t(pick(0x80, 0xFF))};
                    seq16 = {uint16_t(pick(0x80, 0xFFFF))};
                } else {
                    const uint32_t cp = pick(0, 2) == 0 ? pick(0x80, 0x7FF) : pick(0, 1) ? pick(0x800, 0xFFFF)
                                                                                    : pick(0x10000, 0x10FFFF);
                    appendUtf8(seq8, cp);
                    appendUtf16(seq16, cp);
                }
                const bool atEnd = pick(0, 2) == 0;
                const uint32_t at8 = atEnd ? uint32_t(std::max<int32_t>(0, len - int32_t(pick(1, uint32_t(seq8.size())))))
                                           : pick(0, uint32_t(len) - 1);
                const uint32_t at16 = atEnd ? uint32_t(len) - 1 : pick(0, uint32_t(len) - 1);
                for (size_t k = 0; k < seq8.size() && at8 + k < size_t(len); ++k) bytes[at8 + k] = seq8[k];
                for (size_t k = 0; k < seq16.size() && at16 + k < size_t(len); ++k) units[at16 + k] = seq16[k];
            }
            if (swap)
                for (uint16_t& u : units) u = swap16(u);
            const Units full16 = reference16(bytes, swap);
            const Bytes full8 = reference8(units, swap);
            // All the room needed, or less.
            const int32_t room16 = pick(0, 1) ? int32_t(full16.size()) : int32_t(pick(0, uint32_t(full16.size())));
            const int32_t room8 = pick(0, 1) ? int32_t(full8.size()) : int32_t(pick(0, uint32_t(full8.size())));
            Units want16(static_cast<size_t>(room16));
            const UtfProgress w16 = zel::scalar::utf8To16(bytes.data(), len, want16.data(), room16, swap);
            Bytes want8(static_cast<size_t>(room8));
            const UtfProgress w8 = zel::scalar::utf16To8(units.data(), len, want8.data(), room8, swap);

            for (const Kernels& k : candidates()) {
                SCOPED_TRACE(testing::Message() << k.name << " length " << len << " alignment " << align
                                                << " seed " << seed);
                GuardBuffer src8(size_t(len), GuardBuffer::kEnd, int(align));
                if (len > 0) src8.copyFrom(bytes.data(), bytes.size());
                GuardBuffer dst16(size_t(room16) * 2, GuardBuffer::kEnd, int(align & ~1u));
                dst16.fill(0);
                auto* d16 = reinterpret_cast<uint16_t*>(dst16.data());
                const UtfProgress g16 = k.to16(src8.data(), len, d16, room16, swap);
                EXPECT_EQ(g16.consumed, w16.consumed);
                EXPECT_EQ(g16.written, w16.written);
                EXPECT_TRUE(std::equal(d16, d16 + w16.written, want16.data()));
                EXPECT_TRUE(dst16.slackIntact());

                GuardBuffer src16(size_t(len) * 2, GuardBuffer::kEnd, int(align & ~1u));
                if (len > 0) src16.copyFrom(units.data(), units.size() * 2);
                GuardBuffer dst8(size_t(room8), GuardBuffer::kEnd, int(align));
                dst8.fill(0);
                const UtfProgress g8 =
                    k.to8(reinterpret_cast<const uint16_t*>(src16.data()), len, dst8.data(), room8, swap);
                EXPECT_EQ(g8.consumed, w8.consumed);
                EXPECT_EQ(g8.written, w8.written);
                EXPECT_TRUE(std::equal(dst8.data(), dst8.data() + w8.written, want8.data()));
                EXPECT_TRUE(dst8.slackIntact());
                if (HasFailure()) return;
            }
        }
    }
}

// Real-looking text of each script with faults put in at several rates:
// every variant against the reference in one call with random rooms, and
// in resumed pieces cut at random places (a piece may end inside a
// character, which then converts as the reference says), in both byte
// orders. The texts run to several blocks so that characters cross block
// edges and faults fall everywhere in a block.
TEST(UtfConvert, ScriptTextWithFaultsMatchesReference) {
    const uint32_t seed = 90210;
    std::mt19937 rng(seed);
    auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
    const size_t rates[] = {0, 4096, 500, 40};
    for (int iter = 0; iter < 400; ++iter) {
        const int kind = iter % 5;
        const bool swap = (iter / 5) % 2 == 1;
        const size_t rate = rates[(iter / 10) % 4];
        const std::vector<uint32_t> cps = scriptText(rng, pick(0, 1500), kind);
        Bytes bytes = utf8Of(cps);
        insertFaults8(rng, bytes, rate);
        Units units = utf16Of(cps, swap);
        insertFaults16(rng, units, rate, swap);
        const int32_t len8 = int32_t(bytes.size()), len16 = int32_t(units.size());
        const Units full16 = reference16(bytes, swap);
        const Bytes full8 = reference8(units, swap);
        const int32_t room16 = pick(0, 1) ? int32_t(full16.size()) : int32_t(pick(0, uint32_t(full16.size()) + 8));
        const int32_t room8 = pick(0, 1) ? int32_t(full8.size()) : int32_t(pick(0, uint32_t(full8.size()) + 8));
        Units want16(size_t(room16) + 8, 0x5A5A);
        const UtfProgress w16 = zel::scalar::utf8To16(bytes.data(), len8, want16.data(), room16, swap);
        Bytes want8(size_t(room8) + 8, 0x5A);
        const UtfProgress w8 = zel::scalar::utf16To8(units.data(), len16, want8.data(), room8, swap);
        for (const Kernels& k : candidates()) {
            SCOPED_TRACE(testing::Message() << k.name << " seed " << seed << " iteration " << iter << " kind " << kind
                                            << " fault rate " << rate << (swap ? " swapped" : ""));
            Units got16(want16.size(), 0x5A5A);
            const UtfProgress g16 = k.to16(bytes.data(), len8, got16.data(), room16, swap);
            EXPECT_EQ(g16.consumed, w16.consumed);
            EXPECT_EQ(g16.written, w16.written);
            EXPECT_TRUE(got16 == want16);
            Bytes got8(want8.size(), 0x5A);
            const UtfProgress g8 = k.to8(units.data(), len16, got8.data(), room8, swap);
            EXPECT_EQ(g8.consumed, w8.consumed);
            EXPECT_EQ(g8.written, w8.written);
            EXPECT_TRUE(got8 == want8);

            // In pieces: each call gets the rest of the input up to a random
            // cut and a random room, and resumes where the last one stopped.
            // The concatenation is the reference's, piece by piece.
            Units pieces16, ref16;
            for (int32_t pos = 0, calls = 0; pos < len8; ++calls) {
                ASSERT_LT(calls, 100000);
                const int32_t end = std::min(len8, pos + int32_t(pick(1, 300)));
                const int32_t room = int32_t(pick(0, 200));
                Units out(static_cast<size_t>(room)), ref(static_cast<size_t>(room));
                const UtfProgress p = k.to16(bytes.data() + pos, end - pos, out.data(), room, swap);
                const UtfProgress r = zel::scalar::utf8To16(bytes.data() + pos, end - pos, ref.data(), room, swap);
                ASSERT_EQ(p.consumed, r.consumed) << "at " << pos;
                ASSERT_EQ(p.written, r.written) << "at " << pos;
                pieces16.insert(pieces16.end(), out.begin(), out.begin() + p.written);
                ref16.insert(ref16.end(), ref.begin(), ref.begin() + r.written);
                pos += p.consumed;
            }
            EXPECT_TRUE(pieces16 == ref16);
            Bytes pieces8, ref8;
            for (int32_t pos = 0, calls = 0; pos < len16; ++calls) {
                ASSERT_LT(calls, 100000);
                const int32_t end = std::min(len16, pos + int32_t(pick(1, 200)));
                const int32_t room = int32_t(pick(0, 300));
                Bytes out(static_cast<size_t>(room)), ref(static_cast<size_t>(room));
                const UtfProgress p = k.to8(units.data() + pos, end - pos, out.data(), room, swap);
                const UtfProgress r = zel::scalar::utf16To8(units.data() + pos, end - pos, ref.data(), room, swap);
                ASSERT_EQ(p.consumed, r.consumed) << "at " << pos;
                ASSERT_EQ(p.written, r.written) << "at " << pos;
                pieces8.insert(pieces8.end(), out.begin(), out.begin() + p.written);
                ref8.insert(ref8.end(), ref.begin(), ref.begin() + r.written);
                pos += p.consumed;
            }
            EXPECT_TRUE(pieces8 == ref8);
            if (HasFailure()) return;
        }
    }
}

// The edges of the vector blocks: in text of each script, a fault put at
// every position of the first blocks, a four-byte form or a surrogate pair
// started at every position (so that one straddles each block end, as at
// byte 63 or unit 31), and the text cut at every length there. Every
// variant gives the reference's output, counts and stops, with ample room
// and with the room ending inside the text, in both byte orders.
TEST(UtfConvert, BlockEdgesMatchReference) {
    const uint32_t seed = 4242;
    std::mt19937 rng(seed);
    // One direction: every variant against the reference with ample room
    // and with a room that ends inside the text.
    auto same = [&](const auto& src, auto out, auto ref, auto kernel, const char* dir, bool swap, const char* what,
                    int kind, size_t at) {
        using Out = decltype(out);
        std::vector<typename Out::value_type> full(src.size() * 3 + 1);
        const int32_t n = ref(src.data(), int32_t(src.size()), full.data(), int32_t(full.size()), swap).written;
        for (int32_t room : {n, n / 2 + 1}) {
            Out want(size_t(room) + 4, 0x5A);
            const UtfProgress w = ref(src.data(), int32_t(src.size()), want.data(), room, swap);
            for (const Kernels& k : candidates()) {
                Out got(want.size(), 0x5A);
                const UtfProgress g = kernel(k)(src.data(), int32_t(src.size()), got.data(), room, swap);
                ASSERT_TRUE(g.consumed == w.consumed && g.written == w.written && got == want)
                    << k.name << " to " << dir << ": " << what << " at " << at << ", kind " << kind << ", room "
                    << room << (swap ? ", swapped" : "") << ", seed " << seed;
            }
        }
    };
    auto check = [&](const Bytes& bytes, const Units& units, bool swap, const char* what, int kind, size_t at) {
        same(bytes, Units(), zel::scalar::utf8To16, [](const Kernels& k) { return k.to16; }, "UTF-16", swap, what,
             kind, at);
        same(units, Bytes(), zel::scalar::utf16To8, [](const Kernels& k) { return k.to8; }, "UTF-8", swap, what, kind,
             at);
    };
    // Over-long, out-of-range and cut forms of each length, a stray
    // continuation byte, and the four-byte forms the reference takes
    // although a block must not: over-long (F0 8F), above 0x10FFFF with an
    // F4, F5 or F7 lead.
    static const Bytes faults8[] = {{0x80}, {0xFF}, {0xC1, 0xBF}, {0xE0, 0x9F, 0x80}, {0xED, 0xA0, 0x80},
                                    {0xF4, 0x90, 0x80, 0x80}, {0xF0, 0x9F, 0x98}, {0xE4, 0xB8}, {0xF8, 0x88, 0x80, 0x80, 0x80},
                                    {0xF0, 0x8F, 0xBF, 0xBF}, {0xF5, 0x80, 0x80, 0x80}, {0xF7, 0xBF, 0xBF, 0xBF}, {0xBF, 0xBF}};
    for (int kind = 0; kind < 5; ++kind) {
        const std::vector<uint32_t> cps = scriptText(rng, 120, kind);
        for (const bool swap : {false, true}) {
            const Bytes text8 = utf8Of(cps);
            const Units text16 = utf16Of(cps, swap);
            for (size_t at = 0; at < 140 && at <= text8.size(); ++at) {
                // A fault at byte `at` (cutting whatever character is there).
                Bytes b = text8;
                const Bytes& f = faults8[at % std::size(faults8)];
                b.insert(b.begin() + ptrdiff_t(at), f.begin(), f.end());
                Units u = text16;
                if (at < u.size()) u[at] = swap ? swap16(uint16_t(0xD800 + at % 0x800)) : uint16_t(0xD800 + at % 0x800);
                check(b, u, swap, "fault", kind, at);
                // A four-byte form at byte `at`, a pair at unit `at`.
                Bytes b4 = text8;
                Bytes emoji;
                appendUtf8(emoji, 0x1F600 + uint32_t(at));
                b4.insert(b4.begin() + ptrdiff_t(at), emoji.begin(), emoji.end());
                Units u4 = text16;
                Units pair;
                appendUtf16(pair, 0x10000 + uint32_t(at) * 0x1234);
                if (swap)
                    for (uint16_t& x : pair) x = swap16(x);
                u4.insert(u4.begin() + ptrdiff_t(std::min(at, u4.size())), pair.begin(), pair.end());
                check(b4, u4, swap, "four-byte form or pair", kind, at);
                // The text cut at `at`.
                check(Bytes(text8.begin(), text8.begin() + ptrdiff_t(at)),
                      Units(text16.begin(), text16.begin() + ptrdiff_t(std::min(at, text16.size()))), swap, "cut",
                      kind, at);
                if (HasFailure()) return;
            }
        }
    }
}

// A surrogate pair whose high unit ends a 32-unit block (unit 31 or 63) and
// whose low unit starts the next, in text of one- and two-byte characters,
// of pairs alone, and of three-byte characters, with every room from none
// to all: a block writes the whole pair or none of it, so each room stops
// where the reference stops, and nothing past the written bytes changes.
TEST(UtfConvert, PairAcrossBlockEndWithEveryRoom) {
    const uint32_t emoji = 0x1F60A;
    const std::vector<std::vector<uint32_t>> fillers = {{'a', 'b', ' '}, {0xE9, 'x'}, {0x416, 0x44F, ' '},
                                                        {0x1F600, 'q'}, {0x4E2D, 'z'}, {0x1F643}};
    for (size_t f = 0; f < fillers.size(); ++f) {
        for (const size_t at : {30u, 31u, 62u, 63u}) {
            std::vector<uint32_t> cps;
            Units probe;
            while (probe.size() < at) {
                const uint32_t cp = fillers[f][cps.size() % fillers[f].size()];
                if (cp > 0xFFFF && probe.size() + 2 > at) {
                    cps.push_back('.');
                    appendUtf16(probe, '.');
                    continue;
                }
                cps.push_back(cp);
                appendUtf16(probe, cp);
            }
            cps.push_back(emoji); // its high unit at unit `at`
            for (int k = 0; k < 40; ++k) cps.push_back(fillers[f][size_t(k) % fillers[f].size()]);
            for (const bool swap : {false, true}) {
                const Units units = utf16Of(cps, swap);
                const Bytes full = reference8(units, swap);
                for (int32_t room = 0; room <= int32_t(full.size()); ++room)
                    ASSERT_TRUE(to8AsReference(units, room, swap))
                        << "filler " << f << ", pair at unit " << at << ", room " << room << (swap ? ", swapped" : "");
            }
        }
    }
}

// Inputs that end right at a guard page, in text whose blocks the vector
// loops take whole (ASCII, two-byte letters and surrogate pairs with no
// three-byte unit; CJK; everything mixed), cut at every length: nothing past
// the last unit or byte is read, and the output is the reference's.
TEST(UtfConvert, ScriptTextEndingAtGuardPage) {
    const uint32_t seed = 6061;
    std::mt19937 rng(seed);
    auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
    auto charOf = [&](int kind) -> uint32_t {
        if (kind == 4) kind = int(pick(0, 3));
        switch (kind) {
        case 0: return pick(0, 4) ? pick('a', 'z') : pick(0x1F300, 0x1F64F);
        case 1: return pick(0, 4) ? pick(0x410, 0x44F) : pick(0, 1) ? uint32_t(' ') : pick(0x1F300, 0x1F64F);
        case 2: return pick(0, 6) ? pick(0xC0, 0xFF) : pick(0, 1) ? pick('a', 'z') : pick(0x10000, 0x10FFFF);
        default: return pick(0, 3) ? pick(0x4E00, 0x9FA5) : pick('a', 'z');
        }
    };
    for (int kind = 0; kind < 5; ++kind) {
        std::vector<uint32_t> cps;
        while (cps.size() < 260) cps.push_back(charOf(kind));
        for (const bool swap : {false, true}) {
            const Units all16 = utf16Of(cps, swap);
            const Bytes all8 = utf8Of(cps);
            for (size_t len = 0; len <= 200; ++len) {
                const Units units(all16.begin(), all16.begin() + ptrdiff_t(len));
                const Bytes bytes(all8.begin(), all8.begin() + ptrdiff_t(len));
                const Bytes want8 = reference8(units, swap);
                const Units want16 = reference16(bytes, swap);
                GuardBuffer src16(len * 2), src8(len);
                src16.copyFrom(units.data(), len * 2);
                src8.copyFrom(bytes.data(), len);
                for (const Kernels& k : candidates()) {
                    Bytes got8(want8.size() + 1, 0x5A);
                    const UtfProgress g8 = k.to8(reinterpret_cast<const uint16_t*>(src16.data()), int32_t(len),
                                                 got8.data(), int32_t(want8.size()), swap);
                    Units got16(want16.size() + 1, 0x5A5A);
                    const UtfProgress g16 = k.to16(src8.data(), int32_t(len), got16.data(), int32_t(want16.size()), swap);
                    ASSERT_TRUE(g8.consumed == int32_t(len) && g8.written == int32_t(want8.size()) &&
                                std::equal(want8.begin(), want8.end(), got8.begin()) && got8.back() == 0x5A)
                        << k.name << " to UTF-8: kind " << kind << ", length " << len << (swap ? ", swapped" : "");
                    ASSERT_TRUE(g16.consumed == int32_t(len) && g16.written == int32_t(want16.size()) &&
                                std::equal(want16.begin(), want16.end(), got16.begin()) && got16.back() == 0x5A5A)
                        << k.name << " to UTF-16: kind " << kind << ", length " << len << (swap ? ", swapped" : "");
                }
            }
        }
    }
}

// UTF-8 text whose kind changes after the first block: a run of one kind
// (ASCII, two-, three- or four-byte characters, with a space now and then)
// ending at every byte from 56 to 72, so that its last character ends
// before, at or after byte 64 and carries into the next block, then a run
// of another kind. Each text is also tried with a fault put at each byte
// around the change, and with the room ending just before and after the
// units of the first run. Every variant gives the reference's output,
// counts and stops, in both byte orders.
TEST(UtfConvert, BlockKindChangesMatchReference) {
    const uint32_t firstOfKind[] = {'a', 0x430, 0x4E00, 0x1F600};
    auto run = [&](int kind, size_t bytes, uint32_t salt) {
        Bytes b;
        for (uint32_t n = 0; b.size() < bytes; ++n) appendUtf8(b, n % 7 == 6 ? ' ' : firstOfKind[kind] + (n * 5 + salt) % 26);
        return b;
    };
    static const Bytes faults[] = {{0x80}, {0xC3}, {0xC1, 0x81}, {0xE0, 0x80, 0x80}, {0xE4, 0xB8}, {0xF0, 0x8F, 0x80, 0x80},
                                   {0xF4, 0x90, 0x80, 0x80}, {0xF7, 0xBF, 0xBF, 0xBF}, {0xF8, 0x88, 0x80, 0x80, 0x80}, {0xFF}};
    auto check = [&](const Bytes& text, int32_t firstUnits, const char* what, size_t at) {
        for (const bool swap : {false, true}) {
            const int32_t n = int32_t(reference16(text, swap).size());
            for (int32_t room : {n, firstUnits - 1, firstUnits, firstUnits + 1}) {
                if (room < 0) continue;
                ASSERT_TRUE(to16AsReference(text, room, swap)) << what << " at " << at << ", " << text.size()
                                                                << " bytes, room " << room << (swap ? ", swapped" : "");
            }
        }
    };
    for (int first = 0; first < 4; ++first)
        for (int second = 0; second < 4; ++second)
            for (size_t cut = 56; cut <= 72; ++cut) {
                SCOPED_TRACE(testing::Message() << "kinds " << first << " then " << second);
                const Bytes head = run(first, cut, uint32_t(cut));
                Bytes text = head;
                const Bytes tail = run(second, 200, 3);
                text.insert(text.end(), tail.begin(), tail.end());
                const int32_t headUnits = int32_t(reference16(head, false).size());
                check(text, headUnits, "no fault", 0);
                for (size_t at = head.size() - 4; at <= head.size() + 4; ++at) {
                    Bytes bad = text;
                    const Bytes& f = faults[(at + cut) % std::size(faults)];
                    bad.insert(bad.begin() + ptrdiff_t(at), f.begin(), f.end());
                    check(bad, headUnits, "fault", at);
                    if (HasFailure()) return;
                }
            }
}

// Text of one kind, or of one kind and then a few bytes of another, of
// every length up to 200, flush against a guard page, converted into a room
// that ends at one too: the blocks that look one to three bytes past their
// end must stop looking before the input does, and units computed past the
// last character must not stay in the room (what follows a block is too
// short to write over them). Both ample room and the room the reference
// fills exactly.
TEST(UtfConvert, BlocksStopAtTheEndOfTheInput) {
    const uint32_t firstOfKind[] = {'a', 0xE9, 0x430, 0x4E00, 0x1F600};
    auto run = [&](int kind, size_t bytes) {
        Bytes b;
        for (uint32_t n = 0; b.size() < bytes; ++n) appendUtf8(b, n % 9 == 8 ? ' ' : firstOfKind[kind] + n % 20);
        return b;
    };
    for (int kind = 0; kind < 5; ++kind)
        for (int then = 0; then < 5; ++then)
            for (const size_t tailLen : {size_t(0), size_t(7), size_t(13), size_t(22)}) {
                if (tailLen == 0 && then > 0) continue;
                const Bytes tail = run(then, tailLen);
                for (size_t len = tail.size(); len <= 200; ++len) {
                    Bytes bytes = run(kind, len - tail.size());
                    bytes.insert(bytes.end(), tail.begin(), tail.end());
                    const int32_t n = int32_t(bytes.size());
                    const Units want = reference16(bytes, false);
                    GuardBuffer src(bytes.size(), GuardBuffer::kEnd);
                    if (n > 0) src.copyFrom(bytes.data(), bytes.size());
                    for (const int32_t room : {int32_t(want.size()), n + 1}) {
                        GuardBuffer dst(size_t(room) * 2, GuardBuffer::kEnd);
                        auto* d = reinterpret_cast<uint16_t*>(dst.data());
                        for (const Kernels& k : candidates()) {
                            dst.fill(0x5A);
                            const UtfProgress g = k.to16(src.data(), n, d, room, false);
                            // The room past the units written is left as it was.
                            ASSERT_TRUE(g.consumed == n && g.written == int32_t(want.size()) &&
                                        std::equal(want.begin(), want.end(), d) &&
                                        std::all_of(d + want.size(), d + room, [](uint16_t u) { return u == 0x5A5A; }))
                                << k.name << ": kind " << kind << " then " << then << ", " << n << " bytes, room "
                                << room;
                        }
                    }
                }
            }
}

// Longer text, where whole blocks may store past their own units because
// later units are bound to be written over the extra ones: text of one kind
// followed by a tail of another, the tail of three-byte forms (the fewest
// units for its bytes) or of emoji, at every length over the range where the
// last such blocks fall, converted with ample room, the room the reference
// fills exactly and rooms that end the call one to a hundred units early.
// The room past the units written must be left as it was.
TEST(UtfConvert, LongTextLeavesTheRoomPastItsUnits) {
    const uint32_t firstOfKind[] = {'a', 0xE9, 0x430, 0x4E00, 0x1F600};
    auto run = [&](int kind, size_t bytes, Bytes& b) {
        for (uint32_t n = 0; b.size() < bytes; ++n) appendUtf8(b, n % 11 == 10 ? ' ' : firstOfKind[kind] + n % 20);
    };
    for (int kind = 0; kind < 5; ++kind)
        for (const int tailKind : {3, 4})
            for (const size_t tailLen : {size_t(0), size_t(90), size_t(180), size_t(270)})
                for (size_t len = tailLen + 64; len <= tailLen + 420; len += 1 + (len % 3 == 0)) {
                    Bytes bytes;
                    run(kind, len - tailLen, bytes);
                    run(tailKind, len, bytes);
                    const int32_t units = int32_t(reference16(bytes, false).size());
                    for (const int32_t room : {int32_t(bytes.size()) + 1, units, units - 1, units - 2, units - 33,
                                               units - 64, units - 65, units - 66, units - 100}) {
                        if (room < 0) continue;
                        ASSERT_TRUE(to16AsReference(bytes, room, (len & 1) != 0))
                            << "kind " << kind << " then " << tailKind << ", " << bytes.size() << " bytes, room "
                            << room;
                    }
                }
}

// UTF-16 text whose 32-unit blocks change kind: ASCII ('a'), letters below
// 0x800 among ASCII ('2'), CJK among ASCII ('3'), letters below 0x800 with
// a three-byte dash or quote ('m'), and blocks with a surrogate pair ('p')
// or a lone low or high surrogate ('l', 'h'), or a pair whose high unit
// ends the block ('q'), each sequence started 0, 1 or 17 units into
// the first block so that the change falls inside a block as well as at
// its end. Every block sequence is converted with ample room and with the
// room ending one byte before, at and after the bytes of each block, in
// both byte orders; every variant gives the reference's bytes, counts and
// stops, and leaves the room past its bytes alone.
TEST(UtfConvert, Utf16BlockKindChangesMatchReference) {
    auto block = [](char kind, uint32_t salt) {
        std::vector<uint32_t> cps;
        for (uint32_t j = 0; cps.size() < 32; ++j) {
            const uint32_t v = (j * 7 + salt) % 26;
            const bool space = j % 6 == 5;
            switch (kind) {
            case 'a': cps.push_back(space ? ' ' : 'a' + v); break;
            case '2': cps.push_back(space ? ' ' : 0x430 + v); break;
            case '3': cps.push_back(space ? ' ' : 0x4E00 + v * 97); break;
            case 'm': cps.push_back(j == salt % 32 ? (salt & 1 ? 0x2014 : 0x201C) : space ? ' ' : 0x430 + v); break;
            default: cps.push_back(space ? ' ' : 0x430 + v); break;
            }
        }
        return cps;
    };
    static const char* const sequences[] = {"22m22", "2m2m2m", "m2222", "2222m", "33a33", "3232", "a2m3a",
                                            "mm2p2m", "2m2l2", "a3a2a", "3m3m", "22p3", "m3l2",
                                            "3h3", "2h2m", "3q3", "2q2m", "mq3"};
    for (const char* seq : sequences)
        for (const size_t lead : {size_t(0), size_t(1), size_t(17)}) {
            std::vector<uint32_t> cps(lead, 'x');
            for (size_t b = 0; seq[b] != 0; ++b) {
                std::vector<uint32_t> c = block(seq[b], uint32_t(b * 11 + lead));
                cps.insert(cps.end(), c.begin(), c.end());
            }
            for (const bool swap : {false, true}) {
                Units units = utf16Of(cps, swap);
                // Pairs and lone surrogates go into their blocks here, where
                // units stand one for one with the characters above.
                for (size_t b = 0; seq[b] != 0; ++b) {
                    const size_t at = lead + b * 32 + 9 + b % 20;
                    if (seq[b] == 'p') {
                        units[at] = swap ? swap16(0xD83D) : 0xD83D;
                        units[at + 1] = swap ? swap16(uint16_t(0xDE00 + b)) : uint16_t(0xDE00 + b);
                    } else if (seq[b] == 'q' && seq[b + 1] != 0) {
                        const size_t high = lead + b * 32 + 31;
                        units[high] = swap ? swap16(0xD83E) : 0xD83E;
                        units[high + 1] = swap ? swap16(uint16_t(0xDD00 + b)) : uint16_t(0xDD00 + b);
                    } else if (seq[b] == 'l' || seq[b] == 'h') {
                        const uint16_t lone = uint16_t((seq[b] == 'l' ? 0xDC00 : 0xD800) + b);
                        units[at] = swap ? swap16(lone) : lone;
                    }
                }
                const Bytes full = reference8(units, swap);
                std::vector<int32_t> rooms = {int32_t(full.size()), int32_t(full.size()) + 5};
                for (size_t end = lead; end <= units.size(); end += 32) {
                    const int32_t upTo = int32_t(reference8(Units(units.begin(), units.begin() + ptrdiff_t(end)), swap).size());
                    for (const int32_t r : {upTo - 1, upTo, upTo + 1})
                        if (r >= 0) rooms.push_back(r);
                }
                for (const int32_t room : rooms)
                    ASSERT_TRUE(to8AsReference(units, room, swap))
                        << "blocks " << seq << " after " << lead << " units, room " << room << (swap ? ", swapped" : "");
            }
        }
}

// UTF-16 text of one block kind over 8 blocks of 32 units: letters below
// 0x800 among ASCII ('2'), CJK among ASCII ('3'), CJK alone ('C'), letters
// below 0x800 with a three-byte dash ('m'), and ASCII ('q') or letters
// below 0x800 ('Q') with a surrogate pair across every block end (so that
// each block but the first starts with the low unit of a pair the block
// before wrote). The whole blocks may
// store whole vectors, past their own bytes, only where the rest of the
// call overwrites those bytes: every room from none to all with all the
// input, and every length from 64 to all with ample room, must give the
// reference's bytes and counts and leave the room past the bytes alone.
TEST(UtfConvert, Utf16BlocksLeaveTheRoomPastTheirBytesAlone) {
    auto text = [](char kind) {
        Units u;
        for (uint32_t j = 0; u.size() < 8 * 32; ++j) {
            const uint32_t v = (j * 7) % 26;
            const bool space = j % 6 == 5;
            switch (kind) {
            case '2': appendUtf16(u, space ? ' ' : 0x430 + v); break;
            case '3': appendUtf16(u, space ? ' ' : 0x4E00 + v * 97); break;
            case 'C': appendUtf16(u, 0x4E00 + v * 97); break;
            case 'm': appendUtf16(u, j % 29 == 3 ? 0x2014 : space ? ' ' : 0x430 + v); break;
            default:
                if (u.size() % 32 == 31) appendUtf16(u, 0x1F600 + v);
                else appendUtf16(u, kind == 'Q' ? 0x430 + v : space ? ' ' : 'a' + v);
                break;
            }
        }
        return u;
    };
    for (const char kind : {'2', '3', 'C', 'm', 'q', 'Q'})
        for (const bool swap : {false, true}) {
            Units units = text(kind);
            if (swap)
                for (uint16_t& x : units) x = swap16(x);
            const int32_t full = int32_t(reference8(units, swap).size());
            for (int32_t room = 0; room <= full + 64; ++room)
                ASSERT_TRUE(to8AsReference(units, room, swap))
                    << "kind " << kind << ", room " << room << (swap ? ", swapped" : "");
            for (size_t len = 64; len <= units.size(); ++len) {
                const Units cut(units.begin(), units.begin() + ptrdiff_t(len));
                const int32_t need = int32_t(reference8(cut, swap).size());
                for (const int32_t room : {need, need + 64})
                    ASSERT_TRUE(to8AsReference(cut, room, swap))
                        << "kind " << kind << ", " << len << " units, room " << room << (swap ? ", swapped" : "");
            }
        }
}
