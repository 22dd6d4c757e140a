// TEST-ONLY. Regular-expression programs assembled by hand, instruction by
// instruction, with every header field chosen by the test. Driver and
// replacement tests use them to fix the prefilter facts exactly (or to
// contradict the compiler on purpose) and to reach the driver without the
// pattern compiler.
//
//   zeltest::HandProgram p;
//   p.str("ab").ch('c').tail(1).prefilter(1);   // 'abc' as two literals
//   ZelRegexProgram* prog = p.build();
#ifndef ZELCH_TESTS_HAND_PROGRAM_H
#define ZELCH_TESTS_HAND_PROGRAM_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "regex/program.h"
#include "zelch.h"

namespace zeltest {

class HandProgram {
public:
    using Op = zel::rx::Opcode;

    HandProgram& op(uint32_t opcode, int32_t w1 = 0, int32_t w2 = 0, int32_t w3 = 0) {
        code_.push_back(Ins{opcode, w1, w2, w3, -1});
        return *this;
    }
    HandProgram& ch(uint8_t b) { return op(zel::rx::OP_CHAR, b); }
    HandProgram& str(const std::string& s) {
        code_.push_back(Ins{zel::rx::OP_STRING, 0, int32_t(s.size()), 0, int32_t(pool_.size())});
        pool_ += s;
        return *this;
    }
    HandProgram& alt(uint32_t flags = 0, int32_t gid = 0) { return op(zel::rx::OP_ALT, gid, int32_t(flags)); }
    HandProgram& repeat(int32_t min, int32_t max, bool lazy = false) {
        return op(lazy ? zel::rx::OP_REPEAT_LAZY : zel::rx::OP_REPEAT, min, max);
    }
    HandProgram& assertion(int32_t what) { return op(zel::rx::OP_ASSERT, what); }
    HandProgram& shorthand(char what) { return op(zel::rx::OP_SHORTHAND, what); }
    // The w3 of the last instruction (the options of a literal).
    HandProgram& w3(int32_t v) {
        code_.back().w3 = v;
        return *this;
    }

    HandProgram& options(uint32_t f) { flags_ = f; return *this; }
    HandProgram& slots(int32_t n) { slots_ = n; return *this; }
    HandProgram& tail(int32_t t) { tail_ = t; return *this; }
    HandProgram& prefilter(int32_t m) { mode_ = m; return *this; }

    // Writes the object; the pointer stays valid while this builder lives
    // and build() is not called again.
    ZelRegexProgram* build() {
        const size_t n = code_.size();
        const size_t bytes = size_t(zel::rx::kFixedSize) + 24 * n + pool_.size() + 8;
        mem_.assign((bytes + 7) / 8, 0);
        uint8_t* base = reinterpret_cast<uint8_t*>(mem_.data());
        auto* prog = reinterpret_cast<ZelRegexProgram*>(base);
        zel::rx::ProgramHeader* h = zel::rx::header(prog);
        h->magic = zel::rx::kMagic;
        h->optionFlags = flags_;
        h->instrCount = int32_t(n);
        h->slotCount = slots_;
        h->tailLiteral = tail_;
        h->matchLimit = zel::rx::kDefaultMatchLimit;
        h->outputFormat = 1;
        h->prefilterMode = mode_;
        zel::rx::RegexInstruction* code = zel::rx::code(prog);
        uint8_t* pool = base + zel::rx::kFixedSize + 24 * n;
        std::memcpy(pool, pool_.data(), pool_.size());
        for (size_t i = 0; i < n; ++i) {
            const Ins& s = code_[i];
            code[i] = zel::rx::RegexInstruction{s.opcode, s.w1, s.w2, s.w3, nullptr};
            if (s.poolOffset >= 0) code[i].ptr = pool + s.poolOffset;
        }
        return prog;
    }

private:
    struct Ins {
        uint32_t opcode;
        int32_t w1, w2, w3;
        int32_t poolOffset; // OP_STRING: offset of its bytes in the pool
    };
    std::vector<Ins> code_;
    std::string pool_;
    std::vector<uint64_t> mem_;
    uint32_t flags_ = 0;
    int32_t slots_ = 1;
    int32_t tail_ = zel::rx::kNoTail;
    int32_t mode_ = zel::rx::kPrefilterNone;
};

} // namespace zeltest

#endif
