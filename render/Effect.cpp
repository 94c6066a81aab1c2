/*
 * Turns effect text into a usable effect and looks after the runtime context it is created in.
 * StartupEffects has to succeed first: it puts the context in the renderer's state and registers
 * the loader with the resource manager if there is one. LoadResource then reads a stream in full,
 * has the runtime create an effect from it and passes that to Initialise, which owns it and picks
 * a technique. Runtime errors are logged through CheckEffectError, and ShutdownEffects drops the
 * context, after which loading is refused.
 */
#include "render/Effect.h"

#include "render/RendererState.h"
#include "render/effects/FxStatesGL.h"

#include "core/Log.h"
#include "core/Stream.h"
#include "system/ResourceManager.h"

#include <GL/gl.h>

#include <memory>
#include <vector>

namespace KIV::Render
{

using KIV::Core::Log;

namespace
{

// The runtime StartupEffects made, kept in the renderer's state.
std::unique_ptr<FxContext>& EffectContext()
{
    return GetRendererState().effectContext;
}

const char* EffectName(const FxEffect* effect)
{
    return effect != nullptr && !effect->GetName().empty() ? effect->GetName().c_str() : "unnamed effect";
}

}

CgFXEffect::CgFXEffect() = default;

CgFXEffect::~CgFXEffect()
{
    delete effect;
}

// Takes ownership of created; the effect held before is deleted, even when created is null. If no
// technique validates, the result is false but the effect is kept, so GetParameter still finds its
// parameters while technique stays null.
bool CgFXEffect::Initialise(FxEffect* created)
{
    if (created != effect) {
        delete effect;
    }
    effect = created;
    // The technique belongs to the effect and must be cleared along with it, or it would point
    // into the deleted one.
    technique = nullptr;
    if (effect == nullptr) {
        return false;
    }
    Log::Message("kiv.render", Log::Info, "Finding valid CgFX technique from %s.", EffectName(effect));
    // The first technique that validates wins, so their order in the effect is an order of
    // preference: if the first fails and the second and third would pass, the second is used.
    for (const auto& candidate : effect->GetTechniques()) {
        if (candidate->Validate()) {
            technique = candidate.get();
            return true;
        }
        Log::Message("kiv.render", Log::Info, "Unable to validate CgFX technique %s.", candidate->GetName().c_str());
    }
    Log::Message("kiv.render", Log::Error, "Unable to find valid CgFX technique from %s.", EffectName(effect));
    return false;
}

FxParameter* CgFXEffect::GetParameter(const char* name) const
{
    return effect != nullptr && name != nullptr ? effect->GetNamedParameter(name) : nullptr;
}

CgFXEffectLoader::CgFXEffectLoader() : ResourceLoader(nullptr, 0)
{
}

bool CgFXEffectLoader::LoadResource(KIV::System::Resource* resource, KIV::Core::Stream* stream)
{
    // The cast gives null for a null resource as well as for one of another type.
    CgFXEffect* target = dynamic_cast<CgFXEffect*>(resource);
    if (target == nullptr || stream == nullptr || EffectContext() == nullptr) {
        Log::Message("kiv.render", Log::Error, "The effect loader was given %s.",
                     EffectContext() == nullptr ? "work before the effect runtime started" : "no effect to load");
        return false;
    }
    const char* url = stream->GetSourceURL().GetURL().CString();
    // The length must be known and the whole of it must arrive: half an effect would parse
    // as a different one.
    const unsigned length = stream->Length();
    // Checked before the buffer is made, so the stated length cannot cause an allocation above the
    // limit.
    if (length > MAX_EFFECT_SIZE) {
        Log::Message("kiv.render", Log::Error, "The effect '%s' is %u bytes, more than the %u an effect may have.", url,
                     length, MAX_EFFECT_SIZE);
        return false;
    }
    // The extra byte keeps a zero after the text: 10 bytes of effect take 11, while Create is told
    // 10. An empty stream skips the read and goes on to Create with length 0.
    std::vector<char> text(length + 1u, '\0');
    const unsigned read = length > 0 ? stream->Read(text.data(), length) : 0;
    if (read != length) {
        Log::Message("kiv.render", Log::Error, "Only %u of the %u bytes of the effect '%s' could be read.", read, length,
                     url);
        return false;
    }
    FxEffect* effect = FxEffect::Create(*EffectContext(), text.data(), length);
    // Called for its log output; the null test below decides the outcome. Up to that point a
    // failed load leaves the target's earlier effect in place.
    CheckEffectError("loading effect");
    if (effect == nullptr) {
        return false;
    }
    return target->Initialise(effect);
}

FxError CheckEffectError(const char* action)
{
    // Without a context there is nothing to ask, and the answer is the same as for no error.
    if (EffectContext() == nullptr) {
        return FX_NO_ERROR;
    }
    const FxError error = EffectContext()->GetError();
    if (error == FX_NO_ERROR) {
        return error;
    }
    Log::Message("kiv.render", Log::Error, "Cg error while %s:", action);
    Log::Message("kiv.render", Log::Error, "\t%s", FxContext::GetErrorString(error));
    if (error == FX_COMPILE_ERROR) {
        Log::Message("kiv.render", Log::Error, "\t%s", EffectContext()->GetLastListing().c_str());
    }
    return error;
}

bool StartupEffects()
{
    EffectContext() = std::make_unique<FxContext>();
    if (CheckEffectError("creating context") != FX_NO_ERROR) {
        // Dropping the context makes LoadResource refuse work after a failed start.
        EffectContext().reset();
        return false;
    }
    Log::Message("kiv.render", Log::Info, "Cg Version:            %s", FxContext::GetVersion());
    RegisterGLStates(*EffectContext());

    // The renderer's own rule for the depth test: validation refuses a value that did not
    // convert, and wants exactly one.
    FxContext* context = EffectContext().get();
    // The three callbacks apply the state, reset it and validate it. The reset turns the depth
    // test on whatever it was before the effect, so drawing code that needs it off must switch it
    // off again.
    EffectContext()->SetStateCallbacks(
        "DepthTestEnable",
        [](FxStateAssignment& assignment) {
            if (assignment.GetBoolValue()) {
                glEnable(GL_DEPTH_TEST);
            } else {
                glDisable(GL_DEPTH_TEST);
            }
            return true;
        },
        [](FxStateAssignment&) {
            glEnable(GL_DEPTH_TEST);
            return true;
        },
        [context](FxStateAssignment& assignment) {
            const FxError error = context->PeekError();
            if (error == FX_BAD_STATE_ASSIGNMENT || error == FX_TYPE_MISMATCH) {
                return false;
            }
            return assignment.GetNumValues() == 1;
        });

    // The manager keeps its loaders until the platform library goes: one is enough for every
    // start-up of the renderer.
    if (!renderLibrary.effectLoaderRegistered && KIV::System::ResourceManager::instance != nullptr) {
        KIV::System::ResourceManager::RegisterLoader<CgFXEffect>(new CgFXEffectLoader());
        // Set only once a loader is registered, so a start-up without a resource manager leaves
        // the registration to a later one.
        renderLibrary.effectLoaderRegistered = true;
    }
    return true;
}

void ShutdownEffects()
{
    if (RendererState* state = FindRendererState()) {
        state->effectContext.reset();
    }
}

// Null before StartupEffects, after it fails and after ShutdownEffects. The renderer's state keeps
// ownership.
FxContext* GetEffectContext()
{
    return EffectContext().get();
}

}
