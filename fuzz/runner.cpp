// The plain runner: links with one fuzz target in place of libFuzzer and
// feeds it the files named on the command line (directories: every file in
// them, in name order), so that the regression corpus replays with any
// compiler, with or without sanitizers, and under Wine.
//
//   <target>_replay [--timeout=SECONDS] [--known=FILE] [--run-known] PATH...
//
// A failing check aborts, as under libFuzzer, after the runner has named
// the input. Hangs are failures too: a watchdog thread ends the process
// when one input runs longer than the time bound (default 10 s).
//
// --known=FILE names inputs that fail today for a cause another piece of
// work removes (one line each: "<target>/<file> <issue> <note>"; '#'
// starts a comment). They are not run, but each is printed with its issue,
// and their count is in the summary line; --run-known runs them as well.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

std::atomic<int64_t> gStartedMs{-1}; // start of the running input, -1 between inputs
std::string gCurrent;                // its name (set before gStartedMs)

int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void watch(int64_t boundMs) {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const int64_t started = gStartedMs.load();
        if (started >= 0 && nowMs() - started > boundMs) {
            std::fprintf(stderr, "HANG: %s ran longer than %lld ms\n", gCurrent.c_str(), (long long)boundMs);
            std::fflush(stderr);
            std::_Exit(3);
        }
    }
}

// "<corpus directory name>/<file name>", the key of the known list.
std::string key(const fs::path& p) {
    return p.parent_path().filename().string() + "/" + p.filename().string();
}

std::map<std::string, std::string> readKnown(const std::string& file) {
    std::map<std::string, std::string> known;
    std::ifstream in(file);
    if (!in) {
        std::fprintf(stderr, "cannot read the known list %s\n", file.c_str());
        std::exit(2);
    }
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string name, rest;
        words >> name;
        std::getline(words, rest);
        known[name] = rest;
    }
    return known;
}

} // namespace

int main(int argc, char** argv) {
    double timeout = 10;
    std::string knownFile;
    bool runKnown = false;
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--timeout=", 0) == 0) {
            timeout = std::atof(a.c_str() + 10);
        } else if (a.rfind("--known=", 0) == 0) {
            knownFile = a.substr(8);
        } else if (a == "--run-known") {
            runKnown = true;
        } else if (a.rfind("-", 0) == 0) {
            // libFuzzer flags (-runs=, -timeout= ...) mean nothing here.
            std::fprintf(stderr, "ignoring %s\n", a.c_str());
        } else if (fs::is_directory(a)) {
            std::vector<fs::path> files;
            for (const auto& e : fs::directory_iterator(a))
                if (e.is_regular_file()) files.push_back(e.path());
            std::sort(files.begin(), files.end());
            inputs.insert(inputs.end(), files.begin(), files.end());
        } else if (fs::is_regular_file(a)) {
            inputs.emplace_back(a);
        } else {
            std::fprintf(stderr, "no such input: %s\n", a.c_str());
            return 2;
        }
    }
    const auto known = knownFile.empty() ? std::map<std::string, std::string>{} : readKnown(knownFile);
    std::thread(watch, int64_t(timeout * 1000)).detach();

    int ran = 0, skipped = 0;
    int64_t slowestMs = 0;
    for (const fs::path& p : inputs) {
        const auto k = known.find(key(p));
        if (k != known.end() && !runKnown) {
            std::printf("known, not run: %s%s\n", key(p).c_str(), k->second.c_str());
            ++skipped;
            continue;
        }
        std::ifstream in(p, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        gCurrent = p.string();
        // A copy of exactly the input's size, as libFuzzer passes it.
        uint8_t* copy = static_cast<uint8_t*>(std::malloc(bytes.size() ? bytes.size() : 1));
        if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
        std::fprintf(stderr, "%s\n", gCurrent.c_str());
        const int64_t t0 = nowMs();
        gStartedMs = t0;
        LLVMFuzzerTestOneInput(copy, bytes.size());
        gStartedMs = -1;
        slowestMs = std::max(slowestMs, nowMs() - t0);
        std::free(copy);
        ++ran;
    }
    std::printf("%d inputs passed, %d known and not run, slowest %lld ms (bound %.0f ms)\n", ran, skipped,
                (long long)slowestMs, timeout * 1000);
    return 0;
}
