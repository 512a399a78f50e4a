// A user-parameter block with one record per key (section 0), the same fields in every fragment.
#pragma once

#include "pgc/program_control_init_user_params.h"
#include "psys/psys_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace pgc_test
{

struct user_record_spec
{
    uint32_t key;
    std::vector<uint32_t> fields;
    uint32_t size = 48;
};

struct user_records
{
    std::vector<uint8_t> block, data;
    explicit user_records(const std::vector<user_record_spec> &records, uint16_t fragments = 1)
    {
        std::vector<uint32_t> sizes;
        std::vector<ka_qmz_program_control_init_user_kernel_desc> kernels;
        sizes.reserve(records.size());
        for (const user_record_spec &r : records)
            sizes.push_back(r.size);
        for (size_t k = 0; k < records.size(); ++k)
            kernels.push_back({records[k].key, 1, &sizes[k]});
        const auto n = static_cast<uint32_t>(kernels.size());
        block.assign(ka_qmz_program_control_init_user_params_size_of(kernels.data(), n), 0);
        EXPECT_EQ(
            ka_qmz_program_control_init_user_params_build(block.data(), block.size(), kernels.data(), n, fragments), 0);
        data.assign(ka_qmz_program_control_init_user_params_data_size(kernels.data(), n, fragments), 0);
        EXPECT_EQ(ka_qmz_program_control_init_user_params_set_data(block.data(), data.data(),
                                                                   static_cast<uint32_t>(data.size())),
                  0);
        for (uint32_t f = 0; f < fragments; ++f)
            for (uint32_t k = 0; k < n; ++k)
            {
                uint32_t size = 0;
                auto *at = static_cast<uint8_t *>(
                    ka_qmz_program_control_init_user_params_record(block.data(), k, 0, f, &size));
                if (at == nullptr)
                {
                    ADD_FAILURE() << "no record for kernel " << k;
                    continue;
                }
                for (size_t i = 0; i < records[k].fields.size() && 4 * i + 4 <= size; ++i)
                    ka_qmz_bytes::store<uint32_t>(at, 4 * i, records[k].fields[i]);
                for (size_t i = 4 * (size / 4); i < size && i / 4 < records[k].fields.size(); ++i)
                    at[i] = static_cast<uint8_t>(records[k].fields[i / 4]);
            }
    }
    const void *get() const
    {
        return block.data();
    }
};

} // namespace pgc_test
