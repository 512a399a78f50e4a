// A host tuning tool's side of the live-tuning property set, for the tests that drive the live-tuning transform.
#pragma once

#include <platform/ks.h>
#include <platform/mf_transform.h>

DEFINE_GUID(kLiveTuneSet, 0x8d696b3e, 0xbd2a, 0x4604, 0xaa, 0x4e, 0x20, 0x71, 0x27, 0xaa, 0x55, 0x1a);

// The host tool: one call per property request, through the transform's own slot.
class LiveTuneTool
{
  public:
    explicit LiveTuneTool(IMFDeviceTransform2 *transform) : m_transform(transform)
    {
    }
    HRESULT Call(ULONG id, ULONG flags, void *data, ULONG length, ULONG *returned = nullptr)
    {
        KSPROPERTY p = {};
        p.Set = kLiveTuneSet;
        p.Id = id;
        p.Flags = flags;
        ULONG bytes = 0xDEAD;
        const HRESULT hr =
            m_transform->HandleLiveTuneProperty(&p, sizeof(p), data, length, returned != nullptr ? returned : &bytes);
        return hr;
    }
    HRESULT Word(ULONG id, ULONG flags, UINT32 *value, ULONG *returned = nullptr)
    {
        return Call(id, flags, value, sizeof(UINT32), returned);
    }

  private:
    IMFDeviceTransform2 *m_transform;
};
