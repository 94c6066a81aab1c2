// Which GL (and window-system) extensions the driver offers, and the loaders that fetch their
// entry points into the variables of GLExtensions.h. A name is looked up in the driver's
// extension text before anything is fetched: the proc-address call answers with a stub for
// any name at all, so a non-null pointer says nothing about support.
//
// Entry points are fetched only while a GL context is current, on the thread that owns it.
#pragma once

#include "core/String.h"
#include "render/Export.h"

#include <map>

namespace KIV::Render
{

class KIV_RENDER_API ExtensionRegistry
{
public:
    using Loader = bool (*)();                         // true when every entry point was found
    using ProcAddressFunction = void* (*)(const char* name);

    ExtensionRegistry() = default;
    virtual ~ExtensionRegistry();
    ExtensionRegistry(const ExtensionRegistry&) = delete;
    ExtensionRegistry& operator=(const ExtensionRegistry&) = delete;

    // The blank-separated names the driver reports.
    virtual void GetSupportedExtensions(KIV::Core::StringBase<char>& out) = 0;

    bool QueryExtension(const KIV::Core::StringBase<char>& name);    // whether the driver lists it
    // Query, then run the name's loader. Unlisted: false, silently. Listed without a loader
    // (or not registered): true. A loader that finds only part of its entry points logs a
    // warning and gives false; the pointers it did find stay set.
    bool RequestExtension(const KIV::Core::StringBase<char>& name);
    bool AddExtension(const KIV::Core::StringBase<char>& name, Loader loader);  // false: name taken, first kept

    // Where loaders get entry points; the platform's (SDL_GL_GetProcAddress) unless a test
    // installs its own. Null restores the platform's.
    static void SetProcAddressFunction(ProcAddressFunction function);
    static void* GetProcAddress(const char* name);

private:
    std::map<KIV::Core::StringBase<char>, Loader> extensions;
};

// The GL extension string. Registers GL_ARB_multitexture, GL_ARB_multisample,
// GL_ARB_vertex_buffer_object and GL_EXT_secondary_color, then GL_EXT_framebuffer_object,
// which serves render-to-texture.
class KIV_RENDER_API GLExtensionRegistry : public ExtensionRegistry
{
public:
    GLExtensionRegistry();
    void GetSupportedExtensions(KIV::Core::StringBase<char>& out) override;  // empty without a context
};

// The window-system extensions: the GLX extension string of the current context's display.
// GLX needs no entry points of its own here (pixel formats are SDL attributes and off-screen
// targets are framebuffer objects), so nothing is registered; it answers queries only.
class KIV_RENDER_API WGLExtensionRegistry : public ExtensionRegistry
{
public:
    void GetSupportedExtensions(KIV::Core::StringBase<char>& out) override;  // empty without a context
};

}
