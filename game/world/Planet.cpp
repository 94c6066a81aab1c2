#include "game/world/Planet.h"

#include "game/world/PlanetLayer.h"

#include "core/Math.h"
#include "core/Matrix.h"
#include "core/Quaternion.h"
#include "core/Vector3.h"
#include "extension/Noise.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

using KIV::Core::Math;
using KIV::Core::Vector2;
using KIV::Core::Vector3;

namespace
{

constexpr float DENSITY_SCALE = 4.2e9f;

// The angle in [0, 2 pi): angles from 2 pi on and below 0 are brought round, and an angle
// that is not a number (or infinite) counts as 0. Angles already in range are unchanged.
float WrapAngle(float angle)
{
    if (!std::isfinite(angle)) {
        return 0.0f;
    }
    if (angle >= Math::TWO_PI || angle < 0.0f) {
        angle = std::fmod(angle, Math::TWO_PI);
        if (angle < 0.0f) {
            angle += Math::TWO_PI;
        }
        if (angle >= Math::TWO_PI) {  // a tiny negative angle raised by 2 pi rounds to 2 pi
            angle = 0.0f;
        }
    }
    return angle;
}

// The segment under a wrapped angle and the fraction of the way to the next one.
void Locate(float angle, int segments, int& index, float& fraction)
{
    const float step = Math::TWO_PI / static_cast<float>(segments);
    const int i = Math::ToInt(angle / step);
    fraction = (angle - static_cast<float>(i) * step) / step;
    index = ((i % segments) + segments) % segments;
}

// The body's outline is star-shaped from the centre, which a fan of thin wedges covers; the
// same outline cut mostly into wide triangles covers exactly the same pixels (the same outer
// edges, inner edges shared whole) with far fewer half-covered blocks for a software
// rasterizer to shade. Ears (a, b, c) of consecutive outline points are cut off, every other
// point at a time, where b bulges outward and the chord a-c still passes the centre on its
// inner side: what remains is star-shaped from the centre again, with one point fewer. A
// bulge thinner than a thousandth of the radius is left, so that no ear is so flat that
// rounding on screen could turn it over. The remaining outline is fanned from the centre.
std::vector<int> TriangulateBody(const std::vector<Vector2<float>>& points)
{
    std::vector<int> triangles;
    float reach = 0.0f;
    for (const Vector2<float>& point : points) {
        reach = std::max(reach, Math::Magnitude(point));
    }
    // Exact for float coordinates: the differences and products fit a double's mantissa.
    const auto cross = [&](int origin, int a, int b) {
        const double ox = origin < 0 ? 0.0 : points[static_cast<size_t>(origin)].x;
        const double oy = origin < 0 ? 0.0 : points[static_cast<size_t>(origin)].y;
        const double ax = points[static_cast<size_t>(a)].x - ox;
        const double ay = points[static_cast<size_t>(a)].y - oy;
        const double bx = (b < 0 ? 0.0 : points[static_cast<size_t>(b)].x) - ox;
        const double by = (b < 0 ? 0.0 : points[static_cast<size_t>(b)].y) - oy;
        return ax * by - ay * bx;
    };
    std::vector<int> outline(points.size());
    for (size_t i = 0; i < outline.size(); ++i) {
        outline[i] = static_cast<int>(i);
    }
    while (outline.size() > 3) {
        std::vector<int> kept;
        const size_t count = outline.size();
        size_t i = 0;
        for (; i + 2 <= count; i += 2) {
            const int a = outline[i];
            const int b = outline[i + 1];
            const int c = outline[(i + 2) % count];
            const double bulge = cross(a, c, b);  // negative: b lies beyond the chord
            const double chord = Math::Magnitude(points[static_cast<size_t>(c)] - points[static_cast<size_t>(a)]);
            kept.push_back(a);
            if (-bulge > 1e-3 * reach * chord && cross(a, c, -1) > 0.0) {
                triangles.insert(triangles.end(), {a, b, c});
            } else {
                kept.push_back(b);
            }
        }
        for (; i < count; ++i) {
            kept.push_back(outline[i]);
        }
        if (kept.size() == count) {
            break;
        }
        outline = std::move(kept);
    }
    for (size_t i = 0; i < outline.size(); ++i) {
        triangles.insert(triangles.end(), {-1, outline[i], outline[(i + 1) % outline.size()]});
    }
    return triangles;
}

// A fill from the terrain to the base circle, or below: where it rises above the circle it
// lies inside the body's outline.
bool IsBelowCircle(const PlanetLayer& layer)
{
    return layer.FollowsTerrain() && !layer.HasTexture() && std::max(layer.GetBaseAltitude(), layer.GetTopAltitude()) <= 0.0f &&
           layer.GetAngle() == 0.0f && layer.GetSpeed() == 0.0f && !(layer.GetSwayPeriod() > 0.0f);
}

// The leading back layers that are drawn together as the sky (in plain), the fills between
// the terrain and the base circle among them (in fills, unless null), and the index of the
// first back layer drawn after the sky.
size_t SkyLayers(const std::vector<std::unique_ptr<PlanetLayer>>& layers, std::vector<const PlanetLayer*>& plain,
                 std::vector<const PlanetLayer*>* fills)
{
    size_t next = 0;
    for (; next < layers.size(); ++next) {
        const PlanetLayer& layer = *layers[next];
        if (PlanetSky::IsPlain(layer)) {
            plain.push_back(&layer);
        } else if (IsBelowCircle(layer)) {
            if (fills) {
                fills->push_back(&layer);
            }
        } else {
            break;
        }
    }
    return next;
}

// The distance from the centre to the nearest point of the closed outline through the
// points: the radius of the largest disc around the centre the outline holds.
float InnerRadius(const std::vector<Vector2<float>>& points)
{
    float inner = std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < points.size(); ++i) {
        const Vector2<float>& a = points[i];
        const Vector2<float>& b = points[(i + 1) % points.size()];
        const Vector2<float> edge = b - a;
        const float length = edge.x * edge.x + edge.y * edge.y;
        const float t = length > 0.0f ? std::clamp(-(a.x * edge.x + a.y * edge.y) / length, 0.0f, 1.0f) : 0.0f;
        inner = std::min(inner, Math::Magnitude(a + edge * t));
    }
    return points.size() < 3 ? 0.0f : inner;
}

// The arc of the rings around the centre that the camera's visible circle reaches: every
// point of a circle seen from outside it lies within the arc its edges span.
PlanetArc VisibleArc(const Vector2<float>& centre, const VisibleCircle& view)
{
    PlanetArc arc;
    const Vector2<float> offset = view.centre - centre;
    const float distance = Math::Magnitude(offset);
    const float radius = view.radius;
    if (distance > radius && std::isfinite(distance)) {
        const float cosine = std::clamp(offset.y / distance, -1.0f, 1.0f);
        const float alpha = std::acos(cosine);
        arc.angle = offset.x > 0.0f ? Math::TWO_PI - alpha : alpha;
        arc.halfWidth = std::asin(std::clamp(radius / distance, 0.0f, 1.0f));
    }
    return arc;
}

}

Planet::Planet(int type, int seed, const Vector2<float>& position, float radius, float density,
               const KIV::Core::Colour<float, 1>& colour, int segments)
    : type(type), seed(seed), radius(radius), density(density), colour(colour)
{
    mass = radius * radius * radius * DENSITY_SCALE * density;
    const int n = std::max(segments, 1);
    heights.resize(static_cast<size_t>(n));

    KIV::Extension::Noise noise(3, 1.0f, 4.0f, 2.0f);
    noise.SetNumOctaves(3);
    noise.SetAmplitude(0.2f * radius);
    noise.SetFrequency(3.0f);
    noise.SetPersistence(2.0f);
    const Vector3<float> axis(0.0f, 0.0f, 1.0f);
    const Vector3<float> up(0.0f, 1.0f, 0.0f);
    for (int i = 0; i < n; ++i) {
        const float theta = static_cast<float>(i) / static_cast<float>(n) * Math::TWO_PI;
        // The axis-angle matrix turns the other way from the quaternions of the surface, so
        // the noise is sampled at (sin, cos) while the vertex lies at (-sin, cos): the
        // terrain the maths library gives, not its mirror image.
        KIV::Core::Matrix rotation;
        Math::ConstructRotationMatrix(rotation, axis, theta);
        Vector3<float> sample;
        Math::RotateVector(sample, rotation, up);
        heights[static_cast<size_t>(i)] = noise.GenerateNoise(seed, sample.x + 1.0f, sample.y + 1.0f);
    }

    // The vertices never change: each is (0, height + radius) turned by its segment's angle.
    points.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        KIV::Core::Quaternion q;
        Math::ConstructQuaternion(q, 0.0f, 0.0f, static_cast<float>(i) / static_cast<float>(n) * Math::TWO_PI);
        Vector3<float> point;
        Math::RotateVector(point, q, Vector3<float>(0.0f, heights[static_cast<size_t>(i)] + radius, 0.0f));
        points[static_cast<size_t>(i)] = Vector2<float>(point.x, point.y);
    }
    bodyTriangles = TriangulateBody(points);
    bodyInnerRadius = InnerRadius(points);

    SetLocalTranslation(position);
}

Planet::~Planet()
{
    frontLayers.clear();
    backLayers.clear();
}

Vector2<float> Planet::GetPosition() const
{
    const Vector3<float>& translation = GetLocalTranslation();
    return Vector2<float>(translation.x, translation.y);
}

float Planet::GetSurfaceAltitude(float angle) const
{
    const int n = GetSegmentCount();
    int i = 0;
    float f = 0.0f;
    Locate(WrapAngle(angle), n, i, f);
    const float a = heights[static_cast<size_t>(i)] + radius;
    const float b = heights[static_cast<size_t>((i + 1) % n)] + radius;
    return a * (1.0f - f) + b * f;
}

Vector2<float> Planet::GetSurfacePoint(int i) const
{
    const int n = GetSegmentCount();
    return points[static_cast<size_t>(((i % n) + n) % n)];
}

Vector2<float> Planet::GetSurfacePosition(float angle) const
{
    const int n = GetSegmentCount();
    int i = 0;
    float f = 0.0f;
    Locate(WrapAngle(angle), n, i, f);
    const Vector2<float> a = GetSurfacePoint(i);
    const Vector2<float> b = GetSurfacePoint((i + 1) % n);
    return GetPosition() + a * (1.0f - f) + b * f;
}

float Planet::GetAngleOfPoint(const Vector2<float>& point) const
{
    const Vector2<float> v = point - GetPosition();
    const float length = Math::Magnitude(v);
    // The centre itself (and a point that is not a number) has no direction: angle 0.
    if (!(length > 0.0f) || !std::isfinite(length)) {
        return 0.0f;
    }
    const float cosine = std::clamp(Math::DotProduct(Vector2<float>(0.0f, 1.0f), v) / length, -1.0f, 1.0f);
    const float alpha = Math::ACos(cosine);
    return v.x > 0.0f ? Math::TWO_PI - alpha : alpha;
}

Vector2<float> Planet::GetSurfaceNormal(float angle) const
{
    const int n = GetSegmentCount();
    int i = 0;
    float f = 0.0f;
    Locate(WrapAngle(angle), n, i, f);
    const Vector2<float> a = GetSurfacePoint(i);
    const Vector2<float> b = GetSurfacePoint((i + 1) % n);
    Vector3<float> cross;
    Math::CrossProduct(cross, Vector3<float>(b.x - a.x, b.y - a.y, 0.0f), Vector3<float>(0.0f, 0.0f, -1.0f));
    Vector2<float> normal;
    Math::Normalise(normal, Vector2<float>(cross.x, cross.y));
    return normal;
}

Vector2<float> Planet::GetPull(const Vector2<float>& point, float dt) const
{
    const Vector2<float> d = GetPosition() - point;
    const float squared = Math::SquaredMagnitude(d);
    if (squared >= GRAVITY_RANGE_SQUARED || squared < 1e-12f) {
        return Vector2<float>(0.0f, 0.0f);
    }
    const float distance = std::sqrt(squared);
    const float strength = dt * GRAVITY * mass / (squared * distance);
    return d / distance * strength;
}

void Planet::SetOrbit(Planet* parent, float period)
{
    orbitParent = parent;
    orbitDistance = parent ? Math::Magnitude(GetPosition() - parent->GetPosition()) : 0.0f;
    orbitPeriod = period;
    orbitAngle = 0.0f;
}

void Planet::Update(float dt)
{
    if (orbitParent && orbitPeriod != 0.0f) {
        orbitAngle += dt / orbitPeriod * Math::TWO_PI;
        if (!std::isfinite(orbitAngle)) {
            orbitAngle = 0.0f;
        } else if (orbitAngle > Math::TWO_PI || orbitAngle < 0.0f) {
            if (std::fabs(orbitAngle) > 1000.0f * Math::TWO_PI) {
                orbitAngle = std::fmod(orbitAngle, Math::TWO_PI);  // far out of range: no endless loop
            }
            while (orbitAngle > Math::TWO_PI) {
                orbitAngle -= Math::TWO_PI;
            }
            while (orbitAngle < 0.0f) {
                orbitAngle += Math::TWO_PI;
            }
        }
        KIV::Core::Quaternion q;
        Math::ConstructQuaternion(q, 0.0f, 0.0f, orbitAngle);
        Vector3<float> offset;
        Math::RotateVector(offset, q, Vector3<float>(0.0f, orbitDistance, 0.0f));
        const Vector2<float> centre = orbitParent->GetPosition();
        SetLocalTranslation(Vector2<float>(centre.x + offset.x, centre.y + offset.y));
    }
    for (const std::unique_ptr<PlanetLayer>& layer : frontLayers) {
        layer->Update(dt);
    }
    for (const std::unique_ptr<PlanetLayer>& layer : backLayers) {
        layer->Update(dt);
    }
}

void Planet::UpdateVisibility(const VisibleCircle& circle)
{
    if (boundingRadius < 0.0f) {
        float bound = radius;
        for (const std::unique_ptr<PlanetLayer>& layer : frontLayers) {
            bound = std::max(bound, layer->GetMaxAltitude() + radius);
        }
        for (const std::unique_ptr<PlanetLayer>& layer : backLayers) {
            bound = std::max(bound, layer->GetMaxAltitude() + radius);
        }
        boundingRadius = bound;
    }
    view = circle;
    visible = view.Reaches(GetPosition(), boundingRadius);
    explored = explored || (visible && IsExplorable());
}

void Planet::RenderBack() const
{
    if (!visible) {
        return;
    }
    const Vector2<float> centre = GetPosition();
    const PlanetArc arc = VisibleArc(centre, view);
    size_t next = 0;
    if (colour.alpha >= 1.0f) {
        std::vector<const PlanetLayer*> plain;
        std::vector<const PlanetLayer*> fills;
        next = SkyLayers(backLayers, plain, &fills);
        for (const PlanetLayer* fill : fills) {
            fill->Render(centre, 0.0f, arc);
        }
        if (!plain.empty()) {
            sky.Prepare(*this, plain);
            sky.Render(centre, arc);
        }
    }
    for (; next < backLayers.size(); ++next) {
        backLayers[next]->Render(centre, 0.0f, arc);
    }
}

void Planet::RenderFront() const
{
    if (!visible) {
        return;
    }
    const Vector2<float> centre = GetPosition();
    const PlanetArc arc = VisibleArc(centre, view);
    for (const std::unique_ptr<PlanetLayer>& layer : frontLayers) {
        layer->Render(centre, 0.0f, arc);
    }

    // The body: the outline out to the terrain filled in the planet's colour, without blending
    // when it is opaque. Blending is left on; culling and texturing stay off.
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    if (colour.alpha >= 1.0f) {
        glDisable(GL_BLEND);
    }
    glColor4f(colour.red, colour.green, colour.blue, colour.alpha);
    glBegin(GL_TRIANGLES);
    for (const int i : bodyTriangles) {
        const Vector2<float> v = i < 0 ? centre : centre + points[static_cast<size_t>(i)];
        glVertex3f(v.x, v.y, 0.0f);
    }
    glEnd();
    glEnable(GL_BLEND);
}

float Planet::GetOpaqueRadius() const
{
    // Drawn translucent, the body and its bands are drawn one by one (RenderBack).
    if (colour.alpha < 1.0f) {
        return 0.0f;
    }
    // What is covered so far: the largest disc around the centre, and the highest ring of
    // chords around the base circle (the rings of the bands and of the sky, which share their
    // vertices) whose inside is covered.
    float disc = bodyInnerRadius;
    float ring = -std::numeric_limits<float>::infinity();
    std::vector<const PlanetLayer*> plain;
    std::vector<const PlanetLayer*> fills;
    SkyLayers(backLayers, plain, &fills);
    // An opaque fill from the terrain (or below it) up to a ring covers, with the body, all
    // inside the ring; one whose top follows the terrain too lies inside the body.
    for (const PlanetLayer* fill : fills) {
        if (fill->GetBaseAltitude() >= fill->GetTopAltitude() && fill->GetBaseColour().alpha >= 1.0f &&
            fill->GetTopColour().alpha >= 1.0f) {
            ring = std::max(ring, fill->GetTopAltitude());
        }
    }
    // An opaque stretch of the sky, the strip between two rings, adds its outer ring when its
    // inner one lies inside what is covered already.
    if (!plain.empty()) {
        sky.Prepare(*this, plain);
        for (const PlanetSky::Stretch& stretch : sky.GetStretches()) {
            const float low = stretch.rings.front().altitude;
            if (stretch.opaque && stretch.step == 1 && (low <= ring || radius + low <= disc)) {
                ring = std::max(ring, stretch.rings.back().altitude);
            }
        }
    }
    // A ring's chords come nearest the centre at their middles.
    const float chords = std::cos(Math::PI / static_cast<float>(std::max(GetSegmentCount(), 1)));
    return std::max(disc, (radius + ring) * chords);
}

PlanetLayer* Planet::AddFrontLayer()
{
    frontLayers.push_back(std::make_unique<PlanetLayer>(GetSegmentCount()));
    return frontLayers.back().get();
}

PlanetLayer* Planet::AddBackLayer()
{
    backLayers.push_back(std::make_unique<PlanetLayer>(GetSegmentCount()));
    return backLayers.back().get();
}
