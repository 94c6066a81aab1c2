// Effect files as the renderer loads them: the whole file read by the effect loader, parsed
// by the effect runtime and its techniques validated until one does. No GL context is
// needed for that: passes are only applied when something draws.
#include "fuzz/FuzzSupport.h"

#include "render/Effect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KIV::Fuzz::Initialise();
    static const bool started = KIV::Render::StartupEffects();
    FUZZ_CHECK(started);
    static KIV::Render::CgFXEffectLoader loader;
    KIV::Core::StreamMemory* stream = new KIV::Core::StreamMemory(data, static_cast<unsigned>(size));
    KIV::Render::CgFXEffect* effect = new KIV::Render::CgFXEffect();
    loader.LoadResource(effect, stream);
    if (effect->GetEffect() != nullptr) {
        // Techniques the loader did not get to are validated as a material asking for them would.
        for (const auto& technique : effect->GetEffect()->GetTechniques()) {
            technique->Validate();
        }
        for (const auto& parameter : effect->GetEffect()->GetParameters()) {
            effect->GetParameter(parameter->GetName().c_str());
        }
    }
    effect->RemoveReference();
    stream->RemoveReference();
    return 0;
}
