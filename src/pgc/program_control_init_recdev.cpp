#include "pgc/program_control_init_recdev.h"

#include "pgc/program_control_init_banks.h"
#include "pgc/program_control_init_blocks.h"

#include <cstring>

namespace
{

constexpr uint16_t kMask = KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK;
constexpr uint16_t kPairs[KA_QMZ_PROGRAM_CONTROL_INIT_RECDEV_PAIRS] = {
    0 + 256 * 0, 0 + 256 * 1, 1 + 256 * 0, 1 + 256 * 1, 2 + 256 * 0, 2 + 256 * 1, 3 + 256 * 0, 3 + 256 * 1, 4 + 256 * 0,
};

void emit_plane_format(ka_qmz_program_control_init_section_sink &sink)
{
    ka_qmz_program_control_init_emit_section(sink, 3, 0, 0, 0, 8, kMask);
    for (uint8_t m = 0; m < 3; ++m)
    {
        ka_qmz_program_control_init_emit_section(sink, 3, 0, 0, static_cast<uint8_t>(2 * m + 1), 48, kMask);
        ka_qmz_program_control_init_emit_section(sink, 3, 0, 0, static_cast<uint8_t>(2 * m + 2), 64, kMask);
    }
}

void emit_identifiers(ka_qmz_program_control_init_section_sink &sink, const uint32_t *identifiers, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        for (uint8_t part = 0; part < 3; ++part)
            ka_qmz_program_control_init_emit_section(sink, 16, 0, static_cast<uint8_t>(identifiers[i]), part, 4, kMask);
}

} // namespace

void ka_qmz_program_control_init_emit_process_sections(ka_qmz_program_control_init_section_sink &sink,
                                                       uint32_t first_device, uint32_t first_index,
                                                       uint16_t first_count, uint32_t second_device,
                                                       uint32_t second_index, uint16_t second_count,
                                                       const uint32_t *identifiers, uint32_t identifier_count)
{
    emit_plane_format(sink);
    ka_qmz_program_control_init_emit_plane_control_sections(sink, 0, 7);
    emit_identifiers(sink, identifiers, identifier_count);
    ka_qmz_program_control_init_emit_bank_device_sections(sink, 0, first_device, first_index, first_count,
                                                          second_device, second_index, second_count);
}

namespace
{

uint32_t word(const uint8_t *record, uint32_t i)
{
    uint32_t w;
    std::memcpy(&w, record + 4 * i, 4);
    return w;
}

} // namespace

uint16_t ka_qmz_program_control_init_get_entry_pair(uint32_t k)
{
    return k < KA_QMZ_PROGRAM_CONTROL_INIT_RECDEV_PAIRS ? kPairs[k] : 0;
}

int32_t ka_qmz_program_control_init_validate_config(const void *record, uint32_t size)
{
    // The record comes from the caller's user parameters: a short one is refused rather than read past.
    if (record == nullptr || size < KA_QMZ_PROGRAM_CONTROL_INIT_RECDEV_CONFIG_SIZE)
        return -1;
    const uint8_t *r = static_cast<const uint8_t *>(record);
    const uint32_t f0 = word(r, 0), f1 = word(r, 1), f2 = word(r, 2), f3 = word(r, 3), f4 = word(r, 4);
    const uint32_t f5 = word(r, 5), f6 = word(r, 6), f7 = word(r, 7), f8 = word(r, 8), f9 = word(r, 9);
    const uint32_t f10 = word(r, 10), f11 = word(r, 11);
    if (f0 - 7 > 5)
        return -1;
    if (f1 != 0 && f1 - 7 > 5)
        return -1;
    if (f1 != 0 && f1 != f0 && !(f1 == 8 && (f0 == 10 || f0 == 12)))
        return -1;
    if (f5 - 2 > 1 || f2 > 2 || f3 > 2 || f4 > 2)
        return -1;
    if (f5 != 2 && (f2 != 0 || f3 != 0))
        return -1;
    if (f6 > 2 || f7 > 2 || f8 != 7 || f9 != 5)
        return -1;
    if ((f10 & 0x7F) != 0 || (f11 & 0x1F) != 0)
        return -1;
    return 0;
}

void ka_qmz_program_control_init_emit_plane_control_sections(ka_qmz_program_control_init_section_sink &sink,
                                                             uint8_t device, uint8_t first_part)
{
    ka_qmz_program_control_init_emit_section(sink, 4, device, 0, first_part, 88, kMask);
    ka_qmz_program_control_init_emit_section(sink, 4, device, 0, static_cast<uint8_t>(first_part + 1), 8, kMask);
    for (uint8_t i = 2; i < 5; ++i)
        ka_qmz_program_control_init_emit_section(sink, 4, device, 0, static_cast<uint8_t>(first_part + i), 176, kMask);
}

int32_t ka_qmz_program_control_init_add_plane_control_sections(ka_qmz_program_control_init_process_desc *desc,
                                                               uint8_t device, uint8_t first_part)
{
    if (desc == nullptr)
        return 1;
    ka_qmz_program_control_init_section_sink sink{desc, 0, 0, 0};
    ka_qmz_program_control_init_emit_plane_control_sections(sink, device, first_part);
    return sink.status;
}

void ka_qmz_program_control_init_emit_bank_device_sections(ka_qmz_program_control_init_section_sink &sink,
                                                           uint32_t mode, uint32_t first_device, uint32_t first_index,
                                                           uint16_t first_count, uint32_t second_device,
                                                           uint32_t second_index, uint16_t second_count)
{
    const uint8_t first_record = mode == 0 ? 2 : mode == 1 ? 3 : 0;
    const uint8_t second_record = mode == 1 ? 1 : 0;
    ka_qmz_program_control_init_emit_bank_sections(sink, first_device, first_index, first_count);
    ka_qmz_program_control_init_emit_section(sink, 6, static_cast<uint8_t>(first_device), first_record, 8,
                                             KA_QMZ_PROGRAM_CONTROL_INIT_BANK_TAIL_SIZE, kMask);
    ka_qmz_program_control_init_emit_bank_sections(sink, second_device, second_index, second_count);
    ka_qmz_program_control_init_emit_section(sink, 6, static_cast<uint8_t>(second_device), second_record, 8,
                                             KA_QMZ_PROGRAM_CONTROL_INIT_BANK_TAIL_SIZE, kMask);
}

int32_t ka_qmz_program_control_init_add_bank_device_sections(ka_qmz_program_control_init_process_desc *desc,
                                                             uint32_t mode, uint32_t first_device, uint32_t first_index,
                                                             uint16_t first_count, uint32_t second_device,
                                                             uint32_t second_index, uint16_t second_count)
{
    if (desc == nullptr)
        return 1;
    ka_qmz_program_control_init_section_sink sink{desc, 0, 0, 0};
    ka_qmz_program_control_init_emit_bank_device_sections(sink, mode, first_device, first_index, first_count,
                                                          second_device, second_index, second_count);
    return sink.status;
}

uint32_t ka_qmz_program_control_init_bank_device_size(uint32_t device, uint16_t count)
{
    uint32_t size = KA_QMZ_PROGRAM_CONTROL_INIT_BANK_TAIL_SIZE;
    for (uint32_t bank = 0; bank < 4; ++bank)
        size += ka_qmz_program_control_init_bank_section_size(device, count,
                                                              ka_qmz_program_control_init_bank_part(device, bank));
    return size;
}

int32_t ka_qmz_program_control_init_init_process_sections(ka_qmz_program_control_init_process_desc *desc,
                                                          uint32_t first_device, uint32_t first_index,
                                                          uint16_t first_count, uint32_t second_device,
                                                          uint32_t second_index, uint16_t second_count,
                                                          const uint32_t *identifiers, uint32_t identifier_count)
{
    if (desc == nullptr || (identifiers == nullptr && identifier_count != 0))
        return 1;
    ka_qmz_program_control_init_section_sink sink{desc, 0, 0, 0};
    ka_qmz_program_control_init_emit_process_sections(sink, first_device, first_index, first_count, second_device,
                                                      second_index, second_count, identifiers, identifier_count);
    return sink.status != 0 ? 1 : 0;
}

uint32_t ka_qmz_program_control_init_get_payload_part_size(uint32_t first_device, uint16_t first_count,
                                                           uint32_t second_device, uint16_t second_count,
                                                           uint32_t identifier_count)
{
    return KA_QMZ_PROGRAM_CONTROL_INIT_RECDEV_PLANE_FORMAT_SIZE +
           KA_QMZ_PROGRAM_CONTROL_INIT_RECDEV_PLANE_CONTROL_SIZE + 12 * identifier_count +
           ka_qmz_program_control_init_bank_device_size(first_device, first_count) +
           ka_qmz_program_control_init_bank_device_size(second_device, second_count);
}

int32_t ka_qmz_program_control_init_device_entry_counts(uint32_t *sections, uint32_t *control_entries, uint32_t,
                                                        uint16_t first_count, uint32_t, uint32_t identifier_count)
{
    if (sections == nullptr || control_entries == nullptr)
        return -1;
    *sections = 22 + 3 * identifier_count;
    *control_entries = first_count + 4 * identifier_count;
    return 0;
}

void ka_qmz_program_control_init_emit_device_controls(ka_qmz_program_control_init_control_sink &sink,
                                                      uint8_t first_device, uint8_t first_index, uint32_t first_count,
                                                      uint8_t terminal_id, const uint32_t *identifiers,
                                                      uint32_t identifier_count)
{
    for (uint32_t k = 0; k < 3; ++k)
    {
        const uint16_t pair = kPairs[k];
        ka_qmz_program_control_init_emit_control(
            sink, {6, first_device, static_cast<uint8_t>(first_index + (pair & 0xFF)), static_cast<uint8_t>(pair >> 8),
                   static_cast<uint16_t>(k), kMask, terminal_id});
    }
    for (uint32_t k = 3; k < first_count; ++k)
        ka_qmz_program_control_init_emit_control(sink, {});
    for (uint32_t i = 0; i < identifier_count; ++i)
        for (uint8_t part = 3; part < 7; ++part)
            ka_qmz_program_control_init_emit_control(sink, {16, 0, static_cast<uint8_t>(identifiers[i]), part,
                                                            static_cast<uint16_t>(i), kMask, terminal_id});
}

int32_t ka_qmz_program_control_init_device_control_entries(ka_qmz_program_control_init_process_desc *desc,
                                                           uint8_t first_device, uint8_t first_index,
                                                           uint32_t first_count, uint8_t terminal_id,
                                                           const uint32_t *identifiers, uint32_t identifier_count)
{
    if (desc == nullptr || (identifiers == nullptr && identifier_count != 0))
        return 1;
    ka_qmz_program_control_init_control_sink sink{desc, 0, 0};
    ka_qmz_program_control_init_emit_device_controls(sink, first_device, first_index, first_count, terminal_id,
                                                     identifiers, identifier_count);
    return sink.status != 0 ? 1 : 0;
}

uint32_t ka_qmz_program_control_init_get_fixed_size_7()
{
    return 7;
}

uint32_t ka_qmz_program_control_init_get_fixed_size_5()
{
    return 5;
}

uint32_t ka_qmz_program_control_init_get_fixed_size_10(uint32_t, uint32_t)
{
    return 10;
}

uint32_t ka_qmz_program_control_init_get_fixed_size_768()
{
    return 768;
}
