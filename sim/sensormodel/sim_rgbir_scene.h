// The simulated RGB-IR module's infrared sites: what share of the scene's light they see under the infrared
// illuminator. Both the camera's RGB-IR verification mode (its infrared statistics) and the PSYS device's RGB-IR
// unit (the infrared image it writes of a raw frame) render the infrared image with it.
#pragma once

namespace sim
{
inline constexpr float kRgbIrSceneShare = 0.4f;
} // namespace sim
