/*
 * Gives types an identity that can be compared and supplies the default behaviour for describing
 * types and walking instances. An identity pairs a readable name with its hash: names from the run
 * time come out of one mutex-guarded table, names given as text are copied per object. A described
 * type enters the registry in its constructor and leaves it in its destructor. An iterator starts
 * without a current member; a derived Next sets one through SetIterationState, and naming,
 * conversion and descent work on it until ClearIterationState.
 */
#include "core/Type.h"

#include "core/Log.h"
#include "core/StringUtilities.h"
#include "core/TypeRegistry.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

namespace KIV::Core
{

namespace
{

// The run time gives mangled names; identities use the readable ones. Each type's name is
// demangled once and kept for the life of the process, so TypeInfo can borrow it. The table
// is never destroyed: identities are built until the very end of the process.
const char* ReadableName(const std::type_info& info)
{
    static std::mutex lock;
    static auto* names = new std::unordered_map<std::string, const char*>();

    const char* mangled = info.name();
    if (*mangled == '*') {
        ++mangled;  // marks a name local to one library; the rest is the same
    }
    // Held over both the search and the insertion, so two threads asking for the same new name get
    // the same pointer.
    std::lock_guard<std::mutex> guard(lock);
    auto found = names->find(mangled);
    if (found != names->end()) {
        return found->second;
    }
    int status = 0;
    // With a null buffer the demangler allocates the result with malloc. The table keeps that
    // pointer, so it is not freed here.
    char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    if (status != 0 || readable == nullptr) {
        std::free(readable);
        // A name that cannot be demangled stands for itself. It is copied so that the entry does
        // not depend on the storage of the type_info.
        readable = strdup(mangled);
    }
    names->emplace(mangled, readable);
    return readable;
}

const char VOID_NAME[] = "void";

}

// TypeInfo

TypeInfo::TypeInfo() : hash(StringUtilities::FNVHash(VOID_NAME, -1)), name(VOID_NAME)
{
}

TypeInfo::TypeInfo(const std::type_info& info) : name(ReadableName(info))
{
    // Set in the body because hash is declared before name: in the initialiser list it would be
    // computed from a name not yet set.
    hash = StringUtilities::FNVHash(name, -1);
}

TypeInfo::TypeInfo(const String& text) : ownedName(strdup(text.CString()))
{
    name = ownedName;
    hash = StringUtilities::FNVHash(name, -1);
}

TypeInfo::TypeInfo(const TypeInfo& other) : hash(other.hash), name(other.name)
{
    // An owned name must be duplicated and name pointed at the duplicate, or it would dangle once
    // other is destroyed. A borrowed name is shared as it is.
    if (other.ownedName != nullptr) {
        ownedName = strdup(other.ownedName);
        name = ownedName;
    }
}

TypeInfo& TypeInfo::operator=(const TypeInfo& other)
{
    if (this != &other) {
        // Copied before the old name is freed. A borrowed source gives null here, which also turns
        // an owning object back into a borrowing one.
        char* copy = other.ownedName != nullptr ? strdup(other.ownedName) : nullptr;
        std::free(ownedName);
        ownedName = copy;
        name = copy != nullptr ? copy : other.name;
        hash = other.hash;
    }
    return *this;
}

TypeInfo::~TypeInfo()
{
    std::free(ownedName);
}

bool TypeInfo::operator==(const TypeInfo& other) const
{
    // Different hashes settle most comparisons cheaply; the names decide when two of them share a
    // hash.
    return hash == other.hash && std::strcmp(name, other.name) == 0;
}

bool TypeInfo::operator!=(const TypeInfo& other) const
{
    return !(*this == other);
}

bool TypeInfo::operator<(const TypeInfo& other) const
{
    if (hash != other.hash) {
        return hash < other.hash;
    }
    return std::strcmp(name, other.name) < 0;  // strcmp compares unsigned bytes
}

unsigned TypeInfo::GetHash() const
{
    return hash;
}

const char* TypeInfo::GetName() const
{
    return name;
}

String TypeInfo::GetTypeName() const
{
    // For "unsigned char" last ends up at "char" and the prefix is put back below. A name without
    // separators, such as "float", is kept whole.
    const char* last = name;
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c == ' ' || *c == '.' || *c == ':') {
            last = c + 1;
        }
    }
    String result;
    if (std::strstr(name, "unsigned") != nullptr) {
        result = String("unsigned ");
    }
    result.Append(last, static_cast<unsigned>(std::strlen(last)));
    return result;
}

// Type

Type::Type(const TypeInfo& typeIdentity, unsigned typeSize, const String& typeName)
    : name(typeName.Empty() ? typeIdentity.GetTypeName() : typeName), size(typeSize), identity(typeIdentity)
{
    // Runs before any derived constructor, so the registry already knows the type while its
    // members and bases are still being added.
    TypeRegistry::RegisterType(identity, name, this);
}

Type::~Type()
{
    TypeRegistry::UnregisterType(this);
}

String Type::GetInstanceName(const void*) const
{
    return name;
}

const std::vector<Type*>* Type::GetBases() const
{
    return nullptr;
}

bool Type::Serialise(Stream*, const void*) const
{
    return true;
}

bool Type::DeSerialise(void*, Stream*) const
{
    return true;
}

TypeIterator* Type::CreateTypeIterator(const void*, bool) const
{
    return nullptr;
}

const String& Type::GetName() const
{
    return name;
}

unsigned Type::GetSize() const
{
    return size;
}

const TypeInfo& Type::GetTypeInfo() const
{
    return identity;
}

// TypeIterator

TypeIterator::TypeIterator(const Type* iteratedType, const void* iteratedInstance, bool iteratorFlag)
    : instance(iteratedInstance), type(iteratedType), flag(iteratorFlag)
{
}

TypeIterator::~TypeIterator() = default;

void TypeIterator::Release()
{
    // Needs an iterator made with new, and nothing may touch it after this call.
    delete this;
}

String TypeIterator::GetName()
{
    if (!currentName.Empty() || currentType == nullptr) {
        return currentName;
    }
    return currentType->GetInstanceName(currentData);
}

bool TypeIterator::Serialise(Stream* stream)
{
    // Fails without a current member, that is before the first successful Next and after the walk
    // has ended.
    return currentType != nullptr && currentType->Serialise(stream, currentData);
}

bool TypeIterator::DeSerialise(Stream* stream)
{
    return currentType != nullptr && currentType->DeSerialise(currentData, stream);
}

TypeIterator* TypeIterator::CreateChildIterator()
{
    return currentType != nullptr ? currentType->CreateTypeIterator(currentData, flag) : nullptr;
}

TypeIterator* TypeIterator::CreateBaseIterator(unsigned index)
{
    const std::vector<Type*>* bases = type != nullptr ? type->GetBases() : nullptr;
    if (bases == nullptr || index >= bases->size()) {
        return nullptr;
    }
    // Hands on the instance address unchanged; TypeIteratorVariable overrides this to add the
    // offset of the base.
    return (*bases)[index]->CreateTypeIterator(instance, flag);
}

bool TypeIterator::Next(const String&)
{
    return false;
}

const Type* TypeIterator::GetType() const
{
    return type;
}

const void* TypeIterator::GetInstance() const
{
    return instance;
}

bool TypeIterator::GetFlag() const
{
    return flag;
}

const Type* TypeIterator::GetCurrentType() const
{
    return currentType;
}

void* TypeIterator::GetCurrentData() const
{
    return currentData;
}

void TypeIterator::SetIterationState(const String& name, const Type* memberType, void* data)
{
    currentName = name;
    currentType = memberType;
    currentData = data;
}

void TypeIterator::ClearIterationState()
{
    currentName.Clear();
    currentType = nullptr;
    currentData = nullptr;
}

}
