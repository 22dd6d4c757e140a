// Comparison: known answers through the exports, the argument checks, and
// every kernel variant against the reference at every length, alignment of
// the second string and difference position, in guard-page buffers.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/impl.h"
#include "guard_buffer.h"
#include "isa_levels.h"
#include "strings/compare.h"
#include "zelch.h"

namespace {

using zeltest::GuardBuffer;

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

struct Results {
    int32_t compare, fold, equal;
};

Results compareAll(const uint8_t* a, const uint8_t* b, int32_t len) {
    Results r{-999, -999, -999};
    EXPECT_EQ(zelsCompare_8u(a, b, len, &r.compare), zelOk);
    EXPECT_EQ(zelsCompareIgnoreCaseLatin_8u(a, b, len, &r.fold), zelOk);
    EXPECT_EQ(zelsEqual_8u(a, b, len, &r.equal), zelOk);
    return r;
}

TEST(Compare, KnownAnswers) {
    std::string zeros(200, '\0'), lastFF(199, '\0');
    lastFF += '\xff';
    struct Row {
        const char* what;
        std::string a, b;
        Results want;
    };
    const Row rows[] = {
        {"empty", "", "", {0, 0, 1}},
        {"equal", "abc", "abc", {0, 0, 1}},
        {"last of three", "abc", "abd", {-1, -1, 0}},
        {"difference not clamped", "a", "\xff", {'a' - 255, 'a' - 255, 0}},
        {"last of 200, 0xff against 0", lastFF, zeros, {255, 255, 0}},
        {"last of 200, 0 against 0xff", zeros, lastFF, {-255, -255, 0}},
        {"capital against small", "A", "a", {-32, 0, 0}},
        {"capitals fold before the difference", "A", "[", {65 - 91, 97 - 91, 0}},
        {"bracket against small", "[", "a", {-6, -6, 0}},
        {"neighbours of the capitals unfolded", "@", "`", {-32, -32, 0}},
        {"Z and z", "Z", "z", {-32, 0, 0}},
        {"high bytes never fold", "\xc0", "\xe0", {-32, -32, 0}},
        {"mixed case sentence", "Hello World, 42!", "hELLO wORLD, 42!", {'H' - 'h', 0, 0}},
        {"fold equal then differ", "HELLO WORLD, 42!x", "hello world, 42!Y", {'H' - 'h', 'x' - 'y', 0}},
        {"first of several differences", "abcdefghijklmnopqrstuvwxyz0123456789", "abcdefghijklmnopqrstuvwXyZ0123456788",
         {'x' - 'X', 0 + '9' - '8', 0}},
        {"zero bytes are ordinary", std::string("a\0b", 3), std::string("a\0c", 3), {-1, -1, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(r.a.size(), r.b.size());
        Results got = compareAll(bytes(r.a), bytes(r.b), int32_t(r.a.size()));
        EXPECT_EQ(got.compare, r.want.compare);
        EXPECT_EQ(got.fold, r.want.fold);
        EXPECT_EQ(got.equal, r.want.equal);
    }
}

TEST(Compare, SameStringAndOverlap) {
    std::string s = "The Quick Brown Fox Jumps Over The Lazy Dog, again and AGAIN and again.";
    Results same = compareAll(bytes(s), bytes(s), int32_t(s.size()));
    EXPECT_EQ(same.compare, 0);
    EXPECT_EQ(same.fold, 0);
    EXPECT_EQ(same.equal, 1);
    std::string rep(100, 'a');
    rep[60] = 'b';
    // rep[1..60) against rep[0..59): all 'a', then 'b' against 'a' at 59.
    Results shifted = compareAll(bytes(rep) + 1, bytes(rep), 60);
    EXPECT_EQ(shifted.compare, 1);
    EXPECT_EQ(shifted.fold, 1);
    EXPECT_EQ(shifted.equal, 0);
}

TEST(Compare, ArgumentChecksInOrderAndOutputUntouched) {
    const uint8_t a[3] = {1, 2, 3}, b[3] = {1, 2, 4};
    struct Row {
        bool aNull, bNull, outNull;
        int32_t len;
        ZelResult want;
    };
    const Row rows[] = {
        {true, false, false, 3, zelErrNullPtr}, {false, true, false, 3, zelErrNullPtr},
        {false, false, true, 3, zelErrNullPtr}, {true, true, true, -1, zelErrNullPtr},
        {false, true, false, -1, zelErrNullPtr}, {false, false, false, -1, zelErrLength},
        {false, false, false, INT32_MIN, zelErrLength}, {false, false, true, 200, zelErrNullPtr},
        {true, false, false, INT32_MIN, zelErrNullPtr}, {false, false, false, 0, zelOk},
        {false, false, false, 3, zelOk},
    };
    using Fn = ZelResult (*)(const uint8_t*, const uint8_t*, int32_t, int32_t*);
    struct Export {
        Fn fn;
        int32_t atLen0, atLen3;
    };
    const Export exports[] = {{zelsCompare_8u, 0, -1}, {zelsCompareIgnoreCaseLatin_8u, 0, -1}, {zelsEqual_8u, 1, 0}};
    // Each level's export body makes the checks itself.
    zeltest::forEachLevel("compare checks", [&](zel::IsaLevel level) {
        for (const Export& e : exports) {
            for (const Row& r : rows) {
                SCOPED_TRACE(testing::Message() << zel::isaLevelName(level) << " len " << r.len << " nulls "
                                                << r.aNull << r.bNull << r.outNull);
                int32_t out = 12345;
                ZelResult st =
                    e.fn(r.aNull ? nullptr : a, r.bNull ? nullptr : b, r.len, r.outNull ? nullptr : &out);
                EXPECT_EQ(st, r.want);
                if (st != zelOk) EXPECT_EQ(out, 12345);
                else EXPECT_EQ(out, r.len == 0 ? e.atLen0 : e.atLen3);
            }
        }
    });
}

using DiffKernel = int32_t (*)(const uint8_t*, const uint8_t*, int32_t);
using FoldKernel = int32_t (*)(const uint8_t*, const uint8_t*, int32_t, uint8_t, uint8_t, int8_t);

struct Variant {
    const char* name;
    DiffKernel firstDiff;
    FoldKernel firstDiffFold;
    DiffKernel equal;
    zel::IsaLevel level;
};

const std::vector<Variant>& variants() {
    static const Variant all[] = {
        {"scalar", zel::scalar::firstDiff, zel::scalar::firstDiffFold, zel::scalar::equal, zel::IsaLevel::Sse2},
        {"sse2", zel::sse2::firstDiff, zel::sse2::firstDiffFold, zel::sse2::equal, zel::IsaLevel::Sse2},
        {"avx2", zel::avx2::firstDiff, zel::avx2::firstDiffFold, zel::avx2::equal, zel::IsaLevel::Avx2},
        {"avx512", zel::avx512::firstDiff, zel::avx512::firstDiffFold, zel::avx512::equal, zel::IsaLevel::Avx512},
    };
    static const std::vector<Variant> v = zeltest::runnable("compare", all);
    return v;
}

uint8_t fold(uint8_t x) { return x >= 'A' && x <= 'Z' ? uint8_t(x + 32) : x; }

// The three exports' answers for one pair of strings against the ones the
// references give.
testing::AssertionResult exportsMatchReference(const uint8_t* a, const uint8_t* b, int32_t len) {
    const int32_t raw = zel::scalar::firstDiff(a, b, len);
    const int32_t folded = zel::scalar::firstDiffFold(a, b, len, 'A', 'Z', 32);
    const Results want{raw < 0 ? 0 : int32_t(a[raw]) - int32_t(b[raw]),
                       folded < 0 ? 0 : int32_t(fold(a[folded])) - int32_t(fold(b[folded])), raw < 0 ? 1 : 0};
    const Results got = compareAll(a, b, len);
    if (got.compare == want.compare && got.fold == want.fold && got.equal == want.equal)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "compare " << got.compare << " (want " << want.compare << "), fold "
                                       << got.fold << " (want " << want.fold << "), equal " << got.equal
                                       << " (want " << want.equal << ")";
}

// Byte values around the folded range and the top bit.
const uint8_t kEdges[] = {0, 1, 63, 64, 65, 66, 89, 90, 91, 92, 96, 97, 122, 123, 127, 128, 192, 224, 255};

// Every length 0..300 and every alignment of the second string (-1: flush
// against the guard), the first at an alignment that varies with both; for
// every position k, a difference at k (and sometimes another after it) must
// be reported at k. The folding kernels see strings that are equal only
// after folding, with case flips everywhere.
TEST(Compare, EveryVariantAtEveryLengthAlignmentAndPosition) {
    std::mt19937 rng(11);
    int failures = 0;
    auto check = [&](const char* kernel, const Variant& v, int32_t got, int32_t want, int32_t len, int align,
                     GuardBuffer::Side side) {
        if (got == want) return;
        ADD_FAILURE() << v.name << " " << kernel << " len " << len << " align " << align << " side " << side
                      << ": got " << got << " want " << want;
        ++failures;
    };
    for (int32_t len = 0; len <= 300 && failures < 10; ++len) {
        for (int align = -1; align < 64 && failures < 10; ++align) {
            for (GuardBuffer::Side side : {GuardBuffer::kEnd, GuardBuffer::kStart}) {
                GuardBuffer a(size_t(len), side, align < 0 ? -1 : (align * 7 + len) & 63);
                GuardBuffer b(size_t(len), side, align);
                // Raw: equal strings of arbitrary bytes.
                for (int32_t i = 0; i < len; ++i) a[size_t(i)] = b[size_t(i)] = uint8_t(rng());
                for (const Variant& v : variants()) {
                    check("firstDiff", v, v.firstDiff(a.data(), b.data(), len), -1, len, align, side);
                    check("equal", v, v.equal(a.data(), b.data(), len), 1, len, align, side);
                }
                for (int32_t k = 0; k < len; ++k) {
                    const uint8_t keep = b[size_t(k)];
                    b[size_t(k)] = uint8_t(keep ^ (1u << (rng() % 8)));
                    int32_t later = k + 1 < len && rng() % 2 ? k + 1 + int32_t(rng() % uint32_t(len - k - 1)) : -1;
                    uint8_t keepLater = later >= 0 ? a[size_t(later)] : 0;
                    if (later >= 0) a[size_t(later)] = uint8_t(keepLater + 1);
                    for (const Variant& v : variants()) {
                        check("firstDiff", v, v.firstDiff(a.data(), b.data(), len), k, len, align, side);
                        check("equal", v, v.equal(a.data(), b.data(), len), 0, len, align, side);
                    }
                    b[size_t(k)] = keep;
                    if (later >= 0) a[size_t(later)] = keepLater;
                }
                // Folded: letters and edge values, the second string with
                // random case flips.
                for (int32_t i = 0; i < len; ++i) {
                    uint8_t x = rng() % 3 ? uint8_t('A' + rng() % 26) : kEdges[rng() % sizeof kEdges];
                    a[size_t(i)] = x;
                    b[size_t(i)] = (x >= 'A' && x <= 'Z' && rng() % 2) ? uint8_t(x + 32) : x;
                }
                for (const Variant& v : variants())
                    check("firstDiffFold", v, v.firstDiffFold(a.data(), b.data(), len, 'A', 'Z', 32), -1, len,
                          align, side);
                for (int32_t k = 0; k < len; ++k) {
                    const uint8_t keep = b[size_t(k)];
                    uint8_t y;
                    do {
                        y = rng() % 2 ? kEdges[rng() % sizeof kEdges] : uint8_t(rng());
                    } while (fold(y) == fold(a[size_t(k)]));
                    b[size_t(k)] = y;
                    for (const Variant& v : variants())
                        check("firstDiffFold", v, v.firstDiffFold(a.data(), b.data(), len, 'A', 'Z', 32), k, len,
                              align, side);
                    b[size_t(k)] = keep;
                }
            }
        }
    }
}

// The exports at every level the processor has: the inline short compares
// and the long ones against the reference, at every length to 300, the
// second string against the guard page, one difference at each place.
TEST(Compare, ExportsAtEveryLevel) {
    std::mt19937 rng(5);
    zeltest::forEachLevel("compare exports", [&](zel::IsaLevel level) {
        for (int32_t len = 0; len <= 300; ++len) {
            for (int align : {-1, 0, 5, 33}) {
                GuardBuffer a(size_t(len), GuardBuffer::kEnd, (align * 3 + len) & 63);
                GuardBuffer b(size_t(len), GuardBuffer::kEnd, align);
                for (int32_t i = 0; i < len; ++i) {
                    const uint8_t x = rng() % 2 ? uint8_t('A' + rng() % 26) : kEdges[rng() % sizeof kEdges];
                    a[size_t(i)] = x;
                    b[size_t(i)] = (x >= 'A' && x <= 'Z' && rng() % 2) ? uint8_t(x + 32) : x;
                }
                for (int32_t k = -1; k < len; k += (len < 80 ? 1 : 7)) {
                    uint8_t keep = 0;
                    if (k >= 0) {
                        keep = b[size_t(k)];
                        b[size_t(k)] = uint8_t(rng());
                    }
                    ASSERT_TRUE(exportsMatchReference(a.data(), b.data(), len))
                        << zel::isaLevelName(level) << " len " << len << " k " << k;
                    if (k >= 0) b[size_t(k)] = keep;
                }
            }
        }
    });
}

// Both strings flush against a guard page, after their end or before
// their start, at every level: the exports' own short compares load one
// string masked and read the other as an operand of a masked compare, and
// neither may touch a byte outside the strings.
TEST(Compare, ExportsWithBothStringsAgainstGuardPages) {
    std::mt19937 rng(9);
    zeltest::forEachLevel("compare guard pages", [&](zel::IsaLevel level) {
        for (GuardBuffer::Side side : {GuardBuffer::kEnd, GuardBuffer::kStart}) {
            for (int32_t len = 0; len <= 140; ++len) {
                GuardBuffer a(size_t(len), side), b(size_t(len), side);
                for (int32_t i = 0; i < len; ++i) a[size_t(i)] = b[size_t(i)] = uint8_t('A' + rng() % 58);
                for (int32_t k = -1; k < len; ++k) {
                    uint8_t keep = 0;
                    if (k >= 0) {
                        keep = b[size_t(k)];
                        b[size_t(k)] = uint8_t(keep ^ 0x20);
                    }
                    ASSERT_TRUE(exportsMatchReference(a.data(), b.data(), len))
                        << zel::isaLevelName(level) << " len " << len << " k " << k;
                    if (k >= 0) b[size_t(k)] = keep;
                }
            }
        }
    });
}

// Every pair of byte values, at the last byte and inside strings of the
// lengths each level's exports take different paths for, at every level:
// the folded answer depends on both bytes at once (a case pair, a letter
// against a non-letter that differs from it by 0x20, the top half), so no
// sample of pairs stands for all of them.
TEST(Compare, EveryPairOfBytesAtEveryLevel) {
    zeltest::forEachLevel("compare byte pairs", [&](zel::IsaLevel level) {
        for (int32_t len : {1, 2, 17, 40, 64, 65, 130, 300}) {
            for (int32_t at : {len - 1, len / 2}) {
                std::vector<uint8_t> a(size_t(len), 'q'), b(size_t(len), 'q');
                int failures = 0;
                for (int x = 0; x < 256 && failures < 5; ++x) {
                    for (int y = 0; y < 256 && failures < 5; ++y) {
                        a[size_t(at)] = uint8_t(x);
                        b[size_t(at)] = uint8_t(y);
                        const Results want{x - y, int32_t(fold(uint8_t(x))) - int32_t(fold(uint8_t(y))), x == y ? 1 : 0};
                        const Results got = compareAll(a.data(), b.data(), len);
                        if (got.compare == want.compare && got.fold == want.fold && got.equal == want.equal) continue;
                        ADD_FAILURE() << zel::isaLevelName(level) << " len " << len << " at " << at << " bytes " << x
                                      << ", " << y << ": compare " << got.compare << " fold " << got.fold << " equal "
                                      << got.equal;
                        ++failures;
                    }
                }
            }
        }
    });
}

// The folding kernels take any range short of all 256 values; the export
// uses one.
TEST(Compare, FoldKernelsTakeAnyRange) {
    struct Range {
        uint8_t lo, hi;
        int8_t d;
    };
    const Range ranges[] = {{0, 0, 1}, {0, 254, -1}, {1, 255, 7}, {128, 200, -100}, {97, 122, -32}};
    std::mt19937 rng(3);
    for (const Range& r : ranges) {
        for (int32_t len : {1, 3, 7, 15, 16, 31, 32, 33, 100, 129, 256, 300}) {
            std::vector<uint8_t> a(static_cast<size_t>(len)), b(static_cast<size_t>(len));
            for (int round = 0; round < 50; ++round) {
                // Equal strings, then a few bytes of the second replaced by
                // random values, which may or may not fold equal.
                for (int32_t i = 0; i < len; ++i) a[size_t(i)] = b[size_t(i)] = uint8_t(rng());
                for (int c = 0; c < 3; ++c) b[rng() % size_t(len)] = uint8_t(rng());
                const int32_t want = zel::scalar::firstDiffFold(a.data(), b.data(), len, r.lo, r.hi, r.d);
                for (const Variant& v : variants())
                    ASSERT_EQ(v.firstDiffFold(a.data(), b.data(), len, r.lo, r.hi, r.d), want)
                        << v.name << " lo " << int(r.lo) << " hi " << int(r.hi) << " len " << len;
            }
        }
    }
}

} // namespace
