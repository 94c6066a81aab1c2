// The star field behind the menus: the UI decorator "galaxy". It ignores the element's box
// and draws, through the world camera, one big tiled square of deep space far behind the
// world plane and a hundred small tiled squares of stars at depths from 200 to 1,487, each
// slowly spinning, so that they shift with parallax as the game camera moves.
#pragma once

#include "core/String.h"
#include "core/Vector3.h"
#include "pelvar/core/Decorator.h"

#include <memory>
#include <vector>

namespace KIV::Render
{
class Texture2DStatic;
}

// One textured square of the field.
struct StarLayer
{
    StarLayer() = default;
    ~StarLayer();  // releases the texture
    StarLayer(const StarLayer&) = delete;
    StarLayer& operator=(const StarLayer&) = delete;

    // Stores the values; a spinning layer (speed not 0) starts at a random angle. False when
    // the texture does not load: such a layer draws nothing.
    bool Init(const KIV::Core::Vector3<float>& position, float size, const KIV::Core::StringBase<char>& textureURL,
              float repeat, float speed);
    void Update(float dt);  // angle += dt x speed
    void Draw() const;

    KIV::Core::Vector3<float> position;  // z: depth behind the world plane, away from the eye
    float size = 0.0f;
    float angle = 0.0f;                  // degrees, as glRotatef takes it
    float speed = 0.0f;                  // degrees a second
    KIV::Render::Texture2DStatic* texture = nullptr;  // one reference; repeats on every axis
    float repeat = 0.0f;                 // tiles along each side
};

class Background : public Pelvar::Core::Decorator
{
public:
    Background();  // the 101 layers, drawing random numbers from the core's generator
    ~Background() override;

    Pelvar::Core::DecoratorDataHandle MakeElementData(Pelvar::Core::Element* element) override;  // 0
    void FreeElementData(Pelvar::Core::DecoratorDataHandle data) override;
    void DrawElement(Pelvar::Core::Element* element, Pelvar::Core::DecoratorDataHandle data) override;

    const std::vector<std::unique_ptr<StarLayer>>& GetLayers() const { return layers; }

    static const int STAR_LAYER_COUNT = 100;

private:
    std::vector<std::unique_ptr<StarLayer>> layers;
};

class BackgroundInstancer : public Pelvar::Core::DecoratorInstancer
{
public:
    ~BackgroundInstancer() override;
    Pelvar::Core::Decorator* MakeDecorator(const Pelvar::Core::String& name, const Pelvar::Core::String& arguments) override;
    void FreeDecorator(Pelvar::Core::Decorator* decorator) override;  // null is ignored
    void FreeInstancer() override;
};
