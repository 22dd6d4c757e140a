// UTF-8 decoding shared by the pattern compiler and the matcher: sequences
// of 1 to 6 bytes, overlong forms refused, surrogates and values above
// 0x10FFFF accepted.
#ifndef ZELCH_REGEX_UTF8_H
#define ZELCH_REGEX_UTF8_H

#include <stdint.h>

// Decodes the character at bytes, reading at most available bytes. Stores
// its value in *cp and returns the sequence length 1..6; returns 0 for an
// invalid or truncated sequence (the caller then takes the single byte with
// its own value, and *cp is not written).
inline int32_t ownDecodeUtf8(const uint8_t* bytes, int32_t available, uint32_t* cp) {
    if (available < 1) return 0;
    uint32_t lead = bytes[0];
    if (lead < 0x80) {
        *cp = lead;
        return 1;
    }
    int32_t n = 0;
    while (n < 8 && (lead & (0x80u >> n))) ++n;
    if (n == 1 || n > 6 || n > available) return 0;
    static constexpr uint32_t kLeadMask[7] = {0, 0, 0x1F, 0x0F, 0x07, 0x03, 0x01};
    static constexpr uint32_t kShorterMax[7] = {0, 0, 0x7F, 0x7FF, 0xFFFF, 0x1FFFFF, 0x3FFFFFF};
    uint32_t value = lead & kLeadMask[n];
    for (int32_t i = 1; i < n; ++i) {
        uint32_t c = bytes[i];
        if ((c & 0xC0u) != 0x80u) return 0;
        value = (value << 6) | (c & 0x3Fu);
    }
    if (value <= kShorterMax[n]) return 0;
    *cp = value;
    return n;
}

#endif
