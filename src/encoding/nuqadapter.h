// Graphics adapter probe of the media dispatcher: which adapter a hardware request means, through which
// Direct3D interface it answers and its PCI ids; and the adapter ordering of the adapter queries.
#pragma once

#include "encoding/nuqvector.h"

#include <platform/d3d9.h>
#include <platform/dxgi.h>
#include <platform/nuqruntime.h>

namespace Nuq
{

// One probe of one adapter through one graphics API, whose system library it loads.
class DXDevice
{
  public:
    DXDevice() = default;
    DXDevice(const DXDevice &) = delete;
    DXDevice &operator=(const DXDevice &) = delete;
    virtual ~DXDevice();
    virtual bool Init(UINT32 adapterNum) = 0;
    virtual void Close();

    UINT32 GetAdapterCount() const
    {
        return m_numAdapters;
    }
    UINT32 GetVendorID() const
    {
        return m_vendorID;
    }
    UINT32 GetDeviceID() const
    {
        return m_deviceID;
    }
    UINT64 GetDriverVersion() const
    {
        return m_driverVersion;
    }
    UINT64 GetLUID() const
    {
        return m_luid;
    }

  protected:
    bool LoadDLLModule(const WCHAR *name);
    void UnloadDLLModule();

    HMODULE m_hModule = nullptr;
    UINT32 m_numAdapters = 0;
    UINT32 m_vendorID = 0;
    UINT32 m_deviceID = 0;
    UINT64 m_driverVersion = 0;
    UINT64 m_luid = 0;
};

// Direct3D 9 is not part of every system: without "d3d9.dll" (or its creation entry) the probe answers false.
class D3D9Device : public DXDevice
{
  public:
    ~D3D9Device() override;
    bool Init(UINT32 adapterNum) override;
    void Close() override;

  private:
    IDirect3D9 *m_pD3D9 = nullptr;
    IDirect3D9Ex *m_pD3D9Ex = nullptr;
};

class DXGI1Device : public DXDevice
{
  public:
    ~DXGI1Device() override;
    bool Init(UINT32 adapterNum) override;
    void Close() override;

  private:
    IDXGIFactory1 *m_pDXGIFactory1 = nullptr;
    IDXGIAdapter1 *m_pDXGIAdapter1 = nullptr;
};

// The identity of one probed adapter, handed to the library search.
class AdapterProbe
{
  public:
    bool InitD3D9(UINT32 adapterNum);
    bool InitDXGI1(UINT32 adapterNum);

    UINT32 GetAdapterCount() const
    {
        return m_numAdapters;
    }
    UINT32 GetVendorID() const
    {
        return m_vendorID;
    }
    UINT32 GetDeviceID() const
    {
        return m_deviceID;
    }
    UINT64 GetDriverVersion() const
    {
        return m_driverVersion;
    }

  private:
    void Reset();

    UINT32 m_numAdapters = 0;
    UINT32 m_vendorID = 0;
    UINT32 m_deviceID = 0;
    UINT64 m_driverVersion = 0;
};

// Resolves the interface (0x100 becomes 0x200 or 0x300) and reports the adapter's ids: 0, -2 or -3.
nuqStatus ProbeAdapter(UINT32 adapterNum, UINT32 *implInterface, UINT32 *vendorID, UINT32 *deviceID);

// Identifies adapter adapterNum through Direct3D 9, else DXGI; false when neither knows it.
bool IdentifyAdapter(UINT32 adapterNum, AdapterProbe &probe);

nuqStatus CountAdapters(UINT32 *count);

// Opens a session on every adapter of the maker and lists those whose runtime offers the component asked for
// (every one without a query): -9 when none does, 7 when the list was too short.
nuqStatus ListAdapters(const nuqComponentInfo *query, nuqAdaptersInfo *list);

// Opens a session on every adapter of the maker and lists those whose runtime reads the stream's header and
// decodes what it describes, in the type order: -2 for a null argument, -9 when none does, 7 when the list was too
// short; a runtime that answers a header failure other than "unsupported" ends the query with it.
nuqStatus ListDecodeAdapters(nuqBitstream *bitstream, UINT32 codecId, nuqAdaptersInfo *list);

// Orders of the adapter queries (true when a goes before b); both are strict weak orders.
bool PreferAdapterType(const nuqAdapterInfo &a, const nuqAdapterInfo &b);
bool PreferForHevcEncode(const nuqAdapterInfo &a, const nuqAdapterInfo &b);

// Appends one adapter record to a query's list of found adapters (std::bad_alloc when it cannot grow).
void AppendAdapter(NuqVector<nuqAdapterInfo> &found, const nuqAdapterInfo &info);

// Sorts the found records (with the HEVC order when hevc, the type order when sort) and copies what fits:
// -9 when none was found, 7 when more were found than fit, else 0.
nuqStatus SortAndCopyAdapters(nuqAdapterInfo *found, UINT32 numFound, nuqAdaptersInfo *list, bool sort, bool hevc);

} // namespace Nuq
