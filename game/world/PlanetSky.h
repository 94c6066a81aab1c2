// The plain bands at the back of a planet (its sky: untextured, level, still gradients around
// the base circle) drawn together as one. A software rasterizer pays for every blended
// fragment of every band, and the sky's bands overlap, some of them opaque: here the colour
// the bands give together, each blended over the ones before it, is worked out once at their
// edges and, where two of them blend along a curve, at enough altitudes between that the
// gradients from one ring to the next, blended as a band is, stay within a colour level and a
// half.
// It is drawn as rings of vertex colours, the opaque stretches with blending off: each pixel
// of the sky is drawn once.
#pragma once

#include "core/Colour.h"
#include "core/Vector2.h"

#include <vector>

class Planet;
class PlanetLayer;
struct PlanetArc;

class PlanetSky
{
public:
    // Whether the band can be drawn as part of a sky: untextured, not on the terrain, not
    // turned or turning, not swaying.
    static bool IsPlain(const PlanetLayer& layer);

    // Makes the sky of the planet's bands, in the order they are drawn, unless it was made of
    // the same bands with the same altitudes and colours last time.
    void Prepare(const Planet& planet, const std::vector<const PlanetLayer*>& layers);
    // Draws the segments of it that reach the arc around the centre. Leaves texturing off and
    // blending on (SRC_ALPHA, ONE_MINUS_SRC_ALPHA), as a band does.
    void Render(const KIV::Core::Vector2<float>& centre, const PlanetArc& arc) const;

    // The altitudes of the rings of each stretch and whether it is opaque, for tests.
    struct Ring
    {
        float altitude = 0.0f;
        KIV::Core::Colour<float, 1> colour;  // as a band's vertex: blended by its alpha
    };
    struct Stretch
    {
        std::vector<Ring> rings;  // two or more, from the lowest up
        bool opaque = false;
        int step = 1;  // drawn at every step-th segment
    };
    const std::vector<Stretch>& GetStretches() const { return stretches; }

private:
    // What the sky was made of, to tell when it must be made again.
    struct Source
    {
        const PlanetLayer* layer = nullptr;
        float base = 0.0f;
        float top = 0.0f;
        KIV::Core::Colour<float, 1> baseColour;
        KIV::Core::Colour<float, 1> topColour;
        bool operator==(const Source& other) const;
    };

    // The steps of Prepare
    // The base circle as a band builds it, so that rings at a band's altitudes lie exactly on
    // the band's own edges (and on those of the planet's other bands there).
    void MakeCircle(const Planet& planet);
    // The rings of the stretch between two consecutive band edges; false when no band covers it.
    bool MakeStretch(float low, float high, Stretch& stretch) const;
    void Coarsen(int segments);  // fewer segments for the rings above the opaque stretches
    // The colour at an altitude of the stretch, band over band as the blend lays them: the
    // colour they add, premultiplied, and the share of what lies behind they cover. Where
    // they cover nothing, the colour is the last band's, the limit of the blend's. Covered
    // is set when a band covers the stretch.
    KIV::Core::Colour<float, 1> PremultipliedAt(float low, float high, float altitude,
                                                KIV::Core::Colour<float, 1>& straight, bool& covered) const;
    // The same as a ring draws it: the colour apart from its alpha, which the blend
    // multiplies back in.
    Ring RingAt(float low, float high, float altitude, bool& covered) const;

    std::vector<Source> sources;
    std::vector<Stretch> stretches;
    std::vector<KIV::Core::Vector2<float>> circle;  // the base circle's vertices, one a segment and the first again
    std::vector<KIV::Core::Vector2<float>> up;      // the unit vectors out of them
};
