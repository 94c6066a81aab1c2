// Textures computed rather than loaded: a normalisation cube map (each texel the unit
// direction towards it, for per-pixel lighting) and a specular power map.
#pragma once

#include "render/Export.h"

namespace KIV::Render
{

class Texture2DStatic;
class TextureCubeMapStatic;

namespace Utilities
{

// Six size by size RGB faces; texel = 0.5 + 0.5 x the normalised direction, as bytes. Null
// (logged) for a size below 2 or when the texture cannot be built. One reference for the caller.
KIV_RENDER_API TextureCubeMapStatic* GenerateNormalisationCubeMap(int size);
// A size by size grey map: row r raises the column's position in [0, 1] to the exponent
// r / (size - 1) x (maxExponent - 1) + 1; clamp to edge. Null (logged) for a size below 2 or
// when the texture cannot be built. One reference for the caller.
KIV_RENDER_API Texture2DStatic* GeneratePowerMap(int size, float maxExponent);

}

}
