// The literal searches of prefilter_literal.h.
#include "regex/prefilter_literal.h"

#include "strings/ascii.h"
#include "strings/find_caseless.h"

namespace zel::rx {

int32_t ownByteRank(uint8_t b) {
    static const char kCommon[] = " etaoinshrdlcumwfgypb,.v\nk"; // most frequent first
    for (int32_t k = 0; kCommon[k] != 0; ++k)
        if (uint8_t(kCommon[k]) == b) return 1000 - 30 * k;
    if (b >= 'A' && b <= 'Z') return 200;
    if (b >= '0' && b <= '9') return 150;
    if (b >= 0x80) return 120;
    if (b == 'x' || b == 'j' || b == 'q' || b == 'z') return 100;
    if (b < 0x20) return 20;
    return 60; // the other punctuation
}

namespace {

bool equalCaseless(const uint8_t* a, const uint8_t* b, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (ascii::toLower(a[i]) != ascii::toLower(b[i])) return false;
    return true;
}

} // namespace

// The caseless scans of src/strings: both cases of the needle's first and
// last byte filtered 16 to 64 positions at a time, the same a..z ~ A..Z
// rule. A literal of four bytes or more is scanned for the stretch between
// its two rarest letters (both cases of a letter counted together), which
// leaves far fewer candidates than its own first and last byte ('s' and
// 's' of "sherlock holmes"); the rest is compared at each one.
// An OP_CHAR's byte lives in the literal itself.
int32_t ownFindCaselessLiteral(const uint8_t* t, int32_t n, const Literal& lit) {
    const uint8_t* needle = lit.bytes != nullptr ? lit.bytes : &lit.first;
    const int32_t m = lit.len;
    if (m < 4 || n < m) return findCaselessForward(t, n, needle, m);
    int32_t a = 0, b = m - 1, best = 1 << 30;
    for (int32_t i = 0; i < m; ++i)
        for (int32_t j = i + 1; j < m; ++j) {
            const int32_t r = ownByteRank(ascii::toLower(needle[i])) + ownByteRank(ascii::toLower(needle[j]));
            if (r < best) {
                best = r;
                a = i;
                b = j;
            }
        }
    if (a == 0 && b == m - 1) return findCaselessForward(t, n, needle, m);
    const int32_t part = b - a + 1;
    const int32_t limit = n - (m - 1 - b); // where the stretch must end
    for (int32_t from = a; from + part <= limit;) {
        const int32_t r = findCaselessForward(t + from, limit - from, needle + a, part);
        if (r < 0) return -1;
        const int32_t at = from + r - a;
        if (equalCaseless(t + at, needle, a) && equalCaseless(t + at + b + 1, needle + b + 1, m - 1 - b)) return at;
        from += r + 1;
    }
    return -1;
}

int32_t ownFindCaselessLiteralLast(const uint8_t* t, int32_t n, const Literal& lit) {
    return findCaselessReverse(t, n, lit.bytes != nullptr ? lit.bytes : &lit.first, lit.len);
}

} // namespace zel::rx
