// Profiles a scope: enters the named node when made and exits it once, at End or when
// destroyed, whichever comes first.
//
//     void Game::Update()
//     {
//         ProfileSample sample("game.update");
//         ...
//     }
#pragma once

#include "system/ProfileManager.h"

namespace KIV::System
{

class ProfileSample
{
public:
    explicit ProfileSample(const char* name) { ProfileManager::EnterNode(name); }
    ~ProfileSample() { End(); }

    ProfileSample(const ProfileSample&) = delete;
    ProfileSample& operator=(const ProfileSample&) = delete;

    void End()
    {
        if (active) {
            active = false;
            ProfileManager::ExitNode();
        }
    }

private:
    bool active = true;
};

}
