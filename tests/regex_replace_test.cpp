// Replacement: template parsing, the expansion of groups, single and
// global replacement into a bounded destination, the consumed and written
// counts, and continuing a replacement through a small destination.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/impl.h"
#include "guard_buffer.h"
#include "hand_program.h"
#include "regex/program.h"
#include "regex/replace.h"
#include "zelch.h"

namespace {

using zel::rx::kItemGroupRef;
using zel::rx::kItemText;
using zel::rx::ReplaceTemplateItem;

// A parsed template in memory of the size its query reports.
struct Template {
    std::vector<uint64_t> mem;
    ZelResult status = zelOk;

    explicit Template(const char* text) {
        int32_t size = 0;
        EXPECT_EQ(zelsRegExpReplaceGetSize(text, &size), zelOk);
        mem.assign(size_t(size + 7) / 8, 0);
        status = zelsRegExpReplaceInit(text, get());
    }
    ZelReplaceTemplate* get() { return reinterpret_cast<ZelReplaceTemplate*>(mem.data()); }
    const zel::rx::TemplateHeader* header() { return zel::rx::header(get()); }
};

// One item written as text: "t:abc" for literal text, "g:3" for a group.
std::string describe(const ReplaceTemplateItem& item) {
    if (item.kind == kItemText) return "t:" + std::string(reinterpret_cast<const char*>(item.text), size_t(item.value));
    if (item.kind == kItemGroupRef) return "g:" + std::to_string(item.value);
    return "?";
}

TEST(ReplaceTemplate, SizeQuery) {
    struct Row { const char* text; int32_t size; };
    const Row rows[] = {{nullptr, 16}, {"", 16}, {"a", 32}, {"abc", 64}, {"$1$2$3", 112}};
    for (const Row& r : rows) {
        int32_t size = -1;
        EXPECT_EQ(zelsRegExpReplaceGetSize(r.text, &size), zelOk);
        EXPECT_EQ(size, r.size) << (r.text ? r.text : "(null)");
    }
    EXPECT_EQ(zelsRegExpReplaceGetSize("abc", nullptr), zelErrNullPtr);
    EXPECT_EQ(zelsRegExpReplaceInit("abc", nullptr), zelErrNullPtr);
}

TEST(ReplaceTemplate, Parse) {
    struct Row {
        const char* text;
        ZelResult status;
        std::vector<std::string> items;
    };
    const Row rows[] = {
        {"", zelOk, {}},
        {"plain", zelOk, {"t:plain"}},
        {"x$1-$&", zelOk, {"t:x", "g:1", "t:-", "g:0"}},
        {"$&", zelOk, {"g:0"}},
        {"$10", zelOk, {"g:10"}},
        {"$01", zelOk, {"g:1"}},
        {"$1$2", zelOk, {"g:1", "g:2"}},
        {"$12a", zelOk, {"g:12", "t:a"}},
        {"a\\$1b", zelOk, {"t:a", "g:1", "t:b"}},   // the backslash does not protect "$"
        {"a\\b", zelOk, {"t:a", "t:b"}},            // a backslash ends the run and is dropped
        {"\\\\", zelOk, {}},                         // two backslashes, both dropped
        {"ab\\", zelOk, {"t:ab"}},
        {"$2147483647", zelOk, {"g:2147483647"}},
        {"[$0]", zelErrRegExpBackRef, {}},
        {"$00", zelErrRegExpBackRef, {}},
        {"$", zelErrRegExpBackRef, {}},
        {"ab$", zelErrRegExpBackRef, {}},
        {"$x", zelErrRegExpBackRef, {}},
        {"$$1", zelErrRegExpBackRef, {}},
        {"$2147483648", zelErrRegExpBackRef, {}},   // one more than a signed 32-bit value holds
        {"$99999999999999999999999", zelErrRegExpBackRef, {}},
    };
    for (const Row& r : rows) {
        Template t(r.text);
        ASSERT_EQ(t.status, r.status) << r.text;
        if (r.status != zelOk) continue;
        const zel::rx::TemplateHeader* h = t.header();
        ASSERT_EQ(h->itemCount, int32_t(r.items.size())) << r.text;
        ASSERT_EQ(h->items, reinterpret_cast<const ReplaceTemplateItem*>(reinterpret_cast<uint8_t*>(t.get()) + 16));
        for (int32_t i = 0; i < h->itemCount; ++i) {
            EXPECT_EQ(describe(h->items[i]), r.items[size_t(i)]) << r.text << " item " << i;
            if (h->items[i].kind == kItemText) {
                // Text items point into the template string, not into a copy.
                EXPECT_GE(reinterpret_cast<const char*>(h->items[i].text), r.text);
                EXPECT_LT(reinterpret_cast<const char*>(h->items[i].text), r.text + std::strlen(r.text));
            }
        }
    }
}

// A template whose size would not fit in the signed 32-bit size is refused
// instead of reporting a wrapped-around size.
TEST(ReplaceTemplate, SizeBeyondThe32BitRangeIsRefused) {
    std::string text(size_t(zel::rx::kMaxTemplateLength), 'x');
    int32_t size = -1;
    ASSERT_EQ(zelsRegExpReplaceGetSize(text.c_str(), &size), zelOk);
    EXPECT_EQ(size, 16 + 16 * zel::rx::kMaxTemplateLength);
    text.push_back('x');
    size = -1;
    EXPECT_EQ(zelsRegExpReplaceGetSize(text.c_str(), &size), zelErrLength);
    EXPECT_EQ(size, -1);
    std::vector<uint64_t> mem(4, 0);
    EXPECT_EQ(zelsRegExpReplaceInit(text.c_str(), reinterpret_cast<ZelReplaceTemplate*>(mem.data())), zelErrLength);
}

TEST(ReplaceTemplate, NullStringIsEmptyTemplate) {
    Template t(nullptr);
    ASSERT_EQ(t.status, zelOk);
    EXPECT_EQ(t.header()->itemCount, 0);
    EXPECT_EQ(t.header()->items, nullptr);
}

TEST(ReplaceTemplate, FailedParseLeavesCountUnwritten) {
    std::vector<uint64_t> mem(16, 0);
    auto* tmpl = reinterpret_cast<ZelReplaceTemplate*>(mem.data());
    zel::rx::header(tmpl)->itemCount = 12345;
    EXPECT_EQ(zelsRegExpReplaceInit("ok$", tmpl), zelErrRegExpBackRef);
    EXPECT_EQ(zel::rx::header(tmpl)->itemCount, 12345);
}

// Programs assembled by hand, so that these tests do not depend on the
// pattern compiler.
enum class Pat { b, z, aGlobal, groupB, xStarGlobal, groupAGlobal };

zeltest::HandProgram& program(zeltest::HandProgram& p, Pat which) {
    switch (which) {
    case Pat::b: return p.ch('b').tail(0).prefilter(1);
    case Pat::z: return p.ch('z').tail(0).prefilter(1);
    case Pat::aGlobal: return p.ch('a').options(zel::rx::kOptGlobal).tail(0).prefilter(1);
    case Pat::groupB: // '(b)'
        return p.op(zel::rx::OP_CAPTURE, 1, 1, 1).ch('b').op(zel::rx::OP_END, 1, 0, 0).slots(2);
    case Pat::xStarGlobal: // 'x*'
        return p.ch('x').repeat(0, zel::rx::kUnbounded).options(zel::rx::kOptGlobal);
    case Pat::groupAGlobal: // '(a)'
        return p.op(zel::rx::OP_CAPTURE, 1, 1, 1).ch('a').op(zel::rx::OP_END, 1, 0, 0).slots(2)
            .options(zel::rx::kOptGlobal);
    }
    return p;
}

struct ReplaceRow {
    Pat pattern;
    const char* tmpl;
    const char* src;
    int32_t dstCap;
    int32_t spanCap;
    ZelResult status;
    const char* out;   // the first *pDstLen bytes of dst
    int32_t consumed;  // *pSrcLen on return
    int32_t numSpans;  // *numSpans on return
};

TEST(Replace, BoundsAndCounts) {
    const ReplaceRow rows[] = {
        // single replacement
        {Pat::b, "X", "abc", 4, 4, zelOk, "aXc", 3, 1},
        {Pat::b, "X", "abc", 3, 4, zelOk, "aX", 2, 1},  // the last byte would leave no free byte
        {Pat::b, "X", "abc", 2, 4, zelOk, "a", 1, 1},   // the expansion does not fit
        {Pat::b, "X", "abc", 1, 4, zelOk, "", 0, 1},    // not even the text before the match
        {Pat::b, "X", "bc", 2, 4, zelOk, "X", 1, 1},
        {Pat::b, "XY", "b", 3, 4, zelOk, "XY", 1, 1},
        {Pat::b, "XY", "b", 2, 4, zelOk, "", 0, 1},
        {Pat::b, nullptr, "abc", 4, 4, zelOk, "ac", 3, 1}, // empty template deletes the match
        {Pat::b, "", "abcb", 8, 4, zelOk, "acb", 4, 1},    // only the first match without "g"
        {Pat::b, "[$&$&]", "abc", 16, 4, zelOk, "a[bb]c", 3, 1},
        {Pat::b, "\\$&", "abc", 16, 4, zelOk, "abc", 3, 1},
        // no match: the text is copied and may fill the destination
        {Pat::z, "X", "abc", 2, 4, zelOk, "ab", 2, 0},
        {Pat::z, "X", "abc", 3, 4, zelOk, "abc", 3, 0},
        {Pat::z, "X", "abc", 9, 4, zelOk, "abc", 3, 0},
        // groups
        {Pat::groupB, "[$1$3]", "abc", 16, 4, zelOk, "a[b]c", 3, 2},  // no group 3: nothing
        {Pat::groupB, "[$1]", "abc", 16, 1, zelWrnSpansTruncated, "a[]c", 3, 1}, // group 1 not recorded
        // global replacement
        {Pat::aGlobal, "<$&>", "banana", 64, 16, zelOk, "b<a>n<a>n<a>", 6, 3},
        {Pat::aGlobal, "<$&>", "banana", 64, 2, zelOk, "b<a>n<a>na", 6, 2},
        {Pat::aGlobal, "<$&>", "banana", 13, 16, zelOk, "b<a>n<a>n<a>", 6, 3},
        {Pat::aGlobal, "<$&>", "banana", 12, 16, zelOk, "b<a>n<a>n", 5, 3},    // the expansion stops it
        {Pat::aGlobal, "<$&>", "banana", 5, 16, zelOk, "b<a>", 2, 3},          // the gap stops it
        {Pat::aGlobal, "<$&>", "banana", 4, 16, zelOk, "b", 1, 3},
        {Pat::aGlobal, "<$&>", "banana", 1, 16, zelOk, "", 0, 3},
        {Pat::aGlobal, "<$&>", "bnn", 3, 16, zelOk, "bnn", 3, 0},
        {Pat::aGlobal, "", "aaa", 4, 16, zelOk, "", 3, 3},
        {Pat::xStarGlobal, "-", "ab", 16, 16, zelOk, "-a-b-", 2, 3},           // empty matches
        {Pat::xStarGlobal, "<$&>", "axxb", 16, 16, zelOk, "<>a<xx><>b<>", 4, 4},
        {Pat::groupAGlobal, "[$1]", "banana", 64, 16, zelOk, "b[a]n[a]n[a]", 6, 6},
        {Pat::groupAGlobal, "[$1]", "banana", 64, 3, zelOk, "b[a]n[]na", 6, 3}, // the second match lost group 1
        {Pat::groupAGlobal, "[$1]", "banana", 64, 1, zelWrnSpansTruncated, "b[]nana", 6, 1},
    };
    for (const ReplaceRow& r : rows) {
        SCOPED_TRACE(testing::Message() << "template '" << (r.tmpl ? r.tmpl : "(null)") << "' src '" << r.src
                                        << "' dst " << r.dstCap << " spans " << r.spanCap);
        zeltest::HandProgram hp;
        ZelRegexProgram* prog = program(hp, r.pattern).build();
        Template t(r.tmpl);
        ASSERT_EQ(t.status, zelOk);
        const int32_t srcLen = int32_t(std::strlen(r.src));
        zeltest::GuardBuffer src{size_t(srcLen)};
        src.copyFrom(r.src, size_t(srcLen));
        zeltest::GuardBuffer dst{size_t(r.dstCap)};
        dst.fill(0xEE);
        std::vector<ZelMatchSpan> spans(size_t(r.spanCap) + 1, ZelMatchSpan{nullptr, -7});
        int32_t inLen = srcLen, outLen = r.dstCap, numSpans = r.spanCap;
        EXPECT_EQ(zelsRegExpReplace_8u(src.data(), &inLen, dst.data(), &outLen, spans.data(), &numSpans, prog,
                                       t.get()),
                  r.status);
        EXPECT_EQ(inLen, r.consumed);
        EXPECT_EQ(numSpans, r.numSpans);
        ASSERT_GE(outLen, 0);
        ASSERT_LE(outLen, r.dstCap);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(dst.data()), size_t(outLen)), r.out);
        EXPECT_TRUE(dst.slackIntact());
        EXPECT_EQ(spans[size_t(r.spanCap)].length, -7) << "record written past the capacity";
    }
}

TEST(Replace, Checks) {
    zeltest::HandProgram hp;
    ZelRegexProgram* prog = program(hp, Pat::b).build();
    Template t("X");
    const uint8_t src[] = {'a', 'b', 'c'};
    uint8_t dst[8];
    ZelMatchSpan spans[4];
    struct Row {
        bool nullIndex[8];
        int32_t srcLen, dstLen, numSpans;
        ZelResult status;
    };
    const Row rows[] = {
        {{true}, 3, 8, 4, zelErrNullPtr},
        {{false, true}, 3, 8, 4, zelErrNullPtr},
        {{false, false, true}, 3, 8, 4, zelErrNullPtr},
        {{false, false, false, true}, 3, 8, 4, zelErrNullPtr},
        {{false, false, false, false, true}, 3, 8, 4, zelErrNullPtr},
        {{false, false, false, false, false, true}, 3, 8, 4, zelErrNullPtr},
        {{false, false, false, false, false, false, true}, 3, 8, 4, zelErrNullPtr},
        {{false, false, false, false, false, false, false, true}, 3, 8, 4, zelErrNullPtr},
        {{}, 0, 8, 4, zelErrSize},
        {{}, -1, 8, 4, zelErrSize},
        {{}, 3, 0, 4, zelErrSize},
        {{}, 3, -5, 4, zelErrSize},
    };
    for (const Row& r : rows) {
        std::memset(dst, 0xEE, sizeof dst);
        int32_t inLen = r.srcLen, outLen = r.dstLen, numSpans = r.numSpans;
        const bool* n = r.nullIndex;
        EXPECT_EQ(zelsRegExpReplace_8u(n[0] ? nullptr : src, n[1] ? nullptr : &inLen, n[2] ? nullptr : dst,
                                       n[3] ? nullptr : &outLen, n[4] ? nullptr : spans,
                                       n[5] ? nullptr : &numSpans, n[6] ? nullptr : prog,
                                       n[7] ? nullptr : t.get()),
                  r.status);
        EXPECT_EQ(inLen, r.srcLen);
        EXPECT_EQ(outLen, r.dstLen);
        EXPECT_EQ(numSpans, r.numSpans);
        EXPECT_EQ(dst[0], 0xEE);
    }
}

// The search refuses a span capacity below 1: the text is copied as when
// nothing matches, and the search's status is returned.
TEST(Replace, NoSpanRoomCopiesTheText) {
    zeltest::HandProgram hp;
    ZelRegexProgram* prog = program(hp, Pat::b).build();
    Template t("X");
    const uint8_t src[] = {'a', 'b', 'c'};
    uint8_t dst[2] = {0, 0};
    ZelMatchSpan spans[1];
    int32_t inLen = 3, outLen = 2, numSpans = 0;
    EXPECT_EQ(zelsRegExpReplace_8u(src, &inLen, dst, &outLen, spans, &numSpans, prog, t.get()), zelErrSize);
    EXPECT_EQ(inLen, 2);
    EXPECT_EQ(outLen, 2);
    EXPECT_EQ(numSpans, 0);
    EXPECT_EQ(std::memcmp(dst, "ab", 2), 0);
}

// An object that was never compiled: the search's status comes back and
// nothing is written, neither the text nor anything read from the spans.
TEST(Replace, UncompiledProgramIsRefused) {
    std::vector<uint64_t> mem(size_t(zel::rx::programSize(4) / 8 + 1), 0);
    auto* prog = reinterpret_cast<ZelRegexProgram*>(mem.data());
    Template t("X$&");
    const uint8_t src[] = {'a', 'b', 'c'};
    uint8_t dst[8];
    std::memset(dst, 0xEE, sizeof dst);
    // Records that would describe a match if they were read.
    ZelMatchSpan spans[2] = {{src + 1, 1}, {src, 3}};
    int32_t inLen = 3, outLen = 8, numSpans = 2;
    EXPECT_EQ(zelsRegExpReplace_8u(src, &inLen, dst, &outLen, spans, &numSpans, prog, t.get()),
              zelErrRegExpNotInit);
    EXPECT_EQ(inLen, 3);
    EXPECT_EQ(outLen, 8);
    EXPECT_EQ(numSpans, 2);
    for (uint8_t b : dst) EXPECT_EQ(b, 0xEE);
}

// Replacing a text through a destination of a few bytes, calling again
// with the rest of the source each time, gives the text that one call with
// ample room gives.
TEST(Replace, ContinuationThroughSmallDestination) {
    const std::string text = "a banana, an ananas and a bandana; aaa!";
    for (const char* tmpl : {"<$&>", "", "$&$&", "[$1]"}) {
        for (Pat pattern : {Pat::aGlobal, Pat::groupAGlobal}) {
            zeltest::HandProgram hp;
            ZelRegexProgram* prog = program(hp, pattern).build();
            Template t(tmpl);
            ASSERT_EQ(t.status, zelOk);
            std::vector<ZelMatchSpan> spans(256);

            std::vector<uint8_t> whole(text.size() * 8);
            int32_t inLen = int32_t(text.size()), outLen = int32_t(whole.size()), numSpans = 256;
            ASSERT_EQ(zelsRegExpReplace_8u(reinterpret_cast<const uint8_t*>(text.data()), &inLen, whole.data(),
                                           &outLen, spans.data(), &numSpans, prog, t.get()),
                      zelOk);
            ASSERT_EQ(inLen, int32_t(text.size()));
            const std::string expected(reinterpret_cast<const char*>(whole.data()), size_t(outLen));

            // The records of one call are ample: a call whose records ran out
            // copies the rest of the text unreplaced and counts it consumed.
            for (int32_t room : {5, 6, 7, 9, 16}) {
                SCOPED_TRACE(testing::Message() << "template " << tmpl << " room " << room);
                std::string out;
                size_t at = 0;
                int calls = 0;
                while (at < text.size() && calls < 1000) {
                    ++calls;
                    zeltest::GuardBuffer dst{size_t(room)};
                    int32_t in = int32_t(text.size() - at), o = room, ns = int32_t(spans.size());
                    const ZelResult st = zelsRegExpReplace_8u(reinterpret_cast<const uint8_t*>(text.data()) + at,
                                                              &in, dst.data(), &o, spans.data(), &ns, prog, t.get());
                    ASSERT_GE(st, 0);
                    ASSERT_TRUE(in > 0 || o > 0) << "no progress";
                    ASSERT_TRUE(dst.slackIntact());
                    out.append(reinterpret_cast<const char*>(dst.data()), size_t(o));
                    at += size_t(in);
                }
                EXPECT_EQ(out, expected);
            }
        }
    }
}

TEST(Replace, MatchLimitZeroCopiesTheText) {
    zeltest::HandProgram hp;
    ZelRegexProgram* prog = program(hp, Pat::aGlobal).build();
    ASSERT_EQ(zelsRegExpSetMatchLimit(0, prog), zelOk);
    Template t("X");
    const uint8_t src[] = {'b', 'a', 'n'};
    uint8_t dst[8];
    ZelMatchSpan spans[4];
    int32_t inLen = 3, outLen = 8, numSpans = 4;
    EXPECT_EQ(zelsRegExpReplace_8u(src, &inLen, dst, &outLen, spans, &numSpans, prog, t.get()), zelOk);
    EXPECT_EQ(numSpans, 0);
    EXPECT_EQ(outLen, 3);
    EXPECT_EQ(std::memcmp(dst, "ban", 3), 0);
}


// Compiled patterns through the whole path: templates with groups, option
// "g" with empty matches, and destinations that stop the call.
TEST(Replace, CompiledPatterns) {
    struct Row {
        const char* pattern;
        const char* options;
        const char* tmpl;
        const char* src;
        int32_t dstCap;
        const char* out;
        int32_t consumed;
    };
    const Row rows[] = {
        {"b", "", "X", "abc", 4, "aXc", 3},
        {"b", "", "X", "abc", 3, "aX", 2},
        {"a", "g", "<$&>", "banana", 64, "b<a>n<a>n<a>", 6},
        {"(\\w+)@(\\w+)", "g", "$2 at $1", "mail ann@home or bob@work.", 64, "mail home at ann or work at bob.", 26},
        {"(\\w+)@(\\w+)", "", "$2 at $1", "mail ann@home or bob@work.", 64, "mail home at ann or bob@work.", 26},
        {"(a)|(b)", "g", "[$1|$2]", "abc", 64, "[a|][|b]c", 3},
        {"x*", "g", "-", "ab", 64, "-a-b-", 2},
        {"^", "gm", "> ", "one\ntwo\n", 64, "> one\n> two\n", 8},
        {"\\s+", "g", " ", "a  b\t\t c", 64, "a b c", 8},
        {"(?i)CAT", "g", "dog", "Cat cAt", 64, "dog dog", 7},
        {"caf\xC3\xA9", "g", "tea", "caf\xC3\xA9 caf\xC3\xA9", 64, "tea tea", 11},
        {"\\d+", "g", "#", "a1b22c333", 6, "a#b#c", 6},  // the last expansion would leave no byte free
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "pattern '" << r.pattern << "' template '" << r.tmpl << "' src '" << r.src
                                        << "'");
        std::vector<uint64_t> mem;
        int32_t size = 0, err = -1;
        ASSERT_EQ(zelsRegExpGetSize(r.pattern, &size), zelOk);
        mem.assign(size_t(size) / 8 + 1, 0);
        auto* prog = reinterpret_cast<ZelRegexProgram*>(mem.data());
        ASSERT_EQ(zelsRegExpInit(r.pattern, r.options, prog, &err), zelOk);
        Template t(r.tmpl);
        ASSERT_EQ(t.status, zelOk);
        const int32_t srcLen = int32_t(std::strlen(r.src));
        zeltest::GuardBuffer src{size_t(srcLen)};
        src.copyFrom(r.src, size_t(srcLen));
        zeltest::GuardBuffer dst{size_t(r.dstCap)};
        std::vector<ZelMatchSpan> spans(64);
        int32_t inLen = srcLen, outLen = r.dstCap, numSpans = 64;
        EXPECT_EQ(zelsRegExpReplace_8u(src.data(), &inLen, dst.data(), &outLen, spans.data(), &numSpans, prog,
                                       t.get()),
                  zelOk);
        EXPECT_EQ(inLen, r.consumed);
        ASSERT_GE(outLen, 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(dst.data()), size_t(outLen)), r.out);
        EXPECT_TRUE(dst.slackIntact());
    }
}

} // namespace
