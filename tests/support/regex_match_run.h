// TEST SUPPORT ONLY: runs the backtracking matcher (ownRegExpMatch) the way
// the search driver does it at every start position, without prefilters,
// anchoring shortcuts or the repeated search: slots reset per position,
// each top-level alternative in turn, start positions stepped by whole
// UTF-8 characters (or bytes). Programs come from the compiler or are
// assembled by hand from instructions.
#ifndef ZELCH_TESTS_REGEX_MATCH_RUN_H
#define ZELCH_TESTS_REGEX_MATCH_RUN_H

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/impl.h"
#include "guard_buffer.h"
#include "regex/match.h"
#include "regex/program.h"
#include "regex/utf8.h"

namespace zeltest {

// A program object in its own heap block (8-byte aligned, never moved).
class RegexProgram {
public:
    explicit RegexProgram(int64_t size) : words_(size_t((size + 7) / 8) + 1, 0) {}
    ZelRegexProgram* get() { return reinterpret_cast<ZelRegexProgram*>(words_.data()); }
    zel::rx::ProgramHeader* header() { return zel::rx::header(get()); }

    // Compiles pattern; null when it does not compile (status in *status).
    static std::unique_ptr<RegexProgram> compile(const std::string& pattern, const char* options,
                                                 ZelResult* status = nullptr) {
        auto p = std::make_unique<RegexProgram>(zel::rx::programSize(int64_t(pattern.size())));
        int32_t err = -1;
        ZelResult r = ownsRegExpInit(pattern.c_str(), options, p->get(), &err);
        if (status != nullptr) *status = r;
        if (r != zelOk) return nullptr;
        return p;
    }

    // A program of the given instructions (OP_STRING operands point into
    // the pool after them; give their bytes in `strings`, in order).
    static std::unique_ptr<RegexProgram> assemble(const std::vector<zel::rx::RegexInstruction>& ins,
                                                  int32_t slotCount, uint32_t options = 0,
                                                  const std::vector<std::string>& strings = {}) {
        int64_t pool = 0;
        for (const std::string& s : strings) pool += int64_t(s.size());
        auto p = std::make_unique<RegexProgram>(zel::rx::kFixedSize + 24 * int64_t(ins.size()) + pool + 8);
        zel::rx::ProgramHeader* h = p->header();
        h->magic = zel::rx::kMagic;
        h->optionFlags = options;
        h->instrCount = int32_t(ins.size());
        h->slotCount = slotCount;
        h->tailLiteral = zel::rx::kNoTail;
        h->matchLimit = zel::rx::kDefaultMatchLimit;
        h->outputFormat = 1;
        h->prefilterMode = zel::rx::kPrefilterNone;
        zel::rx::RegexInstruction* c = zel::rx::code(p->get());
        uint8_t* poolAt = reinterpret_cast<uint8_t*>(c + ins.size());
        size_t next = 0;
        for (size_t i = 0; i < ins.size(); ++i) {
            c[i] = ins[i];
            if (ins[i].opcode == zel::rx::OP_STRING && next < strings.size()) {
                std::memcpy(poolAt, strings[next].data(), strings[next].size());
                c[i].ptr = poolAt;
                zel::rx::stringLength(c[i]) = int32_t(strings[next].size());
                poolAt += strings[next].size();
                ++next;
            }
        }
        return p;
    }

private:
    std::vector<uint64_t> words_;
};

inline zel::rx::RegexInstruction ins(uint32_t op, int32_t w1 = 0, int32_t w2 = 0, int32_t w3 = 0,
                                     const void* ptr = nullptr) {
    return zel::rx::RegexInstruction{op, w1, w2, w3, ptr};
}

struct RunOptions {
    int32_t limit = zel::rx::kDefaultMatchLimit;
    bool utf8Steps = true;       // start positions by whole characters
    bool requireNonEmpty = false;
};

// One record per slot of the first match: offset from the text start (or -1
// for a slot that did not take part) and length; empty when nothing matched.
struct Span {
    int32_t offset;
    int32_t length;
    bool operator==(const Span& o) const { return offset == o.offset && length == o.length; }
};

inline std::string describe(const std::vector<Span>& spans) {
    if (spans.empty()) return "none";
    std::string out;
    for (const Span& s : spans) {
        if (!out.empty()) out += ' ';
        out += s.offset < 0 ? std::string("-") : std::to_string(s.offset) + "," + std::to_string(s.length);
    }
    return out;
}

inline std::vector<Span> firstMatch(ZelRegexProgram* program, const uint8_t* text, int32_t len,
                                    const RunOptions& opt = {}) {
    using namespace zel::rx;
    const ProgramHeader* h = header(program);
    const RegexInstruction* c = code(program);
    RegexMatchContext ctx{};
    ctx.end = h->instrCount;
    ctx.requireNonEmpty = opt.requireNonEmpty ? 1u : 0u;
    ctx.slotCount = h->slotCount;
    ctx.depthBudget = opt.limit;
    ctx.utf8Text = opt.utf8Steps ? 1u : 0u;
    ctx.textStart = text;
    ctx.code = c;
    ctx.slots = slotTable(program);
    ctx.groups = groupTable(program);
    for (int32_t s = 0; s <= len;) {
        for (int32_t i = 1; i < h->slotCount; ++i) ctx.slots[i] = ZelMatchSpan{nullptr, -1};
        int32_t pc = 0;
        uint32_t flags = h->optionFlags;
        for (;;) {
            ctx.pc = pc;
            ctx.flags = flags;
            ctx.end = h->instrCount;
            ctx.slots[0] = ZelMatchSpan{text + s, 0};
            if (ownRegExpMatch(text + s, len - s, &ctx) == 0) {
                std::vector<Span> out;
                for (int32_t i = 0; i < h->slotCount; ++i) {
                    const ZelMatchSpan& m = ctx.slots[i];
                    if (m.length < 0) out.push_back(Span{-1, -1});
                    else out.push_back(Span{int32_t(m.data - text), m.length});
                }
                return out;
            }
            int32_t next = -1;
            for (int32_t k = pc; k < h->instrCount; ++k)
                if (c[k].opcode == OP_ALT && altGid(c[k]) == 0) {
                    next = k;
                    break;
                }
            if (next < 0) break;
            pc = next + 1;
            flags = altFlags(c[next]);
        }
        int32_t step = 1;
        if (opt.utf8Steps && s < len) {
            uint32_t cp = 0;
            int32_t n = ownDecodeUtf8(text + s, len - s, &cp);
            if (n > 1) step = n;
        }
        s += step;
    }
    return {};
}

// The same on a copy of text whose last byte touches an inaccessible page.
inline std::vector<Span> firstMatch(ZelRegexProgram* program, const std::string& text,
                                    const RunOptions& opt = {}) {
    GuardBuffer buf(text.size(), GuardBuffer::kEnd);
    if (!text.empty()) std::memcpy(buf.data(), text.data(), text.size());
    return firstMatch(program, buf.data(), int32_t(text.size()), opt);
}

} // namespace zeltest

#endif
