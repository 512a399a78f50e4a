// The exposure's persistent-data reader over any bytes: a clear status, never a crash; a block is taken whole
// and only with success (its values as stored), else the one in place stays.
#include "ulo/ae/ka_ulo_ae_state.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
struct Fixture
{
    ka_ulo_ae_tuning tuning;
    ka_arena *arena = nullptr;
    ka_ulo_ae_state *state = nullptr;
    Fixture()
    {
        ka_ulo_tuning_defaults_ae(&tuning);
        arena = ka_arena_create(ka_ulo_ae_get_memory_size());
        state = ka_ulo_ae_init(arena, &tuning, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (state == nullptr)
            std::abort();
    }
    ~Fixture()
    {
        ka_ulo_ae_deinit(state);
        ka_arena_destroy(arena);
    }
};

ka_ulo_ae_state *State()
{
    static Fixture fixture;
    return fixture.state;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ka_ulo_ae_state *state = State();
    std::memset(state->flicker_history, 0xEE, sizeof(ka_ulo_ae_flicker_history));
    std::vector<uint8_t> bytes(data, data + size);
    ka_binary_data view{bytes.data(), static_cast<uint32_t>(bytes.size())};
    const ka_err e = ka_ulo_ae_read_ulod(size > 0 ? &view : nullptr, state);
    const ka_ulo_ae_flicker_history &b = *state->flicker_history;
    const bool untouched = b.count == 0xEEEEEEEE && b.last_total == 0xEEEEEEEE;
    // Replaced: only with success.
    if (!untouched && e != ka_err_none)
        std::abort();
    return 0;
}
