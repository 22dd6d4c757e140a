// libFuzzer target for the search driver: compiles a short pattern, searches
// a text held in an exact-size heap block with a record array of exactly the
// capacity it announces (filled with 0xCD), and checks that
//   - the status is zelOk or zelWrnSpansTruncated and the count is within
//     the capacity;
//   - every record is (null, -1) or lies inside the text, and the records
//     past the count still hold 0xCD;
//   - the setters accept the limit and formats in range and refuse the
//     others without changing the program;
//   - the same program with its tail literal and prefilter mode cleared
//     gives the same status and records (the prefilters never change an
//     answer);
//   - the search gives the same status and records at every lower
//     instruction-set level this processor runs (the prefilters' string
//     kernels are chosen at run time, so each level runs other kernels).
// Build with fuzz/build.sh.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/isa.h"
#include "fuzz/regex_fuzz_input.h"
#include "regex/program.h"
#include "zelch.h"

namespace {

struct Result {
    ZelResult status;
    int32_t count;
    std::vector<ZelMatchSpan> spans;
};

Result search(ZelRegexProgram* prog, const uint8_t* text, int32_t len, int32_t capacity) {
    zelfuzz::Exact mem{sizeof(ZelMatchSpan) * size_t(capacity)};
    auto* spans = reinterpret_cast<ZelMatchSpan*>(mem.p);
    int32_t n = capacity;
    Result r;
    r.status = zelsRegExpFind_8u(text, len, prog, spans, &n);
    r.count = n;
    RX_CHECK(r.status == zelOk || r.status == zelWrnSpansTruncated);
    RX_CHECK(n >= 0 && n <= capacity);
    if (mem.firstChanged(sizeof(ZelMatchSpan) * size_t(n), sizeof(ZelMatchSpan) * size_t(capacity)) >= 0) {
        fprintf(stderr, "records written past the count %d\n", n);
        std::abort();
    }
    for (int32_t i = 0; i < n; ++i) {
        const ZelMatchSpan& s = spans[i];
        const bool unset = s.data == nullptr && s.length == -1;
        const bool inside = s.data >= text && s.length >= 0 && s.data + s.length <= text + len;
        RX_CHECK(unset || inside);
        r.spans.push_back(s);
    }
    return r;
}

bool same(const Result& a, const Result& b) {
    if (a.status != b.status || a.count != b.count) return false;
    for (size_t i = 0; i < a.spans.size(); ++i)
        if (a.spans[i].data != b.spans[i].data || a.spans[i].length != b.spans[i].length) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zelfuzz::Input in;
    if (!zelfuzz::split(data, size, &in)) return 0;
    int32_t progSize = 0;
    if (zelsRegExpGetSize(in.pattern.c_str(), &progSize) != zelOk) return 0;
    zelfuzz::Exact progMem{size_t(progSize)};
    auto* prog = reinterpret_cast<ZelRegexProgram*>(progMem.p);
    int32_t errOffset = -1;
    if (zelsRegExpInit(in.pattern.c_str(), in.options.c_str(), prog, &errOffset) != zelOk) return 0;
    // Out-of-range settings are refused and change nothing.
    const std::vector<uint8_t> compiled(progMem.p, progMem.p + progSize);
    RX_CHECK(zelsRegExpSetFormat(2 + in.format, prog) == zelErrBadArg);
    RX_CHECK(zelsRegExpSetFormat(-1 - in.format, prog) == zelErrBadArg);
    RX_CHECK(zelsRegExpSetMatchLimit(-1 - in.matchLimit, prog) == zelErrLength);
    RX_CHECK(std::memcmp(compiled.data(), progMem.p, size_t(progSize)) == 0);
    RX_CHECK(zelsRegExpSetMatchLimit(in.matchLimit, prog) == zelOk);
    RX_CHECK(zelsRegExpSetFormat(in.format, prog) == zelOk);

    zelfuzz::Exact text(in.text, in.textLen);
    const int32_t len = int32_t(in.textLen);
    const Result got = search(prog, text.p, len, in.capacity);

    // The copy reads its literal bytes from the original's pool, which stays
    // in place and unchanged while both live.
    zelfuzz::Exact plainMem(progMem.p, size_t(progSize));
    auto* plain = reinterpret_cast<ZelRegexProgram*>(plainMem.p);
    zel::rx::header(plain)->tailLiteral = zel::rx::kNoTail;
    zel::rx::header(plain)->prefilterMode = zel::rx::kPrefilterNone;
    RX_CHECK(same(got, search(plain, text.p, len, in.capacity)));

    const int top = int(zel::detectIsaLevel());
    for (int level = 0; level < top; ++level) {
        RX_CHECK(zel::setIsaLevelForTesting(zel::IsaLevel(level)));
        const Result atLevel = search(prog, text.p, len, in.capacity);
        zel::restoreIsaLevel();
        if (!same(got, atLevel)) {
            fprintf(stderr, "level %s: status %d count %d, at %s: status %d count %d\n",
                    zel::isaLevelName(zel::IsaLevel(level)), atLevel.status, atLevel.count,
                    zel::isaLevelName(zel::IsaLevel(top)), got.status, got.count);
            std::abort();
        }
    }
    return 0;
}
