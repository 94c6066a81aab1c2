// The effect runtime's context: the registry of the states an effect's passes may assign, and
// the last error with its listing. Our own runtime reads the fixed-function part of effect
// text (see FxEffect.h); techniques that need vertex or fragment programs parse but never
// validate, since nothing here compiles shader programs.
//
//     FxContext context;
//     RegisterGLStates(context);                        // FxStatesGL.h
//     FxEffect* effect = FxEffect::Create(context, text);
//     if (!effect) { Log(context.GetErrorString(context.GetError()), context.GetLastListing()); }
//
// Errors are sticky until GetError reads them, as callers check after each action.
#pragma once

#include "render/Export.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace KIV::Render
{

class FxStateAssignment;

enum FxError : int
{
    FX_NO_ERROR = 0,
    FX_COMPILE_ERROR = 1,             // the listing holds "line:column: message" lines
    FX_INVALID_PARAMETER = 2,
    FX_BAD_STATE_ASSIGNMENT = 42,     // a name or index the state does not take
    FX_TYPE_MISMATCH = 47,            // a value of a kind the state does not take
};

enum class FxStateType
{
    Bool,
    Int,       // numbers or the state's enumerants
    Float,
    Sampler,   // a sampler parameter of the effect
    Program,   // compile <profile> <entry>(...): parses, never validates
};

// One assignable state. Set runs when a pass is applied, reset when it is undone, validate
// when a technique is checked; each gets the assignment and answers whether it worked.
struct KIV_RENDER_API FxState
{
    using Callback = std::function<bool(FxStateAssignment&)>;

    std::string name;
    FxStateType type = FxStateType::Bool;
    int components = 1;       // values an assignment gives
    int arraySize = 0;        // 0: not indexed; n: State[0] to State[n-1]
    std::map<std::string, int> enumerants;  // names a value may use, compared without case
    Callback set;
    Callback reset;
    Callback validate;        // empty: the value converted and has the right number of components
};

class KIV_RENDER_API FxContext
{
public:
    FxContext();
    ~FxContext();
    FxContext(const FxContext&) = delete;
    FxContext& operator=(const FxContext&) = delete;

    static const char* GetVersion();

    // States ------------------------------------------------------------------------------
    // A state registered again under a name replaces the first; the context owns them.
    FxState* RegisterState(const FxState& state);
    FxState* GetState(const std::string& name) const;  // exact name; null when not registered
    // Replaces a state's callbacks (an empty callback keeps the one it had).
    bool SetStateCallbacks(const std::string& name, FxState::Callback set, FxState::Callback reset,
                           FxState::Callback validate);

    // Errors ------------------------------------------------------------------------------
    FxError GetError();                // the last error, then none
    FxError PeekError() const;         // the last error, left in place
    static const char* GetErrorString(FxError error);
    const std::string& GetLastListing() const;  // of the last compile
    void SetError(FxError error, const std::string& listing = std::string());
    void ClearError();

private:
    std::vector<std::unique_ptr<FxState>> states;
    std::map<std::string, FxState*> byName;
    FxError error = FX_NO_ERROR;
    std::string listing;
};

}
