// Character-set search: known answers through the exports with the feature
// query answering 0 and non-zero, the argument checks and when the query is
// made, and every kernel variant against an independent oracle at every
// length, alignment and set size that the kernels treat differently.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/impl.h"
#include "core_double.h"
#include "guard_buffer.h"
#include "isa_levels.h"
#include "strings/find_set.h"
#include "zelch.h"

namespace {

using zeltest::GuardBuffer;

using Kernel = int32_t (*)(const uint8_t*, int32_t, const uint8_t*, int32_t);

struct Variant {
    const char* name;
    Kernel forward;
    Kernel reverse;
    int32_t maxSet;
    zel::IsaLevel level;
};

const std::vector<Variant>& variants() {
    static const Variant all[] = {
        {"scalar", zel::scalar::findSet, zel::scalar::findSetRev, INT32_MAX, zel::IsaLevel::Sse2},
        {"sse2", zel::sse2::findSet, zel::sse2::findSetRev, INT32_MAX, zel::IsaLevel::Sse2},
        {"avx2", zel::avx2::findSet, zel::avx2::findSetRev, INT32_MAX, zel::IsaLevel::Avx2},
        {"avx512", zel::avx512::findSet, zel::avx512::findSetRev, INT32_MAX, zel::IsaLevel::Avx512},
        {"sse42", zel::sse42::findSet, zel::sse42::findSetRev, zel::kStringCompareMaxSet, zel::IsaLevel::Sse42},
    };
    static const std::vector<Variant> v = zeltest::runnable("set search", all);
    return v;
}

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Both exports through the entry table, with the feature query answering
// `feature`; fails the test when either reports an error.
struct Found {
    int32_t first, last;
};

Found findBoth(const std::string& text, const uint8_t* set, int32_t setLen, int32_t feature) {
    zeltest::CoreAnswers core;
    core.feature(feature);
    Found f{-2, -2};
    EXPECT_EQ(zelsFindCAny_8u(bytes(text), int32_t(text.size()), set, setLen, &f.first), zelOk);
    EXPECT_EQ(zelsFindRevCAny_8u(bytes(text), int32_t(text.size()), set, setLen, &f.last), zelOk);
    return f;
}

TEST(FindSet, KnownAnswers) {
    // Members 100..179: 80 bytes, five set vectors.
    std::string wide(80, '\0');
    std::iota(wide.begin(), wide.end(), char(100));
    // One 16-byte block holding the last and the first member of the wide set.
    std::string mixed(40, 'a');
    mixed[19] = char(179);
    mixed[25] = char(100);

    struct Row {
        const char* what;
        std::string text;
        std::string set;
        int32_t first, last;
    };
    const Row rows[] = {
        {"empty text", "", "abc", -1, -1},
        {"empty set", "abc", "", -1, -1},
        {"no member", "hello world", "xyz", -1, -1},
        {"one byte text", "x", "x", 0, 0},
        {"text equals set", "abc", "abc", 0, 2},
        {"member at both ends", "xhellox", "x", 0, 6},
        {"repeated members", "hello world", "oooo", 4, 7},
        {"zero byte member", std::string("ab\0cd\0e", 7), std::string("\0", 1), 2, 5},
        {"zero byte not a member", std::string("ab\0cd", 5), "q", -1, -1},
        {"high bytes", "\x7f\x80\xff\x01", "\xff\x80", 1, 2},
        {"table set, top bit and nibbles", std::string(20, '\x10') + "\x90" + std::string(20, '\x01'),
         "\x90\x11\x12\x13\x14\x15\x16\x17\x18\x19", 20, 20},
        {"two members in one block, different set vectors", mixed, wide, 19, 25},
        {"member in the tail of the text", std::string(37, '-') + "+", "+", 37, 37},
        {"member in the head of the text", "+" + std::string(37, '-'), "+*", 0, 0},
        {"wide set, text of 15", std::string(14, 'a') + char(150), wide, 14, 14},
        {"200-byte set", std::string(300, '\x05') + "\xc7", std::string(200, '\xc7'), 300, 300},
    };
    for (int32_t feature : {0, 1}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.what) + (feature ? ", feature on" : ", feature off"));
            Found f = findBoth(r.text, bytes(r.set), int32_t(r.set.size()), feature);
            EXPECT_EQ(f.first, r.first);
            EXPECT_EQ(f.last, r.last);
        }
    }
}

TEST(FindSet, BytesAfterTheSetAreNotMembers) {
    // The set pointer is followed in memory by bytes that occur in the text.
    const std::string memory = "abcXYZXYZXYZXYZXYZXYZ";
    for (int32_t setLen : {1, 2, 3}) {
        for (int32_t feature : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "setLen " << setLen << " feature " << feature);
            Found f = findBoth("XYZXYZXYZXYZXYZXYZXYZ", bytes(memory), setLen, feature);
            EXPECT_EQ(f.first, -1);
            EXPECT_EQ(f.last, -1);
        }
    }
}

TEST(FindSet, ArgumentChecksInOrderAndOutputUntouched) {
    const uint8_t text[4] = {1, 2, 3, 4};
    const uint8_t set[2] = {3, 9};
    struct Row {
        bool srcNull, setNull, outNull;
        int32_t len, setLen;
        ZelResult want;
    };
    const Row rows[] = {
        {true, false, false, 4, 2, zelErrNullPtr},  {false, true, false, 4, 2, zelErrNullPtr},
        {false, false, true, 4, 2, zelErrNullPtr},  {true, true, true, -1, -1, zelErrNullPtr},
        {true, false, false, -1, 2, zelErrNullPtr}, {false, true, false, 4, -1, zelErrNullPtr},
        {false, false, false, -1, 2, zelErrLength}, {false, false, false, 4, -1, zelErrLength},
        {false, false, false, -5, -5, zelErrLength}, {false, false, false, 0, 0, zelOk},
        {false, false, false, 4, 2, zelOk},
    };
    using Fn = ZelResult (*)(const uint8_t*, int32_t, const uint8_t*, int32_t, int32_t*);
    for (Fn fn : {Fn(zelsFindCAny_8u), Fn(zelsFindRevCAny_8u)}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(testing::Message() << "len " << r.len << " setLen " << r.setLen << " nulls " << r.srcNull
                                            << r.setNull << r.outNull);
            zeltest::CoreAnswers core;
            int32_t out = 12345;
            ZelResult st = fn(r.srcNull ? nullptr : text, r.len, r.setNull ? nullptr : set, r.setLen,
                              r.outNull ? nullptr : &out);
            EXPECT_EQ(st, r.want);
            if (st != zelOk) {
                EXPECT_EQ(out, 12345);
                EXPECT_EQ(zeltest::coreCalls().feature, 0) << "feature asked before the checks passed";
            } else {
                EXPECT_EQ(out, r.len == 0 ? -1 : 2);
            }
        }
    }
}

TEST(FindSet, FeatureIsAskedOnEveryCallWithASetOfAtMost80Bytes) {
    const std::string text(100, 'q');
    const std::string set(200, 'z');
    using Fn = ZelResult (*)(const uint8_t*, int32_t, const uint8_t*, int32_t, int32_t*);
    for (Fn fn : {Fn(zelsFindCAny_8u), Fn(zelsFindRevCAny_8u)}) {
        for (int32_t feature : {0, 1}) {
            for (int32_t len : {0, 100}) {
                for (int32_t setLen : {0, 1, 16, 79, 80, 81, 200}) {
                    SCOPED_TRACE(testing::Message() << "feature " << feature << " len " << len << " setLen " << setLen);
                    zeltest::CoreAnswers core;
                    core.feature(feature);
                    int32_t out = 0;
                    for (int call = 0; call < 3; ++call)
                        ASSERT_EQ(fn(bytes(text), len, bytes(set), setLen, &out), zelOk);
                    EXPECT_EQ(out, -1);
                    zeltest::CoreCallCounts calls = zeltest::coreCalls();
                    EXPECT_EQ(calls.feature, setLen <= 80 ? 3 : 0);
                    if (setLen <= 80) {
                        EXPECT_EQ(calls.lastMask, uint64_t(0x80));
                    }
                }
            }
        }
    }
}

// Sets of the sizes the kernels treat differently, of distinct values in a
// fixed random order (zero is a member of some), and the values outside.
struct TestSet {
    std::vector<uint8_t> members;
    std::vector<uint8_t> others;
};

const std::vector<TestSet>& testSets() {
    static const std::vector<TestSet> sets = [] {
        std::vector<TestSet> out;
        std::mt19937 rng(20260101);
        bool zeroMember = false;
        for (int32_t size : {0, 1, 9, 10, 16, 17, 32, 33, 48, 49, 64, 65, 80, 81, 200}) {
            std::vector<uint8_t> all(256);
            std::iota(all.begin(), all.end(), 0);
            std::shuffle(all.begin(), all.end(), rng);
            // Zero alternately a member (the kernels then take other compares)
            // and a text byte (blocks holding it take other compares too).
            auto zero = std::find(all.begin(), all.end(), 0);
            std::iter_swap(zero, zeroMember && size > 0 ? all.begin() + size / 2 : all.end() - 1);
            zeroMember = !zeroMember;
            out.push_back({std::vector<uint8_t>(all.begin(), all.begin() + size),
                           std::vector<uint8_t>(all.begin() + size, all.end())});
        }
        return out;
    }();
    return sets;
}

// The set copied flush against a guard page before or after it.
struct GuardedSet {
    GuardBuffer end, start;
    explicit GuardedSet(const std::vector<uint8_t>& m)
        : end(m.size(), GuardBuffer::kEnd), start(m.size(), GuardBuffer::kStart) {
        if (m.empty()) return;
        end.copyFrom(m.data(), m.size());
        start.copyFrom(m.data(), m.size());
    }
};

// Answers from a membership table, independent of every kernel.
int32_t oracle(const uint8_t* text, int32_t len, const std::vector<uint8_t>& members, bool reverse) {
    bool in[256] = {};
    for (uint8_t m : members) in[m] = true;
    if (reverse) {
        for (int32_t i = len; i-- > 0;)
            if (in[text[i]]) return i;
    } else {
        for (int32_t i = 0; i < len; ++i)
            if (in[text[i]]) return i;
    }
    return -1;
}

TEST(FindSet, EveryVariantAtEveryLengthAlignmentAndSetSize) {
    const std::vector<TestSet>& sets = testSets();
    std::vector<std::unique_ptr<GuardedSet>> guarded;
    for (const TestSet& s : sets) guarded.push_back(std::make_unique<GuardedSet>(s.members));

    std::mt19937 rng(7);
    int failures = 0;
    for (int32_t len = 0; len <= 300 && failures == 0; ++len) {
        for (int align = -1; align < 64 && failures == 0; ++align) {
            for (GuardBuffer::Side side : {GuardBuffer::kEnd, GuardBuffer::kStart}) {
                GuardBuffer text(size_t(len), side, align);
                for (size_t si = 0; si < sets.size(); ++si) {
                    const TestSet& s = sets[si];
                    // Non-members, with 0 to 3 members at random places.
                    for (int32_t i = 0; i < len; ++i) text[size_t(i)] = s.others[rng() % s.others.size()];
                    if (!s.members.empty() && len > 0) {
                        int hits = int(rng() % 4);
                        for (int h = 0; h < hits; ++h)
                            text[rng() % size_t(len)] = s.members[rng() % s.members.size()];
                    }
                    const int32_t setLen = int32_t(s.members.size());
                    const int32_t wantFirst = oracle(text.data(), len, s.members, false);
                    const int32_t wantLast = oracle(text.data(), len, s.members, true);
                    for (GuardBuffer* set : {&guarded[si]->end, &guarded[si]->start}) {
                        for (const Variant& v : variants()) {
                            if (setLen > v.maxSet) continue;
                            // The reference costs len * setLen: once per length is enough.
                            if (v.forward == zel::scalar::findSet && align != -1) continue;
                            int32_t first = v.forward(text.data(), len, set->data(), setLen);
                            int32_t last = v.reverse(text.data(), len, set->data(), setLen);
                            if (first != wantFirst || last != wantLast) {
                                ADD_FAILURE() << v.name << " len " << len << " align " << align << " side "
                                              << side << " setLen " << setLen << ": first " << first
                                              << " want " << wantFirst << ", last " << last << " want "
                                              << wantLast;
                                if (++failures > 10) return;
                            }
                        }
                    }
                }
            }
        }
    }
}

// At every level the processor has: the level picks the generic kernel,
// the feature answer the string-compare one, and neither changes the count
// of feature queries.
TEST(FindSet, OnlyMemberAtEachBoundaryWithAndWithoutTheFeature) {
    const std::vector<TestSet>& sets = testSets();
    std::vector<int32_t> lengths(51);
    std::iota(lengths.begin(), lengths.end(), 0);
    lengths.push_back(1000);
    zeltest::forEachLevel("set search exports", [&](zel::IsaLevel level) {
    for (const TestSet& s : sets) {
        if (s.members.empty()) continue;
        const int32_t setLen = int32_t(s.members.size());
        GuardedSet set(s.members);
        for (int32_t len : lengths) {
            GuardBuffer text(size_t(len), GuardBuffer::kEnd);
            // -1: no member at all.
            std::vector<int32_t> places = {-1};
            if (len > 0) places.insert(places.end(), {0, len - 1});
            for (int32_t b = 16; b < len; b += 16) places.insert(places.end(), {b - 1, b});
            for (int32_t place : places) {
                for (int32_t i = 0; i < len; ++i) text[size_t(i)] = s.others[size_t(i) % s.others.size()];
                // The member from the last set vector, where a partial vector sits.
                if (place >= 0) text[size_t(place)] = s.members.back();
                for (int32_t feature : {0, 7}) {
                    SCOPED_TRACE(testing::Message() << zel::isaLevelName(level) << " setLen " << setLen << " len "
                                                    << len << " place " << place << " feature " << feature);
                    zeltest::CoreAnswers core;
                    core.feature(feature);
                    int32_t first = -2, last = -2;
                    ASSERT_EQ(zelsFindCAny_8u(text.data(), len, set.end.data(), setLen, &first), zelOk);
                    ASSERT_EQ(zelsFindRevCAny_8u(text.data(), len, set.start.data(), setLen, &last), zelOk);
                    EXPECT_EQ(first, place);
                    EXPECT_EQ(last, place);
                    EXPECT_EQ(zeltest::coreCalls().feature, setLen <= 80 ? 2 : 0);
                }
            }
        }
    }
    });
}

// Zero bytes in the text end the valid lanes of the cheaper compares, so a
// block holding one must still give the answer of the plain loop: the zero
// before, at the same block as, and after the member, in both directions,
// for sets with and without the zero byte and the texts the short path and
// the block loops take.
TEST(FindSet, ZeroBytesInTheTextAroundMembers) {
    const std::string plain = "+*/", withZero = std::string("+*\0/", 4);
    const std::string sixteen = "+*/<>=!?&|^~%$#@";
    int failures = 0;
    for (const std::string* set : {&plain, &withZero, &sixteen}) {
        const bool zeroMember = set->find('\0') != std::string::npos;
        for (int32_t len : {16, 17, 31, 33, 48, 63, 64, 65, 100}) {
            for (int32_t zero = -1; zero < len && failures < 10; ++zero) {
                for (int32_t member : {-1, 0, 5, 15, 16, 30, len / 2, len - 1}) {
                    if (member >= len) continue;
                    GuardBuffer text(size_t(len), GuardBuffer::kEnd);
                    for (int32_t i = 0; i < len; ++i) text[size_t(i)] = 'a' + uint8_t(i % 26);
                    if (zero >= 0) text[size_t(zero)] = 0;
                    if (member >= 0) text[size_t(member)] = uint8_t((*set)[size_t(member) % set->size()]);
                    std::vector<uint8_t> members(set->begin(), set->end());
                    const int32_t wantFirst = oracle(text.data(), len, members, false);
                    const int32_t wantLast = oracle(text.data(), len, members, true);
                    for (const Variant& v : variants()) {
                        const int32_t first = v.forward(text.data(), len, bytes(*set), int32_t(set->size()));
                        const int32_t last = v.reverse(text.data(), len, bytes(*set), int32_t(set->size()));
                        if (first != wantFirst || last != wantLast) {
                            ADD_FAILURE() << v.name << " set of " << set->size() << (zeroMember ? " with" : " without")
                                          << " zero, len " << len << " zero at " << zero << " member at " << member
                                          << ": first " << first << " want " << wantFirst << ", last " << last
                                          << " want " << wantLast;
                            ++failures;
                        }
                    }
                    for (int32_t feature : {0, 1}) {
                        zeltest::CoreAnswers core;
                        core.feature(feature);
                        int32_t first = -2, last = -2;
                        ASSERT_EQ(zelsFindCAny_8u(text.data(), len, bytes(*set), int32_t(set->size()), &first), zelOk);
                        ASSERT_EQ(zelsFindRevCAny_8u(text.data(), len, bytes(*set), int32_t(set->size()), &last), zelOk);
                        EXPECT_EQ(first, wantFirst) << "feature " << feature << " len " << len << " zero " << zero;
                        EXPECT_EQ(last, wantLast) << "feature " << feature << " len " << len << " zero " << zero;
                    }
                }
            }
        }
    }
}

// The short calls (a set of 1 to 16 bytes, a text of up to 64) at every
// level, with the string compares the feature answer selects: every set
// size, with and without the zero byte as a member, set and text flush
// against a guard page on either side, so a load of the set or of a short
// text that strays past either end faults.
TEST(FindSet, ShortCallsEverySetSizeAgainstGuardPages) {
    zeltest::forEachLevel("short set search", [](zel::IsaLevel level) {
        int failures = 0;
        for (bool zeroMember : {false, true}) {
            for (int32_t setLen = 1; setLen <= 16; ++setLen) {
                std::vector<uint8_t> members;
                for (int32_t j = 0; j < setLen; ++j) members.push_back(uint8_t(0xF0 - 7 * j));
                if (zeroMember) members[size_t(setLen) / 2] = 0;
                for (GuardBuffer::Side side : {GuardBuffer::kEnd, GuardBuffer::kStart}) {
                    GuardBuffer set(members.size(), side);
                    set.copyFrom(members.data(), members.size());
                    for (int32_t len = 0; len <= 64 && failures < 10; ++len) {
                        GuardBuffer text(size_t(len), side);
                        // Members at none, one or two places, so that the
                        // first and the last differ.
                        const std::pair<int32_t, int32_t> placings[] = {
                            {-1, -1}, {0, -1}, {len - 1, -1}, {0, len - 1}, {len / 3, 2 * len / 3}};
                        for (auto [place, second] : placings) {
                            if (place >= len) continue;
                            for (int32_t i = 0; i < len; ++i) text[size_t(i)] = uint8_t('a' + i % 26);
                            for (int32_t at : {place, second})
                                if (at >= 0) text[size_t(at)] = members[size_t(at) % members.size()];
                            zeltest::CoreAnswers core;
                            core.feature(1);
                            int32_t first = -2, last = -2;
                            ASSERT_EQ(zelsFindCAny_8u(text.data(), len, set.data(), setLen, &first), zelOk);
                            ASSERT_EQ(zelsFindRevCAny_8u(text.data(), len, set.data(), setLen, &last), zelOk);
                            const int32_t wantFirst = oracle(text.data(), len, members, false);
                            const int32_t wantLast = oracle(text.data(), len, members, true);
                            if (first != wantFirst || last != wantLast) {
                                ADD_FAILURE() << zel::isaLevelName(level) << " set of " << setLen
                                              << (zeroMember ? " with" : " without") << " zero, len " << len
                                              << " places " << place << ", " << second << ": first " << first << " want " << wantFirst
                                              << ", last " << last << " want " << wantLast;
                                ++failures;
                            }
                        }
                    }
                }
            }
        }
    });
}

} // namespace

// ---------------------------------------------------------------------------
// Prepared-set scans

namespace {

struct PreparedVariant {
    const char* name;
    int32_t (*span)(const uint8_t*, int32_t, const uint8_t*);
    int32_t (*find)(const uint8_t*, int32_t, const uint8_t*, bool);
    int32_t (*preceded)(const uint8_t*, int32_t, uint8_t, const uint64_t*);
    zel::IsaLevel level;
};

const std::vector<PreparedVariant>& preparedVariants() {
    static const PreparedVariant all[] = {
        {"scalar", zel::scalar::spanAscii, zel::scalar::findAscii, zel::scalar::findPreceded, zel::IsaLevel::Sse2},
        {"sse2", zel::sse2::spanAscii, zel::sse2::findAscii, zel::sse2::findPreceded, zel::IsaLevel::Sse2},
        {"avx2", zel::avx2::spanAscii, zel::avx2::findAscii, zel::avx2::findPreceded, zel::IsaLevel::Avx2},
        {"avx512", zel::avx512::spanAscii, zel::avx512::findAscii, zel::avx512::findPreceded,
         zel::IsaLevel::Avx512},
        // The selected kernels, at the level the process runs (forced below).
        {"selected", zel::spanAscii, zel::findAscii, zel::findPreceded, zel::IsaLevel::Sse2},
        // The inline probe of the first 16 bytes before the selected kernels.
        {"probe", [](const uint8_t* t, int32_t n, const uint8_t* r) { return zel::spanAsciiShort(t, n, r); },
         [](const uint8_t* t, int32_t n, const uint8_t* r, bool h) { return zel::findAsciiShort(t, n, r, h); },
         zel::findPreceded, zel::IsaLevel::Sse2},
    };
    static const std::vector<PreparedVariant> v = zeltest::runnable("prepared set scans", all);
    return v;
}

// A 256-bit set, its ASCII row, and the plain answers from a bool table.
struct WordSet {
    uint64_t words[4] = {0, 0, 0, 0};
    bool in[256] = {};
    uint8_t row[16];
    void add(uint8_t c) {
        words[c >> 6] |= uint64_t(1) << (c & 63);
        in[c] = true;
    }
    void prepare() { zel::asciiRow(words, row); }
};

int32_t plainSpan(const uint8_t* t, int32_t len, const WordSet& s) {
    int32_t i = 0;
    while (i < len && t[i] < 0x80 && s.in[t[i]]) ++i;
    return i;
}
int32_t plainFind(const uint8_t* t, int32_t len, const WordSet& s, bool high) {
    for (int32_t i = 0; i < len; ++i)
        if (t[i] >= 0x80 ? high : s.in[t[i]]) return i;
    return -1;
}
int32_t plainPreceded(const uint8_t* t, int32_t len, uint8_t b, const WordSet& s) {
    for (int32_t i = 1; i < len; ++i)
        if (t[i] == b && s.in[t[i - 1]]) return i;
    return -1;
}

// Sets the scans meet: word bytes, digits, white space, a set holding zero
// and 0x7F, and one with high members (which the ASCII row leaves out).
std::vector<WordSet> preparedSets() {
    std::vector<WordSet> out(5);
    for (int c = 0; c < 128; ++c)
        if (std::isalnum(c) || c == '_') out[0].add(uint8_t(c));
    for (int c = '0'; c <= '9'; ++c) out[1].add(uint8_t(c));
    for (char c : std::string(" \t\n\r\f\v")) out[2].add(uint8_t(c));
    for (int c : {0, 0x7F, 0x0F, 0x10, 0x70, 0x6F}) out[3].add(uint8_t(c));
    for (int c : {int('a'), int('b'), 0x80, 0xC3, 0xFF}) out[4].add(uint8_t(c));
    for (WordSet& s : out) s.prepare();
    return out;
}

} // namespace

TEST(FindSet, AsciiRowHoldsExactlyTheAsciiMembers) {
    std::mt19937 rng(99);
    for (int trial = 0; trial < 50; ++trial) {
        WordSet s;
        for (int k = 0; k < 40; ++k) s.add(uint8_t(rng()));
        s.prepare();
        for (int c = 0; c < 256; ++c) {
            const bool inRow = c < 0x80 && ((s.row[c & 15] >> (c >> 4)) & 1) != 0;
            ASSERT_EQ(inRow, c < 0x80 && s.in[c]) << "byte " << c;
        }
    }
}

// Every variant, and the selected kernels at every forced level, against
// the plain loops: lengths 0-200 at every alignment of a 64-byte line,
// flush against a guard page on either side, texts made of members and
// non-members in runs of random length (so a run ends in every lane, in the
// last block and past it), with high bytes and zero bytes among them.
TEST(FindSet, PreparedScansEveryVariantLengthAlignmentAndGuardPage) {
    const std::vector<WordSet> sets = preparedSets();
    std::mt19937 rng(2612);
    int failures = 0, spans = 0, founds = 0, precededHits = 0;
    // Every alignment at the first level; the variants do not depend on the
    // forced level, only the selected kernels do, so the higher levels take
    // every ninth.
    zeltest::forEachLevel("prepared set scans, selected", [&](zel::IsaLevel level) {
        const int step = level == zel::IsaLevel::Sse42 ? 1 : 9;
        for (int32_t len = 0; len <= 200 && failures < 10; ++len) {
            for (int align = -1; align < 64 && failures < 10; align += step) {
                for (auto side : {GuardBuffer::kEnd, GuardBuffer::kStart}) {
                    GuardBuffer text(size_t(len), side, align);
                    for (const WordSet& s : sets) {
                        // Non-members: all of them, or those below 0x80.
                        const bool lowOthers = rng() % 2 == 0;
                        std::vector<uint8_t> members, others;
                        for (int c = 0; c < 256; ++c) {
                            if (c < 0x80 && s.in[c]) members.push_back(uint8_t(c));
                            else if (!lowOthers || c < 0x80) others.push_back(uint8_t(c));
                        }
                        // Runs of members and of non-members in turn, of random
                        // lengths, starting with either.
                        int32_t i = 0;
                        const int32_t meanRun = int32_t(rng() % 80) + 1;
                        bool inRun = rng() % 2 == 0;
                        while (i < len) {
                            const std::vector<uint8_t>& pool = inRun ? members : others;
                            int32_t run = 1 + int32_t(rng() % uint32_t(2 * meanRun));
                            for (; run-- > 0 && i < len; ++i) text[size_t(i)] = pool[rng() % pool.size()];
                            inRun = !inRun;
                        }
                        const uint8_t b = len > 0 ? text[rng() % size_t(len)] : 'x';
                        const int32_t wantSpan = plainSpan(text.data(), len, s);
                        const int32_t wantLow = plainFind(text.data(), len, s, false);
                        const int32_t wantHigh = plainFind(text.data(), len, s, true);
                        const int32_t wantPreceded = plainPreceded(text.data(), len, b, s);
                        spans += wantSpan > 16;
                        founds += wantLow > 16;
                        precededHits += wantPreceded > 0;
                        for (const PreparedVariant& v : preparedVariants()) {
                            const int32_t span = v.span(text.data(), len, s.row);
                            const int32_t low = v.find(text.data(), len, s.row, false);
                            const int32_t high = v.find(text.data(), len, s.row, true);
                            const int32_t preceded = v.preceded(text.data(), len, b, s.words);
                            if (span != wantSpan || low != wantLow || high != wantHigh || preceded != wantPreceded) {
                                ADD_FAILURE() << v.name << " at " << zel::isaLevelName(level) << " len " << len
                                              << " align " << align << " side " << side << ": span " << span
                                              << " want " << wantSpan << ", find " << low << " want " << wantLow
                                              << ", find with high " << high << " want " << wantHigh
                                              << ", preceded " << preceded << " want " << wantPreceded;
                                if (++failures >= 10) return;
                            }
                        }
                    }
                }
            }
        }
    });
    // The texts reach the vector paths: long runs, late first members, hits.
    EXPECT_GT(spans, 1000);
    EXPECT_GT(founds, 1000);
    EXPECT_GT(precededHits, 1000);
}

// The preceded scan on texts dense with the byte, so that a block holds
// many hits of which only a late one (or none) follows a member, and with
// the one good hit at every position: each block's hits are taken in
// order and the byte before a block's first lane is the previous block's
// last.
TEST(FindSet, PrecededScanTakesEveryHitOfABlockInOrder) {
    WordSet digits;
    for (int c = '0'; c <= '9'; ++c) digits.add(uint8_t(c));
    digits.prepare();
    int failures = 0;
    for (int32_t len : {2, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 130, 200}) {
        for (int32_t at = 1; at < len; ++at) {
            GuardBuffer text(size_t(len), GuardBuffer::kEnd);
            for (int32_t i = 0; i < len; ++i) text[size_t(i)] = (i % 2) ? '.' : 'a';
            text[size_t(at)] = '.';
            text[size_t(at - 1)] = '7';
            if (at + 1 < len) text[size_t(at + 1)] = '.';
            for (const PreparedVariant& v : preparedVariants()) {
                const int32_t got = v.preceded(text.data(), len, '.', digits.words);
                if (got != at) {
                    ADD_FAILURE() << v.name << " len " << len << " at " << at << ": got " << got;
                    if (++failures >= 10) return;
                }
            }
        }
    }
}
