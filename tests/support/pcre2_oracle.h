// PCRE2 as the oracle of the regex comparisons: a pattern compiled with the
// start-of-match optimisation and auto-possessification off (both miss
// matches in 10.42), and its first match as records of the same shape as
// the library's ((-1, -1) for a group that took no part).
#ifndef ZELTEST_PCRE2_ORACLE_H
#define ZELTEST_PCRE2_ORACLE_H

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>
#include <string>

#include "regex_run.h"

namespace zeltest {

// The option sets the comparisons run: this library's option letters and
// the PCRE2 compile options that mean the same.
struct Pcre2Flavour {
    const char* letters;
    uint32_t pcreFlags;
};
inline constexpr Pcre2Flavour kPcre2Flavours[] = {
    {"", 0},
    {"i", PCRE2_CASELESS},
    {"m", PCRE2_MULTILINE},
    {"s", PCRE2_DOTALL},
    {"ims", PCRE2_CASELESS | PCRE2_MULTILINE | PCRE2_DOTALL},
};
inline constexpr int kPcre2FlavourCount = int(sizeof kPcre2Flavours / sizeof kPcre2Flavours[0]);

struct Pcre2 {
    pcre2_code* code = nullptr;
    pcre2_match_data* md = nullptr;
    uint32_t captures = 0;

    // flags: PCRE2 compile options (PCRE2_UTF for UTF mode, PCRE2_CASELESS ...).
    Pcre2(const std::string& pattern, uint32_t flags) {
        int err = 0;
        PCRE2_SIZE at = 0;
        code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.c_str()), pattern.size(),
                             flags | PCRE2_NO_START_OPTIMIZE | PCRE2_NO_AUTO_POSSESS, &err, &at, nullptr);
        if (code == nullptr) return;
        pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
        md = pcre2_match_data_create_from_pattern(code, nullptr);
    }
    ~Pcre2() {
        pcre2_match_data_free(md);
        pcre2_code_free(code);
    }
    Pcre2(const Pcre2&) = delete;
    Pcre2& operator=(const Pcre2&) = delete;

    // The first match as records; false when PCRE2 reports an error.
    bool find(const std::string& text, FindResult* out) {
        const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, md, nullptr);
        out->status = zelOk;
        out->spans.clear();
        if (rc == PCRE2_ERROR_NOMATCH) return true;
        if (rc < 0) return false;
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
        const uint32_t pairs = pcre2_get_ovector_count(md);
        for (uint32_t i = 0; i <= captures; ++i) {
            if (i < uint32_t(rc) && i < pairs && ov[2 * i] != PCRE2_UNSET)
                out->spans.push_back({int32_t(ov[2 * i]), int32_t(ov[2 * i + 1] - ov[2 * i])});
            else out->spans.push_back({-1, -1});
        }
        return true;
    }
};

} // namespace zeltest

#endif
