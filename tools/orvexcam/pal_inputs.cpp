// orvexcam pal inputs: the parameter layer's 193 input structures in table order, one line each (position, id,
// structure, size, accepted payload size, fields with rows, layout letter, CRC-32 of the defaults), then the
// totals (inputs, those accepted as an 8-byte payload, distinct field lists; structures, their bytes) and whether
// the defaults pass the validators.
#include "crc32.h"
#include "pal_inputs.h"

#include "pal/ka_pal_context.h"
#include "pal/ka_pal_validators.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

int RunPalInputsCommand(int argc, char ** /*argv*/)
{
    if (argc != 0)
    {
        fprintf(stderr, "orvexcam pal inputs: takes no arguments\n");
        return 2;
    }
    const std::unique_ptr<ka_pal_context> context(new ka_pal_context);
    std::memset(context.get(), 0, sizeof(ka_pal_context));
    ka_pal_set_all_input_defaults(context.get());
    ka_pal_init_input_table(context.get());

    uint32_t accepted_8 = 0; // the switch-sized structures: a payload of 8 bytes
    uint64_t bytes = 0;
    for (const ka_pal_input_row &row : ka_pal_input_rows)
    {
        uint32_t fields = 0;
        ka_pal_get_input_fields(row.id, &fields);
        const char layout = ka_pal_get_input_layout(row.id);
        std::vector<uint8_t> defaults(row.structure_size);
        ka_pal_set_input_defaults(row.id, defaults.data());
        printf("input %u id %u %s size %u accepted %u fields %u layout %c defaults-crc32 %08x\n", row.slot, row.id,
               row.name, row.structure_size, row.required_size, fields, layout != 0 ? layout : '-',
               Crc32(defaults.data(), defaults.size()));
        accepted_8 += row.required_size == 8 ? 1 : 0;
        bytes += row.structure_size;
    }
    const bool sweep = ka_pal_validate_all_inputs(context.get());
    printf("inputs %u accepted-8 %u layouts %u\n", ka_pal_input_count, accepted_8, ka_pal_get_layout_count());
    printf("defaults %u bytes %llu sweep %s\n", ka_pal_input_count, static_cast<unsigned long long>(bytes),
           sweep ? "true" : "false");
    return sweep ? 0 : 1;
}
