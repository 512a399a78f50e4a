// The transform when its world fails: the host's fault matrix, the allocation-failure loop over initialisation and
// the first stream start, single faults from the host's command line, and the soak.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "run_command.h"

namespace
{
class FaultHostTest : public ::testing::Test
{
  protected:
    // At error level: the faults' own error lines of the transform and the camera libraries are part of the output.
    std::string Host(const std::string &arguments, int *status)
    {
        return RunCommand("ORVEX_TRACE_LEVEL=2 ORVEX_SYSROOT='" + m_temp.Path().string() + "' '" + ORVEX_E2E_HOST +
                              "' " + arguments + " 2>&1",
                          status);
    }
    void SetUp() override
    {
        int status = -1;
        const std::string out = Host("prepare", &status);
        ASSERT_EQ(status, 0) << out;
    }
    static std::vector<std::string> Lines(const std::string &text, const std::string &prefix)
    {
        std::vector<std::string> lines;
        for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1))
            lines.push_back(text.substr(at, text.find('\n', at) - at));
        return lines;
    }

    TempDir m_temp;
};

// The cells of one phase: every cell fires its fault, ends balanced and streams again once the fault clears.
struct PhaseCase
{
    const char *phase;
    int cells;
};

class FaultMatrixTest : public FaultHostTest, public ::testing::WithParamInterface<PhaseCase>
{
};
} // namespace

TEST_P(FaultMatrixTest, EveryCellFiresEndsBalancedAndStreamsAgain)
{
    int status = -1;
    const std::string text = Host(std::string("stream --fault-matrix phase=") + GetParam().phase, &status);
    EXPECT_EQ(status, 0) << text;
    const std::vector<std::string> cells = Lines(text, "fault-cell ");
    EXPECT_EQ(static_cast<int>(cells.size()), GetParam().cells) << text;
    for (const std::string &cell : cells)
    {
        EXPECT_EQ(cell.find("fired 0,"), std::string::npos) << cell;
        EXPECT_NE(cell.find("raw outstanding 0, live samples 0, buffers 0, again 8 of 8: ok"), std::string::npos)
            << cell;
        // The trace line names the fault that hit.
        const std::string kind = cell.substr(11, cell.find_first_of("@:", 11) - 11);
        EXPECT_NE(text.find("fault: " + kind + " injected at event"), std::string::npos) << kind;
        // Every frame fed is delivered, dropped with a word (the encoder's oldest waiting frame on a loaded
        // machine), or lost to the fault.
        unsigned fed = 0, delivered = 0, dropped = 0;
        const size_t counts = cell.find(", fed ");
        ASSERT_NE(counts, std::string::npos) << cell;
        ASSERT_EQ(3,
                  std::sscanf(cell.c_str() + counts, ", fed %u, delivered %u, dropped %u,", &fed, &delivered, &dropped))
            << cell;
        EXPECT_LE(delivered + dropped, fed) << cell;
        // A failed command costs one frame on each stream: 7 of the cell's 8, or 14 of 16 beside the record.
        if (kind == "psys-error")
        {
            EXPECT_TRUE(delivered + dropped == 7 || delivered + dropped == 14) << cell;
        }
        // A record stream's encoder failing a frame costs that frame alone: 15 of the 16 come out or are dropped
        // with a word (14 when a preview frame of the cell also failed, as one now and then does on a slow build),
        // where a stalled encoder lost every record frame after it.
        if (kind == "h264-fail" || kind == "hevc-fail")
        {
            EXPECT_TRUE(delivered + dropped == 15 || delivered + dropped == 14) << cell;
        }
        // A file changed between two starts of the camera: the second refuses to stream or streams on the new
        // content, every frame it was fed.
        if (kind == "file-changed")
        {
            EXPECT_TRUE(cell.find("fed 0, delivered 0, ") != std::string::npos ||
                        cell.find("fed 8, delivered 8, ") != std::string::npos ||
                        cell.find("fed 16, delivered 16, ") != std::string::npos)
                << cell;
        }
        // A removed camera reaches the pipeline as one MEError with the driver's status.
        if (kind == "device-removed" || kind == "psys-removed")
        {
            EXPECT_NE(cell.find("errors 0x8007048f, shutdown"), std::string::npos) << cell;
        }
        // A removed graphics device ends the stream (the GPU engine's frames stop) and reaches the pipeline as one
        // MEError with DXGI_ERROR_DEVICE_REMOVED, where the frames used to stop without a word.
        if (kind == "d3d-removed")
        {
            EXPECT_NE(cell.find("errors 0x887a0005, shutdown"), std::string::npos) << cell;
            EXPECT_LT(delivered + dropped, fed) << cell;
        }
    }
    EXPECT_NE(text.find(" failed, "), std::string::npos);
    EXPECT_NE(text.find("cells, 0 failed"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Phases, FaultMatrixTest,
                         ::testing::Values(PhaseCase{"init", 22}, PhaseCase{"start", 8}, PhaseCase{"streaming", 32},
                                           PhaseCase{"photo", 6}, PhaseCase{"stop", 6}, PhaseCase{"restart", 8}),
                         [](const ::testing::TestParamInfo<PhaseCase> &info) { return std::string(info.param.phase); });

// Two loops side by side: one over the camera libraries' heap, one over every other allocation; each fails a sample
// of the allocations of initialisation and the first start once, the first and the last among them, the others drawn
// with a seed of this run's (each run of the suite tries others; `orvexcam stream --alloc-loop=GROUP` fails every one).
TEST_F(FaultHostTest, EveryAllocationOfInitialisationAndStartFailsCleanly)
{
    constexpr unsigned kSample = 48;
    const char *groups[2] = {"_aligned_malloc", "!_aligned_malloc"};
    const unsigned long long seed = std::random_device{}();
    SCOPED_TRACE("sample " + std::to_string(kSample) + ", seed " + std::to_string(seed));
    auto loop = [&](const char *group, int *status) {
        return Host(std::string("stream --alloc-loop='") + group + "' sample=" + std::to_string(kSample) +
                        " seed=" + std::to_string(seed),
                    status);
    };
    std::string texts[2];
    int statuses[2] = {-1, -1};
    std::thread second([&] { texts[1] = loop(groups[1], &statuses[1]); });
    texts[0] = loop(groups[0], &statuses[0]);
    second.join();
    for (int g = 0; g < 2; ++g)
    {
        const std::string &text = texts[g];
        EXPECT_EQ(statuses[g], 0) << groups[g] << "\n" << text;
        unsigned long total = 0, chosen = 0;
        const std::vector<std::string> sample = Lines(text, "alloc-loop: ");
        for (const std::string &line : sample)
            std::sscanf(line.c_str(), "alloc-loop: %lu allocations, a sample of %lu", &total, &chosen);
        EXPECT_GT(total, 10u) << groups[g] << "\n" << text;
        EXPECT_EQ(chosen, std::min<unsigned long>(kSample, total)) << groups[g] << "\n" << text;
        const std::vector<std::string> runs = Lines(text, "alloc-loop k=");
        for (const std::string &run : runs)
            EXPECT_NE(run.find("raw outstanding 0, live samples 0, buffers 0: ok"), std::string::npos)
                << groups[g] << ": " << run;
        EXPECT_NE(text.find("alloc-loop k=1: "), std::string::npos) << groups[g] << "\n" << text;
        // The counting run meets no failure; so does a drawn index past the end of its own run's allocations.
        const std::vector<std::string> clean = Lines(text, "never came, the run succeeded: init ok, start ok");
        EXPECT_GE(clean.size(), 1u) << groups[g] << "\n" << text;
        EXPECT_EQ(runs.size() + clean.size(), chosen + 1) << groups[g] << "\n" << text;
        EXPECT_EQ(Lines(text, "never came").size(), clean.size()) << groups[g] << "\n" << text;
        EXPECT_NE(text.find("alloc-loop: " + std::to_string(chosen + 1) + " runs, 0 failed"), std::string::npos)
            << groups[g] << "\n"
            << text;
        EXPECT_EQ(text.find("Sanitizer"), std::string::npos) << groups[g] << "\n" << text;
        // Only the allocations of the group fail.
        const std::vector<std::string> injected = Lines(text, "fault: alloc injected at event ");
        EXPECT_EQ(injected.size(), runs.size()) << groups[g];
        for (const std::string &line : injected)
            EXPECT_EQ(line.find("(_aligned_malloc)") != std::string::npos, g == 0) << groups[g] << ": " << line;
    }
}

TEST_F(FaultHostTest, ADroppedFrameIsOneFrameLessAndTheStreamGoesOn)
{
    int status = -1;
    const std::string text = Host("stream fault=frame-drop@10 --frames 30", &status);
    EXPECT_EQ(status, 0) << text;
    for (const char *expected :
         {"fault: frame-drop injected at event 10", "frames fed 29 of 30, delivered 29, dropped 1",
          "shutdown: 0x00000000", "live samples 0, buffers 0", "after the fault: frames delivered 30 of 30",
          "stream: ok"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

// A PSYS frame command completing with a device error word drops its frame alone, whichever group of the frame
// failed (the first group's picture of it does not stand once the last group failed); one completing late is
// waited for and its frame delivered.
TEST_F(FaultHostTest, AFailedPsysCommandDropsItsFrameAndALateOneIsWaitedFor)
{
    const char *dropped = "frames fed 59 of 60, delivered 59, dropped 1";
    const struct
    {
        const char *fault;
        std::vector<const char *> expected;
    } cases[] = {
        // The first frame command is always the first group's.
        {"psys-error@1",
         {"fault: psys-error injected at event 1 (command of group 187)", "zeb6_HalStage::Wait pg 187: ", dropped}},
        // The tenth is the fifth frame's of either group, as the device happens to take them.
        {"psys-error@10", {"fault: psys-error injected at event 10 (command of group 18", dropped}},
        // The last group's command of the fifth frame.
        {"psys-error@5:group 189",
         {"fault: psys-error injected at event 5 (command of group 189)", "zeb6_HalStage::Wait pg 189: ", dropped}},
        {"psys-late@10",
         {"fault: psys-late injected at event 10 (command of group 18",
          "frames fed 60 of 60, delivered 60, dropped 0"}},
    };
    for (const auto &c : cases)
    {
        int status = -1;
        const std::string text = Host(std::string("stream 'fault=") + c.fault + "' --frames 60", &status);
        EXPECT_EQ(status, 0) << c.fault << "\n" << text;
        std::vector<const char *> expected = c.expected;
        for (const char *common :
             {"shutdown: 0x00000000", "psys begin 2, end 2", "raw buffers outstanding 0, live samples 0, buffers 0",
              "after the fault: frames delivered 60 of 60", "stream: ok"})
            expected.push_back(common);
        for (const char *line : expected)
            EXPECT_NE(text.find(line), std::string::npos) << c.fault << ": " << line << "\n" << text;
        EXPECT_EQ(text.find("error event:"), std::string::npos) << c.fault << "\n" << text;
    }
}

// A PSYS frame command the device never completes is cancelled once its stage's time-out (here the host's 2 s) has
// passed: the first frame command (always the first group's) costs its frame, a later one at least nothing else;
// either way the stop comes back, every raw buffer and sample is returned and the camera streams again. The last
// command of the stream, with no frame after it, is cancelled at its time-out too, before the stream stops (a
// shorter run keeps the test's time).
TEST_F(FaultHostTest, APsysCommandThatNeverCompletesIsCancelledAndTheStreamGoesOn)
{
    const char *dropped = "frames fed 59 of 60, delivered 59, dropped 1";
    const char *none = "frames fed 60 of 60, delivered 60, dropped 0";
    const struct
    {
        const char *fault;
        int frames;
        std::vector<const char *> counts; // one of them
    } cases[] = {
        {"psys-never@1", 60, {dropped}},
        // The fifth frame command is the first group's or, under load, the second's.
        {"psys-never@5", 60, {dropped, none}},
        // Two frame commands a frame: the 18th is the ninth frame's second; the last frame follows it well within
        // its time-out, so only the pipeline's timer can cancel it.
        {"psys-never@18", 10, {"frames fed 9 of 10, delivered 9, dropped 1", "frames fed 10 of 10, delivered 10"}},
    };
    for (const auto &c : cases)
    {
        int status = -1;
        const std::string frames = std::to_string(c.frames);
        const std::string text = Host(std::string("stream fault=") + c.fault + " --frames " + frames, &status);
        EXPECT_EQ(status, 0) << c.fault << "\n" << text;
        const std::string again = "after the fault: frames delivered " + frames + " of " + frames;
        for (const char *expected :
             {"psys: command time-out 2000 ms", "injected at event", " not completed in 2000 ms, cancelled",
              "shutdown: 0x00000000", "psys begin 2, end 2", "raw buffers outstanding 0, live samples 0, buffers 0",
              again.c_str(), "stream: ok"})
            EXPECT_NE(text.find(expected), std::string::npos) << c.fault << ": " << expected << "\n" << text;
        EXPECT_TRUE(std::any_of(c.counts.begin(), c.counts.end(),
                                [&](const char *counts) { return text.find(counts) != std::string::npos; }))
            << c.fault << "\n"
            << text;
        EXPECT_EQ(Lines(text, " not completed in 2000 ms, cancelled").size(), 1u) << c.fault << "\n" << text;
        // Nothing waited for the stop: the lost command was cancelled at its time-out.
        EXPECT_NE(text.find("psys: 1 command(s) cancelled before the stop"), std::string::npos) << c.fault << "\n"
                                                                                                << text;
        EXPECT_LT(text.find(" not completed in 2000 ms, cancelled"), text.find("stop: the stream stops"))
            << c.fault << "\n"
            << text;
        EXPECT_EQ(text.find("error event:"), std::string::npos) << c.fault << "\n" << text;
        EXPECT_EQ(text.find("Sanitizer"), std::string::npos) << c.fault << "\n" << text;
    }
}

// The PSYS device going away while the stream runs: one MEError with the driver's status, no frame after it, a
// clean shutdown, and a new transform streams again.
TEST_F(FaultHostTest, ARemovedPsysDeviceEndsTheStreamAndShutsDownClean)
{
    int status = -1;
    const std::string text = Host("stream fault=psys-removed@300 --frames 60", &status);
    EXPECT_EQ(status, 0) << text;
    for (const char *expected :
         {"fault: psys-removed injected at event 300 (request)", "error event: MEError 0x8007048f",
          "shutdown: 0x00000000", "raw buffers outstanding 0, live samples 0, buffers 0",
          "frames delivered 60 of 60 (on a new transform)", "stream: ok"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_EQ(text.find("frames fed 60 of 60"), std::string::npos) << text;
    EXPECT_EQ(Lines(text, "error event: MEError").size(), 1u) << "one MEError\n" << text;
}

TEST_F(FaultHostTest, ARemovedCameraEndsTheStreamAndShutsDownClean)
{
    int status = -1;
    const std::string text = Host("stream fault=device-removed@30 --frames 60", &status);
    EXPECT_EQ(status, 0) << text;
    for (const char *expected : {"fault: device-removed injected at event 30", "the stream ends (camera removed)",
                                 "error event: MEError 0x8007048f", "shutdown: 0x00000000",
                                 "raw buffers outstanding 0, live samples 0, buffers 0",
                                 "frames delivered 60 of 60 (on a new transform)", "stream: ok"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

TEST_F(FaultHostTest, BadFaultTextIsAUsageError)
{
    for (const char *text : {"fault=psys-error", "fault=psys-error@0", "fault=nothing@1", "fault=frame-drop@1x"})
    {
        int status = -1;
        const std::string out = Host(std::string("stream ") + text, &status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << text << "\n" << out;
        EXPECT_NE(out.find("fault must be <kind>@<n>"), std::string::npos) << out;
    }
}

// The whole random sequence: photos, preview and record, 30 and 60 fps (a 60 fps preview may be thinned to every
// second frame); every stop back at the start's counts.
TEST_F(FaultHostTest, TheSoakWithPhotosAndBothRatesStaysBalancedOver2000Frames)
{
    int status = -1;
    const std::string text = Host("soak frames=2000 seed=5", &status);
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("soak end, frame 2000: RSS"), std::string::npos) << text;
    // Shorter than one report period: the end is the warm-up, every kind of session having run by then.
    EXPECT_NE(text.find("soak warm-up at frame 2000 (the end, the first report, "), std::string::npos) << text;
    // The control changes are the application's EV compensation, which the transform takes.
    EXPECT_NE(text.find(" control changes (0 refused)"), std::string::npos) << text;
    EXPECT_EQ(text.find(", 0 control changes"), std::string::npos) << text;
    EXPECT_NE(text.find("live samples 0, buffers 0, driver buffers out 0"), std::string::npos) << text;
    EXPECT_NE(text.find("0 unbalanced stops: ok"), std::string::npos) << text;
    EXPECT_EQ(text.find("Sanitizer"), std::string::npos) << text;
}

TEST_F(FaultHostTest, TheSoakStaysFlatAndBalancedOver600Frames)
{
    int status = -1;
    const std::string text = Host("soak frames=600 seed=3 photos=0 rates=30", &status);
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("soak end, frame 600: RSS"), std::string::npos) << text;
    // Beside RSS, what the allocator has handed out and not had back, which tells a leak from its own free pages.
    EXPECT_NE(text.find(" since warm-up), heap in use "), std::string::npos) << text;
    EXPECT_NE(text.find("live samples 0, buffers 0, driver buffers out 0"), std::string::npos) << text;
    EXPECT_NE(text.find("0 unbalanced stops: ok"), std::string::npos) << text;
}

// The warm-up waits for the first report by which every kind of session has run (here preview, and preview with
// record, at 30 fps): a report before it shows RSS without a growth; the warm-up line gives the point and its RSS.
TEST_F(FaultHostTest, TheSoakWarmsUpOnceEveryKindOfSessionHasRun)
{
    int status = -1;
    const std::string text = Host("soak frames=300 seed=3 photos=0 rates=30 report=50", &status);
    EXPECT_TRUE(WIFEXITED(status)) << text;
    const std::vector<std::string> reports = Lines(text, "soak at frame ");
    ASSERT_EQ(reports.size(), 2u) << text;
    EXPECT_NE(reports[0].find("(before the warm-up, 1 of 2 session kinds run)"), std::string::npos) << text;
    const std::vector<std::string> warm = Lines(text, "soak warm-up at frame ");
    ASSERT_EQ(warm.size(), 1u) << text;
    EXPECT_NE(warm[0].find(" (every session kind has run, 2 sessions): RSS "), std::string::npos) << text;
    // The warm-up is taken at the second report, which measures from it.
    EXPECT_EQ(reports[1].substr(0, reports[1].find(':')),
              "soak at frame " + warm[0].substr(22, warm[0].find(' ', 22) - 22))
        << text;
    EXPECT_NE(reports[1].find(" kB since warm-up), heap in use "), std::string::npos) << text;
    EXPECT_NE(text.find(" 0 unbalanced stops: "), std::string::npos) << text;
}

// A run that ends "failed" says which session failed and at which step: here the camera goes away under the soak, so
// the driver gives no frame; a fault text the stand-ins do not take is a usage error.
TEST_F(FaultHostTest, ASoakThatFailsNamesTheSessionAndTheStep)
{
    int status = -1;
    const std::string text = Host("soak frames=400 seed=3 photos=0 rates=30 fault=device-removed@50", &status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << text;
    EXPECT_NE(text.find("soak: session 1 (preview"), std::string::npos) << text;
    EXPECT_NE(text.find(" fps) failed: the driver gave no frame at frame "), std::string::npos) << text;
    EXPECT_NE(text.find("unbalanced stops: failed"), std::string::npos) << text;
    for (const char *bad : {"fault=", "fault=no-such-fault@1", "fault=psys-error"})
    {
        const std::string out = Host(std::string("soak ") + bad, &status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << bad << "\n" << out;
        EXPECT_NE(out.find("usage: orvexcam soak"), std::string::npos) << bad << "\n" << out;
    }
}

// profile=1 prints the live heap by allocation stack at each report (this build checks addresses, so it can); any
// other value is a usage error.
TEST_F(FaultHostTest, TheSoakProfilePrintsTheLiveHeapByStack)
{
    int status = -1;
    const std::string text = Host("soak frames=30 seed=2 photos=0 rates=30 profile=1", &status);
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("soak end, frame 30: RSS"), std::string::npos) << text;
    EXPECT_NE(text.find("Live Heap Allocations: "), std::string::npos) << text;
    EXPECT_EQ(text.find("heap in use 0 kB"), std::string::npos) << text;
    for (const char *bad : {"profile=2", "profile=", "frames=0", "frames=100000001"})
    {
        const std::string out = Host(std::string("soak ") + bad, &status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << bad << "\n" << out;
        EXPECT_NE(out.find("usage: orvexcam soak"), std::string::npos) << bad << "\n" << out;
    }
}

// memory=1 prints where RSS lies at each report (the allocator's heaps, thread stacks, other mappings, files) and the
// allocator's free memory; any other value is a usage error.
TEST_F(FaultHostTest, TheSoakMemoryLineTellsWhereRssLies)
{
    int status = -1;
    const std::string text = Host("soak frames=30 seed=2 photos=0 rates=30 memory=1", &status);
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("soak memory at frame 30: main heap "), std::string::npos) << text;
    // One session of 30 frames runs one kind of session only: the end is the warm-up.
    EXPECT_NE(text.find("soak warm-up at frame 30 (the end, not every session kind has run, 1 session)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" (+0), thread arenas "), std::string::npos) << text;
    EXPECT_NE(text.find("; allocator free "), std::string::npos) << text;
    // A stack the size of the stack limit, the process's own at least.
    EXPECT_EQ(text.find("stacks 0 kB"), std::string::npos) << text;
    for (const char *bad : {"memory=2", "memory="})
    {
        const std::string out = Host(std::string("soak ") + bad, &status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << bad << "\n" << out;
        EXPECT_NE(out.find("usage: orvexcam soak"), std::string::npos) << bad << "\n" << out;
    }
}
