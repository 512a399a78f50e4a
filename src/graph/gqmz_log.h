// Module tag of the graph configuration's messages.
#pragma once

namespace GQMZ
{
inline constexpr const char *kGqmzLogTag = "GQMZ[XOS]";
} // namespace GQMZ
