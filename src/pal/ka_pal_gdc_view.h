// The wide-field-of-view view record: the virtual camera the GDC renders out of a wide-angle image, as its caller
// fills it (view, rotations, scale factors, sensor geometry), followed by the derived block the view computation
// writes (projection parameters, view transform, rotation, sensor transform).
#pragma once

#include <cstdint>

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
