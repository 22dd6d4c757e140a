#!/usr/bin/env node
// Generates the constant Unicode 5.1.0 tables of the regular-expression
// engine (src/regex/unicode/char_database.cpp, scripts.cpp, blocks.cpp) from
// the npm package @unicode/unicode-5.1.0, which tools/unicode/fetch.sh
// unpacks into a cache directory.
//
//   node tools/unicode/generate.mjs PACKAGE_DIR OUTPUT_DIR
//
// The character database is written compactly: the 19316 records as about
// 2500 runs that the compiler expands into the record array, and a
// two-stage index (page of 128 code points -> block of record numbers) that
// finds the record of a code point with two loads instead of a binary
// search.
//
// tools/unicode/check.sh runs it into a temporary directory and compares the
// result with the committed tables (or, with --update, replaces them).
//
// The package holds merged per-code-point data: general categories, scripts,
// blocks, simple case mappings and names. From it we rebuild what the tables
// are defined by:
//   - the code points that UnicodeData lists individually: every assigned
//     code point outside the ten ranges that UnicodeData gives by their ends
//     (the ranges are the runs of code points that share a range label such
//     as "CJK Ideograph" in the name data);
//   - one script pair per line of the Scripts file: a line there covers a run
//     of consecutive code points of one script and one general category,
//     where Lu, Ll and Lt count as one ("L&"), and never crosses the end of a
//     UnicodeData range;
//   - the block names as the Blocks file writes them, without spaces,
//     hyphens and underscores ("Greek and Coptic" -> "InGreekandCoptic").
// Every count is checked against the known figures of Unicode 5.1.0 and the
// generator stops with an error when one differs. No dependencies beyond
// Node.js itself and the package.

import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const PACKAGE = '@unicode/unicode-5.1.0';
const PACKAGE_VERSION = '2.0.7';
const MAX_CP = 0x10FFFF;

// General-category masks: major bit | subcategory bit.
const CATEGORY = {
    Lowercase_Letter: 0x81, Uppercase_Letter: 0x82, Titlecase_Letter: 0x84,
    Modifier_Letter: 0x88, Other_Letter: 0x90,
    Nonspacing_Mark: 0x101, Spacing_Mark: 0x102, Enclosing_Mark: 0x104,
    Space_Separator: 0x201, Line_Separator: 0x202, Paragraph_Separator: 0x204,
    Math_Symbol: 0x401, Currency_Symbol: 0x402, Modifier_Symbol: 0x404, Other_Symbol: 0x408,
    Decimal_Number: 0x801, Letter_Number: 0x802, Other_Number: 0x804,
    Dash_Punctuation: 0x1001, Open_Punctuation: 0x1002, Close_Punctuation: 0x1004,
    Initial_Punctuation: 0x1008, Final_Punctuation: 0x1010, Connector_Punctuation: 0x1020,
    Other_Punctuation: 0x1040,
    Control: 0x2001, Format: 0x2002, Private_Use: 0x2004, Surrogate: 0x2008, Unassigned: 0x2010,
};

// The ranges of UnicodeData, first and last code point and category.
const EXPECTED_RANGES = [
    [0x3400, 0x4DB5, 'Other_Letter'], [0x4E00, 0x9FC3, 'Other_Letter'],
    [0xAC00, 0xD7A3, 'Other_Letter'], [0xD800, 0xDB7F, 'Surrogate'],
    [0xDB80, 0xDBFF, 'Surrogate'], [0xDC00, 0xDFFF, 'Surrogate'],
    [0xE000, 0xF8FF, 'Private_Use'], [0x20000, 0x2A6D6, 'Other_Letter'],
    [0xF0000, 0xFFFFD, 'Private_Use'], [0x100000, 0x10FFFD, 'Private_Use'],
];
const EXPECTED_CHAR_COUNT = 19316;

// The scripts in the order of the Scripts file, with its number of lines.
const EXPECTED_SCRIPTS = [
    ['Common', 530], ['Latin', 42], ['Greek', 51], ['Cyrillic', 18], ['Armenian', 6],
    ['Hebrew', 22], ['Arabic', 36], ['Syriac', 7], ['Thaana', 3], ['Devanagari', 17],
    ['Bengali', 25], ['Gurmukhi', 21], ['Gujarati', 21], ['Oriya', 25], ['Tamil', 24],
    ['Telugu', 18], ['Kannada', 20], ['Malayalam', 18], ['Sinhala', 13], ['Thai', 10],
    ['Lao', 22], ['Tibetan', 34], ['Myanmar', 33], ['Georgian', 4], ['Hangul', 12],
    ['Ethiopic', 31], ['Cherokee', 1], ['Canadian_Aboriginal', 3], ['Ogham', 4], ['Runic', 2],
    ['Khmer', 17], ['Mongolian', 13], ['Hiragana', 3], ['Katakana', 8], ['Bopomofo', 2],
    ['Han', 15], ['Yi', 4], ['Old_Italic', 2], ['Gothic', 4], ['Deseret', 1],
    ['Inherited', 22], ['Tagalog', 3], ['Hanunoo', 2], ['Buhid', 2], ['Tagbanwa', 3],
    ['Limbu', 12], ['Tai_Le', 2], ['Linear_B', 7], ['Ugaritic', 2], ['Shavian', 1],
    ['Osmanya', 2], ['Cypriot', 6], ['Braille', 1], ['Buginese', 4], ['Coptic', 6],
    ['New_Tai_Lue', 6], ['Glagolitic', 2], ['Tifinagh', 2], ['Syloti_Nagri', 11], ['Old_Persian', 4],
    ['Kharoshthi', 11], ['Balinese', 17], ['Cuneiform', 3], ['Phoenician', 3], ['Phags_Pa', 2],
    ['Nko', 7], ['Sundanese', 10], ['Lepcha', 8], ['Ol_Chiki', 4], ['Vai', 6],
    ['Saurashtra', 6], ['Kayah_Li', 4], ['Rejang', 4], ['Lycian', 1], ['Carian', 1],
    ['Lydian', 2], ['Cham', 13],
];
// Code points outside every script line.
const UNKNOWN_SCRIPT = 'Unknown';

// The block names in code point order, as the table stores them.
const EXPECTED_BLOCKS = `
BasicLatin Latin1Supplement LatinExtendedA LatinExtendedB IPAExtensions SpacingModifierLetters
CombiningDiacriticalMarks GreekandCoptic Cyrillic CyrillicSupplement Armenian Hebrew Arabic Syriac
ArabicSupplement Thaana NKo Devanagari Bengali Gurmukhi Gujarati Oriya Tamil Telugu Kannada Malayalam
Sinhala Thai Lao Tibetan Myanmar Georgian HangulJamo Ethiopic EthiopicSupplement Cherokee
UnifiedCanadianAboriginalSyllabics Ogham Runic Tagalog Hanunoo Buhid Tagbanwa Khmer Mongolian Limbu
TaiLe NewTaiLue KhmerSymbols Buginese Balinese Sundanese Lepcha OlChiki PhoneticExtensions
PhoneticExtensionsSupplement CombiningDiacriticalMarksSupplement LatinExtendedAdditional GreekExtended
GeneralPunctuation SuperscriptsandSubscripts CurrencySymbols CombiningDiacriticalMarksforSymbols
LetterlikeSymbols NumberForms Arrows MathematicalOperators MiscellaneousTechnical ControlPictures
OpticalCharacterRecognition EnclosedAlphanumerics BoxDrawing BlockElements GeometricShapes
MiscellaneousSymbols Dingbats MiscellaneousMathematicalSymbolsA SupplementalArrowsA BraillePatterns
SupplementalArrowsB MiscellaneousMathematicalSymbolsB SupplementalMathematicalOperators
MiscellaneousSymbolsandArrows Glagolitic LatinExtendedC Coptic GeorgianSupplement Tifinagh
EthiopicExtended CyrillicExtendedA SupplementalPunctuation CJKRadicalsSupplement KangxiRadicals
IdeographicDescriptionCharacters CJKSymbolsandPunctuation Hiragana Katakana Bopomofo
HangulCompatibilityJamo Kanbun BopomofoExtended CJKStrokes KatakanaPhoneticExtensions
EnclosedCJKLettersandMonths CJKCompatibility CJKUnifiedIdeographsExtensionA YijingHexagramSymbols
CJKUnifiedIdeographs YiSyllables YiRadicals Vai CyrillicExtendedB ModifierToneLetters LatinExtendedD
SylotiNagri Phagspa Saurashtra KayahLi Rejang Cham HangulSyllables HighSurrogates
HighPrivateUseSurrogates LowSurrogates PrivateUseArea CJKCompatibilityIdeographs
AlphabeticPresentationForms ArabicPresentationFormsA VariationSelectors VerticalForms
CombiningHalfMarks CJKCompatibilityForms SmallFormVariants ArabicPresentationFormsB
HalfwidthandFullwidthForms Specials LinearBSyllabary LinearBIdeograms AegeanNumbers
AncientGreekNumbers AncientSymbols PhaistosDisc Lycian Carian OldItalic Gothic Ugaritic OldPersian
Deseret Shavian Osmanya CypriotSyllabary Phoenician Lydian Kharoshthi Cuneiform
CuneiformNumbersandPunctuation ByzantineMusicalSymbols MusicalSymbols AncientGreekMusicalNotation
TaiXuanJingSymbols CountingRodNumerals MathematicalAlphanumericSymbols MahjongTiles DominoTiles
CJKUnifiedIdeographsExtensionB CJKCompatibilityIdeographsSupplement Tags VariationSelectorsSupplement
SupplementaryPrivateUseAreaA SupplementaryPrivateUseAreaB`.trim().split(/\s+/);

// The package capitalises every word of a block name; the Blocks file writes
// these words in lower case ("Greek and Coptic", "Phags-pa").
const LOWER_CASE_WORDS = new Set(['And', 'For']);
const BLOCK_NAME_FIXES = { Phags_Pa: 'Phags_pa' };

function fail(message) {
    console.error(`generate.mjs: ${message}`);
    process.exit(1);
}

function expectEqual(what, got, want) {
    if (got !== want) fail(`${what}: got ${got}, expected ${want}`);
}

function hex(v) {
    return '0x' + v.toString(16).toUpperCase();
}

async function load(pkg, rel) {
    const file = path.join(pkg, rel);
    if (!fs.existsSync(file)) fail(`missing ${file}`);
    return (await import(pathToFileURL(file).href)).default;
}

// Ranges of the package are half-open [begin, end); we keep [first, last].
async function loadRanges(pkg, rel) {
    return (await load(pkg, rel)).map((r) => [r.begin, r.end - 1]);
}

async function main() {
    const [pkg, outDir] = process.argv.slice(2);
    if (!pkg || !outDir) fail('usage: generate.mjs PACKAGE_DIR OUTPUT_DIR');
    const manifest = JSON.parse(fs.readFileSync(path.join(pkg, 'package.json'), 'utf8'));
    expectEqual('package name', manifest.name, PACKAGE);
    expectEqual('package version', manifest.version, PACKAGE_VERSION);

    // --- general categories and the UnicodeData ranges --------------------
    const gcMap = await load(pkg, 'General_Category/index.mjs');
    const category = new Uint16Array(MAX_CP + 1);
    for (let cp = 0; cp <= MAX_CP; ++cp) {
        const name = gcMap.get(cp);
        if (!(name in CATEGORY)) fail(`unknown category ${name} of ${hex(cp)}`);
        category[cp] = CATEGORY[name];
    }

    // Individually listed names are in capitals (or "<control>"); a range
    // shares one label in mixed case across all its code points.
    const names = await load(pkg, 'Names/index.mjs');
    const ranges = [];
    for (const cp of [...names.keys()].sort((a, b) => a - b)) {
        const label = names.get(cp);
        if (!/[a-z]/.test(label) || label === '<control>') continue;
        const last = ranges[ranges.length - 1];
        if (last && last.label === label && last.last === cp - 1) last.last = cp;
        else ranges.push({ label, first: cp, last: cp });
    }
    expectEqual('number of ranges', ranges.length, EXPECTED_RANGES.length);
    ranges.forEach((r, i) => {
        const [first, last, cat] = EXPECTED_RANGES[i];
        if (r.first !== first || r.last !== last)
            fail(`range ${i}: ${hex(r.first)}..${hex(r.last)}, expected ${hex(first)}..${hex(last)}`);
        r.category = CATEGORY[cat];
        for (let cp = first; cp <= last; ++cp)
            if (category[cp] !== r.category) fail(`range ${r.label}: ${hex(cp)} has another category`);
    });
    const rangeOf = new Int8Array(MAX_CP + 1).fill(-1);
    ranges.forEach((r, i) => rangeOf.fill(i, r.first, r.last + 1));

    // --- character database ------------------------------------------------
    const upperMap = await load(pkg, 'Simple_Case_Mapping/Uppercase/code-points.mjs');
    const lowerMap = await load(pkg, 'Simple_Case_Mapping/Lowercase/code-points.mjs');
    const records = [];
    for (let cp = 0; cp <= MAX_CP; ++cp) {
        if (category[cp] === CATEGORY.Unassigned || rangeOf[cp] >= 0) continue;
        if (!names.has(cp)) fail(`${hex(cp)} is assigned but has no name`);
        const lower = lowerMap.get(cp) ?? 0;
        const upper = lower === 0 ? (upperMap.get(cp) ?? 0) : 0;
        records.push([cp, category[cp], upper, lower]);
    }
    expectEqual('individually listed code points', records.length, EXPECTED_CHAR_COUNT);
    for (const map of [upperMap, lowerMap])
        for (const cp of map.keys())
            if (category[cp] === CATEGORY.Unassigned || rangeOf[cp] >= 0)
                fail(`case mapping of ${hex(cp)} outside the listed code points`);

    // --- scripts -----------------------------------------------------------
    const scriptDirs = fs.readdirSync(path.join(pkg, 'Script')).filter((d) => d !== UNKNOWN_SCRIPT).sort();
    const expectedNames = EXPECTED_SCRIPTS.map(([n]) => n);
    expectEqual('scripts', scriptDirs.join(' '), [...expectedNames].sort().join(' '));
    const lineKey = (cp) => {
        const c = category[cp];
        return (c === 0x81 || c === 0x82 || c === 0x84 ? 0x87 : c) * 16 + (rangeOf[cp] + 1);
    };
    const scripts = [];
    for (const [name, count] of EXPECTED_SCRIPTS) {
        const pairs = [];
        for (const [first, last] of await loadRanges(pkg, `Script/${name}/ranges.mjs`)) {
            let start = first;
            for (let cp = first + 1; cp <= last + 1; ++cp) {
                if (cp <= last && lineKey(cp) === lineKey(start)) continue;
                pairs.push([start, cp - 1]);
                start = cp;
            }
        }
        pairs.sort((a, b) => a[0] - b[0]);
        for (let i = 1; i < pairs.length; ++i)
            if (pairs[i][0] <= pairs[i - 1][1]) fail(`script ${name}: overlapping lines`);
        for (const [first, last] of pairs)
            for (let cp = first; cp <= last; ++cp)
                if (category[cp] === CATEGORY.Unassigned) fail(`script ${name}: unassigned ${hex(cp)}`);
        expectEqual(`lines of script ${name}`, pairs.length, count);
        scripts.push({ name, pairs });
    }

    // --- blocks ------------------------------------------------------------
    const blocks = [];
    for (const dir of fs.readdirSync(path.join(pkg, 'Block'))) {
        const r = await loadRanges(pkg, `Block/${dir}/ranges.mjs`);
        if (r.length !== 1) fail(`block ${dir} is not one range`);
        const words = (BLOCK_NAME_FIXES[dir] ?? dir).split('_');
        const name = 'In' + words.map((w) => (LOWER_CASE_WORDS.has(w) ? w.toLowerCase() : w)).join('');
        if (name.length >= 128) fail(`block name ${name} too long`);
        blocks.push({ name, first: r[0][0], last: r[0][1] });
    }
    blocks.sort((a, b) => a.first - b.first);
    expectEqual('blocks', blocks.length, EXPECTED_BLOCKS.length);
    blocks.forEach((b, i) => {
        expectEqual(`block ${i}`, b.name, 'In' + EXPECTED_BLOCKS[i]);
        if (i > 0 && b.first <= blocks[i - 1].last) fail(`block ${b.name} overlaps its predecessor`);
    });

    // --- output ------------------------------------------------------------
    const banner = [
        `// Generated by tools/unicode/generate.mjs from ${PACKAGE} ${PACKAGE_VERSION}`,
        '// (Unicode 5.1.0); do not edit. Regenerate with tools/unicode/check.sh --update.',
    ].join('\n');
    const head = (what) => `${banner}\n// ${what}\n#include "regex/unicode/tables.h"\n\nnamespace zel::ucd {\n\n`;
    const tail = '\n} // namespace zel::ucd\n';

    // The records as runs of consecutive code points that share the
    // category and the case-mapping offsets (mapping - code point; 0 = no
    // mapping, which is why a mapping onto itself is refused); the C++
    // side expands them into the 16-byte records at compile time.
    const runs = [];
    for (const [cp, cat, upper, lower] of records) {
        if ((upper !== 0 && upper === cp) || (lower !== 0 && lower === cp)) fail(`${hex(cp)} maps onto itself`);
        const up = upper === 0 ? 0 : upper - cp;
        const lo = lower === 0 ? 0 : lower - cp;
        const last = runs[runs.length - 1];
        if (last && last.first + last.count === cp && last.cat === cat && last.up === up && last.lo === lo &&
            last.count < 0xFFFF)
            ++last.count;
        else runs.push({ first: cp, count: 1, cat, up, lo });
    }
    // The two-stage index: page cp >> 7 names a block of 128 entries, each
    // the record number + 1 of one code point (0: not listed). Block 0 is
    // all zeros and serves every page without listed code points; pages
    // after the last listed code point are not stored.
    const PAGE_SHIFT = 7;
    const PAGE = 1 << PAGE_SHIFT;
    const pageCount = (records[records.length - 1][0] >> PAGE_SHIFT) + 1;
    const pages = new Uint16Array(pageCount);
    const blocksOut = [new Uint16Array(PAGE)];
    const blockIds = new Map([[blocksOut[0].join(), 0]]);
    const perPage = new Map();
    records.forEach(([cp], i) => {
        const p = cp >> PAGE_SHIFT;
        if (!perPage.has(p)) perPage.set(p, new Uint16Array(PAGE));
        perPage.get(p)[cp & (PAGE - 1)] = i + 1;
    });
    for (let p = 0; p < pageCount; ++p) {
        const block = perPage.get(p) ?? blocksOut[0];
        const key = block.join();
        if (!blockIds.has(key)) {
            blockIds.set(key, blocksOut.length);
            blocksOut.push(block);
        }
        pages[p] = blockIds.get(key);
    }
    if (records.length + 1 > 0xFFFF || blocksOut.length > 0xFFFF) fail('index entries do not fit in 16 bits');
    const numbers = (values, perLine, fmt) => {
        let out = '';
        for (let i = 0; i < values.length; i += perLine)
            out += '    ' + Array.from(values.slice(i, i + perLine), fmt).join(', ') + ',\n';
        return out;
    };

    let db = head('The character database: the individually listed code points as runs, expanded into\n' +
        '// their records at compile time; the two-stage index from code point to record; the ranges.');
    db = db.replace('#include "regex/unicode/tables.h"\n', '#include "regex/unicode/tables.h"\n\n#include <array>\n');
    db += 'namespace {\n\n';
    db += '// A run of consecutive listed code points with one category and the same\n';
    db += '// case-mapping offsets (mapping - code point; 0: none).\n';
    db += 'struct CharRun {\n    uint32_t first;\n    uint16_t count;\n    uint16_t category;\n';
    db += '    int32_t upperOffset;\n    int32_t lowerOffset;\n};\n\n';
    db += `constexpr int kRunCount = ${runs.length};\n\n`;
    db += '// first, count, category, upper offset, lower offset\n';
    db += 'constexpr CharRun kCharRuns[kRunCount] = {\n';
    for (let i = 0; i < runs.length; i += 3)
        db += '    ' + runs.slice(i, i + 3).map((r) =>
            `{${hex(r.first)}, ${r.count}, ${hex(r.cat)}, ${r.up}, ${r.lo}}`).join(', ') + ',\n';
    db += '};\n\n';
    db += 'constexpr int countRecords() {\n';
    db += '    int n = 0;\n';
    db += '    for (const CharRun& r : kCharRuns) n += r.count;\n';
    db += '    return n;\n';
    db += '}\n';
    db += 'static_assert(countRecords() == kCharCount);\n\n';
    db += 'constexpr std::array<CharRecord, kCharCount> expandRuns() {\n';
    db += '    std::array<CharRecord, kCharCount> out{};\n';
    db += '    int n = 0;\n';
    db += '    for (const CharRun& r : kCharRuns)\n';
    db += '        for (uint32_t i = 0; i < r.count; ++i) {\n';
    db += '            const uint32_t cp = r.first + i;\n';
    db += '            out[n++] = {cp, r.category, 0, r.upperOffset == 0 ? 0 : uint32_t(int32_t(cp) + r.upperOffset),\n';
    db += '                        r.lowerOffset == 0 ? 0 : uint32_t(int32_t(cp) + r.lowerOffset)};\n';
    db += '        }\n';
    db += '    return out;\n';
    db += '}\n\n} // namespace\n\n';
    db += 'constexpr std::array<CharRecord, kCharCount> kCharDatabase = expandRuns();\n\n';
    db += `static_assert(kCharIndexShift == ${PAGE_SHIFT} && kCharIndexPages == ${pageCount} && ` +
        `kCharIndexBlocks == ${blocksOut.length});\n\n`;
    db += '// Block number of each page of 128 code points.\n';
    db += 'const uint16_t kCharIndexPage[kCharIndexPages] = {\n';
    db += numbers(pages, 16, (v) => `${v}`);
    db += '};\n\n';
    db += '// Record number + 1 of each code point of a block (0: not listed).\n';
    db += 'const uint16_t kCharIndexBlock[kCharIndexBlocks << kCharIndexShift] = {\n';
    for (const b of blocksOut) db += numbers(b, 16, (v) => `${v}`);
    db += '};\n\nconst RangeRecord kCharRanges[kRangeCount] = {\n';
    for (const r of ranges) db += `    {${hex(r.first)}, ${hex(r.last)}, ${hex(r.category)}}, // ${r.label}\n`;
    db += '};\n' + tail;

    let sc = head('The script pair tables: one (first, last) pair per line of the Scripts file.');
    sc += 'namespace {\n\n';
    for (const s of scripts) {
        sc += `const ScriptPair k${s.name.replace(/_/g, '')}[${s.pairs.length}] = {\n`;
        for (let i = 0; i < s.pairs.length; i += 4)
            sc += '    ' + s.pairs.slice(i, i + 4).map(([a, b]) => `{${hex(a)}, ${hex(b)}}`).join(', ') + ',\n';
        sc += '};\n';
    }
    sc += '\n} // namespace\n\nconst ScriptEntry kScripts[kScriptCount] = {\n';
    for (const s of scripts) sc += `    {"${s.name}", k${s.name.replace(/_/g, '')}, ${s.pairs.length}},\n`;
    sc += '};\n' + tail;

    let bl = head('The block table, in code point order.');
    bl += 'const BlockRecord kBlocks[kBlockCount] = {\n';
    for (const b of blocks) bl += `    {"${b.name}", ${hex(b.first)}, ${hex(b.last)}},\n`;
    bl += '};\n' + tail;

    fs.mkdirSync(outDir, { recursive: true });
    fs.writeFileSync(path.join(outDir, 'char_database.cpp'), db);
    fs.writeFileSync(path.join(outDir, 'scripts.cpp'), sc);
    fs.writeFileSync(path.join(outDir, 'blocks.cpp'), bl);
    console.log(`generate.mjs: ${records.length} characters, ${ranges.length} ranges, ` +
        `${scripts.length} scripts, ${blocks.length} blocks written to ${outDir}`);
}

await main();
