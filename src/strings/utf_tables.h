// Byte-shuffle tables of the AVX2 pass of the UTF variants (utf_blocks.cpp):
// plain constant data, the same for every instruction-set level.
#ifndef ZELCH_STRINGS_UTF_TABLES_H
#define ZELCH_STRINGS_UTF_TABLES_H

#include <stdint.h>

namespace zel {

// UTF-8 of 8 units below 0x800, each first written as two bytes (lead or
// ASCII byte, then continuation byte): entry m gathers byte 2u of every unit
// u and byte 2u + 1 of those whose bit u of m is set (the two-byte ones),
// and zero-fills the rest of the 16 bytes.
struct PackTwoTable {
    uint8_t shuffle[256][16];
};

inline constexpr PackTwoTable kPackTwo = [] {
    PackTwoTable t{};
    for (int m = 0; m < 256; ++m) {
        int k = 0;
        for (int u = 0; u < 8; ++u) {
            t.shuffle[m][k++] = uint8_t(2 * u);
            if (m & (1 << u)) t.shuffle[m][k++] = uint8_t(2 * u + 1);
        }
        while (k < 16) t.shuffle[m][k++] = 0x80;
    }
    return t;
}();

// The 16-bit units of 8 lanes, gathered: entry m keeps, in order, the units
// of the lanes whose bit is set in m (bytes 2u and 2u + 1) and zero-fills
// the rest of the 16 bytes.
inline constexpr PackTwoTable kPackUnits = [] {
    PackTwoTable t{};
    for (int m = 0; m < 256; ++m) {
        int k = 0;
        for (int u = 0; u < 8; ++u) {
            if (m & (1 << u)) {
                t.shuffle[m][k++] = uint8_t(2 * u);
                t.shuffle[m][k++] = uint8_t(2 * u + 1);
            }
        }
        while (k < 16) t.shuffle[m][k++] = 0x80;
    }
    return t;
}();

// UTF-8 of 4 units below 0x10000, outside the surrogates, each first
// written as its one to three bytes in the low bytes of a 32-bit lane, in
// memory order: entry m (bit u set: unit u takes two bytes or more; bit
// 4 + u set: three) gathers the bytes of the 4 lanes in order and
// zero-fills the rest of the 16; length[m] is their count.
struct PackThreeTable {
    uint8_t shuffle[256][16];
    uint8_t length[256];
};

inline constexpr PackThreeTable kPackThree = [] {
    PackThreeTable t{};
    for (int m = 0; m < 256; ++m) {
        int k = 0;
        for (int u = 0; u < 4; ++u) {
            const int len = (m & (16 << u)) ? 3 : (m & (1 << u)) ? 2 : 1;
            for (int b = 0; b < len; ++b) t.shuffle[m][k++] = uint8_t(4 * u + b);
        }
        t.length[m] = uint8_t(k);
        while (k < 16) t.shuffle[m][k++] = 0x80;
    }
    return t;
}();

} // namespace zel

#endif
