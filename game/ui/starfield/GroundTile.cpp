// The ground drawn from a copy of its picture filtered once, and without the discs the game
// covers: speed work (GroundTile.h says what it saves); where the copy cannot give the same
// pixels, the ground layer draws itself as the field requires.
#include "game/ui/starfield/GroundTile.h"

#include "game/ui/starfield/CoveredDiscs.h"
#include "game/ui/starfield/StarLayer.h"
#include "game/ui/starfield/StarSprites.h"

#include "render/Camera.h"
#include "render/Texture.h"
#include "render/TextureStatic.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

using KIV::Core::Matrix;

GroundTile::GroundTile() = default;

GroundTile::~GroundTile() = default;

bool GroundTile::ReadPicture(const StarLayer& ground)
{
    if (pictureRead) {
        return !picture.empty();
    }
    pictureRead = true;
    const int w = ground.texture->GetDimensions().x;
    const int h = ground.texture->GetDimensions().y;
    if (w <= 0 || h <= 0) {
        return false;
    }
    picture.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
    ground.texture->ReadTexels(KIV::Render::Texture::CHANNELS_RGBA, picture);
    pictureWidth = w;
    pictureHeight = h;
    return true;
}

// Texel (i, j) of the copy is the picture filtered as the rasterizer filters a magnified
// texture, linearly between the four nearest texel centres and wrapping at its edges, at the
// point of the repeat that the texel's centre stands for.
void GroundTile::Make(int newWidth, int newHeight)
{
    struct Tap
    {
        int first = 0;
        int second = 0;
        float weight = 0.0f;  // of the second
    };
    const auto taps = [](int count, int texels) {
        std::vector<Tap> result(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const float position =
                (static_cast<float>(i) + 0.5f) / static_cast<float>(count) * static_cast<float>(texels) - 0.5f;
            const float below = std::floor(position);
            const int first = static_cast<int>(below);
            result[static_cast<size_t>(i)] = {((first % texels) + texels) % texels, ((first + 1) % texels + texels) % texels,
                                              position - below};
        }
        return result;
    };
    const std::vector<Tap> columns = taps(newWidth, pictureWidth);
    const std::vector<Tap> rows = taps(newHeight, pictureHeight);
    std::vector<unsigned char> texels(static_cast<size_t>(newWidth) * static_cast<size_t>(newHeight) * 4);
    unsigned char* out = texels.data();
    for (const Tap& row : rows) {
        const unsigned char* lower = &picture[static_cast<size_t>(row.first) * pictureWidth * 4];
        const unsigned char* upper = &picture[static_cast<size_t>(row.second) * pictureWidth * 4];
        for (const Tap& column : columns) {
            for (int channel = 0; channel < 4; ++channel) {
                const float a = lower[column.first * 4 + channel];
                const float b = lower[column.second * 4 + channel];
                const float c = upper[column.first * 4 + channel];
                const float d = upper[column.second * 4 + channel];
                const float below = a + (b - a) * column.weight;
                const float above = c + (d - c) * column.weight;
                *out++ = static_cast<unsigned char>(std::lround(below + (above - below) * row.weight));
            }
        }
    }
    if (!texture) {
        texture = KIV::Core::AdoptReference(new KIV::Render::Texture2D());
        texture->SetMagnificationFilter(KIV::Render::Texture::FILTER_NEAREST);
        texture->SetMipmapFilter(KIV::Render::Texture::FILTER_NONE);
        texture->SetMinificationFilter(KIV::Render::Texture::FILTER_NEAREST);
        texture->SetAddressingMode(KIV::Render::Texture::ADDRESS_REPEAT);
    }
    texture->Upload(KIV::Core::Vector2<int>(newWidth, newHeight), texels);
    width = newWidth;
    height = newHeight;
    ++made;
}

void GroundTile::Strips(const StarLayer& ground, const float (&viewport)[4], const std::vector<ScreenDisc>& covered)
{
    // The whole square each time, cut to a box by the scissor: the rasterizer sets up the same
    // two triangles and gives each pixel inside the box exactly what the whole square gives it.
    int previousBox[4] = {};
    const bool clipped = KIV::Render::GetScissorInForce(previousBox);
    const int left = static_cast<int>(viewport[0]);
    const int bottom = static_cast<int>(viewport[1]);
    const int width = static_cast<int>(viewport[2]);
    const int height = static_cast<int>(viewport[3]);
    // Within a clip that was on already.
    const int clipX0 = clipped ? previousBox[0] : std::numeric_limits<int>::min();
    const int clipY0 = clipped ? previousBox[1] : std::numeric_limits<int>::min();
    const int clipX1 = clipped ? previousBox[0] + previousBox[2] : std::numeric_limits<int>::max();
    const int clipY1 = clipped ? previousBox[1] + previousBox[3] : std::numeric_limits<int>::max();
    glEnable(GL_SCISSOR_TEST);
    const auto box = [&](int x0, int y0, int x1, int y1) {
        x0 = std::max(left + x0, clipX0);
        y0 = std::max(bottom + y0, clipY0);
        x1 = std::min(left + x1, clipX1);
        y1 = std::min(bottom + y1, clipY1);
        if (x0 < x1 && y0 < y1) {
            glScissor(x0, y0, x1 - x0, y1 - y0);
            ground.DrawWholeSquare();
        }
    };
    std::vector<std::pair<int, int>> gaps;
    int pending = 0;  // the first row of the strips without gaps not drawn yet
    for (int y0 = 0; y0 < height; y0 += STRIP_HEIGHT) {
        const int y1 = std::min(y0 + STRIP_HEIGHT, height);
        // The whole pixels between the ends of a disc's shortest chord over the strip.
        gaps.clear();
        for (const ScreenDisc& disc : covered) {
            const double reach = std::max(std::fabs(y0 - double(disc.y)), std::fabs(y1 - double(disc.y)));
            if (reach >= disc.radius) {
                continue;
            }
            const double half = std::sqrt(double(disc.radius) * disc.radius - reach * reach);
            const double from = std::max(std::ceil(disc.x - half), -1.0);
            const double to = std::min(std::floor(disc.x + half), width + 1.0);
            if (from < to) {
                gaps.emplace_back(static_cast<int>(from), static_cast<int>(to));
            }
        }
        if (gaps.empty()) {
            continue;
        }
        // The strips since the last gap, without one, as one box.
        box(0, pending, width, y0);
        pending = y1;
        std::sort(gaps.begin(), gaps.end());
        int x = 0;
        for (const auto& [from, to] : gaps) {
            box(x, y0, from, y1);
            x = std::max(x, to);
        }
        box(x, y0, width, y1);
    }
    box(0, pending, width, height);
    glScissor(previousBox[0], previousBox[1], previousBox[2], previousBox[3]);
    if (!clipped) {
        glDisable(GL_SCISSOR_TEST);
    }
}

void GroundTile::Draw(const StarLayer& ground, const Matrix& projectionView, const float (&viewport)[4],
                      const std::vector<ScreenDisc>& covered)
{
    used = false;
    if (!ground.texture || !ground.stars || !ground.stars->IsOpaque() || !ReadPicture(ground)) {
        ground.Draw(projectionView, viewport);
        return;
    }
    // One scale holds all over the square only where it faces the eye squarely, each of its
    // points as far from the eye's plane (the same clip w).
    const SquareOnScreen screen = ground.GetSquareOnScreen(projectionView, viewport);
    const float s = ground.size / 2.0f;
    const float texelX = ground.size / (ground.repeat * static_cast<float>(pictureWidth));
    const float texelY = ground.size / (ground.repeat * static_cast<float>(pictureHeight));
    float centreX = 0.0f;
    float centreY = 0.0f;
    float acrossX = 0.0f;
    float acrossY = 0.0f;
    float upX = 0.0f;
    float upY = 0.0f;
    if (!(screen.origin.w > 0.0f) || (std::fabs(screen.across.w) + std::fabs(screen.up.w)) * s > 1e-5f * screen.origin.w ||
        !screen.ToScreen(0.0f, 0.0f, centreX, centreY) || !screen.ToScreen(texelX, 0.0f, acrossX, acrossY) ||
        !screen.ToScreen(0.0f, texelY, upX, upY)) {
        ground.Draw(projectionView, viewport);
        return;
    }
    // Pixels a texel of the picture spans along the square's sides.
    const float pixelsX = std::hypot(acrossX - centreX, acrossY - centreY);
    const float pixelsY = std::hypot(upX - centreX, upY - centreY);
    const long newWidth = std::lround(pixelsX * static_cast<float>(pictureWidth * TEXELS_A_PIXEL));
    const long newHeight = std::lround(pixelsY * static_cast<float>(pictureHeight * TEXELS_A_PIXEL));
    if (pixelsX < 1.0f || pixelsY < 1.0f || newWidth > LARGEST || newHeight > LARGEST) {
        ground.Draw(projectionView, viewport);  // minified, the picture's mipmaps are sampled
        return;
    }
    // Each pixel takes the texel whose centre is nearest to its own point of the picture,
    // whatever the copy's size: a copy a little too small or large stays until the scale
    // strays far enough to matter, so that a slow zoom does not make one every few frames.
    const auto strays = [](long wanted, int size) { return std::labs(wanted - size) * 32 > size; };
    if (strays(newWidth, width) || strays(newHeight, height)) {
        Make(static_cast<int>(newWidth), static_cast<int>(newHeight));
    }

    texture->Bind(nullptr);
    // Opaque texels blended give themselves: the blend would only cost the rasterizer.
    glDisable(GL_BLEND);
    glPushMatrix();
    glTranslatef(ground.position.x, ground.position.y, ground.position.z);
    glRotatef(ground.angle, 0.0f, 0.0f, 1.0f);
    if (covered.empty()) {
        ground.DrawWholeSquare();
    } else {
        Strips(ground, viewport, covered);
    }
    glPopMatrix();
    glEnable(GL_BLEND);
    ground.texture->Bind(nullptr);  // as the ground's own draw leaves it
    used = true;
}
