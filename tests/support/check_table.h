// Tables of argument-check cases (test-only code).
//
// Each row makes one call with some arguments bad and names the status that
// call must return. Every output the call could write is registered with a
// Watched set, which fills it with a sentinel before each row; after a row
// whose status is an error, each watched byte must still hold the sentinel.
//
//   int32_t out = 0;
//   zeltest::Watched watched;
//   watched.add(out);
//   const zeltest::CheckRow rows[] = {
//       {"null src before negative len", zelErrNullPtr,
//        [&] { return zelsFindC_8u(nullptr, -1, 'a', &out); }},
//       ...
//   };
//   zeltest::expectChecks(rows, watched);
#ifndef ZELCH_TESTS_CHECK_TABLE_H
#define ZELCH_TESTS_CHECK_TABLE_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "zelch.h"

namespace zeltest {

class Watched {
public:
    static constexpr uint8_t kSentinel = 0x5A; // an int32_t reads 0x5A5A5A5A

    template <class T>
    void add(T& object) { add(&object, sizeof(T)); }
    void add(void* p, size_t n) { regions_.push_back({static_cast<uint8_t*>(p), n}); }

    void arm() {
        for (const Region& r : regions_) std::memset(r.p, kSentinel, r.n);
    }
    // The first watched region with a changed byte, or -1.
    int firstChanged() const {
        for (size_t i = 0; i < regions_.size(); ++i)
            for (size_t k = 0; k < regions_[i].n; ++k)
                if (regions_[i].p[k] != kSentinel) return int(i);
        return -1;
    }

private:
    struct Region {
        uint8_t* p;
        size_t n;
    };
    std::vector<Region> regions_;
};

struct CheckRow {
    const char* what;
    ZelResult want;
    std::function<ZelResult()> call;
};

// Runs every row against freshly armed outputs. Rows that expect zelOk or a
// warning check only the status; what they write is the business of the
// known-answer tests.
template <size_t N>
void expectChecks(const CheckRow (&rows)[N], Watched& watched) {
    for (const CheckRow& row : rows) {
        watched.arm();
        const ZelResult got = row.call();
        EXPECT_EQ(got, row.want) << row.what;
        if (row.want < 0) {
            EXPECT_EQ(watched.firstChanged(), -1) << row.what << ": an output was written on an error";
        }
    }
}

} // namespace zeltest

#endif
