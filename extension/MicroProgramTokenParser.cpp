/*
 * Turns micro-program text into operation words and constants in two passes. Tokenise checks the
 * header and fills the parser's own token list up to END; Assemble then consumes that list from
 * the front, sending declarations to ParseBinding and mnemonics to ParseOperation. Both resolve
 * names through EncodeOperand, which yields a register code of class and index. Names live in the
 * bindings list and must be declared before they are used. The first error is logged and ends the
 * parse, so one failure gives one message.
 */
#include "extension/MicroProgramTokenParser.h"

#include "core/Log.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace KIV::Extension
{

using KIV::Core::Log;
using KIV::Core::String;

namespace
{

const char* const CHANNEL = "kiv.extension";

// Commas count as white space, so "ADD o, V0, 1.5;" and "ADD o V0 1.5;" give the same tokens.
bool IsDropped(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

}

MicroProgramTokenParser::MicroProgramTokenParser(MicroProgram& program) : program(program), constants(program.constants)
{
}

bool MicroProgramTokenParser::Tokenise(const String& source)
{
    const char* text = source.CString();
    int major = 0;
    int minor = 0;
    if (std::sscanf(text, "!!KIVmp%d.%d", &major, &minor) != 2) {
        Log::Message(CHANNEL, Log::Error, "Invalid header found while parsing micro-program.\n");
        return false;
    }
    // Only 1.0 and lower versions pass; a major version of 0 is accepted with any minor number.
    if (major > 1 || (major == 1 && minor > 0)) {
        Log::Message(CHANNEL, Log::Error,
                     "Unsupported micro-program version requested (%d.%d). The highest version supported is 1.0.\n",
                     major, minor);
        return false;
    }

    // The header matched, so a dot is certain to be there and the first one is the version's. The
    // digits after it are skipped to keep the minor version out of the first token.
    const char* cursor = std::strchr(text, '.') + 1;
    while (IsDigit(*cursor)) {
        ++cursor;
    }
    const char* end = text + source.Length();
    const char* tokenStart = nullptr;
    // Stores the pending token, if there is one, and returns true only for END, which is not
    // stored. END must be a whole token: "ENDING" is kept as an ordinary one, and text after END
    // is ignored.
    auto finishToken = [&](const char* tokenEnd) -> bool {
        if (tokenStart == nullptr) {
            return false;
        }
        String token(tokenStart, tokenEnd);
        tokenStart = nullptr;
        if (token == "END") {
            return true;
        }
        push_back(token);
        return false;
    };
    for (; cursor < end; ++cursor) {
        const char c = *cursor;
        if (IsDropped(c) || c == ';' || c == '=') {
            if (finishToken(cursor)) {
                return true;
            }
            // These two separators are tokens as well, so "CONST x=2;" splits into CONST, x, =, 2
            // and ; without any spaces.
            if (c == ';' || c == '=') {
                push_back(String(cursor, cursor + 1));
            }
        } else if (tokenStart == nullptr) {
            tokenStart = cursor;
        }
    }
    // The last token may run up to the end of the text with no separator after it, as END often
    // does.
    if (finishToken(end)) {
        return true;
    }
    Log::Message(CHANNEL, Log::Error, "No END token found while parsing micro-program.\n");
    return false;
}

// Starts from an empty program, so the parser's counters and the operation count agree. Constants
// from an earlier program stay in slots not claimed again, but no new word refers to them.
bool MicroProgramTokenParser::Assemble()
{
    program.num_operations = 0;
    bindings.clear();
    usedConstants = 0;
    localBindings = 0;
    outputDeclared = false;

    while (!empty()) {
        const String& front = this->front();
        if (front == "VARIABLE" || front == "OUTPUT" || front == "TEMP" || front == "CONST" || front == "ALIAS") {
            if (front == "OUTPUT" && outputDeclared) {
                Log::Message(CHANNEL, Log::Error,
                             "Duplicate OUTPUT register declaration found while parsing micro-program.\n");
                return false;
            }
            // The keyword is passed as a copy because front refers to the list's first token,
            // which ParseBinding removes while it still needs the keyword.
            if (!ParseBinding(String(front))) {
                return false;
            }
            continue;
        }
        const MicroProgram::Operation* operation = MicroProgram::FindOperation(front);
        if (operation == nullptr) {
            Log::Message(CHANNEL, Log::Error, "Unknown token '%s' found while parsing micro-program.\n",
                         front.CString());
            return false;
        }
        if (program.num_operations >= MicroProgram::MAX_OPERATIONS) {
            Log::Message(CHANNEL, Log::Error, "Unable to parse operation '%s'; program length exceeded.\n",
                         front.CString());
            return false;
        }
        if (!ParseOperation(*operation)) {
            return false;
        }
    }
    // Tested after the loop because OUTPUT may be declared anywhere among the statements, as long
    // as it comes before its first use.
    if (!outputDeclared) {
        Log::Message(CHANNEL, Log::Error, "No OUTPUT register declaration found while parsing micro-program.\n");
        return false;
    }
    return true;
}

bool MicroProgramTokenParser::ParseBinding(const String& keyword)
{
    const bool isTemporary = keyword == "OUTPUT" || keyword == "TEMP";
    // The counts include the keyword and the semicolon: "OUTPUT o ;" is 3 tokens and "CONST x = 2
    // ;" is 5. Testing them first lets the code below take tokens without checking for an empty
    // list.
    const size_t needed = isTemporary ? 3 : 5;
    if (size() < needed) {
        const char* what = "a temporary binding";
        if (keyword == "VARIABLE") {
            what = "a variable binding";
        } else if (keyword == "CONST") {
            what = "a constant binding";
        } else if (keyword == "ALIAS") {
            what = "a binding alias";
        }
        Log::Message(CHANNEL, Log::Error, "Unexpected END encountered while parsing %s.\n", what);
        return false;
    }
    TakeFront();
    const String name = TakeFront();
    // Bindings are looked up before registers and numbers, so a name such as V3 or 1.5 would hide
    // the real operand. V16 names no register and may be bound.
    if (ResolvesAsOperand(name)) {
        Log::Message(CHANNEL, Log::Error, "Unable to bind '%s'; the name is not unique.\n", name.CString());
        return false;
    }

    if (isTemporary) {
        if (!Expect(";")) {
            return false;
        }
        if (keyword == "OUTPUT") {
            outputDeclared = true;
            // The output is fixed to local 0, the register Execute returns, and is not counted in
            // localBindings; temporaries therefore start at local 1.
            bindings.push_back({name, MakeCode(CLASS_LOCAL, 0)});
            return true;
        }
        const int code = AllocateRegister(CLASS_LOCAL);
        if (code < 0) {
            return false;
        }
        ++localBindings;
        bindings.push_back({name, code});
        return true;
    }

    if (!Expect("=")) {
        return false;
    }
    const String value = TakeFront();
    if (keyword == "CONST") {
        float number = 0.0f;
        if (!ParseNumber(value, number)) {
            Log::Message(CHANNEL, Log::Error, "Expected constant value, found '%s'.\n", value.CString());
            return false;
        }
        if (!Expect(";")) {
            return false;
        }
        // Claimed only after the value and the semicolon have been accepted. A named constant
        // takes a slot of its own even if an equal value is already stored.
        const int code = AllocateRegister(CLASS_CONSTANT);
        if (code < 0) {
            return false;
        }
        constants[IndexOf(code)] = number;
        bindings.push_back({name, code});
        return true;
    }

    // VARIABLE must refer to an input variable and ALIAS to a local. A required class also rules
    // out literals, so no constant slot is claimed on this path.
    const int required = keyword == "VARIABLE" ? CLASS_VARIABLE : CLASS_LOCAL;
    int code = 0;
    const Encoding encoding = EncodeOperand(value, required, code);
    if (encoding == Encoding::AllocationFailed) {
        return false;
    }
    if (encoding == Encoding::Malformed) {
        Log::Message(CHANNEL, Log::Error, "Malformed register found while parsing micro-program (%s).\n",
                     value.CString());
        return false;
    }
    if (!Expect(";")) {
        return false;
    }
    if (keyword == "ALIAS") {
        ++localBindings;
    }
    bindings.push_back({name, code});
    return true;
}

bool MicroProgramTokenParser::ParseOperation(const MicroProgram::Operation& operation)
{
    // The 3 are the mnemonic, the destination and the semicolon, so ADD with two operands needs 5
    // tokens.
    if (size() < static_cast<size_t>(operation.numParameters) + 3) {
        Log::Message(CHANNEL, Log::Error, "Not enough tokens to support operation %s.\n", operation.name.CString());
        return false;
    }
    TakeFront();
    const String destination = TakeFront();
    int code = 0;
    if (EncodeOperand(destination, CLASS_LOCAL, code) != Encoding::Encoded) {
        Log::Message(CHANNEL, Log::Error, "Malformed register found while parsing micro-program (%s).\n",
                     destination.CString());
        return false;
    }
    // Only the index of the destination is stored, since its class is known to be local. For "ADD
    // o, V0, 1.5;" with 1.5 in constant 0, the opcode is 1, the destination 0 and the operand
    // codes 64 and 96, so the word becomes 1 | 64 << 11 | 96 << 18 = 0x01820001.
    uint32_t word = (static_cast<uint32_t>(IndexOf(code)) << 6) | static_cast<uint32_t>(operation.opcode);
    for (int k = 0; k < operation.numParameters; ++k) {
        const String operand = TakeFront();
        const Encoding encoding = EncodeOperand(operand, CLASS_NONE, code);
        if (encoding == Encoding::AllocationFailed) {
            return false;
        }
        if (encoding == Encoding::Malformed) {
            Log::Message(CHANNEL, Log::Error, "Malformed register found while parsing micro-program (%s).\n",
                         operand.CString());
            return false;
        }
        word |= static_cast<uint32_t>(code) << (11 + 7 * k);
    }
    if (!Expect(";")) {
        return false;
    }
    // Stored only once the semicolon has been seen, so num_operations counts complete operations
    // even when a later statement fails.
    program.operations[program.num_operations++] = word;
    return true;
}

// Tries a bound name, then V0-V15, then a number, and sets code to the register found. Malformed
// leaves the message to the caller; AllocationFailed means AllocateRegister has already logged
// one, so callers must not add another.
MicroProgramTokenParser::Encoding MicroProgramTokenParser::EncodeOperand(const String& token, int requiredClass, int& code)
{
    if (const Binding* binding = FindBinding(token)) {
        if (requiredClass != CLASS_NONE && ClassOf(binding->code) != requiredClass) {
            return Encoding::Malformed;
        }
        code = binding->code;
        return Encoding::Encoded;
    }
    unsigned index = 0;
    if (token.Length() > 0 && token.CString()[0] == 'V' && ParseVariable(token, index)) {
        if (index >= MicroProgramState::NUM_REGISTERS || (requiredClass != CLASS_NONE && requiredClass != CLASS_VARIABLE)) {
            return Encoding::Malformed;
        }
        code = MakeCode(CLASS_VARIABLE, static_cast<int>(index));
        return Encoding::Encoded;
    }
    float value = 0.0f;
    if (requiredClass != CLASS_NONE || !ParseNumber(token, value)) {
        return Encoding::Malformed;
    }
    // A literal shares the slot of an equal constant, named or not, so a program that uses 1.5
    // five times spends one of its 16 slots on it.
    for (int slot = 0; slot < MicroProgram::MAX_CONSTANTS; ++slot) {
        // Exactly that value, bit for bit: 0.0 and -0.0 are different constants.
        if ((usedConstants & (1u << slot)) != 0 && std::memcmp(&constants[slot], &value, sizeof(value)) == 0) {
            code = MakeCode(CLASS_CONSTANT, slot);
            return Encoding::Encoded;
        }
    }
    code = AllocateRegister(CLASS_CONSTANT);
    if (code < 0) {
        return Encoding::AllocationFailed;
    }
    constants[IndexOf(code)] = value;
    bindings.push_back({String(), code});
    return Encoding::Encoded;
}

// Returns a register code, or -1 after logging. A constant slot is marked as used here, but a
// local is not: the caller must raise localBindings, or the next request gets the same register.
int MicroProgramTokenParser::AllocateRegister(int registerClass)
{
    if (registerClass == CLASS_LOCAL) {
        const int index = 1 + localBindings;
        if (index < MicroProgramState::NUM_REGISTERS) {
            return MakeCode(CLASS_LOCAL, index);
        }
    } else {
        for (int slot = 0; slot < MicroProgram::MAX_CONSTANTS; ++slot) {
            if ((usedConstants & (1u << slot)) == 0) {
                usedConstants |= 1u << slot;
                return MakeCode(CLASS_CONSTANT, slot);
            }
        }
    }
    Log::Message(CHANNEL, Log::Error, "Unable to allocate register while parsing micro-program.");
    return -1;
}

const MicroProgramTokenParser::Binding* MicroProgramTokenParser::FindBinding(const String& name) const
{
    if (name.Empty()) {
        return nullptr;
    }
    for (const Binding& binding : bindings) {
        // Literals are bound with an empty name and are passed over here; they are matched by
        // value in EncodeOperand instead.
        if (!binding.name.Empty() && binding.name == name.CString()) {
            return &binding;
        }
    }
    return nullptr;
}

// Follows the same order as EncodeOperand but claims nothing, so a name can be tested without
// using up a constant slot.
bool MicroProgramTokenParser::ResolvesAsOperand(const String& token) const
{
    unsigned index = 0;
    float value = 0.0f;
    if (FindBinding(token) != nullptr) {
        return true;
    }
    if (token.Length() > 0 && token.CString()[0] == 'V' && ParseVariable(token, index)) {
        return index < MicroProgramState::NUM_REGISTERS;
    }
    return ParseNumber(token, value);
}

bool MicroProgramTokenParser::ParseVariable(const String& token, unsigned& index)
{
    // "V" and decimal digits only; a number too long to be an index is no variable.
    const char* text = token.CString();
    const unsigned length = token.Length();
    // Ten characters leave at most nine digits, and 999999999 fits a 32-bit unsigned, so the sum
    // below cannot wrap. The limit of 16 registers is left to the callers.
    if (length < 2 || length > 10) {
        return false;
    }
    unsigned value = 0;
    for (unsigned i = 1; i < length; ++i) {
        if (!IsDigit(text[i])) {
            return false;
        }
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    index = value;
    return true;
}

bool MicroProgramTokenParser::ParseNumber(const String& token, float& value)
{
    const char* first = token.CString();
    const char* last = first + token.Length();
    // from_chars does not accept a leading plus sign, so it is stepped over before parsing.
    if (first < last && *first == '+') {
        ++first;
    }
    // The shape is checked first: from_chars alone would take "inf", "nan" and "1e".
    const char* p = first;
    if (p < last && *p == '-') {
        ++p;
    }
    int digits = 0;
    while (p < last && IsDigit(*p)) {
        ++p;
        ++digits;
    }
    if (p < last && *p == '.') {
        ++p;
        while (p < last && IsDigit(*p)) {
            ++p;
            ++digits;
        }
    }
    // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." and
    // "-" do not.
    if (digits == 0) {
        return false;
    }
    if (p < last && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < last && (*p == '+' || *p == '-')) {
            ++p;
        }
        int exponentDigits = 0;
        while (p < last && IsDigit(*p)) {
            ++p;
            ++exponentDigits;
        }
        if (exponentDigits == 0) {
            return false;
        }
    }
    if (p != last) {
        return false;
    }
    float parsed = 0.0f;
    const std::from_chars_result result = std::from_chars(first, last, parsed, std::chars_format::general);
    // A value beyond the range of float, such as 1e50, is refused here rather than becoming
    // infinity. The caller's value is written only on success.
    if (result.ec != std::errc() || result.ptr != last || !std::isfinite(parsed)) {
        return false;
    }
    value = parsed;
    return true;
}

// Removes a token even when it is the wrong one, which is enough because callers give up on false.
// An empty list is reported as finding ''.
bool MicroProgramTokenParser::Expect(const char* expected)
{
    const String found = empty() ? String() : TakeFront();
    if (found != expected) {
        Log::Message(CHANNEL, Log::Error, "Expected '%s', found '%s'.\n", expected, found.CString());
        return false;
    }
    return true;
}

String MicroProgramTokenParser::TakeFront()
{
    // Copied before the pop, which destroys the element. The list must not be empty; callers check
    // its size beforehand.
    String token = front();
    pop_front();
    return token;
}

}
