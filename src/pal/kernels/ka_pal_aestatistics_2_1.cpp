// The aestatistics_2_1 kernel class: the grid size chosen by the stream constant and the copy of the weight grid
// that the weights step's change test compares against; the steps are still to be computed.
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_run_info.h"

#include <algorithm>
#include <cstring>

KA_PAL_PENDING_OUTPUT(aestatistics_2_1)

namespace pal
{

class PalKernel_aestatistics_2_1 : public PalClassKernel<PalKernel_aestatistics_2_1, ka_pal_aestatistics_2_1_output,
                                                         ka_pal_kernel_of("aestatistics_2_1")>
{
  public:
    static Table pacs()
    {
        Table table = pendingPacs<pac_count>();
        table[1].isChanged = &PalKernel_aestatistics_2_1::weightsChanged;
        return table;
    }

    bool weightsChanged(const ka_isp_vyr_run_kernels *, void *grid_word, void *)
    {
        const auto *grid = static_cast<const ka_pal_ae_weight_grid *>(grid_word);
        if (grid == nullptr || grid->weights == nullptr)
        {
            return false;
        }
        const size_t cells = std::min<size_t>(size_t{grid_width} * grid_height, sizeof(last_weights));
        return grid->width != grid_width || grid->height != grid_height ||
               std::memcmp(grid->weights, last_weights, cells) != 0;
    }

    uint32_t grid_width = 0;
    uint32_t grid_height = 0;
    uint8_t last_weights[768] = {};
};

} // namespace pal

KA_PAL_CLASS_KERNEL(aestatistics_2_1, pal::PalKernel_aestatistics_2_1, pal::ka_pal_aestatistics_2_1_output)
