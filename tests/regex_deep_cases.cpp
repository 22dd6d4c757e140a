// Prints the status and every span of the deep regular-expression searches:
// long repetitions, nested groups, atomic groups with captures, look-arounds
// and conditionals on long texts, at the default match limit and at limits
// up to 100000000, once with "g" (every match, as zelgrep -o reports them)
// and once without. The output must be the same for every build of the
// library (compiler, optimisation level, sanitizers): the search depends on
// the program, the text and the limit only. scripts/compare-builds.sh runs
// this program in several builds and compares what they print.
//
//   regex_deep_cases          all cases, one line each
// Only the public interface is used, on a thread with a 1 MiB stack.
#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "zelch.h"

namespace {

struct DeepCase {
    std::string pattern;
    std::string text;
    int32_t limit;
};

std::string repeat(const std::string& s, int n) {
    std::string out;
    out.reserve(s.size() * size_t(n));
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

std::vector<DeepCase> cases() {
    const std::string ab = repeat("ab", 6000);
    const std::string abc = repeat("abc", 4000);
    const std::string ab200k = repeat("ab", 200000);
    const std::string a3000(3000, 'a');
    std::vector<DeepCase> out;
    const std::vector<std::string> onAb = {
        "(?:ab)+", "\\A(?:ab)+c", "(a|b)*", "\\A(a|b)*c", "\\A(?:a|b)*?c", "(?:(a)|b)+",
        "\\A(?:a[bc]*)*x", "\\A(?:a*b)*x", "\\A(?:a*?b)+?x", "(?>a|b)*", "(?:(?=(a))a|b)*", "\\A(?>ab)*x",
        "(?:(?=a)a|b)*", "(?:(?<=a)b|a)*", "(?:(?(1)b|(a)))+", "(?:(a)\\1?b)+", "(?i:a|B)+",
        "(?:(a)\\1*b)+", "(?:a(?=(b))\\1)+", "(?>(a)|b)*", "\\A(?>(a)(b))*x", "(?>(a)(b)(a)?)*",
        "(?:(?(?=(a))a|b))+", "(?:(?(?!(a))b|a))+", "(?>(?:a|b)+?)*", "(?:(?>a)|(?>b))*?",
        "((a)|(b))*", "(?:a|b)*+", "(?:(?<!(x))a|b)*", "(ab)*?$", "(?:ab){2000,}",
    };
    for (int32_t limit : {10000, 20000, 100000, 100000000})
        for (const std::string& p : onAb) out.push_back({p, ab, limit});
    for (int32_t limit : {1, 2, 11, 64, 65, 1000})
        for (const char* p : {"(?:ab)+", "(?>(a)|b)*", "(a|b)*"}) out.push_back({p, ab, limit});
    out.push_back({"[a-z]+", std::string(9000, 'q'), 10000});
    out.push_back({"[a-z]+", std::string(30000, 'q'), 10000});
    out.push_back({"[a-z]+$", std::string(12000, 'q'), 10000});
    out.push_back({"[a-z]+", std::string(400000, 'q'), 100000000});
    out.push_back({"\\A(abc)*x", abc, 10000});
    out.push_back({"(?:(?:(?:a)b)c)+", abc, 10000});
    out.push_back({"(?:(?:(?:a)b)c)+", abc, 100000000});
    out.push_back({repeat("a?", 3000), a3000, 10000});
    out.push_back({std::string(990, '(') + "a" + std::string(990, ')') + "*", a3000, 10000});
    out.push_back({std::string(990, '(') + "a" + std::string(990, ')') + "*", a3000, 100000000});
    out.push_back({repeat("(?>", 300) + "a" + std::string(300, ')') + "*", a3000, 10000});
    out.push_back({repeat("a??b", 2500), ab, 10000});
    out.push_back({"(a)" + repeat("\\1??b", 2000), "a" + ab, 10000});
    for (int32_t limit : {10000, 100000000}) {
        out.push_back({"(?:ab)+", ab200k, limit});
        out.push_back({"\\A(a|b)*c", ab200k, limit});
        out.push_back({"(?>a|b)*", ab200k, limit});
        out.push_back({"(?>(a)|b)*", ab200k, limit});
        out.push_back({"(?:(?=(a))a|b)*", ab200k, limit});
    }
    return out;
}

void describe(const DeepCase& c, const char* options) {
    std::string label = c.pattern.size() > 40 ? c.pattern.substr(0, 40) + "..." : c.pattern;
    std::printf("%s [%s] len %zu limit %d:", label.c_str(), options, c.text.size(), c.limit);
    int32_t size = 0;
    if (zelsRegExpGetSize(c.pattern.c_str(), &size) != zelOk) {
        std::printf(" size error\n");
        return;
    }
    std::vector<uint8_t> memory(size_t(size) + 64);
    auto* program = reinterpret_cast<ZelRegexProgram*>(memory.data());
    int32_t errOffset = 0;
    ZelResult st = zelsRegExpInit(c.pattern.c_str(), options, program, &errOffset);
    if (st != zelOk) {
        std::printf(" compile %d at %d\n", int(st), errOffset);
        return;
    }
    zelsRegExpSetMatchLimit(c.limit, program);
    std::vector<ZelMatchSpan> spans(64);
    int32_t n = int32_t(spans.size());
    st = zelsRegExpFind_8u(reinterpret_cast<const uint8_t*>(c.text.data()), int32_t(c.text.size()), program,
                           spans.data(), &n);
    std::printf(" status %d n %d", int(st), n);
    for (int32_t i = 0; i < n; ++i) {
        if (spans[size_t(i)].length < 0) std::printf(" -");
        else std::printf(" %td,%d", spans[size_t(i)].data - reinterpret_cast<const uint8_t*>(c.text.data()),
                         spans[size_t(i)].length);
    }
    std::printf("\n");
}

void* runAll(void*) {
    for (const DeepCase& c : cases()) {
        for (const char* options : {"", "g"}) {
            const auto t0 = std::chrono::steady_clock::now();
            describe(c, options);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            if (ms > 200) std::fprintf(stderr, "slow: %.0f ms %.40s [%s] limit %d\n", ms, c.pattern.c_str(), options, c.limit);
        }
    }
    return nullptr;
}

} // namespace

int main() {
    // A 1 MiB thread stack: what every build must fit.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, size_t(1) << 20);
    pthread_t t;
    if (pthread_create(&t, &attr, runAll, nullptr) != 0) {
        std::fprintf(stderr, "pthread_create failed\n");
        return 1;
    }
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
    std::fflush(stdout);
    return 0;
}
