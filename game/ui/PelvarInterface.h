// The UI library's host interfaces on the engine: files through the engine's streams, drawing
// through the immediate-mode batcher, textures and the scissor test, time through the clock,
// translation through the locale, and the game window's input fed to one registered context.
//
//     KIV::PelvarInterface::Initialise(window);     // before Pelvar::Core::Initialise
//     KIV::PelvarInterface::RegisterContext(context);
//     ...
//     KIV::PelvarInterface::UnregisterContext(context);
//     Pelvar::Core::Shutdown();                      // the library goes before its interfaces
//     KIV::PelvarInterface::Shutdown();
//
// Main thread only.
#pragma once

#include "core/Reference.h"
#include "pelvar/core/FileInterface.h"
#include "pelvar/core/RenderInterface.h"
#include "pelvar/core/SystemInterface.h"
#include "system/Window.h"

namespace Pelvar::Core
{
class Context;
}

namespace KIV::PelvarInterface
{

// A handle is a KIV::Core::Stream holding one reference; 0 is no file.
class FileInterface : public Pelvar::Core::FileInterface
{
public:
    ~FileInterface() override;
    // Every ":" becomes "|" (the file protocol turns it back), then the text is opened as a URL
    // for reading.
    Pelvar::Core::FileHandle Open(const Pelvar::Core::String& path) override;
    void Close(Pelvar::Core::FileHandle file) override;
    std::size_t Read(void* buffer, std::size_t size, Pelvar::Core::FileHandle file) override;
    bool Seek(Pelvar::Core::FileHandle file, long offset, int origin) override;
    std::size_t Tell(Pelvar::Core::FileHandle file) override;
};

// Texture handles are KIV::Render::Texture objects holding one reference each. Geometry joins
// the batcher's pending batch and is drawn when the batch is flushed (a texture or layout
// change, a full batch, a clipping call, a camera's EndFrame).
class RenderInterface : public Pelvar::Core::RenderInterface
{
public:
    ~RenderInterface() override;
    void DrawGeometry(Pelvar::Core::Vertex* vertices, int numVertices, int* indices, int numIndices,
                      Pelvar::Core::TextureHandle texture, const Pelvar::Core::Vector2f& translation) override;
    Pelvar::Core::CompiledGeometryHandle BuildGeometry(Pelvar::Core::Vertex* vertices, int numVertices, int* indices,
                                                       int numIndices, Pelvar::Core::TextureHandle texture) override;  // 0
    void EnableClipping(bool enable) override;
    void SetClipRegion(int x, int y, int width, int height) override;  // flipped to GL's bottom-left origin
    bool LoadTexture(Pelvar::Core::TextureHandle& texture, Pelvar::Core::Vector2i& dimensions,
                     const Pelvar::Core::String& source, const Pelvar::Core::String& prefix) override;
    bool MakeTexture(Pelvar::Core::TextureHandle& texture, const unsigned char* source,
                     const Pelvar::Core::Vector2i& dimensions) override;
    void FreeTexture(Pelvar::Core::TextureHandle texture) override;
};

class SystemInterface : public Pelvar::Core::SystemInterface
{
public:
    ~SystemInterface() override;
    float GetElapsedTime() override;  // the clock's real time
    int TranslateString(Pelvar::Core::String& translated, const Pelvar::Core::String& input) override;
};

// The game window's second listener. Keys and modifier bits pass unchanged; a press also sends
// as text what the keyboard layout typed with it, or, when the window says the key code
// stands for its character, the key's character (US layout) by GetCharacter. Shift with the
// key left of "1" toggles the visual debugger instead of sending the press.
class InputInterface : public KIV::System::WindowEventListener
{
public:
    InputInterface();
    ~InputInterface() override;  // releases the context

    void OnWindowClose(KIV::System::Window* window) override;  // detaches from the window
    void OnKey(KIV::System::Window* window, KIV::System::OSKeyCode::KeyCode key, bool pressed, int modifiers) override;
    void OnMouseButton(KIV::System::Window* window, int button, bool pressed, int modifiers) override;
    void OnMouseMove(KIV::System::Window* window, const KIV::Core::Vector2<int>& position, int modifiers) override;
    void OnMouseWheel(KIV::System::Window* window, int steps, int modifiers) override;

    Pelvar::Core::Context* GetContext() const { return context.Get(); }
    void SetContext(Pelvar::Core::Context* newContext);  // references the new one, releases the old

    // The character a key gives under the modifier bits (Shift 2, Caps Lock 16, Num Lock 32);
    // 0 when it gives none.
    static unsigned short GetCharacter(int key, int modifiers);

private:
    // Sends each character of the UTF-8 text; characters the UI cannot hold are left out, with
    // one log line.
    static void TypeText(Pelvar::Core::Context* target, const char* text);

    KIV::Core::Reference<Pelvar::Core::Context> context;
};

// Makes the interfaces (each only when it does not exist yet) and installs them in the UI
// library; an input interface made now is attached to the window after its other listeners.
// The namespace owns them until Shutdown.
bool Initialise(KIV::System::Window* window);
// Deletes the interfaces, in the order they were made. The window is closed before this, so
// nothing is detached.
void Shutdown();
void RegisterContext(Pelvar::Core::Context* context);    // not null
void UnregisterContext(Pelvar::Core::Context* context);  // only when it is the registered one

// The interfaces Initialise made, borrowed; null before it and after Shutdown.
FileInterface* GetFileInterface();
RenderInterface* GetRenderInterface();
SystemInterface* GetSystemInterface();
InputInterface* GetInputInterface();

}
