/*
 * Checks how vertex-array directives become per-pass attribute masks, and how shaders made from
 * them are initialised, named, registered, read from XML lists and tied to effects. The directive
 * tests go through Parse and need no GL. Tests that build a shader call GLTestContext::Require
 * first and then hold a Registries object, whose scope bounds the life of the shared layer, effect
 * and shader registries. Expected masks are sums of attribute bits: 1 for POSITION, 4 for NORMAL,
 * 8 for COLOUR0, 32 for TEXCOORD0. Objects made with new start with one reference, which the test
 * must release or hand over.
 */
#include "render/Shader.h"

#include "render/Effect.h"
#include "render/Layer.h"

#include "core/StreamMemory.h"
#include "core/URL.h"
#include "serial/SerialiserXML.h"

#include "core/tests/LogCapture.h"
#include "render/tests/GLTestContext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace KIV::Render;
using KIV::Core::String;
using KIV::Core::Testing::LogCapture;

namespace
{

// What one parse produced: its result, the distinct directives in order of first appearance, and
// one attribute mask per pass. The lists can hold entries even when ok is false, because a failed
// parse keeps what it read before the error.
struct Parsed
{
    bool ok = false;
    std::vector<ArrayDirective> directives;
    std::vector<unsigned int> masks;
};

// Runs the parser under the fixed shader name "test", which the Failures test expects at the front
// of its log lines. Leaving out wanted passes an empty technique name, which selects the first
// technique block or, without one, the whole text.
Parsed Parse(const std::string& text, const std::string& wanted = std::string())
{
    Parsed parsed;
    parsed.ok = ParseShaderDirectives("test", text, wanted, parsed.directives, parsed.masks);
    return parsed;
}

// Returns a new stream whose single reference belongs to the caller. The tests that give it to
// LoadShader keep no pointer and leave the release to that call, while the one that calls
// SerialiserXML::Read releases it itself.
KIV::Core::Stream* MemoryStream(const std::string& text)
{
    auto* stream = new KIV::Core::StreamMemory();
    stream->Write(text.data(), static_cast<unsigned>(text.size()));
    // Back to the start, since reading would otherwise begin where the write ended and find
    // nothing.
    stream->Seek(0, 0);
    return stream;
}

// The renderer's registries for one test: the default layer, the effect runtime, the shaders.
class Registries
{
public:
    // Expects a current GL context, so tests call GLTestContext::Require before declaring one of
    // these.
    Registries()
    {
        StartupLayers();
        StartupEffects();
    }
    // Shaders go first because a registered shader still refers to its effect and its layer; the
    // other two follow in the reverse order of their startup. As a destructor this also runs when
    // an ASSERT leaves the test early, so the next test starts with fresh registries.
    ~Registries()
    {
        ShutdownShaders();
        ShutdownEffects();
        ShutdownLayers();
    }
};

// Writes text into the test temporary folder and returns the full path; the caller removes the
// file. Binary mode keeps the newlines as given, and the stream closes on return, so the contents
// are complete before the path is used.
std::string WriteFile(const std::string& name, const std::string& text)
{
    const std::string path = ::testing::TempDir() + name;
    std::ofstream file(path, std::ios::binary);
    file << text;
    return path;
}

}

TEST(ShaderDirectives, UsageExample)
{
    const Parsed parsed = Parse("technique Main {\n"
                                "    pass { float3 POSITION, float2 TEXCOORD0 }\n"
                                "    pass { float3 POSITION, float3 NORMAL }\n"
                                "}\n",
                                "Main");
    ASSERT_TRUE(parsed.ok);
    // Four directives are written, but float3 POSITION stands in both passes and is kept once,
    // which leaves POSITION, TEXCOORD0 and NORMAL.
    ASSERT_EQ(parsed.directives.size(), 3u);
    EXPECT_EQ(parsed.directives[0].attribute, VERTEX_POSITION);
    EXPECT_EQ(parsed.directives[0].type, DATA_FLOAT);
    EXPECT_EQ(parsed.directives[0].components, 3);
    EXPECT_EQ(parsed.directives[1].attribute, VERTEX_TEXCOORD0);
    EXPECT_EQ(parsed.directives[1].components, 2);
    EXPECT_EQ(parsed.directives[2].attribute, VERTEX_NORMAL);
    // One mask per pass, in order: POSITION and TEXCOORD0 give 1 + 32 = 33, POSITION and NORMAL
    // give 1 + 4 = 5. The shared directive still counts in both masks.
    EXPECT_EQ(parsed.masks, (std::vector<unsigned int>{33u, 5u}));
}

// Accepted spellings and the rules for choosing a technique. The number of masks shows how many
// passes were found, and the mask values show which block they came from.
TEST(ShaderDirectives, Forms)
{
    struct Case
    {
        const char* label;
        const char* text;
        const char* wanted;
        std::vector<unsigned int> masks;
        // Distinct directives over the passes of the chosen technique, so it can be smaller than
        // the number written: the repeated POSITION row writes three and expects 2.
        std::size_t directives;
    };
    // Texture coordinate bits start at bit 5, so TEXCOORD1 is 64 and POSITION with it gives 65;
    // unit 6, which TANGENT shares, is bit 5 + 6 = 11. An empty pass still counts as a pass and
    // yields a mask of 0 rather than no mask. In the technique rows the blocks bind different
    // attributes, so a wrong choice changes the mask.
    const Case cases[] = {
        {"no technique: the text is the body", "pass { float3 POSITION } pass { float4 COLOUR0 }", "Main", {1u, 8u}, 2},
        {"no pass: the body is one pass", "float3 POSITION, float3 NORMAL", "", {5u}, 2},
        {"a count left out is 1", "int BLEND_INDICES", "", {1u << 20}, 1},
        {"a trailing comma is ignored", "float3 POSITION,", "", {1u}, 1},
        {"the same directive twice is kept once", "pass { float3 POSITION } pass { float3 POSITION, float2 TEXCOORD1 }", "",
         {1u, 65u}, 2},
        {"tangents share texture unit 6", "float3 TANGENT", "", {1u << 11}, 1},
        {"an empty pass binds nothing", "technique T { pass { } }", "T", {0u}, 0},
        // Techniques as people write them: on lines of their own, indented.
        {"the wanted technique after another",
         "\n  technique High {\n    pass { float3 POSITION, float3 NORMAL }\n  }\n"
         "  technique Low {\n    pass { float3 POSITION }\n  }\n",
         "Low", {1u}, 1},
        {"the exact name before a longer one", "technique MainLow { pass { float3 NORMAL } } technique Main { pass { float3 POSITION } }",
         "Main", {1u}, 1},
        {"else the first name that begins with it", "technique MainLow { pass { float3 NORMAL } } technique Other { pass { float3 POSITION } }",
         "Main", {4u}, 1},
        {"no wanted name: the first block", "technique A { pass { float2 TEXCOORD0 } } technique B { pass { float3 POSITION } }", "",
         {32u}, 1},
        {"a technique block without pass blocks is one pass", "technique T { float3 POSITION, float3 NORMAL }\n"
         "technique U { pass { float4 COLOUR0 } }", "T", {5u}, 2},
        {"what follows the last pass block is ignored", "pass { float3 POSITION } float3 NORMAL", "", {1u}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Parsed parsed = Parse(c.text, c.wanted);
        EXPECT_TRUE(parsed.ok);
        EXPECT_EQ(parsed.masks, c.masks);
        EXPECT_EQ(parsed.directives.size(), c.directives);
    }
}

// Texts the parser must refuse, each with the message that tells the user why. Even an exception
// inside the matcher has to come out as a false result and a log line, not escape to the caller.
TEST(ShaderDirectives, Failures)
{
    struct Case
    {
        const char* label;
        // A std::string, unlike in Forms, because one row builds its text at run time from 100000
        // blanks.
        std::string text;
        const char* wanted;
        const char* logged;
    };
    const Case cases[] = {
        {"float1", "float1 POSITION", "", "'float1 POSITION' is not a vertex-array directive"},
        {"float5", "float5 NORMAL", "", "'float5 NORMAL' is not a vertex-array directive"},
        {"double3", "double3 NORMAL", "", "'double3 NORMAL' is not a vertex-array directive"},
        {"a leading comma", ", float3 POSITION", "", "'' is not a vertex-array directive"},
        {"names are case-sensitive", "float3 position", "", "'position' names no vertex attribute"},
        {"a conflicting directive", "pass { float3 COLOUR0 } pass { float4 COLOUR0 }", "",
         "'float4 COLOUR0' conflicts with an earlier directive for COLOUR0"},
        {"no such technique", "technique A { pass { float3 POSITION } }", "B", "no directives for technique 'B'"},
        // Backtracking over this many blanks is more than the matcher allows itself: it throws.
        {"text the matcher gives up on", "technique A {" + std::string(100000, ' ') + "x", "",
         "its directives could not be matched"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Made anew for each row, so that a message logged by an earlier row cannot satisfy this
        // one.
        LogCapture log;
        EXPECT_FALSE(Parse(c.text, c.wanted).ok);
        EXPECT_TRUE(log.Contains(std::string("Shader 'test': ") + c.logged))
            << (log.lines.empty() ? "(nothing logged)" : log.lines.back().text);
    }

    // What parsed before the failure is kept.
    const Parsed partial = Parse("pass { float3 POSITION } pass { float9 NORMAL }");
    EXPECT_FALSE(partial.ok);
    // The first pass was complete and keeps its mask of 1; the pass with the bad directive adds
    // none.
    EXPECT_EQ(partial.masks, std::vector<unsigned int>{1u});
}

// The life of a shader built from directive text: initialise, register under its name, look up,
// release. It also fixes who owns which reference along the way.
TEST(Shader, UsageExample)
{
    GLTestContext::Require();
    Registries registries;
    Shader* shader = new Shader();
    ASSERT_TRUE(shader->Initialise(String("flat"), String("pass { float3 POSITION } pass { float3 POSITION, float4 COLOUR0 }"),
                                   String()));
    EXPECT_TRUE(shader->IsLoaded());
    EXPECT_EQ(shader->GetLayer(), GetDefaultLayer());
    EXPECT_EQ(shader->GetNumPasses(), 2);
    EXPECT_EQ(shader->GetVertexBindings(1), 9u);
    // With two passes the valid indices are 0 and 1. An index past the end or below zero gives an
    // empty mask instead of reading outside the list.
    EXPECT_EQ(shader->GetVertexBindings(2), 0u);
    EXPECT_EQ(shader->GetVertexBindings(-1), 0u);

    EXPECT_EQ(RegisterShader(shader), shader);
    EXPECT_EQ(GetShader(String("flat")), shader);
    // One reference from new and one held by the registry. GetShader has already been called by
    // now, so the count also shows that a lookup adds no reference and its result must not be
    // released.
    EXPECT_EQ(shader->GetReferenceCount(), 2);

    Shader* second = new Shader();
    ASSERT_TRUE(second->Initialise(String("flat"), String("float3 NORMAL"), String()));
    EXPECT_EQ(RegisterShader(second), nullptr);  // the first keeps the name
    EXPECT_EQ(GetShader(String("flat")), shader);
    // A refused registration takes nothing over, so the caller still holds the only reference and
    // has to release it.
    second->RemoveReference();
    // Gives up the test's own reference; the registry's remains until Registries shuts the shaders
    // down.
    shader->RemoveReference();
    EXPECT_EQ(GetShader(String("missing")), nullptr);
}

// An unknown layer name is a warning, not a failure: Initialise still returns true and the shader
// ends up on the default layer.
TEST(Shader, MissingLayerFallsBackToTheDefault)
{
    GLTestContext::Require();
    Registries registries;
    LogCapture log;
    // Declared after registries, so it is destroyed before the layers it points into are shut
    // down.
    Shader shader;
    shader.AddReference();  // never released to zero: it lives on the stack
    EXPECT_TRUE(shader.Initialise(String("sky"), String("float3 POSITION"), String("overlay")));
    EXPECT_TRUE(log.Contains("Shader 'sky' was unable to find layer 'overlay'; reverting to default layer."));
    EXPECT_EQ(shader.GetLayer(), GetDefaultLayer());
}

// A list loads as a whole even when single entries do not: here the second entry has a bad
// directive and the third repeats a name, yet LoadShader returns true.
TEST(Shader, ListsReadThroughTheSerialiser)
{
    GLTestContext::Require();
    Registries registries;
    ASSERT_TRUE(LoadShader(MemoryStream("<ShaderList>\n"
                                        "  <shaders>\n"
                                        "    <Shader><name>ground</name><directives>float3 POSITION, float3 NORMAL</directives></Shader>\n"
                                        "    <Shader><name>bad</name><directives>float7 POSITION</directives></Shader>\n"
                                        "    <Shader><name>ground</name><directives>float3 POSITION</directives></Shader>\n"
                                        "  </shaders>\n"
                                        "</ShaderList>\n")));
    Shader* ground = GetShader(String("ground"));
    ASSERT_NE(ground, nullptr);
    // The first "ground" binds POSITION and NORMAL, 1 + 4 = 5; had the later entry replaced it,
    // the mask would be 1.
    EXPECT_EQ(ground->GetVertexBindings(0), 5u);   // the first of the name stays
    EXPECT_EQ(GetShader(String("bad")), nullptr);  // failed to initialise: not registered
    EXPECT_EQ(ground->GetReferenceCount(), 1);     // the registry's only

    // A list that does not read is a failure, not a success.
    LogCapture log;
    EXPECT_FALSE(LoadShader(MemoryStream("<MeshList></MeshList>")));
    EXPECT_TRUE(log.Contains("holds 'MeshList', not 'ShaderList'"));
    // Cut off before its closing tags, so this one fails as XML, whereas the one above is well
    // formed but has the wrong root element.
    EXPECT_FALSE(LoadShader(MemoryStream("<ShaderList><shaders><Shader>")));
}

// A shader-list file reads and writes back byte for byte; the list holds each shader once.
TEST(Shader, ListFileReadAndWrittenBackUnchanged)
{
    GLTestContext::Require();
    Registries registries;
    ASSERT_TRUE(LoadShader(MemoryStream("<ShaderList><shaders/></ShaderList>")));  // describes the list
    std::ifstream file(KIV_RENDER_TEST_DATA "/shaders.xml", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A file that could not be opened also reads as empty text, so this stops the test before it
    // compares nothing with nothing.
    ASSERT_FALSE(text.empty());

    KIV::Core::Stream* in = MemoryStream(text);
    ShaderList* list = KIV::Serial::SerialiserXML::Read<ShaderList>(in);
    in->RemoveReference();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->shaders.size(), 2u);
    for (const KIV::Core::Reference<Shader>& shader : list->shaders) {
        // Reading through the serialiser alone registers nothing, so the list's own reference is
        // the only one.
        EXPECT_EQ(shader->GetReferenceCount(), 1);
    }
    KIV::Core::StreamMemory out;
    ASSERT_TRUE(KIV::Serial::SerialiserXML::Write(&out, *list));
    // Read hands the list to the caller, who deletes it; that drops the last reference to its
    // shaders. The written bytes live in out and are compared afterwards.
    delete list;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.RawStream()), out.Length()), text);
}

// The directives used must belong to the technique the effect settled on. Programmable compiles a
// main that the file does not define, so it fails validation and Fixed is taken.
TEST(Shader, EffectsChooseTheirTechniqueAndItsDirectives)
{
    GLTestContext::Require();
    Registries registries;
    const std::string path = WriteFile("serial_shader_effect.cgfx",
                                       "technique Programmable { pass { VertexProgram = compile arbvp1 main(); } }\n"
                                       "technique Fixed { pass { BlendEnable = true; } pass { DepthMask = false; } }\n");
    LogCapture log;
    Shader* shader = new Shader();
    ASSERT_TRUE(shader->InitialiseCgFX(KIV::Core::URL(String(path.c_str())),
                                       String("technique Programmable { pass { float3 POSITION, float3 NORMAL } }\n"
                                              "technique Fixed { pass { float3 POSITION } pass { float3 POSITION, float2 TEXCOORD0 } }"),
                                       String()));
    ASSERT_NE(shader->GetEffect(), nullptr);
    EXPECT_TRUE(shader->IsLoaded());
    EXPECT_EQ(shader->GetName(), "serial_shader_effect");  // the file name without its extension
    ASSERT_NE(shader->GetEffect()->GetTechnique(), nullptr);
    EXPECT_EQ(shader->GetEffect()->GetTechnique()->GetName(), "Fixed");
    EXPECT_TRUE(log.Contains("Finding valid CgFX technique from unnamed effect."));
    EXPECT_TRUE(log.Contains("Unable to validate CgFX technique Programmable."));
    // Fixed has two passes in the directive text and Programmable one, so the count shows which
    // block was parsed.
    EXPECT_EQ(shader->GetNumPasses(), 2);
    // The second pass of Fixed: POSITION and TEXCOORD0, 1 + 32 = 33.
    EXPECT_EQ(shader->GetVertexBindings(1), 33u);

    // A second shader on the same, already loaded effect still parses its directives.
    Shader* again = new Shader();
    ASSERT_TRUE(again->InitialiseCgFX(KIV::Core::URL(String(path.c_str())), String("technique Fixed { pass { float3 NORMAL } }"),
                                      String()));
    // The same URL gives the same effect object, while each shader keeps its own masks: NORMAL
    // alone is 4 here.
    EXPECT_EQ(again->GetEffect(), shader->GetEffect());
    EXPECT_EQ(again->GetVertexBindings(0), 4u);
    again->RemoveReference();
    shader->RemoveReference();
    std::remove(path.c_str());
}

// Separates two kinds of failure. A file that exists but yields no usable effect still lets
// InitialiseCgFX return true, so callers must ask IsLoaded; a file that cannot be opened makes it
// return false.
TEST(Shader, EffectsThatFailToLoad)
{
    GLTestContext::Require();
    Registries registries;
    struct Case
    {
        const char* label;
        const char* text;
        const char* logged;
    };
    const Case cases[] = {
        {"text that does not parse", "technique T { pass { Wobble = 1; } }", "1:22: unknown state 'Wobble'"},
        {"no technique that validates", "technique T { pass { FragmentProgram = compile arbfp1 f(); } }",
         "Unable to find valid CgFX technique from unnamed effect."},
    };
    int file = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A different file name for each row, because shaders naming one URL share one effect and
        // the rows must not affect each other.
        const std::string path = WriteFile("serial_shader_bad" + std::to_string(file++) + ".cgfx", c.text);
        LogCapture log;
        Shader* shader = new Shader();
        EXPECT_TRUE(shader->InitialiseCgFX(KIV::Core::URL(String(path.c_str())), String("float3 POSITION"), String()));
        EXPECT_FALSE(shader->IsLoaded());
        EXPECT_TRUE(log.Contains(c.logged)) << (log.lines.empty() ? "(nothing)" : log.lines.back().text);
        EXPECT_TRUE(log.Contains("was unable to open CgFX file"));
        shader->RemoveReference();
        std::remove(path.c_str());
    }

    LogCapture log;
    Shader* missing = new Shader();
    // The name 'serial' in the message comes from the URL's file name, so it is set even though
    // nothing could be read.
    EXPECT_FALSE(missing->InitialiseCgFX(KIV::Core::URL(String("/nonexistent/serial.cgfx")), String(), String()));
    EXPECT_TRUE(log.Contains("Shader 'serial' was unable to open CgFX file '/nonexistent/serial.cgfx'.")) << (log.lines.empty() ? "(nothing)" : log.lines.back().text);
    missing->RemoveReference();
}

// Calls the listener's open handler directly on a memory stream, and checks both that the list was
// registered and that the stream was let go.
TEST(ShaderStreamListener, LoadsTheListWhenTheStreamOpens)
{
    GLTestContext::Require();
    Registries registries;
    ShaderStreamListener listener;
    KIV::Core::Stream* stream = MemoryStream("<ShaderList><shaders><Shader><name>late</name>"
                                             "<directives>float3 POSITION</directives></Shader></shaders></ShaderList>");
    stream->AddReference();  // kept to see the listener let go of its own
    stream->AttachListener(&listener);
    listener.OnStreamOpen(stream);
    ASSERT_NE(GetShader(String("late")), nullptr);
    EXPECT_EQ(GetShader(String("late"))->GetVertexBindings(0), 1u);
    // The count was 2, from new and from the AddReference above. The listener releases the
    // creating reference, so whoever attaches it must not release that one too.
    EXPECT_EQ(stream->GetReferenceCount(), 1);
    stream->RemoveReference();
}

// Needs no GL context or registries, as the error path only drops the stream. The count falls from
// 2 to 1, as it does after a successful open.
TEST(ShaderStreamListener, ReleasesTheStreamOnAnyError)
{
    ShaderStreamListener listener;
    auto* stream = new KIV::Core::StreamMemory();
    stream->AddReference();
    stream->AttachListener(&listener);
    listener.OnStreamError(stream, static_cast<KIV::Core::Stream::StreamError>(2));
    EXPECT_EQ(stream->GetReferenceCount(), 1);
    stream->RemoveReference();
}

// The URL form of RegisterShader opens a list file and registers its entries; for a local file
// they can be looked up as soon as it returns.
TEST(Shader, ListsRegisteredFromAFile)
{
    GLTestContext::Require();
    Registries registries;
    const std::string path = WriteFile("serial_shader_list.xml",
                                       "<ShaderList><shaders><Shader><name>water</name>"
                                       "<directives>float3 POSITION, float4 COLOUR0</directives></Shader></shaders></ShaderList>");
    EXPECT_TRUE(RegisterShader(KIV::Core::URL(String(path.c_str()))));
    ASSERT_NE(GetShader(String("water")), nullptr);
    // POSITION and COLOUR0: 1 + 8 = 9.
    EXPECT_EQ(GetShader(String("water"))->GetVertexBindings(0), 9u);
    std::remove(path.c_str());

    // An entry naming an effect takes the effect file's name and the directives of the
    // technique the effect chose.
    const std::string effect = WriteFile("serial_shader_listed.cgfx",
                                         "technique Programmable { pass { VertexProgram = compile arbvp1 v(); } }\n"
                                         "technique Fixed { pass { BlendEnable = true; } }\n");
    const std::string list = WriteFile("serial_shader_effects.xml",
                                       "<ShaderList><shaders><Shader><name>ignored</name><effect>" + effect +
                                           "</effect><directives>technique Programmable { pass { float3 NORMAL } }\n"
                                           "technique Fixed { pass { float3 POSITION, float2 TEXCOORD0 } }</directives>"
                                           "</Shader></shaders></ShaderList>");
    EXPECT_TRUE(RegisterShader(KIV::Core::URL(String(list.c_str()))));
    // The name element gives way to the effect's file name, so a lookup under the written name
    // finds nothing.
    EXPECT_EQ(GetShader(String("ignored")), nullptr);
    Shader* listed = GetShader(String("serial_shader_listed"));
    ASSERT_NE(listed, nullptr);
    EXPECT_TRUE(listed->IsLoaded());
    ASSERT_NE(listed->GetEffect(), nullptr);
    // Fixed binds POSITION and TEXCOORD0, 1 + 32 = 33; the directives for Programmable, which does
    // not validate, would have given 4.
    EXPECT_EQ(listed->GetVertexBindings(0), 33u);
    std::remove(list.c_str());
    std::remove(effect.c_str());

    LogCapture log;
    // A list file that cannot be opened is reported by the return value as well as in the log.
    EXPECT_FALSE(RegisterShader(KIV::Core::URL(String("/nonexistent/shaders.xml"))));
    EXPECT_TRUE(log.Contains("The shader list '/nonexistent/shaders.xml' could not be opened."))
        << (log.lines.empty() ? "(nothing)" : log.lines.back().text);
}
