// Inputs and outputs in guard-page buffers, for tests that check that a
// function reads nothing outside its sources and writes nothing outside its
// destination.
#ifndef ZELCH_TESTS_GUARDED_IO_H
#define ZELCH_TESTS_GUARDED_IO_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "guard_buffer.h"

namespace zeltest {

// The value output buffers are filled with before a call.
inline constexpr uint8_t kSentinel = 0xEE;

// Both guard placements: the page after the last byte, before the first.
inline constexpr GuardBuffer::Side kSides[] = {GuardBuffer::kEnd, GuardBuffer::kStart};

inline std::string text(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// A copy of s in a buffer whose last byte (kEnd) or first byte (kStart)
// touches an inaccessible page.
inline std::unique_ptr<GuardBuffer> guarded(std::string_view s, GuardBuffer::Side side) {
    auto b = std::make_unique<GuardBuffer>(s.size(), side);
    b->copyFrom(s.data(), s.size());
    return b;
}

// An output buffer of exactly n bytes against a guard page, filled with the
// sentinel.
inline std::unique_ptr<GuardBuffer> output(size_t n, GuardBuffer::Side side) {
    auto b = std::make_unique<GuardBuffer>(n, side);
    b->fill(kSentinel);
    return b;
}

inline bool allSentinel(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != kSentinel) return false;
    return true;
}

} // namespace zeltest

#endif
