// Headless host interfaces for the library's tests: a render interface that records every
// call, an in-memory file interface, and a system interface with a settable clock that keeps
// the lines it is asked to log. The fixture starts the library with them, loads the DejaVu
// faces and makes the context "main" of 1024 x 768.
#pragma once

#include "pelvar/controls/Controls.h"
#include "pelvar/core/Box.h"
#include "pelvar/core/ComputedStyle.h"
#include "pelvar/core/Context.h"
#include "pelvar/core/Core.h"
#include "pelvar/core/Element.h"
#include "pelvar/core/ElementDocument.h"
#include "pelvar/core/Event.h"
#include "pelvar/core/EventListener.h"
#include "pelvar/core/FileInterface.h"
#include "pelvar/core/FontDatabase.h"
#include "pelvar/core/FontFaceHandle.h"
#include "pelvar/core/RenderInterface.h"
#include "pelvar/core/SystemInterface.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace Pelvar::Testing
{

using namespace Pelvar::Core;

// An element's padding box as "x,y widthxheight", as layout tests compare it.
inline std::string BoxText(const Element* element)
{
    // %g prints whole values without a fraction, so layouts compare as "100,20 100x30", and it
    // rounds to six significant digits.
    const Box& box = element->GetBox();
    char text[128];
    std::snprintf(text, sizeof(text), "%g,%g %gx%g", box.x, box.y, box.GetPaddingWidth(), box.GetPaddingHeight());
    return text;
}

// One DrawGeometry call with its own copies of the geometry, so a test can read it after the
// caller's arrays are gone.
struct DrawCall
{
    std::vector<Vertex> vertices;
    std::vector<int> indices;
    TextureHandle texture = 0;
    Vector2f translation;
};

// A freed record stays in the list with its flag set, because handles are positions in that list.
// The pixels are filled by MakeTexture only; a loaded image has just its dimensions.
struct TextureRecord
{
    Vector2i dimensions;
    std::vector<unsigned char> pixels;
    bool freed = false;
};

// Draws nothing and keeps the calls for tests to read back. The log puts draws and clip changes in
// one sequence, so a test can tell which clip was in force at a draw, while draws holds the
// geometry of each "draw" line in the same order.
class RecordingRenderInterface : public RenderInterface
{
public:
    void DrawGeometry(Vertex* vertices, int numVertices, int* indices, int numIndices, TextureHandle texture,
                      const Vector2f& translation) override
    {
        DrawCall call;
        call.vertices.assign(vertices, vertices + numVertices);
        call.indices.assign(indices, indices + numIndices);
        call.texture = texture;
        call.translation = translation;
        draws.push_back(std::move(call));
        log.push_back("draw");
    }

    void EnableClipping(bool enable) override
    {
        clipping = enable;
        log.push_back(enable ? "clip on" : "clip off");
    }

    void SetClipRegion(int x, int y, int width, int height) override
    {
        std::ostringstream text;
        text << "clip " << x << "," << y << " " << width << "x" << height;
        log.push_back(text.str());
    }

    bool MakeTexture(TextureHandle& texture, const unsigned char* source, const Vector2i& dimensions) override
    {
        // Lets a test play a host that cannot make textures; the handle is left as it was and no
        // record is added.
        if (refuseTextures) {
            return false;
        }
        TextureRecord record;
        record.dimensions = dimensions;
        // Four bytes per pixel, so a 2 x 3 texture copies 24 bytes.
        record.pixels.assign(source, source + dimensions.x * dimensions.y * 4);
        textures.push_back(std::move(record));
        texture = textures.size();  // handles are 1-based indices
        return true;
    }

    // Images are found by prefix + source among the ones a test names; each load makes a
    // new texture record.
    bool LoadTexture(TextureHandle& texture, Vector2i& dimensions, const String& source, const String& prefix) override
    {
        std::string url = std::string(prefix.CString(), prefix.Length()) + std::string(source.CString(), source.Length());
        // Noted before the lookup, so failed loads are listed too.
        loads.push_back(url);
        auto found = images.find(url);
        if (found == images.end()) {
            return false;
        }
        TextureRecord record;
        record.dimensions = found->second;
        textures.push_back(std::move(record));
        // Loaded and made textures share one list and one numbering. The size after the push is at
        // least 1, so 0 never names a texture.
        texture = textures.size();
        dimensions = found->second;
        return true;
    }

    void FreeTexture(TextureHandle texture) override
    {
        // Handles outside 1 to size() are ignored, 0 among them; handle 1 marks textures[0].
        if (texture >= 1 && texture <= textures.size()) {
            textures[texture - 1].freed = true;
        }
    }

    // Forgets draws and log but keeps textures: emptying that list would give new textures numbers
    // that older handles still use.
    void Clear()
    {
        draws.clear();
        log.clear();
    }

    // Counts made and loaded textures alike: three created and one freed gives 2.
    int LiveTextures() const
    {
        int live = 0;
        for (const TextureRecord& record : textures) {
            live += record.freed ? 0 : 1;
        }
        return live;
    }

    std::vector<DrawCall> draws;
    std::vector<std::string> log;
    std::vector<TextureRecord> textures;
    std::map<std::string, Vector2i> images;  // what LoadTexture finds
    std::vector<std::string> loads;          // every URL LoadTexture was asked for
    bool clipping = false;
    bool refuseTextures = false;
};

// Files are found by their exact path. An open handle points at the stored content instead of
// copying it and has its own position, so one file can be open twice and read at two places.
class MemoryFileInterface : public FileInterface
{
public:
    void Add(const std::string& path, const std::string& content) { files[path] = content; }

    bool AddFromDisk(const std::string& path, const std::string& diskPath)
    {
        // Binary mode keeps font data unchanged on platforms that translate line ends.
        std::ifstream in(diskPath, std::ios::binary);
        if (!in) {
            return false;
        }
        files[path] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return true;
    }

    FileHandle Open(const String& path) override
    {
        auto it = files.find(path.CString());
        if (it == files.end()) {
            return 0;
        }
        // The first handle is 1, which leaves 0 to mean "not found", and numbers are not reused
        // after Close. Adding other files later does not move the content, since std::map keeps
        // its nodes in place.
        open[++lastHandle] = Handle{&it->second, 0};
        ++opened;
        return lastHandle;
    }

    void Close(FileHandle file) override { open.erase(file); }

    std::size_t Read(void* buffer, std::size_t size, FileHandle file) override
    {
        // at() throws for a handle that is closed or was never given out, so misuse fails the test
        // instead of looking like an empty file.
        Handle& handle = open.at(file);
        // Cuts the read at the end of the content: asking for 10 bytes with 4 left copies 4, and
        // the next call returns 0.
        std::size_t count = std::min(size, handle.content->size() - handle.position);
        std::memcpy(buffer, handle.content->data() + handle.position, count);
        handle.position += count;
        return count;
    }

    bool Seek(FileHandle file, long offset, int origin) override
    {
        Handle& handle = open.at(file);
        // The origin is numbered as for fseek: 0 is the start, 1 the current position, and other
        // values count from the end.
        long base = origin == 0 ? 0 : origin == 1 ? static_cast<long>(handle.position) : static_cast<long>(handle.content->size());
        long target = base + offset;
        // The position may reach the end but not pass it; Read's unsigned subtraction relies on
        // that. A refused seek leaves the position alone.
        if (target < 0 || target > static_cast<long>(handle.content->size())) {
            return false;
        }
        handle.position = static_cast<std::size_t>(target);
        return true;
    }

    std::size_t Tell(FileHandle file) override { return open.at(file).position; }

    std::size_t OpenCount() const { return open.size(); }

    struct Handle
    {
        const std::string* content = nullptr;
        std::size_t position = 0;
    };
    std::map<std::string, std::string> files;
    std::map<FileHandle, Handle> open;
    FileHandle lastHandle = 0;
    // Successful opens so far. Unlike OpenCount, it does not go down on Close, so it shows whether
    // a file was opened again.
    int opened = 0;
};

// The clock stands still until a test sets time, so timed behaviour does not depend on how fast
// the test runs.
class TestSystemInterface : public SystemInterface
{
public:
    float GetElapsedTime() override { return time; }

    bool LogMessage(LogType type, const String& message) override
    {
        lines.emplace_back(type, message.CString());
        return true;
    }

    // Matches part of a line, whatever its log type.
    bool Logged(const std::string& fragment) const
    {
        for (const auto& line : lines) {
            if (line.second.find(fragment) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    float time = 0.0f;
    std::vector<std::pair<LogType, std::string>> lines;
};

// Records the events it hears, as "<name>:<type>@<element id>:<phase>".
class RecordingListener : public EventListener
{
public:
    // The journal is borrowed and must outlive the listener's last event. Several listeners can
    // share one, which then shows the order in which they were called.
    explicit RecordingListener(std::vector<std::string>* journal, const std::string& name)
        : journal(journal), name(name)
    {
    }

    void ProcessEvent(Event& event) override
    {
        Element* current = event.GetCurrentElement();
        // Without a current element the id is left empty, as in "a:click@:2".
        std::string id = current != nullptr ? current->GetId().CString() : "";
        journal->push_back(name + ":" + event.GetType().CString() + "@" + id + ":" + std::to_string(event.GetPhase()));
        // Runs after the entry is written, so the event is on record whatever the callback does
        // with it.
        if (onEvent) {
            onEvent(event);
        }
    }

    void OnAttach(Element*) override { ++attached; }
    void OnDetach(Element*) override { ++detached; }

    std::vector<std::string>* journal;
    std::string name;
    std::function<void(Event&)> onEvent;
    int attached = 0;
    int detached = 0;
};

// Starts and stops the library around each test. gtest builds a new fixture object per test, so
// the recorders start empty and the clock at 0.
class PelvarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The interfaces go in before Initialise, so start-up already runs against the recorders.
        SetFileInterface(&files);
        SetRenderInterface(&render);
        SetSystemInterface(&system);
        ASSERT_TRUE(Initialise(""));
        Pelvar::Controls::Initialise();
        // Copies the real fonts into the in-memory files first, because the LoadFontFace calls
        // below use those paths.
        ASSERT_TRUE(files.AddFromDisk("fonts/regular.ttf", std::string(PELVAR_TEST_FONT_DIR) + "/DejaVuSans.ttf"));
        ASSERT_TRUE(files.AddFromDisk("fonts/bold.ttf", std::string(PELVAR_TEST_FONT_DIR) + "/DejaVuSans-Bold.ttf"));
        ASSERT_TRUE(FontDatabase::LoadFontFace("fonts/regular.ttf"));
        ASSERT_TRUE(FontDatabase::LoadFontFace("fonts/bold.ttf"));
        context = CreateContext("main", Vector2i(1024, 768));
        ASSERT_NE(context, nullptr);
    }

    void TearDown() override
    {
        // gtest runs TearDown even when an ASSERT stopped SetUp, and the context is then still
        // null.
        if (context != nullptr) {
            context->RemoveReference();
        }
        // Comes after the context is released and before the interfaces are taken away, since
        // closing down may still call them to free textures.
        Shutdown();
        SetFileInterface(nullptr);
        SetRenderInterface(nullptr);
        SetSystemInterface(nullptr);
    }

    // Loads mark-up as a document, shows it with the flags and hands back the caller's
    // reference (the fixture keeps the document open; tests release it).
    ElementDocument* Load(const std::string& pml, int flags = ElementDocument::FOCUS)
    {
        ElementDocument* document = context->LoadDocumentFromMemory(String(pml.c_str()));
        // A failed load is passed on as null, so tests check the result before using it.
        if (document != nullptr) {
            document->Show(flags);
            document->UpdateLayout();
        }
        return document;
    }

    RecordingRenderInterface render;
    MemoryFileInterface files;
    TestSystemInterface system;
    Context* context = nullptr;
};

}
