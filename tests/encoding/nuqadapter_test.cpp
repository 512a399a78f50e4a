/*
 * Checks how display adapters are identified, counted and ordered. The probe tests load three
 * adapters into the simulated registry and read them back through Direct3D 9, DXGI and the
 * ProbeAdapter and CountAdapters calls that sit above them. Several reuse one probe object on
 * purpose, to show that a new Init replaces or clears what the previous one found. The ordering
 * test needs no registry: it builds adapter records by hand and checks the comparison functions
 * first, then the sort and copy that fills a caller's list.
 */
#include "encoding/nuqadapter.h"

#include "nuq_fixture.h"

#include <vector>

namespace
{

// The tests expect indexes that differ from the load order: 0 and 1 are the two 7E3D devices, 2 is
// the 8086 one, and 3 is past the end.
class AdapterProbeTest : public NuqRegistry
{
  protected:
    void SetUp() override
    {
        NuqRegistry::SetUp();
        Load(SimAdapter() + Adapter("VEN_8086&DEV_4680\\0", "0001", "\"DriverVersion\"=\"31.0.101.5000\"\r\n") +
             Adapter("VEN_7E3D&DEV_0002\\1", "0002"));
    }
};

// Direct3D 9 identifiers report vendor and device ids 0 while one lives, as some drivers' do.
struct HiddenDirect3D9Ids
{
    HiddenDirect3D9Ids()
    {
        OrvexD3D9HideAdapterIds(TRUE);
    }
    // Clearing the switch in a destructor restores the ids even when an ASSERT leaves the test
    // early.
    ~HiddenDirect3D9Ids()
    {
        OrvexD3D9HideAdapterIds(FALSE);
    }
};

// Four 16-bit fields, highest first: 31, 0, 101 and 5000. The zero second field would sit at bit
// 32 and is left out.
constexpr UINT64 kVersion31_0_101_5000 = (31ull << 48) | (101ull << 16) | 5000;

TEST_F(AdapterProbeTest, ProbeResolvesTheInterfaceAndReportsTheIds)
{
    struct Case
    {
        UINT32 adapter, interfaceIn;
        nuqStatus status;
        UINT32 interfaceOut, vendor, device;
    };
    // Interface 0x100 resolves to 0x200, while 0x200 and 0x300 stay as asked. The 0x10000 bit
    // survives with 0x10300 and 0x10200, but 0x10100 comes back as plain 0x200. On failure
    // (adapter 3, or interfaces 0x400 and 0) the status is -3, the interface is unchanged and both
    // ids are 0.
    const Case cases[] = {
        {0, 0x100, 0, 0x200, 0x7E3D, 0x0001},  {1, 0x100, 0, 0x200, 0x7E3D, 0x0002},
        {2, 0x300, 0, 0x300, 0x8086, 0x4680},  {2, 0x200, 0, 0x200, 0x8086, 0x4680},
        {3, 0x100, -3, 0x100, 0, 0},           {3, 0x300, -3, 0x300, 0, 0},
        {3, 0x200, -3, 0x200, 0, 0},           {0, 0x10300, 0, 0x10300, 0x7E3D, 0x1},
        {0, 0x10200, 0, 0x10200, 0x7E3D, 0x1}, {0, 0x10100, 0, 0x200, 0x7E3D, 0x1},
        {0, 0x400, -3, 0x400, 0, 0},           {0, 0, -3, 0, 0, 0},
    };
    for (const Case &c : cases)
    {
        UINT32 iface = c.interfaceIn, vendor = 0, device = 0;
        EXPECT_EQ(Nuq::ProbeAdapter(c.adapter, &iface, &vendor, &device), c.status)
            << c.adapter << " " << c.interfaceIn;
        EXPECT_EQ(iface, c.interfaceOut) << c.adapter << " " << c.interfaceIn;
        EXPECT_EQ(vendor, c.vendor) << c.adapter;
        EXPECT_EQ(device, c.device) << c.adapter;
    }
    // The interface pointer is required; the vendor and device pointers are optional, as the call
    // after it shows.
    EXPECT_EQ(Nuq::ProbeAdapter(0, nullptr, nullptr, nullptr), -2);
    UINT32 iface = 0x300;
    EXPECT_EQ(Nuq::ProbeAdapter(0, &iface, nullptr, nullptr), 0);
}

TEST_F(AdapterProbeTest, ProbesIdentifyThroughEitherInterfaceAndCountOnlyTheMakersAdapters)
{
    Nuq::AdapterProbe probe;
    EXPECT_TRUE(probe.InitD3D9(0));
    EXPECT_EQ(probe.GetAdapterCount(), 3u);
    EXPECT_EQ(probe.GetVendorID(), 0x7E3Du);
    // A failed Init must also wipe the ids of adapter 0 that the same probe held until now.
    EXPECT_FALSE(probe.InitD3D9(3));
    EXPECT_EQ(probe.GetVendorID(), 0u);
    EXPECT_TRUE(probe.InitDXGI1(1));
    EXPECT_EQ(probe.GetVendorID(), 0x7E3Du);
    EXPECT_EQ(probe.GetAdapterCount(), 0u); // the DXGI probe does not count
    EXPECT_TRUE(Nuq::IdentifyAdapter(2, probe));
    EXPECT_EQ(probe.GetVendorID(), 0x8086u);
    EXPECT_FALSE(Nuq::IdentifyAdapter(3, probe));
    EXPECT_EQ(probe.GetVendorID(), 0u);
    // Starts at a value the call cannot return here, so a count that was never written would show.
    UINT32 count = 9;
    EXPECT_EQ(Nuq::CountAdapters(&count), 0);
    // Two of the three adapters count, as the 8086 one is passed over. Marking one 7E3D device
    // absent then lowers the count to 1.
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(Nuq::CountAdapters(nullptr), -2);
    OrvexDeviceSetPresent(L"PCI\\VEN_7E3D&DEV_0002\\1", FALSE);
    EXPECT_EQ(Nuq::CountAdapters(&count), 0);
    EXPECT_EQ(count, 1u);
}

// The Direct3D 9 identifier gives the ids and the driver version; DXGI gives no driver version.
TEST_F(AdapterProbeTest, TheDirect3D9ProbeCarriesTheDriverVersion)
{
    Nuq::AdapterProbe probe;
    ASSERT_TRUE(probe.InitD3D9(2));
    EXPECT_EQ(probe.GetDriverVersion(), kVersion31_0_101_5000);
    ASSERT_TRUE(probe.InitD3D9(0));
    EXPECT_EQ(probe.GetDriverVersion(), 0u); // no version in its driver key
    // Loads a nonzero version first, so the 0 after InitDXGI1 proves that it was cleared.
    ASSERT_TRUE(probe.InitD3D9(2));
    ASSERT_TRUE(probe.InitDXGI1(2));
    EXPECT_EQ(probe.GetDriverVersion(), 0u);
    Nuq::D3D9Device d3d9;
    ASSERT_TRUE(d3d9.Init(2));
    EXPECT_EQ(d3d9.GetAdapterCount(), 3u);
    EXPECT_EQ(d3d9.GetDriverVersion(), kVersion31_0_101_5000);
    EXPECT_FALSE(d3d9.Init(3));
    EXPECT_EQ(d3d9.GetVendorID(), 0u);
}

// A Direct3D 9 identifier without ids takes them (and the driver version, which DXGI leaves 0) from the DXGI
// adapter of the same LUID.
TEST_F(AdapterProbeTest, ADirect3D9AdapterWithoutIdsTakesThemFromItsDxgiTwin)
{
    HiddenDirect3D9Ids hidden;
    Nuq::D3D9Device d3d9;
    ASSERT_TRUE(d3d9.Init(2));
    // The bare device shows the hidden ids as 0 yet still has its version and LUID. The LUID is
    // what lets the probe below find the DXGI adapter.
    EXPECT_EQ(d3d9.GetVendorID(), 0u);
    EXPECT_EQ(d3d9.GetDriverVersion(), kVersion31_0_101_5000);
    EXPECT_NE(d3d9.GetLUID(), 0u);
    Nuq::AdapterProbe probe;
    EXPECT_TRUE(probe.InitD3D9(2));
    // The count still comes from Direct3D 9, although ids and version now come from DXGI.
    EXPECT_EQ(probe.GetAdapterCount(), 3u);
    EXPECT_EQ(probe.GetVendorID(), 0x8086u);
    EXPECT_EQ(probe.GetDeviceID(), 0x4680u);
    EXPECT_EQ(probe.GetDriverVersion(), 0u);
    EXPECT_TRUE(probe.InitD3D9(1));
    EXPECT_EQ(probe.GetVendorID(), 0x7E3Du);
    EXPECT_EQ(probe.GetDeviceID(), 0x0002u);
    UINT32 iface = 0x100, vendor = 0, device = 0;
    EXPECT_EQ(Nuq::ProbeAdapter(0, &iface, &vendor, &device), 0);
    EXPECT_EQ(iface, 0x200u);
    EXPECT_EQ(vendor, 0x7E3Du);
    d3d9.Close();
    EXPECT_EQ(d3d9.GetLUID(), 0u);
    EXPECT_EQ(d3d9.GetAdapterCount(), 0u);
}

// The number plays no part in what is compared; it tags a record so its place can be followed
// through a sort.
nuqAdapterInfo Info(UINT16 code, UINT16 type, UINT32 number)
{
    nuqAdapterInfo info = {};
    info.Platform.CodeName = code;
    info.Platform.MediaAdapterType = type;
    info.Number = number;
    return info;
}

std::vector<UINT32> Numbers(const std::vector<nuqAdapterInfo> &v)
{
    std::vector<UINT32> n;
    for (const auto &i : v)
        n.push_back(i.Number);
    return n;
}

// Tries both orders on 16 records (four codes by four types), in all 4096 triples. std::sort and
// its relatives have undefined behaviour when a comparison breaks these rules, so a changed order
// function has to keep passing here.
TEST(AdapterOrder, OrdersAreStrictWeakAndSortAsDescribed)
{
    std::vector<nuqAdapterInfo> all;
    UINT32 n = 0;
    for (UINT16 code : {10, 39, 40, 60})
        for (UINT16 type : {0, 1, 2, 3})
            all.push_back(Info(code, type, n++));
    for (auto order : {&Nuq::PreferAdapterType, &Nuq::PreferForHevcEncode})
        for (const auto &a : all)
        {
            EXPECT_FALSE(order(a, a));
            for (const auto &b : all)
            {
                EXPECT_FALSE(order(a, b) && order(b, a));
                for (const auto &c : all)
                {
                    if (order(a, b) && order(b, c))
                    {
                        EXPECT_TRUE(order(a, c));
                    }
                    // Equivalence must carry over as well: if a ties with b and b with c, then a
                    // ties with c.
                    const bool abEq = !order(a, b) && !order(b, a), bcEq = !order(b, c) && !order(c, b);
                    if (abEq && bcEq)
                    {
                        EXPECT_TRUE(!order(a, c) && !order(c, a));
                    }
                }
            }
        }
    // Together these three lines fix the type order: 2 before 0 before 1.
    EXPECT_TRUE(Nuq::PreferAdapterType(Info(0, 0, 0), Info(0, 1, 0)));
    EXPECT_TRUE(Nuq::PreferAdapterType(Info(0, 2, 0), Info(0, 0, 0)));
    EXPECT_TRUE(Nuq::PreferAdapterType(Info(0, 2, 0), Info(0, 1, 0)));
    // For HEVC the code name outweighs the type, so 50 with type 1 beats 20 with type 2. Type
    // decides when the codes are equal.
    EXPECT_TRUE(Nuq::PreferForHevcEncode(Info(50, 1, 0), Info(20, 2, 0)));
    EXPECT_TRUE(Nuq::PreferForHevcEncode(Info(50, 2, 0), Info(50, 1, 0)));

    // Types 1, 2, 0, 2 carry the numbers 0 to 3. Sorted, both type 2 records lead in their input
    // order (1, 3), followed by type 0 (2) and type 1 (0).
    std::vector<nuqAdapterInfo> found = {Info(50, 1, 0), Info(50, 2, 1), Info(50, 0, 2), Info(50, 2, 3)};
    std::vector<nuqAdapterInfo> out(4);
    nuqAdaptersInfo list = {out.data(), 4, 0};
    EXPECT_EQ(Nuq::SortAndCopyAdapters(found.data(), 4, &list, true, false), 0);
    EXPECT_EQ(list.NumActual, 4u);
    EXPECT_EQ(Numbers(out), (std::vector<UINT32>{1, 3, 2, 0}));
    // Two records for one slot: the first is copied, NumActual says 1 and the status is a warning,
    // not an error. With sorting off, number 0 stays first although type 2 would otherwise lead.
    list.NumAlloc = 1;
    found = {Info(50, 1, 0), Info(50, 2, 1)};
    EXPECT_EQ(Nuq::SortAndCopyAdapters(found.data(), 2, &list, false, false), NUQ_WRN_OUT_OF_RANGE);
    EXPECT_EQ(list.NumActual, 1u);
    EXPECT_EQ(out[0].Number, 0u);
    // An empty result is an error and also resets the NumActual of 1 left by the previous call.
    EXPECT_EQ(Nuq::SortAndCopyAdapters(found.data(), 0, &list, true, false), NUQ_ERR_NOT_FOUND);
    EXPECT_EQ(list.NumActual, 0u);
}

} // namespace
