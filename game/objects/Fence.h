// A fence post, built where the settler uses wood away from the spacetruck and an unfinished
// house. It stands upright on its planet and never moves or leaves until the game ends; cows
// walking toward one stop and turn.
#pragma once

#include "game/objects/GameObject.h"

class Fence : public GameObject
{
public:
    explicit Fence(const KIV::Core::Vector2<float>& position);
    ~Fence() override;
};
