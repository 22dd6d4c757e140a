// libFuzzer target: compiles arbitrary byte patterns with arbitrary option
// strings. The pattern is an exact-size heap copy ending in its terminator
// and the program an exact-size heap block of the reported size, so the
// address sanitizer reports any read past the pattern and any write past
// the program. A successful compilation must give a well-formed program
// (tests/support/regex_program_check.h); a failed one a known status, an
// error position inside the pattern and no magic.
//
// Input: byte 0 chooses the option letters (bits 0..4: "s", "m", "i", "x",
// "g"; bit 5: an unknown letter too; bit 6: no option string at all), the
// rest is the pattern, cut at its first zero byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "regex_dump.h"
#include "regex/program.h"
#include "regex_program_check.h"
#include "zelch.h"

namespace {

[[noreturn]] void die(const char* what, const std::string& detail) {
    fprintf(stderr, "regex_compile_fuzz: %s %s\n", what, detail.c_str());
    abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4097) return 0;
    uint8_t sel = data[0];
    char options[8];
    int k = 0;
    const char letters[] = "smixg";
    for (int b = 0; b < 5; ++b)
        if (sel & (1u << b)) options[k++] = letters[b];
    if (sel & 0x20) options[k++] = 'q';
    options[k] = 0;
    const char* opt = (sel & 0x40) ? nullptr : options;

    size_t len = 0;
    while (1 + len < size && data[1 + len] != 0) ++len;
    char* pattern = static_cast<char*>(malloc(len + 1));
    memcpy(pattern, data + 1, len);
    pattern[len] = 0;

    int32_t programSize = 0;
    if (zelsRegExpGetSize(pattern, &programSize) != zelOk) die("size query failed", "");
    void* mem = malloc(size_t(programSize));
    memset(mem, 0xCD, size_t(programSize));
    auto* program = static_cast<ZelRegexProgram*>(mem);
    int32_t err = -12345;
    ZelResult r = zelsRegExpInit(pattern, opt, program, &err);
    const zel::rx::ProgramHeader* h = zel::rx::header(program);
    if (r == zelOk) {
        if (err != -12345) die("errOffset written on success", "");
        std::string why = zeltest::checkProgram(program, programSize);
        if (!why.empty()) die("malformed program:", why);
        char listing[512];
        ownRegExpDump(program, listing, int32_t(sizeof listing));
    } else {
        bool known = r == zelErrRegExpOption || r == zelErrRegExpEscape || r == zelErrRegExpBracket ||
                     r == zelErrRegExpBackRef || r == zelErrRegExpStructure || r == zelErrRegExpQuantifier;
        if (!known) die("unexpected status", std::to_string(r));
        if (err < 0 || size_t(err) > len) die("error position outside the pattern", std::to_string(err));
        if (r == zelErrRegExpOption && err != 0) die("option error position", std::to_string(err));
        if (h->magic == zel::rx::kMagic) die("failed compilation left the magic", "");
    }
    free(mem);
    free(pattern);
    return 0;
}
