// The form controls: the text input's editing keys and limits, buttons and Enter.
#include "pelvar/controls/ElementFormControlButton.h"
#include "pelvar/controls/ElementFormControlInput.h"
#include "pelvar/core/tests/TestHost.h"

using namespace Pelvar::Testing;
using Pelvar::Controls::ElementFormControlInput;

namespace
{

class Controls : public PelvarTest
{
};

const int BACKSPACE = 69;
const int ENTER = 72;
const int END = 88;
const int HOME = 89;
const int LEFT = 90;
const int RIGHT = 92;
const int DELETE = 99;

void Type(Context* context, const std::string& text)
{
    for (char c : text) {
        context->ProcessTextInput(static_cast<unsigned short>(c));
    }
}

}

TEST_F(Controls, UsageExample)
{
    ElementDocument* document = Load("<body id='new_profile'><input id='name' type='text' maxlength='8' autofocus/>"
                                     "<button id='ok' onclick='savename name'>OK</button></body>");
    ASSERT_NE(document, nullptr);
    auto* name = dynamic_cast<ElementFormControlInput*>(document->GetElementById("name"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(context->GetFocusElement(), name);
    Type(context, "Ada");
    EXPECT_EQ(name->GetValue(), "Ada");
    EXPECT_EQ(name->GetAttribute("value"), "Ada");
    context->ProcessKeyDown(BACKSPACE, 0);
    EXPECT_EQ(name->GetValue(), "Ad");
    EXPECT_EQ(name->GetCaretIndex(), 2);
    document->RemoveReference();
}

TEST_F(Controls, EditingKeys)
{
    struct Step
    {
        int key;              // 0: type the text instead
        const char* text;
        const char* value;
        int caret;
    };
    const Step steps[] = {
        {0, "settler", "settler", 7},
        {HOME, "", "settler", 0},
        {DELETE, "", "ettler", 0},
        {BACKSPACE, "", "ettler", 0},  // nothing before the caret
        {RIGHT, "", "ettler", 1},
        {0, "X", "eXttler", 2},
        {END, "", "eXttler", 7},
        {DELETE, "", "eXttler", 7},  // nothing after the caret
        {RIGHT, "", "eXttler", 7},
        {LEFT, "", "eXttler", 6},
        {BACKSPACE, "", "eXttlr", 5},
        {0, "\x01\x7F", "eXttlr", 5},  // control characters are not text
        {0, "1234", "eXttl12r", 7},    // maxlength 8: the rest is dropped
    };
    ElementDocument* document = Load("<body><input id='i' maxlength='8' autofocus/></body>");
    ASSERT_NE(document, nullptr);
    auto* input = static_cast<ElementFormControlInput*>(document->GetElementById("i"));
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string("key ") + std::to_string(step.key) + " '" + step.text + "'");
        if (step.key == 0) {
            Type(context, step.text);
        } else {
            context->ProcessKeyDown(step.key, 0);
        }
        EXPECT_EQ(input->GetValue(), step.value);
        EXPECT_EQ(input->GetCaretIndex(), step.caret);
    }
    // A value set from code is cut to the limit as well; the caret goes to its end.
    input->SetValue("a much longer name");
    EXPECT_EQ(input->GetValue(), "a much l");
    EXPECT_EQ(input->GetCaretIndex(), 8);
    context->ProcessTextInput(0x00E9);
    EXPECT_EQ(input->GetValue(), "a much l");
    input->SetAttribute("maxlength", "0");
    context->ProcessTextInput(0x00E9);
    EXPECT_EQ(input->GetValue(), "a much l\xC3\xA9");
    document->RemoveReference();
}

TEST_F(Controls, ChangeEventsAndTheCaret)
{
    ElementDocument* document = Load("<body><input id='i' value='ab' autofocus/></body>");
    ASSERT_NE(document, nullptr);
    auto* input = static_cast<ElementFormControlInput*>(document->GetElementById("i"));
    EXPECT_EQ(input->GetValue(), "ab");
    std::vector<std::string> journal;
    RecordingListener listener(&journal, "l");
    std::string seen;
    listener.onEvent = [&](Event& event) { seen = event.GetParameter<String>("value", "").CString(); };
    document->AddEventListener("change", &listener);
    Type(context, "c");
    EXPECT_EQ(seen, "abc");
    EXPECT_EQ(journal.size(), 1u);
    context->ProcessKeyDown(LEFT, 0);  // moving the caret changes nothing
    EXPECT_EQ(journal.size(), 1u);

    // The caret is drawn in the first half of every second, after the text.
    system.time = 0.25f;
    render.Clear();
    context->Render();
    ASSERT_FALSE(render.draws.empty());
    const DrawCall& caret = render.draws.back();
    EXPECT_EQ(caret.texture, 0u);
    EXPECT_EQ(caret.vertices[1].position.x - caret.vertices[0].position.x, 1.0f);
    system.time = 0.75f;
    render.Clear();
    context->Render();
    for (const DrawCall& call : render.draws) {
        EXPECT_NE(call.texture, 0u);  // the text only
    }
    document->RemoveReference();
    context->UnloadAllDocuments();  // before the listeners above go
}

TEST_F(Controls, EnterClicksTheFocusedButton)
{
    ElementDocument* menu = Load("<body id='menu'><button id='play'>Play</button><input id='go' type='submit' "
                                 "value='Go'/><input id='field'/></body>");
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> journal;
    RecordingListener clicks(&journal, "c");
    menu->AddEventListener("click", &clicks);
    context->ProcessKeyDown(ENTER, 0);  // the document has the focus: nothing to click
    EXPECT_TRUE(journal.empty());
    context->ProcessKeyDown(70, 0);
    EXPECT_EQ(context->GetFocusElement()->GetId(), "play");
    context->ProcessKeyDown(ENTER, 0);
    ASSERT_EQ(journal.size(), 1u);
    context->ProcessKeyDown(70, 0);
    context->ProcessKeyDown(ENTER, 0);
    EXPECT_EQ(journal.size(), 2u);  // a submit input is a button
    context->ProcessTextInput('x');
    auto* go = static_cast<ElementFormControlInput*>(menu->GetElementById("go"));
    EXPECT_EQ(go->GetValue(), "Go");  // and takes no typing
    context->ProcessKeyDown(70, 0);
    context->ProcessKeyDown(ENTER, 0);
    EXPECT_EQ(journal.size(), 2u);  // a text field is not clicked by Enter
    menu->RemoveReference();
    context->UnloadAllDocuments();  // before the listeners above go
}
