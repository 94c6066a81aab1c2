// Sprites drawn for real on Mesa's GL (their window positions read back through GL's
// feedback mode) and the sprite library filled from TGA files made by the sprite tool.
#include "game/sprites/Sprite.h"
#include "game/sprites/SpriteLibrary.h"
#include "game/tests/gl/DisplayHost.h"

#include "core/Math.h"
#include "core/tests/LogCapture.h"
#include "core/tests/TemporaryFolder.h"
#include "image/Bitmap.h"
#include "render/TextureStatic.h"

#include <GL/gl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using KIV::Core::Quaternion;
using KIV::Core::String;
using KIV::Core::Vector2;
using KIV::Core::Vector3;

namespace
{

// Drawn quads are checked by turning GL's feedback output back into corner points and comparing
// their bounds with areas worked out by hand; the corner arithmetic is also checked directly, with
// no drawing. The drawing tests go through MakeTexture, DrawAndCapture and Bounds in that order,
// and require at least four corners before they use the bounds. The library tests write images
// into a temporary folder, load it and look sprites up by name. The library is reached through
// static calls, so its contents would outlast a test if the fixture did not clear them.
const KIV::Core::Colour<unsigned char, 255> WHITE(255, 255, 255, 255);

// A texture of the size, one colour, made from a bitmap as the UI bridge makes its textures.
KIV::Render::Texture2DStatic* MakeTexture(int width, int height)
{
    // Four bytes a pixel, so 64 x 32 takes 8192. The cast comes first so that the product is
    // formed in size_t, not int.
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4, 200);
    auto* bitmap = new KIV::Image::Bitmap(KIV::Core::Vector2<int>(width, height), KIV::Image::FORMAT_R8G8B8A8, pixels.data(),
                                          true, false);
    auto* texture = new KIV::Render::Texture2DStatic(bitmap, bitmap);
    // Gives up this function's own reference, and only after the texture has been handed the
    // bitmap.
    bitmap->RemoveReference();
    // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
    // returning a pointer cannot do.
    EXPECT_TRUE(texture->Allocate());
    return texture;
}

// The window-space corners of what Draw sends down, in the order GL received them, with one
// window pixel per world unit and the world origin in the window's middle.
std::vector<Vector2<float>> DrawAndCapture(const Sprite& sprite, const Vector2<float>& position, const Quaternion& q,
                                           const Vector2<float>& scale, int anchor)
{
    // Viewport and projection have the same extent, 1024 x 768, which makes one unit one pixel:
    // world (10, 5) lands on window (522, 389).
    glViewport(0, 0, 1024, 768);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-512.0, 512.0, -384.0, 384.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The running game draws sprites after the planets, which switch culling off; a quad
    // that is culled never reaches the feedback buffer.
    glDisable(GL_CULL_FACE);
    std::vector<GLfloat> buffer(256, 0.0f);
    // GL wants the buffer named before feedback mode is entered. A quad needs 10 floats as one
    // polygon (token, count, four x/y pairs) or 16 as two triangles, well within 256.
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_2D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    sprite.Draw(position, q, scale, WHITE, anchor);
    // Leaving feedback mode returns the number of floats written, or a negative number if they did
    // not fit. The loop below then does not run, and the empty result fails the callers' corner
    // check.
    const GLint count = glRenderMode(GL_RENDER);
    glEnable(GL_CULL_FACE);
    std::vector<Vector2<float>> corners;
    // Quads come back as one polygon or two triangles, depending on the driver.
    for (GLint i = 0; i < count;) {
        // Feedback stores tokens and vertex counts as floats among the coordinates, hence the
        // casts.
        const GLint token = static_cast<GLint>(buffer[i++]);
        if (token == GL_POLYGON_TOKEN) {
            const GLint n = static_cast<GLint>(buffer[i++]);
            // GL_2D gives two floats a vertex, so the index moves on by two.
            for (GLint v = 0; v < n; ++v, i += 2) {
                corners.push_back(Vector2<float>(buffer[i], buffer[i + 1]));
            }
        } else {
            // Other tokens have lengths this loop does not know, so reading stops here and keeps
            // the corners found so far.
            break;
        }
    }
    return corners;
}

void Bounds(const std::vector<Vector2<float>>& points, float& left, float& right, float& bottom, float& top)
{
    // The limits start inside out so that the first point replaces all four. With no points they
    // stay that way.
    left = bottom = 1e9f;
    right = top = -1e9f;
    for (const Vector2<float>& p : points) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        bottom = std::min(bottom, p.y);
        top = std::max(top, p.y);
    }
}

// GoogleTest builds a new fixture object for each test, so none sees another's files. The folder
// object is a member and therefore outlives TearDown.
class SpriteFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temporary.IsValid());
        folder = temporary.Path();
    }
    void TearDown() override
    {
        SpriteLibrary::Clear();
    }

    // A TGA of the size made by the sprite tool from a one-colour source.
    void MakeTGA(const std::string& name, int width, int height)
    {
        const std::filesystem::path source = folder / (name + ".txt");
        std::ofstream out(source);
        out << "palette\nx 8040c0ff\npixels\n";
        for (int y = 0; y < height; ++y) {
            out << std::string(static_cast<size_t>(width), 'x') << "\n";
        }
        // Closed before the tool starts, so that the other process finds the whole text on disk.
        out.close();
        // The quotes keep a path with spaces together as one shell argument.
        const std::string command = std::string("'") + RELPRST_SPRITE_TOOL + "' '" + source.string() + "' '" +
                                    (folder / name).string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        // Leaves only the image behind, so that a test knows exactly what its folder holds.
        std::filesystem::remove(source);
    }

    String Folder() const { return String((folder.string() + "/").c_str()); }

    KIV::Core::Testing::TemporaryFolder temporary{"relprst-sprites"};
    std::filesystem::path folder;
};

}

TEST(Sprite, UsageExample)
{
    Sprite sprite(MakeTexture(64, 32));
    EXPECT_EQ(sprite.GetSize().x, 64.0f);
    EXPECT_EQ(sprite.GetSize().y, 32.0f);

    const std::vector<Vector2<float>> corners =
        DrawAndCapture(sprite, Vector2<float>(10.0f, 5.0f), Quaternion(0, 0, 0, 1), Vector2<float>(2.0f, 1.0f), 1);
    ASSERT_GE(corners.size(), 4u);
    float left, right, bottom, top;
    Bounds(corners, left, right, bottom, top);
    // 64 texels at scale 2 are 128 wide, so the sides lie 64 either side of x = 10: -54 and 74.
    // Anchor 1 puts the base on y = 5 and the top 32 above it. The 512 and 384 move the origin to
    // the window's middle.
    EXPECT_FLOAT_EQ(left, 512.0f - 54.0f);
    EXPECT_FLOAT_EQ(right, 512.0f + 74.0f);
    EXPECT_FLOAT_EQ(bottom, 384.0f + 5.0f);
    EXPECT_FLOAT_EQ(top, 384.0f + 37.0f);

    // The state it leaves: texturing and blending on, its colour current.
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
}

TEST(Sprite, CoveredArea)
{
    struct Case
    {
        const char* name;
        Vector2<float> position;
        float angle;  // about z
        Vector2<float> scale;
        int anchor;
        float left, right, bottom, top;  // world units
    };
    // The half turn shows that rotation is about the anchor point: a quad standing on 0..32 ends
    // at -32..0. The quarter turn swaps the 64 and the 32. Mirroring leaves the bounds as they
    // were but reverses the winding, so that row shows the quad is still drawn.
    const Case cases[] = {
        {"standing on its base", {10, 5}, 0.0f, {2, 1}, 1, -54, 74, 5, 37},
        {"centred", {10, 5}, 0.0f, {2, 1}, 0, -54, 74, -11, 21},
        {"a half turn stands it on its head", {0, 0}, 3.14159265f, {1, 1}, 1, -32, 32, -32, 0},
        {"a quarter turn lays it on its side", {0, 0}, 1.57079633f, {1, 1}, 0, -16, 16, -32, 32},
        {"a negative scale mirrors it", {0, 0}, 0.0f, {-1, 1}, 0, -32, 32, -16, 16},
    };
    Sprite sprite(MakeTexture(64, 32));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Quaternion q;
        KIV::Core::Math::ConstructQuaternion(q, 0.0f, 0.0f, c.angle);
        const std::vector<Vector2<float>> corners = DrawAndCapture(sprite, c.position, q, c.scale, c.anchor);
        ASSERT_GE(corners.size(), 4u);
        float left, right, bottom, top;
        Bounds(corners, left, right, bottom, top);
        // A tolerance, because the angles are rounded values of pi and the results pass through
        // the rotation.
        EXPECT_NEAR(left - 512.0f, c.left, 0.01f);
        EXPECT_NEAR(right - 512.0f, c.right, 0.01f);
        EXPECT_NEAR(bottom - 384.0f, c.bottom, 0.01f);
        EXPECT_NEAR(top - 384.0f, c.top, 0.01f);
    }
}

TEST(Sprite, CornersAndTheirOrder)
{
    // (A/2, B/2), (-A/2, B/2), (-A/2, -B/2), (A/2, -B/2); standing: the bottom at 0.
    Vector3<float> corners[4];
    // No position is passed, so the corners are relative to it. They start at the top right and
    // run counter-clockwise.
    Sprite::ComputeCorners(corners, 64.0f, 32.0f, Quaternion(0, 0, 0, 1), Vector2<float>(2.0f, 1.0f), 0);
    const float centred[4][2] = {{64, 16}, {-64, 16}, {-64, -16}, {64, -16}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(corners[i].x, centred[i][0]) << i;
        EXPECT_FLOAT_EQ(corners[i].y, centred[i][1]) << i;
        EXPECT_FLOAT_EQ(corners[i].z, 0.0f) << i;
    }
    // Same size as before, raised by half the height: y goes from -16..16 to 0..32.
    Sprite::ComputeCorners(corners, 64.0f, 32.0f, Quaternion(0, 0, 0, 1), Vector2<float>(2.0f, 1.0f), 1);
    const float standing[4][2] = {{64, 32}, {-64, 32}, {-64, 0}, {64, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(corners[i].x, standing[i][0]) << i;
        EXPECT_FLOAT_EQ(corners[i].y, standing[i][1]) << i;
    }
}

TEST_F(SpriteFolder, UsageExample)
{
    MakeTGA("arrow.tga", 16, 8);
    MakeTGA("cow_body.tga", 32, 24);
    EXPECT_EQ(SpriteLibrary::LoadFolder(Folder()), 2);
    Sprite* arrow = SpriteLibrary::Get(String("arrow"));
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->GetSize().x, 16.0f);
    EXPECT_EQ(arrow->GetSize().y, 8.0f);
    ASSERT_NE(SpriteLibrary::Get(String("cow_body")), nullptr);
    EXPECT_EQ(SpriteLibrary::Get(String("Arrow")), nullptr);  // names are case-sensitive
    EXPECT_EQ(SpriteLibrary::Get(String("arrow.tga")), nullptr);
    SpriteLibrary::Clear();
    EXPECT_EQ(SpriteLibrary::Get(String("arrow")), nullptr);
}

TEST_F(SpriteFolder, NamesAndDuplicates)
{
    MakeTGA("Shout.TGA", 4, 4);        // the extension in any case
    MakeTGA("twice.TGA", 4, 4);        // sorts before "twice.tga", which therefore wins
    MakeTGA("twice.tga", 8, 2);
    MakeTGA("crop.head.tga", 2, 6);    // cut at the last dot
    // A real image under this name, so only the name can keep it out.
    MakeTGA("notes.txt.bak", 2, 2);    // not a TGA name
    // A directory whose name alone would pass as an image.
    std::filesystem::create_directory(folder / "folder.tga");
    // Shout, crop.head and one sprite for the two files called twice.
    EXPECT_EQ(SpriteLibrary::LoadFolder(Folder()), 3);
    ASSERT_NE(SpriteLibrary::Get(String("Shout")), nullptr);
    ASSERT_NE(SpriteLibrary::Get(String("twice")), nullptr);
    // The width tells which file won: 8 is from "twice.tga", 4 would be from "twice.TGA".
    EXPECT_EQ(SpriteLibrary::Get(String("twice"))->GetSize().x, 8.0f);
    ASSERT_NE(SpriteLibrary::Get(String("crop.head")), nullptr);
    EXPECT_EQ(SpriteLibrary::Get(String("folder")), nullptr);
}

TEST_F(SpriteFolder, ALoadFolderStartsANewLibrary)
{
    MakeTGA("first.tga", 4, 4);
    EXPECT_EQ(SpriteLibrary::LoadFolder(Folder()), 1);
    // With the file gone, "first" could only be found if the earlier load's sprites had been kept.
    std::filesystem::remove(folder / "first.tga");
    MakeTGA("second.tga", 4, 4);
    EXPECT_EQ(SpriteLibrary::LoadFolder(Folder()), 1);
    EXPECT_EQ(SpriteLibrary::Get(String("first")), nullptr);
    EXPECT_NE(SpriteLibrary::Get(String("second")), nullptr);
}

TEST_F(SpriteFolder, AnImageThatDoesNotLoadIsSkippedWithAWarning)
{
    MakeTGA("good.tga", 4, 4);
    // The length is given because the text holds null bytes and would otherwise end at the first.
    // Its 11 bytes are fewer than a TGA header's 18. The unnamed stream closes at the end of the
    // statement, before the load.
    std::ofstream(folder / "broken.tga", std::ios::binary) << std::string("\x00\x00\x02\x00garbage", 11);
    KIV::Core::Testing::LogCapture log;
    EXPECT_EQ(SpriteLibrary::LoadFolder(Folder()), 1);
    EXPECT_NE(SpriteLibrary::Get(String("good")), nullptr);
    EXPECT_EQ(SpriteLibrary::Get(String("broken")), nullptr);
    EXPECT_TRUE(log.Contains("broken.tga did not load; the sprite is skipped."));
}

TEST_F(SpriteFolder, APreloadedFolderLoadsAsTheFolderDoes)
{
    MakeTGA("arrow.tga", 16, 8);
    MakeTGA("twice.TGA", 4, 4);
    MakeTGA("twice.tga", 8, 2);
    std::ofstream(folder / "broken.tga", std::ios::binary) << std::string("\x00\x00\x02\x00garbage", 11);
    SpriteLibrary::PreloadFolder(Folder(), 2);
    // Capture starts after the preload, so the warning checked below has to come from LoadFolder
    // itself.
    KIV::Core::Testing::LogCapture log;
    EXPECT_EQ(SpriteLibrary::LoadFolder(Folder()), 2);
    ASSERT_NE(SpriteLibrary::Get(String("arrow")), nullptr);
    EXPECT_EQ(SpriteLibrary::Get(String("arrow"))->GetSize().x, 16.0f);
    ASSERT_NE(SpriteLibrary::Get(String("twice")), nullptr);
    EXPECT_EQ(SpriteLibrary::Get(String("twice"))->GetSize().x, 8.0f);
    EXPECT_EQ(SpriteLibrary::Get(String("broken")), nullptr);
    EXPECT_TRUE(log.Contains("broken.tga did not load; the sprite is skipped."));
}

TEST_F(SpriteFolder, AMissingFolderGivesAnEmptyLibraryAndAWarning)
{
    KIV::Core::Testing::LogCapture log;
    EXPECT_EQ(SpriteLibrary::LoadFolder(String((folder.string() + "/nowhere/").c_str())), 0);
    EXPECT_TRUE(log.Contains("Sprites: cannot read the folder"));
    // Drops the first load's warning, so that the last check speaks for the second load alone.
    log.lines.clear();
    EXPECT_EQ(SpriteLibrary::LoadFolder(Folder()), 0);  // empty: nothing to say
    EXPECT_TRUE(log.lines.empty());
}
