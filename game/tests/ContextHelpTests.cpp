/*
 * Checks how key hints are collected and turned into HTML text. Hints go in through Add with a
 * key, a bit mask and a text; BuildText then picks those that suit a state and appends them to the
 * caller's string, one per key, in key order. The tests compare that string exactly, so labels,
 * mark-up and separators are all pinned. The guide's ready-made lists and the refusal of invalid
 * keys are covered too.
 */
#include "game/ui/ContextHelp.h"

#include "game/ui/Guide.h"

#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

using KIV::Core::String;

TEST(ContextHelp, UsageExample)
{
    ContextHelp help;
    help.Add(HINT_KEY_SPACE, 0, "jump");
    help.Add(HINT_KEY_UP, 2, "enter the spacetruck");
    // The call passes state 2: mask 0 suits every state, and 2 & 2 is non-zero, so both hints
    // appear.
    String text("hints: ");
    help.BuildText(text, 2);
    EXPECT_STREQ(text.CString(),
                 "hints: <strong>Up</strong> : enter the spacetruck<br /><strong>Space</strong> : jump");
}

TEST(ContextHelp, ChoosingAndOrdering)
{
    struct Entry
    {
        HintKey key;
        // Zero matches whatever the state is; otherwise one bit in common with the state suffices,
        // as 6 & 0x12 = 2 shows below.
        int mask;
        const char* text;
    };
    struct Case
    {
        const char* name;
        // Order matters: when two entries of one key match, the later replaces the earlier.
        std::vector<Entry> entries;
        int state;
        const char* expected;
    };
    const Case cases[] = {
        {"the last matching entry of a key wins",
         {{HINT_KEY_CTRL, 0, "A"}, {HINT_KEY_CTRL, 4, "B"}},
         4,
         "<strong>Ctrl</strong> : B"},
        {"an entry whose bits miss the state is skipped",
         {{HINT_KEY_CTRL, 0, "A"}, {HINT_KEY_CTRL, 4, "B"}},
         1,
         "<strong>Ctrl</strong> : A"},
        {"one shared bit is enough", {{HINT_KEY_LEFT, 6, "walk"}}, 0x12, "<strong>Left</strong> : walk"},
        {"nothing matches", {{HINT_KEY_RIGHT, 8, "x"}}, 1, ""},
        {"an empty list", {}, 0xFFFF, ""},
        {"keys come in key order, not insertion order",
         {{HINT_KEY_OUT_OF_FUEL, 0, "refuel"}, {HINT_KEY_ALT, 0, "talk"}, {HINT_KEY_UP, 0, "up"}},
         0,
         "<strong>Up</strong> : up<br /><strong>Alt</strong> : talk<br /><strong>Out of Fuel</strong> : refuel"},
        {"every label",
         {{HINT_KEY_UP, 0, "a"},
          {HINT_KEY_LEFT, 0, "b"},
          {HINT_KEY_RIGHT, 0, "c"},
          {HINT_KEY_CTRL, 0, "d"},
          {HINT_KEY_ALT, 0, "e"},
          {HINT_KEY_SPACE, 0, "f"},
          {HINT_KEY_OUT_OF_FUEL, 0, "g"}},
         0,
         "<strong>Up</strong> : a<br /><strong>Left</strong> : b<br /><strong>Right</strong> : c<br /><strong>Ctrl</strong> : "
         "d<br /><strong>Alt</strong> : e<br /><strong>Space</strong> : f<br /><strong>Out of Fuel</strong> : g"},
        {"mark-up in the text passes unchanged",
         {{HINT_KEY_SPACE, 0, "<em>drop</em> the wheat"}},
         0,
         "<strong>Space</strong> : <em>drop</em> the wheat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh object for each case, since entries added earlier would otherwise show up in
        // later results.
        ContextHelp help;
        for (const Entry& entry : c.entries) {
            help.Add(entry.key, entry.mask, entry.text);
        }
        String out;
        help.BuildText(out, c.state);
        EXPECT_STREQ(out.CString(), c.expected);
    }
}

TEST(ContextHelp, AppendsToWhatIsThere)
{
    ContextHelp help;
    String out("kept");
    help.BuildText(out, 1);
    EXPECT_STREQ(out.CString(), "kept");
    help.Add(HINT_KEY_RIGHT, 0, "go");
    // The break separates hints from each other, so none comes between the existing text and the
    // first hint.
    help.BuildText(out, 1);
    EXPECT_STREQ(out.CString(), "kept<strong>Right</strong> : go");
}

// The guide's lists are built once, on first use; list 0 is the situation without a hint, and
// a number outside the sixteen reads as a list without one too.
TEST(ContextHelp, SituationZeroAndUnknownSituationsShowNoHint)
{
    for (int context : {0, -1, ContextHelp::LIST_COUNT}) {
        SCOPED_TRACE(context);
        String out;
        Guide::GetHints(static_cast<HintContext>(context)).BuildText(out, 0xFFFF);
        EXPECT_TRUE(out.Empty());
        // Empty text alone would not prove an empty list: an entry whose mask lies wholly above
        // the low sixteen bits would also stay hidden.
        EXPECT_EQ(Guide::GetHints(static_cast<HintContext>(context)).GetEntryCount(), 0);
    }
}

TEST(ContextHelp, AKeyOutsideTheSevenIsRefusedWithALine)
{
    KIV::Core::Testing::LogCapture log;
    ContextHelp help;
    // 7 and -1 lie just past either end of the valid range. With mask 0 they would show if they
    // were stored.
    help.Add(static_cast<HintKey>(7), 0, "beyond");
    help.Add(static_cast<HintKey>(-1), 0, "before");
    String out;
    help.BuildText(out, 0);
    EXPECT_TRUE(out.Empty());
    EXPECT_TRUE(log.Contains("Context help: key 7 is not one of 0 to 6; hint ignored."));
    EXPECT_TRUE(log.Contains("Context help: key -1 is not one of 0 to 6; hint ignored."));
}
