#include "pgc/program_control_init_handlers.h"

#include "pgc/program_control_init_pg10005.h"
#include "pgc/program_control_init_pg182.h"
#include "pgc/program_control_init_pg183.h"
#include "pgc/program_control_init_pg185.h"
#include "pgc/program_control_init_pg187.h"
#include "pgc/program_control_init_pg188.h"
#include "pgc/program_control_init_pg189.h"
#include "pgc/program_control_init_pg196.h"

extern constexpr ka_qmz_program_control_init_handler
    ka_qmz_program_control_init_handlers[ka_qmz_program_control_init_handler_count] = {
        {182, 0, ka_qmz_program_control_init_pg182_init_sections, ka_qmz_program_control_init_pg182_encode_fragment,
         ka_qmz_program_control_init_pg182_get_size},
        {183, 0, ka_qmz_program_control_init_pg183_init_sections, ka_qmz_program_control_init_pg183_encode_fragment,
         ka_qmz_program_control_init_pg183_get_size},
        {185, 0, ka_qmz_program_control_init_pg185_init_sections, ka_qmz_program_control_init_pg185_encode_fragment,
         ka_qmz_program_control_init_pg185_get_size},
        {187, 0, ka_qmz_program_control_init_pg187_init_sections, ka_qmz_program_control_init_pg187_encode_fragment,
         ka_qmz_program_control_init_pg187_get_size},
        {188, 0, ka_qmz_program_control_init_pg188_init_sections, ka_qmz_program_control_init_pg188_encode_fragment,
         ka_qmz_program_control_init_pg188_get_size},
        {189, 0, ka_qmz_program_control_init_pg189_init_sections, ka_qmz_program_control_init_pg189_encode_fragment,
         ka_qmz_program_control_init_pg189_get_size},
        {196, 0, ka_qmz_program_control_init_pg196_init_sections, ka_qmz_program_control_init_pg196_encode_fragment,
         ka_qmz_program_control_init_pg196_get_size},
        {10005, 0, ka_qmz_program_control_init_pg10005_init_sections,
         ka_qmz_program_control_init_pg10005_encode_fragment, ka_qmz_program_control_init_pg10005_get_size},
        {0, 0, nullptr, nullptr, nullptr},
};

namespace
{

constexpr bool ends_with_zero_entry()
{
    const ka_qmz_program_control_init_handler &last =
        ka_qmz_program_control_init_handlers[ka_qmz_program_control_init_handler_count - 1];
    return last.process_group_id == 0 && last.init_sections == nullptr && last.encode_fragment == nullptr &&
           last.get_size == nullptr;
}
static_assert(ends_with_zero_entry(), "the walkers stop at the zero entry");

} // namespace

void ka_qmz_program_control_init_register_handlers()
{
    ka_qmz_program_control_init_set_handler_table(ka_qmz_program_control_init_handlers,
                                                  ka_qmz_program_control_init_handler_count);
}
