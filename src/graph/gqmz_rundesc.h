// The run-kernel descriptor: how the graph configuration describes each ISP kernel instance of a program group
// to the ISP layers, with the geometry records it points to and the list form in which arrays are handed out.
#pragma once

#include <cstddef>
#include <cstdint>

// Pixels cut from each edge: left and right off the width, top and bottom off the height.
struct ka_isp_vyr_crop
{
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// As a kernel's resolution info: what it receives (with the crop it applies) and what it produces. As a
// resolution history: the full source frame with the crop accumulated before the kernel, and the size of the
// data entering the kernel (output crop 0).
struct ka_isp_vyr_resolution_info
{
    int32_t input_width;
    int32_t input_height;
    ka_isp_vyr_crop input_crop;
    int32_t output_width;
    int32_t output_height;
    ka_isp_vyr_crop output_crop;
};

// Kernel states of `enable`.
enum : int32_t
{
    KA_ISP_VYR_KERNEL_BYPASS = 0,
    KA_ISP_VYR_KERNEL_ENABLED = 1,
    KA_ISP_VYR_KERNEL_DISABLED = 2,
};

struct ka_isp_vyr_bpp_info
{
    int32_t in;
    int32_t out;
};

// The parameter layer's per-kernel block; its size is checked against the kernel kind's layout before use.
struct ka_isp_vyr_system_api
{
    void *data;
    uint32_t size;
};

struct ka_isp_vyr_run_kernels
{
    int32_t stream_id;
    // Parameter-layer uuid of the kernel; 0 marks a spare entry.
    uint32_t kernel_uuid;
    int32_t enable;
    // Null when the graph gives none; an array of resolution_info_count records when that is above 0.
    ka_isp_vyr_resolution_info *resolution_info;
    ka_isp_vyr_resolution_info *resolution_history;
    int32_t metadata[4];
    ka_isp_vyr_bpp_info bpp_info;
    // 0 means one record behind resolution_info (or none when it is null).
    uint32_t resolution_info_count;
    ka_isp_vyr_system_api system_api;
};

static_assert(sizeof(ka_isp_vyr_resolution_info) == 48, "resolution record layout");
static_assert(sizeof(ka_isp_vyr_run_kernels) == 80, "run-kernel descriptor layout");
static_assert(offsetof(ka_isp_vyr_run_kernels, kernel_uuid) == 4);
static_assert(offsetof(ka_isp_vyr_run_kernels, enable) == 8);
static_assert(offsetof(ka_isp_vyr_run_kernels, resolution_info) == 16);
static_assert(offsetof(ka_isp_vyr_run_kernels, resolution_history) == 24);
static_assert(offsetof(ka_isp_vyr_run_kernels, metadata) == 32);
static_assert(offsetof(ka_isp_vyr_run_kernels, bpp_info) == 48);
static_assert(offsetof(ka_isp_vyr_run_kernels, resolution_info_count) == 56);
static_assert(offsetof(ka_isp_vyr_run_kernels, system_api) + offsetof(ka_isp_vyr_system_api, data) == 64);
static_assert(offsetof(ka_isp_vyr_run_kernels, system_api) + offsetof(ka_isp_vyr_system_api, size) == 72);

// A run-kernel array as handed out; {0, null, 0} when empty.
struct ka_isp_vyr_kernel_list
{
    uint32_t kernel_count;
    ka_isp_vyr_run_kernels *run_kernels;
    uint32_t tuning_mode;
};
