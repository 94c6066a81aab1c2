// Effects as resources: an effect file is read whole by its loader, parsed by the effect
// runtime (render/effects/) and keeps the first of its techniques that validates. The runtime
// reads the fixed-function part of the effect language only: a technique that needs vertex or
// fragment programs never validates, and an effect with no other technique fails to load.
//
// StartupEffects makes the runtime's context with the GL states and registers the loader; the
// renderer's Startup calls it, and its Shutdown calls ShutdownEffects after the shaders went.
#pragma once

#include "render/Export.h"
#include "render/effects/FxEffect.h"

#include "system/Resource.h"
#include "system/ResourceLoader.h"

namespace KIV::Render
{

class KIV_RENDER_API CgFXEffect : public KIV::System::Resource
{
public:
    CgFXEffect();
    ~CgFXEffect() override;  // deletes the runtime's effect

    // Takes the effect over and chooses its first technique that validates, logging each one
    // that does not. False (logged) when none does; the effect is kept either way.
    bool Initialise(FxEffect* effect);

    FxEffect* GetEffect() const { return effect; }
    FxTechnique* GetTechnique() const { return technique; }          // null until one validated
    FxParameter* GetParameter(const char* name) const;               // null when the effect has none

private:
    FxEffect* effect = nullptr;
    FxTechnique* technique = nullptr;
};

// Accepts any stream of its type: the effect language has no signature.
class KIV_RENDER_API CgFXEffectLoader : public KIV::System::ResourceLoader
{
public:
    CgFXEffectLoader();
    bool LoadResource(KIV::System::Resource* resource, KIV::Core::Stream* stream) override;
};

// Effect files longer than this are refused rather than read into memory.
const unsigned MAX_EFFECT_SIZE = 16u * 1024u * 1024u;

// The runtime's last error, if any, logged as "Cg error while <action>:" with its text (and
// the listing for a compile error); returns the error, now cleared.
KIV_RENDER_API FxError CheckEffectError(const char* action);

KIV_RENDER_API bool StartupEffects();
KIV_RENDER_API void ShutdownEffects();
KIV_RENDER_API FxContext* GetEffectContext();  // null outside StartupEffects and ShutdownEffects

}
