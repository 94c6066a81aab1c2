// The UI library's host interfaces on the engine.
#include "game/ui/PelvarInterface.h"

#include "core/Log.h"
#include "core/Math.h"
#include "core/Reference.h"
#include "core/Stream.h"
#include "core/StreamLocator.h"
#include "core/URL.h"
#include "pelvar/core/Context.h"
#include "pelvar/core/Core.h"
#include "pelvar/core/KeyCodes.h"
#include "pelvar/core/TextUtilities.h"
#include "pelvar/debugger/Debugger.h"
#include "image/Bitmap.h"
#include "image/Format.h"
#include "render/Batcher.h"
#include "render/Texture.h"
#include "render/TextureStatic.h"
#include "system/Clock.h"
#include "system/Locale.h"
#include "system/OSKeyCode.h"
#include "system/ResourceManager.h"

#include <GL/gl.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace KIV::PelvarInterface
{

namespace
{

// The window's key codes and modifier bits reach the UI library unchanged (OnKey and the mouse
// handlers), so every code the library names must be the window's code for that key.
constexpr bool SameCode(int ui, int window)
{
    // Both constants convert to int on the way in, so values from the two headers compare by
    // number whatever types they are declared with.
    return ui == window;
}
static_assert(SameCode(Pelvar::Core::KEY_BACKSPACE, KIV::System::OSKeyCode::KeyBackspace));
static_assert(SameCode(Pelvar::Core::KEY_TAB, KIV::System::OSKeyCode::KeyTab));
static_assert(SameCode(Pelvar::Core::KEY_ENTER, KIV::System::OSKeyCode::KeyEnter));
static_assert(SameCode(Pelvar::Core::KEY_END, KIV::System::OSKeyCode::KeyEnd));
static_assert(SameCode(Pelvar::Core::KEY_HOME, KIV::System::OSKeyCode::KeyHome));
static_assert(SameCode(Pelvar::Core::KEY_LEFT, KIV::System::OSKeyCode::KeyLeft));
static_assert(SameCode(Pelvar::Core::KEY_UP, KIV::System::OSKeyCode::KeyUp));
static_assert(SameCode(Pelvar::Core::KEY_RIGHT, KIV::System::OSKeyCode::KeyRight));
static_assert(SameCode(Pelvar::Core::KEY_DOWN, KIV::System::OSKeyCode::KeyDown));
static_assert(SameCode(Pelvar::Core::KEY_DELETE, KIV::System::OSKeyCode::KeyDelete));
static_assert(SameCode(Pelvar::Core::MODIFIER_CTRL, KIV::System::OSKeyCode::ModifierControl));
static_assert(SameCode(Pelvar::Core::MODIFIER_SHIFT, KIV::System::OSKeyCode::ModifierShift));
static_assert(SameCode(Pelvar::Core::MODIFIER_ALT, KIV::System::OSKeyCode::ModifierAlt));

// The interfaces Initialise makes and Shutdown deletes. The UI library and the window hold
// them by raw pointer for the life of the UI, so they are the namespace's, not a caller's.
struct Interfaces
{
    std::unique_ptr<FileInterface> file;
    std::unique_ptr<RenderInterface> render;
    std::unique_ptr<SystemInterface> system;
    std::unique_ptr<InputInterface> input;
};
// Left to its own destructor this object would delete the members in reverse order, input first;
// Shutdown resets them by hand in the order they were made.
Interfaces interfaces;

// A handle the UI library holds is an object's address carrying one reference on it: a holder
// gives its reference up to become a handle (ToHandle), and the handle's reference is taken
// back into a holder when the library closes or frees it (Take*). The To* functions only borrow.
KIV::Core::Stream* ToStream(Pelvar::Core::FileHandle file)
{
    return reinterpret_cast<KIV::Core::Stream*>(file);
}

// Taking the holder by value makes the caller move or hand over its reference. Release then
// empties the holder without dropping the count, so the object outlives the call. A null stream
// becomes 0, the value the file methods test for.
Pelvar::Core::FileHandle ToHandle(KIV::Core::Reference<KIV::Core::Stream> stream)
{
    return reinterpret_cast<Pelvar::Core::FileHandle>(stream.Release());
}

KIV::Core::Reference<KIV::Core::Stream> TakeStream(Pelvar::Core::FileHandle file)
{
    // AdoptReference takes over the reference the handle already carries and adds none. Taking the
    // same handle twice would therefore drop one reference too many.
    return KIV::Core::AdoptReference(ToStream(file));
}

// Texture handles always hold the Texture base's address, whatever class made it.
KIV::Render::Texture* ToTexture(Pelvar::Core::TextureHandle texture)
{
    return reinterpret_cast<KIV::Render::Texture*>(texture);
}

// A Reference to a derived texture converts to the Texture base while the argument is passed,
// before the address becomes a number. ToTexture casts straight back to that base, so a derived
// address must not be stored by a direct cast.
Pelvar::Core::TextureHandle ToHandle(KIV::Core::Reference<KIV::Render::Texture> texture)
{
    return reinterpret_cast<Pelvar::Core::TextureHandle>(texture.Release());
}

KIV::Core::Reference<KIV::Render::Texture> TakeTexture(Pelvar::Core::TextureHandle texture)
{
    return KIV::Core::AdoptReference(ToTexture(texture));
}

}

// Files

FileInterface::~FileInterface() = default;

Pelvar::Core::FileHandle FileInterface::Open(const Pelvar::Core::String& path)
{
    std::string text(path.CString(), path.Length());
    // In a URL a colon ends the protocol's name, so a drive letter would be read as one:
    // "C:/ui/menu.pml" is opened as "C|/ui/menu.pml". Colons anywhere else in the path are
    // replaced too.
    for (char& c : text) {
        if (c == ':') {
            c = '|';
        }
    }
    KIV::Core::URL url(KIV::Core::String(text.c_str()));
    return ToHandle(KIV::Core::AdoptReference(
        KIV::Core::StreamLocator::OpenStream(url, KIV::Core::Stream::StreamMode::Read, nullptr)));
}

void FileInterface::Close(Pelvar::Core::FileHandle file)
{
    // The holder exists for its destructor, which drops the handle's reference at the end of the
    // scope. The handle must not be used afterwards.
    const KIV::Core::Reference<KIV::Core::Stream> closed = TakeStream(file);
}

std::size_t FileInterface::Read(void* buffer, std::size_t size, Pelvar::Core::FileHandle file)
{
    // Handle 0 behaves like an empty file across these methods: Read gives 0 bytes, Seek gives
    // false and Tell gives 0.
    return file != 0 ? ToStream(file)->Read(buffer, static_cast<unsigned>(size)) : 0;
}

bool FileInterface::Seek(Pelvar::Core::FileHandle file, long offset, int origin)
{
    return file != 0 && ToStream(file)->Seek(offset, origin);
}

std::size_t FileInterface::Tell(Pelvar::Core::FileHandle file)
{
    return file != 0 ? ToStream(file)->Tell() : 0;
}

// Drawing

RenderInterface::~RenderInterface() = default;

void RenderInterface::DrawGeometry(Pelvar::Core::Vertex* vertices, int numVertices, int* indices, int numIndices,
                                   Pelvar::Core::TextureHandle texture, const Pelvar::Core::Vector2f& translation)
{
    using KIV::Render::ImmediateMode;
    KIV::Core::Matrix transform;
    KIV::Core::Math::ConstructTranslationMatrix(transform, KIV::Core::Vector3<float>(translation.x, translation.y, 0.0f));
    // This one flag picks the texture, the vertex layout and the AddVertex overload below. The
    // three must agree, or the vertices would not match the layout the batch was begun with.
    const bool textured = texture != 0;
    ImmediateMode::SetTexture(textured ? ToTexture(texture) : nullptr);
    ImmediateMode::BeginPrimitives(KIV::Render::PRIMITIVE_TRIANGLES,
                                   textured ? ImmediateMode::COLOURS | ImmediateMode::TEXCOORDS : ImmediateMode::COLOURS);
    // The translation goes to the batcher as a transform, so the positions added below stay as the
    // library gave them, in the plane z = 0.
    ImmediateMode::SetTransform(transform);
    for (int i = 0; i < numIndices; ++i) {
        const int index = indices[i];
        if (index < 0 || index >= numVertices) {
            continue;  // an index outside the vertices would read past them
        }
        const Pelvar::Core::Vertex& vertex = vertices[index];
        const KIV::Core::Vector3<float> position(vertex.position.x, vertex.position.y, 0.0f);
        const KIV::Core::Colour<unsigned char, 255> colour(vertex.colour.red, vertex.colour.green, vertex.colour.blue,
                                                           vertex.colour.alpha);
        if (textured) {
            ImmediateMode::AddVertex(position, colour, vertex.texCoord);
        } else {
            ImmediateMode::AddVertex(position, colour);
        }
    }
}

Pelvar::Core::CompiledGeometryHandle RenderInterface::BuildGeometry(Pelvar::Core::Vertex*, int, int*, int,
                                                                    Pelvar::Core::TextureHandle)
{
    // This class has no method that draws or frees compiled geometry, so a handle other than 0
    // would have nothing behind it here.
    return 0;
}

void RenderInterface::EnableClipping(bool enable)
{
    // GL applies the scissor state when a batch is drawn, not when its vertices are added.
    // Geometry still pending belongs to the old state and has to be drawn before the switch.
    KIV::Render::ImmediateMode::FlushPrimitives();
    if (enable) {
        glEnable(GL_SCISSOR_TEST);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
}

void RenderInterface::SetClipRegion(int x, int y, int width, int height)
{
    // Pending geometry was added under the previous region, so it is drawn before the region
    // changes.
    KIV::Render::ImmediateMode::FlushPrimitives();
    const Pelvar::Core::Context* context = GetContext();
    const int contextHeight = context ? context->GetDimensions().y : 0;
    // The library measures y down from the top, GL up from the bottom, so the region's lower edge
    // becomes GL's y. In a context 600 high, y = 100 and height = 50 give 600 - 150 = 450.
    glScissor(x, contextHeight - (y + height), width, height);
}

bool RenderInterface::LoadTexture(Pelvar::Core::TextureHandle& texture, Pelvar::Core::Vector2i& dimensions,
                                  const Pelvar::Core::String& source, const Pelvar::Core::String& prefix)
{
    std::string text(prefix.CString(), prefix.Length());
    // The two parts are joined with no separator, so the prefix must bring its own slash: "ui/"
    // and "a.png" give "ui/a.png". Unlike in FileInterface::Open, colons stay, and the text is
    // parsed as a URL as it stands.
    text.append(source.CString(), source.Length());
    auto image = KIV::Core::AdoptReference(
        KIV::System::ResourceManager::GetResource<KIV::Render::Texture2DStatic>(KIV::Core::URL(text.c_str())));
    // A texture whose image failed to load would draw as nothing while reported as loaded.
    if (!image || !image->IsLoaded()) {
        // The holder drops its reference on this return, and neither output has been written.
        return false;
    }
    // Clamping keeps filtering at the image's border from blending in pixels of the opposite edge.
    // This and the dimensions come before the move below, which leaves the holder empty.
    image->SetAddressingMode(KIV::Render::Texture::ADDRESS_CLAMP);
    dimensions = image->GetDimensions();
    texture = ToHandle(std::move(image));  // the handle keeps the reference until FreeTexture
    return true;
}

bool RenderInterface::MakeTexture(Pelvar::Core::TextureHandle& texture, const unsigned char* source,
                                  const Pelvar::Core::Vector2i& dimensions)
{
    // The bitmap only borrows the pixels: the texture uploads them before this returns.
    auto bitmap = KIV::Core::AdoptReference(new KIV::Image::Bitmap(dimensions, KIV::Image::FORMAT_R8G8B8A8,
                                                                   const_cast<unsigned char*>(source), false, false));
    auto made = KIV::Core::AdoptReference(new KIV::Render::Texture2DStatic());
    // One bitmap serves as the source of both colour and alpha, since its format holds all four
    // channels. Both sources are set before Allocate, which builds the texture from them.
    made->SetColourSource(bitmap.Get(), 0);
    made->SetAlphaSource(bitmap.Get(), 0);
    const bool allocated = made->Allocate();
    bitmap.Reset();
    if (!allocated) {
        // The unfinished texture goes with its holder here, and the caller's handle stays
        // unwritten.
        return false;
    }
    made->SetAddressingMode(KIV::Render::Texture::ADDRESS_CLAMP);
    texture = ToHandle(std::move(made));  // the handle keeps the reference until FreeTexture
    return true;
}

void RenderInterface::FreeTexture(Pelvar::Core::TextureHandle texture)
{
    const KIV::Core::Reference<KIV::Render::Texture> freed = TakeTexture(texture);
}

// Time and text

SystemInterface::~SystemInterface() = default;

float SystemInterface::GetElapsedTime()
{
    return static_cast<float>(KIV::System::Clock::GetRealTime());
}

int SystemInterface::TranslateString(Pelvar::Core::String& translated, const Pelvar::Core::String& input)
{
    return KIV::System::Locale::Translate(translated, input);
}

// Input

InputInterface::InputInterface() = default;

InputInterface::~InputInterface()
{
    SetContext(nullptr);
}

void InputInterface::SetContext(Pelvar::Core::Context* newContext)
{
    // The context's caller keeps its own reference: this holder adds one of its own, where
    // AdoptReference would have taken the caller's over.
    context.Reset(newContext);
}

void InputInterface::OnWindowClose(KIV::System::Window* window)
{
    if (window) {
        // Once detached, the window no longer points at this object, which is what lets Shutdown
        // delete it without touching the window.
        window->DetachListener(this);
    }
}

void InputInterface::OnKey(KIV::System::Window* window, KIV::System::OSKeyCode::KeyCode key, bool pressed, int modifiers)
{
    if (!context) {
        return;
    }
    // The modifier is tested by its bit, so the toggle works with Caps Lock or Num Lock on as
    // well. The press sends neither a key nor a "~" to the context, but the key's release is not
    // caught here and still arrives as a key up.
    if (pressed && key == KIV::System::OSKeyCode::KeyBackQuote && (modifiers & KIV::System::OSKeyCode::ModifierShift)) {
        Pelvar::Debugger::SetVisible(!Pelvar::Debugger::IsVisible());
        return;
    }
    // An unknown key is dropped whole, press and release, before any text is asked for.
    if (key == KIV::System::OSKeyCode::KeyUnknown) {
        return;
    }
    // The context may go while the press is handled (a listener can unregister it).
    KIV::Core::Reference<Pelvar::Core::Context> target = context;
    // The key down goes out before its text, so the library can act on the key before the
    // character arrives. A release sends no text.
    if (pressed) {
        target->ProcessKeyDown(key, modifiers);
        const KIV::System::Window::TypedText typed =
            window ? window->GetTypedText() : KIV::System::Window::TypedText();
        // The two sources exclude each other: text from the layout is sent as it is and
        // GetCharacter is not asked, or one press would type twice. With any other source the
        // press stays a key event without text.
        if (typed.source == KIV::System::Window::TypedText::ByLayout) {
            TypeText(target.Get(), typed.text);
        } else if (typed.source == KIV::System::Window::TypedText::ByKeyCode) {
            const unsigned short character = GetCharacter(key, modifiers);
            // GetCharacter uses 0 for "no character"; passed on, it would be typed as a NUL.
            if (character != 0) {
                target->ProcessTextInput(character);
            }
        }
    } else {
        target->ProcessKeyUp(key, modifiers);
    }
}

void InputInterface::OnMouseButton(KIV::System::Window*, int button, bool pressed, int modifiers)
{
    if (!context) {
        return;
    }
    if (pressed) {
        context->ProcessMouseButtonDown(button, modifiers);
    } else {
        context->ProcessMouseButtonUp(button, modifiers);
    }
}

void InputInterface::OnMouseMove(KIV::System::Window*, const KIV::Core::Vector2<int>& position, int modifiers)
{
    // Moves that arrive while no context is registered are dropped, not kept, so a context
    // registered later hears of the pointer's position from here at the next move.
    if (context) {
        context->ProcessMouseMove(position.x, position.y, modifiers);
    }
}

void InputInterface::OnMouseWheel(KIV::System::Window*, int steps, int modifiers)
{
    if (context) {
        context->ProcessMouseWheel(steps, modifiers);
    }
}

void InputInterface::TypeText(Pelvar::Core::Context* target, const char* text)
{
    // The UI takes 16-bit characters and keeps them as UTF-8: one beyond (decoded as U+FFFD,
    // as a malformed sequence is) is left out rather than typed as another sign.
    std::vector<unsigned short> characters;
    Pelvar::Core::DecodeUTF8(text, characters);
    bool refused = false;
    // Refused characters are skipped one by one and the rest still goes through: "a", an emoji and
    // "b" type "a" and "b". The flag holds the warning back until after the loop, so several
    // refusals make one line. A U+FFFD that was really typed is left out as well.
    for (unsigned short character : characters) {
        if (character == 0xFFFD) {
            refused = true;
        } else {
            target->ProcessTextInput(character);
        }
    }
    if (refused) {
        KIV::Core::Log::Message("RELPRST", KIV::Core::Log::Warning,
                                "Typed text \"%s\" holds a character the interface cannot take; it is left out.", text);
    }
}

unsigned short InputInterface::GetCharacter(int key, int modifiers)
{
    using namespace KIV::System;
    const bool shift = (modifiers & OSKeyCode::ModifierShift) != 0;
    const bool capsLock = (modifiers & OSKeyCode::ModifierCapsLock) != 0;
    const bool numLock = (modifiers & OSKeyCode::ModifierNumLock) != 0;
    // Indexed by the digit itself, so the string starts with the sign above 0: Shift with 2 reads
    // position 2, "@".
    static const char digitsShifted[] = ")!@#$%^&*(";
    // These two strings run in key code order from KeySemicolon to KeyQuote and match position by
    // position: position 3 is "-" plain and "_" shifted. A change to one needs the same change in
    // the other, and both must cover the whole range of codes.
    static const char signsPlain[] = ";=,-./`[\\]'";
    static const char signsShifted[] = ":+<_>?~{|}\"";
    if (key == OSKeyCode::KeySpace) {
        return ' ';
    }
    if (key >= OSKeyCode::Key0 && key <= OSKeyCode::Key9) {
        // Caps Lock has no say over digits or signs; Shift alone chooses the row.
        return static_cast<unsigned short>(shift ? digitsShifted[key - OSKeyCode::Key0] : '0' + (key - OSKeyCode::Key0));
    }
    if (key >= OSKeyCode::KeyA && key <= OSKeyCode::KeyA + 25) {
        // Shift and Caps Lock cancel out: either one alone gives a capital, both together a small
        // letter.
        const bool capital = shift != capsLock;
        return static_cast<unsigned short>((capital ? 'A' : 'a') + (key - OSKeyCode::KeyA));
    }
    if (key >= OSKeyCode::KeySemicolon && key <= OSKeyCode::KeyQuote) {
        return static_cast<unsigned short>(shift ? signsShifted[key - OSKeyCode::KeySemicolon]
                                                 : signsPlain[key - OSKeyCode::KeySemicolon]);
    }
    if (key >= OSKeyCode::KeyNumpad0 && key <= OSKeyCode::KeyNumpad0 + 17) {
        // 51 to 68: digits 0-9, then 61 none, * + none - . / =
        static const char pad[] = "0123456789\0*+\0-./=";
        const int offset = key - OSKeyCode::KeyNumpad0;
        // The signs type without Num Lock; '=' (68) comes after Divide and has no name.
        const bool withoutNumLock = key == OSKeyCode::KeyNumpadMultiply || key == OSKeyCode::KeyNumpadAdd
            || key == OSKeyCode::KeyNumpadSubtract || key >= OSKeyCode::KeyNumpadDivide;
        // Without Num Lock the digit keys and the point serve as arrows, Home, Delete and the
        // like, so they type nothing. Key 58 has offset 7 and gives "7" with Num Lock on and 0
        // with it off.
        if (!numLock && !withoutNumLock) {
            return 0;
        }
        // The zeros inside the string stand at offsets 10 and 13, the two codes with no sign, so
        // these keys return "no character" by the same lookup.
        return static_cast<unsigned short>(pad[offset]);
    }
    // Any other key types nothing; OnKey has by then sent its key down.
    return 0;
}

// The namespace

bool Initialise(KIV::System::Window* window)
{
    // Calling this again keeps the objects that exist, so pointers already handed out stay valid;
    // the three library interfaces are then installed once more.
    if (!interfaces.file) {
        interfaces.file = std::make_unique<FileInterface>();
    }
    if (!interfaces.render) {
        interfaces.render = std::make_unique<RenderInterface>();
    }
    if (!interfaces.system) {
        interfaces.system = std::make_unique<SystemInterface>();
    }
    Pelvar::Core::SetFileInterface(interfaces.file.get());
    Pelvar::Core::SetRenderInterface(interfaces.render.get());
    Pelvar::Core::SetSystemInterface(interfaces.system.get());
    // A window may still hold an input interface made before: that one stays, listening.
    if (!interfaces.input) {
        interfaces.input = std::make_unique<InputInterface>();
        // Attaching happens just when the input interface is made, so a repeated call cannot
        // attach it twice. If it was made with a null window, a later call with a real one does
        // not attach it either.
        if (window) {
            window->AttachListener(interfaces.input.get());
        }
    }
    return true;
}

void Shutdown()
{
    // The library holds these as raw pointers, so it must be shut down before they go. Each reset
    // leaves null behind, which makes a second Shutdown harmless and lets Initialise build new
    // ones.
    interfaces.file.reset();
    interfaces.render.reset();
    interfaces.system.reset();
    // Deleting the input interface drops its reference to a context still registered. If that is
    // the last one, the context dies after the file and render interfaces, so unregister it
    // beforehand.
    interfaces.input.reset();
}

void RegisterContext(Pelvar::Core::Context* context)
{
    // A new context simply replaces the one registered before. Null is ignored here; clearing goes
    // through UnregisterContext.
    if (interfaces.input && context) {
        interfaces.input->SetContext(context);
    }
}

void UnregisterContext(Pelvar::Core::Context* context)
{
    // The comparison protects a newer registration: after A and then B are registered,
    // unregistering A leaves B receiving input.
    if (interfaces.input && context && interfaces.input->GetContext() == context) {
        interfaces.input->SetContext(nullptr);
    }
}

FileInterface* GetFileInterface()
{
    return interfaces.file.get();
}

RenderInterface* GetRenderInterface()
{
    return interfaces.render.get();
}

SystemInterface* GetSystemInterface()
{
    return interfaces.system.get();
}

InputInterface* GetInputInterface()
{
    return interfaces.input.get();
}

}
