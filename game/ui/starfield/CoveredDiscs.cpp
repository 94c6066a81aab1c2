// Which discs of the screen the game drawn over the field will cover: speed work
// (CoveredDiscs.h). A disc is only ever smaller than what the game covers, never larger.
#include "game/ui/starfield/CoveredDiscs.h"

#include "game/Application.h"
#include "game/Game.h"
#include "game/GameCamera.h"
#include "game/world/Planet.h"
#include "game/world/World.h"

#include "core/Math.h"
#include "core/Vector4.h"

#include <algorithm>
#include <cmath>
#include <iterator>

using KIV::Core::Math;
using KIV::Core::Matrix;
using KIV::Core::Vector4;

bool ScreenDisc::Holds(float pixelX, float pixelY) const
{
    const float dx = pixelX - x;
    const float dy = pixelY - y;
    return dx * dx + dy * dy < radius * radius;
}

namespace CoveredDiscs
{

std::vector<ScreenDisc> Find(const World& world, const Matrix& projectionView, const float (&viewport)[4])
{
    std::vector<ScreenDisc> discs;
    for (const std::unique_ptr<Planet>& planet : world.GetPlanets()) {
        const float radius = planet->GetOpaqueRadius();
        if (!(radius > 0.0f)) {
            continue;
        }
        const KIV::Core::Vector2<float> centre = planet->GetPosition();
        Vector4<float> clipCentre;
        Vector4<float> clipAcross;
        Vector4<float> clipUp;
        Math::TransformVector(clipCentre, projectionView, Vector4<float>(centre.x, centre.y, 0.0f, 1.0f));
        Math::TransformVector(clipAcross, projectionView, Vector4<float>(1.0f, 0.0f, 0.0f, 0.0f));
        Math::TransformVector(clipUp, projectionView, Vector4<float>(0.0f, 1.0f, 0.0f, 0.0f));
        // A disc of the world plane seen squarely is a disc on screen; seen aslant it would be
        // an ellipse, and the disc is left out.
        const float w = clipCentre.w;
        if (!(w > 0.0f) || (std::fabs(clipAcross.w) + std::fabs(clipUp.w)) * radius > 1e-5f * w) {
            continue;
        }
        // Pixels a unit of the plane spans across and up: the disc's radius on screen is the
        // smaller stretch of that map, so that an uneven one only shrinks it.
        const double ax = clipAcross.x / w * 0.5 * viewport[2];
        const double ay = clipAcross.y / w * 0.5 * viewport[3];
        const double ux = clipUp.x / w * 0.5 * viewport[2];
        const double uy = clipUp.y / w * 0.5 * viewport[3];
        const double half = (ax * ax + ay * ay + ux * ux + uy * uy) / 2.0;
        const double determinant = ax * uy - ay * ux;
        const double spread = std::sqrt(std::max(0.0, half * half - determinant * determinant));
        const double smallest = std::sqrt(std::max(0.0, half - spread));
        ScreenDisc disc;
        disc.x = (clipCentre.x / w * 0.5f + 0.5f) * viewport[2];
        disc.y = (clipCentre.y / w * 0.5f + 0.5f) * viewport[3];
        disc.radius = static_cast<float>(smallest * radius) - MARGIN;
        // Only a disc that reaches into the viewport saves anything.
        if (disc.radius > 0.0f && disc.x + disc.radius > 0.0f && disc.y + disc.radius > 0.0f &&
            disc.x - disc.radius < viewport[2] && disc.y - disc.radius < viewport[3]) {
            discs.push_back(disc);
        }
    }
    return discs;
}

std::vector<ScreenDisc> FindForNextDraw(const Game* game, const float (&viewport)[4])
{
    float nextView[16];
    float nextViewport[4];
    if (game && game->IsShown() && game->GetWorld() &&
        GameCamera::GetNextView(Application::GetCamera(1), nextView, nextViewport) &&
        std::equal(std::begin(viewport), std::end(viewport), std::begin(nextViewport))) {
        return Find(*game->GetWorld(), Matrix(nextView), nextViewport);
    }
    return {};
}

}
