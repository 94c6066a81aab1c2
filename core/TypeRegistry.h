// The registry of described types, by identity and by name. One registry lives from the
// core library's start-up to its unload; it builds the intrinsic types (int, unsigned int,
// float, bool, char, unsigned short, URL, the int and float vectors, both colours,
// Quaternion and "String") and the class type of ScriptInterface. Types made by other
// libraries register themselves when they are built. The registry does not own them.
#pragma once

#include "core/Export.h"
#include "core/String.h"
#include "core/Type.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace KIV::Core
{

class KIV_CORE_API TypeRegistry
{
public:
    // Enters the type under both keys, replacing what was registered under either.
    static void RegisterType(const TypeInfo& identity, const String& name, Type* type);
    // Removes the entries that still refer to the type (Type's destructor calls this).
    static void UnregisterType(const Type* type);

    static Type* GetType(const TypeInfo& identity);  // null when nothing is registered
    static Type* GetType(const String& name);

    // Built once by the core library; see CoreLibrary.cpp.
    TypeRegistry();
    ~TypeRegistry();
    TypeRegistry(const TypeRegistry&) = delete;
    TypeRegistry& operator=(const TypeRegistry&) = delete;

private:
    static TypeRegistry* instance;

    std::mutex lock;
    std::map<TypeInfo, Type*> byIdentity;
    std::map<String, Type*> byName;
    std::vector<std::unique_ptr<Type>> builtIn;  // in construction order
};

}
