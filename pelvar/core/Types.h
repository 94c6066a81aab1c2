// The engine types the library's interface is written in, and the library's own small value
// types: the vertex the render interface receives and the handles it hands back.
#pragma once

#include "core/String.h"
#include "core/Vector2.h"

#include <cstdint>

namespace Pelvar::Core
{

using String = KIV::Core::String;
using Vector2i = KIV::Core::Vector2<int>;
using Vector2f = KIV::Core::Vector2<float>;

struct Colourb
{
    unsigned char red = 255;
    unsigned char green = 255;
    unsigned char blue = 255;
    unsigned char alpha = 255;
};

// Position in context pixels (origin top left), colour, texture coordinate.
struct Vertex
{
    Vector2f position;
    Colourb colour;
    Vector2f texCoord;
};

using TextureHandle = std::uintptr_t;            // 0: no texture
using CompiledGeometryHandle = std::uintptr_t;   // 0: not compiled
using FileHandle = std::uintptr_t;               // 0: no file
using DecoratorDataHandle = std::uintptr_t;

}
