// Pipes assembled through the builder: the registry as the program-group factory fills it from a PSYS device, and
// one frame through a pipe built by uid, loaded, negotiated and iterated from an external source through the
// interleaved-code stage into the file sink.
#include <cstring>
#include <map>
#include <vector>

#include <platform/com.h>
#include <platform/ks.h>

#include "cipf/cipb.h"
#include "cipf/cipf_common_backend.h"
#include "cipf/cipf_connection.h"
#include "cipf/cipf_iterator.h"
#include "cipf/cipf_pipe.h"
#include "cipf/terminal_base.h"
#include "cipr/ka_cipr_device.h"
#include "cipr/ka_err.h"
#include "cipr/ka_tfw.h"
#include "manifest_device.h"
#include "pipe/cipf_stage_file_sink.h"
#include "pipe/cipf_stage_interleaved.h"
#include "pipe/multiframe_stage.h"
#include "pipe/pg_factory.h"
#include "pipe/pipe_backends.h"
#include "pipe_test_support.h"
#include "psys/psys_manifest_builder.h"

namespace
{
// The device opened for the length of a test, as the Device MFT holds it open while pipes are built.
class OpenDevice
{
  public:
    explicit OpenDevice(ComPtr<ManifestDevice> device) : m_device(std::move(device)), m_fd(ka_cipr_open(m_device.Get()))
    {
        EXPECT_NE(m_fd, 0u);
    }
    ~OpenDevice()
    {
        ka_cipr_close(m_fd);
    }
    OpenDevice(const OpenDevice &) = delete;
    OpenDevice &operator=(const OpenDevice &) = delete;

  private:
    ComPtr<ManifestDevice> m_device;
    uint64_t m_fd;
};

std::vector<uint8_t> ManifestBytes(uint32_t id)
{
    ka_qmz_manifest_description description;
    description.program_group_id = id;
    ka_qmz_manifest_builder_program program;
    program.kernels = {1};
    description.programs = {program};
    ka_qmz_manifest_builder_terminal terminal;
    terminal.type = KA_QMZ_TERMINAL_TYPE_DATA_IN;
    terminal.kernels = {1};
    description.terminals = {terminal};
    std::vector<uint8_t> bytes = ka_qmz_manifest_build(description);
    EXPECT_FALSE(bytes.empty());
    return bytes;
}

ManifestDevice::Manifest Offered(uint32_t id)
{
    std::vector<uint8_t> bytes = ManifestBytes(id);
    auto size = static_cast<uint32_t>(bytes.size());
    return {std::move(bytes), size};
}

// Published uids with the manifest index each configuration holds (none: ~0u).
std::vector<std::pair<uint32_t, uint32_t>> Published(const ka_cipb *builder)
{
    std::vector<std::pair<uint32_t, uint32_t>> published;
    for (const ka_list *element = builder->registry->stage_items; element != nullptr; element = element->next)
    {
        auto *item = static_cast<const ka_cipf_stage_item *>(element->data);
        uint32_t index = ~0u;
        if (item->configuration != nullptr)
        {
            EXPECT_EQ(ka_cipf_property_get_uint32_value(item->configuration, &index), 0);
        }
        published.emplace_back(item->factory_uid, index);
    }
    return published;
}

class AssemblyTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        ka_pipe_install_stage_backends();
    }
    void TearDown() override
    {
        ka_cipf_set_backend_entries(nullptr);
    }
};

TEST_F(AssemblyTest, FactoryPublishesOneStagePerManifest)
{
    ManifestDevice::Manifest refused{ManifestBytes(50), 0};
    ManifestDevice::Manifest misreported = Offered(60);
    misreported.reported_size += 4;
    OpenDevice device(ManifestDevice::Create({Offered(183), refused, misreported, Offered(198)}, 4));
    LogCapture log;
    BuilderPtr builder(ka_cipb_create());
    ASSERT_NE(builder, nullptr);
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {KA_CIPF_FACTORY_UID_COMMON, ~0u}, {0x00B74730, 0}, {0x00C64730, 3}, {0x00C74730, 3}, {0x494C4353, ~0u},
        {KA_CIPF_STAGE_UID_PLEXA, ~0u}};
    EXPECT_EQ(Published(builder.get()), expected);
    EXPECT_TRUE(log.Contains("psys program group count 4"));
    EXPECT_TRUE(log.Contains("size mismatch in manifest index 2, ID: 60!"));

    // A PSYS stage needs the pipe whose PSYS context it shares.
    EXPECT_EQ(ka_cipb_create_stage(builder.get(), nullptr, 0x00B74730), nullptr);
    // The multi-frame stage needs no pipe, only its library beside the module.
    StagePtr multiFrame(ka_cipb_create_stage(builder.get(), nullptr, KA_CIPF_STAGE_UID_PLEXA));
    ASSERT_NE(multiFrame, nullptr);
    EXPECT_EQ(ka_cipf_stage_get_uid(multiFrame.get()), KA_CIPF_STAGE_UID_PLEXA);
    StagePtr interleaved(ka_cipb_create_stage(builder.get(), nullptr, INTERLEAVED_CODE_STAGE_UID));
    ASSERT_NE(interleaved, nullptr);
    EXPECT_EQ(ka_cipf_stage_get_uid(interleaved.get()), INTERLEAVED_CODE_STAGE_UID);
}

TEST_F(AssemblyTest, DeviceAnswersThatCannotBeTrustedFailTheBuilder)
{
    {
        // No PSYS device open in the process.
        LogCapture log;
        EXPECT_EQ(ka_cipb_create(), nullptr);
        EXPECT_TRUE(log.Contains("failed to populate the stage registry"));
    }
    {
        OpenDevice device(ManifestDevice::Create({}, 5000));
        LogCapture log;
        EXPECT_EQ(ka_cipb_create(), nullptr);
        EXPECT_TRUE(log.Contains("device reports 5000 manifests"));
    }
    {
        // A size beyond what a manifest can state is not read.
        ManifestDevice::Manifest huge = Offered(70);
        huge.reported_size = 0x10000;
        OpenDevice device(ManifestDevice::Create({huge, Offered(71)}, 2));
        LogCapture log;
        BuilderPtr builder(ka_cipb_create());
        ASSERT_NE(builder, nullptr);
        EXPECT_TRUE(log.Contains("manifest index 0 reports size 65536"));
        EXPECT_EQ(Published(builder.get())[1].first, zeb_pgf_stage_uid(71));
    }
    EXPECT_EQ(zeb_pgf_populate(nullptr), -ka_err_argument);
}

// A plain frame buffer for the terminal a requirement names, with one plane of host memory.
BufferPtr FrameFor(const ka_cipf_buffer *requirement, std::vector<uint16_t> &memory)
{
    ka_cipf_terminal *terminal = ka_cipf_buffer_get_terminal(requirement);
    EXPECT_NE(terminal, nullptr);
    BufferPtr buffer(ka_cipf_buffer_create());
    EXPECT_EQ(ka_cipf_buffer_allocate_payload(buffer.get(), sizeof(ka_cipf_frame)), 0);
    buffer->payload_tag = KA_CIPF_BUFFER_TAG_FRAME;
    auto *frame = static_cast<ka_cipf_frame *>(buffer->payload);
    std::memset(frame, 0, sizeof(*frame));
    frame->plane_count = 1;
    frame->planes[0] = {0, static_cast<uint32_t>(memory.size() * sizeof(uint16_t)), memory.data()};
    EXPECT_EQ(ka_cipf_buffer_add_reference(buffer.get(), KA_CIPF_REFERENCE_TERMINAL, terminal), 0);
    return buffer;
}

std::vector<uint16_t> Vectored(const std::vector<uint16_t> &samples)
{
    std::vector<uint16_t> expected;
    for (uint32_t row = 0; row < 2; ++row)
        for (uint32_t parity = 0; parity < 2; ++parity)
            for (uint32_t column = parity; column < 64; column += 2)
                expected.push_back(static_cast<uint16_t>(samples[row * 64 + column] << 5));
    return expected;
}

TEST_F(AssemblyTest, OneFrameThroughAPipeBuiltByUid)
{
    TempSysRoot root;
    // The simulated device's answer: no manifests.
    OpenDevice device(ManifestDevice::Create({}, 0));
    BuilderPtr builder(ka_cipb_create());
    ASSERT_NE(builder, nullptr);
    PipePtr pipe(ka_cipf_pipe_create());
    ASSERT_NE(pipe, nullptr);
    constexpr uint32_t kSource = 0x40535201;
    ka_cipf_stage *source = ka_cipb_create_stage(builder.get(), pipe.get(), kSource);
    ka_cipf_stage *interleaved = ka_cipb_create_stage(builder.get(), pipe.get(), INTERLEAVED_CODE_STAGE_UID);
    ka_cipf_stage *sink = ka_cipb_create_stage(builder.get(), pipe.get(), FILESINK_STAGE_UID);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(interleaved, nullptr);
    ASSERT_NE(sink, nullptr);
    ka_cipf_terminal *produced = ka_cipf_stage_get_terminal_by_uid(source, kSource);
    ka_cipf_terminal *input = ka_cipf_stage_get_terminal_by_uid(interleaved, INTERLEAVED_CODE_INPUT_UID);
    ka_cipf_terminal *output = ka_cipf_stage_get_terminal_by_uid(interleaved, INTERLEAVED_CODE_OUTPUT_UID);
    ka_cipf_terminal *consumed = ka_cipf_stage_get_input_terminal(sink, 0);
    // The producers host: each consumer reads the buffer its producer holds.
    ASSERT_EQ(ka_cipf_pipe_connect(pipe.get(), source, produced, interleaved, input, KA_CIPF_CONNECTION_SOURCE_HOSTS),
              0);
    ASSERT_EQ(ka_cipf_pipe_connect(pipe.get(), interleaved, output, sink, consumed, KA_CIPF_CONNECTION_SOURCE_HOSTS),
              0);
    ASSERT_EQ(ka_cipf_pipe_get_num_stages(pipe.get()), 3u);

    int client = 0;
    ka_cipf_property *context = ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_REFERENCE);
    ASSERT_EQ(ka_cipf_property_set_value_reference(context, &client), 0);
    ASSERT_EQ(ka_cipf_pipe_add_property(pipe.get(), KA_CIPF_PIPE_PROPERTY_CLIENT_CONTEXT, context), 0);

    // The prefix reaches the file sink through the pipe, addressed by uids.
    PropertyPtr prefix(ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_STRING_REFERENCE));
    char text[] = "ilc";
    ASSERT_EQ(ka_cipf_property_set_payload_size(prefix.get(), sizeof(text)), 0);
    ASSERT_EQ(ka_cipf_property_set_string_reference(prefix.get(), text), 0);
    ASSERT_EQ(ka_cipf_property_set_association(prefix.get(), {FILESINK_STAGE_UID, 0, FILESINK_PROPERTY_PREFIX}), 0);
    ASSERT_EQ(ka_cipf_pipe_set_property(pipe.get(), prefix.get()), 0);

    const ka_cipf_frame_format raw{64, 2, FourCC("BA10"), 128, 10};
    ASSERT_EQ(ka_cipf_terminal_set_format(produced, &raw), 0);
    ASSERT_EQ(ka_cipf_pipe_load(pipe.get()), 0);

    // Negotiation: the source's frame, then the interleaved stage's output.
    std::vector<uint16_t> samples(128), vectored(128, 0);
    for (uint16_t i = 0; i < samples.size(); ++i)
        samples[i] = i;
    std::vector<BufferPtr> registered;
    std::vector<ka_cipf_terminal *> asked;
    for (;;)
    {
        ka_cipf_buffer *requirement = nullptr;
        ASSERT_EQ(ka_cipf_pipe_next_buffer_requirement(pipe.get(), &requirement), 0);
        if (requirement == nullptr)
            break;
        BufferPtr owned(requirement);
        ASSERT_LT(registered.size(), 2u);
        asked.push_back(ka_cipf_buffer_get_terminal(requirement));
        registered.push_back(FrameFor(requirement, registered.empty() ? samples : vectored));
        ASSERT_EQ(ka_cipf_pipe_register_buffer(pipe.get(), registered.back().get()), 0);
    }
    EXPECT_EQ(asked, (std::vector<ka_cipf_terminal *>{produced, output}));

    IteratorPtr iterator(ka_cipf_iterator_create(pipe.get()));
    ASSERT_NE(iterator, nullptr);
    ka_cipf_iteration *iteration = ka_cipf_iterator_get_first(iterator.get());
    EXPECT_EQ(ka_cipf_iteration_enumerate_stages(iteration, 0), INTERLEAVED_CODE_STAGE_UID);
    EXPECT_EQ(ka_cipf_iteration_enumerate_stages(iteration, 1), FILESINK_STAGE_UID);
    EXPECT_EQ(ka_cipf_iteration_enumerate_stages(iteration, 2), 0u);
    ASSERT_EQ(ka_cipf_iteration_execute(iteration), 0);
    ASSERT_EQ(ka_cipf_iteration_wait(iteration), 0);

    const std::vector<uint16_t> expected = Vectored(samples);
    EXPECT_EQ(vectored, expected);
    ASSERT_EQ(root.CacheFiles(), std::vector<std::string>{"ilc_0_64x2s128_bV0K.raw"});
    std::string bytes = ReadFile(root.Cache() / "ilc_0_64x2s128_bV0K.raw");
    ASSERT_EQ(bytes.size(), 256u);
    EXPECT_EQ(std::memcmp(bytes.data(), expected.data(), bytes.size()), 0);

    // The next frame is bound through the iteration by association, as the HAL binds its per-frame buffers.
    std::vector<uint16_t> next(128);
    for (uint16_t i = 0; i < next.size(); ++i)
        next[i] = static_cast<uint16_t>(1000 - i);
    BufferPtr frame(ka_cipf_buffer_create());
    ASSERT_EQ(ka_cipf_buffer_allocate_payload(frame.get(), sizeof(ka_cipf_frame)), 0);
    frame->payload_tag = KA_CIPF_BUFFER_TAG_FRAME;
    auto *planes = static_cast<ka_cipf_frame *>(frame->payload);
    std::memset(planes, 0, sizeof(*planes));
    planes->plane_count = 1;
    planes->planes[0] = {0, 256, next.data()};
    ASSERT_EQ(ka_cipf_buffer_set_association(frame.get(), {INTERLEAVED_CODE_STAGE_UID, INTERLEAVED_CODE_INPUT_UID, 0}),
              0);
    ASSERT_EQ(ka_cipf_iteration_set_buffer(iteration, frame.get()), 0);
    EXPECT_EQ(ka_cipf_buffer_get_terminal(frame.get()), input);
    ASSERT_EQ(ka_cipf_iteration_execute(iteration), 0);
    ASSERT_EQ(ka_cipf_iteration_wait(iteration), 0);
    bytes = ReadFile(root.Cache() / "ilc_1_64x2s128_bV0K.raw");
    ASSERT_EQ(bytes.size(), 256u);
    EXPECT_EQ(std::memcmp(bytes.data(), Vectored(next).data(), bytes.size()), 0);

    for (BufferPtr &buffer : registered)
        EXPECT_EQ(ka_cipf_pipe_unregister_buffer(pipe.get(), buffer.get()), 0);
}
} // namespace
