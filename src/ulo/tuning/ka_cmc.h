// Camera-module characterisation: the parsed form of the tuning binary's records 1 to 63 and 722.
#pragma once

#include "ulo/core/ka_ulo_core.h"

#include <cstdint>

// Gain stages (record 34, or built from records 19 and 20), in the sensor's order.
struct ka_cmc_gain_segment
{
    float lowest_gain;
    float highest_gain; // the segment holds [lowest, highest)
    uint32_t lowest_code;
    uint32_t highest_code;
    uint32_t code_step;
    int16_t m0, c0, m1, c1; // gain = (m0 * code + c0) / (m1 * code + c1)
    uint32_t reserved;
};
static_assert(sizeof(ka_cmc_gain_segment) == 32);

struct ka_cmc_gain_pair
{
    float gain;
    uint32_t code;
};

struct ka_cmc_gain_fixed_point
{
    uint16_t lowest_code;
    uint16_t highest_code;
    uint16_t code_step;
    uint16_t frac_bits; // gain = code / 2^(low byte)
};

enum : uint32_t
{
    ka_cmc_gain_table_segments = 1,
    ka_cmc_gain_table_pairs = 2,
    ka_cmc_gain_table_fixed_point = 3,
};

enum : uint32_t
{
    ka_cmc_stage_analog = 0,
    ka_cmc_stage_digital = 1,
};

struct ka_cmc_gain_stage
{
    uint32_t stage_kind;
    uint32_t table_kind;
    uint32_t num_segments;
    uint32_t num_pairs;
    ka_cmc_gain_segment *segments;
    ka_cmc_gain_pair *pairs;
    ka_cmc_gain_fixed_point *fixed_point;
};
static_assert(sizeof(ka_cmc_gain_stage) == 40);

struct ka_cmc_gain_stages
{
    ka_mkn_record_header header;
    uint32_t num_stages;
    ka_cmc_gain_stage *stages;
};
static_assert(offsetof(ka_cmc_gain_stages, num_stages) == 8);
static_assert(offsetof(ka_cmc_gain_stages, stages) == 16);

// Raw record offsets the exposure helpers read.
constexpr uint32_t ka_cmc_sensitivity_base_offset = 8;        // record 7: u16 ISO at gain 1.0
constexpr uint32_t ka_cmc_limits_coarse_max_offset = 12;      // record 23: u32 largest coarse time, lines
constexpr uint32_t ka_cmc_limits_line_length_max_offset = 20; // record 23: u32 largest line length
