// The form controls: the text input's editing keys and limits, buttons and Enter.
#include "pelvar/controls/ElementFormControlButton.h"
#include "pelvar/controls/ElementFormControlInput.h"
#include "pelvar/core/ElementInstancer.h"
#include "pelvar/core/Factory.h"
#include "pelvar/core/tests/TestHost.h"

#include <algorithm>
#include <cmath>
#include <functional>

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

namespace
{

// A button of a type of its own, whose hooks count.
class CountingButton : public Pelvar::Controls::ElementFormControlButton
{
public:
    using ElementFormControlButton::ElementFormControlButton;
    void OnUpdate() override { ++updates; }
    void OnRender() override { ++renders; }
    int updates = 0;
    int renders = 0;
};

}

// The plain button's hooks are Element's, so it is left out of the frame's update and drawn
// with the rest of its document's geometry: the same calls as for a button of a derived type,
// drawn by its own hooks, which are still called every frame.
TEST_F(Controls, ButtonsAndTheirFrameHooks)
{
    auto* instancer = new Pelvar::Core::ElementInstancerGeneric<CountingButton>();
    Pelvar::Core::Factory::RegisterElementInstancer("countingbutton", instancer);
    instancer->RemoveReference();
    std::vector<DrawCall> drawn[2];
    for (int k = 0; k < 2; ++k) {
        const std::string tag = k == 0 ? "button" : "countingbutton";
        SCOPED_TRACE(tag);
        ElementDocument* document =
            Load("<pml><head><style>button, countingbutton { display: block; height: 40px; "
                 "background-color: #303050; }</style></head><body><div>Menu</div><" + tag + " id='b'>Play</" +
                 tag + "><div>Below</div></body></pml>");
        ASSERT_NE(document, nullptr);
        for (int frame = 0; frame < 2; ++frame) {
            context->Update();
            render.draws.clear();
            context->Render();
        }
        drawn[k] = render.draws;
        Element* button = document->GetElementById("b");
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->HasFrameHooks(), k == 1);
        if (auto* counting = dynamic_cast<CountingButton*>(button)) {
            EXPECT_EQ(counting->updates, 2);
            EXPECT_EQ(counting->renders, 2);
        } else {
            EXPECT_EQ(k, 0) << "the derived tag made a plain button";
        }
        document->Close();
        document->RemoveReference();
    }
    ASSERT_EQ(drawn[0].size(), drawn[1].size());
    EXPECT_GE(drawn[0].size(), 3u);  // the texts and the button's background
    for (size_t i = 0; i < drawn[0].size(); ++i) {
        SCOPED_TRACE("draw " + std::to_string(i));
        const DrawCall& plain = drawn[0][i];
        const DrawCall& derived = drawn[1][i];
        EXPECT_EQ(plain.indices, derived.indices);
        EXPECT_EQ(plain.texture, derived.texture);
        EXPECT_EQ(plain.translation.x, derived.translation.x);
        EXPECT_EQ(plain.translation.y, derived.translation.y);
        ASSERT_EQ(plain.vertices.size(), derived.vertices.size());
        for (size_t v = 0; v < plain.vertices.size(); ++v) {
            EXPECT_EQ(plain.vertices[v].position.x, derived.vertices[v].position.x);
            EXPECT_EQ(plain.vertices[v].position.y, derived.vertices[v].position.y);
            EXPECT_EQ(plain.vertices[v].texCoord.x, derived.vertices[v].texCoord.x);
            EXPECT_EQ(plain.vertices[v].texCoord.y, derived.vertices[v].texCoord.y);
            EXPECT_EQ(plain.vertices[v].colour.red, derived.vertices[v].colour.red);
            EXPECT_EQ(plain.vertices[v].colour.alpha, derived.vertices[v].colour.alpha);
        }
    }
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

// One button lit at a time means the pointer and the keys share one focus: the pointer
// moving onto a button focuses it, so Enter presses the button the pointer chose.
TEST_F(Controls, ThePointerMovingOntoAButtonFocusesIt)
{
    ElementDocument* menu = Load("<body id='menu'><button id='play' style='height: 40px'>Play</button>"
                                 "<button id='scores' style='height: 40px'>High scores</button>"
                                 "<input id='go' type='submit' value='Go' style='display: block; height: 40px'/>"
                                 "<input id='field' style='display: block; height: 40px'/></body>");
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> journal;
    RecordingListener clicks(&journal, "c");
    menu->GetElementById("play")->AddEventListener("click", &clicks);
    auto row = [&](const char* id) {
        Element* element = menu->GetElementById(id);
        return static_cast<int>(element->GetAbsoluteTop() + element->GetClientHeight() / 2.0f);
    };
    auto focus = [&]() { return std::string(context->GetFocusElement()->GetId().CString()); };

    struct Step
    {
        const char* name;
        std::function<void()> act;
        const char* focus;  // afterwards
    };
    const Step steps[] = {
        // Where a resting pointer is, a window opened beneath it says first: no move.
        {"first report, over a button", [&] { context->ProcessMouseMove(20, row("scores"), 0); }, "menu"},
        {"the same place again", [&] { context->ProcessMouseMove(20, row("scores"), 0); }, "menu"},
        {"a move within the button", [&] { context->ProcessMouseMove(21, row("scores"), 0); }, "scores"},
        {"onto the next button", [&] { context->ProcessMouseMove(21, row("play"), 0); }, "play"},
        {"the keys move it on", [&] { context->ProcessKeyDown(70, 0); }, "scores"},
        {"onto a button-type input", [&] { context->ProcessMouseMove(21, row("go"), 0); }, "go"},
        {"onto a text field, which only a press focuses", [&] { context->ProcessMouseMove(21, row("field"), 0); }, "go"},
        {"a press on the field",
         [&] {
             context->ProcessMouseButtonDown(0, 0);
             context->ProcessMouseButtonUp(0, 0);
         },
         "field"},
        // Typing there must not go astray because the pointer passed a button.
        {"over a button while the field has the focus", [&] { context->ProcessMouseMove(22, row("play"), 0); }, "field"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(focus(), step.focus);
    }

    // Enter presses the button the pointer chose.
    context->ProcessKeyDown(70, MODIFIER_SHIFT);
    ASSERT_EQ(focus(), "go");
    context->ProcessMouseMove(23, row("play"), 0);
    ASSERT_EQ(focus(), "play");
    context->ProcessKeyDown(ENTER, 0);
    EXPECT_EQ(journal, (std::vector<std::string>{"c:click@play:2"}));
    menu->RemoveReference();
    context->UnloadAllDocuments();  // before the listener above goes
}

namespace
{

struct Extent
{
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    int quads = 0;
};

// The glyph quads drawn in the last frame (textured calls), and whether every one shows its
// atlas pixels unsquashed: a quad cut at an edge must have its texture coordinates cut alike.
Extent TextDrawn(const RecordingRenderInterface& render, bool& proportional)
{
    Extent extent;
    proportional = true;
    for (const DrawCall& call : render.draws) {
        if (call.texture == 0) {
            continue;
        }
        // Glyphs are drawn one texel of their atlas page to a pixel.
        const Vector2i page = render.textures[call.texture - 1].dimensions;
        for (std::size_t i = 0; i + 3 < call.vertices.size(); i += 4) {
            const Vertex& topLeft = call.vertices[i];
            const Vertex& bottomRight = call.vertices[i + 2];
            float width = bottomRight.position.x - topLeft.position.x;
            float height = bottomRight.position.y - topLeft.position.y;
            if (std::abs(width - (bottomRight.texCoord.x - topLeft.texCoord.x) * page.x) > 0.01f ||
                std::abs(height - (bottomRight.texCoord.y - topLeft.texCoord.y) * page.y) > 0.01f) {
                proportional = false;
            }
            extent.left = std::min(extent.left, topLeft.position.x + call.translation.x);
            extent.top = std::min(extent.top, topLeft.position.y + call.translation.y);
            extent.right = std::max(extent.right, bottomRight.position.x + call.translation.x);
            extent.bottom = std::max(extent.bottom, bottomRight.position.y + call.translation.y);
            ++extent.quads;
        }
    }
    return extent;
}

// The caret: the last untextured call, one pixel wide. False when none was drawn.
bool CaretDrawn(const RecordingRenderInterface& render, float& x)
{
    for (auto it = render.draws.rbegin(); it != render.draws.rend(); ++it) {
        if (it->texture == 0 && it->vertices.size() == 4 &&
            it->vertices[2].position.x - it->vertices[0].position.x == 1.0f) {
            x = it->vertices[0].position.x + it->translation.x;
            return true;
        }
    }
    return false;
}

}

TEST_F(Controls, ALongValueStaysOnOneLineInsideTheField)
{
    // Wider than the field, with blanks to break at: the case that used to wrap below it.
    const std::string name = "Relentless Prairie Settler of the Plains";
    ElementDocument* document =
        Load("<body><input id='i' maxlength='1024' autofocus style='width: 120px; padding: 5px 7px; "
             "background-color: #ffffff; color: black;'/><div id='below' style='height: 10px; "
             "background-color: #ff0000;'/></body>");
    ASSERT_NE(document, nullptr);
    auto* input = static_cast<ElementFormControlInput*>(document->GetElementById("i"));
    Element* below = document->GetElementById("below");
    const float emptyHeight = input->GetClientHeight();
    const float belowTop = below->GetAbsoluteTop();
    EXPECT_GT(emptyHeight, 10.0f);  // an empty field is one line high already

    Type(context, name);
    document->UpdateLayout();
    EXPECT_EQ(input->GetValue(), String(name.c_str()));
    EXPECT_EQ(input->GetClientHeight(), emptyHeight);
    EXPECT_EQ(below->GetAbsoluteTop(), belowTop);

    const Box& box = input->GetBox();
    const float left = box.GetContentX();
    const float right = left + box.contentWidth;
    const float top = box.GetContentY();
    const float bottom = top + box.contentHeight;
    system.time = 0.25f;  // the caret is on

    struct Step
    {
        const char* name;
        int key;     // 0: no key, the frame as typing left it
        int at;      // where the caret must be: -1 the left edge, 1 the right edge, 0 anywhere inside
    };
    const Step steps[] = {
        {"typed past the width", 0, 1},
        {"Home", HOME, -1},
        {"End", END, 1},
        {"Left at the end", LEFT, 0},
        {"Home again", HOME, -1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.key != 0) {
            context->ProcessKeyDown(step.key, 0);
        }
        render.Clear();
        context->Render();
        bool proportional = false;
        Extent text = TextDrawn(render, proportional);
        ASSERT_GT(text.quads, 0);
        EXPECT_LT(text.quads, static_cast<int>(name.size()) - 6);  // only what fits is drawn
        EXPECT_GE(text.left, left);
        EXPECT_LE(text.right, right);
        EXPECT_GE(text.top, top);
        EXPECT_LE(text.bottom, bottom);
        EXPECT_TRUE(proportional);
        float caret = 0.0f;
        ASSERT_TRUE(CaretDrawn(render, caret));
        EXPECT_GE(caret, left);
        EXPECT_LE(caret + 1.0f, right);
        if (step.at < 0) {
            EXPECT_EQ(caret, std::round(left));
            EXPECT_LT(text.left, left + 3.0f);  // the first letter, unclipped
        } else if (step.at > 0) {
            EXPECT_GE(caret + 1.0f, right - 1.0f);
        }
    }
    EXPECT_EQ(input->GetCaretIndex(), 0);

    // Walking the caret through the whole value with Right and back with Left, it never leaves
    // the view, and the view moves only when the caret is at the edge it is heading for.
    render.Clear();
    context->Render();
    bool proportional = false;
    Extent previous = TextDrawn(render, proportional);
    for (int key : {RIGHT, LEFT}) {
        for (std::size_t i = 0; i < name.size(); ++i) {
            SCOPED_TRACE((key == RIGHT ? "Right " : "Left ") + std::to_string(i));
            render.Clear();
            context->ProcessKeyDown(key, 0);
            context->Render();
            float caret = 0.0f;
            ASSERT_TRUE(CaretDrawn(render, caret));
            EXPECT_GE(caret, left);
            EXPECT_LE(caret + 1.0f, right);
            Extent text = TextDrawn(render, proportional);
            EXPECT_TRUE(proportional);
            if (text.left != previous.left || text.right != previous.right) {
                if (key == RIGHT) {
                    EXPECT_GE(caret + 1.0f, right - 1.0f);
                } else {
                    EXPECT_LE(caret, left + 1.0f);
                }
            }
            previous = text;
        }
    }
    EXPECT_EQ(input->GetCaretIndex(), 0);
    document->RemoveReference();
}

TEST_F(Controls, FieldTextKeepsItsBlanksAndAlignment)
{
    // A value that fits is drawn whole, blanks as typed (not collapsed as in running text),
    // and placed by text-align; the caret sits after its last blank.
    struct Case
    {
        const char* align;
        const char* value;
        int glyphs;
    };
    const Case cases[] = {
        {"left", "a b", 2},
        {"left", "a   b   ", 2},
        {"left", "   b", 1},
        {"right", "a b", 2},
        {"center", "a b", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.align) + " '" + c.value + "'");
        ElementDocument* document = Load(std::string("<body><input id='i' autofocus style='width: 200px; text-align: ") +
                                         c.align + ";'/></body>");
        ASSERT_NE(document, nullptr);
        auto* input = static_cast<ElementFormControlInput*>(document->GetElementById("i"));
        input->SetValue(c.value);
        document->UpdateLayout();
        const Box& box = input->GetBox();
        FontFaceHandle* font = FontDatabase::GetFontFaceHandle(input->GetComputedStyle().fontFamily, false, 16);
        ASSERT_NE(font, nullptr);
        float width = font->GetStringWidth(std::string(c.value));
        float start = box.GetContentX();
        if (std::string(c.align) == "right") {
            start = box.GetContentX() + box.contentWidth - width - 1.0f;
        } else if (std::string(c.align) == "center") {
            start = box.GetContentX() + std::floor((box.contentWidth - width) / 2.0f);
        }
        system.time = 0.25f;
        render.Clear();
        context->Render();
        float caret = 0.0f;
        ASSERT_TRUE(CaretDrawn(render, caret));
        EXPECT_NEAR(caret, start + width, 1.0f);
        bool proportional = false;
        Extent text = TextDrawn(render, proportional);
        EXPECT_EQ(text.quads, c.glyphs);
        document->RemoveReference();
        context->UnloadAllDocuments();
    }
}
