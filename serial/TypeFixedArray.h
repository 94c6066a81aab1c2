// A fixed array reflected as one value rather than element by element: its bytes in memory
// order, turned into text by a codec the describing library supplies. Reading must decode to
// exactly the array's size; anything shorter or longer fails and leaves the array as it was.
//
//     bool Encode(const unsigned char* bytes, unsigned size, String& text);   // e.g. URL encoding
//     bool Decode(const String& text, unsigned char* bytes, unsigned size, unsigned& written);
//     TypeFixedArray<int, 32> operationsType("MicroProgramOperations", Encode, Decode);
//     programType.AddMember("operations", offsetof(MicroProgram, operations), &operationsType);
//
// The type registers under the identity of Element[Count], replacing any other description
// of that array type in the registry (members keep the type they were given).
#pragma once

#include "core/Stream.h"
#include "core/String.h"
#include "core/Type.h"

#include <cstring>
#include <typeinfo>
#include <vector>

namespace KIV::Serial
{

template <typename Element, unsigned Count>
class TypeFixedArray : public Core::Type
{
public:
    static_assert(Count > 0, "an empty array has nothing to write");
    static const unsigned BYTES = sizeof(Element) * Count;

    using Encoder = bool (*)(const unsigned char* bytes, unsigned size, Core::String& text);
    // Writes at most size bytes to bytes and their count to written; false when the text does
    // not decode or does not fit.
    using Decoder = bool (*)(const Core::String& text, unsigned char* bytes, unsigned size, unsigned& written);

    TypeFixedArray(const Core::String& name, Encoder encoder, Decoder decoder)
        : Type(Core::TypeInfo(typeid(Element[Count])), BYTES, name), encode(encoder), decode(decoder)
    {
    }

    bool Serialise(Core::Stream* stream, const void* instance) const override
    {
        Core::String text;
        if (!encode(static_cast<const unsigned char*>(instance), BYTES, text)) {
            return false;
        }
        return stream->Write(text) == text.Length();
    }

    bool DeSerialise(void* instance, Core::Stream* stream) const override
    {
        Core::String text;
        const unsigned remaining = stream->Length() - stream->Tell();
        if (stream->Read(text, remaining) != remaining) {
            return false;
        }
        // One byte of room beyond the array tells a text that is too long from one that fits.
        std::vector<unsigned char> bytes(BYTES + 1);
        unsigned written = 0;
        if (!decode(text, bytes.data(), BYTES + 1, written) || written != BYTES) {
            return false;
        }
        std::memcpy(instance, bytes.data(), BYTES);
        return true;
    }

private:
    Encoder encode = nullptr;
    Decoder decode = nullptr;
};

}
