// orvexcam tuning3a FILE [NVM]: the 3A tuning of a tuning binary as the tuning object reads it: the exposure
// and white-balance records, the colour locus (every fourth point, and its end extensions when the
// characterisation carries a locus curve) with the NVM corrections when the module's NVM image is given, and the
// AF lens-position table.
#include "ulo/tuning/ka_ulo_tuning.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace
{
bool ReadFile(const char *path, std::vector<uint8_t> *out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

const char *LensSource(const ka_ulo_af_lens_positions *p)
{
    return p == nullptr ? "none" : p->from_nvm ? "nvm" : "characterisation or built-in";
}
} // namespace

int RunTuning3aCommand(int argc, char **argv)
{
    if (argc != 1 && argc != 2)
    {
        return 2;
    }
    std::vector<uint8_t> bytes, nvm_bytes;
    if (!ReadFile(argv[0], &bytes) || (argc == 2 && !ReadFile(argv[1], &nvm_bytes)))
    {
        fprintf(stderr, "orvexcam: cannot read %s\n", argv[argc == 2 && !bytes.empty() ? 1 : 0]);
        return 1;
    }
    ka_binary_data binary{bytes.data(), static_cast<uint32_t>(bytes.size())};
    ka_nvm *nvm = nullptr;
    if (argc == 2)
    {
        ka_binary_data view{nvm_bytes.data(), static_cast<uint32_t>(nvm_bytes.size())};
        const int32_t r = ka_nvm_parse(&view, &nvm);
        if (r != ka_nvm_ok)
        {
            fprintf(stderr, "orvexcam: %s is not a valid NVM image (%d)\n", argv[1], r);
            return 1;
        }
    }
    ka_cmc *cmc = ka_cmc_parser_init(&binary, nullptr);
    ka_err status = 0;
    ka_ulo_tuning *t = ka_ulo_tuning_init(&binary, nvm, cmc, nullptr, &status);
    // The tuning object serves its defaults for a binary that fails its check; the tool reports it.
    if (status == ka_err_none && !ka_mkn_check_binary(&binary, ka_ulob_magic))
        status = ka_err_corrupted;
    int result = 1;
    if (t != nullptr && t->records != nullptr)
    {
        const ka_ulo_ae_tuning &ae = t->records->ae;
        printf("ae version=%u modes=%zu sets_per_mode=%u tolerance=%u convergence_time=%u\n",
               ae.ae_params.header.data_format, ae.mode_limits.size(), ae.exposure_program.set_count,
               ae.ae_params.convergence_tolerance, ae.ae_params.convergence_time);
        const ka_ulo_awb_tuning &awb = t->records->awb;
        const uint32_t items = awb.light_groups.empty() ? 0 : awb.light_groups[0].item_count;
        printf("awb version=%u groups=%zu items=%u\n", ka_ulo_awb_version(awb), awb.light_groups.size(), items);
        float low = 1.0f, high = 1.0f;
        for (const auto &g : awb.light_groups)
            for (uint16_t c : g.corrections)
                low = std::min(low, c / 1024.0f), high = std::max(high, c / 1024.0f);
        printf("nvm corrections %.3f to %.3f\n", low, high);
        const ka_ulo_color_locus *l = t->color_locus;
        if (l != nullptr)
            for (int32_t k = 0; k < l->point_count; k += 4)
            {
                const ka_ulo_locus_point &p = l->segment_tables[0][k];
                printf("locus k=%d cct=%u r/g=%.4f b/g=%.4f\n", k, p.key, p.x, p.y);
            }
        // The end extensions the characterisation's locus curve gives, from each end outwards.
        if (l != nullptr)
            for (const auto &[name, ext] : {std::pair{"low", &l->low_extension}, std::pair{"high", &l->high_extension}})
                for (size_t j = 0; j < ext->size(); ++j)
                    printf("locus %s extension j=%zu cct=%u r/g=%.4f b/g=%.4f\n", name, j, (*ext)[j].key, (*ext)[j].x,
                           (*ext)[j].y);
        if (const ka_ulo_af_lens_positions *p = t->af_lens_positions)
        {
            printf("lens positions");
            for (int32_t v : p->positions)
                printf(" %d", v);
            printf("\n");
        }
        printf("3a tuning: status %d, locus %d points %u-%u K, lens table from %s\n", status,
               l != nullptr ? l->point_count : 0, l != nullptr ? l->segment_tables[0].front().key : 0,
               l != nullptr ? l->segment_tables[0].back().key : 0, LensSource(t->af_lens_positions));
        result = status == ka_err_none ? 0 : 1;
    }
    else
        fprintf(stderr, "orvexcam: no tuning object for %s\n", argv[0]);
    ka_ulo_tuning_deinit(t);
    ka_cmc_parser_deinit(cmc);
    ka_nvm_free(nvm);
    return result;
}
