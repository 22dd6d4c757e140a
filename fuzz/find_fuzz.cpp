// Fuzz target for the substring and byte searches: zelsFind_8u,
// zelsFindRev_8u, zelsFind_Z_8u, zelsFindC_8u, zelsFindRevC_8u and
// zelsFindC_Z_8u, at an instruction-set level the input picks, on texts and
// needles held against guard pages at input-chosen alignments. Each answer
// must equal the scalar reference (zel::scalar) and glibc's memmem, memchr,
// memrchr or strchr; an error must come from the first failing argument
// check and leave the index untouched (0xCD).
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "strings/find.h"
#include "strings/find_char.h"

namespace {

using zelfuzz::Choices;
using zelfuzz::Out32;
using zelfuzz::Region;

// Texts over a few letters make long partial matches; raw bytes reach every
// value.
std::string shape(std::string s, uint8_t how) {
    // Bit 0 of how turns folding on and the bits above it choose 2 to 4 letters: how = 5 gives 2 +
    // 2 % 3 = 4, so byte 10 becomes 'c'. Needle and text are shaped with the same how and so share
    // their letters. Folded strings hold no zero byte, which keeps their full length in the
    // zero-terminated calls.
    if (how & 1)
        for (char& ch : s) ch = char('a' + uint8_t(ch) % (2 + (how >> 1) % 3));
    return s;
}

void expectIndex(const char* what, ZelResult st, const Out32& out, int32_t want, size_t len) {
    ZF_CHECK(st == zelOk, "%s: status %d, expected zelOk", what, st);
    ZF_CHECK(out.v == want, "%s: index %d, expected %d (text length %zu)", what, out.v, want, len);
}

void expectError(const char* what, ZelResult st, ZelResult want, const Out32& out) {
    ZF_CHECK(st == want, "%s: status %d, expected %d", what, st, want);
    // Out32 starts as 0xCDCDCDCD, negative but not -1, so neither an index nor the not-found
    // answer can pass for an untouched value.
    ZF_CHECK(out.untouched(), "%s: error status but the index was written (%d)", what, out.v);
}

int32_t naiveLast(const std::string& t, const std::string& n) {
    if (t.empty() || n.empty() || n.size() > t.size()) return -1;
    // The first i tried is t.size() - n.size(), the last place the needle fits: sizes 5 and 2
    // start at 3. Decrementing inside the test lets the unsigned counter reach 0 and stop.
    for (size_t i = t.size() - n.size() + 1; i-- > 0;)
        if (std::memcmp(t.data() + i, n.data(), n.size()) == 0) return int32_t(i);
    return -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Choices c(data, size);
    zelfuzz::KernelChoice kernels(c);
    const uint8_t op = c.byte() % 6;
    const uint8_t how = c.byte();
    const uint8_t broken = c.byte(); // below 16: break one argument
    const int32_t textLen = c.length(70000);
    int32_t needleLen = c.length(400);
    const bool fromText = c.flag();
    const uint32_t at = c.u32();
    // The needle takes its bytes before the text does, so with a short input the needle gets real
    // data and the text may become all zeros, or all 'a' when folded.
    std::string needle = shape(c.bytes(size_t(needleLen)), how);
    const std::string text = shape(c.bytes(size_t(textLen)), how);
    // A needle cut from the text (its last byte sometimes changed) makes
    // matches and near misses likely.
    if (fromText && textLen > 0 && needleLen > 0) {
        // from is below textLen, so the cut has at least one byte, but it can run into the end of
        // the text: textLen 10, at 28 and needleLen 5 give from 8 and a needle of 2 bytes.
        // needleLen must then follow the real size, since the calls pass it beside the buffer.
        const size_t from = at % size_t(textLen);
        needle = text.substr(from, size_t(needleLen));
        if (how & 0x80) needle.back() = char(needle.back() + 1);
        needleLen = int32_t(needle.size());
    }
    // Using the needle's first byte makes a hit likely when the needle was cut from the text; an
    // empty needle falls back to the low byte of at.
    const uint8_t ch = needle.empty() ? uint8_t(at) : uint8_t(needle[0]);

    Out32 out;
    if (op <= 1) {
        Region t(text, c), n(needle, c);
        auto call = op == 0 ? zelsFind_8u : zelsFindRev_8u;
        const char* name = op == 0 ? "zelsFind_8u" : "zelsFindRev_8u";
        // Each fault breaks one argument and leaves the others valid, so the expected status is
        // unambiguous. -1 - length is negative for length 0 too.
        if (broken < 16) {
            switch (broken % 5) {
            case 0: expectError(name, call(nullptr, textLen, n.data(), needleLen, &out.v), zelErrNullPtr, out); break;
            case 1: expectError(name, call(t.data(), textLen, nullptr, needleLen, &out.v), zelErrNullPtr, out); break;
            case 2: expectError(name, call(t.data(), textLen, n.data(), needleLen, nullptr), zelErrNullPtr, out); break;
            case 3: expectError(name, call(t.data(), -1 - textLen, n.data(), needleLen, &out.v), zelErrLength, out); break;
            default: expectError(name, call(t.data(), textLen, n.data(), -1 - needleLen, &out.v), zelErrLength, out);
            }
            return 0;
        }
        const ZelResult st = call(t.data(), textLen, n.data(), needleLen, &out.v);
        int32_t want;
        if (op == 0) {
            want = zel::scalar::findForward(t.data(), textLen, n.data(), needleLen);
#if defined(__GLIBC__)
            // Empty strings are left out because memmem reports an empty needle as found at offset
            // 0, whereas the strstr comparison further down requires -1 from this same reference.
            if (textLen > 0 && needleLen > 0) {
                const void* g = memmem(t.data(), size_t(textLen), n.data(), size_t(needleLen));
                const int32_t glibc = g ? int32_t(static_cast<const uint8_t*>(g) - t.data()) : -1;
                ZF_CHECK(want == glibc, "scalar reference %d but memmem %d", want, glibc);
            }
#endif
        } else {
            want = zel::scalar::findReverse(t.data(), textLen, n.data(), needleLen);
            // The C library has no backward memmem, so naiveLast gives the second opinion.
            const int32_t naive = naiveLast(text, needle);
            ZF_CHECK(want == naive, "scalar reverse reference %d but the plain loop %d", want, naive);
        }
        expectIndex(name, st, out, want, text.size());
        ZF_CHECK(t.holds(text) && n.holds(needle), "%s changed its input", name);
    } else if (op <= 3) {
        Region t(text, c);
        auto call = op == 2 ? zelsFindC_8u : zelsFindRevC_8u;
        const char* name = op == 2 ? "zelsFindC_8u" : "zelsFindRevC_8u";
        if (broken < 16) {
            switch (broken % 3) {
            case 0: expectError(name, call(nullptr, textLen, ch, &out.v), zelErrNullPtr, out); break;
            case 1: expectError(name, call(t.data(), textLen, ch, nullptr), zelErrNullPtr, out); break;
            default: expectError(name, call(t.data(), -1 - textLen, ch, &out.v), zelErrLength, out);
            }
            return 0;
        }
        const ZelResult st = call(t.data(), textLen, ch, &out.v);
        int32_t want;
        const void* g;
        if (op == 2) {
            want = zel::scalar::scanForward(t.data(), textLen, ch);
            g = std::memchr(t.data(), ch, size_t(textLen));
        } else {
            want = zel::scalar::scanReverse(t.data(), textLen, ch);
#if defined(__GLIBC__)
            g = memrchr(t.data(), ch, size_t(textLen));
#else
            // Without memrchr the pointer is rebuilt from the reference, so the comparison below
            // is then met by construction.
            g = want < 0 ? nullptr : t.data() + want;
#endif
        }
        const int32_t glibc = g ? int32_t(static_cast<const uint8_t*>(g) - t.data()) : -1;
        ZF_CHECK(want == glibc, "scalar reference %d but the C library %d", want, glibc);
        expectIndex(name, st, out, want, text.size());
        ZF_CHECK(t.holds(text), "%s changed its input", name);
    } else {
        // Zero-terminated forms: the terminator is the last byte before the
        // guard page (when the input puts the guard after the string).
        Region t(text + '\0', c), n(needle + '\0', c);
        // Raw strings can contain zero bytes, so the lengths are measured rather than taken from
        // textLen and needleLen: the bytes of "ab", a zero and "cd" count as 2.
        const int32_t tn = int32_t(std::strlen(reinterpret_cast<const char*>(t.data())));
        const int32_t nn = int32_t(std::strlen(reinterpret_cast<const char*>(n.data())));
        if (op == 4) {
            if (broken < 16) {
                switch (broken % 3) {
                case 0: expectError("zelsFind_Z_8u", zelsFind_Z_8u(nullptr, n.data(), &out.v), zelErrNullPtr, out); break;
                case 1: expectError("zelsFind_Z_8u", zelsFind_Z_8u(t.data(), nullptr, &out.v), zelErrNullPtr, out); break;
                default: expectError("zelsFind_Z_8u", zelsFind_Z_8u(t.data(), n.data(), nullptr), zelErrNullPtr, out);
                }
                return 0;
            }
            const ZelResult st = zelsFind_Z_8u(t.data(), n.data(), &out.v);
            int32_t want = -1;
            // strstr returns the start of the text for an empty needle; the expected answer for
            // that case is -1, so strstr is consulted just for nn above 0.
            if (nn > 0) {
                const char* g = std::strstr(reinterpret_cast<const char*>(t.data()), reinterpret_cast<const char*>(n.data()));
                want = g ? int32_t(reinterpret_cast<const uint8_t*>(g) - t.data()) : -1;
            }
            const int32_t ref = zel::scalar::findForward(t.data(), tn, n.data(), nn);
            ZF_CHECK(want == ref, "strstr %d but the scalar reference %d", want, ref);
            expectIndex("zelsFind_Z_8u", st, out, want, size_t(tn));
            ZF_CHECK(t.holds(text + '\0') && n.holds(needle + '\0'), "zelsFind_Z_8u changed its input");
        } else {
            // Bit 0x40 searches for the terminator itself. strchr treats it as part of the string,
            // so the expected index is then tn, for example 3 in "abc".
            const uint8_t z = (how & 0x40) ? 0 : ch;
            if (broken < 16) {
                if (broken & 1) expectError("zelsFindC_Z_8u", zelsFindC_Z_8u(nullptr, z, &out.v), zelErrNullPtr, out);
                else expectError("zelsFindC_Z_8u", zelsFindC_Z_8u(t.data(), z, nullptr), zelErrNullPtr, out);
                return 0;
            }
            const ZelResult st = zelsFindC_Z_8u(t.data(), z, &out.v);
            const char* g = std::strchr(reinterpret_cast<const char*>(t.data()), z);
            const int32_t want = g ? int32_t(reinterpret_cast<const uint8_t*>(g) - t.data()) : -1;
            expectIndex("zelsFindC_Z_8u", st, out, want, size_t(tn));
            ZF_CHECK(t.holds(text + '\0'), "zelsFindC_Z_8u changed its input");
        }
    }
    return 0;
}
