// The extension library's globals, its start-up and its shutdown, in one place so their
// order is the order written here. Loading describes Noise, MicroProgram, CacheTOCEntry and
// CacheTOC to the core's reflection and factory and builds the micro-program operation
// table; unloading stops the task and cache managers, deletes the table and then the type
// descriptions, the most recently built first.
#include "extension/AsyncTaskManager.h"
#include "extension/CacheManager.h"
#include "extension/CacheTOC.h"
#include "extension/MicroProgram.h"
#include "extension/Noise.h"

#include "core/Factory.h"
#include "core/Log.h"
#include "core/Stream.h"
#include "core/StringUtilities.h"
#include "core/TypeClass.h"
#include "core/TypeContainer.h"
#include "serial/TypeFixedArray.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace KIV::Extension
{

using KIV::Core::String;
using KIV::Core::Stream;
using KIV::Core::Type;
using KIV::Core::TypeInfo;

namespace
{

// The offset of a data member, from its pointer-to-member (the member offset in this ABI),
// for members described by a type of their own rather than by their element type.
template <typename T, typename M>
unsigned MemberOffset(M T::*member)
{
    static_assert(sizeof(member) == sizeof(std::ptrdiff_t), "unexpected pointer-to-member layout");
    std::ptrdiff_t offset = 0;
    std::memcpy(&offset, &member, sizeof(offset));
    return static_cast<unsigned>(offset);
}

String ReadText(Stream* stream)
{
    String text;
    if (stream != nullptr) {
        stream->Read(text, stream->Length());
    }
    return text;
}

// The text of the two arrays: their bytes URL-encoded.
bool EncodeArray(const unsigned char* bytes, unsigned size, String& text)
{
    return KIV::Core::StringUtilities::URLEncode(reinterpret_cast<const char*>(bytes), size, text);
}

bool DecodeArray(const String& text, unsigned char* bytes, unsigned size, unsigned& written)
{
    return KIV::Core::StringUtilities::URLDecode(text, reinterpret_cast<char*>(bytes), size, &written);
}

// A program's operation count, written "%d" like any int; a count outside 0-32 read from a
// file is refused, since it would walk past the 32 words.
class TypeOperationCount : public Type
{
public:
    TypeOperationCount() : Type(TypeInfo(String("MicroProgramOperationCount")), sizeof(int), String("MicroProgramOperationCount")) {}

    bool Serialise(Stream* stream, const void* instance) const override
    {
        char text[16];
        const int length = std::snprintf(text, sizeof(text), "%d", *static_cast<const int*>(instance));
        return stream != nullptr && stream->Write(text) == static_cast<unsigned>(length);
    }

    bool DeSerialise(void* instance, Stream* stream) const override
    {
        const String text = KIV::Core::StringUtilities::StripWhitespace(ReadText(stream));
        char* end = nullptr;
        errno = 0;
        const long value = std::strtol(text.CString(), &end, 10);
        if (text.Empty() || *end != '\0' || errno != 0 || value < 0 || value > MicroProgram::MAX_OPERATIONS) {
            KIV::Core::Log::Message("kiv.extension", KIV::Core::Log::Error,
                                    "Invalid micro-program operation count '%s'; it must lie in 0-%d.",
                                    text.CString(), MicroProgram::MAX_OPERATIONS);
            return false;
        }
        *static_cast<int*>(instance) = static_cast<int>(value);
        return true;
    }
};

}

class ExtensionLibraryInitialiser
{
public:
    ExtensionLibraryInitialiser()
    {
        RegisterNoise();
        RegisterMicroProgram();
        RegisterCacheTOCEntry();
        RegisterCacheTOC();
        MicroProgram::OnLibraryStartup();
    }

    ~ExtensionLibraryInitialiser()
    {
        AsyncTaskManager::Shutdown();
        CacheManager::Shutdown();
        MicroProgram::OnLibraryShutdown();
        while (!types.empty()) {
            types.pop_back();
        }
    }

    ExtensionLibraryInitialiser(const ExtensionLibraryInitialiser&) = delete;
    ExtensionLibraryInitialiser& operator=(const ExtensionLibraryInitialiser&) = delete;

private:
    template <typename T>
    T* Keep(std::unique_ptr<T> type)
    {
        T* kept = type.get();
        types.push_back(std::move(type));
        return kept;
    }

    void RegisterNoise()
    {
        KIV::Core::Factory::RegisterType(String("Noise"), new KIV::Core::InstancerGeneric<Noise>());
        auto* type = Keep(std::make_unique<KIV::Core::TypeClass<Noise>>());
        type->AddMember(String("num_octaves"), &Noise::num_octaves);
        type->AddMember(String("amplitude"), &Noise::amplitude);
        type->AddMember(String("frequency"), &Noise::frequency);
        type->AddMember(String("persistence"), &Noise::persistence);
    }

    void RegisterMicroProgram()
    {
        KIV::Core::Factory::RegisterType(String("MicroProgram"), new KIV::Core::InstancerGeneric<MicroProgram>());
        using Words = KIV::Serial::TypeFixedArray<uint32_t, MicroProgram::MAX_OPERATIONS>;
        using Constants = KIV::Serial::TypeFixedArray<float, MicroProgram::MAX_CONSTANTS>;
        const Type* words = Keep(std::make_unique<Words>(String("MicroProgramOperations"), &EncodeArray, &DecodeArray));
        const Type* count = Keep(std::make_unique<TypeOperationCount>());
        const Type* constants = Keep(std::make_unique<Constants>(String("MicroProgramConstants"), &EncodeArray, &DecodeArray));
        auto* type = Keep(std::make_unique<KIV::Core::TypeClass<MicroProgram>>());
        type->AddMember(String("noise"), &MicroProgram::noise);
        type->AddMember(String("operations"), MemberOffset(&MicroProgram::operations), words);
        type->AddMember(String("num_operations"), MemberOffset(&MicroProgram::num_operations), count);
        type->AddMember(String("constants"), MemberOffset(&MicroProgram::constants), constants);
    }

    void RegisterCacheTOCEntry()
    {
        KIV::Core::Factory::RegisterType(String("CacheTOCEntry"), new KIV::Core::InstancerGeneric<CacheTOCEntry>());
        auto* type = Keep(std::make_unique<KIV::Core::TypeClass<CacheTOCEntry>>());
        type->AddMember(String("key"), &CacheTOCEntry::key);
        type->AddMember(String("hash"), &CacheTOCEntry::hash);
        type->AddMember(String("revision"), &CacheTOCEntry::revision);
        type->AddMember(String("file_name"), &CacheTOCEntry::file_name);
        type->AddMember(String("size"), &CacheTOCEntry::size);
    }

    void RegisterCacheTOC()
    {
        KIV::Core::Factory::RegisterType(String("CacheTOC"), new KIV::Core::InstancerGeneric<CacheTOC>());
        Keep(std::make_unique<KIV::Core::TypeContainer<CacheTOC::Entries>>(String("CacheTOCEntries")));
        auto* type = Keep(std::make_unique<KIV::Core::TypeClass<CacheTOC>>());
        type->AddMember(String("entries"), &CacheTOC::entries);
    }

    std::vector<std::unique_ptr<Type>> types;  // in construction order
};

namespace
{

ExtensionLibraryInitialiser initialiser;

}

}
