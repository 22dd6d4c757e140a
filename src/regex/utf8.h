// UTF-8 decoding for the pattern compiler and the matcher: the library's one
// rule (src/strings/utf8_decode.h) under the engine's name.
#ifndef ZELCH_REGEX_UTF8_H
#define ZELCH_REGEX_UTF8_H

#include <stdint.h>

#include "strings/utf8_decode.h"

// Decodes the character at bytes, reading at most available bytes. Stores
// its value in *cp and returns the sequence length 1..6; returns 0 for an
// invalid or truncated sequence (the caller then takes the single byte with
// its own value, and *cp is not written).
inline int32_t ownDecodeUtf8(const uint8_t* bytes, int32_t available, uint32_t* cp) {
    return zel::decodeUtf8(bytes, available, cp);
}

#endif
