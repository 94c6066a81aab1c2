// What the play session's pilot knows of the running game: the spacetruck's state and the
// planets with their terrain, read from the game process's memory as a debugger reads it
// (process_vm_readv on the child the test started). The game itself is not changed for it:
// its objects are copied byte for byte into storage of their own type and read through the
// classes' inline accessors, so the test must be built from the same sources and compiler
// as the program (it is: one build makes both). The game's address of Game::current comes
// from the program's symbol table (nm) and where the program was loaded (/proc/<pid>/maps).
//
// The objects change while they are read (the game runs on); a read is a snapshot of one
// moment, give or take a frame, which is all a pilot steering at every frame needs.
#pragma once

#include "game/Game.h"
#include "game/objects/ActorSpace.h"
#include "game/objects/House.h"
#include "game/objects/PrairieSettler.h"
#include "game/tests/FlightComputer.h"
#include "game/world/Planet.h"
#include "game/world/World.h"

#include "core/Math.h"
#include "core/Vector3.h"

#include <sys/types.h>
#include <sys/uio.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace RELPRSTTesting
{

class GameMemory
{
public:
    // A copy of one of the game's objects, in storage of its own type and never constructed
    // or destroyed here: only its inline accessors that read its own fields may be used.
    template <typename T>
    struct Copy
    {
        alignas(T) unsigned char bytes[sizeof(T)];
        const T* operator->() const { return reinterpret_cast<const T*>(bytes); }
    };

    // Finds Game::current in the game process (the child `pid` running `program`); false
    // with the reason when it cannot be read.
    bool Attach(pid_t pid, const std::filesystem::path& program, std::string& error)
    {
        process = pid;
        std::uintptr_t symbol = 0;
        if (!FindSymbol(program, "_ZN4Game7currentE", symbol)) {
            error = "no Game::current in the symbol table of " + program.string();
            return false;
        }
        std::uintptr_t base = 0;
        if (!FindLoadAddress(program, base)) {
            error = "the program is not mapped in process " + std::to_string(pid);
            return false;
        }
        currentAddress = base + symbol;
        std::uintptr_t current = 0;
        if (!Read(currentAddress, current)) {
            error = "process " + std::to_string(pid) + "'s memory cannot be read: " + std::strerror(errno);
            return false;
        }
        return true;
    }

    // The played game now (null when none is loaded or it cannot be read).
    bool ReadGame(Copy<Game>& game) const
    {
        std::uintptr_t address = 0;
        return Read(currentAddress, address) && ReadObject(address, game) && game->GetSettler();
    }

    // The bodies of the game's world, in creation order, and which of them is home; false
    // when no game is loaded.
    bool ReadBodies(std::vector<Flight::Body>& bodies, int& home) const
    {
        Copy<Game> game;
        Copy<World> world;
        if (!ReadGame(game) || !ReadObject(Address(game->GetWorld()), world)) {
            return false;
        }
        const std::vector<Planet*>& planets = world->GetPlanets();
        std::vector<std::uintptr_t> pointers(planets.size());
        if (planets.empty() || !ReadArray(Address(planets.data()), pointers.data(), pointers.size())) {
            return false;
        }
        bodies.clear();
        home = -1;
        for (const std::uintptr_t pointer : pointers) {
            Copy<Planet> planet;
            if (!ReadObject(pointer, planet)) {
                return false;
            }
            Flight::Body body;
            const KIV::Core::Vector3<float>& centre = planet->GetLocalTranslation();
            body.centre = KIV::Core::Vector2<float>(centre.x, centre.y);
            body.radius = planet->GetRadius();
            body.mass = planet->GetMass();
            body.type = planet->GetType();
            const std::vector<float>& heights = planet->GetHeights();
            body.heights.resize(heights.size());
            if (!heights.empty() && !ReadArray(Address(heights.data()), body.heights.data(), body.heights.size())) {
                return false;
            }
            home = pointer == Address(game->GetHomePlanet()) ? static_cast<int>(bodies.size()) : home;
            bodies.push_back(std::move(body));
        }
        return home >= 0;
    }

    // The spacetruck now, and the game's mode; false when there is no truck (none loaded,
    // or destroyed).
    bool ReadTruck(Flight::Craft& craft, Game::Mode& mode, int& damage) const
    {
        Copy<Game> game;
        Copy<ActorSpace> truck;
        if (!ReadGame(game) || !game->GetSpacetruck() || !ReadObject(Address(game->GetSpacetruck()), truck)) {
            return false;
        }
        mode = game->GetCurrentMode();
        const KIV::Core::Vector3<float>& position = truck->GetLocalTranslation();
        KIV::Core::Vector3<float> nose;
        KIV::Core::Math::RotateVector(nose, truck->GetLocalRotation(), KIV::Core::Vector3<float>(0.0f, 1.0f, 0.0f));
        craft.position = KIV::Core::Vector2<float>(position.x, position.y);
        craft.velocity = truck->GetVelocity();
        craft.nose = KIV::Core::Vector2<float>(nose.x, nose.y);
        craft.spin = truck->GetSpin();
        craft.onGround = truck->IsOnGround();
        damage = truck->GetDamage();
        return true;
    }

    // Where the settler stands now.
    bool ReadSettler(KIV::Core::Vector2<float>& position) const
    {
        Copy<Game> game;
        Copy<PrairieSettler> settler;
        if (!ReadGame(game) || !ReadObject(Address(game->GetSettler()), settler)) {
            return false;
        }
        const KIV::Core::Vector3<float>& at = settler->GetLocalTranslation();
        position = KIV::Core::Vector2<float>(at.x, at.y);
        return true;
    }

    // Where the house stands now; false before the game has one.
    bool ReadHouse(KIV::Core::Vector2<float>& position) const
    {
        Copy<Game> game;
        Copy<House> house;
        if (!ReadGame(game) || !game->GetHouse() || !ReadObject(Address(game->GetHouse()), house)) {
            return false;
        }
        const KIV::Core::Vector3<float>& at = house->GetLocalTranslation();
        position = KIV::Core::Vector2<float>(at.x, at.y);
        return true;
    }

private:
    static std::uintptr_t Address(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

    bool ReadBytes(std::uintptr_t address, void* out, size_t size) const
    {
        if (!address) {
            return false;
        }
        iovec local{out, size};
        iovec remote{reinterpret_cast<void*>(address), size};
        return process_vm_readv(process, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
    }
    template <typename T>
    bool Read(std::uintptr_t address, T& out) const
    {
        return ReadBytes(address, &out, sizeof(T));
    }
    template <typename T>
    bool ReadObject(std::uintptr_t address, Copy<T>& out) const
    {
        return ReadBytes(address, out.bytes, sizeof(T));
    }
    template <typename T>
    bool ReadArray(std::uintptr_t address, T* out, size_t count) const
    {
        return ReadBytes(address, out, sizeof(T) * count);
    }

    // The symbol's value in the program file, from nm.
    static bool FindSymbol(const std::filesystem::path& program, const std::string& name, std::uintptr_t& value)
    {
        const std::string command = "nm --defined-only '" + program.string() + "' 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) {
            return false;
        }
        char line[1024];
        bool found = false;
        while (std::fgets(line, sizeof(line), pipe)) {
            std::istringstream fields(line);
            std::string address;
            std::string type;
            std::string symbol;
            if (fields >> address >> type >> symbol && symbol == name) {
                value = static_cast<std::uintptr_t>(std::stoull(address, nullptr, 16));
                found = true;
            }
        }
        pclose(pipe);
        return found;
    }

    // Where the program's first page was mapped: the base its symbols are relative to (a
    // position-independent program); 0 for a program linked at fixed addresses.
    bool FindLoadAddress(const std::filesystem::path& program, std::uintptr_t& base) const
    {
        std::ifstream header(program, std::ios::binary);
        unsigned char ident[18] = {};
        header.read(reinterpret_cast<char*>(ident), sizeof(ident));
        if (!header || std::memcmp(ident, "\x7f" "ELF", 4) != 0) {
            return false;
        }
        if (ident[16] == 2) {  // ET_EXEC
            base = 0;
            return true;
        }
        const std::filesystem::path real = std::filesystem::canonical(program);
        std::ifstream maps("/proc/" + std::to_string(process) + "/maps");
        std::string line;
        while (std::getline(maps, line)) {
            std::istringstream fields(line);
            std::string range;
            std::string permissions;
            std::string offset;
            std::string device;
            std::string inode;
            std::string path;
            if (fields >> range >> permissions >> offset >> device >> inode >> path && path == real.string() &&
                std::stoull(offset, nullptr, 16) == 0) {
                base = static_cast<std::uintptr_t>(std::stoull(range.substr(0, range.find('-')), nullptr, 16));
                return true;
            }
        }
        return false;
    }

    pid_t process = 0;
    std::uintptr_t currentAddress = 0;
};

}
