// The two setters of a compiled program: zelsRegExpSetMatchLimit and
// zelsRegExpSetFormat. They write one header field each and check no more
// than their own argument: a program that was never compiled is refused by
// the search, not here.
#include "core/impl.h"
#include "regex/program.h"
#include "zelch.h"

ZelResult ownsRegExpSetMatchLimit(int32_t limit, ZelRegexProgram* program) {
    if (program == nullptr) return zelErrNullPtr;
    if (limit < 0) return zelErrLength;
    zel::rx::header(program)->matchLimit = limit;
    return zelOk;
}

ZelResult ownsRegExpSetFormat(int32_t format, ZelRegexProgram* program) {
    if (program == nullptr) return zelErrNullPtr;
    if (format != 0 && format != 1) return zelErrBadArg;
    zel::rx::header(program)->outputFormat = format;
    return zelOk;
}
