// The search driver behind zelsRegExpFind_8u, shared with the replacement
// (replace.cpp), which runs it with keepWholeMatch set for option "g".
#ifndef ZELCH_REGEX_SEARCH_H
#define ZELCH_REGEX_SEARCH_H

#include <stdint.h>

#include "zelch.h"

// The search with the argument checks and results of zelsRegExpFind_8u.
// With option "g" every match contributes its group records only (slots 1
// onward) when keepWholeMatch is 0 and the program has groups, and all its
// slot records, the whole match first, when keepWholeMatch is 1.
ZelResult ownRegExpFind(const uint8_t* src, int32_t srcLen, ZelRegexProgram* program, ZelMatchSpan* spans,
                        int32_t* numSpans, int32_t keepWholeMatch);

// The same search with every prefilter off (the tail literal, the literal
// skips and alternation, the first-byte set): each start position that the
// anchoring of the first instruction allows is given to the matcher. Tests
// compare it with ownRegExpFind, whose answers must be the same.
ZelResult ownRegExpFindPlain(const uint8_t* src, int32_t srcLen, ZelRegexProgram* program, ZelMatchSpan* spans,
                             int32_t* numSpans, int32_t keepWholeMatch);

#endif
