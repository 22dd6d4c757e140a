// Fuzz target for the six hash exports on 8-bit and 16-bit strings against
// guard pages (16-bit ones at even offsets): each hash must equal its
// element loop below and the scalar reference; an error leaves the hash
// untouched (0xCD).
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "strings/hash.h"

using zelfuzz::Choices;
using zelfuzz::Region;

namespace {

template <class T>
uint32_t loop(const T* s, int32_t n, int formula) {
    // The seed is what an empty string returns: 0, 0 or 5381. For the single element 'a' (97) the
    // formulas give 97, 97 and (5381 * 33) ^ 97 = 177604. Arithmetic is on uint32_t, so long
    // strings wrap modulo 2^32.
    uint32_t h = formula == 2 ? 5381u : 0u;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t x = s[i];
        if (formula == 0) h = (h << 1) ^ x;
        else if (formula == 1) h = h * 31u + x;
        else {
            // Formula 2 ends at the first zero element even when n is larger. In 16-bit strings
            // the whole element must be zero; one zero byte in it does not stop the loop.
            if (x == 0) break;
            h = (h * 33u) ^ x;
        }
    }
    return h;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Choices c(data, size);
    zelfuzz::KernelChoice kernels(c);
    const uint8_t op = c.byte();
    // The remainder picks the formula and bit 2 the width, so op 1 is the 8-bit multiply-by-31
    // hash and op 4 the 16-bit one.
    const int formula = op % 3;
    const bool wide = (op >> 2) & 1;
    const uint8_t broken = c.byte();
    const int32_t len = c.length(20000);
    // len counts elements, so the 16-bit form draws twice as many bytes.
    const std::string bytes = c.bytes(size_t(len) * (wide ? 2 : 1));
    // Mask 62 clears the lowest offset bit, because the wide form reads the data through a
    // uint16_t pointer.
    Region r(bytes, c, wide ? 62 : 63);
    uint32_t out;
    std::memset(&out, zelfuzz::kFill, sizeof out);
    const uint32_t untouched = out;
    ZelResult st;
    uint32_t want, ref;
    if (wide) {
        auto call = formula == 0 ? zelsHash_16u32u : formula == 1 ? zelsHashSJ2_16u32u : zelsHashMSCS_16u32u;
        const auto* s = reinterpret_cast<const uint16_t*>(r.data());
        if (broken < 16) {
            // Remainder 0 nulls the string, 1 nulls the output and 2 makes the length negative,
            // the one case that expects zelErrLength.
            const ZelResult want0 = broken % 3 == 2 ? zelErrLength : zelErrNullPtr;
            st = broken % 3 == 0 ? call(nullptr, len, &out) : broken % 3 == 1 ? call(s, len, nullptr) : call(s, -1 - len, &out);
            ZF_CHECK(st == want0 && out == untouched, "16-bit hash %d broken %d: status %d", formula, broken % 3, st);
            return 0;
        }
        st = call(s, len, &out);
        want = loop(s, len, formula);
        ref = formula == 0 ? zel::scalar::hashShiftXor(s, len) : formula == 1 ? zel::scalar::hashMul31(s, len)
                                                                              : zel::scalar::hashMul33Xor(s, len);
    } else {
        auto call = formula == 0 ? zelsHash_8u32u : formula == 1 ? zelsHashSJ2_8u32u : zelsHashMSCS_8u32u;
        const uint8_t* s = r.data();
        if (broken < 16) {
            const ZelResult want0 = broken % 3 == 2 ? zelErrLength : zelErrNullPtr;
            st = broken % 3 == 0 ? call(nullptr, len, &out) : broken % 3 == 1 ? call(s, len, nullptr) : call(s, -1 - len, &out);
            ZF_CHECK(st == want0 && out == untouched, "8-bit hash %d broken %d: status %d", formula, broken % 3, st);
            return 0;
        }
        st = call(s, len, &out);
        want = loop(s, len, formula);
        ref = formula == 0 ? zel::scalar::hashShiftXor(s, len) : formula == 1 ? zel::scalar::hashMul31(s, len)
                                                                              : zel::scalar::hashMul33Xor(s, len);
    }
    // Comparing the two references first separates a mistake in the scalar code from one in the
    // export, which is checked after it.
    ZF_CHECK(ref == want, "scalar reference %08x, element loop %08x", ref, want);
    ZF_CHECK(st == zelOk && out == want, "hash %d (%s, length %d): status %d, %08x, expected %08x", formula,
             wide ? "16-bit" : "8-bit", len, st, out, want);
    return 0;
}
