// What the host's PSYS demonstrations hand the pipe controller: a parameter block with a record for every kernel
// of the simulated groups, and stand-in payload encoders for the kernels the library has none for yet.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "p2p/kernels/ka_p2p_kernels.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pipe/zeb_pg_die.h"
#include "tests/p2p/p2p_param_fixture.h"

// Every record of the library at this frame size, but those left out; the stream crops over the whole frame, the
// downscalers at 1:1, the output writer's stride pair valid, group 187's three motion-statistics levels enabled,
// each on a grid of 16 x 8 cells, the gamma-star grid over the frame, the white balance at the parameter layer's
// defaults, and the lens shading bypassed (its grid is not laid over the frame).
// With `tnr` the TNR 6.0 record lays its reference and similarity grids over the frame (in pixels and in 4 x 4 blocks)
// and the two output scalers run 1:1 over it, so that group 189 runs its TNR pairs on frame-sized references: the
// scalers' windows are where its kernels take their geometry from.
inline std::vector<uint8_t> PsysDemoParameterBlock(uint32_t width, uint32_t height,
                                                   const std::vector<uint32_t> &left_out = {}, bool tnr = false)
{
    std::vector<p2p_record_spec> records;
    for (p2p_record_spec record : p2p_complete_record_list())
    {
        if (std::find(left_out.begin(), left_out.end(), record.uuid) != left_out.end())
            continue;
        record.width = static_cast<uint16_t>(width);
        record.height = static_cast<uint16_t>(height);
        records.push_back(record);
    }
    p2p_param_buffer block(records);
    p2p_set_front_records(block, width, height);
    if (tnr)
    {
        constexpr uint32_t kTnr = 64565, kTnrWidth = 568, kTnrHeight = 572;
        block.set_u32(kTnr, kTnrWidth, width);
        block.set_u32(kTnr, kTnrHeight, height);
        constexpr uint32_t kTnrGridWidth = 552, kTnrGridHeight = 556;
        block.set_u32(kTnr, kTnrGridWidth, width / 4);
        block.set_u32(kTnr, kTnrGridHeight, height / 4);
        // The display and post-processing scalers: the frame in and out, at the 1:1 step.
        constexpr uint32_t kScalerInWidth = 28, kScalerInHeight = 32, kScalerOutWidth = 44, kScalerOutHeight = 48,
                           kScalerStep = 832;
        for (uint32_t scaler : {5852u, 60118u})
        {
            block.set_u32(scaler, kScalerInWidth, width);
            block.set_u32(scaler, kScalerInHeight, height);
            block.set_u32(scaler, kScalerOutWidth, width);
            block.set_u32(scaler, kScalerOutHeight, height);
            block.set_u32(scaler, kScalerStep, 2048);
        }
    }
    block.set_u32(54484, 0, 4);
    block.set_u32(54484, 4, 4);
    for (uint32_t level = 0; level < 3; ++level)
    {
        block.set_u32(37235, 12 + 36 * level, 16);
        block.set_u32(37235, 16 + 36 * level, 8);
        block.set_u32(37235, 36 + 36 * level, 1);
    }
    if (std::find(left_out.begin(), left_out.end(), 16882u) == left_out.end())
        block.set_u32(16882, 262176, 1);
    // The white-balance records as the parameter layer gives them without a 3A result (its default image): a record
    // of zeros is the stage switched on with gains of 0, a black picture no parameter layer makes.
    const struct
    {
        uint32_t uuid;
        void (*defaults)(void *);
    } white_balance[] = {{32398, ka_pal_set_output_defaults_vyr_wb}, {47444, ka_pal_set_output_defaults_vyr_wb_stills}};
    for (const auto &wb : white_balance)
    {
        if (std::find(left_out.begin(), left_out.end(), wb.uuid) != left_out.end())
            continue;
        // The record's 26 words, in room for the registry's 128 bytes.
        constexpr uint32_t kWords = 26;
        uint32_t image[32] = {};
        wb.defaults(image);
        for (uint32_t w = 0; w < kWords; ++w)
            block.set_u32(wb.uuid, 4 * w, image[w]);
    }
    if (std::find(left_out.begin(), left_out.end(), 42751u) == left_out.end())
        p2p_set_gammastar_grid(block, width, height);
    // The GDC at 10 bits in and 8 out over the whole frame (its height in whole 32-row blocks): the configuration
    // the record-configured devices of groups 189 and 196 take from it.
    if (std::find(left_out.begin(), left_out.end(), 41165u) == left_out.end())
    {
        constexpr uint32_t kGdcInBpp = 255564, kGdcOutBpp = 255565, kGdcWindow = 255568;
        block.set_u32(41165, 4 * kGdcInBpp, 10);
        block.set_u32(41165, 4 * kGdcOutBpp, 8);
        block.set_u32(41165, 4 * (kGdcWindow + 2), (height + 31) / 32 * 32);
        block.set_u32(41165, 4 * (kGdcWindow + 3), width);
    }
    const ka_p2p_param_buffer described = block.desc();
    const auto *bytes = static_cast<const uint8_t *>(described.data);
    return std::vector<uint8_t>(bytes, bytes + described.size);
}

// The payload of a uuid's record in a parameter block (its records in order) and its size; null when the block
// has none or a record's size leaves the block.
inline uint8_t *PsysBlockPayload(std::vector<uint8_t> &block, uint32_t uuid, uint32_t *payload_size)
{
    for (size_t at = 0; at + KA_P2P_RECORD_HEADER_SIZE <= block.size();)
    {
        uint32_t u = 0, size = 0;
        std::memcpy(&u, block.data() + at, 4);
        std::memcpy(&size, block.data() + at + 4, 4);
        if (size < KA_P2P_RECORD_HEADER_SIZE || size > block.size() - at)
            return nullptr;
        if (u == uuid)
        {
            *payload_size = size - KA_P2P_RECORD_HEADER_SIZE;
            return block.data() + at + KA_P2P_RECORD_HEADER_SIZE;
        }
        at += size;
    }
    return nullptr;
}

// The demonstration block with the ISA's statistics units on a frame of this size: white balance and focus on
// cells of 32 x 32 pixels, AE on cells of 64 x 64 (16 of its four-pixel columns of a 2 x 2 pattern across) with
// weights 1 to 15, every grid from the frame's top-left corner.
// With `pattern` the white-balance cells carry the eight 8-bit means of the 4 x 4 colour pattern.
// With `pdaf`, the phase-detection unit's record (its word 0) is enabled as well.
inline std::vector<uint8_t> PsysStatisticsParameterBlock(uint32_t width, uint32_t height, bool pattern = false,
                                                         bool pdaf = false)
{
    std::vector<uint8_t> bytes = PsysDemoParameterBlock(width, height);
    const auto set = [&](uint32_t uuid, uint32_t offset, uint32_t value) {
        uint32_t size = 0;
        if (uint8_t *payload = PsysBlockPayload(bytes, uuid, &size); payload != nullptr && offset + 4 <= size)
            std::memcpy(payload + offset, &value, 4);
    };
    constexpr uint32_t kAwb = 33260, kAe = 26055, kAf = 13395;
    for (const uint32_t uuid : {kAwb, kAf})
    {
        set(uuid, 0, width / 32);
        set(uuid, 4, height / 32);
        set(uuid, 8, 5);
        set(uuid, 12, 5);
    }
    set(kAwb, 20, 1);
    set(kAwb, 44, 1);
    set(kAwb, 180, pattern ? 1 : 0);
    set(kAf, 20, 1);
    set(kAf, 24, 1);
    set(kAe, 3072, width / 64);
    set(kAe, 3076, height / 64);
    set(kAe, 3080, 4);
    set(kAe, 3084, 6);
    set(kAe, 3088, 1);
    set(kAe, 3112, 1);
    // The 2 x 2 pattern's channel map: channels 0 and 2 along the even rows, 1 and 3 along the odd ones.
    for (uint32_t k = 0; k < 16; ++k)
        set(kAe, 3116 + 4 * k, (k / 4 % 2) + 2 * (k % 2));
    constexpr uint32_t kPdaf = 47216;
    if (pdaf)
        set(kPdaf, 0, 1);
    uint32_t ae_size = 0;
    if (uint8_t *ae = PsysBlockPayload(bytes, kAe, &ae_size); ae != nullptr && ae_size >= 3072)
        for (uint32_t n = 0; n < 768; ++n)
        {
            const uint32_t weight = n % 15 + 1;
            std::memcpy(ae + 384 * (n % 8) + 4 * (n / 8), &weight, 4);
        }
    return bytes;
}

// Kernels whose payload encoders are not in the library yet write their section index instead, so that a frame
// still carries every section its program group expects.
inline ka_err PsysDemoMarkSection(const ka_p2p_param_table *, uint32_t section, void *destination, uint32_t size)
{
    std::memset(destination, 0xA0 + static_cast<int>(section), size);
    return ka_err_none;
}

inline void GiveStandInEncoders(zeb_pg_die *die)
{
    if (die == nullptr || die->handle == nullptr)
        return;
    for (uint32_t id = 0; id < KA_P2P_N_KERNELS; ++id)
    {
        const ka_p2p_kernel_module *module = ka_p2p_find_kernel_module(static_cast<ka_p2p_kernel_id>(id));
        ka_p2p_kernel_desc &kernel = die->handle->kernels[id];
        if (kernel.ops.param_in_encode == nullptr && !ka_p2p_module_has(module, KA_P2P_SECTION_PARAM_IN))
            kernel.ops.param_in_encode = PsysDemoMarkSection;
    }
}
