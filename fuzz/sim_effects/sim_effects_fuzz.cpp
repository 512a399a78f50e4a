// The simulated effects library's image work on a frame from outside: an NV12 frame of a small geometry and pitch
// with any pixels, the people found in it, the foreground mask, the blur, the backdrop, the gaze correction, the
// skin smoothing at any strength, the framing crop for any preset, and a crop of any edges.
#include "fuzz/fuzz_reader.h"
#include "yoqa/yoqa_effects.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_reader::Reader in{data, size};
    const uint32_t width = 2 * (8 + in.Take<uint8_t>() % 120), height = 2 * (8 + in.Take<uint8_t>() % 80);
    const uint32_t pitch = width + 2 * (in.Take<uint8_t>() % 8);
    const uint32_t strength = in.Take<uint8_t>(), preset = in.Take<uint8_t>() % 3, radius = in.Take<uint8_t>() % 40;
    const uint32_t shift = in.Take<uint16_t>();
    rvksim::Box crop{};
    crop.left = in.Take<int16_t>(), crop.top = in.Take<int16_t>(), crop.right = in.Take<int16_t>();
    crop.bottom = in.Take<int16_t>();
    std::vector<uint8_t> frame(static_cast<size_t>(pitch) * height * 3 / 2);
    const size_t rest = in.at < size ? size - in.at : 0;
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = rest != 0 ? data[in.at + i % rest] : 128;
    yoqasim::Nv12Planes planes{frame.data(), frame.data() + static_cast<size_t>(pitch) * height, width, height, pitch};
    yoqasim::Person people[yoqasim::kMaxPeople];
    const size_t n = yoqasim::FindPeople(planes, people, yoqasim::kMaxPeople);
    std::vector<uint8_t> mask;
    yoqasim::SegmentForeground(planes, people, n, &mask);
    yoqasim::SmoothSkin(planes, people, n, strength);
    yoqasim::CorrectGaze(planes, people, n, shift);
    yoqasim::BlurBackground(planes, mask, radius);
    yoqasim::PaintBackground(planes, mask, 1, 2, 3);
    yoqasim::ApplyCrop(planes, yoqasim::FramingCrop(people, n, width, height, preset));
    yoqasim::ApplyCrop(planes, crop);
    return 0;
}
