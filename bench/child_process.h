// What the benchmarks that measure whole programs share: a program run as a child process of its own, its standard
// output and error dropped, and the kernel's accounting of the finished child (the figures /usr/bin/time prints):
// its CPU time, user and system, and its peak resident set. A child that cannot start or does not exit 0 is a run
// that failed.
#pragma once

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace orvex_bench
{

struct ChildUsage
{
    double cpuSeconds = 0.0; // user + system
    long peakKib = 0;        // peak resident set
};

// Runs the program with the arguments; false when it could not run or did not exit 0. With a processor given, the
// child and every thread it starts run on that processor alone.
inline bool RunChild(const std::string &program, const std::vector<std::string> &arguments, ChildUsage *usage,
                     int processor = -1)
{
    std::vector<std::string> copy;
    copy.push_back(program);
    copy.insert(copy.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The child would flush what this process has buffered when it reopens its streams.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0)
    {
        if (std::freopen("/dev/null", "w", stdout) == nullptr || std::freopen("/dev/null", "w", stderr) == nullptr)
            _exit(127);
        if (processor >= 0)
        {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(processor, &set);
            if (sched_setaffinity(0, sizeof(set), &set) != 0)
                _exit(127);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage ru{};
    if (wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    if (usage != nullptr)
    {
        usage->cpuSeconds = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                            static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
        usage->peakKib = ru.ru_maxrss;
    }
    return true;
}

// A fresh system root of the benchmark's own, prepared by the host (ORVEX_SYSROOT names it for every child after);
// false when it cannot be made or prepared.
inline bool PrepareSystemRoot(const std::string &host, std::string *root)
{
    std::error_code ec;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    std::string pattern = (temp / "orvex-bench-XXXXXX").string();
    if (ec || mkdtemp(pattern.data()) == nullptr)
        return false;
    *root = pattern;
    setenv("ORVEX_SYSROOT", root->c_str(), 1);
    return RunChild(host, {"prepare"}, nullptr);
}

} // namespace orvex_bench
