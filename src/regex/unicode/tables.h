// Constant Unicode 5.1.0 data for the regular-expression engine: the
// character database, the script pair tables and the block table. The
// tables themselves are generated (tools/unicode); the lookups are in
// ucd.cpp.
#ifndef ZELCH_REGEX_UNICODE_TABLES_H
#define ZELCH_REGEX_UNICODE_TABLES_H

#include <stdint.h>

#include <array>

namespace zel::ucd {

// General-category masks: a major bit and a subcategory bit.
enum : uint32_t {
    kMajorL = 0x80, kMajorM = 0x100, kMajorZ = 0x200, kMajorS = 0x400,
    kMajorN = 0x800, kMajorP = 0x1000, kMajorC = 0x2000,
    kMajorMask = 0x3F80,
    kCategoryCn = kMajorC | 0x10, // unassigned
};

// One code point listed individually in UnicodeData, 16 bytes.
struct CharRecord {
    uint32_t codePoint;
    uint16_t category; // major | sub
    uint16_t reserved; // 0
    uint32_t upper;    // simple uppercase mapping, only when there is no lowercase one; else 0
    uint32_t lower;    // simple lowercase mapping; else 0
};
static_assert(sizeof(CharRecord) == 16);

// A range that UnicodeData describes by its ends, 12 bytes.
struct RangeRecord {
    uint32_t first;
    uint32_t last;
    uint32_t category;
};
static_assert(sizeof(RangeRecord) == 12);

// One block, 136 bytes: "In" + the block name without spaces, hyphens and
// underscores, zero-padded.
struct BlockRecord {
    char name[128];
    uint32_t first;
    uint32_t last;
};
static_assert(sizeof(BlockRecord) == 136);

struct ScriptPair {
    uint32_t first;
    uint32_t last;
};

struct ScriptEntry {
    const char* name;         // as in the Scripts file, e.g. "Old_Italic"
    const ScriptPair* pairs;  // one pair per line of the Scripts file
    int32_t count;
};

inline constexpr int kCharCount = 19316;
inline constexpr int kRangeCount = 10;
inline constexpr int kBlockCount = 171;
inline constexpr int kScriptCount = 77;

extern const std::array<CharRecord, kCharCount> kCharDatabase; // sorted by code point
extern const RangeRecord kCharRanges[kRangeCount];
extern const BlockRecord kBlocks[kBlockCount];     // in code point order
extern const ScriptEntry kScripts[kScriptCount];

// The two-stage index of the character database: kCharIndexPage[cp >> 7]
// is a block number (pages from kCharIndexPages on hold no listed code
// point), and kCharIndexBlock[(block << 7) + (cp & 127)] is the number of
// cp's record + 1, or 0 when cp is not listed. Block 0 is all zeros.
inline constexpr int kCharIndexShift = 7;
inline constexpr int kCharIndexPages = 7172;
inline constexpr int kCharIndexBlocks = 179;
extern const uint16_t kCharIndexPage[kCharIndexPages];
extern const uint16_t kCharIndexBlock[kCharIndexBlocks << kCharIndexShift];

// The record of cp in the character database, or null (also for every code
// point of the ranges, which are not listed one by one). Inline: the
// matcher's property tests call it once a character, and it is two loads
// through the index (the page of 128 code points names a block, the block
// holds the record number + 1, 0 when not listed).
inline const CharRecord* findChar(uint32_t cp) {
    const uint32_t page = cp >> kCharIndexShift;
    if (page >= uint32_t(kCharIndexPages)) return nullptr;
    const uint32_t at = (uint32_t(kCharIndexPage[page]) << kCharIndexShift) | (cp & ((1u << kCharIndexShift) - 1));
    const uint32_t n = kCharIndexBlock[at];
    return n == 0 ? nullptr : &kCharDatabase[n - 1];
}
// The range that holds cp, or null.
inline const RangeRecord* findRange(uint32_t cp) {
    for (const RangeRecord& r : kCharRanges)
        if (cp >= r.first && cp <= r.last) return &r;
    return nullptr;
}
// The general-category mask of cp (kCategoryCn when unassigned).
uint32_t categoryOf(uint32_t cp);
// The script table of that name (compared byte for byte), or null.
const ScriptEntry* findScript(const char* name, int32_t len);

} // namespace zel::ucd

#endif
