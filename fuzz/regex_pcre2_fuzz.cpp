// Differential fuzz target: the regular-expression engine against PCRE2 on
// patterns of the syntax both accept, built from the input's choices, in
// byte mode (ASCII texts, PCRE2 without UTF) and in UTF mode (texts and
// patterns with multi-byte characters, PCRE2_UTF, text format 1). Both must
// give the same first match with the same groups, at the detected
// instruction-set level and at every lower one. The caller's records are
// filled with 0xCD and those past the count must keep it.
//
// Left out, as in tests/differential/regex_pcre2_test.cpp and for the same
// reasons: repeated finds (option "g"); '{,m}', possessive quantifiers and
// '\K'; the vertical tab; look-behinds whose alternatives differ in length
// (a pattern is compared only when both compile it); a back-reference
// inside its own group or to a group that can capture the empty string.
// Conditionals on a group number or a look-around are compared. PCRE2 runs
// with PCRE2_NO_START_OPTIMIZE and PCRE2_NO_AUTO_POSSESS (see there). In
// UTF mode the non-ASCII characters are ones without case ('€', '¿',
// U+1F600), so that case folding beyond ASCII, which the two engines treat
// differently, never decides a match; and a quantified multi-byte character
// is written as a group ('(?:€)*'), since a quantifier after literal text
// repeats only its last byte here. The shorthands and word boundaries are
// ASCII in both engines and are compared in UTF mode too.
//
// A group that can match the empty string is never repeated more than once:
// where an iteration may be empty, PCRE2 10.42 and this library choose
// different groups ('(a*?){0,2}\Z' on "baaaa": PCRE2 gives group 1 at
// (1,4), this library (2,3), as Perl 5.36 does).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/isa.h"
#include "fuzz/fuzz_support.h"
#include "pcre2_oracle.h"
#include "regex_pattern_gen.h"

using zelfuzz::Choices;
using zeltest::FindResult;
using zeltest::Span;

namespace {

// Each choice is one input byte modulo the number of choices.
class InputChoices {
public:
    explicit InputChoices(Choices& c) : c_(&c) {}
    int pick(int n) { return int(c_->byte() % uint32_t(n)); }
    bool more() const { return c_->left() > 0; }

private:
    Choices* c_;
};

} // namespace

namespace {

// One search of the program over the text at t, against PCRE2's answer.
void findAndCompare(const std::string& pattern, const char* letters, bool utf, const std::string& text,
                    const uint8_t* t, ZelRegexProgram* prog, int32_t capacity, const FindResult& want, int level) {
    std::vector<ZelMatchSpan> spans(static_cast<size_t>(capacity));
    std::memset(spans.data(), zelfuzz::kFill, spans.size() * sizeof(ZelMatchSpan));
    int32_t n = capacity;
    const ZelResult st = zelsRegExpFind_8u(t, int32_t(text.size()), prog, spans.data(), &n);
    ZF_CHECK(st == zelOk, "'%s' (%s, %s, level %d): status %d", pattern.c_str(), letters, utf ? "UTF" : "bytes", level,
             st);
    FindResult got;
    for (int32_t i = 0; i < n; ++i) {
        const ZelMatchSpan& s = spans[size_t(i)];
        if (s.data == nullptr && s.length == -1) got.spans.push_back({-1, -1});
        else {
            ZF_CHECK(s.data >= t && s.length >= 0 && s.data + s.length <= t + text.size(),
                     "'%s': record %d lies outside the text", pattern.c_str(), i);
            got.spans.push_back({int32_t(s.data - t), s.length});
        }
    }
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(spans.data());
    for (size_t i = size_t(n) * sizeof(ZelMatchSpan); i < spans.size() * sizeof(ZelMatchSpan); ++i)
        ZF_CHECK(raw[i] == zelfuzz::kFill, "'%s': records written past the count %d", pattern.c_str(), n);
    if (got != want) {
        std::string g, w;
        for (const Span& s : got.spans) g += " (" + std::to_string(s.first) + "," + std::to_string(s.second) + ")";
        for (const Span& s : want.spans) w += " (" + std::to_string(s.first) + "," + std::to_string(s.second) + ")";
        ZF_FAIL("pattern '%s' options '%s' %s text '%s' level %d: got {%s }, PCRE2 {%s }", pattern.c_str(), letters,
                utf ? "UTF" : "bytes", text.c_str(), level, g.c_str(), w.c_str());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Choices c(data, size);
    const uint8_t mode = c.byte();
    const bool utf = mode & 1;
    const zeltest::Pcre2Flavour& flavour = zeltest::kPcre2Flavours[(mode >> 1) % zeltest::kPcre2FlavourCount];
    zeltest::SharedSyntaxPatterns<InputChoices> gen(InputChoices(c), {utf, 1, true});
    const std::string pattern = gen.pattern();
    std::string text;
    const int32_t textLen = int32_t(c.byte() % 24);
    for (int32_t i = 0; i < textLen; ++i) {
        const uint8_t b = c.byte();
        static const char* const kUtf[] = {"\xE2\x82\xAC", "\xC2\xBF", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x81"};
        if (utf && b >= 200) text += kUtf[b % 4];
        else text += "abcAB1 \n."[b % 9];
    }

    if (std::getenv("ZELFUZZ_SHOW")) std::fprintf(stderr, "pattern '%s' options '%s' %s text '%s'\n", pattern.c_str(),
                                                  flavour.letters, utf ? "UTF" : "bytes", text.c_str());
    zeltest::Pcre2 peer(pattern, flavour.pcreFlags | (utf ? PCRE2_UTF : 0));
    if (peer.code == nullptr) return 0;
    int32_t progSize = 0;
    if (zelsRegExpGetSize(pattern.c_str(), &progSize) != zelOk) std::abort();
    std::vector<uint8_t> progMem(size_t(progSize), zelfuzz::kFill);
    auto* prog = reinterpret_cast<ZelRegexProgram*>(progMem.data());
    int32_t errOffset = -1;
    if (zelsRegExpInit(pattern.c_str(), flavour.letters, prog, &errOffset) != zelOk) return 0;
    if (zelsRegExpSetFormat(utf ? 1 : 0, prog) != zelOk) std::abort();
    FindResult want;
    if (!peer.find(text, &want)) return 0;

    zelfuzz::Region t(text, c);
    // Room for every group and some spare records that must keep 0xCD.
    const int32_t capacity = int32_t(peer.captures) + 9;
    // At the detected instruction-set level and at every lower one (the
    // prefilters' string kernels are chosen at run time).
    const int top = int(zel::isaLevel());
    for (int level = top; level >= 0; --level) {
        zel::setIsaLevelForTesting(zel::IsaLevel(level));
        findAndCompare(pattern, flavour.letters, utf, text, t.data(), prog, capacity, want, level);
    }
    zel::restoreIsaLevel();
    return 0;
}
