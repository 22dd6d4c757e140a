// The literal searches of prefilter_literal.h.
#include "regex/prefilter_literal.h"

#include "strings/ascii.h"
#include "strings/find_caseless.h"

#include <emmintrin.h>

namespace zel::rx {

namespace {

constexpr int16_t rankOf(uint8_t b) {
    constexpr char kCommon[] = " etaoinshrdlcumwfgypb,.v\nk"; // most frequent first
    for (int32_t k = 0; kCommon[k] != 0; ++k)
        if (uint8_t(kCommon[k]) == b) return int16_t(1000 - 30 * k);
    if (b >= 'A' && b <= 'Z') return 200;
    if (b >= '0' && b <= '9') return 150;
    if (b >= 0x80) return 120;
    if (b == 'x' || b == 'j' || b == 'q' || b == 'z') return 100;
    if (b < 0x20) return 20;
    return 60; // the other punctuation
}

struct RankTable {
    int16_t rank[256];
    constexpr RankTable() : rank{} {
        for (int b = 0; b < 256; ++b) rank[b] = rankOf(uint8_t(b));
    }
};
constexpr RankTable kRanks;

} // namespace

int32_t ownByteRank(uint8_t b) { return kRanks.rank[b]; }

namespace {

// The text as four blocks of 16 bytes at 0, 16, 32, 48, each moved back to
// end at n when it would pass it (16 <= n <= 64; blocks may overlap).
struct Blocks {
    __m128i v[4];
    int32_t at[4];
    Blocks(const uint8_t* t, int32_t n) {
        for (int32_t k = 0; k < 4; ++k) {
            at[k] = 16 * k + 16 <= n ? 16 * k : n - 16;
            v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + at[k]));
        }
    }
    // Bit k set when t[k] == b.
    uint64_t hits(uint8_t b) const {
        const __m128i needle = _mm_set1_epi8(char(b));
        uint64_t h = 0;
        for (int32_t k = 0; k < 4; ++k) h |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v[k], needle)))) << at[k];
        return h;
    }
};

} // namespace

// The positions whose first and last bytes match, each then compared whole.
uint64_t ownLiteralHits(const uint8_t* t, int32_t n, const Literal& lit) {
    if (lit.len > n) return 0;
    const Blocks blocks(t, n);
    uint64_t hits = blocks.hits(lit.first);
    const int32_t m = lit.len;
    if (m == 1) return hits;
    hits &= blocks.hits(lit.bytes[m - 1]) >> (m - 1);
    for (uint64_t w = hits; w != 0; w &= w - 1) {
        const int32_t k = __builtin_ctzll(w);
        for (int32_t i = 1; i < m - 1; ++i) {
            if (t[k + i] != lit.bytes[i]) {
                hits &= ~(uint64_t(1) << k);
                break;
            }
        }
    }
    return hits;
}

namespace {

bool equalCaseless(const uint8_t* a, const uint8_t* b, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (ascii::toLower(a[i]) != ascii::toLower(b[i])) return false;
    return true;
}

} // namespace

void ownChooseStretch(Literal& lit) {
    const uint8_t* needle = lit.bytes;
    const int32_t m = lit.len;
    if (!lit.caseless || needle == nullptr || m < 4 || m > 0x7FFF) return;
    // The rarest position, then the rarest other one.
    int32_t x = 0, y = -1;
    for (int32_t i = 1; i < m; ++i)
        if (kRanks.rank[ascii::toLower(needle[i])] < kRanks.rank[ascii::toLower(needle[x])]) x = i;
    for (int32_t i = 0; i < m; ++i)
        if (i != x && (y < 0 || kRanks.rank[ascii::toLower(needle[i])] < kRanks.rank[ascii::toLower(needle[y])])) y = i;
    lit.rareFrom = int16_t(x < y ? x : y);
    lit.rareTo = int16_t(x < y ? y : x);
    if (lit.rareFrom == 0 && lit.rareTo == m - 1) lit.rareTo = 0;
}

// The caseless scans of src/strings: both cases of the needle's first and
// last byte filtered 16 to 64 positions at a time, the same a..z ~ A..Z
// rule. A literal with a chosen stretch between its two rarest letters
// (both cases of a letter counted together) is scanned for that stretch,
// which leaves far fewer candidates than its own first and last byte ('s'
// and 's' of "sherlock holmes"), and the rest is compared at each one.
// An OP_CHAR's byte lives in the literal itself.
int32_t ownFindCaselessLiteral(const uint8_t* t, int32_t n, const Literal& lit) {
    const uint8_t* needle = lit.bytes != nullptr ? lit.bytes : &lit.first;
    const int32_t m = lit.len;
    if (lit.rareTo == 0 || n < m) return findCaselessForward(t, n, needle, m);
    const int32_t a = lit.rareFrom, b = lit.rareTo;
    const int32_t part = b - a + 1;
    const int32_t limit = n - (m - 1 - b); // where the stretch must end
    for (int32_t from = a; from + part <= limit;) {
        const int32_t r = findCaselessForward(t + from, limit - from, needle + a, part);
        if (r < 0) return -1;
        const int32_t at = from + r - a;
        if (equalCaseless(t + at, needle, a) && equalCaseless(t + at + b + 1, needle + b + 1, m - 1 - b)) return at;
        from += r + 1;
    }
    return -1;
}

int32_t ownFindCaselessLiteralLast(const uint8_t* t, int32_t n, const Literal& lit) {
    return findCaselessReverse(t, n, lit.bytes != nullptr ? lit.bytes : &lit.first, lit.len);
}

} // namespace zel::rx
