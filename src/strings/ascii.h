// The ASCII character rules every family shares: the 26 Latin letters and
// their two cases, digits and the word characters. Case conversion in this
// library changes exactly 'A'-'Z' <-> 'a'-'z' and no other byte.
#ifndef ZELCH_STRINGS_ASCII_H
#define ZELCH_STRINGS_ASCII_H

#include <stdint.h>

namespace zel::ascii {

constexpr bool isUpper(uint32_t c) { return c - 'A' < 26u; }
constexpr bool isLower(uint32_t c) { return c - 'a' < 26u; }
constexpr bool isLetter(uint32_t c) { return ((c | 0x20u) - 'a') < 26u; }
constexpr bool isDigit(uint32_t c) { return c - '0' < 10u; }
constexpr bool isWord(uint32_t c) { return isLetter(c) || isDigit(c) || c == '_'; }

// The distance between the two cases of a letter.
inline constexpr uint8_t kCaseBit = 'a' - 'A';

constexpr uint8_t toLower(uint8_t c) { return isUpper(c) ? uint8_t(c + kCaseBit) : c; }
constexpr uint8_t toUpper(uint8_t c) { return isLower(c) ? uint8_t(c - kCaseBit) : c; }
// The other case of a letter; any other byte unchanged.
constexpr uint8_t otherCase(uint8_t c) { return isLetter(c) ? uint8_t(c ^ kCaseBit) : c; }

static_assert(toLower('A') == 'a' && toLower('Z') == 'z' && toLower('@') == '@' && toLower('[') == '[');
static_assert(toUpper('a') == 'A' && toUpper('z') == 'Z' && toUpper('`') == '`' && toUpper('{') == '{');
static_assert(otherCase('q') == 'Q' && otherCase(0xC1) == 0xC1 && !isLetter(0xC1) && !isLetter(0xE1));

} // namespace zel::ascii

#endif
