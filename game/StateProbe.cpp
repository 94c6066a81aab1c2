/*
 * Turns a running game into lines of text and writes them to a file descriptor, at most one state
 * line a call. AddFrame decides whether a frame gets a line, the two Describe functions build the
 * text without touching the probe, and Write puts it out whole. The descriptor is also the switch:
 * it is negative while nothing is open, and a failed open or write leaves it so. The world last
 * described is remembered by its address, which is how AddFrame knows when the planet indices need
 * a new world line.
 */
#include "game/StateProbe.h"

#include "game/Game.h"
#include "game/objects/ActorSpace.h"
#include "game/objects/House.h"
#include "game/objects/PrairieSettler.h"
#include "game/world/Planet.h"
#include "game/world/World.h"

#include "core/CLocale.h"
#include "core/Log.h"
#include "core/Math.h"
#include "core/Vector3.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{

const char* const CHANNEL = "Game";

// Each value brings its own leading space, so callers join fields without separators: 0.5 adds "
// 0.5". Nine significant digits are enough for a float to survive the way to text and back.
void Append(std::string& line, float value)
{
    char text[32];
    KIV::Core::CLocale::Format(text, sizeof(text), " %.9g", static_cast<double>(value));
    line += text;
}

// Callers cast their integers to long, because an int converts equally well to float and to long
// and the call would be ambiguous.
void Append(std::string& line, long value)
{
    line += ' ';
    line += std::to_string(value);
}

// Compares addresses, so the result is the planet's place in the order DescribeWorld lists them. A
// null world, a null planet and a planet of another world all give -1.
int IndexOf(const World* world, const Planet* planet)
{
    if (!world || !planet) {
        return -1;
    }
    const std::vector<std::unique_ptr<Planet>>& planets = world->GetPlanets();
    const auto found = std::find_if(planets.begin(), planets.end(),
                                    [planet](const std::unique_ptr<Planet>& entry) { return entry.get() == planet; });
    return found == planets.end() ? -1 : static_cast<int>(found - planets.begin());
}

// Position, velocity and up vector: what the pilot knows of a moving object.
void AppendMotion(std::string& line, const GameObject& object)
{
    const KIV::Core::Vector3<float>& at = object.GetLocalTranslation();
    KIV::Core::Vector3<float> up;
    // Turns the y axis by the object's rotation; an unrotated object gives 0 and 1.
    KIV::Core::Math::RotateVector(up, object.GetLocalRotation(), KIV::Core::Vector3<float>(0.0f, 1.0f, 0.0f));
    Append(line, at.x);
    Append(line, at.y);
    Append(line, object.GetVelocity().x);
    Append(line, object.GetVelocity().y);
    Append(line, up.x);
    Append(line, up.y);
}

}

StateProbe::~StateProbe()
{
    if (file >= 0) {
        close(file);
    }
}

bool StateProbe::Open(const std::string& path)
{
    // A second call closes the earlier file first, or its descriptor would leak.
    if (file >= 0) {
        close(file);
    }
    // For a named pipe this call waits until a reader has opened the other end.
    file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The new file knows nothing yet, so the next frame describes the world again and the
    // numbering restarts at 1.
    describedWorld = nullptr;
    frames = 0;
    if (file < 0) {
        KIV::Core::Log::Message(CHANNEL, KIV::Core::Log::Error, "The state file \"%s\" cannot be opened: %s",
                                path.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

void StateProbe::AddFrame(const Game* game)
{
    // Counted before the checks, so skipped frames leave a gap: after two of them the first state
    // line has number 3.
    ++frames;
    if (file < 0 || !game || !game->IsLoaded() || game->IsDemonstration() || !game->GetSettler()) {
        return;
    }
    if (game->GetWorld() != describedWorld) {
        describedWorld = game->GetWorld();
        // When this fails, Write has closed the file, so there is nowhere left to put the state
        // line.
        if (!Write(DescribeWorld(*game))) {
            return;
        }
    }
    Write(DescribeState(*game, frames));
}

bool StateProbe::Write(const std::string& line)
{
    const std::string text = line + '\n';
    size_t written = 0;
    // A write may take only part of the text, above all on a pipe. If 100 of 300 bytes are taken,
    // the next turn offers the remaining 200.
    while (written < text.size()) {
        const ssize_t n = write(file, text.data() + written, text.size() - written);
        // A signal arrived before anything was written, so the same bytes are offered again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            KIV::Core::Log::Message(CHANNEL, KIV::Core::Log::Error, "The state file cannot be written: %s",
                                    n < 0 ? std::strerror(errno) : "nothing was written");
            // Closed only after the message is made, since close may change errno. The -1 makes
            // later AddFrame calls return early.
            close(file);
            file = -1;
            return false;
        }
        written += static_cast<size_t>(n);
    }
    return true;
}

std::string StateProbe::DescribeWorld(const Game& game)
{
    const World* world = game.GetWorld();
    // Stands in for the planets of a null world, which gives the line "world -1 0".
    const std::vector<std::unique_ptr<Planet>> none;
    const std::vector<std::unique_ptr<Planet>>& planets = world ? world->GetPlanets() : none;
    std::string line = "world";
    Append(line, static_cast<long>(IndexOf(world, game.GetHomePlanet())));
    Append(line, static_cast<long>(planets.size()));
    for (const std::unique_ptr<Planet>& planet : planets) {
        const KIV::Core::Vector3<float>& centre = planet->GetLocalTranslation();
        Append(line, centre.x);
        Append(line, centre.y);
        Append(line, planet->GetRadius());
        Append(line, planet->GetDensity());
        Append(line, static_cast<long>(planet->GetType()));
        Append(line, static_cast<long>(planet->GetSeed()));
        Append(line, static_cast<long>(planet->GetSegmentCount()));
    }
    return line;
}

std::string StateProbe::DescribeState(const Game& game, long frame)
{
    std::string line = "state";
    Append(line, frame);
    Append(line, static_cast<long>(game.GetCurrentMode()));
    line += " settler";
    // Without a settler the label stands alone, with no values and no "none"; AddFrame never asks
    // for such a line.
    if (const PrairieSettler* settler = game.GetSettler()) {
        AppendMotion(line, *settler);
        Append(line, static_cast<long>(IndexOf(game.GetWorld(), settler->GetNearestPlanet())));
    }
    line += " truck";
    if (const ActorSpace* truck = game.GetSpacetruck()) {
        AppendMotion(line, *truck);
        Append(line, truck->GetSpin());
        Append(line, static_cast<long>(truck->IsOnGround() ? 1 : 0));
        Append(line, static_cast<long>(truck->GetDamage()));
        Append(line, truck->GetFuel());
    } else {
        line += " none";
    }
    line += " house";
    if (const House* house = game.GetHouse()) {
        const KIV::Core::Vector3<float>& at = house->GetLocalTranslation();
        Append(line, at.x);
        Append(line, at.y);
    } else {
        line += " none";
    }
    return line;
}
