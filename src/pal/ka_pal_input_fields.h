// Field layouts of the 193 input structures: one row per field F(type, name, element count, lowest value, highest
// value, default), in the order of the fields in the structure. The rows give the struct, its size check, its
// default writer (ka_pal_inputs.h) and its range validator (ka_pal_validators.h). Structures of one layout letter
// share one list (KA_PAL_SHARED_LAYOUTS); where their defaults differ the list takes the default as an argument.
//
// Defaults: KA_PAL_ALL(v) writes v into every element, KA_PAL_VALUES(a, b, ...) writes the values in order and
// repeats them until the array is full, KA_PAL_RAMP(first, step) writes first + i * step into element i,
// KA_PAL_LINES(first, last, from, to, ...) draws straight pieces (elements no piece names are 0),
// KA_PAL_INV_SQRT(scale, cap) and KA_PAL_EXP2(base, period) are the two rule-made tables (ka_pal_inputs.h).
// Where a curve was given only by its opening values and its end, the opening values are kept and the rest runs
// straight to the end value.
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

// The closing fields of both non-local-means tunings (input ids 28866 and 19628). They stand apart
// from the measures because the noise-model fields between the two groups differ: 28866 has
// nm_coeffs with 3 elements, 19628 has nm_cu_x, nm_cu_y and nm_cu_slope with 10 + 9 + 9 = 28. An
// edit here changes both structures, and a new row shifts the fields after it in both. total_gain
// starts at 1, so a structure merely filled with zeros is out of range. Both adaptive thresholds
// default to 1023, the top of their range.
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

// ka_pal_exposure_input (input id 13749). shdr_ldr_mode carries the AE flag of an LDR frame as it stands there,
// bit 3 (0 or 8), and glim tests that bit: the range keeps 8.
#define KA_PAL_FIELDS_13749(F) \
    F(int32_t, num_of_exposures, 1, 0, 9, KA_PAL_ALL(0)) \
    F(int32_t, exposure_times, 10, 0, 4194304, KA_PAL_ALL(0)) \
    F(float, exposure_ratios, 10, 0.0f, 4096.0f, KA_PAL_ALL(1.0f)) \
    F(int32_t, exposure_time_us, 10, 0, 100000, KA_PAL_ALL(33000)) \
    F(float, analog_gain, 10, 1.0f, 32.0f, KA_PAL_ALL(1.0f)) \
    F(float, digital_gain, 10, 1.0f, 32.0f, KA_PAL_ALL(1.0f)) \
    F(int32_t, ae_converged, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, shdr_ldr_mode, 1, 0, 8, KA_PAL_ALL(0)) \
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

// Forwards F to the other list, so both ids get the same seven fields, ranges and defaults, and an
// edit to 40507 reaches 40386 as well. The pair is entered under layout letter C in
// KA_PAL_SHARED_LAYOUTS. If the two must differ in names, types, counts or ranges, give 40386 its
// own rows and take both C entries out. If only a default differs, pass it as an argument, as
// KA_PAL_FIELDS_BYPASS does. The empty line above must stay: the last row before it ends in a
// backslash and would otherwise pull this #define into the previous macro.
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

// The row macro F is passed on untouched, so the same line serves for the struct, the size check,
// the defaults and the validator. KA_PAL_FIELDS_21930(F) becomes the rows bypass, luma_filter_type
// and Chroma_filter_type, in that order. The id itself does not show up in the rows, so whatever
// uses them has to bring the id from elsewhere, as the D(21930) entry of KA_PAL_DESCRIBED_INPUTS
// does.
#define KA_PAL_FIELDS_21930(F) KA_PAL_FIELDS_14759(F)
// The values that hold for this id are those of the 14759 rows. bypass accepts 0 or 1 and defaults
// to 0, and luma_filter_type accepts 0 to 2 and defaults to 1. Chroma_filter_type has 0 as both
// its lowest and its highest value, so 0 is the one setting within range. Widening that range in
// the shared list would widen it for all four scalers at once.
#define KA_PAL_FIELDS_30056(F) KA_PAL_FIELDS_14759(F)
// The four scaler ids form layout R in KA_PAL_SHARED_LAYOUTS, and ka_pal_sc_outputscaler_input in
// the input-alias header relies on their having one layout. Giving this id rows of its own
// therefore means removing its R entry and looking again at the code that handles the scalers
// through that common type. Changing only the shared rows keeps the four in step and needs
// neither.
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

// The list nests twice: it expands the rows of 37707, which in turn start with
// KA_PAL_FIELDS_DPC_CURVES. That gives 8 curve fields of 3 points, or 24 values, then 7 single
// values, then med_blend_power, so 32 int32_t against 31 for 37707. Because the extra field comes
// last, the fields before it keep the order they have in 37707, and a row added to 37707 also
// appears here ahead of med_blend_power. The field lists are not equal, so neither id has an entry
// in KA_PAL_SHARED_LAYOUTS.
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

// Both ids form layout Q, with one switch and seven arrays of 16 entries, 113 int32_t in all. The
// defaults fill three entries: IRmodelGridIndices holds 0, 1, 2 and then -1, the lowest value its
// range allows. From the fourth entry on, IRmodelSigma holds 1 rather than 0, because its range
// starts at 1 and a zero would be out of range. The same lower bound applies to IRmodelHeight,
// IRmodelWidth and IRmodelBase, which keep one value across all 16 entries. An edit to the rows of
// 45817 changes both structures.
#define KA_PAL_FIELDS_8841(F) KA_PAL_FIELDS_45817(F)

// ka_pal_vyr_applycorrection_input (input id 15385)
#define KA_PAL_FIELDS_15385(F) \
    F(int32_t, global_enable, 1, 0, 1, KA_PAL_ALL(1)) \

// Layout B: one bypass switch; its default differs between the structures that share it.
#define KA_PAL_FIELDS_BYPASS(F, d) F(int32_t, bypass, 1, 0, 1, KA_PAL_ALL(d))

// ka_pal_vyr_ccm_input (input id 62454) layout B
#define KA_PAL_FIELDS_62454(F) KA_PAL_FIELDS_BYPASS(F, 0)

// ka_pal_vyr_csc_yuv2rgb_input (input id 65089)
#define KA_PAL_FIELDS_65089(F) \
    F(int32_t, coeff_shift, 1, 0, 65535, KA_PAL_ALL(10)) \
    F(int32_t, yuv_calibration, 3, 0, 65535, KA_PAL_VALUES(16, 128, 128)) \
    F(int32_t, yuv2rgb_coef, 9, 0, 65535, KA_PAL_VALUES(1164, 0, 1596, 1164, 0, 0, 1164, 2017, 0)) \

// ka_pal_vyr_csc2_input (input id 8924)
#define KA_PAL_FIELDS_8924(F) \
    F(int32_t, bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, use_fir_flag, 1, 0, 1, KA_PAL_ALL(1)) \

// ka_pal_vyr_dpcm_decode_input (input id 36422) has the fields and defaults of input id 62454.
#define KA_PAL_FIELDS_36422(F) KA_PAL_FIELDS_62454(F)

// ka_pal_vyr_dpcm_encode_input (input id 10590) has the fields and defaults of input id 62454.
#define KA_PAL_FIELDS_10590(F) KA_PAL_FIELDS_62454(F)

// ka_pal_dvsstatistics_input (input id 31623)
#define KA_PAL_FIELDS_31623(F) \
    F(int32_t, input_width, 1, 0, 8192, KA_PAL_ALL(0)) \
    F(int32_t, input_height, 1, 0, 8192, KA_PAL_ALL(0)) \

// ka_pal_vyr_inputscaler_input (input id 57836)
#define KA_PAL_FIELDS_57836(F) \
    F(int32_t, block_bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, demo_bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, scaler_bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, resolution_aliasing, 1, 0, 2, KA_PAL_ALL(0)) \

// ka_pal_vyr_norm_lin_input (input id 44781) layout D
#define KA_PAL_FIELDS_44781(F) \
    F(int32_t, lin_en, 1, 0, 1, KA_PAL_ALL(1)) \

// ka_pal_vyr_norm_lin_b_input (input id 3832) has the fields and defaults of input id 44781.
#define KA_PAL_FIELDS_3832(F) KA_PAL_FIELDS_44781(F)

// ka_pal_vyr_norm_lin_c_input (input id 54652) has the fields and defaults of input id 44781.
#define KA_PAL_FIELDS_54652(F) KA_PAL_FIELDS_44781(F)

// ka_pal_vyr_ofa_dp_input (input id 19216) layout E
#define KA_PAL_FIELDS_19216(F) \
    F(int32_t, pack_mode, 1, 0, 8, KA_PAL_ALL(2)) \
    F(int32_t, bypass_reduced_range, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, p_e, 2, 0, 4, KA_PAL_VALUES(1, 3)) \
    F(int32_t, p_o, 2, 0, 4, KA_PAL_VALUES(3, 1)) \

// ka_pal_vyr_ofa_mp_input (input id 47542) has the fields and defaults of input id 19216.
#define KA_PAL_FIELDS_47542(F) KA_PAL_FIELDS_19216(F)

// ka_pal_vyr_ofa_ppp_input (input id 12286) has the fields and defaults of input id 19216.
#define KA_PAL_FIELDS_12286(F) KA_PAL_FIELDS_19216(F)

// ka_pal_vyr_tnr5v1_input (input id 41981)
#define KA_PAL_FIELDS_41981(F) \
    F(int32_t, nm_luma_lut, 64, 500, 32767, KA_PAL_ALL(500)) \
    F(int32_t, nm_chroma_lut, 64, 500, 32767, KA_PAL_ALL(500)) \
    F(int32_t, nm_spnr_lut, 64, 0, 32767, KA_PAL_ALL(0)) \
    F(int32_t, nm_radial_lut, 128, 100, 32767, KA_PAL_ALL(100)) \
    F(int32_t, nm_radial_r2_shift, 1, 0, 8, KA_PAL_ALL(2)) \
    F(int32_t, nm_radial_x_center, 1, 5, 300, KA_PAL_ALL(100)) \
    F(int32_t, nm_radial_y_center, 1, 5, 300, KA_PAL_ALL(100)) \
    F(int32_t, co_max_content, 1, 1, 32767, KA_PAL_ALL(1024)) \
    F(int32_t, co_content_shift, 1, 0, 15, KA_PAL_ALL(5)) \
    F(int32_t, fm_sim_lut, 64, 0, 32767, KA_PAL_ALL(0)) \
    F(int32_t, fm_dist_weights, 128, 0, 32767, KA_PAL_ALL(0)) \
    F(int32_t, fm_sad_shift, 1, 0, 15, KA_PAL_ALL(12)) \
    F(int32_t, fm_sim_arg_shift, 1, 0, 15, KA_PAL_ALL(5)) \
    F(int32_t, mvd_sim_lut, 64, 0, 32767, KA_PAL_ALL(0)) \
    F(int32_t, mvd_sad_shift, 1, 0, 15, KA_PAL_ALL(12)) \
    F(int32_t, mvd_arg_g_static, 1, 500, 32767, KA_PAL_ALL(5000)) \
    F(int32_t, mvd_arg_g_static_local, 1, 500, 32767, KA_PAL_ALL(11000)) \
    F(int32_t, mvd_arg_g_move, 1, 500, 32767, KA_PAL_ALL(11000)) \
    F(int32_t, mvd_arg_g_move_local, 1, 500, 32767, KA_PAL_ALL(20000)) \
    F(int32_t, spnr_lut_h, 64, 0, 10922, KA_PAL_ALL(0)) \
    F(int32_t, spnr_lut_v, 64, 0, 10922, KA_PAL_ALL(0)) \
    F(int32_t, pb_weight_pre_max, 1, -1, 32767, KA_PAL_ALL(30000)) \
    F(int32_t, pb_weight_in_min, 1, 0, 32767, KA_PAL_ALL(700)) \
    F(int32_t, no_fmve, 1, 0, 2, KA_PAL_ALL(0)) \
    F(int32_t, bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, framenumber, 1, -1, 32767, KA_PAL_ALL(-1)) \
    F(int32_t, g_mv_x, 1, -300, 300, KA_PAL_ALL(0)) \
    F(int32_t, g_mv_y, 1, -300, 300, KA_PAL_ALL(0)) \

// ka_pal_vyr_vcr_input (input id 39033) has the fields and defaults of input id 62454.
#define KA_PAL_FIELDS_39033(F) KA_PAL_FIELDS_62454(F)

// ka_pal_vyr_vcr2_input (input id 53498)
#define KA_PAL_FIELDS_53498(F) \
    F(int32_t, enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, mode, 1, 0, 1, KA_PAL_ALL(0)) \

// ka_pal_vyr_vcsc_input (input id 65136)
#define KA_PAL_FIELDS_65136(F) \
    F(int32_t, alpha, 1, 0, 341, KA_PAL_ALL(0)) \

// ka_pal_vyr_vcud_input (input id 57889)
#define KA_PAL_FIELDS_57889(F) \
    F(int32_t, bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, rad_enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, lcs_th_for_black, 1, 0, 255, KA_PAL_ALL(0)) \
    F(int32_t, lcs_th_for_white, 1, 0, 255, KA_PAL_ALL(0)) \
    F(int32_t, spatial_sigma, 1, 0, 8191, KA_PAL_ALL(2048)) \
    F(int32_t, hf_chroma_power, 1, 0, 32768, KA_PAL_ALL(1)) \
    F(int32_t, rad_noise_power_hf_chroma, 1, 0, 32768, KA_PAL_ALL(0)) \
    F(int32_t, noise_white_hf_c_y, 1, 0, 1048576, KA_PAL_ALL(41449)) \
    F(int32_t, noise_white_hf_c_u, 1, 0, 1048576, KA_PAL_ALL(46506)) \
    F(int32_t, noise_white_hf_c_v, 1, 0, 1048576, KA_PAL_ALL(46506)) \
    F(int32_t, noise_black_hf_c_y, 1, 0, 1048576, KA_PAL_ALL(11710)) \
    F(int32_t, cu_lcs_y_points, 5, 0, 255, KA_PAL_VALUES(2, 16, 53, 135, 208)) \
    F(int32_t, cu_lcs_x_points, 6, 0, 255, KA_PAL_VALUES(75, 124, 158, 194, 220, 251)) \
    F(int32_t, cu_lcs_slopes, 5, 0, 255, KA_PAL_VALUES(4, 18, 36, 44, 23)) \
    F(int32_t, cu_noise_slopes, 6, -255, 255, KA_PAL_VALUES(-28, -20, -15, -10, -7, -5)) \
    F(int32_t, cu_noise_x_points, 7, 0, 255, KA_PAL_VALUES(64, 78, 96, 120, 152, 196, 255)) \
    F(int32_t, cu_noise_y_points, 6, 0, 255, KA_PAL_VALUES(128, 115, 104, 93, 82, 73)) \

// ka_pal_vyr_xnr4_mh_input (input id 23524)
#define KA_PAL_FIELDS_23524(F) \
    F(int32_t, spatial_sigma_hf_c, 1, 0, 32767, KA_PAL_ALL(2048)) \
    F(int32_t, hf_luma_power, 1, 0, 32768, KA_PAL_ALL(13107)) \
    F(int32_t, rad_hf_luma_power, 1, 0, 32768, KA_PAL_ALL(32768)) \
    F(int32_t, st_hf_luma_blend_th, 1, 0, 2047, KA_PAL_ALL(1000)) \
    F(int32_t, st_hf_luma_blend_width, 1, 64, 2047, KA_PAL_ALL(128)) \
    F(int32_t, noise_white_hf_c_y, 1, 0, 4194304, KA_PAL_ALL(671089)) \
    F(int32_t, noise_white_hf_c_u, 1, 0, 4194304, KA_PAL_ALL(752974)) \
    F(int32_t, noise_white_hf_c_v, 1, 0, 4194304, KA_PAL_ALL(752974)) \
    F(int32_t, noise_black_hf_c_y, 1, 0, 4194304, KA_PAL_ALL(671089)) \
    F(int32_t, noise_black_hf_c_u, 1, 0, 4194304, KA_PAL_ALL(536235)) \
    F(int32_t, noise_black_hf_c_v, 1, 0, 4194304, KA_PAL_ALL(536235)) \
    F(int32_t, hf_chroma_power, 1, 0, 32768, KA_PAL_ALL(32768)) \
    F(int32_t, rad_noise_compensation_hf_chroma, 1, 0, 32768, KA_PAL_ALL(13107)) \
    F(int32_t, xcu_lcs_x, 33, 0, 32767, KA_PAL_LINES(3, 31, 562, 29234, 32, 32, 30257, 30257)) \
    F(int32_t, xcu_lcs_exp, 1, 0, 15, KA_PAL_ALL(10)) \
    F(int32_t, xcu_lcs_slp_a_res, 1, 0, 31, KA_PAL_ALL(14)) \
    F(int32_t, xcu_lcs_offset, 32, 0, 32767, KA_PAL_VALUES(8867, 9097, 9382, 9777, 10278, 10881, 11579, 12367, 13236, 14178, 15184, 16244, 17348, 18486, 19646, 20817, 21988, 23148, 24286, 25390, 26450, 27456, 28398, 29267, 30055, 30753, 31356, 31857, 32252, 32537, 32709, 32767)) \
    F(int32_t, xcu_lcs_slope, 32, 0, 32767, KA_PAL_VALUES(0, 0, 11515, 8016, 9648, 11168, 12608, 13904, 15072, 16096, 16960, 17664, 18208, 18560, 18736, 18736, 18560, 18208, 17664, 16960, 16096, 15072, 13904, 12608, 11168, 9648, 8016, 6320, 4560, 2752, 928, 0)) \
    F(int32_t, lcs_th_for_black, 1, 0, 32767, KA_PAL_ALL(300)) \
    F(int32_t, lcs_th_for_white, 1, 0, 32767, KA_PAL_ALL(100)) \
    F(int32_t, rad_lcs_th_for_black, 1, 0, 32767, KA_PAL_ALL(300)) \
    F(int32_t, rad_lcs_th_for_white, 1, 0, 32767, KA_PAL_ALL(100)) \
    F(int32_t, bypass_hf_y, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, bypass_hf_c, 1, 0, 1, KA_PAL_ALL(1)) \

// ka_pal_vyr_xnr4_m_input (input id 46584)
#define KA_PAL_FIELDS_46584(F) \
    F(int32_t, rad_enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, bypass, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, bypass_mf_y, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, bypass_mf_c, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, spatial_sigma_mf_y, 1, 0, 32767, KA_PAL_ALL(3789)) \
    F(int32_t, spatial_sigma_mf_c, 1, 0, 32767, KA_PAL_ALL(3789)) \
    F(int32_t, noise_white_mf_y_y, 1, 0, 4194304, KA_PAL_ALL(32768)) \
    F(int32_t, noise_white_mf_y_s, 1, 0, 4194304, KA_PAL_ALL(32768)) \
    F(int32_t, noise_white_mf_c_y, 1, 0, 4194304, KA_PAL_ALL(947938)) \
    F(int32_t, noise_white_mf_c_u, 1, 0, 4194304, KA_PAL_ALL(947938)) \
    F(int32_t, noise_white_mf_c_v, 1, 0, 4194304, KA_PAL_ALL(947938)) \
    F(int32_t, rad_noise_power_mf_luma, 1, 0, 32768, KA_PAL_ALL(0)) \
    F(int32_t, rad_noise_power_mf_chroma, 1, 0, 32767, KA_PAL_ALL(0)) \
    F(int32_t, range_weight_lut, 7, 0, 32767, KA_PAL_VALUES(895, 2940, 4209, 5729, 15691, 3342, 257)) \
    F(int32_t, one_div_64_lut, 64, 0, 256, KA_PAL_INV_SQRT(256, 255)) \
    F(int32_t, rad_noise_compensation_mf_chroma, 1, 0, 32768, KA_PAL_ALL(13107)) \
    F(int32_t, rad_noise_compensation_mf_luma, 1, 0, 32768, KA_PAL_ALL(16384)) \
    F(int32_t, mf_luma_power, 1, 0, 32768, KA_PAL_ALL(32768)) \
    F(int32_t, rad_mf_luma_power, 1, 0, 32768, KA_PAL_ALL(32768)) \
    F(int32_t, mf_chroma_power, 1, 0, 32768, KA_PAL_ALL(32768)) \
    F(int32_t, rad_mf_chroma_power, 1, 0, 32768, KA_PAL_ALL(32768)) \
    F(int32_t, noise_black_mf_y_y, 1, 0, 4194304, KA_PAL_ALL(120048)) \
    F(int32_t, noise_black_mf_c_y, 1, 0, 4194304, KA_PAL_ALL(536235)) \
    F(int32_t, noise_black_mf_c_u, 1, 0, 4194304, KA_PAL_ALL(536235)) \
    F(int32_t, noise_black_mf_c_v, 1, 0, 4194304, KA_PAL_ALL(536235)) \

// ka_pal_call_info_input (input id 28030)
#define KA_PAL_FIELDS_28030(F) \
    F(int32_t, timestamp, 2, 0, 2147483647, KA_PAL_ALL(0)) \

// ka_pal_execution_input (input id 7495)
#define KA_PAL_FIELDS_7495(F) \
    F(int32_t, isp_uuids, 20, 0, 2147483647, KA_PAL_ALL(0)) \
    F(int32_t, execution_interval, 20, 0, 2147483647, KA_PAL_ALL(0)) \

// ka_pal_cas_input (input id 4573)
#define KA_PAL_FIELDS_4573(F) \
    F(int32_t, enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, unsharpm_radius, 1, 0, 21, KA_PAL_ALL(5)) \
    F(int32_t, unsharpm_manual_kernel_enable, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, unsharpm_manual_kernel_coeffs, 15, -256, 255, KA_PAL_VALUES(255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)) \
    F(int32_t, signal_metric_low_th, 1, 1, 255, KA_PAL_ALL(30)) \
    F(int32_t, signal_metric_slope, 1, 0, 511, KA_PAL_ALL(21)) \
    F(int32_t, texture_low_th, 1, 1, 63, KA_PAL_ALL(4)) \
    F(int32_t, texture_slope, 1, 0, 255, KA_PAL_ALL(35)) \
    F(int32_t, sharpening_power_texture, 1, 0, 63, KA_PAL_ALL(32)) \
    F(int32_t, sharpening_power_edges, 1, 0, 63, KA_PAL_ALL(32)) \
    F(int32_t, alfa_os, 1, 0, 63, KA_PAL_ALL(0)) \
    F(int32_t, alfa_us, 1, 0, 63, KA_PAL_ALL(13)) \
    F(int32_t, self_calibration, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, noise_model, 16, 2, 511, KA_PAL_VALUES(2, 32, 105, 129, 135, 116, 106, 105, 101, 91, 70, 63, 55, 52, 33, 2)) \
    F(int32_t, power_radial_th, 1, 0, 255, KA_PAL_ALL(102)) \
    F(int32_t, power_radial_high_th, 1, 0, 255, KA_PAL_ALL(226)) \
    F(int32_t, power_radial_multiply, 1, 0, 63, KA_PAL_ALL(30)) \
    F(int32_t, os_us_delta_compression_threshold, 1, 0, 511, KA_PAL_ALL(122)) \
    F(int32_t, os_us_delta_compression_factor, 1, 0, 255, KA_PAL_ALL(61)) \
    F(int32_t, skin_sharp_suppression_power, 1, 0, 63, KA_PAL_ALL(0)) \
    F(int32_t, skin_smoothing, 1, 0, 63, KA_PAL_ALL(0)) \
    F(int32_t, inv_denoise_power, 1, 0, 63, KA_PAL_ALL(15)) \

// ka_pal_cas_lite_input (input id 28177)
#define KA_PAL_FIELDS_28177(F) \
    F(int32_t, enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, unsharpm_radius, 1, 0, 21, KA_PAL_ALL(5)) \
    F(int32_t, unsharpm_manual_kernel_enable, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, unsharpm_manual_kernel1, 1, 0, 16383, KA_PAL_ALL(6384)) \
    F(int32_t, unsharpm_manual_kernel7, 4, -256, 255, KA_PAL_VALUES(4, 28, 19, 1)) \
    F(int32_t, signal_metric_low_th, 1, 1, 255, KA_PAL_ALL(30)) \
    F(int32_t, signal_metric_slope, 1, 0, 511, KA_PAL_ALL(21)) \
    F(int32_t, texture_low_th, 1, 1, 63, KA_PAL_ALL(4)) \
    F(int32_t, texture_slope, 1, 0, 255, KA_PAL_ALL(35)) \
    F(int32_t, sharpening_power_edges, 1, 0, 63, KA_PAL_ALL(32)) \
    F(int32_t, alfa_os, 1, 0, 63, KA_PAL_ALL(0)) \
    F(int32_t, alfa_us, 1, 0, 63, KA_PAL_ALL(13)) \
    F(int32_t, self_calibration, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, noise_model, 16, 2, 511, KA_PAL_VALUES(2, 32, 105, 129, 135, 116, 106, 105, 101, 91, 70, 63, 55, 52, 33, 2)) \
    F(int32_t, os_us_delta_compression_threshold, 1, 0, 511, KA_PAL_ALL(122)) \
    F(int32_t, os_us_delta_compression_factor, 1, 0, 255, KA_PAL_ALL(61)) \

// ka_pal_compand_input (input id 3377) layout F
#define KA_PAL_FIELDS_3377(F) \
    F(int32_t, enable, 1, 0, 1, KA_PAL_ALL(1)) \

// ka_pal_vyr_cropstills_input (input id 52385) layout G
#define KA_PAL_FIELDS_52385(F) \
    F(int32_t, bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, left_border, 1, 0, 65535, KA_PAL_ALL(0)) \
    F(int32_t, top_border, 1, 0, 65535, KA_PAL_ALL(0)) \
    F(int32_t, right_border, 1, 0, 65535, KA_PAL_ALL(0)) \
    F(int32_t, bottom_border, 1, 0, 65535, KA_PAL_ALL(0)) \

// ka_pal_vyr_cropvideo_input (input id 30753) has the fields and defaults of input id 52385.
#define KA_PAL_FIELDS_30753(F) KA_PAL_FIELDS_52385(F)

// ka_pal_debug_info_input (input id 12967)
#define KA_PAL_FIELDS_12967(F) \
    F(int32_t, output_data_id, 1, 0, 2147483647, KA_PAL_ALL(0)) \

// ka_pal_decompand_input (input id 43670) has the fields and defaults of input id 3377.
#define KA_PAL_FIELDS_43670(F) KA_PAL_FIELDS_3377(F)

// ka_pal_dehaze_input (input id 63876)
#define KA_PAL_FIELDS_63876(F) \
    F(int32_t, enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, dehaze_power, 1, 0, 255, KA_PAL_ALL(180)) \
    F(int32_t, coeff_al, 1, 0, 32767, KA_PAL_ALL(18160)) \
    F(int32_t, airlight_color, 3, -32767, 32767, KA_PAL_VALUES(32630, 1527, -1389)) \
    F(int32_t, trans_min, 1, 0, 32767, KA_PAL_ALL(15420)) \
    F(int32_t, trans_max, 1, 0, 32767, KA_PAL_ALL(32767)) \
    F(int32_t, quasi_satur_coeff, 1, 0, 255, KA_PAL_ALL(230)) \
    F(int32_t, high_th, 1, 0, 32767, KA_PAL_ALL(19274)) \
    F(int32_t, low_th, 1, 0, 32767, KA_PAL_ALL(29491)) \
    F(int32_t, low_sim_alpha, 1, 0, 255, KA_PAL_ALL(77)) \
    F(int32_t, med_sim_alpha, 1, 0, 255, KA_PAL_ALL(128)) \
    F(int32_t, saturation_amp, 1, 0, 255, KA_PAL_ALL(77)) \
    F(int32_t, update_power_weight, 1, 0, 63, KA_PAL_ALL(13)) \
    F(int32_t, update_haze_color_weight, 1, 0, 255, KA_PAL_ALL(51)) \
    F(int32_t, min_tr_for_haze_color, 1, 0, 32767, KA_PAL_ALL(24576)) \
    F(int32_t, max_tr_for_haze_color, 1, 0, 32767, KA_PAL_ALL(26870)) \
    F(int32_t, cu_trans_x, 7, 0, 32767, KA_PAL_VALUES(0, 2465, 5399, 7564, 12266, 14746, 25000)) \
    F(int32_t, cu_trans_y, 6, 0, 131071, KA_PAL_VALUES(50238, 58525, 59296, 50803, 9405, 0)) \
    F(int32_t, cu_trans_slopes, 6, -1023, 1023, KA_PAL_VALUES(215, 17, -250, -565, -231, 0)) \
    F(int32_t, cu_power_x, 4, 0, 255, KA_PAL_VALUES(0, 10, 31, 40)) \
    F(int32_t, cu_power_y, 3, 0, 255, KA_PAL_VALUES(0, 0, 164)) \
    F(int32_t, cu_power_slopes, 3, 0, 255, KA_PAL_VALUES(0, 125, 0)) \
    F(int32_t, max_h_for_update, 1, 0, 32767, KA_PAL_ALL(10922)) \
    F(int32_t, max_uv_haze_color, 1, 0, 32767, KA_PAL_ALL(4915)) \

// ka_pal_dma_cropper_dp_input (input id 23088) layout H
#define KA_PAL_FIELDS_23088(F) \
    F(int32_t, flipping, 1, 0, 1, KA_PAL_ALL(0)) \

// ka_pal_dma_cropper_mp_input (input id 28231) has the fields and defaults of input id 23088.
#define KA_PAL_FIELDS_28231(F) KA_PAL_FIELDS_23088(F)

// ka_pal_dma_cropper_ppp_input (input id 58012) has the fields and defaults of input id 23088.
#define KA_PAL_FIELDS_58012(F) KA_PAL_FIELDS_23088(F)

// ka_pal_dol_2_0_input (input id 20999)
#define KA_PAL_FIELDS_20999(F) \
    F(int32_t, bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, offset, 4, -65536, 65536, KA_PAL_ALL(0)) \
    F(int32_t, saturation_value, 4, 0, 16777216, KA_PAL_ALL(959)) \
    F(int32_t, saturation_range, 4, 0, 24, KA_PAL_ALL(7)) \
    F(int32_t, desaturation, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, desaturation_model, 3, 0, 32768, KA_PAL_VALUES(400, 8, 1024)) \
    F(int32_t, motion_detection, 1, 0, 3, KA_PAL_ALL(1)) \
    F(int32_t, motion_model, 6, -32768, 32767, KA_PAL_VALUES(10, 5, 0, 10, 5, 0)) \
    F(int32_t, motion_signal_low, 4, 0, 65535, KA_PAL_VALUES(20, 5, 4096, 8)) \
    F(int32_t, motion_signal_high, 4, 1, 65535, KA_PAL_VALUES(20, 5, 3280, 204)) \
    F(int32_t, motion_exposure_time, 3, 0, 65535, KA_PAL_VALUES(1, 2000, 3000)) \
    F(int32_t, light_flicker_mitigation, 1, 0, 2, KA_PAL_ALL(1)) \
    F(int32_t, flicker_model, 6, 0, 32768, KA_PAL_VALUES(160, 64, 128, 96, 64, 128)) \
    F(int32_t, flicker_blend, 1, 0, 1024, KA_PAL_ALL(0)) \
    F(int32_t, output_type, 1, 0, 4, KA_PAL_ALL(4)) \

// ka_pal_dol_lite_1_0_input (input id 61588)
#define KA_PAL_FIELDS_61588(F) \
    F(int32_t, log_downscale_ratio, 1, 1, 4, KA_PAL_ALL(2)) \
    F(int32_t, deghost_bias, 1, 0, 511, KA_PAL_ALL(108)) \
    F(int32_t, deghost_coeff, 1, 0, 1023, KA_PAL_ALL(28)) \
    F(int32_t, update_limit, 1, 0, 256, KA_PAL_ALL(128)) \
    F(int32_t, long_saturation_transition, 1, 0, 128, KA_PAL_ALL(16)) \
    F(int32_t, long_saturation_tracking, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, etr_estim_enable, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, short_denoise_power, 1, 0, 128, KA_PAL_ALL(128)) \
    F(int32_t, use_shrt_smth_for_dist, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, enable, 1, 0, 1, KA_PAL_ALL(0)) \

// ka_pal_dol_lite_1_1_input (input id 22889)
#define KA_PAL_FIELDS_22889(F) \
    F(int32_t, deghost_bias, 1, 0, 511, KA_PAL_ALL(108)) \
    F(int32_t, deghost_coeff, 1, 0, 1023, KA_PAL_ALL(28)) \
    F(int32_t, update_limit, 1, 0, 256, KA_PAL_ALL(128)) \
    F(int32_t, long_saturation_transition, 1, 0, 128, KA_PAL_ALL(16)) \
    F(int32_t, long_saturation_tracking, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, etr_estim_enable, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, short_denoise_power, 1, 0, 128, KA_PAL_ALL(128)) \
    F(int32_t, short_denoise_sensitivity, 1, 0, 255, KA_PAL_ALL(128)) \
    F(int32_t, enable, 1, 0, 1, KA_PAL_ALL(0)) \

// ka_pal_dol_mapper_input (input id 52373)
#define KA_PAL_FIELDS_52373(F) \
    F(int32_t, bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, mapping, 16, -1, 64, KA_PAL_VALUES(0, 1, 16, 33, 4, 21, 36, 32, 0, 1, 16, 33, 4, 21, 36, 32)) \
    F(int32_t, mode, 1, 0, 2, KA_PAL_ALL(2)) \

// ka_pal_ds_dynamic_input (input id 57091)
#define KA_PAL_FIELDS_57091(F) \
    F(int32_t, extract_pos, 1, 0, 3, KA_PAL_ALL(0)) \

// ka_pal_vyr_blc_correction_input (input id 60788)
#define KA_PAL_FIELDS_60788(F) \
    F(int32_t, under_correction_level, 1, 0, 2048, KA_PAL_ALL(0)) \

// ka_pal_exy_input (input id 28328)
#define KA_PAL_FIELDS_28328(F) \
    F(int32_t, bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, sigma, 1, 0, 255, KA_PAL_ALL(50)) \
    F(int32_t, NS_shift, 1, 0, 7, KA_PAL_ALL(3)) \

// ka_pal_black_level_table_input (input id 45196)
#define KA_PAL_FIELDS_45196(F) \
    F(float, cc, 16, 0.0f, 65535.0f, KA_PAL_ALL(0.0f)) \

// ka_pal_gmv_statistics_1_0_input (input id 1809)
#define KA_PAL_FIELDS_1809(F) \
    F(int32_t, kappa, 1, 0, 15, KA_PAL_ALL(6)) \
    F(int32_t, counter_shifter, 1, 0, 6, KA_PAL_ALL(2)) \
    F(int32_t, good_corner_threshold, 1, 0, 100, KA_PAL_ALL(0)) \
    F(int32_t, good_match_threshold, 1, 0, 100, KA_PAL_ALL(0)) \

// ka_pal_hdr_blc_1_input (input id 1850)
#define KA_PAL_FIELDS_1850(F) \
    F(int32_t, enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, MSBalign, 1, 0, 31, KA_PAL_ALL(30)) \

// ka_pal_hdr_pwldecomp_1_input (input id 22943)
#define KA_PAL_FIELDS_22943(F) \
    F(int32_t, enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, MSBalign, 1, 0, 31, KA_PAL_ALL(30)) \
    F(int32_t, decompress_enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, knots, 3, 0, 32767, KA_PAL_VALUES(512, 1408, 2176)) \
    F(int32_t, slope_shifts, 4, 0, 15, KA_PAL_VALUES(2, 4, 6, 9)) \
    F(int32_t, use64, 1, 0, 1, KA_PAL_ALL(0)) \

// ka_pal_hdr_sqrtcomp_2_input (input id 51977)
#define KA_PAL_FIELDS_51977(F) \
    F(int32_t, SQRTcomp_enable, 1, 0, 1, KA_PAL_ALL(1)) \

// ka_pal_hdr_sqrtcomp_3_input (input id 58920) layout B
#define KA_PAL_FIELDS_58920(F) KA_PAL_FIELDS_BYPASS(F, 0)

// ka_pal_hdr_stitch_1w_input (input id 50086)
#define KA_PAL_FIELDS_50086(F) \
    F(int32_t, enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, stitch_enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, bl_select, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, pass_long, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, bppin, 1, 8, 14, KA_PAL_ALL(10)) \
    F(int32_t, blend_hithr, 1, 500, 1000, KA_PAL_ALL(990)) \
    F(int32_t, blend_trwidth, 1, 1, 15, KA_PAL_ALL(3)) \
    F(int32_t, blend_sedark, 1, 0, 100, KA_PAL_ALL(0)) \
    F(int32_t, dg_enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, dg_sigma, 1, 1, 400, KA_PAL_ALL(120)) \
    F(int32_t, dg_shoulder, 1, 0, 80, KA_PAL_ALL(35)) \
    F(int32_t, dg_yslope, 1, 0, 4, KA_PAL_ALL(0)) \
    F(int32_t, dg_ylothr, 1, 0, 1000, KA_PAL_ALL(900)) \
    F(int32_t, dg_blur, 1, 0, 100, KA_PAL_ALL(100)) \
    F(int32_t, satpt0, 1, 1, 32767, KA_PAL_ALL(1023)) \
    F(int32_t, normsatptHDR, 1, 0, 32767, KA_PAL_ALL(32767)) \
    F(int32_t, lowlight_value, 1, 0, 1023, KA_PAL_ALL(300)) \
    F(int32_t, lowlight_filterType, 1, 0, 4, KA_PAL_ALL(0)) \
    F(int32_t, lowlight_filterStrength, 1, 0, 16, KA_PAL_ALL(16)) \
    F(int32_t, wb_enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, blc_enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, dpc_weight, 1, 0, 32767, KA_PAL_ALL(3276)) \

// ka_pal_hdr_wb_1_input (input id 47609)
#define KA_PAL_FIELDS_47609(F) \
    F(int32_t, enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, clip_enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, normsatval_enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, satval0, 1, 0, 2147483647, KA_PAL_ALL(0)) \
    F(int32_t, MSBalign, 1, 0, 30, KA_PAL_ALL(30)) \

// ka_pal_zeb_version_input (input id 46754)
#define KA_PAL_FIELDS_46754(F) \
    F(int32_t, zeb_version, 1, 0, 1, KA_PAL_ALL(1)) \

// ka_pal_lca_grid_input (input id 31143)
#define KA_PAL_FIELDS_31143(F) \
    F(int32_t, optical_center_x, 1, 1, 10000, KA_PAL_ALL(960)) \
    F(int32_t, optical_center_y, 1, 1, 10000, KA_PAL_ALL(540)) \
    F(float, total_grid_shift_blue_x, 4096, -6.0f, 6.0f, KA_PAL_ALL(0.0f)) \
    F(float, total_grid_shift_blue_y, 4096, -6.0f, 6.0f, KA_PAL_ALL(0.0f)) \
    F(float, total_grid_shift_red_x, 4096, -6.0f, 6.0f, KA_PAL_ALL(0.0f)) \
    F(float, total_grid_shift_red_y, 4096, -6.0f, 6.0f, KA_PAL_ALL(0.0f)) \
    F(int32_t, grid_cell_dim_x, 1, 2, 256, KA_PAL_ALL(32)) \
    F(int32_t, grid_cell_dim_y, 1, 2, 256, KA_PAL_ALL(32)) \

// ka_pal_vyr_linearization_input (input id 24606) layout B
#define KA_PAL_FIELDS_24606(F) KA_PAL_FIELDS_BYPASS(F, 1)

// ka_pal_linearizationdg_dss_input (input id 55613) layout B
#define KA_PAL_FIELDS_55613(F) KA_PAL_FIELDS_BYPASS(F, 0)

// ka_pal_linearizationwb_dss_input (input id 18978)
#define KA_PAL_FIELDS_18978(F) \
    F(int32_t, bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, bayer_type, 1, 0, 3, KA_PAL_ALL(2)) \
    F(int32_t, lut_gr, 65, 0, 32767, KA_PAL_LINES(1, 1, 8, 8, 2, 2, 135, 135, 3, 3, 263, 263, 4, 4, 390, 390, 5, 58, 517, 26693, 59, 64, 27335, 27335)) \
    F(int32_t, lut_r, 65, 0, 32767, KA_PAL_LINES(1, 1, 8, 8, 2, 2, 135, 135, 3, 3, 263, 263, 4, 4, 390, 390, 5, 58, 517, 26942, 59, 64, 27597, 27597)) \
    F(int32_t, lut_b, 65, 0, 32767, KA_PAL_LINES(1, 1, 8, 8, 2, 2, 135, 135, 3, 3, 262, 262, 4, 4, 389, 389, 5, 58, 516, 25703, 59, 64, 26309, 26309)) \
    F(int32_t, lut_gb, 65, 0, 32767, KA_PAL_LINES(1, 1, 8, 8, 2, 2, 135, 135, 3, 3, 263, 263, 4, 4, 390, 390, 5, 58, 517, 26634, 59, 64, 27273, 27273)) \

// ka_pal_linearization_luts_3_input (input id 54762) layout M
#define KA_PAL_FIELDS_54762(F) \
    F(int32_t, linearization_enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, glu_base_level0, 5, -32767, 32767, KA_PAL_VALUES(-32767, 256, 13106, 19659, 26212)) \
    F(int32_t, glu_step0, 5, 0, 9, KA_PAL_VALUES(7, 6, 6, 6, 6)) \
    F(int32_t, glu_start_bin0, 5, 0, 511, KA_PAL_VALUES(0, 3, 204, 306, 408)) \
    F(int32_t, glu_gen_lut_size0, 1, 0, 512, KA_PAL_ALL(512)) \
    F(int32_t, glu_gen_lut0, 512, -32767, 32767, KA_PAL_LINES(2, 2, 127, 127, 3, 3, 255, 255, 4, 511, 319, 32767)) \
    F(int32_t, glu_base_level1, 5, -32767, 32767, KA_PAL_VALUES(-32767, 256, 13106, 19659, 26212)) \
    F(int32_t, glu_step1, 5, 0, 9, KA_PAL_VALUES(7, 6, 6, 6, 6)) \
    F(int32_t, glu_start_bin1, 5, 0, 511, KA_PAL_VALUES(0, 3, 204, 306, 408)) \
    F(int32_t, glu_gen_lut_size1, 1, 0, 512, KA_PAL_ALL(512)) \
    F(int32_t, glu_gen_lut1, 512, -32767, 32767, KA_PAL_LINES(2, 2, 127, 127, 3, 3, 255, 255, 4, 511, 319, 32767)) \
    F(int32_t, glu_base_level2, 5, -32767, 32767, KA_PAL_VALUES(-32767, 256, 13106, 19659, 26212)) \
    F(int32_t, glu_step2, 5, 0, 9, KA_PAL_VALUES(7, 6, 6, 6, 6)) \
    F(int32_t, glu_start_bin2, 5, 0, 511, KA_PAL_VALUES(0, 3, 204, 306, 408)) \
    F(int32_t, glu_gen_lut_size2, 1, 0, 512, KA_PAL_ALL(512)) \
    F(int32_t, glu_gen_lut2, 512, -32767, 32767, KA_PAL_LINES(2, 2, 127, 127, 3, 3, 255, 255, 4, 511, 319, 32767)) \
    F(int32_t, glu_base_level3, 5, -32767, 32767, KA_PAL_VALUES(-32767, 256, 13106, 19659, 26212)) \
    F(int32_t, glu_step3, 5, 0, 9, KA_PAL_VALUES(7, 6, 6, 6, 6)) \
    F(int32_t, glu_start_bin3, 5, 0, 511, KA_PAL_VALUES(0, 3, 204, 306, 408)) \
    F(int32_t, glu_gen_lut_size3, 1, 0, 512, KA_PAL_ALL(512)) \
    F(int32_t, glu_gen_lut3, 512, -32767, 32767, KA_PAL_LINES(2, 2, 127, 127, 3, 3, 255, 255, 4, 511, 319, 32767)) \
    F(int32_t, glu_base_level4, 5, -32767, 32767, KA_PAL_VALUES(-32767, 256, 13106, 19659, 26212)) \
    F(int32_t, glu_step4, 5, 0, 9, KA_PAL_VALUES(7, 6, 6, 6, 6)) \
    F(int32_t, glu_start_bin4, 5, 0, 511, KA_PAL_VALUES(0, 3, 204, 306, 408)) \
    F(int32_t, glu_gen_lut_size4, 1, 0, 512, KA_PAL_ALL(512)) \
    F(int32_t, glu_gen_lut4, 512, -32767, 32767, KA_PAL_LINES(2, 2, 127, 127, 3, 3, 255, 255, 4, 511, 319, 32767)) \
    F(int32_t, glu_base_level5, 5, -32767, 32767, KA_PAL_VALUES(-32767, 256, 13106, 19659, 26212)) \
    F(int32_t, glu_step5, 5, 0, 9, KA_PAL_VALUES(7, 6, 6, 6, 6)) \
    F(int32_t, glu_start_bin5, 5, 0, 511, KA_PAL_VALUES(0, 3, 204, 306, 408)) \
    F(int32_t, glu_gen_lut_size5, 1, 0, 512, KA_PAL_ALL(512)) \
    F(int32_t, glu_gen_lut5, 512, -32767, 32767, KA_PAL_LINES(2, 2, 127, 127, 3, 3, 255, 255, 4, 511, 319, 32767)) \
    F(int32_t, glu_base_level6, 5, -32767, 32767, KA_PAL_VALUES(-32767, 256, 13106, 19659, 26212)) \
    F(int32_t, glu_step6, 5, 0, 9, KA_PAL_VALUES(7, 6, 6, 6, 6)) \
    F(int32_t, glu_start_bin6, 5, 0, 511, KA_PAL_VALUES(0, 3, 204, 306, 408)) \
    F(int32_t, glu_gen_lut_size6, 1, 0, 512, KA_PAL_ALL(512)) \
    F(int32_t, glu_gen_lut6, 512, -32767, 32767, KA_PAL_LINES(2, 2, 127, 127, 3, 3, 255, 255, 4, 511, 319, 32767)) \
    F(int32_t, glu_base_level7, 5, -32767, 32767, KA_PAL_VALUES(-32767, 256, 13106, 19659, 26212)) \
    F(int32_t, glu_step7, 5, 0, 9, KA_PAL_VALUES(7, 6, 6, 6, 6)) \
    F(int32_t, glu_start_bin7, 5, 0, 511, KA_PAL_VALUES(0, 3, 204, 306, 408)) \
    F(int32_t, glu_gen_lut_size7, 1, 0, 512, KA_PAL_ALL(512)) \
    F(int32_t, glu_gen_lut7, 512, -32767, 32767, KA_PAL_LINES(2, 2, 127, 127, 3, 3, 255, 255, 4, 511, 319, 32767)) \

// ka_pal_linearization_luts_1_input (input id 25951) has the fields and defaults of input id 54762.
#define KA_PAL_FIELDS_25951(F) KA_PAL_FIELDS_54762(F)

// ka_pal_linearization_luts_2_input (input id 47705) has the fields and defaults of input id 54762.
#define KA_PAL_FIELDS_47705(F) KA_PAL_FIELDS_54762(F)

// ka_pal_linearization2hdr_input (input id 38065)
#define KA_PAL_FIELDS_38065(F) \
    F(int32_t, bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, pwl_type, 1, 0, 3, KA_PAL_ALL(0)) \

// ka_pal_lsc_1_1_input (input id 52383)
#define KA_PAL_FIELDS_52383(F) \
    F(int32_t, bypass_compression, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, output_color_order, 1, 0, 1, KA_PAL_ALL(0)) \

// ka_pal_shading_poly_bnlm_input (input id 8767)
#define KA_PAL_FIELDS_8767(F) \
    F(float, _polynomCoefficientsGray, 5, -32768.0f, 32767.0f, KA_PAL_ALL(0.0f)) \
    F(float, _polynomCoefficientsGreen, 5, -32768.0f, 32767.0f, KA_PAL_ALL(0.0f)) \
    F(float, _f_wb_ptr, 4, 0.0f, 32767.0f, KA_PAL_ALL(0.0f)) \
    F(int32_t, _centerX, 1, -5000, 0, KA_PAL_ALL(0)) \
    F(int32_t, _centerY, 1, -5000, 0, KA_PAL_ALL(0)) \
    F(float, _maxRadius, 1, 0.0f, 5000.0f, KA_PAL_ALL(0.0f)) \
    F(float, _maxGain, 1, 0.0f, 5.0f, KA_PAL_ALL(0.0f)) \

// ka_pal_shading_poly_vcud_input (input id 33093) layout N
#define KA_PAL_FIELDS_33093(F) \
    F(float, _polynomCoefficients, 5, -32768.0f, 32767.0f, KA_PAL_ALL(0.0f)) \
    F(float, _f_wb_ptr, 4, 0.0f, 32767.0f, KA_PAL_ALL(0.0f)) \
    F(int32_t, _centerX, 1, 0, 5000, KA_PAL_ALL(0)) \
    F(int32_t, _centerY, 1, 0, 5000, KA_PAL_ALL(0)) \
    F(float, _maxRadius, 1, 0.0f, 5000.0f, KA_PAL_ALL(0.0f)) \
    F(float, _maxGain, 1, 0.0f, 5.0f, KA_PAL_ALL(0.0f)) \

// ka_pal_shading_poly_xnr4_input (input id 4787) has the fields and defaults of input id 33093.
#define KA_PAL_FIELDS_4787(F) KA_PAL_FIELDS_33093(F)

// ka_pal_gain_input (input id 39047)
#define KA_PAL_FIELDS_39047(F) \
    F(float, gain, 1, 1.0f, 32.0f, KA_PAL_ALL(1.0f)) \

// ka_pal_mas_input (input id 11078)
#define KA_PAL_FIELDS_11078(F) \
    F(int32_t, enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, stitch_thr_low, 1, 0, 32767, KA_PAL_ALL(2000)) \
    F(int32_t, stitch_thr_high, 1, 0, 32767, KA_PAL_ALL(4000)) \
    F(int32_t, motion_gain, 1, 0, 32767, KA_PAL_ALL(131)) \
    F(int32_t, color_offset, 1, 0, 32767, KA_PAL_ALL(4915)) \
    F(int32_t, color_index, 1, 0, 16, KA_PAL_ALL(15)) \
    F(int32_t, detect_thr, 1, 0, 32767, KA_PAL_ALL(9830)) \

// ka_pal_mrc_1_0_input (input id 4714)
#define KA_PAL_FIELDS_4714(F) \
    F(int32_t, bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, reference_image_bittage, 1, 8, 12, KA_PAL_ALL(12)) \
    F(int32_t, search_range_y, 1, 0, 10, KA_PAL_ALL(6)) \
    F(int32_t, search_range_x, 1, 0, 16, KA_PAL_ALL(16)) \
    F(int32_t, SAD_chroma_weight, 1, 0, 255, KA_PAL_ALL(0)) \
    F(int32_t, std_thr_flat, 1, 0, 16383, KA_PAL_ALL(800)) \
    F(int32_t, std_thr_info, 1, 0, 16383, KA_PAL_ALL(6800)) \
    F(int32_t, alpha_confidence, 1, 0, 255, KA_PAL_ALL(77)) \
    F(int32_t, center_motion_bias, 1, 0, 255, KA_PAL_ALL(0)) \
    F(int32_t, neighbor_motion_bias, 1, 0, 255, KA_PAL_ALL(0)) \
    F(int32_t, full_res_center_bias, 1, 0, 255, KA_PAL_ALL(68)) \
    F(int32_t, full_res_neighbor_bias, 1, 0, 255, KA_PAL_ALL(68)) \
    F(int32_t, motion_magnitude_low, 1, 0, 255, KA_PAL_ALL(40)) \
    F(int32_t, motion_magnitude_hi, 1, 0, 255, KA_PAL_ALL(120)) \
    F(int32_t, motion_magnitude_platau, 1, 0, 255, KA_PAL_ALL(85)) \
    F(int32_t, rad_sqr_prec_reduction, 1, 0, 10, KA_PAL_ALL(6)) \
    F(int32_t, radial_gain, 1, 0, 32767, KA_PAL_ALL(0)) \
    F(int32_t, nm_Y_xcu, 128, -32768, 32767, KA_PAL_ALL(0)) \
    F(int32_t, nm_C_xcu, 128, -32768, 32767, KA_PAL_ALL(0)) \
    F(int32_t, nm_Y_log_est_min, 1, 0, 32767, KA_PAL_ALL(0)) \
    F(int32_t, nm_Y_log_est_max, 1, 0, 32767, KA_PAL_ALL(16683)) \
    F(int32_t, nm_C_log_est_min, 1, 0, 32767, KA_PAL_ALL(0)) \
    F(int32_t, nm_C_log_est_max, 1, 0, 32767, KA_PAL_ALL(32661)) \
    F(int32_t, nm_lut_frac, 1, 1, 15, KA_PAL_ALL(13)) \
    F(int32_t, nm_idx_frac, 1, 1, 15, KA_PAL_ALL(4)) \
    F(int32_t, nm_pow, 64, -32768, 32767, KA_PAL_EXP2(2048, 16)) \
    F(int32_t, nm_pow_frac, 1, 1, 15, KA_PAL_ALL(11)) \
    F(int32_t, nm_shift_num, 1, 0, 15, KA_PAL_ALL(9)) \
    F(int32_t, nm_Y_alpha, 1, 0, 32767, KA_PAL_ALL(8474)) \
    F(int32_t, nm_C_alpha, 1, 0, 32767, KA_PAL_ALL(2873)) \
    F(int32_t, co_var_thres, 1, 0, 32767, KA_PAL_ALL(0)) \
    F(int32_t, co_var_gain, 1, 0, 32767, KA_PAL_ALL(12000)) \
    F(int32_t, alignment_control, 1, 0, 255, KA_PAL_ALL(64)) \
    F(int32_t, alignment_confidence_control, 1, 0, 255, KA_PAL_ALL(64)) \
    F(int32_t, min_normed_sad, 1, 0, 8191, KA_PAL_ALL(25)) \
    F(int32_t, max_normed_sad, 1, 0, 8191, KA_PAL_ALL(8191)) \
    F(int32_t, min_normed_sad_c, 1, 0, 8191, KA_PAL_ALL(25)) \
    F(int32_t, max_normed_sad_c, 1, 0, 8191, KA_PAL_ALL(8191)) \
    F(int32_t, input_bpp, 1, 8, 12, KA_PAL_ALL(12)) \
    F(int32_t, output_bpp, 1, 8, 12, KA_PAL_ALL(12)) \

// ka_pal_mrc_scd_input (input id 14564)
#define KA_PAL_FIELDS_14564(F) \
    F(int32_t, use_scd, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, scd_alignemnt_confidence_attenuation, 1, 0, 1000, KA_PAL_ALL(1000)) \
    F(int32_t, scd_alignment_confidence_threshold, 1, 0, 1000, KA_PAL_ALL(100)) \

// ka_pal_norm_lin_dss_input (input id 2478)
#define KA_PAL_FIELDS_2478(F) \
    F(int32_t, lin_en, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, lut, 257, 0, 65535, KA_PAL_LINES(0, 255, 0, 32640)) \
    F(int32_t, lshift, 1, 0, 7, KA_PAL_ALL(0)) \

// ka_pal_nrf_6_00_input (input id 64526)
#define KA_PAL_FIELDS_64526(F) \
    F(int32_t, bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, denoise_power, 1, 0, 63, KA_PAL_ALL(8)) \
    F(int32_t, hot_pixel_enable, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, hot_pixel_correction_power, 1, 0, 15, KA_PAL_ALL(8)) \
    F(int32_t, chroma_denoise_enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, spatial_only_mode, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, rgb_input, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, enable_cui_manual_bar, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, cui_strength_value, 1, 0, 64, KA_PAL_ALL(0)) \

// ka_pal_black_level_2_input (input id 43060) has the fields and defaults of input id 45582 (layout K).
#define KA_PAL_FIELDS_43060(F) KA_PAL_FIELDS_45582(F)

// ka_pal_vyr_pafstatistics_input (input id 65462)
#define KA_PAL_FIELDS_65462(F) \
    F(int32_t, paf_en, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, min_shift, 1, -10, 0, KA_PAL_ALL(-5)) \
    F(int32_t, shift_steps, 1, 1, 11, KA_PAL_ALL(11)) \
    F(int32_t, shift_step_size, 1, 1, 3, KA_PAL_ALL(1)) \
    F(int32_t, input_mode, 1, 0, 7, KA_PAL_ALL(0)) \
    F(int32_t, input_bpp, 1, 0, 4, KA_PAL_ALL(0)) \
    F(int32_t, skip_horizontal_start, 1, 0, 960, KA_PAL_ALL(0)) \
    F(int32_t, skip_vertical_start, 1, 0, 756, KA_PAL_ALL(0)) \
    F(int32_t, split_across_multiple_lines, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, pixels_per_line, 1, 0, 1024, KA_PAL_ALL(0)) \

// ka_pal_pafstatistics_1_input (input id 41114)
#define KA_PAL_FIELDS_41114(F) \
    F(int32_t, paf_en, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, min_shift, 1, -10, 0, KA_PAL_ALL(-5)) \
    F(int32_t, shift_steps, 1, 1, 11, KA_PAL_ALL(11)) \
    F(int32_t, shift_step_size, 1, 1, 6, KA_PAL_ALL(1)) \
    F(int32_t, input_mode, 1, 0, 7, KA_PAL_ALL(0)) \
    F(int32_t, input_bpp, 1, 0, 4, KA_PAL_ALL(0)) \
    F(int32_t, skip_horizontal_start, 1, 0, 16320, KA_PAL_ALL(0)) \
    F(int32_t, skip_vertical_start, 1, 0, 8192, KA_PAL_ALL(0)) \
    F(int32_t, split_across_multiple_lines, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, pixels_per_line, 1, 0, 16384, KA_PAL_ALL(0)) \
    F(int32_t, accum_horizontal, 1, 1, 64, KA_PAL_ALL(1)) \
    F(int32_t, skip_horizontal, 1, 0, 63, KA_PAL_ALL(0)) \
    F(int32_t, accum_vertical, 1, 1, 64, KA_PAL_ALL(1)) \
    F(int32_t, skip_vertical, 1, 0, 63, KA_PAL_ALL(0)) \
    F(int32_t, paf_shifter, 1, 0, 16, KA_PAL_ALL(2)) \
    F(int32_t, paf_blacklevel, 1, 0, 1023, KA_PAL_ALL(0)) \
    F(int32_t, shading_coeff_l, 192, 0, 255, KA_PAL_ALL(128)) \
    F(int32_t, shading_coeff_r, 192, 0, 255, KA_PAL_ALL(128)) \
    F(int32_t, paf_abs_shifter, 1, 0, 7, KA_PAL_ALL(0)) \

// ka_pal_sc_iefd_input (input id 5151)
#define KA_PAL_FIELDS_5151(F) \
    F(int32_t, sharpening_power, 2, 0, 127, KA_PAL_ALL(0)) \
    F(int32_t, sharp_power_edge, 1, 0, 64, KA_PAL_ALL(0)) \
    F(int32_t, sharp_power_detail, 1, 0, 64, KA_PAL_ALL(0)) \
    F(int32_t, unsharp_weight_edge, 1, 0, 64, KA_PAL_ALL(64)) \
    F(int32_t, unsharp_weight_detail, 1, 0, 64, KA_PAL_ALL(64)) \
    F(int32_t, denoise_power, 1, 0, 64, KA_PAL_ALL(0)) \
    F(int32_t, radial_denoise_power, 1, 0, 64, KA_PAL_ALL(0)) \
    F(int32_t, shrpn_nega_lmt_txt, 1, 0, 8191, KA_PAL_ALL(8191)) \
    F(int32_t, shrpn_posi_lmt_txt, 1, 0, 8191, KA_PAL_ALL(8191)) \
    F(int32_t, shrpn_nega_lmt_dir, 1, 0, 8191, KA_PAL_ALL(8191)) \
    F(int32_t, shrpn_posi_lmt_dir, 1, 0, 8191, KA_PAL_ALL(8191)) \
    F(int32_t, cu_var_metric_th, 4, 0, 511, KA_PAL_VALUES(0, 100, 250, 400)) \
    F(int32_t, cu_ed2_metric_th, 2, 0, 511, KA_PAL_VALUES(24, 128)) \
    F(int32_t, cu_dir_metric_th, 2, 0, 511, KA_PAL_VALUES(61, 100)) \
    F(int32_t, rad_enable, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, cu_nr_power, 2, 0, 64, KA_PAL_ALL(0)) \
    F(int32_t, unsharp_filter, 15, -256, 255, KA_PAL_VALUES(132, -4, 12, 11, 4, 2, -1, 1, 0, 0, 1, 0, 0, 0, 0)) \
    F(int32_t, dir_far_sharp_weight, 2, 0, 64, KA_PAL_ALL(0)) \
    F(int32_t, configunited_x, 6, 0, 511, KA_PAL_VALUES(111, 163, 194, 226, 298, 479)) \
    F(int32_t, configunited_y, 6, 0, 511, KA_PAL_VALUES(504, 335, 301, 272, 256, 234)) \
    F(int32_t, configunitradial_x, 6, 0, 255, KA_PAL_VALUES(50, 86, 142, 189, 224, 255)) \
    F(int32_t, configunitradial_y, 6, 0, 255, KA_PAL_VALUES(1, 101, 162, 216, 255, 255)) \
    F(int32_t, denoise_filter, 6, -255, 255, KA_PAL_VALUES(36, 17, 13, 8, 7, 3)) \
    F(int32_t, vssnlm_x0, 1, 0, 255, KA_PAL_ALL(24)) \
    F(int32_t, vssnlm_x1, 1, 0, 255, KA_PAL_ALL(96)) \
    F(int32_t, vssnlm_x2, 1, 0, 255, KA_PAL_ALL(172)) \
    F(int32_t, vssnlm_y1, 1, 0, 8, KA_PAL_ALL(1)) \
    F(int32_t, vssnlm_y2, 1, 0, 8, KA_PAL_ALL(2)) \
    F(int32_t, vssnlm_y3, 1, 0, 8, KA_PAL_ALL(8)) \

// ka_pal_sc_iefd_v2_input (input id 46224): the sc_iefd fields, then three of its own.
#define KA_PAL_FIELDS_46224(F) \
    KA_PAL_FIELDS_5151(F) \
    F(int32_t, cu_usm_pow_norm_x, 6, 0, 511, KA_PAL_VALUES(111, 163, 194, 226, 298, 479)) \
    F(int32_t, cu_usm_pow_norm_y, 6, 0, 64, KA_PAL_ALL(64)) \
    F(int32_t, gradient_threshold, 1, 0, 1023, KA_PAL_ALL(0)) \

// ka_pal_sc_iefd_v2_tool_input (input id 30664)
#define KA_PAL_FIELDS_30664(F) \
    F(int32_t, tool_mode, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, general_iefdEnable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, unsharpm_amount, 1, 0, 63, KA_PAL_ALL(0)) \
    F(int32_t, unsharpm_radius, 1, 1639, 32766, KA_PAL_ALL(13106)) \
    F(int32_t, unsharpm_threshold_flats, 1, 0, 32767, KA_PAL_ALL(0)) \
    F(int32_t, unsharpm_threshold_edges, 1, 0, 32767, KA_PAL_ALL(0)) \
    F(int32_t, unsharpm_edge_texture_balance, 1, -100, 100, KA_PAL_ALL(0)) \
    F(int32_t, unsharpm_manual_kernel_enable, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, unsharpm_manual_kernel_coeffs, 15, -255, 255, KA_PAL_VALUES(132, -4, 12, 11, 4, 2, -1, 1, 0, 0, 1, 0, 0, 0, 0)) \
    F(int32_t, osc_texture_edge_sensitivity, 1, 0, 32767, KA_PAL_ALL(9830)) \
    F(int32_t, osc_overshoot_limit, 1, 0, 32767, KA_PAL_ALL(32767)) \
    F(int32_t, osc_undershoot_limit, 1, 0, 32767, KA_PAL_ALL(32767)) \
    F(int32_t, additionalfunc_edge_directional_sharpening_power, 1, 0, 100, KA_PAL_ALL(0)) \
    F(int32_t, additionalfunc_denoise_power_edge, 1, 0, 100, KA_PAL_ALL(0)) \
    F(int32_t, additionalfunc_denoise_power_flats, 1, 0, 100, KA_PAL_ALL(0)) \
    F(int32_t, additionalfunc_denoise_power_edge_postproc_x0, 1, 0, 255, KA_PAL_ALL(0)) \
    F(int32_t, additionalfunc_denoise_power_edge_postproc_x1, 1, 0, 255, KA_PAL_ALL(0)) \
    F(int32_t, additionalfunc_denoise_power_edge_postproc_x2, 1, 0, 255, KA_PAL_ALL(0)) \
    F(int32_t, radial_enable, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, radial_profile_x2, 6, 0, 255, KA_PAL_VALUES(0, 41, 76, 139, 200, 255)) \
    F(int32_t, radial_profile_y, 5, 0, 255, KA_PAL_VALUES(0, 2, 12, 55, 137)) \
    F(int32_t, radial_profile_slope, 5, -32767, 32767, KA_PAL_VALUES(12, 73, 175, 344, 549)) \
    F(int32_t, radial_sharpening_power, 1, -100, 100, KA_PAL_ALL(0)) \
    F(int32_t, radial_denoise_power, 1, -100, 100, KA_PAL_ALL(0)) \

// ka_pal_sc_iefd_v2_flats_input (input id 21331)
#define KA_PAL_FIELDS_21331(F) \
    F(int32_t, enable, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, flats_threshold_limit, 1, 0, 1000000, KA_PAL_ALL(0)) \

// ka_pal_sc_iefd_v2_gradient_input (input id 23005)
#define KA_PAL_FIELDS_23005(F) \
    F(int32_t, gradient_threshold, 1, 0, 1023, KA_PAL_ALL(1023)) \

// ka_pal_see_input (input id 10947) layout S
#define KA_PAL_FIELDS_10947(F) \
    F(int32_t, bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, edge_max, 1, 0, 255, KA_PAL_ALL(14)) \
    F(int32_t, edge_thres, 1, 0, 255, KA_PAL_ALL(2)) \
    F(int32_t, alpha, 1, 0, 255, KA_PAL_ALL(200)) \
    F(int32_t, alpha_shift, 1, 0, 255, KA_PAL_ALL(78)) \
    F(int32_t, alpha_width, 1, 0, 255, KA_PAL_ALL(21)) \
    F(int32_t, alpha_bias, 1, 0, 255, KA_PAL_ALL(47)) \

// ka_pal_see2_input (input id 38585) has the fields and defaults of input id 10947.
#define KA_PAL_FIELDS_38585(F) KA_PAL_FIELDS_10947(F)

// ka_pal_tnr_6_0_input (input id 35767)
#define KA_PAL_FIELDS_35767(F) \
    F(int32_t, bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, spatial_luma_kernel_coeffs, 6, 0, 255, KA_PAL_VALUES(5, 21, 35, 94, 155, 255)) \
    F(int32_t, spatial_chroma_kernel_coeffs, 3, 0, 255, KA_PAL_VALUES(94, 155, 255)) \
    F(int32_t, spatial_luma_denoise_control, 1, 0, 255, KA_PAL_ALL(64)) \
    F(int32_t, spatial_chroma_denoise_luma_control, 1, 0, 255, KA_PAL_ALL(64)) \
    F(int32_t, spatial_chroma_denoise_chroma_control, 1, 0, 255, KA_PAL_ALL(64)) \
    F(int32_t, blending_inlier_th_motion, 1, 0, 127, KA_PAL_ALL(127)) \
    F(int32_t, blending_inlier_th_static, 1, 0, 127, KA_PAL_ALL(64)) \
    F(int32_t, blending_inlier_gain, 1, 0, 127, KA_PAL_ALL(102)) \
    F(int32_t, blending_da_rec_sim_motion_x, 3, 0, 127, KA_PAL_VALUES(0, 122, 127)) \
    F(int32_t, blending_da_rec_sim_motion_y, 3, 0, 1024, KA_PAL_VALUES(0, 1004, 1004)) \
    F(int32_t, blending_da_rec_sim_static_x, 3, 0, 127, KA_PAL_VALUES(0, 115, 127)) \
    F(int32_t, blending_da_rec_sim_static_y, 3, 0, 1024, KA_PAL_VALUES(0, 1024, 1024)) \
    F(int32_t, blending_da_winp_x, 3, 0, 127, KA_PAL_VALUES(0, 99, 116)) \
    F(int32_t, blending_da_winp_y, 3, 0, 1024, KA_PAL_VALUES(0, 0, 1024)) \
    F(int32_t, sharpening_enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, sharpening_threshold, 1, 0, 4095, KA_PAL_ALL(0)) \
    F(int32_t, sharpening_radius, 1, 328, 22937, KA_PAL_ALL(3277)) \
    F(int32_t, sharpening_amount, 1, 0, 1000, KA_PAL_ALL(0)) \
    F(int32_t, sharpening_osc_limit, 1, 0, 4095, KA_PAL_ALL(4095)) \
    F(int32_t, sharpening_osc_texture_edge_sensitivity, 1, 0, 4095, KA_PAL_ALL(4095)) \
    F(int32_t, sharpening_rec_sim_damp, 1, 0, 255, KA_PAL_ALL(26)) \
    F(int32_t, tnr_top_i_tnr6_reg_tnr6_bpp_control_Info_type, 1, 8, 12, KA_PAL_ALL(12)) \
    F(int32_t, output_bpp, 1, 8, 12, KA_PAL_ALL(12)) \

// ka_pal_tnr_6_0_scd_input (input id 32282)
#define KA_PAL_FIELDS_32282(F) \
    F(int32_t, use_scd, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, scd_max_tnr6_gain, 1, 100, 1000, KA_PAL_ALL(150)) \
    F(int32_t, scd_static_pixels_threshold, 1, 0, 1000, KA_PAL_ALL(100)) \
    F(int32_t, scd_motion_pixels_threshold, 1, 0, 1000, KA_PAL_ALL(300)) \

// ka_pal_tnr_6_0_osc_input (input id 37097)
#define KA_PAL_FIELDS_37097(F) \
    F(int32_t, is_valid, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, osc_limit_overshoot, 1, 0, 4095, KA_PAL_ALL(4095)) \
    F(int32_t, osc_limit_undershoot, 1, 0, 4095, KA_PAL_ALL(4095)) \

// ka_pal_tnr_scale_1_0_input (input id 9281)
#define KA_PAL_FIELDS_9281(F) \
    F(int32_t, cu_bit_reduce_x, 6, 0, 4095, KA_PAL_VALUES(0, 819, 1638, 2457, 3276, 4095)) \
    F(int32_t, cu_bit_reduce_y, 5, 0, 4095, KA_PAL_VALUES(0, 819, 1638, 2457, 3276)) \
    F(int32_t, cu_bit_reduce_slope, 5, 0, 65535, KA_PAL_ALL(4095)) \

// ka_pal_tnr5_21_input (input id 20429) layout T
#define KA_PAL_FIELDS_20429(F) \
    F(int32_t, bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, nm_yy_xcu_b, 64, -32768, 32767, KA_PAL_LINES(0, 0, 14762, 14762, 1, 1, 13669, 13669, 2, 2, 12637, 12637, 3, 3, 11665, 11665, 4, 4, 10751, 10751, 5, 5, 9895, 9895, 6, 6, 9095, 9095, 7, 40, 8350, 2687, 40, 63, 2687, 11066)) \
    F(int32_t, nm_yc_xcu_b, 64, -32768, 32767, KA_PAL_LINES(1, 1, 59, 59, 2, 2, 132, 132, 3, 3, 215, 215, 4, 4, 305, 305, 5, 46, 398, -30544, 47, 63, -32767, -32767)) \
    F(int32_t, nm_cy_xcu_b, 64, -32768, 32767, KA_PAL_LINES(0, 0, 22049, 22049, 1, 1, 21474, 21474, 2, 2, 20924, 20924, 3, 3, 20398, 20398, 4, 4, 19896, 19896, 5, 5, 19418, 19418, 6, 6, 18965, 18965, 7, 63, 18535, 18535)) \
    F(int32_t, nm_cc_xcu_b, 64, -32768, 32767, KA_PAL_LINES(1, 1, -3063, -3063, 2, 2, -5407, -5407, 3, 3, -7111, -7111, 4, 4, -8255, -8255, 5, 23, -8920, -29834, 24, 63, -32767, -32767)) \
    F(int32_t, nm_y_log_est_min_b, 1, -32768, 32767, KA_PAL_ALL(0)) \
    F(int32_t, nm_y_log_est_max_b, 1, -32768, 32767, KA_PAL_ALL(16683)) \
    F(int32_t, nm_c_log_est_min_b, 1, -32768, 32767, KA_PAL_ALL(0)) \
    F(int32_t, nm_c_log_est_max_b, 1, -32768, 32767, KA_PAL_ALL(32661)) \
    F(int32_t, nm_Y_alpha_b, 1, 0, 32767, KA_PAL_ALL(8474)) \
    F(int32_t, nm_C_alpha_b, 1, 0, 32767, KA_PAL_ALL(2873)) \
    F(int32_t, Tnr_Strength_0, 1, 0, 100, KA_PAL_ALL(65)) \
    F(int32_t, Tnr_Strength_1, 1, 0, 100, KA_PAL_ALL(50)) \
    F(int32_t, SpNR_Static, 1, 0, 100, KA_PAL_ALL(100)) \
    F(int32_t, SpNR_Dynamic, 1, 0, 100, KA_PAL_ALL(100)) \
    F(int32_t, Radial_Gain, 1, 0, 100, KA_PAL_ALL(50)) \
    F(int32_t, SAD_Gain, 1, 0, 100, KA_PAL_ALL(8)) \
    F(int32_t, Pre_Sim_Gain, 1, 0, 100, KA_PAL_ALL(76)) \
    F(int32_t, Weight_In, 1, 0, 100, KA_PAL_ALL(14)) \
    F(int32_t, g_mv_x, 1, -128, 127, KA_PAL_ALL(0)) \
    F(int32_t, g_mv_y, 1, -128, 127, KA_PAL_ALL(0)) \
    F(int32_t, tbd_sim_gain, 1, 5, 128, KA_PAL_ALL(65)) \
    F(int32_t, NS_Gain, 1, 0, 100, KA_PAL_ALL(50)) \
    F(int32_t, nsw_gain, 1, 0, 100, KA_PAL_ALL(15)) \
    F(int32_t, nsw_sigma, 1, 0, 100, KA_PAL_ALL(59)) \
    F(int32_t, nsw_bias, 1, 0, 100, KA_PAL_ALL(11)) \
    F(int32_t, ns_clw_bias0, 1, 0, 100, KA_PAL_ALL(10)) \
    F(int32_t, ns_clw_bias1, 1, 0, 100, KA_PAL_ALL(30)) \
    F(int32_t, ns_clw_sigma, 1, 0, 100, KA_PAL_ALL(15)) \
    F(int32_t, ns_clw_center, 1, 0, 100, KA_PAL_ALL(51)) \
    F(int32_t, ns_norm_bias, 1, 0, 32767, KA_PAL_ALL(14840)) \
    F(int32_t, ns_norm_coef, 1, -32768, 32767, KA_PAL_ALL(-1520)) \
    F(int32_t, bypass_g_mv, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, bypass_NS, 1, 0, 1, KA_PAL_ALL(1)) \

// ka_pal_tnr5_22_input (input id 15132) has the fields and defaults of input id 20429.
#define KA_PAL_FIELDS_15132(F) KA_PAL_FIELDS_20429(F)

// ka_pal_tnr5_25_input (input id 41091)
#define KA_PAL_FIELDS_41091(F) \
    F(int32_t, bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, nm_yy_xcu_b, 64, -32768, 32767, KA_PAL_LINES(0, 0, 14762, 14762, 1, 1, 13669, 13669, 2, 2, 12637, 12637, 3, 3, 11665, 11665, 4, 4, 10751, 10751, 5, 5, 9895, 9895, 6, 6, 9095, 9095, 7, 40, 8350, 2687, 40, 63, 2687, 11066)) \
    F(int32_t, nm_yc_xcu_b, 64, -32768, 32767, KA_PAL_LINES(1, 1, 59, 59, 2, 2, 132, 132, 3, 3, 215, 215, 4, 4, 305, 305, 5, 46, 398, -30544, 47, 63, -32767, -32767)) \
    F(int32_t, nm_cy_xcu_b, 64, -32768, 32767, KA_PAL_LINES(0, 0, 22049, 22049, 1, 1, 21474, 21474, 2, 2, 20924, 20924, 3, 3, 20398, 20398, 4, 4, 19896, 19896, 5, 5, 19418, 19418, 6, 6, 18965, 18965, 7, 63, 18535, 18535)) \
    F(int32_t, nm_cc_xcu_b, 64, -32768, 32767, KA_PAL_LINES(1, 1, -3063, -3063, 2, 2, -5407, -5407, 3, 3, -7111, -7111, 4, 4, -8255, -8255, 5, 23, -8920, -29834, 24, 63, -32767, -32767)) \
    F(int32_t, nm_y_log_est_min_b, 1, -32768, 32767, KA_PAL_ALL(0)) \
    F(int32_t, nm_y_log_est_max_b, 1, -32768, 32767, KA_PAL_ALL(16683)) \
    F(int32_t, nm_c_log_est_min_b, 1, -32768, 32767, KA_PAL_ALL(0)) \
    F(int32_t, nm_c_log_est_max_b, 1, -32768, 32767, KA_PAL_ALL(32661)) \
    F(int32_t, nm_Y_alpha_b, 1, 0, 32767, KA_PAL_ALL(8474)) \
    F(int32_t, nm_C_alpha_b, 1, 0, 32767, KA_PAL_ALL(2873)) \
    F(int32_t, Tnr_Strength_0, 1, 0, 100, KA_PAL_ALL(65)) \
    F(int32_t, Tnr_Strength_1, 1, 0, 100, KA_PAL_ALL(50)) \
    F(int32_t, Radial_Gain, 1, 0, 100, KA_PAL_ALL(50)) \
    F(int32_t, SAD_Gain, 1, 0, 100, KA_PAL_ALL(8)) \
    F(int32_t, Pre_Sim_Gain, 1, 0, 100, KA_PAL_ALL(76)) \
    F(int32_t, Weight_In, 1, 0, 100, KA_PAL_ALL(14)) \
    F(int32_t, g_mv_x, 1, -128, 127, KA_PAL_ALL(0)) \
    F(int32_t, g_mv_y, 1, -128, 127, KA_PAL_ALL(0)) \
    F(int32_t, tbd_sim_gain, 1, 5, 128, KA_PAL_ALL(65)) \
    F(int32_t, bypass_g_mv, 1, 0, 1, KA_PAL_ALL(1)) \

// ka_pal_tnr7_bc_1_0_input (input id 8100) layout U
#define KA_PAL_FIELDS_8100(F) \
    F(int32_t, enable, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, gpu_mode, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, coeffs, 3, 0, 2047, KA_PAL_ALL(0)) \
    F(int32_t, tune_sensitivity, 1, 0, 4095, KA_PAL_ALL(39)) \
    F(int32_t, global_protection, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, global_protection_sensitivity_lut_values, 3, 0, 255, KA_PAL_VALUES(128, 192, 220)) \
    F(int32_t, global_protection_sensitivity_lut_slopes, 2, 0, 8191, KA_PAL_VALUES(512, 1170)) \

// ka_pal_tnr7_bc_1_1_input (input id 9510) has the fields and defaults of input id 8100.
#define KA_PAL_FIELDS_9510(F) KA_PAL_FIELDS_8100(F)

// ka_pal_tnr7_blend_1_0_input (input id 30578)
#define KA_PAL_FIELDS_30578(F) \
    F(int32_t, enable, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, single_output_mode, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, spatial_weight_coeff, 1, 0, 128, KA_PAL_ALL(128)) \
    F(int32_t, max_recursive_similarity, 1, 1, 31, KA_PAL_ALL(10)) \
    F(int32_t, spatial_alpha, 1, 0, 128, KA_PAL_ALL(0)) \
    F(int32_t, w_out_prev_LUT, 32, 0, 1023, KA_PAL_ALL(0)) \
    F(int32_t, w_out_spl_LUT, 32, 0, 1023, KA_PAL_ALL(0)) \
    F(int32_t, output_cu_x, 6, 0, 4095, KA_PAL_VALUES(0, 819, 1638, 2457, 3276, 4095)) \
    F(int32_t, output_cu_a, 5, 0, 32767, KA_PAL_ALL(4096)) \
    F(int32_t, output_cu_b, 5, 0, 4095, KA_PAL_VALUES(0, 819, 1638, 2457, 3276)) \
    F(int32_t, max_recursive_similarity_vsn, 1, 1, 31, KA_PAL_ALL(10)) \
    F(int32_t, w_vsn_out_prev_LUT, 32, 0, 1023, KA_PAL_ALL(0)) \
    F(int32_t, w_vsn_out_spl_LUT, 32, 0, 1023, KA_PAL_ALL(0)) \
    F(int32_t, enable_main_output, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, enable_vision_output, 1, 0, 1, KA_PAL_ALL(0)) \

// ka_pal_tnr7_cme_1_0_input (input id 29659)
#define KA_PAL_FIELDS_29659(F) \
    F(int32_t, enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, hor_search_enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, ver_search_enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, half_pel_enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, quarter_pel_enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, search_range_x, 1, 0, 7, KA_PAL_ALL(7)) \
    F(int32_t, search_range_y, 1, 0, 5, KA_PAL_ALL(5)) \
    F(int32_t, spatial_reg_mod_factor, 1, 0, 4095, KA_PAL_ALL(20)) \
    F(int32_t, temporal_reg_mod_factor, 1, 0, 4095, KA_PAL_ALL(81)) \
    F(int32_t, noise_confidence_factor, 1, 0, 4095, KA_PAL_ALL(1356)) \
    F(int32_t, confidence_thr, 1, 0, 255, KA_PAL_ALL(230)) \
    F(int32_t, model_confidence_deadzone, 1, 0, 255, KA_PAL_ALL(13)) \
    F(int32_t, noise_thr_est_enable, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, noise_thr, 1, 0, 4095, KA_PAL_ALL(14)) \
    F(int32_t, noise_apu_min, 1, 0, 4095, KA_PAL_ALL(4)) \
    F(int32_t, noise_apu_alpha_limit, 1, 0, 256, KA_PAL_ALL(0)) \
    F(int32_t, noise_apu_alpha_power, 1, 0, 32767, KA_PAL_ALL(0)) \
    F(int32_t, predictor_enable, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, model_valid, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, model_confidence, 1, 0, 255, KA_PAL_ALL(0)) \
    F(int32_t, model_ax0, 1, -32767, 32767, KA_PAL_ALL(0)) \
    F(int32_t, model_ay0, 1, -32767, 32767, KA_PAL_ALL(0)) \
    F(int32_t, model_ax1, 1, -8191, 8191, KA_PAL_ALL(4096)) \
    F(int32_t, model_ay1, 1, -8191, 8191, KA_PAL_ALL(4096)) \
    F(int32_t, noise_estimator_level_valid, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, noise_estimator_level, 1, 0, 4095, KA_PAL_ALL(0)) \

// ka_pal_tnr7_ims_1_0_input (input id 46613)
#define KA_PAL_FIELDS_46613(F) \
    F(int32_t, enable, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, gpu_mode, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, update_limit, 1, 0, 256, KA_PAL_ALL(0)) \
    F(int32_t, update_coeff, 1, 0, 65535, KA_PAL_ALL(0)) \
    F(int32_t, d_ml, 16, 0, 2047, KA_PAL_ALL(32)) \
    F(int32_t, d_slopes, 16, 0, 4095, KA_PAL_ALL(4095)) \
    F(int32_t, d_top, 16, 0, 16383, KA_PAL_ALL(0)) \
    F(int32_t, mbd_enable, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, mbd_sensitivity, 1, 0, 511, KA_PAL_ALL(192)) \
    F(int32_t, mbd_gradient_threshold, 1, 0, 511, KA_PAL_ALL(1)) \
    F(int32_t, mbd_global_mag, 1, 0, 4095, KA_PAL_ALL(0)) \
    F(int32_t, mbd_stationary_mag_offset, 1, 0, 4095, KA_PAL_ALL(0)) \
    F(int32_t, mbd_stationary_mag_slope, 1, -8191, 0, KA_PAL_ALL(0)) \
    F(int32_t, mbd_gradient_percentile, 1, 0, 127, KA_PAL_ALL(77)) \
    F(int32_t, mbd_gradient_thr_user, 1, 0, 511, KA_PAL_ALL(0)) \
    F(int32_t, mbd_gradient_thr_update, 1, 0, 64, KA_PAL_ALL(32)) \
    F(int32_t, mbd_threshold_slope, 1, 0, 65535, KA_PAL_ALL(2048)) \
    F(int32_t, mbd_mag_alpha_limit, 1, 0, 256, KA_PAL_ALL(0)) \
    F(int32_t, mbd_mag_alpha_power, 1, 0, 32767, KA_PAL_ALL(0)) \
    F(int32_t, mbd_safe_pixel_thr, 1, 0, 4095, KA_PAL_ALL(0)) \

// ka_pal_tnr7_ims_1_1_input (input id 64248)
#define KA_PAL_FIELDS_64248(F) \
    F(int32_t, enable, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, gpu_mode, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, update_limit, 1, 0, 256, KA_PAL_ALL(0)) \
    F(int32_t, update_coeff, 1, 0, 65535, KA_PAL_ALL(0)) \
    F(int32_t, d_ml, 16, 0, 2047, KA_PAL_ALL(32)) \
    F(int32_t, d_slopes, 16, 0, 4095, KA_PAL_ALL(4095)) \
    F(int32_t, d_top, 16, 0, 16383, KA_PAL_ALL(0)) \
    F(int32_t, radial_start, 1, 0, 1023, KA_PAL_ALL(512)) \
    F(int32_t, radial_coeff, 1, 0, 1023, KA_PAL_ALL(0)) \

// ka_pal_tnr7_mc_1_0_input (input id 41657)
#define KA_PAL_FIELDS_41657(F) \
    F(int32_t, passthrough, 1, 0, 1, KA_PAL_ALL(1)) \

// ka_pal_tnr7_rme_1_0_input (input id 43133)
#define KA_PAL_FIELDS_43133(F) \
    F(int32_t, rme_enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, rme16_n_iterations, 1, 0, 63, KA_PAL_ALL(40)) \
    F(int32_t, rme4_n_iterations, 1, 0, 63, KA_PAL_ALL(40)) \
    F(int32_t, rme16_median_enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, rme4_median_enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, rme16_data_weight_int, 1, 1, 4095, KA_PAL_ALL(512)) \
    F(int32_t, rme4_data_weight_int, 1, 1, 4095, KA_PAL_ALL(512)) \
    F(int32_t, rme16_motion_step_int, 1, 1, 4095, KA_PAL_ALL(256)) \
    F(int32_t, rme4_motion_step_int, 1, 1, 4095, KA_PAL_ALL(256)) \
    F(int32_t, rme_mv16y_max, 1, 0, 6, KA_PAL_ALL(6)) \
    F(int32_t, rme_mv16x_max, 1, 0, 8, KA_PAL_ALL(8)) \
    F(int32_t, rme16_band_height, 1, 1, 4, KA_PAL_ALL(4)) \

// ka_pal_tnr7_spatial_1_0_input (input id 32954)
#define KA_PAL_FIELDS_32954(F) \
    F(int32_t, enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, noise_model_radius, 1, 0, 511, KA_PAL_ALL(22)) \
    F(int32_t, luma_strength, 1, 0, 64, KA_PAL_ALL(51)) \
    F(int32_t, chroma_strength, 1, 0, 64, KA_PAL_ALL(64)) \
    F(int32_t, iir_luma_power, 1, 0, 64, KA_PAL_ALL(45)) \
    F(int32_t, iir_chroma_power, 1, 0, 64, KA_PAL_ALL(58)) \

// ka_pal_tvs_1_0_input (input id 57113)
#define KA_PAL_FIELDS_57113(F) \
    F(int32_t, bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, bypass_network, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, metadata_bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, csc_kernels, 9, -127, 127, KA_PAL_VALUES(1, 0, 0, 0, 1, 0, 0, 0, 1)) \
    F(int32_t, csc_kernels_shift, 1, 0, 31, KA_PAL_ALL(0)) \
    F(int32_t, csc_biases, 3, -127, 127, KA_PAL_ALL(0)) \
    F(int32_t, csc_biases_shift_offset, 1, 0, 10, KA_PAL_ALL(0)) \
    F(int32_t, csc_data_shift, 1, -32, 31, KA_PAL_ALL(0)) \
    F(int32_t, conv_depth_kernels, 588, -127, 127, KA_PAL_VALUES(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)) \
    F(int32_t, conv_depth_kernels_shift, 1, 0, 31, KA_PAL_ALL(0)) \
    F(int32_t, conv_point_kernels, 360, -127, 127, KA_PAL_LINES(0, 9, 1, 1, 30, 39, 1, 1, 60, 69, 1, 1, 90, 99, 1, 1, 130, 139, 1, 1, 160, 169, 1, 1, 190, 199, 1, 1, 220, 229, 1, 1, 260, 269, 1, 1, 290, 299, 1, 1, 320, 329, 1, 1, 350, 359, 1, 1)) \
    F(int32_t, conv_point_kernels_shift, 1, 0, 31, KA_PAL_ALL(0)) \
    F(int32_t, conv_biases, 30, -127, 127, KA_PAL_ALL(0)) \
    F(int32_t, conv_biases_shift_offset, 1, 0, 12, KA_PAL_ALL(0)) \
    F(int32_t, conv_data_shift, 1, -32, 31, KA_PAL_ALL(4)) \
    F(int32_t, cu_act_func_x, 15, 0, 511, KA_PAL_VALUES(0, 37, 73, 110, 146, 183, 219, 256, 292, 329, 365, 402, 438, 475, 511)) \
    F(int32_t, cu_act_func_y, 14, 0, 511, KA_PAL_VALUES(256, 256, 256, 256, 256, 256, 256, 256, 292, 329, 365, 402, 438, 475)) \
    F(int32_t, cu_act_func_slope, 14, -2047, 2047, KA_PAL_VALUES(0, 0, 0, 0, 0, 0, 0, 256, 256, 256, 256, 256, 256, 256)) \
    F(int32_t, act_func_output_offset, 1, -511, 511, KA_PAL_ALL(-256)) \
    F(int32_t, avg_weights, 30, -127, 127, KA_PAL_ALL(1)) \
    F(int32_t, avg_weights_shift, 3, 0, 31, KA_PAL_ALL(0)) \
    F(int32_t, avg_biases, 3, -127, 127, KA_PAL_ALL(0)) \
    F(int32_t, avg_biases_shift_offset, 3, 0, 13, KA_PAL_ALL(0)) \
    F(int32_t, avg_data_shift, 3, -32, 31, KA_PAL_ALL(0)) \
    F(int32_t, metadata_avg_factor, 1, 1, 255, KA_PAL_ALL(144)) \
    F(int32_t, metadata_avg_shift, 1, 7, 31, KA_PAL_ALL(24)) \

// ka_pal_x2i_md_1_0_input (input id 26559)
#define KA_PAL_FIELDS_26559(F) \
    F(int32_t, bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, ver_bin_bypass, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, bin_only, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, depth_map_bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, bayer2y_bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, is_sve, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, ver_bin_by_averaging, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, hor_bin_by_averaging, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, min_shift, 1, -63, 0, KA_PAL_ALL(-16)) \
    F(int32_t, max_shift, 1, 0, 63, KA_PAL_ALL(16)) \
    F(int32_t, y_compute_weights, 16, 0, 255, KA_PAL_VALUES(0, 0, 0, 0, 0, 1, 2, 1, 0, 2, 4, 2, 0, 1, 2, 1)) \
    F(int32_t, y_compute_shift_0, 1, 0, 12, KA_PAL_ALL(3)) \
    F(int32_t, y_compute_shift_1, 1, 0, 3, KA_PAL_ALL(1)) \
    F(int32_t, min_depth, 1, 0, 8191, KA_PAL_ALL(0)) \
    F(int32_t, max_depth, 1, 0, 8191, KA_PAL_ALL(2000)) \
    F(int32_t, mono_radius, 1, 1, 63, KA_PAL_ALL(3)) \
    F(int32_t, sad_diff_thresh_scale, 1, 0, 16, KA_PAL_ALL(3)) \
    F(int32_t, min_sad_diff_thresh, 1, 0, 32767, KA_PAL_ALL(2000)) \
    F(int32_t, max_sad_diff_thresh, 1, 0, 32767, KA_PAL_ALL(8000)) \
    F(int32_t, vcm_value_shift, 1, 0, 31, KA_PAL_ALL(5)) \
    F(int32_t, current_vcm, 1, 0, 1023, KA_PAL_ALL(620)) \
    F(int32_t, current_camera_orientation, 1, 0, 2, KA_PAL_ALL(1)) \

// The stream-to-memory switches have layout B.
#define KA_PAL_FIELDS_60610(F) KA_PAL_FIELDS_BYPASS(F, 0)
// The second argument is the default that ends up inside KA_PAL_ALL, so this expands to F(int32_t,
// bypass, 1, 0, 1, KA_PAL_ALL(0)): one int32_t that accepts 0 or 1 and starts at 0. It uses the
// layout macro directly instead of forwarding to another id, so its default can be changed here
// without touching any other structure.
#define KA_PAL_FIELDS_39131(F) KA_PAL_FIELDS_BYPASS(F, 0)
// Layout B has ten ids in KA_PAL_SHARED_LAYOUTS, and they agree on the field and its range but not
// on the default. Input id 24606 passes 1, while the other nine end up with 0, either directly as
// here or by forwarding to 62454. Code that groups structures by layout letter may therefore share
// the struct and the range check, but must still take the default from each id's own list.
#define KA_PAL_FIELDS_51472(F) KA_PAL_FIELDS_BYPASS(F, 0)

// ka_pal_vyr_demosaic_input (input id 55032)
#define KA_PAL_FIELDS_55032(F) \
    F(int32_t, high_frequency_denoise_enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, false_color_correction_enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, chroma_artifact_removal_enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, sharpening_strength, 1, 8, 17, KA_PAL_ALL(17)) \
    F(int32_t, false_color_correction_gain, 1, 0, 127, KA_PAL_ALL(12)) \
    F(int32_t, high_frequency_denoise_power, 1, 0, 65536, KA_PAL_ALL(0)) \
    F(int32_t, checkers_removal_w, 1, 56, 80, KA_PAL_ALL(56)) \

// ka_pal_vyr_dpc_input (input id 6323)
#define KA_PAL_FIELDS_6323(F) \
    F(int32_t, bypass, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, hot_correction_strength, 1, 0, 100, KA_PAL_ALL(60)) \
    F(int32_t, cold_correction_strength, 1, 0, 100, KA_PAL_ALL(60)) \
    F(int32_t, hot_detail_preservation, 1, 0, 100, KA_PAL_ALL(80)) \
    F(int32_t, cold_detail_preservation, 1, 0, 100, KA_PAL_ALL(80)) \
    F(int32_t, hot_correction_strength_curve, 15, 0, 4095, KA_PAL_VALUES(320, 1000, 1680, 1840, 2000, 1840, 1680, 1280, 1000, 800, 640, 480, 320, 240, 160)) \
    F(int32_t, cold_correction_strength_curve, 15, 0, 4095, KA_PAL_VALUES(320, 1000, 1680, 1840, 2000, 1840, 1680, 1280, 1000, 800, 640, 480, 320, 240, 160)) \
    F(int32_t, hot_detail_preservation_curve, 15, 0, 4095, KA_PAL_VALUES(320, 1000, 1680, 1840, 2000, 1840, 1680, 1280, 1000, 800, 640, 480, 320, 240, 160)) \
    F(int32_t, cold_detail_preservation_curve, 15, 0, 4095, KA_PAL_VALUES(320, 1000, 1680, 1840, 2000, 1840, 1680, 1280, 1000, 800, 640, 480, 320, 240, 160)) \
    F(int32_t, fix_x1, 1, 2, 125, KA_PAL_ALL(63)) \
    F(int32_t, fix_x2, 1, 3, 126, KA_PAL_ALL(64)) \

// ka_pal_gdc_bpp_input (input id 7627)
#define KA_PAL_FIELDS_7627(F) \
    F(int32_t, in_bpp, 1, 0, 16, KA_PAL_ALL(12)) \
    F(int32_t, out_bpp, 1, 0, 16, KA_PAL_ALL(12)) \

// ka_pal_gdc_block_input (input id 25255)
#define KA_PAL_FIELDS_25255(F) \
    F(int32_t, luma_block_width_power, 1, 4, 8, KA_PAL_ALL(7)) \
    F(int32_t, luma_block_height_power, 1, 4, 8, KA_PAL_ALL(5)) \
    F(int32_t, chroma_block_width_power, 1, 4, 8, KA_PAL_ALL(6)) \
    F(int32_t, chroma_block_height_power, 1, 4, 8, KA_PAL_ALL(4)) \

// ka_pal_gdc5_ldc_input (input id 50057)
#define KA_PAL_FIELDS_50057(F) \
    F(int32_t, valid, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, ldc_mode, 1, 0, 2, KA_PAL_ALL(0)) \
    F(int32_t, ldc_lut, 256, 0, 1073741823, KA_PAL_ALL(65536)) \
    F(int32_t, pregdc_scaling_factor, 1, 0, 2147483647, KA_PAL_ALL(1)) \

// ka_pal_gdc_lut_4k_input (input id 6292)
#define KA_PAL_FIELDS_6292(F) \
    F(int32_t, interpolation_type, 1, 0, 3, KA_PAL_ALL(0)) \
    F(int32_t, num_of_lut_partitioning, 1, 1, 4, KA_PAL_ALL(1)) \
    F(int32_t, filter_size, 1, 4, 6, KA_PAL_ALL(4)) \
    F(int32_t, lut, 1024, -2048, 2047, KA_PAL_ALL(0)) \
    F(int32_t, kernel_width, 1, 0, 32767, KA_PAL_ALL(0)) \

// ka_pal_drc_1_input (input id 47936)
#define KA_PAL_FIELDS_47936(F) \
    F(int32_t, bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, blus_sp_type, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, blus_sp_distribution, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, blus_sp_sigma, 1, 0, 32767, KA_PAL_ALL(24575)) \
    F(int32_t, blus_sim_min, 1, 0, 32767, KA_PAL_ALL(655)) \
    F(int32_t, lce_bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, lce_sigma_r_l, 1, 0, 32767, KA_PAL_ALL(1638)) \
    F(int32_t, lce_sigma_r_h, 1, 0, 32767, KA_PAL_ALL(32767)) \
    F(int32_t, lce_power, 1, 0, 32767, KA_PAL_ALL(4915)) \
    F(int32_t, lce_deadzone, 1, 0, 32767, KA_PAL_ALL(0)) \
    F(int32_t, lce_clip, 1, 0, 32767, KA_PAL_ALL(8192)) \

// ka_pal_drc_2_input (input id 9782)
#define KA_PAL_FIELDS_9782(F) \
    F(int32_t, bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, gtm_resolution, 1, 0, 31, KA_PAL_ALL(0)) \
    F(int32_t, gtm_slope_vec, 32, -32768, 32767, KA_PAL_VALUES(-20424, -16136, -13064, -10776, -9056, -7704, -6640, -5776, -5080, -4504, -4008, -3600, -3240, -2944, -2688, -2448, -2256, -2080, -1912, -1784, -1656, -1536, -1440, -1352, -1264, -1192, -1120, -1056, -1000, -952, -896, -848)) \
    F(int32_t, gtm_offset_vec, 32, 0, 32767, KA_PAL_VALUES(21650, 19097, 17080, 15447, 14100, 12968, 12005, 11175, 10453, 9818, 9255, 8754, 8304, 7899, 7531, 7195, 6889, 6607, 6347, 6108, 5885, 5678, 5486, 5306, 5137, 4979, 4830, 4690, 4558, 4433, 4314, 4202)) \
    F(int32_t, gtm_x_cord_vec, 32, 0, 32767, KA_PAL_LINES(0, 31, 0, 31744)) \
    F(int32_t, gtm_x_cord_max, 1, 0, 32767, KA_PAL_ALL(32767)) \
    F(int32_t, gtm_exponent, 1, 0, 15, KA_PAL_ALL(10)) \
    F(int32_t, gce_defog_resolution, 1, 0, 31, KA_PAL_ALL(0)) \
    F(int32_t, gce_defog_slope_vec, 64, -32768, 32767, KA_PAL_ALL(1)) \
    F(int32_t, gce_defog_offset_vec, 64, 0, 32767, KA_PAL_LINES(0, 63, 0, 32256)) \
    F(int32_t, gce_defog_x_cord_vec, 64, 0, 32767, KA_PAL_LINES(0, 63, 0, 32256)) \
    F(int32_t, gce_defog_x_cord_max, 1, 0, 32767, KA_PAL_ALL(32767)) \
    F(int32_t, gce_defog_exponent, 1, 0, 15, KA_PAL_ALL(10)) \
    F(int32_t, defog_strength_gain, 1, 0, 32767, KA_PAL_ALL(1)) \
    F(int32_t, defog_strength_pow, 1, -32768, 32767, KA_PAL_ALL(1)) \
    F(int32_t, defog_A0, 1, 0, 32767, KA_PAL_ALL(0)) \
    F(int32_t, defog_A1, 1, 0, 32767, KA_PAL_ALL(0)) \
    F(int32_t, defog_offset, 1, -32768, 32767, KA_PAL_ALL(0)) \
    F(int32_t, defog_slope, 1, -32768, 32767, KA_PAL_ALL(0)) \
    F(int32_t, sharp_amountL, 1, 0, 3200, KA_PAL_ALL(0)) \
    F(int32_t, sharp_maxL, 1, 0, 100, KA_PAL_ALL(0)) \
    F(int32_t, sharp_thrL, 1, 0, 32767, KA_PAL_ALL(0)) \
    F(int32_t, sharp_amountS, 1, 0, 3200, KA_PAL_ALL(0)) \
    F(int32_t, sharp_maxS, 1, 0, 100, KA_PAL_ALL(0)) \
    F(int32_t, sharp_thrS, 1, 0, 32767, KA_PAL_ALL(0)) \
    F(int32_t, ltm_enable, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, ltm_weight, 1, 0, 32767, KA_PAL_ALL(0)) \

// ka_pal_gammastar_input (input id 43671)
#define KA_PAL_FIELDS_43671(F) \
    F(int32_t, cu_chromacontrol_x, 10, 0, 65535, KA_PAL_VALUES(0, 7280, 14560, 21844, 29124, 36404, 43688, 50968, 58248, 65532)) \
    F(int32_t, cu_chromacontrol_y, 9, 0, 65535, KA_PAL_VALUES(0, 1820, 3640, 5461, 7281, 9101, 10922, 12742, 14562)) \
    F(int32_t, cu_chromacontrol_slope, 9, 0, 65535, KA_PAL_ALL(256)) \
    F(int32_t, cu_similarityweightmapping_x, 11, 0, 4095, KA_PAL_VALUES(0, 192, 384, 576, 768, 960, 1152, 1344, 1536, 1728, 1920)) \
    F(int32_t, cu_similarityweightmapping_y, 10, 0, 255, KA_PAL_ALL(255)) \
    F(int32_t, cu_similarityweightmapping_slope, 10, -8192, 8191, KA_PAL_ALL(0)) \
    F(int32_t, tmblksz, 1, 0, 8, KA_PAL_ALL(6)) \
    F(int32_t, width, 1, 1, 8191, KA_PAL_ALL(4608)) \
    F(int32_t, height, 1, 1, 16383, KA_PAL_ALL(16000)) \
    F(int32_t, rgb2ycoeff, 5, -256, 255, KA_PAL_VALUES(0, 0, 0, 255, 0)) \
    F(int32_t, extrap_blend_alpha, 1, 0, 255, KA_PAL_ALL(255)) \
    F(int32_t, spatial_weights_vector, 64, 0, 63, KA_PAL_LINES(0, 63, 63, 0)) \
    F(int32_t, output_shift, 1, -8, 8, KA_PAL_ALL(0)) \
    F(int32_t, saturation_enable, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, gammastar_enable, 1, 0, 1, KA_PAL_ALL(0)) \

// ka_pal_vyr_gammatm_input (input id 16566) layout I
#define KA_PAL_FIELDS_16566(F) \
    F(int32_t, gammaBeforeTM, 1, 0, 1, KA_PAL_ALL(0)) \

// ka_pal_gammatm_v3_input (input id 15774) has the fields and defaults of input id 16566.
#define KA_PAL_FIELDS_15774(F) KA_PAL_FIELDS_16566(F)

// ka_pal_gdc_enable_input (input id 11198) has the fields and defaults of input id 3377 (layout F).
#define KA_PAL_FIELDS_11198(F) KA_PAL_FIELDS_3377(F)

// ka_pal_gdc5_view_input (input id 13205)
#define KA_PAL_FIELDS_13205(F) \
    F(float, zoom_cylindrical, 1, 0.0f, 16.0f, KA_PAL_ALL(0.0f)) \
    F(float, pitch_cylindrical, 1, -90.0f, 90.0f, KA_PAL_ALL(90.0f)) \
    F(float, yaw_cylindrical, 1, -180.0f, 180.0f, KA_PAL_ALL(180.0f)) \
    F(float, roll_cylindrical, 1, -180.0f, 180.0f, KA_PAL_ALL(180.0f)) \
    F(float, winrotation_cylindrical, 1, -180.0f, 180.0f, KA_PAL_ALL(180.0f)) \
    F(float, vertical_stretch_cylindrical, 1, 0.0f, 16.0f, KA_PAL_ALL(0.0f)) \
    F(float, horizontal_shift_cylindrical, 1, -50.0f, 50.0f, KA_PAL_ALL(50.0f)) \
    F(float, vertical_shift_cylindrical, 1, -50.0f, 50.0f, KA_PAL_ALL(50.0f)) \
    F(float, zoom_equirectangular, 1, 0.0f, 16.0f, KA_PAL_ALL(0.0f)) \
    F(float, pitch_equirectangular, 1, -90.0f, 90.0f, KA_PAL_ALL(90.0f)) \
    F(float, yaw_equirectangular, 1, -180.0f, 180.0f, KA_PAL_ALL(180.0f)) \
    F(float, roll_equirectangular, 1, -180.0f, 180.0f, KA_PAL_ALL(180.0f)) \
    F(float, winrotation_equirectangular, 1, -180.0f, 180.0f, KA_PAL_ALL(180.0f)) \
    F(float, vertical_stretch_equirectangular, 1, 0.0f, 16.0f, KA_PAL_ALL(0.0f)) \
    F(float, horizontal_shift_equirectangular, 1, -50.0f, 50.0f, KA_PAL_ALL(50.0f)) \
    F(float, vertical_shift_equirectangular, 1, -50.0f, 50.0f, KA_PAL_ALL(50.0f)) \
    F(float, zoom_rectilinear, 1, 0.0f, 16.0f, KA_PAL_ALL(0.0f)) \
    F(float, pitch_rectilinear, 1, -90.0f, 90.0f, KA_PAL_ALL(90.0f)) \
    F(float, yaw_rectilinear, 1, -180.0f, 180.0f, KA_PAL_ALL(180.0f)) \
    F(float, roll_rectilinear, 1, -180.0f, 180.0f, KA_PAL_ALL(180.0f)) \
    F(float, winrotation_rectilinear, 1, -180.0f, 180.0f, KA_PAL_ALL(180.0f)) \
    F(float, vertical_stretch_rectilinear, 1, 0.0f, 16.0f, KA_PAL_ALL(0.0f)) \
    F(float, horizontal_shift_rectilinear, 1, -50.0f, 50.0f, KA_PAL_ALL(50.0f)) \
    F(float, vertical_shift_rectilinear, 1, -50.0f, 50.0f, KA_PAL_ALL(50.0f)) \
    F(float, zoom_conical_m40, 1, 0.0f, 16.0f, KA_PAL_ALL(0.0f)) \
    F(float, pitch_conical_m40, 1, -90.0f, 90.0f, KA_PAL_ALL(90.0f)) \
    F(float, yaw_conical_m40, 1, -180.0f, 180.0f, KA_PAL_ALL(180.0f)) \
    F(float, roll_conical_m40, 1, -180.0f, 180.0f, KA_PAL_ALL(180.0f)) \
    F(float, winrotation_conical_m40, 1, -180.0f, 180.0f, KA_PAL_ALL(180.0f)) \
    F(float, vertical_stretch_conical_m40, 1, 0.0f, 16.0f, KA_PAL_ALL(0.0f)) \
    F(float, horizontal_shift_conical_m40, 1, -50.0f, 50.0f, KA_PAL_ALL(50.0f)) \
    F(float, vertical_shift_conical_m40, 1, -50.0f, 50.0f, KA_PAL_ALL(50.0f)) \
    F(float, zoom_conical_m20, 1, 0.0f, 16.0f, KA_PAL_ALL(0.0f)) \
    F(float, pitch_conical_m20, 1, -90.0f, 90.0f, KA_PAL_ALL(90.0f)) \
    F(float, yaw_conical_m20, 1, -180.0f, 180.0f, KA_PAL_ALL(180.0f)) \
    F(float, roll_conical_m20, 1, -180.0f, 180.0f, KA_PAL_ALL(180.0f)) \
    F(float, winrotation_conical_m20, 1, -180.0f, 180.0f, KA_PAL_ALL(180.0f)) \
    F(float, vertical_stretch_conical_m20, 1, 0.0f, 16.0f, KA_PAL_ALL(0.0f)) \
    F(float, horizontal_shift_conical_m20, 1, -50.0f, 50.0f, KA_PAL_ALL(50.0f)) \
    F(float, vertical_shift_conical_m20, 1, -50.0f, 50.0f, KA_PAL_ALL(50.0f)) \
    F(float, zoom_conical_p20, 1, 0.0f, 16.0f, KA_PAL_ALL(0.0f)) \
    F(float, pitch_conical_p20, 1, -90.0f, 90.0f, KA_PAL_ALL(90.0f)) \
    F(float, yaw_conical_p20, 1, -180.0f, 180.0f, KA_PAL_ALL(180.0f)) \
    F(float, roll_conical_p20, 1, -180.0f, 180.0f, KA_PAL_ALL(180.0f)) \
    F(float, winrotation_conical_p20, 1, -180.0f, 180.0f, KA_PAL_ALL(180.0f)) \
    F(float, vertical_stretch_conical_p20, 1, 0.0f, 16.0f, KA_PAL_ALL(0.0f)) \
    F(float, horizontal_shift_conical_p20, 1, -50.0f, 50.0f, KA_PAL_ALL(50.0f)) \
    F(float, vertical_shift_conical_p20, 1, -50.0f, 50.0f, KA_PAL_ALL(50.0f)) \
    F(float, zoom_conical_p40, 1, 0.0f, 16.0f, KA_PAL_ALL(0.0f)) \
    F(float, pitch_conical_p40, 1, -90.0f, 90.0f, KA_PAL_ALL(90.0f)) \
    F(float, yaw_conical_p40, 1, -180.0f, 180.0f, KA_PAL_ALL(180.0f)) \
    F(float, roll_conical_p40, 1, -180.0f, 180.0f, KA_PAL_ALL(180.0f)) \
    F(float, winrotation_conical_p40, 1, -180.0f, 180.0f, KA_PAL_ALL(180.0f)) \
    F(float, vertical_stretch_conical_p40, 1, 0.0f, 16.0f, KA_PAL_ALL(0.0f)) \
    F(float, horizontal_shift_conical_p40, 1, -50.0f, 50.0f, KA_PAL_ALL(50.0f)) \
    F(float, vertical_shift_conical_p40, 1, -50.0f, 50.0f, KA_PAL_ALL(50.0f)) \

// ka_pal_gdc5_bpp_input (input id 10384)
#define KA_PAL_FIELDS_10384(F) \
    F(int32_t, in_bpp, 1, 8, 12, KA_PAL_ALL(12)) \
    F(int32_t, out_bpp, 1, 8, 12, KA_PAL_ALL(12)) \

// ka_pal_gdc5_mode_input (input id 44420)
#define KA_PAL_FIELDS_44420(F) \
    F(int32_t, luma_block_width_power, 1, 4, 8, KA_PAL_ALL(7)) \
    F(int32_t, luma_block_height_power, 1, 4, 8, KA_PAL_ALL(5)) \
    F(int32_t, chroma_block_width_power, 1, 4, 8, KA_PAL_ALL(6)) \
    F(int32_t, chroma_block_height_power, 1, 4, 8, KA_PAL_ALL(4)) \
    F(int32_t, gdc_operating_mode, 1, -1, 2, KA_PAL_ALL(-1)) \
    F(int32_t, gdc_mode, 1, -1, 9, KA_PAL_ALL(-1)) \
    F(int32_t, gdc_modep, 1, -1, 3, KA_PAL_ALL(-1)) \

// ka_pal_gdc_view_input (input id 63024)
#define KA_PAL_FIELDS_63024(F) \
    F(int32_t, zoom_cylindrical, 1, 1, 256, KA_PAL_ALL(1)) \
    F(int32_t, pitch_cylindrical, 1, -1440, 1440, KA_PAL_ALL(1440)) \
    F(int32_t, yaw_cylindrical, 1, -2880, 2880, KA_PAL_ALL(2880)) \
    F(int32_t, roll_cylindrical, 1, -2880, 2880, KA_PAL_ALL(2880)) \
    F(int32_t, winrotation_cylindrical, 1, -2880, 2880, KA_PAL_ALL(2880)) \
    F(int32_t, vertical_stretch_cylindrical, 1, 1, 256, KA_PAL_ALL(256)) \
    F(int32_t, horizontal_shift_cylindrical, 1, -129536, 129536, KA_PAL_ALL(129536)) \
    F(int32_t, vertical_shift_cylindrical, 1, -129536, 129536, KA_PAL_ALL(129536)) \
    F(int32_t, zoom_equirectangular, 1, 1, 256, KA_PAL_ALL(1)) \
    F(int32_t, pitch_equirectangular, 1, -1440, 1440, KA_PAL_ALL(1440)) \
    F(int32_t, yaw_equirectangular, 1, -2880, 2880, KA_PAL_ALL(2880)) \
    F(int32_t, roll_equirectangular, 1, -2880, 2880, KA_PAL_ALL(2880)) \
    F(int32_t, winrotation_equirectangular, 1, -2880, 2880, KA_PAL_ALL(2880)) \
    F(int32_t, vertical_stretch_equirectangular, 1, 1, 256, KA_PAL_ALL(256)) \
    F(int32_t, horizontal_shift_equirectangular, 1, -129536, 129536, KA_PAL_ALL(129536)) \
    F(int32_t, vertical_shift_equirectangular, 1, -129536, 129536, KA_PAL_ALL(129536)) \
    F(int32_t, zoom_rectilinear, 1, 1, 256, KA_PAL_ALL(1)) \
    F(int32_t, pitch_rectilinear, 1, -1440, 1440, KA_PAL_ALL(1440)) \
    F(int32_t, yaw_rectilinear, 1, -2880, 2880, KA_PAL_ALL(2880)) \
    F(int32_t, roll_rectilinear, 1, -1440, 1440, KA_PAL_ALL(1440)) \
    F(int32_t, winrotation_rectilinear, 1, -2880, 2880, KA_PAL_ALL(2880)) \
    F(int32_t, vertical_stretch_rectilinear, 1, 1, 256, KA_PAL_ALL(256)) \
    F(int32_t, horizontal_shift_rectilinear, 1, -129536, 129536, KA_PAL_ALL(129536)) \
    F(int32_t, vertical_shift_rectilinear, 1, -129536, 129536, KA_PAL_ALL(129536)) \
    F(int32_t, zoom_conical_m40, 1, 1, 256, KA_PAL_ALL(1)) \
    F(int32_t, pitch_conical_m40, 1, -1440, 1440, KA_PAL_ALL(1440)) \
    F(int32_t, yaw_conical_m40, 1, -2880, 2880, KA_PAL_ALL(2880)) \
    F(int32_t, roll_conical_m40, 1, -2880, 2880, KA_PAL_ALL(2880)) \
    F(int32_t, winrotation_conical_m40, 1, -2880, 2880, KA_PAL_ALL(2880)) \
    F(int32_t, vertical_stretch_conical_m40, 1, 1, 256, KA_PAL_ALL(256)) \
    F(int32_t, horizontal_shift_conical_m40, 1, -129536, 129536, KA_PAL_ALL(129536)) \
    F(int32_t, vertical_shift_conical_m40, 1, -129536, 129536, KA_PAL_ALL(129536)) \
    F(int32_t, zoom_conical_m20, 1, 1, 256, KA_PAL_ALL(1)) \
    F(int32_t, pitch_conical_m20, 1, -1440, 1440, KA_PAL_ALL(1440)) \
    F(int32_t, yaw_conical_m20, 1, -2880, 2880, KA_PAL_ALL(2880)) \
    F(int32_t, roll_conical_m20, 1, -2880, 2880, KA_PAL_ALL(2880)) \
    F(int32_t, winrotation_conical_m20, 1, -2880, 2880, KA_PAL_ALL(2880)) \
    F(int32_t, vertical_stretch_conical_m20, 1, 1, 256, KA_PAL_ALL(256)) \
    F(int32_t, horizontal_shift_conical_m20, 1, -129536, 129536, KA_PAL_ALL(129536)) \
    F(int32_t, vertical_shift_conical_m20, 1, -129536, 129536, KA_PAL_ALL(129536)) \
    F(int32_t, zoom_conical_p20, 1, 1, 256, KA_PAL_ALL(1)) \
    F(int32_t, pitch_conical_p20, 1, -1440, 1440, KA_PAL_ALL(1440)) \
    F(int32_t, yaw_conical_p20, 1, -2880, 2880, KA_PAL_ALL(2880)) \
    F(int32_t, roll_conical_p20, 1, -2880, 2880, KA_PAL_ALL(2880)) \
    F(int32_t, winrotation_conical_p20, 1, -2880, 2880, KA_PAL_ALL(2880)) \
    F(int32_t, vertical_stretch_conical_p20, 1, 1, 256, KA_PAL_ALL(256)) \
    F(int32_t, horizontal_shift_conical_p20, 1, -129536, 129536, KA_PAL_ALL(129536)) \
    F(int32_t, vertical_shift_conical_p20, 1, -129536, 129536, KA_PAL_ALL(129536)) \
    F(int32_t, zoom_conical_p40, 1, 1, 256, KA_PAL_ALL(1)) \
    F(int32_t, pitch_conical_p40, 1, -1440, 1440, KA_PAL_ALL(1440)) \
    F(int32_t, yaw_conical_p40, 1, -2880, 2880, KA_PAL_ALL(2880)) \
    F(int32_t, roll_conical_p40, 1, -2880, 2880, KA_PAL_ALL(2880)) \
    F(int32_t, winrotation_conical_p40, 1, -2880, 2880, KA_PAL_ALL(2880)) \
    F(int32_t, vertical_stretch_conical_p40, 1, 1, 256, KA_PAL_ALL(256)) \
    F(int32_t, horizontal_shift_conical_p40, 1, -129536, 129536, KA_PAL_ALL(129536)) \
    F(int32_t, vertical_shift_conical_p40, 1, -129536, 129536, KA_PAL_ALL(129536)) \

// ka_pal_glim_1_0_input (input id 37246) layout J
#define KA_PAL_FIELDS_37246(F) \
    F(int32_t, glim_enable, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, glu_base_level, 8, 0, 32767, KA_PAL_VALUES(0, 2048, 4096, 8192, 16384, 16384, 16384, 16384)) \
    F(int32_t, glu_step, 8, 0, 8, KA_PAL_VALUES(4, 5, 6, 7, 8, 8, 8, 8)) \
    F(int32_t, glu_start_bin, 8, 0, 383, KA_PAL_VALUES(0, 128, 192, 256, 320, 320, 320, 320)) \
    F(int32_t, glu_gen_lut_size, 1, 0, 385, KA_PAL_ALL(385)) \
    F(int32_t, glu_gen_lut, 385, 0, 65535, KA_PAL_LINES(0, 128, 2048, 2048, 129, 192, 2080, 4096, 193, 256, 4160, 8192, 257, 320, 8320, 16384, 321, 383, 16640, 32512, 384, 384, 32767, 32767)) \
    F(int32_t, gain_prec, 1, 0, 15, KA_PAL_ALL(15)) \

// ka_pal_glim_2_0_input (input id 64071) has the fields and defaults of input id 37246.
#define KA_PAL_FIELDS_64071(F) KA_PAL_FIELDS_37246(F)

// ka_pal_gltm_1_0_input (input id 47538) layout L
#define KA_PAL_FIELDS_47538(F) \
    F(int32_t, gltm_enable, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, glu_base_level, 8, 0, 32767, KA_PAL_VALUES(0, 32, 512, 1024, 2048, 4096, 4096, 4096)) \
    F(int32_t, glu_step, 8, 0, 8, KA_PAL_VALUES(0, 4, 5, 6, 7, 8, 8, 8)) \
    F(int32_t, glu_start_bin, 8, 0, 385, KA_PAL_VALUES(0, 32, 62, 78, 94, 110, 110, 110)) \
    F(int32_t, glu_gen_lut_size, 1, 129, 385, KA_PAL_ALL(223)) \
    F(int32_t, glu_gen_lut, 385, 0, 65535, KA_PAL_LINES(0, 38, 4096, 4096, 39, 39, 3862, 3862, 40, 40, 3664, 3664, 41, 41, 3493, 3493, 42, 42, 3344, 3344, 43, 43, 3213, 3213, 44, 222, 3096, 256)) \
    F(int32_t, gain_prec, 1, 0, 15, KA_PAL_ALL(8)) \

// ka_pal_gltm_2_0_input (input id 29950) has the fields and defaults of input id 47538.
#define KA_PAL_FIELDS_29950(F) KA_PAL_FIELDS_47538(F)

// ka_pal_ldr_blc_1_input (input id 14373) has the fields and defaults of input id 3377 (layout F).
#define KA_PAL_FIELDS_14373(F) KA_PAL_FIELDS_3377(F)

// ka_pal_ldr_wb_1_input (input id 42587)
#define KA_PAL_FIELDS_42587(F) \
    F(int32_t, enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, saturation_value, 1, 0, 32767, KA_PAL_ALL(0)) \
    F(int32_t, clip_highlights, 1, 0, 1, KA_PAL_ALL(1)) \

// ka_pal_ltm_cd_1_0_input (input id 18520)
#define KA_PAL_FIELDS_18520(F) \
    F(int32_t, enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, gs_enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, LTM_Power_8, 1, 0, 127, KA_PAL_ALL(89)) \
    F(int32_t, LTM_Power_16, 1, 0, 127, KA_PAL_ALL(79)) \
    F(int32_t, cu_thr8_x, 15, 0, 32767, KA_PAL_VALUES(0, 229, 477, 1040, 1706, 2492, 3149, 3891, 5672, 7941, 10830, 14510, 19196, 32766, 32767)) \
    F(int32_t, cu_thr8_y, 14, 0, 255, KA_PAL_VALUES(0, 20, 39, 72, 101, 124, 140, 152, 174, 192, 205, 253, 254, 255)) \
    F(int32_t, cu_thr8_slopes, 14, 0, 255, KA_PAL_VALUES(22, 19, 15, 11, 7, 6, 4, 3, 2, 1, 1, 0, 0, 255)) \
    F(int32_t, cu_thr16_x, 15, 0, 32767, KA_PAL_VALUES(0, 228, 478, 753, 1056, 1754, 2597, 3962, 5709, 7943, 10801, 14457, 19133, 32766, 32767)) \
    F(int32_t, cu_thr16_y, 14, 0, 255, KA_PAL_VALUES(0, 23, 44, 63, 80, 110, 135, 162, 183, 201, 213, 214, 254, 255)) \
    F(int32_t, cu_thr16_slopes, 14, 0, 255, KA_PAL_VALUES(25, 21, 17, 14, 11, 7, 5, 3, 2, 1, 0, 1, 0, 255)) \
    F(int32_t, cu_norm_x, 15, 0, 255, KA_PAL_VALUES(13, 15, 22, 24, 29, 31, 34, 36, 39, 41, 43, 45, 47, 49, 255)) \
    F(int32_t, cu_norm_y, 14, 0, 255, KA_PAL_VALUES(64, 65, 65, 66, 66, 67, 67, 68, 68, 69, 69, 70, 70, 71)) \
    F(int32_t, cu_norm_slopes, 14, 0, 255, KA_PAL_VALUES(128, 0, 128, 0, 128, 0, 128, 0, 128, 0, 128, 0, 128, 228)) \
    F(int32_t, luma_correction_on, 1, 0, 1, KA_PAL_ALL(1)) \

// ka_pal_ltm_de_gamma_1_0_input (input id 7505)
#define KA_PAL_FIELDS_7505(F) \
    F(int32_t, enable_ltm_de, 1, 0, 1, KA_PAL_ALL(1)) \

// ka_pal_ltm_fd_1_0_input (input id 27910)
#define KA_PAL_FIELDS_27910(F) \
    F(int32_t, enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, luma_correction_on, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, gs_enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, LTM_Power_4, 1, 0, 127, KA_PAL_ALL(60)) \
    F(int32_t, LTM_Power_2, 1, 0, 127, KA_PAL_ALL(75)) \
    F(int32_t, LTM_Power_1, 1, 0, 127, KA_PAL_ALL(80)) \
    F(int32_t, cu_thr1_x, 15, 0, 32767, KA_PAL_VALUES(0, 1451, 2966, 4548, 6200, 7925, 9726, 11607, 13572, 15624, 17766, 22340, 27327, 32766, 32767)) \
    F(int32_t, cu_thr1_y, 14, 0, 255, KA_PAL_VALUES(0, 12, 24, 31, 39, 53, 61, 69, 77, 86, 87, 105, 254, 255)) \
    F(int32_t, cu_thr1_slopes, 14, 0, 255, KA_PAL_VALUES(2, 2, 1, 1, 2, 1, 1, 1, 1, 0, 1, 1, 0, 255)) \
    F(int32_t, cu_thr2_x, 15, 0, 32767, KA_PAL_VALUES(0, 1363, 2796, 4304, 5891, 7560, 9316, 11163, 13107, 15151, 17302, 21944, 27081, 32766, 32767)) \
    F(int32_t, cu_thr2_y, 14, 0, 255, KA_PAL_VALUES(0, 12, 25, 37, 45, 59, 67, 76, 85, 93, 102, 121, 254, 255)) \
    F(int32_t, cu_thr2_slopes, 14, 0, 255, KA_PAL_VALUES(2, 2, 2, 1, 2, 1, 1, 1, 1, 1, 1, 0, 1, 255)) \
    F(int32_t, cu_thr4_x, 15, 0, 32767, KA_PAL_VALUES(0, 454, 972, 1561, 2232, 2918, 3690, 5534, 7866, 10814, 14543, 19259, 25223, 32766, 32767)) \
    F(int32_t, cu_thr4_y, 14, 0, 255, KA_PAL_VALUES(0, 31, 58, 82, 103, 120, 136, 159, 179, 192, 208, 253, 254, 255)) \
    F(int32_t, cu_thr4_slopes, 14, 0, 255, KA_PAL_VALUES(17, 13, 10, 8, 6, 5, 3, 2, 1, 1, 1, 0, 0, 255)) \
    F(int32_t, cu_norm_x, 15, 0, 255, KA_PAL_VALUES(13, 15, 22, 24, 29, 31, 34, 36, 39, 41, 43, 45, 47, 49, 255)) \
    F(int32_t, cu_norm_y, 14, 0, 255, KA_PAL_VALUES(64, 65, 65, 66, 66, 67, 67, 68, 68, 69, 69, 70, 70, 71)) \
    F(int32_t, cu_norm_slopes, 14, 0, 255, KA_PAL_VALUES(128, 0, 128, 0, 128, 0, 128, 0, 128, 0, 128, 0, 128, 228)) \

// ka_pal_output_pin_format_input (input id 49069)
#define KA_PAL_FIELDS_49069(F) \
    F(int32_t, main_pin_standard, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, display_pin_standard, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, post_processing_pin_standard, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, main_pin_yuv_format, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, display_pin_yuv_format, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, post_processing_pin_yuv_format, 1, 0, 1, KA_PAL_ALL(1)) \

// ka_pal_outputscaler_2_0_input (input id 40813)
#define KA_PAL_FIELDS_40813(F) \
    F(int32_t, kernel_width, 1, 0, 1023, KA_PAL_ALL(35)) \
    F(int32_t, kernel_type, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, yuv_format_chroma_pos, 1, 0, 2, KA_PAL_ALL(0)) \

// ka_pal_vyr_paddingsupport_input (input id 12229) layout P
#define KA_PAL_FIELDS_12229(F) \
    F(int32_t, bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, padval, 1, 0, 2, KA_PAL_ALL(0)) \

// ka_pal_pext_1_0_input (input id 15875) has the fields and defaults of input id 3377 (layout F).
#define KA_PAL_FIELDS_15875(F) KA_PAL_FIELDS_3377(F)

// ka_pal_pixelformatter_input (input id 15545) has the fields and defaults of input id 12229.
#define KA_PAL_FIELDS_15545(F) KA_PAL_FIELDS_12229(F)

// ka_pal_pixelformatter_b_input (input id 62406) has the fields and defaults of input id 12229.
#define KA_PAL_FIELDS_62406(F) KA_PAL_FIELDS_12229(F)

// ka_pal_pixelformatter_c_input (input id 2481) has the fields and defaults of input id 12229.
#define KA_PAL_FIELDS_2481(F) KA_PAL_FIELDS_12229(F)

// ka_pal_sie_vcsc1_1_input (input id 5738)
#define KA_PAL_FIELDS_5738(F) \
    F(int32_t, csc_enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, mpeg_type, 1, 0, 1, KA_PAL_ALL(0)) \

// ka_pal_tm_app_input (input id 33265)
#define KA_PAL_FIELDS_33265(F) \
    F(int32_t, gammaType, 1, 0, 8, KA_PAL_ALL(0)) \
    F(int32_t, gtm4_offset_yuv2rgb, 3, 0, 32767, KA_PAL_VALUES(0, 128, 128)) \
    F(int32_t, gtm4_yuv2rgb, 9, -32767, 32767, KA_PAL_VALUES(8192, 0, 12900, 8192, -1534, -3835, 8192, 15201, 0)) \
    F(int32_t, gtm4_offset_rgb2yuv, 3, 0, 32767, KA_PAL_VALUES(0, 256, 256)) \
    F(int32_t, gtm4_rgb2yuv, 9, -32767, 32767, KA_PAL_VALUES(1742, 5859, 591, -939, -3157, 4096, 4096, -3721, -375)) \
    F(int32_t, gtm4_a, 1, 0, 3, KA_PAL_ALL(2)) \
    F(int32_t, gtm4_b, 1, 0, 16383, KA_PAL_ALL(512)) \
    F(int32_t, gtm4_c, 1, 0, 65535, KA_PAL_ALL(0)) \
    F(int32_t, Bit_Precision, 1, 8, 16, KA_PAL_ALL(8)) \
    F(int32_t, input_range_restricted, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, output_range_restricted, 1, 0, 1, KA_PAL_ALL(1)) \

// ka_pal_tnr5_3_framecounter_input (input id 38222)
#define KA_PAL_FIELDS_38222(F) \
    F(int32_t, framecounter, 1, 1, 2147483647, KA_PAL_ALL(1)) \

// ka_pal_tnr5_3_input (input id 48290)
#define KA_PAL_FIELDS_48290(F) \
    F(int32_t, nm_max_luma_diff, 1, 1, 100, KA_PAL_ALL(10)) \
    F(int32_t, nm_luma_vals, 256, 50, 255, KA_PAL_ALL(255)) \
    F(int32_t, nm_chroma_vals, 256, 20, 255, KA_PAL_ALL(255)) \
    F(int32_t, nm_luma_chroma_ratio, 1, 0, 1280, KA_PAL_ALL(282)) \
    F(int32_t, radial_gain, 1, 0, 255, KA_PAL_ALL(255)) \
    F(int32_t, content_gain, 1, 1, 32, KA_PAL_ALL(4)) \
    F(int32_t, max_content, 1, 127, 255, KA_PAL_ALL(255)) \
    F(int32_t, fm_luma_chroma_ratio, 1, 1, 10, KA_PAL_ALL(4)) \
    F(int32_t, fm_dist_spatial_weights, 128, 0, 255, KA_PAL_LINES(3, 3, 1, 1, 4, 4, 2, 2, 5, 5, 4, 4, 6, 6, 7, 7, 7, 7, 11, 11)) \
    F(int32_t, fm_dist_spatial_gain, 1, 0, 256, KA_PAL_ALL(102)) \
    F(int32_t, fm_center_spatial_gain, 1, 179, 1024, KA_PAL_ALL(333)) \
    F(int32_t, fm_sim_lut, 256, 0, 255, KA_PAL_LINES(0, 6, 255, 255, 7, 7, 254, 254, 8, 8, 254, 254, 9, 9, 254, 254, 10, 10, 254, 254, 11, 11, 254, 254, 12, 255, 253, 0)) \
    F(int32_t, mvd_chroma_weight, 1, 0, 512, KA_PAL_ALL(64)) \
    F(int32_t, mvd_center_weight, 1, 0, 512, KA_PAL_ALL(64)) \
    F(int32_t, mvd_sim_sigma, 1, 20, 300, KA_PAL_ALL(70)) \
    F(int32_t, mvd_denoise_level, 1, 26, 256, KA_PAL_ALL(70)) \
    F(int32_t, mvd_moving_static_factor, 1, 1, 1024, KA_PAL_ALL(384)) \
    F(int32_t, mvd_arg_gain_factor, 1, 1, 1024, KA_PAL_ALL(500)) \
    F(int32_t, spnr_range_lut, 7, 0, 32767, KA_PAL_VALUES(895, 2940, 4209, 5729, 15691, 3342, 257)) \
    F(int32_t, spnr_spatial_lut, 25, 0, 127, KA_PAL_VALUES(36, 40, 41, 40, 36, 40, 43, 45, 43, 40, 41, 45, 44, 45, 41, 40, 43, 45, 43, 40, 36, 40, 41, 40, 36)) \
    F(int32_t, spnr_denoise_level, 1, 26, 256, KA_PAL_ALL(90)) \
    F(int32_t, pb_max_weight_spnr, 1, 0, 256, KA_PAL_ALL(205)) \
    F(int32_t, pb_ss_framenumber, 1, 6, 15, KA_PAL_ALL(8)) \
    F(int32_t, pb_convergence_factor, 1, 51, 256, KA_PAL_ALL(230)) \
    F(int32_t, pb_weight_pre_max_ss, 1, 0, 256, KA_PAL_ALL(230)) \
    F(int32_t, input_is_8bit, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, use_global_mv, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, reset_frame_number, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, g_mv_x, 1, -100, 100, KA_PAL_ALL(0)) \
    F(int32_t, g_mv_y, 1, -100, 100, KA_PAL_ALL(0)) \

// ka_pal_upscaler_1_0_input (input id 56011)
#define KA_PAL_FIELDS_56011(F) \
    F(int32_t, kernel_width, 1, 0, 1023, KA_PAL_ALL(35)) \
    F(int32_t, kernel_type, 1, 0, 1, KA_PAL_ALL(0)) \

// ka_pal_vcr_radial_input (input id 57916)
#define KA_PAL_FIELDS_57916(F) \
    F(int32_t, radius_max, 1, 0, 65536, KA_PAL_ALL(65536)) \
    F(int32_t, center_x, 1, 0, 65536, KA_PAL_ALL(65536)) \
    F(int32_t, center_y, 1, 0, 65536, KA_PAL_ALL(65536)) \

// ka_pal_vcr3_input (input id 38729) has the fields and defaults of input id 3377 (layout F).
#define KA_PAL_FIELDS_38729(F) KA_PAL_FIELDS_3377(F)

// ka_pal_vertical_padding_1_0_input (input id 18209)
#define KA_PAL_FIELDS_18209(F) \
    F(int32_t, padding_top, 1, 0, 1023, KA_PAL_ALL(0)) \
    F(int32_t, padding_bottom, 1, 0, 1023, KA_PAL_ALL(0)) \

// ka_pal_vltm_1_0_input (input id 60939)
#define KA_PAL_FIELDS_60939(F) \
    F(int32_t, bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, alpha, 1, 1, 65535, KA_PAL_ALL(1)) \
    F(int32_t, alpha_shift_factor, 1, 0, 15, KA_PAL_ALL(0)) \
    F(int32_t, cu_vltm_x, 6, 0, 4095, KA_PAL_VALUES(0, 50, 101, 152, 203, 255)) \
    F(int32_t, cu_vltm_y, 5, 0, 4095, KA_PAL_VALUES(0, 32, 64, 128, 255)) \
    F(int32_t, cu_vltm_slope, 5, -32767, 32767, KA_PAL_VALUES(0, 10, 20, 20, 40)) \

// ka_pal_rgb2yuv_coef_input (input id 23067)
#define KA_PAL_FIELDS_23067(F) \
    F(int32_t, rgb2yuv_coef, 9, -32767, 32767, KA_PAL_VALUES(6966, 23436, 2366, -3754, -12630, 16384, 16384, -14882, -1502)) \

// The XNR5 noise-estimation tunings share their first 43 fields (xnr_bypass to vhf_blf_noisemodel_lin_weight_y).
#define KA_PAL_FIELDS_XNR5_TUNING(F) \
    F(int32_t, xnr_bypass, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, noise_estimation_colorSpace, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, Optical_center_var_x, 1, 0, 1000, KA_PAL_ALL(0)) \
    F(int32_t, Optical_center_var_y, 1, 0, 1000, KA_PAL_ALL(0)) \
    F(int32_t, Radial_gain_user_tuning, 1, 0, 256, KA_PAL_ALL(128)) \
    F(int32_t, min_distance_clamp, 1, 0, 1023, KA_PAL_ALL(0)) \
    F(int32_t, filter_size_uv, 1, 0, 15, KA_PAL_ALL(15)) \
    F(int32_t, filter_size_y, 1, 3, 15, KA_PAL_ALL(15)) \
    F(int32_t, hf_noisemodel_linear_values_y, 32, 0, 65535, KA_PAL_VALUES(6554, 6554, 6554, 6554, 8520, 10486, 12452, 13762, 15073, 16384, 17694, 19005, 19661, 20316, 20971, 21627, 22282, 22937, 23593, 24248, 24903, 25559, 26214, 26869, 27525, 28180, 28835, 29491, 30146, 30801, 31457, 32112)) \
    F(int32_t, hf_noisemodel_linear_values_u, 32, 0, 65535, KA_PAL_VALUES(6554, 6554, 6554, 6554, 8520, 10486, 12452, 13762, 15073, 16384, 17694, 19005, 19661, 20316, 20971, 21627, 22282, 22937, 23593, 24248, 24903, 25559, 26214, 26869, 27525, 28180, 28835, 29491, 30146, 30801, 31457, 32112)) \
    F(int32_t, hf_noisemodel_linear_values_v, 32, 0, 65535, KA_PAL_VALUES(6554, 6554, 6554, 6554, 8520, 10486, 12452, 13762, 15073, 16384, 17694, 19005, 19661, 20316, 20971, 21627, 22282, 22937, 23593, 24248, 24903, 25559, 26214, 26869, 27525, 28180, 28835, 29491, 30146, 30801, 31457, 32112)) \
    F(int32_t, mf_noisemodel_linear_values_y, 32, 0, 65535, KA_PAL_VALUES(6554, 6554, 6554, 6554, 8520, 10486, 12452, 13762, 15073, 16384, 17694, 19005, 19661, 20316, 20971, 21627, 22282, 22937, 23593, 24248, 24903, 25559, 26214, 26869, 27525, 28180, 28835, 29491, 30146, 30801, 31457, 32112)) \
    F(int32_t, mf_noisemodel_linear_values_u, 32, 0, 65535, KA_PAL_VALUES(6554, 6554, 6554, 6554, 8520, 10486, 12452, 13762, 15073, 16384, 17694, 19005, 19661, 20316, 20971, 21627, 22282, 22937, 23593, 24248, 24903, 25559, 26214, 26869, 27525, 28180, 28835, 29491, 30146, 30801, 31457, 32112)) \
    F(int32_t, mf_noisemodel_linear_values_v, 32, 0, 65535, KA_PAL_VALUES(6554, 6554, 6554, 6554, 8520, 10486, 12452, 13762, 15073, 16384, 17694, 19005, 19661, 20316, 20971, 21627, 22282, 22937, 23593, 24248, 24903, 25559, 26214, 26869, 27525, 28180, 28835, 29491, 30146, 30801, 31457, 32112)) \
    F(int32_t, lf_noisemodel_linear_values_y, 32, 0, 65535, KA_PAL_VALUES(6554, 6554, 6554, 6554, 8520, 10486, 12452, 13762, 15073, 16384, 17694, 19005, 19661, 20316, 20971, 21627, 22282, 22937, 23593, 24248, 24903, 25559, 26214, 26869, 27525, 28180, 28835, 29491, 30146, 30801, 31457, 32112)) \
    F(int32_t, lf_noisemodel_linear_values_u, 32, 0, 65535, KA_PAL_VALUES(6554, 6554, 6554, 6554, 8520, 10486, 12452, 13762, 15073, 16384, 17694, 19005, 19661, 20316, 20971, 21627, 22282, 22937, 23593, 24248, 24903, 25559, 26214, 26869, 27525, 28180, 28835, 29491, 30146, 30801, 31457, 32112)) \
    F(int32_t, lf_noisemodel_linear_values_v, 32, 0, 65535, KA_PAL_VALUES(6554, 6554, 6554, 6554, 8520, 10486, 12452, 13762, 15073, 16384, 17694, 19005, 19661, 20316, 20971, 21627, 22282, 22937, 23593, 24248, 24903, 25559, 26214, 26869, 27525, 28180, 28835, 29491, 30146, 30801, 31457, 32112)) \
    F(int32_t, vlf_noisemodel_linear_values_y, 32, 0, 65535, KA_PAL_VALUES(6554, 6554, 6554, 6554, 8520, 10486, 12452, 13762, 15073, 16384, 17694, 19005, 19661, 20316, 20971, 21627, 22282, 22937, 23593, 24248, 24903, 25559, 26214, 26869, 27525, 28180, 28835, 29491, 30146, 30801, 31457, 32112)) \
    F(int32_t, vlf_noisemodel_linear_values_u, 32, 0, 65535, KA_PAL_VALUES(6554, 6554, 6554, 6554, 8520, 10486, 12452, 13762, 15073, 16384, 17694, 19005, 19661, 20316, 20971, 21627, 22282, 22937, 23593, 24248, 24903, 25559, 26214, 26869, 27525, 28180, 28835, 29491, 30146, 30801, 31457, 32112)) \
    F(int32_t, vlf_noisemodel_linear_values_v, 32, 0, 65535, KA_PAL_VALUES(6554, 6554, 6554, 6554, 8520, 10486, 12452, 13762, 15073, 16384, 17694, 19005, 19661, 20316, 20971, 21627, 22282, 22937, 23593, 24248, 24903, 25559, 26214, 26869, 27525, 28180, 28835, 29491, 30146, 30801, 31457, 32112)) \
    F(int32_t, vhf_noisemodel_linear_values_y, 32, 0, 65535, KA_PAL_VALUES(6554, 6554, 6554, 6554, 8520, 10486, 12452, 13762, 15073, 16384, 17694, 19005, 19661, 20316, 20971, 21627, 22282, 22937, 23593, 24248, 24903, 25559, 26214, 26869, 27525, 28180, 28835, 29491, 30146, 30801, 31457, 32112)) \
    F(int32_t, afc_configuration, 1, 0, 1023, KA_PAL_ALL(0)) \
    F(int32_t, gray_dependent_strength, 1, 0, 1023, KA_PAL_ALL(0)) \
    F(int32_t, gray_dependent_thresh, 1, 0, 1023, KA_PAL_ALL(0)) \
    F(int32_t, snrm_strength_y, 1, 0, 1023, KA_PAL_ALL(0)) \
    F(int32_t, snrm_strength_uv, 1, 0, 1023, KA_PAL_ALL(0)) \
    F(int32_t, snrm_thresh_y, 1, 0, 1023, KA_PAL_ALL(0)) \
    F(int32_t, snrm_thresh_uv, 1, 0, 1023, KA_PAL_ALL(0)) \
    F(int32_t, snrm_depth_y, 1, 0, 2, KA_PAL_ALL(0)) \
    F(int32_t, snrm_depth_uv, 1, 0, 3, KA_PAL_ALL(0)) \
    F(int32_t, snrm_desaturation_strength, 1, 0, 256, KA_PAL_ALL(0)) \
    F(int32_t, colordependent_a, 32, 0, 1023, KA_PAL_ALL(0)) \
    F(int32_t, colordependent_b, 32, 0, 1023, KA_PAL_ALL(0)) \
    F(int32_t, colordependent_c, 32, 0, 1023, KA_PAL_ALL(0)) \
    F(int32_t, colordependent_strength, 1, 0, 1023, KA_PAL_ALL(0)) \
    F(int32_t, vlf_blf_noisemodel_lin_weight_y_y, 1, 0, 65535, KA_PAL_ALL(0)) \
    F(int32_t, vlf_blf_noisemodel_lin_weight_uv_y, 1, 0, 65535, KA_PAL_ALL(0)) \
    F(int32_t, lf_blf_noisemodel_lin_weight_y_y, 1, 0, 65535, KA_PAL_ALL(0)) \
    F(int32_t, lf_blf_noisemodel_lin_weight_uv_y, 1, 0, 65535, KA_PAL_ALL(0)) \
    F(int32_t, mf_blf_noisemodel_lin_weight_y_y, 1, 0, 65535, KA_PAL_ALL(0)) \
    F(int32_t, mf_blf_noisemodel_lin_weight_uv_y, 1, 0, 65535, KA_PAL_ALL(0)) \
    F(int32_t, hf_blf_noisemodel_lin_weight_uv_y, 1, 0, 65535, KA_PAL_ALL(0)) \
    F(int32_t, vhf_blf_noisemodel_lin_weight_y, 1, 0, 65535, KA_PAL_ALL(0)) \

// ka_pal_xnr_5_1_input (input id 34685)
#define KA_PAL_FIELDS_34685(F) \
    KA_PAL_FIELDS_XNR5_TUNING(F) \
    F(int32_t, hf_blf_noisemodel_lin_weight_uv_uv, 1, 0, 65535, KA_PAL_ALL(0)) \
    F(int32_t, mf_blf_noisemodel_lin_weight_uv_uv, 1, 0, 65535, KA_PAL_ALL(0)) \
    F(int32_t, lf_blf_noisemodel_lin_weight_uv_uv, 1, 0, 65535, KA_PAL_ALL(0)) \
    F(int32_t, vlf_blf_noisemodel_lin_weight_uv_uv, 1, 0, 65535, KA_PAL_ALL(0)) \
    F(int32_t, medium_threshold, 1, 0, 1023, KA_PAL_ALL(102)) \
    F(int32_t, short_threshold, 1, 0, 1023, KA_PAL_ALL(102)) \
    F(int32_t, d_wbg_min, 3, 0, 8091, KA_PAL_VALUES(1614, 1023, 1066)) \
    F(int32_t, d_wbg_max, 3, 0, 8091, KA_PAL_VALUES(3786, 1023, 2630)) \
    F(int32_t, Y_parafacD, 16, 0, 16383, KA_PAL_ALL(4096)) \
    F(int32_t, Y_parafacE, 16, 0, 16383, KA_PAL_ALL(1023)) \
    F(int32_t, Y_parafacF, 16, 0, 16383, KA_PAL_ALL(256)) \
    F(int32_t, U_parafacF, 16, 0, 16383, KA_PAL_ALL(1023)) \
    F(int32_t, V_parafacD, 16, 0, 16383, KA_PAL_ALL(1023)) \

// ka_pal_xnr_5_2_input (input id 49371): the shared tuning, then its local contrast and band powers.
#define KA_PAL_FIELDS_49371(F) \
    KA_PAL_FIELDS_XNR5_TUNING(F) \
    F(int32_t, hf_lcs_bypass, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, hf_lcs_thresh_high, 1, 0, 255, KA_PAL_ALL(244)) \
    F(int32_t, hf_lcs_thresh_low, 1, 0, 255, KA_PAL_ALL(44)) \
    F(int32_t, hf_lcs_ylocal_size, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, hf_lcs_chm_size, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, hf_lcs_cu_y, 5, 0, 255, KA_PAL_VALUES(0, 53, 127, 153, 230)) \
    F(int32_t, hf_lcs_cu_x, 6, 0, 255, KA_PAL_VALUES(0, 76, 127, 153, 204, 255)) \
    F(int32_t, hf_lcs_cu_slope, 5, -512, 511, KA_PAL_VALUES(11, 23, 16, 24, 8)) \
    F(int32_t, vhf_power_y, 1, 0, 128, KA_PAL_ALL(128)) \
    F(int32_t, hf_power_uv, 1, 0, 128, KA_PAL_ALL(128)) \
    F(int32_t, mf_power_uv, 1, 0, 128, KA_PAL_ALL(128)) \
    F(int32_t, mf_power_y, 1, 0, 128, KA_PAL_ALL(128)) \
    F(int32_t, lf_power_uv, 1, 0, 128, KA_PAL_ALL(128)) \
    F(int32_t, lf_power_y, 1, 0, 128, KA_PAL_ALL(128)) \
    F(int32_t, vlf_power_uv, 1, 0, 128, KA_PAL_ALL(128)) \
    F(int32_t, vlf_blf_noisemodel_lin_weight_uv_uv, 1, 0, 65535, KA_PAL_ALL(10000)) \
    F(int32_t, vlf_power_y, 1, 0, 128, KA_PAL_ALL(128)) \
    F(int32_t, lf_blf_noisemodel_lin_weight_uv_uv, 1, 0, 65535, KA_PAL_ALL(10000)) \
    F(int32_t, mf_blf_noisemodel_lin_weight_uv_uv, 1, 0, 65535, KA_PAL_ALL(10000)) \
    F(int32_t, hf_blf_noisemodel_lin_weight_uv_uv, 1, 0, 65535, KA_PAL_ALL(10000)) \
    F(int32_t, medium_threshold, 1, 0, 1023, KA_PAL_ALL(102)) \
    F(int32_t, short_threshold, 1, 0, 1023, KA_PAL_ALL(102)) \
    F(int32_t, d_wbg_min, 3, 0, 8091, KA_PAL_VALUES(1614, 1023, 1066)) \
    F(int32_t, d_wbg_max, 3, 0, 8091, KA_PAL_VALUES(3786, 1023, 2630)) \
    F(int32_t, Y_parafacD, 16, 0, 16383, KA_PAL_ALL(4096)) \
    F(int32_t, Y_parafacE, 16, 0, 16383, KA_PAL_ALL(1023)) \
    F(int32_t, Y_parafacF, 16, 0, 16383, KA_PAL_ALL(256)) \
    F(int32_t, U_parafacF, 16, 0, 16383, KA_PAL_ALL(1023)) \
    F(int32_t, V_parafacD, 16, 0, 16383, KA_PAL_ALL(1023)) \

// The 378 band fields of both XNR5 band structures; the two differ only in the upper bound of the normalisation
// factors of the mf, lf and vlf bands (and three of hf, one of vhf) and of the vlf IIR weights.
#define KA_PAL_FIELDS_XNR5_BAND(F, normfactor_hi, iir_alpha_hi) \
    F(int32_t, top_xnr_bypass, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, vhf_low_band_disable, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, vhf_low_band_only, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, hf_low_band_disable, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, hf_low_band_only, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, hf_nr_bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, hf_se_bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, hf_se_bypass_val, 1, 0, 65535, KA_PAL_ALL(0)) \
    F(int32_t, mf_low_band_disable, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, mf_low_band_only, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, mf_nr_bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, mf_se_bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, mf_se_bypass_val, 1, 0, 65535, KA_PAL_ALL(0)) \
    F(int32_t, lf_low_band_disable, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, lf_low_band_only, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, lf_nr_bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, lf_se_bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, lf_se_bypass_val, 1, 0, 65535, KA_PAL_ALL(0)) \
    F(int32_t, vlf_low_band_disable, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, vlf_low_band_only, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, vlf_nr_bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, vlf_se_bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, vlf_se_bypass_val, 1, 0, 65535, KA_PAL_ALL(0)) \
    F(int32_t, top_viir_coefs_b, 3, -8192, 8191, KA_PAL_VALUES(182, 365, 182)) \
    F(int32_t, top_viir_coefs_a, 2, -8192, 8191, KA_PAL_VALUES(5032, -1666)) \
    F(int32_t, top_viir_offset, 1, 0, 3, KA_PAL_ALL(3)) \
    F(int32_t, top_viir_alpha, 1, 0, 255, KA_PAL_ALL(51)) \
    F(int32_t, top_hus_vlf_image_coefs, 9, -4096, 4096, KA_PAL_VALUES(2731, 2507, 1963, 1291, 683, 288, 85, 11, 0)) \
    F(int32_t, top_hus_vlf_delta_coefs, 9, -4096, 4096, KA_PAL_VALUES(4096, 3648, 2560, 1216, 0, -576, -512, -192, 0)) \
    F(int32_t, top_hus_lf_image_coefs, 5, -4096, 4096, KA_PAL_VALUES(2731, 1963, 683, 85, 0)) \
    F(int32_t, top_hus_lf_delta_coefs, 5, -4096, 4096, KA_PAL_VALUES(4096, 2560, 0, -512, 0)) \
    F(int32_t, top_hus_mf_image_coefs, 5, -4096, 4096, KA_PAL_VALUES(2731, 1963, 683, 85, 0)) \
    F(int32_t, top_hus_mf_delta_coefs, 5, -4096, 4096, KA_PAL_VALUES(4096, 2560, 0, -512, 0)) \
    F(int32_t, hf_blf_2dfir_filter_length, 1, 0, 3, KA_PAL_ALL(3)) \
    F(int32_t, hf_blf_2dfir_dcdc_bypass_y, 1, 0, 1, KA_PAL_ALL(0)) \
    F(uint32_t, hf_blf_2dfir_dcdc_thresh_y_y, 1, 0u, 4290000000u, KA_PAL_ALL(314573u)) \
    F(uint32_t, hf_blf_2dfir_dcdc_thresh_y_u, 1, 0u, 4290000000u, KA_PAL_ALL(314573u)) \
    F(uint32_t, hf_blf_2dfir_dcdc_thresh_y_v, 1, 0u, 4290000000u, KA_PAL_ALL(314573u)) \
    F(int32_t, hf_blf_2dfir_dcdc_bypass_uv, 1, 0, 1, KA_PAL_ALL(0)) \
    F(uint32_t, hf_blf_2dfir_dcdc_thresh_uv_y, 1, 0u, 4290000000u, KA_PAL_ALL(314573u)) \
    F(uint32_t, hf_blf_2dfir_dcdc_thresh_uv_u, 1, 0u, 4290000000u, KA_PAL_ALL(314573u)) \
    F(uint32_t, hf_blf_2dfir_dcdc_thresh_uv_v, 1, 0u, 4290000000u, KA_PAL_ALL(314573u)) \
    F(int32_t, vlf_blf_colorspace, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, hf_blf_noisemodel_basefunc_y_a_x, 5, 0, 1023, KA_PAL_VALUES(0, 165, 396, 693, 1023)) \
    F(int32_t, hf_blf_noisemodel_basefunc_y_a_y, 4, 0, 1023, KA_PAL_VALUES(187, 129, 75, 31)) \
    F(int32_t, hf_blf_noisemodel_basefunc_y_a_slope, 4, -32768, 32767, KA_PAL_VALUES(-361, -238, -153, -96)) \
    F(int32_t, hf_blf_noisemodel_basefunc_y_b_x, 5, 0, 1023, KA_PAL_VALUES(0, 264, 495, 759, 1023)) \
    F(int32_t, hf_blf_noisemodel_basefunc_y_b_y, 4, 0, 1023, KA_PAL_VALUES(0, 12, 20, 26)) \
    F(int32_t, hf_blf_noisemodel_basefunc_y_b_slope, 4, -32768, 32767, KA_PAL_VALUES(48, 36, 21, 3)) \
    F(int32_t, hf_blf_noisemodel_basefunc_y_c_x, 5, 0, 1023, KA_PAL_VALUES(0, 330, 528, 726, 1023)) \
    F(int32_t, hf_blf_noisemodel_basefunc_y_c_y, 4, 0, 1023, KA_PAL_VALUES(0, 101, 128, 110)) \
    F(int32_t, hf_blf_noisemodel_basefunc_y_c_slope, 4, -32768, 32767, KA_PAL_VALUES(312, 140, -91, -290)) \
    F(int32_t, hf_blf_noisemodel_basefunc_y_wbg, 1, 0, 4095, KA_PAL_ALL(0)) \
    F(int32_t, hf_blf_noisemodel_basefunc_u_a_x, 5, 0, 1023, KA_PAL_VALUES(0, 198, 462, 726, 1023)) \
    F(int32_t, hf_blf_noisemodel_basefunc_u_a_y, 4, 0, 1023, KA_PAL_VALUES(134, 89, 48, 20)) \
    F(int32_t, hf_blf_noisemodel_basefunc_u_a_slope, 4, -32768, 32767, KA_PAL_VALUES(-232, -158, -107, -71)) \
    F(int32_t, hf_blf_noisemodel_basefunc_u_b_x, 5, 0, 1023, KA_PAL_VALUES(0, 231, 396, 561, 1023)) \
    F(int32_t, hf_blf_noisemodel_basefunc_u_b_y, 4, 0, 1023, KA_PAL_VALUES(166, 232, 230, 185)) \
    F(int32_t, hf_blf_noisemodel_basefunc_u_b_slope, 4, -32768, 32767, KA_PAL_VALUES(295, -15, -282, -409)) \
    F(int32_t, hf_blf_noisemodel_basefunc_u_c_x, 5, 0, 1023, KA_PAL_VALUES(0, 231, 561, 792, 1023)) \
    F(int32_t, hf_blf_noisemodel_basefunc_u_c_y, 4, 0, 1023, KA_PAL_VALUES(12, 7, 2, 0)) \
    F(int32_t, hf_blf_noisemodel_basefunc_u_c_slope, 4, -32768, 32767, KA_PAL_VALUES(-22, -14, -7, -2)) \
    F(int32_t, hf_blf_noisemodel_basefunc_u_wbg, 1, 0, 4095, KA_PAL_ALL(0)) \
    F(int32_t, hf_blf_noisemodel_basefunc_v_a_x, 5, 0, 1023, KA_PAL_VALUES(0, 165, 396, 693, 1023)) \
    F(int32_t, hf_blf_noisemodel_basefunc_v_a_y, 4, 0, 1023, KA_PAL_VALUES(184, 118, 62, 21)) \
    F(int32_t, hf_blf_noisemodel_basefunc_v_a_slope, 4, -32768, 32767, KA_PAL_VALUES(-413, -247, -139, -66)) \
    F(int32_t, hf_blf_noisemodel_basefunc_v_b_x, 5, 0, 1023, KA_PAL_VALUES(0, 231, 528, 825, 1023)) \
    F(int32_t, hf_blf_noisemodel_basefunc_v_b_y, 4, 0, 1023, KA_PAL_VALUES(94, 22, 0, 39)) \
    F(int32_t, hf_blf_noisemodel_basefunc_v_b_slope, 4, -32768, 32767, KA_PAL_VALUES(-320, -73, 133, 422)) \
    F(int32_t, hf_blf_noisemodel_basefunc_v_c_x, 5, 0, 1023, KA_PAL_VALUES(0, 198, 396, 594, 1023)) \
    F(int32_t, hf_blf_noisemodel_basefunc_v_c_y, 4, 0, 1023, KA_PAL_VALUES(165, 204, 197, 147)) \
    F(int32_t, hf_blf_noisemodel_basefunc_v_c_slope, 4, -32768, 32767, KA_PAL_VALUES(205, -39, -257, -351)) \
    F(int32_t, hf_blf_noisemodel_basefunc_v_wbg, 1, 0, 4095, KA_PAL_ALL(0)) \
    F(int32_t, hf_blf_noisemodel_weight_uv_y, 1, 0, 2047, KA_PAL_ALL(661)) \
    F(int32_t, hf_blf_noisemodel_weight_uv_u, 1, 0, 2047, KA_PAL_ALL(516)) \
    F(int32_t, hf_blf_noisemodel_weight_uv_v, 1, 0, 2047, KA_PAL_ALL(459)) \
    F(int32_t, hf_blf_noisemodel_radialdependent_bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, hf_blf_noisemodel_colordependent_bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, hf_blf_noisemodel_graydependent_bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, hf_blf_noisemodel_radialdependent_x0_square, 1, 0, 67108863, KA_PAL_ALL(230400)) \
    F(int32_t, hf_blf_noisemodel_radialdependent_x0, 1, -8191, 8191, KA_PAL_ALL(-480)) \
    F(int32_t, hf_blf_noisemodel_radialdependent_y0_square, 1, 0, 67108863, KA_PAL_ALL(72900)) \
    F(int32_t, hf_blf_noisemodel_radialdependent_y0, 1, -8191, 8191, KA_PAL_ALL(-270)) \
    F(int32_t, hf_blf_noisemodel_radialdependent_rshift_norm_square_distance, 1, 0, 17, KA_PAL_ALL(11)) \
    F(int32_t, hf_blf_noisemodel_radialdependent_gain_x, 4, 0, 1023, KA_PAL_VALUES(0, 83, 330, 592)) \
    F(int32_t, hf_blf_noisemodel_radialdependent_gain_y, 3, 0, 1023, KA_PAL_VALUES(384, 364, 327)) \
    F(int32_t, hf_blf_noisemodel_radialdependent_gain_slope, 3, -2048, 2047, KA_PAL_VALUES(-243, -153, -276)) \
    F(int32_t, hf_blf_noisemodel_colordependent_a, 32, 0, 1023, KA_PAL_VALUES(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 10, 29, 60, 106, 176, 286, 468, 753, 1023, 1023, 1023, 1023, 1023, 1023)) \
    F(int32_t, hf_blf_noisemodel_colordependent_b, 32, 0, 1023, KA_PAL_VALUES(1023, 1023, 1023, 690, 374, 237, 155, 100, 61, 35, 17, 6, 0, 3, 9, 39, 198, 439, 1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023)) \
    F(int32_t, hf_blf_noisemodel_colordependent_c, 32, 0, 1023, KA_PAL_VALUES(266, 195, 135, 95, 67, 45, 30, 19, 10, 4, 1, 0, 0, 1, 3, 8, 19, 49, 87, 127, 182, 249, 334, 447, 587, 747, 939, 1023, 1023, 1023, 1023, 1023)) \
    F(int32_t, hf_blf_noisemodel_colordependent_norm_offset, 1, 0, 1023, KA_PAL_ALL(54)) \
    F(int32_t, hf_blf_noisemodel_colordependent_gain_x, 6, 0, 1023, KA_PAL_VALUES(0, 518, 786, 863, 923, 1023)) \
    F(int32_t, hf_blf_noisemodel_colordependent_gain_y, 5, 0, 1023, KA_PAL_VALUES(256, 256, 244, 215, 69)) \
    F(int32_t, hf_blf_noisemodel_colordependent_gain_slope, 5, -8192, 8191, KA_PAL_VALUES(0, -47, -377, -2496, -151)) \
    F(int32_t, hf_blf_noisemodel_graydependent_graylevel_thresh, 1, 0, 1023, KA_PAL_ALL(20)) \
    F(int32_t, hf_blf_noisemodel_graydependent_graylevel_slope, 1, 0, 63, KA_PAL_ALL(20)) \
    F(int32_t, hf_blf_noisemodel_graydependent_gain_x, 6, 0, 1023, KA_PAL_VALUES(0, 405, 473, 538, 594, 1023)) \
    F(int32_t, hf_blf_noisemodel_graydependent_gain_y, 5, 0, 1023, KA_PAL_VALUES(256, 218, 182, 94, 72)) \
    F(int32_t, hf_blf_noisemodel_graydependent_gain_slope, 5, -8192, 8191, KA_PAL_VALUES(-95, -546, -1388, -408, -44)) \
    F(int32_t, hf_blf_noisemodel_normfactor_uv_y, 1, 0, normfactor_hi, KA_PAL_ALL(111)) \
    F(int32_t, hf_blf_noisemodel_normfactor_uv_u, 1, 0, normfactor_hi, KA_PAL_ALL(120)) \
    F(int32_t, hf_blf_noisemodel_normfactor_uv_v, 1, 0, normfactor_hi, KA_PAL_ALL(144)) \
    F(int32_t, hf_blf_snrm_bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, hf_blf_snrm_slope_uv, 1, 0, 4095, KA_PAL_ALL(107)) \
    F(int32_t, hf_blf_snrm_xoffset_uv, 1, 0, 1023, KA_PAL_ALL(614)) \
    F(int32_t, hf_blf_snrm_maxval_uv, 1, 0, 1023, KA_PAL_ALL(1023)) \
    F(int32_t, hf_blf_snrm_minval_uv, 1, 0, 1023, KA_PAL_ALL(512)) \
    F(int32_t, hf_afc_bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, hf_afc_weight_snr, 1, 0, 1023, KA_PAL_ALL(57)) \
    F(int32_t, hf_afc_weight_chroma, 1, 0, 1023, KA_PAL_ALL(253)) \
    F(int32_t, hf_min_distance_clamp, 1, 0, 1023, KA_PAL_ALL(0)) \
    F(int32_t, mf_blf_2dfir_filter_length, 1, 0, 2, KA_PAL_ALL(2)) \
    F(int32_t, mf_blf_2dfir_luma_coefs, 10, 0, 511, KA_PAL_VALUES(36, 24, 16, 6, 4, 1, 0, 0, 0, 0)) \
    F(int32_t, mf_blf_2dfir_luma_denom_bits, 1, 0, 12, KA_PAL_ALL(8)) \
    F(int32_t, mf_blf_2dfir_dcdc_bypass_y, 1, 0, 1, KA_PAL_ALL(0)) \
    F(uint32_t, mf_blf_2dfir_dcdc_thresh_y_y, 1, 0u, 4290000000u, KA_PAL_ALL(52429u)) \
    F(uint32_t, mf_blf_2dfir_dcdc_thresh_y_u, 1, 0u, 4290000000u, KA_PAL_ALL(52429u)) \
    F(uint32_t, mf_blf_2dfir_dcdc_thresh_y_v, 1, 0u, 4290000000u, KA_PAL_ALL(52429u)) \
    F(int32_t, mf_blf_2dfir_dcdc_bypass_uv, 1, 0, 1, KA_PAL_ALL(0)) \
    F(uint32_t, mf_blf_2dfir_dcdc_thresh_uv_y, 1, 0u, 4290000000u, KA_PAL_ALL(314573u)) \
    F(uint32_t, mf_blf_2dfir_dcdc_thresh_uv_u, 1, 0u, 4290000000u, KA_PAL_ALL(314573u)) \
    F(uint32_t, mf_blf_2dfir_dcdc_thresh_uv_v, 1, 0u, 4290000000u, KA_PAL_ALL(314573u)) \
    F(int32_t, mf_blf_2dfir_bypass_snr_y, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, mf_blf_colorspace, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, mf_blf_noisemodel_basefunc_y_a_x, 5, 0, 1023, KA_PAL_VALUES(0, 198, 462, 726, 1023)) \
    F(int32_t, mf_blf_noisemodel_basefunc_y_a_y, 4, 0, 1023, KA_PAL_VALUES(153, 113, 70, 34)) \
    F(int32_t, mf_blf_noisemodel_basefunc_y_a_slope, 4, -32768, 32767, KA_PAL_VALUES(-206, -167, -139, -118)) \
    F(int32_t, mf_blf_noisemodel_basefunc_y_b_x, 5, 0, 1023, KA_PAL_VALUES(0, 297, 561, 792, 1023)) \
    F(int32_t, mf_blf_noisemodel_basefunc_y_b_y, 4, 0, 1023, KA_PAL_VALUES(0, 16, 26, 31)) \
    F(int32_t, mf_blf_noisemodel_basefunc_y_b_slope, 4, -32768, 32767, KA_PAL_VALUES(56, 40, 22, 5)) \
    F(int32_t, mf_blf_noisemodel_basefunc_y_c_x, 5, 0, 1023, KA_PAL_VALUES(0, 363, 528, 726, 1023)) \
    F(int32_t, mf_blf_noisemodel_basefunc_y_c_y, 4, 0, 1023, KA_PAL_VALUES(0, 162, 198, 161)) \
    F(int32_t, mf_blf_noisemodel_basefunc_y_c_slope, 4, -32768, 32767, KA_PAL_VALUES(458, 218, -187, -458)) \
    F(int32_t, mf_blf_noisemodel_basefunc_y_wbg, 1, 0, 4095, KA_PAL_ALL(0)) \
    F(int32_t, mf_blf_noisemodel_basefunc_u_a_x, 5, 0, 1023, KA_PAL_VALUES(0, 198, 462, 726, 1023)) \
    F(int32_t, mf_blf_noisemodel_basefunc_u_a_y, 4, 0, 1023, KA_PAL_VALUES(107, 66, 31, 11)) \
    F(int32_t, mf_blf_noisemodel_basefunc_u_a_slope, 4, -32768, 32767, KA_PAL_VALUES(-214, -136, -79, -36)) \
    F(int32_t, mf_blf_noisemodel_basefunc_u_b_x, 5, 0, 1023, KA_PAL_VALUES(0, 264, 429, 594, 1023)) \
    F(int32_t, mf_blf_noisemodel_basefunc_u_b_y, 4, 0, 1023, KA_PAL_VALUES(129, 251, 266, 212)) \
    F(int32_t, mf_blf_noisemodel_basefunc_u_b_slope, 4, -32768, 32767, KA_PAL_VALUES(474, 92, -337, -505)) \
    F(int32_t, mf_blf_noisemodel_basefunc_u_c_x, 5, 0, 1023, KA_PAL_VALUES(0, 231, 495, 759, 1023)) \
    F(int32_t, mf_blf_noisemodel_basefunc_u_c_y, 4, 0, 1023, KA_PAL_VALUES(24, 11, 2, 0)) \
    F(int32_t, mf_blf_noisemodel_basefunc_u_c_slope, 4, -32768, 32767, KA_PAL_VALUES(-58, -33, -9, 14)) \
    F(int32_t, mf_blf_noisemodel_basefunc_u_wbg, 1, 0, 4095, KA_PAL_ALL(0)) \
    F(int32_t, mf_blf_noisemodel_basefunc_v_a_x, 5, 0, 1023, KA_PAL_VALUES(0, 198, 429, 726, 1023)) \
    F(int32_t, mf_blf_noisemodel_basefunc_v_a_y, 4, 0, 1023, KA_PAL_VALUES(142, 83, 42, 12)) \
    F(int32_t, mf_blf_noisemodel_basefunc_v_a_slope, 4, -32768, 32767, KA_PAL_VALUES(-306, -184, -103, -42)) \
    F(int32_t, mf_blf_noisemodel_basefunc_v_b_x, 5, 0, 1023, KA_PAL_VALUES(0, 231, 528, 825, 1023)) \
    F(int32_t, mf_blf_noisemodel_basefunc_v_b_y, 4, 0, 1023, KA_PAL_VALUES(87, 20, 1, 39)) \
    F(int32_t, mf_blf_noisemodel_basefunc_v_b_slope, 4, -32768, 32767, KA_PAL_VALUES(-299, -66, 133, 414)) \
    F(int32_t, mf_blf_noisemodel_basefunc_v_c_x, 5, 0, 1023, KA_PAL_VALUES(0, 264, 429, 594, 1023)) \
    F(int32_t, mf_blf_noisemodel_basefunc_v_c_y, 4, 0, 1023, KA_PAL_VALUES(117, 227, 242, 196)) \
    F(int32_t, mf_blf_noisemodel_basefunc_v_c_slope, 4, -32768, 32767, KA_PAL_VALUES(427, 91, -282, -468)) \
    F(int32_t, mf_blf_noisemodel_basefunc_v_wbg, 1, 0, 4095, KA_PAL_ALL(0)) \
    F(int32_t, mf_blf_noisemodel_weight_y_y, 1, 0, 2047, KA_PAL_ALL(581)) \
    F(int32_t, mf_blf_noisemodel_weight_y_u, 1, 0, 2047, KA_PAL_ALL(786)) \
    F(int32_t, mf_blf_noisemodel_weight_y_v, 1, 0, 2047, KA_PAL_ALL(793)) \
    F(int32_t, mf_blf_noisemodel_weight_uv_y, 1, 0, 2047, KA_PAL_ALL(686)) \
    F(int32_t, mf_blf_noisemodel_weight_uv_u, 1, 0, 2047, KA_PAL_ALL(520)) \
    F(int32_t, mf_blf_noisemodel_weight_uv_v, 1, 0, 2047, KA_PAL_ALL(469)) \
    F(int32_t, mf_blf_noisemodel_radialdependent_bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, mf_blf_noisemodel_colordependent_bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, mf_blf_noisemodel_graydependent_bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, mf_blf_noisemodel_radialdependent_x0_square, 1, 0, 67108863, KA_PAL_ALL(57600)) \
    F(int32_t, mf_blf_noisemodel_radialdependent_x0, 1, -8191, 8191, KA_PAL_ALL(-240)) \
    F(int32_t, mf_blf_noisemodel_radialdependent_y0_square, 1, 0, 67108863, KA_PAL_ALL(18225)) \
    F(int32_t, mf_blf_noisemodel_radialdependent_y0, 1, -8191, 8191, KA_PAL_ALL(-135)) \
    F(int32_t, mf_blf_noisemodel_radialdependent_rshift_norm_square_distance, 1, 0, 17, KA_PAL_ALL(11)) \
    F(int32_t, mf_blf_noisemodel_radialdependent_gain_x, 4, 0, 1023, KA_PAL_VALUES(0, 83, 330, 592)) \
    F(int32_t, mf_blf_noisemodel_radialdependent_gain_y, 3, 0, 1023, KA_PAL_VALUES(384, 364, 327)) \
    F(int32_t, mf_blf_noisemodel_radialdependent_gain_slope, 3, -2048, 2047, KA_PAL_VALUES(-243, -153, -276)) \
    F(int32_t, mf_blf_noisemodel_colordependent_a, 32, 0, 1023, KA_PAL_VALUES(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 10, 29, 60, 106, 176, 286, 468, 753, 1023, 1023, 1023, 1023, 1023, 1023)) \
    F(int32_t, mf_blf_noisemodel_colordependent_b, 32, 0, 1023, KA_PAL_VALUES(1023, 1023, 1023, 690, 374, 237, 155, 100, 61, 35, 17, 6, 0, 3, 9, 39, 198, 439, 1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023)) \
    F(int32_t, mf_blf_noisemodel_colordependent_c, 32, 0, 1023, KA_PAL_VALUES(266, 195, 135, 95, 67, 45, 30, 19, 10, 4, 1, 0, 0, 1, 3, 8, 19, 49, 87, 127, 182, 249, 334, 447, 587, 747, 939, 1023, 1023, 1023, 1023, 1023)) \
    F(int32_t, mf_blf_noisemodel_colordependent_norm_offset, 1, 0, 1023, KA_PAL_ALL(54)) \
    F(int32_t, mf_blf_noisemodel_colordependent_gain_x, 6, 0, 1023, KA_PAL_VALUES(0, 518, 786, 863, 923, 1023)) \
    F(int32_t, mf_blf_noisemodel_colordependent_gain_y, 5, 0, 1023, KA_PAL_VALUES(256, 256, 244, 215, 69)) \
    F(int32_t, mf_blf_noisemodel_colordependent_gain_slope, 5, -8192, 8191, KA_PAL_VALUES(0, -47, -377, -2496, -151)) \
    F(int32_t, mf_blf_noisemodel_graydependent_graylevel_thresh, 1, 0, 1023, KA_PAL_ALL(20)) \
    F(int32_t, mf_blf_noisemodel_graydependent_graylevel_slope, 1, 0, 63, KA_PAL_ALL(20)) \
    F(int32_t, mf_blf_noisemodel_graydependent_gain_x, 6, 0, 1023, KA_PAL_VALUES(0, 405, 473, 538, 594, 1023)) \
    F(int32_t, mf_blf_noisemodel_graydependent_gain_y, 5, 0, 1023, KA_PAL_VALUES(256, 218, 182, 94, 72)) \
    F(int32_t, mf_blf_noisemodel_graydependent_gain_slope, 5, -8192, 8191, KA_PAL_VALUES(-95, -546, -1388, -408, -44)) \
    F(int32_t, mf_blf_noisemodel_normfactor_y_y, 1, 0, normfactor_hi, KA_PAL_ALL(410)) \
    F(int32_t, mf_blf_noisemodel_normfactor_y_u, 1, 0, normfactor_hi, KA_PAL_ALL(680)) \
    F(int32_t, mf_blf_noisemodel_normfactor_y_v, 1, 0, normfactor_hi, KA_PAL_ALL(712)) \
    F(int32_t, mf_blf_noisemodel_normfactor_uv_y, 1, 0, normfactor_hi, KA_PAL_ALL(103)) \
    F(int32_t, mf_blf_noisemodel_normfactor_uv_u, 1, 0, normfactor_hi, KA_PAL_ALL(170)) \
    F(int32_t, mf_blf_noisemodel_normfactor_uv_v, 1, 0, normfactor_hi, KA_PAL_ALL(178)) \
    F(int32_t, mf_blf_snrm_bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, mf_blf_snrm_bypass_y, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, mf_blf_snrm_slope_y, 1, 0, 4095, KA_PAL_ALL(4095)) \
    F(int32_t, mf_blf_snrm_xoffset_y, 1, 0, 1023, KA_PAL_ALL(0)) \
    F(int32_t, mf_blf_snrm_maxval_y, 1, 0, 1023, KA_PAL_ALL(1023)) \
    F(int32_t, mf_blf_snrm_minval_y, 1, 0, 1023, KA_PAL_ALL(0)) \
    F(int32_t, mf_blf_snrm_slope_uv, 1, 0, 4095, KA_PAL_ALL(107)) \
    F(int32_t, mf_blf_snrm_xoffset_uv, 1, 0, 1023, KA_PAL_ALL(512)) \
    F(int32_t, mf_blf_snrm_maxval_uv, 1, 0, 1023, KA_PAL_ALL(1023)) \
    F(int32_t, mf_blf_snrm_minval_uv, 1, 0, 1023, KA_PAL_ALL(512)) \
    F(int32_t, mf_afc_bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, mf_afc_weight_snr, 1, 0, 1023, KA_PAL_ALL(57)) \
    F(int32_t, mf_afc_weight_chroma, 1, 0, 1023, KA_PAL_ALL(253)) \
    F(int32_t, mf_min_distance_clamp, 1, 0, 1023, KA_PAL_ALL(0)) \
    F(int32_t, lf_blf_fir_filter_length, 1, 0, 5, KA_PAL_ALL(5)) \
    F(int32_t, lf_blf_fir_luma_coefs, 6, 0, 255, KA_PAL_VALUES(252, 210, 120, 45, 10, 1)) \
    F(int32_t, lf_blf_fir_luma_denom_bits, 1, 0, 10, KA_PAL_ALL(10)) \
    F(int32_t, lf_blf_fir_bypass_snr_y, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, lf_blf_colorspace, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, lf_blf_noisemodel_basefunc_y_a_x, 5, 0, 1023, KA_PAL_VALUES(0, 264, 462, 726, 1023)) \
    F(int32_t, lf_blf_noisemodel_basefunc_y_a_y, 4, 0, 1023, KA_PAL_VALUES(140, 99, 71, 36)) \
    F(int32_t, lf_blf_noisemodel_basefunc_y_a_slope, 4, -32768, 32767, KA_PAL_VALUES(-158, -146, -135, -124)) \
    F(int32_t, lf_blf_noisemodel_basefunc_y_b_x, 5, 0, 1023, KA_PAL_VALUES(0, 264, 528, 792, 1023)) \
    F(int32_t, lf_blf_noisemodel_basefunc_y_b_y, 4, 0, 1023, KA_PAL_VALUES(0, 23, 37, 39)) \
    F(int32_t, lf_blf_noisemodel_basefunc_y_b_slope, 4, -32768, 32767, KA_PAL_VALUES(90, 54, 9, -36)) \
    F(int32_t, lf_blf_noisemodel_basefunc_y_c_x, 5, 0, 1023, KA_PAL_VALUES(0, 363, 528, 693, 1023)) \
    F(int32_t, lf_blf_noisemodel_basefunc_y_c_y, 4, 0, 1023, KA_PAL_VALUES(0, 175, 214, 184)) \
    F(int32_t, lf_blf_noisemodel_basefunc_y_c_slope, 4, -32768, 32767, KA_PAL_VALUES(493, 242, -182, -486)) \
    F(int32_t, lf_blf_noisemodel_basefunc_y_wbg, 1, 0, 4095, KA_PAL_ALL(0)) \
    F(int32_t, lf_blf_noisemodel_basefunc_u_a_x, 5, 0, 1023, KA_PAL_VALUES(0, 198, 462, 726, 1023)) \
    F(int32_t, lf_blf_noisemodel_basefunc_u_a_y, 4, 0, 1023, KA_PAL_VALUES(91, 56, 26, 8)) \
    F(int32_t, lf_blf_noisemodel_basefunc_u_a_slope, 4, -32768, 32767, KA_PAL_VALUES(-180, -117, -68, -28)) \
    F(int32_t, lf_blf_noisemodel_basefunc_u_b_x, 5, 0, 1023, KA_PAL_VALUES(0, 264, 429, 594, 1023)) \
    F(int32_t, lf_blf_noisemodel_basefunc_u_b_y, 4, 0, 1023, KA_PAL_VALUES(105, 248, 282, 231)) \
    F(int32_t, lf_blf_noisemodel_basefunc_u_b_slope, 4, -32768, 32767, KA_PAL_VALUES(556, 210, -320, -550)) \
    F(int32_t, lf_blf_noisemodel_basefunc_u_c_x, 5, 0, 1023, KA_PAL_VALUES(0, 330, 561, 891, 1023)) \
    F(int32_t, lf_blf_noisemodel_basefunc_u_c_y, 4, 0, 1023, KA_PAL_VALUES(15, 10, 7, 2)) \
    F(int32_t, lf_blf_noisemodel_basefunc_u_c_slope, 4, -32768, 32767, KA_PAL_VALUES(-15, -15, -15, -16)) \
    F(int32_t, lf_blf_noisemodel_basefunc_u_wbg, 1, 0, 4095, KA_PAL_ALL(0)) \
    F(int32_t, lf_blf_noisemodel_basefunc_v_a_x, 5, 0, 1023, KA_PAL_VALUES(0, 198, 429, 726, 1023)) \
    F(int32_t, lf_blf_noisemodel_basefunc_v_a_y, 4, 0, 1023, KA_PAL_VALUES(118, 67, 31, 7)) \
    F(int32_t, lf_blf_noisemodel_basefunc_v_a_slope, 4, -32768, 32767, KA_PAL_VALUES(-265, -160, -83, -23)) \
    F(int32_t, lf_blf_noisemodel_basefunc_v_b_x, 5, 0, 1023, KA_PAL_VALUES(0, 231, 528, 825, 1023)) \
    F(int32_t, lf_blf_noisemodel_basefunc_v_b_y, 4, 0, 1023, KA_PAL_VALUES(85, 19, 1, 41)) \
    F(int32_t, lf_blf_noisemodel_basefunc_v_b_slope, 4, -32768, 32767, KA_PAL_VALUES(-293, -63, 138, 428)) \
    F(int32_t, lf_blf_noisemodel_basefunc_v_c_x, 5, 0, 1023, KA_PAL_VALUES(0, 264, 429, 594, 1023)) \
    F(int32_t, lf_blf_noisemodel_basefunc_v_c_y, 4, 0, 1023, KA_PAL_VALUES(99, 241, 277, 229)) \
    F(int32_t, lf_blf_noisemodel_basefunc_v_c_slope, 4, -32768, 32767, KA_PAL_VALUES(554, 224, -300, -547)) \
    F(int32_t, lf_blf_noisemodel_basefunc_v_wbg, 1, 0, 4095, KA_PAL_ALL(0)) \
    F(int32_t, lf_blf_noisemodel_weight_y_y, 1, 0, 2047, KA_PAL_ALL(646)) \
    F(int32_t, lf_blf_noisemodel_weight_y_u, 1, 0, 2047, KA_PAL_ALL(869)) \
    F(int32_t, lf_blf_noisemodel_weight_y_v, 1, 0, 2047, KA_PAL_ALL(833)) \
    F(int32_t, lf_blf_noisemodel_weight_uv_y, 1, 0, 2047, KA_PAL_ALL(707)) \
    F(int32_t, lf_blf_noisemodel_weight_uv_u, 1, 0, 2047, KA_PAL_ALL(529)) \
    F(int32_t, lf_blf_noisemodel_weight_uv_v, 1, 0, 2047, KA_PAL_ALL(464)) \
    F(int32_t, lf_blf_noisemodel_radialdependent_bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, lf_blf_noisemodel_colordependent_bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, lf_blf_noisemodel_graydependent_bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, lf_blf_noisemodel_radialdependent_x0_square, 1, 0, 67108863, KA_PAL_ALL(14400)) \
    F(int32_t, lf_blf_noisemodel_radialdependent_x0, 1, -8191, 8191, KA_PAL_ALL(-120)) \
    F(int32_t, lf_blf_noisemodel_radialdependent_y0_square, 1, 0, 67108863, KA_PAL_ALL(18225)) \
    F(int32_t, lf_blf_noisemodel_radialdependent_y0, 1, -8191, 8191, KA_PAL_ALL(-135)) \
    F(int32_t, lf_blf_noisemodel_radialdependent_rshift_norm_square_distance, 1, 0, 17, KA_PAL_ALL(11)) \
    F(int32_t, lf_blf_noisemodel_radialdependent_gain_x, 4, 0, 1023, KA_PAL_VALUES(0, 83, 330, 592)) \
    F(int32_t, lf_blf_noisemodel_radialdependent_gain_y, 3, 0, 1023, KA_PAL_VALUES(384, 364, 327)) \
    F(int32_t, lf_blf_noisemodel_radialdependent_gain_slope, 3, -2048, 2047, KA_PAL_VALUES(-243, -153, -276)) \
    F(int32_t, lf_blf_noisemodel_colordependent_a, 32, 0, 1023, KA_PAL_VALUES(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 10, 29, 60, 106, 176, 286, 468, 753, 1023, 1023, 1023, 1023, 1023, 1023)) \
    F(int32_t, lf_blf_noisemodel_colordependent_b, 32, 0, 1023, KA_PAL_VALUES(1023, 1023, 1023, 690, 374, 237, 155, 100, 61, 35, 17, 6, 0, 3, 9, 39, 198, 439, 1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023)) \
    F(int32_t, lf_blf_noisemodel_colordependent_c, 32, 0, 1023, KA_PAL_VALUES(266, 195, 135, 95, 67, 45, 30, 19, 10, 4, 1, 0, 0, 1, 3, 8, 19, 49, 87, 127, 182, 249, 334, 447, 587, 747, 939, 1023, 1023, 1023, 1023, 1023)) \
    F(int32_t, lf_blf_noisemodel_colordependent_norm_offset, 1, 0, 1023, KA_PAL_ALL(54)) \
    F(int32_t, lf_blf_noisemodel_colordependent_gain_x, 6, 0, 1023, KA_PAL_VALUES(0, 518, 786, 863, 923, 1023)) \
    F(int32_t, lf_blf_noisemodel_colordependent_gain_y, 5, 0, 1023, KA_PAL_VALUES(256, 256, 244, 215, 69)) \
    F(int32_t, lf_blf_noisemodel_colordependent_gain_slope, 5, -8192, 8191, KA_PAL_VALUES(0, -47, -377, -2496, -151)) \
    F(int32_t, lf_blf_noisemodel_graydependent_graylevel_thresh, 1, 0, 1023, KA_PAL_ALL(20)) \
    F(int32_t, lf_blf_noisemodel_graydependent_graylevel_slope, 1, 0, 63, KA_PAL_ALL(20)) \
    F(int32_t, lf_blf_noisemodel_graydependent_gain_x, 6, 0, 1023, KA_PAL_VALUES(0, 405, 473, 538, 594, 1023)) \
    F(int32_t, lf_blf_noisemodel_graydependent_gain_y, 5, 0, 1023, KA_PAL_VALUES(256, 218, 182, 94, 72)) \
    F(int32_t, lf_blf_noisemodel_graydependent_gain_slope, 5, -8192, 8191, KA_PAL_VALUES(-95, -546, -1388, -408, -44)) \
    F(int32_t, lf_blf_noisemodel_normfactor_y_y, 1, 0, normfactor_hi, KA_PAL_ALL(385)) \
    F(int32_t, lf_blf_noisemodel_normfactor_y_u, 1, 0, normfactor_hi, KA_PAL_ALL(744)) \
    F(int32_t, lf_blf_noisemodel_normfactor_y_v, 1, 0, normfactor_hi, KA_PAL_ALL(801)) \
    F(int32_t, lf_blf_noisemodel_normfactor_uv_y, 1, 0, normfactor_hi, KA_PAL_ALL(96)) \
    F(int32_t, lf_blf_noisemodel_normfactor_uv_u, 1, 0, normfactor_hi, KA_PAL_ALL(186)) \
    F(int32_t, lf_blf_noisemodel_normfactor_uv_v, 1, 0, normfactor_hi, KA_PAL_ALL(200)) \
    F(int32_t, lf_blf_snrm_bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, lf_blf_snrm_bypass_y, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, lf_blf_snrm_slope_y, 1, 0, 4095, KA_PAL_ALL(4095)) \
    F(int32_t, lf_blf_snrm_xoffset_y, 1, 0, 1023, KA_PAL_ALL(0)) \
    F(int32_t, lf_blf_snrm_maxval_y, 1, 0, 1023, KA_PAL_ALL(1023)) \
    F(int32_t, lf_blf_snrm_minval_y, 1, 0, 1023, KA_PAL_ALL(0)) \
    F(int32_t, lf_blf_snrm_slope_uv, 1, 0, 4095, KA_PAL_ALL(107)) \
    F(int32_t, lf_blf_snrm_xoffset_uv, 1, 0, 1023, KA_PAL_ALL(307)) \
    F(int32_t, lf_blf_snrm_maxval_uv, 1, 0, 1023, KA_PAL_ALL(1023)) \
    F(int32_t, lf_blf_snrm_minval_uv, 1, 0, 1023, KA_PAL_ALL(512)) \
    F(int32_t, lf_blf_iir_alpha_y, 1, 0, 4095, KA_PAL_ALL(3031)) \
    F(int32_t, lf_blf_iir_alpha_uv, 1, 0, 4095, KA_PAL_ALL(3523)) \
    F(int32_t, lf_cs_bypass, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, lf_cs_coef, 1, 0, 63, KA_PAL_ALL(63)) \
    F(int32_t, lf_min_distance_clamp, 1, 0, 1023, KA_PAL_ALL(0)) \
    F(int32_t, vlf_blf_fir_filter_length, 1, 0, 5, KA_PAL_ALL(5)) \
    F(int32_t, vlf_blf_fir_luma_coefs, 6, 0, 255, KA_PAL_VALUES(252, 210, 120, 45, 10, 1)) \
    F(int32_t, vlf_blf_fir_luma_denom_bits, 1, 0, 10, KA_PAL_ALL(10)) \
    F(int32_t, vlf_blf_fir_bypass_snr_y, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, hf_blf_colorspace, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, vlf_blf_noisemodel_basefunc_y_a_x, 5, 0, 1023, KA_PAL_VALUES(0, 264, 462, 759, 1023)) \
    F(int32_t, vlf_blf_noisemodel_basefunc_y_a_y, 4, 0, 1023, KA_PAL_VALUES(145, 104, 74, 34)) \
    F(int32_t, vlf_blf_noisemodel_basefunc_y_a_slope, 4, -32768, 32767, KA_PAL_VALUES(-162, -151, -141, -130)) \
    F(int32_t, vlf_blf_noisemodel_basefunc_y_b_x, 5, 0, 1023, KA_PAL_VALUES(0, 264, 495, 726, 1023)) \
    F(int32_t, vlf_blf_noisemodel_basefunc_y_b_y, 4, 0, 1023, KA_PAL_VALUES(10, 35, 42, 33)) \
    F(int32_t, vlf_blf_noisemodel_basefunc_y_b_slope, 4, -32768, 32767, KA_PAL_VALUES(100, 31, -43, -113)) \
    F(int32_t, vlf_blf_noisemodel_basefunc_y_c_x, 5, 0, 1023, KA_PAL_VALUES(0, 330, 528, 693, 1023)) \
    F(int32_t, vlf_blf_noisemodel_basefunc_y_c_y, 4, 0, 1023, KA_PAL_VALUES(0, 156, 200, 16)) \
    F(int32_t, vlf_blf_noisemodel_basefunc_y_c_slope, 4, -32768, 32767, KA_PAL_VALUES(483, 227, -209, -476)) \
    F(int32_t, vlf_blf_noisemodel_basefunc_y_wbg, 1, 0, 4095, KA_PAL_ALL(0)) \
    F(int32_t, vlf_blf_noisemodel_basefunc_u_a_x, 5, 0, 1023, KA_PAL_VALUES(0, 231, 495, 792, 1023)) \
    F(int32_t, vlf_blf_noisemodel_basefunc_u_a_y, 4, 0, 1023, KA_PAL_VALUES(62, 21, 2, 5)) \
    F(int32_t, vlf_blf_noisemodel_basefunc_u_a_slope, 4, -32768, 32767, KA_PAL_VALUES(-180, -75, 13, 100)) \
    F(int32_t, vlf_blf_noisemodel_basefunc_u_b_x, 5, 0, 1023, KA_PAL_VALUES(0, 363, 462, 1023, 1023)) \
    F(int32_t, vlf_blf_noisemodel_basefunc_u_b_y, 4, 0, 1023, KA_PAL_VALUES(90, 381, 403, 0)) \
    F(int32_t, vlf_blf_noisemodel_basefunc_u_b_slope, 4, -32768, 32767, KA_PAL_VALUES(822, 221, -735, 0)) \
    F(int32_t, vlf_blf_noisemodel_basefunc_u_c_x, 5, 0, 1023, KA_PAL_VALUES(0, 231, 495, 759, 1023)) \
    F(int32_t, vlf_blf_noisemodel_basefunc_u_c_y, 4, 0, 1023, KA_PAL_VALUES(55, 16, 0, 9)) \
    F(int32_t, vlf_blf_noisemodel_basefunc_u_c_slope, 4, -32768, 32767, KA_PAL_VALUES(-175, -61, 34, 146)) \
    F(int32_t, vlf_blf_noisemodel_basefunc_u_wbg, 1, 0, 4095, KA_PAL_ALL(0)) \
    F(int32_t, vlf_blf_noisemodel_basefunc_v_a_x, 5, 0, 1023, KA_PAL_VALUES(0, 165, 396, 693, 1023)) \
    F(int32_t, vlf_blf_noisemodel_basefunc_v_a_y, 4, 0, 1023, KA_PAL_VALUES(184, 112, 55, 16)) \
    F(int32_t, vlf_blf_noisemodel_basefunc_v_a_slope, 4, -32768, 32767, KA_PAL_VALUES(-445, -254, -133, -50)) \
    F(int32_t, vlf_blf_noisemodel_basefunc_v_b_x, 5, 0, 1023, KA_PAL_VALUES(0, 165, 462, 792, 1023)) \
    F(int32_t, vlf_blf_noisemodel_basefunc_v_b_y, 4, 0, 1023, KA_PAL_VALUES(226, 76, 2, 34)) \
    F(int32_t, vlf_blf_noisemodel_basefunc_v_b_slope, 4, -32768, 32767, KA_PAL_VALUES(-934, -253, 100, 608)) \
    F(int32_t, vlf_blf_noisemodel_basefunc_v_c_x, 5, 0, 1023, KA_PAL_VALUES(0, 165, 363, 660, 1023)) \
    F(int32_t, vlf_blf_noisemodel_basefunc_v_c_y, 4, 0, 1023, KA_PAL_VALUES(566, 387, 253, 117)) \
    F(int32_t, vlf_blf_noisemodel_basefunc_v_c_slope, 4, -32768, 32767, KA_PAL_VALUES(-1114, -693, -469, -329)) \
    F(int32_t, vlf_blf_noisemodel_basefunc_v_wbg, 1, 0, 4095, KA_PAL_ALL(0)) \
    F(int32_t, vlf_blf_noisemodel_weight_y_y, 1, 0, 2047, KA_PAL_ALL(744)) \
    F(int32_t, vlf_blf_noisemodel_weight_y_u, 1, 0, 2047, KA_PAL_ALL(1077)) \
    F(int32_t, vlf_blf_noisemodel_weight_y_v, 1, 0, 2047, KA_PAL_ALL(1049)) \
    F(int32_t, vlf_blf_noisemodel_weight_uv_y, 1, 0, 2047, KA_PAL_ALL(731)) \
    F(int32_t, vlf_blf_noisemodel_weight_uv_u, 1, 0, 2047, KA_PAL_ALL(546)) \
    F(int32_t, vlf_blf_noisemodel_weight_uv_v, 1, 0, 2047, KA_PAL_ALL(478)) \
    F(int32_t, vlf_blf_noisemodel_radialdependent_bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, vlf_blf_noisemodel_colordependent_bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, vlf_blf_noisemodel_radialdependent_x0_square, 1, 0, 67108863, KA_PAL_ALL(900)) \
    F(int32_t, vlf_blf_noisemodel_radialdependent_x0, 1, -8191, 8191, KA_PAL_ALL(-30)) \
    F(int32_t, vlf_blf_noisemodel_radialdependent_y0_square, 1, 0, 67108863, KA_PAL_ALL(18225)) \
    F(int32_t, vlf_blf_noisemodel_radialdependent_y0, 1, -8191, 8191, KA_PAL_ALL(-135)) \
    F(int32_t, vlf_blf_noisemodel_radialdependent_rshift_norm_square_distance, 1, 0, 17, KA_PAL_ALL(11)) \
    F(int32_t, vlf_blf_noisemodel_radialdependent_gain_x, 4, 0, 1023, KA_PAL_VALUES(0, 83, 330, 592)) \
    F(int32_t, vlf_blf_noisemodel_radialdependent_gain_y, 3, 0, 1023, KA_PAL_VALUES(384, 364, 327)) \
    F(int32_t, vlf_blf_noisemodel_radialdependent_gain_slope, 3, -2048, 2047, KA_PAL_VALUES(-243, -153, -276)) \
    F(int32_t, vlf_blf_noisemodel_colordependent_a, 32, 0, 1023, KA_PAL_VALUES(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 10, 29, 60, 106, 176, 286, 468, 753, 1023, 1023, 1023, 1023, 1023, 1023)) \
    F(int32_t, vlf_blf_noisemodel_colordependent_b, 32, 0, 1023, KA_PAL_VALUES(1023, 1023, 1023, 690, 374, 237, 155, 100, 61, 35, 17, 6, 0, 3, 9, 39, 198, 439, 1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023)) \
    F(int32_t, vlf_blf_noisemodel_colordependent_c, 32, 0, 1023, KA_PAL_VALUES(266, 195, 135, 95, 67, 45, 30, 19, 10, 4, 1, 0, 0, 1, 3, 8, 19, 49, 87, 127, 182, 249, 334, 447, 587, 747, 939, 1023, 1023, 1023, 1023, 1023)) \
    F(int32_t, vlf_blf_noisemodel_colordependent_norm_offset, 1, 0, 1023, KA_PAL_ALL(54)) \
    F(int32_t, vlf_blf_noisemodel_colordependent_gain_x, 6, 0, 1023, KA_PAL_VALUES(0, 518, 790, 867, 923, 1023)) \
    F(int32_t, vlf_blf_noisemodel_colordependent_gain_y, 5, 0, 1023, KA_PAL_VALUES(256, 256, 249, 232, 140)) \
    F(int32_t, vlf_blf_noisemodel_colordependent_gain_slope, 5, -8192, 8191, KA_PAL_VALUES(0, -25, -235, -1678, -112)) \
    F(int32_t, vlf_blf_noisemodel_graydependent_gain_x, 6, 0, 1023, KA_PAL_VALUES(0, 1023, 1023, 1023, 1023, 1023)) \
    F(int32_t, vlf_blf_noisemodel_graydependent_gain_y, 5, 0, 1023, KA_PAL_ALL(256)) \
    F(int32_t, vlf_blf_noisemodel_graydependent_gain_slope, 5, -8192, 8191, KA_PAL_ALL(0)) \
    F(int32_t, vlf_blf_noisemodel_normfactor_y_y, 1, 0, normfactor_hi, KA_PAL_ALL(520)) \
    F(int32_t, vlf_blf_noisemodel_normfactor_y_u, 1, 0, normfactor_hi, KA_PAL_ALL(1182)) \
    F(int32_t, vlf_blf_noisemodel_normfactor_y_v, 1, 0, normfactor_hi, KA_PAL_ALL(1827)) \
    F(int32_t, vlf_blf_noisemodel_normfactor_uv_y, 1, 0, normfactor_hi, KA_PAL_ALL(130)) \
    F(int32_t, vlf_blf_noisemodel_normfactor_uv_u, 1, 0, normfactor_hi, KA_PAL_ALL(295)) \
    F(int32_t, vlf_blf_noisemodel_normfactor_uv_v, 1, 0, normfactor_hi, KA_PAL_ALL(457)) \
    F(int32_t, vlf_blf_iir_alpha_y, 1, 0, iir_alpha_hi, KA_PAL_ALL(3801)) \
    F(int32_t, vlf_blf_iir_alpha_uv, 1, 0, iir_alpha_hi, KA_PAL_ALL(3949)) \
    F(int32_t, vlf_cs_bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, vlf_cs_coef, 1, 0, 63, KA_PAL_ALL(58)) \
    F(int32_t, vlf_min_distance_clamp, 1, 0, 1023, KA_PAL_ALL(0)) \
    F(int32_t, vhf_blf_noisemodel_basefunc_y_a_x, 5, 0, 1023, KA_PAL_VALUES(0, 132, 330, 660, 1023)) \
    F(int32_t, vhf_blf_noisemodel_basefunc_y_a_y, 4, 0, 1023, KA_PAL_VALUES(281, 177, 96, 29)) \
    F(int32_t, vhf_blf_noisemodel_basefunc_y_a_slope, 4, -32768, 32767, KA_PAL_VALUES(-807, -422, -208, -81)) \
    F(int32_t, vhf_blf_noisemodel_basefunc_y_wbg, 1, 0, 4095, KA_PAL_ALL(0)) \
    F(int32_t, vhf_blf_noisemodel_weight_y_y, 1, 0, 2047, KA_PAL_ALL(555)) \
    F(int32_t, vhf_blf_noisemodel_radialdependent_bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, vhf_blf_noisemodel_radialdependent_x0_square, 1, 0, 67108863, KA_PAL_ALL(921600)) \
    F(int32_t, vhf_blf_noisemodel_radialdependent_x0, 1, -8191, 8191, KA_PAL_ALL(-960)) \
    F(int32_t, vhf_blf_noisemodel_radialdependent_y0_square, 1, 0, 67108863, KA_PAL_ALL(291600)) \
    F(int32_t, vhf_blf_noisemodel_radialdependent_y0, 1, -8191, 8191, KA_PAL_ALL(-540)) \
    F(int32_t, vhf_blf_noisemodel_radialdependent_rshift_norm_square_distance, 1, 0, 17, KA_PAL_ALL(11)) \
    F(int32_t, vhf_blf_noisemodel_radialdependent_gain_x, 4, 0, 1023, KA_PAL_VALUES(0, 83, 330, 592)) \
    F(int32_t, vhf_blf_noisemodel_radialdependent_gain_y, 3, 0, 1023, KA_PAL_VALUES(384, 364, 327)) \
    F(int32_t, vhf_blf_noisemodel_radialdependent_gain_slope, 3, -2048, 2047, KA_PAL_VALUES(-243, -153, -276)) \
    F(int32_t, vhf_blf_noisemodel_normfactor_y_y, 1, 0, normfactor_hi, KA_PAL_ALL(697)) \
    F(int32_t, vhf_blf_bypass, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, vhf_min_distance_clamp, 1, 0, 1023, KA_PAL_ALL(0)) \
    F(int32_t, pass_through_PAL_flag, 1, 0, 1, KA_PAL_ALL(0)) \

// ka_pal_xnr_5_1_band_input (input id 4122)
#define KA_PAL_FIELDS_4122(F) KA_PAL_FIELDS_XNR5_BAND(F, 4095, 65535)

// ka_pal_xnr_5_2_band_input (input id 12685): the band fields, then local contrast and band powers.
#define KA_PAL_FIELDS_12685(F) \
    KA_PAL_FIELDS_XNR5_BAND(F, 65535, 4095) \
    F(int32_t, hf_lcs_bypass, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, hf_lcs_chm_gain, 1, 0, 5, KA_PAL_ALL(3)) \
    F(int32_t, hf_lcs_ylocal_size, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, hf_lcs_chm_size, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, hf_lcs_cu_slope, 5, -2047, 2047, KA_PAL_VALUES(11, 23, 16, 24, 8)) \
    F(int32_t, hf_lcs_cu_x, 6, 0, 255, KA_PAL_VALUES(0, 76, 127, 153, 204, 255)) \
    F(int32_t, hf_lcs_cu_y, 5, 0, 255, KA_PAL_VALUES(0, 53, 127, 153, 230)) \
    F(int32_t, hf_lcs_thresh_high, 1, 0, 255, KA_PAL_ALL(244)) \
    F(int32_t, hf_lcs_thresh_low, 1, 0, 255, KA_PAL_ALL(44)) \
    F(int32_t, vhf_power_y, 1, 0, 128, KA_PAL_ALL(128)) \
    F(int32_t, hf_power_uv, 1, 0, 128, KA_PAL_ALL(128)) \
    F(int32_t, mf_power_y, 1, 0, 128, KA_PAL_ALL(128)) \
    F(int32_t, mf_power_uv, 1, 0, 128, KA_PAL_ALL(128)) \
    F(int32_t, lf_power_y, 1, 0, 128, KA_PAL_ALL(128)) \
    F(int32_t, lf_power_uv, 1, 0, 128, KA_PAL_ALL(128)) \
    F(int32_t, vlf_power_y, 1, 0, 128, KA_PAL_ALL(128)) \
    F(int32_t, vlf_power_uv, 1, 0, 128, KA_PAL_ALL(128)) \

// ka_pal_xnr_dss_input (input id 22233)
#define KA_PAL_FIELDS_22233(F) \
    F(int32_t, rad_enable, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, bypass, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, bypass_mf_y, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, bypass_mf_c, 1, 0, 1, KA_PAL_ALL(1)) \
    F(int32_t, spatial_sigma_mf_y, 1, 0, 32767, KA_PAL_ALL(3789)) \
    F(int32_t, spatial_sigma_mf_c, 1, 0, 32767, KA_PAL_ALL(3789)) \
    F(int32_t, noise_white_mf_y_y, 1, 0, 4194304, KA_PAL_ALL(32768)) \
    F(int32_t, noise_white_mf_y_s, 1, 0, 4194304, KA_PAL_ALL(32768)) \
    F(int32_t, noise_white_mf_c_y, 1, 0, 4194304, KA_PAL_ALL(947938)) \
    F(int32_t, noise_white_mf_c_u, 1, 0, 4194304, KA_PAL_ALL(947938)) \
    F(int32_t, noise_white_mf_c_v, 1, 0, 4194304, KA_PAL_ALL(947938)) \
    F(int32_t, rad_noise_power_mf_luma, 1, 0, 32768, KA_PAL_ALL(0)) \
    F(int32_t, rad_noise_power_mf_chroma, 1, 0, 32767, KA_PAL_ALL(0)) \
    F(int32_t, range_weight_lut, 7, 0, 32767, KA_PAL_VALUES(895, 2940, 4209, 5729, 15691, 3342, 257)) \
    F(int32_t, one_div_64_lut, 64, 0, 256, KA_PAL_INV_SQRT(256, 255)) \
    F(int32_t, rad_noise_compensation_mf_chroma, 1, 0, 32768, KA_PAL_ALL(13107)) \
    F(int32_t, rad_noise_compensation_mf_luma, 1, 0, 32768, KA_PAL_ALL(16384)) \
    F(int32_t, mf_luma_power, 1, 0, 32768, KA_PAL_ALL(32768)) \
    F(int32_t, rad_mf_luma_power, 1, 0, 32768, KA_PAL_ALL(32768)) \
    F(int32_t, mf_chroma_power, 1, 0, 32768, KA_PAL_ALL(32768)) \
    F(int32_t, rad_mf_chroma_power, 1, 0, 32768, KA_PAL_ALL(32768)) \
    F(int32_t, noise_black_mf_y_y, 1, 0, 4194304, KA_PAL_ALL(120048)) \
    F(int32_t, noise_black_mf_c_y, 1, 0, 4194304, KA_PAL_ALL(536235)) \
    F(int32_t, noise_black_mf_c_u, 1, 0, 4194304, KA_PAL_ALL(536235)) \
    F(int32_t, noise_black_mf_c_v, 1, 0, 4194304, KA_PAL_ALL(536235)) \
    F(int32_t, xcu_lcs_x, 33, 0, 32767, KA_PAL_LINES(3, 31, 562, 29234, 32, 32, 30257, 30257)) \
    F(int32_t, xcu_lcs_exp, 1, 0, 15, KA_PAL_ALL(10)) \
    F(int32_t, xcu_lcs_slp_a_res, 1, 0, 31, KA_PAL_ALL(14)) \
    F(int32_t, xcu_lcs_offset, 32, 0, 32767, KA_PAL_VALUES(8867, 9097, 9382, 9777, 10278, 10881, 11579, 12367, 13236, 14178, 15184, 16244, 17348, 18486, 19646, 20817, 21988, 23148, 24286, 25390, 26450, 27456, 28398, 29267, 30055, 30753, 31356, 31857, 32252, 32537, 32709, 32767)) \
    F(int32_t, xcu_lcs_slope, 32, 0, 32767, KA_PAL_VALUES(0, 0, 11515, 8016, 9648, 11168, 12608, 13904, 15072, 16096, 16960, 17664, 18208, 18560, 18736, 18736, 18560, 18208, 17664, 16960, 16096, 15072, 13904, 12608, 11168, 9648, 8016, 6320, 4560, 2752, 928, 0)) \
    F(int32_t, lcs_th_for_black, 1, 0, 32767, KA_PAL_ALL(300)) \
    F(int32_t, lcs_th_for_white, 1, 0, 32767, KA_PAL_ALL(100)) \
    F(int32_t, rad_lcs_th_for_black, 1, 0, 32767, KA_PAL_ALL(300)) \
    F(int32_t, rad_lcs_th_for_white, 1, 0, 32767, KA_PAL_ALL(100)) \
    F(int32_t, blnd_hf_power_y, 1, 0, 32767, KA_PAL_ALL(32767)) \
    F(int32_t, blnd_hf_power_c, 1, 0, 32767, KA_PAL_ALL(32767)) \

// ka_pal_xnr_5_2_plc_input (input id 7448)
#define KA_PAL_FIELDS_7448(F) \
    F(int32_t, plc_adaptation_enable, 1, 0, 1, KA_PAL_ALL(0)) \
    F(int32_t, low_gamma, 1, 100000, 1000000, KA_PAL_ALL(300000)) \
    F(int32_t, slope, 1, 1000, 1000000, KA_PAL_ALL(300000)) \

// Structures that share one field list (names, types, counts and ranges; defaults may differ), by layout letter:
// L(letter, input id). Every other structure has a list of its own.
#define KA_PAL_SHARED_LAYOUTS(L) \
    L('A', 54867) \
    L('A', 44099) \
    L('B', 62454) \
    L('B', 36422) \
    L('B', 10590) \
    L('B', 39033) \
    L('B', 58920) \
    L('B', 24606) \
    L('B', 55613) \
    L('B', 60610) \
    L('B', 39131) \
    L('B', 51472) \
    L('C', 40507) \
    L('C', 40386) \
    L('D', 44781) \
    L('D', 3832) \
    L('D', 54652) \
    L('E', 19216) \
    L('E', 47542) \
    L('E', 12286) \
    L('F', 3377) \
    L('F', 43670) \
    L('F', 11198) \
    L('F', 14373) \
    L('F', 15875) \
    L('F', 38729) \
    L('G', 52385) \
    L('G', 30753) \
    L('H', 23088) \
    L('H', 28231) \
    L('H', 58012) \
    L('I', 16566) \
    L('I', 15774) \
    L('J', 37246) \
    L('J', 64071) \
    L('K', 45582) \
    L('K', 43060) \
    L('L', 47538) \
    L('L', 29950) \
    L('M', 54762) \
    L('M', 25951) \
    L('M', 47705) \
    L('N', 33093) \
    L('N', 4787) \
    L('O', 33507) \
    L('O', 35527) \
    L('P', 12229) \
    L('P', 15545) \
    L('P', 62406) \
    L('P', 2481) \
    L('Q', 45817) \
    L('Q', 8841) \
    L('R', 14759) \
    L('R', 30056) \
    L('R', 21930) \
    L('R', 38421) \
    L('S', 10947) \
    L('S', 38585) \
    L('T', 20429) \
    L('T', 15132) \
    L('U', 8100) \
    L('U', 9510) \
    L('V', 34710) \
    L('V', 25130)

// Applies D once to each of the 193 input ids, so a user can generate one piece of code per
// structure, for instance by pasting the id onto KA_PAL_FIELDS_ to reach its rows. The entries
// have no separators between them, so D must bring any semicolon or comma it needs. Each id has to
// have a KA_PAL_FIELDS_ list, including ids that merely forward to another one. A new structure
// needs its list and an entry here, plus an entry in KA_PAL_SHARED_LAYOUTS if it shares its
// fields. Listing an id twice would generate its code twice. The last entry carries no backslash,
// which ends the macro.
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
    D(25130) \
    D(15385) \
    D(62454) \
    D(65089) \
    D(8924) \
    D(36422) \
    D(10590) \
    D(31623) \
    D(57836) \
    D(44781) \
    D(3832) \
    D(54652) \
    D(19216) \
    D(47542) \
    D(12286) \
    D(41981) \
    D(39033) \
    D(53498) \
    D(65136) \
    D(57889) \
    D(23524) \
    D(46584) \
    D(28030) \
    D(7495) \
    D(4573) \
    D(28177) \
    D(3377) \
    D(52385) \
    D(30753) \
    D(12967) \
    D(43670) \
    D(63876) \
    D(23088) \
    D(28231) \
    D(58012) \
    D(20999) \
    D(61588) \
    D(22889) \
    D(52373) \
    D(57091) \
    D(60788) \
    D(28328) \
    D(45196) \
    D(1809) \
    D(1850) \
    D(22943) \
    D(51977) \
    D(58920) \
    D(50086) \
    D(47609) \
    D(46754) \
    D(31143) \
    D(24606) \
    D(55613) \
    D(18978) \
    D(54762) \
    D(25951) \
    D(47705) \
    D(38065) \
    D(52383) \
    D(8767) \
    D(33093) \
    D(4787) \
    D(39047) \
    D(11078) \
    D(4714) \
    D(14564) \
    D(2478) \
    D(64526) \
    D(43060) \
    D(65462) \
    D(41114) \
    D(5151) \
    D(46224) \
    D(30664) \
    D(21331) \
    D(23005) \
    D(10947) \
    D(38585) \
    D(35767) \
    D(32282) \
    D(37097) \
    D(9281) \
    D(20429) \
    D(15132) \
    D(41091) \
    D(8100) \
    D(9510) \
    D(30578) \
    D(29659) \
    D(46613) \
    D(64248) \
    D(41657) \
    D(43133) \
    D(32954) \
    D(57113) \
    D(26559) \
    D(60610) \
    D(39131) \
    D(51472) \
    D(55032) \
    D(6323) \
    D(7627) \
    D(25255) \
    D(50057) \
    D(6292) \
    D(47936) \
    D(9782) \
    D(43671) \
    D(16566) \
    D(15774) \
    D(11198) \
    D(13205) \
    D(10384) \
    D(44420) \
    D(63024) \
    D(37246) \
    D(64071) \
    D(47538) \
    D(29950) \
    D(14373) \
    D(42587) \
    D(18520) \
    D(7505) \
    D(27910) \
    D(49069) \
    D(40813) \
    D(12229) \
    D(15875) \
    D(15545) \
    D(62406) \
    D(2481) \
    D(5738) \
    D(33265) \
    D(38222) \
    D(48290) \
    D(56011) \
    D(57916) \
    D(38729) \
    D(18209) \
    D(60939) \
    D(23067) \
    D(22233) \
    D(34685) \
    D(4122) \
    D(49371) \
    D(12685) \
    D(7448)

// clang-format on
