// Reads the lines of the game's state file (game/StateProbe.h has their format) into the
// pilot's picture of the flight: the world line into its bodies, a state line into the
// truck, the settler and the house. A line of another kind or shape reads as false.
#pragma once

#include "game/tests/FlightComputer.h"

#include "core/Vector2.h"

#include <sstream>
#include <string>
#include <vector>

namespace RELPRSTTesting
{

struct GameStateLine
{
    long frame = 0;
    int mode = 0;
    KIV::Core::Vector2<float> settler;
    KIV::Core::Vector2<float> settlerVelocity;
    KIV::Core::Vector2<float> settlerUp;
    int settlerPlanet = -1;
    bool hasTruck = false;
    Flight::Craft truck;
    int damage = 0;
    float fuel = 0.0f;
    bool hasHouse = false;
    KIV::Core::Vector2<float> house;
};

inline bool ReadPair(std::istringstream& in, KIV::Core::Vector2<float>& out)
{
    return static_cast<bool>(in >> out.x >> out.y);
}

// The bodies of a world line, in the world's order, and which of them is home (-1: none).
inline bool ParseWorldLine(const std::string& line, std::vector<Flight::Body>& bodies, int& home)
{
    std::istringstream in(line);
    std::string kind;
    size_t count = 0;
    if (!(in >> kind >> home >> count) || kind != "world" || count > 100000) {
        return false;
    }
    std::vector<Flight::Body> read(count);
    for (Flight::Body& body : read) {
        size_t heights = 0;
        if (!ReadPair(in, body.centre) || !(in >> body.radius >> body.mass >> body.type >> heights) || heights > 1000000) {
            return false;
        }
        body.heights.resize(heights);
        for (float& height : body.heights) {
            if (!(in >> height)) {
                return false;
            }
        }
    }
    std::string rest;
    if (in >> rest) {
        return false;
    }
    bodies = std::move(read);
    return true;
}

inline bool ParseStateLine(const std::string& line, GameStateLine& state)
{
    std::istringstream in(line);
    std::string word;
    GameStateLine read;
    if (!(in >> word >> read.frame >> read.mode) || word != "state" || !(in >> word) || word != "settler" ||
        !ReadPair(in, read.settler) || !ReadPair(in, read.settlerVelocity) || !ReadPair(in, read.settlerUp) ||
        !(in >> read.settlerPlanet >> word) || word != "truck") {
        return false;
    }
    std::string next;
    if (!(in >> next)) {
        return false;
    }
    if (next != "none") {
        read.hasTruck = true;
        std::istringstream first(next);
        int onGround = 0;
        if (!(first >> read.truck.position.x) || !(in >> read.truck.position.y) || !ReadPair(in, read.truck.velocity) ||
            !ReadPair(in, read.truck.nose) || !(in >> read.truck.spin >> onGround >> read.damage >> read.fuel)) {
            return false;
        }
        read.truck.onGround = onGround != 0;
    }
    if (!(in >> word) || word != "house" || !(in >> next)) {
        return false;
    }
    if (next != "none") {
        read.hasHouse = true;
        std::istringstream first(next);
        if (!(first >> read.house.x) || !(in >> read.house.y)) {
            return false;
        }
    }
    if (in >> word) {
        return false;
    }
    state = read;
    return true;
}

}
