/*
 * Runs a child process with its standard output on a pipe and measures its time. A successful
 * start leaves the pid and a read stream that line reading, CPU sampling and finishing share.
 * Finishing drains the stream, reaps the child and clears the pid, after which sampling returns -1
 * and the destructor has only the stream to close.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

}  // namespace

bool ChildProcess::start(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return false;
    std::vector<std::string> env = extraEnv;
    // Extra entries come before the inherited ones, so a lookup that takes the first match finds
    // them.
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // These pointers borrow from env, which must not grow from here on.
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    started_ = std::chrono::steady_clock::now();
    const int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held this write end, reading would never reach end of file.
    close(pipeFds[1]);
    if (rc != 0) {
        pid_ = -1;
        close(pipeFds[0]);
        return false;
    }
    out_ = fdopen(pipeFds[0], "r");
    return out_ != nullptr;
}

ChildProcess::~ChildProcess() {
    // The guard matters: kill with -1 would signal every process this one may signal.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    if (out_ != nullptr) std::fclose(out_);
}

bool ChildProcess::readLine(std::string& line) {
    line.clear();
    if (out_ == nullptr) return false;
    int c;
    while ((c = std::fgetc(out_)) != EOF) {
        if (c == '\n') return true;
        line.push_back(static_cast<char>(c));
    }
    // A last line without a newline still counts; the next call returns false.
    return !line.empty();
}

double ChildProcess::cpuSecondsNow() const {
    if (pid_ <= 0) return -1;
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return -1;
    // The command name in parentheses may hold spaces: fields count from after it.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    // State is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i < 14 && (fields >> field); ++i) {
    }
    unsigned long long user = 0, system = 0;
    if (!(fields >> user >> system)) return -1;
    // Both are in clock ticks: 250 user and 50 system at 100 a second give 3.0.
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

ChildProcess::Cost ChildProcess::finish(std::vector<std::string>* lines) {
    Cost cost;
    std::string line;
    // Draining comes before the wait, since a child blocked on a full pipe could not exit.
    while (readLine(line))
        if (lines != nullptr) lines->push_back(line);
    if (pid_ <= 0) return cost;
    int status = 0;
    rusage usage{};
    if (wait4(pid_, &status, 0, &usage) != pid_) return cost;
    cost.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    // The pid is reaped and may be reused, so the destructor must not signal it.
    pid_ = -1;
    cost.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    cost.userSeconds = Seconds(usage.ru_utime);
    cost.systemSeconds = Seconds(usage.ru_stime);
    return cost;
}
