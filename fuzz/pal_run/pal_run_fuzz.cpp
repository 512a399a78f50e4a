// A parameter-layer run over any input blob and any run-kernel list: the first byte gives the number of list
// entries (at most 32), each entry is {u16 uuid, u8 enable}, one byte scales the buffer, and the rest is the
// input blob. The run must keep to the buffer and the blob, report only its own codes, and fill exactly the
// output size when it succeeds.
#include "ispctl/ka_pal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static ka_pal_handle *const handle = ka_pal_create();
    // Every run-time data pointer names one zeroed block, as large as the largest structure a kernel reads through
    // one (the local-gamma block table, the dynamic-range data record): the structures are the ISP-control layer's
    // own, typed, never sized by the input.
    static std::vector<uint64_t> direct_block((16u << 20) / 8, 0);
    if (handle == nullptr || size < 2 || size > UINT32_MAX)
    {
        return 0;
    }
    size_t at = 0;
    const uint32_t count = data[at++] % 33;
    std::vector<ka_isp_vyr_run_kernels> kernels;
    while (kernels.size() < count && size - at >= 3)
    {
        ka_isp_vyr_run_kernels rk{};
        uint16_t uuid = 0;
        std::memcpy(&uuid, data + at, 2);
        rk.kernel_uuid = uuid;
        rk.enable = data[at + 2] % 3;
        kernels.push_back(rk);
        at += 3;
    }
    if (at >= size)
    {
        return 0;
    }
    const uint8_t scale = data[at++];
    ka_isp_vyr_kernel_list list{static_cast<uint32_t>(kernels.size()), kernels.data(), 0};
    const uint32_t needed = ka_pal_get_output_size(&list);
    // Mostly a buffer that fits; now and then one that is too short.
    const uint32_t buffer_size = scale < 240 ? needed : needed * (scale - 240) / 16;
    std::vector<uint64_t> buffer(buffer_size / 8 + 1, 0);

    // Records are 8-aligned in a caller's blob; keep that.
    const size_t blob_size = size - at;
    std::vector<uint64_t> blob(blob_size / 8 + 1, 0);
    std::memcpy(blob.data(), data + at, blob_size);
    ka_binary_data input{blob.data(), static_cast<uint32_t>(blob_size)};

    std::vector<void *> direct(ka_pal_direct_input_count, direct_block.data());
    std::vector<ka_pal_kernel_error> errors(kernels.size() + 1);
    uint32_t error_count = 0;
    ka_binary_data descriptor{buffer.data(), buffer_size};
    const uint32_t status = ka_pal_run(handle, &input, &descriptor, &list, direct.data(), errors.data(), &error_count);
    if (status != 0 && status != 8)
    {
        std::abort();
    }
    if (buffer_size >= needed && (descriptor.data != buffer.data() || descriptor.size != needed))
    {
        std::abort();
    }
    if (error_count > errors.size())
    {
        std::abort();
    }
    return 0;
}
