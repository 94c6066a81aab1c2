#include "game/ui/Background.h"

#include "game/GameCamera.h"

#include "core/Log.h"
#include "core/Math.h"
#include "core/URL.h"
#include "render/TextureStatic.h"
#include "system/OSLayer.h"
#include "system/ResourceManager.h"

#include <GL/gl.h>

using KIV::Core::String;
using KIV::Core::Vector3;

namespace
{

const char* const DEEP_SPACE_TEXTURE = "data/sprites/stars_bg.tga";
const char* const STARS_TEXTURE = "data/sprites/stars.tga";
const float TWO_PI = 6.2831855f;

float Uniform()
{
    return static_cast<float>(KIV::Core::Math::Rand()) / 32767.0f;
}

// Shared by every star field: a second field drawn in the same frame moves by about nothing.
double lastDrawTime = -1.0;

}

StarLayer::~StarLayer()
{
    if (texture) {
        texture->RemoveReference();
    }
}

bool StarLayer::Init(const Vector3<float>& layerPosition, float layerSize, const String& textureURL, float layerRepeat,
                     float layerSpeed)
{
    position = layerPosition;
    size = layerSize;
    speed = layerSpeed;
    repeat = layerRepeat;
    if (speed != 0.0f) {
        angle = Uniform() * TWO_PI;
    }
    texture = KIV::System::ResourceManager::GetResource<KIV::Render::Texture2DStatic>(KIV::Core::URL(textureURL));
    if (texture && !texture->IsLoaded()) {
        texture->RemoveReference();
        texture = nullptr;
    }
    if (!texture) {
        return false;
    }
    texture->SetAddressingMode(KIV::Render::Texture::ADDRESS_REPEAT);
    return true;
}

void StarLayer::Update(float dt)
{
    if (speed != 0.0f) {
        angle += dt * speed;
    }
}

void StarLayer::Draw() const
{
    // Without its picture a layer would be a white square in the sky.
    if (!texture) {
        return;
    }
    texture->Bind(nullptr);
    glPushMatrix();
    glTranslatef(position.x, position.y, position.z);
    glRotatef(angle, 0.0f, 0.0f, 1.0f);
    const float s = size / 2.0f;
    glBegin(GL_QUADS);
    glColor3f(1.0f, 1.0f, 1.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(-s, -s);
    glTexCoord2f(0.0f, repeat);
    glVertex2f(-s, s);
    glTexCoord2f(repeat, repeat);
    glVertex2f(s, s);
    glTexCoord2f(repeat, 0.0f);
    glVertex2f(s, -s);
    glEnd();
    glPopMatrix();
}

Background::Background()
{
    int missing = 0;
    auto deepSpace = std::make_unique<StarLayer>();
    missing += deepSpace->Init(Vector3<float>(0.0f, 0.0f, 20000.0f), 100000.0f, String(DEEP_SPACE_TEXTURE), 15.0f, 0.0f) ? 0 : 1;
    layers.push_back(std::move(deepSpace));
    for (int i = 0; i < STAR_LAYER_COUNT; ++i) {
        const float depth = static_cast<float>(i) / 100.0f * 1300.0f + 200.0f;
        const float extent = depth / 1500.0f * 800.0f + 2000.0f;
        // Named draws: the order of function arguments is not fixed, the order of the draws is.
        const float u1 = Uniform();
        const float u2 = Uniform();
        const float u3 = Uniform();
        auto layer = std::make_unique<StarLayer>();
        const Vector3<float> position(u2 * extent - extent / 2.0f, u1 * extent - extent / 2.0f, depth);
        missing += layer->Init(position, 500.0f, String(STARS_TEXTURE), 2.0f, u3 * 1.5f) ? 0 : 1;
        layers.push_back(std::move(layer));
    }
    if (missing > 0) {
        KIV::Core::Log::Message("RELPRST", KIV::Core::Log::Warning,
                                "Star field: %d of its %d layers have no texture (%s, %s) and are left out.", missing,
                                static_cast<int>(layers.size()), DEEP_SPACE_TEXTURE, STARS_TEXTURE);
    }
}

Background::~Background() = default;

Pelvar::Core::DecoratorDataHandle Background::MakeElementData(Pelvar::Core::Element*)
{
    return 0;
}

void Background::FreeElementData(Pelvar::Core::DecoratorDataHandle) {}

void Background::DrawElement(Pelvar::Core::Element*, Pelvar::Core::DecoratorDataHandle)
{
    const double now = KIV::System::OSLayer::GetElapsedTime();
    const float dt = lastDrawTime < 0.0 ? 0.0f : static_cast<float>(now - lastDrawTime);
    lastDrawTime = now;
    for (const std::unique_ptr<StarLayer>& layer : layers) {
        layer->Update(dt);
    }

    GameCamera::BeginWorld();
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (const std::unique_ptr<StarLayer>& layer : layers) {
        layer->Draw();
    }
    glDepthMask(GL_TRUE);
    GameCamera::EndWorld();
}

BackgroundInstancer::~BackgroundInstancer() = default;

Pelvar::Core::Decorator* BackgroundInstancer::MakeDecorator(const Pelvar::Core::String&, const Pelvar::Core::String&)
{
    return new Background();
}

void BackgroundInstancer::FreeDecorator(Pelvar::Core::Decorator* decorator)
{
    delete decorator;
}

void BackgroundInstancer::FreeInstancer()
{
    delete this;
}
