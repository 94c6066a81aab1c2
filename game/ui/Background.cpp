// The "galaxy" decorator: each draw spins the field by the time since the last, aims the
// world camera as the game behind it does, and draws the field without what the game will
// cover (speed work, starfield/CoveredDiscs.h).
#include "game/ui/Background.h"

#include "game/Game.h"
#include "game/GameCamera.h"

#include "render/Camera.h"
#include "system/OSLayer.h"

Background::Background() = default;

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
    field.Update(dt);

    // The field is seen through the camera of the game it lies behind, and its BeginWorld is one
    // more smoothing step of that camera; with no game loaded it looks at the origin.
    Game* game = Game::GetCurrent();
    GameCamera origin;
    GameCamera& camera = game ? game->GetCamera() : origin;
    camera.BeginWorld();
    // Where the game drawn over the field later in this frame covers it with opaque colour,
    // the field need not draw.
    const KIV::Render::MatricesInForce view = KIV::Render::GetMatricesInForce();
    field.Draw(CoveredDiscs::FindForNextDraw(game, view.viewport));
    camera.EndWorld();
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
