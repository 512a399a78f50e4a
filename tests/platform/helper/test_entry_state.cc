// State of the helper library built by a dynamic initializer in a unit linked after the entry's own: the
// library's DllMain must see it built on attach and still alive on detach.
#include <vector>

namespace
{
std::vector<int> g_statics(3, 7);
} // namespace

int OrvexTestEntryStaticsSize()
{
    return static_cast<int>(g_statics.size());
}
