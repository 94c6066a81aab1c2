/*
 * Runs the renderer through its life on real SDL windows: binding a window, choosing a pixel
 * format, starting up, flipping and shutting down. Two further tests cover the translation of
 * pixel formats to attribute lists and from descriptions, which needs no window. The others hold
 * an EngineWindow, whose destructor shuts the renderer down and closes the window. A full start
 * calls StartupShell, SetPixelFormat and Startup in that order, since a format needs a bound
 * window and Startup needs the GL context that the format brings. The frame pacer runs on a fake
 * clock held in two file-level variables, so pacing can be measured without waiting.
 */
#include "render/Renderer.h"
#include "render/effects/FxContext.h"

#include "core/tests/LogCapture.h"
#include "core/tests/TemporaryFolder.h"
#include "render/Batcher.h"
#include "render/Camera.h"
#include "render/FramePacer.h"
#include "render/Layer.h"
#include "render/GLExtensions.h"
#include "render/RenderTarget.h"
#include "render/TextureStatic.h"
#include "render/tests/GLTestContext.h"
#include "system/OSLayer.h"
#include "system/ResourceManager.h"
#include "system/sdl/WindowSDL.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>

#include <set>
#include <sstream>
#include <string>
#include <vector>

using KIV::Core::Colour;
using KIV::Core::Vector2;
using KIV::Core::Testing::LogCapture;
using namespace KIV::Image;
using namespace KIV::Render;

namespace
{

// Time that passes only when the pacer sleeps or a test says so.
double fake_now = 0.0;
// Total time slept, kept apart from the clock so that a test can compare the two.
double fake_slept = 0.0;
double FakeClock()
{
    return fake_now;
}
// Moves the clock by the full time asked for, so a caller that reads FakeClock after sleeping
// finds its wait over.
void FakeSleep(double seconds)
{
    fake_slept += seconds;
    fake_now += seconds;
}

// An engine window of its own, shown at 64 by 64 the way the game opens its window, and the
// renderer shut down and the window closed when the test ends.
class EngineWindow
{
public:
    // The window pointer stays null when no window opens or it is not an SDL one. A constructor
    // cannot use the ASSERT macros, so the tests find out afterwards, either by checking the
    // pointer or because StartupShell refuses null.
    EngineWindow()
    {
        GLTestContext::Require();
        window = dynamic_cast<KIV::System::WindowSDL*>(KIV::System::OSLayer::OpenWindow());
        if (window) {
            window->SetTitle("Renderer start-up");
            window->SetVideoMode({false, 64, 64, 0, 32});
            SDL_HideWindow(window->GetHandle());
        }
        // Both variables outlive a test, so each new window sets them again: the clock at 100
        // seconds and nothing slept.
        fake_now = 100.0;
        fake_slept = 0.0;
        GetFramePacer().SetClock(FakeClock, FakeSleep);
    }
    // The renderer is shut down before its window closes, as it is still bound to it. Tests that
    // already called Shutdown lose nothing, since a repeated call is allowed.
    ~EngineWindow()
    {
        Shutdown();
        GetFramePacer().SetClock(nullptr, nullptr);
        if (window) {
            window->Close();
        }
    }
    // A copy would shut the renderer down and close the same window a second time.
    EngineWindow(const EngineWindow&) = delete;
    EngineWindow& operator=(const EngineWindow&) = delete;

    // Null when opening failed. The engine window stays the same through a test, but
    // SetPixelFormat may replace the native window inside it, so ask GetHandle again after each
    // format change.
    KIV::System::WindowSDL* window = nullptr;
};

// One sample means no multisampling: ClassifyPixelFormat reports 1 for a description without
// sample buffers.
const PixelFormat game_format{FORMAT_R8G8B8A8, FORMAT_D24, FORMAT_S8, 1};

// Only for state that is a single integer, because GL writes as many values as the name has and
// there is room for one. It needs a current context.
int GetInteger(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Reports what the current context was really given, not what was requested, so it tells something
// only once SetPixelFormat has made a context.
int SDLAttribute(SDL_GLattr attribute)
{
    int value = -1;
    SDL_GL_GetAttribute(attribute, &value);
    return value;
}

// Extraction skips any run of blanks, so a trailing one adds no empty name: "a b " gives "a" and
// "b".
std::vector<std::string> SplitNames(const std::string& text)
{
    std::vector<std::string> names;
    std::istringstream stream(text);
    for (std::string name; stream >> name;) {
        names.push_back(name);
    }
    return names;
}

// Delivers a close request to the window as SDL would.
void SendClose(SDL_Window* handle)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    // The event names its window by ID alone, so the close is counted only if the engine window
    // answers for this native window.
    event.window.windowID = SDL_GetWindowID(handle);
    KIV::System::WindowSDL::HandleEvent(event);
}

// Counts instead of setting a flag, so a close delivered twice is told apart from one delivered
// once.
class CloseCounter : public KIV::System::WindowEventListener
{
public:
    void OnWindowClose(KIV::System::Window*) override { ++closes; }
    int closes = 0;
};

}

TEST(Renderer, UsageExample)
{
    EngineWindow engine;
    ASSERT_NE(engine.window, nullptr);
    ASSERT_TRUE(StartupShell(engine.window));
    ASSERT_TRUE(SetPixelFormat({FORMAT_R8G8B8A8, FORMAT_D24, FORMAT_S8, 1}));
    ASSERT_TRUE(Startup());

    EXPECT_EQ(GetWindow(), engine.window);
    EXPECT_EQ(GetDeviceContext(), engine.window->GetHandle());
    EXPECT_EQ(GetRenderContext(), SDL_GL_GetCurrentContext());
    EXPECT_EQ(GetPixelFormat(), game_format);
    EXPECT_TRUE(ImmediateMode::IsStarted());
    ASSERT_NE(GetDefaultLayer(), nullptr);
    EXPECT_EQ(GetDefaultLayer()->GetOrder(), 128);
    EXPECT_EQ(GetCurrentCamera(), nullptr);

    // A frame as the game draws it: clear the screen target, flip.
    RenderTarget* screen = GetCurrentRenderTarget();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen, GetScreenRenderTarget());
    EXPECT_EQ(screen->GetDimensions(), Vector2<int>(64, 64));
    // Cleared to pure green, so byte 1 of the RGBA pixel at the centre must read 255.
    screen->Clear(RenderTarget::CLEAR_ALL, Colour<float, 1>(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    unsigned char pixel[4] = {};
    glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[1], 255);
    EXPECT_TRUE(FlipBuffers());

    // Shut down here, ahead of the destructor, so that the accessors can be seen to return to
    // null.
    Shutdown();
    EXPECT_EQ(GetWindow(), nullptr);
    EXPECT_EQ(GetRenderContext(), nullptr);
    EXPECT_EQ(GetExtensionRegistry(), nullptr);
    EXPECT_EQ(GetScreenRenderTarget(), nullptr);
    EXPECT_FALSE(ImmediateMode::IsStarted());
    EXPECT_EQ(GetDefaultLayer(), nullptr);
}

TEST(Renderer, StartupTwiceStartsAfresh)
{
    EngineWindow engine;
    ASSERT_TRUE(StartupShell(engine.window));
    ASSERT_TRUE(SetPixelFormat(game_format));
    ASSERT_TRUE(Startup());
    Layer* extra = new LayerGeneric("extra", 5);
    RegisterLayer(extra);
    // The test gives up its own reference, which leaves the layer's life to the renderer. The
    // second Startup must then drop it: the name is no longer found and one layer remains in the
    // ordered list.
    extra->RemoveReference();
    ASSERT_TRUE(Startup());
    EXPECT_EQ(GetLayer("extra"), nullptr);
    EXPECT_EQ(GetOrderedLayers().size(), 1u);
    EXPECT_TRUE(ImmediateMode::IsStarted());
    EXPECT_EQ(GetCurrentRenderTarget(), GetScreenRenderTarget());
}

TEST(Renderer, StartupRegistersTheTextureLoaders)
{
    EngineWindow engine;
    ASSERT_TRUE(StartupShell(engine.window));
    ASSERT_TRUE(SetPixelFormat(game_format));
    ASSERT_TRUE(Startup());
    ASSERT_TRUE(Startup());  // a second start-up adds no second set of loaders

    // A 2 by 2 true-colour TGA, top row first: red, green / blue, white.
    const unsigned char tga[18 + 16] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 0x28,
        0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
    // The array above is an 18-byte header followed by four pixels of four bytes, stored blue,
    // green, red, alpha. The first pixel, 0, 0, 255, 255, is therefore opaque red.
    const KIV::Core::Testing::TemporaryFolder folder("kiv-renderer-startup");
    const std::string path = folder.Path("picture.tga").string();
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(tga, 1, sizeof(tga), file);
    std::fclose(file);
    // No loader is registered by this test itself, so a loaded texture shows that Startup did it.
    Texture2DStatic* texture = KIV::System::ResourceManager::GetResource<Texture2DStatic>(KIV::Core::URL(path.c_str()));
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(texture->IsLoaded());
    glBindTexture(GL_TEXTURE_2D, texture->GetHandle());
    EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), int(texture->GetHandle()));
    GLint width = 0;
    // The query reads whichever texture is bound, hence the bind above. A width of 2 matches the
    // file's header, so the picture has reached GL.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 2);
    // Released while the context still exists; the engine window shuts the renderer down only at
    // the end of the scope.
    texture->RemoveReference();
}

TEST(Renderer, StartupSetsTheFixedState)
{
    EngineWindow engine;
    ASSERT_TRUE(StartupShell(engine.window));
    ASSERT_TRUE(SetPixelFormat(game_format));
    ASSERT_TRUE(Startup());

    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(GetInteger(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_EQ(GetInteger(GL_ALPHA_TEST_FUNC), GL_GREATER);
    // Starts at a value other than the expected 0, so the result must come from the query.
    GLfloat reference = -1.0f;
    glGetFloatv(GL_ALPHA_TEST_REF, &reference);
    EXPECT_EQ(reference, 0.0f);
    // GL's own defaults differ from these: ambient is 0.2, diffuse 0.8 and specular 0 in each
    // colour channel. Finding 1 in all channels of both faces shows that Startup set them.
    for (GLenum face : {GL_FRONT, GL_BACK}) {
        for (GLenum colour : {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR}) {
            SCOPED_TRACE(face);
            SCOPED_TRACE(colour);
            GLfloat value[4] = {};
            glGetMaterialfv(face, colour, value);
            EXPECT_EQ(value[0], 1.0f);
            EXPECT_EQ(value[1], 1.0f);
            EXPECT_EQ(value[2], 1.0f);
            EXPECT_EQ(value[3], 1.0f);
        }
    }
    // The four extensions the renderer draws with are loaded where Mesa lists them.
    EXPECT_NE(KIV::Render::glSampleCoverageARB, nullptr);
    EXPECT_NE(KIV::Render::glActiveTextureARB, nullptr);
    EXPECT_NE(KIV::Render::glBindBufferARB, nullptr);
    EXPECT_NE(KIV::Render::glSecondaryColorPointerEXT, nullptr);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(Renderer, StartupLogsTheDriverAndEveryExtension)
{
    EngineWindow engine;
    ASSERT_TRUE(StartupShell(engine.window));
    ASSERT_TRUE(SetPixelFormat(game_format));
    // Capture begins after the format is set, so the log holds what Startup writes and nothing
    // from the earlier steps.
    LogCapture log;
    ASSERT_TRUE(Startup());

    const auto text = [](GLenum name) { return std::string(reinterpret_cast<const char*>(glGetString(name))); };
    const std::vector<std::string> names = SplitNames(text(GL_EXTENSIONS));
    ASSERT_FALSE(names.empty());
    std::vector<std::string> expected = {
        "OpenGL Vendor:         " + text(GL_VENDOR),
        "OpenGL Renderer:       " + text(GL_RENDERER),
        "OpenGL Version:        " + text(GL_VERSION),
    };
    // The first name shares a line with its label. Each later name has a line of its own, indented
    // by 23 blanks, the width of that label with its padding.
    for (size_t i = 0; i < names.size(); ++i) {
        expected.push_back((i == 0 ? "OpenGL Extensions:     " : std::string(23, ' ')) + names[i]);
    }
    expected.push_back(std::string("Cg Version:            ") + KIV::Render::FxContext::GetVersion());
    std::vector<std::string> logged;
    // Keeps the order of the lines and passes over other channels and levels. The lists are
    // compared whole, so one more info line on this channel, or one out of place, fails the test.
    for (const auto& line : log.lines) {
        if (line.channel == "kiv.render" && line.type == KIV::Core::Log::Info) {
            std::string text = line.text;
            if (!text.empty() && text.back() == '\n') {
                text.pop_back();  // the line end the log front end adds
            }
            logged.push_back(text);
        }
    }
    // Mesa ends its list with a blank: no line may stand for it.
    EXPECT_EQ(logged, expected);
}

// An attribute list is made of key and value pairs closed by a single 0. With multisampling
// available, 0 and 1 samples give the same tail, 12, 0, while 4 samples give 12, 1, 13, 4. Without
// it neither key appears, whatever the sample count. The colour size is that of the stored pixel,
// not the sum of its channels: FORMAT_R8G8B8 asks for 32 although 8 + 8 + 8 is 24, and
// FORMAT_R5G5B5 asks for 16 although its channels add up to 15.
TEST(Renderer, PixelFormatAttributes)
{
    // The head every list starts with: window, GL, double buffer, RGBA.
    const std::vector<int> head = {1, 1, 2, 1, 3, 1, 4, 1};
    struct Case
    {
        PixelFormat format;
        bool multisample;
        std::vector<int> bits;  // colour, red, green, blue, alpha, depth, stencil
        std::vector<int> tail;  // after the stencil bits
    } cases[] = {
        {{FORMAT_R8G8B8A8, FORMAT_D24, FORMAT_S8, 1}, true, {32, 8, 8, 8, 8, 24, 8}, {12, 0, 0}},
        {{FORMAT_R8G8B8A8, FORMAT_D24, FORMAT_S8, 0}, true, {32, 8, 8, 8, 8, 24, 8}, {12, 0, 0}},
        {{FORMAT_R8G8B8A8, FORMAT_D24, FORMAT_S8, 4}, true, {32, 8, 8, 8, 8, 24, 8}, {12, 1, 13, 4, 0}},
        {{FORMAT_R8G8B8A8, FORMAT_D24, FORMAT_S8, 4}, false, {32, 8, 8, 8, 8, 24, 8}, {0}},
        {{FORMAT_R10G10B10A2, FORMAT_D32, FORMAT_NONE, 1}, true, {32, 10, 10, 10, 2, 32, 0}, {12, 0, 0}},
        {{FORMAT_R8G8B8, FORMAT_D16, FORMAT_S8, 1}, false, {32, 8, 8, 8, 0, 16, 8}, {0}},
        {{FORMAT_R5G5B5A1, FORMAT_NONE, FORMAT_NONE, 1}, false, {16, 5, 5, 5, 1, 0, 0}, {0}},
        {{FORMAT_R5G6B5, FORMAT_NONE, FORMAT_NONE, 1}, false, {16, 5, 6, 5, 0, 0, 0}, {0}},
        {{FORMAT_R5G5B5, FORMAT_NONE, FORMAT_NONE, 1}, false, {16, 5, 5, 5, 0, 0, 0}, {0}},
        // Codes a field does not list ask for none of it.
        {{FORMAT_L8A8, FORMAT_S8, FORMAT_D24, 1}, false, {0, 0, 0, 0, 0, 0, 0}, {0}},
        {{FORMAT_DEFAULT, FORMAT_A8, FORMAT_L8, 1}, false, {0, 0, 0, 0, 0, 0, 0}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.format.colour << "," << c.format.depth << "," << c.format.stencil
                                          << "," << c.format.samples << " multisample " << c.multisample);
        std::vector<int> expected = head;
        // The seven size keys follow one another from ATTRIBUTE_COLOUR_BITS, so the position in
        // bits selects the key: entry 0 is the colour size and entry 6 the stencil size. The order
        // of the table's columns must match the order of the keys.
        for (size_t i = 0; i < c.bits.size(); ++i) {
            expected.push_back(int(ATTRIBUTE_COLOUR_BITS + i));
            expected.push_back(c.bits[i]);
        }
        // For the game's colour, depth and stencil with 4 samples this makes 8 head values, 14 for
        // the sizes and 5 for the tail, 27 in all.
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(BuildPixelFormatAttributes(c.format, c.multisample), expected);
    }
}

// A description is listed only when its sizes match a known format exactly. Depth 15 is not
// rounded to 16, a 4-bit stencil is refused, and so is 8, 8, 8 with 4 bits of alpha.
TEST(Renderer, ClassifyPixelFormat)
{
    // Builds a description with every required flag set, so that a refusal comes from the sizes or
    // from a flag the test clears afterwards. Sample counts default to none.
    const auto make = [](int r, int g, int b, int a, int depth, int stencil, int sampleBuffers = 0, int samples = 0) {
        PixelFormatDescription d;
        d.drawToWindow = d.supportOpenGL = d.doubleBuffer = d.rgba = true;
        d.red = r;
        d.green = g;
        d.blue = b;
        d.alpha = a;
        d.depth = depth;
        d.stencil = stencil;
        d.sampleBuffers = sampleBuffers;
        d.samples = samples;
        return d;
    };
    // Each of these three differs from the accepted game format in one flag only, so that flag
    // alone explains why it is refused.
    PixelFormatDescription notWindow = make(8, 8, 8, 8, 24, 8);
    notWindow.drawToWindow = false;
    PixelFormatDescription single = make(8, 8, 8, 8, 24, 8);
    single.doubleBuffer = false;
    PixelFormatDescription indexed = make(8, 8, 8, 8, 24, 8);
    indexed.rgba = false;
    struct Case
    {
        const char* name;
        PixelFormatDescription description;
        // Decides which colour layouts count. At 32 the 8-bit and 10-bit channel layouts are
        // listed and 565 is not, at 16 it is the other way round, and at 24 even the game format
        // is refused.
        int desktopBits;
        // When false, the sample fields are ignored: a description with 1 buffer and 4 samples is
        // reported with 1 sample. The same happens when there are samples but no sample buffer.
        bool multisample;
        bool listed;
        PixelFormat format;
    } cases[] = {
        {"game format", make(8, 8, 8, 8, 24, 8), 32, true, true, {FORMAT_R8G8B8A8, FORMAT_D24, FORMAT_S8, 1}},
        {"no alpha", make(8, 8, 8, 0, 24, 8), 32, true, true, {FORMAT_R8G8B8, FORMAT_D24, FORMAT_S8, 1}},
        {"deep colour", make(10, 10, 10, 2, 32, 0), 32, true, true, {FORMAT_R10G10B10A2, FORMAT_D32, FORMAT_NONE, 1}},
        {"depth 16, no stencil", make(8, 8, 8, 8, 16, 0), 32, true, true,
            {FORMAT_R8G8B8A8, FORMAT_D16, FORMAT_NONE, 1}},
        {"no depth", make(8, 8, 8, 8, 0, 0), 32, true, true, {FORMAT_R8G8B8A8, FORMAT_NONE, FORMAT_NONE, 1}},
        {"multisampled", make(8, 8, 8, 8, 24, 8, 1, 4), 32, true, true, {FORMAT_R8G8B8A8, FORMAT_D24, FORMAT_S8, 4}},
        {"samples without the extension", make(8, 8, 8, 8, 24, 8, 1, 4), 32, false, true,
            {FORMAT_R8G8B8A8, FORMAT_D24, FORMAT_S8, 1}},
        {"samples without buffers", make(8, 8, 8, 8, 24, 8, 0, 4), 32, true, true,
            {FORMAT_R8G8B8A8, FORMAT_D24, FORMAT_S8, 1}},
        {"depth 15", make(8, 8, 8, 8, 15, 0), 32, true, false, {}},
        {"stencil 4", make(8, 8, 8, 8, 24, 4), 32, true, false, {}},
        {"16-bit layout on a 32-bit desktop", make(5, 6, 5, 0, 16, 0), 32, true, false, {}},
        {"565 on a 16-bit desktop", make(5, 6, 5, 0, 16, 0), 16, true, true,
            {FORMAT_R5G6B5, FORMAT_D16, FORMAT_NONE, 1}},
        {"5551 on a 16-bit desktop", make(5, 5, 5, 1, 16, 0), 16, true, true,
            {FORMAT_R5G5B5A1, FORMAT_D16, FORMAT_NONE, 1}},
        {"555 on a 16-bit desktop", make(5, 5, 5, 0, 0, 0), 16, true, true,
            {FORMAT_R5G5B5, FORMAT_NONE, FORMAT_NONE, 1}},
        {"32-bit layout on a 16-bit desktop", make(8, 8, 8, 8, 24, 8), 16, true, false, {}},
        {"24-bit desktop", make(8, 8, 8, 8, 24, 8), 24, true, false, {}},
        {"not a window format", notWindow, 32, true, false, {}},
        {"single-buffered", single, 32, true, false, {}},
        {"colour-indexed", indexed, 32, true, false, {}},
        {"odd layout", make(8, 8, 8, 4, 24, 8), 32, true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled with values that no format has, so the check in the refusing branch can show that
        // the output was left untouched.
        PixelFormat format{Format(-1), Format(-1), Format(-1), -1};
        EXPECT_EQ(ClassifyPixelFormat(c.description, c.desktopBits, c.multisample, format), c.listed);
        if (c.listed) {
            EXPECT_EQ(format, c.format);
        } else {
            EXPECT_EQ(format, (PixelFormat{Format(-1), Format(-1), Format(-1), -1}));
        }
    }
}

TEST(Renderer, GameFormatKeepsTheWindowItWasOpenedWith)
{
    EngineWindow engine;
    ASSERT_TRUE(StartupShell(engine.window));
    // The window as opened already suits the game's format, so SetPixelFormat must keep the native
    // window. An unchanged ID proves it.
    const Uint32 id = SDL_GetWindowID(engine.window->GetHandle());
    ASSERT_TRUE(SetPixelFormat(game_format));
    EXPECT_EQ(SDL_GetWindowID(engine.window->GetHandle()), id);
    EXPECT_EQ(SDLAttribute(SDL_GL_RED_SIZE), 8);
    EXPECT_EQ(SDLAttribute(SDL_GL_GREEN_SIZE), 8);
    EXPECT_EQ(SDLAttribute(SDL_GL_BLUE_SIZE), 8);
    EXPECT_EQ(SDLAttribute(SDL_GL_ALPHA_SIZE), 8);
    EXPECT_EQ(SDLAttribute(SDL_GL_DEPTH_SIZE), 24);
    EXPECT_EQ(SDLAttribute(SDL_GL_STENCIL_SIZE), 8);
    // Asked of GL as well as SDL, so the sizes are confirmed by the context in use.
    EXPECT_EQ(GetInteger(GL_DEPTH_BITS), 24);
    EXPECT_EQ(GetInteger(GL_STENCIL_BITS), 8);
    EXPECT_EQ(GetInteger(GL_ALPHA_BITS), 8);

    // Again: a new context on the same window, the old one deleted.
    ASSERT_TRUE(SetPixelFormat(game_format));
    EXPECT_EQ(SDL_GetWindowID(engine.window->GetHandle()), id);
    EXPECT_NE(GetRenderContext(), nullptr);
    EXPECT_EQ(GetRenderContext(), SDL_GL_GetCurrentContext());
}

TEST(Renderer, AnotherFormatRecreatesTheNativeWindow)
{
    EngineWindow engine;
    CloseCounter listener;
    // Attached before the native window is replaced, so the close sent later tests whether the
    // listener carries over.
    engine.window->AttachListener(&listener);
    ASSERT_TRUE(StartupShell(engine.window));
    // Without this extension samples are left out of the request, and the rest of the test would
    // not force a new window.
    ASSERT_NE(KIV::Render::glSampleCoverageARB, nullptr) << "Mesa lists GL_ARB_multisample";
    // SDL may place the new window at the old one's address; its id is new.
    const Uint32 id = SDL_GetWindowID(engine.window->GetHandle());

    // Multisampling needs another visual than the window was opened with.
    const PixelFormat multisampled{FORMAT_R8G8B8A8, FORMAT_D24, FORMAT_S8, 4};
    ASSERT_TRUE(SetPixelFormat(multisampled));
    // Fetched again because the earlier handle no longer belongs to the engine window.
    SDL_Window* recreated = engine.window->GetHandle();
    ASSERT_NE(recreated, nullptr);
    const Uint32 recreatedId = SDL_GetWindowID(recreated);
    EXPECT_NE(recreatedId, id);
    EXPECT_EQ(GetDeviceContext(), recreated);
    EXPECT_EQ(GetPixelFormat(), multisampled);
    EXPECT_EQ(GetInteger(GL_SAMPLE_BUFFERS), 1);
    // A driver may grant more samples than were asked for, so 4 is a lower bound.
    EXPECT_GE(GetInteger(GL_SAMPLES), 4);

    // Title, size and listeners survive the new native window.
    EXPECT_EQ(std::string(SDL_GetWindowTitle(recreated)), "Renderer start-up");
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(recreated, &width, &height);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 64);
    EXPECT_EQ(engine.window->GetVideoMode().width, 64);
    SendClose(recreated);
    EXPECT_EQ(listener.closes, 1);

    // The same format again is served by the window as it is now.
    ASSERT_TRUE(SetPixelFormat(multisampled));
    EXPECT_EQ(SDL_GetWindowID(engine.window->GetHandle()), recreatedId);
    // The listener is declared after the engine window and so is destroyed before it. Detaching it
    // here keeps the window from holding a pointer to a dead object.
    engine.window->DetachListener(&listener);
}

TEST(Renderer, EnumeratePixelFormats)
{
    EngineWindow engine;
    ASSERT_TRUE(StartupShell(engine.window));
    std::vector<PixelFormat> formats = {{Format(99), FORMAT_NONE, FORMAT_NONE, 0}};  // appended to, not replaced
    EnumeratePixelFormats(formats);
    // More than one entry means that something was added after the marker.
    ASSERT_GT(formats.size(), 1u);
    EXPECT_EQ(formats[0], (PixelFormat{Format(99), FORMAT_NONE, FORMAT_NONE, 0}));
    // Holds each format as four integers, which gives the set an order to sort by. Inserting one
    // that is already there returns false, and that is how a duplicate shows up.
    std::set<std::vector<int>> seen;
    for (const PixelFormat& f : formats) {
        EXPECT_TRUE(seen.insert({f.colour, f.depth, f.stencil, f.samples}).second)
            << "listed twice: " << f.colour << "," << f.depth << "," << f.stencil << "," << f.samples;
    }
    // What Mesa under Xvfb offers on its 24-bit (four bytes a pixel) screen.
    const PixelFormat offered[] = {
        {FORMAT_R8G8B8A8, FORMAT_D24, FORMAT_S8, 1},
        {FORMAT_R8G8B8, FORMAT_D24, FORMAT_S8, 1},
        {FORMAT_R8G8B8A8, FORMAT_D16, FORMAT_NONE, 1},
        {FORMAT_R8G8B8A8, FORMAT_D24, FORMAT_S8, 4},
    };
    for (const PixelFormat& wanted : offered) {
        SCOPED_TRACE(::testing::Message() << wanted.colour << "," << wanted.depth << "," << wanted.stencil << ","
                                          << wanted.samples);
        EXPECT_TRUE(seen.count({wanted.colour, wanted.depth, wanted.stencil, wanted.samples}));
    }
}

TEST(Renderer, FlipBuffersPacesWhereTheFlipDoesNotWait)
{
    EngineWindow engine;
    ASSERT_TRUE(StartupShell(engine.window));
    ASSERT_TRUE(SetPixelFormat(game_format));
    ASSERT_TRUE(Startup());
    // Under Xvfb the swap returns at once: sixty flips take the pacer's second and no more.
    const double start = fake_now;
    // The loop makes 61 flips. The first has no earlier flip to wait for, and the other 60 wait a
    // sixtieth of a second each, which adds up to 1.0.
    for (int i = 0; i <= 60; ++i) {
        ASSERT_TRUE(FlipBuffers());
    }
    EXPECT_NEAR(fake_now - start, 1.0, 1e-9);
    // Only FakeSleep moves the clock here, so the time slept equals the time passed. The small
    // tolerance covers rounding in the sum of sixtieths.
    EXPECT_NEAR(fake_slept, 1.0, 1e-9);
}

// Calls Shutdown with nothing bound, with only a window bound, with a context but no Startup, and
// once more after that. In between, the same window is bound again, which shows that Shutdown
// leaves the window itself open.
TEST(Renderer, ShutdownIsSafeAtAnyStage)
{
    Shutdown();
    Shutdown();
    EngineWindow engine;
    ASSERT_TRUE(StartupShell(engine.window));
    Shutdown();
    EXPECT_EQ(GetWindow(), nullptr);
    ASSERT_TRUE(StartupShell(engine.window));
    ASSERT_TRUE(SetPixelFormat(game_format));
    Shutdown();
    EXPECT_EQ(GetRenderContext(), nullptr);
    EXPECT_EQ(GetPixelFormat(), PixelFormat());
    Shutdown();
    EXPECT_FALSE(FlipBuffers());
}

// The order of the blocks matters. The first two need no window bound, the Startup failure needs a
// window without a context, and the refused formats need a working context that can be compared
// afterwards. Each block has a LogCapture of its own, so a message from an earlier block cannot
// satisfy a later check.
TEST(Renderer, FailuresAreLoggedAndChangeNothing)
{
    {
        LogCapture log;
        EXPECT_FALSE(StartupShell(nullptr));
        EXPECT_TRUE(log.Contains("The window has no native window to render into."));
    }
    {
        LogCapture log;
        EXPECT_FALSE(SetPixelFormat(game_format));
        EXPECT_TRUE(log.Contains("There is no window to set a pixel format on."));
    }
    EngineWindow engine;
    ASSERT_TRUE(StartupShell(engine.window));
    {
        // The game ignores SetPixelFormat's result; without a context Startup must not go on.
        LogCapture log;
        EXPECT_FALSE(Startup());
        EXPECT_TRUE(log.Contains("The renderer cannot start without a GL context: no pixel format was set."));
        EXPECT_EQ(GetScreenRenderTarget(), nullptr);
    }
    ASSERT_TRUE(SetPixelFormat(game_format));
    const Uint32 id = SDL_GetWindowID(engine.window->GetHandle());
    // Remembered together with the window's ID, so that the refusal below can be shown to have
    // replaced neither.
    void* context = GetRenderContext();
    {
        // Ten bits a channel: no visual of Xvfb has them. The window and context stay.
        LogCapture log;
        EXPECT_FALSE(SetPixelFormat({FORMAT_R10G10B10A2, FORMAT_D24, FORMAT_S8, 1}));
        EXPECT_TRUE(log.Contains("A suitable pixel format could not be chosen."));
        EXPECT_EQ(log.lines.back().type, KIV::Core::Log::Error);
        EXPECT_EQ(GetPixelFormat(), game_format);
        EXPECT_EQ(SDL_GetWindowID(engine.window->GetHandle()), id);
        EXPECT_EQ(GetRenderContext(), context);
    }
    {
        LogCapture log;
        // The colour, depth and stencil are those already in use, so the 64 samples alone cause
        // the refusal.
        EXPECT_FALSE(SetPixelFormat({FORMAT_R8G8B8A8, FORMAT_D24, FORMAT_S8, 64}));
        EXPECT_TRUE(log.Contains("A suitable pixel format could not be chosen."));
        EXPECT_EQ(GetPixelFormat(), game_format);
    }
    // Startup still succeeds after two refusals, because the context of the last accepted format
    // is still in place.
    EXPECT_TRUE(Startup());
}
