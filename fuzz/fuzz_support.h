// Shared by the fuzz targets: reading choices from a fuzz input, buffers
// against guard pages, the fill pattern and failure reports.
//
// A target draws every choice (lengths, alignments, values, which export)
// from the input bytes with Choices, so that libFuzzer's coverage guidance
// steers them. Sources go into Region buffers flush against an inaccessible
// page (after the last byte or before the first, at an alignment the input
// chooses), so a read outside them faults at once; destinations are Region
// buffers too, filled with kFill (0xCD) before the call. After the call the
// target checks every byte the library reports as written against its
// reference and that every other byte still holds kFill.
//
// A check that fails prints what it expected and what it got and aborts,
// which libFuzzer and the plain runner (fuzz/runner.cpp) report as a crash
// with the input that caused it.
#ifndef ZELCH_FUZZ_FUZZ_SUPPORT_H
#define ZELCH_FUZZ_FUZZ_SUPPORT_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/isa.h"
#include "core_double.h"
#include "guard_buffer.h"
#include "zelch.h"

namespace zelfuzz {

inline constexpr uint8_t kFill = 0xCD;

[[noreturn]] inline void failAt(const char* file, int line, const char* fmt, ...) {
    std::fprintf(stderr, "%s:%d: fuzz check failed: ", file, line);
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::abort();
}

#define ZF_FAIL(...) ::zelfuzz::failAt(__FILE__, __LINE__, __VA_ARGS__)
#define ZF_CHECK(cond, ...)                                                                                  \
    do {                                                                                                     \
        if (!(cond)) ZF_FAIL(__VA_ARGS__);                                                                   \
    } while (0)

// Choices drawn from the front of the input; an exhausted input gives zeros.
class Choices {
public:
    Choices(const uint8_t* data, size_t size) : p_(data), n_(size) {}
    uint8_t byte() {
        if (n_ == 0) return 0;
        --n_;
        return *p_++;
    }
    uint32_t u16() { return uint32_t(byte()) | uint32_t(byte()) << 8; }
    uint32_t u32() { return u16() | u16() << 16; }
    bool flag() { return byte() & 1; }
    // A value in [0, m); m > 0.
    uint32_t below(uint32_t m) { return (m <= 256 ? byte() : u32()) % m; }
    // A length up to max, small ones far more often than large ones.
    int32_t length(int32_t max) {
        const uint8_t b = byte();
        int32_t v;
        if (b < 160) v = b % 24;                        // 0..23
        else if (b < 224) v = int32_t(u16() % 300);     // around the block sizes
        else v = int32_t(u32() % uint32_t(max + 1));
        return v > max ? max : v;
    }
    // n bytes: taken from the input while it lasts, then a repeat of what was
    // taken (so short inputs still make long, structured strings).
    std::string bytes(size_t n) {
        std::string s;
        s.reserve(n);
        const size_t direct = n < n_ ? n : n_;
        s.append(reinterpret_cast<const char*>(p_), direct);
        p_ += direct;
        n_ -= direct;
        for (size_t i = direct; i < n; ++i) s.push_back(direct ? s[i % direct] : char(0));
        return s;
    }
    size_t left() const { return n_; }

private:
    const uint8_t* p_;
    size_t n_;
};

// A buffer of exactly n bytes against a guard page: which side and the
// offset from a 64-byte boundary come from the input.
class Region {
public:
    // alignMask keeps the offset a multiple of the element size (62 for
    // 16-bit elements).
    Region(size_t n, Choices& c, int alignMask = 63)
        : buf_(std::make_unique<zeltest::GuardBuffer>(n, c.flag() ? zeltest::GuardBuffer::kStart
                                                                  : zeltest::GuardBuffer::kEnd,
                                                      int(c.byte() & alignMask))) {
        fill(kFill);
    }
    Region(const std::string& s, Choices& c, int alignMask = 63) : Region(s.size(), c, alignMask) {
        if (!s.empty()) std::memcpy(data(), s.data(), s.size());
    }
    uint8_t* data() { return buf_->data(); }
    size_t size() const { return buf_->size(); }
    void fill(uint8_t v) {
        if (size()) std::memset(data(), v, size());
    }
    // The first index in [from, to) that does not hold kFill, or -1.
    long firstChanged(size_t from, size_t to) {
        for (size_t i = from; i < to && i < size(); ++i)
            if (data()[i] != kFill) return long(i);
        return -1;
    }
    bool slackIntact() const { return buf_->slackIntact(); }
    // True when the buffer still holds s (sources must come back unchanged).
    bool holds(const std::string& s) { return s.size() == size() && (s.empty() || std::memcmp(data(), s.data(), s.size()) == 0); }

private:
    std::unique_ptr<zeltest::GuardBuffer> buf_;
};

// A 32-bit output through a pointer, filled with kFill before the call.
struct Out32 {
    int32_t v;
    Out32() { std::memset(&v, kFill, sizeof v); }
    bool untouched() const {
        int32_t f;
        std::memset(&f, kFill, sizeof f);
        return v == f;
    }
};

inline std::string hex(const void* p, size_t n, size_t max = 64) {
    static const char* const kDigits = "0123456789abcdef";
    std::string s;
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n && i < max; ++i) {
        s += kDigits[b[i] >> 4];
        s += kDigits[b[i] & 15];
    }
    if (n > max) s += "...";
    return s;
}

// Runs the call at an instruction-set level and core-library answer the
// input chooses, then goes back to the detected level. Levels above the
// detected one are refused by the library and leave the level unchanged.
// Bit 3 also takes VBMI/VBMI2 away from the AVX-512 level, the processors
// that have AVX-512 F/BW/VL but not the byte compress instructions: the UTF
// conversions then select their AVX2 variant at that level. The answer is
// the cached one of zel::hasAvx512Vbmi2(); -1 makes the next call ask the
// processor again.
class KernelChoice {
public:
    explicit KernelChoice(Choices& c) {
        const uint8_t b = c.byte();
        zel::setIsaLevelForTesting(zel::IsaLevel(b & 3));
        zeltest::setFeatureAnswer((b >> 2) & 1);
        if (b & 8) zel::isa_detail::vbmi2.store(0, std::memory_order_relaxed);
    }
    ~KernelChoice() {
        zel::isa_detail::vbmi2.store(-1, std::memory_order_relaxed);
        zel::restoreIsaLevel();
        zeltest::resetCore();
    }
    KernelChoice(const KernelChoice&) = delete;
    KernelChoice& operator=(const KernelChoice&) = delete;
};

} // namespace zelfuzz

#endif
