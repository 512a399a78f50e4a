// The wide-field-of-view view record: the virtual camera the GDC renders out of a wide-angle image, as its caller
// fills it (view, rotations, scale factors, sensor geometry), followed by the derived block the view computation
// writes (projection parameters, view transform, rotation, sensor transform).
#pragma once

#include "cipr/ka_err.h"

#include <cstdint>

struct ka_pal_gdc5_view_input;
struct ka_cmc_module_size_record;
struct direct_cmc_parsed_geometric_distortion2;

struct ka_pal_wfov_view
{
    uint32_t enable;
    uint32_t reserved0;
    uint32_t projection_type; // 0 plane, 1 cylinder or cone, 2 sphere, 4 second cylindrical form
    float zoom;
    float cone_angle; // degrees; 0 = cylinder
    uint32_t reserved1;
    double type3[2];
    uint32_t focal_mode; // 1: divide by 2 pi, else by pi
    uint32_t fill[4];
    float camera_pitch, camera_yaw, camera_roll;
    float view_pitch, view_yaw, view_roll;
    float extra_angles[3];
    float horizontal_shift; // percent of the view window
    float vertical_shift;
    float window_rotation; // degrees
    float vertical_stretch;
    uint32_t reserved2[2];
    int32_t sensor_crop_offset_x, sensor_crop_offset_y;
    float sensor_sf;
    uint32_t reserved3[2];
    int32_t sensor_crop_origin_x, sensor_crop_origin_y;
    float gdc_in_sf;
    int32_t gdc_out_width, gdc_out_height;
    int32_t output_offset_x, output_offset_y;
    float gdc_out_sf;
    int32_t window_width, window_height;
    uint32_t reserved4[2];
    float pipe_output_sf;
    float sensor_matrix[4];
    double principal_x, principal_y;
    float focal_scale;
    uint32_t reserved5;

    // Derived block.
    uint32_t valid; // bit 0 view transform, bit 1 rotation, bit 2 sensor transform
    uint32_t reserved6;
    uint32_t derived_projection_type;
    uint32_t reserved7;
    double projection[5];
    double derived_type3[2];
    float view_a, view_b, view_c, view_d;
    double view_tx, view_ty;
    float rotation[9];
    float derived_extra[3];
    float derived_sensor_matrix[4];
    double derived_principal_x, derived_principal_y;
    uint32_t derived_fill[4];
};

// GDC7's geometry of the pipe around the block (15 words).
struct gdc7_geometry
{
    int32_t word0, word1;
    int32_t sensor_crop_offset_x, sensor_crop_offset_y;
    float sensor_sf;
    int32_t input_width, input_height;
    int32_t sensor_crop_origin_x, sensor_crop_origin_y;
    float gdc_in_sf;
    int32_t output_width, output_height;
    int32_t output_offset_x, output_offset_y;
    float gdc_out_sf;
};
static_assert(sizeof(gdc7_geometry) == 60);

// The two generations share the view chain; these are the points where their rules differ.
enum class gdc_generation
{
    gdc5,
    gdc7
};

// Sensor matrix, principal point and focal scale from the module (identity, 0 and 1.0 without its data).
void gdc5_view_from_cmc(ka_pal_wfov_view *view, const ka_cmc_module_size_record *size,
                        const direct_cmc_parsed_geometric_distortion2 *distortion);
// The derived block from the view: 0; 2 when the view is not enabled; 32 without a view or for an unsupported
// projection type; else the scale search's result. extra is a 3 x 3 rotation applied last (the identity from
// GDC5); limits may be null (no clamping).
ka_err gdc5_compute_view(ka_pal_wfov_view *view, const float extra[9], const ka_pal_gdc5_view_input *limits);
// GDC7's form: no limit table, shifts in pixels, scales from the geometry record, strict scale search.
ka_err gdc7_compute_view(ka_pal_wfov_view *view, const gdc7_geometry &geometry);
ka_err gdc_wfov_scale_projection(ka_pal_wfov_view *view, double focal, gdc_generation generation, int32_t output_width,
                                 int32_t output_height);
float view_calc_focal_length(const ka_pal_wfov_view &view);
float gdc7_view_calc_focal_length(const ka_pal_wfov_view &view, const gdc7_geometry &geometry);

// Steps of the chain.
void gdc_rotation_from_angles(float pitch, float yaw, float roll, float out[9]);
void gdc_mat3_mul(const float a[9], const float b[9], float out[9]);
void gdc_mat3_transpose(const float a[9], float out[9]);
void gdc_mat4_mul(const double a[16], const double b[16], double out[16]);
void gdc_view_affine(ka_pal_wfov_view *view, double centre_x, double centre_y, double offset_x, double offset_y,
                     double scale, double shift_x, double shift_y);
void gdc_view_rotation(ka_pal_wfov_view *view, const float extra[9]);
void gdc_view_principal_point(ka_pal_wfov_view *view, double sensor_sf, double gdc_in_sf, double origin_x,
                              double origin_y, double offset_x, double offset_y);
// Projection parameters 0..3 of a type; 32 for a type without them.
ka_err gdc_projection_params(uint32_t type, float cone_angle, double focal, double params[4]);
// Downscale bits for the largest coordinate m and the projection's limits.
int32_t gdc_downscale_bits(double m, uint32_t type, const double params[4], gdc_generation generation);
int32_t gdc_downscale_bits_positive(double ratio, int32_t cap, gdc_generation generation);
int32_t gdc_downscale_bits_negative(double ratio, gdc_generation generation);
int32_t gdc_bits_for_value(double v);
