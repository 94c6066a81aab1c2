// The UI bridge on the real engine: a hidden engine window with Mesa's GL under the display
// DISPLAY names, the renderer started as the game starts it, documents drawn through the
// batcher and read back with glReadPixels; files through the engine's file protocol; keys
// through the window listener.
#include "game/ui/PelvarInterface.h"

#include "core/ReferenceCountable.h"
#include "core/tests/LogCapture.h"
#include "core/tests/TemporaryFolder.h"
#include "pelvar/controls/Controls.h"
#include "pelvar/core/Context.h"
#include "pelvar/core/Core.h"
#include "pelvar/core/ElementDocument.h"
#include "pelvar/core/Event.h"
#include "pelvar/core/EventListener.h"
#include "pelvar/core/FontDatabase.h"
#include "pelvar/debugger/Debugger.h"
#include "render/Batcher.h"
#include "render/Renderer.h"
#include "render/Texture.h"
#include "system/OSLayer.h"
#include "system/Window.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace Pelvar::Core;
namespace Bridge = KIV::PelvarInterface;

namespace
{

// The window, the fixture's context and the projection all use this one size, so a UI pixel is a
// window pixel and ReadPixel can flip y by HEIGHT alone.
constexpr int WIDTH = 128;
constexpr int HEIGHT = 64;

// The engine window and the renderer, made once for the whole program.
KIV::System::Window* RequireWindow()
{
    static KIV::System::Window* window = nullptr;
    if (!window) {
        window = KIV::System::OSLayer::OpenWindow();
        const KIV::Render::PixelFormat format{KIV::Image::FORMAT_R8G8B8A8, KIV::Image::FORMAT_D24, KIV::Image::FORMAT_S8, 1};
        // The chain stops at the first step that fails, since each builds on the one before: the
        // window exists before it gets a video mode, and the pixel format is set between
        // StartupShell and Startup.
        if (!window || !window->SetVideoMode({false, WIDTH, HEIGHT, 0, 32}) || !KIV::Render::StartupShell(window) ||
            !KIV::Render::SetPixelFormat(format) || !KIV::Render::Startup()) {
            return nullptr;
        }
        if (!KIV::Render::ImmediateMode::IsStarted()) {
            KIV::Render::ImmediateMode::Startup(200);
        }
    }
    return window;
}

struct Pixel
{
    // ReadPixel hands the struct's address to glReadPixels, so these must stay four unsigned chars
    // in the order GL_RGBA writes them.
    unsigned char r = 0, g = 0, b = 0, a = 0;
};

// y counted from the top, as the UI draws.
Pixel ReadPixel(int x, int y)
{
    Pixel p;
    // GL counts rows from the bottom, so row y from the top is HEIGHT - 1 - y: y = 16 reads GL row
    // 64 - 1 - 16 = 47.
    glReadPixels(x, HEIGHT - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &p);
    return p;
}

// Turns each event it hears into one string, so that a test compares kinds, values and order with
// a single vector. Text input becomes "text" and the character's code, anything else the event's
// type and its key, as in "keydown 12". The tests keep it as a local and must remove it from the
// document before it goes out of scope.
class KeyRecorder : public EventListener
{
public:
    void ProcessEvent(Event& event) override
    {
        std::string type(event.GetType().CString());
        if (type == "textinput") {
            heard.push_back("text " + std::to_string(event.GetParameter("data", 0)));
        } else {
            heard.push_back(type + " " + std::to_string(event.GetParameter("key_identifier", 0)));
        }
    }
    std::vector<std::string> heard;
};

// Sets up the bridge, the UI library and one context anew for each test, while the window and the
// renderer stay for the whole run. SetUp goes from the window to the bridge, the library, the
// context and the debugger; TearDown takes them down in the opposite order and leaves the window
// open.
class PelvarInterfaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = RequireWindow();
        ASSERT_NE(window, nullptr) << "no engine window: is DISPLAY set?";
        ASSERT_TRUE(Bridge::Initialise(window));
        ASSERT_TRUE(Pelvar::Core::Initialise(""));
        Pelvar::Controls::Initialise();
        // A face has to be loaded before a document with text is laid out. The path is absolute,
        // so the tests need this font installed on the machine.
        ASSERT_TRUE(FontDatabase::LoadFontFace("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        context = CreateContext("main", Vector2i(WIDTH, HEIGHT));
        ASSERT_NE(context, nullptr);
        Bridge::RegisterContext(context);
        ASSERT_TRUE(Pelvar::Debugger::Initialise(context));

        // The UI camera's projection: window pixels, origin top left.
        glViewport(0, 0, WIDTH, HEIGHT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // HEIGHT as the bottom and 0 as the top turn y downward, so a UI y of 8 lands 8 pixels
        // below the window's upper edge.
        glOrtho(0.0, WIDTH, HEIGHT, 0.0, -1.0, 1.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        // The window is shared, so without this clear the pixels of an earlier test could pass for
        // this one's drawing.
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // Runs even when an assertion in SetUp failed, which is why the context and the window are
    // checked for null first.
    void TearDown() override
    {
        Pelvar::Debugger::Shutdown();
        if (context) {
            // Two references go back here: the one RegisterContext took, then the one
            // CreateContext gave the fixture. Both must go before the library shuts down.
            Bridge::UnregisterContext(context);
            context->RemoveReference();
        }
        Pelvar::Core::Shutdown();
        if (window && Bridge::GetInputInterface()) {
            // The window outlives the test, so it has to let go of the listener while the bridge
            // still has it; after Bridge::Shutdown the getter returns null.
            window->DetachListener(Bridge::GetInputInterface());
        }
        Bridge::Shutdown();
    }

    KIV::System::Window* window = nullptr;
    Context* context = nullptr;
};

}

TEST_F(PelvarInterfaceTest, UsageExample)
{
    // A red box and a line of white text, drawn as the game's frame draws the UI.
    ElementDocument* document = context->LoadDocumentFromMemory(
        "<body>"
        "<div style='position: absolute; left: 8px; top: 8px; width: 24px; height: 16px; background-color: #ff0000'/>"
        "<div style='position: absolute; left: 40px; top: 4px; font-size: 24px; color: #ffffff'>HH</div>"
        "</body>");
    ASSERT_NE(document, nullptr);
    document->Show();
    context->Update();
    context->Render();
    KIV::Render::ImmediateMode::FlushPrimitives();  // a camera's EndFrame does it in the game

    // The middle of the box, 8 + 24 / 2 across and 8 + 16 / 2 down, well away from edges where
    // rounding could change the colour.
    const Pixel box = ReadPixel(20, 16);
    EXPECT_EQ(box.r, 255);
    EXPECT_EQ(box.g, 0);
    EXPECT_EQ(box.b, 0);
    // The scan covers 50 by 32 pixels from the text's corner at (40, 4). More than 40 of those
    // 1600 must be lit, a floor low enough not to depend on the exact shape of the glyphs.
    int lit = 0;
    for (int y = 4; y < 36; ++y) {
        for (int x = 40; x < 90; ++x) {
            // All three channels must pass 128, so the fainter pixels of smoothed edges do not
            // count.
            const Pixel p = ReadPixel(x, y);
            lit += (p.r > 128 && p.g > 128 && p.b > 128) ? 1 : 0;
        }
    }
    EXPECT_GT(lit, 40);  // the stems of two H's at 24 pixels
    // Rendering must leave clipping off, or whatever is drawn next would be cut to the last
    // scissor box.
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    document->RemoveReference();
}

// Each case draws one clipping box and then asks GL for its scissor rectangle. GL keeps the
// rectangle after the scissor test is disabled, so it can still be read once Render has returned.
TEST_F(PelvarInterfaceTest, ClipRegionsBecomeScissorBoxes)
{
    struct Case
    {
        const char* name;
        Vector2i contextSize;
        const char* style;
        // In GL's order: x and y of the lower left corner, then width and height.
        int box[4];
    };
    // The second case shows the flip: a box 20 pixels from the top and 50 high in a context of 768
    // has its lower edge at 768 - 20 - 50 = 698.
    const Case cases[] = {
        {"the whole context", {1024, 768}, "left: 0; top: 0; width: 1024px; height: 768px", {0, 0, 1024, 768}},
        {"a box flips to the bottom-left origin", {1024, 768}, "left: 10px; top: 20px; width: 100px; height: 50px",
         {10, 698, 100, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The context may be larger than the 128 by 64 window, because this test reads GL state
        // and no pixels.
        context->SetDimensions(c.contextSize);
        // The inner box has a background so that there is something to draw inside the clipping
        // box.
        ElementDocument* document = context->LoadDocumentFromMemory(
            String((std::string("<body><div style='position: absolute; overflow: clip; ") + c.style +
                    "'><div style='height: 4px; background-color: #00ff00'/></div></body>")
                       .c_str()));
        ASSERT_NE(document, nullptr);
        document->Show();
        context->Render();
        int scissor[4] = {};
        glGetIntegerv(GL_SCISSOR_BOX, scissor);
        EXPECT_EQ(scissor[0], c.box[0]);
        EXPECT_EQ(scissor[1], c.box[1]);
        EXPECT_EQ(scissor[2], c.box[2]);
        EXPECT_EQ(scissor[3], c.box[3]);
        EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));  // off again at the end of the render
        document->Close();
        document->RemoveReference();
    }
    // Nothing here reads the drawing, but geometry left in the batcher would otherwise be carried
    // into a later test.
    KIV::Render::ImmediateMode::FlushPrimitives();
}

TEST_F(PelvarInterfaceTest, MadeTexturesHoldTheirPixels)
{
    // Red, green, blue and a half transparent white. Four different texels make swapped channels
    // or rows show, and the last shows that alpha is kept and that colour is not multiplied by it.
    const unsigned char pixels[2 * 2 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    TextureHandle handle = 0;
    ASSERT_TRUE(Bridge::GetRenderInterface()->MakeTexture(handle, pixels, Vector2i(2, 2)));
    ASSERT_NE(handle, 0u);
    // A texture handle is the address of the engine's texture as an integer, which leaves 0 free
    // to mean no texture.
    KIV::Render::Texture* texture = reinterpret_cast<KIV::Render::Texture*>(handle);
    texture->Bind();
    int format = 0, width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    // Eight bits in each channel, without compression, is what lets the bytes read back equal the
    // bytes given.
    EXPECT_EQ(format, GL_RGBA8);
    EXPECT_EQ(width, 2);
    unsigned char back[16] = {};
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back);
    EXPECT_EQ(std::vector<unsigned char>(back, back + 16), std::vector<unsigned char>(pixels, pixels + 16));
    int wrap = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    // Clamping keeps filtering at an image's edge from blending in the opposite edge.
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    // Texturing is GL state that outlives the test, so it is switched off before the texture goes.
    glDisable(GL_TEXTURE_2D);
    Bridge::GetRenderInterface()->FreeTexture(handle);
}

TEST_F(PelvarInterfaceTest, Files)
{
    // The ":" of a path goes to the locator as "|", which the file protocol turns back.
    const KIV::Core::Testing::TemporaryFolder temporary("kiv-bridge-files");
    ASSERT_TRUE(temporary.IsValid());
    const std::filesystem::path& folder = temporary.Path();
    const std::string path = (folder / "a:b.pml").string();
    // The unnamed stream closes at the end of this statement, so all ten bytes are in the file
    // before Open looks for it.
    std::ofstream(path, std::ios::binary) << "0123456789";
    FileInterface* files = Bridge::GetFileInterface();
    FileHandle file = files->Open(String(path.c_str()));
    ASSERT_NE(file, 0u);
    char text[4] = {};
    EXPECT_EQ(files->Read(text, 3, file), 3u);
    EXPECT_EQ(std::string(text, 3), "012");
    // With origin 2 the offset counts from the end: 10 - 2 = 8. Two bytes are left there, so the
    // read of four below returns 2 and does not fail.
    EXPECT_TRUE(files->Seek(file, -2, 2));
    EXPECT_EQ(files->Tell(file), 8u);
    EXPECT_EQ(files->Read(text, 4, file), 2u);
    files->Close(file);
    // A file that cannot be found gives the empty handle, so there is nothing to close.
    EXPECT_EQ(files->Open(String((folder / "missing.pml").string().c_str())), 0u);
}

// A file or texture handle holds its object until the library closes or frees it, and the
// empty handle holds nothing.
TEST_F(PelvarInterfaceTest, HandlesHoldTheirObjectsUntilReleased)
{
    const KIV::Core::Testing::TemporaryFolder temporary("kiv-bridge-handles");
    ASSERT_TRUE(temporary.IsValid());
    const std::string path = temporary.Path("a.pml").string();
    std::ofstream(path, std::ios::binary) << "text";
    const unsigned char pixels[4] = {1, 2, 3, 4};
    // Taken after the folder and the file are made, so the differences below come from the two
    // handles alone: 2 with both open, 1 after the close, 0 after the free.
    const int live = KIV::Core::ReferenceCountable::GetLiveObjectCount();

    FileHandle file = Bridge::GetFileInterface()->Open(String(path.c_str()));
    TextureHandle texture = 0;
    ASSERT_NE(file, 0u);
    ASSERT_TRUE(Bridge::GetRenderInterface()->MakeTexture(texture, pixels, Vector2i(1, 1)));
    EXPECT_EQ(KIV::Core::ReferenceCountable::GetLiveObjectCount(), live + 2);

    Bridge::GetFileInterface()->Close(file);
    EXPECT_EQ(KIV::Core::ReferenceCountable::GetLiveObjectCount(), live + 1);
    Bridge::GetRenderInterface()->FreeTexture(texture);
    EXPECT_EQ(KIV::Core::ReferenceCountable::GetLiveObjectCount(), live);

    Bridge::GetFileInterface()->Close(0);
    Bridge::GetRenderInterface()->FreeTexture(0);
    EXPECT_EQ(KIV::Core::ReferenceCountable::GetLiveObjectCount(), live);
}

TEST_F(PelvarInterfaceTest, KeysReachTheContext)
{
    ElementDocument* document = context->LoadDocumentFromMemory("<body autofocus/>");
    ASSERT_NE(document, nullptr);
    // Shown with focus, so that the context sends its key events to this document, where the
    // recorder listens.
    document->Show(ElementDocument::FOCUS);
    KeyRecorder keys;
    document->AddEventListener("keydown", &keys);
    document->AddEventListener("keyup", &keys);
    document->AddEventListener("textinput", &keys);
    Bridge::InputInterface* input = Bridge::GetInputInterface();
    namespace OSKeyCode = KIV::System::OSKeyCode;

    input->OnKey(window, OSKeyCode::KeyA, true, OSKeyCode::ModifierShift);
    input->OnKey(window, OSKeyCode::KeyA, false, OSKeyCode::ModifierShift);
    input->OnKey(window, OSKeyCode::KeyNumpad5, true, 0);  // the key, no character without Num Lock
    // A press gives the key first and its character second; a release gives the key alone. Shift
    // makes the character 65, a capital A, while the key is 12 either way.
    EXPECT_EQ(keys.heard, (std::vector<std::string>{"keydown 12", "text 65", "keyup 12", "keydown 56"}));

    keys.heard.clear();
    EXPECT_FALSE(Pelvar::Debugger::IsVisible());
    input->OnKey(window, OSKeyCode::KeyBackQuote, true, OSKeyCode::ModifierShift);
    EXPECT_TRUE(Pelvar::Debugger::IsVisible());
    input->OnKey(window, OSKeyCode::KeyBackQuote, false, OSKeyCode::ModifierShift);
    EXPECT_EQ(keys.heard, (std::vector<std::string>{"keyup 44"}));  // the press went to the debugger
    // The same press toggles, so this second one hides the debugger again and leaves it out of the
    // steps below.
    input->OnKey(window, OSKeyCode::KeyBackQuote, true, OSKeyCode::ModifierShift);
    EXPECT_FALSE(Pelvar::Debugger::IsVisible());

    keys.heard.clear();
    // The fixture's own reference keeps the context alive while it is unregistered, so it can be
    // registered again below for TearDown.
    Bridge::UnregisterContext(context);
    input->OnKey(window, OSKeyCode::KeyA, true, 0);  // no context: dropped
    EXPECT_TRUE(keys.heard.empty());
    Bridge::RegisterContext(context);
    // The recorder is a local, so the document must drop it before the test returns.
    document->RemoveEventListener("keydown", &keys);
    document->RemoveEventListener("keyup", &keys);
    document->RemoveEventListener("textinput", &keys);
    document->RemoveReference();
}

// A window that tells its listeners of a press with what its layout typed, as the window's
// back end does while it reports one.
class TypingWindow : public KIV::System::Window
{
public:
    // What was typed stands in the window only while OnKey runs, so the listener has to read it
    // during the call. The reset afterwards keeps one press from lending its text to the next.
    void Press(KIV::System::WindowEventListener* listener, KIV::System::OSKeyCode::KeyCode key, int modifiers,
               TypedText::Source source, const char* text = "")
    {
        typed.source = source;
        typed.text = text;
        listener->OnKey(this, key, true, modifiers);
        typed = TypedText();
    }

    // The remaining overrides only complete the interface: there is no native window behind this
    // one, so setting a mode fails and the handle is null.
    void Close() override {}
    void SetTitle(const KIV::Core::StringBase<char>&) override {}
    const KIV::Core::StringBase<char>& GetTitle() const override { return title; }
    bool SetVideoMode(const KIV::System::VideoMode&) override { return false; }
    const KIV::System::VideoMode& GetVideoMode() const override { return mode; }
    void EnumerateVideoModes(std::vector<KIV::System::VideoMode>&) const override {}
    void* GetNativeHandle() const override { return nullptr; }
    bool RecreateNativeHandle() override { return false; }

private:
    KIV::Core::StringBase<char> title;
    KIV::System::VideoMode mode;
};

TEST_F(PelvarInterfaceTest, APressTypesWhatItsLayoutTyped)
{
    ElementDocument* document = context->LoadDocumentFromMemory("<body autofocus/>");
    ASSERT_NE(document, nullptr);
    document->Show(ElementDocument::FOCUS);
    KeyRecorder keys;
    // Only text input is recorded, so the expected lists below hold no keydown entries.
    document->AddEventListener("textinput", &keys);
    namespace OSKeyCode = KIV::System::OSKeyCode;
    using Typed = KIV::System::Window::TypedText;
    const int shift = OSKeyCode::ModifierShift, caps = OSKeyCode::ModifierCapsLock;
    struct Case
    {
        const char* name;
        OSKeyCode::KeyCode key;
        int modifiers;
        Typed::Source source;
        const char* text;
        // One entry per character, in order; empty where the press types nothing.
        std::vector<std::string> heard;
        bool logged;
    };
    // The text is UTF-8. C3 BC decodes to 3 * 64 + 60 = 252, and C3 A9 to 3 * 64 + 41 = 233. F0 9F
    // 98 80 is 128512, above the 65535 that 16 bits hold, and C3 alone lacks its second byte; both
    // are logged and dropped. The literal before "b" is split because b is a hex digit and would
    // otherwise join the escape.
    const Case cases[] = {
        {"the layout's letter where the table has a sign", OSKeyCode::KeyLeftBracket, 0, Typed::ByLayout, "\xC3\xBC",
         {"text 252"}, false},
        {"the layout's sign on a digit", OSKeyCode::Key2, 0, Typed::ByLayout, "\xC3\xA9", {"text 233"}, false},
        {"a few characters", OSKeyCode::KeyA, 0, Typed::ByLayout, "\xC3\xA0" "b", {"text 224", "text 98"}, false},
        {"beyond 16 bits, left out", OSKeyCode::KeyA, 0, Typed::ByLayout, "\xF0\x9F\x98\x80", {}, true},
        {"malformed, left out", OSKeyCode::KeyA, 0, Typed::ByLayout, "\xC3", {}, true},
        {"by the key code: Shift and Caps Lock", OSKeyCode::KeyA, shift | caps, Typed::ByKeyCode, "", {"text 97"}, false},
        {"by the key code: num pad 5 without Num Lock", OSKeyCode::KeyNumpad5, 0, Typed::ByKeyCode, "", {}, false},
        {"nothing typed on a key of other signs", OSKeyCode::KeyBackQuote, 0, Typed::Nothing, "", {}, false},
    };
    // Hides the fixture's member of the same name: OnKey gets this window, whose typed text the
    // case has set.
    TypingWindow window;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so that a message logged by one cannot satisfy the next.
        KIV::Core::Testing::LogCapture log;
        keys.heard.clear();
        window.Press(Bridge::GetInputInterface(), c.key, c.modifiers, c.source, c.text);
        EXPECT_EQ(keys.heard, c.heard);
        EXPECT_EQ(log.Contains("cannot take"), c.logged);
    }
    document->RemoveEventListener("textinput", &keys);
    document->RemoveReference();
}

// Needs no fixture, window or library, since GetCharacter is static and is given the key and the
// modifiers directly.
TEST(PelvarInterfaceCharacters, Table)
{
    namespace OSKeyCode = KIV::System::OSKeyCode;
    const int shift = OSKeyCode::ModifierShift, caps = OSKeyCode::ModifierCapsLock, num = OSKeyCode::ModifierNumLock;
    struct Case
    {
        const char* name;
        // An int and not a KeyCode, so that rows can pass plain numbers such as 49 or 61.
        int key;
        int modifiers;
        // 0 stands for a press that types nothing.
        unsigned short character;
    };
    // On letters Shift and Caps Lock cancel out, on digits and signs only Shift counts. On the
    // number pad the 5 and the point need Num Lock, while the operators type without it.
    const Case cases[] = {
        {"a letter", OSKeyCode::KeyA, 0, 'a'},
        {"Shift and Caps Lock give a small letter", OSKeyCode::KeyA, shift | caps, 'a'},
        {"Caps Lock gives a capital", OSKeyCode::KeyA, caps, 'A'},
        {"Caps Lock leaves digits", OSKeyCode::Key1, caps, '1'},
        {"Shift and a digit", OSKeyCode::Key1, shift, '!'},
        {"Shift and 0", OSKeyCode::Key0, shift, ')'},
        {"Shift and Caps Lock on a digit", OSKeyCode::Key2, shift | caps, '@'},
        {"Ctrl and Alt do not matter", OSKeyCode::KeyZ, OSKeyCode::ModifierControl | OSKeyCode::ModifierAlt, 'z'},
        {"space", OSKeyCode::KeySpace, shift, ' '},
        {"a sign", OSKeyCode::KeySemicolon, 0, ';'},
        {"a shifted sign", OSKeyCode::KeyQuote, shift, '"'},
        {"the back quote", OSKeyCode::KeyBackQuote, 0, '`'},
        {"the vertical bar", OSKeyCode::KeyBackslash, shift, '|'},
        {"key 49 gives nothing", 49, 0, 0},
        {"key 50 gives nothing", 50, shift, 0},
        {"key 0 gives nothing", 0, 0, 0},
        {"num pad 5 with Num Lock", OSKeyCode::KeyNumpad5, num, '5'},
        {"num pad 5 without Num Lock", OSKeyCode::KeyNumpad5, 0, 0},
        {"num pad point without Num Lock", 66, 0, 0},
        {"num pad point with Num Lock", 66, num, '.'},
        {"num pad 61 gives nothing", 61, num, 0},
        {"num pad * without Num Lock", 62, 0, '*'},
        {"num pad + without Num Lock", 63, 0, '+'},
        {"num pad - without Num Lock", 65, 0, '-'},
        {"num pad / without Num Lock", 67, 0, '/'},
        {"num pad = without Num Lock", 68, 0, '='},
        {"keys above the pad give nothing", OSKeyCode::KeyEnter, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Bridge::InputInterface::GetCharacter(c.key, c.modifiers), c.character);
    }
}

TEST(PelvarInterfaceContexts, RegisteringHoldsAReference)
{
    // Counting references needs no window and no display, so the bridge starts with null.
    ASSERT_TRUE(Bridge::Initialise(nullptr));
    // A new context starts with one reference, the test's own, so a count of 2 below means that
    // the bridge holds the other.
    Context* first = new Context("first", Vector2i(10, 10));
    Context* second = new Context("second", Vector2i(10, 10));
    Bridge::RegisterContext(first);
    EXPECT_EQ(first->GetReferenceCount(), 2);
    // The bridge holds one context at a time: taking the second gives back the first, whose count
    // falls from 2 to 1.
    Bridge::RegisterContext(second);
    EXPECT_EQ(first->GetReferenceCount(), 1);
    EXPECT_EQ(second->GetReferenceCount(), 2);
    Bridge::UnregisterContext(first);  // not the registered one: nothing happens
    EXPECT_EQ(Bridge::GetInputInterface()->GetContext(), second);
    Bridge::UnregisterContext(second);
    EXPECT_EQ(second->GetReferenceCount(), 1);
    EXPECT_EQ(Bridge::GetInputInterface()->GetContext(), nullptr);
    first->RemoveReference();
    second->RemoveReference();
    Bridge::Shutdown();
    // The null answer after Shutdown is what TearDown's check of GetInputInterface relies on when
    // the bridge never started.
    EXPECT_EQ(Bridge::GetInputInterface(), nullptr);
    EXPECT_EQ(Bridge::GetRenderInterface(), nullptr);
}
