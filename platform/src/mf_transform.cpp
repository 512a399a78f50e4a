// Process-local transform registration and enumeration.
#include "mf_attributes_impl.h"

#include <mutex>
#include <string>

using namespace orvex::mf;

namespace
{

struct Registration
{
    ComPtr<IClassFactory> factory;
    GUID category;
    std::wstring name;
    UINT32 flags;
    std::vector<MFT_REGISTER_TYPE_INFO> inputTypes;
    std::vector<MFT_REGISTER_TYPE_INFO> outputTypes;
};

std::mutex g_lock;
std::vector<Registration> g_registrations;

bool TypeMatches(const std::vector<MFT_REGISTER_TYPE_INFO> &types, const MFT_REGISTER_TYPE_INFO *filter)
{
    if (filter == nullptr)
        return true;
    for (const auto &type : types)
    {
        if (type.guidMajorType == filter->guidMajorType &&
            (filter->guidSubtype == GUID_NULL || type.guidSubtype == filter->guidSubtype))
            return true;
    }
    return false;
}

// A transform is of one kind (hardware, else asynchronous, else synchronous) and is found only when the
// caller asks for that kind.
bool KindMatches(UINT32 registered, UINT32 requested)
{
    if ((registered & MFT_ENUM_FLAG_HARDWARE) != 0)
        return (requested & MFT_ENUM_FLAG_HARDWARE) != 0;
    if ((registered & MFT_ENUM_FLAG_FIELDOFUSE) != 0)
        return (requested & MFT_ENUM_FLAG_FIELDOFUSE) != 0;
    if ((registered & MFT_ENUM_FLAG_ASYNCMFT) != 0)
        return (requested & MFT_ENUM_FLAG_ASYNCMFT) != 0;
    return (requested & MFT_ENUM_FLAG_SYNCMFT) != 0;
}

class CActivate final : public AttributesImpl<IMFActivate>
{
  public:
    explicit CActivate(IClassFactory *factory) : m_factory(factory)
    {
    }

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        return QueryInterfaces<IMFActivate, IMFAttributes>(this, riid, ppv);
    }

    STDMETHODIMP ActivateObject(REFIID riid, void **ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_object)
        {
            HRESULT hr =
                m_factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void **>(m_object.GetAddressOf()));
            if (FAILED(hr))
                return hr;
        }
        return m_object->QueryInterface(riid, ppv);
    }

    STDMETHODIMP ShutdownObject() override
    {
        ComPtr<IUnknown> object;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            object.Swap(m_object);
        }
        ComPtr<IMFShutdown> shutdown;
        if (object && SUCCEEDED(object.As(&shutdown)))
            shutdown->Shutdown();
        return S_OK;
    }

    STDMETHODIMP DetachObject() override
    {
        ComPtr<IUnknown> object;
        std::lock_guard<std::mutex> guard(m_lock);
        object.Swap(m_object);
        return S_OK;
    }

  private:
    ComPtr<IClassFactory> m_factory;
    std::mutex m_lock;
    ComPtr<IUnknown> m_object;
};

} // namespace

extern "C" HRESULT MFTRegisterLocal(IClassFactory *pClassFactory, REFGUID guidCategory, LPCWSTR pszName, UINT32 Flags,
                                    UINT32 cInputTypes, const MFT_REGISTER_TYPE_INFO *pInputTypes, UINT32 cOutputTypes,
                                    const MFT_REGISTER_TYPE_INFO *pOutputTypes)
{
    if (pClassFactory == nullptr || (cInputTypes != 0 && pInputTypes == nullptr) ||
        (cOutputTypes != 0 && pOutputTypes == nullptr))
        return E_INVALIDARG;
    try
    {
        Registration registration{pClassFactory,
                                  guidCategory,
                                  pszName != nullptr ? pszName : L"",
                                  Flags,
                                  std::vector<MFT_REGISTER_TYPE_INFO>(pInputTypes, pInputTypes + cInputTypes),
                                  std::vector<MFT_REGISTER_TYPE_INFO>(pOutputTypes, pOutputTypes + cOutputTypes)};
        std::lock_guard<std::mutex> guard(g_lock);
        g_registrations.push_back(std::move(registration));
    }
    catch (const std::exception &)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

extern "C" HRESULT MFTUnregisterLocal(IClassFactory *pClassFactory)
{
    std::vector<Registration> removed;
    std::lock_guard<std::mutex> guard(g_lock);
    for (auto it = g_registrations.begin(); it != g_registrations.end();)
    {
        if (pClassFactory == nullptr || it->factory.Get() == pClassFactory)
        {
            removed.push_back(std::move(*it));
            it = g_registrations.erase(it);
        }
        else
            ++it;
    }
    return removed.empty() ? MF_E_NOT_FOUND : S_OK;
}

extern "C" HRESULT MFTEnumEx(GUID guidCategory, UINT32 Flags, const MFT_REGISTER_TYPE_INFO *pInputType,
                             const MFT_REGISTER_TYPE_INFO *pOutputType, IMFActivate ***pppMFTActivate,
                             UINT32 *pnumMFTActivate)
{
    if (pppMFTActivate == nullptr || pnumMFTActivate == nullptr)
        return E_POINTER;
    *pppMFTActivate = nullptr;
    *pnumMFTActivate = 0;
    if (Flags == 0)
        Flags = MFT_ENUM_FLAG_SYNCMFT | MFT_ENUM_FLAG_LOCALMFT | MFT_ENUM_FLAG_SORTANDFILTER;

    std::vector<ComPtr<IMFActivate>> found;
    try
    {
        std::lock_guard<std::mutex> guard(g_lock);
        for (const auto &registration : g_registrations)
        {
            if (registration.category != guidCategory || !KindMatches(registration.flags, Flags) ||
                !TypeMatches(registration.inputTypes, pInputType) ||
                !TypeMatches(registration.outputTypes, pOutputType))
                continue;
            ComPtr<IMFActivate> activate;
            activate.Attach(new (std::nothrow) CActivate(registration.factory.Get()));
            if (!activate)
                return E_OUTOFMEMORY;
            activate->SetString(MFT_FRIENDLY_NAME_Attribute, registration.name.c_str());
            activate->SetUINT32(MFT_ENUM_TRANSFORM_FLAGS_Attribute, registration.flags);
            found.push_back(activate);
        }
    }
    catch (const std::exception &)
    {
        return E_OUTOFMEMORY;
    }
    if (found.empty())
        return S_OK;
    auto **array = static_cast<IMFActivate **>(CoTaskMemAlloc(found.size() * sizeof(IMFActivate *)));
    if (array == nullptr)
        return E_OUTOFMEMORY;
    for (size_t i = 0; i < found.size(); i++)
        array[i] = found[i].Detach();
    *pppMFTActivate = array;
    *pnumMFTActivate = static_cast<UINT32>(found.size());
    return S_OK;
}
