// The stand-in's table of in-process classes.
#include <platform/cocreate.h>

#include <mutex>
#include <vector>

namespace
{
struct ClassRow
{
    CLSID clsid;
    OrvexClassCreator creator;
};

std::mutex &TableLock()
{
    // Built on first use, so a static initialiser in another source file can register a class
    // whatever the order of start-up.
    static std::mutex lock;
    return lock;
}
std::vector<ClassRow> &Table()
{
    static std::vector<ClassRow> table;
    return table;
}
} // namespace

extern "C" ORVEX_PLATFORM_API void OrvexRegisterClass(REFCLSID rclsid, OrvexClassCreator creator)
{
    std::lock_guard<std::mutex> guard(TableLock());
    auto &table = Table();
    for (auto it = table.begin(); it != table.end(); ++it)
        if (IsEqualGUID(it->clsid, rclsid))
        {
            // A null creator withdraws the class and any other replaces the old one, so the table
            // holds at most one row per CLSID.
            if (creator == nullptr)
                table.erase(it);
            else
                it->creator = creator;
            // The loop must end here, because erase has invalidated the iterator.
            return;
        }
    if (creator != nullptr)
        table.push_back({rclsid, creator});
}

extern "C" ORVEX_PLATFORM_API HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown *pUnkOuter, DWORD dwClsContext,
                                                       REFIID riid, void **ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    if (pUnkOuter != nullptr)
        return CLASS_E_NOAGGREGATION;
    if ((dwClsContext & CLSCTX_INPROC_SERVER) == 0)
        return REGDB_E_CLASSNOTREG;
    OrvexClassCreator creator = nullptr;
    {
        std::lock_guard<std::mutex> guard(TableLock());
        for (const ClassRow &row : Table())
            if (IsEqualGUID(row.clsid, rclsid))
                creator = row.creator;
    }
    // The creator runs after the lock is released, so it may itself create or register classes
    // without deadlocking on the non-recursive mutex.
    return creator != nullptr ? creator(riid, ppv) : REGDB_E_CLASSNOTREG;
}
