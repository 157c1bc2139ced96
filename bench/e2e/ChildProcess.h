// A child process whose standard output is read line by line, its CPU time
// so far while it runs (Linux /proc), and what it cost once it ended: wall
// time from the start, and its CPU time from wait4 (its threads included,
// its children not).
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

class ChildProcess {
public:
    struct Cost {
        int status = -1;         // the exit code, or -1 when it did not exit normally
        double wallSeconds = 0;  // from the start to the end of wait4
        double userSeconds = 0;
        double systemSeconds = 0;
        double cpuSeconds() const { return userSeconds + systemSeconds; }
    };

    // Starts `argv` (argv[0] a path) with `extraEnv` ("NAME=value") added to
    // this process's environment; standard error goes to /dev/null.
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv);
    ~ChildProcess();
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of standard output without its newline; false at the end.
    bool readLine(std::string& line);
    // User and system time of all its threads so far, in seconds; negative
    // when it cannot be read.
    double cpuSecondsNow() const;
    // Reads standard output to its end (into `lines` when given), then waits for the exit.
    Cost finish(std::vector<std::string>* lines = nullptr);

private:
    pid_t pid_ = -1;
    std::FILE* out_ = nullptr;
    std::chrono::steady_clock::time_point started_;
};
