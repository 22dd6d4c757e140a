// The lexer of the pattern syntax: the readers of the tokens that the
// compiler's pre-scan, its main pass and the bracket parser all meet, so
// that each token has one definition of where it ends and what it means.
// Every reader looks at the zero-terminated pattern one byte at a time and
// stops at the terminating zero, so none reads past the pattern.
//
//   quoteEnd         "\Q...\E": the "\E" (or the zero)
//   escapeLength     an escape other than "\Q": its bytes
//   hexEscape        "\xHH" / "\x{H...}": value and end
//   controlValue     "\cX": the byte it stands for
//   lineCommentEnd   "#..." in extended mode: after its newline
//   groupCommentEnd  "(?#...)": its ")" (or the zero)
//   optionLetters    the letters of "(?imsx-imsx)" / "(?imsx-imsx:"
//   isXSpace         white space that extended mode skips
//   isPosixDelimiter the ":", "." or "=" after "[" inside a bracket
#ifndef ZELCH_REGEX_SYNTAX_H
#define ZELCH_REGEX_SYNTAX_H

#include <stdint.h>

#include "regex/program.h"

namespace zel::rx::syntax {

constexpr bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }
constexpr bool isHex(uint8_t c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
constexpr uint32_t hexValue(uint8_t c) {
    return isDigit(c) ? uint32_t(c - '0') : (c >= 'a' ? uint32_t(c - 'a' + 10) : uint32_t(c - 'A' + 10));
}
constexpr bool isXSpace(uint8_t c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
constexpr bool isPosixDelimiter(uint8_t c) { return c == ':' || c == '.' || c == '='; }

// Index of the "\E" that ends a quoted run starting at r, or of the
// terminating zero when the run is not closed.
inline int32_t quoteEnd(const uint8_t* pat, int32_t r) {
    while (pat[r] != 0 && !(pat[r] == '\\' && pat[r + 1] == 'E')) ++r;
    return r;
}

// Bytes taken by an escape other than "\Q" at p (the backslash included),
// never past the terminating zero: "\" alone 1, "\cX" 3, the others 2
// (the digits of "\x", octal and back-references are read by the parser).
inline int32_t escapeLength(const uint8_t* pat, int32_t p) {
    const uint8_t e = pat[p + 1];
    if (e == 0) return 1;
    if (e == 'c') return pat[p + 2] == 0 ? 2 : 3;
    return 2;
}

// "\x" at p: "\x{H...}" with up to 8 hex digits (ok false when no "}"
// follows them) or "\xHH" with up to 2; end is the index after it.
struct HexEscape {
    uint32_t value;
    int32_t end;
    bool braced;
    bool ok;
};
inline HexEscape hexEscape(const uint8_t* pat, int32_t p) {
    uint32_t v = 0;
    int32_t r = p + 2;
    if (pat[r] == '{') {
        ++r;
        for (int32_t k = 0; k < 8 && isHex(pat[r]); ++k, ++r) v = (v << 4) | hexValue(pat[r]);
        if (pat[r] != '}') return HexEscape{v, r, true, false};
        return HexEscape{v, r + 1, true, true};
    }
    for (int32_t k = 0; k < 2 && isHex(pat[r]); ++k, ++r) v = (v << 4) | hexValue(pat[r]);
    return HexEscape{v, r, false, true};
}

// The byte "\c" followed by x stands for.
constexpr int32_t controlValue(int32_t x) {
    return (x >= 0x20 && x <= 0x3F) ? x + 0x40 : (x >= 0x60 && x <= 0x7A) ? x - 0x60 : x - 0x40;
}

// After the extended-mode comment whose "#" is at p: past its newline, or
// at the terminating zero.
inline int32_t lineCommentEnd(const uint8_t* pat, int32_t p) {
    while (pat[p] != 0 && pat[p] != '\n') ++p;
    return pat[p] == '\n' ? p + 1 : p;
}

// The ")" of the comment group whose "(" is at p ("(?#"), or -1 when the
// pattern ends first.
inline int32_t groupCommentEnd(const uint8_t* pat, int32_t p) {
    int32_t r = p + 3;
    while (pat[r] != 0 && pat[r] != ')') ++r;
    return pat[r] == 0 ? -1 : r;
}

// The option letters "i", "m", "s", "x" and "-" from r on, applied to
// *flags (after "-" they clear): the index of the first other byte.
inline int32_t optionLetters(const uint8_t* pat, int32_t r, uint32_t* flags) {
    bool clear = false;
    for (;; ++r) {
        const uint8_t l = pat[r];
        uint32_t bit = 0;
        switch (l) {
        case '-': clear = true; continue;
        case 'i': bit = kOptCaseless; break;
        case 'm': bit = kOptMultiLine; break;
        case 's': bit = kOptDotAll; break;
        case 'x': bit = kOptExtended; break;
        default: return r;
        }
        *flags = clear ? (*flags & ~bit) : (*flags | bit);
    }
}

} // namespace zel::rx::syntax

#endif
