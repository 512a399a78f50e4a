// The embedded-data decoder: the first two bytes give the field table's length, then the table (record 21
// with its header), then the stride byte and the embedded data.
#include "ulo/sensor/ka_ulo_sensor.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// Splits the input into a field table and embedded lines, then decodes the lines once with a
// decoder built from that table and a small fixed set of gain stages. The table and the gain data
// are locals that stay alive until the decoder is released.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    // The announced length is cut to what is there: 300 announced in a 102-byte input gives a
    // table of 100.
    const size_t table_size = std::min<size_t>((data[0] | (data[1] << 8)), size - 2);
    if (table_size < 16)
        return 0;
    std::vector<uint8_t> table(data + 2, data + 2 + table_size);
    const uint32_t record_size = static_cast<uint32_t>(table_size);
    // Overwrites the table's first word, so its stated size equals the bytes held.
    memcpy(table.data(), &record_size, 4);
    std::vector<uint8_t> rest(data + 2 + table_size, data + size);
    if (rest.empty())
        return 0;
    const ka_embedded_line_layout layout{64, rest[0]};
    std::vector<uint8_t> lines(rest.begin() + 1, rest.end());

    ka_cmc_gain_pair pairs[2] = {{1.0f, 0}, {8.0f, 1000}};
    ka_cmc_gain_fixed_point fixed{0, 4095, 1, 8};
    ka_cmc_gain_stage stages[2] = {{0, ka_cmc_gain_table_pairs, 0, 2, nullptr, pairs, nullptr},
                                   {1, ka_cmc_gain_table_fixed_point, 0, 0, nullptr, nullptr, &fixed}};
    ka_cmc_gain_stages gain_stages{{0, 100, 0, 34}, 2, stages};
    uint8_t sensitivity[16] = {16, 0, 0, 0, 100, 0, 7, 0, 100};
    ka_cmc cmc{};
    cmc.embedded_data_fields = table.data();
    cmc.gain_stages = &gain_stages;
    cmc.sensitivity = sensitivity;
    ka_embedded_data_decoder *decoder = ka_embedded_data_decoder_init(&cmc);
    if (decoder == nullptr)
        return 0;
    ka_ulo_ae_sensor_descriptor mode{};
    mode.pixel_clock = 422.4f;
    mode.line_length = 4400;
    // An input ending at the stride byte gives a null view of size 0.
    ka_binary_data view{lines.empty() ? nullptr : lines.data(), static_cast<uint32_t>(lines.size())};
    ka_embedded_data_decode(&view, &layout, &mode, decoder);
    ka_embedded_data_decoder_deinit(decoder);
    return 0;
}
