#include "core/Factory.h"

#include <gtest/gtest.h>

using namespace KIV::Core;

namespace
{

struct Harvest
{
    int wheat = 3;
};

// Counts its releases instead of deleting itself, so a test can see them.
class CountingInstancer : public Instancer
{
public:
    void* InstanceObject() override { return new Harvest; }
    void Release() override { ++releases; }
    int releases = 0;
};

}

TEST(Factory, UsageExample)
{
    Factory::RegisterType("FactoryHarvest", new InstancerGeneric<Harvest>());
    Harvest* harvest = Factory::Create<Harvest>("FactoryHarvest");
    ASSERT_NE(harvest, nullptr);
    EXPECT_EQ(harvest->wheat, 3);
    delete harvest;
    EXPECT_EQ(Factory::Create<Harvest>("NoSuchClass"), nullptr);
    Factory::RegisterType("FactoryHarvest", nullptr);
    EXPECT_EQ(Factory::Create<Harvest>("FactoryHarvest"), nullptr);
}

TEST(Factory, ASecondInstancerReleasesTheFirst)
{
    CountingInstancer first;
    CountingInstancer second;
    Factory::RegisterType("FactoryCounted", &first);
    Factory::RegisterType("FactoryCounted", &second);
    EXPECT_EQ(first.releases, 1);
    EXPECT_EQ(second.releases, 0);

    // The same instancer again: releasing it would leave the factory holding a dead one.
    Factory::RegisterType("FactoryCounted", &second);
    EXPECT_EQ(second.releases, 0);
    delete Factory::Create<Harvest>("FactoryCounted");

    Factory::RegisterType("FactoryCounted", nullptr);  // removes the name, releasing it
    EXPECT_EQ(second.releases, 1);
    EXPECT_EQ(first.releases, 1);
}
