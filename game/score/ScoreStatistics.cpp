/*
 * Collects a game's counts in three maps and a set of seen planets, and writes them out as one
 * form-encoded string. Every static method works on the one object behind instance, so without a
 * Reset at its start a game goes on with the previous game's counts and clock. DecrementCurrent
 * touches only the current counts, so totals and peaks still include what was lost since. The
 * explored percentage is cached, dropped when a new planet is marked and worked out again when
 * next asked for.
 */
#include "game/score/ScoreStatistics.h"

#include "game/world/Planet.h"
#include "game/world/World.h"

#include "core/Math.h"
#include "core/StringUtilities.h"
#include "system/Clock.h"

#include <algorithm>
#include <string>

using KIV::Core::StringBase;

namespace
{

ScoreStatistics statistics;

// Searches with find because operator[] would insert the missing key, and a mere question would
// then add a zero field to the submission.
int Lookup(const std::map<StringBase<char>, int>& values, const StringBase<char>& key)
{
    const auto found = values.find(key);
    return found != values.end() ? found->second : 0;
}

// Ends each field with "&" so that calls can follow one another. The key goes in unencoded, so it
// must not hold "&" or "=".
void AppendField(std::string& text, const char* prefix, const StringBase<char>& key, int value)
{
    text += prefix;
    text.append(key.CString(), key.Length());
    text += '=';
    text += std::to_string(value);
    text += '&';
}

}

ScoreStatistics* ScoreStatistics::instance = &statistics;

double ScoreStatistics::Now()
{
    return KIV::System::Clock::GetRealTime();
}

void ScoreStatistics::Reset()
{
    instance->totals.clear();
    instance->peaks.clear();
    instance->current.clear();
    instance->explored.clear();
    instance->startTime = Now();
    instance->endTime = 0.0;
    // lastExploredPercent is left alone, so until there is an explorable planet the percentage
    // still reads the earlier figure.
    instance->exploredPercent = -1;
}

void ScoreStatistics::StopClock()
{
    instance->endTime = Now();
}

float ScoreStatistics::GetPlayTime()
{
    // With a start at 100 and a stop at 160 this gives 60 however late it is asked.
    const double end = instance->endTime > 0.0 ? instance->endTime : Now();
    return static_cast<float>(end - instance->startTime);
}

void ScoreStatistics::SetPlayerName(const StringBase<char>& name)
{
    instance->playerName = name;
}

const StringBase<char>& ScoreStatistics::GetPlayerName()
{
    return instance->playerName;
}

int ScoreStatistics::Add(const StringBase<char>& key, int amount, bool trackCurrent)
{
    if (trackCurrent) {
        // With a current count of 4 and a peak of 5, adding 1 leaves the peak, while adding 3
        // gives 7 and lifts it to 7.
        int& now = instance->current[key];
        now += amount;
        // The peak follows the current count upward and never goes down; a peak not yet
        // there reads 0 and appears once the count rises above that.
        if (now > Lookup(instance->peaks, key)) {
            instance->peaks[key] = now;
        }
    }
    int& total = instance->totals[key];
    total += amount;
    return total;
}

void ScoreStatistics::DecrementCurrent(const StringBase<char>& key)
{
    // After Reset a key is absent until Add tracks it again; a decrement before that is ignored
    // and does not leave -1.
    const auto found = instance->current.find(key);
    if (found != instance->current.end()) {
        --found->second;
    }
}

int ScoreStatistics::GetCurrent(const StringBase<char>& key)
{
    return Lookup(instance->current, key);
}

int ScoreStatistics::GetTotal(const StringBase<char>& key)
{
    return Lookup(instance->totals, key);
}

int ScoreStatistics::GetPeak(const StringBase<char>& key)
{
    return Lookup(instance->peaks, key);
}

void ScoreStatistics::MarkExplored(const Planet* planet)
{
    // insert reports true only for a planet not yet in the set, so marking the same one every
    // frame keeps the cached figure.
    if (planet && instance->explored.insert(planet).second) {
        instance->exploredPercent = -1;
    }
}

void ScoreStatistics::ForgetExplored(const Planet* planet)
{
    instance->explored.erase(planet);
}

int ScoreStatistics::GetExploredPercent()
{
    ScoreStatistics& self = *instance;
    if (self.exploredPercent >= 0) {
        return self.exploredPercent;
    }
    // Only the current world's grassland and tundra planets count, as explored or not: a
    // planet of a world already gone (a played game's, under a demonstration) never does.
    int explorable = 0;
    int seen = 0;
    const int count = World::GetPlanetCount();
    for (int i = 0; i < count; ++i) {
        const Planet* planet = World::GetPlanet(i);
        if (planet && planet->IsExplorable()) {
            ++explorable;
            if (self.explored.count(planet) != 0) {
                ++seen;
            }
        }
    }
    // Avoids a division by zero. exploredPercent stays -1, so the next call counts again.
    if (explorable == 0) {
        return self.lastExploredPercent;  // no world, or none to explore: the last figure
    }
    // The division rounds down: 2 of 3 planets give 66, and 100 needs all of them.
    self.exploredPercent = std::clamp(seen * 100 / explorable, 0, 100);
    self.lastExploredPercent = self.exploredPercent;
    return self.exploredPercent;
}

// A player "Ann" with 90 seconds, 50 percent and a cow total of 3 with a peak of 2 gives
// "name=Ann&time=90&explored=50&cows=3&peak_cows=2".
StringBase<char> ScoreStatistics::BuildQueryString()
{
    ScoreStatistics& self = *instance;
    StringBase<char> name;
    KIV::Core::StringUtilities::URLEncode(self.playerName.CString(), self.playerName.Length(), name);
    const double end = self.endTime > 0.0 ? self.endTime : Now();
    const int seconds = KIV::Core::Math::ToInt(static_cast<float>(end - self.startTime));

    // Built without a length limit, so a long name never cuts the fields after it.
    std::string text = "name=";
    text.append(name.CString(), name.Length());
    text += "&time=" + std::to_string(seconds);
    text += "&explored=" + std::to_string(GetExploredPercent()) + "&";
    for (const auto& [key, total] : self.totals) {
        AppendField(text, "", key, total);
    }
    for (const auto& [key, peak] : self.peaks) {
        AppendField(text, "peak_", key, peak);
    }
    // The explored field ends with "&" too, so there is one to remove even when both maps are
    // empty.
    text.pop_back();  // the last "&"
    return StringBase<char>(text.data(), text.data() + text.size());
}
