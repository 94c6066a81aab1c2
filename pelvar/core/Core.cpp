// Library start-up and shutdown, the host interfaces, the list of contexts, and the small
// defaults of the interface base classes.
#include "pelvar/core/Core.h"

#include "pelvar/core/Context.h"
#include "pelvar/core/Decorator.h"
#include "pelvar/core/ElementInstancer.h"
#include "pelvar/core/EventListener.h"
#include "pelvar/core/EventListenerInstancer.h"
#include "pelvar/core/Factory.h"
#include "pelvar/core/FileInterface.h"
#include "pelvar/core/FontDatabase.h"
#include "pelvar/core/Internal.h"
#include "pelvar/core/Logging.h"
#include "pelvar/core/RenderInterface.h"
#include "pelvar/core/SystemInterface.h"

#include "core/CLocale.h"
#include "core/Log.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace Pelvar::Core
{

namespace
{

// Holds what outlives a single call. Shutdown clears the context list and the flag but leaves the
// three interface pointers set, so a later Initialise can run without setting them again.
struct LibraryState
{
    FileInterface* file = nullptr;
    RenderInterface* render = nullptr;
    SystemInterface* system = nullptr;
    bool initialised = false;
    std::vector<Context*> contexts;  // not referenced: a context leaves when it is freed
};

LibraryState& State()
{
    // Built on the first call, whichever function makes it, so the interface setters work before
    // Initialise.
    static LibraryState state;
    return state;
}

}

void LogMessage(SystemInterface::LogType type, const char* format, ...)
{
    char buffer[1024];
    va_list arguments;
    va_start(arguments, format);
    KIV::Core::CLocale::FormatV(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    // With no system interface set, the text goes straight to the engine's log. That lets
    // Initialise report that the system interface itself is missing. The cast passes the number on
    // unchanged, so the values of LogType must line up with those of Log::Type.
    if (State().system != nullptr) {
        State().system->LogMessage(type, String(buffer));
    } else {
        // The finished text is passed as an argument to "%s", so a percent sign inside it is not
        // read as a conversion.
        KIV::Core::Log::Message("pelvar", static_cast<KIV::Core::Log::Type>(type), "%s", buffer);
    }
}

void SetFileInterface(FileInterface* fileInterface) { State().file = fileInterface; }
void SetRenderInterface(RenderInterface* renderInterface) { State().render = renderInterface; }
void SetSystemInterface(SystemInterface* systemInterface) { State().system = systemInterface; }
FileInterface* GetFileInterface() { return State().file; }
RenderInterface* GetRenderInterface() { return State().render; }
SystemInterface* GetSystemInterface() { return State().system; }

bool Initialise(const String&)
{
    LibraryState& state = State();
    if (state.initialised) {
        LogMessage(SystemInterface::LOG_ERROR, "Pelvar is already initialised: Shutdown must come first.");
        return false;
    }
    // Checked before anything changes: after a failure the host can set the missing interface and
    // call Initialise again.
    if (state.file == nullptr || state.render == nullptr || state.system == nullptr) {
        LogMessage(SystemInterface::LOG_ERROR, "Pelvar: Initialise needs the file, render and system interfaces");
        return false;
    }
    state.initialised = true;
    return true;
}

void Shutdown()
{
    LibraryState& state = State();
    if (!state.initialised) {
        return;
    }
    // Contexts the host still holds lose their documents now, while the instancers that
    // made their elements are still registered; the contexts themselves go with their last
    // reference.
    std::vector<Context*> contexts = state.contexts;
    for (Context* context : contexts) {
        context->UnloadAllDocuments();
    }
    // From here GetContext no longer finds a context the host still holds. When that context is
    // forgotten later, ForgetContext finds no entry and does nothing.
    state.contexts.clear();
    Factory::Shutdown();
    FontDatabase::Shutdown();
    // Lowered last, so IsInitialised still answers true to code that runs while the documents
    // unload.
    state.initialised = false;
}

bool IsInitialised() { return State().initialised; }

Context* CreateContext(const String& name, const Vector2i& dimensions)
{
    LibraryState& state = State();
    if (!state.initialised) {
        LogMessage(SystemInterface::LOG_ERROR, "Pelvar: CreateContext before Initialise");
        return nullptr;
    }
    // Names stay unique in the list, so the first match GetContext finds is the only one.
    if (GetContext(name) != nullptr) {
        LogMessage(SystemInterface::LOG_ERROR, "Pelvar: a context named '%s' exists already", name.CString());
        return nullptr;
    }
    Context* context = new Context(name, dimensions);
    state.contexts.push_back(context);
    return context;
}

Context* GetContext(const String& name)
{
    for (Context* context : State().contexts) {
        if (context->GetName() == name) {
            return context;
        }
    }
    return nullptr;
}

Context* GetContext(int index)
{
    std::vector<Context*>& contexts = State().contexts;
    // An index outside the list, negative ones included, gives null. Indices are positions and not
    // lasting ids: with contexts A, B and C, forgetting A makes index 0 mean B.
    return index >= 0 && index < static_cast<int>(contexts.size()) ? contexts[index] : nullptr;
}

int GetNumContexts() { return static_cast<int>(State().contexts.size()); }

void ForgetContext(Context* context)
{
    std::vector<Context*>& contexts = State().contexts;
    for (auto it = contexts.begin(); it != contexts.end(); ++it) {
        if (*it == context) {
            // Erasing keeps the order of the remaining contexts, which GetContext by index relies
            // on. It also invalidates the iterator, so the function returns at once.
            contexts.erase(it);
            return;
        }
    }
}

FileInterface::~FileInterface() = default;

SystemInterface::~SystemInterface() = default;

int SystemInterface::TranslateString(String& translated, const String& input)
{
    // The default hands the input back unchanged.
    translated = input;
    return 0;
}

bool SystemInterface::LogMessage(LogType type, const String& message)
{
    // The same engine log that the free LogMessage falls back to when no system interface is set.
    KIV::Core::Log::Message("pelvar", static_cast<KIV::Core::Log::Type>(type), "%s", message.CString());
    return true;
}

RenderInterface::RenderInterface() = default;
RenderInterface::~RenderInterface() = default;

// The base class builds no geometry: it returns handle 0, and the draw and free calls below do
// nothing. A renderer that overrides this one needs to override those two as well.
CompiledGeometryHandle RenderInterface::BuildGeometry(Vertex*, int, int*, int, TextureHandle) { return 0; }
void RenderInterface::DrawBuiltGeometry(CompiledGeometryHandle, const Vector2f&) {}
void RenderInterface::FreeBuiltGeometry(CompiledGeometryHandle) {}
// Both texture defaults report failure and leave their output arguments untouched.
bool RenderInterface::LoadTexture(TextureHandle&, Vector2i&, const String&, const String&) { return false; }
bool RenderInterface::MakeTexture(TextureHandle&, const unsigned char*, const Vector2i&) { return false; }
void RenderInterface::FreeTexture(TextureHandle) {}

EventListener::~EventListener() = default;
void EventListener::OnAttach(Element*) {}
void EventListener::OnDetach(Element*) {}

ContextOverlay::~ContextOverlay() = default;

ElementInstancer::~ElementInstancer() = default;
// When the last reference goes, the instancer is handed to its own FreeInstancer and nothing is
// deleted here, so the implementer decides how the memory is released. The other two instancer
// classes below do the same.
void ElementInstancer::OnReferenceDeactivate() { FreeInstancer(); }

DecoratorInstancer::~DecoratorInstancer() = default;
void DecoratorInstancer::OnReferenceDeactivate() { FreeInstancer(); }

EventListenerInstancer::~EventListenerInstancer() = default;
void EventListenerInstancer::OnReferenceDeactivate() { FreeInstancer(); }

Decorator::Decorator() = default;
Decorator::~Decorator() = default;

void Decorator::OnReferenceDeactivate()
{
    // Moved into a local because FreeDecorator may destroy this object and its members with it.
    // The local reference keeps the instancer alive until FreeDecorator has returned, even if this
    // decorator held the last one.
    KIV::Core::Reference<DecoratorInstancer> owner = std::move(instancer);
    if (owner) {
        owner->FreeDecorator(this);
    } else {
        delete this;
    }
}

void SetDecoratorInstancer(Decorator* decorator, DecoratorInstancer* instancer)
{
    // Decides how the decorator ends: with an instancer set it goes through FreeDecorator,
    // otherwise OnReferenceDeactivate deletes it.
    decorator->instancer.Reset(instancer);
}

}
