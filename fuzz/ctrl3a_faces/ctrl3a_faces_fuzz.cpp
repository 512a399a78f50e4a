// The face detector's results as the 3A controller takes them: the detection words, then the frame size, flag and
// rotation, the detector's face count and its per-face entries (box, landmarks, two pairs of words, a confidence).
// Whatever the count, the 3A face input holds at most ten faces in the 0..8192 space and the maker note three.
#include "ctrl3a/AdvCI3A.h"
#include "fuzz/fuzz_reader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
constexpr INT32 kMostEntries = 16; // the controller reads ten at most

class Controller : public CAdvCI3A
{
  public:
    Controller(UINT8 kind, UINT8 transposed)
    {
        m_cameraKind = kind % 11;
        m_irModule72 = transposed & 1;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_reader::Reader in{data, size};
    const UINT8 kind = in.Take<UINT8>(), transposed = in.Take<UINT8>();
    Controller controller(kind, transposed);
    controller.CreateMakerNote();
    const UINT32 source = in.Take<UINT32>(), state = in.Take<UINT32>();
    const UINT32 width = in.Take<UINT32>() % 8193, height = in.Take<UINT32>() % 8193;
    const UINT8 flag = in.Take<UINT8>();
    const UINT32 rotation = in.Take<UINT32>();
    const INT32 count = in.Take<INT32>();
    const INT32 entries = count < 0 ? 0 : (count < kMostEntries ? count : kMostEntries);
    std::vector<Ci3AFaceBox> boxes(entries);
    std::vector<Ci3AFaceLandmarks> landmarks(entries);
    std::vector<Ci3AFacePair> pairs(entries);
    std::vector<Ci3AFaceQuad> quads(entries);
    std::vector<Ci3AFaceScore> scores(entries);
    for (INT32 i = 0; i < entries; ++i)
    {
        boxes[i] = in.Take<Ci3AFaceBox>();
        landmarks[i] = in.Take<Ci3AFaceLandmarks>();
        pairs[i] = in.Take<Ci3AFacePair>();
        quads[i] = in.Take<Ci3AFaceQuad>();
        scores[i] = in.Take<Ci3AFaceScore>();
    }
    const Ci3AFaceDetectionResult result = {count,        boxes.data(),  landmarks.data(), pairs.data(),
                                            quads.data(), scores.data(), in.Take<UINT32>()};
    controller.SetFaceDetectionInfo(source, state);
    controller.SetVideoConferenceFaceMode(in.Take<INT32>());
    controller.SetFaceState(&result, width, height, flag, rotation);

    const ka_ulo_face_list &faces = controller.GetFaceInput();
    if (faces.count < 0 || faces.count > static_cast<INT32>(kFaceInputRecords) ||
        controller.GetFaceMakerNote().count > kFaceMakerNoteFaces)
        __builtin_trap();
    for (INT32 i = 0; i < faces.count; ++i)
        for (int j = 0; j < 4; ++j)
            if (faces.faces[i].words[j] > static_cast<UINT32>(ka_ulo_face_space))
                __builtin_trap();
    controller.DestroyMakerNote();
    return 0;
}
