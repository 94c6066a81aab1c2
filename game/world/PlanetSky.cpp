#include "game/world/PlanetSky.h"

#include "game/world/Planet.h"
#include "game/world/PlanetLayer.h"

#include "core/Math.h"
#include "core/Quaternion.h"
#include "core/Vector3.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <functional>

using KIV::Core::Colour;
using KIV::Core::Math;
using KIV::Core::Vector2;
using KIV::Core::Vector3;

namespace
{

// A level and a half of an 8-bit channel: the most a straight gradient between two rings may
// stray from the bands' own blend. The error is a smooth curve, never a step, and out of sight;
// each ring more is a strip of thin triangles that a software rasterizer pays for one by one
// (half a level took thirteen rings, this takes seven).
constexpr float TOLERANCE = 1.5f / 255.0f;
constexpr int MOST_HALVINGS = 6;
constexpr int COARSENING = 4;

float Clamped(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

Colour<float, 1> ClampedColour(const Colour<float, 1>& c)
{
    return Colour<float, 1>(Clamped(c.red), Clamped(c.green), Clamped(c.blue), Clamped(c.alpha));
}

float Difference(const Colour<float, 1>& a, const Colour<float, 1>& b)
{
    return std::max({std::fabs(a.red - b.red), std::fabs(a.green - b.green), std::fabs(a.blue - b.blue),
                     std::fabs(a.alpha - b.alpha)});
}

// What the blend makes of a straight gradient between two rings, a share of the way.
Colour<float, 1> Drawn(const PlanetSky::Ring& a, const PlanetSky::Ring& b, float t)
{
    const float alpha = a.colour.alpha * (1.0f - t) + b.colour.alpha * t;
    return Colour<float, 1>((a.colour.red * (1.0f - t) + b.colour.red * t) * alpha,
                            (a.colour.green * (1.0f - t) + b.colour.green * t) * alpha,
                            (a.colour.blue * (1.0f - t) + b.colour.blue * t) * alpha, alpha);
}

}

bool PlanetSky::Source::operator==(const Source& other) const
{
    return layer == other.layer && base == other.base && top == other.top && baseColour == other.baseColour &&
           topColour == other.topColour;
}

bool PlanetSky::IsPlain(const PlanetLayer& layer)
{
    return !layer.HasTexture() && !layer.FollowsTerrain() && layer.GetAngle() == 0.0f && layer.GetSpeed() == 0.0f &&
           !(layer.GetSwayPeriod() > 0.0f);
}

void PlanetSky::Prepare(const Planet& owner, const std::vector<const PlanetLayer*>& layers)
{
    std::vector<Source> now;
    now.reserve(layers.size());
    for (const PlanetLayer* layer : layers) {
        now.push_back(Source{layer, layer->GetBaseAltitude(), layer->GetTopAltitude(), ClampedColour(layer->GetBaseColour()),
                             ClampedColour(layer->GetTopColour())});
    }
    if (now == sources && !circle.empty()) {
        return;
    }
    sources = std::move(now);
    stretches.clear();

    MakeCircle(owner);
    // Each stretch between consecutive band edges is covered by the same bands all the way.
    std::vector<float> edges;
    for (const Source& source : sources) {
        if (source.base != source.top) {
            edges.push_back(source.base);
            edges.push_back(source.top);
        }
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    for (size_t k = 0; k + 1 < edges.size(); ++k) {
        Stretch stretch;
        if (MakeStretch(edges[k], edges[k + 1], stretch)) {
            stretches.push_back(std::move(stretch));
        }
    }
    Coarsen(owner.GetSegmentCount());
}

void PlanetSky::MakeCircle(const Planet& owner)
{
    const int segments = owner.GetSegmentCount();
    const float radius = owner.GetRadius();
    circle.resize(static_cast<size_t>(segments) + 1);
    up.resize(static_cast<size_t>(segments) + 1);
    for (int i = 0; i <= segments; ++i) {
        const float theta = static_cast<float>(i) / static_cast<float>(segments) * Math::TWO_PI;
        KIV::Core::Quaternion q;
        Math::ConstructQuaternion(q, 0.0f, 0.0f, theta);
        Vector3<float> out;
        Math::RotateVector(out, q, Vector3<float>(0.0f, radius, 0.0f));
        circle[static_cast<size_t>(i)] = Vector2<float>(out.x, out.y);
        Math::RotateVector(out, q, Vector3<float>(0.0f, 1.0f, 0.0f));
        up[static_cast<size_t>(i)] = Vector2<float>(out.x, out.y);
    }
}

bool PlanetSky::MakeStretch(float low, float high, Stretch& stretch) const
{
    bool covered = false;
    const auto premultipliedAt = [&](float altitude, Colour<float, 1>& straight) {
        return PremultipliedAt(low, high, altitude, straight, covered);
    };
    const auto ringAt = [&](float altitude) { return RingAt(low, high, altitude, covered); };
    stretch.rings.push_back(ringAt(low));
    if (!covered) {
        return false;
    }
    // Halved while a straight gradient strays from the blend at a quarter, the middle or
    // three quarters of the way, from the top of what is done on up.
    const std::function<void(const Ring&, const Ring&, int)> refine = [&](const Ring& a, const Ring& b, int depth) {
        float worst = 0.0f;
        for (const float t : {0.25f, 0.5f, 0.75f}) {
            Colour<float, 1> unused;
            const Colour<float, 1> blend = premultipliedAt(a.altitude + (b.altitude - a.altitude) * t, unused);
            worst = std::max(worst, Difference(Drawn(a, b, t), blend));
        }
        if (depth < MOST_HALVINGS && worst > TOLERANCE) {
            const Ring middle = ringAt((a.altitude + b.altitude) * 0.5f);
            refine(a, middle, depth + 1);
            refine(middle, b, depth + 1);
        } else {
            stretch.rings.push_back(b);
        }
    };
    const Ring first = stretch.rings.front();
    refine(first, ringAt(high), 0);
    stretch.opaque = std::all_of(stretch.rings.begin(), stretch.rings.end(),
                                 [](const Ring& ring) { return ring.colour.alpha >= 1.0f; });
    return true;
}

Colour<float, 1> PlanetSky::PremultipliedAt(float low, float high, float altitude, Colour<float, 1>& straight,
                                             bool& covered) const
{
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float through = 1.0f;
    for (const Source& source : sources) {
        if (std::min(source.base, source.top) > low || std::max(source.base, source.top) < high ||
            source.base == source.top) {
            continue;
        }
        covered = true;
        const float t = (altitude - source.base) / (source.top - source.base);
        const Colour<float, 1>& a = source.baseColour;
        const Colour<float, 1>& b = source.topColour;
        const float alpha = Clamped(a.alpha * (1.0f - t) + b.alpha * t);
        straight = Colour<float, 1>(Clamped(a.red * (1.0f - t) + b.red * t), Clamped(a.green * (1.0f - t) + b.green * t),
                                    Clamped(a.blue * (1.0f - t) + b.blue * t), alpha);
        red = straight.red * alpha + red * (1.0f - alpha);
        green = straight.green * alpha + green * (1.0f - alpha);
        blue = straight.blue * alpha + blue * (1.0f - alpha);
        through *= 1.0f - alpha;
    }
    return Colour<float, 1>(red, green, blue, 1.0f - through);
}

PlanetSky::Ring PlanetSky::RingAt(float low, float high, float altitude, bool& covered) const
{
    Colour<float, 1> straight(0.0f, 0.0f, 0.0f, 0.0f);
    const Colour<float, 1> p = PremultipliedAt(low, high, altitude, straight, covered);
    if (p.alpha > 0.0f) {
        straight = Colour<float, 1>(Clamped(p.red / p.alpha), Clamped(p.green / p.alpha), Clamped(p.blue / p.alpha), p.alpha);
    }
    return Ring{altitude, straight};
}

void PlanetSky::Coarsen(int segments)
{
    // Rings above the opaque part, up to the first gap, are drawn with a quarter of the
    // segments: a software rasterizer pays for every thin triangle of a strip, and a coarser
    // ring strays from the circle by a few thousandths of its radius, inside it. Where such a
    // ring meets the opaque part it overlaps its top, in the colour it has there; at the top
    // the sky lets everything through. The base circle and what borders an opaque stretch
    // from below keep every segment, so the sky meets the planet's other bands exactly.
    int highestOpaque = -1;
    for (size_t k = 0; k < stretches.size(); ++k) {
        highestOpaque = stretches[k].opaque ? static_cast<int>(k) : highestOpaque;
    }
    if (highestOpaque >= 0 && segments % COARSENING == 0) {
        for (size_t k = static_cast<size_t>(highestOpaque) + 1; k < stretches.size(); ++k) {
            if (stretches[k].rings.front().altitude != stretches[k - 1].rings.back().altitude) {
                break;
            }
            stretches[k].step = COARSENING;
        }
    }
}

void PlanetSky::Render(const Vector2<float>& centre, const PlanetArc& arc) const
{
    const int segments = static_cast<int>(circle.size()) - 1;
    if (segments < 1) {
        return;
    }
    int first = 0;
    int count = segments;
    arc.GetSegments(segments, 0.0f, 0.0f, first, count);
    glPushMatrix();
    glTranslatef(centre.x, centre.y, 0.0f);
    glDisable(GL_TEXTURE_2D);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The opaque stretches first, then the rest; they never overlap but where a coarse ring
    // dips into the stretch below it.
    for (const bool opaque : {true, false}) {
        if (opaque) {
            glDisable(GL_BLEND);
        } else {
            glEnable(GL_BLEND);
        }
        for (const Stretch& stretch : stretches) {
            if (stretch.opaque != opaque) {
                continue;
            }
            for (size_t k = 0; k + 1 < stretch.rings.size(); ++k) {
                const Ring& inner = stretch.rings[k];
                const Ring& outer = stretch.rings[k + 1];
                // The outer edge first in each pair, as a band's top comes before its base; past
                // the closing pair a second strip starts from pair 0, as a band's does.
                const auto emit = [&](int i) {
                    const Vector2<float> a = circle[static_cast<size_t>(i)] + up[static_cast<size_t>(i)] * outer.altitude;
                    const Vector2<float> b = circle[static_cast<size_t>(i)] + up[static_cast<size_t>(i)] * inner.altitude;
                    glColor4f(outer.colour.red, outer.colour.green, outer.colour.blue, outer.colour.alpha);
                    glVertex3f(a.x, a.y, 0.0f);
                    glColor4f(inner.colour.red, inner.colour.green, inner.colour.blue, inner.colour.alpha);
                    glVertex3f(b.x, b.y, 0.0f);
                };
                const int step = stretch.step;
                const int from = static_cast<int>(std::floor(static_cast<float>(first) / static_cast<float>(step))) * step;
                const int to = std::min(from + segments,
                                        static_cast<int>(std::ceil(static_cast<float>(first + count) / static_cast<float>(step))) * step);
                glBegin(GL_QUAD_STRIP);
                for (int k = from; k <= to; k += step) {
                    const int i = ((k % segments) + segments) % segments;
                    if (i == 0 && k != from) {
                        emit(segments);
                        if (k == to) {
                            break;
                        }
                        glEnd();
                        glBegin(GL_QUAD_STRIP);
                    }
                    emit(i);
                }
                glEnd();
            }
        }
    }
    glEnable(GL_BLEND);
    glPopMatrix();
}
