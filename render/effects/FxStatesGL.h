// The fixed-function GL states effects may assign, registered with a context:
//     DepthTestEnable, BlendEnable, CullFaceEnable, AlphaTestEnable, LightingEnable (bool),
//     DepthMask (bool), BlendFunc (two blend factors), Texture2DEnable[i] (bool) and
//     Texture2D[i] (a sampler) for texture units 0 to 7,
// the sampler states Texture, MinFilter, MagFilter, WrapS and WrapT (also AddressU and AddressV),
// and VertexProgram and FragmentProgram, which parse and never validate.
// Resetting a state restores the renderer's own setting: depth test, culling and alpha test on,
// blending, lighting and texturing off, blend factors One and Zero, depth writes on, unit 0
// active. Set and reset need a current GL context.
#pragma once

#include "render/Export.h"

namespace KIV::Render
{

class FxContext;

KIV_RENDER_API void RegisterGLStates(FxContext& context);

}
