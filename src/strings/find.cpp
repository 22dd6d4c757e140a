// Substring search forwards, backwards and in zero-terminated strings.
#include "core/checks.h"
#include "core/impl.h"
#include "strings/find_char.h"

namespace {

bool equalAt(const uint8_t* a, const uint8_t* b, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

} // namespace

ZelResult ownsFind_8u(const uint8_t* src, int32_t srcLen, const uint8_t* needle, int32_t needleLen,
                      int32_t* outIndex) {
    if (ZelResult st = zel::checkPointersLengths(zel::Pointers(src, needle, outIndex), srcLen, needleLen))
        return st;
    int32_t found = -1;
    if (srcLen > 0 && needleLen > 0 && needleLen <= srcLen) {
        if (needleLen == 1) {
            found = zel::scanForward(src, srcLen, needle[0]);
        } else {
            for (int32_t i = 0; i <= srcLen - needleLen; ++i)
                if (equalAt(src + i, needle, needleLen)) { found = i; break; }
        }
    }
    *outIndex = found;
    return zelOk;
}

ZelResult ownsFindRev_8u(const uint8_t* src, int32_t srcLen, const uint8_t* needle, int32_t needleLen,
                         int32_t* outIndex) {
    if (ZelResult st = zel::checkPointersLengths(zel::Pointers(src, needle, outIndex), srcLen, needleLen))
        return st;
    int32_t found = -1;
    if (srcLen > 0 && needleLen > 0 && needleLen <= srcLen) {
        if (needleLen == 1) {
            found = zel::scanReverse(src, srcLen, needle[0]);
        } else {
            for (int32_t i = srcLen - needleLen; i >= 0; --i)
                if (equalAt(src + i, needle, needleLen)) { found = i; break; }
        }
    }
    *outIndex = found;
    return zelOk;
}

ZelResult ownsFind_Z_8u(const uint8_t* srcZ, const uint8_t* needleZ, int32_t* outIndex) {
    if (srcZ == nullptr || needleZ == nullptr) return zelErrNullPtr;
    return ownsFind_8u(srcZ, zel::zeroTerminatedLength(srcZ), needleZ, zel::zeroTerminatedLength(needleZ),
                       outIndex);
}
