// The renderer's state record and the library's one object that finds it (RendererState.h).
#include "render/RendererState.h"

#include "render/ExtensionRegistry.h"
#include "render/Layer.h"
#include "render/RenderTarget.h"
#include "render/Shader.h"
#include "render/effects/FxContext.h"

namespace KIV::Render
{

RenderLibrary renderLibrary;

RendererState::RendererState() = default;

// The record holds the batcher, and a reference on the screen target and on each registered
// layer and shader; a record that goes without Shutdown (a program ending with the renderer
// still started, its context still there) lets go of them here, the batcher first as Shutdown
// frees it, and each of the others out of the record before it goes, as Shutdown does.
RendererState::~RendererState()
{
    immediateMode.reset();
    if (currentTarget == screenTarget.Get()) {
        currentTarget = nullptr;
    }
    screenTarget = nullptr;
    defaultLayer = nullptr;
    orderedLayers.clear();
    while (!layers.empty()) {
        const KIV::Core::Reference<Layer> leaving = std::move(layers.begin()->second);
        layers.erase(layers.begin());
    }
    while (!shaders.empty()) {
        const KIV::Core::Reference<Shader> leaving = std::move(shaders.begin()->second);
        shaders.erase(shaders.begin());
    }
}

RendererState& GetRendererState()
{
    if (!renderLibrary.state) {
        renderLibrary.state = std::make_unique<RendererState>();
    }
    return *renderLibrary.state;
}

void FreeRendererState()
{
    renderLibrary.state.reset();
}

}
