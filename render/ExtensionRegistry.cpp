// Extension lookup and the entry-point variables with their loaders.
#include "render/ExtensionRegistry.h"

#include "core/Log.h"
#include "render/GLExtensions.h"
#include "render/RendererState.h"

namespace KIV::Render
{

// Holds the GL entry-point variables, null until a loader fills them, and decides by name whether
// the driver offers an extension. The GL registry maps names to loaders; a request first searches
// the driver's text, then runs the loader, which fetches each pointer through GetProcAddress. The
// variables belong to the namespace and not to a registry object, so a later load overwrites what
// an earlier one set.
#define KIV_DEFINE_ENTRY_POINT(name, type) type name = nullptr;
KIV_GL_ARB_MULTITEXTURE(KIV_DEFINE_ENTRY_POINT)
KIV_GL_ARB_MULTISAMPLE(KIV_DEFINE_ENTRY_POINT)
KIV_GL_ARB_VERTEX_BUFFER_OBJECT(KIV_DEFINE_ENTRY_POINT)
KIV_GL_EXT_SECONDARY_COLOR(KIV_DEFINE_ENTRY_POINT)
KIV_GL_EXT_FRAMEBUFFER_OBJECT(KIV_DEFINE_ENTRY_POINT)
#undef KIV_DEFINE_ENTRY_POINT

// Defined by the platform layer (sdl/).
void* GetPlatformProcAddress(const char* name);

namespace
{

// Every pointer of the list is set, found or not, so that a partly served extension keeps
// what it found; the result says whether all were found.
#define KIV_FETCH_ENTRY_POINT(name, type) \
    name = reinterpret_cast<type>(ExtensionRegistry::GetProcAddress(#name)); \
    found = found && name != nullptr;

// The list macro expands to one fetch and one test per entry point, so the loader covers exactly
// the names in the list.
bool LoadMultitexture()
{
    bool found = true;
    KIV_GL_ARB_MULTITEXTURE(KIV_FETCH_ENTRY_POINT)
    return found;
}

bool LoadMultisample()
{
    bool found = true;
    KIV_GL_ARB_MULTISAMPLE(KIV_FETCH_ENTRY_POINT)
    return found;
}

bool LoadVertexBufferObject()
{
    bool found = true;
    KIV_GL_ARB_VERTEX_BUFFER_OBJECT(KIV_FETCH_ENTRY_POINT)
    return found;
}

bool LoadSecondaryColour()
{
    bool found = true;
    KIV_GL_EXT_SECONDARY_COLOR(KIV_FETCH_ENTRY_POINT)
    return found;
}

bool LoadFramebufferObject()
{
    bool found = true;
    KIV_GL_EXT_FRAMEBUFFER_OBJECT(KIV_FETCH_ENTRY_POINT)
    return found;
}

#undef KIV_FETCH_ENTRY_POINT

}

ExtensionRegistry::~ExtensionRegistry() = default;

// The driver's text is read anew on each call and not cached, so the answer follows the context
// that is current at the time.
bool ExtensionRegistry::QueryExtension(const KIV::Core::StringBase<char>& name)
{
    KIV::Core::StringBase<char> supported;
    GetSupportedExtensions(supported);
    // Both searches below expect a blank after the name, so the last name gets one here. The empty
    // test comes first because Length() - 1 names no character of an empty text.
    if (supported.Empty() || supported.CString()[supported.Length() - 1] != ' ') {
        supported.Append(' ');
    }
    // An empty name would turn the searches into a hunt for bare blanks, which the separators
    // could satisfy.
    if (name.Empty()) {
        return false;
    }
    // Whole names only: " name " anywhere, or "name " at the very start.
    const KIV::Core::StringBase<char> inner = KIV::Core::StringBase<char>(" ") + name + " ";
    if (supported.Find(inner.CString(), inner.Length()) != KIV::Core::StringBase<char>::npos) {
        return true;
    }
    const KIV::Core::StringBase<char> first = name + " ";
    // A hit further on could be the tail of a longer name, so only position 0 counts. In
    // "GL_EXT_texture3D GL_EXT_fog " a query for GL_EXT_texture matches neither form, since a 3
    // follows it.
    return supported.Find(first.CString(), first.Length()) == 0;
}

bool ExtensionRegistry::RequestExtension(const KIV::Core::StringBase<char>& name)
{
    if (!QueryExtension(name)) {
        return false;
    }
    const auto entry = extensions.find(name);
    if (entry == extensions.end() || !entry->second) {
        return true;
    }
    // The loader runs on every request, not just the first, so asking again fetches the pointers
    // again.
    if (!entry->second()) {
        KIV::Core::Log::Message("kiv.render", KIV::Core::Log::Warning,
            "Driver support for %s was found, but the function pointers weren't able to be requested.",
            name.CString());
        return false;
    }
    return true;
}

bool ExtensionRegistry::AddExtension(const KIV::Core::StringBase<char>& name, Loader loader)
{
    return extensions.emplace(name, loader).second;
}

void ExtensionRegistry::SetProcAddressFunction(ProcAddressFunction function)
{
    GetRendererState().procAddress = function;
}

void* ExtensionRegistry::GetProcAddress(const char* name)
{
    // The state may be absent here, in which case the platform's lookup serves, as it does when no
    // function is installed.
    const RendererState* state = FindRendererState();
    return state && state->procAddress ? state->procAddress(name) : GetPlatformProcAddress(name);
}

GLExtensionRegistry::GLExtensionRegistry()
{
    // Registering only stores the function and makes no GL call, so the registry can be built
    // before a context is current.
    AddExtension("GL_ARB_multitexture", LoadMultitexture);
    AddExtension("GL_ARB_multisample", LoadMultisample);
    AddExtension("GL_ARB_vertex_buffer_object", LoadVertexBufferObject);
    AddExtension("GL_EXT_secondary_color", LoadSecondaryColour);
    AddExtension("GL_EXT_framebuffer_object", LoadFramebufferObject);
}

void GLExtensionRegistry::GetSupportedExtensions(KIV::Core::StringBase<char>& out)
{
    // glGetString gives null when no context is current; the empty text then makes every query
    // answer false.
    const GLubyte* text = glGetString(GL_EXTENSIONS);
    out = text ? reinterpret_cast<const char*>(text) : "";
}

}
