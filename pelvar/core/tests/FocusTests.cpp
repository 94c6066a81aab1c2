// Focus: Show flags, Tab order, key routing, focus returning when a document closes, modal
// documents.
#include "pelvar/core/tests/TestHost.h"

using namespace Pelvar::Testing;

namespace
{

class Focus : public PelvarTest
{
};

const int SHIFT = MODIFIER_SHIFT;

// Gives a readable name even when nothing has the focus, so a failed comparison prints (none)
// instead of following a null pointer.
std::string FocusId(Context* context)
{
    Element* focus = context->GetFocusElement();
    return focus != nullptr ? focus->GetId().CString() : "(none)";
}

}

TEST_F(Focus, UsageExample)
{
    ElementDocument* menu = Load("<body id='menu'><button id='play'/><button id='options'/><button id='quit'/></body>");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(FocusId(context), "menu");  // flag 2 focuses the document
    context->ProcessKeyDown(KEY_TAB, 0);
    EXPECT_EQ(FocusId(context), "play");
    EXPECT_TRUE(menu->GetElementById("play")->IsPseudoClassSet("focus"));
    context->ProcessKeyDown(KEY_TAB, 0);
    EXPECT_EQ(FocusId(context), "options");
    // Shift reverses the direction, taking the focus from options back to play.
    context->ProcessKeyDown(KEY_TAB, SHIFT);
    EXPECT_EQ(FocusId(context), "play");
    EXPECT_FALSE(menu->GetElementById("options")->IsPseudoClassSet("focus"));
    menu->RemoveReference();
}

TEST_F(Focus, TabOrder)
{
    struct Case
    {
        const char* name;
        const char* body;
        std::vector<std::pair<int, const char*>> keys;  // modifiers, focus afterwards
    };
    // Each row starts with the document just shown. For the hidden controls, the first Tab reaches
    // a, the second passes over b and c to d, and the third wraps to a. In the autofocus row the
    // focus starts on g; Tab moves to a, and the next Tab comes round to a again without stopping
    // at g.
    const Case cases[] = {
        {"wraps forwards", "<button id='a'/><button id='b'/>", {{0, "a"}, {0, "b"}, {0, "a"}}},
        {"wraps backwards", "<button id='a'/><button id='b'/>", {{SHIFT, "b"}, {SHIFT, "a"}, {SHIFT, "b"}}},
        {"tree order", "<div><button id='a'/></div><input id='b'/><div><div><button id='c'/></div></div>",
         {{0, "a"}, {0, "b"}, {0, "c"}}},
        {"hidden and undisplayed controls are skipped",
         "<button id='a'/><button id='b' style='display:none'/><button id='c' style='visibility:hidden'/>"
         "<button id='d'/>",
         {{0, "a"}, {0, "d"}, {0, "a"}}},
        {"nothing tabbable: the focus stays", "<div id='x'/>", {{0, "doc"}, {SHIFT, "doc"}}},
        {"autofocus is not a tab stop", "<game id='g' autofocus/><button id='a'/>", {{0, "a"}, {0, "a"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ElementDocument* document = Load(std::string("<body id='doc'>") + c.body + "</body>");
        ASSERT_NE(document, nullptr);
        for (const auto& step : c.keys) {
            context->ProcessKeyDown(KEY_TAB, step.first);
            EXPECT_EQ(FocusId(context), step.second);
        }
        // The ids repeat from row to row, so each document is closed before the next one is loaded
        // and cannot keep the focus or offer its own controls.
        document->Close();
        document->RemoveReference();
    }
}

TEST_F(Focus, KeysGoToTheFocusAndBubbleToTheDocument)
{
    ElementDocument* game = Load("<body id='game_doc'><game id='game' autofocus/></body>");
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(FocusId(context), "game");  // autofocus takes the focus on flag 2
    std::vector<std::string> journal;
    RecordingListener onGame(&journal, "game");
    RecordingListener onDocument(&journal, "doc");
    game->GetElementById("game")->AddEventListener("keydown", &onGame);
    game->GetElementById("game")->AddEventListener("keyup", &onGame);
    // The document listens for keydown only, so the releases are journalled by the game element
    // alone.
    game->AddEventListener("keydown", &onDocument);
    context->ProcessKeyDown(90, 0);
    context->ProcessKeyUp(90, 0);
    context->ProcessKeyUp(44, 0);  // a release without a press is harmless
    // The press is heard at the target and then on the document. The second keyup entry comes from
    // key 44: a release with no press before it is still delivered to the focused element.
    const std::vector<std::string> expected = {"game:keydown@game:2", "doc:keydown@game_doc:4", "game:keyup@game:2",
                                               "game:keyup@game:2"};
    EXPECT_EQ(journal, expected);
    game->RemoveReference();
    context->UnloadAllDocuments();  // before the listeners above go
}

TEST_F(Focus, ReentrantKeyPressMovesTheFocus)
{
    // The game's menus turn Down into Tab from inside their keydown listener.
    ElementDocument* menu = Load("<body id='menu'><button id='a'/><button id='b'/></body>");
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> journal;
    RecordingListener arrows(&journal, "arrows");
    // The nested ProcessKeyDown sends a Tab keydown that bubbles to this same listener. Tab
    // matches neither branch, so the recursion ends after one level. A branch that sent its own
    // key again would not end.
    arrows.onEvent = [&](Event& event) {
        int key = event.GetParameter<int>("key_identifier", 0);
        if (key == KEY_DOWN) {
            context->ProcessKeyDown(KEY_TAB, 0);
        } else if (key == 91) {
            context->ProcessKeyDown(KEY_TAB, SHIFT);
        }
    };
    menu->AddEventListener("keydown", &arrows);
    // The focus starts on the document, so the first Down moves it to a and the second to b. Key
    // 91 adds Shift to the Tab and goes back to a.
    context->ProcessKeyDown(KEY_DOWN, 0);
    EXPECT_EQ(FocusId(context), "a");
    context->ProcessKeyDown(KEY_DOWN, 0);
    EXPECT_EQ(FocusId(context), "b");
    context->ProcessKeyDown(91, 0);
    EXPECT_EQ(FocusId(context), "a");
    menu->RemoveReference();
    context->UnloadAllDocuments();  // before the listeners above go
}

TEST_F(Focus, ClosingTheFocusedDocumentGivesTheFocusBack)
{
    ElementDocument* game = Load("<body id='game_doc'><game id='game' autofocus/></body>");
    ElementDocument* pause = Load("<body id='pause'><button id='resume'/></body>");
    ASSERT_TRUE(game && pause);
    // pause was shown last and took the focus, so Tab moves among its controls and not among those
    // of the game document.
    context->ProcessKeyDown(KEY_TAB, 0);
    EXPECT_EQ(FocusId(context), "resume");
    // The focus returns to the very element that held it before, not just to that element's
    // document.
    pause->Close();
    EXPECT_EQ(FocusId(context), "game");

    // Showing without focus (flag 0) leaves it where it is.
    ElementDocument* hud = Load("<body id='hud'><button id='h'/></body>", ElementDocument::NONE);
    EXPECT_EQ(FocusId(context), "game");
    // Closing a document that does not hold the focus must not disturb it.
    hud->Close();
    EXPECT_EQ(FocusId(context), "game");

    // Removing the focused element hands the focus to its document.
    Element* element = game->GetElementById("game");
    // The test holds no reference to the element, so the pointer must not be used after the
    // removal.
    element->GetParentNode()->RemoveChild(element);
    EXPECT_EQ(FocusId(context), "game_doc");
    // pause and hud are already closed, but their pointers are still valid here because Load gave
    // the test a reference to each.
    for (ElementDocument* document : {game, pause, hud}) {
        document->RemoveReference();
    }
}

TEST_F(Focus, ModalDocumentsTakeAllInput)
{
    ElementDocument* menu = Load("<body id='menu'><button id='a' style='height: 100px'/></body>");
    ElementDocument* box = Load(
        "<body id='box' style='position: absolute; left: 500px; top: 500px; width: 100px; height: 100px'>"
        "<button id='ok' style='height: 50px'/></body>",
        ElementDocument::MODAL);
    ASSERT_TRUE(menu && box);
    EXPECT_EQ(FocusId(context), "box");
    EXPECT_TRUE(box->IsModal());
    // The mouse cannot reach the document below, and neither can focus from code.
    context->ProcessMouseMove(10, 10, 0);
    // The point lies on button a of the menu, but the modal box is elsewhere, so the result is no
    // hover at all rather than the element underneath.
    EXPECT_EQ(context->GetHoverElement(), nullptr);
    // Focus reports the refusal by returning false and leaves the current focus as it was.
    EXPECT_FALSE(menu->GetElementById("a")->Focus());
    EXPECT_EQ(FocusId(context), "box");
    // The box begins at 500,500 and its button is 50 pixels high, so 510,510 falls on the button.
    context->ProcessMouseMove(510, 510, 0);
    EXPECT_EQ(context->GetHoverElement(), box->GetElementById("ok"));
    box->Close();
    // The menu document itself had the focus when the box opened, so it gets it back, not button
    // a.
    EXPECT_EQ(FocusId(context), "menu");
    // The same call that was refused above now succeeds, which shows that only the modal box stood
    // in the way.
    EXPECT_TRUE(menu->GetElementById("a")->Focus());
    menu->RemoveReference();
    box->RemoveReference();
}

TEST_F(Focus, MouseHoverAndClick)
{
    ElementDocument* menu = Load(
        "<pml><head><style>button { height: 50px; } button:hover { height: 60px; }</style></head>"
        "<body id='menu'><button id='a'>A</button><button id='b'>B</button></body></pml>");
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> journal;
    RecordingListener clicks(&journal, "c");
    menu->AddEventListener("click", &clicks);
    Element* a = menu->GetElementById("a");
    Element* b = menu->GetElementById("b");
    context->ProcessMouseMove(5, 5, 0);
    EXPECT_EQ(context->GetHoverElement(), a);
    EXPECT_TRUE(a->IsPseudoClassSet("hover"));
    // Hover is set on the ancestors of the element under the mouse as well as on the element
    // itself.
    EXPECT_TRUE(menu->IsPseudoClassSet("hover"));
    // The pseudo class is set by the mouse move, but the height that depends on it is read only
    // after an Update.
    context->Update();
    EXPECT_EQ(a->GetClientHeight(), 60.0f);  // the :hover rule applies
    // The press alone moves the focus. The click comes with the release, and only if both happen
    // on the same element.
    context->ProcessMouseButtonDown(0, 0);
    EXPECT_EQ(context->GetFocusElement(), a);
    context->ProcessMouseButtonUp(0, 0);
    EXPECT_EQ(journal, std::vector<std::string>{"c:click@menu:4"});
    // Press on one button, release on the other: no click.
    context->ProcessMouseButtonDown(0, 0);
    // At y = 70 the mouse is over b whichever height a has: b covers 50 to 100 below a plain a,
    // and begins at 60 below a hovered one.
    context->ProcessMouseMove(5, 70, 0);
    EXPECT_EQ(context->GetHoverElement(), b);
    EXPECT_FALSE(a->IsPseudoClassSet("hover"));
    context->ProcessMouseButtonUp(0, 0);
    EXPECT_EQ(journal.size(), 1u);
    // Other buttons do not click.
    context->ProcessMouseButtonDown(1, 0);
    context->ProcessMouseButtonUp(1, 0);
    EXPECT_EQ(journal.size(), 1u);
    menu->RemoveReference();
    context->UnloadAllDocuments();  // before the listeners above go
}
