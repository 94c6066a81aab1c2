/*
 * Keeps two maps over the same set of type pointers, one keyed by identity and one by name, behind
 * static functions that reach the single live registry through a shared pointer. Constructing the
 * registry sets that pointer and then builds the built-in types, which enter themselves in the
 * maps. Without a live registry, registering and unregistering do nothing and lookups give null.
 * One mutex guards both maps.
 */
#include "core/TypeRegistry.h"

#include "core/ReferenceCountable.h"
#include "core/TypeClass.h"
#include "core/TypeIntrinsic.h"

namespace KIV::Core
{

TypeRegistry* TypeRegistry::instance = nullptr;

TypeRegistry::TypeRegistry()
{
    // Must come before the first type is built: RegisterType returns silently while this is null,
    // so the types would exist but never be found.
    instance = this;
    // The order is the order of destruction backwards; each type registers itself.
    builtIn.push_back(std::make_unique<TypeIntrinsic<int>>(String("int")));
    builtIn.push_back(std::make_unique<TypeIntrinsic<unsigned int>>(String("unsigned int")));
    builtIn.push_back(std::make_unique<TypeIntrinsic<float>>(String("float")));
    builtIn.push_back(std::make_unique<TypeIntrinsic<bool>>(String("bool")));
    builtIn.push_back(std::make_unique<TypeIntrinsic<char>>(String("char")));
    builtIn.push_back(std::make_unique<TypeIntrinsic<unsigned short>>(String("unsigned short")));
    builtIn.push_back(std::make_unique<TypeIntrinsic<URL>>(String("URL")));
    builtIn.push_back(std::make_unique<TypeIntrinsic<Vector2<int>>>(String("Vector2<int>")));
    builtIn.push_back(std::make_unique<TypeIntrinsic<Vector2<float>>>(String("Vector2<float>")));
    builtIn.push_back(std::make_unique<TypeIntrinsic<Vector3<int>>>(String("Vector3<int>")));
    builtIn.push_back(std::make_unique<TypeIntrinsic<Vector3<float>>>(String("Vector3<float>")));
    builtIn.push_back(std::make_unique<TypeIntrinsic<Vector4<int>>>(String("Vector4<int>")));
    builtIn.push_back(std::make_unique<TypeIntrinsic<Vector4<float>>>(String("Vector4<float>")));
    // These two names are the ones stored files carry; they are not derived from the types.
    builtIn.push_back(std::make_unique<TypeIntrinsic<Colour<float, 1>>>(String("Colour<float,1>")));
    builtIn.push_back(std::make_unique<TypeIntrinsic<Colour<unsigned char, 255>>>(String("unsigned char,255>")));
    builtIn.push_back(std::make_unique<TypeIntrinsic<Quaternion>>(String("Quaternion")));
    builtIn.push_back(std::make_unique<TypeIntrinsic<String>>(String("String")));
    builtIn.push_back(std::make_unique<TypeClass<ScriptInterface, TypeBasesNone>>(String("ScriptInterface")));
}

TypeRegistry::~TypeRegistry()
{
    {
        // The guard ends with this block because destroying a type calls UnregisterType, which
        // takes the same non-recursive mutex.
        std::lock_guard<std::mutex> guard(lock);
        byIdentity.clear();
        byName.clear();
    }
    // Popping from the back fixes the order, ScriptInterface first and int last; a vector's own
    // destructor promises none.
    while (!builtIn.empty()) {
        builtIn.pop_back();
    }
    // Types of other libraries destroyed after this point find null in UnregisterType and return
    // early.
    instance = nullptr;
}

void TypeRegistry::RegisterType(const TypeInfo& identity, const String& name, Type* type)
{
    if (instance == nullptr || type == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> guard(instance->lock);
    // The two keys are replaced independently: a new type that shares only the name "int" takes
    // that name, while the earlier type stays reachable by its identity.
    instance->byIdentity[identity] = type;
    instance->byName[name] = type;
}

void TypeRegistry::UnregisterType(const Type* type)
{
    if (instance == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> guard(instance->lock);
    // Only entries still naming this type go: another type may have taken its keys since.
    auto identity = instance->byIdentity.find(type->GetTypeInfo());
    if (identity != instance->byIdentity.end() && identity->second == type) {
        instance->byIdentity.erase(identity);
    }
    auto name = instance->byName.find(type->GetName());
    if (name != instance->byName.end() && name->second == type) {
        instance->byName.erase(name);
    }
}

Type* TypeRegistry::GetType(const TypeInfo& identity)
{
    if (instance == nullptr) {
        return nullptr;
    }
    // The lock covers the search only; the returned pointer is not owned and lasts as long as its
    // type does.
    std::lock_guard<std::mutex> guard(instance->lock);
    auto found = instance->byIdentity.find(identity);
    return found != instance->byIdentity.end() ? found->second : nullptr;
}

Type* TypeRegistry::GetType(const String& name)
{
    if (instance == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(instance->lock);
    auto found = instance->byName.find(name);
    return found != instance->byName.end() ? found->second : nullptr;
}

}
