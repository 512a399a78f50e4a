// The simulated camera's GPU TNR7 library ("tnr7_qvd.dll"): the instance the transform makes on its GPU compute
// device. The stills are filtered in the imaging-core session; the instance only holds the device it was made on.
#include <mutex>

namespace
{
std::mutex g_lock;
void *g_device = nullptr;
} // namespace

extern "C" __attribute__((visibility("default"))) bool create_tnr_inst(void *device)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_device = device;
    return device != nullptr;
}

extern "C" __attribute__((visibility("default"))) void destroy_tnr_inst()
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_device = nullptr;
}
