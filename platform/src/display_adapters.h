// The display adapters both graphics APIs of the stand-in report: the present display-class devices of the device
// tree ("PCI\VEN_vvvv&DEV_dddd\..."), in the order the Configuration Manager lists them, each with the vendor and
// device ids of its instance id and a LUID made from its position.
#pragma once

#include <platform/dxgi.h>

#include <string>
#include <vector>

namespace orvex::display
{

struct AdapterRecord
{
    std::wstring instanceId;
    UINT vendorId = 0;
    UINT deviceId = 0;
    LUID luid = {};
};

std::vector<AdapterRecord> ListDisplayAdapters();

} // namespace orvex::display
