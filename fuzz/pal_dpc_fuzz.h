// The characterisation's phase-detection pixel record, the resolution history's crop and the colour-filter
// record as the defect-pixel fuzz targets read them from the fuzzer's bytes, so that one corpus serves them all.
#pragma once

#include "fuzz_reader.h"
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_paf_pattern.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <memory>
#include <vector>

struct DpcRecordInput
{
    ka_cmc_pdaf_pixel_record record{};
    ka_isp_vyr_resolution_info history{};
    std::vector<uint8_t> color_filter = std::vector<uint8_t>(40);
    std::unique_ptr<ka_cmc_pdaf_pixel[]> pixels; // exactly as many entries as stored, at the end of a heap block
};

// A record that claims more than 32 pixels carries overlong_stored of them (the most a reader may look at).
inline void ReadDpcRecord(fuzz_reader::Reader &in, DpcRecordInput &out, uint32_t overlong_stored)
{
    out.record.start_x = in.Take<uint16_t>();
    out.record.start_y = in.Take<uint16_t>();
    out.record.pixel_count = in.Take<uint16_t>();
    out.record.block_width = in.Take<uint16_t>();
    out.record.block_height = in.Take<uint16_t>();
    out.history.input_crop.left = in.Take<int16_t>();
    out.history.input_crop.top = in.Take<int16_t>();
    out.history.input_crop.right = in.Take<int16_t>();
    out.history.input_crop.bottom = in.Take<int16_t>();
    for (uint8_t &b : out.color_filter)
    {
        b = in.Take<uint8_t>();
    }
    const uint32_t stored = out.record.pixel_count <= ka_pal_paf_max_pixels ? out.record.pixel_count : overlong_stored;
    out.pixels.reset(stored == 0 ? nullptr : new ka_cmc_pdaf_pixel[stored]);
    for (uint32_t i = 0; i < stored; ++i)
    {
        // Coordinates mostly on the grid, so that the analysis is reached.
        const uint8_t wide = in.Take<uint8_t>();
        out.pixels[i].x = static_cast<uint16_t>(wide & 0x80 ? in.Take<uint16_t>() : in.Take<uint8_t>() & 0x1F);
        out.pixels[i].y = static_cast<uint16_t>(wide & 0x40 ? in.Take<uint16_t>() : in.Take<uint8_t>() & 0x1F);
        out.pixels[i].type = static_cast<uint16_t>(in.Take<uint8_t>() % 3);
    }
    out.record.pixels = out.pixels.get();
}
