// The generated Unicode 5.1.0 tables (src/regex/unicode) and their lookups:
// sizes and layout, categories and case fields of known characters, the
// ranges that UnicodeData gives by their ends, blocks and script tables,
// and the matcher's script items over them.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "regex/match_internal.h"
#include "regex/program.h"
#include "regex/unicode/tables.h"

using namespace zel::ucd;

namespace {

// A linear search with both ends inclusive. Blocks leave gaps between them, so null is a normal
// answer and callers must check for it.
const BlockRecord* blockOf(uint32_t cp) {
    for (const BlockRecord& b : kBlocks)
        if (cp >= b.first && cp <= b.last) return &b;
    return nullptr;
}

// Returns the first script with a pair that holds the code point. That is the sole owner as long
// as no two scripts overlap, which ScriptsCoverAssignedCodePointsOnce checks.
const ScriptEntry* scriptOf(uint32_t cp) {
    for (const ScriptEntry& s : kScripts)
        for (int32_t i = 0; i < s.count; ++i)
            if (cp >= s.pairs[i].first && cp <= s.pairs[i].last) return &s;
    return nullptr;
}

// A category is one major bit plus exactly one of the sub bits that major allows. For example 0x82
// splits into 0x80 and 0x02 and passes, while 0x108 fails because 0x100 allows no sub bit above
// 0x04.
bool validCategory(uint32_t c) {
    struct Major { uint32_t bit, subs; };
    const Major majors[] = {{0x80, 0x1F}, {0x100, 0x07}, {0x200, 0x07}, {0x400, 0x0F},
                            {0x800, 0x07}, {0x1000, 0x7F}, {0x2000, 0x1F}};
    for (const Major& m : majors) {
        if ((c & kMajorMask) != m.bit) continue;
        uint32_t sub = c & ~kMajorMask;
        // The middle test accepts a single set bit: 0x03 & 0x02 is not zero, so 0x83 is refused.
        // Zero would slip through it, hence the separate comparison that refuses a bare major such
        // as 0x80.
        return sub != 0 && (sub & (sub - 1)) == 0 && (sub & ~m.subs) == 0;
    }
    // Reached with no major bit or with several, as the comparison above is for equality: 0x180
    // matches neither 0x80 nor 0x100.
    return false;
}

} // namespace

TEST(UnicodeTables, SizesAndLayout) {
    // The byte size ties the number of records to the size of one record, so a changed field or
    // padding fails here as surely as a lost record.
    EXPECT_EQ(sizeof(kCharDatabase), 19316u * 16u);
    EXPECT_EQ(sizeof(kCharRanges), 10u * 12u);
    EXPECT_EQ(sizeof(kBlocks), 171u * 136u);
    EXPECT_EQ(sizeof(kScripts) / sizeof(kScripts[0]), 77u);
}

TEST(UnicodeTables, DatabaseIsSortedAndConsistent) {
    for (int i = 0; i < kCharCount; ++i) {
        const CharRecord& r = kCharDatabase[i];
        SCOPED_TRACE(testing::Message() << std::hex << "U+" << r.codePoint);
        // Strictly increasing order rules out duplicates as well, and the binary search used
        // further down to check the index depends on it.
        if (i > 0) {
            EXPECT_LT(kCharDatabase[i - 1].codePoint, r.codePoint);
        }
        EXPECT_LE(r.codePoint, 0x10FFFDu);
        EXPECT_TRUE(validCategory(r.category));
        // An unassigned code point is expressed by having no record, so a record that claims to be
        // unassigned would contradict the table.
        EXPECT_NE(r.category, kCategoryCn);
        EXPECT_EQ(r.reserved, 0);
        // An uppercase mapping is only kept when there is no lowercase one.
        EXPECT_FALSE(r.upper != 0 && r.lower != 0);
        // Zero stands for no mapping. A real target must have its own record, so following a
        // mapping leads to a character the table knows.
        for (uint32_t target : {r.upper, r.lower})
            if (target != 0) {
                EXPECT_NE(findChar(target), nullptr);
            }
        // A code point is described either by a record or by a range, not by both. Otherwise its
        // category would depend on which table the lookup consulted first.
        for (const RangeRecord& g : kCharRanges)
            EXPECT_FALSE(r.codePoint >= g.first && r.codePoint <= g.last);
        EXPECT_EQ(findChar(r.codePoint), &r);
    }
}

TEST(UnicodeTables, RangesGivenByTheirEnds) {
    // The loop below runs to kRangeCount and indexes this list, so the two must have the same
    // number of rows in the same order.
    const RangeRecord want[] = {
        {0x3400, 0x4DB5, 0x90},     {0x4E00, 0x9FC3, 0x90},     {0xAC00, 0xD7A3, 0x90},
        {0xD800, 0xDB7F, 0x2008},   {0xDB80, 0xDBFF, 0x2008},   {0xDC00, 0xDFFF, 0x2008},
        {0xE000, 0xF8FF, 0x2004},   {0x20000, 0x2A6D6, 0x90},   {0xF0000, 0xFFFFD, 0x2004},
        {0x100000, 0x10FFFD, 0x2004},
    };
    for (int i = 0; i < kRangeCount; ++i) {
        EXPECT_EQ(kCharRanges[i].first, want[i].first) << i;
        EXPECT_EQ(kCharRanges[i].last, want[i].last) << i;
        EXPECT_EQ(kCharRanges[i].category, want[i].category) << i;
        // Inside, at and just past both ends.
        EXPECT_EQ(categoryOf(want[i].first), want[i].category);
        EXPECT_EQ(categoryOf(want[i].last), want[i].category);
        // Characters inside a range have a category but no record, so null from findChar doesn't
        // mean unassigned. Code that needs the category has to ask categoryOf.
        EXPECT_EQ(findChar(want[i].first), nullptr);
    }
}

TEST(UnicodeTables, CategoryOfKnownCodePoints) {
    struct Row { uint32_t cp; uint32_t category; };
    // The first rows walk through the sub bits of each major. Among letters, 'A' gives 0x82, 'a'
    // 0x81, the title-case U+01C5 0x84, a modifier letter 0x88 and a Hebrew letter 0x90. The last
    // row lies beyond the code space and must come back as unassigned, not read past a table.
    const Row rows[] = {
        {0x0041, 0x82},   {0x0061, 0x81},   {0x01C5, 0x84},   {0x02B0, 0x88},   {0x05D0, 0x90},
        {0x0300, 0x101},  {0x0903, 0x102},  {0x20DD, 0x104},
        {0x0020, 0x201},  {0x2028, 0x202},  {0x2029, 0x204},
        {0x002B, 0x401},  {0x0024, 0x402},  {0x005E, 0x404},  {0x00A9, 0x408},
        {0x0030, 0x801},  {0x16EE, 0x802},  {0x00B2, 0x804},
        {0x002D, 0x1001}, {0x0028, 0x1002}, {0x0029, 0x1004}, {0x00AB, 0x1008},
        {0x00BB, 0x1010}, {0x005F, 0x1020}, {0x0021, 0x1040},
        {0x0000, 0x2001}, {0x00AD, 0x2002}, {0xE000, 0x2004}, {0xD800, 0x2008},
        // The ranges and the code points just past them.
        {0x4E00, 0x90},   {0x9FC3, 0x90},   {0x9FC4, 0x2010}, {0x4DB6, 0x2010},
        {0xD7A3, 0x90},   {0xD7A4, 0x2010}, {0x2A6D6, 0x90},  {0x2A6D7, 0x2010},
        {0xFFFFD, 0x2004}, {0xFFFFE, 0x2010}, {0x10FFFD, 0x2004}, {0x10FFFF, 0x2010},
        // Characters new in 5.1.0, and ones that came only later.
        {0x1E9E, 0x82},   {0x0370, 0x82},   {0x0523, 0x81},   {0x0524, 0x2010},
        {0x0378, 0x2010}, {0xFFFF, 0x2010}, {0x110000, 0x2010},
    };
    for (const Row& r : rows)
        EXPECT_EQ(categoryOf(r.cp), r.category) << std::hex << "U+" << r.cp;
}

TEST(UnicodeTables, CaseFields) {
    struct Row { uint32_t cp; uint32_t upper; uint32_t lower; };
    // Zero means no mapping. The fields are not symmetric: U+1E9E maps down to U+00DF, which has
    // no uppercase field, and U+0131 maps up to U+0049, whose lowercase is U+0061. A round trip
    // may therefore end at another character.
    const Row rows[] = {
        {0x0041, 0, 0x0061}, {0x0061, 0x0041, 0}, {0x005A, 0, 0x007A}, {0x0030, 0, 0},
        // Title-case digraph: both mappings exist, only the lowercase one is kept.
        {0x01C4, 0, 0x01C6}, {0x01C5, 0, 0x01C6}, {0x01C6, 0x01C4, 0},
        {0x00DF, 0, 0},      {0x1E9E, 0, 0x00DF}, {0x0130, 0, 0x0069}, {0x0131, 0x0049, 0},
        {0x00FF, 0x0178, 0}, {0x0178, 0, 0x00FF}, {0x03C2, 0x03A3, 0}, {0x0345, 0x0399, 0},
        {0x2126, 0, 0x03C9}, {0x1F88, 0, 0x1F80}, {0x10400, 0, 0x10428}, {0x10428, 0x10400, 0},
    };
    for (const Row& r : rows) {
        const CharRecord* rec = findChar(r.cp);
        ASSERT_NE(rec, nullptr) << std::hex << r.cp;
        EXPECT_EQ(rec->upper, r.upper) << std::hex << "U+" << r.cp;
        EXPECT_EQ(rec->lower, r.lower) << std::hex << "U+" << r.cp;
    }
    // Three ways to have no record: inside a range, unassigned between characters, and at the very
    // end of the code space. The next two checks cover the first and last records, where a lookup
    // is most easily off by one.
    EXPECT_EQ(findChar(0x4E00), nullptr);
    EXPECT_EQ(findChar(0x0378), nullptr);
    EXPECT_EQ(findChar(0x10FFFF), nullptr);
    EXPECT_EQ(findChar(0)->codePoint, 0u);
    EXPECT_EQ(findChar(kCharDatabase[kCharCount - 1].codePoint), &kCharDatabase[kCharCount - 1]);
}

TEST(UnicodeTables, Blocks) {
    EXPECT_STREQ(kBlocks[0].name, "InBasicLatin");
    EXPECT_EQ(kBlocks[0].first, 0u);
    EXPECT_EQ(kBlocks[0].last, 0x7Fu);
    EXPECT_STREQ(kBlocks[kBlockCount - 1].name, "InSupplementaryPrivateUseAreaB");
    EXPECT_EQ(kBlocks[kBlockCount - 1].first, 0x100000u);
    EXPECT_EQ(kBlocks[kBlockCount - 1].last, 0x10FFFFu);

    struct Row { uint32_t cp; const char* name; };
    // Names are the Unicode block names with spaces and hyphens removed and "In" put in front, so
    // "Latin-1 Supplement" becomes InLatin1Supplement. Some probes sit on an edge, such as U+0370,
    // the first of its block, and U+2BFF, the last.
    const Row rows[] = {
        {0x0370, "InGreekandCoptic"}, {0x00E9, "InLatin1Supplement"}, {0x07C0, "InNKo"},
        {0xA840, "InPhagspa"}, {0x20D0, "InCombiningDiacriticalMarksforSymbols"},
        {0xFF01, "InHalfwidthandFullwidthForms"}, {0x12400, "InCuneiformNumbersandPunctuation"},
        {0x2BFF, "InMiscellaneousSymbolsandArrows"}, {0x1D300, "InTaiXuanJingSymbols"},
    };
    for (const Row& r : rows) {
        const BlockRecord* b = blockOf(r.cp);
        ASSERT_NE(b, nullptr) << std::hex << r.cp;
        EXPECT_STREQ(b->name, r.name);
    }
    EXPECT_EQ(blockOf(0x0800), nullptr); // 0800..08FF belongs to no block in 5.1.0
    EXPECT_EQ(blockOf(0xE0080), nullptr);

    for (int i = 0; i < kBlockCount; ++i) {
        const BlockRecord& b = kBlocks[i];
        SCOPED_TRACE(b.name);
        EXPECT_LE(b.first, b.last);
        // Requires order without overlap but allows a gap, since some code points belong to no
        // block.
        if (i > 0) {
            EXPECT_GT(b.first, kBlocks[i - 1].last);
        }
        // The bounded length stops at the end of the field even if the terminator is missing. The
        // fatal check then guarantees one, which the string comparison and messages rely on.
        size_t len = strnlen(b.name, sizeof b.name);
        ASSERT_LT(len, sizeof b.name);
        EXPECT_EQ(std::strncmp(b.name, "In", 2), 0);
        for (size_t k = 0; k < len; ++k) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(b.name[k])));
        // The rest of the name field must be zero, so the table's bytes are fully determined by
        // its contents.
        for (size_t k = len; k < sizeof b.name; ++k) EXPECT_EQ(b.name[k], 0);
    }
}

TEST(UnicodeTables, ScriptPairCounts) {
    struct Row { const char* name; int32_t count; };
    // Rows follow the order of kScripts. A surplus row would not compile, but a missing one would
    // leave a null name that strlen then reads, so a new script needs its row here.
    const Row rows[kScriptCount] = {
        {"Common", 530}, {"Latin", 42}, {"Greek", 51}, {"Cyrillic", 18}, {"Armenian", 6},
        {"Hebrew", 22}, {"Arabic", 36}, {"Syriac", 7}, {"Thaana", 3}, {"Devanagari", 17},
        {"Bengali", 25}, {"Gurmukhi", 21}, {"Gujarati", 21}, {"Oriya", 25}, {"Tamil", 24},
        {"Telugu", 18}, {"Kannada", 20}, {"Malayalam", 18}, {"Sinhala", 13}, {"Thai", 10},
        {"Lao", 22}, {"Tibetan", 34}, {"Myanmar", 33}, {"Georgian", 4}, {"Hangul", 12},
        {"Ethiopic", 31}, {"Cherokee", 1}, {"Canadian_Aboriginal", 3}, {"Ogham", 4}, {"Runic", 2},
        {"Khmer", 17}, {"Mongolian", 13}, {"Hiragana", 3}, {"Katakana", 8}, {"Bopomofo", 2},
        {"Han", 15}, {"Yi", 4}, {"Old_Italic", 2}, {"Gothic", 4}, {"Deseret", 1},
        {"Inherited", 22}, {"Tagalog", 3}, {"Hanunoo", 2}, {"Buhid", 2}, {"Tagbanwa", 3},
        {"Limbu", 12}, {"Tai_Le", 2}, {"Linear_B", 7}, {"Ugaritic", 2}, {"Shavian", 1},
        {"Osmanya", 2}, {"Cypriot", 6}, {"Braille", 1}, {"Buginese", 4}, {"Coptic", 6},
        {"New_Tai_Lue", 6}, {"Glagolitic", 2}, {"Tifinagh", 2}, {"Syloti_Nagri", 11}, {"Old_Persian", 4},
        {"Kharoshthi", 11}, {"Balinese", 17}, {"Cuneiform", 3}, {"Phoenician", 3}, {"Phags_Pa", 2},
        {"Nko", 7}, {"Sundanese", 10}, {"Lepcha", 8}, {"Ol_Chiki", 4}, {"Vai", 6},
        {"Saurashtra", 6}, {"Kayah_Li", 4}, {"Rejang", 4}, {"Lycian", 1}, {"Carian", 1},
        {"Lydian", 2}, {"Cham", 13},
    };
    for (int i = 0; i < kScriptCount; ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(kScripts[i].name, r.name);
        // Looks the script up by name although the entry is already known by index, so the name
        // search and the table order are checked against each other.
        const ScriptEntry* s = findScript(r.name, static_cast<int32_t>(std::strlen(r.name)));
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s->name, r.name);
        EXPECT_EQ(s->count, r.count);
        for (int32_t k = 0; k < s->count; ++k) {
            EXPECT_LE(s->pairs[k].first, s->pairs[k].last);
            if (k > 0) {
                EXPECT_GT(s->pairs[k].first, s->pairs[k - 1].last);
            }
        }
    }
}

TEST(UnicodeTables, ScriptsCoverAssignedCodePointsOnce) {
    // Holds the script's index plus one, so that 0 can mean no script. With 77 scripts the largest
    // value is 77, well within a byte.
    std::vector<uint8_t> owner(0x110000, 0);
    for (int i = 0; i < kScriptCount; ++i)
        for (int32_t k = 0; k < kScripts[i].count; ++k)
            for (uint32_t cp = kScripts[i].pairs[k].first; cp <= kScripts[i].pairs[k].last; ++cp) {
                ASSERT_EQ(owner[cp], 0) << std::hex << "U+" << cp << " in two scripts";
                ASSERT_NE(categoryOf(cp), kCategoryCn) << std::hex << "U+" << cp;
                owner[cp] = static_cast<uint8_t>(i + 1);
            }
    // Assigned code points without a script are the surrogates and private use.
    for (uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        uint32_t c = categoryOf(cp);
        bool noScript = c == kCategoryCn || c == 0x2004 || c == 0x2008;
        // Works in both directions: an assigned character that no script claims fails, and so does
        // an unassigned, private-use or surrogate code point that one does.
        ASSERT_EQ(owner[cp] == 0, noScript) << std::hex << "U+" << cp;
    }

    struct Row { uint32_t cp; const char* script; };
    // The checks above show that scripts don't overlap and leave no hole, but not that a character
    // is in the right one. These rows do so for known characters, such as U+0300, which is
    // Inherited rather than Latin.
    const Row rows[] = {
        {0x0020, "Common"}, {0x0041, "Latin"}, {0x0391, "Greek"}, {0x0300, "Inherited"},
        {0x4E00, "Han"}, {0xAC00, "Hangul"}, {0x2A6D6, "Han"}, {0x10900, "Phoenician"},
        {0x1B00, "Balinese"}, {0xA840, "Phags_Pa"}, {0x07C0, "Nko"}, {0x1F00, "Greek"},
    };
    for (const Row& r : rows) {
        const ScriptEntry* s = scriptOf(r.cp);
        ASSERT_NE(s, nullptr) << std::hex << r.cp;
        EXPECT_STREQ(s->name, r.script) << std::hex << "U+" << r.cp;
    }
}

TEST(UnicodeTables, ScriptNamesCompareByteForByte) {
    // Its first five letters spell a script name with no terminator after them, which shows that
    // the lookup honours the length it is given and doesn't read on to the zero byte.
    const char text[] = "Greekish";
    // Two failed lookups would both give null and compare equal, so the next check is what proves
    // the name was found.
    EXPECT_EQ(findScript(text, 5), findScript("Greek", 5));
    EXPECT_NE(findScript(text, 5), nullptr);
    EXPECT_EQ(findScript(text, 8), nullptr);
    EXPECT_EQ(findScript("greek", 5), nullptr);
    EXPECT_EQ(findScript("Gree", 4), nullptr);
    EXPECT_EQ(findScript("Old Italic", 10), nullptr);
    EXPECT_EQ(findScript("Old_Italic", 10)->count, 2);
    EXPECT_EQ(findScript("Unknown", 7), nullptr);
    EXPECT_EQ(findScript("", 0), nullptr);
}

namespace {

// The lookup the two-stage index replaced: binary search over the sorted
// records.
const CharRecord* searchRecords(uint32_t cp) {
    // Searches the half-open span from lo to hi. It starts with 0 and 19316, so the first probe is
    // record 9658. A smaller code point there moves lo past it, a larger one makes hi equal to it,
    // and the span shrinks until it is empty and null is returned.
    int32_t lo = 0;
    int32_t hi = kCharCount;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (kCharDatabase[mid].codePoint == cp) return &kCharDatabase[mid];
        if (kCharDatabase[mid].codePoint < cp) lo = mid + 1;
        else hi = mid;
    }
    return nullptr;
}

// Mixes in one byte at a time, xor first and multiply second, with the product wrapping at 64
// bits. The start value, the multiplier and that order are all built into the expected hashes
// below, so changing one of them invalidates both.
struct Fnv {
    uint64_t h = 1469598103934665603ull;
    void add(uint32_t v) {
        // Shifts take the lowest byte first, so 0x41 is added as 0x41, 0, 0, 0 whatever the byte
        // order of the machine.
        for (int i = 0; i < 4; ++i) {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    }
};

} // namespace

// Every code point through the index gives the record the binary search
// finds, and the records and the answers for all code points hash to the
// values of the table as it was written out record by record (before the
// generator wrote runs and an index), so nothing changed in the move.
TEST(UnicodeTables, IndexAgreesWithTheRecordsForEveryCodePoint) {
    // Goes one past the last code point, so the first value outside the code space is compared
    // too. The loop stops at the first mismatch, because a damaged index could otherwise report
    // over a million.
    for (uint32_t cp = 0; cp <= 0x110000; ++cp) {
        if (findChar(cp) != searchRecords(cp)) {
            ADD_FAILURE() << std::hex << "U+" << cp;
            break;
        }
    }
    for (int i = 0; i < (1 << kCharIndexShift); ++i) ASSERT_EQ(kCharIndexBlock[i], 0) << i;
    EXPECT_EQ(findChar(0xFFFFFFFFu), nullptr);

    Fnv records;
    // Fields are added one by one in a fixed order, which is part of the expected value. The casts
    // give the braced list a single element type, which the loop needs in order to compile.
    for (const CharRecord& r : kCharDatabase)
        for (uint32_t v : {r.codePoint, uint32_t(r.category), uint32_t(r.reserved), r.upper, r.lower}) records.add(v);
    EXPECT_EQ(records.h, 0x34cc8379f1ffc296ull);

    Fnv answers;
    for (uint32_t cp = 0; cp <= 0x110000; ++cp) {
        answers.add(categoryOf(cp));
        if (const CharRecord* r = findChar(cp)) {
            for (uint32_t v : {r->codePoint, uint32_t(r->category), r->upper, r->lower}) answers.add(v);
        } else {
            // Marks a code point without a record. The value lies outside the code space, so it
            // can't be taken for the code point that a found record adds first.
            answers.add(0xFFFFFFFFu);
        }
    }
    EXPECT_EQ(answers.h, 0xa24457b7c7442069ull);
}

// The matcher's script item (plain and negated) answers every code point
// near the ends of every pair, every one below U+3000 and every 7th above,
// as the script the tables give it does (the item finds the pair with a
// binary search, which needs the pairs in order: ScriptPairCounts).
TEST(UnicodeTables, ScriptItemsAnswerLikeTheTables) {
    std::vector<uint8_t> owner(0x110001, 0);
    for (int i = 0; i < kScriptCount; ++i)
        for (int32_t k = 0; k < kScripts[i].count; ++k)
            for (uint32_t cp = kScripts[i].pairs[k].first; cp <= kScripts[i].pairs[k].last; ++cp)
                owner[cp] = static_cast<uint8_t>(i + 1);
    std::vector<uint32_t> probes;
    for (uint32_t cp = 0; cp < 0x3000; ++cp) probes.push_back(cp);
    for (uint32_t cp = 0x3000; cp <= 0x10FFFF; cp += 7) probes.push_back(cp);
    // The values just outside a pair are where a wrong comparison shows. For a pair that starts at
    // 0, first - 1 wraps to 0xFFFFFFFF, and the limit check drops it together with an end that
    // steps past U+10FFFF.
    for (const ScriptEntry& sc : kScripts)
        for (int32_t k = 0; k < sc.count; ++k)
            for (uint32_t cp : {sc.pairs[k].first - 1, sc.pairs[k].first, sc.pairs[k].last, sc.pairs[k].last + 1})
                if (cp <= 0x10FFFF) probes.push_back(cp);
    int64_t checked = 0;
    for (int i = 0; i < kScriptCount; ++i) {
        SCOPED_TRACE(kScripts[i].name);
        for (int32_t negate : {0, -1}) {
            // Starts from a zeroed instruction and fills in the fields of a script item by hand,
            // so the member test runs without compiling a pattern. The pairs are those of the
            // table itself, so its order is what the search sees.
            zel::rx::RegexInstruction in{};
            in.opcode = zel::rx::OP_USCRIPT;
            zel::rx::scriptMarker(in) = 1;
            zel::rx::propertyNegation(in) = negate;
            zel::rx::scriptPairCount(in) = kScripts[i].count;
            in.ptr = kScripts[i].pairs;
            for (uint32_t cp : probes) {
                // The second comparison flips the first when the item is negated. For 'A', owned
                // by entry 1, the plain Latin item expects a match and the negated one does not. A
                // code point with owner 0 equals no i + 1, so it matches just the negated items.
                const bool want = (owner[cp] == i + 1) != (negate != 0);
                ASSERT_EQ(zel::rx::ownRegExpMemberTest(cp, &in, 0) >= 0, want) << std::hex << "U+" << cp;
                ++checked;
            }
        }
    }
    // Guards against a test that passes because its loops ran empty. The two regular sweeps alone
    // give 12288 + 157404 probes, and 77 scripts with two negations make that about 26 million
    // checks.
    EXPECT_GT(checked, 20000000);
}
