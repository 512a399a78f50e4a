#include "pgc/program_control_init_pg189_p0.h"

#include "pgc/program_control_init_banks.h"
#include "pgc/program_control_init_blocks.h"
#include "pgc/program_control_init_recdev.h"

namespace
{

constexpr uint8_t kMask = KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK;

void emit_identifiers(ka_qmz_program_control_init_section_sink &sink, uint8_t device, const uint32_t *list, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        for (uint8_t part = 0; part < 3; ++part)
            ka_qmz_program_control_init_emit_section(sink, 16, device, static_cast<uint8_t>(list[i]), part, 4, kMask);
}

void emit_identifier_controls(ka_qmz_program_control_init_control_sink &sink, uint8_t device, const uint32_t *list,
                              uint32_t n, uint8_t terminal)
{
    for (uint32_t i = 0; i < n; ++i)
        for (uint8_t part = 3; part < 7; ++part)
            ka_qmz_program_control_init_emit_control(
                sink, {16, device, static_cast<uint8_t>(list[i]), part, static_cast<uint16_t>(i), kMask, terminal});
}

uint8_t byte_of(uint32_t v)
{
    return static_cast<uint8_t>(v);
}

} // namespace

void ka_qmz_program_control_init_pg189_p0_emit_sections(ka_qmz_program_control_init_section_sink &sink,
                                                        const uint32_t bank[9], const uint32_t *list_a,
                                                        const uint32_t *list_b, uint32_t n)
{
    ka_qmz_program_control_init_emit_section(sink, 5, 0, 0, 0, KA_QMZ_PROGRAM_CONTROL_INIT_CONTROL_BLOCK_SIZE, kMask);
    ka_qmz_program_control_init_emit_bank_sections(sink, bank[3], bank[5], bank[4] & 0xFFFF);
    ka_qmz_program_control_init_emit_section(sink, 6, byte_of(bank[3]), 2, 8,
                                             KA_QMZ_PROGRAM_CONTROL_INIT_BANK_TAIL_SIZE, kMask);
    ka_qmz_program_control_init_emit_plane_control_sections(sink, 1, 1);
    emit_identifiers(sink, 0, list_a, n);
    emit_identifiers(sink, 1, list_b, n);
    ka_qmz_program_control_init_emit_bank_device_sections(sink, 1, bank[0], bank[2], static_cast<uint16_t>(bank[1]),
                                                          bank[6], bank[8], static_cast<uint16_t>(bank[7]));
}

int32_t ka_qmz_program_control_init_pg189_p0_add_sections(ka_qmz_program_control_init_process_desc *desc,
                                                          const uint32_t bank[9], const uint32_t *list_a,
                                                          const uint32_t *list_b, uint32_t n)
{
    // The caller sizes the descriptor for the module's sections and checks what it laid out; a section past the
    // descriptor's slots is not written, nor anything without a bank record or lists to read.
    if (desc == nullptr || bank == nullptr || ((list_a == nullptr || list_b == nullptr) && n != 0))
        return 0;
    ka_qmz_program_control_init_section_sink sink{desc, 0, 0, 0};
    ka_qmz_program_control_init_pg189_p0_emit_sections(sink, bank, list_a, list_b, n);
    return 0;
}

uint32_t ka_qmz_program_control_init_get_process_size(const uint32_t bank[9], uint32_t n)
{
    if (bank == nullptr)
        return 0;
    return KA_QMZ_PROGRAM_CONTROL_INIT_CONTROL_BLOCK_SIZE +
           ka_qmz_program_control_init_bank_device_size(bank[3], static_cast<uint16_t>(bank[4])) +
           KA_QMZ_PROGRAM_CONTROL_INIT_RECDEV_PLANE_CONTROL_SIZE + 24 * n +
           ka_qmz_program_control_init_bank_device_size(bank[0], static_cast<uint16_t>(bank[1])) +
           ka_qmz_program_control_init_bank_device_size(bank[6], static_cast<uint16_t>(bank[7]));
}

int32_t ka_qmz_program_control_init_get_sizes(uint32_t *sections, uint32_t *control_index, const uint32_t bank[9],
                                              uint32_t n)
{
    if (sections == nullptr || control_index == nullptr || bank == nullptr)
        return -1;
    *sections = 21 + 6 * n;
    *control_index = 8 * n + 2 + (bank[1] & 0xFFFF) + (bank[4] & 0xFFFF);
    return 0;
}

void ka_qmz_program_control_init_pg189_p0_emit_controls(ka_qmz_program_control_init_control_sink &sink,
                                                        const uint32_t bank[9], uint32_t control_index,
                                                        bool has_terminal4, bool has_terminal6, uint8_t terminal4,
                                                        uint8_t terminal5, uint8_t terminal6, uint8_t terminal7,
                                                        const uint32_t *list_a, const uint32_t *list_b, uint32_t n)
{
    if (has_terminal4)
    {
        const uint8_t d1 = byte_of(bank[0]), i1 = byte_of(bank[2]);
        const uint8_t terminals[3] = {terminal4, terminal4, terminal5};
        const uint16_t values[3] = {0, 1, 0};
        for (uint32_t k = 0; k < 3; ++k)
        {
            const uint16_t pair = ka_qmz_program_control_init_get_entry_pair(k);
            ka_qmz_program_control_init_emit_control(sink,
                                                     {6, d1, static_cast<uint8_t>(i1 + (pair & 0xFF)),
                                                      static_cast<uint8_t>(pair >> 8), values[k], kMask, terminals[k]});
        }
        emit_identifier_controls(sink, 0, list_a, n, terminal4);
    }
    if (has_terminal6)
    {
        const uint8_t d2 = byte_of(bank[3]), i2 = byte_of(bank[5]);
        ka_qmz_program_control_init_emit_control(sink, {6, d2, i2, 1, 0, kMask, terminal6});
        ka_qmz_program_control_init_emit_control(sink, {6, d2, static_cast<uint8_t>(i2 + 1), 1, 1, kMask, terminal6});
        ka_qmz_program_control_init_emit_control(sink, {6, d2, static_cast<uint8_t>(i2 + 2), 1, 0, kMask, terminal7});
        emit_identifier_controls(sink, 1, list_b, n, terminal6);
    }
    ka_qmz_program_control_init_emit_control(sink, {5, 0, 0, 1, 0, kMask, terminal4});
    ka_qmz_program_control_init_emit_control(sink, {5, 0, 0, 0, 0, kMask, terminal6});
    while (sink.status == 0 && sink.count < control_index)
        ka_qmz_program_control_init_emit_control(sink, {});
}

int32_t ka_qmz_program_control_init_pg189_p0_control_entries(ka_qmz_program_control_init_process_desc *desc,
                                                             const uint32_t bank[9], uint32_t control_index,
                                                             bool has_terminal4, bool has_terminal6, uint8_t terminal4,
                                                             uint8_t terminal5, uint8_t terminal6, uint8_t terminal7,
                                                             const uint32_t *list_a, const uint32_t *list_b, uint32_t n)
{
    // As for the sections: the caller checks the list's room, and no entry is written past the list's end.
    if (desc == nullptr || bank == nullptr || ((list_a == nullptr || list_b == nullptr) && n != 0))
        return 0;
    ka_qmz_program_control_init_control_sink sink{desc, 0, 0};
    ka_qmz_program_control_init_pg189_p0_emit_controls(sink, bank, control_index, has_terminal4, has_terminal6,
                                                       terminal4, terminal5, terminal6, terminal7, list_a, list_b, n);
    return 0;
}

uint32_t ka_qmz_program_control_init_get_fixed_size_316()
{
    return KA_QMZ_PROGRAM_CONTROL_INIT_CONTROL_BLOCK_SIZE;
}

uint32_t ka_qmz_program_control_init_control_block_part_size(uint32_t part)
{
    return part == 0 ? KA_QMZ_PROGRAM_CONTROL_INIT_CONTROL_BLOCK_SIZE : 0;
}

uint32_t ka_qmz_program_control_init_get_fixed_size_1()
{
    return 1;
}

uint32_t ka_qmz_program_control_init_get_fixed_size_1280()
{
    return 1280;
}
