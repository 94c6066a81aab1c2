// Particle emitters without GL: the ring's capacity, when particles are born and die, the
// random draws of a birth in their order, the quads and colours written to the vertex buffer
// (client memory here), the ring running past its end, and the clamped levels. Expected
// values are worked out once by hand from the emitter's formulas and the draws of known seeds.
#include "game/objects/ParticleSystem.h"

#include "core/Math.h"
#include "core/Quaternion.h"
#include "render/Buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using KIV::Core::Math;
using KIV::Core::Quaternion;
using KIV::Core::Vector2;
using Colour = ParticleSystem::Colour;

namespace
{

const unsigned SEED = 4711;

Vector2<float> Vertex(const KIV::Render::VertexArray* array, int vertex)
{
    unsigned char bytes[8] = {};
    EXPECT_TRUE(array->GetElement(vertex, bytes));
    float values[2] = {};
    std::memcpy(values, bytes, sizeof(values));
    return Vector2<float>(values[0], values[1]);
}

Colour VertexColour(const KIV::Render::VertexArray* array, int vertex)
{
    unsigned char bytes[4] = {};
    EXPECT_TRUE(array->GetElement(vertex, bytes));
    return Colour(bytes[0], bytes[1], bytes[2], bytes[3]);
}

void ExpectNear(const Vector2<float>& actual, const Vector2<float>& expected, float tolerance = 1e-6f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

void ExpectColour(const Colour& actual, const Colour& expected)
{
    EXPECT_EQ(actual.red, expected.red);
    EXPECT_EQ(actual.green, expected.green);
    EXPECT_EQ(actual.blue, expected.blue);
    EXPECT_EQ(actual.alpha, expected.alpha);
}

// Every slot's four corners, as the system wrote them.
void ExpectQuad(const ParticleSystem& system, int slot, const Vector2<float>& centre, float half)
{
    const KIV::Render::VertexArray* positions = system.GetPositionArray();
    ExpectNear(Vertex(positions, slot * 4), centre + Vector2<float>(-half, -half), 1e-5f);
    ExpectNear(Vertex(positions, slot * 4 + 1), centre + Vector2<float>(-half, half), 1e-5f);
    ExpectNear(Vertex(positions, slot * 4 + 2), centre + Vector2<float>(half, half), 1e-5f);
    ExpectNear(Vertex(positions, slot * 4 + 3), centre + Vector2<float>(half, -half), 1e-5f);
}

}

TEST(ParticleSystem, UsageExample)
{
    // A chimney's smoke: a few big, slow, grey puffs that fade out near the end of their life.
    ParticleSystem smoke;
    smoke.Initialise(0.5f, 7.5f);
    smoke.SetSizes(0.02f, 0.15f);
    smoke.SetSpeedRange(0.1f, 0.1f);
    smoke.SetSpread(0.01f);
    smoke.SetColours(Colour(128, 128, 128, 255), Colour(152, 152, 152, 255), Colour(128, 128, 128, 0), 4.0f);
    smoke.SetAngleSpread(0.4f);
    smoke.SetSpeed(1.0f);
    smoke.SetPosition(Vector2<float>(0.32f, 3.25f));
    EXPECT_EQ(smoke.GetCapacity(), 4);

    // Intensity 0 emits nothing; at full intensity one puff is owed every 2 seconds, and the
    // first is born once more than one is owed.
    for (int i = 0; i < 40; ++i) {
        smoke.Update(0.25f);
    }
    EXPECT_EQ(smoke.GetCount(), 0);
    smoke.SetIntensity(1.0f);
    for (int i = 0; i < 8; ++i) {
        smoke.Update(0.25f);
    }
    EXPECT_EQ(smoke.GetCount(), 0);
    smoke.Update(0.25f);
    EXPECT_EQ(smoke.GetCount(), 1);
    const ParticleSystem::Particle& puff = smoke.GetParticle(0);
    EXPECT_NEAR(puff.position.x, 0.32f, 0.005f);
    EXPECT_NEAR(puff.position.y, 3.25f, 0.005f);
    EXPECT_NEAR(std::sqrt(puff.velocity.x * puff.velocity.x + puff.velocity.y * puff.velocity.y), 0.1f, 1e-6f);
    EXPECT_GT(puff.velocity.y, 0.0f);

    // Over a minute the ring fills up and old puffs make room for new ones.
    for (int i = 0; i < 240; ++i) {
        smoke.Update(0.25f);
        EXPECT_LE(smoke.GetCount(), 4);
    }
    EXPECT_GE(smoke.GetCount(), 3);
}

TEST(ParticleSystem, CapacityHoldsAWholeLifeAtTheFullRate)
{
    struct Case
    {
        float rate;
        float life;
        int capacity;
    };
    // The truck's exhaust, its plume and the chimney's smoke; 12.5 and 3.75 round up.
    const Case cases[] = {{240.0f, 5.0f, 1200}, {5.0f, 2.5f, 13}, {0.5f, 7.5f, 4}, {4.0f, 1.0f, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " x " << c.life);
        ParticleSystem system;
        system.Initialise(c.rate, c.life);
        EXPECT_EQ(system.GetCapacity(), c.capacity);
        EXPECT_EQ(system.GetCount(), 0);
        EXPECT_EQ(system.GetRate(), 0.0f);  // intensity 0 until told otherwise
        for (const KIV::Render::VertexArray* array :
             {system.GetPositionArray(), system.GetColourArray(), system.GetTexCoordArray()}) {
            ASSERT_NE(array, nullptr);
            EXPECT_EQ(array->GetNumElements(), c.capacity * 4);
            EXPECT_EQ(array->GetBuffer(), system.GetPositionArray()->GetBuffer());  // one interleaved buffer
        }
    }
}

TEST(ParticleSystem, TheBufferIsLaidOutOnceWithEverySlotsTextureCorners)
{
    ParticleSystem system;
    system.Initialise(5.0f, 2.5f);
    EXPECT_EQ(system.GetPositionArray()->GetArrayType(), KIV::Render::ARRAY_POSITION);
    EXPECT_EQ(system.GetPositionArray()->GetComponents(), 2);
    EXPECT_EQ(system.GetColourArray()->GetArrayType(), KIV::Render::ARRAY_COLOUR);
    EXPECT_EQ(system.GetColourArray()->GetComponents(), 4);
    EXPECT_EQ(system.GetColourArray()->GetElementSize(), 4);  // bytes
    EXPECT_EQ(system.GetTexCoordArray()->GetArrayType(), KIV::Render::ARRAY_TEXCOORD0);
    EXPECT_EQ(system.GetTexCoordArray()->GetComponents(), 2);
    // Position, colour and texture coordinates in that order within each vertex.
    EXPECT_LT(system.GetPositionArray()->GetBaseOffset(), system.GetColourArray()->GetBaseOffset());
    EXPECT_LT(system.GetColourArray()->GetBaseOffset(), system.GetTexCoordArray()->GetBaseOffset());

    const Vector2<float> corners[4] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
    for (int slot = 0; slot < system.GetCapacity(); ++slot) {
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(Vertex(system.GetTexCoordArray(), slot * 4 + k), corners[k]) << "slot " << slot << ", corner " << k;
        }
    }
}

TEST(ParticleSystem, ANewSystemPointsUpAndStandsStill)
{
    // Speeds set before any orientation scale the upward direction, not whatever memory held.
    ParticleSystem system;
    EXPECT_EQ(system.GetPosition(), Vector2<float>(0.0f, 0.0f));
    EXPECT_EQ(system.GetDirection(), Vector2<float>(0.0f, 1.0f));
    EXPECT_EQ(system.GetVelocity(), Vector2<float>(0.0f, 0.0f));
    system.Initialise(4.0f, 1.0f);
    system.SetSpeedRange(0.1f, 0.3f);
    ExpectNear(system.GetVelocity(), Vector2<float>(0.0f, 0.1f));
    system.SetSpeed(0.5f);
    ExpectNear(system.GetVelocity(), Vector2<float>(0.0f, 0.2f));
}

TEST(ParticleSystem, TheFirstParticleIsOwedAfterMoreThanOne)
{
    // At 5 a second, 0.1 s steps owe 0.5, then exactly 1 (not yet more than one), then 1.5.
    ParticleSystem system;
    system.Initialise(5.0f, 2.5f);
    system.SetIntensity(1.0f);
    system.Update(0.1f);
    EXPECT_EQ(system.GetCount(), 0);
    system.Update(0.1f);
    EXPECT_EQ(system.GetCount(), 0);
    system.Update(0.1f);
    EXPECT_EQ(system.GetCount(), 1);
    system.Update(0.1f);  // 0.5 + 0.5 is again exactly 1
    EXPECT_EQ(system.GetCount(), 1);
    system.Update(0.1f);
    EXPECT_EQ(system.GetCount(), 2);
}

TEST(ParticleSystem, ABirthDrawsFiveNumbersInItsOrder)
{
    // Five draws r0..r4 (each the draw / 32767.0), in this order: the place, 1 + r0 x 0.4 - 0.2
    // and 2 + r1 x 0.4 - 0.2; the colour, each channel of B x (1 - r2) and A x r2 truncated
    // before they are added; the fade offset r3 x 0.2; the velocity (0, 2) turned by
    // r4 x 0.6 - 0.3. The sixth draw is left alone. The seeds 20057 and 30091 draw 0 and 32767
    // first, the two ends of the jitter.
    struct Case
    {
        unsigned seed;
        Vector2<float> at;
        Colour colour;
        float fadeOffset;
        Vector2<float> velocity;
        int next;
    };
    const Case cases[] = {
        // draws 15422, 16902, 31126, 20196, 5871
        {SEED, {0.988262582f, 2.00632954f}, Colour(189, 96, 12, 248), 0.123270369f, {0.382617782f, 1.96305976f}, 29469},
        // draws 0, 7834, 4845, 448, 23890
        {20057, {0.8f, 1.8956328f}, Colour(29, 56, 213, 146), 0.00273445845f, {-0.274039791f, 1.98113659f}, 28714},
        // draws 32767, 17856, 12981, 17114, 6218
        {30091, {1.2f, 2.0179754f}, Colour(79, 69, 150, 178), 0.104458749f, {0.37013697f, 1.96545125f}, 9617},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed);
        ParticleSystem system;
        system.Initialise(4.0f, 1.0f);
        system.SetSizes(0.05f, 0.25f);
        system.SetSpread(0.4f);
        system.SetAngleSpread(0.6f);
        system.SetColours(Colour(200, 100, 0, 255), Colour(0, 50, 250, 128), Colour(0, 0, 0, 0), 4.0f);
        system.SetSpeedRange(2.0f, 2.0f);
        system.SetPosition(Vector2<float>(1.0f, 2.0f));
        system.SetIntensity(1.0f);

        Math::SeedRandom(c.seed);
        system.Update(0.3f);  // owes 1.2: one birth
        ASSERT_EQ(system.GetCount(), 1);
        EXPECT_EQ(Math::Rand(), c.next);

        const ParticleSystem::Particle& p = system.GetParticle(0);
        ExpectNear(p.position, c.at);
        ExpectColour(p.colour, c.colour);
        EXPECT_NEAR(p.fadeOffset, c.fadeOffset, 1e-7f);
        ExpectNear(p.velocity, c.velocity, 1e-6f);
        EXPECT_EQ(p.life, 1.0f);
        EXPECT_EQ(p.corner, Vector2<float>(1.0f, 1.0f));

        // The newcomer's quad is written at once, at its birth size, in its colour.
        ExpectQuad(system, 0, c.at, 0.05f);
        for (int k = 0; k < 4; ++k) {
            ExpectColour(VertexColour(system.GetColourArray(), k), c.colour);
        }
    }
}

TEST(ParticleSystem, ParticlesMoveGrowAndDie)
{
    // Life 2 s: after 0.5 s a particle has life 0.75, has moved 0.5 s along its velocity and
    // is 0.25 of the way from its birth size to its death size.
    ParticleSystem system;
    system.Initialise(2.0f, 2.0f);
    system.SetSizes(0.1f, 0.5f);
    system.SetSpeedRange(0.4f, 0.4f);
    system.SetOrientation([] {
        Quaternion q;
        Math::ConstructQuaternion(q, 0.0f, 0.0f, 1.5707964f);  // up turned to -x
        return q;
    }());
    ExpectNear(system.GetDirection(), Vector2<float>(-1.0f, 0.0f));
    ExpectNear(system.GetVelocity(), Vector2<float>(-0.4f, 0.0f));
    system.SetIntensity(1.0f);
    system.Update(0.75f);  // owes 1.5: one birth at the emitter
    ASSERT_EQ(system.GetCount(), 1);
    system.SetIntensity(0.0f);

    system.Update(0.5f);
    const ParticleSystem::Particle& p = system.GetParticle(0);
    EXPECT_NEAR(p.life, 0.75f, 1e-6f);
    ExpectNear(p.position, Vector2<float>(-0.2f, 0.0f), 1e-5f);
    ExpectQuad(system, 0, p.position, 0.25f * 0.5f + 0.75f * 0.1f);

    system.Update(1.49f);
    EXPECT_EQ(system.GetCount(), 1);
    system.Update(0.02f);  // life reaches 0
    EXPECT_EQ(system.GetCount(), 0);
    EXPECT_EQ(system.GetFirst(), 1);
}

TEST(ParticleSystem, ColoursFadeOverTheLastPartOfALife)
{
    // Fade length 0.25 and a fade offset: the birth colour holds until life falls below
    // 0.25 + offset, then blends linearly to the fade colour, reached at life = offset.
    const Colour birth(200, 100, 40, 255);
    const Colour fade(0, 0, 0, 0);
    ParticleSystem system;
    system.Initialise(1.0f, 1.0f);
    system.SetColours(birth, birth, fade, 4.0f);
    system.SetIntensity(1.0f);
    system.Update(1.5f);  // owes 1.5: one birth
    ASSERT_EQ(system.GetCount(), 1);
    system.SetIntensity(0.0f);
    const float offset = system.GetParticle(0).fadeOffset;
    // A mix of the birth colour with itself, each share truncated: at most one below it.
    const Colour born = system.GetParticle(0).colour;
    EXPECT_NEAR(born.red, birth.red, 1);
    EXPECT_NEAR(born.green, birth.green, 1);
    EXPECT_NEAR(born.blue, birth.blue, 1);
    EXPECT_NEAR(born.alpha, birth.alpha, 1);

    struct Step
    {
        const char* name;
        float life;  // after the step
        float blend;  // share of the birth colour left
    };
    const Step steps[] = {
        {"well before the fade", 0.5f, 1.0f},
        {"just above the fade", offset + 0.26f, 1.0f},
        {"in the middle of the fade", offset + 0.125f, 0.5f},
        {"a fifth into the fade", offset + 0.2f, 0.8f},
        {"at its end", offset, 0.0f},
        {"past its end", offset * 0.5f, 0.0f},
    };
    // Steps taken from life 1 in order; the colours are blended each from its own life.
    std::vector<Step> ordered(std::begin(steps), std::end(steps));
    std::sort(ordered.begin(), ordered.end(), [](const Step& a, const Step& b) { return a.life > b.life; });
    float life = 1.0f;
    for (const Step& step : ordered) {
        SCOPED_TRACE(step.name);
        system.Update(life - step.life);
        life = system.GetParticle(0).life;
        ASSERT_EQ(system.GetCount(), 1);
        const float v = life - offset;
        const float f = v < 0.25f ? std::fmax(v, 0.0f) / 0.25f : 1.0f;
        EXPECT_NEAR(f, step.blend, 1e-4f);
        auto channel = [&](unsigned char from, unsigned char to) {
            return static_cast<unsigned char>(static_cast<int>(to * (1.0f - f)) + static_cast<int>(from * f));
        };
        const Colour expected = f < 1.0f ? Colour(channel(born.red, fade.red), channel(born.green, fade.green),
                                                  channel(born.blue, fade.blue), channel(born.alpha, fade.alpha))
                                         : born;
        for (int k = 0; k < 4; ++k) {
            ExpectColour(VertexColour(system.GetColourArray(), k), expected);
        }
    }
}

TEST(ParticleSystem, TheRingWrapsAndAFullRingKeepsWhatIsOwed)
{
    // Four a second, life 1 s, 0.3 s steps: one birth a step, the oldest dies on the fifth
    // step and the fifth particle takes the ring's first slot.
    ParticleSystem system;
    system.Initialise(4.0f, 1.0f);
    system.SetIntensity(1.0f);
    for (int step = 1; step <= 4; ++step) {
        system.Update(0.3f);
        EXPECT_EQ(system.GetCount(), step);
        EXPECT_EQ(system.GetFirst(), 0);
    }
    system.Update(0.3f);
    EXPECT_EQ(system.GetFirst(), 1);
    EXPECT_EQ(system.GetCount(), 4);
    EXPECT_EQ(system.GetParticle(0).life, 1.0f);  // the newest, at the end of the ring
    EXPECT_NEAR(system.GetParticle(1).life, 0.1f, 1e-5f);  // the oldest, at its front

    // A long step fills the ring and owes more than it holds; the debt is paid once the
    // particles die together.
    ParticleSystem burst;
    burst.Initialise(4.0f, 1.0f);
    burst.SetIntensity(1.0f);
    burst.Update(2.0f);  // owes 8, holds 4
    EXPECT_EQ(burst.GetCount(), 4);
    burst.Update(0.5f);  // owes 6 now, still full
    EXPECT_EQ(burst.GetCount(), 4);
    burst.Update(0.6f);  // all four die; 8.4 owed, four born
    EXPECT_EQ(burst.GetCount(), 4);
    EXPECT_EQ(burst.GetFirst(), 0);
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(burst.GetParticle(slot).life, 1.0f);
    }
}

TEST(ParticleSystem, LevelsAreClamped)
{
    struct Case
    {
        float level;
        float speed;  // between 1 and 3
        float rate;   // of 10 at full intensity
    };
    const Case cases[] = {{-0.5f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.25f, 1.5f, 2.5f}, {1.0f, 3.0f, 10.0f}, {7.0f, 3.0f, 10.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        ParticleSystem system;
        system.Initialise(10.0f, 1.0f);
        system.SetSpeedRange(1.0f, 3.0f);
        system.SetSpeed(c.level);
        system.SetIntensity(c.level);
        EXPECT_FLOAT_EQ(system.GetSpeed(), c.speed);
        ExpectNear(system.GetVelocity(), Vector2<float>(0.0f, c.speed));
        EXPECT_FLOAT_EQ(system.GetRate(), c.rate);
    }
}

TEST(ParticleSystem, WithoutAGLContextOrItsPictureNothingBreaks)
{
    // No texture loads headless; the particles still live in client memory.
    ParticleSystem system;
    system.Initialise(240.0f, 5.0f);
    EXPECT_EQ(system.GetTexture(), nullptr);
    EXPECT_NE(system.GetPositionArray()->GetBuffer()->GetLockedData(), nullptr);
    system.SetIntensity(1.0f);
    system.Update(0.25f);  // 60 owed: the last one waits until more than one is owed
    EXPECT_EQ(system.GetCount(), 59);

    // A system never initialised neither emits nor draws.
    ParticleSystem idle;
    idle.SetIntensity(1.0f);
    idle.Update(1.0f);
    idle.Render();
    EXPECT_EQ(idle.GetCount(), 0);
}
