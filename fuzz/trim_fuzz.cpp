// Fuzz target for the five trims: zelsTrimC_8u (separate destination and
// dst equal to src), zelsTrimC_8u_I, zelsTrimCAny_8u, zelsTrimStartCAny_8u
// and zelsTrimEndCAny_8u, with both set-trim kernels (the core-library
// answer the input picks) and sets of 0 to 300 bytes. The kept range must
// equal a plain scan's and the scalar reference's; the destination holds
// exactly the kept bytes and 0xCD after them; an error writes nothing.
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "strings/trim.h"

using zelfuzz::Choices;
using zelfuzz::Out32;
using zelfuzz::Region;

namespace {
// Copies the bytes by count, so zero bytes inside the data take part in the comparisons below.
std::string str(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Choices c(data, size);
    zelfuzz::KernelChoice kernels(c);
    const uint8_t op = c.byte() % 6; // 0 TrimC, 1 TrimC dst = src, 2 TrimC_I, 3 both, 4 start, 5 end
    const uint8_t broken = c.byte();
    // The single-byte functions get a set of length 1, so set[0] can serve as their trim byte and
    // one membership scan covers all six cases.
    const int32_t setLen = op >= 3 ? c.length(300) : 1;
    const std::string set = c.bytes(size_t(setLen));
    const int32_t len = c.length(20000);
    std::string src = c.bytes(size_t(len));
    // Runs of trimmable bytes at both ends, of input-chosen lengths.
    const int32_t head = c.length(400), tail = c.length(400);
    // Skipped for an empty set, which has no byte to pick: the modulo by set.size() would divide
    // by zero.
    if (!set.empty()) {
        std::string h, t;
        for (int32_t i = 0; i < head; ++i) h += set[size_t(c.byte()) % set.size()];
        for (int32_t i = 0; i < tail; ++i) t += set[size_t(c.byte()) % set.size()];
        src = h + src + t;
    }
    // Taken after the runs are joined on, so n can reach 20000 + 400 + 400 = 20800.
    const int32_t n = int32_t(src.size());
    // Indexed through uint8_t because char may be signed: byte 0xE9 would otherwise become index
    // -23.
    bool member[256] = {};
    for (char m : set) member[uint8_t(m)] = true;
    const bool fromStart = op != 5, fromEnd = op != 4;
    // The plain scan keeps [b, e). For "xxabx" with set "x", trimming both ends gives [2, 4) "ab",
    // start only [2, 5) "abx", end only [0, 4) "xxab".
    int32_t b = 0, e = n;
    if (fromStart)
        while (b < n && member[uint8_t(src[size_t(b)])]) ++b;
    if (fromEnd)
        while (e > b && member[uint8_t(src[size_t(e - 1)])]) --e;
    // A wholly trimmed text leaves the start scan at b = e = n; the empty range is put in the form
    // [0, 0) so that it can be compared with the reference field by field.
    if (b == e) b = e = 0;
    const std::string want = src.substr(size_t(b), size_t(e - b));
    const auto* s8 = reinterpret_cast<const uint8_t*>(src.data());
    const zel::TrimRange ref = op < 3 ? zel::scalar::trimC(s8, n, uint8_t(set[0]))
                                      : zel::scalar::trimSet(s8, n, reinterpret_cast<const uint8_t*>(set.data()), setLen,
                                                             op == 3 ? zel::TrimEnds::kBoth
                                                                     : op == 4 ? zel::TrimEnds::kStart : zel::TrimEnds::kEnd);
    // Settles the expected range before the library is called, so a later mismatch points at the
    // library function.
    ZF_CHECK(ref.begin == b && ref.end == e, "scalar reference [%d, %d), plain scan [%d, %d)", ref.begin, ref.end, b, e);

    const int extra = c.byte() % 32;
    Region rs(src, c), rset(set, c);
    // The 0 to 31 spare bytes after the n needed ones give a write past the end a place to show
    // up.
    Region d(size_t(n) + size_t(extra), c);
    Out32 out;
    ZelResult st, expect = zelOk;
    static const char* const kNames[] = {"zelsTrimC_8u", "zelsTrimC_8u (dst = src)", "zelsTrimC_8u_I",
                                         "zelsTrimCAny_8u", "zelsTrimStartCAny_8u", "zelsTrimEndCAny_8u"};
    const char* name = kNames[op];
    const uint8_t ch = uint8_t(set[0]);
    // These two cases read their text from the destination, so it must be loaded first; the _I
    // call also takes its input length from out.v.
    if (op == 2 || op == 1) {
        std::memcpy(d.data(), src.data(), src.size());
        out.v = n;
    }
    // Snapshot after the loading above and before the call: the error checks compare against it.
    const std::string before = str(d.data(), d.size());
    const int32_t lenBefore = out.v;
    // Values 0 to 15 null one pointer, 16 to 23 pass a negative length, and 24 to 255 leave the
    // call valid.
    const bool nullCase = broken < 16, negCase = broken >= 16 && broken < 24;
    if (op == 0 || op == 1) {
        const uint8_t* sp = op == 1 ? d.data() : rs.data();
        uint8_t* dp = d.data();
        int32_t* lp = &out.v;
        int32_t l = n;
        if (nullCase) {
            expect = zelErrNullPtr;
            if (broken % 3 == 0) sp = nullptr;
            else if (broken % 3 == 1) dp = nullptr;
            else lp = nullptr;
        } else if (negCase) {
            // -1 - n is below zero for every n, the empty text included: 0 gives -1 and 5 gives
            // -6.
            l = -1 - n, expect = zelErrLength;
        }
        st = zelsTrimC_8u(sp, l, ch, dp, lp);
    } else if (op == 2) {
        uint8_t* dp = d.data();
        int32_t* lp = &out.v;
        if (nullCase) {
            expect = zelErrNullPtr;
            if (broken & 1) dp = nullptr;
            else lp = nullptr;
        } else if (negCase) {
            out.v = -1 - n, expect = zelErrLength;
        }
        // Read after the negative case has replaced out.v, so the check compares with the length
        // really passed in, not with lenBefore.
        const int32_t l0 = out.v;
        st = zelsTrimC_8u_I(dp, lp, ch);
        if (st != zelOk) ZF_CHECK(out.v == l0, "%s: error %d but the length changed", name, st);
    } else {
        // The three set functions share one signature, so one pointer and one block of argument
        // handling serve them all.
        auto call = op == 3 ? zelsTrimCAny_8u : op == 4 ? zelsTrimStartCAny_8u : zelsTrimEndCAny_8u;
        const uint8_t* sp = rs.data();
        const uint8_t* setp = rset.data();
        uint8_t* dp = d.data();
        int32_t* lp = &out.v;
        int32_t l = n, sl = setLen;
        if (nullCase) {
            expect = zelErrNullPtr;
            switch (broken % 4) {
            case 0: sp = nullptr; break;
            case 1: setp = nullptr; break;
            case 2: dp = nullptr; break;
            default: lp = nullptr;
            }
        } else if (negCase) {
            expect = zelErrLength;
            // One length is spoiled at a time: broken = 17 makes the text length negative, 16 the
            // set length.
            if (broken & 1) l = -1 - n;
            else sl = -1 - setLen;
        }
        st = call(sp, l, setp, sl, dp, lp);
    }
    ZF_CHECK(st == expect, "%s: status %d, expected %d", name, st, expect);
    if (st != zelOk) {
        ZF_CHECK(str(d.data(), d.size()) == before, "%s: error %d but the destination changed", name, st);
        // The in-place call is left out because its out.v may have been made negative after
        // lenBefore was saved; its own branch has compared it already.
        if (op != 2) ZF_CHECK(out.v == lenBefore, "%s: error %d but the length was written", name, st);
        return 0;
    }
    ZF_CHECK(out.v == int32_t(want.size()), "%s (%d bytes, set %d bytes): kept %d, expected %zu", name, n, setLen,
             out.v, want.size());
    ZF_CHECK(str(d.data(), want.size()) == want, "%s (%d bytes, set %d): wrong kept bytes", name, n, setLen);
    // With a separate destination, everything from the kept length on must still hold the fill,
    // including bytes that lie within the first n.
    if (op == 0 || op >= 3) {
        ZF_CHECK(d.firstChanged(want.size(), d.size()) < 0, "%s wrote past the kept bytes (byte %ld)", name,
                 d.firstChanged(want.size(), d.size()));
        ZF_CHECK(rs.holds(src) && rset.holds(set), "%s changed its input", name);
    } else {
        // In place: the bytes after the kept ones keep what they held or
        // the values the forward move left; nothing past the string changes.
        ZF_CHECK(d.firstChanged(size_t(n), d.size()) < 0, "%s wrote past the string", name);
    }
    return 0;
}
