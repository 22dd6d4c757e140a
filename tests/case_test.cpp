// Latin case conversion: all byte values through the four exports, the
// argument checks, and both kernels of every variant against the reference
// at every length and destination alignment, in guard-page buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/impl.h"
#include "guard_buffer.h"
#include "isa_levels.h"
#include "strings/case.h"
#include "zelch.h"

namespace {

using zeltest::GuardBuffer;

using Copy = ZelResult (*)(const uint8_t*, uint8_t*, int32_t);
using InPlace = ZelResult (*)(uint8_t*, int32_t);

// One row per operation: its copying and in-place exports, plus the rule they must follow, which
// shifts bytes from lo to hi inclusive by d and keeps the rest. The tests work out expected bytes
// from lo, hi and d, so these must agree with the two function pointers beside them.
struct Export {
    const char* name;
    Copy copy;
    InPlace inPlace;
    uint8_t lo, hi;
    // Kept as int so that x + d is computed without wrapping; the kernels get it as int8_t, which
    // holds both -32 and 32. Its sign also tells the argument test which result to expect:
    // positive means small letters.
    int d;
};

const Export kExports[] = {
    {"Uppercase", zelsUppercaseLatin_8u, zelsUppercaseLatin_8u_I, 'a', 'z', -32},
    {"Lowercase", zelsLowercaseLatin_8u, zelsLowercaseLatin_8u_I, 'A', 'Z', 32},
};

TEST(Case, EveryByteValue) {
    uint8_t all[256];
    for (int i = 0; i < 256; ++i) all[i] = uint8_t(i);
    for (const Export& e : kExports) {
        SCOPED_TRACE(e.name);
        uint8_t out[256], in[256];
        std::memcpy(in, all, 256);
        ASSERT_EQ(e.copy(all, out, 256), zelOk);
        ASSERT_EQ(e.inPlace(in, 256), zelOk);
        // Both forms must agree, so the loop below needs to check only the copied bytes.
        EXPECT_EQ(std::memcmp(out, in, 256), 0);
        for (int x = 0; x < 256; ++x) {
            // For Uppercase, 97 ('a') gives 97 - 32 = 65 ('A'), while 96 and 123, just outside the
            // range, stay as they are.
            int want = (x >= e.lo && x <= e.hi) ? x + e.d : x;
            EXPECT_EQ(out[x], want) << "byte " << x;
        }
        // Applying it again changes nothing.
        ASSERT_EQ(e.inPlace(in, 256), zelOk);
        // Here out still holds the first pass's result, so this compares two passes with one.
        EXPECT_EQ(std::memcmp(out, in, 256), 0);
    }
}

TEST(Case, KnownAnswers) {
    struct Row {
        std::string in, upper, lower;
    };
    // The characters @ [ ` { are the direct neighbours of the two letter ranges and catch a bound
    // that is off by one. The row with high bytes passes an explicit length of 5, because building
    // the string from a plain literal would stop at its zero byte.
    const Row rows[] = {
        {"", "", ""},
        {"a", "A", "a"},
        {"Hello, World!", "HELLO, WORLD!", "hello, world!"},
        {"@[`{ AZaz", "@[`{ AZAZ", "@[`{ azaz"},
        {std::string("\xc0\xe0\xff\x00z", 5), std::string("\xc0\xe0\xff\x00Z", 5), std::string("\xc0\xe0\xff\x00z", 5)},
        {"The Quick Brown Fox Jumps Over The Lazy Dog 0123456789",
         "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789",
         "the quick brown fox jumps over the lazy dog 0123456789"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.in);
        const int32_t n = int32_t(r.in.size());
        // The '#' filler occurs in none of the expected strings, so a byte that the export fails
        // to write shows up as a mismatch.
        std::string up(r.in.size(), '#'), low(r.in.size(), '#');
        const auto* src = reinterpret_cast<const uint8_t*>(r.in.data());
        ASSERT_EQ(zelsUppercaseLatin_8u(src, reinterpret_cast<uint8_t*>(up.data()), n), zelOk);
        ASSERT_EQ(zelsLowercaseLatin_8u(src, reinterpret_cast<uint8_t*>(low.data()), n), zelOk);
        EXPECT_EQ(up, r.upper);
        EXPECT_EQ(low, r.lower);
        // The in-place form overwrites its input, so each direction starts from its own copy.
        std::string upI = r.in, lowI = r.in;
        ASSERT_EQ(zelsUppercaseLatin_8u_I(reinterpret_cast<uint8_t*>(upI.data()), n), zelOk);
        ASSERT_EQ(zelsLowercaseLatin_8u_I(reinterpret_cast<uint8_t*>(lowI.data()), n), zelOk);
        EXPECT_EQ(upI, r.upper);
        EXPECT_EQ(lowI, r.lower);
    }
}

TEST(Case, ArgumentChecksInOrderAndOutputUntouched) {
    struct Row {
        bool srcNull, dstNull;
        int32_t len;
        ZelResult want;
    };
    // Rows that combine a null pointer with a negative length expect the null error, which pins
    // the order of the checks: pointers first, then length. Length 0 with valid pointers is a
    // success that writes nothing.
    const Row rows[] = {
        {true, false, 4, zelErrNullPtr}, {false, true, 4, zelErrNullPtr},  {false, true, -1, zelErrNullPtr},
        {true, true, -1, zelErrNullPtr}, {false, false, -1, zelErrLength}, {false, false, INT32_MIN, zelErrLength},
        {false, false, 0, zelOk},        {false, false, 4, zelOk},
    };
    // Mixed case gives each direction two letters to change and two to keep.
    const uint8_t src[4] = {'a', 'B', 'c', 'D'};
    for (const Export& e : kExports) {
        for (const Row& r : rows) {
            SCOPED_TRACE(testing::Message() << e.name << " len " << r.len << " nulls " << r.srcNull << r.dstNull);
            uint8_t dst[4] = {9, 9, 9, 9};
            EXPECT_EQ(e.copy(r.srcNull ? nullptr : src, r.dstNull ? nullptr : dst, r.len), r.want);
            if (r.want != zelOk || r.len == 0) {
                const uint8_t untouched[4] = {9, 9, 9, 9};
                EXPECT_EQ(std::memcmp(dst, untouched, 4), 0) << "written on error or with len 0";
            } else {
                EXPECT_EQ(std::memcmp(dst, e.d > 0 ? "abcd" : "ABCD", 4), 0);
            }
            // The in-place form has one pointer: the source's null-ness stands for it.
            uint8_t buf[4] = {'a', 'B', 'c', 'D'};
            // A null destination has no counterpart here, so the expectation can differ from
            // r.want: the row with only the destination null and length -1 wants the length error,
            // and the same row with length 4 wants success.
            ZelResult want = r.srcNull ? zelErrNullPtr : (r.len < 0 ? zelErrLength : zelOk);
            EXPECT_EQ(e.inPlace(r.srcNull ? nullptr : buf, r.len), want);
            if (want != zelOk || r.len == 0) {
                EXPECT_EQ(std::memcmp(buf, "aBcD", 4), 0) << "written on error or with len 0";
            } else {
                EXPECT_EQ(std::memcmp(buf, e.d > 0 ? "abcd" : "ABCD", 4), 0);
            }
        }
    }
}

using CopyKernel = void (*)(const uint8_t*, uint8_t*, int32_t, uint8_t, uint8_t, int8_t);
using InPlaceKernel = void (*)(uint8_t*, int32_t, uint8_t, uint8_t, int8_t);

struct Variant {
    const char* name;
    CopyKernel convert;
    InPlaceKernel convertInPlace;
    zel::IsaLevel level;
};

const std::vector<Variant>& variants() {
    static const Variant all[] = {
        {"scalar", zel::scalar::convert, zel::scalar::convertInPlace, zel::IsaLevel::Sse2},
        {"sse2", zel::sse2::convert, zel::sse2::convertInPlace, zel::IsaLevel::Sse2},
        {"avx2", zel::avx2::convert, zel::avx2::convertInPlace, zel::IsaLevel::Avx2},
        {"avx512", zel::avx512::convert, zel::avx512::convertInPlace, zel::IsaLevel::Avx512},
    };
    // Built once, on the first call, and returned by reference afterwards, which matters because
    // the tests call this function inside their inner loops.
    static const std::vector<Variant> v = zeltest::runnable("case", all);
    return v;
}

// Every length 0..300 and destination alignment (-1: flush against the
// guard), the source at an alignment that varies with both; the copy
// kernel into a separate destination and onto its own source, and the
// in-place kernel. The destination's slack must keep its canary.
TEST(Case, EveryVariantAtEveryLengthAndAlignment) {
    // The fixed seed makes the byte sequence the same on every run, so a reported failure can be
    // reproduced.
    std::mt19937 rng(5);
    // The limit of 10 is tested only between alignments and lengths. Both sides and all variants
    // of the current alignment still finish, so the total can go past 10.
    int failures = 0;
    for (int32_t len = 0; len <= 300 && failures < 10; ++len) {
        for (int align = -1; align < 64 && failures < 10; ++align) {
            for (GuardBuffer::Side side : {GuardBuffer::kEnd, GuardBuffer::kStart}) {
                // Since 5 is odd, the alignments 0 to 63 give the source each of its 64 alignments
                // once for a given length. With len 10 and align 3 it is (15 + 10) & 63 = 25.
                GuardBuffer src(size_t(len), side, align < 0 ? -1 : (align * 5 + len) & 63);
                GuardBuffer dst(size_t(len), side, align);
                for (int32_t i = 0; i < len; ++i) src[size_t(i)] = uint8_t(rng());
                // Storage reserved even for len 0: copies of 0 bytes still need a non-null source.
                std::vector<uint8_t> original(src.data(), src.data() + len);
                original.reserve(1);
                for (const Export& e : kExports) {
                    std::vector<uint8_t> want(original);
                    // The expected bytes come from the rule itself and not from the scalar kernel,
                    // so that kernel is tested here as well.
                    for (uint8_t& x : want) x = (x >= e.lo && x <= e.hi) ? uint8_t(x + e.d) : x;
                    for (const Variant& v : variants()) {
                        auto fail = [&](const char* kernel) {
                            ADD_FAILURE() << v.name << " " << e.name << " " << kernel << " len " << len
                                          << " align " << align << " side " << side;
                            ++failures;
                        };
                        // For length 0 the vector's data() may be null, which memcmp does not
                        // accept even with a size of 0.
                        auto same = [&](const GuardBuffer& b) {
                            return len == 0 || std::memcmp(b.data(), want.data(), size_t(len)) == 0;
                        };
                        // Wipes the previous variant's answer, which would otherwise let a kernel
                        // that writes nothing pass.
                        dst.fill(0x5A);
                        v.convert(src.data(), dst.data(), len, e.lo, e.hi, int8_t(e.d));
                        if (!same(dst) || !dst.slackIntact()) fail("convert");
                        // The source is shared by all later variants and exports, so a kernel that
                        // altered it would spoil their checks too.
                        if (len > 0 && std::memcmp(src.data(), original.data(), size_t(len)) != 0) fail("source");
                        // The unconverted bytes must be put back before each run on dst. Converted
                        // bytes lie outside the range, so a kernel that did nothing to them would
                        // still match.
                        dst.copyFrom(original.data(), size_t(len));
                        v.convert(dst.data(), dst.data(), len, e.lo, e.hi, int8_t(e.d));
                        if (!same(dst) || !dst.slackIntact()) fail("convert onto its source");
                        dst.copyFrom(original.data(), size_t(len));
                        v.convertInPlace(dst.data(), len, e.lo, e.hi, int8_t(e.d));
                        if (!same(dst) || !dst.slackIntact()) fail("convertInPlace");
                    }
                }
            }
        }
    }
}

// The four exports at every level the processor has, at every length to
// 300, against the guard page; the destination's slack keeps its canary.
TEST(Case, ExportsAtEveryLevel) {
    std::mt19937 rng(9);
    // A failing ASSERT returns from this lambda only, which ends the remaining lengths for the
    // current level. The generator lives outside, so its sequence runs on from one level to the
    // next.
    zeltest::forEachLevel("case exports", [&](zel::IsaLevel level) {
        for (int32_t len = 0; len <= 300; ++len) {
            for (int align : {-1, 0, 3, 32}) {
                GuardBuffer src(size_t(len), GuardBuffer::kEnd, align < 0 ? -1 : (align + len) & 63);
                GuardBuffer dst(size_t(len), GuardBuffer::kEnd, align);
                for (int32_t i = 0; i < len; ++i) src[size_t(i)] = uint8_t(rng());
                for (const Export& e : kExports) {
                    std::vector<uint8_t> want(src.data(), src.data() + len);
                    for (uint8_t& x : want) x = (x >= e.lo && x <= e.hi) ? uint8_t(x + e.d) : x;
                    dst.fill(0x5A);
                    ASSERT_EQ(e.copy(src.data(), dst.data(), len), zelOk);
                    ASSERT_TRUE(len == 0 || std::memcmp(dst.data(), want.data(), size_t(len)) == 0)
                        << zel::isaLevelName(level) << " " << e.name << " len " << len;
                    ASSERT_TRUE(dst.slackIntact()) << zel::isaLevelName(level) << " " << e.name << " len " << len;
                    // Reloads the input for the in-place call, and so relies on the copying export
                    // having left src unchanged.
                    dst.copyFrom(src.data(), size_t(len));
                    ASSERT_EQ(e.inPlace(dst.data(), len), zelOk);
                    ASSERT_TRUE(len == 0 || std::memcmp(dst.data(), want.data(), size_t(len)) == 0)
                        << zel::isaLevelName(level) << " " << e.name << " in place, len " << len;
                    ASSERT_TRUE(dst.slackIntact());
                }
            }
        }
    });
}

// The kernels take any range short of all 256 values; the exports use two.
// Overlapping pieces convert some bytes twice, from the source for a
// separate destination but from converted bytes in place, so the in-place
// kernel (and a destination equal to the source) needs f(f(x)) = f(x): the
// shifted range must not meet the range, as for both Latin ranges.
TEST(Case, KernelsTakeAnyRange) {
    struct Range {
        uint8_t lo, hi;
        int8_t d;
        bool idempotent;
    };
    // Sums wrap modulo 256. {0, 254, -1} is not idempotent, as 5 becomes 4 and then 3; {128, 200,
    // -100} is, as its results 28 to 100 lie below the range. A new row needs its flag worked out
    // the same way.
    const Range ranges[] = {{0, 0, 1, true},          {0, 254, -1, false},      {1, 255, 7, false},
                            {128, 200, -100, true},   {127, 128, 127, true},    {255, 255, -128, true},
                            {'a', 'z', -32, true}};
    std::vector<uint8_t> src(300);
    // Because 7 is odd, any 256 consecutive positions hold every byte value once, so lengths 256
    // and 300 cover all of them.
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 7 + 3);
    for (const Range& r : ranges) {
        for (int32_t len : {1, 3, 7, 15, 16, 31, 32, 33, 100, 256, 300}) {
            SCOPED_TRACE(testing::Message() << "lo " << int(r.lo) << " hi " << int(r.hi) << " d " << int(r.d)
                                            << " len " << len);
            std::vector<uint8_t> want(src.begin(), src.begin() + len);
            // The scalar kernel is the reference even for ranges that are not idempotent, so the
            // expected bytes depend on it converting each byte exactly once.
            zel::scalar::convertInPlace(want.data(), len, r.lo, r.hi, r.d);
            for (const Variant& v : variants()) {
                // The static_cast is needed: out(size_t(len)) would be parsed as the declaration
                // of a function named out.
                std::vector<uint8_t> out(static_cast<size_t>(len)), inPlace(src.begin(), src.begin() + len);
                v.convert(src.data(), out.data(), len, r.lo, r.hi, r.d);
                EXPECT_EQ(out, want) << v.name;
                // The copying kernel has already been checked for this range, since it reads from
                // a separate source; only the in-place check is skipped.
                if (!r.idempotent) continue;
                v.convertInPlace(inPlace.data(), len, r.lo, r.hi, r.d);
                EXPECT_EQ(inPlace, want) << v.name;
            }
        }
    }
}

} // namespace
