/*
 * Compiles effect text with FxEffect::Create and examines the resulting parameters, techniques and
 * passes, without creating a GL context. Errors show up in two stages. Text that breaks the
 * grammar or names an unknown state gives no effect at all, with a compile error and a listing in
 * the FxContext. An assignment that parses but has an unsuitable value still gives an effect, and
 * fails when it is converted or its technique is validated, with the reason in the log. The GL
 * states must be registered in a context before anything is compiled with it.
 */
#include "render/effects/FxEffect.h"

#include "render/effects/FxStatesGL.h"

#include "core/tests/CommaLocale.h"
#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

using namespace KIV::Render;
using KIV::Core::Testing::LogCapture;

namespace
{

// Takes ownership of the raw pointer that Create returns, which is null when the text does not
// compile. Callers declare the context before the effect, so the effect is destroyed first.
std::unique_ptr<FxEffect> Compile(FxContext& context, const std::string& text)
{
    return std::unique_ptr<FxEffect>(FxEffect::Create(context, text.data(), static_cast<unsigned>(text.size())));
}

const char* const EXAMPLE = R"(
// A textured, blended effect with a programmable technique first.
float4 tint : DIFFUSE = {1, 0.5, 0, 1};
float scale = -2.5f;
bool shiny = true;
texture diffuse < string file = "grass.tga"; >;
sampler2D diffuseSampler = sampler_state {
    Texture = <diffuse>;
    MinFilter = Linear;
    MagFilter = Nearest;
    WrapS = ClampToEdge;
};
struct VertexOut { float4 position : POSITION; };
VertexOut mainVS(float4 position : POSITION) { VertexOut o; o.position = position; return o; }

technique Programmable {
    pass { VertexProgram = compile arbvp1 mainVS(); }
}
technique Fixed < string note = "fixed function"; > {
    pass Opaque {
        DepthTestEnable = true;
        CullFaceEnable = false;
    }
    pass Blended {
        BlendEnable = true;
        BlendFunc = int2(SrcAlpha, OneMinusSrcAlpha);
        DepthMask = false;
        Texture2DEnable[0] = true;
        Texture2D[0] = (diffuseSampler);
    }
}
)";

}

TEST(FxEffect, UsageExample)
{
    FxContext context;
    // Without this the passes would not compile, since a state name the context does not know is a
    // compile error.
    RegisterGLStates(context);
    const auto effect = Compile(context, EXAMPLE);
    ASSERT_NE(effect, nullptr) << context.GetLastListing();
    EXPECT_EQ(context.GetError(), FX_NO_ERROR);

    FxParameter* tint = effect->GetNamedParameter("tint");
    ASSERT_NE(tint, nullptr);
    EXPECT_EQ(tint->GetType(), FxParameterType::Float);
    EXPECT_EQ(tint->GetValues(), (std::vector<float>{1.0f, 0.5f, 0.0f, 1.0f}));
    EXPECT_EQ(tint->GetSemantic(), "DIFFUSE");
    EXPECT_EQ(effect->GetNamedParameter("scale")->GetValues(), std::vector<float>{-2.5f});
    // Values are kept as floats whatever the declared type, so true reads back as 1.
    EXPECT_EQ(effect->GetNamedParameter("shiny")->GetValues(), std::vector<float>{1.0f});
    FxParameter* sampler = effect->GetNamedParameter("diffuseSampler");
    ASSERT_NE(sampler, nullptr);
    // One each for Texture, MinFilter, MagFilter and WrapS.
    EXPECT_EQ(sampler->GetSamplerStates().size(), 4u);
    EXPECT_EQ(effect->GetNamedParameter("missing"), nullptr);

    ASSERT_EQ(effect->GetTechniques().size(), 2u);
    LogCapture log;
    FxTechnique* programmable = effect->GetTechniques()[0].get();
    // The technique parses, shader source included, and is refused only here. That lets a file put
    // a programmable technique first and a fixed one after it as the fallback.
    EXPECT_FALSE(programmable->Validate());
    EXPECT_TRUE(log.Contains("Effect runtime: technique 'Programmable', line 17: VertexProgram needs a shader program, "
                             "which this runtime cannot compile."));
    FxTechnique* fixed = effect->GetTechnique("Fixed");
    ASSERT_NE(fixed, nullptr);
    EXPECT_TRUE(fixed->Validate());
    ASSERT_EQ(fixed->GetPasses().size(), 2u);
    EXPECT_EQ(fixed->GetPasses()[1]->GetName(), "Blended");
    // Assignments keep the order of the text, counted from 0: BlendEnable is 0, BlendFunc is 1,
    // and Texture2D is 4, the one checked below.
    const FxStateAssignment& blend = *fixed->GetPasses()[1]->GetAssignments()[1];
    EXPECT_EQ(blend.GetStateName(), "BlendFunc");
    EXPECT_EQ(blend.GetIntValue(0), 0x0302);  // GL_SRC_ALPHA
    EXPECT_EQ(blend.GetIntValue(1), 0x0303);  // GL_ONE_MINUS_SRC_ALPHA
    // The name in parentheses resolves to the effect's own parameter object, so the pointers are
    // equal and not just the contents.
    EXPECT_EQ(fixed->GetPasses()[1]->GetAssignments()[4]->GetSamplerParameter(), sampler);
}

// Each row is a pass that compiles but must not be applied. Conversion catches values of the wrong
// kind, unknown names and indices out of range. A wrong number of values, or a program that cannot
// be compiled, converts without error and is caught by Validate alone.
TEST(FxEffect, AssignmentsThatDoNotValidate)
{
    struct Case
    {
        const char* assignment;
        // FX_NO_ERROR marks the rows where Convert succeeds and only validation fails: "BlendFunc
        // = One" is a good value, but the state needs two.
        FxError error;        // what the conversion reports
        const char* logged;
    };
    const Case cases[] = {
        {"BlendEnable = 2;", FX_TYPE_MISMATCH, "BlendEnable expects true or false"},
        {"BlendEnable = \"yes\";", FX_TYPE_MISMATCH, "BlendEnable expects a number"},
        {"BlendFunc = int2(SrcAlpha, Sideways);", FX_BAD_STATE_ASSIGNMENT, "BlendFunc does not take 'Sideways'"},
        {"BlendFunc = One;", FX_NO_ERROR, "BlendFunc takes 2 value(s), not 1"},
        {"Texture2DEnable[8] = true;", FX_BAD_STATE_ASSIGNMENT, "Texture2DEnable index 8 is out of range"},
        {"Texture2D[0] = (nothing);", FX_BAD_STATE_ASSIGNMENT, "Texture2D names no parameter 'nothing'"},
        {"Texture2D[0] = (tint);", FX_TYPE_MISMATCH, "'tint' is not a sampler or texture"},
        {"DepthTestEnable = {true, false};", FX_NO_ERROR, "DepthTestEnable takes 1 value(s), not 2"},
        {"FragmentProgram = compile arbfp1 main();", FX_NO_ERROR, "FragmentProgram needs a shader program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.assignment);
        FxContext context;
        RegisterGLStates(context);
        // Declares tint so that the row using it finds a parameter, though one of the wrong type.
        // The row with 'nothing' covers the name that is not found.
        const auto effect = Compile(context, std::string("float4 tint = {0,0,0,0};\ntechnique T { pass { ") + c.assignment + " } }");
        ASSERT_NE(effect, nullptr) << context.GetLastListing();
        FxStateAssignment& assignment = *effect->GetTechniques()[0]->GetPasses()[0]->GetAssignments()[0];
        EXPECT_EQ(assignment.Convert(), c.error == FX_NO_ERROR);
        EXPECT_EQ(context.GetError(), c.error);
        // Starts after Convert, so the expected message has to come from Validate itself.
        LogCapture log;
        EXPECT_FALSE(effect->GetTechniques()[0]->Validate());
        EXPECT_TRUE(log.Contains(c.logged)) << (log.lines.empty() ? "(nothing)" : log.lines.back().text);
        // A pass that failed validation must refuse to be set, so a caller that ignores the result
        // of Validate does not apply it by mistake.
        EXPECT_FALSE(effect->GetTechniques()[0]->GetPasses()[0]->SetState());
    }
}

TEST(FxEffect, TextThatDoesNotParse)
{
    struct Case
    {
        const char* text;
        // Looked for anywhere in the listing, so rows without a position check only the wording.
        const char* listing;
    };
    const Case cases[] = {
        {"technique T { pass { Wobble = true; } }", "1:22: unknown state 'Wobble'"},
        {"technique T {\n  pass {\n    BlendEnable = true\n  }\n}", "4:3: expected ';' but found '}'"},
        {"technique T { pass { BlendEnable = true;", "1:41: the block is never closed"},
        {"float4 v = {1, 2};", "1:12: parameter 'v' takes 4 values, not 2"},
        {"matrix3 m;", "1:1: unknown type 'matrix3'"},
        {"float a; float a;", "1:10: parameter 'a' is declared twice"},
        {"float a = 1.2.3;", "malformed number '1.2.3'"},
        {"string s = \"open", "unterminated string"},
        {"float4 f() { return 0;", "'{' is never closed"},
        {"sampler2D s = 3;", "expected sampler_state for sampler 's'"},
        {"technique T { BlendEnable = true; }", "expected a pass but found 'BlendEnable'"},
        {"float4 v = {{{{{{{{{{{{{{{{{{{{1}}}}}}}}}}}}}}}}}}}};", "values nested too deeply"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FxContext context;
        RegisterGLStates(context);
        EXPECT_EQ(Compile(context, c.text), nullptr);
        EXPECT_EQ(context.PeekError(), FX_COMPILE_ERROR);
        EXPECT_NE(context.GetLastListing().find(c.listing), std::string::npos) << context.GetLastListing();
    }
}

// Covers forms that are easy to refuse by accident: no text at all, techniques and passes without
// names, passes with no assignments, and enumerants in any letter case. An effect with no
// techniques is still a valid effect, not a null one.
TEST(FxEffect, ParsesWithoutTrouble)
{
    struct Case
    {
        const char* label;
        const char* text;
        std::size_t techniques;
    };
    const Case cases[] = {
        {"empty text", "", 0},
        {"comments and preprocessor lines only", "#include \"x.cgfx\"\n/* a\n b */ // c\n", 0},
        {"unnamed technique and pass", "technique { pass { } }", 1},
        {"annotated pass", "technique A { pass P < int n = 1; > { LightingEnable = false; } }", 1},
        {"several techniques", "technique A { pass {} } technique B { pass {} pass {} }", 2},
        {"a matrix parameter", "float4x4 world = {1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1};", 0},
        {"case of enumerants", "technique A { pass { BlendFunc = {srcalpha, ONE}; } }", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FxContext context;
        RegisterGLStates(context);
        const auto effect = Compile(context, c.text);
        ASSERT_NE(effect, nullptr) << context.GetLastListing();
        EXPECT_EQ(effect->GetTechniques().size(), c.techniques);
        // Parsing alone does not check the values, so each technique is validated too. For rows
        // with none the loop does nothing.
        for (const auto& technique : effect->GetTechniques()) {
            EXPECT_TRUE(technique->Validate());
        }
    }
}

TEST(FxEffect, ParameterValuesAndSamplers)
{
    FxContext context;
    RegisterGLStates(context);
    const auto effect = Compile(context, EXAMPLE);
    ASSERT_NE(effect, nullptr);
    FxParameter* tint = effect->GetNamedParameter("tint");
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    EXPECT_TRUE(tint->SetValues(red, 4));
    EXPECT_EQ(tint->GetValues()[1], 0.0f);
    // A float4 takes exactly four values, and a shorter array is refused rather than filled in
    // part.
    EXPECT_FALSE(tint->SetValues(red, 3));
    EXPECT_EQ(context.GetError(), FX_INVALID_PARAMETER);
    // tint is a float parameter, and only the sampler below accepts a texture. The same number 5
    // is used for both, so the kind of parameter makes the difference.
    EXPECT_FALSE(tint->SetupSampler(5));
    EXPECT_EQ(context.GetError(), FX_INVALID_PARAMETER);
    EXPECT_TRUE(effect->GetNamedParameter("diffuseSampler")->SetupSampler(5));
    EXPECT_EQ(effect->GetNamedParameter("diffuseSampler")->GetTexture(), 5u);
}

// A host program's locale changes nothing: not the numbers (a comma-decimal locale), nor what
// counts as a letter (Latin-1, where 0xE4 is one) or which words match ignoring case.
TEST(FxEffect, TextIgnoresTheProcessLocale)
{
    // The hex escape ends at 'r', which is not a hex digit, so the string holds the single byte
    // 0xE4 followed by "rfe".
    const std::string latin1 = "float sch\xE4rfe = 1;";
    FxContext plain;
    RegisterGLStates(plain);
    // The reference result, taken before any locale is changed. The test does not say whether this
    // byte may stand in a name, only that the answer and the listing stay the same under both
    // locales.
    const bool latin1Compiles = Compile(plain, latin1) != nullptr;
    const std::string latin1Listing = plain.GetLastListing();

    for (const char* name : {KIV::Core::Testing::CommaLocaleName(), KIV::Core::Testing::Latin1LocaleName()}) {
        ASSERT_NE(name, nullptr) << "no comma-decimal locale could be made (localedef, package locales)";
        SCOPED_TRACE(name);
        KIV::Core::Testing::CommaLocale comma(name);
        // If the locale did not take effect, the comparisons below would pass without testing
        // anything.
        ASSERT_TRUE(comma.IsActive());
        FxContext other;
        RegisterGLStates(other);
        EXPECT_EQ(Compile(other, latin1) != nullptr, latin1Compiles);
        EXPECT_EQ(other.GetLastListing(), latin1Listing);

        FxContext context;
        RegisterGLStates(context);
        const auto effect = Compile(context, EXAMPLE);
        ASSERT_NE(effect, nullptr) << context.GetLastListing();
        // Number parsing that follows the locale would stop at the point where a comma is
        // expected, and read 0.5 as 0 and -2.5 as -2.
        EXPECT_EQ(effect->GetNamedParameter("tint")->GetValues(), (std::vector<float>{1.0f, 0.5f, 0.0f, 1.0f}));
        EXPECT_EQ(effect->GetNamedParameter("scale")->GetValues(), std::vector<float>{-2.5f});
        // Validation looks up words such as SrcAlpha, so this covers matching names without regard
        // to case under the changed locale.
        EXPECT_TRUE(effect->GetTechnique("Fixed")->Validate());
    }
}

// Effect files are outside input: every cut of a real effect either parses or is a compile
// error whose listing gives a line and a column, never a crash or a read past the text.
TEST(FxEffect, EveryCutOfAnEffectEndsCleanly)
{
    const std::string text(EXAMPLE);
    int parsed = 0;
    // Runs from the empty text up to and including the whole one. Each length gets its own
    // context, so an error or listing from one cut cannot be taken for the result of the next.
    for (std::size_t length = 0; length <= text.size(); ++length) {
        SCOPED_TRACE(length);
        FxContext context;
        RegisterGLStates(context);
        // The cut text is copied to a buffer of exactly its length, so reading past it is a
        // read outside the allocation.
        const std::unique_ptr<char[]> cut(new char[length == 0 ? 1 : length]);
        // No terminating zero is added, so the parser has only the length to tell it where the
        // text ends.
        std::memcpy(cut.get(), text.data(), length);
        const std::unique_ptr<FxEffect> effect(FxEffect::Create(context, cut.get(), static_cast<unsigned>(length)));
        if (effect != nullptr) {
            ++parsed;
            EXPECT_EQ(context.GetError(), FX_NO_ERROR);
            continue;
        }
        EXPECT_EQ(context.GetError(), FX_COMPILE_ERROR);
        const std::string& listing = context.GetLastListing();
        int line = 0;
        int column = 0;
        // sscanf returns how many numbers it converted, so 2 means that both the line and the
        // column were read.
        EXPECT_EQ(std::sscanf(listing.c_str(), "%d:%d: ", &line, &column), 2) << listing;
        EXPECT_GE(line, 1);
        EXPECT_GE(column, 1);
    }
    // Guards against a parser that refuses everything, which would otherwise satisfy the loop with
    // nothing but well-formed errors.
    EXPECT_GT(parsed, 2);  // cuts between declarations parse, as does the whole text
}
