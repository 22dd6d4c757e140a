// Single-byte search forwards, backwards and in zero-terminated strings.
#include "core/checks.h"
#include "core/impl.h"
#include "strings/find_char.h"

namespace zel {

int32_t scanForward(const uint8_t* src, int32_t len, uint8_t ch) {
    for (int32_t i = 0; i < len; ++i)
        if (src[i] == ch) return i;
    return -1;
}

int32_t scanReverse(const uint8_t* src, int32_t len, uint8_t ch) {
    for (int32_t i = len; i-- > 0;)
        if (src[i] == ch) return i;
    return -1;
}

int32_t zeroTerminatedLength(const uint8_t* s) {
    int32_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

} // namespace zel

ZelResult ownsFindC_8u(const uint8_t* src, int32_t len, uint8_t ch, int32_t* outIndex) {
    if (ZelResult st = zel::checkPointersLengths(zel::Pointers(src, outIndex), len)) return st;
    *outIndex = zel::scanForward(src, len, ch);
    return zelOk;
}

ZelResult ownsFindRevC_8u(const uint8_t* src, int32_t len, uint8_t ch, int32_t* outIndex) {
    if (ZelResult st = zel::checkPointersLengths(zel::Pointers(src, outIndex), len)) return st;
    *outIndex = zel::scanReverse(src, len, ch);
    return zelOk;
}

ZelResult ownsFindC_Z_8u(const uint8_t* srcZ, uint8_t ch, int32_t* outIndex) {
    if (srcZ == nullptr || outIndex == nullptr) return zelErrNullPtr;
    int32_t n = zel::zeroTerminatedLength(srcZ);
    if (ch == 0) {
        *outIndex = n;
        return zelOk;
    }
    return ownsFindC_8u(srcZ, n, ch, outIndex);
}
