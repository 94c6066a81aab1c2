// The key hints of one situation of the running game: per key, candidate hints guarded by
// bits of a state mask. BuildText picks, per key, the last hint whose mask fits the state and
// writes them as mark-up lines ("<strong>Up</strong> : text<br />...") for the document's
// "context_help" element. The guide holds one list per situation of the running game
// (Guide::GetHints); list 0 shows no hint.
#pragma once

#include "game/GuideCodes.h"

#include "core/String.h"

#include <vector>

struct ContextHelpEntry
{
    HintKey key = HINT_KEY_UP;
    int mask = 0;                      // state bits under which the hint applies; 0 means always
    KIV::Core::StringBase<char> text;  // PML mark-up allowed
};

class ContextHelp
{
public:
    static const int KEY_COUNT = HINT_KEY_COUNT;
    static const int LIST_COUNT = CONTEXT_COUNT;

    void Add(HintKey key, int mask, const KIV::Core::StringBase<char>& text);  // any value but the seven keys is refused
    // Appends the hint lines for the state to out; nothing when no entry matches.
    void BuildText(KIV::Core::StringBase<char>& out, int state) const;
    int GetEntryCount() const { return static_cast<int>(entries.size()); }

private:
    std::vector<ContextHelpEntry> entries;
};
