// The levels below a texture's level 0, built on the CPU with the driver's own arithmetic, so
// that a texture uploaded with its levels samples as one whose levels the driver generated
// (GL_GENERATE_MIPMAP), without the driver drawing each level on its first use.
//
// Each level is made from the one above it: every texel a bilinear sample, at the texel's
// centre, of the level above (clamped to its edges), filtering each row first and then between
// rows, with weights in 256ths and each step rounded to nearest. For a side that halves
// exactly this is the rounded mean of two texels, then of two such means.
#pragma once

#include "render/Export.h"

#include "core/Vector2.h"

namespace KIV::Render::Mipmaps
{

// The size of the level below one of the given size: each side halved, rounded down, and at
// least 1.
KIV_RENDER_API KIV::Core::Vector2<int> NextLevelSize(const KIV::Core::Vector2<int>& size);

// The number of levels of a full chain from the given size down to 1 by 1, level 0 included.
KIV_RENDER_API int CountLevels(const KIV::Core::Vector2<int>& size);

// Writes the level below source into target: NextLevelSize(size) texels of the given number of
// 8-bit channels (1 to 4), rows tightly packed, as source's are.
KIV_RENDER_API void BuildNextLevel(const unsigned char* source, const KIV::Core::Vector2<int>& size, int channels,
                                   unsigned char* target);

}
