// One line per measured goal, "goal: <goal> | <case> | <ratio> | <limit>",
// which `./run bench` gathers into its summary table.
#pragma once
#include <cstdio>
#include <string>

inline void PrintGoal(const std::string& goal, const std::string& what, double ratio, double limit) {
    std::printf("goal: %s | %s | %.3f | %.2f\n", goal.c_str(), what.c_str(), ratio, limit);
    std::fflush(stdout);
}
