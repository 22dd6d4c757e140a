// TEST-ONLY. Runs a search and gives back its result as plain values: the
// status and the records as (offset, length) pairs, (-1, -1) for a group
// that did not take part. The text is copied into a buffer that ends at an
// inaccessible page, so a read past the text faults.
#ifndef ZELCH_TESTS_REGEX_RUN_H
#define ZELCH_TESTS_REGEX_RUN_H

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "guard_buffer.h"
#include "zelch.h"

namespace zeltest {

using Span = std::pair<int32_t, int32_t>;

struct FindResult {
    ZelResult status = zelOk;
    std::vector<Span> spans;
    bool operator==(const FindResult& o) const { return status == o.status && spans == o.spans; }
};

inline std::ostream& operator<<(std::ostream& os, const FindResult& r) {
    os << "status " << r.status << " {";
    for (const Span& s : r.spans) os << " (" << s.first << "," << s.second << ")";
    return os << " }";
}

// The byte that fills every record array and program object before use, so
// that a record the search did not set shows as a pointer 0xCDCD... and a
// length -842150451 instead of passing for zeros.
constexpr uint8_t kFill = 0xCD;

inline ZelMatchSpan filledSpan() {
    ZelMatchSpan s;
    std::memset(static_cast<void*>(&s), kFill, sizeof s);
    return s;
}
inline bool isFilled(const ZelMatchSpan& s) {
    const ZelMatchSpan f = filledSpan();
    return s.data == f.data && s.length == f.length;
}

// The search of text[0..len) with room for capacity records. Records past
// the number reported must stay untouched; a record outside the text is
// reported as (-2, -2) and a record written past the count as (-3, -3), so
// that comparisons fail.
inline FindResult find(ZelRegexProgram* prog, const uint8_t* text, int32_t len, int32_t capacity = 64) {
    std::vector<ZelMatchSpan> spans(size_t(capacity) + 1, filledSpan());
    int32_t n = capacity;
    FindResult r;
    r.status = zelsRegExpFind_8u(text, len, prog, spans.data(), &n);
    if (r.status < 0) return r;
    for (int32_t i = 0; i < n; ++i) {
        const ZelMatchSpan& s = spans[size_t(i)];
        if (s.data == nullptr && s.length == -1) {
            r.spans.push_back({-1, -1});
        } else if (s.data < text || s.length < 0 || s.data + s.length > text + len) {
            r.spans.push_back({-2, -2});
        } else {
            r.spans.push_back({int32_t(s.data - text), s.length});
        }
    }
    for (size_t i = size_t(n); i < spans.size(); ++i)
        if (!isFilled(spans[i])) r.spans.push_back({-3, -3});
    return r;
}

// A text placed against an inaccessible page.
class GuardedText {
public:
    explicit GuardedText(const std::string& t) : text_(t), buf_(t.size()) { buf_.copyFrom(t.data(), t.size()); }
    const uint8_t* data() const { return buf_.data(); }
    int32_t size() const { return int32_t(text_.size()); }
    const std::string& str() const { return text_; }

private:
    std::string text_;
    GuardBuffer buf_;
};

inline FindResult find(ZelRegexProgram* prog, const std::string& text, int32_t capacity = 64) {
    GuardedText g(text);
    return find(prog, g.data(), g.size(), capacity);
}

// A pattern compiled into memory of the size the size query reports, filled
// with kFill first.
struct Compiled {
    std::vector<uint64_t> mem;
    ZelRegexProgram* prog = nullptr;
    ZelResult status = zelOk;
    int32_t errOffset = -1;

    Compiled(const std::string& pattern, const char* options) {
        int32_t size = 0;
        status = zelsRegExpGetSize(pattern.c_str(), &size);
        if (status != zelOk) return;
        mem.assign(size_t(size) / 8 + 1, 0xCDCDCDCDCDCDCDCDull);
        status = zelsRegExpInit(pattern.c_str(), options, reinterpret_cast<ZelRegexProgram*>(mem.data()), &errOffset);
        if (status == zelOk) prog = reinterpret_cast<ZelRegexProgram*>(mem.data());
    }
};

} // namespace zeltest

#endif
