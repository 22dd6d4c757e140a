// zelch for C++17: a regular-expression object that owns its compiled
// program, and thin inline wrappers over the string functions taking
// std::string_view (and std::span where the compiler has it).
//
// Header-only: every function here calls the C exports of zelch.h, so a
// program links the same library. The C interface never allocates; these
// wrappers do (std::string, std::vector, the program buffers), and may
// throw std::bad_alloc.
//
// Errors: each operation that can fail comes in two forms, the caller's
// choice: one throws zelch::Error, the other takes a zelch::Status& last,
// fills it and returns an empty result instead. The string wrappers fail
// only for texts longer than INT32_MAX bytes (zelErrLength), and throw.
#ifndef ZELCH_HPP
#define ZELCH_HPP

#include "zelch.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if __cplusplus >= 202002L && __has_include(<span>)
#  include <span>
#  if defined(__cpp_lib_span)
#    define ZELCH_HPP_SPAN 1
#  endif
#endif

namespace zelch {

// A status with the pattern offset it refers to (-1 where there is none).
struct Status {
    ZelResult code = zelOk;
    int32_t offset = -1;

    bool ok() const noexcept { return code >= 0; }
    explicit operator bool() const noexcept { return ok(); }
    const char* text() const noexcept { return zelchStatusText(code); }
};

// The exception form of a failing status.
class Error : public std::exception {
public:
    explicit Error(Status s) : status_(s), message_(s.text()) {
        if (s.offset >= 0) message_ += " at offset " + std::to_string(s.offset);
    }
    ZelResult code() const noexcept { return status_.code; }
    int32_t offset() const noexcept { return status_.offset; }
    const Status& status() const noexcept { return status_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    Status status_;
    std::string message_;
};

namespace detail {

inline void raise(const Status& s) {
    if (!s.ok()) throw Error(s);
}

// Counted strings are at most INT32_MAX bytes; an empty view may have no
// data pointer, which the C functions refuse, so it gets one.
inline bool fits(std::size_t n) noexcept { return n <= std::size_t(INT32_MAX); }

inline const uint8_t* bytes(std::string_view s) noexcept {
    return reinterpret_cast<const uint8_t*>(s.data() != nullptr ? s.data() : "");
}

inline const uint16_t* units(std::u16string_view s) noexcept {
    static const uint16_t kEmpty = 0;
    return s.data() != nullptr ? reinterpret_cast<const uint16_t*>(s.data()) : &kEmpty;
}

inline int32_t length(std::size_t n) {
    if (!fits(n)) throw Error(Status{zelErrLength, -1});
    return int32_t(n);
}

inline std::size_t index(int32_t at) noexcept { return at < 0 ? std::string_view::npos : std::size_t(at); }

// Caller memory for the opaque objects, aligned for any of their fields.
struct Buffer {
    std::unique_ptr<std::max_align_t[]> data;
    void allocate(int32_t size) {
        data.reset(new std::max_align_t[(std::size_t(size) + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t)]);
    }
    template <class T>
    T* as() const noexcept {
        return reinterpret_cast<T*>(data.get());
    }
};

} // namespace detail

// ---------------------------------------------------------------------------
// Regular expressions

// One match: group 0 is the whole match, group n the n-th capturing group.
// The views point into the searched text, which must outlive the match.
class Match {
public:
    Match() = default;
    Match(std::string_view text, const ZelMatchSpan* spans, std::size_t count) : text_(text) {
        groups_.reserve(count);
        for (std::size_t i = 0; i < count; ++i) groups_.push_back(spans[i]);
    }

    // 1 + the number of capturing groups of the pattern.
    std::size_t size() const noexcept { return groups_.size(); }
    // Whether group n took part in the match.
    bool matched(std::size_t n = 0) const noexcept { return n < groups_.size() && groups_[n].length >= 0; }
    // Group n's text; empty for a group that did not take part.
    std::string_view operator[](std::size_t n) const noexcept {
        if (!matched(n)) return {};
        return {reinterpret_cast<const char*>(groups_[n].data), std::size_t(groups_[n].length)};
    }
    std::string_view str(std::size_t n = 0) const noexcept { return (*this)[n]; }
    // Offset of group n in the text, npos for a group that did not take part.
    std::size_t position(std::size_t n = 0) const noexcept {
        if (!matched(n)) return std::string_view::npos;
        return std::size_t(reinterpret_cast<const char*>(groups_[n].data) - text_.data());
    }
    std::size_t length(std::size_t n = 0) const noexcept { return matched(n) ? std::size_t(groups_[n].length) : 0; }

private:
    std::string_view text_;
    std::vector<ZelMatchSpan> groups_;
};

// A replacement template ("$&" the match, "$N" group N, "\" dropped): its
// own copy of the text and the parsed template in memory it owns.
class Template {
public:
    Template() = default;
    explicit Template(std::string_view text) {
        Status s;
        init(text, s);
        detail::raise(s);
    }
    Template(std::string_view text, Status& status) { init(text, status); }

    Template(Template&&) noexcept = default;
    Template& operator=(Template&&) noexcept = default;
    Template(const Template&) = delete;
    Template& operator=(const Template&) = delete;

    bool valid() const noexcept { return buffer_.data != nullptr; }
    ZelReplaceTemplate* get() const noexcept { return buffer_.as<ZelReplaceTemplate>(); }

    // What the template expands to when every group is empty: its bytes
    // without the references and the backslashes.
    std::string literal() const {
        std::string r;
        const std::string& t = *text_;
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (t[i] == '\\') continue;
            if (t[i] == '$' && i + 1 < t.size() && t[i + 1] == '&') {
                ++i;
                continue;
            }
            if (t[i] == '$' && i + 1 < t.size() && t[i + 1] >= '0' && t[i + 1] <= '9') {
                while (i + 1 < t.size() && t[i + 1] >= '0' && t[i + 1] <= '9') ++i;
                continue;
            }
            r += t[i];
        }
        return r;
    }

private:
    void init(std::string_view text, Status& status) {
        status = Status{};
        buffer_.data.reset();
        if (text.find('\0') != std::string_view::npos) {
            status = Status{zelErrBadArg, int32_t(text.find('\0'))};
            return;
        }
        // The template points into its text: keep the text where it is.
        text_ = std::make_unique<std::string>(text);
        int32_t size = 0;
        status.code = zelsRegExpReplaceGetSize(text_->c_str(), &size);
        if (!status.ok()) return;
        detail::Buffer b;
        b.allocate(size);
        status.code = zelsRegExpReplaceInit(text_->c_str(), b.as<ZelReplaceTemplate>());
        if (status.ok()) buffer_ = std::move(b);
    }

    std::unique_ptr<std::string> text_;
    detail::Buffer buffer_;
};

// A compiled pattern. Options are the letters of zelsRegExpInit ("i", "m",
// "s", "x"; "g" makes replace() replace every match). A pattern is
// zero-terminated for the compiler, so a zero byte in it is refused
// (zelErrBadArg at its offset): write it as \x00. The object can be moved
// (its programs stay where they are) but not copied, and one object serves
// one search at a time: searches write into its programs.
class Regex {
public:
    Regex() = default;
    explicit Regex(std::string_view pattern, std::string_view options = {}) {
        Status s;
        compile(pattern, options, s);
        detail::raise(s);
    }
    Regex(std::string_view pattern, std::string_view options, Status& status) { compile(pattern, options, status); }

    Regex(Regex&&) noexcept = default;
    Regex& operator=(Regex&&) noexcept = default;
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    bool valid() const noexcept { return first_.data != nullptr; }

    // Bounds the matcher's nesting depth (default 10000), see zelch.h.
    void set_match_limit(int32_t limit) {
        Status s;
        set_match_limit(limit, s);
        detail::raise(s);
    }
    void set_match_limit(int32_t limit, Status& status) noexcept {
        status = Status{zelsRegExpSetMatchLimit(limit, program(first_)), -1};
        if (status.ok()) status.code = zelsRegExpSetMatchLimit(limit, program(every_));
    }
    // Text format: 1 UTF-8 (the default), 0 plain bytes.
    void set_format(int32_t format) {
        Status s;
        set_format(format, s);
        detail::raise(s);
    }
    void set_format(int32_t format, Status& status) noexcept {
        status = Status{zelsRegExpSetFormat(format, program(first_)), -1};
        if (status.ok()) status.code = zelsRegExpSetFormat(format, program(every_));
    }

    // The first match in text, or nothing.
    std::optional<Match> find(std::string_view text) {
        Status s;
        std::optional<Match> m = find(text, s);
        detail::raise(s);
        return m;
    }
    std::optional<Match> find(std::string_view text, Status& status) {
        status = Status{};
        if (!detail::fits(text.size())) {
            status.code = zelErrLength;
            return std::nullopt;
        }
        std::vector<ZelMatchSpan> spans(records_);
        int32_t n = int32_t(records_);
        status.code = zelsRegExpFind_8u(detail::bytes(text), int32_t(text.size()), program(first_), spans.data(), &n);
        if (!status.ok() || n == 0) return std::nullopt;
        return Match(text, spans.data(), std::size_t(n));
    }
    bool matches_in(std::string_view text) { return find(text).has_value(); }

    // Every match in text, left to right (after an empty match the next
    // try is for a non-empty one at the same place).
    std::vector<Match> find_all(std::string_view text) {
        Status s;
        std::vector<Match> all = find_all(text, s);
        detail::raise(s);
        return all;
    }
    std::vector<Match> find_all(std::string_view text, Status& status) {
        std::vector<Match> all;
        // The records of a match: 1 + its groups, which the first match
        // tells. An empty text holds one match at most.
        std::optional<Match> first = find(text, status);
        if (!first) return all;
        if (text.empty()) {
            all.push_back(std::move(*first));
            return all;
        }
        const std::size_t per = first->size();
        // The replacement with the empty template reports every record of
        // every match, the whole match first, while copying the text.
        std::vector<ZelMatchSpan> spans;
        std::string scratch(text.size() + 1, '\0');
        std::size_t cap = per * 16;
        int32_t found = 0;
        for (;;) {
            if (!detail::fits(cap)) {
                status.code = zelErrLength;
                return all;
            }
            spans.resize(cap);
            int32_t in = int32_t(text.size()), out = int32_t(scratch.size());
            found = int32_t(cap);
            status.code = zelsRegExpReplace_8u(detail::bytes(text), &in, reinterpret_cast<uint8_t*>(scratch.data()),
                                               &out, spans.data(), &found, program(every_), emptyTemplate());
            if (!status.ok()) return all;
            if (std::size_t(found) < cap) break;
            cap *= 2; // the records ran out: there may be more matches
        }
        status.code = zelOk;
        all.reserve(std::size_t(found) / per);
        for (std::size_t i = 0; i + per <= std::size_t(found); i += per) all.emplace_back(text, &spans[i], per);
        return all;
    }

    // The text with the first match replaced by the template's expansion
    // (every match when the options hold "g"), or every match (replace_all).
    std::string replace(std::string_view text, std::string_view tmpl) { return replace(text, Template(tmpl)); }
    std::string replace(std::string_view text, const Template& tmpl) {
        Status s;
        std::string r = replace(text, tmpl, s);
        detail::raise(s);
        return r;
    }
    std::string replace(std::string_view text, const Template& tmpl, Status& status) {
        return substitute(text, tmpl, global_ ? every_ : first_, status);
    }
    std::string replace_all(std::string_view text, std::string_view tmpl) { return replace_all(text, Template(tmpl)); }
    std::string replace_all(std::string_view text, const Template& tmpl) {
        Status s;
        std::string r = replace_all(text, tmpl, s);
        detail::raise(s);
        return r;
    }
    std::string replace_all(std::string_view text, const Template& tmpl, Status& status) {
        return substitute(text, tmpl, every_, status);
    }

private:
    static ZelRegexProgram* program(const detail::Buffer& b) noexcept { return b.as<ZelRegexProgram>(); }

    ZelReplaceTemplate* emptyTemplate() {
        if (!empty_.valid()) empty_ = Template(std::string_view());
        return empty_.get();
    }

    void compile(std::string_view pattern, std::string_view options, Status& status) {
        status = Status{};
        first_.data.reset();
        every_.data.reset();
        for (std::string_view s : {pattern, options}) {
            std::size_t zero = s.find('\0');
            if (zero != std::string_view::npos) {
                status = Status{s == pattern ? zelErrBadArg : zelErrRegExpOption, s == pattern ? int32_t(zero) : 0};
                return;
            }
        }
        const std::string text(pattern);
        std::string letters;
        global_ = false;
        for (char c : options) {
            if (c == 'g') global_ = true;
            else letters += c;
        }
        int32_t size = 0;
        status.code = zelsRegExpGetSize(text.c_str(), &size);
        if (!status.ok()) return;
        detail::Buffer first, every;
        first.allocate(size);
        status.code = zelsRegExpInit(text.c_str(), letters.c_str(), program(first), &status.offset);
        if (!status.ok()) return;
        every.allocate(size);
        status.code = zelsRegExpInit(text.c_str(), (letters + "g").c_str(), program(every), &status.offset);
        if (!status.ok()) return;
        status.offset = -1;
        first_ = std::move(first);
        every_ = std::move(every);
        // Enough records for every group: each capturing group opens with
        // "(", and the compiler accepts at most 1000 of them.
        std::size_t open = 0;
        for (char c : pattern) open += c == '(';
        records_ = 1 + (open < 1000 ? open : 1000);
    }

    std::string substitute(std::string_view text, const Template& tmpl, const detail::Buffer& prog, Status& status) {
        status = Status{};
        if (!tmpl.valid()) {
            status.code = zelErrNullPtr;
            return {};
        }
        if (!detail::fits(text.size())) {
            status.code = zelErrLength;
            return {};
        }
        if (text.empty()) {
            // The replacement call needs at least one source byte: an empty
            // text can only match as a whole, and gives the expansion.
            // Its groups are all empty or absent, so the expansion is the
            // template's literal bytes.
            std::optional<Match> m = find(text, status);
            if (!m) return {};
            return tmpl.literal();
        }
        // Each try starts over, so every match is found in the context of
        // the whole text; a try grows the output when the text was not all
        // consumed, and the records when they ran out (with "g" the call
        // stops replacing there).
        std::vector<ZelMatchSpan> spans(records_);
        std::size_t room = text.size() + text.size() / 2 + 64;
        for (;;) {
            if (!detail::fits(room) || !detail::fits(spans.size())) {
                status.code = zelErrLength;
                return {};
            }
            std::string out(room, '\0');
            int32_t in = int32_t(text.size()), written = int32_t(room), n = int32_t(spans.size());
            status.code = zelsRegExpReplace_8u(detail::bytes(text), &in, reinterpret_cast<uint8_t*>(out.data()),
                                               &written, spans.data(), &n, program(prog), tmpl.get());
            if (!status.ok()) return {};
            if (&prog == &every_ && std::size_t(n) == spans.size()) {
                spans.resize(spans.size() * 2);
            } else if (in < int32_t(text.size())) {
                room *= 2;
            } else {
                status.code = zelOk;
                out.resize(std::size_t(written));
                return out;
            }
        }
    }

    detail::Buffer first_, every_;
    Template empty_;
    std::size_t records_ = 1;
    bool global_ = false;
};

// ---------------------------------------------------------------------------
// String functions. Indexes are npos when nothing is found.

inline std::size_t find(std::string_view text, std::string_view needle) {
    int32_t at = -1;
    detail::raise({zelsFind_8u(detail::bytes(text), detail::length(text.size()), detail::bytes(needle),
                               detail::length(needle.size()), &at)});
    return detail::index(at);
}
inline std::size_t rfind(std::string_view text, std::string_view needle) {
    int32_t at = -1;
    detail::raise({zelsFindRev_8u(detail::bytes(text), detail::length(text.size()), detail::bytes(needle),
                                  detail::length(needle.size()), &at)});
    return detail::index(at);
}
inline std::size_t find(std::string_view text, char c) {
    int32_t at = -1;
    detail::raise({zelsFindC_8u(detail::bytes(text), detail::length(text.size()), uint8_t(c), &at)});
    return detail::index(at);
}
inline std::size_t rfind(std::string_view text, char c) {
    int32_t at = -1;
    detail::raise({zelsFindRevC_8u(detail::bytes(text), detail::length(text.size()), uint8_t(c), &at)});
    return detail::index(at);
}
// The first (last) byte of text that is one of set's bytes.
inline std::size_t find_any(std::string_view text, std::string_view set) {
    int32_t at = -1;
    detail::raise({zelsFindCAny_8u(detail::bytes(text), detail::length(text.size()), detail::bytes(set),
                                   detail::length(set.size()), &at)});
    return detail::index(at);
}
inline std::size_t rfind_any(std::string_view text, std::string_view set) {
    int32_t at = -1;
    detail::raise({zelsFindRevCAny_8u(detail::bytes(text), detail::length(text.size()), detail::bytes(set),
                                      detail::length(set.size()), &at)});
    return detail::index(at);
}

// Three-way comparison as unsigned bytes (negative, 0, positive); of two
// strings where one starts the other, the shorter comes first.
inline int compare(std::string_view a, std::string_view b) {
    int32_t r = 0;
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    detail::raise({zelsCompare_8u(detail::bytes(a), detail::bytes(b), detail::length(n), &r)});
    if (r != 0) return r;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}
// The same with 'A'..'Z' folded to 'a'..'z'.
inline int compare_ignore_case(std::string_view a, std::string_view b) {
    int32_t r = 0;
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    detail::raise({zelsCompareIgnoreCaseLatin_8u(detail::bytes(a), detail::bytes(b), detail::length(n), &r)});
    if (r != 0) return r;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}
inline bool equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    int32_t r = 0;
    detail::raise({zelsEqual_8u(detail::bytes(a), detail::bytes(b), detail::length(a.size()), &r)});
    return r != 0;
}

// Latin case conversion of the 26 letters, as a new string or in place.
inline std::string to_upper(std::string_view s) {
    std::string r(s.size(), '\0');
    detail::raise(
        {zelsUppercaseLatin_8u(detail::bytes(s), reinterpret_cast<uint8_t*>(r.data()), detail::length(s.size()))});
    return r;
}
inline std::string to_lower(std::string_view s) {
    std::string r(s.size(), '\0');
    detail::raise(
        {zelsLowercaseLatin_8u(detail::bytes(s), reinterpret_cast<uint8_t*>(r.data()), detail::length(s.size()))});
    return r;
}
inline void make_upper(std::string& s) {
    detail::raise({zelsUppercaseLatin_8u_I(reinterpret_cast<uint8_t*>(s.data()), detail::length(s.size()))});
}
inline void make_lower(std::string& s) {
    detail::raise({zelsLowercaseLatin_8u_I(reinterpret_cast<uint8_t*>(s.data()), detail::length(s.size()))});
}

// The bytes of set removed from both ends (trim), the start or the end.
inline constexpr std::string_view kWhitespace = " \t\n\v\f\r";
inline std::string trim(std::string_view s, std::string_view set = kWhitespace) {
    std::string r(s.size(), '\0');
    int32_t n = 0;
    detail::raise({zelsTrimCAny_8u(detail::bytes(s), detail::length(s.size()), detail::bytes(set),
                                   detail::length(set.size()), reinterpret_cast<uint8_t*>(r.data()), &n)});
    r.resize(std::size_t(n));
    return r;
}
inline std::string trim_start(std::string_view s, std::string_view set = kWhitespace) {
    std::string r(s.size(), '\0');
    int32_t n = 0;
    detail::raise({zelsTrimStartCAny_8u(detail::bytes(s), detail::length(s.size()), detail::bytes(set),
                                        detail::length(set.size()), reinterpret_cast<uint8_t*>(r.data()), &n)});
    r.resize(std::size_t(n));
    return r;
}
inline std::string trim_end(std::string_view s, std::string_view set = kWhitespace) {
    std::string r(s.size(), '\0');
    int32_t n = 0;
    detail::raise({zelsTrimEndCAny_8u(detail::bytes(s), detail::length(s.size()), detail::bytes(set),
                                      detail::length(set.size()), reinterpret_cast<uint8_t*>(r.data()), &n)});
    r.resize(std::size_t(n));
    return r;
}

// Editing and joining.
inline std::string insert(std::string_view s, std::size_t at, std::string_view what) {
    if (!detail::fits(s.size() + what.size())) throw Error(Status{zelErrLength, -1});
    std::string r(s.size() + what.size(), '\0');
    detail::raise(
        {zelsInsert_8u(detail::bytes(s), detail::length(s.size()), detail::bytes(what), detail::length(what.size()),
                       reinterpret_cast<uint8_t*>(r.data()), detail::length(at))});
    return r;
}
inline std::string remove(std::string_view s, std::size_t at, std::size_t count) {
    const int32_t len = detail::length(s.size()), start = detail::length(at), n = detail::length(count);
    if (std::size_t(start) + std::size_t(n) > s.size()) throw Error(Status{zelErrLength, -1});
    std::string r(s.size() - count, '\0');
    detail::raise({zelsRemove_8u(detail::bytes(s), len, reinterpret_cast<uint8_t*>(r.data()), start, n)});
    return r;
}
inline std::string replace_char(std::string_view s, char from, char to) {
    std::string r(s.size(), '\0');
    detail::raise({zelsReplaceC_8u(detail::bytes(s), reinterpret_cast<uint8_t*>(r.data()), detail::length(s.size()),
                                   uint8_t(from), uint8_t(to))});
    return r;
}
// The parts joined, with delim between neighbours.
inline std::string join(const std::vector<std::string_view>& parts, char delim) {
    if (parts.empty()) return {};
    std::vector<const uint8_t*> ptrs;
    std::vector<int32_t> lens;
    std::size_t total = parts.size() - 1;
    for (std::string_view p : parts) {
        ptrs.push_back(detail::bytes(p));
        lens.push_back(detail::length(p.size()));
        total += p.size();
    }
    std::string r(std::size_t(detail::length(total)), '\0');
    detail::raise({zelsConcatC_8u_D2L(ptrs.data(), lens.data(), detail::length(parts.size()), uint8_t(delim),
                                      reinterpret_cast<uint8_t*>(r.data()))});
    return r;
}
// The parts of s between the bytes delim, as zelsSplitC_8u_D2L cuts them:
// empty parts count, a trailing delimiter adds no empty part, an empty text
// has none. The views point into s.
inline std::vector<std::string_view> split(std::string_view s, char delim) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start < s.size()) {
        const std::size_t at = find(s.substr(start), delim);
        if (at == std::string_view::npos) {
            parts.push_back(s.substr(start));
            break;
        }
        parts.push_back(s.substr(start, at));
        start += at + 1;
    }
    return parts;
}

// Hashes (see zelch.h for the three functions).
inline uint32_t hash(std::string_view s) {
    uint32_t h = 0;
    detail::raise({zelsHash_8u32u(detail::bytes(s), detail::length(s.size()), &h)});
    return h;
}
inline uint32_t hash_sj2(std::string_view s) {
    uint32_t h = 0;
    detail::raise({zelsHashSJ2_8u32u(detail::bytes(s), detail::length(s.size()), &h)});
    return h;
}
inline uint32_t hash_mscs(std::string_view s) {
    uint32_t h = 0;
    detail::raise({zelsHashMSCS_8u32u(detail::bytes(s), detail::length(s.size()), &h)});
    return h;
}
inline uint32_t hash(std::u16string_view s) {
    uint32_t h = 0;
    detail::raise({zelsHash_16u32u(detail::units(s), detail::length(s.size()), &h)});
    return h;
}
inline uint32_t hash_sj2(std::u16string_view s) {
    uint32_t h = 0;
    detail::raise({zelsHashSJ2_16u32u(detail::units(s), detail::length(s.size()), &h)});
    return h;
}
inline uint32_t hash_mscs(std::u16string_view s) {
    uint32_t h = 0;
    detail::raise({zelsHashMSCS_16u32u(detail::units(s), detail::length(s.size()), &h)});
    return h;
}

// UTF-8 to UTF-16 and back, by the rules of zelsConvertUTF_*: malformed
// input converts unit by unit, never fails.
inline std::u16string to_utf16(std::string_view s) {
    // A UTF-8 byte never gives more than one UTF-16 unit.
    std::u16string r(s.size(), u'\0');
    int32_t in = detail::length(s.size()), out = int32_t(r.size());
    detail::raise({zelsConvertUTF_8u16u(detail::bytes(s), &in, reinterpret_cast<uint16_t*>(r.data()), &out, 0)});
    r.resize(std::size_t(out));
    return r;
}
inline std::string to_utf8(std::u16string_view s) {
    // A UTF-16 unit never gives more than three UTF-8 bytes.
    if (!detail::fits(s.size() * 3)) throw Error(Status{zelErrLength, -1});
    std::string r(s.size() * 3, '\0');
    int32_t in = detail::length(s.size()), out = int32_t(r.size());
    detail::raise({zelsConvertUTF_16u8u(detail::units(s), &in, reinterpret_cast<uint8_t*>(r.data()), &out, 0)});
    r.resize(std::size_t(out));
    return r;
}

#if defined(ZELCH_HPP_SPAN)
// Byte spans, for buffers that are not strings.
inline std::size_t find(std::span<const uint8_t> text, std::span<const uint8_t> needle) {
    return find(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
                std::string_view(reinterpret_cast<const char*>(needle.data()), needle.size()));
}
inline void make_upper(std::span<uint8_t> s) {
    static uint8_t empty = 0;
    detail::raise({zelsUppercaseLatin_8u_I(s.data() != nullptr ? s.data() : &empty, detail::length(s.size()))});
}
inline void make_lower(std::span<uint8_t> s) {
    static uint8_t empty = 0;
    detail::raise({zelsLowercaseLatin_8u_I(s.data() != nullptr ? s.data() : &empty, detail::length(s.size()))});
}
inline uint32_t hash(std::span<const uint8_t> s) {
    return hash(std::string_view(reinterpret_cast<const char*>(s.data()), s.size()));
}
inline uint32_t hash(std::span<const uint16_t> s) {
    return hash(std::u16string_view(reinterpret_cast<const char16_t*>(s.data()), s.size()));
}
#endif

} // namespace zelch

#endif // ZELCH_HPP
