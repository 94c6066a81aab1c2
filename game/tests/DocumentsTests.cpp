// The game's own documents in data/: each loads cleanly, carries the ids and commands the
// game looks for, and the menus lead where they should.
#include "game/tests/GameTestHost.h"

#include "game/Application.h"
#include "game/score/ScoreStatistics.h"

#include "core/tests/LogCapture.h"
#include "pelvar/controls/ElementFormControlInput.h"
#include "pelvar/core/Element.h"
#include "pelvar/core/Event.h"
#include "pelvar/core/EventListener.h"
#include "system/OSKeyCode.h"

#include <functional>
#include <string>
#include <vector>

using KIV::Core::String;
using Pelvar::Core::ElementDocument;

namespace
{

class Documents : public RELPRSTTesting::GameFixture
{
protected:
    void Type(const std::string& text)
    {
        for (char c : text) {
            context->ProcessTextInput(static_cast<unsigned char>(c));
        }
    }

    void Press(int key) { context->ProcessKeyDown(key, 0); }

    // A press and release of the left button in the middle of the element.
    void ClickOn(Pelvar::Core::Element* element)
    {
        ClickAt(static_cast<int>(element->GetAbsoluteLeft() + element->GetClientWidth() / 2.0f),
                static_cast<int>(element->GetAbsoluteTop() + element->GetClientHeight() / 2.0f));
    }

    // The pointer moved onto the middle of the element (from a pixel beside the middle, so
    // that it moves even as the first report of where it is).
    void MoveOnto(Pelvar::Core::Element* element)
    {
        const int x = static_cast<int>(element->GetAbsoluteLeft() + element->GetClientWidth() / 2.0f);
        const int y = static_cast<int>(element->GetAbsoluteTop() + element->GetClientHeight() / 2.0f);
        context->ProcessMouseMove(x - 1, y, 0);
        context->ProcessMouseMove(x, y, 0);
    }

    void ClickAt(int x, int y)
    {
        context->ProcessMouseMove(x, y, 0);
        context->ProcessMouseButtonDown(0, 0);
        context->ProcessMouseButtonUp(0, 0);
    }

    std::string FocusId()
    {
        Pelvar::Core::Element* focus = context->GetFocusElement();
        return focus ? focus->GetId().CString() : "(none)";
    }

    Pelvar::Core::Element* Find(const char* documentId, const char* id)
    {
        ElementDocument* document = context->GetDocument(String(documentId));
        return document ? document->GetElementById(String(id)) : nullptr;
    }

    // The running game, as far as these tests need it: its document (opened unless it is),
    // with an id on the game element so the focus can be named.
    void StartGame()
    {
        if (!IsOpen("game")) {
            ASSERT_TRUE(EventManager::LoadDocument("game", true));
        }
        ElementDocument* game = context->GetDocument(String("game"));
        std::vector<Pelvar::Core::Element*> elements;
        game->GetElementsByTagName(elements, String("game"));
        ASSERT_EQ(elements.size(), 1u);
        elements[0]->SetId(String("world"));
        ASSERT_EQ(FocusId(), "world");
    }

    // The window's codes, which the game hands the context unchanged.
    static constexpr int KEY_UP = KIV::System::OSKeyCode::KeyUp;
    static constexpr int KEY_DOWN = KIV::System::OSKeyCode::KeyDown;
    static constexpr int KEY_ENTER = KIV::System::OSKeyCode::KeyEnter;
    static constexpr int KEY_ESCAPE = KIV::System::OSKeyCode::KeyEscape;
};

// Counts the key presses that reach an element.
class KeyCounter : public Pelvar::Core::EventListener
{
public:
    void ProcessEvent(Pelvar::Core::Event& event) override { presses += event == "keydown" ? 1 : 0; }
    int presses = 0;
};

}

TEST_F(Documents, UsageExample)
{
    // A first start: the star field, then the new profile.
    EventManager::LoadDocument("background", false);
    ASSERT_FALSE(Application::LoadProfile());
    ASSERT_TRUE(EventManager::LoadDocument("new_profile", true));

    // The name field has the focus: type, go down to the button, confirm.
    Type("Ann Lee");
    Press(KEY_DOWN);
    Press(KEY_ENTER);

    EXPECT_EQ(ReadUserFile("profile.txt"), "Ann Lee");
    EXPECT_STREQ(ScoreStatistics::GetPlayerName().CString(), "Ann Lee");
    EXPECT_FALSE(IsOpen("new_profile"));
    EXPECT_TRUE(IsOpen("main_menu"));
    EXPECT_TRUE(IsOpen("bg_game"));
    EXPECT_TRUE(IsOpen("background"));
}

TEST_F(Documents, EachLoadsWithTheIdsTheGameUses)
{
    struct Case
    {
        const char* name;
        const char* documentId;
        std::vector<const char*> ids;
    };
    const Case cases[] = {
        {"background", "background", {}},
        {"main_menu", "main_menu", {"play", "scores", "rename", "quit"}},
        {"new_profile", "new_profile", {"player_name", "begin"}},
        {"pause", "pause", {"resume", "leave"}},
        {"high_scores", "high_scores", {"scores", "back"}},
        {"bg_game", "bg_game", {}},
        {"message", "popup", {"message", "button"}},
        {"game", "game", {"to_do", "context_help", "tooltip", "child_counter", "child_counter_contents"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KIV::Core::Testing::LogCapture log;
        ASSERT_TRUE(EventManager::LoadDocument(String(c.name), false));
        ElementDocument* document = context->GetDocument(String(c.documentId));
        ASSERT_NE(document, nullptr);
        for (const char* id : c.ids) {
            EXPECT_NE(document->GetElementById(String(id)), nullptr) << id;
        }
        document->UpdateLayout();
        for (const KIV::Core::Testing::LoggedLine& line : log.lines) {
            // The star field's decorator belongs to the running program, not to this test.
            if (line.text.find("galaxy") == std::string::npos) {
                ADD_FAILURE() << "logged: " << line.text;
            }
        }
        context->UnloadAllDocuments();
    }
}

TEST_F(Documents, TheNameFieldTakesAWholeProfile)
{
    ASSERT_TRUE(EventManager::LoadDocument("new_profile", true));
    auto* field = dynamic_cast<Pelvar::Controls::ElementFormControlInput*>(
        context->GetDocument(String("new_profile"))->GetElementById(String("player_name")));
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->IsTextField());
    EXPECT_EQ(field->GetMaxLength(), 1024);
    EXPECT_EQ(context->GetFocusElement(), field);
}

TEST_F(Documents, ALongNameStaysInTheField)
{
    // Longer than the field is wide, with blanks it could break at: nothing of it is drawn
    // outside the field, the button below keeps its place, and the whole name is saved.
    const std::string name = "Relentless Prairie Settler of the Plains";
    ASSERT_TRUE(EventManager::LoadDocument("new_profile", true));
    ElementDocument* document = context->GetDocument(String("new_profile"));
    document->UpdateLayout();
    Pelvar::Core::Element* field = document->GetElementById(String("player_name"));
    Pelvar::Core::Element* begin = document->GetElementById(String("begin"));
    auto textOutsideTheField = [&]() {
        render.textured.clear();
        context->Render();
        std::vector<std::pair<float, float>> outside;
        for (const Pelvar::Core::Vector2f& p : render.textured) {
            if (p.x < field->GetAbsoluteLeft() || p.x > field->GetAbsoluteLeft() + field->GetClientWidth() ||
                p.y < field->GetAbsoluteTop() || p.y > field->GetAbsoluteTop() + field->GetClientHeight()) {
                outside.emplace_back(p.x, p.y);
            }
        }
        return outside;
    };
    const auto before = textOutsideTheField();
    const float beginTop = begin->GetAbsoluteTop();
    Type(name);
    document->UpdateLayout();
    EXPECT_EQ(textOutsideTheField(), before);
    EXPECT_EQ(begin->GetAbsoluteTop(), beginTop);
    Press(KEY_DOWN);
    Press(KEY_ENTER);
    EXPECT_EQ(ReadUserFile("profile.txt"), name);
}

TEST_F(Documents, TheGameDocumentOffersNoTabStop)
{
    // Up and Down steer the settler; a control here would take them as Tab.
    ASSERT_TRUE(EventManager::LoadDocument("game", true));
    ElementDocument* game = context->GetDocument(String("game"));
    std::vector<Pelvar::Core::Element*> pending{game};
    while (!pending.empty()) {
        Pelvar::Core::Element* element = pending.back();
        pending.pop_back();
        EXPECT_FALSE(element->IsTabStop()) << element->GetTagName().CString();
        for (int i = 0; i < element->GetNumChildren(); ++i) {
            pending.push_back(element->GetChild(i));
        }
    }
    // The first element drawn is the game: whatever is drawn before it would hide the world.
    Pelvar::Core::Element* first = nullptr;
    for (int i = 0; i < game->GetNumChildren() && !first; ++i) {
        if (!(game->GetChild(i)->GetTagName() == "#text")) {
            first = game->GetChild(i);
        }
    }
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetTagName().CString(), "game");
    EXPECT_FALSE(game->GetElementById(String("child_counter"))->IsVisible());
}

TEST_F(Documents, PauseResumes)
{
    ASSERT_TRUE(EventManager::LoadDocument("pause", true));
    EXPECT_TRUE(Application::IsPaused());
    context->GetDocument(String("pause"))->GetElementById(String("resume"))->Click();
    EXPECT_FALSE(Application::IsPaused());
    EXPECT_FALSE(IsOpen("pause"));
}

TEST_F(Documents, PauseLeadsBackToTheMenu)
{
    ASSERT_TRUE(EventManager::LoadDocument("game", true));
    ASSERT_TRUE(EventManager::LoadDocument("pause", true));
    context->GetDocument(String("pause"))->GetElementById(String("leave"))->Click();
    EXPECT_FALSE(Application::IsPaused());
    EXPECT_FALSE(IsOpen("pause"));
    EXPECT_FALSE(IsOpen("game"));
    EXPECT_TRUE(IsOpen("main_menu"));
    EXPECT_EQ(CountDocuments("bg_game"), 1);
}

TEST_F(Documents, PlayHidesTheBackdropBeforeTheGameStarts)
{
    ASSERT_TRUE(EventManager::LoadDocument("main_menu", true));
    ASSERT_TRUE(IsOpen("bg_game"));
    context->GetDocument(String("main_menu"))->GetElementById(String("play"))->Click();
    EXPECT_FALSE(IsOpen("bg_game"));
    EXPECT_FALSE(IsOpen("main_menu"));
    EXPECT_TRUE(IsOpen("game"));
}

TEST_F(Documents, MenusAreDrawnAboveTheBackdrops)
{
    EventManager::LoadDocument("background", false);
    ASSERT_TRUE(EventManager::LoadDocument("main_menu", true));
    EventManager::ShowMessage(String("Hello"), true);
    std::vector<std::string> order;
    for (int i = 0; i < context->GetNumDocuments(); ++i) {
        order.push_back(context->GetDocument(i)->GetId().CString());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"background", "bg_game", "main_menu", "popup"}));
}

TEST_F(Documents, PanelsAndControlsShareTheCentreLine)
{
    // Every panel, and every control in it, is centred on the screen's middle and as wide as
    // its neighbours, so that a message box over a menu lines up with it.
    struct Case
    {
        const char* name;
        const char* documentId;
        const char* panelId;  // null: the body is the panel
        std::vector<const char*> controls;
    };
    const Case cases[] = {
        {"main_menu", "main_menu", nullptr, {"play", "scores", "rename", "quit"}},
        {"new_profile", "new_profile", nullptr, {"player_name", "begin"}},
        {"pause", "pause", "panel", {"resume", "leave"}},
        {"high_scores", "high_scores", nullptr, {"scores", "back"}},
        {"message", "popup", nullptr, {"button"}},
    };
    const float middle = 512.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(EventManager::LoadDocument(String(c.name), true));
        ElementDocument* document = context->GetDocument(String(c.documentId));
        ASSERT_NE(document, nullptr);
        document->UpdateLayout();
        Pelvar::Core::Element* panel = c.panelId ? document->GetElementById(String(c.panelId)) : document;
        ASSERT_NE(panel, nullptr);
        EXPECT_NEAR(panel->GetAbsoluteLeft() + panel->GetClientWidth() / 2.0f, middle, 0.5f);
        float width = 0.0f;
        for (const char* id : c.controls) {
            SCOPED_TRACE(id);
            Pelvar::Core::Element* control = document->GetElementById(String(id));
            ASSERT_NE(control, nullptr);
            EXPECT_NEAR(control->GetAbsoluteLeft() + control->GetClientWidth() / 2.0f, middle, 0.5f);
            if (width == 0.0f) {
                width = control->GetClientWidth();
            }
            EXPECT_NEAR(control->GetClientWidth(), width, 0.5f);
            // On the panel, not beside or below its background.
            EXPECT_GE(control->GetAbsoluteTop(), panel->GetAbsoluteTop());
            EXPECT_LE(control->GetAbsoluteTop() + control->GetClientHeight(),
                      panel->GetAbsoluteTop() + panel->GetClientHeight());
        }
        context->UnloadAllDocuments();
    }
}

TEST_F(Documents, EnterClosesAMessageBox)
{
    // The box's button has the focus as soon as the box shows: no Down is needed first.
    EventManager::ShowMessage(String("Unable to contact server."), true);
    ASSERT_TRUE(IsOpen("popup"));
    Press(KEY_ENTER);
    EXPECT_FALSE(IsOpen("popup"));
    EXPECT_TRUE(IsOpen("main_menu"));

    // A box without a button keeps Enter from closing anything.
    EventManager::ShowMessage(String("Contacting server ..."), false);
    Press(KEY_ENTER);
    EXPECT_TRUE(IsOpen("popup"));
}

TEST_F(Documents, EachMenuArrivesWithAControlFocused)
{
    // Enter acts on arrival, Down reaches the second control and Up wraps to the last, as
    // Tab and Shift+Tab do. The name field and the message box's button are named to take
    // the focus; the other menus give it to their first button.
    struct Case
    {
        const char* name;
        std::function<void()> open;
        const char* onArrival;
        const char* afterDown;
        const char* afterUp;  // Up pressed on arrival
    };
    const Case cases[] = {
        {"main menu", [] { EventManager::LoadDocument("main_menu", true); }, "play", "scores", "quit"},
        {"high scores", [] { EventManager::LoadDocument("high_scores", true); }, "back", "back", "back"},
        {"pause menu", [] { EventManager::LoadDocument("pause", true); }, "resume", "leave", "leave"},
        {"profile", [] { EventManager::LoadDocument("new_profile", true); }, "player_name", "begin", "begin"},
        // The box is not a menu: the arrows keep to its only button.
        {"message box", [] { EventManager::ShowMessage(String("Unable to contact server."), true); }, "button", "button",
         "button"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const int key : {KEY_DOWN, KEY_UP}) {
            c.open();
            EXPECT_EQ(FocusId(), c.onArrival);
            Press(key);
            EXPECT_EQ(FocusId(), key == KEY_DOWN ? c.afterDown : c.afterUp);
            context->UnloadAllDocuments();
        }
    }

    // Down from the first button three times reaches Quit, the last.
    EventManager::LoadDocument("main_menu", true);
    Press(KEY_DOWN);
    Press(KEY_DOWN);
    Press(KEY_DOWN);
    EXPECT_EQ(FocusId(), "quit");
}

TEST_F(Documents, EnterOnArrivalActs)
{
    // Play from the main menu: the backdrop goes and the game comes.
    ASSERT_TRUE(EventManager::LoadDocument("main_menu", true));
    Press(KEY_ENTER);
    EXPECT_FALSE(IsOpen("main_menu"));
    EXPECT_FALSE(IsOpen("bg_game"));
    EXPECT_TRUE(IsOpen("game"));

    // Resume from the pause menu: the game runs on and has the keys again.
    StartGame();
    ASSERT_TRUE(EventManager::LoadDocument("pause", true));
    ASSERT_TRUE(Application::IsPaused());
    Press(KEY_ENTER);
    EXPECT_FALSE(IsOpen("pause"));
    EXPECT_FALSE(Application::IsPaused());
    EXPECT_EQ(FocusId(), "world");

    // Down, Enter: Quit to menu.
    ASSERT_TRUE(EventManager::LoadDocument("pause", true));
    Press(KEY_DOWN);
    Press(KEY_ENTER);
    EXPECT_FALSE(IsOpen("pause"));
    EXPECT_FALSE(IsOpen("game"));
    EXPECT_FALSE(Application::IsPaused());
    EXPECT_TRUE(IsOpen("main_menu"));
    EXPECT_EQ(CountDocuments("bg_game"), 1);
    EXPECT_EQ(FocusId(), "play");
}

TEST_F(Documents, ThePausedGameGetsNoKeys)
{
    StartGame();
    KeyCounter keys;
    Pelvar::Core::Element* world = Find("game", "world");
    world->AddEventListener(String("keydown"), &keys, false);
    ASSERT_TRUE(EventManager::LoadDocument("pause", true));
    context->Update();

    // The menu's own keys, and a click beside its panel (where the game shows through),
    // leave the focus in the menu: a press of Escape there opens no second pause menu.
    Press(KEY_DOWN);
    Press(KEY_UP);
    ClickAt(40, 700);
    EXPECT_EQ(FocusId(), "resume");
    Press(KEY_ESCAPE);
    Press(90);  // Left
    EXPECT_EQ(keys.presses, 0);
    EXPECT_EQ(CountDocuments("pause"), 1);
    EXPECT_TRUE(Application::IsPaused());

    // Resumed, the game has them again.
    Press(KEY_ENTER);
    Press(90);
    EXPECT_EQ(keys.presses, 1);
    world->RemoveEventListener(String("keydown"), &keys, false);
}

TEST_F(Documents, TheMenusWorkWithTheMouse)
{
    // Main menu, Play, pause, Resume, pause, Quit to menu: each by a click on its button.
    ASSERT_TRUE(EventManager::LoadDocument("main_menu", true));
    context->Update();
    ClickOn(Find("main_menu", "play"));
    ASSERT_TRUE(IsOpen("game"));
    EXPECT_FALSE(IsOpen("main_menu"));

    ASSERT_TRUE(EventManager::LoadDocument("pause", true));
    context->Update();
    ClickOn(Find("pause", "resume"));
    EXPECT_FALSE(IsOpen("pause"));
    EXPECT_FALSE(Application::IsPaused());

    ASSERT_TRUE(EventManager::LoadDocument("pause", true));
    context->Update();
    ClickOn(Find("pause", "leave"));
    EXPECT_FALSE(IsOpen("pause"));
    EXPECT_FALSE(IsOpen("game"));
    EXPECT_TRUE(IsOpen("main_menu"));
    EXPECT_TRUE(IsOpen("bg_game"));
}

TEST_F(Documents, ThePointerMovingOntoAButtonMovesTheFocusThere)
{
    // At start the pointer rests at the window's centre, over High scores: Play keeps the
    // focus, as the first report of where the pointer is is no move.
    ASSERT_TRUE(EventManager::LoadDocument("main_menu", true));
    context->Update();
    context->ProcessMouseMove(512, 384, 0);
    Pelvar::Core::Element* hovered = context->GetHoverElement();
    while (hovered && hovered->GetId() != "scores") {
        hovered = hovered->GetParentNode();
    }
    ASSERT_NE(hovered, nullptr) << "the window's centre is not over High scores";
    EXPECT_EQ(FocusId(), "play");

    // Moved onto a button, the pointer takes the focus there, and Enter presses it.
    struct Case
    {
        const char* name;
        std::function<void()> open;
        const char* document;
        const char* button;
        const char* arrival;  // the document Enter on the button leads to
    };
    const Case cases[] = {
        {"main menu, Change settler", [] { EventManager::LoadDocument("main_menu", true); }, "main_menu", "rename",
         "new_profile"},
        {"pause menu, Quit to menu", [this] { StartGame(); EventManager::LoadDocument("pause", true); }, "pause", "leave",
         "main_menu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        context->UnloadAllDocuments();
        c.open();
        context->Update();
        MoveOnto(Find(c.document, c.button));
        EXPECT_EQ(FocusId(), c.button);
        Press(KEY_ENTER);
        EXPECT_FALSE(IsOpen(c.document));
        EXPECT_TRUE(IsOpen(c.arrival));
    }

    // On the name screen the field keeps the focus while the pointer passes Begin: what is
    // typed goes into it.
    context->UnloadAllDocuments();
    ASSERT_TRUE(EventManager::LoadDocument("new_profile", true));
    context->Update();
    MoveOnto(Find("new_profile", "begin"));
    EXPECT_EQ(FocusId(), "player_name");
    Type("Ann");
    auto* field = dynamic_cast<Pelvar::Controls::ElementFormControlInput*>(Find("new_profile", "player_name"));
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ(field->GetValue().CString(), "Ann");
}
