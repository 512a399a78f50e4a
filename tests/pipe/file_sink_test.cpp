#include <cstring>
#include <string>
#include <vector>

#include "cipf/terminal_base.h"
#include "cipr/ka_cipr_buffer.h"
#include "cipr/ka_cipr_dumpfile.h"
#include "pipe/cipf_stage_file_sink.h"
#include "pipe_test_support.h"

namespace
{
// A string property as a client makes it: a reference to its own text, sized with the NUL.
struct Text
{
    std::string text;
    PropertyPtr property{ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_STRING_REFERENCE)};

    explicit Text(std::string value) : text(std::move(value))
    {
        EXPECT_EQ(ka_cipf_property_set_payload_size(property.get(), static_cast<uint32_t>(text.size() + 1)), 0);
        EXPECT_EQ(ka_cipf_property_set_string_reference(property.get(), text.data()), 0);
    }
};

int32_t SetPrefix(ka_cipf_stage *stage, const std::string &prefix)
{
    Text text(prefix);
    return ka_cipf_stage_set_property_by_uid(stage, FILESINK_PROPERTY_PREFIX, text.property.get());
}

const char *Prefix(ka_cipf_stage *stage)
{
    return static_cast<filesink_private *>(ka_cipf_stage_get_private(stage))->prefix;
}

uint32_t Counter(ka_cipf_stage *stage)
{
    return static_cast<filesink_private *>(ka_cipf_stage_get_private(stage))->frame_counter;
}

// A frame buffer over the given planes (host memory).
BufferPtr Frame(std::vector<std::string> &planes)
{
    BufferPtr buffer(ka_cipf_buffer_create());
    EXPECT_EQ(ka_cipf_buffer_allocate_payload(buffer.get(), sizeof(ka_cipf_frame)), 0);
    buffer->payload_tag = KA_CIPF_BUFFER_TAG_FRAME;
    auto *frame = static_cast<ka_cipf_frame *>(buffer->payload);
    std::memset(frame, 0, sizeof(*frame));
    frame->plane_count = static_cast<uint32_t>(planes.size());
    for (size_t i = 0; i < planes.size(); ++i)
        frame->planes[i] = {0, static_cast<uint32_t>(planes[i].size()), planes[i].data()};
    return buffer;
}

ka_cipf_frame *FrameOf(ka_cipf_buffer *buffer)
{
    return static_cast<ka_cipf_frame *>(buffer->payload);
}

// The sink with its format set and the prefix "cap".
struct Sink
{
    StagePtr stage{filesink_stage_create()};
    ka_cipf_terminal *input = nullptr;

    explicit Sink(ka_cipf_frame_format format = {4, 2, FourCC("NV12"), 8, 12})
    {
        EXPECT_NE(stage, nullptr);
        input = ka_cipf_stage_get_input_terminal(stage.get(), 0);
        EXPECT_NE(input, nullptr);
        EXPECT_EQ(ka_cipf_terminal_set_format(input, &format), 0);
        EXPECT_EQ(SetPrefix(stage.get(), "cap"), 0);
    }

    int32_t Write(ka_cipf_buffer *buffer)
    {
        EXPECT_EQ(terminal_base_set_current_buffer(input, buffer), 0);
        return ka_cipf_stage_execute(stage.get());
    }
};
} // namespace

TEST(PipeFileSink, StageLayoutAndOperations)
{
    StagePtr stage(filesink_stage_create());
    ASSERT_NE(stage, nullptr);
    ASSERT_EQ(ka_cipf_stage_get_terminal_count(stage.get()), 1u);
    ka_cipf_terminal *input = ka_cipf_stage_get_input_terminal(stage.get(), 0);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(ka_cipf_terminal_get_uid(input), 0x46534E4Bu);
    EXPECT_EQ(terminal_base_get_type(input), KA_CIPF_TERMINAL_TYPE_FRAME_IN);
    EXPECT_EQ(stage->execute, _filesink_execute);
    EXPECT_EQ(stage->set_property, _filesink_set_property);
    EXPECT_EQ(stage->load, nullptr);
    EXPECT_EQ(stage->wait, nullptr);
    EXPECT_EQ(stage->destroy, nullptr);
    EXPECT_EQ(stage->get_property, nullptr);
    EXPECT_EQ(ka_cipf_stage_load(stage.get()), 0);
    EXPECT_EQ(ka_cipf_stage_wait(stage.get()), 0);
    EXPECT_EQ(Counter(stage.get()), 0u);
    EXPECT_STREQ(Prefix(stage.get()), "");

    ka_cipf_property *prefix = ka_cipf_stage_get_property_ref(stage.get(), 0x534E4B50);
    ASSERT_NE(prefix, nullptr);
    EXPECT_EQ(ka_cipf_property_get_payload_uid(prefix), 0x44522434u);
    EXPECT_EQ(ka_cipf_property_get_payload_size(prefix), 256u);

    // Reading the prefix falls to the stage-base default and sees the prefix as set.
    ASSERT_EQ(SetPrefix(stage.get(), "take"), 0);
    PropertyPtr read(ka_cipf_property_create());
    ASSERT_EQ(ka_cipf_stage_get_property_by_uid(stage.get(), FILESINK_PROPERTY_PREFIX, read.get()), 0);
    char text[FILESINK_PREFIX_SIZE];
    ASSERT_EQ(ka_cipf_property_get_string(read.get(), text, sizeof(text)), 0);
    EXPECT_STREQ(text, "take");
}

TEST(PipeFileSink, PrefixProperty)
{
    StagePtr stage(filesink_stage_create());
    ASSERT_NE(stage, nullptr);
    Text other("x");
    EXPECT_EQ(ka_cipf_stage_set_property_by_uid(stage.get(), 0x534E4B51, other.property.get()), -32);
    EXPECT_EQ(_filesink_set_property(stage.get(), FILESINK_PROPERTY_PREFIX, nullptr), -32);
    EXPECT_EQ(_filesink_set_property(nullptr, FILESINK_PROPERTY_PREFIX, other.property.get()), -32);

    // 300 characters keep their first 255.
    ASSERT_EQ(SetPrefix(stage.get(), std::string(300, 'p')), 0);
    EXPECT_EQ(std::string(Prefix(stage.get())), std::string(255, 'p'));

    // A prefix that would leave the dump folder, or name a drive, is refused and the old one kept.
    ASSERT_EQ(SetPrefix(stage.get(), "cap"), 0);
    const char *refused[] = {"../cap", "..", "a/b", "a\\b", "c:cap", "/tmp/cap", "cap..", "a\tb", "a|b", ""};
    LogCapture log;
    for (const char *prefix : refused)
    {
        EXPECT_EQ(SetPrefix(stage.get(), prefix), -32) << prefix;
        EXPECT_STREQ(Prefix(stage.get()), "cap");
    }
    EXPECT_EQ(SetPrefix(stage.get(), "cap.v2 take-1"), 0);
}

TEST(PipeFileSink, FileNames)
{
    char name[FILESINK_NAME_SIZE];
    const ka_cipf_frame_format nv12{1920, 1080, 0x4E563132, 3840, 12};
    ASSERT_EQ(_generate_filename(name, sizeof(name), "cap", 7, &nv12), 0);
    EXPECT_STREQ(name, "cap_7_1920x1080s3840_NV12.raw");

    // FourCC characters become part of the name: none of them may make it a path or cut it short.
    const uint32_t refused[] = {0x2F2E2E2F /* "/../" */, 0x41423A43 /* "AB:C" */, 0, 0x41420043, 0x415C4243};
    LogCapture log;
    for (uint32_t fourcc : refused)
    {
        const ka_cipf_frame_format format{4, 2, fourcc, 8, 8};
        EXPECT_EQ(_generate_filename(name, sizeof(name), "cap", 0, &format), -32) << std::hex << fourcc;
    }
    EXPECT_EQ(_generate_filename(name, sizeof(name), "../cap", 0, &nv12), -32);
}

TEST(PipeFileSink, FramesBecomeNumberedRawFiles)
{
    TempSysRoot root;
    Sink sink;
    std::vector<std::string> planes = {"Y-PLANE!", "uv"};
    BufferPtr frame = Frame(planes);
    ASSERT_EQ(sink.Write(frame.get()), 0);
    planes[0] = "second-Y";
    ASSERT_EQ(sink.Write(frame.get()), 0);
    EXPECT_EQ(Counter(sink.stage.get()), 2u);
    EXPECT_EQ(root.CacheFiles(), (std::vector<std::string>{"cap_0_4x2s8_NV12.raw", "cap_1_4x2s8_NV12.raw"}));
    EXPECT_EQ(ReadFile(root.Cache() / "cap_0_4x2s8_NV12.raw"), "Y-PLANE!uv");
    EXPECT_EQ(ReadFile(root.Cache() / "cap_1_4x2s8_NV12.raw"), "second-Yuv");

    // No planes: an empty file, and the frame counts.
    FrameOf(frame.get())->plane_count = 0;
    ASSERT_EQ(sink.Write(frame.get()), 0);
    EXPECT_EQ(ReadFile(root.Cache() / "cap_2_4x2s8_NV12.raw"), "");

    // An empty plane adds nothing.
    FrameOf(frame.get())->plane_count = 2;
    FrameOf(frame.get())->planes[0].size = 0;
    ASSERT_EQ(sink.Write(frame.get()), 0);
    EXPECT_EQ(ReadFile(root.Cache() / "cap_3_4x2s8_NV12.raw"), "uv");
    EXPECT_EQ(Counter(sink.stage.get()), 4u);
}

TEST(PipeFileSink, PlanesInPlatformMemory)
{
    TempSysRoot root;
    Sink sink;
    ka_cipr_buffer *memory = ka_cipr_buffer_create(6, KA_CIPR_MEMORY_ALLOCATE_CPU_PTR, nullptr);
    ASSERT_NE(memory, nullptr);
    ASSERT_EQ(ka_cipr_buffer_allocate(memory), 0);
    ka_cipr_memory view{};
    ASSERT_EQ(ka_cipr_buffer_get_memory(memory, &view), 0);
    ASSERT_NE(view.cpu_ptr, nullptr);
    std::memcpy(view.cpu_ptr, "device", 6);

    std::vector<std::string> planes = {"host"};
    BufferPtr frame = Frame(planes);
    FrameOf(frame.get())->plane_count = 2;
    FrameOf(frame.get())->planes[1] = {KA_CIPF_BUFFER_TAG_PLATFORM, 6, memory};
    ASSERT_EQ(sink.Write(frame.get()), 0);
    EXPECT_EQ(ReadFile(root.Cache() / "cap_0_4x2s8_NV12.raw"), "hostdevice");

    // A plane larger than the memory behind it is not read past that memory.
    FrameOf(frame.get())->planes[1].size = 7;
    {
        LogCapture log;
        EXPECT_EQ(sink.Write(frame.get()), -32);
        EXPECT_TRUE(log.Contains("exceeds its memory"));
    }
    EXPECT_EQ(Counter(sink.stage.get()), 1u);
    ka_cipr_buffer_destroy(memory);
}

TEST(PipeFileSink, FailuresLeaveTheCounter)
{
    TempSysRoot root;
    {
        // No prefix yet: nothing is written.
        StagePtr stage(filesink_stage_create());
        ka_cipf_terminal *input = ka_cipf_stage_get_input_terminal(stage.get(), 0);
        const ka_cipf_frame_format format{4, 2, FourCC("NV12"), 8, 12};
        ASSERT_EQ(ka_cipf_terminal_set_format(input, &format), 0);
        std::vector<std::string> planes = {"data"};
        BufferPtr frame = Frame(planes);
        ASSERT_EQ(terminal_base_set_current_buffer(input, frame.get()), 0);
        LogCapture log;
        EXPECT_EQ(ka_cipf_stage_execute(stage.get()), -2);
        EXPECT_TRUE(log.Contains("filename prefix not configured!"));
        EXPECT_TRUE(root.CacheFiles().empty());
    }

    Sink sink;
    {
        // No buffer on the terminal.
        LogCapture log;
        EXPECT_EQ(ka_cipf_stage_execute(sink.stage.get()), -16);
        EXPECT_TRUE(log.Contains("Could not get frame reference from terminal"));
    }

    std::vector<std::string> planes = {"first", "second"};
    BufferPtr frame = Frame(planes);
    {
        // A null second plane: the file keeps what was written, the number is used again.
        FrameOf(frame.get())->planes[1].pointer = nullptr;
        LogCapture log;
        EXPECT_EQ(sink.Write(frame.get()), -16);
        EXPECT_EQ(ReadFile(root.Cache() / "cap_0_4x2s8_NV12.raw"), "first");
        FrameOf(frame.get())->planes[1].pointer = planes[1].data();
    }
    {
        FrameOf(frame.get())->plane_count = 7;
        LogCapture log;
        EXPECT_EQ(sink.Write(frame.get()), -32) << "plane count past the plane table";
        FrameOf(frame.get())->plane_count = 2;
    }
    {
        std::filesystem::remove_all(root.Cache());
        LogCapture log;
        EXPECT_EQ(sink.Write(frame.get()), -2);
        EXPECT_TRUE(log.Contains("_filesink_execute: unable to open file!"));
        // Made again as the service makes it: a folder made by anyone else is not trusted for dumps.
        ASSERT_TRUE(ka_cipr_create_file_folders("C:\\ProgramData\\Orvex\\Camera\\dump\\x"));
    }
    EXPECT_EQ(Counter(sink.stage.get()), 0u);
    ASSERT_EQ(sink.Write(frame.get()), 0);
    EXPECT_EQ(ReadFile(root.Cache() / "cap_0_4x2s8_NV12.raw"), "firstsecond");

    // A format whose FourCC would turn the name into a path writes nothing anywhere.
    Sink odd({4, 2, 0x2F2E2E2F, 8, 8});
    {
        LogCapture log;
        EXPECT_EQ(odd.Write(frame.get()), -32);
    }
    EXPECT_EQ(root.CacheFiles(), std::vector<std::string>{"cap_0_4x2s8_NV12.raw"});
    EXPECT_EQ(Counter(odd.stage.get()), 0u);

    StagePtr bare(ka_cipf_stage_create());
    LogCapture log;
    EXPECT_EQ(_filesink_execute(bare.get()), -16);
    EXPECT_TRUE(log.Contains("Could not get input terminal from stage"));
}
