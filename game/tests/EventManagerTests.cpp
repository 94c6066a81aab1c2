/*
 * Runs EventManager inside the fixture's UI context and judges it by what changes: which documents
 * are open, where the focus is, whether the application is paused and what the profile holds. The
 * fixture writes two small documents before each test, and tests of command lists load "panel" and
 * hand their list to Run, which wraps it in an event from that document. Other tests press keys in
 * the context, or call EventManager directly to load documents, read keys and show message boxes.
 * The pause flag is static and open documents add up, so a test that goes through several cases
 * has to reset both between them.
 */
#include "game/ui/EventManager.h"

#include "game/Application.h"
#include "game/score/ScoreStatistics.h"
#include "game/tests/GameTestHost.h"

#include "core/tests/LogCapture.h"
#include "pelvar/controls/ElementFormControlInput.h"
#include "pelvar/core/Element.h"
#include "pelvar/core/Event.h"

using KIV::Core::String;
using Pelvar::Core::ElementDocument;

namespace
{

// The order of the controls matters to the focus test: "first" takes the focus on arrival and
// "push" is the stop reached by wrapping backwards. The "pause" on "first" gives a click a visible
// effect, and "push" is an input that is not a text field.
const char* const PANEL = R"(<pml><body id="panel">
    <button id="first" onclick="pause">First</button>
    <button id="second">Second</button>
    <input id="name_field" type="text"/>
    <input id="push" type="button" value="Go"/>
</body></pml>)";

const char* const OPTIONS = R"(<pml><body id="options"><p>Options</p></body></pml>)";

class EventManagerTest : public RELPRSTTesting::GameFixture
{
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        // Documents are loaded by file name but looked up in the context by body id, so each is
        // written under a name equal to its id.
        WriteDocument("panel", PANEL);
        WriteDocument("options", OPTIONS);
    }

    // Runs the commands as the listener of an event on the element (the document itself when
    // no id is given) would.
    void Run(const char* commands, const char* elementId = nullptr)
    {
        ElementDocument* panel = context->GetDocument(String("panel"));
        // A failed ASSERT leaves only Run, not the test that called it, so the caller's later
        // checks still execute.
        ASSERT_NE(panel, nullptr);
        Pelvar::Core::Element* target = elementId ? panel->GetElementById(String(elementId)) : panel;
        ASSERT_NE(target, nullptr);
        KIV::Core::Dictionary parameters;
        Pelvar::Core::Event event(target, String("click"), parameters, true);
        // The event is handed straight to the command parser and never dispatched, so an onclick
        // on the target does not run as well.
        EventManager::ProcessCommands(event, String(commands));
    }
};

}

TEST_F(EventManagerTest, UsageExample)
{
    // The start-up path: the main menu comes up focused and brings the in-game backdrop.
    ASSERT_TRUE(EventManager::LoadDocument("main_menu", true));
    ElementDocument* menu = context->GetDocument(String("main_menu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->IsShown());
    EXPECT_TRUE(IsOpen("bg_game"));  // its onload ran "bg_show"

    // "Change settler" goes to the profile document and closes the menu.
    menu->GetElementById(String("rename"))->Click();
    EXPECT_FALSE(IsOpen("main_menu"));
    EXPECT_TRUE(IsOpen("new_profile"));
}

TEST_F(EventManagerTest, Commands)
{
    struct Case
    {
        const char* name;
        const char* commands;
        bool panelOpen;
        bool optionsOpen;
        bool paused;
    };
    // Each row starts with "panel" open, "options" closed and nothing paused. In "pause;;goto
    // options" the pause runs, the empty entry stops the list and the goto is never reached, hence
    // true, false, true. A blank after a separator is harmless: "pause; unpause" ends unpaused.
    const Case cases[] = {
        {"goto opens the document and closes the event's own", "goto options", false, true, false},
        {"load opens it on top and closes nothing", "load options", true, true, false},
        {"a document that does not load keeps the current one", "goto missing", true, false, false},
        {"every command of the list runs", "pause;goto options", false, true, true},
        {"an empty command ends the list", "pause;;goto options", true, false, true},
        {"a trailing separator adds nothing", "pause;", true, false, true},
        {"two blanks leave an empty name, which loads nothing", "goto  options", true, false, false},
        {"words are compared exactly", "Goto options", true, false, false},
        {"extra words are ignored", "goto options now please", false, true, false},
        {"unknown words do nothing", "jump; dance options", true, false, false},
        {"goto without a name does nothing", "goto", true, false, false},
        {"close without a name closes the event's document", "close", false, false, false},
        {"close with a name closes that document", "load options; close options", true, false, false},
        {"close of a document that is not open does nothing", "close nowhere", true, false, false},
        {"pause then unpause", "pause; unpause", true, false, false},
        {"a name may not climb out of data/", "goto ../data/options", true, false, false},
        {"a name may not name a folder", "load data/options", true, false, false},
        {"a name may not carry its extension", "load options.pml", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(EventManager::LoadDocument("panel", true));
        Application::SetPaused(false);
        Run(c.commands);
        EXPECT_EQ(IsOpen("panel"), c.panelOpen);
        EXPECT_EQ(IsOpen("options"), c.optionsOpen);
        EXPECT_EQ(Application::IsPaused(), c.paused);
        // The same document can be open more than once, so a panel left over from one row would
        // still count as open after the next row's "goto" closed its own.
        context->UnloadAllDocuments();
    }
}

TEST_F(EventManagerTest, TheInGameBackdropOpensOnceAndCloses)
{
    ASSERT_TRUE(EventManager::LoadDocument("panel", true));
    Run("bg_show; bg_show");
    // Counting is needed here, because a check for being open cannot tell one backdrop from two.
    EXPECT_EQ(CountDocuments("bg_game"), 1);
    EXPECT_TRUE(IsOpen("panel"));
    Run("bg_hide");
    EXPECT_EQ(CountDocuments("bg_game"), 0);
    Run("bg_hide");  // nothing to close
    EXPECT_EQ(CountDocuments("bg_game"), 0);
}

TEST_F(EventManagerTest, ClickRunsTheElementsOwnCommands)
{
    ASSERT_TRUE(EventManager::LoadDocument("panel", true));
    Run("click first");
    EXPECT_TRUE(Application::IsPaused());
    // The flag is cleared so that the unknown id below is judged by its own effect and not by the
    // first click's.
    Application::SetPaused(false);
    Run("click nobody");
    EXPECT_FALSE(Application::IsPaused());
}

TEST_F(EventManagerTest, SaveNameStoresTheTextFieldsValueInTheProfile)
{
    ASSERT_TRUE(EventManager::LoadDocument("panel", true));
    ElementDocument* panel = context->GetDocument(String("panel"));
    auto* field = dynamic_cast<Pelvar::Controls::ElementFormControlInput*>(panel->GetElementById(String("name_field")));
    ASSERT_NE(field, nullptr);
    field->SetValue(String("Ann Lee"));

    Run("savename name_field");
    EXPECT_STREQ(ScoreStatistics::GetPlayerName().CString(), "Ann Lee");
    EXPECT_EQ(ReadUserFile("profile.txt"), "Ann Lee");

    // A push button is an input too, but it holds no name.
    Run("savename push");
    // "second" is a button element and not an input, and the bare command names no element. The
    // checks come after all three commands, so a value stored by any of them in place of "Ann Lee"
    // would show.
    Run("savename second");
    Run("savename");
    EXPECT_STREQ(ScoreStatistics::GetPlayerName().CString(), "Ann Lee");
    EXPECT_EQ(ReadUserFile("profile.txt"), "Ann Lee");
}

TEST_F(EventManagerTest, UpAndDownMoveTheFocusInAMenu)
{
    ASSERT_TRUE(EventManager::LoadDocument("panel", true));
    ElementDocument* panel = context->GetDocument(String("panel"));
    // Gives an empty string both when nothing has the focus and when the focused element has no
    // id.
    auto focused = [&]() {
        Pelvar::Core::Element* focus = context->GetFocusElement();
        return focus ? std::string(focus->GetId().CString()) : std::string();
    };
    EXPECT_EQ(focused(), "first");  // the first control holds the focus on arrival
    // Key 93 moves the focus forward through the controls and 91 moves it back.
    context->ProcessKeyDown(93, 0);
    EXPECT_EQ(focused(), "second");
    context->ProcessKeyDown(91, 0);
    EXPECT_EQ(focused(), "first");
    context->ProcessKeyDown(91, 0);  // wraps backwards to the last stop
    EXPECT_EQ(focused(), "push");
    context->ProcessKeyDown(92, 0);  // Right is not a menu key
    EXPECT_EQ(focused(), "push");

    // Without the listener the arrows move nothing.
    panel->RemoveEventListener(String("keydown"), &EventManager::instance, false);
    context->ProcessKeyDown(93, 0);
    EXPECT_EQ(focused(), "push");
}

TEST_F(EventManagerTest, KeyIdentifiers)
{
    // Generic, so that each row stores its value in the Variant under its own type: int, float or
    // String.
    auto variant = [](auto value) {
        KIV::Core::Variant out;
        out.Set(value);
        return out;
    };
    struct Case
    {
        const char* name;
        KIV::Core::Variant value;
        bool present;
        int expected;
    };
    // Floats lose their fraction and are not rounded: 92.9 gives 92, not 93, and -3.7 gives -3,
    // not -4. Unreadable text and a missing key both give 0, so a caller cannot tell them apart.
    const Case cases[] = {
        {"an integer", variant(92), true, 92},
        {"a float, truncated", variant(92.9f), true, 92},
        {"a negative float, toward zero", variant(-3.7f), true, -3},
        {"decimal text", variant(String("92")), true, 92},
        {"text that is no number", variant(String("Right")), true, 0},
        {"missing", KIV::Core::Variant(), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KIV::Core::Dictionary parameters;
        // The missing case leaves the parameter out entirely instead of storing an empty Variant
        // under its name.
        if (c.present) {
            parameters.Set(String("key_identifier"), c.value);
        }
        // No target is needed, since the key is read from the parameters alone.
        Pelvar::Core::Event event(nullptr, String("keydown"), parameters, true);
        EXPECT_EQ(EventManager::ReadKeyIdentifier(event), c.expected);
    }
}

TEST_F(EventManagerTest, MessageBoxes)
{
    EventManager::ShowMessage(String("Unable to contact server."), true);
    ElementDocument* box = context->GetDocument(String("popup"));
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(box->GetElementById(String("message"))->GetInnerPML().CString(), "Unable to contact server.");
    EXPECT_NE(box->GetElementById(String("button")), nullptr);

    // The next box replaces it; one that may not be closed has no button.
    EventManager::ShowMessage(String("Contacting server <em>...</em>"), false);
    EXPECT_EQ(CountDocuments("popup"), 1);
    // Fetched again because the earlier pointer belongs to the box that was just replaced.
    box = context->GetDocument(String("popup"));
    // The message is set as markup, so its em element survives; text passed to ShowMessage is not
    // escaped.
    EXPECT_STREQ(box->GetElementById(String("message"))->GetInnerPML().CString(), "Contacting server <em>...</em>");
    EXPECT_EQ(box->GetElementById(String("button")), nullptr);

    // The button of a closable box leads back to the main menu.
    EventManager::ShowMessage(String("Done."), true);
    context->GetDocument(String("popup"))->GetElementById(String("button"))->Click();
    EXPECT_EQ(CountDocuments("popup"), 0);
    EXPECT_TRUE(IsOpen("main_menu"));
}

TEST_F(EventManagerTest, ClosingPopupsClosesEveryOne)
{
    // Loaded directly, since ShowMessage replaces an open box and could not leave two. The file is
    // named "message" but its document's id is "popup", the name it is counted by.
    ASSERT_TRUE(EventManager::LoadDocument("message", false));
    ASSERT_TRUE(EventManager::LoadDocument("message", false));
    EXPECT_EQ(CountDocuments("popup"), 2);
    EventManager::ClosePopup();
    EXPECT_EQ(CountDocuments("popup"), 0);
}

TEST_F(EventManagerTest, ARefusedNameIsLogged)
{
    KIV::Core::Testing::LogCapture log;
    EXPECT_FALSE(EventManager::LoadDocument("../../etc/passwd", true));
    EXPECT_FALSE(EventManager::LoadDocument("", true));
    EXPECT_TRUE(log.Contains("Refused to load the document \"../../etc/passwd\": a document name holds only letters, "
                             "digits and \"_\"."));
    // An empty name contains no forbidden character, yet it is refused too.
    EXPECT_TRUE(log.Contains("Refused to load the document \"\""));
    EXPECT_EQ(context->GetNumDocuments(), 0);
}

TEST_F(EventManagerTest, AMissingDocumentFails)
{
    KIV::Core::Testing::LogCapture log;
    // This name passes the character check, so the failure comes from the loading itself, and it
    // must leave no document behind.
    EXPECT_FALSE(EventManager::LoadDocument("missing", true));
    EXPECT_EQ(context->GetNumDocuments(), 0);
}
