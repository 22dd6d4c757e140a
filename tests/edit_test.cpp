// Insert, remove, concatenate, split and byte replacement, through the
// exported entries; the replacement kernels also one by one against the
// reference.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "guard_buffer.h"
#include "isa_levels.h"
#include "guarded_io.h"
#include "strings/edit.h"
#include "zelch.h"

namespace {

using zeltest::GuardBuffer;
using Bytes = std::vector<uint8_t>;

using zeltest::allSentinel;
using zeltest::guarded;
using zeltest::kSentinel;
using zeltest::kSides;
using zeltest::output;
using zeltest::text;

// ---------------------------------------------------------------------------
// Argument checks: the first failing class decides, nothing is written.

// One row per call; the pointer flags choose null or a real buffer.
struct CheckRow {
    // Printed with each failed expectation, since the rows share one loop and the values alone
    // would not name the row.
    const char* what;
    // true passes null for the first, second or third pointer of the call under test. Which
    // parameter that is depends on the test: null1 is the insert string for zelsInsert_8u, but the
    // destination for zelsRemove_8u.
    bool null0, null1, null2;
    // The int arguments, in an order each test sets for itself. A test whose call takes fewer of
    // them leaves the rest at 0.
    int32_t a, b, c;
    ZelResult want;
};

// Here a is srcLen, b insertLen and c startIndex. Most rows break one argument of an otherwise
// good call; the row with a null and three negative values breaks both classes at once and so
// fixes their order. A startIndex of 3 on a 2-byte source fails, while 2 would be a legal append.
TEST(EditChecks, Insert) {
    const CheckRow rows[] = {
        {"null src", true, false, false, 2, 1, 0, zelErrNullPtr},
        {"null insert", false, true, false, 2, 1, 0, zelErrNullPtr},
        {"null dst", false, false, true, 2, 1, 0, zelErrNullPtr},
        {"null beats negative length", true, false, false, -1, -1, -1, zelErrNullPtr},
        {"negative srcLen", false, false, false, -1, 1, 0, zelErrLength},
        {"negative insertLen", false, false, false, 2, -1, 0, zelErrLength},
        {"negative startIndex", false, false, false, 2, 1, -1, zelErrLength},
        {"startIndex past the end", false, false, false, 2, 1, 3, zelErrLength},
        {"startIndex at INT32_MAX", false, false, false, 2, 1, INT32_MAX, zelErrLength},
    };
    const uint8_t src[2] = {'a', 'b'}, ins[1] = {'X'};
    for (const CheckRow& r : rows) {
        // A good call on these arguments writes 2 + 1 = 3 bytes, so a write made before or despite
        // the check lands in this array and changes a sentinel.
        uint8_t dst[8];
        std::memset(dst, kSentinel, sizeof dst);
        EXPECT_EQ(zelsInsert_8u(r.null0 ? nullptr : src, r.a, r.null1 ? nullptr : ins, r.b, r.null2 ? nullptr : dst, r.c),
                  r.want)
            << r.what;
        EXPECT_TRUE(allSentinel(dst, sizeof dst)) << r.what;
    }
}

// The pointers come in another order than in the copying form: insert string, buffer, length. The
// overflow rows need a test made without a wrapping sum: INT32_MAX - 1 plus 2 is one more than
// INT32_MAX + 0 can hold, and as a wrapped negative number it would look small.
TEST(EditChecks, InsertInPlace) {
    // a: the length at srcDstLen, b: insertLen, c: startIndex.
    const CheckRow rows[] = {
        {"null insert", true, false, false, 2, 1, 0, zelErrNullPtr},
        {"null srcDst", false, true, false, 2, 1, 0, zelErrNullPtr},
        {"null srcDstLen", false, false, true, 2, 1, 0, zelErrNullPtr},
        {"null beats negative length", false, true, false, -1, -1, 0, zelErrNullPtr},
        {"negative insertLen", false, false, false, 2, -1, 0, zelErrLength},
        {"negative length", false, false, false, -1, 1, 0, zelErrLength},
        {"negative startIndex", false, false, false, 2, 1, -1, zelErrLength},
        {"startIndex past the end", false, false, false, 2, 1, 3, zelErrLength},
        // The new length would not fit the int it is written to.
        {"new length overflows", false, false, false, INT32_MAX - 1, 2, 0, zelErrLength},
        {"new length overflows at the end", false, false, false, INT32_MAX, 1, INT32_MAX, zelErrLength},
    };
    const uint8_t ins[2] = {'X', 'Y'};
    for (const CheckRow& r : rows) {
        // Eight bytes are enough even for the rows that claim a length near INT32_MAX, because the
        // call has to refuse them before it touches the buffer.
        uint8_t buf[8];
        std::memset(buf, kSentinel, sizeof buf);
        int32_t len = r.a;
        EXPECT_EQ(zelsInsert_8u_I(r.null0 ? nullptr : ins, r.b, r.null1 ? nullptr : buf, r.null2 ? nullptr : &len, r.c),
                  r.want)
            << r.what;
        // The length is both input and output, so a refused call must leave it as it was; the
        // caller's string is then still described correctly.
        EXPECT_EQ(len, r.a) << r.what;
        EXPECT_TRUE(allSentinel(buf, sizeof buf)) << r.what;
    }
}

// null0 stands for src and null1 for dst; null2 is not used. A start past the end fails even when
// nothing is to be removed (5 and 0 on 4 bytes), whereas a start equal to the length is accepted,
// as kRemoveCases shows with "hello", 5, 0.
TEST(EditChecks, Remove) {
    // a: srcLen, b: startIndex, c: removeLen.
    const CheckRow rows[] = {
        {"null src", true, false, false, 4, 0, 1, zelErrNullPtr},
        {"null dst", false, true, false, 4, 0, 1, zelErrNullPtr},
        {"null beats negative length", true, false, false, -1, -1, -1, zelErrNullPtr},
        {"negative removeLen", false, false, false, 4, 0, -1, zelErrLength},
        {"negative startIndex", false, false, false, 4, -1, 1, zelErrLength},
        {"negative srcLen", false, false, false, -1, 0, 0, zelErrLength},
        {"range past the end", false, false, false, 4, 2, 3, zelErrLength},
        {"start past the end", false, false, false, 4, 5, 0, zelErrLength},
        // A sum that would wrap around must not pass as a small number.
        {"start near INT32_MAX", false, false, false, 4, INT32_MAX, 1, zelErrLength},
        {"start and length near INT32_MAX", false, false, false, INT32_MAX, INT32_MAX, 1, zelErrLength},
        {"length near INT32_MAX", false, false, false, INT32_MAX, 1, INT32_MAX, zelErrLength},
    };
    const uint8_t src[4] = {'a', 'b', 'c', 'd'};
    for (const CheckRow& r : rows) {
        uint8_t dst[8];
        std::memset(dst, kSentinel, sizeof dst);
        EXPECT_EQ(zelsRemove_8u(r.null0 ? nullptr : src, r.a, r.null1 ? nullptr : dst, r.b, r.c), r.want) << r.what;
        EXPECT_TRUE(allSentinel(dst, sizeof dst)) << r.what;
    }
}

// null0 stands for the buffer and null1 for its length. In the last row 2 + (INT32_MAX - 1) is
// INT32_MAX + 1, which wraps to a negative number; a check of start plus count against the length
// would let it through if the sum were made in 32 bits.
TEST(EditChecks, RemoveInPlace) {
    // a: the length at srcDstLen, b: startIndex, c: removeLen.
    const CheckRow rows[] = {
        {"null srcDst", true, false, false, 4, 0, 1, zelErrNullPtr},
        {"null srcDstLen", false, true, false, 4, 0, 1, zelErrNullPtr},
        {"negative removeLen", false, false, false, 4, 0, -1, zelErrLength},
        {"negative length", false, false, false, -1, 0, 0, zelErrLength},
        {"negative startIndex", false, false, false, 4, -1, 1, zelErrLength},
        {"range past the end", false, false, false, 4, 3, 2, zelErrLength},
        {"start near INT32_MAX", false, false, false, INT32_MAX, INT32_MAX, 1, zelErrLength},
        {"length near INT32_MAX", false, false, false, INT32_MAX, 2, INT32_MAX - 1, zelErrLength},
    };
    for (const CheckRow& r : rows) {
        uint8_t buf[8];
        std::memset(buf, kSentinel, sizeof buf);
        int32_t len = r.a;
        EXPECT_EQ(zelsRemove_8u_I(r.null0 ? nullptr : buf, r.null1 ? nullptr : &len, r.b, r.c), r.want) << r.what;
        EXPECT_EQ(len, r.a) << r.what;
        EXPECT_TRUE(allSentinel(buf, sizeof buf)) << r.what;
    }
}

// Two functions share the row type. For the concatenation null0, null1 and null2 are the first
// string, the second string and the destination.
TEST(EditChecks, ConcatAndReplace) {
    // Concat: a, b the two lengths. Replace: a the length.
    const CheckRow rows[] = {
        {"null first", true, false, false, 1, 1, 0, zelErrNullPtr},
        {"null second", false, true, false, 1, 1, 0, zelErrNullPtr},
        {"null dst", false, false, true, 1, 1, 0, zelErrNullPtr},
        {"null beats negative length", false, false, true, -1, -1, 0, zelErrNullPtr},
        {"negative first length", false, false, false, -1, 1, 0, zelErrLength},
        {"negative second length", false, false, false, 1, -1, 0, zelErrLength},
    };
    const uint8_t a[1] = {'a'}, b[1] = {'b'};
    for (const CheckRow& r : rows) {
        uint8_t dst[8];
        std::memset(dst, kSentinel, sizeof dst);
        EXPECT_EQ(zelsConcat_8u(r.null0 ? nullptr : a, r.a, r.null1 ? nullptr : b, r.b, r.null2 ? nullptr : dst), r.want)
            << r.what;
        EXPECT_TRUE(allSentinel(dst, sizeof dst)) << r.what;
    }
    // For the replacement null0 is src and null1 is dst, and b and c are not used. The last row is
    // no error: a length of 0 returns zelOk, and the sentinel check below then proves that an
    // empty call writes nothing.
    const CheckRow replaceRows[] = {
        {"null src", true, false, false, 1, 0, 0, zelErrNullPtr},
        {"null dst", false, true, false, 1, 0, 0, zelErrNullPtr},
        {"null beats negative length", true, false, false, -1, 0, 0, zelErrNullPtr},
        {"negative length", false, false, false, -1, 0, 0, zelErrLength},
        {"zero length", false, false, false, 0, 0, 0, zelOk},
    };
    for (const CheckRow& r : replaceRows) {
        uint8_t dst[8];
        std::memset(dst, kSentinel, sizeof dst);
        // The source byte is 'a' and is to become 'z', so even a single byte processed by mistake
        // would differ from the sentinel.
        EXPECT_EQ(zelsReplaceC_8u(r.null0 ? nullptr : a, r.null1 ? nullptr : dst, r.a, 'a', 'z'), r.want) << r.what;
        EXPECT_TRUE(allSentinel(dst, sizeof dst)) << r.what;
    }
}

// The top-level arguments of the list functions: nulls, then the count.
TEST(EditChecks, ListTopLevel) {
    // A valid list of one string, so that the outcome of each row is decided by its top-level
    // argument and not by an element.
    const uint8_t a[1] = {'a'};
    const uint8_t* list[1] = {a};
    const int32_t lens[1] = {1};
    struct Row {
        const char* what;
        bool nullList, nullLens, nullDst;
        int32_t num;
        ZelResult want;
    };
    const Row rows[] = {
        {"null list", true, false, false, 1, zelErrNullPtr},
        {"null lengths", false, true, false, 1, zelErrNullPtr},
        {"null dst", false, false, true, 1, zelErrNullPtr},
        {"null beats count", true, false, false, 0, zelErrNullPtr},
        {"count 0", false, false, false, 0, zelErrSize},
        {"count negative", false, false, false, -1, zelErrSize},
    };
    for (const Row& r : rows) {
        uint8_t dst[8];
        std::memset(dst, kSentinel, sizeof dst);
        // Both list functions get the same arguments and must give the same answer. dst is not
        // refilled between the two calls because neither may write to it.
        const uint8_t* const* l = r.nullList ? nullptr : list;
        const int32_t* n = r.nullLens ? nullptr : lens;
        uint8_t* d = r.nullDst ? nullptr : dst;
        EXPECT_EQ(zelsConcat_8u_D2L(l, n, r.num, d), r.want) << r.what;
        EXPECT_EQ(zelsConcatC_8u_D2L(l, n, r.num, ',', d), r.want) << r.what;
        EXPECT_TRUE(allSentinel(dst, sizeof dst)) << r.what;
    }
}

// The rows fix the order of the checks: nulls first, then the source length, then the buffer
// count. A count of 0 is refused even for an empty source, which would need no buffer.
TEST(EditChecks, SplitTopLevel) {
    struct Row {
        const char* what;
        // One flag per pointer argument. The count is passed by pointer too, so it can be null as
        // well as out of range.
        bool nullSrc, nullList, nullLens, nullNum;
        int32_t srcLen, num;
        ZelResult want;
    };
    const Row rows[] = {
        {"null src", true, false, false, false, 3, 2, zelErrNullPtr},
        {"null list", false, true, false, false, 3, 2, zelErrNullPtr},
        {"null lengths", false, false, true, false, 3, 2, zelErrNullPtr},
        {"null count", false, false, false, true, 3, 2, zelErrNullPtr},
        {"null beats negative length", true, false, false, false, -1, 0, zelErrNullPtr},
        {"negative length", false, false, false, false, -1, 2, zelErrLength},
        {"length beats count", false, false, false, false, -1, 0, zelErrLength},
        {"count 0", false, false, false, false, 3, 0, zelErrSize},
        {"count negative", false, false, false, false, 3, -5, zelErrSize},
        {"count 0 on an empty string", false, false, false, false, 0, 0, zelErrSize},
    };
    // With valid arguments this gives the parts "a" and "b", which fit the two 4-byte buffers, so
    // an error can come only from what the row changes.
    const uint8_t src[3] = {'a', ',', 'b'};
    for (const Row& r : rows) {
        uint8_t b0[4], b1[4];
        std::memset(b0, kSentinel, 4);
        std::memset(b1, kSentinel, 4);
        uint8_t* list[2] = {b0, b1};
        int32_t caps[2] = {4, 4};
        int32_t num = r.num;
        EXPECT_EQ(zelsSplitC_8u_D2L(r.nullSrc ? nullptr : src, r.srcLen, ',', r.nullList ? nullptr : list,
                                    r.nullLens ? nullptr : caps, r.nullNum ? nullptr : &num),
                  r.want)
            << r.what;
        // Count and capacities are overwritten with results on success. After a refused call they
        // must still hold the caller's values, so that the same arrays can be used again.
        EXPECT_EQ(num, r.num) << r.what;
        EXPECT_EQ(caps[0], 4) << r.what;
        EXPECT_EQ(caps[1], 4) << r.what;
        EXPECT_TRUE(allSentinel(b0, 4) && allSentinel(b1, 4)) << r.what;
    }
}

// ---------------------------------------------------------------------------
// Insert

struct InsertCase {
    // Views rather than C strings, because the length has to count zero bytes inside the text.
    std::string_view src, ins;
    // From 0 to src.size(), both included. want must be src.size() + ins.size() bytes long,
    // because the tests size their destination by it.
    int32_t at;
    std::string_view want;
};

// Strings with zero bytes need an explicit length, since a view made from a plain literal ends at
// the first zero. In that row "a", the inserted zero and the rest "\0b" make 4 bytes. The last row
// has 36 + 8 = 44 bytes with 17 before the insertion point and 19 after it, so both copies are
// longer than 16 bytes.
const InsertCase kInsertCases[] = {
    {"hello", "XY", 0, "XYhello"},      // inserted bytes first, whole source after
    {"hello", "XY", 5, "helloXY"},      // appended
    {"hello", "XY", 2, "heXYllo"},
    {"", "abc", 0, "abc"},              // into an empty string
    {"a", "b", 1, "ab"},
    {std::string_view("a\0b", 3), std::string_view("\0", 1), 1, std::string_view("a\0\0b", 4)},
    {"0123456789abcdefghijklmnopqrstuvwxyz", "<insert>", 17, "0123456789abcdefg<insert>hijklmnopqrstuvwxyz"},
};

// The destination has exactly the size of the result, so a copy that rounds up to a whole block
// leaves the buffer. Running with the buffers at either side puts the guard page before the data
// or after it.
TEST(Insert, SeparateDestinationAtTheGuardPages) {
    for (const InsertCase& c : kInsertCases) {
        for (GuardBuffer::Side side : kSides) {
            auto src = guarded(c.src, side);
            auto ins = guarded(c.ins, side);
            auto dst = output(c.want.size(), side);
            ASSERT_EQ(zelsInsert_8u(src->data(), int32_t(c.src.size()), ins->data(), int32_t(c.ins.size()), dst->data(), c.at),
                      zelOk);
            EXPECT_EQ(text(dst->data(), dst->size()), c.want) << c.src << " + " << c.ins << " at " << c.at;
            // Catches stray writes that stay inside the mapped memory around the buffer and so do
            // not fault.
            EXPECT_TRUE(dst->slackIntact());
        }
    }
}

// Source and destination overlap completely here, so the tail has to move before the new bytes go
// in. For "hello" and "XY" at 2, "llo" moves from offset 2 to 4; writing "XY" first would destroy
// "ll". The move overlaps itself, so it also has to cope with a target three or fewer bytes ahead.
TEST(Insert, DestinationIsTheSource) {
    for (const InsertCase& c : kInsertCases) {
        // The buffer holds the source and has room for the result.
        auto buf = output(c.want.size(), GuardBuffer::kEnd);
        buf->copyFrom(c.src.data(), c.src.size());
        auto ins = guarded(c.ins, GuardBuffer::kEnd);
        ASSERT_EQ(zelsInsert_8u(buf->data(), int32_t(c.src.size()), ins->data(), int32_t(c.ins.size()), buf->data(), c.at),
                  zelOk);
        EXPECT_EQ(text(buf->data(), buf->size()), c.want) << c.src << " + " << c.ins << " at " << c.at;
    }
}

// The function is given no capacity: the caller must provide room for the old length plus
// insertLen. The length goes in as the old one and comes back as the new one, for example 5 in and
// 7 out for "hello" and "XY".
TEST(Insert, InPlace) {
    for (const InsertCase& c : kInsertCases) {
        for (GuardBuffer::Side side : kSides) {
            auto buf = output(c.want.size(), side);
            buf->copyFrom(c.src.data(), c.src.size());
            auto ins = guarded(c.ins, side);
            int32_t len = int32_t(c.src.size());
            ASSERT_EQ(zelsInsert_8u_I(ins->data(), int32_t(c.ins.size()), buf->data(), &len, c.at), zelOk);
            EXPECT_EQ(len, int32_t(c.want.size()));
            EXPECT_EQ(text(buf->data(), buf->size()), c.want) << c.src << " + " << c.ins << " at " << c.at;
        }
    }
}

// Covers an insert length of 0 in both forms. The source doubles as the insert string, because the
// pointer must not be null; with length 0 none of its bytes may be inserted again.
TEST(Insert, NothingToInsert) {
    const uint8_t src[3] = {'a', 'b', 'c'};
    uint8_t dst[5];
    std::memset(dst, kSentinel, sizeof dst);
    // The source goes to dst unchanged; nothing beyond it is written.
    EXPECT_EQ(zelsInsert_8u(src, 3, src, 0, dst, 1), zelOk);
    EXPECT_EQ(text(dst, 3), "abc");
    EXPECT_TRUE(allSentinel(dst + 3, 2));

    // The sentinel sits directly behind the string, and startIndex 3 equals the length, so the
    // call is an append of nothing at the last legal position.
    uint8_t buf[4] = {'a', 'b', 'c', kSentinel};
    int32_t len = 3;
    EXPECT_EQ(zelsInsert_8u_I(src, 0, buf, &len, 3), zelOk);
    EXPECT_EQ(len, 3);
    // The literal spells the sentinel as 0xEE, so it has to change together with kSentinel.
    EXPECT_EQ(text(buf, 4), "abc\xEE");
}

// ---------------------------------------------------------------------------
// Remove

struct RemoveCase {
    std::string_view src;
    // at + count must not exceed src.size(), and want is count bytes shorter than src. at may
    // equal src.size() when count is 0.
    int32_t at, count;
    std::string_view want;
};

// In the last row offsets 3 to 32 go, so 36 - 30 = 6 bytes remain: "012" from the head and "xyz"
// from offset 33. In the row with zero bytes one of two neighbouring zeros is removed, which a
// function that stops at a zero would get wrong.
const RemoveCase kRemoveCases[] = {
    {"hello world", 5, 6, "hello"},     // the tail dropped
    {"hello world", 0, 6, "world"},     // the head dropped
    {"hello world", 2, 3, "he world"},
    {"hello", 0, 5, ""},                // everything removed
    {"hello", 2, 0, "hello"},           // nothing removed: the whole source
    {"hello", 5, 0, "hello"},
    {"", 0, 0, ""},
    {std::string_view("a\0\0b", 4), 1, 1, std::string_view("a\0b", 3)},
    {"0123456789abcdefghijklmnopqrstuvwxyz", 3, 30, "012xyz"},
};

TEST(Remove, SeparateDestinationAtTheGuardPages) {
    for (const RemoveCase& c : kRemoveCases) {
        for (GuardBuffer::Side side : kSides) {
            auto src = guarded(c.src, side);
            // Sized to the result and not to the source, so copying the source whole and
            // shortening it afterwards would overrun the destination. For the rows with an empty
            // result the pointer must still not be null.
            auto dst = output(c.want.size(), side);
            ASSERT_EQ(zelsRemove_8u(src->data(), int32_t(c.src.size()), dst->data(), c.at, c.count), zelOk);
            EXPECT_EQ(text(dst->data(), dst->size()), c.want) << c.src << " at " << c.at << " count " << c.count;
            EXPECT_TRUE(dst->slackIntact());
        }
    }
}

// The tail moves down over the removed range and nothing is cleared. "hello world" without its
// first 6 bytes leaves the length at 5 and the buffer reading "world world": the moved "world",
// then the old bytes from offset 5 on. A copy that rounds up past the new length would change
// those.
TEST(Remove, InPlaceKeepsTheBytesBeyondTheNewLength) {
    for (const RemoveCase& c : kRemoveCases) {
        for (GuardBuffer::Side side : kSides) {
            auto buf = guarded(c.src, side);
            int32_t len = int32_t(c.src.size());
            ASSERT_EQ(zelsRemove_8u_I(buf->data(), &len, c.at, c.count), zelOk);
            // Stops the test on a wrong length, because the comparisons below use it as an offset
            // and a size in the buffer.
            ASSERT_EQ(len, int32_t(c.want.size()));
            EXPECT_EQ(text(buf->data(), size_t(len)), c.want) << c.src << " at " << c.at << " count " << c.count;
            // The moved tail ends at the new length; what lies past it is the
            // end of the old string, untouched.
            EXPECT_EQ(text(buf->data() + len, c.src.size() - size_t(len)), c.src.substr(size_t(len)));
        }
    }
}

// ---------------------------------------------------------------------------
// Joining

TEST(Concat, TwoStrings) {
    // The expected text is joined with std::string from the same two parts. Rows with one or both
    // sides empty, and one beginning with a zero byte, show that the lengths alone decide what is
    // copied.
    struct Row {
        std::string_view a, b;
    };
    const Row rows[] = {{"foo", "bar"}, {"", "bar"}, {"foo", ""}, {"", ""}, {std::string_view("\0", 1), "x"}};
    for (const Row& r : rows) {
        for (GuardBuffer::Side side : kSides) {
            auto a = guarded(r.a, side);
            auto b = guarded(r.b, side);
            auto dst = output(r.a.size() + r.b.size(), side);
            ASSERT_EQ(zelsConcat_8u(a->data(), int32_t(r.a.size()), b->data(), int32_t(r.b.size()), dst->data()), zelOk);
            EXPECT_EQ(text(dst->data(), dst->size()), std::string(r.a) + std::string(r.b));
        }
    }
}

// A list of strings held in guarded buffers, with the pointer and length
// arrays the list functions take.
struct StringList {
    // Owns the bytes that ptrs points to, so the list must outlive the call. Each GuardBuffer is
    // held by pointer, so growth of this vector moves the owners but not the buffers, and the
    // addresses already taken stay valid.
    std::vector<std::unique_ptr<GuardBuffer>> buffers;
    std::vector<const uint8_t*> ptrs;
    // Parallel to ptrs, one length per string. Tests may overwrite single entries of either array
    // to make an element fail.
    std::vector<int32_t> lens;

    StringList(const std::vector<std::string_view>& parts, GuardBuffer::Side side) {
        for (std::string_view p : parts) {
            buffers.push_back(guarded(p, side));
            ptrs.push_back(buffers.back()->data());
            lens.push_back(int32_t(p.size()));
        }
    }
    int32_t count() const { return int32_t(ptrs.size()); }
};

// A list of n strings gets n - 1 separators, also around empty strings: two empty strings join to
// "," and three to ",,". Separators inside the strings are copied as they are, so "," and "," join
// to ",,,".
TEST(Concat, Lists) {
    struct Row {
        std::vector<std::string_view> parts;
        std::string_view joined, joinedWithComma;
    };
    const Row rows[] = {
        {{"one"}, "one", "one"},                         // one string: no separator
        {{"ab", "", "cde"}, "abcde", "ab,,cde"},         // 2 + 1 + 0 + 1 + 3 = 7 bytes
        {{"", ""}, "", ","},
        {{"", "", ""}, "", ",,"},
        {{"x", "y", "z", "w"}, "xyzw", "x,y,z,w"},
        {{",", ","}, ",,", ",,,"},
    };
    for (const Row& r : rows) {
        for (GuardBuffer::Side side : kSides) {
            StringList list(r.parts, side);
            auto dst = output(r.joined.size(), side);
            ASSERT_EQ(zelsConcat_8u_D2L(list.ptrs.data(), list.lens.data(), list.count(), dst->data()), zelOk);
            EXPECT_EQ(text(dst->data(), dst->size()), r.joined);
            // The exact size leaves no room for a separator after the last string, so one written
            // there and taken back would be noticed too.
            auto dstC = output(r.joinedWithComma.size(), side);
            ASSERT_EQ(zelsConcatC_8u_D2L(list.ptrs.data(), list.lens.data(), list.count(), ',', dstC->data()), zelOk);
            EXPECT_EQ(text(dstC->data(), dstC->size()), r.joinedWithComma);
        }
    }
}

// An element is checked only when reached: the strings before a failing
// one are in dst, nothing after them.
TEST(Concat, ListStopsAtAFailingElement) {
    struct Row {
        const char* what;
        int badIndex;
        bool nullPtr; // else a negative length
        ZelResult want;
        // What dst holds after the failure. The form with a separator must not end in one: with
        // the second length negative it leaves "ab" and not "ab,", so the separator may be written
        // only after the next element has passed its check.
        std::string_view joined, joinedWithComma;
    };
    const Row rows[] = {
        {"null third element", 2, true, zelErrNullPtr, "abcd", "ab,cd"},
        {"negative third length", 2, false, zelErrLength, "abcd", "ab,cd"},
        {"null first element", 0, true, zelErrNullPtr, "", ""},
        {"negative second length", 1, false, zelErrLength, "ab", "ab"},
    };
    for (const Row& r : rows) {
        // The strings after the failing one are valid, so if the function skipped the bad element
        // and went on, "gh" would show up in dst.
        StringList list({"ab", "cd", "ef", "gh"}, GuardBuffer::kEnd);
        if (r.nullPtr) {
            list.ptrs[size_t(r.badIndex)] = nullptr;
            list.lens[size_t(r.badIndex)] = 0; // a null element fails even when empty
        } else {
            // The pointer stays valid here, so the length is the only reason for the failure.
            list.lens[size_t(r.badIndex)] = -1;
        }
        uint8_t dst[16];
        std::memset(dst, kSentinel, sizeof dst);
        EXPECT_EQ(zelsConcat_8u_D2L(list.ptrs.data(), list.lens.data(), 4, dst), r.want) << r.what;
        EXPECT_EQ(text(dst, r.joined.size()), r.joined) << r.what;
        EXPECT_TRUE(allSentinel(dst + r.joined.size(), sizeof dst - r.joined.size())) << r.what;

        // The first call has already written its part of the list, so dst is refilled before the
        // second result is checked.
        std::memset(dst, kSentinel, sizeof dst);
        EXPECT_EQ(zelsConcatC_8u_D2L(list.ptrs.data(), list.lens.data(), 4, ',', dst), r.want) << r.what;
        EXPECT_EQ(text(dst, r.joinedWithComma.size()), r.joinedWithComma) << r.what;
        EXPECT_TRUE(allSentinel(dst + r.joinedWithComma.size(), sizeof dst - r.joinedWithComma.size())) << r.what;
    }
}

// ---------------------------------------------------------------------------
// Split

struct SplitCase {
    const char* what;
    std::string_view src;
    // One capacity per buffer; the number of entries is also the buffer count given to the call.
    std::vector<int32_t> caps;
    ZelResult want;
    // Its size is the count the call must report. A cut part is listed as stored, not as it stood
    // in the source.
    std::vector<std::string_view> parts; // the bytes written, one per buffer used
};

// In ",a,,b," the separators at 0, 2, 3 and 5 end the parts "", "a", "" and "b"; no text follows
// the last one, so there is no fifth part. A cut part loses its rest: "abcdef" in 3 bytes gives
// "abc", and the next part starts after the separator. Running out of buffers is a warning only if
// text remains, so "ab," fits one buffer and "ab,c" does not.
const SplitCase kSplitCases[] = {
    {"empty parts at the start and between", ",a,,b,", {4, 4, 4, 4, 4}, zelOk, {"", "a", "", "b"}},
    {"buffers run out", ",a,,b,", {4, 4}, zelWrnSplitIncomplete, {"", "a"}},
    {"no separator", "ab", {4, 4}, zelOk, {"ab"}},
    {"part cut to capacity", "abcdef,g", {3, 5}, zelWrnPartTruncated, {"abc", "g"}},
    {"incomplete replaces truncated", "abcdef,g", {3}, zelWrnSplitIncomplete, {"abc"}},
    {"empty string", "", {4}, zelOk, {}},
    {"only a separator", ",", {4, 4}, zelOk, {""}},
    {"trailing separator uses no buffer", "a,b,", {4, 4}, zelOk, {"a", "b"}},
    {"exactly as many parts as buffers", "a,b", {4, 4}, zelOk, {"a", "b"}},
    {"one buffer, separator last", "ab,", {4}, zelOk, {"ab"}},
    {"one buffer, more text", "ab,c", {4}, zelWrnSplitIncomplete, {"ab"}},
    {"zero capacity", "ab,c", {0, 4}, zelWrnPartTruncated, {"", "c"}},
    {"part exactly at capacity", "abc,de", {3, 2}, zelOk, {"abc", "de"}},
    {"zero bytes are ordinary", std::string_view("a\0,\0", 4), {4, 4}, zelOk,
     {std::string_view("a\0", 2), std::string_view("\0", 1)}},
};

TEST(Split, Table) {
    for (const SplitCase& c : kSplitCases) {
        for (GuardBuffer::Side side : kSides) {
            auto src = guarded(c.src, side);
            std::vector<std::unique_ptr<GuardBuffer>> bufs;
            std::vector<uint8_t*> list;
            for (int32_t cap : c.caps) {
                bufs.push_back(output(size_t(cap), side));
                list.push_back(bufs.back()->data());
            }
            // The call replaces capacities with part lengths, so each side works on a fresh copy
            // and the table keeps the capacities for the checks below.
            std::vector<int32_t> lens = c.caps;
            // Number of buffers on entry, number of parts on return.
            int32_t num = int32_t(c.caps.size());
            ASSERT_EQ(zelsSplitC_8u_D2L(src->data(), int32_t(c.src.size()), ',', list.data(), lens.data(), &num), c.want)
                << c.what;
            ASSERT_EQ(num, int32_t(c.parts.size())) << c.what;
            for (size_t i = 0; i < c.caps.size(); ++i) {
                if (i < c.parts.size()) {
                    EXPECT_EQ(lens[i], int32_t(c.parts[i].size())) << c.what << " part " << i;
                    EXPECT_EQ(text(list[i], c.parts[i].size()), c.parts[i]) << c.what << " part " << i;
                    // The bytes between the end of the part and the capacity must be untouched: no
                    // terminating zero is added and no block copy runs over.
                    EXPECT_TRUE(allSentinel(list[i] + c.parts[i].size(), size_t(c.caps[i]) - c.parts[i].size()));
                } else {
                    // Buffers past the parts are neither examined nor written.
                    EXPECT_EQ(lens[i], c.caps[i]) << c.what << " buffer " << i;
                    EXPECT_TRUE(allSentinel(list[i], size_t(c.caps[i]))) << c.what << " buffer " << i;
                }
            }
        }
    }
}

// A failing element stops the split: the parts before it and their lengths
// are written, the count and everything from the failing buffer on are not.
TEST(Split, StopsAtAFailingElement) {
    // The source has four parts for four buffers, and the third buffer is the bad one, so there
    // are good elements on both sides of the failure.
    struct Row {
        const char* what;
        bool nullBuffer; // else a negative capacity
        ZelResult want;
    };
    const Row rows[] = {{"null third buffer", true, zelErrNullPtr}, {"negative third capacity", false, zelErrLength}};
    for (const Row& r : rows) {
        const std::string_view src = "ab,c,de,f";
        uint8_t b[4][4];
        std::memset(b, kSentinel, sizeof b);
        // The storage b[2] exists even when its pointer is replaced by null, so the check at the
        // end can look at it in both rows.
        uint8_t* list[4] = {b[0], b[1], r.nullBuffer ? nullptr : b[2], b[3]};
        int32_t lens[4] = {4, 4, r.nullBuffer ? 4 : -1, 4};
        int32_t num = 4;
        EXPECT_EQ(zelsSplitC_8u_D2L(reinterpret_cast<const uint8_t*>(src.data()), int32_t(src.size()), ',', list, lens,
                                    &num),
                  r.want)
            << r.what;
        // The count still says 4 although two parts were stored. After an error a caller cannot
        // read the number of finished parts from it.
        EXPECT_EQ(num, 4) << r.what;
        EXPECT_EQ(lens[0], 2);
        EXPECT_EQ(lens[1], 1);
        EXPECT_EQ(lens[2], r.nullBuffer ? 4 : -1);
        EXPECT_EQ(lens[3], 4);
        EXPECT_EQ(text(b[0], 2), "ab");
        EXPECT_EQ(text(b[1], 1), "c");
        EXPECT_TRUE(allSentinel(b[0] + 2, 2) && allSentinel(b[1] + 1, 3));
        EXPECT_TRUE(allSentinel(b[2], 4) && allSentinel(b[3], 4)) << r.what;
    }
}

// The count is caller memory read on every pass; here it shares storage with
// the first length, which the first part rewrites from 3 to 1.
TEST(Split, CountIsReadOnEveryPass) {
    // The first pass reads capacity 3 and stores "a"; its length 1 replaces the 3, and with it the
    // count. One buffer is now used and the count is 1, so the split ends with "b,c" left over. A
    // count read once at entry would stay 3, fill all three buffers and return zelOk.
    const std::string_view src = "a,b,c";
    uint8_t b[3][4];
    std::memset(b, kSentinel, sizeof b);
    uint8_t* list[3] = {b[0], b[1], b[2]};
    int32_t lens[3] = {3, 4, 4};
    EXPECT_EQ(zelsSplitC_8u_D2L(reinterpret_cast<const uint8_t*>(src.data()), int32_t(src.size()), ',', list, lens,
                                &lens[0]),
              zelWrnSplitIncomplete);
    EXPECT_EQ(lens[0], 1); // the part length, then the count written over it
    EXPECT_EQ(text(b[0], 1), "a");
    EXPECT_TRUE(allSentinel(b[1], 4));
}

// Long parts around the vector sizes of the byte scan, cut at every place.
TEST(Split, LongPartsMatchAPlainCut) {
    // The fixed seed makes a failing string come back on every run.
    std::mt19937 rng(20240601);
    for (int32_t n = 0; n <= 300; n += 7) {
        std::string s(size_t(n), 'x');
        // About one byte in three is a separator, so neighbouring separators and separators at
        // either end turn up often. The second random number is drawn only for the other bytes.
        for (char& ch : s) ch = "xy|"[rng() % 3 == 0 ? 2 : rng() % 2];
        // The parts a plain loop cuts.
        std::vector<std::string> want;
        size_t at = 0;
        // Follows the same rule as the library: a separator ends a part, and nothing after the
        // last one means no further part. "x||y|" gives "x", "" and "y"; then at is 5, the size,
        // and the loop stops.
        while (at < s.size()) {
            size_t k = s.find('|', at);
            if (k == std::string::npos) k = s.size();
            want.push_back(s.substr(at, k - at));
            at = k + 1;
        }
        auto src = guarded(s, GuardBuffer::kEnd);
        // One buffer more than there are parts, so a part too many would show in the count. It
        // also keeps the count at 1 for the empty string, where 0 would be refused. The n + 1
        // bytes hold the whole text, so no part can be cut.
        std::vector<std::vector<uint8_t>> store(want.size() + 1, std::vector<uint8_t>(size_t(n) + 1));
        std::vector<uint8_t*> list;
        for (auto& v : store) list.push_back(v.data());
        std::vector<int32_t> lens(store.size(), n + 1);
        int32_t num = int32_t(store.size());
        ASSERT_EQ(zelsSplitC_8u_D2L(src->data(), n, '|', list.data(), lens.data(), &num), zelOk) << s;
        ASSERT_EQ(num, int32_t(want.size())) << s;
        for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(text(list[i], size_t(lens[i])), want[i]) << s;
    }
}

// ---------------------------------------------------------------------------
// Byte replacement

struct ReplaceKernel {
    const char* name;
    // Arguments are source, destination, length, the value to replace and its replacement. The two
    // pointers may be equal.
    void (*fn)(const uint8_t*, uint8_t*, int32_t, uint8_t, uint8_t);
    // The instruction set the function needs; it must not be called on a processor without it.
    zel::IsaLevel level;
};

// Gives the export the argument order of the kernels' table. Its status is dropped there because
// the kernels return nothing; a refused call would still be noticed, as the destination would keep
// its sentinels.
ZelResult publicReplace(const uint8_t* s, uint8_t* d, int32_t n, uint8_t o, uint8_t v) {
    return zelsReplaceC_8u(s, d, n, o, v);
}

// The export has to stay the last entry, since the test at every level picks it with back(). It is
// listed with the lowest level because the export itself can be called at any of them.
const ReplaceKernel kAllReplaceKernels[] = {
    {"sse2", zel::sse2::replaceC, zel::IsaLevel::Sse2},
    {"avx2", zel::avx2::replaceC, zel::IsaLevel::Avx2},
    {"avx512", zel::avx512::replaceC, zel::IsaLevel::Avx512},
    {"export", [](const uint8_t* s, uint8_t* d, int32_t n, uint8_t o, uint8_t v) { (void)publicReplace(s, d, n, o, v); },
     zel::IsaLevel::Sse2},
};
const std::vector<ReplaceKernel> kReplaceKernels = zeltest::runnable("replace", kAllReplaceKernels);

// Each row runs twice, first into a separate buffer and then onto its own source. The order
// matters, because the second run overwrites the input.
TEST(ReplaceC, Table) {
    struct Row {
        std::string_view src;
        char from, to;
        std::string_view want;
    };
    // The row with zero as the old value shows that zero bytes are data and do not end the text: 3
    // bytes go in and "-a-" comes out. In the row where 'a' replaces 'a' the destination must
    // still receive all bytes, so skipping the work for equal values would be wrong.
    const Row rows[] = {
        {"a.b.c", '.', '/', "a/b/c"},
        {"....", '.', 'x', "xxxx"},
        {"abc", 'z', 'y', "abc"},
        {"abcabc", 'a', 'a', "abcabc"}, // the same value: a copy
        {std::string_view("\0a\0", 3), '\0', '-', "-a-"},
        {"", 'a', 'b', ""},
    };
    for (const Row& r : rows) {
        for (GuardBuffer::Side side : kSides) {
            auto src = guarded(r.src, side);
            auto dst = output(r.src.size(), side);
            ASSERT_EQ(zelsReplaceC_8u(src->data(), dst->data(), int32_t(r.src.size()), uint8_t(r.from), uint8_t(r.to)),
                      zelOk);
            EXPECT_EQ(text(dst->data(), dst->size()), r.want);
            ASSERT_EQ(zelsReplaceC_8u(src->data(), src->data(), int32_t(r.src.size()), uint8_t(r.from), uint8_t(r.to)),
                      zelOk);
            EXPECT_EQ(text(src->data(), src->size()), r.want) << "in place";
        }
    }
}

// Every variant equals the reference at every length up to 300, every
// alignment of the source and of the destination within a 64-byte line,
// and in place, with both ends of the buffers against guard pages.
void replaceMatchesReference(const std::vector<ReplaceKernel>& kernels) {
    std::mt19937 rng(7);
    const uint8_t from = 'o', to = 'n';
    for (int32_t n = 0; n <= 300; ++n) {
        Bytes in(static_cast<size_t>(n));
        // Of the three letters 'o' is replaced, while 'n' and 'x' must pass through. An 'n' in the
        // input would reveal a kernel that exchanges the two values.
        for (uint8_t& b : in) b = "onx"[rng() % 3]; // frequent hits, and bytes already equal to the new value
        Bytes want(static_cast<size_t>(n));
        // Computed once per length, because neither the alignment nor the buffer side may change
        // the result.
        zel::scalar::replaceC(in.data(), want.data(), n, from, to);
        for (int align = 0; align < 64; ++align) {
            // The lowest bit of align picks the side for the source and the next bit the one for
            // the destination, so four steps in a row cover the four pairings.
            const GuardBuffer::Side side = kSides[align & 1];
            for (const ReplaceKernel& k : kernels) {
                GuardBuffer src(size_t(n), side, align);
                // An empty vector may return a null data pointer, so the copy is skipped for
                // length 0.
                if (!in.empty()) src.copyFrom(in.data(), in.size());
                // 37 is odd, so while align runs from 0 to 63 the destination offset takes each
                // value from 0 to 63 once, in another order than the source. For n = 0, align 1
                // gives 37 and align 2 gives 74 & 63 = 10.
                GuardBuffer dst(size_t(n), kSides[(align >> 1) & 1], (align * 37 + n) & 63);
                dst.fill(kSentinel);
                k.fn(src.data(), dst.data(), n, from, to);
                ASSERT_EQ(Bytes(dst.data(), dst.end()), want) << k.name << " n=" << n << " align=" << align;
                ASSERT_TRUE(dst.slackIntact()) << k.name << " n=" << n << " align=" << align;
                // Must come before the run in place, which needs the original bytes and then
                // overwrites them.
                ASSERT_EQ(Bytes(src.data(), src.end()), in) << k.name << " wrote to its source";
                k.fn(src.data(), src.data(), n, from, to);
                ASSERT_EQ(Bytes(src.data(), src.end()), want) << k.name << " in place n=" << n << " align=" << align;
                ASSERT_TRUE(src.slackIntact()) << k.name << " in place n=" << n << " align=" << align;
            }
        }
    }
}

TEST(ReplaceC, KernelsMatchTheReference) { replaceMatchesReference(kReplaceKernels); }

// The export with the library forced to every level the processor has.
TEST(ReplaceC, ExportAtEveryLevelMatchesTheReference) {
    // The level is not used in the function because it is already in force when forEachLevel calls
    // it. Only the export is run, as the kernels are called directly and do not depend on the
    // chosen level.
    zeltest::forEachLevel("replace export", [](zel::IsaLevel) { replaceMatchesReference({kReplaceKernels.back()}); });
}

} // namespace
