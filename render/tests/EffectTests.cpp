/*
 * Drives CgFXEffectLoader from memory streams and checks what a load leaves in a CgFXEffect, and
 * what a loaded pass then does to the depth test of a real GL context. Each test first calls
 * GLTestContext::Require, then holds a Runtime for its whole body, and declares its effects after
 * it. Locals are destroyed in reverse order, so the effects are gone before the runtime shuts
 * down. Failed loads are judged by the return value and by the lines that a LogCapture collects.
 */
#include "render/Effect.h"

#include "core/StreamMemory.h"

#include "core/tests/LogCapture.h"
#include "render/tests/GLTestContext.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>

using namespace KIV::Render;
using KIV::Core::Testing::LogCapture;

namespace
{

// Ties ShutdownEffects to scope exit. A failing ASSERT returns from the test at once, and the
// destructor still runs then, so one failed test does not leave the runtime started for the next.
class Runtime
{
public:
    Runtime() { StartupEffects(); }
    ~Runtime() { ShutdownEffects(); }
};

// A stream that promises more bytes than it holds, as a cut-off download would.
class ShortStream : public KIV::Core::StreamMemory
{
public:
    // Adds 10 to the real length: 24 bytes written are announced as 34, the two numbers the log
    // line in LoadFailures must show.
    unsigned Length() const override { return StreamMemory::Length() + 10; }
};

// A stream that cannot tell its length and answers with the largest one.
class UnknownLengthStream : public KIV::Core::StreamMemory
{
public:
    unsigned Length() const override { return 0xFFFFFFFFu; }
};

bool Load(CgFXEffect& effect, KIV::Core::Stream& stream)
{
    CgFXEffectLoader loader;
    return loader.LoadResource(&effect, &stream);
}

// Passes the size of the string explicitly, so the text needs no terminator. The stream lives only
// for this call and the text outlives it, which keeps the bytes valid during the load.
bool LoadText(CgFXEffect& effect, const std::string& text)
{
    KIV::Core::StreamMemory stream(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned>(text.size()));
    return Load(effect, stream);
}

}

TEST(Effect, UsageExample)
{
    GLTestContext::Require();
    // Declared before the runtime, because the version line checked below is logged while
    // StartupEffects runs.
    LogCapture log;
    Runtime runtime;
    EXPECT_TRUE(log.Contains("Cg Version:            KIV effect runtime"));
    ASSERT_NE(GetEffectContext(), nullptr);

    CgFXEffect effect;
    effect.AddReference();  // lives on the stack
    // An ASSERT, not an EXPECT: the lines below dereference GetTechnique(), which is null when no
    // technique could be used.
    ASSERT_TRUE(LoadText(effect, "sampler2D s = sampler_state { MinFilter = Linear; };\n"
                                 "technique Main { pass { DepthTestEnable = false; } }"));
    ASSERT_NE(effect.GetTechnique(), nullptr);
    EXPECT_EQ(effect.GetTechnique()->GetName(), "Main");
    EXPECT_NE(effect.GetParameter("s"), nullptr);
    EXPECT_EQ(effect.GetParameter("t"), nullptr);

    // The renderer's own depth-test rule: set as written, reset to on.
    glEnable(GL_DEPTH_TEST);
    // A borrowed pointer. The pass belongs to the technique's list, so it is used only while the
    // effect is loaded.
    FxPass* pass = effect.GetTechnique()->GetPasses()[0].get();
    ASSERT_TRUE(pass->SetState());
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    pass->ResetState();
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
}

TEST(Effect, DepthTestRuleValidation)
{
    GLTestContext::Require();
    Runtime runtime;
    struct Case
    {
        const char* value;
        bool valid;
        bool enabled;  // after the pass is set, for the valid ones
    };
    // The valid rows show that numbers 1 and 0 work like true and false. The others are
    // well-formed text whose value does not fit the state, so they are refused at validation and
    // not by the parser.
    const Case cases[] = {
        {"true", true, true},
        {"false", true, false},
        {"1", true, true},
        {"0", true, false},
        {"{true, false}", false, false},  // exactly one value
        {"3", false, false},              // a type mismatch
        {"Sideways", false, false},
        {"\"on\"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CgFXEffect effect;
        effect.AddReference();
        // The text has a single technique, so a value that does not validate leaves the loader no
        // other one to choose and the whole load fails.
        ASSERT_EQ(LoadText(effect, std::string("technique T { pass { DepthTestEnable = ") + c.value + "; } }"), c.valid);
        if (!c.valid) {
            continue;
        }
        FxPass* pass = effect.GetTechnique()->GetPasses()[0].get();
        if (c.enabled) {  // start from the opposite, so that setting must change it
            glDisable(GL_DEPTH_TEST);
        } else {
            glEnable(GL_DEPTH_TEST);
        }
        ASSERT_TRUE(pass->SetState());
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), c.enabled ? GL_TRUE : GL_FALSE);
        // After a row such as "true" the depth test is already on, and a reset that did nothing
        // would pass. Turning it off first means that only ResetState can make the next check
        // succeed.
        glDisable(GL_DEPTH_TEST);
        pass->ResetState();
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));  // reset always turns it on
    }
}

TEST(Effect, LoadFailures)
{
    GLTestContext::Require();
    Runtime runtime;
    {
        LogCapture log;
        CgFXEffect effect;
        effect.AddReference();
        EXPECT_FALSE(LoadText(effect, "technique T {\n pass { BlendEnable = ; } }"));
        EXPECT_TRUE(log.Contains("Cg error while loading effect:"));
        EXPECT_TRUE(log.Contains("\tThe effect text could not be compiled."));
        EXPECT_TRUE(log.Contains("\t2:23: expected a value but found ';'"));
        EXPECT_EQ(effect.GetEffect(), nullptr);
    }
    {
        LogCapture log;
        CgFXEffect effect;
        effect.AddReference();
        // Both techniques parse but need shader programs, which the runtime cannot compile. The
        // loader goes on to B after A fails, and gives up only when no technique is left, so each
        // name is logged.
        EXPECT_FALSE(LoadText(effect, "technique A { pass { VertexProgram = compile arbvp1 v(); } }\n"
                                      "technique B { pass { FragmentProgram = compile arbfp1 f(); } }"));
        EXPECT_TRUE(log.Contains("Finding valid CgFX technique from unnamed effect."));
        EXPECT_TRUE(log.Contains("Unable to validate CgFX technique A."));
        EXPECT_TRUE(log.Contains("Unable to validate CgFX technique B."));
        EXPECT_TRUE(log.Contains("Unable to find valid CgFX technique from unnamed effect."));
        EXPECT_EQ(effect.GetTechnique(), nullptr);
    }
    {
        // Half an effect is not loaded as if it were all of it.
        LogCapture log;
        CgFXEffect effect;
        effect.AddReference();
        ShortStream stream;
        const std::string text = "technique T { pass { } }";
        stream.Write(text.data(), static_cast<unsigned>(text.size()));
        // Writing moves the stream position to the end, so it is put back to the start for the
        // loader to find the text.
        stream.Seek(0, 0);
        EXPECT_FALSE(Load(effect, stream));
        EXPECT_TRUE(log.Contains("Only 24 of the 34 bytes of the effect"));
    }
    {
        // Refused before anything is allocated or read.
        LogCapture log;
        CgFXEffect effect;
        effect.AddReference();
        UnknownLengthStream stream;
        stream.Write("technique T { pass { } }");
        stream.Seek(0, 0);
        EXPECT_FALSE(Load(effect, stream));
        EXPECT_TRUE(log.Contains("is 4294967295 bytes, more than the 16777216 an effect may have."));
        // The position is still where Seek left it, which shows that the size check came before
        // the first read. The limit in the message, 16777216, is 16 MiB.
        EXPECT_EQ(stream.Tell(), 0u);
        EXPECT_EQ(effect.GetEffect(), nullptr);
    }
}
