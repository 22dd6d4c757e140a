// Fuzz target for zelsCompare_8u, zelsCompareIgnoreCaseLatin_8u and
// zelsEqual_8u: two strings against guard pages (the second often a copy of
// the first with a few bytes changed, so that differences fall anywhere,
// also past the blocks of 64), or one string against itself at an offset.
// The results must equal the scalar reference's, glibc's memcmp (sign) and
// strncasecmp (sign, strings without zero bytes); an error leaves the
// result untouched.
#include <strings.h>

#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "strings/ascii.h"
#include "strings/compare.h"

using zelfuzz::Choices;
using zelfuzz::Out32;
using zelfuzz::Region;

namespace {
int sign(int v) { return (v > 0) - (v < 0); }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Choices c(data, size);
    zelfuzz::KernelChoice kernels(c);
    const uint8_t op = c.byte() % 3;
    const uint8_t broken = c.byte();
    const uint8_t mode = c.byte();
    const int32_t len = c.length(20000);
    std::string a = c.bytes(size_t(len)), b = a;
    if (mode & 1) {
        // A few changes: a byte, or its other case.
        const int changes = 1 + (mode >> 1) % 3;
        for (int i = 0; i < changes && len > 0; ++i) {
            const size_t at = c.u32() % size_t(len);
            b[at] = (mode & 8) ? char(zel::ascii::otherCase(uint8_t(b[at]))) : char(c.byte());
        }
    } else if (mode & 2) {
        b = c.bytes(size_t(len));
    }
    Region ra(a, c), rb(b, c);
    auto call = op == 0 ? zelsCompare_8u : op == 1 ? zelsCompareIgnoreCaseLatin_8u : zelsEqual_8u;
    const char* name = op == 0 ? "zelsCompare_8u" : op == 1 ? "zelsCompareIgnoreCaseLatin_8u" : "zelsEqual_8u";
    Out32 out;
    if (broken < 16) {
        ZelResult st, want = zelErrNullPtr;
        switch (broken % 4) {
        case 0: st = call(nullptr, rb.data(), len, &out.v); break;
        case 1: st = call(ra.data(), nullptr, len, &out.v); break;
        case 2: st = call(ra.data(), rb.data(), len, nullptr); break;
        default: st = call(ra.data(), rb.data(), -1 - len, &out.v), want = zelErrLength;
        }
        ZF_CHECK(st == want && out.untouched(), "%s broken argument %d: status %d, expected %d", name, broken % 4, st, want);
        return 0;
    }
    const uint8_t* p1 = ra.data();
    const uint8_t* p2 = rb.data();
    int32_t n = len;
    if ((mode & 0x30) == 0x30 && len > 0) {
        // Overlapping: the string against itself, shifted.
        const int32_t shift = int32_t(c.u16() % uint32_t(len));
        p2 = p1 + shift;
        n = len - shift;
    }
    const ZelResult st = call(p1, p2, n, &out.v);
    ZF_CHECK(st == zelOk, "%s: status %d", name, st);
    int32_t want;
    if (op == 0) {
        const int32_t k = zel::scalar::firstDiff(p1, p2, n);
        want = k < 0 ? 0 : int32_t(p1[k]) - int32_t(p2[k]);
        ZF_CHECK(sign(want) == sign(std::memcmp(p1, p2, size_t(n))), "reference %d disagrees with memcmp", want);
    } else if (op == 1) {
        const int32_t k = zel::scalar::firstDiffFold(p1, p2, n, 'A', 'Z', 32);
        want = k < 0 ? 0 : int32_t(zel::ascii::toLower(p1[k])) - int32_t(zel::ascii::toLower(p2[k]));
        if (std::memchr(p1, 0, size_t(n)) == nullptr && std::memchr(p2, 0, size_t(n)) == nullptr) {
            const int g = strncasecmp(reinterpret_cast<const char*>(p1), reinterpret_cast<const char*>(p2), size_t(n));
            ZF_CHECK(sign(want) == sign(g), "reference %d disagrees with strncasecmp %d", want, g);
        }
    } else {
        want = zel::scalar::equal(p1, p2, n);
        ZF_CHECK(want == (std::memcmp(p1, p2, size_t(n)) == 0), "reference %d disagrees with memcmp", want);
    }
    ZF_CHECK(out.v == want, "%s: result %d, expected %d (length %d)", name, out.v, want, n);
    ZF_CHECK(ra.holds(a) && rb.holds(b), "%s changed its input", name);
    return 0;
}
