// What the game's headless tests share: host interfaces for the UI library (files from the
// disk, drawing counted but not done, a clock that stands still) and a fixture that runs
// each test in a fresh folder holding a copy of the built "data/" documents and fonts, with
// its own per-user folder, the UI library started and the context "main" made.
#pragma once

#include "game/Application.h"
#include "game/ui/EventInstancer.h"
#include "game/objects/PlantSpecies.h"
#include "game/ui/EventManager.h"

#include "core/tests/TemporaryFolder.h"
#include "pelvar/controls/Controls.h"
#include "pelvar/core/Context.h"
#include "pelvar/core/Core.h"
#include "pelvar/core/ElementDocument.h"
#include "pelvar/core/Factory.h"
#include "pelvar/core/FileInterface.h"
#include "pelvar/core/FontDatabase.h"
#include "pelvar/core/RenderInterface.h"
#include "pelvar/core/SystemInterface.h"
#include "system/OSLayer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace RELPRSTTesting
{

class DiskFileInterface : public Pelvar::Core::FileInterface
{
public:
    Pelvar::Core::FileHandle Open(const Pelvar::Core::String& path) override
    {
        return reinterpret_cast<Pelvar::Core::FileHandle>(std::fopen(path.CString(), "rb"));
    }
    void Close(Pelvar::Core::FileHandle file) override { std::fclose(reinterpret_cast<std::FILE*>(file)); }
    std::size_t Read(void* buffer, std::size_t size, Pelvar::Core::FileHandle file) override
    {
        return std::fread(buffer, 1, size, reinterpret_cast<std::FILE*>(file));
    }
    bool Seek(Pelvar::Core::FileHandle file, long offset, int origin) override
    {
        return std::fseek(reinterpret_cast<std::FILE*>(file), offset, origin) == 0;
    }
    std::size_t Tell(Pelvar::Core::FileHandle file) override
    {
        return static_cast<std::size_t>(std::ftell(reinterpret_cast<std::FILE*>(file)));
    }
};

class CountingRenderInterface : public Pelvar::Core::RenderInterface
{
public:
    void DrawGeometry(Pelvar::Core::Vertex* vertices, int numVertices, int*, int, Pelvar::Core::TextureHandle texture,
                      const Pelvar::Core::Vector2f& translation) override
    {
        ++draws;
        for (int i = 0; texture != 0 && i < numVertices; ++i) {
            Pelvar::Core::Vector2f position = vertices[i].position;
            textured.push_back(Pelvar::Core::Vector2f(position.x + translation.x, position.y + translation.y));
        }
    }
    void EnableClipping(bool) override {}
    void SetClipRegion(int, int, int, int) override {}
    bool MakeTexture(Pelvar::Core::TextureHandle& texture, const unsigned char*, const Pelvar::Core::Vector2i&) override
    {
        texture = static_cast<Pelvar::Core::TextureHandle>(++textures);
        return true;
    }
    void FreeTexture(Pelvar::Core::TextureHandle) override {}
    int draws = 0;
    int textures = 0;
    std::vector<Pelvar::Core::Vector2f> textured;  // where textured vertices (text, images) went
};

class StillSystemInterface : public Pelvar::Core::SystemInterface
{
public:
    float GetElapsedTime() override { return 0.0f; }
};

class GameFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        previous = fs::current_path();
        ASSERT_TRUE(temporary.IsValid());
        root = temporary.Path();
        fs::create_directories(root / "data" / "fonts");
        for (const fs::directory_entry& entry : fs::directory_iterator(RELPRST_DATA_DIR)) {
            const std::string extension = entry.path().extension().string();
            if (extension == ".pml" || extension == ".pss") {
                fs::copy_file(entry.path(), root / "data" / entry.path().filename());
            }
        }
        fs::copy_file(fs::path(RELPRST_DATA_DIR) / "fonts" / "Greyscale Basic Regular.ttf",
                      root / "data" / "fonts" / "Greyscale Basic Regular.ttf");
        fs::copy_file(fs::path(RELPRST_DATA_DIR) / "fonts" / "Greyscale Basic Bold.ttf",
                      root / "data" / "fonts" / "Greyscale Basic Bold.ttf");
        fs::current_path(root);
        KIV::System::OSLayer::SetEnvironment("XDG_DATA_HOME", (root / "home").c_str());
        Application::CreateUserFolder();
        // A played game sends its score when it unloads: to a port where nothing listens,
        // so a score server running on this machine never hears from the tests.
        KIV::System::OSLayer::SetEnvironment("RELPRST_SCORE_SERVER", "http://127.0.0.1:9/");

        Application::SetPaused(false);
        PlantSpecies::Initialise();  // a game loaded by a document plants its seeds
        Pelvar::Core::SetFileInterface(&files);
        Pelvar::Core::SetRenderInterface(&render);
        Pelvar::Core::SetSystemInterface(&system);
        ASSERT_TRUE(Pelvar::Core::Initialise());
        Pelvar::Controls::Initialise();
        Pelvar::Core::FontDatabase::LoadFontFace("data/fonts/Greyscale Basic Regular.ttf");
        Pelvar::Core::FontDatabase::LoadFontFace("data/fonts/Greyscale Basic Bold.ttf");
        EventInstancer* instancer = new EventInstancer();
        Pelvar::Core::Factory::RegisterEventListenerInstancer(instancer);
        instancer->RemoveReference();
        context = Pelvar::Core::CreateContext("main", Pelvar::Core::Vector2i(1024, 768));
        ASSERT_NE(context, nullptr);
    }

    void TearDown() override
    {
        if (context) {
            context->RemoveReference();
        }
        Pelvar::Core::Shutdown();
        PlantSpecies::Free();
        std::filesystem::current_path(previous);
    }

    // Writes a document of the test into the copied "data/".
    void WriteDocument(const std::string& name, const std::string& pml)
    {
        std::ofstream(root / "data" / (name + ".pml")) << pml;
    }

    // How many open documents carry the id.
    int CountDocuments(const char* id)
    {
        int count = 0;
        for (int i = 0; i < context->GetNumDocuments(); ++i) {
            if (context->GetDocument(i)->GetId() == id) {
                ++count;
            }
        }
        return count;
    }

    bool IsOpen(const char* id) { return context->GetDocument(Pelvar::Core::String(id)) != nullptr; }

    std::string ReadUserFile(const char* name)
    {
        std::ifstream in(root / "home" / "PrairieSettler" / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    KIV::Core::Testing::TemporaryFolder temporary{"relprst-test"};
    std::filesystem::path root;
    std::filesystem::path previous;
    DiskFileInterface files;
    CountingRenderInterface render;
    StillSystemInterface system;
    Pelvar::Core::Context* context = nullptr;
};

}
