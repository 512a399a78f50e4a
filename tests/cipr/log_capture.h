// Helpers of the OS-layer tests: a trace sink that keeps the PSYS log's traced lines, and a way to run a
// check in a freshly started test program, where the once-per-process log settings are still unloaded.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cipr/ka_log.h"

// Installs a trace sink for its own lifetime and stores the lines it receives. The store is shared
// by the whole program, not held per object, so two captures alive at once would mix their lines,
// and the first one destroyed would end the capture for both.
class TraceCapture
{
  public:
    TraceCapture()
    {
        {
            // The inner block ends the lock before the sink is registered, so the registration
            // never runs with this mutex held; the mutex is not recursive, and the line callback
            // takes it too.
            std::lock_guard<std::mutex> guard(Lock());
            Lines().clear();
        }
        // The lambdas capture nothing and get no object, so they can reach the lines only through
        // the static functions. The first one accepts whatever flag it is asked about, which
        // leaves the filtering to the log itself. The sink is a local that ends with the
        // constructor, so the capture depends on the setter keeping a copy.
        ka_cipr_trace_sink sink{[](uint32_t) { return true; },
                                [](uint32_t, const char *line) {
                                    std::lock_guard<std::mutex> guard(Lock());
                                    Lines().emplace_back(line);
                                }};
        ka_cipr_set_trace_sink(&sink);
    }
    ~TraceCapture()
    {
        // Only the sink goes away here; captured lines stay in the static store until the next
        // constructor clears them.
        ka_cipr_set_trace_sink(nullptr);
    }
    TraceCapture(const TraceCapture &) = delete;
    TraceCapture &operator=(const TraceCapture &) = delete;

    // Swapping with an empty vector hands over the lines and empties the store in one step under
    // the lock, so a second call returns just what was logged in between.
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> guard(Lock());
        std::vector<std::string> lines;
        lines.swap(Lines());
        return lines;
    }
    // Looks for the text anywhere within a line and leaves the store as it is. Lines already
    // handed out by Take are no longer found, so call this first when both are needed.
    bool Contains(const std::string &text)
    {
        std::lock_guard<std::mutex> guard(Lock());
        for (const auto &line : Lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

  private:
    static std::mutex &Lock()
    {
        static std::mutex lock;
        return lock;
    }
    // Callers hold the mutex from Lock() for as long as they use the returned reference, since
    // lines may be logged from other threads.
    static std::vector<std::string> &Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
};

// Fails the fresh process with a message on stderr (shown by the parent when the exit code is not 0).
#define FRESH_CHECK(condition)                                                                                         \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(condition))                                                                                              \
        {                                                                                                              \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);                         \
            return false;                                                                                              \
        }                                                                                                              \
    } while (0)

// The body (a callable returning bool) runs in a re-started copy of this test program.
#define EXPECT_IN_FRESH_PROCESS(body)                                                                                  \
    do                                                                                                                 \
    {                                                                                                                  \
        GTEST_FLAG_SET(death_test_style, "threadsafe");                                                                \
        EXPECT_EXIT(                                                                                                   \
            {                                                                                                          \
                bool passed = (body)();                                                                                \
                std::fflush(stdout);                                                                                   \
                std::fflush(stderr);                                                                                   \
                std::_Exit(passed ? 0 : 1);                                                                            \
            },                                                                                                         \
            ::testing::ExitedWithCode(0), "");                                                                         \
    } while (0)
