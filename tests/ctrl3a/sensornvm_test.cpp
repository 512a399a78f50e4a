#include "ctrl3a/SensorNvm.h"

#include "ulo/nvm/ka_nvm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
std::vector<BYTE> FixedBlock(bool slot0, bool slot1, bool slot2)
{
    std::vector<BYTE> data(kSensorNvmFixedSize, 0);
    const UINT16 ids[4] = {0x1111, 0x2222, 0x3333, 0x4444};
    memcpy(data.data() + 5, ids, sizeof(ids));
    const UINT32 markers[3] = {320, 368, 416};
    const bool valid[3] = {slot0, slot1, slot2};
    for (int i = 0; i < 3; ++i)
        if (valid[i])
            data[markers[i]] = data[markers[i] + 1] = 1;
    for (int s = 0; s < 2; ++s)
    {
        BYTE *slot = data.data() + 336 + 48 * s;
        slot[0] = static_cast<BYTE>(1 + s); // header bytes: the parsed record's version
        slot[1] = 0;
        const INT16 af[4] = {static_cast<INT16>(100 + s), 400, 120, 380};
        memcpy(slot + 2, af, sizeof(af));
        slot[10] = 50;
        slot[11] = 60;
        slot[12] = 70;
        slot[13] = 80;
        for (int k = 14; k < 30; k += 2)
        {
            const UINT16 v = 500; // within the parser's 5 % to 95 % of 1023
            memcpy(slot + k, &v, 2);
        }
    }
    return data;
}

void Hold(CSensorNvm &nvm, const std::vector<BYTE> &data)
{
    EXPECT_TRUE(nvm.Assign(data.data(), static_cast<UINT32>(data.size())));
}

TEST(CSensorNvm, BufferAndSize)
{
    CSensorNvm nvm;
    EXPECT_EQ(nvm.GetSize(), 4u);
    BYTE *buffer = nvm.Allocate(10);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(nvm.GetSize(), 14u);
    EXPECT_EQ(buffer[13], 0);
    EXPECT_FALSE(nvm.Assign(nullptr, 3));
    EXPECT_FALSE(nvm.Assign(buffer, 0));
    EXPECT_EQ(nvm.GetSize(), 14u);
    CSensorNvm empty;
    EXPECT_EQ(empty.Parse(ORVEX_MODULE_FIXED_NVM, "QHWX9001"), E_POINTER);
    EXPECT_EQ(empty.ParseFixedLayout(), E_POINTER);
    EXPECT_EQ(nvm.ConvertSlot(buffer, 31), E_INVALIDARG);
}

TEST(CSensorNvm, FixedLayoutSlots)
{
    struct Case
    {
        const char *what;
        bool slots[3];
        int converted; // the slot serialised, or -1 when the data stays
    } cases[] = {
        {"slot 0 only", {true, false, false}, 0},
        {"slots 0 and 1", {true, true, false}, 1},
        {"all three markers", {true, true, true}, -1},
        {"no valid slot", {false, true, false}, -1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<BYTE> data = FixedBlock(c.slots[0], c.slots[1], c.slots[2]);
        CSensorNvm nvm;
        Hold(nvm, data);
        ASSERT_EQ(nvm.Parse(ORVEX_MODULE_FIXED_NVM, "QHWX9001"), S_OK);
        if (c.converted < 0)
        {
            ASSERT_EQ(nvm.GetDataSize(), data.size());
            EXPECT_EQ(memcmp(nvm.GetData(), data.data(), data.size()), 0);
            if (!c.slots[0])
            {
                EXPECT_EQ(nvm.GetIdentification()[0], 0x1111);
                EXPECT_EQ(nvm.GetIdentification()[3], 0x4444);
            }
            continue;
        }
        EXPECT_EQ(nvm.GetIdentification()[0], 100 + c.converted);
        EXPECT_EQ(nvm.GetIdentification()[1], 400);
        const ka_binary_data binary{const_cast<BYTE *>(nvm.GetData()), nvm.GetDataSize()};
        ka_nvm *parsed = nullptr;
        ASSERT_EQ(ka_nvm_parse(&binary, &parsed), 0);
        EXPECT_EQ(parsed->num_lights, 2);
        EXPECT_EQ(parsed->vcm_af_near[0], 100 + c.converted);
        EXPECT_EQ(parsed->cie_y[1], 80);
        ka_nvm_free(parsed);
    }
    // Another size of that module is left as it is.
    std::vector<BYTE> other(500, 7);
    CSensorNvm nvm;
    Hold(nvm, other);
    EXPECT_EQ(nvm.Parse(ORVEX_MODULE_FIXED_NVM, "qhwx9001"), S_OK);
    EXPECT_EQ(nvm.GetDataSize(), 500u);
}

TEST(CSensorNvm, OtherModulesGoThroughTheConverter)
{
    // On hardware "QHWX0070" the fixed-layout module's block is the converter's, which does not take it as the
    // local path would.
    const std::vector<BYTE> data = FixedBlock(true, false, false);
    CSensorNvm nvm;
    Hold(nvm, data);
    const HRESULT hr = nvm.Parse(ORVEX_MODULE_FIXED_NVM, "qhwx0070");
    if (SUCCEEDED(hr))
    {
        ASSERT_NE(nvm.GetData(), nullptr);
        const ka_binary_data binary{const_cast<BYTE *>(nvm.GetData()), nvm.GetDataSize()};
        ka_nvm *parsed = nullptr;
        if (ka_nvm_parse(&binary, &parsed) == 0)
        {
            EXPECT_NE(parsed->vcm_af_near != nullptr ? parsed->vcm_af_near[0] : -1, 100);
            ka_nvm_free(parsed);
        }
    }
    else
    {
        EXPECT_EQ(hr, E_FAIL);
        EXPECT_EQ(nvm.GetBuffer(), nullptr);
    }

    // The simulated module's NVM is in the standard layout already: the converter keeps it.
    std::ifstream in(std::string(ORVEX_BINARY_DIR) + "/sim/data/nvm/SIMMOD01_nvm_v1.bin", std::ios::binary);
    const std::vector<BYTE> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(image.empty());
    CSensorNvm sim;
    Hold(sim, image);
    const GUID none = {};
    ASSERT_EQ(sim.Parse(none, "QHWX9001"), S_OK);
    ASSERT_EQ(sim.GetDataSize(), image.size());
    EXPECT_EQ(memcmp(sim.GetData(), image.data(), image.size()), 0);
}
} // namespace
