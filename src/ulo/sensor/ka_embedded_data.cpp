/*
 * Turns the embedded data lines of a frame into register codes, gains, exposure time and
 * sensitivity, guided by a byte table in the ka_cmc record. ka_embedded_data_decoder_init checks
 * that table once and gives its fields slots. ka_embedded_data_decode then gathers masked and
 * shifted bytes into the slots, sorts them by kind into the codes, and derives time, gains and
 * total exposure from those. The results sit in structures the decoder owns, so the next decode
 * overwrites them and ka_embedded_data_decoder_deinit ends their life.
 */
#include "ulo/sensor/ka_ulo_sensor.h"

#include "cipr/ka_cipr_memory.h"
#include "ulo/core/ka_ulo_bytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr uint32_t kEntriesAt = 16;
constexpr uint32_t kEntrySize = 16;

// One table record says where a byte lies (line and byte_offset), which of its bits count (mask,
// then both shifts) and which part of which field it supplies.
struct Entry
{
    uint32_t byte_offset;
    uint16_t parts;
    uint16_t part_index;
    uint8_t tag;
    uint8_t kind;
    uint8_t mask;
    int8_t shift_a;
    uint8_t format;
    uint8_t shift_b;
    uint8_t line;
};

// Unpacks record i without a bounds check; callers keep i below EntryCount, whose records
// ka_embedded_data_decoder_init has measured against the table size. Byte 13 of a record is not
// read.
Entry ReadEntry(const uint8_t *table, uint32_t i)
{
    const uint8_t *p = table + kEntriesAt + kEntrySize * i;
    return {ka_ulo_get_u32(p),
            ka_ulo_get_u16(p + 4),
            ka_ulo_get_u16(p + 6),
            p[8],
            p[9],
            p[10],
            static_cast<int8_t>(p[11]),
            p[12],
            p[14],
            p[15]};
}

uint32_t EntryCount(const uint8_t *table)
{
    return ka_ulo_get_u16(table + 8);
}

// The masked byte moved by the entry's shift; shifts of 64 or more leave nothing.
uint64_t PartValue(const Entry &e, uint8_t byte)
{
    // Both shifts are added in 8 bits and read as signed: positive moves left, negative right.
    // With shift_a -4, shift_b 0 and mask 0xF0, the byte 0xA7 becomes 0xA0 and then 0x0A.
    const int shift = static_cast<int8_t>(static_cast<uint8_t>(e.shift_a + e.shift_b));
    const uint64_t v = byte & e.mask;
    if (shift >= 0)
        return shift >= 64 ? 0 : v << shift;
    return -shift >= 64 ? 0 : v >> -shift;
}

void Free(void *p)
{
    if (p != nullptr)
        KA_CIPR_FREE(p);
}
} // namespace

ka_embedded_data_decoder *ka_embedded_data_decoder_init(const ka_cmc *cmc)
{
    if (cmc == nullptr || cmc->embedded_data_fields == nullptr)
        return nullptr;
    const uint8_t *table = cmc->embedded_data_fields;
    const uint32_t entries = EntryCount(table);
    const uint32_t fields = ka_ulo_get_u16(table + 10);
    // The table's first word is its size in bytes and must cover the header and all records; three
    // records need 16 + 3 * 16 = 64. The sum is taken in 64 bits so it cannot wrap.
    if (kEntriesAt + static_cast<uint64_t>(kEntrySize) * entries > ka_ulo_get_u32(table))
        return nullptr;
    uint16_t max_kind = 0;
    for (uint32_t i = 0; i < entries; ++i)
        max_kind = std::max<uint16_t>(max_kind, ReadEntry(table, i).kind);
    // The map is indexed directly by kind, so it needs one entry more than the highest kind. Kinds
    // that do not occur keep 0, but ka_embedded_data_decode looks up only kinds found in the
    // table.
    uint16_t *map = static_cast<uint16_t *>(KA_CIPR_CALLOC(max_kind + 1u, sizeof(uint16_t)));
    if (map == nullptr)
        return nullptr;
    uint32_t slot = 0;
    // Slots are handed out by rising kind and, within a kind, in table order.
    for (uint32_t kind = 0; kind <= max_kind; ++kind)
        for (uint32_t i = 0; i < entries; ++i)
        {
            const Entry e = ReadEntry(table, i);
            if (e.kind != kind)
                continue;
            // Every field's slot must be one the table declares.
            if (slot >= fields)
            {
                Free(map);
                return nullptr;
            }
            map[kind] = static_cast<uint16_t>(slot);
            // The slot advances at a field's last part: of two parts, index 0 stays on the slot
            // and index 1 moves on. The signed comparison lets a part count of 0 act as a single
            // part, where an unsigned 0 - 1 would wrap.
            if (static_cast<int32_t>(e.part_index) >= static_cast<int32_t>(e.parts) - 1)
                ++slot;
        }
    // The slot array follows the decoder in the same allocation, starting at the next multiple of
    // 8.
    const uint64_t head = (sizeof(ka_embedded_data_decoder) + 7) & ~static_cast<uint64_t>(7);
    auto *decoder =
        static_cast<ka_embedded_data_decoder *>(KA_CIPR_CALLOC(1, head + sizeof(ka_embedded_data_slot) * fields));
    auto *sensor = static_cast<ka_ulo_ae_sensor_params *>(KA_CIPR_CALLOC(1, sizeof(ka_ulo_ae_sensor_params)));
    auto *exposure = static_cast<ka_ulo_ae_exposure_params *>(KA_CIPR_CALLOC(1, sizeof(ka_ulo_ae_exposure_params)));
    auto *extra = static_cast<ka_embedded_data_extra *>(KA_CIPR_CALLOC(1, sizeof(ka_embedded_data_extra)));
    // The allocations are checked together; Free accepts null, so whichever of them succeeded are
    // released here.
    if (decoder == nullptr || sensor == nullptr || exposure == nullptr || extra == nullptr)
    {
        Free(decoder);
        Free(sensor);
        Free(exposure);
        Free(extra);
        Free(map);
        return nullptr;
    }
    decoder->magic = ka_embedded_data_magic;
    // The record is referenced and not copied. It must outlive the decoder with its field table
    // unchanged, because ka_embedded_data_decode rereads the table and indexes the map sized here
    // by its kinds.
    decoder->cmc = cmc;
    decoder->max_kind = max_kind;
    decoder->kind_to_slot = map;
    decoder->sensor = sensor;
    decoder->exposure = exposure;
    decoder->extra = extra;
    decoder->num_slots = fields;
    decoder->slots = reinterpret_cast<ka_embedded_data_slot *>(reinterpret_cast<uint8_t *>(decoder) + head);
    return decoder;
}

ka_err ka_embedded_data_decode(const ka_binary_data *data, const ka_embedded_line_layout *layout,
                               const ka_ulo_ae_sensor_descriptor *sensor, ka_embedded_data_decoder *decoder)
{
    if (data == nullptr || data->data == nullptr || data->size == 0 || layout == nullptr || sensor == nullptr ||
        decoder == nullptr || decoder->magic != ka_embedded_data_magic || decoder->cmc == nullptr ||
        decoder->cmc->embedded_data_fields == nullptr)
        return ka_err_argument;
    const uint8_t *table = decoder->cmc->embedded_data_fields;
    const uint32_t entries = EntryCount(table);
    const uint8_t *bytes = static_cast<const uint8_t *>(data->data);
    for (uint32_t i = 0; i < entries; ++i)
    {
        const Entry e = ReadEntry(table, i);
        if (static_cast<uint64_t>(e.line) * layout->line_stride + e.byte_offset >= data->size)
            return ka_err_argument;
    }
    for (uint32_t s = 0; s < decoder->num_slots; ++s)
        decoder->slots[s] = {};
    for (uint32_t i = 0; i < entries; ++i)
    {
        const Entry e = ReadEntry(table, i);
        ka_embedded_data_slot &slot = decoder->slots[decoder->kind_to_slot[e.kind]];
        const uint64_t v = PartValue(e, bytes[static_cast<uint64_t>(e.line) * layout->line_stride + e.byte_offset]);
        // Part 0 replaces the value and later parts are OR-ed in, so part 0 has to come first in
        // the table. 0x12 shifted left by 8 as part 0 and 0x34 as part 1 give 0x1234.
        slot.value = e.part_index == 0 ? v : slot.value | v;
        slot.tag = e.tag;
        slot.kind = e.kind;
        slot.format = e.format;
        slot.assigned = 1;
    }

    ka_ulo_ae_sensor_params &codes = *decoder->sensor;
    ka_ulo_ae_exposure_params &exposure = *decoder->exposure;
    // Clearing makes a kind absent from the table read as 0 and not as the value of an earlier
    // decode.
    codes = {};
    exposure = {};
    *decoder->extra = {};
    bool time_given = false;
    for (uint32_t s = 0; s < decoder->num_slots; ++s)
    {
        const ka_embedded_data_slot &slot = decoder->slots[s];
        if (!slot.assigned)
            continue;
        const uint16_t v16 = static_cast<uint16_t>(slot.value);
        // For gain codes, format 2 keeps only the low byte, so 0x1234 becomes 0x34; other formats
        // keep 16 bits.
        const uint16_t gain_code = slot.format == 2 ? static_cast<uint16_t>(slot.value & 0xFF) : v16;
        switch (slot.kind)
        {
        case ka_embedded_fine_integration:
            codes.fine_integration_time = v16;
            break;
        case ka_embedded_coarse_integration:
            codes.coarse_integration_time = v16;
            break;
        case ka_embedded_analog_gain_code:
            codes.analog_gain_code = gain_code;
            break;
        case ka_embedded_digital_gain_code:
            codes.digital_gain_code = gain_code;
            break;
        case ka_embedded_exposure_time:
            exposure.exposure_time = static_cast<uint32_t>(slot.value);
            time_given = true;
            break;
        case ka_embedded_frame_length:
            codes.frame_length = v16;
            break;
        case ka_embedded_line_length:
            codes.line_length = v16;
            break;
        case ka_embedded_extra_first:
            decoder->extra->first = static_cast<uint32_t>(slot.value);
            break;
        case ka_embedded_extra_second:
            decoder->extra->second = v16;
            break;
        case ka_embedded_extra_third:
            decoder->extra->third = v16;
            break;
        default:
            break;
        }
    }
    // A time sent by the sensor takes precedence. Otherwise it is worked out here, after the loop,
    // since the coarse and fine counts may sit in any slots; if that fails, the time stays 0.
    if (!time_given)
    {
        uint32_t time = 0;
        if (ka_exc_lines_to_time(sensor, codes.coarse_integration_time, codes.fine_integration_time, &time) ==
            ka_err_none)
            exposure.exposure_time = time;
    }

    const ka_cmc_gain_stages *stages = decoder->cmc->gain_stages;
    const uint32_t count = stages != nullptr ? std::min(stages->num_stages, ka_ulo_max_gain_stages) : 0;
    float product = 1.0f;
    for (uint32_t k = 0; k < ka_ulo_max_gain_stages; ++k)
    {
        // A null stage list makes count 0, so the first test ends the condition before stages is
        // dereferenced. Unused places get gain 1, the neutral factor.
        if (k >= count || stages->stages == nullptr)
        {
            exposure.stages[k] = {ka_ulo_no_stage_kind, 1.0f};
            codes.stage_codes[k] = 0;
            continue;
        }
        const ka_cmc_gain_stage &stage = stages->stages[k];
        exposure.stages[k].kind = stage.stage_kind;
        if (stage.stage_kind == ka_cmc_stage_analog || stage.stage_kind == ka_cmc_stage_digital)
        {
            const bool analog = stage.stage_kind == ka_cmc_stage_analog;
            const uint16_t code = analog ? codes.analog_gain_code : codes.digital_gain_code;
            // A failed conversion leaves this 0, which makes the product and the sensitivity 0
            // too.
            float gain = 0;
            ka_exc_code_to_gain(&stage, code, &gain); // a failed conversion keeps what it left
            (analog ? exposure.analog_gain : exposure.digital_gain) = gain;
            exposure.stages[k].gain = gain;
            codes.stage_codes[k] = code;
            // Only analog and digital stages enter the product; other kinds just have their kind
            // recorded.
            product *= gain;
        }
    }
    exposure.num_stages = count;
    const uint8_t *sensitivity = decoder->cmc->sensitivity;
    const float base = sensitivity != nullptr ? ka_ulo_get_u16(sensitivity + ka_cmc_sensitivity_base_offset) : 0;
    const float iso = base * product;
    // Base 100 with gains 2 and 1.5 gives 300. A result that is not positive, is NaN or reaches
    // 2.0e9 is reported as 0, which also keeps the conversion within int32_t.
    exposure.sensitivity = iso > 0 && iso < 2.0e9f ? static_cast<int32_t>(iso) : 0;
    exposure.nd_filter = 0;
    // The frame is taken to be exposed at the lens's own f-number, so the aperture factor is 1 up to rounding.
    const uint8_t *lens = decoder->cmc->optomechanics != nullptr ? decoder->cmc->record_14 : nullptr;
    // Without lens data, aperture and total_target_exposure keep the 0 they were cleared to.
    if (lens != nullptr)
    {
        const double a = ka_ulo_get_u16(lens + 8);
        // The record stores hundredths: 180 means f/1.8.
        exposure.aperture = static_cast<float>(a / 100.0);
        const double factor = exposure.aperture > 0.0f
                                  ? (a * a / 10000.0) / (static_cast<double>(exposure.aperture) * exposure.aperture)
                                  : 1.0;
        // Adding 0.5 turns the truncating cast into rounding to the nearest integer. A time of
        // 10000 with a gain product of 3 yields 30000, and totals too large for 32 bits are held
        // at the maximum.
        const double total = static_cast<double>(exposure.exposure_time) * product * factor + 0.5;
        exposure.total_target_exposure = total < 4294967295.0 ? static_cast<uint32_t>(total) : UINT32_MAX;
    }
    return ka_err_none;
}

void ka_embedded_data_decoder_deinit(ka_embedded_data_decoder *decoder)
{
    if (decoder == nullptr)
        return;
    Free(decoder->sensor);
    Free(decoder->exposure);
    Free(decoder->extra);
    Free(decoder->kind_to_slot);
    // The slots go with the decoder's own block; the cmc record belongs to the caller and is left
    // alone.
    Free(decoder);
}
