// The field's 101 layers, made in the order of their random draws, and a frame of them: the
// layers and their order are the required drawing; the ground copy, the batch, the covered
// discs and the replacing texture environment are the speed work StarFieldLayers.h lists.
#include "game/ui/starfield/StarFieldLayers.h"

#include "core/Log.h"
#include "core/Math.h"
#include "render/Camera.h"
#include "render/TextureEnvironment.h"
#include "render/TextureStatic.h"

#include <GL/gl.h>

#include <algorithm>
#include <utility>

using KIV::Core::Math;
using KIV::Core::String;
using KIV::Core::Vector3;

namespace
{

const char* const DEEP_SPACE_TEXTURE = "data/sprites/stars_bg.tga";
const char* const STARS_TEXTURE = "data/sprites/stars.tga";

}

StarFieldLayers::StarFieldLayers()
{
    int missing = 0;
    auto deepSpace = std::make_unique<StarLayer>();
    missing += deepSpace->Init(Vector3<float>(0.0f, 0.0f, 20000.0f), 100000.0f, String(DEEP_SPACE_TEXTURE), 15.0f, 0.0f) ? 0 : 1;
    layers.push_back(std::move(deepSpace));
    for (int i = 0; i < STAR_LAYER_COUNT; ++i) {
        const float depth = static_cast<float>(i) / 100.0f * 1300.0f + 200.0f;
        const float extent = depth / 1500.0f * 800.0f + 2000.0f;
        // Named draws: the order of function arguments is not fixed, the order of the draws is.
        const float u1 = Math::Random(1.0f);
        const float u2 = Math::Random(1.0f);
        const float u3 = Math::Random(1.0f);
        auto layer = std::make_unique<StarLayer>();
        const Vector3<float> position(u2 * extent - extent / 2.0f, u1 * extent - extent / 2.0f, depth);
        missing += layer->Init(position, 500.0f, String(STARS_TEXTURE), 2.0f, u3 * 1.5f) ? 0 : 1;
        layers.push_back(std::move(layer));
    }
    // The resource manager shares a picture between the layers that name it: its stars are
    // found once.
    std::vector<std::pair<const KIV::Render::Texture2DStatic*, const StarSprites*>> found;
    for (const std::unique_ptr<StarLayer>& layer : layers) {
        if (!layer->texture) {
            continue;
        }
        const auto known = std::find_if(found.begin(), found.end(),
                                        [&](const auto& entry) { return entry.first == layer->texture.Get(); });
        if (known != found.end()) {
            layer->stars = known->second;
            continue;
        }
        auto sprites = std::make_unique<StarSprites>(*layer->texture);
        layer->stars = sprites->IsValid() ? sprites.get() : nullptr;
        found.emplace_back(layer->texture.Get(), layer->stars);
        spriteSets.push_back(std::move(sprites));
    }
    if (missing > 0) {
        KIV::Core::Log::Message("RELPRST", KIV::Core::Log::Warning,
                                "Star field: %d of its %d layers have no texture (%s, %s) and are left out.", missing,
                                static_cast<int>(layers.size()), DEEP_SPACE_TEXTURE, STARS_TEXTURE);
    }
}

StarFieldLayers::~StarFieldLayers() = default;

void StarFieldLayers::Update(float dt)
{
    for (const std::unique_ptr<StarLayer>& layer : layers) {
        layer->Update(dt);
    }
}

void StarFieldLayers::Draw(const std::vector<ScreenDisc>& covered)
{
    const KIV::Render::MatricesInForce matrices = KIV::Render::GetMatricesInForce();
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The layers are drawn in white, so the texels replace the colour rather than multiply it.
    KIV::Render::TextureEnvironment environment;
    environment.Begin(KIV::Render::TextureEnvironment::MODE_REPLACE);
    if (!layers.empty()) {
        groundTile.Draw(*layers[0], matrices.projectionView, matrices.viewport, covered);
    }
    batch.Draw(layers, 1, matrices.projectionView, matrices.viewport, covered);
    environment.End();
    glDepthMask(GL_TRUE);
}
