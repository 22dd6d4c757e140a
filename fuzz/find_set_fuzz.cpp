// Fuzz target for the set searches zelsFindCAny_8u and zelsFindRevCAny_8u:
// sets of 0 to 300 bytes (every kernel size class, with and without the
// string-compare kernels, as the core-library answer the input picks
// selects) over texts against guard pages. Each index must equal the scalar
// reference and a 256-entry membership loop, and glibc's strcspn where the
// strings hold no zero byte; an error must leave the index untouched.
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "strings/find_set.h"

using zelfuzz::Choices;
using zelfuzz::Out32;
using zelfuzz::Region;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Choices c(data, size);
    zelfuzz::KernelChoice kernels(c);
    const bool reverse = c.flag();
    const uint8_t broken = c.byte();
    const uint8_t alphabet = c.byte(); // non-zero: bytes folded onto that many values
    const int32_t setLen = c.length(300);
    const int32_t len = c.length(20000);
    std::string set = c.bytes(size_t(setLen)), text = c.bytes(size_t(len));
    if (alphabet) {
        for (char& ch : set) ch = char(uint8_t(ch) % alphabet);
        for (char& ch : text) ch = char(uint8_t(ch) % alphabet + 1);
    }
    Region t(text, c), s(set, c);
    auto call = reverse ? zelsFindRevCAny_8u : zelsFindCAny_8u;
    const char* name = reverse ? "zelsFindRevCAny_8u" : "zelsFindCAny_8u";
    Out32 out;
    if (broken < 16) {
        ZelResult st, want = zelErrNullPtr;
        switch (broken % 5) {
        case 0: st = call(nullptr, len, s.data(), setLen, &out.v); break;
        case 1: st = call(t.data(), len, nullptr, setLen, &out.v); break;
        case 2: st = call(t.data(), len, s.data(), setLen, nullptr); break;
        case 3: st = call(t.data(), -1 - len, s.data(), setLen, &out.v), want = zelErrLength; break;
        default: st = call(t.data(), len, s.data(), -1 - setLen, &out.v), want = zelErrLength;
        }
        ZF_CHECK(st == want && out.untouched(), "%s broken argument %d: status %d, expected %d", name, broken % 5, st, want);
        return 0;
    }
    const ZelResult st = call(t.data(), len, s.data(), setLen, &out.v);
    ZF_CHECK(st == zelOk, "%s: status %d", name, st);
    const int32_t ref = reverse ? zel::scalar::findSetRev(t.data(), len, s.data(), setLen)
                                : zel::scalar::findSet(t.data(), len, s.data(), setLen);
    bool member[256] = {};
    for (char m : set) member[uint8_t(m)] = true;
    int32_t plain = -1;
    for (int32_t i = 0; i < len; ++i) {
        const int32_t k = reverse ? len - 1 - i : i;
        if (member[uint8_t(text[size_t(k)])]) {
            plain = k;
            break;
        }
    }
    ZF_CHECK(ref == plain, "scalar reference %d, membership loop %d", ref, plain);
    if (!reverse && setLen > 0 && std::memchr(set.data(), 0, set.size()) == nullptr &&
        std::memchr(text.data(), 0, text.size()) == nullptr) {
        const size_t span = std::strcspn(text.c_str(), set.c_str());
        const int32_t glibc = span == text.size() ? -1 : int32_t(span);
        ZF_CHECK(ref == glibc, "scalar reference %d, strcspn %d", ref, glibc);
    }
    ZF_CHECK(out.v == ref, "%s: index %d, expected %d (text %d bytes, set %d bytes: %s)", name, out.v, ref, len,
             setLen, zelfuzz::hex(set.data(), set.size()).c_str());
    ZF_CHECK(t.holds(text) && s.holds(set), "%s changed its input", name);
    return 0;
}
