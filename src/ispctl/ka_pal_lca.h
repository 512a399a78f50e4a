// The lca_1_0 kernel as a stateful object: it remembers the enable and the LCA characterisation it last
// computed from, so that an unchanged record can stay in the parameter buffer.
#pragma once

#include "ispctl/ka_pal_objects.h"
#include "pal/ka_pal_kernels.h"

#include <cstdint>

inline constexpr int32_t ka_pal_lca_1_0_uuid = 25352;
inline constexpr int32_t ka_pal_lca_tuning_input_id = 6209;
inline constexpr int32_t ka_pal_lca_cmc_direct_input = 9;

// The kernel compute the object calls: (run kernel, lca tuning, LCA characterisation, payload).
using ka_pal_lca_compute = int32_t (*)(const ka_isp_vyr_run_kernels *, const ka_pal_lca_1_0_input *, void *, void *);

class Lca_1_0 : public PalObject
{
  public:
    Lca_1_0(PalInputProvider &provider, ka_pal_record_index &record_index,
            ka_pal_lca_compute compute = &ka_pal_compute_lca_1_0);
    ~Lca_1_0() override = default;

    void registerKernels(PalObjectRegistry &registry) override;
    // True when the enable or the characterisation pointer differs from the last successful computation.
    bool isChanged(const ka_isp_vyr_run_kernels &run_kernel) const;
    // 0 after computing the record, 2 when the kernel failed (nothing remembered), 32 when the record is not in
    // the buffer the record index points at.
    uint32_t run(const ka_isp_vyr_run_kernels &run_kernel);

  private:
    PalInputProvider &provider_;
    ka_pal_record_index &record_index_;
    ka_pal_lca_compute compute_;
    uint32_t last_enable_ = 0xFFFFFFFFu;
    const void *last_cmc_lca_ = nullptr;
    // A missing characterisation is logged when it goes missing, not on every frame.
    bool reported_missing_cmc_ = false;
};
