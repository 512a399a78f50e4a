// GDC7's record: projection, rotation, sensor transform, fill values, up to 16 perspective transforms and the
// lens-distortion table, each value handed to the output object's field hook and stored in the 1,848-byte payload.
#pragma once

#include <cstdint>

struct ka_isp_vyr_run_kernels;
struct ka_pal_wfov_view;
struct gdc7_geometry;
struct ka_pal_gdc_transform_list;
struct ka_cmc_module_size_record;
struct direct_cmc_parsed_geometric_distortion2;
struct direct_cmc_distortion_curve;

namespace gdc7_at
{
inline constexpr uint32_t transform_2x2 = 20;  // 16 x 4, 1.0 = 2^18
inline constexpr uint32_t transform_p2 = 276;  // 16 x 2, 1.0 = 2^31
inline constexpr uint32_t transform_p02 = 404; // 16 x 3, 1.0 = 8192
inline constexpr uint32_t transform_tags = 596;
inline constexpr uint32_t transform_count = 660;
inline constexpr uint32_t ldc_table = 664;
inline constexpr uint32_t rotation = 1692;
inline constexpr uint32_t projection01 = 1728;
inline constexpr uint32_t projection23 = 1736;
inline constexpr uint32_t projection_type = 1744;
inline constexpr uint32_t projection4 = 1748;
inline constexpr uint32_t ldc_max_radius = 1752;
inline constexpr uint32_t ldc_inverse_radius = 1756;
inline constexpr uint32_t ldc_table_shift = 1760;
inline constexpr uint32_t sensor_matrix = 1764;
inline constexpr uint32_t principal_point = 1780;
inline constexpr uint32_t fill_values = 1788;
inline constexpr uint32_t view_values = 1800;
inline constexpr uint32_t type3_integer = 1812;
inline constexpr uint32_t type3_fraction = 1816;
inline constexpr uint32_t payload_size = 1848;
} // namespace gdc7_at

// Where GDC7's values go: the payload, and the output object's hook for the field at a payload offset.
struct gdc7_output
{
    uint8_t *payload;
    void *object;
    void (*hook)(void *object, uint32_t offset, uint32_t element, uint32_t value);
    void set(uint32_t offset, uint32_t element, int32_t value) const;
};

void gdc7_view_from_cmc(ka_pal_wfov_view *view, const ka_cmc_module_size_record *size,
                        const direct_cmc_parsed_geometric_distortion2 *distortion);
// The words the descriptor gives (input and output sizes, crops, the two scale factors); the sensor words stay.
void gdc7_geometry_from_resolution(const ka_isp_vyr_run_kernels *run_kernel, gdc7_geometry *geometry);
void gdc7_write_projection(const ka_pal_wfov_view &view, const gdc7_output &out);
void gdc7_write_rotation(const ka_pal_wfov_view &view, const gdc7_output &out);
void gdc7_write_sensor_affine(const ka_pal_wfov_view &view, const gdc7_output &out);
void gdc7_write_fill_values(const ka_pal_wfov_view &view, const gdc7_output &out);
// The view transform applied to each listed transform (only to the identity without a list).
void gdc7_set_transforms(const ka_pal_wfov_view &view, const ka_pal_gdc_transform_list *list, const gdc7_output &out);
// The table from the module's square-boundary curve; every refusal logs and leaves the table as it was.
void gdc7_fill_ldc_lut(const direct_cmc_parsed_geometric_distortion2 *distortion, const gdc7_geometry &geometry,
                       const gdc7_output &out);
void gdc7_ldc_from_square_curve(double fov, const direct_cmc_distortion_curve &curve, double s, const gdc7_output &out);
double gdc7_focal_from_fov(double width, double height, double degrees);
// The curve's value at an angle in degrees, over (maximum angle / 2) in equal steps; the last point past the end.
double gdc7_curve_lookup(const direct_cmc_distortion_curve &curve, double degrees);
