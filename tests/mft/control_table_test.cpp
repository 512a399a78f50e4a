// The transform's 3A control function table property, on a transform initialised against the simulated driver.
#include "ctrl3a/AdvCI3A.h"
#include "features/AdvCIExtControl.h"
#include "features/AdvCIFeatures.h"
#include "mft_simfixture.h"

#include <cstring>

namespace
{

class ControlTableTest : public SimInitTest
{
  protected:
    void SetUp() override
    {
        SimInitTest::SetUp();
        RegisterAdvCIFeatures();
        ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
        ASSERT_NE(nullptr, m_mft->Get3AController());
    }
    HRESULT Table(ULONG id, ULONG flags, void *data, ULONG length, ULONG *returned)
    {
        KSPROPERTY property{};
        property.Set = KSPROPSETID_Orvex3AControlTable;
        property.Id = id;
        property.Flags = flags;
        return m_mft->KsProperty(&property, sizeof(property), data, length, returned);
    }
};

TEST_F(ControlTableTest, TheTableReachesTheControllersControls)
{
    ULONG returned = 0;
    EXPECT_EQ(Table(0, KSPROPERTY_TYPE_GET, nullptr, 0, &returned), static_cast<HRESULT>(0x800700EA));
    EXPECT_EQ(returned, 168u);
    EXPECT_EQ(Table(0, KSPROPERTY_TYPE_SET, nullptr, 0, &returned), E_INVALIDARG);
    Ci3AControlFunctionTable table{};
    ASSERT_EQ(Table(0, KSPROPERTY_TYPE_GET, &table, sizeof(table), &returned), S_OK);
    EXPECT_EQ(returned, 168u);
    ASSERT_NE(table.context, nullptr);
    // The entries act on the transform's own controller.
    ASSERT_EQ(table.SetExposureCompensation(table.context, 1.0f), S_OK);
    float ev = 0;
    ASSERT_EQ(m_mft->Get3AController()->GetExposureCompensation(&ev), S_OK);
    EXPECT_EQ(ev, 1.0f);
    ASSERT_EQ(table.SetAwbLock(table.context, 1), S_OK);
    UINT32 lock = 0;
    ASSERT_EQ(m_mft->Get3AController()->GetAwbLock(&lock), S_OK);
    EXPECT_EQ(lock, 1u);
}

} // namespace
