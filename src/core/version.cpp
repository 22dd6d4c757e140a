// The version record of the library: constant data, the same address for
// every caller.
#include "core/impl.h"

namespace {

const ZelVersionInfo kVersion = {
    9,
    0,
    2,
    49912,
    {'q', '8', '\0', '\0'},
    "zelCH AVX-512F/CD/BW/DQ/VL (q8)",
    "9.0.2 (r49912)",
    "Dec 28 2015",
};

} // namespace

const ZelVersionInfo* ownGetLibVersion(void) { return &kVersion; }
