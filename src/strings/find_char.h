// The byte scans behind the single-character searches, shared with the
// substring searches, the split and the regular-expression driver.
#ifndef ZELCH_STRINGS_FIND_CHAR_H
#define ZELCH_STRINGS_FIND_CHAR_H

#include <stdint.h>

namespace zel {

// Index of the first / last byte equal to ch in src[0..len), or -1.
int32_t scanForward(const uint8_t* src, int32_t len, uint8_t ch);
int32_t scanReverse(const uint8_t* src, int32_t len, uint8_t ch);

// Number of bytes before the first zero byte.
int32_t zeroTerminatedLength(const uint8_t* s);

} // namespace zel

#endif
