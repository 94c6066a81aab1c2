// The star field: its 101 layers as the core's generator lays them out, the spin they share
// the frame time of, and a field whose pictures are missing.
#include "game/ui/Background.h"
#include "game/tests/gl/DisplayHost.h"

#include "core/Math.h"
#include "core/tests/LogCapture.h"
#include "core/tests/TemporaryFolder.h"
#include "render/TextureStatic.h"
#include "system/OSLayer.h"

#include <filesystem>
#include <vector>

using KIV::Core::Vector3;

namespace
{

double now = 0.0;
double Now()
{
    return now;
}

// Runs in a folder whose data/sprites/ holds the built star pictures, or nothing.
class StarField : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous = std::filesystem::current_path();
        ASSERT_TRUE(temporary.IsValid());
        root = temporary.Path();
        std::filesystem::create_directories(root / "data" / "sprites");
        std::filesystem::current_path(root);
        KIV::System::OSLayer::SetTimeSource(Now);
    }
    void TearDown() override
    {
        KIV::System::OSLayer::SetTimeSource(nullptr);
        std::filesystem::current_path(previous);
    }
    void CopyPictures()
    {
        for (const char* name : {"stars.tga", "stars_bg.tga"}) {
            std::filesystem::copy_file(std::filesystem::path(RELPRST_DATA_DIR) / "sprites" / name,
                                       root / "data" / "sprites" / name);
        }
    }
    KIV::Core::Testing::TemporaryFolder temporary{"relprst-stars"};
    std::filesystem::path root;
    std::filesystem::path previous;
};

float Uniform()
{
    return static_cast<float>(KIV::Core::Math::Rand()) / 32767.0f;
}

}

TEST_F(StarField, UsageExample)
{
    CopyPictures();
    KIV::Core::Math::SeedRandom(2024);
    Background field;
    ASSERT_EQ(field.GetLayers().size(), 101u);

    // The deep-space ground far behind everything, never turning.
    const StarLayer& ground = *field.GetLayers()[0];
    EXPECT_EQ(ground.position.z, 20000.0f);
    EXPECT_EQ(ground.size, 100000.0f);
    EXPECT_EQ(ground.repeat, 15.0f);
    EXPECT_EQ(ground.speed, 0.0f);
    EXPECT_EQ(ground.angle, 0.0f);
    ASSERT_NE(ground.texture, nullptr);
    EXPECT_EQ(ground.texture->GetAddressingMode(0), KIV::Render::Texture::ADDRESS_REPEAT);

    // The hundred star layers from the same draws, in the same order: y, x, speed, angle.
    KIV::Core::Math::SeedRandom(2024);
    for (int i = 0; i < Background::STAR_LAYER_COUNT; ++i) {
        SCOPED_TRACE(i);
        const float depth = static_cast<float>(i) / 100.0f * 1300.0f + 200.0f;
        const float extent = depth / 1500.0f * 800.0f + 2000.0f;
        const float u1 = Uniform();
        const float u2 = Uniform();
        const float u3 = Uniform();
        const float angle = u3 != 0.0f ? Uniform() * 6.2831855f : 0.0f;
        const StarLayer& layer = *field.GetLayers()[i + 1];
        EXPECT_FLOAT_EQ(layer.position.x, u2 * extent - extent / 2.0f);
        EXPECT_FLOAT_EQ(layer.position.y, u1 * extent - extent / 2.0f);
        EXPECT_FLOAT_EQ(layer.position.z, depth);
        EXPECT_EQ(layer.size, 500.0f);
        EXPECT_EQ(layer.repeat, 2.0f);
        EXPECT_FLOAT_EQ(layer.speed, u3 * 1.5f);
        EXPECT_FLOAT_EQ(layer.angle, angle);
        EXPECT_NE(layer.texture, nullptr);
    }
    EXPECT_FLOAT_EQ(field.GetLayers()[1]->position.z, 200.0f);
    EXPECT_FLOAT_EQ(field.GetLayers()[100]->position.z, 1487.0f);
}

TEST_F(StarField, TheSpinSharesOneFrameTime)
{
    CopyPictures();
    Background first;
    Background second;
    now += 100.0;
    first.DrawElement(nullptr, 0);  // whatever time passed before this test
    std::vector<float> before;
    for (const auto& layer : first.GetLayers()) {
        before.push_back(layer->angle);
    }
    now += 0.5;
    first.DrawElement(nullptr, 0);   // half a second later
    second.DrawElement(nullptr, 0);  // the same frame: about nothing
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(i);
        const StarLayer& layer = *first.GetLayers()[i];
        EXPECT_FLOAT_EQ(layer.angle, before[i] + 0.5f * layer.speed);
    }
    EXPECT_EQ(first.GetLayers()[0]->angle, 0.0f);  // a layer without speed keeps its angle
    KIV::Core::Math::SeedRandom(7);
    Background third;
    const float angle = third.GetLayers()[5]->angle;
    third.DrawElement(nullptr, 0);
    EXPECT_FLOAT_EQ(third.GetLayers()[5]->angle, angle);
}

TEST_F(StarField, WithoutItsPicturesTheFieldDrawsNothingAndSaysSo)
{
    KIV::Core::Testing::LogCapture log;
    Background field;
    for (const auto& layer : field.GetLayers()) {
        EXPECT_EQ(layer->texture, nullptr);
    }
    EXPECT_TRUE(log.Contains("Star field: 101 of its 101 layers have no texture"));
    field.DrawElement(nullptr, 0);  // and no white squares: nothing to bind, nothing drawn
}

TEST(BackgroundInstancer, MakesAndFreesFields)
{
    auto* instancer = new BackgroundInstancer();
    KIV::Core::Testing::LogCapture log;  // the pictures are not in the working folder here
    Pelvar::Core::Decorator* decorator = instancer->MakeDecorator("galaxy", "");
    ASSERT_NE(dynamic_cast<Background*>(decorator), nullptr);
    EXPECT_EQ(decorator->MakeElementData(nullptr), 0u);
    decorator->FreeElementData(0);
    instancer->FreeDecorator(decorator);
    instancer->FreeDecorator(nullptr);
    instancer->RemoveReference();  // the last reference frees the instancer
}
