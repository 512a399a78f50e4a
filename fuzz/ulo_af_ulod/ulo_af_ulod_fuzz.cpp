// The focus's persistent-data reader over any bytes: a record is taken only whole, of this version and of the
// state's own size, and whatever it holds, creating a state from it and learning on it stays in bounds.
#include "ulo/af/ka_ulo_af.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    ka_binary_data view{bytes.data(), static_cast<uint32_t>(bytes.size())};
    ka_ulo_af_state *s = ka_ulo_af_init(nullptr, size > 0 ? &view : nullptr, nullptr, nullptr);
    if (s == nullptr)
        std::abort();
    const uint32_t a = ka_ulo_af_read_ulod(&view, s, ka_ulo_af_ulod_learned);
    const uint32_t b = ka_ulo_af_read_ulod(&view, s, ka_ulo_af_ulod_persistent);
    (void)a;
    (void)b;
    ka_ulo_af_learn_infinity(s, s->active.cal_infinity);
    ka_ulo_af_adapt_calibration(s);
    ka_ulo_af_rebuild_learning(s);
    ka_ulo_af_learn_range(s);
    ka_ulo_af_deinit(s);
    return 0;
}
