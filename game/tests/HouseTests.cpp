// The house and the fence on the headless fixture: the parts and their building stages by
// wood, the three seconds a piece of wood takes, settling and sinking once, the smoke of a
// finished house, the door and a newborn's launch with its one random draw, drawing without
// pictures, and fences that stay where they were built. The house is stepped on its own on a
// planet of a played game; the expected values come from the house's formulas by hand.
#include "game/objects/House.h"

#include "game/objects/Fence.h"
#include "game/tests/GameWorldFixture.h"
#include "game/world/Planet.h"
#include "game/world/World.h"

#include "core/Math.h"
#include "core/Quaternion.h"
#include "core/Vector3.h"
#include "core/tests/LogCapture.h"

#include <algorithm>
#include <cmath>
#include <string>

using KIV::Core::Math;
using KIV::Core::Quaternion;
using KIV::Core::Vector2;
using KIV::Core::Vector3;

namespace
{

using RELPRSTTesting::AboutZ;

const Vector2<float> CHIMNEY_FROM(0.1f, 0.32f);
const Vector2<float> CHIMNEY_TO(0.27734375f, 0.759765625f);
const Vector2<float> DECK_FROM(0.445f, -0.22f);
const Vector2<float> DECK_TO(0.445f, 0.0f);

// (x, y) turned counter-clockwise by the angle.
Vector2<float> Turned(const Vector2<float>& v, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return Vector2<float>(v.x * c - v.y * s, v.x * s + v.y * c);
}

void ExpectNear(const Vector2<float>& actual, const Vector2<float>& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// The angle of the turn about z that the quaternion makes.
float AngleOf(const Quaternion& q)
{
    return 2.0f * std::atan2(q.z, q.w);
}

class HouseTest : public RELPRSTTesting::GameWorldFixture
{
protected:
    void SetUp() override
    {
        GameWorldFixture::SetUp();
        LoadGame(false);
        planet = game->GetHomePlanet();
        ASSERT_NE(planet, nullptr);
    }

    Vector2<float> Up(float angle) const { return Vector2<float>(-std::sin(angle), std::cos(angle)); }

    // A house put on the terrain at the angle: its first update finds the ground.
    House* SettledHouse(float angle)
    {
        auto* house = Game::Spawn<House>(planet->GetSurfacePosition(angle), Vector2<float>(1.0f, 1.0f));
        house->Update(FRAME);
        EXPECT_FALSE(house->HasPhysics());
        return house;
    }

    static void Step(House* house, float dt, int updates)
    {
        for (int i = 0; i < updates; ++i) {
            house->Update(dt);
        }
    }

    Planet* planet = nullptr;
};

}

TEST_F(HouseTest, UsageExample)
{
    // Dropped above the planet, the house falls and settles; five pieces of wood build it,
    // and once it stands the chimney smokes.
    auto* house = Game::Spawn<House>(planet->GetSurfacePosition(0.3f) + Up(0.3f) * 0.5f, Vector2<float>(1.0f, 1.0f));
    EXPECT_EQ(house->GetType(), GameObject::TYPE_HOUSE);
    EXPECT_TRUE(house->HasPhysics());
    for (int i = 0; i < 600 && house->HasPhysics(); ++i) {
        house->Update(FRAME);
    }
    EXPECT_FALSE(house->HasPhysics());
    EXPECT_TRUE(house->NeedsWood());
    EXPECT_FALSE(house->IsComplete());
    for (int wood = 0; wood < 5; ++wood) {
        house->AddWood();
    }
    EXPECT_FALSE(house->NeedsWood());
    // Both parts slide at once: the chimney in 6 seconds, the deck in 9.
    Step(house, 0.25f, 35);
    EXPECT_FALSE(house->IsComplete());
    EXPECT_EQ(house->GetSmoke().GetRate(), 0.0f);
    Step(house, 0.25f, 2);
    EXPECT_TRUE(house->IsComplete());
    EXPECT_EQ(house->GetSmoke().GetRate(), 0.5f);
    Step(house, 0.25f, 20);
    EXPECT_GT(house->GetSmoke().GetCount(), 0);
}

TEST_F(HouseTest, ANewHouseHasItsBaseAndWaitsForFiveWood)
{
    auto* house = Game::Spawn<House>(Vector2<float>(0.0f, 3.0f), Vector2<float>(1.0f, 1.0f));
    EXPECT_TRUE(house->HasPhysics());
    EXPECT_EQ(house->GetSize(), Vector2<float>(1.0f, 1.0f));
    struct Expected
    {
        const char* name;
        int needed;
        int delivered;
        float progress;
        Vector2<float> from;
        Vector2<float> to;
    };
    const Expected parts[] = {
        {"base", 10, 10, 1.0f, {0.0f, 0.0f}, {0.0f, 0.0f}},
        {"chimney", 2, 0, 0.0f, CHIMNEY_FROM, CHIMNEY_TO},
        {"deck", 3, 0, 0.0f, DECK_FROM, DECK_TO},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(parts[i].name);
        const House::HousePart& part = house->GetPart(i);
        EXPECT_EQ(part.needed, parts[i].needed);
        EXPECT_EQ(part.delivered, parts[i].delivered);
        EXPECT_EQ(part.progress, parts[i].progress);
        EXPECT_EQ(part.target, parts[i].progress);
        EXPECT_EQ(part.from, parts[i].from);
        EXPECT_EQ(part.to, parts[i].to);
    }
    EXPECT_TRUE(house->NeedsWood());
    EXPECT_FALSE(house->IsComplete());
    EXPECT_EQ(house->GetSmoke().GetCapacity(), 4);  // 0.5 a second for 7.5 seconds

    // The chimney is supplied first, then the deck; a sixth piece changes nothing.
    struct Delivery
    {
        int chimney;
        int deck;
        float chimneyTarget;
        float deckTarget;
        bool needsMore;
    };
    const Delivery deliveries[] = {
        {1, 0, 0.5f, 0.0f, true},
        {2, 0, 1.0f, 0.0f, true},
        {2, 1, 1.0f, 1.0f / 3.0f, true},
        {2, 2, 1.0f, 2.0f / 3.0f, true},
        {2, 3, 1.0f, 1.0f, false},
        {2, 3, 1.0f, 1.0f, false},
    };
    for (const Delivery& d : deliveries) {
        SCOPED_TRACE(testing::Message() << "chimney " << d.chimney << ", deck " << d.deck);
        house->AddWood();
        EXPECT_EQ(house->GetPart(House::PART_BASE).delivered, 10);
        EXPECT_EQ(house->GetPart(House::PART_CHIMNEY).delivered, d.chimney);
        EXPECT_EQ(house->GetPart(House::PART_DECK).delivered, d.deck);
        EXPECT_FLOAT_EQ(house->GetPart(House::PART_CHIMNEY).target, d.chimneyTarget);
        EXPECT_FLOAT_EQ(house->GetPart(House::PART_DECK).target, d.deckTarget);
        EXPECT_EQ(house->NeedsWood(), d.needsMore);
        EXPECT_FALSE(house->IsComplete());  // deliveries alone build nothing
    }
}

TEST_F(HouseTest, EachPieceOfWoodTakesThreeSeconds)
{
    // Steps of 3/16 s move the chimney by 1/32 (3/16 over 3 x 2), exactly, and the deck by
    // 1/32 with steps of 9/32 s (over 3 x 3).
    House* house = SettledHouse(1.0f);
    const float angle = AngleOf(house->GetRotation());
    house->AddWood();
    Step(house, 0.1875f, 15);
    const House::HousePart& chimney = house->GetPart(House::PART_CHIMNEY);
    EXPECT_EQ(chimney.progress, 15.0f / 32.0f);
    Step(house, 0.1875f, 1);  // 3 seconds: half way
    EXPECT_EQ(chimney.progress, 0.5f);
    ExpectNear(house->GetPartOffset(House::PART_CHIMNEY), Turned(CHIMNEY_FROM * 0.5f + CHIMNEY_TO * 0.5f, angle));
    Step(house, 0.1875f, 8);
    EXPECT_EQ(chimney.progress, 0.5f);  // it waits for the next piece

    house->AddWood();
    Step(house, 0.1875f, 16);  // 3 more seconds: in place
    EXPECT_EQ(chimney.progress, 1.0f);
    ExpectNear(house->GetPartOffset(House::PART_CHIMNEY), Turned(CHIMNEY_TO, angle));

    // A third of the deck is 10 2/3 steps: the eleventh passes it, and it stops there.
    house->AddWood();
    const House::HousePart& deck = house->GetPart(House::PART_DECK);
    Step(house, 0.28125f, 10);
    EXPECT_EQ(deck.progress, 10.0f / 32.0f);
    Step(house, 0.28125f, 1);
    EXPECT_EQ(deck.progress, 11.0f / 32.0f);
    Step(house, 0.28125f, 5);
    EXPECT_EQ(deck.progress, 11.0f / 32.0f);
    ExpectNear(house->GetPartOffset(House::PART_DECK), Turned(DECK_FROM * (21.0f / 32.0f) + DECK_TO * (11.0f / 32.0f), angle));
    EXPECT_FALSE(house->IsComplete());
}

TEST_F(HouseTest, ItSettlesOnceUprightAndSunk)
{
    for (float angle : {0.0f, 1.2f, 3.5f, 5.9f}) {
        SCOPED_TRACE(angle);
        // On its first update the house touches the terrain under it and is put on it, then
        // turned upright there and sunk 0.2 along its own down.
        const Vector2<float> start = planet->GetSurfacePosition(angle);
        const Vector2<float> touched = planet->GetSurfacePosition(planet->GetAngleOfPoint(start));
        const float upright = planet->GetAngleOfPoint(touched);
        House* house = SettledHouse(angle);
        const Vector2<float> position = house->GetPosition();
        EXPECT_NEAR(std::remainder(AngleOf(house->GetRotation()) - upright, 6.2831855f), 0.0f, 1e-5f);
        ExpectNear(position, touched - Up(upright) * 0.2f, 1e-4f);
        ExpectNear(house->GetDoorPosition(), position + Up(upright) * 0.5f);

        // The smoke rises along the house's up from the top of the chimney.
        ExpectNear(house->GetSmoke().GetDirection(), Up(upright));
        ExpectNear(house->GetSmoke().GetPosition(), position + Turned(Vector2<float>(0.32f, 1.25f), upright), 1e-4f);

        // It never moves again.
        Step(house, FRAME, 120);
        EXPECT_EQ(house->GetPosition(), position);
        EXPECT_FALSE(house->HasPhysics());
    }
}

TEST_F(HouseTest, SmokeOnlyOnceCompleteAndForGood)
{
    House* house = SettledHouse(2.0f);
    for (int wood = 0; wood < 4; ++wood) {
        house->AddWood();
    }
    Step(house, 0.25f, 200);  // four pieces are all in place, the fifth is missing
    EXPECT_FALSE(house->IsComplete());
    EXPECT_EQ(house->GetSmoke().GetRate(), 0.0f);
    EXPECT_EQ(house->GetSmoke().GetCount(), 0);

    // The last third of the deck takes 3 seconds: 12 steps of 0.25, one less when the
    // second third overshot by a step.
    house->AddWood();
    int steps = 0;
    while (!house->IsComplete() && steps < 20) {
        house->Update(0.25f);
        ++steps;
    }
    EXPECT_GE(steps, 11);
    EXPECT_LE(steps, 13);
    EXPECT_EQ(house->GetSmoke().GetRate(), 0.5f);
    for (int minute = 0; minute < 5; ++minute) {
        Step(house, 0.25f, 240);
        EXPECT_EQ(house->GetSmoke().GetRate(), 0.5f);
        EXPECT_GE(house->GetSmoke().GetCount(), 3);
    }
}

TEST_F(HouseTest, AChildLeavesByTheDoorWithOneDraw)
{
    // (0.015, 0.0075) turned by the house's rotation and by 0.3926991 - u x 0.7853982, with
    // u = the seed's first draw / 32767.0; the second draw is left for the caller. The seeds
    // 20057 and 30091 draw 0 and 32767, the two ends of the turn (+-22.5 degrees).
    struct Case
    {
        float houseAngle;
        unsigned seed;
        Vector2<float> velocity;
        int next;
    };
    const Case cases[] = {
        {0.0f, 1u, {0.0110005124f, 0.0126585437f}, 18467},            // draws 41
        {1.5707964f, 2u, {-0.0126574894f, 0.0110017254f}, 29216},     // draws 45
        {3.0f, 77u, {-0.0127421014f, -0.0109036164f}, 16146},         // draws 290
        {-0.7f, 31337u, {0.0167414872f, 0.000986208695f}, 8258},      // draws 4068
        {0.0f, 20057u, {0.0109880671f, 0.0126693481f}, 7834},         // draws 0
        {0.0f, 30091u, {0.0167283187f, 0.00118884483f}, 17856},       // draws 32767
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "house at " << c.houseAngle << ", seed " << c.seed);
        auto* house = Game::Spawn<House>(Vector2<float>(1.0f, 3.0f), Vector2<float>(1.0f, 1.0f));
        house->SetLocalRotation(AboutZ(c.houseAngle));

        Math::SeedRandom(c.seed);
        ExpectNear(house->GetChildLaunchVelocity(), c.velocity, 2e-8f);
        EXPECT_EQ(Math::Rand(), c.next);
        ExpectNear(house->GetDoorPosition(), Vector2<float>(1.0f, 3.0f) + Turned(Vector2<float>(0.0f, 0.5f), c.houseAngle));
    }

    // Whatever the draw, the launch keeps its speed and leaves within 22.5 degrees either side
    // of the house's own (0.015, 0.0075), and over many draws it reaches near both sides.
    auto* house = Game::Spawn<House>(Vector2<float>(1.0f, 3.0f), Vector2<float>(1.0f, 1.0f));
    house->SetLocalRotation(AboutZ(1.0f));
    const float launch = std::atan2(0.0075f, 0.015f) + 1.0f;
    float lowest = 0.0f;
    float highest = 0.0f;
    Math::SeedRandom(2026);
    for (int i = 0; i < 500; ++i) {
        const Vector2<float> velocity = house->GetChildLaunchVelocity();
        EXPECT_NEAR(Math::Magnitude(velocity), std::sqrt(0.015f * 0.015f + 0.0075f * 0.0075f), 1e-7f);
        const float turn = std::atan2(velocity.y, velocity.x) - launch;
        EXPECT_LE(std::fabs(turn), 0.3926991f + 1e-5f);
        lowest = std::min(lowest, turn);
        highest = std::max(highest, turn);
    }
    EXPECT_LT(lowest, -0.35f);
    EXPECT_GT(highest, 0.35f);
}

TEST_F(HouseTest, WithoutItsPicturesItDrawsNothingAndSaysSoOnce)
{
    // Headless, the sprite library is empty.
    KIV::Core::Testing::LogCapture log;
    auto* house = Game::Spawn<House>(Vector2<float>(0.0f, 3.0f), Vector2<float>(1.0f, 1.0f));
    int lines = 0;
    for (const auto& line : log.lines) {
        if (line.text.find("House") != std::string::npos) {
            ++lines;
            for (const char* name : {"house_base", "house_chimney", "house_deck"}) {
                EXPECT_NE(line.text.find(name), std::string::npos) << name;
            }
        }
    }
    EXPECT_EQ(lines, 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(house->GetPart(i).sprite, nullptr);
        EXPECT_EQ(house->GetPart(i).scale, Vector2<float>(1.0f, 1.0f));
    }
    house->AddWood();
    house->AddWood();
    house->AddWood();
    house->Render();  // every part has a delivery now, none a picture
}

TEST_F(HouseTest, AHouseNeverUpdatedShowsItsDeliveredPartsAtTheirStart)
{
    // The menus' backdrop never updates its house: its parts stand where their progress puts
    // them, turned with the house, instead of at the house's origin.
    auto* house = Game::Spawn<House>(Vector2<float>(0.0f, 3.0f), Vector2<float>(1.0f, 1.0f));
    house->SetLocalRotation(AboutZ(1.5707964f));
    house->AddWood();
    house->AddWood();
    house->AddWood();
    ExpectNear(house->GetPartOffset(House::PART_BASE), Vector2<float>(0.0f, 0.0f));
    ExpectNear(house->GetPartOffset(House::PART_CHIMNEY), Vector2<float>(-0.32f, 0.1f));
    ExpectNear(house->GetPartOffset(House::PART_DECK), Vector2<float>(0.22f, 0.445f));
}

TEST_F(HouseTest, AFenceStandsWhereItWasBuilt)
{
    struct Case
    {
        const char* name;
        float angle;
        float height;  // above the surface
    };
    const Case cases[] = {{"on the ground", 0.5f, 0.0f}, {"on the far side", 3.6f, 0.0f}, {"in the air", 2.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vector2<float> up(-std::sin(c.angle), std::cos(c.angle));
        const Vector2<float> at = planet->GetSurfacePosition(c.angle) + up * c.height;
        auto* fence = Game::Spawn<Fence>(at);
        EXPECT_EQ(fence->GetType(), GameObject::TYPE_FENCE);
        EXPECT_EQ(fence->GetSize(), Vector2<float>(0.125f, 0.5f));
        EXPECT_FALSE(fence->HasPhysics());
        EXPECT_FALSE(fence->IsCarryable());
        // Upright on its planet: turned by the angle of its position.
        EXPECT_NEAR(std::remainder(AngleOf(fence->GetRotation()) - planet->GetAngleOfPoint(at), 6.2831855f), 0.0f, 1e-5f);
        for (int i = 0; i < 120; ++i) {
            fence->Update(FRAME);
        }
        EXPECT_EQ(fence->GetPosition(), at);
        EXPECT_EQ(fence->GetNearestPlanet(), planet);
        fence->Render();  // no picture headless: nothing drawn
    }
}
