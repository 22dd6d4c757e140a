// Lookups over the generated Unicode 5.1.0 tables (char_database.cpp,
// scripts.cpp, blocks.cpp, all written by tools/unicode/generate.mjs).
// findChar goes through the generated two-stage index (two dependent loads;
// it replaced a 15-step binary search over the 19316 records).
#include <cstring>

#include "regex/unicode/tables.h"

namespace zel::ucd {

const CharRecord* findChar(uint32_t cp) {
    // Two loads through the generated index: the page of 128 code points
    // names a block, the block holds the record number + 1 (0: not listed).
    const uint32_t page = cp >> kCharIndexShift;
    if (page >= uint32_t(kCharIndexPages)) return nullptr;
    const uint32_t at = (uint32_t(kCharIndexPage[page]) << kCharIndexShift) | (cp & ((1u << kCharIndexShift) - 1));
    const uint32_t n = kCharIndexBlock[at];
    return n == 0 ? nullptr : &kCharDatabase[n - 1];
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
