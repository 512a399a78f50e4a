/*
 * Turns the sensor part of a graph into the compact record that describes a sensor frame to the 3A
 * library. The main path starts from the pixel array's output and crop, follows the optional
 * binner and scaler, and works back from the scaler's output size to the region covered in
 * pixel-array units. A second path describes a single port as a frame without crop or scaling.
 * Both compute in integers wider than the record's fields, check the ranges, and write the
 * caller's record last, so a failure leaves it untouched.
 */
#include "graph/gqmz_sensorparams.h"

#include "cipr/ka_err.h"
#include "cipr/ka_log.h"
#include "graph/gqmz_utils.h"

namespace GQMZ
{
namespace
{
constexpr const char *kTag = "GQMZ_ULO_UTILS[XOS]";
constexpr const char *kFn = "GQMZ::GraphUloUtil::getSensorFrameParams";

// The record's fields are 16 and 8 bits wide; a graph value outside them would reach the 3A library wrapped.
bool fits(int64_t value, int64_t limit)
{
    // Both ends are tested because the casts to unsigned fields would hide either error: for a
    // 16-bit field 65535 passes, while 65536 would be stored as 0 and -1 as 65535.
    return value >= 0 && value <= limit;
}
} // namespace

// Missing sensor or pixel-array nodes give -ka_err_data, and a binner or scaler without an output
// gives -ka_err_not_found. A failed read of dimensions or factors returns the helper's own status
// unchanged.
int32_t GraphUloUtil::getSensorFrameParams(ulo_sensor_frame_params *params, std::shared_ptr<IGraphConfig> graph)
{
    // The nodes fetched below are plain pointers into the graph, so this local reference has to
    // outlive their use; its destructor lets go at whichever return is taken.
    std::shared_ptr<IGraphConfig> held = std::move(graph);
    if (params == nullptr || !held)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: Null pointer given", kFn);
        // A null record takes precedence: when both arguments are null the result is
        // -ka_err_corrupted.
        return params == nullptr ? -ka_err_corrupted : -ka_err_argument;
    }
    IGraphConfig *sensor = held->getDescendant(ItemUID(UID_SENSOR));
    if (sensor == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Error: Couldn't get sensor mode node from the graph");
        return -ka_err_data;
    }
    IGraphConfig *pixelArray = sensor->getDescendantByString("pixel_array:output");
    if (pixelArray == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Failed to get pixel_array:output");
        return -ka_err_data;
    }
    int32_t wp = 0, hp = 0, lp = 0, tp = 0;
    int32_t status = GraphCameraUtil::GetDimensions(pixelArray, &wp, &hp, &lp, &tp);
    if (status != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Failed to get pixel array output dimension and crop");
        return status;
    }
    ka_qmz_log(ka_qmz_log_progress, kTag, "%s: PixelArray output: w: %d, h: %d, crop l: %d, crop t: %d", kFn, wp, hp,
               lp, tp);

    // Factors of 1 and the pixel array's own crop are the neutral start that remains when there is
    // no binner. The 64-bit types keep the product of a 32-bit crop and a 32-bit factor from
    // overflowing before the range check.
    int64_t bh = 1, bv = 1;
    int64_t x = lp, y = tp;
    IGraphConfig *binner = sensor->getDescendant(ItemUID(UID_BINNER));
    // A sensor without a binner is accepted with a warning, whereas a binner that is present but
    // cannot be read ends the call.
    if (binner == nullptr)
    {
        ka_qmz_log(ka_qmz_log_warning, kTag, "Warning, no binner found, make sure sensor has no binner");
    }
    else
    {
        int32_t h = 0, v = 0;
        status = GraphCameraUtil::GetBinningFactors(binner, h, v);
        if (status != ka_err_none)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "Error: Couldn't get binning factor");
            return status;
        }
        // A zero factor is logged and replaced, not rejected. Left at 0 it would make the cropped
        // width and the horizontal scaling denominator 0; the vertical factor below has the same
        // effect on the height.
        if (h == 0)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "Horizontal binning is 0! Wrong setting! Set to 1");
            h = 1;
        }
        if (v == 0)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "Vertical binning is 0! Wrong setting! Set to 1");
            v = 1;
        }
        bh = h;
        bv = v;
        IGraphConfig *output = binner->getDescendant(ItemUID(UID_OUTPUT));
        if (output == nullptr)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "Failed to get binner:output");
            return -ka_err_not_found;
        }
        int32_t wb = 0, hb = 0, lb = 0, tb = 0;
        status = GraphCameraUtil::GetDimensions(output, &wb, &hb, &lb, &tb);
        if (status != ka_err_none)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "Failed to get binner output dimensions and crop");
            return status;
        }
        ka_qmz_log(ka_qmz_log_progress, kTag,
                   "%s: binner output w: %d, %d, binning: w: %d, h: %d, crop w: %d, crop h: %d", kFn, wb, hb, h, v, lb,
                   tb);
        // The binner's crop is counted in binned pixels, so it is multiplied by the factor before
        // it joins the pixel array's crop. With lp = 8, lb = 4 and a factor of 2, the offset is 8
        // + 4 * 2 = 16.
        x = lp + static_cast<int64_t>(lb) * bh;
        y = tp + static_cast<int64_t>(tb) * bv;
    }

    int64_t n = 1, d = 1;
    int32_t ws = wp, hs = hp;
    IGraphConfig *scaler = sensor->getDescendant(ItemUID(UID_SCALER));
    if (scaler == nullptr)
    {
        ka_qmz_log(ka_qmz_log_warning, kTag, "Warning, no scaler found, make sure sensor has no scaler");
    }
    else
    {
        int32_t numerator = 0, denominator = 0;
        status = GraphCameraUtil::GetScalingRatios(scaler, numerator, denominator);
        if (status != ka_err_none)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "Error: Couldn't get scaling factor");
            return status;
        }
        // A denominator of 0 would turn the computed size and both of the record's scaling
        // denominators into 0.
        if (denominator == 0)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "Scaling Denominator is 0! Wrong setting! Set to 1");
            denominator = 1;
        }
        // The numerator is the divisor when the cropped size is computed, so this replacement must
        // come before that division.
        if (numerator == 0)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "Scaling Numerator is 0! Wrong setting! Set to 1");
            numerator = 1;
        }
        n = numerator;
        d = denominator;
        IGraphConfig *output = scaler->getDescendant(ItemUID(UID_OUTPUT));
        if (output == nullptr)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "Failed to get scaler:output");
            return -ka_err_not_found;
        }
        int32_t ls = 0, ts = 0;
        status = GraphCameraUtil::GetDimensions(output, &ws, &hs, &ls, &ts);
        if (status != ka_err_none)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "Failed to get scaler output dimensions and crop");
            return status;
        }
        ka_qmz_log(ka_qmz_log_progress, kTag, "%s: scaler output  w: %d, h: %d, crop w: %d, crop h: %d", kFn, ws, hs,
                   ls, ts);
    }

    // Undoes the scaling first and the binning second. A scaler output 960 wide with ratio 16/32
    // and a binning factor of 2 gives 960 * 32 / 16 = 1920, then 3840. The division drops its
    // fraction before the binning factor is applied: 1000 * 17 / 16 is 1062, which doubles to
    // 2124, not 2125. Keep this order if the results must stay the same.
    const int64_t croppedWidth = ((ws * d) / n) * bh;
    const int64_t croppedHeight = ((hs * d) / n) * bv;
    ka_qmz_log(ka_qmz_log_progress, kTag, "------------------- frameParams ---------------------------");
    ka_qmz_log(ka_qmz_log_progress, kTag, "%s: Final cropped Image w = %lld, Final cropped Image h = %lld", kFn,
               static_cast<long long>(croppedWidth), static_cast<long long>(croppedHeight));
    ka_qmz_log(ka_qmz_log_progress, kTag, "%s: Horizontal_crop_offset = %lld, Vertical_crop_offset = %lld", kFn,
               static_cast<long long>(x), static_cast<long long>(y));
    ka_qmz_log(ka_qmz_log_progress, kTag,
               "%s: Horizontal_scaling_factor = %lld/%lld, Vertical_scaling factor = %lld/%lld", kFn,
               static_cast<long long>(n), static_cast<long long>(d * bh), static_cast<long long>(n),
               static_cast<long long>(d * bv));
    ka_qmz_log(ka_qmz_log_progress, kTag, "-----------------------------------------------------------------");

    // The denominators are tested as products, since scaling and binning share one 8-bit field: 32
    // * 7 = 224 fits, 32 * 8 = 256 does not. The test precedes the first write, so the record is
    // filled completely or not at all.
    if (!fits(x, UINT16_MAX) || !fits(y, UINT16_MAX) || !fits(croppedWidth, UINT16_MAX) ||
        !fits(croppedHeight, UINT16_MAX) || !fits(n, UINT8_MAX) || !fits(d * bh, UINT8_MAX) || !fits(d * bv, UINT8_MAX))
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: frame parameters out of range for the sensor frame record", kFn);
        return -ka_err_argument;
    }
    params->horizontal_crop_offset = static_cast<uint16_t>(x);
    params->vertical_crop_offset = static_cast<uint16_t>(y);
    params->cropped_image_width = static_cast<uint16_t>(croppedWidth);
    params->cropped_image_height = static_cast<uint16_t>(croppedHeight);
    // Each axis stores one combined ratio, with the binning factor folded into the denominator. A
    // scaler ratio of 16/32 behind a binning factor of 2 is stored as 16/64, a quarter. The
    // fraction is not reduced. The numerator is common to both axes, so they differ just by their
    // binning factors.
    params->horizontal_scaling_numerator = static_cast<uint8_t>(n);
    params->horizontal_scaling_denominator = static_cast<uint8_t>(d * bh);
    params->vertical_scaling_numerator = static_cast<uint8_t>(n);
    params->vertical_scaling_denominator = static_cast<uint8_t>(d * bv);
    return ka_err_none;
}

int32_t GraphUloUtil::getPortFrameParams(ulo_sensor_frame_params *params, std::shared_ptr<IGraphConfig> graph,
                                         const std::string &portPath)
{
    std::shared_ptr<IGraphConfig> held = std::move(graph);
    if (params == nullptr || !held)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: Null pointer given", kFn);
        return params == nullptr ? -ka_err_corrupted : -ka_err_argument;
    }
    IGraphConfig *port = held->getDescendantByString(portPath);
    if (port == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Error: Couldn't get port \"%s\" node from the graph", portPath.c_str());
        return -ka_err_not_found;
    }
    int32_t width = 0, height = 0;
    // Left and top are not requested, so a port without crop attributes still succeeds. Whatever
    // status the read fails with, the caller gets -ka_err_not_found.
    if (GraphCameraUtil::GetDimensions(port, &width, &height) != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Failed to get dimension for port \"%s\" node", portPath.c_str());
        return -ka_err_not_found;
    }
    if (!fits(width, UINT16_MAX) || !fits(height, UINT16_MAX))
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Port \"%s\" size %dx%d out of range for the sensor frame record",
                   portPath.c_str(), width, height);
        return -ka_err_argument;
    }
    // Zero offsets and ratios of 1/1 state that the frame is the whole port at its own size. Every
    // field is set, so nothing from an earlier use of the record remains.
    params->horizontal_crop_offset = 0;
    params->vertical_crop_offset = 0;
    params->cropped_image_width = static_cast<uint16_t>(width);
    params->cropped_image_height = static_cast<uint16_t>(height);
    params->horizontal_scaling_numerator = 1;
    params->horizontal_scaling_denominator = 1;
    params->vertical_scaling_numerator = 1;
    params->vertical_scaling_denominator = 1;
    return ka_err_none;
}

} // namespace GQMZ
