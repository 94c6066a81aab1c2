// A demand point: a post standing on a planet that takes goods dropped beside it for its
// demander's demands. It falls to the ground, stands upright and stays there; every half
// second it takes what the open demands still want of meat, then wheat, then wood, from the
// items of its planet within reach, nearest first, and fulfils the demands with them. Its
// type id is the settler's (0). It belongs to the dormant trading layer (Demand.h).
#pragma once

#include "game/objects/GameObject.h"

class Demander;

class DemandPoint : public GameObject
{
public:
    static constexpr float CHECK_INTERVAL = 0.5f;  // seconds between takings
    static constexpr float REACH_SQUARED = 0.1f;   // squared distance of the goods it takes

    // The demander is not owned and must outlive the point.
    DemandPoint(Demander* demander, const KIV::Core::Vector2<float>& position);
    ~DemandPoint() override;

    void Update(float dt) override;

private:
    Demander* demander = nullptr;
    float timer = 0.0f;
};
