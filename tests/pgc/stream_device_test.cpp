/*
 * Tests the stream module in its three instances, then briefly a second module. The chain starts
 * at the terminals, whose format and flag decide which sections and control values an instance
 * gets, goes on to set-up, which records the layout, and ends at the encoder, which walks the
 * sections with a cursor and fills the payload. The parts are tested on their own in between: the
 * record check, the writers of the configuration block, the frame origin and the DMA sets.
 * Encoding depends on a finished layout, so each encode test lays out its group first, and canary
 * bytes reveal writes past the sections.
 */
#include "pgc_device_harness.h"

#include "pgc/program_control_init_pg188.h"
#include "pgc/program_control_init_stream.h"

#include <algorithm>
#include <vector>

using namespace pgc_test;

namespace
{

class StreamDevice : public DeviceModule
{
  protected:
    // Terminal 0 unused by the module; terminals 1 to 3 are the instances' terminals.
    static std::vector<terminal_spec> terminals(uint32_t format, uint8_t flag, uint8_t bits = 8)
    {
        std::vector<terminal_spec> t;
        // All four terminals get the same format, flag and size, so the choice of instance doesn't
        // change what the module reads from its terminal.
        for (int i = 0; i < 4; ++i)
        {
            terminal_spec s = sized_terminal(format, 1920, 1080, 4096);
            s.format_flag = flag;
            s.bits = bits;
            t.push_back(s);
        }
        return t;
    }
    // Instance i uses terminal i + 1 and bank entries from 5 + 6i on, so the first entries are 5,
    // 11 and 17. The spacing of six matches the six DMA sets of an instance and keeps the
    // instances apart in the bank.
    static ka_qmz_program_control_init_stream_args args_of(uint32_t instance)
    {
        return {static_cast<uint8_t>(instance + 1), instance, static_cast<uint16_t>(5 + 6 * instance), true};
    }
};

// One expected layout. The section and control counts are also the capacities the group is built
// with, so set-up has to succeed without an entry to spare.
struct layout_case
{
    uint32_t instance;
    uint8_t flag;
    uint32_t size;
    uint8_t sections;
    uint16_t controls;
};

TEST_F(StreamDevice, InstanceLayoutsSizesAndEntries)
{
    // For instances 0 and 1 the flag adds six sections of 4 bytes: 916 + 24 = 940 and 1064 + 24 =
    // 1088. Instance 2 has no such sections, so its two rows are equal.
    const layout_case cases[] = {
        {0, 0, 916, 11, 13},  {0, 1, 940, 17, 13}, {1, 0, 1064, 13, 12},
        {1, 1, 1088, 19, 12}, {2, 0, 1064, 13, 4}, {2, 1, 1064, 13, 4},
    };
    for (const layout_case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "instance " << c.instance << " flag " << int(c.flag));
        const auto args = args_of(c.instance);
        group_fixture f(device_group(terminals(5, c.flag), c.sections, c.controls));
        const terminal_view view = lay_out(f, ka_qmz_program_control_init_stream_module, &args);
        EXPECT_EQ(view.stride, c.size);
        // The size function works from plain arguments, without a group. It must give the same
        // total as the sections that set-up added, because both describe one payload.
        EXPECT_EQ(ka_qmz_program_control_init_stream_payload_size(
                      c.instance, c.flag, 2, 6, ka_qmz_program_control_init_stream_block_a(c.instance),
                      ka_qmz_program_control_init_stream_block_b(c.instance)),
                  c.size);
        ASSERT_EQ(view.processes.size(), 1u);
        const process_view &p = view.processes[0];
        EXPECT_EQ(p.filled, c.sections);
        // Bank sections: index is the first entry, compact parts 0-3, then the part-8 record.
        const uint32_t bank = c.instance == 0 ? 6 : 8;
        for (uint32_t b = 0; b < 4; ++b)
        {
            EXPECT_EQ(p.sections[bank + b].kind, 6);
            EXPECT_EQ(p.sections[bank + b].index, args.first_entry);
            EXPECT_EQ(p.sections[bank + b].part, b);
        }
        EXPECT_EQ(p.sections[bank + 4].part, 8);
        EXPECT_EQ(p.sections[bank + 4].index, 3 + c.instance);
        EXPECT_EQ(p.sections[bank + 4].size, 12);
        // Without the six extra sections the bank ends the list, at 6 + 5 = 11 or 8 + 5 = 13
        // sections, and there is nothing more to read. With them, the index goes up by one between
        // the first and the fourth.
        if (c.sections > bank + 5)
        {
            EXPECT_EQ(p.sections[bank + 5].kind, 16);
            EXPECT_EQ(p.sections[bank + 5].index, 18 + 3 * c.instance);
            EXPECT_EQ(p.sections[bank + 8].index, 19 + 3 * c.instance);
        }
        EXPECT_EQ(p.controls[3].value, 4 + c.instance);
        // Instance 2 has four control entries, so controls[3] above is its last and there is none
        // that depends on the flag. For the others the last entry keeps its place when the flag is
        // clear, but is marked empty with mask 0, so the number of entries doesn't change with the
        // flag.
        if (c.instance != 2)
        {
            const ka_qmz_program_control_init_control_entry &last = p.controls[c.controls - 1];
            EXPECT_EQ(last.kind, c.flag != 0 ? 16 : KA_QMZ_PROGRAM_CONTROL_INIT_EMPTY_KIND);
            EXPECT_EQ(last.mask, c.flag != 0 ? 7 : 0);
            EXPECT_EQ(last.terminal_id, c.flag != 0 ? c.instance + 1 : 0);
        }
    }
}

TEST_F(StreamDevice, TooSmallCapacityFailsSetUp)
{
    const auto args = args_of(0);
    // Instance 0 without the flag needs 11 sections and 13 control entries. Each of the two groups
    // is one short in one number and exact in the other, so each limit is tested by itself.
    group_fixture sections(device_group(terminals(5, 0), 10, 13));
    use(ka_qmz_program_control_init_stream_module, &args);
    EXPECT_EQ(ka_qmz_program_control_init_setup(sections.group(), sections.control_terminal()), 1);
    group_fixture controls(device_group(terminals(5, 0), 11, 12));
    EXPECT_EQ(ka_qmz_program_control_init_setup(controls.group(), controls.control_terminal()), 1);
}

TEST_F(StreamDevice, PlaneCountValues)
{
    // v2 and v4 are the plane count less one, while v1 stops at 1. Three planes therefore give 1,
    // 2, 2, and that row is the one that tells v1 from the others.
    struct plane_case
    {
        uint32_t format;
        uint16_t v1, v2, v4;
    };
    // Formats 14, 5 and 3 carry one, two and three planes.
    const plane_case cases[] = {{14, 0, 0, 0}, {5, 1, 1, 1}, {3, 1, 2, 2}};
    for (const plane_case &c : cases)
    {
        SCOPED_TRACE(c.format);
        group_fixture f(device_group(terminals(c.format, 0), 11, 13));
        const auto args = args_of(0);
        const terminal_view view = lay_out(f, ka_qmz_program_control_init_stream_module, &args);
        EXPECT_EQ(view.processes[0].controls[1].value, c.v1);
        EXPECT_EQ(view.processes[0].controls[2].value, c.v2);
        EXPECT_EQ(view.processes[0].controls[4].value, c.v4);
    }
}

TEST_F(StreamDevice, TrailingEntriesFollowPlanesAndFormat)
{
    // The calls below return 8, the number of entries written, so this array has no place to
    // spare.
    ka_qmz_program_control_init_control_entry e[8];
    const uint32_t *ids = ka_qmz_program_control_init_stream_ids(0);
    EXPECT_EQ(ka_qmz_program_control_init_stream_frame_entries(e, 1, 3, ids, 14, 1), 8u);
    EXPECT_EQ(e[4].value, 0) << "format 14 counts one plane";
    EXPECT_EQ(e[4].index, 19);
    EXPECT_EQ(e[7].part, 6);
    ka_qmz_program_control_init_stream_frame_entries(e, 1, 3, ids, 3, 1);
    EXPECT_EQ(e[4].value, 1);
    // Part 8 has the same 12 bytes as in the layout test. Part 9 gives size 0 and not an error
    // value.
    EXPECT_EQ(ka_qmz_program_control_init_stream_bank_section_size(2, 6, 5), 768u);
    EXPECT_EQ(ka_qmz_program_control_init_stream_bank_section_size(2, 6, 8), 12u);
    EXPECT_EQ(ka_qmz_program_control_init_stream_bank_section_size(2, 6, 9), 0u);
}

} // namespace

namespace
{

struct record_case
{
    uint32_t instance;
    uint32_t words[5];
    int32_t expected;
};

TEST(StreamRecord, ChecksByInstance)
{
    // Instance 0 refuses a set word 4 but accepts 5000 in word 2. Instances 1 and 2 accept word 4
    // and take word 2 up to 4096 and 1920. In words 0 and 1 the value 1023 is refused, while 1022
    // passes for instance 1. Values on both sides of a limit catch a comparison that is off by
    // one.
    const record_case cases[] = {
        {0, {0, 0, 0, 0, 1}, -1},      {0, {0, 0, 5000, 0, 0}, 0},  {2, {0, 0, 1921, 0, 1}, -1},
        {2, {0, 0, 1920, 0, 1}, 0},    {1, {0, 0, 4096, 0, 1}, 0},  {1, {0, 0, 4097, 0, 1}, -1},
        {0, {1023, 0, 0, 0, 0}, -1},   {1, {1023, 0, 0, 0, 0}, -1}, {2, {0, 1023, 0, 0, 0}, -1},
        {1, {1022, 1022, 0, 0, 0}, 0},
    };
    for (const record_case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "instance " << c.instance << " word 2 " << c.words[2]);
        EXPECT_EQ(ka_qmz_program_control_init_stream_check_record(c.words, sizeof(c.words), c.instance), c.expected);
    }
    // Zeros exceed no limit, so the refusals below come from the length, 16 bytes where five words
    // need 20, and from the null pointer.
    const uint32_t ok[5] = {};
    EXPECT_EQ(ka_qmz_program_control_init_stream_check_record(ok, 16, 1), -1) << "shorter than the words read";
    EXPECT_EQ(ka_qmz_program_control_init_stream_check_record(nullptr, 20, 1), -1);
}

// The configuration block's writers each fill their own words; together with the words no writer names (left 0)
// they cover the block once.
TEST(StreamConfigWriters, EachFillsItsOwnWords)
{
    constexpr uint32_t kWords = KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_CONFIG_WORDS;
    // A word counts as written when it no longer holds this pattern, so the inputs must not make a
    // writer produce 0xDEADBEEF itself.
    constexpr uint32_t kUnset = 0xDEADBEEF;
    ka_qmz_program_control_init_frame_desc frame{};
    frame.frame_format = 5;
    frame.stride = 4096;
    frame.fragment_width = 1920;
    frame.fragment_height = 1080;
    frame.format_bytes[1] = 8;
    // The link writer leaves its words alone for an unconnected frame, so the connection has to be
    // set for words 56 and 57 to show up.
    frame.connection_type = 1;
    frame.link_id = 3;
    frame.line_value = 5;
    const uint32_t record[5] = {4, 8, 100, 7, 1};
    using writer = void (*)(uint32_t *, const ka_qmz_program_control_init_frame_desc &, const uint32_t *);
    const struct
    {
        const char *name;
        writer write;
        std::vector<uint32_t> words;
    } cases[] = {
        {"header",
         [](uint32_t *w, const ka_qmz_program_control_init_frame_desc &, const uint32_t *r) {
             ka_qmz_program_control_init_stream_set_header(w, 1, r, 0x3350250);
         },
         {0, 1, 6, 7, 8}},
        {"geometry",
         [](uint32_t *w, const ka_qmz_program_control_init_frame_desc &f, const uint32_t *r) {
             ka_qmz_program_control_init_stream_set_geometry(w, f, r);
         },
         {2, 3, 4, 5}},
        {"tables",
         [](uint32_t *w, const ka_qmz_program_control_init_frame_desc &, const uint32_t *r) {
             ka_qmz_program_control_init_stream_set_tables(w, 1, r);
         },
         {9, 10, 11, 12, 13, 14, 15, 16, 17}},
        {"target",
         [](uint32_t *w, const ka_qmz_program_control_init_frame_desc &, const uint32_t *) {
             ka_qmz_program_control_init_stream_set_target(w, 1);
         },
         {18, 19, 20}},
        {"buffers",
         [](uint32_t *w, const ka_qmz_program_control_init_frame_desc &, const uint32_t *) {
             ka_qmz_program_control_init_stream_set_buffers(w, 1, 0x1e6000, 2, 0, 8);
         },
         {21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 33}},
        {"strides",
         [](uint32_t *w, const ka_qmz_program_control_init_frame_desc &f, const uint32_t *) {
             ka_qmz_program_control_init_stream_set_strides(w, f, 0);
         },
         {37, 38}},
        {"bank addresses",
         [](uint32_t *w, const ka_qmz_program_control_init_frame_desc &, const uint32_t *) {
             ka_qmz_program_control_init_stream_set_bank_addresses(w, 9, 2);
         },
         {39, 40, 41, 42, 43, 44, 45, 46, 50, 51, 52, 53}},
        {"index",
         [](uint32_t *w, const ka_qmz_program_control_init_frame_desc &, const uint32_t *) {
             ka_qmz_program_control_init_stream_set_index(w, 1);
         },
         {54, 55}},
        {"link",
         [](uint32_t *w, const ka_qmz_program_control_init_frame_desc &f, const uint32_t *) {
             ka_qmz_program_control_init_stream_set_link(w, f);
         },
         {56, 57}},
    };
    // Counts the writers of each word over the whole table. A count of 2 would mean that two
    // writers overlap and the block depends on their order.
    std::vector<uint32_t> owner(kWords, 0);
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each writer gets a fresh block, or words left by the one before would be taken for its
        // own.
        std::vector<uint32_t> config(kWords, kUnset);
        c.write(config.data(), frame, record);
        std::vector<uint32_t> written;
        for (uint32_t i = 0; i < kWords; ++i)
            if (config[i] != kUnset)
            {
                written.push_back(i);
                ++owner[i];
            }
        EXPECT_EQ(written, c.words);
    }
    // No writer fills these seven words. A writer that starts to fill one of them needs the word
    // added to its row and removed from here.
    const std::vector<uint32_t> unnamed = {32, 34, 35, 36, 47, 48, 49};
    for (uint32_t i = 0; i < kWords; ++i)
    {
        const bool left = std::find(unnamed.begin(), unnamed.end(), i) != unnamed.end();
        EXPECT_EQ(owner[i], left ? 0u : 1u) << "word " << i;
    }

    std::vector<uint32_t> config(kWords, 0);
    ka_qmz_program_control_init_stream_set_index(config.data(), 2);
    // Instance 2 gives (8 + 128) << 20 = 0x8800000; each instance adds 64 before the shift.
    EXPECT_EQ(config[55], (8u + 64 * 2) << 20);
    ka_qmz_program_control_init_stream_set_link(config.data(), frame);
    // Link 3 gives 3 x 4 + 8192 = 8204, so links are 4 apart.
    EXPECT_EQ(config[56], 3u * 4 + 8192);
    EXPECT_EQ(config[57], 5u | 0x30000);
    frame.connection_type = 0;
    std::vector<uint32_t> unlinked(kWords, kUnset);
    ka_qmz_program_control_init_stream_set_link(unlinked.data(), frame);
    EXPECT_EQ(unlinked[56], kUnset) << "an unconnected frame leaves the link words";
}

TEST(StreamRecord, FrameOriginByBitDepth)
{
    ka_qmz_program_control_init_frame_desc frame{};
    frame.frame_format = 5;
    frame.frame_base = 0x10000;
    frame.stride = 4096;
    frame.fragment_column = 130;
    frame.fragment_line = 2;
    frame.format_bytes[1] = 8;
    EXPECT_EQ(ka_qmz_program_control_init_stream_elements_per_word(8), 64u);
    EXPECT_EQ(ka_qmz_program_control_init_stream_frame_origin(frame), 0x10000u + 128 + 8192);
    // A 64-byte word has 512 bits, room for 42 elements of 12 bits with 8 bits unused. Column 84
    // is 2 x 42 and so gives the same 128 bytes as column 130 does at 8 bits.
    frame.format_bytes[1] = 12;
    frame.fragment_column = 84;
    EXPECT_EQ(ka_qmz_program_control_init_stream_elements_per_word(12), 42u);
    EXPECT_EQ(ka_qmz_program_control_init_stream_frame_origin(frame), 0x10000u + 128 + 8192);

    // Set 2 carries F0; set 0's copies start at the local buffer and one block after it.
    frame.format_bytes[1] = 8;
    frame.fragment_column = 130;
    ka_qmz_program_control_init_dma_set sets[6];
    const uint32_t base =
        ka_qmz_program_control_init_stream_local_base(ka_qmz_program_control_init_stream_local_buffer(0));
    EXPECT_EQ(base, 0x1e0000u);
    ka_qmz_program_control_init_stream_dma_sets(frame, base, sets, ka_qmz_program_control_init_stream_ids(0), 0x32f9004,
                                                0, 0);
    EXPECT_EQ(sets[2].region_a[0], 0x10000u + 128 + 8192);
    EXPECT_EQ(sets[2].region_b[0], 0x10000u + 128 + 8192);
    EXPECT_EQ(sets[0].region_a[0], 0x1e0000u);
    EXPECT_EQ(sets[0].region_b[0], 0x1e0000u + 4096);
    EXPECT_EQ(sets[0].transfer[6], 0x32f9004u);
    EXPECT_EQ(sets[4].region_a[0], 0u);
    // No base is found for this buffer, which is reported as 0.
    EXPECT_EQ(ka_qmz_program_control_init_stream_local_base({53, 100, 4}), 0u);
}

} // namespace

namespace
{

// Calls the stream encoder straight on a laid-out group with five record words passed by hand, and
// keeps status, attribute and payload for the tests to compare.
class StreamEncode : public StreamDevice
{
  protected:
    struct run
    {
        int32_t status;
        uint8_t attribute;
        std::vector<uint8_t> block;
        terminal_view view;
    };
    static run encode(uint32_t instance, uint32_t format, uint8_t flag, const uint32_t words[5])
    {
        const auto args = args_of(instance);
        // These are the section counts from the layout test: 11 or 17 for instance 0, 13 or 19 for
        // instance 1, and 13 for instance 2. The 13 control entries are enough for all three.
        const uint8_t capacity = instance == 0 ? (flag ? 17 : 11) : (instance == 1 && flag ? 19 : 13);
        group_fixture f(device_group(terminals(format, flag), capacity, 13));
        // The group f is destroyed when encode returns, so what a test reads later has to travel
        // in the run.
        run r{};
        r.view = lay_out(f, ka_qmz_program_control_init_stream_module, &args);
        // The 64 extra canary bytes let a write just past the sections land inside the vector,
        // where the tests can see it.
        r.block.assign(r.view.stride + 64, kCanary);
        ka_qmz_program_control_init_frame_desc frame{};
        // This has to be EXPECT: the fatal ASSERT form returns without a value and doesn't compile
        // in a function that returns run.
        EXPECT_EQ(ka_qmz_program_control_init_fill_frame_desc(&frame, f.group(), instance + 1, 0), 0);
        ka_qmz_program_control_init_cursor cursor{};
        // The cursor takes its start and section count from the descriptor, so it has to be set up
        // after lay_out has filled that in.
        ka_qmz_program_control_init_cursor_init(&cursor, desc_of(f));
        r.status = ka_qmz_program_control_init_stream_encode(instance, frame, words, 20, cursor, r.block.data(),
                                                             args.first_entry, &r.attribute);
        return r;
    }
};

TEST_F(StreamEncode, AttributesAndWritesInsideSections)
{
    struct encode_case
    {
        uint32_t instance, format;
        uint8_t flag, attribute;
    };
    const uint32_t words[5] = {4, 8, 100, 7, 0};
    // Bit 0 of the attribute is set in all rows. Bit 1 joins it when the flag is on and the
    // instance has frame-record sections, so instance 2 gives 1 even with the flag.
    const encode_case cases[] = {{0, 5, 0, 1}, {0, 5, 1, 3}, {1, 7, 1, 3}, {2, 5, 1, 1}, {1, 3, 0, 1}, {2, 14, 0, 1}};
    for (const encode_case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "instance " << c.instance << " format " << c.format);
        const run r = encode(c.instance, c.format, c.flag, words);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.attribute, c.attribute);
        for (uint32_t i = r.view.stride; i < r.block.size(); ++i)
            ASSERT_EQ(r.block[i], kCanary) << "byte " << i << " past the sections";
        // The configuration block starts 8 bytes after the program's base. Its word 0 is record
        // word 2 in units of 32, rounded up: (100 + 31) / 32 = 4. Word 55 ties the block to the
        // instance; for instance 1 it is 72 << 20.
        const uint32_t config = r.view.processes[0].base_offset + 8;
        EXPECT_EQ(DeviceModule::word(r.block.data(), config), (100u + 31) / 32);
        EXPECT_EQ(DeviceModule::word(r.block.data(), config + 4 * 55), (8u + 64 * c.instance) << 20);
    }
}

TEST_F(StreamEncode, FrameRecordsWithoutLayoutAreWrittenZero)
{
    const uint32_t words[5] = {};
    // Format 3 with the flag on is not a failure: the status is 0 and the attribute still has bit
    // 1. The sections exist, so the encoder has to write zeros into them, or they would keep
    // whatever the payload held before.
    const run r = encode(0, 3, 1, words);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.attribute, 3);
    // The six 4-byte frame-record sections are the last 24 bytes.
    for (uint32_t i = r.view.stride - 24; i < r.view.stride; ++i)
        EXPECT_EQ(r.block[i], 0) << i;
    // With format 5 the same place holds real values. The first record is 0x14030029 and the
    // second, 4 bytes on, is 0x800000.
    const run five = encode(0, 5, 1, words);
    EXPECT_EQ(DeviceModule::word(five.block.data(), five.view.stride - 24), 1u | 5u << 3 | 3u << 16 | 10u << 25);
    EXPECT_EQ(DeviceModule::word(five.block.data(), five.view.stride - 20), 8u << 20);
}

TEST_F(StreamEncode, RefusedRecordWritesNothing)
{
    // A set word 4 is what the record check refuses for instance 0. Its -1 comes out of the
    // encoder as 1, and the check has to come before the first write for the block to stay as it
    // was.
    const uint32_t words[5] = {0, 0, 0, 0, 1};
    const run r = encode(0, 5, 0, words);
    EXPECT_EQ(r.status, 1);
    for (uint8_t b : r.block)
        ASSERT_EQ(b, kCanary);
}

} // namespace

namespace
{

// Adds nothing to DeviceModule; the separate class gives these tests a suite name of their own.
class Pg188Program3 : public DeviceModule
{
};

TEST_F(Pg188Program3, WritesOnlyInsideItsSections)
{
    // The last argument asks for two fragments, and the loop below encodes both of them against
    // the same layout.
    group_fixture f(device_group({sized_terminal(5, 1920, 1080, 4096)}, 20, 4, 2));
    // The module is run without arguments, hence the null pointer here and in encode_direct.
    const terminal_view view = lay_out(f, ka_qmz_program_control_init_pg188_p3_module, nullptr);
    ASSERT_EQ(view.stride, 940u);
    EXPECT_EQ(view.processes[0].device_id, 0x700);
    EXPECT_EQ(view.processes[0].controls[3].kind, 5);
    EXPECT_EQ(view.processes[0].controls[3].index, 7);
    for (uint16_t fragment = 0; fragment < 2; ++fragment)
    {
        const direct_run run = encode_direct(f, ka_qmz_program_control_init_pg188_p3_module, nullptr, fragment);
        EXPECT_EQ(run.status, 0);
        // The encoder has to take all 20 sections that were laid out. A different number would
        // mean that set-up and encoder disagree about the list, and later sections would be
        // written at wrong offsets.
        EXPECT_EQ(run.sections_taken, 20u);
        EXPECT_TRUE(nothing_past(run, view.stride));
    }
    EXPECT_EQ(ka_qmz_program_control_init_pg188_p3_bank_section_size(1, 3, 1), 96u);
}

} // namespace
