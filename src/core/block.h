// Internal block copy and move. Neither is exported.
//
// ownBlockCopy_8u copies len bytes between ranges that do not overlap (or
// are the same range); ownBlockMove_8u copies as if through an
// intermediate buffer, for any overlap. Both return zelErrNullPtr for a
// null pointer and zelErrSize for len < 1, writing nothing; callers pass
// len 0 freely and ignore the status. No byte outside src[0..len) is read
// and none outside dst[0..len) is written.
#ifndef ZELCH_CORE_BLOCK_H
#define ZELCH_CORE_BLOCK_H

#include <stdint.h>

#include "zelch.h"

ZelResult ownBlockCopy_8u(const uint8_t* src, uint8_t* dst, int32_t len);
ZelResult ownBlockMove_8u(const uint8_t* src, uint8_t* dst, int32_t len);

#endif
