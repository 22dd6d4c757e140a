// libFuzzer target for the replacement: parses a short template, compiles a
// short pattern and replaces in a text held in an exact-size heap block,
// writing into an exact-size destination with an exact-size record array
// (both filled with 0xCD), and checks that
//   - the destination past the written count holds the pieces of an
//     expansion that did not fit, as far as they fitted, and 0xCD after
//     them; the records past the record count still hold 0xCD;
//   - the status is the search's (zelOk or zelWrnSpansTruncated);
//   - the consumed and written counts lie within the source and the room;
//   - the consumed count and the written bytes equal those of a plain
//     model that composes the output from the records the call left;
// at an instruction-set level the input chooses.
// Build with fuzz/build.sh.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/regex_fuzz_input.h"
#include "regex/program.h"
#include "regex/replace.h"
#include "zelch.h"

namespace {

// The expansion of one match as the template says, piece by piece, without
// any room limit.
std::vector<std::string> pieces(const zel::rx::TemplateHeader* t, const ZelMatchSpan* rec, int32_t recCount) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < t->itemCount; ++i) {
        const zel::rx::ReplaceTemplateItem& item = t->items[i];
        if (item.kind == zel::rx::kItemText) {
            out.emplace_back(reinterpret_cast<const char*>(item.text), size_t(item.value));
        } else if (item.value < recCount && rec[item.value].length != -1) {
            out.emplace_back(reinterpret_cast<const char*>(rec[item.value].data), size_t(rec[item.value].length));
        }
    }
    return out;
}

std::string join(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& p : v) s += p;
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zelfuzz::Input in;
    if (!zelfuzz::split(data, size, &in) || in.textLen < 1) return 0;

    int32_t progSize = 0;
    if (zelsRegExpGetSize(in.pattern.c_str(), &progSize) != zelOk) return 0;
    zelfuzz::Exact progMem{size_t(progSize)};
    auto* prog = reinterpret_cast<ZelRegexProgram*>(progMem.p);
    int32_t errOffset = -1;
    if (zelsRegExpInit(in.pattern.c_str(), in.options.c_str(), prog, &errOffset) != zelOk) return 0;
    zelsRegExpSetMatchLimit(in.matchLimit, prog);
    zelsRegExpSetFormat(in.format, prog);
    zelfuzz::AtLevel level(in.level);

    // The template string is a heap copy of its bytes and terminator.
    zelfuzz::Exact tmplText(in.tmpl.c_str(), in.tmpl.size() + 1);
    int32_t tmplSize = 0;
    RX_CHECK(zelsRegExpReplaceGetSize(reinterpret_cast<const char*>(tmplText.p), &tmplSize) == zelOk);
    zelfuzz::Exact tmplMem{size_t(tmplSize)};
    auto* tmpl = reinterpret_cast<ZelReplaceTemplate*>(tmplMem.p);
    if (zelsRegExpReplaceInit(reinterpret_cast<const char*>(tmplText.p), tmpl) != zelOk) return 0;

    const int32_t srcLen = int32_t(in.textLen);
    zelfuzz::Exact text(in.text, in.textLen);
    const int32_t room = in.roomFraction == 0 ? srcLen * 4 + 64 : srcLen * in.roomFraction / 8 + 1;
    zelfuzz::Exact dst{size_t(room)};
    zelfuzz::Exact spanMem{sizeof(ZelMatchSpan) * size_t(in.capacity)};
    auto* spans = reinterpret_cast<ZelMatchSpan*>(spanMem.p);

    int32_t consumed = srcLen, written = room, records = in.capacity;
    const ZelResult st = zelsRegExpReplace_8u(text.p, &consumed, dst.p, &written, spans, &records, prog, tmpl);
    RX_CHECK(st == zelOk || st == zelWrnSpansTruncated);
    RX_CHECK(consumed >= 0 && consumed <= srcLen && written >= 0 && written <= room);
    RX_CHECK(records >= 0 && records <= in.capacity);
    RX_CHECK(spanMem.firstChanged(sizeof(ZelMatchSpan) * size_t(records), sizeof(ZelMatchSpan) * size_t(in.capacity)) < 0);
    for (int32_t i = 0; i < records; ++i) {
        const ZelMatchSpan& s = spans[i];
        const bool unset = s.data == nullptr && s.length == -1;
        const bool inside = s.data >= text.p && s.length >= 0 && s.data + s.length <= text.p + srcLen;
        RX_CHECK(unset || inside);
    }

    // A plain model of the output from the records the call left: pieces in
    // order (the text before each match, its expansion, the text after the
    // last), each only while the total stays below the room; a text without
    // matches is copied as far as it fits.
    const zel::rx::TemplateHeader* t = zel::rx::header(tmpl);
    const bool global = (zel::rx::header(prog)->optionFlags & zel::rx::kOptGlobal) != 0;
    const int32_t stride = global ? zel::rx::header(prog)->slotCount : records;
    std::string want;
    int32_t wantConsumed = -1;
    std::string partial; // the pieces of an expansion that did not fit
    bool stoppedInExpansion = false;
    if (records == 0) {
        wantConsumed = srcLen < room ? srcLen : room;
        want.assign(reinterpret_cast<const char*>(text.p), size_t(wantConsumed));
    } else {
        const uint8_t* cur = text.p;
        for (int32_t first = 0; first < records && wantConsumed < 0; first += stride) {
            const ZelMatchSpan* rec = spans + first;
            const int32_t available = records - first < stride ? records - first : stride;
            const size_t gap = size_t(rec[0].data - cur);
            if (gap > 0 && want.size() + gap >= size_t(room)) {
                wantConsumed = int32_t(cur - text.p);
                break;
            }
            want.append(reinterpret_cast<const char*>(cur), gap);
            const std::vector<std::string> ps = pieces(t, rec, available);
            const std::string e = join(ps);
            if (!e.empty() && want.size() + e.size() >= size_t(room)) {
                wantConsumed = int32_t(rec[0].data - text.p);
                stoppedInExpansion = true;
                for (const std::string& p : ps) {
                    if (want.size() + partial.size() + p.size() >= size_t(room)) break;
                    partial += p;
                }
                break;
            }
            want += e;
            cur = rec[0].data + rec[0].length;
            if (!global) break;
        }
        if (wantConsumed < 0) {
            const size_t after = size_t(text.p + srcLen - cur);
            if (want.size() + after < size_t(room)) {
                want.append(reinterpret_cast<const char*>(cur), after);
                wantConsumed = srcLen;
            } else {
                wantConsumed = int32_t(cur - text.p);
            }
        }
    }
    RX_CHECK(consumed == wantConsumed);
    // Past the written count the destination keeps 0xCD, except that an
    // expansion that did not fit leaves there the pieces that fitted, each
    // strictly below the room.
    if (stoppedInExpansion)
        RX_CHECK(std::memcmp(dst.p + written, partial.data(), partial.size()) == 0);
    RX_CHECK(dst.firstChanged(size_t(written) + partial.size(), size_t(room)) < 0);
    RX_CHECK(want.size() == size_t(written) && std::memcmp(want.data(), dst.p, want.size()) == 0);
    return 0;
}
