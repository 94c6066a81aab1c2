// The star field behind the menus: the UI decorator "galaxy". It ignores the element's box
// and draws the field (starfield/StarFieldLayers.h) through the world camera, so that its layers
// shift with parallax as the game camera moves; the field's opening comment says which of its
// drawing is required and which is speed work. When a game is shown over the field in the
// same frame, the field leaves out what that game covers with opaque colour (its planets'
// discs, starfield/CoveredDiscs.h).
#pragma once

#include "game/ui/starfield/StarFieldLayers.h"

#include "core/Matrix.h"
#include "pelvar/core/Decorator.h"

#include <memory>
#include <vector>

class World;

class Background : public Pelvar::Core::Decorator
{
public:
    Background();  // the 101 layers, drawing random numbers from the core's generator
    ~Background() override;

    Pelvar::Core::DecoratorDataHandle MakeElementData(Pelvar::Core::Element* element) override;  // 0
    void FreeElementData(Pelvar::Core::DecoratorDataHandle data) override;
    void DrawElement(Pelvar::Core::Element* element, Pelvar::Core::DecoratorDataHandle data) override;

    // Draws the layers through the current matrices, leaving out what the discs cover (none
    // leaves out nothing). DrawElement draws them so through the camera of the current game,
    // with the discs that game covers when the UI library draws it later in the same frame.
    void DrawLayers(const std::vector<ScreenDisc>& covered) { field.Draw(covered); }
    // The discs the world's planets cover with opaque colour as projectionView and the
    // viewport show them, each shrunk by MARGIN pixels; a planet the view sees aslant, or
    // behind the eye, is left out.
    static std::vector<ScreenDisc> FindCovered(const World& world, const KIV::Core::Matrix& projectionView,
                                               const float (&viewport)[4])
    {
        return CoveredDiscs::Find(world, projectionView, viewport);
    }
    static constexpr float MARGIN = CoveredDiscs::MARGIN;  // pixels of rounding to spare at a disc's edge

    const std::vector<std::unique_ptr<StarLayer>>& GetLayers() const { return field.GetLayers(); }
    const GroundTile& GetGroundTile() const { return field.GetGroundTile(); }

    static const int STAR_LAYER_COUNT = StarFieldLayers::STAR_LAYER_COUNT;

private:
    StarFieldLayers field;
    double lastDrawTime = -1.0;  // the engine's seconds at the last draw; below 0 before the first
};

class BackgroundInstancer : public Pelvar::Core::DecoratorInstancer
{
public:
    ~BackgroundInstancer() override;
    Pelvar::Core::Decorator* MakeDecorator(const Pelvar::Core::String& name, const Pelvar::Core::String& arguments) override;
    void FreeDecorator(Pelvar::Core::Decorator* decorator) override;  // null is ignored
    void FreeInstancer() override;
};
