// What a new game holds right after it loads, and what the running game does with its
// settler on the home planet: the homestead's objects and their counts, the location tips
// in their order, the demonstration's still scene, and the key actions and hints on foot.
#include "game/tests/GameWorldFixture.h"

#include "game/objects/ActorSpace.h"
#include "game/objects/Child.h"
#include "game/objects/Cow.h"
#include "game/objects/Fence.h"
#include "game/objects/House.h"
#include "game/objects/Items.h"
#include "game/objects/Plant.h"
#include "game/objects/PlantSpecies.h"
#include "game/objects/PrairieSettler.h"
#include "game/objects/Seed.h"
#include "game/score/ScoreStatistics.h"
#include "game/ui/ElementGame.h"
#include "game/ui/Guide.h"
#include "game/world/Planet.h"
#include "game/world/World.h"

#include "core/Math.h"

#include <cmath>
#include <map>
#include <string>
#include <typeinfo>

using KIV::Core::StringBase;
using KIV::Core::Vector2;
using RELPRSTTesting::GameWorldFixture;

namespace
{

float Degrees(float radians)
{
    return radians * 180.0f / KIV::Core::Math::PI;
}

// The kind of each object, counted.
std::map<std::string, int> CountKinds(const Game& game)
{
    std::map<std::string, int> kinds;
    for (GameObject* object : game.GetObjects()) {
        if (dynamic_cast<PrairieSettler*>(object)) {
            ++kinds["settler"];
        } else if (dynamic_cast<ActorSpace*>(object)) {
            ++kinds["spacetruck"];
        } else if (dynamic_cast<House*>(object)) {
            ++kinds["house"];
        } else if (dynamic_cast<Cow*>(object)) {
            ++kinds["cow"];
        } else if (dynamic_cast<Fence*>(object)) {
            ++kinds["fence"];
        } else if (dynamic_cast<Wheat*>(object)) {
            ++kinds["wheat"];
        } else if (auto* seed = dynamic_cast<Seed*>(object)) {
            ++kinds[seed->GetSpecies() == PlantSpecies::TREE ? "tree seed" : "wheat seed"];
        } else {
            ++kinds["other"];
        }
    }
    return kinds;
}

}

class NewGame : public GameWorldFixture
{
protected:
    float AngleOf(GameObject* object)
    {
        return Degrees(game->GetHomePlanet()->GetAngleOfPoint(object->GetPosition()));
    }
};

TEST_F(NewGame, HoldsTheHomesteadAndItsCounts)
{
    LoadGame(false);
    const std::map<std::string, int> expected = {{"settler", 1}, {"spacetruck", 1}, {"house", 1}, {"cow", 3},
                                                 {"fence", 2},   {"wheat", 8},      {"tree seed", 3}, {"wheat seed", 10}};
    EXPECT_EQ(CountKinds(*game), expected);
    EXPECT_EQ(game->GetObjectCount(), 29);
    EXPECT_EQ(game->GetCurrentMode(), Game::GAME_MODE_ON_FOOT);
    EXPECT_FLOAT_EQ(game->GetFastForwardTime(), 1.0f);
    EXPECT_EQ(game->GetControlledActor(), game->GetSettler());

    // Only what the constructors count: the 3 cows and 8 sheaves, with their peaks.
    const StringBase<char> query = ScoreStatistics::BuildQueryString();
    const std::string fields(query.CString());
    EXPECT_NE(fields.find("&cows=3&wheat=8&peak_cows=3&peak_wheat=8"), std::string::npos) << fields;
    EXPECT_EQ(fields.find("trees"), std::string::npos) << fields;
}

TEST_F(NewGame, PlacesEachObjectAtItsAngle)
{
    LoadGame(false);
    EXPECT_NEAR(AngleOf(game->GetSettler()), 5.0f, 0.01f);
    EXPECT_NEAR(AngleOf(game->GetSpacetruck()), 190.0f, 0.01f);
    EXPECT_NEAR(AngleOf(game->GetHouse()), 170.0f, 0.01f);
    std::vector<float> wheat;
    for (GameObject* object : game->GetObjects()) {
        if (dynamic_cast<Wheat*>(object)) {
            wheat.push_back(AngleOf(object));
        }
    }
    const float expected[] = {275.0f, 278.0f, 285.0f, 262.0f, 260.0f, 257.0f, 253.0f, 249.0f};
    ASSERT_EQ(wheat.size(), 8u);
    for (size_t i = 0; i < wheat.size(); ++i) {
        EXPECT_NEAR(wheat[i], expected[i], 0.01f) << i;
    }
}

TEST_F(NewGame, OffersItsLocationTipsInOrder)
{
    LoadGame(false);
    const struct
    {
        int tip;
        float degrees;
    } expected[] = {{15, 190}, {11, 170}, {1, 320}, {2, 270}, {3, 250}, {4, 145}, {4, 220}, {5, 60}, {5, 150}};
    const std::vector<Game::LocationTip>& tips = game->GetLocationTips();
    ASSERT_EQ(tips.size(), sizeof(expected) / sizeof(expected[0]));
    for (size_t i = 0; i < tips.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tips[i].tip, expected[i].tip);
        EXPECT_NEAR(Degrees(tips[i].angle), expected[i].degrees, 1e-3f);
    }
}

TEST_F(NewGame, SeedsPlantTheirRootsDuringTheFastForward)
{
    LoadGame(false);
    Run(1.2);
    EXPECT_FALSE(Game::IsFastForwarding());
    // One tree a tree seed; two to four wheat plants a wheat seed, fewer where they crowd.
    EXPECT_EQ(ScoreStatistics::GetCurrent(StringBase<char>("trees")), 3);
    const int crops = ScoreStatistics::GetCurrent(StringBase<char>("crops"));
    EXPECT_GE(crops, 10);
    EXPECT_LE(crops, 40);
}

TEST_F(NewGame, DemonstrationIsAStillScene)
{
    ScoreStatistics::Reset();
    ScoreStatistics::Add(StringBase<char>("cows"), 2, true);
    LoadGame(true);
    const std::map<std::string, int> expected = {{"spacetruck", 1}, {"house", 1}, {"tree seed", 1}};
    EXPECT_EQ(CountKinds(*game), expected);
    EXPECT_EQ(game->GetSettler(), nullptr);
    EXPECT_EQ(game->GetControlledActor(), nullptr);
    EXPECT_TRUE(game->GetLocationTips().empty());
    // Not reset: the last game's numbers stay for the menus.
    EXPECT_EQ(ScoreStatistics::GetCurrent(StringBase<char>("cows")), 2);

    std::vector<Vector2<float>> before;
    for (GameObject* object : game->GetObjects()) {
        before.push_back(object->GetPosition());
    }
    Run(2.0);
    size_t i = 0;
    for (GameObject* object : game->GetObjects()) {
        EXPECT_FLOAT_EQ(object->GetPosition().x, before[i].x);
        EXPECT_FLOAT_EQ(object->GetPosition().y, before[i].y);
        ++i;
    }
    // The backdrop takes no keys.
    game->HandleInput(GameKeys::ACTION_LEFT);
    Run(0.5);
    EXPECT_FLOAT_EQ(game->GetObjects().begin().operator*()->GetPosition().x, before[0].x);
}

TEST_F(NewGame, SettlerWalksAndJumpsFromTheKeys)
{
    LoadGame(false);
    Run(0.5);
    PrairieSettler* settler = game->GetSettler();
    ASSERT_TRUE(settler->IsOnGround());
    const float start = AngleOf(settler);
    // Left is +x on top of the planet, toward smaller angles: from 5 degrees through 0.
    game->HandleInput(GameKeys::ACTION_LEFT);
    Run(1.0);
    const float walked = std::fmod(start - AngleOf(settler) + 360.0f, 360.0f);
    EXPECT_GT(walked, 10.0f);
    EXPECT_LT(walked, 30.0f);  // 0.7 units a second on a radius of about 2: 20 degrees
    game->HandleInput(GameKeys::ACTION_HORIZONTAL_RELEASED);
    const float stopped = AngleOf(settler);
    Run(0.5);
    EXPECT_NEAR(AngleOf(settler), stopped, 0.5f);

    game->HandleInput(GameKeys::ACTION_UP);
    bool leftTheGround = false;
    for (int i = 0; i < 30; ++i) {
        Frame();
        leftTheGround = leftTheGround || !settler->IsOnGround();
    }
    game->HandleInput(GameKeys::ACTION_VERTICAL_RELEASED);
    EXPECT_TRUE(leftTheGround);
}

TEST_F(NewGame, PicksUpCarriesDropsAndEats)
{
    LoadGame(false);
    Run(1.5);
    PrairieSettler* settler = game->GetSettler();
    // A sheaf set down at the settler's feet is within reach.
    Wheat* wheat = Game::Spawn<Wheat>(settler->GetPosition());
    Run(0.5);
    game->HandleInput(GameKeys::ACTION_PICK_UP);
    EXPECT_EQ(wheat->GetHolder(), settler);
    EXPECT_TRUE(settler->IsFull());
    Frame();
    const std::string hints(game->GetGuide()->GetContextHelpText().CString());
    EXPECT_NE(hints.find("Drop"), std::string::npos) << hints;

    // A fed settler does not eat: Space leaves the sheaf in his hands.
    game->HandleInput(GameKeys::ACTION_USE);
    EXPECT_EQ(wheat->GetHolder(), settler);

    game->HandleInput(GameKeys::ACTION_PICK_UP);
    EXPECT_EQ(wheat->GetHolder(), nullptr);
    EXPECT_TRUE(settler->IsEmpty());

    // Hungry, he eats it.
    Run(60.0);
    ASSERT_GT(settler->GetHunger(), 0.1f);
    game->HandleInput(GameKeys::ACTION_PICK_UP);
    ASSERT_EQ(wheat->GetHolder(), settler);
    const float hunger = settler->GetHunger();
    game->HandleInput(GameKeys::ACTION_USE);
    EXPECT_LT(settler->GetHunger(), hunger);
    EXPECT_TRUE(settler->IsEmpty());
}

TEST_F(NewGame, IgnoresActionsWhenNotOnFootOrFlying)
{
    LoadGame(false);
    Run(0.5);
    PrairieSettler* settler = game->GetSettler();
    game->SetMode(Game::GAME_MODE_VISITING_WIFE);
    game->HandleInput(GameKeys::ACTION_LEFT);
    EXPECT_FLOAT_EQ(settler->GetWalkSpeed(), 0.0f);
    game->SetMode(Game::GAME_MODE_DEAD);
    game->HandleInput(GameKeys::ACTION_RIGHT);
    EXPECT_FLOAT_EQ(settler->GetWalkSpeed(), 0.0f);
}

// The whole family: the house built from five pieces of wood, a visit to the wife, the birth
// a second and a half later and the settler back on his feet after another, then the child
// kept fed with meat laid where it walks until it has grown up and is counted.
TEST_F(NewGame, AVisitBringsAChildWhoGrowsUp)
{
    LoadGame(false);
    Run(1.5);
    House* house = game->GetHouse();
    for (int i = 0; i < 5; ++i) {
        house->AddWood();
    }
    Run(16.0);
    ASSERT_TRUE(house->IsComplete());

    PrairieSettler* settler = game->GetSettler();
    settler->PlaceOnPlanet(game->GetHomePlanet(), game->GetHomePlanet()->GetAngleOfPoint(house->GetPosition()));
    Run(0.2);
    game->HandleInput(GameKeys::ACTION_USE);
    ASSERT_EQ(game->GetCurrentMode(), Game::GAME_MODE_VISITING_WIFE);
    EXPECT_FALSE(settler->IsVisible());
    // Keys do nothing while he is inside.
    game->HandleInput(GameKeys::ACTION_LEFT);
    EXPECT_FLOAT_EQ(settler->GetWalkSpeed(), 0.0f);

    Run(1.6);
    ASSERT_EQ(game->GetCurrentMode(), Game::GAME_MODE_CHILD_BORN);
    Child* child = nullptr;
    for (GameObject* object : game->GetObjects()) {
        child = child ? child : dynamic_cast<Child*>(object);
    }
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(ScoreStatistics::GetCurrent(StringBase<char>("child")), 1);
    Run(1.6);
    EXPECT_EQ(game->GetCurrentMode(), Game::GAME_MODE_ON_FOOT);
    EXPECT_TRUE(settler->IsVisible());
    EXPECT_EQ(game->GetControlledActor(), settler);

    for (int second = 0; second < 400 && child->GetStage() < 3; ++second) {
        int meat = 0;
        for (GameObject* object : game->GetObjects()) {
            meat += dynamic_cast<Meat*>(object) && object->DistanceSquaredTo(child->GetPosition()) < 0.01f ? 1 : 0;
        }
        if (meat < 2) {
            Game::Spawn<Meat>(child->GetPosition());
        }
        Run(1.0);
    }
    EXPECT_EQ(child->GetStage(), 3);
    EXPECT_EQ(ScoreStatistics::GetCurrent(StringBase<char>("grown_child")), 1);
}
