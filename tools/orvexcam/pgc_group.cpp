/*
 * Builds a program group in host memory, ready for its program-control-init payload to be set up
 * and encoded. The group's description becomes a manifest, the manifest and a parameter block make
 * the process group, and then come the fragment descriptors and the user parameters with their
 * records. Each stage reads the results of the ones before it, so the order is fixed. The returned
 * PgcGroup owns the buffers, while its group pointer leads into one of them, so none may be
 * resized while the group is in use. A stage that fails ends the build with null and a message in
 * the caller's string.
 */
#include "tools/orvexcam/pgc_group.h"

#include "pgc/program_control_init_pg10005.h"
#include "pgc/program_control_init_recdev.h"
#include "pgc/program_control_init_user_params.h"
#include "psys/psys_bytes.h"
#include "psys/psys_manifest.h"
#include "psys/psys_manifest_builder.h"
#include "psys/psys_program_control_init.h"
#include "psys/psys_terminal.h"
#include "sim/psys/sim_psys_manifests.h"
#include "sim/psys/sim_psys_record_groups.h"
#include "sim/psys/sim_psys_stream_groups.h"

#include <cstring>

#include <iterator>

namespace
{
// 20-byte stream records (all words 0: local-buffer source, no length) under kernel keys 1 to 3.
constexpr uint32_t kStreamRecordSize = 20;
// Key 0 is left to the configuration record, so the stream keys start at 1.
constexpr uint32_t kStreamKeys = 3;

// Groups 182 and 183 read fragment records of keys 8 and 34 to 36 (a 64 x 96 fragment of 6 lines in three
// pieces), the flag of key 16 and the band pair of key 40 (2 and 2 lines).
constexpr uint32_t kFixedKeys[] = {8, 16, 34, 35, 36, 40};
// Matches kFixedKeys position by position; the 48-byte records hold the twelve words of
// kFragmentRecord.
constexpr uint32_t kFixedSizes[] = {48, 4, 48, 48, 48, 4};
constexpr uint32_t kFragmentRecord[12] = {64, 96, 0, 2, 0, 3, 0, 4, 10, 0, 0, 6};

bool fixed_group(uint32_t id)
{
    return id == 182 || id == 183;
}

// Groups 196 and 189 read the record-configured device's configuration under key 0 (a 10-bit frame stored in 8,
// two planes, 1920 x 1088) beside the stream records; group 10005 reads the parameter side's marker record, the
// second section of key 42.
constexpr uint32_t kConfigRecord[KA_QMZ_PROGRAM_CONTROL_INIT_RECDEV_CONFIG_WORDS] = {10, 8, 0, 0,    0,    2, 0,
                                                                                     0,  7, 5, 1920, 1088, 0, 0};
// The marker's two words go into the second section, whose 8 bytes they fill exactly.
constexpr uint32_t kMarkerSizes[2] = {4, 8};

bool configured_group(uint32_t id)
{
    return id == 196 || id == 189;
}

// Groups 185 and 187 read the control devices' sizes and the bank devices' records of the simulated data.
bool stream_group(uint32_t id)
{
    return id == 185 || id == 187;
}

// Each spatial terminal's fragment records name 16 columns of 8 lines; its first record a 640-byte line.
void fill_spatial_terminals(ka_qmz_process_group *group, uint16_t fragments)
{
    for (uint32_t t = 0; t < ka_qmz_process_group_get_terminal_count(group); ++t)
    {
        ka_qmz_terminal *terminal = ka_qmz_process_group_get_terminal_by_manifest_index(group, t);
        if (terminal == nullptr || ka_qmz_terminal_get_type(terminal) != KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN)
            continue;
        // Gives each fragment its own run of columns, stored as four 16-bit values: fragment 0
        // starts at column 0 and fragment 3 at column 48, each 16 wide and 8 high.
        for (uint16_t f = 0; f < fragments; ++f)
        {
            void *entry = ka_qmz_process_group_get_terminal_entry(terminal, f);
            const uint16_t record[4] = {static_cast<uint16_t>(16 * f), 0, 16, 8};
            if (entry != nullptr)
                for (uint32_t i = 0; i < 4; ++i)
                    ka_qmz_bytes::store<uint16_t>(entry, 2 * i, record[i]);
        }
        // This entry belongs to the terminal as a whole, so it is written once, outside the
        // fragment loop.
        void *info = ka_qmz_process_group_get_terminal_info(terminal, 0);
        if (info != nullptr)
            ka_qmz_bytes::store(info, 0, ka_qmz_spatial_section_entry{0, 0, 640, 0});
    }
}

// Writes the records of every fragment.
void fill_fixed_records(PgcGroup &g)
{
    // The records are looked up through the user-parameter block, so it must be built and joined
    // to its data before this runs.
    const void *block = g.userParams.data();
    for (uint32_t f = 0; f < g.fragments; ++f)
        for (uint32_t k = 0; k < std::size(kFixedKeys); ++k)
        {
            uint32_t size = 0;
            // The lookup takes the kernel's position in the descriptor list, not its key: position
            // 1 is key 16. This works because BuildPgcGroup adds the kernels in the order of
            // kFixedKeys.
            auto *at = static_cast<uint8_t *>(ka_qmz_program_control_init_user_params_record(block, k, 0, f, &size));
            if (at == nullptr)
                continue;
            // Key 16 gets the value 1. For key 40 the shift binds before the or, giving 2 + 512 =
            // 514, that is 2 in each of the two low bytes. The other keys take the fragment
            // record, cut at the record's size; at 48 bytes the twelfth word ends exactly on the
            // limit.
            if (kFixedKeys[k] == 16)
                ka_qmz_bytes::store<uint32_t>(at, 0, 1);
            else if (kFixedKeys[k] == 40)
                ka_qmz_bytes::store<uint32_t>(at, 0, 2 | 2 << 8);
            else
                for (uint32_t w = 0; w < 12 && 4 * w + 4 <= size; ++w)
                    ka_qmz_bytes::store<uint32_t>(at, 4 * w, kFragmentRecord[w]);
        }
}
// Writes the configuration record (196, 189), the marker record (10005) or the streaming groups' records of every
// fragment.
void fill_record_group_records(PgcGroup &g, const std::vector<orvex::sim::PsysUserRecord> &records)
{
    for (uint16_t f = 0; f < g.fragments; ++f)
    {
        uint32_t size = 0;
        // Position k in records is also the kernel's position in the block, since the streaming
        // groups' descriptors are made from the same vector in the same order. With no records the
        // loop does nothing.
        for (uint32_t k = 0; k < records.size(); ++k)
        {
            auto *at = static_cast<uint8_t *>(
                ka_qmz_program_control_init_user_params_record(g.userParams.data(), k, 0, f, &size));
            // Stops at the end of the fields or of the record, whichever comes first; bytes beyond
            // the fields keep the zeros they were allocated with.
            for (uint32_t i = 0; at != nullptr && i < records[k].fields.size() && 4 * i + 4 <= size; ++i)
                ka_qmz_bytes::store<uint32_t>(at, 4 * i, records[k].fields[i]);
        }
        if (configured_group(g.id))
        {
            // Position 0 is the configuration record because BuildPgcGroup adds key 0 ahead of the
            // stream keys. A record too small for the whole configuration is left alone.
            void *at = ka_qmz_program_control_init_user_params_record(g.userParams.data(), 0, 0, f, &size);
            if (at != nullptr && size >= sizeof(kConfigRecord))
                std::memcpy(at, kConfigRecord, sizeof(kConfigRecord));
        }
        else if (g.id == 10005)
        {
            // Section 1 is the 8-byte one of kMarkerSizes; section 0 is not written here.
            void *at = ka_qmz_program_control_init_user_params_record(g.userParams.data(), 0, 1, f, &size);
            const uint32_t marker[2] = {KA_QMZ_PROGRAM_CONTROL_INIT_PG10005_MARKER0,
                                        KA_QMZ_PROGRAM_CONTROL_INIT_PG10005_MARKER1};
            if (at != nullptr && size == sizeof(marker))
                std::memcpy(at, marker, sizeof(marker));
        }
    }
}
} // namespace

// Returns the finished group, or null with the reason in error, which is written without a check
// and so must not be null. The frame is cut into fragments side by side, each of full height.
std::unique_ptr<PgcGroup> BuildPgcGroup(uint32_t id, uint16_t width, uint16_t height, uint16_t fragments,
                                        std::string *error)
{
    auto g = std::make_unique<PgcGroup>();
    g->id = id;
    g->fragments = fragments;
    // The record-configured group the device does not serve, then the device's own descriptions.
    ka_qmz_manifest_description d = orvex::sim::PsysRecordGroupDescription(id);
    // A program_group_id of 0 means the source does not describe the group, so the next is asked;
    // the first description found wins.
    if (d.program_group_id == 0)
        d = orvex::sim::PsysStreamGroupDescription(id);
    if (d.program_group_id == 0)
        d = orvex::sim::PsysGroupDescription(id);
    // Zero fragments would divide by zero below, and a frame narrower than the fragment count
    // would give fragments of width 0.
    if (d.program_group_id == 0 || fragments == 0 || width < fragments)
    {
        *error = d.program_group_id == 0 ? "the simulated device does not describe group " + std::to_string(id)
                                         : "bad frame or fragment count";
        return nullptr;
    }
    g->manifest = ka_qmz_manifest_build(d);
    const auto *manifest = reinterpret_cast<const ka_qmz_program_group_manifest *>(g->manifest.data());
    // The emptiness test comes first, so that the validity check is not handed a manifest without
    // bytes.
    if (g->manifest.empty() || !ka_qmz_manifest_is_valid(manifest))
    {
        *error = "the group's manifest is not valid";
        return nullptr;
    }
    const auto programs = static_cast<uint8_t>(d.programs.size());
    const auto terminals = static_cast<uint8_t>(d.terminals.size());
    // Takes the lowest format each terminal allows: a bitmap of 0x28 gives format 3. A bitmap of 0
    // is skipped, since counting its trailing zeros is undefined, and the terminal stays at 0.
    std::vector<uint32_t> formats(terminals, 0);
    for (uint32_t t = 0; t < terminals; ++t)
        if (d.terminals[t].format_bitmap != 0)
            formats[t] = static_cast<uint32_t>(__builtin_ctzll(d.terminals[t].format_bitmap));
    g->param.assign(ka_qmz_program_group_param_get_size(programs, terminals, fragments), 0);
    auto *block = reinterpret_cast<ka_qmz_program_group_param *>(g->param.data());
    if (ka_qmz_program_group_param_init(block, programs, terminals, fragments, formats.data()) != 0)
    {
        *error = "the parameter block cannot be laid out";
        return nullptr;
    }
    // The union of the programs' kernels, so each kernel that the description names is enabled.
    ka_qmz_kernel_bitmap enabled{};
    for (const ka_qmz_manifest_builder_program &p : d.programs)
        for (uint32_t k : p.kernels)
            enabled = ka_qmz_kernel_bitmap_set(enabled, k);
    ka_qmz_program_group_param_set_kernel_bitmap(block, enabled);
    // Terminals without a format carry no frame and keep what the block's initialisation wrote.
    for (uint32_t t = 0; t < terminals; ++t)
    {
        if (d.terminals[t].format_bitmap == 0)
            continue;
        ka_qmz_terminal_param *param = ka_qmz_program_group_param_get_terminal_param(block, t);
        ka_qmz_terminal_param_set_frame_size(param, width, height);
        // Two bytes per pixel whatever the bit depth: a width of 1920 gives a stride of 3840.
        KA_QMZ_STORE(uint32_t, param, ka_qmz_terminal_param, stride, uint32_t{width} * 2);
        // Terminal 0 is given 10 bits whatever its format, and so is a terminal in the raw format;
        // the others get 8.
        KA_QMZ_STORE(uint8_t, param, ka_qmz_terminal_param, bits_per_pixel,
                     t == 0 || formats[t] == orvex::sim::kPsysFormatRaw10Grbg ? 10 : 8);
    }
    g->memory.assign(ka_qmz_process_group_compute_size(manifest, block), 0);
    // The process group is created inside g->memory; a computed size of 0 leaves no room for it
    // and takes the error path.
    g->group = g->memory.empty() ? nullptr : ka_qmz_process_group_create(g->memory.data(), manifest, block);
    if (g->group == nullptr)
    {
        *error = "the process group cannot be made";
        return nullptr;
    }
    for (uint32_t t = 0; t < ka_qmz_process_group_get_terminal_count(g->group); ++t)
    {
        ka_qmz_terminal *terminal = ka_qmz_process_group_get_terminal_by_manifest_index(g->group, t);
        if (terminal == nullptr || !ka_qmz_terminal_is_data(terminal))
            continue;
        for (uint32_t f = 0; f < fragments; ++f)
        {
            ka_qmz_fragment_descriptor *record = ka_qmz_data_terminal_get_fragment(terminal, f);
            if (record == nullptr)
                continue;
            // The descriptor is loaded whole, changed in four fields and stored back, so its other
            // fields survive.
            ka_qmz_fragment_descriptor r = ka_qmz_bytes::load<ka_qmz_fragment_descriptor>(record, 0);
            // For 1920 columns in four fragments each is 480 wide, starting at 0, 480, 960 and
            // 1440. Both divisions round down.
            r.width = static_cast<uint16_t>(width / fragments);
            r.height = height;
            r.x = static_cast<uint16_t>(f * width / fragments);
            r.y = 0;
            ka_qmz_bytes::store(record, 0, r);
        }
    }
    g->controlTerminal = ka_qmz_process_group_find_terminal(g->group, KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT);

    // The streaming descriptors below keep the addresses of these records' sizes, so the vector
    // must live, unchanged, until the user parameters are built.
    const std::vector<orvex::sim::PsysUserRecord> records = orvex::sim::PsysStreamGroupRecords(id);
    // Indexed by key: 0 is the configuration record, 1 to 3 are the stream records.
    const uint32_t sizes[kStreamKeys + 1] = {sizeof(kConfigRecord), kStreamRecordSize, kStreamRecordSize,
                                             kStreamRecordSize};
    // Each descriptor is a key, a number of sections and a pointer to their sizes. The order of
    // adding fixes the positions by which the fill functions find the records.
    std::vector<ka_qmz_program_control_init_user_kernel_desc> kernels;
    if (fixed_group(id))
        for (uint32_t k = 0; k < std::size(kFixedKeys); ++k)
            kernels.push_back({kFixedKeys[k], 1, &kFixedSizes[k]});
    else if (id == 10005)
        kernels = {{KA_QMZ_PROGRAM_CONTROL_INIT_PG10005_MARKER_KEY, 2, kMarkerSizes}};
    else if (stream_group(id))
        for (const orvex::sim::PsysUserRecord &r : records)
            kernels.push_back({r.key, 1, &r.size});
    else
    {
        if (configured_group(id))
            kernels.push_back({0, 1, &sizes[0]});
        for (uint32_t k = 1; k <= kStreamKeys; ++k)
            kernels.push_back({k, 1, &sizes[k]});
    }
    const auto count = static_cast<uint32_t>(kernels.size());
    // Both buffers are sized from the same descriptors that the build is given. They start at
    // zero, so a record that no fill function writes reads as zeros.
    g->userParams.assign(ka_qmz_program_control_init_user_params_size_of(kernels.data(), count), 0);
    g->userData.assign(ka_qmz_program_control_init_user_params_data_size(kernels.data(), count, fragments), 0);
    if (ka_qmz_program_control_init_user_params_build(g->userParams.data(), static_cast<uint32_t>(g->userParams.size()),
                                                      kernels.data(), count, fragments) != 0 ||
        ka_qmz_program_control_init_user_params_set_data(g->userParams.data(), g->userData.data(),
                                                         static_cast<uint32_t>(g->userData.size())) != 0)
    {
        *error = "the user parameters cannot be laid out";
        return nullptr;
    }
    // The records are written last, when the terminals exist and the block can already locate its
    // data.
    if (fixed_group(id) || stream_group(id))
        fill_spatial_terminals(g->group, fragments);
    if (fixed_group(id))
        fill_fixed_records(*g);
    // Called for each group, but it writes only where there are streaming records or the id is
    // 196, 189 or 10005.
    fill_record_group_records(*g, records);
    return g;
}
