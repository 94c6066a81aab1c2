// Key hints: the last entry per key whose mask is 0 or shares a bit with the state wins.
#include "game/ui/ContextHelp.h"

#include "core/Log.h"

namespace
{

const char* const KEY_LABELS[ContextHelp::KEY_COUNT] = {
    "Up</strong> : ",   "Left</strong> : ",  "Right</strong> : ",       "Ctrl</strong> : ",
    "Alt</strong> : ",  "Space</strong> : ", "Out of Fuel</strong> : ",
};

}

void ContextHelp::Add(HintKey key, int mask, const KIV::Core::StringBase<char>& text)
{
    // A key outside the seven would index past the label table when the text is built.
    if (key < 0 || key >= KEY_COUNT) {
        KIV::Core::Log::Message("RELPRST", KIV::Core::Log::Warning, "Context help: key %d is not one of 0 to 6; hint ignored.",
                                static_cast<int>(key));
        return;
    }
    ContextHelpEntry entry;
    entry.key = key;
    entry.mask = mask;
    entry.text = text;
    entries.push_back(entry);
}

void ContextHelp::BuildText(KIV::Core::StringBase<char>& out, int state) const
{
    const ContextHelpEntry* chosen[KEY_COUNT] = {};
    for (const ContextHelpEntry& entry : entries) {
        if (entry.mask == 0 || (entry.mask & state) != 0) {
            chosen[entry.key] = &entry;
        }
    }
    bool first = true;
    for (int key = 0; key < KEY_COUNT; ++key) {
        if (!chosen[key]) {
            continue;
        }
        out.Append(first ? "<strong>" : "<br /><strong>");
        out.Append(KEY_LABELS[key]);
        out.Append(chosen[key]->text);
        first = false;
    }
}
