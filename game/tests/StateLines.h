// Reads the lines of the game's state file (game/StateProbe.h has their format) into the
// pilot's picture of the flight: the world line into its planets, a state line into the
// truck, the settler and the house. A line of another kind or shape reads as false.
#pragma once

#include "game/tests/FlightComputer.h"
#include "game/world/Planet.h"

#include "core/Colour.h"
#include "core/Vector2.h"

#include <memory>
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

// The planets of a world line, in the world's order, each made again by the game's own
// Planet from what the game made it from, and which of them is home (-1: none).
inline bool ParseWorldLine(const std::string& line, std::vector<std::unique_ptr<Planet>>& planets, int& home)
{
    std::istringstream in(line);
    std::string kind;
    size_t count = 0;
    int readHome = -1;
    if (!(in >> kind >> readHome >> count) || kind != "world" || count > 100000) {
        return false;
    }
    std::vector<std::unique_ptr<Planet>> read;
    for (size_t i = 0; i < count; ++i) {
        KIV::Core::Vector2<float> centre;
        float radius = 0.0f;
        float density = 0.0f;
        int type = 0;
        int seed = 0;
        int segments = 0;
        if (!ReadPair(in, centre) || !(in >> radius >> density >> type >> seed >> segments) || segments < 1 ||
            segments > 1000000) {
            return false;
        }
        read.push_back(std::make_unique<Planet>(type, seed, centre, radius, density, KIV::Core::Colour<float, 1>(), segments));
    }
    std::string rest;
    if (in >> rest || readHome < -1 || readHome >= static_cast<int>(count)) {
        return false;
    }
    planets = std::move(read);
    home = readHome;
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
