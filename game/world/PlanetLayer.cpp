#include "game/world/PlanetLayer.h"

#include "game/world/Planet.h"

#include "core/Math.h"
#include "core/Quaternion.h"
#include "core/Vector3.h"
#include "render/TextureStatic.h"
#include "system/ResourceManager.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <limits>

using KIV::Core::Math;
using KIV::Core::Vector2;
using KIV::Core::Vector3;

namespace
{

constexpr float DEGREES_PER_RADIAN = 57.2957763671875f;

// The wrap of the angle (both ways) and of the sway timer (downward only): whole periods taken
// off one at a time, so values in the usual range come out exactly as the loops give them; a
// value that is not finite restarts at 0, and one so far out that the loops would never end
// is first brought near by fmod.
float Wrap(float value, float period, bool raiseNegative)
{
    if (!std::isfinite(value)) {
        return 0.0f;
    }
    if (std::fabs(value) > 1000.0f * period) {
        value = std::fmod(value, period);
    }
    while (value > period) {
        value -= period;
    }
    while (raiseNegative && value < 0.0f) {
        value += period;
    }
    return value;
}

Vector2<float> Rotated(const KIV::Core::Quaternion& q, const Vector3<float>& v)
{
    Vector3<float> out;
    Math::RotateVector(out, q, v);
    return Vector2<float>(out.x, out.y);
}

// One vertex of the band: position, texture coordinate and colour, each interpolated alike.
struct BandVertex
{
    Vector2<float> position;
    Vector2<float> texture;
    KIV::Core::Colour<float, 1> colour;
};

// a x (1 - t) + b x t: exactly a at 0 and exactly b at 1, as the strip's own vertices.
BandVertex Between(const BandVertex& a, const BandVertex& b, float t)
{
    const float s = 1.0f - t;
    BandVertex v;
    v.position = Vector2<float>(a.position.x * s + b.position.x * t, a.position.y * s + b.position.y * t);
    v.texture = Vector2<float>(a.texture.x * s + b.texture.x * t, a.texture.y * s + b.texture.y * t);
    v.colour = KIV::Core::Colour<float, 1>(a.colour.red * s + b.colour.red * t, a.colour.green * s + b.colour.green * t,
                                           a.colour.blue * s + b.colour.blue * t, a.colour.alpha * s + b.colour.alpha * t);
    return v;
}

void Emit(const BandVertex& v)
{
    glColor4f(v.colour.red, v.colour.green, v.colour.blue, v.colour.alpha);
    glTexCoord2f(v.texture.x, v.texture.y);
    glVertex3f(v.position.x, v.position.y, 0.0f);
}

// The gradients of s and t (texture coordinates times the texture's size) across a triangle:
// texel steps per unit of the band's plane along its x and y.
struct TexelSteps
{
    float sx = 0.0f;
    float sy = 0.0f;
    float tx = 0.0f;
    float ty = 0.0f;
};

// False for a triangle without area, which has no gradients.
bool GetTexelSteps(const BandVertex& a, const BandVertex& b, const BandVertex& c, float width, float height,
                   TexelSteps& steps)
{
    const Vector2<float> e1 = b.position - a.position;
    const Vector2<float> e2 = c.position - a.position;
    const float area = e1.x * e2.y - e1.y * e2.x;
    if (!(std::fabs(area) > 0.0f)) {
        return false;
    }
    const float ds1 = (b.texture.x - a.texture.x) * width;
    const float ds2 = (c.texture.x - a.texture.x) * width;
    const float dt1 = (b.texture.y - a.texture.y) * height;
    const float dt2 = (c.texture.y - a.texture.y) * height;
    steps.sx = (ds1 * e2.y - ds2 * e1.y) / area;
    steps.sy = (-ds1 * e2.x + ds2 * e1.x) / area;
    steps.tx = (dt1 * e2.y - dt2 * e1.y) / area;
    steps.ty = (-dt1 * e2.x + dt2 * e1.x) / area;
    return true;
}

// The most texels a step of one pixel crosses in the triangle at pixelsPerUnit: the gradients
// bound the step in any direction.
float TexelsPerPixel(const BandVertex& a, const BandVertex& b, const BandVertex& c, float width, float height,
                     float pixelsPerUnit)
{
    TexelSteps d;
    if (!GetTexelSteps(a, b, c, width, height, d)) {
        return std::numeric_limits<float>::infinity();
    }
    return std::sqrt(d.sx * d.sx + d.sy * d.sy + d.tx * d.tx + d.ty * d.ty) / pixelsPerUnit;
}

int Wrapped(int i, int n)
{
    return ((i % n) + n) % n;
}

// Where the origin and the unit points along x and y of the band's plane land, in pixels
// from the viewport's centre, through the matrices in force; false when one lies behind the eye.
bool PlaneOnScreen(float (&pixels)[3][2])
{
    float projection[16];
    float modelView[16];
    float viewport[4];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    glGetFloatv(GL_VIEWPORT, viewport);
    const float points[3][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}};
    for (int k = 0; k < 3; ++k) {
        float eye[4];
        float clip[4];
        for (int row = 0; row < 4; ++row) {
            eye[row] = modelView[row] * points[k][0] + modelView[4 + row] * points[k][1] + modelView[12 + row];
        }
        for (int row = 0; row < 4; ++row) {
            clip[row] = projection[row] * eye[0] + projection[4 + row] * eye[1] + projection[8 + row] * eye[2] +
                        projection[12 + row] * eye[3];
        }
        if (!(clip[3] > 0.0f)) {
            return false;
        }
        pixels[k][0] = clip[0] / clip[3] * 0.5f * viewport[2];
        pixels[k][1] = clip[1] / clip[3] * 0.5f * viewport[3];
    }
    return true;
}

// A point of a piece in texture space: q the share of the way across the piece, t = v.
struct CutPoint
{
    float q = 0.0f;
    float t = 0.0f;
};

// The union of the stretch with a reach that shows anything (from <= to).
void Join(PlanetLayer::Reach& into, const PlanetLayer::Reach& reach)
{
    if (reach.from <= reach.to) {
        into.from = std::min(into.from, reach.from);
        into.to = std::max(into.to, reach.to);
    }
}

// The part of a piece's shape on one side of the diagonal (t - q >= 0 in the first triangle,
// <= 0 in the second), with the points where its edges cross the diagonal: a four-sided shape
// whose two sides run along t keeps at most five corners. The number of corners.
int ClipToSide(const CutPoint (&shape)[4], float side, CutPoint (&part)[6])
{
    int n = 0;
    for (int k = 0; k < 4; ++k) {
        const CutPoint& p = shape[k];
        const CutPoint& r = shape[(k + 1) % 4];
        const float dp = (p.t - p.q) * side;
        const float dr = (r.t - r.q) * side;
        if (dp >= 0.0f) {
            part[n++] = p;
        }
        if ((dp > 0.0f && dr < 0.0f) || (dp < 0.0f && dr > 0.0f)) {
            const float q = p.q + (r.q - p.q) * (dp / (dp - dr));
            part[n++] = CutPoint{q, q};
        }
    }
    return n;
}

// One piece between its radial edges' cuts (left: from top0 to base0, right: from top1 to
// base1), as the four-sided shape between them cut along the diagonal into the part in each
// of the two triangles, fanned from its first corner; begins the triangles on first use.
void DrawPiece(const BandVertex& top0, const BandVertex& base0, const BandVertex& top1, const BandVertex& base1,
               const PlanetLayer::Reach& left, const PlanetLayer::Reach& right, bool& begun)
{
    // A corner of the shape: on the diagonal, or on either radial edge, worked out there as
    // the neighbour works it out.
    const auto vertex = [&](const CutPoint& corner) {
        if (corner.t == corner.q) {
            return Between(top0, base1, corner.q);
        }
        return corner.q == 0.0f ? Between(top0, base0, corner.t) : Between(top1, base1, corner.t);
    };
    const CutPoint shape[4] = {CutPoint{0.0f, left.from}, CutPoint{0.0f, left.to}, CutPoint{1.0f, right.to},
                               CutPoint{1.0f, right.from}};
    for (const float side : {1.0f, -1.0f}) {
        CutPoint part[6];
        const int n = ClipToSide(shape, side, part);
        if (n < 3) {
            continue;
        }
        if (!begun) {
            glBegin(GL_TRIANGLES);
            begun = true;
        }
        const BandVertex first = vertex(part[0]);
        BandVertex previous = vertex(part[1]);
        for (int m = 2; m < n; ++m) {
            const BandVertex latest = vertex(part[m]);
            Emit(first);
            Emit(previous);
            Emit(latest);
            previous = latest;
        }
    }
}

// The affine map of the band's plane onto the screen, from the three points of PlaneOnScreen.
struct PlaneMap
{
    float origin[2] = {0.0f, 0.0f};
    float x[2] = {0.0f, 0.0f};  // pixels a unit along the plane's x
    float y[2] = {0.0f, 0.0f};  // and along its y

    explicit PlaneMap(const float (&pixels)[3][2])
        : origin{pixels[0][0], pixels[0][1]}, x{pixels[1][0] - pixels[0][0], pixels[1][1] - pixels[0][1]},
          y{pixels[2][0] - pixels[0][0], pixels[2][1] - pixels[0][1]}
    {
    }

    Vector2<float> operator()(const Vector2<float>& p) const
    {
        return Vector2<float>(origin[0] + p.x * x[0] + p.y * y[0], origin[1] + p.x * x[1] + p.y * y[1]);
    }
};

// The one mipmap level every triangle of a band samples, as the rasterizer picks it for
// nearest mipmaps: the rounded log2 of rho, the longer of the texel steps along a pixel's x
// and y, or the longest of their four components where the rasterizer takes that shortcut.
// Both must round alike with room to spare, in every triangle, for the band to take one level.
class SingleLevel
{
public:
    // The screen points of PlaneOnScreen, the texture's size and its coarsest level; only
    // mipmaps sampled nearest can give a single level.
    SingleLevel(const float (&pixels)[3][2], float width, float height, int coarsest,
                const KIV::Render::Texture2DStatic& texture)
        : width(width), height(height), coarsest(coarsest), ax(pixels[1][0] - pixels[0][0]),
          ay(pixels[1][1] - pixels[0][1]), bx(pixels[2][0] - pixels[0][0]), by(pixels[2][1] - pixels[0][1]),
          determinant(ax * by - bx * ay),
          single(std::fabs(determinant) > 0.0f && texture.GetMipmapFilter() == KIV::Render::Texture::FILTER_NEAREST)
    {
    }

    void Add(const BandVertex& a, const BandVertex& b, const BandVertex& c);  // one triangle of the band
    bool IsSingle() const { return single; }
    int GetLevel() const { return single ? chosen : -1; }  // -1 when the triangles differ

private:
    float width = 0.0f;
    float height = 0.0f;
    int coarsest = 0;
    float ax = 0.0f;
    float ay = 0.0f;
    float bx = 0.0f;
    float by = 0.0f;
    float determinant = 0.0f;
    bool single = false;
    int chosen = -1;
};

void SingleLevel::Add(const BandVertex& a, const BandVertex& b, const BandVertex& c)
{
    // Texel steps per unit of the band's plane, then per pixel through the inverse of the
    // view's scale (columns: pixels per unit along the plane's x and y).
    TexelSteps d;
    if (!GetTexelSteps(a, b, c, width, height, d)) {
        return;
    }
    const float sx = d.sx;
    const float sy = d.sy;
    const float tx = d.tx;
    const float ty = d.ty;
    const float ix[2] = {by / determinant, -ay / determinant};   // d(plane x, y) / d(pixel x)
    const float iy[2] = {-bx / determinant, ax / determinant};   // d(plane x, y) / d(pixel y)
    const float dsdx = sx * ix[0] + sy * ix[1];
    const float dtdx = tx * ix[0] + ty * ix[1];
    const float dsdy = sx * iy[0] + sy * iy[1];
    const float dtdy = tx * iy[0] + ty * iy[1];
    const float exact = std::max(std::hypot(dsdx, dtdx), std::hypot(dsdy, dtdy));
    const float shortcut = std::max({std::fabs(dsdx), std::fabs(dtdx), std::fabs(dsdy), std::fabs(dtdy)});
    for (const float rho : {exact, shortcut}) {
        const float lambda = std::log2(rho);
        const float rounded = std::floor(lambda + 0.5f);
        if (!std::isfinite(lambda) || std::fabs(lambda - rounded) > 0.4f) {
            if (!(lambda < 0.1f)) {  // magnified or nearly so: level 0 either way
                single = false;
                return;
            }
        }
        const int level = std::clamp(static_cast<int>(rounded), 0, coarsest);
        if (chosen < 0) {
            chosen = level;
        } else if (chosen != level) {
            single = false;
        }
    }
}

}

void PlanetArc::GetSegments(int segments, float offset, float margin, int& first, int& count) const
{
    const float step = Math::TWO_PI / static_cast<float>(segments);
    const float reach = halfWidth + margin + step;
    first = 0;
    count = segments;
    if (!(reach < Math::PI) || !std::isfinite(angle - offset)) {
        return;
    }
    const float middle = std::remainder(angle - offset, Math::TWO_PI);
    first = static_cast<int>(std::floor((middle - reach) / step));
    count = std::min(static_cast<int>(std::ceil((middle + reach) / step)) - first, segments);
}

PlanetLayer::PlanetLayer(int segments) : segments(std::max(segments, 1))
{
    strip.resize(static_cast<size_t>(this->segments) + 1);
}

PlanetLayer::~PlanetLayer() = default;

void PlanetLayer::SetAltitudes(float base, float top, bool follows)
{
    baseAltitude = base;
    topAltitude = top;
    followsTerrain = follows;
}

void PlanetLayer::SetColours(const KIV::Core::Colour<float, 1>& base, const KIV::Core::Colour<float, 1>& top)
{
    baseColour = base;
    topColour = top;
}

void PlanetLayer::SetSway(float a, float b, float period)
{
    swayA = a;
    swayB = b;
    swayPeriod = period;
    swayTimer = 0.0f;
}

void PlanetLayer::SetRotation(float startAngle, float degreesPerSecond)
{
    angle = startAngle;
    speed = degreesPerSecond;
}

void PlanetLayer::SetTexture(const KIV::Core::URL& url, int repeat)
{
    texture = KIV::Core::AdoptReference(KIV::System::ResourceManager::GetResource<KIV::Render::Texture2DStatic>(url));
    if (texture) {
        texture->SetAddressingMode(0, KIV::Render::Texture::ADDRESS_REPEAT);
        texture->SetAddressingMode(1, KIV::Render::Texture::ADDRESS_CLAMP);
    }
    repeatCount = repeat;
    alphaRead = false;
    reachesByLevel.clear();
}

bool PlanetLayer::HasTexture() const
{
    return texture != nullptr && texture->IsLoaded();
}

float PlanetLayer::GetMaxAltitude() const
{
    return std::max(baseAltitude, topAltitude);
}

void PlanetLayer::Build(const Planet& planet)
{
    reachesByLevel.clear();  // they follow the strip's texture coordinates
    const float radius = planet.GetRadius();
    const Vector2<float> centre = planet.GetPosition();
    const float n = static_cast<float>(segments);
    for (int i = 0; i <= segments; ++i) {
        VertexPair& pair = strip[static_cast<size_t>(i)];
        const float part = static_cast<float>(i) / n;
        const float theta = part * Math::TWO_PI;
        KIV::Core::Quaternion q;
        Math::ConstructQuaternion(q, 0.0f, 0.0f, theta);

        // Both edges start on the base circle; a band that follows the terrain rises from it,
        // and its top edge too unless the top lies no higher than the base, so that a band of
        // equal altitudes spans from the terrain to the circle.
        pair.top = Rotated(q, Vector3<float>(0.0f, radius, 0.0f));
        pair.base = pair.top;
        if (followsTerrain) {
            pair.base = planet.GetSurfacePosition(theta) - centre;
            if (baseAltitude < topAltitude) {
                pair.top = pair.base;
            }
        }

        const Vector2<float> up = Rotated(q, Vector3<float>(0.0f, 1.0f, 0.0f));
        const Vector2<float> side = Rotated(q, Vector3<float>(1.0f, 0.0f, 0.0f));
        pair.top += up * topAltitude;
        pair.base += up * baseAltitude;
        pair.topSway = side;
        pair.baseSway = side;
        const float u = part * static_cast<float>(repeatCount);
        pair.topTexture = Vector2<float>(u, 0.0f);
        pair.baseTexture = Vector2<float>(u, 1.0f);
    }
    innermost = std::numeric_limits<float>::max();
    for (const VertexPair& pair : strip) {
        innermost = std::min({innermost, Math::Magnitude(pair.top), Math::Magnitude(pair.base)});
    }
}

void PlanetLayer::Update(float dt)
{
    angle = Wrap(angle + speed * dt, 360.0f, true);
    if (swayPeriod > 0.0f) {
        swayTimer = Wrap(swayTimer + dt, swayPeriod, false);
    }
}

float PlanetLayer::GetSwayOffset(int i) const
{
    if (!(swayPeriod > 0.0f)) {
        return 0.0f;
    }
    const float s = Math::Sin(2.0f * Math::PI * (static_cast<float>(i) / static_cast<float>(segments) + swayTimer / swayPeriod));
    return s * swayA + (1.0f - s) * swayB;
}

std::vector<int> PlanetLayer::GetDrawnPairs() const
{
    std::vector<Vector2<float>> tops(strip.size());
    for (int i = 0; i <= segments; ++i) {
        const VertexPair& pair = strip[static_cast<size_t>(i)];
        tops[static_cast<size_t>(i)] = pair.top + pair.topSway * GetSwayOffset(i);
    }
    return GetPieces(tops, 0, segments, HasTexture());
}

void PlanetLayer::Render(const Vector2<float>& centre, float rotation) const
{
    Render(centre, rotation, PlanetArc());
}

void PlanetLayer::Render(const Vector2<float>& centre, float rotation, const PlanetArc& arc) const
{
    glPushMatrix();
    glTranslatef(centre.x, centre.y, 0.0f);
    glRotatef(rotation * DEGREES_PER_RADIAN + angle, 0.0f, 0.0f, 1.0f);

    const bool textured = HasTexture();
    if (textured) {
        texture->Bind(nullptr);
    } else {
        glDisable(GL_TEXTURE_2D);
    }
    // A textured band in one colour takes it as the texture stage's constant rather than from
    // its vertices: the same product of texel and colour, and a software rasterizer then has
    // no colour to interpolate for each of the band's many fragments.
    const bool oneColour = textured && baseColour == topColour;
    GLint environment = GL_MODULATE;
    if (oneColour) {
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &environment);
        const GLfloat constant[4] = {baseColour.red, baseColour.green, baseColour.blue, baseColour.alpha};
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        for (const GLenum combine : {GL_COMBINE_RGB, GL_COMBINE_ALPHA}) {
            glTexEnvi(GL_TEXTURE_ENV, combine, GL_MODULATE);
        }
        for (const GLenum source : {GL_SOURCE0_RGB, GL_SOURCE0_ALPHA}) {
            glTexEnvi(GL_TEXTURE_ENV, source, GL_TEXTURE);
        }
        for (const GLenum source : {GL_SOURCE1_RGB, GL_SOURCE1_ALPHA}) {
            glTexEnvi(GL_TEXTURE_ENV, source, GL_CONSTANT);
        }
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    const float margin = SwayTops();
    int first = 0;
    int count = segments;
    arc.GetSegments(segments, rotation + angle / DEGREES_PER_RADIAN, margin, first, count);
    int only = -1;
    const std::vector<int>& pieces = GetPieces(swayedTops, first, count, textured);
    const std::vector<Reach>* reaches = textured ? GetFrameReaches(pieces, only) : nullptr;
    GLint filter = 0;
    GLint baseLevel = 0;
    GLint maxLevel = 1000;
    if (only >= 0) {
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, &baseLevel);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, only);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, only);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    }
    if (reaches) {
        DrawReaches(swayedTops, *reaches, pieces);
    } else {
        DrawStrip(swayedTops, pieces);
    }
    if (only >= 0) {
        // As they were, so that the texture's own record of what it was given stays true.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, baseLevel);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, maxLevel);
    }
    if (oneColour) {
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, environment);
    }

    glDisable(GL_TEXTURE_2D);
    glPopMatrix();
}

// The frame's top edge into swayedTops, each top vertex leaned by the sway; the most that
// turns a top vertex (radians): the sway leans it sideways by at most |a| + 2 |b|, over its
// distance from the centre.
float PlanetLayer::SwayTops() const
{
    swayedTops.resize(strip.size());
    for (int i = 0; i <= segments; ++i) {
        const VertexPair& pair = strip[static_cast<size_t>(i)];
        swayedTops[static_cast<size_t>(i)] = pair.top;
        if (swayPeriod > 0.0f) {
            swayedTops[static_cast<size_t>(i)] += pair.topSway * GetSwayOffset(i);
        }
    }
    if (!(swayPeriod > 0.0f)) {
        return 0.0f;
    }
    return (std::fabs(swayA) + 2.0f * std::fabs(swayB)) / std::max(innermost, 1e-3f);
}

// The stretch of each segment of a textured band that can show this frame, at the levels its
// pixels sample, with the one level every pixel samples (-1 when they differ); null while the
// texture's alpha is not known, and the band is drawn whole.
const std::vector<PlanetLayer::Reach>* PlanetLayer::GetFrameReaches(const std::vector<int>& pieces, int& only) const
{
    only = -1;
    if (!alphaRead) {
        ReadAlpha();
    }
    if (!footprint.IsValid()) {
        return nullptr;
    }
    SampledLevels(swayedTops, pieces, only);
    // Where one level alone is sampled, only its own texels can show.
    frameReaches.resize(static_cast<size_t>(segments));
    for (int i = 0; i < segments; ++i) {
        const int coarsest = only >= 0 ? only : segmentLevels[static_cast<size_t>(i)];
        const std::vector<Reach>& levelReaches = *FindReaches(only >= 0 ? only : 0, coarsest);
        frameReaches[static_cast<size_t>(i)] = levelReaches[static_cast<size_t>(i)];
    }
    return &frameReaches;
}

// The pieces' pairs in one strip, or two where they pass the closing pair: it ends the first
// strip and pair 0 starts the second.
void PlanetLayer::DrawStrip(const std::vector<Vector2<float>>& tops, const std::vector<int>& pieces) const
{
    const auto emit = [&](int i) {
        const VertexPair& pair = strip[static_cast<size_t>(i)];
        const Vector2<float>& top = tops[static_cast<size_t>(i)];
        glColor4f(topColour.red, topColour.green, topColour.blue, topColour.alpha);
        glTexCoord2f(pair.topTexture.x, pair.topTexture.y);
        glVertex3f(top.x, top.y, 0.0f);
        glColor4f(baseColour.red, baseColour.green, baseColour.blue, baseColour.alpha);
        glTexCoord2f(pair.baseTexture.x, pair.baseTexture.y);
        glVertex3f(pair.base.x, pair.base.y, 0.0f);
    };
    glBegin(GL_QUAD_STRIP);
    for (size_t p = 0; p < pieces.size(); ++p) {
        const int k = pieces[p];
        const int i = Wrapped(k, segments);
        if (i == 0 && p != 0) {
            emit(segments);
            if (p + 1 == pieces.size()) {
                break;
            }
            glEnd();
            glBegin(GL_QUAD_STRIP);
        }
        emit(i);
    }
    glEnd();
}

// Where the pieces of a textured band may join neighbouring segments: on a planet seen whole
// a segment is a few pixels wide, and the rasterizer pays for every triangle, and for every block of pixels a
// triangle's edge crosses, whatever the triangle covers. Two segments are drawn as one piece
// when, on screen, each vertex between them lies within a third of a pixel of the point of the
// piece's edge with its texture coordinate, and the piece's long edges differ so little in
// length that its two triangles place a texel less than a pixel from where a trapezoid's
// columns would put it (a quarter of the difference, at most). Pieces of two start at even
// pairs, so they stay put as the arc turns. From first to first + count, unwrapped.
const std::vector<int>& PlanetLayer::GetPieces(const std::vector<Vector2<float>>& tops, int first, int count,
                                               bool joining) const
{
    constexpr float MOST_OFF_EDGE = 1.0f / 3.0f;  // pixels
    constexpr float MOST_TEXEL_SHIFT = 0.75f;      // pixels
    std::vector<int>& pieces = pieceBuffer;
    pieces.clear();
    float pixels[3][2] = {};
    const bool merging = joining && segments % 2 == 0 && PlaneOnScreen(pixels);
    const PlaneMap screen(pixels);
    const auto distance = [](const Vector2<float>& a, const Vector2<float>& b) {
        return std::hypot(a.x - b.x, a.y - b.y);
    };
    const auto joins = [&](int i) {  // segments i and i + 1 as one piece, i even
        const Vector2<float> t0 = screen(tops[static_cast<size_t>(i)]);
        const Vector2<float> t1 = screen(tops[static_cast<size_t>(i) + 1]);
        const Vector2<float> t2 = screen(tops[static_cast<size_t>(i) + 2]);
        const Vector2<float> b0 = screen(strip[static_cast<size_t>(i)].base);
        const Vector2<float> b1 = screen(strip[static_cast<size_t>(i) + 1].base);
        const Vector2<float> b2 = screen(strip[static_cast<size_t>(i) + 2].base);
        const Vector2<float> topMiddle((t0.x + t2.x) * 0.5f, (t0.y + t2.y) * 0.5f);
        const Vector2<float> baseMiddle((b0.x + b2.x) * 0.5f, (b0.y + b2.y) * 0.5f);
        return distance(t1, topMiddle) <= MOST_OFF_EDGE && distance(b1, baseMiddle) <= MOST_OFF_EDGE &&
               std::fabs(distance(t0, t2) - distance(b0, b2)) * 0.25f <= MOST_TEXEL_SHIFT;
    };
    const int end = first + count;
    int k = first;
    pieces.push_back(k);
    while (k < end) {
        const int i = Wrapped(k, segments);
        const int step = merging && i % 2 == 0 && k + 2 <= end && joins(i) ? 2 : 1;
        k += step;
        pieces.push_back(k);
    }
    return pieces;
}

// A piece from pair i to pair j of the strip is the triangles (top i, base i, base j) and
// (top j, top i, base j), as Mesa splits a quad strip. Seen in texture space, with q the share
// of the way across the piece and t = v, the first is the half t >= q of the unit square and
// the second the half t <= q. A radial edge is cut to the union of the stretches of the pieces
// on either side, and the piece is drawn as the four-sided shape between its two cut edges,
// split along the diagonal t = q into the part in each triangle. Neighbours cut their shared
// edge at the same points, worked out from the same vertices, so no pixel along it is drawn
// twice or missed; each part keeps its triangle's interpolation and turning sense (an uncut
// piece is its two triangles with their vertices in the same order), and the shape is seldom
// more than three triangles. Only fully transparent texels lie outside the shapes.
void PlanetLayer::DrawReaches(const std::vector<Vector2<float>>& tops, const std::vector<Reach>& reaches,
                              const std::vector<int>& pieces) const
{
    const std::vector<Reach>& own = GetPieceStretches(reaches, pieces);
    // The cut of the edge before piece p: the union of the pieces' on either side.
    const auto edge = [&](size_t p) {
        Reach reach{1.0f, 0.0f};
        Join(reach, own[p]);
        Join(reach, own[p + 1]);
        return reach;
    };
    bool begun = false;
    for (size_t p = 0; p + 1 < pieces.size(); ++p) {
        if (own[p + 1].from > own[p + 1].to) {
            continue;
        }
        const int i = Wrapped(pieces[p], segments);
        const int next = i + (pieces[p + 1] - pieces[p]);
        const BandVertex top0{tops[static_cast<size_t>(i)], strip[static_cast<size_t>(i)].topTexture, topColour};
        const BandVertex base0{strip[static_cast<size_t>(i)].base, strip[static_cast<size_t>(i)].baseTexture, baseColour};
        const BandVertex top1{tops[static_cast<size_t>(next)], strip[static_cast<size_t>(next)].topTexture, topColour};
        const BandVertex base1{strip[static_cast<size_t>(next)].base, strip[static_cast<size_t>(next)].baseTexture,
                               baseColour};
        DrawPiece(top0, base0, top1, base1, edge(p), edge(p + 1), begun);
    }
    if (begun) {
        glEnd();
    }
}

// The stretch of each piece (the union of its segments'), after the single segment before the
// first and before the single segment after the last: pieces.size() + 1 of them.
const std::vector<PlanetLayer::Reach>& PlanetLayer::GetPieceStretches(const std::vector<Reach>& reaches,
                                                                      const std::vector<int>& pieces) const
{
    const size_t count = pieces.size() - 1;
    std::vector<Reach>& own = pieceReaches;
    own.assign(count + 2, Reach{1.0f, 0.0f});
    Join(own[0], reaches[static_cast<size_t>(Wrapped(pieces.front() - 1, segments))]);
    Join(own[count + 1], reaches[static_cast<size_t>(Wrapped(pieces.back(), segments))]);
    for (size_t p = 0; p < count; ++p) {
        for (int k = pieces[p]; k < pieces[p + 1]; ++k) {
            Join(own[p + 1], reaches[static_cast<size_t>(Wrapped(k, segments))]);
        }
    }
    if (pieces.back() - pieces.front() >= segments) {  // the whole ring: its ends are one edge
        own[0] = own[count];
        own[count + 1] = own[1];
    }
    return own;
}

// The view's scale from the matrices in force: pixels a unit of the band's plane, which faces
// the eye. A segment's pixels are sampled through the gradients of the two triangles it is
// drawn in (its own, and those of the piece where it joins its neighbour), so its coarsest
// level follows from those, with a level to spare for the rasterizer's estimate of the
// footprint and its rounding to the nearest level: a few steep or squeezed segments (where the
// terrain dips or the sway leans the top edge) do not widen the rest.
void PlanetLayer::SampledLevels(const std::vector<Vector2<float>>& tops, const std::vector<int>& pieces,
                                int& only) const
{
    only = -1;
    const int coarsest = footprint.GetLevelCount() - 1;
    segmentLevels.assign(static_cast<size_t>(segments), coarsest);
    float pixels[3][2] = {};
    if (!PlaneOnScreen(pixels)) {
        return;
    }
    const float pixelsPerUnit =
        std::max(std::hypot(pixels[1][0] - pixels[0][0], pixels[1][1] - pixels[0][1]),
                 std::hypot(pixels[2][0] - pixels[0][0], pixels[2][1] - pixels[0][1]));
    if (!(pixelsPerUnit > 0.0f) || !std::isfinite(pixelsPerUnit)) {
        return;
    }
    const float width = static_cast<float>(footprint.GetWidth());
    const float height = static_cast<float>(footprint.GetHeight());
    // The coarsest level of the two triangles from pair i to pair next, as they are drawn
    // (DrawReaches), each with gradients of its own.
    const auto levelOf = [&](int i, int next) {
        const VertexPair& pair = strip[static_cast<size_t>(i)];
        const VertexPair& last = strip[static_cast<size_t>(next)];
        const BandVertex top0{tops[static_cast<size_t>(i)], pair.topTexture, topColour};
        const BandVertex base0{pair.base, pair.baseTexture, baseColour};
        const BandVertex top1{tops[static_cast<size_t>(next)], last.topTexture, topColour};
        const BandVertex base1{last.base, last.baseTexture, baseColour};
        const float most = std::max(TexelsPerPixel(top0, base0, base1, width, height, pixelsPerUnit),
                                    TexelsPerPixel(top1, top0, base1, width, height, pixelsPerUnit));
        if (!std::isfinite(most)) {
            return coarsest;
        }
        if (most <= 1.0f) {
            return 0;
        }
        return std::clamp(static_cast<int>(std::ceil(std::log2(most) + 0.5f)), 0, coarsest);
    };
    SingleLevel level(pixels, width, height, coarsest, *GetTexture());
    for (int i = 0; i < segments; ++i) {
        segmentLevels[static_cast<size_t>(i)] = levelOf(i, i + 1);
        if (level.IsSingle()) {
            const VertexPair& pair = strip[static_cast<size_t>(i)];
            const VertexPair& next = strip[static_cast<size_t>(i) + 1];
            const BandVertex top0{tops[static_cast<size_t>(i)], pair.topTexture, topColour};
            const BandVertex base0{pair.base, pair.baseTexture, baseColour};
            const BandVertex top1{tops[static_cast<size_t>(i) + 1], next.topTexture, topColour};
            const BandVertex base1{next.base, next.baseTexture, baseColour};
            level.Add(top0, base0, top1);
            level.Add(base0, base1, top1);
        }
    }
    for (size_t p = 0; p + 1 < pieces.size(); ++p) {
        const int span = pieces[p + 1] - pieces[p];
        if (span > 1) {
            const int i = Wrapped(pieces[p], segments);
            const int joined = levelOf(i, i + span);
            for (int k = 0; k < span; ++k) {
                int& segmentLevel = segmentLevels[static_cast<size_t>(Wrapped(i + k, segments))];
                segmentLevel = std::max(segmentLevel, joined);
            }
        }
    }
    only = level.GetLevel();
}

void PlanetLayer::ReadAlpha() const
{
    alphaRead = true;
    footprint.Measure(0, 0, {});
    reachesByLevel.clear();
    if (!HasTexture()) {
        return;
    }
    const int w = texture->GetDimensions().x;
    const int h = texture->GetDimensions().y;
    if (w <= 0 || h <= 0) {
        return;
    }
    std::vector<unsigned char> alpha(static_cast<size_t>(w) * static_cast<size_t>(h), 255);
    GLint previousTexture = 0;
    GLint previousAlignment = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glGetIntegerv(GL_PACK_ALIGNMENT, &previousAlignment);
    glBindTexture(GL_TEXTURE_2D, texture->GetHandle());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_ALPHA, GL_UNSIGNED_BYTE, alpha.data());
    glPixelStorei(GL_PACK_ALIGNMENT, previousAlignment);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
    footprint.Measure(w, h, alpha);
}

int PlanetLayer::GetLevelCount() const
{
    if (!alphaRead) {
        ReadAlpha();
    }
    return footprint.GetLevelCount();
}

const std::vector<PlanetLayer::Reach>* PlanetLayer::GetReaches(int level) const
{
    return FindReaches(0, level);
}

const std::vector<PlanetLayer::Reach>* PlanetLayer::FindReaches(int finest, int coarsest) const
{
    if (!alphaRead) {
        ReadAlpha();
    }
    if (!footprint.IsValid()) {
        return nullptr;
    }
    const int levels = footprint.GetLevelCount();
    coarsest = std::clamp(coarsest, 0, levels - 1);
    finest = std::clamp(finest, 0, coarsest);
    reachesByLevel.resize(static_cast<size_t>(2 * levels));
    std::vector<Reach>& reaches = reachesByLevel[static_cast<size_t>(finest == 0 ? coarsest : levels + coarsest)];
    if (reaches.empty()) {
        reaches.resize(static_cast<size_t>(segments));
        for (int i = 0; i < segments; ++i) {
            const float u0 = strip[static_cast<size_t>(i)].topTexture.x;
            const float u1 = strip[static_cast<size_t>(i) + 1].topTexture.x;
            reaches[static_cast<size_t>(i)] = footprint.GetReach(std::min(u0, u1), std::max(u0, u1), finest, coarsest);
        }
    }
    return &reaches;
}
