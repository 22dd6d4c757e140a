// Fuzz target for the four Latin case conversions, into a separate
// destination, onto the source itself and in place, at input-chosen
// alignments against guard pages. Every byte must equal the scalar
// reference's and the C library's toupper/tolower in the C locale; the
// destination has exactly len bytes and must hold nothing else afterwards
// (the slack up to its guard page keeps its canary); an error writes
// nothing (the destination keeps 0xCD).
#include <cctype>
#include <string>

#include "fuzz/fuzz_support.h"
#include "strings/case.h"

using zelfuzz::Choices;
using zelfuzz::Region;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Choices c(data, size);
    zelfuzz::KernelChoice kernels(c);
    const uint8_t op = c.byte();
    const bool upper = op & 1;
    const int form = (op >> 1) % 3; // 0 separate, 1 dst == src, 2 in place
    const uint8_t broken = c.byte();
    const int32_t len = c.length(20000);
    const std::string src = c.bytes(size_t(len));
    std::string want = src;
    zel::scalar::convert(reinterpret_cast<const uint8_t*>(src.data()), reinterpret_cast<uint8_t*>(want.data()), len,
                         upper ? 'a' : 'A', upper ? 'z' : 'Z', int8_t(upper ? -32 : 32));
    for (size_t i = 0; i < src.size(); ++i) {
        const int g = upper ? std::toupper(uint8_t(src[i])) : std::tolower(uint8_t(src[i]));
        ZF_CHECK(uint8_t(g) == uint8_t(want[i]), "reference %02x, C library %02x for %02x", uint8_t(want[i]),
                 uint8_t(g), uint8_t(src[i]));
    }
    Region s(src, c);
    Region d(size_t(len), c);
    const char* name = upper ? "zelsUppercaseLatin_8u" : "zelsLowercaseLatin_8u";
    if (broken < 16) {
        ZelResult st, expect = zelErrNullPtr;
        if (form == 2) {
            auto call = upper ? zelsUppercaseLatin_8u_I : zelsLowercaseLatin_8u_I;
            if (broken & 1) st = call(nullptr, len);
            else st = call(d.data(), -1 - len), expect = zelErrLength;
        } else {
            auto call = upper ? zelsUppercaseLatin_8u : zelsLowercaseLatin_8u;
            switch (broken % 3) {
            case 0: st = call(nullptr, d.data(), len); break;
            case 1: st = call(s.data(), nullptr, len); break;
            default: st = call(s.data(), d.data(), -1 - len), expect = zelErrLength;
            }
        }
        ZF_CHECK(st == expect, "%s form %d: status %d, expected %d", name, form, st, expect);
        ZF_CHECK(d.firstChanged(0, d.size()) < 0 && s.holds(src), "%s: an error status but memory was written", name);
        return 0;
    }
    ZelResult st;
    Region& out = form == 0 ? d : s;
    if (form == 0) st = (upper ? zelsUppercaseLatin_8u : zelsLowercaseLatin_8u)(s.data(), d.data(), len);
    else if (form == 1) st = (upper ? zelsUppercaseLatin_8u : zelsLowercaseLatin_8u)(s.data(), s.data(), len);
    else st = (upper ? zelsUppercaseLatin_8u_I : zelsLowercaseLatin_8u_I)(s.data(), len);
    ZF_CHECK(st == zelOk, "%s form %d: status %d", name, form, st);
    for (int32_t i = 0; i < len; ++i)
        ZF_CHECK(out.data()[i] == uint8_t(want[size_t(i)]), "%s form %d: byte %d is %02x, expected %02x (length %d)",
                 name, form, i, out.data()[i], uint8_t(want[size_t(i)]), len);
    ZF_CHECK(out.slackIntact(), "%s form %d wrote past the end of the string", name, form);
    if (form == 0) ZF_CHECK(s.holds(src), "%s changed its source", name);
    return 0;
}
