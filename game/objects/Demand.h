// Demands for goods, a trading layer the game carries but never switches on: a demander (the
// company or the settler's family) posts demands for wheat, meat or wood, each of which runs
// out over the demander's period unless goods fulfil it first. A demand point on a planet
// takes the goods dropped beside it (DemandPoint.h), and a "demandlist" element shows the
// open demands (ElementDemandList.h). Nothing in the game makes a demander. The company and
// the family are the current game's, which owns them (GameContext.h) and frees them when it
// unloads; without a current game there are none.
//
//     Company* company = Company::Create();  // the current game's
//     company->Update(dt);                   // a new demand every 30 seconds
//     company->Fulfil(Demand::GOOD_WOOD, 2);
//     Company::Destroy();
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct Demand
{
    enum Good : int
    {
        GOOD_WHEAT = 0,
        GOOD_MEAT = 1,
        GOOD_WOOD = 2,
    };
    static const int GOOD_COUNT = 3;

    int good = GOOD_WHEAT;
    int amount = 0;          // units still wanted
    float remaining = 1.0f;  // 1 when posted, falling to 0; below 0 the demand expires
    std::uint64_t serial = 0;  // unique in the run: a later demand may take a gone one's address
};

class Demander
{
public:
    static constexpr float DEFAULT_PERIOD = 60.0f;

    Demander();
    virtual ~Demander();  // the demands still open go with it
    Demander(const Demander&) = delete;
    Demander& operator=(const Demander&) = delete;

    // Every demand runs down by dt / period; those that fall below 0 are deleted.
    virtual void Update(float dt);

    void SetPeriod(float seconds) { period = seconds; }
    float GetPeriod() const { return period; }
    // New demands of the good ask for minimum up to maximum - 1 units (minimum when the two
    // are equal).
    void SetAmountRange(int good, int minimum, int maximum);

    int GetDemandCount() const { return static_cast<int>(demands.size()); }
    Demand* GetDemand(int index) const;  // in posting order; null out of range
    int GetTotalAmount(int good) const;

    void AddRandomDemand();             // a random good, a random amount, remaining 1
    void Fulfil(int good, int count);   // the oldest demands of the good first

private:
    std::vector<std::unique_ptr<Demand>> demands;
    float period = DEFAULT_PERIOD;
    int minimum[Demand::GOOD_COUNT] = {1, 1, 1};
    int maximum[Demand::GOOD_COUNT] = {1, 1, 1};
};

// The company posts a demand of 2 or 3 units every 30 seconds, each lasting 90 seconds.
class Company : public Demander
{
public:
    static constexpr float POSTING_INTERVAL = 30.0f;

    Company();  // one of its maker's; the game's is made by Create

    // The current game's company: Create makes it anew (an assertion, and null, with no
    // current game); Get is null until it is made or without a current game.
    static Company* Create();
    static void Destroy();
    static Company* Get();

    void Update(float dt) override;

private:
    float timer = 0.0f;
};

// The family posts single units at random, more often the more children it has; its
// demands last 45 seconds, less with every child down to a tenth of that.
class Family : public Demander
{
public:
    Family();  // one of its maker's; the game's is made by Create

    static Family* Create();  // the current game's, as the company's
    static void Destroy();
    static Family* Get();

    void Update(float dt) override;
    void AddChild();
    int GetChildCount() const { return children; }

private:
    int children = 0;
};
