// A PSYS device that answers open, close, the capabilities and the manifests it is given; every other request
// is refused. The pipe tests and the device-answers fuzz target serve the program-group factory through it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include <platform/com.h>
#include <platform/ks.h>

#include "cipr/ka_cipr_device.h"

// Lifetime goes by the reference count alone: constructor and destructor are private, so an
// instance comes from Create and ends in the last Release.
class ManifestDevice final : public IKsControl
{
  public:
    struct Manifest
    {
        // May differ in length from reported_size, which lets a test describe a device whose
        // stated size and data disagree.
        std::vector<uint8_t> bytes;
        uint32_t reported_size; // what the device says the manifest's size is; 0 refuses the index
    };

    static ComPtr<ManifestDevice> Create(std::vector<Manifest> manifests, uint32_t count)
    {
        ComPtr<ManifestDevice> device;
        // Attach takes over the reference the object is born with. Adding another here would keep
        // the count from reaching zero.
        device.Attach(new ManifestDevice(std::move(manifests), count));
        return device;
    }

    STDMETHOD(QueryInterface)(REFIID riid, void **object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IKsControl))
        {
            *object = static_cast<IKsControl *>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override
    {
        return ++m_references;
    }
    STDMETHOD_(ULONG, Release)() override
    {
        // Held in a local because the member no longer exists once the object has deleted itself.
        ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }
    STDMETHOD(KsProperty)(PKSPROPERTY, ULONG, LPVOID, ULONG, ULONG *) override
    {
        return E_NOTIMPL;
    }
    STDMETHOD(KsEvent)(PKSEVENT, ULONG, LPVOID, ULONG, ULONG *) override
    {
        return E_NOTIMPL;
    }
    STDMETHOD(KsMethod)(PKSMETHOD method, ULONG, LPVOID data, ULONG size, ULONG *returned) override
    {
        if (method == nullptr || data == nullptr || size != KA_CIPR_REQUEST_BLOCK_SIZE ||
            !IsEqualGUID(method->Set, KA_CIPR_PSYS_METHOD_SET))
            return E_INVALIDARG;
        uint8_t *argument = static_cast<uint8_t *>(data) + KA_CIPR_REQUEST_ARGUMENT_OFFSET;
        // Set before the request is looked at, so refused requests report the full size too.
        if (returned != nullptr)
            *returned = size;
        switch (method->Id)
        {
        case 12: { // open
            // Counts up from 0x7A000, so successive opens get different handles.
            uint64_t fd = m_next_fd++;
            std::memcpy(argument, &fd, sizeof(fd));
            return S_OK;
        }
        case 13: // close
            return S_OK;
        case 1: // capabilities
            std::memset(argument, 0, 60);
            // Fills the last four of the 60 bytes. The count is the one given to Create, not the
            // length of m_manifests, so the two can differ.
            std::memcpy(argument + 56, &m_count, sizeof(m_count));
            return S_OK;
        case 10: { // manifest
            // Index and address are read at 28 and 32; the size goes back at 24.
            uint32_t index = 0;
            uint64_t address = 0;
            std::memcpy(&index, argument + 28, sizeof(index));
            std::memcpy(&address, argument + 32, sizeof(address));
            if (index >= m_manifests.size() || m_manifests[index].reported_size == 0)
                return E_INVALIDARG;
            const Manifest &manifest = m_manifests[index];
            std::memcpy(argument + 24, &manifest.reported_size, sizeof(manifest.reported_size));
            // A zero address asks for the size alone; a caller can then allocate and ask again.
            // The copy takes the smaller length: 100 bytes reported as 40 copy 40, and reported as
            // 200 copy 100, leaving the rest of the caller's memory untouched.
            if (address != 0)
                std::memcpy(reinterpret_cast<void *>(static_cast<uintptr_t>(address)), manifest.bytes.data(),
                            std::min<size_t>(manifest.bytes.size(), manifest.reported_size));
            return S_OK;
        }
        default:
            return E_NOTIMPL;
        }
    }

  private:
    ManifestDevice(std::vector<Manifest> manifests, uint32_t count) : m_manifests(std::move(manifests)), m_count(count)
    {
    }
    ~ManifestDevice() = default;

    ULONG m_references = 1;
    std::vector<Manifest> m_manifests;
    uint32_t m_count;
    uint64_t m_next_fd = 0x7A000;
};
