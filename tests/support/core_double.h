// A stand-in for the core library whose answers each test sets. Test
// programs link it, so its ownGetFeature and zelGetMaxCacheSizeB take the
// place of libzelcore's for the library under test.
//
//   zeltest::CoreAnswers answers;              // restores defaults on exit
//   answers.feature(0);                        // every feature query: 0
//   answers.cacheFails();                      // cache query reports failure
//   answers.cache(1 << 20);                    // cache query: 1 MiB
//   zeltest::coreCalls().feature               // queries made so far
#ifndef ZELCH_TESTS_CORE_DOUBLE_H
#define ZELCH_TESTS_CORE_DOUBLE_H

#include <cstdint>

namespace zeltest {

struct CoreCallCounts {
    int feature;         // calls of ownGetFeature
    uint64_t lastMask;   // the mask of the last one
    int cache;           // calls of zelGetMaxCacheSizeB
};

// Current counts (reset by every CoreAnswers).
CoreCallCounts coreCalls();

// Set the answers; the defaults are feature 1 and a failing cache query.
void setFeatureAnswer(int32_t answer);
void setCacheAnswer(int32_t status, int32_t sizeBytes);
void resetCore();

class CoreAnswers {
public:
    CoreAnswers() { resetCore(); }
    ~CoreAnswers() { resetCore(); }
    CoreAnswers(const CoreAnswers&) = delete;
    CoreAnswers& operator=(const CoreAnswers&) = delete;

    void feature(int32_t answer) { setFeatureAnswer(answer); }
    void cacheFails() { setCacheAnswer(1, 0); }
    void cache(int32_t sizeBytes) { setCacheAnswer(0, sizeBytes); }
};

} // namespace zeltest

#endif
