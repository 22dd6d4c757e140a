// Lookups over the generated Unicode 5.1.0 tables (char_database.cpp,
// scripts.cpp, blocks.cpp, all written by tools/unicode/generate.mjs).
#include <cstring>

#include "regex/unicode/tables.h"

namespace zel::ucd {

const CharRecord* findChar(uint32_t cp) {
    // The records are sorted by code point: a plain binary search over the
    // 19316 records takes at most 15 steps.
    int32_t lo = 0;
    int32_t hi = kCharCount;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        uint32_t at = kCharDatabase[mid].codePoint;
        if (at == cp) return &kCharDatabase[mid];
        if (at < cp) lo = mid + 1;
        else hi = mid;
    }
    return nullptr;
}

uint32_t categoryOf(uint32_t cp) {
    for (const RangeRecord& r : kCharRanges)
        if (cp >= r.first && cp <= r.last) return r.category;
    if (const CharRecord* rec = findChar(cp)) return rec->category;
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
