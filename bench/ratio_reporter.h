// The console reporter every benchmark program here runs with: the usual
// console output, then a table of time ratios between zelch and its peers.
//
// Benchmark names read "operation+implementation/args" (the "/args" part may
// be missing). Rows whose names differ only in the implementation form one
// group; "zelch" is ours and every other implementation in the group is a
// peer. For each group and peer the table gives the peer's time divided by
// zelch's, so a ratio above 1 means zelch is faster. With repetitions only
// the median of each row counts; without, the single run does. Rows that
// failed (SkipWithError) and groups without a zelch row are left out. Rows
// and peers are listed in name order with numbers compared by value
// ("/64" before "/1024"), so the table reads the same whatever order the
// benchmarks ran in (--benchmark_enable_random_interleaving).
#ifndef ZELCH_BENCH_RATIO_REPORTER_H
#define ZELCH_BENCH_RATIO_REPORTER_H

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace zelbench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred || r.iterations == 0) continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            const bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
            if (!median && !single) continue;
            std::string name = r.run_name.function_name;
            if (!r.run_name.args.empty()) name += "/" + r.run_name.args;
            if (!r.run_name.threads.empty()) name += "/" + r.run_name.threads;
            const size_t plus = name.find('+');
            if (plus == std::string::npos) continue; // no implementation named
            const size_t end = name.find('/', plus);
            const std::string impl = name.substr(plus + 1, end == std::string::npos ? end : end - plus - 1);
            const std::string key = name.substr(0, plus) + (end == std::string::npos ? "" : name.substr(end));
            // Times come in the row's display unit; the table is in nanoseconds.
            times_[key][impl] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e9;
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::ostream& out = GetOutputStream();
        out << "\nratio = peer time / zelch time (above 1: zelch is faster; medians when repeated)\n";
        line(out, "%-44s %12s  %-14s %12s %8s\n", "row", "zelch ns", "peer", "peer ns", "ratio");
        for (const auto& [key, impls] : times_) {
            const auto ours = impls.find("zelch");
            if (ours == impls.end() || ours->second <= 0) continue;
            for (const auto& [impl, t] : impls)
                if (impl != "zelch")
                    line(out, "%-44s %12.2f  %-14s %12.2f %8.2f\n", key.c_str(), ours->second, impl.c_str(), t,
                         t / ours->second);
        }
        out.flush();
    }

private:
    // Orders names character by character, except that runs of digits
    // compare as numbers.
    struct NaturalLess {
        bool operator()(const std::string& a, const std::string& b) const {
            size_t i = 0, j = 0;
            while (i < a.size() && j < b.size()) {
                if (isDigit(a[i]) && isDigit(b[j])) {
                    const size_t ei = digitsEnd(a, i), ej = digitsEnd(b, j);
                    const std::string x = stripZeros(a.substr(i, ei - i)), y = stripZeros(b.substr(j, ej - j));
                    if (x.size() != y.size()) return x.size() < y.size();
                    if (x != y) return x < y;
                    i = ei, j = ej;
                } else {
                    if (a[i] != b[j]) return a[i] < b[j];
                    ++i, ++j;
                }
            }
            return a.size() - i < b.size() - j;
        }
        static bool isDigit(char c) { return c >= '0' && c <= '9'; }
        static size_t digitsEnd(const std::string& s, size_t at) {
            while (at < s.size() && isDigit(s[at])) ++at;
            return at;
        }
        static std::string stripZeros(const std::string& s) {
            const size_t first = s.find_first_not_of('0');
            return first == std::string::npos ? std::string() : s.substr(first);
        }
    };

    template <class... Args>
    static void line(std::ostream& out, const char* format, Args... args) {
        char buf[256];
        std::snprintf(buf, sizeof buf, format, args...);
        out << buf;
    }

    // Nanoseconds per iteration by group key, then by implementation.
    std::map<std::string, std::map<std::string, double, NaturalLess>, NaturalLess> times_;
};

} // namespace zelbench

#endif // ZELCH_BENCH_RATIO_REPORTER_H
