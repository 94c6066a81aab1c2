// What the play session's pilot knows of the running game: the spacetruck's state and the
// planets (made again here from what the game made them from), as the game writes them a
// frame at a time to the state file that RELPRST_STATE_FILE names (game/StateProbe.h). Each
// read takes in what the game has written since the last one and answers from its newest
// whole lines: a picture of one frame ago, give or take one, which is all a pilot steering at
// every frame needs.
#pragma once

#include "game/Game.h"
#include "game/tests/FlightComputer.h"
#include "game/tests/StateLines.h"

#include "core/Vector2.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace RELPRSTTesting
{

class GameState
{
public:
    // Reads the file the game writes; false with the reason when it has no played game's
    // state yet.
    bool Attach(const std::filesystem::path& file, std::string& error)
    {
        path = file;
        if (!Refresh()) {
            error = "the game wrote no state of a played game to " + path.string();
            return false;
        }
        return true;
    }

    // Which of the game's planets is home; false before the game has described its world.
    bool ReadHome(int& outHome)
    {
        if (!Refresh() || planets.empty() || home < 0) {
            return false;
        }
        outHome = home;
        return true;
    }

    // The planets of the newest world the game described, in creation order. A world
    // described later takes their place, but they live on with this state, so a pilot
    // flying among them never holds a freed planet.
    const Flight::Planets& GetPlanets() const { return planets; }

    // The spacetruck now, and the game's mode; false when there is no truck (destroyed).
    bool ReadTruck(Flight::Craft& craft, Game::Mode& mode, int& damage)
    {
        if (!Refresh() || !state.hasTruck) {
            return false;
        }
        craft = state.truck;
        mode = static_cast<Game::Mode>(state.mode);
        damage = state.damage;
        return true;
    }

    // The spacetruck's fuel now (1 a full tank); false when there is no truck.
    bool ReadFuel(float& fuel)
    {
        if (!Refresh() || !state.hasTruck) {
            return false;
        }
        fuel = state.fuel;
        return true;
    }

    // Where the settler stands now.
    bool ReadSettler(KIV::Core::Vector2<float>& position)
    {
        if (!Refresh()) {
            return false;
        }
        position = state.settler;
        return true;
    }

    // Where the house stands now; false before the game has one.
    bool ReadHouse(KIV::Core::Vector2<float>& position)
    {
        if (!Refresh() || !state.hasHouse) {
            return false;
        }
        position = state.house;
        return true;
    }

private:
    // Takes in the lines written since the last call; true once a state line was read.
    bool Refresh()
    {
        if (!input.is_open()) {
            input.open(path, std::ios::binary);
            if (!input.is_open()) {
                return false;
            }
        }
        input.clear();
        char buffer[65536];
        while (input.read(buffer, sizeof(buffer)) || input.gcount() > 0) {
            pending.append(buffer, static_cast<size_t>(input.gcount()));
        }
        input.clear();
        size_t start = 0;
        for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n', start)) {
            const std::string line = pending.substr(start, end - start);
            start = end + 1;
            Flight::Planets made;
            if (line.compare(0, 6, "world ") == 0 && ParseWorldLine(line, made, home)) {
                retired.push_back(std::move(planets));
                planets = std::move(made);
            } else if (ParseStateLine(line, state)) {
                haveState = true;
            }
        }
        pending.erase(0, start);
        return haveState;
    }

    std::filesystem::path path;
    std::ifstream input;
    std::string pending;  // a line the game is still writing
    Flight::Planets planets;               // the newest world's
    std::vector<Flight::Planets> retired;  // the earlier worlds
    int home = -1;
    GameStateLine state;
    bool haveState = false;
};

}
