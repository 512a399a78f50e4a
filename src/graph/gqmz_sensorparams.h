// The sensor frame parameters the 3A algorithms need, read from the sensor description of a graph: where the
// frame sits in the pixel array, how large that region is, and how it was scaled.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "graph/gqmz_graphconfig.h"

// The 3A library's record.
struct ulo_sensor_frame_params
{
    uint16_t horizontal_crop_offset;
    uint16_t vertical_crop_offset;
    uint16_t cropped_image_width;
    uint16_t cropped_image_height;
    uint8_t horizontal_scaling_numerator;
    uint8_t horizontal_scaling_denominator;
    uint8_t vertical_scaling_numerator;
    uint8_t vertical_scaling_denominator;
};
static_assert(sizeof(ulo_sensor_frame_params) == 12, "3A library layout");

namespace GQMZ
{

class GraphUloUtil
{
  public:
    // From "sensor": the pixel-array output, the optional binner and the optional scaler. The record is written
    // only on success; the reference is released on every path.
    static int32_t getSensorFrameParams(ulo_sensor_frame_params *params, std::shared_ptr<IGraphConfig> graph);
    // The size of the port at the key path, without crop or scaling.
    static int32_t getPortFrameParams(ulo_sensor_frame_params *params, std::shared_ptr<IGraphConfig> graph,
                                      const std::string &portPath);
};

} // namespace GQMZ
