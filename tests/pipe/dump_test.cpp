#include <cstring>
#include <vector>

#include "pipe/ka_dump.h"
#include "pipe/pg_dump.h"
#include "pipe_test_support.h"
#include "psys/psys_kernel_bitmap.h"
#include "psys/psys_manifest_builder.h"
#include "psys/psys_process_group.h"
#include "psys/psys_terminal.h"

namespace
{
std::string Hex64(const void *pointer)
{
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
    return text;
}

uint64_t Address(const void *pointer)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer));
}

// The text a dump file would hold, written through a temporary file.
template <typename Write> std::string Written(Write write, int32_t expected = KA_PGD_OK)
{
    FILE *file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    EXPECT_EQ(write(file), expected);
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char chunk[256];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        text.append(chunk, got);
    std::fclose(file);
    return text;
}
} // namespace

TEST(PipeDump, BitmapTextLeavesOutLeadingZeroWords)
{
    struct bitmap_case
    {
        std::vector<uint32_t> set;
        const char *kernel;
        const char *routing;
    };
    const bitmap_case cases[] = {
        {{}, "0x00000000", "0x00000000"},
        {{0}, "0x00000001", "0x00000001"},
        {{32}, "0x0000000100000000", "0x0000000100000000"},
        {{127, 4}, "0x80000000000000000000000000000010", "0x80000000000000000000000000000010"},
    };
    for (const auto &c : cases)
    {
        ka_qmz_kernel_bitmap kernel = ka_qmz_kernel_bitmap_clear();
        ka_qmz_routing_bitmap routing = ka_qmz_routing_bitmap_clear();
        for (uint32_t bit : c.set)
        {
            kernel = ka_qmz_kernel_bitmap_set(kernel, bit);
            routing = ka_qmz_routing_bitmap_set(routing, bit);
        }
        char text[KA_QMZ_ROUTING_BITMAP_STRING_SIZE];
        EXPECT_STREQ(ka_qmz_kernel_bitmap_to_string(text, kernel), c.kernel);
        EXPECT_STREQ(ka_qmz_routing_bitmap_to_string(text, routing), c.routing);
    }

    // The top word of a routing bitmap, and a text exactly as large as the rule says.
    ka_qmz_routing_bitmap top = ka_qmz_routing_bitmap_create_single(159);
    std::vector<char> exact(KA_QMZ_ROUTING_BITMAP_STRING_SIZE, 'x');
    EXPECT_STREQ(ka_qmz_routing_bitmap_to_string(exact.data(), top), "0x8000000000000000000000000000000000000000");
    EXPECT_EQ(std::strlen(exact.data()) + 1, exact.size());

    const uint32_t words[] = {0xdeadbeef, 0, 0x12};
    char text[ka_qmz_hex_string_size(3)];
    EXPECT_STREQ(ka_qmz_words_to_hex_string(text, words, 3), "0x0000001200000000deadbeef");
    EXPECT_EQ(ka_qmz_words_to_hex_string(nullptr, words, 3), nullptr);
}

TEST(PipeDump, FormatBitsPerPixelComeFromTheFormatTable)
{
    EXPECT_EQ(ka_cipr_format_get_bpp(FourCC("NV12")), 12u);
    LogCapture log;
    EXPECT_EQ(ka_cipr_format_get_bpp(FourCC("????")), 0u);
    EXPECT_TRUE(log.Contains("Could not find format with fourcc"));
}

TEST(PipeDump, RecordLinesAndWords)
{
    // Ten bytes: two whole words, the remainder is not written.
    const uint8_t payload[10] = {0x01, 0x02, 0x03, 0x04, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    EXPECT_EQ(Written([](FILE *f) { return ka_pgd_write_info(0x2a, f); }), "::INFO ID 0000002a\n");
    EXPECT_EQ(Written([&](FILE *f) {
                  return ka_pgd_write_buffer("data_in_payload", Address(payload), 0x1000, 10, true, true, f);
              }),
              "::BUFFER data_in_payload HOST_ADDRESS " + Hex64(payload) +
                  " QMZ_ADDRESS 00001000 SIZE 0000000a INPUT\n04030201\nddccbbaa\n");
    EXPECT_EQ(Written([&](FILE *f) {
                  return ka_pgd_write_buffer("data_out_payload", Address(payload), 0x1000, 10, false, false, f);
              }),
              "::BUFFER data_out_payload HOST_ADDRESS " + Hex64(payload) +
                  " QMZ_ADDRESS 00001000 SIZE 0000000a OUTPUT\n");
    EXPECT_EQ(Written([&](FILE *f) { return ka_pgd_write_link("group", 0x1234, 0xdeadbeef, f); }),
              "::LINK group LINK_HOST_ADDRESS 0000000000001234 QMZ_ADDRESS deadbeef\n");

    // Missing arguments write nothing.
    EXPECT_EQ(Written([&](FILE *f) { return ka_pgd_write_buffer("x", Address(payload), 0, 4, true, true, f); },
                      KA_PGD_MISSING_ARGUMENT),
              "");
    EXPECT_EQ(Written([&](FILE *f) { return ka_pgd_write_buffer(nullptr, Address(payload), 1, 4, true, true, f); },
                      KA_PGD_MISSING_ARGUMENT),
              "");
    EXPECT_EQ(Written([](FILE *f) { return ka_pgd_write_link("g", 0, 1, f); }, KA_PGD_MISSING_ARGUMENT), "");
    EXPECT_EQ(ka_pgd_write_info(1, nullptr), KA_PGD_MISSING_ARGUMENT);
    EXPECT_EQ(ka_pgd_close(nullptr), KA_PGD_MISSING_ARGUMENT);
}

TEST(PipeDump, TerminalPayloadByKind)
{
    const uint32_t words[2] = {0x11111111, 0x22222222};
    const ka_pgd_buffer_entry table[] = {{Address(words), 0x3000, 8}, {0, 0x4000, 8}, {Address(words), 0x5000, 0}};

    struct kind_case
    {
        uint32_t type;
        uint32_t address;
        int32_t status;
        const char *record; // null: nothing written
    };
    const kind_case cases[] = {
        {KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN, 0x3000, KA_PGD_OK, "param_cached_in_payload INPUT"},
        {KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_OUT, 0x3000, KA_PGD_OK, "param_cached_out_payload OUTPUT"},
        {KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN, 0x3000, KA_PGD_OK, "param_spatial_in_payload INPUT"},
        {KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_OUT, 0x3000, KA_PGD_OK, "param_spatial_out_payload OUTPUT"},
        {KA_QMZ_TERMINAL_TYPE_PARAM_SLICED_IN, 0x3000, KA_PGD_OK, "param_sliced_in_payload INPUT"},
        {KA_QMZ_TERMINAL_TYPE_PARAM_SLICED_OUT, 0x3000, KA_PGD_OK, "param_sliced_out_payload OUTPUT"},
        {KA_QMZ_TERMINAL_TYPE_PROGRAM, 0x3000, KA_PGD_OK, "program_payload INPUT"},
        {KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT, 0x3000, KA_PGD_OK, "program_contron_init_payload INPUT"},
        {KA_QMZ_TERMINAL_TYPE_PARAM_STREAM, 0x3000, KA_PGD_OK, nullptr},
        {KA_QMZ_TERMINAL_TYPE_STATE_IN, 0x3000, KA_PGD_OK, nullptr},
        {13, 0x3000, KA_PGD_OK, nullptr},
        {KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN, 0, KA_PGD_OK, nullptr},
        {KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN, 0x9000, KA_PGD_NO_PAYLOAD, nullptr},
        {KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN, 0x4000, KA_PGD_MISSING_ARGUMENT, nullptr},
        {KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN, 0x5000, KA_PGD_NO_PAYLOAD, nullptr},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " address " << c.address);
        alignas(8) uint8_t record[40] = {};
        std::memcpy(record, &c.type, 4);
        std::memcpy(record + 24, &c.address, 4);
        const auto *terminal = reinterpret_cast<const ka_qmz_terminal *>(record);
        std::string text =
            Written([&](FILE *f) { return ka_pgd_write_terminal_payload("pg", terminal, table, 3, f); }, c.status);
        if (c.record == nullptr)
        {
            EXPECT_EQ(text, "");
            continue;
        }
        std::string name(c.record, std::strchr(c.record, ' '));
        std::string direction(std::strchr(c.record, ' ') + 1);
        EXPECT_EQ(text, "::BUFFER " + name + " HOST_ADDRESS " + Hex64(words) + " QMZ_ADDRESS 00003000 SIZE 00000008 " +
                            direction + "\n11111111\n22222222\n::LINK pg LINK_HOST_ADDRESS " + Hex64(record + 24) +
                            " QMZ_ADDRESS 00003000\n");
    }

    // An empty table finds nothing.
    alignas(8) uint8_t record[40] = {};
    const uint32_t type = KA_QMZ_TERMINAL_TYPE_PROGRAM, address = 0x3000;
    std::memcpy(record, &type, 4);
    std::memcpy(record + 24, &address, 4);
    EXPECT_EQ(Written(
                  [&](FILE *f) {
                      return ka_pgd_write_terminal_payload("pg", reinterpret_cast<ka_qmz_terminal *>(record), table, 0,
                                                           f);
                  },
                  KA_PGD_NO_PAYLOAD),
              "");
}

namespace
{
ka_qmz_manifest_builder_terminal DataTerminal(uint32_t type, uint32_t kernel)
{
    ka_qmz_manifest_builder_terminal t;
    t.type = type;
    t.kernels = {kernel};
    t.format_bitmap = 1ull << 5;
    t.min_fragment_size = {16, 8};
    t.max_fragment_size = {4096, 3072};
    return t;
}

// A process group of a data input, a cached parameter input and a data output, in its own memory.
struct GroupFixture
{
    std::vector<uint8_t> manifest;
    std::vector<uint8_t> block;
    std::vector<uint8_t> memory;
    ka_qmz_process_group *group = nullptr;

    GroupFixture()
    {
        ka_qmz_manifest_description d;
        d.program_group_id = 42;
        ka_qmz_manifest_builder_program first, second;
        first.kernels = {0};
        first.terminal_dependencies = {0, 1};
        second.kernels = {1};
        second.program_dependencies = {0};
        second.terminal_dependencies = {2};
        d.programs = {first, second};
        ka_qmz_manifest_builder_terminal cached;
        cached.type = KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN;
        cached.sections = {{8, 0, 0, 0}};
        d.terminals = {DataTerminal(KA_QMZ_TERMINAL_TYPE_DATA_IN, 0), cached,
                       DataTerminal(KA_QMZ_TERMINAL_TYPE_DATA_OUT, 1)};
        manifest = ka_qmz_manifest_build(d);
        block.assign(40 + 24 * 2 + 32 * 3 + 24 * 2, 0);
        const uint32_t formats[3] = {0, 0, 0};
        auto *param = reinterpret_cast<ka_qmz_program_group_param *>(block.data());
        EXPECT_EQ(ka_qmz_program_group_param_init(param, 2, 3, 1, formats), 0);
        ka_qmz_program_group_param_set_kernel_bitmap(
            param, ka_qmz_kernel_bitmap_set(ka_qmz_kernel_bitmap_create_single(0), 1));
        const auto *m = reinterpret_cast<const ka_qmz_program_group_manifest *>(manifest.data());
        const uint32_t size = ka_qmz_process_group_compute_size(m, param);
        EXPECT_GT(size, 0u);
        memory.assign(size, 0);
        group = ka_qmz_process_group_create(memory.data(), m, param);
        EXPECT_NE(group, nullptr);
    }
};

std::string Words(const void *data, uint32_t size)
{
    std::string text;
    for (uint32_t i = 0; i < size / 4; ++i)
    {
        uint32_t word = 0;
        std::memcpy(&word, static_cast<const uint8_t *>(data) + 4 * i, 4);
        char line[10];
        std::snprintf(line, sizeof(line), "%08x\n", word);
        text += line;
    }
    return text;
}
} // namespace

TEST(PipeDump, ProcessGroupDumpFile)
{
    TempSysRoot root;
    GroupFixture f;
    ASSERT_NE(f.group, nullptr);
    ASSERT_EQ(ka_qmz_process_group_get_terminal_count(f.group), 3);
    ka_qmz_terminal *data_in = ka_qmz_process_group_get_terminal(f.group, 0);
    ka_qmz_terminal *cached = ka_qmz_process_group_get_terminal(f.group, 1);
    ASSERT_EQ(ka_qmz_terminal_get_type(data_in), KA_QMZ_TERMINAL_TYPE_DATA_IN);
    ASSERT_EQ(ka_qmz_terminal_get_type(cached), KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN);
    ka_qmz_terminal_set_buffer(data_in, 0x1000);
    ka_qmz_terminal_set_buffer(cached, 0x2000);
    // The data output has no buffer address: no lines for it.

    const uint8_t frame[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const uint32_t parameters[2] = {0xcafef00d, 0x0badf00d};
    const ka_pgd_buffer_entry table[] = {{Address(frame), 0x1000, 10}, {Address(parameters), 0x2000, 8}};
    const ka_pgd_process_group_desc desc{Address(f.group), 0xDEADBEEF, table, 2};
    const std::string prefix = "C:/ProgramData/Orvex/Camera/dump/pg_dump";
    ASSERT_EQ(ka_pgd_dump_process_group(prefix.c_str(), &desc, 42), KA_PGD_OK);

    const uint32_t size = ka_qmz_process_group_get_size(f.group);
    const auto *in_field = reinterpret_cast<uint8_t *>(ka_qmz_data_terminal_get_frame(data_in)) + 16;
    const auto *cached_field = reinterpret_cast<uint8_t *>(cached) + 24;
    char size_text[9];
    std::snprintf(size_text, sizeof(size_text), "%08x", size);
    const std::string expected =
        "::INFO ID 0000002a\n::BUFFER psys_process_group_ver_0_1 HOST_ADDRESS " + Hex64(f.group) +
        " QMZ_ADDRESS deadbeef SIZE " + size_text + " INPUT\n" + Words(f.group, size) +
        "::BUFFER data_in_payload HOST_ADDRESS " + Hex64(frame) + " QMZ_ADDRESS 00001000 SIZE 0000000a INPUT\n" +
        "04030201\n08070605\n::LINK psys_process_group_ver_0_1 LINK_HOST_ADDRESS " + Hex64(in_field) +
        " QMZ_ADDRESS 00001000\n::BUFFER param_cached_in_payload HOST_ADDRESS " + Hex64(parameters) +
        " QMZ_ADDRESS 00002000 SIZE 00000008 INPUT\ncafef00d\n0badf00d\n"
        "::LINK psys_process_group_ver_0_1 LINK_HOST_ADDRESS " +
        Hex64(cached_field) + " QMZ_ADDRESS 00002000\n";
    EXPECT_EQ(ReadFile(root.Cache() / "pg_dump_42.pgd"), expected);

    // A payload missing from the table leaves its terminal out and the dump still succeeds.
    const ka_pgd_process_group_desc partial{Address(f.group), 0xDEADBEEF, table, 1};
    ASSERT_EQ(ka_pgd_dump_process_group("C:/ProgramData/Orvex/Camera/dump/partial", &partial, 7), KA_PGD_OK);
    const std::string text = ReadFile(root.Cache() / "partial_7.pgd");
    EXPECT_NE(text.find("data_in_payload"), std::string::npos);
    EXPECT_EQ(text.find("param_cached_in_payload"), std::string::npos);

    // A terminal count past the group's terminals.
    const uint8_t count = 4;
    std::memcpy(reinterpret_cast<uint8_t *>(f.group) + offsetof(ka_qmz_process_group, terminal_count), &count, 1);
    EXPECT_EQ(ka_pgd_dump_process_group("C:/ProgramData/Orvex/Camera/dump/short", &desc, 1), KA_PGD_NO_TERMINAL);

    EXPECT_EQ(ka_pgd_dump_process_group(nullptr, &desc, 1), KA_PGD_MISSING_ARGUMENT);
    EXPECT_EQ(ka_pgd_dump_process_group("C:/ProgramData/Orvex/Camera/dump/x", nullptr, 1), KA_PGD_MISSING_ARGUMENT);
    EXPECT_EQ(ka_pgd_dump_process_group("c:/missing/folder/x", &desc, 1), KA_PGD_OPEN_FAILED);
    FILE *file = nullptr;
    EXPECT_EQ(ka_pgd_open("C:/ProgramData/Orvex/Camera/dump/x", 1, nullptr), KA_PGD_MISSING_ARGUMENT);
    EXPECT_EQ(ka_pgd_open(std::string(1100, 'a').c_str(), 1, &file), KA_PGD_OPEN_FAILED);
    EXPECT_EQ(file, nullptr);
}

TEST(PipeDump, LightProcessGroupDumpFile)
{
    TempSysRoot root;
    // Header and table for two terminals, then two cached parameter terminals.
    const uint32_t header = ka_qmz_process_group_light_compute_size(2);
    const uint32_t size = header + 2 * 40;
    std::vector<uint8_t> memory(size, 0);
    auto *light = reinterpret_cast<ka_qmz_process_group_light *>(memory.data());
    ASSERT_EQ(ka_qmz_process_group_light_init(light, size, 2), 0);
    for (uint16_t i = 0; i < 2; ++i)
    {
        const uint16_t offset = static_cast<uint16_t>(header + 40 * i);
        std::memcpy(ka_qmz_process_group_light_get_terminal_offset(light, i), &offset, 2);
        auto *terminal = reinterpret_cast<ka_qmz_terminal *>(memory.data() + offset);
        ASSERT_EQ(ka_qmz_param_terminal_init(terminal, offset, 40, i == 0), 0);
        ka_qmz_terminal_set_buffer(terminal, i == 0 ? 0x100 : 0);
    }
    const uint32_t parameters[1] = {0x01020304};
    const ka_pgd_buffer_entry table[] = {{Address(parameters), 0x100, 4}};
    const ka_pgd_process_group_desc desc{Address(light), 0xDEADBEEF, table, 1};
    ASSERT_EQ(ka_pgd_dump_process_group_light("C:/ProgramData/Orvex/Camera/dump/isys", &desc, 0), KA_PGD_OK);

    char size_text[9];
    std::snprintf(size_text, sizeof(size_text), "%08x", size);
    const std::string expected = "::INFO ID 00000000\n::BUFFER process_group_light HOST_ADDRESS " + Hex64(light) +
                                 " QMZ_ADDRESS deadbeef SIZE " + size_text + " INPUT\n" + Words(light, size) +
                                 "::BUFFER param_cached_in_payload HOST_ADDRESS " + Hex64(parameters) +
                                 " QMZ_ADDRESS 00000100 SIZE 00000004 INPUT\n01020304\n"
                                 "::LINK process_group_light LINK_HOST_ADDRESS " +
                                 Hex64(memory.data() + header + 24) + " QMZ_ADDRESS 00000100\n";
    EXPECT_EQ(ReadFile(root.Cache() / "isys_0.pgd"), expected);

    // A terminal offset outside the group is not followed.
    const uint16_t outside = static_cast<uint16_t>(size);
    std::memcpy(ka_qmz_process_group_light_get_terminal_offset(light, 1), &outside, 2);
    EXPECT_EQ(ka_pgd_dump_process_group_light("C:/ProgramData/Orvex/Camera/dump/bad", &desc, 0), KA_PGD_NO_TERMINAL);
}

TEST(PipeDump, LightGroupOffsetTableOutsideTheGroupIsNotRead)
{
    TempSysRoot root;
    // A group of one terminal whose header puts the offset table far past the group's own bytes.
    const uint32_t size = ka_qmz_process_group_light_compute_size(1) + 40;
    std::vector<uint8_t> memory(size, 0);
    auto *light = reinterpret_cast<ka_qmz_process_group_light *>(memory.data());
    ASSERT_EQ(ka_qmz_process_group_light_init(light, size, 1), 0);
    const uint16_t table_offset = 0x8000;
    std::memcpy(memory.data() + offsetof(ka_qmz_process_group_light, terminal_table_offset), &table_offset, 2);
    const ka_pgd_process_group_desc desc{Address(light), 0xDEADBEEF, nullptr, 0};
    EXPECT_EQ(ka_pgd_dump_process_group_light("C:/ProgramData/Orvex/Camera/dump/table", &desc, 0), KA_PGD_NO_TERMINAL);
}

TEST(PipeDump, LightGroupTerminalWhoseAddressFieldLeavesTheGroupIsNotRead)
{
    TempSysRoot root;
    // The last terminal starts inside the group, but its buffer-address field lies past the group's end.
    const uint32_t header = ka_qmz_process_group_light_compute_size(1);
    const uint32_t size = header + sizeof(ka_qmz_terminal);
    std::vector<uint8_t> memory(size, 0);
    auto *light = reinterpret_cast<ka_qmz_process_group_light *>(memory.data());
    ASSERT_EQ(ka_qmz_process_group_light_init(light, size, 1), 0);
    const uint16_t offset = static_cast<uint16_t>(header);
    std::memcpy(ka_qmz_process_group_light_get_terminal_offset(light, 0), &offset, 2);
    const uint32_t type = KA_QMZ_TERMINAL_TYPE_PARAM_CACHED_IN;
    std::memcpy(memory.data() + offset, &type, sizeof(type));
    const ka_pgd_process_group_desc desc{Address(light), 0xDEADBEEF, nullptr, 0};
    EXPECT_EQ(ka_pgd_dump_process_group_light("C:/ProgramData/Orvex/Camera/dump/field", &desc, 0), KA_PGD_NO_TERMINAL);
}

TEST(PipeDump, RawAndDvsDumps)
{
    TempSysRoot root;
    const char data[] = "raw bytes";
    ASSERT_EQ(ka_dump_to_file("C:/ProgramData/Orvex/Camera/dump/block.bin", data, 9), 0);
    EXPECT_EQ(ReadFile(root.Cache() / "block.bin"), "raw bytes");
    EXPECT_EQ(ka_dump_to_file("C:/ProgramData/Orvex/Camera/dump/none.bin", nullptr, 9), -32);
    EXPECT_EQ(ka_dump_to_file("C:/ProgramData/Orvex/Camera/dump/none.bin", data, 0), -32);
    {
        LogCapture log;
        EXPECT_EQ(ka_dump_to_file("c:/no/such/folder/x.bin", data, 9), -2);
        EXPECT_TRUE(log.Contains("ka_dump_to_file: failed to create file c:/no/such/folder/x.bin"));
    }

    struct dvs_case
    {
        uint8_t index;
        const char *plane;
    };
    const dvs_case planes[] = {{16, "mv_l0"}, {17, "mv_l1"}, {18, "mv_l2"},
                               {23, "fe_l0"}, {24, "fe_l1"}, {25, "fe_l2"}};
    for (const auto &c : planes)
    {
        ASSERT_EQ(ka_dump_dvs_terminal(c.index, 5, data, 3), 0);
        EXPECT_EQ(ReadFile(root.Cache() / (std::string("dvs_") + c.plane + "_bufid_5.bin")), "raw");
    }
    const size_t before = root.CacheFiles().size();
    {
        LogCapture log;
        EXPECT_EQ(ka_dump_dvs_terminal(19, 5, data, 3), -16);
        EXPECT_TRUE(log.Contains("ka_dump_dvs_terminal: Undefined dvs terminal 19"));
    }
    EXPECT_EQ(ka_dump_dvs_terminal(16, 5, nullptr, 3), -32);
    EXPECT_EQ(root.CacheFiles().size(), before);
}
