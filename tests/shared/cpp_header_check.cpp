// zelch.hpp against the library as users link it: the regular-expression
// object (compile errors in both forms, captures, every match, replacement
// through growing buffers) and the string wrappers beside the standard
// library's own answers. Built once as C++17 and once as C++20 (spans).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "zelch.hpp"

namespace {

using namespace std::string_view_literals;

// Every test feeds literal inputs to zelch.hpp and compares the results with expected values that
// are either written out in a table or computed by the standard library. Failures are checked
// along two paths: calls given a Status report through it, while the same calls without one throw
// Error. The tests share no state, so each builds its own Regex, Template and Status. The span
// test is compiled only where ZELCH_HPP_SPAN is defined.
TEST(CppRegex, CompileErrorsAsExceptionOrStatus) {
    struct Row {
        std::string_view pattern, options;
        ZelResult code;
        // Index into the pattern, which may equal its length: "(a" reports 2 because the group is
        // still open at the end. The bad option in "iq" reports 0.
        int32_t offset;
    };
    // The sv suffix keeps the NUL inside "a\0b". Converted from a plain literal, the view would
    // stop at the NUL and hold just "a", which is no error.
    const Row rows[] = {
        {"a**", "", zelErrRegExpQuantifier, 2}, {"(a", "", zelErrRegExpStructure, 2},
        {"[a", "", zelErrRegExpBracket, 2},     {"\\p{greek}", "", zelErrRegExpEscape, 3},
        {"a", "iq", zelErrRegExpOption, 0},     {"a\0b"sv, "", zelErrBadArg, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.pattern));
        zelch::Status st;
        zelch::Regex re(r.pattern, r.options, st);
        EXPECT_EQ(st.code, r.code);
        EXPECT_EQ(st.offset, r.offset);
        EXPECT_FALSE(st.ok());
        EXPECT_FALSE(re.valid());
        try {
            zelch::Regex thrown(r.pattern, r.options);
            // Reached only if the constructor returns. ADD_FAILURE records the failure without
            // throwing, so the remaining rows still run.
            ADD_FAILURE() << "no exception";
        } catch (const zelch::Error& e) {
            EXPECT_EQ(e.code(), r.code);
            EXPECT_EQ(e.offset(), r.offset);
            EXPECT_NE(std::string(e.what()).find(zelchStatusText(r.code)), std::string::npos) << e.what();
        }
    }
    // A search on an object that holds no program reports it.
    zelch::Regex none;
    zelch::Status st;
    EXPECT_FALSE(none.find("abc", st));
    EXPECT_EQ(st.code, zelErrNullPtr);
    EXPECT_THROW(none.find("abc"), zelch::Error);
}

TEST(CppRegex, FindWithCaptures) {
    zelch::Regex re(R"((\w+)@(\w+)(\.org)?)");
    const std::string text = "mail anna@example now";
    std::optional<zelch::Match> m = re.find(text);
    ASSERT_TRUE(m);
    // Three groups plus the whole match at index 0. The size counts the optional third group even
    // though it takes no part here.
    ASSERT_EQ(m->size(), 4u);
    EXPECT_EQ(m->str(), "anna@example");
    EXPECT_EQ((*m)[1], "anna");
    EXPECT_EQ((*m)[2], "example");
    EXPECT_EQ(m->position(0), 5u);
    EXPECT_EQ(m->position(2), 10u);
    EXPECT_EQ(m->length(1), 4u);
    // An unmatched group yields empty text, so only matched() or an npos position tells it from a
    // group that matched nothing.
    EXPECT_FALSE(m->matched(3));
    EXPECT_EQ(m->position(3), std::string_view::npos);
    EXPECT_EQ((*m)[3], "");
    // An index past the last group counts as unmatched instead of being an error.
    EXPECT_FALSE(m->matched(9));
    EXPECT_FALSE(re.find("no address here"));

    // Options, and a moved object keeps working (its programs stay put).
    zelch::Regex caseless("^B.D$", "im");
    zelch::Regex moved = std::move(caseless);
    // "i" lets B.D match "bed", and "m" lets ^ match after the newline at index 3, so the match
    // starts at 4.
    std::optional<zelch::Match> line = moved.find("abc\nbed\n");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->str(), "bed");
    EXPECT_EQ(line->position(), 4u);
}

TEST(CppRegex, FindAllKeepsTheWholeTextAsContext) {
    struct Row {
        std::string_view pattern, options, text;
        std::vector<std::string> want;
    };
    // For "x*" on "axxb": empty at 0, "xx" at 1 to 3, empty at 3 before the b, and empty at the
    // end, 4. For "\\bx" on "xx x axx", only indexes 0 and 3 follow a non-word position.
    const Row rows[] = {
        {"\\d+", "", "a1 b22 c333", {"1", "22", "333"}},
        // Anchors and word boundaries see the whole text, not what is left.
        {"^\\w", "m", "ab\ncd\n ef", {"a", "c"}},
        {"\\bx", "", "xx x axx", {"x", "x"}},
        {"(?<=a)b", "", "abab bb", {"b", "b"}},
        // Empty matches: then a try for a non-empty one at the same place.
        {"x*", "", "axxb", {"", "xx", "", ""}},
        {"", "", "", {""}},
        {"a", "", "", {}},
        {"(a)|(b)", "", "ab", {"a", "b"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.pattern) + " on " + std::string(r.text));
        zelch::Regex re(r.pattern, r.options);
        std::vector<std::string> got;
        for (const zelch::Match& m : re.find_all(r.text)) got.emplace_back(m.str());
        EXPECT_EQ(got, r.want);
    }
    // Groups per match, and more matches than the first record array holds.
    zelch::Regex pairs("(\\w)=(\\d)");
    std::string text;
    // Each round appends four characters, such as "a=0;", so match i must start at i * 4.
    for (int i = 0; i < 100; ++i) text += std::string(1, char('a' + i % 26)) + "=" + std::to_string(i % 10) + ";";
    std::vector<zelch::Match> all = pairs.find_all(text);
    ASSERT_EQ(all.size(), 100u);
    for (size_t i = 0; i < all.size(); ++i) {
        ASSERT_EQ(all[i].size(), 3u);
        EXPECT_EQ(all[i][1], std::string(1, char('a' + i % 26)));
        EXPECT_EQ(all[i][2], std::to_string(i % 10));
        EXPECT_EQ(all[i].position(), i * 4);
    }
}

TEST(CppRegex, Replace) {
    struct Row {
        std::string_view pattern, options, text, tmpl;
        // What replace() and replace_all() must return. They differ only when there is a second
        // match and "g" is not set.
        std::string first, all;
    };
    const Row rows[] = {
        {"(\\d+),(\\d\\d)", "", "1,50 and 20,00", "$1.$2", "1.50 and 20,00", "1.50 and 20.00"},
        {"o", "", "foo boo", "0", "f0o boo", "f00 b00"},
        {"x", "", "abc", "y", "abc", "abc"},
        {"b", "", "abc", "", "ac", "ac"},
        {"b", "", "b", "[$&]", "[b]", "[b]"},
        // The empty text: only an empty match, whose groups are all empty.
        {"(x?)", "", "", "<$1\\>", "<>", "<>"},
        {"x", "", "", "y", "", ""},
        // Options: "g" makes replace() replace every match.
        {"A", "ig", "aAa", "-", "---", "---"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.pattern) + " on " + std::string(r.text));
        zelch::Regex re(r.pattern, r.options);
        EXPECT_EQ(re.replace(r.text, r.tmpl), r.first);
        EXPECT_EQ(re.replace_all(r.text, r.tmpl), r.all);
        zelch::Status st;
        // A template compiled beforehand must give the same output as the template text passed
        // directly.
        EXPECT_EQ(re.replace_all(r.text, zelch::Template(r.tmpl), st), r.all);
        EXPECT_TRUE(st.ok());
    }
    // Output far longer than the text, and more matches than records.
    zelch::Regex each(".");
    std::string text(5000, 'a');
    std::string want;
    // Each one-character match becomes three characters, so 5000 bytes grow to 15000.
    for (int i = 0; i < 5000; ++i) want += "<a>";
    EXPECT_EQ(each.replace_all(text, "<$&>"), want);
    // Template errors in both forms.
    zelch::Status st;
    // st is reused below with a different code expected each time, so every call has to overwrite
    // it.
    zelch::Template bad("$x", st);
    EXPECT_EQ(st.code, zelErrRegExpBackRef);
    EXPECT_FALSE(bad.valid());
    EXPECT_THROW(zelch::Template("$0"), zelch::Error);
    zelch::Template zero("a\0b"sv, st);
    EXPECT_EQ(st.code, zelErrBadArg);
    EXPECT_EQ(st.offset, 1);
    // With an invalid template the result is an empty string, not the unchanged text.
    EXPECT_EQ(each.replace("a", bad, st), "");
    EXPECT_EQ(st.code, zelErrNullPtr);
}

TEST(CppRegex, Settings) {
    // UTF-8 text: searches start at whole characters only; plain bytes:
    // at every byte.
    zelch::Regex re("\xA9");
    // The bytes are a at 0, then C3 A9 as one two-byte character. A9 at index 2 is a continuation
    // byte, so only the plain byte format can start a match there.
    const std::string text = "a\xC3\xA9";
    EXPECT_FALSE(re.find(text));
    re.set_format(0);
    ASSERT_TRUE(re.find(text));
    EXPECT_EQ(re.find(text)->position(), 2u);
    EXPECT_THROW(re.set_format(2), zelch::Error);
    zelch::Status st;
    re.set_match_limit(-1, st);
    EXPECT_EQ(st.code, zelErrLength);
    re.set_match_limit(0);
    EXPECT_FALSE(re.find("abc"));
    EXPECT_TRUE(re.find_all("abc abc").empty());
}

TEST(CppStrings, SearchAndCompareAgreeWithTheStandardLibrary) {
    const std::string_view texts[] = {"", "a", "abcabc", "hello, world", "aaaa\0bbb"sv};
    const std::string_view needles[] = {"", "a", "bc", "world", "x", "\0b"sv};
    for (std::string_view t : texts) {
        for (std::string_view n : needles) {
            SCOPED_TRACE(std::string(t) + " / " + std::string(n));
            // The library finds nothing with an empty needle.
            EXPECT_EQ(zelch::find(t, n), n.empty() ? std::string_view::npos : t.find(n));
            EXPECT_EQ(zelch::rfind(t, n), n.empty() ? std::string_view::npos : t.rfind(n));
            // No special case is needed here: find_first_of with an empty set also returns npos.
            EXPECT_EQ(zelch::find_any(t, n), t.find_first_of(n));
            EXPECT_EQ(zelch::rfind_any(t, n), t.find_last_of(n));
            int want = t.compare(n);
            int got = zelch::compare(t, n);
            // Only the signs are compared, because the two libraries may return different
            // magnitudes.
            EXPECT_EQ(got < 0, want < 0);
            EXPECT_EQ(got > 0, want > 0);
            EXPECT_EQ(zelch::equal(t, n), t == n);
        }
        EXPECT_EQ(zelch::find(t, 'b'), t.find('b'));
        EXPECT_EQ(zelch::rfind(t, 'b'), t.rfind('b'));
    }
    EXPECT_EQ(zelch::compare_ignore_case("HeLLo", "hello"), 0);
    // c sorts before d once case is ignored. A plain byte comparison would give the opposite sign,
    // since 'a' is greater than 'A'.
    EXPECT_LT(zelch::compare_ignore_case("abc", "ABD"), 0);
    EXPECT_GT(zelch::compare_ignore_case("abcd", "ABC"), 0);
    EXPECT_GT(zelch::compare("\xFF", "a"), 0); // bytes compare unsigned
}

TEST(CppStrings, EditingCaseTrimHashAndUtf) {
    // The byte E9 lies outside ASCII and must come through unchanged.
    EXPECT_EQ(zelch::to_upper("abc-XYZ \xE9"), "ABC-XYZ \xE9");
    EXPECT_EQ(zelch::to_lower("ABC-xyz"), "abc-xyz");
    std::string s = "MiXeD";
    zelch::make_lower(s);
    EXPECT_EQ(s, "mixed");
    zelch::make_upper(s);
    EXPECT_EQ(s, "MIXED");

    EXPECT_EQ(zelch::trim("  \t padded \n"), "padded");
    EXPECT_EQ(zelch::trim_start("xxhixx", "x"), "hixx");
    EXPECT_EQ(zelch::trim_end("xxhixx", "x"), "xxhi");
    EXPECT_EQ(zelch::trim("   "), "");

    // Splits "held" into "he" and "ld" around the new text; the removal of 7 bytes at 2 undoes it.
    EXPECT_EQ(zelch::insert("held", 2, "llo wor"), "hello world");
    EXPECT_EQ(zelch::remove("hello world", 2, 7), "held");
    // The range 2 to 4 runs past length 3 and throws; it is not cut short.
    EXPECT_THROW(zelch::remove("abc", 2, 2), zelch::Error);
    EXPECT_THROW(zelch::insert("abc", 4, "x"), zelch::Error);
    EXPECT_EQ(zelch::replace_char("a-b-c", '-', '+'), "a+b+c");
    EXPECT_EQ(zelch::join({"a", "", "bc"}, ','), "a,,bc");
    EXPECT_EQ(zelch::join({}, ','), "");

    struct Split {
        std::string_view text;
        std::vector<std::string_view> parts;
    };
    // Empty fields are kept except one after a final separator: ",a,,b," gives four parts, not
    // five. Empty text gives none.
    const Split splits[] = {{"", {}}, {"a", {"a"}}, {"a,b", {"a", "b"}}, {",a,,b,", {"", "a", "", "b"}}};
    for (const Split& r : splits) EXPECT_EQ(zelch::split(r.text, ','), r.parts) << r.text;

    // The hash rules of the header, written out.
    const std::string text = "The quick brown fox";
    // Unsigned 32-bit arithmetic wraps on overflow, which these hashes rely on. For "ab", h is (97
    // << 1) ^ 98 = 160 and sj2 is 97 * 31 + 98 = 3105.
    uint32_t h = 0, sj2 = 0, mscs = 5381;
    for (unsigned char c : text) {
        h = (h << 1) ^ c;
        sj2 = sj2 * 31 + c;
        mscs = (mscs * 33) ^ c;
    }
    EXPECT_EQ(zelch::hash(text), h);
    EXPECT_EQ(zelch::hash_sj2(text), sj2);
    EXPECT_EQ(zelch::hash_mscs(text), mscs);
    // ASCII characters have the same values as UTF-16 units, so the wide hashes must equal the
    // byte hashes.
    const std::u16string wide = u"The quick brown fox";
    EXPECT_EQ(zelch::hash(std::u16string_view(wide)), h);
    EXPECT_EQ(zelch::hash_sj2(std::u16string_view(wide)), sj2);
    EXPECT_EQ(zelch::hash_mscs(std::u16string_view(wide)), mscs);

    // Characters of one, two, three and four bytes, 10 in all. In UTF-16 they take five units, as
    // the last needs a surrogate pair.
    const std::string utf8 = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    const std::u16string utf16 = u"a\u00E9\u20AC\U0001F600";
    EXPECT_EQ(zelch::to_utf16(utf8), utf16);
    EXPECT_EQ(zelch::to_utf8(utf16), utf8);
    EXPECT_EQ(zelch::to_utf16(""), u"");
    EXPECT_EQ(zelch::to_utf8(u""), "");
}

#if defined(ZELCH_HPP_SPAN)
TEST(CppStrings, Spans) {
    std::vector<uint8_t> buf = {'a', 'B', 'c', 0xE9};
    zelch::make_upper(std::span<uint8_t>(buf));
    EXPECT_EQ(buf, (std::vector<uint8_t>{'A', 'B', 'C', 0xE9}));
    zelch::make_lower(std::span<uint8_t>(buf));
    EXPECT_EQ(buf, (std::vector<uint8_t>{'a', 'b', 'c', 0xE9}));
    // A default span has a null pointer and size zero; the call must accept it.
    zelch::make_lower(std::span<uint8_t>());
    const uint8_t needle[] = {'c', 0xE9};
    EXPECT_EQ(zelch::find(std::span<const uint8_t>(buf), std::span<const uint8_t>(needle)), 2u);
    // Relies on make_lower having already restored buf to lower case in place.
    EXPECT_EQ(zelch::hash(std::span<const uint8_t>(buf)), zelch::hash("abc\xE9"));
    const uint16_t units[] = {'a', 'b'};
    EXPECT_EQ(zelch::hash(std::span<const uint16_t>(units)), zelch::hash("ab"));
}
#endif

} // namespace
