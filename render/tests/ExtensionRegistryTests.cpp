#include "render/ExtensionRegistry.h"

#include "core/tests/LogCapture.h"
#include "render/GLExtensions.h"
#include "render/tests/GLTestContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

using KIV::Core::String;
using KIV::Core::Testing::LogCapture;
using namespace KIV::Render;

namespace
{

// A driver that reports a fixed text, for the lookup rules and the loader paths.
class FakeRegistry : public ExtensionRegistry
{
public:
    explicit FakeRegistry(const char* text) : text(text) {}
    void GetSupportedExtensions(String& out) override { out = text; }
    const char* text;
};

int loader_calls = 0;
bool CountingLoader()
{
    ++loader_calls;
    return true;
}
bool FailingLoader()
{
    return false;
}

// Serves every name but the ones listed, like a driver missing a few functions.
std::set<std::string> missing_names;
int dummy_function = 0;
void* PartialProcAddress(const char* name)
{
    return missing_names.count(name) ? nullptr : &dummy_function;
}

}

TEST(ExtensionRegistry, UsageExample)
{
    GLTestContext::Require();
    GLExtensionRegistry registry;
    ASSERT_TRUE(registry.QueryExtension("GL_ARB_vertex_buffer_object"));
    EXPECT_TRUE(registry.RequestExtension("GL_ARB_vertex_buffer_object"));
    EXPECT_NE(KIV::Render::glBindBufferARB, nullptr);
    EXPECT_NE(KIV::Render::glMapBufferARB, nullptr);
    EXPECT_FALSE(registry.QueryExtension("GL_KIV_no_such_extension"));
}

TEST(ExtensionRegistry, NamesStandAlone)
{
    struct Case
    {
        const char* text;
        const char* name;
        bool found;
    } cases[] = {
        {"GL_A GL_B GL_C", "GL_C", true},      // last name without a trailing blank
        {"GL_A GL_B GL_C ", "GL_A", true},     // first name, at position 0
        {"GL_A GL_B GL_C ", "GL_B", true},
        {"GL_ARB_multisample_x GL_B", "GL_ARB_multisample", false},  // a prefix of another name
        {"GL_X_GL_B GL_C", "GL_B", false},     // a suffix of another name
        {"XGL_A GL_A", "GL_A", true},          // first occurrence not at 0, but stands alone later
        {"", "GL_A", false},
        {"GL_A", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "' / '" + c.name + "'");
        FakeRegistry registry(c.text);
        EXPECT_EQ(registry.QueryExtension(c.name), c.found);
    }
}

TEST(ExtensionRegistry, RequestPaths)
{
    LogCapture log;
    FakeRegistry registry("GL_listed GL_null GL_fails GL_counted");
    ASSERT_TRUE(registry.AddExtension("GL_null", nullptr));
    ASSERT_TRUE(registry.AddExtension("GL_counted", CountingLoader));
    ASSERT_TRUE(registry.AddExtension("GL_fails", FailingLoader));
    ASSERT_TRUE(registry.AddExtension("GL_unlisted", CountingLoader));

    loader_calls = 0;
    EXPECT_FALSE(registry.RequestExtension("GL_unlisted"));  // not asked of the driver: silent
    EXPECT_EQ(loader_calls, 0);
    EXPECT_TRUE(registry.RequestExtension("GL_listed"));     // listed, no entry
    EXPECT_TRUE(registry.RequestExtension("GL_null"));       // listed, null loader
    EXPECT_TRUE(registry.RequestExtension("GL_counted"));
    EXPECT_EQ(loader_calls, 1);
    EXPECT_TRUE(log.lines.empty());

    // A second registration keeps the first loader.
    EXPECT_FALSE(registry.AddExtension("GL_counted", FailingLoader));
    EXPECT_TRUE(registry.RequestExtension("GL_counted"));
    EXPECT_EQ(loader_calls, 2);

    EXPECT_FALSE(registry.RequestExtension("GL_fails"));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].channel, "kiv.render");
    EXPECT_EQ(log.lines[0].type, KIV::Core::Log::Warning);
    EXPECT_EQ(log.lines[0].text,
        "Driver support for GL_fails was found, but the function pointers weren't able to be requested.\n");
}

// Every listed extension's loader, run against a driver that lacks one function: the request
// fails with the warning and the other pointers stay set.
TEST(ExtensionRegistry, IncompleteDriverKeepsWhatWasFound)
{
    class FakeGL : public GLExtensionRegistry
    {
    public:
        void GetSupportedExtensions(String& out) override
        {
            out = "GL_ARB_multitexture GL_ARB_multisample GL_ARB_vertex_buffer_object GL_EXT_secondary_color";
        }
    } registry;
    missing_names = {"glMultiTexCoord4svARB"};
    ExtensionRegistry::SetProcAddressFunction(PartialProcAddress);
    LogCapture log;
    EXPECT_FALSE(registry.RequestExtension("GL_ARB_multitexture"));
    EXPECT_TRUE(log.Contains("Driver support for GL_ARB_multitexture was found"));
    EXPECT_EQ(KIV::Render::glMultiTexCoord4svARB, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(KIV::Render::glActiveTextureARB), &dummy_function);
    EXPECT_EQ(reinterpret_cast<void*>(KIV::Render::glMultiTexCoord4sARB), &dummy_function);

    // The loaders ask for exactly the functions their extension defines.
    struct Case
    {
        const char* extension;
        int count;
    } cases[] = {
        {"GL_ARB_multitexture", 34},
        {"GL_ARB_multisample", 1},
        {"GL_ARB_vertex_buffer_object", 11},
        {"GL_EXT_secondary_color", 17},
    };
    static std::set<std::string> asked;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        asked.clear();
        ExtensionRegistry::SetProcAddressFunction([](const char* name) -> void* {
            asked.insert(name);
            return &dummy_function;
        });
        EXPECT_TRUE(registry.RequestExtension(c.extension));
        EXPECT_EQ(int(asked.size()), c.count);
        for (const std::string& name : asked) {
            EXPECT_EQ(name.rfind("gl", 0), 0u) << name;
        }
    }
    ExtensionRegistry::SetProcAddressFunction(nullptr);

    // Leave the real driver's pointers in place for the other tests.
    GLTestContext::Require();
    GLExtensionRegistry real;
    for (const Case& c : cases) {
        real.RequestExtension(c.extension);
    }
}

TEST(ExtensionRegistry, WindowSystemExtensions)
{
    GLTestContext::Require();
    WGLExtensionRegistry registry;
    String text;
    registry.GetSupportedExtensions(text);
    EXPECT_FALSE(text.Empty());
    EXPECT_TRUE(registry.QueryExtension("GLX_ARB_multisample") || registry.QueryExtension("GLX_EXT_visual_info"));
}
