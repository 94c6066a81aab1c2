// Pelvar: a small document UI library. Mark-up documents ("PML") with style sheets ("PSS")
// are laid out as blocks and lines of text, drawn through the host's render interface, and
// receive the host's input as events. Everything outside (files, drawing, time, logging)
// goes through the three host interfaces, which must be set before Initialise and stay
// alive until after Shutdown; the host keeps ownership of them.
//
//     Pelvar::Core::SetRenderInterface(&render);   // and the file and system interfaces
//     Pelvar::Core::Initialise("");
//     Pelvar::Core::FontDatabase::LoadFontFace("data/fonts/regular.ttf");
//     Reference<Context> context = AdoptReference(Pelvar::Core::CreateContext("main", Vector2i(1024, 768)));
//     Reference<ElementDocument> document = AdoptReference(context->LoadDocument("data/menu.pml"));
//     document->Show(ElementDocument::FOCUS);
//     // each frame: context->Update(); context->Render();
//     document.Reset();
//     context.Reset();                             // both released before the library shuts down
//     Pelvar::Core::Shutdown();
#pragma once

#include "pelvar/core/Export.h"
#include "pelvar/core/Types.h"

namespace Pelvar::Core
{

class Context;
class FileInterface;
class RenderInterface;
class SystemInterface;

PELVAR_CORE_API void SetFileInterface(FileInterface* fileInterface);
PELVAR_CORE_API void SetRenderInterface(RenderInterface* renderInterface);
PELVAR_CORE_API void SetSystemInterface(SystemInterface* systemInterface);
PELVAR_CORE_API FileInterface* GetFileInterface();
PELVAR_CORE_API RenderInterface* GetRenderInterface();
PELVAR_CORE_API SystemInterface* GetSystemInterface();

// False (logged) when an interface is missing, FreeType cannot start or the library is
// initialised already. The argument is kept for the host's sake and not used.
PELVAR_CORE_API bool Initialise(const String& unused = String());
// Unloads the documents of contexts still alive, frees fonts and releases the instancers.
PELVAR_CORE_API void Shutdown();
PELVAR_CORE_API bool IsInitialised();

// A new context with one reference for the caller; null (logged) when the name is taken or
// the library is not initialised. A context leaves the list when its last reference goes.
PELVAR_CORE_API Context* CreateContext(const String& name, const Vector2i& dimensions);
PELVAR_CORE_API Context* GetContext(const String& name);
PELVAR_CORE_API Context* GetContext(int index);  // 0 is the first context made
PELVAR_CORE_API int GetNumContexts();

}
