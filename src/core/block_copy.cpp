// Block copy and move: a plain byte loop until the strategy kernels land.
#include "core/block.h"

#include <stddef.h>

ZelResult ownBlockCopy_8u(const uint8_t* src, uint8_t* dst, int32_t len) {
    if (src == nullptr || dst == nullptr) return zelErrNullPtr;
    if (len < 1) return zelErrSize;
    for (int32_t i = 0; i < len; ++i) dst[i] = src[i];
    return zelOk;
}

ZelResult ownBlockMove_8u(const uint8_t* src, uint8_t* dst, int32_t len) {
    if (src == nullptr || dst == nullptr) return zelErrNullPtr;
    if (len < 1) return zelErrSize;
    if (dst < src) {
        for (int32_t i = 0; i < len; ++i) dst[i] = src[i];
    } else if (dst > src) {
        for (int32_t i = len; i-- > 0;) dst[i] = src[i];
    }
    return zelOk;
}
