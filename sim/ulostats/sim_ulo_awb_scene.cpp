// The white-balance side of the simulated 3A statistics: skin-coloured faces, the flash-lit frame and the truth
// a white balance is measured against.
#include "sim/ulostats/sim_ulo_stats.h"

#include <algorithm>

namespace sim
{
namespace
{
// The characterisation's flash (SIMMOD01_cmc.txt): a 5500 K blackbody.
constexpr char kFlashKind[] = "blackbody";
constexpr double kFlashKelvin = 5500;
} // namespace

void AddAwbScene(const UloSceneSettings &s, SensorSettings *model)
{
    if (s.face_patches)
        for (const auto &f : s.faces)
        {
            ScenePatch p{};
            p.left = std::min<uint32_t>(f[0], 8192) / 8192.0;
            p.top = std::min<uint32_t>(f[1], 8192) / 8192.0;
            p.right = std::min<uint32_t>(f[2], 8192) / 8192.0;
            p.bottom = std::min<uint32_t>(f[3], 8192) / 8192.0;
            std::copy(kSkinReflectance, kSkinReflectance + 3, p.reflectance);
            model->patches.push_back(p);
        }
    model->patches.insert(model->patches.end(), s.patches.begin(), s.patches.end());
    if (s.flash_lit && s.flash_level > 0.0)
    {
        model->flash_kind = kFlashKind;
        model->flash_kelvin = kFlashKelvin;
        model->flash_level = s.flash_level;
    }
}

void UloStatsGenerator::SetIlluminant(const std::string &illuminant, double kelvin)
{
    for (UloSceneSettings &p : pending_)
        p.illuminant = illuminant, p.kelvin = kelvin;
}

bool UloSceneTruth(const UloSceneSettings &s, double *kelvin, double *r_per_g, double *b_per_g)
{
    SensorSettings model;
    if (!UloModelIlluminant(s, &model.illuminant, &model.kelvin))
        return false;
    AddAwbScene(s, &model);
    *kelvin = model.kelvin;
    return SceneWhitePoint(model, r_per_g, b_per_g);
}
} // namespace sim
