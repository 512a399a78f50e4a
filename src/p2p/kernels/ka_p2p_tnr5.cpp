// TNR5 (kernel 56, slot 35): four sections of u16 entries, each the low half of one parameter word. The 128-entry
// table at +0 goes out twice (section 0 and section 1) and the one at +768 twice (sections 0 and 3).
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_field_rows.h"

namespace
{

constexpr uint8_t S = KA_P2P_FIELD_SIGNED;
constexpr ka_p2p_kernel_id kId = KA_P2P_PSYS_KERNEL_ID_TNR5;

constexpr auto kSection0 = ka_p2p_rows_of({
    ka_p2p_u16_run{1284, 0, 2, S},
    ka_p2p_u16_run{768, 2, 128},
    ka_p2p_u16_run{0, 130, 128},
    ka_p2p_u16_run{1280, 258},
    ka_p2p_u16_run{1296, 259},
    ka_p2p_u16_run{1292, 260},
    ka_p2p_u16_run{2068, 261, 2},
    ka_p2p_u16_run{2332, 263, 5},
    ka_p2p_u16_run{2884, 268, 2, S},
});

constexpr auto kSection1 = ka_p2p_rows_of({
    ka_p2p_u16_run{0, 0, 128},
    ka_p2p_u16_run{1556, 128, 128},
    ka_p2p_u16_run{1300, 256, 64},
    ka_p2p_u16_run{2076, 320, 64},
});

constexpr auto kSection2 = ka_p2p_rows_of({
    ka_p2p_u16_run{1284, 0, 2, S},
    ka_p2p_u16_run{1280, 2},
    ka_p2p_u16_run{2864, 3, 2},
});

constexpr auto kSection3 = ka_p2p_rows_of({
    ka_p2p_u16_run{768, 0, 128},
    ka_p2p_u16_run{2608, 128, 64},
    ka_p2p_u16_run{2352, 192, 64},
    ka_p2p_u16_run{512, 256, 64},
});

} // namespace

const ka_p2p_field ka_p2p_tnr5_checks[] = {
    ka_p2p_field_check_run(0, 508, 500, 32767),     ka_p2p_field_check_run(512, 764, 0, 32767),
    ka_p2p_field_check_run(768, 1276, 100, 32767),  ka_p2p_field_check_run(1280, 1280, 0, 8),
    ka_p2p_field_check_run(1284, 1288, 5, 300),     ka_p2p_field_check_run(1292, 1292, 1, 32767),
    ka_p2p_field_check_run(1296, 1296, 0, 15),      ka_p2p_field_check_run(1300, 1552, 0, 32767),
    ka_p2p_field_check_run(1556, 2064, 0, 32767),   ka_p2p_field_check_run(2068, 2072, 0, 15),
    ka_p2p_field_check_run(2076, 2328, 0, 32767),   ka_p2p_field_check_run(2332, 2332, 0, 15),
    ka_p2p_field_check_run(2336, 2348, 500, 32767), ka_p2p_field_check_run(2352, 2604, 0, 10922),
    ka_p2p_field_check_run(2608, 2860, 0, 10922),   ka_p2p_field_check_run(2864, 2868, 1, 32767),
    ka_p2p_field_check_run(2872, 2872, 0, 2),       ka_p2p_field_check_run(2876, 2876, 0, 1),
    ka_p2p_field_check_run(2884, 2888, -300, 300),
};

const ka_p2p_section_layout ka_p2p_tnr5_sections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 540, ka_p2p_fields_of(kSection0)},
    {KA_P2P_SECTION_PARAM_IN, 1, 768, ka_p2p_fields_of(kSection1)},
    {KA_P2P_SECTION_PARAM_IN, 2, 10, ka_p2p_fields_of(kSection2)},
    {KA_P2P_SECTION_PARAM_IN, 3, 640, ka_p2p_fields_of(kSection3)},
};

KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_tnr5_param_in_encode, ka_p2p_tnr5_param_in_decode, kId)
KA_P2P_DEFINE_CHECK(ka_p2p_tnr5_check_params, kId)
