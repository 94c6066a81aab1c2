// The played game's state as text, for programs that watch the game from outside (the play
// session's pilot, which steers the spacetruck by it): when RELPRST_STATE_FILE names a file
// or a pipe, the application writes one line a frame there, next to the frame probe's
// figures. A new world is described once, before the first state line that refers to it, by
// what each planet was made from (its centre, radius, density, type, terrain seed and
// segment count: the same make the same planet, terrain and mass included):
//
//     world <home> <planets> (<x> <y> <radius> <density> <type> <seed> <segments>)...
//     state <frame> <mode> settler <x> <y> <vx> <vy> <upX> <upY> <nearest>
//           truck <x> <y> <vx> <vy> <upX> <upY> <spin> <onGround> <damage> <fuel> | truck none
//           house <x> <y> | house none
//
// (a state line is one line; it is folded here). Positions are world units, velocities per
// update of a sixtieth of a second as the objects keep them, "up" the object's unit up
// vector, planets by their index in the world line (-1 for none). Numbers are written with
// every digit a float holds, so a reader gets the game's values exactly. Demonstration games
// write nothing.
#pragma once

#include <string>

class Game;
class World;

class StateProbe
{
public:
    StateProbe() = default;
    ~StateProbe();
    StateProbe(const StateProbe&) = delete;
    StateProbe& operator=(const StateProbe&) = delete;

    // Starts writing to the path, replacing a file there; false (logged) when it cannot be
    // opened. Without a call, or after a failed one, AddFrame does nothing.
    bool Open(const std::string& path);
    bool IsOpen() const { return file >= 0; }

    // The frame's line for the game (nothing for none, an unloaded game or a demonstration),
    // after the world's line when the game's world is new to the probe. A write that fails
    // is logged once and the probe stops.
    void AddFrame(const Game* game);

    static std::string DescribeWorld(const Game& game);
    static std::string DescribeState(const Game& game, long frame);

private:
    bool Write(const std::string& line);

    int file = -1;
    const World* describedWorld = nullptr;
    long frames = 0;
};
