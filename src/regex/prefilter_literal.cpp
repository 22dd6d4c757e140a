// The literal searches of prefilter_literal.h.
#include "regex/prefilter_literal.h"

#include "strings/find_caseless.h"

namespace zel::rx {

// The caseless scans of src/strings: both bytes of a letter filtered 16 to
// 64 positions at a time, the same a..z ~ A..Z rule.
// An OP_CHAR's byte lives in the literal itself.
int32_t ownFindCaselessLiteral(const uint8_t* t, int32_t n, const Literal& lit) {
    return findCaselessForward(t, n, lit.bytes != nullptr ? lit.bytes : &lit.first, lit.len);
}

int32_t ownFindCaselessLiteralLast(const uint8_t* t, int32_t n, const Literal& lit) {
    return findCaselessReverse(t, n, lit.bytes != nullptr ? lit.bytes : &lit.first, lit.len);
}

} // namespace zel::rx
