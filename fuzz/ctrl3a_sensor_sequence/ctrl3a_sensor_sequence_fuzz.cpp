// The application's per-frame settings blob of a variable photo sequence: the input is the blob as the
// application hands it over. Its total size, frame count and every frame and item size must be checked against
// the bytes handed over before they are walked; an accepted blob is then prepared step by step, as the first
// frame of the sequence does, against a controller whose AE answers a fixed exposure.
#include "ctrl3a/SensorSettingsScheduler.h"
#include "fuzz_seeds.h"
#include "tests/ctrl3a/ks_control_stub.h"
#include "tests/ctrl3a/sequence_blob.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
class Driver final : public KsControlStub
{
  public:
    HRESULT STDMETHODCALLTYPE KsProperty(PKSPROPERTY, ULONG, LPVOID, ULONG, ULONG *returned) override
    {
        *returned = 0;
        return S_OK;
    }
};

class Controller : public CAdvCI3A
{
  public:
    ka_err RunAutoExposure(ka_ulo_ae_results **result) override
    {
        m_params = {};
        m_params.exposure_time = 10000;
        m_params.analog_gain = 1.0f;
        m_params.digital_gain = 1.0f;
        m_sensor = {};
        m_sensor.coarse_integration_time = 900;
        m_exposure = {};
        m_exposure.exposure = &m_params;
        m_exposure.sensor_exposure = &m_sensor;
        m_result = {};
        m_result.exposures = &m_exposure;
        m_result.num_exposures = 1;
        *result = &m_result;
        return ka_err_none;
    }

  private:
    ka_ulo_ae_exposure_params m_params = {};
    ka_ulo_ae_sensor_params m_sensor = {};
    ka_ulo_ae_exposure_result m_exposure = {};
    ka_ulo_ae_results m_result = {};
};

std::vector<uint8_t> Seed(const std::vector<sequence_blob::Frame> &frames, INT32 count = -1, UINT32 total = 0)
{
    return sequence_blob::Build(frames, count, total);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    using namespace sequence_blob;
    const Item iso = {SEQUENCE_ITEM_ISO, 0, 400};
    const Item time = {SEQUENCE_ITEM_EXPOSURE_TIME, kCaptureItemManual, 200000};
    fuzz_seeds::WriteSeedsIfAsked({Seed({{{Ev(-8)}}, {{Ev(0)}}, {{Ev(8), Confirmation()}}}),
                                   Seed({{{time, iso, Focus(300), Flash(1), Confirmation(), Ev(4), Ev(4)}}}),
                                   Seed(std::vector<Frame>(18, Frame{{Ev(4)}})),
                                   Seed(std::vector<Frame>(19, Frame{{Ev(4)}})),
                                   Seed({{{}}, {{Focus(100)}}, {{}}}),
                                   Seed({{{Ev(4)}, 4096}}),
                                   Seed({{{Ev(4)}}}, 2),
                                   Seed({{{Item{SEQUENCE_ITEM_EV_COMPENSATION, 2, 4, 0}}}})},
                                  "sequence_");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The blob as the application's buffer holds it: exactly the bytes given, nothing after them.
    std::vector<uint8_t> blob(data, data + size);
    Driver driver;
    Controller controller;
    CSensorSettingsScheduler scheduler;
    if (scheduler.Init(&controller, &driver) != S_OK)
        return 0;
    if (scheduler.SetSequence(blob.data(), static_cast<UINT32>(blob.size())) != S_OK)
        return 0;
    scheduler.StartCapture();
    scheduler.StartSequence(1);
    for (UINT32 frame = 1; frame <= 4; ++frame)
        scheduler.OnFrame(frame);
    UINT32 popped = 0;
    while (scheduler.PopAppliedUpTo(0xFFFFFFFF, &popped))
        scheduler.AdvanceStep();
    return 0;
}
