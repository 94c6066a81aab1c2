// Bitmaps requested by URL through the resource manager, with the loaders the library
// registered when it loaded.
#include "image/BitmapLoader.h"

#include "image/Bitmap.h"
#include "image/FileFormat.h"
#include "image/tests/ImageTestFiles.h"

#include "core/tests/LogCapture.h"
#include "system/ResourceManager.h"

#include <gtest/gtest.h>

using namespace KIV::Image;
using namespace ImageTestFiles;
using KIV::Core::Testing::LogCapture;
using KIV::System::ResourceManager;

TEST(BitmapLoader, UsageExample)
{
    // Grey, two by two, bottom row stored first.
    const std::string path = Folder() + "loaded.tga";
    WriteFile(path, {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 8, 0, 30, 40, 10, 20});

    Bitmap* bitmap = ResourceManager::GetResource<Bitmap>(KIV::Core::URL(path.c_str()));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(bitmap->IsLoaded());
    EXPECT_EQ(bitmap->GetFormat(), FORMAT_L8);
    EXPECT_EQ(Bytes(bitmap->GetData(), bitmap->GetData() + bitmap->GetDataSize()), Bytes({10, 20, 30, 40}));

    // A second request shares the first.
    Bitmap* again = ResourceManager::GetResource<Bitmap>(KIV::Core::URL(path.c_str()));
    EXPECT_EQ(again, bitmap);
    again->RemoveReference();
    bitmap->RemoveReference();
}

TEST(BitmapLoader, FailedLoads)
{
    const std::string path = Folder() + "truncated.tga";
    WriteFile(path, {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 8, 0, 30});
    LogCapture log;
    Bitmap* bitmap = ResourceManager::GetResource<Bitmap>(KIV::Core::URL(path.c_str()));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_FALSE(bitmap->IsLoaded());
    EXPECT_TRUE(bitmap->IsEmpty());
    EXPECT_TRUE(log.Contains("holds 1 of the 4 bytes of its pixels"));
    bitmap->RemoveReference();

    // Handed something that is not a bitmap, the loader refuses it.
    BitmapLoader loader(GetFileFormat(0));
    struct NotABitmap : KIV::System::Resource
    {
    } other;
    KIV::Core::Stream* stream = MakeStream({0});
    log.lines.clear();
    EXPECT_FALSE(loader.LoadResource(&other, stream));
    EXPECT_TRUE(log.Contains("is not a bitmap resource"));
    stream->RemoveReference();
}
