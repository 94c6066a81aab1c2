// Render layers: named queues of draw entries (shader, geometry, material, transform) that a
// camera's EndFrame draws and empties, layer by layer in ascending order. Entries are queued by
// shaders while meshes render; a layer keeps them grouped by shader and, within a shader, by
// geometry, so that drawing binds a material, pass state or geometry only when it changes.
//
// Entries hold plain pointers: whatever is queued must outlive the frame. The renderer's start-up
// registers the layer "default" (order 128). All of it on the GL thread.
#pragma once

#include "core/Matrix.h"
#include "core/String.h"
#include "render/Export.h"
#include "render/ReferenceCountable.h"

#include <vector>

namespace KIV::Render
{

class Geometry;
class Material;
class Shader;

struct KIV_RENDER_API GeometryContext
{
    Shader* shader = nullptr;
    Geometry* geometry = nullptr;
    Material* material = nullptr;
    KIV::Core::Matrix transform;
};

class KIV_RENDER_API Layer : public ReferenceCountable
{
public:
    Layer(const KIV::Core::StringBase<char>& name, int order);
    ~Layer() override;

    const KIV::Core::StringBase<char>& GetName() const { return name; }
    int GetOrder() const { return order; }

    void AddGeometry(Shader* shader, Geometry* geometry, Material* material, const KIV::Core::Matrix& transform);
    void Render();  // flushes the immediate-mode batch first, then draws the entries in order
    void Clear();   // forgets the entries
    void Flush();   // Render, then Clear

    const std::vector<GeometryContext>& GetEntries() const { return entries; }

protected:
    virtual void InsertEntry(const GeometryContext& entry) = 0;

    std::vector<GeometryContext> entries;

private:
    KIV::Core::StringBase<char> name;
    int order = 0;
};

// Groups entries by shader in the order the shaders first came, and within a shader's group
// puts an entry before the first one of the same geometry, so equal geometries stand together,
// the newest first.
class KIV_RENDER_API LayerGeneric : public Layer
{
public:
    LayerGeneric(const KIV::Core::StringBase<char>& name, unsigned int order);

protected:
    void InsertEntry(const GeometryContext& entry) override;
};

// The registry holds one reference on each layer. A name registered already is taken over by
// the new layer: the old one is released (with a warning) and, when it was the default layer,
// the new one becomes the default. Among equal orders, the layer registered last is drawn first.
KIV_RENDER_API Layer* RegisterLayer(const KIV::Core::StringBase<char>& name, Layer* layer);
KIV_RENDER_API Layer* RegisterLayer(Layer* layer);  // under its own name
KIV_RENDER_API Layer* GetLayer(const KIV::Core::StringBase<char>& name);  // null when not registered
KIV_RENDER_API Layer* GetDefaultLayer();  // null before start-up and after shutdown
KIV_RENDER_API void FlushLayers();        // every registered layer, in ascending order
KIV_RENDER_API const std::vector<Layer*>& GetOrderedLayers();  // the registered layers, in drawing order

// The layer registry's part of the renderer's start-up and shutdown (Renderer.h): the default
// layer made and registered; every layer released and the registry emptied.
KIV_RENDER_API void StartupLayers();
KIV_RENDER_API void ShutdownLayers();

}
