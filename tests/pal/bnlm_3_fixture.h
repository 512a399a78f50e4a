// The inputs of the computing bnlm kernels at their defaults, with an enabled descriptor and room for the
// run-information words they read.
#pragma once

#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_bnlm_3.h"

#include <gtest/gtest.h>

#include <memory>

// SetUp loads defaults into eight of the inputs. luma, ccm, history and the arrays w6 and w12 get
// none and stay value-initialised, so a test that depends on their contents has to fill them in.
struct BnlmInputs : ::testing::Test
{
    ka_pal_bnlm_input bnlm{};
    ka_pal_bnlm_plc_input plc{};
    ka_pal_wb_gains_input wb{};
    std::unique_ptr<ka_pal_shading_table_input> shading = std::make_unique<ka_pal_shading_table_input>();
    ka_pal_luma_coefs_input luma{};
    ka_pal_ccm_gains_input ccm{};
    ka_pal_nr_setting_input nr{};
    ka_pal_sve_input sve{};
    ka_pal_exposure_input exposure{};
    ka_pal_dol_input dol{};
    uint8_t w6[32] = {};
    uint32_t w12[35] = {};
    ka_isp_vyr_resolution_info history{};
    ka_isp_vyr_run_kernels rk{};
    ka_pal_bnlm_3_params out{};

    // GoogleTest runs this before each test body, on a new object. A derived fixture with its own
    // SetUp has to call this one, or the defaults and the enable flag are missing.
    void SetUp() override
    {
        ka_pal_set_input_defaults_bnlm(&bnlm);
        ka_pal_set_input_defaults_bnlm_plc(&plc);
        ka_pal_set_input_defaults_wb_gains(&wb);
        ka_pal_set_input_defaults_shading_table(shading.get());
        ka_pal_set_input_defaults_nr_setting(&nr);
        ka_pal_set_input_defaults_sve(&sve);
        ka_pal_set_input_defaults_exposure(&exposure);
        ka_pal_set_input_defaults_dol(&dol);
        rk.enable = 1;
    }
};
