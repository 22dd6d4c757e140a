// The library's one UTF-8 decoding rule, shared by the UTF conversions
// (src/strings/utf.cpp) and the regular-expression engine (ownDecodeUtf8 in
// src/regex/utf8.h): sequences of 1 to 6 bytes, over-long forms refused,
// surrogates and values above 0x10FFFF accepted.
#ifndef ZELCH_STRINGS_UTF8_DECODE_H
#define ZELCH_STRINGS_UTF8_DECODE_H

#include <stdint.h>

namespace zel {

// The UTF-8 form tables, indexed by the number of continuation bytes k of a
// sequence (0..5): the largest value a sequence of k + 1 bytes holds, the
// payload mask of its lead byte and the lead byte's marker bits.
inline constexpr int32_t kUtf8MaxValue[6] = {0x7F, 0x7FF, 0xFFFF, 0x1FFFFF, 0x3FFFFFF, 0x7FFFFFFF};
inline constexpr int32_t kUtf8LeadMask[6] = {0xFF, 0x1F, 0x0F, 0x07, 0x03, 0x01};
inline constexpr int32_t kUtf8LeadMarker[6] = {0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};

// Decodes the sequence at bytes, reading at most available bytes. A valid
// sequence stores its value in *value and returns its length 1..6; an
// invalid one (a continuation byte, 0xFE or 0xFF as lead, a missing or bad
// continuation byte, an over-long form) and one cut by the end of the bytes
// return 0 and leave *value alone: the caller takes the lead byte alone,
// with its own value.
inline int32_t decodeUtf8(const uint8_t* bytes, int32_t available, uint32_t* value) {
    if (available < 1) return 0;
    const uint32_t lead = bytes[0];
    if (lead < 0x80) {
        *value = lead;
        return 1;
    }
    int32_t k = 0; // continuation bytes announced by the 1 bits after the top one
    while (k < 6 && (lead & (0x40u >> k)) != 0) ++k;
    if (k == 0 || k == 6 || available - 1 < k) return 0;
    uint32_t v = lead & uint32_t(kUtf8LeadMask[k]);
    for (int32_t i = 1; i <= k; ++i) {
        const uint32_t x = bytes[i];
        if ((x & 0xC0u) != 0x80u) return 0;
        v = (v << 6) | (x & 0x3Fu);
    }
    if (v <= uint32_t(kUtf8MaxValue[k - 1])) return 0; // over-long
    *value = v;
    return k + 1;
}

} // namespace zel

#endif
