/*
 * Turns shader definitions into registered shaders, and their directive text into the vertex
 * arrays a mesh must supply. A list file enters through RegisterShader and is read by LoadShader,
 * at once or when its stream opens; its shaders are initialised, then registered by name.
 * Initialising resolves the layer and parses the directives, but with an effect file parsing waits
 * for the effect, whose technique picks the block to use. The directives then shape geometry in
 * ConditionMesh, and the mask kept for each pass answers GetVertexBindings. The registry lives in
 * the renderer's state until ShutdownShaders empties it.
 */
#include "render/Shader.h"

#include "render/Effect.h"
#include "render/Layer.h"
#include "render/RendererState.h"

#include "core/Factory.h"
#include "core/Log.h"
#include "core/Reference.h"
#include "core/Stream.h"
#include "core/StreamLocator.h"
#include "core/StringUtilities.h"
#include "core/TypeClass.h"
#include "core/TypeContainer.h"
#include "serial/SerialiserXML.h"
#include "system/ResourceManager.h"

#include <boost/regex.hpp>

#include <map>
#include <memory>

namespace KIV::Render
{

using KIV::Core::Log;
using KIV::Core::String;

namespace
{

// The directive expressions, compiled when directives are first parsed (so that a failure is
// logged where a back end can hear it). Boost's "." matches line ends unless told otherwise,
// which the technique and pass rests rely on.
struct DirectiveExpressions
{
    boost::regex technique;
    boost::regex pass;
    boost::regex array;
    bool ready = false;

    DirectiveExpressions()
    {
        try {
            // Captures the technique's name, its body and everything after its closing brace,
            // which ParseShaderDirectives matches again to reach the next technique. The body may
            // hold one level of inner braces, enough for pass blocks but nothing nested inside
            // them.
            technique.assign(R"(^technique\s+(\w+)\s*\{((?:[^\{\}]*\{[^\{\}]*\})*|[^\}]*)\s*\}(.*)$)", boost::regex::perl);
            // Captures the text between the braces and all that follows; whatever stands between
            // the word pass and its brace is skipped.
            pass.assign(R"(^\s*pass[^\}]*\{([^\}]*)\}(.*)$)", boost::regex::perl);
            // The type, an optional component count from 2 to 4, then the attribute's name;
            // nothing else may follow but blanks.
            array.assign(R"(^(float|int)([2-4])?\s+(\w+)\s*$)", boost::regex::perl);
            ready = true;
        } catch (const std::exception& error) {
            Log::Message("kiv.render", Log::Error, "Shader directives: an expression did not compile: %s", error.what());
        }
    }
};

const DirectiveExpressions& Expressions()
{
    // Built once, so expressions that failed to compile stay unavailable for the rest of the run,
    // and each later parse reports that through the ready flag.
    static const DirectiveExpressions expressions;
    return expressions;
}

// Holds nothing, and outlives Shutdown: a shader list still opening keeps a pointer to it.
ShaderStreamListener& ListListener()
{
    static ShaderStreamListener listener;
    return listener;
}

std::string Strip(const std::string& text)
{
    const char* blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    // Text of blanks alone has no first character to cut from and comes back empty.
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// A whole-range match; false, logged, when the matcher gives up on the text (it throws when a
// text makes it work too hard).
bool Match(const std::string& shader, const std::string& text, const boost::regex& expression, boost::smatch& what,
           bool& failed)
{
    try {
        return boost::regex_match(text, what, expression);
    } catch (const std::exception& error) {
        Log::Message("kiv.render", Log::Warning, "Shader '%s': its directives could not be matched: %s", shader.c_str(),
                     error.what());
        // Tells a matcher that gave up from text that simply does not match, as both return false.
        // The flag is only ever raised here, so callers start it at false.
        failed = true;
        return false;
    }
}

// Parses one pass's comma-separated items. New attributes join the directives shared by all
// passes, and the arrays this pass uses become one mask. A bad item stops the parse with no mask
// added, but directives appended before it stay in the list.
bool ParsePass(const std::string& shader, const std::string& body, std::vector<ArrayDirective>& directives,
               std::vector<unsigned int>& masks, bool& failed)
{
    std::vector<String> items;
    KIV::Core::StringUtilities::ExpandString(items, String(body.c_str()), ',');
    unsigned int mask = 0;
    for (const String& item : items) {
        const std::string text(item.CString(), item.Length());
        boost::smatch what;
        if (!Match(shader, text, Expressions().array, what, failed)) {
            if (!failed) {
                Log::Message("kiv.render", Log::Warning, "Shader '%s': '%s' is not a vertex-array directive.",
                             shader.c_str(), text.c_str());
            }
            return false;
        }
        ArrayDirective directive;
        directive.type = what[1] == "float" ? DATA_FLOAT : DATA_INT;
        // The digit character becomes its number, so "float3" gives '3' - '0' = 3 components, and
        // a plain "float" gives 1.
        directive.components = what[2].matched ? what[2].str()[0] - '0' : 1;
        const std::string attribute = what[3].str();
        if (!FindVertexAttribute(attribute.c_str(), directive.attribute)) {
            Log::Message("kiv.render", Log::Warning, "Shader '%s': '%s' names no vertex attribute.", shader.c_str(),
                         attribute.c_str());
            return false;
        }
        bool known = false;
        for (const ArrayDirective& existing : directives) {
            if (existing.attribute != directive.attribute) {
                continue;
            }
            // A mesh has one set of arrays for all passes, so an attribute may be named again only
            // with the same type and component count.
            if (existing.type != directive.type || existing.components != directive.components) {
                Log::Message("kiv.render", Log::Warning, "Shader '%s': '%s' conflicts with an earlier directive for %s.",
                             shader.c_str(), text.c_str(), attribute.c_str());
                return false;
            }
            known = true;
        }
        if (!known) {
            directives.push_back(directive);
        }
        // Set for a repeated attribute too, since the mask belongs to this pass alone. An
        // attribute that resolves to array 2 adds 1 << 2 = 4.
        mask |= 1u << Geometry::ResolveVertexAttributeArray(directive.attribute);
    }
    masks.push_back(mask);
    return true;
}

}

// Narrows the text to one technique's body, then parses each pass in it, adding one mask per pass
// in order. Both vectors are appended to, not cleared, so the caller empties them first. Text
// without a technique block is used whole, whatever technique is wanted.
bool ParseShaderDirectives(const std::string& shader, const std::string& text, const std::string& wanted,
                           std::vector<ArrayDirective>& directives, std::vector<unsigned int>& masks)
{
    const DirectiveExpressions& expressions = Expressions();
    if (!expressions.ready) {
        Log::Message("kiv.render", Log::Error, "Shader '%s': the directive expressions are not available.", shader.c_str());
        return false;
    }
    bool failed = false;
    // Blanks before a block and between blocks are how such text is written: they must not
    // end the walk.
    std::string body = Strip(text);
    boost::smatch what;
    if (Match(shader, body, expressions.technique, what, failed)) {
        // With no technique asked for, the first one in the text is used.
        if (wanted.empty()) {
            body = what[2].str();
        } else {
            std::string prefixBody;
            bool prefixFound = false;
            bool exactFound = false;
            std::string rest = body;
            while (Match(shader, rest, expressions.technique, what, failed)) {
                const std::string name = what[1].str();
                if (name == wanted) {
                    body = what[2].str();
                    exactFound = true;
                    break;
                }
                // An exact name wins wherever it stands; failing that, the first technique whose
                // name begins with the wanted one is used. Wanting "glow" from "glow_a", "glow_b"
                // takes "glow_a", but a later "glow" would replace it.
                if (!prefixFound && name.compare(0, wanted.size(), wanted) == 0) {
                    prefixBody = what[2].str();
                    prefixFound = true;
                }
                // The next match needs the text to begin with the word technique, so blanks left
                // after the last closing brace are stripped.
                rest = Strip(what[3].str());
            }
            if (failed) {
                return false;
            }
            if (!exactFound) {
                if (!prefixFound) {
                    Log::Message("kiv.render", Log::Warning, "Shader '%s': no directives for technique '%s'.",
                                 shader.c_str(), wanted.c_str());
                    return false;
                }
                body = prefixBody;
            }
        }
    } else if (failed) {
        return false;
    }

    // A body without pass blocks counts as a single pass and yields a single mask.
    if (!Match(shader, body, expressions.pass, what, failed)) {
        return !failed && ParsePass(shader, body, directives, masks, failed);
    }
    // The match points into the text it was made on, which must outlive it.
    std::string rest;
    while (true) {
        // Copied before rest is overwritten: from the second round on, the match points into rest
        // itself.
        const std::string pass = what[1].str();
        rest = what[2].str();
        if (!ParsePass(shader, pass, directives, masks, failed)) {
            return false;
        }
        if (!Match(shader, rest, expressions.pass, what, failed)) {
            return !failed;  // what is left without a pass block is ignored
        }
    }
}

// Shader --------------------------------------------------------------------------------

Shader::Shader() = default;

// Others may hold the effect too and keep it alive, so it must not be left with a pointer to this
// shader.
Shader::~Shader()
{
    if (effect != nullptr) {
        effect->DetachListener(this);
    }
}

// Initialises from the members a shader list filled in; an effect URL decides which way. The
// arguments are the shader's own members, so the functions called must not clear a member before
// they have read the parameter that refers to it.
bool Shader::Initialise()
{
    if (!effectURL.GetURL().Empty()) {
        return InitialiseCgFX(effectURL, directiveText, layerName);
    }
    return Initialise(name, directiveText, layerName);
}

// Falls back to the default layer for an empty or unknown name. The warning prints the shader's
// name, so both names must be set before this is called.
void Shader::ResolveLayer()
{
    Layer* found = nullptr;
    if (!layerName.Empty()) {
        found = KIV::Render::GetLayer(layerName);
        if (found == nullptr) {
            Log::Message("kiv.render", Log::Warning, "Shader '%s' was unable to find layer '%s'; reverting to default layer.",
                         name.CString(), layerName.CString());
        }
    }
    if (found == nullptr) {
        found = GetDefaultLayer();
    }
    layer.Reset(found);
}

bool Shader::Initialise(const String& shaderName, const String& directives, const String& shaderLayer)
{
    name = shaderName;
    layerName = shaderLayer;
    ResolveLayer();
    directiveText = directives;
    // Without an effect there is no technique to ask for, so the first in the text is used, and
    // the parse result is the caller's answer.
    return ParseDirectives(nullptr);
}

// True means that the effect was obtained, not that it has loaded or that its directives parsed;
// IsLoaded tells when loading is over. The shader takes its name from the file.
bool Shader::InitialiseCgFX(const KIV::Core::URL& file, const String& directives, const String& shaderLayer)
{
    directiveText = directives;
    effectURL = file;
    name = file.GetFileName();
    layerName = shaderLayer;
    ResolveLayer();
    // A shader initialised again lets go of its earlier effect first, so that a late notice from
    // that one cannot be taken for the new one's.
    if (effect != nullptr) {
        effect->DetachListener(this);
        effect.Reset();
    }
    // Must come before the request, because OnResourceLoad may run inside it and set the flag.
    notified = false;
    CgFXEffect* requested = KIV::System::ResourceManager::GetResource<CgFXEffect>(file, this);
    if (requested == nullptr) {
        Log::Message("kiv.render", Log::Error, "Shader '%s' was unable to open CgFX file '%s'.", name.CString(),
                     file.GetURL().CString());
        return false;
    }
    // The request hands over a reference, which is adopted here without adding another.
    effect = KIV::Core::AdoptReference(requested);
    // An effect another request loaded already tells no new listener: its directives are
    // parsed here instead.
    if (!notified && effect->IsLoaded()) {
        effect->DetachListener(this);
        notified = true;
        ParseDirectives(effect.Get());
    }
    return true;
}

bool Shader::IsLoaded() const
{
    // An effect shader also needs its notice, because its directives are not parsed before that.
    // With no effect held, only a shader that names no effect file counts as loaded.
    return effect == nullptr ? effectURL.GetURL().Empty() : effect->IsLoaded() && notified;
}

void Shader::OnResourceLoad(KIV::System::Resource* resource, bool success)
{
    // One notice is all the shader needs, so it detaches whether the load succeeded or failed.
    resource->DetachListener(this);
    notified = true;
    if (!success) {
        Log::Message("kiv.render", Log::Error, "Shader '%s' was unable to open CgFX file '%s'.", name.CString(),
                     effectURL.GetURL().CString());
        return;
    }
    // During the request itself the effect is not stored yet; the resource is the effect.
    ParseDirectives(dynamic_cast<CgFXEffect*>(resource));
}

bool Shader::ParseDirectives(const CgFXEffect* loaded)
{
    // Cleared first, since the parser only appends and a second initialisation would otherwise mix
    // old passes with new ones.
    passMasks.clear();
    arrayDirectives.clear();
    std::string wanted;
    if (loaded != nullptr && loaded->GetTechnique() != nullptr) {
        wanted = loaded->GetTechnique()->GetName();
    }
    return ParseShaderDirectives(std::string(name.CString(), name.Length()),
                                 std::string(directiveText.CString(), directiveText.Length()), wanted, arrayDirectives,
                                 passMasks);
}

// A pass outside the parsed ones needs no arrays and gives 0.
unsigned int Shader::GetVertexBindings(int pass) const
{
    return pass >= 0 && pass < static_cast<int>(passMasks.size()) ? passMasks[static_cast<std::size_t>(pass)] : 0u;
}

// Builds the vertex arrays the directives ask for, then the indices; the indices are not attempted
// when the arrays fail.
bool Shader::ConditionMesh(Geometry* geometry, const std::vector<RawVertex>& vertices, const RawIndexList& indices)
{
    return geometry != nullptr && geometry->GenerateVertexArrays(arrayDirectives, vertices) &&
           geometry->GenerateIndexArray(indices);
}

void Shader::Render(Geometry* geometry, Material* material, const KIV::Core::Matrix& transform)
{
    // The layer is set by initialising; a shader that has none drops the geometry without a word.
    if (layer != nullptr) {
        layer->AddGeometry(this, geometry, material, transform);
    }
}

// Shader lists ---------------------------------------------------------------------------

ShaderList::~ShaderList() = default;

// The reflected form of shader lists, registered on first use.
class ShaderTypes
{
public:
    ShaderTypes()
    {
        // These strings are the names used in shader list files, so changing one breaks the lists
        // that use it. The "effect" member fills the URL that decides how Initialise proceeds.
        shader.AddMember("name", &Shader::name);
        shader.AddMember("effect", &Shader::effectURL);
        shader.AddMember("directives", &Shader::directiveText);
        shader.AddMember("layer", &Shader::layerName);
        list.AddMember("shaders", &ShaderList::shaders);
        KIV::Core::Factory::RegisterType("Shader", new KIV::Core::InstancerGeneric<Shader>());
    }

    // The static is built on the first call alone, so the types are registered once however many
    // lists are read.
    static void Ensure() { static ShaderTypes types; }

    KIV::Core::TypeClass<Shader> shader{String("Shader")};
    KIV::Core::TypeContainer<std::vector<KIV::Core::Reference<Shader>>> shaderVector{String("ShaderVector")};
    KIV::Core::TypeClass<ShaderList> list{String("ShaderList")};
};

void ShaderStreamListener::OnStreamOpen(KIV::Core::Stream* stream)
{
    // Detached first because LoadShader takes over the stream's reference and may end the stream.
    stream->DetachListener(this);
    LoadShader(stream);
}

void ShaderStreamListener::OnStreamError(KIV::Core::Stream* stream, KIV::Core::Stream::StreamError)
{
    // Whatever went wrong, the stream was ours to release.
    const KIV::Core::Reference<KIV::Core::Stream> ours = KIV::Core::AdoptReference(stream);
    // The adopted reference is dropped only on return, so the stream is still there for this call.
    stream->DetachListener(this);
}

// The first shader of a name keeps it: a duplicate, like a null pointer, is refused with null. The
// registry adds its own reference and leaves the caller's alone.
Shader* RegisterShader(Shader* shader)
{
    std::map<String, KIV::Core::Reference<Shader>>& shaders = GetRendererState().shaders;
    if (shader == nullptr || shaders.count(shader->GetName()) > 0) {
        return nullptr;
    }
    shaders.emplace(shader->GetName(), KIV::Core::Reference<Shader>(shader));
    return shader;
}

// True may mean only that the stream is still opening; the shaders then appear later, when the
// listener passes the stream to LoadShader, and a failure there shows only in the log.
bool RegisterShader(const KIV::Core::URL& list)
{
    KIV::Core::Stream* stream = KIV::Core::StreamLocator::OpenStream(list, KIV::Core::Stream::StreamMode::Read, nullptr);
    if (stream == nullptr) {
        Log::Message("kiv.render", Log::Error, "The shader list '%s' could not be opened.", list.GetURL().CString());
        return false;
    }
    if (!stream->IsReadReady()) {
        stream->AttachListener(&ListListener());
        return true;
    }
    return LoadShader(stream);
}

// Takes over the caller's reference to the stream, even when reading fails. True means the list
// was read: a shader that fails to initialise or repeats a registered name is left out without
// changing the result.
bool LoadShader(KIV::Core::Stream* stream)
{
    if (stream == nullptr) {
        return false;
    }
    ShaderTypes::Ensure();
    KIV::Core::Reference<KIV::Core::Stream> held = KIV::Core::AdoptReference(stream);  // handed to us
    ShaderList* list = KIV::Serial::SerialiserXML::Read<ShaderList>(held.Get());
    // The stream is let go before the shaders start, as the list no longer needs it.
    held.Reset();
    if (list == nullptr) {
        return false;  // the serialiser has logged why
    }
    for (const KIV::Core::Reference<Shader>& shader : list->shaders) {
        if (shader && shader->Initialise()) {
            RegisterShader(shader.Get());
        }
    }
    // Drops the list's references; registered shaders live on through the registry's, and the
    // others go here unless something else holds them.
    delete list;
    return true;
}

// The pointer carries no reference of its own, so a caller that keeps it past ShutdownShaders must
// add one. An unknown name gives null.
Shader* GetShader(const String& shaderName)
{
    const std::map<String, KIV::Core::Reference<Shader>>& shaders = GetRendererState().shaders;
    auto found = shaders.find(shaderName);
    return found != shaders.end() ? found->second.Get() : nullptr;
}

void ShutdownShaders()
{
    // Looks for the record without making one, so shutting down twice or before any use does
    // nothing.
    RendererState* state = FindRendererState();
    if (!state) {
        return;
    }
    // Emptied first, so that a shader going away finds the registry as it will stay; the
    // shaders go in name order as the list of them does.
    std::vector<KIV::Core::Reference<Shader>> released;
    for (auto& entry : state->shaders) {
        released.push_back(std::move(entry.second));
    }
    state->shaders.clear();
}

}
