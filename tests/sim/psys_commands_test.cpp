// The simulated PSYS device's program groups, command queue and completion ring, driven through the OS layer's
// PSYS services as the stage backend drives them.
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include <platform/fault_injection.h>
#include <platform/sync.h>

#include "cipr/ka_cipr_psys.h"
#include "cipr/ka_tfw.h"
#include "pgc/program_control_init_handlers.h"
#include "psys/psys_manifest.h"
#include "psys/psys_process_group.h"
#include "psys/psys_terminal.h"
#include "sim/psys/sim_psys_device.h"
#include "sim/psys/sim_psys_manifests.h"

namespace
{
using namespace orvex::sim;

template <class T> T Read(const uint8_t *block, size_t offset)
{
    T value;
    std::memcpy(&value, block + offset, sizeof(T));
    return value;
}

TEST(PsysProgramGroups, EveryDescribedGroupLaysOutAValidManifest)
{
    const std::vector<uint32_t> expected = {187, 189, 198, 196, 188, 182, 183};
    EXPECT_EQ(PsysDescribedGroups(), expected);
    // Each group's kernels are the parameter library's (182 and 183: 39 and 41).
    const uint32_t kernel_counts[] = {100, 14, 51, 9, 9, 39, 41};
    std::vector<std::vector<uint8_t>> manifests = PsysBuildManifests();
    ASSERT_EQ(manifests.size(), expected.size());
    for (size_t i = 0; i < manifests.size(); ++i)
    {
        auto *manifest = reinterpret_cast<const ka_qmz_program_group_manifest *>(manifests[i].data());
        ASSERT_TRUE(ka_qmz_manifest_is_valid(manifest)) << expected[i];
        EXPECT_EQ(ka_qmz_manifest_get_id(manifest), static_cast<int32_t>(expected[i]));
        EXPECT_EQ(std::popcount(ka_qmz_manifest_get_kernel_bitmap(manifest).data[0]) +
                      std::popcount(ka_qmz_manifest_get_kernel_bitmap(manifest).data[1]) +
                      std::popcount(ka_qmz_manifest_get_kernel_bitmap(manifest).data[2]) +
                      std::popcount(ka_qmz_manifest_get_kernel_bitmap(manifest).data[3]),
                  static_cast<int>(kernel_counts[i]));
        // Groups 182 and 183 in their program-control form: the section terminals, the frame in and out (the
        // three-plane format first, then the two-plane 4:2:0 one, 183 also two of its variants), the four spatial
        // parameter terminals and the program-control-init terminal; 183 has its three fed-back pairs before the
        // last (9 to 11 read back what 12 to 14 write).
        if (expected[i] == 182 || expected[i] == 183)
        {
            std::vector<uint32_t> typesFixed = {
                KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN,  KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT,
                KA_QMZ_TERMINAL_TYPE_PROGRAM,          KA_QMZ_TERMINAL_TYPE_DATA_IN,
                KA_QMZ_TERMINAL_TYPE_DATA_OUT,         KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN,
                KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN, KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN,
                KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN};
            if (expected[i] == 183)
                typesFixed.insert(typesFixed.end(),
                                  {KA_QMZ_TERMINAL_TYPE_PROGRAM, KA_QMZ_TERMINAL_TYPE_PROGRAM,
                                   KA_QMZ_TERMINAL_TYPE_PROGRAM, KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT,
                                   KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT, KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT});
            typesFixed.push_back(KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT);
            ASSERT_EQ(ka_qmz_manifest_get_terminal_count(manifest), typesFixed.size()) << expected[i];
            for (uint32_t t = 0; t < typesFixed.size(); ++t)
                EXPECT_EQ(ka_qmz_terminal_manifest_get_type(ka_qmz_manifest_get_terminal_manifest(manifest, t)),
                          typesFixed[t])
                    << expected[i] << " terminal " << t;
            ka_qmz_frame_size largest{};
            ka_qmz_data_terminal_manifest_get_max_fragment_size(ka_qmz_manifest_get_terminal_manifest(manifest, 3),
                                                                &largest);
            EXPECT_EQ(largest.width, kPsysMaxFragmentWidth);
            const uint64_t outFormats = (uint64_t{1} << 3) | (uint64_t{1} << kPsysFormatYuv420) |
                                        (expected[i] == 183 ? (uint64_t{1} << 50) | (uint64_t{1} << 52) : 0);
            EXPECT_EQ(
                ka_qmz_data_terminal_manifest_get_format_bitmap(ka_qmz_manifest_get_terminal_manifest(manifest, 4)),
                outFormats);
            continue;
        }
        const uint32_t types[] = {KA_QMZ_TERMINAL_TYPE_DATA_IN,         KA_QMZ_TERMINAL_TYPE_DATA_OUT,
                                  KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN, KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT,
                                  KA_QMZ_TERMINAL_TYPE_PROGRAM,         KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT};
        // Group 188's stream instances take terminals 2 and 3 as data terminals; its cached terminals follow.
        const uint32_t types188[] = {KA_QMZ_TERMINAL_TYPE_DATA_IN,         KA_QMZ_TERMINAL_TYPE_DATA_OUT,
                                     KA_QMZ_TERMINAL_TYPE_DATA_OUT,        KA_QMZ_TERMINAL_TYPE_DATA_OUT,
                                     KA_QMZ_TERMINAL_TYPE_PROGRAM,         KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT,
                                     KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN, KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT};
        // Group 189 as its encoders read it: the frame in, the main, display and post-processing outputs, the TNR
        // reference frames and similarity maps (4 in, 5 in, 6 out, 7 out), then its parameter terminals and the
        // program-control-init terminal.
        const uint32_t types189[] = {KA_QMZ_TERMINAL_TYPE_DATA_IN,         KA_QMZ_TERMINAL_TYPE_DATA_OUT,
                                     KA_QMZ_TERMINAL_TYPE_DATA_OUT,        KA_QMZ_TERMINAL_TYPE_DATA_OUT,
                                     KA_QMZ_TERMINAL_TYPE_DATA_IN,         KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN,
                                     KA_QMZ_TERMINAL_TYPE_DATA_OUT,        KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT,
                                     KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN, KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT,
                                     KA_QMZ_TERMINAL_TYPE_PROGRAM,         KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT};
        // Group 196's main, display and post-processing outputs, as 189's, then the default group's others.
        const uint32_t types196[] = {KA_QMZ_TERMINAL_TYPE_DATA_IN,         KA_QMZ_TERMINAL_TYPE_DATA_OUT,
                                     KA_QMZ_TERMINAL_TYPE_DATA_OUT,        KA_QMZ_TERMINAL_TYPE_DATA_OUT,
                                     KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN, KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT,
                                     KA_QMZ_TERMINAL_TYPE_PROGRAM,         KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT};
        const bool is188 = expected[i] == 188;
        const bool is189 = expected[i] == 189;
        const bool is196 = expected[i] == 196;
        const uint32_t *want = is188 ? types188 : is189 ? types189 : is196 ? types196 : types;
        const uint32_t count = is188   ? std::size(types188)
                               : is189 ? std::size(types189)
                               : is196 ? std::size(types196)
                                       : std::size(types);
        // Group 187 has no program-control-init terminal; its feedback terminals follow its first five.
        const bool is187 = expected[i] == 187;
        // Nor has group 198, whose statistics grids (white balance, focus, phase detection) follow its first five,
        // as they do group 187's, and then its lens-shading grid, as in group 187: the still road shades its frame
        // with the host's grid as the video road does.
        const bool is198 = expected[i] == 198;
        ASSERT_EQ(ka_qmz_manifest_get_terminal_count(manifest), is187 ? 26u : is198 ? count + 3 : count);
        for (uint32_t t = 0; t < (is187 || is198 ? 5u : count); ++t)
            EXPECT_EQ(ka_qmz_terminal_manifest_get_type(ka_qmz_manifest_get_terminal_manifest(manifest, t)), want[t]);
        for (uint32_t t = 5; (is187 || is198) && t < 8; ++t)
            EXPECT_EQ(ka_qmz_terminal_manifest_get_type(ka_qmz_manifest_get_terminal_manifest(manifest, t)),
                      uint32_t{KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT});
        if (is187 || is198)
        {
            EXPECT_EQ(ka_qmz_terminal_manifest_get_type(ka_qmz_manifest_get_terminal_manifest(manifest, 8)),
                      uint32_t{KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN})
                << expected[i];
        }
        ka_qmz_frame_size largest{};
        ka_qmz_data_terminal_manifest_get_max_fragment_size(ka_qmz_manifest_get_terminal_manifest(manifest, 0),
                                                            &largest);
        EXPECT_EQ(largest.width, kPsysMaxFragmentWidth);
        EXPECT_EQ(ka_qmz_data_terminal_manifest_get_format_bitmap(ka_qmz_manifest_get_terminal_manifest(manifest, 1)),
                  uint64_t{1} << kPsysFormatYuv420);
    }
    EXPECT_EQ(PsysGroupDescription(50).program_group_id, 0u);
}

// The frame outputs stay on while the kernels that may be switched off are: 187's with its vertical padder (kernel
// 99, off whenever there is nothing to pad), each of 189's with its own output kernel only.
TEST(PsysProgramGroups, AFrameOutputGoesDarkWithItsOwnKernelAlone)
{
    struct Case
    {
        uint32_t group;
        uint32_t terminal;
        std::vector<uint32_t> off; // kernels switched off
        bool enabled;
    } cases[] = {
        {187, 1, {99}, true},       {187, 1, {98}, false},
        {189, 1, {5, 6, 12}, true}, // main stays when display, post-processing and the TNR pairs are off
        {189, 1, {1}, false},       {189, 2, {1, 6}, true},
        {189, 2, {2, 3}, true}, // the display and post-processing scalers off: the display output stays
        {189, 2, {5}, false},       {189, 3, {6}, false},
        {189, 4, {1, 5, 6}, true},                                 // the TNR reference input
        {189, 4, {12}, false},      {189, 0, {1, 5, 6, 12}, true}, // the frame input with every output off
        {196, 1, {5, 6}, true},     {196, 1, {3}, false},          // the still's main output on its own kernel
        {196, 2, {3, 6}, true},     {196, 2, {5}, false},       {196, 3, {6}, false},
    };
    for (const Case &c : cases)
    {
        const std::vector<uint8_t> bytes = ka_qmz_manifest_build(PsysGroupDescription(c.group));
        const auto *m = reinterpret_cast<const ka_qmz_program_group_manifest *>(bytes.data());
        ka_qmz_kernel_bitmap enabled = ka_qmz_manifest_get_kernel_bitmap(m);
        for (uint32_t k : c.off)
            enabled = ka_qmz_kernel_bitmap_unset(enabled, k);
        EXPECT_EQ(ka_qmz_terminal_is_enabled(ka_qmz_manifest_get_terminal_manifest(m, c.terminal), enabled), c.enabled)
            << c.group << " terminal " << c.terminal << " off " << c.off.front();
    }
}

// The groups whose program-control encoders walk several programs carry them, each with the section capacity and
// control count its module writes, and one control-init entry per program.
TEST(PsysProgramGroups, ControlInitProgramsOfTheEncodedGroups)
{
    struct Case
    {
        uint32_t group;
        std::vector<std::pair<uint16_t, uint16_t>> programs; // sections, controls
    } cases[] = {
        {188, {{17, 13}, {19, 12}, {13, 4}, {20, 4}}},
        {189, {{37, 27}, {17, 13}, {19, 12}, {13, 4}, {31, 20}}},
        {196, {{17, 13}, {19, 12}, {13, 4}, {47, 21}}},
    };
    for (const Case &c : cases)
    {
        const ka_qmz_manifest_description d = PsysGroupDescription(c.group);
        ASSERT_EQ(d.programs.size(), c.programs.size()) << c.group;
        for (size_t p = 0; p < d.programs.size(); ++p)
        {
            EXPECT_EQ(d.programs[p].control_init_entries, c.programs[p].first) << c.group << " program " << p;
            EXPECT_EQ(d.programs[p].control_init_sections, c.programs[p].second) << c.group << " program " << p;
            EXPECT_EQ(d.programs[p].terminal_dependencies.size(), d.terminals.size()) << c.group << " program " << p;
        }
        const std::vector<uint8_t> bytes = ka_qmz_manifest_build(d);
        const auto *m = reinterpret_cast<const ka_qmz_program_group_manifest *>(bytes.data());
        ASSERT_TRUE(ka_qmz_manifest_is_valid(m)) << c.group;
        EXPECT_EQ(ka_qmz_manifest_get_program_count(m), c.programs.size()) << c.group;
        const ka_qmz_terminal_manifest *control = nullptr;
        for (uint32_t t = 0; t < ka_qmz_manifest_get_terminal_count(m); ++t)
            if (ka_qmz_terminal_manifest_is_program_control_init(ka_qmz_manifest_get_terminal_manifest(m, t)))
                control = ka_qmz_manifest_get_terminal_manifest(m, t);
        ASSERT_NE(control, nullptr) << c.group;
        EXPECT_EQ(ka_qmz_program_control_init_terminal_manifest_get_program_count(control), c.programs.size())
            << c.group;
    }
}

// Group 198 has no program-control encoder (the handler table has no entry for it): its manifest carries no
// program-control-init terminal, since one would have the die fail to fill its payload on every frame. It runs one
// program.
TEST(PsysProgramGroups, TheStillRoadsFirstGroupHasNoControlInitTerminal)
{
    for (const ka_qmz_program_control_init_handler &handler : ka_qmz_program_control_init_handlers)
        EXPECT_NE(handler.process_group_id, 198u);
    const ka_qmz_manifest_description d = PsysGroupDescription(198);
    EXPECT_EQ(d.programs.size(), 1u);
    const std::vector<uint8_t> bytes = ka_qmz_manifest_build(d);
    const auto *m = reinterpret_cast<const ka_qmz_program_group_manifest *>(bytes.data());
    ASSERT_TRUE(ka_qmz_manifest_is_valid(m));
    for (uint32_t t = 0; t < ka_qmz_manifest_get_terminal_count(m); ++t)
        EXPECT_FALSE(ka_qmz_terminal_manifest_is_program_control_init(ka_qmz_manifest_get_terminal_manifest(m, t)))
            << "terminal " << t;
}

class PsysCommands : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(TFW::CreateDefaultAllocator());
        PsysDevice::Create().Swap(device);
        context = ka_cipr_psys_create_context(device.Get());
        ASSERT_NE(context, nullptr);
        // The process group of the group (189 unless named) in device memory, and its manifest.
        manifest_bytes = ka_qmz_manifest_build(PsysGroupDescription(GroupId()));
        ka_cipr_memory user{static_cast<uint32_t>(manifest_bytes.size()), manifest_bytes.data(), 0,
                            KA_CIPR_MEMORY_CPU_PTR, nullptr};
        manifest = ka_cipr_buffer_create(user.size, KA_CIPR_MEMORY_CPU_PTR, &user);
        auto *m = reinterpret_cast<ka_qmz_program_group_manifest *>(manifest_bytes.data());
        const uint8_t terminals = ka_qmz_manifest_get_terminal_count(m);
        const uint8_t programs = ka_qmz_manifest_get_program_count(m);
        params.assign(ka_qmz_program_group_param_get_size(programs, terminals, 1), 0);
        // Each data terminal in its first format.
        std::vector<uint32_t> formats(terminals, 0);
        for (uint8_t t = 0; t < terminals; ++t)
        {
            const ka_qmz_terminal_manifest *tm = ka_qmz_manifest_get_terminal_manifest(m, t);
            const uint32_t type = ka_qmz_terminal_manifest_get_type(tm);
            if (type != KA_QMZ_TERMINAL_TYPE_DATA_IN && type != KA_QMZ_TERMINAL_TYPE_DATA_OUT)
                continue;
            const uint64_t bitmap = ka_qmz_data_terminal_manifest_get_format_bitmap(tm);
            formats[t] = bitmap != 0 ? static_cast<uint32_t>(std::countr_zero(bitmap)) : 0;
        }
        auto *block = reinterpret_cast<ka_qmz_program_group_param *>(params.data());
        ASSERT_EQ(ka_qmz_program_group_param_init(block, programs, terminals, 1, formats.data()), 0);
        ka_qmz_program_group_param_set_kernel_bitmap(block, ka_qmz_manifest_get_kernel_bitmap(m));
        group = ka_cipr_buffer_create(ka_qmz_process_group_compute_size(m, block), KA_CIPR_MEMORY_ALLOCATE_CPU_PTR,
                                      nullptr);
        ASSERT_EQ(ka_cipr_memory_device_migrate_buffer(ka_cipr_psys_get_memory_device(context), group), 0);
        ka_cipr_memory memory{};
        ASSERT_EQ(ka_cipr_buffer_get_memory(group, &memory), 0);
        pg = ka_qmz_process_group_create(memory.cpu_ptr, m, block);
        ASSERT_NE(pg, nullptr);
        ka_cipr_psys_event_config config{};
        config.timeout = 2000;
        event = ka_cipr_psys_create_event(&config);
    }
    virtual uint32_t GroupId() const
    {
        return 189;
    }
    void TearDown() override
    {
        commands.clear();
        ka_cipr_buffer_destroy(group);
        ka_cipr_buffer_destroy(manifest);
        ka_cipr_psys_destroy_event(event);
        ka_cipr_psys_destroy_context(context);
    }
    ka_cipr_psys_command *Queue(uint32_t word)
    {
        ka_cipr_psys_command_config config{};
        commands.emplace_back(ka_cipr_psys_create_command(&config));
        ka_cipr_psys_command *command = commands.back().get();
        config.command_word = word;
        config.issue_id = event->config.issue_id;
        config.manifest = manifest;
        config.process_group = group;
        EXPECT_EQ(ka_cipr_psys_set_command_config(command, &config), 0);
        EXPECT_EQ(ka_cipr_psys_queue_command(context, command), 0);
        return command;
    }
    // The ring's records, consumed as the transform's walk consumes them: {token, error word} each.
    std::vector<std::pair<uint32_t, uint32_t>> Drain()
    {
        std::vector<std::pair<uint32_t, uint32_t>> taken;
        for (;; ring_index = (ring_index + 1) % kPsysRingEntries)
        {
            uint8_t *record = device->Ring() + ring_index * kPsysRingRecordSize;
            if (Read<uint32_t>(record, kPsysRingValid) == 0)
                return taken;
            EXPECT_EQ(Read<uint64_t>(record, kPsysRingSemaphore), event->config.issue_id);
            EXPECT_NE(Read<uint64_t>(record, kPsysRingCommandReference), 0u);
            EXPECT_NE(Read<uint64_t>(record, kPsysRingCompletionObject), 0u);
            uint64_t token = Read<uint64_t>(record, kPsysRingToken);
            taken.emplace_back(static_cast<uint32_t>(token), static_cast<uint32_t>(token >> 32));
            std::memset(record + kPsysRingValid, 0, 4);
        }
    }

    struct CommandDeleter
    {
        void operator()(ka_cipr_psys_command *command) const
        {
            ka_cipr_psys_destroy_command(command);
        }
    };
    ComPtr<PsysDevice> device;
    ka_cipr_psys_context *context = nullptr;
    std::vector<uint8_t> manifest_bytes;
    std::vector<uint8_t> params;
    ka_cipr_buffer *manifest = nullptr;
    ka_cipr_buffer *group = nullptr;
    ka_qmz_process_group *pg = nullptr;
    ka_cipr_psys_event *event = nullptr;
    std::vector<std::unique_ptr<ka_cipr_psys_command, CommandDeleter>> commands;
    uint32_t ring_index = 1;
};

// The fixed-function groups of the program-control encoders are served like the roads' groups: a process group made
// from the device's manifest runs its start, frame and stop commands, the frame counted for its group alone.
class PsysFixedGroupCommands : public PsysCommands, public testing::WithParamInterface<uint32_t>
{
  protected:
    uint32_t GroupId() const override
    {
        return GetParam();
    }
};

TEST_P(PsysFixedGroupCommands, AFrameCommandRunsOnTheServedGroup)
{
    EXPECT_EQ(ka_qmz_process_group_get_id(pg), GetParam());
    Queue(32);
    Queue(0);
    Queue(33);
    ASSERT_TRUE(device->WaitIdle(2000));
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{32, 0}, {0, 0}, {33, 0}};
    EXPECT_EQ(Drain(), expected);
    EXPECT_EQ(device->FrameCommands(GetParam()), 1u);
    EXPECT_EQ(device->FrameCommands(189), 0u);
}

INSTANTIATE_TEST_SUITE_P(Groups182And183, PsysFixedGroupCommands, testing::Values(182u, 183u));

TEST_F(PsysCommands, CommandsCompleteInOrderThroughTheRing)
{
    HANDLE shared = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    KSEVENT enable{kPsysCompletionEventSet, 0, KSEVENT_TYPE_ENABLE};
    KSEVENTDATA data{};
    data.NotificationType = KSEVENTF_EVENT_HANDLE;
    data.EventHandle.Event = shared;
    ULONG returned = 0;
    ASSERT_EQ(device->KsEvent(&enable, sizeof(enable), &data, sizeof(data), &returned), S_OK);

    EXPECT_EQ(ka_qmz_process_group_get_token(pg), 0u);
    Queue(32);
    // The start's token is in the group when the queue request returns.
    EXPECT_NE(ka_qmz_process_group_get_token(pg), 0u);
    device->SetErrorWord(2, 0x42);
    Queue(0);
    Queue(5);
    Queue(33);
    ASSERT_TRUE(device->WaitIdle(2000));
    EXPECT_EQ(WaitForSingleObject(shared, 0), WAIT_OBJECT_0);
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{32, 0}, {0, 0}, {5, 0x42}, {33, 0}};
    EXPECT_EQ(Drain(), expected);
    // Of 189's two frame commands one completed with an error word: one counted, the start and stop not at all.
    EXPECT_EQ(device->FrameCommands(189), 1u);
    EXPECT_EQ(device->FrameCommands(187), 0u);
    // The request log holds each command, then its completion.
    std::vector<uint32_t> kinds;
    for (const auto &record : device->Requests())
        if (record.request == kPsysCommandQueue || record.request == kPsysCompletion)
            kinds.push_back(record.request);
    EXPECT_EQ(kinds.size(), 8u);
    EXPECT_EQ(kinds.front(), kPsysCommandQueue);
    EXPECT_EQ(kinds.back(), kPsysCompletion);
    KSEVENT disable{kPsysCompletionEventSet, 0, 0};
    device->KsEvent(&disable, sizeof(disable), nullptr, 0, &returned);
    CloseHandle(shared);
}

TEST_F(PsysCommands, AValidRecordIsNeverOverwritten)
{
    for (uint32_t i = 0; i < 33; ++i)
        Queue(i % 32);
    // 32 records fill the ring; the 33rd completion waits for the host.
    EXPECT_FALSE(device->WaitIdle(100));
    uint8_t *first = device->Ring() + 1 * kPsysRingRecordSize;
    EXPECT_EQ(Read<uint32_t>(first, kPsysRingToken), 0u);
    std::memset(first + kPsysRingValid, 0, 4);
    EXPECT_TRUE(device->WaitIdle(2000));
    EXPECT_EQ(Read<uint32_t>(first, kPsysRingToken), 0u); // command 32's word is 0 again
    EXPECT_EQ(Read<uint32_t>(first, kPsysRingValid), 1u);
}

TEST_F(PsysCommands, CancelCompletesAndDestroyForgets)
{
    device->SetCompletionDelay(50);
    Queue(1);
    ka_cipr_psys_command *second = Queue(2);
    ka_cipr_psys_command *third = Queue(3);
    ka_cipr_psys_command *fourth = Queue(4);
    ka_cipr_psys_destroy_command(third);
    commands[2].release();
    ASSERT_EQ(ka_cipr_psys_cancel_command(context, fourth), 0);
    (void)second;
    ASSERT_TRUE(device->WaitIdle(3000));
    std::vector<uint32_t> tokens;
    for (const auto &[token, error] : Drain())
        tokens.push_back(token);
    // The cancelled command is completed ahead of those still waiting (the first may already be running); the
    // destroyed one never is.
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens.back(), 2u);
    EXPECT_EQ(std::count(tokens.begin(), tokens.end(), 3u), 0);
    EXPECT_EQ(std::count(tokens.begin(), tokens.end(), 4u), 1);
}

// A command whose completion the device dropped is kept, not forgotten: cancelled, it completes with the cancel word;
// one queued behind a slow one completes at once as cancelled, without running; cancelling again, or a command
// that already completed, changes nothing.
TEST_F(PsysCommands, ACancelledCommandCompletesAsCancelledWhereverTheDeviceHeldIt)
{
    device->DropCompletion(1);
    Queue(1);
    ka_cipr_psys_command *kept = Queue(2);
    ASSERT_TRUE(device->WaitIdle(2000));
    EXPECT_EQ(Drain(), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}}));
    EXPECT_EQ(device->CancelledCommands(), 0u);
    ASSERT_EQ(ka_cipr_psys_cancel_command(context, kept), 0);
    ASSERT_TRUE(device->WaitIdle(2000));
    EXPECT_EQ(Drain(), (std::vector<std::pair<uint32_t, uint32_t>>{{2, orvex::sim::kPsysCancelledWord}}));
    ASSERT_EQ(ka_cipr_psys_cancel_command(context, kept), 0);
    ASSERT_TRUE(device->WaitIdle(2000));
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(device->CancelledCommands(), 1u);

    device->SetCompletionDelay(200);
    Queue(3);
    ka_cipr_psys_command *waiting = Queue(4);
    ASSERT_EQ(ka_cipr_psys_cancel_command(context, waiting), 0);
    ASSERT_TRUE(device->WaitIdle(3000));
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{4, orvex::sim::kPsysCancelledWord}, {3, 0}};
    std::vector<std::pair<uint32_t, uint32_t>> got = Drain();
    // The first may already be running when the cancel comes.
    if (!got.empty() && got.front().first == 3)
        std::reverse(got.begin(), got.end());
    EXPECT_EQ(got, expected);
    // Cancelled commands count as no frame command run: of the five, the two that completed on their own.
    EXPECT_EQ(device->FrameCommands(189), 2u);
    EXPECT_EQ(device->CancelledCommands(), 2u);
}

TEST_F(PsysCommands, CommandsTheDeviceCannotRunAreRefused)
{
    ka_cipr_psys_command_config config{};
    config.buffer_count = 1;
    ka_cipr_psys_command *command = ka_cipr_psys_create_command(&config);
    commands.emplace_back(command);
    ka_cipr_buffer *unknown = ka_cipr_buffer_create(64, KA_CIPR_MEMORY_ALLOCATE_CPU_PTR, nullptr);
    unknown->buffer_fd = 0x777777;
    ka_cipr_buffer *table[1] = {unknown};
    config.command_word = 0;
    config.manifest = manifest;
    config.process_group = group;
    config.buffers = table;
    ASSERT_EQ(ka_cipr_psys_set_command_config(command, &config), 0);
    EXPECT_EQ(ka_cipr_psys_queue_command(context, command), -2); // a buffer fd the device never handed out
    config.buffer_count = 0;
    config.command_word = 34;
    ASSERT_EQ(ka_cipr_psys_set_command_config(command, &config), 0);
    EXPECT_EQ(ka_cipr_psys_queue_command(context, command), -2); // no such command word
    // A header that names another group than the process group's.
    config.command_word = 0;
    ASSERT_EQ(ka_cipr_psys_set_command_config(command, &config), 0);
    std::memset(command->bytes + 4, 0, 4);
    EXPECT_EQ(ka_cipr_psys_queue_command(context, command), -2);
    EXPECT_EQ(device->QueuedCount(), 0u);
    unknown->buffer_fd = 0;
    ka_cipr_buffer_destroy(unknown);
}
} // namespace

// The device under an armed fault: the n-th frame command completes with the error word, late, or never; a removed
// device refuses every request from the n-th on.
TEST_F(PsysCommands, ArmedFaultsHitTheNthFrameCommand)
{
    const struct
    {
        const char *fault;
        ORVEX_FAULT_KIND kind;
        std::vector<std::pair<uint32_t, uint32_t>> ring;
    } cases[] = {
        {"psys-error@2", ORVEX_FAULT_PSYS_ERROR, {{32, 0}, {0, 0}, {1, ORVEX_FAULT_PSYS_ERROR_WORD}, {2, 0}, {33, 0}}},
        {"psys-error@3", ORVEX_FAULT_PSYS_ERROR, {{32, 0}, {0, 0}, {1, 0}, {2, ORVEX_FAULT_PSYS_ERROR_WORD}, {33, 0}}},
        // One past the frame commands.
        {"psys-error@4", ORVEX_FAULT_PSYS_ERROR, {{32, 0}, {0, 0}, {1, 0}, {2, 0}, {33, 0}}},
        {"psys-never@1", ORVEX_FAULT_PSYS_NEVER, {{32, 0}, {1, 0}, {2, 0}, {33, 0}}},
        {"psys-late@1", ORVEX_FAULT_PSYS_LATE, {{32, 0}, {0, 0}, {1, 0}, {2, 0}, {33, 0}}},
    };
    for (const auto &c : cases)
    {
        ASSERT_EQ(OrvexFaultArmText(c.fault), S_OK);
        const uint64_t before = device->FrameCommands(189);
        for (uint32_t word : {32u, 0u, 1u, 2u, 33u})
            Queue(word);
        ASSERT_TRUE(device->WaitIdle(2000));
        EXPECT_EQ(Drain(), c.ring) << c.fault;
        // Counted: the frame commands that completed without an error word (a dropped or failed one is not).
        uint64_t clean = 0;
        for (const auto &[word, error] : c.ring)
            clean += word < 32 && error == 0 ? 1 : 0;
        EXPECT_EQ(device->FrameCommands(189) - before, clean) << c.fault;
        // The start and stop commands are not counted.
        EXPECT_EQ(OrvexFaultEvents(c.kind), 3u) << c.fault;
        OrvexFaultClear();
    }
    ASSERT_EQ(OrvexFaultArmText("psys-removed@1"), S_OK);
    KSMETHOD method{kPsysMethodSet, 0, KSMETHOD_TYPE_SEND};
    uint8_t block[kPsysBlockSize] = {};
    ULONG returned = 0;
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(device->KsMethod(&method, sizeof(method), block, sizeof(block), &returned),
                  HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED));
    OrvexFaultClear();
    EXPECT_NE(device->KsMethod(&method, sizeof(method), block, sizeof(block), &returned),
              HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED));
}
