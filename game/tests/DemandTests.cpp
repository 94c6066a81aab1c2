// The dormant trading layer: demands posted, running out over their period and fulfilled
// oldest first; the company's and the family's posting; a demand point taking the goods
// dropped beside it; and the demand list's rows sliding down as their demands run out.
#include "game/objects/Demand.h"

#include "game/objects/DemandPoint.h"
#include "game/objects/Items.h"
#include "game/tests/GameTestHost.h"
#include "game/tests/GameWorldFixture.h"
#include "game/ui/ElementDemandList.h"
#include "game/world/Planet.h"
#include "game/world/World.h"

#include "core/Math.h"
#include "core/tests/LogCapture.h"
#include "pelvar/core/ElementInstancer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

using KIV::Core::Math;
using KIV::Core::String;
using KIV::Core::Vector2;

namespace
{

// The open demands as (good, amount) pairs, in posting order.
std::vector<std::pair<int, int>> Open(const Demander& demander)
{
    std::vector<std::pair<int, int>> open;
    for (int i = 0; i < demander.GetDemandCount(); ++i) {
        open.emplace_back(demander.GetDemand(i)->good, demander.GetDemand(i)->amount);
    }
    return open;
}

// Posts demands of the given goods and amounts: the range pins the amount (no draw), and
// the generator is seeded so that its draw gives the good.
void Post(Demander& demander, const std::vector<std::pair<int, int>>& demands)
{
    for (const auto& [good, amount] : demands) {
        demander.SetAmountRange(good, amount, amount);
        unsigned seed = 1;
        for (Math::SeedRandom(seed); Math::Rand() % Demand::GOOD_COUNT != good; Math::SeedRandom(++seed)) {
        }
        Math::SeedRandom(seed);
        demander.AddRandomDemand();
    }
}

const int WHEAT = Demand::GOOD_WHEAT;
const int MEAT = Demand::GOOD_MEAT;
const int WOOD = Demand::GOOD_WOOD;

// The company and the family are the current game's: these run with a played game loaded.
class DemandsOfAGame : public RELPRSTTesting::GameWorldFixture
{
protected:
    void SetUp() override
    {
        GameWorldFixture::SetUp();
        LoadGame(false);
    }
};

}

TEST_F(DemandsOfAGame, UsageExample)
{
    Math::SeedRandom(5);
    Company* company = Company::Create();
    EXPECT_EQ(Company::Get(), company);
    company->Update(31.0f);  // the first posting, after 30 seconds
    ASSERT_EQ(company->GetDemandCount(), 1);
    const Demand* demand = company->GetDemand(0);
    EXPECT_GE(demand->amount, 2);
    EXPECT_LE(demand->amount, 3);
    EXPECT_FLOAT_EQ(demand->remaining, 1.0f);
    company->Update(9.0f);  // a tenth of its 90 seconds
    EXPECT_FLOAT_EQ(demand->remaining, 0.9f);
    company->Fulfil(demand->good, 10);
    EXPECT_EQ(company->GetDemandCount(), 0);
    Company::Destroy();
    EXPECT_EQ(Company::Get(), nullptr);
}

TEST(Demands, NewDemandsAskForTheMinimumUpToBelowTheMaximum)
{
    struct Case
    {
        int minimum;
        int maximum;
        std::set<int> amounts;
    };
    const Case cases[] = {
        {1, 1, {1}},
        {2, 4, {2, 3}},
        {3, 3, {3}},
        {0, 5, {0, 1, 2, 3, 4}},
    };
    Math::SeedRandom(77);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.minimum) + " to " + std::to_string(c.maximum));
        Demander demander;
        for (int good = 0; good < Demand::GOOD_COUNT; ++good) {
            demander.SetAmountRange(good, c.minimum, c.maximum);
        }
        std::set<int> amounts;
        std::set<int> goods;
        for (int i = 0; i < 600; ++i) {
            demander.AddRandomDemand();
            amounts.insert(demander.GetDemand(i)->amount);
            goods.insert(demander.GetDemand(i)->good);
            EXPECT_EQ(demander.GetDemand(i)->remaining, 1.0f);
        }
        EXPECT_EQ(amounts, c.amounts);
        EXPECT_EQ(goods, (std::set<int>{WHEAT, MEAT, WOOD}));
    }
}

TEST(Demands, TheDrawsAreTheGoodThenTheAmount)
{
    // The good is the first draw modulo 3; the amount is the good's minimum plus the second draw
    // modulo its range (maximum - minimum), here 5 + draw % 7 for the drawn good alone. Seed 3
    // draws the least amount, seed 7 the most.
    struct Case
    {
        unsigned seed;
        int good;
        int amount;
        int next;
    };
    const Case cases[] = {
        {1234, WHEAT, 8, 12761},
        {1, WOOD, 6, 6334},
        {3, WHEAT, 5, 9294},
        {7, MEAT, 11, 15215},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed);
        Demander demander;
        demander.SetAmountRange(c.good, 5, 12);
        Math::SeedRandom(c.seed);
        demander.AddRandomDemand();
        EXPECT_EQ(Open(demander), (std::vector<std::pair<int, int>>{{c.good, c.amount}}));
        EXPECT_EQ(Math::Rand(), c.next);  // two draws, no more
    }
}

TEST(Demands, FulfilmentTakesTheOldestDemandsOfTheGoodFirst)
{
    using Demands = std::vector<std::pair<int, int>>;
    struct Case
    {
        const char* name;
        Demands open;
        int good;
        int count;
        Demands left;
    };
    const Case cases[] = {
        {"five wheat against 2 and 4", {{WHEAT, 2}, {WHEAT, 4}}, WHEAT, 5, {{WHEAT, 1}}},
        {"other goods are untouched", {{MEAT, 3}, {WHEAT, 2}, {WOOD, 1}}, WHEAT, 5, {{MEAT, 3}, {WOOD, 1}}},
        {"a part of the oldest", {{WOOD, 3}, {WOOD, 3}}, WOOD, 2, {{WOOD, 1}, {WOOD, 3}}},
        {"exactly the oldest", {{MEAT, 2}, {MEAT, 3}}, MEAT, 2, {{MEAT, 3}}},
        {"more than everything", {{MEAT, 2}, {WHEAT, 1}, {MEAT, 1}}, MEAT, 9, {{WHEAT, 1}}},
        {"nothing of the good", {{MEAT, 2}}, WOOD, 4, {{MEAT, 2}}},
        {"a count of 0", {{MEAT, 2}}, MEAT, 0, {{MEAT, 2}}},
    };
    Math::SeedRandom(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Demander demander;
        Post(demander, c.open);
        ASSERT_EQ(Open(demander), c.open);
        demander.Fulfil(c.good, c.count);
        EXPECT_EQ(Open(demander), c.left);
        int wheat = 0;
        for (const auto& [good, amount] : c.left) {
            wheat += good == WHEAT ? amount : 0;
        }
        EXPECT_EQ(demander.GetTotalAmount(WHEAT), wheat);
    }
}

TEST(Demands, ADemandLastsALittleMoreThanItsPeriod)
{
    // remaining falls by dt / period and the demand goes once it is below 0, so the update
    // that takes it to exactly 0 still keeps it.
    const float periods[] = {60.0f, 90.0f, 45.0f, 4.5f, 1.0f};
    for (const float period : periods) {
        SCOPED_TRACE(period);
        Demander demander;
        demander.SetPeriod(period);
        demander.AddRandomDemand();
        double lived = 0.0;
        const float dt = 1.0f / 60.0f;
        while (demander.GetDemandCount() == 1 && lived < 1000.0) {
            demander.Update(dt);
            lived += dt;
        }
        EXPECT_GT(lived, period);
        EXPECT_LE(lived, period + 2.0f * dt);
    }

    // The others keep their order as one in the middle expires.
    Demander demander;
    Post(demander, {{WOOD, 1}});
    demander.Update(30.0f);
    Post(demander, {{MEAT, 2}});
    demander.Update(20.0f);
    Post(demander, {{WHEAT, 3}});
    demander.Update(10.5f);  // the wood, posted 60.5 seconds ago, goes
    EXPECT_EQ(Open(demander), (std::vector<std::pair<int, int>>{{MEAT, 2}, {WHEAT, 3}}));
}

TEST_F(DemandsOfAGame, TheCompanyPostsEveryThirtySeconds)
{
    struct Step
    {
        float dt;
        int count;  // open demands afterwards
    };
    // Posted at 30+ (the timer must pass 30), twice in one long update, and gone 90 seconds
    // after posting.
    const Step steps[] = {{29.5f, 0}, {0.5f, 0}, {0.1f, 1}, {30.0f, 2}, {60.0f, 3}, {0.5f, 3}, {29.0f, 3}, {1.0f, 3}};
    Math::SeedRandom(9);
    Company* company = Company::Create();
    EXPECT_FLOAT_EQ(company->GetPeriod(), 90.0f);
    float clock = 0.0f;
    for (const Step& step : steps) {
        clock += step.dt;
        SCOPED_TRACE(clock);
        company->Update(step.dt);
        EXPECT_EQ(company->GetDemandCount(), step.count);
        for (int i = 0; i < company->GetDemandCount(); ++i) {
            EXPECT_GE(company->GetDemand(i)->amount, 2);
            EXPECT_LE(company->GetDemand(i)->amount, 3);
        }
    }
    Company::Destroy();
}

TEST_F(DemandsOfAGame, TheFamilysPeriodShrinksWithEveryChild)
{
    struct Case
    {
        int children;
        float period;
    };
    const Case cases[] = {{0, 45.0f}, {1, 44.1f}, {10, 36.0f}, {25, 22.5f}, {45, 4.5f}, {46, 4.5f}, {80, 4.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.children);
        Family* family = Family::Create();
        for (int i = 0; i < c.children; ++i) {
            family->AddChild();
        }
        EXPECT_EQ(family->GetChildCount(), c.children);
        EXPECT_NEAR(family->GetPeriod(), c.period, 1e-4f);
        Family::Destroy();
    }
    EXPECT_EQ(Family::Get(), nullptr);
}

TEST_F(DemandsOfAGame, TheFamilyPostsWithAChanceThatGrowsWithItsChildren)
{
    // One draw decides: a demand comes when draw / 32767 < dt x 0.108 x (1 + children / 10).
    struct Case
    {
        int children;
        float chance;  // dt x 0.108 x (1 + children / 10), with the dt chosen around the draw
    };
    const Case cases[] = {{0, 0.108f}, {5, 0.162f}, {20, 0.324f}};
    const unsigned seed = 4242;
    Math::SeedRandom(seed);
    const float draw = Math::Rand() / 32767.0f;
    for (const Case& c : cases) {
        for (const float factor : {0.98f, 1.02f}) {
            SCOPED_TRACE(std::to_string(c.children) + " children, the chance " + std::to_string(factor) + " of the draw");
            Family* family = Family::Create();
            for (int i = 0; i < c.children; ++i) {
                family->AddChild();
            }
            const float dt = draw * factor / c.chance;
            Math::SeedRandom(seed);
            family->Update(dt);
            EXPECT_EQ(family->GetDemandCount(), factor > 1.0f ? 1 : 0);
            Family::Destroy();
        }
    }
}

TEST_F(DemandsOfAGame, EachGameHasItsOwnDemanders)
{
    // The played game and a backdrop alive at once: each sees only the demanders it made.
    Company* company = Company::Create();
    Family* family = Family::Create();
    ASSERT_NE(company, nullptr);
    ASSERT_NE(family, nullptr);
    auto backdrop = std::make_unique<Game>();
    backdrop->Load(nullptr, true);
    EXPECT_EQ(Company::Get(), nullptr);
    EXPECT_EQ(Family::Get(), nullptr);
    Company* backdropCompany = Company::Create();
    game->MakeCurrent();
    EXPECT_EQ(Company::Get(), company);
    EXPECT_EQ(Family::Get(), family);
    backdrop->MakeCurrent();
    EXPECT_EQ(Company::Get(), backdropCompany);
    Company::Destroy();  // the backdrop's; the played game keeps its own
    EXPECT_EQ(Company::Get(), nullptr);
    game->MakeCurrent();
    EXPECT_EQ(Company::Get(), company);

    // A game that unloads frees its demanders: the next game starts without, and with no
    // game current there are none to make.
    backdrop.reset();
    game->Unload();
    EXPECT_EQ(Company::Get(), nullptr);
    LoadGame(false);
    EXPECT_EQ(Company::Get(), nullptr);
    EXPECT_EQ(Family::Get(), nullptr);
    game.reset();
    KIV::Core::Testing::LogCapture capture;
    EXPECT_EQ(Company::Create(), nullptr);
    EXPECT_EQ(Family::Create(), nullptr);
    ASSERT_EQ(capture.lines.size(), 2u);
    EXPECT_EQ(capture.lines[0].type, KIV::Core::Log::Assert);
    EXPECT_TRUE(capture.Contains("no current game"));
    Company::Destroy();  // nothing to free, and no complaint
    EXPECT_EQ(capture.lines.size(), 2u);
}

// -- The demand point ---------------------------------------------------------------------

namespace
{

class DemandPointTest : public RELPRSTTesting::GameWorldFixture
{
protected:
    void SetUp() override
    {
        GameWorldFixture::SetUp();
        LoadGame(false);
        for (int i = 0; i < World::GetPlanetCount() && !planet; ++i) {
            Planet* candidate = World::GetPlanet(i);
            if (candidate != game->GetHomePlanet() && candidate->IsExplorable()) {
                planet = candidate;
            }
        }
        ASSERT_NE(planet, nullptr);
    }

    // A point at this distance along the surface from the demand point, on the ground.
    template <typename T>
    T* Beside(DemandPoint* point, float offset)
    {
        const Vector2<float> at = point->GetPosition();
        const float angle = planet->GetAngleOfPoint(at) - planet->GetRotation();
        const float radius = std::sqrt(Math::SquaredMagnitude(at - planet->GetPosition()));
        return Game::Spawn<T>(planet->GetSurfacePosition(angle + offset / radius));
    }

    bool IsInGame(const GameObject* object) const
    {
        const auto& objects = game->GetObjects();
        return std::find(objects.begin(), objects.end(), object) != objects.end();
    }

    Planet* planet = nullptr;
};

}

TEST_F(DemandPointTest, ItLandsUprightAndTakesTheNearestGoodsInReach)
{
    Demander demander;
    Post(demander, {{MEAT, 1}, {WHEAT, 2}, {WOOD, 1}});

    // Dropped above the surface: it falls, lands, turns upright and stays put.
    const Vector2<float> ground = planet->GetSurfacePosition(1.0f);
    auto* point = Game::Spawn<DemandPoint>(&demander, planet->GetPosition() + (ground - planet->GetPosition()) * 1.15f);
    EXPECT_EQ(point->GetType(), GameObject::TYPE_SETTLER);
    EXPECT_EQ(point->GetSize(), Vector2<float>(0.1f, 0.5f));
    for (int i = 0; i < 600 && point->HasPhysics(); ++i) {
        game->Update(1.0f / 60.0f);
    }
    ASSERT_FALSE(point->HasPhysics()) << "it never landed";
    EXPECT_TRUE(point->IsOnGround());
    // Upright: its own up, (0, 1) turned by its rotation about z, points away from the centre.
    const KIV::Core::Quaternion turned = point->GetRotation();
    const float angle = 2.0f * std::atan2(turned.z, turned.w);
    const Vector2<float> away = point->GetPosition() - planet->GetPosition();
    const float length = std::sqrt(Math::SquaredMagnitude(away));
    EXPECT_NEAR(-std::sin(angle), away.x / length, 1e-3f);
    EXPECT_NEAR(std::cos(angle), away.y / length, 1e-3f);

    // Goods at distances along the ground: squared 0.1 is the reach.
    Meat* nearMeat = Beside<Meat>(point, 0.1f);
    Meat* nearerMeat = Beside<Meat>(point, -0.05f);
    Wheat* wheat = Beside<Wheat>(point, 0.2f);
    Wheat* farWheat = Beside<Wheat>(point, 0.5f);  // 0.25 away, squared: out of reach
    Wood* farWood = Beside<Wood>(point, -0.6f);
    // The goods land and are filed under the planet, and the point checks every half second.
    for (int i = 0; i < 45; ++i) {
        game->Update(1.0f / 60.0f);
    }

    struct Expected
    {
        const char* name;
        const GameObject* object;
        bool taken;
    };
    const Expected expected[] = {
        {"the nearer meat", nearerMeat, true},
        {"the second meat, beyond what is wanted", nearMeat, false},
        {"the wheat in reach", wheat, true},
        {"the wheat out of reach", farWheat, false},
        {"the wood out of reach", farWood, false},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(IsInGame(e.object), !e.taken);
    }
    EXPECT_EQ(Open(demander), (std::vector<std::pair<int, int>>{{WHEAT, 1}, {WOOD, 1}}));
}

// -- The demand list ----------------------------------------------------------------------

namespace
{

class DemandList : public RELPRSTTesting::GameFixture
{
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        auto* instancer = new Pelvar::Core::ElementInstancerGeneric<ElementDemandList>();
        Pelvar::Core::Factory::RegisterElementInstancer(String("demandlist"), instancer);
        instancer->RemoveReference();
        WriteDocument("demands", R"(<pml><head><style>
            demandlist { position: absolute; top: 0; height: 200px; width: 64px; }
            demand { position: absolute; height: 32px; width: 32px; }
        </style></head><body id="demands"><demandlist id="list"/></body></pml>)");
        ASSERT_TRUE(EventManager::LoadDocument(String("demands"), false));
        list = dynamic_cast<ElementDemandList*>(context->GetDocument(String("demands"))->GetElementById(String("list")));
        ASSERT_NE(list, nullptr);
    }

    // The rows' classes and their tops as laid out within the list, in the list's order.
    std::vector<std::pair<std::string, float>> Rows()
    {
        std::vector<std::pair<std::string, float>> rows;
        for (int i = 0; i < list->GetNumChildren(); ++i) {
            Pelvar::Core::Element* row = list->GetChild(i);
            EXPECT_STREQ(row->GetTagName().CString(), "demand");
            rows.emplace_back(row->GetClassNames().CString(), row->GetAbsoluteTop() - list->GetAbsoluteTop());
        }
        return rows;
    }

    ElementDemandList* list = nullptr;
};

}

TEST_F(DemandList, WithoutADemanderItStaysEmpty)
{
    context->Update();
    EXPECT_EQ(list->GetNumChildren(), 0);
}

TEST_F(DemandList, RowsSlideDownAsTheirDemandsRunOut)
{
    Demander demander;
    demander.SetPeriod(10.0f);
    Post(demander, {{WHEAT, 1}, {MEAT, 1}});
    list->SetDemander(&demander);
    context->Update();
    // New rows start above the list, whatever their demand has left.
    demander.Update(5.0f);
    EXPECT_EQ(Rows(), (std::vector<std::pair<std::string, float>>{{"wheat", -32.0f}, {"meat", -32.0f}}));
    ASSERT_NE(list->GetRow(demander.GetDemand(0)), nullptr);

    // top = (1 - remaining) x (height + 32) - 32: at half of the period, half way.
    struct Step
    {
        float dt;
        std::vector<std::pair<int, int>> post;  // posted after the step
        std::vector<std::pair<std::string, float>> rows;
    };
    const Step steps[] = {
        {0.0f, {{WOOD, 1}}, {{"wheat", 84.0f}, {"meat", 84.0f}, {"wood", -32.0f}}},
        {2.5f, {}, {{"wheat", 142.0f}, {"meat", 142.0f}, {"wood", 26.0f}}},
        {2.5f, {}, {{"wheat", 200.0f}, {"meat", 200.0f}, {"wood", 84.0f}}},
        {0.1f, {}, {{"wood", 86.32f}}},  // the first two expired: their rows go
    };
    for (const Step& step : steps) {
        demander.Update(step.dt);
        Post(demander, step.post);
        context->Update();
        const auto rows = Rows();
        ASSERT_EQ(rows.size(), step.rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(rows[i].first, step.rows[i].first);
            EXPECT_NEAR(rows[i].second, step.rows[i].second, 0.01f);
        }
    }

    // A fulfilled demand's row goes at the next update.
    demander.Fulfil(WOOD, 1);
    context->Update();
    EXPECT_EQ(list->GetNumChildren(), 0);
}
