// The pattern compiler: programs compiled from patterns and options, the
// header fields, every error with its status and position, the nesting and
// group limits, the size query, and what a failed compilation leaves.
//
// Each pattern is compiled from a copy whose terminating zero is the last
// readable byte before a guard page, into a program of exactly the reported
// size that ends at a guard page, so a read past the pattern or a write past
// the program faults. Programs are compared as listings (regex_dump.h), one
// instruction per "; "-separated item; a few tests check the raw fields the
// listing is made from.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/impl.h"
#include "guard_buffer.h"
#include "regex/compile.h"
#include "regex_dump.h"
#include "regex/prefilter.h"
#include "regex/automaton.h"
#include "regex/program_view.h"
#include "regex/onepass.h"
#include "regex/program.h"
#include "regex/syntax.h"
#include "regex_program_check.h"
#include "zelch.h"

using namespace zel::rx;
using zeltest::GuardBuffer;

namespace {

// One compiled pattern together with the memory it lives in. Both buffers are held by pointer, so
// returning the struct from compile() moves ownership without moving the bytes. That matters
// because string instructions point into the object buffer itself. err starts at -1, which is no
// valid offset, so a test can tell "not written" from "written as 0". The accessors below
// dereference object and need compile() to have set it.
struct Compiled {
    ZelResult status = 0;
    int32_t err = -1;
    int32_t size = 0;
    std::unique_ptr<GuardBuffer> pattern;
    std::unique_ptr<GuardBuffer> object;

    // The constness of the struct does not reach the buffer, so this hands out a writable program.
    // RecompileResetsLimitAndFormat depends on that to change header fields and to compile again
    // in place.
    ZelRegexProgram* program() const { return reinterpret_cast<ZelRegexProgram*>(object->data()); }
    const ProgramHeader* head() const { return header(program()); }
    // There is no range check. The index instrCount is used on purpose by
    // PoolHoldsEveryStringInOrder: it gives the address right after the last instruction, which is
    // where the string pool begins.
    const RegexInstruction* at(int32_t i) const { return &code(program())[i]; }

    // Renders one instruction at a time and joins the texts, so an expected program can be written
    // as a single string in a table row. The loop trusts the header's instruction count, so the
    // result means something only after a successful compilation; checkRows asserts the status
    // before calling it.
    std::string listing() const {
        std::string out;
        char line[256];
        for (int32_t i = 0; i < head()->instrCount; ++i) {
            ownRegExpDumpInstruction(at(i), line, int32_t(sizeof line));
            if (i > 0) out += "; ";
            out += line;
        }
        return out;
    }

    std::string dump() const {
        // The first call passes no buffer and just asks for the length, which does not count the
        // terminating zero, hence the extra byte. DumpListsHeaderAndInstructions checks this
        // contract with a buffer that is too small.
        std::vector<char> buf(size_t(ownRegExpDump(program(), nullptr, 0)) + 1);
        ownRegExpDump(program(), buf.data(), int32_t(buf.size()));
        return buf.data();
    }
};

// Runs the two calls in the order a user must: ask for the size, provide that much memory, then
// compile. The status is stored and not checked, because the error tables use this helper as well.
// The size query has to succeed even for a broken pattern, and it is checked with EXPECT since an
// ASSERT cannot be used in a function that returns a value.
Compiled compile(const std::string& pattern, const char* options = nullptr) {
    Compiled c;
    // The extra byte is the terminating zero. With kEnd the block sits against the guard page, so
    // reading even one byte past that zero faults.
    c.pattern = std::make_unique<GuardBuffer>(pattern.size() + 1, GuardBuffer::kEnd);
    c.pattern->copyFrom(pattern.c_str(), pattern.size() + 1);
    const char* pat = reinterpret_cast<const char*>(c.pattern->data());
    EXPECT_EQ(zelsRegExpGetSize(pat, &c.size), zelOk);
    c.object = std::make_unique<GuardBuffer>(size_t(c.size), GuardBuffer::kEnd);
    // A known fill makes untouched memory visible later: RawFieldsOfAProgram looks for 0xEE in the
    // work areas, and checkErrors can test the magic of a failed program without it matching by
    // accident.
    c.object->fill(0xEE);
    c.status = zelsRegExpInit(pat, options, reinterpret_cast<ZelRegexProgram*>(c.object->data()), &c.err);
    return c;
}

// Builds the trace text that names the failing row. Bytes outside the printable ASCII range are
// written as hex, so a newline shows as \x0a and the byte 0xC3 as \xc3, and the test log stays
// readable. Quotes and backslashes in the pattern are copied as they are.
std::string describe(const std::string& pattern, const char* options) {
    std::string s = "pattern \"";
    // The bytes are taken as unsigned. With a signed char, 0xC3 would be negative and would be
    // printed with its sign extended, which no longer fits the small buffer below.
    for (unsigned char ch : pattern) {
        if (ch >= 0x20 && ch < 0x7F) s += char(ch);
        else {
            char b[8];
            snprintf(b, sizeof b, "\\x%02x", ch);
            s += b;
        }
    }
    s += "\"";
    if (options) s += std::string(" options \"") + options + "\"";
    return s;
}

// Concatenates n copies; a count of zero or less gives an empty string. The limit tests use it to
// build patterns of hundreds of groups whose error offsets can be computed as copies times length.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// ---- programs --------------------------------------------------------------

struct ProgramRow {
    const char* pattern;
    // A null pointer means that no options are passed, as opposed to an option string.
    const char* options;
    const char* listing;
    // Index of the instruction that holds the last literal a match must end with, or a negative
    // value. For "a(b|c)*d" it is 7: 'a' is 0, the group takes 1 to 5, its repeat is 6 and 'd' is
    // 7. In these rows -1 means that the program has no such literal and -2 that it has an
    // alternative at the top level.
    int32_t tail;
    // 1 appears where the program opens with a literal that must occur and holds no alternative, 2
    // where each top-level alternative is a plain literal, and 0 elsewhere. So "ab(c)" has 1 but
    // "ab(c|d)" has 0, and "cat|dog|bird" has 2 but "cat|do+g" has 0.
    int32_t prefilter;
    // One slot for the whole match plus one for each capturing group, so "((a)|b)" has 3 and
    // "(?:ab)" has 1.
    int32_t slots;
};

// Compiles each row and compares the listing and the header fields derived from it. The checks of
// the fields use EXPECT, so one row can report several differences, and each comes with the full
// dump. Beyond the comparison, checkProgram tests the structure of the program, with an empty
// string meaning no complaint, and slackIntact tests the bytes around the object.
void checkRows(const ProgramRow* rows, size_t n) {
    for (size_t k = 0; k < n; ++k) {
        const ProgramRow& r = rows[k];
        // The trace is set before compile() so that a failure of the size query inside it is also
        // reported with its pattern.
        SCOPED_TRACE(describe(r.pattern, r.options));
        Compiled c = compile(r.pattern, r.options);
        // This has to be an ASSERT: after a failed compilation the header and the instructions
        // cannot be read as a program. It ends the whole table, so the rows after a failing one
        // are not run.
        ASSERT_EQ(c.status, zelOk) << "error at " << c.err;
        // Success must leave the offset alone, so it still holds the -1 that Compiled starts with.
        EXPECT_EQ(c.err, -1) << "errOffset written on success";
        EXPECT_EQ(c.listing(), r.listing) << c.dump();
        EXPECT_EQ(c.head()->tailLiteral, r.tail) << c.dump();
        EXPECT_EQ(c.head()->prefilterMode, r.prefilter) << c.dump();
        EXPECT_EQ(c.head()->slotCount, r.slots);
        EXPECT_EQ(zeltest::checkProgram(c.program(), c.size), "") << c.dump();
        EXPECT_TRUE(c.object->slackIntact());
    }
}

// The basic shapes of a program. The len of a group counts the instructions of its body without
// the closing END: "(?:b|c)" has len=3 for 'b', ALT and 'c'. Atomic groups and look-arounds carry
// negative gids, the other groups positive ones. A leading greedy ".*" gets a line-start assertion
// in front of it.
TEST(RegexCompile, ProgramLayoutExamples) {
    const ProgramRow rows[] = {
        {"", nullptr, "", -1, 0, 1},
        {".*", nullptr, "ASSERT linestart; SHORTHAND .; REPEAT 0,inf", -1, 0, 1},
        {"abc", nullptr, "STRING \"abc\"", 0, 1, 1},
        {"abc*", nullptr, "STRING \"ab\"; CHAR 'c'; REPEAT 0,inf", -1, 1, 1},
        {"(a)(?:b|c)", nullptr,
         "CAPTURE gid=1 len=1 cap=1; CHAR 'a'; END gid=1 flags=0 mark=0; GROUP gid=2 len=3; CHAR 'b'; "
         "ALT gid=2 flags=0; CHAR 'c'; END gid=2 flags=0 mark=0", -1, 0, 2},
        {"(?>x)", nullptr, "ATOMIC gid=-1 len=1; CHAR 'x'; END gid=-1 flags=0 mark=0", -1, 0, 1},
        {"(?=x)", nullptr, "LOOKAHEAD gid=-1 len=1; CHAR 'x'; END gid=-1 flags=0 mark=0", -1, 0, 1},
    };
    checkRows(rows, std::size(rows));
}

// How literal text is cut into instructions. Adjacent plain bytes share one STRING, but a
// quantifier applies to the last byte alone, so "abc+" becomes STRING "ab" and a repeated 'c'.
// Quoting with \Q and \E does not change that. A brace that is no valid quantifier, as in "a{x" or
// "a{1,2,3}", is ordinary text.
TEST(RegexCompile, LiteralsAndQuantifiers) {
    // Several rows pin down the arithmetic of merged quantifiers: the minimums and the maximums
    // are added. "a{2}(?#c){3}?" gives 2+3 = 5 for both bounds, and "a+(?#c)?" gives 1+0 and
    // infinity. The row "\xC3\xA9+" shows that outside a group the repeat covers the second byte
    // of the two-byte character, while "(?:\xC3\xA9)+" repeats the whole character.
    const ProgramRow rows[] = {
        {"a", nullptr, "CHAR 'a'", 0, 1, 1},
        {"a(b|c)*d", nullptr,
         "CHAR 'a'; CAPTURE gid=1 len=3 cap=1; CHAR 'b'; ALT gid=1 flags=0; CHAR 'c'; END gid=1 flags=0 mark=0; "
         "REPEAT 0,inf; CHAR 'd'", 7, 0, 2},
        {"ab+", nullptr, "CHAR 'a'; CHAR 'b'; REPEAT 1,inf", 1, 1, 1},
        {"abc+", nullptr, "STRING \"ab\"; CHAR 'c'; REPEAT 1,inf", 1, 1, 1},
        {"\\Qa+b\\E+", nullptr, "STRING \"a+\"; CHAR 'b'; REPEAT 1,inf", -1, 1, 1},
        {"\\Qab\\E+", nullptr, "CHAR 'a'; CHAR 'b'; REPEAT 1,inf", -1, 1, 1},
        {"\\Q\\E", nullptr, "", -1, 0, 1},
        {"\\Qabc\\E{2}", nullptr, "STRING \"ab\"; CHAR 'c'; REPEAT 2,2", -1, 1, 1},
        {"(a|b)c", nullptr, "CAPTURE gid=1 len=3 cap=1; CHAR 'a'; ALT gid=1 flags=0; CHAR 'b'; END gid=1 flags=0 mark=0; "
                            "CHAR 'c'", 5, 0, 2},
        {"\\d\\d#c\n*", "x", "SHORTHAND d; REPEAT 1,inf", -1, 0, 1},
        {"\\Qa|(\\E", nullptr, "STRING \"a|(\"", 0, 1, 1},
        {"\\Qab", nullptr, "STRING \"ab\"", 0, 1, 1},
        {"a{3}", nullptr, "CHAR 'a'; REPEAT 3,3", 0, 1, 1},
        {"a{,2}", nullptr, "CHAR 'a'; REPEAT 0,2", -1, 0, 1},
        {"a{}", nullptr, "CHAR 'a'; REPEAT 0,0", -1, 0, 1},
        {"a{,}", nullptr, "CHAR 'a'; REPEAT 0,inf", -1, 0, 1},
        {"a{2,}", nullptr, "CHAR 'a'; REPEAT 2,inf", 0, 1, 1},
        {"a{2,5}?", nullptr, "CHAR 'a'; REPEAT_LAZY 2,5", 0, 1, 1},
        {"a{65535}", nullptr, "CHAR 'a'; REPEAT 65535,65535", 0, 1, 1},
        {"a{x", nullptr, "STRING \"a{x\"", 0, 1, 1},
        {"a{1,2,3}", nullptr, "STRING \"a{1,2,3}\"", 0, 1, 1},
        {"]}-,", nullptr, "STRING \"]}-,\"", 0, 1, 1},
        {"a*?", nullptr, "CHAR 'a'; REPEAT_LAZY 0,inf", -1, 0, 1},
        {"a+?b", nullptr, "CHAR 'a'; REPEAT_LAZY 1,inf; CHAR 'b'", 2, 1, 1},
        {"a??b", nullptr, "CHAR 'a'; REPEAT_LAZY 0,1; CHAR 'b'", 2, 0, 1},
        {"a?b", nullptr, "CHAR 'a'; REPEAT 0,1; CHAR 'b'", 2, 0, 1},
        {"x#y", nullptr, "STRING \"x#y\"", 0, 1, 1},
        {".*#", nullptr, "ASSERT linestart; SHORTHAND .; REPEAT 0,inf; CHAR '#'", 3, 0, 1},
        {"\xC3\xA9+", nullptr, "CHAR 0xc3; CHAR 0xa9; REPEAT 1,inf", 1, 1, 1},
        {"(?:\xC3\xA9)+", nullptr, "GROUP gid=1 len=1; STRING \"\\xc3\\xa9\"; END gid=1 flags=0 mark=0; REPEAT 1,inf",
         -1, 0, 1},
        // A quantifier after text that emits nothing still repeats the last
        // byte alone, and merges into a quantifier before it.
        {"ab(?#c)*", nullptr, "CHAR 'a'; CHAR 'b'; REPEAT 0,inf", -1, 1, 1},
        {"abc\\E+", nullptr, "STRING \"ab\"; CHAR 'c'; REPEAT 1,inf", -1, 1, 1},
        {"a*(?#c)*", nullptr, "CHAR 'a'; REPEAT 0,inf", -1, 0, 1},
        {"a+(?#c)?", nullptr, "CHAR 'a'; REPEAT 1,inf", -1, 1, 1},
        {"a{2}(?#c){3}?", nullptr, "CHAR 'a'; REPEAT 5,5", -1, 1, 1},
        {"a*?(?#c)+", nullptr, "CHAR 'a'; REPEAT 1,inf", -1, 1, 1},
        {"^*a", nullptr, "ASSERT ^; REPEAT 0,inf; CHAR 'a'", 2, 0, 1},
    };
    checkRows(rows, std::size(rows));
}

// Consecutive copies of the same escape fold into one instruction with one repeat by adding their
// counts: "\d\d\d?" is 1+1+0 = 2 at least and 1+1+1 = 3 at most. Different escapes do not fold, so
// "\w\W\w" stays three instructions. A single repeat lets the matcher handle the run as one item.
TEST(RegexCompile, DotAndClassEscapeRuns) {
    // The line-start assertion depends on how the first dot is written and not on the folded
    // counts. ".+" and "..*" both end as REPEAT 1,inf, yet the assertion is there for ".+" alone.
    // A lazy ".*?" gets none, and neither does a ".*" that follows another item, as in "x.*".
    const ProgramRow rows[] = {
        {"...", nullptr, "SHORTHAND .; REPEAT 3,3", -1, 0, 1},
        {"..*", nullptr, "SHORTHAND .; REPEAT 1,inf", -1, 0, 1},
        {".*.", nullptr, "ASSERT linestart; SHORTHAND .; REPEAT 1,inf", -1, 0, 1},
        {".+", nullptr, "ASSERT linestart; SHORTHAND .; REPEAT 1,inf", -1, 0, 1},
        {".*?", nullptr, "SHORTHAND .; REPEAT_LAZY 0,inf", -1, 0, 1},
        {"(?:.*)x", nullptr, "ASSERT linestart; GROUP gid=1 len=2; SHORTHAND .; REPEAT 0,inf; "
                             "END gid=1 flags=0 mark=0; CHAR 'x'", 5, 0, 1},
        {"(?:.*?)", nullptr, "GROUP gid=1 len=2; SHORTHAND .; REPEAT_LAZY 0,inf; END gid=1 flags=0 mark=0", -1, 0, 1},
        {"x.*", nullptr, "CHAR 'x'; SHORTHAND .; REPEAT 0,inf", -1, 1, 1},
        {"\\d\\d\\d?", nullptr, "SHORTHAND d; REPEAT 2,3", -1, 0, 1},
        {"\\d\\d", nullptr, "SHORTHAND d; REPEAT 2,2", -1, 0, 1},
        {"\\d\\d{3}", nullptr, "SHORTHAND d; REPEAT 4,4", -1, 0, 1},
        {"\\w\\W\\w", nullptr, "SHORTHAND w; SHORTHAND W; SHORTHAND w", -1, 0, 1},
        {"\\s+\\s", nullptr, "SHORTHAND s; REPEAT 2,inf", -1, 0, 1},
        {"\\D\\D\\D\\D", nullptr, "SHORTHAND D; REPEAT 4,4", -1, 0, 1},
        {"(?:\\d)\\d", nullptr, "SHORTHAND d; REPEAT 2,2", -1, 0, 1},
        // A bracket member is no atom: "\d" after a class is a new item.
        {"[a\\d]\\d", nullptr, "CLASS n=2; CHAR 'a'; SHORTHAND d; SHORTHAND d", -1, 0, 1},
        {"[a\\d]*\\d", nullptr, "CLASS n=2; CHAR 'a'; SHORTHAND d; REPEAT 0,inf; SHORTHAND d", -1, 0, 1},
        // In extended mode, space before the quantifier changes nothing.
        {"\\d\\d *", "x", "SHORTHAND d; REPEAT 1,inf", -1, 0, 1},
        {"ab *", "x", "CHAR 'a' w3=8; CHAR 'b'; REPEAT 0,inf", -1, 1, 1},
        {"(?:ab) +", "x", "GROUP gid=1 len=1; STRING \"ab\"; END gid=1 flags=8 mark=0; REPEAT 1,inf", -1, 0, 1},
    };
    checkRows(rows, std::size(rows));
}

// The quantifier of the last escape of a run merges into the run's repeat
// only where one repeat tries the same counts in the same order as the two;
// otherwise that escape keeps its own repeat.
TEST(RegexCompile, RunsKeepTheLazinessOfTheirQuantifiers) {
    // Order matters because a backtracking match tries counts one after another. ".{2}.{1,3}?"
    // tries 3, 4, 5, which is what REPEAT_LAZY 3,5 does. ".?.{0,2}?" first takes one dot and adds
    // 0, 1, 2, then takes none and adds 0, 1, 2, so its totals run 1, 2, 3, 0, 1, 2. No single
    // greedy or lazy repeat has that order, so both repeats stay.
    const ProgramRow rows[] = {
        // One count before the lazy quantifier: the run is lazy.
        {"..{0,2}?", nullptr, "SHORTHAND .; REPEAT_LAZY 1,3", -1, 0, 1},
        {"\\d\\d*?", nullptr, "SHORTHAND d; REPEAT_LAZY 1,inf", -1, 0, 1},
        {"..+?", nullptr, "SHORTHAND .; REPEAT_LAZY 2,inf", -1, 0, 1},
        {".{2}.{1,3}?", nullptr, "SHORTHAND .; REPEAT_LAZY 3,5", -1, 0, 1},
        {"\\w\\w\\w??", nullptr, "SHORTHAND w; REPEAT_LAZY 2,3", -1, 0, 1},
        {". .{0,2}?", "x", "SHORTHAND .; REPEAT_LAZY 1,3", -1, 0, 1},
        {"\\s(?#c)\\s #c\n {2,}?", "x", "SHORTHAND s; REPEAT_LAZY 3,inf", -1, 0, 1},
        // A count after a range keeps the range's kind.
        {".*?.", nullptr, "SHORTHAND .; REPEAT_LAZY 1,inf", -1, 0, 1},
        {"\\s{1,2}?\\s{2}", nullptr, "SHORTHAND s; REPEAT_LAZY 3,4", -1, 0, 1},
        {"\\d\\d{3}?", nullptr, "SHORTHAND d; REPEAT 4,4", -1, 0, 1},
        {"(.{2}.{3}?)", nullptr, "CAPTURE gid=1 len=2 cap=1; SHORTHAND .; REPEAT 5,5; END gid=1 flags=0 mark=1", -1, 0,
         2},
        {"\\d{2}?\\d+", nullptr, "SHORTHAND d; REPEAT 3,inf", -1, 0, 1},
        // Two ranges of one kind.
        {".*?.*?", nullptr, "SHORTHAND .; REPEAT_LAZY 0,inf", -1, 0, 1},
        {"\\w{1,2}?\\w{0,3}?", nullptr, "SHORTHAND w; REPEAT_LAZY 1,5", -1, 0, 1},
        {"\\D?\\D{1,4}", nullptr, "SHORTHAND D; REPEAT 1,5", -1, 0, 1},
        // Mixed ranges with an unbounded greedy one are that greedy repeat.
        {".*.{1,3}?", nullptr, "ASSERT linestart; SHORTHAND .; REPEAT 1,inf", -1, 0, 1},
        {"\\d{0,2}?\\d+", nullptr, "SHORTHAND d; REPEAT 1,inf", -1, 0, 1},
        {"\\S+?\\S{3}\\S*", nullptr, "SHORTHAND S; REPEAT 4,inf", -1, 0, 1},
        // Other mixed ranges are not merged.
        {".?.{0,2}?", nullptr, "SHORTHAND .; REPEAT 0,1; SHORTHAND .; REPEAT_LAZY 0,2", -1, 0, 1},
        {".*?.{2,3}", nullptr, "SHORTHAND .; REPEAT_LAZY 0,inf; SHORTHAND .; REPEAT 2,3", -1, 0, 1},
        {"\\W{1,2}\\W+?", nullptr, "SHORTHAND W; REPEAT 1,2; SHORTHAND W; REPEAT_LAZY 1,inf", -1, 0, 1},
        {".?.{0,2}?.", nullptr, "SHORTHAND .; REPEAT 0,1; SHORTHAND .; REPEAT_LAZY 1,3", -1, 0, 1},
        {"\\S+?\\S{3}\\S?", nullptr, "SHORTHAND S; REPEAT_LAZY 4,inf; SHORTHAND S; REPEAT 0,1", -1, 0, 1},
    };
    checkRows(rows, std::size(rows));
}

// "(?)", "(?x)" and "(?-x)" emit nothing, so a quantifier after them repeats
// the atom before them: the last escape of a run, or a whole group. After
// "(?-x)" white space is a literal again.
TEST(RegexCompile, QuantifierAfterOptionTextThatEmitsNothing) {
    // The compiler has to look past such text before it decides about a group. "(?:ab)(?x)c" loses
    // its group because no quantifier follows, while "(?:ab)(?x)*" must keep it or the star would
    // repeat 'b' alone. In "..(?x) *?" the space is skipped since x is already on, and the run
    // becomes 1+0 to infinity, lazy.
    const ProgramRow rows[] = {
        {"..(?x)*", nullptr, "SHORTHAND .; REPEAT 1,inf", -1, 0, 1},
        {"..(?x) *?", nullptr, "SHORTHAND .; REPEAT_LAZY 1,inf", -1, 0, 1},
        {"\\d\\d(?-x) ?", "x", "SHORTHAND d; REPEAT 2,2; CHAR 0x20; REPEAT 0,1", -1, 0, 1},
        {"\\d\\d(?-x)?", "x", "SHORTHAND d; REPEAT 1,2", -1, 0, 1},
        {"..(?)+", nullptr, "SHORTHAND .; REPEAT 2,inf", -1, 0, 1},
        {"(?:ab)(?x)*", nullptr, "GROUP gid=1 len=1; STRING \"ab\"; END gid=1 flags=0 mark=0; REPEAT 0,inf", -1, 0, 1},
        {"(?:ab)(?)+", nullptr, "GROUP gid=1 len=1; STRING \"ab\"; END gid=1 flags=0 mark=0; REPEAT 1,inf", -1, 0, 1},
        {"(?:ab)(?x)c", nullptr, "STRING \"ab\"; CHAR 'c' w3=8", 1, 1, 1},
    };
    checkRows(rows, std::size(rows));
}

// How each escape outside a bracket is decoded and how many bytes it takes. An escape starts a new
// literal instruction: "a\.b" is CHAR 'a' followed by STRING ".b", because the plain byte after an
// escaped punctuation mark can join it. The braced form \x{...} gives a CODEPOINT even when the
// value fits a byte, and such an instruction does not serve as tail literal.
TEST(RegexCompile, Escapes) {
    // Numbers after a backslash depend on the groups in the pattern. "\12" is the octal byte 0x0A
    // when there are too few groups, but a back reference once twelve groups exist. Octal takes
    // three digits at most: "\0177" is \017, or 0x0F, and then '7', and "\1234" is \123, or 'S',
    // and then '4'. For \c a lower-case letter counts as upper case, and '{' (0x7B) minus 0x40
    // gives ';' (0x3B).
    const ProgramRow rows[] = {
        {"\\a\\e\\f\\n\\r\\t\\v", nullptr, "CHAR 0x7; CHAR 0x1b; CHAR 0xc; CHAR 0xa; CHAR 0xd; CHAR 0x9; CHAR 0xb",
         6, 1, 1},
        {"\\cA\\ca\\c?\\c{", nullptr, "CHAR 0x1; CHAR 0x1; CHAR 0x7f; CHAR ';'", 3, 1, 1},
        // x - 0x40 wraps to a byte below 0x20 and stays one above 0x7F.
        {"\\c\x05\\c\x1f\\c\xc3", nullptr, "CHAR 0xc5; CHAR 0xdf; CHAR 0x83", 2, 1, 1},
        {"\\x41\\x4g\\xg", nullptr, "CHAR 'A'; CHAR 0x4; CHAR 'g'; CHAR 0x0; CHAR 'g'", 4, 1, 1},
        {"\\x{100}\\x{41}", nullptr, "CODEPOINT 0x100; CODEPOINT 0x41", -1, 0, 1},
        {"\\x{7FFFFFFF}", nullptr, "CODEPOINT 0x7fffffff", -1, 0, 1},
        {"\\x{}", nullptr, "CODEPOINT 0x0", -1, 0, 1},
        {"\\0\\07\\0177\\08", nullptr, "CHAR 0x0; CHAR 0x7; CHAR 0xf; CHAR '7'; CHAR 0x0; CHAR '8'", 5, 1, 1},
        {"\\12", nullptr, "CHAR 0xa", 0, 1, 1},
        {"\\81", nullptr, "CHAR 0x0; STRING \"81\"", 1, 1, 1},
        {"\\19", nullptr, "CHAR 0x1; CHAR '9'", 1, 1, 1},
        {"\\1234", nullptr, "CHAR 'S'; CHAR '4'", 1, 1, 1},
        {"(a)\\1", nullptr, "CAPTURE gid=1 len=1 cap=1; CHAR 'a'; END gid=1 flags=0 mark=0; BACKREF 1", -1, 0, 2},
        {"(a)\\10", nullptr, "CAPTURE gid=1 len=1 cap=1; CHAR 'a'; END gid=1 flags=0 mark=0; CHAR 0x8", 3, 0, 2},
        {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)\\12", nullptr,
         "CAPTURE gid=1 len=1 cap=1; CHAR 'a'; END gid=1 flags=0 mark=0; CAPTURE gid=2 len=1 cap=2; CHAR 'b'; "
         "END gid=2 flags=0 mark=0; CAPTURE gid=3 len=1 cap=3; CHAR 'c'; END gid=3 flags=0 mark=0; "
         "CAPTURE gid=4 len=1 cap=4; CHAR 'd'; END gid=4 flags=0 mark=0; CAPTURE gid=5 len=1 cap=5; CHAR 'e'; "
         "END gid=5 flags=0 mark=0; CAPTURE gid=6 len=1 cap=6; CHAR 'f'; END gid=6 flags=0 mark=0; "
         "CAPTURE gid=7 len=1 cap=7; CHAR 'g'; END gid=7 flags=0 mark=0; CAPTURE gid=8 len=1 cap=8; CHAR 'h'; "
         "END gid=8 flags=0 mark=0; CAPTURE gid=9 len=1 cap=9; CHAR 'i'; END gid=9 flags=0 mark=0; "
         "CAPTURE gid=10 len=1 cap=10; CHAR 'j'; END gid=10 flags=0 mark=0; CAPTURE gid=11 len=1 cap=11; "
         "CHAR 'k'; END gid=11 flags=0 mark=0; CAPTURE gid=12 len=1 cap=12; CHAR 'l'; END gid=12 flags=0 mark=0; "
         "BACKREF 12", -1, 0, 13},
        {"\\A\\B\\G\\Z\\b\\z^$", nullptr, "ASSERT A; ASSERT B; ASSERT G; ASSERT Z; ASSERT b; ASSERT z; ASSERT ^; ASSERT $",
         -1, 0, 1},
        {"\\C\\X", nullptr, "ANYBYTE; GRAPHEME", -1, 0, 1},
        {"a\\E\\Eb", nullptr, "CHAR 'a'; CHAR 'b'", 1, 1, 1},
        {"a\\.b\\\\", nullptr, "CHAR 'a'; STRING \".b\"; CHAR 0x5c", 2, 1, 1},
        {"a\\n", nullptr, "CHAR 'a'; CHAR 0xa", 1, 1, 1},
        {"a\\n+", nullptr, "CHAR 'a'; CHAR 0xa; REPEAT 1,inf", -1, 1, 1},
        {"\\x{100}+", nullptr, "CODEPOINT 0x100; REPEAT 1,inf", -1, 0, 1},
    };
    checkRows(rows, std::size(rows));
}

// Which groups survive, how option changes travel, and how conditionals are laid out. A plain
// group dissolves when nothing repeats it and its body has no alternative or trailing repeat, and
// also when a quantifier follows but the body is one instruction, as in "(?:a)*". Capturing groups
// stay. An empty "(?:)" is kept as well.
TEST(RegexCompile, GroupsFlagsAndConditionals) {
    // The option bits are s=1, m=2, i=4, x=8 and g=16. In "(?s-i:a|b)" compiled with "i", the
    // group and its ALT carry 1, so the second alternative starts with the group's options, and
    // END carries 4 to bring back the outer ones. A look-around that may repeat zero times
    // vanishes but keeps its number: in "(?=a){0,3}(b)" the capture has gid 2. With a minimum of
    // one it stays and the quantifier is dropped.
    const ProgramRow rows[] = {
        {"(?:ab)", nullptr, "STRING \"ab\"", -1, 1, 1},
        {"(?:ab)*", nullptr, "GROUP gid=1 len=1; STRING \"ab\"; END gid=1 flags=0 mark=0; REPEAT 0,inf", -1, 0, 1},
        {"(?:a)*", nullptr, "CHAR 'a'; REPEAT 0,inf", -1, 0, 1},
        {"(?:a*)", nullptr, "GROUP gid=1 len=2; CHAR 'a'; REPEAT 0,inf; END gid=1 flags=0 mark=0", -1, 0, 1},
        {"(?:a[bc])", nullptr, "CHAR 'a'; CLASS n=2; CHAR 'b'; CHAR 'c'", -1, 1, 1},
        {"(?:)", nullptr, "GROUP gid=1 len=0; END gid=1 flags=0 mark=0", -1, 0, 1},
        {"(?:ab)(c)", nullptr, "STRING \"ab\"; CAPTURE gid=1 len=1 cap=1; CHAR 'c'; END gid=1 flags=0 mark=0", -1, 1, 2},
        {"(?:(?x)ab) *", nullptr, "STRING \"ab\"; CHAR 0x20; REPEAT 0,inf", -1, 1, 1},
        {"(?:ab)(?#c)*", nullptr, "GROUP gid=1 len=1; STRING \"ab\"; END gid=1 flags=0 mark=0; REPEAT 0,inf", -1, 0, 1},
        {"(a*)", nullptr, "CAPTURE gid=1 len=2 cap=1; CHAR 'a'; REPEAT 0,inf; END gid=1 flags=0 mark=1", -1, 0, 2},
        {"(a*)+", nullptr, "CAPTURE gid=1 len=2 cap=1; CHAR 'a'; REPEAT 0,inf; END gid=1 flags=0 mark=-1; REPEAT 1,inf",
         -1, 0, 2},
        {"(a*?)", nullptr, "CAPTURE gid=1 len=2 cap=1; CHAR 'a'; REPEAT_LAZY 0,inf; END gid=1 flags=0 mark=0", -1, 0, 2},
        {"(ab*)", nullptr, "CAPTURE gid=1 len=3 cap=1; CHAR 'a'; CHAR 'b'; REPEAT 0,inf; END gid=1 flags=0 mark=0",
         -1, 0, 2},
        {"(?i)abc", nullptr, "SETFLAGS 4; STRING \"abc\" w3=4", 1, 0, 1},
        {"(?x)a b", nullptr, "CHAR 'a' w3=8; CHAR 'b' w3=8", 1, 1, 1},
        {"(?-x)a b", "x", "STRING \"a b\"", 0, 1, 1},
        {"(?x-x)a b", "x", "SETFLAGS 0; STRING \"a b\"", 1, 0, 1},
        {"(?i:a)b", nullptr, "OPTGROUP gid=1 len=1 flags=4; CHAR 'a'; END gid=1 flags=0 mark=0; CHAR 'b'", 3, 0, 1},
        {"(?s-i:a|b)", "i", "OPTGROUP gid=1 len=3 flags=1; CHAR 'a'; ALT gid=1 flags=1; CHAR 'b'; END gid=1 flags=4 mark=0",
         -1, 0, 1},
        {"(a(?i)b)c", nullptr,
         "CAPTURE gid=1 len=3 cap=1; CHAR 'a'; SETFLAGS 4; CHAR 'b'; END gid=1 flags=0 mark=0; CHAR 'c'", 5, 0, 2},
        {"a(?i)b|c", nullptr, "CHAR 'a'; SETFLAGS 4; CHAR 'b' w3=4; ALT gid=0 flags=4; CHAR 'c'", -2, 0, 1},
        {"(?#comment)a(?)b", nullptr, "CHAR 'a'; CHAR 'b'", 1, 1, 1},
        {"(?#x)(a)", nullptr, "CAPTURE gid=1 len=1 cap=1; CHAR 'a'; END gid=1 flags=0 mark=0", -1, 0, 2},
        {"a # comment\n b", "x", "CHAR 'a' w3=8; CHAR 'b' w3=8", 1, 1, 1},
        {"a\x0b", "x", "STRING \"a\\x0b\" w3=8", 0, 1, 1},
        {"[ #]", "x", "CLASS n=2; CHAR 0x20; CHAR '#'", -1, 0, 1},
        {"(?>a|b)+", nullptr,
         "ATOMIC gid=-1 len=3; CHAR 'a'; ALT gid=-1 flags=0; CHAR 'b'; END gid=-1 flags=0 mark=0; REPEAT 1,inf", -1, 0, 1},
        {"(?!a)(?<!b)", nullptr,
         "NLOOKAHEAD gid=-1 len=1; CHAR 'a'; END gid=-1 flags=0 mark=0; NLOOKBEHIND gid=-2 len=1 width=1; CHAR 'b'; "
         "END gid=-2 flags=0 mark=0", -1, 0, 1},
        {"(?=a)*x", nullptr, "CHAR 'x'", 0, 1, 1},
        {"(?=a)+x", nullptr, "LOOKAHEAD gid=-1 len=1; CHAR 'a'; END gid=-1 flags=0 mark=0; CHAR 'x'", 3, 0, 1},
        {"(?=a){0,3}(b)", nullptr, "CAPTURE gid=2 len=1 cap=1; CHAR 'b'; END gid=2 flags=0 mark=0", -1, 0, 2},
        {"(x)(?(1)a|b)", nullptr,
         "CAPTURE gid=1 len=1 cap=1; CHAR 'x'; END gid=1 flags=0 mark=0; COND gid=2 len=4; BACKREF 1; CHAR 'a'; "
         "ALT gid=2 flags=0; CHAR 'b'; END gid=2 flags=0 mark=0", -1, 0, 2},
        {"(?(12)x)", nullptr, "COND gid=1 len=2; BACKREF 12; CHAR 'x'; END gid=1 flags=0 mark=0", -1, 0, 1},
        {"(?(1))", nullptr, "COND gid=1 len=1; BACKREF 1; END gid=1 flags=0 mark=0", -1, 0, 1},
        {"(?(?=a)ab|c)", nullptr,
         "COND gid=1 len=6; LOOKAHEAD gid=-2 len=1; CHAR 'a'; END gid=-2 flags=0 mark=0; STRING \"ab\"; "
         "ALT gid=1 flags=0; CHAR 'c'; END gid=1 flags=0 mark=0", -1, 0, 1},
        {"(?(?<!a)b)", nullptr,
         "COND gid=1 len=4; NLOOKBEHIND gid=-2 len=1 width=1; CHAR 'a'; END gid=-2 flags=0 mark=0; CHAR 'b'; "
         "END gid=1 flags=0 mark=0", -1, 0, 1},
        {"(?(?=a)+b)", nullptr,
         "COND gid=1 len=4; LOOKAHEAD gid=-2 len=1; CHAR 'a'; END gid=-2 flags=0 mark=0; CHAR 'b'; "
         "END gid=1 flags=0 mark=0", -1, 0, 1},
        {"((a)|b)", nullptr,
         "CAPTURE gid=1 len=5 cap=1; CAPTURE gid=2 len=1 cap=2; CHAR 'a'; END gid=2 flags=0 mark=0; "
         "ALT gid=1 flags=0; CHAR 'b'; END gid=1 flags=0 mark=0", -1, 0, 3},
    };
    checkRows(rows, std::size(rows));
}

// How bracket contents become a CLASS followed by its n members. A bracket with a single plain
// ASCII member is reduced to that member, so "[a]" is CHAR 'a' and "[\d]" is SHORTHAND d, and
// "[a]" can then feed the prefilter. Negated classes, ranges and bytes from 0x80 up keep their
// CLASS even with one member.
TEST(RegexCompile, Brackets) {
    // Negated named classes mark their members in w3. A class of one range has -1. Otherwise the
    // first member has -(100 + count) and the others -2: alnum has three ranges and gives -103,
    // -2, -2, while alpha has two and gives -102, -2. The first member thus tells how many belong
    // together. Also note that "[\xC3\xA9]" is decoded to the character 0xE9, while a lone 0xC3
    // stays a byte.
    const ProgramRow rows[] = {
        {"[]a]", nullptr, "CLASS n=2; CHAR ']'; CHAR 'a'", -1, 0, 1},
        {"[^]a]", nullptr, "CLASS n=2 neg; CHAR ']'; CHAR 'a'", -1, 0, 1},
        {"[a-]", nullptr, "CLASS n=2; CHAR 'a'; CHAR '-'", -1, 0, 1},
        {"[-a]", nullptr, "CLASS n=2; CHAR '-'; CHAR 'a'", -1, 0, 1},
        {"[^-a]", nullptr, "CLASS n=2 neg; CHAR '-'; CHAR 'a'", -1, 0, 1},
        {"[a]", nullptr, "CHAR 'a'", -1, 1, 1},
        {"[\\d]", nullptr, "SHORTHAND d", -1, 0, 1},
        {"[^a]", nullptr, "CLASS n=1 neg; CHAR 'a'", -1, 0, 1},
        {"[\\x{100}]", nullptr, "CLASS n=1; CODEPOINT 0x100", -1, 0, 1},
        {"[a-z]", nullptr, "CLASS n=1; RANGE 'a'-'z'", -1, 0, 1},
        {"[a-z0-9_]", nullptr, "CLASS n=3; RANGE 'a'-'z'; RANGE '0'-'9'; CHAR '_'", -1, 0, 1},
        {"[a-a]", nullptr, "CLASS n=1; RANGE 'a'-'a'", -1, 0, 1},
        {"[a-\\d]", nullptr, "CLASS n=3; CHAR 'a'; CHAR '-'; SHORTHAND d", -1, 0, 1},
        {"[a-[:digit:]]", nullptr, "CLASS n=3; CHAR 'a'; CHAR '-'; RANGE '0'-'9'", -1, 0, 1},
        {"[a-\\E]", nullptr, "CLASS n=2; CHAR 'a'; CHAR '-'", -1, 0, 1},
        {"[a-c-e]", nullptr, "CLASS n=3; RANGE 'a'-'c'; CHAR '-'; CHAR 'e'", -1, 0, 1},
        {"[!--]", nullptr, "CLASS n=1; RANGE '!'-'-'", -1, 0, 1},
        {"[\\d-z]", nullptr, "CLASS n=3; SHORTHAND d; CHAR '-'; CHAR 'z'", -1, 0, 1},
        {"[a-\\x{100}]", nullptr, "CLASS n=1; RANGE 'a'-0x100", -1, 0, 1},
        {"[a-\\Qz\\E]", nullptr, "CLASS n=1; RANGE 'a'-'z'", -1, 0, 1},
        {"[\\Qa-z\\E]", nullptr, "CLASS n=3; CHAR 'a'; CHAR '-'; CHAR 'z'", -1, 0, 1},
        {"[\\Q]\\E]", nullptr, "CHAR ']'", -1, 1, 1},
        {"[[:digit:]]", nullptr, "CLASS n=1; RANGE '0'-'9'", -1, 0, 1},
        {"[[:^digit:]]", nullptr, "CLASS n=1; RANGE '0'-'9' w3=-1", -1, 0, 1},
        {"[[.digit.]]", nullptr, "CLASS n=1; RANGE '0'-'9'", -1, 0, 1},
        {"[[=digit=]]", nullptr, "CLASS n=1; RANGE '0'-'9'", -1, 0, 1},
        {"[[:^word:]]", nullptr, "SHORTHAND W", -1, 0, 1},
        {"[[:word:]]", nullptr, "SHORTHAND w", -1, 0, 1},
        {"[x[:^word:]]", nullptr, "CLASS n=2; CHAR 'x'; SHORTHAND W", -1, 0, 1},
        {"[[:alnum:]]", nullptr, "CLASS n=3; RANGE 'a'-'z'; RANGE 'A'-'Z'; RANGE '0'-'9'", -1, 0, 1},
        {"[[:^alnum:]]", nullptr, "CLASS n=3; RANGE 'a'-'z' w3=-103; RANGE 'A'-'Z' w3=-2; RANGE '0'-'9' w3=-2", -1, 0, 1},
        {"[^[:^alpha:]x]", nullptr, "CLASS n=3 neg; RANGE 'a'-'z' w3=-102; RANGE 'A'-'Z' w3=-2; CHAR 'x'", -1, 0, 1},
        {"[[:blank:]-a]", nullptr, "CLASS n=4; CHAR 0x20; CHAR 0x9; CHAR '-'; CHAR 'a'", -1, 0, 1},
        {"[[:^space:]]", nullptr, "CLASS n=2; RANGE 0x9-0xd w3=-102; CHAR 0x20 w3=-2", -1, 0, 1},
        {"[[:punct:][:ascii:]]", nullptr,
         "CLASS n=5; RANGE 0x20-'/'; RANGE ':'-'@'; RANGE '['-'`'; RANGE '{'-0xff; RANGE 0x0-0x7f", -1, 0, 1},
        {"[[:cntrl:][:graph:][:lower:][:print:][:upper:][:xdigit:]]", nullptr,
         "CLASS n=8; RANGE 0x0-0x1f; RANGE '!'-0xff; RANGE 'a'-'z'; RANGE 0x20-0xff; RANGE 'A'-'Z'; RANGE 'a'-'f'; "
         "RANGE 'A'-'F'; RANGE '0'-'9'", -1, 0, 1},
        // "[:" that is no class: its "[" and ":" are members.
        {"[[:]", nullptr, "CLASS n=2; CHAR '['; CHAR ':'", -1, 0, 1},
        {"[[:digit]", nullptr, "CLASS n=7; CHAR '['; CHAR ':'; CHAR 'd'; CHAR 'i'; CHAR 'g'; CHAR 'i'; CHAR 't'", -1, 0, 1},
        {"[[:a]", nullptr, "CLASS n=3; CHAR '['; CHAR ':'; CHAR 'a'", -1, 0, 1},
        {"[[:a:b]", nullptr, "CLASS n=5; CHAR '['; CHAR ':'; CHAR 'a'; CHAR ':'; CHAR 'b'", -1, 0, 1},
        {"[:a]", nullptr, "CLASS n=2; CHAR ':'; CHAR 'a'", -1, 0, 1},
        {"[a[]", nullptr, "CLASS n=2; CHAR 'a'; CHAR '['", -1, 0, 1},
        {"[\xC3\xA9" "a]", nullptr, "CLASS n=2; CHAR 0xe9; CHAR 'a'", -1, 0, 1},
        {"[\xC3\xA9]", nullptr, "CLASS n=1; CHAR 0xe9", -1, 0, 1},
        {"[\\xe9]", nullptr, "CLASS n=1; CHAR 0xe9", -1, 0, 1},
        {"[\xE2\x82\xAC]", nullptr, "CLASS n=1; CODEPOINT 0x20ac", -1, 0, 1},
        {"[\xFF" "a]", nullptr, "CLASS n=2; CHAR 0xff; CHAR 'a'", -1, 0, 1},
        {"[\xC3]", nullptr, "CLASS n=1; CHAR 0xc3", -1, 0, 1},
        {"[\\0\\101\\8\\b\\t\\]\\-\\\\\\^]", nullptr,
         "CLASS n=10; CHAR 0x0; CHAR 'A'; CHAR 0x0; CHAR '8'; CHAR 0x8; CHAR 0x9; CHAR ']'; CHAR '-'; CHAR 0x5c; "
         "CHAR '^'", -1, 0, 1},
        {"[\\cA\\x41\\x{42}]", nullptr, "CLASS n=3; CHAR 0x1; CHAR 'A'; CHAR 'B'", -1, 0, 1},
        {"[\\x{42}]", nullptr, "CHAR 'B'", -1, 1, 1},
        {"[^\\^]", nullptr, "CLASS n=1 neg; CHAR '^'", -1, 0, 1},
        {"[a\\E]", nullptr, "CHAR 'a'", -1, 1, 1},
        {"[ab]+c", nullptr, "CLASS n=2; CHAR 'a'; CHAR 'b'; REPEAT 1,inf; CHAR 'c'", 4, 0, 1},
        {"[\\p{Lu}\\PL]", nullptr, "CLASS n=2; UCATEGORY 0x82; UCATEGORY 0x80 neg", -1, 0, 1},
        {"[\\p{Lu}]", nullptr, "CLASS n=1; UCATEGORY 0x82", -1, 0, 1},
        {"[a-\\pL]", nullptr, "CLASS n=3; CHAR 'a'; CHAR '-'; UCATEGORY 0x80", -1, 0, 1},
    };
    checkRows(rows, std::size(rows));
}

// The pre-scan (counting groups) and the bracket parser must agree on
// where a bracket ends. Each bracket holds parentheses after a token of
// another kind: were either pass to end it elsewhere, the "(a)" after it
// would be miscounted or refused.
TEST(RegexCompile, BracketEndIsTheSameInBothPasses) {
    // Each entry pairs parentheses with one kind of token that could hide or expose them: a
    // leading "]", an escape, a property, a named class, a quote, or a character of several bytes.
    // A new kind of bracket token belongs in this list.
    const char* const brackets[] = {
        "[]()]", "[^]()]", "[-()]", "[(-)]", "[\\\\()]",
        "[\\p{Lu}()]", "[\\pL()]", "[\\p{^Lu}()]", "[\\P{Greek}()]", "[\\p{InBasicLatin}()]", "[\\p{L&}()]",
        "[[:alpha:]()]", "[[:^digit:]()]", "[[.a()]", "[[:()]", "[[=)(]",
        "[\\Q)(\\E]", "[\\Q])\\E(]", "[\\Q(]",
        "[\\0()]", "[\\101()]", "[\\8()]", "[\\x{28})]", "[\\x28()]", "[\\c)(]", "[\\E()]", "[\\d()]",
        "[\xC3\xA9()]", "[\xC3()]", "[\xE4\xB8\xAD()]",
    };
    for (const char* b : brackets) {
        SCOPED_TRACE(describe(b, nullptr));
        const uint8_t* pat = reinterpret_cast<const uint8_t*>(b);
        const int32_t len = int32_t(strlen(b));
        // The shared scanner is asked directly first. It gets the index of the opening "[" and the
        // pattern length, and for a closed bracket it reports the position just past the "]",
        // which here is the length of the whole string.
        const syntax::BracketEnd end = syntax::bracketEnd(pat, 0, len);
        // This one entry has no closing bracket, so it is checked apart and skips the common
        // expectations. The compiler reports it at the end of the pattern.
        if (strcmp(b, "[\\Q(]") == 0) {
            // The quote runs to the end and takes the "]" with it.
            EXPECT_TRUE(end.quoteUnclosed);
            EXPECT_FALSE(end.closed);
            EXPECT_EQ(end.end, len);
            Compiled c = compile(b);
            EXPECT_EQ(c.status, zelErrRegExpBracket);
            EXPECT_EQ(c.err, len);
            continue;
        }
        EXPECT_TRUE(end.closed);
        EXPECT_FALSE(end.quoteUnclosed);
        EXPECT_EQ(end.end, len);
        // The appended group is the probe. If the pre-scan ended the bracket too early, it would
        // count the parentheses inside as groups; if too late, it would swallow "(a)". Either way
        // the slot count below would differ from 2, the whole match plus one capture.
        Compiled c = compile(std::string(b) + "(a)");
        ASSERT_EQ(c.status, zelOk) << "error at " << c.err;
        EXPECT_EQ(c.head()->slotCount, 2) << c.dump();
        // Each closed bracket in the list has at least two members, so it is not reduced to a
        // single character and the program must begin with a class.
        EXPECT_EQ(c.at(0)->opcode, uint32_t(OP_CLASS)) << c.dump();
        EXPECT_EQ(zeltest::checkProgram(c.program(), c.size), "") << c.dump();
    }
}

// Property escapes become a category, a script or a code point range. "\P{Lu}" and "\p{^Lu}"
// compile to the same negated instruction. A block name may be cut short: "InBasic" and even "I"
// give the range of Basic Latin. "Inherited" also starts with "In" but is found as a script, so
// scripts must win over blocks.
TEST(RegexCompile, UnicodeProperties) {
    // The pairs= numbers are sizes taken from the script data. Replacing that data with another
    // Unicode version can change them without any fault in the compiler.
    const ProgramRow rows[] = {
        {"\\pL", nullptr, "UCATEGORY 0x80", -1, 0, 1},
        {"\\p{L}", nullptr, "UCATEGORY 0x80", -1, 0, 1},
        {"\\P{Lu}", nullptr, "UCATEGORY 0x82 neg", -1, 0, 1},
        {"\\p{^Lu}", nullptr, "UCATEGORY 0x82 neg", -1, 0, 1},
        {"\\p{L&}\\pN\\p{Cn}\\p{Po}\\pZ", nullptr, "UCATEGORY 0x87; UCATEGORY 0x800; UCATEGORY 0x2010; UCATEGORY 0x1040; "
                                                   "UCATEGORY 0x200", -1, 0, 1},
        {"\\pC\\pM\\pP\\pS", nullptr, "UCATEGORY 0x2000; UCATEGORY 0x100; UCATEGORY 0x1000; UCATEGORY 0x400", -1, 0, 1},
        {"\\p{Greek}", nullptr, "USCRIPT Greek pairs=51", -1, 0, 1},
        {"\\P{Latin}\\p{Common}", nullptr, "USCRIPT Latin pairs=42 neg; USCRIPT Common pairs=530", -1, 0, 1},
        {"\\p{InBasicLatin}", nullptr, "URANGE 0x0-0x7f", -1, 0, 1},
        {"\\p{InBasic}", nullptr, "URANGE 0x0-0x7f", -1, 0, 1},
        {"\\p{I}", nullptr, "URANGE 0x0-0x7f", -1, 0, 1},
        {"\\p{InGreekandCoptic}", nullptr, "URANGE 0x370-0x3ff", -1, 0, 1},
        {"\\P{InSupplementaryPrivateUseAreaB}", nullptr, "URANGE 0x100000-0x10ffff neg", -1, 0, 1},
        {"\\p{Inherited}", nullptr, "USCRIPT Inherited pairs=22", -1, 0, 1},
        {"\\p{Any}", nullptr, "URANGE 0x0-0x10ffff", -1, 0, 1},
        {"\\P{Any}", nullptr, "URANGE 0x0-0x10ffff neg", -1, 0, 1},
        {"\\p{Old_Italic}\\p{Nko}", nullptr, "USCRIPT Old_Italic pairs=2; USCRIPT Nko pairs=7", -1, 0, 1},
        {"\\pL+", nullptr, "UCATEGORY 0x80; REPEAT 1,inf", -1, 0, 1},
    };
    checkRows(rows, std::size(rows));
}

// The width of a look-behind is the number of characters to step back, and len is again the number
// of body instructions. "(?<=(ab){2})" has width 2*2 = 4, a nested look-ahead or an assertion adds
// 0, and "x(?:ab){0}y" has 1+0+1 = 2. All alternatives must have the same width; StructureErrors
// covers those that do not.
TEST(RegexCompile, LookBehindLengths) {
    // The two numbers are easily confused. "(?<=[ab]c)" has len=4 for CLASS, two members and 'c',
    // but width=2. The row with two accented letters has five bytes in one STRING, so len=1, and
    // three characters, so width=3.
    const ProgramRow rows[] = {
        {"(?<=abc)", nullptr, "LOOKBEHIND gid=-1 len=1 width=3; STRING \"abc\"; END gid=-1 flags=0 mark=0", -1, 0, 1},
        {"(?<=a.c)", nullptr, "LOOKBEHIND gid=-1 len=3 width=3; CHAR 'a'; SHORTHAND .; CHAR 'c'; END gid=-1 flags=0 mark=0",
         -1, 0, 1},
        {"(?<=[ab]c)", nullptr,
         "LOOKBEHIND gid=-1 len=4 width=2; CLASS n=2; CHAR 'a'; CHAR 'b'; CHAR 'c'; END gid=-1 flags=0 mark=0", -1, 0, 1},
        {"(?<=\\d{3})", nullptr, "LOOKBEHIND gid=-1 len=2 width=3; SHORTHAND d; REPEAT 3,3; END gid=-1 flags=0 mark=0",
         -1, 0, 1},
        {"(?<=(ab){2})", nullptr,
         "LOOKBEHIND gid=-1 len=4 width=4; CAPTURE gid=2 len=1 cap=1; STRING \"ab\"; END gid=2 flags=0 mark=0; "
         "REPEAT 2,2; END gid=-1 flags=0 mark=0", -1, 0, 2},
        {"(?<=ab|cd)x", nullptr,
         "LOOKBEHIND gid=-1 len=3 width=2; STRING \"ab\"; ALT gid=-1 flags=0; STRING \"cd\"; END gid=-1 flags=0 mark=0; "
         "CHAR 'x'", 5, 0, 1},
        {"(?<=a(?=b)c)", nullptr,
         "LOOKBEHIND gid=-1 len=5 width=2; CHAR 'a'; LOOKAHEAD gid=-2 len=1; CHAR 'b'; END gid=-2 flags=0 mark=0; "
         "CHAR 'c'; END gid=-1 flags=0 mark=0", -1, 0, 1},
        // Lengths are characters: the matcher steps back by characters.
        {"(?<=\xC3\xA9t\xC3\xA9)", nullptr,
         "LOOKBEHIND gid=-1 len=1 width=3; STRING \"\\xc3\\xa9t\\xc3\\xa9\"; END gid=-1 flags=0 mark=0", -1, 0, 1},
        {"(?<=\\C\\X)", nullptr, "LOOKBEHIND gid=-1 len=2 width=2; ANYBYTE; GRAPHEME; END gid=-1 flags=0 mark=0", -1, 0, 1},
        {"(?<=x(?i:a|b)y)", nullptr,
         "LOOKBEHIND gid=-1 len=7 width=3; CHAR 'x'; OPTGROUP gid=2 len=3 flags=4; CHAR 'a'; ALT gid=2 flags=4; "
         "CHAR 'b'; END gid=2 flags=0 mark=0; CHAR 'y'; END gid=-1 flags=0 mark=0", -1, 0, 1},
        {"(?<=x(?:ab){0}y)", nullptr,
         "LOOKBEHIND gid=-1 len=6 width=2; CHAR 'x'; GROUP gid=2 len=1; STRING \"ab\"; END gid=2 flags=0 mark=0; "
         "REPEAT 0,0; CHAR 'y'; END gid=-1 flags=0 mark=0", -1, 0, 1},
        {"(?<=(?(?=a)b|c))", nullptr,
         "LOOKBEHIND gid=-1 len=8 width=1; COND gid=2 len=6; LOOKAHEAD gid=-3 len=1; CHAR 'a'; END gid=-3 flags=0 mark=0; "
         "CHAR 'b'; ALT gid=2 flags=0; CHAR 'c'; END gid=2 flags=0 mark=0; END gid=-1 flags=0 mark=0", -1, 0, 1},
        {"(?<=^a$)", nullptr, "LOOKBEHIND gid=-1 len=3 width=1; ASSERT ^; CHAR 'a'; ASSERT $; END gid=-1 flags=0 mark=0",
         -1, 0, 1},
        {"(?<=)", nullptr, "LOOKBEHIND gid=-1 len=0 width=0; END gid=-1 flags=0 mark=0", -1, 0, 1},
    };
    checkRows(rows, std::size(rows));
}

// When the search may take a shortcut. The tail literal is the last item if that is a literal,
// possibly under a repeat with a minimum of at least one: "xa+" has it at 1, while "xa*" and "a$"
// have none. Giving a tail where the text may be absent would make the matcher reject valid
// matches.
TEST(RegexCompile, TailLiteralAndPrefilter) {
    // Small differences switch the prefilter off. "a|b" with option "i" has mode 2, but "(?i)x|y"
    // begins with SETFLAGS and has 0. "a|" has an empty alternative that matches anywhere, so no
    // literal can be demanded and the mode is 0.
    const ProgramRow rows[] = {
        {"xa+", nullptr, "CHAR 'x'; CHAR 'a'; REPEAT 1,inf", 1, 1, 1},
        {"xa*", nullptr, "CHAR 'x'; CHAR 'a'; REPEAT 0,inf", -1, 1, 1},
        {"a|b+c", nullptr, "CHAR 'a'; ALT gid=0 flags=0; CHAR 'b'; REPEAT 1,inf; CHAR 'c'", -2, 0, 1},
        {"ab(c)", nullptr, "STRING \"ab\"; CAPTURE gid=1 len=1 cap=1; CHAR 'c'; END gid=1 flags=0 mark=0", -1, 1, 2},
        {"a$", nullptr, "CHAR 'a'; ASSERT $", -1, 1, 1},
        {"cat|dog|bird", nullptr, "STRING \"cat\"; ALT gid=0 flags=0; STRING \"dog\"; ALT gid=0 flags=0; STRING \"bird\"",
         -2, 2, 1},
        {"a|b", "i", "CHAR 'a' w3=4; ALT gid=0 flags=4; CHAR 'b'", -2, 2, 1},
        {"cat|do+g", nullptr, "STRING \"cat\"; ALT gid=0 flags=0; CHAR 'd'; CHAR 'o'; REPEAT 1,inf; CHAR 'g'", -2, 0, 1},
        {"ab(c|d)", nullptr,
         "STRING \"ab\"; CAPTURE gid=1 len=3 cap=1; CHAR 'c'; ALT gid=1 flags=0; CHAR 'd'; END gid=1 flags=0 mark=0",
         -1, 0, 2},
        {"a|", nullptr, "CHAR 'a'; ALT gid=0 flags=0", -2, 0, 1},
        {"abc", "i", "STRING \"abc\" w3=4", 0, 1, 1},
        {"(?i)x|y", nullptr, "SETFLAGS 4; CHAR 'x' w3=4; ALT gid=0 flags=4; CHAR 'y'", -2, 0, 1},
        {"ab[c]", nullptr, "STRING \"ab\"; CHAR 'c'", -1, 1, 1},
        {"a\\Qbc\\E", "m", "CHAR 'a' w3=2; STRING \"bc\" w3=2", 1, 1, 1},
        {"a+b+", nullptr, "CHAR 'a'; REPEAT 1,inf; CHAR 'b'; REPEAT 1,inf", 2, 1, 1},
        {"(a)b", "gs", "CAPTURE gid=1 len=1 cap=1; CHAR 'a'; END gid=1 flags=17 mark=0; CHAR 'b' w3=17", 3, 0, 2},
    };
    checkRows(rows, std::size(rows));
}

// The raw fields behind the listing: literals, pool and header.
TEST(RegexCompile, RawFieldsOfAProgram) {
    // All five options are on, so the flags are 1+2+4+8+16 = 31, both in the header and in the w3
    // of the string instruction.
    Compiled c = compile("abc", "gimsx");
    ASSERT_EQ(c.status, zelOk);
    const ProgramHeader* h = c.head();
    EXPECT_EQ(h->magic, 0x78456772u);
    // The magic number is also checked as bytes: stored with the low byte first, 0x78456772 is 72
    // 67 45 78, which reads "rgEx". This check holds on little-endian machines.
    EXPECT_EQ(std::memcmp(h, "rgEx", 4), 0);
    EXPECT_EQ(h->optionFlags, 31u);
    EXPECT_EQ(h->instrCount, 1);
    EXPECT_EQ(h->slotCount, 1);
    EXPECT_EQ(h->tailLiteral, 0);
    // These two are the defaults that the compiler writes. A caller may change them afterwards,
    // and RecompileResetsLimitAndFormat shows that they come back.
    EXPECT_EQ(h->matchLimit, 10000);
    EXPECT_EQ(h->outputFormat, 1);
    EXPECT_EQ(h->prefilterMode, 1);
    const RegexInstruction* s = c.at(0);
    EXPECT_EQ(s->opcode, 0x10000001u);
    EXPECT_EQ(s->w2, 3);
    EXPECT_EQ(s->w3, 31);
    // The pool starts right after instruction 0.
    EXPECT_EQ(s->ptr, static_cast<const void*>(c.at(1)));
    EXPECT_EQ(std::memcmp(s->ptr, "abc", 3), 0);
    // The work areas are left alone, but for the last three slot entries,
    // which keep the prefilter's start facts (they begin with "RxPf"), the
    // slot entries right below them, which keep the one-pass steps of a
    // program without captures (they begin with "RxOp"), and the group
    // records from kAutomatonFirstRecord on, which keep the relaxed
    // automaton (they begin with "RxAu").
    const uint8_t* base = c.object->data();
    // The offsets are computed from the end of the slot table downwards: kept is the first byte of
    // the start facts, and steps lies ownOnePassKeptSlots() entries below it. The group records
    // begin at byte 32, after the header, and automaton is the first of them that is used for
    // storage.
    const int kept = zel::rx::kSlotTableOffset + zel::rx::kStartFactsSlot * int(sizeof(ZelMatchSpan));
    const int steps = kept - zel::rx::ownOnePassKeptSlots() * int(sizeof(ZelMatchSpan));
    const int automaton = 32 + zel::rx::kAutomatonFirstRecord * int(sizeof(zel::rx::RegexGroupState));
    // ASSERT stops at the first changed byte; with EXPECT a stray write over a large area would
    // print a line for each byte.
    for (int i = 32; i < automaton; ++i) ASSERT_EQ(base[i], 0xEE) << i;
    EXPECT_EQ(std::memcmp(base + automaton, "RxAu", 4), 0);
    for (int i = zel::rx::kSlotTableOffset; i < steps; ++i) ASSERT_EQ(base[i], 0xEE) << i;
    EXPECT_EQ(std::memcmp(base + steps, "RxOp", 4), 0);
    EXPECT_EQ(std::memcmp(base + kept, "RxPf", 4), 0);

    // One pattern that covers most operand layouts in nine instructions: 0 'a', 1 look-behind, 2
    // 'b', 3 its repeat, 4 END, 5 class, 6 range, 7 script, 8 lazy repeat. The checks below use
    // these indexes.
    Compiled r = compile("a(?<=b{2})[^x-z]\\p{Han}{2,3}?");
    ASSERT_EQ(r.status, zelOk) << r.err;
    ASSERT_EQ(r.head()->instrCount, 9) << r.dump();
    const RegexInstruction* lb = r.at(1);
    EXPECT_EQ(lb->opcode, uint32_t(OP_LOOKBEHIND));
    // For a look-behind w1 is the gid, w2 the body length and w3 the width. Both are 2 here for
    // different reasons: the body is 'b' and its repeat, and the width is one character taken
    // twice.
    EXPECT_EQ(lb->w1, -1);
    EXPECT_EQ(lb->w2, 2);
    EXPECT_EQ(lb->w3, 2);
    const RegexInstruction* cls = r.at(5);
    EXPECT_EQ(cls->opcode, uint32_t(OP_CLASS));
    // In a class w1 = -1 marks the negation and w2 counts the members. The range after it keeps
    // its bounds in w1 and w2, and w3 = 0 because it does not come from a negated named class.
    EXPECT_EQ(cls->w1, -1);
    EXPECT_EQ(cls->w2, 1);
    EXPECT_EQ(r.at(6)->opcode, uint32_t(OP_RANGE));
    EXPECT_EQ(r.at(6)->w1, 'x');
    EXPECT_EQ(r.at(6)->w2, 'z');
    EXPECT_EQ(r.at(6)->w3, 0);
    const RegexInstruction* han = r.at(7);
    EXPECT_EQ(han->opcode, uint32_t(OP_USCRIPT));
    EXPECT_EQ(han->w1, 1);
    EXPECT_EQ(han->w2, 0);
    EXPECT_EQ(han->w3, 15);
    EXPECT_NE(han->ptr, nullptr);
    EXPECT_EQ(r.at(8)->opcode, uint32_t(OP_REPEAT_LAZY));
    // A repeat keeps its minimum in w1 and its maximum in w2. Whether it is greedy or lazy is told
    // by the opcode and not by a flag.
    EXPECT_EQ(r.at(8)->w1, 2);
    EXPECT_EQ(r.at(8)->w2, 3);
    EXPECT_EQ(r.at(4)->opcode, uint32_t(OP_END));
    EXPECT_EQ(r.at(4)->w1, -1);
}

// Strings from a group, an alternative and a quote share one pool. Collecting them through the
// instruction pointers gives "abcdefghijk", and the same 11 bytes must lie in memory in that
// order, with no terminators or gaps between the strings. The length in w2 is therefore the one
// way to know where a string ends.
TEST(RegexCompile, PoolHoldsEveryStringInOrder) {
    Compiled c = compile("ab(cd|efg)\\Qhi\\Ejk");
    ASSERT_EQ(c.status, zelOk);
    std::string pool;
    for (int32_t i = 0; i < c.head()->instrCount; ++i)
        if (c.at(i)->opcode == OP_STRING) pool.append(static_cast<const char*>(c.at(i)->ptr), size_t(c.at(i)->w2));
    EXPECT_EQ(pool, "abcdefghijk");
    // The pool starts directly behind the last instruction, so the address of the instruction
    // numbered instrCount is its first byte.
    const uint8_t* end = reinterpret_cast<const uint8_t*>(c.at(c.head()->instrCount));
    EXPECT_EQ(std::memcmp(end, "abcdefghijk", 11), 0);
}

// Fixes the text format of the dump, which the other tests print on failure, and checks that the
// buffer version and the FILE version give the same text.
TEST(RegexCompile, DumpListsHeaderAndInstructions) {
    Compiled c = compile("a+|b", "i");
    ASSERT_EQ(c.status, zelOk);
    EXPECT_EQ(c.dump(), "instrs=4 slots=1 tail=-2 prefilter=0 flags=4\n0 CHAR 'a' w3=4\n1 REPEAT 1,inf\n"
                        "2 ALT gid=0 flags=4\n3 CHAR 'b'\n");
    // Eight bytes hold seven characters and the terminating zero, so the text is cut after
    // "instrs=". The return value is still the full length, so a caller can detect the cut and
    // allocate enough.
    char small[8];
    int32_t need = ownRegExpDump(c.program(), small, int32_t(sizeof small));
    EXPECT_EQ(need, int32_t(c.dump().size()));
    EXPECT_STREQ(small, "instrs=");
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    ownRegExpDumpFile(c.program(), f);
    // The stream was just written; it has to be repositioned before it may be read, and reading
    // must start at the beginning.
    rewind(f);
    std::string viaFile;
    char buf[256];
    while (fgets(buf, sizeof buf, f)) viaFile += buf;
    fclose(f);
    EXPECT_EQ(viaFile, c.dump());
}

// ---- errors ----------------------------------------------------------------

struct ErrorRow {
    const char* pattern;
    const char* options;
    ZelResult status;
    // Byte offset into the pattern, starting at 0. In the rows below "\\" in the source is one
    // byte of the pattern, which matters when an offset is checked by counting.
    int32_t offset;
};

// The counterpart of checkRows for patterns that must be refused. It uses EXPECT throughout, so
// one wrong row does not hide the others. The memory exists even after a failure, since the size
// query succeeded, so the header can be read.
void checkErrors(const ErrorRow* rows, size_t n) {
    for (size_t k = 0; k < n; ++k) {
        const ErrorRow& r = rows[k];
        SCOPED_TRACE(describe(r.pattern, r.options));
        Compiled c = compile(r.pattern, r.options);
        EXPECT_EQ(c.status, r.status);
        EXPECT_EQ(c.err, r.offset);
        // A refused pattern must not leave a header that other calls would accept as a program.
        // The buffer was filled with 0xEE, so the magic could appear only if the compiler wrote
        // it.
        EXPECT_NE(c.head()->magic, kMagic);
        EXPECT_TRUE(c.object->slackIntact());
    }
}

// The offset is 0 wherever the bad option stands, since it refers to the pattern and not to the
// option string. The row with pattern "(" has both errors and shows that the options are checked
// first.
TEST(RegexCompile, OptionErrors) {
    const ErrorRow rows[] = {
        {"a", "q", zelErrRegExpOption, 0},
        {"a", "gimsxI", zelErrRegExpOption, 0},
        {"(", "ss ", zelErrRegExpOption, 0},
    };
    checkErrors(rows, std::size(rows));
}

// The offset points at the place where decoding had to give up. For "\x{41" it is 3, the first
// digit after the brace. A name that is not known is reported at its first byte, as in
// "\p{greek}", where the case is wrong. "\P{^Lu}" is refused because it would negate twice. A
// pattern that ends inside an escape is reported at the backslash, so "a\" gives 1.
TEST(RegexCompile, EscapeErrors) {
    const ErrorRow rows[] = {
        {"\\x{41", nullptr, zelErrRegExpEscape, 3},
        {"\\x{123456789}", nullptr, zelErrRegExpEscape, 3},
        {"[\\x{41]", nullptr, zelErrRegExpEscape, 4},
        {"\\p", nullptr, zelErrRegExpEscape, 2},
        {"\\pX", nullptr, zelErrRegExpEscape, 2},
        {"\\pl", nullptr, zelErrRegExpEscape, 2},
        {"\\p{greek}", nullptr, zelErrRegExpEscape, 3},
        {"\\P{^Lu}", nullptr, zelErrRegExpEscape, 3},
        {"\\p{Lu", nullptr, zelErrRegExpEscape, 5},
        {"\\p{InBasic", nullptr, zelErrRegExpEscape, 10},
        {"\\p{Greek", nullptr, zelErrRegExpEscape, 3},
        {"\\p{}", nullptr, zelErrRegExpEscape, 3},
        {"\\p{Lux}", nullptr, zelErrRegExpEscape, 3},
        {"\\p{InNothing}", nullptr, zelErrRegExpEscape, 3},
        {"[\\p{Foo}]", nullptr, zelErrRegExpEscape, 4},
        {"ab[\\P{^L}]", nullptr, zelErrRegExpEscape, 6},
        // A pattern must not end inside an escape.
        {"a\\", nullptr, zelErrRegExpEscape, 1},
        {"\\", nullptr, zelErrRegExpEscape, 0},
        {"a\\c", nullptr, zelErrRegExpEscape, 1},
        {"[a\\", nullptr, zelErrRegExpEscape, 2},
        {"[a\\c", nullptr, zelErrRegExpEscape, 2},
    };
    checkErrors(rows, std::size(rows));
}

// An unclosed bracket is reported at the end of the pattern, a reversed range at its upper bound.
// In "[\x{100}-a]" that is 9: the bracket is byte 0, the escape takes 1 to 7, the dash is 8 and
// 'a' is 9. In "[a--]" the upper bound is the second dash, which sorts below 'a'.
TEST(RegexCompile, BracketErrors) {
    const ErrorRow rows[] = {
        {"[a", nullptr, zelErrRegExpBracket, 2},
        {"[", nullptr, zelErrRegExpBracket, 1},
        {"[]", nullptr, zelErrRegExpBracket, 2},
        {"[^]", nullptr, zelErrRegExpBracket, 3},
        {"x[z-a]", nullptr, zelErrRegExpBracket, 4},
        {"[a--]", nullptr, zelErrRegExpBracket, 3},
        {"[\\x{100}-a]", nullptr, zelErrRegExpBracket, 9},
        {"[[:foo:]]", nullptr, zelErrRegExpBracket, 1},
        {"[[::]]", nullptr, zelErrRegExpBracket, 1},
        {"[[:^:]]", nullptr, zelErrRegExpBracket, 1},
        {"[[:digit:", nullptr, zelErrRegExpBracket, 1},
        {"[:alpha:]", nullptr, zelErrRegExpBracket, 1},
        {"[.a.]", nullptr, zelErrRegExpBracket, 1},
        {"[\\Qab", nullptr, zelErrRegExpBracket, 5},
        {"(a)[\\Q", nullptr, zelErrRegExpBracket, 6},
    };
    checkErrors(rows, std::size(rows));
}

// A property escape whose brace meets "[", "\" or "]" before its "}" is two
// bytes long in both passes; the parser refuses it, and the tokens after it
// are the bracket's own.
TEST(RegexCompile, RefusedPropertyInABracket) {
    // The offset shows which pass refused the pattern. In "[\p{L]})" the bracket closes at byte 5,
    // '}' is plain text at 6, and the ")" at 7 has no partner. In "[\p{L](" the group opens at 6
    // and is still open at the end, which is 7. The first four rows pass the pre-scan and fail in
    // the parser at the property itself.
    const ErrorRow rows[] = {
        {"[\\p{L\\Q]\\E}(]", nullptr, zelErrRegExpEscape, 4},
        {"[\\p\\Q)\\E]", nullptr, zelErrRegExpEscape, 3},
        {"[\\p[:alpha:])", nullptr, zelErrRegExpEscape, 3},
        {"[\\p{L", nullptr, zelErrRegExpEscape, 5},
        // Here the bracket ends at the "]" in the braces, and the pre-scan
        // finds the parenthesis after it unbalanced first.
        {"[\\p{L]})", nullptr, zelErrRegExpStructure, 7},
        {"[\\p{L](", nullptr, zelErrRegExpStructure, 7},
    };
    checkErrors(rows, std::size(rows));
}

// A single digit is a back reference even when no such group exists, so "\1" and "\8" are errors
// and do not turn into octal bytes; the offset is that of the digit. A conditional that names
// group 0 or no group is refused at offset 4 however many zeros it has. A condition on a missing
// but nonzero group compiles, as "(?(12)x)" in an earlier table shows.
TEST(RegexCompile, BackReferenceErrors) {
    const ErrorRow rows[] = {
        {"\\1", nullptr, zelErrRegExpBackRef, 1},
        {"(a)\\2", nullptr, zelErrRegExpBackRef, 4},
        {"\\8", nullptr, zelErrRegExpBackRef, 1},
        {"(?(0)a)", nullptr, zelErrRegExpBackRef, 4},
        {"(?(00)a)", nullptr, zelErrRegExpBackRef, 4},
        {"(?(000)a)", nullptr, zelErrRegExpBackRef, 4},
        {"(?()a)", nullptr, zelErrRegExpBackRef, 4},
    };
    checkErrors(rows, std::size(rows));
}

// Parentheses, group syntax, conditionals and look-behind widths. Errors that need the whole group
// to be known are reported at its closing parenthesis: "(?<=a|bc)x" gives 8, the ")" where the
// widths 1 and 2 are compared. An unclosed group is reported at the end of the pattern, but "a)b("
// stops at the earlier ")".
TEST(RegexCompile, StructureErrors) {
    // Some rows depend on a rule that is easy to miss. A conditional without a second branch has
    // an empty one, so "(?<=(?(?=a)b))" compares width 1 with 0 and is refused. A group number in
    // a condition has at most three digits, so "(?(1234)b)" fails at the fourth, offset 6.
    const ErrorRow rows[] = {
        {"(", nullptr, zelErrRegExpStructure, 1},
        {"a(b", nullptr, zelErrRegExpStructure, 3},
        {")", nullptr, zelErrRegExpStructure, 0},
        {"a)b(", nullptr, zelErrRegExpStructure, 1},
        {"(?#abc", nullptr, zelErrRegExpStructure, 6},
        {"(?P<n>a)", nullptr, zelErrRegExpStructure, 2},
        {"(?<n>a)", nullptr, zelErrRegExpStructure, 3},
        {"(?ia)", nullptr, zelErrRegExpStructure, 3},
        {"(?i-s;)", nullptr, zelErrRegExpStructure, 5},
        {"(?(1a)b)", nullptr, zelErrRegExpStructure, 4},
        {"(?(1234)b)", nullptr, zelErrRegExpStructure, 6},
        {"(?(a)b)", nullptr, zelErrRegExpStructure, 3},
        {"(?(?:a)b)", nullptr, zelErrRegExpStructure, 8},
        {"(?(?=a)*b)", nullptr, zelErrRegExpStructure, 9},
        {"(x)(?(1)*a)", nullptr, zelErrRegExpStructure, 10},
        {"(x)(?(1)a|b|c)", nullptr, zelErrRegExpStructure, 13},
        {"(?<=a|bc)x", nullptr, zelErrRegExpStructure, 8},
        {"(?<=a+)x", nullptr, zelErrRegExpStructure, 6},
        {"(?<=ab|c)", nullptr, zelErrRegExpStructure, 8},
        {"(?<=a{1,2})", nullptr, zelErrRegExpStructure, 10},
        {"(?<!(a)\\1)", nullptr, zelErrRegExpStructure, 9},
        {"(?<=(?(?=a)b))", nullptr, zelErrRegExpStructure, 13},
        {"[\\E]", nullptr, zelErrRegExpStructure, 3},
        {"[\\Q\\E]", nullptr, zelErrRegExpStructure, 5},
        {"[\\^]", nullptr, zelErrRegExpStructure, 3},
        {"[\\x5e]", nullptr, zelErrRegExpStructure, 5},
        // The pre-scan reads "(?-x)" after "(?(" as text and so takes the
        // "#" for a comment; the main pass does not, and refuses the group
        // the pre-scan did not count.
        {"(?(?-x)#(a)\n)", "x", zelErrRegExpStructure, 8},
        // "\c" takes the "]" after it in a bracket too, so this ")" is a member.
        {"[\\c])", nullptr, zelErrRegExpBracket, 5},
    };
    checkErrors(rows, std::size(rows));
}

// A quantifier needs an item before it, and two may not follow each other directly, although a
// comment between them makes them merge, as LiteralsAndQuantifiers shows. The start of a pattern,
// of a group and of an alternative have no item, and neither does an option setting at the start.
TEST(RegexCompile, QuantifierErrors) {
    // Counts end at 65535, the largest value accepted in the earlier table. The 20-digit count
    // exceeds even 64 bits and checks that an overflowing number is refused and does not wrap to a
    // small one. When both bounds are too large the upper one is reported: offset 8 in
    // "a{70000,80000}".
    const ErrorRow rows[] = {
        {"a**", nullptr, zelErrRegExpQuantifier, 2},
        {"a+*", nullptr, zelErrRegExpQuantifier, 2},
        {"a*+", nullptr, zelErrRegExpQuantifier, 2},
        {"a?*", nullptr, zelErrRegExpQuantifier, 2},
        {"a{2}{3}", nullptr, zelErrRegExpQuantifier, 4},
        {"a*?+", nullptr, zelErrRegExpQuantifier, 3},
        {"*a", nullptr, zelErrRegExpQuantifier, 0},
        {"{2}", nullptr, zelErrRegExpQuantifier, 0},
        {"(*)", nullptr, zelErrRegExpQuantifier, 1},
        {"(?:*)", nullptr, zelErrRegExpQuantifier, 3},
        {"(?=+)", nullptr, zelErrRegExpQuantifier, 3},
        {"a|*", nullptr, zelErrRegExpQuantifier, 2},
        {"(?i)*", nullptr, zelErrRegExpQuantifier, 4},
        {"(?=a)*+", nullptr, zelErrRegExpQuantifier, 6},
        {"a{70000}", nullptr, zelErrRegExpQuantifier, 2},
        {"a{65536}", nullptr, zelErrRegExpQuantifier, 2},
        {"a{99999999999999999999}", nullptr, zelErrRegExpQuantifier, 2},
        {"a{2,70000}", nullptr, zelErrRegExpQuantifier, 4},
        {"a{70000,80000}", nullptr, zelErrRegExpQuantifier, 8},
        {"a{70000,}", nullptr, zelErrRegExpQuantifier, 2},
        {"a{3,2}", nullptr, zelErrRegExpQuantifier, 2},
        {"a{,70000}", nullptr, zelErrRegExpQuantifier, 3},
    };
    checkErrors(rows, std::size(rows));
}

// A null pattern, program or offset pointer is refused before anything is written: err keeps -5
// and each byte of the memory keeps 0x11. The options may be null. The last call succeeds and
// still leaves err at -5, so callers must look at the status and not at the offset.
TEST(RegexCompile, NullArguments) {
    // The buffer is static to keep some 48 KB off the stack, and aligned because instructions hold
    // pointers. There is room for eight instructions of 24 bytes, more than "a" needs.
    alignas(8) static uint8_t mem[kFixedSize + 24 * 8];
    auto* prog = reinterpret_cast<ZelRegexProgram*>(mem);
    int32_t err = -5;
    std::memset(mem, 0x11, sizeof mem);
    EXPECT_EQ(zelsRegExpInit(nullptr, nullptr, prog, &err), zelErrNullPtr);
    EXPECT_EQ(zelsRegExpInit("a", nullptr, nullptr, &err), zelErrNullPtr);
    EXPECT_EQ(zelsRegExpInit("a", nullptr, prog, nullptr), zelErrNullPtr);
    EXPECT_EQ(err, -5);
    for (uint8_t b : mem) ASSERT_EQ(b, 0x11);
    EXPECT_EQ(zelsRegExpInit("a", nullptr, prog, &err), zelOk);
    EXPECT_EQ(err, -5);
}

// ---- limits ----------------------------------------------------------------

TEST(RegexCompile, NestingLimit) {
    // The deepest accepted nesting. Each capturing group adds a start and an END to the one
    // character, so there are 999*2+1 = 1999 instructions, and 999 captures plus the whole match
    // make 1000 slots.
    Compiled ok = compile(repeat("(", 999) + "a" + repeat(")", 999));
    ASSERT_EQ(ok.status, zelOk) << ok.err;
    EXPECT_EQ(ok.head()->slotCount, 1000);
    EXPECT_EQ(ok.head()->instrCount, 999 * 2 + 1);
    EXPECT_EQ(zeltest::checkProgram(ok.program(), ok.size), "");

    Compiled deep = compile(repeat("(", 1000) + "a" + repeat(")", 1000));
    EXPECT_EQ(deep.status, zelErrRegExpStructure);
    // With 1000 levels the last "(" is refused. It is the 1000th byte, at offset 999.
    EXPECT_EQ(deep.err, 999);

    // Groups that dissolve still count as levels while they are open. The 999 groups here
    // disappear one after another from the inside out and leave a single character, yet one level
    // more is refused, at 999*3, where the 1000th "(?:" begins.
    Compiled nonCapturing = compile(repeat("(?:", 999) + "a" + repeat(")", 999));
    EXPECT_EQ(nonCapturing.status, zelOk) << nonCapturing.err;
    EXPECT_EQ(nonCapturing.listing(), "CHAR 'a'");
    Compiled deepNon = compile(repeat("(?:", 1000) + "a" + repeat(")", 1000));
    EXPECT_EQ(deepNon.status, zelErrRegExpStructure);
    EXPECT_EQ(deepNon.err, 999 * 3);
}

// The level that a conditional opens for its look-around condition is not
// tested against the nesting limit, but it cannot take the nesting past the
// flag stack: a "(" inside it is refused, and the gid limit stops the
// condition one level earlier.
TEST(RegexCompile, ConditionalLevels) {
    // The outer groups, the conditional and its look-around need 997+1+1 = 999 gids and levels,
    // which is just within the limit.
    Compiled ok = compile(repeat("(?:", 997) + "(?(?=a)b)c" + repeat(")", 997));
    ASSERT_EQ(ok.status, zelOk) << ok.err;
    EXPECT_EQ(zeltest::checkProgram(ok.program(), ok.size), "");

    // One more outer group makes the look-around number 1000. Its "(" is the third byte of the
    // conditional, hence the offset 998*3+2.
    Compiled gids = compile(repeat("(?:", 998) + "(?(?=a)b)c" + repeat(")", 998));
    EXPECT_EQ(gids.status, zelErrRegExpStructure);
    EXPECT_EQ(gids.err, 998 * 3 + 2); // the look-around's "(" takes gid 1000

    // Here the capturing "(" inside the condition is the one reported, at 998*3+5, even though the
    // look-around around it would also exceed the gid limit. The depth check therefore comes
    // before the gid check of the enclosing group.
    Compiled inner = compile(repeat("(?:", 998) + "(?(?=(a))b)c" + repeat(")", 998));
    EXPECT_EQ(inner.status, zelErrRegExpStructure);
    EXPECT_EQ(inner.err, 998 * 3 + 5); // depth 1001
}

TEST(RegexCompile, CaptureAndGidLimits) {
    Compiled ok = compile(repeat("()", 999));
    ASSERT_EQ(ok.status, zelOk) << ok.err;
    EXPECT_EQ(ok.head()->slotCount, 1000);
    // An empty capture takes two instructions, so the 999th group starts at instruction 2*998. Its
    // w3 holds the capture number.
    EXPECT_EQ(ok.at(2 * 998)->w3, 999);
    EXPECT_EQ(zeltest::checkProgram(ok.program(), ok.size), "");

    // 1000 groups pass the capture count; the 1000th gid is refused.
    Compiled gid = compile(repeat("()", 1000));
    EXPECT_EQ(gid.status, zelErrRegExpStructure);
    EXPECT_EQ(gid.err, 2 * 999);

    // With 1001 the pre-scan refuses the 1001st capturing "(" first.
    Compiled many = compile(repeat("()", 1001));
    EXPECT_EQ(many.status, zelErrRegExpStructure);
    EXPECT_EQ(many.err, 2 * 1000);

    // Dissolved groups and comments give their gid back.
    Compiled back = compile(repeat("(?:ab)(?#c)(?)(?i)", 1200) + repeat("()", 998));
    ASSERT_EQ(back.status, zelOk) << back.err;
    EXPECT_EQ(back.head()->slotCount, 999);
    // A group kept in the program holds its gid.
    Compiled kept = compile(repeat("(?:ab)*", 999) + "()");
    EXPECT_EQ(kept.status, zelErrRegExpStructure);
    EXPECT_EQ(kept.err, 7 * 999);
}

// ---- size and failure ------------------------------------------------------

TEST(RegexCompile, GetSize) {
    struct Row { const char* pattern; int32_t size; };
    // The size depends on the length of the pattern alone: 48056 bytes plus 24 for each byte.
    // "abc" needs 48056+72 = 48128, although it compiles to one instruction. The last pattern has
    // 13 bytes. The reservation is thus an upper bound, made without parsing.
    const Row rows[] = {{"", 48056}, {"a", 48080}, {"abc", 48128}, {"(a|b)*\\d{2,3}", 48056 + 24 * 13}};
    for (const Row& r : rows) {
        int32_t size = -1;
        EXPECT_EQ(zelsRegExpGetSize(r.pattern, &size), zelOk);
        EXPECT_EQ(size, r.size) << r.pattern;
    }
    int32_t size = 7;
    EXPECT_EQ(zelsRegExpGetSize(nullptr, &size), zelErrNullPtr);
    // A refused call must not touch the output.
    EXPECT_EQ(size, 7);
    EXPECT_EQ(zelsRegExpGetSize("a", nullptr), zelErrNullPtr);
    // A pattern that does not compile still gets its size.
    EXPECT_EQ(zelsRegExpGetSize("((", &size), zelOk);
    EXPECT_EQ(size, 48104);
}

// The largest pattern whose size fits 32 bits, and one byte more, which is
// refused by both calls before anything is written.
TEST(RegexCompile, SizeBeyond32Bits) {
    // This gives 89476482 bytes. One more would need 48056 + 24*89476483 = 2147483648, exactly one
    // above INT32_MAX, so the pair tests the boundary without a gap.
    const size_t fits = (size_t(INT32_MAX) - 48056) / 24;
    std::string big(fits + 1, 'a');
    int32_t size = 7;
    EXPECT_EQ(zelsRegExpGetSize(big.c_str(), &size), zelErrLength);
    EXPECT_EQ(size, 7);
    // The memory is far too small for this pattern. That is fine only because the call has to fail
    // on the length before it writes; the fill pattern checks the first byte.
    alignas(8) static uint8_t mem[kFixedSize + 24];
    std::memset(mem, 0x11, sizeof mem);
    int32_t err = -5;
    EXPECT_EQ(zelsRegExpInit(big.c_str(), nullptr, reinterpret_cast<ZelRegexProgram*>(mem), &err), zelErrLength);
    EXPECT_EQ(err, -5);
    EXPECT_EQ(mem[0], 0x11);
    // Shrinking the same string avoids building a second one of about 85 MiB.
    big.resize(fits);
    EXPECT_EQ(zelsRegExpGetSize(big.c_str(), &size), zelOk);
    // The sum is formed in 64 bits so that the test itself cannot overflow and agree with a
    // wrapped result.
    EXPECT_EQ(int64_t(size), 48056 + 24 * int64_t(fits));
}

// Here the memory already holds a working program, unlike in checkErrors, where it holds a fill. A
// failed compilation must invalidate the old program, or a caller who misses the error would go on
// matching with the previous pattern.
TEST(RegexCompile, FailedCompileLeavesNoProgram) {
    const char* bad[] = {"(", "a**", "[z-a]", "\\p{x}", "\\1", "(?<=a+)", "a\\"};
    for (const char* b : bad) {
        SCOPED_TRACE(b);
        int32_t size = 0;
        ASSERT_EQ(zelsRegExpGetSize("abcdefgh", &size), zelOk);
        // A vector of 64-bit integers gives the alignment the program needs. The division rounds
        // down, so one element is added. The size is taken for eight bytes, and none of the bad
        // patterns is longer than that.
        std::vector<uint64_t> mem(size_t(size) / 8 + 1);
        auto* prog = reinterpret_cast<ZelRegexProgram*>(mem.data());
        int32_t err = -1;
        ASSERT_EQ(zelsRegExpInit("abcdefgh", nullptr, prog, &err), zelOk);
        ASSERT_EQ(header(prog)->magic, kMagic);
        // Failures are negative statuses. Which one is returned is the business of the error
        // tables.
        EXPECT_LT(zelsRegExpInit(b, nullptr, prog, &err), 0);
        EXPECT_NE(header(prog)->magic, kMagic);
        // An option error too.
        ASSERT_EQ(zelsRegExpInit("abcdefgh", nullptr, prog, &err), zelOk);
        // Options are read before the pattern, so this path could return early and forget to clear
        // the old header; the valid program is compiled again just above to test that.
        EXPECT_EQ(zelsRegExpInit("a", "z", prog, &err), zelErrRegExpOption);
        EXPECT_NE(header(prog)->magic, kMagic);
    }
}

// A successful compilation resets what the setters change.
TEST(RegexCompile, RecompileResetsLimitAndFormat) {
    // The second compilation runs in the same memory with a pattern of the same length, so the
    // reported size still fits. The header pointer stays valid across it because the program is
    // rebuilt in place.
    Compiled c = compile("ab");
    ASSERT_EQ(c.status, zelOk);
    ProgramHeader* h = header(c.program());
    h->matchLimit = 5;
    h->outputFormat = 0;
    int32_t err = -1;
    ASSERT_EQ(zelsRegExpInit("ab", nullptr, c.program(), &err), zelOk);
    EXPECT_EQ(h->matchLimit, 10000);
    EXPECT_EQ(h->outputFormat, 1);
}

// ---- internal routines -----------------------------------------------------

TEST(RegexCompile, IsQuantifierAt) {
    struct Row { const char* text; int32_t want; };
    // A brace counts as a quantifier when it holds at most two numbers and one comma, each of them
    // optional, so "{}" and "{,}" qualify. A space or a second comma makes it plain text. The
    // empty string checks that the routine stops at the terminating zero.
    const Row rows[] = {{"*", 1}, {"+", 1}, {"?", 1}, {"{}", 1}, {"{,}", 1}, {"{3}", 1}, {"{3,}", 1}, {"{,5}", 1},
                        {"{2,5}", 1}, {"{", 0}, {"{x}", 0}, {"{1,2,3}", 0}, {"{ 1}", 0}, {"a", 0}, {"", 0}};
    for (const Row& r : rows)
        EXPECT_EQ(ownIsQuantifierAt(reinterpret_cast<const uint8_t*>(r.text)), r.want) << r.text;
}

// The result tells equal from different and nothing more. Comparing "abc" with "abd" gives 1,
// where memcmp would give a negative value, so the sign must not be used for sorting. A length of
// zero compares equal whatever the texts are.
TEST(RegexCompile, CompareN) {
    const uint8_t a[] = "abc";
    EXPECT_EQ(ownCompareN(a, "abc", 3), 0);
    EXPECT_EQ(ownCompareN(a, "abd", 3), 1);
    EXPECT_EQ(ownCompareN(a, "ab", 2), 0);
    EXPECT_EQ(ownCompareN(a, "xbc", 0), 0);
    // Stops at the first difference: the terminator ends a shorter text.
    zeltest::GuardBuffer g(2, GuardBuffer::kEnd);
    // The buffer holds 'a' and a zero right before the guard page, while the call asks for six
    // bytes. At index 1 the zero differs from 'b', and reading on would fault.
    g.copyFrom("a", 2);
    EXPECT_NE(ownCompareN(g.data(), "abcdef", 6), 0);
}

// The routine takes a pointer to the group instruction and the number of body instructions after
// it, so body[0] is not measured. A count of zero or below is an empty body of length 0, and -1
// means that the alternatives differ in length.
TEST(RegexCompile, BodyFixedLengthOfShortBodies) {
    RegexInstruction body[3] = {};
    body[0].opcode = OP_GROUP;
    body[1].opcode = OP_CHAR;
    EXPECT_EQ(ownBodyFixedLength(body, 0), 0);
    EXPECT_EQ(ownBodyFixedLength(body, -3), 0);
    EXPECT_EQ(ownBodyFixedLength(body, 1), 1);
    body[2].opcode = OP_ALT;
    EXPECT_EQ(ownBodyFixedLength(body, 2), -1); // "a|" : 1 against 0
}

} // namespace

// The one walker: ProgramView::next steps over a class with its members and
// a group with its body and OP_END, so the items of one level come one by
// one; the structural questions answer from the same operands. Counts that
// are negative or run past the end never lead outside the program.
TEST(RegexCompile, ProgramViewWalksOneLevel) {
    // The program has 18 instructions: 0 'a', 1 to 3 the class with two members, 4 'd', 5 to 9 the
    // group, 10 its repeat, 11 'g', 12 to 14 the look-ahead, 15 and 16 the negated class, 17 its
    // repeat. A walk of the top level visits 0, 1, 4, 5, 10, 11, 12, 15 and 17.
    Compiled c = compile("a[bc]d(?:e|f)*g(?=h)[^x]{2}");
    ASSERT_EQ(c.status, zelOk) << c.err;
    const zel::rx::ProgramView v(c.program());
    std::vector<uint32_t> ops;
    std::vector<int32_t> at;
    for (int32_t i = 0; i < v.size(); i = v.next(i)) {
        ops.push_back(v.op(i));
        at.push_back(i);
    }
    const std::vector<uint32_t> want = {OP_CHAR, OP_CLASS, OP_CHAR, OP_GROUP, OP_REPEAT, OP_CHAR,
                                        OP_LOOKAHEAD, OP_CLASS, OP_REPEAT};
    // An ASSERT, because the lines below index the recorded positions and would read past the
    // vector if the walk came out shorter.
    ASSERT_EQ(ops, want) << c.dump();
    const int32_t group = at[3], look = at[6], cls = at[7];
    EXPECT_EQ(v.op(v.groupEnd(group)), uint32_t(OP_END));
    EXPECT_TRUE(v.hasGroupEnd(group));
    // The group at 5 ends at 9, so its repeat is at 10 and the next item at 11. An item with no
    // repeat after it, such as the first 'a', answers -1.
    EXPECT_EQ(v.quantifierOf(group), at[4]);
    EXPECT_EQ(v.afterItem(group), at[5]);
    EXPECT_EQ(v.quantifierOf(at[0]), -1);
    EXPECT_EQ(v.afterItem(at[1]), at[2]);
    EXPECT_EQ(v.itemMin(cls), 2);
    EXPECT_EQ(v.itemMax(cls), 2);
    // The minimum of an item comes from its repeat: the star gives 0 here, and "{2}" gives 2 for
    // both bounds of the class above.
    EXPECT_EQ(v.itemMin(group), 0);
    EXPECT_TRUE(v.isLookAround(look));
    EXPECT_FALSE(v.isLookAround(group));
    // The group's one alternative separator, found from inside its body.
    const int32_t alt = v.nextAlternative(group + 1, v.groupEnd(group), groupGid(v[group]));
    ASSERT_GE(alt, 0);
    EXPECT_EQ(v.op(alt), uint32_t(OP_ALT));
    EXPECT_EQ(v.nextAlternative(0, v.size(), 0), -1); // no top-level alternative

    // Malformed counts: a negative one steps by one, a large one stops at
    // the end.
    const RegexInstruction bad[] = {
        {OP_CLASS, 0, -5, 0, nullptr}, {OP_GROUP, 1, 1000, 0, nullptr}, {OP_CHAR, 'a', 0, 0, nullptr}};
    const zel::rx::ProgramView b(bad, 3);
    EXPECT_EQ(b.next(0), 1);
    // The group claims 1000 instructions in a program of three, so the step is cut to 3, the end.
    // Since no END can be found there, the group has neither an end nor a quantifier, and callers
    // should ask hasGroupEnd before they use groupEnd.
    EXPECT_EQ(b.next(1), 3);
    EXPECT_FALSE(b.hasGroupEnd(1));
    EXPECT_EQ(b.quantifierOf(1), -1);
}
