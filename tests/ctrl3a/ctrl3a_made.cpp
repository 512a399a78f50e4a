// The library instances are recorded where they are made: the test program's link sends the controller's calls of
// the two makers through the wrappers below (see CMakeLists.txt), which call the makers themselves.
#include "ctrl3a_made.h"

#include "ispctl/ka_isp_vyr_context.h"
#include "ulo/core/ka_ulo.h"

#include <map>
#include <mutex>

namespace ctrl3a_made
{
namespace
{
std::mutex g_lock;
// Keyed by address alone and never pruned, so an entry outlives its instance until the same
// address is recorded again.
std::map<const void *, uint64_t> g_made;
uint64_t g_serial = 0;
} // namespace

void Record(const void *instance)
{
    if (instance == nullptr)
        return;
    std::lock_guard<std::mutex> lock(g_lock);
    // The increment comes first, so serials start at 1 and 0 stays free to mean "not recorded". If
    // A is recorded, then B, then a new instance at A's address, A's entry goes from 1 to 3 and B
    // keeps 2.
    g_made[instance] = ++g_serial;
}

uint64_t SerialOf(const void *instance)
{
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = g_made.find(instance);
    return instance != nullptr && it != g_made.end() ? it->second : 0;
}
} // namespace ctrl3a_made

// The linker's names of ka_ulo_init and ka_isp_vyr_create.
extern "C"
{
    // The names hold the makers' C++ mangled names, parameter types included, and extern "C" keeps
    // the compiler from mangling them a second time. Changing a maker's parameter types changes
    // its symbol, so the __real_ and __wrap_ names and the link's wrap setting must change with
    // it.
    ka_ulo_handle *__real__Z11ka_ulo_initPK14ka_binary_dataS1_S1_jjjP6ka_cmcP6ka_mkn(
        const ka_binary_data *, const ka_binary_data *, const ka_binary_data *, uint32_t, uint32_t, uint32_t, ka_cmc *,
        ka_mkn *);
    ka_isp_vyr_context *__real__Z17ka_isp_vyr_createPK14ka_binary_dataPK6ka_cmcjjjm(const ka_binary_data *,
                                                                                  const ka_cmc *, uint32_t, uint32_t,
                                                                                  uint32_t, uint64_t);

    ka_ulo_handle *__wrap__Z11ka_ulo_initPK14ka_binary_dataS1_S1_jjjP6ka_cmcP6ka_mkn(
        const ka_binary_data *tuning, const ka_binary_data *nvm, const ka_binary_data *persistent, uint32_t width,
        uint32_t height, uint32_t inputs, ka_cmc *cmc, ka_mkn *maker_note)
    {
        ka_ulo_handle *made = __real__Z11ka_ulo_initPK14ka_binary_dataS1_S1_jjjP6ka_cmcP6ka_mkn(
            tuning, nvm, persistent, width, height, inputs, cmc, maker_note);
        // Recorded only once the maker has returned, since the address is not known earlier; a
        // null result is passed on to the caller unchanged.
        ctrl3a_made::Record(made);
        return made;
    }

    ka_isp_vyr_context *__wrap__Z17ka_isp_vyr_createPK14ka_binary_dataPK6ka_cmcjjjm(
        const ka_binary_data *tuning, const ka_cmc *cmc, uint32_t width, uint32_t height, uint32_t exposures,
        uint64_t reserved)
    {
        ka_isp_vyr_context *made = __real__Z17ka_isp_vyr_createPK14ka_binary_dataPK6ka_cmcjjjm(
            tuning, cmc, width, height, exposures, reserved);
        ctrl3a_made::Record(made);
        return made;
    }
}
