// The game's own documents in data/: each loads cleanly, carries the ids and commands the
// game looks for, and the menus lead where they should.
#include "game/tests/GameTestHost.h"

#include "game/score/ScoreStatistics.h"

#include "core/tests/LogCapture.h"
#include "pelvar/controls/ElementFormControlInput.h"
#include "pelvar/core/Element.h"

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

    const int KEY_DOWN = 93;
    const int KEY_ENTER = 72;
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
        {"main_menu", "main_menu", {"play", "rename", "quit"}},
        {"new_profile", "new_profile", {"player_name", "begin"}},
        {"pause", "pause", {"resume", "leave"}},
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
    EXPECT_TRUE(EventManager::paused);
    context->GetDocument(String("pause"))->GetElementById(String("resume"))->Click();
    EXPECT_FALSE(EventManager::paused);
    EXPECT_FALSE(IsOpen("pause"));
}

TEST_F(Documents, PauseLeadsBackToTheMenu)
{
    ASSERT_TRUE(EventManager::LoadDocument("game", true));
    ASSERT_TRUE(EventManager::LoadDocument("pause", true));
    context->GetDocument(String("pause"))->GetElementById(String("leave"))->Click();
    EXPECT_FALSE(EventManager::paused);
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
        std::vector<const char*> controls;
    };
    const Case cases[] = {
        {"main_menu", "main_menu", {"play", "rename", "quit"}},
        {"new_profile", "new_profile", {"player_name", "begin"}},
        {"pause", "pause", {"resume", "leave"}},
        {"message", "popup", {"button"}},
    };
    const float middle = 512.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(EventManager::LoadDocument(String(c.name), true));
        ElementDocument* document = context->GetDocument(String(c.documentId));
        ASSERT_NE(document, nullptr);
        document->UpdateLayout();
        EXPECT_NEAR(document->GetAbsoluteLeft() + document->GetClientWidth() / 2.0f, middle, 0.5f);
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
