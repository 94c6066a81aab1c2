// How the library draws: indexed triangles with colour and texture coordinates, a scissor
// rectangle, and textures the host makes from RGBA bytes or loads from files. The library
// emits every triangle counter-clockwise as seen on screen and turns clipping off at the end
// of every Context::Render.
#pragma once

#include "pelvar/core/Export.h"
#include "pelvar/core/Types.h"

namespace Pelvar::Core
{

class Context;

class PELVAR_CORE_API RenderInterface
{
public:
    RenderInterface();
    virtual ~RenderInterface();

    virtual void DrawGeometry(Vertex* vertices, int numVertices, int* indices, int numIndices,
                              TextureHandle texture, const Vector2f& translation) = 0;

    // Stored geometry: the base returns 0, and the library then draws through DrawGeometry.
    virtual CompiledGeometryHandle BuildGeometry(Vertex* vertices, int numVertices, int* indices, int numIndices,
                                                 TextureHandle texture);
    virtual void DrawBuiltGeometry(CompiledGeometryHandle geometry, const Vector2f& translation);
    virtual void FreeBuiltGeometry(CompiledGeometryHandle geometry);

    virtual void EnableClipping(bool enable) = 0;
    virtual void SetClipRegion(int x, int y, int width, int height) = 0;  // context pixels, top left origin

    // The image at prefix + source; fills the handle and its size. The base returns false.
    virtual bool LoadTexture(TextureHandle& texture, Vector2i& dimensions, const String& source, const String& prefix);
    // A texture from width x height RGBA bytes, top row first. The base returns false.
    virtual bool MakeTexture(TextureHandle& texture, const unsigned char* source, const Vector2i& dimensions);
    virtual void FreeTexture(TextureHandle texture);

    Context* GetContext() const { return context; }  // the context being rendered, else null

private:
    friend void SetRenderingContext(RenderInterface* render, Context* context);

    Context* context = nullptr;
};

}
