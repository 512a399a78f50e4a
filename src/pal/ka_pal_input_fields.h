// Field layouts of the input structures that the kernels read field by field: one row per field
// F(type, name, element count, lowest value, highest value, default), in the order of the fields in the
// structure. A structure without rows here is a block of its structure size, zero by default, until its
// kernels need its fields. The rows give the struct, its size check and its default writer (ka_pal_inputs.h).
//
// Defaults: KA_PAL_ALL(v) writes v into every element, KA_PAL_VALUES(a, b, ...) writes the values in order and
// repeats them until the array is full, KA_PAL_RAMP(first, step) writes first + i * step into element i.
#pragma once

// clang-format off

// ka_pal_acm_lut_input (input id 45599)
#define KA_PAL_FIELDS_45599(F) \
    F(int32_t, enable_chroma_adaptation_lut, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, enable_luma_adaptation_lut, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, chroma_adaptation_lut, 81, 0, 512, KA_PAL_ALL(128)) \
    F(int32_t, luma_adaptation_lut, 81, -4096, 4095, KA_PAL_ALL(0)) \
    F(int32_t, lut_chroma_axis_grid, 9, 0, 32767, KA_PAL_VALUES(0, 4096, 8192, 12288, 16384, 20479, 24575, 28671, 32767)) \
    F(int32_t, lut_luma_axis_grid, 9, 0, 32767, KA_PAL_VALUES(0, 4096, 8192, 12288, 16384, 20479, 24575, 28671, 32767)) \

// ka_pal_acm_input (input id 51448)
#define KA_PAL_FIELDS_51448(F) \
    F(int32_t, bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, number_of_sectors, 1, 1, 24, KA_PAL_ALL(1)) \
    F(float, ccm_matrices, 216, -8.0f, 8.0f, KA_PAL_VALUES(1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f)) \
    F(float, hue_of_sectors, 24, 0.0f, 360.0f, KA_PAL_RAMP(5.0f, 15.0f)) \
    F(int32_t, ccm_matrices_media_format, 1, -2147483647, 2147483647, KA_PAL_ALL(0)) \

// ka_pal_af_y_blending_input (input id 20593)
#define KA_PAL_FIELDS_20593(F) \
    F(int32_t, af_y_blending_weight, 1, 0, 128, KA_PAL_ALL(0)) \

// ka_pal_awb_grid_input (input id 19676)
#define KA_PAL_FIELDS_19676(F) \
    F(int32_t, max_grid_width, 1, 2, 96, KA_PAL_ALL(96)) \
    F(int32_t, max_grid_height, 1, 2, 72, KA_PAL_ALL(72)) \

// ka_pal_b2i_bnr_input (input id 50162)
#define KA_PAL_FIELDS_50162(F) \
    F(int32_t, enable, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, noise_model_coeffs, 2, 0, 2147483647, KA_PAL_ALL(0)) \
    F(int32_t, spatial_denoise_power, 1, 0, 100, KA_PAL_ALL(7)) \
    F(int32_t, total_gain, 1, 1, 65535, KA_PAL_ALL(256)) \
    F(int32_t, radial_power, 1, 0, 255, KA_PAL_ALL(255)) \

// ka_pal_b2i_dm_input (input id 25222)
#define KA_PAL_FIELDS_25222(F) \
    F(int32_t, enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, local_median_enable, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, cas_enable, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, g_int_th1, 1, 0, 32767, KA_PAL_ALL(400)) \
    F(int32_t, g_int_th2, 1, 0, 32767, KA_PAL_ALL(1000)) \
    F(int32_t, sharp_power, 1, 0, 15, KA_PAL_ALL(0)) \
    F(int32_t, cas_th1, 1, 0, 1023, KA_PAL_ALL(370)) \
    F(int32_t, cas_th2, 1, 0, 1023, KA_PAL_ALL(410)) \
    F(int32_t, cas_low_level, 1, 0, 1023, KA_PAL_ALL(100)) \
    F(int32_t, lmed_int_th1, 1, 0, 32767, KA_PAL_ALL(400)) \
    F(int32_t, lmed_int_th2, 1, 0, 32767, KA_PAL_ALL(1000)) \

// ka_pal_b2i_ds_1_0_0_input (input id 54867)
#define KA_PAL_FIELDS_54867(F) \
    F(int32_t, kernel_width, 1, 0, 1023, KA_PAL_ALL(35)) \
    F(int32_t, kernel_type, 1, 0, 3, KA_PAL_ALL(0)) \

// The second downscaler has the first one's fields and defaults.
#define KA_PAL_FIELDS_44099(F) KA_PAL_FIELDS_54867(F)

// ka_pal_b2i_sie_input (input id 22902)
#define KA_PAL_FIELDS_22902(F) \
    F(int32_t, csc_enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, gamma_lut_enable, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, gamma_tm_enable, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, ccm_enable, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, cnr_enable, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, mpeg_type, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, cnr_iir_power, 1, 0, 63, KA_PAL_ALL(0)) \
    F(int32_t, cnr_fir_power, 1, 0, 512, KA_PAL_ALL(10)) \
    F(int32_t, cnr_local_coring_th, 1, 0, 32767, KA_PAL_ALL(0)) \
    F(int32_t, cnr_global_coring_th, 1, 0, 32767, KA_PAL_ALL(0)) \

// The fields that the two non-local-means tunings share, in their order within both structures.
#define KA_PAL_FIELDS_BNLM_MEASURES(F) \
    F(int32_t, edge_density_thr, 1, 0, 4095, KA_PAL_ALL(0)) \
    F(int32_t, maxmin_edge_density_thr, 1, 0, 1023, KA_PAL_ALL(0)) \
    F(int32_t, sigma_flat, 1, 0, 65535, KA_PAL_ALL(0)) \
    F(int32_t, sigma_slope, 1, 0, 65535, KA_PAL_ALL(0)) \
    F(int32_t, sigma_edge, 1, 0, 65535, KA_PAL_ALL(0)) \
    F(int32_t, sigma_texture, 1, 0, 65535, KA_PAL_ALL(0)) \
    F(int32_t, delta_flat, 1, 0, 1023, KA_PAL_ALL(0)) \
    F(int32_t, delta_slope, 1, 0, 1023, KA_PAL_ALL(0)) \
    F(int32_t, delta_edge, 1, 0, 1023, KA_PAL_ALL(0)) \
    F(int32_t, delta_texture, 1, 0, 1023, KA_PAL_ALL(0)) \
    F(int32_t, alpha_flat, 1, 0, 32, KA_PAL_ALL(0)) \
    F(int32_t, alpha_slope, 1, 0, 32, KA_PAL_ALL(0)) \
    F(int32_t, alpha_edge, 1, 0, 32, KA_PAL_ALL(0)) \
    F(int32_t, alpha_texture, 1, 0, 32, KA_PAL_ALL(0)) \
    F(int32_t, sigma_s, 1, 0, 128, KA_PAL_ALL(0)) \
    F(int32_t, sigma_s_b, 1, 0, 128, KA_PAL_ALL(0)) \
    F(int32_t, sigma_s_a, 1, 0, 128, KA_PAL_ALL(0)) \
    F(int32_t, color_penalty_weight, 1, 0, 63, KA_PAL_ALL(0)) \
    F(int32_t, alpha_i_max, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, ed_measure_thr, 1, 0, 127, KA_PAL_ALL(13)) \
    F(int32_t, ed_measure_transition_width, 1, 0, 127, KA_PAL_ALL(13)) \
    F(int32_t, ed_dir_measure_thr, 1, 0, 64, KA_PAL_ALL(0)) \
    F(int32_t, ed_dir_measure_transition_width, 1, 0, 64, KA_PAL_ALL(0)) \
    F(int32_t, slope_measure_thr, 1, 0, 262143, KA_PAL_ALL(0)) \
    F(int32_t, slope_measure_transition_width, 1, 0, 262143, KA_PAL_ALL(0)) \
    F(int32_t, slope_edge_measure_thr, 1, 0, 262143, KA_PAL_ALL(0)) \
    F(int32_t, slope_edge_measure_transition_width, 1, 0, 262143, KA_PAL_ALL(0)) \
    F(int32_t, var_measure_thr, 1, 0, 131071, KA_PAL_ALL(0)) \
    F(int32_t, var_measure_transition_width, 1, 0, 131071, KA_PAL_ALL(1)) \
    F(int32_t, var_edge_measure_thr, 1, 0, 131071, KA_PAL_ALL(0)) \
    F(int32_t, var_edge_measure_transition_width, 1, 0, 131071, KA_PAL_ALL(1)) \
    F(int32_t, alpha_i_x, 4, 0, 32767, KA_PAL_VALUES(2047, 4095, 6143, 8191)) \
    F(int32_t, alpha_i_y, 3, 0, 32, KA_PAL_ALL(0)) \

#define KA_PAL_FIELDS_BNLM_GAINS(F) \
    F(int32_t, total_gain, 1, 1, 1024, KA_PAL_ALL(1)) \
    F(int32_t, radial_power, 1, 0, 320, KA_PAL_ALL(64)) \
    F(int32_t, adaptive_med_threshold, 1, 0, 1023, KA_PAL_ALL(1023)) \
    F(int32_t, adaptive_short_threshold, 1, 0, 1023, KA_PAL_ALL(1023)) \

// ka_pal_bnlm_input (input id 28866)
#define KA_PAL_FIELDS_28866(F) \
    F(int32_t, bayer_fmt, 1, 0, 3, KA_PAL_ALL(0)) \
    F(int32_t, bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, run_on_y, 1, 0, 1, KA_PAL_ALL(0)) \
    KA_PAL_FIELDS_BNLM_MEASURES(F) \
    F(int32_t, nm_coeffs, 3, 0, 2147483647, KA_PAL_ALL(0)) \
    KA_PAL_FIELDS_BNLM_GAINS(F)

// ka_pal_bnlm_3_3_input (input id 19628)
#define KA_PAL_FIELDS_19628(F) \
    F(int32_t, bayer_fmt, 1, 0, 3, KA_PAL_ALL(0)) \
    F(int32_t, bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    KA_PAL_FIELDS_BNLM_MEASURES(F) \
    F(int32_t, nm_cu_x, 10, 0, 65535, KA_PAL_VALUES(0, 5, 0, 0, 0, 0, 0, 0, 0, 0)) \
    F(int32_t, nm_cu_y, 9, 0, 65535, KA_PAL_ALL(0)) \
    F(int32_t, nm_cu_slope, 9, -65535, 65535, KA_PAL_VALUES(0, 100, 100, 100, 100, 100, 100, 100, 100)) \
    KA_PAL_FIELDS_BNLM_GAINS(F)

// ka_pal_bnlm_plc_input (input id 65190)
#define KA_PAL_FIELDS_65190(F) \
    F(int32_t, plc_adaptation_enable, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, low_gamma, 1, 100000, 1000000, KA_PAL_ALL(300000)) \
    F(int32_t, sigma_slope, 1, 1000, 1000000, KA_PAL_ALL(300000)) \
    F(int32_t, alpha_slope, 1, 1000, 1000000, KA_PAL_ALL(300000)) \

// ka_pal_vyr_csc_input (input id 5291)
#define KA_PAL_FIELDS_5291(F) \
    F(int32_t, rgb2yuv_coef, 9, -16383, 16383, KA_PAL_VALUES(3483, 11718, 1183, -1877, -6315, 8192, 8192, -7441, -751)) \

// ka_pal_ccm_gains_input (input id 30009)
#define KA_PAL_FIELDS_30009(F) \
    F(float, ccm_gains, 9, -32768.0f, 32767.0f, KA_PAL_VALUES(1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f)) \
    F(int32_t, ccm_gains_media_format, 1, -2147483647, 2147483647, KA_PAL_ALL(0)) \

// ka_pal_color_effect_input (input id 43173)
#define KA_PAL_FIELDS_43173(F) \
    F(int32_t, effect, 1, 0, 65536, KA_PAL_ALL(0)) \
    F(float, brightness_level, 1, 0.0f, 1.0f, KA_PAL_ALL(0.0f)) \
    F(float, saturation_factor, 1, 0.0f, 64.0f, KA_PAL_ALL(1.0f)) \
    F(int32_t, manual_brightness, 1, -128, 127, KA_PAL_ALL(0)) \
    F(int32_t, manual_contrast, 1, -128, 127, KA_PAL_ALL(0)) \
    F(int32_t, manual_hue, 1, -128, 127, KA_PAL_ALL(0)) \
    F(int32_t, manual_saturation, 1, -128, 127, KA_PAL_ALL(0)) \

// ka_pal_dol_input (input id 10437)
#define KA_PAL_FIELDS_10437(F) \
    F(int32_t, enable, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, wb_in_dol, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, long_maps_burnt_threshold, 1, 0, 1023, KA_PAL_ALL(920)) \
    F(int32_t, med_maps_burnt_threshold, 1, 0, 1023, KA_PAL_ALL(920)) \
    F(int32_t, long_burnt_rolloff, 1, 1, 1023, KA_PAL_ALL(102)) \
    F(int32_t, med_burnt_rolloff, 1, 1, 1023, KA_PAL_ALL(102)) \
    F(int32_t, maps_shadow_threshold, 1, 0, 1023, KA_PAL_ALL(102)) \
    F(int32_t, shadow_rolloff, 1, 0, 1023, KA_PAL_ALL(102)) \
    F(int32_t, motion_gain, 1, 0, 4095, KA_PAL_ALL(1023)) \
    F(int32_t, motion_sensitivity, 1, 0, 100, KA_PAL_ALL(85)) \
    F(int32_t, motion_false_alarm_th, 1, 0, 8191, KA_PAL_ALL(102)) \
    F(int32_t, motion_dilation_enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, rad_blur_not_shadow_not_burnt_power, 1, 0, 1023, KA_PAL_ALL(1023)) \
    F(int32_t, max_snr_weight, 1, 0, 1023, KA_PAL_ALL(0)) \
    F(int32_t, rad_short_blur_power, 1, 0, 1023, KA_PAL_ALL(1023)) \
    F(int32_t, rad_med_blur_power, 1, 0, 1023, KA_PAL_ALL(1023)) \
    F(int32_t, cc_power_med, 1, 0, 1023, KA_PAL_ALL(716)) \
    F(int32_t, cc_power_short, 1, 0, 1023, KA_PAL_ALL(716)) \
    F(int32_t, dp_enable, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, dpSens_power, 1, 0, 1023, KA_PAL_ALL(0)) \
    F(int32_t, lfm_enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, lfm_th1, 1, 0, 1023, KA_PAL_ALL(972)) \
    F(int32_t, lfm_th2_1, 1, 0, 1023, KA_PAL_ALL(102)) \
    F(int32_t, lfm_th2_2, 1, 0, 1023, KA_PAL_ALL(205)) \
    F(int32_t, lfm_th3_1, 1, 0, 1023, KA_PAL_ALL(10)) \
    F(int32_t, lfm_th3_2, 1, 0, 1023, KA_PAL_ALL(20)) \
    F(int32_t, lfm_flicker_gain, 1, 0, 8191, KA_PAL_ALL(1023)) \
    F(int32_t, lfm_flicker_th, 1, 0, 1023, KA_PAL_ALL(307)) \
    F(int32_t, nm_coeffs, 6, 0, 2147483647, KA_PAL_ALL(0)) \
    F(int32_t, linearization_clip_factor, 1, 0, 1024, KA_PAL_ALL(1008)) \

// ka_pal_exposure_input (input id 13749)
#define KA_PAL_FIELDS_13749(F) \
    F(int32_t, num_of_exposures, 1, 0, 9, KA_PAL_ALL(0)) \
    F(int32_t, exposure_times, 10, 0, 4194304, KA_PAL_ALL(0)) \
    F(float, exposure_ratios, 10, 0.0f, 4096.0f, KA_PAL_ALL(1.0f)) \
    F(int32_t, exposure_time_us, 10, 0, 100000, KA_PAL_ALL(33000)) \
    F(float, analog_gain, 10, 1.0f, 32.0f, KA_PAL_ALL(1.0f)) \
    F(float, digital_gain, 10, 1.0f, 32.0f, KA_PAL_ALL(1.0f)) \
    F(int32_t, ae_converged, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, shdr_ldr_mode, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, apply_dg_in_zeb, 1, 0, 1, KA_PAL_ALL(0)) \

// ka_pal_gamma_tone_map_input (input id 32569)
#define KA_PAL_FIELDS_32569(F) \
    F(float, gamma, 2048, 0.0f, 1.0f, KA_PAL_ALL(1.0f)) \
    F(uint32_t, gamma_lut_size, 1, 0u, 2048u, KA_PAL_ALL(2048u)) \
    F(float, tone_map, 2048, 0.0f, 4.0f, KA_PAL_ALL(1.0f)) \
    F(uint32_t, tone_map_lut_size, 1, 0u, 2048u, KA_PAL_ALL(2048u)) \
    F(float, base_gamma, 1, 0.0f, 2.0f, KA_PAL_ALL(1.0f)) \

// ka_pal_black_level_input (input id 45582)
#define KA_PAL_FIELDS_45582(F) \
    F(float, cc1, 1, 0.0f, 65535.0f, KA_PAL_ALL(0.0f)) \
    F(float, cc2, 1, 0.0f, 65535.0f, KA_PAL_ALL(0.0f)) \
    F(float, cc3, 1, 0.0f, 65535.0f, KA_PAL_ALL(0.0f)) \
    F(float, cc4, 1, 0.0f, 65535.0f, KA_PAL_ALL(0.0f)) \

// ka_pal_luma_coefs_input (input id 45132)
#define KA_PAL_FIELDS_45132(F) \
    F(int32_t, mode, 1, 0, 2, KA_PAL_ALL(0)) \
    F(int32_t, luma_coefs, 3, 0, 32767, KA_PAL_VALUES(6966, 23436, 2366)) \

// ka_pal_nr_setting_input (input id 33507)
#define KA_PAL_FIELDS_33507(F) \
    F(int32_t, level, 1, 0, 2, KA_PAL_ALL(2)) \
    F(int32_t, strength, 1, -128, 127, KA_PAL_ALL(0)) \

// The sharpening level and strength have the noise-reduction setting's fields and defaults.
#define KA_PAL_FIELDS_35527(F) KA_PAL_FIELDS_33507(F)

// ka_pal_media_format_input (input id 34135)
#define KA_PAL_FIELDS_34135(F) \
    F(uint32_t, oetf, 1, 0u, 255u, KA_PAL_ALL(0u)) \
    F(uint32_t, csc, 1, 0u, 255u, KA_PAL_ALL(0u)) \
    F(uint32_t, colorspace, 1, 0u, 255u, KA_PAL_ALL(0u)) \
    F(uint32_t, whitepoint, 1, 0u, 255u, KA_PAL_ALL(0u)) \
    F(uint32_t, sampling_lattice, 1, 0u, 255u, KA_PAL_ALL(0u)) \
    F(uint32_t, co_siting, 1, 0u, 255u, KA_PAL_ALL(0u)) \
    F(uint32_t, quantization_range, 1, 0u, 255u, KA_PAL_ALL(0u)) \
    F(uint32_t, coding_format, 1, 0u, 255u, KA_PAL_ALL(0u)) \
    F(float, pixel_ar, 1, 0.0f, 100.0f, KA_PAL_ALL(1.0f)) \
    F(float, rgb_primaries_array, 6, 0.0f, 1.0f, KA_PAL_ALL(0.0f)) \
    F(float, whitepoint_array, 2, 0.0f, 1.0f, KA_PAL_ALL(0.0f)) \
    F(float, csc_mtx_array, 6, -16000.0f, 16000.0f, KA_PAL_ALL(0.0f)) \
    F(float, oetf_lut, 2048, -16000.0f, 16000.0f, KA_PAL_ALL(0.0f)) \
    F(int32_t, meta_data, 12, -2147483647, 2147483647, KA_PAL_ALL(0)) \

// ka_pal_shading_table_input (input id 12936)
#define KA_PAL_FIELDS_12936(F) \
    F(float, channel_gr, 16384, 1.0f, 16.0f, KA_PAL_ALL(1.0f)) \
    F(float, channel_r, 16384, 1.0f, 16.0f, KA_PAL_ALL(1.0f)) \
    F(float, channel_b, 16384, 1.0f, 16.0f, KA_PAL_ALL(1.0f)) \
    F(float, channel_gb, 16384, 1.0f, 16.0f, KA_PAL_ALL(1.0f)) \
    F(int32_t, width, 1, 0, 128, KA_PAL_ALL(128)) \
    F(int32_t, height, 1, 0, 128, KA_PAL_ALL(128)) \
    F(int32_t, update, 1, 0, 1, KA_PAL_ALL(1)) \

// ka_pal_sharpening_input (input id 27151)
#define KA_PAL_FIELDS_27151(F) \
    F(int32_t, enable, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, threshold, 1, 0, 32767, KA_PAL_ALL(0)) \
    F(int32_t, radius, 1, 328, 22936, KA_PAL_ALL(3277)) \
    F(int32_t, amount, 1, 0, 1000, KA_PAL_ALL(0)) \
    F(int32_t, osc_limit, 1, 0, 32767, KA_PAL_ALL(32767)) \
    F(int32_t, osc_texture_edge_sensitivity, 1, 0, 32767, KA_PAL_ALL(32767)) \

// ka_pal_sharpening_osc_input (input id 59701)
#define KA_PAL_FIELDS_59701(F) \
    F(int32_t, is_valid, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, osc_limit_overshoot, 1, 0, 32767, KA_PAL_ALL(32767)) \
    F(int32_t, osc_limit_undershoot, 1, 0, 32767, KA_PAL_ALL(32767)) \

// ka_pal_sve_input (input id 51557)
#define KA_PAL_FIELDS_51557(F) \
    F(int32_t, enable, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, max_saturation_val, 1, 0, 32767, KA_PAL_ALL(32767)) \
    F(int32_t, max_input_val, 1, 0, 1048575, KA_PAL_ALL(1048575)) \
    F(int32_t, noise_gain, 1, 0, 4096, KA_PAL_ALL(256)) \
    F(int32_t, interp_max_weight_th, 1, 0, 128, KA_PAL_ALL(0)) \
    F(int32_t, short_blur_sow_th, 1, 0, 1281, KA_PAL_ALL(128)) \
    F(int32_t, short_blur_power, 1, 0, 128, KA_PAL_ALL(128)) \
    F(int32_t, motion_short_g_th_factor, 1, 0, 1024, KA_PAL_ALL(973)) \
    F(int32_t, motion_detector_gain, 1, 0, 255, KA_PAL_ALL(32)) \
    F(int32_t, motion_detector_power, 1, 0, 128, KA_PAL_ALL(128)) \
    F(int32_t, signal_detector_power, 1, 0, 128, KA_PAL_ALL(128)) \
    F(int32_t, signal_detector_gain, 1, -7, 7, KA_PAL_ALL(0)) \
    F(int32_t, max_snr_long_only_blend_factor, 1, 0, 1024, KA_PAL_ALL(0)) \
    F(int32_t, max_snr_quantization_th, 1, -1048576, 1048575, KA_PAL_ALL(0)) \
    F(int32_t, noise_model_alpha, 5, 0, 1073741823, KA_PAL_ALL(0)) \
    F(int32_t, total_gain, 1, 1, 65536, KA_PAL_ALL(256)) \
    F(int32_t, wb_location, 1, 0, 2, KA_PAL_ALL(0)) \
    F(int32_t, radial_en, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, radial_power, 1, 0, 255, KA_PAL_ALL(0)) \
    F(int32_t, adaptive_noise_model_en, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, adaptive_noise_model_short_gain, 1, 0, 16, KA_PAL_ALL(1)) \

// The colour-correction white-balance gains have the white-balance gains' fields and defaults.
#define KA_PAL_FIELDS_34710(F) KA_PAL_FIELDS_25130(F)

// ka_pal_wb_gains_input (input id 25130)
#define KA_PAL_FIELDS_25130(F) \
    F(float, gr, 1, 0.0f, 100.0f, KA_PAL_ALL(1.0f)) \
    F(float, r, 1, 0.0f, 100.0f, KA_PAL_ALL(1.0f)) \
    F(float, b, 1, 0.0f, 100.0f, KA_PAL_ALL(1.0f)) \
    F(float, gb, 1, 0.0f, 100.0f, KA_PAL_ALL(1.0f)) \

// ka_pal_lca_1_0_input (input id 6209): the lateral chromatic aberration tuning.
#define KA_PAL_FIELDS_6209(F) \
    F(int32_t, bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, radial_shift_correction_enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, grid_shift_correction_enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, resample_type, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, correction_power, 1, 0, 64, KA_PAL_ALL(64)) \
    F(int32_t, sensitivity_correction_blue, 1, 0, 128, KA_PAL_ALL(64)) \
    F(int32_t, sensitivity_correction_red, 1, 0, 128, KA_PAL_ALL(64)) \
    F(int32_t, rmax_measured, 1, 0, 1048560, KA_PAL_ALL(1048560)) \

// ka_pal_gdc3_input (input id 3512): interpolation filter of gdc3, gdc3_1 and gdc3_1_1.
#define KA_PAL_FIELDS_3512(F) \
    F(int32_t, interpolation_type, 1, 0, 3, KA_PAL_ALL(2)) \
    F(int32_t, num_of_lut_partitioning, 1, 1, 4, KA_PAL_ALL(1)) \
    F(int32_t, lut_partitioning_sel, 1, 0, 3, KA_PAL_ALL(0)) \
    F(int32_t, filter_size, 1, 4, 6, KA_PAL_ALL(6)) \
    F(int32_t, kernel_width, 1, 0, 32767, KA_PAL_ALL(1365)) \

// ka_pal_gdc_lut_input (input id 60400): the filter with its coefficient table.
#define KA_PAL_FIELDS_60400(F) \
    F(int32_t, interpolation_type, 1, 0, 3, KA_PAL_ALL(0)) \
    F(int32_t, num_of_lut_partitioning, 1, 1, 4, KA_PAL_ALL(1)) \
    F(int32_t, filter_size, 1, 4, 6, KA_PAL_ALL(6)) \
    F(int32_t, lut, 1536, -2048, 2047, KA_PAL_ALL(0)) \
    F(int32_t, kernel_width, 1, 0, 32767, KA_PAL_ALL(0)) \

// ka_pal_gdc4_2_input (input id 40507) and ka_pal_gdc5_filter_input (input id 40386): luma and chroma filters.
#define KA_PAL_FIELDS_40507(F) \
    F(int32_t, filter_size, 1, 4, 6, KA_PAL_ALL(6)) \
    F(int32_t, interpolation_type, 1, 0, 3, KA_PAL_ALL(2)) \
    F(int32_t, num_of_lut_partitioning, 1, 1, 4, KA_PAL_ALL(1)) \
    F(int32_t, lut_partitioning_sel_luma, 1, 0, 3, KA_PAL_ALL(0)) \
    F(int32_t, lut_partitioning_sel_chroma, 1, 0, 3, KA_PAL_ALL(0)) \
    F(int32_t, kernel_width_luma, 1, -32768, 32767, KA_PAL_ALL(1365)) \
    F(int32_t, kernel_width_chroma, 1, -32768, 32767, KA_PAL_ALL(1365)) \

#define KA_PAL_FIELDS_40386(F) KA_PAL_FIELDS_40507(F)

// ka_pal_vyr_disparity_input (input id 56116)
#define KA_PAL_FIELDS_56116(F) \
    F(int32_t, bypass, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, std_delta, 1, 0, 16384, KA_PAL_ALL(1541)) \
    F(int32_t, detail_pres, 1, 0, 255, KA_PAL_ALL(128)) \
    F(int32_t, local_contrast_x, 2, 0, 63, KA_PAL_VALUES(11, 16)) \
    F(int32_t, min_noise, 1, 0, 511, KA_PAL_ALL(2)) \
    F(int32_t, noise_gain, 1, 0, 2147483647, KA_PAL_ALL(7614)) \
    F(int32_t, min_delta, 1, 0, 255, KA_PAL_ALL(26)) \

// ka_pal_pme_1_0_input (input id 41102)
#define KA_PAL_FIELDS_41102(F) \
    F(int32_t, bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, dest_block_size_max_y, 4, 32, 128, KA_PAL_VALUES(44, 44, 48, 52)) \
    F(int32_t, dest_block_size_max_x, 1, 128, 255, KA_PAL_ALL(160)) \
    F(int32_t, iy_dest_image_min, 1, 0, 255, KA_PAL_ALL(2)) \
    F(int32_t, ix_dest_image_min, 1, 0, 255, KA_PAL_ALL(0)) \
    F(int32_t, homography_matrix, 9, -1073741824, 1073741823, KA_PAL_VALUES(1048576, 0, 0, 0, 1048576, 0, 0, 0, 65536)) \
    F(int32_t, homography_confidence, 1, 0, 255, KA_PAL_ALL(255)) \
    F(int32_t, no_motion_confidence, 1, 0, 255, KA_PAL_ALL(255)) \

// The four output scalers (input ids 14759, 21930, 30056, 38421) share their fields and defaults.
#define KA_PAL_FIELDS_14759(F) \
    F(int32_t, bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, luma_filter_type, 1, 0, 2, KA_PAL_ALL(1)) \
    F(int32_t, Chroma_filter_type, 1, 0, 0, KA_PAL_ALL(0)) \

#define KA_PAL_FIELDS_21930(F) KA_PAL_FIELDS_14759(F)
#define KA_PAL_FIELDS_30056(F) KA_PAL_FIELDS_14759(F)
#define KA_PAL_FIELDS_38421(F) KA_PAL_FIELDS_14759(F)

// The defect-pixel curves that dpc_1_1, dpc_1_3 and dpc_2_0 start with: three points (x, y) each for cold and
// hot pixels against the median and against the neighbours.
#define KA_PAL_FIELDS_DPC_CURVES(F) \
    F(int32_t, configunitcolddistvsmedian_x, 3, 0, 4090, KA_PAL_VALUES(513, 1966, 4089)) \
    F(int32_t, configunitcolddistvsmedian_y, 3, 0, 4095, KA_PAL_VALUES(461, 649, 0)) \
    F(int32_t, configunitcolddistvsneighb_x, 3, 0, 4090, KA_PAL_VALUES(513, 1966, 4089)) \
    F(int32_t, configunitcolddistvsneighb_y, 3, 0, 4095, KA_PAL_VALUES(461, 649, 0)) \
    F(int32_t, configunithotdistvsmedian_x, 3, 0, 4090, KA_PAL_VALUES(513, 1966, 4089)) \
    F(int32_t, configunithotdistvsmedian_y, 3, 0, 4095, KA_PAL_VALUES(461, 649, 0)) \
    F(int32_t, configunithotdistvsneighb_x, 3, 0, 4090, KA_PAL_VALUES(513, 1966, 4089)) \
    F(int32_t, configunithotdistvsneighb_y, 3, 0, 4095, KA_PAL_VALUES(461, 649, 0)) \

// ka_pal_dpc_1_1_input (input id 53326)
#define KA_PAL_FIELDS_53326(F) \
    KA_PAL_FIELDS_DPC_CURVES(F) \
    F(int32_t, softness_thr, 1, 0, 127, KA_PAL_ALL(0)) \
    F(int32_t, afenable, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, paf_output_mode, 1, 0, 3, KA_PAL_ALL(0)) \
    F(int32_t, drop_pattern, 32, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, type_selection, 1, 0, 8, KA_PAL_ALL(0)) \
    F(int32_t, drop_period, 1, 1, 32, KA_PAL_ALL(1)) \

// ka_pal_dpc_1_3_input (input id 37707); ka_pal_dpc_2_0_input (input id 10368) adds med_blend_power.
#define KA_PAL_FIELDS_37707(F) \
    KA_PAL_FIELDS_DPC_CURVES(F) \
    F(int32_t, saturation_thr, 1, 0, 8, KA_PAL_ALL(0)) \
    F(int32_t, softness_thr, 1, 0, 127, KA_PAL_ALL(0)) \
    F(int32_t, brightness_thr, 1, 0, 511, KA_PAL_ALL(0)) \
    F(int32_t, darkness_thr, 1, 0, 511, KA_PAL_ALL(0)) \
    F(int32_t, directional_details_thr, 1, 0, 100, KA_PAL_ALL(0)) \
    F(int32_t, afenable, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, bypass, 1, 0, 1, KA_PAL_ALL(0)) \

#define KA_PAL_FIELDS_10368(F) \
    KA_PAL_FIELDS_37707(F) \
    F(int32_t, med_blend_power, 1, 0, 32, KA_PAL_ALL(0)) \

// ka_pal_vyr_bnlm_input (input id 40283)
#define KA_PAL_FIELDS_40283(F) \
    F(int32_t, nm_offset, 1, 0, 32767, KA_PAL_ALL(0)) \
    F(int32_t, nm_th, 1, 0, 32767, KA_PAL_ALL(32767)) \
    F(int32_t, bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, detailix_x_range, 2, 0, 16383, KA_PAL_VALUES(36, 3519)) \
    F(int32_t, detailix_radgain, 1, 0, 131071, KA_PAL_ALL(13106)) \
    F(int32_t, detailix_coeffs, 3, 0, 1073741824, KA_PAL_ALL(512)) \
    F(int32_t, sad_spatialrad, 4, 0, 255, KA_PAL_ALL(4)) \
    F(int32_t, sad_mu_x_range, 2, 0, 16383, KA_PAL_VALUES(0, 16383)) \
    F(int32_t, sad_radgain, 1, 0, 131071, KA_PAL_ALL(13106)) \
    F(int32_t, sad_mu_coeffs, 3, 0, 1073741824, KA_PAL_ALL(512)) \
    F(int32_t, detailth, 3, 0, 16383, KA_PAL_VALUES(180, 213, 244)) \
    F(int32_t, sad_detailixlutx, 4, 0, 16383, KA_PAL_VALUES(96, 120, 150, 160)) \
    F(int32_t, sad_detailixluty, 4, 0, 16383, KA_PAL_VALUES(1667, 1000, 1000, 1722)) \
    F(int32_t, numcandforavg, 4, 0, 16, KA_PAL_ALL(16)) \
    F(int32_t, blend_power, 4, 0, 65535, KA_PAL_ALL(65535)) \
    F(int32_t, blend_th, 4, 0, 1023, KA_PAL_ALL(1023)) \
    F(int32_t, blend_texturegain, 4, 0, 16777216, KA_PAL_ALL(204)) \
    F(int32_t, blend_radgain, 1, 0, 131071, KA_PAL_ALL(1170)) \
    F(int32_t, matchqualitycands, 4, 0, 65535, KA_PAL_ALL(1170)) \
    F(int32_t, wsumminth, 1, 0, 4092, KA_PAL_ALL(256)) \
    F(int32_t, wmaxminth, 1, 0, 1023, KA_PAL_ALL(256)) \
    F(int32_t, rad_enable, 1, 0, 1, KA_PAL_ALL(1)) \

// ka_pal_rgb_ir_2_0_input (input id 45817) and ka_pal_rgb_ir_2_1_input (input id 8841): the infrared model.
#define KA_PAL_FIELDS_45817(F) \
    F(int32_t, bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, IRmodelSigma, 16, 1, 16384, KA_PAL_VALUES(225, 325, 305, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1)) \
    F(int32_t, IRmodelOffset, 16, 0, 256, KA_PAL_VALUES(50, 42, 55, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)) \
    F(int32_t, IRmodelHeight, 16, 1, 255, KA_PAL_ALL(9)) \
    F(int32_t, IRmodelWidth, 16, 1, 255, KA_PAL_ALL(15)) \
    F(int32_t, IRmodelMax, 16, 0, 256, KA_PAL_ALL(256)) \
    F(int32_t, IRmodelBase, 16, 1, 1024, KA_PAL_ALL(271)) \
    F(int32_t, IRmodelGridIndices, 16, -1, 15, \
      KA_PAL_VALUES(0, 1, 2, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)) \

#define KA_PAL_FIELDS_8841(F) KA_PAL_FIELDS_45817(F)

#define KA_PAL_DESCRIBED_INPUTS(D) \
    D(45599) \
    D(51448) \
    D(20593) \
    D(19676) \
    D(50162) \
    D(25222) \
    D(6209) \
    D(3512) \
    D(60400) \
    D(40507) \
    D(40386) \
    D(56116) \
    D(41102) \
    D(14759) \
    D(21930) \
    D(30056) \
    D(38421) \
    D(53326) \
    D(37707) \
    D(10368) \
    D(40283) \
    D(45817) \
    D(8841) \
    D(54867) \
    D(44099) \
    D(22902) \
    D(28866) \
    D(19628) \
    D(65190) \
    D(5291) \
    D(30009) \
    D(43173) \
    D(10437) \
    D(13749) \
    D(32569) \
    D(45582) \
    D(45132) \
    D(33507) \
    D(35527) \
    D(34135) \
    D(12936) \
    D(27151) \
    D(59701) \
    D(51557) \
    D(34710) \
    D(25130)

// clang-format on
