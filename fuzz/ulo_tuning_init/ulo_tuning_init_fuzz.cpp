// The tuning object over any tuning binary (its checksum made to match, so the records are reached), with the
// characterisation parsed from the same binary and a four-light NVM calibration: every record, the locus with its
// end extensions and the lens-position table it builds are walked, then a second update runs on the same object.
#include "ulo/core/ka_ulo_bytes.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// The walk reads values near the ends of the parsed tables, so that a wrong offset or size shows
// up as a bad access. The sum has no meaning beyond making use of those reads.
uint32_t Walk(const ka_ulo_tuning &t)
{
    uint32_t sum = 0;
    const ka_ulo_tuning_records &r = *t.records;
    // Each run of ka_ulo_awb_item_words items shares one correction index: the first run reads
    // corrections[0], the second corrections[2].
    for (const auto &g : r.awb.light_groups)
        for (size_t i = 0; i < g.items.size(); ++i)
            sum += g.items[i] + g.corrections[i / ka_ulo_awb_item_words * 2];
    for (const auto &grid : r.ae.weight_grids)
        for (uint8_t w : grid.weights)
            sum += w;
    // The last term reads the final element of the sector data: with 4 sectors of 36 that is
    // offset 143 from its start. A count of zero skips it, since the index would then fall before
    // the start.
    if (r.ccm)
        for (const auto &e : r.ccm->ccm_entries)
            sum += r.ccm->ccm_record[e.header_offset] + e.matrix[8] +
                   (r.ccm->sector_count ? r.ccm->ccm_record[e.sectors_offset + 36 * r.ccm->sector_count - 1] : 0);
    // A zero offset means the record has no such block.
    if (r.af && r.af->af_block_b != 0)
        sum += r.af->record[r.af->af_block_b + 4];
    if (const ka_ulo_color_locus *l = t.color_locus)
    {
        const ka_ulo_locus view = ka_ulo_color_locus_view(l, 0);
        for (uint32_t k = 0; k < view.count; ++k)
            sum += view.points[k].key;
        const ka_ulo_point p{0.7f, 0.6f, 0};
        float d = 0;
        sum += ka_ulo_point_in_polygon(l->inner_polygon, &p, &d);
        // Points far past each end, projected on the extension there.
        const struct
        {
            // The member is a reference, so the table of ends does not copy the extension vectors.
            const std::vector<ka_ulo_locus_point> &ext;
            int32_t index;
            // The low extension is paired with the last locus point and the high extension with
            // the first.
            ka_ulo_point p;
        } ends[] = {{l->low_extension, static_cast<int32_t>(view.count) - 1, {0.05f, 3.0f, 0}},
                    {l->high_extension, 0, {3.0f, 0.05f, 0}}};
        for (const auto &e : ends)
        {
            ka_ulo_point on{};
            float fraction = 0;
            uint32_t temperature = 0;
            // The smaller of the stored count and the real vector size is used, and fewer than two
            // points give no segment to project on.
            const int32_t count = static_cast<int32_t>(std::min<size_t>(l->extension_count, e.ext.size()));
            if (count >= 2 && ka_ulo_locus_project_extension(&view, view.points, e.index, e.ext.data(), count, &e.p,
                                                             &on, &fraction, &temperature) == ka_err_none)
                sum += temperature + static_cast<uint32_t>(fraction);
        }
    }
    if (t.af_lens_positions != nullptr)
        sum += static_cast<uint32_t>(t.af_lens_positions->positions[9]);
    return sum;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> binary(data, data + size);
    if (binary.size() >= 24)
    {
        // The size claimed at offset 4 is capped by the real size: a 100-byte binary that claims
        // 500 is summed over 76 bytes, one that claims 64 over 40.
        const uint32_t total =
            std::min<uint32_t>(ka_ulo_get_u32(binary.data() + 4), static_cast<uint32_t>(binary.size()));
        // The word at offset 20 receives the sum of everything from offset 24 on. Without this
        // test, total - 24 would wrap for a claimed size below 24.
        if (total >= 24)
            ka_ulo_put_u32(binary.data() + 20, ka_mkn_word_sum(binary.data() + 24, total - 24));
    }
    ka_binary_data view{binary.data(), static_cast<uint32_t>(binary.size())};

    // The array lengths must agree with n_pos = 1 and num_lights = 4 set below. The calibration
    // only points at these arrays, so they live until the end of the function.
    int16_t near_pos[1] = {620}, far_pos[1] = {180};
    uint8_t cie_x[4] = {49, 207, 119, 88}, cie_y[4] = {69, 158, 118, 98};
    uint16_t green[4] = {864, 864, 864, 864}, red[4] = {560, 1000, 700, 640}, blue[4] = {520, 250, 380, 450};
    ka_nvm nvm{};
    nvm.n_pos = 1;
    nvm.vcm_af_near = near_pos;
    nvm.vcm_af_far = far_pos;
    nvm.num_lights = 4;
    nvm.cie_x = cie_x;
    nvm.cie_y = cie_y;
    // Entries 0 and 3 share the green array.
    nvm.awb_sensitivities[0] = green;
    nvm.awb_sensitivities[1] = red;
    nvm.awb_sensitivities[2] = blue;
    nvm.awb_sensitivities[3] = green;

    ka_cmc *cmc = ka_cmc_parser_init(&view, nullptr);
    ka_mkn *mkn = ka_mkn_create(0, 1 << 16, 0);
    ka_err status = 0;
    ka_ulo_tuning *t = ka_ulo_tuning_init(&view, &nvm, cmc, mkn, &status);
    // The object can exist without records, and Walk dereferences them at once, so both are
    // tested.
    if (t != nullptr && t->records != nullptr)
    {
        // The volatile store keeps the compiler from discarding the walk as unused work.
        volatile uint32_t sink = Walk(*t);
        (void)sink;
        ka_ulo_tuning_update(t, &view, &nvm, mkn, 0);
        // The update may leave the object without records, so they are tested again before the
        // second walk.
        if (t->records != nullptr)
            sink = Walk(*t);
    }
    // The tuning object goes first, ahead of the container and the characterisation it was built
    // with.
    ka_ulo_tuning_deinit(t);
    ka_mkn_destroy(mkn);
    ka_cmc_parser_deinit(cmc);
    return 0;
}
