// The "game" element in the headless UI: the key table, keys in every form the event may
// carry them, the game loaded on the document's "load" (a demonstration for "demo") and
// gone on its "unload", Escape opening the pause menu, and elements whose game never runs.
// A loaded game draws through GL, so these tests never draw a context holding one.
#include "game/ui/ElementGame.h"

#include "game/Application.h"
#include "game/Game.h"
#include "game/tests/GameTestHost.h"
#include "game/ui/EventManager.h"
#include "game/world/World.h"

#include "core/Math.h"
#include "core/Variant.h"
#include "pelvar/core/ElementDocument.h"
#include "pelvar/core/ElementInstancer.h"
#include "pelvar/core/Event.h"
#include "pelvar/core/Factory.h"
#include "system/OSKeyCode.h"
#include "system/OSLayer.h"

#include <functional>
#include <vector>

using KIV::Core::String;
using KIV::Core::Variant;
using Pelvar::Core::Element;
using namespace KIV::System::OSKeyCode;

namespace
{

template <typename T>
Variant MakeVariant(const T& value)
{
    Variant out;
    out.Set(value);
    return out;
}

class ElementGameTest : public RELPRSTTesting::GameFixture
{
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        // As the application registers it when the UI starts.
        auto* instancer = new Pelvar::Core::ElementInstancerGeneric<ElementGame>();
        Pelvar::Core::Factory::RegisterElementInstancer(String("game"), instancer);
        instancer->RemoveReference();
        now = 100.0;
        KIV::System::OSLayer::SetTimeSource(&Clock);
        KIV::Core::Math::SeedRandom(20261216);
    }

    void TearDown() override
    {
        GameFixture::TearDown();  // the documents close, and their games unload
        Application::SetPaused(false);
        KIV::System::OSLayer::SetTimeSource(nullptr);
    }

    // The game element of the open document with the id.
    ElementGame* FindGame(const char* documentId)
    {
        std::vector<Element*> pending{context->GetDocument(String(documentId))};
        while (!pending.empty() && pending.back()) {
            Element* element = pending.back();
            pending.pop_back();
            if (auto* game = dynamic_cast<ElementGame*>(element)) {
                return game;
            }
            for (int i = 0; i < element->GetNumChildren(); ++i) {
                pending.push_back(element->GetChild(i));
            }
        }
        return nullptr;
    }

    // A key event sent to the element, its key given in any form.
    static void SendKey(Element* element, const char* type, const Variant& key)
    {
        KIV::Core::Dictionary parameters;
        parameters.Set(String("key_identifier"), key);
        element->DispatchEvent(String(type), parameters);
    }

    // One frame of the UI, a step of the given time after the last.
    void Frame(double seconds)
    {
        now += seconds;
        context->Update();
    }

    static double Clock() { return now; }
    static inline double now = 100.0;
};

}

TEST(GameKeys, KeySequencesGiveActions)
{
    struct Key
    {
        bool down;
        int key;
        int action;
    };
    struct Case
    {
        const char* name;
        std::vector<Key> keys;
    };
    const Case cases[] = {
        {"Left, Right, let go of Left: the newer move goes on until Right is let go",
         {{true, KeyLeft, 3}, {true, KeyRight, 4}, {false, KeyLeft, 0}, {false, KeyRight, 6}}},
        {"Up, Down, let go of Up, then of Down",
         {{true, KeyUp, 1}, {true, KeyDown, 2}, {false, KeyUp, 0}, {false, KeyDown, 5}}},
        {"the two axes stop apart",
         {{true, KeyLeft, 3}, {true, KeyUp, 1}, {false, KeyLeft, 6}, {false, KeyUp, 5}}},
        {"a release never resets the last move",
         {{true, KeyRight, 4}, {false, KeyRight, 6}, {false, KeyRight, 6}, {false, KeyLeft, 0}}},
        {"releases before any press", {{false, KeyLeft, 0}, {false, KeyRight, 0}, {false, KeyUp, 0}, {false, KeyDown, 0}}},
        {"use, pick up and interact, on the press only",
         {{true, KeySpace, 7}, {true, KeyControl, 8}, {true, KeyAlt, 9}, {false, KeySpace, 0}, {false, KeyControl, 0},
          {false, KeyAlt, 0}}},
        {"other keys give nothing (Escape is the element's)",
         {{true, KeyEscape, 0}, {true, KeyA, 0}, {true, KeyUnknown, 0}, {true, KeyShift, 0}, {false, KeyA, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameKeys keys;
        for (size_t i = 0; i < c.keys.size(); ++i) {
            SCOPED_TRACE(i);
            const Key& key = c.keys[i];
            EXPECT_EQ(key.down ? keys.OnKeyDown(key.key) : keys.OnKeyUp(key.key), key.action);
        }
    }
}

TEST_F(ElementGameTest, UsageExample)
{
    // The game document comes up focused on its game element, whose game is loaded.
    ASSERT_TRUE(EventManager::LoadDocument("game", true));
    ElementGame* element = FindGame("game");
    ASSERT_NE(element, nullptr);
    Game* game = element->GetGame();
    ASSERT_NE(game, nullptr);
    EXPECT_TRUE(game->IsLoaded());
    EXPECT_FALSE(game->IsDemonstration());
    EXPECT_EQ(Game::GetCurrent(), game);
    EXPECT_EQ(context->GetFocusElement(), element);

    // Each UI update is a step of the game.
    Frame(0.1);
    EXPECT_NEAR(game->GetFastForwardTime(), 0.9f, 1e-5f);

    // The player's keys become moves.
    context->ProcessKeyDown(KeyLeft, 0);
    EXPECT_EQ(element->GetKeys().GetLastHorizontal(), GameKeys::ACTION_LEFT);
    context->ProcessKeyDown(KeyDown, 0);
    EXPECT_EQ(element->GetKeys().GetLastVertical(), GameKeys::ACTION_DOWN);

    // Closing the document unloads the game.
    context->GetDocument(String("game"))->Close();
    EXPECT_EQ(Game::GetCurrent(), nullptr);
    EXPECT_EQ(World::GetCurrent(), nullptr);
}

TEST_F(ElementGameTest, KeyIdentifierInEveryForm)
{
    ASSERT_TRUE(EventManager::LoadDocument("game", true));
    ElementGame* element = FindGame("game");
    ASSERT_NE(element, nullptr);
    struct Case
    {
        const char* name;
        Variant key;
        int lastHorizontal;
    };
    const Case cases[] = {
        {"an integer", MakeVariant(92), GameKeys::ACTION_RIGHT},
        {"a float, truncated", MakeVariant(92.7f), GameKeys::ACTION_RIGHT},
        {"decimal text", MakeVariant(String("92")), GameKeys::ACTION_RIGHT},
        {"text that is no number", MakeVariant(String("Right")), GameKeys::ACTION_LEFT},
        {"no key at all", Variant(), GameKeys::ACTION_LEFT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SendKey(element, "keydown", MakeVariant(static_cast<int>(KeyLeft)));
        ASSERT_EQ(element->GetKeys().GetLastHorizontal(), GameKeys::ACTION_LEFT);
        SendKey(element, "keydown", c.key);
        EXPECT_EQ(element->GetKeys().GetLastHorizontal(), c.lastHorizontal);
    }

    // Escape, given as text, opens the pause menu.
    EXPECT_FALSE(IsOpen("pause"));
    SendKey(element, "keydown", MakeVariant(String("81")));
    EXPECT_TRUE(IsOpen("pause"));
}

TEST_F(ElementGameTest, DemoAttributeLoadsADemonstration)
{
    struct Case
    {
        const char* document;
        bool demonstration;
    };
    const Case cases[] = {{"bg_game", true}, {"game", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        ASSERT_TRUE(EventManager::LoadDocument(c.document, false));
        ElementGame* element = FindGame(c.document);
        ASSERT_NE(element, nullptr);
        ASSERT_NE(element->GetGame(), nullptr);
        EXPECT_TRUE(element->GetGame()->IsLoaded());
        EXPECT_EQ(element->GetGame()->IsDemonstration(), c.demonstration);
        EXPECT_EQ(Game::GetCurrent(), element->GetGame());
        context->GetDocument(String(c.document))->Close();
    }
}

TEST_F(ElementGameTest, EscapeOpensThePauseMenu)
{
    ASSERT_TRUE(EventManager::LoadDocument("game", true));
    Game* game = FindGame("game")->GetGame();
    context->ProcessKeyDown(KeyEscape, 0);
    ASSERT_TRUE(IsOpen("pause"));
    EXPECT_TRUE(Application::IsPaused());
    EXPECT_NE(context->GetFocusElement(), FindGame("game"));  // the menu has the keys now

    // The paused game still runs its clock; "Resume" goes back to it.
    Frame(0.1);
    EXPECT_NEAR(game->GetFastForwardTime(), 0.9f, 1e-5f);
    context->GetDocument(String("pause"))->GetElementById(String("resume"))->Click();
    EXPECT_FALSE(IsOpen("pause"));
    EXPECT_FALSE(Application::IsPaused());
    EXPECT_TRUE(game->IsLoaded());
}

// The star field behind a game leaves out what the game covers only while the UI library
// will draw the game over it: loaded by an element that shows, in a document that shows.
TEST_F(ElementGameTest, AGameIsShownWhileItsElementAndDocumentShow)
{
    Game unloaded;
    EXPECT_FALSE(unloaded.IsShown());
    Game withoutElement;
    withoutElement.Load(nullptr, true);
    EXPECT_FALSE(withoutElement.IsShown());  // drawn, if at all, by whoever loaded it
    withoutElement.Unload();

    ASSERT_TRUE(EventManager::LoadDocument("game", true));
    ElementGame* element = FindGame("game");
    ASSERT_NE(element, nullptr);
    Game* game = element->GetGame();
    ASSERT_NE(game, nullptr);
    Pelvar::Core::ElementDocument* document = context->GetDocument(String("game"));
    struct Step
    {
        const char* name;
        std::function<void()> change;
        bool shown;
    };
    const Step steps[] = {
        {"loaded and shown", [] {}, true},
        {"the element not displayed", [&] { element->SetProperty("display", "none"); }, false},
        {"displayed again", [&] { element->SetProperty("display", "block"); }, true},
        {"the element hidden", [&] { element->SetProperty("visibility", "hidden"); }, false},
        {"visible again", [&] { element->SetProperty("visibility", "visible"); }, true},
        {"the document hidden", [&] { document->Hide(); }, false},
        {"the document shown again", [&] { document->Show(); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        Frame(0.0);
        EXPECT_EQ(game->IsShown(), step.shown);
    }
}

TEST_F(ElementGameTest, AfterUnloadNothingReachesTheGame)
{
    ASSERT_TRUE(EventManager::LoadDocument("game", true));
    ElementGame* element = FindGame("game");
    ASSERT_NE(element, nullptr);
    element->AddReference();  // the test's, so the element outlives its document
    context->GetDocument(String("game"))->Close();
    EXPECT_EQ(element->GetGame(), nullptr);

    element->OnUpdate();
    element->OnRender();
    Frame(0.1);
    context->Render();  // no game is loaded anywhere, so nothing reaches GL
    KIV::Core::Dictionary parameters;
    parameters.Set(String("key_identifier"), MakeVariant(static_cast<int>(KeyEscape)));
    Pelvar::Core::Event escape(element, String("keydown"), parameters, true);
    element->ProcessEvent(escape);
    EXPECT_FALSE(IsOpen("pause"));
    parameters.Set(String("key_identifier"), MakeVariant(static_cast<int>(KeyRight)));
    Pelvar::Core::Event right(element, String("keydown"), parameters, true);
    element->ProcessEvent(right);
    EXPECT_EQ(element->GetKeys().GetLastHorizontal(), GameKeys::ACTION_NONE);
    element->RemoveReference();
}

TEST_F(ElementGameTest, AGameElementFromMarkupNeverRuns)
{
    // A played game runs; then mark-up set on an element of another, live document makes a
    // second game element, which never hears "load".
    WriteDocument("holder", R"(<pml><body id="holder"><div id="slot"></div></body></pml>)");
    ASSERT_TRUE(EventManager::LoadDocument("game", true));
    Game* played = FindGame("game")->GetGame();
    ASSERT_TRUE(EventManager::LoadDocument("holder", false));
    context->GetDocument(String("holder"))->GetElementById(String("slot"))->SetInnerPML(String("<game/>"));
    ElementGame* late = FindGame("holder");
    ASSERT_NE(late, nullptr);
    ASSERT_NE(late->GetGame(), nullptr);
    EXPECT_FALSE(late->GetGame()->IsLoaded());

    Frame(0.1);  // both elements update; only the played game moves
    EXPECT_EQ(Game::GetCurrent(), played);
    EXPECT_NEAR(played->GetFastForwardTime(), 0.9f, 1e-5f);
    late->OnRender();
    SendKey(late, "keydown", MakeVariant(static_cast<int>(KeyEscape)));
    SendKey(late, "keydown", MakeVariant(static_cast<int>(KeyRight)));
    EXPECT_FALSE(IsOpen("pause"));
    EXPECT_EQ(late->GetKeys().GetLastHorizontal(), GameKeys::ACTION_NONE);

    // Its document's "unload" reaches a game never loaded, which leaves the played one be.
    played->MakeCurrent();
    const int planets = World::GetPlanetCount();
    context->GetDocument(String("holder"))->Close();
    EXPECT_EQ(Game::GetCurrent(), played);
    EXPECT_EQ(World::GetCurrent(), played->GetWorld());
    EXPECT_EQ(World::GetPlanetCount(), planets);
}

TEST_F(ElementGameTest, BackdropGoesAfterThePlayedGameLoads)
{
    // "Play" in the menus: the game document loads while the backdrop still runs, then the
    // backdrop's document closes.
    ASSERT_TRUE(EventManager::LoadDocument("bg_game", false));
    ASSERT_TRUE(EventManager::LoadDocument("game", true));
    Game* played = FindGame("game")->GetGame();
    const int planets = World::GetPlanetCount();
    ASSERT_GT(planets, 1);
    context->GetDocument(String("bg_game"))->Close();
    EXPECT_EQ(Game::GetCurrent(), played);
    EXPECT_EQ(World::GetCurrent(), played->GetWorld());
    EXPECT_EQ(World::GetPlanetCount(), planets);
    Frame(0.1);
    EXPECT_NEAR(played->GetFastForwardTime(), 0.9f, 1e-5f);
}

TEST_F(ElementGameTest, AnElementLeavingWithoutUnloadTakesItsGame)
{
    // The element goes while its document stays open, so it never hears "unload"; it stops
    // listening to the document and unloads its game as it goes.
    WriteDocument("boxed", R"(<pml><body id="boxed"><div id="box"><game/></div></body></pml>)");
    for (bool withItsParent : {false, true}) {
        SCOPED_TRACE(withItsParent ? "removed with its parent" : "removed itself");
        ASSERT_TRUE(EventManager::LoadDocument("boxed", false));
        ElementGame* element = FindGame("boxed");
        ASSERT_NE(element, nullptr);
        ASSERT_EQ(Game::GetCurrent(), element->GetGame());
        Element* box = element->GetParentNode();
        if (withItsParent) {
            box->GetParentNode()->RemoveChild(box);  // the box's last reference, and so the element's
        } else {
            box->RemoveChild(element);
        }
        EXPECT_EQ(Game::GetCurrent(), nullptr);
        EXPECT_EQ(World::GetCurrent(), nullptr);
        Frame(0.1);
        context->GetDocument(String("boxed"))->Close();  // its "unload" has no game element left to reach
    }
}
