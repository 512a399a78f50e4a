// The program-control-init payload walkers over a terminal whose bytes the device may have written: a process
// group is made once from the sample group with every kind of terminal, and for each input its
// program-control-init terminal is overwritten with the input's bytes. The setup, sizing and encoding walkers and
// the process-descriptor walk then run over it; every list they hand out must lie inside the terminal.
#include <cstring>
#include <vector>

#include "psys_fuzz.h"

namespace
{
// Used both to size the parameter block and to initialise it, so the two agree.
constexpr uint16_t kFragments = 3;

// Holds the terminal as an offset rather than a pointer, so that a copy of the group finds the
// terminal in its own memory. The blocks are vectors of 64-bit words to give the structures laid
// over them 8-byte alignment.
struct Group
{
    std::vector<uint8_t> manifest;
    std::vector<uint64_t> block;
    std::vector<uint64_t> memory;
    size_t terminalOffset = 0;
    size_t terminalSize = 0;
};

Group MakeGroup()
{
    Group g;
    g.manifest = ka_qmz_manifest_build(psys_test::full_group());
    auto *manifest = reinterpret_cast<ka_qmz_program_group_manifest *>(g.manifest.data());
    const uint8_t programs = ka_qmz_manifest_get_program_count(manifest);
    const uint8_t terminals = ka_qmz_manifest_get_terminal_count(manifest);
    std::vector<uint32_t> formats(terminals, 0);
    // Rounds the byte size up to whole words with at least one byte to spare: 100 bytes give 13
    // words, and so do 96.
    g.block.assign(ka_qmz_program_group_param_get_size(programs, terminals, kFragments) / 8 + 1, 0);
    auto *param = reinterpret_cast<ka_qmz_program_group_param *>(g.block.data());
    ka_qmz_program_group_param_init(param, programs, terminals, kFragments, formats.data());
    // The bitmap goes in before the group's size is computed, because that computation reads this
    // block.
    ka_qmz_program_group_param_set_kernel_bitmap(param, ka_qmz_manifest_get_kernel_bitmap(manifest));
    g.memory.assign(ka_qmz_process_group_compute_size(manifest, param) / 8 + 1, 0);
    ka_qmz_process_group *group = ka_qmz_process_group_create(g.memory.data(), manifest, param);
    ka_qmz_terminal *t = group == nullptr
                             ? nullptr
                             : ka_qmz_process_group_find_terminal(group, KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT);
    // Without this terminal there is nothing to overwrite, so the run ends here instead of passing
    // on every input.
    if (t == nullptr)
    {
        std::fprintf(stderr, "the sample group has no program-control-init terminal\n");
        std::abort();
    }
    g.terminalOffset =
        static_cast<size_t>(reinterpret_cast<uint8_t *>(t) - reinterpret_cast<uint8_t *>(g.memory.data()));
    g.terminalSize = ka_qmz_terminal_get_size(t);
    return g;
}

// Built on the first call and shared afterwards; it is const, so inputs are applied to a copy.
const Group &Sample()
{
    static const Group group = MakeGroup();
    return group;
}

// Aborts unless the whole record lies within the size the terminal now reports, which the input
// may have changed. A null record passes. In a terminal of 100 bytes, a 16-byte record at offset
// 84 just fits and one at 85 aborts.
void Inside(const void *record, size_t length, const ka_qmz_terminal *terminal)
{
    if (record == nullptr)
        return;
    const auto *begin = reinterpret_cast<const uint8_t *>(terminal);
    const auto *at = static_cast<const uint8_t *>(record);
    if (at < begin || at + length > begin + ka_qmz_terminal_get_size(terminal))
    {
        std::fprintf(stderr, "a walker handed out a record outside its terminal\n");
        std::abort();
    }
}

// Has static storage, so the table registered during initialisation is still there when inputs
// run.
const ka_qmz_program_control_init_handler kHandlers[] = {psys_fuzz::QuietHandler(187)};
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const Group &g = Sample();
    const auto *bytes = reinterpret_cast<const uint8_t *>(g.memory.data()) + g.terminalOffset;
    psys_fuzz::WriteSeedsIfAsked({std::vector<uint8_t>(bytes, bytes + g.terminalSize)}, "terminal_");
    ka_qmz_program_control_init_set_handler_table(kHandlers, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A fresh copy for each input, so bytes written by one input or by the walkers do not carry
    // over to the next.
    Group g = Sample();
    auto *memory = reinterpret_cast<uint8_t *>(g.memory.data());
    // A short input replaces only the front: 10 bytes over a 64-byte terminal leave the sample's
    // last 54. A long one is cut at the terminal's original size, so the neighbouring records keep
    // their bytes.
    std::memcpy(memory + g.terminalOffset, data, std::min(size, g.terminalSize));
    auto *group = reinterpret_cast<ka_qmz_process_group *>(memory);
    // The group's own reader decides whether the terminal still belongs to it.
    ka_qmz_terminal *t = ka_qmz_process_group_find_terminal(group, KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT);
    if (t == nullptr)
        return 0;
    // Stops at the first null descriptor, and after 256 at the latest whatever count the input's
    // bytes suggest.
    for (uint32_t i = 0; i < 256; ++i)
    {
        ka_qmz_program_control_init_process_desc *desc = ka_qmz_program_control_init_get_process_desc(t, i);
        if (desc == nullptr)
            break;
        // The bounds check comes before the accessors below read the descriptor's fields.
        Inside(desc, sizeof(*desc), t);
        psys_fuzz::Read(ka_qmz_program_control_init_process_get_entry_count(desc) +
                        ka_qmz_program_control_init_process_get_section_count(desc) +
                        ka_qmz_program_control_init_process_get_payload_offset(desc) +
                        ka_qmz_program_control_init_process_get_info(desc));
    }
    // Runs before sizing and encoding, in the order of setup, size, encode. Its result is ignored,
    // as a refusal is a fair answer to altered bytes.
    ka_qmz_program_control_init_setup(group, t);
    uint32_t payload = 0;
    if (ka_qmz_program_control_init_payload_size(group, &payload) == 0)
    {
        // The extra byte keeps the vector non-empty for a payload of zero, so that data() still
        // points at real storage.
        std::vector<uint8_t> bytes(payload + 1);
        ka_qmz_program_control_init_encode_fragments(group, nullptr, bytes.data());
    }
    return 0;
}
