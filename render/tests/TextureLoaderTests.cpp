// TGA files loaded as textures through the resource manager, the way the game loads sprites.
#include "render/TextureLoader.h"

#include "render/TextureStatic.h"
#include "render/tests/RendererTestContext.h"
#include "render/tests/TextureReadBack.h"

#include "core/StreamMemory.h"
#include "core/tests/LogCapture.h"
#include "core/tests/TemporaryFolder.h"
#include "image/FileFormat.h"
#include "system/ResourceManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace KIV::Render;
using namespace TextureReadBack;
using KIV::Core::Vector2;
using KIV::Core::Testing::LogCapture;

namespace
{

// An uncompressed TGA with the bottom row stored first, as most tools write them: the pixels
// are given top row first, as the texture must hold them.
Bytes TGA(int type, int width, int height, int bits, int descriptor, const Bytes& topFirst)
{
    Bytes file = {0, 0, static_cast<unsigned char>(type), 0, 0, 0, 0, 0, 0, 0, 0, 0,
                  static_cast<unsigned char>(width), 0, static_cast<unsigned char>(height), 0,
                  static_cast<unsigned char>(bits), static_cast<unsigned char>(descriptor)};
    const size_t row = topFirst.size() / static_cast<size_t>(height);
    const int bytes = bits / 8;
    for (int y = height - 1; y >= 0; --y) {
        for (size_t x = 0; x < row; x += static_cast<size_t>(bytes)) {
            const unsigned char* p = &topFirst[y * row + x];
            // Stored blue first.
            if (bytes >= 3) {
                file.insert(file.end(), {p[2], p[1], p[0]});
                if (bytes == 4) {
                    file.push_back(p[3]);
                }
            } else {
                file.insert(file.end(), p, p + bytes);
            }
        }
    }
    return file;
}

std::string WriteTemporary(const std::string& name, const Bytes& bytes)
{
    // One folder for the test program, removed with the files in it when the program ends.
    static const KIV::Core::Testing::TemporaryFolder folder("kiv-texture");
    const std::string path = folder.Path(name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

void RegisterLoaders()
{
    static bool registered = false;
    if (!registered) {
        RegisterTextureLoaders();
        registered = true;
    }
}

}

TEST(TextureLoader, UsageExample)
{
    RequireRenderer();
    RegisterLoaders();
    const Bytes pixels = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0,      // top row: red, green, blue
                          10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    const std::string path = WriteTemporary("usage.tga", TGA(2, 3, 2, 32, 8, pixels));

    Texture2DStatic* sprite = KIV::System::ResourceManager::GetResource<Texture2DStatic>(KIV::Core::URL(path.c_str()));
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(sprite->IsLoaded());   // the file protocol loads before the request returns
    EXPECT_TRUE(sprite->IsAllocated());
    EXPECT_EQ(sprite->GetDimensions(), Vector2<int>(3, 2));
    EXPECT_EQ(InternalFormat(*sprite), GL_RGBA8);
    EXPECT_EQ(Texels(*sprite, GL_RGBA, 4), pixels);
    sprite->RemoveReference();
}

TEST(TextureLoader, SourcesByDecodedFormat)
{
    RequireRenderer();
    struct Case
    {
        const char* name;
        Bytes file;
        GLint internal;
        GLenum readFormat;
        Bytes expected;
    };
    const Case cases[] = {
        {"RGB: colour only", TGA(2, 3, 1, 24, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}), GL_RGB8, GL_RGB, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"grey: colour only", TGA(3, 3, 1, 8, 0, {9, 8, 7}), GL_LUMINANCE8, GL_LUMINANCE, {9, 8, 7}},
        {"grey and alpha: both", TGA(3, 1, 2, 16, 8, {1, 2, 3, 4}), GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA,
         {1, 2, 3, 4}},
    };
    Texture2DStaticLoader loader(KIV::Image::GetFileFormat(static_cast<int>(KIV::Image::GetNumFileFormats()) - 1));
    EXPECT_EQ(loader.GetHeaderLength(), 0);   // TGA: any stream
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Texture2DStatic texture;
        auto* stream = new KIV::Core::StreamMemory(c.file.data(), static_cast<unsigned>(c.file.size()));
        EXPECT_TRUE(loader.LoadResource(&texture, stream));
        stream->RemoveReference();
        EXPECT_EQ(InternalFormat(texture), c.internal);
        const int bytes = c.readFormat == GL_RGB ? 3 : c.readFormat == GL_LUMINANCE_ALPHA ? 2 : 1;
        EXPECT_EQ(Texels(texture, c.readFormat, bytes), c.expected);
    }
}

TEST(TextureLoader, FailedLoads)
{
    RequireRenderer();
    RegisterLoaders();
    {
        // Not an image: the decoder says why, the resource is not loaded.
        const std::string path = WriteTemporary("broken.tga", {0, 0, 2, 0});
        LogCapture log;
        Texture2DStatic* texture =
            KIV::System::ResourceManager::GetResource<Texture2DStatic>(KIV::Core::URL(path.c_str()));
        ASSERT_NE(texture, nullptr);
        EXPECT_FALSE(texture->IsLoaded());
        EXPECT_TRUE(log.Contains("shorter than the 18-byte header"));
        texture->RemoveReference();
    }
    {
        // A loader handed something other than a static 2D texture refuses it.
        Texture2DStaticLoader loader(KIV::Image::GetFileFormat(0));
        Texture2DDynamic wrong;
        const Bytes file = TGA(3, 1, 1, 8, 0, {5});
        auto* stream = new KIV::Core::StreamMemory(file.data(), static_cast<unsigned>(file.size()));
        LogCapture log;
        EXPECT_FALSE(loader.LoadResource(&wrong, stream));
        EXPECT_TRUE(log.Contains("is not a static 2D texture"));
        stream->RemoveReference();
    }
}

// Image sources given by URL are requested as bitmaps when the texture is allocated (the image
// library registers the bitmap loaders).
TEST(TextureLoader, SourcesByURL)
{
    RequireRenderer();
    const Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const std::string picture = WriteTemporary("source.tga", TGA(2, 1, 3, 32, 8, pixels));
    const std::string mask = WriteTemporary("mask.tga", TGA(3, 1, 3, 8, 0, {200, 150, 100}));
    {
        Texture2DStatic texture{KIV::Core::URL(picture.c_str()), KIV::Core::URL(mask.c_str())};
        ASSERT_TRUE(texture.Allocate());
        EXPECT_EQ(InternalFormat(texture), GL_RGBA8);
        EXPECT_EQ(Texels(texture, GL_RGBA, 4), Bytes({1, 2, 3, 200, 5, 6, 7, 150, 9, 10, 11, 100}));
    }
    struct Case
    {
        const char* name;
        std::string colour;
        const char* cause;
    };
    const Case cases[] = {
        {"missing file", testing::TempDir() + "kiv-texture-no-such-file.tga", nullptr},
        {"broken file", WriteTemporary("short.tga", {0, 0, 2}), "shorter than the 18-byte header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        Texture2DStatic texture{KIV::Core::URL(c.colour.c_str()), KIV::Core::URL()};
        EXPECT_FALSE(texture.Allocate());
        EXPECT_TRUE(log.Contains("Unable to load static 2D texture!"));
        if (c.cause) {
            EXPECT_TRUE(log.Contains(c.cause));
        }
        EXPECT_EQ(LevelParameter(texture, GL_TEXTURE_2D, GL_TEXTURE_WIDTH), 0);
    }
}

// Files decoded ahead of their loads: the loads take the pictures decoded from the files as
// they were when the preload began, a file that does not decode fails its load with the
// decoder's line logged once, and what no load takes is released when the preload ends.
TEST(TextureLoader, PreloadedImages)
{
    RequireRenderer();
    RegisterLoaders();
    const Bytes before = {10, 20, 30, 255, 40, 50, 60, 128};
    const Bytes after = {1, 1, 1, 1, 2, 2, 2, 2};
    const std::string kept = WriteTemporary("preload-kept.tga", TGA(2, 2, 1, 32, 8, before));
    const std::string replaced = WriteTemporary("preload-replaced.tga", TGA(2, 2, 1, 32, 8, before));
    const std::string broken = WriteTemporary("preload-broken.tga", {0, 0, 2, 0});
    const std::string unused = WriteTemporary("preload-unused.tga", TGA(2, 2, 1, 32, 8, before));
    const std::string missing = testing::TempDir() + "kiv-texture-preload-missing.tga";
    const int liveBefore = KIV::Core::ReferenceCountable::GetLiveObjectCount();

    LogCapture log;
    BeginImagePreload({KIV::Core::URL(kept.c_str()), KIV::Core::URL(replaced.c_str()), KIV::Core::URL(broken.c_str()),
                       KIV::Core::URL(missing.c_str()), KIV::Core::URL(unused.c_str())},
                      2);
    // A new file under the old name: the preload read the one it opened, a load that read the
    // file now would see the new pixels.
    const std::string fresh = WriteTemporary("preload-fresh.tga", TGA(2, 2, 1, 32, 8, after));
    std::filesystem::rename(fresh, replaced);

    struct Case
    {
        const std::string& path;
        bool loaded;
        Bytes texels;
    };
    const Case cases[] = {
        {kept, true, before},
        {replaced, true, before},
        {broken, false, {}},
        {missing, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Texture2DStatic* texture = KIV::System::ResourceManager::GetResource<Texture2DStatic>(KIV::Core::URL(c.path.c_str()));
        if (!c.loaded) {
            EXPECT_TRUE(texture == nullptr || !texture->IsLoaded());
        } else {
            ASSERT_NE(texture, nullptr);
            ASSERT_TRUE(texture->IsLoaded());
            EXPECT_EQ(Texels(*texture, GL_RGBA, 4), c.texels);
        }
        if (texture) {
            texture->RemoveReference();
        }
    }
    EndImagePreload();
    int causes = 0;
    for (const auto& line : log.lines) {
        causes += line.text.find("shorter than the 18-byte header") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(causes, 1);
    EXPECT_EQ(KIV::Core::ReferenceCountable::GetLiveObjectCount(), liveBefore);

    // After the preload the file is read again.
    Texture2DStatic* reread = KIV::System::ResourceManager::GetResource<Texture2DStatic>(KIV::Core::URL(unused.c_str()));
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(Texels(*reread, GL_RGBA, 4), before);
    reread->RemoveReference();
    EndImagePreload();  // none runs: nothing
}
