// The single-byte and set trims through the exported entries, with the
// feature query forced both ways, and every set kernel and the word scan
// against a plain loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core_double.h"
#include "guard_buffer.h"
#include "isa_levels.h"
#include "guarded_io.h"
#include "strings/trim.h"
#include "zelch.h"

namespace {

using zeltest::GuardBuffer;
using zel::TrimEnds;
using zel::TrimRange;
using Bytes = std::vector<uint8_t>;

// The mask each set trim has to pass to the feature query. The tests compare it with the last mask
// the query double recorded, so an export that asks about another bit fails even when its result
// is right.
constexpr uint64_t kStringCompareMask = 0x80;
using zeltest::allSentinel;
using zeltest::guarded;
using zeltest::kSentinel;
using zeltest::kSides;
using zeltest::output;
using zeltest::text;

using SetTrimFn = ZelResult (*)(const uint8_t*, int32_t, const uint8_t*, int32_t, uint8_t*, int32_t*);

// Ties an export to the ends it trims. The ends value is what lets one test loop pick the matching
// expectation for all three functions, so a wrong value here would check an export against another
// one's results.
struct SetTrimExport {
    const char* name;
    SetTrimFn fn;
    TrimEnds ends;
};

const SetTrimExport kSetTrims[] = {
    {"zelsTrimCAny_8u", zelsTrimCAny_8u, TrimEnds::kBoth},
    {"zelsTrimStartCAny_8u", zelsTrimStartCAny_8u, TrimEnds::kStart},
    {"zelsTrimEndCAny_8u", zelsTrimEndCAny_8u, TrimEnds::kEnd},
};

// ---------------------------------------------------------------------------
// Argument checks: nulls, then lengths; nothing written, and the set trims
// ask the feature query only once their checks have passed.

TEST(TrimChecks, SetTrims) {
    // One refused call: which pointers are replaced by null, the two lengths passed, and the error
    // expected. A false flag means the real buffer is used, so a row changes just the arguments it
    // is about.
    struct Row {
        const char* what;
        bool nullSrc, nullSet, nullDst, nullOut;
        int32_t srcLen, setLen;
        ZelResult want;
    };
    // Two rows fix the order of the checks. With a null set and both lengths at -1, two errors
    // apply and the null one has to win. A null set with setLen 0 is still refused, although no
    // set byte would be read.
    const Row rows[] = {
        {"null src", true, false, false, false, 3, 1, zelErrNullPtr},
        {"null set", false, true, false, false, 3, 1, zelErrNullPtr},
        {"null dst", false, false, true, false, 3, 1, zelErrNullPtr},
        {"null length out", false, false, false, true, 3, 1, zelErrNullPtr},
        {"null beats negative lengths", false, true, false, false, -1, -1, zelErrNullPtr},
        {"null set even when empty", false, true, false, false, 3, 0, zelErrNullPtr},
        {"negative srcLen", false, false, false, false, -1, 1, zelErrLength},
        {"negative setLen", false, false, false, false, 3, -1, zelErrLength},
    };
    const uint8_t src[3] = {' ', 'a', ' '}, set[1] = {' '};
    for (const SetTrimExport& f : kSetTrims) {
        for (const Row& r : rows) {
            // Built anew for each row because the zero count expected below covers just the calls
            // made since this object was set up.
            zeltest::CoreAnswers core;
            uint8_t dst[4];
            std::memset(dst, kSentinel, sizeof dst);
            // A successful trim writes a length of zero or more, so -77 can't be mistaken for a
            // written result. In the row that passes a null length pointer the variable is not
            // handed over at all and the check holds trivially.
            int32_t out = -77;
            EXPECT_EQ(f.fn(r.nullSrc ? nullptr : src, r.srcLen, r.nullSet ? nullptr : set, r.setLen,
                           r.nullDst ? nullptr : dst, r.nullOut ? nullptr : &out),
                      r.want)
                << f.name << ": " << r.what;
            EXPECT_EQ(out, -77) << f.name << ": " << r.what;
            EXPECT_TRUE(allSentinel(dst, sizeof dst)) << f.name << ": " << r.what;
            // A refused call must return before it chooses a kernel. Moving the feature query
            // ahead of the argument checks would leave the error codes right and fail here.
            EXPECT_EQ(zeltest::coreCalls().feature, 0) << f.name << ": " << r.what;
        }
    }
}

TEST(TrimChecks, SingleByte) {
    struct Row {
        const char* what;
        bool nullSrc, nullDst, nullOut;
        int32_t len;
        ZelResult want;
    };
    // A null source with length -1 breaks both rules at once and must report the null pointer,
    // which is the same precedence the set trims keep.
    const Row rows[] = {
        {"null src", true, false, false, 3, zelErrNullPtr},
        {"null dst", false, true, false, 3, zelErrNullPtr},
        {"null length out", false, false, true, 3, zelErrNullPtr},
        {"null beats negative length", true, false, false, -1, zelErrNullPtr},
        {"negative length", false, false, false, -1, zelErrLength},
    };
    for (const Row& r : rows) {
        uint8_t src[3] = {'x', 'a', 'x'};
        uint8_t dst[4];
        std::memset(dst, kSentinel, sizeof dst);
        int32_t out = -77;
        EXPECT_EQ(zelsTrimC_8u(r.nullSrc ? nullptr : src, r.len, 'x', r.nullDst ? nullptr : dst, r.nullOut ? nullptr : &out),
                  r.want)
            << r.what;
        EXPECT_EQ(out, -77) << r.what;
        EXPECT_TRUE(allSentinel(dst, sizeof dst)) << r.what;
    }
}

// The in-place form has one pointer for the length in both directions, so the refusal must leave
// the caller's own value there as well as the bytes.
TEST(TrimChecks, SingleByteInPlace) {
    struct Row {
        const char* what;
        bool nullBuf, nullLen;
        int32_t len;
        ZelResult want;
    };
    const Row rows[] = {
        {"null buffer", true, false, 3, zelErrNullPtr},
        {"null length", false, true, 3, zelErrNullPtr},
        {"null beats negative length", true, false, -1, zelErrNullPtr},
        {"negative length", false, false, -1, zelErrLength},
    };
    for (const Row& r : rows) {
        uint8_t buf[3] = {'x', 'a', 'x'};
        // A copy of the row's length, since the call gets its address. The check after the call
        // then compares it with the untouched row, for example -1 against -1 in the negative
        // length case.
        int32_t len = r.len;
        EXPECT_EQ(zelsTrimC_8u_I(r.nullBuf ? nullptr : buf, r.nullLen ? nullptr : &len, 'x'), r.want) << r.what;
        EXPECT_EQ(len, r.len) << r.what;
        EXPECT_EQ(text(buf, 3), "xax") << r.what;
    }
}

// ---------------------------------------------------------------------------
// Single-byte trim

struct TrimCCase {
    // Views rather than C strings, so a case can hold zero bytes. The row that trims '\0' gives
    // its length, 7, explicitly. Built from the bare literal, the view would stop at the first
    // zero byte and be empty.
    std::string_view src;
    char ch;
    std::string_view want;
};

const TrimCCase kTrimCCases[] = {
    {"", ' ', ""},
    {"   ", ' ', ""},                              // only trimmable bytes
    {"a", ' ', "a"},
    {"  a b  ", ' ', "a b"},
    {"xxxxxabcdefghijklxxx", 'x', "abcdefghijkl"}, // 20 bytes, 5 and 3 trimmed: 12 kept
    {"abc", 'x', "abc"},
    {std::string_view("\0\0ab\0c\0", 7), '\0', std::string_view("ab\0c", 4)},
    {"----------------------------------------a----------------------------------", '-', "a"},
    {"-----------------------------------ab--------------c-------------------------", '-',
     "ab--------------c"},
};

// The destination is as large as the source, not as the result, which leaves room to see stray
// writes. For "  a b  " the source has 7 bytes and the result 3, so the last 4 destination bytes
// must still hold the sentinel.
TEST(TrimC, SeparateDestinationAtTheGuardPages) {
    for (const TrimCCase& c : kTrimCCases) {
        for (GuardBuffer::Side side : kSides) {
            auto src = guarded(c.src, side);
            auto dst = output(c.src.size(), side);
            int32_t out = -1;
            ASSERT_EQ(zelsTrimC_8u(src->data(), int32_t(c.src.size()), uint8_t(c.ch), dst->data(), &out), zelOk);
            // Has to be fatal: the sentinel check below computes its start and size from out, and
            // a length that was negative or larger than the source would send it outside the
            // buffer.
            ASSERT_EQ(out, int32_t(c.want.size())) << c.src;
            EXPECT_EQ(text(dst->data(), c.want.size()), c.want);
            EXPECT_TRUE(allSentinel(dst->data() + out, c.src.size() - size_t(out))) << c.src;
            EXPECT_EQ(text(src->data(), src->size()), c.src);
        }
    }
}

// When leading bytes are trimmed, the kept bytes move down over themselves. In "  a b  " bytes 2
// to 4 go to 0 to 2, so byte 2 is both read and overwritten, and the copy must cope with overlap.
// Bytes after the new length are not checked, as nothing is promised about them.
TEST(TrimC, SameAddressAndInPlace) {
    for (const TrimCCase& c : kTrimCCases) {
        for (GuardBuffer::Side side : kSides) {
            auto buf = guarded(c.src, side);
            int32_t out = -1;
            ASSERT_EQ(zelsTrimC_8u(buf->data(), int32_t(c.src.size()), uint8_t(c.ch), buf->data(), &out), zelOk);
            ASSERT_EQ(out, int32_t(c.want.size())) << c.src;
            EXPECT_EQ(text(buf->data(), c.want.size()), c.want) << "dst == src";

            // A fresh copy of the input, because the call above has already rewritten the first
            // buffer and a second trim of it would have little left to do.
            auto buf2 = guarded(c.src, side);
            int32_t len = int32_t(c.src.size());
            ASSERT_EQ(zelsTrimC_8u_I(buf2->data(), &len, uint8_t(c.ch)), zelOk);
            ASSERT_EQ(len, int32_t(c.want.size())) << c.src;
            EXPECT_EQ(text(buf2->data(), c.want.size()), c.want) << "in place";
        }
    }
}

// The word scan against the plain loop: every length to 300, every start
// alignment, runs of the trimmed byte of every length at both ends.
TEST(TrimC, WordScanMatchesTheReference) {
    const uint8_t ch = 'x';
    for (int32_t n = 0; n <= 300; ++n) {
        for (int align = 0; align < 64; ++align) {
            GuardBuffer src(size_t(n), kSides[align & 1], align);
            // The modulus n + 1 lets the leading run take any length from 0 to n, and the trailing
            // run is then cut to what is left. With n=10 and align=3, lead is 25 % 11 = 3 and
            // trail is 36 % 8 = 4, so bytes 3 to 5 form the middle.
            const int32_t lead = n == 0 ? 0 : (align * 5 + n) % (n + 1);
            const int32_t trail = n - lead == 0 ? 0 : (align * 11 + 3) % (n - lead + 1);
            // Multiples of 3 put the trimmed byte into the middle too, where it must survive
            // between kept bytes. They can also lengthen a run: in the example above byte 3 is
            // 'x', so the range expected begins at 4 and has length 2.
            for (int32_t i = 0; i < n; ++i) src[size_t(i)] = (i < lead || i >= n - trail || i % 3 == 0) ? ch : 'a';
            const TrimRange want = zel::scalar::trimC(src.data(), n, ch);
            const TrimRange got = zel::word::trimC(src.data(), n, ch);
            ASSERT_EQ(got.length(), want.length()) << "n=" << n << " align=" << align;
            // An empty range has no meaningful start, so two scans may disagree on begin there and
            // still both be right. The length alone is compared in that case.
            if (want.length() > 0) {
                ASSERT_EQ(got.begin, want.begin) << "n=" << n << " align=" << align;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Set trims through the exports

struct SetTrimCase {
    // One input with its result for each of the three exports, so a row also shows that the
    // one-sided trims leave the opposite end alone.
    std::string_view src, set;
    std::string_view both, start, end;
};

// Hex escapes swallow following hex digits; "\x80z" works because z is not one, so a letter from a
// to f in its place would change the byte. In the last row the set has 62 bytes and '!' at index
// 20 is the one byte of the 51 outside it: trimming the start drops 20 bytes, trimming the end
// drops 30.
const SetTrimCase kSetTrimCases[] = {
    {"", "", "", "", ""},
    {"", " ", "", "", ""},
    {"  ab  ", "", "  ab  ", "  ab  ", "  ab  "},                 // an empty set keeps everything
    {" \t a b\t\n", " \t\n", "a b", "a b\t\n", " \t a b"},
    {"xyx", "xy", "", "", ""},                                    // only members
    {"ab", "xy", "ab", "ab", "ab"},                               // no member
    {"..a.b..", ".", "a.b", "a.b..", "..a.b"},                   // a member between kept bytes stays
    {std::string_view("\0\0a\0", 4), std::string_view("\0", 1), "a", std::string_view("a\0", 2),
     std::string_view("\0\0a", 3)},
    {"\xff\x80z\x80", "\x80\xff", "z", "z\x80", "\xff\x80z"},    // the upper half of the byte range
    {"aaaa", "aaaaaaaaaaaaaaaaaaaaaaaa", "", "", ""},            // repeated set bytes
    {"-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_hello-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_", "_-", "hello",
     "hello-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_", "-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_hello"},
    {"0123456789abcdefghij!ABCDEFGHIJ0123456789abcdefghij",
     "0123456789abcdefghijABCDEFGHIJklmnopqrstuvwxyzKLMNOPQRSTUVWXYZ", "!", "!ABCDEFGHIJ0123456789abcdefghij",
     "0123456789abcdefghij!"},
};

std::string_view expected(const SetTrimCase& c, TrimEnds ends) {
    return ends == TrimEnds::kBoth ? c.both : ends == TrimEnds::kStart ? c.start : c.end;
}

TEST(SetTrim, TableWithBothFeatureAnswers) {
    // The answer may change which kernel runs but not the result. A nonzero answer other than 1 is
    // included, so code that compares the answer with 1 and code that tests it against zero must
    // both yield the same bytes.
    for (int32_t answer : {0, 1, 0x80}) {
        for (const SetTrimExport& f : kSetTrims) {
            for (const SetTrimCase& c : kSetTrimCases) {
                for (GuardBuffer::Side side : kSides) {
                    zeltest::CoreAnswers core;
                    core.feature(answer);
                    auto src = guarded(c.src, side);
                    auto set = guarded(c.set, side);
                    auto dst = output(c.src.size(), side);
                    int32_t out = -1;
                    ASSERT_EQ(f.fn(src->data(), int32_t(c.src.size()), set->data(), int32_t(c.set.size()), dst->data(), &out),
                              zelOk);
                    const std::string_view want = expected(c, f.ends);
                    const std::string label = std::string(f.name) + " feature=" + std::to_string(answer) + " src='" +
                                              std::string(c.src) + "' set='" + std::string(c.set) + "'";
                    ASSERT_EQ(out, int32_t(want.size())) << label;
                    EXPECT_EQ(text(dst->data(), want.size()), want) << label;
                    EXPECT_TRUE(allSentinel(dst->data() + out, c.src.size() - size_t(out))) << label;
                    // The query double is recreated for each call, so the count is 1 rather than a
                    // running total. It holds for empty sources and empty sets as well, which
                    // means an early return for them may not come before the query.
                    EXPECT_EQ(zeltest::coreCalls().feature, 1) << label;
                    EXPECT_EQ(zeltest::coreCalls().lastMask, kStringCompareMask) << label;
                }
            }
        }
    }
}

// The answer is never kept: each call asks again, and a changed answer
// takes effect at the next call.
TEST(SetTrim, FeatureQueriedOnEveryCall) {
    // One object lives through the whole test, so the count accumulates instead of restarting.
    // Each round makes three trims and one empty call, which brings it to 24 after six rounds.
    zeltest::CoreAnswers core;
    const std::string_view s = "  padded  ";
    const uint8_t set[1] = {' '};
    uint8_t dst[16];
    int32_t out = 0;
    int calls = 0;
    for (int i = 0; i < 6; ++i) {
        // Alternates 0 and 1. An export that cached the first answer would stop asking, and the
        // running count would fall behind at its next call.
        core.feature(i % 2);
        for (const SetTrimExport& f : kSetTrims) {
            ASSERT_EQ(f.fn(reinterpret_cast<const uint8_t*>(s.data()), int32_t(s.size()), set, 1, dst, &out), zelOk);
            ++calls;
            EXPECT_EQ(zeltest::coreCalls().feature, calls);
        }
        // Empty inputs still pass the checks and still ask.
        ASSERT_EQ(zelsTrimCAny_8u(set, 0, set, 0, dst, &out), zelOk);
        EXPECT_EQ(out, 0);
        ++calls;
        EXPECT_EQ(zeltest::coreCalls().feature, calls);
    }
    EXPECT_EQ(zeltest::coreCalls().lastMask, kStringCompareMask);
}

// ---------------------------------------------------------------------------
// Set kernels against a plain loop

struct SetKernel {
    // The kernels share this signature: source, its length, set, its length, ends. They return a
    // range and write nothing, which is why the sweep can call them on one buffer again and again.
    const char* name;
    TrimRange (*fn)(const uint8_t*, int32_t, const uint8_t*, int32_t, TrimEnds);
};

// The kernel tests below pick entries by index, so inserting or reordering rows here means
// changing those indexes too. Otherwise a kernel could run under another level's check.
const SetKernel kSetKernels[] = {
    {"scalar", zel::scalar::trimSet},
    {"sse2", zel::sse2::trimSet},
    {"avx2", zel::avx2::trimSet},
    {"avx512", zel::avx512::trimSet},
    {"sse42", zel::sse42::trimSet},
};

// Runs the sweep when the processor has the kernel's level, and says so
// when it does not.
template <class Sweep>
void atLevel(zel::IsaLevel level, const char* family, Sweep sweep) {
    if (zeltest::processorHas(level)) sweep();
    else zeltest::noteSkipped(family, level);
}

// A set of the given size with its members and non-members. Sets mix both
// halves of the byte range and hold the zero byte; `repeated` builds a long
// set from a few distinct bytes.
struct TestSet {
    // The bytes as the kernel receives them, duplicates included. The table answers membership for
    // the plain loop, while members and others split the 256 byte values between them, each value
    // once, for drawing source bytes.
    Bytes bytes;
    bool member[256] = {};
    Bytes members, others;

    // Without repeats the bytes begin 0, 48, 85, 122, 159. As 37 is odd, i * 37 + 11 gives
    // different bytes for different i below 256, and it first comes back to 0 at i=145. Sets of up
    // to 132 bytes thus hold no duplicates.
    TestSet(int32_t size, bool repeated) {
        const uint8_t few[5] = {0, ' ', 0x80, 'q', 0xFF};
        for (int32_t i = 0; i < size; ++i)
            bytes.push_back(repeated ? few[i % 5] : i == 0 ? 0 : uint8_t(i * 37 + 11));
        for (uint8_t b : bytes) member[b] = true;
        for (int v = 0; v < 256; ++v) (member[v] ? members : others).push_back(uint8_t(v));
    }
};

// The end loop stops at s, so an input made up of members can't push e below s. Such an input ends
// with s equal to e and is returned as {0, 0}, one fixed form for an empty result whichever ends
// were trimmed.
TrimRange plainTrim(const uint8_t* src, int32_t n, const bool* member, TrimEnds ends) {
    int32_t s = 0, e = n;
    if (ends != TrimEnds::kEnd)
        while (s < n && member[src[s]]) ++s;
    if (ends != TrimEnds::kStart)
        while (e > s && member[src[e - 1]]) --e;
    return s < e ? TrimRange{s, e} : TrimRange{0, 0};
}

// alignments: how many start offsets within a 64-byte line to try.
void sweepKernel(const SetKernel& k, int alignments) {
    struct SetShape {
        int32_t size;
        bool repeated;
    };
    const SetShape shapes[] = {{0, false},  {1, false},  {2, false},   {3, false},   {4, false},
                               {5, false},  {8, false},  {9, false},   {16, false},  {17, false},
                               {56, false}, {57, false}, {131, false}, {132, false}, {57, true},
                               {131, true}, {300, true}};
    std::vector<TestSet> sets;
    // Both copies of each set are built once and reused for the whole sweep. Entry si here must
    // match entry si in sets, because the sweep takes the bytes from one and the membership table
    // from the other.
    std::vector<std::unique_ptr<GuardBuffer>> setBufs[2];
    for (const SetShape& sh : shapes) {
        sets.emplace_back(sh.size, sh.repeated);
        for (int side = 0; side < 2; ++side) {
            setBufs[side].push_back(std::make_unique<GuardBuffer>(size_t(sh.size), kSides[side]));
            // An empty vector may return a null data pointer, so the empty set is left without a
            // copy.
            if (sh.size > 0) setBufs[side].back()->copyFrom(sets.back().bytes.data(), sets.back().bytes.size());
        }
    }
    const TrimEnds allEnds[] = {TrimEnds::kBoth, TrimEnds::kStart, TrimEnds::kEnd};
    // A fixed seed gives the same bytes on each run, so the n, align and set size in a failure
    // message are enough to reproduce it.
    std::mt19937 rng(1234);
    for (int32_t n = 0; n <= 300; ++n) {
        for (int align = 0; align < alignments; ++align) {
            const int side = align & 1;
            GuardBuffer src(size_t(n), kSides[side], align);
            for (size_t si = 0; si < sets.size(); ++si) {
                const TestSet& set = sets[si];
                // Member runs of varying length at both ends, then a middle
                // that mixes members and others.
                const int32_t lead = n == 0 ? 0 : int32_t((align * 7 + si * 5 + size_t(n)) % size_t(n + 1));
                const int32_t rest = n - lead;
                const int32_t trail = rest == 0 ? 0 : int32_t((align * 13 + si * 3 + 1) % size_t(rest + 1));
                // Now and then the whole source is drawn from the set, for instance at align=1 and
                // si=15. A kernel then has to run through to the far end and return an empty
                // range.
                const bool allMembers = (align + int(si)) % 16 == 0;
                for (int32_t i = 0; i < n; ++i) {
                    const bool edge = i < lead || i >= n - trail;
                    // The first branch keeps the pool from being empty, which the modulus below
                    // depends on: the empty set has no members, so its source comes from the
                    // others. In the mixed middle about one byte in three is a member.
                    const bool pickMember = set.others.empty() || set.members.empty()
                                                ? !set.members.empty()
                                                : allMembers || edge || rng() % 3 == 0;
                    const Bytes& pool = pickMember ? set.members : set.others;
                    src[size_t(i)] = pool[rng() % pool.size()];
                }
                // Uses the second bit of align where the source uses the first, so four successive
                // offsets pair both source sides with both set sides.
                const GuardBuffer& setBuf = *setBufs[(align >> 1) & 1][si];
                for (TrimEnds ends : allEnds) {
                    const TrimRange want = plainTrim(src.data(), n, set.member, ends);
                    const TrimRange got = k.fn(src.data(), n, setBuf.data(), int32_t(set.bytes.size()), ends);
                    ASSERT_EQ(got.length(), want.length())
                        << k.name << " n=" << n << " align=" << align << " set=" << set.bytes.size()
                        << " ends=" << int(ends);
                    if (want.length() > 0) {
                        ASSERT_EQ(got.begin, want.begin) << k.name << " n=" << n << " align=" << align;
                    }
                }
            }
        }
    }
}

// The reference loops do not look at alignment: two offsets (one per guard
// side) hold it against the plain loop above.
TEST(SetTrimKernels, Scalar) { sweepKernel(kSetKernels[0], 2); }
TEST(SetTrimKernels, Sse2) { sweepKernel(kSetKernels[1], 64); }
// The level check is needed because AVX2 instructions fault on a processor without them, which
// would end the whole test run instead of failing one test.
TEST(SetTrimKernels, Avx2) { atLevel(zel::IsaLevel::Avx2, "set trim", [] { sweepKernel(kSetKernels[2], 64); }); }
TEST(SetTrimKernels, Avx512) { atLevel(zel::IsaLevel::Avx512, "set trim", [] { sweepKernel(kSetKernels[3], 64); }); }
TEST(SetTrimKernels, Sse42) { sweepKernel(kSetKernels[4], 64); }

// The exports copy exactly the kept bytes into a destination of exactly the
// kept length, with either feature answer, at every source alignment.
TEST(SetTrim, ExportsCopyTheKeptBytesAtEveryAlignment) {
    const std::string_view set = " \t\r\n";
    // Created outside the body and captured by reference, so a further call of the body continues
    // the sequence and sees new strings.
    std::mt19937 rng(99);
    zeltest::forEachLevel("set trim exports", [&](zel::IsaLevel) {
    for (int32_t answer : {0, 1}) {
        zeltest::CoreAnswers core;
        core.feature(answer);
        for (int32_t n = 0; n <= 300; n += 3) {
            for (int align = 0; align < 64; ++align) {
                std::string s(size_t(n), ' ');
                // The literal has six characters, of which four are in the set and two are kept.
                // Long runs to trim are therefore common, and the index can't reach the
                // terminating zero.
                for (char& ch : s) ch = " \t\r\nab"[rng() % 6];
                GuardBuffer src(size_t(n), kSides[align & 1], align);
                src.copyFrom(s.data(), s.size());
                for (const SetTrimExport& f : kSetTrims) {
                    size_t b = 0, e = s.size();
                    // With nothing to keep the search returns npos, and the minimum turns that
                    // into s.size(). If the end is trimmed too, e becomes 0, so b < e fails and
                    // the expected string is empty.
                    if (f.ends != TrimEnds::kEnd) b = std::min(s.find_first_not_of(set), s.size());
                    if (f.ends != TrimEnds::kStart) {
                        const size_t last = s.find_last_not_of(set);
                        e = last == std::string::npos ? 0 : last + 1;
                    }
                    const std::string want = b < e ? s.substr(b, e - b) : std::string();
                    // Sized to the result rather than to the source, so a kernel that stores a
                    // whole vector and relies on later bytes to be writable has no room to do so.
                    GuardBuffer dst(want.size(), kSides[(align >> 1) & 1]);
                    dst.fill(kSentinel);
                    int32_t out = -1;
                    ASSERT_EQ(f.fn(src.data(), n, reinterpret_cast<const uint8_t*>(set.data()), int32_t(set.size()),
                                   dst.data(), &out),
                              zelOk);
                    ASSERT_EQ(out, int32_t(want.size())) << f.name << " n=" << n << " align=" << align;
                    ASSERT_EQ(text(dst.data(), want.size()), want) << f.name << " n=" << n << " align=" << align;
                    ASSERT_TRUE(dst.slackIntact());
                }
            }
        }
    }
    });
}

} // namespace
