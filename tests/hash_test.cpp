// String hashing: known values of the three formulas for both element
// widths, every compiled kernel against the element loops at every length
// to 300 and every alignment in guard-page buffers, the 8-bit shift-xor
// kernel reading nothing before the last 32 bytes, and the argument checks.
#include <gtest/gtest.h>

#include "isa_levels.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "guard_buffer.h"
#include "strings/hash.h"
#include "zelch.h"

namespace {

using Hash8 = uint32_t (*)(const uint8_t*, int32_t);
using Hash16 = uint32_t (*)(const uint16_t*, int32_t);
using Export8 = ZelResult (*)(const uint8_t*, int32_t, uint32_t*);
using Export16 = ZelResult (*)(const uint16_t*, int32_t, uint32_t*);

// The exports, through the entry table, as kernels.
template <Export8 E>
uint32_t viaExport8(const uint8_t* s, int32_t n) {
    // The result starts at a recognisable non-zero value, so an export that returns zelOk without
    // writing its output shows up as a wrong hash. EXPECT is needed here because ASSERT cannot be
    // used in a function that returns a value.
    uint32_t h = 0xDEADBEEF;
    EXPECT_EQ(E(s, n, &h), zelOk);
    return h;
}
template <Export16 E>
uint32_t viaExport16(const uint16_t* s, int32_t n) {
    uint32_t h = 0xDEADBEEF;
    EXPECT_EQ(E(s, n, &h), zelOk);
    return h;
}

// A kernel with the name that failure messages print, since the loops below call it only through
// its pointer.
template <class Fn>
struct Variant {
    const char* name;
    Fn fn;
};

// One formula with its element loops, which give the expected value, and the kernels that must
// agree with them. The two widths have separate lists because a formula need not have the same
// kernels for both.
struct Family {
    const char* formula;
    Hash8 reference8;
    std::vector<Variant<Hash8>> kernels8;
    Hash16 reference16;
    std::vector<Variant<Hash16>> kernels16;
};

// A Variant that also carries the instruction set level it needs. The level is used for filtering
// and then dropped by the conversion below.
template <class Fn>
struct LevelVariant {
    const char* name;
    Fn fn;
    zel::IsaLevel level;
    operator Variant<Fn>() const { return {name, fn}; }
};

// hashMul31 is overloaded on the element type, and the type of fn picks the 8-bit version here.
// The export is listed at the Sse2 level, so it is kept wherever the plain SSE2 kernel is.
const LevelVariant<Hash8> kMul31Kernels8[] = {
    {"sse2", zel::sse2::hashMul31, zel::IsaLevel::Sse2},
    {"avx2", zel::avx2::hashMul31, zel::IsaLevel::Avx2},
    {"avx512", zel::avx512::hashMul31, zel::IsaLevel::Avx512},
    {"zelsHashSJ2_8u32u", viaExport8<zelsHashSJ2_8u32u>, zel::IsaLevel::Sse2},
};
const LevelVariant<Hash16> kMul31Kernels16[] = {
    {"sse2", zel::sse2::hashMul31, zel::IsaLevel::Sse2},
    {"avx2", zel::avx2::hashMul31, zel::IsaLevel::Avx2},
    {"avx512", zel::avx512::hashMul31, zel::IsaLevel::Avx512},
    {"zelsHashSJ2_16u32u", viaExport16<zelsHashSJ2_16u32u>, zel::IsaLevel::Sse2},
};

// Asks zeltest::runnable which entries to keep, then builds the plain list from that range through
// the conversion operator of LevelVariant, which drops the level.
template <class Fn, size_t N>
std::vector<Variant<Fn>> runnableOf(const char* family, const LevelVariant<Fn> (&all)[N]) {
    const std::vector<LevelVariant<Fn>> kept = zeltest::runnable(family, all);
    return std::vector<Variant<Fn>>(kept.begin(), kept.end());
}

const std::vector<Family>& families() {
    // Built once, on the first call, so the level filtering also runs once and the returned
    // reference stays valid. The order shift-xor, mul31, mul33-xor is relied on: tests index their
    // expected values by it and take families()[0] as shift-xor.
    static const std::vector<Family> all = {
        {"shift-xor",
         zel::scalar::hashShiftXor,
         {{"gpr", zel::gpr::hashShiftXor},
          {"sse2", zel::sse2::hashShiftXor},
          {"zelsHash_8u32u", viaExport8<zelsHash_8u32u>}},
         zel::scalar::hashShiftXor,
         {{"gpr", zel::gpr::hashShiftXor}, {"zelsHash_16u32u", viaExport16<zelsHash_16u32u>}}},
        {"mul31",
         zel::scalar::hashMul31,
         runnableOf("mul31 hash", kMul31Kernels8),
         zel::scalar::hashMul31,
         runnableOf("mul31 hash", kMul31Kernels16)},
        {"mul33-xor",
         zel::scalar::hashMul33Xor,
         {{"zelsHashMSCS_8u32u", viaExport8<zelsHashMSCS_8u32u>}},
         zel::scalar::hashMul33Xor,
         {{"zelsHashMSCS_16u32u", viaExport16<zelsHashMSCS_16u32u>}}},
    };
    return all;
}

// Fixed-seed values; every 64th element (on average) zero when asked, so
// that mul33-xor stops somewhere along the string.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    // The SplitMix64 step: the state only advances by a constant and the mixing works on a copy,
    // so a seed fixes the whole sequence on every platform.
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    template <class T>
    void fill(T* p, size_t n, bool zeros) {
        // n counts elements, not bytes. Each element uses exactly one value from next(), whether
        // or not zeros are asked for.
        for (size_t i = 0; i < n; ++i) {
            const uint64_t v = next();
            T x = T(v);
            // A value that truncates to zero becomes 1, so zeros appear only when asked for.
            // Otherwise mul33-xor would stop early in strings meant to be hashed to their end.
            if (x == 0) x = 1;
            // The top six bits decide on a zero, one chance in 64, while the element itself comes
            // from the low bits, so the two choices do not share bits.
            p[i] = zeros && (v >> 58) == 0 ? T(0) : x;
        }
    }

private:
    uint64_t state_;
};

TEST(Hash, KnownValuesForBothElementWidths) {
    struct Row {
        std::vector<uint16_t> elems;
        uint32_t shiftXor, mul31, mul33Xor;
    };
    const std::string fox = "The quick brown fox jumps over the lazy dog";
    // For {97, 98, 99} shift-xor goes 0x61, then 0xC2 ^ 0x62 = 0xA0, then 0x140 ^ 0x63 = 0x123.
    // Mul31 goes 97, then 97 * 31 + 98 = 3105, then 3105 * 31 + 99 = 96354 = 0x17862. Mul33-xor
    // starts from 5381, which is therefore its hash of an empty string.
    const Row rows[] = {
        {{}, 0, 0, 5381},
        {{97}, 0x61, 0x61, 0x2B5C4},
        {{97, 98, 99}, 0x123, 0x17862, 0xB873285},
        {{97, 98, 0, 99}, 0x2E3, 0x2D8844, 0x596E26}, // the zero ends only mul33-xor
        {{0, 97}, 0x61, 0x61, 5381},
        {std::vector<uint16_t>(fox.begin(), fox.end()), 0xFEBFCCB9, 0xDBACDD53, 0xB679B80A},
        {std::vector<uint16_t>(40, 0xFF), 0x55, 0xAB516D80, 0xF7E64285},
    };
    for (const Row& r : rows) {
        // One element more than hashed, so that an empty string still has
        // a non-null address.
        std::vector<uint16_t> elems(r.elems);
        elems.push_back(7);
        // Narrowing loses nothing because every element in the rows is below 256, so both widths
        // must give the same hash.
        const std::vector<uint8_t> bytes(elems.begin(), elems.end());
        const uint32_t want[] = {r.shiftXor, r.mul31, r.mul33Xor};
        int f = 0;
        for (const Family& fam : families()) {
            // The length comes from the row, not from the padded copy, so the added 7 is never
            // part of the hash.
            const int32_t n = int32_t(r.elems.size());
            EXPECT_EQ(fam.reference8(bytes.data(), n), want[f]) << fam.formula << " len " << n;
            EXPECT_EQ(fam.reference16(elems.data(), n), want[f]) << fam.formula << " len " << n;
            for (const auto& v : fam.kernels8) EXPECT_EQ(v.fn(bytes.data(), n), want[f]) << v.name << " len " << n;
            for (const auto& v : fam.kernels16) EXPECT_EQ(v.fn(elems.data(), n), want[f]) << v.name << " len " << n;
            ++f;
        }
    }
    // A 16-bit element above 255 contributes all its bits.
    const uint16_t wide[] = {0x1234, 0xFFFF};
    // Shift-xor gives 0x2468 ^ 0xFFFF = 0xDB97 and mul31 gives 4660 * 31 + 65535 = 209995 =
    // 0x3344B. A kernel that cut elements to eight bits would miss both.
    const uint32_t wideWant[] = {0xDB97, 0x3344B, 0x57664E};
    int f = 0;
    for (const Family& fam : families()) {
        EXPECT_EQ(fam.reference16(wide, 2), wideWant[f]) << fam.formula;
        for (const auto& v : fam.kernels16) EXPECT_EQ(v.fn(wide, 2), wideWant[f]) << v.name;
        ++f;
    }
}

// Every kernel equals its element loop at every length to 300, at every
// alignment, with the string against a guard page at either end.
TEST(Hash, EveryKernelMatchesTheElementLoop) {
    Rng rng(11);
    for (int32_t len = 0; len <= 300; ++len) {
        for (int align = -1; align < 64; ++align) { // -1: flush against the guard
            for (auto side : {zeltest::GuardBuffer::kEnd, zeltest::GuardBuffer::kStart}) {
                // Without zeros mul33-xor has to run to the end of the string; with them it also
                // has to stop at the right element.
                for (bool zeros : {false, true}) {
                    zeltest::GuardBuffer b8(size_t(len), side, align);
                    rng.fill(b8.data(), size_t(len), zeros);
                    for (const Family& fam : families()) {
                        const uint32_t want = fam.reference8(b8.data(), len);
                        for (const auto& v : fam.kernels8)
                            ASSERT_EQ(v.fn(b8.data(), len), want)
                                << v.name << " len " << len << " align " << align << " side " << side;
                    }
                    // A uint16_t needs an even address, so odd alignments are left to the 8-bit
                    // kernels. The test for align >= 0 keeps the flush case, since -1 & 1 is 1 as
                    // well.
                    if (align >= 0 && (align & 1)) continue;
                    zeltest::GuardBuffer b16(2 * size_t(len), side, align);
                    uint16_t* s16 = reinterpret_cast<uint16_t*>(b16.data());
                    rng.fill(s16, size_t(len), zeros);
                    for (const Family& fam : families()) {
                        const uint32_t want = fam.reference16(s16, len);
                        for (const auto& v : fam.kernels16)
                            ASSERT_EQ(v.fn(s16, len), want)
                                << v.name << " len " << len << " align " << align << " side " << side;
                    }
                }
            }
        }
    }
}

// Long inputs run the vector passes many times and wrap modulo 2^32.
TEST(Hash, LongInputsMatchTheElementLoop) {
    Rng rng(12);
    for (int32_t len : {1000, 4096 + 7, 100003}) {
        // One spare element leaves room for hashing len elements from offset 1.
        std::vector<uint8_t> b8(size_t(len) + 1);
        std::vector<uint16_t> b16(size_t(len) + 1);
        for (int pattern = 0; pattern < 2; ++pattern) {
            if (pattern == 0) {
                // Elements of the largest value make sums and carries as large as they can get.
                std::memset(b8.data(), 0xFF, b8.size());
                for (auto& e : b16) e = 0xFFFF;
            } else {
                rng.fill(b8.data(), b8.size(), false);
                rng.fill(b16.data(), b16.size(), false);
            }
            // Offset 1 moves the start by one element, so the vector passes begin at a different
            // alignment.
            for (int off = 0; off < 2; ++off) {
                for (const Family& fam : families()) {
                    const uint32_t want8 = fam.reference8(b8.data() + off, len);
                    for (const auto& v : fam.kernels8) ASSERT_EQ(v.fn(b8.data() + off, len), want8) << v.name;
                    const uint32_t want16 = fam.reference16(b16.data() + off, len);
                    for (const auto& v : fam.kernels16) ASSERT_EQ(v.fn(b16.data() + off, len), want16) << v.name;
                }
            }
        }
    }
}

// The 8-bit shift-xor kernels read only the last 32 bytes: here everything
// before them lies in an inaccessible page or beyond it.
TEST(Hash, ShiftXorReadsOnlyTheLastThirtyTwoBytes) {
    zeltest::GuardBuffer tail(32, zeltest::GuardBuffer::kStart);
    Rng(13).fill(tail.data(), 32, false);
    // The expected value comes from the 32 readable bytes alone. That is the full answer for every
    // longer length, because each step shifts the hash left by one and a byte followed by 32
    // others has left the 32-bit result.
    const uint32_t want = zel::scalar::hashShiftXor(tail.data(), 32);
    const Family& fam = families()[0];
    for (int32_t len : {32, 33, 40, 63, 64, 100, 4096 + 32, 1 << 20}) {
        // The string always ends where the buffer's data ends. With len 40 it starts 8 bytes
        // before the data, inside the guard page, so a kernel that touches those bytes faults.
        const uint8_t* src = tail.data() - (len - 32);
        for (const auto& v : fam.kernels8) EXPECT_EQ(v.fn(src, len), want) << v.name << " len " << len;
    }
    // And earlier bytes do not count: 40 bytes hash as their last 32.
    std::vector<uint8_t> forty(40);
    Rng(14).fill(forty.data(), 40, false);
    EXPECT_EQ(zel::scalar::hashShiftXor(forty.data(), 40), zel::scalar::hashShiftXor(forty.data() + 8, 32));
}

TEST(Hash, ArgumentChecksComeBeforeAnyWrite) {
    const uint8_t s8[2] = {1, 2};
    const uint16_t s16[2] = {1, 2};
    struct Row {
        bool srcNull, outNull;
        int32_t len;
        ZelResult want;
    };
    // The rows with a null pointer and length -1 fix the order of the checks: the null pointer is
    // reported before the bad length.
    const Row rows[] = {
        {true, false, 2, zelErrNullPtr}, {false, true, 2, zelErrNullPtr},   {true, true, -1, zelErrNullPtr},
        {false, true, -1, zelErrNullPtr}, {false, false, -1, zelErrLength}, {false, false, INT32_MIN, zelErrLength},
        {false, false, 0, zelOk},         {false, false, 2, zelOk},
    };
    const Export8 e8[] = {zelsHash_8u32u, zelsHashSJ2_8u32u, zelsHashMSCS_8u32u};
    const Export16 e16[] = {zelsHash_16u32u, zelsHashSJ2_16u32u, zelsHashMSCS_16u32u};
    const uint32_t empty[] = {0, 0, 5381};
    // Worked by hand for the elements 1 and 2, in the order of the export tables. The shift-xor
    // result is 0, so a zero-filled output could not show whether it was written.
    const uint32_t two[] = {(1u << 1) ^ 2u, 31u + 2u, (5381u * 33u ^ 1u) * 33u ^ 2u};
    for (int f = 0; f < 3; ++f) {
        for (const Row& r : rows) {
            uint32_t h8 = 0xA5A5A5A5, h16 = 0xA5A5A5A5;
            EXPECT_EQ(e8[f](r.srcNull ? nullptr : s8, r.len, r.outNull ? nullptr : &h8), r.want) << f << " " << r.len;
            EXPECT_EQ(e16[f](r.srcNull ? nullptr : s16, r.len, r.outNull ? nullptr : &h16), r.want) << f << " " << r.len;
            // After an error the output must still hold its starting value. With a null output the
            // variable was never passed, so it stays unchanged too.
            const uint32_t expect = r.want != zelOk || r.outNull ? 0xA5A5A5A5 : (r.len == 0 ? empty[f] : two[f]);
            EXPECT_EQ(h8, expect) << "8-bit formula " << f << " len " << r.len;
            EXPECT_EQ(h16, expect) << "16-bit formula " << f << " len " << r.len;
        }
    }
}

// The multiply-by-31 exports with the library forced to every level the
// processor has, at every length to 300.
TEST(Hash, Mul31ExportsAtEveryLevel) {
    std::vector<uint8_t> b(300);
    std::vector<uint16_t> w(300);
    // Both multipliers are odd, so the bytes run through all 256 values before repeating and the
    // 300 words are all different. For i = 2 the byte is 269 cut to 13.
    for (size_t i = 0; i < b.size(); ++i) {
        b[i] = uint8_t(i * 131 + 7);
        w[i] = uint16_t(i * 40503 + 11);
    }
    // The exports are called inside the callback, while the level is in force. A failed ASSERT
    // leaves only the callback, not the whole test.
    zeltest::forEachLevel("mul31 hash exports", [&](zel::IsaLevel level) {
        for (int32_t n = 0; n <= 300; ++n) {
            uint32_t h8 = 0, h16 = 0;
            ASSERT_EQ(zelsHashSJ2_8u32u(b.data(), n, &h8), zelOk);
            ASSERT_EQ(zelsHashSJ2_16u32u(w.data(), n, &h16), zelOk);
            ASSERT_EQ(h8, zel::scalar::hashMul31(b.data(), n)) << zel::isaLevelName(level) << " n=" << n;
            ASSERT_EQ(h16, zel::scalar::hashMul31(w.data(), n)) << zel::isaLevelName(level) << " n=" << n;
        }
    });
}

} // namespace
