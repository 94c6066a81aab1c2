// Effects read from text: parameters with their types and defaults, samplers with their
// states, and techniques made of passes that assign fixed-function states. The text is the
// effect-file language's fixed-function subset:
//
//     float4 tint = {1, 0.5, 0, 1};
//     texture diffuse;
//     sampler2D diffuseSampler = sampler_state { Texture = <diffuse>; MinFilter = Linear; };
//     technique Main < string note = "annotations are read and ignored"; > {
//         pass P0 { BlendEnable = true; BlendFunc = int2(SrcAlpha, OneMinusSrcAlpha);
//                   Texture2DEnable[0] = true; Texture2D[0] = (diffuseSampler); }
//     }
//
// Functions and structs of shader code are skipped; a pass that names them (VertexProgram =
// compile arbvp1 main();) parses, but its technique fails validation. Text that does not parse
// gives no effect and FX_COMPILE_ERROR with a "line:column: message" listing.
#pragma once

#include "render/Export.h"
#include "render/effects/FxContext.h"

#include <memory>
#include <string>
#include <vector>

namespace KIV::Render
{

class FxEffect;
class FxPass;
struct FxState;

enum class FxParameterType
{
    Float,     // float, float2 to float4, float4x4 (components in the order written)
    Int,
    Bool,
    Texture,
    Sampler,
    String,
};

// The right-hand side of a state assignment or an initialiser, as written.
struct KIV_RENDER_API FxValue
{
    enum class Kind
    {
        Number,
        Bool,
        Name,        // an enumerant or a parameter
        Reference,   // <name> or (name): a parameter
        List,        // {a, b} or type(a, b)
        Compile,     // compile profile entry(...)
        String,
    };
    Kind kind = Kind::Number;
    double number = 0.0;
    bool boolean = false;
    std::string text;               // name, string, or the compile's entry
    std::string profile;            // compile only
    std::vector<FxValue> items;     // list only
    int line = 0;
    int column = 0;
};

class KIV_RENDER_API FxParameter
{
public:
    const std::string& GetName() const { return name; }
    FxParameterType GetType() const { return type; }
    int GetNumComponents() const { return static_cast<int>(values.size()); }
    const std::vector<float>& GetValues() const { return values; }
    bool SetValues(const float* data, int count);   // false when the count differs
    const std::string& GetSemantic() const { return semantic; }

    // Samplers: the GL texture a material hands over, bound when a pass assigns the sampler.
    bool SetupSampler(unsigned int textureName);    // false (FX_INVALID_PARAMETER) unless a sampler
    unsigned int GetTexture() const { return texture; }
    const std::vector<std::unique_ptr<FxStateAssignment>>& GetSamplerStates() const { return samplerStates; }

private:
    friend class FxParser;
    friend class FxEffect;

    FxEffect* effect = nullptr;
    std::string name;
    std::string semantic;
    FxParameterType type = FxParameterType::Float;
    std::vector<float> values;
    unsigned int texture = 0;
    std::vector<std::unique_ptr<FxStateAssignment>> samplerStates;
};

// State = value; inside a pass (or a sampler_state block). Converted when its technique is
// validated; callbacks read the converted values.
class KIV_RENDER_API FxStateAssignment
{
public:
    FxState* GetState() const { return state; }
    const std::string& GetStateName() const { return stateName; }
    int GetIndex() const { return index; }   // State[i]; 0 when not indexed
    const FxValue& GetValue() const { return value; }
    FxPass* GetPass() const { return pass; }
    FxEffect* GetEffect() const { return effect; }

    // Converts the value for its state; sets the context's error (42 or 47) and false when it
    // cannot. Values of enumerants become their numbers.
    bool Convert();
    int GetNumValues() const { return static_cast<int>(values.size()); }
    const std::vector<float>& GetValues() const { return values; }
    bool GetBoolValue() const { return !values.empty() && values[0] != 0.0f; }
    int GetIntValue(int i = 0) const;
    FxParameter* GetSamplerParameter() const { return sampler; }
    // The reason the last Convert failed, for the log.
    const std::string& GetProblem() const { return problem; }

private:
    friend class FxParser;

    FxEffect* effect = nullptr;
    FxPass* pass = nullptr;
    FxState* state = nullptr;
    std::string stateName;
    int index = 0;
    FxValue value;
    std::vector<float> values;
    FxParameter* sampler = nullptr;
    std::string problem;
};

class KIV_RENDER_API FxPass
{
public:
    const std::string& GetName() const { return name; }
    const std::vector<std::unique_ptr<FxStateAssignment>>& GetAssignments() const { return assignments; }

    // Runs every assignment's set callback in order; false when the technique was not
    // validated or a callback failed (the rest still run).
    bool SetState();
    // Runs every assignment's reset callback, in order.
    void ResetState();

private:
    friend class FxParser;
    friend class FxTechnique;

    class FxTechnique* technique = nullptr;
    std::string name;
    std::vector<std::unique_ptr<FxStateAssignment>> assignments;
};

class KIV_RENDER_API FxTechnique
{
public:
    const std::string& GetName() const { return name; }
    const std::vector<std::unique_ptr<FxPass>>& GetPasses() const { return passes; }
    FxEffect* GetEffect() const { return effect; }

    // Converts and validates every assignment of every pass; logs each one that fails (with
    // its line) on "kiv.render". The result is remembered.
    bool Validate();
    bool IsValidated() const { return validated; }

private:
    friend class FxParser;

    FxEffect* effect = nullptr;
    std::string name;
    std::vector<std::unique_ptr<FxPass>> passes;
    bool validated = false;
};

class KIV_RENDER_API FxEffect
{
public:
    // The text need not end in a zero byte. Null, with FX_COMPILE_ERROR and its listing in
    // the context, when it does not parse. The caller deletes the effect; it must not
    // outlive the context.
    static FxEffect* Create(FxContext& context, const char* text, unsigned length);
    ~FxEffect();
    FxEffect(const FxEffect&) = delete;
    FxEffect& operator=(const FxEffect&) = delete;

    FxContext& GetContext() const { return *context; }
    const std::string& GetName() const { return name; }  // empty: effects from text have none
    void SetName(const std::string& effectName) { name = effectName; }

    const std::vector<std::unique_ptr<FxTechnique>>& GetTechniques() const { return techniques; }
    FxTechnique* GetTechnique(const std::string& techniqueName) const;  // null when absent
    const std::vector<std::unique_ptr<FxParameter>>& GetParameters() const { return parameters; }
    FxParameter* GetNamedParameter(const std::string& parameterName) const;  // null when absent

private:
    friend class FxParser;
    explicit FxEffect(FxContext& owner) : context(&owner) {}

    FxContext* context = nullptr;
    std::string name;
    std::vector<std::unique_ptr<FxParameter>> parameters;
    std::vector<std::unique_ptr<FxTechnique>> techniques;
};

}
