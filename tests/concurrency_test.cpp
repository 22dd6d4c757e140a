// Many threads at once: substring, byte and set searches, UTF conversion
// both ways, regular-expression searches and replacements, each thread with
// its own compiled programs and all of them sharing the parsed replacement
// templates (which the library only reads). Every result must equal the one
// a single thread computed first. scripts/test-tsan.sh builds this test
// under ThreadSanitizer, which reports any data race inside the library.
//
// Each task's result is a flat list of numbers (statuses, indices, counts,
// output bytes), so that any difference shows as a mismatch; the workers
// only count mismatches, and the checks are made on the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "zelch.h"

namespace {

using Result = std::vector<int64_t>;

struct Pattern {
    const char* text;
    const char* options;
};

// Patterns with literal prefilters, classes, groups, look-arounds and
// Unicode properties, with and without "g".
const Pattern kPatterns[] = {
    {"needle", ""},
    {"(\\w+)@(\\w+)\\.com", "g"},
    {"[0-9]{2,4}-[0-9]+", "g"},
    {"(?i)hello|world", "g"},
    {"^(\\S+) (\\S+)$", "m"},
    {"(?<=x)y+", "g"},
    {"\\p{Lu}\\p{Ll}+", "g"},
    {"(a|b)*c", ""},
};

const char* const kTemplates[] = {"<$&>", "$2/$1", "", "[$1]", "x$10y"};

// A text of words, numbers, addresses and some multi-byte characters.
std::string makeText(uint32_t seed, size_t n) {
    static const char* const kWords[] = {"needle", "hay", "hello", "World", "ab@cd.com", "12-345", "xyy", "aabbc",
                                         "Caf\xC3\xA9", "\xE2\x82\xAC", "line\n", "Tom Jones\n", "\xF0\x9F\x98\x80"};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n) {
        s += kWords[rng() % (sizeof kWords / sizeof kWords[0])];
        s += ' ';
    }
    return s;
}

class Program {
public:
    explicit Program(const Pattern& p) {
        int32_t size = 0;
        EXPECT_EQ(zelsRegExpGetSize(p.text, &size), zelOk);
        mem_.assign(size_t(size), 0xCD);
        int32_t err = -1;
        status_ = zelsRegExpInit(p.text, p.options, get(), &err);
    }
    ZelRegexProgram* get() { return reinterpret_cast<ZelRegexProgram*>(mem_.data()); }
    ZelResult status() const { return status_; }

private:
    std::vector<uint8_t> mem_;
    ZelResult status_ = zelOk;
};

class Template {
public:
    explicit Template(const char* text) {
        int32_t size = 0;
        EXPECT_EQ(zelsRegExpReplaceGetSize(text, &size), zelOk);
        mem_.assign(size_t(size), 0xCD);
        EXPECT_EQ(zelsRegExpReplaceInit(text, get()), zelOk) << text;
    }
    ZelReplaceTemplate* get() { return reinterpret_cast<ZelReplaceTemplate*>(mem_.data()); }

private:
    std::vector<uint8_t> mem_;
};

// Everything one thread owns: its programs. Templates and texts are shared.
struct Shared {
    std::vector<std::string> texts;
    std::vector<Template*> templates;
};

Result runTask(int task, const Shared& sh, std::vector<Program>& progs) {
    Result r;
    const std::string& text = sh.texts[size_t(task) % sh.texts.size()];
    const auto* t = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t n = int32_t(text.size());
    switch (task % 5) {
    case 0: { // searches
        int32_t at = -1;
        r.push_back(zelsFind_8u(t, n, reinterpret_cast<const uint8_t*>("hello"), 5, &at)), r.push_back(at);
        r.push_back(zelsFindRev_8u(t, n, reinterpret_cast<const uint8_t*>("ab@"), 3, &at)), r.push_back(at);
        r.push_back(zelsFindC_8u(t, n, '\n', &at)), r.push_back(at);
        r.push_back(zelsFindRevCAny_8u(t, n, reinterpret_cast<const uint8_t*>("0123456789"), 10, &at)), r.push_back(at);
        r.push_back(zelsFindCAny_8u(t, n, reinterpret_cast<const uint8_t*>("\xE2\xF0"), 2, &at)), r.push_back(at);
        uint32_t h = 0;
        r.push_back(zelsHashSJ2_8u32u(t, n, &h)), r.push_back(h);
        break;
    }
    case 1: { // UTF-8 to UTF-16 and back, in pieces
        std::vector<uint16_t> units(text.size() + 4);
        int32_t sl = n, dl = int32_t(units.size());
        r.push_back(zelsConvertUTF_8u16u(t, &sl, units.data(), &dl, task & 8));
        r.push_back(sl), r.push_back(dl);
        std::string back(size_t(dl) * 3 + 4, '\0');
        int32_t done = 0, out = 0;
        while (done < dl) {
            int32_t us = dl - done, bs = 7;
            r.push_back(zelsConvertUTF_16u8u(units.data() + done, &us, reinterpret_cast<uint8_t*>(&back[size_t(out)]),
                                             &bs, task & 8));
            done += us, out += bs;
        }
        r.push_back(out);
        r.push_back(back.compare(0, size_t(out), text) == 0);
        break;
    }
    default: { // regular expressions: find, then replace with a shared template
        Program& p = progs[size_t(task / 5) % progs.size()];
        std::vector<ZelMatchSpan> spans(64);
        int32_t count = 64;
        r.push_back(zelsRegExpFind_8u(t, n, p.get(), spans.data(), &count));
        r.push_back(count);
        for (int32_t i = 0; i < count; ++i)
            r.push_back(spans[size_t(i)].data ? spans[size_t(i)].data - t : -1), r.push_back(spans[size_t(i)].length);
        std::string dst(text.size() * 3 + 16, '\0');
        int32_t sl = n, dl = int32_t(dst.size());
        count = 64;
        ZelReplaceTemplate* tm = sh.templates[size_t(task) % sh.templates.size()]->get();
        r.push_back(zelsRegExpReplace_8u(t, &sl, reinterpret_cast<uint8_t*>(dst.data()), &dl, spans.data(), &count,
                                         p.get(), tm));
        r.push_back(sl), r.push_back(dl);
        for (int32_t i = 0; i < dl; ++i) r.push_back(uint8_t(dst[size_t(i)]));
        break;
    }
    }
    return r;
}

TEST(Concurrency, ThreadsAgreeWithOneThread) {
    Shared sh;
    for (uint32_t i = 0; i < 12; ++i) sh.texts.push_back(makeText(i, 200 + 300 * i));
    std::vector<std::unique_ptr<Template>> templates;
    for (const char* t : kTemplates) {
        templates.push_back(std::make_unique<Template>(t));
        sh.templates.push_back(templates.back().get());
    }
    auto programs = [] {
        std::vector<Program> v;
        for (const Pattern& p : kPatterns) v.emplace_back(p);
        return v;
    };
    const int kTasks = 200;
    std::vector<Result> want;
    {
        std::vector<Program> progs = programs();
        for (const Program& p : progs) ASSERT_EQ(p.status(), zelOk);
        for (int k = 0; k < kTasks; ++k) want.push_back(runTask(k, sh, progs));
    }
    const unsigned threads = 16;
    const int rounds = 10;
    const ZelVersionInfo* version = zelchGetLibVersion();
    std::atomic<int> mismatches{0}, runs{0}, versionChanges{0};
    std::atomic<int> firstBad{-1};
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < threads; ++w) {
        pool.emplace_back([&, w] {
            std::vector<Program> progs = programs();
            for (int round = 0; round < rounds; ++round)
                for (int k = 0; k < kTasks; ++k) {
                    // Each thread walks the tasks from its own start, so that
                    // different work overlaps.
                    const int task = (k + int(w) * 37) % kTasks;
                    if (runTask(task, sh, progs) != want[size_t(task)]) {
                        ++mismatches;
                        int none = -1;
                        firstBad.compare_exchange_strong(none, task);
                    }
                    if (zelchGetLibVersion() != version) ++versionChanges;
                    ++runs;
                }
        });
    }
    for (std::thread& t : pool) t.join();
    EXPECT_EQ(mismatches.load(), 0) << "first differing task " << firstBad.load();
    EXPECT_EQ(versionChanges.load(), 0);
    EXPECT_EQ(runs.load(), int(threads) * rounds * kTasks);
    // The regular-expression tasks found matches at all (a test where every
    // search fails would compare little).
    int matched = 0;
    for (int k = 0; k < kTasks; ++k)
        if (k % 5 >= 2 && want[size_t(k)][1] > 0) ++matched;
    EXPECT_GT(matched, kTasks / 4);
}

} // namespace
