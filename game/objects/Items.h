// The three small items that lie on the planets and can be carried, loaded and used: meat and
// wheat feed the settler, wood fuels and repairs the spacetruck, builds the house or becomes a
// fence. Food spoils after a random lifetime unless something holds it, then fades out. Each
// item counts itself in the score statistics under its key while it exists.
#pragma once

#include "game/objects/GameObject.h"

#include <vector>

// Meat and wheat: eaten by a hungry settler, spoilt after their lifetime on the ground.
class Food : public GameObject
{
public:
    static constexpr float FADE_TIME = 1.5f;       // seconds from spoilt to gone
    static constexpr float HUNGER_TO_EAT = 0.1f;   // a settler eats only when hungrier than this

    ~Food() override;

    void Update(float dt) override;
    bool Use(Actor* user) override;  // true when eaten (and removed)
    bool CanFeed(const Actor* user) const;  // whether Use would eat it now
    int GetUseHints(Actor* user) override;   // eating, when Use would eat it
    float GetNourishment() const override;

    bool IsUsed() const { return used; }
    bool IsFading() const { return fading; }
    float GetLifetime() const { return lifetime; }  // seconds left before it spoils

protected:
    // The item's key, its lifetime in seconds and how much a meal of it feeds.
    Food(const KIV::Core::Vector2<float>& position, const char* sprite, const char* key, float lifetime,
         float nourishment);

private:
    const char* key = nullptr;
    float nourishment = 0.0f;
    bool used = false;  // eaten or spoilt: it cannot be used again
    float lifetime = 0.0f;
    float fadeTime = 0.0f;
    bool fading = false;
};

class Meat : public Food
{
public:
    explicit Meat(const KIV::Core::Vector2<float>& position);  // lasts 120 to 150 seconds
    ~Meat() override;

    std::optional<Tip> GetPickUpTip() const override;
    HintContext GetCarriedContext() const override;
    HintContext GetPickUpContext(bool interactsToo) const override;
    bool IsMeat() const override;  // true
    bool IsGood(int good) const override;
};

class Wheat : public Food
{
public:
    explicit Wheat(const KIV::Core::Vector2<float>& position);  // lasts 180 to 240 seconds
    ~Wheat() override;

    std::optional<Tip> GetPickUpTip() const override;
    HintContext GetCarriedContext() const override;
    HintContext GetPickUpContext(bool interactsToo) const override;
    bool IsFodder() const override;  // true
    bool Graze(GameObject* cow) override;  // eaten whole (and removed): true
    bool IsGood(int good) const override;
};

// Wood never spoils; used on the ground it goes, in this order of choice, to the first
// spacetruck of its planet within reach, the first house there that needs wood, or a new
// fence at the user's feet.
class Wood : public GameObject
{
public:
    static constexpr float REACH_SQUARED = 0.15f;
    static constexpr float FUEL = 0.5f;

    // What using it does; nothing while the user is off the ground.
    enum Job : int
    {
        JOB_NONE = 0,
        JOB_REFUEL = 1,
        JOB_REPAIR = 2,
        JOB_BUILD_HOUSE = 3,
        JOB_BUILD_FENCE = 4,
    };

    explicit Wood(const KIV::Core::Vector2<float>& position);
    ~Wood() override;

    void Update(float dt) override;
    bool Use(Actor* user) override;  // true when used up (and removed)
    // The job Use would do now, and the truck or house it would go to (null for the others);
    // does nothing itself.
    Job PlanUse(Actor* user, GameObject** target = nullptr);

    std::optional<Tip> GetPickUpTip() const override;
    HintContext GetCarriedContext() const override;
    HintContext GetPickUpContext(bool interactsToo) const override;
    int GetUseHints(Actor* user) override;  // the job PlanUse names
    bool IsGood(int good) const override;

    bool IsUsed() const { return used; }

private:
    bool used = false;
};

// The spacetrucks or the houses among the objects the running game last found on the planet,
// in its registry's order, appended to the list; false when there are none.
bool FindSpacetrucksOnPlanet(std::vector<GameObject*>& out, const Planet* planet);
bool FindHousesOnPlanet(std::vector<GameObject*>& out, const Planet* planet);
