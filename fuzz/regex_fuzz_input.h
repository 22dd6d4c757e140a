// Shared by the regular-expression fuzz targets: splits a fuzz input into
// the settings, the pattern, a template and the text, and places each part
// in a heap block of exactly its size, so that the sanitizer reports any
// read or write outside it.
#ifndef ZELCH_FUZZ_REGEX_FUZZ_INPUT_H
#define ZELCH_FUZZ_REGEX_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zelfuzz {

// Patterns and texts are kept short and the match limit small so that a run
// never spends long in backtracking.
inline constexpr size_t kMaxPattern = 48;
inline constexpr size_t kMaxTemplate = 32;
inline constexpr size_t kMaxText = 12;           // patterns with quantifiers
inline constexpr size_t kMaxPlainText = 4096;     // patterns without any
inline constexpr int32_t kMatchLimit = 300;

// Layout: byte 0 options (bits: i m s x g), byte 1 format and capacities,
// byte 2 pattern length, byte 3 template length, then the pattern, the
// template and the text.
struct Input {
    std::string options;
    int32_t format = 1;
    int32_t capacity = 1;     // records the caller provides
    int32_t roomFraction = 0; // destination room: 0 ample, else text * k / 8 + 1
    std::string pattern;
    std::string tmpl;
    const uint8_t* text = nullptr;
    size_t textLen = 0;
};

inline bool split(const uint8_t* data, size_t size, Input* in) {
    if (size < 4) return false;
    static const char kLetters[] = {'i', 'm', 's', 'x', 'g'};
    for (int b = 0; b < 5; ++b)
        if (data[0] & (1u << b)) in->options += kLetters[b];
    in->format = data[1] & 1;
    static const int32_t kCapacities[] = {1, 2, 3, 4, 7, 16, 64, 1000};
    in->capacity = kCapacities[(data[1] >> 1) & 7];
    in->roomFraction = data[1] >> 4;
    const size_t patLen = data[2] % (kMaxPattern + 1);
    const size_t tmplLen = data[3] % (kMaxTemplate + 1);
    size_t at = 4;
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
    // work, so a pattern such as '(?:a+)+b' takes time exponential in the
    // text length (seconds at 14 bytes): texts stay short unless the pattern
    // has no quantifier, which leaves long texts to the prefilter scans.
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
    explicit Exact(size_t n) : p(static_cast<uint8_t*>(std::malloc(n ? n : 1))) { std::memset(p, 0xCD, n ? n : 1); }
    ~Exact() { std::free(p); }
    Exact(const Exact&) = delete;
    Exact& operator=(const Exact&) = delete;
};

} // namespace zelfuzz

#endif
