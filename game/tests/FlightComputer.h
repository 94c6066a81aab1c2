// The pilot of the tests' spacetruck flights: it flies one leg, from the ground of one planet
// to a standstill on the ground of another, by choosing every frame which of the truck's keys
// to hold. It works on a picture of the flight, the truck's state and the planets, that the
// caller fills in: the headless game gives its truck and its world's planets, the play
// session the truck of the state file the running game writes and the planets made again from
// that file's world line. The pilot asks the planets of their terrain, their pull and which
// is nearest through the game's own Planet and World, so both fly by the game's physics.
//
// The way: toward the destination's centre (where its navigation arrow points) while it is
// off screen, then toward its ground, slowing so as to stand still there; turned aside, either
// way, as far as it takes for the next five seconds of it to pass every other planet clear. The
// climb: straight up, no faster than the cruise, since braking takes the nose half a turn
// round. The descent: once the way is clear, straight down over the ground, upright give or
// take a lean against sideways drift.
#pragma once

#include "game/objects/ActorSpace.h"
#include "game/objects/GameObject.h"
#include "game/world/Planet.h"
#include "game/world/World.h"

#include "core/Math.h"
#include "core/Vector2.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace RELPRSTTesting::Flight
{

using KIV::Core::Math;
using KIV::Core::Vector2;

inline float Wrap(float angle)
{
    while (angle > Math::PI) {
        angle -= Math::TWO_PI;
    }
    while (angle < -Math::PI) {
        angle += Math::TWO_PI;
    }
    return angle;
}

inline float Dot(const Vector2<float>& a, const Vector2<float>& b)
{
    return a.x * b.x + a.y * b.y;
}

inline float Length(const Vector2<float>& v)
{
    return std::sqrt(Dot(v, v));
}

inline Vector2<float> Unit(const Vector2<float>& v)
{
    const float length = Length(v);
    return length > 0.0f ? v * (1.0f / length) : Vector2<float>(0.0f, 0.0f);
}

// The turn that points (0, 1) along the direction: objects turn counter-clockwise by it.
inline float Heading(const Vector2<float>& direction)
{
    return std::atan2(-direction.x, direction.y);
}

// Height of a point over the planet's terrain below it, by the planet's own surface.
inline float HeightOver(const Planet& planet, const Vector2<float>& point)
{
    return Length(point - planet.GetPosition()) - planet.GetSurfaceAltitude(planet.GetAngleOfPoint(point));
}

// The truck as the pilot knows it.
struct Craft
{
    Vector2<float> position;
    Vector2<float> velocity;  // per update of a sixtieth of a second
    Vector2<float> nose;      // unit, the truck's up
    float spin = 0.0f;        // radians a second
    bool onGround = false;
};

struct Keys
{
    bool left = false;
    bool right = false;
    bool up = false;
};

constexpr float STEP = static_cast<float>(GameObject::VELOCITY_STEP);  // the update velocities are counted in
constexpr float THRUST = ActorSpace::THRUST * STEP;  // speed per update gained in an update of thrust
constexpr float CRUISE = 0.012f;           // per update
constexpr float TOUCHDOWN = 0.008f;        // per update
constexpr float BRAKING = 6e-5f;           // speed per update lost per update, planned
constexpr float SCREEN = 6.0f;             // units around the truck on screen, zoomed out
constexpr float FINAL = 2.0f;              // height of the upright descent, at the latest
constexpr float MAX_LEAN = 0.4f;           // from upright, descending
constexpr float TURN_RATE = ActorSpace::TURN * ActorSpace::TURN_STEP;  // radians a second while a turn key is held

using Planets = std::vector<std::unique_ptr<Planet>>;  // as the world holds them

// Whether a planet is on screen around the truck (the camera pulled right back, as it is
// between planets).
inline bool OnScreen(const Vector2<float>& truck, const Planet& planet)
{
    return Length(planet.GetPosition() - truck) < SCREEN + planet.GetRadius();
}

// The index of the planet nearest the point, as the game finds it; -1 without planets.
inline int NearestPlanet(const Planets& planets, const Vector2<float>& point)
{
    const Planet* nearest = World::FindNearestPlanet(planets, point);
    const auto found = std::find_if(planets.begin(), planets.end(), [nearest](const auto& planet) { return planet.get() == nearest; });
    return found == planets.end() ? -1 : static_cast<int>(found - planets.begin());
}

// The pull the truck falls with in an update, the planets' sum in the game's order.
inline Vector2<float> Pull(const Planets& planets, const Vector2<float>& p)
{
    Vector2<float> pull(0.0f, 0.0f);
    for (const std::unique_ptr<Planet>& planet : planets) {
        pull = pull + planet->GetPull(p, STEP);
    }
    return pull;
}

// The least height over the ground of any planet but the destination that a flight from the
// point at the velocity comes to within the updates, the thrust holding off the pull; negative
// when it runs into one.
inline float CoastClearance(const Planets& planets, Vector2<float> p, Vector2<float> v, int updates,
                            const Planet* destination)
{
    std::vector<const Planet*> near;
    const float reach = Length(v) * static_cast<float>(updates) + 1.0f;
    for (const std::unique_ptr<Planet>& planet : planets) {
        if (planet.get() != destination && Length(planet->GetPosition() - p) < reach + planet->GetRadius() + 1.0f) {
            near.push_back(planet.get());
        }
    }
    // A planet counts once the coast comes nearer it than it is now: climbing off one is no
    // danger of it.
    std::vector<float> start;
    for (const Planet* planet : near) {
        start.push_back(Length(p - planet->GetPosition()));
    }
    float least = 1000.0f;
    for (int step = 0; step < updates && !near.empty(); step += 2) {
        p = p + v * 2.0f;
        for (size_t i = 0; i < near.size(); ++i) {
            const float distance = Length(p - near[i]->GetPosition());
            if (distance < start[i] - 0.05f) {
                least = std::min(least, HeightOver(*near[i], p));
            }
        }
        if (least < 0.0f) {
            break;
        }
    }
    return least;
}

// The velocity to make for: the given one when a coast at it stays clear of every planet in
// the way for the next few seconds, else the nearest turn of it, either way, that does; the
// clearest of them when none does.
constexpr int COAST_UPDATES = 300;
constexpr float COAST_CLEARANCE = 0.8f;

inline Vector2<float> ClearCourse(const Planets& planets, const Vector2<float>& p, const Vector2<float>& wanted,
                                  const Planet* destination, bool& clear)
{
    clear = CoastClearance(planets, p, wanted, COAST_UPDATES, destination) >= COAST_CLEARANCE;
    if (clear) {
        return wanted;
    }
    Vector2<float> best = wanted;
    float bestClearance = -1000.0f;
    for (int k = 1; k <= 12; ++k) {
        for (const float sign : {1.0f, -1.0f}) {
            const float turn = sign * static_cast<float>(k) * (Math::PI / 12.0f);
            const Vector2<float> u(wanted.x * std::cos(turn) - wanted.y * std::sin(turn),
                                   wanted.x * std::sin(turn) + wanted.y * std::cos(turn));
            const float clearance = CoastClearance(planets, p, u, COAST_UPDATES, destination);
            if (clearance >= COAST_CLEARANCE) {
                return u;
            }
            if (clearance > bestClearance) {
                bestClearance = clearance;
                best = u;
            }
        }
    }
    return best;
}

// The wanted velocity kept off every planet but the destination: within MARGIN of a planet's
// ground, none of it runs toward the planet and some runs away, more the closer it is, so the
// truck slides round a moon or an asteroid that the waypoints did not steer it clear of.
constexpr float MARGIN = 1.5f;

inline Vector2<float> KeepClear(const Planets& planets, const Vector2<float>& p, Vector2<float> wanted,
                                const Planet* destination)
{
    for (const std::unique_ptr<Planet>& planet : planets) {
        if (planet.get() == destination) {
            continue;
        }
        const Vector2<float> out = Unit(p - planet->GetPosition());
        const float height = HeightOver(*planet, p);
        if (height >= MARGIN) {
            continue;
        }
        const float closing = -Dot(wanted, out);
        if (closing > 0.0f) {
            wanted = wanted + out * closing;
        }
        wanted = wanted + out * (CRUISE * (MARGIN - std::max(height, 0.0f)) / MARGIN);
    }
    return wanted;
}

// One leg's pilot: made on the ground of the start, asked once a frame.
class Pilot
{
public:
    // Both planets among those Steer is given.
    Pilot(const Planet* startPlanet, const Planet* destinationPlanet) : start(startPlanet), destination(destinationPlanet) {}

    // The keys to hold now.
    Keys Steer(const Craft& truck, const Planets& planets)
    {
        Keys keys;
        const Planet& there = *destination;
        const Planet& from = *start;
        const Vector2<float> p = truck.position;
        const Vector2<float> v = truck.velocity;
        const Vector2<float> nose = truck.nose;
        const Vector2<float> toCentre = there.GetPosition() - p;
        const Vector2<float> upThere = Unit(p - there.GetPosition());
        const float ground = there.GetSurfaceAltitude(there.GetAngleOfPoint(p));
        const float height = Length(toCentre) - ground;

        // Off the ground straight up, a unit clear of it, before any steering.
        airborne = airborne || HeightOver(from, p) > 1.0f;
        inSight = OnScreen(p, there);
        Vector2<float> goal = there.GetPosition() - Unit(toCentre) * ground;
        float speed = std::min(CRUISE, TOUCHDOWN + std::sqrt(2.0f * BRAKING * std::max(height - 0.4f, 0.0f)));
        if (!inSight) {
            goal = p + Unit(toCentre) * 1000.0f;  // the arrow's way
            speed = CRUISE;
        }
        bool clear = true;
        Vector2<float> wanted = ClearCourse(planets, p, Unit(goal - p) * speed, destination, clear);

        // The descent starts early enough for the nose to come round before the last stretch.
        const float closing = -Dot(v, upThere);
        const float turnToUpright = std::fabs(Wrap(Heading(upThere) - Heading(nose))) / (TURN_RATE * STEP);
        const bool nearing = closing > 0.0f && (height - FINAL) / closing < turnToUpright + 60.0f;
        descending = descending || (inSight && clear && (height < FINAL || nearing));
        if (descending) {
            wanted = upThere * -speed;
        }
        wanted = KeepClear(planets, p, wanted, destination);
        // The thrust to ask for: the missing velocity over a quarter of a second, and the
        // pull held off. Coasting, the nose waits pointing back along the way, ready to brake.
        const Vector2<float> needed = (wanted - v) * (4.0f * STEP) - Pull(planets, p);
        Vector2<float> pointing = Length(needed) < 0.3f * THRUST ? Unit(v * -1.0f) : Unit(needed);
        if (descending) {
            // Upright for the touchdown itself: the ditch is 30 degrees away.
            const float most = MAX_LEAN * std::clamp(height - 0.3f, 0.0f, 1.0f);
            const float lean = std::clamp(Wrap(Heading(pointing) - Heading(upThere)), -most, most);
            const float heading = Heading(upThere) + lean;
            pointing = Vector2<float>(-std::sin(heading), std::cos(heading));
        }
        float error = Wrap(Heading(pointing) - Heading(nose));
        // Half a turn away either way is the same: keep the way already chosen.
        if (std::fabs(error) > 2.8f && (held.left || held.right)) {
            error = held.right ? std::fabs(error) : -std::fabs(error);
        }
        const float coast = truck.spin * std::fabs(truck.spin) / (2.0f * GameObject::SPIN_DECAY);
        const bool inAir = !truck.onGround;
        keys.right = inAir && error - coast > 0.03f;
        keys.left = inAir && error - coast < -0.03f;
        keys.right = keys.right && !keys.left;
        keys.up = std::fabs(error) < 0.3f && Dot(needed, nose) > 0.5f * THRUST;
        if (!airborne) {
            // Straight up off the ground, no faster than the cruise: braking from more
            // takes the nose half a turn round, seconds at the truck's rate of turn.
            keys.up = Dot(v, Unit(p - from.GetPosition())) < CRUISE;
        }
        held = keys;
        return keys;
    }

    bool IsAirborne() const { return airborne; }      // a unit clear of the start once
    bool IsDescending() const { return descending; }  // on the last stretch, upright
    bool SeesDestination() const { return inSight; }  // on screen at the last frame

private:
    const Planet* start = nullptr;
    const Planet* destination = nullptr;
    bool airborne = false;
    bool descending = false;
    bool inSight = false;
    Keys held;
};

}
