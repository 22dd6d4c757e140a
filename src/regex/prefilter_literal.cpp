// The literal searches of prefilter_literal.h.
#include "regex/prefilter_literal.h"

#include "strings/ascii.h"
#include "strings/find_char.h"

namespace zel::rx {

namespace {

constexpr int32_t kFirstWindow = 64;
constexpr int32_t kLargestWindow = 1 << 20;

// Bytes 1 .. len-1 of the literal at t (the first byte is already known to
// be equal, in either case).
bool restEquals(const uint8_t* t, const Literal& lit) {
    for (int32_t i = 1; i < lit.len; ++i)
        if (ascii::toUpper(t[i]) != ascii::toUpper(lit.bytes[i])) return false;
    return true;
}

// First index in t[0..n) of either case of the letter c, or -1.
int32_t scanEitherCaseForward(const uint8_t* t, int32_t n, uint8_t c) {
    const uint8_t lower = ascii::toLower(c), upper = ascii::toUpper(c);
    int32_t from = 0, window = kFirstWindow;
    while (from < n) {
        const int32_t w = n - from < window ? n - from : window;
        const int32_t a = scanForward(t + from, w, lower);
        const int32_t b = scanForward(t + from, a < 0 ? w : a, upper);
        if (b >= 0) return from + b;
        if (a >= 0) return from + a;
        from += w;
        if (window < kLargestWindow) window *= 2;
    }
    return -1;
}

// Last index in t[0..n) of either case of the letter c, or -1.
int32_t scanEitherCaseReverse(const uint8_t* t, int32_t n, uint8_t c) {
    const uint8_t lower = ascii::toLower(c), upper = ascii::toUpper(c);
    int32_t to = n, window = kFirstWindow;
    while (to > 0) {
        const int32_t w = to < window ? to : window;
        const int32_t base = to - w;
        const int32_t a = scanReverse(t + base, w, lower);
        const int32_t after = a < 0 ? 0 : a + 1;
        const int32_t b = scanReverse(t + base + after, w - after, upper);
        if (b >= 0) return base + after + b;
        if (a >= 0) return base + a;
        to = base;
        if (window < kLargestWindow) window *= 2;
    }
    return -1;
}

} // namespace

int32_t ownFindCaselessLiteral(const uint8_t* t, int32_t n, const Literal& lit) {
    const int32_t candidates = n - lit.len + 1;
    const bool letter = ascii::isLetter(lit.first);
    int32_t from = 0;
    while (from < candidates) {
        const int32_t i = letter ? scanEitherCaseForward(t + from, candidates - from, lit.first)
                                 : scanForward(t + from, candidates - from, lit.first);
        if (i < 0) return -1;
        const int32_t at = from + i;
        if (restEquals(t + at, lit)) return at;
        from = at + 1;
    }
    return -1;
}

int32_t ownFindCaselessLiteralLast(const uint8_t* t, int32_t n, const Literal& lit) {
    const bool letter = ascii::isLetter(lit.first);
    int32_t candidates = n - lit.len + 1;
    while (candidates > 0) {
        const int32_t at = letter ? scanEitherCaseReverse(t, candidates, lit.first) : scanReverse(t, candidates, lit.first);
        if (at < 0) return -1;
        if (restEquals(t + at, lit)) return at;
        candidates = at;
    }
    return -1;
}

} // namespace zel::rx
