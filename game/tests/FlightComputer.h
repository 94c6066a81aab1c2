// The pilot of the tests' spacetruck flights: it flies one leg, from the ground of one body to
// a standstill on the ground of another, by choosing every frame which of the truck's keys to
// hold. It works on a picture of the flight, the truck's state and the bodies with their
// terrain, that the caller fills in: the headless game fills it from its objects, the play
// session from the state file the running game writes. So both fly with the same code.
//
// The way: toward the destination's centre (where its navigation arrow points) while it is
// off screen, then toward its ground, slowing so as to stand still there; turned aside, either
// way, as far as it takes for the next five seconds of it to pass every other body clear. The
// climb: straight up, no faster than the cruise, since braking takes the nose half a turn
// round. The descent: once the way is clear, straight down over the ground, upright give or
// take a lean against sideways drift.
#pragma once

#include "game/objects/ActorSpace.h"
#include "game/objects/GameObject.h"

#include "core/Vector2.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace RELPRSTTesting::Flight
{

using KIV::Core::Vector2;

constexpr float PI = 3.1415927f;
constexpr float TWO_PI = 2.0f * PI;

inline float Wrap(float angle)
{
    while (angle > PI) {
        angle -= TWO_PI;
    }
    while (angle < -PI) {
        angle += TWO_PI;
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

// A planet, moon or asteroid as the pilot knows it.
struct Body
{
    Vector2<float> centre;
    float radius = 0.0f;
    float mass = 0.0f;
    int type = 0;
    std::vector<float> heights;  // the terrain's, one a segment counter-clockwise from up, over the radius

    bool IsExplorable() const { return type == 0 || type == 1; }
    // Radians counter-clockwise from up, in [0, 2 pi).
    float AngleOf(const Vector2<float>& point) const
    {
        const Vector2<float> d = point - centre;
        const float angle = std::atan2(-d.x, d.y);
        return angle < 0.0f ? angle + TWO_PI : angle;
    }
    // The terrain's distance from the centre at the angle.
    float Altitude(float angle) const
    {
        if (heights.empty()) {
            return radius;
        }
        const int n = static_cast<int>(heights.size());
        const float at = angle / TWO_PI * static_cast<float>(n);
        const int i = static_cast<int>(std::floor(at));
        const float f = at - static_cast<float>(i);
        const float a = heights[static_cast<size_t>(((i % n) + n) % n)];
        const float b = heights[static_cast<size_t>((((i + 1) % n) + n) % n)];
        return radius + a * (1.0f - f) + b * f;
    }
    // Height of a point over the terrain below it.
    float HeightOf(const Vector2<float>& point) const { return Length(point - centre) - Altitude(AngleOf(point)); }
};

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

constexpr float STEP = 1.0f / 60.0f;       // the update velocities are counted in
constexpr float THRUST = 0.04f * STEP;     // speed per update gained in an update of thrust
constexpr float CRUISE = 0.012f;           // per update
constexpr float TOUCHDOWN = 0.008f;        // per update
constexpr float BRAKING = 6e-5f;           // speed per update lost per update, planned
constexpr float SCREEN = 6.0f;             // units around the truck on screen, zoomed out
constexpr float FINAL = 2.0f;              // height of the upright descent, at the latest
constexpr float MAX_LEAN = 0.4f;           // from upright, descending
constexpr float TURN_RATE = ActorSpace::TURN * STEP;  // radians a second while a turn key is held

// Whether a body is on screen around the truck (the camera pulled right back, as it is
// between planets).
inline bool OnScreen(const Vector2<float>& truck, const Body& body)
{
    return Length(body.centre - truck) < SCREEN + body.radius;
}

// The body nearest the point by power distance, as the game finds it; -1 without bodies.
inline int NearestBody(const std::vector<Body>& bodies, const Vector2<float>& point)
{
    int nearest = -1;
    float best = 0.0f;
    for (size_t i = 0; i < bodies.size(); ++i) {
        const Vector2<float> d = bodies[i].centre - point;
        const float power = Dot(d, d) - bodies[i].radius * bodies[i].radius;
        if (nearest < 0 || power < best) {
            nearest = static_cast<int>(i);
            best = power;
        }
    }
    return nearest;
}

// The pull the truck falls with, per update, as a player soon learns it.
inline Vector2<float> Pull(const std::vector<Body>& bodies, const Vector2<float>& p)
{
    Vector2<float> pull(0.0f, 0.0f);
    for (const Body& body : bodies) {
        const Vector2<float> d = body.centre - p;
        const float squared = Dot(d, d);
        if (squared < GameObject::GRAVITY_RANGE_SQUARED && squared > 1e-12f) {
            const float distance = std::sqrt(squared);
            pull = pull + d * (STEP * GameObject::GRAVITY * body.mass / (squared * distance * distance));
        }
    }
    return pull;
}

// The least height over the ground of any body but the destination that a flight from the
// point at the velocity comes to within the updates, the thrust holding off the pull; negative
// when it runs into one.
inline float CoastClearance(const std::vector<Body>& bodies, Vector2<float> p, Vector2<float> v, int updates,
                            const Body& destination)
{
    std::vector<const Body*> near;
    const float reach = Length(v) * static_cast<float>(updates) + 1.0f;
    for (const Body& body : bodies) {
        if (&body != &destination && Length(body.centre - p) < reach + body.radius + 1.0f) {
            near.push_back(&body);
        }
    }
    // A body counts once the coast comes nearer it than it is now: climbing off one is no
    // danger of it.
    std::vector<float> start;
    for (const Body* body : near) {
        start.push_back(Length(p - body->centre));
    }
    float least = 1000.0f;
    for (int step = 0; step < updates && !near.empty(); step += 2) {
        p = p + v * 2.0f;
        for (size_t i = 0; i < near.size(); ++i) {
            const float distance = Length(p - near[i]->centre);
            if (distance < start[i] - 0.05f) {
                least = std::min(least, near[i]->HeightOf(p));
            }
        }
        if (least < 0.0f) {
            break;
        }
    }
    return least;
}

// The velocity to make for: the given one when a coast at it stays clear of every body in
// the way for the next few seconds, else the nearest turn of it, either way, that does; the
// clearest of them when none does.
constexpr int COAST_UPDATES = 300;
constexpr float COAST_CLEARANCE = 0.8f;

inline Vector2<float> ClearCourse(const std::vector<Body>& bodies, const Vector2<float>& p, const Vector2<float>& wanted,
                                  const Body& destination, bool& clear)
{
    clear = CoastClearance(bodies, p, wanted, COAST_UPDATES, destination) >= COAST_CLEARANCE;
    if (clear) {
        return wanted;
    }
    Vector2<float> best = wanted;
    float bestClearance = -1000.0f;
    for (int k = 1; k <= 12; ++k) {
        for (const float sign : {1.0f, -1.0f}) {
            const float turn = sign * static_cast<float>(k) * (PI / 12.0f);
            const Vector2<float> u(wanted.x * std::cos(turn) - wanted.y * std::sin(turn),
                                   wanted.x * std::sin(turn) + wanted.y * std::cos(turn));
            const float clearance = CoastClearance(bodies, p, u, COAST_UPDATES, destination);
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

// The wanted velocity kept off every body but the destination: within MARGIN of a body's
// ground, none of it runs toward the body and some runs away, more the closer it is, so the
// truck slides round a moon or an asteroid that the waypoints did not steer it clear of.
constexpr float MARGIN = 1.5f;

inline Vector2<float> KeepClear(const std::vector<Body>& bodies, const Vector2<float>& p, Vector2<float> wanted,
                                const Body& destination)
{
    for (const Body& body : bodies) {
        if (&body == &destination) {
            continue;
        }
        const Vector2<float> out = Unit(p - body.centre);
        const float height = body.HeightOf(p);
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
    Pilot(int startBody, int destinationBody) : start(startBody), destination(destinationBody) {}

    // The keys to hold now.
    Keys Steer(const Craft& truck, const std::vector<Body>& bodies)
    {
        Keys keys;
        const Body& there = bodies[static_cast<size_t>(destination)];
        const Body& from = bodies[static_cast<size_t>(start)];
        const Vector2<float> p = truck.position;
        const Vector2<float> v = truck.velocity;
        const Vector2<float> nose = truck.nose;
        const Vector2<float> toCentre = there.centre - p;
        const Vector2<float> upThere = Unit(p - there.centre);
        const float ground = there.Altitude(there.AngleOf(p));
        const float height = Length(toCentre) - ground;

        // Off the ground straight up, a unit clear of it, before any steering.
        airborne = airborne || from.HeightOf(p) > 1.0f;
        inSight = OnScreen(p, there);
        Vector2<float> goal = there.centre - Unit(toCentre) * ground;
        float speed = std::min(CRUISE, TOUCHDOWN + std::sqrt(2.0f * BRAKING * std::max(height - 0.4f, 0.0f)));
        if (!inSight) {
            goal = p + Unit(toCentre) * 1000.0f;  // the arrow's way
            speed = CRUISE;
        }
        bool clear = true;
        Vector2<float> wanted = ClearCourse(bodies, p, Unit(goal - p) * speed, there, clear);

        // The descent starts early enough for the nose to come round before the last stretch.
        const float closing = -Dot(v, upThere);
        const float turnToUpright = std::fabs(Wrap(Heading(upThere) - Heading(nose))) / (TURN_RATE * STEP);
        const bool nearing = closing > 0.0f && (height - FINAL) / closing < turnToUpright + 60.0f;
        descending = descending || (inSight && clear && (height < FINAL || nearing));
        if (descending) {
            wanted = upThere * -speed;
        }
        wanted = KeepClear(bodies, p, wanted, there);
        // The thrust to ask for: the missing velocity over a quarter of a second, and the
        // pull held off. Coasting, the nose waits pointing back along the way, ready to brake.
        const Vector2<float> needed = (wanted - v) * (4.0f * STEP) - Pull(bodies, p);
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
            keys.up = Dot(v, Unit(p - from.centre)) < CRUISE;
        }
        held = keys;
        return keys;
    }

    bool IsAirborne() const { return airborne; }      // a unit clear of the start once
    bool IsDescending() const { return descending; }  // on the last stretch, upright
    bool SeesDestination() const { return inSight; }  // on screen at the last frame

private:
    int start;
    int destination;
    bool airborne = false;
    bool descending = false;
    bool inSight = false;
    Keys held;
};

}
