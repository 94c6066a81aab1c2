// The navigation arrows: while the player flies the spacetruck, a marker on an ellipse around
// the screen's centre (0.3 of the window's width and height) shows the way to the nearest
// grassland or tundra planet when none is on screen ("arrow"), and one the way home when the
// home planet (the world's first) is off screen ("arrow_home"). Drawn after the world, in the
// UI camera's window pixels, turned by the game camera's roll.
//
//     arrows.SetTruck(truck);  ...  in flight, each frame: arrows.Render(camera);
//
// The arrows are rebuilt every frame (Rebuild, with any visibility test) and placed by
// ComputeScreenPosition, so both can be checked without GL.
#pragma once

#include "core/Quaternion.h"
#include "core/Vector2.h"

#include <functional>
#include <vector>

class ActorSpace;
class GameCamera;
class Sprite;

struct NavigationArrow
{
    Sprite* sprite = nullptr;             // the library's; null when it is missing
    KIV::Core::Quaternion rotation;       // about z, toward the planet
    KIV::Core::Vector2<float> direction;  // unit, from the truck to the planet's centre
};

class NavigationArrows
{
public:
    static constexpr float ELLIPSE = 0.3f;  // the markers' distance from the centre, as a share of the window
    static constexpr float SCALE = 0.4f;

    // A circle of the world plane, by its centre and radius: true when it is on screen.
    using VisibilityTest = std::function<bool(const KIV::Core::Vector2<float>& centre, float radius)>;

    // Lifetime
    NavigationArrows();  // no truck, no arrows; the sprites "arrow" and "arrow_home"
    ~NavigationArrows();
    NavigationArrows(const NavigationArrows&) = delete;
    NavigationArrows& operator=(const NavigationArrows&) = delete;

    // The truck the arrows start from (not owned). The game sets null when its truck goes;
    // without a truck there are no arrows.
    void SetTruck(ActorSpace* truck);
    ActorSpace* GetTruck() const { return truck; }

    // Rebuilds the arrows from the truck's position and draws them with the game camera.
    // Needs the UI camera's projection.
    void Render(const GameCamera& camera);
    // Draws the arrows as they stand over a window of the size, seen through the camera's
    // roll; an arrow whose sprite is missing is skipped.
    void Draw(float width, float height, const KIV::Core::Quaternion& cameraRotation) const;

    // The arrows of a truck at the position over the current world's planets: at most one
    // to the nearest explorable planet but home (none when any of them is on screen), then
    // one home when home is off screen.
    void Rebuild(const KIV::Core::Vector2<float>& truckPosition, const VisibilityTest& isVisible);
    const std::vector<NavigationArrow>& GetArrows() const { return arrows; }

    // The geometry
    // An arrow from a point to a planet's centre; false (and no arrow) when they coincide.
    static bool MakeArrow(NavigationArrow& out, Sprite* sprite, const KIV::Core::Vector2<float>& from,
                          const KIV::Core::Vector2<float>& to);
    // Where an arrow's marker goes in a window of the size, seen through the camera's roll.
    static KIV::Core::Vector2<float> ComputeScreenPosition(const KIV::Core::Quaternion& arrowRotation,
                                                           const KIV::Core::Quaternion& cameraRotation, float width,
                                                           float height);
    static KIV::Core::Quaternion GetMarkerOrientation() { return KIV::Core::Quaternion(0.0f, 0.0f, 1.0f, 0.0f); }

private:
    Sprite* arrowSprite = nullptr;  // the library's
    Sprite* homeSprite = nullptr;   // the library's
    ActorSpace* truck = nullptr;
    std::vector<NavigationArrow> arrows;
};
