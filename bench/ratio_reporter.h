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
//
// Placements. Rows whose names differ only in an argument "place:N" are one
// figure measured at several placements (a program that runs the same loop
// from several code addresses and buffer offsets, so that a figure is not
// the accident of where one binary put its code): the table gives the
// median over the placements (of each placement's median when repeated)
// and, in the last column, the lowest and highest ratio of the placements
// taken one by one.
#ifndef ZELCH_BENCH_RATIO_REPORTER_H
#define ZELCH_BENCH_RATIO_REPORTER_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
            std::string key = name.substr(0, plus) + (end == std::string::npos ? "" : name.substr(end));
            int place = 0;
            const size_t at = key.find("/place:");
            if (at != std::string::npos) {
                const size_t stop = key.find('/', at + 1);
                place = std::atoi(key.c_str() + at + 7);
                key.erase(at, stop == std::string::npos ? std::string::npos : stop - at);
            }
            // Times come in the row's display unit; the table is in nanoseconds.
            times_[key][impl][place] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e9;
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::ostream& out = GetOutputStream();
        out << "\nratio = peer time / zelch time (above 1: zelch is faster; medians when repeated)\n";
        line(out, "%-44s %12s  %-14s %12s %8s  %s\n", "row", "zelch ns", "peer", "peer ns", "ratio",
             "placements (lowest-highest ratio)");
        for (const auto& [key, impls] : times_) {
            const auto ours = impls.find("zelch");
            if (ours == impls.end()) continue;
            const double mine = median(ours->second);
            if (mine <= 0) continue;
            for (const auto& [impl, places] : impls) {
                if (impl == "zelch") continue;
                const double t = median(places);
                line(out, "%-44s %12.2f  %-14s %12.2f %8.2f", key.c_str(), mine, impl.c_str(), t, t / mine);
                // Each placement's ratio, where both sides ran it.
                double lo = 0, hi = 0;
                int n = 0;
                for (const auto& [place, peerTime] : places) {
                    const auto mineThere = ours->second.find(place);
                    if (mineThere == ours->second.end() || mineThere->second <= 0) continue;
                    const double q = peerTime / mineThere->second;
                    lo = n == 0 ? q : std::min(lo, q);
                    hi = n == 0 ? q : std::max(hi, q);
                    ++n;
                }
                if (n > 1)
                    line(out, "  %d (%.2f-%.2f)\n", n, lo, hi);
                else
                    out << "\n";
            }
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

    // The median of the placements' times (the mean of the middle two for
    // an even count).
    static double median(const std::map<int, double>& places) {
        std::vector<double> t;
        for (const auto& [place, ns] : places) t.push_back(ns);
        if (t.empty()) return 0;
        std::sort(t.begin(), t.end());
        const size_t h = t.size() / 2;
        return t.size() % 2 ? t[h] : (t[h - 1] + t[h]) / 2;
    }

    // Nanoseconds per iteration by group key, then by implementation, then
    // by placement (0 for a row without one).
    std::map<std::string, std::map<std::string, std::map<int, double>, NaturalLess>, NaturalLess> times_;
};

} // namespace zelbench

#endif // ZELCH_BENCH_RATIO_REPORTER_H
