// The multi-frame stage with the library stand-in: bursts of five frames merged into their average, the
// bypass copy and unpack, the parameter payload it needs, and creation without the library.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <platform/module.h>

#include "cipf/cipf_buffer.h"
#include "cipf/cipf_stage.h"
#include "cipf/cipf_terminal.h"
#include "cipf/terminal_base.h"
#include "pipe/multiframe_stage.h"
#include "tests/cipf/cipf_test_support.h"

namespace
{
constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 4;
constexpr uint32_t kBytesPerLine = 128; // 16-bit samples
// 128 * 4 = 512 bytes, which is 256 samples.
constexpr uint32_t kFrameBytes = kBytesPerLine * kHeight;

int g_released = 0;
void CountRelease(void *context)
{
    // A wrong context adds 100 instead of 1, so a final total of 1 shows both a single call and
    // the right context.
    g_released += context == &g_released ? 1 : 100;
}

// The buffers made by Bind point straight into m_in, m_out and m_words, so those vectors must not
// be resized while bound.
class MultiFrameStage : public testing::Test
{
  protected:
    void SetUp() override
    {
        g_released = 0;
        m_stage.reset(plexa_stage_create());
        ASSERT_NE(m_stage, nullptr);
        ka_cipf_stage *stage = m_stage.get();
        m_input = ka_cipf_stage_get_terminal_by_uid(stage, PLEXA_TERMINAL_INPUT);
        m_output = ka_cipf_stage_get_terminal_by_uid(stage, PLEXA_TERMINAL_OUTPUT);
        m_parameters = ka_cipf_stage_get_terminal_by_uid(stage, PLEXA_TERMINAL_PARAMETERS);
        ASSERT_NE(m_input, nullptr);
        ASSERT_NE(m_output, nullptr);
        ASSERT_NE(m_parameters, nullptr);
        const ka_cipf_frame_format format{kWidth, kHeight, FourCC("GR1C"), kBytesPerLine, 16};
        terminal_base_get_private(m_input)->set_format(m_input, &format);
        // Sized before binding, since Bind stores the vectors' data pointers.
        m_in.assign(kFrameBytes, 0);
        m_out.assign(kFrameBytes, 0);
        m_words.assign(64, 0);
        Bind(m_input, m_in, KA_CIPF_BUFFER_TAG_FRAME);
        Bind(m_output, m_out, KA_CIPF_BUFFER_TAG_FRAME);
        // Bound last, so m_buffers.back() is the parameter buffer; the tag test relies on that.
        Bind(m_parameters, m_words, PLEXA_TERMINAL_PARAMETERS);
    }
    void TearDown() override
    {
        // Destroys the stage while its buffers and memory still exist. Left to member order it
        // would go last, because m_stage is declared first.
        m_stage.reset();
    }
    // Host memory as the terminal's current buffer.
    void Bind(ka_cipf_terminal *terminal, std::vector<uint8_t> &memory, uint32_t tag)
    {
        BufferPtr buffer(ka_cipf_buffer_create());
        if (tag != KA_CIPF_BUFFER_TAG_FRAME)
        {
            buffer->payload_tag = tag;
            buffer->payload_size = static_cast<uint32_t>(memory.size());
            buffer->payload = memory.data();
            // The vector owns this memory, so the buffer must not free it.
            buffer->borrowed = 1;
        }
        else
        {
            // Here the payload is a frame descriptor allocated for the buffer; only its single
            // plane points into the vector.
            ASSERT_EQ(ka_cipf_buffer_allocate_payload(buffer.get(), sizeof(ka_cipf_frame)), 0);
            buffer->payload_tag = KA_CIPF_BUFFER_TAG_FRAME;
            auto *frame = static_cast<ka_cipf_frame *>(buffer->payload);
            std::memset(frame, 0, sizeof(*frame));
            frame->plane_count = 1;
            frame->planes[0] = {0, static_cast<uint32_t>(memory.size()), memory.data()};
        }
        ASSERT_EQ(terminal_base_set_current_buffer(terminal, buffer.get()), 0);
        // Keeps the buffer alive after Bind returns, and for as long as a test may want to alter
        // it.
        m_buffers.push_back(std::move(buffer));
    }
    void SetReference(uint32_t uid, void *reference)
    {
        PropertyPtr property(ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_REFERENCE));
        ka_cipf_property_set_value_reference(property.get(), reference);
        ASSERT_EQ(_plexa_set_property(m_stage.get(), uid, property.get()), 0);
    }
    void Fill(uint16_t value)
    {
        for (uint32_t i = 0; i < kFrameBytes / 2; ++i)
        {
            // A ramp rather than a flat value, so a sample merged into the wrong place shows up.
            // The largest value used is 1000 + 255 = 1255, well inside 16 bits.
            const uint16_t sample = static_cast<uint16_t>(value + i);
            std::memcpy(m_in.data() + 2 * i, &sample, 2);
        }
    }
    // Takes a sample index, not a byte offset: sample 255 is read from bytes 510 and 511.
    uint16_t Out(uint32_t sample) const
    {
        uint16_t value = 0;
        std::memcpy(&value, m_out.data() + 2 * sample, 2);
        return value;
    }

    StagePtr m_stage;
    ka_cipf_terminal *m_input = nullptr;
    ka_cipf_terminal *m_output = nullptr;
    ka_cipf_terminal *m_parameters = nullptr;
    std::vector<uint8_t> m_in, m_out, m_words;
    std::vector<BufferPtr> m_buffers;
};

TEST_F(MultiFrameStage, FiveFramesMergeIntoTheirAverage)
{
    struct
    {
        plexa_release_function function;
        void *context;
    } release{CountRelease, &g_released};
    SetReference(PLEXA_PROPERTY_RELEASE_FUNCTION, &release);
    const uint16_t values[5] = {100, 200, 300, 400, 1000};
    for (int frame = 0; frame < 5; ++frame)
    {
        Fill(values[frame]);
        // The first four calls return -1024 while the burst is still being gathered; the fifth
        // merges and returns 0. All five go through the same input memory, so each frame's samples
        // must be taken before the next Fill overwrites them.
        EXPECT_EQ(_plexa_execute(m_stage.get()), frame < 4 ? -1024 : 0) << frame;
    }
    // (100 + 200 + 300 + 400 + 1000) / 5 = 400, plus the sample's own offset.
    EXPECT_EQ(Out(0), 400);
    // The last sample is number 255, so 400 + 255 = 655 is expected.
    EXPECT_EQ(Out(kFrameBytes / 2 - 1), 400 + kFrameBytes / 2 - 1);
    // One release for the whole burst, not one per frame.
    EXPECT_EQ(g_released, 1);
    auto *priv = static_cast<plexa_stage_private *>(ka_cipf_stage_get_private(m_stage.get()));
    EXPECT_EQ(priv->wrapper, 0u);
    EXPECT_EQ(priv->queued_count, 0u);
    // The next burst starts afresh.
    Fill(7);
    EXPECT_EQ(_plexa_execute(m_stage.get()), -1024);
    // A burst in progress has a nonzero wrapper, which went back to zero after the merge above.
    EXPECT_NE(priv->wrapper, 0u);
}

TEST_F(MultiFrameStage, AParameterPayloadOfAnotherTagLeavesTheBurstUnstarted)
{
    m_buffers.back()->payload_tag = 0x1234;
    LogCapture log;
    EXPECT_EQ(_plexa_execute(m_stage.get()), -8);
    EXPECT_TRUE(log.Contains("Plexa PAL data not received"));
    auto *priv = static_cast<plexa_stage_private *>(ka_cipf_stage_get_private(m_stage.get()));
    EXPECT_EQ(priv->wrapper, 0u);
    EXPECT_EQ(priv->queued_count, 0u);
    // Too short for the nine parameter words.
    m_buffers.back()->payload_tag = PLEXA_TERMINAL_PARAMETERS;
    // The tag is right again, so the length alone is refused, and the result changes from -8 to
    // -16.
    m_buffers.back()->payload_size = 20;
    EXPECT_EQ(_plexa_execute(m_stage.get()), -16);
}

TEST_F(MultiFrameStage, BypassCopiesNoMoreThanTheInputHolds)
{
    // With this set, a single execute copies and returns 0; no burst is gathered.
    m_stage->skip_processing = 1;
    Fill(5);
    LogCapture log;
    ASSERT_EQ(_plexa_execute(m_stage.get()), 0);
    EXPECT_EQ(m_out, m_in);
    EXPECT_TRUE(log.Contains("Default handler, user should set its own!"));
    // An output larger than the input takes only the input's bytes.
    std::vector<uint8_t> small(16, 0x77);
    std::vector<uint8_t> large(64, 0);
    m_buffers.clear();
    Bind(m_input, small, KA_CIPF_BUFFER_TAG_FRAME);
    Bind(m_output, large, KA_CIPF_BUFFER_TAG_FRAME);
    ASSERT_EQ(_plexa_execute(m_stage.get()), 0);
    // Byte 15 is the last the input supplies; byte 16 must keep its initial zero.
    EXPECT_EQ(large[15], 0x77);
    EXPECT_EQ(large[16], 0);
}

TEST(MultiFrameUnpack, QuadsLandOnTheirPixelsAndTheBuffersBoundTheWalk)
{
    // A 64 x 4 frame: one vectored line of 256 values.
    std::vector<uint16_t> vectored(256);
    // Each value equals its own position, so an output pixel tells which input sample it came
    // from.
    for (uint16_t i = 0; i < 256; ++i)
        vectored[i] = i;
    // The input only goes up to 255, so a pixel left at 0xFFFF was never written.
    std::vector<uint16_t> plain(64 * 4, 0xFFFF);
    ASSERT_EQ(plexa_unpack_vectored(vectored.data(), 512, plain.data(), 512, 64, 4), 0);
    // Quad 0 of block 0 at (0,0), (0,1), (1,0), (1,1); quad 32 (block 1, i = 0) at (2,0), (2,1), (3,0), (3,1).
    EXPECT_EQ(plain[0], 0);
    // The pairs are (row, column), found at row * 64 + column. A quad's four samples lie 32 apart
    // in the input: 0, 32, 64 and 96 for quad 0. Block 1 starts at 128, so (3,1) is plain[193] and
    // holds 128 + 96 = 224.
    EXPECT_EQ(plain[1], 32);
    EXPECT_EQ(plain[64], 64);
    EXPECT_EQ(plain[65], 96);
    EXPECT_EQ(plain[128], 128);
    EXPECT_EQ(plain[129], 160);
    EXPECT_EQ(plain[192], 192);
    EXPECT_EQ(plain[193], 224);
    // Quad 1 sits right of quad 0.
    EXPECT_EQ(plain[2], 1);
    // Width 16 is refused and writes nothing.
    std::vector<uint16_t> untouched(64, 0xABCD);
    // 128 bytes are exactly 16 * 4 samples, so the output is large enough and the width is what
    // gets refused.
    EXPECT_EQ(plexa_unpack_vectored(vectored.data(), 512, untouched.data(), 128, 16, 4), -16);
    EXPECT_EQ(untouched[0], 0xABCD);
    // An output smaller than the frame is filled only as far as it goes.
    std::vector<uint16_t> guarded(64 * 4 + 8, 0x5555);
    // 64 * 2 bytes is one row of the four. The vector is really 264 samples long, so a write past
    // the stated size lands in the pattern checked below.
    ASSERT_EQ(plexa_unpack_vectored(vectored.data(), 512, guarded.data(), 64 * 2, 64, 4), 0);
    for (size_t i = 64; i < guarded.size(); ++i)
        ASSERT_EQ(guarded[i], 0x5555) << i;
}

// Run in a second process from a link of this program in a folder without the library: the library is looked
// for only beside the module, so a canary of its name on the search path (and in the SetDllDirectory folder) is
// never loaded, and without the library no stage is made.
TEST(MultiFrameLibrary, ACanaryOnTheSearchPathIsNeverLoaded)
{
    namespace fs = std::filesystem;
    // The same test body plays both roles: with the variable set it is the second process,
    // otherwise it prepares and starts that process.
    if (const char *canary = std::getenv("ORVEX_PLEXA_CANARY"))
    {
        OrvexModuleAddSearchDir(canary);
        // Both search settings point at the canary's folder, so a failed load cannot be put down
        // to the canary being out of reach.
        SetDllDirectoryA(canary);
        LogCapture log;
        ka_cipf_stage *stage = plexa_stage_create();
        EXPECT_EQ(stage, nullptr);
        ka_cipf_stage_destroy(stage);
        // Checked apart from the null stage, since a library could be loaded and the stage still
        // not be made.
        EXPECT_EQ(GetModuleHandleA("plexa_zebx.dll"), nullptr) << "the canary was loaded";
        EXPECT_TRUE(log.Contains("the multi-frame library plexa_zebx.dll cannot be loaded"));
        SetDllDirectoryA(nullptr);
        OrvexModuleClearSearchDirs();
        return;
    }
    // Beside this program the library is found.
    {
        // Shows that loading works at all; without this, the null stage in the second process
        // would prove nothing.
        std::unique_ptr<ka_cipf_stage, decltype(&ka_cipf_stage_destroy)> stage(plexa_stage_create(),
                                                                               &ka_cipf_stage_destroy);
        EXPECT_NE(stage, nullptr);
    }
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    ASSERT_FALSE(ec);
    // The process id keeps parallel runs apart. Staying under the program's own folder usually
    // keeps the hard link on one file system.
    const fs::path root = self.parent_path() / ("plexa_canary_" + std::to_string(getpid()));
    fs::remove_all(root, ec);
    fs::create_directories(root / "program");
    fs::create_directories(root / "path");
    // The canary is a copy of the real library, so it would load if the search ever reached it.
    fs::copy_file(ORVEX_PLEXA_LIBRARY, root / "path" / "plexa_zebx.so");
    const fs::path program = root / "program" / self.filename();
    // A symbolic link would not do, because /proc/self/exe would resolve to the original folder,
    // where the library is found. If linking fails, the program is copied instead.
    fs::create_hard_link(self, program, ec);
    if (ec)
        fs::copy_file(self, program);
    // The variable is set for the second process alone, and the filter limits it to this test. The
    // quotes keep paths with spaces whole, and 2>&1 brings its error output into the same pipe.
    const std::string command = "ORVEX_PLEXA_CANARY='" + (root / "path").string() + "' '" + program.string() +
                                "' --gtest_filter=MultiFrameLibrary.ACanaryOnTheSearchPathIsNeverLoaded 2>&1";
    std::string output;
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[512];
    size_t n = 0;
    // Reads to the end before pclose, so the second process is not stuck on a full pipe or cut off
    // while writing.
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, n);
    const int status = pclose(pipe);
    fs::remove_all(root, ec);
    EXPECT_EQ(status, 0) << output;
    // An exit status of 0 can also come from a run that matched no test or skipped it, so the text
    // must show that one test really passed.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
}
} // namespace
