// Shared by the regular-expression fuzz targets: splits a fuzz input into
// the settings, the pattern, a template and the text, and places each part
// in a heap block of exactly its size, so that the sanitizer reports any
// read or write outside it. Caller memory the library writes (programs,
// templates, record arrays, destinations) is filled with kFill (0xCD)
// first, so that a record or byte reported as written but never set shows.
#ifndef ZELCH_FUZZ_REGEX_FUZZ_INPUT_H
#define ZELCH_FUZZ_REGEX_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/isa.h"

// A failed check names itself and aborts.
#define RX_CHECK(cond)                                                                                       \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", __FILE__, __LINE__, #cond);               \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

namespace zelfuzz {

inline constexpr uint8_t kFill = 0xCD;

// Patterns stay short; texts may be long enough for the backtracking to
// take unbounded time ('(?:a*)*b' on 30 letters), so that the fuzzers can
// find such cases: the per-input time bound reports them as hangs. Texts
// of quantified patterns reach past 1 KiB, where the one-pass matcher
// takes its runs 16 bytes a step (kOnePassVectorText in regex/onepass.h);
// texts of patterns without quantifiers past 4 KiB, where the search of a
// caseless leading literal chooses its rare bytes (prefilter.h). libFuzzer
// takes inputs that long from seeds of that size or with -max_len.
inline constexpr size_t kMaxPattern = 48;
inline constexpr size_t kMaxTemplate = 32;
inline constexpr size_t kMaxText = 1536;         // patterns with quantifiers
inline constexpr size_t kMaxPlainText = 8192;    // patterns without any

// Layout: byte 0 options (bits: i m s x g), byte 1 format and capacities,
// byte 2 pattern length, byte 3 template length, byte 4 the match limit
// (bits 0-1) and the instruction-set level (bits 2-3), then the pattern,
// the template and the text.
struct Input {
    std::string options;
    int32_t format = 1;
    int32_t capacity = 1;     // records the caller provides
    int32_t roomFraction = 0; // destination room: 0 ample, else text * k / 8 + 1
    int32_t matchLimit = 10000;
    int level = 0;            // zel::IsaLevel the calls run at (see AtLevel)
    std::string pattern;
    std::string tmpl;
    const uint8_t* text = nullptr;
    size_t textLen = 0;
};

inline bool split(const uint8_t* data, size_t size, Input* in) {
    if (size < 5) return false;
    static const char kLetters[] = {'i', 'm', 's', 'x', 'g'};
    for (int b = 0; b < 5; ++b)
        if (data[0] & (1u << b)) in->options += kLetters[b];
    in->format = data[1] & 1;
    static const int32_t kCapacities[] = {1, 2, 3, 4, 7, 16, 64, 1000};
    in->capacity = kCapacities[(data[1] >> 1) & 7];
    in->roomFraction = data[1] >> 4;
    const size_t patLen = data[2] % (kMaxPattern + 1);
    const size_t tmplLen = data[3] % (kMaxTemplate + 1);
    static const int32_t kLimits[] = {10000, 300, 50, 100000};
    in->matchLimit = kLimits[data[4] & 3];
    in->level = (data[4] >> 2) & 3;
    size_t at = 5;
    if (size - at < patLen + tmplLen) return false;
    in->pattern.assign(reinterpret_cast<const char*>(data + at), patLen);
    at += patLen;
    in->tmpl.assign(reinterpret_cast<const char*>(data + at), tmplLen);
    at += tmplLen;
    // Zero-terminated strings end at their first zero byte.
    in->pattern.resize(std::strlen(in->pattern.c_str()));
    in->tmpl.resize(std::strlen(in->tmpl.c_str()));
    in->text = data + at;
    in->textLen = size - at;
    // The match limit bounds the nesting of the backtracking, not its total
    // work, so a pattern such as '(?:a+)+b' can take time exponential in the
    // text length: such inputs are hangs the time bound reports.
    const bool quantified = in->pattern.find_first_of("*+?{") != std::string::npos;
    return in->textLen <= (quantified ? kMaxText : kMaxPlainText);
}

// A heap copy of exactly n bytes (at least one byte is allocated, so that an
// empty text still has a valid address; it is never read).
struct Exact {
    uint8_t* p;
    explicit Exact(const void* src, size_t n) : p(static_cast<uint8_t*>(std::malloc(n ? n : 1))) {
        if (n) std::memcpy(p, src, n);
    }
    // Uninitialised memory is filled with 0xCD, so that a record or a
    // program field the library should have set and did not shows.
    explicit Exact(size_t n) : p(static_cast<uint8_t*>(std::malloc(n ? n : 1))) { std::memset(p, kFill, n ? n : 1); }
    // The first index in [from, to) that does not hold kFill, or -1.
    long firstChanged(size_t from, size_t to) const {
        for (size_t i = from; i < to; ++i)
            if (p[i] != kFill) return long(i);
        return -1;
    }
    ~Exact() { std::free(p); }
    Exact(const Exact&) = delete;
    Exact& operator=(const Exact&) = delete;
};

// Runs the calls in its scope at an instruction-set level (the string
// kernels the prefilters and the replacement use are chosen at run time); a
// level above the detected one is refused and leaves the detected level.
class AtLevel {
public:
    explicit AtLevel(int level) { zel::setIsaLevelForTesting(zel::IsaLevel(level)); }
    ~AtLevel() { zel::restoreIsaLevel(); }
    AtLevel(const AtLevel&) = delete;
    AtLevel& operator=(const AtLevel&) = delete;
};

} // namespace zelfuzz

#endif
