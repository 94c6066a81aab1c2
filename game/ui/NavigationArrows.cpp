/*
 * Points from the truck towards places that are off screen, with at most one arrow to an
 * explorable planet and one to home, which is planet 0. Each Render rebuilds the list from the
 * world, with the camera deciding what is visible, and then Draw turns every arrow's world
 * rotation into a place on an ellipse around the screen's centre. Only the direction affects that
 * place; distance merely decides which planet is chosen.
 */
#include "game/ui/NavigationArrows.h"

#include "game/Application.h"
#include "game/GameCamera.h"
#include "game/WarnOnce.h"
#include "game/objects/ActorSpace.h"
#include "game/sprites/Sprite.h"
#include "game/sprites/SpriteLibrary.h"
#include "game/world/Planet.h"
#include "game/world/World.h"

#include "core/Colour.h"
#include "core/Math.h"
#include "core/String.h"
#include "core/Vector3.h"

#include <GL/gl.h>

#include <cmath>

using KIV::Core::Math;
using KIV::Core::Quaternion;
using KIV::Core::Vector2;
using KIV::Core::Vector3;

namespace
{

const char* const ARROW_SPRITE = "arrow";
const char* const HOME_SPRITE = "arrow_home";

// A missing picture is told once a run, not once a frame.
void ReportMissing(const char* name)
{
    WarnOnce("Navigation arrows: the sprite \"%s\" is missing; its arrow is not drawn.", name);
}

}

// The sprites are looked up once, here. A null result is tolerated: Render reports it and Draw
// passes over its arrow.
NavigationArrows::NavigationArrows()
    : arrowSprite(SpriteLibrary::Get(KIV::Core::String(ARROW_SPRITE))),
      homeSprite(SpriteLibrary::Get(KIV::Core::String(HOME_SPRITE)))
{
}

NavigationArrows::~NavigationArrows() = default;

// Null is allowed and turns the arrows off at the next Render.
void NavigationArrows::SetTruck(ActorSpace* value)
{
    truck = value;
}

bool NavigationArrows::MakeArrow(NavigationArrow& out, Sprite* sprite, const Vector2<float>& from,
                                 const Vector2<float>& to)
{
    const Vector2<float> offset = to - from;
    // A truck at a planet's very centre has no direction to it; normalising would give NaN.
    if (!(Math::SquaredMagnitude(offset) > 0.0f) || !std::isfinite(Math::SquaredMagnitude(offset))) {
        // The negated comparison also refuses NaN, and the finite test a squared length that
        // overflows, as an offset of 1e20 does in float. The output is left untouched.
        return false;
    }
    out.sprite = sprite;
    Math::Normalise(out.direction, offset);
    // The angle is counted from the world's x axis: an offset of (0, 5) gives direction (0, 1) and
    // a quarter turn.
    const float angle = Math::ATan2(out.direction.y, out.direction.x);
    Math::ConstructQuaternion(out.rotation, 0.0f, 0.0f, angle);
    return true;
}

void NavigationArrows::Rebuild(const Vector2<float>& p, const VisibilityTest& isVisible)
{
    arrows.clear();
    const int count = World::GetPlanetCount();
    if (count == 0) {
        return;
    }

    // The nearest explorable planet but home, unless one of them is already on screen. Of
    // equally near planets the first made wins, as a stable sort would leave it first.
    const Planet* nearest = nullptr;
    float nearestDistance = 0.0f;
    for (int i = 1; i < count; ++i) {
        const Planet* planet = World::GetPlanet(i);
        if (!planet || !planet->IsExplorable()) {
            continue;
        }
        const Vector2<float> centre = planet->GetPosition();
        // One visible explorable planet is enough to drop the candidate found so far and end the
        // search; planets that cannot be explored have no say.
        if (isVisible(centre, planet->GetRadius())) {
            nearest = nullptr;
            break;
        }
        // Squared distances order the planets just as well without a root: from (0, 0), a centre
        // at (3, 4) gives 25 and beats one at (6, 0) with 36.
        const float distance = Math::SquaredMagnitude(p - centre);
        if (!nearest || distance < nearestDistance) {
            nearest = planet;
            nearestDistance = distance;
        }
    }
    NavigationArrow arrow;
    if (nearest && MakeArrow(arrow, arrowSprite, p, nearest->GetPosition())) {
        arrows.push_back(arrow);
    }

    // Home is judged apart from the search above: it need not be explorable, and its arrow appears
    // even when another planet on screen has suppressed the first.
    const Planet* home = World::GetPlanet(0);
    if (home && !isVisible(home->GetPosition(), home->GetRadius()) &&
        MakeArrow(arrow, homeSprite, p, home->GetPosition())) {
        arrows.push_back(arrow);
    }
}

Vector2<float> NavigationArrows::ComputeScreenPosition(const Quaternion& arrowRotation,
                                                       const Quaternion& cameraRotation, float width, float height)
{
    Quaternion inverse;
    Math::InvertQuaternion(inverse, cameraRotation);
    Quaternion r;
    // Taking the camera's rotation out makes the marker follow the view as it turns. When both
    // rotations are equal they cancel, v is (-ELLIPSE, 0, 0) and the marker sits at width * (0.5 -
    // ELLIPSE), height / 2. Scaling x by the width and y by the height stretches the circle to the
    // window's shape.
    Math::MultiplyQuaternions(r, arrowRotation, inverse);
    Vector3<float> v;
    Math::RotateVector(v, r, Vector3<float>(-ELLIPSE, 0.0f, 0.0f));
    return Vector2<float>(width / 2.0f + width * v.x, height / 2.0f + height * v.y);
}

void NavigationArrows::Render(const GameCamera& camera)
{
    // Emptying the list keeps arrows of an earlier truck from lingering.
    if (!truck) {
        arrows.clear();
        return;
    }
    Rebuild(truck->GetPosition(),
            [&camera](const Vector2<float>& centre, float radius) { return camera.IsVisible(centre, radius); });

    const Vector2<float> size = Application::GetDrawingSize();
    const float width = size.x;
    const float height = size.y;

    if (!arrowSprite) {
        ReportMissing(ARROW_SPRITE);
    }
    if (!homeSprite) {
        ReportMissing(HOME_SPRITE);
    }
    Draw(width, height, camera.GetRotation());
}

void NavigationArrows::Draw(float width, float height, const Quaternion& cameraRotation) const
{
    const KIV::Core::Colour<unsigned char, 255> white(255, 255, 255, 255);
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    for (const NavigationArrow& arrow : arrows) {
        if (!arrow.sprite) {
            continue;
        }
        // Half a turn about z: the UI camera's y runs down, the world camera's up, so the
        // picture stands as it does in the world.
        arrow.sprite->Draw(ComputeScreenPosition(arrow.rotation, cameraRotation, width, height), GetMarkerOrientation(),
                           Vector2<float>(SCALE, SCALE), white, Sprite::ANCHOR_CENTRE);
    }
    // This also undoes what the sprites' own drawing did to the enable flags, the blending and the
    // current colour.
    glPopAttrib();
}
