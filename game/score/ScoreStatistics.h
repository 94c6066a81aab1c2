// The numbers a finished game sends to the score server: how much of each kind of thing the
// player ever produced (totals), how many exist now (current counts), the most that ever
// existed at once (peaks), the share of grassland and tundra planets seen, the play time and
// the player's name. World objects count themselves as they are made and destroyed; a played
// game resets the statistics when it loads and stops the clock when it unloads.
//
// Keys are ordered byte by byte, and the submission lists them in that order. Main thread only.
#pragma once

#include "core/String.h"

#include <map>
#include <set>

class Planet;

// The keys the game counts under. The submission names its fields after them (a peak as
// "peak_" and the key), which the score server reads: they never change.
namespace ScoreKey
{
constexpr const char* COWS = "cows";
constexpr const char* CHILD = "child";
constexpr const char* GROWN_CHILD = "grown_child";
constexpr const char* CROPS = "crops";  // wheat plants
constexpr const char* TREES = "trees";
constexpr const char* WHEAT = "wheat";  // the items
constexpr const char* MEAT = "meat";
constexpr const char* WOOD = "wood";
constexpr const char* SPACETRUCK_USE = "spacetruck_use";    // times the settler climbed in
constexpr const char* SPACETRUCK_TIME = "spacetruck_time";  // whole seconds in it
}

class ScoreStatistics
{
public:
    // A new game: counts and the explored set emptied, the clock started; the name stays.
    static void Reset();
    static void StopClock();
    static float GetPlayTime();  // seconds, up to the stop or to now

    static void SetPlayerName(const KIV::Core::StringBase<char>& name);
    static const KIV::Core::StringBase<char>& GetPlayerName();

    // Adds to the total (returned); when tracking, also to the current count, which pulls the
    // peak up with it. Peaks never go down.
    static int Add(const KIV::Core::StringBase<char>& key, int amount, bool trackCurrent);
    static void DecrementCurrent(const KIV::Core::StringBase<char>& key);  // never makes a key
    static int GetCurrent(const KIV::Core::StringBase<char>& key);         // 0 when absent
    static int GetTotal(const KIV::Core::StringBase<char>& key);           // 0 when absent
    static int GetPeak(const KIV::Core::StringBase<char>& key);            // 0 when absent

    // Exploration. The percentage counts only explored planets of the current world, so a
    // demonstration after a played game never reads more than 100; without a world (or
    // without an explorable planet) it keeps the last figure it worked out.
    static void MarkExplored(const Planet* planet);
    // The game hands on the planets its camera has shown (Planet::IsExplored) and, before it
    // destroys its world, forgets them, so an address a later planet gets is never taken for
    // an explored planet (the figure is unchanged: it counts only planets of the current world).
    static void ForgetExplored(const Planet* planet);
    static int GetExploredPercent();

    // The submission's form fields: name, time, explored, every total, every peak as
    // "peak_<key>", joined by "&". The name is encoded and never cuts the fields after it.
    static KIV::Core::StringBase<char> BuildQueryString();

    static ScoreStatistics* instance;  // the one object, alive for the whole run

private:
    static double Now();

    std::map<KIV::Core::StringBase<char>, int> totals;
    std::map<KIV::Core::StringBase<char>, int> peaks;
    std::map<KIV::Core::StringBase<char>, int> current;
    KIV::Core::StringBase<char> playerName;  // empty at program start; Reset keeps it
    double startTime = 0.0;
    double endTime = 0.0;  // 0 while the clock runs
    std::set<const Planet*> explored;
    int exploredPercent = 0;  // -1: to be worked out again
    int lastExploredPercent = 0;  // the last figure worked out, given while it cannot be
};
