// The key hints against the keys: a played game in the game document, its home planet
// cleared to the settler, the spacetruck and the house, and arrangements of a sheaf, a seed,
// a log, a cow, plants, the truck and the house at chosen distances from the settler, in his
// hands or on the ground. For every line a hint shows, its key, pressed through the game
// element as the player presses it, must do what the line says.
#include "game/Game.h"

#include "game/objects/ActorSpace.h"
#include "game/objects/Cow.h"
#include "game/objects/Fence.h"
#include "game/objects/House.h"
#include "game/objects/Items.h"
#include "game/objects/Plant.h"
#include "game/objects/PlantSpecies.h"
#include "game/objects/PrairieSettler.h"
#include "game/objects/Seed.h"
#include "game/tests/GameTestHost.h"
#include "game/tests/GameWorldFixture.h"
#include "game/ui/ElementGame.h"
#include "game/ui/EventManager.h"
#include "game/ui/Guide.h"
#include "game/world/Planet.h"

#include "core/Math.h"
#include "pelvar/core/ElementDocument.h"
#include "pelvar/core/ElementInstancer.h"
#include "pelvar/core/Factory.h"
#include "system/OSKeyCode.h"
#include "system/OSLayer.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

using KIV::Core::Math;
using KIV::Core::String;
using KIV::Core::Vector2;
using namespace KIV::System::OSKeyCode;

namespace
{

constexpr float FRAME = 1.0f / 60.0f;
constexpr float SETTLER_ANGLE = 1.0f;  // radians on the home planet, well away from the truck and the house

// What the game looks like in the ways a hint line can change it.
struct Scene
{
    GameObject* carried = nullptr;
    std::string carriedKind;
    Game::Mode mode = Game::GAME_MODE_ON_FOOT;
    float hunger = 0.0f;
    int cargo = 0;
    float fuel = 0.0f;
    int damage = 0;
    bool ditch = false;
    float thrust = 0.0f;
    float turn = 0.0f;
    int fences = 0;
    int deadCows = 0;
    int dyingCrops = 0;
    int dyingTrees = 0;
    int houseWood = 0;
};

std::string KindOf(GameObject* object)
{
    if (dynamic_cast<Seed*>(object)) {
        return "seed";
    }
    if (dynamic_cast<Wheat*>(object)) {
        return "wheat";
    }
    if (dynamic_cast<Meat*>(object)) {
        return "meat";
    }
    if (dynamic_cast<Wood*>(object)) {
        return "wood";
    }
    if (dynamic_cast<Cow*>(object)) {
        return "cow";
    }
    return object ? "something else" : "";
}

Scene Look(Game& game)
{
    Scene scene;
    PrairieSettler* settler = game.GetSettler();
    scene.carried = settler->GetCarried();
    scene.carriedKind = KindOf(scene.carried);
    scene.mode = game.GetCurrentMode();
    scene.hunger = settler->GetHunger();
    ActorSpace* truck = game.GetSpacetruck();
    scene.cargo = static_cast<int>(truck->GetCargo().size());
    scene.fuel = truck->GetFuel();
    scene.damage = truck->GetDamage();
    scene.ditch = truck->IsInDitch();
    scene.thrust = truck->GetThrust();
    scene.turn = truck->GetTurn();
    for (int part = 0; part < 3; ++part) {
        scene.houseWood += game.GetHouse()->GetPart(part).delivered;
    }
    for (GameObject* object : game.GetObjects()) {
        if (dynamic_cast<Fence*>(object)) {
            ++scene.fences;
        } else if (auto* cow = dynamic_cast<Cow*>(object); cow && cow->IsDead()) {
            ++scene.deadCows;
        } else if (auto* plant = dynamic_cast<Plant*>(object);
                   plant && !dynamic_cast<Seed*>(object) && !plant->GetParent() && plant->IsDying()) {
            ++(plant->GetSpecies() == PlantSpecies::CROP ? scene.dyingCrops : scene.dyingTrees);
        }
    }
    return scene;
}

// Whether the scene after the key shows what the line promised, from the scene before it.
bool DidWhatItSaid(const std::string& line, const Scene& before, const Scene& after, Game& game)
{
    for (const char* kind : {"wheat", "meat", "wood", "seed", "cow"}) {
        const std::string k(kind);
        if (line == "Pick up " + k) {
            return !before.carried && after.carriedKind == k;
        }
        if (line == "Drop " + k) {
            return before.carriedKind == k && !after.carried && !before.carried->GetHolder() &&
                   after.cargo == before.cargo;
        }
        if (line == "Load " + k + " into spacetruck") {
            return before.carriedKind == k && !after.carried && before.carried->GetHolder() == game.GetSpacetruck() &&
                   after.cargo == before.cargo + 1;
        }
        if (line == "Eat " + k) {
            return before.carriedKind == k && !after.carried && after.hunger < before.hunger;
        }
    }
    const std::map<std::string, std::function<bool()>> checks = {
        {"Build fence", [&] { return after.fences == before.fences + 1 && !after.carried; }},
        {"Repair spacetruck", [&] { return after.damage == before.damage - 1 && !after.carried; }},
        {"Refuel spacetruck", [&] { return after.fuel > before.fuel && !after.carried; }},
        {"Build house", [&] { return after.houseWood == before.houseWood + 1 && !after.carried; }},
        {"Butcher cow", [&] { return after.deadCows == before.deadCows + 1; }},
        {"Harvest wheat", [&] { return after.dyingCrops == before.dyingCrops + 1; }},
        {"Harvest lumber", [&] { return after.dyingTrees == before.dyingTrees + 1; }},
        {"Enter spacetruck", [&] { return after.mode == Game::GAME_MODE_IN_SPACETRUCK; }},
        {"Pull spacetruck out of ditch",
         [&] { return before.ditch && !after.ditch && after.mode == Game::GAME_MODE_ON_FOOT; }},
        {"Visit wife", [&] { return after.mode == Game::GAME_MODE_VISITING_WIFE; }},
        {"Thrust forwards", [&] { return after.thrust > 0.0f; }},
        {"Turn left", [&] { return after.turn < 0.0f; }},
        {"Turn right", [&] { return after.turn > 0.0f; }},
        {"Unload cargo", [&] { return after.cargo == before.cargo - 1; }},
    };
    const auto found = checks.find(line);
    return found != checks.end() && found->second();
}

// The hint text as lines, key name to what it does.
std::map<std::string, std::string> SplitHints(const std::string& text)
{
    std::map<std::string, std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("<br />", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        const size_t close = line.find("</strong> : ");
        if (line.rfind("<strong>", 0) == 0 && close != std::string::npos) {
            lines[line.substr(8, close - 8)] = line.substr(close + 12);
        } else {
            ADD_FAILURE() << "not a hint line: " << line;
        }
        start = end + 6;
    }
    return lines;
}

const std::map<std::string, int> KEYS = {{"Up", KeyUp},      {"Left", KeyLeft}, {"Right", KeyRight},
                                         {"Ctrl", KeyControl}, {"Alt", KeyAlt},  {"Space", KeySpace}};

class GameActionsTest : public RELPRSTTesting::GameFixture
{
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        auto* instancer = new Pelvar::Core::ElementInstancerGeneric<ElementGame>();
        Pelvar::Core::Factory::RegisterElementInstancer(String("game"), instancer);
        instancer->RemoveReference();
        KIV::System::OSLayer::SetTimeSource(&Clock);
    }

    void TearDown() override
    {
        GameFixture::TearDown();
        KIV::System::OSLayer::SetTimeSource(nullptr);
    }

public:
    // What the table's arrangements are made with.

    // A new played game in the game document, past its start-up fast-forward, with nothing on
    // the home planet but the settler at his angle, the spacetruck and the house far from him.
    void NewGame()
    {
        if (Pelvar::Core::ElementDocument* document = context->GetDocument(String("game"))) {
            document->Close();
            context->Update();
        }
        now = 100.0;
        Math::SeedRandom(20261217);
        ASSERT_TRUE(EventManager::LoadDocument("game", true));
        game = Game::GetCurrent();
        ASSERT_NE(game, nullptr);
        Frames(70);
        settler = game->GetSettler();
        truck = game->GetSpacetruck();
        house = game->GetHouse();
        planet = game->GetHomePlanet();
        for (GameObject* object : game->GetObjects()) {
            if (object != settler && object != truck && object != house) {
                object->Remove();
            }
        }
        Stand(settler, SETTLER_ANGLE);
        Stand(truck, SETTLER_ANGLE + 1.5f);
        Stand(house, SETTLER_ANGLE - 1.5f);
        Frames(2);
    }

    // Upright and still on the surface at the angle.
    void Stand(GameObject* object, float angle)
    {
        object->PlaceOnPlanet(planet, angle);
        object->ClearVelocity();
        object->AlignToPlanet();
    }

    // The angle of the surface point beside the settler (side +1 or -1) at the squared
    // distance from him.
    float AngleAt(float squaredDistance, float side) const
    {
        const Vector2<float> at = settler->GetPosition();
        float low = 0.0f;
        float high = 0.5f;
        for (int i = 0; i < 40; ++i) {
            const float middle = 0.5f * (low + high);
            const Vector2<float> there = planet->GetSurfacePosition(SETTLER_ANGLE + side * middle);
            (Math::SquaredMagnitude(there - at) < squaredDistance ? low : high) = middle;
        }
        return SETTLER_ANGLE + side * low;
    }

    // On the surface beside the settler at the squared centre distance.
    template <typename T>
    T* Put(T* object, float squaredDistance, float side = 1.0f)
    {
        Stand(object, AngleAt(squaredDistance, side));
        return object;
    }

    // Away from the planet's centre, the way things fall from.
    Vector2<float> Up(const Vector2<float>& point) const
    {
        const Vector2<float> out = point - planet->GetPosition();
        return out * (1.0f / std::sqrt(Math::SquaredMagnitude(out)));
    }

    // Steps of the whole game, for what takes its time (growing, resting): objects made by
    // the test join their planet only in the game's own pass.
    void Wait(const std::function<bool()>& done)
    {
        for (int i = 0; i < 1000 && !done(); ++i) {
            game->Update(0.25f);
        }
        ASSERT_TRUE(done());
    }

    void Carry(GameObject* object)
    {
        ASSERT_TRUE(settler->PickUp(object));
    }

    // Hungry enough to eat: half a minute of hunger in one step of his own, then back in place.
    void MakeHungry()
    {
        settler->Update(30.0f);
        Stand(settler, SETTLER_ANGLE);
        ASSERT_GT(settler->GetHunger(), Food::HUNGER_TO_EAT);
    }

    // A hard or a tilted landing of the truck at the squared distance: damage, or a ditch.
    void Crash(float squaredDistance, float tilt, float speed)
    {
        const float angle = AngleAt(squaredDistance, 1.0f);
        const Vector2<float> ground = planet->GetSurfacePosition(angle);
        const Vector2<float> up = Up(ground);
        truck->SetPosition(ground + up * (1.5f * speed));
        truck->SetLocalRotation(RELPRSTTesting::AboutZ(angle + tilt));
        truck->ClearVelocity();
        truck->AddVelocity(up * -speed);
        truck->Update(FRAME);
        ASSERT_FALSE(truck->IsOnGround());
        for (int i = 0; i < 10 && !truck->IsOnGround(); ++i) {
            truck->Update(FRAME);
        }
        ASSERT_TRUE(truck->IsOnGround());
        ASSERT_TRUE(truck->IsDamaged());
        ASSERT_EQ(truck->IsInDitch(), tilt != 0.0f);
        if (tilt == 0.0f) {
            truck->ClearVelocity();
            truck->AlignToPlanet();
        }
    }

    // Seconds of thrust burnt in one step of the truck's own, then back on the ground.
    void BurnFuel(float seconds)
    {
        const Vector2<float> position = truck->GetPosition();
        truck->MoveUp();
        truck->Update(seconds);
        truck->StopVertical();
        truck->SetPosition(position);
        truck->ClearVelocity();
        truck->AlignToPlanet();
        truck->Update(FRAME);
    }

    // Every part of the house supplied and slid into place.
    void FinishHouse()
    {
        while (house->NeedsWood()) {
            house->AddWood();
        }
        for (int i = 0; i < 1000 && !house->IsComplete(); ++i) {
            house->Update(0.1f);
        }
        ASSERT_TRUE(house->IsComplete());
    }

    // A plant of the species past its mature age, on the surface at the squared distance.
    Plant* Grown(int species, float squaredDistance, float side = 1.0f)
    {
        const float angle = AngleAt(squaredDistance, side);
        auto* plant = Game::Spawn<Plant>(species, 0, 1.0f, nullptr, 0.0f, RELPRSTTesting::AboutZ(angle));
        plant->PlaceOnPlanet(planet, angle);
        Wait([&] { return plant->GetAge() > PlantSpecies::species[species].matureAge + 1.0f; });
        return plant;
    }

    // A seed as one drops from its plant: loose, and carryable.
    Seed* LooseSeed(int species)
    {
        auto* seed = Game::Spawn<Seed>(species, 1, 1.0f, nullptr, 0.0f, KIV::Core::Quaternion());
        seed->SetCarryable(true);
        return seed;
    }

    // Into the truck through the real Space (the truck must be beside him), then the truck
    // lifted into the air when asked.
    void Board(bool flying)
    {
        Put(truck, 0.01f);
        Frames(2);
        Press(KeySpace);
        ASSERT_EQ(game->GetCurrentMode(), Game::GAME_MODE_IN_SPACETRUCK);
        if (flying) {
            const Vector2<float> at = truck->GetPosition();
            truck->SetPosition(at + Up(at) * 1.0f);
            truck->ClearVelocity();
        }
    }

    // UI frames, each a step of the game.
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            now += FRAME;
            context->Update();
        }
    }

    void Press(int key)
    {
        context->ProcessKeyDown(key, 0);
        context->ProcessKeyUp(key, 0);
    }

    std::string Hints() const { return game->GetGuide()->GetContextHelpText().CString(); }

    static double Clock() { return now; }
    static inline double now = 100.0;

    Game* game = nullptr;
    PrairieSettler* settler = nullptr;
    ActorSpace* truck = nullptr;
    House* house = nullptr;
    Planet* planet = nullptr;
};

}

TEST_F(GameActionsTest, EveryHintLineIsWhatItsKeyDoes)
{
    struct Case
    {
        const char* name;
        std::function<void(GameActionsTest&)> arrange;
        const char* hints;  // as the guide writes them
        int frames = 2;     // after the arrangement, before the hints are read
    };
    using T = GameActionsTest;
    const Case cases[] = {
        // Loading needs the truck within 0.02; next to it, Ctrl only drops.
        {"a sheaf in hand beside the truck, short of loading",
         [](T& t) {
             t.Put(t.truck, 0.05f);
             t.Carry(Game::Spawn<Wheat>(Vector2<float>(0.0f, 0.0f)));
         },
         "<strong>Ctrl</strong> : Drop wheat"},
        {"a sheaf in hand at the truck's side",
         [](T& t) {
             t.Put(t.truck, 0.01f);
             t.Carry(Game::Spawn<Wheat>(Vector2<float>(0.0f, 0.0f)));
         },
         "<strong>Ctrl</strong> : Load wheat into spacetruck"},
        {"a sheaf in hand at the side of a full truck",
         [](T& t) {
             t.Put(t.truck, 0.01f);
             for (int i = 0; i < ActorSpace::CARGO_SLOTS; ++i) {
                 t.truck->PickUp(Game::Spawn<Wood>(Vector2<float>(0.0f, 0.0f)));
             }
             t.Carry(Game::Spawn<Wheat>(Vector2<float>(0.0f, 0.0f)));
         },
         "<strong>Ctrl</strong> : Drop wheat"},
        {"meat in hand, hungry, at the truck's side",
         [](T& t) {
             t.MakeHungry();
             t.Put(t.truck, 0.01f);
             t.Carry(Game::Spawn<Meat>(Vector2<float>(0.0f, 0.0f)));
         },
         "<strong>Ctrl</strong> : Load meat into spacetruck<br /><strong>Space</strong> : Eat meat"},
        {"a seed in hand at the truck's side",
         [](T& t) {
             t.Put(t.truck, 0.01f);
             t.Carry(t.LooseSeed(PlantSpecies::CROP));
         },
         "<strong>Ctrl</strong> : Load seed into spacetruck"},
        // The truck takes a cow too, and the cow's list has no line for that.
        {"a cow in hand at the truck's side",
         [](T& t) {
             t.Put(t.truck, 0.01f);
             t.Carry(Game::Spawn<Cow>(Vector2<float>(0.0f, 0.0f), true, 1.0f));
         },
         ""},
        {"a cow in hand",
         [](T& t) { t.Carry(Game::Spawn<Cow>(Vector2<float>(0.0f, 0.0f), true, 1.0f)); },
         "<strong>Ctrl</strong> : Drop cow"},
        // Picking up takes the nearest free carryable object by its centre.
        {"a sheaf nearer than a seed",
         [](T& t) {
             t.Put(Game::Spawn<Wheat>(Vector2<float>(0.0f, 0.0f)), 0.005f, -1.0f);
             t.Put(t.LooseSeed(PlantSpecies::CROP), 0.015f);
         },
         "<strong>Ctrl</strong> : Pick up wheat"},
        {"a seed nearer than a sheaf",
         [](T& t) {
             t.Put(Game::Spawn<Wheat>(Vector2<float>(0.0f, 0.0f)), 0.02f, -1.0f);
             t.Put(t.LooseSeed(PlantSpecies::CROP), 0.005f);
         },
         "<strong>Ctrl</strong> : Pick up seed"},
        // The sheaf that hops out of a harvested crop is on the planet after its first
        // update, and Ctrl takes it from then on.
        {"just after a harvest, a sheaf nearer than a seed",
         [](T& t) {
             t.Grown(PlantSpecies::CROP, 0.005f);
             t.Put(t.LooseSeed(PlantSpecies::CROP), 0.02f, -1.0f);
             t.Frames(2);
             t.Press(KeyAlt);
         },
         "<strong>Ctrl</strong> : Pick up wheat",
         1},
        // A seed sinking in is no longer carried off, nor harvested.
        {"a seed sinking in within reach",
         [](T& t) {
             Seed* seed = t.Put(t.LooseSeed(PlantSpecies::CROP), 0.01f);
             t.Wait([&] { return seed->GetStage() == Seed::STAGE_SINKING; });
         },
         ""},
        {"a sheaf just out of reach", [](T& t) { t.Put(Game::Spawn<Wheat>(Vector2<float>(0.0f, 0.0f)), 0.04f); }, ""},
        {"a log within reach", [](T& t) { t.Put(Game::Spawn<Wood>(Vector2<float>(0.0f, 0.0f)), 0.01f); },
         "<strong>Ctrl</strong> : Pick up wood"},
        {"a cow within reach",
         [](T& t) { t.Put(Game::Spawn<Cow>(Vector2<float>(0.0f, 0.0f), false, 1.0f), 0.01f); },
         "<strong>Ctrl</strong> : Pick up cow<br /><strong>Alt</strong> : Butcher cow"},
        // A cow on logs: Ctrl takes the nearest, the older of two at one spot (the objects
        // are listed by age before they are sorted by distance), and the hint names it. The
        // hints are read after one update, before the cow starts to walk off the spot.
        {"a log and a cow at one spot, the log the older",
         [](T& t) {
             t.Put(Game::Spawn<Wood>(Vector2<float>(0.0f, 0.0f)), 0.01f);
             t.Put(Game::Spawn<Cow>(Vector2<float>(0.0f, 0.0f), false, 1.0f), 0.01f);
         },
         "<strong>Ctrl</strong> : Pick up wood", 1},
        {"a cow and a log at one spot, the cow the older",
         [](T& t) {
             t.Put(Game::Spawn<Cow>(Vector2<float>(0.0f, 0.0f), false, 1.0f), 0.01f);
             t.Put(Game::Spawn<Wood>(Vector2<float>(0.0f, 0.0f)), 0.01f);
         },
         "<strong>Ctrl</strong> : Pick up cow<br /><strong>Alt</strong> : Butcher cow", 1},
        {"a cow on logs, nearer than they are",
         [](T& t) {
             t.Put(Game::Spawn<Wood>(Vector2<float>(0.0f, 0.0f)), 0.012f);
             t.Put(Game::Spawn<Wood>(Vector2<float>(0.0f, 0.0f)), 0.008f, -1.0f);
             t.Put(Game::Spawn<Cow>(Vector2<float>(0.0f, 0.0f), false, 1.0f), 0.004f);
         },
         "<strong>Ctrl</strong> : Pick up cow<br /><strong>Alt</strong> : Butcher cow", 1},
        // The log's list has no Alt line: the cow that Alt would butcher goes unnamed.
        {"a log nearer than a cow",
         [](T& t) {
             t.Put(Game::Spawn<Cow>(Vector2<float>(0.0f, 0.0f), false, 1.0f), 0.01f);
             t.Put(Game::Spawn<Wood>(Vector2<float>(0.0f, 0.0f)), 0.004f, -1.0f);
         },
         "<strong>Ctrl</strong> : Pick up wood", 1},
        {"a grown crop within reach", [](T& t) { t.Grown(PlantSpecies::CROP, 0.01f); },
         "<strong>Alt</strong> : Harvest wheat"},
        {"a grown tree within reach", [](T& t) { t.Grown(PlantSpecies::TREE, 0.01f); },
         "<strong>Alt</strong> : Harvest lumber"},
        // Alt goes to the nearest object that can be harvested or butchered: here the crop.
        {"a crop nearer than a cow",
         [](T& t) {
             t.Grown(PlantSpecies::CROP, 0.003f);
             t.Put(Game::Spawn<Cow>(Vector2<float>(0.0f, 0.0f), false, 1.0f), 0.02f, -1.0f);
         },
         "<strong>Alt</strong> : Harvest wheat"},
        {"a log in hand on open ground",
         [](T& t) { t.Carry(Game::Spawn<Wood>(Vector2<float>(0.0f, 0.0f))); },
         "<strong>Ctrl</strong> : Drop wood<br /><strong>Space</strong> : Build fence"},
        // Off the ground the log is good for nothing but dropping.
        {"a log in hand in the air",
         [](T& t) {
             t.Carry(Game::Spawn<Wood>(Vector2<float>(0.0f, 0.0f)));
             const Vector2<float> at = t.settler->GetPosition();
             t.settler->SetPosition(at + t.Up(at) * 0.3f);
         },
         "<strong>Ctrl</strong> : Drop wood"},
        {"a log in hand beside the unfinished house",
         [](T& t) {
             t.Put(t.house, 0.1f, -1.0f);
             t.Carry(Game::Spawn<Wood>(Vector2<float>(0.0f, 0.0f)));
         },
         "<strong>Ctrl</strong> : Drop wood<br /><strong>Space</strong> : Build house"},
        // A damaged truck is refuelled while half empty, repaired after that; the truck goes
        // before the house.
        {"a log in hand beside the damaged truck, its tank above half",
         [](T& t) {
             t.Crash(0.05f, 0.0f, 0.1f);
             t.BurnFuel(5.0f);
             t.Carry(Game::Spawn<Wood>(Vector2<float>(0.0f, 0.0f)));
         },
         "<strong>Ctrl</strong> : Drop wood<br /><strong>Space</strong> : Repair spacetruck"},
        {"a log in hand beside the unfinished house and the truck short of fuel",
         [](T& t) {
             t.Put(t.house, 0.1f, -1.0f);
             t.Put(t.truck, 0.05f);
             t.BurnFuel(5.0f);
             t.Carry(Game::Spawn<Wood>(Vector2<float>(0.0f, 0.0f)));
         },
         "<strong>Ctrl</strong> : Drop wood<br /><strong>Space</strong> : Refuel spacetruck"},
        {"beside the truck", [](T& t) { t.Put(t.truck, 0.05f); }, "<strong>Space</strong> : Enter spacetruck"},
        {"beside the truck in a ditch", [](T& t) { t.Crash(0.05f, 1.0f, 0.03f); },
         "<strong>Space</strong> : Pull spacetruck out of ditch"},
        {"beside the finished house", [](T& t) {
             t.FinishHouse();
             t.Put(t.house, 0.05f, -1.0f);
         },
         "<strong>Space</strong> : Visit wife"},
        // Space enters the truck before it visits the wife, whichever is nearer.
        {"nearer the finished house than the truck",
         [](T& t) {
             t.FinishHouse();
             t.Put(t.house, 0.03f, -1.0f);
             t.Put(t.truck, 0.1f);
         },
         "<strong>Space</strong> : Enter spacetruck"},
        // On the ground the truck thrusts but does not turn.
        {"in the truck on the ground", [](T& t) { t.Board(false); }, "<strong>Up</strong> : Thrust forwards"},
        {"in the truck in the air with cargo",
         [](T& t) {
             t.truck->PickUp(Game::Spawn<Wood>(Vector2<float>(0.0f, 0.0f)));
             t.Board(true);
         },
         "<strong>Up</strong> : Thrust forwards<br /><strong>Left</strong> : Turn left<br /><strong>Right</strong> : "
         "Turn right<br /><strong>Ctrl</strong> : Unload cargo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewGame();
        c.arrange(*this);
        Frames(c.frames);
        const std::string hints = Hints();
        EXPECT_EQ(hints, c.hints);
        // Each line is tried on the arrangement made afresh: a key changes the world.
        for (const auto& [key, line] : SplitHints(hints)) {
            SCOPED_TRACE(key + " : " + line);
            NewGame();
            c.arrange(*this);
            Frames(c.frames);
            ASSERT_EQ(Hints(), hints);
            const Scene before = Look(*game);
            ASSERT_TRUE(KEYS.count(key)) << "no key for " << key;
            // Thrust and turns last while the key is held: the world is looked at before it
            // is let go.
            context->ProcessKeyDown(KEYS.at(key), 0);
            const Scene after = Look(*game);
            context->ProcessKeyUp(KEYS.at(key), 0);
            EXPECT_TRUE(DidWhatItSaid(line, before, after, *game));
        }
    }
}

// The frame runs the keys, then the update, whose last step writes the hints, then the
// drawing: the hints on screen describe the world the next key finds. A cow dropped onto
// logs at his feet falls from over his head for about half a second, out of reach, then
// lands nearer than the logs: each frame Ctrl takes what that frame's hint names, and the
// hint changes from the log to the cow when the cow lands, so a picture from before the
// landing names the log while a press after it takes the cow.
TEST_F(GameActionsTest, ACowDroppedOntoLogsIsTakenWhenItsHintShows)
{
    std::map<std::string, int> framesNaming;
    for (int frames = 1; frames <= 45; ++frames) {
        SCOPED_TRACE("frame " + std::to_string(frames) + " after the drop");
        NewGame();
        Put(Game::Spawn<Wood>(Vector2<float>(0.0f, 0.0f)), 0.0001f);
        Put(Game::Spawn<Wood>(Vector2<float>(0.0f, 0.0f)), 0.004f, -1.0f);
        Carry(Game::Spawn<Cow>(Vector2<float>(0.0f, 0.0f), false, 1.0f));
        Frames(2);
        ASSERT_EQ(Hints(), "<strong>Ctrl</strong> : Drop cow");
        Press(KeyControl);
        ASSERT_EQ(settler->GetCarried(), nullptr);
        Frames(frames);
        const std::map<std::string, std::string> lines = SplitHints(Hints());
        ASSERT_TRUE(lines.count("Ctrl")) << Hints();
        const std::string line = lines.at("Ctrl");
        ++framesNaming[line];
        context->ProcessKeyDown(KeyControl, 0);
        EXPECT_EQ("Pick up " + KindOf(settler->GetCarried()), line);
        context->ProcessKeyUp(KeyControl, 0);
    }
    EXPECT_GT(framesNaming["Pick up wood"], 0);
    EXPECT_GT(framesNaming["Pick up cow"], 0);
}
