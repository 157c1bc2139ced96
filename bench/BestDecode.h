// The best time of one decode of each case, over all its repetitions: what
// the write-floor goals compare, as the floor (WriteFloor.h) is a best too.
// Cases registered through RegisterCase are named to their loop, which runs
// one case at a time.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>

// In ms, by case name.
inline std::map<std::string, double>& BestDecodes() {
    static std::map<std::string, double> best;
    return best;
}

inline std::string& RunningCase() {
    static std::string name;
    return name;
}

inline benchmark::internal::Benchmark* RegisterCase(const std::string& name,
                                                    std::function<void(benchmark::State&)> run) {
    return benchmark::RegisterBenchmark(name.c_str(), [name, run](benchmark::State& s) {
        RunningCase() = name;
        run(s);
    });
}

// The running case's best, kept while decode() runs once per iteration.
template <class Decode>
void TimeDecodes(benchmark::State& state, Decode decode) {
    double& best = BestDecodes().try_emplace(RunningCase(), 1e30).first->second;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto start = Clock::now();
        decode();
        benchmark::ClobberMemory();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
}
