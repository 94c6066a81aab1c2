// A planet's plain bands made into one sky without a display: where its stretches lie, which
// are opaque, and that the straight gradients between its rings stay within a colour level and
// a half of the bands blended one over another, the way the bands drawn one by one blend.
#include "game/world/PlanetSky.h"

#include "game/world/Planet.h"
#include "game/world/PlanetLayer.h"
#include "game/world/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using KIV::Core::Colour;
using KIV::Core::Vector2;

namespace
{

// The bands blended one over another onto what lies behind (black, so the result is the
// premultiplied colour), at an altitude inside the stretch [low, high].
Colour<float, 1> BandByBand(const std::vector<const PlanetLayer*>& bands, float altitude, float low, float high)
{
    float rgb[3] = {0.0f, 0.0f, 0.0f};
    float through = 1.0f;
    for (const PlanetLayer* band : bands) {
        const float base = band->GetBaseAltitude();
        const float top = band->GetTopAltitude();
        if (base == top || std::min(base, top) > low || std::max(base, top) < high) {
            continue;
        }
        const float t = (altitude - base) / (top - base);
        const Colour<float, 1>& a = band->GetBaseColour();
        const Colour<float, 1>& b = band->GetTopColour();
        const float alpha = a.alpha + (b.alpha - a.alpha) * t;
        const float colour[3] = {a.red + (b.red - a.red) * t, a.green + (b.green - a.green) * t,
                                 a.blue + (b.blue - a.blue) * t};
        for (int k = 0; k < 3; ++k) {
            rgb[k] = colour[k] * alpha + rgb[k] * (1.0f - alpha);
        }
        through *= 1.0f - alpha;
    }
    return Colour<float, 1>(rgb[0], rgb[1], rgb[2], 1.0f - through);
}

// What the sky draws at an altitude inside the stretch: the gradients between its rings,
// blended by their alpha as a band's vertex colours are (black behind).
Colour<float, 1> Drawn(const PlanetSky::Stretch& stretch, float altitude)
{
    for (size_t k = 0; k + 1 < stretch.rings.size(); ++k) {
        const PlanetSky::Ring& a = stretch.rings[k];
        const PlanetSky::Ring& b = stretch.rings[k + 1];
        if (altitude >= a.altitude && altitude <= b.altitude) {
            const float t = (altitude - a.altitude) / (b.altitude - a.altitude);
            const float alpha = a.colour.alpha + (b.colour.alpha - a.colour.alpha) * t;
            return Colour<float, 1>((a.colour.red + (b.colour.red - a.colour.red) * t) * alpha,
                                    (a.colour.green + (b.colour.green - a.colour.green) * t) * alpha,
                                    (a.colour.blue + (b.colour.blue - a.colour.blue) * t) * alpha, alpha);
        }
    }
    return Colour<float, 1>(-1.0f, -1.0f, -1.0f, -1.0f);
}

void ExpectClose(const Colour<float, 1>& actual, const Colour<float, 1>& expected, float tolerance)
{
    EXPECT_NEAR(actual.red, expected.red, tolerance);
    EXPECT_NEAR(actual.green, expected.green, tolerance);
    EXPECT_NEAR(actual.blue, expected.blue, tolerance);
    EXPECT_NEAR(actual.alpha, expected.alpha, tolerance);
}

class PlanetSkyTest : public ::testing::Test
{
protected:
    void SetUp() override { world = World::Create(); }
    void TearDown() override { World::Destroy(std::move(world)); }

    // The home planet's atmosphere, the plain bands of it in drawing order.
    std::vector<const PlanetLayer*> Atmosphere(Planet*& planet)
    {
        planet = World::AddPlanet(Planet::TYPE_GRASS, 7, Vector2<float>(0.0f, 0.0f), 2.0f, 1.0f,
                                  Colour<float, 1>(0.0f, 0.0f, 0.0f, 1.0f), 256);
        World::AddAtmosphere(planet);
        std::vector<const PlanetLayer*> plain;
        for (const auto& layer : planet->GetBackLayers()) {
            if (PlanetSky::IsPlain(*layer)) {
                plain.push_back(layer.get());
            }
        }
        return plain;
    }

    std::unique_ptr<World> world;
};

}

TEST_F(PlanetSkyTest, UsageExample)
{
    Planet* planet = nullptr;
    const std::vector<const PlanetLayer*> bands = Atmosphere(planet);
    ASSERT_EQ(bands.size(), 4u);  // the fill on the terrain is not one of them
    EXPECT_FALSE(PlanetSky::IsPlain(*planet->GetBackLayers()[1]));
    PlanetSky sky;
    sky.Prepare(*planet, bands);

    // One stretch between each pair of band edges, from the circle to the top of the highest.
    const std::vector<PlanetSky::Stretch>& stretches = sky.GetStretches();
    ASSERT_EQ(stretches.size(), 4u);
    const float edges[] = {0.0f, 0.4f, 0.8f, 2.0f, 2.5f};
    for (size_t k = 0; k < stretches.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_GE(stretches[k].rings.size(), 2u);
        EXPECT_FLOAT_EQ(stretches[k].rings.front().altitude, edges[k]);
        EXPECT_FLOAT_EQ(stretches[k].rings.back().altitude, edges[k + 1]);
        // Opaque only where the white-to-blue band lies over the others.
        EXPECT_EQ(stretches[k].opaque, k == 0);
    }
    // That band alone shows there, a straight gradient: one strip, with every segment where
    // it meets the planet's other bands; above it, where the sky turns clear, rings of fewer.
    EXPECT_EQ(stretches[0].rings.size(), 2u);
    EXPECT_EQ(stretches[0].step, 1);
    EXPECT_EQ(stretches[3].step, 4);
    ExpectClose(stretches[0].rings[0].colour, Colour<float, 1>(1.0f, 1.0f, 1.0f, 1.0f), 1e-6f);
    ExpectClose(stretches[0].rings[1].colour, Colour<float, 1>(0.42f, 0.68f, 1.0f, 1.0f), 1e-6f);

    // Everywhere between the rings, within a level and a half of the bands blended one by one.
    for (const PlanetSky::Stretch& stretch : stretches) {
        const float low = stretch.rings.front().altitude;
        const float high = stretch.rings.back().altitude;
        for (int i = 0; i <= 200; ++i) {
            const float altitude = low + (high - low) * static_cast<float>(i) / 200.0f;
            SCOPED_TRACE(altitude);
            ExpectClose(Drawn(stretch, altitude), BandByBand(bands, altitude, low, high), 1.5f / 255.0f + 1e-5f);
        }
    }
}

TEST_F(PlanetSkyTest, ItFollowsTheBandsColoursAndLeavesGapsEmpty)
{
    Planet* planet = nullptr;
    std::vector<const PlanetLayer*> bands = Atmosphere(planet);
    PlanetSky sky;
    sky.Prepare(*planet, bands);
    ASSERT_TRUE(sky.GetStretches()[0].opaque);

    // A colour set after the sky was made reaches it at the next draw, as it reaches a band.
    PlanetLayer* white = planet->GetBackLayers()[2].get();
    white->SetColours(Colour<float, 1>(1.0f, 0.0f, 0.0f, 0.5f), white->GetTopColour());
    sky.Prepare(*planet, bands);
    EXPECT_FALSE(sky.GetStretches()[0].opaque);
    ExpectClose(Drawn(sky.GetStretches()[0], 0.0f), BandByBand(bands, 0.0f, 0.0f, 0.4f), 1e-6f);

    // Bands apart leave nothing between them, and a band of no height adds nothing.
    PlanetLayer* low = planet->AddBackLayer();
    low->SetAltitudes(3.0f, 3.5f, false);
    PlanetLayer* flat = planet->AddBackLayer();
    flat->SetAltitudes(4.0f, 4.0f, false);
    bands.push_back(low);
    bands.push_back(flat);
    sky.Prepare(*planet, bands);
    const std::vector<PlanetSky::Stretch>& stretches = sky.GetStretches();
    ASSERT_EQ(stretches.size(), 5u);
    EXPECT_FLOAT_EQ(stretches[3].rings.back().altitude, 2.5f);
    EXPECT_FLOAT_EQ(stretches[4].rings.front().altitude, 3.0f);
    EXPECT_FLOAT_EQ(stretches[4].rings.back().altitude, 3.5f);
    EXPECT_TRUE(stretches[4].opaque);  // white, as a new band is
}
