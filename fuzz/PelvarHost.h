// A headless host for the UI library, for the fuzz targets of mark-up, style sheets and the
// score table: files served from memory (the DejaVu faces and whatever a target adds), a
// render interface that checks every triangle it is handed and draws nothing, and a system
// interface with a still clock. Start() brings the library up once per process with the
// context "main" of 1024 x 768 and shuts it down at exit, so that a leak check at exit sees
// only what inputs left behind; documents are closed by the targets after each input.
#pragma once

#include "fuzz/FuzzSupport.h"

#include "pelvar/controls/Controls.h"
#include "pelvar/core/Context.h"
#include "pelvar/core/Core.h"
#include "pelvar/core/ElementDocument.h"
#include "pelvar/core/FileInterface.h"
#include "pelvar/core/FontDatabase.h"
#include "pelvar/core/RenderInterface.h"
#include "pelvar/core/SystemInterface.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace KIV::Fuzz
{

class HeadlessRender : public Pelvar::Core::RenderInterface
{
public:
    void DrawGeometry(Pelvar::Core::Vertex* vertices, int numVertices, int* indices, int numIndices,
                      Pelvar::Core::TextureHandle texture, const Pelvar::Core::Vector2f&) override
    {
        FUZZ_CHECK(numVertices >= 0 && numIndices >= 0 && numIndices % 3 == 0);
        for (int i = 0; i < numIndices; ++i) {
            FUZZ_CHECK(indices[i] >= 0 && indices[i] < numVertices);
        }
        for (int i = 0; i < numVertices; ++i) {
            positions += vertices[i].position.x + vertices[i].position.y;
        }
        FUZZ_CHECK(texture <= textures);
    }
    void EnableClipping(bool) override {}
    void SetClipRegion(int, int, int width, int height) override { FUZZ_CHECK(width >= 0 && height >= 0); }
    bool LoadTexture(Pelvar::Core::TextureHandle&, Pelvar::Core::Vector2i&, const Pelvar::Core::String&,
                     const Pelvar::Core::String&) override
    {
        return false;
    }
    bool MakeTexture(Pelvar::Core::TextureHandle& texture, const unsigned char* source,
                     const Pelvar::Core::Vector2i& dimensions) override
    {
        FUZZ_CHECK(dimensions.x > 0 && dimensions.y > 0);
        // Read whole, as a GL upload would: one copy, whose range the sanitizer checks at once,
        // costs far less than a loop over each byte of a glyph page.
        uploaded.assign(source, source + std::size_t(dimensions.x) * std::size_t(dimensions.y) * 4);
        texture = ++textures;
        return true;
    }
    void FreeTexture(Pelvar::Core::TextureHandle) override {}

    Pelvar::Core::TextureHandle textures = 0;
    double positions = 0.0;
    std::vector<unsigned char> uploaded;
};

class MemoryFiles : public Pelvar::Core::FileInterface
{
public:
    bool AddFromDisk(const std::string& path, const std::string& diskPath)
    {
        std::ifstream in(diskPath, std::ios::binary);
        files[path] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return in.good() || !files[path].empty();
    }

    Pelvar::Core::FileHandle Open(const Pelvar::Core::String& path) override
    {
        auto found = files.find(path.CString());
        if (found == files.end()) {
            return 0;
        }
        open[++last] = Handle{&found->second, 0};
        return last;
    }
    void Close(Pelvar::Core::FileHandle file) override { open.erase(file); }
    std::size_t Read(void* buffer, std::size_t size, Pelvar::Core::FileHandle file) override
    {
        Handle& handle = open.at(file);
        const std::size_t count = std::min(size, handle.content->size() - handle.position);
        std::memcpy(buffer, handle.content->data() + handle.position, count);
        handle.position += count;
        return count;
    }
    bool Seek(Pelvar::Core::FileHandle file, long offset, int origin) override
    {
        Handle& handle = open.at(file);
        const long base = origin == 0 ? 0 : origin == 1 ? long(handle.position) : long(handle.content->size());
        if (base + offset < 0 || base + offset > long(handle.content->size())) {
            return false;
        }
        handle.position = std::size_t(base + offset);
        return true;
    }
    std::size_t Tell(Pelvar::Core::FileHandle file) override { return open.at(file).position; }

    struct Handle
    {
        const std::string* content = nullptr;
        std::size_t position = 0;
    };
    std::map<std::string, std::string> files;
    std::map<Pelvar::Core::FileHandle, Handle> open;
    Pelvar::Core::FileHandle last = 0;
};

class StillClock : public Pelvar::Core::SystemInterface
{
public:
    float GetElapsedTime() override { return time; }
    bool LogMessage(LogType, const Pelvar::Core::String&) override { return true; }
    float time = 0.0f;
};

struct PelvarHost
{
    HeadlessRender render;
    MemoryFiles files;
    StillClock clock;
    Pelvar::Core::Context* context = nullptr;
};

// The host while it runs. Not a static object: the shutdown at exit may run after statics
// made later are gone, and still needs it.
inline PelvarHost*& Host()
{
    static PelvarHost* host = nullptr;
    return host;
}

// Releases the context and shuts the library down, as the game does when it closes.
inline void Stop()
{
    PelvarHost*& host = Host();
    if (host == nullptr) {
        return;
    }
    host->context->RemoveReference();
    Pelvar::Core::Shutdown();
    delete host;
    host = nullptr;
}

// The host, started on the first call.
inline PelvarHost& Start()
{
    PelvarHost*& host = Host();
    if (host == nullptr) {
        host = new PelvarHost();
        Pelvar::Core::SetFileInterface(&host->files);
        Pelvar::Core::SetRenderInterface(&host->render);
        Pelvar::Core::SetSystemInterface(&host->clock);
        FUZZ_CHECK(Pelvar::Core::Initialise(""));
        Pelvar::Controls::Initialise();
        FUZZ_CHECK(host->files.AddFromDisk("fonts/regular.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        FUZZ_CHECK(host->files.AddFromDisk("fonts/bold.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"));
        FUZZ_CHECK(Pelvar::Core::FontDatabase::LoadFontFace("fonts/regular.ttf"));
        FUZZ_CHECK(Pelvar::Core::FontDatabase::LoadFontFace("fonts/bold.ttf"));
        host->context = Pelvar::Core::CreateContext("main", Pelvar::Core::Vector2i(1024, 768));
        FUZZ_CHECK(host->context != nullptr);
        std::atexit(Stop);
    }
    return *host;
}

// Shows the document, lays it out and draws it, moves the mouse over it, clicks, tabs and
// types into it, draws again, then closes it and releases the caller's reference.
inline void Exercise(PelvarHost& host, Pelvar::Core::ElementDocument* document)
{
    if (document == nullptr) {
        return;
    }
    Pelvar::Core::Context* context = host.context;
    document->Show(Pelvar::Core::ElementDocument::FOCUS);
    context->Update();
    context->Render();
    context->ProcessMouseMove(200, 150, 0);
    context->ProcessMouseButtonDown(0, 0);
    context->ProcessMouseButtonUp(0, 0);
    context->ProcessKeyDown(9, 0);  // Tab: the next focusable element
    context->ProcessTextInput('a');
    context->ProcessMouseWheel(1, 0);
    host.clock.time += 0.5f;
    context->Update();
    context->Render();
    document->Close();
    document->RemoveReference();
    context->Update();
}

}
