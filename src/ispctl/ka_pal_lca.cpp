/*
 * Recomputes the LCA record when the enable value or the characterisation pointer differs from the
 * ones last computed from. The registry reaches the object through two callbacks: isChanged
 * compares, run gathers the characterisation, tuning and record payload and calls the compute.
 * Both remembered values are stored after a successful compute, so a failed run leaves the change
 * visible for the next frame.
 */
#include "ispctl/ka_pal_lca.h"

#include "cipr/ka_err.h"
#include "cipr/ka_log.h"

Lca_1_0::Lca_1_0(PalInputProvider &provider, ka_pal_record_index &record_index, ka_pal_lca_compute compute)
    : provider_(provider), record_index_(record_index), compute_(compute)
{
}

void Lca_1_0::registerKernels(PalObjectRegistry &registry)
{
    // The callbacks hold this object's address, so the registry has to drop them before it
    // destroys the object.
    registry.registerKernel([this](const ka_isp_vyr_run_kernels &rk) { return isChanged(rk); },
                            [this](const ka_isp_vyr_run_kernels &rk) { return run(rk); }, ka_pal_lca_1_0_uuid);
}

bool Lca_1_0::isChanged(const ka_isp_vyr_run_kernels &run_kernel) const
{
    const bool changed = static_cast<uint32_t>(run_kernel.enable) != last_enable_;
    void *cmc = nullptr;
    if (provider_.getDirectInput(ka_pal_lca_cmc_direct_input, &cmc) == ka_err_none && cmc != last_cmc_lca_)
    {
        return true;
    }
    return changed;
}

uint32_t Lca_1_0::run(const ka_isp_vyr_run_kernels &run_kernel)
{
    void *cmc = nullptr;
    if (provider_.getDirectInput(ka_pal_lca_cmc_direct_input, &cmc) != ka_err_none || cmc == nullptr)
    {
        // The kernel bypasses itself without a characterisation.
        cmc = nullptr;
        if (!reported_missing_cmc_)
        {
            ka_log_write(0, "REZIR: ERROR: LCA failed to get CMC LCA!");
            reported_missing_cmc_ = true;
        }
    }
    else
    {
        reported_missing_cmc_ = false;
    }
    void *tuning = nullptr;
    if (provider_.getInput(ka_pal_lca_tuning_input_id, &tuning) != ka_err_none)
    {
        ka_log_write(0, "REZIR: ERROR: LCA failed to get LCA tunings!");
        tuning = nullptr;
    }
    void *payload = nullptr;
    const uint32_t found = ka_pal_record_find(&record_index_, ka_pal_lca_1_0_uuid, &payload);
    if (found != ka_err_none)
    {
        return found;
    }
    if (compute_(&run_kernel, static_cast<const ka_pal_lca_1_0_input *>(tuning), cmc, payload) != 0)
    {
        ka_log_write(0, "REZIR: ERROR: LCA execution error!");
        return ka_err_data;
    }
    // A missing characterisation is remembered as null, so isChanged reports no change while it
    // stays missing and the enable holds.
    last_cmc_lca_ = cmc;
    last_enable_ = static_cast<uint32_t>(run_kernel.enable);
    return ka_err_none;
}
