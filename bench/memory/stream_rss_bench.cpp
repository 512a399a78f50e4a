// Peak resident memory of a whole stream session: `orvexcam stream --frames 300` at each size, as a child process
// whose peak resident set the kernel reports when it ends (the figure /usr/bin/time prints), over the session's
// memory budget. A session that fails, or a system root that cannot be prepared, fails the program with no figure.
#include "bench/bench_report.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
constexpr int kFrames = 300;

struct Session
{
    const char *size; // the summary line's size
    const char *what; // the line printed before the figure
    double budgetMiB; // the session's memory budget
    std::vector<std::string> arguments;
};

// Runs the host with the arguments (standard output and error dropped); the child's peak resident set in KiB, or
// -1 when it could not run or did not exit 0.
long PeakKib(const std::vector<std::string> &arguments)
{
    std::vector<char *> argv;
    std::string host = ORVEX_BENCH_HOST;
    argv.push_back(host.data());
    std::vector<std::string> copy = arguments;
    for (std::string &a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The child would flush what this process has buffered when it reopens its streams.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0)
    {
        if (std::freopen("/dev/null", "w", stdout) == nullptr || std::freopen("/dev/null", "w", stderr) == nullptr)
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

bool Prepare(std::string *root)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "orvex-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        return false;
    *root = pattern;
    setenv("ORVEX_SYSROOT", root->c_str(), 1);
    return PeakKib({"prepare"}) >= 0;
}
} // namespace

int main()
{
    orvex_bench::SilenceTracing();
    const std::string frames = std::to_string(kFrames);
    const Session sessions[] = {
        {"1080p", "a 1920x1080 record session", 100.0, {"stream", "--frames", frames, "--roles", "record"}},
        {"4K",
         "a 3840x2160 record session",
         160.0,
         {"stream", "--frames", frames, "--roles", "record", "record-size=3840x2160"}},
    };
    std::string root;
    const bool prepared = Prepare(&root);
    bool ok = prepared;
    if (!prepared)
        std::fprintf(stderr, "memory bench: the system root could not be prepared\n");
    for (const Session &s : sessions)
    {
        if (!ok)
            break;
        const long kib = PeakKib(s.arguments);
        if (kib < 0)
        {
            std::fprintf(stderr, "memory bench: %s failed\n", s.what);
            ok = false;
            break;
        }
        const double mib = static_cast<double>(kib) / 1024.0;
        std::printf("stream-peak-rss %s: %d frames, peak RSS %.1f MiB, budget %.0f MiB\n", s.what, kFrames, mib,
                    s.budgetMiB);
        orvex_bench::Report("stream-peak-rss", s.size, mib / s.budgetMiB, 1.0);
    }
    std::error_code ec;
    if (!root.empty())
        std::filesystem::remove_all(root, ec);
    if (!ok)
        return 1;
    orvex_bench::PrintFigures();
    return 0;
}
