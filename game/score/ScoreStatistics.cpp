#include "game/score/ScoreStatistics.h"

namespace
{

ScoreStatistics statistics;

}

ScoreStatistics* ScoreStatistics::instance = &statistics;

void ScoreStatistics::SetPlayerName(const KIV::Core::StringBase<char>& name)
{
    instance->playerName = name;
}

const KIV::Core::StringBase<char>& ScoreStatistics::GetPlayerName()
{
    return instance->playerName;
}
