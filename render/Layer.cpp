// The layer registry and the generic layer's ordering.
#include "render/Layer.h"

#include "core/Log.h"
#include "render/Batcher.h"
#include "render/Buffer.h"
#include "render/Effect.h"
#include "render/Geometry.h"
#include "render/Material.h"
#include "render/RendererState.h"
#include "render/Shader.h"

#include <map>

namespace KIV::Render
{

using KIV::Core::Log;
using KIV::Core::StringBase;

// Collects what is to be drawn into layers and draws each layer in runs of equal shader.
// AddGeometry passes an entry to InsertEntry, where the generic layer groups by shader and
// geometry so that Render can share bindings between neighbours. The registry lives in the
// renderer's state as an owning map by name and a list of bare pointers sorted by order; the two
// must change together. FlushLayers walks that list, drawing and then emptying each layer.
Layer::Layer(const StringBase<char>& name, int order) : name(name), order(order)
{
}

Layer::~Layer() = default;

void Layer::AddGeometry(Shader* shader, Geometry* geometry, Material* material, const KIV::Core::Matrix& transform)
{
    GeometryContext entry;
    entry.shader = shader;
    entry.geometry = geometry;
    entry.material = material;
    entry.transform = transform;
    InsertEntry(entry);
}

void Layer::Render()
{
    // Whatever was batched before the layer draws goes first, as it was meant to.
    ImmediateMode::FlushPrimitives();
    size_t first = 0;
    // Each turn handles one run of neighbours with the same shader, from first up to but not
    // including end. A shader split over two runs would go through its passes twice.
    while (first < entries.size()) {
        Shader* shader = entries[first].shader;
        size_t end = first;
        while (end < entries.size() && entries[end].shader == shader) {
            ++end;
        }
        // Entries without a shader are passed over and draw nothing.
        if (shader) {
            CgFXEffect* effect = shader->GetEffect();
            FxTechnique* technique = effect ? effect->GetTechnique() : nullptr;
            // An effect that has not loaded (no technique chosen) draws as fixed function.
            const size_t passes = technique ? technique->GetPasses().size() : 1;
            for (size_t p = 0; p < passes; ++p) {
                FxPass* pass = technique ? technique->GetPasses()[p].get() : nullptr;
                const unsigned int mask = shader->GetVertexBindings(int(p));
                // The same mask goes here and to each geometry's Bind, so both work from one set
                // of slots.
                SetVertexArrayBindings(mask);
                // Every pass binds its first material (with the pass state) and geometry afresh.
                bool started = false;
                Material* material = nullptr;
                Geometry* geometry = nullptr;
                for (size_t i = first; i < end; ++i) {
                    const GeometryContext& entry = entries[i];
                    if (!entry.geometry) {
                        continue;
                    }
                    // Null is a valid material, so the flag and not the pointer marks the first
                    // entry; otherwise a first entry without a material would never set the pass
                    // state.
                    if (!started || entry.material != material) {
                        material = entry.material;
                        if (material) {
                            material->Bind(effect);
                        }
                        // Applied after the material, which is handed the effect, so that anything
                        // it changes there comes before the pass state is set.
                        if (pass) {
                            pass->SetState();
                        }
                    }
                    // Entries that use geometries A, A, B in a row bind twice but render three
                    // times, each with its own transform.
                    if (!started || entry.geometry != geometry) {
                        geometry = entry.geometry;
                        geometry->Bind(mask);
                    }
                    started = true;
                    geometry->Render(entry.transform);
                }
                // If every entry of the run lacked a geometry, SetState never ran and there is
                // nothing to undo.
                if (pass && started) {
                    pass->ResetState();
                }
            }
        }
        first = end;
    }
}

void Layer::Clear()
{
    entries.clear();
}

void Layer::Flush()
{
    Render();
    Clear();
}

LayerGeneric::LayerGeneric(const StringBase<char>& name, unsigned int order) : Layer(name, int(order))
{
}

// Finds the shader's run, then the first entry in it with the same geometry, and inserts before
// that. With (S1,G1) (S1,G2) (S2,G1), a new (S1,G2) goes to index 1 and a new (S1,G3) to index 2,
// the end of the S1 run. Entries with equal shader and geometry therefore draw latest first, and
// the material plays no part in the order.
void LayerGeneric::InsertEntry(const GeometryContext& entry)
{
    auto position = entries.begin();
    while (position != entries.end() && position->shader != entry.shader) {
        ++position;
    }
    if (position == entries.end()) {
        entries.push_back(entry);
        return;
    }
    while (position != entries.end() && position->shader == entry.shader && position->geometry != entry.geometry) {
        ++position;
    }
    entries.insert(position, entry);
}

Layer* RegisterLayer(const StringBase<char>& name, Layer* layer)
{
    RendererState& state = GetRendererState();
    if (!layer) {
        return nullptr;
    }
    KIV::Core::Reference<Layer> kept(layer);  // first: the layer may be the one registered under the name
    auto found = state.layers.find(name);
    if (found != state.layers.end()) {
        Log::Message("kiv.render", Log::Warning, "Releasing duplicate layer '%s'.", name.CString());
        Layer* old = found->second.Get();
        // The ordered list does not own its layers, so the old one has to leave it before the map
        // assignment below can destroy it.
        for (auto it = state.orderedLayers.begin(); it != state.orderedLayers.end(); ++it) {
            if (*it == old) {
                state.orderedLayers.erase(it);
                break;
            }
        }
        // The default layer must not be left pointing at a layer the registry let go of.
        if (state.defaultLayer == old) {
            state.defaultLayer = layer;
        }
    }
    state.layers[name] = std::move(kept);  // releases the old one
    // Stops at the first layer whose order is not lower, so a newcomer goes ahead of its equals:
    // with 64, 128, 200 registered, another 128 lands at index 1 and is flushed before the older
    // one.
    auto position = state.orderedLayers.begin();
    while (position != state.orderedLayers.end() && (*position)->GetOrder() < layer->GetOrder()) {
        ++position;
    }
    state.orderedLayers.insert(position, layer);
    return layer;
}

Layer* RegisterLayer(Layer* layer)
{
    return layer ? RegisterLayer(layer->GetName(), layer) : nullptr;
}

Layer* GetLayer(const StringBase<char>& name)
{
    RendererState& state = GetRendererState();
    auto found = state.layers.find(name);
    return found != state.layers.end() ? found->second.Get() : nullptr;
}

Layer* GetDefaultLayer()
{
    return GetRendererState().defaultLayer;
}

void FlushLayers()
{
    RendererState& state = GetRendererState();
    // By index into the live list: a layer released while drawing is never touched again.
    for (size_t i = 0; i < state.orderedLayers.size(); ++i) {
        state.orderedLayers[i]->Flush();
    }
}

const std::vector<Layer*>& GetOrderedLayers()
{
    return GetRendererState().orderedLayers;
}

void StartupLayers()
{
    // This reference keeps the layer alive until the registry holds its own, and is released on
    // return.
    const KIV::Core::Reference<Layer> layer = KIV::Core::AdoptReference<Layer>(new LayerGeneric("default", 128));
    GetRendererState().defaultLayer = RegisterLayer(layer.Get());
}

void ShutdownLayers()
{
    // Without a renderer state there are no layers to release.
    RendererState* found = FindRendererState();
    if (!found) {
        return;
    }
    RendererState& state = *found;
    // Both holders of bare pointers are emptied before any layer is released, so a destructor that
    // asks for the default layer or the ordered list is not given a dying one.
    state.defaultLayer = nullptr;
    state.orderedLayers.clear();
    // Out of the registry before it goes: a layer's destructor may look layers up.
    while (!state.layers.empty()) {
        // Taking begin() afresh on each turn means no iterator is held while a layer is destroyed,
        // so a destructor that changes the map does not upset the loop.
        const KIV::Core::Reference<Layer> leaving = std::move(state.layers.begin()->second);
        state.layers.erase(state.layers.begin());
    }
}

}
