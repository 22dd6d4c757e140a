// TEST-ONLY. The plain loops that the substring searches are checked
// against: every candidate position in order, compared byte by byte under a
// byte rule, exact or with the ASCII letters folded. The folding rule is
// written here on its own, apart from the library's, so that a fault in
// that rule cannot hide in the oracle too.
#ifndef ZELCH_TESTS_FIND_ORACLE_H
#define ZELCH_TESTS_FIND_ORACLE_H

#include <cstdint>

namespace zeltest {

// Byte rules: what a byte is compared as.
struct ExactBytes {
    uint8_t operator()(uint8_t c) const { return c; }
};
struct AsciiFolded {
    uint8_t operator()(uint8_t c) const { return c >= 'A' && c <= 'Z' ? uint8_t(c + 32) : c; }
};

template <class Rule = ExactBytes>
bool plainEqual(const uint8_t* a, const uint8_t* b, int32_t n, Rule rule = Rule()) {
    for (int32_t i = 0; i < n; ++i)
        if (rule(a[i]) != rule(b[i])) return false;
    return true;
}

// The first / last position of the needle nd[0..m) in s[0..n), or -1 when
// it does not occur or is empty.
template <class Rule = ExactBytes>
int32_t plainFirst(const uint8_t* s, int32_t n, const uint8_t* nd, int32_t m, Rule rule = Rule()) {
    if (m == 0) return -1;
    for (int32_t i = 0; i + m <= n; ++i)
        if (plainEqual(s + i, nd, m, rule)) return i;
    return -1;
}

template <class Rule = ExactBytes>
int32_t plainLast(const uint8_t* s, int32_t n, const uint8_t* nd, int32_t m, Rule rule = Rule()) {
    if (m == 0) return -1;
    for (int32_t i = n - m; i >= 0; --i)
        if (plainEqual(s + i, nd, m, rule)) return i;
    return -1;
}

} // namespace zeltest

#endif
