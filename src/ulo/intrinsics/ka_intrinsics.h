// Camera intrinsics of the current sensor mode, derived from the camera-module characterisation: the principal
// point, the focal length in pixels and a three-coefficient radial distortion model fitted to the module's
// geometric-distortion grid.
#pragma once

#include "cipr/ka_err.h"

#include <cstdint>

struct ka_cmc;

// The caller's sensor-mode record: crop offset, output size and the crop scale as denominator/numerator pairs.
struct ka_intrinsics_mode
{
    uint16_t offset_x;
    uint16_t offset_y;
    uint16_t width;
    uint16_t height;
    uint8_t scale_x_denominator;
    uint8_t scale_x_numerator;
    uint8_t scale_y_denominator;
    uint8_t scale_y_numerator;
};
static_assert(sizeof(ka_intrinsics_mode) == 12);

struct ka_intrinsics_config
{
    const ka_intrinsics_mode *mode; // not owned; must outlive the handle's use
    uint8_t caller_focal;           // the focal length comes from the caller's lens record, not the CMC
    uint8_t second_flag;            // kept, not used
};

struct ka_intrinsics
{
    float principal_x;
    float principal_y;
    float k[3];     // radial distortion k1, k2, k3
    float extra[2]; // nothing sets them
    const ka_cmc *cmc;
    uint8_t caller_focal;
    uint8_t second_flag;
    const ka_intrinsics_mode *mode;
};

struct ka_intrinsics_point
{
    float x;
    float y;
};

// Logs and still returns a handle (without CMC) for a null CMC; null only when out of memory.
ka_intrinsics *ka_intrinsics_create(const ka_cmc *cmc);
void ka_intrinsics_destroy(ka_intrinsics *handle);
// Takes the mode, sets the principal point and refits the distortion model; a failed fit keeps k1..k3 and still
// returns 0. 32 for a null argument.
ka_err ka_intrinsics_configure(ka_intrinsics *handle, const ka_intrinsics_config *config);
ka_err ka_intrinsics_get_params(const ka_intrinsics *handle, float k[3], float extra[2]);
// lens_record: with the caller-focal flag set its fourth u32 (signed) is the focal length in micrometres; the AF
// result serves as that record.
ka_err ka_intrinsics_get_focal_length(const ka_intrinsics *handle, const void *lens_record, ka_intrinsics_point *out);
ka_err ka_intrinsics_get_principal_point(const ka_intrinsics *handle, ka_intrinsics_point *out);

// The fit on its own: 0, 32 without a distortion record, 2 when the grid is empty or singular or memory runs out;
// k1..k3 change only on 0.
ka_err ka_intrinsics_fit_distortion(ka_intrinsics *handle);
