// The time per frame and counters of every benchmark of a run in
// milliseconds: the median when the run has repetitions, else the single
// run.
#pragma once
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class MedianReporter : public benchmark::ConsoleReporter {
public:
    struct Result {
        double seconds = 0;
        std::map<std::string, double> counters;
    };
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const std::string name = r.run_name.function_name;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (!median && (r.run_type != Run::RT_Iteration || r.iterations == 0 || medians_[name])) continue;
            if (r.error_occurred) continue;
            Result& out = results[name];
            out.seconds = r.GetAdjustedRealTime() / 1e3;  // reported in milliseconds
            for (const auto& [k, c] : r.counters) out.counters[k] = c.value;
            medians_[name] = median;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, Result> results;

private:
    std::map<std::string, bool> medians_;
};
