// Fuzz target for the editing exports: zelsInsert_8u (also with dst equal
// to src), zelsInsert_8u_I, zelsRemove_8u, zelsRemove_8u_I, zelsConcat_8u
// and zelsReplaceC_8u (separate and in place). Positions and lengths come
// from the input and sometimes lie outside their ranges or a pointer is
// null; a plain model of the argument checks gives the expected status.
// Destinations have room beyond the result and are filled with 0xCD: the
// result must equal the model's bytes and every byte past it must still
// hold 0xCD; an error must leave the whole destination as it was.
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "strings/edit.h"

using zelfuzz::Choices;
using zelfuzz::Region;

namespace {

// Where the input puts a position: mostly inside the string, sometimes just
// outside or far away (negative or near the top of the range).
int32_t position(Choices& c, int32_t len) {
    // One byte picks the class of position, and a second draw is made just for a non-empty string
    // in the first class. For len 10 the classes give 0 to 10, 11 to 14, -1 to -4, and 0x7FFFFFF5
    // to 0x7FFFFFFF; the last starts at b = 245, whose low four bits are 5. len itself counts as
    // inside because an insert there appends.
    const uint8_t b = c.byte();
    if (b < 200) return len ? int32_t(c.u32() % uint32_t(len + 1)) : 0;
    if (b < 230) return len + 1 + int32_t(b & 3);
    if (b < 245) return -1 - int32_t(b & 3);
    return int32_t(0x7FFFFFF0 + (b & 15));
}

std::string str(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Draws happen in a fixed order, so moving or adding one gives saved inputs a different
    // meaning. The strings come after the lengths and take as much input as they can use, so a
    // short input leaves zeros for the later Region draws, which means kEnd with offset 0.
    Choices c(data, size);
    zelfuzz::KernelChoice kernels(c);
    const uint8_t op = c.byte() % 7;
    // Bits 0x20, 0x40 and 0x80 are read again by the remove and replace cases. A value with one of
    // them set is at least 32, so those variants are not combined with a null pointer or a negated
    // length.
    const uint8_t broken = c.byte(); // below 24: one pointer null or one length negative
    const int32_t srcLen = c.length(20000);
    const int32_t otherLen = c.length(5000);
    const int32_t extra = int32_t(c.byte() % 40);
    int32_t start = position(c, srcLen);
    int32_t count = position(c, srcLen); // removeLen
    const uint8_t oldVal = c.byte(), newVal = c.byte();
    const std::string src = c.bytes(size_t(srcLen)), other = c.bytes(size_t(otherLen));
    // Parity selects the kind of fault and the remainder by 3 the argument: 7 is odd with
    // remainder 1, so the second pointer choice becomes null; 8 is even with remainder 2, so start
    // turns negative.
    const bool nullPtr = broken < 24 && (broken & 1);
    const bool negLen = broken < 24 && !(broken & 1);
    const int which = broken % 3;

    std::string want;       // expected destination contents from offset 0
    ZelResult expect = zelOk;
    bool mayLeaveUntouched = false; // insertLen 0: copying the source is optional
    ZelResult st;
    int32_t sLen = srcLen, oLen = otherLen;
    // -1 - x is negative even for x = 0, where plain negation would stay a valid length. srcLen
    // and otherLen keep their values, since the buffers are sized from them.
    if (negLen && which == 0) sLen = -1 - srcLen;
    if (negLen && which == 1) oLen = -1 - otherLen;
    // Masking first keeps the result in -256 to -1 whatever position returned: -3 & 0xFF is 253,
    // which gives -254.
    if (negLen && which == 2) start = -1 - (start & 0xFF);

    switch (op) {
    case 0:   // zelsInsert_8u, separate destination
    case 1: { // zelsInsert_8u with dst == src
        const bool same = op == 1;
        Region ins(other, c);
        const size_t room = size_t(srcLen) + size_t(otherLen) + size_t(extra);
        Region d(room, c);
        Region s(src, c);
        if (same) std::memcpy(d.data(), src.data(), src.size());
        const uint8_t* sp = same ? d.data() : s.data();
        const uint8_t* ip = ins.data();
        uint8_t* dp = d.data();
        if (nullPtr) {
            // A null pointer takes precedence: start may be out of range at the same time, and the
            // expected status is still zelErrNullPtr. start equal to sLen passes the length test
            // below and means appending.
            expect = zelErrNullPtr;
            if (which == 0) sp = nullptr;
            else if (which == 1) ip = nullptr;
            else dp = nullptr;
        } else if (sLen < 0 || oLen < 0 || start < 0 || start > sLen) expect = zelErrLength;
        // Taken after the copy above, so that it records the source bytes in the dst == src form
        // as well as the fill.
        const std::string before = str(d.data(), room);
        st = zelsInsert_8u(sp, sLen, ip, oLen, dp, start);
        ZF_CHECK(st == expect, "zelsInsert_8u: status %d, expected %d", st, expect);
        if (st != zelOk) {
            ZF_CHECK(str(d.data(), room) == before, "zelsInsert_8u: error %d but the destination changed", st);
            return 0;
        }
        if (otherLen == 0) {
            // With nothing to insert, two outcomes pass: the destination begins with src, or all
            // of its room bytes are as before the call.
            mayLeaveUntouched = true;
            want = src;
        } else {
            // Inserting "XY" at 1 into "abcd" gives "a" + "XY" + "bcd". Reaching this line means
            // the status was the predicted zelOk, so start lies in 0 to srcLen and substr cannot
            // throw.
            want = src.substr(0, size_t(start)) + other + src.substr(size_t(start));
        }
        const std::string got = str(d.data(), want.size());
        const bool untouched = str(d.data(), room) == before;
        ZF_CHECK(got == want || (mayLeaveUntouched && untouched), "zelsInsert_8u%s at %d: got %s, expected %s",
                 same ? " (dst = src)" : "", start, zelfuzz::hex(got.data(), got.size()).c_str(),
                 zelfuzz::hex(want.data(), want.size()).c_str());
        ZF_CHECK(d.firstChanged(want.size(), room) < 0, "zelsInsert_8u wrote past the result (byte %ld)",
                 d.firstChanged(want.size(), room));
        ZF_CHECK(same || s.holds(src), "zelsInsert_8u changed its source");
        ZF_CHECK(ins.holds(other), "zelsInsert_8u changed the inserted string");
        return 0;
    }
    case 2: { // zelsInsert_8u_I
        Region ins(other, c);
        const size_t room = size_t(srcLen) + size_t(otherLen) + size_t(extra);
        Region d(room, c);
        std::memcpy(d.data(), src.data(), src.size());
        // The length goes in and out through np; keeping it in n lets the error path test that it
        // still equals sLen, even when sLen is negative.
        int32_t n = sLen;
        const uint8_t* ip = ins.data();
        uint8_t* dp = d.data();
        int32_t* np = &n;
        if (nullPtr) {
            expect = zelErrNullPtr;
            if (which == 0) ip = nullptr;
            else if (which == 1) dp = nullptr;
            else np = nullptr;
        } else if (oLen < 0 || n < 0 || start < 0 || start > n) {
            expect = zelErrLength;
        }
        const std::string before = str(d.data(), room);
        st = zelsInsert_8u_I(ip, oLen, dp, np, start);
        ZF_CHECK(st == expect, "zelsInsert_8u_I: status %d, expected %d", st, expect);
        if (st != zelOk) {
            ZF_CHECK(str(d.data(), room) == before && n == sLen, "zelsInsert_8u_I: error %d but memory changed", st);
            return 0;
        }
        // No untouched alternative is needed here: the string already sits in the destination, so
        // an empty insert must leave src and its length as the result.
        want = otherLen == 0 ? src : src.substr(0, size_t(start)) + other + src.substr(size_t(start));
        ZF_CHECK(n == int32_t(want.size()), "zelsInsert_8u_I: length %d, expected %zu", n, want.size());
        ZF_CHECK(str(d.data(), want.size()) == want, "zelsInsert_8u_I at %d of %d: wrong bytes", start, srcLen);
        ZF_CHECK(d.firstChanged(want.size(), room) < 0, "zelsInsert_8u_I wrote past the new length");
        ZF_CHECK(ins.holds(other), "zelsInsert_8u_I changed the inserted string");
        return 0;
    }
    case 3:   // zelsRemove_8u
    case 4: { // zelsRemove_8u_I
        const bool inPlace = op == 4;
        // The remove calls have no second string, so the fault that negates otherLen elsewhere is
        // applied to the count here. When the 0x80 bit trims the count, srcLen 10 and start 4 give
        // a modulus of 7: a count of 9 becomes 2, and 6 removes the whole tail.
        int32_t removeLen = negLen && which == 1 ? -1 - (count & 0xFF) : count;
        // Mostly ranges that fit: the count is cut to what follows start.
        if (!negLen && removeLen >= 0 && start >= 0 && start <= srcLen && (broken & 0x80))
            removeLen = removeLen % (srcLen - start + 1);
        const size_t room = size_t(srcLen) + size_t(extra);
        Region d(room, c);
        Region s(src, c);
        if (inPlace) std::memcpy(d.data(), src.data(), src.size());
        int32_t n = sLen;
        const uint8_t* sp = s.data();
        uint8_t* dp = d.data();
        int32_t* np = &n;
        if (nullPtr) {
            expect = zelErrNullPtr;
            if (inPlace && which == 0) dp = nullptr;
            else if (inPlace) np = nullptr;
            else if (which == 0) sp = nullptr;
            else dp = nullptr;
        } else if (removeLen < 0 || start < 0 || int64_t(start) + removeLen > sLen) {
            // The sum is taken in 64 bits because start and count can each be close to the int32_t
            // maximum. A negative sLen needs no test of its own: once start and removeLen are
            // known to be non-negative, their sum is already greater than it.
            expect = zelErrLength;
        }
        const std::string before = str(d.data(), room);
        st = inPlace ? zelsRemove_8u_I(dp, np, start, removeLen) : zelsRemove_8u(sp, sLen, dp, start, removeLen);
        const char* name = inPlace ? "zelsRemove_8u_I" : "zelsRemove_8u";
        ZF_CHECK(st == expect, "%s (start %d, count %d, length %d): status %d, expected %d", name, start, removeLen,
                 sLen, st, expect);
        if (st != zelOk) {
            ZF_CHECK(str(d.data(), room) == before && n == sLen, "%s: error %d but memory changed", name, st);
            return 0;
        }
        want = src.substr(0, size_t(start)) + src.substr(size_t(start) + size_t(removeLen));
        ZF_CHECK(str(d.data(), want.size()) == want, "%s (start %d, count %d, length %d): wrong bytes", name, start,
                 removeLen, srcLen);
        if (inPlace) {
            // The in-place buffer still has old string bytes behind the new end, so they are
            // compared with the snapshot and not with the fill: removing 3 bytes at 2 from
            // "abcdef" must leave "abfdef" and report length 3.
            ZF_CHECK(n == int32_t(want.size()), "%s: length %d, expected %zu", name, n, want.size());
            // The bytes after the new length keep what they held.
            ZF_CHECK(str(d.data() + want.size(), room - want.size()) == before.substr(want.size()),
                     "%s changed bytes after the new length", name);
        } else {
            ZF_CHECK(d.firstChanged(want.size(), room) < 0, "%s wrote past the result", name);
            ZF_CHECK(s.holds(src), "%s changed its source", name);
        }
        return 0;
    }
    case 5: { // zelsConcat_8u
        Region a(src, c), b(other, c);
        const size_t room = size_t(srcLen) + size_t(otherLen) + size_t(extra);
        Region d(room, c);
        const uint8_t* ap = a.data();
        const uint8_t* bp = b.data();
        uint8_t* dp = d.data();
        if (nullPtr) {
            expect = zelErrNullPtr;
            if (which == 0) ap = nullptr;
            else if (which == 1) bp = nullptr;
            else dp = nullptr;
        } else if (sLen < 0 || oLen < 0) {
            // start is not an argument of this call, so a run where the fault fell on start keeps
            // both lengths valid and must succeed.
            expect = zelErrLength;
        }
        st = zelsConcat_8u(ap, sLen, bp, oLen, dp);
        ZF_CHECK(st == expect, "zelsConcat_8u: status %d, expected %d", st, expect);
        if (st != zelOk) {
            ZF_CHECK(d.firstChanged(0, room) < 0, "zelsConcat_8u: error %d but the destination changed", st);
            return 0;
        }
        want = src + other;
        ZF_CHECK(str(d.data(), want.size()) == want, "zelsConcat_8u (%d + %d bytes): wrong bytes", srcLen, otherLen);
        ZF_CHECK(d.firstChanged(want.size(), room) < 0, "zelsConcat_8u wrote past the result");
        ZF_CHECK(a.holds(src) && b.holds(other), "zelsConcat_8u changed a source");
        return 0;
    }
    default: { // zelsReplaceC_8u, separate or in place
        const bool inPlace = broken & 0x40;
        Region s(src, c);
        const size_t room = size_t(srcLen) + size_t(extra);
        Region d(room, c);
        const uint8_t* sp = s.data();
        uint8_t* dp = inPlace ? s.data() : d.data();
        if (nullPtr) {
            expect = zelErrNullPtr;
            if (which == 0) sp = nullptr;
            else dp = nullptr;
        } else if (sLen < 0) {
            expect = zelErrLength;
        }
        // Taking the byte from src itself guarantees at least one match, while oldVal may not
        // occur in the string. srcLen must be non-zero for this, as the remainder by src.size()
        // would otherwise divide by zero.
        const uint8_t from = (broken & 0x20) && srcLen ? uint8_t(src[size_t(c.u32()) % src.size()]) : oldVal;
        st = zelsReplaceC_8u(sp, dp, sLen, from, newVal);
        ZF_CHECK(st == expect, "zelsReplaceC_8u: status %d, expected %d", st, expect);
        if (st != zelOk) {
            ZF_CHECK(d.firstChanged(0, room) < 0 && s.holds(src), "zelsReplaceC_8u: error %d but memory changed", st);
            return 0;
        }
        want = src;
        // The expected bytes come from the scalar reference, and the loop after it checks that
        // reference byte by byte, so an error there is reported apart from one in the export.
        zel::scalar::replaceC(reinterpret_cast<const uint8_t*>(src.data()), reinterpret_cast<uint8_t*>(want.data()),
                              srcLen, from, newVal);
        for (size_t i = 0; i < src.size(); ++i)
            ZF_CHECK(uint8_t(want[i]) == (uint8_t(src[i]) == from ? newVal : uint8_t(src[i])), "reference wrong at %zu", i);
        Region& out = inPlace ? s : d;
        ZF_CHECK(str(out.data(), want.size()) == want, "zelsReplaceC_8u%s (%d bytes): wrong bytes", inPlace ? " in place" : "",
                 srcLen);
        // In place the string fills its region exactly, which leaves firstChanged no bytes to look
        // at, so that form relies on slackIntact.
        ZF_CHECK(out.slackIntact(), "zelsReplaceC_8u wrote past the string");
        if (!inPlace) {
            ZF_CHECK(d.firstChanged(want.size(), room) < 0, "zelsReplaceC_8u wrote past the result");
            ZF_CHECK(s.holds(src), "zelsReplaceC_8u changed its source");
        }
        return 0;
    }
    }
}
