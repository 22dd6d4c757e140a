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
//   bracketToken     one member token of a bracket expression, or its "]"
//   bracketEnd       where the bracket expression opened at p ends
#ifndef ZELCH_REGEX_SYNTAX_H
#define ZELCH_REGEX_SYNTAX_H

#include <stdint.h>

#include "regex/program.h"
#include "regex/utf8.h"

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

// ---- bracket expressions ------------------------------------------------
//
// A bracket is "[", an optional "^", then member tokens up to the "]" that
// is not its first member. The compiler's pre-scan skips brackets with
// bracketEnd and the bracket parser reads its members with bracketToken, so
// both find the same "]". A token's end never passes the terminating zero.

enum class BracketTokenKind : uint8_t {
    Close,    // the "]" that ends the bracket
    Unclosed, // the terminating zero: the bracket is never closed
    Char,     // one character: a UTF-8 sequence, or one byte when invalid
    Escape,   // "\" and what it takes (octal digits, "\x{...}", "\p{...}")
    Quote,    // "\Q...\E"; mark: the "\E", or the zero when unclosed
    Posix,    // "[:name:]" (or with "." / "="); mark: its closing delimiter
    PosixOpen // "[" and a delimiter that close no class; mark: the first
              // delimiter after them, or the zero
};

struct BracketToken {
    BracketTokenKind kind;
    int32_t end;  // index after the token
    int32_t mark; // see the kinds
};

// Index of the first member token of the bracket whose "[" is at open.
inline int32_t bracketFirstMember(const uint8_t* pat, int32_t open) {
    return pat[open + 1] == '^' ? open + 2 : open + 1;
}

// End of the escape whose "\" is at q inside a bracket (not "\Q"): "\"
// alone 1 byte, an octal escape up to three digits, "\8" / "\9" only the
// backslash (its value is 0 and the digit is the next member), "\x" its
// hex digits and braces, "\p" / "\P" its letter or its braced name, the
// others escapeLength. No property name holds "[", "\" or "]": a brace
// that meets one of them (or the end) before its "}" leaves "\p" two
// bytes long, as a letter that starts a token does; the bracket parser
// refuses such an escape, and the tokens after it are read as usual.
inline bool startsBracketToken(uint8_t c) { return c == 0 || c == '[' || c == '\\' || c == ']'; }
inline int32_t bracketEscapeEnd(const uint8_t* pat, int32_t q) {
    const uint8_t e = pat[q + 1];
    if (e >= '0' && e <= '7') {
        int32_t r = q + 1;
        for (int32_t k = 0; k < 3 && pat[r] >= '0' && pat[r] <= '7'; ++k) ++r;
        return r;
    }
    if (e == '8' || e == '9') return q + 1;
    if (e == 'x') return hexEscape(pat, q).end;
    if (e == 'p' || e == 'P') {
        if (startsBracketToken(pat[q + 2])) return q + 2;
        if (pat[q + 2] != '{') return q + 3;
        int32_t r = q + 3;
        while (!startsBracketToken(pat[r]) && pat[r] != '}') ++r;
        return pat[r] == '}' ? r + 1 : q + 2;
    }
    return q + escapeLength(pat, q);
}

// The token at q of a bracket expression; first: q is its first member
// (where "]" is a member, not the end).
inline BracketToken bracketToken(const uint8_t* pat, int32_t q, int32_t len, bool first) {
    const uint8_t c = pat[q];
    if (c == 0) return BracketToken{BracketTokenKind::Unclosed, q, q};
    if (c == ']' && !first) return BracketToken{BracketTokenKind::Close, q + 1, q};
    if (c == '[' && isPosixDelimiter(pat[q + 1])) {
        const uint8_t d = pat[q + 1];
        if (pat[q + 2] == ']') return BracketToken{BracketTokenKind::PosixOpen, q + 2, q + 2};
        int32_t r = q + 2;
        while (pat[r] != 0 && pat[r] != d) ++r;
        if (pat[r] == d && pat[r + 1] == ']') return BracketToken{BracketTokenKind::Posix, r + 2, r};
        return BracketToken{BracketTokenKind::PosixOpen, q + 2, r};
    }
    if (c == '\\') {
        if (pat[q + 1] == 'Q') {
            const int32_t r = quoteEnd(pat, q + 2);
            return BracketToken{BracketTokenKind::Quote, pat[r] == 0 ? r : r + 2, r};
        }
        return BracketToken{BracketTokenKind::Escape, bracketEscapeEnd(pat, q), q};
    }
    uint32_t cp = 0;
    const int32_t k = ownDecodeUtf8(pat + q, len - q, &cp);
    return BracketToken{BracketTokenKind::Char, q + (k < 1 ? 1 : k), q};
}

// Where the bracket whose "[" is at open ends: after its "]", or at the
// terminating zero (then closed is false). quoteUnclosed: a "\Q" inside it
// runs to the zero.
struct BracketEnd {
    int32_t end;
    bool closed;
    bool quoteUnclosed;
};
inline BracketEnd bracketEnd(const uint8_t* pat, int32_t open, int32_t len) {
    int32_t q = bracketFirstMember(pat, open);
    for (bool first = true;; first = false) {
        const BracketToken t = bracketToken(pat, q, len, first);
        if (t.kind == BracketTokenKind::Close) return BracketEnd{t.end, true, false};
        if (t.kind == BracketTokenKind::Unclosed) return BracketEnd{t.end, false, false};
        if (t.kind == BracketTokenKind::Quote && pat[t.mark] == 0) return BracketEnd{t.end, false, true};
        q = t.end;
    }
}

} // namespace zel::rx::syntax

#endif
