// Lookups over the generated Unicode 5.1.0 tables (char_database.cpp,
// scripts.cpp, blocks.cpp, all written by tools/unicode/generate.mjs).
// findChar (inline in tables.h) goes through the generated two-stage index
// (two dependent loads; it replaced a 15-step binary search over the 19316
// records). A code point of a range is never listed, so the record is
// looked up first and the ten ranges only for code points without one.
#include <cstring>

#include "regex/unicode/tables.h"

namespace zel::ucd {

uint32_t categoryOf(uint32_t cp) {
    if (const CharRecord* rec = findChar(cp)) return rec->category;
    if (const RangeRecord* r = findRange(cp)) return r->category;
    return kCategoryCn;
}

const ScriptEntry* findScript(const char* name, int32_t len) {
    if (name == nullptr || len <= 0) return nullptr;
    for (const ScriptEntry& s : kScripts)
        if (std::strlen(s.name) == static_cast<size_t>(len) && std::memcmp(s.name, name, len) == 0)
            return &s;
    return nullptr;
}

} // namespace zel::ucd
