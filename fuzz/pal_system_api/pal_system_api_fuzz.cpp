// Arbitrary system-API blobs of any size, with arbitrary bit depths and resolution records, into the blob check
// of the dispatch and the four kernels that read the structure behind it (the I/O buffer terminals and the
// buffer compression kernels). The blob sits at the end of a
// heap block of exactly its size and the payload in one of exactly the record's payload size, so a read past
// the blob or a write past the payload is caught.
#include "fuzz_reader.h"
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_dispatch.h"
#include "pal/ka_pal_kernels.h"
#include "pal/ka_pal_registry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_reader::Reader in{data, size};
    const uint8_t choice = in.Take<uint8_t>();
    // The four readers of a system-API structure.
    constexpr size_t kernels[4] = {ka_pal_kernel_of("io_buffer"), ka_pal_kernel_of("io_buffer_1_1"),
                                   ka_pal_kernel_of("compression"), ka_pal_kernel_of("decompression")};
    const unsigned pick = choice & 3u;
    const ka_pal_kernel_row &row = ka_pal_kernel_rows[kernels[pick]];

    ka_isp_vyr_resolution_info res{};
    ka_isp_vyr_resolution_info history{};
    ka_isp_vyr_run_kernels rk{};
    rk.kernel_uuid = row.uuids[in.Take<uint8_t>() % row.instance_count];
    rk.enable = (choice & 32) != 0 ? 0 : 1;
    rk.bpp_info.in = in.Take<int32_t>();
    rk.bpp_info.out = in.Take<int32_t>();
    if (choice & 2)
    {
        res.input_width = in.Take<int32_t>();
        res.input_height = in.Take<int32_t>();
        res.input_crop.left = in.Take<int32_t>();
        res.input_crop.top = in.Take<int32_t>();
        res.output_width = in.Take<int32_t>();
        res.output_height = in.Take<int32_t>();
        rk.resolution_info = &res;
    }
    if (choice & 4)
    {
        history.output_width = in.Take<int32_t>();
        history.output_height = in.Take<int32_t>();
        rk.resolution_history = &history;
    }
    // The rest is the blob; often shaped to pass the checks so that the structure is read.
    const size_t left = in.at < size ? size - in.at : 0;
    size_t blob_size = left;
    if ((choice & 8) != 0)
    {
        blob_size = row.system_api_size;
    }
    std::unique_ptr<uint8_t[]> blob(new uint8_t[blob_size == 0 ? 1 : blob_size]);
    std::memset(blob.get(), 0, blob_size);
    std::memcpy(blob.get(), data + (size - left), std::min(left, blob_size));
    if ((choice & 16) != 0 && blob_size >= 2)
    {
        std::memcpy(blob.get(), &row.system_api_uuid, 2);
    }
    rk.system_api = {blob_size == 0 ? nullptr : blob.get(), static_cast<uint32_t>(blob_size)};

    void *structure = ka_pal_system_api_payload(row, rk);
    if (structure != nullptr && (blob_size != row.system_api_size || structure != blob.get() + 4))
    {
        std::abort();
    }
    const size_t payload_size = row.record_size - ka_pal_record_header_size;
    std::unique_ptr<uint8_t[]> payload(new uint8_t[payload_size]);
    std::memset(payload.get(), 0xA5, payload_size);
    int32_t r = 0;
    switch (pick)
    {
    case 0:
        r = ka_pal_compute_io_buffer(&rk, structure, payload.get());
        break;
    case 1:
        r = ka_pal_compute_io_buffer_1_1(&rk, structure, payload.get());
        break;
    case 2:
        r = ka_pal_compute_compression(&rk, structure, payload.get());
        break;
    default:
        r = ka_pal_compute_decompression(&rk, structure, payload.get());
        break;
    }
    // The terminals need their structure; the compression kernels fall back to their default record.
    const int32_t expected = pick < 2 && structure == nullptr ? -1 : 0;
    if (r != expected)
    {
        std::abort();
    }
    return 0;
}
