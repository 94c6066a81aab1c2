// The computed textures, read back from GL.
#include "render/TextureUtilities.h"

#include "render/TextureStatic.h"
#include "render/tests/RendererTestContext.h"
#include "render/tests/TextureReadBack.h"

#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KIV::Render;
using namespace TextureReadBack;
using KIV::Core::Testing::LogCapture;

// Pins the generator's arithmetic: 4 texels span 0 to 1 in steps of 1/3, each raised to its row's
// exponent, scaled by 255 and truncated.
TEST(TextureUtilities, UsageExample)
{
    RequireRenderer();
    Texture2DStatic* power = Utilities::GeneratePowerMap(4, 3.0f);
    ASSERT_NE(power, nullptr);
    EXPECT_TRUE(power->IsAllocated());
    EXPECT_EQ(power->GetAddressingMode(0), Texture::ADDRESS_CLAMP);
    EXPECT_EQ(InternalFormat(*power), GL_LUMINANCE8);
    const Bytes texels = Texels(*power, GL_LUMINANCE, 1);
    // Stops the test on a wrong size, because the iterator ranges below reach up to byte 16.
    ASSERT_EQ(texels.size(), 16u);
    // Row 0 has exponent 1, a linear ramp; the last row exponent 3.
    EXPECT_EQ(Bytes(texels.begin(), texels.begin() + 4), Bytes({0, 85, 170, 255}));
    // In numbers, (1/3)^3 * 255 = 9.4 gives 9 and (2/3)^3 * 255 = 75.6 gives 75.
    EXPECT_EQ(Bytes(texels.begin() + 12, texels.end()),
              Bytes({0, static_cast<unsigned char>(std::pow(1.0f / 3.0f, 3.0f) * 255.0f),
                     static_cast<unsigned char>(std::pow(2.0f / 3.0f, 3.0f) * 255.0f), 255}));
    power->RemoveReference();
}

TEST(TextureUtilities, NormalisationCubeMap)
{
    RequireRenderer();
    TextureCubeMapStatic* cube = Utilities::GenerateNormalisationCubeMap(3);
    ASSERT_NE(cube, nullptr);
    // The centre texel of each face points along its axis: +x, -x, +y, -y, +z, -z.
    const Bytes centres[6] = {{255, 127, 127}, {0, 127, 127}, {127, 255, 127},
                              {127, 0, 127},   {127, 127, 255}, {127, 127, 0}};
    for (int face = 0; face < 6; ++face) {
        SCOPED_TRACE(face);
        // GL numbers the six face targets consecutively, in the order of the table above.
        const unsigned int target = GL_TEXTURE_CUBE_MAP_POSITIVE_X + face;
        EXPECT_EQ(InternalFormat(*cube, target), GL_RGB8);
        const Bytes texels = Texels(*cube, GL_RGB, 3, target);
        // 3 x 3 texels of 3 bytes, with rows tightly packed; rows aligned to 4 bytes would take 12
        // bytes instead of 9.
        ASSERT_EQ(texels.size(), 27u);
        // The centre is texel 4 (row 1, column 1), so its bytes start at 4 * 3 = 12. A zero
        // component is stored as 0.5 * 255 = 127.5, cut to 127.
        EXPECT_EQ(Bytes(texels.begin() + 12, texels.begin() + 15), centres[face]);
    }
    // Corner (s 0, t 0) of +x: direction (1, 1, 1) normalised.
    const Bytes texels = Texels(*cube, GL_RGB, 3, GL_TEXTURE_CUBE_MAP_POSITIVE_X);
    // About 0.789 * 255 = 201. The edge texels lie exactly on the cube's edges, not half a texel
    // inside.
    const unsigned char corner = static_cast<unsigned char>((0.5f + 0.5f / std::sqrt(3.0f)) * 255.0f);
    EXPECT_EQ(Bytes(texels.begin(), texels.begin() + 3), Bytes({corner, corner, corner}));
    cube->RemoveReference();
}

TEST(TextureUtilities, SizesBelowTwoAreRefused)
{
    RequireRenderer();
    for (int size : {1, 0, -3}) {
        SCOPED_TRACE(size);
        // A fresh capture for each size, so the two lines counted below are one from each
        // generator.
        LogCapture log;
        EXPECT_EQ(Utilities::GeneratePowerMap(size, 8.0f), nullptr);
        EXPECT_EQ(Utilities::GenerateNormalisationCubeMap(size), nullptr);
        ASSERT_EQ(log.lines.size(), 2u);
        EXPECT_EQ(log.lines[0].text, "Texture: a power map cannot be " + std::to_string(size) + " texels wide.\n");
        EXPECT_EQ(log.lines[1].channel, "kiv.render");
    }
}
