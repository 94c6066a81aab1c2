// Posting, running down and fulfilling demands.
#include "game/objects/Demand.h"

#include "game/GameContext.h"

#include "core/Assert.h"
#include "core/Math.h"

#include <algorithm>

using KIV::Core::Math;

namespace
{

std::uint64_t nextSerial = 1;

}

Demander::Demander() = default;

Demander::~Demander() = default;

// The run-down uses the period now in force, so changing it also speeds or slows demands already
// open. Erasing frees the demand, so a pointer from GetDemand must not be kept across an update.
void Demander::Update(float dt)
{
    for (std::unique_ptr<Demand>& demand : demands) {
        demand->remaining -= dt / period;
    }
    demands.erase(std::remove_if(demands.begin(), demands.end(),
                                 [](const std::unique_ptr<Demand>& demand) { return demand->remaining < 0.0f; }),
                  demands.end());
}

void Demander::SetAmountRange(int good, int low, int high)
{
    KIV_ASSERT(good >= 0 && good < Demand::GOOD_COUNT, "Demander: no such good");
    if (good < 0 || good >= Demand::GOOD_COUNT) {
        return;
    }
    minimum[good] = low;
    maximum[good] = high;
}

Demand* Demander::GetDemand(int index) const
{
    return index >= 0 && index < GetDemandCount() ? demands[index].get() : nullptr;
}

int Demander::GetTotalAmount(int good) const
{
    int total = 0;
    for (const std::unique_ptr<Demand>& demand : demands) {
        total += demand->good == good ? demand->amount : 0;
    }
    return total;
}

void Demander::AddRandomDemand()
{
    auto demand = std::make_unique<Demand>();
    demand->good = Math::Rand() % Demand::GOOD_COUNT;
    // The default range of 1 to 1 gives single units, and the company's 2 to 4 gives 2 + Rand() %
    // 2, so 2 or 3. Equal bounds must skip the modulo, which would divide by zero.
    const int low = minimum[demand->good];
    const int high = maximum[demand->good];
    // The maximum itself is never drawn.
    demand->amount = high > low ? low + Math::Rand() % (high - low) : low;
    demand->serial = nextSerial++;
    demands.push_back(std::move(demand));
}

void Demander::Fulfil(int good, int count)
{
    for (auto it = demands.begin(); it != demands.end() && count > 0;) {
        Demand& demand = **it;
        if (demand.good != good) {
            ++it;
            continue;
        }
        // With demands for 2 and 3 units, a count of 4 closes the first and leaves 1 wanted in the
        // second; a count beyond all the demands is dropped.
        const int taken = std::min(demand.amount, count);
        demand.amount -= taken;
        count -= taken;
        it = demand.amount == 0 ? demands.erase(it) : it + 1;
    }
}

Company::Company()
{
    SetPeriod(90.0f);
    for (int good = 0; good < Demand::GOOD_COUNT; ++good) {
        SetAmountRange(good, 2, 4);
    }
}

Company* Company::Create()
{
    return GameContext::SetCompany(std::make_unique<Company>());
}

void Company::Destroy()
{
    GameContext::SetCompany(nullptr);
}

Company* Company::Get()
{
    return GameContext::GetCompany();
}

void Company::Update(float dt)
{
    Demander::Update(dt);
    timer += dt;
    // A long update catches up: a timer at 65 posts two demands and keeps 5. The base ran first,
    // so new demands are spared this update's dt.
    while (timer > POSTING_INTERVAL) {
        AddRandomDemand();
        timer -= POSTING_INTERVAL;
    }
}

Family::Family()
{
    SetPeriod(45.0f);
}

Family* Family::Create()
{
    return GameContext::SetFamily(std::make_unique<Family>());
}

void Family::Destroy()
{
    GameContext::SetFamily(nullptr);
}

Family* Family::Get()
{
    return GameContext::GetFamily();
}

void Family::Update(float dt)
{
    Demander::Update(dt);
    // Without children this is 0.0018 for a sixtieth of a second, or about one demand in 9
    // seconds; ten children double it.
    const float chance = dt * 0.108f * (1.0f + children / 10.0f);
    if (Math::Rand() / static_cast<float>(Math::RANDOM_MAX) < chance) {
        AddRandomDemand();
    }
}

void Family::AddChild()
{
    ++children;
    // Ten children give 36 seconds; from 45 children on, the floor holds the period at 4.5.
    SetPeriod(45.0f * std::max(1.0f - children / 50.0f, 0.1f));
}
