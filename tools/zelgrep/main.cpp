/*
 * zelgrep: grep on the zelch library.
 *
 *   zelgrep [OPTION]... PATTERNS [FILE]...
 *
 * Options, messages and exit status are grep's (options anywhere before
 * "--"); the patterns are the engine's Perl-like syntax. Files are read in
 * blocks of 256 KiB into one buffer that grows only while a single line
 * does not fit, so memory does not depend on the file's size: peak RSS
 * 3.5-3.9 MB on a 1 GB file (literal, caseless, the URI pattern, -v, -o,
 * -n -C 2, a pipe). Blocks of 64 KiB to 4 MiB were timed on the 100 MB
 * text of bench/grep_bench.sh: 256 KiB was the fastest or tied (a literal,
 * the URI pattern, -v). Matching is in matcher.cpp.
 *
 * Binary files are as in grep: a 0 byte in a block read makes the rest of
 * the file binary, and instead of lines "zelgrep: FILE: binary file
 * matches" goes to standard error; in a UTF-8 locale an output line that
 * is not valid UTF-8 is left out with the same message at the end.
 */
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#if defined(__SSE2__)
#  include <emmintrin.h>
#endif
#if defined(__SSSE3__)
#  include <tmmintrin.h>
#  include <immintrin.h>
#endif
#ifdef _WIN32
#  include <io.h>
#else
#  include <sys/mman.h>
#endif

#include "matcher.h"
#include "pattern.h"
#include "options.h"
#include "zelch.h"

#ifndef O_BINARY
#  define O_BINARY 0
#endif

#ifndef ZELGREP_VERSION
#  define ZELGREP_VERSION "0"
#endif

namespace {

/* ---- settings ---------------------------------------------------------- */

enum BinaryFiles { BIN_BINARY, BIN_TEXT, BIN_WITHOUT_MATCH };

struct Config {
    MatcherSettings match;
    bool invert = false, count = false, filesWith = false, filesWithout = false, quiet = false;
    bool noMessages = false, byteOffset = false, lineNumber = false, lineBuffered = false;
    int withFilename = -1;  /* -1: by the number of files; -2: files found in a walk only */
    bool initialTab = false;  /* -T */
    bool skipDirs = false, skipDevices = false;  /* -d skip, -D skip */
    bool onlyMatching = false, nullAfterName = false, recursive = false, deref = false;
    bool groups = false, warnings = true;
    long long maxCount = -1;
    long long before = 0, after = 0;
    bool color = false;
    std::string label = "(standard input)";
    std::string groupSep = "--";
    bool contextGiven = false;
    bool useGroupSep = true;
    BinaryFiles binary = BIN_BINARY;
    std::vector<std::string> include, exclude, excludeDir;
    bool replace = false;
    std::string replaceTemplate;
    bool utf8Locale = false;
    /* GREP_COLORS */
    std::string ms = "01;31", mc = "01;31", sl, cx, fn = "35", ln = "32", bn = "32", se = "36";
    bool noErase = false;     /* ne */
    bool reverseLines = false;  /* rv: with -v, sl colours context lines and cx selected ones */
};

Config cfg;
Matcher matcher;
/* -T: the width of line numbers and byte offsets in the current file, the
 * digits of its size (one more with -n), of the largest offset for what
 * has no size. */
int offsetWidth = 0;
bool anyError = false;
bool anySelected = false;
/* A line was printed, in this file or one before: with context, the next
 * group (also in the next file) gets a separator first, as in grep. */
bool printedAny = false;

/* ---- output ------------------------------------------------------------ */

class Output {
public:
    void put(const void* p, size_t n) {
        const char* s = (const char*)p;
        if (n >= sizeof buf_ - used_) {
            flush();
            if (n >= sizeof buf_) {
                writeAll(s, n);
                return;
            }
        }
        std::memcpy(buf_ + used_, s, n);
        used_ += n;
    }
    void put(const std::string& s) { put(s.data(), s.size()); }
    void put(char c) {
        if (used_ == sizeof buf_) flush();
        buf_[used_++] = c;
    }
    void flush() {
        if (used_) writeAll(buf_, used_);
        used_ = 0;
    }

private:
    void writeAll(const char* s, size_t n) {
        while (n) {
            ssize_t w = ::write(1, s, n);
            if (w < 0) {
                if (errno == EINTR) continue;
                /* A closed pipe normally ends the program by SIGPIPE first;
                 * with the signal ignored this is grep's message. */
                std::fprintf(stderr, "zelgrep: write error: %s\n", std::strerror(errno));
                std::_Exit(2);
            }
            s += w;
            n -= (size_t)w;
        }
    }
    char buf_[1 << 16];
    size_t used_ = 0;
};

Output out;

/* SGR sequences as grep writes them: each followed by "erase to the end
 * of the line" unless GREP_COLORS has "ne". */
void sgrStart(const std::string& c) {
    out.put("\33[", 2);
    out.put(c);
    if (cfg.noErase) out.put('m');
    else out.put("m\33[K", 4);
}
void sgrEnd() {
    if (cfg.noErase) out.put("\33[m", 3);
    else out.put("\33[m\33[K", 6);
}

void colored(const std::string& c, const void* p, size_t n) {
    if (cfg.color && !c.empty()) {
        sgrStart(c);
        out.put(p, n);
        sgrEnd();
    } else {
        out.put(p, n);
    }
}

void message(const char* fmt, ...) {
    out.flush();
    std::va_list ap;
    va_start(ap, fmt);
    std::fputs("zelgrep: ", stderr);
    std::vfprintf(stderr, fmt, ap);
    std::fputc('\n', stderr);
    va_end(ap);
}

void fileError(const std::string& name, int err) {
    anyError = true;
    if (!cfg.noMessages) message("%s: %s", name.c_str(), std::strerror(err));
}

/* ---- UTF-8 validity (for the encoding check of output lines) ------------ */

/* One character a step: the lead byte gives the length, one 32-bit load
 * checks all continuation bytes at once; the leads with a narrower second
 * byte (E0, ED, F0, F4: overlong forms, surrogates, values above U+10FFFF,
 * refused as glibc does) take a slower path. */
struct Utf8Leads {
    uint8_t len[256];  /* 0: never a lead byte; 5: a lead with its own rule */
    Utf8Leads() {
        for (int c = 0; c < 256; ++c)
            len[c] = c < 0x80 ? 1 : c < 0xC2 ? 0 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF5 ? 4 : 0;
        len[0xE0] = len[0xED] = len[0xF0] = len[0xF4] = 5;
    }
};

/* Checks the character at s[i] (i < n) and moves i past it. */
inline bool utf8Step(const uint8_t* s, size_t n, size_t& i) {
    static const Utf8Leads t;
    static const uint32_t kMask[5] = {0, 0, 0xC000, 0xC0C000, 0xC0C0C000};
    static const uint32_t kWant[5] = {0, 0, 0x8000, 0x808000, 0x80808000};
    uint8_t c = s[i];
    unsigned len = t.len[c];
    uint32_t w;
    if (len - 1u < 4u && i + 4 <= n) {
        std::memcpy(&w, s + i, 4);
        i += len;
        return (w & kMask[len]) == kWant[len];
    }
    if (len == 0) return false;
    if (len == 5) {
        if (i + 1 >= n) return false;
        uint8_t d = s[i + 1];
        bool ok = c == 0xE0 ? (d >= 0xA0 && d <= 0xBF) : c == 0xED ? (d >= 0x80 && d <= 0x9F)
                : c == 0xF0 ? (d >= 0x90 && d <= 0xBF) : (d >= 0x80 && d <= 0x8F);
        if (!ok) return false;
        len = c < 0xF0 ? 3 : 4;
    }
    if (i + len > n) return false;
    w = 0;
    std::memcpy(&w, s + i, std::min<size_t>(4, n - i));
    i += len;
    return (w & kMask[len]) == kWant[len];
}

bool validUtf8Part(const uint8_t* s, size_t n) {
    size_t i = 0;
    while (i < n) {
        while (i + 8 <= n) {  /* ASCII, 8 bytes at a time */
            uint64_t w;
            std::memcpy(&w, s + i, 8);
            if (w & 0x8080808080808080ull) break;
            i += 8;
        }
        while (i < n && s[i] < 0x80) ++i;  /* short matches are mostly ASCII */
        for (int k = 0; k < 32 && i < n; ++k)
            if (!utf8Step(s, n, i)) return false;
    }
    return true;
}

#if defined(__SSSE3__)
/* Sixteen or thirty-two bytes a step, without branches: a byte must be a
 * continuation byte exactly when a lead byte one, two or three places
 * before asks for one; the bytes that never occur (C0, C1, F5..FF) and the
 * narrower second bytes after E0, ED, F0 and F4 are tested on the side. A
 * zero block at the end catches a character cut by the end. Written once
 * over the compiler's byte vectors (B, of 16 or 32 bytes); the compiler
 * turns the unsigned compares into max-and-equal and the shifts across two
 * blocks into palignr (with a lane permute for 32 bytes), and each width's
 * caller gives the instructions of its level. err collects the faults. */
template <size_t K, class B, size_t... I>
static inline __attribute__((always_inline)) void bytesBefore(const B& prev, const B& b, B& out,
                                                             std::index_sequence<I...>) {
    /* The block shifted up by K bytes, its first K bytes from the end of
     * prev. (Vectors go by reference: a 32-byte vector by value outside an
     * AVX function would change the calling convention.) */
    out = __builtin_shufflevector(prev, b, (I + sizeof(B) - K)...);
}

template <class B>
static inline __attribute__((always_inline)) void addUtf8Errors(const B& b, const B& prev, B& err) {
    const auto seq = std::make_index_sequence<sizeof(B)>();
    B p1, p2, p3;
    bytesBefore<1>(prev, b, p1, seq);
    bytesBefore<2>(prev, b, p2, seq);
    bytesBefore<3>(prev, b, p3, seq);
    const B cont = (B)((b & 0xC0) == 0x80);
    const B want = (B)(p1 >= 0xC0) | (B)(p2 >= 0xE0) | (B)(p3 >= 0xF0);
    const B geA0 = (B)(b >= 0xA0), ge90 = (B)(b >= 0x90);
    err |= (cont ^ want) | (B)((b & 0xFE) == 0xC0) | (B)(b >= 0xF5);
    err |= (~geA0 & (B)(p1 == 0xE0)) | (geA0 & (B)(p1 == 0xED));
    err |= (~ge90 & (B)(p1 == 0xF0)) | (ge90 & (B)(p1 == 0xF4));
}

typedef uint8_t Bytes16 __attribute__((vector_size(16)));

static inline __m128i utf8Errors(__m128i b, __m128i prev) {
    Bytes16 err = {};
    addUtf8Errors((Bytes16)b, (Bytes16)prev, err);
    return (__m128i)err;
}

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#  define ZELGREP_AVX2_UTF8 1
/* The same test 32 bytes a step with AVX2, for long runs of lines (-v, or
 * lines of another script). */
typedef uint8_t Bytes32 __attribute__((vector_size(32)));

__attribute__((target("avx2"))) static inline __m256i utf8Errors32(__m256i b, __m256i prev) {
    Bytes32 err = {};
    addUtf8Errors((Bytes32)b, (Bytes32)prev, err);
    return (__m256i)err;
}

__attribute__((target("avx2"))) bool validUtf8Avx2(const uint8_t* s, size_t n) {
    __m256i prev = _mm256_setzero_si256(), err = _mm256_setzero_si256();
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i b = _mm256_loadu_si256((const __m256i*)(s + i));
        /* ASCII after ASCII: nothing to check. */
        if (!_mm256_movemask_epi8(_mm256_or_si256(b, prev))) {
            prev = b;
            continue;
        }
        err = _mm256_or_si256(err, utf8Errors32(b, prev));
        prev = b;
    }
    alignas(32) uint8_t tail[32] = {0};
    std::memcpy(tail, s + i, n - i);
    __m256i b = _mm256_load_si256((const __m256i*)tail);
    err = _mm256_or_si256(err, utf8Errors32(b, prev));
    err = _mm256_or_si256(err, utf8Errors32(_mm256_setzero_si256(), b));
    return _mm256_testz_si256(err, err);
}

bool haveAvx2() {
#  if defined(__AVX2__)
    return true;
#  else
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return yes;
#  endif
}
#endif

bool validUtf8(const uint8_t* s, size_t n) {
    if (n < 16) return validUtf8Part(s, n);
    /* Most lines are ASCII: the leading ASCII bytes are skipped with one
     * test a step (the last, overlapping, step covers the end), and the
     * full check starts at the first block with a byte above 0x7F. */
    size_t i = 0;
    while (i + 16 <= n && !_mm_movemask_epi8(_mm_loadu_si128((const __m128i*)(s + i)))) i += 16;
    if (i + 16 > n && !_mm_movemask_epi8(_mm_loadu_si128((const __m128i*)(s + n - 16)))) return true;
#ifdef ZELGREP_AVX2_UTF8
    /* Long runs 32 bytes a step; the bytes before s + i are ASCII, so no
     * character is open there. */
    if (n - i >= 128 && haveAvx2()) return validUtf8Avx2(s + i, n - i);
#endif
    __m128i prev = _mm_setzero_si128(), err = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        if (i + 64 <= n) {
            /* 64 ASCII bytes: only a character cut by the previous block
             * can be an error, and none is left open after them. */
            __m128i b0 = _mm_loadu_si128((const __m128i*)(s + i)), b3 = _mm_loadu_si128((const __m128i*)(s + i + 48));
            __m128i any = _mm_or_si128(_mm_or_si128(b0, _mm_loadu_si128((const __m128i*)(s + i + 16))),
                                       _mm_or_si128(_mm_loadu_si128((const __m128i*)(s + i + 32)), b3));
            if (!_mm_movemask_epi8(any)) {
                err = _mm_or_si128(err, utf8Errors(b0, prev));
                prev = b3;
                i += 48;
                continue;
            }
        }
        __m128i b = _mm_loadu_si128((const __m128i*)(s + i));
        err = _mm_or_si128(err, utf8Errors(b, prev));
        prev = b;
    }
    uint8_t tail[16] = {0};
    std::memcpy(tail, s + i, n - i);
    __m128i b = _mm_loadu_si128((const __m128i*)tail);
    err = _mm_or_si128(err, utf8Errors(b, prev));
    err = _mm_or_si128(err, utf8Errors(_mm_setzero_si128(), b));
    return !_mm_movemask_epi8(err);
}
#else
bool validUtf8(const uint8_t* s, size_t n) { return validUtf8Part(s, n); }
#endif

/* ---- line numbers ------------------------------------------------------- */

/* How many bytes of s[0..n) are c: for -n, which counts the line ends
 * between selected lines. */
uint64_t countByte(const uint8_t* s, size_t n, uint8_t c) {
    uint64_t total = 0;
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i want = _mm_set1_epi8((char)c);
    while (i + 16 <= n) {
        /* Up to 255 steps of 16 bytes per byte-wide sum. */
        size_t steps = std::min<size_t>((n - i) / 16, 255);
        __m128i acc = _mm_setzero_si128();
        for (size_t k = 0; k < steps; ++k, i += 16)
            acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i*)(s + i)), want));
        __m128i sums = _mm_sad_epu8(acc, _mm_setzero_si128());
        total += (uint64_t)_mm_cvtsi128_si64(sums) + (uint64_t)_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
    }
#endif
    for (; i < n; ++i) total += s[i] == c;
    return total;
}

/* ---- one file ---------------------------------------------------------- */

struct FileSearch {
    std::string name;
    uint64_t selected = 0;
    bool binary = false;          /* a 0 byte was seen */
    uint64_t selectedAtBinary = 0;
    bool encodingError = false;
    bool done = cfg.maxCount == 0;  /* -L -m 0: every file is listed, none searched */
    bool stopAfterContext = false;
    /* Positions are offsets in the file. */
    uint64_t bufOffset = 0;       /* file offset of buf[0] */
    uint64_t numberedTo = 0;      /* lines before this offset are counted */
    uint64_t lineNo = 1;          /* number of the line starting at numberedTo */
    uint64_t lastPrintedEnd = UINT64_MAX;  /* end of the last line printed (after its terminator) */
    long long afterLeft = 0;
    const uint8_t* buf = nullptr;
    std::vector<ZelMatchSpan> spans;

    uint64_t off(const uint8_t* p) const { return bufOffset + (uint64_t)(p - buf); }

    bool outputQuiet() const { return cfg.quiet || cfg.filesWith || cfg.filesWithout || cfg.count; }
    bool suppressed() const { return outputQuiet() || binary; }

    uint64_t lineNumberAt(const uint8_t* p) {
        uint64_t o = off(p);
        if (o < numberedTo) {
            /* Before-context going back: count backwards. */
            const uint8_t* q = buf + (numberedTo - bufOffset);
            return lineNo - countByte(p, (size_t)(q - p), cfg.match.eol);
        }
        const uint8_t* q = buf + (numberedTo - bufOffset);
        lineNo += countByte(q, (size_t)(p - q), cfg.match.eol);
        numberedTo = o;
        return lineNo;
    }

    /* The file name, line number and byte offset before a line (or a
     * match) of contentLen bytes; with -T numbers are right-aligned in
     * offsetWidth columns and a tab goes before content that is not
     * empty. */
    void prefix(const uint8_t* ls, uint64_t byteOff, char sep, size_t contentLen) {
        bool any = false;
        if (cfg.withFilename > 0) {
            colored(cfg.fn, name.data(), name.size());
            if (cfg.nullAfterName) out.put('\0');
            else colored(cfg.se, &sep, 1);
            any = true;
        }
        auto number = [&](const std::string& color, uint64_t v) {
            std::string n = std::to_string(v);
            if (cfg.initialTab && n.size() < (size_t)offsetWidth) n.insert(0, (size_t)offsetWidth - n.size(), ' ');
            colored(color, n.data(), n.size());
            colored(cfg.se, &sep, 1);
            any = true;
        };
        if (cfg.lineNumber) number(cfg.ln, lineNumberAt(ls));
        if (cfg.byteOffset) number(cfg.bn, byteOff);
        if (cfg.initialTab && any && contentLen) out.put('\t');
    }

    void endLine() {
        out.put((char)cfg.match.eol);
        if (cfg.lineBuffered) out.flush();
    }

    /* Expands the replacement template for one match (records r[0..k)). */
    void expand(const ZelMatchSpan* r, int k) {
        const std::string& t = cfg.replaceTemplate;
        for (size_t i = 0; i < t.size(); ++i) {
            char c = t[i];
            if (c == '\\') continue;  /* dropped, as in the library's templates */
            if (c == '$' && i + 1 < t.size()) {
                char d = t[i + 1];
                if (d == '$') {
                    out.put('$');
                    ++i;
                    continue;
                }
                if (d == '&') {
                    colored(cfg.ms, r[0].data, (size_t)r[0].length);
                    ++i;
                    continue;
                }
                if (d >= '0' && d <= '9') {
                    size_t j = i + 1;
                    long long g = 0;
                    while (j < t.size() && t[j] >= '0' && t[j] <= '9' && g < INT32_MAX) g = g * 10 + (t[j++] - '0');
                    if (g < k && r[g].length > 0) colored(cfg.ms, r[g].data, (size_t)r[g].length);
                    i = j - 1;
                    continue;
                }
            }
            out.put(c);
        }
    }

    /* A line [ls, le) as output: sep ':' for selected, '-' for context. */
    void printLine(const uint8_t* ls, const uint8_t* le, char sep) {
        bool matching = (sep == ':') != cfg.invert;
        size_t n = (size_t)(le - ls);
        if (!cfg.onlyMatching && cfg.utf8Locale && cfg.binary != BIN_TEXT && !validUtf8(ls, n)) {
            encodingError = true;
            lastPrintedEnd = off(le) + 1;
            return;
        }
        if (printedAny && cfg.useGroupSep && cfg.contextGiven && lastPrintedEnd != off(ls)) {
            colored(cfg.se, cfg.groupSep.data(), cfg.groupSep.size());
            endLine();
        }
        printedAny = true;
        lastPrintedEnd = off(le) + 1;
        if (cfg.onlyMatching) {
            if (!matching) return;
            matcher.matchesInLine(ls, n, &spans);
            int k = matcher.recordsPerMatch();
            for (size_t m = 0; m + (size_t)k <= spans.size(); m += (size_t)k) {
                const ZelMatchSpan& w = spans[m];
                if (w.length <= 0) continue;
                if (cfg.utf8Locale && cfg.binary != BIN_TEXT && !validUtf8(w.data, (size_t)w.length)) {
                    encodingError = true;
                    continue;
                }
                prefix(ls, off(w.data), sep, (size_t)w.length);
                if (cfg.replace) {
                    expand(&spans[m], k);
                } else if (cfg.groups && k > 1) {
                    for (int g = 1; g < k; ++g) {
                        if (g > 1) out.put('\t');
                        if (spans[m + (size_t)g].length > 0)
                            colored(cfg.ms, spans[m + (size_t)g].data, (size_t)spans[m + (size_t)g].length);
                    }
                } else {
                    colored(cfg.ms, w.data, (size_t)w.length);
                }
                endLine();
            }
            return;
        }
        prefix(ls, off(ls), sep, n);
        /* As grep: the text around the matches in the line colour (sl for
         * selected lines, cx for context, swapped by rv with -v), each
         * match in its own colour; a '\r' before the line end stays
         * uncoloured. */
        const std::string& lineColor = ((sep == ':') != (cfg.invert && cfg.reverseLines)) ? cfg.sl : cfg.cx;
        const std::string& mcol = sep == ':' ? cfg.ms : cfg.mc;
        bool lineColored = cfg.color && !lineColor.empty();
        const uint8_t* cur = ls;
        if (matching && (cfg.replace || (cfg.color && !mcol.empty()))) {
            matcher.matchesInLine(ls, n, &spans);
            int k = matcher.recordsPerMatch();
            for (size_t m = 0; m + (size_t)k <= spans.size(); m += (size_t)k) {
                const ZelMatchSpan& w = spans[m];
                if (w.data < cur) continue;
                if (w.length == 0 && !cfg.replace) continue;
                if (lineColored) sgrStart(lineColor);
                out.put(cur, (size_t)(w.data - cur));
                if (cfg.replace) expand(&spans[m], k);
                else colored(mcol, w.data, (size_t)w.length);
                cur = w.data + w.length;
            }
        }
        if (lineColored) {
            const uint8_t* tail = le > cur && le[-1] == '\r' ? le - 1 : le;
            if (tail > cur) {
                sgrStart(lineColor);
                out.put(cur, (size_t)(tail - cur));
                sgrEnd();
                cur = tail;
            }
        }
        out.put(cur, (size_t)(le - cur));
        endLine();
    }

    /* Before-context of a selected line at ls: up to B lines, not before
     * what was printed already nor before the buffer. */
    void printBefore(const uint8_t* ls) {
        if (cfg.before <= 0) return;
        const uint8_t* start = ls;
        const uint8_t* limit = buf;
        if (lastPrintedEnd != UINT64_MAX && lastPrintedEnd > bufOffset) {
            if (lastPrintedEnd >= off(ls)) return;
            limit = buf + (lastPrintedEnd - bufOffset);
        }
        for (long long i = 0; i < cfg.before && start > limit; ++i) {
            const uint8_t* p = start - 1;  /* the terminator of the line before */
            while (p > limit && p[-1] != cfg.match.eol) --p;
            start = p;
        }
        while (start < ls) {
            const uint8_t* e = (const uint8_t*)std::memchr(start, cfg.match.eol, (size_t)(ls - start));
            printLine(start, e, '-');
            start = e + 1;
        }
    }

    /* After-context over the non-selected lines [a, b). */
    void contextOver(const uint8_t* a, const uint8_t* b, const uint8_t* dataEnd) {
        while (afterLeft > 0 && a < b) {
            const uint8_t* e = (const uint8_t*)std::memchr(a, cfg.match.eol, (size_t)(dataEnd - a));
            if (!e) e = dataEnd;
            printLine(a, e, '-');
            --afterLeft;
            a = e + 1;
        }
        if (stopAfterContext && afterLeft <= 0) done = true;
    }

    void selectLine(const uint8_t* ls, const uint8_t* le) {
        ++selected;
        anySelected = true;
        if (cfg.quiet) {
            out.flush();
            std::exit(0);
        }
        if (cfg.filesWith || cfg.filesWithout) {
            done = true;
            return;
        }
        if (binary) {
            if (!cfg.count) done = true;
        } else if (!cfg.count) {
            printBefore(ls);
            printLine(ls, le, ':');
            afterLeft = cfg.after;
        }
        if (cfg.maxCount >= 0 && (long long)selected >= cfg.maxCount) {
            if (afterLeft > 0 && !suppressed()) stopAfterContext = true;
            else done = true;
        }
    }

    /* Selected lines go out unchanged, with nothing around them. */
    static bool plainLines() {
        return !cfg.count && !cfg.quiet && !cfg.filesWith && !cfg.filesWithout && cfg.maxCount < 0 &&
               cfg.withFilename <= 0 && !cfg.lineNumber && !cfg.byteOffset && !cfg.color && !cfg.before &&
               !cfg.after && !cfg.onlyMatching && !cfg.replace;
    }

    /* The lines of [pos, end): whole lines, end after a terminator or at
     * the end of the data. */
    void region(const uint8_t* pos, const uint8_t* end) {
        const uint8_t eol = cfg.match.eol;
        matcher.newBlock();
        while (pos < end && !done) {
            if (stopAfterContext) {
                contextOver(pos, end, end);
                return;
            }
            const uint8_t *ls, *le;
            bool found = matcher.nextLine(pos, end, &ls, &le);
            if (!found) ls = le = end;
            if (!cfg.invert) {
                if (!found) {
                    contextOver(pos, end, end);
                    return;
                }
                contextOver(pos, ls, end);
                if (done) return;
                selectLine(ls, le);
            } else {
                /* Every line before the matching one is selected. */
                const uint8_t* a = pos;
                if (a < ls && plainLines() && !binary && (!cfg.utf8Locale || validUtf8(a, (size_t)(ls - a)))) {
                    /* Lines printed as they stand: the run at once. */
                    out.put(a, (size_t)(ls - a));
                    if (ls[-1] != eol) out.put((char)eol);
                    if (cfg.lineBuffered) out.flush();
                    ++selected;
                    anySelected = true;
                    a = ls;
                }
                while (a < ls && !done) {
                    const uint8_t* e = (const uint8_t*)std::memchr(a, eol, (size_t)(ls - a));
                    if (!e) e = ls;
                    if (cfg.count && cfg.maxCount < 0 && afterLeft <= 0) {
                        /* Counting: whole lines at once (in a binary file
                         * too, where each 0 byte ends a line). */
                        uint64_t n = countByte(a, (size_t)(ls - a), eol);
                        if (ls > a && ls[-1] != eol) ++n;
                        if (n) anySelected = true;
                        selected += n;
                        break;
                    }
                    if (stopAfterContext) {
                        contextOver(a, ls, end);
                        break;
                    }
                    selectLine(a, e);
                    a = e + 1;
                }
                if (done || !found) return;
                /* The matching line itself is context. */
                contextOver(ls, le < end ? le + 1 : end, end);
                if (done) return;
            }
            pos = le < end ? le + 1 : end;
        }
    }
};

/* Reads fd in blocks and searches it; returns false on a read error. */
bool searchFd(int fd, const std::string& name) {
    FileSearch fs;
    fs.name = name;
    const uint8_t eol = cfg.match.eol;
    size_t cap = (size_t)1 << 18;
    std::vector<uint8_t> store(cap);
    size_t have = 0;     /* bytes in store */
    size_t scanned = 0;  /* bytes already searched (whole lines) */
    int readErr = 0;
    struct stat st;
    [[maybe_unused]] bool skipHoles = !cfg.invert && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && !matcher.matchesEmptyLine();
    for (;;) {
        if (have == cap) {
            if (cap >= ((size_t)1 << 31)) {
                message("%s: line too long (over 2 GiB)", name.c_str());
                anyError = true;
                return false;
            }
            cap *= 2;
            store.resize(cap);
        }
#ifdef SEEK_DATA
        /* In a binary file a hole is empty lines only: when those cannot be
         * selected, jump over it as grep does. */
        if (fs.binary && skipHoles) {
            off_t cur = lseek(fd, 0, SEEK_CUR);
            off_t data = cur >= 0 ? lseek(fd, cur, SEEK_DATA) : -1;
            if (data < 0 && errno == ENXIO) data = lseek(fd, 0, SEEK_END);
            if (data > cur) {
                if (have > scanned && have < cap) store[have++] = eol;  /* ends the open line */
                fs.bufOffset += (uint64_t)(data - cur) - (have > scanned ? 1 : 0);
                if (have > scanned) {
                    fs.buf = store.data();
                    fs.region(store.data() + scanned, store.data() + have);
                    scanned = have;
                }
            } else if (data < 0 && cur >= 0) {
                lseek(fd, cur, SEEK_SET);
            }
        }
#endif
        ssize_t r = ::read(fd, store.data() + have, cap - have);
        if (r < 0) {
            if (errno == EINTR) continue;
            readErr = errno;
            r = 0;
        }
        fs.buf = store.data();
        size_t newStart = have;
        have += (size_t)r;
        if (r > 0 && !fs.binary && cfg.binary != BIN_TEXT) {
            int32_t z = -1;
            zelsFindC_8u(store.data() + newStart, (int32_t)r, 0, &z);
            if (z >= 0 && eol != 0) {
                if (cfg.binary == BIN_WITHOUT_MATCH) return true;
                fs.binary = true;
                fs.selectedAtBinary = fs.selected;
            }
        }
        /* In a binary file a 0 byte ends a line, as in grep: no line is
         * printed anyway, and a file of zeros is many short lines, not one
         * huge one. */
        if (r > 0 && fs.binary) zelsReplaceC_8u(store.data() + newStart, store.data() + newStart, (int32_t)r, 0, eol);
        bool eof = r == 0;
        const uint8_t* base = store.data();
        const uint8_t* regionEnd;
        if (eof) {
            regionEnd = base + have;
        } else {
            int32_t last = -1;
            zelsFindRevC_8u(base + scanned, (int32_t)(have - scanned), eol, &last);
            if (last < 0) continue;  /* no whole line yet */
            regionEnd = base + scanned + last + 1;
        }
        if (!fs.done) fs.region(base + scanned, regionEnd);
        scanned = (size_t)(regionEnd - base);
        if (eof || fs.done) break;
        /* Keep the unfinished line and the lines before-context may need. */
        size_t keep = scanned;
        if (cfg.before > 0) {
            long long lines = 0;
            size_t limit = 0;
            if (fs.lastPrintedEnd != UINT64_MAX && fs.lastPrintedEnd > fs.bufOffset)
                limit = (size_t)std::min<uint64_t>(fs.lastPrintedEnd - fs.bufOffset, scanned);
            while (keep > limit && lines <= cfg.before) {
                --keep;
                while (keep > limit && base[keep - 1] != eol) --keep;
                ++lines;
            }
        }
        if (cfg.lineNumber && fs.numberedTo - fs.bufOffset < keep) fs.lineNumberAt(base + keep);
        std::memmove(store.data(), store.data() + keep, have - keep);
        fs.bufOffset += keep;
        have -= keep;
        scanned -= keep;
        if (cap > ((size_t)1 << 18) && have < cap / 4) {
            cap = std::max<size_t>((size_t)1 << 18, have * 2);
            store.resize(cap);
            store.shrink_to_fit();
        }
    }
    if (readErr) fileError(name, readErr);
    if (cfg.count) {
        if (cfg.withFilename > 0) {
            colored(cfg.fn, name.data(), name.size());
            if (cfg.nullAfterName) out.put('\0');
            else colored(cfg.se, ":", 1);
        }
        out.put(std::to_string(fs.selected));
        out.put('\n');
    }
    if ((cfg.filesWith && fs.selected) || (cfg.filesWithout && !fs.selected)) {
        colored(cfg.fn, name.data(), name.size());
        out.put(cfg.nullAfterName ? '\0' : '\n');
    }
    if (cfg.lineBuffered) out.flush();
    bool binaryMatched = fs.binary && fs.selected > fs.selectedAtBinary;
    if (cfg.binary == BIN_BINARY && !fs.outputQuiet() && (fs.encodingError || binaryMatched)) {
        out.flush();
        std::fprintf(stderr, "zelgrep: %s: binary file matches\n", name.c_str());
    }
    return readErr == 0;
}

/* -U: the whole input in memory (mapped for regular files). */
bool searchWhole(int fd, const std::string& name) {
    std::vector<uint8_t> data;
    const uint8_t* text = nullptr;
    size_t len = 0;
    void* mapped = nullptr;
    struct stat st;
#ifndef _WIN32
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        if ((uint64_t)st.st_size > INT32_MAX) {
            message("%s: too large for -U (2 GiB at most)", name.c_str());
            anyError = true;
            return false;
        }
        mapped = mmap(nullptr, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped == MAP_FAILED) mapped = nullptr;
        else text = (const uint8_t*)mapped, len = (size_t)st.st_size;
    }
#else
    (void)st;
#endif
    if (!mapped) {
        uint8_t chunk[1 << 16];
        for (;;) {
            ssize_t r = ::read(fd, chunk, sizeof chunk);
            if (r < 0) {
                if (errno == EINTR) continue;
                fileError(name, errno);
                return false;
            }
            if (r == 0) break;
            data.insert(data.end(), chunk, chunk + r);
            if (data.size() > INT32_MAX) {
                message("%s: too large for -U (2 GiB at most)", name.c_str());
                anyError = true;
                return false;
            }
        }
        text = data.data();
        len = data.size();
    }
    static const uint8_t emptyText[1] = {0};
    if (!text) text = emptyText;
    FileSearch fs;
    fs.name = name;
    fs.buf = text;
    const uint8_t* end = text + len;
    const uint8_t eol = cfg.match.eol;
    if (cfg.binary != BIN_TEXT && len && std::memchr(text, 0, len)) {
        if (cfg.binary == BIN_WITHOUT_MATCH) return true;
        fs.binary = true;
    }
    const uint8_t* pos = text;
    const uint8_t* printedTo = text;  /* lines before this were printed */
    std::vector<ZelMatchSpan> found;
    const int k = matcher.recordsPerMatch();
    /* Every match of the whole text at once (up to a million records a
     * round), so that each is found with the text start where it is. */
    bool more = true;
    while (more && !fs.done) {
        more = matcher.matchesIn(pos, (size_t)(end - pos), &found, (size_t)1 << 20);
        if (found.empty()) break;
        for (size_t r = 0; r + (size_t)k <= found.size() && !fs.done; r += (size_t)k) {
            const ZelMatchSpan& m = found[r];
            const uint8_t* ms = m.data;
            const uint8_t* me = m.data + m.length;
            if (ms == end && len && end[-1] == eol) break;
            const uint8_t* ls = ms;
            while (ls > text && ls[-1] != eol) --ls;
            const uint8_t* le = me > ms ? me - 1 : ms;
            while (le < end && *le != eol) ++le;
            /* The lines the match touches that no match touched before. */
            const uint8_t* fresh = ls < printedTo ? printedTo : ls;
            uint64_t lines = 0;
            for (const uint8_t* q = fresh; q <= le && q < end; ++q) {
                const uint8_t* e = (const uint8_t*)std::memchr(q, eol, (size_t)(end - q));
                ++lines;
                if (!e) break;
                q = e;
            }
            pos = m.length > 0 ? me : ms + 1;
            if (lines == 0 && !cfg.onlyMatching) continue;
            fs.selected += lines;
            anySelected = true;
            if (cfg.quiet) {
                out.flush();
                std::exit(0);
            }
            if (cfg.filesWith || cfg.filesWithout) {
                fs.done = true;
                break;
            }
            if (fs.binary) {
                if (!cfg.count) fs.done = true;
            } else if (!cfg.count) {
                if (cfg.onlyMatching) {
                    if (m.length > 0) {
                        fs.prefix(ms, (uint64_t)(ms - text), ':', (size_t)m.length);
                        colored(cfg.ms, ms, (size_t)m.length);
                        fs.endLine();
                    }
                } else {
                    if (ls < printedTo) ls = printedTo;
                    while (ls <= le && ls < end) {
                        const uint8_t* e = (const uint8_t*)std::memchr(ls, eol, (size_t)(end - ls));
                        if (!e) e = end;
                        fs.prefix(ls, (uint64_t)(ls - text), ':', (size_t)(e - ls));
                        out.put(ls, (size_t)(e - ls));
                        fs.endLine();
                        ls = e + 1;
                    }
                }
            }
            if (le + 1 > printedTo) printedTo = le + 1;
            if (cfg.maxCount >= 0 && (long long)fs.selected >= cfg.maxCount) fs.done = true;
        }
        if (pos >= end) break;
    }
    if (cfg.count) {
        if (cfg.withFilename > 0) {
            colored(cfg.fn, name.data(), name.size());
            if (cfg.nullAfterName) out.put('\0');
            else colored(cfg.se, ":", 1);
        }
        out.put(std::to_string(fs.selected));
        out.put('\n');
    }
    if ((cfg.filesWith && fs.selected) || (cfg.filesWithout && !fs.selected)) {
        colored(cfg.fn, name.data(), name.size());
        out.put(cfg.nullAfterName ? '\0' : '\n');
    }
    if (cfg.binary == BIN_BINARY && !fs.outputQuiet() && fs.binary && fs.selected) {
        out.flush();
        std::fprintf(stderr, "zelgrep: %s: binary file matches\n", name.c_str());
    }
#ifndef _WIN32
    if (mapped) munmap(mapped, len);
#endif
    return true;
}

/* ---- files and directories -------------------------------------------- */

/* Glob matching as fnmatch() without flags, for --include, --exclude and
 * --exclude-dir: "*" (which also crosses '/'), "?", brackets with ranges,
 * '!' or '^' for "none of", POSIX classes such as [:digit:] (ASCII), and
 * '\\' before a byte taken as it is. In a UTF-8 locale "?" and a bracket
 * take one character or one byte (see globMatch()). */
namespace glob {

bool byChars = false;  /* the current pass: characters (UTF-8) or bytes */

/* The character at s (a code point; a byte that starts no valid UTF-8
 * character, or any byte outside a UTF-8 locale, stands for itself) and
 * its length in bytes. */
uint32_t charAt(const char* s, size_t* len) {
    const uint8_t* u = (const uint8_t*)s;
    *len = 1;
    if (u[0] < 0x80 || !byChars) return u[0];
    size_t n = u[0] >= 0xF0 ? 4 : u[0] >= 0xE0 ? 3 : u[0] >= 0xC2 ? 2 : 0;
    if (!n || !validUtf8Part(u, strnlen(s, n)) || strnlen(s, n) < n) return u[0] | 0x80000000u;
    uint32_t c = u[0] & (0x7F >> n);
    for (size_t i = 1; i < n; ++i) c = c << 6 | (u[i] & 0x3F);
    *len = n;
    return c;
}

bool inClass(const std::string& name, uint32_t c, bool* known) {
    *known = true;
    bool a = c < 0x80;
    bool upper = a && c >= 'A' && c <= 'Z', lower = a && c >= 'a' && c <= 'z', digit = a && c >= '0' && c <= '9';
    if (name == "alpha") return upper || lower;
    if (name == "digit") return digit;
    if (name == "alnum") return upper || lower || digit;
    if (name == "upper") return upper;
    if (name == "lower") return lower;
    if (name == "space") return a && (c == ' ' || (c >= '\t' && c <= '\r'));
    if (name == "blank") return c == ' ' || c == '\t';
    if (name == "punct") return a && c > ' ' && c < 0x7F && !upper && !lower && !digit;
    if (name == "print") return a && c >= ' ' && c < 0x7F;
    if (name == "graph") return a && c > ' ' && c < 0x7F;
    if (name == "cntrl") return a && (c < ' ' || c == 0x7F);
    if (name == "xdigit") return digit || (a && ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'));
    *known = false;
    return false;
}

/* The bracket at g (g[0] == '['): sets *end after its ']' and returns
 * whether it holds c; false with *end == nullptr when it does not close
 * (the '[' is then a literal byte). */
bool bracket(const char* g, uint32_t c, const char** end) {
    const char* p = g + 1;
    bool neg = *p == '!' || *p == '^';
    if (neg) ++p;
    bool hit = false;
    for (bool first = true; *p && (first || *p != ']'); first = false) {
        if (p[0] == '[' && p[1] == ':') {
            const char* q = std::strstr(p + 2, ":]");
            if (q) {
                bool known;
                if (inClass(std::string(p + 2, (size_t)(q - p - 2)), c, &known) && known) hit = true;
                if (known) {
                    p = q + 2;
                    continue;
                }
            }
        }
        if (*p == '\\' && p[1]) ++p;
        size_t n;
        uint32_t lo = charAt(p, &n), hi = lo;
        p += n;
        if (p[0] == '-' && p[1] && p[1] != ']') {
            ++p;
            if (*p == '\\' && p[1]) ++p;
            hi = charAt(p, &n);
            p += n;
        }
        if (c >= lo && c <= hi) hit = true;
    }
    if (*p != ']') {
        *end = nullptr;
        return false;
    }
    *end = p + 1;
    return hit != neg;
}

bool match(const char* g, const char* s) {
    for (;;) {
        if (!*g) return !*s;
        if (*g == '*') {
            while (*g == '*') ++g;
            if (!*g) return true;
            for (;;) {  /* one character a step */
                if (match(g, s)) return true;
                if (!*s) return false;
                size_t n;
                charAt(s, &n);
                s += n;
            }
        }
        if (!*s) return false;
        size_t n;
        uint32_t c = charAt(s, &n);
        if (*g == '?') {
            ++g;
            s += n;
            continue;
        }
        if (*g == '[') {
            const char* after;
            bool in = bracket(g, c, &after);
            if (after) {
                if (!in) return false;
                g = after;
                s += n;
                continue;
            }
        }
        if (*g == '\\' && g[1]) ++g;
        if (*g != *s) return false;
        ++g;
        ++s;
    }
}

}  // namespace glob

/* As grep: in a UTF-8 locale a name matches when it does taken as
 * characters or as bytes ("??.txt" and "?.txt" both take "é.txt"). */
bool globMatch(const char* g, const char* s) {
    glob::byChars = false;
    if (glob::match(g, s)) return true;
    if (!cfg.utf8Locale) return false;
    glob::byChars = true;
    return glob::match(g, s);
}

bool anyGlob(const std::vector<std::string>& globs, const std::string& name) {
    for (const std::string& g : globs)
        if (globMatch(g.c_str(), name.c_str())) return true;
    return false;
}

std::string baseName(const std::string& path) {
    size_t e = path.size();
    while (e > 1 && (path[e - 1] == '/' || path[e - 1] == '\\')) --e;
    size_t s = path.find_last_of("/\\", e - 1);
    return path.substr(s == std::string::npos ? 0 : s + 1, e - (s == std::string::npos ? 0 : s + 1));
}

/* A name given on the command line matches a glob as in grep: the whole
 * name, or what follows any '/' in it ("*" may cross a '/'). */
bool anyGlobInPath(const std::vector<std::string>& globs, const std::string& path) {
    if (anyGlob(globs, path)) return true;
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        bool sep = path[i] == '/';
#ifdef _WIN32
        sep = sep || path[i] == '\\';
#endif
        if (sep && path[i + 1] != '/' && anyGlob(globs, path.substr(i + 1))) return true;
    }
    return false;
}

/* --include and --exclude: on a name met in a walk, its last part; on one
 * given on the command line, the whole name or a part after a '/'. */
bool fileSelected(const std::string& path, bool commandLine) {
    auto any = [&](const std::vector<std::string>& globs) {
        return commandLine ? anyGlobInPath(globs, path) : anyGlob(globs, baseName(path));
    };
    if (!cfg.include.empty() && !any(cfg.include)) return false;
    if (any(cfg.exclude)) return false;
    return true;
}

/* A file that is also standard output would feed on itself: grep's
 * message, unless nothing is written per line anyway. */
bool outputIsFile = false;
struct stat outputStat;

bool sameAsOutput(int fd) {
    if (!outputIsFile || cfg.quiet || cfg.filesWith || cfg.filesWithout || cfg.count || cfg.maxCount == 1) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
#ifdef _WIN32
    return false;
#else
    if (st.st_dev != outputStat.st_dev || st.st_ino != outputStat.st_ino) return false;
#endif
    anyError = true;
    return true;
}

void searchOne(int fd, const std::string& name) {
    if (cfg.initialTab) {
        struct stat st;
        uint64_t num = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? (uint64_t)st.st_size + cfg.lineNumber : INT64_MAX;
        offsetWidth = 0;
        do ++offsetWidth;
        while ((num /= 10) != 0);
    }
    if (cfg.match.multiline) searchWhole(fd, name);
    else searchFd(fd, name);
}

#ifndef _WIN32
std::vector<std::pair<dev_t, ino_t>> walkStack;  /* the directories being walked */
#endif

void searchPath(const std::string& path, bool commandLine, const std::string& shown) {
    if (path == "-" && commandLine) {
        int naming = cfg.withFilename;
        if (naming == -2) cfg.withFilename = 0;
        searchOne(0, cfg.label);
        cfg.withFilename = naming;
        return;
    }
    struct stat st;
    bool followLinks = commandLine || cfg.deref;
#ifdef _WIN32
    int sr = stat(path.c_str(), &st);
    (void)followLinks;
#else
    int sr = followLinks ? stat(path.c_str(), &st) : lstat(path.c_str(), &st);
#endif
    if (sr != 0) {
        fileError(shown, errno);
        return;
    }
#ifndef _WIN32
    if (S_ISLNK(st.st_mode)) return;  /* -r skips links met in directories */
#endif
    if (S_ISDIR(st.st_mode)) {
        if (!cfg.recursive) {
            if (!cfg.skipDirs) fileError(shown, EISDIR);
            return;
        }
        /* --exclude-dir: also a directory named on the command line, but
         * not the "." searched when no file is named. */
        if (commandLine ? !shown.empty() && anyGlobInPath(cfg.excludeDir, path)
                        : anyGlob(cfg.excludeDir, baseName(path)))
            return;
#ifndef _WIN32
        /* A directory met again inside itself (through a link, with -R). */
        for (const auto& a : walkStack)
            if (a.first == st.st_dev && a.second == st.st_ino) {
                if (!cfg.noMessages) message("%s: warning: recursive directory loop", shown.c_str());
                return;
            }
        walkStack.emplace_back(st.st_dev, st.st_ino);
        struct PopOnExit {
            ~PopOnExit() { walkStack.pop_back(); }
        } pop;
#endif
        DIR* d = opendir(path.c_str());
        if (!d) {
            fileError(shown, errno);
            return;
        }
        std::vector<std::string> names;
        while (struct dirent* e = readdir(d)) {
            if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
            names.push_back(e->d_name);
        }
        closedir(d);
        /* In directory order, as grep. */
        for (const std::string& n : names) {
            std::string child = path == "." && shown.empty() ? n : path + (path.back() == '/' ? "" : "/") + n;
            std::string childShown = shown.empty() ? n : shown + (shown.back() == '/' ? "" : "/") + n;
            searchPath(child, false, childShown);
        }
        return;
    }
    if (!commandLine && !S_ISREG(st.st_mode)) return;  /* devices, fifos met in a walk */
    if (cfg.skipDevices && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)
#ifndef _WIN32
                            || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)
#endif
                            ))
        return;
    if (!fileSelected(path, commandLine)) return;
    int fd = ::open(path.c_str(), O_RDONLY | O_BINARY);
    if (fd < 0) {
        fileError(shown, errno);
        return;
    }
    if (sameAsOutput(fd)) {
        if (!cfg.noMessages) message("%s: input file is also the output", shown.c_str());
        ::close(fd);
        return;
    }
    int naming = cfg.withFilename;
    if (naming == -2) cfg.withFilename = commandLine ? 0 : 1;
    searchOne(fd, shown);
    cfg.withFilename = naming;
    ::close(fd);
}

/* ---- arguments --------------------------------------------------------- */

[[noreturn]] void usageError(const char* fmt, const char* what) {
    std::fprintf(stderr, "zelgrep: ");
    std::fprintf(stderr, fmt, what);
    std::fprintf(stderr, "\nUsage: %s\nTry 'zelgrep --help' for more information.\n", ZELGREP_USAGE);
    std::exit(2);
}

bool localeIsUtf8();

/* The index of ARG among the n choices of OPTION, an unambiguous
 * abbreviation allowed; otherwise grep's message and list, status 1 as
 * grep's. */
int argumentChoice(const char* arg, const char* option, const char* const* choices, int n) {
    int found = -1;
    bool ambiguous = false;
    size_t len = std::strlen(arg);
    for (int i = 0; i < n; ++i) {
        if (!std::strcmp(arg, choices[i])) return i;
        if (len && !std::strncmp(arg, choices[i], len)) {
            if (found >= 0) ambiguous = true;
            found = i;
        }
    }
    if (found >= 0 && !ambiguous) return found;
    bool utf8 = localeIsUtf8();
    const char* lq = utf8 ? "\u2018" : "'";
    const char* rq = utf8 ? "\u2019" : "'";
    std::fprintf(stderr, "zelgrep: %s argument %s%s%s for %s%s%s\nValid arguments are:\n",
                 ambiguous ? "ambiguous" : "invalid", lq, arg, rq, lq, option, rq);
    for (int i = 0; i < n; ++i) std::fprintf(stderr, "  - %s%s%s\n", lq, choices[i], rq);
    std::fprintf(stderr, "Usage: %s\nTry 'zelgrep --help' for more information.\n", ZELGREP_USAGE);
    std::exit(1);
}

void printWrapped(FILE* f, const char* text, size_t indent, size_t width) {
    size_t col = indent;
    std::string word;
    std::fprintf(f, "%*s", (int)indent, "");
    for (const char* p = text;; ++p) {
        if (*p == ' ' || *p == '\0') {
            if (!word.empty()) {
                if (col + word.size() + 1 > width && col > indent) {
                    std::fprintf(f, "\n%*s", (int)indent, "");
                    col = indent;
                }
                if (col > indent) std::fputc(' ', f), ++col;
                std::fputs(word.c_str(), f);
                col += word.size();
                word.clear();
            }
            if (!*p) break;
        } else {
            word += *p;
        }
    }
    std::fputc('\n', f);
}

void printHelp() {
    std::printf("Usage: %s\n%s\nExample: zelgrep -i 'hello world' menu.h main.c\n", ZELGREP_USAGE, ZELGREP_SUMMARY);
    printWrapped(stdout, ZELGREP_SYNTAX_NOTE, 0, 78);
    for (int sec = 0; sec < SEC_COUNT; ++sec) {
        std::printf("\n%s:\n", kSectionTitles[sec]);
        for (const OptionRow& o : kOptions) {
            if (o.section != sec) continue;
            std::string left = "  ";
            if (o.shortName) {
                left += '-';
                left += o.shortName;
                if (o.longName) left += ", ";
                else if (o.arg == ARG_REQUIRED) left += std::string(" ") + o.metavar;
            } else {
                left += "    ";
            }
            if (o.longName) {
                left += "--";
                left += o.longName;
                if (o.arg == ARG_REQUIRED) left += std::string("=") + o.metavar;
                if (o.arg == ARG_OPTIONAL) left += std::string("[=") + o.metavar + "]";
            }
            if (left.size() < 28) {
                left.resize(28, ' ');
                std::printf("%s", left.c_str());
                std::string h = o.help;
                /* Continuation lines start under the help column. */
                size_t col = 28;
                std::string word;
                bool firstWord = true;
                for (size_t i = 0; i <= h.size(); ++i) {
                    if (i == h.size() || h[i] == ' ') {
                        if (!firstWord && col + 1 + word.size() > 79) {
                            std::printf("\n%28s", "");
                            col = 28;
                            firstWord = true;
                        }
                        if (!firstWord) std::putchar(' '), ++col;
                        std::printf("%s", word.c_str());
                        col += word.size();
                        word.clear();
                        firstWord = false;
                    } else {
                        word += h[i];
                    }
                }
                std::putchar('\n');
            } else {
                std::printf("%s\n", left.c_str());
                printWrapped(stdout, o.help, 28, 79);
            }
        }
    }
    std::printf("\n");
    printWrapped(stdout, ZELGREP_FILES_NOTE, 0, 78);
    printWrapped(stdout, ZELGREP_EXIT_NOTE, 0, 78);
    std::printf("\nDifferences from GNU grep:\n");
#define ZELGREP_HELP_DIFF(text) printWrapped(stdout, "- " text, 0, 78);
    ZELGREP_DIFFERENCES(ZELGREP_HELP_DIFF)
#undef ZELGREP_HELP_DIFF
}

/* Equal but for the case of ASCII letters. */
bool sameWord(const char* a, const char* b) {
    size_t n = std::strlen(a);
    if (n != std::strlen(b)) return false;
    int32_t d = 1;
    return n == 0 || (zelsCompareIgnoreCaseLatin_8u((const uint8_t*)a, (const uint8_t*)b, (int32_t)n, &d) == zelOk && d == 0);
}

/* A count for -m, -A, -B, -C: decimal, a value past the range taken as
 * unlimited, as grep does; false for anything else. */
bool parseCount(const char* s, long long* v) {
    char* e = nullptr;
    errno = 0;
    *v = std::strtoll(s, &e, 10);
    if (!*s || *e) return false;
    if (errno == ERANGE) *v = *v < 0 ? -1 : LLONG_MAX;
    return true;
}

long long parseMaxCount(const char* s) {
    long long v;
    if (!parseCount(s, &v)) {
        std::fprintf(stderr, "zelgrep: invalid max count\n");
        std::exit(2);
    }
    return v < 0 ? -1 : v;  /* a negative count is no limit */
}

long long parseContext(const char* s) {
    long long v;
    if (!parseCount(s, &v) || v < 0) {
        std::fprintf(stderr, "zelgrep: %s: invalid context length argument\n", s);
        std::exit(2);
    }
    return v;
}

/* Reads FILE's lines into *lines (for --exclude-from); exits with the
 * system's reason when it cannot. */
void readLines(const char* file, std::vector<std::string>* lines);

bool readPatternFile(const char* file, std::vector<std::string>* pats) {
    int fd = std::strcmp(file, "-") == 0 ? 0 : ::open(file, O_RDONLY | O_BINARY);
    if (fd < 0) {
        message("%s: %s", file, std::strerror(errno));
        std::exit(2);
    }
    std::string all;
    char chunk[1 << 16];
    for (;;) {
        ssize_t r = ::read(fd, chunk, sizeof chunk);
        if (r < 0) {
            if (errno == EINTR) continue;
            message("%s: %s", file, std::strerror(errno));
            std::exit(2);
        }
        if (r == 0) break;
        all.append(chunk, (size_t)r);
    }
    if (fd) ::close(fd);
    size_t s = 0;
    while (s < all.size()) {
        size_t e = all.find('\n', s);
        if (e == std::string::npos) e = all.size();
        pats->push_back(all.substr(s, e - s));
        s = e + 1;
    }
    return true;
}

void readLines(const char* file, std::vector<std::string>* lines) { readPatternFile(file, lines); }

void addPatterns(const std::string& text, std::vector<std::string>* pats) {
    size_t s = 0;
    for (;;) {
        size_t e = text.find('\n', s);
        if (e == std::string::npos) {
            pats->push_back(text.substr(s));
            return;
        }
        pats->push_back(text.substr(s, e - s));
        s = e + 1;
    }
}

void parseColors() {
    /* The old variable still sets the match colour, with grep's warning;
     * GREP_COLORS overrides it. */
    const char* old = std::getenv("GREP_COLOR");
    if (old && *old) {
        std::fprintf(stderr, "zelgrep: warning: GREP_COLOR='%s' is deprecated; use GREP_COLORS='mt=%s'\n", old, old);
        cfg.ms = cfg.mc = old;
    }
    const char* gc = std::getenv("GREP_COLORS");
    if (!gc || !*gc) return;
    std::string s = gc;
    size_t i = 0;
    while (i <= s.size()) {
        size_t e = s.find(':', i);
        if (e == std::string::npos) e = s.size();
        std::string item = s.substr(i, e - i);
        size_t eq = item.find('=');
        std::string key = item.substr(0, eq), val = eq == std::string::npos ? "" : item.substr(eq + 1);
        if (key == "mt") cfg.ms = cfg.mc = val;
        else if (key == "ms") cfg.ms = val;
        else if (key == "mc") cfg.mc = val;
        else if (key == "sl") cfg.sl = val;
        else if (key == "cx") cfg.cx = val;
        else if (key == "fn") cfg.fn = val;
        else if (key == "ln") cfg.ln = val;
        else if (key == "bn") cfg.bn = val;
        else if (key == "se") cfg.se = val;
        else if (key == "ne") cfg.noErase = true;
        else if (key == "rv") cfg.reverseLines = true;
        i = e + 1;
    }
}

bool localeIsUtf8() {
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* n : names) {
        const char* v = std::getenv(n);
        if (v && *v) {
            std::string s = v;
            for (char& c : s) c = (char)std::tolower((unsigned char)c);
            return s.find("utf-8") != std::string::npos || s.find("utf8") != std::string::npos;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    _setmode(0, _O_BINARY);
    _setmode(1, _O_BINARY);
#endif
    std::vector<std::string> patterns;
    bool havePatternOption = false;
    std::vector<std::string> operands;
    int colorWhen = 0;  /* 0 never, 1 always, 2 auto */
    long long contextBoth = -1, beforeN = -1, afterN = -1;
    bool showVersion = false, showHelp = false;
    int matcherGiven = -1;  /* -E, -F, -G or -P */

    auto apply = [&](int id, const char* arg, const char* spelled) {
        switch (id) {
        case OptExtended: case OptBasic: case OptPerl: case OptFixed:
            /* Two different matchers are an error, as in grep. */
            if (matcherGiven >= 0 && matcherGiven != id) {
                std::fprintf(stderr, "zelgrep: conflicting matchers specified\n");
                std::exit(2);
            }
            matcherGiven = id;
            if (id == OptFixed) cfg.match.fixed = true;
            break;
        case OptBinaryNoop: break;
        case OptRegexp: addPatterns(arg, &patterns); havePatternOption = true; break;
        case OptFile: readPatternFile(arg, &patterns); havePatternOption = true; break;
        case OptIcase: case OptIcaseY: cfg.match.ignoreCase = true; break;
        case OptNoIcase: cfg.match.ignoreCase = false; break;
        case OptWord: cfg.match.word = true; break;
        case OptLine: cfg.match.line = true; break;
        case OptNullData: cfg.match.eol = '\0'; break;
        case OptNoMessages: cfg.noMessages = true; break;
        case OptInvert: cfg.invert = true; break;
        case OptVersion: showVersion = true; break;
        case OptHelp: showHelp = true; break;
        case OptMaxCount: cfg.maxCount = parseMaxCount(arg); break;
        case OptInitialTab: cfg.initialTab = true; break;
        case OptUnixOffsets:
            std::fprintf(stderr, "zelgrep: warning: --unix-byte-offsets (-u) is obsolete\n");
            break;
        case OptExcludeFrom: readLines(arg, &cfg.exclude); break;
        case OptDirectories: {
            static const char* const actions[] = {"read", "recurse", "skip"};
            switch (argumentChoice(arg, "--directories", actions, 3)) {
            case 0: cfg.recursive = cfg.skipDirs = false; break;
            case 1: cfg.recursive = true, cfg.skipDirs = false; break;
            default: cfg.skipDirs = true, cfg.recursive = false; break;
            }
            break;
        }
        case OptDevices:
            if (!std::strcmp(arg, "read")) cfg.skipDevices = false;
            else if (!std::strcmp(arg, "skip")) cfg.skipDevices = true;
            else {
                std::fprintf(stderr, "zelgrep: unknown devices method\n");
                std::exit(2);
            }
            break;
        case OptByteOffset: cfg.byteOffset = true; break;
        case OptLineNumber: cfg.lineNumber = true; break;
        case OptLineBuffered: cfg.lineBuffered = true; break;
        case OptWithFilename: cfg.withFilename = 1; break;
        case OptNoFilename: cfg.withFilename = 0; break;
        case OptLabel: cfg.label = arg; break;
        case OptOnly: cfg.onlyMatching = true; break;
        case OptQuiet: case OptSilent: cfg.quiet = true; break;
        case OptBinaryFiles:
            if (!std::strcmp(arg, "binary")) cfg.binary = BIN_BINARY;
            else if (!std::strcmp(arg, "text")) cfg.binary = BIN_TEXT;
            else if (!std::strcmp(arg, "without-match")) cfg.binary = BIN_WITHOUT_MATCH;
            else {
                std::fprintf(stderr, "zelgrep: unknown binary-files type\n");
                std::exit(2);
            }
            break;
        case OptText: cfg.binary = BIN_TEXT; break;
        case OptNoBinary: cfg.binary = BIN_WITHOUT_MATCH; break;
        case OptRecursive: cfg.recursive = true, cfg.skipDirs = false; break;
        case OptDerefRecursive: cfg.recursive = cfg.deref = true, cfg.skipDirs = false; break;
        case OptInclude: cfg.include.push_back(arg); break;
        case OptExclude: cfg.exclude.push_back(arg); break;
        case OptExcludeDir: {
            /* "sub/" names the directory sub. */
            std::string g = arg;
            while (g.size() > 1 && g.back() == '/') g.pop_back();
            cfg.excludeDir.push_back(g);
            break;
        }
        case OptFilesWithout: cfg.filesWithout = true; cfg.filesWith = false; break;
        case OptFilesWith: cfg.filesWith = true; cfg.filesWithout = false; break;
        case OptCount: cfg.count = true; break;
        case OptNull: cfg.nullAfterName = true; break;
        case OptBefore: beforeN = parseContext(arg); break;
        case OptAfter: afterN = parseContext(arg); break;
        case OptContext: contextBoth = parseContext(arg); break;
        case OptGroupSep: cfg.groupSep = arg; cfg.useGroupSep = true; break;
        case OptNoGroupSep: cfg.useGroupSep = false; break;
        case OptColor: case OptColour:
            /* The words in any case, as grep takes them. */
            if (!arg || sameWord(arg, "always") || sameWord(arg, "yes") || sameWord(arg, "force")) colorWhen = arg ? 1 : 2;
            else if (sameWord(arg, "never") || sameWord(arg, "no") || sameWord(arg, "none")) colorWhen = 0;
            else if (sameWord(arg, "auto") || sameWord(arg, "tty") || sameWord(arg, "if-tty")) colorWhen = 2;
            else usageError("invalid argument '%s' for '--color'", arg);
            break;
        case OptReplace: cfg.replace = true; cfg.replaceTemplate = arg; break;
        case OptGroups: cfg.groups = true; cfg.onlyMatching = true; break;
        case OptMultiline: cfg.match.multiline = true; break;
        case OptDotall: cfg.match.dotAll = true; break;
        case OptNoWarnings: cfg.warnings = false; break;
        default: usageError("unknown option '%s'", spelled);
        }
    };

    /* Options anywhere before "--", as getopt_long with permutation. */
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!std::strcmp(a, "--")) {
            for (++i; i < argc; ++i) operands.push_back(argv[i]);
            break;
        }
        if (a[0] == '-' && a[1] == '-') {
            std::string body = a + 2;
            size_t eq = body.find('=');
            std::string name = body.substr(0, eq);
            const OptionRow* hit = nullptr;
            int prefixHits = 0;
            for (const OptionRow& o : kOptions) {
                if (!o.longName) continue;
                if (name == o.longName) {
                    hit = &o;
                    prefixHits = 1;
                    break;
                }
                if (std::strncmp(o.longName, name.c_str(), name.size()) == 0) {
                    /* An abbreviation: unique, or all candidates the same option. */
                    if (!hit || std::strcmp(hit->help, o.help) != 0) ++prefixHits;
                    if (!hit) hit = &o;
                }
            }
            if (!hit) usageError("unrecognized option '%s'", a);
            if (prefixHits > 1) usageError("option '%s' is ambiguous", a);
            const char* arg = nullptr;
            if (hit->arg == ARG_NONE && eq != std::string::npos)
                usageError("option '%s' doesn't allow an argument", a);
            if (hit->arg == ARG_REQUIRED) {
                if (eq != std::string::npos) arg = a + 2 + eq + 1;
                else if (i + 1 < argc) arg = argv[++i];
                else usageError("option '%s' requires an argument", a);
            }
            if (hit->arg == ARG_OPTIONAL && eq != std::string::npos) arg = a + 2 + eq + 1;
            apply(hit->id, arg, a);
            continue;
        }
        if (a[0] == '-' && a[1]) {
            for (const char* p = a + 1; *p; ++p) {
                if (*p >= '0' && *p <= '9') {
                    /* -NUM: context of NUM lines. */
                    const char* q = p;
                    while (*q >= '0' && *q <= '9') ++q;
                    contextBoth = parseContext(std::string(p, q).c_str());
                    p = q - 1;
                    continue;
                }
                const OptionRow* hit = nullptr;
                for (const OptionRow& o : kOptions)
                    if (o.shortName == *p) hit = &o;
                if (!hit) {
                    char opt[2] = {*p, 0};
                    usageError("invalid option -- '%s'", opt);
                }
                if (hit->arg == ARG_REQUIRED) {
                    const char* arg = p[1] ? p + 1 : (i + 1 < argc ? argv[++i] : nullptr);
                    if (!arg) {
                        char opt[2] = {*p, 0};
                        usageError("option requires an argument -- '%s'", opt);
                    }
                    apply(hit->id, arg, a);
                    break;
                }
                apply(hit->id, nullptr, a);
            }
            continue;
        }
        operands.push_back(a);
    }

    if (showHelp) {
        printHelp();
        return 0;
    }
    if (showVersion) {
        const ZelVersionInfo* v = zelchGetLibVersion();
        std::printf("zelgrep %s\nbuilt on %s %s\n", ZELGREP_VERSION, v->libraryName ? v->libraryName : "zelch",
                    v->versionText ? v->versionText : "");
        return 0;
    }
    if (!havePatternOption) {
        if (operands.empty()) {
            std::fprintf(stderr, "Usage: %s\nTry 'zelgrep --help' for more information.\n", ZELGREP_USAGE);
            return 2;
        }
        addPatterns(operands[0], &patterns);
        operands.erase(operands.begin());
    }
    if (cfg.filesWith || cfg.filesWithout) cfg.count = false;  /* -l and -L print names only */
    /* Context also with -o: its lines are not printed there, but they still
     * join groups, so that no "--" stands between matches whose context
     * would touch, as in grep. */
    cfg.before = beforeN >= 0 ? beforeN : (contextBoth >= 0 ? contextBoth : 0);
    cfg.after = afterN >= 0 ? afterN : (contextBoth >= 0 ? contextBoth : 0);
    cfg.contextGiven = beforeN >= 0 || afterN >= 0 || contextBoth >= 0;

    if (colorWhen == 2) {
        const char* term = std::getenv("TERM");
        colorWhen = isatty(1) && term && std::strcmp(term, "dumb") != 0 ? 1 : 0;
    }
    cfg.color = colorWhen == 1;
    if (cfg.color) parseColors();
    cfg.utf8Locale = localeIsUtf8();
    if (cfg.replace) {
        /* Check the template as the library reads it, "$$" aside. */
        std::string t;
        for (size_t i = 0; i < cfg.replaceTemplate.size(); ++i) {
            if (cfg.replaceTemplate[i] == '$' && i + 1 < cfg.replaceTemplate.size() && cfg.replaceTemplate[i + 1] == '$') {
                ++i;
                continue;
            }
            t += cfg.replaceTemplate[i];
        }
        int32_t size = 0;
        zelsRegExpReplaceGetSize(t.c_str(), &size);
        std::vector<uint8_t> mem((size_t)size + 16);
        if (zelsRegExpReplaceInit(t.c_str(), (ZelReplaceTemplate*)mem.data()) != zelOk) {
            std::fprintf(stderr,
                         "zelgrep: bad replacement template '%s': '$' must be followed by '&', a group "
                         "number from 1, or '$'\n",
                         cfg.replaceTemplate.c_str());
            return 2;
        }
        if (cfg.match.multiline) {
            std::fprintf(stderr, "zelgrep: --replace is not supported with -U\n");
            return 2;
        }
    }
    if (cfg.warnings && !cfg.match.fixed) {
        for (const std::string& p : patterns)
            for (const std::string& w : pcreDifferences(p)) std::fprintf(stderr, "zelgrep: warning: %s\n", w.c_str());
    }
    if (cfg.maxCount == 0 && !cfg.filesWithout) return 1;
    /* Like grep, give up at once when plainly no line can be selected:
     * -v with the empty pattern, or no pattern at all (-f /dev/null). */
    bool keysEmpty = patterns.empty() || (patterns.size() == 1 && patterns[0].empty());
    if (keysEmpty && (cfg.invert != patterns.empty()) && !cfg.match.line && !cfg.match.word && !cfg.filesWithout)
        return 1;

    cfg.match.patterns = patterns;
    if (!matcher.init(cfg.match)) return 2;
    matcher.setWantSpans(!cfg.invert && (cfg.onlyMatching || cfg.replace || cfg.color) && !cfg.count &&
                         !cfg.quiet && !cfg.filesWith && !cfg.filesWithout);

    if (std::getenv("ZELGREP_DEBUG_METHOD")) std::fprintf(stderr, "zelgrep: method: %s\n", matcher.method().c_str());

    outputIsFile = fstat(1, &outputStat) == 0 && S_ISREG(outputStat.st_mode);
    bool implicitDot = false;
    if (operands.empty()) {
        if (cfg.recursive) {
            operands.push_back(".");
            implicitDot = true;
        } else {
            operands.push_back("-");
        }
    }
    /* With -r and one operand, only files found inside a directory are
     * named. */
    if (cfg.withFilename < 0) cfg.withFilename = operands.size() > 1 ? 1 : cfg.recursive ? -2 : 0;
    for (const std::string& f : operands) {
        if (f != "-" && !fileSelected(f, true)) {
            struct stat st;
            if (stat(f.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) continue;
        }
        searchPath(f, true, implicitDot ? "" : f);
    }
    out.flush();
    if (anyError && !(cfg.quiet && anySelected)) return 2;
    return anySelected ? 0 : 1;
}
