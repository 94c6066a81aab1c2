// Planets and their scenery bands without a display: the terrain from the noise, the surface
// queries (with the angles and points that used to give NaN or a bad index), the orbit, the
// bounding circle and visibility, and the bands' geometry, motion and texture request.
#include "game/world/Planet.h"
#include "game/world/PlanetLayer.h"
#include "game/world/VisibleCircle.h"
#include "game/world/World.h"

#include "core/Math.h"
#include "core/URL.h"
#include "extension/Noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using KIV::Core::Colour;
using KIV::Core::Math;
using KIV::Core::Vector2;

namespace
{

// The colour each planet here is made with. No check below reads it back, so its value has no
// bearing on a result.
const Colour<float, 1> BLACK(0.0f, 0.0f, 0.0f, 1.0f);

// Makes a planet of density 1 on the heap, so its address stays put while a layer pointer or an
// orbit refers to it. The type comes after the position here, though the constructor takes it
// first; seed, type and segment count are all ints, so a call with them swapped still compiles.
std::unique_ptr<Planet> MakePlanet(int seed = 1234, float radius = 2.0f, Vector2<float> position = Vector2<float>(0, 0),
                                   int type = Planet::TYPE_GRASS, int segments = 256)
{
    return std::make_unique<Planet>(type, seed, position, radius, 1.0f, BLACK, segments);
}

// Compares x and y separately rather than by distance. Callers widen the tolerance where an angle
// has been wrapped or an orbit stepped, since each of those adds float rounding.
void ExpectNear(const Vector2<float>& actual, const Vector2<float>& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// A camera's view of the plane away from the origin, as the game camera works one out.
VisibleCircle ViewOfTheCamera()
{
    // The centre is off both axes and the three numbers are exact in binary. A visibility test
    // that measured from the origin would give other answers than one that measures from this
    // centre.
    return VisibleCircle{Vector2<float>(3.0f, -1.5f), 6.25f};
}

}

TEST(Planet, UsageExample)
{
    // The centre is off the origin so that the position checks further down tell world coordinates
    // from ones relative to the planet.
    Planet planet(Planet::TYPE_GRASS, 77, Vector2<float>(3.0f, -4.0f), 2.0f, 1.0f, BLACK, 256);
    EXPECT_EQ(planet.GetType(), Planet::TYPE_GRASS);
    EXPECT_TRUE(planet.IsExplorable());
    EXPECT_EQ(planet.GetRadius(), 2.0f);
    EXPECT_FLOAT_EQ(planet.GetMass(), 3.36e10f);
    EXPECT_EQ(planet.GetPosition(), Vector2<float>(3.0f, -4.0f));
    EXPECT_EQ(planet.GetRotation(), 0.0f);
    EXPECT_EQ(planet.GetSegmentCount(), 256);
    EXPECT_TRUE(planet.IsVisible());
    // Minus 1 marks a radius not worked out yet: the first UpdateVisibility replaces it. Until
    // then the planet counts as visible.
    EXPECT_EQ(planet.GetBoundingRadius(), -1.0f);
    EXPECT_TRUE(planet.GetFrontLayers().empty());
    EXPECT_TRUE(planet.GetBackLayers().empty());

    // Standing on the top of the planet: the terrain there, straight up from the centre.
    const float top = planet.GetSurfaceAltitude(0.0f);
    EXPECT_FLOAT_EQ(top, planet.GetHeight(0) + 2.0f);
    ExpectNear(planet.GetSurfacePosition(0.0f), Vector2<float>(3.0f, -4.0f + top));
    // The argument is a world point, 14 straight above the centre. Only its direction counts, so a
    // point far above the surface still gives angle 0.
    EXPECT_EQ(planet.GetAngleOfPoint(Vector2<float>(3.0f, 10.0f)), 0.0f);
}

TEST(Planet, MassScalesWithTheCubeOfTheRadiusAndTheDensity)
{
    // The three masses share one factor, 4.2e9, times radius cubed times density: 4.2e9 * 8 * 1 =
    // 3.36e10, 4.2e9 * 1 * 1 = 4.2e9, and 4.2e9 * 0.125 * 2 = 1.05e9. Type, and in the last case
    // segment count, change as well and leave the formula alone.
    EXPECT_FLOAT_EQ(Planet(0, 1, Vector2<float>(), 2.0f, 1.0f, BLACK, 256).GetMass(), 3.36e10f);
    EXPECT_FLOAT_EQ(Planet(2, 1, Vector2<float>(), 1.0f, 1.0f, BLACK, 256).GetMass(), 4.2e9f);
    EXPECT_FLOAT_EQ(Planet(3, 1, Vector2<float>(), 0.5f, 2.0f, BLACK, 32).GetMass(), 1.05e9f);
}

TEST(Planet, TheSameSeedGivesTheSameTerrain)
{
    const auto a = MakePlanet(4242);
    const auto b = MakePlanet(4242);
    const auto other = MakePlanet(4243);
    bool differs = false;
    for (int i = 0; i < 256; ++i) {
        // Equality is exact, with no tolerance: the same seed must run through the same
        // arithmetic. For the other seed a single differing height is enough, because two terrains
        // may well meet at some segments.
        EXPECT_EQ(a->GetHeight(i), b->GetHeight(i)) << i;
        differs = differs || a->GetHeight(i) != other->GetHeight(i);
    }
    EXPECT_TRUE(differs);
}

TEST(Planet, HeightsOfARadiusTwoPlanetStayWithinPointSeven)
{
    // Three octaves weighted 0.4, 0.2 and 0.1 over values in [-1, 1].
    for (int seed : {0, 1, 7, 31337, 6052, 32767}) {
        const auto planet = MakePlanet(seed);
        // Both extremes start at 0, the height of the bare base circle, and then widen to take in
        // each of the 256 heights.
        float lowest = 0.0f;
        float highest = 0.0f;
        for (int i = 0; i < 256; ++i) {
            lowest = std::min(lowest, planet->GetHeight(i));
            highest = std::max(highest, planet->GetHeight(i));
        }
        EXPECT_GE(lowest, -0.7f) << seed;
        EXPECT_LE(highest, 0.7f) << seed;
        EXPECT_LT(lowest, highest) << seed;  // real terrain, not a circle
    }
}

TEST(Planet, TheNoiseIsSampledAtSineAndCosineNotAtTheMirroredPoint)
{
    // The axis-angle matrix turns (0, 1) towards (+sin, cos): the sample of segment i lies
    // at (sin + 1, cos + 1), while its vertex lies at (-sin, cos).
    const int seed = 99;
    const auto planet = MakePlanet(seed);
    // A second generator recomputes the heights independently, so its settings have to agree with
    // those the planet uses for its terrain; changing them in one place alone fails the comparison
    // below.
    KIV::Extension::Noise noise(3, 0.4f, 3.0f, 2.0f);
    int mirroredDiffers = 0;
    // Steps of 5 visit 52 segments, among them segment 0, where the sine is 0 and the mirrored
    // point is the same point. That is why the final check asks for more than 10 differences and
    // not for one at every sample.
    for (int i = 0; i < 256; i += 5) {
        const float theta = static_cast<float>(i) / 256.0f * Math::TWO_PI;
        const float expected = noise.GenerateNoise(seed, std::sin(theta) + 1.0f, std::cos(theta) + 1.0f);
        EXPECT_NEAR(planet->GetHeight(i), expected, 1e-4f) << i;
        const float mirrored = noise.GenerateNoise(seed, -std::sin(theta) + 1.0f, std::cos(theta) + 1.0f);
        // The threshold is ten times the tolerance of the match above, so a difference counted
        // here is too large to be the rounding that the match allows.
        mirroredDiffers += std::fabs(mirrored - expected) > 1e-3f ? 1 : 0;
    }
    EXPECT_GT(mirroredDiffers, 10);
}

TEST(Planet, AsteroidsHaveThirtyTwoSegments)
{
    // The count of 32 is passed in here along with the type. The checks after it sort the four
    // types by whether they can be explored: grassland (checked in the usage example) and tundra
    // can, asteroid and moon cannot.
    const auto asteroid = MakePlanet(5, 0.3f, Vector2<float>(1, 1), Planet::TYPE_ASTEROID, 32);
    EXPECT_EQ(asteroid->GetSegmentCount(), 32);
    EXPECT_FALSE(asteroid->IsExplorable());
    EXPECT_FALSE(MakePlanet(5, 1.0f, Vector2<float>(), Planet::TYPE_MOON)->IsExplorable());
    EXPECT_TRUE(MakePlanet(5, 1.0f, Vector2<float>(), Planet::TYPE_TUNDRA)->IsExplorable());
}

TEST(Planet, SurfaceAltitudeAtVerticesBoundariesAndAFullTurn)
{
    const auto planet = MakePlanet(321);
    // The angle between neighbouring vertices, about 0.0245 radians. Dividing an angle by it gives
    // the segment as the whole part and the blend towards the next vertex as the fraction.
    const float step = Math::TWO_PI / 256.0f;
    EXPECT_FLOAT_EQ(planet->GetSurfaceAltitude(0.0f), planet->GetHeight(0) + 2.0f);
    for (int i : {1, 17, 64, 128, 255}) {
        EXPECT_FLOAT_EQ(planet->GetSurfaceAltitude(static_cast<float>(i) * step), planet->GetHeight(i) + 2.0f) << i;
    }
    // A full turn is the top again; halfway between two vertices is their mean.
    EXPECT_FLOAT_EQ(planet->GetSurfaceAltitude(Math::TWO_PI), planet->GetSurfaceAltitude(0.0f));
    // At 10.5 steps the two heights weigh one half each, and the base radius is added afterwards:
    // heights of 0.2 and 0.4 would give 0.3 + 2 = 2.3.
    EXPECT_NEAR(planet->GetSurfaceAltitude(10.5f * step), (planet->GetHeight(10) + planet->GetHeight(11)) / 2.0f + 2.0f, 1e-5f);
    // The last segment blends back into the first.
    EXPECT_NEAR(planet->GetSurfaceAltitude(255.5f * step), (planet->GetHeight(255) + planet->GetHeight(0)) / 2.0f + 2.0f, 1e-5f);
}

TEST(Planet, SurfaceAltitudeWrapsAnyAngleAndTreatsNonFiniteAsZero)
{
    const auto planet = MakePlanet(321);
    const float step = Math::TWO_PI / 256.0f;
    const float atZero = planet->GetSurfaceAltitude(0.0f);
    // Below 0 and beyond a full turn: the same place on the ring, never a bad index.
    EXPECT_NEAR(planet->GetSurfaceAltitude(-0.5f * step), planet->GetSurfaceAltitude(Math::TWO_PI - 0.5f * step), 1e-5f);
    // Three steps below zero is vertex 256 - 3 = 253. An index taken straight from the negative
    // angle would lie before the start of the heights.
    EXPECT_NEAR(planet->GetSurfaceAltitude(-3.0f * step), planet->GetHeight(253) + 2.0f, 1e-5f);
    // Two whole turns drop out and leave vertex 7. Floats near 12.7 are spaced more coarsely than
    // those within one turn, so the remainder is less exact and the tolerance is ten times wider.
    EXPECT_NEAR(planet->GetSurfaceAltitude(2.0f * Math::TWO_PI + 7.0f * step), planet->GetHeight(7) + 2.0f, 1e-4f);
    // Adding a full turn to so small a negative angle rounds to the full turn itself in a float. A
    // wrap done that way can therefore arrive at index 256, one past the last vertex, and must
    // still end at the top.
    EXPECT_NEAR(planet->GetSurfaceAltitude(-1e-9f), atZero, 1e-5f);
    EXPECT_EQ(planet->GetSurfaceAltitude(std::numeric_limits<float>::quiet_NaN()), atZero);
    EXPECT_EQ(planet->GetSurfaceAltitude(std::numeric_limits<float>::infinity()), atZero);
    EXPECT_EQ(planet->GetSurfaceAltitude(-std::numeric_limits<float>::infinity()), atZero);
    // Neighbouring floats near 1e30 are far more than a turn apart, so no particular place on the
    // ring can be expected. What must hold is the range: radius 2 less or plus the largest height,
    // 0.7, gives 1.3 to 2.7.
    const float huge = planet->GetSurfaceAltitude(1e30f);
    EXPECT_TRUE(std::isfinite(huge));
    EXPECT_GE(huge, 1.3f);
    EXPECT_LE(huge, 2.7f);
}

TEST(Planet, AngleOfPointsAroundTheCentre)
{
    const auto planet = MakePlanet(1, 2.0f, Vector2<float>(10.0f, 5.0f));
    // Angles start at straight up and grow counter-clockwise, so left comes before below and right
    // is three quarters of a turn. The results lie in one turn from 0 and are not negative: the
    // point up and to the right gives TWO_PI - PI / 4, not -PI / 4.
    EXPECT_EQ(planet->GetAngleOfPoint(Vector2<float>(10.0f, 9.0f)), 0.0f);               // above
    EXPECT_FLOAT_EQ(planet->GetAngleOfPoint(Vector2<float>(7.0f, 5.0f)), Math::PI / 2.0f);          // left
    EXPECT_FLOAT_EQ(planet->GetAngleOfPoint(Vector2<float>(10.0f, 1.0f)), Math::PI);                // below
    EXPECT_FLOAT_EQ(planet->GetAngleOfPoint(Vector2<float>(13.0f, 5.0f)), 3.0f * Math::PI / 2.0f);  // right
    EXPECT_NEAR(planet->GetAngleOfPoint(Vector2<float>(9.0f, 6.0f)), Math::PI / 4.0f, 1e-6f);
    EXPECT_NEAR(planet->GetAngleOfPoint(Vector2<float>(11.0f, 6.0f)), Math::TWO_PI - Math::PI / 4.0f, 1e-6f);
}

TEST(Planet, AngleOfTheCentreItselfIsZeroAndNeverNaN)
{
    const auto planet = MakePlanet(1, 2.0f, Vector2<float>(10.0f, 5.0f));
    // The centre has no direction, and dividing its zero offset by its zero distance would give
    // NaN. Angle 0 stands in for it, and likewise for a point with a NaN coordinate.
    EXPECT_EQ(planet->GetAngleOfPoint(Vector2<float>(10.0f, 5.0f)), 0.0f);
    EXPECT_EQ(planet->GetAngleOfPoint(Vector2<float>(std::numeric_limits<float>::quiet_NaN(), 5.0f)), 0.0f);
    // Nearly straight above or below, where rounding could push the cosine past 1.
    for (float dx : {1e-30f, -1e-30f, 1e-20f}) {
        const float up = planet->GetAngleOfPoint(Vector2<float>(10.0f + dx, 5.0f + 3.0f));
        const float down = planet->GetAngleOfPoint(Vector2<float>(10.0f + dx, 5.0f - 3.0f));
        // Straight up is where the range of angles closes, so a value near 0 and one near a full
        // turn both describe it, and only finiteness is asked. Straight down has one value, PI,
        // and is compared with it.
        EXPECT_TRUE(std::isfinite(up));
        EXPECT_TRUE(std::isfinite(down));
        EXPECT_NEAR(down, Math::PI, 1e-5f);
    }
    // Whatever the angle, the surface under it is a number.
    EXPECT_TRUE(std::isfinite(planet->GetSurfaceAltitude(planet->GetAngleOfPoint(Vector2<float>(10.0f, 5.0f)))));
}

TEST(Planet, SurfacePositionAtAQuarterTurnLiesToTheLeft)
{
    const auto planet = MakePlanet(8, 2.0f, Vector2<float>(1.0f, 1.0f));
    const Vector2<float> left = planet->GetSurfacePosition(Math::PI / 2.0f);
    // A quarter turn is vertex 64 of 256 exactly.
    ExpectNear(left, Vector2<float>(1.0f - (planet->GetHeight(64) + 2.0f), 1.0f), 1e-5f);
    const Vector2<float> right = planet->GetSurfacePosition(3.0f * Math::PI / 2.0f);
    // Three quarters of a turn is vertex 192. The terrain there is at least 2 - 0.7 = 1.3 from the
    // centre, so x is at least 2.3 and clears the bound of 2 whatever the seed.
    EXPECT_GT(right.x, 1.0f + 1.0f);
    EXPECT_NEAR(right.y, 1.0f, 1e-5f);
    // The angle of a surface point is the angle it was asked for: exactly at a vertex, and
    // nearly between two (the blend runs straight from one vertex to the next, not round).
    EXPECT_NEAR(planet->GetAngleOfPoint(left), Math::PI / 2.0f, 1e-5f);
    // An angle of 1 radian is about 40.74 steps, between vertices 40 and 41, so this takes the
    // blended path, while the quarter turn above falls on a vertex.
    EXPECT_NEAR(planet->GetAngleOfPoint(planet->GetSurfacePosition(1.0f)), 1.0f, 1e-3f);
}

TEST(Planet, SurfacePointsAreTheTerrainTurnedCounterClockwise)
{
    const auto planet = MakePlanet(8);
    for (int i : {0, 1, 32, 100, 200, 255}) {
        const float theta = static_cast<float>(i) / 256.0f * Math::TWO_PI;
        const float altitude = planet->GetHeight(i) + 2.0f;
        // The minus on the sine makes the turn counter-clockwise: vertex 32, an eighth of a turn,
        // has x negative and y positive, up and to the left. The mirrored sign would still pass at
        // vertex 0 but not at 32.
        ExpectNear(planet->GetSurfacePoint(i), Vector2<float>(-std::sin(theta) * altitude, std::cos(theta) * altitude));
    }
    ExpectNear(planet->GetSurfacePoint(256), planet->GetSurfacePoint(0));  // wrapped, never out of range
    ExpectNear(planet->GetSurfacePoint(-1), planet->GetSurfacePoint(255));
}

TEST(Planet, SurfacePositionWrapsAndBlendsInAStraightLine)
{
    const auto planet = MakePlanet(8, 2.0f, Vector2<float>(-3.0f, 2.0f));
    const float step = Math::TWO_PI / 256.0f;
    ExpectNear(planet->GetSurfacePosition(Math::TWO_PI), planet->GetSurfacePosition(0.0f));
    ExpectNear(planet->GetSurfacePosition(Math::TWO_PI + 5.0f * step), planet->GetSurfacePosition(5.0f * step), 1e-4f);
    ExpectNear(planet->GetSurfacePosition(-step), planet->GetSurfacePosition(255.0f * step), 1e-4f);
    ExpectNear(planet->GetSurfacePosition(std::numeric_limits<float>::quiet_NaN()), planet->GetSurfacePosition(0.0f));
    // GetSurfacePoint is relative to the planet's centre while GetSurfacePosition is in the world,
    // hence the centre added in the comparison below.
    const Vector2<float> a = planet->GetSurfacePoint(20);
    const Vector2<float> b = planet->GetSurfacePoint(21);
    // At 20.25 steps the weights are 0.75 for vertex 20 and 0.25 for vertex 21. The points
    // themselves are blended, not their heights and angle, so the result lies on the straight edge
    // between the two vertices.
    ExpectNear(planet->GetSurfacePosition(20.25f * step), Vector2<float>(-3.0f, 2.0f) + a * 0.75f + b * 0.25f, 1e-4f);
}

TEST(Planet, SurfaceNormalIsAUnitVectorAcrossTheSegment)
{
    const auto planet = MakePlanet(8);
    const float step = Math::TWO_PI / 256.0f;
    for (int i : {0, 3, 64, 255}) {
        // Half a step past the vertex puts the angle in the middle of its segment, where rounding
        // cannot tip it into a neighbour whose normal differs. Segment 255 runs back to vertex 0,
        // which the modulo below takes care of.
        const Vector2<float> normal = planet->GetSurfaceNormal((static_cast<float>(i) + 0.5f) * step);
        const Vector2<float> along = planet->GetSurfacePoint((i + 1) % 256) - planet->GetSurfacePoint(i);
        EXPECT_NEAR(Math::Magnitude(normal), 1.0f, 1e-5f) << i;
        EXPECT_NEAR(Math::DotProduct(normal, along), 0.0f, 1e-5f) << i;
    }
    const Vector2<float> wrapped = planet->GetSurfaceNormal(std::numeric_limits<float>::quiet_NaN());
    ExpectNear(wrapped, planet->GetSurfaceNormal(0.0f));
}

TEST(Planet, OrbitTurnsAroundTheParent)
{
    // The parent is declared before the moon, so it is destroyed after it and the pointer given to
    // SetOrbit stays valid throughout.
    const auto parent = MakePlanet(1, 2.0f, Vector2<float>(1.0f, 1.0f));
    const auto moon = MakePlanet(2, 1.0f, Vector2<float>(1.0f, 7.0f), Planet::TYPE_MOON);
    // The orbit's radius and starting angle come from where the moon already is: 6 straight above
    // the parent. A quarter turn counter-clockwise takes it from (1, 7) to (-5, 1), at the same
    // distance.
    moon->SetOrbit(parent.get(), 4.0f);
    moon->Update(1.0f);  // a quarter of the period: a quarter turn counter-clockwise
    ExpectNear(moon->GetPosition(), Vector2<float>(1.0f - 6.0f, 1.0f), 1e-4f);
    moon->Update(4.0f);  // a whole period more: the angle comes round
    ExpectNear(moon->GetPosition(), Vector2<float>(1.0f - 6.0f, 1.0f), 1e-3f);
    // Without an orbit a planet stays where it was made.
    parent->Update(10.0f);
    EXPECT_EQ(parent->GetPosition(), Vector2<float>(1.0f, 1.0f));
}

TEST(Planet, UpdateMovesEveryLayer)
{
    const auto planet = MakePlanet(1);
    PlanetLayer* front = planet->AddFrontLayer();
    PlanetLayer* back = planet->AddBackLayer();
    front->SetRotation(10.0f, 2.0f);
    back->SetRotation(20.0f, -4.0f);
    // Speed is in degrees per second and carries its sign: 10 + 2 * 0.5 = 11 in front, 20 - 4 *
    // 0.5 = 18 behind. Both lists have to be updated for the two checks to hold.
    planet->Update(0.5f);
    EXPECT_FLOAT_EQ(front->GetAngle(), 11.0f);
    EXPECT_FLOAT_EQ(back->GetAngle(), 18.0f);
    EXPECT_EQ(front->GetSegmentCount(), 256);
}

TEST(Planet, BoundingRadiusIsComputedOnceFromTheLayers)
{
    const VisibleCircle view = ViewOfTheCamera();
    const Vector2<float> seen = view.centre;
    const auto bare = MakePlanet(1, 2.0f, seen);
    bare->UpdateVisibility(view);
    EXPECT_EQ(bare->GetBoundingRadius(), 2.0f);  // no layers: the base radius, terrain left out
    EXPECT_TRUE(bare->IsVisible());

    const auto planet = MakePlanet(1, 2.0f, seen);
    planet->AddBackLayer()->SetAltitudes(0.8f, 2.5f, false);
    planet->AddFrontLayer()->SetAltitudes(1.25f, 0.65f, false);
    planet->UpdateVisibility(view);
    // Base radius 2 plus the highest edge of any layer, 2.5, is 4.5. The front band falls from
    // 1.25 to 0.65, so its base is its higher edge, yet it stays below the back band's top.
    EXPECT_EQ(planet->GetBoundingRadius(), 4.5f);
    // Counting this band would give 2 + 10 = 12. The radius is kept from the first
    // UpdateVisibility, so scenery has to be added before that call to widen the circle used for
    // visibility.
    planet->AddBackLayer()->SetAltitudes(0.0f, 10.0f, false);  // after the first test: not counted
    planet->UpdateVisibility(view);
    EXPECT_EQ(planet->GetBoundingRadius(), 4.5f);
}

TEST(Planet, VisibilityIsTheCameraCircleTest)
{
    const VisibleCircle view = ViewOfTheCamera();
    const Vector2<float> centre = view.centre;
    const float reach = view.radius;
    // With no layers the bounding radius is 2, so the circles meet at a distance of 6.25 + 2 =
    // 8.25. The two planets lie at 8.15 and 8.35, just either side of it.
    const auto near = MakePlanet(1, 2.0f, Vector2<float>(centre.x + reach + 1.9f, centre.y));
    const auto far = MakePlanet(1, 2.0f, Vector2<float>(centre.x + reach + 2.1f, centre.y));
    near->UpdateVisibility(view);
    far->UpdateVisibility(view);
    EXPECT_TRUE(near->IsVisible());
    EXPECT_FALSE(far->IsVisible());
}

TEST(Planet, ASeenGrasslandOrTundraPlanetIsExploredFromThenOn)
{
    const VisibleCircle view = ViewOfTheCamera();
    const float far = view.radius + 100.0f;
    const auto grass = MakePlanet(1, 2.0f, view.centre, Planet::TYPE_GRASS);
    const auto moon = MakePlanet(2, 1.0f, view.centre, Planet::TYPE_MOON);
    const auto tundra = MakePlanet(3, 2.0f, Vector2<float>(view.centre.x + far, view.centre.y), Planet::TYPE_TUNDRA);
    // Being explored is recorded by UpdateVisibility, and takes both a view that reaches the
    // planet and a type that can be explored. The tundra lies 106.25 from the centre of this view
    // and fails the first; the moon fails the second.
    for (Planet* planet : {grass.get(), moon.get(), tundra.get()}) {
        EXPECT_FALSE(planet->IsExplored());
        planet->UpdateVisibility(view);
    }
    EXPECT_TRUE(grass->IsVisible());
    EXPECT_TRUE(moon->IsVisible());
    EXPECT_FALSE(tundra->IsVisible());
    EXPECT_TRUE(grass->IsExplored());
    EXPECT_FALSE(moon->IsExplored());  // seen, but not a planet to settle
    EXPECT_FALSE(tundra->IsExplored());

    // Out of sight again, the grassland stays explored; the tundra once seen is too.
    const VisibleCircle elsewhere{Vector2<float>(view.centre.x + far, view.centre.y), view.radius};
    // This view is centred on the tundra, so the two planets swap roles: the tundra comes into
    // sight for the first time, and the grassland's flag must outlast its loss of visibility.
    grass->UpdateVisibility(elsewhere);
    tundra->UpdateVisibility(elsewhere);
    EXPECT_FALSE(grass->IsVisible());
    EXPECT_TRUE(grass->IsExplored());
    EXPECT_TRUE(tundra->IsExplored());
}

// --- Scenery bands ------------------------------------------------------------------------

TEST(PlanetLayer, UsageExample)
{
    const auto planet = MakePlanet(11);
    PlanetLayer* grass = planet->AddBackLayer();
    grass->SetAltitudes(0.0f, 0.7f, true);
    grass->SetColours(Colour<float, 1>(0.2f, 0.2f, 0.2f, 1.0f), Colour<float, 1>(0.2f, 0.2f, 0.2f, 1.0f));
    grass->SetTexture(KIV::Core::URL("data/sprites/no_such_grass.tga"), 18);
    grass->SetSway(0.2f, 0.3f, 3.0f);
    // Build comes after the altitudes and the texture because the strip holds both the edge points
    // and the texture coordinates. It takes the planet since a band on the terrain needs its
    // surface points.
    grass->Build(*planet);

    // One pair of edge points for each of the 256 segments, plus one that repeats the start to
    // close the ring.
    EXPECT_EQ(grass->GetStrip().size(), 257u);
    EXPECT_EQ(grass->GetMaxAltitude(), 0.7f);
    EXPECT_FALSE(grass->HasTexture());  // nothing to load it here: drawn untextured
    EXPECT_EQ(grass->GetRepeatCount(), 18);
    // The top edge 0.7 above the terrain, the base edge on it.
    ExpectNear(grass->GetStrip()[0].base, planet->GetSurfacePoint(0));
    ExpectNear(grass->GetStrip()[0].top, planet->GetSurfacePoint(0) + Vector2<float>(0.0f, 0.7f));
    grass->Update(1.5f);
    EXPECT_FLOAT_EQ(grass->GetSwayTimer(), 1.5f);
}

TEST(PlanetLayer, ANewLayerIsWhiteFlatAndStill)
{
    PlanetLayer layer(32);
    EXPECT_EQ(layer.GetSegmentCount(), 32);
    EXPECT_EQ(layer.GetStrip().size(), 33u);
    const Colour<float, 1> white(1.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(layer.GetBaseColour(), white);
    EXPECT_EQ(layer.GetTopColour(), white);
    EXPECT_EQ(layer.GetBaseAltitude(), 0.0f);
    EXPECT_EQ(layer.GetTopAltitude(), 0.0f);
    EXPECT_FALSE(layer.FollowsTerrain());
    EXPECT_FALSE(layer.HasTexture());
    EXPECT_EQ(layer.GetRepeatCount(), 0);
    EXPECT_EQ(layer.GetAngle(), 0.0f);
    EXPECT_EQ(layer.GetSpeed(), 0.0f);
    EXPECT_EQ(layer.GetSwayPeriod(), 0.0f);
    EXPECT_EQ(layer.GetSwayOffset(5), 0.0f);
    // The sway period is 0 here, which stands for no sway: the timer does not advance and the
    // offset above is 0, so the period never has to serve as a divisor or a wrap limit.
    layer.Update(100.0f);  // nothing moves
    EXPECT_EQ(layer.GetAngle(), 0.0f);
    EXPECT_EQ(layer.GetSwayTimer(), 0.0f);
}

TEST(PlanetLayer, APlainBandLiesAtFixedAltitudesAboveTheBaseCircle)
{
    const auto planet = MakePlanet(12, 2.0f, Vector2<float>(5.0f, -1.0f));
    PlanetLayer* sky = planet->AddBackLayer();
    sky->SetAltitudes(0.4f, 0.8f, false);
    sky->SetTexture(KIV::Core::URL("data/sprites/no_such_clouds.tga"), 3);
    sky->Build(*planet);
    const auto& strip = sky->GetStrip();
    for (int i : {0, 1, 64, 128, 200, 255, 256}) {
        const float theta = static_cast<float>(i) / 256.0f * Math::TWO_PI;
        // The outward unit vector at this pair, and below it the unit vector along the ring,
        // clockwise. A plain band's sway directions are that second vector at both edges, so a
        // sway shifts a point sideways and not up.
        const Vector2<float> up(-std::sin(theta), std::cos(theta));
        const Vector2<float> side(std::cos(theta), std::sin(theta));
        ExpectNear(strip[i].top, up * 2.8f);  // relative to the centre
        ExpectNear(strip[i].base, up * 2.4f);
        ExpectNear(strip[i].topSway, side);
        ExpectNear(strip[i].baseSway, side);
        // The three repeats are spread evenly round the ring: pair 64 gets 0.25 * 3 = 0.75. They
        // come from the repeat count alone, so the coordinates are right although no image was
        // loaded.
        EXPECT_FLOAT_EQ(strip[i].topTexture.x, static_cast<float>(i) / 256.0f * 3.0f);
        EXPECT_EQ(strip[i].topTexture.y, 0.0f);
        EXPECT_EQ(strip[i].baseTexture.x, strip[i].topTexture.x);
        EXPECT_EQ(strip[i].baseTexture.y, 1.0f);
    }
}

TEST(PlanetLayer, AnEqualPairOnTheTerrainSpansFromTheTerrainToTheBaseCircle)
{
    const auto planet = MakePlanet(13, 2.0f, Vector2<float>(-2.0f, 4.0f));
    PlanetLayer* band = planet->AddBackLayer();
    band->SetAltitudes(0.0f, 0.0f, true);
    band->Build(*planet);
    const auto& strip = band->GetStrip();
    for (int i = 0; i <= 256; i += 16) {
        const float theta = static_cast<float>(i) / 256.0f * Math::TWO_PI;
        // The strip is relative to the planet's centre, so the world position has to have the
        // centre taken off before the two compare.
        ExpectNear(strip[i].base, planet->GetSurfacePosition(theta) - planet->GetPosition(), 1e-5f);
        ExpectNear(strip[i].top, Vector2<float>(-std::sin(theta), std::cos(theta)) * 2.0f);
    }
    // A lower top edge stays on the circle too, raised by its own altitude.
    PlanetLayer* lower = planet->AddBackLayer();
    lower->SetAltitudes(0.5f, 0.2f, true);
    lower->Build(*planet);
    // The top edge follows the terrain only when it is higher than the base. Here 0.2 is below
    // 0.5, so the top lies on a circle of 2 + 0.2 = 2.2 while the base lies 0.5 above the ground.
    ExpectNear(lower->GetStrip()[0].top, Vector2<float>(0.0f, 2.2f));
    ExpectNear(lower->GetStrip()[0].base, planet->GetSurfacePoint(0) + Vector2<float>(0.0f, 0.5f));
}

TEST(PlanetLayer, ARisingBandOnTheTerrainFollowsItWithBothEdges)
{
    const auto planet = MakePlanet(14);
    PlanetLayer* band = planet->AddFrontLayer();
    band->SetAltitudes(-0.05f, 0.5f, true);
    band->Build(*planet);
    for (int i : {0, 64, 100}) {
        const Vector2<float> terrain = planet->GetSurfacePoint(i);
        const float theta = static_cast<float>(i) / 256.0f * Math::TWO_PI;
        const Vector2<float> up(-std::sin(theta), std::cos(theta));
        // Both altitudes are measured outward from the planet's centre, not along the slope's
        // normal, so the edges stay on the same ray as the terrain vertex.
        ExpectNear(band->GetStrip()[i].top, terrain + up * 0.5f);
        ExpectNear(band->GetStrip()[i].base, terrain - up * 0.05f);
    }
}

TEST(PlanetLayer, TheLastPairClosesTheRing)
{
    const auto planet = MakePlanet(15);
    for (bool terrain : {false, true}) {
        PlanetLayer* band = planet->AddBackLayer();
        band->SetAltitudes(0.0f, 0.7f, terrain);
        band->SetTexture(KIV::Core::URL("data/sprites/no_such.tga"), 18);
        band->Build(*planet);
        const auto& strip = band->GetStrip();
        ExpectNear(strip[256].top, strip[0].top);
        ExpectNear(strip[256].base, strip[0].base);
        ExpectNear(strip[256].topSway, strip[0].topSway);
        EXPECT_EQ(strip[0].topTexture.x, 0.0f);
        // The last pair repeats the first one's place but not its texture coordinate. Reusing pair
        // 0 would run the final segment from about 17.93 back to 0 and squeeze the whole texture,
        // reversed, into it.
        EXPECT_EQ(strip[256].topTexture.x, 18.0f);
        EXPECT_EQ(strip[256].baseTexture.x, 18.0f);
    }
}

TEST(PlanetLayer, TheAngleWrapsIntoAFullTurn)
{
    PlanetLayer layer(8);
    layer.SetRotation(365.0f, 0.0f);
    // A step of no time adds no turn, so what shows is the wrap alone: 365 - 360 = 5, and below it
    // -3 + 360 = 357.
    layer.Update(0.0f);
    EXPECT_FLOAT_EQ(layer.GetAngle(), 5.0f);
    layer.SetRotation(-3.0f, 0.0f);
    layer.Update(0.0f);
    EXPECT_FLOAT_EQ(layer.GetAngle(), 357.0f);
    layer.SetRotation(2.0943952f, -3.0f);  // the first cloud band
    layer.Update(1.0f);
    EXPECT_FLOAT_EQ(layer.GetAngle(), 359.0943952f);
    layer.SetRotation(360.0f, 0.0f);  // a full turn stays as it is
    layer.Update(0.0f);
    EXPECT_EQ(layer.GetAngle(), 360.0f);
    layer.SetRotation(10.0f, 100.0f);
    layer.Update(7.0f);  // 710: two turns' worth of loops
    EXPECT_FLOAT_EQ(layer.GetAngle(), 350.0f);
    // Nothing sends it off for good: a wild step lands in range.
    layer.SetRotation(0.0f, 1e30f);
    layer.Update(1.0f);
    EXPECT_GE(layer.GetAngle(), 0.0f);
    EXPECT_LE(layer.GetAngle(), 360.0f);
    layer.SetRotation(0.0f, std::numeric_limits<float>::infinity());
    // No number of whole turns brings infinity into range, and taking the remainder gives NaN, so
    // the angle falls back to 0.
    layer.Update(1.0f);
    EXPECT_EQ(layer.GetAngle(), 0.0f);
}

TEST(PlanetLayer, TheSwayTimerWrapsAtThePeriod)
{
    PlanetLayer layer(8);
    layer.SetSway(0.2f, 0.3f, 3.0f);
    layer.Update(2.0f);
    EXPECT_FLOAT_EQ(layer.GetSwayTimer(), 2.0f);
    // 2 + 1.5 = 3.5 passes the period of 3 and leaves 0.5, so the excess is kept and the wave does
    // not jump. The next step reaches 7.5 and has to lose two periods to give 1.5.
    layer.Update(1.5f);
    EXPECT_FLOAT_EQ(layer.GetSwayTimer(), 0.5f);
    layer.Update(7.0f);
    EXPECT_FLOAT_EQ(layer.GetSwayTimer(), 1.5f);
    layer.SetSway(0.2f, 0.3f, 3.0f);  // restarts the timer
    EXPECT_EQ(layer.GetSwayTimer(), 0.0f);
}

TEST(PlanetLayer, GrassSwaysBetweenItsTwoWeights)
{
    PlanetLayer grass(256);
    // The offset swings about the second number and the first is its low end, so the high end is
    // 0.3 + (0.3 - 0.2) = 0.4. With s as the wave, 0.3 - 0.1 * s gives the three values checked
    // below.
    grass.SetSway(0.2f, 0.3f, 3.0f);
    // s = 1 a quarter of the way round, s = -1 three quarters of the way, at time 0.
    EXPECT_NEAR(grass.GetSwayOffset(64), 0.2f, 1e-6f);
    EXPECT_NEAR(grass.GetSwayOffset(192), 0.4f, 1e-6f);
    EXPECT_NEAR(grass.GetSwayOffset(0), 0.3f, 1e-6f);
    float lowest = 1.0f;
    float highest = 0.0f;
    // Thirty steps of 0.1 cover the period of 3 once, so each pair goes through the whole wave.
    // The extremes start at 1 and 0, outside the swing, so that real offsets replace them.
    for (int step = 0; step < 30; ++step) {
        for (int i = 0; i <= 256; ++i) {
            lowest = std::min(lowest, grass.GetSwayOffset(i));
            highest = std::max(highest, grass.GetSwayOffset(i));
        }
        grass.Update(0.1f);
    }
    EXPECT_NEAR(lowest, 0.2f, 1e-4f);
    EXPECT_NEAR(highest, 0.4f, 1e-4f);
    // The wave travels once round the ring in a period: a quarter period later the peak has
    // moved a quarter of the way back, to pair 0.
    grass.SetSway(0.2f, 0.3f, 3.0f);
    // Setting the sway again has put the timer back to 0, so this is exactly a quarter of the
    // period. The low point moves from pair 64 to 0 and the high one from 192 to 128.
    grass.Update(0.75f);
    EXPECT_NEAR(grass.GetSwayOffset(0), 0.2f, 1e-5f);
    EXPECT_NEAR(grass.GetSwayOffset(128), 0.4f, 1e-5f);
}

TEST(PlanetLayer, ATextureThatDoesNotComeKeepsTheRepeatCount)
{
    PlanetLayer layer(16);
    layer.SetTexture(KIV::Core::URL("data/sprites/does_not_exist.tga"), 7);
    EXPECT_FALSE(layer.HasTexture());
    // The count is stored whether or not an image arrives, since Build spreads the texture
    // coordinates by it. A second request replaces the first one's count.
    EXPECT_EQ(layer.GetRepeatCount(), 7);
    layer.SetTexture(KIV::Core::URL(""), 4);  // twice, and with nothing to open
    EXPECT_FALSE(layer.HasTexture());
    EXPECT_EQ(layer.GetRepeatCount(), 4);
}

TEST(PlanetLayer, MaxAltitudeIsTheHigherEdge)
{
    PlanetLayer layer(4);
    layer.SetAltitudes(-0.05f, 0.5f, true);
    EXPECT_EQ(layer.GetMaxAltitude(), 0.5f);
    layer.SetAltitudes(1.25f, 0.65f, false);
    EXPECT_EQ(layer.GetMaxAltitude(), 1.25f);
    layer.SetAltitudes(-1.0f, -2.0f, false);
    // The higher edge is returned even when it is below the base circle: there is no floor at 0.
    // The values follow SetAltitudes directly, with no Build in between.
    EXPECT_EQ(layer.GetMaxAltitude(), -1.0f);
}
