// The guide: its tips, their limits, queue and timers, the to-do and status text, the key
// hints, and the tip history file in a temporary user folder (its round trip, the corrupt
// forms it ignores, its replacement through a temporary file and folder paths that URL
// parsing would misread). Without elements the guide keeps the texts it would have written;
// the last tests hand it real elements of a document.
#include "game/ui/Guide.h"

#include "game/Application.h"
#include "game/tests/GameTestHost.h"
#include "game/ui/ContextHelp.h"
#include "game/ui/EventManager.h"

#include "core/tests/LogCapture.h"
#include "core/tests/TemporaryFolder.h"
#include "pelvar/core/Element.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using KIV::Core::String;

namespace
{

namespace fs = std::filesystem;

// Each test gets a user folder of its own: $XDG_DATA_HOME/PrairieSettler/ in a temporary folder.
class GuideTest : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs against a folder
    // that was never made. The data home is a subfolder, which leaves room beside it for the other
    // homes that some tests switch to.
    void SetUp() override
    {
        ASSERT_TRUE(temporary.IsValid());
        UseDataHome(temporary.Path() / "home");
    }

    // Points the game at another data home and brings the fixture's own path along. Tests call it
    // again to move to a different user folder, and from then on HistoryPath(), WriteHistory() and
    // ReadHistory() follow the new one.
    void UseDataHome(const fs::path& dataHome)
    {
        // Straight to the environment: the engine's setter refuses values as long as the
        // longest path a test here needs (a shell may hand the game any length).
        ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        // The variable has to be set before this call, and the folder is asked for afterwards.
        // Reading the path back from Application instead of building it here keeps the tests
        // looking where the game itself writes.
        Application::CreateUserFolder();
        folder = fs::path(Application::GetUserFolder().CString());
    }

    fs::path HistoryPath() const { return folder / "tip_history.txt"; }

    // The stream is a temporary that is flushed and closed at the end of the statement, so a guide
    // made on the next line reads the whole file. Binary mode and a std::string let zero bytes and
    // "\r\n" through unchanged. Earlier content is truncated.
    void WriteHistory(const std::string& bytes) { std::ofstream(HistoryPath(), std::ios::binary) << bytes; }

    // Gives the file's exact bytes. A file that cannot be opened gives an empty string, so a
    // missing history and an empty one look the same to the caller.
    std::string ReadHistory() const
    {
        std::ifstream in(HistoryPath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // A guide of a new game: no elements, the history read.
    static void StartGame(Guide& guide) { ASSERT_TRUE(guide.SetElements(nullptr, nullptr, nullptr)); }

    // Collects the tips whose count is not zero, so an expected map names just the tips a history
    // should have given. A tip that was skipped and one read with a count of 0 therefore look
    // alike.
    static std::map<int, int> Counts(const Guide& guide)
    {
        std::map<int, int> counts;
        for (int tip = 0; tip < Guide::TIP_COUNT; ++tip) {
            if (guide.GetShowCount(static_cast<Tip>(tip)) != 0) {
                counts[tip] = guide.GetShowCount(static_cast<Tip>(tip));
            }
        }
        return counts;
    }

    // Runs the tip on display out.
    static void Expire(Guide& guide) { guide.Update(guide.GetDisplayTime()); }

    // Counts the captured lines that begin with the guide's prefix, so lines logged by other parts
    // of the game do not disturb a test that expects exactly one line or none.
    static int CountGuideLines(const KIV::Core::Testing::LogCapture& log)
    {
        int count = 0;
        for (const auto& line : log.lines) {
            // Searching backwards from position 0 can match at the very start and nowhere else;
            // the comparison then adds 1 or 0.
            count += line.text.rfind("Guide: ", 0) == 0;
        }
        return count;
    }

    KIV::Core::Testing::TemporaryFolder temporary{"relprst-guide"};
    fs::path folder;
};

// Compared letter by letter in two tests, so a change to the guide's text must be made here as
// well. If its length changes, the 9.975 s expected in UsageExample changes too, and so do the
// steps that are timed around it.
const char* const INTRODUCTION =
    "Greetings, tireless prairie settler, to your new home! Use the arrow keys to move around and "
    "acqaint yourself with your surroundings.";

}

TEST_F(GuideTest, UsageExample)
{
    Guide guide;
    // This comes before the first ShowTip because setting the elements is what reads the history.
    // The ASSERT inside StartGame ends that helper alone when it fails; the test itself carries
    // on.
    StartGame(guide);
    guide.ShowTip(TIP_INTRODUCTION);
    EXPECT_EQ(guide.GetCurrentTip(), 0);
    EXPECT_EQ(std::string(guide.GetTooltipText().CString()),
              std::string("Prairie Settler Guide, page #1: <strong>Introduction</strong><br /><br />") + INTRODUCTION);
    EXPECT_FLOAT_EQ(guide.GetDisplayTime(), 9.975f);  // 133 characters
    // The history is written as soon as a tip shows, not when it runs out or when the guide is
    // destroyed, so a game that ends abruptly still remembers the tip.
    EXPECT_EQ(ReadHistory(), "0:1;\n");

    guide.ShowTip(TIP_HOME);  // the house, while the introduction still shows: it waits
    ASSERT_EQ(guide.GetWaitingTips().size(), 1u);
    // Leaves 4.975 s of the 9.975 s, so the introduction stays. The same update writes the to-do
    // text.
    guide.Update(5.0f);
    EXPECT_EQ(guide.GetCurrentTip(), 0);
    // The house tip is still waiting here, yet its to-do entry is already written: the stage moves
    // when a tip is asked for, not when it shows.
    EXPECT_STREQ(guide.GetToDoText().CString(), "<strong>To do today:</strong><br />Finish buildin' mah house.");

    guide.Update(5.0f);  // the introduction runs out and the house tip follows at once
    EXPECT_EQ(guide.GetCurrentTip(), 11);
    EXPECT_TRUE(guide.GetWaitingTips().empty());
    EXPECT_EQ(ReadHistory(), "0:1;\n11:1;\n");
}

// --- The texts -------------------------------------------------------------------------------

TEST_F(GuideTest, TipTable)
{
    struct Case
    {
        Tip tip;
        const char* title;
        const char* text;
        // How often the tip may show over all games, since the counts are kept in the history
        // file. A value of -1 sets no limit.
        int maximum;
    };
    const Case cases[] = {
        {TIP_INTRODUCTION, "Introduction", INTRODUCTION, 1},
        {TIP_COWS, "Cows", "Cows give you gift of steak. Keep them fed with wheat.", 1},
        {TIP_FENCES, "Fences", "Cows can wreak havoc in a wheat field. To stop them, use wood to build fences like this one.", 1},
        {TIP_CARRYING, "Carrying", "You can feed the cows by picking up this wheat and dropping it inside the fence.", 1},
        {TIP_TREES, "Trees", "From trees you gain wood. Don't chop them all down, leave some to drop acorns!", 1},
        {TIP_WHEAT_PLANTS, "Wheat",
         "Wheat plants grow quickly. When fully grown they can be harvested to gain food. Make sure you leave some to "
         "go to "
         "seed.",
         1},
        {TIP_WOOD, "Wood", "Take this wood to your home to build it, or repair or refuel your spacetruck.", 1},
        {TIP_WHEAT, "Wheat", "Drop wheat near cows to feed them.", 1},
        {TIP_MEAT, "Meat", "Meat fills you up much more than wheat.", 1},
        {TIP_MOVING_COWS, "Moving Cows",
         "You can load the cow into the spacetruck and populate new planets. Just be sure to keep them fed!", 1},
        {TIP_PLANTING_SEEDS, "Planting Seeds", "If you load seeds into the spacetruck you can take it to new planets.", 1},
        {TIP_HOME, "Home", "Welcome to your home! You can improve it using wood.", 1},
        {TIP_HOME_COMPLETE, "Home",
         "Your home is complete! Look, your wife is in there now keeping it tidy and baking you apple pies. Be sure to "
         "check "
         "in on her every now and then.",
         1},
        {TIP_CHILD_BORN, "Children",
         "A child has been born! What a blessing. Feed it with wheat and give it meat to grow, and you may be "
         "rewarded.",
         1},
        {TIP_CHILD_GROWN, "Children",
         "One of your children has fully grown! You understand now that the true measure of a prairie settler is how "
         "large a "
         "family he can sustain.",
         1},
        {TIP_SPACETRUCK, "Your Spacetruck",
         "This is your trusty spacetruck. It uses wood for fuel and repairs, and can be used to take objects between "
         "planets.",
         1},
        {TIP_PILOTING, "Piloting the Spacetruck",
         "Go easy on the throttle! And watch your landings, the truck isn't invulnerable.", 1},
        {TIP_FUEL, "Fuelling the Spacetruck",
         "Flying the spacetruck uses fuel. The current level of fuel is shown by the red lights. Don't run out in "
         "space! You "
         "can refuel it with wood.",
         1},
        {TIP_DAMAGE, "Damaging the Spacetruck",
         "If you land too quickly or at the wrong angle, the Spacetruck can be damaged. You can repair it with wood.", 1},
        {TIP_HUNGRY, "Keeping Healthy",
         "You look a little hungry! Be sure to keep yourself well fed, malnutrition is the leading cause of death in "
         "prairie "
         "settlers over the age of 30. Find some wheat or meat!",
         1},
        {TIP_STARVING, "Not Dying", "You're starving! Eat something quickly!", 1},
        {TIP_DEATH, "Death",
         "Death is a very common occurrence in the prairie settling life. However, not even it can halt a prairie "
         "settler! You "
         "can use the Escape button to return to the main menu and get started again.",
         -1},
    };
    // Guards against a tip added to the guide without a row here. It is an ASSERT because the rows
    // below would otherwise pass while the new tip went unchecked.
    ASSERT_EQ(sizeof(cases) / sizeof(cases[0]), static_cast<size_t>(Guide::TIP_COUNT));
    for (const Case& c : cases) {
        // Puts the tip's number into the message of any check that fails in this round; the loop
        // would otherwise not tell which row it was at.
        SCOPED_TRACE(c.tip);
        const GuideTip& tip = Guide::GetTip(c.tip);
        EXPECT_STREQ(tip.title.CString(), c.title);
        EXPECT_STREQ(tip.text.CString(), c.text);
        EXPECT_EQ(tip.maximum, c.maximum);
        // The page number is the tip's number plus one; the time follows the table text only.
        const std::string expected = "Prairie Settler Guide, page #" + std::to_string(c.tip + 1) + ": <strong>" +
                                     c.title + "</strong><br /><br />" + c.text;
        EXPECT_EQ(std::string(Guide::FormatTip(c.tip).CString()), expected);
        // Each character of the text adds 0.075 s. For TIP_WHEAT the 34 characters of "Drop wheat
        // near cows to feed them." give 2.55 s, and the heading adds nothing.
        EXPECT_FLOAT_EQ(Guide::GetDisplayTimeOf(c.tip), static_cast<float>(std::string(c.text).size()) * 0.075f);
    }
}

TEST_F(GuideTest, ToDoAndStatusTexts)
{
    // A status and a stage are chosen independently, and BuildToDoText joins them under one
    // heading. With neither there is no heading at all, just an empty text.
    struct Case
    {
        StatusLine status;
        int stage;
        const char* expected;
    };
    const Case cases[] = {
        {STATUS_NONE, 0, ""},
        {STATUS_NONE, 1, "<strong>To do today:</strong><br />Finish buildin' mah house."},
        {STATUS_NONE, 2, "<strong>To do today:</strong><br />Say \"heeee-lo!\" to mah noo wife."},
        {STATUS_NONE, 3, "<strong>To do today:</strong><br />Dang! Feed mah kid!"},
        {STATUS_NONE, 4, "<strong>To do today:</strong><br />Grow me a beeeg famlee."},
        // The status line comes first and is closed by "<br/>" (not "<br />") even alone.
        {STATUS_HUNGRY, 0, "<strong>To do today:</strong><br />Gonna eat me some food.<br/>"},
        {STATUS_HUNGRY, 1, "<strong>To do today:</strong><br />Gonna eat me some food.<br/>Finish buildin' mah house."},
        {STATUS_STARVING, 0, "<strong>To do today:</strong><br />Gotta get me some tucker, <strong>quick</strong>!<br/>"},
        {STATUS_STARVING, 4,
         "<strong>To do today:</strong><br />Gotta get me some tucker, <strong>quick</strong>!<br/>Grow me a beeeg "
         "famlee."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + "/" + std::to_string(c.stage));
        EXPECT_STREQ(Guide::BuildToDoText(c.status, c.stage).CString(), c.expected);
    }
    // Stage 0, the empty list, belongs to the death tip. That is how dying clears the to-do list
    // through the same table that the other tips use to move it forward.
    const Tip stageTips[Guide::STAGE_COUNT] = {TIP_DEATH, TIP_HOME, TIP_HOME_COMPLETE, TIP_CHILD_BORN, TIP_CHILD_GROWN};
    for (int stage = 0; stage < Guide::STAGE_COUNT; ++stage) {
        EXPECT_EQ(Guide::GetToDoEntry(stage).tip, stageTips[stage]);
    }
    EXPECT_STREQ(Guide::GetStatusLine(STATUS_NONE).CString(), "");
}

TEST_F(GuideTest, KeyHints)
{
    // A context picks one list of hints and the bits decide which of its lines apply. A bit for
    // which the list has no line changes nothing: carrying a cow with HINT_LOADS still says "Drop
    // cow".
    struct Case
    {
        HintContext context;
        // HINT_ flags joined with "|". HINT_LOADS turns the Ctrl line for wheat, wood and seed
        // from dropping into loading, while most of the others add a line or change the Space
        // line.
        int bits;
        const char* expected;
    };
    const Case cases[] = {
        {CONTEXT_NONE, 0xFFFF, ""},
        {CONTEXT_WHEAT, 0, "<strong>Ctrl</strong> : Pick up wheat"},
        {CONTEXT_CARRYING_WHEAT, 0, "<strong>Ctrl</strong> : Drop wheat"},
        {CONTEXT_CARRYING_WHEAT, HINT_EATS | HINT_LOADS,
         "<strong>Ctrl</strong> : Load wheat into spacetruck<br /><strong>Space</strong> : Eat wheat"},
        {CONTEXT_MEAT, 0, "<strong>Ctrl</strong> : Pick up meat"},
        {CONTEXT_CARRYING_MEAT, HINT_EATS, "<strong>Ctrl</strong> : Drop meat<br /><strong>Space</strong> : Eat meat"},
        {CONTEXT_WOOD, 0, "<strong>Ctrl</strong> : Pick up wood"},
        {CONTEXT_CARRYING_WOOD, 0, "<strong>Ctrl</strong> : Drop wood"},
        {CONTEXT_CARRYING_WOOD, HINT_BUILDS_FENCE, "<strong>Ctrl</strong> : Drop wood<br /><strong>Space</strong> : Build fence"},
        {CONTEXT_CARRYING_WOOD, HINT_BUILDS_HOUSE, "<strong>Ctrl</strong> : Drop wood<br /><strong>Space</strong> : Build house"},
        // Of the Space lines the last that applies wins: the house before the truck's fuel.
        {CONTEXT_CARRYING_WOOD, HINT_LOADS | HINT_REPAIRS | HINT_REFUELS | HINT_BUILDS_HOUSE,
         "<strong>Ctrl</strong> : Load wood into spacetruck<br /><strong>Space</strong> : Build house"},
        {CONTEXT_CARRYING_WOOD, HINT_REPAIRS,
         "<strong>Ctrl</strong> : Drop wood<br /><strong>Space</strong> : Repair spacetruck"},
        {CONTEXT_CARRYING_WOOD, HINT_REPAIRS | HINT_REFUELS,
         "<strong>Ctrl</strong> : Drop wood<br /><strong>Space</strong> : Refuel spacetruck"},
        {CONTEXT_COW, 0, "<strong>Ctrl</strong> : Pick up cow<br /><strong>Alt</strong> : Butcher cow"},
        {CONTEXT_CARRYING_COW, HINT_LOADS, "<strong>Ctrl</strong> : Drop cow"},
        {CONTEXT_SEED, 0, "<strong>Ctrl</strong> : Pick up seed"},
        {CONTEXT_CARRYING_SEED, HINT_LOADS, "<strong>Ctrl</strong> : Load seed into spacetruck"},
        {CONTEXT_WHEAT_PLANT, 0, "<strong>Alt</strong> : Harvest wheat"},
        {CONTEXT_TREE, 0, "<strong>Alt</strong> : Harvest lumber"},
        {CONTEXT_SPACETRUCK, 0, "<strong>Space</strong> : Enter spacetruck"},
        {CONTEXT_SPACETRUCK, HINT_PULLS_OUT, "<strong>Space</strong> : Pull spacetruck out of ditch"},
        {CONTEXT_HOUSE, 0, "<strong>Space</strong> : Visit wife"},
        {CONTEXT_IN_SPACETRUCK, HINT_THRUSTS, "<strong>Up</strong> : Thrust forwards"},
        {CONTEXT_IN_SPACETRUCK, HINT_THRUSTS | HINT_TURNS,
         "<strong>Up</strong> : Thrust forwards<br /><strong>Left</strong> : Turn left<br /><strong>Right</strong> : "
         "Turn right"},
        {CONTEXT_IN_SPACETRUCK, HINT_THRUSTS | HINT_TURNS | HINT_CARGO,
         "<strong>Up</strong> : Thrust forwards<br /><strong>Left</strong> : Turn left<br /><strong>Right</strong> : "
         "Turn "
         "right<br /><strong>Ctrl</strong> : Unload cargo"},
        {CONTEXT_IN_SPACETRUCK, HINT_OUT_OF_FUEL | HINT_CARGO,
         "<strong>Ctrl</strong> : Unload cargo<br /><strong>Out of Fuel</strong> : Panic!"},
        {static_cast<HintContext>(16), 0, ""},
        {static_cast<HintContext>(-1), 0, ""},
    };
    // One guide serves all the rows, so every call has to replace the text of the row before. This
    // matters for context 16, which follows a row with two hints and must leave nothing behind. No
    // StartGame is needed, as the hints do not depend on the history.
    Guide guide;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.context) + "/" + std::to_string(c.bits));
        guide.ShowActions(c.context, c.bits);
        EXPECT_STREQ(guide.GetContextHelpText().CString(), c.expected);
    }
}

// The lists are shared by every guide, so making many games (each one makes a guide) must
// not add to them.
TEST_F(GuideTest, TheHintListsAreFilledOnce)
{
    // These are entries in the lists, not lines on screen. The list with six is the one for
    // carried wood: drop, load, build fence, build house, repair and refuel, of which two show at
    // a time.
    const int expected[ContextHelp::LIST_COUNT] = {0, 1, 3, 1, 3, 1, 6, 2, 1, 1, 2, 1, 1, 2, 1, 5};
    for (int game = 0; game < 5; ++game) {
        // Making the guide is the whole point of this line. If the constructor added to the shared
        // lists, the list with six entries would hold twelve in the second round.
        Guide guide;
        for (int list = 0; list < ContextHelp::LIST_COUNT; ++list) {
            EXPECT_EQ(Guide::GetHints(static_cast<HintContext>(list)).GetEntryCount(), expected[list])
                << "list " << list << ", game " << game;
        }
    }
}

// --- Tips, limits and timers -----------------------------------------------------------------

TEST_F(GuideTest, AskingWhileATipShowsQueuesIt)
{
    Guide guide;
    StartGame(guide);
    guide.ShowTip(TIP_INTRODUCTION);
    guide.ShowTip(TIP_CARRYING);
    guide.ShowTip(TIP_CARRYING);      // already waiting: nothing changes
    guide.ShowTip(TIP_INTRODUCTION);  // the current tip: refused
    // The second request for the waiting tip left a single entry, and the refused introduction
    // neither joined the queue nor raised its count.
    ASSERT_EQ(guide.GetWaitingTips(), std::deque<Tip>({TIP_CARRYING}));
    EXPECT_EQ(guide.GetShowCount(TIP_INTRODUCTION), 1);

    // 9.9 s leaves about 0.075 s of the introduction, so the next 0.1 s overshoots by 0.025 s.
    guide.Update(9.9f);
    EXPECT_EQ(guide.GetCurrentTip(), 0);
    guide.Update(0.1f);  // past 9.975 s: tip 3 shows in the update that ends tip 0
    EXPECT_EQ(guide.GetCurrentTip(), 3);
    EXPECT_TRUE(guide.GetWaitingTips().empty());
    // The next tip gets its full 6 s for 80 characters. The 0.025 s by which the last update
    // overshot is not taken off it.
    EXPECT_FLOAT_EQ(guide.GetDisplayTime(), 80.0f * 0.075f);
    // A backwards search from position 0 tests that the tooltip starts with this heading. The page
    // is #4 because tip numbers start at 0.
    EXPECT_EQ(std::string(guide.GetTooltipText().CString())
                  .rfind("Prairie Settler Guide, page #4: <strong>Carrying</strong>", 0),
              0u);

    Expire(guide);  // nothing waits: the tooltip empties and no tip is current
    EXPECT_EQ(guide.GetCurrentTip(), Guide::NO_TIP);
    EXPECT_EQ(guide.GetDisplayTime(), 0.0f);
    EXPECT_STREQ(guide.GetTooltipText().CString(), "");
}

// Covers the limit at its three gates: asking through ShowTip, showing directly through
// DisplayTip, and taking a tip from the queue.
TEST_F(GuideTest, ATipShowsAtMostItsMaximum)
{
    Guide guide;
    StartGame(guide);
    guide.ShowTip(TIP_WOOD);
    // The first showing has to end before the second request. Otherwise the request would be
    // refused because the tip is on display, and the limit would not be tested.
    Expire(guide);
    guide.ShowTip(TIP_WOOD);  // the settler picks up wood again: already shown
    EXPECT_EQ(guide.GetCurrentTip(), Guide::NO_TIP);
    EXPECT_EQ(guide.GetShowCount(TIP_WOOD), 1);
    EXPECT_FALSE(guide.DisplayTip(TIP_WOOD));

    // Queued tips that may no longer show are dropped when their turn comes.
    guide.ShowTip(TIP_WHEAT);
    guide.ShowTip(TIP_MEAT);
    guide.ShowTip(TIP_MOVING_COWS);
    // The wheat tip found the display free and shows, so just the two tips after it wait.
    EXPECT_EQ(guide.GetWaitingTips(), std::deque<Tip>({TIP_MEAT, TIP_MOVING_COWS}));
    // DisplayTip does not go through the queue, so the meat tip is now on display and still at the
    // head of the queue, with its single showing used up.
    guide.DisplayTip(TIP_MEAT);  // shown by other means while it waits
    Expire(guide);
    // When the display runs out, the meat tip is dropped from the queue and tip 9, moving cows,
    // shows in the same update. Its turn does not cost an update with an empty tooltip.
    EXPECT_EQ(guide.GetCurrentTip(), 9);
    EXPECT_EQ(guide.GetShowCount(TIP_MEAT), 1);
}

TEST_F(GuideTest, TheDisplayTimeRunsOutExactlyAtZero)
{
    Guide guide;
    StartGame(guide);
    guide.ShowTip(TIP_STARVING);  // 39 characters: 2.925 s
    EXPECT_FLOAT_EQ(guide.GetDisplayTime(), 2.925f);
    guide.Update(1.0f);
    EXPECT_FLOAT_EQ(guide.GetDisplayTime(), 1.925f);
    EXPECT_EQ(guide.GetCurrentTip(), 20);
    // Taking a float from itself gives exactly 0, so this step tests the boundary without
    // rounding: a remaining time of 0 already ends the tip.
    guide.Update(guide.GetDisplayTime());
    EXPECT_EQ(guide.GetCurrentTip(), Guide::NO_TIP);

    // With nothing on display an update leaves the tooltip alone.
    String before = guide.GetTooltipText();
    guide.Update(100.0f);
    EXPECT_EQ(guide.GetDisplayTime(), 0.0f);
    EXPECT_EQ(guide.GetTooltipText(), before);

    // A step far beyond the time ends the tip just the same.
    guide.ShowTip(TIP_COWS);
    // The remaining time is set to 0 and not left negative, as the check on GetDisplayTime() below
    // shows.
    guide.Update(1000.0f);
    EXPECT_EQ(guide.GetCurrentTip(), Guide::NO_TIP);
    EXPECT_EQ(guide.GetDisplayTime(), 0.0f);
}

// Death is the one tip that does not wait for the display. Its showing also closes the guide for
// the rest of the game, while its count in the history does not stop the next game from showing
// it.
TEST_F(GuideTest, DeathInterruptsAndEndsTheTips)
{
    Guide guide;
    StartGame(guide);
    guide.ShowTip(TIP_INTRODUCTION);
    guide.ShowTip(TIP_CARRYING);
    guide.ShowTip(TIP_DEATH);  // shows at once over the introduction
    EXPECT_EQ(guide.GetCurrentTip(), 21);
    EXPECT_TRUE(guide.IsDeathShown());
    // The interrupted introduction is not put back into the queue; the tip that was waiting stays
    // where it is for now.
    EXPECT_EQ(guide.GetWaitingTips(), std::deque<Tip>({TIP_CARRYING}));
    guide.ShowTip(TIP_WHEAT_PLANTS);  // queued behind the death tip...
    guide.ShowTip(TIP_DEATH);         // ...which shows once a game
    EXPECT_EQ(guide.GetShowCount(TIP_DEATH), 1);
    Expire(guide);  // ...and neither waiting tip shows after it
    EXPECT_EQ(guide.GetCurrentTip(), Guide::NO_TIP);
    // The end of the death tip empties the queue without showing what was in it, so neither
    // waiting tip gets a count.
    EXPECT_TRUE(guide.GetWaitingTips().empty());
    EXPECT_EQ(guide.GetShowCount(TIP_CARRYING), 0);
    guide.ShowTip(TIP_WOOD);  // nor one asked for later
    EXPECT_EQ(guide.GetCurrentTip(), Guide::NO_TIP);
    EXPECT_EQ(guide.GetShowCount(TIP_WOOD), 0);

    // The next game shows the death tip again: it has no limit.
    Guide next;
    StartGame(next);
    // The count of 1 comes from the file, yet the request below succeeds. What holds death to one
    // showing a game is therefore the guide's own state, which starts afresh with each guide, and
    // not the count.
    EXPECT_EQ(next.GetShowCount(TIP_DEATH), 1);
    next.ShowTip(TIP_DEATH);
    EXPECT_EQ(next.GetCurrentTip(), 21);
    // The introduction counts as shown although death cut it short. The carrying tip has no entry,
    // since it was queued but never displayed.
    EXPECT_EQ(ReadHistory(), "0:1;\n21:2;\n");
}

TEST_F(GuideTest, TheToDoStageMovesForwardWithTheTips)
{
    // The cases share one user folder, so tips shown in an earlier case have used up their showing
    // by the next. In the second case TIP_HOME no longer shows but still moves the stage, and the
    // expected stages hold because asking is enough.
    struct Case
    {
        const char* name;
        // The order matters. With the child's birth first the stage is already 3, and the two
        // house tips, which stand for stages 1 and 2, cannot pull it back.
        std::vector<Tip> tips;  // asked for in order, an update after each
        int stage;
    };
    const Case cases[] = {
        {"the house", {TIP_HOME}, 1},
        {"the house, then the wife", {TIP_HOME, TIP_HOME_COMPLETE}, 2},
        {"stages only move forward", {TIP_CHILD_BORN, TIP_HOME, TIP_HOME_COMPLETE}, 3},
        {"a child grown up", {TIP_HOME, TIP_HOME_COMPLETE, TIP_CHILD_BORN, TIP_CHILD_GROWN}, 4},
        {"death clears the list", {TIP_HOME, TIP_HOME_COMPLETE, TIP_DEATH}, 0},
        {"after death the list starts again", {TIP_HOME, TIP_DEATH, TIP_HOME_COMPLETE}, 2},
        {"other tips leave it alone", {TIP_INTRODUCTION, TIP_CARRYING, TIP_SPACETRUCK, TIP_HUNGRY}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Guide guide;
        StartGame(guide);
        for (Tip tip : c.tips) {
            guide.ShowTip(tip);
            // An update of no length writes the requested stage without using up any display time.
            // Later tips of a case may still be waiting at the end, which does not affect the
            // stage.
            guide.Update(0.0f);
        }
        EXPECT_EQ(guide.GetShownStage(), c.stage);
        // Where the stage never moved nothing was written, and the kept text is empty, just as
        // BuildToDoText gives for no status and stage 0.
        EXPECT_STREQ(guide.GetToDoText().CString(), Guide::BuildToDoText(STATUS_NONE, c.stage).CString());
    }
}

TEST_F(GuideTest, AToDoStageMovesEvenWhenItsTipMayNotShow)
{
    WriteHistory("0:1;\n11:1;\n");  // the house was seen in an earlier game
    Guide guide;
    StartGame(guide);
    guide.ShowTip(TIP_INTRODUCTION);
    EXPECT_EQ(guide.GetCurrentTip(), Guide::NO_TIP);  // the introduction shows in a first game only
    guide.ShowTip(TIP_HOME);
    EXPECT_EQ(guide.GetCurrentTip(), Guide::NO_TIP);
    // The request and what has been written are kept apart: GetRequestedStage() changes at once,
    // GetShownStage() and the text follow in Update().
    EXPECT_EQ(guide.GetRequestedStage(), 1);
    EXPECT_FALSE(guide.HasWrittenToDo());  // until the next update
    guide.Update(0.016f);
    EXPECT_STREQ(guide.GetToDoText().CString(), "<strong>To do today:</strong><br />Finish buildin' mah house.");
}

TEST_F(GuideTest, TheStatusLine)
{
    Guide guide;
    StartGame(guide);
    guide.Update(0.016f);
    // An update writes the to-do text when the status or the stage differs from what is shown. A
    // new guide starts with both at 0, so the first update has nothing to write.
    EXPECT_FALSE(guide.HasWrittenToDo());  // nothing changed: the document's own content stays

    guide.SetStatus(STATUS_HUNGRY);
    guide.ShowTip(TIP_HOME);
    // Both the status and the stage changed since the last update, and one update brings them into
    // the text together.
    guide.Update(0.016f);
    EXPECT_STREQ(guide.GetToDoText().CString(),
                 "<strong>To do today:</strong><br />Gonna eat me some food.<br/>Finish buildin' mah house.");
    guide.SetStatus(STATUS_STARVING);
    guide.Update(0.016f);
    EXPECT_STREQ(
        guide.GetToDoText().CString(),
        "<strong>To do today:</strong><br />Gotta get me some tucker, <strong>quick</strong>!<br/>Finish buildin' mah "
        "house.");
    // With the status cleared and the stage set back to 0 by death, the text becomes wholly empty.
    // The heading does not stay behind on its own.
    guide.SetStatus(STATUS_NONE);
    guide.ShowTip(TIP_DEATH);
    guide.Update(0.016f);
    EXPECT_STREQ(guide.GetToDoText().CString(), "");
    EXPECT_EQ(guide.GetShownStatus(), 0);
}

// Casts make numbers that no enumerator has. The guide must reject them before it uses them as an
// index, in the queries as well as in the requests.
TEST_F(GuideTest, NumbersOutsideTheTablesAreRefusedWithALine)
{
    KIV::Core::Testing::LogCapture log;
    Guide guide;
    StartGame(guide);
    // Tips run from 0 to 21, so 22 is the first number past the end; -1 tests the other side.
    guide.ShowTip(static_cast<Tip>(22));
    guide.ShowTip(static_cast<Tip>(-1));
    guide.SetStatus(static_cast<StatusLine>(3));
    EXPECT_FALSE(guide.DisplayTip(static_cast<Tip>(40)));
    EXPECT_EQ(guide.GetCurrentTip(), Guide::NO_TIP);
    EXPECT_EQ(guide.GetRequestedStatus(), 0);
    // Asking for the count of a tip that does not exist answers 0 instead of reading past the
    // counts.
    EXPECT_EQ(guide.GetShowCount(static_cast<Tip>(22)), 0);
    EXPECT_TRUE(log.Contains("Guide: there is no tip 22; ignored."));
    EXPECT_TRUE(log.Contains("Guide: there is no tip -1; ignored."));
    EXPECT_TRUE(log.Contains("Guide: there is no status line 3; ignored."));
}

// --- The tip history -------------------------------------------------------------------------

TEST_F(GuideTest, TheHistoryRoundTrip)
{
    {
        // This guide lives in its own block, so the second one starts as a later game would, with
        // nothing but the file to go by.
        Guide first;
        StartGame(first);
        first.ShowTip(TIP_INTRODUCTION);
        // The display has to be free for the house tip to show at once. If it merely waited it
        // would have no count and no entry in the file.
        Expire(first);
        first.ShowTip(TIP_HOME);
        EXPECT_EQ(ReadHistory(), "0:1;\n11:1;\n");
    }
    Guide second;
    EXPECT_EQ(second.GetShowCount(TIP_INTRODUCTION), 0);  // read when the elements are set
    StartGame(second);
    EXPECT_EQ(Counts(second), (std::map<int, int>{{0, 1}, {11, 1}}));
    second.ShowTip(TIP_CARRYING);
    // The new entry stands between the two old ones: the file is written anew as a whole, in the
    // order of the tip numbers, not appended to.
    EXPECT_EQ(ReadHistory(), "0:1;\n3:1;\n11:1;\n");
    EXPECT_FALSE(fs::exists(folder / "tip_history.txt.tmp"));
}

// Two kinds of damage are treated differently. A piece that cannot be read, or an entry that was
// cut off, costs just itself, while bytes that are not text or too large a size make the guide
// ignore the whole file.
TEST_F(GuideTest, WhatAHistoryFileGives)
{
    struct Case
    {
        const char* name;
        // A std::string with an explicit length where a case holds zero bytes; a plain literal
        // would end at the first of them.
        std::string bytes;
        std::map<int, int> counts;
        const char* logged;  // the one line's fragment, or null for none
    };
    // Line ends alone would be read as an empty history without a complaint, so the logged line
    // can come from nothing but the size, 70000 against the limit of 65536.
    const std::string big(70000, '\n');
    std::string limit = "3:1;";
    // Pads the one entry with line ends to exactly the limit, to show that a file of this size is
    // still read and that refusal starts one byte later.
    limit.resize(Guide::HISTORY_LIMIT, '\n');
    // In the first row "x" has no colon, 25 and -1 are no tips, 4:0 leaves no count, and 5:1:2 has
    // a colon too many, so 3:2 alone remains. The tip 4294967296 would become 0 if cut to 32 bits
    // and count as the introduction. A lone "1" at the end may be the start of 11, so it is not
    // taken as an entry.
    const Case cases[] = {
        {"the pieces the guide cannot read are skipped", "3:2;x;25:1;-1:4;4:0;5:1:2;", {{3, 2}}, nullptr},
        {"an empty file", "", {}, nullptr},
        {"blanks and line ends around the numbers", " 3 : 2 ;\r\n 7:1;\n", {{3, 2}, {7, 1}}, nullptr},
        {"the death tip counts too", "21:5;", {{21, 5}}, nullptr},
        {"a later line for a tip wins", "2:1;2:4;", {{2, 4}}, nullptr},
        {"numbers read as atoi reads them", "+7:3;8:2x;", {{7, 3}, {8, 2}}, nullptr},
        {"a count beyond int is skipped, not wrapped", "3:99999999999999999999;4:1;", {{4, 1}}, nullptr},
        {"a tip beyond int is skipped", "4294967296:1;", {}, nullptr},
        {"exactly the size limit", limit, {{3, 1}}, nullptr},
        // A cut file loses only the entry it was cut in.
        {"cut off after a colon", "0:1;\n11:", {{0, 1}}, "ends in the middle of an entry"},
        {"cut off inside a tip's number", "0:1;\n1", {{0, 1}}, "ends in the middle of an entry"},
        {"cut off inside a count", "0:1;\n3:2;\n11:1", {{0, 1}, {3, 2}}, "ends in the middle of an entry"},
        {"cut off in the first entry", "0:", {}, "ends in the middle of an entry"},
        {"cut off after blanks", "0:1;\n4:1;\n  7", {{0, 1}, {4, 1}}, "ends in the middle of an entry"},
        {"only the last line end missing", "0:1;\n3:1;", {{0, 1}, {3, 1}}, nullptr},
        {"binary bytes", std::string("\x00\x01\xff\xfe", 4), {}, "holds bytes that are not text"},
        {"a zero byte among good lines", std::string("0:1;\n\0\n3:1;\n", 12), {}, "holds bytes that are not text"},
        {"larger than a history can be", big, {}, "more than the 65536 a tip history can be"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteHistory(c.bytes);
        // The capture must exist before the guide reads the file in StartGame, and a new one for
        // each case keeps the line counts apart.
        KIV::Core::Testing::LogCapture log;
        Guide guide;
        StartGame(guide);
        EXPECT_EQ(Counts(guide), c.counts);
        if (c.logged) {
            // Exactly one line per refused or damaged file, giving both the reason and the file's
            // name.
            EXPECT_EQ(CountGuideLines(log), 1);
            EXPECT_TRUE(log.Contains(c.logged)) << (log.lines.empty() ? std::string() : log.lines.front().text);
            EXPECT_TRUE(log.Contains("tip_history.txt"));
        } else {
            EXPECT_EQ(CountGuideLines(log), 0);
        }
    }
}

TEST_F(GuideTest, AnIgnoredHistoryIsReplacedAtTheNextTip)
{
    WriteHistory(std::string("0:1;\n\xff\xff", 7));
    Guide guide;
    StartGame(guide);
    // The entry "0:1;" is well formed but is lost along with the rest, because bytes that are not
    // text discredit the whole file. The introduction may therefore show again.
    EXPECT_EQ(guide.GetShowCount(TIP_INTRODUCTION), 0);
    guide.ShowTip(TIP_INTRODUCTION);  // every tip shows again
    EXPECT_EQ(guide.GetCurrentTip(), 0);
    EXPECT_EQ(ReadHistory(), "0:1;\n");
}

TEST_F(GuideTest, TheHistoryIsReplacedThroughATemporaryFile)
{
    WriteHistory("4:1;\n");
    // A leftover temporary file must neither stop the next write nor end up in the history; it is
    // overwritten and then renamed.
    std::ofstream(folder / "tip_history.txt.tmp") << "left by a crash";
    Guide guide;
    StartGame(guide);
    guide.ShowTip(TIP_WHEAT_PLANTS);
    EXPECT_EQ(ReadHistory(), "4:1;\n5:1;\n");
    EXPECT_FALSE(fs::exists(folder / "tip_history.txt.tmp"));

    // When the temporary file cannot be made the old history stays whole: one line is logged,
    // however many tips follow. Here the folder is moved away while they show.
    const fs::path kept = folder.parent_path();  // the folder's name ends in "/"
    // Appending to the path with its trailing slash would name an entry inside the folder itself,
    // and a folder cannot be moved into itself. parent_path() has removed that slash.
    const fs::path away = fs::path(kept).concat(".away");
    fs::rename(kept, away);
    KIV::Core::Testing::LogCapture log;
    // The tip on display has to end before each new request. Otherwise the wood and wheat tips
    // would just queue, and no write would be tried.
    Expire(guide);
    guide.ShowTip(TIP_WOOD);
    Expire(guide);
    guide.ShowTip(TIP_WHEAT);
    // The folder goes back before ReadHistory(), which would otherwise find no file and return an
    // empty string.
    fs::rename(away, kept);
    EXPECT_EQ(guide.GetShowCount(TIP_WHEAT), 1);  // the tips still show
    EXPECT_EQ(ReadHistory(), "4:1;\n5:1;\n");
    // Two tips were shown and two writes failed, but the guide complained once.
    EXPECT_EQ(CountGuideLines(log), 1);
    EXPECT_TRUE(log.Contains("Guide: cannot replace")) << (log.lines.empty() ? std::string() : log.lines.front().text);
    EXPECT_TRUE(log.Contains("tip_history.txt.tmp"));
}

TEST_F(GuideTest, AReplacementThatFailsLeavesNoTemporaryFile)
{
    // Here the temporary file can be written and it is the rename that fails, since a file cannot
    // take the place of a folder. The guide then has to remove the temporary file itself.
    fs::create_directory(HistoryPath());  // something that a file cannot be renamed over
    KIV::Core::Testing::LogCapture log;
    Guide guide;
    StartGame(guide);  // a folder where the file should be opens as nothing: no counts, no line
    EXPECT_EQ(CountGuideLines(log), 0);
    guide.ShowTip(TIP_INTRODUCTION);
    EXPECT_EQ(guide.GetCurrentTip(), 0);
    EXPECT_FALSE(fs::exists(folder / "tip_history.txt.tmp"));
    EXPECT_TRUE(fs::is_directory(HistoryPath()));
    EXPECT_TRUE(log.Contains("Guide: cannot replace"));
}

// "file:///" + folder would be parsed: "?" starts a query, "@" a login, "/.." is folded away,
// "#" is just a character. The guide builds its URL part by part instead.
TEST_F(GuideTest, FolderPathsAreTakenAsTheyStand)
{
    const std::vector<std::string> names = {"we@ird", "what?now=1&x", "hash#tag", "per%20cent", "sp ace"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // Every name gets a data home of its own and so starts without a history, which is why the
        // same tip can show in each round.
        UseDataHome(temporary.Path() / name);
        ASSERT_TRUE(fs::is_directory(folder));
        {
            Guide guide;
            StartGame(guide);
            guide.ShowTip(TIP_FENCES);
        }
        // The file is read back through the plain path, without the guide's URL, so it must lie in
        // exactly this folder and not in one whose name was cut or decoded.
        EXPECT_EQ(ReadHistory(), "2:1;\n");
        // A second guide checks the reading side: it has to build the same path to find the count.
        Guide again;
        StartGame(again);
        EXPECT_EQ(again.GetShowCount(TIP_FENCES), 1);
    }
}

TEST_F(GuideTest, ADotDotBehindALinkIsLeftToTheFileSystem)
{
    // link -> real/inner, so link/.. is real, where folding the text would give the root.
    fs::create_directories(temporary.Path() / "real" / "inner");
    fs::create_directory_symlink(temporary.Path() / "real" / "inner", temporary.Path() / "link");
    // The file system follows the link first and then goes up, which gives "real". Striking out
    // "link/.." in the text would give the temporary folder itself, and the last check makes sure
    // that nothing was created there.
    UseDataHome(temporary.Path() / "link" / "..");
    ASSERT_TRUE(fs::is_directory(temporary.Path() / "real" / "PrairieSettler"));
    Guide guide;
    StartGame(guide);
    guide.ShowTip(TIP_COWS);
    EXPECT_TRUE(fs::exists(temporary.Path() / "real" / "PrairieSettler" / "tip_history.txt"));
    EXPECT_FALSE(fs::exists(temporary.Path() / "PrairieSettler"));
}

// The guide must work without a history when it cannot name the file. One line has to do for the
// reading and for both writes that follow.
TEST_F(GuideTest, FoldersThatCannotHoldTheHistoryAreRefusedWithOneLine)
{
    struct Case
    {
        const char* name;
        fs::path dataHome;
        const char* logged;
    };
    fs::path deep = temporary.Path();
    // Each round adds 201 characters, a separator and 200 letters. From a path of 30 characters,
    // 21 rounds give 4251. Short pieces make the path as a whole too long and not one of its
    // names.
    while (deep.string().size() < 4200) {
        deep /= std::string(200, 'd');
    }
    const Case cases[] = {
        {"a bar, which file names read as a drive's colon", temporary.Path() / "c|", "holds a \"|\""},
        {"longer than a file name can be", deep, "more than a file name can be here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseDataHome(c.dataHome);
        KIV::Core::Testing::LogCapture log;
        Guide guide;
        StartGame(guide);
        guide.ShowTip(TIP_INTRODUCTION);
        // Frees the display so that the second tip shows at once and a second write is due;
        // without it the single logged line would prove less.
        Expire(guide);
        guide.ShowTip(TIP_COWS);
        EXPECT_EQ(guide.GetShowCount(TIP_COWS), 1);  // the tips show regardless
        EXPECT_EQ(CountGuideLines(log), 1);
        EXPECT_TRUE(log.Contains(c.logged)) << (log.lines.empty() ? std::string() : log.lines.front().text);
    }
}

// --- With the document's elements ------------------------------------------------------------

class GuideElements : public RELPRSTTesting::GameFixture
{
protected:
    // Looks the element up anew on each call and gives null once it has left the document.
    // LoadDocument() must have succeeded first, as the document pointer is null until then.
    Pelvar::Core::Element* Find(const char* id) { return document->GetElementById(String(id)); }

    void LoadDocument()
    {
        // The to-do element starts with content of its own, so that a test can tell an untouched
        // element from one the guide has written to.
        WriteDocument("guided", "<pml><body id=\"guided\"><div id=\"tooltip\"></div><div id=\"context_help\"></div>"
                                "<div id=\"to_do\"><p>Planned</p></div></body></pml>");
        ASSERT_TRUE(EventManager::LoadDocument(String("guided"), false));
        document = context->GetDocument(String("guided"));
        ASSERT_NE(document, nullptr);
    }

    Pelvar::Core::ElementDocument* document = nullptr;
};

TEST_F(GuideElements, TheTextsGoIntoTheElements)
{
    LoadDocument();
    Guide guide;
    ASSERT_TRUE(guide.SetElements(Find("tooltip"), Find("context_help"), Find("to_do")));
    guide.Update(0.016f);
    // The update above changed neither status nor stage, so the guide must not replace the planned
    // text with an empty one.
    EXPECT_STREQ(Find("to_do")->GetInnerPML().CString(), "<p>Planned</p>");  // the document's own, until a change

    guide.ShowTip(TIP_HOME);
    guide.ShowActions(CONTEXT_CARRYING_WOOD, HINT_BUILDS_HOUSE);
    guide.Update(0.016f);
    const std::string tooltip = Find("tooltip")->GetInnerPML().CString();
    // Page 12 is tip 11. Looking for fragments without tags keeps the check independent of how an
    // element writes its markup back.
    EXPECT_NE(tooltip.find("Prairie Settler Guide, page #12: "), std::string::npos) << tooltip;
    EXPECT_NE(tooltip.find("Welcome to your home!"), std::string::npos) << tooltip;
    const std::string hints = Find("context_help")->GetInnerPML().CString();
    EXPECT_NE(hints.find("Drop wood"), std::string::npos) << hints;
    EXPECT_NE(hints.find("Build house"), std::string::npos) << hints;
    const std::string toDo = Find("to_do")->GetInnerPML().CString();
    EXPECT_NE(toDo.find("To do today:"), std::string::npos) << toDo;
    EXPECT_NE(toDo.find("Finish buildin' mah house."), std::string::npos) << toDo;

    // Far beyond the 3.9 s of the house tip's 52 characters, so the tooltip is emptied.
    guide.Update(100.0f);
    guide.ShowActions(CONTEXT_NONE, 0);
    // An empty text must leave no child at all behind, not even an empty text node.
    EXPECT_EQ(Find("tooltip")->GetNumChildren(), 0);
    EXPECT_EQ(Find("context_help")->GetNumChildren(), 0);
    // The history has the house tip alone, since this guide was never asked for the introduction.
    EXPECT_EQ(ReadUserFile("tip_history.txt"), "11:1;\n");
}

TEST_F(GuideElements, TheGuideHoldsItsElements)
{
    LoadDocument();
    // A raw pointer kept by the test, which holds no reference itself. It stays usable after the
    // removal below because the guide holds the element, and must not be used once the guide lets
    // go.
    Pelvar::Core::Element* tooltip = Find("tooltip");
    {
        Guide guide;
        guide.SetElements(tooltip, nullptr, nullptr);
        // The element leaves the document while the guide still writes to it.
        tooltip->GetParentNode()->RemoveChild(tooltip);
        // Writes the tip into an element that no longer has a parent. Without the guide's own
        // reference this would write to an element that may already be destroyed.
        guide.ShowTip(TIP_INTRODUCTION);
        EXPECT_EQ(guide.GetCurrentTip(), 0);
        guide.SetElements(nullptr, nullptr, nullptr);  // lets go of it
        // After letting go, an update must manage without a tooltip element, even one long enough
        // to end any tip.
        guide.Update(100.0f);
    }
    EXPECT_EQ(Find("tooltip"), nullptr);
}
