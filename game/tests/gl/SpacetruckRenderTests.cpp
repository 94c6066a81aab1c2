// The spacetruck drawn on Mesa's GL with the game's own pictures, read back through GL's
// feedback mode: the truck standing on its position, then its column of fuel lamps, one for
// each sixth of a tank, lowest first, in the wreck's fading alpha.
#include "game/objects/ActorSpace.h"

#include "game/sprites/SpriteLibrary.h"
#include "game/tests/gl/DisplayHost.h"
#include "game/tests/gl/FeedbackCapture.h"

#include "core/Vector3.h"

#include <GL/gl.h>

#include <algorithm>
#include <vector>

using KIV::Core::Vector2;
using KIV::Core::Vector3;

namespace
{

constexpr float PIXELS = 256.0f;  // window pixels per world unit, the origin in the middle

using Shape = RELPRSTTesting::DrawnShape;

class TruckPicture : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_GT(SpriteLibrary::LoadFolder(KIV::Core::StringBase<char>(RELPRST_DATA_DIR "/sprites/")), 0); }
    void TearDown() override { SpriteLibrary::Clear(); }

    // What the truck drew, one shape per polygon GL received, in order.
    static std::vector<Shape> DrawAndCapture(ActorSpace& truck)
    {
        return RELPRSTTesting::CaptureShapes(truck, PIXELS, 8192);
    }
};

void ExpectNear(const Vector2<float>& actual, const Vector2<float>& expected)
{
    const float tolerance = 1.5f / PIXELS;  // rounding to window pixels
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

}

TEST_F(TruckPicture, TheFuelGaugeShowsALampForEachSixthOfATank)
{
    // min(trunc(fuel x 6 + 1), 6) lamps of 32 texels at 0.001 a texel, centred at
    // (-0.036, 0.045 + 0.061 i) in the truck's frame; the truck itself, 0.25 x 0.8 on its
    // base, comes first. Burning the fuel takes 0.04 a second of thrust; the exhaust's
    // particles die out before the drawing.
    struct Case
    {
        float burn;  // seconds of thrust
        int lamps;
    };
    const Case cases[] = {{0.0f, 6}, {11.0f, 4}, {22.5f, 1}, {26.0f, 0}};  // fuel 1, 0.56, 0.1, 0
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lamps);
        ActorSpace truck(Vector2<float>(0.0f, 0.0f), Vector2<float>(0.25f, 0.8f), Vector3<float>(0.0f, 0.04f, 0.0f), true);
        if (c.burn > 0.0f) {
            // In short steps, so the exhausts never owe more particles than they hold.
            truck.MoveUp();
            for (int step = static_cast<int>(c.burn * 10.0f + 0.5f); step > 0; --step) {
                truck.Update(0.1f);
            }
            truck.StopVertical();
            truck.Update(10.0f);
            truck.ClearVelocity();
            truck.SetPosition(Vector2<float>(0.0f, 0.0f));
        }
        const std::vector<Shape> shapes = DrawAndCapture(truck);
        ASSERT_EQ(static_cast<int>(shapes.size()), 1 + c.lamps);
        ExpectNear(shapes[0].Centre(), Vector2<float>(0.0f, 0.4f));
        ExpectNear(shapes[0].Size(), Vector2<float>(0.25f, 0.8f));
        for (int i = 0; i < c.lamps; ++i) {
            SCOPED_TRACE(i);
            ExpectNear(shapes[1 + i].Centre(), Vector2<float>(-0.036f, 0.045f + 0.061f * i));
            ExpectNear(shapes[1 + i].Size(), Vector2<float>(0.032f, 0.032f));
            EXPECT_FLOAT_EQ(shapes[1 + i].alpha, 1.0f);
        }
    }
}

TEST_F(TruckPicture, AWreckFadesWithItsLamps)
{
    ActorSpace truck(Vector2<float>(0.0f, 0.0f), Vector2<float>(0.25f, 0.8f), Vector3<float>(0.0f, 0.04f, 0.0f), true);
    truck.Destroy();
    truck.Update(3.0f);  // alpha trunc(0.5 x 255) = 127
    truck.ClearVelocity();
    truck.SetPosition(Vector2<float>(0.0f, 0.0f));
    const std::vector<Shape> shapes = DrawAndCapture(truck);
    ASSERT_EQ(shapes.size(), 7u);
    for (const Shape& shape : shapes) {
        EXPECT_NEAR(shape.alpha, 127.0f / 255.0f, 1e-3f);
    }
}
