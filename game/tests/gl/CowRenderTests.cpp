// Cows drawn on Mesa's GL with the game's own pictures, read back through GL's feedback mode:
// the body twice (full width, then the narrow back), both standing on the position and
// widened by thirds of fatness, then the head centred on top; the drawing scales with growth
// and fades after death.
#include "game/objects/Cow.h"

#include "game/sprites/SpriteLibrary.h"
#include "game/tests/gl/DisplayHost.h"
#include "game/tests/gl/FeedbackCapture.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

using KIV::Core::Vector2;

namespace
{

constexpr float PIXELS = 512.0f;  // window pixels per world unit, the origin in the middle

using Shape = RELPRSTTesting::DrawnShape;

class CowPicture : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_GT(SpriteLibrary::LoadFolder(KIV::Core::StringBase<char>(RELPRST_DATA_DIR "/sprites/")), 0); }
    void TearDown() override { SpriteLibrary::Clear(); }

    // What the cow drew, one shape per polygon GL received, in order.
    static std::vector<Shape> DrawAndCapture(Cow& cow)
    {
        return RELPRSTTesting::CaptureShapes(cow, PIXELS, 1024);
    }
};

void ExpectNear(const Vector2<float>& actual, const Vector2<float>& expected)
{
    const float tolerance = 1.5f / PIXELS;  // rounding to window pixels
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

}

TEST_F(CowPicture, TheBodyWidensByThirdsOfFatnessAndTheHeadSitsOnTop)
{
    // A newborn (growth 0.6, s = 0.3) standing still: the 128 x 64 body at s x 0.005 x wf
    // by s x 0.005 a texel, then at s x 0.0024 x wf wide, wf = fatness / 3 x 0.33 + 0.66; the
    // 32 x 32 head at s x 0.007 a texel, centred (cos(bob) + 30) x 0.5 x s x 0.02 up.
    for (int fatness = 0; fatness <= Cow::MAX_FATNESS; ++fatness) {
        SCOPED_TRACE(fatness);
        Cow cow(Vector2<float>(0.0f, 0.0f), fatness % 2 == 0, 1.0f);
        cow.SetFatness(fatness);
        const float wf = static_cast<float>(fatness) / 3.0f * 0.33f + 0.66f;
        const std::vector<Shape> shapes = DrawAndCapture(cow);
        ASSERT_EQ(shapes.size(), 3u);
        ExpectNear(shapes[0].Size(), Vector2<float>(128.0f * 0.0015f * wf, 64.0f * 0.0015f));
        ExpectNear(shapes[0].Centre(), Vector2<float>(0.0f, 32.0f * 0.0015f));
        ExpectNear(shapes[1].Size(), Vector2<float>(128.0f * 0.00072f * wf, 64.0f * 0.0015f));
        ExpectNear(shapes[1].Centre(), Vector2<float>(0.0f, 32.0f * 0.0015f));
        ExpectNear(shapes[2].Size(), Vector2<float>(32.0f * 0.0021f, 32.0f * 0.0021f));
        ExpectNear(shapes[2].Centre(), Vector2<float>(0.0f, (std::cos(cow.GetBobPhase()) + 30.0f) * 0.003f));
        for (const Shape& shape : shapes) {
            EXPECT_FLOAT_EQ(shape.alpha, 1.0f);
        }
    }
}

TEST_F(CowPicture, AGrownCowIsLargerAndADeadOneFades)
{
    Cow cow(Vector2<float>(0.0f, 0.0f), true, 1.0f);
    cow.SetAge(cow.GetLifespan());  // growth 1.0, s = 0.5
    cow.Die();
    cow.Update(0.75f);  // alpha trunc((1.5 - 0.75) / 1.5 x 255) = 127; the head may tilt
    cow.ClearVelocity();
    cow.SetPosition(Vector2<float>(0.0f, 0.0f));
    const std::vector<Shape> shapes = DrawAndCapture(cow);
    ASSERT_EQ(shapes.size(), 3u);
    ExpectNear(shapes[0].Size(), Vector2<float>(128.0f * 0.0025f * 0.88f, 64.0f * 0.0025f));
    ExpectNear(shapes[1].Size(), Vector2<float>(128.0f * 0.0012f * 0.88f, 64.0f * 0.0025f));
    for (const Shape& shape : shapes) {
        EXPECT_NEAR(shape.alpha, 127.0f / 255.0f, 1e-3f);
    }
}
