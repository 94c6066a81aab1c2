// The core library's global objects, all in this one file so that their order is the order
// written here: C++ leaves the initialisation order across files unspecified. They are built
// when the library loads, before any library linked against it, and destroyed in reverse
// when it unloads, after all of them.
#include "core/Factory.h"
#include "core/TypeClass.h"
#include "core/TypeRegistry.h"

namespace KIV::Core
{

namespace
{

class CoreLibrary
{
public:
    CoreLibrary() = default;
    CoreLibrary(const CoreLibrary&) = delete;
    CoreLibrary& operator=(const CoreLibrary&) = delete;

private:
    // Members are built in declaration order and destroyed in reverse.
    Factory factory;
    TypeRegistry typeRegistry;
    TypeClass<void, void> voidType;
};

CoreLibrary library;

}

}
