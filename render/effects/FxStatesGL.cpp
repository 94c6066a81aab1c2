/*
 * Maps the state names an effect's text may assign onto fixed-function OpenGL calls. Each name
 * becomes an FxState record, given to the context, whose set callback applies an assignment's
 * converted value and whose reset callback puts back a fixed default, not the value GL held
 * before. Per-unit texture states select their unit, act, and go back to unit 0. Filter and wrap
 * states have no callbacks of their own: they reach GL when a pass assigns the sampler that holds
 * them.
 */
#include "render/effects/FxStatesGL.h"

#include "render/GLExtensions.h"
#include "render/Texture.h"
#include "render/effects/FxContext.h"
#include "render/effects/FxEffect.h"

#include <GL/gl.h>

namespace KIV::Render
{

namespace
{

// Array size of both per-unit states, Texture2DEnable and Texture2D, so the two are declared with
// the same range of indices.
const int TEXTURE_UNITS = 8;

// Texture units other than 0 need the multitexture entry point; without it they are left alone.
bool SelectUnit(int unit)
{
    // Without the entry point unit 0 is the one already in use, so there is nothing to switch and
    // the caller may go on.
    if (unit == 0 && glActiveTextureARB == nullptr) {
        return true;
    }
    if (glActiveTextureARB == nullptr) {
        return false;
    }
    // The unit constants are consecutive: Texture2D[3] gives GL_TEXTURE0_ARB + 3, which is
    // GL_TEXTURE3_ARB.
    glActiveTextureARB(static_cast<GLenum>(GL_TEXTURE0_ARB + unit));
    return true;
}

// Makes unit 0 active, whichever unit was active before. Code that binds or enables textures
// without selecting a unit would otherwise change the last one a pass touched.
void RestoreUnit()
{
    if (glActiveTextureARB != nullptr) {
        glActiveTextureARB(GL_TEXTURE0_ARB);
    }
}

// Builds an on/off state for one glEnable capability. resetOn is the setting that reset leaves
// behind, whatever the pass assigned. The callbacks capture their arguments by value because they
// run long after this function has returned.
FxState Switch(const char* name, GLenum capability, bool resetOn)
{
    FxState state;
    state.name = name;
    state.type = FxStateType::Bool;
    state.set = [capability](FxStateAssignment& assignment) {
        if (assignment.GetBoolValue()) {
            glEnable(capability);
        } else {
            glDisable(capability);
        }
        return true;
    };
    state.reset = [capability, resetOn](FxStateAssignment&) {
        if (resetOn) {
            glEnable(capability);
        } else {
            glDisable(capability);
        }
        return true;
    };
    return state;
}

// Gives a state its enumerant table but no callbacks. BlendFunc adds its own afterwards; the
// filter and wrap states stay without, since BindSampler reads their values.
FxState Enumerated(const char* name, std::map<std::string, int> enumerants)
{
    FxState state;
    state.name = name;
    state.type = FxStateType::Int;
    state.enumerants = std::move(enumerants);
    return state;
}

const std::map<std::string, int> BLEND_FACTORS = {
    {"Zero", GL_ZERO},
    {"One", GL_ONE},
    {"SrcColor", GL_SRC_COLOR},
    {"OneMinusSrcColor", GL_ONE_MINUS_SRC_COLOR},
    {"SrcAlpha", GL_SRC_ALPHA},
    {"OneMinusSrcAlpha", GL_ONE_MINUS_SRC_ALPHA},
    {"DstAlpha", GL_DST_ALPHA},
    {"OneMinusDstAlpha", GL_ONE_MINUS_DST_ALPHA},
    {"DstColor", GL_DST_COLOR},
    {"OneMinusDstColor", GL_ONE_MINUS_DST_COLOR},
    {"SrcAlphaSaturate", GL_SRC_ALPHA_SATURATE},
};

const std::map<std::string, int> FILTERS = {
    {"Nearest", GL_NEAREST},
    {"Linear", GL_LINEAR},
    {"NearestMipMapNearest", GL_NEAREST_MIPMAP_NEAREST},
    {"LinearMipMapNearest", GL_LINEAR_MIPMAP_NEAREST},
    {"NearestMipMapLinear", GL_NEAREST_MIPMAP_LINEAR},
    {"LinearMipMapLinear", GL_LINEAR_MIPMAP_LINEAR},
};

// Converted values are kept as floats. The largest number in these tables, GL_MIRRORED_REPEAT
// (0x8370, or 33648), is far below 2^24, so each survives the conversion exactly.
const std::map<std::string, int> WRAPS = {
    {"Repeat", GL_REPEAT},
    {"Clamp", GL_CLAMP},
    {"ClampToEdge", GL_CLAMP_TO_EDGE},
    {"MirroredRepeat", GL_MIRRORED_REPEAT},
};

// The sampler's texture and its filter and wrap states, bound on the assignment's unit.
bool BindSampler(FxStateAssignment& assignment)
{
    FxParameter* sampler = assignment.GetSamplerParameter();
    // Returning here needs no RestoreUnit, as a failed SelectUnit has not changed the active unit.
    if (sampler == nullptr || !SelectUnit(assignment.GetIndex())) {
        return false;
    }
    glBindTexture(GL_TEXTURE_2D, sampler->GetTexture());
    bool changedTexture = false;
    // glTexParameteri writes to the texture bound at that moment, so the bind comes first. With
    // name 0 the writes would land on GL's shared default texture, so they are left out.
    if (sampler->GetTexture() != 0) {
        for (const auto& state : sampler->GetSamplerStates()) {
            const std::string& name = state->GetStateName();
            // A state that was never converted has an empty value list and must not be applied.
            if (state->GetNumValues() != 1) {
                continue;
            }
            const GLint value = state->GetIntValue();
            if (name == "MinFilter") {
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, value);
            } else if (name == "MagFilter") {
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, value);
            } else if (name == "WrapS" || name == "AddressU") {
                // Both spellings set the same GL parameter; if a sampler has both, the later one
                // in its list wins.
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, value);
            } else if (name == "WrapT" || name == "AddressV") {
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, value);
            } else {
                // Passes over the sampler's own Texture entry, which is no texture parameter and
                // must not set changedTexture.
                continue;
            }
            // The name may be a texture's, which would otherwise trust its object to still
            // hold what it last set there.
            changedTexture = true;
        }
    }
    if (changedTexture) {
        Texture::ForgetAppliedParameters();
    }
    RestoreUnit();
    return true;
}

}

void RegisterGLStates(FxContext& context)
{
    context.RegisterState(Switch("DepthTestEnable", GL_DEPTH_TEST, true));
    context.RegisterState(Switch("BlendEnable", GL_BLEND, false));
    context.RegisterState(Switch("CullFaceEnable", GL_CULL_FACE, true));
    context.RegisterState(Switch("AlphaTestEnable", GL_ALPHA_TEST, true));
    context.RegisterState(Switch("LightingEnable", GL_LIGHTING, false));

    FxState depthMask;
    depthMask.name = "DepthMask";
    depthMask.type = FxStateType::Bool;
    depthMask.set = [](FxStateAssignment& assignment) {
        glDepthMask(assignment.GetBoolValue() ? GL_TRUE : GL_FALSE);
        return true;
    };
    depthMask.reset = [](FxStateAssignment&) {
        // Depth writes go back on because glClear obeys the mask too: left off, the next depth
        // clear would do nothing.
        glDepthMask(GL_TRUE);
        return true;
    };
    context.RegisterState(depthMask);

    FxState blendFunc = Enumerated("BlendFunc", BLEND_FACTORS);
    // Source factor first, then destination: int2(SrcAlpha, OneMinusSrcAlpha) calls
    // glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA). Reset uses GL's initial pair, with which
    // the source simply replaces the destination.
    blendFunc.components = 2;
    blendFunc.set = [](FxStateAssignment& assignment) {
        glBlendFunc(static_cast<GLenum>(assignment.GetIntValue(0)), static_cast<GLenum>(assignment.GetIntValue(1)));
        return true;
    };
    blendFunc.reset = [](FxStateAssignment&) {
        glBlendFunc(GL_ONE, GL_ZERO);
        return true;
    };
    context.RegisterState(blendFunc);

    FxState textureEnable;
    textureEnable.name = "Texture2DEnable";
    textureEnable.type = FxStateType::Bool;
    textureEnable.arraySize = TEXTURE_UNITS;
    textureEnable.set = [](FxStateAssignment& assignment) {
        if (!SelectUnit(assignment.GetIndex())) {
            return false;
        }
        if (assignment.GetBoolValue()) {
            glEnable(GL_TEXTURE_2D);
        } else {
            glDisable(GL_TEXTURE_2D);
        }
        RestoreUnit();
        return true;
    };
    textureEnable.reset = [](FxStateAssignment& assignment) {
        if (!SelectUnit(assignment.GetIndex())) {
            return false;
        }
        glDisable(GL_TEXTURE_2D);
        RestoreUnit();
        return true;
    };
    context.RegisterState(textureEnable);

    FxState texture;
    texture.name = "Texture2D";
    texture.type = FxStateType::Sampler;
    texture.arraySize = TEXTURE_UNITS;
    texture.set = BindSampler;
    texture.reset = [](FxStateAssignment& assignment) {
        if (!SelectUnit(assignment.GetIndex())) {
            return false;
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        RestoreUnit();
        return true;
    };
    context.RegisterState(texture);

    // Sampler states: applied by Texture2D when it binds the sampler.
    FxState samplerTexture;
    // Has no set callback: BindSampler takes the texture from the sampler parameter itself.
    samplerTexture.name = "Texture";
    samplerTexture.type = FxStateType::Sampler;
    context.RegisterState(samplerTexture);
    context.RegisterState(Enumerated("MinFilter", FILTERS));
    context.RegisterState(Enumerated("MagFilter", FILTERS));
    for (const char* name : {"WrapS", "WrapT", "AddressU", "AddressV"}) {
        context.RegisterState(Enumerated(name, WRAPS));
    }

    for (const char* name : {"VertexProgram", "FragmentProgram"}) {
        FxState program;
        program.name = name;
        program.type = FxStateType::Program;
        // Refuses whatever value is assigned, so these states need no set or reset callback.
        program.validate = [](FxStateAssignment&) { return false; };
        context.RegisterState(program);
    }
}

}
