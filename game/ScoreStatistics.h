// The numbers a finished game sends to the score server, and the player's name. Only the name
// is kept so far: it is read from the profile at start-up and set by the "savename" command;
// the counts, peaks, exploration and play time arrive with the running game.
#pragma once

#include "core/String.h"

class ScoreStatistics
{
public:
    static void SetPlayerName(const KIV::Core::StringBase<char>& name);
    static const KIV::Core::StringBase<char>& GetPlayerName();

    static ScoreStatistics* instance;  // the one object, alive for the whole run

private:
    KIV::Core::StringBase<char> playerName;  // empty at program start
};
