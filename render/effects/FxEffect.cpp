/*
 * Turns effect text into a tree of parameters, techniques, passes and state assignments, then
 * checks and applies it. FxEffect::Create runs an FxParser, which pulls tokens from a Lexer and
 * looks up each state name in the context, so states must be registered first. Values stay as
 * parsed until FxTechnique::Validate converts them and asks the states' callbacks.
 * FxPass::SetState and ResetState do their work only after that has succeeded. Failures are
 * reported through the shared FxContext: a failed parse leaves a listing, a failed conversion only
 * a code.
 */
#include "render/effects/FxEffect.h"

#include "core/CLocale.h"
#include "core/Log.h"

#include <cmath>
#include <cstdlib>
#include <strings.h>

namespace KIV::Render
{

using KIV::Core::Log;

namespace
{

// The effect text's classes are ASCII's: <cctype> follows the process locale, where a Latin-1
// byte can be a letter.
bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The range from tab to carriage return is codes 9 to 13, so it also takes in newline, vertical
// tab and form feed.
bool IsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The position is that of the token's first character, counted from 1. The number is set for
// Number tokens alone, and a String's text leaves out its quotes.
struct Token
{
    enum class Kind
    {
        End,
        Identifier,
        Number,
        String,
        Symbol,
    };
    Kind kind = Kind::End;
    std::string text;
    double number = 0.0;
    int line = 1;
    int column = 1;
};

// Splits the text into tokens, dropping comments and preprocessor lines.
class Lexer
{
public:
    // Keeps pointers into the caller's text, which must outlive the lexer. The length bounds every
    // read, so the text needs no terminating null.
    Lexer(const char* text, unsigned length) : cursor(text), end(text + length) {}

    // At the end of the text this succeeds with an End token, and does so again on each further
    // call. It fails only for a malformed number or an unterminated string, with the token's kind
    // and position already set for the error report.
    bool Next(Token& token, std::string& error)
    {
        SkipSpace();
        token = Token();
        token.line = line;
        token.column = column;
        if (cursor >= end) {
            return true;
        }
        const char c = *cursor;
        if (IsLetter(c) || c == '_') {
            token.kind = Token::Kind::Identifier;
            while (cursor < end && (IsLetter(*cursor) || IsDigit(*cursor) || *cursor == '_')) {
                token.text += Take();
            }
            return true;
        }
        if (IsDigit(c) || (c == '.' && cursor + 1 < end && IsDigit(cursor[1]))) {
            token.kind = Token::Kind::Number;
            // Letters are taken along, so 12abc is refused as one bad number instead of being
            // split into 12 and abc. A sign belongs to the number only straight after an e: 1e-3
            // is one token, while 1-3 is three.
            while (cursor < end &&
                   (IsLetter(*cursor) || IsDigit(*cursor) || *cursor == '.' ||
                    ((*cursor == '-' || *cursor == '+') && (token.text.back() == 'e' || token.text.back() == 'E')))) {
                token.text += Take();
            }
            // Type suffixes are cut before conversion, so 0.5f is read as 0.5. The conversion must
            // then use up all that is left: 1.2.3 stops at the second point and is malformed.
            std::string digits = token.text;
            while (!digits.empty() && (digits.back() == 'f' || digits.back() == 'F' || digits.back() == 'h' || digits.back() == 'H')) {
                digits.pop_back();
            }
            char* stop = nullptr;
            token.number = KIV::Core::CLocale::ToDouble(digits.c_str(), &stop);
            if (digits.empty() || stop == nullptr || *stop != '\0') {
                error = "malformed number '" + token.text + "'";
                return false;
            }
            return true;
        }
        if (c == '"') {
            token.kind = Token::Kind::String;
            Take();
            // There are no escape sequences: a backslash is an ordinary character and the next
            // quote ends the string. A string cannot run over a line end.
            while (cursor < end && *cursor != '"' && *cursor != '\n') {
                token.text += Take();
            }
            if (cursor >= end || *cursor != '"') {
                error = "unterminated string";
                return false;
            }
            Take();
            return true;
        }
        token.kind = Token::Kind::Symbol;
        // Symbols are one character each, so an operator such as == arrives as two tokens. The
        // parser's symbol tests rely on this.
        token.text = std::string(1, Take());
        return true;
    }

private:
    char Take()
    {
        const char c = *cursor++;
        if (c == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
        return c;
    }

    void SkipSpace()
    {
        // A # starts a preprocessor line only when nothing but space or comments precedes it on
        // its line. After a token on the same line the column is past 1, so the # becomes a symbol
        // instead.
        bool lineStart = column == 1;
        while (cursor < end) {
            const char c = *cursor;
            if (c == '\n') {
                Take();
                lineStart = true;
            } else if (IsSpace(c)) {
                Take();
            } else if (c == '#' && lineStart) {
                // Stops before the newline, so that the loop's newline branch takes it and sets
                // lineStart again for a # on the next line.
                while (cursor < end && *cursor != '\n') {
                    Take();
                }
            } else if (c == '/' && cursor + 1 < end && cursor[1] == '/') {
                while (cursor < end && *cursor != '\n') {
                    Take();
                }
            } else if (c == '/' && cursor + 1 < end && cursor[1] == '*') {
                Take();
                Take();
                while (cursor < end && !(*cursor == '*' && cursor + 1 < end && cursor[1] == '/')) {
                    Take();
                }
                if (cursor < end) {
                    Take();
                    Take();
                }
            } else {
                return;
            }
        }
    }

    const char* cursor = nullptr;
    const char* end = nullptr;
    int line = 1;
    int column = 1;
};

// Ignores case under the locale passed in, so the process locale has no say in which letters
// match.
bool SameWord(const std::string& a, const char* b)
{
    return strcasecmp_l(a.c_str(), b, KIV::Core::CLocale::Get()) == 0;
}

struct TypeName
{
    const char* name;
    FxParameterType type;
    // How many numbers a parameter of this type holds, which is also the count its initialiser
    // must give; 0 for types that hold none.
    int components;
};

const TypeName TYPE_NAMES[] = {
    {"float", FxParameterType::Float, 1},   {"float2", FxParameterType::Float, 2},
    {"float3", FxParameterType::Float, 3},  {"float4", FxParameterType::Float, 4},
    {"float4x4", FxParameterType::Float, 16}, {"half", FxParameterType::Float, 1},
    {"half2", FxParameterType::Float, 2},   {"half3", FxParameterType::Float, 3},
    {"half4", FxParameterType::Float, 4},   {"int", FxParameterType::Int, 1},
    {"int2", FxParameterType::Int, 2},      {"int3", FxParameterType::Int, 3},
    {"int4", FxParameterType::Int, 4},      {"bool", FxParameterType::Bool, 1},
    {"texture", FxParameterType::Texture, 0}, {"texture2D", FxParameterType::Texture, 0},
    {"sampler", FxParameterType::Sampler, 0}, {"sampler2D", FxParameterType::Sampler, 0},
    {"string", FxParameterType::String, 0},
};

// The match is exact, including case. Declaration uses it to type a parameter and Value to tell a
// constructor such as int2(...) from a plain name.
const TypeName* FindType(const std::string& word)
{
    for (const TypeName& type : TYPE_NAMES) {
        if (word == type.name) {
            return &type;
        }
    }
    return nullptr;
}

// Nested lists beyond this are refused: the parser recurses on them.
const int MAX_NESTING = 16;

}

// Recursive descent over the token stream, one token of look-ahead. Every failure records
// the first problem with its position and unwinds.
class FxParser
{
public:
    FxParser(FxContext& owner, const char* text, unsigned length) : context(owner), lexer(text, length) {}

    // The parser fills the effect through target while the unique_ptr owns it, so a failure
    // anywhere frees the whole partial tree. The first Advance loads the look-ahead token that all
    // the other methods expect in current. Empty text gives an effect with no parameters or
    // techniques.
    FxEffect* Parse()
    {
        auto effect = std::unique_ptr<FxEffect>(new FxEffect(context));
        target = effect.get();
        if (!Advance()) {
            return Fail();
        }
        while (current.kind != Token::Kind::End) {
            if (!TopLevel()) {
                return Fail();
            }
        }
        context.ClearError();
        return effect.release();
    }

private:
    // Builds the single listing line, for example 3:7: unknown type 'foo', from the recorded
    // position and message.
    FxEffect* Fail()
    {
        context.SetError(FX_COMPILE_ERROR, std::to_string(errorLine) + ":" + std::to_string(errorColumn) + ": " + error);
        return nullptr;
    }

    // Always returns false, so callers can report and unwind in one statement. Only the first
    // message is kept, since it lies closest to the cause.
    bool Error(const std::string& message, const Token& at)
    {
        if (error.empty()) {
            error = message;
            errorLine = at.line;
            errorColumn = at.column;
        }
        return false;
    }

    // Current changes only on success. The lexer's message is passed on with the position of the
    // token that failed.
    bool Advance()
    {
        std::string lexError;
        Token next;
        const int line = current.line;
        const int column = current.column;
        if (!lexer.Next(next, lexError)) {
            Token at;
            at.line = line;
            at.column = column;
            return Error(lexError, next.kind == Token::Kind::End ? at : next);
        }
        current = next;
        return true;
    }

    // The kind is tested too, so a quoted ";" in the text is not mistaken for the symbol.
    bool Is(const char* symbol) const
    {
        return current.kind == Token::Kind::Symbol && current.text == symbol;
    }

    bool IsWord(const char* word) const
    {
        return current.kind == Token::Kind::Identifier && current.text == word;
    }

    bool Expect(const char* symbol)
    {
        if (!Is(symbol)) {
            return Error(std::string("expected '") + symbol + "' but found " + Describe(current), current);
        }
        return Advance();
    }

    static std::string Describe(const Token& token)
    {
        return token.kind == Token::Kind::End ? "the end of the text" : "'" + token.text + "'";
    }

    bool Identifier(std::string& out)
    {
        if (current.kind != Token::Kind::Identifier) {
            return Error("expected a name but found " + Describe(current), current);
        }
        out = current.text;
        return Advance();
    }

    // Skips a balanced block from its opening symbol; true at its closing one.
    bool SkipBalanced(const char* open, const char* close)
    {
        // Current must be the opening symbol. Only this one pair is counted: { a { b } } goes
        // through depths 1, 2, 1, 0. Brackets in strings and comments do not count, as the lexer
        // has dealt with them, but a malformed number in skipped shader code still fails the
        // compile. The start is kept so that a missing end is reported at the opening symbol.
        const Token start = current;
        int depth = 0;
        while (current.kind != Token::Kind::End) {
            if (Is(open)) {
                ++depth;
            } else if (Is(close)) {
                --depth;
                if (depth == 0) {
                    return Advance();
                }
            }
            if (!Advance()) {
                return false;
            }
        }
        return Error(std::string("'") + open + "' is never closed", start);
    }

    // Annotations are optional and are dropped, not stored.
    bool Annotations()
    {
        return Is("<") ? SkipBalanced("<", ">") : true;
    }

    // Each successful call consumes at least one token, which is what brings the loop in Parse to
    // its end. Stray semicolons are accepted, and whatever is not a technique or struct must be a
    // declaration.
    bool TopLevel()
    {
        if (IsWord("technique")) {
            return Technique();
        }
        if (IsWord("struct")) {
            // struct Name { ... };
            if (!Advance()) {
                return false;
            }
            while (!Is("{") && current.kind != Token::Kind::End) {
                if (!Advance()) {
                    return false;
                }
            }
            if (!SkipBalanced("{", "}")) {
                return false;
            }
            return Is(";") ? Advance() : true;
        }
        if (Is(";")) {
            return Advance();
        }
        return Declaration();
    }

    // A function and a parameter both begin with a type and a name, so the token after the name
    // decides: an opening parenthesis means a function, which is skipped whole. Leading qualifiers
    // are read and forgotten.
    bool Declaration()
    {
        while (IsWord("uniform") || IsWord("static") || IsWord("const") || IsWord("extern")) {
            if (!Advance()) {
                return false;
            }
        }
        const Token typeToken = current;
        std::string typeName;
        if (!Identifier(typeName)) {
            return false;
        }
        std::string name;
        if (!Identifier(name)) {
            return false;
        }
        if (Is("(")) {
            // A function of shader code: its parameters, an optional semantic, its body.
            if (!SkipBalanced("(", ")")) {
                return false;
            }
            if (Is(":")) {
                std::string semantic;
                if (!Advance() || !Identifier(semantic)) {
                    return false;
                }
            }
            if (!Is("{")) {
                return Error("expected the body of function '" + name + "'", current);
            }
            return SkipBalanced("{", "}");
        }

        // The type is looked up only after functions are ruled out, because a function may return
        // void or a struct, neither of which is in TYPE_NAMES.
        const TypeName* type = FindType(typeName);
        if (type == nullptr) {
            return Error("unknown type '" + typeName + "'", typeToken);
        }
        // Parameters are found by name alone, so a second one of the same name could never be
        // reached.
        if (target->GetNamedParameter(name) != nullptr) {
            return Error("parameter '" + name + "' is declared twice", typeToken);
        }
        auto parameter = std::make_unique<FxParameter>();
        parameter->effect = target;
        parameter->name = name;
        parameter->type = type->type;
        // Without an initialiser the values stay 0. The size set here is the count that Initialise
        // and SetValues insist on, for example 16 for float4x4.
        parameter->values.assign(static_cast<std::size_t>(type->components), 0.0f);
        if (Is(":")) {
            if (!Advance() || !Identifier(parameter->semantic)) {
                return false;
            }
        }
        if (!Annotations()) {
            return false;
        }
        if (Is("=")) {
            if (!Advance()) {
                return false;
            }
            if (type->type == FxParameterType::Sampler) {
                if (!SamplerState(*parameter)) {
                    return false;
                }
            } else {
                // Value moves past the initialiser, so its first token is kept to place a wrong
                // count or kind.
                const Token at = current;
                FxValue value;
                if (!Value(value, 0)) {
                    return false;
                }
                if (!Initialise(*parameter, value, at)) {
                    return false;
                }
            }
        }
        target->parameters.push_back(std::move(parameter));
        return Expect(";");
    }

    // Walks nested lists from left to right: {{1, 0}, {0, 1}} gives 1, 0, 0, 1, so a matrix may be
    // written by rows or as one list. The pointers refer into the value, which must outlive them.
    static void Flatten(const FxValue& value, std::vector<const FxValue*>& out)
    {
        if (value.kind == FxValue::Kind::List) {
            for (const FxValue& item : value.items) {
                Flatten(item, out);
            }
        } else {
            out.push_back(&value);
        }
    }

    // The count must match exactly: one number is not spread over a float3 but refused as 1
    // instead of 3. Booleans are stored as 1 or 0, and names are refused because a parameter has
    // no enumerants.
    bool Initialise(FxParameter& parameter, const FxValue& value, const Token& at)
    {
        if (parameter.type == FxParameterType::Texture || parameter.type == FxParameterType::String) {
            return true;  // a texture's file name or a string: nothing the runtime uses
        }
        std::vector<const FxValue*> items;
        Flatten(value, items);
        if (items.size() != parameter.values.size()) {
            return Error("parameter '" + parameter.name + "' takes " + std::to_string(parameter.values.size()) +
                             " values, not " + std::to_string(items.size()),
                         at);
        }
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i]->kind == FxValue::Kind::Number) {
                parameter.values[i] = static_cast<float>(items[i]->number);
            } else if (items[i]->kind == FxValue::Kind::Bool) {
                parameter.values[i] = items[i]->boolean ? 1.0f : 0.0f;
            } else {
                return Error("parameter '" + parameter.name + "' takes numbers", at);
            }
        }
        return true;
    }

    // The assignments are kept on the parameter and belong to no pass, so FxPass::SetState does
    // not run their callbacks; Validate converts them when a pass uses the sampler. The semicolon
    // after the block is left for Declaration.
    bool SamplerState(FxParameter& parameter)
    {
        if (!IsWord("sampler_state")) {
            return Error("expected sampler_state for sampler '" + parameter.name + "'", current);
        }
        if (!Advance() || !Expect("{")) {
            return false;
        }
        while (!Is("}")) {
            auto assignment = std::make_unique<FxStateAssignment>();
            assignment->effect = target;
            if (!Assignment(*assignment)) {
                return false;
            }
            parameter.samplerStates.push_back(std::move(assignment));
        }
        return Advance();
    }

    // The names of techniques and passes are optional and stay empty when left out. The technique
    // joins the effect only once its closing brace has been read.
    bool Technique()
    {
        auto technique = std::make_unique<FxTechnique>();
        technique->effect = target;
        if (!Advance()) {
            return false;
        }
        if (current.kind == Token::Kind::Identifier) {
            technique->name = current.text;
            if (!Advance()) {
                return false;
            }
        }
        if (!Annotations() || !Expect("{")) {
            return false;
        }
        while (!Is("}")) {
            if (!IsWord("pass")) {
                return Error("expected a pass but found " + Describe(current), current);
            }
            auto pass = std::make_unique<FxPass>();
            // This plain pointer stays good when the unique_ptr is moved into the effect below,
            // since the technique itself does not move. The same holds for each assignment's
            // pointer to its pass.
            pass->technique = technique.get();
            if (!Advance()) {
                return false;
            }
            if (current.kind == Token::Kind::Identifier) {
                pass->name = current.text;
                if (!Advance()) {
                    return false;
                }
            }
            if (!Annotations() || !Expect("{")) {
                return false;
            }
            while (!Is("}")) {
                auto assignment = std::make_unique<FxStateAssignment>();
                assignment->effect = target;
                assignment->pass = pass.get();
                if (!Assignment(*assignment)) {
                    return false;
                }
                pass->assignments.push_back(std::move(assignment));
            }
            if (!Advance()) {
                return false;
            }
            technique->passes.push_back(std::move(pass));
        }
        if (!Advance()) {
            return false;
        }
        target->techniques.push_back(std::move(technique));
        return true;
    }

    bool Assignment(FxStateAssignment& assignment)
    {
        const Token at = current;
        // The loops that call this stop only at a closing brace, so the end of the text has to be
        // reported here.
        if (current.kind == Token::Kind::End) {
            return Error("the block is never closed", current);
        }
        if (!Identifier(assignment.stateName)) {
            return false;
        }
        if (Is("[")) {
            if (!Advance()) {
                return false;
            }
            // The index must be a whole number up to 1024, which keeps the cast within int; 1.5
            // differs from its floor and is refused. The state's own array size is left to
            // Convert, so an index beyond it costs a technique its validation, not the whole
            // compile.
            if (current.kind != Token::Kind::Number || current.number < 0 || current.number != std::floor(current.number) ||
                current.number > 1024) {
                return Error("expected an index for '" + assignment.stateName + "'", current);
            }
            assignment.index = static_cast<int>(current.number);
            if (!Advance() || !Expect("]")) {
                return false;
            }
        }
        // The name must match exactly and be registered already, otherwise the compile fails. The
        // assignment keeps this pointer into the context, so the context must outlive the effect
        // and the state must not be registered anew meanwhile.
        assignment.state = context.GetState(assignment.stateName);
        if (assignment.state == nullptr) {
            return Error("unknown state '" + assignment.stateName + "'", at);
        }
        if (!Expect("=") || !Value(assignment.value, 0)) {
            return false;
        }
        // Replaces the position that Value stored with that of the state's name, so the line
        // Validate logs is where the assignment begins even if its value starts on a later line.
        assignment.value.line = at.line;
        assignment.value.column = at.column;
        return Expect(";");
    }

    // Picks the form of the value from its first token and leaves current just past its last.
    // Nesting counts the lists around the value: a number inside 16 lists is accepted, one inside
    // 17 is refused.
    bool Value(FxValue& value, int nesting)
    {
        if (nesting > MAX_NESTING) {
            return Error("values nested too deeply", current);
        }
        value.line = current.line;
        value.column = current.column;
        // The lexer hands over a leading sign as its own symbol, so -0.5 is two tokens joined
        // here. A sign before anything but a number is an error.
        if (Is("-") || Is("+")) {
            const bool negative = Is("-");
            if (!Advance()) {
                return false;
            }
            if (current.kind != Token::Kind::Number) {
                return Error("expected a number after the sign", current);
            }
            value.kind = FxValue::Kind::Number;
            value.number = negative ? -current.number : current.number;
            return Advance();
        }
        if (current.kind == Token::Kind::Number) {
            value.kind = FxValue::Kind::Number;
            value.number = current.number;
            return Advance();
        }
        if (current.kind == Token::Kind::String) {
            value.kind = FxValue::Kind::String;
            value.text = current.text;
            return Advance();
        }
        if (Is("{")) {
            value.kind = FxValue::Kind::List;
            return Advance() && List(value, "}", nesting);
        }
        // Brackets around a value hold exactly one name, so (Diffuse) is a reference while (1) is
        // refused.
        if (Is("<") || Is("(")) {
            const std::string close = Is("<") ? ">" : ")";
            if (!Advance()) {
                return false;
            }
            value.kind = FxValue::Kind::Reference;
            if (!Identifier(value.text)) {
                return false;
            }
            return Expect(close.c_str());
        }
        if (current.kind != Token::Kind::Identifier) {
            return Error("expected a value but found " + Describe(current), current);
        }
        if (IsWord("true") || IsWord("false")) {
            value.kind = FxValue::Kind::Bool;
            value.boolean = IsWord("true");
            return Advance();
        }
        // Keeps the profile and the entry name and skips the arguments, so their content is not
        // checked beyond being valid tokens.
        if (IsWord("compile")) {
            value.kind = FxValue::Kind::Compile;
            if (!Advance() || !Identifier(value.profile) || !Identifier(value.text)) {
                return false;
            }
            return Is("(") ? SkipBalanced("(", ")") : Error("expected the arguments of '" + value.text + "'", current);
        }
        // The word is saved because the next token is needed to classify it. A type name before a
        // parenthesis makes a list, so float4(1, 0, 0, 1) gives the same items as {1, 0, 0, 1}.
        const std::string word = current.text;
        if (!Advance()) {
            return false;
        }
        if (Is("(") && FindType(word) != nullptr) {
            // A constructor: int2(SrcAlpha, OneMinusSrcAlpha).
            value.kind = FxValue::Kind::List;
            return Advance() && List(value, ")", nesting);
        }
        value.kind = FxValue::Kind::Name;
        value.text = word;
        return true;
    }

    // The caller has already taken the opening symbol. An empty list is accepted, and so is a
    // trailing comma, as the loop tests for the closing symbol again after each comma.
    bool List(FxValue& list, const char* close, int nesting)
    {
        while (!Is(close)) {
            FxValue item;
            if (!Value(item, nesting + 1)) {
                return false;
            }
            list.items.push_back(std::move(item));
            if (Is(",")) {
                if (!Advance()) {
                    return false;
                }
            } else if (!Is(close)) {
                return Error(std::string("expected ',' or '") + close + "' but found " + Describe(current), current);
            }
        }
        return Advance();
    }

    FxContext& context;
    Lexer lexer;
    Token current;
    FxEffect* target = nullptr;
    std::string error;
    int errorLine = 1;
    int errorColumn = 1;
};

// Parameters -----------------------------------------------------------------------------

bool FxParameter::SetValues(const float* data, int count)
{
    // All or nothing: the count must equal the declared size, otherwise the old values stay and
    // the context gets the error.
    if (count != static_cast<int>(values.size()) || data == nullptr) {
        if (effect != nullptr) {
            effect->GetContext().SetError(FX_INVALID_PARAMETER);
        }
        return false;
    }
    values.assign(data, data + count);
    return true;
}

bool FxParameter::SetupSampler(unsigned int textureName)
{
    // Only a sampler takes a texture name; a parameter declared as a texture is refused here
    // although Convert lets a sampler state refer to one. The name is just stored, with no GL
    // call.
    if (type != FxParameterType::Sampler) {
        if (effect != nullptr) {
            effect->GetContext().SetError(FX_INVALID_PARAMETER);
        }
        return false;
    }
    texture = textureName;
    return true;
}

// Assignments ----------------------------------------------------------------------------

int FxStateAssignment::GetIntValue(int i) const
{
    // Gives 0 for an index out of range, and so also before Convert has filled the values. The
    // fraction is cut: 2.7 gives 2. Values are held as float, so whole numbers are exact only up
    // to 16777216.
    return i >= 0 && i < static_cast<int>(values.size()) ? static_cast<int>(values[static_cast<std::size_t>(i)]) : 0;
}

// Rebuilds the values, sampler and problem text from the parsed value, which it leaves alone, so
// it can run again on each validation. After a failure the values may be partly filled and the
// problem says why.
bool FxStateAssignment::Convert()
{
    FxContext& context = effect->GetContext();
    values.clear();
    sampler = nullptr;
    problem.clear();
    auto fail = [&](FxError code, const std::string& why) {
        problem = why;
        context.SetError(code);
        return false;
    };

    // An array size of 8 allows indices 0 to 7. A state that is not indexed allows only 0.
    if (state->arraySize > 0 ? index >= state->arraySize : index != 0) {
        return fail(FX_BAD_STATE_ASSIGNMENT, "index " + std::to_string(index) + " is out of range");
    }

    switch (state->type) {
    case FxStateType::Program:
        if (value.kind != FxValue::Kind::Compile) {
            return fail(FX_TYPE_MISMATCH, "expects compile <profile> <entry>(...)");
        }
        return true;
    case FxStateType::Sampler: {
        if (value.kind != FxValue::Kind::Name && value.kind != FxValue::Kind::Reference) {
            return fail(FX_TYPE_MISMATCH, "expects a sampler");
        }
        // The name is resolved here and not while parsing, so a technique may stand before the
        // sampler it uses. The effect owns the parameter found.
        FxParameter* parameter = effect->GetNamedParameter(value.text);
        if (parameter == nullptr) {
            return fail(FX_BAD_STATE_ASSIGNMENT, "names no parameter '" + value.text + "'");
        }
        if (parameter->GetType() != FxParameterType::Sampler && parameter->GetType() != FxParameterType::Texture) {
            return fail(FX_TYPE_MISMATCH, "'" + value.text + "' is not a sampler or texture");
        }
        sampler = parameter;
        return true;
    }
    case FxStateType::Bool:
    case FxStateType::Int:
    case FxStateType::Float: {
        std::vector<const FxValue*> items;
        // Opens one level only, unlike Flatten: an inner list reaches the default case below and
        // is refused. A single value is treated as a list of one.
        if (value.kind == FxValue::Kind::List) {
            for (const FxValue& item : value.items) {
                items.push_back(&item);
            }
        } else {
            items.push_back(&value);
        }
        for (const FxValue* item : items) {
            switch (item->kind) {
            case FxValue::Kind::Number:
                if (state->type == FxStateType::Bool && item->number != 0.0 && item->number != 1.0) {
                    return fail(FX_TYPE_MISMATCH, "expects true or false");
                }
                values.push_back(static_cast<float>(item->number));
                break;
            case FxValue::Kind::Bool:
                values.push_back(item->boolean ? 1.0f : 0.0f);
                break;
            case FxValue::Kind::Name: {
                bool found = false;
                for (const auto& enumerant : state->enumerants) {
                    // The enumerant is matched without regard to case, although the state's own
                    // name had to match exactly.
                    if (SameWord(item->text, enumerant.first.c_str())) {
                        values.push_back(static_cast<float>(enumerant.second));
                        found = true;
                        break;
                    }
                }
                if (!found) {
                    // A state without enumerants takes no names at all, so a name is the wrong
                    // type; otherwise it is just a name the state does not know.
                    return fail(state->enumerants.empty() ? FX_TYPE_MISMATCH : FX_BAD_STATE_ASSIGNMENT,
                                "does not take '" + item->text + "'");
                }
                break;
            }
            default:
                return fail(FX_TYPE_MISMATCH, "expects a number");
            }
        }
        return true;
    }
    }
    return fail(FX_TYPE_MISMATCH, "has a state of unknown type");
}

// Passes and techniques ------------------------------------------------------------------

bool FxPass::SetState()
{
    // The callbacks read the values that Convert stores during validation, so a pass must not run
    // before its technique has validated.
    if (technique == nullptr || !technique->IsValidated()) {
        Log::Message("kiv.render", Log::Error, "Effect runtime: pass '%s' of an unvalidated technique cannot be set.",
                     name.c_str());
        return false;
    }
    bool all = true;
    // States are set in the order of the text, and a failure does not stop the rest. A state
    // without a set callback counts as a success.
    for (const auto& assignment : assignments) {
        if (assignment->GetState()->set && !assignment->GetState()->set(*assignment)) {
            all = false;
        }
    }
    return all;
}

void FxPass::ResetState()
{
    if (technique == nullptr || !technique->IsValidated()) {
        return;
    }
    // Runs in the same forward order as SetState and includes assignments whose set failed. What
    // the callbacks return is ignored.
    for (const auto& assignment : assignments) {
        if (assignment->GetState()->reset) {
            assignment->GetState()->reset(*assignment);
        }
    }
}

// Checks every assignment even after one has failed, so that one run logs all the problems. A
// technique without assignments is valid.
bool FxTechnique::Validate()
{
    FxContext& context = effect->GetContext();
    bool valid = true;
    auto check = [&](FxStateAssignment& assignment) {
        context.ClearError();
        const bool converted = assignment.Convert();
        const FxState* state = assignment.GetState();
        bool accepted = false;
        // A validate callback has the last word: it runs even when the conversion failed and
        // replaces the count check. Without one, the count is compared, except for samplers and
        // programs, which hold no numbers.
        if (state->validate) {
            accepted = state->validate(assignment);
        } else {
            accepted = converted && (state->type == FxStateType::Sampler || state->type == FxStateType::Program ||
                                     assignment.GetNumValues() == state->components);
        }
        if (!accepted) {
            // The reason given by Convert comes first. If there is none, the refusal is put down
            // to the program or the count, for example takes 2 value(s), not 1.
            std::string why = assignment.GetProblem();
            if (why.empty() && state->type == FxStateType::Program) {
                why = "needs a shader program, which this runtime cannot compile";
            } else if (why.empty()) {
                why = "takes " + std::to_string(state->components) + " value(s), not " + std::to_string(assignment.GetNumValues());
            }
            Log::Message("kiv.render", Log::Info, "Effect runtime: technique '%s', line %d: %s %s.", name.c_str(),
                         assignment.GetValue().line, assignment.GetStateName().c_str(), why.c_str());
            valid = false;
        }
        // Refusals are told through the log and the result, so their codes are cleared and do not
        // linger for the caller's next error check. An error pending from before is lost too.
        context.ClearError();
    };
    for (const auto& pass : passes) {
        for (const auto& assignment : pass->assignments) {
            check(*assignment);
        }
    }
    // Samplers a pass uses have their states converted with it.
    for (const auto& pass : passes) {
        for (const auto& assignment : pass->assignments) {
            // This needs its own round, since the first one is what resolves the sampler pointers;
            // an unresolved one is null and skipped. A sampler used by several passes is simply
            // converted again.
            if (FxParameter* sampler = assignment->GetSamplerParameter()) {
                for (const auto& samplerState : sampler->GetSamplerStates()) {
                    check(*samplerState);
                }
            }
        }
    }
    // Passes read this flag, so a later validation that fails also stops them from being set.
    validated = valid;
    return valid;
}

// Effects --------------------------------------------------------------------------------

FxEffect* FxEffect::Create(FxContext& context, const char* text, unsigned length)
{
    if (text == nullptr) {
        context.SetError(FX_COMPILE_ERROR, "1:1: no effect text");
        return nullptr;
    }
    // The parser lives only for this call and copies what it keeps, so the text may be freed
    // afterwards. The caller owns the effect returned.
    FxParser parser(context, text, length);
    return parser.Parse();
}

FxEffect::~FxEffect() = default;

// Names are compared exactly. The parser does not refuse two techniques of one name, and the first
// in the text is the one found.
FxTechnique* FxEffect::GetTechnique(const std::string& techniqueName) const
{
    for (const auto& technique : techniques) {
        if (technique->GetName() == techniqueName) {
            return technique.get();
        }
    }
    return nullptr;
}

// Declaration calls this to refuse duplicates, so at most one parameter can match. The effect
// keeps ownership.
FxParameter* FxEffect::GetNamedParameter(const std::string& parameterName) const
{
    for (const auto& parameter : parameters) {
        if (parameter->GetName() == parameterName) {
            return parameter.get();
        }
    }
    return nullptr;
}

}
