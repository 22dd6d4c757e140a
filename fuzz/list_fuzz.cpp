// Fuzz target for the list exports zelsConcat_8u_D2L, zelsConcatC_8u_D2L
// and zelsSplitC_8u_D2L. The pointer and length arrays sit against guard
// pages with exactly their element count; a chosen element may be null or
// negative, which ends the call after the elements before it were written.
// A plain model of each function gives the status, the bytes and lengths
// written; every destination byte beyond what the model writes must still
// hold 0xCD, as must the counts an error leaves alone.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"

using zelfuzz::Choices;
using zelfuzz::Region;

namespace {

// The explicit length keeps zero bytes in the comparison instead of ending at the first one.
std::string str(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// Views a region as an array of T. Nothing here checks the count, so the caller must have sized
// the region as sizeof(T) times its elements.
template <class T>
T* arrayIn(Region& r) {
    return reinterpret_cast<T*>(r.data());
}

// Builds up to 11 strings, lets the broken byte choose a fault, and compares the call with the
// model. Values below 12 null an argument, 12 to 59 spoil one element, and the rest leave the call
// valid, unless num is 0.
int concat(Choices& c, bool withDelim) {
    const char* name = withDelim ? "zelsConcatC_8u_D2L" : "zelsConcat_8u_D2L";
    const uint8_t broken = c.byte();
    const int32_t num = int32_t(c.byte() % 12);
    const uint8_t delim = c.byte();
    std::vector<std::string> parts;
    std::vector<std::unique_ptr<Region>> regions;
    for (int32_t i = 0; i < num; ++i) {
        parts.push_back(c.bytes(size_t(c.length(3000))));
        regions.push_back(std::make_unique<Region>(parts.back(), c));
    }
    // With no strings there is nothing to spoil, and the modulo would divide by zero.
    const int32_t bad = num ? int32_t(c.byte() % uint32_t(num)) : 0;
    Region ptrs(sizeof(uint8_t*) * size_t(num), c, 56), lens(sizeof(int32_t) * size_t(num), c, 60);
    size_t total = 0;
    for (int32_t i = 0; i < num; ++i) {
        arrayIn<const uint8_t*>(ptrs)[i] = regions[size_t(i)]->data();
        arrayIn<int32_t>(lens)[i] = int32_t(parts[size_t(i)].size());
        // The extra byte per string leaves room for a delimiter after each one, so total covers
        // both functions.
        total += parts[size_t(i)].size() + 1;
    }
    // The model: which element stops the call, and what is written before.
    ZelResult expect = zelOk;
    const uint8_t* const* listArg = arrayIn<const uint8_t*>(ptrs);
    const int32_t* lenArg = arrayIn<int32_t>(lens);
    const int extra = c.byte() % 32;
    Region d(total + size_t(extra), c);
    uint8_t* dstArg = d.data();
    int32_t stopAt = num;
    if (broken < 12) {
        expect = zelErrNullPtr;
        if (broken % 3 == 0) listArg = nullptr;
        else if (broken % 3 == 1) lenArg = nullptr;
        else dstArg = nullptr;
    } else if (num < 1) {
        expect = zelErrSize;
    } else if (broken < 60 && num > 0) {
        // Elements before the bad one are still expected in the output. An odd value nulls the
        // pointer; an even one gives a negative length, so 20 stores -21.
        stopAt = bad;
        if (broken & 1) {
            arrayIn<const uint8_t*>(ptrs)[bad] = nullptr;
            expect = zelErrNullPtr;
        } else {
            arrayIn<int32_t>(lens)[bad] = -1 - int32_t(broken);
            expect = zelErrLength;
        }
    }
    std::string want;
    // A null argument and a null element share one status, but only the element case writes
    // anything, so the pointers are tested as well.
    if (expect == zelOk || expect == zelErrNullPtr || expect == zelErrLength)
        if (listArg && lenArg && dstArg)
            for (int32_t i = 0; i < stopAt; ++i) {
                // The delimiter belongs to the element that follows it. With "ab", "c", "d" and
                // element 2 broken, the result is "ab", delimiter, "c", with no delimiter at the
                // end.
                if (withDelim && i > 0) want += char(delim);
                want += parts[size_t(i)];
            }
    const ZelResult st = withDelim ? zelsConcatC_8u_D2L(listArg, lenArg, num, delim, dstArg)
                                   : zelsConcat_8u_D2L(listArg, lenArg, num, dstArg);
    ZF_CHECK(st == expect, "%s (%d strings, broken %d at %d): status %d, expected %d", name, num, broken, bad, st,
             expect);
    // Reads the region rather than dstArg, which may be null; want is then empty and the next
    // check covers the whole region.
    ZF_CHECK(str(d.data(), want.size()) == want, "%s (%d strings, status %d): wrong bytes %s, expected %s", name, num,
             st, zelfuzz::hex(d.data(), want.size()).c_str(), zelfuzz::hex(want.data(), want.size()).c_str());
    ZF_CHECK(d.firstChanged(want.size(), d.size()) < 0, "%s wrote past its result (byte %ld of %zu expected)", name,
             d.firstChanged(want.size(), d.size()), want.size());
    for (int32_t i = 0; i < num; ++i)
        ZF_CHECK(regions[size_t(i)]->holds(parts[size_t(i)]), "%s changed source %d", name, i);
    return 0;
}

int split(Choices& c) {
    const uint8_t broken = c.byte();
    const uint8_t delim = c.byte();
    const int32_t len = c.length(5000);
    std::string src = c.bytes(size_t(len));
    // Separators in useful numbers: a byte of the text becomes one more
    // often than chance.
    const uint8_t density = c.byte();
    // The threshold is 0 to 63, and a density below 4 changes nothing. This must happen before src
    // is copied into its region, as the model searches src.
    for (char& ch : src)
        if (uint8_t(ch) < density / 4) ch = char(delim);
    const int32_t num = 1 + int32_t(c.byte() % 12);
    std::vector<int32_t> caps;
    std::vector<std::unique_ptr<Region>> bufs;
    for (int32_t i = 0; i < num; ++i) {
        caps.push_back(c.length(600));
        // Up to 7 bytes lie beyond the capacity announced to the call, and they must keep their
        // fill.
        bufs.push_back(std::make_unique<Region>(size_t(caps.back()) + c.byte() % 8, c));
    }
    Region s(src, c);
    Region ptrs(sizeof(uint8_t*) * size_t(num), c, 56), lens(sizeof(int32_t) * size_t(num), c, 60);
    for (int32_t i = 0; i < num; ++i) {
        arrayIn<uint8_t*>(ptrs)[i] = bufs[size_t(i)]->data();
        arrayIn<int32_t>(lens)[i] = caps[size_t(i)];
    }
    int32_t count = num;
    const uint8_t* srcArg = s.data();
    int32_t srcLen = len;
    uint8_t** listArg = arrayIn<uint8_t*>(ptrs);
    int32_t* lenArg = arrayIn<int32_t>(lens);
    int32_t* countArg = &count;
    const int32_t bad = int32_t(c.byte() % uint32_t(num));
    ZelResult expect = zelOk;
    bool elementBroken = false;
    if (broken < 16) {
        expect = zelErrNullPtr;
        switch (broken % 4) {
        case 0: srcArg = nullptr; break;
        case 1: listArg = nullptr; break;
        case 2: lenArg = nullptr; break;
        default: countArg = nullptr;
        }
    } else if (broken < 24) {
        // Negative even when len is 0.
        srcLen = -1 - len, expect = zelErrLength;
        if (broken & 1) count = 0; // the length is checked before the count
    } else if (broken < 32) {
        count = -int32_t(broken & 3), expect = zelErrSize;
    } else if (broken < 64) {
        // The expected status stays zelOk for now, because the text may run out before the bad
        // element is reached.
        elementBroken = true;
        if (broken & 1) arrayIn<uint8_t*>(ptrs)[bad] = nullptr;
        else arrayIn<int32_t>(lens)[bad] = -1 - int32_t(broken);
    }
    // The model, step by step as the function works.
    std::vector<std::string> wantParts;
    // Lengths go in as capacities and come back as part lengths, so entries the call never reaches
    // keep their capacity.
    std::vector<int32_t> wantLens = caps;
    int32_t wantCount = count;
    if (expect == zelOk) {
        ZelResult w = zelOk;
        size_t p = 0;
        int64_t r = len;
        int32_t i = 0;
        for (;;) {
            // The end of the text is tested before the element, so a bad element after the last
            // part causes no error. An empty text gives count 0.
            if (r < 1) {
                wantCount = i;
                break;
            }
            if (elementBroken && i == bad) {
                expect = (broken & 1) ? zelErrNullPtr : zelErrLength;
                break;
            }
            const size_t hit = src.find(char(delim), p);
            const int32_t k = int32_t((hit == std::string::npos ? src.size() : hit) - p);
            // A part that does not fit keeps the capacity as its length: "abcde" with capacity 3
            // gives "abc", length 3 and the truncation warning.
            if (k <= caps[size_t(i)]) wantLens[size_t(i)] = k;
            else w = zelWrnPartTruncated;
            wantParts.push_back(src.substr(p, size_t(wantLens[size_t(i)])));
            ++i;
            p += size_t(k) + 1;
            // The separator is counted even after a last part without one, leaving r at -1. With
            // ',' as delimiter, "a," ends with r at 0, so no empty part follows.
            r -= k + 1;
            if (i >= count) {
                // Replaces an earlier truncation warning. "a,b,c" with two buffers leaves r at 1,
                // so the split is incomplete with count 2.
                if (r > 0) w = zelWrnSplitIncomplete;
                wantCount = i;
                break;
            }
        }
        // An element error outranks any warning gathered before it.
        if (expect == zelOk) expect = w;
    }
    // The negative length must come back as it was passed, whether or not the split reached it.
    if (elementBroken && (broken & 1) == 0) wantLens[size_t(bad)] = -1 - int32_t(broken);
    const ZelResult st = zelsSplitC_8u_D2L(srcArg, srcLen, delim, listArg, lenArg, countArg);
    ZF_CHECK(st == expect, "zelsSplitC_8u_D2L (%d bytes, %d buffers, broken %d at %d): status %d, expected %d", len,
             num, broken, bad, st, expect);
    ZF_CHECK(count == wantCount, "zelsSplitC_8u_D2L: count %d, expected %d", count, wantCount);
    // Goes through bufs because an entry of the pointer array may be null. Buffers without an
    // expected part have n 0 and must be wholly unchanged.
    for (int32_t i = 0; i < num; ++i) {
        const Region& b = *bufs[size_t(i)];
        const size_t n = size_t(i) < wantParts.size() ? wantParts[size_t(i)].size() : 0;
        if (size_t(i) < wantParts.size())
            ZF_CHECK(str(bufs[size_t(i)]->data(), n) == wantParts[size_t(i)], "part %d: wrong bytes", i);
        ZF_CHECK(bufs[size_t(i)]->firstChanged(n, b.size()) < 0, "part %d: bytes written past its %zu bytes", i, n);
        if (lenArg)
            ZF_CHECK(arrayIn<int32_t>(lens)[i] == wantLens[size_t(i)], "part %d: length %d, expected %d", i,
                     arrayIn<int32_t>(lens)[i], wantLens[size_t(i)]);
    }
    ZF_CHECK(s.holds(src), "zelsSplitC_8u_D2L changed its source");
    return 0;
}

} // namespace

// All choices are drawn from one stream, so the order of the reads defines the input layout;
// reordering them changes what a saved input tests.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Choices c(data, size);
    zelfuzz::KernelChoice kernels(c);
    const uint8_t op = c.byte() % 3;
    if (op == 2) return split(c);
    return concat(c, op == 1);
}
