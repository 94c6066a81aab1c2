/*
 * Keeps the states by name for the effect parser to look up, and a single error slot that parsing,
 * conversion and parameter calls write to. The vector owns the states while the map only points
 * into it, so both must change together. States have to be registered before an effect that names
 * them is compiled.
 */
#include "render/effects/FxContext.h"

namespace KIV::Render
{

FxContext::FxContext() = default;
FxContext::~FxContext() = default;

const char* FxContext::GetVersion()
{
    return "KIV effect runtime 1.0 (fixed function)";
}

// Stores a copy. Registering a name again destroys the earlier copy, so pointers to it must no
// longer be in use.
FxState* FxContext::RegisterState(const FxState& state)
{
    auto created = std::make_unique<FxState>(state);
    FxState* result = created.get();
    auto found = byName.find(state.name);
    if (found != byName.end()) {
        for (auto& existing : states) {
            if (existing.get() == found->second) {
                existing = std::move(created);
                break;
            }
        }
    } else {
        states.push_back(std::move(created));
    }
    byName[state.name] = result;
    return result;
}

FxState* FxContext::GetState(const std::string& name) const
{
    auto found = byName.find(name);
    return found != byName.end() ? found->second : nullptr;
}

bool FxContext::SetStateCallbacks(const std::string& name, FxState::Callback set, FxState::Callback reset,
                                  FxState::Callback validate)
{
    FxState* state = GetState(name);
    if (state == nullptr) {
        return false;
    }
    if (set) {
        state->set = std::move(set);
    }
    if (reset) {
        state->reset = std::move(reset);
    }
    if (validate) {
        state->validate = std::move(validate);
    }
    return true;
}

FxError FxContext::GetError()
{
    const FxError last = error;
    error = FX_NO_ERROR;
    return last;
}

FxError FxContext::PeekError() const
{
    return error;
}

const char* FxContext::GetErrorString(FxError code)
{
    // There is no default case: a code outside the enumeration, such as 5, reaches the last
    // return.
    switch (code) {
    case FX_NO_ERROR: return "No error.";
    case FX_COMPILE_ERROR: return "The effect text could not be compiled.";
    case FX_INVALID_PARAMETER: return "The parameter is not of a kind that takes this.";
    case FX_BAD_STATE_ASSIGNMENT: return "A state was given a name or index it does not take.";
    case FX_TYPE_MISMATCH: return "A state was given a value of the wrong type.";
    }
    return "Unknown error.";
}

const std::string& FxContext::GetLastListing() const
{
    return listing;
}

// The newest error overwrites an unread one. Only a compile error touches the listing, so the last
// compile's text survives later errors of other kinds.
void FxContext::SetError(FxError code, const std::string& text)
{
    error = code;
    if (code == FX_COMPILE_ERROR) {
        listing = text;
    }
}

void FxContext::ClearError()
{
    error = FX_NO_ERROR;
}

}
